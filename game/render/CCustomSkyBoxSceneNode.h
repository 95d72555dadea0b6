// CCustomSkyBoxSceneNode: a level's sky drawn from an ordinary model file (dome, clouds, any
// meshes), animated by the model's own looping animation. The level makes one per sky record,
// hangs it under the global root node and shows one at a time. It draws in the sky-box pass,
// before every solid, with the depth test off, and places every mesh of the model at the
// camera: the sky follows the camera's position, not its rotation. A mesh that takes a process
// buffer for a draw (a skinned one) gets it back after it. The model is kept outside the scene
// tree. Main thread only.
#pragma once

#include "engine/scene/ISceneNode.h"

#include <vector>

namespace vantry {
namespace collada {
class CRootSceneNode;
}
} // namespace vantry

struct SkyboxNodeEntry
{
    vantry::scene::ISceneNode* Node = nullptr; // a mesh node of the model, not owned
    // The smaller rendering layer first.
    bool operator<(const SkyboxNodeEntry& other) const;
};

class CCustomSkyBoxSceneNode : public vantry::scene::ISceneNode
{
public:
    // Instantiates the model file through the game's model factory with the engine device's
    // driver (the global scene manager's without a device). A file that does not instantiate
    // leaves a sky that animates and draws nothing.
    CCustomSkyBoxSceneNode(const char* fileName, vantry::s32 id);
    // A sky over a model root built elsewhere (tools and tests); takes one reference of it.
    CCustomSkyBoxSceneNode(vantry::collada::CRootSceneNode* root, vantry::s32 id);
    ~CCustomSkyBoxSceneNode() override;

    bool onRegisterSceneNode() override;
    void onAnimate(vantry::u32 timeMs) override;
    void render(void* renderData) override;
    // The model root's box; an empty box at the origin without a model.
    const vantry::core::aabbox3df& getBoundingBox() const override;
    vantry::scene::E_SCENE_NODE_TYPE getType() const override;
    // A sky cannot be cloned: null (the base's clone stays visible beside it).
    using vantry::scene::ISceneNode::clone;
    virtual vantry::scene::ISceneNode* clone(vantry::scene::ISceneNode* parent,
                                             vantry::scene::CSceneManager* manager);

    void collectSkyboxNodes(vantry::scene::ISceneNode* node);
    vantry::collada::CRootSceneNode* getModelRoot() const { return m_root; }

private:
    void drawEntry(const SkyboxNodeEntry& entry, const vantry::core::vector3df& eye);

    vantry::collada::CRootSceneNode* m_root = nullptr; // one reference
    std::vector<SkyboxNodeEntry> m_skyMeshes;
    vantry::core::aabbox3df m_emptyBox{0, 0, 0, 0, 0, 0};
};
