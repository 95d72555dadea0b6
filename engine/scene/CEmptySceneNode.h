// CEmptySceneNode: a node that draws nothing and only groups and transforms its children. Base
// of the scene manager's root node, of nodes built from model files and of the game's grouping
// nodes; bare empty nodes serve as attachment points.
#pragma once

#include "engine/scene/ISceneNode.h"

namespace vantry {
namespace scene {

class CEmptySceneNode : public ISceneNode
{
public:
    explicit CEmptySceneNode(s32 id);

    void render(void*) override {}
    const core::aabbox3df& getBoundingBox() const override { return Box; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_EMPTY; }
    ISceneNode* clone() override;

protected:
    core::aabbox3df Box;
};

} // namespace scene
} // namespace vantry
