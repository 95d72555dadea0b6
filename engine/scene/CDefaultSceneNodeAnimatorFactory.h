// CDefaultSceneNodeAnimatorFactory: the engine's animator factory: the standard animator types
// by number or by name (case-sensitive), with fixed default settings, attached to a node. The
// scene manager registers one. Unknown types yield null.
#pragma once

#include "engine/scene/ISceneNodeAnimatorFactory.h"

namespace vantry {

namespace gui {
class ICursorControl;
} // namespace gui

namespace scene {

class CSceneManager;

// The standard animator names by type, ended by a null entry.
extern const char* const SceneNodeAnimatorTypeNames[];

class CDefaultSceneNodeAnimatorFactory : public ISceneNodeAnimatorFactory
{
public:
    CDefaultSceneNodeAnimatorFactory(CSceneManager* manager, gui::ICursorControl* cursorControl);
    ~CDefaultSceneNodeAnimatorFactory() override;

    // The caller receives the creation reference; a target (when given) holds its own.
    ISceneNodeAnimator* createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE type,
                                                ISceneNode* target) override;
    ISceneNodeAnimator* createSceneNodeAnimator(const char* typeName, ISceneNode* target) override;
    u32 getCreatableSceneNodeAnimatorTypeCount() const override { return ESNAT_COUNT; }
    E_SCENE_NODE_ANIMATOR_TYPE getCreateableSceneNodeAnimatorType(u32 index) const override;
    const char* getCreateableSceneNodeAnimatorTypeName(u32 index) const override;
    const char* getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const override;
    // The type of exactly that name, or ESNAT_UNKNOWN.
    E_SCENE_NODE_ANIMATOR_TYPE getTypeFromName(const char* name) const;

protected:
    // What the standard animators are made with: the delete and collision animators need the
    // manager, the camera animators the cursor.
    CSceneManager* Manager;
    gui::ICursorControl* CursorControl;
};

} // namespace scene
} // namespace vantry
