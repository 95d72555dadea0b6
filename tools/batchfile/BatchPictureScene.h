// The batching picture: 224 mesh nodes of flat quads in four unlit opaque colours, drawn three
// ways through the same scene manager: as plain mesh nodes, as the batch node that compiling
// makes of them, and as a batch node loaded from the batch file written of that compiled mesh.
// Every transform is exact in single precision (integral translations, quarter turns built
// into the quads, power-of-two scales, an orthographic projection of power-of-two scale), so
// the three frames must match pixel for pixel. Shared by the test that probes the frames (and
// writes docs/images/batching.png) and by the benchmark. Header-only.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/os.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IVideoDriver.h"
#include "tools/batchfile/lib/BatchFileWriter.h"

#include <cstring>
#include <functional>
#include <vector>

namespace batchpicture {

using namespace vantry;

// Where the picture shows what: pixel (x, y) from the top left of the 1024 x 600 frame.
struct SProbe
{
    const char* what;
    int x, y;
    u8 r, g, b;
};

static const u8 Colours[4][3] = {{230, 40, 40}, {40, 200, 60}, {50, 90, 230}, {240, 200, 30}};

const int Columns = 16, Rows = 14;

// The world centre of grid cell (i, j): 64 units (pixels) apart across, 36 units up; the
// projection maps 512 units up to 600 pixel rows.
inline core::vector3df cellCentre(int i, int j) { return core::vector3df(float(i * 64 + 32 - 512), float(234 - 36 * j), 0); }
inline int pixelRow(float worldY) { return int(300.0f - worldY * 300.0f / 256.0f + 0.5f); }

// Cell colour (i + 2j) % 4; probes at cell centres, the background and a gap between cells.
inline std::vector<SProbe> probes()
{
    std::vector<SProbe> out = {{"background", 2, 2, 16, 16, 24},
                               {"gap between cells", 64, pixelRow(cellCentre(0, 0).Y), 16, 16, 24}};
    const int cells[][2] = {{0, 0}, {1, 0}, {0, 1}, {15, 13}, {7, 6}, {3, 9}};
    for (const auto& c : cells) {
        const u8* rgb = Colours[(c[0] + 2 * c[1]) % 4];
        out.push_back({"cell", c[0] * 64 + 32, pixelRow(cellCentre(c[0], c[1]).Y), rgb[0], rgb[1], rgb[2]});
    }
    return out;
}

// The four colour renderers; makeShader builds the shader of one colour in the back end.
struct SBatchPictureScene
{
    // makeShader(name, r, g, b) returns the registered shader name, or null.
    SBatchPictureScene(video::IVideoDriver* driver,
                       const std::function<bool(const char*, const u8*)>& makeShader)
        : Driver(driver),
          Manager(new scene::CSceneManager(driver, nullptr, nullptr, nullptr, nullptr), false)
    {
        video::CMaterialRendererManager* m = driver->getMaterialRendererManager();
        for (int c = 0; c < 4; ++c) {
            char name[32];
            std::snprintf(name, sizeof name, "batchpicture/colour%d", c);
            if (!makeShader(name, Colours[c]))
                return;
            video::detail::renderpass::SRenderState state;
            state.setDepthTestEnable(0);
            state.setDepthMask(0);
            state.setCullFaceEnable(0);
            m->beginMaterialRenderer(name, true);
            m->beginTechnique("main", true);
            m->addRenderPass(name, state, video::detail::material::SRenderState());
            m->endTechnique(true, 0);
            const u16 id = m->endMaterialRenderer();
            Materials[c] = video::CMaterial::allocate(m->get(id), name, 0);
        }
        Group = new scene::CEmptySceneNode(1);
        Manager->getRootSceneNode()->addChild(Group);
        Group->drop();
        for (int j = 0; j < Rows; ++j)
            for (int i = 0; i < Columns; ++i)
                addQuadNode(i, j);
        Ready = true;
    }

    // A quad of 48 x 24 units centred in its cell; odd cells hold a quad built turned a
    // quarter (its corners listed rotated) and scaled by 2 or 0.5 through the node.
    void addQuadNode(int i, int j)
    {
        const int k = i + 2 * j;
        const bool turned = (k % 3) == 1;
        const float scale = (k % 5) == 2 ? 2.0f : ((k % 5) == 3 ? 0.5f : 1.0f);
        const float hw = 24.0f / scale, hh = 12.0f / scale;
        std::vector<float> xyz = turned ? std::vector<float>{hw, -hh, 0, hw, hh, 0, -hw, hh, 0, -hw, -hh, 0}
                                        : std::vector<float>{-hw, -hh, 0, hw, -hh, 0, hw, hh, 0, -hw, hh, 0};
        const u16 idx[6] = {0, 1, 2, 0, 2, 3};
        u8* vb = new u8[48];
        std::memcpy(vb, xyz.data(), 48);
        u8* ib = new u8[12];
        std::memcpy(ib, idx, 12);
        intrusive_ptr<video::CVertexStreams> s = video::CVertexStreams::allocate(u32(video::EVAM_POSITION));
        s->setupStreams(Driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY, 48, vb, true),
                        video::EVAM_POSITION);
        s->setVertexCount(4);
        video::CPrimitiveStream p(Driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, 12, ib, true),
                                  video::EPT_TRIANGLES, 0, 6, 0, 4, video::EIT_16BIT);
        intrusive_ptr<scene::CMesh> mesh(new scene::CMesh());
        mesh->addMeshBuffer(intrusive_ptr<scene::CMeshBuffer>(new scene::CMeshBuffer(s, p, 0)),
                            Materials[k % 4], nullptr);
        mesh->recalculateBoundingBox();
        const core::vector3df at = cellCentre(i, j);
        scene::CMeshSceneNode* node = new scene::CMeshSceneNode(
            mesh, -1, at, core::quaternion(0, 0, 0, 1), core::vector3df(scale, scale, 1));
        // One layer per colour: the solid list keeps each material's draws together, so
        // compiling closes a batch only when the colour changes.
        node->setRenderingLayer(k % 4);
        Group->addChild(node);
        node->drop();
    }

    // An orthographic projection of 1 / 512 across and 1 / 256 up, and an identity view.
    void frame()
    {
        ++os::Timer::TickCount;
        Manager->getRootSceneNode()->updateAbsolutePosition(true);
        Manager->setCullingEnabled(false);
        Driver->beginScene();
        Driver->setClearColor(video::SColor(16, 16, 24, 255));
        Driver->clearBuffers(3);
        core::CMatrix4<float> projection;
        projection[0] = 1.0f / 512.0f;
        projection[5] = 1.0f / 256.0f;
        projection[10] = 1.0f / 1024.0f;
        projection.setIdentityFlag(false);
        Driver->setTransform(video::ETS_VIEW, core::CMatrix4<float>());
        Driver->setTransform(video::ETS_PROJECTION, projection);
        Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        Driver->endScene(false);
    }

    // Shows the plain nodes only.
    void showNodes() { show(Group); }
    // Compiles the nodes into a batch node (kept) and shows it.
    void showCompiled()
    {
        if (!Compiled) {
            Manager->getRootSceneNode()->updateAbsolutePosition(true);
            Compiled = Manager->compile(Group, nullptr, false, nullptr, nullptr, 0u);
            Manager->getRootSceneNode()->addChild(Compiled);
            Compiled->drop();
            Compiled->setSegmentCulling(scene::EAC_OFF);
        }
        show(Compiled);
    }
    // Writes the compiled mesh as a batch file, loads it into a new batch node and shows that.
    void showLoaded()
    {
        showCompiled();
        if (!Loaded) {
            File = ov::batchfile::WriteBatchFile(*Compiled->getBatchMesh(), Driver, os::EE_LITTLE, false);
            io::IReadFile* f = io::createMemoryReadFile(File.data(), long(File.size()), "batchpicture.bat", false);
            Loaded = new scene::CBatchSceneNode(-1);
            Manager->getRootSceneNode()->addChild(Loaded);
            Loaded->drop();
            Loaded->getBatchMesh()->load(f, Driver, nullptr, nullptr, nullptr);
            Loaded->setup(false, Driver);
            Loaded->setSegmentCulling(scene::EAC_OFF);
            f->drop();
        }
        show(Loaded);
    }

    void show(scene::ISceneNode* visible)
    {
        for (scene::ISceneNode* n : {static_cast<scene::ISceneNode*>(Group),
                                     static_cast<scene::ISceneNode*>(Compiled),
                                     static_cast<scene::ISceneNode*>(Loaded)})
            if (n)
                n->setVisible(n == visible);
    }

    video::IVideoDriver* Driver;
    intrusive_ptr<scene::CSceneManager> Manager;
    intrusive_ptr<video::CMaterial> Materials[4];
    scene::ISceneNode* Group = nullptr;
    scene::CBatchSceneNode* Compiled = nullptr;
    scene::CBatchSceneNode* Loaded = nullptr;
    std::vector<u8> File;
    bool Ready = false;
};

} // namespace batchpicture
