// Team messages: the own message text, the parsing of heard teammate
// messages, the inspection helpers, the teammate log and the real hear
// captures fed through the parser and the world-model update.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "msgparse.h"
#include "worldmodel.h"

namespace {

// Checks the coded team messages from end to end: the world model's own fields become a
// 20-character text, heard texts in the parser's slots are decoded into one record per teammate,
// and those records are read back as text or logged. The tests share the global wm and SenseParse,
// which are reset before each test. Most tests put texts straight into the hear slots, call
// UpdateHearMsg for the tags and then AnslyzeTeammateSay for the decoding. The last ones drive the
// same path from capture files through Parse and UpdateAll.
class WmHearTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both objects are globals, so a record or heard slot left by one test would show up in
        // the next. The table-driven tests also call SetUp directly to get the same clean start
        // for each case.
        wm = WorldModel();
        SenseParse = MsgParse();
    }

    // Puts one heard message into slot i of the parser's hear record.
    static void Hear(int i, const std::string& sMsg, bool bSelf = false,
                     const std::string& sTeam = "", double dTime = 1.5, double dDir = -42.5)
    {
        // Only slot i is written. Slots filled earlier stay valid, so a later AnslyzeTeammateSay
        // call sees them again unless SenseParse is reset.
        HearInfo& h = SenseParse.m_HearMsg[i];
        h.sMsg = sMsg;
        h.bValid = true;
        h.bIsHeardfromSelf = bSelf;
        h.sTeamName = sTeam;
        h.dHeardTime = dTime;
        h.dDirection = dDir;
    }
};

// The twelve coded fields of a record, in message order.
std::vector<int> Fields(const strSayInfo& s)
{
    // The order is that of the text after the four-character tag: SayToWho at 4-5, WhoAmI at 6-7,
    // State at 8, CurrentTar at 9-10, then the eight remaining fields with one character each at
    // 11-18. The closing "~" stands at 19.
    return {s.SayToWho,         s.WhoAmI,          s.State,            s.CurrentTar,
            s.SuggestMate1,     s.SuggestMate2,    s.PredictOpp1State, s.PredictOpp1Act,
            s.PredictOpp2State, s.PredictOpp2Act,  s.PredictOpp3State, s.PredictOpp3Act};
}

// Inverse of Fields, with the same order. The vector must hold twelve values, as the indexing is
// not checked. The validity flag, tag, heard time and direction are left alone.
void SetFields(strSayInfo& s, const std::vector<int>& f)
{
    s.SayToWho = f[0];
    s.WhoAmI = f[1];
    s.State = f[2];
    s.CurrentTar = f[3];
    s.SuggestMate1 = f[4];
    s.SuggestMate2 = f[5];
    s.PredictOpp1State = f[6];
    s.PredictOpp1Act = f[7];
    s.PredictOpp2State = f[8];
    s.PredictOpp2Act = f[9];
    s.PredictOpp3State = f[10];
    s.PredictOpp3Act = f[11];
}

bool SameRecord(const strSayInfo& a, const strSayInfo& b)
{
    // The times and directions are compared exactly, which fits here because the callers compare a
    // record with an earlier copy of itself, not with a recomputed value.
    return a.bValid == b.bValid && a.identification == b.identification &&
           Fields(a) == Fields(b) && a.dHeardTime == b.dHeardTime &&
           a.dDirection == b.dDirection;
}

TEST_F(WmHearTest, UpdateHearMsgRefreshesTheOwnRecord)
{
    wm.m_iUnum = 7;
    wm.MySayInfo.bValid = true;
    // All twelve fields get values that differ from the expected result, so a field that the
    // refresh forgets would be noticed. WhoAmI starts as 3 and must be replaced by m_iUnum, which
    // is 7.
    SetFields(wm.MySayInfo, {3, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4});
    wm.UpdateHearMsg();
    EXPECT_EQ(wm.MySayInfo.identification, "zolv");
    EXPECT_TRUE(wm.MySayInfo.bValid);  // kept
    // After the refresh SayToWho is 0, WhoAmI is the uniform number and the rest is -1, the value
    // for an absent field. In the text below this gives "00", "07" and eleven bars, since
    // CurrentTar takes two of them.
    EXPECT_EQ(Fields(wm.MySayInfo),
              (std::vector<int>{0, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    for (int k = 0; k < 11; k++) {
        EXPECT_EQ(wm.OtherSayInfoTeam[k].identification, "zolv");
        EXPECT_FALSE(wm.OtherSayInfoTeam[k].bValid);
    }
    EXPECT_EQ(wm.GenerateSayInfomation(), "zolv0007|||||||||||~");
}

TEST_F(WmHearTest, GeneratedTextAndItsRoundTrip)
{
    struct Case {
        std::vector<int> fields;
        std::string text;
    };
    // An absent field is written as bars, one for each character of its width. In the first case 6
    // and 3 give "06" and "03", State -1 gives "|", target 0 gives "00", SuggestMate1 gives "1",
    // and seven absent fields give seven bars.
    const std::vector<Case> cases = {
        // The field player's message for uniform number 3.
        {{6, 3, -1, 0, 1, -1, -1, -1, -1, -1, -1, -1}, "zolv0603|001|||||||~"},
        {{10, 11, 9, 10, 0, 9, 1, 2, 3, 4, 5, 6}, "zolv101191009123456~"},
        {{7, 1, 0, -1, 2, 3, -1, 0, -1, 0, -1, 0}, "zolv07010||23|0|0|0~"},
        {{0, 5, 4, 99, 9, 8, 7, 6, 5, 4, 3, 2}, "zolv000549998765432~"},
    };
    for (const Case& c : cases) {
        SetUp();
        SetFields(wm.MySayInfo, c.fields);
        // The text has to be taken before UpdateHearMsg, which resets the fields just set to their
        // defaults.
        std::string text = wm.GenerateSayInfomation();
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(text.size(), 20u);

        wm.UpdateHearMsg();  // sets the tags (and rebuilds MySayInfo)
        Hear(0, text, false, "", 3.25, 17.5);
        wm.AnslyzeTeammateSay();
        // Records are indexed by sender number minus one, so uniform number 11 lands in entry 10.
        // That is why each case needs a WhoAmI from 1 to 11.
        const strSayInfo& got = wm.OtherSayInfoTeam[c.fields[1] - 1];
        EXPECT_TRUE(got.bValid) << text;
        EXPECT_EQ(Fields(got), c.fields) << text;
        EXPECT_EQ(got.dHeardTime, 3.25);
        EXPECT_EQ(got.dDirection, 17.5);
        EXPECT_EQ(wm.GetTeammateSay(c.fields[1]), text);
    }
}

TEST_F(WmHearTest, FieldEncodings)
{
    struct Case {
        int sayToWho;  // a two-digit field
        int state;     // a one-digit field
        std::string text;
    };
    // Two-digit fields are padded with a zero, so 7 becomes "07". Any negative value tried there,
    // -7 as well as -1, becomes "||", so the receiver can't tell them apart.
    for (const Case& c : {Case{10, 3, "zolv1000300||||||||~"}, Case{7, 0, "zolv0700000||||||||~"},
                          Case{-1, -1, "zolv||00|00||||||||~"},
                          Case{-7, 5, "zolv||00500||||||||~"}}) {
        SetUp();
        SetFields(wm.MySayInfo, {c.sayToWho, 0, c.state, 0, -1, -1, -1, -1, -1, -1, -1, -1});
        EXPECT_EQ(wm.GenerateSayInfomation(), c.text);
    }
    // Out-of-range values lengthen the text; the sender does not check them.
    SetFields(wm.MySayInfo, {123, 0, -2, 0, -1, -1, -1, -1, -1, -1, -1, -1});
    // 123 takes three characters and -2 takes two, so the text has 22 instead of 20 and the fields
    // behind them move off the positions the parser reads. Unlike -7 in a two-digit field, -2 in
    // the one-digit State is written out as it is.
    EXPECT_EQ(wm.GenerateSayInfomation(), "zolv12300-200||||||||~");
}

TEST_F(WmHearTest, FieldsAreReadAtFixedPositions)
{
    wm.UpdateHearMsg();
    // Tag not at the start: still read at positions 4 to 18.
    Hear(0, "XXzolv0603|001|||||||~");
    wm.AnslyzeTeammateSay();
    // The two extra characters shift everything: positions 4-5 hold "lv", which reads as 0, and
    // 6-7 hold "06", the intended SayToWho, which is now taken as the sender. The record therefore
    // goes to teammate 6 instead of 3.
    EXPECT_TRUE(wm.OtherSayInfoTeam[5].bValid);
    // Position 8 holds "0", 9-10 hold "3|", which reads as 3, and 11 to 13 hold "0", "0" and "1".
    // The five bars that follow give -1.
    EXPECT_EQ(Fields(wm.OtherSayInfoTeam[5]),
              (std::vector<int>{0, 6, 0, 3, 0, 0, 1, -1, -1, -1, -1, -1}));

    // A letter reads as 0; "||" in positions 9-10 gives -1.
    SetUp();
    wm.UpdateHearMsg();
    Hear(1, "zolv0104a||x5|3|4|5~");
    wm.AnslyzeTeammateSay();
    // The text splits into 01, 04, a, ||, x, 5, |, 3, |, 4, |, 5. The letters in State and
    // SuggestMate1 become 0, which can't be told from a real 0, while bars become -1.
    EXPECT_EQ(Fields(wm.OtherSayInfoTeam[3]),
              (std::vector<int>{1, 4, 0, -1, 0, 5, -1, 3, -1, 4, -1, 5}));
}

TEST_F(WmHearTest, WhichHeardSlotsArePassedOn)
{
    struct Case {
        const char* what;
        int slot;
        std::string msg;
        bool self;
        bool valid;
        std::string team;
        int filled;  // teammate slot that must be filled, -1: nothing changes
    };
    // A message is passed on only if it is in slots 0 to 10, valid, not the robot's own, tagged,
    // at least 19 characters long and from a sender numbered 1 to 11. A team label must also match
    // exactly, including case. The closing "~" isn't needed, as the 19-character case shows.
    const std::vector<Case> cases = {
        {"teammate 4", 0, "zolv0004|001|||||||~", false, true, "", 3},
        {"last examined slot", 10, "zolv0004|001|||||||~", false, true, "", 3},
        {"slot 11 is not examined", 11, "zolv0004|001|||||||~", false, true, "", -1},
        {"slot 21 is not examined", 21, "zolv0004|001|||||||~", false, true, "", -1},
        {"heard from self", 0, "zolv0004|001|||||||~", true, true, "", -1},
        {"slot not valid", 0, "zolv0004|001|||||||~", false, false, "", -1},
        {"no tag", 0, "zxlv0004|001|||||||~", false, true, "", -1},
        {"labelled with our team", 0, "zolv0004|001|||||||~", false, true, "PELK2013", 3},
        {"labelled with another team", 0, "zolv0004|001|||||||~", false, true, "Opp", -1},
        {"team label differs in case", 0, "zolv0004|001|||||||~", false, true, "pelk2013", -1},
        {"shorter than 19", 0, "zolv0004|001||||||", false, true, "", -1},
        {"exactly 19", 0, "zolv0004|001|||||||", false, true, "", 3},
        {"sender 0", 0, "zolv0000|001|||||||~", false, true, "", -1},
        {"sender 12", 0, "zolv0012|001|||||||~", false, true, "", -1},
        {"sender absent", 0, "zolv00|||001|||||||~", false, true, "", -1},
        {"sender negative", 0, "zolv00-1|001|||||||~", false, true, "", -1},
        {"sender 11", 0, "zolv0011|001|||||||~", false, true, "", 10},
        {"sender 1", 0, "zolv0001|001|||||||~", false, true, "", 0},
    };
    for (const Case& c : cases) {
        SetUp();
        wm.UpdateHearMsg();
        Hear(c.slot, c.msg, c.self, c.team);
        // Hear marks the slot as valid every time, so the case's own flag has to be set
        // afterwards.
        SenseParse.m_HearMsg[c.slot].bValid = c.valid;
        // The snapshot is taken after UpdateHearMsg, because that call writes the tags; an earlier
        // copy would differ in every record.
        WorldModel before = wm;
        wm.AnslyzeTeammateSay();
        SCOPED_TRACE(c.what);
        for (int k = 0; k < 11; k++) {
            if (k == c.filled) {
                EXPECT_TRUE(wm.OtherSayInfoTeam[k].bValid);
                // The accepted messages differ only in the sender and share the tail "|001" plus
                // bars, so target 0 and SuggestMate1 1 hold for each of them. The direction is the
                // default of Hear.
                EXPECT_EQ(wm.OtherSayInfoTeam[k].WhoAmI, k + 1);
                EXPECT_EQ(wm.OtherSayInfoTeam[k].CurrentTar, 0);
                EXPECT_EQ(wm.OtherSayInfoTeam[k].SuggestMate1, 1);
                EXPECT_EQ(wm.OtherSayInfoTeam[k].dDirection, -42.5);
            } else {
                EXPECT_TRUE(SameRecord(wm.OtherSayInfoTeam[k], before.OtherSayInfoTeam[k]))
                    << "teammate slot " << k;
            }
            // Heard messages must never reach the opponents' records, whichever case is run.
            EXPECT_TRUE(SameRecord(wm.OtherSayInfoOpp[k], before.OtherSayInfoOpp[k]));
        }
        EXPECT_TRUE(SameRecord(wm.MySayInfo, before.MySayInfo));
    }
}

TEST_F(WmHearTest, TeamLabelFollowsTheTeamName)
{
    // The accepted label is compared with m_sTeamName, not with a fixed name: once the name is
    // "Blue", the label that passed in the slot test is refused.
    wm.m_sTeamName = "Blue";
    wm.UpdateHearMsg();
    Hear(0, "zolv0002|001|||||||~", false, "PELK2013");
    Hear(1, "zolv0003|001|||||||~", false, "Blue");
    wm.AnslyzeTeammateSay();
    EXPECT_FALSE(wm.OtherSayInfoTeam[1].bValid);
    EXPECT_TRUE(wm.OtherSayInfoTeam[2].bValid);
}

TEST_F(WmHearTest, ARecordKeepsItsLastContent)
{
    wm.UpdateHearMsg();
    Hear(0, "zolv0005|001|||||||~", false, "", 2.0);
    wm.AnslyzeTeammateSay();
    // The second message from teammate 5 overwrites the first: SayToWho goes from 0 to 3, State
    // from -1 to 1 and the time from 2.0 to 2.5.
    Hear(0, "zolv0305101||||||||~", false, "", 2.5);
    wm.AnslyzeTeammateSay();
    EXPECT_EQ(wm.OtherSayInfoTeam[4].SayToWho, 3);
    EXPECT_EQ(wm.OtherSayInfoTeam[4].State, 1);
    EXPECT_EQ(wm.OtherSayInfoTeam[4].dHeardTime, 2.5);
    // No longer heard: the content stays.
    SenseParse = MsgParse();
    // UpdateHearMsg rebuilds the own record but doesn't clear the teammates' ones. A reader must
    // use dHeardTime to judge how old a valid record is.
    wm.UpdateHearMsg();
    EXPECT_TRUE(wm.OtherSayInfoTeam[4].bValid);
    EXPECT_EQ(wm.OtherSayInfoTeam[4].dHeardTime, 2.5);
}

TEST_F(WmHearTest, FindString)
{
    struct Case {
        std::string msg, find;
        bool found;
    };
    // The searched text may stand anywhere in the message, not just at its start, and it must
    // match as a whole.
    for (const Case& c : {Case{"abczolvdef", "zolv", true}, Case{"zolv", "zolv", true},
                          Case{"zol", "zolv", false}, Case{"zolx0102", "zolv", false},
                          Case{"", "", true}, Case{"abc", "", true}, Case{"", "a", false}}) {
        EXPECT_EQ(wm.FindString(c.msg, c.find), c.found) << c.msg << " / " << c.find;
    }
}

TEST_F(WmHearTest, OthersSayAndMySay)
{
    EXPECT_EQ(wm.GetOthersSay(), "");
    EXPECT_EQ(wm.GetMySay(), "");
    wm.m_dGameTime = 12.5;
    Hear(0, "hello", false, "", 12.44);
    Hear(3, "zolv0009|001|||||||~", true, "", 12.46);
    Hear(15, "late", false, "", 3);
    Hear(16, "mine too", true, "", 4);
    SenseParse.m_HearMsg[16].bValid = false;
    // Unlike the teammate parsing, this list also reaches slot 15 and takes in the robot's own
    // message and untagged text. Slot 16 is left out because it is not valid.
    EXPECT_EQ(wm.GetOthersSay(),
              "hello game time 12.5 hear time 12.44\n"
              "zolv0009|001|||||||~ game time 12.5 hear time 12.46\n"
              "late game time 12.5 hear time 3\n");
    // Only valid messages heard from self count here, and the time follows the text without a
    // separator.
    EXPECT_EQ(wm.GetMySay(), "zolv0009|001|||||||~12.46");
}

TEST_F(WmHearTest, TeammateAndOppSayTexts)
{
    EXPECT_EQ(wm.GetTeammateSay(2), "");  // not heard yet
    EXPECT_EQ(wm.GetTeammateSay(0), "");
    EXPECT_EQ(wm.GetTeammateSay(12), "");
    EXPECT_EQ(wm.GetOppSay(3), "");
    // Player 3 is entry 2, and the entry must be valid. The text is built from the record's
    // fields: 1, 3, 2 and 10 give "01", "03", "2" and "10".
    wm.OtherSayInfoOpp[2].bValid = true;
    SetFields(wm.OtherSayInfoOpp[2], {1, 3, 2, 10, -1, -1, -1, -1, -1, -1, -1, -1});
    EXPECT_EQ(wm.GetOppSay(3), "zolv0103210||||||||~");
    EXPECT_EQ(wm.GetOppSay(-1), "");
}

// Expected line for the first message of the log fixture. The time 1.5 is the default of Hear, and
// absent fields are printed as -1 rather than as bars.
const char* const kLogLine =
    " At time: 1.5 Teammate 4 Say To 0 : his state is -1; His target is 0; SuggestMate1 1; "
    "SuggestMate2 -1; PredictOpp1State: -1; PredictOpp1Act:-1; PredictOpp2State: -1; "
    "PredictOpp2Act:-1; PredictOpp3State: -1; PredictOpp3Act:-1\n";

class WmHearLogTest : public WmHearTest {
protected:
    void SetUp() override
    {
        WmHearTest::SetUp();
        wm.UpdateHearMsg();
        Hear(0, "zolv0004|001|||||||~");
        // This text decodes to sender 6, State 1, target 0 and SuggestMate1 2, which kLogLine6
        // spells out. The two senders give the log two records, so a test can tell whether it went
        // on after the first.
        Hear(1, "zolv00061002|||||||~", false, "", 2, 0);
        wm.AnslyzeTeammateSay();
        // The process number keeps test processes that run at the same time out of each other's
        // directory.
        dir = testing::TempDir() + "wm_hear_log_" + std::to_string(getpid());
        mkdir(dir.c_str(), 0700);
    }
    void TearDown() override
    {
        // The file has to go first, since rmdir removes only an empty directory. In tests that
        // wrote no file, this call just fails without effect.
        std::remove((dir + "/teammates.log").c_str());
        rmdir(dir.c_str());
    }
    // The log path is "/" + FileName, so the name drops the leading slash.
    std::string Name(const std::string& sPath) { return sPath.substr(1); }

    std::string dir;
};

const char* const kLogLine6 =
    " At time: 2 Teammate 6 Say To 0 : his state is 1; His target is 0; SuggestMate1 2; "
    "SuggestMate2 -1; PredictOpp1State: -1; PredictOpp1Act:-1; PredictOpp2State: -1; "
    "PredictOpp2Act:-1; PredictOpp3State: -1; PredictOpp3Act:-1\n";

TEST_F(WmHearLogTest, WritesEachRecordToStdoutAndAppendsToTheFile)
{
    // Name cuts off the first character whatever it is, so the path must be absolute.
    ASSERT_EQ(dir[0], '/');
    const std::string path = dir + "/teammates.log";
    for (int run = 0; run < 2; run++) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(wm.LogTeammateSay(true, Name(path)));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string(kLogLine) + kLogLine6);
    }
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    const std::string one = std::string(kLogLine) + kLogLine6;
    // Two runs leave two copies in the file, so an earlier log is appended to and not overwritten.
    EXPECT_EQ(content.str(), one + one);

    testing::internal::CaptureStdout();
    // With false as first argument the records go to stdout only, and the file name, which has no
    // existing directory behind it, does no harm.
    EXPECT_TRUE(wm.LogTeammateSay(false, "ignored/not/used"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), one);
}

TEST_F(WmHearLogTest, NoRecordWritesNothing)
{
    // Drops the two records made in SetUp. Having nothing to log still counts as success.
    wm = WorldModel();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(wm.LogTeammateSay(true, Name(dir + "/teammates.log")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(WmHearLogTest, UnopenableFileEndsTheRun)
{
    // A directory cannot be opened for appending.
    testing::internal::CaptureStdout();
    // The first record is already on stdout when opening the file fails, and the second is never
    // printed: the error ends the loop and the call returns false.
    EXPECT_FALSE(wm.LogTeammateSay(true, Name(dir)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string(kLogLine) + " Can't create file\n");
}

TEST_F(WmHearLogTest, FailedWriteIsReportedAsAnError)
{
    // Writing to /dev/full fails with "no space"; the buffered text shows the
    // failure only when the file is closed.
    FILE* probe = std::fopen("/dev/full", "a+");
    if (probe == nullptr)
        GTEST_SKIP() << "/dev/full is not available";
    std::fclose(probe);
    testing::internal::CaptureStdout();
    // The name is given without its leading slash, which the log adds itself.
    EXPECT_FALSE(wm.LogTeammateSay(true, "dev/full"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string(kLogLine) + " Write file error \n");
}

// Feeds every message line of a capture through the parser and the update.
void FeedCapture(const std::string& sFile)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/" + sFile);
    // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
    ASSERT_TRUE(in.good()) << sFile;
    std::string line;
    int messages = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        SenseParse.Parse(line);
        // The update has to follow each single Parse, so that what one line says is taken over
        // before the next line is parsed.
        wm.UpdateAll();
        messages++;
    }
    // Without a lower bound, an almost empty capture would let the tests that expect no record
    // pass without having tested anything.
    EXPECT_GE(messages, 200);
}

TEST_F(WmHearTest, CaptureFillsTeammateTwo)
{
    testing::internal::CaptureStdout();
    FeedCapture("hear.txt");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(wm.GetUnum(), 1);
    for (int k = 0; k < 11; k++) {
        SCOPED_TRACE(k);
        if (k != 1) {
            EXPECT_FALSE(wm.OtherSayInfoTeam[k].bValid);
            continue;
        }
        const strSayInfo& s = wm.OtherSayInfoTeam[1];
        EXPECT_TRUE(s.bValid);
        // These are the fields of "zolv0602|001|||||||~", the text checked again below.
        EXPECT_EQ(Fields(s), (std::vector<int>{6, 2, -1, 0, 1, -1, -1, -1, -1, -1, -1, -1}));
        EXPECT_DOUBLE_EQ(s.dDirection, 123.69);
        EXPECT_DOUBLE_EQ(s.dHeardTime, 1.32);  // the last hear perceptor of the capture
    }
    EXPECT_EQ(wm.GetTeammateSay(2), "zolv0602|001|||||||~");
    EXPECT_EQ(SenseParse.m_HearMsg[0].sTeamName, "PELK2013");
    EXPECT_EQ(wm.GetMySay(), "");
    EXPECT_EQ(wm.MySayInfo.WhoAmI, 1);
    // The own record is reset in the update, so it shows this robot's number 1 and defaults,
    // untouched by what teammate 2 said.
    EXPECT_EQ(wm.GenerateSayInfomation(), "zolv0001|||||||||||~");
}

TEST_F(WmHearTest, CaptureUnderAnotherTeamNameFillsNothing)
{
    // The same tagged messages, labelled with a team that is not ours.
    wm.SetTeamName("Other");
    testing::internal::CaptureStdout();
    FeedCapture("hear.txt");
    testing::internal::GetCapturedStdout();
    for (int k = 0; k < 11; k++)
        EXPECT_FALSE(wm.OtherSayInfoTeam[k].bValid) << k;
}

TEST_F(WmHearTest, CaptureHeardFromSelfFillsNothing)
{
    testing::internal::CaptureStdout();
    FeedCapture("hear_self.txt");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(wm.GetUnum(), 2);
    for (int k = 0; k < 11; k++)
        EXPECT_FALSE(wm.OtherSayInfoTeam[k].bValid) << k;
    // The messages did arrive and are listed as the robot's own, so the empty teammate records
    // come from the self flag and not from a capture without messages.
    EXPECT_EQ(wm.GetMySay(), "zolv0602|001|||||||~1.32");
}

}  // namespace
