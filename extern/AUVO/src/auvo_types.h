// Small value types of the sound engine's public interface: output modes, 3D parameter records,
// caller data words, loading flags, debug counters and the emitters' external states.
#pragma once

#include <cstdint>

namespace auvo {

enum AuvoOutputMode
{
    AUVO_OUTPUT_MODE_MONO = 0,
    AUVO_OUTPUT_MODE_STEREO = 1,
};

// Low 16 bits: the loading job of an asynchronous data source: 0 read the track parameters,
// 1 copy the whole stream into memory, 2 decode the whole sound into raw PCM.
typedef std::uint32_t AuvoSourceLoadingFlags;
enum
{
    AUVO_SOURCE_LOADING_PARAMS = 0,
    AUVO_SOURCE_LOADING_RAM_BUFFER = 1,
    AUVO_SOURCE_LOADING_RAW = 2,
};

typedef std::int32_t EmitterHandleUserData;
typedef std::int32_t DataHandleUserData;

struct AuvoVector3f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Emitter parameters 0 to 7 in index order.
struct Auvo3DEmitterParameters
{
    std::int32_t relativeToListener = 0;
    float maximumDistance = 0.0f;
    float referenceDistance = 0.0f;
    float rolloffFactor = 0.0f;
    float coneInnerAngle = 0.0f;
    float coneOuterAngle = 0.0f;
    float coneOuterGain = 0.0f;
    float parameter7 = 0.0f;
};

// General parameters 0 to 2.
struct Auvo3DGeneralParameters
{
    float dopplerFactor = 0.0f;
    float speedOfSound = 0.0f;
    std::int32_t distanceModel = 0;
};

struct DebugInfo
{
    std::int32_t dataSources = 0;
    std::int32_t emitters = 0;
    std::int32_t playingEmitters = 0;
    std::int32_t reserved = -1;
};

enum EmitterExternState
{
    AUVO_EMITTER_EXTERN_NONE = 0,
    AUVO_EMITTER_EXTERN_PLAYING = 1,
    AUVO_EMITTER_EXTERN_PAUSED = 2,
    AUVO_EMITTER_EXTERN_STOPPED = 4,
};

enum PriorityBankBehavior
{
    AUVO_BANK_REPLACE_OLDEST = 0,
    AUVO_BANK_REPLACE_LOWER = 1,
    AUVO_BANK_REPLACE_LOWER_OR_EQUAL = 2,
    AUVO_BANK_REFUSE = 3,
};

struct AuvoDSPGeneralParameter
{
    enum BusRoutingType
    {
        BUS_ROUTING_DRY = 0,
        BUS_ROUTING_WET = 1,
    };
};

// Groups are numbered 0 to 31; bulk operations take masks (bit 1 << group).
constexpr int k_nAuvoGroupCount = 32;
constexpr int k_nAuvoGroupId_default = 0;

} // namespace auvo
