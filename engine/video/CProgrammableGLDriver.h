// CProgrammableGLDriver: the shader-based layer of the GL driver. Over the layer of GL calls it
// adds the GLSL shader handler, the transform cache laid out for shaders (derived matrices
// computed only when an input changed and a shader asks), the material commit (pass render
// state, program, and the uniforms: material values, global values, automatic values) and the
// set-up of the vertex-attribute arrays for a draw. It creates the GLSL shader manager and
// hands it to the layers below.
#pragma once

#include "engine/video/CCommonGLDriver.h"
#include "engine/video/CGLSLShaderHandler.h"
#include "engine/video/EShaderParameterTypes.h"

namespace vantry {
namespace video {

class CGLSLShader;
class CLight;
struct SShaderParameterBinding;

template <class TShaderHandler>
class CProgrammableGLDriver;

template <>
class CProgrammableGLDriver<CGLSLShaderHandler>
    : public CCommonGLDriver<CProgrammableGLDriver<CGLSLShaderHandler>,
                             detail::CProgrammableGLFunctionPointerSet>,
      public CGLSLShaderHandler
{
public:
    typedef CCommonGLDriver<CProgrammableGLDriver<CGLSLShaderHandler>,
                            detail::CProgrammableGLFunctionPointerSet>
        TCommonDriver;

    // One draw's set-up: its constructor gives the current shader's attributes their arrays
    // or constant values from the vertex streams.
    struct SDrawSetup
    {
        SDrawSetup(CProgrammableGLDriver* driver, const CVertexStreams* streams,
                   const CPrimitiveStream& primitives, const u8* attributeMap, u8 pass);
        CProgrammableGLDriver* Driver = nullptr;
    };

    CProgrammableGLDriver(IDevice* device, const detail::SGLFunctionTable* gl);

    // Shader handler set up, GL_MAX_VERTEX_ATTRIBS read, render mode 3D; always true.
    bool driverInit(const core::dimension2d<int>& screenSize);
    // The shader handler's version check with this driver's GL version.
    bool doVersionCheck();
    CGLSLShaderManager* getGLSLShaderManager() const;
    u32 getMaxVertexAttributes() const { return MaxVertexAttributes; }
    // Clears the buffers of mask when it is not 0; true.
    bool swapBuffersImpl(int mask) override;

    // Transforms --------------------------------------------------------------------------
    void setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& m) override;
    // Cache entry 0 (view), 1 (world) or 2 (projection as GL gets it).
    const core::CMatrix4<float>& getTransformForShader(E_TRANSFORMATION_STATE state) const;

    // Materials and shaders ----------------------------------------------------------------
    void commitCurrentMaterial() override;
    void commitMaterialRenderer(CMaterialRenderer* renderer) override;
    void onShaderDestroyed(IShader* shader) override;
    void reloadShaders() override;
    void restoreShadowState() override;
    // glUseProgram of the shader's program; it becomes the current shader.
    void commitShader(const IShader* shader);
    // Pass set-up: the pass's render state (skipped when nothing can have changed) and
    // program.
    void setupPass(u8 pass);
    // The first parameter group of the pass of the current technique.
    void commitCurrentMaterialDirectParameters(u8 pass);
    // True while GL holds the first pass of the current technique: the material commit leaves
    // it so, a draw of a technique of several passes ends on its last pass.
    bool isFirstPassSetUp() const;
    // The second and third groups of the pass and the automatic parameters.
    void commitCurrentMaterialIndirectParameters(u8 pass, const CVertexStreams* streams,
                                                 const u8* map);
    // Gives the shader's attributes their arrays from the streams (map: stream per
    // attribute, 255 for none) or their constant defaults.
    void setupArrays(const CGLSLShader* shader, const CVertexStreams* streams, const u8* map);

protected:
    // The bindings [first, last) with values from source (the material or the global
    // parameters).
    template <class Source>
    void commitCurrentMaterialParametersAux(const CGLSLShader* shader, const Source& source,
                                            const SShaderParameterBinding* bindings, u16 first,
                                            u16 last);
    // Uploads at most held elements of value (the elements its definition has).
    void uploadParameter(const SShaderParameterDef& target, u8 valueType, const void* value,
                         u32 held, u32& unit);
    void commitLightParameter(const CLight* light, const SShaderParameterDef& parameter);
    void commitCurrentMaterialAutomaticParameters(const CGLSLShader* shader,
                                                  const CVertexStreams* streams, const u8* map);
    void uploadAutomatic(const SShaderParameterDef& parameter);
    // Cache entry 3..21, computed first when its dirty bit is set.
    const core::CMatrix4<float>& derivedTransform(u32 entry);
    void markTransformDirty(u32 mask) { TransformDirty |= mask; }

    u32 MaxVertexAttributes = 0;
    // Shader transform cache: view, world, GL projection, then the derived matrices.
    core::CMatrix4<float> ShaderTransforms[22];
    u32 TransformDirty = 0xFFFFFFFF;
};

inline CProgrammableGLDriver<CGLSLShaderHandler>* CCommonGLDriver<
    CProgrammableGLDriver<CGLSLShaderHandler>, detail::CProgrammableGLFunctionPointerSet>::driver()
{
    return static_cast<TDriver*>(this);
}

} // namespace video
} // namespace vantry
