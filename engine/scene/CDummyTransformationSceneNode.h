// CDummyTransformationSceneNode: the dummy-transformation node: draws nothing; its matrix is kept
// as set, and its components follow the matrix, so the next absolute update rebuilds the local
// transform from them.
#pragma once

#include "engine/scene/IDummyTransformationSceneNode.h"

namespace vantry {
namespace scene {

class CDummyTransformationSceneNode : public IDummyTransformationSceneNode
{
public:
    explicit CDummyTransformationSceneNode(s32 id);

    void render(void*) override {}
    const core::aabbox3df& getBoundingBox() const override { return Box; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_DUMMY_TRANSFORMATION; }
    ISceneNode* clone() override;
    core::CMatrix4<f32>& getRelativeTransformationMatrix() override { return Matrix; }
    void setRelativeTransformationMatrix(const core::CMatrix4<f32>& m) override;

private:
    core::CMatrix4<f32> Matrix;
    core::aabbox3df Box;
};

} // namespace scene
} // namespace vantry
