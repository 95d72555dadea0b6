// The driver base: construction and destruction, frame statistics, options and features, the
// texture-creation checks. The other concerns live in IVideoDriver_*.cpp.
#include "engine/video/IVideoDriver.h"

#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBatchBaker.h"
#include "engine/video/IShaderManager.h"
#include "engine/scene/CAppendMeshBuffer.h"

#include <cmath>
#include <cstdio>

namespace vantry {
namespace video {

// Sets up and tears down what drivers share, gathers frame statistics, and checks a texture
// description before handing it to createTextureImpl. The constructor accepts managers from
// outside or makes its own, and StateFlags records which ones the destructor must delete. init
// follows construction and registers the global parameters once the light limits are stored.
// beginScene clears the frame counters and endScene passes them to FPSCounter, which turns them
// into rates.
const char* const IVideoDriver::DynamicLightParameterNamePrefix = "DynamicLight";
const char* const IVideoDriver::FogColorParameterNamePrefix = "FogColor";
const char* const IVideoDriver::FogDensityParameterNamePrefix = "FogDensity";
const char* const IVideoDriver::FogStartEndParameterNamePrefix = "FogStartEnd";
const char* const IVideoDriver::SceneAmbientLightParameterName = "SceneAmbientLight";
u8 IVideoDriver::DefaultAttribMap[30] = {};

namespace {

const char* const OrientationNames[] = {"0", "90", "180", "270", nullptr};

// Clearing the lowest set bit leaves 0 only for a power of two: 64 & 63 is 0, while 96 & 95 is 64.
// Zero would pass that test, so it is excluded separately.
bool isPowerOfTwo(u32 v) { return v != 0 && (v & (v - 1)) == 0; }

} // namespace

const char* const* getStringsInternal(E_ORIENTATION*) { return OrientationNames; }

// CFPSCounter -------------------------------------------------------------------------------

void CFPSCounter::registerFrame(u32 nowMs, u32 primitives, u32 drawCalls, u32 drawCalls2D,
                                u32 textureBindings)
{
    Primitive = primitives;
    PrimitiveTotal += primitives;
    PrimitivesCounted += primitives;
    ++FramesCounted;
    DrawCalls = drawCalls;
    DrawCalls2D = drawCalls2D;
    TextureBindings = textureBindings;

    // Unsigned subtraction still gives the right distance when the millisecond clock wraps past
    // zero.
    const u32 elapsed = nowMs - StartTime;
    // Rates are refreshed once at least 1500 ms have gathered; until then the previous ones stand.
    if (elapsed <= 1499)
        return;
    const float inverse = 1.0f / float(elapsed);
    // Rounded up: 91 frames in 1500 ms are 60.67 per second and show as 61.
    FPS = s32(std::ceil(float(FramesCounted * 1000) * inverse));
    PrimitivesPerSecond = s32(std::ceil(float(PrimitivesCounted * 1000) * inverse));
    StartTime = nowMs;
    FramesCounted = 0;
    PrimitivesCounted = 0;
}

// Construction ------------------------------------------------------------------------------

IVideoDriver::IVideoDriver(IDevice* device, IShaderManager* shaderManager,
                           CMaterialRendererManager* materialRendererManager,
                           CTextureManager* textureManager,
                           CGlobalMaterialParameterManager* globalParameterManager,
                           const intrusive_ptr<CLight>& defaultLight)
    : Device(device), ShaderManager(shaderManager),
      MaterialRendererManager(materialRendererManager), TextureManager(textureManager),
      GlobalParameterManager(globalParameterManager)
{
    Features.set(EVDF_TEXTURE_2D);
    DefaultLight = defaultLight;
    // The shader manager is used without a null test, so the caller must supply one. It receives a
    // driver whose subclass is not constructed yet, so virtual calls made on it now reach only
    // this base class.
    ShaderManager->init(this, true);

    if (!DefaultLight) {
        DefaultLight = CLight::allocate(nullptr);
        resetDefaultDynamicLight();
    }
    if (!MaterialRendererManager) {
        MaterialRendererManager = new CMaterialRendererManager(this);
        StateFlags |= ESTF_OWNS_MATERIAL_RENDERER_MANAGER;
    }
    // One ownership flag covers both the texture manager and the parameter manager, and the
    // destructor deletes both when it is set, so a caller passes in both or neither.
    if (!TextureManager) {
        TextureManager = new CTextureManager(this);
        StateFlags |= ESTF_OWNS_TEXTURE_AND_PARAMETER_MANAGERS;
    }
    if (!GlobalParameterManager) {
        GlobalParameterManager = new CGlobalMaterialParameterManager(this);
        StateFlags |= ESTF_OWNS_TEXTURE_AND_PARAMETER_MANAGERS;
    } else {
        // The parameters init would have registered already exist: find their ids.
        char name[64];
        std::snprintf(name, sizeof name, "%s0", DynamicLightParameterNamePrefix);
        FirstDynamicLightID = GlobalParameterManager->getId(name);
        // 0xFFFF is taken as "no such parameter". If "DynamicLight0" is absent, the remaining ids
        // are not looked up; otherwise FogColor0 to FogColor3 and the ambient light follow.
        if (FirstDynamicLightID != 0xFFFF) {
            for (u32 i = 0; i < 4; ++i) {
                std::snprintf(name, sizeof name, "%s%u", FogColorParameterNamePrefix, i);
                FogColorIDs[i] = GlobalParameterManager->getId(name);
            }
            SceneAmbientLightID = GlobalParameterManager->getId(SceneAmbientLightParameterName);
        }
    }
    // Has to wait until MaterialRendererManager is settled, since it may have been created just
    // above. This is a second pointer to the same object, so the destructor clears it without
    // deleting.
    TechniqueRemapManager = MaterialRendererManager;
    TechniqueMap = nullptr;
}

IVideoDriver::~IVideoDriver()
{
    if (StateFlags & ESTF_OWNS_MATERIAL_RENDERER_MANAGER)
        delete MaterialRendererManager;
    // A manager that was passed in is merely forgotten here and stays alive for its owner.
    MaterialRendererManager = nullptr;
    TechniqueRemapManager = nullptr;
    if (StateFlags & ESTF_OWNS_TEXTURE_AND_PARAMETER_MANAGERS) {
        // A driver that never cleared its implementation data (the null driver) still holds
        // the light and fog parameters, and the lights they keep.
        if (FirstDynamicLightID != 0xFFFF)
            releaseGlobalParameters();
        delete TextureManager;
        delete GlobalParameterManager;
    }
    TextureManager = nullptr;
    GlobalParameterManager = nullptr;
    // Releasing the members by hand fixes their order; left alone, they would go in reverse order
    // of declaration. The default light is let go last.
    RenderBuffers.clear();
    TextureCommitAttributeMaps.clear();
    OnePointStreams.reset();
    BatchBaker.reset();
    BatchMaterial.reset();
    destroyRequestedMaterial();
    AppendBuffers.clear();
    CurrentAppendBuffer = nullptr;
    ShaderManager.reset();
    RenderTargets.clear();
    ProcessBuffers.clear();
    InternalIndexBuffer.reset();
    InternalVertexBufferB.reset();
    InternalVertexBufferA.reset();
    TexturedVertexStreams.reset();
    LineStreams.reset();
    ColoredVertexStreams.reset();
    DefaultLight.reset();
}

void IVideoDriver::init(u16 maxLights, u16 maxDynamicLights, u8 stencilBits)
{
    StencilBits = stencilBits;
    MaxLights = maxLights;
    MaxDynamicLights = maxDynamicLights;
    // Comes last so that the limits stored above are in place when the parameters are registered.
    registerGlobalParameters();
}

// Frame -------------------------------------------------------------------------------------

bool IVideoDriver::beginScene()
{
    TextureBindings = 0;
    PrimitivesDrawn = 0;
    DrawCalls = 0;
    DrawCalls2D = 0;
    return true;
}

bool IVideoDriver::endScene(bool)
{
    // These counters are reset by the next beginScene, so they must be handed over here or the
    // frame is lost to the statistics.
    FPSCounter.registerFrame(os::Timer::getRealTime(), PrimitivesDrawn, DrawCalls, DrawCalls2D,
                             TextureBindings);
    return true;
}

u32 IVideoDriver::getPrimitiveCountDrawn(u32 mode) const
{
    // The figures come from FPSCounter, which is fed in endScene, so a frame in progress is not
    // yet included. A mode other than 0 or 1 gives the running total.
    switch (mode) {
    case 0: return FPSCounter.getPrimitive();
    case 1: return u32(FPSCounter.getPrimitiveAverage());
    default: return FPSCounter.getPrimitiveTotal();
    }
}

// The largest u32, so with this limit checkPrimitiveCount accepts any count.
u32 IVideoDriver::getMaximalPrimitiveCount() const { return 0xFFFFFFFF; }

bool IVideoDriver::checkDriverReset() { return false; }

void IVideoDriver::setMaxTextureSize(const core::dimension2d<int>& size) { MaxTextureSize = size; }

void IVideoDriver::setOption(u32 mask, bool on)
{
    if (on) {
        Options |= mask;
        return;
    }
    Options &= ~mask;
    // Options has already changed when flush runs. Only switching batching off flushes; switching
    // it on returns earlier.
    if (mask & EDO_DYNAMIC_BATCHING)
        flush();
}

void IVideoDriver::removeUnused()
{
    // The 2D materials would otherwise keep the last 2D textures alive.
    if (Device && Device->get2DDriver())
        Device->get2DDriver()->freeTextures();
    // Materials are cleaned up before textures, because a texture still held by an unused material
    // would not count as unused yet.
    MaterialRendererManager->removeAllBatchBaker();
    MaterialRendererManager->clearUnusedInstances();
    MaterialRendererManager->removeUnused();
    TextureManager->clearPlaceHolders();
    TextureManager->removeUnused();
}

bool IVideoDriver::checkPrimitiveCount(u32 count) const
{
    const u32 max = getMaximalPrimitiveCount();
    if (count <= max)
        return true;
    char text[128];
    std::snprintf(text, sizeof text,
                  "Could not draw triangles, too many primitives(%u), maxium is %u.", count, max);
    os::Printer::log(text, ELL_ERROR);
    return false;
}

// Texture creation --------------------------------------------------------------------------

intrusive_ptr<ITexture> IVideoDriver::createTexture(const char* name, const STextureDesc& desc)
{
    // The checks run from cheap to specific, and the first that fails logs its reason and returns
    // null. Later ones rely on earlier ones, such as a valid type and sizes above zero.
    const u32 type = desc.Type;
    // A type that is no texture type (0xFF for "none") is refused with its message like an
    // unsupported one instead of indexing the feature set out of range.
    if (type > ETT_RECTANGLE || !Features.test(type + EVDF_TEXTURE_2D)) {
        const char* typeName = type <= ETT_RECTANGLE
                                   ? getStringsInternal(static_cast<E_TEXTURE_TYPE*>(nullptr))[type]
                                   : "unknown";
        os::Printer::logf(ELL_ERROR, "adding texture %s: %s type not supported", name, typeName);
        return nullptr;
    }
    const u32 w = desc.Width;
    const u32 h = desc.Height;
    const u32 d = desc.Depth;
    if (w == 0 || h == 0 || d == 0) {
        os::Printer::logf(ELL_ERROR,
                          "adding texture %s: null dimension not supported (provided: %dx%dx%u)",
                          name, int(w), int(h), d);
        return nullptr;
    }
    const bool is3D = type == ETT_3D;
    // Depth has to match only for 3D textures. Without the feature, 256x128 is refused.
    if (!Features.test(EVDF_TEXTURE_NSQUARE) && (w != h || (is3D && d != w))) {
        os::Printer::logf(
            ELL_ERROR, "adding texture %s: non square dimension not supported (provided: %dx%dx%u)",
            name, int(w), int(h), d);
        return nullptr;
    }
    // Rectangle textures are exempt from the power-of-two rule.
    if (type != ETT_RECTANGLE && !Features.test(EVDF_TEXTURE_NPOT) &&
        (!isPowerOfTwo(w) || !isPowerOfTwo(h) || (is3D && !isPowerOfTwo(d)))) {
        os::Printer::logf(ELL_ERROR,
                          "adding texture %s: non power-of-two dimension not supported "
                          "(provided: %dx%dx%u)",
                          name, int(w), int(h), d);
        return nullptr;
    }
    // Out-of-range format numbers become EPF_UNKNOWN, which keeps the table lookup below within
    // its known formats.
    const E_PIXEL_FORMAT format =
        desc.PixelFormat < EPF_UNKNOWN ? E_PIXEL_FORMAT(desc.PixelFormat) : EPF_UNKNOWN;
    const pixel_format::detail::SPixelFormatDesc& f = pixel_format::desc(format);
    // A block size of 0 counts as 1, since the remainders below would otherwise divide by zero.
    const u32 bw = f.BlockWidth ? f.BlockWidth : 1;
    const u32 bh = f.BlockHeight ? f.BlockHeight : 1;
    const u32 bd = f.BlockDepth ? f.BlockDepth : 1;
    // With 4x4 blocks a width of 128 passes, while 130 leaves 2 and is refused, as is a width of
    // 2.
    if (w % bw != 0 || h % bh != 0 || d % bd != 0) {
        os::Printer::logf(ELL_ERROR,
                          "adding texture %s: texture size is not a multiple of its pixel "
                          "format's (%s) block size (%ux%ux%u)",
                          name, pixel_format::getName(format), u32(f.BlockWidth),
                          u32(f.BlockHeight), u32(f.BlockDepth));
        return nullptr;
    }
    return createTextureImpl(name, desc);
}

} // namespace video
} // namespace vantry
