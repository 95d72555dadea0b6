// The process-buffer heap. The area is an array of 32-bit words; blocks lie back to back from
// Begin to Top with boundary tags: a block of n words (n >= 2) is a header, n - 2 payload words
// and a footer; both tags hold +n while the block is in use and -n once it is released. The word
// before Begin is a sentinel 0, and the footer just below Top is never negative, because a
// released block that comes to lie just below Top is given back to the free area at once.
// Released blocks inside the used part are merged with released neighbours into single runs.
//
// An area freed by force while blocks are still in use (engine shutdown) is not given back to
// the system at once: it is kept aside until program exit, so that a late release of one of its
// blocks is recognised and ignored instead of freeing a pointer into the middle of a heap block.
#include "engine/core/ProcessBuffer.h"

#include "engine/core/os.h"

#include <cstdint>
#include <cstdio>
#include <new>

namespace vantry {
namespace core {

namespace {

const int WordBytes = 4;

// The area's allocation starts with this record, then the sentinel word, then the area.
struct SAreaRecord
{
    s32* NextAbandoned;
    s32* End;
};
const int RecordWords = static_cast<int>(sizeof(SAreaRecord) / sizeof(s32));
static_assert(sizeof(SAreaRecord) % sizeof(s32) == 0, "the record is whole words");

class CProcessBufferHeap
{
public:
    constexpr CProcessBufferHeap() = default;
    ~CProcessBufferHeap();

    void* alloc(int bytes);
    void release(void* pointer);
    int resize(int bytes, bool force);
    int size() const { return static_cast<int>(End - Begin) * WordBytes; }
    int available() const { return static_cast<int>(End - Top) * WordBytes - 2 * WordBytes; }
    int dump(ILogger* logger, ELOG_LEVEL level) const;
    void freeArea(bool keepAside);

    s32* Begin = nullptr;
    s32* End = nullptr;
    s32* Top = nullptr;
    int DefaultSize = 0;
    bool ExcessEnabled = true;

private:
    bool inArea(const s32* p) const { return Begin && p >= Begin && p < End; }
    static s32* allocationOf(s32* begin) { return begin - 1 - RecordWords; }
    static SAreaRecord& recordOf(s32* begin)
    {
        return *reinterpret_cast<SAreaRecord*>(allocationOf(begin));
    }
    bool inAbandonedArea(const s32* p) const;
    void releaseBlock(s32* header);

    // Areas freed by force with blocks in use, linked through their first words (by Begin).
    s32* Abandoned = nullptr;
};

CProcessBufferHeap Heap;

CProcessBufferHeap::~CProcessBufferHeap()
{
    if (Top != Begin) {
        os::Printer::log("Destroying process buffer heap with allocated blocks:", ELL_ERROR);
        dump(os::Printer::Logger, ELL_ERROR);
    }
    freeArea(false);
    while (Abandoned) {
        s32* next = recordOf(Abandoned).NextAbandoned;
        delete[] allocationOf(Abandoned);
        Abandoned = next;
    }
}

void* CProcessBufferHeap::alloc(int bytes)
{
    if (bytes < 0)
        return nullptr;
    if (!Begin && DefaultSize > 0)
        resize(DefaultSize, false);

    const int n = (bytes + WordBytes - 1) / WordBytes + 2;
    if (Begin && End - Top >= n) {
        s32* header = Top;
        header[0] = n;
        Top += n;
        Top[-1] = n;
        return header + 1;
    }
    if (!ExcessEnabled)
        return nullptr;
    return new char[bytes];
}

void CProcessBufferHeap::release(void* pointer)
{
    if (!pointer)
        return;
    s32* p = static_cast<s32*>(pointer);
    if (inArea(p)) {
        releaseBlock(p - 1);
        return;
    }
    if (inAbandonedArea(p))
        return;
    delete[] static_cast<char*>(pointer);
}

void CProcessBufferHeap::releaseBlock(s32* header)
{
    // A pointer that is not the payload of a block in use (released twice, or not from
    // allocProcessBuffer) would corrupt the tags: it is refused.
    const s32 n = header[0];
    if (header < Begin || n < 2 || n > Top - header || header[n - 1] != n) {
        os::Printer::log("releaseProcessBuffer: not a process buffer in use", ELL_ERROR);
        return;
    }
    header[0] = -n;
    header[n - 1] = -n;

    if (Top[-1] < 0) {
        // The topmost block: back to the free area, with the released run below it, if any.
        Top -= n;
        if (Top[-1] < 0)
            Top += Top[-1];
        return;
    }

    s32* start = header;
    s32 words = n;
    if (start[-1] < 0) {
        const s32 below = -start[-1];
        start -= below;
        words += below;
        start[0] = -words;
        start[words - 1] = -words;
    }
    if (start[words] < 0) {
        words += -start[words];
        start[0] = -words;
        start[words - 1] = -words;
    }
}

int CProcessBufferHeap::resize(int bytes, bool force)
{
    const int n = bytes > 0 ? (bytes + WordBytes - 1) / WordBytes : 0;
    if (Begin) {
        if (End - Begin == n)
            return 0;
        if (Top != Begin && !force)
            return 1;
        freeArea(Top != Begin);
    }
    if (n == 0)
        return 0;

    s32* allocation = new (std::nothrow) s32[static_cast<std::size_t>(n) + 1 + RecordWords];
    if (!allocation)
        return 2;
    Begin = allocation + RecordWords + 1;
    Begin[-1] = 0;
    End = Begin + n;
    recordOf(Begin).NextAbandoned = nullptr;
    recordOf(Begin).End = End;
    Top = Begin;
    return 0;
}

void CProcessBufferHeap::freeArea(bool keepAside)
{
    if (!Begin)
        return;
    if (keepAside) {
        recordOf(Begin).NextAbandoned = Abandoned;
        Abandoned = Begin;
    } else {
        delete[] allocationOf(Begin);
    }
    Begin = End = Top = nullptr;
}

bool CProcessBufferHeap::inAbandonedArea(const s32* p) const
{
    for (s32* area = Abandoned; area; area = recordOf(area).NextAbandoned)
        if (p >= area && p < recordOf(area).End)
            return true;
    return false;
}

int CProcessBufferHeap::dump(ILogger* logger, ELOG_LEVEL level) const
{
    int count = 0;
    for (const s32* block = Begin; block && block < Top;) {
        const s32 tag = block[0];
        const s32 words = tag < 0 ? -tag : tag;
        if (tag > 0) {
            ++count;
            if (logger) {
                const unsigned long address =
                    static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(block + 1));
                char line[64];
                std::snprintf(line, sizeof(line), "0x%08lx: %8d", address, (words - 2) * WordBytes);
                logger->log(line, level);
            }
        }
        block += words;
    }
    return count;
}

} // namespace

void* allocProcessBuffer(int bytes)
{
    return Heap.alloc(bytes);
}

void releaseProcessBuffer(void* pointer)
{
    Heap.release(pointer);
}

int setProcessBufferHeapSize(int bytes)
{
    return Heap.resize(bytes, false);
}

int getProcessBufferHeapSize()
{
    return Heap.size();
}

int getProcessBufferHeapAvailableMemory()
{
    return Heap.available();
}

bool isProcessBufferHeapExcessEnabled()
{
    return Heap.ExcessEnabled;
}

void setProcessBufferHeapExcessEnabled(bool enabled)
{
    Heap.ExcessEnabled = enabled;
}

int dumpProcessBufferAllocations(ILogger* logger, ELOG_LEVEL level)
{
    return Heap.dump(logger, level);
}

namespace detail {

void initProcessBufferHeap(bool initialising)
{
    if (initialising) {
        setProcessBufferHeapSize(0x10000);
        return;
    }
    if (Heap.Top != Heap.Begin) {
        os::Printer::log(
            "Freeing process buffer heap would fail due to the following allocated blocks:",
            ELL_ERROR);
        Heap.dump(os::Printer::Logger, ELL_ERROR);
        os::Printer::log("Freeing anyways (at Vantry exit)", ELL_ERROR);
    }
    Heap.resize(0, true);
}

} // namespace detail

} // namespace core
} // namespace vantry
