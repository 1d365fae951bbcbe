// Parsing whole messages: each perceptor, the persistence rules between
// messages, and messages that are truncated or malformed.
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "msgparse.h"

namespace {

// Expected values go through the parser's own conversion, so a decimal without an exact binary
// form, such as 12.34, can be compared with EXPECT_EQ. Readings like -10.50 or 30.50 are exact and
// stand as plain literals. The conversion itself is therefore not tested by N.
double N(const char* text) { return MsgParse::StringToFloat(text); }

// The perceptors are interleaved: vision sits between the joints, the left foot between llj5 and
// rlj5. From laj1 to rlj6 the angles run from 1 to 20, so a mixed-up joint shows by its value.
// There is no right foot and just two of the eight flags, which exercises the untouched records
// too. EveryTruncationOfAFullMessage cuts this same text and looks for "(B (pol" in it.
const char* const kFull =
    "(time (now 12.34))(GS (unum 7) (team right) (sl 1) (sr 2) (t 45.60) (pm PlayOn))"
    "(GYR (n torso) (rt 1.50 -2.25 0.75))(ACC (n torso) (a 0.00 0.00 9.81))"
    "(HJ (n hj1) (ax -10.50))(HJ (n hj2) (ax 3.00))"
    "(See (G1L (pol 10.00 20.00 1.00)) (F2R (pol 5.50 -30.00 -2.00)) (B (pol 2.00 -5.00 -10.00))"
    " (P (team PELK2013) (id 3) (head (pol 4.00 10.00 1.00)) (rlowerarm (pol 4.10 11.00 0.50)))"
    " (P (team Rivals) (id 11) (head (pol 6.00 -20.00 2.00)))"
    " (L (pol 1.00 2.00 3.00) (pol 4.00 5.00 6.00)))"
    "(HJ (n laj1) (ax 1.00))(HJ (n raj1) (ax 2.00))(HJ (n laj2) (ax 3.00))(HJ (n raj2) (ax 4.00))"
    "(HJ (n laj3) (ax 5.00))(HJ (n raj3) (ax 6.00))(HJ (n laj4) (ax 7.00))(HJ (n raj4) (ax 8.00))"
    "(HJ (n llj1) (ax 9.00))(HJ (n rlj1) (ax 10.00))(HJ (n llj2) (ax 11.00))(HJ (n rlj2) (ax 12.00))"
    "(HJ (n llj3) (ax 13.00))(HJ (n rlj3) (ax 14.00))(HJ (n llj4) (ax 15.00))(HJ (n rlj4) (ax 16.00))"
    "(HJ (n llj5) (ax 17.00))(FRP (n lf) (c 0.01 -0.02 0.03) (f 1.00 2.00 30.50))(HJ (n rlj5) (ax 18.00))"
    "(HJ (n llj6) (ax 19.00))(HJ (n rlj6) (ax 20.00))"
    "(hear PELK2013 45.50 self hello)(hear Rivals 45.52 -120.50 world)";

TEST(ParserInit, InitialValuesAndJointTable)
{
    MsgParse m;
    EXPECT_EQ(m.m_sMsg, "");
    EXPECT_EQ(m.m_dServerTime, 0);
    EXPECT_EQ(m.m_dGameTime, 0);
    EXPECT_EQ(m.m_iUnum, 0);
    EXPECT_TRUE(m.m_bIsLeft);
    EXPECT_EQ(m.m_sTeamName, "PELK2013");
    EXPECT_EQ(m.m_sOppTeamName, "UNKNOWTEAM");
    EXPECT_EQ(m.m_sPlayMode, "");
    EXPECT_FALSE(m.m_bThisCycleHaveSeeInfo);
    EXPECT_FALSE(m.m_PolBallPos.bCanSee);
    // A slot not yet used has time 0; the -1 seen in other tests appears once a message with hear
    // has cleared the slots.
    EXPECT_EQ(m.m_HearMsg[0].dHeardTime, 0);
    const char* names[22] = {"hj1",  "hj2",  "laj1", "raj1", "laj2", "raj2", "laj3", "raj3",
                             "laj4", "raj4", "llj1", "rlj1", "llj2", "rlj2", "llj3", "rlj3",
                             "llj4", "rlj4", "llj5", "rlj5", "llj6", "rlj6"};
    for (int i = 0; i < 22; ++i) {
        EXPECT_EQ(m.m_HJ[i].ID, i);
        EXPECT_EQ(m.m_HJ[i].sPerceptorName, names[i]);
        EXPECT_EQ(m.m_HJ[i].sEffectorName, "");
        EXPECT_EQ(m.m_HJ[i].fAngle, 0);
    }
    EXPECT_EQ(m.m_HJ[JID_RLEG_4].sPerceptorName, "rlj4");
    m.SetTeamName("Other");
    EXPECT_EQ(m.m_sTeamName, "Other");
}

TEST(ParserParse, EveryPerceptorOfAFullMessage)
{
    MsgParse m;
    EXPECT_TRUE(m.Parse(kFull));
    EXPECT_EQ(m.m_sMsg, kFull);
    EXPECT_EQ(m.m_dServerTime, N("12.34"));
    EXPECT_EQ(m.m_dGameTime, N("45.60"));
    EXPECT_EQ(m.m_sPlayMode, "PlayOn");
    EXPECT_EQ(m.m_iUnum, 7);
    EXPECT_FALSE(m.m_bIsLeft);

    EXPECT_EQ(m.m_Gyro.sName, "torso");
    EXPECT_EQ(m.m_Gyro.dx, N("1.50"));
    EXPECT_EQ(m.m_Gyro.dy, N("-2.25"));
    EXPECT_EQ(m.m_Gyro.dz, N("0.75"));
    EXPECT_EQ(m.m_Gyro.dTime, m.m_dServerTime);

    EXPECT_TRUE(m.m_bThisCycleHaveSeeInfo);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m.m_PolFlagPos[i].bCanSee, i == F_G1L || i == F_F2R) << i;
    EXPECT_TRUE(m.m_PolFlagPos[F_G1L].PolPos == Polar(10, 20, 1));
    EXPECT_TRUE(m.m_PolFlagPos[F_F2R].PolPos == Polar(5.5, -30, -2));
    EXPECT_EQ(m.m_PolFlagPos[F_F2R].dTime, m.m_dServerTime);
    EXPECT_TRUE(m.m_PolBallPos.bCanSee);
    EXPECT_TRUE(m.m_PolBallPos.PolPos == Polar(2, -5, -10));

    // The first "pol" after the id is the one stored.
    EXPECT_TRUE(m.m_TeamMate[2].bCanSee);
    // Id 3 goes to index 2. The head's triple comes first in the entry, so the 4.10 11.00 0.50 of
    // rlowerarm is passed over.
    EXPECT_TRUE(m.m_TeamMate[2].PolPos == Polar(4, 10, 1));
    EXPECT_EQ(m.m_TeamMate[2].dTime, m.m_dServerTime);
    EXPECT_TRUE(m.m_Opponent[10].bCanSee);
    EXPECT_TRUE(m.m_Opponent[10].PolPos == Polar(6, -20, 2));
    EXPECT_EQ(m.m_sOppTeamName, "Rivals");
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(m.m_TeamMate[i].bCanSee, i == 2);
        EXPECT_EQ(m.m_Opponent[i].bCanSee, i == 10);
    }

    EXPECT_EQ(m.m_HJ[JID_HEAD_1].fAngle, -10.5);
    EXPECT_EQ(m.m_HJ[JID_HEAD_2].fAngle, 3);
    for (int i = 2; i < 22; ++i) EXPECT_EQ(m.m_HJ[i].fAngle, i - 1) << i; // laj1 = 1 ... rlj6 = 20
    EXPECT_EQ(m.m_HJ[JID_RLEG_4].fAngle, 16);

    EXPECT_EQ(m.m_frp_lf.cx, N("0.01"));
    EXPECT_EQ(m.m_frp_lf.cy, N("-0.02"));
    EXPECT_EQ(m.m_frp_lf.cz, N("0.03"));
    EXPECT_EQ(m.m_frp_lf.dx, 1);
    EXPECT_EQ(m.m_frp_lf.dy, 2);
    EXPECT_EQ(m.m_frp_lf.dz, 30.5);
    EXPECT_EQ(m.m_frp_lf.dTime, m.m_dServerTime);
    EXPECT_EQ(m.m_frp_rf.dz, 0); // no right foot perceptor
    EXPECT_EQ(m.m_frp_rf.dTime, 0);

    const HearInfo& h0 = m.m_HearMsg[0];
    EXPECT_TRUE(h0.bValid);
    EXPECT_TRUE(h0.bIsHeardfromSelf);
    EXPECT_EQ(h0.dDirection, 0);
    EXPECT_EQ(h0.dHeardTime, N("45.50"));
    EXPECT_EQ(h0.sMsg, "hello");
    EXPECT_EQ(h0.sTeamName, "PELK2013");
    const HearInfo& h1 = m.m_HearMsg[1];
    EXPECT_TRUE(h1.bValid);
    EXPECT_FALSE(h1.bIsHeardfromSelf);
    EXPECT_EQ(h1.dDirection, -120.5);
    EXPECT_EQ(h1.dHeardTime, N("45.52"));
    EXPECT_EQ(h1.sMsg, "world");
    EXPECT_EQ(h1.sTeamName, "Rivals");
    // Slots behind the two heard messages are cleared by this same Parse: the time is -1 here, not
    // the initial 0.
    for (int i = 2; i < 22; ++i) {
        EXPECT_FALSE(m.m_HearMsg[i].bValid);
        EXPECT_EQ(m.m_HearMsg[i].dHeardTime, -1);
    }
}

TEST(ParserParse, GameStateRules)
{
    struct Case {
        const char* msg;
        double time;
        const char* mode;
    } cases[] = {
        {"(GS (t 1.00) (pm KickOff_Left))", 1, "KickOff_Left"},
        {"(GS (unum 3) (team left) (t 2.50) (pm BeforeKickOff))", 2.5, "BeforeKickOff"},
        {"(GS (t 3.00))", 3, "old"},          // no play mode: time stored only
        {"(GS (sl 0) (pm PlayOn))", 9, "old"}, // no "(t ": nothing stored
        {"(time (now 3.00))", 9, "old"},      // no game state
        {"(GS (t 4.00) (pm", 4, ""},          // play mode word missing: empty
    };
    for (const Case& c : cases) {
        MsgParse m;
        // Preset values that no case contains, so a field that Parse leaves alone shows as 9 or
        // "old". The cases tell that "(t " is the gate: without it the mode is not stored either,
        // even with PlayOn in the text, while a "pm" cut short replaces the mode by an empty
        // string.
        m.m_dGameTime = 9;
        m.m_sPlayMode = "old";
        m.Parse(c.msg);
        EXPECT_EQ(m.m_dGameTime, c.time) << c.msg;
        EXPECT_EQ(m.m_sPlayMode, c.mode) << c.msg;
    }
}

TEST(ParserParse, NumberFormsInPerceptors)
{
    MsgParse m;
    // An exponent token is skipped and the next well-formed number taken in its
    // place, even when that one lies in a later perceptor.
    m.Parse("(time (now 5.00))(GYR (n torso) (rt 1.5e-05 2.00 3.00))(HJ (n hj1) (ax 1e-3))(HJ (n hj2) (ax 7.00))");
    // dx takes 2.00 and dy 3.00 in place of 1.5e-05 and 2.00, so none is left for dz in the gyro.
    // Its search runs on, passes the digits in hj1 and hj2 and the token 1e-3, and ends at 7.00.
    EXPECT_EQ(m.m_Gyro.dx, 2);
    EXPECT_EQ(m.m_Gyro.dy, 3);
    EXPECT_EQ(m.m_Gyro.dz, 7);
    EXPECT_EQ(m.m_HJ[JID_HEAD_1].fAngle, 7);
    EXPECT_EQ(m.m_HJ[JID_HEAD_2].fAngle, 7);
}

TEST(ParserPlayers, IdRangeAndTeams)
{
    // A row gives one player entry and what must come of it. Ids 1 to 11 map to index id - 1; a
    // fraction is cut, so 11.99 counts as 11 and lands at index 10, while 0, 12, -3 and a number
    // beyond int store nothing.
    struct Case {
        const char* player;
        bool mate;
        int index;       // -1: nothing stored
        const char* opp; // m_sOppTeamName afterwards
    } cases[] = {
        {"(P (team PELK2013) (id 1) (head (pol 1.00 2.00 3.00)))", true, 0, "UNKNOWTEAM"},
        {"(P (team PELK2013) (id 11) (head (pol 1.00 2.00 3.00)))", true, 10, "UNKNOWTEAM"},
        {"(P (team PELK2013) (id 12) (head (pol 1.00 2.00 3.00)))", true, -1, "UNKNOWTEAM"},
        {"(P (team PELK2013) (id 0) (head (pol 1.00 2.00 3.00)))", true, -1, "UNKNOWTEAM"},
        {"(P (team Opp) (id -3) (head (pol 1.00 2.00 3.00)))", false, -1, "UNKNOWTEAM"},
        {"(P (team Opp) (id 5.90) (head (pol 1.00 2.00 3.00)))", false, 4, "Opp"}, // truncated toward zero
        {"(P (team Opp) (id 11.99) (head (pol 1.00 2.00 3.00)))", false, 10, "Opp"},
        {"(P (team Opp) (id 99999999999999999999) (head (pol 1.00 2.00 3.00)))", false, -1, "UNKNOWTEAM"},
        {"(P (team PELK20130) (id 2) (head (pol 1.00 2.00 3.00)))", false, 1, "PELK20130"}, // whole word
        {"(P (team Opp) (id 3) (head))", false, -1, "UNKNOWTEAM"}, // no "pol" at all: nothing stored
    };
    for (const Case& c : cases) {
        MsgParse m;
        m.Parse(std::string("(time (now 1.00))(See ") + c.player + ")");
        for (int i = 0; i < 11; ++i) {
            // With index -1 this is false for every i, so both teams must be wholly unseen, and
            // mate no longer matters.
            EXPECT_EQ(m.m_TeamMate[i].bCanSee, c.mate && i == c.index) << c.player << " " << i;
            EXPECT_EQ(m.m_Opponent[i].bCanSee, !c.mate && i == c.index) << c.player << " " << i;
        }
        if (c.index >= 0) {
            const PolPosInfo& r = c.mate ? m.m_TeamMate[c.index] : m.m_Opponent[c.index];
            EXPECT_TRUE(r.PolPos == Polar(1, 2, 3)) << c.player;
            EXPECT_EQ(r.dTime, 1);
        }
        // The opponent's name is taken over together with a stored record: a rejected id or an
        // entry without "pol" leaves UNKNOWTEAM in place.
        EXPECT_EQ(m.m_sOppTeamName, c.opp) << c.player;
    }
}

TEST(ParserPlayers, OwnTeamNameFollowsSetTeamName)
{
    MsgParse m;
    // The name must be set before Parse, which sorts players by comparing their team label with
    // it. The initial PELK2013 then counts as an opponent like any other name.
    m.SetTeamName("Opp");
    m.Parse("(See (P (team Opp) (id 2) (head (pol 1.00 2.00 3.00))) (P (team PELK2013) (id 4) (head (pol 4.00 5.00 6.00))))");
    EXPECT_TRUE(m.m_TeamMate[1].bCanSee);
    EXPECT_TRUE(m.m_Opponent[3].bCanSee);
    EXPECT_EQ(m.m_sOppTeamName, "PELK2013");
}

TEST(ParserPlayers, EntriesWithoutIdOrNumberDoNotStallTheScan)
{
    MsgParse m;
    // Each of these would find the same entry again if the scan did not advance.
    const char* msgs[] = {
        "(See (P (team A) (head (pol 1.00 2.00 3.00))) (P (team A)",
        "(See (P (team A) (id x) (head (pol 1.00 2.00 3.00))) (P (team B) (id 2) (head (pol 4.00 5.00 6.00))))",
        "(See (P (team A) (id 3) (head (pol",
        "(See (P (team",
        "(See (P (team A) (id 3",
        "(See P (team P (team P (team ",
    };
    for (const char* msg : msgs) {
        // A fresh parser for each text and no checks on its records: what matters is that Parse
        // comes back. A scan that did not move on would hang the test rather than fail it.
        MsgParse p;
        p.Parse(msg); // must return
        SUCCEED();
    }
    m.Parse(msgs[1]);
    // "id x" has no number: the next one, A's 1.00, is taken, and the first "pol"
    // after it is B's, so A is stored under 1 with B's triple and B is passed over.
    EXPECT_TRUE(m.m_Opponent[0].bCanSee);
    EXPECT_TRUE(m.m_Opponent[0].PolPos == Polar(4, 5, 6));
    // The "pol" that A was given lies inside B's entry, so the scan is already past B's start and
    // id 2 gets no record.
    EXPECT_FALSE(m.m_Opponent[1].bCanSee);
    EXPECT_EQ(m.m_sOppTeamName, "A");
    MsgParse q;
    q.Parse(msgs[2]); // "pol" without numbers: they read as 0
    EXPECT_TRUE(q.m_Opponent[2].bCanSee);
    EXPECT_TRUE(q.m_Opponent[2].PolPos == Polar(0, 0, 0));
}

TEST(ParserPersistence, VisionRecordsKeptBetweenVisionMessages)
{
    MsgParse m;
    m.Parse("(time (now 1.00))(See (B (pol 2.00 3.00 4.00)) (F1L (pol 5.00 6.00 7.00)) "
            "(P (team X) (id 4) (head (pol 1.00 1.00 1.00))))");
    // No See part here, so nothing is cleared. dTime stays at 1 while m_dServerTime moves to 1.02:
    // the age of a sighting is the difference of the two, and bCanSee alone does not tell that it
    // is old.
    m.Parse("(time (now 1.02))(HJ (n hj1) (ax 1.00))");
    EXPECT_FALSE(m.m_bThisCycleHaveSeeInfo);
    EXPECT_TRUE(m.m_PolBallPos.bCanSee);
    EXPECT_TRUE(m.m_PolBallPos.PolPos == Polar(2, 3, 4));
    EXPECT_EQ(m.m_PolBallPos.dTime, 1);
    EXPECT_TRUE(m.m_PolFlagPos[F_F1L].bCanSee);
    EXPECT_TRUE(m.m_Opponent[3].bCanSee);
    EXPECT_EQ(m.m_sOppTeamName, "X");
    // The next vision message clears what it does not show; the values stay.
    m.Parse("(time (now 1.04))(See (F1L (pol 8.00 9.00 1.00)))");
    EXPECT_TRUE(m.m_bThisCycleHaveSeeInfo);
    // The position outlives the flag, so a reader that skips bCanSee would take (2, 3, 4) for a
    // current sighting.
    EXPECT_FALSE(m.m_PolBallPos.bCanSee);
    EXPECT_TRUE(m.m_PolBallPos.PolPos == Polar(2, 3, 4));
    EXPECT_FALSE(m.m_Opponent[3].bCanSee);
    EXPECT_EQ(m.m_sOppTeamName, "X");
    EXPECT_TRUE(m.m_PolFlagPos[F_F1L].bCanSee);
    EXPECT_EQ(m.m_PolFlagPos[F_F1L].dTime, N("1.04"));
}

TEST(ParserPersistence, HearSlotsClearedOnlyByAMessageWithHear)
{
    MsgParse m;
    m.Parse("(hear 1.00 self a)(hear 1.00 30.00 b)(hear 1.00 -30.00 c)");
    for (int i = 0; i < 22; ++i) {
        EXPECT_EQ(m.m_HearMsg[i].bValid, i < 3) << i;
        EXPECT_EQ(m.m_HearMsg[i].dHeardTime, i < 3 ? 1 : -1) << i;
        EXPECT_EQ(m.m_HearMsg[i].sTeamName, "") << i; // no team label in this form
    }
    EXPECT_EQ(m.m_HearMsg[2].sMsg, "c");
    EXPECT_EQ(m.m_HearMsg[2].dDirection, -30);
    m.Parse("(time (now 2.00))");
    EXPECT_TRUE(m.m_HearMsg[2].bValid);
    EXPECT_EQ(m.m_HearMsg[2].sMsg, "c");
    // One hear is enough to clear the old slots before the new text goes into slot 0; otherwise b
    // and c would linger behind z.
    m.Parse("(hear T 2.00 10.00 z)");
    EXPECT_TRUE(m.m_HearMsg[0].bValid);
    EXPECT_EQ(m.m_HearMsg[0].sMsg, "z");
    EXPECT_EQ(m.m_HearMsg[0].sTeamName, "T");
    EXPECT_FALSE(m.m_HearMsg[1].bValid);
    EXPECT_EQ(m.m_HearMsg[1].sMsg, "");
    EXPECT_EQ(m.m_HearMsg[1].dHeardTime, -1);
}

// Thirty heard messages meet 22 slots: the first 22 are kept in order and m22 to m29 are dropped,
// rather than pushing out earlier ones. The stored bearings 0 to 21 also show that whole numbers
// without a decimal point are read.
TEST(ParserPersistence, AtMost22HeardMessages)
{
    std::string msg = "(time (now 1.00))";
    for (int i = 0; i < 30; ++i) msg += "(hear 1.00 " + std::to_string(i) + " m" + std::to_string(i) + ")";
    MsgParse m;
    m.Parse(msg);
    for (int i = 0; i < 22; ++i) {
        EXPECT_TRUE(m.m_HearMsg[i].bValid);
        EXPECT_EQ(m.m_HearMsg[i].sMsg, "m" + std::to_string(i));
        EXPECT_EQ(m.m_HearMsg[i].dDirection, i);
    }
}

TEST(ParserPersistence, HeardTextContainingHearIsNotAPerceptor)
{
    MsgParse m;
    // The search for the next perceptor has to start behind the text of the last one. Were the
    // "hear" inside hearhear taken for a key, slot 1 would not hold B's message.
    m.Parse("(hear A 1.00 self hearhear)(hear B 1.00 20.00 x)");
    EXPECT_EQ(m.m_HearMsg[0].sMsg, "hearhear");
    EXPECT_EQ(m.m_HearMsg[1].sMsg, "x");
    EXPECT_EQ(m.m_HearMsg[1].sTeamName, "B");
    EXPECT_FALSE(m.m_HearMsg[2].bValid);
}

TEST(ParserPersistence, FootWithoutPerceptorKeepsItsValues)
{
    MsgParse m;
    m.Parse("(time (now 1.00))(FRP (n rf) (c 1.00 2.00 3.00) (f 4.00 5.00 6.00))");
    m.Parse("(time (now 1.02))(FRP (n lf) (c 0.50 0.50 0.50) (f 1.00 1.00 1.00))");
    EXPECT_EQ(m.m_frp_rf.dz, 6);
    EXPECT_EQ(m.m_frp_rf.dTime, 1);
    EXPECT_EQ(m.m_frp_lf.dz, 1);
    EXPECT_EQ(m.m_frp_lf.dTime, N("1.02"));
    // Only the point when "f" is missing.
    m.Parse("(time (now 1.04))(FRP (n lf) (c 9.00 9.00 9.00)");
    // Point and force are stored separately: cx is already new while dz and dTime are those of
    // 1.02. The stamp thus belongs to the force, and the point may be newer than it says.
    EXPECT_EQ(m.m_frp_lf.cx, 9);
    EXPECT_EQ(m.m_frp_lf.dz, 1);
    EXPECT_EQ(m.m_frp_lf.dTime, N("1.02"));
}

TEST(ParserPersistence, UnumAndSideFrozenAfterTheFirst)
{
    MsgParse m;
    m.Parse("(GS (t 0.00) (pm BeforeKickOff))");
    EXPECT_EQ(m.m_iUnum, 0);
    EXPECT_TRUE(m.m_bIsLeft);
    m.Parse("(GS (unum 7) (team right) (t 0.00) (pm BeforeKickOff))");
    EXPECT_EQ(m.m_iUnum, 7);
    EXPECT_FALSE(m.m_bIsLeft);
    m.Parse("(GS (unum 2) (team left) (t 0.00) (pm BeforeKickOff))");
    EXPECT_EQ(m.m_iUnum, 7);
    EXPECT_FALSE(m.m_bIsLeft);
}

TEST(ParserPersistence, UnumOutOfIntRangeLeavesItUnknown)
{
    MsgParse m;
    // Twenty digits do not fit an int, so unum stays 0. As 0 means not yet known, the next message
    // is read again, and it sets the side anew as well: the freeze hangs on unum, not on the side.
    m.Parse("(GS (unum 99999999999999999999) (team right) (t 0.00) (pm X))");
    EXPECT_EQ(m.m_iUnum, 0);
    EXPECT_FALSE(m.m_bIsLeft); // the side is read regardless
    m.Parse("(GS (unum 3) (team left) (t 0.00) (pm X))");
    EXPECT_EQ(m.m_iUnum, 3);
    EXPECT_TRUE(m.m_bIsLeft);
}

TEST(ParserParse, JointsWithoutReadingKeepTheirAngle)
{
    MsgParse m;
    m.Parse("(HJ (n hj1) (ax 5.00))(HJ (n hj2) (ax 6.00))");
    m.Parse("(HJ (n hj1) (bx 1.00))(HJ (n llj1) (ax 2.00))");
    // hj1's "ax" search finds llj1's, as the key rule says; hj2 is missing.
    EXPECT_EQ(m.m_HJ[JID_HEAD_1].fAngle, 2);
    EXPECT_EQ(m.m_HJ[JID_HEAD_2].fAngle, 6);
    m.Parse("(HJ (n hj2");
    EXPECT_EQ(m.m_HJ[JID_HEAD_2].fAngle, 6);
}

TEST(ParserParse, UniversalJoint)
{
    MsgParse m;
    // "ax1" is searched from 8 characters after the name.
    m.Parse("(UJ (n luj11) (ax1 10.00) (ax2 -20.00))");
    UJInfo uj;
    // ParseUJ takes no text: it works on the message last given to Parse, so it must be called
    // before the next one arrives.
    EXPECT_TRUE(m.ParseUJ("luj11", uj));
    EXPECT_EQ(uj.fAngle1, 10);
    EXPECT_EQ(uj.fAngle2, -20);
    UJInfo other;
    EXPECT_FALSE(m.ParseUJ("ruj1", other));
    EXPECT_EQ(other.fAngle1, 0);
    m.Parse("(UJ (n luj11) (ax1 10.00)");
    UJInfo half;
    // The first angle is stored even though the second is absent, so a false result can come with
    // a half-filled record; the caller must test the result before using it.
    EXPECT_FALSE(m.ParseUJ("luj11", half));
    EXPECT_EQ(half.fAngle1, 10);
}

// Every prefix of a full message: no read outside the text, and a perceptor
// cut before its reading leaves the record as it was.
TEST(ParserRobustness, EveryTruncationOfAFullMessage)
{
    const std::string full = kFull;
    // <= takes in both ends, the empty string and the complete message, and each prefix gets a new
    // parser so that no value carries over.
    for (size_t len = 0; len <= full.size(); ++len) {
        MsgParse m;
        m.Parse(full.substr(0, len));
        EXPECT_TRUE(std::isfinite(m.m_dServerTime));
        EXPECT_GE(m.m_iUnum, 0);
    }
    // Cut inside the ball's key: the ball stays unseen with its old values.
    const size_t cut = full.find("(B (pol") + 5;
    MsgParse m;
    m.m_PolBallPos.PolPos = Polar(1, 1, 1);
    // cut is 5 characters into the key, so the text ends in "(B (p": the See part is there and
    // vision is processed, but the ball's key is not complete.
    m.Parse(full.substr(0, cut));
    EXPECT_FALSE(m.m_PolBallPos.bCanSee);
    EXPECT_TRUE(m.m_PolBallPos.PolPos == Polar(1, 1, 1));
}

TEST(ParserRobustness, KeysAtTheVeryEnd)
{
    const char* msgs[] = {"(time (now",   "(GS",     "(GS (t ", "GYR (n", "See",        "P (team",   "(F1L (pol",
                          "(B (pol",      "hj1",     "hj1) (ax", "FRP (n lf)", "FRP (n rf) (c", "hear", "(unum",
                          "(team right", "xhear",   "(hear A", "(hear A 1.00", "(hear A 1.00 self"};
    // These texts stop at or shortly behind a key, so reading on for a value soon meets the end.
    // The "x " in front keeps the key off position 0.
    for (const char* tail : msgs) {
        MsgParse m;
        m.Parse(std::string("x ") + tail);
        EXPECT_TRUE(std::isfinite(m.m_dGameTime)) << tail;
    }
}

TEST(ParserRobustness, RandomBytesAndKeySoup)
{
    // A fixed seed and plain rng() % n give the same messages on every platform, since the output
    // of mt19937 is fixed by the standard, so a failure can be repeated.
    std::mt19937 rng(12345);
    // The zero byte needs std::string(1, '\0'), as a string made from a literal would end before
    // it. 350 nines exceed the largest double, about 1.8e308, so an unguarded conversion would
    // give infinity, which the isfinite checks catch.
    const std::string pieces[] = {"(", ")", " ", "-", ".", "1", "9", "e", "See", "P (team", "id", "pol", "hear",
                                  "self", "(GS", "(t ", "pm", "GYR (n", "hj1", "ax", "FRP (n lf)", "c", "f",
                                  "(unum", "(team left", "(B (pol", "(F1L (pol", "time (now", std::string(1, '\0'),
                                  "\xff", std::string(350, '9')};
    const size_t count = sizeof(pieces) / sizeof(pieces[0]);
    MsgParse m;
    for (int round = 0; round < 3000; ++round) {
        std::string msg;
        const int parts = static_cast<int>(rng() % 40);
        for (int i = 0; i < parts; ++i) msg += pieces[rng() % count];
        m.Parse(msg);
        // ASSERT ends the run at the first bad value; as records persist between messages, later
        // rounds could repeat the same failure.
        ASSERT_TRUE(std::isfinite(m.m_dServerTime) && std::isfinite(m.m_dGameTime));
        ASSERT_TRUE(std::isfinite(m.m_PolBallPos.PolPos.Px) && std::isfinite(m.m_Gyro.dx));
        for (int i = 0; i < 22; ++i) ASSERT_TRUE(std::isfinite(m.m_HJ[i].fAngle));
    }
}

} // namespace
