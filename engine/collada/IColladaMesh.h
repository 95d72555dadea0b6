// collada::IMesh: the interface of every mesh made from a model file: a scene mesh that is also
// a model-file object, with the per-buffer preparation protocol through which the node that
// draws it lets the mesh write its vertices (once at registration, once before drawing).
// Kinds (getType): 0 static, 1 morphing, 2 skinned, 3 modular skinned. Counted from 0: the
// creator's intrusive pointer takes the first reference. Main thread only.
//
// Answers of onPrepareBufferForRendering are the driver's process-buffer allocation results,
// or 16 when the buffer needs nothing: 16 and 4 register and draw (4 releases after the draw),
// 5 is drawn by a batch (not registered), anything else is not registered this frame; bit 4
// (value 4) at drawing asks for releaseProcessBuffer after the draw.
#pragma once

#include "engine/collada/IColladaObject.h"
#include "engine/core/CMatrix4.h"
#include "engine/scene/IMesh.h"

#include <bitset>

namespace vantry {
namespace video {
class IVideoDriver;
}
namespace collada {

class CRootSceneNode;

enum E_PREPARE_BUFFER_STEP
{
    EPBS_REGISTER = 0,
    EPBS_RENDER = 1,
};

// Nothing to prepare: the buffer's data is in place.
constexpr u32 EPBR_NOTHING_TO_PREPARE = 16;

class IMesh : public scene::IMesh, public IObject
{
public:
    IMesh() = default;
    IMesh(const CColladaDatabase& db, const char* id) : IObject(db, id) {}

    // 0 static, 1 morphing, 2 skinned, 3 modular skinned.
    virtual int getType() const = 0;
    virtual void onAnimate(u32 timeMs) { (void)timeMs; }
    // A driver allocation result, or 16 when the buffer needs nothing.
    virtual u32 onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                            video::IVideoDriver* driver, u32 buffer)
    {
        (void)step;
        (void)driver;
        (void)buffer;
        return EPBR_NOTHING_TO_PREPARE;
    }
    virtual void releaseProcessBuffer(video::IVideoDriver* driver, u32 buffer)
    {
        (void)driver;
        (void)buffer;
    }
    virtual void init(video::IVideoDriver* driver, bool perDraw)
    {
        (void)driver;
        (void)perDraw;
    }
    // Sets the driver's world transform to the matrix (skinned meshes place themselves).
    virtual void setTransform(video::IVideoDriver* driver, const core::CMatrix4<f32>& matrix);

    // The root this mesh registered with is going: forget it (meshes that keep a root pointer
    // override this).
    virtual void detachRoot(CRootSceneNode* root) { (void)root; }

    // Bit i set: buffer i needs no preparation when it is drawn. Meshes keep at most 32 buffers.
    std::bitset<32> PreparedBuffers;
};

} // namespace collada
} // namespace vantry
