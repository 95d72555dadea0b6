// CSceneManagerRootNode: the root of a scene manager's tree, an empty node with id -1 whose
// attributes are the manager's own (saving the root saves the manager's settings).
#pragma once

#include "engine/scene/CEmptySceneNode.h"

namespace vantry {
namespace scene {

class CSceneManagerRootNode : public CEmptySceneNode
{
public:
    explicit CSceneManagerRootNode(CSceneManager* manager);

    E_SCENE_NODE_TYPE getType() const override { return ESNT_ROOT; }
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
};

} // namespace scene
} // namespace vantry
