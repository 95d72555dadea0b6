/*
 * Builds the default and shadow-volume effects and writes them as .bdae files, together with the
 * GLSL text they refer to. The BuiltIns rows choose a shader and render states per material type;
 * builtInEffect turns a row into an effect with one pass per profile, and DefaultEffectsModel
 * names it by position from the engine's table. ShadowVolumeModel assembles stencil passes that
 * count volume faces and a pass that darkens by the count. WriteBuiltInEffects adds the skinning
 * effects and shaders. Passes hold only shader paths, so filesOf, the stencil functions and
 * BuiltInShaderSources must agree on the names.
 */
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/SkinningEffects.h"

#include "engine/video/CMaterialRendererManager.h"

#include <sys/stat.h>

namespace ov {
namespace modelfile {

namespace {

// Values of the engine's enumerations the effects use.
enum : uint8_t
{
    // Four groups of values share this enum: blend factors up to OneMinusSrcAlpha, comparisons up
    // to Always, two stencil operations, then the cull faces. One, Less and Front are all 1, so
    // the enum type gives no protection against a value from the wrong group.
    Zero = 0,
    One = 1,
    SrcAlpha = 4,
    OneMinusSrcAlpha = 5,
    Less = 1,
    LessEqual = 3,
    NotEqual = 5,
    Always = 7,
    IncrWrap = 4,
    DecrWrap = 6,
    Back = 0,
    Front = 1,
};
enum : uint32_t
{
    SemanticTexture = 2,
    SemanticDiffuseColor = 6,
    // The effect writer picks the value layout by type: 11 to 14 are stored as image words behind
    // slots, which covers both samplers, while 16 is stored as raw float bytes.
    TypeSampler2D = 11,
    TypeSamplerCube = 13,
    TypeColorf = 16,
};

// Serves both Color and ColorMaterial. A varying such as vColor must keep its name and type in
// both stages, or the program does not link.
const char* const ColorVS = "attribute highp vec4 Vertex;\n"
                            "attribute lowp vec4 Color;\n"
                            "uniform mediump mat4 WorldViewProjectionMatrix;\n"
                            "varying lowp vec4 vColor;\n"
                            "void main(void)\n"
                            "{\n"
                            "    vColor = Color;\n"
                            "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
                            "}\n";
const char* const ColorFS = "precision mediump float;\n"
                            "varying lowp vec4 vColor;\n"
                            "void main(void)\n"
                            "{\n"
                            "    gl_FragColor = vColor;\n"
                            "}\n";
// DiffuseColor is the name addParameters binds. Its default of four ones leaves the vertex colour
// as it is.
const char* const ColorMaterialFS = "precision mediump float;\n"
                                    "uniform lowp vec4 DiffuseColor;\n"
                                    "varying lowp vec4 vColor;\n"
                                    "void main(void)\n"
                                    "{\n"
                                    "    gl_FragColor = vColor * DiffuseColor;\n"
                                    "}\n";
// gl_PointSize is set because GLSL ES leaves it undefined otherwise, which matters when points are
// drawn with this shader.
const char* const TexturedVS = "attribute highp vec4 Vertex;\n"
                               "attribute lowp vec4 Color;\n"
                               "attribute mediump vec2 TexCoord0;\n"
                               "uniform mediump mat4 WorldViewProjectionMatrix;\n"
                               "varying lowp vec4 vColor;\n"
                               "varying mediump vec2 vTexCoord0;\n"
                               "void main(void)\n"
                               "{\n"
                               "    vColor = Color;\n"
                               "    vTexCoord0 = TexCoord0;\n"
                               "    gl_PointSize = 1.0;\n"
                               "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
                               "}\n";
const char* const TexturedFS = "precision mediump float;\n"
                               "uniform sampler2D Texture0;\n"
                               "varying lowp vec4 vColor;\n"
                               "varying mediump vec2 vTexCoord0;\n"
                               "void main(void)\n"
                               "{\n"
                               "    gl_FragColor = texture2D(Texture0, vTexCoord0) * vColor;\n"
                               "}\n";
const char* const TexturedFilterFS =
    "precision mediump float;\n"
    "uniform sampler2D Texture0;\n"
    "uniform lowp vec4 DiffuseColor;\n"
    "varying lowp vec4 vColor;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "void main(void)\n"
    "{\n"
    "    gl_FragColor = texture2D(Texture0, vTexCoord0) * vColor * DiffuseColor;\n"
    "}\n";
// The untransformed vertex position is the lookup direction, so the cube map stays fixed to the
// mesh's own axes whatever the matrix does. It needs no normalising, as a cube lookup depends on
// direction and not on length.
const char* const CubeVS = "attribute highp vec4 Vertex;\n"
                           "attribute lowp vec4 Color;\n"
                           "uniform mediump mat4 WorldViewProjectionMatrix;\n"
                           "varying lowp vec4 vColor;\n"
                           "varying mediump vec3 vDirection;\n"
                           "void main(void)\n"
                           "{\n"
                           "    vColor = Color;\n"
                           "    vDirection = Vertex.xyz;\n"
                           "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
                           "}\n";
const char* const CubeFS = "precision mediump float;\n"
                           "uniform samplerCube Texture0;\n"
                           "varying lowp vec4 vColor;\n"
                           "varying mediump vec3 vDirection;\n"
                           "void main(void)\n"
                           "{\n"
                           "    gl_FragColor = textureCube(Texture0, vDirection) * vColor;\n"
                           "}\n";
// The two coordinate sets travel separately, so each texture can have its own mapping.
const char* const TwoTextureVS = "attribute highp vec4 Vertex;\n"
                                 "attribute lowp vec4 Color;\n"
                                 "attribute mediump vec2 TexCoord0;\n"
                                 "attribute mediump vec2 TexCoord1;\n"
                                 "uniform mediump mat4 WorldViewProjectionMatrix;\n"
                                 "varying lowp vec4 vColor;\n"
                                 "varying mediump vec2 vTexCoord0;\n"
                                 "varying mediump vec2 vTexCoord1;\n"
                                 "void main(void)\n"
                                 "{\n"
                                 "    vColor = Color;\n"
                                 "    vTexCoord0 = TexCoord0;\n"
                                 "    vTexCoord1 = TexCoord1;\n"
                                 "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
                                 "}\n";
// Both texels and the vertex colour multiply, alpha included: two texels of 0.5 under a white
// vertex give 0.25.
const char* const MultiTextureFS =
    "precision mediump float;\n"
    "uniform sampler2D Texture0;\n"
    "uniform sampler2D Texture1;\n"
    "varying lowp vec4 vColor;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "varying mediump vec2 vTexCoord1;\n"
    "void main(void)\n"
    "{\n"
    "    gl_FragColor = texture2D(Texture0, vTexCoord0) * texture2D(Texture1, vTexCoord1) * "
    "vColor;\n"
    "}\n";
// Positions are already in clip space: no matrices.
const char* const LerpVS = "attribute highp vec4 Vertex;\n"
                           "attribute lowp vec4 Color;\n"
                           "attribute mediump vec2 TexCoord0;\n"
                           "attribute mediump vec2 TexCoord1;\n"
                           "varying lowp vec4 vColor;\n"
                           "varying mediump vec2 vTexCoord0;\n"
                           "varying mediump vec2 vTexCoord1;\n"
                           "void main(void)\n"
                           "{\n"
                           "    vColor = Color;\n"
                           "    vTexCoord0 = TexCoord0;\n"
                           "    vTexCoord1 = TexCoord1;\n"
                           "    gl_Position = Vertex;\n"
                           "}\n";
// Only the alpha of the vertex colour is used, as the weight: 0 shows Texture0, 1 shows Texture1,
// and 0.25 takes three quarters of the first and one quarter of the second.
const char* const LerpFS = "precision mediump float;\n"
                           "uniform sampler2D Texture0;\n"
                           "uniform sampler2D Texture1;\n"
                           "varying lowp vec4 vColor;\n"
                           "varying mediump vec2 vTexCoord0;\n"
                           "varying mediump vec2 vTexCoord1;\n"
                           "void main(void)\n"
                           "{\n"
                           "    gl_FragColor = mix(texture2D(Texture0, vTexCoord0), "
                           "texture2D(Texture1, vTexCoord1), vColor.a);\n"
                           "}\n";
// Also the vertex stage of the shadow zone, whose geometry therefore needs the matrix too.
const char* const VolumeVS = "attribute highp vec4 Vertex;\n"
                             "uniform mediump mat4 WorldViewProjectionMatrix;\n"
                             "void main(void)\n"
                             "{\n"
                             "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
                             "}\n";
// The black never shows, since stencilTechnique blends with the factors Zero and One; the volumes
// are drawn for their stencil counts alone.
const char* const VolumeFS = "precision mediump float;\n"
                             "void main(void)\n"
                             "{\n"
                             "    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);\n"
                             "}\n";
// The shadow zone darkens what the volumes marked, by half.
const char* const ZoneFS = "precision mediump float;\n"
                           "void main(void)\n"
                           "{\n"
                           "    gl_FragColor = vec4(0.0, 0.0, 0.0, 0.5);\n"
                           "}\n";

// Selects the shader pair in filesOf and the parameters in addParameters. A new value needs a case
// in the first, its place in the conditions of the second and its sources in BuiltInShaderSources.
enum EShader
{
    Color,
    ColorMaterial,
    Textured,
    TexturedFilter,
    Cube,
    Multi,
    Lerp,
};

// additive counts only when blend is set. depth asks for the depth test; builtInEffect grants
// depth writes only to rows that also do not blend.
struct SBuiltIn
{
    EShader shader;
    bool blend;
    bool additive;
    bool depth;
};

// One row per built-in type, in value order.
const SBuiltIn BuiltIns[] = {
    {Color, false, false, true},          // Unlit Non Textured
    {Color, true, false, true},           // ... Blend
    {ColorMaterial, true, false, true},   // ... Blend Material Color
    {Color, false, false, false},         // ... No Depth
    {Color, true, false, false},          // ... Blend No Depth
    {Color, false, false, true},          // **** TODO ****
    {Textured, true, false, true},        // Unlit Textured Blend
    {Textured, true, false, false},       // ... No Depth
    {Textured, true, true, false},        // ... Additive Blend No Depth No Culling
    {Textured, true, false, true},        // ... Texture Alpha No Culling
    {Textured, true, false, false},       // ... Texture Alpha No Culling No Depth
    {Textured, false, false, false},      // Unlit Textured No Depth
    {Cube, false, false, false},          // Unlit Cube Map No Depth
    {TexturedFilter, true, false, true},  // Unlit Textured Blend Color Filter
    {Multi, true, false, true},           // Unlit Multi Textured Blend
    {Lerp, false, false, false},          // Unlit Two Texture Lerp No Matrices
    {Textured, false, false, false},      // Force Commit Texture
};

// Points at string literals, which live as long as the program, so the pair can be returned by
// value.
struct SFiles
{
    const char* vertex;
    const char* fragment;
};

// The paths must match the names in BuiltInShaderSources letter for letter, as nothing here checks
// that a file of that name gets written.
SFiles filesOf(EShader s)
{
    switch (s) {
    case Color: return {"shaders/color.vsh", "shaders/color.fsh"};
    case ColorMaterial: return {"shaders/color.vsh", "shaders/color_material.fsh"};
    case Textured: return {"shaders/textured.vsh", "shaders/textured.fsh"};
    case TexturedFilter: return {"shaders/textured.vsh", "shaders/textured_filter.fsh"};
    case Cube: return {"shaders/cube.vsh", "shaders/cube.fsh"};
    case Multi: return {"shaders/two_textures.vsh", "shaders/multi_textured.fsh"};
    case Lerp: return {"shaders/lerp.vsh", "shaders/lerp.fsh"};
    }
    // Reached only by a value outside the enum; the effect writer stores an empty name as a null
    // slot.
    return {"", ""};
}

// index is the parameter's position in the profile's list, so it has to follow the order in which
// addParameters pushes.
SBindingDesc bindTo(const std::string& uniform, uint16_t semantic, uint32_t index)
{
    // A GLSL program keeps all its uniforms in one table, the vertex stage's: a binding to the
    // fragment stage would find none and leave the engine to guess (and warn).
    return UniformBinding(uniform, semantic, index, 0);
}

// The GLES2 parameters of a shader with their bindings, added to the pass.
void addParameters(EShader s, SProfileDesc& profile, SPassDesc& pass)
{
    // Multi and Lerp count as textured too, so Texture1 lands right behind Texture0 and the fixed
    // indices 0 and 1 hold, provided the profile comes in without parameters.
    const bool textured = s != Color && s != ColorMaterial;
    const bool twoTextures = s == Multi || s == Lerp;
    if (textured) {
        profile.parameters.push_back(SamplerParam("Texture0", s == Cube ? TypeSamplerCube
                                                                         : TypeSampler2D,
                                                  SemanticTexture, {0xFFFFFFFFu}));
        pass.bindings.push_back(bindTo("Texture0", SemanticTexture, 0));
    }
    if (twoTextures) {
        profile.parameters.push_back(
            SamplerParam("Texture1", TypeSampler2D, SemanticTexture, {0xFFFFFFFFu}));
        pass.bindings.push_back(bindTo("Texture1", SemanticTexture, 1));
    }
    if (s == ColorMaterial || s == TexturedFilter) {
        // Taken before the push, so it is the place the new parameter will get: 0 for
        // ColorMaterial, which has no texture, and 1 for TexturedFilter, after Texture0.
        const uint32_t index = uint32_t(profile.parameters.size());
        profile.parameters.push_back(
            FloatParam("DiffuseColor", TypeColorf, SemanticDiffuseColor, {1, 1, 1, 1}));
        pass.bindings.push_back(bindTo("DiffuseColor", SemanticDiffuseColor, index));
    }
}

SEffectDesc builtInEffect(const std::string& name, const SBuiltIn& b)
{
    SRenderStateDesc states;
    states.cull = false;
    states.depthTest = b.depth;
    // Blended surfaces test depth but do not write it, so they do not hide what is drawn later
    // behind them. A row with blend and depth both true gives depthTest true and depthWrite false.
    states.depthWrite = b.depth && !b.blend;
    states.blend = b.blend;
    if (b.blend) {
        states.blendSrc = SrcAlpha;
        // Additive adds to the full destination, the other case scales it by one minus alpha: at
        // alpha 0.25 the destination keeps all of its value or 0.75 of it.
        states.blendDest = b.additive ? One : OneMinusSrcAlpha;
    }
    SEffectDesc e;
    e.id = name;
    // The null profile gets the states alone, with no shader files, parameters or bindings.
    SPassDesc nullPass;
    nullPass.states = states;
    e.profiles[0].techniques.push_back(STechniqueDesc{"default", {nullPass}});
    SPassDesc glPass;
    glPass.states = states;
    const SFiles files = filesOf(b.shader);
    glPass.vertexFile = files.vertex;
    glPass.fragmentFile = files.fragment;
    // Must run before the push below, which copies glPass with the bindings it has by then.
    addParameters(b.shader, e.profiles[1], glPass);
    e.profiles[1].techniques.push_back(STechniqueDesc{"default", {glPass}});
    return e;
}

// One stencil technique of the shadow volumes.
STechniqueDesc stencilTechnique(const std::string& name, uint8_t culled, uint8_t zFail,
                                uint8_t zPass, int profile)
{
    SPassDesc p;
    // Each pass draws one side of the volume: culling Back leaves the front faces, culling Front
    // the back faces.
    p.states.cull = true;
    p.states.cullFace = culled;
    p.states.depthFunc = Less;
    // The scene's depths must survive, since the second pass of a pair compares against them
    // again.
    p.states.depthWrite = false;
    // Colour stays unchanged: the blend keeps the destination.
    p.states.blend = true;
    p.states.blendSrc = Zero;
    p.states.blendDest = One;
    p.states.stencilTest = true;
    // No fragment fails the stencil test, so the depth result alone decides between the zFail and
    // zPass operations.
    p.states.stencilFunc = Always;
    // The counts start from the scene manager's stencil clear value, the middle of an 8-bit
    // stencil, so that they can wrap both ways.
    p.states.stencilRef = 127;
    p.states.stencilZFail = zFail;
    p.states.stencilZPass = zPass;
    // Profile 0 is the null profile and keeps its file names unset.
    if (profile == 1) {
        p.vertexFile = "shaders/shadow_volume.vsh";
        p.fragmentFile = "shaders/shadow_volume.fsh";
    }
    return STechniqueDesc{name, {p}};
}

STechniqueDesc shadowZone(int profile)
{
    SPassDesc p;
    p.states.cull = false;
    // Depth is ignored, so the stencil alone decides which of the covered pixels darken.
    p.states.depthTest = false;
    p.states.depthWrite = false;
    p.states.blend = true;
    p.states.blendSrc = SrcAlpha;
    p.states.blendDest = OneMinusSrcAlpha;
    p.states.stencilTest = true;
    // A count that is off in either direction is shadow: 128 passes and so does 126, while 127 is
    // left alone.
    p.states.stencilFunc = NotEqual;
    // Shadowed where the count left the scene manager's stencil clear value.
    p.states.stencilRef = 127;
    if (profile == 1) {
        p.vertexFile = "shaders/shadow_volume.vsh";
        p.fragmentFile = "shaders/shadow_zone.fsh";
    }
    return STechniqueDesc{"DrawShadowZone", {p}};
}

} // namespace

bool MakeFolder(const std::string& path)
{
    struct stat st;
    // Whatever already stands at the path decides the answer, so a second run over the same folder
    // succeeds.
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Makes the last part of the path only; a missing parent makes this fail.
    return mkdir(path.c_str(), 0755) == 0;
}

const std::vector<std::string>& BuiltInTypeNames()
{
    // The engine's own table: an effect bears the name of its built-in type.
    static const std::vector<std::string> names = [] {
        // The engine's table ends with a null pointer, which stops the loop. The null argument is
        // there for its type, which selects the material-type overload.
        std::vector<std::string> list;
        for (const char* const* n =
                 vantry::video::getStringsInternal(static_cast<vantry::video::E_MATERIAL_TYPE*>(nullptr));
             *n != nullptr; ++n)
            list.push_back(*n);
        return list;
    }();
    return names;
}

SModelDesc DefaultEffectsModel()
{
    // Checks the rows only. The engine's table must supply at least 17 names as well, since
    // operator[] does no range check.
    static_assert(sizeof(BuiltIns) / sizeof(BuiltIns[0]) == 17, "one row per built-in type");
    SModelDesc d;
    // Row and name are paired by position alone, so moving a row would give two types the wrong
    // shader and states.
    for (size_t t = 0; t < 17; ++t)
        d.effectBodies.push_back(builtInEffect(BuiltInTypeNames()[t], BuiltIns[t]));
    return d;
}

SModelDesc ShadowVolumeModel()
{
    SEffectDesc e;
    e.id = "ShadowVolume";
    // Both profiles carry the same technique names in the same order; they differ in the shader
    // files, which only profile 1 names.
    for (int profile = 0; profile < 2; ++profile) {
        std::vector<STechniqueDesc>& t = e.profiles[profile].techniques;
        // The depth-pass pair counts faces nearer than the scene, front faces up and back faces
        // down. A volume wholly in front of a surface gives 127 + 1 - 1 = 127; a surface between
        // the two faces lets only the front one pass, which leaves 128, and the zone darkens it.
        t.push_back(stencilTechnique("DepthPassFirstPass", Back, 0, IncrWrap, profile));
        t.push_back(stencilTechnique("DepthPassSecondPass", Front, 0, DecrWrap, profile));
        // The depth-fail pair counts the faces hidden behind the scene, back faces up and front
        // faces down. A surface between the faces hides only the back one and again ends at 128.
        // Front faces need not be in view, so this pair also suits a camera inside a volume.
        t.push_back(stencilTechnique("DepthFailFirstPass", Front, IncrWrap, 0, profile));
        t.push_back(stencilTechnique("DepthFailSecondPass", Back, DecrWrap, 0, profile));
        t.push_back(shadowZone(profile));
    }
    SModelDesc d;
    d.effectBodies.push_back(e);
    return d;
}

const std::vector<std::pair<std::string, std::string>>& BuiltInShaderSources()
{
    // A file shared by several effects appears once, as WriteBuiltInEffects writes the list row by
    // row.
    static const std::vector<std::pair<std::string, std::string>> sources = {
        {"shaders/color.vsh", ColorVS},
        {"shaders/color.fsh", ColorFS},
        {"shaders/color_material.fsh", ColorMaterialFS},
        {"shaders/textured.vsh", TexturedVS},
        {"shaders/textured.fsh", TexturedFS},
        {"shaders/textured_filter.fsh", TexturedFilterFS},
        {"shaders/cube.vsh", CubeVS},
        {"shaders/cube.fsh", CubeFS},
        {"shaders/two_textures.vsh", TwoTextureVS},
        {"shaders/multi_textured.fsh", MultiTextureFS},
        {"shaders/lerp.vsh", LerpVS},
        {"shaders/lerp.fsh", LerpFS},
        {"shaders/shadow_volume.vsh", VolumeVS},
        {"shaders/shadow_volume.fsh", VolumeFS},
        {"shaders/shadow_zone.fsh", ZoneFS},
    };
    return sources;
}

bool WriteBuiltInEffects(const std::string& folder, std::string& error)
{
    // An empty folder means the current one; without this the paths would begin with a slash and
    // point at the root.
    const std::string base = folder.empty() ? std::string(".") : folder;
    // The base comes first because MakeFolder makes one level at a time.
    if (!MakeFolder(base) || !MakeFolder(base + "/shaders")) {
        error = "cannot make " + base + "/shaders";
        return false;
    }
    const std::pair<std::string, SModelDesc> files[] = {
        {"DefaultEffects.bdae", DefaultEffectsModel()},
        {"ShadowVolume.bdae", ShadowVolumeModel()},
        {"SkinningEffects.bdae", SkinningEffectsModel()},
    };
    // The first failure ends the work and earlier files stay, so a false result can leave a
    // partial set behind.
    for (const auto& f : files) {
        if (!WriteBytes(base + "/" + f.first, WriteModelFile(f.second))) {
            error = "cannot write " + base + "/" + f.first;
            return false;
        }
    }
    for (const auto* list : {&BuiltInShaderSources(), &SkinningShaderSources()}) {
        for (const auto& s : *list) {
            // The text is written exactly as long as the string, without an ending null.
            if (!WriteBytes(base + "/" + s.first,
                            std::vector<uint8_t>(s.second.begin(), s.second.end()))) {
                error = "cannot write " + base + "/" + s.first;
                return false;
            }
        }
    }
    return true;
}

} // namespace modelfile
} // namespace ov
