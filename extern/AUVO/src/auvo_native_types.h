// The tables of a native (interactive) music file as the decoder keeps them after reading it,
// shared read-only by every cursor of the decoder and their sub-decoders.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "extern/AUVO/src/auvo_new.h"

namespace auvo {

struct NativeAudioFormat
{
    std::uint16_t formatTag = 0;  // 1 PCM, 0x11 IMA ADPCM
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t blockAlign = 0;  // bytes per frame (PCM) or per block (IMA ADPCM)
    std::uint16_t bitsPerSample = 0;  // 16 once read, whatever the file says
};

struct NativeChunks
{
    char magic[4] = {0, 0, 0, 0};
    std::uint32_t headerSize = 0;
    std::uint8_t header[16] = {0};
    char afmtTag[4] = {0, 0, 0, 0};
    std::uint32_t afmtSize = 0;
    NativeAudioFormat format;
};

struct AudioSegment
{
    std::uint32_t offset = 0;  // from the data offset D
    std::uint32_t size = 0;    // bytes
    std::uint32_t length = 0;  // frames
    std::uint32_t reserved[3] = {0, 0, 0};
};

struct AudioSegments
{
    std::int32_t count = 0;
    std::vector<AudioSegment, AuvoStlAllocator<AudioSegment>> segments;
};

struct States
{
    std::int32_t count = 0;
    AuvoIntVector playlists;  // per state, its playlist index
};

struct TransitionRule
{
    std::uint32_t continueInPlace = 0;
    std::uint32_t syncKind = 0;  // 0 at once; 4 next cue; 5 next custom cue; 6 exit cue
    std::uint32_t startAtSegmentStart = 0;
    std::uint32_t oldPlaysToEnd = 0;
    float fadeInTime = 0.0f;    // seconds
    float fadeInEnd = 0.0f;     // seconds after the switch
    float fadeOutTime = 0.0f;   // seconds
    float fadeOutDelay = 0.0f;  // seconds
    std::uint32_t reserved = 0;
};

struct TransitionRules
{
    std::int32_t count = 0;
    std::vector<TransitionRule, AuvoStlAllocator<TransitionRule>> rules;
};

struct TransitionParams
{
    std::int32_t rule = -1;
    std::uint8_t resetPlaylist = 0;
};

typedef std::vector<TransitionParams, AuvoStlAllocator<TransitionParams>> TransitionList;
typedef std::vector<TransitionList, AuvoStlAllocator<TransitionList>> TransitionLists;
// Per segment: [start, entry, exit, custom cues..., end] once the file is read.
typedef std::vector<AuvoIntVector, AuvoStlAllocator<AuvoIntVector>> CueLists;

struct StringCompare
{
    bool operator()(const AuvoString& a, const AuvoString& b) const { return a < b; }
};

typedef std::map<AuvoString, std::int32_t, StringCompare,
                 AuvoStlAllocator<std::pair<const AuvoString, std::int32_t>>>
    StateNameMap;

} // namespace auvo
