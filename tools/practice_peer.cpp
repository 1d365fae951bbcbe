// practice-peer: a stand-in for the 3D soccer simulation server, for trying agents
// without one. It speaks the server's framing (4-byte big-endian length, then the
// text), answers scene and init, and sends every agent a perceptor message in the
// real server's notation every 20 ms (or, with --lockstep, as soon as the agent
// has answered the last one). There is no physics: a robot stays where its beam
// put it, the ball lies on the centre spot, and the joints follow the commanded
// speeds kinematically (radians per second, clamped, integrated per cycle).
// The game clock starts with the first agent's scene message and afresh once
// every agent has gone (with --lockstep every agent has a clock of its own, one
// cycle per message it was sent).
//
// Usage: practice-peer [--port=N] [--script=MODE@SECONDS,...] [--lockstep]
//                      [--full-view] [--cycles=N] [--idle-timeout=SECONDS]
//                      [--exit-when-idle] [--quiet]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;
const double kCycle = 0.02;            // seconds per simulation cycle
const double kMaxSpeed = 6.14;         // rad/s, the effectors' limit
const double kCameraHeight = 0.55;     // metres, camera of a standing robot
const double kViewHalfAngle = 60.0;    // degrees, half of the 120-degree cone (both ways)
const uint32_t kMaxFrame = 16379;      // longest frame accepted from an agent
const size_t kMaxPending = 1 << 20;    // unsent bytes before a client is dropped
const long kHearDelay = 3;             // cycles from a say to its hearing

volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

// Joints in the order the real server lists them, with their perceptor and
// effector names and ranges in degrees; the last two are the toes of robot type 4.
struct JointSpec {
    const char* perceptor;
    const char* effector;
    double lo, hi;
};
const int kBodyJoints = 22;
const int kAllJoints = 24;
const int kRightToe = 22, kLeftToe = 23;
const JointSpec kJoints[kAllJoints] = {
    {"hj1", "he1", -120, 120},  {"hj2", "he2", -45, 45},
    {"raj1", "rae1", -120, 120}, {"raj2", "rae2", -95, 1},
    {"raj3", "rae3", -120, 120}, {"raj4", "rae4", -1, 90},
    {"laj1", "lae1", -120, 120}, {"laj2", "lae2", -1, 95},
    {"laj3", "lae3", -120, 120}, {"laj4", "lae4", -90, 1},
    {"rlj1", "rle1", -90, 1},    {"rlj2", "rle2", -45, 25},
    {"rlj3", "rle3", -25, 100},  {"rlj4", "rle4", -130, 1},
    {"rlj5", "rle5", -45, 75},   {"rlj6", "rle6", -25, 45},
    {"llj1", "lle1", -90, 1},    {"llj2", "lle2", -25, 45},
    {"llj3", "lle3", -25, 100},  {"llj4", "lle4", -130, 1},
    {"llj5", "lle5", -45, 75},   {"llj6", "lle6", -45, 25},
    {"rlj7", "rle7", -1, 70},    {"llj7", "lle7", -1, 70},
};

struct Flag {
    const char* name;
    double x, y, z;
};
// Landmarks in the server's frame: field 30 x 20 m, goals 2.1 m wide, 0.8 m high.
const Flag kFlags[8] = {
    {"F1L", -15, 10, 0},  {"G1L", -15, 1.05, 0.8}, {"G2L", -15, -1.05, 0.8}, {"F2L", -15, -10, 0},
    {"F1R", 15, 10, 0},   {"G1R", 15, 1.05, 0.8},  {"G2R", 15, -1.05, 0.8},  {"F2R", 15, -10, 0},
};
const double kBall[3] = {0, 0, 0.042};

// Parts of another robot that vision names, as offsets from its position
// (forward, left, up) in metres, head first as the real server lists them.
struct BodyPart {
    const char* name;
    double fwd, left, up;
};
const BodyPart kBodyParts[5] = {
    {"head", 0, 0, kCameraHeight}, {"rlowerarm", 0.05, -0.1, 0.3}, {"llowerarm", 0.05, 0.1, 0.3},
    {"rfoot", 0.02, -0.055, 0.02}, {"lfoot", 0.02, 0.055, 0.02},
};
// The robot's own lower arms, as the real server shows them to a standing robot.
const char kOwnArms[] = "(rlowerarm (pol 0.19 -36.00 -23.70)) (llowerarm (pol 0.18 34.40 -24.40))";

struct ModeAt {
    std::string mode;
    double seconds;
};

struct Options {
    int port = 3100;
    std::vector<ModeAt> script = {{"BeforeKickOff", 0}, {"PlayOn", 3}};
    bool lockstep = false;
    bool fullView = false;
    long cycles = 0;           // 0: no limit
    double idleTimeout = 10;   // seconds an agent may stay silent; 0: no limit
    bool quiet = false;
    bool exitWhenIdle = false; // end once every agent served so far has gone
};

struct Heard {
    long at;                // the hearer's message index that carries it
    std::string team;       // the speaker's team
    std::string direction;  // "self" or the speaker's bearing from the hearer's body heading
    std::string text;       // what was said
};

struct Client {
    int fd = -1;
    std::string in;      // bytes received, not yet framed
    std::string out;     // bytes to send
    bool scene = false;  // scene message received
    bool inited = false; // init accepted
    bool announced = false; // game state with unum and side sent
    bool awaitingAnswer = false; // lockstep: a message went out, no joint command back yet
    bool dropped = false;
    std::string dropReason;
    double lastHeard = 0; // when the agent last sent anything (monotonic seconds)
    std::string team;
    int unum = 0;
    bool left = true;
    double x = 0, y = 0, heading = 0; // server frame, heading in degrees
    int robotType = 0;   // from the scene message: 0 to 4; -1: a scene of no known robot
    bool hetero = false; // the heterogeneous scene was asked for
    double angle[kAllJoints] = {0};   // degrees
    double speed[kAllJoints] = {0};   // rad/s
    bool driven[kAllJoints] = {false};
    long syncs = 0;      // (syn) received after a joint command
    int Joints() const { return robotType == 4 ? kAllJoints : kBodyJoints; }
    long cycle = 0;      // messages sent
    long beams = 0, says = 0, refused = 0, commands = 0;
    std::vector<Heard> pendingHear;
};

std::string Fixed2(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

double Normalize(double a) {
    if (!std::isfinite(a)) return 0;
    a = std::fmod(a, 360.0);
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return a;
}

bool ParseDouble(const std::string& s, double& v) {
    char* end = nullptr;
    errno = 0;
    v = std::strtod(s.c_str(), &end);
    return end != s.c_str() && *end == '\0' && errno == 0 && std::isfinite(v);
}

void Usage(FILE* to) {
    std::fprintf(to,
        "usage: practice-peer [--port=N] [--script=MODE@SECONDS,...] [--lockstep] [--full-view]\n"
        "                     [--cycles=N] [--idle-timeout=SECONDS] [--exit-when-idle] [--quiet]\n"
        "  --port=N          listen on 127.0.0.1:N (default 3100; 0 picks a free port)\n"
        "  --script=...      play modes with the game-clock second they start at\n"
        "                    (default BeforeKickOff@0,PlayOn@3; the clock starts with the\n"
        "                    first agent, and again after the last one has gone)\n"
        "  --lockstep        send each next message as soon as the agent has answered\n"
        "  --full-view       show every landmark, the ball and every robot whatever the heading\n"
        "  --cycles=N        serve each agent N messages, then close its connection\n"
        "  --idle-timeout=S  drop an agent that sends nothing for S seconds (default 10; 0: never)\n"
        "  --exit-when-idle  end once every agent served so far has gone\n"
        "  --quiet           print only the listening line and the summary\n");
}

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* key, std::string& v) {
            std::string k = std::string(key) + "=";
            if (a.compare(0, k.size(), k) != 0) return false;
            v = a.substr(k.size());
            return true;
        };
        std::string v;
        if (a == "--lockstep") o.lockstep = true;
        else if (a == "--full-view") o.fullView = true;
        else if (a == "--quiet") o.quiet = true;
        else if (a == "--exit-when-idle") o.exitWhenIdle = true;
        else if (value("--port", v)) {
            double p;
            if (!ParseDouble(v, p) || p < 0 || p > 65535 || p != std::floor(p)) {
                std::fprintf(stderr, "practice-peer: bad port '%s'\n", v.c_str());
                return false;
            }
            o.port = static_cast<int>(p);
        } else if (value("--cycles", v)) {
            double c;
            if (!ParseDouble(v, c) || c < 0 || c > 1e12 || c != std::floor(c)) {
                std::fprintf(stderr, "practice-peer: bad cycle count '%s'\n", v.c_str());
                return false;
            }
            o.cycles = static_cast<long>(c);
        } else if (value("--idle-timeout", v)) {
            double t;
            if (!ParseDouble(v, t) || t < 0 || t > 1e6) {
                std::fprintf(stderr, "practice-peer: bad idle time-out '%s'\n", v.c_str());
                return false;
            }
            o.idleTimeout = t;
        } else if (value("--script", v)) {
            o.script.clear();
            size_t pos = 0;
            for (;;) {
                size_t comma = v.find(',', pos);
                std::string item = v.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                size_t at = item.find('@');
                double t = 0;
                if (item.empty() || at == std::string::npos || at == 0 ||
                    item.find_first_of(" ()") != std::string::npos ||
                    !ParseDouble(item.substr(at + 1), t) || t < 0) {
                    std::fprintf(stderr, "practice-peer: bad script item '%s' (want MODE@SECONDS)\n",
                                 item.c_str());
                    return false;
                }
                o.script.push_back({item.substr(0, at), t});
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
            std::stable_sort(o.script.begin(), o.script.end(),
                             [](const ModeAt& a, const ModeAt& b) { return a.seconds < b.seconds; });
        } else if (a == "--help" || a == "-h") {
            Usage(stdout);
            std::exit(0);
        } else {
            std::fprintf(stderr, "practice-peer: unknown option '%s'\n", a.c_str());
            Usage(stderr);
            return false;
        }
    }
    return true;
}

class Peer {
public:
    explicit Peer(const Options& o) : opt_(o) {}

    bool Listen() {
        listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
        if (listenFd_ < 0) return Fail("socket");
        int one = 1;
        setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(opt_.port));
        if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) return Fail("bind");
        if (listen(listenFd_, 32) < 0) return Fail("listen");
        socklen_t len = sizeof addr;
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
        SetNonBlocking(listenFd_);
        std::printf("practice-peer listening on 127.0.0.1:%d%s%s\n", ntohs(addr.sin_port),
                    opt_.lockstep ? " (lockstep)" : "", opt_.fullView ? " (full view)" : "");
        std::fflush(stdout);
        return true;
    }

    void Run() {
        double next = 0;
        while (!gStop) {
            std::vector<pollfd> fds;
            fds.push_back({listenFd_, POLLIN, 0});
            for (auto& c : clients_) {
                short ev = POLLIN;
                if (!c->out.empty()) ev |= POLLOUT;
                fds.push_back({c->fd, ev, 0});
            }
            // Wake at the next cycle, and at least every 100 ms for the idle check.
            int timeoutMs = 100;
            if (!opt_.lockstep && clockRunning_) {
                double wait = next - Now();
                timeoutMs = wait <= 0 ? 0 : std::min(100, static_cast<int>(wait * 1000) + 1);
            }
            int n = poll(fds.data(), fds.size(), timeoutMs);
            if (n < 0 && errno != EINTR) break;
            if (n > 0) {
                for (size_t i = 1; i < fds.size(); ++i) {
                    Client& c = *clients_[i - 1];
                    if (!c.dropped && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) Read(c);
                    if (!c.dropped && (fds[i].revents & POLLOUT)) Flush(c);
                }
                if (fds[0].revents & POLLIN) Accept();
            }
            if (!opt_.lockstep) {
                if (!clockRunning_ && AnyScene()) {
                    clockRunning_ = true;
                    next = Now();
                }
                if (clockRunning_ && Now() >= next) {
                    for (auto& c : clients_)
                        if (!c->dropped && c->scene) SendCycle(*c, tick_);
                    ++tick_;
                    next += kCycle;
                    if (Now() > next + 1.0) next = Now(); // do not race to catch up after a stall
                }
            } else {
                for (auto& c : clients_)
                    if (!c->dropped && c->scene && !c->awaitingAnswer) SendCycle(*c, c->cycle);
            }
            DropSilent();
            Reap();
            // Once every agent has gone the clock starts afresh with the next one.
            if (clients_.empty() && clockRunning_) {
                clockRunning_ = false;
                tick_ = 0;
            }
            if (opt_.exitWhenIdle && everServed_ && clients_.empty()) break;
        }
        for (auto& c : clients_) Drop(*c, "peer stopped");
        Reap();
        Summary();
    }

private:
    bool Fail(const char* what) {
        std::fprintf(stderr, "practice-peer: %s: %s\n", what, std::strerror(errno));
        return false;
    }

    static void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

    static double Now() {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return ts.tv_sec + ts.tv_nsec * 1e-9;
    }

    bool AnyScene() const {
        for (const auto& c : clients_)
            if (!c->dropped && c->scene) return true;
        return false;
    }

    void Accept() {
        for (;;) {
            int fd = accept(listenFd_, nullptr, nullptr);
            if (fd < 0) return;
            SetNonBlocking(fd);
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto c = std::make_unique<Client>();
            c->fd = fd;
            c->lastHeard = Now();
            Log("agent connected (fd %d)\n", fd);
            clients_.push_back(std::move(c));
        }
    }

    template <typename... A>
    void Log(const char* fmt, A... a) {
        if (opt_.quiet) return;
        std::printf(fmt, a...);
        std::fflush(stdout);
    }

    void Read(Client& c) {
        char buf[65536];
        for (;;) {
            ssize_t n = recv(c.fd, buf, sizeof buf, 0);
            if (n > 0) {
                c.lastHeard = Now();
                c.in.append(buf, static_cast<size_t>(n));
                if (!TakeFrames(c)) return;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            Gone(c, n == 0 || errno == ECONNRESET);
            return;
        }
    }

    // Cuts complete frames out of the input; false when the client was dropped.
    bool TakeFrames(Client& c) {
        size_t pos = 0;
        while (c.in.size() - pos >= 4) {
            const unsigned char* h = reinterpret_cast<const unsigned char*>(c.in.data() + pos);
            uint32_t len = (uint32_t(h[0]) << 24) | (uint32_t(h[1]) << 16) | (uint32_t(h[2]) << 8) | h[3];
            if (len > kMaxFrame) {
                ++c.refused;
                Drop(c, "oversized frame");
                return false;
            }
            if (c.in.size() - pos - 4 < len) break;
            HandleFrame(c, c.in.substr(pos + 4, len));
            pos += 4 + len;
            if (c.dropped) return false;
        }
        c.in.erase(0, pos);
        return true;
    }

    static bool StartsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

    void HandleFrame(Client& c, const std::string& msg) {
        if (StartsWith(msg, "(scene ")) {
            c.scene = true;
            c.hetero = false;
            c.robotType = -1;
            // The standard robot, or one of the five types of the heterogeneous scene.
            if (msg == "(scene rsg/agent/nao/nao.rsg)") c.robotType = 0;
            for (int t = 0; t <= 4; ++t) {
                if (msg == "(scene rsg/agent/nao/nao_hetero.rsg " + std::to_string(t) + ")") {
                    c.robotType = t;
                    c.hetero = true;
                }
            }
            Log("agent fd %d: scene %s\n", c.fd, msg.c_str());
            return;
        }
        if (StartsWith(msg, "(init ")) {
            HandleInit(c, msg);
            return;
        }
        if (StartsWith(msg, "(beam ")) {
            HandleBeam(c, msg);
            return;
        }
        if (StartsWith(msg, "(say ")) {
            HandleSay(c, msg);
            return;
        }
        // Anything else is the cycle's joint command (possibly empty).
        if (!HandleJoints(c, msg)) ++c.refused;
        ++c.commands;
        c.awaitingAnswer = false;
    }

    static bool ReadWordAfter(const std::string& msg, const char* key, std::string& word) {
        size_t p = msg.find(key);
        if (p == std::string::npos) return false;
        p += std::strlen(key);
        size_t e = msg.find(')', p);
        if (e == std::string::npos) return false;
        word = msg.substr(p, e - p);
        return true;
    }

    bool SideTaken(bool left) const {
        for (const auto& s : sides_)
            if (s.second.left == left) return true;
        return false;
    }

    void HandleInit(Client& c, const std::string& msg) {
        std::string unumText, team;
        double want = 0;
        if (c.inited || !ReadWordAfter(msg, "(unum ", unumText) || !ParseDouble(unumText, want) ||
            !ReadWordAfter(msg, "(teamname ", team) || team.empty() ||
            team.find_first_of(" ()") != std::string::npos) {
            ++c.refused;
            Log("agent fd %d: init refused: %s\n", c.fd, msg.c_str());
            return;
        }
        auto side = sides_.find(team);
        if (side == sides_.end()) {
            if (sides_.size() >= 2) {
                ++c.refused;
                Drop(c, "a third team is not served");
                return;
            }
            side = sides_.emplace(team, Team{!SideTaken(true), {}}).first;
        }
        std::set<int>& used = side->second.unums;
        int n = (want >= 1 && want < 12) ? static_cast<int>(want) : 0;
        if (n != 0 && used.count(n)) n = 0;
        if (n == 0)
            for (int k = 1; k <= 11; ++k)
                if (!used.count(k)) {
                    n = k;
                    break;
                }
        if (n == 0) {
            ++c.refused;
            Drop(c, "team is full");
            return;
        }
        used.insert(n);
        c.team = team;
        c.unum = n;
        c.left = side->second.left;
        c.inited = true;
        // Before its first beam a robot stands at a spot of its own half, facing the other goal.
        double sign = c.left ? -1 : 1;
        c.x = sign * (1.0 + n);
        c.y = 0;
        c.heading = c.left ? 0 : 180;
        Log("agent fd %d: team %s unum %d side %s\n", c.fd, team.c_str(), n, c.left ? "left" : "right");
    }

    void HandleBeam(Client& c, const std::string& msg) {
        double v[3];
        const char* p = msg.c_str() + 6;
        char* end = nullptr;
        for (double& d : v) {
            d = std::strtod(p, &end);
            if (end == p || !std::isfinite(d)) {
                ++c.refused;
                return;
            }
            p = end;
        }
        ++c.beams;
        if (!c.inited) return;
        std::string mode = ModeOf(ClockSeconds(c));
        if (mode != "BeforeKickOff" && mode != "Goal_Left" && mode != "Goal_Right")
            return; // beams act only before kick-off and after a goal
        // Beams are given in the team's frame, kept inside its own half;
        // rotation 0 faces the opponent goal.
        double x = std::max(-15.0, std::min(0.0, v[0]));
        double y = std::max(-10.0, std::min(10.0, v[1]));
        if (c.left) {
            c.x = x;
            c.y = y;
            c.heading = Normalize(v[2]);
        } else {
            c.x = -x;
            c.y = -y;
            c.heading = Normalize(v[2] + 180);
        }
    }

    void HandleSay(Client& c, const std::string& msg) {
        if (msg.size() < 7 || msg.back() != ')' || !c.inited) {
            ++c.refused;
            return;
        }
        ++c.says;
        std::string text = msg.substr(5, msg.size() - 6);
        for (auto& other : clients_) {
            if (other->dropped || !other->inited) continue;
            std::string dir = "self";
            if (other.get() != &c) {
                double dx = c.x - other->x, dy = c.y - other->y;
                dir = Fixed2(Normalize(std::atan2(dy, dx) * 180 / kPi - other->heading));
            }
            // Heard in the message sent kHearDelay cycles after the one this say answers.
            other->pendingHear.push_back({other->cycle - 1 + kHearDelay, c.team, dir, text});
        }
    }

    bool HandleJoints(Client& c, const std::string& msg) {
        bool ok = true;
        size_t p = 0;
        while ((p = msg.find('(', p)) != std::string::npos) {
            // "(syn)": the agent's end of the cycle for a server in sync mode.
            if (msg.compare(p, 5, "(syn)") == 0) {
                ++c.syncs;
                p += 5;
                continue;
            }
            size_t sp = msg.find(' ', p);
            size_t e = msg.find(')', p);
            if (sp == std::string::npos || e == std::string::npos || sp > e) {
                ok = false;
                break;
            }
            std::string name = msg.substr(p + 1, sp - p - 1);
            double v;
            std::string num = msg.substr(sp + 1, e - sp - 1);
            int j = -1;
            for (int k = 0; k < c.Joints(); ++k)
                if (name == kJoints[k].effector) j = k;
            if (j < 0 || !ParseDouble(num, v)) {
                ok = false;
            } else {
                c.speed[j] = std::max(-kMaxSpeed, std::min(kMaxSpeed, v));
                c.driven[j] = true;
            }
            p = e + 1;
        }
        return ok;
    }

    // Seconds on the clock that scripts the play modes: the shared clock, or in
    // lockstep the agent's own count of messages.
    double ClockSeconds(const Client& c) const { return (opt_.lockstep ? c.cycle : tick_) * kCycle; }

    std::string ModeOf(double t) const {
        std::string mode = opt_.script.empty() ? "BeforeKickOff" : opt_.script[0].mode;
        for (const auto& m : opt_.script)
            if (t >= m.seconds) mode = m.mode;
        return mode;
    }

    // Goals so far: every scripted goal mode that has begun scores for its side.
    int GoalsAt(double t, const char* mode) const {
        int n = 0;
        for (const auto& m : opt_.script)
            if (t >= m.seconds && m.mode == mode) ++n;
        return n;
    }

    // Game time stands at 0 until the play mode first leaves BeforeKickOff.
    double GameTimeAt(double t) const {
        for (const auto& m : opt_.script)
            if (m.mode != "BeforeKickOff") return t > m.seconds ? t - m.seconds : 0;
        return 0;
    }

    // Direction of a point (x, y, z) from the camera of c as the real server
    // writes it: distance, horizontal angle from the camera heading (body
    // heading plus neck yaw), vertical angle above the camera's level.
    void Polar(const Client& c, double x, double y, double z, double& dist, double& h, double& v) const {
        double camYaw = c.heading + c.angle[0];
        double dx = x - c.x, dy = y - c.y, dz = z - kCameraHeight;
        double flat = std::sqrt(dx * dx + dy * dy);
        dist = std::sqrt(flat * flat + dz * dz);
        h = Normalize(std::atan2(dy, dx) * 180 / kPi - camYaw);
        v = std::atan2(dz, flat) * 180 / kPi;
    }

    // The "(pol ...)" of a point, empty when it lies outside the view cone.
    std::string Pol(const Client& c, double x, double y, double z) const {
        double d, h, v;
        Polar(c, x, y, z, d, h, v);
        if (!opt_.fullView && (std::fabs(h) > kViewHalfAngle || std::fabs(v) > kViewHalfAngle)) return "";
        return "(pol " + Fixed2(d) + " " + Fixed2(h) + " " + Fixed2(v) + ")";
    }

    void SendCycle(Client& c, long clockCycle) {
        if (opt_.cycles > 0 && c.cycle >= opt_.cycles) {
            Drop(c, "cycle limit reached");
            return;
        }
        // Joints move at the speeds sent in the last command, within their ranges.
        for (int j = 0; j < c.Joints(); ++j) {
            c.angle[j] += c.speed[j] * kCycle * 180 / kPi;
            c.angle[j] = std::max(kJoints[j].lo, std::min(kJoints[j].hi, c.angle[j]));
        }
        double t = clockCycle * kCycle;
        std::string gameTime = Fixed2(GameTimeAt(t));
        std::string m;
        m.reserve(2048);
        m += "(time (now " + Fixed2(10.0 + t) + "))";
        m += "(GS ";
        if (c.inited && !c.announced) {
            m += "(unum " + std::to_string(c.unum) + ") (team " + (c.left ? "left" : "right") + ") ";
            c.announced = true;
        }
        m += "(sl " + std::to_string(GoalsAt(t, "Goal_Left")) + ") (sr " + std::to_string(GoalsAt(t, "Goal_Right")) +
             ") (t " + gameTime + ") (pm " + ModeOf(t) + "))";
        for (size_t i = 0; i < c.pendingHear.size();) {
            if (c.pendingHear[i].at > c.cycle) {
                ++i;
                continue;
            }
            const Heard& h = c.pendingHear[i];
            m += "(hear " + h.team + " " + gameTime + " " + h.direction + " " + h.text + ")";
            c.pendingHear.erase(c.pendingHear.begin() + static_cast<long>(i));
        }
        m += "(GYR (n torso) (rt 0.00 0.00 0.00))(ACC (n torso) (a 0.00 0.00 9.81))";
        auto joint = [&](int j) { m += std::string("(HJ (n ") + kJoints[j].perceptor + ") (ax " + Fixed2(c.angle[j]) + "))"; };
        joint(0);
        joint(1);
        if (c.cycle % 3 == 0 && c.inited) m += Vision(c);
        const bool toes = c.robotType == 4;
        for (int j = 2; j < kBodyJoints; ++j) {
            joint(j);
            if (j == 14) m += "(FRP (n rf) (c 0.00 -0.01 -0.01) (f 0.00 0.00 22.50))";
            if (j == 20) m += "(FRP (n lf) (c 0.00 -0.01 -0.01) (f 0.00 0.00 22.50))";
            // The toes of type 4, each with its own foot pressure, after the ankle roll.
            if (j == 15 && toes) {
                m += "(FRP (n rf1) (c 0.00 -0.00 -0.01) (f 0.00 0.00 9.50))";
                joint(kRightToe);
            }
            if (j == 21 && toes) {
                m += "(FRP (n lf1) (c 0.00 -0.00 -0.01) (f 0.00 0.00 9.50))";
                joint(kLeftToe);
            }
        }
        QueueFrame(c, m);
        ++c.cycle;
        everServed_ = true;
        c.awaitingAnswer = true;
    }

    std::string Vision(const Client& c) const {
        std::string v = "(See";
        for (const auto& f : kFlags) {
            std::string pol = Pol(c, f.x, f.y, f.z);
            if (!pol.empty()) v += std::string(" (") + f.name + " " + pol + ")";
        }
        std::string ball = Pol(c, kBall[0], kBall[1], kBall[2]);
        if (!ball.empty()) v += " (B " + ball + ")";
        v += " (P (team " + c.team + ") (id " + std::to_string(c.unum) + ") " + kOwnArms + ")";
        for (const auto& o : clients_) {
            if (o.get() == &c || o->dropped || !o->inited) continue;
            double cs = std::cos(o->heading * kPi / 180), sn = std::sin(o->heading * kPi / 180);
            std::string parts;
            for (const auto& b : kBodyParts) {
                std::string pol = Pol(c, o->x + b.fwd * cs - b.left * sn, o->y + b.fwd * sn + b.left * cs, b.up);
                if (!pol.empty()) parts += std::string(" (") + b.name + " " + pol + ")";
            }
            if (!parts.empty())
                v += " (P (team " + o->team + ") (id " + std::to_string(o->unum) + ")" + parts + ")";
        }
        return v + ")";
    }

    void QueueFrame(Client& c, const std::string& text) {
        uint32_t n = htonl(static_cast<uint32_t>(text.size()));
        c.out.append(reinterpret_cast<const char*>(&n), 4);
        c.out += text;
        if (c.out.size() > kMaxPending) {
            Drop(c, "agent does not read its messages");
            return;
        }
        Flush(c);
    }

    void Flush(Client& c) {
        while (!c.out.empty()) {
            ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (n > 0) {
                c.out.erase(0, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            Gone(c, n < 0 && (errno == EPIPE || errno == ECONNRESET));
            return;
        }
    }

    // The connection ended or failed; an agent that went away with a frame
    // half sent vanished mid-frame, whichever end noticed first.
    void Gone(Client& c, bool closedByAgent) {
        if (!c.in.empty()) Drop(c, "agent vanished mid-frame");
        else if (closedByAgent) Drop(c, "agent closed the connection");
        else Drop(c, "connection failed");
    }

    void DropSilent() {
        if (opt_.idleTimeout <= 0) return;
        double now = Now();
        for (auto& c : clients_)
            if (!c->dropped && now - c->lastHeard > opt_.idleTimeout) Drop(*c, "agent stopped answering");
    }

    void Drop(Client& c, const char* why) {
        if (c.dropped) return;
        c.dropped = true;
        c.dropReason = why;
        // Its uniform number is free again; a team without agents gives up its side.
        if (c.inited) {
            auto side = sides_.find(c.team);
            if (side != sides_.end()) {
                side->second.unums.erase(c.unum);
                if (side->second.unums.empty()) sides_.erase(side);
            }
        }
        Log("agent fd %d (%s %d): %s\n", c.fd, c.team.empty() ? "-" : c.team.c_str(), c.unum, why);
    }

    void Reap() {
        for (size_t i = 0; i < clients_.size();) {
            if (clients_[i]->dropped) {
                close(clients_[i]->fd);
                finished_.push_back(std::move(clients_[i]));
                clients_.erase(clients_.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
    }

    void Summary() {
        std::printf("practice-peer summary: %zu agent(s)\n", finished_.size());
        for (const auto& c : finished_) {
            int driven = 0;
            for (bool d : c->driven) driven += d;
            std::string who = c->inited ? c->team + " " + std::to_string(c->unum) + " (" +
                                              (c->left ? "left" : "right") + ")"
                                        : "(no init)";
            std::string robot = !c->scene             ? "no scene"
                                : c->robotType < 0      ? "robot type unknown"
                                : c->hetero             ? "robot type " + std::to_string(c->robotType) + " (nao_hetero.rsg)"
                                                        : "robot type 0 (nao.rsg)";
            std::printf("  %s: cycles %ld, commands %ld, beams %ld, says %ld, joints driven %d, "
                        "frames refused %ld, %s, syn %ld, ended: %s\n",
                        who.c_str(), c->cycle, c->commands, c->beams, c->says, driven, c->refused,
                        robot.c_str(), c->syncs, c->dropReason.c_str());
        }
        std::fflush(stdout);
    }

    struct Team {
        bool left;
        std::set<int> unums; // uniform numbers in use
    };

    const Options& opt_;
    int listenFd_ = -1;
    long tick_ = 0;              // cycles of the shared clock
    bool clockRunning_ = false;  // the shared clock starts with the first scene
    bool everServed_ = false;
    std::vector<std::unique_ptr<Client>> clients_;
    std::vector<std::unique_ptr<Client>> finished_;
    std::map<std::string, Team> sides_;
};

} // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!ParseOptions(argc, argv, opt)) return 2;
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    Peer peer(opt);
    if (!peer.Listen()) return 1;
    peer.Run();
    return 0;
}
