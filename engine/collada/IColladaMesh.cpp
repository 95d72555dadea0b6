/*
 * Passes the matrix to the driver as its world transform; a null driver is ignored.
 */
#include "engine/collada/IColladaMesh.h"

#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace collada {

void IMesh::setTransform(video::IVideoDriver* driver, const core::CMatrix4<f32>& matrix)
{
    if (driver)
        driver->setTransform(video::ETS_WORLD, matrix);
}

} // namespace collada
} // namespace vantry
