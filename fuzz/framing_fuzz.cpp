// A byte stream from the peer, fed to the receiving side of the connection
// through a socket pair: every frame is read until the stream ends. Each
// received text is checked against the frames cut from the same bytes here
// (4-byte big-endian length, at most 16379 text bytes, text up to its first
// zero byte), and the receive must fail exactly where the stream stops holding
// a whole acceptable frame.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "connection.h"
#include "fuzz_common.h"

namespace {

// The text of the frame starting at pos, or false when the bytes from pos on
// are not one whole acceptable frame.
bool NextFrame(const uint8_t* data, size_t size, size_t& pos, std::string& text)
{
    if (size - pos < 4)
        return false;
    uint32_t len = (uint32_t(data[pos]) << 24) | (uint32_t(data[pos + 1]) << 16) |
                   (uint32_t(data[pos + 2]) << 8) | uint32_t(data[pos + 3]);
    if (len > 16379 || size - pos - 4 < len)
        return false;
    const char* body = reinterpret_cast<const char*>(data + pos + 4);
    text.assign(body, strnlen(body, len));
    pos += 4 + len;
    return true;
}

void Fail(const char* what, int frame)
{
    std::fprintf(stderr, "framing: %s at frame %d\n", what, frame);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 100000)
        return 0; // larger than the socket buffer takes at once
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        return 0;
    int buf = 1 << 20;
    setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = write(sv[0], data + sent, size - sent);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    if (sent != size) {
        close(sv[0]);
        close(sv[1]);
        return 0;
    }
    // End of stream after the last byte: a receive never waits for more.
    shutdown(sv[0], SHUT_WR);
    connection.socket_fd = sv[1];
    connection.iWaitMs = 1000;

    size_t pos = 0;
    int frame = 0;
    for (;; ++frame) {
        std::string expected;
        const bool whole = NextFrame(data, size, pos, expected);
        std::string msg = "untouched";
        const bool got = connection.ReceiveMsg(msg);
        if (got != whole)
            Fail(got ? "received a frame that is not whole" : "refused a whole frame", frame);
        if (!got) {
            if (msg != "untouched")
                Fail("a failed receive changed the text", frame);
            break;
        }
        if (msg != expected)
            Fail("received text differs from the frame", frame);
    }
    connection.socket_fd = -1;
    close(sv[0]);
    close(sv[1]);
    return 0;
}
