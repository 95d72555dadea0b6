// Descriptions of a model file's particle records for ModelFileWriter: classic emitters (144
// bytes), newer emitters (232 bytes), forces (16 bytes) and the particle instances of nodes
// (the instance head, then the list of node UIDs whose force children act on the emitter).
// Fields are named by what the engine reads; the writer lays them at their byte offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ov {
namespace modelfile {

// The built-in shape of a classic emitter drawn as particles (render kind 0).
struct SEmitterShapeDesc
{
    uint32_t kind = 3; // 1 cube, 2 crossed quads, 3 and 4 billboards, 7 sphere
    uint32_t lockFlags = 0;
    uint32_t orientationMode = 0;
    float axis0[3] = {1, 0, 0};
    float axis1[3] = {0, 1, 0};
};

struct SEmitterDesc
{
    std::string id;
    uint32_t emitterType = 0;     // 0 box, 1 sphere, 2 cylinder
    std::vector<float> shape;     // the shape data slot (empty: null)
    uint32_t maxParticles = 10;
    float birthRate = 1, life = 1, lifeVariation = 0;
    float targetSize = 1, sizeVariation = 0, sizeGrowthTime = 0, sizeFadeTime = 0;
    float speed = 0, speedVariation = 0;
    uint32_t directionType = 0;
    std::vector<float> direction; // the direction data slot
    uint32_t renderKind = 0;      // 0: shape record; 2: node reference
    SEmitterShapeDesc shapeRecord;
    std::string nodeReference;    // render kind 2: a node of the visual scene
    float animOffset = 0, animOffsetVariation = 0;
    uint32_t animKeyMappingType = 0;
    float animLength = 0, animLengthVariation = 0, animScaleMultiplier = 0;
    float animScaleMultiplierVariation = 0;
    float spinTime = 0, spinVariation = 0, spinPhase = 0, spinPhaseVariation = 0;
    uint32_t spinAxisType = 0;
    std::vector<float> spinAxis;  // the spin-axis data slot
};

struct SVNPSOrientationDesc
{
    uint8_t enabled = 0, mode = 0, secondFlag = 0, lockAxis0 = 0, lockAxis1 = 0;
    float axis0[3] = {1, 0, 0};
    float axis1[3] = {0, 1, 0};
};

struct SVNPSEmitterDesc
{
    std::string id;
    uint32_t emitterType = 0;
    std::vector<float> shape;
    float birthRate = 1, birthRateVariation = 0;
    uint32_t maxParticles = 10;
    int32_t maxParticlesVariation = 0;
    float life = 1, lifeVariation = 0;
    uint8_t renderKind = 0; // 0 billboards, 1 mesh particles
    SVNPSOrientationDesc orientation;
    float targetSize = 1, sizeVariation = 0, sizeScale = 1;
    uint8_t sizeScaleOverLife = 0;
    float speed = 0, speedVariation = 0, speedScale = 1;
    uint8_t speedScaleOverLife = 0;
    float direction[3] = {0, 1, 0};
    float directionVariation[3] = {0, 0, 0};
    uint8_t startAngleType = 0, spinKeepAlignedToMotion = 0;
    float spinPhase = 0, spinPhaseVariation = 0, spinTime = 0, spinVariation = 0, spinScale = 1;
    uint8_t spinScaleOverLife = 0, spinAxisType = 0;
    float spinAxis[3] = {0, 0, 1};
    float spinAxisVariation[3] = {0, 0, 0};
    float spinPivotPoint[3] = {0, 0, 0};
    float motionRandom = 0, motionRandomVariation = 0, motionRandomScale = 1;
    uint8_t motionRandomScaleOverLife = 0;
    uint8_t subdivideH = 1, subdivideV = 1, subdivideRandomPick = 0;
};

struct SForceDesc
{
    std::string id;
    uint32_t type = 0; // 0 gravity, 1 wind, 2 deflector
    // The parameter words as stored (floats by their bits; gravity's and wind's type word as
    // the file gives it).
    std::vector<uint32_t> words;
};

// An emitter (9), newer emitter (10) or force (12) instance of a node.
struct SParticleInstanceDesc
{
    uint32_t type = 9;
    std::string reference;               // "#id" of the record
    std::vector<std::string> forceOwners; // "#uid" of nodes whose force children act
    uint32_t renderingLayer = 0;
    // Emitters: instance materials, each this file's material at the index.
    std::vector<uint32_t> materials;
};

// The 32-bit word of a float, for force parameters.
uint32_t FloatWord(float value);

} // namespace modelfile
} // namespace ov
