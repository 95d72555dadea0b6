// The mesh the connectivity fuzz target loads against, shared with the seed writer so that the
// seeds fit it: a generated sphere (56 vertices, 96 faces) over the null driver's buffers.
#pragma once

#include "engine/core/InitSteps.h"
#include "engine/scene/GeometryCreator.h"
#include "engine/video/CNullDriver.h"

namespace fuzzing {

inline vantry::intrusive_ptr<vantry::scene::CMeshBuffer> connectivityFuzzMesh()
{
    using namespace vantry;
    static intrusive_ptr<scene::CMeshBuffer> buffer;
    if (!buffer) {
        vantry::init();
        static intrusive_ptr<video::CNullDriver> driver =
            adopt(new video::CNullDriver(static_cast<IDevice*>(nullptr)));
        buffer = scene::createSphereMesh(1, driver.get(), 1.f, 8, 6)->getMeshBuffer(0);
    }
    return buffer;
}

} // namespace fuzzing
