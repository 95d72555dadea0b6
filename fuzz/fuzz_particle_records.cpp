// Particle records of model files over arbitrary bytes: every classic and newer emitter of the
// file becomes its particle node (billboards or mesh particles), every force its force node
// bound to every particle node; then 60 steps of the scene's clock and a bake each step.
#include "engine/core/InitSteps.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/ps/ParticleMeshes.h"
#include "engine/ps/collada/CForceSceneNode.h"
#include "engine/ps/collada/CParticleSystemSceneNode.h"
#include "engine/ps/collada/CVantryNewParticleSystemSceneNode.h"
#include "engine/ps/collada/EmitterRecords.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullDriver.h"
#include "fuzz/FuzzTarget.h"

#include <cstdint>
#include <vector>

using namespace vantry;
using namespace vantry::collada;

// Runs the engine's init() apart from the target, which relies on it when it builds a driver, a
// scene and nodes for each input.
OV_FUZZ_INIT(fuzz_particle_records)
{
    init();
    return 0;
}

namespace {

// Word 8 of the record picks the kind: 0 gravity, 1 wind, 2 deflector. Other values give null,
// which the caller skips. The caller owns the new node's first reference.
scene::ISceneNode* forceNode(const CColladaDatabase& db, const SForce* f)
{
    const u32 type = ps::recordWord(f, 8);
    if (type == 0)
        return new particle_system::CGravityForceSceneNode(db, f);
    if (type == 1)
        return new particle_system::CWindForceSceneNode(db, f);
    if (type == 2)
        return new particle_system::CDeflectorForceSceneNode(db, f);
    return nullptr;
}

} // namespace

OV_FUZZ_TARGET(fuzz_particle_records)
{
    // Declared first, so the bytes outlive the file and the resource that read them.
    std::vector<u8> bytes(data, data + size);
    intrusive_ptr<video::IVideoDriver> driver(new video::CNullDriver(static_cast<IDevice*>(nullptr)), false);
    intrusive_ptr<io::IFileSystem> fs(new io::CFileSystem());
    intrusive_ptr<scene::CSceneManager> manager(
        new scene::CSceneManager(driver.get(), fs, nullptr, nullptr, nullptr), false);
    intrusive_ptr<io::IReadFile> file(
        io::createMemoryReadFile(bytes.data(), long(bytes.size()), "particles.bdae", false), false);
    intrusive_ptr<CResFile> res(new CResFile("particles.bdae", file.get(), false, nullptr), false);
    if (!res->isLoaded())
        return 0;
    CColladaDatabase db(res.get(), nullptr);
    const SCollada* root = db.getRoot();
    if (!root)
        return 0;
    const res::File& f = db.getFile();
    // One material serves all the particle nodes.
    const intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(
        driver->getMaterialRendererManager()->createPinkWireFrameMaterialRenderer("fuzz particles"),
        "fuzz", 0);
    scene::ISceneNode* top = manager->getRootSceneNode();
    std::vector<IParticleSystemSceneNode*> particles;
    // At most eight records of each kind are used, whatever count the file claims, which bounds
    // the work for one input.
    for (s32 i = 0, n = f.count(root->emitters); i < n && i < 8; ++i) {
        auto* node = new CParticleSystemSceneNode(db, *f.at(root->emitters, i), nullptr, nullptr);
        // Even emitters become billboards and odd ones mesh particles, so a file with two emitters
        // covers both; only the mesh kind is given a mesh buffer.
        const bool billboard = (i & 1) == 0;
        node->initParticleSystem(driver.get(), billboard);
        if (!billboard)
            node->setParticleMesh(ps::createParticleMeshBuffer(driver.get(), ps::MeshParticleAttributeMask, 3, 3));
        particles.push_back(node);
    }
    for (s32 i = 0, n = f.count(root->vnpsEmitters); i < n && i < 8; ++i) {
        const SVNPSEmitter* e = f.at(root->vnpsEmitters, i);
        auto* node = new CVantryNewParticleSystemSceneNode(db, *e, nullptr, nullptr);
        node->initParticleSystem(driver.get(), ps::recordByte(e, 40) == 0);
        particles.push_back(node);
    }
    // Each node gets its material before init(). The scene root then holds it, so dropping the
    // creation reference leaves the raw pointers in the list usable until removeAll().
    for (IParticleSystemSceneNode* node : particles) {
        node->addMaterial(material);
        node->init();
        top->addChild(node);
        node->drop();
    }
    // Forces come after the full particle list exists, since each one is bound to every node in
    // it.
    for (s32 i = 0, n = f.count(root->forces); i < n && i < 8; ++i) {
        scene::ISceneNode* force = forceNode(db, f.at(root->forces, i));
        if (!force)
            continue;
        top->addChild(force);
        force->drop();
        for (IParticleSystemSceneNode* node : particles)
            node->bindForce(static_cast<particle_system::CForceSceneNode*>(force));
    }
    top->updateAbsolutePosition(true);
    for (u32 step = 1; step <= 60; ++step)
        for (IParticleSystemSceneNode* node : particles) {
            // The clock runs from 33 to 1980 in steps of 33.
            node->onAnimate(step * 33);
            node->render(nullptr);
            node->getBoundingBox();
        }
    // The nodes were built from db, and locals are destroyed in reverse order, so db would go
    // before the manager and its scene. Emptying the root here releases the nodes while db still
    // stands.
    top->removeAll();
    return 0;
}
