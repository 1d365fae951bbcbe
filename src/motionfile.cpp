// The motion file: one block per table, one line per field, row, frame and
// variant; numbers are written so that they read back as exactly the same
// doubles, so a file written and read again plays frame for frame as before.
#include "motionfile.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "acthandle.h"

using namespace std;

namespace {

// Turns a set of motion tables into text and back. Writing walks AllMotionTables and prints a
// block for each table. Reading goes through a Reader, which splits each line with Tokens,
// converts the words with the To... helpers and builds one table at a time, checking it at "done".
// Finished tables wait in the Reader and are copied over the caller's only after the whole input
// has passed. The writer's keywords and field order are repeated by hand in the reader, so a
// change to one needs the same change in the other.
const char kHeader[] = "# motion tables, format 1";
// The last line of a file: what follows it is not read (the agent prints its
// closing line after the tables it writes).
const char kEndMark[] = "end of motions";

// The shortest form that reads back as exactly d.
string Num(double d)
{
    // 17 significant digits are enough to bring back any finite double, so the loop stops there at
    // the latest. 0.37 passes at once, as %g drops trailing zeros; 68.721582 fails with 6 and 7
    // digits and passes with 8.
    char buf[40];
    for (int iPrec = 6; iPrec <= 17; iPrec++) {
        snprintf(buf, sizeof buf, "%.*g", iPrec, d);
        if (strtod(buf, nullptr) == d) break;
    }
    return buf;
}

string Quoted(const string& s)
{
    string q = "\"";
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and miss
    // the >= 0x7f test. Escaping control characters keeps a text on one line, so a newline comes
    // out as \x0a. The two fixed hex digits are what Tokens expects.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            q += '\\';
            q += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            q += buf;
        } else {
            q += static_cast<char>(c);
        }
    }
    return q + "\"";
}

string YesNo(bool b) { return b ? "yes" : "no"; }

// The open bound gets a word of its own, so the first frame of StaticWalk is written as "frame
// open 3".
string Window(long l) { return l == kOpenWindow ? "open" : to_string(l); }

void WriteRow(ostream& out, const char* sKey, const MotionRow& r)
{
    // The target is written even when a parameter supplies it, because the reader expects a target
    // and a gain in fixed places. A row made by SP(joint, 0, 1) ends in "0 1 param 0 side".
    out << sKey << ' ' << EffectorName(r.iJoint) << ' ' << Num(r.dTarget) << ' ' << Num(r.dGain);
    if (r.iParam >= 0) out << " param " << r.iParam;
    if (r.iScale == SCALE_SIDE) out << " side";
    if (r.iCond == COND_ARG_POSITIVE) out << " if positive";
    if (r.iCond == COND_ARG_NEGATIVE) out << " if negative";
    if (r.iCond == COND_ARG_EQUALS) out << " if " << r.iCondArg;
    out << '\n';
}

// These words must match the kinds map in Reader::Variant. A kind without a case here would be
// written as "none" and lose its rule on the way back.
const char* EndKindName(int iKind)
{
    switch (iKind) {
    case END_RAISE: return "raise";
    case END_LOWER: return "lower";
    case END_STOP_BACK: return "stop_back";
    default: return "none";
    }
}

void WriteTable(ostream& out, const MotionTable& t)
{
    out << "motion " << t.sName << '\n'
        << "start " << t.lStart << '\n'
        << "end " << t.lEnd << '\n'
        << "kick " << YesNo(t.bKick) << '\n'
        << "count_prefix " << Quoted(t.sCountPrefix) << '\n'
        << "end_line " << Quoted(t.sEndLine) << '\n'
        << "end_body_angle " << YesNo(t.bEndBodyAng) << '\n';
    for (const MotionRow& r : t.everyCall) WriteRow(out, "every", r);
    // Each frame line is followed by its own rows, since the reader adds a row to the latest
    // frame. The frame's gain is written for whole-body frames only; for others the reader sets it
    // to 0.
    for (const MotionFrame& f : t.frames) {
        out << "frame " << Window(f.lFrom) << ' ' << Window(f.lTo);
        if (f.bWholeBody) out << " body " << Num(f.dGain);
        out << '\n';
        for (const MotionRow& r : f.rows) WriteRow(out, "row", r);
    }
    // Variants keep their order because SelectVariant takes the first match, so an "any" line
    // hides those after it. The slowing variant of Walk reads: variant 10 mirror no params none
    // line "" end lower 10 10 no 0.
    for (const MotionVariant& v : t.variants) {
        out << "variant " << (v.bAnyArg ? string("any") : to_string(v.iArg)) << " mirror " << YesNo(v.bMirror)
            << " params ";
        if (v.adParam.empty()) out << "none";
        // Parameters are joined by commas without spaces, so that the list stays a single token,
        // such as 26,-64,38,0 in Step.
        for (size_t i = 0; i < v.adParam.size(); i++) out << (i ? "," : "") << Num(v.adParam[i]);
        out << " line " << Quoted(v.sEveryCallLine) << " end " << EndKindName(v.end.iKind) << ' '
            << Num(v.end.dStep) << ' ' << Num(v.end.dLimit) << ' ' << YesNo(v.end.bElseLimit) << ' '
            << Num(v.end.dFinish) << '\n';
    }
    out << "done\n\n";
}

// ---- reading ---------------------------------------------------------------

// The tokens of a line: words, and quoted texts with \" \\ \xNN escapes.
bool Tokens(const string& line, vector<string>& tokens, string& sWhat)
{
    tokens.clear();
    size_t i = 0;
    while (i < line.size()) {
        // A carriage return counts as blank, so files with Windows line ends read the same.
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        // A # starts a comment only where a token could start. Inside a word or a quoted text it
        // is an ordinary character.
        if (line[i] == '#') break;
        if (line[i] != '"') {
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
            tokens.push_back(line.substr(i, j - i));
            i = j;
            continue;
        }
        string s = "\"";
        ++i;
        bool bClosed = false;
        while (i < line.size()) {
            char c = line[i++];
            if (c == '"') {
                bClosed = true;
                break;
            }
            if (c != '\\') {
                s += c;
                continue;
            }
            // A backslash at the end of the line leaves bClosed false, so it is reported as a text
            // without its closing quote.
            if (i >= line.size()) break;
            char e = line[i++];
            if (e == '"' || e == '\\') {
                // An escaped quote or backslash is added without its backslash, undoing Quoted.
                s += e;
            } else if (e == 'x' && i + 2 <= line.size() && isxdigit(static_cast<unsigned char>(line[i]))
                       && isxdigit(static_cast<unsigned char>(line[i + 1]))) {
                s += static_cast<char>(strtol(line.substr(i, 2).c_str(), nullptr, 16));
                i += 2;
            } else {
                sWhat = string("unknown escape \\") + e + " in a text";
                return false;
            }
        }
        if (!bClosed) {
            sWhat = "a text without its closing \"";
            return false;
        }
        tokens.push_back(s); // a leading quote marks a text
    }
    return true;
}

// The whole token must be a number: "12x" fails because the end pointer stops early. Overflow is
// caught by errno, and the words inf and nan, which strtod accepts, by isfinite. On failure d may
// already have changed, so callers must not use it.
bool ToDouble(const string& s, double& d)
{
    if (s.empty() || s[0] == '"') return false;
    char* end = nullptr;
    errno = 0;
    d = strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && errno == 0 && std::isfinite(d);
}

// "open" is accepted only where bOpen allows it. A plain number equal to kOpenWindow is refused,
// so the open bound can be given only by its word.
bool ToLong(const string& s, long& l, bool bOpen)
{
    if (bOpen && s == "open") {
        l = kOpenWindow;
        return true;
    }
    if (s.empty() || s[0] == '"') return false;
    char* end = nullptr;
    errno = 0;
    l = strtol(s.c_str(), &end, 10);
    return end == s.c_str() + s.size() && errno == 0 && l != kOpenWindow;
}

bool ToYesNo(const string& s, bool& b)
{
    if (s != "yes" && s != "no") return false;
    b = s == "yes";
    return true;
}

// The leading quote put there by Tokens tells a text from a bare word, so "" gives an empty text
// while an unquoted none is refused.
bool ToText(const string& s, string& t)
{
    if (s.empty() || s[0] != '"') return false;
    t = s.substr(1);
    return true;
}

int JointByName(const string& s)
{
    for (int i = 0; i < 22; i++)
        if (s == EffectorName(i)) return i;
    return -1;
}

// Reads one input and is then used up, since the line count, the names met and the finished tables
// are not reset. It keeps pointers into the caller's tables, which must outlive it.
class Reader {
public:
    Reader(const string& sFile, MotionTables& tables) : m_sFile(sFile)
    {
        for (MotionTable* p : AllMotionTables(tables)) m_byName[p->sName] = p;
    }

    bool Read(istream& in, string& sError)
    {
        string line;
        while (getline(in, line)) {
            ++m_iLine;
            // The end mark counts only between tables. Inside one, the same text reaches Line as
            // the field "end" with too many words and is refused, so a forgotten "done" does not
            // pass unnoticed.
            if (!m_bInTable && (line == kEndMark || line == string(kEndMark) + "\r"))
                break;
            vector<string> tok;
            string sWhat;
            // Line runs only if Tokens succeeded and found something; blank and comment lines are
            // counted but otherwise skipped.
            if (!Tokens(line, tok, sWhat) || (!tok.empty() && !Line(tok, sWhat))) {
                sError = m_sFile + ":" + to_string(m_iLine) + ": " + sWhat;
                return false;
            }
        }
        if (m_bInTable) {
            sError = m_sFile + ":" + to_string(m_iLine) + ": the file ends inside motion " + m_table.sName
                     + " (no \"done\")";
            return false;
        }
        if (m_read.empty()) {
            sError = m_sFile + ":" + to_string(m_iLine) + ": no motion in the file";
            return false;
        }
        // Nothing before this point touches the caller's tables, so an error leaves them as they
        // were. Assigning into the existing objects keeps their addresses, on which the pointers
        // in typeVariants and profileVariants and the comparisons in ForRobotType depend.
        for (auto& t : m_read) *m_byName[t.sName] = t;
        return true;
    }

private:
    // Handles one line according to m_bInTable: outside a table only "motion NAME" is accepted,
    // inside one only its fields or "done".
    bool Line(const vector<string>& t, string& sWhat)
    {
        const string& k = t[0];
        if (!m_bInTable) {
            if (k != "motion") {
                sWhat = "expected \"motion NAME\", not \"" + k + "\"";
                return false;
            }
            if (t.size() != 2) return Bad("motion NAME", sWhat);
            if (!m_byName.count(t[1])) {
                sWhat = "no motion named \"" + t[1] + "\"";
                return false;
            }
            if (m_names.count(t[1])) {
                sWhat = "motion " + t[1] + " is in the file twice";
                return false;
            }
            m_names.insert(t[1]);
            // The table starts empty, not as a copy of the one it will replace. A file that leaves
            // out "kick" therefore gets no kick, whatever the old table had; rows and frames left
            // out are gone too.
            m_table = MotionTable();
            m_table.sName = t[1];
            m_table.bKick = false;
            m_table.bEndBodyAng = false;
            m_seen.clear();
            m_bInTable = true;
            return true;
        }
        if (k == "done") return Done(sWhat);
        if (k == "start" || k == "end") {
            long l = 0;
            if (t.size() != 2 || !ToLong(t[1], l, false)) return Bad(k + " COUNT", sWhat);
            (k == "start" ? m_table.lStart : m_table.lEnd) = l;
            // The value is stored before the check for a repeat. That does no harm, as a repeat
            // ends the whole read and m_table is dropped.
            return Once(k, sWhat);
        }
        if (k == "kick" || k == "end_body_angle") {
            bool b = false;
            if (t.size() != 2 || !ToYesNo(t[1], b)) return Bad(k + " yes|no", sWhat);
            (k == "kick" ? m_table.bKick : m_table.bEndBodyAng) = b;
            return Once(k, sWhat);
        }
        if (k == "count_prefix" || k == "end_line") {
            string s;
            if (t.size() != 2 || !ToText(t[1], s)) return Bad(k + " \"TEXT\"", sWhat);
            (k == "count_prefix" ? m_table.sCountPrefix : m_table.sEndLine) = s;
            return Once(k, sWhat);
        }
        if (k == "every" || k == "row") {
            MotionRow r;
            if (!Row(t, r, sWhat)) return false;
            if (k == "every") {
                m_table.everyCall.push_back(r);
            } else {
                if (m_table.frames.empty()) {
                    sWhat = "a row before the first frame";
                    return false;
                }
                m_table.frames.back().rows.push_back(r);
            }
            return true;
        }
        if (k == "frame") return Frame(t, sWhat);
        if (k == "variant") return Variant(t, sWhat);
        sWhat = "unknown field \"" + k + "\" in motion " + m_table.sName;
        return false;
    }

    static bool Bad(const string& sForm, string& sWhat)
    {
        sWhat = "expected \"" + sForm + "\"";
        return false;
    }

    // Guards the fields that hold a single value. Lines for every, row, frame and variant may
    // repeat, so they do not come through here.
    bool Once(const string& k, string& sWhat)
    {
        if (m_seen.count(k)) {
            sWhat = k + " given twice in motion " + m_table.sName;
            return false;
        }
        m_seen.insert(k);
        return true;
    }

    bool Row(const vector<string>& t, MotionRow& r, string& sWhat)
    {
        const string sForm = t[0] + " JOINT TARGET GAIN [param N] [side] [if positive|negative|N]";
        if (t.size() < 4) return Bad(sForm, sWhat);
        r = MotionRow{JointByName(t[1]), 0, 0, -1, SCALE_NONE, COND_ALWAYS};
        if (r.iJoint < 0) {
            sWhat = "unknown joint \"" + t[1] + "\" (the effector names he1 ... rle6)";
            return false;
        }
        if (!ToDouble(t[2], r.dTarget) || !ToDouble(t[3], r.dGain)) return Bad(sForm, sWhat);
        // The options may come in any order, and a repeated one overrides the earlier. A keyword
        // missing its value falls through to the error at the end.
        for (size_t i = 4; i < t.size(); i++) {
            long l = 0;
            // Only the range 0 to 63 is checked here. Whether each variant has that parameter is
            // left to Done, because variants may follow the rows.
            if (t[i] == "param" && i + 1 < t.size() && ToLong(t[i + 1], l, false) && l >= 0 && l < 64) {
                r.iParam = static_cast<int>(l);
                ++i;
            } else if (t[i] == "side") {
                r.iScale = SCALE_SIDE;
            } else if (t[i] == "if" && i + 1 < t.size() && (t[i + 1] == "positive" || t[i + 1] == "negative")) {
                r.iCond = t[i + 1] == "positive" ? COND_ARG_POSITIVE : COND_ARG_NEGATIVE;
                ++i;
            } else if (t[i] == "if" && i + 1 < t.size() && ToLong(t[i + 1], l, false) && l >= -1000000 &&
                       l <= 1000000) {
                r.iCond = COND_ARG_EQUALS;
                r.iCondArg = static_cast<int>(l);
                ++i;
            } else {
                return Bad(sForm, sWhat);
            }
        }
        return true;
    }

    bool Frame(const vector<string>& t, string& sWhat)
    {
        const string sForm = "frame FROM TO [body GAIN]";
        MotionFrame f{0, 0, false, 0, {}};
        if ((t.size() != 3 && t.size() != 5) || !ToLong(t[1], f.lFrom, true) || !ToLong(t[2], f.lTo, false))
            return Bad(sForm, sWhat);
        if (t.size() == 5) {
            if (t[3] != "body" || !ToDouble(t[4], f.dGain)) return Bad(sForm, sWhat);
            f.bWholeBody = true;
        }
        if (f.lFrom > f.lTo) {
            sWhat = "a frame from " + t[1] + " to " + t[2] + " ends before it starts";
            return false;
        }
        // Both ends of a window belong to it, so after "frame 0 2" the next may start at 3 but not
        // at 2. Gaps are allowed, as between 3 and 5 in StaticWalk.
        if (!m_table.frames.empty() && f.lFrom <= m_table.frames.back().lTo) {
            sWhat = "the frame from " + t[1] + " overlaps the frame before it (frames come in play order)";
            return false;
        }
        m_table.frames.push_back(f);
        return true;
    }

    bool Variant(const vector<string>& t, string& sWhat)
    {
        const string sForm = "variant ARG|any mirror yes|no params none|P,... line \"TEXT\" end "
                             "none|raise|lower|stop_back STEP LIMIT yes|no FINISH";
        if (t.size() != 14 || t[2] != "mirror" || t[4] != "params" || t[6] != "line" || t[8] != "end")
            return Bad(sForm, sWhat);
        MotionVariant v{false, 0, false, {}, "", MotionEndRule{END_NONE, 0, 0, false, 0}};
        long l = 0;
        if (t[1] == "any") {
            // A long can be wider than an int, so the range is tested before the cast.
            v.bAnyArg = true;
        } else if (ToLong(t[1], l, false) && l >= INT_MIN && l <= INT_MAX) {
            v.iArg = static_cast<int>(l);
        } else {
            return Bad(sForm, sWhat);
        }
        if (!ToYesNo(t[3], v.bMirror)) return Bad(sForm, sWhat);
        if (t[5] != "none") {
            stringstream ss(t[5]);
            string p;
            while (getline(ss, p, ',')) {
                double d = 0;
                if (!ToDouble(p, d)) return Bad(sForm, sWhat);
                v.adParam.push_back(d);
            }
            if (v.adParam.empty() || t[5].back() == ',') return Bad(sForm, sWhat);
        }
        if (!ToText(t[7], v.sEveryCallLine)) return Bad(sForm, sWhat);
        const map<string, int> kinds = {{"none", END_NONE}, {"raise", END_RAISE}, {"lower", END_LOWER},
                                        {"stop_back", END_STOP_BACK}};
        if (!kinds.count(t[9]) || !ToDouble(t[10], v.end.dStep) || !ToDouble(t[11], v.end.dLimit)
            || !ToYesNo(t[12], v.end.bElseLimit) || !ToDouble(t[13], v.end.dFinish))
            return Bad(sForm, sWhat);
        v.end.iKind = kinds.at(t[9]);
        m_table.variants.push_back(v);
        return true;
    }

    // Checks what can be known only once the table is complete, then moves it to the finished
    // ones. Start and end are required because the fresh table gives them no default.
    bool Done(string& sWhat)
    {
        for (const char* k : {"start", "end"}) {
            if (!m_seen.count(k)) {
                sWhat = string("motion ") + m_table.sName + " has no \"" + k + "\"";
                return false;
            }
        }
        // SelectVariant falls back on the last variant, so a table must have at least one.
        if (m_table.variants.empty()) {
            sWhat = "motion " + m_table.sName + " has no variant";
            return false;
        }
        // A row's target taken from a parameter must find it in every variant.
        auto check = [&](const MotionRow& r) {
            // Parameters count from 0: the rows of Step use 0 to 3, so a variant with three values
            // fails on parameter 3. Rows without a parameter hold -1 and are tested for that
            // before the cast to an unsigned type.
            for (const MotionVariant& v : m_table.variants)
                if (r.iParam >= 0 && static_cast<size_t>(r.iParam) >= v.adParam.size()) return false;
            return true;
        };
        for (const MotionRow& r : m_table.everyCall)
            if (!check(r)) return ParamMissing(r, sWhat);
        for (const MotionFrame& f : m_table.frames)
            for (const MotionRow& r : f.rows)
                if (!check(r)) return ParamMissing(r, sWhat);
        m_read.push_back(m_table);
        m_bInTable = false;
        return true;
    }

    bool ParamMissing(const MotionRow& r, string& sWhat)
    {
        sWhat = "motion " + m_table.sName + ": a row of " + EffectorName(r.iJoint) + " takes parameter "
                + to_string(r.iParam) + ", which a variant does not have";
        return false;
    }

    string m_sFile;
    int m_iLine = 0;
    map<string, MotionTable*> m_byName;
    // Motion names met anywhere in the input, unlike m_seen, which holds the fields of the current
    // table and is cleared at each "motion" line.
    set<string> m_names;
    vector<MotionTable> m_read;
    MotionTable m_table;
    set<string> m_seen;
    bool m_bInTable = false;
};

} // namespace

// This list also gives the reader its names: a table missing here is neither written nor accepted
// from a file. The pointers lead into t itself, so changes through them change the set.
vector<MotionTable*> AllMotionTables(MotionTables& t)
{
    return {&t.Walk,          &t.WalkSmall,     &t.WalkBack,       &t.WalkBackLeft,    &t.WalkBackRight,
            &t.StopWalkBack,  &t.WalkBackSmall, &t.Move,           &t.FootFall,        &t.StaticWalk,
            &t.Step,          &t.TurnLeft,      &t.TurnRight,      &t.Squat,           &t.KickRight,
            &t.KickLeft,      &t.KickSmallRight, &t.KickSmallLeft, &t.SteadyKickRight, &t.SteadyKickLeft,
            &t.PrepareToGetUp, &t.Climb_FaceDown, &t.Climb_FaceUp, &t.Catch,           &t.DiveLeft, &t.DiveRight, &t.FallDownForTest,
            &t.TestAct,       &t.SteadyKickRight_ArmsForward, &t.SteadyKickLeft_ArmsForward,
            &t.Climb_FaceDown_Type1,  &t.Walk_Fast,   &t.Squat_Fast, &t.Walk_Match, &t.SteadyKickRight_Match, &t.SteadyKickLeft_Match,
            &t.TurnRight_Match, &t.SteadyKickRight_Close, &t.SteadyKickLeft_Close,
            &t.SteadyKickRight_Mid, &t.SteadyKickLeft_Mid};
}

void WriteMotionFile(ostream& out, MotionTables& tables)
{
    // The header starts with #, so the reader skips it like any other comment.
    out << kHeader << "\n\n";
    for (const MotionTable* t : AllMotionTables(tables)) WriteTable(out, *t);
    out << kEndMark << "\n";
}

bool ReadMotionFile(istream& in, const string& sFile, MotionTables& tables, string& sError)
{
    Reader r(sFile, tables);
    return r.Read(in, sError);
}

bool LoadMotionFile(const string& sPath, MotionTables& tables, string& sError)
{
    ifstream in(sPath);
    if (!in) {
        sError = sPath + ":0: cannot open the file";
        return false;
    }
    return ReadMotionFile(in, sPath, tables, sError);
}
