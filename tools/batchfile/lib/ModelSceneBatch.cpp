/*
 * Loads a model file into a scene manager and compiles its nodes into one batch node.
 * AddModelScene builds the scene and has UseLayoutShaders put a CLayoutShader, which declares
 * vertex attributes, into passes whose shader lists none. CompileSubtree comes after that, so that
 * it works on passes with a declared layout. Both hand their node to the manager's root node and
 * return a pointer the caller does not own.
 */
#include "tools/batchfile/lib/ModelSceneBatch.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/IShaderManager.h"
#include "engine/video/IVideoDriver.h"

#include <string>

namespace ov {
namespace batchfile {

using namespace vantry;

// Each set bit of the mask becomes one attribute, with locations packed in rising bit order: bits
// 0, 2 and 5 get locations 0, 1 and 2.
CLayoutShader::CLayoutShader(u16 id, const char* name, video::IVideoDriver* driver, u32 mask)
    : IShader(id, name, driver)
{
    for (u16 a = 0; a < 32; ++a)
        if (mask & (1u << a)) {
            video::SShaderVertexAttributeDef def;
            def.Attribute = a;
            def.Location = u16(m_attributes.size());
            m_attributes.push_back(def);
        }
    // Taken only after the loop, because push_back may move the list.
    VertexAttributes = m_attributes.data();
    VertexAttributeCount = u8(m_attributes.size());
    VertexAttributeMask = mask;
}

CLayoutShader::~CLayoutShader()
{
    // The base does not own the list.
    VertexAttributes = nullptr;
    VertexAttributeCount = 0;
}

u32 UseLayoutShaders(collada::CRootSceneNode& root, video::IVideoDriver* driver, u32 mask)
{
    video::IShaderManager* shaders = driver ? driver->getShaderManager() : nullptr;
    if (!shaders || mask == 0)
        return 0;
    // The mask is part of the name, so a later call with the same mask finds the registered shader
    // instead of adding another.
    const std::string name = "batchfile/layout/" + std::to_string(mask);
    intrusive_ptr<video::IShader> layout;
    const u16 existing = shaders->getId(name.c_str());
    if (existing != 0xFFFF)
        layout = shaders->get(existing);
    if (!layout) {
        layout.reset(new CLayoutShader(shaders->getNextId(), name.c_str(), driver, mask));
        if (!shaders->addShader(layout))
            return 0;
    }
    u32 changed = 0;
    for (u32 i = 0; i < root.getMaterialCount(); ++i) {
        intrusive_ptr<video::CMaterial> material = root.getMaterial(i);
        video::CMaterialRenderer* renderer =
            material ? material->getMaterialRenderer().get() : nullptr;
        for (u8 t = 0; renderer && t < renderer->getTechniqueCount(); ++t)
            for (u8 p = 0; p < renderer->getPassCount(t); ++p) {
                video::SRenderPass& pass = renderer->getPass(t, p);
                // Passes without a shader, or whose shader already lists attributes, stay as they
                // are. Since the mask is not zero, a second run with it changes nothing and
                // returns 0.
                if (pass.Shader && pass.Shader->getVertexAttributeCount() == 0 &&
                    pass.Shader != layout) {
                    pass.Shader = layout;
                    ++changed;
                }
            }
    }
    return changed;
}

collada::CRootSceneNode* AddModelScene(scene::CSceneManager& manager, const char* fileName,
                                       u32 mask)
{
    collada::CColladaDatabase db(fileName);
    if (!db.isValid())
        return nullptr;
    collada::CRootSceneNode* root = db.constructScene(manager.getVideoDriver());
    if (!root)
        return nullptr;
    UseLayoutShaders(*root, manager.getVideoDriver(), mask);
    manager.getRootSceneNode()->addChild(root);
    // Gives up the creating reference; the returned pointer is valid while the node stays in the
    // scene.
    root->drop();
    return root;
}

scene::CBatchSceneNode* CompileSubtree(scene::CSceneManager& manager, scene::ISceneNode* root)
{
    if (!root)
        return nullptr;
    // Brings the absolute transforms up to date before the nodes are compiled.
    manager.getRootSceneNode()->updateAbsolutePosition(true);
    scene::CBatchSceneNode* node = manager.compile(root, nullptr, false, nullptr, nullptr, 0u);
    if (!node)
        return nullptr;
    manager.getRootSceneNode()->addChild(node);
    node->drop();
    // Hides the source nodes so the model is not drawn twice; when compiling fails they stay
    // visible.
    root->setVisible(false);
    return node;
}

} // namespace batchfile
} // namespace ov
