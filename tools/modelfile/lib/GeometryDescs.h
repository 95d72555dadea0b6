// Plain descriptions of the mesh records the model-file writer lays out: geometries (vertex
// sources, separate or interleaved, and mesh buffers with their indices), morph controllers,
// and the geometry and controller instances of nodes with their instance materials and
// vertex-input bindings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ov {
namespace modelfile {

// One vertex source: `components` values per vertex of a value type (0 Byte .. 6 Float).
struct SVertexSourceDesc
{
    uint32_t valueType = 6;
    uint32_t components = 3;
    std::vector<uint8_t> bytes;
    // Set: the value count written instead of the one the bytes give (tests of short data).
    bool overrideValueCount = false;
    uint32_t valueCount = 0;
};

// Float source of `components` values per vertex.
SVertexSourceDesc SourceF32(const std::vector<float>& values, uint32_t components);

struct SMeshBufferDesc
{
    uint32_t primitive = 0; // 0 triangles, 1 strip, 2 lines, 3 line strip, 4 line loop
    int8_t position = 0;
    int8_t normal = -1;
    int8_t color[2] = {-1, -1};
    int8_t texCoord[4] = {-1, -1, -1, -1};
    int8_t binormal[4] = {-1, -1, -1, -1};
    int8_t tangent[4] = {-1, -1, -1, -1};
    int8_t skinWeights = -1;
    int8_t skinIndices = -1;
    std::vector<uint32_t> indices;
    // Without an explicit range, the smallest and largest index are written.
    bool explicitRange = false;
    uint32_t smallest = 0;
    uint32_t largest = 0;
};

struct SGeometryDesc
{
    std::string id;
    std::string name;
    uint32_t type = 0;
    // Interleaved: the sources are the attributes of one vertex block (all of `vertexCount`
    // vertices); separate: each source is an array of its own.
    bool interleaved = false;
    std::vector<SVertexSourceDesc> sources;
    // Interleaved: per source a decode record (scale x, y, z, offset x, y, z) or none.
    std::vector<std::vector<float>> decode;
    std::vector<SMeshBufferDesc> buffers;
    float box[6] = {-1, -1, -1, 1, 1, 1};
    // Vertex and index data in a removable block of mesh data (kind 1), else in the data area.
    bool dataInBlock = true;
};

// A morph controller: its base ("#" + a geometry or controller id), method (0 normalised,
// else relative), target geometry indices and their initial weights.
struct SMorphDesc
{
    std::string id;
    std::string source;
    uint32_t method = 0;
    std::vector<uint32_t> targets;
    std::vector<float> weights;
};

// One technique's vertex-input bindings: per pass, (shader attribute slot, vertex attribute)
// pairs.
struct STechniqueBindingDesc
{
    std::string technique;
    std::vector<std::vector<std::pair<uint8_t, uint8_t>>> passes;
};

struct SInstanceMaterialDesc
{
    std::string externalFile;
    std::string reference;
    uint32_t materialIndex = 0;
    // Binding lists by driver family: 0 (type 0, not read), 1 (0x20/0x40), 2 (0x1/0x2/0x4),
    // 3 (0x8/0x10: the OpenGL ES 2.0 driver), 4 (0x100/0x200).
    std::vector<STechniqueBindingDesc> bindings[5];
};

// A geometry (3) or controller (2) instance of a node.
struct SMeshInstanceDesc
{
    uint32_t type = 3;
    std::string externalFile;
    std::string reference; // "#" + id
    std::vector<SInstanceMaterialDesc> materials;
    uint32_t renderingLayer = 0;
};

// A modular skin instance (node instance type 13): categories of swappable parts, each module
// a controller instance (its reference names a skin controller, "#" + id).
struct SModularCategoryDesc
{
    std::string name;
    std::string defaultModule; // a module's reference, or one that names none
    std::vector<SMeshInstanceDesc> modules;
};

struct SModularSkinDesc
{
    std::vector<SModularCategoryDesc> categories;
    int32_t extraSlots = 0;
    int32_t renderingLayer = 0;
};

} // namespace modelfile
} // namespace ov
