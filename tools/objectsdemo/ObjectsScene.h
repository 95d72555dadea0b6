// Game objects of the library in a zone, drawn by the scene manager on the OpenGL ES driver:
// crates with a model, a lamp whose light component adds a light node, and a crate whose
// material set is switched to a second set. Model files do not come into it: the scene builder
// makes a cube for "crate.bdae" and a sphere for "lamp.bdae", with plain-colour materials of the
// demo's own shaders (the built-in material types have no effects file yet). Shared by the
// ovobjectsdemo tool and the test that probes the picture. Header-only.
#pragma once

#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/GeometryCreator.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/SRenderPass.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CLightComponent.h"
#include "game/objects/ComponentRecords.h"
#include "game/objects/ObjectScenes.h"
#include "tools/golfile/lib/GolSamples.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace objectsdemo {

using namespace vantry;

struct SProbe
{
    const char* what;
    int x, y;
    u8 r, g, b;
};

// Pixels of the 1024 x 600 picture and the colour each must show.
static const SProbe Probes[] = {
    {"background", 40, 40, 20, 30, 60},
    {"crate from its template", 390, 300, 150, 100, 50},
    {"lamp's bulb", 512, 300, 255, 230, 80},
    {"crate with its second material set", 638, 300, 200, 30, 30},
};

class CObjectsScene
{
public:
    explicit CObjectsScene(video::COpenGLES2Driver* driver) : Driver(driver) {}
    ~CObjectsScene()
    {
        SetObjectSceneBuilder(ObjectSceneBuilder());
        Objects.clear();
        Level.reset();
        if (Manager)
            Manager.reset();
    }

    // False when a shader, a material or an object could not be made.
    bool build()
    {
        Brown = material("objects/brown", "vec4(0.588, 0.392, 0.196, 1.0)");
        Yellow = material("objects/yellow", "vec4(1.0, 0.902, 0.314, 1.0)");
        Red = material("objects/red", "vec4(0.784, 0.118, 0.118, 1.0)");
        if (!Brown || !Yellow || !Red)
            return false;
        Manager.reset(new scene::CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr), false);
        Level.reset(new CLevel());
        Level->SetSceneManager(Manager.get());
        SetObjectSceneBuilder([this](const char* file) { return makeNode(file); });

        // The camera looks along +y at the row of objects; z is up.
        camera = new scene::CCameraSceneNode(-1, core::vector3df(0, -100, 0), core::vector3df(0, 0, 0), false);
        camera->setUpVector(core::vector3df(0, 0, 1));
        camera->setAspectRatio(1024.0f / 600.0f);
        Manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        Manager->setActiveCamera(camera);

        CZone* zone = Level->GetZonesManager()->AddZone(std::make_unique<CZone>(1));
        zone->m_sceneNode = Manager->addSceneNode("empty", Manager->getRootSceneNode());
        zone->RegisterActive();

        const std::vector<unsigned char> library = golfile::WriteLibrary(templates());
        ObjectManager.reset(new CGameObjectManager(library.data(), static_cast<unsigned int>(library.size()), nullptr));
        for (int id : {200, 201, 202}) {
            std::unique_ptr<CGameObject> o(ObjectManager->CreateObject(id, nullptr, zone));
            if (!o)
                return false;
            o->Init(zone);
            Objects.push_back(std::move(o));
        }
        // The third crate switches to a second material set.
        if (Objects[2]->AddMaterialToAllNodes(Red.get(), {}) != 1)
            return false;
        Objects[2]->SwitchMaterials(1, false);
        Lamp = static_cast<CLightComponent*>(Objects[1]->GetComponent(CLightComponent::TYPE));
        return Lamp != nullptr && Lamp->GetLightNode() != nullptr;
    }

    void draw()
    {
        for (const std::unique_ptr<CGameObject>& o : Objects)
            o->Update(33);
        Manager->getRootSceneNode()->onAnimate(0);
        Driver->beginScene();
        Driver->setClearColor(video::SColor(20, 30, 60, 255));
        Driver->clearBuffers(3);
        Manager->drawAll(Manager->getRootSceneNode());
        Driver->endScene(true);
    }

    intrusive_ptr<video::CImage> screenshot() { return Driver->createScreenShot(); }

    CLightComponent* Lamp = nullptr;
    std::vector<std::unique_ptr<CGameObject>> Objects;

private:
    static std::vector<golfile::STemplate> templates()
    {
        auto crate = std::make_shared<CComponentMesh>();
        crate->m_fileName = "crate.bdae";
        auto bulb = std::make_shared<CComponentMesh>();
        bulb->m_fileName = "lamp.bdae";
        auto light = std::make_shared<CComponentLight>();
        light->m_color[0] = 255;
        light->m_color[1] = 230;
        light->m_color[2] = 80;
        light->m_color[3] = 255;
        light->m_range1 = 40.0f;
        light->m_range2 = 120.0f;
        return {
            {200, "crate", {}, {{0, true, golfile::BaseRecord(1, -30, 30)}, {1, true, crate}}},
            {201, "lamp", {}, {{0, true, golfile::BaseRecord(2, 0, 30)}, {1, true, bulb}, {10, true, light}}},
            {202, "crate b", {200}, {{0, true, golfile::BaseRecord(3, 30, 30)}, {1, true, crate}}},
        };
    }

    // A plain-colour material of the demo's own shader.
    intrusive_ptr<video::CMaterial> material(const char* name, const char* colour)
    {
        video::CGLSLShaderManager* m = Driver->getGLSLShaderManager();
        const std::string vertex = "attribute vec4 position;\n"
                                   "uniform mat4 WorldViewProjection;\n"
                                   "void main() { gl_Position = WorldViewProjection * position; }\n";
        const std::string fragment = std::string("precision mediump float;\n"
                                                 "void main() { gl_FragColor = ") + colour + "; }\n";
        intrusive_ptr<video::IShader> shader(m->createShader(
            name, m->createShaderCodeFromText("v", vertex.c_str(), video::EGSCT_VERTEX, nullptr),
            m->createShaderCodeFromText("f", fragment.c_str(), video::EGSCT_FRAGMENT, nullptr)));
        if (!shader)
            return nullptr;
        video::CMaterialRendererManager& r = *Driver->getMaterialRendererManager();
        video::detail::renderpass::SRenderState state;
        video::detail::material::SRenderState materialState;
        r.beginMaterialRenderer(name, true);
        r.beginTechnique("main", true);
        r.addRenderPass(intrusive_ptr<const video::IShader>(shader), state, materialState);
        r.endTechnique(true, 0);
        const u16 id = r.endMaterialRenderer();
        return video::CMaterial::allocate(r.get(id), name, 0);
    }

    scene::ISceneNode* makeNode(const char* file)
    {
        const bool lamp = std::strcmp(file, "lamp.bdae") == 0;
        intrusive_ptr<scene::CMesh> mesh = lamp ? scene::createSphereMesh(0xFFFFFFFF, Driver, 10.0f, 16, 16)
                                                : scene::createCubeMesh(0xFFFFFFFF, Driver, 20.0f);
        if (!mesh)
            return nullptr;
        const intrusive_ptr<video::CMaterial>& m = lamp ? Yellow : Brown;
        for (u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
            intrusive_ptr<scene::CMeshBuffer> buffer = mesh->getMeshBuffer(i);
            mesh->setMaterial(i, m,
                              video::CMaterialVertexAttributeMap::allocate(
                                  m->getMaterialRenderer(),
                                  intrusive_ptr<const video::CVertexStreams>(buffer->getVertexStreams())));
        }
        return new scene::CMeshSceneNode(mesh, -1, core::vector3df(0, 0, 0), core::quaternion(),
                                         core::vector3df(1, 1, 1));
    }

    video::COpenGLES2Driver* Driver;
    intrusive_ptr<scene::CSceneManager> Manager;
    std::unique_ptr<CLevel> Level;
    std::unique_ptr<CGameObjectManager> ObjectManager;
    scene::CCameraSceneNode* camera = nullptr;
    intrusive_ptr<video::CMaterial> Brown, Yellow, Red;
};

// Names of the probes whose pixel is further than `tolerance` from its colour.
inline std::string FailedProbes(const intrusive_ptr<video::CImage>& picture, int tolerance)
{
    std::string failed;
    for (const SProbe& p : Probes) {
        const u8* px = picture->getData() + p.y * picture->getPitch() + 3 * p.x;
        const int d = std::abs(int(px[0]) - p.r) + std::abs(int(px[1]) - p.g) + std::abs(int(px[2]) - p.b);
        if (d > tolerance)
            failed += std::string(failed.empty() ? "" : ", ") + p.what + " (" + std::to_string(px[0]) + " " +
                      std::to_string(px[1]) + " " + std::to_string(px[2]) + ")";
    }
    return failed;
}

} // namespace objectsdemo
