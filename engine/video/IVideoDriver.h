// IVideoDriver: the engine's render device. Every part that draws talks to it. It is not a pure
// interface: it owns the shader, material-renderer, texture and global-parameter managers,
// keeps the frame statistics, the option word and feature set, the current-material
// bookkeeping with dynamic batching of small draws, the render-target stack with the screen
// orientation, the process-buffer pool, the dynamic lights and the internal vertex streams of
// debug drawing. Back ends (the null driver, the OpenGL ES 2.0 driver) implement the pure
// operations. Counted (starts at 1); main thread only.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/core/SAllocator.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/dimension2d.h"
#include "engine/core/position2d.h"
#include "engine/core/rect.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"
#include "engine/video/CFPSCounter.h"
#include "engine/video/EDriverTypes.h"
#include "engine/video/EPixelFormat.h"
#include "engine/video/ERenderStates.h"
#include "engine/video/IBuffer.h"
#include "engine/video/IMultipleRenderTarget.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/ITexture.h"
#include "engine/scene/CMeshBuffer.h"

#include <bitset>
#include <memory>
#include <vector>

namespace vantry {

class IDevice;

namespace scene {
class CAppendMeshBuffer;
} // namespace scene

namespace video {

class CDriverBinding;
class CGlobalMaterialParameterManager;
class CImage;
class CLight;
class CMaterial;
class CMaterialRenderer;
class CMaterialRendererManager;
class CPrimitiveStream;
class CTextureManager;
class CVertexAttributeMap;
class CVertexStreams;
class IBatchBaker;
class IShader;
class IShaderManager;
struct SColor;

namespace detail {
namespace driver {
struct SRenderState;
} // namespace driver
} // namespace detail

class IVideoDriver : public IReferenceCounted
{
public:
    // Base of a batch compiler's compile state, for the null driver's beginCompile; no batch
    // builder of this engine calls beginCompile or endCompile.
    class ICompileData
    {
    public:
        virtual ~ICompileData() {}
    };

    // The render target that stands for the window: the drawn area is size, placed at the
    // origin inside the window; the remainders are the parts of the window outside it.
    class IFramebuffer : public IRenderTarget
    {
    public:
        IFramebuffer(IVideoDriver* driver, const core::dimension2d<int>& size)
            : IRenderTarget(driver, size)
        {
        }

        s32 OriginX = 0;
        s32 OriginY = 0;
        s32 RemainingWidth = 0;
        s32 RemainingHeight = 0;

    protected:
        friend class IVideoDriver;
    };

    // State flags.
    enum E_STATE_FLAG
    {
        ESTF_SCREEN_AREA_CHANGED = 0x01,
        ESTF_IN_DRAW_IMPL = 0x02,
        ESTF_PUSHING_RENDER_TARGET = 0x04,
        ESTF_CONFIGURE_APPEND_BUFFER = 0x08,
        ESTF_OWNS_MATERIAL_RENDERER_MANAGER = 0x10,
        ESTF_OWNS_TEXTURE_AND_PARAMETER_MANAGERS = 0x20
    };

    static const char* const DynamicLightParameterNamePrefix;
    static const char* const FogColorParameterNamePrefix;
    static const char* const FogDensityParameterNamePrefix;
    static const char* const FogStartEndParameterNamePrefix;
    static const char* const SceneAmbientLightParameterName;
    // One byte per vertex attribute: rebuilt before each batched append without an attribute
    // map. Shared by every driver of the process.
    static u8 DefaultAttribMap[30];

    // Any of the three managers and the default light may be null: the driver then makes and
    // owns its own. The shader manager must not be null; the driver owns it.
    IVideoDriver(IDevice* device, IShaderManager* shaderManager,
                 CMaterialRendererManager* materialRendererManager,
                 CTextureManager* textureManager,
                 CGlobalMaterialParameterManager* globalParameterManager,
                 const intrusive_ptr<CLight>& defaultLight);
    ~IVideoDriver() override;
    IVideoDriver(const IVideoDriver&) = delete;
    IVideoDriver& operator=(const IVideoDriver&) = delete;

    // Called once by the back end after construction: stores the limits and registers the
    // global light and fog parameters.
    void init(u16 maxLights, u16 maxDynamicLights, u8 stencilBits);

    // Frame ------------------------------------------------------------------------------
    // Zeroes the per-frame counters; true.
    virtual bool beginScene();
    // Registers the frame with the statistics counter; true.
    virtual bool endScene(bool present);
    virtual void beginScene2D() = 0;
    virtual void endScene2D() = 0;

    // Debug drawing with the current material -----------------------------------------------
    virtual void draw3DLine(const core::vector3d<float>& start, const core::vector3d<float>& end,
                            SColor colour);
    virtual void draw3DLines(core::vector3d<float>* positions, u16* indices, SColor* colours,
                             u32 vertexCount, u32 lineCount);
    virtual void draw3DTriangle(const core::triangle3d<float>& triangle, SColor colour);
    virtual void draw3DBox(const core::aabbox3d<float>& box, SColor colour);
    virtual void draw2DLine(const core::position2d<int>& start, const core::position2d<int>& end,
                            SColor colour);
    virtual void draw2DLines(core::position2d<int>* positions, u16* indices, SColor* colours,
                             u32 vertexCount, u32 lineCount);
    // colours are the corners (x0, y0), (x0, y1), (x1, y1), (x1, y0); clip may be null.
    virtual void draw2DRectangle(const core::rect<int>& destination,
                                 const core::rect<int>& source, const SColor* colours,
                                 const core::rect<int>* clip) = 0;
    virtual void reloadShaders() = 0;

    // Draws streams with primitives and the current material (or appends them to the pending
    // batch when dynamic batching is on). meshBuffer is not used here.
    virtual void draw(const intrusive_ptr<const CVertexStreams>& streams,
                      const CPrimitiveStream& primitives, CDriverBinding** binding,
                      const intrusive_ptr<const scene::CMeshBuffer>& meshBuffer);

    virtual E_DRIVER_TYPE getDriverType() const = 0;
    virtual u32 getMaximalPrimitiveCount() const;
    virtual bool checkDriverReset();
    virtual E_PIXEL_FORMAT getColorFormat() const = 0;
    virtual void setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& mat) = 0;
    virtual const core::CMatrix4<float>& getTransform(E_TRANSFORMATION_STATE state) const = 0;
    virtual void restoreShadowState() = 0;
    // A new buffer of this back end; nothing is uploaded here.
    virtual intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage,
                                                u32 size, void* data, bool ownData) = 0;
    // Nothing sets a limit: texture sizes are checked against the pixel format and the
    // features when a texture is made, so the stored size stays 0 x 0.
    virtual void setMaxTextureSize(const core::dimension2d<int>& size);
    virtual intrusive_ptr<IRenderBuffer> createRenderBuffer(const core::dimension2d<int>& size,
                                                            E_PIXEL_FORMAT format) = 0;
    virtual intrusive_ptr<IRenderTarget> createRenderTarget(const intrusive_ptr<ITexture>& texture,
                                                            u32 flags) = 0;
    virtual intrusive_ptr<IMultipleRenderTarget> createMultipleRenderTarget() = 0;

    // Render-target stack -------------------------------------------------------------------
    virtual void pushRenderTarget(const intrusive_ptr<IRenderTarget>& target);
    // The top target (the screen framebuffer stays and is returned); null when empty.
    virtual intrusive_ptr<IRenderTarget> popRenderTarget();
    // The tablet's window keeps the size it was created with, so nothing calls this.
    virtual void onResize(const core::dimension2d<int>& size);
    virtual intrusive_ptr<CImage> createScreenShot() = 0;
    virtual bool captureFramebufferImpl(const intrusive_ptr<ITexture>& texture,
                                        const core::position2d<int>& destination,
                                        const core::rect<int>& source, u8 mipLevel,
                                        E_TEXTURE_CUBE_MAP_FACE face, bool flag) = 0;

    // Sets (on) or clears the mask's option bits; clearing dynamic batching draws the
    // pending batch.
    virtual void setOption(u32 mask, bool on);
    virtual bool swapBuffers(int flags) = 0;
    virtual void clearBuffers(int flags) = 0;
    virtual void removeUnused();

    // Render states (shadowed by the back end) ---------------------------------------------
    virtual bool getBlendEnable() const = 0;
    virtual void setBlendEnable(bool on) = 0;
    virtual SColor getBlendColor() const = 0;
    virtual void setBlendColor(SColor colour) = 0;
    virtual E_BLEND_EQUATION getBlendEquation() const = 0;
    virtual void setBlendEquation(E_BLEND_EQUATION equation) = 0;
    virtual void getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const = 0;
    virtual void setBlendFunc(E_BLEND_FACTOR source, E_BLEND_FACTOR destination) = 0;
    virtual void getColorMask(bool& r, bool& g, bool& b, bool& a) const = 0;
    virtual void setColorMask(bool r, bool g, bool b, bool a) = 0;
    virtual SColor getClearColor() const = 0;
    virtual void setClearColor(SColor colour) = 0;
    virtual bool getCullFaceEnable() const = 0;
    virtual void setCullFaceEnable(bool on) = 0;
    virtual E_FACE_SIDE getCullFace() const = 0;
    virtual void setCullFace(E_FACE_SIDE side) = 0;
    virtual E_FACE_WINDING getFrontFace() const = 0;
    virtual void setFrontFace(E_FACE_WINDING winding) = 0;
    virtual bool getDepthTestEnable() const = 0;
    virtual void setDepthTestEnable(bool on) = 0;
    virtual E_COMPARE_FUNC getDepthFunc() const = 0;
    virtual void setDepthFunc(E_COMPARE_FUNC func) = 0;
    virtual bool getDepthMask() const = 0;
    virtual void setDepthMask(bool on) = 0;
    virtual float getClearDepth() const = 0;
    virtual void setClearDepth(float depth) = 0;
    virtual void getDepthRange(float& zNear, float& zFar) const = 0;
    virtual void setDepthRange(float zNear, float zFar) = 0;
    virtual bool getDitherEnable() const = 0;
    virtual void setDitherEnable(bool on) = 0;
    virtual float getLineWidth() const = 0;
    virtual void setLineWidth(float width) = 0;
    virtual float getPointSize() const = 0;
    virtual void setPointSize(float size) = 0;
    virtual E_POLYGON_MODE getPolygonModeFront() const = 0;
    virtual void setPolygonModeFront(E_POLYGON_MODE mode) = 0;
    virtual E_POLYGON_MODE getPolygonModeBack() const = 0;
    virtual void setPolygonModeBack(E_POLYGON_MODE mode) = 0;
    virtual bool getPolygonOffsetFillEnable() const = 0;
    virtual void setPolygonOffsetFillEnable(bool on) = 0;
    virtual bool getPolygonOffsetLineEnable() const = 0;
    virtual void setPolygonOffsetLineEnable(bool on) = 0;
    virtual bool getPolygonOffsetPointEnable() const = 0;
    virtual void setPolygonOffsetPointEnable(bool on) = 0;
    virtual void getPolygonOffset(float& factor, float& units) const = 0;
    virtual void setPolygonOffset(float factor, float units) = 0;
    virtual bool getSampleAlphaToCoverageEnable() const = 0;
    virtual void setSampleAlphaToCoverageEnable(bool on) = 0;
    virtual bool getSampleCoverageEnable() const = 0;
    virtual void setSampleCoverageEnable(bool on) = 0;
    virtual bool getSampleCoverageInvert() const = 0;
    virtual void setSampleCoverageInvert(bool on) = 0;
    virtual float getSampleCoverageValue() const = 0;
    virtual void setSampleCoverageValue(float value) = 0;
    virtual bool getScissorEnable() const = 0;
    virtual void setScissorEnable(bool on) = 0;
    virtual const core::rect<int>& getScissor() const = 0;
    virtual void setScissor(const core::rect<int>& r) = 0;
    virtual bool getStencilTestEnable() const = 0;
    virtual void setStencilTestEnable(bool on) = 0;
    virtual E_COMPARE_FUNC getStencilFunc() const = 0;
    virtual void setStencilFunc(E_COMPARE_FUNC func) = 0;
    virtual u8 getStencilFuncRef(bool* separate) const = 0;
    virtual void setStencilFuncRef(u8 ref) = 0;
    virtual u8 getStencilFuncMask(bool* separate) const = 0;
    virtual void setStencilFuncMask(u8 mask) = 0;
    virtual E_STENCIL_OP getStencilOpFail() const = 0;
    virtual void setStencilOpFail(E_STENCIL_OP op) = 0;
    virtual E_STENCIL_OP getStencilOpZFail() const = 0;
    virtual void setStencilOpZFail(E_STENCIL_OP op) = 0;
    virtual E_STENCIL_OP getStencilOpZPass() const = 0;
    virtual void setStencilOpZPass(E_STENCIL_OP op) = 0;
    virtual u8 getStencilMask(bool* separate) const = 0;
    virtual void setStencilMask(u8 mask) = 0;
    virtual u8 getClearStencil() const = 0;
    virtual void setClearStencil(u8 value) = 0;
    virtual void getRenderState(detail::driver::SRenderState& state) const = 0;
    virtual void setRenderState(const detail::driver::SRenderState& state) = 0;

    virtual void setViewportImpl(const core::rect<int>& viewport) = 0;
    virtual u32 getMaxUserClipPlanes() const = 0;

    // Process buffers -----------------------------------------------------------------------
    virtual E_DRIVER_ALLOCATION_RESULT getProcessBuffer(E_PROCESS_BUFFER_TYPE type,
                                                        u32 vertexStart, u32 vertexEnd,
                                                        u32 attributeMask,
                                                        const intrusive_ptr<CVertexStreams>& streams,
                                                        CDriverBinding** binding, bool allocate);
    virtual void releaseProcessBuffer(E_PROCESS_BUFFER_TYPE type,
                                      const intrusive_ptr<CVertexStreams>& streams,
                                      u32 vertexStart, u32 attributeMask, CDriverBinding* binding);
    virtual CDriverBinding* createBinding();

    // Draws the pending batch.
    virtual void flush();
    virtual void drawImpl(const intrusive_ptr<const CVertexStreams>& streams,
                          const CPrimitiveStream& primitives, CDriverBinding** binding) = 0;
    virtual intrusive_ptr<ITexture> createTextureImpl(const char* name,
                                                      const STextureDesc& desc) = 0;
    virtual void commitCurrentMaterial() = 0;
    virtual void commitMaterialRenderer(CMaterialRenderer* renderer) = 0;
    virtual void onMaterialDestroyed(CMaterial* material);
    virtual void onShaderDestroyed(IShader* shader);

    // Non-virtual operations ----------------------------------------------------------------
    // queryFeature: bit f of the feature set (f above 24 throws out_of_range).
    bool queryFeature(E_VIDEO_DRIVER_FEATURE feature) const { return Features.test(feature); }
    // The validating front of createTextureImpl; null (logged) when the description does not
    // fit the features or the pixel format's blocks.
    intrusive_ptr<ITexture> createTexture(const char* name, const STextureDesc& desc);
    // For a caller that wants to refuse an oversized draw and log why; no draw path of the
    // engine asks it.
    bool checkPrimitiveCount(u32 count) const;
    s32 getFPS() const { return FPSCounter.getFPS(); }
    // The game shows no frame statistics: benchmarks and tests read these three counters.
    u32 getDrawCallCount() const { return FPSCounter.getDrawCalls(); }
    u32 getDrawCall2DCount() const { return FPSCounter.getDrawCalls2D(); }
    u32 getTextureBindingCount() const { return FPSCounter.getTextureBindings(); }
    // 0: last frame, 1: per second, other: total since construction.
    u32 getPrimitiveCountDrawn(u32 mode) const;
    const CFPSCounter& getFPSCounter() const { return FPSCounter; }

    // Material setting and dynamic batching.
    void setMaterial(const intrusive_ptr<CMaterial>& material, u8 technique,
                     const intrusive_ptr<CVertexAttributeMap>* attributeMap);
    void resetBatchMaterial(const intrusive_ptr<CMaterial>& material, u8 technique);
    bool appendBatch(const intrusive_ptr<const CVertexStreams>& streams,
                     const CPrimitiveStream& primitives, CDriverBinding** binding);
    bool drawPendingBatch();
    void forceCommitTexture(const intrusive_ptr<ITexture>& texture);

    // Render targets and the screen.
    // The game draws on the whole window, never captures the framebuffer into a texture and
    // never unbinds the render buffers in one go: setFramebufferScreen, captureFramebuffer and
    // clearRenderBuffers have no caller in it.
    void setFramebufferScreen(const core::rect<int>& r);
    core::dimension2d<int> setFramebufferScreenInternal(const core::rect<int>& r);
    void setOrientation(E_ORIENTATION orientation);
    void fixUpProjectionMatrixOrientation(core::CMatrix4<float>& m) const;
    template <class T>
    void screen2DevicePos(T& x, T& y) const;
    template <class T>
    void device2ScreenPos(T& x, T& y) const;
    template <class T>
    void screen2Device(core::rect<T>& r) const;
    template <class T>
    void device2Screen(core::rect<T>& r) const;
    bool captureFramebuffer(const intrusive_ptr<ITexture>& texture,
                            const core::position2d<int>& destination, const core::rect<int>& source,
                            u8 mipLevel, E_TEXTURE_CUBE_MAP_FACE face, bool flag);
    void clearRenderBuffers();
    IFramebuffer* getScreenFramebuffer() const;
    const intrusive_ptr<IRenderTarget>& getCurrentRenderTarget() const;
    u32 getRenderTargetCount() const { return u32(RenderTargets.size()); }

    // Process buffers.
    CDriverBinding* ensureBinding(CDriverBinding** binding);
    u32 getProcessBufferPoolSize() const { return u32(ProcessBuffers.size()); }

    // Dynamic lights and global parameters.
    void resetDefaultDynamicLight();
    void addDynamicLight(const intrusive_ptr<CLight>& light);
    const intrusive_ptr<CLight>& getDynamicLight(u16 index) const;
    void deleteAllDynamicLights();

    // Debug drawing helpers.
    void drawFullScreenQuad(const SColor* colours);
    bool clip(core::rect<int>& destination, core::rect<float>& source,
              const core::rect<int>& clipRect, SColor* colours);

    // Made after the back end's initialisation, released before its destruction.
    void initImplementationDependentData();
    void clearImplementationDependentData();

    // Accessors.
    IDevice* getDevice() const { return Device; }
    IShaderManager* getShaderManager() const { return ShaderManager.get(); }
    CMaterialRendererManager* getMaterialRendererManager() const
    {
        return MaterialRendererManager;
    }
    CTextureManager* getTextureManager() const { return TextureManager; }
    CGlobalMaterialParameterManager* getGlobalMaterialParameterManager() const
    {
        return GlobalParameterManager;
    }
    const core::stringc& getName() const { return Name; }
    const core::stringc& getVendor() const { return Vendor; }
    u32 getOptions() const { return Options; }
    bool getOption(u32 mask) const { return (Options & mask) != 0; }
    const std::bitset<EVDF_COUNT>& getFeatures() const { return Features; }
    E_ORIENTATION getOrientation() const { return Orientation; }
    u32 getStateFlags() const { return StateFlags; }
    u32 getRenderMode() const { return RenderMode; }
    u8 getStencilBits() const { return StencilBits; }
    u16 getMaxDynamicLightCount() const { return MaxDynamicLights; }
    u16 getDynamicLightCount() const { return DynamicLightCount; }
    u16 getMaxLights() const { return MaxLights; }
    u16 getFirstDynamicLightID() const { return FirstDynamicLightID; }
    u16 getFogColorID(u32 index) const { return FogColorIDs[index]; }
    u16 getSceneAmbientLightID() const { return SceneAmbientLightID; }
    const intrusive_ptr<CLight>& getDefaultDynamicLight() const { return DefaultLight; }
    const core::dimension2d<int>& getMaxTextureSize() const { return MaxTextureSize; }
    u32 getTextureUnitCount() const { return TextureUnitCount; }
    CMaterial* getCurrentMaterial() const { return CurrentMaterial; }
    u8 getCurrentTechnique() const { return CurrentTechnique; }
    CMaterial* getCommittedMaterial() const { return CommittedMaterial; }
    u8 getCommittedTechnique() const { return CommittedTechnique; }
    IShader* getCurrentShader() const { return CurrentShader; }
    void setCurrentShader(IShader* shader) { CurrentShader = shader; }
    const intrusive_ptr<CVertexAttributeMap>* getCurrentVertexAttributeMap() const
    {
        return CurrentAttributeMap;
    }
    CMaterialRendererManager* getTechniqueRemapManager() const { return TechniqueRemapManager; }
    // Makes a technique map active (the registry and the row pointers of one of its maps, one
    // per group), or none with nulls. A technique-map load empties it.
    void setTechniqueMap(CMaterialRendererManager* manager, const void* rows)
    {
        TechniqueRemapManager = manager;
        TechniqueMap = rows;
    }
    const void* getTechniqueMap() const { return TechniqueMap; }
    u32 getBatchVertexLimit() const { return BatchVertexLimit; }
    scene::CAppendMeshBuffer* getCurrentAppendBuffer() const { return CurrentAppendBuffer; }
    u32 getCurrentAppendBufferIndex() const { return CurrentAppendBufferIndex; }
    u32 getAppendBufferCount() const { return u32(AppendBuffers.size()); }
    const intrusive_ptr<CMaterial>& getBatchMaterial() const { return BatchMaterial; }
    const intrusive_ptr<IBatchBaker>& getBatchBaker() const { return BatchBaker; }
    std::vector<IRenderBuffer*>& getRenderBuffers() { return RenderBuffers; }

protected:
    void setFeature(E_VIDEO_DRIVER_FEATURE feature, bool on) { Features.set(feature, on); }
    void setStateFlag(u32 flag, bool on) { StateFlags = on ? (StateFlags | flag) : (StateFlags & ~flag); }
    // The make-current rule of material setting.
    void makeCurrent(CMaterial* material, u8 technique);
    void destroyRequestedMaterial();
    // Registers (resp. drops) the dynamic-light, ambient and fog parameters.
    void registerGlobalParameters();
    void releaseGlobalParameters();

    core::stringc Name;
    core::stringc Vendor;
    u16 FirstDynamicLightID = 0xFFFF;
    u16 DynamicLightCount = 0;
    u16 MaxDynamicLights = 0;
    u16 MaxLights = 0;
    intrusive_ptr<CLight> DefaultLight;
    core::dimension2d<int> MaxTextureSize;
    u32 TextureUnitCount = 8;
    CFPSCounter FPSCounter;
    u32 PrimitivesDrawn = 0;
    u32 DrawCalls = 0;
    u32 DrawCalls2D = 0;
    u32 TextureBindings = 0;
    u32 Options = EDO_TEXTURE_MIPMAPS;
    // Zeroed by the null driver's initDriver; read by nothing else.
    u32 Reserved[4] = {0, 0, 0, 0};
    std::bitset<EVDF_COUNT> Features;
    u32 RenderMode = 0;
    intrusive_ptr<CVertexStreams> ColoredVertexStreams;
    intrusive_ptr<CVertexStreams> LineStreams;
    intrusive_ptr<CVertexStreams> TexturedVertexStreams;
    intrusive_ptr<IBuffer> InternalVertexBufferA;
    intrusive_ptr<IBuffer> InternalVertexBufferB;
    intrusive_ptr<IBuffer> InternalIndexBuffer;
    std::vector<intrusive_ptr<IBuffer>> ProcessBuffers;
    std::vector<intrusive_ptr<IRenderTarget>> RenderTargets;
    IDevice* Device = nullptr;
    std::unique_ptr<IShaderManager> ShaderManager;
    CMaterialRendererManager* MaterialRendererManager = nullptr;
    CTextureManager* TextureManager = nullptr;
    CGlobalMaterialParameterManager* GlobalParameterManager = nullptr;
    const intrusive_ptr<CVertexAttributeMap>* CurrentAttributeMap = nullptr;
    CMaterial* CurrentMaterial = nullptr;
    CMaterial* CommittedMaterial = nullptr;
    IShader* CurrentShader = nullptr;
    u8 CurrentTechnique = 0xFF;
    u8 CommittedTechnique = 0xFF;
    u16 FogColorIDs[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    CMaterialRendererManager* TechniqueRemapManager = nullptr;
    const void* TechniqueMap = nullptr;
    u32 BatchVertexLimit = 16;
    std::vector<intrusive_ptr<scene::CAppendMeshBuffer>> AppendBuffers;
    u32 CurrentAppendBufferIndex = 0;
    scene::CAppendMeshBuffer* CurrentAppendBuffer = nullptr;
    intrusive_ptr<CMaterial> BatchMaterial;
    intrusive_ptr<IBatchBaker> BatchBaker;
    CMaterial* RequestedMaterialCopy = nullptr;
    CMaterial* RequestedMaterial = nullptr;
    u8 RequestedTechnique = 0xFF;
    u8 StencilBits = 0;
    u16 SceneAmbientLightID = 0xFFFF;
    u32 StateFlags = 0;
    E_ORIENTATION Orientation = EOO_0;
    intrusive_ptr<CVertexStreams> OnePointStreams;
    // The one-point stream's attribute map, once per pass of the forced commit's technique (the
    // draw reads one entry per pass): four to start with, more when a technique has more passes.
    std::vector<intrusive_ptr<CVertexAttributeMap>> TextureCommitAttributeMaps;
    std::vector<IRenderBuffer*> RenderBuffers;
};

// The OpenGL ES 2.0 driver for the device (count 1), or null when it cannot be made.
IVideoDriver* createOpenGLES2Driver(IDevice* device);

} // namespace video
} // namespace vantry
