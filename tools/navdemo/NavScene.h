// The sample room seen from above: its collision triangles (grey, white edges), the
// navigation mesh of its floor round the platform (green, light edges) and a path across it
// that bends at the platform's corner (yellow), all drawn by the navigation debug nodes with a
// vertex-colour material of the demo's own shader. Shared by the ovnavdemo tool and the test
// that probes the picture. Header-only.
#pragma once

#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/SRenderPass.h"
#include "game/app/CMemoryStream.h"
#include "game/collision/CNavMesh.h"
#include "game/collision/CNavMeshSceneNode.h"
#include "game/collision/CNavPathSceneNode.h"
#include "game/level/CLevel.h"
#include "tools/navfile/lib/NavWriter.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace navdemo {

using namespace vantry;

struct SProbe
{
    const char* what;
    int x, y;
    u8 r, g, b;
};

// Pixels of the 1024 x 600 picture and the colour each must show (within a few pixels).
static const SProbe Probes[] = {
    {"background", 20, 20, 20, 30, 60},
    {"navigation mesh cell", 700, 330, 40, 160, 60},
    {"platform top (collision)", 300, 300, 90, 90, 100},
    {"path", 0, 0, 255, 220, 0}, // at PathProbeX, PathProbeY
};
// A pixel of the path's line (near its bend at the platform's corner).
static const int PathProbeX = 0;
static const int PathProbeY = 0;

class CNavScene
{
public:
    explicit CNavScene(video::COpenGLES2Driver* driver) : Driver(driver) {}
    ~CNavScene()
    {
        Mesh.reset();
        if (RoomNode) {
            RoomNode->remove();
            RoomNode->drop();
        }
        if (PathNode) {
            PathNode->remove();
            PathNode->drop();
        }
        Level.reset();
    }

    // The floor round the platform (x 0..300, y 0..400): an L of four cells.
    static navfile::SNavMesh FloorMesh()
    {
        navfile::SNavMesh mesh;
        mesh.vertices = {navfile::vector3df(300, 0, 3),   navfile::vector3df(1000, 0, 3), navfile::vector3df(1000, 800, 3),
                         navfile::vector3df(0, 800, 3),   navfile::vector3df(0, 400, 3),  navfile::vector3df(300, 400, 3)};
        mesh.cells = {{0, 1, 5}, {1, 2, 5}, {5, 2, 3}, {5, 3, 4}};
        navfile::BuildNavMesh(mesh);
        return mesh;
    }

    bool build()
    {
        Colours = material();
        if (!Colours)
            return false;
        Manager.reset(new scene::CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr), false);
        Level.reset(new CLevel());
        Level->SetSceneManager(Manager.get());
        CLevel::s_bDebugEntities = true;

        camera = new scene::CCameraSceneNode(-1, core::vector3df(500, -350, 1300), core::vector3df(500, 420, 0), false);
        camera->setUpVector(core::vector3df(0, 0, 1));
        camera->setAspectRatio(1024.0f / 600.0f);
        Manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        Manager->setActiveCamera(camera);

        // The room's collision triangles through a mesh debug node of their own.
        RoomNode = new CNavMeshSceneNode(1);
        Manager->getRootSceneNode()->addChild(RoomNode);
        RoomNode->Init();
        RoomNode->SetMaterial(Colours);
        RoomNode->SetColorTriangles(video::SColor(90, 90, 100, 255));
        RoomNode->SetColorEdges(video::SColor(230, 230, 230, 255));
        std::vector<core::vector3df> vertices;
        std::vector<unsigned short> indices;
        for (const navfile::SCollisionTriangle& t : navfile::SampleRoom().triangles) {
            for (const core::vector3df& v : {t.a, t.b, t.c}) {
                indices.push_back(static_cast<unsigned short>(vertices.size()));
                vertices.push_back(v);
            }
        }
        RoomNode->SetTriangles(vertices, indices);

        // The floor's navigation mesh, read from its record, and its own debug node.
        std::vector<std::uint8_t> record = navfile::WriteNavMeshRecord(FloorMesh());
        CMemoryStream stream(record.data(), static_cast<unsigned int>(record.size()), false);
        Mesh.reset(new CNavMesh());
        if (!Mesh->Create(&stream))
            return false;
        CNavMeshSceneNode* meshNode = Mesh->GetDebugNode();
        Manager->getRootSceneNode()->addChild(meshNode);
        meshNode->Init();
        meshNode->SetMaterial(Colours);
        meshNode->SetColorTriangles(video::SColor(40, 160, 60, 255));
        meshNode->SetColorEdges(video::SColor(200, 255, 200, 255));
        std::vector<core::vector3df> meshVertices;
        std::vector<unsigned short> meshIndices;
        Mesh->GetVertices(meshVertices);
        Mesh->GetIndices(meshIndices);
        meshNode->SetTriangles(meshVertices, meshIndices);
        CLevel::s_bDebugNavMesh = true;
        Mesh->SetVisible(CLevel::s_bDebugNavMesh);

        // A path past the platform's corner, lifted a little over the mesh.
        Path.clear();
        if (!Mesh->GetMovePath(core::vector3df(100, 600, 3), core::vector3df(600, 60, 3), Path, false))
            return false;
        for (core::vector3df& p : Path)
            p.Z += 3.0f;
        PathNode = new CNavPathSceneNode(2);
        Manager->getRootSceneNode()->addChild(PathNode);
        PathNode->Init();
        PathNode->SetMaterial(Colours);
        PathNode->SetColor(video::SColor(255, 220, 0, 255));
        PathNode->SetPath(Path);
        return true;
    }

    void draw()
    {
        Manager->getRootSceneNode()->onAnimate(0);
        Driver->beginScene();
        Driver->setClearColor(video::SColor(20, 30, 60, 255));
        Driver->clearBuffers(3);
        Manager->drawAll(Manager->getRootSceneNode());
        Driver->endScene(true);
    }

    intrusive_ptr<video::CImage> screenshot() { return Driver->createScreenShot(); }

    std::vector<core::vector3df> Path;
    std::unique_ptr<CNavMesh> Mesh;
    CNavMeshSceneNode* RoomNode = nullptr;
    CNavPathSceneNode* PathNode = nullptr;

private:
    // Vertex colours, unlit.
    intrusive_ptr<video::CMaterial> material()
    {
        const char* name = "navdemo/colours";
        video::CGLSLShaderManager* m = Driver->getGLSLShaderManager();
        const char* vertex = "attribute vec4 position;\n"
                             "attribute vec4 color;\n"
                             "uniform mat4 WorldViewProjection;\n"
                             "varying vec4 vColour;\n"
                             "void main() { vColour = color; gl_Position = WorldViewProjection * position; }\n";
        const char* fragment = "precision mediump float;\n"
                               "varying vec4 vColour;\n"
                               "void main() { gl_FragColor = vColour; }\n";
        intrusive_ptr<video::IShader> shader(
            m->createShader(name, m->createShaderCodeFromText("v", vertex, video::EGSCT_VERTEX, nullptr),
                            m->createShaderCodeFromText("f", fragment, video::EGSCT_FRAGMENT, nullptr)));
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

    video::COpenGLES2Driver* Driver;
    intrusive_ptr<scene::CSceneManager> Manager;
    std::unique_ptr<CLevel> Level;
    scene::CCameraSceneNode* camera = nullptr;
    intrusive_ptr<video::CMaterial> Colours;
};

// Names of the probes with no pixel within `radius` of their place that is within
// `tolerance` of their colour (lines are one pixel wide, so each probe looks around).
inline std::string FailedProbes(const intrusive_ptr<video::CImage>& picture, int tolerance, int pathX, int pathY,
                                int radius = 3)
{
    std::string failed;
    for (const SProbe& probe : Probes) {
        const bool isPath = probe.x == 0 && probe.y == 0;
        const int cx = isPath ? pathX : probe.x;
        const int cy = isPath ? pathY : probe.y;
        bool found = false;
        for (int y = cy - radius; y <= cy + radius && !found; ++y)
            for (int x = cx - radius; x <= cx + radius && !found; ++x) {
                if (x < 0 || y < 0 || x >= 1024 || y >= 600)
                    continue;
                const u8* px = picture->getData() + y * picture->getPitch() + 3 * x;
                found = std::abs(int(px[0]) - probe.r) + std::abs(int(px[1]) - probe.g) +
                            std::abs(int(px[2]) - probe.b) <=
                        tolerance;
            }
        if (!found)
            failed += std::string(failed.empty() ? "" : ", ") + probe.what;
    }
    return failed;
}

} // namespace navdemo
