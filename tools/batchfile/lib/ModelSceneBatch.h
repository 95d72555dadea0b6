// ModelSceneBatch: the scene of a model file compiled into a batch node, for the batchfile tool
// and its tests. The scene is built through the model database on the scene manager's driver
// and compiled like any other subtree. The null driver's shaders read no vertex attribute, and
// the batch baker lays a batch out by what its shader reads: passes whose shader reads nothing
// are given a layout shader that reads the requested attributes, so that the batches carry them.
#pragma once

#include "engine/video/IShader.h"

#include <vector>

namespace vantry {
namespace collada {
class CRootSceneNode;
} // namespace collada
namespace scene {
class CBatchSceneNode;
class CSceneManager;
class ISceneNode;
} // namespace scene
} // namespace vantry

namespace ov {
namespace batchfile {

// A shader that only declares the attributes of `mask` (in attribute order): what a back end
// without programs draws with. Registered by the caller.
class CLayoutShader : public vantry::video::IShader
{
public:
    CLayoutShader(vantry::u16 id, const char* name, vantry::video::IVideoDriver* driver,
                  vantry::u32 mask);
    ~CLayoutShader() override;
    void releaseDriverSpecificResources() override {}

private:
    std::vector<vantry::video::SShaderVertexAttributeDef> m_attributes;
};

// Gives every pass of the root's materials whose shader reads no attribute the layout shader of
// `mask` (one per driver and mask, registered with the driver's shader manager under
// "batchfile/layout/<mask>"). Returns the number of passes changed.
vantry::u32 UseLayoutShaders(vantry::collada::CRootSceneNode& root,
                             vantry::video::IVideoDriver* driver, vantry::u32 mask);

// Builds the scene of model file `fileName` under the manager's root, with layout shaders of
// `mask`; null when the file does not load. The manager's root holds the scene.
vantry::collada::CRootSceneNode* AddModelScene(vantry::scene::CSceneManager& manager,
                                               const char* fileName, vantry::u32 mask);

// Compiles the subtree of `root` into a new batch node under the manager's root (which holds
// it); the subtree is hidden afterwards, so that a frame draws the batches only.
vantry::scene::CBatchSceneNode* CompileSubtree(vantry::scene::CSceneManager& manager,
                                               vantry::scene::ISceneNode* root);

} // namespace batchfile
} // namespace ov
