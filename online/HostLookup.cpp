/*
 * Resolves host names to IPv4 addresses without blocking the caller. Start hands a shared record
 * to a detached thread; the thread asks the resolver, adds a success to the cache and then sets
 * the record's state, which the caller polls. Start does not consult the cache, so a caller
 * content with a cached answer must ask FindCached first.
 */
#include "online/HostLookup.h"

#include "online/QXApi.h"

#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace {

std::mutex s_cacheMutex;
SHostRecord s_cache[HostLookup::CacheSlots];
int s_cacheCount = 0;
int s_cacheNext = 0;  // the slot a new name replaces once the cache is full
std::atomic<bool (*)(const char*, uint8_t*)> s_resolver{nullptr};

bool ResolveWithSystem(const char* name, uint8_t address[4])
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type is asked for, as otherwise getaddrinfo may list the same address once per
    // type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return false;
    bool ok = false;
    // The loop ends through ok rather than a return so that freeaddrinfo is reached.
    for (const addrinfo* a = found; a && !ok; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            std::memcpy(address, &in->sin_addr, 4);
            ok = true;
        }
    }
    freeaddrinfo(found);
    return ok;
}

void RunLookup(std::shared_ptr<SHostLookup> lookup)
{
    bool (*resolver)(const char*, uint8_t*) = s_resolver.load();
    SHostRecord record;
    record.name = lookup->name;
    const bool ok = resolver ? resolver(lookup->name.c_str(), record.address)
                             : ResolveWithSystem(lookup->name.c_str(), record.address);
    if (!ok) {
        lookup->state.store(SHostLookup::Failed);
        return;
    }
    HostLookup::AddToCache(record);
    lookup->result = record;
    // The state is stored last, so whoever reads Resolved sees the finished result.
    lookup->state.store(SHostLookup::Resolved);
    QX_DEBUG_OUT("GetHostByName() - Add %s \n", record.name.c_str());
}

} // namespace

namespace HostLookup {

std::shared_ptr<SHostLookup> Start(const std::string& name)
{
    auto lookup = std::make_shared<SHostLookup>();
    lookup->name = name;
    try {
        std::thread(RunLookup, lookup).detach();
    } catch (...) {
        return nullptr;  // no thread: the caller retries on its next poll
    }
    return lookup;
}

bool FindCached(const std::string& name, SHostRecord& out)
{
    std::lock_guard<std::mutex> lock(s_cacheMutex);
    for (int i = 0; i < s_cacheCount; ++i) {
        if (s_cache[i].name == name) {
            out = s_cache[i];
            return true;
        }
    }
    return false;
}

void AddToCache(const SHostRecord& record)
{
    std::lock_guard<std::mutex> lock(s_cacheMutex);
    for (int i = 0; i < s_cacheCount; ++i) {
        // A known name is refreshed in its own slot, so it never takes two and its turn to be
        // replaced stays the same.
        if (s_cache[i].name == record.name) {
            s_cache[i] = record;
            return;
        }
    }
    if (s_cacheCount < CacheSlots) {
        s_cache[s_cacheCount++] = record;
        return;
    }
    // Slots fill in order, so s_cacheNext points at the oldest: after A, B, C and D, a fifth name
    // replaces A in slot 0 and a sixth replaces B.
    s_cache[s_cacheNext] = record;
    s_cacheNext = (s_cacheNext + 1) % CacheSlots;
}

// A lookup still running can add its name after this returns.
void ClearCache()
{
    std::lock_guard<std::mutex> lock(s_cacheMutex);
    for (SHostRecord& r : s_cache)
        r = SHostRecord();
    s_cacheCount = 0;
    s_cacheNext = 0;
}

int CachedCount()
{
    std::lock_guard<std::mutex> lock(s_cacheMutex);
    return s_cacheCount;
}

void SetResolverForTests(bool (*resolver)(const char* name, uint8_t address[4]))
{
    s_resolver.store(resolver);
}

} // namespace HostLookup
