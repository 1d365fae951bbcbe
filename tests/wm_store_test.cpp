// World model store: initial values, basic-information copy, score keeping,
// play-mode predicates, accessors and Round.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "msgparse.h"
#include "worldmodel.h"

namespace {

// Checks the global world model against hand-set inputs, with no server running. A test fills the
// parser's or the model's fields directly, calls one update or query, and compares members and
// accessors. Both globals outlive a test, so this fixture replaces them before each one, score
// cases included, and the tests can run in any order. The table-driven tests overwrite play mode
// and side for each row and so need no reset between rows.
class WmStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wm = WorldModel();
        // The parser has to be reset as well: tests write perceptions into it, and SetTeamName
        // changes its team name.
        SenseParse = MsgParse();
    }
};

TEST_F(WmStoreTest, FreshWorldModelHoldsTheStartValues)
{
    EXPECT_EQ(wm.GetTeamName(), "PELK2013");
    EXPECT_EQ(wm.GetUnum(), 0);
    EXPECT_EQ(wm.GetCmdUnum(), 0);
    EXPECT_TRUE(wm.m_bIsLeft);
    // The goals sit at half the default field length: 30 / 2 = 15, own goal at minus x, opponent
    // goal at plus x.
    EXPECT_TRUE(wm.GetMyGoalPos() == Vector(-15, 0, 0));
    EXPECT_TRUE(wm.m_vOppGoalPos == Vector(15, 0, 0));
    EXPECT_TRUE(wm.GetBeamPos() == Vector(-1, -0.5, 180));
    EXPECT_TRUE(wm.m_vSelfPos == Vector(0, 0, 0));
    EXPECT_TRUE(wm.m_vBallPos == Vector(0, 0, 0));
    // The comparisons of doubles here are exact. They hold because the literal is stored
    // unchanged; a member narrowed to float would no longer equal 0.37.
    EXPECT_EQ(wm.m_dStandHeight, 0.37);
    EXPECT_EQ(wm.GetFieldLength(), 30);
    EXPECT_EQ(wm.GetFieldWidth(), 20);
    EXPECT_EQ(wm.GetGoalWidth(), 2.1);
    EXPECT_EQ(wm.GetGoalHeight(), 0.6);
    EXPECT_EQ(wm.GetBallRadius(), 0.042);
    EXPECT_EQ(wm.GetBallMass(), 0.026);
    EXPECT_EQ(wm.GetOppTeamName(), "UNKNOWTEAM");
    EXPECT_EQ(wm.GetPlayMode(), "");
    EXPECT_EQ(wm.GetMyScore(), 0);
    EXPECT_EQ(wm.GetOppScore(), 0);
    EXPECT_EQ(wm.GetCmdType(), CMD_NONE);
    EXPECT_EQ(wm.m_FallState, FALL_NONE);
    EXPECT_FALSE(wm.m_bIsKicking);
    // Before any update a joint slot has no identity. After UpdateBasicInfo slot i is expected to
    // carry ID i, as the copy test checks.
    for (int i = 0; i < 22; i++) {
        EXPECT_EQ(wm.m_HJ[i].ID, JID_UNKNOW);
        EXPECT_EQ(wm.m_HJ[i].fAngle, 0);
    }
    for (int i = 0; i < 8; i++)
        EXPECT_TRUE(wm.m_vFlagPos[i] == Vector(0, 0, 0));
    for (int i = 0; i < 11; i++) {
        EXPECT_FALSE(wm.m_TeamMate[i].bValid);
        EXPECT_FALSE(wm.m_Opponent[i].bValid);
        EXPECT_EQ(wm.OtherSayInfoTeam[i].State, -1);
    }
    EXPECT_EQ(wm.BallPosQ.size(), 0);
    EXPECT_EQ(wm.MyPosQ.size(), 0);
}

// One call writes two globals, so the parser and the world model cannot disagree about the own
// team after it.
TEST_F(WmStoreTest, SetTeamNameAlsoNamesTheParsersTeam)
{
    wm.SetTeamName("Robots");
    EXPECT_EQ(wm.GetTeamName(), "Robots");
    EXPECT_EQ(SenseParse.m_sTeamName, "Robots");
}

// Each value differs from its start value, so a setter that does nothing fails. Neighbouring
// setters also get different values (7 and 5, 18 and 12), which exposes a write to the wrong
// member.
TEST_F(WmStoreTest, SettersWriteTheirMembers)
{
    wm.SetUnum(7);
    wm.SetCmdUnum(5);
    wm.SetBeamPos(-2, 1.5, 90);
    wm.SetCmdType(CMD_WALK);
    // Half of 18 would be 9, yet the last check still expects the own goal at x = -15: changing
    // the length does not move the goal.
    wm.SetFieldLength(18);
    wm.SetFieldWidth(12);
    wm.SetGoalWidth(1.4);
    wm.SetGoalHeight(0.8);
    wm.SetBallRadius(0.04);
    wm.SetBallMass(0.03);
    EXPECT_EQ(wm.GetUnum(), 7);
    EXPECT_EQ(wm.GetCmdUnum(), 5);
    EXPECT_TRUE(wm.GetBeamPos() == Vector(-2, 1.5, 90));
    EXPECT_EQ(wm.GetCmdType(), CMD_WALK);
    EXPECT_EQ(wm.GetFieldLength(), 18);
    EXPECT_EQ(wm.GetFieldWidth(), 12);
    EXPECT_EQ(wm.GetGoalWidth(), 1.4);
    EXPECT_EQ(wm.GetGoalHeight(), 0.8);
    EXPECT_EQ(wm.GetBallRadius(), 0.04);
    EXPECT_EQ(wm.GetBallMass(), 0.03);
    // The own goal was placed once, at construction.
    EXPECT_TRUE(wm.GetMyGoalPos() == Vector(-15, 0, 0));
}

TEST_F(WmStoreTest, BasicInfoCopiesThePerceptionsOfTheCycle)
{
    // The number must not be 0 here. With 0 the side and the landmarks are left alone, and the
    // checks on both below would fail.
    SenseParse.m_iUnum = 4;
    // The opposite of the start value, so that the copy shows.
    SenseParse.m_bIsLeft = false;
    SenseParse.m_sOppTeamName = "Opp";
    SenseParse.m_dServerTime = 12.5;
    SenseParse.m_dGameTime = 3.25;
    SenseParse.m_sPlayMode = "PlayOn";
    SenseParse.m_Gyro.sName = "torso";
    SenseParse.m_Gyro.dx = 1.5;
    SenseParse.m_Gyro.dz = -2;
    SenseParse.m_frp_lf.cy = 0.02;
    SenseParse.m_frp_rf.dz = 22.5;
    SenseParse.m_HJ[JID_RLEG_4].fAngle = -33;
    // Comes after all the parser fields are set, because the copy happens in this call and later
    // writes would need another one.
    wm.UpdateBasicInfo();

    EXPECT_EQ(wm.GetUnum(), 4);
    EXPECT_FALSE(wm.m_bIsLeft);
    EXPECT_EQ(wm.GetOppTeamName(), "Opp");
    EXPECT_EQ(wm.GetServerTime(), 12.5);
    EXPECT_EQ(wm.GetGameTime(), 3.25);
    EXPECT_EQ(wm.GetPlayMode(), "PlayOn");
    EXPECT_EQ(wm.m_Gyro.sName, "torso");
    EXPECT_EQ(wm.m_Gyro.dx, 1.5);
    EXPECT_EQ(wm.m_Gyro.dz, -2);
    EXPECT_EQ(wm.m_frp_lf.cy, 0.02);
    EXPECT_EQ(wm.m_frp_rf.dz, 22.5);
    EXPECT_EQ(wm.m_HJ[JID_RLEG_4].fAngle, -33);
    for (int i = 0; i < 22; i++) {
        EXPECT_EQ(wm.m_HJ[i].ID, i);
        EXPECT_EQ(wm.m_HJ[i].sPerceptorName, SenseParse.m_HJ[i].sPerceptorName);
    }
    // The landmarks are placed for the right side: the own goal line at +x
    // in the server's frame.
    EXPECT_EQ(wm.m_vFlagPos[F_F1L].Vx, 15);
}

// The first update takes 3, left and "First"; the second offers 8, right and "Second" and must
// change none of them. Code that needs another identity cannot get it by updating again.
TEST_F(WmStoreTest, UniformNumberSideAndOpponentAreFixedOnce)
{
    SenseParse.m_iUnum = 3;
    SenseParse.m_bIsLeft = true;
    SenseParse.m_sOppTeamName = "First";
    wm.UpdateBasicInfo();
    SenseParse.m_iUnum = 8;
    SenseParse.m_bIsLeft = false;
    SenseParse.m_sOppTeamName = "Second";
    wm.UpdateBasicInfo();
    EXPECT_EQ(wm.GetUnum(), 3);
    EXPECT_TRUE(wm.m_bIsLeft);
    EXPECT_EQ(wm.GetOppTeamName(), "First");
}

// Number 0 means that the server has not assigned one yet, so the side the parser holds is not to
// be believed and the landmarks, which depend on the side, are not placed.
TEST_F(WmStoreTest, NoUniformNumberLeavesSideAndLandmarksAlone)
{
    SenseParse.m_iUnum = 0;
    // Right differs from the start value, so a side copied in spite of number 0 would be caught.
    SenseParse.m_bIsLeft = false;
    wm.UpdateBasicInfo();
    EXPECT_EQ(wm.GetUnum(), 0);
    EXPECT_TRUE(wm.m_bIsLeft);
    for (int i = 0; i < 8; i++)
        EXPECT_TRUE(wm.m_vFlagPos[i] == Vector(0, 0, 0));
    // The opponent name stays unknown until the parser has seen one.
    EXPECT_EQ(wm.GetOppTeamName(), "UNKNOWTEAM");
}

struct ScoreCase {
    // Becomes the suffix of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    bool bIsLeft;
    std::vector<std::pair<std::string, int>> modes; // play mode, number of cycles
    int iMyScore;
    int iOppScore;
};

// Adds only the parameter interface, because WmStoreTest already derives from Test; TestWithParam
// would bring in a second Test base.
class WmScoreTest : public WmStoreTest, public ::testing::WithParamInterface<ScoreCase> {};

// A goal mode lasts many cycles but scores once, on entry from a mode that is no goal. In
// LeftTwoGoals the 30 cycles give 1, the kick-off ends the goal, and the next 5 cycles give the
// second: 2 to 0.
TEST_P(WmScoreTest, EachGoalCountsOnce)
{
    const ScoreCase& c = GetParam();
    // Side and mode are written straight into the model, so UpdateScore runs without the parser or
    // UpdateBasicInfo.
    wm.m_bIsLeft = c.bIsLeft;
    for (const auto& step : c.modes) {
        wm.m_sPlayMode = step.first;
        for (int k = 0; k < step.second; k++)
            wm.UpdateScore();
    }
    EXPECT_EQ(wm.GetMyScore(), c.iMyScore);
    EXPECT_EQ(wm.GetOppScore(), c.iOppScore);
}

// The side decides whose score rises: the same sequence gives 2 to 0 on the left and 0 to 2 on the
// right. Going straight from one goal mode to the other adds nothing, hence 1 to 0 in
// GoalToGoalCountsFirstOnly, while PlayOn in between lets the second goal count, hence 1 to 1 in
// OwnGoalRightSide.
INSTANTIATE_TEST_SUITE_P(
    Sequences, WmScoreTest,
    ::testing::Values(
        ScoreCase{"LeftTwoGoals", true,
                  {{"Goal_Left", 30}, {"KickOff_Right", 1}, {"Goal_Left", 5}}, 2, 0},
        ScoreCase{"RightSideCountsForOpponents", false,
                  {{"Goal_Left", 30}, {"KickOff_Right", 1}, {"Goal_Left", 5}}, 0, 2},
        ScoreCase{"GoalToGoalCountsFirstOnly", true, {{"Goal_Left", 3}, {"Goal_Right", 3}}, 1, 0},
        ScoreCase{"OpponentGoalLeftSide", true, {{"PlayOn", 10}, {"Goal_Right", 10}}, 0, 1},
        ScoreCase{"OwnGoalRightSide", false, {{"Goal_Right", 2}, {"PlayOn", 1}, {"Goal_Left", 2}}, 1, 1},
        ScoreCase{"LowerCaseIsNoGoal", true, {{"goal_left", 5}}, 0, 0}),
    [](const ::testing::TestParamInfo<ScoreCase>& info) { return std::string(info.param.name); });

// Every predicate, so that each case can name exactly the ones that hold.
using Predicate = bool (WorldModel::*)();
const std::vector<std::pair<std::string, Predicate>>& AllPredicates()
{
    // Built on the first call and kept, so the returned reference stays valid. A predicate added
    // to WorldModel is checked only once it has a row here.
    static const std::vector<std::pair<std::string, Predicate>> preds = {
        {"IsKickOff", &WorldModel::IsKickOff},
        {"IsKickOffUs", &WorldModel::IsKickOffUs},
        {"IsKickOffOpp", &WorldModel::IsKickOffOpp},
        {"IsKickIn", &WorldModel::IsKickIn},
        {"IsKickInUs", &WorldModel::IsKickInUs},
        {"IsKickInOpp", &WorldModel::IsKickInOpp},
        {"IsCornerKick", &WorldModel::IsCornerKick},
        {"IsCornerKickUs", &WorldModel::IsCornerKickUs},
        {"IsCornerKickOpp", &WorldModel::IsCornerKickOpp},
        {"IsGoalKick", &WorldModel::IsGoalKick},
        {"IsGoalKickUs", &WorldModel::IsGoalKickUs},
        {"IsGoalKickOpp", &WorldModel::IsGoalKickOpp},
        {"IsFreeKick", &WorldModel::IsFreeKick},
        {"IsFreeKickUs", &WorldModel::IsFreeKickUs},
        {"IsFreeKickOpp", &WorldModel::IsFreeKickOpp},
        {"IsOffside", &WorldModel::IsOffside},
        {"IsOffsideUs", &WorldModel::IsOffsideUs},
        {"IsOffsideOpp", &WorldModel::IsOffsideOpp},
        {"IsGoal", &WorldModel::IsGoal},
        {"IsGoalUs", &WorldModel::IsGoalUs},
        {"IsGoalOpp", &WorldModel::IsGoalOpp},
        {"IsBeforeKickOff", &WorldModel::IsBeforeKickOff},
        {"IsPlayOn", &WorldModel::IsPlayOn},
        {"IsGameOver", &WorldModel::IsGameOver},
    };
    return preds;
}

// The names in trueOnes must match the strings in AllPredicates. With a misspelt one the intended
// predicate is expected to be false, and the case fails.
struct ModeCase {
    std::string sMode;
    bool bIsLeft;
    std::vector<std::string> trueOnes;
};

// Each row runs against the whole predicate list, so it also proves which ones stay false:
// "goal_kick_left" must not count as a goal, nor "BeforeKickOff" as a kick-off.
TEST_F(WmStoreTest, PlayModePredicatesMatchExactWords)
{
    // The spelling is not uniform: kick-off, kick-in and goal use capitals, while corner, goal
    // kick, free kick and offside are lower case with underscores. Goal_Left is a goal and
    // goal_left is nothing.
    const std::vector<ModeCase> cases = {
        {"KickOff_Left", true, {"IsKickOff", "IsKickOffUs"}},
        {"KickOff_Left", false, {"IsKickOff", "IsKickOffOpp"}},
        {"KickOff_Right", true, {"IsKickOff", "IsKickOffOpp"}},
        {"KickOff_Right", false, {"IsKickOff", "IsKickOffUs"}},
        {"KickIn_Left", true, {"IsKickIn", "IsKickInUs"}},
        {"KickIn_Right", true, {"IsKickIn", "IsKickInOpp"}},
        {"KickIn_Right", false, {"IsKickIn", "IsKickInUs"}},
        {"corner_kick_left", true, {"IsCornerKick", "IsCornerKickUs"}},
        {"corner_kick_right", true, {"IsCornerKick", "IsCornerKickOpp"}},
        {"corner_kick_left", false, {"IsCornerKick", "IsCornerKickOpp"}},
        {"goal_kick_left", true, {"IsGoalKick", "IsGoalKickUs"}},
        {"goal_kick_right", false, {"IsGoalKick", "IsGoalKickUs"}},
        {"goal_kick_left", false, {"IsGoalKick", "IsGoalKickOpp"}},
        {"free_kick_left", true, {"IsFreeKick", "IsFreeKickUs"}},
        {"free_kick_right", true, {"IsFreeKick", "IsFreeKickOpp"}},
        {"free_kick_right", false, {"IsFreeKick", "IsFreeKickUs"}},
        {"offside_left", true, {"IsOffside", "IsOffsideUs"}},
        {"offside_right", true, {"IsOffside", "IsOffsideOpp"}},
        {"offside_left", false, {"IsOffside", "IsOffsideOpp"}},
        {"Goal_Left", true, {"IsGoal", "IsGoalUs"}},
        {"Goal_Right", true, {"IsGoal", "IsGoalOpp"}},
        {"Goal_Right", false, {"IsGoal", "IsGoalUs"}},
        {"BeforeKickOff", true, {"IsBeforeKickOff"}},
        {"PlayOn", true, {"IsPlayOn"}},
        {"PlayOn", false, {"IsPlayOn"}},
        {"GameOver", true, {"IsGameOver"}},
        // Wrong case, other separators, surrounding blanks and nothing at all.
        {"playon", true, {}},
        {"Kickoff_Left", true, {}},
        {"Corner_Kick_Left", true, {}},
        {"goal_left", true, {}},
        {"KickOff_Left ", true, {}},
        {"", true, {}},
        {"", false, {}},
    };
    for (const ModeCase& c : cases) {
        wm.m_sPlayMode = c.sMode;
        wm.m_bIsLeft = c.bIsLeft;
        for (const auto& p : AllPredicates()) {
            // Stays false for an empty list, so those rows demand that no predicate holds.
            bool expected = false;
            for (const std::string& t : c.trueOnes)
                expected = expected || t == p.first;
            // The inner parentheses are needed because a call binds tighter than the .* operator.
            // The message names predicate, mode and side, since this one line serves all
            // combinations.
            EXPECT_EQ((wm.*(p.second))(), expected)
                << p.first << " for \"" << c.sMode << "\" left=" << c.bIsLeft;
        }
    }
}

// Rounding adds a bias to the scaled number and cuts toward zero, so negative numbers do not
// mirror positive ones. The bias must exceed one half: -2.5 then lands just above -2 and is cut to
// -1, while -1.7 becomes about -1.2 and also gives -1.
TEST_F(WmStoreTest, RoundTruncatesTheBiasedSum)
{
    struct {
        double dNum;
        // Decimal places to keep. A negative count acts as 0: 2.5 with -3 gives 3.
        int i;
        double expected;
    } cases[] = {
        {2.345, 2, 2.35}, {-1.7, 0, -1},  {-1.2, 0, 0},   {1.5, 0, 2},    {2.5, -3, 3},
        {0.125, 2, 0.13}, {7.0, 3, 7.0},  {-2.5, 0, -1},  {3.14159, 4, 3.1416},
    };
    // Allows a few units in the last place, because scaling by a power of ten and back need not be
    // exact.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(wm.Round(c.dNum, c.i), c.expected) << c.dNum << " to " << c.i;
}

TEST_F(WmStoreTest, RoundOfAHugeValueStaysAValue)
{
    // An integer cast would overflow here; the truncation keeps the value.
    EXPECT_DOUBLE_EQ(wm.Round(1e300, 2), 1e300);
    // Doubles of this size lie far more than 1 apart, so the bias vanishes in the sum and the
    // number comes back, negative or not.
    EXPECT_DOUBLE_EQ(wm.Round(-1e300, 0), -1e300);
}

// SetUp depends on this: the counters are members, so assigning a new model clears them. A counter
// kept as a static local in a method would survive and leak into the next test.
TEST_F(WmStoreTest, AssignmentResetsEveryPersistentCounter)
{
    // The members are moved off their start values first, otherwise the checks after the
    // assignment would pass even if it reset nothing.
    wm.bUpdated = true;
    wm.iNumX = 150;
    wm.iNum_C = 12;
    wm.sr1 = FALL;
    wm = WorldModel();
    EXPECT_FALSE(wm.bUpdated);
    EXPECT_EQ(wm.iNumX, 0);
    EXPECT_EQ(wm.iNum_C, 0);
    EXPECT_EQ(wm.sr1, FALL_NONE);
    EXPECT_EQ(wm.iErrNum_SelfPos, 0);
    EXPECT_EQ(wm.iErrNum_BallPos, 0);
}

} // namespace
