// Helpers of the end-to-end play tests: the practice peer run as a child
// process, a scripted client that speaks the server framing to it, and small
// readers for the perceptor texts it sends. Header only, shared by
// play_peer_test.cpp and play_launcher_test.cpp.
#ifndef PLAY_SUPPORT_H
#define PLAY_SUPPORT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testpeer.h"

namespace play {

// The folder of the agent executable, where the practice peer is built too.
inline std::string BuildDir()
{
    std::string agent = AGENT_BINARY;
    std::size_t slash = agent.rfind('/');
    return slash == std::string::npos ? std::string(".") : agent.substr(0, slash);
}

inline std::string PeerBinary() { return BuildDir() + "/practice-peer"; }

// tools/play of the source tree the tests belong to.
inline std::string LauncherScript() { return std::string(TEST_DATA_DIR) + "/../../tools/play"; }

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline int Count(const std::string& s, const std::string& what)
{
    int n = 0;
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size()))
        ++n;
    return n;
}

// Polls cond every 20 ms for at most timeoutMs.
template <typename Cond>
bool WaitFor(Cond cond, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (cond())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The practice peer as a child process on a port of the OS's choosing.
class PeerRun {
public:
    bool Start(std::vector<std::string> args)
    {
        args.insert(args.begin(), "--port=0");
        if (!proc.Start(args, PeerBinary()))
            return false;
        static const std::regex kListening("practice-peer listening on 127\\.0\\.0\\.1:([0-9]+)");
        return WaitFor([&] {
            std::smatch m;
            std::string out = proc.Output();
            if (!std::regex_search(out, m, kListening))
                return false;
            port = std::atoi(m[1].str().c_str());
            return port > 0;
        }, 10000);
    }

    AgentProcess proc;
    int port = 0;
};

// A scripted agent: connects to 127.0.0.1 and speaks the length-prefixed framing.
class Client {
public:
    Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() { Close(); }

    bool Connect(int port)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        return connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }

    bool SendRaw(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    bool Send(const std::string& text) { return SendRaw(TestPeer::Frame(text)); }

    // Exactly n bytes within timeoutMs.
    bool ReadBytes(std::string& out, std::size_t n, int timeoutMs)
    {
        out.clear();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < n) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            char buf[65536];
            std::size_t want = n - out.size() < sizeof buf ? n - out.size() : sizeof buf;
            ssize_t got = recv(fd, buf, want, 0);
            if (got <= 0)
                return false;
            out.append(buf, static_cast<std::size_t>(got));
        }
        return true;
    }

    // One frame: a 4-byte big-endian length, then exactly that many bytes of text.
    bool Read(std::string& text, int timeoutMs = 5000)
    {
        std::string header;
        if (!ReadBytes(header, 4, timeoutMs))
            return false;
        const unsigned char* h = reinterpret_cast<const unsigned char*>(header.data());
        uint32_t len = (uint32_t(h[0]) << 24) | (uint32_t(h[1]) << 16) | (uint32_t(h[2]) << 8) | h[3];
        if (len > 16379)
            return false;
        return ReadBytes(text, len, timeoutMs);
    }

    // True when the peer closed the connection within timeoutMs (frames before are skipped).
    bool WaitClosed(int timeoutMs)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[65536];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            ssize_t got = recv(fd, buf, sizeof buf, 0);
            if (got <= 0)
                return true;
        }
        return false;
    }

    void Close()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    int fd = -1;
};

// A number that follows `key` in msg, e.g. Number(msg, "(t ") for the game time.
inline bool Number(const std::string& msg, const std::string& key, double& v)
{
    std::size_t p = msg.find(key);
    if (p == std::string::npos)
        return false;
    v = std::strtod(msg.c_str() + p + key.size(), nullptr);
    return true;
}

inline bool JointAngle(const std::string& msg, const std::string& perceptor, double& v)
{
    return Number(msg, "(HJ (n " + perceptor + ") (ax ", v);
}

struct Pol {
    double d = 0, h = 0, v = 0;
};

// The polar triple that follows `key` in the vision block, e.g. "(F1L " or
// "(P (team Opp) (id 1) (head ".
inline bool SeenPolar(const std::string& msg, const std::string& key, Pol& pol)
{
    std::size_t see = msg.find("(See ");
    if (see == std::string::npos)
        return false;
    std::size_t p = msg.find(key + "(pol ", see);
    if (p == std::string::npos)
        return false;
    std::istringstream in(msg.substr(p + key.size() + 5));
    return static_cast<bool>(in >> pol.d >> pol.h >> pol.v);
}

} // namespace play

#endif
