// The records of a model file as they lie in its resource image (little-endian 32-bit words).
// They are file layouts: every reference is a 32-bit slot read through the owning res::File,
// and every size is checked below. Fields that the engine fills at run time in the original
// layout stay 0 here; their run-time values live in the side tables of CResFile.
#pragma once

#include "engine/collada/resFile.h"

namespace vantry {
namespace collada {

using res::String;

struct SAnimation;
struct SAnimationClip;
struct SAnimationSegment;
struct SNode;

struct SAnimationClip
{
    String name;
    s32 start;
    s32 end;
};
static_assert(sizeof(SAnimationClip) == 12, "clip record");

struct SLibraryAnimationClips
{
    res::vector<SAnimationClip> clips;
};
static_assert(sizeof(SLibraryAnimationClips) == 8, "clip library");

struct SInstanceEntry
{
    u32 type;  // 6: visual scene (or, in a node: the instance kinds below)
    u32 ref;   // a slot: reference string (scene) or instance record (node)
};
static_assert(sizeof(SInstanceEntry) == 8, "instance entry");

struct SVisualScene
{
    String id;
    String name;
    res::vector<SNode> nodes;
};
static_assert(sizeof(SVisualScene) == 16, "visual scene");

struct SNode
{
    String id;
    String name;
    String scopeId;
    f32 position[3];
    f32 rotation[4]; // quaternion x, y, z, w
    f32 scale[3];
    u32 visible;
    res::vector<SNode> children;
    res::vector<SInstanceEntry> instances;
    res::ptr<String> userProperty;
    res::ptr<u32> billboard;
};
static_assert(sizeof(SNode) == 80, "node record");

enum E_NODE_INSTANCE_TYPE
{
    ENIT_CAMERA = 1,
    ENIT_CONTROLLER = 2,
    ENIT_GEOMETRY = 3,
    ENIT_LIGHT = 4,
    ENIT_EMITTER = 9,
    ENIT_VNPS_EMITTER = 10,
    ENIT_CORONAS = 11,
    ENIT_FORCE = 12,
    ENIT_MODULAR_SKIN = 13,
};

struct SInstanceMaterial
{
    String externalFile;
    String reference;
    u32 materialIndex;
    u32 bindings[10]; // five lists by driver type (count, slot) each
    u32 vertexAttributeMap; // run time (side table)
    u32 next;               // run time (side table)
};
static_assert(sizeof(SInstanceMaterial) == 60, "instance material");

// Common head of controller, geometry, emitter and coronas instances.
struct SInstanceGeometry
{
    String externalFile;
    String reference;
    u32 unused;
    res::vector<SInstanceMaterial> materials;
    u32 renderingLayer;
};
static_assert(sizeof(SInstanceGeometry) == 24, "instance head");
typedef SInstanceGeometry SInstanceController;
typedef SInstanceGeometry SInstanceCoronas;

// A modular skin instance (node instance type 13): categories of swappable parts, each module
// a controller instance of the same file whose name is that instance's reference string.
struct SModularSkinModule
{
    u32 unused;
    res::ptr<SInstanceController> instance;
};
static_assert(sizeof(SModularSkinModule) == 8, "modular skin module");

struct SModularSkinCategory
{
    String name;
    String defaultModule;
    res::vector<SModularSkinModule> modules;
};
static_assert(sizeof(SModularSkinCategory) == 16, "modular skin category");

struct SInstanceModularSkin
{
    res::vector<SModularSkinCategory> categories;
    s32 extraSlots;     // part slots beyond one per category
    u32 unused[2];
    s32 renderingLayer;
};
static_assert(sizeof(SInstanceModularSkin) == 24, "modular skin instance");

// Emitter and newer-emitter instances: the common instance head, then the "#uid" list of the
// nodes whose force children act on the particle system.
struct SInstanceEmitter
{
    String externalFile;
    String reference;
    u32 unused;
    res::vector<SInstanceMaterial> materials;
    u32 renderingLayer;
    res::vector<String> forceNodes;
};
static_assert(sizeof(SInstanceEmitter) == 32, "emitter instance");
typedef SInstanceEmitter SInstanceVNPSEmitter;

struct SInstanceCamera
{
    u32 unused;
    String reference;
};
static_assert(sizeof(SInstanceCamera) == 8, "camera and light instance");
typedef SInstanceCamera SInstanceForce; // its second word is the force's reference

struct SMeshBuffer
{
    u32 primitive;
    u32 unused[2];
    s8 position;
    s8 normal;
    s8 color[2];
    s8 texCoord[4];
    s8 binormal[4];
    s8 tangent[4];
    s8 skinWeights;
    s8 skinIndices;
    u8 pad[2];
    u32 smallestIndex;
    u32 largestIndex;
    u32 indexCount;
    res::ptr<u8> indices;
    u32 gpuIndexBuffer;    // run time
    u32 sharedMeshBuffer;  // run time
};
static_assert(sizeof(SMeshBuffer) == 56, "mesh buffer record");

struct SMesh
{
    u32 interleaved;
    u32 vertexOrSourceCount;
    u32 vertices; // slot: interleaved block or first source
    res::vector<SMeshBuffer> buffers;
    f32 box[6];
};
static_assert(sizeof(SMesh) == 44, "mesh record");

struct SGeometry
{
    String id;
    String name;
    u32 type; // 0 = mesh
    res::ptr<SMesh> mesh;
};
static_assert(sizeof(SGeometry) == 16, "geometry record");

// One vertex source of a mesh whose attributes lie in separate arrays (SMesh::interleaved 0):
// `valueCount` values (components x vertices) of a value type of the vertex streams.
struct SMeshSource
{
    u32 valueType;      // Byte, Unsigned Byte, Short, Unsigned Short, Int, Unsigned Int, Float
    u32 componentCount;
    u32 valueCount;
    res::ptr<u8> data;
    u32 gpuBuffer; // run time (side table)
};
static_assert(sizeof(SMeshSource) == 20, "mesh source record");

// The vertex block of a mesh whose attributes lie interleaved (SMesh::interleaved non-zero).
// Its tables are indexed by the attribute indices of the mesh-buffer records.
struct SInterleavedVertices
{
    u32 stride;
    u32 unused0;
    res::ptr<u32> offsets;         // byte offset of each attribute inside a vertex
    u32 unused1;
    res::ptr<u32> valueTypes;      // value type of each attribute
    u32 unused2;
    res::ptr<u32> componentCounts; // component count of each attribute
    u32 unused3;
    res::ptr<u32> decodeRecords;   // per attribute a slot to six floats (scale, offset) or 0
    res::ptr<u8> data;             // stride x vertex count bytes
    u32 gpuBuffer;                 // run time (side table)
};
static_assert(sizeof(SInterleavedVertices) == 44, "interleaved vertex block");

// The body of a morph controller (SController::type 1).
struct SMorph
{
    String source;              // "#" + the id of the base geometry or controller
    u32 method;                 // 0: normalised, else relative
    u32 unused[2];
    res::vector<u32> targets;   // geometry indices of the targets
    u32 weightCount;            // not read: the target count governs the weights too
    res::ptr<f32> weights;      // one initial weight per target
};
static_assert(sizeof(SMorph) == 32, "morph body");
static_assert(offsetof(SMorph, targets) == 16, "morph targets at 16");

struct SMaterialParameter
{
    u32 words[6]; // value type at +8; samplers: image index slot at +20
};
static_assert(sizeof(SMaterialParameter) == 24, "material parameter setting");

struct SMaterial
{
    String id;
    String name;
    String externalEffectFile;
    String effectReference;
    res::vector<SMaterialParameter> parameters;
    u32 effect; // index into the effects, 0xFFFFFFFF: external
    u32 unused[2];
};
static_assert(sizeof(SMaterial) == 36, "material record");

struct SImage
{
    String id;
    u32 unused;
    String fileName;
    u32 kind; // 0: texture fetched at load
    u32 texture; // run time (side table)
};
static_assert(sizeof(SImage) == 20, "image record");

struct SCamera
{
    String id;
    u32 projection;
    f32 fovOrMagnification;
    f32 aspect;
    f32 nearPlane;
    f32 farPlane;
    String target;
};
static_assert(sizeof(SCamera) == 28, "camera record");

struct SLight
{
    String id;
    u32 unused;
    u32 type;
    u8 color[4];
    f32 intensity;
    res::ptr<f32> parameters;
};
static_assert(sizeof(SLight) == 24, "light record");

struct SController
{
    u32 type; // 0 skin, 1 morph
    String id;
    u32 body; // slot to the skin or morph body
};
static_assert(sizeof(SController) == 12, "controller record");

// Records whose bodies other parts of the engine read; the database only finds them by id.
struct SEffect
{
    String id;
    u32 words[28];
};
static_assert(sizeof(SEffect) == 116, "effect record");

struct SEmitter
{
    String id;
    u32 words[35];
};
static_assert(sizeof(SEmitter) == 144, "emitter record");

struct SVNPSEmitter
{
    String id;
    u32 words[57];
};
static_assert(sizeof(SVNPSEmitter) == 232, "new-system emitter record");

struct SForce
{
    String id;
    u32 words[3];
};
static_assert(sizeof(SForce) == 16, "force record");

struct SCoronas
{
    String id;
    u32 words[8];
};
static_assert(sizeof(SCoronas) == 36, "coronas record");

struct SChannel
{
    enum Type : u32
    {
        NONE = 0,
        POSITION = 1,
        POSITION_X = 2,
        POSITION_Y = 3,
        POSITION_Z = 4,
        ROTATION = 5,
        ROTATION_X = 6,
        ROTATION_Y = 7,
        ROTATION_Z = 8,
        ROTATION_ANGLE = 9,
        SCALE = 10,
        SCALE_X = 11,
        SCALE_Y = 12,
        SCALE_Z = 13,
        MORPH_WEIGHT = 14,
        ROOT = 15,
        LIGHT_COLOR = 16,
        VISIBILITY = 20,
        MATERIAL = 26,
        PARTICLE_FIRST = 28,
        PARTICLE_LAST = 70,
        MATERIAL_PARAMETER = 86,
        TEXTURE_OFFSET_U = 87,
        TEXTURE_OFFSET_V = 88,
        TEXTURE_ROTATION = 89,
        TEXTURE_SCALE_U = 90,
        TEXTURE_SCALE_V = 91,
        COUNT = 92,
    };
    String id;
    String target;
    u32 type;
    u32 sub; // type 14: byte 0 = weight index; 86..91: slot to the parameter name
};
static_assert(sizeof(SChannel) == 16, "channel record");

struct SAnimationSampler
{
    u32 interpolation;
    u32 timeType; // 1 u8 frames, 3 u16 frames, 4 s32 ms
    u32 reserved;
    u32 inputIndex;
    u32 valueType;
    u32 componentCount;
    u32 outputIndex;
};
static_assert(sizeof(SAnimationSampler) == 28, "sampler record");

struct SAnimationDefaultValue
{
    u32 componentMask;
    u32 componentCount;
    res::ptr<f32> value;
};
static_assert(sizeof(SAnimationDefaultValue) == 12, "default value record");

struct SAnimationOffsetScale
{
    u32 keyType; // 0 s8, 1 s16, 2 f32
    res::ptr<f32> scales;
    res::ptr<f32> offsets;
};
static_assert(sizeof(SAnimationOffsetScale) == 12, "offset/scale record");

struct SAnimation
{
    String id;
    res::vector<SAnimationSampler> samplers; // count at +4, slot at +8
    res::vector<SChannel> channels;          // count at +12, slot at +16
    u32 track;                   // run time (side table)
    res::ptr<SAnimationDefaultValue> defaultValue;
    res::ptr<SAnimationOffsetScale> offsetScale;
};
static_assert(sizeof(SAnimation) == 32, "animation record");

struct SAnimationEvents
{
    u32 keyEncoding;
    u32 unused;
    u32 keyCount;
    res::ptr<u8> keys;
    u32 listCount;
    res::ptr<res::vector<String>> lists;
};
static_assert(sizeof(SAnimationEvents) == 24, "events record");

struct SAnimationSegment
{
    s32 startTime;
    s32 endTime;
    s32 useCount;
    u32 dataOffset;
    u32 dataSize;
    u32 data; // slot to in-image key data, 0 for streamed data
};
static_assert(sizeof(SAnimationSegment) == 24, "segment record");

struct SCollada
{
    String version;
    u32 fullPath;             // run time (side table)
    u32 instanceMaterialList; // run time (side table)
    u32 upAxis;
    u32 postLoadDone;
    u32 sharedKeyTimes;
    SAnimationClip wholeFile;
    res::vector<SAnimation> animations;
    res::ptr<SAnimationEvents> events;
    res::ptr<res::vector<SAnimationSegment>> segments;
    SLibraryAnimationClips clips;
    res::vector<SCamera> cameras;
    res::vector<SLight> lights;
    res::vector<SImage> images;
    res::vector<SEffect> effects;
    res::vector<SMaterial> materials;
    res::vector<SGeometry> geometries;
    res::vector<SController> controllers;
    res::vector<SEmitter> emitters;
    res::vector<SVNPSEmitter> vnpsEmitters;
    res::vector<SForce> forces;
    res::vector<SCoronas> coronas;
    res::vector<SVisualScene> visualScenes;
    u32 unused[6];
    res::vector<SInstanceEntry> scene;
};
static_assert(sizeof(SCollada) == 188, "root record");
static_assert(offsetof(SCollada, animations) == 36, "animations at 36");
static_assert(offsetof(SCollada, clips) == 52, "clip library at 52");
static_assert(offsetof(SCollada, visualScenes) == 148, "visual scenes at 148");
static_assert(offsetof(SCollada, scene) == 180, "scene at 180");

} // namespace collada
} // namespace vantry
