// The agent's one TCP connection to the simulation server, with the
// length-prefixed framing (4-byte big-endian length, then the text) used in
// both directions.
#ifndef CONNECTION_H
#define CONNECTION_H

#include <netinet/in.h>

#include <cstddef>
#include <string>

class Connection {
public:
    Connection();
    ~Connection();

    bool Connect();
    bool SendMsg(const char* msg);
    bool SendMsg(const std::string& msg);
    bool ReceiveMsg();
    bool ReceiveMsg(std::string& sMsg);
    char* GetMsg();
    bool SelectInput();
    void SetHostIP(const char* sIP);
    const char* GetHostIP();
    void SetHostPort(int iPort);
    int GetHostPort();
    bool CloseConnection();

    // One frame buffer for either direction: length prefix at 0..3, text from 4, zero-terminated.
    enum { BUFFER_SIZE = 16384, MAX_TEXT = BUFFER_SIZE - 5 };

    char mBuffer[BUFFER_SIZE];
    int socket_fd;
    sockaddr_in server_addr;
    std::string sHostIP;
    int iPlayerPort;
    // How long SelectInput waits for input, in milliseconds. The agent always
    // uses the 10 s default; tests shorten it.
    int iWaitMs;

private:
    bool SendBytes(const char* text, std::size_t len);
};

extern Connection connection;

#endif
