// The sound table "soundsInfo.dat" of the sound archive: for each sound its file name in the
// archive, its engine group, how it loads and which decoder reads it. The file is outside
// input: ParseSoundTable checks every count, length and name before it trusts them and refuses
// the whole table when one is wrong. Layout (multi-byte numbers big-endian):
//   u16 entry count N, then N entries of
//   u8 name length L (1..255), L name bytes (no terminator, no zero byte),
//   u8 group, u8 load mode, u8 decoder type, u8 flag (non-zero: true), u8 effect priority.
// Bytes after the N-th entry are ignored.
#pragma once

#include "extern/AUVO/src/auvo_handle.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

// The value of one table entry.
struct SoundInfo
{
    std::uint8_t group = 0;           // engine group of every emitter: 1 effects, 2 music, 3 voice
    std::uint8_t loadMode = 0;        // 1: loaded into memory by Init; else streamed on first play
    std::uint8_t decoderType = 0;     // 0 raw, 1 WAVE, 2 Vorbis, 3 interactive music
    std::uint8_t effectPriority = 0;  // 1: a high-priority sound effect
    bool flag = false;                // the fourth info byte; unused by the game
    std::unique_ptr<auvo::DataHandle> data;  // the loaded data source; null until loaded
};

// Lower-case name -> info, in ascending name order. Entries never move while the map lives,
// which is what lets a sound id be an entry's address.
typedef std::map<std::string, SoundInfo, std::less<>> SoundTableMap;
typedef SoundTableMap::value_type SoundTableEntry;

// Largest table the format can describe: 65535 entries of 1 + 255 + 5 bytes after the count.
constexpr std::size_t MaxSoundTableBytes = 2 + 65535u * 261u;

// Reads a whole table file into `out` (names lower-cased; a later entry of a name already seen
// replaces its info). On a bad table returns false, leaves `out` empty and puts the reason in
// `error`.
bool ParseSoundTable(const std::uint8_t* data, std::size_t size, SoundTableMap& out,
                     std::string& error);
