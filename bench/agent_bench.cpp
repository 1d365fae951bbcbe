// agent-bench: the cost of the agent's work per server cycle, over real messages.
//
//   BM_Parse            the perceptor parser alone, every message of every capture
//   BM_Cycle/standing   the whole in-process cycle over the standing capture
//   BM_Cycle/playon     the whole cycle over its play-on stretch only
//   BM_Cycle/ball_near, BM_Cycle/fall   the same over two more captures
//   BM_Cycle/standing_trace, BM_Cycle/playon_trace   the same as standing and
//                       playon with the cycle trace written to /dev/null
//   BM_Run/standing, BM_Run/playon      the agent's own Robot::Run, frames through a
//                       local socket pair: receive, the cycle, the sends, the flush
//   BM_Memory           100 000 cycles: resident memory at 10 000 and at the end
//
// Each benchmark reports the median and 99th percentile of single calls (p50_us,
// p99_us) beside Google Benchmark's mean, and the heap allocations per call. The
// agent's printed lines go to /dev/null (standard output reopened there, flushed
// once per cycle as the agent does); the report goes to the real output. Beam and
// say frames of the decision layer go out through a socket pair and are drained
// outside the timed part.
// This file replaces operator new/delete to count allocations; GCC 12 then reports
// the library's sized deletes as mismatched (a false positive).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "acthandle.h"
#include "connection.h"
#include "decision.h"
#include "msgparse.h"
#include "robot.h"
#include "skill.h"
#include "timer.h"
#include "trace.h"
#include "worldmodel.h"

// Heap allocations of the whole process, counted.
static std::atomic<unsigned long> gAllocs{0};
void* operator new(std::size_t n) {
    gAllocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

const char* const kCaptures[] = {"standing.txt", "ball_near.txt", "fall.txt", "hear.txt", "hear_self.txt",
                                 "rightside_leftmate.txt"};

std::vector<std::string> Load(const std::string& name, bool playOnOnly = false) {
    std::vector<std::string> v;
    std::ifstream in(std::string(CAPTURE_DIR) + "/" + name);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (playOnOnly && line.find("(pm PlayOn)") == std::string::npos) continue;
        v.push_back(line);
    }
    return v;
}

std::vector<std::string> AllMessages() {
    std::vector<std::string> all;
    for (const char* c : kCaptures) {
        auto v = Load(c);
        all.insert(all.end(), v.begin(), v.end());
    }
    return all;
}

// The far end of the agent's connection: a socket pair stands in for the
// server, so every frame the agent sends is really sent.
struct LocalPeer {
    int fd = -1;
    LocalPeer() {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::abort();
        connection.socket_fd = sv[0];
        fd = sv[1];
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~LocalPeer() {
        close(connection.socket_fd);
        connection.socket_fd = -1;
        close(fd);
    }
    void Send(const std::string& text) {
        std::string f(4, '\0');
        uint32_t n = htonl(static_cast<uint32_t>(text.size()));
        std::memcpy(&f[0], &n, 4);
        f += text;
        if (write(fd, f.data(), f.size()) != static_cast<ssize_t>(f.size())) std::abort();
    }
    // Throws away whatever the agent has sent.
    void Drain() {
        char buf[65536];
        while (read(fd, buf, sizeof buf) > 0) {
        }
    }
};

void ResetAgent() {
    robot = Robot();
    wm = WorldModel();
    SenseParse = MsgParse();
    ACT = ActHandle();
    timer = Timer();
    skill = Skill();
    decision = Decision();
}

// One in-process server cycle, as Robot::Run runs it after the receive and
// without sending the joint command (the init frame is left out); the trace
// line is written when a trace file is open.
inline void Cycle(const std::string& msg) {
    SenseParse.Parse(msg);
    wm.UpdateAll();
    ACT.ClearControl();
    timer.CheckTimer();
    if (wm.GetCmdType() == CMD_NONE) decision.Do();
    ACT.MakeCommand(robot.m_sCmd); // into the agent's own reused text, as Run does
    benchmark::DoNotOptimize(robot.m_sCmd.data());
    tracer.Write(wm, SenseParse, decision.Motion_State, robot.m_sCmd);
    std::cout.flush();
}

inline double NowUs() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Percentiles(benchmark::State& state, std::vector<double>& t) {
    if (t.empty()) return;
    std::sort(t.begin(), t.end());
    state.counters["p50_us"] = t[t.size() / 2];
    state.counters["p99_us"] = t[std::min(t.size() - 1, t.size() * 99 / 100)];
    state.counters["max_us"] = t.back();
}

void BM_Parse(benchmark::State& state) {
    static const std::vector<std::string> msgs = AllMessages();
    ResetAgent();
    size_t i = 0, bytes = 0;
    std::vector<double> t, perKb;
    t.reserve(1 << 20);
    perKb.reserve(1 << 20);
    unsigned long allocs0 = gAllocs.load();
    for (auto _ : state) {
        const std::string& m = msgs[i];
        double t0 = NowUs();
        SenseParse.Parse(m);
        const double dt = NowUs() - t0;
        t.push_back(dt);
        perKb.push_back(dt * 1024.0 / double(m.size()));
        bytes += m.size();
        if (++i == msgs.size()) i = 0;
    }
    state.counters["allocs_per_msg"] = double(gAllocs.load() - allocs0) / double(state.iterations());
    state.counters["messages"] = double(msgs.size());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    Percentiles(state, t);
    // Median time per kilobyte of message text (each message's time over its size).
    std::sort(perKb.begin(), perKb.end());
    if (!perKb.empty()) state.counters["p50_us_per_kb"] = perKb[perKb.size() / 2];
}
BENCHMARK(BM_Parse)->MinTime(2.0);

void BM_Cycle(benchmark::State& state, const char* capture, bool playOnOnly, bool traced = false) {
    const std::vector<std::string> msgs = Load(capture, playOnOnly);
    LocalPeer peer;
    ResetAgent();
    tracer.SetPath(traced ? "/dev/null" : "");
    if (!tracer.Open()) std::abort();
    // The stretch starts after the agent has seen its number and side.
    if (playOnOnly)
        for (const auto& m : Load(capture)) {
            Cycle(m);
            peer.Drain();
            if (m.find("(pm PlayOn)") != std::string::npos) break;
        }
    size_t i = 0;
    std::vector<double> t;
    t.reserve(1 << 20);
    unsigned long allocs0 = gAllocs.load();
    for (auto _ : state) {
        double t0 = NowUs();
        Cycle(msgs[i]);
        t.push_back(NowUs() - t0);
        if (++i == msgs.size()) i = 0;
        peer.Drain();
    }
    state.counters["allocs_per_cycle"] = double(gAllocs.load() - allocs0) / double(state.iterations());
    Percentiles(state, t);
    tracer.Close();
    tracer.SetPath("");
}
BENCHMARK_CAPTURE(BM_Cycle, standing, "standing.txt", false)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Cycle, standing_trace, "standing.txt", false, true)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Cycle, playon, "standing.txt", true)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Cycle, playon_trace, "standing.txt", true, true)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Cycle, ball_near, "ball_near.txt", false)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_Cycle, fall, "fall.txt", false)->MinTime(1.0);

// The agent's Robot::Run itself: one frame in, the cycle, every frame out.
// The frame is written and the answers drained outside the timed call.
void BM_Run(benchmark::State& state, const char* capture, bool playOnOnly) {
    const std::vector<std::string> msgs = Load(capture, playOnOnly);
    LocalPeer peer;
    ResetAgent();
    if (playOnOnly)
        for (const auto& m : Load(capture)) {
            peer.Send(m);
            if (!robot.Run()) std::abort();
            peer.Drain();
            if (m.find("(pm PlayOn)") != std::string::npos) break;
        }
    size_t i = 0;
    std::vector<double> t;
    t.reserve(1 << 20);
    unsigned long allocs = 0;
    for (auto _ : state) {
        peer.Send(msgs[i]);
        unsigned long a0 = gAllocs.load();
        double t0 = NowUs();
        bool ok = robot.Run();
        t.push_back(NowUs() - t0);
        allocs += gAllocs.load() - a0;
        if (!ok) {
            state.SkipWithError("Robot::Run failed");
            break;
        }
        if (++i == msgs.size()) i = 0;
        peer.Drain();
    }
    state.counters["allocs_per_cycle"] = double(allocs) / double(state.iterations());
    Percentiles(state, t);
}
BENCHMARK_CAPTURE(BM_Run, standing, "standing.txt", false)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Run, playon, "standing.txt", true)->MinTime(2.0);

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, std::strlen(key), key) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// Resident memory of this process (the benchmark's own sample vectors
// included, so the peak is not the agent's; agent-latency reads the agent's).
// What matters here is the growth from cycle 10 000 to 100 000, and the heap
// allocations in that stretch.
void BM_Memory(benchmark::State& state) {
    const std::vector<std::string> msgs = AllMessages();
    LocalPeer peer;
    for (auto _ : state) {
        ResetAgent();
        long rss10k = 0;
        unsigned long allocs10k = 0;
        for (int i = 0; i < 100000; ++i) {
            Cycle(msgs[static_cast<size_t>(i) % msgs.size()]);
            peer.Drain();
            if (i + 1 == 10000) {
                rss10k = StatusKb("VmRSS:");
                allocs10k = gAllocs.load();
            }
        }
        long rss100k = StatusKb("VmRSS:");
        state.counters["rss_kb_10k"] = double(rss10k);
        state.counters["rss_kb_100k"] = double(rss100k);
        state.counters["rss_growth_kb"] = double(rss100k - rss10k);
        state.counters["allocs_per_cycle"] = double(gAllocs.load() - allocs10k) / 90000.0;
    }
}
BENCHMARK(BM_Memory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The report goes to the real standard output; the agent's own lines to /dev/null.
    int realOut = dup(STDOUT_FILENO);
    std::ofstream report("/proc/self/fd/" + std::to_string(realOut));
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    benchmark::Initialize(&argc, argv);
    // Colours only on a terminal.
    benchmark::ConsoleReporter reporter(isatty(realOut) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                        : benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&report);
    reporter.SetErrorStream(&report);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
