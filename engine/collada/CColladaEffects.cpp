/*
 * Turns the effect and material records of model files into a material renderer with techniques,
 * passes, uniform bindings and default values, and then into materials that override those
 * defaults. The driver type picks a traits struct, and the shared templates use it to make shaders
 * and find uniforms. Techniques and parameters are registered first, bindings follow because they
 * need the ids of both, and defaults are set once the renderer has been ended. A material needs a
 * finished renderer, since its settings are matched by name against that renderer's parameters.
 * Defaults and material settings go through the same checked setter.
 */
#include "engine/collada/CColladaEffects.h"

#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/ColladaPaths.h"
#include "engine/core/os.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/ShaderParameterValueTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace vantry {
namespace collada {

using video::E_SHADER_PARAMETER_VALUE_TYPE;

// --- Parameter types -----------------------------------------------------------------------

namespace {

// Indexed by the numeric parameter type, so the order must follow the enumeration; the assertion
// below catches a missing name but not two swapped ones.
const char* const ParameterTypeNames[] = {
    "int",       "int2",      "int3",        "int4",        "float",   "float2",   "float3",
    "float4",    "float2x2",  "float3x3",    "float4x4",    "sampler2D", "sampler3D",
    "samplerCube", "samplerRect", "color",   "colorf",      "light",   "surface",  "url",
    "technique"};
static_assert(std::size(ParameterTypeNames) == EEPT_COUNT, "one name per parameter type");

// The bytes one element takes in the value area of types 0 to 17 (samplers and lights: a slot).
const u8 ElementSize[] = {4, 8, 12, 16, 4, 8, 12, 16, 16, 36, 64, 4, 4, 4, 4, 4, 16, 4};
// The limit is EEPT_LIGHT because the later types have no element size. Code that indexes
// ElementSize must first rule out surfaces, urls and techniques, as setMaterialParameter does.
static_assert(std::size(ElementSize) == EEPT_LIGHT + 1, "one size per value-carrying type");

// The shader value type each parameter type converts from; surfaces, urls and techniques
// carry no value a conversion accepts.
const E_SHADER_PARAMETER_VALUE_TYPE ShaderParameterValueTypeMap[] = {
    video::ESPVT_INT,         video::ESPVT_INT2,        video::ESPVT_INT3,
    video::ESPVT_INT4,        video::ESPVT_FLOAT,       video::ESPVT_FLOAT2,
    video::ESPVT_FLOAT3,      video::ESPVT_FLOAT4,      video::ESPVT_FLOAT2X2,
    video::ESPVT_FLOAT3X3,    video::ESPVT_FLOAT4X4,    video::ESPVT_SAMPLER2D,
    video::ESPVT_SAMPLER3D,   video::ESPVT_SAMPLERCUBE, video::ESPVT_SAMPLERRECT,
    video::ESPVT_COLOR,       video::ESPVT_COLORF,      video::ESPVT_LIGHT,
    video::ESPVT_UNKNOWN,     video::ESPVT_UNKNOWN,     video::ESPVT_UNKNOWN};
static_assert(std::size(ShaderParameterValueTypeMap) == EEPT_COUNT,
              "one source value type per parameter type");

// Shader value types begin with ubyte, which parameter types lack, so the two numberings differ: 1
// is "int" here, while parameter type 1 is "int2". Never pass a parameter type to this function.
const char* valueTypeName(u32 valueType)
{
    static const char* const names[] = {"ubyte",     "int",       "int2",        "int3",
                                        "int4",      "float",     "float2",      "float3",
                                        "float4",    "float2x2",  "float3x3",    "float4x4",
                                        "sampler2D", "sampler3D", "samplerCUBE", "samplerRECT",
                                        "color",     "colorf",    "light"};
    static_assert(std::size(names) == video::ESPVT_COUNT, "one name per value type");
    return valueType < video::ESPVT_COUNT ? names[valueType] : "unknown";
}

// The type must be below 32, the width of the mask, or the shift is undefined.
constexpr u32 bit(u32 type) { return 1u << type; }

// Bits of the effect parameter types each shader value type accepts.
const u32 AcceptedTypes[] = {
    0,                                                                           // ubyte
    bit(EEPT_INT) | bit(EEPT_INT2) | bit(EEPT_INT3) | bit(EEPT_INT4) | bit(EEPT_FLOAT), // int
    bit(EEPT_INT2) | bit(EEPT_INT3) | bit(EEPT_INT4),                            // int2
    bit(EEPT_INT3) | bit(EEPT_INT4),                                             // int3
    bit(EEPT_INT4),                                                              // int4
    bit(EEPT_INT) | bit(EEPT_FLOAT) | bit(EEPT_FLOAT2) | bit(EEPT_FLOAT3) | bit(EEPT_FLOAT4), // float
    bit(EEPT_FLOAT2) | bit(EEPT_FLOAT3) | bit(EEPT_FLOAT4),                      // float2
    bit(EEPT_FLOAT3) | bit(EEPT_FLOAT4),                                         // float3
    bit(EEPT_FLOAT4) | bit(EEPT_COLOR) | bit(EEPT_COLORF),                       // float4
    bit(EEPT_FLOAT2X2),                                                          // float2x2
    bit(EEPT_FLOAT3X3),                                                          // float3x3
    bit(EEPT_FLOAT4X4),                                                          // float4x4
    bit(EEPT_SAMPLER2D),                                                         // sampler2D
    bit(EEPT_SAMPLER3D),                                                         // sampler3D
    bit(EEPT_SAMPLERCUBE),                                                       // samplerCUBE
    bit(EEPT_SAMPLERRECT),                                                       // samplerRECT
    bit(EEPT_INT3) | bit(EEPT_INT4) | bit(EEPT_FLOAT3) | bit(EEPT_FLOAT4) | bit(EEPT_COLOR) |
        bit(EEPT_COLORF),                                                        // color
    bit(EEPT_INT3) | bit(EEPT_INT4) | bit(EEPT_FLOAT3) | bit(EEPT_FLOAT4) | bit(EEPT_COLOR) |
        bit(EEPT_COLORF),                                                        // colorf
    bit(EEPT_LIGHT) | bit(EEPT_URL),                                             // light
};
static_assert(std::size(AcceptedTypes) == video::ESPVT_COUNT, "one entry per value type");

} // namespace

const char* getParameterString(u32 type)
{
    return type < EEPT_COUNT ? ParameterTypeNames[type] : "unknown";
}

// A source may have more components than the target but not fewer: a float2 value accepts FLOAT3
// and rejects FLOAT. The scalar rows also cross over, so int accepts FLOAT and float accepts INT.
// Both arguments are range-checked before the table lookup and the shift, so an unknown type from
// a file gives false.
bool isParameterTypeValidSourceFor(u32 type, u32 valueType)
{
    return valueType < video::ESPVT_COUNT && type < 32 && (AcceptedTypes[valueType] & bit(type));
}

// Treats the driver type as a bit mask and tests the low three bits first: 8 or 16 gives profile
// 1, 9 gives -1 because bit 0 is set, and 32 gives -1 because no test accepts it. Only the value 0
// selects the null profile.
int getEffectProfile(u32 driverType)
{
    if (driverType & 0x7u)
        return -1;
    if (driverType & 0x18u)
        return 1;
    return driverType == 0 ? 0 : -1;
}

// --- Setting one value from a parameter record ---------------------------------------------

namespace {

// What the setters read of an effect parameter or a material setting.
struct SParamView
{
    const char* name = nullptr;
    u32 type = EEPT_COUNT;
    u32 count = 0;
    u32 values = 0; // slot of the value area
};

// The element count is the first entry of the sizes table. A record without dimensions or with an
// unreadable table gets 0, which setMaterialParameter turns down for a definition that asks for
// one or more elements.
SParamView viewOf(const res::File& f, const SNewParam& p)
{
    const u32* sizes = f.get(p.sizes);
    return SParamView{f.str(p.name), p.type, sizes && p.dimensions > 0 ? *sizes : 0u, p.values};
}

SParamView viewOf(const res::File& f, const SMaterialSetting& s)
{
    const u32* sizes = f.get(s.sizes);
    return SParamView{f.str(s.name), s.type, sizes ? *sizes : 0u, s.values};
}

// The diagonal of a 4x4 matrix stored as 16 floats lies at indices 0, 5, 10 and 15, hence the test
// for multiples of 5. Row or column order makes no difference to an identity matrix.
bool isIdentity(const f32* m)
{
    for (int i = 0; i < 16; ++i) {
        const f32 want = (i % 5 == 0) ? 1.f : 0.f;
        if (std::fabs(m[i] - want) > 1e-6f)
            return false;
    }
    return true;
}

void logParameter(const char* format, const char* owner, const char* name, const char* a = "",
                  const char* b = "")
{
    // Longer messages are cut to the buffer. Formats with only two placeholders leave a and b
    // unused, which printf permits; owner and name may be null, but a and b must be valid strings.
    char text[512];
    std::snprintf(text, sizeof(text), format, owner ? owner : "", name ? name : "", a, b);
    os::Printer::log(text, ELL_ERROR);
}

// Queues a light URL on the root for the renderer's default or for a material.
void queueURL(CRootSceneNode* root, video::CMaterialRenderer* renderer, u16 id, u32 i,
              const char* url)
{
    // The two overloads differ only in the owner's pointer type, which lets the setter template
    // pass &owner for a renderer and for a material alike.
    root->addURLToResolve(renderer, id, i, url);
}
void queueURL(CRootSceneNode* root, video::CMaterial* material, u16 id, u32 i, const char* url)
{
    root->addURLToResolve(material, id, i, url);
}

// Sets parameter `id` of owner (a renderer's defaults or a material) from one parameter record.
// The value area comes from the file: it is read only where it lies whole inside the file.
template <class Owner>
bool setMaterialParameter(Owner& owner, const char* ownerName, u16 id, const SParamView& p,
                      const CColladaDatabase& db, CRootSceneNode* root)
{
    // The result is false for an unknown id, too few elements or a type mismatch. True does not
    // promise that a value was written: unreadable data and skipped elements also end in true.
    const video::SShaderParameterDef* def = owner.getParameterDef(id);
    if (!def)
        return false;
    // An ArraySize of 0xFFFFFFFF means the definition has no fixed length and takes the record's
    // count. Otherwise the record must cover the whole array: a definition of 4 refuses a record
    // of 3, while a record of 6 is accepted and its first 4 elements are checked for readability.
    if (def->ArraySize != 0xFFFFFFFF && def->ArraySize > p.count) {
        logParameter("Not enough elements in parameter array \"%s/%s\"", ownerName, p.name);
        return false;
    }
    if (!isParameterTypeValidSourceFor(p.type, def->ValueType)) {
        logParameter("parameter type mismatch when setting \"%s/%s\": want %s, got %s", ownerName,
                     p.name, valueTypeName(def->ValueType), getParameterString(p.type));
        return false;
    }
    // This has to come before the ElementSize lookup, which ends at EEPT_LIGHT. The only later
    // type that the check above lets through is EEPT_URL, for a light value.
    if (p.type > EEPT_LIGHT)
        return true; // a url feeding a light: nothing to read in this form
    const res::File& f = db.getFile();
    const u32 n = def->ArraySize == 0xFFFFFFFF ? p.count : def->ArraySize;
    const u32 size = ElementSize[p.type];
    // The product is formed in 64 bits because the count comes from the file: 0x10000000 matrices
    // of 64 bytes would wrap to 0 in 32 bits and pass the bounds check.
    const u8* area = static_cast<const u8*>(f.resolve(p.values, u64(n) * size, 4));
    if (!area)
        return true; // nothing readable: the default stays
    switch (def->ValueType) {
    case video::ESPVT_FLOAT2X2:
    case video::ESPVT_FLOAT3X3:
        return true;
    case video::ESPVT_FLOAT4X4:
        for (u32 i = 0; i < n; ++i) {
            f32 m[16];
            std::memcpy(m, area + 64 * i, sizeof(m));
            // An identity matrix is not written, so this element keeps the value the owner already
            // holds.
            if (isIdentity(m))
                continue;
            core::matrix4 matrix;
            std::memcpy(matrix.pointer(), m, sizeof(m));
            owner.setParameter(id, i, matrix);
        }
        return true;
    case video::ESPVT_SAMPLER2D:
    case video::ESPVT_SAMPLER3D:
    case video::ESPVT_SAMPLERCUBE:
    case video::ESPVT_SAMPLERRECT: {
        CResFile* file = db.getResFile();
        for (u32 i = 0; i < n; ++i) {
            u32 slot;
            std::memcpy(&slot, area + 4 * i, 4);
            // Two hops lead to a texture: the value area holds a slot, the slot leads to an index,
            // and the index picks from the resource file's texture list. An element that fails at
            // either hop, or whose texture is null, is skipped while the others are still set.
            const u32* index = f.get(res::ptr<u32>{slot});
            if (!index || !file || *index >= file->Textures.size() || !file->Textures[*index])
                continue;
            owner.setParameter(id, i, file->Textures[*index]);
        }
        return true;
    }
    case video::ESPVT_LIGHT:
        for (u32 i = 0; i < n; ++i) {
            u32 slot;
            std::memcpy(&slot, area + 4 * i, 4);
            // Unlike a bad texture, an empty url or a bare "#" ends the loop, so later elements of
            // the array are not queued. The light is not set here; the url is handed to the root
            // to be resolved, and without a root it is dropped.
            const char* url = f.str(String{slot});
            if (!url || !url[0] || std::strcmp(url, "#") == 0)
                break;
            if (root)
                queueURL(root, &owner, id, i, url);
        }
        return true;
    default:
        // The types that reach this point are no higher than EEPT_LIGHT, so the map yields a real
        // value type rather than ESPVT_UNKNOWN. Source and target may differ here, for example a
        // FLOAT record feeding an int value, which is why the source type and its element size go
        // along.
        owner.setParameterCvt(id, ShaderParameterValueTypeMap[p.type], area, int(size));
        return true;
    }
}

} // namespace

// --- Profiles ------------------------------------------------------------------------------

// The render-state block of a pass as the manager takes it.
video::detail::renderpass::SRenderState translateRenderStates(const SRenderStatesGLES& s)
{
    video::detail::renderpass::SRenderState r;
    // Both packed words are cleared before the setters fill in their fields, so that bits no
    // setter writes are zero rather than left over.
    r.Word0 = 0;
    r.Word1 = 0;
    static_assert(sizeof(video::SColor) == 4, "a blend colour is four bytes r, g, b, a");
    u8 rgba[4];
    // Copying bytes keeps the order r, g, b, a on a host of either endianness, which shifting an
    // integer would not.
    std::memcpy(rgba, &s.blendColor, 4);
    r.BlendColor = video::SColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    // The low four bits are the source factor and the bits above them the destination: 0x54 gives
    // source 4 and destination 5.
    r.setBlendFactorSrc(s.blendFactors & 0xF);
    r.setBlendFactorDest(s.blendFactors >> 4);
    r.setStencilFuncRef(s.stencilRef);
    r.setStencilFuncMask(s.stencilMask);
    // Each field is shifted down and masked to its own width: 0x001C1000 gives blend equation 1
    // from bits 12 to 14 and stencil function 7 from bits 18 to 20. Bits 0 to 11 and 15 to 17 are
    // not read.
    const u32 a = s.stencilWord;
    r.setBlendEquation((a >> 12) & 7);
    r.setStencilFunc((a >> 18) & 7);
    r.setStencilOpFail((a >> 21) & 7);
    r.setStencilOpZFail((a >> 24) & 7);
    r.setStencilOpZPass((a >> 27) & 7);
    r.setCullFace((a >> 30) & 3);
    // Same scheme with mostly single-bit switches: 0x00C03000 gives depth function 3, depth test
    // on and depth mask on. Bits 0 to 11, 24 and 31 are not read, so the shifts step from 23 to
    // 25.
    const u32 d = s.depthWord;
    r.setDepthFunc((d >> 12) & 7);
    r.setPolygonModeFront((d >> 15) & 3);
    r.setPolygonModeBack((d >> 17) & 3);
    r.setBlendEnable((d >> 19) & 1);
    r.setCullFaceEnable((d >> 20) & 1);
    r.setFrontFace((d >> 21) & 1);
    r.setDepthTestEnable((d >> 22) & 1);
    r.setDepthMask((d >> 23) & 1);
    r.setPolygonOffsetFillEnable((d >> 25) & 1);
    r.setPolygonOffsetLineEnable((d >> 26) & 1);
    r.setPolygonOffsetPointEnable((d >> 27) & 1);
    r.setSampleAlphaToCoverageEnable((d >> 28) & 1);
    r.setSampleCoverageEnable((d >> 29) & 1);
    r.setSampleCoverageInvert((d >> 30) & 1);
    r.setStencilTestEnable(s.stencilTest & 1);
    r.LineWidth = s.lineWidth;
    r.PointSize = s.pointSize;
    r.PolygonOffsetFactor = s.polygonOffsetFactor;
    r.PolygonOffsetUnits = s.polygonOffsetUnits;
    r.SampleCoverageValue = s.sampleCoverageValue;
    return r;
}

namespace {

// A traits struct supplies what the templates below need: the pass and binding record layouts, the
// profile number used to find an effect's block, makeShader and findUniform. A further profile
// needs all five and a case in createMaterialRenderer.
struct SProfileNullTraits
{
    typedef SPassNull Pass;
    typedef SBindingNull Binding;
    static const int Profile = 0;

    static intrusive_ptr<video::IShader> makeShader(video::IVideoDriver* driver,
                                                    const CColladaDatabase&, const Pass&)
    {
        // Every pass gets a null shader of its own, named by a counter that runs for the whole
        // program.
        static int counter = 0;
        video::CNullShaderManager* shaders =
            dynamic_cast<video::CNullShaderManager*>(driver->getShaderManager());
        // A driver whose shader manager is of another kind yields no shader. buildEntry still adds
        // the pass, and leaves it unbound.
        if (!shaders)
            return nullptr;
        char name[16];
        // The modulo keeps the name to six digits, well inside the buffer; after a million shaders
        // the numbers start again at 0.
        std::snprintf(name, sizeof(name), "%d", counter % 1000000);
        ++counter;
        return shaders->createShader(name);
    }

    // Null-profile bindings carry no uniform name, so the match is made by semantic and stage.
    // bindPass reads 0xFFFF as no match.
    static u16 findUniform(const video::IShader& shader, const CColladaDatabase&,
                           const Binding& b)
    {
        return shader.getParameterID(video::E_SHADER_PARAMETER_TYPE(b.semantic),
                                     video::E_SHADER_STAGE(b.stage), 0);
    }
};

// Shaders of this profile are built from two source files with optional definitions, and uniforms
// are found by name.
struct SProfileGLES2Traits
{
    typedef SPassGLES2 Pass;
    typedef SBindingGLES2 Binding;
    static const int Profile = 1;

    static intrusive_ptr<video::IShader> makeShader(video::IVideoDriver* driver,
                                                    const CColladaDatabase& db, const Pass& pass)
    {
        video::CGLSLShaderManager* shaders =
            dynamic_cast<video::CGLSLShaderManager*>(driver->getShaderManager());
        if (!shaders)
            return nullptr;
        const res::File& f = db.getFile();
        // Shader files are named by the model file: they are opened inside the data folder only.
        const std::string vertex = JoinInsideDataFolder("", f.str(pass.vertexFile));
        const std::string fragment = JoinInsideDataFolder("", f.str(pass.fragmentFile));
        const char* vertexDefs = f.str(pass.vertexDefinitions);
        const char* fragmentDefs = f.str(pass.fragmentDefinitions);
        // Both stages are required, so an empty path on either side ends the attempt before the
        // shader manager is asked.
        if (vertex.empty() || fragment.empty())
            return nullptr;
        // The definitions are part of the key because the same two files compiled with other
        // definitions make another shader. Null definitions add nothing to the key but are still
        // passed on as null.
        const std::string key =
            vertex + (vertexDefs ? vertexDefs : "") + fragment + (fragmentDefs ? fragmentDefs : "");
        intrusive_ptr<video::IShader> shader(shaders->createShader(
            key.c_str(), vertex.c_str(), vertexDefs, fragment.c_str(), fragmentDefs, nullptr,
            nullptr));
        // A file that is missing says nothing further down; one that fails to compile has logged
        // its compiler's text. Either way the files are named here, once per pass.
        if (!shader)
            os::Printer::logf(ELL_ERROR, "The shader of %s and %s cannot be made (missing or "
                                         "not compiled)",
                              vertex.c_str(), fragment.c_str());
        return shader;
    }

    static u16 findUniform(const video::IShader& shader, const CColladaDatabase& db,
                           const Binding& b)
    {
        const char* name = db.getFile().str(b.uniform);
        if (!name)
            return 0xFFFF;
        // Names of a shader's table are interned: look the name up through the shader.
        const video::IShader::SStage& stage = shader.getStage(video::E_SHADER_STAGE(b.stage));
        // The result is the position in this stage's table, not an id shared between stages, so it
        // is only meaningful together with the stage. The caller must have checked that the stage
        // is in range, as bindPass does.
        for (u16 i = 0; i < stage.Count; ++i)
            if (stage.Parameters[i].Name.c_str() &&
                std::strcmp(stage.Parameters[i].Name.c_str(), name) == 0)
                return i;
        return 0xFFFF;
    }
};

// The most elements an effect parameter may declare (parameter ids and shader arrays are
// 16-bit).
const u32 MaxParameterElements = 0xFFFF;

template <class T>
const T* slotAt(const res::File& f, u32 slot, s32 i)
{
    // Records lie back to back, so record i starts i times the record size after the slot. Callers
    // treat null as the end of the readable records.
    return f.get(res::ptr<T>{slot + u32(i) * u32(sizeof(T))});
}

// How many of `count` records of T from `slot` on lie inside the file: a count from the file
// sizes a table only as far as its records exist.
template <class T>
s32 readableCount(const res::File& f, u32 slot, s32 count)
{
    u64 left = 0;
    if (count < 1 || !f.region(slot, left))
        return 0;
    // The smaller of the claimed count and the whole records that fit: with 100 bytes left and
    // records of 24 bytes, a claimed 40 becomes 4. A count below 1 gives 0, so the result can size
    // a vector.
    return s32(std::min<u64>(u64(count), left / sizeof(T)));
}

// Binds the uniforms of one pass named by its binding records.
template <class Traits>
void bindPass(video::CMaterialRendererManager& m, video::IVideoDriver* driver,
              const CColladaDatabase& db, const SProfileBlock& block,
              const std::vector<video::STemporaryID>& parameterIds, video::STemporaryID technique,
              u8 passIndex, const typename Traits::Pass& pass, const video::IShader& shader)
{
    const res::File& f = db.getFile();
    video::CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager();
    for (s32 b = 0; b < pass.bindingCount; ++b) {
        const typename Traits::Binding* binding = f.get(res::ptr<typename Traits::Binding>{
            pass.bindings.off + u32(b) * u32(sizeof(typename Traits::Binding))});
        if (!binding)
            break;
        // The stage comes from the file: it indexes the shader's stages only when it is one.
        if (binding->stage >= video::ESS_COUNT)
            continue;
        const u16 uniform = Traits::findUniform(shader, db, *binding);
        const video::E_SHADER_STAGE stage = video::E_SHADER_STAGE(binding->stage);
        if (uniform == 0xFFFF)
            continue;
        const video::SShaderParameterDef& sp = shader.getStage(stage).Parameters[uniform];
        // Kind 1 targets a global parameter, where target is the slot of a name. For other kinds
        // it is an index into the effect's own parameter list.
        if (binding->kind == 1) {
            const char* globalName = f.str(String{binding->target});
            if (!globalName || !globals)
                continue;
            u16 id = globals->getId(globalName);
            if (id == 0xFFFF) {
                // A uniform may take just one part of a light, such as its cone angles. The global
                // is then registered as a whole light, so that uniforms wanting other parts can
                // share it under the same name.
                const bool light = sp.Type >= video::ESPT_LIGHT && sp.Type <= video::ESPT_LIGHT_CONE_ANGLES;
                id = globals->addParameter(
                    globalName, light ? video::ESPT_LIGHT : video::E_SHADER_PARAMETER_TYPE(sp.Type),
                    light ? video::ESPVT_LIGHT : E_SHADER_PARAMETER_VALUE_TYPE(sp.ValueType),
                    sp.ArraySize, sp.SubID);
            }
            m.bindGlobalParameter(id, technique, passIndex, uniform, stage);
            continue;
        }
        const u32 k = binding->target;
        // parameterIds runs parallel to the effect's records. A null entry marks a parameter
        // without a name or one that was left out, and its bindings are skipped.
        if (k >= parameterIds.size() || !parameterIds[k])
            continue;
        const SNewParam* param = slotAt<SNewParam>(f, block.parameters.off, s32(k));
        if (param && param->type == EEPT_LIGHT) {
            // A light parameter is bound with the uniform's own type, because one light can feed
            // uniforms that each want a different part of it. Other parameters are bound with the
            // type of their definition.
            m.bindParameter(parameterIds[k], video::E_SHADER_PARAMETER_TYPE(sp.Type), technique,
                            passIndex, uniform, stage);
            continue;
        }
        const video::SShaderParameterDef* def = m.getParameterDef(parameterIds[k]);
        if (!def)
            continue;
        m.bindParameter(parameterIds[k], video::E_SHADER_PARAMETER_TYPE(def->Type), technique,
                        passIndex, uniform, stage);
    }
}

// One entry of the list into the renderer under construction.
template <class Traits>
void buildEntry(video::CMaterialRendererManager& m, video::IVideoDriver* driver,
                const char* rendererName, const SEffectList::SEntry& entry, bool first)
{
    // Works in three steps: techniques and their passes, then parameters, then bindings. The ids
    // gathered in the first two steps are kept by record index, since binding records refer to
    // parameters by that index.
    const CColladaDatabase& db = entry.Database;
    const SProfileBlock* block = getProfileBlock(entry.Effect, Traits::Profile);
    if (!block || !db.isValid())
        return;
    const res::File& f = db.getFile();
    // The tables are sized by the records that exist, not by the counts the file claims.
    const s32 techniqueCount =
        readableCount<STechniqueRecord>(f, block->techniques.off, block->techniqueCount);
    const s32 parameterCount = block->parameterCount > 0 ? block->parameterCount : 0;
    const s32 readableParameters =
        readableCount<SNewParam>(f, block->parameters.off, block->parameterCount);
    std::vector<video::STemporaryID> techniqueIds(size_t(techniqueCount), nullptr);
    bool hasBindings = false;
    for (s32 t = 0; t < techniqueCount; ++t) {
        const STechniqueRecord* technique = slotAt<STechniqueRecord>(f, block->techniques.off, t);
        if (!technique)
            break;
        const char* name = f.str(technique->name);
        // Entries after the first may repeat a technique name. The one already in the renderer is
        // then reused and its passes are not added again, though this entry's bindings are still
        // applied to it below.
        if (!first)
            techniqueIds[size_t(t)] = m.getTechniqueID(name);
        if (techniqueIds[size_t(t)] || !m.beginTechnique(name ? name : "", true))
            continue;
        for (s32 p = 0; p < technique->passCount; ++p) {
            const typename Traits::Pass* pass =
                slotAt<typename Traits::Pass>(f, technique->passes, p);
            if (!pass)
                break;
            // The pass is added even when no shader could be made. Skipping it would shift the
            // later passes, and the binding step pairs records with built passes by index.
            m.addRenderPass(Traits::makeShader(driver, db, *pass), translateRenderStates(pass->states),
                            video::detail::material::SRenderState());
            hasBindings = hasBindings || pass->bindingCount > 0;
        }
        techniqueIds[size_t(t)] = m.endTechnique(parameterCount == 0, 0);
    }
    // An effect without parameters may still bind globals, so both conditions are needed before
    // the remaining steps can be skipped.
    if (parameterCount == 0 && !hasBindings)
        return;
    std::vector<video::STemporaryID> parameterIds(size_t(readableParameters), nullptr);
    for (s32 i = 0; i < readableParameters; ++i) {
        const SNewParam* param = slotAt<SNewParam>(f, block->parameters.off, i);
        const char* name = param ? f.str(param->name) : nullptr;
        if (!name)
            continue;
        if (param->dimensions > 1)
            logParameter("%s/%s: multidimensional parameters not supported yet", rendererName,
                         name);
        // A parameter that an earlier entry added under the same name is reused, so the merged
        // effects share a single value. The first entry has nothing to look up.
        if (!first)
            parameterIds[size_t(i)] = m.getParameterIDInternal(core::SSharedString(name));
        if (!parameterIds[size_t(i)] && m.isCreatingMaterialRenderer()) {
            const u32* sizes = f.get(param->sizes);
            // A record without a readable sizes table counts as a single element. A stated size of
            // 0 or 70000 falls outside the limits, and its id stays null.
            const u32 elements = sizes ? *sizes : 1u;
            // The element count comes from the file and sizes the renderer's parameter block:
            // no array of a shader has none or more than MaxParameterElements.
            if (elements == 0 || elements > MaxParameterElements) {
                logParameter("%s/%s: element count out of range, parameter left out",
                             rendererName, name);
                continue;
            }
            parameterIds[size_t(i)] = m.addParameterInternal(
                core::SSharedString(name), video::E_SHADER_PARAMETER_TYPE(param->semantic),
                video::ESPVT_UNKNOWN, elements, true);
        }
    }
    for (s32 t = 0; t < techniqueCount; ++t) {
        if (!techniqueIds[size_t(t)])
            continue;
        const STechniqueRecord* technique = slotAt<STechniqueRecord>(f, block->techniques.off, t);
        const video::detail::material_renderer_manager::STechniqueEntry* built =
            m.getTechnique(techniqueIds[size_t(t)]);
        // Both counts are needed because a reused technique may have been built from another
        // entry: with 3 passes in this record and 2 in the built technique, only 2 are bound. The
        // shader is taken from the built pass, so uniforms are looked up in the one the renderer
        // really uses.
        for (s32 p = 0; technique && built && p < technique->passCount && p < built->PassCount;
             ++p) {
            const typename Traits::Pass* pass =
                slotAt<typename Traits::Pass>(f, technique->passes, p);
            const video::IShader* shader = built->Passes[p].Shader.get();
            if (pass && shader)
                bindPass<Traits>(m, driver, db, *block, parameterIds, techniqueIds[size_t(t)],
                                 u8(p), *pass, *shader);
        }
    }
}

// The renderer's defaults from the effect parameters, merged by name in order.
template <class Traits>
void setDefaults(video::CMaterialRenderer& renderer, const SEffectList& list,
                 CRootSceneNode* root)
{
    // This cursor runs over the renderer's definitions across all entries and moves only on a name
    // match, so it relies on definitions standing in the order their records are met. With
    // definitions A, B, C and entries (A, B) and (A, C), the second A matches nothing and is
    // passed over, then C fills the third.
    u16 i = 0;
    const u16 count = renderer.getParameterDefCount();
    for (const SEffectList::SEntry& entry : list.Entries) {
        const SProfileBlock* block = getProfileBlock(entry.Effect, Traits::Profile);
        if (!block || !entry.Database.isValid())
            continue;
        const res::File& f = entry.Database.getFile();
        for (s32 j = 0; j < block->parameterCount && i < count; ++j) {
            const SNewParam* param = slotAt<SNewParam>(f, block->parameters.off, j);
            if (!param)
                break;
            const video::SShaderParameterDef* def = renderer.getParameterDef(i);
            const char* name = f.str(param->name);
            if (!def || !name || !def->Name.c_str() || std::strcmp(def->Name.c_str(), name) != 0)
                continue;
            setMaterialParameter(renderer, renderer.getName(), i, viewOf(f, *param),
                                 entry.Database, root);
            // The cursor moves on even if the value was refused; that definition keeps its initial
            // value and the next ones still get theirs.
            ++i;
        }
        if (i >= count)
            return;
    }
}

template <class Traits>
intrusive_ptr<video::CMaterialRenderer>
createMaterialRendererForProfile(video::IVideoDriver* driver, const char* name,
                                 const SEffectList& list, CRootSceneNode* root)
{
    video::CMaterialRendererManager* m = driver->getMaterialRendererManager();
    if (list.Entries.empty() || !m)
        return nullptr;
    // The end call below is made whether or not this succeeds, and its id decides which renderer
    // is returned. Entries and defaults are applied only if construction began here, so a renderer
    // obtained without building it keeps its values.
    const bool begun = m->beginMaterialRenderer(name, true);
    if (begun)
        for (size_t e = 0; e < list.Entries.size(); ++e)
            buildEntry<Traits>(*m, driver, name, list.Entries[e], e == 0);
    const u16 id = m->endMaterialRenderer();
    intrusive_ptr<video::CMaterialRenderer> renderer =
        id != 0xFFFF ? m->get(id) : intrusive_ptr<video::CMaterialRenderer>();
    if (!renderer) {
        char text[300];
        std::snprintf(text, sizeof(text), "failed to create material renderer %s", name);
        os::Printer::log(text, ELL_ERROR);
        return nullptr;
    }
    if (begun)
        setDefaults<Traits>(*renderer, list, root);
    return renderer;
}

} // namespace

intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(const CColladaDatabase&,
                                                              video::IVideoDriver* driver,
                                                              const char* name,
                                                              const SEffectList& list,
                                                              CRootSceneNode* root)
{
    if (!driver || !name)
        return nullptr;
    // An unsupported driver type gives null without a log line, whereas a failed build logs the
    // renderer's name.
    switch (getEffectProfile(u32(driver->getDriverType()))) {
    case 0: return createMaterialRendererForProfile<SProfileNullTraits>(driver, name, list, root);
    case 1: return createMaterialRendererForProfile<SProfileGLES2Traits>(driver, name, list, root);
    default: return nullptr;
    }
}

// --- Materials -----------------------------------------------------------------------------

intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase& db, video::IVideoDriver*,
                                              const intrusive_ptr<video::CMaterialRenderer>& renderer,
                                              const SMaterial& record, CRootSceneNode* root)
{
    if (!renderer || !db.isValid())
        return nullptr;
    const res::File& f = db.getFile();
    intrusive_ptr<video::CMaterial> material =
        video::CMaterial::allocate(renderer, f.str(record.id), 0);
    if (!material)
        return nullptr;
    const char* materialName = material->getName().c_str();
    for (s32 i = 0, n = f.count(record.parameters); i < n; ++i) {
        const SMaterialSetting* setting =
            reinterpret_cast<const SMaterialSetting*>(f.at(record.parameters, i));
        const SParamView view = viewOf(f, *setting);
        // Names are tried as parameters first, so a technique setting is considered only when the
        // renderer has no parameter of that name. Other unmatched settings are ignored.
        const u16 id = view.name ? renderer->getParameterID(view.name, 0) : 0xFFFF;
        if (id != 0xFFFF) {
            setMaterialParameter(*material, materialName, id, view, db, root);
            continue;
        }
        if (view.type != EEPT_TECHNIQUE)
            continue;
        // The value area's second word names the technique.
        const u32* area = static_cast<const u32*>(f.resolve(view.values, 8, 4));
        // Eight bytes were resolved so that this second word is known to lie inside the file.
        const char* technique = area ? f.str(String{area[1]}) : nullptr;
        // 255 stands for no such technique and leaves the material's choice alone. If several
        // settings name a valid technique, the last one wins.
        const u8 t = technique ? renderer->getTechniqueID(technique) : 255;
        if (t < 255)
            material->setTechnique(t);
    }
    return material;
}

} // namespace collada
} // namespace vantry
