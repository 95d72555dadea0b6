/*
 * Makes the standard animators from a type number or a name, each with fixed start settings that
 * the caller can adjust afterwards. One name table serves both directions: its index is the type
 * value, so lookups by number read it directly and lookups by name search it up to the null entry.
 * Creation by name resolves the type first and then goes through the same switch as creation by
 * number.
 */
#include "engine/scene/CDefaultSceneNodeAnimatorFactory.h"

#include "engine/core/os.h"
#include "engine/gui/ICursorControl.h"
#include "engine/scene/CSceneNodeAnimatorCameraFPS.h"
#include "engine/scene/CSceneNodeAnimatorCameraOrbit.h"
#include "engine/scene/CSceneNodeAnimatorCollisionResponse.h"
#include "engine/scene/CSceneNodeAnimatorDelete.h"
#include "engine/scene/CSceneNodeAnimatorFlyCircle.h"
#include "engine/scene/CSceneNodeAnimatorFlyStraight.h"
#include "engine/scene/CSceneNodeAnimatorFollowSpline.h"
#include "engine/scene/CSceneNodeAnimatorRotation.h"
#include "engine/scene/CSceneNodeAnimatorTexture.h"
#include "engine/scene/ISceneNode.h"

#include <cstring>

namespace vantry {
namespace scene {

// Entry i must name the type whose value is i. The check below compares only the number of
// entries, so a swapped pair would compile and give wrong names.
const char* const SceneNodeAnimatorTypeNames[] = {
    "flyCircle", "flyStraight",       "followSpline", "rotation",    "texture",
    "deletion",  "collisionResponse", "cameraFPS",    "cameraOrbit", nullptr};
static_assert(sizeof(SceneNodeAnimatorTypeNames) / sizeof(SceneNodeAnimatorTypeNames[0]) ==
                  ESNAT_COUNT + 1,
              "one name per animator type and the terminator");

// Holds a counted reference on the cursor, which may be null, for the factory's lifetime. The
// manager is kept as a plain pointer without a reference.
CDefaultSceneNodeAnimatorFactory::CDefaultSceneNodeAnimatorFactory(CSceneManager* manager,
                                                                   gui::ICursorControl* cursorControl)
    : Manager(manager), CursorControl(cursorControl)
{
    if (CursorControl)
        CursorControl->grab();
}

CDefaultSceneNodeAnimatorFactory::~CDefaultSceneNodeAnimatorFactory()
{
    if (CursorControl)
        CursorControl->drop();
    CursorControl = nullptr;
}

E_SCENE_NODE_ANIMATOR_TYPE CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorType(u32 index) const
{
    return index < ESNAT_COUNT ? E_SCENE_NODE_ANIMATOR_TYPE(index) : ESNAT_UNKNOWN;
}

const char* CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorTypeName(u32 index) const
{
    return index < ESNAT_COUNT ? SceneNodeAnimatorTypeNames[index] : nullptr;
}

// The cast to unsigned lets one comparison reject negative values too: -1 becomes 4294967295 and
// yields null.
const char*
CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const
{
    return u32(type) < ESNAT_COUNT ? SceneNodeAnimatorTypeNames[type] : nullptr;
}

// A null name is treated like an unknown one. The loop stops at the null terminator, not at
// ESNAT_COUNT, so that entry must stay last.
E_SCENE_NODE_ANIMATOR_TYPE CDefaultSceneNodeAnimatorFactory::getTypeFromName(const char* name) const
{
    if (name)
        for (u32 i = 0; SceneNodeAnimatorTypeNames[i]; ++i)
            if (std::strcmp(SceneNodeAnimatorTypeNames[i], name) == 0)
                return E_SCENE_NODE_ANIMATOR_TYPE(i);
    return ESNAT_UNKNOWN;
}

// An unknown name ends in the default case of the other overload, giving null and leaving the
// target untouched.
ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createSceneNodeAnimator(const char* typeName,
                                                                            ISceneNode* target)
{
    return createSceneNodeAnimator(getTypeFromName(typeName), target);
}

ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE type,
                                                                            ISceneNode* target)
{
    // Read once, so animators that take a start time count from their creation.
    const u32 now = os::Timer::getTime();
    ISceneNodeAnimator* animator = nullptr;
    switch (type) {
    case ESNAT_FLY_CIRCLE:
        animator = new CSceneNodeAnimatorFlyCircle(now, core::vector3df(0, 0, 0), 10.0f, 0.001f,
                                                   core::vector3df(0, 1, 0));
        break;
    case ESNAT_FLY_STRAIGHT:
        animator = new CSceneNodeAnimatorFlyStraight(core::vector3df(0, 0, 0),
                                                     core::vector3df(100, 100, 100), 10000, true,
                                                     now);
        break;
    case ESNAT_FOLLOW_SPLINE: {
        const std::vector<core::vector3df> points = {core::vector3df(0, 0, 0),
                                                     core::vector3df(10, 5, 10)};
        animator = new CSceneNodeAnimatorFollowSpline(0, points, 1.0f, 0.5f);
        break;
    }
    case ESNAT_ROTATION:
        animator = new CSceneNodeAnimatorRotation(now, core::quaternion(0.3f, 0.0f, 0.0f));
        break;
    case ESNAT_TEXTURE:
        // Starts with an empty texture list, so it has nothing to show until textures are
        // supplied.
        animator = new CSceneNodeAnimatorTexture({}, 250, true, now);
        break;
    case ESNAT_DELETION:
        // The time is absolute: an animator made at timer value 2000 gets 7000.
        animator = new CSceneNodeAnimatorDelete(Manager, now + 5000);
        break;
    case ESNAT_COLLISION_RESPONSE:
        // The target is handed to this animator at construction as well as attached below, so it
        // matters here which node was passed.
        animator = new CSceneNodeAnimatorCollisionResponse(
            Manager, nullptr, target, core::vector3df(30, 60, 30), core::vector3df(0, -100, 0),
            core::vector3df(0, 0, 0), 0.0005f);
        break;
    case ESNAT_CAMERA_FPS:
        // The numbers for both camera animators equal those in CDefaultSceneNodeFactory; change
        // them together to keep the two ways of making such a camera alike.
        animator = new CSceneNodeAnimatorCameraFPS(CursorControl, 100.0f, 500.0f, 0.0f, nullptr,
                                                   0, false);
        break;
    case ESNAT_CAMERA_ORBIT:
        animator = new CSceneNodeAnimatorCameraOrbit(CursorControl, -1500.0f, 200.0f, 1500.0f);
        break;
    default:
        break;
    }
    // Attaching does not give up the creation reference, so the caller must drop the returned
    // animator even when a target was given.
    if (animator && target)
        target->addAnimator(animator);
    return animator;
}

} // namespace scene
} // namespace vantry
