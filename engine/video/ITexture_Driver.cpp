// The operations of ITexture that reach the driver: binding (with the forced commit of a new
// upload), mip generation and the driver type. Kept apart so that code that only fills
// textures (the loaders and their fuzz targets) does not link the driver.
#include "engine/video/ITexture.h"

#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace video {

namespace {
// Dirty flag: client data waits for an upload.
const u16 DirtyData = 0x0001;
} // namespace

u32 ITexture::getDriverType() const { return Driver ? u32(Driver->getDriverType()) : 0; }

void ITexture::bind(bool releaseClientData)
{
    if (isBound() && !(DirtyFlags & DirtyData))
        return;
    if (!bindImpl(releaseClientData) || !Driver)
        return;
    if (Driver->queryFeature(EVDF_COMMIT_TEXTURE_BY_DRAW) &&
        !(Driver->getStateFlags() &
          (IVideoDriver::ESTF_IN_DRAW_IMPL | IVideoDriver::ESTF_PUSHING_RENDER_TARGET))) {
        const intrusive_ptr<ITexture> self(this);
        Driver->forceCommitTexture(self);
    }
}

void ITexture::unbind()
{
    if (isBound())
        unbindImpl();
}

bool ITexture::generateMipmaps()
{
    if (MipmapLevelCount < 2 || !Driver || !Driver->queryFeature(EVDF_MIP_MAP_AUTO_UPDATE))
        return false;
    bind(false);
    generateMipmapsImpl();
    return true;
}

} // namespace video
} // namespace vantry
