// Every message of every recorded server session through the parser and the
// world model: nothing in the world model may become NaN or infinite. The
// estimate at the cycles whose true pose the recording states is printed.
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

} // namespace
