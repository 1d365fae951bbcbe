// Every message of every recorded server session through the parser and the
// world model: nothing in the world model may become NaN or infinite. The
// estimate at the cycles whose true pose the recording states is printed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgparse.h"
#include "worldmodel.h"

namespace {

struct TruePose {
    int cycle;
    double x, y, z, heading;
};

struct Capture {
    std::vector<std::string> messages;
    std::vector<TruePose> poses; // of the recording agent
    int unum = 0;
};

Capture Load(const std::string& name)
{
    Capture c;
    std::ifstream in(std::string(TEST_DATA_DIR) + "/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        if (line[0] != '#') {
            c.messages.push_back(line);
            continue;
        }
        if (c.unum == 0) {
            const std::string::size_type u = line.find("unum ");
            if (u != std::string::npos)
                c.unum = std::atoi(line.c_str() + u + 5);
        }
        // "# true pose (...) at cycle N: Left 1 pos (x y z) heading h ...; Left 2 pos ..."
        TruePose p;
        if (std::sscanf(line.c_str(), "# true pose (server frame, from monitor) at cycle %d:", &p.cycle) != 1)
            continue;
        const std::string key = " " + std::to_string(c.unum) + " pos (";
        std::string::size_type k = line.find("Left" + key);
        if (k == std::string::npos)
            k = line.find("Right" + key);
        if (k == std::string::npos)
            continue;
        k = line.find("pos (", k);
        if (std::sscanf(line.c_str() + k, "pos (%lf %lf %lf) heading %lf", &p.x, &p.y, &p.z, &p.heading) == 4)
            c.poses.push_back(p);
    }
    return c;
}

bool Finite(double d)
{
    return std::isfinite(d);
}

bool Finite(const Vector& v)
{
    return Finite(v.Vx) && Finite(v.Vy) && Finite(v.Vz);
}

// Every number of the world model that localisation, tracking and the
// per-cycle update write.
void ExpectModelFinite(const std::string& where)
{
    EXPECT_TRUE(Finite(wm.m_vSelfPos)) << where;
    EXPECT_TRUE(Finite(wm.m_dFaceAng)) << where;
    EXPECT_TRUE(Finite(wm.m_dBodyAng)) << where;
    EXPECT_TRUE(Finite(wm.m_vBallPos)) << where;
    EXPECT_TRUE(Finite(wm.m_dServerTime) && Finite(wm.m_dGameTime)) << where;
    for (int i = 0; i < 11; i++) {
        EXPECT_TRUE(Finite(wm.m_TeamMate[i].vPos) && Finite(wm.m_TeamMate[i].dTime)) << where << " mate " << i;
        EXPECT_TRUE(Finite(wm.m_Opponent[i].vPos) && Finite(wm.m_Opponent[i].dTime)) << where << " opp " << i;
    }
    for (int i = 0; i < 8; i++)
        EXPECT_TRUE(Finite(wm.m_vFlagPos[i])) << where << " flag " << i;
    for (int i = 0; i < 22; i++)
        EXPECT_TRUE(Finite(wm.m_HJ[i].fAngle)) << where << " joint " << i;
    for (queue<VecPosInfo>* q : {&wm.MyPosQ, &wm.BallPosQ}) {
        for (int i = 1; i <= q->size(); i++) {
            VecPosInfo s;
            q->getAny(s, i);
            EXPECT_TRUE(Finite(s.vPos) && Finite(s.dTime)) << where << " track sample " << i;
        }
    }
    EXPECT_TRUE(Finite(wm.GetBallPosInXY())) << where;
}

class PipelineCapture : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        wm = WorldModel();
        SenseParse = MsgParse();
    }
};

TEST_P(PipelineCapture, EveryMessageKeepsTheModelFinite)
{
    const std::string name = GetParam();
    const Capture c = Load(name);
    ASSERT_FALSE(c.messages.empty()) << name;
    size_t next = 0;
    for (size_t cycle = 0; cycle < c.messages.size(); cycle++) {
        SenseParse.Parse(c.messages[cycle]);
        wm.UpdateAll();
        ExpectModelFinite(name + " cycle " + std::to_string(cycle));
        if (HasFailure())
            return;
        // Before the uniform number is known there is no estimate: the origin stays.
        if (wm.m_iUnum == 0) {
            EXPECT_TRUE(wm.m_vSelfPos == Vector(0, 0, 0)) << name << " cycle " << cycle;
        }
        while (next < c.poses.size() && c.poses[next].cycle == static_cast<int>(cycle)) {
            const TruePose& p = c.poses[next];
            std::cout << "[ estimate ] " << name << " cycle " << cycle << ": self (" << wm.m_vSelfPos.Vx
                      << ", " << wm.m_vSelfPos.Vy << ", " << wm.m_vSelfPos.Vz << ") face "
                      << wm.m_dFaceAng << " body " << wm.m_dBodyAng << " ball (" << wm.m_vBallPos.Vx
                      << ", " << wm.m_vBallPos.Vy << ", " << wm.m_vBallPos.Vz << "); true (" << p.x
                      << ", " << p.y << ", " << p.z << ") heading " << p.heading << "\n";
            next++;
        }
    }
    EXPECT_EQ(wm.m_iUnum, c.unum) << name;
    EXPECT_TRUE(wm.m_TeamMate[c.unum - 1].bValid) << name;
}

INSTANTIATE_TEST_SUITE_P(AllCaptures, PipelineCapture,
                         ::testing::Values("standing.txt", "ball_near.txt", "fall.txt", "hear.txt",
                                           "hear_self.txt", "rightside_leftmate.txt"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string s = info.param;
                             return s.substr(0, s.find('.'));
                         });

// The pose the estimate gives on the recorded (noisy) vision, from cycle 20
// on, against the true pose: the robot was beamed exactly and stands still
// (the poses the recordings state agree with the beams): medians and the
// largest errors of position (ground plane) and torso heading.
struct PoseErrors {
    double medPos = 0, medAng = 0, maxPos = 0, maxAng = 0;
    int cycles = 0;
    bool finite = true;
};

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Standing {
    const char* file;
    double x, y, heading; // beam pose, server frame
};

PoseErrors ErrorsFromCycle20(const Capture& c, const Standing& truth)
{
    PoseErrors e;
    std::vector<double> pos, ang;
    for (size_t cycle = 0; cycle < c.messages.size(); cycle++) {
        SenseParse.Parse(c.messages[cycle]);
        wm.UpdateAll();
        if (cycle < 20)
            continue;
        e.finite = e.finite && Finite(wm.m_vSelfPos) && Finite(wm.m_dFaceAng) && Finite(wm.m_dBodyAng);
        pos.push_back(std::hypot(wm.m_vSelfPos.Vx - truth.x, wm.m_vSelfPos.Vy - truth.y));
        ang.push_back(std::fabs(NormalizeDegrees(wm.m_dBodyAng - truth.heading)));
    }
    e.cycles = static_cast<int>(pos.size());
    if (pos.empty())
        return e;
    e.medPos = Median(pos);
    e.medAng = Median(ang);
    e.maxPos = *std::max_element(pos.begin(), pos.end());
    e.maxAng = *std::max_element(ang.begin(), ang.end());
    return e;
}

void PrintErrors(const std::string& name, const PoseErrors& e)
{
    std::cout << "[ accuracy ] " << name << " from cycle 20 (" << e.cycles << " cycles): position median "
              << e.medPos << " m, max " << e.maxPos << " m; heading median " << e.medAng << " deg, max "
              << e.maxAng << " deg\n";
}

class PartialViewCapture : public ::testing::TestWithParam<Standing> {
protected:
    void SetUp() override
    {
        wm = WorldModel();
        SenseParse = MsgParse();
    }
};

// The server's 120-degree view with two or more landmarks in every vision message.
TEST_P(PartialViewCapture, LandmarksInViewGiveThePose)
{
    const std::string name = GetParam().file;
    const PoseErrors e = ErrorsFromCycle20(Load(name), GetParam());
    PrintErrors(name, e);
    ASSERT_GT(e.cycles, 100) << name;
    EXPECT_TRUE(e.finite) << name;
    EXPECT_LE(e.medPos, 0.1) << name;
    EXPECT_LE(e.medAng, 1.0) << name;
}

INSTANTIATE_TEST_SUITE_P(StandingCaptures, PartialViewCapture,
                         ::testing::Values(Standing{"standing.txt", -3, 0, 0}, Standing{"hear.txt", -3, 0, 0},
                                           Standing{"ball_near.txt", -0.5, 0, 0},
                                           Standing{"rightside_leftmate.txt", -3, 0, 0}),
                         [](const ::testing::TestParamInfo<Standing>& info) {
                             std::string s = info.param.file;
                             return s.substr(0, s.find('.'));
                         });

// A capture with the field lines taken out of every vision message.
Capture WithoutLines(Capture c)
{
    for (std::string& m : c.messages) {
        for (std::string::size_type p = m.find(" (L (pol"); p != std::string::npos; p = m.find(" (L (pol", p)) {
            const std::string::size_type e = m.find("))", m.find("(pol", m.find("(pol", p) + 4));
            m.erase(p, e + 2 - p);
        }
    }
    return c;
}

// One landmark in view (F1L, about 12 m away) and no field lines: the kept
// position (the origin at start) is moved along its line to the measured
// distance, which lands 0.28 m from the truth, and the heading follows from
// it (1.3 degrees off).
TEST_F(PipelineCapture, OneLandmarkInViewMovesTheKeptPosition)
{
    const Capture c = WithoutLines(Load("hear_self.txt"));
    ASSERT_EQ(c.messages[30].find("(L (pol"), std::string::npos);
    const PoseErrors e = ErrorsFromCycle20(c, Standing{"hear_self.txt", -5, 3, 90});
    PrintErrors("hear_self.txt without lines", e);
    EXPECT_TRUE(e.finite);
    EXPECT_LT(e.medPos, 0.3);
    EXPECT_LT(e.medAng, 2.0);
    // On the line from F1L (-15, 10) through the origin, at the landmark's
    // ground distance for the kept height (0 from the start, taken as the
    // lowest camera height of a robot on its feet, 0.25 m).
    const Vector f(-15, 10, 0);
    Vector u = wm.m_vSelfPos - f;
    u.Vz = 0;
    EXPECT_NEAR(u.Vx * 10 + u.Vy * 15, 0, 1e-9);
    const Polar& seen = SenseParse.m_PolFlagPos[F_F1L].PolPos;
    EXPECT_EQ(wm.m_vSelfPos.Vz, 0);
    EXPECT_NEAR(u.GetMod(), sqrt(seen.Px * seen.Px - 0.25 * 0.25), 1e-9);
}

// The same with the field lines the server sends (the sideline ahead, the
// halfway line to the right): they fix where on the landmark's circle the
// robot stands.
TEST_F(PipelineCapture, OneLandmarkAndTheFieldLinesGiveThePose)
{
    const PoseErrors e = ErrorsFromCycle20(Load("hear_self.txt"), Standing{"hear_self.txt", -5, 3, 90});
    PrintErrors("hear_self.txt", e);
    EXPECT_TRUE(e.finite);
    EXPECT_LE(e.medPos, 0.1);
    EXPECT_LE(e.medAng, 1.0);
}

} // namespace
