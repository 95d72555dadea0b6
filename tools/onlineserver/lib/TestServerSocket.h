// TestServerSocket: the listening socket and wake pipe the test servers share. A server listens
// on 127.0.0.1 and polls its socket beside the pipe's read end; a byte written to the pipe wakes
// its loop (to stop, or to write what another thread queued). Not thread-safe by itself: the
// servers open and close it around their loop thread.
#pragma once

namespace onlinetest {

struct STestServerSocket
{
    int listen = -1;
    int wake[2] = {-1, -1};

    // Listens on 127.0.0.1 at port (0: any) and opens the wake pipe; returns the port bound, or
    // -1 with the socket closed.
    int Open(int port);
    // Wakes the loop that polls the pipe (once per call; a full pipe already wakes it).
    void Wake() const;
    // Closes the socket and the pipe; safe on what is closed already.
    void Close();
};

} // namespace onlinetest
