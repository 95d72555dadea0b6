// collada::CBillboardSceneNode: a transform node of an instantiated model that keeps its subtree
// turned toward the active camera, freely or about a fixed up axis. It draws nothing itself;
// each update of absolute transformations inserts, between its parent's transformation and its
// own relative one, the rotation that turns the record's front axis toward the camera (or
// against the camera's view direction). Built by the factory instead of a plain model node for
// node records with a billboard record. Without a parent, a scene manager or an active camera it
// is a plain transform node. Counted from 1. Main thread only.
#pragma once

#include "engine/collada/CColladaSceneNode.h"

namespace vantry {
namespace collada {

// The billboard record of a node (the node record's billboard slot).
struct SBillboard
{
    u32 type;     // 2: axial (turns about its up axis); else free
    u32 facing;   // 2: against the view direction; else toward the camera's position
    f32 front[3]; // in the parent's frame: the axis turned toward the camera
    f32 up[3];    // in the parent's frame: the axis kept upright
};
static_assert(sizeof(SBillboard) == 32, "billboard record");

class CBillboardSceneNode : public CSceneNode
{
public:
    CBillboardSceneNode(const CColladaDatabase& db, const SNode* node);

    // Recomputed on every call: the camera moves independently of the node.
    void updateAbsolutePosition(bool recursive) override;
    // The model node's box widened to cover the subtree in every orientation it can take.
    void computeBoundingBox() override;
    // The widened box through the parent's transformation (the node's own turn does not enter).
    const core::aabbox3df& getTransformedBoundingBox() const override;

    // Null when the node's record has no billboard record in the file.
    const SBillboard* getBillboardRecord() const { return Billboard; }

private:
    const SBillboard* Billboard = nullptr;
};

} // namespace collada
} // namespace vantry
