// The motion file format: every table written and read back is the same
// table, field for field; a file that does not load names its line and
// replaces nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "motionfile.h"
#include "motiontables.h"

namespace {

// Doubles are compared with plain == and no tolerance, so a target or gain that comes back from
// the text one rounding step off counts as a different row.
bool SameRow(const MotionRow& a, const MotionRow& b)
{
    return a.iJoint == b.iJoint && a.dTarget == b.dTarget && a.dGain == b.dGain && a.iParam == b.iParam
           && a.iScale == b.iScale && a.iCond == b.iCond && a.iCondArg == b.iCondArg;
}

bool SameRows(const std::vector<MotionRow>& a, const std::vector<MotionRow>& b)
{
    // Unequal sizes must leave here, because the loop indexes b with a range taken from a.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (!SameRow(a[i], b[i])) return false;
    return true;
}

// Every field of two tables, exactly (the doubles bit for bit).
std::string Difference(const MotionTable& a, const MotionTable& b)
{
    // The result names the first part that differs, and an empty string means equal. The tests
    // therefore compare it with "", and a failure message shows whether the fields, a row list, a
    // frame or a variant was lost. A field added to MotionTable, MotionFrame or MotionVariant is
    // checked only once it is compared here too.
    if (a.sName != b.sName || a.lStart != b.lStart || a.lEnd != b.lEnd || a.bKick != b.bKick
        || a.sCountPrefix != b.sCountPrefix || a.sEndLine != b.sEndLine || a.bEndBodyAng != b.bEndBodyAng)
        return "fields";
    if (!SameRows(a.everyCall, b.everyCall)) return "every-call rows";
    // The counts of frames, and of variants further down, are compared before the loops, which
    // read b at indexes valid for a.
    if (a.frames.size() != b.frames.size()) return "frame count";
    for (size_t i = 0; i < a.frames.size(); i++) {
        const MotionFrame &f = a.frames[i], &g = b.frames[i];
        if (f.lFrom != g.lFrom || f.lTo != g.lTo || f.bWholeBody != g.bWholeBody || f.dGain != g.dGain
            || !SameRows(f.rows, g.rows))
            return "frame " + std::to_string(i);
    }
    if (a.variants.size() != b.variants.size()) return "variant count";
    for (size_t i = 0; i < a.variants.size(); i++) {
        const MotionVariant &v = a.variants[i], &w = b.variants[i];
        if (v.bAnyArg != w.bAnyArg || v.iArg != w.iArg || v.bMirror != w.bMirror || v.adParam != w.adParam
            || v.sEveryCallLine != w.sEveryCallLine || v.end.iKind != w.end.iKind || v.end.dStep != w.end.dStep
            || v.end.dLimit != w.end.dLimit || v.end.bElseLimit != w.end.bElseLimit
            || v.end.dFinish != w.end.dFinish)
            return "variant " + std::to_string(i);
    }
    return "";
}

TEST(MotionFile, EveryTableReadsBackAsItWasWritten)
{
    // A default-constructed MotionTables already holds the built-in motions, so it serves here as
    // the source to write and elsewhere as the reference for "nothing replaced".
    MotionTables built;
    std::ostringstream out;
    WriteMotionFile(out, built);
    // Read into tables whose every table was first emptied: all come from the file.
    MotionTables read;
    for (MotionTable* t : AllMotionTables(read)) {
        // Assigning an empty MotionTable also wipes the name, so it is saved and put back; the
        // other fields that Difference looks at start from their defaults.
        const std::string name = t->sName;
        *t = MotionTable();
        t->sName = name;
    }
    std::istringstream in(out.str());
    std::string error;
    // ASSERT stops the test here, since comparing half-read tables would only add noise; the
    // reader's own error text goes into the message.
    ASSERT_TRUE(ReadMotionFile(in, "all.motions", read, error)) << error;
    const std::vector<MotionTable*> a = AllMotionTables(built), b = AllMotionTables(read);
    // The count is pinned, so adding or removing a motion table means changing this number. Both
    // lists come from AllMotionTables, so index i is the same motion in each.
    ASSERT_EQ(a.size(), 41u);
    for (size_t i = 0; i < a.size(); i++)
        EXPECT_EQ(Difference(*a[i], *b[i]), "") << a[i]->sName;
    // Texts with blanks, quotes and bytes outside ASCII survive too.
    MotionTables odd;
    // The quote would end a quoted text, the backslash would start an escape and the line feed
    // would split the line, so the value survives only if writer and reader agree on escaping.
    odd.Squat.sEndLine = "a \"b\" \\ \xe8\xb9\xb2\n";
    std::ostringstream out2;
    WriteMotionFile(out2, odd);
    MotionTables back;
    std::istringstream in2(out2.str());
    ASSERT_TRUE(ReadMotionFile(in2, "odd", back, error)) << error;
    EXPECT_EQ(back.Squat.sEndLine, odd.Squat.sEndLine);
}

TEST(MotionFile, BadFilesNameTheLineAndReplaceNothing)
{
    const std::string kSquat = "motion Squat\nstart 0\nend 29\n";
    const std::string kVariant = "variant any mirror no params none line \"\" end none 0 0 no 0\n";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "f:0: no motion in the file"},
        {"# only a comment\n", "f:1: no motion in the file"},
        {"motion Jump\n", "f:1: no motion named \"Jump\""},
        {"start 0\n", "f:1: expected \"motion NAME\", not \"start\""},
        {kSquat, "f:3: the file ends inside motion Squat (no \"done\")"},
        {kSquat + "done\n", "f:4: motion Squat has no variant"},
        {"motion Squat\nend 29\n" + kVariant + "done\n", "f:4: motion Squat has no \"start\""},
        {kSquat + "start 1\n", "f:4: start given twice in motion Squat"},
        {kSquat + "end 2x\n", "f:4: expected \"end COUNT\""},
        {kSquat + "kick maybe\n", "f:4: expected \"kick yes|no\""},
        {kSquat + "end_line Squat\n", "f:4: expected \"end_line \"TEXT\"\""},
        {kSquat + "end_line \"open\n", "f:4: a text without its closing \""},
        {kSquat + "end_line \"a\\qb\"\n", "f:4: unknown escape \\q in a text"},
        {kSquat + "speed 3\n", "f:4: unknown field \"speed\" in motion Squat"},
        {kSquat + "row lle3 30 0.1\n", "f:4: a row before the first frame"},
        {kSquat + "frame 1 29\nrow knee 30 0.1\n", "f:5: unknown joint \"knee\" (the effector names he1 ... rle6)"},
        {kSquat + "frame 1 29\nrow lle3 30\n",
         "f:5: expected \"row JOINT TARGET GAIN [param N] [side] [if positive|negative|N]\""},
        {kSquat + "frame 1 29\nrow lle3 30 nan\n",
         "f:5: expected \"row JOINT TARGET GAIN [param N] [side] [if positive|negative|N]\""},
        {kSquat + "frame 1 29\nrow lle3 30 0.1 if sometimes\n",
         "f:5: expected \"row JOINT TARGET GAIN [param N] [side] [if positive|negative|N]\""},
        {kSquat + "frame 1 29\nrow lle3 30 0.1 if 1.5\n",
         "f:5: expected \"row JOINT TARGET GAIN [param N] [side] [if positive|negative|N]\""},
        {kSquat + "frame 5 1\n", "f:4: a frame from 5 to 1 ends before it starts"},
        {kSquat + "frame 1 9\nframe 9 12\n", "f:5: the frame from 9 overlaps the frame before it (frames come in play order)"},
        {kSquat + "frame 1 9 body\n", "f:4: expected \"frame FROM TO [body GAIN]\""},
        {kSquat + "variant any mirror no\n",
         "f:4: expected \"variant ARG|any mirror yes|no params none|P,... line \"TEXT\" end "
         "none|raise|lower|stop_back STEP LIMIT yes|no FINISH\""},
        {kSquat + "variant 1 mirror no params 1,,2 line \"\" end none 0 0 no 0\n",
         "f:4: expected \"variant ARG|any mirror yes|no params none|P,... line \"TEXT\" end "
         "none|raise|lower|stop_back STEP LIMIT yes|no FINISH\""},
        {kSquat + "frame 1 29\nrow lle1 0 0.1 param 1\n" + kVariant + "done\n",
         "f:7: motion Squat: a row of lle1 takes parameter 1, which a variant does not have"},
        {kSquat + kVariant + "done\n" + kSquat + kVariant + "done\n", "f:6: motion Squat is in the file twice"},
    };
    for (const Case& c : cases) {
        // Fresh tables for each case keep one case from hiding what another replaced; the copy
        // taken before reading is the reference afterwards.
        MotionTables tables;
        const MotionTable before = tables.Squat;
        std::istringstream in(c.text);
        std::string error;
        EXPECT_FALSE(ReadMotionFile(in, "f", tables, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(Difference(tables.Squat, before), "") << "replaced after a bad file: " << c.text;
    }
    // A good table and a bad one after it: the good one is not taken either.
    MotionTables tables;
    std::istringstream in(kSquat + "frame 1 29\nrow lle3 31 0.1\n" + kVariant + "done\nmotion Walk\n");
    std::string error;
    EXPECT_FALSE(ReadMotionFile(in, "f", tables, error));
    MotionTables built;
    EXPECT_EQ(Difference(tables.Squat, built.Squat), "");
}

} // namespace
