// collada::CCameraSceneNode: the camera of a camera record of a model file: the standard camera
// set up from the record (field of view or magnification, aspect, planes, the file's up axis)
// and, once the root has resolved the record's target reference, aimed at that node at every
// registration. The game derives its own camera node from it. Main thread only.
#pragma once

#include "engine/collada/ColladaNodeTypes.h"
#include "engine/collada/IColladaObject.h"
#include "engine/scene/CCameraSceneNode.h"

namespace vantry {
namespace collada {

class CCameraSceneNode : public scene::CCameraSceneNode, public collada::IObject
{
public:
    CCameraSceneNode(const CColladaDatabase& db, const SCamera* camera);
    ~CCameraSceneNode() override;

    bool onRegisterSceneNode() override;
    const char* getUID() const override;
    scene::E_SCENE_NODE_TYPE getType() const override { return ESNT_DAE_CAMERA; }
    const scene::ISceneNode* getTargetNode() const override { return TargetNode.get(); }
    using scene::CCameraSceneNode::getTargetNode;

    // Replaces the target (one reference on the new node; null clears it).
    void setTargetNode(scene::ISceneNode* node) { TargetNode = node; }
    const SCamera* getCameraRecord() const { return Camera; }
    // The orthographic magnification.
    f32 getMAG() const { return MAG; }

protected:
    intrusive_ptr<scene::ISceneNode> TargetNode;
    const SCamera* Camera = nullptr;
};

} // namespace collada
} // namespace vantry
