// ICameraSceneNode: the interface of every camera. A camera owns the view of a frame: its
// projection and view matrices and the view frustum that culling reads. The scene manager's
// setupCamera calls the active camera's onRegisterSceneNode, which recomputes the view and files
// the camera in the camera pass; drawing that pass hands the matrices to the driver. Input that
// reaches the scene manager goes to the active camera's onEvent.
#pragma once

#include "engine/core/IEventReceiver.h"
#include "engine/scene/ISceneNode.h"
#include "engine/scene/SViewFrustum.h"

namespace vantry {
namespace scene {

class ICameraSceneNode : public ISceneNode, public IEventReceiver
{
public:
    using ISceneNode::ISceneNode;

    // Copies m (with its identity flag) and the orthogonal flag; nothing is recomputed.
    virtual void setProjectionMatrix(const core::CMatrix4<f32>& m, bool isOrthogonal) = 0;
    virtual const core::CMatrix4<f32>& getProjectionMatrix() const = 0;
    virtual const core::CMatrix4<f32>& getViewMatrix() const = 0;
    // Offers the event to the camera's event-receiving animators; true when one used it.
    bool onEvent(const SEvent& event) override = 0;
    virtual void setTarget(const core::vector3df& target) = 0;
    virtual const core::vector3df& getTarget() const = 0;
    virtual const ISceneNode* getTargetNode() const { return nullptr; }
    virtual ISceneNode* getTargetNode() { return nullptr; }
    virtual void setUpVector(const core::vector3df& up) = 0;
    virtual const core::vector3df& getUpVector() const = 0;
    virtual f32 getNearValue() const = 0;
    virtual f32 getFarValue() const = 0;
    virtual f32 getAspectRatio() const = 0;
    virtual f32 getFOV() const = 0;
    virtual bool getFarToInifinity() = 0;
    virtual void setNearValue(f32 value) = 0;
    virtual void setFarValue(f32 value) = 0;
    virtual void setAspectRatio(f32 value) = 0;
    virtual void setFOV(f32 value) = 0;
    virtual void setFarToInifinity(bool infinite) = 0;
    virtual const SViewFrustum* getViewFrustum() const = 0;
    virtual void setInputReceiverEnabled(bool enabled) = 0;
    virtual bool isInputReceiverEnabled() const = 0;
    virtual bool isOrthogonal() const { return IsOrthogonal; }
    // Rebuilds the view, view-projection and inverse-view matrices and the view area.
    virtual void recalculateMatrices() = 0;

protected:
    bool IsOrthogonal = false;
};

} // namespace scene
} // namespace vantry
