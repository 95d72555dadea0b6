// Test stand-ins for the texture classes that the driver creates and calls but whose bodies come
// with the texture code of the engine: the texture object and the texture manager. Delete this
// file once the engine library defines them.
#include "engine/video/CTextureManager.h"
#include "engine/video/IImageLoader.h"
#include "engine/video/ITexture.h"
#include "engine/io/IFileSystem.h"

using namespace vantry;
using namespace vantry::video;

namespace vantry {
namespace video {

s32 ResumeManagerCount = 1;

namespace {
const char* const TextureTypeNames[] = {"2D", "3D", "Cube Map", "Rectangle", nullptr};
} // namespace

const char* const* getStringsInternal(E_TEXTURE_TYPE*) { return TextureTypeNames; }

ITexture::ITexture(const char* name, IVideoDriver* driver, const STextureDesc& desc)
    : ResumeID(ResumeManagerCount++), Name(name), Width(s32(desc.Width)), Height(s32(desc.Height)),
      Depth(desc.Type == ETT_3D ? desc.Depth : 1), Data(nullptr), LevelTable(nullptr),
      Driver(driver), Desc((desc.Type & 3) | ((desc.PixelFormat & 0x3F) << 4)), ID(0xFFFF),
      MipmapLevelCount(1), StateFlags(desc.IsRenderTarget ? ESF_IS_RENDER_TARGET : 0),
      DirtyFlags(0x1FFD), MapState(0), MapTarget(0), Anisotropy(1.f), LODBias(0.f), MinLOD(0.f),
      MaxLOD(0.f)
{
}

ITexture::~ITexture() {}

CTextureManager::CTextureManager(IVideoDriver* driver) : Driver(driver) {}
CTextureManager::~CTextureManager() { removeAll(false); }
void CTextureManager::clearDriverSpecificResources() {}
void CTextureManager::clearPlaceHolders() {}

} // namespace video
} // namespace vantry
