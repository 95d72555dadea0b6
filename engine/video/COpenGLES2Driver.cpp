// The GL driver's creation and initialisation through its layers, re-initialisation after a
// context loss, the shader reload, the shadow push, GL buffer objects and the transforms.
#include "engine/video/COpenGLES2Driver.h"

#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IBatchBaker.h"

#include <iterator>

namespace vantry {
namespace video {

// GL buffer target per E_BUFFER_TYPE; 0 where GL ES has none.
static const GLenum BufferTypeMap[] = {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, 0, 0, 0};
static_assert(std::size(BufferTypeMap) == EBT_COUNT, "one GL target per E_BUFFER_TYPE");

// Creation ---------------------------------------------------------------------------------

IVideoDriver* createOpenGLES2Driver(IDevice* device)
{
    COpenGLES2Driver* driver = new COpenGLES2Driver(device);
    core::dimension2d<int> size(0, 0);
    if (device)
        size = device->getCreationParameters().WindowSize;
    if (!driver->genericDriverInit(size, device && device->getCreationParameters().Stencilbuffer)) {
        driver->drop();
        return nullptr;
    }
    return driver;
}

// No GL call before genericDriverInit in any layer: the context may not be current yet.
CCommonGLDriverBase::CCommonGLDriverBase(IDevice* device, IShaderManager* shaderManager)
    : IVideoDriver(device, shaderManager, nullptr, nullptr, nullptr, nullptr),
      State(this, nullptr)
{
}

detail::GLES2Common::CCommonGLDriver(IDevice* device, IShaderManager* shaderManager,
                                     const detail::SGLFunctionTable* gl)
    : CCommonGLDriverBase(device, shaderManager), CProgrammableGLFunctionPointerSet(gl)
{
    State.setGLFunctions(GL);
}

detail::GLES2Programmable::CProgrammableGLDriver(IDevice* device,
                                                 const detail::SGLFunctionTable* gl)
    : TCommonDriver(device, new CGLSLShaderManager(), gl)
{
}

COpenGLES2Driver::COpenGLES2Driver(IDevice* device, const detail::SGLFunctionTable* gl)
    : CProgrammableGLDriver(device, gl)
{
}

COpenGLES2Driver::~COpenGLES2Driver()
{
    // What holds textures of this driver (the batch baker and batch material, the renderers'
    // shared material instances) lets go of them while the driver is still whole: a texture
    // released later, from the base's destructor, would reach a driver that is only a base.
    BatchBaker.reset();
    BatchMaterial.reset();
    if ((StateFlags & ESTF_OWNS_MATERIAL_RENDERER_MANAGER) && MaterialRendererManager)
        MaterialRendererManager->releaseSharedInstances();
    clearImplementationDependentData();
}

CGLSLShaderManager* detail::GLES2Programmable::getGLSLShaderManager() const
{
    return static_cast<CGLSLShaderManager*>(getShaderManager());
}

const SGLPixelFormatDesc& CCommonGLDriverBase::getPixelFormatDesc(E_PIXEL_FORMAT f) const
{
    return PixelFormats[u32(f) < EPF_COUNT ? u32(f) : 0];
}

bool detail::GLES2Common::genericDriverInit(const core::dimension2d<int>& screenSize, bool)
{
    ScreenSize = screenSize;
    // 1-2. Version and the shading-language check.
    GLVersion = parseGLVersion(reinterpret_cast<const char*>(GL->GetString(GL_VERSION)));
    if (GLVersion > 100)
        os::Printer::log("    OpenGL|ES driver version is 1.1 or better.", ELL_INFORMATION);
    else
        os::Printer::log("    Warning: OpenGL|ES driver version is not 1.1 or better.", ELL_WARNING);
    if (!driver()->doVersionCheck())
        return false;

    // 3-8. Extensions, limits, features, pixel formats.
    Extensions.initExtensions(reinterpret_cast<const char*>(GL->GetString(GL_EXTENSIONS)));
    if (Extensions.queryExtension(EGLE_EXT_texture_filter_anisotropic))
        GL->GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &MaxAnisotropy);
    GLint units = 0;
    GL->GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    initFeatures(units);
    MaxColorAttachments = 1;
    fillPixelFormatTable(Extensions, PixelFormats);

    // 9. Identity.
    logDriverInformation();

    // 10. Limits of the base.
    const u16 maxLights = queryMaxLightCount();
    init(maxLights, maxLights < 8 ? maxLights : 8, u8(StencilBitCount & 0xFF));

    // 11. The screen's framebuffer, at the bottom of the stack for the driver's life.
    intrusive_ptr<CFramebuffer> framebuffer(new CFramebuffer(this, screenSize), false);
    if (queryFeature(E_VIDEO_DRIVER_FEATURE(11))) {
        GLint name = 0;
        GL->GetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
        framebuffer->GLName = GLuint(name);
    }
    pushRenderTarget(framebuffer);

    // 12-14.
    GL->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    State.getShadowForUpdate().Common.UnpackAlignment = 1;
    if (!driver()->driverInit(screenSize))
        return false;
    for (u32 t = 0; t < EBT_COUNT; ++t)
        if (BufferTypeMap[t])
            GL->BindBuffer(BufferTypeMap[t], State.getShadow().Common.BoundBuffers[t]);
    restoreShadowState();
    clearBuffers(1);
    initImplementationDependentData();
    return true;
}

void detail::GLES2Common::initFeatures(GLint units)
{
    TextureUnitCount = u32(units < 0 ? 0 : (units > 8 ? 8 : units));
    const auto set = [this](int bit) { setFeature(E_VIDEO_DRIVER_FEATURE(bit), true); };
    for (int bit : {0, 2, 3, 4, 8, 11, 12, 18, 19, 21, 24})
        set(bit);
    if (TextureUnitCount >= 2)
        set(1);
    const CGLExtensionSet& e = Extensions;
    if (e.queryExtension(EGLE_ARB_texture_non_power_of_two) ||
        e.queryExtension(EGLE_OES_texture_npot) ||
        e.queryExtension(EGLE_APPLE_texture_2D_limited_npot))
        set(EVDF_TEXTURE_NPOT);
    if (e.queryExtension(EGLE_EXT_texture3D) || e.queryExtension(EGLE_OES_texture_3D))
        set(EVDF_TEXTURE_3D);
    if (e.queryExtension(EGLE_ARB_texture_rectangle) || e.queryExtension(EGLE_NV_texture_rectangle))
        set(EVDF_TEXTURE_RECTANGLE);
    if (e.queryExtension(EGLE_EXT_texture_filter_anisotropic))
        set(17);
    GL->GetIntegerv(GL_STENCIL_BITS, &StencilBitCount);
}

void detail::GLES2Common::logDriverInformation()
{
    os::Printer::log("Driver informations:", ELL_INFORMATION);
    const char* version = reinterpret_cast<const char*>(GL->GetString(GL_VERSION));
    Name = version ? version : "";
    if (Name.find("OpenGL ") == core::stringc::npos)
        Name = core::stringc("OpenGL ") + Name;
    os::Printer::log("    Driver ", Name.c_str(), ELL_INFORMATION);
    const char* renderer = reinterpret_cast<const char*>(GL->GetString(GL_RENDERER));
    const char* vendor = reinterpret_cast<const char*>(GL->GetString(GL_VENDOR));
    if (renderer && vendor) {
        os::Printer::log("    Renderer ", renderer, ELL_INFORMATION);
        os::Printer::log("    Vendor ", vendor, ELL_INFORMATION);
        Vendor = vendor;
    }
}

bool detail::GLES2Programmable::driverInit(const core::dimension2d<int>&)
{
    initShaderHandler(getShaderManager());
    GLint attributes = 0;
    GL->GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    MaxVertexAttributes = u32(attributes < 0 ? 0 : attributes);
    RenderMode = 2;
    return true;
}

bool detail::GLES2Programmable::doVersionCheck()
{
    return CGLSLShaderHandler::doVersionCheck(gl(), GLVersion);
}

bool detail::GLES2Programmable::swapBuffersImpl(int mask)
{
    if (mask)
        clearBuffers(mask);
    return true;
}

bool detail::GLES2Common::reinitDriver()
{
    os::Printer::print("ReinitDriver45  -------------->");
    ++ResumeGeneration;
    reloadShaders();
    if (!RenderTargets.empty())
        RenderTargets.front()->bind();
    GL->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    State.getShadowForUpdate().Common.UnpackAlignment = 1;
    driver()->driverInit(ScreenSize);
    for (u32 t = 0; t < EBT_COUNT; ++t)
        if (BufferTypeMap[t])
            GL->BindBuffer(BufferTypeMap[t], State.getShadow().Common.BoundBuffers[t]);
    restoreShadowState();
    clearBuffers(1);
    return true;
}

// Shadow ------------------------------------------------------------------------------------

u32 CCommonGLDriverBase::getEffectiveOrientation() const
{
    return RenderTargets.size() <= 1 ? u32(Orientation) : 0u;
}

void detail::GLES2Common::bindBufferName(E_BUFFER_TYPE type, GLuint name)
{
    if (u32(type) >= EBT_COUNT || !BufferTypeMap[type])
        return;
    u32& bound = State.getShadowForUpdate().Common.BoundBuffers[type];
    if (bound != name) {
        GL->BindBuffer(BufferTypeMap[type], name);
        bound = name;
    }
}

void detail::GLES2Programmable::commitShader(const IShader* shader)
{
    const CGLSLShader* glsl = static_cast<const CGLSLShader*>(shader);
    GL->UseProgram(glsl ? glsl->getGLProgram() : 0);
    setCurrentShader(const_cast<IShader*>(shader));
}

void detail::GLES2Programmable::restoreShadowState()
{
    State.restoreRenderState();
    // A new context holds GL's own attribute pointers and values: send them again on use.
    State.getShadowForUpdate().Common.forgetVertexAttribs();
    if (const CGLSLShader* shader = static_cast<const CGLSLShader*>(getCurrentShader())) {
        GL->UseProgram(shader->getGLProgram());
        const u32 mask = State.getShadow().Common.EnabledVertexAttribArrays;
        for (u32 n = 0; n < MaxVertexAttributes; ++n) {
            if (n < 32 && ((mask >> n) & 1u))
                GL->EnableVertexAttribArray(n);
            else
                GL->DisableVertexAttribArray(n);
        }
    } else {
        // Every array disabled, as a new context starts: a context that another driver used
        // before may still have arrays enabled over client memory that is gone.
        for (u32 n = 0; n < MaxVertexAttributes; ++n)
            GL->DisableVertexAttribArray(n);
        State.getShadowForUpdate().Common.EnabledVertexAttribArrays = 0;
    }
    // The active unit is pushed too, or the shadow would skip the call a new context needs.
    GL->ActiveTexture(GL_TEXTURE0 + State.getShadow().Common.ActiveTextureUnit);
    // Textures are bound again by their next use.
    for (auto& perType : BoundTextures)
        for (ITexture*& t : perType)
            t = nullptr;
    if (getCurrentMaterial())
        commitCurrentMaterial();
}

void detail::GLES2Programmable::onShaderDestroyed(IShader* shader)
{
    if (shader == getCurrentShader())
        IVideoDriver::onShaderDestroyed(shader);
}

void detail::GLES2Programmable::reloadShaders()
{
    IShaderManager* manager = getShaderManager();
    os::Printer::print("COUNT SHADERS ---> %d", int(manager->size()));
    ReloadShaderPosition = 0;
    for (IShaderManager::NameIterator it = manager->idBegin(); it != manager->idEnd(); ++it) {
        const intrusive_ptr<IShader>& shader = manager->get(it->second.ID);
        if (shader)
            static_cast<CGLSLShader*>(shader.get())->rmRegenerateShader(this);
        ++ReloadShaderPosition;
    }
    // Programs are new: the current one must be bound again.
    if (getCurrentShader())
        GL->UseProgram(static_cast<CGLSLShader*>(getCurrentShader())->getGLProgram());
}

// Buffers ----------------------------------------------------------------------------------

detail::GLES2Common::CBuffer::~CBuffer()
{
    unbindImpl();
}

void detail::GLES2Common::CBuffer::bindImpl(bool)
{
    // "System" has no GL usage: such a buffer is never uploaded and, like a buffer whose
    // upload failed, stays in client memory and is drawn from there.
    static const GLenum BufferUsageMap[] = {GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, 0, 0};
    static_assert(std::size(BufferUsageMap) == EBU_CLIENT_ONLY + 1,
                  "one GL usage per E_BUFFER_USAGE");
    if (Usage == EBU_CLIENT_ONLY || !BufferTypeMap[Type])
        return;
    // A client-only buffer is never uploaded, so its dirty flag would ask for nothing: it is
    // cleared when a buffer turns client-only.
    if (Usage >= std::size(BufferUsageMap) || !BufferUsageMap[Usage]) {
        unbindImpl();
        setUsage(EBU_CLIENT_ONLY);
        setFlag(EF_IN_VRAM, false);
        setFlag(EF_DIRTY, false);
        return;
    }
    const detail::SGLFunctionTable& gl = gldriver()->gl();
    if (!GLName) {
        gl.GenBuffers(1, &GLName);
        // No name now (names exhausted, no context yet): stay outside VRAM and try again at the
        // next bind rather than upload to name 0, which would fail and leave the buffer
        // client-only for good.
        if (!GLName)
            return;
        // An empty buffer has nothing to upload: it has its name and counts as in VRAM.
        if (Size == 0) {
            setFlag(EF_IN_VRAM, true);
            return;
        }
    }
    gldriver()->bindBufferName(E_BUFFER_TYPE(Type), GLName);
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.BufferData(BufferTypeMap[Type], GLsizeiptr(Size), Data, BufferUsageMap[Usage]);
    if (gl.GetError() != GL_NO_ERROR) {
        // No room on the GPU: the buffer stays in client memory from now on.
        unbindImpl();
        setUsage(EBU_CLIENT_ONLY);
        setFlag(EF_IN_VRAM, false);
        setFlag(EF_DIRTY, false);
        return;
    }
    setFlag(EF_IN_VRAM, true);
    setFlag(EF_DIRTY, false);
}

void detail::GLES2Common::CBuffer::unbindImpl()
{
    if (!GLName)
        return;
    gldriver()->gl().DeleteBuffers(1, &GLName);
    SCommonShadowState& common = gldriver()->getStateCache().getShadowForUpdate().Common;
    u32& bound = common.BoundBuffers[Type];
    if (bound == GLName)
        bound = 0;
    if (Type == EBT_VERTEX)
        common.forgetVertexAttribBuffer(GLName);
    GLName = 0;
    setFlag(EF_IN_VRAM, false);
    // The GL copy is gone: the next bind must make a new object and fill it.
    if (Size != 0)
        setFlag(EF_DIRTY, true);
}

void* detail::GLES2Common::CBuffer::mapImpl(u32 access) const
{
    if (!Data)
        return nullptr;
    // Access 0 reads; 2 writes and 3 reads and writes (the only values map asks for).
    if (access >= 2 && Usage != EBU_CLIENT_ONLY)
        Flags |= EF_DIRTY;
    Mapping = u8(1 | ((access >= 2 ? (access & 1) | 4 : 1) << 5));
    return Data;
}

void detail::GLES2Common::CBuffer::BindImplWithForce()
{
    GLName = 0;
    setFlag(EF_IN_VRAM, false);
    if (Data && Size)
        bindImpl(false);
}

intrusive_ptr<IBuffer> detail::GLES2Common::CBuffer::cloneImpl() const
{
    // Buffers start with no reference: the pointer makes the first.
    return new CBuffer(gldriver(), E_BUFFER_TYPE(Type), E_BUFFER_USAGE(Usage), Size, Data, false);
}

intrusive_ptr<IBuffer> detail::GLES2Common::createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage,
                                                         u32 size, void* data, bool ownData)
{
    return new CBuffer(this, type, usage, size, data, ownData);
}

// Transforms ----------------------------------------------------------------------------------

void detail::GLES2Programmable::setTransform(E_TRANSFORMATION_STATE state,
                                             const core::CMatrix4<float>& m)
{
    if (u32(state) >= 6)
        return;
    Transforms[state] = m;
    switch (state) {
    case ETS_VIEW:
        flush();
        ShaderTransforms[0] = m;
        markTransformDirty(0xEF7B);
        break;
    case ETS_WORLD:
        ShaderTransforms[1] = m;
        markTransformDirty(0xDCE7);
        break;
    case ETS_PROJECTION: {
        flush();
        core::CMatrix4<float> p = m;
        fixUpProjectionMatrix(p);
        ShaderTransforms[2] = p;
        markTransformDirty(0x78A52);
        break;
    }
    default:
        break;
    }
}

const core::CMatrix4<float>& CCommonGLDriverBase::getTransform(E_TRANSFORMATION_STATE state) const
{
    return Transforms[u32(state) < 6 ? u32(state) : 0];
}

const core::CMatrix4<float>&
detail::GLES2Programmable::getTransformForShader(E_TRANSFORMATION_STATE state) const
{
    return ShaderTransforms[u32(state) < 3 ? u32(state) : 0];
}

} // namespace video
} // namespace vantry
