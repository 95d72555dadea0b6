// IDummyTransformationSceneNode: a node whose local transform is set as a whole matrix and kept
// beside its position, rotation and scale.
#pragma once

#include "engine/scene/ISceneNode.h"

namespace vantry {
namespace scene {

class IDummyTransformationSceneNode : public ISceneNode
{
public:
    using ISceneNode::ISceneNode;

    ISceneNode* clone() override = 0;
    // The matrix as set; writing through the reference changes only the matrix.
    virtual core::CMatrix4<f32>& getRelativeTransformationMatrix() = 0;
    // Stores the matrix and sets position, rotation and scale from it.
    virtual void setRelativeTransformationMatrix(const core::CMatrix4<f32>& m) = 0;
};

} // namespace scene
} // namespace vantry
