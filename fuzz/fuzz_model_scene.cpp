// Model scenes over arbitrary bytes: a model file built into a scene on the null driver with
// the default factory (root, nodes, cameras, lights, meshes, morphs, particle systems and
// forces, materials from effects and the built-in types they fall back to), post-loaded,
// animated and drawn through a scene manager for 30 frames, searched and torn down. Every skin
// controller is also built on its own, attached to the scene and skinned on the processor for
// each frame. Modular skins build their parts on the same driver. Rays are cast into the scene
// as the 3D menus pick it (through every mesh node's box, and across the whole scene), which
// walks the meshes' triangles straight from their buffers.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaModularSkinnedMesh.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/CColladaSkinnedMesh.h"
#include "engine/core/InitSteps.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/ps/collada/CParticleSystemSceneNode.h"
#include "engine/ps/collada/CVantryNewParticleSystemSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CMaterial.h"
#include "fuzz/FuzzTarget.h"
#include "game/menus/MenuManager.h"

#include <cfloat>
#include <cstdint>
#include <vector>

using namespace vantry;
using namespace vantry::collada;

namespace {

// The default factory whose modular skins build their parts on the fuzzing driver (no device
// hands one to the cache here).
class CFuzzFactory : public CColladaFactory
{
public:
    explicit CFuzzFactory(video::IVideoDriver* driver) : Driver(driver) {}
    intrusive_ptr<IMesh> createModularSkin(const CColladaDatabase& db,
                                           const SInstanceModularSkin* instance,
                                           CRootSceneNode* root) override
    {
        if (!instance || !db.isValid())
            return {};
        return intrusive_ptr<IMesh>(new CModularSkinnedMesh(db, instance, root, -1, true, Driver));
    }
    video::IVideoDriver* Driver;
};

void visit(scene::ISceneNode& node, int depth, std::vector<core::vector3df>* centres)
{
    node.getUID();
    node.getScopeID();
    node.getUserPropertyStr();
    node.getBoundingBox();
    if (centres && centres->size() < 16)
        centres->push_back(node.getTransformedBoundingBox().getCenter());
    if (depth < 64)
        for (scene::ISceneNode& child : node.getChildren())
            visit(child, depth + 1, centres);
}

void pick(scene::ISceneNode* root)
{
    std::vector<core::vector3df> centres;
    visit(*root, 0, &centres);
    std::vector<core::line3d<f32>> rays = {{0, 0, 1000, 0, 0, -1000},
                                           {-1000, -1000, -1000, 1000, 1000, 1000}};
    for (const core::vector3df& c : centres) {
        rays.emplace_back(c.X, c.Y, c.Z + 100, c.X, c.Y, c.Z - 100);
        rays.emplace_back(c.X + 100, c.Y, c.Z, c.X - 100, c.Y, c.Z);
    }
    for (const core::line3d<f32>& ray : rays) {
        f32 distance = FLT_MAX;
        core::vector3df world, local;
        CMenuManager::IsSceneNodeSelectedFromRay(root, ray, distance, &world, &local);
    }
}

void build(const CColladaDatabase& db, video::IVideoDriver* driver,
           scene::CSceneManager* manager)
{
    CRootSceneNode* root = db.constructScene(driver, true);
    if (!root)
        return;
    const res::File& f = db.getFile();
    const SCollada* file = db.getRoot();
    for (s32 i = 0, n = file ? f.count(file->materials) : 0; i < n && i < 32; ++i)
        root->getMaterial(db.getMaterial(i), driver);
    manager->getRootSceneNode()->addChild(root);
    std::vector<intrusive_ptr<CSkinnedMesh>> skins;
    for (s32 i = 0, n = file ? f.count(file->controllers) : 0; i < n && i < 8; ++i) {
        intrusive_ptr<IMesh> mesh =
            db.getFactory()->createSkin(db, driver, db.getController(i), nullptr);
        if (!mesh || mesh->getType() != 2)
            continue;
        CSkinnedMesh* skin = static_cast<CSkinnedMesh*>(mesh.get());
        skin->attach(static_cast<scene::ISceneNode*>(root));
        skin->init(driver, true);
        skins.push_back(intrusive_ptr<CSkinnedMesh>(skin));
    }
    for (u32 frame = 0; frame < 30; ++frame) {
        root->onAnimate(frame * 33);
        root->updateAbsolutePosition(true);
        visit(*root, 0, nullptr);
        manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        for (const intrusive_ptr<CSkinnedMesh>& skin : skins) {
            skin->onAnimate(frame * 33);
            skin->getBoundingBox();
            for (u32 b = 0; b < skin->getMeshBufferCount(); ++b) {
                const u32 r = skin->onPrepareBufferForRendering(EPBS_RENDER, driver, b);
                if (r & 4)
                    skin->releaseProcessBuffer(driver, b);
            }
        }
    }
    skins.clear();
    pick(root);
    root->getSceneNodeFromUID("table");
    root->getLight("sun");
    root->getParticleSystem("x");
    root->getMorphingMesh("x");
    root->remove();
    root->drop();
}

} // namespace

OV_FUZZ_TARGET(fuzz_model_scene)
{
    static bool ready = (vantry::init(), true);
    (void)ready;
    static video::CNullDriver* driver = new video::CNullDriver(static_cast<IDevice*>(nullptr));
    static scene::CSceneManager* manager =
        new scene::CSceneManager(driver, nullptr, nullptr, nullptr, nullptr);
    static CFuzzFactory* factory = new CFuzzFactory(driver);
    std::vector<uint8_t> copy(data, data + size);
    io::IReadFile* file = io::createMemoryReadFile(copy.data(), long(size), "fuzz.bdae", false);
    CResFile* entry = new CResFile("fuzz.bdae", file, false, nullptr);
    file->drop();
    if (entry->isLoaded())
        build(CColladaDatabase(entry, factory), driver, manager);
    // The particle classes' shared buffers go with each input (the process-wide manager of
    // buffer objects is gone before statics at exit).
    CParticleSystemSceneNode::deleteSharedBuffer();
    CVantryNewParticleSystemSceneNode::deleteSharedBuffer();
    entry->drop();
    return 0;
}
