// Semantics and value types: name tables, inspection tables, name guessing and ordering.
#include "engine/video/ShaderParameterValueTypes.h"
#include "engine/video/ShaderParameterGuessing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vantry::video;
typedef detail::SShaderParameterTypeInspection Inspection;

TEST(ShaderParameterTypes, NameTablesEndWithANullEntryAndMatchTheirValues)
{
    // The null pointers carry nothing but a type: the cast enum picks which overload, and so which
    // name table, is returned.
    const char* const* types = getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr));
    const char* const* values =
        getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr));
    // A null at index 62 means the names occupy 0 to 61, with "Time" last; likewise 19 value types
    // end with "light" at 18. Adding a semantic or value type moves these end markers.
    EXPECT_EQ(nullptr, types[62]);
    EXPECT_EQ(nullptr, values[19]);
    EXPECT_STREQ("Texture Bias", types[ESPT_TEXTURE_BIAS]);
    EXPECT_EQ(32, ESPT_TEXTURE_BIAS);
    EXPECT_STREQ("Point Size", types[33]);
    EXPECT_STREQ("Emsission Color", types[8]);
    EXPECT_STREQ("Time", types[61]);
    EXPECT_STREQ("light", values[18]);
    // 255 lies beyond the 19 value type names, so a fallback word is expected instead of a table
    // entry.
    EXPECT_STREQ("unknown", detail::getValueTypeName(255));
}

TEST(ShaderParameterTypes, InspectionTablesDescribeStorageAndConversions)
{
    const unsigned ref = sizeof(void*); // references are pointer-sized on this host
    // In mask, bit n stands for a conversion to the value type numbered n. For example 0x30100 has
    // bits 8, 16 and 17 set, and the float4 and both colour rows share it, so these three convert
    // among each other.
    struct SRow { E_SHADER_PARAMETER_VALUE_TYPE type; unsigned size; unsigned components;
                  E_SHADER_PARAMETER_VALUE_TYPE base; unsigned mask; };
    // Size is not simply components times the base type's size: the 4x4 matrix has 16 float
    // components but is stored as a pointer, while the 3x3 matrix is held in place as 9 * 4 = 36
    // bytes.
    const SRow rows[] = {
        {ESPVT_UBYTE, 1, 1, ESPVT_UBYTE, 0x1},
        {ESPVT_INT, 4, 1, ESPVT_INT, 0x22},
        {ESPVT_INT3, 12, 3, ESPVT_INT, 0x8},
        {ESPVT_FLOAT, 4, 1, ESPVT_FLOAT, 0x22},
        {ESPVT_FLOAT4, 16, 4, ESPVT_FLOAT, 0x30100},
        {ESPVT_FLOAT2X2, 16, 4, ESPVT_FLOAT, 0x200},
        {ESPVT_FLOAT3X3, 36, 9, ESPVT_FLOAT, 0x400},
        {ESPVT_FLOAT4X4, ref, 16, ESPVT_FLOAT, 0x800},
        {ESPVT_SAMPLERCUBE, ref, 1, ESPVT_SAMPLERCUBE, 0x4000},
        {ESPVT_COLOR, 4, 4, ESPVT_UBYTE, 0x30100},
        {ESPVT_COLORF, 16, 4, ESPVT_FLOAT, 0x30100},
        {ESPVT_LIGHT, ref, 1, ESPVT_LIGHT, 0x40000},
    };
    for (const SRow& r : rows) {
        EXPECT_EQ(r.size, Inspection::ValueTypeSize[r.type]) << r.type;
        EXPECT_EQ(r.components, Inspection::ValueTypeArraySize[r.type]) << r.type;
        EXPECT_EQ(r.base, Inspection::ValueTypeBaseType[r.type]) << r.type;
        EXPECT_EQ(r.mask, Inspection::Convertions[r.type]) << r.type;
    }
    // The relation is symmetric.
    for (unsigned a = 0; a < ESPVT_COUNT; ++a)
        for (unsigned b = 0; b < ESPVT_COUNT; ++b)
            EXPECT_EQ(bool(Inspection::Convertions[a] & (1u << b)),
                      bool(Inspection::Convertions[b] & (1u << a)))
                << a << " " << b;
}

// The type is a raw semantic number, and 255 marks a name that must not be recognised.
struct SGuessCase { const char* name; unsigned type; };
// Digits, brackets, dots and underscores drop out of a match, so three spellings of the light
// position all give 18. Other extra text does not: a leading "u_" or a trailing "X" gives 255.
const SGuessCase GuessCases[] = {
    {"WorldViewProjection", 38}, {"matWVP", 38}, {"wvp", 38}, {"ModelViewProjection", 38},
    {"WVPT", 52}, {"ViewInverseTransposed", 45}, {"ViewProjectionInverseTransposed", 46},
    {"Light1Position", 18}, {"Light[1].Position", 18}, {"light_position[3]", 18},
    {"u_LightPosition", 255}, {"lightPositionX", 255}, {"", 255}, {"u_lightPos", 255},
    {"Texture Bias", 32}, {"TextureBias", 255}, {"texture_bias", 32},
    {"time", 61}, {"SystemTime", 61}, {"color", 1}, {"light", 17}, {"Light3", 17},
    {"model view matrix", 37}, {"matworldinversetransposed", 255}, {"FogColor0", 30},
    {"DiffuseColor", 6}, {"sampler2", 2},
};

// A word present both as alias and as display name counts once, hence 237 + 62 - 5 = 294; a new
// alias or name changes this sum.
TEST(ShaderParameterGuessing, SemanticsFromFreeNames)
{
    for (const SGuessCase& c : GuessCases)
        EXPECT_EQ(c.type, unsigned(guessShaderParameterType(c.name))) << c.name;
    // 237 aliases and 62 display names, five of which ("constant", "texture", "shininess",
    // "viewport", "time") are aliases as well.
    EXPECT_EQ(294u, detail::getShaderParameterTypeDictionarySize());
}

struct SSubIdCase { const char* name; unsigned type; unsigned subId; };
// 255 means no sub id. The number is kept in a byte, so 300 becomes 300 - 256 = 44. Without digits
// the result depends on the semantic: "LightPosition" gives 0 but "BoneQuat" 255.
const SSubIdCase SubIdCases[] = {
    {"Light2Position", 18, 2}, {"LightPosition", 18, 0}, {"FogColor3", 30, 3},
    {"BoneQuat", 14, 255}, {"Bone_Quat1", 14, 1}, {"NormalMap", 2, 0},
    {"Sampler1Texture2", 2, 1}, {"diffuse", 0, 255}, {"Light300Color", 22, 44},
    {"Light", 17, 255}, {"ClipPlane2", 31, 2}, {"clip_plane5", 31, 5}, {"Texture3", 32, 3},
    {"Light[2].Position", 18, 2},
};

TEST(ShaderParameterGuessing, SubIdsPerSemantic)
{
    for (const SSubIdCase& c : SubIdCases)
        EXPECT_EQ(c.subId,
                  unsigned(guessSubIdFromName(c.name, E_SHADER_PARAMETER_TYPE(c.type))))
            << c.name;
    // The digits need not touch the key: 7 is found after "_direction".
    EXPECT_EQ(7, guessSubIdFromName("light_direction7", "light"));
    EXPECT_EQ(255, guessSubIdFromName("xlight", "light")); // the key ends the name
}

TEST(ShaderParameterGuessing, LightParameterNames)
{
    // A null light means that the name mentions no light at all.
    struct SCase { const char* name; const char* light; };
    const SCase cases[] = {{"Light0Position", "light0"}, {"u_light0_pos", "light0"},
                           {"light_position0", "light0"}, {"light12Dir3", "light12"},
                           {"LightPosition", "light"}, {"light", "light"},
                           {"AmbientColor", nullptr}};
    for (const SCase& c : cases) {
        vantry::core::SSharedString s = getLightParameterName(c.name);
        if (c.light)
            EXPECT_STREQ(c.light, s.c_str()) << c.name;
        else
            EXPECT_EQ(nullptr, s.c_str()) << c.name;
    }
}

TEST(ShaderParameterGuessing, SortsAutomaticParametersFirstKeepingOrder)
{
    const unsigned in[] = {2, 38, 18, 61, 32, 33};
    std::vector<SShaderParameterDef> defs(6);
    for (unsigned i = 0; i < 6; ++i) {
        defs[i].Type = vantry::u16(in[i]);
        // Offset and Name both record the starting index, so the later comparison shows whether
        // whole entries moved and not just their types.
        defs[i].Offset = i;
        defs[i].Name = std::to_string(i).c_str();
    }
    EXPECT_EQ(3, sortParameters(defs.data(), 6));
    const unsigned out[] = {38, 61, 33, 2, 18, 32};
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i], defs[i].Type) << i;
        EXPECT_EQ(std::to_string(defs[i].Offset), defs[i].Name.c_str()) << i;
    }
    // Neither type is automatic, so the count is 0 and 5 stays ahead of 1: entries are not ordered
    // by number.
    std::vector<SShaderParameterDef> plain(2);
    plain[0].Type = 5;
    plain[1].Type = 1;
    EXPECT_EQ(0, sortParameters(plain.data(), 2));
    EXPECT_EQ(5, plain[0].Type);
    EXPECT_EQ(0, sortParameters(nullptr, 0));
}

} // namespace
