/*
 * Builds an effect with four techniques that differ in where a vertex gets its skinning, and holds
 * the GLSL each one runs. The vertex shaders are put together from shared text pieces and differ
 * in how they reach the position p and normal n. For the effect, glPass turns the parameters a
 * shader reads into bindings by index into one list that the techniques share, adding those not
 * there yet. The model names shader files only; their text comes from SkinningShaderSources, so
 * the file names in both places must agree.
 */
#include "tools/modelfile/lib/SkinningEffects.h"

#include "engine/collada/SColladaEffectRecords.h"
#include "engine/video/EShaderParameterTypes.h"

namespace ov {
namespace modelfile {

namespace {

using vantry::collada::EEPT_FLOAT;
using vantry::collada::EEPT_FLOAT4;
using vantry::collada::EEPT_FLOAT4X4;
using vantry::collada::EEPT_SAMPLER2D;

// Shared by every technique: the normal as a colour.
const char* const ShadeFS = "precision mediump float;\n"
                            "varying lowp vec4 vColor;\n"
                            "void main(void)\n"
                            "{\n"
                            "    gl_FragColor = vColor;\n"
                            "}\n";

// Ends before main, so that a shader can add its own uniforms and functions after it.
#define OV_SKIN_HEAD                                                                           \
    "attribute highp vec4 Vertex;\n"                                                           \
    "attribute mediump vec3 Normal;\n"                                                         \
    "uniform highp mat4 WorldViewProjectionMatrix;\n"                                          \
    "varying lowp vec4 vColor;\n"
#define OV_SKIN_STREAMS                                                                        \
    "attribute mediump vec4 SkinWeights;\n"                                                    \
    "attribute mediump vec4 SkinIndices;\n"                                                    \
    "uniform mediump vec4 WeightMask;\n"
// Closes main, so it must come last, and needs vec3 p and n set before it. The normal's range -1
// to 1 is moved to 0 to 1 for the colour: (0, 0, 1) becomes (0.5, 0.5, 1).
#define OV_SKIN_TAIL                                                                           \
    "    vColor = vec4(0.5 + 0.5 * normalize(n), 1.0);\n"                                     \
    "    gl_Position = WorldViewProjectionMatrix * vec4(p, 1.0);\n"                            \
    "}\n"

const char* const SoftwareVS = OV_SKIN_HEAD
    "void main(void)\n"
    "{\n"
    "    vec3 p = Vertex.xyz;\n"
    "    vec3 n = Normal;\n" OV_SKIN_TAIL;

// The weights of the unused slots are masked out: a stream of fewer than four weights reads
// its missing components as 0 and 1.
const char* const MatricesVS = OV_SKIN_HEAD OV_SKIN_STREAMS
    "uniform highp mat4 BoneMatrices[30];\n"
    "void main(void)\n"
    "{\n"
    "    vec4 w = SkinWeights * WeightMask;\n"
    "    mat4 m = BoneMatrices[int(SkinIndices.x)] * w.x + BoneMatrices[int(SkinIndices.y)] * w.y\n"
    "           + BoneMatrices[int(SkinIndices.z)] * w.z + BoneMatrices[int(SkinIndices.w)] * w.w;\n"
    "    vec3 p = (m * vec4(Vertex.xyz, 1.0)).xyz;\n"
    "    vec3 n = mat3(m[0].xyz, m[1].xyz, m[2].xyz) * Normal;\n" OV_SKIN_TAIL;

// Rotation parts are stored as the conjugate of the joint's rotation: a point turns by
// v + 2 r x (r x v + w v) with r = -q.xyz; the translation is 2 (w d - dw q - d x q). The
// third array holds each joint's scale, applied before the turn (a scaled bind shape).
const char* const QuaternionsVS = OV_SKIN_HEAD OV_SKIN_STREAMS
    "uniform highp vec4 BoneQuat0[40];\n"
    "uniform highp vec4 BoneQuat1[40];\n"
    "uniform highp vec4 BoneQuat2[40];\n"
    "void main(void)\n"
    "{\n"
    "    vec4 w = SkinWeights * WeightMask;\n"
    "    ivec4 i = ivec4(SkinIndices);\n"
    "    vec4 q = BoneQuat0[i.x] * w.x + BoneQuat0[i.y] * w.y + BoneQuat0[i.z] * w.z\n"
    "           + BoneQuat0[i.w] * w.w;\n"
    "    vec4 d = BoneQuat1[i.x] * w.x + BoneQuat1[i.y] * w.y + BoneQuat1[i.z] * w.z\n"
    "           + BoneQuat1[i.w] * w.w;\n"
    "    vec3 s = BoneQuat2[i.x].xyz * w.x + BoneQuat2[i.y].xyz * w.y\n"
    "           + BoneQuat2[i.z].xyz * w.z + BoneQuat2[i.w].xyz * w.w;\n"
    "    float len = length(q);\n"
    "    q /= len;\n"
    "    d /= len;\n"
    "    vec3 r = -q.xyz;\n"
    "    vec3 t = 2.0 * (q.w * d.xyz - d.w * q.xyz - cross(d.xyz, q.xyz));\n"
    "    vec3 v = Vertex.xyz * s;\n"
    "    vec3 p = v + 2.0 * cross(r, cross(r, v) + q.w * v) + t;\n"
    "    vec3 m = Normal * s;\n"
    "    vec3 n = m + 2.0 * cross(r, cross(r, m) + q.w * m);\n" OV_SKIN_TAIL;

// Joint j's matrix rows are texels 4j to 4j + 3 of a one-texel-high texture.
const char* const TextureVS = OV_SKIN_HEAD OV_SKIN_STREAMS
    "uniform highp sampler2D BoneTexture;\n"
    "uniform highp float BoneTextureParams;\n"
    "mat4 bone(float j)\n"
    "{\n"
    "    float u = (4.0 * j + 0.5) * BoneTextureParams;\n"
    "    vec4 r0 = texture2DLod(BoneTexture, vec2(u, 0.5), 0.0);\n"
    "    vec4 r1 = texture2DLod(BoneTexture, vec2(u + BoneTextureParams, 0.5), 0.0);\n"
    "    vec4 r2 = texture2DLod(BoneTexture, vec2(u + 2.0 * BoneTextureParams, 0.5), 0.0);\n"
    "    return mat4(r0.x, r1.x, r2.x, 0.0, r0.y, r1.y, r2.y, 0.0, r0.z, r1.z, r2.z, 0.0,\n"
    "                r0.w, r1.w, r2.w, 1.0);\n"
    "}\n"
    "void main(void)\n"
    "{\n"
    "    vec4 w = SkinWeights * WeightMask;\n"
    "    mat4 m = bone(SkinIndices.x) * w.x + bone(SkinIndices.y) * w.y\n"
    "           + bone(SkinIndices.z) * w.z + bone(SkinIndices.w) * w.w;\n"
    "    vec3 p = (m * vec4(Vertex.xyz, 1.0)).xyz;\n"
    "    vec3 n = mat3(m[0].xyz, m[1].xyz, m[2].xyz) * Normal;\n" OV_SKIN_TAIL;

#undef OV_SKIN_HEAD
#undef OV_SKIN_STREAMS
#undef OV_SKIN_TAIL

SBindingDesc vertexBinding(const std::string& uniform, uint16_t semantic, uint32_t index)
{
    return UniformBinding(uniform, semantic, index, 0);
}

// The GLES2 pass of a technique with its shader and the bindings of the parameters it reads.
SPassDesc glPass(const char* vertexFile, std::vector<SParamDesc>& parameters,
                 const std::vector<SParamDesc>& reads)
{
    SPassDesc p;
    p.vertexFile = vertexFile;
    p.fragmentFile = "shaders/skin_shade.fsh";
    p.states.cull = false; // the pictures show both faces of thin strips
    for (const SParamDesc& r : reads) {
        // Looks the parameter up by name and appends it only if it is new; the binding keeps its
        // index. After the texture technique has filled 0 to 2, matrices adds BoneMatrices as 3
        // and finds WeightMask at 2. Entries must not be moved or removed later, as that would
        // break bindings already made.
        uint32_t index = 0;
        while (index < parameters.size() && parameters[index].name != r.name)
            ++index;
        if (index == parameters.size())
            parameters.push_back(r);
        p.bindings.push_back(vertexBinding(r.name, uint16_t(r.semantic), index));
    }
    return p;
}

} // namespace

SModelDesc SkinningEffectsModel()
{
    using namespace vantry::video;
    // The defaults are a palette that leaves a mesh in its shape: an identity matrix a joint, 30 x
    // 16 = 480 floats. The joint counts must equal the array sizes written out in the shader text.
    std::vector<float> identity;
    for (uint32_t j = 0; j < SkinningMatrixJoints; ++j)
        identity.insert(identity.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    std::vector<float> rotations, duals, scales;
    for (uint32_t j = 0; j < SkinningQuaternionJoints; ++j) {
        // The real part comes last, so this is no rotation; with a zero dual part the shader's
        // translation is 0 too. An all-zero rotation would not do, as the shader divides by the
        // blended length.
        rotations.insert(rotations.end(), {0, 0, 0, 1});
        duals.insert(duals.end(), {0, 0, 0, 0});
        scales.insert(scales.end(), {1, 1, 1, 1});
    }
    // All ones keeps all four weights. A 0 drops that slot: the mask (1, 1, 0, 0) leaves only the
    // first two joints in the blend.
    const SParamDesc mask = FloatParam("WeightMask", EEPT_FLOAT4, ESPT_WEIGHT_MASK, {1, 1, 1, 1});
    const SParamDesc matrices = FloatParam("BoneMatrices", EEPT_FLOAT4X4, ESPT_BONE_MATRICES,
                                           identity, SkinningMatrixJoints);
    const SParamDesc quat0 = FloatParam("BoneQuat0", EEPT_FLOAT4, ESPT_BONE_QUATERNIONS,
                                        rotations, SkinningQuaternionJoints);
    const SParamDesc quat1 = FloatParam("BoneQuat1", EEPT_FLOAT4, ESPT_BONE_QUATERNIONS, duals,
                                        SkinningQuaternionJoints);
    const SParamDesc quat2 = FloatParam("BoneQuat2", EEPT_FLOAT4, ESPT_BONE_QUATERNIONS, scales,
                                        SkinningQuaternionJoints);
    const SParamDesc texture = SamplerParam("BoneTexture", EEPT_SAMPLER2D, ESPT_BONE_TEXTURE,
                                            {0xFFFFFFFFu});
    // The shader takes this as the width of one texel: at 1/64, joint 2 starts at u = 8.5 / 64,
    // the middle of texel 8.
    const SParamDesc step = FloatParam("BoneTextureParams", EEPT_FLOAT, ESPT_BONE_TEXTURE_PARAMS, {1});

    SEffectDesc e;
    e.id = "Skinning";
    // A reference into e, so that the glPass calls below fill the effect's own list; e is copied
    // into the model only after them.
    std::vector<SParamDesc>& params = e.profiles[1].parameters;
    // The braced list is evaluated from first to last, which fixes the parameter order: texture,
    // step and mask, then matrices, then the three quaternion arrays. Software reads none, so it
    // gets no bindings.
    const std::pair<const char*, SPassDesc> techniques[] = {
        {"texture", glPass("shaders/skin_texture.vsh", params, {texture, step, mask})},
        {"matrices", glPass("shaders/skin_matrices.vsh", params, {matrices, mask})},
        {"quaternions", glPass("shaders/skin_quaternions.vsh", params, {quat0, quat1, quat2, mask})},
        {"software", glPass("shaders/skin_software.vsh", params, {})},
    };
    for (const auto& t : techniques) {
        // Both profiles list the same technique names in the same order; profile 0 has a default
        // pass in place of the GLES2 one.
        e.profiles[0].techniques.push_back(STechniqueDesc{t.first, {SPassDesc()}});
        e.profiles[1].techniques.push_back(STechniqueDesc{t.first, {t.second}});
    }
    SModelDesc d;
    d.effectBodies.push_back(e);
    return d;
}

const std::vector<std::pair<std::string, std::string>>& SkinningShaderSources()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::pair<std::string, std::string>> sources = {
        {"shaders/skin_shade.fsh", ShadeFS},
        {"shaders/skin_software.vsh", SoftwareVS},
        {"shaders/skin_matrices.vsh", MatricesVS},
        {"shaders/skin_quaternions.vsh", QuaternionsVS},
        {"shaders/skin_texture.vsh", TextureVS},
    };
    return sources;
}

} // namespace modelfile
} // namespace ov
