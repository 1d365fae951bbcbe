// The practice peer end to end: scripted clients speak the framing to the real
// practice-peer binary and check what it sends back (message form, numbers and
// sides, rendered vision, kinematic joints, hearing), that misbehaving clients
// are dropped while another is served, and that the real agent localises on
// its beamed pose against it.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "play_support.h"

namespace {

using play::Client;
using play::PeerRun;
using play::Pol;

const double kPi = 3.14159265358979323846;

struct FlagPos {
    const char* name;
    double x, y, z;
};
// Landmarks of the server's frame: field 30 x 20 m, goals 2.1 m wide and 0.8 m high.
const FlagPos kFlags[8] = {
    {"F1L", -15, 10, 0},  {"G1L", -15, 1.05, 0.8}, {"G2L", -15, -1.05, 0.8}, {"F2L", -15, -10, 0},
    {"F1R", 15, 10, 0},   {"G1R", 15, 1.05, 0.8},  {"G2R", 15, -1.05, 0.8},  {"F2R", 15, -10, 0},
};

double Normalize(double a)
{
    while (a > 180) a -= 360;
    while (a < -180) a += 360;
    return a;
}

// Scene, one cycle, init and the first answer; returns the message that follows.
std::string Handshake(Client& c, const std::string& team, int unum)
{
    std::string msg;
    if (!c.Send("(scene rsg/agent/nao/nao.rsg)") || !c.Read(msg))
        return "";
    if (!c.Send("(init (unum " + std::to_string(unum) + ")(teamname " + team + "))") || !c.Send("") ||
        !c.Read(msg))
        return "";
    return msg;
}

// In lock step: the frames of one cycle (the last one is the joint command), then the next message.
std::string Cycle(Client& c, const std::vector<std::string>& frames)
{
    for (const auto& f : frames)
        if (!c.Send(f))
            return "";
    std::string msg;
    return c.Read(msg) ? msg : "";
}

// Cycles with the joint command until a message carries vision.
std::string NextVision(Client& c, const std::vector<std::string>& first)
{
    std::string msg = Cycle(c, first);
    for (int i = 0; i < 3 && msg.find("(See ") == std::string::npos; ++i)
        msg = Cycle(c, {""});
    return msg;
}

TEST(PlayPeer, MessagesFollowTheServersFormAndFraming)
{
    PeerRun peer;
    ASSERT_TRUE(peer.Start({"--lockstep", "--quiet"}));
    Client c;
    ASSERT_TRUE(c.Connect(peer.port));
    // The scene arrives with its header split 1 + 3 and its body in two pieces.
    std::string scene = TestPeer::Frame("(scene rsg/agent/nao/nao.rsg)");
    ASSERT_TRUE(c.SendRaw(scene.substr(0, 1)));
    ASSERT_TRUE(c.SendRaw(scene.substr(1, 3)));
    ASSERT_TRUE(c.SendRaw(scene.substr(4, 10)));
    ASSERT_TRUE(c.SendRaw(scene.substr(14)));
    std::string first;
    ASSERT_TRUE(c.Read(first));
    const std::regex kForm(
        "\\(time \\(now [0-9]+\\.[0-9]{2}\\)\\)\\(GS (\\(unum [0-9]+\\) \\(team (left|right)\\) )?"
        "\\(sl 0\\) \\(sr 0\\) \\(t [0-9]+\\.[0-9]{2}\\) \\(pm [A-Za-z_]+\\)\\)"
        "(\\(hear [^()]*\\))*"
        "\\(GYR \\(n torso\\) \\(rt -?[0-9]+\\.[0-9]{2} -?[0-9]+\\.[0-9]{2} -?[0-9]+\\.[0-9]{2}\\)\\)"
        "\\(ACC \\(n torso\\) \\(a -?[0-9.]+ -?[0-9.]+ -?[0-9.]+\\)\\)"
        "\\(HJ \\(n hj1\\) \\(ax -?[0-9]+\\.[0-9]{2}\\)\\)\\(HJ \\(n hj2\\) \\(ax -?[0-9]+\\.[0-9]{2}\\)\\)"
        "(\\(See( \\([^()]*( ?\\([^()]*( \\([^()]*\\))?\\))*\\))*\\))?"
        "(\\((HJ \\(n [a-z0-9]+\\) \\(ax -?[0-9]+\\.[0-9]{2}\\)|FRP \\(n [lr]f\\) \\(c [-0-9. ]+\\) \\(f [-0-9. ]+\\))\\))+");
    EXPECT_TRUE(std::regex_match(first, kForm)) << first;
    EXPECT_EQ(first.find("(unum"), std::string::npos) << "no number before the init";
    EXPECT_EQ(first.find("(See"), std::string::npos) << "no vision before the init";
    EXPECT_NE(first.find("(pm BeforeKickOff)"), std::string::npos);

    // The init goes out with the first answer; the number and side come once, in the next message.
    ASSERT_TRUE(c.Send("(init (unum 0)(teamname Red))"));
    std::vector<std::string> msgs;
    std::string msg = Cycle(c, {""});
    for (int i = 0; i < 8 && !msg.empty(); ++i) {
        msgs.push_back(msg);
        msg = Cycle(c, {""});
    }
    ASSERT_EQ(msgs.size(), 8u);
    EXPECT_NE(msgs[0].find("(GS (unum 1) (team left) (sl 0)"), std::string::npos) << msgs[0];
    int visions = 0;
    for (std::size_t i = 0; i < msgs.size(); ++i) {
        EXPECT_TRUE(std::regex_match(msgs[i], kForm)) << msgs[i];
        if (i > 0) {
            EXPECT_EQ(msgs[i].find("(unum"), std::string::npos) << msgs[i];
        }
        if (msgs[i].find("(See ") != std::string::npos) {
            ++visions;
            EXPECT_EQ((i + 1) % 3, 0u) << "vision every third message, from message 3";
        }
        // All 22 joints, with the foot pressure after each ankle pitch joint.
        std::size_t joints = 0;
        for (const char* j : {"hj1", "hj2", "raj1", "raj2", "raj3", "raj4", "laj1", "laj2", "laj3", "laj4",
                              "rlj1", "rlj2", "rlj3", "rlj4", "rlj5", "rlj6", "llj1", "llj2", "llj3", "llj4",
                              "llj5", "llj6"})
            joints += msgs[i].find(std::string("(HJ (n ") + j + ")") != std::string::npos;
        EXPECT_EQ(joints, 22u);
        EXPECT_NE(msgs[i].find("(HJ (n rlj5) (ax 0.00))(FRP (n rf)"), std::string::npos);
        EXPECT_NE(msgs[i].find("(HJ (n llj5) (ax 0.00))(FRP (n lf)"), std::string::npos);
        EXPECT_LE(msgs[i].size(), 16379u);
    }
    EXPECT_EQ(visions, 2);

    // Server time advances by one cycle per message.
    double t0 = 0, t1 = 0;
    ASSERT_TRUE(play::Number(msgs[0], "(now ", t0));
    ASSERT_TRUE(play::Number(msgs[7], "(now ", t1));
    EXPECT_NEAR(t1 - t0, 7 * 0.02, 1e-6);

    c.Close();
    EXPECT_TRUE(peer.proc.Interrupt());
    EXPECT_EQ(peer.proc.Wait(10000), 0);
    EXPECT_NE(peer.proc.Output().find("Red 1 (left): cycles 10, commands 9, beams 0"), std::string::npos)
        << peer.proc.Output();
}

// The peer serves every robot type's scene and reports which was asked for: type 4 has a toe
// per foot (joint and foot pressure after the ankle roll), moved by its effector; a joint
// command may end with (syn), which is counted, not refused. The real agent in sync mode too.
TEST(PlayPeer, ServesRobotTypesAndSync)
{
    PeerRun peer;
    ASSERT_TRUE(peer.Start({"--lockstep", "--quiet", "--cycles=60", "--exit-when-idle"}));
    Client c;
    ASSERT_TRUE(c.Connect(peer.port));
    std::string msg;
    ASSERT_TRUE(c.Send("(scene rsg/agent/nao/nao_hetero.rsg 4)"));
    ASSERT_TRUE(c.Read(msg));
    ASSERT_TRUE(c.Send("(init (unum 4)(teamname Toes))"));
    msg = Cycle(c, {"(syn)"});
    for (int i = 0; i < 5; ++i)
        msg = Cycle(c, {"(lle7 1)(rle7 -1)(he1 0)(syn)"});
    EXPECT_NE(msg.find("(HJ (n rlj6) (ax 0.00))(FRP (n rf1) (c 0.00 -0.00 -0.01) (f 0.00 0.00 9.50))(HJ (n rlj7) (ax "),
              std::string::npos) << msg;
    double left = 0, right = 0;
    ASSERT_TRUE(play::Number(msg, "(HJ (n llj7) (ax ", left)) << msg;
    ASSERT_TRUE(play::Number(msg, "(HJ (n rlj7) (ax ", right)) << msg;
    EXPECT_NEAR(left, 5 * 0.02 * 180 / kPi, 0.02);
    EXPECT_NEAR(right, -1, 1e-9) << "held at its lower limit";

    AgentProcess agent;
    ASSERT_TRUE(agent.Start({"--port=" + std::to_string(peer.port), "--unum=2", "--type=2", "--sync"}));
    EXPECT_EQ(agent.Wait(30000), 0);
    c.Close();
    EXPECT_EQ(peer.proc.Wait(10000), 0);
    const std::string out = peer.proc.Output();
    EXPECT_NE(out.find("Toes 4 (left): cycles 7, commands 6, beams 0, says 0, joints driven 3, frames refused 0, "
                       "robot type 4 (nao_hetero.rsg), syn 6, ended: agent closed the connection"),
              std::string::npos) << out;
    EXPECT_NE(out.find("PELK2013 2 (right): cycles 60, commands 60, beams 5, says 0, joints driven 0, frames refused 0, "
                       "robot type 2 (nao_hetero.rsg), syn 60, ended: cycle limit reached"),
              std::string::npos) << out;
}

TEST(PlayPeer, PlaysTheScriptedModesOnTheGameClock)
{
    PeerRun peer;
    ASSERT_TRUE(peer.Start({"--lockstep", "--quiet", "--script=PlayOn@0.1,BeforeKickOff@0,Goal_Left@0.2,KickOff_Right@0.3"}));
    Client c;
    ASSERT_TRUE(c.Connect(peer.port));
    std::string msg = Handshake(c, "Red", 2); // message 1
    struct Expect {
        int message;
        std::string state;
    };
    const std::vector<Expect> expects = {
        {1, "(sl 0) (sr 0) (t 0.00) (pm BeforeKickOff)"},
        {4, "(sl 0) (sr 0) (t 0.00) (pm BeforeKickOff)"},
        {5, "(sl 0) (sr 0) (t 0.00) (pm PlayOn)"},  // 0.1 s: game time starts
        {6, "(sl 0) (sr 0) (t 0.02) (pm PlayOn)"},
        {10, "(sl 1) (sr 0) (t 0.10) (pm Goal_Left)"},
        {16, "(sl 1) (sr 0) (t 0.22) (pm KickOff_Right)"},
    };
    int at = 1;
    for (const auto& e : expects) {
        while (at < e.message) {
            msg = Cycle(c, {""});
            ++at;
        }
        EXPECT_NE(msg.find(e.state + ")"), std::string::npos) << e.message << ": " << msg;
    }
}

TEST(PlayPeer, AssignsNumbersAndSides)
{
    PeerRun peer;
    ASSERT_TRUE(peer.Start({"--lockstep", "--quiet"}));
    struct Case {
        std::string team;
        int want;
        std::string expect; // the game state's first fields, or "" for a dropped client
    };
    const std::vector<Case> cases = {
        {"Red", 0, "(unum 1) (team left)"},   // first team: left, next free number
        {"Red", 0, "(unum 2) (team left)"},
        {"Red", 1, "(unum 3) (team left)"},   // taken: the next free one
        {"Blue", 5, "(unum 5) (team right)"}, // second team: right, the number asked for
        {"Blue", 12, "(unum 1) (team right)"},
        {"Red", 11, "(unum 11) (team left)"},
        {"Green", 0, ""},                     // no third team
    };
    std::vector<std::unique_ptr<Client>> clients;
    for (const auto& k : cases) {
        clients.push_back(std::make_unique<Client>());
        Client& c = *clients.back();
        ASSERT_TRUE(c.Connect(peer.port));
        std::string msg = Handshake(c, k.team, k.want);
        if (k.expect.empty()) {
            EXPECT_TRUE(msg.empty() || c.WaitClosed(5000)) << k.team;
            continue;
        }
        EXPECT_NE(msg.find("(GS " + k.expect + " (sl 0)"), std::string::npos) << k.team << " " << k.want << ": " << msg;
    }
    // A number is free again once its agent has gone; so is the side of a team that has left.
    clients[0]->Close();
    clients[3]->Close();
    clients[4]->Close();
    Client again, third;
    ASSERT_TRUE(play::WaitFor([&] {
        again.Close();
        if (!again.Connect(peer.port))
            return false;
        return Handshake(again, "Red", 1).find("(GS (unum 1) (team left)") != std::string::npos;
    }, 5000));
    ASSERT_TRUE(third.Connect(peer.port));
    EXPECT_NE(Handshake(third, "Yellow", 0).find("(GS (unum 1) (team right)"), std::string::npos);

    EXPECT_TRUE(peer.proc.Interrupt());
    EXPECT_EQ(peer.proc.Wait(10000), 0);
    EXPECT_NE(peer.proc.Output().find("ended: a third team is not served"), std::string::npos);
}

// Checks every object of the vision block against the robot's pose in the server frame.
void ExpectVisionMatches(const std::string& msg, double x, double y, double heading, bool fullView,
                         const std::string& label)
{
    SCOPED_TRACE(label + ": " + msg);
    ASSERT_NE(msg.find("(See "), std::string::npos);
    double neck = 0;
    ASSERT_TRUE(play::JointAngle(msg, "hj1", neck));
    std::vector<double> cameraHeights;
    auto check = [&](const std::string& key, double ox, double oy, double oz) {
        double flat = std::hypot(ox - x, oy - y);
        double bearing = Normalize(std::atan2(oy - y, ox - x) * 180 / kPi - heading - neck);
        Pol pol;
        bool seen = play::SeenPolar(msg, key, pol);
        bool inCone = std::fabs(bearing) <= 59.9;
        bool outCone = std::fabs(bearing) >= 60.1;
        if (fullView || inCone) {
            ASSERT_TRUE(seen) << key << " at bearing " << bearing;
        } else if (outCone) {
            EXPECT_FALSE(seen) << key << " at bearing " << bearing;
        }
        if (!seen)
            return;
        EXPECT_NEAR(pol.h, bearing, 0.011) << key;
        EXPECT_NEAR(pol.d * std::cos(pol.v * kPi / 180), flat, 0.01 + flat * 1e-3) << key;
        cameraHeights.push_back(oz - pol.d * std::sin(pol.v * kPi / 180));
    };
    for (const auto& f : kFlags)
        check(std::string("(") + f.name + " ", f.x, f.y, f.z);
    check("(B ", 0, 0, 0.042);
    // The one camera height explains every vertical angle, and it is a standing robot's.
    ASSERT_FALSE(cameraHeights.empty());
    for (double h : cameraHeights) {
        EXPECT_NEAR(h, cameraHeights[0], 0.01);
        EXPECT_GT(h, 0.4);
        EXPECT_LT(h, 0.65);
    }
}

TEST(PlayPeer, VisionIsRenderedFromTheBeamedPose)
{
    PeerRun peer;
    ASSERT_TRUE(peer.Start({"--lockstep", "--quiet"}));
    Client left, right;
    ASSERT_TRUE(left.Connect(peer.port));
    ASSERT_TRUE(right.Connect(peer.port));
    ASSERT_FALSE(Handshake(left, "Red", 1).empty());
    ASSERT_FALSE(Handshake(right, "Blue", 1).empty());

    // Beams are in the team's frame; a right-side robot stands turned by 180 degrees in the server's.
    struct Case {
        bool leftSide;
        double bx, by, brot;   // beam
        double sx, sy, sheading; // expected pose in the server frame
    };
    const std::vector<Case> cases = {
        {true, -3, 0, 0, -3, 0, 0},
        {true, -5, 3, 90, -5, 3, 90},
        {true, -1, -2, -135, -1, -2, -135},
        {true, 4, 20, 0, 0, 10, 0},           // kept inside its own half and the field
        {false, -3, 0, 0, 3, 0, 180},
        {false, -2, 1, 30, 2, -1, -150},
    };
    for (const auto& k : cases) {
        Client& c = k.leftSide ? left : right;
        std::string beam = "(beam " + std::to_string(k.bx) + " " + std::to_string(k.by) + " " +
                           std::to_string(k.brot) + ")";
        std::string msg = NextVision(c, {beam, ""});
        ExpectVisionMatches(msg, k.sx, k.sy, k.sheading, false, beam + (k.leftSide ? " left" : " right"));
    }
    // Facing each other from (-3, 0) and (3, 0), each sees the other's head 6 m straight ahead.
    Cycle(right, {"(beam -3 0 0)", ""});
    std::string msg = NextVision(left, {"(beam -3 0 0)", ""});
    Pol head;
    ASSERT_TRUE(play::SeenPolar(msg, "(P (team Blue) (id 1) (head ", head)) << msg;
    EXPECT_NEAR(head.d, 6, 0.011);
    EXPECT_NEAR(head.h, 0, 0.011);
    EXPECT_NEAR(head.v, 0, 0.011);
    msg = NextVision(right, {""});
    ASSERT_TRUE(play::SeenPolar(msg, "(P (team Red) (id 1) (head ", head)) << msg;
    EXPECT_NEAR(head.d, 6, 0.011);
    EXPECT_NEAR(head.h, 0, 0.011);

    // The camera turns with the neck: the horizontal angles are taken from body heading + neck yaw.
    Cycle(left, {"(beam -3 0 0)", "(he1 2)"});
    for (int i = 0; i < 5; ++i)
        Cycle(left, {""});
    msg = NextVision(left, {"(he1 0)"});
    double neck = 0;
    ASSERT_TRUE(play::JointAngle(msg, "hj1", neck));
    EXPECT_GT(neck, 10);
    ExpectVisionMatches(msg, -3, 0, 0, false, "neck turned");
}

TEST(PlayPeer, FullViewShowsEveryLandmark)
{
    PeerRun peer;
    ASSERT_TRUE(peer.Start({"--lockstep", "--quiet", "--full-view"}));
    Client c;
    ASSERT_TRUE(c.Connect(peer.port));
    ASSERT_FALSE(Handshake(c, "Red", 4).empty());
    for (double rot : {0.0, 90.0, 180.0, -60.0}) {
        std::string msg = NextVision(c, {"(beam -4 2 " + std::to_string(rot) + ")", ""});
        ExpectVisionMatches(msg, -4, 2, rot, true, "full view, heading " + std::to_string(rot));
    }
}

TEST(PlayPeer, JointsFollowTheCommandedSpeeds)
{
    PeerRun peer;
    ASSERT_TRUE(peer.Start({"--lockstep", "--quiet"}));
    Client c;
    ASSERT_TRUE(c.Connect(peer.port));
    std::string msg = Handshake(c, "Red", 1);
    ASSERT_FALSE(msg.empty());

    // A squat held by proportional speeds (degrees of error times a gain, sent as rad/s) converges.
    struct Target {
        const char* effector;
        const char* perceptor;
        double target;
    };
    const std::vector<Target> squat = {
        {"lle3", "llj3", 30}, {"rle3", "rlj3", 30}, {"lle4", "llj4", -70},
        {"rle4", "rlj4", -70}, {"lle5", "llj5", 40}, {"rle5", "rlj5", 40},
    };
    std::map<std::string, double> previousError;
    for (int cycle = 0; cycle < 120; ++cycle) {
        std::string command;
        for (const auto& t : squat) {
            double angle = 0;
            ASSERT_TRUE(play::JointAngle(msg, t.perceptor, angle)) << msg;
            double error = std::fabs(t.target - angle);
            if (previousError.count(t.perceptor)) {
                EXPECT_LE(error, previousError[t.perceptor] + 0.01) << t.perceptor << " at cycle " << cycle;
            }
            previousError[t.perceptor] = error;
            std::ostringstream speed;
            speed << (t.target - angle) * 0.1;
            command += std::string("(") + t.effector + " " + speed.str() + ")";
        }
        msg = Cycle(c, {command});
        ASSERT_FALSE(msg.empty());
    }
    for (const auto& t : squat) {
        double angle = 0;
        ASSERT_TRUE(play::JointAngle(msg, t.perceptor, angle));
        EXPECT_NEAR(angle, t.target, 0.05) << t.perceptor;
    }

    // One speed per joint, held until changed: radians per second integrated over 20 ms cycles,
    // limited to 6.14 rad/s and to the joint's range.
    struct Drive {
        const char* effector;
        const char* perceptor;
        double speed; // rad/s, sent once
        int cycles;   // messages until the stop
        double expect; // degrees reached (every joint but the last starts at 0)
    };
    const double step = 0.02 * 180 / kPi; // degrees per cycle at 1 rad/s
    const std::vector<Drive> drives = {
        {"he1", "hj1", 1.0, 10, 10 * step},
        {"he2", "hj2", -0.5, 10, -5 * step},
        {"lae1", "laj1", 100, 5, 5 * 6.14 * step},  // speed limit
        {"rae1", "raj1", -7, 5, -5 * 6.14 * step},
        {"rae2", "raj2", 3, 20, 1},                 // range -95..1
        {"lae2", "laj2", -3, 20, -1},               // range -1..95
        {"lae4", "laj4", -6, 40, -90},              // range -90..1
        {"rae4", "raj4", 6, 40, 90},                // range -1..90
        {"rle6", "rlj6", -6, 40, -25},              // range -25..45
        {"lle6", "llj6", 6, 40, 25},                // range -45..25
        {"rle2", "rlj2", 6, 40, 25},                // range -45..25
        {"lle2", "llj2", 6, 40, 45},                // range -25..45
        {"lle1", "llj1", -6, 40, -90},              // range -90..1
        {"he1", "hj1", 6, 60, 120},                 // range -120..120
    };
    for (const auto& d : drives) {
        std::ostringstream speed;
        speed << d.speed;
        msg = Cycle(c, {std::string("(") + d.effector + " " + speed.str() + ")"});
        for (int i = 1; i < d.cycles; ++i)
            msg = Cycle(c, {""}); // the speed holds until another is sent
        msg = Cycle(c, {std::string("(") + d.effector + " 0)"});
        double angle = 0;
        ASSERT_TRUE(play::JointAngle(msg, d.perceptor, angle));
        EXPECT_NEAR(angle, d.expect, 0.011) << d.effector;
        // Stopped: the angle stays.
        msg = Cycle(c, {""});
        double later = 0;
        ASSERT_TRUE(play::JointAngle(msg, d.perceptor, later));
        EXPECT_EQ(later, angle) << d.effector;
    }
}

TEST(PlayPeer, HearsSaysThreeCyclesLater)
{
    PeerRun peer;
    ASSERT_TRUE(peer.Start({"--lockstep", "--quiet"}));
    Client speaker, listener;
    ASSERT_TRUE(listener.Connect(peer.port));
    ASSERT_FALSE(Handshake(listener, "Red", 1).empty());
    ASSERT_TRUE(speaker.Connect(peer.port));
    ASSERT_FALSE(Handshake(speaker, "Red", 2).empty());
    Cycle(listener, {"(beam -3 0 0)", ""});
    Cycle(speaker, {"(beam -5 3 90)", ""});
    // The speaker's say, in answer to one message, is heard in the third message after it.
    std::vector<std::string> heardBySpeaker, heardByListener;
    heardBySpeaker.push_back(Cycle(speaker, {"(say zolv0602|001|||||||~)", ""}));
    heardByListener.push_back(Cycle(listener, {""}));
    for (int i = 0; i < 3; ++i) {
        heardBySpeaker.push_back(Cycle(speaker, {""}));
        heardByListener.push_back(Cycle(listener, {""}));
    }
    for (int i = 0; i < 4; ++i) {
        bool due = i == 2;
        EXPECT_EQ(heardBySpeaker[i].find("(hear Red 0.00 self zolv0602|001|||||||~)") != std::string::npos, due)
            << i << ": " << heardBySpeaker[i];
        // From (-3, 0) facing +x, the speaker at (-5, 3) lies at 123.69 degrees.
        EXPECT_EQ(heardByListener[i].find("(hear Red 0.00 123.69 zolv0602|001|||||||~)") != std::string::npos, due)
            << i << ": " << heardByListener[i];
    }
    // Hear perceptors stand right after the game state.
    EXPECT_NE(heardByListener[2].find("(pm BeforeKickOff))(hear Red"), std::string::npos);
}

TEST(PlayPeer, DropsMisbehavingClientsAndKeepsServingTheOthers)
{
    PeerRun peer;
    ASSERT_TRUE(peer.Start({"--idle-timeout=1"}));
    Client good;
    ASSERT_TRUE(good.Connect(peer.port));
    ASSERT_TRUE(good.Send("(scene rsg/agent/nao/nao.rsg)"));
    std::string msg;
    ASSERT_TRUE(good.Read(msg));
    ASSERT_TRUE(good.Send("(init (unum 0)(teamname Red))"));

    Client oversized, vanishing, silent, garbled;
    ASSERT_TRUE(oversized.Connect(peer.port));
    ASSERT_TRUE(vanishing.Connect(peer.port));
    ASSERT_TRUE(silent.Connect(peer.port));
    ASSERT_TRUE(garbled.Connect(peer.port));
    ASSERT_TRUE(oversized.SendRaw(std::string("\x00\x00\x3f\xfc", 4) + "(scene"));  // 16380 bytes announced
    ASSERT_TRUE(vanishing.SendRaw(std::string("\x00\x00\x00\x64", 4) + "(init (unum"));
    vanishing.Close();
    ASSERT_TRUE(silent.Send("(scene rsg/agent/nao/nao.rsg)")); // then neither reads nor answers
    ASSERT_TRUE(garbled.Send("(scene rsg/agent/nao/nao.rsg)"));
    ASSERT_TRUE(garbled.Send("(init (unum x)(teamname"));
    ASSERT_TRUE(garbled.Send("(lle9 1)(he1 nan)((("));

    // The good client is served on: it answers every message it gets.
    int served = 0;
    auto serveGood = [&] {
        for (int i = 0; i < 10 && good.Read(msg, 100); ++i) {
            ++served;
            good.Send("");
        }
        std::string out = peer.proc.Output();
        return out.find("): oversized frame") != std::string::npos &&
               out.find("): agent vanished mid-frame") != std::string::npos &&
               out.find("): agent stopped answering") != std::string::npos;
    };
    ASSERT_TRUE(play::WaitFor(serveGood, 15000)) << peer.proc.Output();
    int before = served;
    ASSERT_TRUE(play::WaitFor([&] { serveGood(); return served >= before + 25; }, 10000));
    EXPECT_TRUE(oversized.WaitClosed(5000));

    EXPECT_TRUE(peer.proc.Interrupt());
    EXPECT_EQ(peer.proc.Wait(10000), 0);
    std::string out = peer.proc.Output();
    EXPECT_NE(out.find("practice-peer summary: 5 agent(s)"), std::string::npos) << out;
    EXPECT_NE(out.find("Red 1 (left): cycles"), std::string::npos) << out;
    EXPECT_NE(out.find("(no init): cycles 0, commands 0, beams 0, says 0, joints driven 0, frames refused 0, "
                       "no scene, syn 0, ended: agent vanished mid-frame"), std::string::npos) << out;
    // Malformed frames are refused and counted; the garbled client goes for its silence.
    EXPECT_NE(out.find("commands 1, beams 0, says 0, joints driven 0, frames refused 2, robot type 0 (nao.rsg), syn 0, "
                       "ended: agent stopped answering"),
              std::string::npos) << out;
    EXPECT_NE(out.find("commands 0, beams 0, says 0, joints driven 0, frames refused 1, no scene, syn 0, ended: oversized frame"),
              std::string::npos) << out;
}

// The real agent against the peer: it beams, squats and walks, and with the full view its
// localisation puts the ball where it lies, seen from either side.
TEST(PlayPeer, AgentLocalisesOnItsBeamWithTheFullView)
{
    PeerRun peer;
    // On the 20 ms clock, not in lock step: a lock-step agent ran its 400 cycles before the
    // second had connected, and the peer, idle, had gone by then.
    ASSERT_TRUE(peer.Start({"--full-view", "--cycles=400", "--exit-when-idle",
                            "--script=BeforeKickOff@0,PlayOn@1.5"}));
    AgentProcess left, right;
    ASSERT_TRUE(left.Start({"--port=" + std::to_string(peer.port), "--unum=1", "--teamname=PELK2013"}));
    // The first team to init plays on the left.
    ASSERT_TRUE(play::WaitFor([&] { return peer.proc.Output().find("team PELK2013 unum 1 side left") != std::string::npos; },
                              10000));
    ASSERT_TRUE(right.Start({"--port=" + std::to_string(peer.port), "--unum=3", "--teamname=Opp"}));
    EXPECT_EQ(left.Wait(60000), 0);
    EXPECT_EQ(right.Wait(60000), 0);
    EXPECT_EQ(peer.proc.Wait(10000), 0);
    std::string summary = peer.proc.Output();
    // On the peer's real-time clock a loaded machine may let an agent miss a cycle's
    // deadline now and then: nearly every cycle is answered, and all five beams are sent.
    for (const char* who : {"PELK2013 1 \\(left\\)", "Opp 3 \\(right\\)"}) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(summary, m, std::regex(std::string(who) + ": cycles 400, commands ([0-9]+), beams 5,")))
            << who << "\n" << summary;
        EXPECT_GE(std::stoi(m[1]), 390) << who << "\n" << summary;
    }

    const std::regex kWalk("WALK_PERIOD\\(([-0-9.e]+) ([-0-9.e]+) ([-0-9.e]+)\\)");
    for (AgentProcess* agent : {&left, &right}) {
        std::string out = agent->Output();
        SCOPED_TRACE(out.substr(0, 2000));
        EXPECT_NE(out.find("Squat over Squat over"), std::string::npos);
        EXPECT_NE(out.find("ACTION_READY\n"), std::string::npos);
        int walks = 0;
        for (std::sregex_iterator it(out.begin(), out.end(), kWalk), end; it != end; ++it) {
            ++walks;
            // 0.2 m behind the ball at the centre spot, on the line from (6, 0).
            EXPECT_NEAR(std::stod((*it)[1]), -0.2, 0.05) << it->str();
            EXPECT_NEAR(std::stod((*it)[2]), 0.0, 0.05) << it->str();
        }
        EXPECT_GT(walks, 10);
    }
}

} // namespace
