// SSharedString: an interned, counted string. Every distinct text is stored once in the
// program-wide shared-string heap and every holder of that text points to the same entry, so
// copying is a count increment and equality is a pointer comparison; the entry goes when its
// last holder does. Used for names compared and copied often (shader parameters, techniques,
// materials). The heap exists between the engine's initialisation and its shutdown: while it is
// absent, non-empty texts cannot be interned (the string holds nothing). The empty text is a
// static entry that is never freed. Main thread only.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace core {

namespace detail {

struct SSharedStringHeapEntry
{
    // A stored text: its holder count and its characters, zero-terminated, in one block of
    // max(length + 5, 8) bytes.
    struct SData
    {
        s32 Count;
        char Chars[4];

        const char* text() const { return Chars; }

        // The stored entry of text, without adding to its count: null for a null text, the
        // static empty entry for "", else the heap's entry, made (count 0) when create is true
        // and the text is new. Null when the text is not interned and create is false, or when
        // there is no heap.
        static SData* get(const char* text, bool create);

        // Takes the entry out of the heap and frees it (its count has reached 0).
        static void release(SData* data);
    };

    // Either a stored entry (Data) or, during a lookup, a key pointing to the caller's
    // characters (Key, with Data null).
    mutable SData* Data = nullptr;
    mutable const char* Key = nullptr;

    const char* text() const { return Data ? Data->text() : Key; }
    bool isKey() const { return Data == nullptr; }
    // Turns a key into a stored entry: a new block with count 0 and a copy of the characters.
    void commit() const;
};

// Registers the heap's init step, once however often it is called; returns 0.
int registerSharedStringHeapInit();

// The heap's init step: true creates the heap; false reports entries still held and frees the
// heap (the blocks of surviving entries stay with their holders).
void initSharedStringHeap(bool initialising);

// Entries in the heap (0 without a heap).
int getSharedStringHeapSize();

} // namespace detail

class SSharedString
{
public:
    typedef detail::SSharedStringHeapEntry::SData SData;

    SSharedString() = default;
    SSharedString(const char* text);
    SSharedString(const SSharedString& other);
    ~SSharedString();
    SSharedString& operator=(const char* text);
    SSharedString& operator=(const SSharedString& other);

    // The characters, or null when the string holds nothing.
    const char* c_str() const { return Data ? Data->text() : nullptr; }
    // The shared entry (null when none); equal texts have equal entries.
    const SData* data() const { return Data; }

    bool operator==(const SSharedString& other) const { return Data == other.Data; }
    bool operator!=(const SSharedString& other) const { return Data != other.Data; }
    // Orders by the characters (strcmp); a string holding nothing sorts as "".
    bool operator<(const SSharedString& other) const;

private:
    void hold(SData* data);

    SData* Data = nullptr;
};

} // namespace core
} // namespace vantry
