// The HTTP receive path over a scripted socket: the input is cut into received chunks (each
// prefixed by its length byte) and the exchange runs to its end; whatever arrives, it ends
// within the steps it was given, delivers no more than it received, and never crashes.
#include "fuzz/FuzzTarget.h"
#include "fuzz/OnlineFuzz.h"

#include <cstdlib>

namespace {

class Sink : public OVQorvexSocketObserver
{
public:
    const char* GetRequestData() override { return "GET / HTTP/1.1\r\n\r\n"; }
    int GetRequestLength() override { return 18; }
    void SetResponseData(const char* data, int n) override { body.assign(data ? data : "", size_t(n > 0 ? n : 0)); }
    void SetResponseLen(int n) override { length = n; }
    std::string body;
    int length = 0;
};

} // namespace

OV_FUZZ_TARGET(fuzz_online_http)
{
    static onlinefuzz::ScratchGame game;
    std::vector<std::string> chunks;
    for (size_t at = 0; at < size;) {
        const size_t n = std::min<size_t>(data[at] + 1u, size - at - 1);
        chunks.emplace_back(reinterpret_cast<const char*>(data) + at + 1, n);
        at += 1 + n;
    }
    Sink sink;
    onlinefuzz::ScriptedSocket socket(&sink, chunks);
    socket.Start();
    for (size_t step = 0; step < chunks.size() + 8 && socket.IsInProgress(); ++step)
        socket.Run();
    if (socket.IsInProgress() || sink.body.size() > size)
        std::abort();
    return 0;
}
