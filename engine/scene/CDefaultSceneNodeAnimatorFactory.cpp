#include "engine/scene/CDefaultSceneNodeAnimatorFactory.h"

#include "engine/gui/ICursorControl.h"
#include "engine/scene/ISceneNode.h"
#include "engine/scene/ISceneNodeAnimator.h"

#include <cstring>

namespace vantry {
namespace scene {

const char* const SceneNodeAnimatorTypeNames[] = {
    "flyCircle", "flyStraight",       "followSpline", "rotation",    "texture",
    "deletion",  "collisionResponse", "cameraFPS",    "cameraOrbit", nullptr};
static_assert(sizeof(SceneNodeAnimatorTypeNames) / sizeof(SceneNodeAnimatorTypeNames[0]) ==
                  ESNAT_COUNT + 1,
              "one name per animator type and the terminator");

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

const char*
CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const
{
    return u32(type) < ESNAT_COUNT ? SceneNodeAnimatorTypeNames[type] : nullptr;
}

E_SCENE_NODE_ANIMATOR_TYPE CDefaultSceneNodeAnimatorFactory::getTypeFromName(const char* name) const
{
    if (name)
        for (u32 i = 0; SceneNodeAnimatorTypeNames[i]; ++i)
            if (std::strcmp(SceneNodeAnimatorTypeNames[i], name) == 0)
                return E_SCENE_NODE_ANIMATOR_TYPE(i);
    return ESNAT_UNKNOWN;
}

ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createSceneNodeAnimator(const char* typeName,
                                                                            ISceneNode* target)
{
    return createSceneNodeAnimator(getTypeFromName(typeName), target);
}

ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE type,
                                                                            ISceneNode* target)
{
    ISceneNodeAnimator* animator = nullptr;
    switch (type) {
    default:
        // The standard animators join as their classes are built.
        break;
    }
    if (animator && target)
        target->addAnimator(animator);
    return animator;
}

} // namespace scene
} // namespace vantry
