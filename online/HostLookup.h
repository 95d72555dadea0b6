// HostLookup: host-name lookups of the online client, each on a thread of its own, and the
// process-wide cache of the last 4 names resolved. Every lookup is a counted record that its
// thread and the socket that asked share: a socket that gives up (or is destroyed) drops its
// reference and the thread finishes on its own record, never on the socket's memory. Threads
// are detached; the cache is guarded by a mutex and, when full, replaces its oldest entry, so a
// fifth name is still served. Callable from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// A resolved name: the first IPv4 address, in network byte order as it goes to connect().
struct SHostRecord
{
    std::string name;
    uint8_t address[4] = {0, 0, 0, 0};
    int addressLength = 4;
};

struct SHostLookup
{
    enum EState { Running = 0, Resolved = 1, Failed = 2 };

    std::string name;
    std::atomic<int> state{Running};
    SHostRecord result;  // valid once state reads Resolved
};

namespace HostLookup {

// Starts a lookup of name on a new detached thread. Returns null when no thread can be made.
std::shared_ptr<SHostLookup> Start(const std::string& name);

bool FindCached(const std::string& name, SHostRecord& out);
void AddToCache(const SHostRecord& record);
void ClearCache();
int CachedCount();
static const int CacheSlots = 4;

// Tests replace the system's resolver: it fills the 4 address bytes (network order) and returns
// true, or returns false for an unknown name; it may block to stand for a slow name server.
// Null restores getaddrinfo.
void SetResolverForTests(bool (*resolver)(const char* name, uint8_t address[4]));

} // namespace HostLookup
