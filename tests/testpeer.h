// Test stand-ins for the simulation server and helpers to run the agent binary.
//
// TestPeer listens on 127.0.0.1 with an ephemeral port and speaks the agent's
// framing (4-byte big-endian length, then the text). AgentProcess starts the
// real agent executable (AGENT_BINARY) as a child with its stdout captured.
//
// Typical end-to-end test:
//
//   TestPeer peer;                                   // listening, peer.Port()
//   AgentProcess agent;
//   ASSERT_TRUE(agent.Start({"--port=" + std::to_string(peer.Port()), "--unum=9"}));
//   ASSERT_TRUE(peer.Accept(5000));
//   std::string text;
//   ASSERT_TRUE(peer.ReadFrame(text, 5000));         // "(scene rsg/agent/nao/nao.rsg)"
//   peer.SendFrame(serverMessage);                   // one cycle
//   ASSERT_TRUE(peer.ReadFrame(text, 5000));         // the init message
//   ASSERT_TRUE(peer.ReadFrame(text, 5000));         // ... the joint command
//   peer.CloseClient();                              // the agent's next receive fails
//   EXPECT_EQ(agent.Wait(10000), 0);                 // exit status (-1: timed out, killed)
//   EXPECT_NE(agent.Output().find("Start Playing...."), std::string::npos);
//
// Other tools: SendFrameSplit (a frame in arbitrary pieces), SendRaw (any bytes,
// e.g. a partial frame before CloseClient), ReadFrame times out when the agent is
// silent, WaitForClose (the agent closed its end), Received() (every frame read
// so far), agent.Interrupt() (SIGINT), agent.WaitUntilBlocked() (the agent sleeps
// in a system call, e.g. waiting for the next server message).
// Timeouts are generous upper bounds so that no test hangs; tests never assert
// on how long something took.
#ifndef TESTPEER_H
#define TESTPEER_H

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

class TestPeer {
public:
    TestPeer();  // listens on 127.0.0.1:0
    ~TestPeer(); // closes everything
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    int Port() const { return m_iPort; }
    bool Listening() const { return m_iListenFd >= 0; }

    // Waits at most timeoutMs for the agent to connect.
    bool Accept(int timeoutMs);

    // The 4-byte big-endian length followed by the text.
    static std::string Frame(const std::string& text);

    // Reads one frame and appends its text to Received(). False on time-out,
    // end of stream or error (a partial frame is discarded).
    bool ReadFrame(std::string& text, int timeoutMs);
    // Reads exactly n raw bytes. False on time-out or end of stream.
    bool ReadBytes(std::string& bytes, std::size_t n, int timeoutMs);
    // True when the agent closed its end (end of stream) within timeoutMs;
    // frames still arriving before that are read and recorded.
    bool WaitForClose(int timeoutMs);

    bool SendRaw(const std::string& bytes);
    bool SendFrame(const std::string& text);
    // Sends Frame(text) cut into pieces of the given sizes (the rest, if any,
    // goes last), pausing pauseMs between pieces so that they arrive apart.
    bool SendFrameSplit(const std::string& text, const std::vector<std::size_t>& pieces,
                        int pauseMs = 20);

    // Closes the accepted connection (the listening socket stays).
    void CloseClient();
    // Closes the listening socket.
    void StopListening();

    const std::vector<std::string>& Received() const { return m_vReceived; }
    int ClientFd() const { return m_iClientFd; }

private:
    bool WaitReadable(int fd, int timeoutMs);

    int m_iListenFd;
    int m_iClientFd;
    int m_iPort;
    std::vector<std::string> m_vReceived;
};

// The agent executable run as a child process. Its stdout and stderr go to
// temporary files; the destructor kills a child that is still running.
class AgentProcess {
public:
    AgentProcess();
    ~AgentProcess();
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;

    // Starts AGENT_BINARY (or binary) with the given arguments.
    bool Start(const std::vector<std::string>& args, const std::string& binary = "");
    // Sends SIGINT.
    bool Interrupt();
    // Waits at most timeoutMs for the exit. Returns the exit status (0..255),
    // 128 + signal number when a signal ended it, or -1 on time-out (the child
    // is then killed).
    int Wait(int timeoutMs);
    // True once the child sleeps in a system call (state S in /proc), e.g.
    // blocked waiting for input; false when it did not within timeoutMs.
    bool WaitUntilBlocked(int timeoutMs);
    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    std::string Output() const;      // everything written to stdout so far
    std::string ErrorOutput() const; // everything written to stderr so far

private:
    pid_t m_pid;
    std::string m_sOutPath;
    std::string m_sErrPath;
};

// The agent's port option for a peer.
std::string PortOption(const TestPeer& peer);

#endif
