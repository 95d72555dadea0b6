/*
 * Turns whatever moved a scene node between two steps into a collision-checked movement.
 * animateNode takes the difference from LastPosition, stored by the previous step, as the
 * velocity, so other code can simply set the node's position. Falling and FallStartTime carry a
 * fall from step to step and set the strength of the pull. setNode and setWorld restart both
 * clocks, so time spent on an earlier node or world is not counted.
 */
#include "engine/scene/CSceneNodeAnimatorCollisionResponse.h"

#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneCollisionManager.h"
#include "engine/scene/ITriangleSelector.h"

namespace vantry {
namespace scene {

// The 0.001 turns gravity per second into the stored per-millisecond value, so -10 is kept as
// -0.01.
CSceneNodeAnimatorCollisionResponse::CSceneNodeAnimatorCollisionResponse(
    CSceneManager* manager, ITriangleSelector* world, ISceneNode* node,
    const core::vector3df& radius, const core::vector3df& gravity,
    const core::vector3df& translation, f32 slidingSpeed)
    : LastPosition(0, 0, 0), Radius(radius), Gravity(gravity * 0.001f), Translation(translation),
      World(world), Object(nullptr), SceneManager(manager), LastTime(0), FallStartTime(0),
      SlidingSpeed(slidingSpeed), Falling(false), IsCamera(false), AnimateCameraTarget(true)
{
    if (World)
        World->grab();
    setNode(node);
}

CSceneNodeAnimatorCollisionResponse::~CSceneNodeAnimatorCollisionResponse()
{
    if (World)
        World->drop();
    World = nullptr;
}

void CSceneNodeAnimatorCollisionResponse::setNode(ISceneNode* node)
{
    Object = node;
    if (Object) {
        // Without this, the distance to the previous node's place would count as movement in the
        // next step.
        LastPosition = Object->getPosition();
        IsCamera = Object->getType() == ESNT_CAMERA;
    }
    LastTime = FallStartTime = os::Timer::getTime();
}

void CSceneNodeAnimatorCollisionResponse::setWorld(ITriangleSelector* world)
{
    Falling = false;
    LastTime = FallStartTime = os::Timer::getTime();
    // The new world is grabbed before the old one is dropped, so passing the current world again
    // cannot destroy it in between.
    if (world)
        world->grab();
    if (World)
        World->drop();
    World = world;
}

void CSceneNodeAnimatorCollisionResponse::animateNode(ISceneNode* node, u32 timeMs)
{
    if (node != Object) {
        setNode(node);
        return;
    }
    if (!World || !Object)
        return;
    const u32 dt = timeMs - LastTime;
    LastTime = timeMs;

    const core::vector3df position = Object->getPosition();
    const core::vector3df velocity = position - LastPosition;
    // On the ground the pull is one plain Gravity. In a fall with stored gravity -0.01, a 16 ms
    // step 100 ms after the start gives a factor of 1600 and a pull of -16.
    const f32 factor = Falling ? f32(u32(dt * (timeMs - FallStartTime))) : 1.0f;
    const core::vector3df force = Gravity * factor;

    ISceneCollisionManager* collision =
        SceneManager ? SceneManager->getSceneCollisionManager() : nullptr;
    if (collision && velocity + force != core::vector3df(0, 0, 0)) {
        core::triangle3df triangle;
        bool falling = false;
        // The slide starts at the last position because velocity already leads from there to the
        // current one. Translation is subtracted for the query and added back to the result.
        const core::vector3df result = collision->getCollisionResultPosition(
            World, LastPosition - Translation, Radius, velocity, triangle, falling, SlidingSpeed,
            force);
        if (falling) {
            // Only the change from standing to falling sets the start, otherwise the fall time
            // would never grow.
            if (!Falling)
                FallStartTime = timeMs;
            Falling = true;
        } else {
            Falling = false;
        }
        Object->setPosition(result + Translation);
    }

    if (AnimateCameraTarget && IsCamera) {
        // What the slide added to the node's own movement.
        const core::vector3df correction = Object->getPosition() - LastPosition - velocity;
        // The cast relies on IsCamera, which setNode took from the node's type. If the node moved
        // 5 along X and the slide allowed 3, the correction is -2 and the target moves back by 2.
        ICameraSceneNode* camera = static_cast<ICameraSceneNode*>(Object);
        camera->setTarget(camera->getTarget() + correction);
    }
    // Stored after the correction, so the next velocity holds only new movement.
    LastPosition = Object->getPosition();
}

void CSceneNodeAnimatorCollisionResponse::serializeAttributes(io::IAttributes* out,
                                                              io::SAttributeReadWriteOptions*) const
{
    out->addVector3d("Radius", Radius, false);
    out->addVector3d("Gravity", Gravity, false);
    out->addVector3d("Translation", Translation, false);
    out->addBool("AnimateCameraTarget", AnimateCameraTarget, false);
}

void CSceneNodeAnimatorCollisionResponse::deserializeAttributes(io::IAttributes* in,
                                                                io::SAttributeReadWriteOptions*)
{
    // Gravity is read and written in its stored per-millisecond form, so no scaling is applied
    // here.
    Radius = in->getVector3d("Radius");
    Gravity = in->getVector3d("Gravity");
    Translation = in->getVector3d("Translation");
    AnimateCameraTarget = in->getBool("AnimateCameraTarget");
}

ISceneNodeAnimator* CSceneNodeAnimatorCollisionResponse::createClone()
{
    // The factor 1000 cancels the constructor's 0.001. The clone takes its own reference on the
    // world.
    return new CSceneNodeAnimatorCollisionResponse(SceneManager, World, Object, Radius,
                                                   Gravity * 1000.0f, Translation, SlidingSpeed);
}

} // namespace scene
} // namespace vantry
