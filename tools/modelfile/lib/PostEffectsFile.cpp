/*
 * Builds the effect model, the GLSL texts and the normal map of the full-screen effects in memory
 * and writes them to disk. A table of rows gives each effect its name, fragment shader and
 * parameter values; each row becomes one effect body with two profiles, and the model is the list
 * of those bodies. The model holds only the shaders' file names, so the rows, the uniforms in the
 * GLSL texts and the source list must agree in spelling. Writing makes the folders first, then the
 * model, the normal map and the shaders, and stops at the first failure.
 */
#include "tools/modelfile/lib/PostEffectsFile.h"

#include "tools/imagefiles/ImageFileWriters.h"
#include "tools/modelfile/lib/DefaultEffects.h"

#include <cmath>

namespace ov {
namespace modelfile {

const char* const PostEffectsFileName = "PostEffect.bdae";
const char* const SphereNormalFileName = "sphere_normal.tga";

namespace {

// Effect parameter types and renderer semantics of the file.
enum : uint32_t
{
    TypeFloat = 4,
    TypeFloat2 = 5,
    TypeFloat3 = 6,
    TypeFloat4 = 7,
    TypeSampler2D = 11,
    SemanticConstant = 0,
    SemanticTexture = 2,
};

// The quad's positions are screen pixels under the driver's 2D projection; the texture
// coordinates address the part of the render texture that holds the picture.
const char* const QuadVS = "attribute highp vec4 Vertex;\n"
                           "attribute mediump vec2 TexCoord0;\n"
                           "uniform mediump mat4 WorldViewProjectionMatrix;\n"
                           "varying mediump vec2 vUV;\n"
                           "void main(void)\n"
                           "{\n"
                           "    vUV = TexCoord0;\n"
                           "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
                           "}\n";

// The opening of every fragment shader here, joined to the body as adjacent string literals. The
// precision line is needed because GLSL ES gives fragment shaders no default precision for floats.
// vUV must keep the type it has in QuadVS, or the program does not link, and a body must not
// declare texture0 or vUV again.
#define POST_HEAD                                                                            \
    "precision mediump float;\n"                                                             \
    "uniform sampler2D texture0;\n"                                                          \
    "varying mediump vec2 vUV;\n"

// Copies the texel as it is, alpha included.
const char* const NullFS = POST_HEAD "void main(void)\n"
                                     "{\n"
                                     "    gl_FragColor = texture2D(texture0, vUV);\n"
                                     "}\n";

// A double exposure: the picture mixed with itself shifted by (offsetX, offsetY), tinted red.
const char* const PhotoFS = POST_HEAD
    "uniform float offsetX;\n"
    "uniform float offsetY;\n"
    "void main(void)\n"
    "{\n"
    "    vec3 a = texture2D(texture0, vUV).rgb;\n"
    "    vec3 b = texture2D(texture0, vUV + vec2(offsetX, offsetY)).rgb;\n"
    "    gl_FragColor = vec4(mix(a, b, 0.5) * vec3(1.0, 0.8, 0.8), 1.0);\n"
    "}\n";

// The picture times origFactor plus, times bloomFactor, what a four-tap blur has above the
// threshold.
const char* const BloomFS = POST_HEAD
    "uniform float blurOffsetX;\n"
    "uniform float blurOffsetY;\n"
    "uniform vec4 threshold;\n"
    "uniform vec4 bloomFactor;\n"
    "uniform vec4 origFactor;\n"
    "void main(void)\n"
    "{\n"
    "    vec2 o = vec2(blurOffsetX, blurOffsetY);\n"
    "    vec2 p = vec2(blurOffsetX, -blurOffsetY);\n"
    "    vec4 blur = (texture2D(texture0, vUV + o) + texture2D(texture0, vUV - o) +\n"
    "                 texture2D(texture0, vUV + p) + texture2D(texture0, vUV - p)) * 0.25;\n"
    "    vec4 c = texture2D(texture0, vUV);\n"
    "    vec4 bright = max(blur - threshold, 0.0);\n"
    "    gl_FragColor = vec4((c * origFactor + bright * bloomFactor).rgb, 1.0);\n"
    "}\n";

// A 3 x 3 convolution plus a constant: weight0 is the row one step below (v - offsetY),
// weight1 the picture's own row, weight2 the row above; x, y, z of a row are the columns at
// u - offsetX, u and u + offsetX.
const char* const FilterFS = POST_HEAD
    "uniform float offsetX;\n"
    "uniform float offsetY;\n"
    "uniform float offset;\n"
    "uniform vec3 weight0;\n"
    "uniform vec3 weight1;\n"
    "uniform vec3 weight2;\n"
    "vec3 row(vec3 w, float dv)\n"
    "{\n"
    "    vec2 c = vUV + vec2(0.0, dv);\n"
    "    return w.x * texture2D(texture0, c - vec2(offsetX, 0.0)).rgb +\n"
    "           w.y * texture2D(texture0, c).rgb +\n"
    "           w.z * texture2D(texture0, c + vec2(offsetX, 0.0)).rgb;\n"
    "}\n"
    "void main(void)\n"
    "{\n"
    "    vec3 sum = row(weight0, -offsetY) + row(weight1, 0.0) + row(weight2, offsetY);\n"
    "    gl_FragColor = vec4(sum + vec3(offset), 1.0);\n"
    "}\n";

// The frozen picture, blurred, whitened most when threshold.x passes 0 (it runs from -1 to 1
// over the flash).
const char* const FlashFS = POST_HEAD
    "uniform float blurOffsetX;\n"
    "uniform float blurOffsetY;\n"
    "uniform vec4 threshold;\n"
    "void main(void)\n"
    "{\n"
    "    vec2 o = vec2(blurOffsetX, blurOffsetY);\n"
    "    vec2 p = vec2(blurOffsetX, -blurOffsetY);\n"
    "    vec3 blur = (texture2D(texture0, vUV + o).rgb + texture2D(texture0, vUV - o).rgb +\n"
    "                 texture2D(texture0, vUV + p).rgb + texture2D(texture0, vUV - p).rgb) * 0.25;\n"
    "    float white = clamp(1.0 - abs(threshold.x), 0.0, 1.0);\n"
    "    gl_FragColor = vec4(mix(blur, vec3(1.0), white), 1.0);\n"
    "}\n";

// The picture seen through a lens: texture1's normals (scaled by uvScale, moved by the
// offsets) bend the lookup by `scale` tenths.
const char* const LensFS = POST_HEAD
    "uniform sampler2D texture1;\n"
    "uniform float scale;\n"
    "uniform float uvScale;\n"
    "uniform float offsetX;\n"
    "uniform float offsetY;\n"
    "void main(void)\n"
    "{\n"
    "    vec2 n = texture2D(texture1, vUV * uvScale + vec2(offsetX, offsetY)).xy * 2.0 - 1.0;\n"
    "    gl_FragColor = texture2D(texture0, vUV + n * scale * 0.1);\n"
    "}\n";

// A five-tap blur whose reach is scale times focus.
const char* const DepthOfFieldFS = POST_HEAD
    "uniform float scale;\n"
    "uniform float focus;\n"
    "void main(void)\n"
    "{\n"
    "    float r = scale * focus;\n"
    "    vec4 sum = texture2D(texture0, vUV) + texture2D(texture0, vUV + vec2(r, 0.0)) +\n"
    "               texture2D(texture0, vUV - vec2(r, 0.0)) + texture2D(texture0, vUV + vec2(0.0, r)) +\n"
    "               texture2D(texture0, vUV - vec2(0.0, r));\n"
    "    gl_FragColor = vec4(sum.rgb * 0.2, 1.0);\n"
    "}\n";

// Eight samples along the line to `center`, spread by blurwidth and by the squared distance
// over radiusSQ; factorX and factorY stretch the line.
const char* const RadialBlurFS = POST_HEAD
    "uniform vec2 center;\n"
    "uniform float blurwidth;\n"
    "uniform float radiusSQ;\n"
    "uniform float factorX;\n"
    "uniform float factorY;\n"
    "void main(void)\n"
    "{\n"
    "    vec2 d = (vUV - center) * vec2(factorX, factorY);\n"
    "    float w = clamp(dot(d, d) / max(radiusSQ, 0.0001), 0.0, 1.0);\n"
    "    vec4 sum = vec4(0.0);\n"
    "    for (int i = 0; i < 8; ++i)\n"
    "        sum += texture2D(texture0, vUV + d * (float(i) * blurwidth * 100.0 * w));\n"
    "    gl_FragColor = vec4(sum.rgb * 0.125, 1.0);\n"
    "}\n";

// A ring around `center` of radius timeFactor and half width shockParams.z bends the picture
// outwards; shockParams.x and .y shape the ring's profile.
const char* const ShockWaveFS = POST_HEAD
    "uniform vec2 center;\n"
    "uniform float timeFactor;\n"
    "uniform vec3 shockParams;\n"
    "void main(void)\n"
    "{\n"
    "    vec2 uv = vUV;\n"
    "    vec2 away = uv - center;\n"
    "    float dist = length(away);\n"
    "    float diff = dist - timeFactor;\n"
    "    if (dist > 0.0 && abs(diff) <= shockParams.z) {\n"
    "        float bend = 1.0 - pow(abs(diff * shockParams.x), shockParams.y);\n"
    "        uv += (away / dist) * diff * bend;\n"
    "    }\n"
    "    gl_FragColor = texture2D(texture0, uv);\n"
    "}\n";

// The picture turned grey (tinted by color_add) by the fraction timeFactor.
const char* const GrayFS = POST_HEAD
    "uniform float timeFactor;\n"
    "uniform vec3 color_add;\n"
    "void main(void)\n"
    "{\n"
    "    vec3 c = texture2D(texture0, vUV).rgb;\n"
    "    float g = dot(c, vec3(0.299, 0.587, 0.114));\n"
    "    gl_FragColor = vec4(mix(c, vec3(g) * color_add, clamp(timeFactor, 0.0, 1.0)), 1.0);\n"
    "}\n";

#undef POST_HEAD

// Makes the link between a parameter and the program's uniform; `index` is the parameter's
// position in its profile's list, so it is only right for the list it was counted in.
SBindingDesc bindTo(const std::string& uniform, uint16_t semantic, uint32_t index)
{
    // A GLSL program keeps all its uniforms in one table, the vertex stage's: a binding to the
    // fragment stage finds none there and leaves the engine to guess each one (and warn).
    return UniformBinding(uniform, semantic, index, 0);
}

// Picks the parameter type from the number of values: one value gives TypeFloat, and the three of
// "weight0" give types[2], TypeFloat3. The list must hold one to four values, since an empty one
// would wrap the index and a fifth would read past the table. The count must also match the
// uniform's type in the shader.
SParamDesc valueParam(const std::string& name, const std::vector<float>& values)
{
    // Ordered by component count, so entry n - 1 is the type of n floats.
    static const uint32_t types[] = {TypeFloat, TypeFloat2, TypeFloat3, TypeFloat4};
    return FloatParam(name, types[values.size() - 1], SemanticConstant, values);
}

// One row of the effect table, which effectOf turns into an effect body. The two names point at
// string literals, so a row can be copied freely.
struct SPostEffect
{
    const char* name;
    const char* fragmentFile;
    // The order here becomes the order in the profile and so decides the binding indices.
    std::vector<SParamDesc> values; // after the sampler(s)
    // True adds "texture1" directly after "texture0", which moves each value's index up by one.
    bool secondSampler;
};

// Shared by "Bloom" and "BloomHD", which run the same shader and differ only in blur reach. With
// these numbers a blurred red of 0.8 is 0.2 above its threshold of 0.6 and adds 0.2 * 0.5 = 0.1 to
// the picture's red.
std::vector<SParamDesc> bloomValues(float blurX, float blurY)
{
    return {valueParam("blurOffsetX", {blurX}), valueParam("blurOffsetY", {blurY}),
            valueParam("threshold", {0.6f, 0.5f, 0.4f, 0.0f}),
            valueParam("bloomFactor", {0.5f, 0.5f, 0.5f, 1.0f}),
            valueParam("origFactor", {1.0f, 1.0f, 1.0f, 1.0f})};
}

// The table of effects, in the order in which their bodies enter the model. Each value's name must
// be spelled as the uniform in the row's shader, because effectOf binds by that name. Each
// fragment file named here also needs an entry in PostEffectShaderSources, or the model would name
// a shader that WritePostEffects does not write.
std::vector<SPostEffect> postEffects()
{
    // A fraction of 0 leaves the picture's colours as they are; the black color_add shows only
    // once timeFactor rises.
    const std::vector<SParamDesc> grey = {valueParam("timeFactor", {0.0f}),
                                          valueParam("color_add", {0.0f, 0.0f, 0.0f})};
    // Some of these values are neutral and some are not. "Filter" has a single weight of 1 on the
    // pixel itself and so copies the picture, while "Flash" with threshold.x at 0 gives clamp(1 -
    // 0) = 1, full white. In "RadialBlur" one step is -0.0001 * 100 = -0.01 of the way, so the
    // eighth sample lies at most 0.07 of the distance nearer the centre. In "ShockWave" 10 * 0.1 =
    // 1 makes the bend 1 - pow(1, 0.8) = 0 at the ring's edge, so the picture does not tear there;
    // changing shockParams.x or .z alone loses that.
    return {
        {"Null", "shaders/post_null.fsh", {}, false},
        {"Photo", "shaders/post_photo.fsh",
         {valueParam("offsetX", {0.004f}), valueParam("offsetY", {0.005f})}, false},
        {"Bloom", "shaders/post_bloom.fsh", bloomValues(0.008f, 0.01f), false},
        {"BloomHD", "shaders/post_bloom.fsh", bloomValues(0.004f, 0.005f), false},
        {"Filter", "shaders/post_filter.fsh",
         {valueParam("offsetX", {0.008f}), valueParam("offsetY", {0.01f}),
          valueParam("offset", {0.0f}), valueParam("weight0", {0, 0, 0}),
          valueParam("weight1", {0, 1, 0}), valueParam("weight2", {0, 0, 0})},
         false},
        {"Flash", "shaders/post_flash.fsh",
         {valueParam("blurOffsetX", {0.004f}), valueParam("blurOffsetY", {0.005f}),
          valueParam("threshold", {0, 0, 0, 0})},
         false},
        {"Lens", "shaders/post_lens.fsh",
         {valueParam("scale", {-0.25f}), valueParam("uvScale", {1.0f}),
          valueParam("offsetX", {0.03125f}), valueParam("offsetY", {0.1875f})},
         true},
        {"DepthOfField", "shaders/post_depth_of_field.fsh",
         {valueParam("scale", {0.004f}), valueParam("focus", {1.0f})}, false},
        {"RadialBlur", "shaders/post_radial_blur.fsh",
         {valueParam("center", {0.5f, 0.5f}), valueParam("blurwidth", {-0.0001f}),
          valueParam("radiusSQ", {1.0f}), valueParam("factorX", {1.0f}),
          valueParam("factorY", {1.0f})},
         false},
        {"ShockWave", "shaders/post_shock_wave.fsh",
         {valueParam("center", {0.5f, 0.5f}), valueParam("timeFactor", {0.0f}),
          valueParam("shockParams", {10.0f, 0.8f, 0.1f})},
         false},
        {"Gray", "shaders/post_gray.fsh", grey, false},
    };
}

// Turns a table row into an effect body. Both profiles get the same parameters in the same order;
// then the OpenGL pass gets one binding for each parameter, whose index is the parameter's place
// in that list. For "Lens" that is texture0 at 0, texture1 at 1 and scale at 2; for the effects
// with one sampler the first value is at 1.
SEffectDesc effectOf(const SPostEffect& p)
{
    // Shared by the passes of both profiles. The quad must cover whatever is on the screen, so
    // depth and facing may not reject it, and it replaces the pixels instead of mixing with them.
    SRenderStateDesc states;
    states.cull = false;
    states.depthTest = false;
    states.depthWrite = false;
    states.blend = false;
    SEffectDesc e;
    e.id = p.name;
    SPassDesc glPass;
    glPass.states = states;
    glPass.vertexFile = "shaders/post_quad.vsh";
    glPass.fragmentFile = p.fragmentFile;
    // Profile 0 is the null profile and profile 1 the OpenGL ES one; filling both in one loop
    // keeps their lists equal.
    for (int profile = 0; profile < 2; ++profile) {
        std::vector<SParamDesc>& params = e.profiles[profile].parameters;
        // The samplers come before the values, so texture0 has index 0 in every effect.
        params.push_back(SamplerParam("texture0", TypeSampler2D, SemanticTexture, {0xFFFFFFFFu}));
        if (p.secondSampler)
            params.push_back(SamplerParam("texture1", TypeSampler2D, SemanticTexture, {0xFFFFFFFFu}));
        params.insert(params.end(), p.values.begin(), p.values.end());
    }
    // Read only after the loop above has finished the list, since the indices are taken from the
    // final order.
    const std::vector<SParamDesc>& params = e.profiles[1].parameters;
    for (uint32_t i = 0; i < params.size(); ++i)
        glPass.bindings.push_back(bindTo(params[i].name, uint16_t(params[i].semantic), i));
    // Names no shader files and has no bindings; it carries the render states alone.
    SPassDesc nullPass;
    nullPass.states = states;
    e.profiles[0].techniques.push_back(STechniqueDesc{"default", {nullPass}});
    // The technique takes a copy of the pass, so the bindings have to be complete by now.
    e.profiles[1].techniques.push_back(STechniqueDesc{"default", {glPass}});
    return e;
}

} // namespace

// Fills in nothing but the effect bodies: the model gets no nodes, materials or images here.
SModelDesc PostEffectsModel()
{
    SModelDesc d;
    for (const SPostEffect& p : postEffects())
        d.effectBodies.push_back(effectOf(p));
    return d;
}

// Pairs each file name used by effectOf and the effect table with its text. There are ten fragment
// shaders for eleven effects, because both blooms share one, and a single vertex shader for all.
const std::vector<std::pair<std::string, std::string>>& PostEffectShaderSources()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const std::vector<std::pair<std::string, std::string>> sources = {
        {"shaders/post_quad.vsh", QuadVS},
        {"shaders/post_null.fsh", NullFS},
        {"shaders/post_photo.fsh", PhotoFS},
        {"shaders/post_bloom.fsh", BloomFS},
        {"shaders/post_filter.fsh", FilterFS},
        {"shaders/post_flash.fsh", FlashFS},
        {"shaders/post_lens.fsh", LensFS},
        {"shaders/post_depth_of_field.fsh", DepthOfFieldFS},
        {"shaders/post_radial_blur.fsh", RadialBlurFS},
        {"shaders/post_shock_wave.fsh", ShockWaveFS},
        {"shaders/post_gray.fsh", GrayFS},
    };
    return sources;
}

// Treats the image as the square from -1 to 1 in x and y and computes the half sphere's normal at
// each pixel's centre.
std::vector<uint8_t> SphereNormalTGA()
{
    const int size = 64;
    ov::tools::STGAFile f;
    f.Width = size;
    f.Height = size;
    f.BitsPerPixel = 24;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The half pixel keeps the map symmetric: x = 0 gives 0.5 / 64 * 2 - 1 = -0.984375 and
            // x = 63 gives +0.984375.
            float nx = (x + 0.5f) / size * 2.0f - 1.0f;
            float ny = (y + 0.5f) / size * 2.0f - 1.0f;
            const float r2 = nx * nx + ny * ny;
            float nz = 1.0f;
            // Inside the circle z completes the unit vector, and the test keeps the root's
            // argument above 0. Outside, x and y are cleared and z stays 1, so the normal points
            // straight out.
            if (r2 < 1.0f)
                nz = std::sqrt(1.0f - r2);
            else
                nx = ny = 0.0f;
            // Maps -1 to 0 and 1 to 255. A zero gives 127.5, which lround takes away from zero to
            // 128; the shader's * 2 - 1 reads that back as about 0.004, not exactly 0.
            auto byteOf = [](float v) { return uint8_t(std::lround((v * 0.5f + 0.5f) * 255.0f)); };
            // True-colour TGA pixels are stored blue first, so z goes in before y and x for the
            // shader to find x in red.
            f.Data.push_back(byteOf(nz)); // B, G, R
            f.Data.push_back(byteOf(ny));
            f.Data.push_back(byteOf(nx));
        }
    return f.Data.empty() ? std::vector<uint8_t>() : ov::tools::writeTGA(f);
}

// Writes everything the effects need. On failure the files written before it stay in place, and
// `error` names the path that failed.
bool WritePostEffects(const std::string& folder, std::string& error)
{
    // An empty name means the current folder; without this "/shaders" would point at the root of
    // the file system.
    const std::string base = folder.empty() ? std::string(".") : folder;
    // Both folders come before any file, because the shader names below already contain
    // "shaders/".
    if (!MakeFolder(base) || !MakeFolder(base + "/shaders")) {
        error = "cannot make " + base + "/shaders";
        return false;
    }
    if (!WriteBytes(base + "/" + PostEffectsFileName, WriteModelFile(PostEffectsModel()))) {
        error = "cannot write " + base + "/" + PostEffectsFileName;
        return false;
    }
    if (!WriteBytes(base + "/" + SphereNormalFileName, SphereNormalTGA())) {
        error = "cannot write " + base + "/" + SphereNormalFileName;
        return false;
    }
    for (const auto& s : PostEffectShaderSources()) {
        // Copies just the characters of the text, with no terminating zero in the file.
        if (!WriteBytes(base + "/" + s.first, std::vector<uint8_t>(s.second.begin(), s.second.end()))) {
            error = "cannot write " + base + "/" + s.first;
            return false;
        }
    }
    return true;
}

} // namespace modelfile
} // namespace ov
