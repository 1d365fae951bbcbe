// agent-latency: end-to-end response time of the agent through loopback.
//
// Plays the server's part: listens on 127.0.0.1 (a free port), starts the agent,
// sends it real perceptor messages one at a time and times each answer (the
// cycle's joint command, after any init, beam or say frames). The same run times
// a plain echo peer — a child process that sends every frame straight back — as
// the floor of what loopback and two context switches cost.
//
// All three processes run on one CPU by default (the one this program starts
// on), so the agent and the echo see the same wake-up path: unpinned, the
// scheduler's placement of a sleeping process (another core, another CCX, a
// core waking from idle) moves the round trip between about 20 and 80 us from
// run to run for either peer alike, which measures the machine, not the agent.
// --no-pin leaves placement to the scheduler.
//
// After the timed cycles the agent alone goes on to --memory-cycles messages
// (default 100 000); its resident memory is read from /proc at 10 000 and at
// the end, and its peak (VmHWM).
//
// Usage: agent-latency [--cycles=N] [--memory-cycles=N] [--no-pin] [--agent=PATH] [--messages=FILE]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

double NowUs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool ReadAll(int fd, char* p, size_t n, int timeoutMs) {
    while (n > 0) {
        pollfd pfd{fd, POLLIN, 0};
        int r = poll(&pfd, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        ssize_t got = read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool SendFrame(int fd, const std::string& text) {
    uint32_t n = htonl(static_cast<uint32_t>(text.size()));
    std::string frame(reinterpret_cast<const char*>(&n), 4);
    frame += text;
    return WriteAll(fd, frame.data(), frame.size());
}

bool ReadFrame(int fd, std::string& text, int timeoutMs = 10000) {
    unsigned char h[4];
    if (!ReadAll(fd, reinterpret_cast<char*>(h), 4, timeoutMs)) return false;
    uint32_t n = (uint32_t(h[0]) << 24) | (uint32_t(h[1]) << 16) | (uint32_t(h[2]) << 8) | h[3];
    if (n > (1u << 20)) return false;
    text.resize(n);
    return n == 0 || ReadAll(fd, &text[0], n, timeoutMs);
}

int ListenLoopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || listen(fd, 1) < 0) return -1;
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

int AcceptWithin(int lfd, int timeoutMs) {
    pollfd pfd{lfd, POLLIN, 0};
    if (poll(&pfd, 1, timeoutMs) <= 0) return -1;
    int fd = accept(lfd, nullptr, nullptr);
    int one = 1;
    if (fd >= 0) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool IsCycleAnswer(const std::string& f) {
    return f.compare(0, 6, "(init ") != 0 && f.compare(0, 6, "(beam ") != 0 && f.compare(0, 5, "(say ") != 0 &&
           f.compare(0, 7, "(scene ") != 0;
}

struct Stats {
    double p50, p99, max;
};

Stats Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))]; };
    return {at(0.50), at(0.99), v.back()};
}

// Echo child: connects like an agent and sends every frame straight back.
void RunEcho(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) _exit(1);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string f;
    while (ReadFrame(fd, f, 30000))
        if (!SendFrame(fd, f)) break;
    _exit(0);
}

// Sends the next `cycles` messages (going on from `next`, round the capture).
bool Measure(int fd, const std::vector<std::string>& msgs, size_t& next, int cycles, bool agent,
             std::vector<double>& out) {
    std::string f;
    out.clear();
    out.reserve(static_cast<size_t>(cycles));
    for (int i = 0; i < cycles; ++i) {
        const std::string& m = msgs[next];
        next = (next + 1) % msgs.size();
        double t0 = NowUs();
        if (!SendFrame(fd, m)) return false;
        do {
            if (!ReadFrame(fd, f)) return false;
        } while (agent && !IsCycleAnswer(f));
        out.push_back(NowUs() - t0);
    }
    return true;
}

// A field of /proc/<pid>/status in kB; -1 when unreadable.
long StatusKb(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const size_t n = std::strlen(key);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    int cycles = 10000;
    int memoryCycles = 100000;
    bool pin = true;
    std::string agentPath = AGENT_BINARY;
    std::string messages = MESSAGES_FILE;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--cycles=", 0) == 0) cycles = std::max(1, std::atoi(a.c_str() + 9));
        else if (a.rfind("--memory-cycles=", 0) == 0) memoryCycles = std::max(0, std::atoi(a.c_str() + 16));
        else if (a == "--no-pin") pin = false;
        else if (a.rfind("--agent=", 0) == 0) agentPath = a.substr(8);
        else if (a.rfind("--messages=", 0) == 0) messages = a.substr(11);
        else {
            std::fprintf(stderr, "usage: agent-latency [--cycles=N] [--memory-cycles=N] [--no-pin] [--agent=PATH] "
                                 "[--messages=FILE]\n");
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> msgs;
    std::ifstream in(messages);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') msgs.push_back(line);
    if (msgs.empty()) {
        std::fprintf(stderr, "agent-latency: no messages in %s\n", messages.c_str());
        return 1;
    }

    // One CPU for this process and, inherited, for both children.
    int cpu = -1;
    if (pin) {
        cpu = sched_getcpu();
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        if (cpu < 0 || sched_setaffinity(0, sizeof set, &set) != 0) {
            std::fprintf(stderr, "agent-latency: cannot pin to a CPU, running unpinned\n");
            cpu = -1;
        }
    }

    // The agent, its printed lines discarded.
    int port = 0;
    int lfd = ListenLoopback(port);
    if (lfd < 0) return 1;
    pid_t agentPid = fork();
    if (agentPid == 0) {
        freopen("/dev/null", "w", stdout);
        std::string p = "--port=" + std::to_string(port);
        execl(agentPath.c_str(), agentPath.c_str(), "--host=127.0.0.1", p.c_str(), "--unum=3", (char*)nullptr);
        _exit(127);
    }
    int afd = AcceptWithin(lfd, 10000);
    std::string scene;
    if (afd < 0 || !ReadFrame(afd, scene)) {
        std::fprintf(stderr, "agent-latency: the agent did not connect (%s)\n", agentPath.c_str());
        kill(agentPid, SIGKILL);
        return 1;
    }
    close(lfd);

    // The echo floor.
    int eport = 0;
    int elfd = ListenLoopback(eport);
    pid_t echoPid = fork();
    if (echoPid == 0) RunEcho(eport);
    int efd = AcceptWithin(elfd, 10000);
    close(elfd);

    std::vector<double> a, e;
    // Warm both up, then measure them alternately in blocks so both see the same machine.
    std::vector<double> warm;
    size_t nextA = 0, nextE = 0;
    bool ok = Measure(afd, msgs, nextA, 200, true, warm) && Measure(efd, msgs, nextE, 200, false, warm);
    std::vector<double> blockA, blockE;
    const int block = 500;
    for (int done = 0; ok && done < cycles; done += block) {
        int n = std::min(block, cycles - done);
        ok = Measure(afd, msgs, nextA, n, true, blockA) && Measure(efd, msgs, nextE, n, false, blockE);
        a.insert(a.end(), blockA.begin(), blockA.end());
        e.insert(e.end(), blockE.begin(), blockE.end());
    }
    close(efd);
    waitpid(echoPid, nullptr, 0);

    // Memory: the agent alone, on to memoryCycles messages in all.
    const int timedDone = 200 + cycles;
    const long rssTimed = ok ? StatusKb(agentPid, "VmRSS:") : -1;
    int done = timedDone;
    std::vector<double> rest;
    if (ok && done < memoryCycles) {
        ok = Measure(afd, msgs, nextA, memoryCycles - done, true, rest);
        done = memoryCycles;
    }
    const long rssEnd = ok ? StatusKb(agentPid, "VmRSS:") : -1;
    const long hwm = ok ? StatusKb(agentPid, "VmHWM:") : -1;
    close(afd);
    int st = 0;
    waitpid(agentPid, &st, 0);
    if (!ok) {
        std::fprintf(stderr, "agent-latency: a peer stopped answering\n");
        return 1;
    }
    Stats sa = Summarise(a), se = Summarise(e);
    std::printf("cycles %d, messages from %s, %s\n", cycles, messages.c_str(),
                cpu >= 0 ? ("all on cpu " + std::to_string(cpu)).c_str() : "unpinned");
    if (done > timedDone)
        std::printf("agent memory: rss %ld kB after %d cycles, %ld kB after %d, growth %ld kB, peak %ld kB\n",
                    rssTimed, timedDone, rssEnd, done, rssEnd - rssTimed, hwm);
    else
        std::printf("agent memory: rss %ld kB after %d cycles, peak %ld kB\n", rssEnd, done, hwm);
    std::printf("agent  p50 %.1f us  p99 %.1f us  max %.1f us\n", sa.p50, sa.p99, sa.max);
    std::printf("echo   p50 %.1f us  p99 %.1f us  max %.1f us\n", se.p50, se.p99, se.max);
    std::printf("latency p99 agent %.1f us echo %.1f us ratio %.2f\n", sa.p99, se.p99, sa.p99 / se.p99);
    return 0;
}
