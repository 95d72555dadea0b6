/*
 * Opens a loopback listener together with a pipe, so that one poll can wait for clients and for a
 * wake-up from another thread.
 */
#include "tools/onlineserver/lib/TestServerSocket.h"

#include <arpa/inet.h>
#include <cstdint>
#include <initializer_list>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace onlinetest {

int STestServerSocket::Open(int port)
{
    listen = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listen < 0)
        return -1;
    const int on = 1;
    setsockopt(listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(at);
    // getsockname refills at with the port the system chose when port was 0. The pipe is made
    // last, so a failure before it leaves only the socket to close.
    if (::bind(listen, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0 || ::listen(listen, 16) != 0 ||
        getsockname(listen, reinterpret_cast<sockaddr*>(&at), &length) != 0 || ::pipe(wake) != 0) {
        ::close(listen);
        listen = -1;
        return -1;
    }
    return ntohs(at.sin_port);
}

void STestServerSocket::Wake() const
{
    const char byte = 1;
    (void)!::write(wake[1], &byte, 1);
}

void STestServerSocket::Close()
{
    for (int* fd : {&listen, &wake[0], &wake[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

} // namespace onlinetest
