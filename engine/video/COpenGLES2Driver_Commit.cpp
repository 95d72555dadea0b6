// The GL driver's material commit: the pass render state through the shadow, the pass's
// program, and the uniforms: material values, global values (lights, fog, ambient) and the
// values the driver computes itself (matrices from the transform cache, viewport, time).
#include "engine/video/COpenGLES2Driver.h"

#include "engine/core/IDevice.h"
#include "engine/core/ITimer.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/video/CGLSLShader.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/SRenderPass.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vantry {
namespace video {

namespace {

// An integer uniform from a computed float: truncated, held to the int range, 0 for a value
// that is no number. A projection with element 10 at 1 (the identity, a 2D or a unit-depth
// orthographic one) puts its far plane at infinity, or at no number when element 14 is 0;
// converting those directly would be undefined.
GLint toUniformInt(float v)
{
    // This test has to come first: every comparison with a NaN is false, so it would pass both
    // range checks and reach the conversion.
    if (std::isnan(v))
        return 0;
    // The bound is 2 to the power 31, which a float holds exactly; the largest int, one less, has
    // no float of its own.
    if (v >= 2147483648.0f)
        return std::numeric_limits<GLint>::max();
    if (v <= -2147483648.0f)
        return std::numeric_limits<GLint>::min();
    return GLint(v);
}

} // namespace

// Pass set-up ------------------------------------------------------------------------------

namespace detail {
namespace applyRenderStates {
// Which pass of which technique last had its render state applied: a hint for skipping the
// render state of a single-pass technique that is set again.
u8 lastPass = 0xFF;
// Both values live at namespace scope, so all drivers in the process share them. They are more
// than a hint: isFirstPassSetUp reads them to tell drawImpl whether pass 0 must be set up again.
u8 lastTechnique = 0xFF;
} // namespace applyRenderStates
} // namespace detail

// Applies the pass's render state if needed and makes its program current, but uploads no values.
// The caller must have checked that there is a material with a renderer and that technique and
// pass are in range, as commitCurrentMaterial and drawImpl do.
void detail::GLES2Programmable::setupPass(u8 pass)
{
    CMaterialRenderer* renderer = CurrentMaterial->getMaterialRenderer().get();
    SRenderPass& p = renderer->getPass(CurrentTechnique, pass);
    // The render state is left alone only if the same renderer was committed last, its technique
    // has a single pass, that pass is unchanged, and the same indices were applied last. Renderers
    // are compared, not materials, so two materials sharing one renderer can follow each other
    // without a new apply.
    const bool skip = CommittedMaterial &&
                      CommittedMaterial->getMaterialRenderer().get() == renderer &&
                      renderer->getPassCount(CurrentTechnique) == 1 && !p.Dirty &&
                      detail::applyRenderStates::lastPass == pass &&
                      detail::applyRenderStates::lastTechnique == CurrentTechnique;
    if (!skip) {
        State.apply(p.RenderState);
        p.Dirty = 0;
    }
    // Recorded even when the apply was skipped, since after this call the pass is the one in
    // effect either way.
    detail::applyRenderStates::lastTechnique = CurrentTechnique;
    detail::applyRenderStates::lastPass = pass;
    // Tested apart from the skip above, which covers the render state only: another program may
    // have become current meanwhile. GL writes uniforms into the program in use, so the switch has
    // to happen before the caller uploads this pass's values.
    if (p.Shader.get() != getCurrentShader())
        commitShader(p.Shader.get());
}

// After a draw of a two-pass technique the last pass is 1, so this returns false and drawImpl sets
// pass 0 up again. Right after commitCurrentMaterial it returns true, and the first pass is not
// set up twice. Only the indices are compared, not the renderer.
bool detail::GLES2Programmable::isFirstPassSetUp() const
{
    return detail::applyRenderStates::lastPass == 0 &&
           detail::applyRenderStates::lastTechnique == CurrentTechnique;
}

// Prepares pass 0 as far as is possible before the draw: state, program and direct values. The
// indirect, global and automatic values wait for drawImpl, because the automatic ones can depend
// on the vertex streams.
void detail::GLES2Programmable::commitCurrentMaterial()
{
    if (!CurrentMaterial || !CurrentMaterial->getMaterialRenderer())
        return;
    CMaterialRenderer* renderer = CurrentMaterial->getMaterialRenderer().get();
    // Keeps getPass within range for the two calls below; with no such technique or no pass, the
    // previous state and program stay in effect.
    if (CurrentTechnique >= renderer->getTechniqueCount() ||
        renderer->getPassCount(CurrentTechnique) == 0)
        return;
    setupPass(0);
    commitCurrentMaterialDirectParameters(0);
}

// Commits a renderer without a material's values: normally just the render state of pass 0, with
// neither program nor uniforms. Only a technique of several passes that belongs to the current
// material gets the full commit.
void detail::GLES2Programmable::commitMaterialRenderer(CMaterialRenderer* renderer)
{
    if (!renderer || CurrentTechnique >= renderer->getTechniqueCount() ||
        renderer->getPassCount(CurrentTechnique) == 0)
        return;
    // The draw of a technique of several passes ends on its last pass's program: set again,
    // pass 0 needs its own program and values back, or it would be drawn with the last pass's.
    if (renderer->getPassCount(CurrentTechnique) > 1 && CurrentMaterial &&
        CurrentMaterial->getMaterialRenderer().get() == renderer) {
        commitCurrentMaterial();
        return;
    }
    SRenderPass& p = renderer->getPass(CurrentTechnique, 0);
    State.apply(p.RenderState);
    p.Dirty = 0;
}

// Uploads the first run of the pass's bindings, those from 0 up to DirectCount. The pass's program
// must already be in use, so setupPass comes first, both in commitCurrentMaterial and in drawImpl.
void detail::GLES2Programmable::commitCurrentMaterialDirectParameters(u8 pass)
{
    const CMaterialRenderer* renderer = CurrentMaterial->getMaterialRenderer().get();
    const SRenderPass& p = renderer->getPass(CurrentTechnique, pass);
    commitCurrentMaterialParametersAux(static_cast<const CGLSLShader*>(p.Shader.get()),
                                       *CurrentMaterial, p.Bindings, 0, p.DirectCount);
}

// Called by drawImpl for each pass, just before the vertex arrays are set up. Without a material
// the current shader still gets its automatic values, so a shader set by hand can be drawn.
void detail::GLES2Programmable::commitCurrentMaterialIndirectParameters(
    u8 pass, const CVertexStreams* streams, const u8* map)
{
    const CGLSLShader* shader = static_cast<const CGLSLShader*>(getCurrentShader());
    if (!shader)
        return;
    if (CurrentMaterial && CurrentMaterial->getMaterialRenderer()) {
        const SRenderPass& p =
            CurrentMaterial->getMaterialRenderer()->getPass(CurrentTechnique, pass);
        // The bindings lie in three consecutive runs: direct, indirect, global. With DirectCount
        // 3, IndirectCount 2 and BindingCount 7, bindings 0 to 2 went up with the direct values, 3
        // and 4 are read from the material here, and 5 and 6 from the global manager.
        const u16 second = u16(p.DirectCount + p.IndirectCount);
        commitCurrentMaterialParametersAux(shader, *CurrentMaterial, p.Bindings, p.DirectCount,
                                           second);
        commitCurrentMaterialParametersAux(shader, *GlobalParameterManager, p.Bindings, second,
                                           p.BindingCount);
    }
    commitCurrentMaterialAutomaticParameters(shader, streams, map);
}

// Parameter upload -------------------------------------------------------------------------

template <class Source>
void detail::GLES2Programmable::commitCurrentMaterialParametersAux(
    const CGLSLShader* shader, const Source& source, const SShaderParameterBinding* bindings,
    u16 first, u16 last)
{
    if (!shader || !bindings)
        return;
    u32 unit = 0;
    for (u16 i = first; i < last; ++i) {
        const SShaderParameterBinding& b = bindings[i];
        // Bit 15 of ShaderParameter selects the stage and the low 15 bits the index in that
        // stage's table: 0x8003 is fragment parameter 3, 0x0003 vertex parameter 3.
        const E_SHADER_STAGE stage = (b.ShaderParameter & 0x8000) ? ESS_FRAGMENT : ESS_VERTEX;
        const IShader::SStage& table = shader->getStage(stage);
        const u16 index = u16(b.ShaderParameter & 0x7FFF);
        const SShaderParameterDef* def = source.getParameterDef(b.ParameterId);
        // A definition of no elements holds no value in the block.
        if (index >= table.Count || !def || def->ArraySize == 0)
            continue;
        const void* value = source.getParameterBlock() + def->Offset;
        // The value's type comes from the source's definition, while the shader's definition
        // supplies the location, the array length and the kind of parameter.
        uploadParameter(table.Parameters[index], def->ValueType, value, def->ArraySize, unit);
    }
}

void detail::GLES2Programmable::uploadParameter(const SShaderParameterDef& target, u8 valueType,
                                                const void* value, u32 held, u32& unit)
{
    // In a shader's definition Offset is the uniform location; in a material's or the global
    // manager's it is the place of the value in the parameter block.
    const GLint L = GLint(target.Offset);
    // One definition can be bound to uniform arrays of several lengths: the longer ones get
    // the elements the value holds, the rest of them keeps what it has.
    const u32 wanted = target.ArraySize ? target.ArraySize : 1;
    // The smaller of the two lengths: a uniform of 4 elements fed from 2 held gets 2, and one of 2
    // fed from 4 also gets 2, so nothing is read past the value. The caller has already skipped
    // definitions of no elements.
    const GLsizei n = GLsizei(wanted < held ? wanted : held);
    const GLint* ints = static_cast<const GLint*>(value);
    const GLfloat* floats = static_cast<const GLfloat*>(value);
    switch (valueType) {
    case ESPVT_INT: GL->Uniform1iv(L, n, ints); break;
    case ESPVT_INT2: GL->Uniform2iv(L, n, ints); break;
    case ESPVT_INT3: GL->Uniform3iv(L, n, ints); break;
    case ESPVT_INT4: GL->Uniform4iv(L, n, ints); break;
    case ESPVT_FLOAT: GL->Uniform1fv(L, n, floats); break;
    case ESPVT_FLOAT2: GL->Uniform2fv(L, n, floats); break;
    case ESPVT_FLOAT3: GL->Uniform3fv(L, n, floats); break;
    case ESPVT_FLOAT4:
    case ESPVT_COLORF: GL->Uniform4fv(L, n, floats); break;
    case ESPVT_FLOAT4X4: {
        // The value holds matrix pointers; a null one stands for the identity.
        const core::CMatrix4<float>* const* matrices =
            static_cast<const core::CMatrix4<float>* const*>(value);
        const core::CMatrix4<float> identity;
        if (n == 1) {
            // GL ES 2.0 accepts only GL_FALSE for the transpose argument, so matrices must already
            // be in column order.
            GL->UniformMatrix4fv(L, 1, GL_FALSE, (matrices[0] ? matrices[0] : &identity)->M);
            break;
        }
        // GL wants the matrices in one contiguous array, but the value holds pointers, so they are
        // gathered first at 64 bytes each: three take 192 bytes, the second starting at float 16.
        // If the allocation fails, the uniform keeps its old value.
        float* scratch = static_cast<float*>(core::allocProcessBuffer(int(n) * 64));
        if (!scratch)
            break;
        for (GLsizei i = 0; i < n; ++i)
            std::memcpy(scratch + 16 * i, (matrices[i] ? matrices[i] : &identity)->M, 64);
        GL->UniformMatrix4fv(L, n, GL_FALSE, scratch);
        // GL has copied the values by the time the call returns, so the buffer can be released at
        // once.
        core::releaseProcessBuffer(scratch);
        break;
    }
    case ESPVT_COLOR: {
        const SColor* colours = static_cast<const SColor*>(value);
        // Four floats, 16 bytes, per colour. Each channel is mapped from 0..255 to 0..1, so 51
        // becomes 0.2, and is read by name, which makes the result independent of the byte order
        // inside SColor.
        float* scratch = static_cast<float*>(core::allocProcessBuffer(int(n) * 16));
        if (!scratch)
            break;
        for (GLsizei i = 0; i < n; ++i) {
            scratch[4 * i] = colours[i].r / 255.0f;
            scratch[4 * i + 1] = colours[i].g / 255.0f;
            scratch[4 * i + 2] = colours[i].b / 255.0f;
            scratch[4 * i + 3] = colours[i].a / 255.0f;
        }
        GL->Uniform4fv(L, n, scratch);
        core::releaseProcessBuffer(scratch);
        break;
    }
    case ESPVT_LIGHT:
        // Only the first light pointer is read, whatever the array length; the uniform's own type
        // picks which property of the light is sent.
        commitLightParameter(*static_cast<const CLight* const*>(value), target);
        break;
    case ESPVT_SAMPLER2D:
    case ESPVT_SAMPLER3D:
    case ESPVT_SAMPLERCUBE:
    case ESPVT_SAMPLERRECT:
    {
        ITexture* texture = *static_cast<ITexture* const*>(value);
        // A missing texture, or one that failed to upload, draws with the texture manager's
        // placeholder of the sampler's texture type.
        static const E_TEXTURE_TYPE SamplerType[] = {ETT_2D, ETT_3D, ETT_CUBE_MAP, ETT_RECTANGLE};
        // Relies on the four sampler value types being consecutive and in the order of the table
        // above; a new one in between would shift the placeholder types.
        const E_TEXTURE_TYPE type = SamplerType[valueType - ESPVT_SAMPLER2D];
        if (TextureManager && (!texture || (texture->getStateFlags() & ITexture::ESF_BIND_FAILED)))
            texture = TextureManager->getPlaceHolder(
                texture ? CTextureManager::EPH_BIND_FAILED : CTextureManager::EPH_NOT_FOUND, type);
        // A bias uniform takes the LOD bias of the texture, or of the placeholder that replaced
        // it, and leaves before the unit is advanced, so it uses up no texture unit.
        if (target.Type == ESPT_TEXTURE_BIAS) {
            if (texture)
                GL->Uniform1f(L, texture->getLODBias());
            break;
        }
        if (texture)
            setTexture(unit, texture, texture->getType());
        GL->Uniform1i(L, GLint(unit));
        // The counter belongs to the caller's loop, so the next sampler in the same run of
        // bindings gets the next unit. It advances even when there was no texture to bind.
        ++unit;
        break;
    }
    default:
        break; // ubyte, float2x2, float3x3: nothing
    }
}

// Sends one property of the light to one uniform. With a null light or a type outside the light
// range, the uniform keeps what it had.
void detail::GLES2Programmable::commitLightParameter(const CLight* light,
                                                     const SShaderParameterDef& p)
{
    if (!light || p.Type < ESPT_LIGHT_POSITION || p.Type > ESPT_LIGHT_SPOT_CUTOFF)
        return;
    const core::CMatrix4<float> identity;
    // A light without a matrix counts as untransformed: a point light then sits at (0, 0, 0, 1),
    // and a directional one gives (0, 0, 1, 0).
    const float* M = light->Transformation.Matrix ? light->Transformation.Matrix->M : identity.M;
    const GLint L = GLint(p.Offset);
    float v[4] = {0, 0, 0, 0};
    // A float3 uniform gets the first three components and loses the fourth; uniforms of other
    // types get nothing.
    const auto send = [&](const float* values) {
        if (p.ValueType == ESPVT_FLOAT3)
            GL->Uniform3fv(L, 1, values);
        else if (p.ValueType == ESPVT_FLOAT4)
            GL->Uniform4fv(L, 1, values);
    };
    const auto colour = [&](const SColorf& c) {
        v[0] = c.r, v[1] = c.g, v[2] = c.b, v[3] = c.a;
        send(v);
    };
    switch (p.Type) {
    case ESPT_LIGHT_POSITION:
        // The matrix is in column order: elements 8 to 10 are its Z axis, 12 to 14 its
        // translation. The fourth component tells the shader which it got, 0 for a direction and 1
        // for a point.
        if (light->Type == ELT_DIRECTIONAL)
            v[0] = M[8], v[1] = M[9], v[2] = M[10], v[3] = 0.0f;
        else
            v[0] = M[12], v[1] = M[13], v[2] = M[14], v[3] = 1.0f;
        send(v);
        break;
    case ESPT_LIGHT_DIRECTION:
        v[0] = M[8], v[1] = M[9], v[2] = M[10], v[3] = 0.0f;
        send(v);
        break;
    case ESPT_LIGHT_ATTENUATION:
        v[0] = light->Attenuation.X, v[1] = light->Attenuation.Y, v[2] = light->Attenuation.Z;
        GL->Uniform3fv(L, 1, v);
        break;
    case ESPT_LIGHT_AMBIENT_COLOR: colour(light->AmbientColor); break;
    case ESPT_LIGHT_DIFFUSE_COLOR: colour(light->DiffuseColor); break;
    case ESPT_LIGHT_SPECULAR_COLOR: colour(light->SpecularColor); break;
    case ESPT_LIGHT_SPOT_EXPONENT: GL->Uniform1f(L, light->Falloff); break;
    // Passed on as stored, with no cosine taken or unit changed, so the shader has to do any
    // conversion itself.
    case ESPT_LIGHT_SPOT_CUTOFF: GL->Uniform1f(L, light->OuterConeAngle); break;
    default: break;
    }
}

// Automatic parameters ---------------------------------------------------------------------

const core::CMatrix4<float>& detail::GLES2Programmable::derivedTransform(u32 entry)
{
    // Entries 3 to 21 carry dirty bits 0 to 18.
    const u32 bit = 1u << (entry - 3);
    // Derived matrices are computed only when a shader asks for them, then kept until their bit is
    // set again. The entry must be 3 or more, since the shift above has no bit for the view, world
    // and projection matrices themselves.
    if (!(TransformDirty & bit))
        return ShaderTransforms[entry];
    core::CMatrix4<float>* T = ShaderTransforms;
    const core::CMatrix4<float>& V = T[0];
    const core::CMatrix4<float>& W = T[1];
    const core::CMatrix4<float>& P = T[2];
    core::CMatrix4<float>& out = T[entry];
    switch (entry) {
    case 3: out = V * W; break;
    case 4: out = (P * V) * W; break;
    case 5: W.getInverse(out); break;
    case 6: V.getInverse(out); break;
    case 7: (V * P).getInverse(out); break;
    case 8: derivedTransform(3).getInverse(out); break;
    case 9: derivedTransform(4).getInverse(out); break;
    case 10: out = derivedTransform(5).getTransposed(); break;
    case 11: out = derivedTransform(6).getTransposed(); break;
    case 12: out = derivedTransform(7).getTransposed(); break;
    // The transposes build on other cached entries. Entry 13 asks for 8, which asks for 3, and
    // each clears its own bit, so a later request for any of the three costs nothing until the
    // world or view matrix changes.
    case 13: out = derivedTransform(8).getTransposed(); break;
    case 14: out = derivedTransform(9).getTransposed(); break;
    case 15: out = W.getTransposed(); break;
    case 16: out = V.getTransposed(); break;
    case 17: out = derivedTransform(3).getTransposed(); break;
    case 18: out = derivedTransform(4).getTransposed(); break;
    case 19: P.getInverse(out); break;
    case 20: out = P.getTransposed(); break;
    case 21: out = derivedTransform(19).getTransposed(); break;
    default: break;
    }
    TransformDirty &= ~bit;
    return out;
}

void detail::GLES2Programmable::commitCurrentMaterialAutomaticParameters(
    const CGLSLShader* shader, const CVertexStreams* streams, const u8* map)
{
    // Quantized positions: the world matrix takes the stream's decoding (scale per axis, then
    // offset) for this draw only.
    bool decoded = false;
    if (streams && map && map[EVA_POSITION] < streams->getStreamCount()) {
        const u32 a = streams->getStreams()[map[EVA_POSITION]].Attribute;
        // Scale and offset are stored as a pair per attribute: attribute 2 uses records 4 and 5.
        // The attribute is that of the stream feeding the position, which a material's map may
        // have chosen, so it need not be the position itself.
        if (a <= streams->getTexCoordRecordCount() && a < 12 &&
            (streams->getFlags() & (CVertexStreams::EF_QUANTIZED_BASE << a))) {
            const core::vector3d<float>& scale = streams->getRecords()[2 * a];
            const core::vector3d<float>& offset = streams->getRecords()[2 * a + 1];
            const float* W = Transforms[ETS_WORLD].M;
            core::CMatrix4<float> decodedWorld = Transforms[ETS_WORLD];
            float* D = decodedWorld.M;
            const float s[3] = {scale.X, scale.Y, scale.Z};
            const float o[3] = {offset.X, offset.Y, offset.Z};
            // Multiplying each axis column by its scale, and adding the transformed offset to the
            // translation below, gives world times decoding in one matrix. With an identity world,
            // X scale 0.5 and X offset 10, a stored 4 becomes 0.5 * 4 + 10 = 12.
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k)
                    D[4 * i + k] = W[4 * i + k] * s[i];
            for (int k = 0; k < 3; ++k)
                D[12 + k] = W[12 + k] + o[0] * W[k] + o[1] * W[4 + k] + o[2] * W[8 + k];
            // The copy brought the world matrix's identity flag along; its values have changed, so
            // the flag must go or the matrix could still be taken for the identity.
            decodedWorld.setIdentityFlag(false);
            ShaderTransforms[1] = decodedWorld;
            // The mask holds exactly the entries computed from the world matrix: 3, 4, 5, 8, 9,
            // 10, 13, 14, 15, 17 and 18. Those made from view and projection alone stay cached. A
            // new derived entry that uses the world matrix needs its bit here and in the restore
            // below.
            markTransformDirty(0xDCE7);
            decoded = true;
        }
    }
    for (int stage = 0; stage < ESS_COUNT; ++stage) {
        // A stage's automatic parameters stand at the front of its table, so the first AutoCount
        // entries are all that need visiting.
        const IShader::SStage& table = shader->getStage(E_SHADER_STAGE(stage));
        for (u16 i = 0; i < table.AutoCount && i < table.Count; ++i)
            uploadAutomatic(table.Parameters[i]);
    }
    if (decoded) {
        // Puts the plain world matrix back and marks its dependents again; otherwise the next draw
        // would inherit this stream's decoding.
        ShaderTransforms[1] = Transforms[ETS_WORLD];
        markTransformDirty(0xDCE7);
    }
}

void detail::GLES2Programmable::uploadAutomatic(const SShaderParameterDef& p)
{
    const GLint L = GLint(p.Offset);
    const u32 type = p.Type;
    if (type >= ESPT_MODEL_MATRIX && type <= ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE) {
        // Model, view, projection matrices are cache entries 1, 0, 2; the others follow the
        // enumeration order from entry 3.
        static const u8 Entry[] = {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                   14, 15, 16, 17, 18, 19, 20, 21};
        static_assert(sizeof(Entry) == ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE -
                                           ESPT_MODEL_MATRIX + 1,
                      "one cache entry per matrix parameter");
        const u32 entry = Entry[type - ESPT_MODEL_MATRIX];
        // The first three entries are inputs and are read directly; the rest go through the lazy
        // cache.
        const core::CMatrix4<float>& m = entry < 3 ? ShaderTransforms[entry] : derivedTransform(entry);
        if (p.ValueType == ESPVT_FLOAT4X4)
            GL->UniformMatrix4fv(L, 1, GL_FALSE, m.M);
        return;
    }
    const core::rect<int>& vp = getCurrentRenderTarget()->getViewport();
    const float w = float(vp.getWidth()), h = float(vp.getHeight());
    switch (type) {
    case ESPT_POINT_SIZE:
        // A float only: a uniform of another type named like the point size gets nothing,
        // as every automatic value of a type its row does not list.
        if (p.ValueType == ESPVT_FLOAT)
            GL->Uniform1f(L, State.getPointSize());
        break;
    case ESPT_CAMERA_NEAR_FAR: {
        const float* m = Transforms[ETS_PROJECTION].M;
        // Solves the projection for the depths that map to 0 and to 1. With element 10 at 1.25 and
        // element 14 at -1.25, near is 1.25 / 1.25 = 1 and far is 1.25 / 0.25 = 5.
        const float v[2] = {-m[14] / m[10], -m[14] / (m[10] - 1.0f)};
        if (p.ValueType == ESPVT_FLOAT2)
            GL->Uniform2fv(L, 1, v);
        else if (p.ValueType == ESPVT_INT2) {
            const GLint iv[2] = {toUniformInt(v[0]), toUniformInt(v[1])};
            GL->Uniform2iv(L, 1, iv);
        }
        break;
    }
    case ESPT_EYE_POSITION: {
        // The translation of the inverse view matrix is the camera's position in world space; a
        // float4 uniform also takes element 15.
        const float* m = derivedTransform(6).M;
        if (p.ValueType == ESPVT_FLOAT4)
            GL->Uniform4fv(L, 1, m + 12);
        else if (p.ValueType == ESPVT_FLOAT3)
            GL->Uniform3fv(L, 1, m + 12);
        break;
    }
    case ESPT_VIEWPORT: {
        const float v[4] = {float(vp.UpperLeftCorner.X), float(vp.UpperLeftCorner.Y), w, h};
        const GLint iv[4] = {vp.UpperLeftCorner.X, vp.UpperLeftCorner.Y, vp.getWidth(),
                             vp.getHeight()};
        if (p.ValueType == ESPVT_FLOAT4)
            GL->Uniform4fv(L, 1, v);
        else if (p.ValueType == ESPVT_INT4)
            GL->Uniform4iv(L, 1, iv);
        break;
    }
    case ESPT_VIEWPORT_DIMENSIONS: {
        const float v[2] = {w, h};
        const GLint iv[2] = {vp.getWidth(), vp.getHeight()};
        if (p.ValueType == ESPVT_FLOAT2)
            GL->Uniform2fv(L, 1, v);
        else if (p.ValueType == ESPVT_INT2)
            GL->Uniform2iv(L, 1, iv);
        break;
    }
    case ESPT_VIEWPORT_DIMENSIONS_INVERSE: {
        // A viewport of 800 by 600 gives 0.00125 and about 0.00167. There is no integer form, as
        // such fractions would truncate to 0.
        const float v[2] = {1.0f / w, 1.0f / h};
        if (p.ValueType == ESPVT_FLOAT2)
            GL->Uniform2fv(L, 1, v);
        break;
    }
    case ESPT_TIME: {
        // The timer's value is in milliseconds: at 2500 a float uniform gets 2.5 seconds, while an
        // int uniform gets 2500 unchanged. Without a device or timer the time is 0.
        const u32 ms = (Device && Device->getTimer()) ? Device->getTimer()->getTime() : 0;
        if (p.ValueType == ESPVT_FLOAT)
            GL->Uniform1f(L, float(ms) / 1000.0f);
        else if (p.ValueType == ESPVT_INT)
            GL->Uniform1i(L, GLint(ms));
        break;
    }
    default:
        break;
    }
}

} // namespace video
} // namespace vantry
