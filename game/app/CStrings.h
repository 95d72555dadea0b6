// CStrings: one localised string table: the texts of one pack in one language, addressed by a
// 16-bit string id, and the names of the ids ("STR_..."), so that scripts and menu data can
// refer to a text by name. Built from three files of the pack (texts, offsets, names), all
// 16-bit values in the processor's native (little-endian) order. The application keeps a main
// and a level table and forwards its lookups to the current one. Main thread only.
//
// The files come from the data folder and are checked: counts and name lengths must not be
// negative, every offset must lie inside the texts, and the texts are terminated after their
// last byte. Ids outside the table give the empty text or name.
#pragma once

#include "engine/io/IReadFile.h"

#include <cstddef>
#include <vector>

class CStrings
{
public:
    CStrings() = default;
    ~CStrings();
    CStrings(const CStrings&) = delete;
    CStrings& operator=(const CStrings&) = delete;

    // 0 on success, -1 on failure (a zero or negative text count, a missing file, an offset
    // outside the texts, a negative name length or a short read); the table may then be partly
    // filled until the next Load or Unload. A name count that differs from the text count is
    // printed and the table still loads.
    int Load(vantry::io::IReadFile* texts, vantry::io::IReadFile* offsets,
             vantry::io::IReadFile* map);
    void Unload();

    // Text `id` (zero-terminated, owned by the table); "" for an id outside the table.
    const char* GetString(int id) const;
    // Copies name `id` into out (at most outSize bytes with its terminator; "" for an id
    // outside the names) and drops one trailing space of the copy. Returns out plus the length
    // copied, before the space was dropped.
    char* GetStringNameFromId(int id, char* out, std::size_t outSize) const;
    // The first id whose name equals `name` with "STR_" put in front when it lacks it
    // (case-sensitive), or -1.
    int GetStringIdFromName(const char* name) const;

    int GetStringCount() const { return m_count; }
    int GetNameCount() const { return int(m_names.size()); }

private:
    char* m_texts = nullptr;
    vantry::u16* m_starts = nullptr;
    std::vector<char*> m_names;
    int m_count = 0;
};
