/*
 * Chooses between a node's own matrix and the identity as the world transformation, and gives a
 * buffer's lent vertex memory back to the driver.
 */
#include "engine/collada/IColladaSkinnedMesh.h"

#include "engine/collada/IColladaSkinTechnique.h"

#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace collada {

core::CMatrix4<f32> ISkinnedMesh::getTransform(const core::CMatrix4<f32>& matrix) const
{
    // The prepared bit of buffer 0 speaks for the whole mesh: while it is set, the identity stays
    // in force even with skinning off.
    if (!SkinningEnabled && !PreparedBuffers[0])
        return matrix;
    return core::CMatrix4<f32>();
}

void ISkinnedMesh::setTransform(video::IVideoDriver* driver, const core::CMatrix4<f32>& matrix)
{
    if (driver)
        driver->setTransform(video::ETS_WORLD, getTransform(matrix));
}

void ISkinnedMesh::releaseProcessBuffer(video::IVideoDriver* driver, u32 buffer)
{
    if (!driver || buffer >= PreparedBuffers.size())
        return;
    const bool wasDisabled = !SkinningEnabled;
    if (wasDisabled)
        setIsSkinningEnabled(true);
    const intrusive_ptr<scene::CMeshBuffer> mb = getMeshBuffer(buffer);
    if (mb)
        driver->releaseProcessBuffer(video::EPBT_POOLED, mb->getVertexStreams(),
                                     mb->getPrimitiveStream().VertexStart,
                                     detail::SkinOutputMask(getMaterial(buffer).get()), nullptr);
    // The bit is cleared even when there was no mesh buffer to release.
    PreparedBuffers.reset(buffer);
    if (wasDisabled)
        setIsSkinningEnabled(false);
}

} // namespace collada
} // namespace vantry
