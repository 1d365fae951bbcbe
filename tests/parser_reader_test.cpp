// The parser's readers: character classes, the number reader, the number text
// conversion, the word reader and the triple reader.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "msgparse.h"

namespace {

TEST(ParserCharClasses, Table)
{
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        const bool digit = ch >= '0' && ch <= '9';
        EXPECT_EQ(MsgParse::IsNum(ch), digit) << c;
        EXPECT_EQ(MsgParse::IsNumHead(ch), digit || ch == '-') << c;
        EXPECT_EQ(MsgParse::IsIncludeInNum(ch), digit || ch == '-' || ch == '.') << c;
    }
}

TEST(StringToFloat, Table)
{
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"12.5", 12.5}, {"-3", -3},   {"007", 7},     {"1.2.3", 1.23}, {".5", 0.5},   {"abc", 5451}, {"", 0},
        {"0", 0},       {"-0.5", -0.5}, {"-.5", -0.5}, {"100", 100},   {"3.", 3},     {"-", 0},      {"12.34", 12.34},
        {"106.87", 106.87}, {"1e5", 1 * 100 + ('e' - '0') * 10 + 5},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(MsgParse::StringToFloat(c.text), c.expected) << c.text;
    EXPECT_TRUE(std::signbit(MsgParse::StringToFloat("-0.00")));
}

TEST(StringToFloat, SameArithmeticAsTheRule)
{
    // Weights multiplied up and divided down in double arithmetic: 12.34 is
    // 10 + 2 + 0.1*3 + 0.01*4 with the weights as computed, not strtod's value.
    double w = 10, r = 0;
    r += w * 1;
    w /= 10;
    r += w * 2;
    w /= 10;
    r += w * 3;
    w /= 10;
    r += w * 4;
    EXPECT_EQ(MsgParse::StringToFloat("12.34"), r);
}

TEST(StringToFloat, OverlongTokensReadAsZero)
{
    EXPECT_EQ(MsgParse::StringToFloat(std::string(400, '9')), 0);
    EXPECT_EQ(MsgParse::StringToFloat("-" + std::string(400, '0')), 0);
    EXPECT_EQ(MsgParse::StringToFloat(std::string(400, '0')), 0);
    EXPECT_EQ(MsgParse::StringToFloat(std::string(308, '~')), 0); // large codes overflow too
    const double big = MsgParse::StringToFloat("1" + std::string(300, '0'));
    EXPECT_TRUE(std::isfinite(big));
    EXPECT_GT(big, 1e299);
    // Overlong fraction: the weights just fade out.
    EXPECT_NEAR(MsgParse::StringToFloat("0." + std::string(500, '3')), 1.0 / 3, 1e-12);
}

struct FloatCase {
    const char* text;
    int start;
    double value;
    int startOut; // -1 when nothing is found
    int endOut;   // checked only when found
};

TEST(GetFloat, Table)
{
    const FloatCase cases[] = {
        {"(now 12.34)", 0, 12.34, 5, 9},
        {"(x 7)", 0, 7, 3, 3},
        {"(x 7", 0, 0, -1, 0},             // at the end of the text, no ")" after it
        {" -0.5)", 0, -0.5, 1, 4},
        {" -x 3)", 0, 3, 4, 4},             // "-" without a digit is skipped
        {" 1.5e-05 2)", 0, 2, 9, 9},        // stopped by a letter: skipped
        {"(a 1)(b 2)", 4, 2, 8, 8},         // starts after the start position only
        {"(a 1)(b 2)", 2, 1, 3, 3},         // the blank at the start position counts
        {"(a (b 4)", 0, 4, 6, 6},           // does not stop at a parenthesis
        {"(a 1,2 3)", 0, 3, 7, 7},
        {"abc", 0, 0, -1, 0},
        {"", 0, 0, -1, 0},
        {"(a 5 )", 0, 5, 3, 3},             // a blank ends a number as well
        {"(a 1-2.3)", 0, 100 + ('-' - '0') * 10 + 2 + 0.3, 3, 7}, // "-" and "." inside belong to the token
        {"(a --3)", 0, 0, -1, 0},
        {"(a 3)", 40, 0, -1, 0},            // start beyond the end
        {"(a 3)", -5, 0, -1, 0},            // negative start: nothing
        {"(a  9)", 0, 9, 4, 4},
        {"(a -)", 0, 0, -1, 0},
        {"(a 1 ", 0, 1, 3, 3},
    };
    for (const FloatCase& c : cases) {
        int s = c.start, e = -7;
        const double v = MsgParse::GetFloat(c.text, s, e);
        EXPECT_DOUBLE_EQ(v, c.value) << '"' << c.text << '"';
        EXPECT_EQ(s, c.startOut) << '"' << c.text << '"';
        if (c.startOut >= 0) {
            EXPECT_EQ(e, c.endOut) << '"' << c.text << '"';
        }
    }
}

TEST(GetFloat, NeverReadsPastTheText)
{
    // A text that is a strict prefix of a buffer: the reader must stop at its size.
    const std::string buffer = "(a 1 2)";
    const std::string prefix = buffer.substr(0, 4); // "(a 1"
    int s = 0, e = 0;
    EXPECT_EQ(MsgParse::GetFloat(prefix, s, e), 0);
    EXPECT_EQ(s, -1);
    const std::string blankEnd = "(a 1 2) ";
    s = 6;
    EXPECT_EQ(MsgParse::GetFloat(blankEnd, s, e), 0);
    EXPECT_EQ(s, -1);
}

TEST(GetString, Table)
{
    struct Case {
        const char* text;
        int start;
        const char* word;
        int startOut;
        int endOut;
    } cases[] = {
        {"(pm PlayOn))", 0, "pm", 1, 3},
        {"(pm PlayOn))", 3, "PlayOn", 4, 10},
        {"GYR (n torso) (rt 1 2 3)", 6, "torso", 7, 12},
        {"(a) ((  ", 3, "", -1, 0},
        {"word", 0, "word", 0, 4},
        {"x", 1, "", -1, 0},
        {"x", -1, "", -1, 0},
        {"(a(b c)", 0, "a(b", 1, 4},
    };
    for (const auto& c : cases) {
        int s = c.start, e = -7;
        EXPECT_EQ(MsgParse::GetString(c.text, s, e), c.word) << c.text;
        EXPECT_EQ(s, c.startOut) << c.text;
        if (c.startOut >= 0) {
            EXPECT_EQ(e, c.endOut) << c.text;
        }
    }
}

TEST(GetPolar, ReadsThreeNumbersInOrder)
{
    MsgParse parser;
    int s = 0, e = 0;
    Polar p = parser.GetPolar("(pol 18.68 53.81 -5.06))", s, e);
    EXPECT_TRUE(p == Polar(MsgParse::StringToFloat("18.68"), MsgParse::StringToFloat("53.81"),
                           MsgParse::StringToFloat("-5.06")));
    EXPECT_EQ(e, 21);
    // As the command line uses it: commas turned into blanks, scan from index 1.
    s = 1;
    p = parser.GetPolar("( -3 0.5 1)", s, e);
    EXPECT_TRUE(p == Polar(-3, 0.5, 1));
    // Non-numbers are skipped; missing numbers read as 0.
    s = 1;
    p = parser.GetPolar("( x -2 y)", s, e);
    EXPECT_TRUE(p == Polar(-2, 0, 0));
    EXPECT_EQ(s, -1);
    s = 0;
    p = parser.GetPolar("(nothing)", s, e);
    EXPECT_TRUE(p == Polar(0, 0, 0));
    EXPECT_EQ(s, -1);
}

} // namespace
