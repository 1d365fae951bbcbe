/*
 * Turns the server's byte stream into frames, and frames into a SimState. ReadFrame cuts whole
 * messages out of the received bytes; ApplySimFrame then reads the game state, the header that
 * tells a full scene from a change, and the node tree, flattened into a vector. The parsers share
 * one cursor that each moves past what it has read, so their order must follow the frame's layout.
 * A full scene stores node indices in the SimState and later change frames look poses up by them,
 * so one stream's frames must go to the same SimState in order of arrival.
 */
#include "simmonitor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void SkipSpace(const char*& p, const char* end) {
    while (p < end && IsSpace(*p)) ++p;
}

// A bare word: up to a space or a parenthesis.
std::string ReadWord(const char*& p, const char* end) {
    // Yields an empty word and does not move when p stands on a parenthesis, so loops must deal
    // with parentheses first or they would never advance.
    const char* start = p;
    while (p < end && !IsSpace(*p) && *p != '(' && *p != ')') ++p;
    return std::string(start, p);
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Skips a balanced list whose '(' p points at; false when it does not close.
bool SkipList(const char*& p, const char* end) {
    // For "(a (b) c) d" the depth runs 1, 2, 1, 0 and p ends just after the last parenthesis,
    // before " d".
    int depth = 0;
    for (; p < end; ++p) {
        if (*p == '(') ++depth;
        else if (*p == ')' && --depth == 0) { ++p; return true; }
    }
    return false;
}

// Parses a number of a word; false when the word is not one.
bool ToDouble(const std::string& word, double& value) {
    if (word.empty()) return false;
    char* stop = nullptr;
    value = std::strtod(word.c_str(), &stop);
    // Trailing characters, infinities and NaN are refused, so times and poses stay finite. value
    // may be overwritten even when the result is false.
    return *stop == '\0' && std::isfinite(value);
}

bool ToInt(const std::string& word, int& value) {
    double d = 0;
    // The limits make the cast to int well defined; a fraction is cut off, so 2.9 gives 2. On
    // failure value is left alone, which callers use to keep a default.
    if (!ToDouble(word, d) || d < -1e9 || d > 1e9) return false;
    value = static_cast<int>(d);
    return true;
}

// The game state part: ((key values...)(key values...)...). Only the keys present change.
struct EnvPart {
    // A flag is set only when its key came with a usable value, so a missing or malformed entry
    // leaves the earlier state in force.
    bool haveTime = false, haveMode = false, haveModes = false;
    bool haveScoreLeft = false, haveScoreRight = false, haveTeamLeft = false, haveTeamRight = false;
    double time = 0;
    int mode = 0, scoreLeft = 0, scoreRight = 0;
    std::string teamLeft, teamRight;
    std::vector<std::string> modes;
};

bool ParseEnv(const char*& p, const char* end, EnvPart& env) {
    SkipSpace(p, end);
    if (p >= end || *p != '(') return false;
    ++p;
    for (;;) {
        SkipSpace(p, end);
        if (p >= end) return false;
        if (*p == ')') { ++p; return true; }
        if (*p != '(') { ReadWord(p, end); continue; }
        // Remembers the opening parenthesis, so that an entry found to hold a nested list can be
        // skipped from its start as a whole.
        const char* list = p;
        ++p;
        std::string key = ReadWord(p, end);
        std::vector<std::string> values;
        for (;;) {
            SkipSpace(p, end);
            if (p >= end) return false;
            if (*p == ')') { ++p; break; }
            if (*p == '(') {  // nested values are not used: skip the whole entry
                p = list;
                if (!SkipList(p, end)) return false;
                // With key and values cleared, the entry matches none of the tests below and the
                // outer loop goes on to the next one.
                values.clear();
                key.clear();
                break;
            }
            values.push_back(ReadWord(p, end));
        }
        // Tested before the single-value check because this list may have any length. An entry
        // such as (team_left) without a value is passed over there and the old name stays.
        if (key == "play_modes") {
            env.modes = values;
            env.haveModes = true;
        } else if (values.size() != 1) {
            continue;
        } else if (key == "time") {
            env.haveTime = ToDouble(values[0], env.time);
        } else if (key == "play_mode") {
            env.haveMode = ToInt(values[0], env.mode);
        } else if (key == "score_left") {
            env.haveScoreLeft = ToInt(values[0], env.scoreLeft);
        } else if (key == "score_right") {
            env.haveScoreRight = ToInt(values[0], env.scoreRight);
        } else if (key == "team_left") {
            env.teamLeft = values[0];
            env.haveTeamLeft = true;
        } else if (key == "team_right") {
            env.teamRight = values[0];
            env.haveTeamRight = true;
        }
    }
}

enum class Mesh { None, Robot, Ball };

struct SceneNode {
    // Index in the node vector, -1 at the top level. A parent is stored before its children, so
    // this is always smaller than the node's own index.
    int parent = -1;
    bool hasTransform = false;
    double m[16] = {};
    Mesh mesh = Mesh::None;
    char side = '?';
    int unum = 0;
    int type = 0;
};

// Applies one attribute list "(name args...)" to node; p points after the name.
bool ParseAttribute(const std::string& name, const char*& p, const char* end, SceneNode* node) {
    std::vector<std::string> args;
    for (;;) {
        SkipSpace(p, end);
        if (p >= end) return false;
        if (*p == ')') { ++p; break; }
        if (*p == '(') {
            if (!SkipList(p, end)) return false;
            continue;
        }
        args.push_back(ReadWord(p, end));
    }
    // An attribute outside any node has been read past by now, so the cursor is right even though
    // nothing is stored.
    if (!node) return true;
    if (name == "SLT") {
        // A matrix of the wrong size or with a bad number does not reject the frame; the node just
        // stays without a transform. Parsing into a local array first keeps a half-read matrix out
        // of the node.
        if (args.size() != 16) return true;
        double m[16];
        for (int i = 0; i < 16; ++i)
            if (!ToDouble(args[i], m[i])) return true;
        std::copy(m, m + 16, node->m);
        node->hasTransform = true;
    } else if (name == "load" && !args.empty()) {
        if (StartsWith(args[0], "models/naobody")) {
            node->mesh = Mesh::Robot;
            // naobodyK.obj: K is the robot type.
            const char c = args[0].size() > 14 ? args[0][14] : '0';
            // The prefix "models/naobody" has 14 characters, so index 14 is the one after it:
            // "models/naobody3.obj" gives 3, and "models/naobody.obj" gives 0, as '.' is no digit.
            node->type = c >= '0' && c <= '9' ? c - '0' : 0;
        }
        else if (StartsWith(args[0], "models/soccerball")) node->mesh = Mesh::Ball;
    } else if (name == "resetMaterials") {
        for (const std::string& a : args) {
            if (a == "matLeft") node->side = 'L';
            else if (a == "matRight") node->side = 'R';
            else if (StartsWith(a, "matNum")) ToInt(a.substr(6), node->unum);
        }
    }
    return true;
}

// The scene graph: a list of nested (nd [type] (attribute ...)... (nd ...)...) nodes, read into
// nodes in document order.
bool ParseScene(const char*& p, const char* end, std::vector<SceneNode>& nodes) {
    nodes.clear();
    SkipSpace(p, end);
    if (p >= end) return true;  // no scene part
    if (*p != '(') return false;
    ++p;
    // Indices of the nodes not yet closed, innermost last; indices stay valid when nodes grows and
    // moves its elements. ParseAttribute consumes its own closing parenthesis, so one met in this
    // loop ends a node, or the whole scene when none is open. For ((nd TRF (nd StaticMesh))) node
    // 0 gets parent -1 and node 1 gets parent 0.
    std::vector<int> open;
    for (;;) {
        SkipSpace(p, end);
        if (p >= end) return false;
        if (*p == ')') {
            ++p;
            if (open.empty()) return true;
            open.pop_back();
            continue;
        }
        if (*p != '(') { ReadWord(p, end); continue; }  // a node's type
        ++p;
        std::string name = ReadWord(p, end);
        if (name == "nd") {
            SceneNode node;
            node.parent = open.empty() ? -1 : open.back();
            open.push_back(static_cast<int>(nodes.size()));
            nodes.push_back(node);
        } else if (!ParseAttribute(name, p, end, open.empty() ? nullptr : &nodes[open.back()])) {
            return false;
        }
    }
}

SimRobot Pose(const double* m) {
    SimRobot r;
    // Elements 12 to 14 hold the position. The heading comes from the axis in elements 4 and 5:
    // (0, 1) gives 90 degrees, (1, 0) gives 0.
    r.x = m[12];
    r.y = m[13];
    r.z = m[14];
    r.heading = std::atan2(m[5], m[4]) * 180.0 / M_PI;
    r.upz = m[10];
    return r;
}

}  // namespace

bool ApplySimFrame(const std::string& frame, SimState& state) {
    const char* p = frame.c_str();
    const char* end = p + frame.size();
    // Everything is parsed into locals before state is touched, so each return of false leaves
    // state as it was.
    EnvPart env;
    if (!ParseEnv(p, end, env)) return false;
    SkipSpace(p, end);
    bool full = false;
    if (p < end) {
        if (*p != '(') return false;
        // A second cursor reads the kind, because SkipList needs p still on the opening
        // parenthesis.
        const char* header = p + 1;
        std::string kind = ReadWord(header, end);
        if (kind != "RSG" && kind != "RDS") return false;
        full = kind == "RSG";
        if (!SkipList(p, end)) return false;
    }
    std::vector<SceneNode> nodes;
    if (!ParseScene(p, end, nodes)) return false;

    // The names must be stored before the mode is looked up, as one frame can bring both. An index
    // outside the list is shown as its number, so mode 3 with no names yet becomes "3".
    if (env.haveModes) state.playModes = env.modes;
    if (env.haveTime) state.time = env.time;
    if (env.haveMode) {
        if (env.mode >= 0 && env.mode < static_cast<int>(state.playModes.size()))
            state.playMode = state.playModes[env.mode];
        else
            state.playMode = std::to_string(env.mode);
    }
    if (env.haveScoreLeft) state.scoreLeft = env.scoreLeft;
    if (env.haveScoreRight) state.scoreRight = env.scoreRight;
    if (env.haveTeamLeft) state.teamLeft = env.teamLeft;
    if (env.haveTeamRight) state.teamRight = env.teamRight;
    state.full = full;

    if (full) {
        struct Found { SimRobot robot; int node; };
        std::vector<Found> found;
        state.haveBall = false;
        state.ballNode = -1;
        for (const SceneNode& n : nodes) {
            if (n.mesh == Mesh::None || n.parent < 0) continue;
            // The ball's transform is right above its mesh; a robot's torso two levels above.
            int t = n.mesh == Mesh::Ball ? n.parent : nodes[n.parent].parent;
            // If mesh node 5 has parent 4 and that has parent 3, a ball takes its pose from node 4
            // and a robot from node 3. A mesh too close to the root gives -1 and is left out.
            if (t < 0 || !nodes[t].hasTransform) continue;
            if (n.mesh == Mesh::Ball) {
                state.haveBall = true;
                state.ballNode = t;
                state.bx = nodes[t].m[12];
                state.by = nodes[t].m[13];
                state.bz = nodes[t].m[14];
            } else {
                SimRobot r = Pose(nodes[t].m);
                r.side = n.side;
                r.unum = n.unum;
                r.type = n.type;
                found.push_back({r, t});
            }
        }
        // Each robot is sorted together with its node index, which keeps robots and robotNodes
        // parallel. A side other than 'L' sorts with the right, and equal keys keep document
        // order.
        std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
            int sa = a.robot.side == 'L' ? 0 : 1, sb = b.robot.side == 'L' ? 0 : 1;
            return sa != sb ? sa < sb : a.robot.unum < b.robot.unum;
        });
        state.robots.clear();
        state.robotNodes.clear();
        for (const Found& f : found) {
            state.robots.push_back(f.robot);
            state.robotNodes.push_back(f.node);
        }
        state.nodeCount = static_cast<int>(nodes.size());
        state.haveScene = true;
        state.inSync = true;
    } else if (nodes.empty()) {
        // No scene part: nothing moved.
    } else if (!state.haveScene || static_cast<int>(nodes.size()) != state.nodeCount) {
        // The game state above is already updated, but the poses are still those of an earlier
        // frame, so callers must check inSync before using them.
        state.inSync = false;
    } else {
        state.inSync = true;
        for (size_t i = 0; i < state.robots.size(); ++i) {
            // In range because the node count equals that of the full scene the index came from.
            const SceneNode& n = nodes[state.robotNodes[i]];
            if (!n.hasTransform) continue;
            SimRobot r = Pose(n.m);
            // Pose fills in only position and attitude, so side, number and type are carried over
            // from the full scene.
            r.side = state.robots[i].side;
            r.unum = state.robots[i].unum;
            r.type = state.robots[i].type;
            state.robots[i] = r;
        }
        if (state.ballNode >= 0 && nodes[state.ballNode].hasTransform) {
            const double* m = nodes[state.ballNode].m;
            state.bx = m[12];
            state.by = m[13];
            state.bz = m[14];
        }
    }
    return true;
}

SimMonitor::~SimMonitor() { Close(); }

void SimMonitor::Close() {
    // May be called repeatedly. closed_ is left as it is, so Closed() still answers after
    // ReadFrame has shut a broken stream.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

bool SimMonitor::Connect(const std::string& host, int port, std::string& error, int timeoutMs) {
    // Drops any earlier connection and its leftover bytes, so the new stream starts at a frame
    // boundary.
    Close();
    closed_ = false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (port < 1 || port > 65535 || inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        error = "not an IPv4 address and port: " + host + ":" + std::to_string(port);
        return false;
    }
    const std::string where = host + ":" + std::to_string(port);
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error = std::string("cannot open a socket: ") + std::strerror(errno);
        return false;
    }
    int flags = fcntl(fd_, F_GETFL, 0);
    // Non-blocking for the connect only: it returns at once with EINPROGRESS, and poll can then
    // enforce the timeout.
    fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd pfd{fd_, POLLOUT, 0};
        rc = ::poll(&pfd, 1, timeoutMs);
        if (rc == 0) {
            Close();
            error = "nothing answers at " + where + " within " + std::to_string(timeoutMs) + " ms";
            return false;
        }
        int soerr = 0;
        socklen_t len = sizeof soerr;
        // A socket also becomes writable when connecting fails, so the real outcome is read here
        // and put into errno for the message below.
        getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soerr, &len);
        rc = soerr == 0 ? 0 : -1;
        errno = soerr;
    }
    if (rc != 0) {
        // The message is built before Close, which could change errno.
        error = "cannot connect to " + where + ": " + std::strerror(errno);
        Close();
        return false;
    }
    // Blocking again, so that Send waits for room in the socket buffer instead of failing with
    // EAGAIN.
    fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    int one = 1;
    // Turns off Nagle's algorithm, so short commands are not held back to be merged.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

bool SimMonitor::Send(const std::string& command) {
    if (fd_ < 0) return false;
    // The length counts the text only: "(reqfullstate)" has 14 characters, so 18 bytes go out,
    // beginning 00 00 00 0E.
    uint32_t n = htonl(static_cast<uint32_t>(command.size()));
    std::string data(reinterpret_cast<const char*>(&n), 4);
    data += command;
    size_t sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a broken connection into an error return instead of SIGPIPE.
        ssize_t k = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            closed_ = true;
            return false;
        }
        sent += static_cast<size_t>(k);
    }
    return true;
}

bool SimMonitor::ReadFrame(std::string& frame, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole call, so a frame that trickles in over many reads cannot stretch
    // the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Frames larger than this mean the stream lost its framing.
    const uint32_t maxFrame = 64u << 20;
    for (;;) {
        if (buffer_.size() >= 4) {
            uint32_t n = 0;
            std::memcpy(&n, buffer_.data(), 4);
            n = ntohl(n);
            if (n > maxFrame) {
                closed_ = true;
                Close();
                return false;
            }
            // A length of 5 needs 9 bytes in the buffer. Until they are there nothing is removed,
            // so a timeout loses no data and the next call carries on.
            if (buffer_.size() >= 4 + static_cast<size_t>(n)) {
                frame.assign(buffer_, 4, n);
                buffer_.erase(0, 4 + static_cast<size_t>(n));
                return true;
            }
        }
        // Checked after the buffer, so whole frames received before the connection closed are
        // still handed out.
        if (fd_ < 0 || closed_) return false;
        int wait = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        // A deadline already past still allows one poll without waiting, which picks up data that
        // is ready.
        if (wait < 0) wait = 0;
        pollfd pfd{fd_, POLLIN, 0};
        int rc = ::poll(&pfd, 1, wait);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        char chunk[65536];
        ssize_t k = ::recv(fd_, chunk, sizeof chunk, 0);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            closed_ = true;
            return false;
        }
        buffer_.append(chunk, static_cast<size_t>(k));
    }
}
