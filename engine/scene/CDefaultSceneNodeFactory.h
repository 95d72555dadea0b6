// CDefaultSceneNodeFactory: the engine's scene node factory: the standard node types by code or
// by name (case-sensitive), with fixed default settings, added below a parent when one is
// given. The scene manager registers one; the game derives its own from it. "shadowVolume" is
// named in the table but has no creation branch: like an unknown type, it yields null.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/scene/ISceneNodeFactory.h"

#include <vector>

namespace vantry {

namespace gui {
class ICursorControl;
} // namespace gui

namespace io {
class IFileSystem;
} // namespace io

namespace scene {

class CSceneManager;

class CDefaultSceneNodeFactory : public ISceneNodeFactory
{
public:
    struct SSceneNodeTypePair
    {
        E_SCENE_NODE_TYPE Type;
        core::stringc TypeName;
    };

    CDefaultSceneNodeFactory(CSceneManager* manager, gui::ICursorControl* cursorControl,
                             const intrusive_ptr<io::IFileSystem>& fileSystem);
    ~CDefaultSceneNodeFactory() override;

    // With a parent, the parent holds the new node and the result is borrowed; without one the
    // caller receives the creation reference.
    ISceneNode* addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent) override;
    ISceneNode* addSceneNode(const char* typeName, ISceneNode* parent) override;
    u32 getCreatableSceneNodeTypeCount() const override { return u32(Types.size()); }
    E_SCENE_NODE_TYPE getCreateableSceneNodeType(u32 index) const override;
    const char* getCreateableSceneNodeTypeName(u32 index) const override;
    const char* getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE type) const override;
    // The code of the row with exactly that name, or the unknown-type code.
    E_SCENE_NODE_TYPE getTypeFromName(const char* name) const;

protected:
    std::vector<SSceneNodeTypePair> Types;
    CSceneManager* Manager;
    gui::ICursorControl* CursorControl;
    intrusive_ptr<io::IFileSystem> FileSystem;
};

} // namespace scene
} // namespace vantry
