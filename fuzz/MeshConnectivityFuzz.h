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
    // Made once and kept to the end: releasing buffers from a static destructor would run
    // after the engine's own statics (the buffer registry) are gone.
    static video::CNullDriver* driver = nullptr;
    static scene::CMeshBuffer* buffer = nullptr;
    if (!buffer) {
        vantry::init();
        driver = new video::CNullDriver(static_cast<IDevice*>(nullptr));
        buffer = scene::createSphereMesh(1, driver, 1.f, 8, 6)->getMeshBuffer(0).detach();
    }
    return buffer;
}

} // namespace fuzzing
