// CSceneNodeAnimatorDelete: hands its node to the scene manager's deletion queue once the
// deletion time has passed (not at it). Editors (the manager's bool parameter "VANTRY_Editor")
// keep their nodes. The manager is not counted.
#pragma once

#include "engine/scene/ISceneNodeAnimator.h"

namespace vantry {
namespace scene {

class CSceneManager;

class CSceneNodeAnimatorDelete : public ISceneNodeAnimator
{
public:
    CSceneNodeAnimatorDelete(CSceneManager* manager, u32 deletionTime);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_DELETION; }

private:
    u32 DeletionTime;
    CSceneManager* SceneManager;
};

} // namespace scene
} // namespace vantry
