// The shared-string heap: a hash set of entries, each pointing to one stored text. Lookups hash
// the caller's characters once (a key entry) and compare only within the bucket.
#include "engine/core/SSharedString.h"

#include "engine/core/InitSteps.h"
#include "engine/core/os.h"

#include <boost/functional/hash.hpp>
#include <boost/unordered_set.hpp>

#include <algorithm>
#include <cstring>

namespace vantry {
namespace core {

namespace detail {

namespace {

typedef SSharedStringHeapEntry::SData SData;

struct SEntryHash
{
    std::size_t operator()(const SSharedStringHeapEntry& entry) const
    {
        // Each character taken as signed, whatever the signedness of char on the host.
        const signed char* text = reinterpret_cast<const signed char*>(entry.text());
        return boost::hash_range(text, text + std::strlen(entry.text()));
    }
};

struct SEntryEqual
{
    bool operator()(const SSharedStringHeapEntry& a, const SSharedStringHeapEntry& b) const
    {
        return std::strcmp(a.text(), b.text()) == 0;
    }
};

typedef boost::unordered_set<SSharedStringHeapEntry, SEntryHash, SEntryEqual> EntrySet;

const std::size_t InitialBuckets = 11;

class CSharedStringHeap
{
public:
    CSharedStringHeap() : Entries(InitialBuckets) { Entries.max_load_factor(1.0f); }

    EntrySet Entries;

    // The empty text: counted from program start, so it is never released.
    static SData EmptyString;
};

SData CSharedStringHeap::EmptyString = {1, {0, 0, 0, 0}};

CSharedStringHeap* TheHeap = nullptr;

void freeBlock(SData* data)
{
    delete[] reinterpret_cast<char*>(data);
}

} // namespace

void SSharedStringHeapEntry::commit() const
{
    const std::size_t length = std::strlen(Key);
    const std::size_t bytes = std::max<std::size_t>(length + 5, 8);
    // The block is zeroed here, not by the allocator (a checker or another build may bring an
    // operator new that does not zero): the count starts at 0 and the text is terminated, so
    // hashing and comparing it never read past the block.
    SData* data = reinterpret_cast<SData*>(new char[bytes]());
    std::memcpy(reinterpret_cast<char*>(data) + offsetof(SData, Chars), Key, length);
    Data = data;
    Key = nullptr;
}

SData* SData::get(const char* text, bool create)
{
    if (!text)
        return nullptr;
    if (*text == '\0')
        return &CSharedStringHeap::EmptyString;
    if (!TheHeap)
        return nullptr;

    SSharedStringHeapEntry key;
    key.Key = text;
    EntrySet::iterator found = TheHeap->Entries.find(key);
    if (found != TheHeap->Entries.end())
        return found->Data;
    if (!create)
        return nullptr;
    const EntrySet::iterator added = TheHeap->Entries.insert(key).first;
    added->commit();
    return added->Data;
}

void SData::release(SData* data)
{
    if (!data || data == &CSharedStringHeap::EmptyString)
        return;
    if (TheHeap) {
        SSharedStringHeapEntry probe;
        probe.Data = data;
        const EntrySet::iterator found = TheHeap->Entries.find(probe);
        if (found != TheHeap->Entries.end() && found->Data == data)
            TheHeap->Entries.erase(found);
    }
    freeBlock(data);
}

int registerSharedStringHeapInit()
{
    static bool Registered = false;
    if (!Registered) {
        Registered = true;
        registerInitStep(&initSharedStringHeap);
    }
    return 0;
}

void initSharedStringHeap(bool initialising)
{
    if (initialising) {
        if (!TheHeap)
            TheHeap = new CSharedStringHeap;
        return;
    }
    if (!TheHeap)
        return;
    if (!TheHeap->Entries.empty())
        os::Printer::log("Shared string objects not properly cleaned up", ELL_ERROR);
    // Frees the nodes and buckets; the blocks of surviving entries stay with their holders,
    // who free them when they let go.
    delete TheHeap;
    TheHeap = nullptr;
}

int getSharedStringHeapSize()
{
    return TheHeap ? static_cast<int>(TheHeap->Entries.size()) : 0;
}

} // namespace detail

SSharedString::SSharedString(const char* text)
{
    hold(SData::get(text, true));
}

SSharedString::SSharedString(const SSharedString& other)
{
    hold(other.Data);
}

SSharedString::~SSharedString()
{
    hold(nullptr);
}

SSharedString& SSharedString::operator=(const char* text)
{
    hold(SData::get(text, true));
    return *this;
}

SSharedString& SSharedString::operator=(const SSharedString& other)
{
    hold(other.Data);
    return *this;
}

void SSharedString::hold(SData* data)
{
    // Count the new entry first, so that holding the same entry again never frees it.
    if (data)
        ++data->Count;
    SData* old = Data;
    Data = data;
    if (old && --old->Count == 0)
        SData::release(old);
}

bool SSharedString::operator<(const SSharedString& other) const
{
    const char* a = Data ? Data->text() : "";
    const char* b = other.Data ? other.Data->text() : "";
    return std::strcmp(a, b) < 0;
}

} // namespace core
} // namespace vantry
