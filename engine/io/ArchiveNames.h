// Name rules shared by the archive readers: case folding of A to Z, the split of a stored
// name into folder and simple name, the lookup key, the lower-bound search over an entry
// list sorted by simple name, and the test that keeps a name from data inside its folder.
#pragma once

#include "engine/core/SAllocator.h"

#include <cstring>

namespace vantry {
namespace io {
namespace archive {

// Only A to Z are lowered; other bytes stay.
inline void lowerAsciiLetters(core::stringc& s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 0x20);
}

// Fills path and simple name from the stored name: the folder part ends at the last "/" that is
// not the first character; without ignorePaths the simple name is the whole stored name.
inline void splitStoredName(const core::stringc& stored, bool ignorePaths, core::stringc& simple,
                            core::stringc& path)
{
    const std::size_t slash = stored.rfind('/');
    if (slash != core::stringc::npos && slash != 0) {
        simple = stored.substr(slash + 1);
        path = stored.substr(0, slash + 1);
    } else {
        simple = stored;
        path.clear();
    }
    if (!ignorePaths)
        simple = stored;
}

// Cuts a name asked for after its last "/" or backslash, unless that is its first character.
inline void deletePath(core::stringc& name)
{
    const std::size_t sep = name.find_last_of("/\\");
    if (sep != core::stringc::npos && sep != 0)
        name = name.substr(sep + 1);
}

// The lookup key for a name asked for: folded, and cut after its last "/" or backslash.
inline core::stringc lookupKey(const char* name, bool ignoreCase, bool ignorePaths)
{
    core::stringc key(name ? name : "");
    if (ignoreCase)
        lowerAsciiLetters(key);
    if (ignorePaths)
        deletePath(key);
    return key;
}

// True when a "/"- or backslash-separated component of the name is "..".
inline bool hasParentComponent(const char* path)
{
    if (!path)
        return false;
    const char* part = path;
    while (true) {
        const char* end = part + std::strcspn(part, "/\\");
        if (end - part == 2 && part[0] == '.' && part[1] == '.')
            return true;
        if (!*end)
            return false;
        part = end + 1;
    }
}

// A name that data hands over (a folder-archive entry, a name-map target, a disk reference) is
// put under a folder: it must not be empty or absolute, nor climb out through a ".." component.
inline bool isConfinedRelativePath(const char* path)
{
    return path && *path && path[0] != '/' && path[0] != '\\' && !hasParentComponent(path);
}

// Byte orders of the two archive kinds: PAK compares bytes as signed, ZIP as unsigned; the
// shorter name first when one is a prefix of the other.
inline int compareNames(const core::stringc& a, const core::stringc& b, bool signedBytes)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    if (!signedBytes) {
        // memcmp compares bytes as unsigned.
        const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
        if (c != 0)
            return c < 0 ? -1 : 1;
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const int x = signedBytes ? int(static_cast<signed char>(a[i])) : int(static_cast<unsigned char>(a[i]));
        const int y = signedBytes ? int(static_cast<signed char>(b[i])) : int(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Index of the entry whose simple name equals key in a list sorted by simple name, or -1.
template <class List>
int findSorted(const List& list, const core::stringc& key, bool signedBytes)
{
    std::size_t lo = 0, hi = list.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (compareNames(list[mid].simpleFileName, key, signedBytes) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < list.size() && list[lo].simpleFileName == key)
        return int(lo);
    return -1;
}

} // namespace archive
} // namespace io
} // namespace vantry
