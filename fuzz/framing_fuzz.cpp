// A byte stream from the peer, fed to the receiving side of the connection
// through a socket pair: every frame is read until the stream ends.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "connection.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SilenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) return 0; // larger than the socket buffer takes at once
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
    int buf = 1 << 20;
    setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = write(sv[0], data + sent, size - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(sv[0], SHUT_WR);
    connection.socket_fd = sv[1];
    connection.iWaitMs = 1000;
    std::string msg;
    for (int frames = 0; frames < 100000 && connection.ReceiveMsg(msg); ++frames) {
    }
    connection.socket_fd = -1;
    close(sv[0]);
    close(sv[1]);
    return 0;
}
