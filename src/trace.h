// The cycle trace (--trace=FILE): one JSON object per line and per server
// cycle, written after the cycle's joint command has been sent, holding what
// the agent believes (time, play mode, its pose, the ball, its fall and motion
// states) and what it sent (joints driven, beam and say texts).
//
// The line is built in a fixed buffer and written with one write call, so a
// traced cycle allocates nothing. A failing write is reported once on standard
// error and ends the tracing; the agent plays on. Nothing of this runs, and
// nothing is written anywhere, while no file is set.
#ifndef TRACE_H
#define TRACE_H

#include <cstddef>
#include <string>

class WorldModel;
class MsgParse;

class Tracer {
public:
    Tracer();
    ~Tracer();
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;

    // The file named on the command line; empty: no trace.
    void SetPath(const std::string& sPath);
    const std::string& Path() const { return m_sPath; }

    // Creates or truncates the file set by SetPath (nothing to do without one).
    // On failure prints one line naming the file and the reason on standard
    // error and returns false.
    bool Open();
    bool IsOn() const { return m_iFd >= 0; }
    void Close();

    // A beam or say frame text sent in this cycle; several in one cycle are
    // kept one after the other. Ignored while the trace is off.
    void NoteBeam(const std::string& sText) { Note(m_Beam, sText); }
    void NoteSay(const std::string& sText) { Note(m_Say, sText); }

    // Writes the line of this cycle and forgets the cycle's beam and say texts.
    // command is the joint command just sent; iMotionState the role's Motion_State.
    void Write(const WorldModel& world, const MsgParse& parse, int iMotionState, const std::string& command);

    // Builds the line (with its newline, then a terminating zero) into the
    // buffer; returns its length.
    std::size_t Format(const WorldModel& world, const MsgParse& parse, int iMotionState,
                       const std::string& command);
    const char* Line() const { return m_aLine; }

    // Longest text kept per string field; longer ones are cut there.
    enum { MAX_FIELD_TEXT = 256, LINE_SIZE = 8192 };

private:
    struct NoteText {
        char aText[MAX_FIELD_TEXT];
        std::size_t nLen = 0;
        bool bSet = false;
    };
    void Note(NoteText& note, const std::string& sText);

    std::string m_sPath;
    int m_iFd;
    NoteText m_Beam;
    NoteText m_Say;
    char m_aLine[LINE_SIZE];
};

// Enumerator names of the fall state and the role's motion state; "?" for a
// value outside the enumeration.
const char* FallStateName(int iFall);
const char* MotionStateName(int iState);

extern Tracer tracer;

#endif
