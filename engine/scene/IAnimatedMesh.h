// IAnimatedMesh: a mesh with frames, one IMesh per frame. What the mesh cache stores and the
// scene manager's getMesh returns; its buffer, material and box operations speak for the whole.
// Counted, starting at 0 like every mesh. Main thread only.
#pragma once

#include "engine/scene/IMesh.h"

namespace vantry {
namespace scene {

// Every animated mesh of the engine has type 0.
enum E_ANIMATED_MESH_TYPE : u32
{
    EAMT_UNKNOWN = 0
};

class IAnimatedMesh : public IMesh
{
public:
    virtual u32 getFrameCount() const = 0;
    // The mesh of a frame (a new reference), null when the frame is not below the frame
    // count. Callers ask for frame 0 as getMesh(0, 255, -1, -1); the last three arguments are
    // for implementations with levels of detail or loops.
    virtual intrusive_ptr<IMesh> getMesh(s32 frame, s32 detailLevel = 255,
                                         s32 startFrameLoop = -1, s32 endFrameLoop = -1) = 0;
    virtual E_ANIMATED_MESH_TYPE getMeshType() const { return EAMT_UNKNOWN; }
};

} // namespace scene
} // namespace vantry
