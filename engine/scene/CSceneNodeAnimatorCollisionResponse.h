// CSceneNodeAnimatorCollisionResponse: each step takes the movement its node made since the
// previous step, runs it with a gravity pull through the scene collision manager's ellipsoid
// slide and puts the node where the slide ends. A falling node is pulled harder the longer it
// falls (gravity x step time x fall time). A plain camera's target moves with the correction,
// so the view direction stays. The first step on a node only binds it. Attributes: "Radius",
// "Gravity", "Translation", "AnimateCameraTarget".
#pragma once

#include "engine/scene/ISceneNodeAnimatorCollisionResponse.h"

namespace vantry {
namespace scene {

class CSceneManager;

class CSceneNodeAnimatorCollisionResponse : public ISceneNodeAnimatorCollisionResponse
{
public:
    // gravity is in units per second; holds one reference on the world (may be null); the
    // manager and the node are not counted.
    CSceneNodeAnimatorCollisionResponse(CSceneManager* manager, ITriangleSelector* world,
                                        ISceneNode* node, const core::vector3df& radius,
                                        const core::vector3df& gravity,
                                        const core::vector3df& translation, f32 slidingSpeed);
    ~CSceneNodeAnimatorCollisionResponse() override;

    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_COLLISION_RESPONSE; }

    bool isFalling() const override { return Falling; }
    void setEllipsoidRadius(const core::vector3df& radius) override { Radius = radius; }
    core::vector3df getEllipsoidRadius() const override { return Radius; }
    void setGravity(const core::vector3df& gravity) override { Gravity = gravity; }
    core::vector3df getGravity() const override { return Gravity; }
    void setEllipsoidTranslation(const core::vector3df& translation) override
    {
        Translation = translation;
    }
    core::vector3df getEllipsoidTranslation() const override { return Translation; }
    void setWorld(ITriangleSelector* world) override;
    ITriangleSelector* getWorld() const override { return World; }
    void setSlidingSpeed(f32 speed) override { SlidingSpeed = speed; }
    f32 getSlidingSpeed() const override { return SlidingSpeed; }

    // Binds the animator to node and restarts the step and fall clocks.
    void setNode(ISceneNode* node);
    ISceneNode* getNode() const { return Object; }
    void setAnimateCameraTarget(bool on) { AnimateCameraTarget = on; }
    bool getAnimateCameraTarget() const { return AnimateCameraTarget; }

private:
    core::vector3df LastPosition;
    core::vector3df Radius;
    core::vector3df Gravity;
    core::vector3df Translation;
    ITriangleSelector* World;
    ISceneNode* Object;
    CSceneManager* SceneManager;
    u32 LastTime;
    u32 FallStartTime;
    f32 SlidingSpeed;
    bool Falling;
    bool IsCamera;
    bool AnimateCameraTarget;
};

} // namespace scene
} // namespace vantry
