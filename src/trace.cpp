/*
 * Turns one cycle's world model, parsed vision and joint command into a JSON line and writes it to
 * a file descriptor. A non-negative descriptor is the only on switch, so Open has to succeed
 * before notes are kept or lines written. Beam and say texts gather in two note buffers during the
 * cycle; Write has Format merge them into the line through LineWriter, then empties them. A failed
 * write closes the descriptor, which turns later notes and writes into no-ops.
 */
#include "trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iostream>

#include "msgparse.h"
#include "worldmodel.h"

using namespace std;

namespace {

// Indexed by the state's integer value, so the order here has to follow the enumeration.
const char* const kFallNames[] = {"FALL_NONE", "FALL_UP", "FALL_DOWN", "FALL_CLIMBING", "FALL"};

const char* const kMotionNames[] = {
    "ACTION_READY",      "SQUAT_PERIOD",           "WALK_PERIOD",
    "MICRO_PERIOD",      "MICRO_FREEKICK_PERIOD",  "CLIMB_PERIOD",
    "CATCH_PERIOD",      "MICRO_WALK_PERIOD",      "STOP_MICRO_WALK_PERIOD",
    "STOP_WALK_PERIOD",  "STOP_MICRO_FREEKICK_PREIOD", "STOP_MICRO_PERIOD",
    "UNKNOWN_PERIOD",
};

// N is deduced from the table, so an added name widens the accepted range by itself; with the five
// fall names, 4 gives "FALL" while 5 and -1 give "?".
template <size_t N>
const char* NameOf(const char* const (&names)[N], int i)
{
    return i >= 0 && static_cast<size_t>(i) < N ? names[i] : "?";
}

// Appends to a fixed buffer; whatever does not fit is dropped (the buffer is
// sized so that a line always fits).
class LineWriter {
public:
    LineWriter(char* pBegin, char* pEnd) : m_pBegin(pBegin), m_p(pBegin), m_pEnd(pEnd) {}

    size_t Length() const { return static_cast<size_t>(m_p - m_pBegin); }

    void Raw(const char* s, size_t n)
    {
        // With 3 bytes left, a 5-byte piece keeps its first 3, so m_p never passes m_pEnd.
        if (n > static_cast<size_t>(m_pEnd - m_p))
            n = static_cast<size_t>(m_pEnd - m_p);
        memcpy(m_p, s, n);
        m_p += n;
    }
    void Raw(const char* s) { Raw(s, strlen(s)); }
    void Char(char c) { Raw(&c, 1); }

    // Each field writes ,"key": (a { before the first) and then its value.
    // Numbers take the shortest text that reads back as the same double; NaN
    // and the infinities are written null.
    void Number(const char* key, double d)
    {
        Key(key);
        // to_chars would write inf or nan here, which JSON does not accept as numbers.
        if (!std::isfinite(d)) {
            Raw("null");
            return;
        }
        char buf[32];
        // to_chars adds no terminating zero, so the length comes from the returned end pointer.
        // The shortest form of a double needs at most 24 characters, so the conversion cannot run
        // out of room.
        Raw(buf, static_cast<size_t>(to_chars(buf, buf + sizeof(buf), d).ptr - buf));
    }
    void Integer(const char* key, long i)
    {
        Key(key);
        char buf[24];
        Raw(buf, static_cast<size_t>(to_chars(buf, buf + sizeof(buf), i).ptr - buf));
    }
    void Bool(const char* key, bool b)
    {
        Key(key);
        Raw(b ? "true" : "false");
    }
    void String(const char* key, const char* s) { String(key, s, strlen(s)); }
    void String(const char* key, const char* s, size_t n)
    {
        Key(key);
        Quoted(s, n);
    }
    void StringOrNull(const char* key, bool bSet, const char* s, size_t n)
    {
        if (bSet) {
            String(key, s, n);
            return;
        }
        Key(key);
        Raw("null");
    }

private:
    void Key(const char* key)
    {
        // An untouched buffer marks the first field, so the caller adds only the closing brace.
        Char(m_p == m_pBegin ? '{' : ',');
        Char('"');
        Raw(key);
        Raw("\":");
    }

    // A JSON string; quote, backslash, control characters and bytes outside
    // ASCII are escaped, so the line is plain ASCII whatever the text holds.
    void Quoted(const char* s, size_t n)
    {
        static const char kHex[] = "0123456789abcdef";
        Char('"');
        for (size_t i = 0; i < n; ++i) {
            // Where char is signed, a byte such as 0xe9 would be negative and give a negative
            // index into kHex.
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == '"' || c == '\\') {
                const char esc[2] = {'\\', static_cast<char>(c)};
                Raw(esc, 2);
            } else if (c < 0x20 || c >= 0x7f) {
                const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                Raw(esc, 6);
            } else {
                Char(static_cast<char>(c));
            }
        }
        Char('"');
    }

    char* m_pBegin;
    char* m_p;
    char* m_pEnd;
};

// Bounds the play mode text. Escaping can turn a byte into six, so 256 bytes grow to at most 1536,
// and the play mode, beam and say texts together to 4608 of the line's 8192.
size_t Capped(size_t n)
{
    return n < static_cast<size_t>(Tracer::MAX_FIELD_TEXT) ? n : static_cast<size_t>(Tracer::MAX_FIELD_TEXT);
}

} // namespace

const char* FallStateName(int iFall)
{
    return NameOf(kFallNames, iFall);
}

const char* MotionStateName(int iState)
{
    return NameOf(kMotionNames, iState);
}

Tracer::Tracer() : m_iFd(-1) { m_aLine[0] = '\0'; }

Tracer::~Tracer()
{
    Close();
}

void Tracer::SetPath(const string& sPath)
{
    m_sPath = sPath;
}

bool Tracer::Open()
{
    if (m_sPath.empty())
        return true;
    // Releases a descriptor from an earlier Open, which the assignment below would otherwise leak.
    Close();
    m_iFd = open(m_sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_iFd < 0) {
        cerr << "cannot open the trace file " << m_sPath << ": " << strerror(errno) << "\n";
        return false;
    }
    return true;
}

void Tracer::Close()
{
    if (m_iFd >= 0)
        close(m_iFd);
    // Makes a second Close, such as the destructor's, do nothing.
    m_iFd = -1;
}

void Tracer::Note(NoteText& note, const string& sText)
{
    if (m_iFd < 0)
        return;
    // nLen never exceeds the array size, so the subtraction cannot wrap; after 200 bytes, a text
    // of 100 is cut to 56.
    const size_t n = min(sText.size(), sizeof(note.aText) - note.nLen);
    memcpy(note.aText + note.nLen, sText.data(), n);
    note.nLen += n;
    // Set even for an empty text, so the line shows "" for one that was sent and null for none.
    note.bSet = true;
}

size_t Tracer::Format(const WorldModel& world, const MsgParse& parse, int iMotionState, const string& command)
{
    // Holds back the last byte for the terminating zero stored after the line.
    LineWriter w(m_aLine, m_aLine + sizeof(m_aLine) - 1);
    w.Number("st", world.m_dServerTime);
    w.Number("gt", world.m_dGameTime);
    w.String("pm", world.m_sPlayMode.data(), Capped(world.m_sPlayMode.size()));
    // The side comes with the uniform number in the same message.
    w.String("side", world.m_iUnum == 0 ? "?" : world.m_bIsLeft ? "L" : "R");
    w.Integer("unum", world.m_iUnum);
    w.Number("x", world.m_vSelfPos.Vx);
    w.Number("y", world.m_vSelfPos.Vy);
    w.Number("z", world.m_vSelfPos.Vz);
    w.Number("hd", world.m_dFaceAng);
    w.Number("bd", world.m_dBodyAng);
    int nFlags = 0;
    for (const PolPosInfo& flag : parse.m_PolFlagPos)
        nFlags += flag.bCanSee;
    w.Integer("nl", nFlags);
    w.Number("bx", world.m_vBallPos.Vx);
    w.Number("by", world.m_vBallPos.Vy);
    w.Number("bz", world.m_vBallPos.Vz);
    w.Bool("bv", parse.m_PolBallPos.bCanSee);
    w.String("fall", FallStateName(world.m_FallState));
    w.String("ms", MotionStateName(iMotionState));
    // The command holds one parenthesised group per joint.
    long nJoints = 0;
    for (char c : command)
        nJoints += c == '(';
    w.Integer("nj", nJoints);
    w.StringOrNull("beam", m_Beam.bSet, m_Beam.aText, m_Beam.nLen);
    w.StringOrNull("say", m_Say.bSet, m_Say.aText, m_Say.nLen);
    w.Raw("}\n");
    m_aLine[w.Length()] = '\0';
    return w.Length();
}

void Tracer::Write(const WorldModel& world, const MsgParse& parse, int iMotionState, const string& command)
{
    if (m_iFd < 0)
        return;
    const size_t n = Format(world, parse, iMotionState, command);
    // Cleared once Format has copied them and before the write, so the next cycle starts empty
    // whatever the write returns.
    m_Beam.nLen = m_Say.nLen = 0;
    m_Beam.bSet = m_Say.bSet = false;
    ssize_t r;
    // EINTR means that no byte was written yet, so sending the whole line again duplicates
    // nothing.
    do
        r = write(m_iFd, m_aLine, n);
    while (r < 0 && errno == EINTR);
    if (r == static_cast<ssize_t>(n))
        return;
    // A short write leaves part of the line; either way the trace ends here.
    cerr << "cannot write to the trace file " << m_sPath << ": "
         << (r < 0 ? strerror(errno) : "short write") << "; tracing stopped\n";
    Close();
}
