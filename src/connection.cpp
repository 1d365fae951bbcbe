#include "connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iostream>

using namespace std;

namespace {

long long NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

Connection::Connection()
    : socket_fd(-1), sHostIP("127.0.0.1"), iPlayerPort(3100), iWaitMs(10000)
{
    memset(mBuffer, 0, sizeof(mBuffer));
    memset(&server_addr, 0, sizeof(server_addr));
}

Connection::~Connection()
{
    CloseConnection();
}

bool Connection::Connect()
{
    socket_fd = socket(AF_INET, SOCK_STREAM, 0);
    if (socket_fd < 0) {
        cout << "socket(): socket failed()" << "\n";
        return false;
    }
    // A cycle may send two small frames (init, beam or say, then the joint
    // command); without this the second waits for the first one's acknowledgement.
    int one = 1;
    setsockopt(socket_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    memset(&server_addr, 0, sizeof(server_addr));
    server_addr.sin_family = AF_INET;
    // No name lookup: a text that is not a dotted address gives INADDR_NONE,
    // which the connection attempt fails on.
    server_addr.sin_addr.s_addr = inet_addr(sHostIP.c_str());
    server_addr.sin_port = htons(static_cast<uint16_t>(iPlayerPort));
    if (connect(socket_fd, reinterpret_cast<sockaddr*>(&server_addr), sizeof(server_addr)) != 0) {
        cout << "connection failed" << "\n";
        return false;
    }
    return true;
}

bool Connection::SendBytes(const char* text, size_t len)
{
    // The prefix and the terminator must fit the buffer as well; a longer text
    // is refused whole.
    if (len > static_cast<size_t>(MAX_TEXT)) {
        cout << "sendMessage failed" << "\n";
        return false;
    }
    memset(mBuffer, 0, sizeof(mBuffer));
    memcpy(mBuffer + 4, text, len);
    uint32_t netLen = htonl(static_cast<uint32_t>(len));
    memcpy(mBuffer, &netLen, 4);

    size_t left = len + 4;
    size_t sent = 0;
    while (left != 0) {
        // MSG_NOSIGNAL: a peer that has gone makes the send fail instead of
        // ending the process with SIGPIPE.
        ssize_t n = send(socket_fd, mBuffer + sent, left, MSG_NOSIGNAL);
        if (n <= 0) {
            cout << "sendMessage failed" << "\n";
            return false;
        }
        sent += static_cast<size_t>(n);
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool Connection::SendMsg(const char* msg)
{
    return SendBytes(msg, strlen(msg));
}

bool Connection::SendMsg(const string& msg)
{
    return SendBytes(msg.data(), msg.size());
}

bool Connection::ReceiveMsg()
{
    memset(mBuffer, 0, sizeof(mBuffer));

    size_t got = 0;
    while (got < 4) {
        if (!SelectInput())
            return false;
        ssize_t n = read(socket_fd, mBuffer + got, 4 - got);
        if (n <= 0) {
            cout << " ReadCError! " << "\n";
            return false;
        }
        got += static_cast<size_t>(n);
    }

    uint32_t netLen;
    memcpy(&netLen, mBuffer, 4);
    uint32_t len = ntohl(netLen);
    if (len > static_cast<uint32_t>(MAX_TEXT)) {
        cout << "too long message; aborting" << "\n";
        return false;
    }

    got = 0;
    while (got < len) {
        if (!SelectInput())
            return false;
        ssize_t n = read(socket_fd, mBuffer + 4 + got, len - got);
        if (n < 0) {
            cout << " ReadError! " << "\n";
            return false;
        }
        if (n == 0) {
            // End of stream inside the body: the peer closed mid-frame.
            cout << " ReadCError! " << "\n";
            return false;
        }
        got += static_cast<size_t>(n);
    }
    mBuffer[4 + len] = 0;
    return true;
}

bool Connection::ReceiveMsg(string& sMsg)
{
    if (!ReceiveMsg())
        return false;
    sMsg = GetMsg();
    return true;
}

char* Connection::GetMsg()
{
    return mBuffer + 4;
}

bool Connection::SelectInput()
{
    // A descriptor that select cannot watch (none yet, or beyond FD_SETSIZE)
    // is a failed wait.
    if (socket_fd < 0 || socket_fd >= FD_SETSIZE) {
        errno = EBADF;
        cout << "(SelectInput) select failed " << strerror(errno) << "\n";
        return false;
    }
    const long long deadline = NowMs() + iWaitMs;
    long long leftMs = iWaitMs;
    for (;;) {
        fd_set readfds;
        FD_ZERO(&readfds);
        FD_SET(socket_fd, &readfds);
        timeval tv;
        tv.tv_sec = static_cast<time_t>(leftMs / 1000);
        tv.tv_usec = static_cast<suseconds_t>((leftMs % 1000) * 1000);
        int r = select(socket_fd + 1, &readfds, nullptr, nullptr, &tv);
        if (r > 0)
            return true;
        if (r < 0 && errno == EINTR) {
            // Interrupted by a signal: wait again for the time that is left.
            leftMs = deadline - NowMs();
            if (leftMs < 0)
                leftMs = 0;
            continue;
        }
        cout << "(SelectInput) select failed " << strerror(errno) << "\n";
        return false;
    }
}

void Connection::SetHostIP(const char* sIP)
{
    sHostIP = sIP;
}

const char* Connection::GetHostIP()
{
    return sHostIP.c_str();
}

void Connection::SetHostPort(int iPort)
{
    iPlayerPort = iPort;
}

int Connection::GetHostPort()
{
    return iPlayerPort;
}

bool Connection::CloseConnection()
{
    cout << "closed connection to " << sHostIP << ":" << iPlayerPort << "\n";
    int r = 0;
    if (socket_fd >= 0)
        r = close(socket_fd);
    // Forget the descriptor so a second close cannot hit a reused number.
    socket_fd = -1;
    return r == 0;
}
