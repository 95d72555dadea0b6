#include "engine/collada/CColladaCameraSceneNode.h"

#include <cmath>

namespace vantry {
namespace collada {

CCameraSceneNode::CCameraSceneNode(const CColladaDatabase& db, const SCamera* camera)
    : scene::CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), false),
      collada::IObject(db), Camera(camera)
{
    if (!Camera)
        return;
    Id = Database.getFile().str(Camera->id);
    if (!Id)
        Id = emptyId();
    const SCollada* root = Database.getRoot();
    switch (root ? root->upAxis : 3u) {
    case 0: setUpVector(core::vector3df(1, 0, 0)); break;
    case 1: setUpVector(core::vector3df(0, 1, 0)); break;
    case 2: setUpVector(core::vector3df(0, 0, 1)); break;
    default: break;
    }
    if (Camera->projection == 0) {
        // The record holds the horizontal angle in degrees; the camera wants the vertical one.
        const f32 half = std::tan(Camera->fovOrMagnification * 0.017453292f / 2.f);
        setFOV(2.f * std::atan(half / Camera->aspect));
    } else {
        IsOrthogonal = true;
        setAspectRatio(Camera->aspect);
        setMAG(Camera->fovOrMagnification / Camera->aspect);
    }
    setNearValue(Camera->nearPlane);
    setFarValue(Camera->farPlane);
}

CCameraSceneNode::~CCameraSceneNode() {}

const char* CCameraSceneNode::getUID() const { return Id; }

// The camera looks at its target node, or along its own -Z axis without one. The node's
// rotation is left as it is: the direction alone says nothing about the roll, and the view
// matrix is built from the target point and the up vector.
bool CCameraSceneNode::onRegisterSceneNode()
{
    if (TargetNode) {
        Target = TargetNode->getAbsolutePosition();
        updateAbsolutePosition(false);
    } else {
        core::vector3df ahead(0, 0, -100);
        getAbsoluteTransformation().transformVect(ahead);
        Target = ahead;
    }
    return scene::CCameraSceneNode::onRegisterSceneNode();
}

} // namespace collada
} // namespace vantry
