// A short soak: 10 000 cycles of the real agent in normal play against the
// practice peer in lockstep mode (the next message goes out as soon as the
// agent has answered the last one). The agent must answer every message, end
// normally when the peer closes, and keep its resident memory flat.
// tools/soak runs the long version.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testpeer.h"

namespace {

const long kCycles = 10000;
const int kWaitMs = 20000;
const int kRunMs = 300000; // upper bound for the whole run, sanitizers included

#if defined(__SANITIZE_ADDRESS__)
const bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kAddressSanitizer = true;
#else
const bool kAddressSanitizer = false;
#endif
#else
const bool kAddressSanitizer = false;
#endif

// The practice peer is built into the same directory as the agent.
std::string PracticePeerBinary()
{
    std::string agent = AGENT_BINARY;
    std::size_t slash = agent.rfind('/');
    return (slash == std::string::npos ? std::string() : agent.substr(0, slash + 1)) + "practice-peer";
}

struct Resident {
    long total = -1; // VmRSS, kB
    long anon = -1;  // RssAnon, kB: heap and stacks, where a leak would show
    long reads = -1; // read calls so far: two per received frame (header, body)
};

// Resident memory of a running process; total -1 once it has ended.
Resident Sample(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    Resident r;
    std::ifstream io(dir + "/io");
    std::string line;
    while (std::getline(io, line))
        if (line.compare(0, 6, "syscr:") == 0)
            r.reads = std::stol(line.substr(6));
    std::ifstream status(dir + "/status");
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0)
            r.total = std::stol(line.substr(6));
        else if (line.compare(0, 8, "RssAnon:") == 0)
            r.anon = std::stol(line.substr(8));
    }
    return r;
}

// The port from the peer's "practice-peer listening on 127.0.0.1:PORT" line.
int WaitForListeningPort(const AgentProcess& peer, int timeoutMs)
{
    const std::string key = "listening on 127.0.0.1:";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string out = peer.Output();
        std::size_t at = out.find(key);
        if (at != std::string::npos && out.find('\n', at) != std::string::npos)
            return std::stoi(out.substr(at + key.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

} // namespace

TEST(Soak, TenThousandLockstepCyclesAnsweredWithFlatMemory)
{
    AgentProcess peer;
    ASSERT_TRUE(peer.Start({"--port=0", "--lockstep", "--cycles=" + std::to_string(kCycles), "--exit-when-idle",
                            "--quiet"},
                           PracticePeerBinary()))
        << PracticePeerBinary();
    const int port = WaitForListeningPort(peer, kWaitMs);
    ASSERT_GT(port, 0) << peer.Output() << peer.ErrorOutput();

    AgentProcess agent;
    ASSERT_TRUE(agent.Start({"--port=" + std::to_string(port)}));
    // Resident memory sampled while the agent plays (the samples only observe;
    // nothing is timed).
    std::vector<Resident> rss;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunMs);
    for (;;) {
        Resident kb = Sample(agent.Pid());
        if (kb.total <= 0 || kb.anon < 0 || kb.reads < 0 || std::chrono::steady_clock::now() > deadline)
            break;
        rss.push_back(kb);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(agent.Wait(kWaitMs), 0);
    EXPECT_EQ(peer.Wait(kWaitMs), 0);

    // Every message answered by a joint command, none refused, and the peer
    // ended the run.
    const std::string summary = peer.Output();
    const std::string counts =
        "cycles " + std::to_string(kCycles) + ", commands " + std::to_string(kCycles) + ",";
    EXPECT_NE(summary.find(counts), std::string::npos) << summary;
    EXPECT_NE(summary.find("frames refused 0, robot type 0 (nao.rsg), syn 0, ended: cycle limit reached"), std::string::npos) << summary;
    EXPECT_EQ(peer.ErrorOutput(), "");

    // The peer's close ends the agent's run normally.
    const std::string out = agent.Output();
    const std::string closing = " ReadCError! \nclosed connection to 127.0.0.1:" + std::to_string(port) + "\n";
    EXPECT_TRUE(out.size() >= closing.size() && out.compare(out.size() - closing.size(), closing.size(), closing) == 0)
        << out.substr(out.size() > 300 ? out.size() - 300 : 0);
    EXPECT_EQ(agent.ErrorOutput(), "");

    // Flat memory: from the first sample after cycle 1000 (start-up, the
    // first beams and the kick-off are over) to the last. The total also grows
    // by code pages first touched late in the run, so the check is on the
    // anonymous part.
    std::size_t from = 0;
    while (from < rss.size() && rss[from].reads < 2 * 1000)
        ++from;
    ASSERT_LT(from + 10, rss.size()) << "too few memory samples after start-up";
    const Resident first = rss[from];
    const Resident last = rss.back();
    long peak = 0;
    for (std::size_t i = from; i < rss.size(); ++i)
        peak = std::max(peak, rss[i].anon);
    std::cout << "soak: " << kCycles << " cycles, resident memory at cycle " << first.reads / 2 << " "
              << first.total << " kB (" << first.anon << " kB anonymous), at cycle " << last.reads / 2 << " "
              << last.total << " kB (" << last.anon << " kB anonymous), anonymous peak " << peak << " kB, "
              << rss.size() - from << " samples\n";
    if (kAddressSanitizer) {
        // The sanitizer's quarantine of freed memory grows the resident size
        // by design; its leak check at exit covers this build.
        return;
    }
    EXPECT_LE(peak - first.anon, 64) << "resident memory grew during play";
}
