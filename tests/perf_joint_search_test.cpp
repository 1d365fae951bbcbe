// The parser locates all hinge joint names in one pass over the message. Its
// results must be those of searching each name on its own: the first
// occurrence of the name anywhere in the text, then "ax" from six characters
// on, then the number reader. Checked against that rule written with
// std::string::find over real messages, cut and spliced ones, and random soups.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "msgparse.h"

namespace {

const double kUntouched = 12345.5;

// The angle the rule gives for one name, or kUntouched when it reads nothing.
double Expected(const std::string& msg, const std::string& name)
{
    size_t p = msg.find(name);
    if (p == std::string::npos) return kUntouched;
    size_t ax = msg.find("ax", p + 6);
    if (ax == std::string::npos) return kUntouched;
    int iStart = static_cast<int>(ax + 2), iEnd = iStart;
    return MsgParse::GetFloat(msg, iStart, iEnd);
}

void ExpectSameAsOneByOne(const std::string& msg)
{
    MsgParse parser;
    for (HJInfo& hj : parser.m_HJ) hj.fAngle = kUntouched;
    parser.Parse(msg);
    for (int i = 0; i < JID_UNKNOW; ++i) {
        const double want = Expected(msg, parser.m_HJ[i].sPerceptorName);
        // Bit-for-bit the same double (NaN cannot occur: the reader never gives one).
        ASSERT_EQ(parser.m_HJ[i].fAngle, want) << parser.m_HJ[i].sPerceptorName << " in: " << msg;
    }
}

std::vector<std::string> Capture(const char* name)
{
    std::vector<std::string> v;
    std::ifstream in(std::string(TEST_DATA_DIR) + "/" + name);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') v.push_back(line);
    return v;
}

} // namespace

TEST(PerfJointSearch, RealMessagesWholeAndCut)
{
    const std::vector<std::string> msgs = Capture("fall.txt");
    ASSERT_FALSE(msgs.empty());
    for (size_t k = 0; k < msgs.size(); k += 7) {
        const std::string& m = msgs[k];
        ExpectSameAsOneByOne(m);
        // Every cut of the joint section: names and numbers broken at the end.
        const size_t first = m.find("hj1");
        ASSERT_NE(first, std::string::npos);
        for (size_t cut = first; cut <= m.size(); cut += 3) ExpectSameAsOneByOne(m.substr(0, cut));
    }
}

TEST(PerfJointSearch, NamesInsideOtherWordsRepeatedOrAtTheEdges)
{
    const std::vector<std::string> cases = {
        "",
        "j",
        "hj",
        "hj1",
        "jhj1",
        "(HJ (n hj1) (ax 1.5))",
        "(HJ (n hhj1) (ax 2.5)) (HJ (n hj1) (ax 3.5))",
        "xlaj1 (ax 7) laj1 (ax 8)",
        "rllj2 (ax -1.25)",
        "llj6llj6 (ax 4)",
        "(HJ (n rlj6) (ax -0.00))",
        "(HJ (n rlj6) (ax",
        "(HJ (n raj4) (ax 1.5e-05) (ax 2))",
        "laj3 ax 9 hj2 ax 10",
        "(n hj1)(ax 5)(n hj2)",
        "jjjjjjj hj1 jj (ax 6)",
        "lj1 aj1 laj rlj j1 (ax 3)",
        "(hj1 (ax 1)) (hj1 (ax 2))",
    };
    for (const std::string& c : cases) ExpectSameAsOneByOne(c);
}

TEST(PerfJointSearch, RandomSoups)
{
    const std::vector<std::string> tokens = {"(HJ (n ", "hj1", "hj2", "laj4", "raj1", "llj6", "rlj3", "j", "hj", "la",
                                             "rl", "ll", "ra", "l", "r", "(ax ", "ax", " ", ")", "(", "1.5", "-0.25",
                                             "7", "-", ".", "x", "jj", "hjj1", "aj2"};
    std::mt19937 rng(20260618);
    std::uniform_int_distribution<size_t> pick(0, tokens.size() - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int k = 0; k < 4000; ++k) {
        std::string m;
        for (int n = length(rng); n > 0; --n) m += tokens[pick(rng)];
        ExpectSameAsOneByOne(m);
    }
}

TEST(PerfJointSearch, RenamedRecordIsSearchedByItsOwnName)
{
    MsgParse parser;
    parser.m_HJ[JID_HEAD_1].sPerceptorName = "raj2";
    parser.Parse("(HJ (n hj1) (ax 1)) (HJ (n raj2) (ax 2.5)) (HJ (n hj2) (ax 3))");
    EXPECT_EQ(parser.m_HJ[JID_HEAD_1].fAngle, 2.5);
    EXPECT_EQ(parser.m_HJ[JID_HEAD_2].fAngle, 3);
    EXPECT_EQ(parser.m_HJ[JID_RARM_2].fAngle, 2.5);
}
