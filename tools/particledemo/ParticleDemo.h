// The particle picture: the particle sample model (written by the model-file writer, opened
// from memory) instantiated into a scene on the GL driver — its nodes with their transforms,
// the fountain and the cubes as classic particle nodes bound to the gravity and deflector
// force nodes, the sparks as a newer node — animated for a fixed number of frames from the
// same seeds and drawn by the scene manager from one camera. The materials are made in code
// (one program that draws vertex colours, one flat blue), so the picture does not depend on
// the effect files. Shared by the ovparticles tool and its picture test.
#pragma once

#include "engine/collada/CColladaResFileManager.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/ps/ParticleMeshes.h"
#include "engine/ps/collada/CForceSceneNode.h"
#include "engine/ps/collada/CParticleSystemSceneNode.h"
#include "engine/ps/collada/CVantryNewParticleSystemSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/GeometryCreator.h"
#include "engine/scene/IMesh.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/SRenderPass.h"
#include "tools/modelfile/lib/ParticleSamples.h"

#include <string>
#include <vector>

namespace particledemo {

using namespace vantry;

const char* const ColourVertex = "attribute vec4 position;\n"
                                 "attribute vec4 color;\n"
                                 "uniform mat4 WorldViewProjection;\n"
                                 "varying vec4 v_colour;\n"
                                 "void main() { v_colour = color; gl_Position = WorldViewProjection * position; }\n";
const char* const ColourFragment = "precision mediump float;\n"
                                   "varying vec4 v_colour;\n"
                                   "void main() { gl_FragColor = v_colour; }\n";
const char* const BlueVertex = "attribute vec4 position;\n"
                               "uniform mat4 WorldViewProjection;\n"
                               "void main() { gl_Position = WorldViewProjection * position; }\n";
const char* const BlueFragment = "precision mediump float;\n"
                                 "void main() { gl_FragColor = vec4(0.15, 0.35, 1.0, 1.0); }\n";

// An entity with UID, as model-file nodes carry one.
class CModelNode : public scene::CEmptySceneNode
{
public:
    explicit CModelNode(const char* uid) : CEmptySceneNode(-1), Uid(uid ? uid : "") {}
    const char* getUID() const override { return Uid.c_str(); }
    std::string Uid;
};

class CParticleDemo
{
public:
    static const u32 Frames = 75;
    static const u32 FrameMs = 33;

    explicit CParticleDemo(video::COpenGLES2Driver* driver) : Driver(driver)
    {
        Bytes = ov::modelfile::WriteModelFile(ov::modelfile::ParticleShowcase());
        File = adopt(io::createMemoryReadFile(Bytes.data(), long(Bytes.size()), "particles.bdae", false));
        Res = adopt(new collada::CResFile("particles.bdae", File.get(), false, nullptr));
        if (Res->isLoaded())
            Db = collada::CColladaDatabase(Res.get(), nullptr);
        Fs = adopt<io::IFileSystem>(new io::CFileSystem());
        Manager = adopt(new scene::CSceneManager(driver, Fs, nullptr, nullptr, nullptr));
    }
    ~CParticleDemo()
    {
        Manager->getRootSceneNode()->removeAll();
        Manager.reset();
    }

    // Builds, animates and draws the scene; false when a part is missing.
    bool draw()
    {
        if (!Db.isValid() || !makeMaterials())
            return false;
        scene::CCameraSceneNode* camera = new scene::CCameraSceneNode(
            -1, core::vector3df(0, 3.5f, -13), core::vector3df(0, 2.2f, 0), false);
        Manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        camera->setAspectRatio(1024.0f / 600.0f);
        Manager->setActiveCamera(camera);
        const collada::SVisualScene* visual = Db.getVisualScene(0);
        const res::File& f = Db.getFile();
        for (s32 i = 0, n = visual ? f.count(visual->nodes) : 0; i < n; ++i)
            build(*f.at(visual->nodes, i), Manager->getRootSceneNode());
        Manager->getRootSceneNode()->updateAbsolutePosition(true);
        for (collada::IParticleSystemSceneNode* p : Particles)
            p->attach(Manager->getRootSceneNode());
        for (u32 frame = 1; frame <= Frames; ++frame)
            Manager->getRootSceneNode()->onAnimate(frame * FrameMs);
        Driver->beginScene();
        Driver->setCullFaceEnable(false);
        Driver->setClearColor(video::SColor(24, 24, 32, 255));
        Driver->clearBuffers(3);
        Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        Driver->endScene(true);
        return true;
    }
    intrusive_ptr<video::CImage> screenshot() { return Driver->createScreenShot(); }

    // The pixel (x from the left, y from the top) where a world point lands.
    bool project(const core::vector3df& p, int& x, int& y) const
    {
        const scene::ICameraSceneNode* camera = Manager->getActiveCamera();
        if (!camera)
            return false;
        const core::CMatrix4<f32>& m = camera->getViewFrustum()->Matrices[3];
        const f32 cx = p.X * m[0] + p.Y * m[4] + p.Z * m[8] + m[12];
        const f32 cy = p.X * m[1] + p.Y * m[5] + p.Z * m[9] + m[13];
        const f32 w = p.X * m[3] + p.Y * m[7] + p.Z * m[11] + m[15];
        if (w <= 0)
            return false;
        x = int((cx / w * 0.5f + 0.5f) * 1024);
        y = int((0.5f - cy / w * 0.5f) * 600);
        return true;
    }
    std::vector<collada::IParticleSystemSceneNode*> Particles;

private:
    intrusive_ptr<video::CMaterial> material(const char* name, const char* vertex, const char* fragment)
    {
        video::CGLSLShaderManager* m = Driver->getGLSLShaderManager();
        intrusive_ptr<video::CGLSLShader> shader = m->createShader(
            name, m->createShaderCodeFromText("v", vertex, video::EGSCT_VERTEX, nullptr),
            m->createShaderCodeFromText("f", fragment, video::EGSCT_FRAGMENT, nullptr));
        if (!shader)
            return nullptr;
        Passes.emplace_back(new video::SRenderPass());
        Passes.back()->Shader = shader;
        video::detail::material_renderer_manager::STechniqueList techniques;
        techniques.Entries[0].Name = "main";
        techniques.Entries[0].PassCount = 1;
        techniques.Entries[0].Passes = Passes.back().get();
        techniques.Count = 1;
        intrusive_ptr<video::CMaterialRenderer> renderer =
            video::CMaterialRenderer::allocate(nullptr, 0, name, techniques, 0, nullptr, 0, 0, nullptr);
        return renderer ? video::CMaterial::allocate(renderer, name, 0) : nullptr;
    }
    bool makeMaterials()
    {
        Colour = material("fountainMat", ColourVertex, ColourFragment);
        Spark = material("sparkMat", ColourVertex, ColourFragment);
        Blue = material("pebbleMat", BlueVertex, BlueFragment);
        return Colour && Spark && Blue;
    }

    void build(const collada::SNode& record, scene::ISceneNode* parent)
    {
        const res::File& f = Db.getFile();
        const char* uid = f.str(record.id);
        CModelNode* node = new CModelNode(uid);
        node->setPosition(core::vector3df(record.position[0], record.position[1], record.position[2]));
        node->setRotation(core::quaternion(record.rotation[0], record.rotation[1], record.rotation[2],
                                           record.rotation[3]));
        parent->addChild(node);
        node->drop();
        for (s32 i = 0, n = f.count(record.instances); i < n; ++i)
            instance(*f.at(record.instances, i), node);
        for (s32 i = 0, n = f.count(record.children); i < n; ++i)
            build(*f.at(record.children, i), node);
    }

    // The particle instance of a node: its record, found by the reference after the '#'.
    void instance(const collada::SInstanceEntry& entry, scene::ISceneNode* parent)
    {
        const res::File& f = Db.getFile();
        struct SParticleInstance
        {
            u32 head[6];
            res::vector<res::String> owners;
        };
        struct SForceInstance
        {
            u32 unused;
            res::String reference;
        };
        scene::ISceneNode* made = nullptr;
        if (entry.type == collada::ENIT_FORCE) {
            const SForceInstance* r = f.get(res::ptr<SForceInstance>{entry.ref});
            const char* ref = r ? f.str(r->reference) : nullptr;
            const collada::SForce* force = ref ? Db.getForce(ref + 1) : nullptr;
            if (force && force->words[1] == 0)
                made = new collada::particle_system::CGravityForceSceneNode(Db, force);
            else if (force && force->words[1] == 2)
                made = new collada::particle_system::CDeflectorForceSceneNode(Db, force);
        } else if (entry.type == collada::ENIT_EMITTER || entry.type == collada::ENIT_VNPS_EMITTER) {
            const SParticleInstance* r = f.get(res::ptr<SParticleInstance>{entry.ref});
            const res::String* refSlot = r ? reinterpret_cast<const res::String*>(&r->head[1]) : nullptr;
            const char* ref = refSlot ? f.str(*refSlot) : nullptr;
            if (!ref)
                return;
            made = particles(entry.type, ref + 1, &r->owners);
        }
        if (made) {
            parent->addChild(made);
            made->drop();
        }
    }

    scene::ISceneNode* particles(u32 type, const char* id, const res::vector<res::String>* owners)
    {
        collada::IParticleSystemSceneNode* node = nullptr;
        if (type == collada::ENIT_VNPS_EMITTER) {
            const collada::SVNPSEmitter* e = Db.getVNPSEmitter(id);
            if (!e)
                return nullptr;
            auto* n = new collada::CVantryNewParticleSystemSceneNode(Db, *e, owners, nullptr);
            n->initParticleSystem(Driver, true);
            n->getSystem()->setParameter("RandomColor", s32(0));
            n->addMaterial(Spark);
            node = n;
        } else {
            const collada::SEmitter* e = Db.getEmitter(id);
            if (!e)
                return nullptr;
            auto* n = new collada::CParticleSystemSceneNode(Db, *e, owners, nullptr);
            // The shape kind of the render record (render kind 0): 1 draws cubes.
            const u32* shape = e->words[19] == 0
                                   ? static_cast<const u32*>(Db.getFile().resolve(e->words[20], 36, 4))
                                   : nullptr;
            const bool cubes = shape && shape[0] == 1;
            if (!cubes) {
                n->initParticleSystem(Driver, true);
                n->addMaterial(Colour);
            } else {
                n->initParticleSystem(Driver, false);
                intrusive_ptr<scene::CMesh> cube = scene::createCubeMesh(
                    ps::BillboardAttributeMask, Driver, 0.25f);
                n->setParticleMesh(cube->getMeshBuffer(0));
                n->addMaterial(Blue);
            }
            node = n;
        }
        node->init();
        Particles.push_back(node);
        return node;
    }

    video::COpenGLES2Driver* Driver;
    std::vector<uint8_t> Bytes;
    intrusive_ptr<io::IReadFile> File;
    intrusive_ptr<collada::CResFile> Res;
    collada::CColladaDatabase Db;
    intrusive_ptr<io::IFileSystem> Fs;
    intrusive_ptr<scene::CSceneManager> Manager;
    std::vector<std::unique_ptr<video::SRenderPass>> Passes;
    intrusive_ptr<video::CMaterial> Colour, Spark, Blue;
};

} // namespace particledemo
