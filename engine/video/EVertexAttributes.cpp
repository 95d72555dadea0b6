/*
 * Names the vertex attributes, describes their default layouts and turns shader variable names
 * into attribute numbers. A lookup strips any prefix up to the first dot, lowers the rest in a
 * temporary buffer and searches a dictionary built once from the alias table. The alias table, the
 * printable names and the default layouts all depend on the numbering of E_VERTEX_ATTRIBUTE, so a
 * change to that enumeration has to be carried through each of them.
 */
#include "engine/video/EVertexAttributes.h"

#include "engine/core/ProcessBuffer.h"

#include <cctype>
#include <cstring>
#include <map>
#include <string>

namespace vantry {
namespace video {

namespace {

// Indexed by E_VERTEX_ATTRIBUTE: "TexCoord0" to "TexCoord15" fill 1 to 16, which puts "Normal" at
// 17. These mixed-case names are for output; the lookup uses the lower-case aliases instead.
const char* const VertexAttributeNames[] = {
    "Position",   "TexCoord0",  "TexCoord1",  "TexCoord2",   "TexCoord3",   "TexCoord4",
    "TexCoord5",  "TexCoord6",  "TexCoord7",  "TexCoord8",   "TexCoord9",   "TexCoord10",
    "TexCoord11", "TexCoord12", "TexCoord13", "TexCoord14",  "TexCoord15",  "Normal",
    "Color0",     "Color1",     "Tangent0",   "Tangent1",    "Tangent2",    "Tangent3",
    "Binormal0",  "Binormal1",  "Binormal2",  "Binormal3",   "SkinWeights", "SkinIndices",
    nullptr};
static_assert(sizeof(VertexAttributeNames) / sizeof(*VertexAttributeNames) == EVA_COUNT + 1,
              "one name per vertex attribute and the end mark");

struct SAlias
{
    const char* Name;
    u8 Attribute;
};

// Names must be lower case, because the lookup lowers its input before comparing. Numbered names
// are offsets from the first attribute of their group: "texcoord3" is 1 + 3 = 4.
const SAlias Aliases[] = {
    {"vertex", EVA_POSITION},       {"pos", EVA_POSITION},
    {"position", EVA_POSITION},     {"vertices", EVA_POSITION},
    {"normal", EVA_NORMAL},         {"normals", EVA_NORMAL},
    {"tangent", EVA_TANGENT0},      {"tangents", EVA_TANGENT0},
    {"tangent0", EVA_TANGENT0},     {"tangent1", EVA_TANGENT0 + 1},
    {"tangent2", EVA_TANGENT0 + 2}, {"tangent3", EVA_TANGENT0 + 3},
    {"binormal", EVA_BINORMAL0},    {"binormals", EVA_BINORMAL0},
    {"binormal0", EVA_BINORMAL0},   {"binormal1", EVA_BINORMAL0 + 1},
    {"binormal2", EVA_BINORMAL0 + 2}, {"binormal3", EVA_BINORMAL0 + 3},
    {"diffuse", EVA_COLOR0},        {"color", EVA_COLOR0},
    {"color0", EVA_COLOR0},         {"color1", EVA_COLOR1},
    {"secondarycolor", EVA_COLOR1}, {"alternatecolor", EVA_COLOR1},
    {"coord", EVA_TEXCOORD0},       {"coord0", EVA_TEXCOORD0},
    {"coord1", EVA_TEXCOORD0 + 1},  {"coord2", EVA_TEXCOORD0 + 2},
    {"coord3", EVA_TEXCOORD0 + 3},  {"coord4", EVA_TEXCOORD0 + 4},
    {"coord5", EVA_TEXCOORD0 + 5},  {"coord6", EVA_TEXCOORD0 + 6},
    {"coord7", EVA_TEXCOORD0 + 7},  {"texcoord", EVA_TEXCOORD0},
    {"texcoord0", EVA_TEXCOORD0},   {"texcoord1", EVA_TEXCOORD0 + 1},
    {"texcoord2", EVA_TEXCOORD0 + 2}, {"texcoord3", EVA_TEXCOORD0 + 3},
    {"texcoord4", EVA_TEXCOORD0 + 4}, {"texcoord5", EVA_TEXCOORD0 + 5},
    {"texcoord6", EVA_TEXCOORD0 + 6}, {"texcoord7", EVA_TEXCOORD0 + 7},
    {"skinweights", EVA_SKIN_WEIGHTS}, {"skinweight", EVA_SKIN_WEIGHTS},
    {"skinindices", EVA_SKIN_INDICES}, {"skinindex", EVA_SKIN_INDICES},
};
static_assert(sizeof(Aliases) / sizeof(*Aliases) == 46, "the 46 shader attribute aliases");

// Orders by text. The default order for const char* compares addresses, and a freshly lowered copy
// would then never match a literal.
struct SCStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Built on the first call and kept for the life of the program. The keys are not copied, which
// works because they point at string literals.
const std::map<const char*, u8, SCStringLess>& aliasDictionary()
{
    static const std::map<const char*, u8, SCStringLess> dictionary = [] {
        std::map<const char*, u8, SCStringLess> d;
        for (const SAlias& a : Aliases)
            d.emplace(a.Name, a.Attribute);
        return d;
    }();
    return dictionary;
}

} // namespace

const char* const* getStringsInternal(E_VERTEX_ATTRIBUTE*) { return VertexAttributeNames; }

const char* const* getStringsInternal(E_VERTEX_ATTRIBUTE_VALUE_TYPE*)
{
    return VertexAttributeValueTypeNames;
}

// For example "Vertex.Normal" becomes "normal" and gives 17. Null, empty and unknown names give
// EVA_NONE, and so does a failed allocation.
u8 guessShaderVertexAttribute(const char* name)
{
    const std::map<const char*, u8, SCStringLess>& dictionary = aliasDictionary();
    if (!name)
        return EVA_NONE;
    // Only the first dot counts: "a.b.normal" is looked up as "b.normal" and not found.
    const char* dot = std::strchr(name, '.');
    if (dot)
        name = dot + 1;
    const size_t length = std::strlen(name);
    // The caller's setting is saved here and put back before the final return, so no return may be
    // added in between.
    const bool excess = core::isProcessBufferHeapExcessEnabled();
    core::setProcessBufferHeapExcessEnabled(true);
    char* lower = static_cast<char*>(core::allocProcessBuffer(int(length + 1)));
    u8 result = EVA_NONE;
    if (lower) {
        // Running to i == length copies the terminator too. The cast matters because tolower is
        // undefined for negative char values.
        for (size_t i = 0; i <= length; ++i)
            lower[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
        std::map<const char*, u8, SCStringLess>::const_iterator it = dictionary.find(lower);
        if (it != dictionary.end())
            result = it->second;
        core::releaseProcessBuffer(lower);
    }
    core::setProcessBufferHeapExcessEnabled(excess);
    return result;
}

namespace detail {

// One row per attribute, in enumeration order. A position takes 3 floats, 12 bytes; a colour takes
// 4 unsigned bytes, 4 bytes. A forgotten row at the end would compile and read as zero components.
const SVertexAttributeTypeInspection::SDefault SVertexAttributeTypeInspection::Defaults[EVA_COUNT] = {
    {EVAVT_FLOAT, 3}, // Position
    {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2},
    {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2},
    {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2},
    {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, // TexCoord0..15
    {EVAVT_FLOAT, 3},                                                     // Normal
    {EVAVT_UBYTE, 4}, {EVAVT_UBYTE, 4},                                   // Color0, Color1
    {EVAVT_FLOAT, 3}, {EVAVT_FLOAT, 3}, {EVAVT_FLOAT, 3}, {EVAVT_FLOAT, 3}, // Tangents
    {EVAVT_FLOAT, 3}, {EVAVT_FLOAT, 3}, {EVAVT_FLOAT, 3}, {EVAVT_FLOAT, 3}, // Binormals
    {EVAVT_FLOAT, 4},                                                     // SkinWeights
    {EVAVT_UBYTE, 4},                                                     // SkinIndices
};

// EVAVT_NONE is 255 and lies far outside this table, so an empty stream must be filtered out
// before indexing.
const u8 SVertexAttributeTypeInspection::ValueTypeSize[EVAVT_COUNT] = {1, 1, 2, 2, 4, 4, 4};

} // namespace detail

} // namespace video
} // namespace vantry
