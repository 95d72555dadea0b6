// Writers of the game-objects library "gol.bin" and of its patch "data.dat", shared by the
// golfile tool, the tests, the fuzz seeds and the benchmarks. Records are written through their
// field lists (RecordWriter.h), so a library written here reads back with the game's reader.
#pragma once

#include "game/objects/IComponentBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace golfile {

struct SComponent
{
    int type = 0;
    bool templateOnly = true;
    // A record of the type's class (see ComponentRecords.h); null writes an empty record.
    std::shared_ptr<IComponentBase> record;
};

struct STemplate
{
    int32_t id = 0;
    std::string name;
    std::vector<int32_t> references;
    // Written in this order (the library need not list types in ascending order).
    std::vector<SComponent> components;
};

// A new record of the type's class with every field zero or empty; null for ids outside 0-117.
std::shared_ptr<IComponentBase> MakeRecord(int type);
// The bytes of a record as the library and the level streams encode it (empty for a null
// record or an id outside 0-117; a null record of a valid id writes the empty record).
std::vector<unsigned char> WriteRecord(int type, IComponentBase* record);

struct SLibraryLayout
{
    // Offset of each template entry from the start of the file, in template order.
    std::vector<uint32_t> offsets;
};

// The library file: header (magic, version, count, offsets) and the templates in order.
std::vector<unsigned char> WriteLibrary(const std::vector<STemplate>& templates, SLibraryLayout* layout = nullptr,
                                        int magic = 0x474F, int version = 3);

// One write of a patch entry: the bytes replace the library's bytes at `offset` (0 to 16383)
// from the start of the template's entry. 1, 2 and 4 bytes use the short length codes, other
// lengths (1 to 256) the byte-count form.
struct SPatchWord
{
    uint16_t offset = 0;
    std::vector<unsigned char> data;
    // Forces the byte-count form even for 1, 2 or 4 bytes.
    bool longForm = false;
};

struct SPatchEntry
{
    int16_t templateId = 0;
    std::vector<SPatchWord> words;
};

struct SPatchHeader
{
    int32_t referenceCrc = 0;
    int16_t signature = 0;
    int16_t reference = 0;
};

// The patch file as stored: CRC-32 of the plain file (its first four bytes zero) in front,
// then the entry count, the header values and the entries, scrambled with the game's patch
// seed. `corruptCrc` stores a wrong check value (for tests).
std::vector<unsigned char> WritePatch(const std::vector<SPatchEntry>& entries, const SPatchHeader& header = {},
                                      bool scramble = true, bool corruptCrc = false);

// The per-instance records of a placed object, concatenated in the given order.
std::vector<unsigned char> WriteInstance(const std::vector<std::pair<int, IComponentBase*>>& records);

} // namespace golfile
