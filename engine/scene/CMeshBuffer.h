// CMeshBuffer: the part of a mesh buffer the video driver meets: the binding slot that software
// skinning lends to the driver's process buffers (null until the driver's ensureBinding fills
// it). The mesh buffer deletes its binding when it is destroyed. The scene side completes the
// class with the geometry it holds. Counted; main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/video/CDriverBinding.h"

namespace vantry {
namespace scene {

class CMeshBuffer : public IReferenceCounted
{
public:
    CMeshBuffer() = default;
    ~CMeshBuffer() override
    {
        delete Binding;
        Binding = nullptr;
    }
    CMeshBuffer(const CMeshBuffer&) = delete;
    CMeshBuffer& operator=(const CMeshBuffer&) = delete;

    video::CDriverBinding** getBindingSlot() { return &Binding; }

private:
    video::CDriverBinding* Binding = nullptr;
};

} // namespace scene
} // namespace vantry
