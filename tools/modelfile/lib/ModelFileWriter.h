// ModelFileWriter: writes a whole model file (root record, visual scene of nodes, animations
// with their key data in in-image or streamed segments, clips, events, images, materials,
// cameras, lights) from a plain description, through ResImageWriter. Shared by the modelfile
// tool, the tests, the fuzz seeds and the benchmark.
#pragma once

#include "tools/modelfile/lib/GeometryDescs.h"
#include "tools/modelfile/lib/ParticleRecordDescs.h"
#include "tools/modelfile/lib/EffectWriter.h"
#include "tools/modelfile/lib/ResImageWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ov {
namespace modelfile {

struct SNodeDesc
{
    std::string id;
    std::string name;
    std::string scopeId;
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    float scale[3] = {1, 1, 1};
    bool visible = true;
    std::string userProperty;
    // A billboard record: type, facing, front axis x, y, z, up axis x, y, z (8 values), or none.
    std::vector<float> billboard;
    // Instances by type with a reference string ("#id"): cameras (1) and lights (4).
    std::vector<std::pair<uint32_t, std::string>> instances;
    // Emitter, newer-emitter and force instances (after the instances above).
    std::vector<SParticleInstanceDesc> particleInstances;
    // Geometry and controller instances (after the particle instances).
    std::vector<SMeshInstanceDesc> meshInstances;
    // Modular skin instances (after the geometry and controller instances).
    std::vector<SModularSkinDesc> modularSkins;
    std::vector<SNodeDesc> children;
};

// One vector of key data: `count` elements of `elementSize` bytes.
struct SKeyVector
{
    uint32_t count = 0;
    uint32_t elementSize = 4;
    std::vector<uint8_t> bytes;
};

struct SSegmentDesc
{
    int32_t start = 0;
    int32_t end = 0;
    bool streamed = false;
    std::vector<SKeyVector> vectors;
};

struct SChannelDesc
{
    std::string target;
    uint32_t type = 1;
    uint32_t subByte = 0;      // type 14: weight index
    std::string parameterName; // types 86..91
    uint32_t interpolation = 1;
    uint32_t timeType = 4;
    uint32_t inputIndex = 0;
    uint32_t outputIndex = 1;
    uint32_t valueType = 6;
    uint32_t componentCount = 0;
};

struct SAnimationDesc
{
    std::string id;
    std::vector<SChannelDesc> channels;
    bool hasOffsetScale = false;
    uint32_t keyType = 2;
    std::vector<float> scales, offsets;
    bool hasDefault = false;
    uint32_t defaultMask = 15;
    std::vector<float> defaultValue;
    // A byte track's default value (colours), written instead of the floats when not empty.
    std::vector<uint8_t> defaultBytes;
};

struct SClipDesc
{
    std::string name;
    int32_t start = 0;
    int32_t end = 0;
};

struct SEventKeyDesc
{
    uint32_t key = 0; // in the encoding's unit
    std::vector<std::string> names;
};

struct SImageDesc
{
    std::string id;
    std::string fileName;
    uint32_t kind = 0;
};

struct SMaterialDesc
{
    std::string id;
    std::string name;
    std::string externalEffectFile;
    std::string effectReference;
    uint32_t effect = 0xFFFFFFFFu;
};

struct SCameraDesc
{
    std::string id;
    uint32_t projection = 0;
    float fov = 60, aspect = 1, nearPlane = 1, farPlane = 1000;
    std::string target;
};

struct SLightDesc
{
    std::string id;
    uint32_t type = 1;
    uint8_t color[4] = {255, 255, 255, 255};
    float intensity = 1;
};

// A skin controller: its source mesh ("#" + a geometry id), its joints (scope ids) with their
// inverse bind matrices (16 floats each, translation in elements 12 to 14), the bind-shape
// matrix, optional joint boxes (6 floats each) and per vertex up to four joint indices and
// `influenceCount` weights (written into a removable block of skin data).
struct SSkinDesc
{
    std::string id;
    std::string source;
    std::vector<std::string> joints;
    std::vector<float> inverseBindMatrices;
    float bindShape[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<float> jointBoxes;
    uint32_t influenceCount = 4;
    std::vector<uint8_t> indices;  // 4 per vertex
    std::vector<float> weights;    // influenceCount per vertex
};

// A coronas record: its id, name, size, spin rate and base angle (radians).
struct SCoronasDesc
{
    std::string id;
    std::string name;
    float width = 1, height = 1;
    float spinRate = 0, baseAngle = 0;
};

struct SModelDesc
{
    std::string version = "0,0,0,777";
    uint32_t upAxis = 1;
    bool sharedKeyTimes = false;
    int32_t wholeStart = 0, wholeEnd = 0;
    std::string sceneName = "scene";
    std::vector<SNodeDesc> nodes;         // of the one visual scene
    std::vector<SAnimationDesc> animations;
    std::vector<SSegmentDesc> segments;   // key data; the first in-image one also serves
    std::vector<SClipDesc> clips;
    uint32_t eventEncoding = 0;           // 0: no events record
    std::vector<SEventKeyDesc> events;
    std::vector<SImageDesc> images;
    std::vector<SMaterialDesc> materials;
    std::vector<std::string> effects;     // ids of bodiless effect records
    std::vector<SEffectDesc> effectBodies; // effects with profiles, after the bodiless ones
    // Parameter settings of material i (missing entries: none).
    std::vector<std::vector<SParamDesc>> materialSettings;
    std::vector<SCameraDesc> cameras;
    std::vector<SLightDesc> lights;
    std::vector<SGeometryDesc> geometries;
    std::vector<SSkinDesc> skins;         // controllers of kind 0
    std::vector<SMorphDesc> morphs;       // controllers of kind 1, after the skins
    std::vector<SEmitterDesc> emitters;
    std::vector<SVNPSEmitterDesc> vnpsEmitters;
    std::vector<SForceDesc> forces;
    std::string dependency;
    bool separateBlocks = true;
    // Added to every offset written: 0, or 0x80000000 for a file of external-file slot 1.
    uint32_t baseOffset = 0;
    // Removable blocks of plain bytes: (kind, size), for tests of freeing.
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    std::vector<SCoronasDesc> coronas;
};

// Writes the skin and morph controllers' records at `root`'s controller library (offset 108).
void WriteSkins(ResImageWriter& w, SRef root, const std::vector<SSkinDesc>& skins,
                const std::vector<SMorphDesc>& morphs = {});
// A vector field {count, slot} at `at` over `count` new zeroed records of `elementSize` bytes
// in the data area; the first record (null for none).
SRef VectorAt(ResImageWriter& w, SRef at, uint32_t count, uint32_t elementSize);
// Writes the geometry library (root offset 100).
void WriteGeometries(ResImageWriter& w, SRef root, const std::vector<SGeometryDesc>& geometries);
// Writes a morph body (32 bytes) at `body`.
void WriteMorphBody(ResImageWriter& w, SRef body, const SMorphDesc& morph);
// Writes a geometry or controller instance record and its instance entry at `entry`.
void WriteMeshInstance(ResImageWriter& w, SRef entry, const SMeshInstanceDesc& instance);
// Writes a geometry or controller instance record; the record.
SRef WriteMeshInstanceRecord(ResImageWriter& w, const SMeshInstanceDesc& instance);
// Writes a modular skin instance record and its instance entry (type 13) at `entry`.
void WriteModularSkinInstance(ResImageWriter& w, SRef entry, const SModularSkinDesc& skin);

// Writes the coronas library (root offset 140).
void WriteCoronas(ResImageWriter& w, SRef root, const std::vector<SCoronasDesc>& coronas);

// The bytes of the model file.
std::vector<uint8_t> WriteModelFile(const SModelDesc& desc);

// The bytes of one SAnimationData record (vector headers with self-relative offsets, then the
// elements), as a streamed segment stores it.
std::vector<uint8_t> WriteKeyData(const std::vector<SKeyVector>& vectors);

// Key vector helpers (value vectors count their components).
SKeyVector KeysU8(const std::vector<uint8_t>& v);
SKeyVector KeysU16(const std::vector<uint16_t>& v);
SKeyVector KeysS32(const std::vector<int32_t>& v);
SKeyVector KeysF32(const std::vector<float>& v, uint32_t componentsPerKey);
SKeyVector KeysS16(const std::vector<int16_t>& v, uint32_t componentsPerKey);

// A ZIP container holding the image as its entry "little_endian_not_quantized.bdae".
std::vector<uint8_t> WrapInZip(const std::vector<uint8_t>& image);

// Writes bytes to a file; false when the write fails.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace modelfile
} // namespace ov
