// Whole recorded server sessions through the parser, message by message.
// Every record is checked against an independent reading of the same text,
// and the seen landmarks and ball against the robot's known pose.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgparse.h"

namespace {

// Describes one recording and the truth it is held against. Positions are in the left team's
// frame, as in kFlagPos, and heading is in degrees, since Expect subtracts it from a bearing in
// degrees.
struct CaptureInfo {
    const char* file;
    int unum;
    bool left;
    double x, y, heading; // pose after the beam (the robot stands still)
    // Message indexes, both ends included, between which VisionFitsTheTruePose compares sightings
    // with the pose; messages outside are parsed but not compared.
    int firstStatic, lastStatic;
};

const CaptureInfo kCaptures[] = {
    {"standing.txt", 1, true, -3, 0, 0, 20, 299},
    {"ball_near.txt", 3, true, -0.5, 0, 0, 20, 199},
    {"fall.txt", 1, true, -3, 0, 0, 20, 59},
    {"hear.txt", 1, true, -3, 0, 0, 20, 299},
    {"hear_self.txt", 2, true, -5, 3, 90, 20, 199},
    {"rightside_leftmate.txt", 1, true, -3, 0, 0, 20, 319},
};

struct Capture {
    std::vector<std::string> messages;
    // Load keeps the file's order, which must be by rising cycle: the play mode check takes the
    // last pair whose cycle is not past the current message.
    std::vector<std::pair<int, std::string>> modeEvents; // cycle, play mode in the message
};

Capture Load(const std::string& name)
{
    Capture c;
    std::ifstream in(std::string(TEST_DATA_DIR) + "/" + name);
    // gtest's ASSERT macros cannot be used in a function that returns a value, so a file that does
    // not open fails here and still yields an empty Capture.
    EXPECT_TRUE(in.good()) << name;
    std::string line;
    const std::string kEvent = "# event cycle ";
    const std::string kMode = ": play mode in message is ";
    while (std::getline(in, line)) {
        // Neither blank lines nor # lines enter messages, so a message's index there is its cycle
        // number, the same count the event lines use.
        if (line.empty()) continue;
        if (line[0] != '#') {
            c.messages.push_back(line);
            continue;
        }
        // "# event cycle 12: play mode in message is PlayOn" yields {12, "PlayOn"}: atoi stops at
        // the colon that begins kMode, and the mode is the whole rest of the line. Other # lines
        // are dropped.
        size_t m = line.find(kMode);
        if (line.compare(0, kEvent.size(), kEvent) == 0 && m != std::string::npos)
            c.modeEvents.emplace_back(std::atoi(line.c_str() + kEvent.size()), line.substr(m + kMode.size()));
    }
    return c;
}

// Independent readings with the C library.
bool ReadAfter(const std::string& msg, const std::string& key, int count, double* out)
{
    size_t p = msg.find(key);
    if (p == std::string::npos) return false;
    const char* s = msg.c_str() + p + key.size();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        out[i] = std::strtod(s, &end);
        // No number here: the caller gets false, but out may already hold the numbers before this
        // one, so its contents count only after a true result.
        if (end == s) return false;
        // The skip below also passes over ") (f ", which lets one call with count 6 read both
        // triples of a foot: "0.01 -0.02 0.03) (f 1.00 2.00 30.50)" gives all six numbers in
        // order.
        s = end;
        while (*s == ')' || *s == ' ' || *s == '(' || *s == 'f') ++s;
    }
    return true;
}

// The position in this list is the index into m_HJ and the expected ID there, so the order must
// match the parser's joint table.
const char* const kJointNames[22] = {"hj1",  "hj2",  "laj1", "raj1", "laj2", "raj2", "laj3", "raj3",
                                     "laj4", "raj4", "llj1", "rlj1", "llj2", "rlj2", "llj3", "rlj3",
                                     "llj4", "rlj4", "llj5", "rlj5", "llj6", "rlj6"};
// One index f serves this list, kFlagPos and m_PolFlagPos, so all three must keep the same order.
const char* const kFlagNames[8] = {"F1L", "G1L", "G2L", "F2L", "F1R", "G1R", "G2R", "F2R"};
// Landmarks in the left team's frame: corner flags on the ground, goal posts' tops.
const double kFlagPos[8][3] = {{-15, 10, 0},     {-15, 1.05, 0.8}, {-15, -1.05, 0.8}, {-15, -10, 0},
                               {15, 10, 0},      {15, 1.05, 0.8},  {15, -1.05, 0.8},  {15, -10, 0}};
const double kCameraZ = 0.54; // torso at 0.384, camera above it
const double kDeg = 180 / 3.141592653589793;

// Brings a bearing into -180 to 180, both ends allowed. In hear_self.txt the post G1L lies at
// about -169 degrees in the field; less the heading of 90 that is -259, and one turn added gives
// 101.
double Norm180(double a)
{
    while (a > 180) a -= 360;
    while (a < -180) a += 360;
    return a;
}

// Expected distance and bearing of a point seen from the standing robot.
void Expect(const CaptureInfo& ci, const double* p, double& dist, double& bearing)
{
    // dz is taken from the camera's height, not the ground: from (-3, 0) the ball centre at 0.042
    // has dx 3 and dz -0.498, so its distance is 3.04 rather than 3. The bearing ignores height.
    const double dx = p[0] - ci.x, dy = p[1] - ci.y, dz = p[2] - kCameraZ;
    dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    bearing = Norm180(std::atan2(dy, dx) * kDeg - ci.heading);
}

class CaptureTest : public ::testing::TestWithParam<CaptureInfo> {};

// Every message: each record equals what the text says, or keeps its value
// when the perceptor is absent.
TEST_P(CaptureTest, RecordsMatchTheText)
{
    const CaptureInfo ci = GetParam();
    const Capture cap = Load(ci.file);
    // Stops here when the file is absent or cut short; with an empty Capture the loop would check
    // nothing.
    ASSERT_GT(cap.messages.size(), 100u);
    MsgParse m;
    double lastServerTime = 0;
    bool sawFrp = false, sawGameTime = false;
    for (size_t c = 0; c < cap.messages.size(); ++c) {
        const std::string& msg = cap.messages[c];
        // Copies, not references: Parse overwrites the members, and the branches for an absent
        // perceptor compare against the values from before it.
        const FRPInfo lfBefore = m.m_frp_lf, rfBefore = m.m_frp_rf;
        const HearInfo hearBefore = m.m_HearMsg[0];
        m.Parse(msg);
        SCOPED_TRACE(std::string(ci.file) + " cycle " + std::to_string(c));

        double v[6];
        ASSERT_TRUE(ReadAfter(msg, "(time (now ", 1, v));
        EXPECT_NEAR(m.m_dServerTime, v[0], 1e-9);
        if (c > 0) {
            EXPECT_NEAR(m.m_dServerTime - lastServerTime, 0.02, 1e-6);
        }
        lastServerTime = m.m_dServerTime;

        // Play mode: the one of the latest event at or before this cycle.
        std::string mode;
        // Later events overwrite earlier ones, so the last match wins. Before the first event mode
        // stays empty, which equals the parser's initial m_sPlayMode.
        for (const auto& e : cap.modeEvents)
            if (e.first <= static_cast<int>(c)) mode = e.second;
        EXPECT_EQ(m.m_sPlayMode, mode);
        ASSERT_TRUE(ReadAfter(msg, " (t ", 1, v));
        EXPECT_NEAR(m.m_dGameTime, v[0], 1e-9);
        if (mode == "BeforeKickOff") {
            EXPECT_EQ(m.m_dGameTime, 0);
        }
        if (m.m_dGameTime > 0) sawGameTime = true;

        // Uniform number and side: named in cycle 2, frozen afterwards.
        EXPECT_EQ(m.m_iUnum, c < 2 ? 0 : ci.unum);
        // Holds from the first message on because m_bIsLeft starts out true and every row in
        // kCaptures is a left-side robot.
        EXPECT_EQ(m.m_bIsLeft, ci.left);

        ASSERT_TRUE(ReadAfter(msg, "(GYR (n torso) (rt ", 3, v));
        EXPECT_EQ(m.m_Gyro.sName, "torso");
        EXPECT_NEAR(m.m_Gyro.dx, v[0], 1e-9);
        EXPECT_NEAR(m.m_Gyro.dy, v[1], 1e-9);
        EXPECT_NEAR(m.m_Gyro.dz, v[2], 1e-9);

        for (int j = 0; j < 22; ++j) {
            ASSERT_TRUE(ReadAfter(msg, std::string("(n ") + kJointNames[j] + ") (ax ", 1, v)) << kJointNames[j];
            EXPECT_NEAR(m.m_HJ[j].fAngle, v[0], 1e-9) << kJointNames[j];
            EXPECT_EQ(m.m_HJ[j].ID, j);
        }

        const struct {
            const char* key;
            const FRPInfo& now;
            const FRPInfo& before;
        } feet[] = {{"(FRP (n lf) (c ", m.m_frp_lf, lfBefore}, {"(FRP (n rf) (c ", m.m_frp_rf, rfBefore}};
        for (const auto& foot : feet) {
            if (ReadAfter(msg, foot.key, 6, v)) {
                sawFrp = true;
                EXPECT_NEAR(foot.now.cx, v[0], 1e-9);
                EXPECT_NEAR(foot.now.cy, v[1], 1e-9);
                EXPECT_NEAR(foot.now.cz, v[2], 1e-9);
                EXPECT_NEAR(foot.now.dx, v[3], 1e-9);
                EXPECT_NEAR(foot.now.dy, v[4], 1e-9);
                EXPECT_NEAR(foot.now.dz, v[5], 1e-9);
                EXPECT_EQ(foot.now.dTime, m.m_dServerTime);
            } else {
                EXPECT_EQ(foot.now.dz, foot.before.dz);
                EXPECT_EQ(foot.now.dTime, foot.before.dTime);
            }
        }

        const bool vision = msg.find("(See ") != std::string::npos;
        EXPECT_EQ(m.m_bThisCycleHaveSeeInfo, vision);
        if (vision) {
            // Vision comes at cycles 0, 3, 6 and so on. This fails on a vision message at another
            // cycle, but not on a multiple of three without one.
            EXPECT_EQ(c % 3, 0u);
            for (int f = 0; f < 8; ++f) {
                const bool seen = ReadAfter(msg, std::string("(") + kFlagNames[f] + " (pol ", 3, v);
                EXPECT_EQ(m.m_PolFlagPos[f].bCanSee, seen) << kFlagNames[f];
                if (seen) {
                    EXPECT_NEAR(m.m_PolFlagPos[f].PolPos.Px, v[0], 1e-9);
                    EXPECT_NEAR(m.m_PolFlagPos[f].PolPos.Py, v[1], 1e-9);
                    EXPECT_NEAR(m.m_PolFlagPos[f].PolPos.Pz, v[2], 1e-9);
                    EXPECT_EQ(m.m_PolFlagPos[f].dTime, m.m_dServerTime);
                }
            }
            const bool ball = ReadAfter(msg, "(B (pol ", 3, v);
            EXPECT_EQ(m.m_PolBallPos.bCanSee, ball);
            if (ball) {
                EXPECT_NEAR(m.m_PolBallPos.PolPos.Px, v[0], 1e-9);
            }
        }

        const size_t h = msg.find("(hear ");
        if (h != std::string::npos) {
            char team[64], dir[64], text[256];
            double t = 0;
            // The widths are one below the buffer sizes, leaving room for the terminating zero.
            // The text runs up to the closing parenthesis, and 4 means that team, time, direction
            // and text were all present.
            ASSERT_EQ(std::sscanf(msg.c_str() + h, "(hear %63s %lf %63s %255[^)])", team, &t, dir, text), 4);
            const HearInfo& heard = m.m_HearMsg[0];
            EXPECT_TRUE(heard.bValid);
            EXPECT_EQ(heard.sTeamName, team);
            EXPECT_NEAR(heard.dHeardTime, t, 1e-9);
            EXPECT_EQ(heard.bIsHeardfromSelf, std::strcmp(dir, "self") == 0);
            if (!heard.bIsHeardfromSelf) {
                EXPECT_NEAR(heard.dDirection, std::strtod(dir, nullptr), 1e-9);
            }
            EXPECT_EQ(heard.sMsg, text);
            EXPECT_FALSE(m.m_HearMsg[1].bValid);
            EXPECT_EQ(m.m_HearMsg[1].dHeardTime, -1);
        } else {
            // Without a hear perceptor slot 0 keeps the old message and its validity, so bValid
            // alone does not say that something was heard in this cycle.
            EXPECT_EQ(m.m_HearMsg[0].bValid, hearBefore.bValid);
            EXPECT_EQ(m.m_HearMsg[0].sMsg, hearBefore.sMsg);
        }
    }
    EXPECT_TRUE(sawFrp);
    bool playOn = false;
    for (const auto& e : cap.modeEvents) playOn = playOn || e.second == "PlayOn";
    EXPECT_EQ(sawGameTime, playOn);
}

// Vision while the robot stands at its beam pose: the landmarks inside the
// 120-degree cone are seen, those outside are not, and every distance and
// bearing fits the pose; the ball likewise; the robot sees its own arms.
TEST_P(CaptureTest, VisionFitsTheTruePose)
{
    const CaptureInfo ci = GetParam();
    const Capture cap = Load(ci.file);
    MsgParse m;
    int checked = 0;
    for (size_t c = 0; c < cap.messages.size(); ++c) {
        m.Parse(cap.messages[c]);
        // Without a vision part the records still hold the previous sighting, so such messages are
        // not counted as checks.
        if (!m.m_bThisCycleHaveSeeInfo || static_cast<int>(c) < ci.firstStatic || static_cast<int>(c) > ci.lastStatic)
            continue;
        SCOPED_TRACE(std::string(ci.file) + " cycle " + std::to_string(c));
        ++checked;
        for (int f = 0; f < 8; ++f) {
            double dist, bearing;
            Expect(ci, kFlagPos[f], dist, bearing);
            const PolPosInfo& seen = m.m_PolFlagPos[f];
            // The cone's edge is at 60 degrees. Between 55 and 65 either outcome is accepted: F1L
            // in hear_self.txt lies at about 55.01 and may be seen or not.
            if (std::fabs(bearing) < 55) {
                EXPECT_TRUE(seen.bCanSee) << kFlagNames[f];
            }
            if (std::fabs(bearing) > 65) {
                EXPECT_FALSE(seen.bCanSee) << kFlagNames[f];
            }
            if (!seen.bCanSee) continue;
            // The allowance grows with distance: F1R from (-3, 0) is 20.6 away, which gives 0.02 *
            // 20.6 + 0.1, about 0.51.
            EXPECT_NEAR(seen.PolPos.Px, dist, 0.02 * dist + 0.1) << kFlagNames[f];
            EXPECT_NEAR(seen.PolPos.Py, bearing, 1.0) << kFlagNames[f];
        }
        static const double kBall[3] = {0, 0, 0.042};
        double dist, bearing;
        Expect(ci, kBall, dist, bearing);
        if (std::fabs(bearing) < 50) {
            ASSERT_TRUE(m.m_PolBallPos.bCanSee);
            EXPECT_NEAR(m.m_PolBallPos.PolPos.Px, dist, 0.03 * dist + 0.1);
            EXPECT_NEAR(m.m_PolBallPos.PolPos.Py, bearing, 5.0);
            EXPECT_LT(m.m_PolBallPos.PolPos.Pz, 0); // below the camera
        }
        // The robot's own lower arms are listed as a player of its team and number.
        const PolPosInfo& self = m.m_TeamMate[ci.unum - 1];
        // Parse does not filter the robot itself out, so code that walks m_TeamMate has to expect
        // an entry at unum - 1 this close.
        EXPECT_TRUE(self.bCanSee);
        EXPECT_LT(self.PolPos.Px, 0.3);
    }
    // Guards against a window in which nothing was compared. The shortest, 20 to 59 in fall.txt,
    // has 13 multiples of three, so vision in each of them gives 13 checks.
    EXPECT_GT(checked, 10);
}

INSTANTIATE_TEST_SUITE_P(Captures, CaptureTest, ::testing::ValuesIn(kCaptures),
                         [](const ::testing::TestParamInfo<CaptureInfo>& info) {
                             // gtest does not accept a dot in a parameter's name and advises
                             // against underscores, so "ball_near.txt" becomes "ballXnear".
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             for (char& ch : name)
                                 if (ch == '_') ch = 'X';
                             return name;
                         });

TEST(CaptureHear, TeammateHeardWithItsBearingEveryFifthMessage)
{
    const Capture cap = Load("hear.txt");
    MsgParse m;
    int heard = 0, firstHeard = -1;
    for (size_t c = 0; c < cap.messages.size(); ++c) {
        m.Parse(cap.messages[c]);
        if (cap.messages[c].find("(hear ") == std::string::npos) continue;
        if (firstHeard < 0) firstHeard = static_cast<int>(c);
        EXPECT_EQ((static_cast<int>(c) - firstHeard) % 5, 0) << c;
        ++heard;
        const HearInfo& h = m.m_HearMsg[0];
        EXPECT_EQ(h.sTeamName, "PELK2013");
        EXPECT_FALSE(h.bIsHeardfromSelf);
        // The speaker at (-5, 3) seen from (-3, 0) facing +x.
        EXPECT_NEAR(h.dDirection, std::atan2(3.0, -2.0) * kDeg, 0.01);
        EXPECT_EQ(h.sMsg, "zolv0602|001|||||||~");
        EXPECT_EQ(h.dHeardTime, m.m_dGameTime);
    }
    EXPECT_EQ(firstHeard, 78);
    EXPECT_GT(heard, 30);
}

TEST(CaptureHear, SpeakerHearsItself)
{
    const Capture cap = Load("hear_self.txt");
    MsgParse m;
    int heard = 0;
    for (size_t c = 0; c < cap.messages.size(); ++c) {
        m.Parse(cap.messages[c]);
        if (cap.messages[c].find("(hear ") == std::string::npos) continue;
        ++heard;
        EXPECT_TRUE(m.m_HearMsg[0].bIsHeardfromSelf);
        // 0 is also the bearing of a speaker straight ahead, so bIsHeardfromSelf is what tells the
        // two apart.
        EXPECT_EQ(m.m_HearMsg[0].dDirection, 0);
        EXPECT_EQ(m.m_HearMsg[0].sTeamName, "PELK2013");
    }
    EXPECT_GT(heard, 30);
}

TEST(CaptureOpponent, OpponentSeenAheadAndNamed)
{
    const Capture cap = Load("rightside_leftmate.txt");
    MsgParse m;
    int seen = 0;
    for (size_t c = 0; c < cap.messages.size(); ++c) {
        m.Parse(cap.messages[c]);
        // The vision test comes first because bCanSee keeps its value between vision messages and
        // the same sighting would be counted again.
        if (!m.m_bThisCycleHaveSeeInfo || !m.m_Opponent[0].bCanSee) continue;
        ++seen;
        EXPECT_EQ(m.m_sOppTeamName, "Opp");
        if (seen > 1) {
            // First seen where it connected; then beamed to (-3, 0) on the right
            // side, which is (3, 0) here: 6 m ahead. Its head is the part stored.
            EXPECT_NEAR(m.m_Opponent[0].PolPos.Px, 6, 0.2) << c;
            EXPECT_NEAR(m.m_Opponent[0].PolPos.Py, 0, 2) << c;
        }
        for (int i = 1; i < 11; ++i) EXPECT_FALSE(m.m_Opponent[i].bCanSee);
    }
    EXPECT_GT(seen, 50);
}

TEST(CaptureFall, FeetLeaveTheGroundAndKeepTheirLastPressure)
{
    const Capture cap = Load("fall.txt");
    MsgParse m;
    double minGyroX = 0;
    FRPInfo lastLeft;
    bool footLeft = false;
    for (size_t c = 0; c < cap.messages.size(); ++c) {
        const bool hasLeft = cap.messages[c].find("(FRP (n lf)") != std::string::npos;
        m.Parse(cap.messages[c]);
        if (hasLeft) lastLeft = m.m_frp_lf;
        // Gaps before message 87 are not taken as the foot leaving the ground. From there on the
        // record must be the one last read, stamp included.
        if (c >= 87 && !hasLeft) {
            footLeft = true;
            EXPECT_EQ(m.m_frp_lf.dTime, lastLeft.dTime);
            EXPECT_EQ(m.m_frp_lf.dz, lastLeft.dz);
        }
        if (m.m_Gyro.dx < minGyroX) minGyroX = m.m_Gyro.dx;
    }
    EXPECT_TRUE(footLeft);
    EXPECT_LT(minGyroX, -300); // pitching forward fast
}

} // namespace
