// sim-monitor: samples the simulation server's monitor stream and prints one JSON line per sample;
// lines read from standard input are sent to the server as trainer commands.
#include "simmonitor.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The handler only sets this flag, as little else is allowed inside a signal handler; the main
// loop tests it once per turn, and leaving that way gives status 0.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

const char* kUsage =
    "usage: sim-monitor [--host=IP] [--port=N] [--interval=S] [--wait=S]\n"
    "  Connects to the monitor port (default 127.0.0.1:3200) and prints one JSON line per sample\n"
    "  of the state, every S seconds of game time (--interval, default 0.2; every S seconds\n"
    "  of wall time while the game clock stands), and at every change of play mode or score.\n"
    "  It follows the stream's change frames, asking for a full scene only when one does not\n"
    "  fit the last (a robot came or went), so it keeps up at any speed of the server.\n"
    "  Each line read from standard input is sent to the server as a command, e.g.\n"
    "  (playMode PlayOn). Ends at the end of its input, on Ctrl-C or SIGTERM (status 0), when\n"
    "  the server closes the connection (1), or when it cannot connect or no frame arrives\n"
    "  within --wait seconds (default 5) (2).\n";

// JSON string of a name from the server (team or play mode names are plain words).
std::string Quote(const std::string& s) {
    // Quotes and backslashes get a backslash in front, and control characters are dropped, so a
    // name cannot break the one-line JSON. The cast to unsigned keeps bytes from 0x80 up, which a
    // signed char would turn negative and so drop.
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out + "\"";
}

// Builds the whole line in memory and writes it in one go. Names are appended as strings rather
// than formatted into buf, so their length is not bound by its 256 bytes.
void PrintSample(const SimState& s, double wall) {
    std::string line;
    char buf[256];
    std::snprintf(buf, sizeof buf, "{\"wall\":%.3f,\"t\":%.2f,\"pm\":", wall, s.time);
    line += buf;
    line += Quote(s.playMode);
    std::snprintf(buf, sizeof buf, ",\"sl\":%d,\"sr\":%d,\"tl\":", s.scoreLeft, s.scoreRight);
    line += buf;
    line += Quote(s.teamLeft) + ",\"tr\":" + Quote(s.teamRight) + ",\"ball\":";
    if (s.haveBall) {
        std::snprintf(buf, sizeof buf, "[%.4f,%.4f,%.4f]", s.bx, s.by, s.bz);
        line += buf;
    } else {
        line += "null";
    }
    line += ",\"robots\":[";
    for (size_t i = 0; i < s.robots.size(); ++i) {
        const SimRobot& r = s.robots[i];
        std::snprintf(buf, sizeof buf,
                      "%s{\"side\":\"%c\",\"unum\":%d,\"x\":%.4f,\"y\":%.4f,\"z\":%.4f,"
                      "\"heading\":%.2f,\"upz\":%.3f,\"type\":%d}",
                      i ? "," : "", r.side == 'L' || r.side == 'R' ? r.side : '?', r.unum, r.x, r.y,
                      r.z, r.heading, r.upz, r.type);
        line += buf;
    }
    line += "]}\n";
    std::fputs(line.c_str(), stdout);
    // Flushing after each line lets a reader on a pipe see the sample at once instead of when the
    // stdio buffer fills.
    std::fflush(stdout);
}

// Accepts the text only if strtod used all of it: "0.2" passes, while "0.2s" and an empty text
// fail. value is written even on failure, so the result must be tested first.
bool Number(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    int port = 3200;
    double interval = 0.2, waitSeconds = 5;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        double v = 0;
        // Returns the text after the option name, or null when the argument does not start with
        // it: "--port=3100" gives "3100". The pointer goes into argv, not into the local copy a,
        // so it outlives this turn of the loop.
        auto value = [&](const char* name) -> const char* {
            size_t n = std::strlen(name);
            return a.compare(0, n, name) == 0 ? argv[i] + n : nullptr;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (const char* h = value("--host=")) {
            host = h;
        } else if (const char* p = value("--port=")) {
            // The range is tested before the cast, so the value fits an int; the last test turns
            // away fractions such as 3200.5.
            if (!Number(p, v) || v < 1 || v > 65535 || v != static_cast<int>(v)) {
                std::fprintf(stderr, "sim-monitor: --port must be a number from 1 to 65535, not '%s'\n", p);
                return 2;
            }
            port = static_cast<int>(v);
        } else if (const char* s = value("--interval=")) {
            // Written as !(interval > 0) so that "nan", which strtod accepts, is refused too.
            if (!Number(s, interval) || !(interval > 0) || interval > 3600) {
                std::fprintf(stderr, "sim-monitor: --interval must be seconds above 0, not '%s'\n", s);
                return 2;
            }
        } else if (const char* w = value("--wait=")) {
            if (!Number(w, waitSeconds) || !(waitSeconds > 0) || waitSeconds > 3600) {
                std::fprintf(stderr, "sim-monitor: --wait must be seconds above 0, not '%s'\n", w);
                return 2;
            }
        } else {
            std::fprintf(stderr, "sim-monitor: unknown option '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // With SIGPIPE ignored, writing to a closed pipe returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    SimMonitor monitor;
    std::string error;
    // The 3600 s limit on --wait keeps this product at 3,600,000 at most, well inside an int. The
    // clock for the first frame starts after this call, so connecting and waiting for a frame each
    // get the full time.
    if (!monitor.Connect(host, port, error, static_cast<int>(waitSeconds * 1000))) {
        std::fprintf(stderr, "sim-monitor: %s\n", error.c_str());
        return 2;
    }

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };

    // Lives across all frames, because a change frame carries only what differs and is applied on
    // top of the earlier state.
    SimState state;
    bool haveFrame = false, pending = false, haveSample = false;
    double lastSampleTime = 0, lastSampleWall = 0, requestWall = 0;
    double nextDue = 0;  // game time of the next sample: a fixed grid, so delays do not add up
    std::string lastMode;
    int lastScoreLeft = 0, lastScoreRight = 0;
    // Bytes of a line whose newline has not come yet stay here until a later read completes it.
    std::string input;
    bool inputOpen = true;
    while (!g_stop) {
        if (inputOpen) {
            pollfd in{0, POLLIN, 0};
            // A zero timeout keeps an idle standard input from delaying the server's frames; the
            // pause in each turn comes from ReadFrame.
            if (::poll(&in, 1, 0) > 0) {
                char buf[4096];
                ssize_t k = ::read(0, buf, sizeof buf);
                if (k <= 0) break;  // end of input ends the monitor
                input.append(buf, static_cast<size_t>(k));
                size_t eol;
                while ((eol = input.find('\n')) != std::string::npos) {
                    std::string command = input.substr(0, eol);
                    input.erase(0, eol + 1);
                    while (!command.empty() && (command.back() == '\r' || command.back() == ' '))
                        command.pop_back();
                    // When sending fails, Send has marked the connection closed, so this only
                    // leaves the line loop; ReadFrame then reports the closure once its buffered
                    // frames are used up.
                    if (!command.empty() && !monitor.Send(command)) break;
                }
            }
        }
        std::string frame;
        // The short 20 ms wait bounds how long a typed command or a stop signal goes unnoticed
        // while the server is silent.
        if (!monitor.ReadFrame(frame, 20)) {
            if (monitor.Closed()) {
                std::fprintf(stderr, "sim-monitor: the server closed the connection\n");
                return 1;
            }
            if (!haveFrame && now() > waitSeconds) {
                std::fprintf(stderr, "sim-monitor: no frame from %s:%d within %g s\n", host.c_str(),
                             port, waitSeconds);
                return 2;
            }
            continue;
        }
        if (!ApplySimFrame(frame, state)) continue;
        haveFrame = true;
        const double wall = now();
        if (state.full) pending = false;
        // Change frames list the nodes of the last full scene in its order; one that does not fit
        // it (a robot came or went) leaves the poses unknown until a full scene comes.
        if (!state.inSync) {
            // Asks once, then again only after more than a second of wall time without a full
            // scene, so a run of unfitting frames does not flood the server with requests.
            if (!pending || wall - requestWall > 1.0) {
                if (!monitor.Send("(reqfullstate)")) {
                    std::fprintf(stderr, "sim-monitor: the server closed the connection\n");
                    return 1;
                }
                pending = true;
                requestWall = wall;
            }
            continue;
        }
        // Compared with the last printed sample, not the last frame, so a change that arrives
        // while the poses are out of sync is still reported at the first usable frame.
        const bool changed = haveSample && (state.playMode != lastMode ||
                                            state.scoreLeft != lastScoreLeft ||
                                            state.scoreRight != lastScoreRight);
        // A frame within half a cycle (0.01 s) of the grid point is its sample: the server's clock
        // is a sum of cycle lengths and drifts from whole cycles by a little.
        const bool clockDue = state.time >= nextDue - 0.011;
        // With interval 0.2 and nextDue 1.0, a frame at 1.00 is printed and nextDue becomes
        // max(1.2, 1.1) = 1.2. After a jump to 5.00 it becomes max(1.4, 5.1) = 5.1, so missed grid
        // points are not made up one by one. A sample printed only for a change leaves nextDue
        // alone. The wall time test needs an unchanged game time, so it acts only while the clock
        // stands.
        const bool due = !haveSample || changed || clockDue ||
                         (state.time == lastSampleTime && wall - lastSampleWall >= interval);
        if (!due) continue;
        // The grid of game times stays fixed, so delays do not add up.
        if (clockDue) nextDue = std::max(nextDue + interval, state.time + interval / 2);
        PrintSample(state, wall);
        haveSample = true;
        lastSampleTime = state.time;
        lastSampleWall = wall;
        lastMode = state.playMode;
        lastScoreLeft = state.scoreLeft;
        lastScoreRight = state.scoreRight;
    }
    return 0;
}
