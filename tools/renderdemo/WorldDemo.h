// The world picture: a small level drawn through the game scene manager on the OpenGL ES
// driver. Two zones (their nodes see the camera's frustum); in them a ground slab and three
// copies of one model at three distances, each a level-of-detail root whose children
// "tower_LOD0" (green), "tower_LOD1" (yellow) and "tower_LOD2" (red) the level's distance
// table switches; a sky box over a model root of one sky mesh (a cube coloured from a pale
// horizon to a deep zenith) that follows the camera; a lens flare from a sun at the picture's
// upper left across the view; a fire effect read from an "effects.bin" the demo writes; the
// whole frame through the Gray post effect at 40 % (a warm, paler picture). Shared by the
// ovrenderdemo tool and the GL test that probes the picture. The effects files must be in the
// working folder (the demo writes its textures and "effects.bin" there). Header-only.
#pragma once

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/ColladaNodeTypes.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/video/CPrimitiveStream.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZoneSceneNode.h"
#include "game/level/CZonesManager.h"
#include "game/render/CColladaLODSceneNode.h"
#include "game/render/CCustomSkyBoxSceneNode.h"
#include "game/render/CEffectsManager.h"
#include "game/render/CFpsParticleSystemSceneNode.h"
#include "game/render/LensFlareSceneNode.h"
#include "game/render/ShapeGeometry.h"
#include "tools/effectsfile/lib/EffectsFileWriter.h"
#include "tools/imagefiles/ImageFileWriters.h"
#include "tools/renderdemo/RenderDemo.h"

#include <cmath>
#include <cstring>
#include <fstream>

namespace renderdemo {

// A model-file mesh node ("daem") over a mesh built in code: what a sky's model is made of.
class CModelMeshNode : public scene::CMeshSceneNode
{
public:
    CModelMeshNode(const intrusive_ptr<scene::IMesh>& mesh, const core::vector3df& at)
        : CMeshSceneNode(mesh, -1, at, core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1))
    {
    }
    scene::E_SCENE_NODE_TYPE getType() const override { return collada::ESNT_DAE_MESH; }
};

const video::SColor Zenith(40, 70, 160, 255);
const video::SColor Horizon(170, 200, 235, 255);
const video::SColor Ground(90, 110, 80, 255);
const video::SColor LodColours[3] = {video::SColor(40, 190, 60, 255), video::SColor(230, 210, 40, 255),
                                     video::SColor(210, 40, 40, 255)};
// Where the three models stand, nearest first (the camera is at Eye).
const core::vector3df Eye(0, 4, -20);
const core::vector3df ModelPlaces[3] = {{-10, -4, 10}, {2, -4, 65}, {22, -4, 160}};
const core::vector3df SunPlace(150, 110, 300);
const core::vector3df FirePlace(-3, -4, 12);
const char* const FireEffect = "camp_fire";
const f32 GrayAmount = 0.4f;

class CWorldScene : public CLevelScene
{
public:
    using CLevelScene::CLevelScene;
    ~CWorldScene() override
    {
        Effects.reset();
        CFpsParticleSystemSceneNode::m_bInterrupt = SavedInterrupt;
    }

    // False (with the reason) when a piece cannot be made.
    bool build(std::string& error)
    {
        if (!start(Eye, core::vector3df(0, 2, 40))) {
            error = "the level has no post effects";
            return false;
        }
        // Level of detail by the squared distance: level 0 up to 55, level 1 from 45 to 105,
        // level 2 from 95 on.
        Level->m_lodTable[1] = 45 * 45;
        Level->m_lodTable[10] = 55 * 55;
        Level->m_lodTable[2] = 95 * 95;
        Level->m_lodTable[11] = 105 * 105;
        // The near zone holds the camera; the far one lies behind an opening at z = 100 as
        // wide as the ground, so sight reaches it through that portal.
        CZone* near = addZone(1, core::aabbox3df(-400, -50, -400, 400, 300, 100));
        CZone* far = addZone(2, core::aabbox3df(-400, -50, 100, 400, 300, 600));
        addPortal(near, far, 100.0f);
        addBox(core::vector3df(0, -5, -30), core::vector3df(400, 2, 400), Ground, near->m_sceneNode);
        for (int i = 0; i < 3; ++i)
            Models[i] = addModel(ModelPlaces[i], i == 2 ? far->m_sceneNode : near->m_sceneNode);
        if (!addSky(error) || !addFlare(error) || !addFire(near->m_sceneNode, error))
            return false;
        auto* gray = static_cast<PostEffects::EffectParamGray*>(effects()->m_effects[PostEffects::EFFECT_GRAY]);
        gray->timeFactor = GrayAmount;
        gray->color_add.set(1.0f, 0.95f, 0.8f);
        return true;
    }

    // Frames at 33 ms steps (the level of detail steps once a frame, the particles fill in),
    // the last one returned.
    intrusive_ptr<video::CImage> run(int frames, int effect = PostEffects::EFFECT_GRAY)
    {
        intrusive_ptr<video::CImage> shot;
        for (int i = 0; i < frames; ++i) {
            Now += 33;
            shot = draw(effect, Now);
        }
        return shot;
    }

    CColladaRootLODSceneNode* model(int i) const { return Models[i]; }
    LensFlareSceneNode* flare() const { return Flare; }
    CCustomSkyBoxSceneNode* sky() const { return Sky; }
    scene::ISceneNode* fire() const { return Fire; }
    const std::vector<CFpsParticleSystemSceneNode*>& fireSystems() const { return FireSystems; }

    // Where a world point lands on the screen (x right, y down), through the camera's matrices.
    SPoint project(const core::vector3df& p) const
    {
        const core::CMatrix4<f32> m = Camera->getProjectionMatrix() * Camera->getViewMatrix();
        f32 v[4] = {p.X, p.Y, p.Z, 1.0f};
        f32 out[4];
        for (int r = 0; r < 4; ++r)
            out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
        const f32 x = out[0] / out[3], y = out[1] / out[3];
        return SPoint{int((x * 0.5f + 0.5f) * ScreenWidth), int((0.5f - y * 0.5f) * ScreenHeight)};
    }

private:
    CZone* addZone(int id, const core::aabbox3df& box)
    {
        auto zone = std::make_unique<CZone>(id);
        zone->m_box = box;
        auto* node = new CZoneSceneNode(zone.get(), id);
        Manager->getRootSceneNode()->addChild(node);
        node->drop();
        zone->m_sceneNode = node;
        return Level->GetZonesManager()->AddZone(std::move(zone));
    }

    // An open portal in the plane z = at joining two zones, spanning the zones' width and height.
    void addPortal(CZone* a, CZone* b, f32 at)
    {
        auto portal = std::make_unique<CZonePortal>(1);
        portal->m_zoneA = a;
        portal->m_zoneB = b;
        portal->m_zoneAId = a->m_id;
        portal->m_zoneBId = b->m_id;
        portal->m_corners[0] = core::vector3df(400, 300, at);
        portal->m_corners[1] = core::vector3df(400, -50, at);
        portal->m_corners[2] = core::vector3df(-400, -50, at);
        portal->m_corners[3] = core::vector3df(-400, 300, at);
        portal->m_centre = core::vector3df(0, 125, at);
        portal->m_normal = core::vector3df(0, 0, 1);
        portal->m_distance = at;
        portal->m_box = core::aabbox3df(-400, -50, at - 0.1f, 400, 300, at + 0.1f);
        CZonePortal* added = Level->GetZonesManager()->AddPortal(std::move(portal));
        a->AddPortal(added);
        b->AddPortal(added);
    }

    CColladaRootLODSceneNode* addModel(const core::vector3df& at, scene::ISceneNode* parent)
    {
        auto* root = new CColladaRootLODSceneNode(collada::CColladaDatabase(), Level->GetLodTable());
        parent->addChild(root);
        root->drop();
        root->setPosition(at);
        static const char* const names[3] = {"tower_LOD0", "tower_LOD1", "tower_LOD2"};
        for (int level = 0; level < 3; ++level) {
            // Coarser levels are lower and plainer; all are tall enough to see far away.
            const f32 width = 4.0f + 2.0f * level;
            // Boxes stand along +z: a quarter turn about x stands them up along +y.
            CBoxSceneNode* b = addBox(core::vector3df(0, 0, 0), core::vector3df(width, width, 10),
                                      LodColours[level], root, names[level]);
            b->setRotation(core::quaternion(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)));
        }
        root->initLods();
        return root;
    }

    // The sky's model: one mesh node over a cube of 300 around its origin, vertex colours from
    // the horizon (below) to the zenith (above).
    bool addSky(std::string& error)
    {
        intrusive_ptr<video::CMaterial> materials[2];
        shape::InitMaterials(Driver, materials);
        intrusive_ptr<video::CVertexStreams> streams = shape::CreateStreams(Driver, 8);
        shape::SVertex* v = shape::Vertices(*streams);
        for (int i = 0; i < 8; ++i) {
            const f32 x = (i & 1) ? 300.f : -300.f, y = (i & 2) ? 300.f : -60.f, z = (i & 4) ? 300.f : -300.f;
            v[i].Position[0] = x, v[i].Position[1] = y, v[i].Position[2] = z;
            v[i].Colour = (i & 2) ? Zenith : Horizon;
        }
        static const u16 faces[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 2, 6, 0, 6, 4,
                                      1, 5, 7, 1, 7, 3, 2, 3, 7, 2, 7, 6, 0, 4, 5, 0, 5, 1};
        intrusive_ptr<video::IBuffer> indices = shape::CreateIndexBuffer(Driver, sizeof faces);
        std::memcpy(indices->getData(), faces, sizeof faces);
        intrusive_ptr<scene::CMeshBuffer> buffer(new scene::CMeshBuffer(
            streams, video::CPrimitiveStream(indices, video::EPT_TRIANGLES, 0, 36, 0, 8, video::EIT_16BIT), 0));
        intrusive_ptr<scene::CMesh> mesh(new scene::CMesh());
        mesh->addMeshBuffer(buffer, materials[0], nullptr);
        mesh->recalculateBoundingBox();
        auto* root = new collada::CRootSceneNode(collada::CColladaDatabase());
        auto* node = new CModelMeshNode(mesh, core::vector3df(0, 0, 0));
        root->addChild(node);
        node->drop();
        Sky = new CCustomSkyBoxSceneNode(root, 100);
        root->drop();
        Manager->getGlobalRootNode()->addChild(Sky);
        Sky->drop();
        if (!Sky->getModelRoot()) {
            error = "no sky model";
            return false;
        }
        return true;
    }

    // A soft round spot of the colour, alpha falling from the centre.
    intrusive_ptr<video::CImage> spot(int size, const video::SColor& c, f32 hardness)
    {
        intrusive_ptr<video::CImage> image = Driver->getTextureManager()->createImage(
            video::EPF_R8G8B8A8, core::dimension2d<int>(size, size));
        if (!image || !image->getData())
            return nullptr;
        u8* p = image->getData();
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x, p += 4) {
                const f32 dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
                const f32 r = std::sqrt(dx * dx + dy * dy);
                const f32 a = r >= 1 ? 0.f : std::pow(1.f - r, hardness);
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = u8(a * 255.f + 0.5f);
            }
        return image;
    }

    bool addFlare(std::string& error)
    {
        std::vector<intrusive_ptr<video::ITexture>> textures;
        const f32 hardness[4] = {0.8f, 2.0f, 0.3f, 1.2f};
        for (int i = 0; i < 4; ++i) {
            const std::string name = "flare" + std::to_string(i) + ".rgba";
            intrusive_ptr<video::CImage> image = spot(64, video::SColor(255, 255, 255, 255), hardness[i]);
            intrusive_ptr<video::ITexture> t =
                image ? Driver->getTextureManager()->addTexture(name.c_str(), image, false, video::ETL_LINEAR)
                      : nullptr;
            if (!t) {
                error = "cannot make " + name;
                return false;
            }
            textures.push_back(t);
        }
        Flare = new LensFlareSceneNode(-1);
        Manager->getGlobalRootNode()->addChild(Flare);
        Flare->drop();
        Flare->setPosition(SunPlace);
        if (!Flare->Init(textures, true, 24.0f)) {
            error = "the lens flare did not start";
            return false;
        }
        return true;
    }

    // "effects.bin" with one fire effect (rising orange spots fading out), written into the
    // working folder with its texture and read back through the library.
    bool addFire(scene::ISceneNode* parent, std::string& error)
    {
        namespace ef = effectsfile;
        ef::SEffect fire{FireEffect, {}};
        ef::SSystem s;
        s.name = "flames";
        s.emitter.centre[0] = 0, s.emitter.centre[1] = 1, s.emitter.centre[2] = 0;
        s.emitter.size[0] = 2, s.emitter.size[1] = 1, s.emitter.size[2] = 2;
        s.emitter.direction[0] = 0, s.emitter.direction[1] = 0.004f, s.emitter.direction[2] = 0;
        s.emitter.minParticlesPerSecond = 40;
        s.emitter.maxParticlesPerSecond = 60;
        s.emitter.width = s.emitter.height = 1.5f;
        s.emitter.minStartColour = 0xFFFF8020u;
        s.emitter.maxStartColour = 0xFFFFC040u;
        s.emitter.minLifeTime = 800;
        s.emitter.maxLifeTime = 1200;
        s.emitter.maxAngleXY = 10;
        s.affectors = {ef::SAffector::FadeOut(0x00000000u, 60, 100)};
        s.texture = "fire_spot.tga";
        s.material = "Unlit Textured Blend";
        fire.systems.push_back(s);
        const ef::Bytes bytes = ef::WriteEffectsFile({fire});
        std::ofstream("effects.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!writeSpot("fire_spot.tga")) {
            error = "cannot write fire_spot.tga";
            return false;
        }
        Effects.reset(new CEffectsManager());
        if (Effects->Deserialize("effects.bin") != 0) {
            error = "effects.bin was not read";
            return false;
        }
        CMemoryStream* stream = Effects->GetEffectStream(FireEffect);
        Fire = new scene::CEmptySceneNode(-1);
        parent->addChild(Fire);
        Fire->drop();
        Fire->setPosition(FirePlace);
        CFpsParticleSystemSceneNode::m_bInterrupt = false;
        if (!stream || CEffectsManager::CreateEffectSystems(*stream, Fire, &FireSystems) != 1) {
            error = "the fire effect was not built";
            return false;
        }
        return true;
    }

    // A white TGA spot (the particles take their colour from the emitter).
    static bool writeSpot(const char* name)
    {
        ov::tools::STGAFile f;
        const int size = 32;
        f.Width = f.Height = size;
        f.BitsPerPixel = 32;
        f.Descriptor = 8; // eight alpha bits
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const f32 dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
                const f32 r = std::sqrt(dx * dx + dy * dy);
                const u8 a = u8(r >= 1 ? 0 : (1 - r) * 255);
                f.Data.insert(f.Data.end(), {255, 255, 255, a});
            }
        const ov::tools::ImageBytes bytes = ov::tools::writeTGA(f);
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return bool(out);
    }

    CColladaRootLODSceneNode* Models[3] = {};
    CCustomSkyBoxSceneNode* Sky = nullptr;
    LensFlareSceneNode* Flare = nullptr;
    scene::ISceneNode* Fire = nullptr;
    std::vector<CFpsParticleSystemSceneNode*> FireSystems;
    std::unique_ptr<CEffectsManager> Effects;
    u32 Now = 0;
    bool SavedInterrupt = CFpsParticleSystemSceneNode::m_bInterrupt;
};

} // namespace renderdemo
