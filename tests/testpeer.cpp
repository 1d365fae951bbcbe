/*
 * Gives tests a TCP server on the loopback interface that the agent can connect to, and a way to
 * run the agent as a child process and watch it. A test passes the port the kernel chose to the
 * child, accepts its connection, then exchanges length-prefixed frames over the one current client
 * socket. Waits with a time limit fix a steady-clock deadline first and give each inner step only
 * the time left, so retries do not extend the limit. Descriptors and the process id use -1 for
 * "none", which the methods test before acting.
 */
#include "testpeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef AGENT_BINARY
// execv does not search PATH, so this fallback names a file in the working directory.
#define AGENT_BINARY "agent"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative time-out as "wait forever"; once the deadline has
// passed, a caller still gets one immediate check.
int MsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// A file that cannot be opened reads as an empty string.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// mkstemp replaces the X's in place and creates the file. Only the name is kept, so the caller
// must unlink it; an empty string means failure.
std::string MakeTempFile(const char* tag)
{
    const char* dir = getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/agent-" + tag + "-XXXXXX";
    std::string path = pattern;
    int fd = mkstemp(&path[0]);
    if (fd < 0)
        return "";
    close(fd);
    return path;
}

} // namespace

// ---------------------------------------------------------------- TestPeer

TestPeer::TestPeer() : m_iListenFd(-1), m_iClientFd(-1), m_iPort(0)
{
    // The agent sends to a peer that may already have gone; a test must not die of SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    // Until set-up succeeds the members keep their initial values, so a failure shows as
    // Listening() false and port 0.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below writes the chosen one back into
    // addr.
    addr.sin_port = 0;
    socklen_t alen = sizeof(addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen) != 0) {
        close(fd);
        return;
    }
    m_iListenFd = fd;
    m_iPort = ntohs(addr.sin_port);
}

TestPeer::~TestPeer()
{
    CloseClient();
    StopListening();
}

// poll also reports a hang-up or error as an event, so true means that a read will not block, not
// that data is there.
bool TestPeer::WaitReadable(int fd, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p;
        p.fd = fd;
        p.events = POLLIN;
        p.revents = 0;
        int r = poll(&p, 1, MsLeft(deadline));
        if (r > 0)
            return true;
        if (r < 0 && errno == EINTR)
            continue;
        return false;
    }
}

bool TestPeer::Accept(int timeoutMs)
{
    if (m_iListenFd < 0 || !WaitReadable(m_iListenFd, timeoutMs))
        return false;
    int fd = accept(m_iListenFd, nullptr, nullptr);
    if (fd < 0)
        return false;
    // The previous connection is dropped only once a new one is in hand; a failed Accept leaves it
    // open.
    CloseClient();
    int one = 1;
    // Without this, TCP may hold back small writes and merge them, which would undo the pieces of
    // SendFrameSplit.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    m_iClientFd = fd;
    return true;
}

// A text of 300 bytes gets the header 0, 0, 1, 44, since 300 = 1 * 256 + 44.
std::string TestPeer::Frame(const std::string& text)
{
    uint32_t len = static_cast<uint32_t>(text.size());
    std::string out;
    out += static_cast<char>((len >> 24) & 0xff);
    out += static_cast<char>((len >> 16) & 0xff);
    out += static_cast<char>((len >> 8) & 0xff);
    out += static_cast<char>(len & 0xff);
    return out + text;
}

bool TestPeer::ReadBytes(std::string& bytes, std::size_t n, int timeoutMs)
{
    bytes.clear();
    if (m_iClientFd < 0)
        return false;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    while (bytes.size() < n) {
        if (!WaitReadable(m_iClientFd, MsLeft(deadline)))
            return false;
        // Never asks for more than is missing, so bytes of the next frame stay in the socket for
        // the next call.
        std::size_t want = n - bytes.size();
        if (want > sizeof(buf))
            want = sizeof(buf);
        ssize_t r = read(m_iClientFd, buf, want);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        bytes.append(buf, static_cast<std::size_t>(r));
    }
    return true;
}

// Header and body share one deadline. On failure text and m_vReceived stay unchanged, but bytes
// already read are gone from the stream.
bool TestPeer::ReadFrame(std::string& text, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string header;
    if (!ReadBytes(header, 4, MsLeft(deadline)))
        return false;
    // char may be signed: without the cast to unsigned char, a length byte of 200 would widen to
    // 0xffffffc8 and overwrite the higher bytes.
    uint32_t len = (static_cast<uint32_t>(static_cast<unsigned char>(header[0])) << 24) |
                   (static_cast<uint32_t>(static_cast<unsigned char>(header[1])) << 16) |
                   (static_cast<uint32_t>(static_cast<unsigned char>(header[2])) << 8) |
                   static_cast<uint32_t>(static_cast<unsigned char>(header[3]));
    std::string body;
    // An empty frame is valid and is recorded as an empty string.
    if (len > 0 && !ReadBytes(body, len, MsLeft(deadline)))
        return false;
    text = body;
    m_vReceived.push_back(body);
    return true;
}

bool TestPeer::WaitForClose(int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_iClientFd >= 0) {
        if (!WaitReadable(m_iClientFd, MsLeft(deadline)))
            return false;
        char c;
        // Peeking tells end of stream from data without taking the byte, which ReadFrame needs as
        // the start of the header.
        ssize_t r = recv(m_iClientFd, &c, 1, MSG_PEEK);
        if (r == 0)
            return true;
        if (r < 0)
            return errno == ECONNRESET;
        std::string text;
        if (!ReadFrame(text, MsLeft(deadline))) {
            // Either the stream ended inside a frame or the time is up.
            r = recv(m_iClientFd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
            // 0 is end of stream. With nothing pending, MSG_DONTWAIT makes recv return -1 instead
            // of blocking, and the result is false.
            return r == 0;
        }
    }
    return false;
}

bool TestPeer::SendRaw(const std::string& bytes)
{
    if (m_iClientFd < 0)
        return false;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the data, so the loop goes on from the first unsent byte.
        ssize_t r = send(m_iClientFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        sent += static_cast<std::size_t>(r);
    }
    return true;
}

bool TestPeer::SendFrame(const std::string& text)
{
    return SendRaw(Frame(text));
}

// The sizes count the header too. Text "abcd" makes 8 bytes, so pieces {2, 3} send 2, 3 and then
// the remaining 3, with the first cut inside the length.
bool TestPeer::SendFrameSplit(const std::string& text, const std::vector<std::size_t>& pieces,
                              int pauseMs)
{
    std::string frame = Frame(text);
    std::size_t pos = 0;
    for (std::size_t piece : pieces) {
        if (pos >= frame.size())
            break;
        // substr shortens a piece that reaches past the end, so pos never exceeds the frame size.
        std::string part = frame.substr(pos, piece);
        if (!SendRaw(part))
            return false;
        pos += part.size();
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    if (pos < frame.size())
        return SendRaw(frame.substr(pos));
    return true;
}

void TestPeer::CloseClient()
{
    if (m_iClientFd >= 0) {
        close(m_iClientFd);
        m_iClientFd = -1;
    }
}

void TestPeer::StopListening()
{
    if (m_iListenFd >= 0) {
        close(m_iListenFd);
        m_iListenFd = -1;
    }
}

std::string PortOption(const TestPeer& peer)
{
    return "--port=" + std::to_string(peer.Port());
}

// ------------------------------------------------------------ AgentProcess

AgentProcess::AgentProcess() : m_pid(-1) {}

// The pid check matters: kill with -1 would signal every process the test may signal. The blocking
// waitpid then reaps the child so that no zombie remains.
AgentProcess::~AgentProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        int status;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    if (!m_sOutPath.empty())
        unlink(m_sOutPath.c_str());
    if (!m_sErrPath.empty())
        unlink(m_sErrPath.c_str());
}

// True means only that the fork worked; a failed execv shows up later as status 127 from Wait.
// After Wait the object can be started again, reusing and truncating the same output files.
bool AgentProcess::Start(const std::vector<std::string>& args, const std::string& binary)
{
    if (m_pid > 0)
        return false;
    std::string path = binary.empty() ? std::string(AGENT_BINARY) : binary;
    if (m_sOutPath.empty())
        m_sOutPath = MakeTempFile("out");
    if (m_sErrPath.empty())
        m_sErrPath = MakeTempFile("err");
    if (m_sOutPath.empty() || m_sErrPath.empty())
        return false;

    // argvv points into these strings, so argStore must be complete before the pointers are taken
    // and must not change until execv.
    std::vector<std::string> argStore;
    argStore.push_back(path);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argvv;
    for (std::string& a : argStore)
        argvv.push_back(&a[0]);
    argvv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(m_sOutPath.c_str(), O_WRONLY | O_TRUNC);
        int err = open(m_sErrPath.c_str(), O_WRONLY | O_TRUNC);
        // _exit skips the exit handlers and stdio flush that the child copied from the test
        // process.
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The child starts with default signal handling whatever the test set.
        signal(SIGINT, SIG_DFL);
        // An ignored signal stays ignored across execv, so the SIG_IGN set by TestPeer would
        // otherwise reach the agent.
        signal(SIGPIPE, SIG_DFL);
        execv(argvv[0], argvv.data());
        _exit(127);
    }
    m_pid = pid;
    return true;
}

bool AgentProcess::Interrupt()
{
    return m_pid > 0 && kill(m_pid, SIGINT) == 0;
}

// Polls every 5 ms. Every return clears m_pid, so the status can be fetched once; a child ended by
// SIGINT (2) gives 130.
int AgentProcess::Wait(int timeoutMs)
{
    if (m_pid <= 0)
        return -1;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_pid = -1;
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            if (WIFSIGNALED(status))
                return 128 + WTERMSIG(status);
            return -1;
        }
        if (r < 0 && errno != EINTR) {
            // The child can no longer be waited for, so its pid is forgotten and cannot be
            // signalled later.
            m_pid = -1;
            return -1;
        }
        if (Clock::now() >= deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            m_pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool AgentProcess::WaitUntilBlocked(int timeoutMs)
{
    if (m_pid <= 0)
        return false;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string statPath = "/proc/" + std::to_string(m_pid) + "/stat";
    for (;;) {
        std::string stat = ReadWholeFile(statPath);
        // The state letter follows the command name in parentheses.
        std::size_t close = stat.rfind(')');
        // The name may itself contain ")", hence the search from the end. In "1234 (agent) S 1"
        // the last ")" is at index 11 and the state at 13.
        if (close != std::string::npos && close + 2 < stat.size()) {
            char state = stat[close + 2];
            if (state == 'S')
                return true;
            // A child that has exited but is not yet reaped will never block, so there is no point
            // in waiting on.
            if (state == 'Z' || state == 'X')
                return false;
        }
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Text still in the child's own stdio buffer is not in the file yet; read after Wait for the full
// output of a normal exit.
std::string AgentProcess::Output() const
{
    return m_sOutPath.empty() ? std::string() : ReadWholeFile(m_sOutPath);
}

std::string AgentProcess::ErrorOutput() const
{
    return m_sErrPath.empty() ? std::string() : ReadWholeFile(m_sErrPath);
}
