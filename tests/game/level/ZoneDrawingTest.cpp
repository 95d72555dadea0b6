// What a loaded level draws of its zones through the game's scene manager: every zone's objects
// hang under a zone node that starts hidden, is shown only while the visibility pass sees its
// zone, and culls what hangs under it against the frusta the zone is seen through, which the
// doorways narrow. The four-room level of the level writer (doorways at x = 20, 40 and 60, the
// last one shut), a real engine camera, test nodes standing in the rooms.
#include "engine/scene/CCameraSceneNode.h"
#include "game/app/AppGlobals.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZoneSceneNode.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "game/render/CVeskSceneManager.h"
#include "game/weapons/CWeaponManager.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/game/render/RenderTestSupport.h"
#include "tools/golfile/lib/GolSamples.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/levelfile/lib/LevelWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>
#include <string>

using namespace vantry;

namespace {

// A thing of one unit in a room, culled by its box like the game's models.
struct SZoneDrawingThing
{
    const char* name;
    int room;
    core::vector3df position;
};

const SZoneDrawingThing ZoneDrawingThings[] = {
    {"bay", 1, {12, 0, 1.5f}},            // ahead in the camera's room
    {"bay-side", 1, {5, 10, 1.5f}},       // beside the camera, by the side wall
    {"corridor", 2, {30, 0, 1.5f}},       // in line with the first doorway
    {"corridor-side", 2, {38, 8, 1.5f}},  // in the camera's view from the bay, but behind the wall
    {"armoury", 3, {50, 0, 1.5f}},        // through both doorways
    {"control", 4, {70, 0, 1.5f}},        // behind the shut door
};

struct ZoneDrawing : ::testing::Test
{
    ZoneDrawing() : Driver((vantry::init(), new test::CTargetDriver(&Log)), false)
    {
        Manager = new CVeskSceneManager(Driver.get(), nullptr, nullptr, nullptr, nullptr);
        OldManager = g_sceneManager;
        g_sceneManager = Manager;
        Materials.reset(new test::SMaterials(Driver.get()));
        Level.reset(new CLevel());
        Level->SetSceneManager(Manager);
        const levelfile::Bytes file = levelfile::WriteLevel(levelfile::FourRooms());
        Level->LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "rooms.lvc");
        while (Level->LoadStep()) {
        }
        Zones = Level->GetZonesManager();
        Zones->Init();
        for (int r = 1; r <= 4; ++r)
            Level->GetRoomFromID(r)->m_box = core::aabbox3df(20.0f * float(r - 1), -15, 0, 20.0f * float(r), 15, 4);
        // The game camera's lens on a 1024 x 600 screen, with the clip distances it applies.
        Camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(1, 0, 0), false);
        Manager->getRootSceneNode()->addChild(Camera);
        Camera->drop();
        Camera->setUpVector(core::vector3df(0, 0, 1));
        Camera->setAspectRatio(1024.0f / 600.0f);
        Camera->setFOV(CGameCamera::FovToRadians(80.0f));
        Camera->setNearValue(CGameCamera::ZNEAR);
        Camera->setFarValue(400.0f);
        Manager->setActiveCamera(Camera);
        for (const SZoneDrawingThing& t : ZoneDrawingThings) {
            test::CTestNode* node = new test::CTestNode(t.name, &Log);
            Level->GetRoomFromID(t.room)->m_sceneNode->addChild(node);
            node->drop();
            node->Box = core::aabbox3df(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
            node->setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
            node->setPosition(t.position);
            node->updateAbsolutePosition(false);
            test::SFiling f;
            f.Pass = scene::ESNRP_SOLID;
            f.Material = Materials->solid(t.name);
            node->Filings.push_back(f);
        }
    }
    ~ZoneDrawing() override
    {
        Level.reset();
        g_sceneManager = OldManager;
        Manager->drop();
    }
    // One frame seen from `eye` towards `target`: the names of the things drawn.
    std::set<std::string> Frame(const core::vector3df& eye, const core::vector3df& target)
    {
        Camera->setPosition(eye);
        Camera->updateAbsolutePosition(false);
        Camera->setTarget(target);
        Log.clear();
        Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        std::set<std::string> drawn;
        for (const std::string& line : Log)
            if (line.compare(0, 5, "draw ") == 0)
                drawn.insert(line.substr(5));
        return drawn;
    }

    test::Trace Log;
    intrusive_ptr<test::CTargetDriver> Driver;
    CVeskSceneManager* Manager = nullptr;
    scene::CSceneManager* OldManager = nullptr;
    std::unique_ptr<test::SMaterials> Materials;
    std::unique_ptr<CLevel> Level;
    CZonesManager* Zones = nullptr;
    scene::CCameraSceneNode* Camera = nullptr;
};

TEST_F(ZoneDrawing, EveryZoneHasAZoneNodeHiddenUntilTheVisibilityPassShowsIt)
{
    for (const auto& zone : Zones->GetZones()) {
        ASSERT_NE(nullptr, dynamic_cast<CZoneSceneNode*>(zone->m_sceneNode)) << "zone " << zone->m_id;
        EXPECT_EQ(zone.get(), static_cast<CZoneSceneNode*>(zone->m_sceneNode)->GetZone());
        EXPECT_FALSE(zone->m_sceneNode->isVisible()) << "zone " << zone->m_id << " before any pass";
    }
    Frame({5, 0, 1.5f}, {100, 0, 1.5f});
    for (const auto& zone : Zones->GetZones())
        EXPECT_EQ(zone->m_visible, zone->m_sceneNode->isVisible()) << "zone " << zone->m_id;
}

struct SZoneDrawingCase
{
    const char* view;
    core::vector3df eye;
    core::vector3df target;
    std::set<std::string> drawn;
};

TEST_F(ZoneDrawing, ThingsAreDrawnWhereTheCameraSeesThemThroughTheDoorways)
{
    const SZoneDrawingCase cases[] = {
        {"down the row from the bay", {5, 0, 1.5f}, {100, 0, 1.5f}, {"bay", "corridor", "armoury"}},
        {"at the bay's side wall", {5, 0, 1.5f}, {5, 100, 1.5f}, {"bay-side"}},
        {"down the row from the corridor", {25, 0, 1.5f}, {100, 0, 1.5f}, {"corridor", "corridor-side", "armoury"}},
        {"back along the row from the corridor", {35, 0, 1.5f}, {-100, 0, 1.5f}, {"bay", "corridor"}},
        {"at the shut door from the armoury", {45, 0, 1.5f}, {100, 0, 1.5f}, {"armoury"}},
    };
    for (const SZoneDrawingCase& c : cases) {
        // Each view as a camera teleported there.
        Zones->TeleportInZone(Zones->GetZoneFromPos(c.eye));
        EXPECT_EQ(c.drawn, Frame(c.eye, c.target)) << c.view;
    }
}

TEST_F(ZoneDrawing, TheRoomBehindTheDoorIsDrawnOnceTheDoorOpens)
{
    Zones->TeleportInZone(Level->GetRoomFromID(3));
    EXPECT_EQ(0u, Frame({45, 0, 1.5f}, {100, 0, 1.5f}).count("control"));
    Zones->FindPortal(3)->m_enabled = true;  // the level script's "EnablePortal"
    EXPECT_EQ(1u, Frame({45, 0, 1.5f}, {100, 0, 1.5f}).count("control"));
    Zones->FindPortal(3)->m_enabled = false;
    EXPECT_EQ(0u, Frame({45, 0, 1.5f}, {100, 0, 1.5f}).count("control"));
}

TEST_F(ZoneDrawing, AfterTheLevelItsZoneNodesStayInTheSceneHiddenAndNamingNoZone)
{
    Frame({5, 0, 1.5f}, {100, 0, 1.5f});
    std::vector<CZoneSceneNode*> nodes;
    for (const auto& zone : Zones->GetZones())
        nodes.push_back(static_cast<CZoneSceneNode*>(zone->m_sceneNode));
    ASSERT_TRUE(nodes[0]->isVisible());
    Level.reset();
    for (CZoneSceneNode* node : nodes) {
        ASSERT_EQ(Manager->getRootSceneNode(), node->getParent()) << "the scene tree keeps it";
        EXPECT_EQ(nullptr, node->GetZone());
        EXPECT_FALSE(node->isVisible());
    }
    // A frame of the whole scene (the menus draw one behind their 3D backgrounds) passes them.
    EXPECT_TRUE(Frame({5, 0, 1.5f}, {100, 0, 1.5f}).empty());
}

// What belongs to no zone hangs straight under the scene's root (the weapon manager's root with
// the held gun, a shot in flight) or under the global root (pooled objects): each is drawn where
// the camera sees it, whichever zone the walk saw last, here the armoury seen down the row
// through two doorways whose narrow view leaves out the gun, low and to the right, and the shot
// beside the bay's wall. A thing in the bay beside the doorway stays culled by the bay's view.
TEST_F(ZoneDrawing, WhatBelongsToNoZoneIsDrawnWhereverTheCameraSeesIt)
{
    CWeaponManager weapons(nullptr);
    ASSERT_NE(nullptr, weapons.GetWeaponRoot());
    const core::vector3df eye(5, 0, 1.5f);
    weapons.GetWeaponRoot()->setPosition(eye);  // the aim origin, as each frame of play sets it
    struct SThing
    {
        const char* name;
        scene::ISceneNode* parent;
        core::vector3df position;
    };
    const SThing things[] = {
        {"gun", weapons.GetWeaponRoot(), {0.4f, -0.2f, -0.2f}},
        {"shot", Manager->getRootSceneNode(), {15, 5, 1.5f}},
        {"pooled", Manager->getGlobalRootNode(), {15, -5, 1.5f}},
    };
    for (const SThing& t : things) {
        test::CTestNode* node = new test::CTestNode(t.name, &Log);
        t.parent->addChild(node);
        node->drop();
        node->Box = core::aabbox3df(-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f);
        node->setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
        node->setPosition(t.position);
        test::SFiling f;
        f.Pass = scene::ESNRP_SOLID;
        f.Material = Materials->solid(t.name);
        node->Filings.push_back(f);
    }
    Manager->getRootSceneNode()->updateAbsolutePosition(true);
    for (scene::ISceneNode& child : Manager->getRootSceneNode()->getChildren())
        child.updateAbsolutePosition(true);
    weapons.GetWeaponRoot()->updateAbsolutePosition(true);
    for (scene::ISceneNode& child : weapons.GetWeaponRoot()->getChildren())
        child.updateAbsolutePosition(true);
    Zones->TeleportInZone(Zones->GetZoneFromPos(eye));
    const std::set<std::string> drawn = Frame(eye, {100, 0, 1.5f});
    ASSERT_EQ(1u, drawn.count("armoury")) << "the last zone is seen through the doorways";
    for (const SThing& t : things)
        EXPECT_EQ(1u, drawn.count(t.name)) << t.name;
    EXPECT_EQ(0u, drawn.count("corridor-side")) << "the corridor's things stay behind its doorway";
}

// An object of the level's pools with a model of its own (a shot, an effect) hangs in the scene
// as soon as the pool builds it: taken from the pool and placed in the open, in view of the
// camera, it is drawn although it never joined a zone; given back, it is hidden.
TEST_F(ZoneDrawing, APooledObjectWithItsOwnModelIsDrawnWithoutAZone)
{
    constexpr int kShotTemplate = 610;
    test::Trace* log = &Log;
    test::SMaterials* materials = Materials.get();
    int built = 0;
    // The model builder stands in for the model files: each object's model is one test node.
    const ObjectSceneBuilder previous = SetObjectSceneBuilder([&](const char*) -> scene::ISceneNode* {
        const std::string name = "shot" + std::to_string(built++);
        test::CTestNode* node = new test::CTestNode(name.c_str(), log);
        node->Box = core::aabbox3df(-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f);
        node->setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
        test::SFiling f;
        f.Pass = scene::ESNRP_SOLID;
        f.Material = materials->solid("shot");
        node->Filings.push_back(f);
        return node;
    });
    auto mesh = std::make_shared<CComponentMesh>();
    mesh->m_fileName = "weapons/shot.bdae";
    const std::vector<unsigned char> bytes = golfile::WriteLibrary(
        {{kShotTemplate, "shot", {}, {{0, true, golfile::BaseRecord(-1, 0.0f)}, {1, true, mesh}}}});
    CGameObjectManager library(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{kShotTemplate, -1, 2, 0}};
    Level->Create(&pools, &library);
    Level->RequestElementById(kShotTemplate);
    Level->InitPools(0, 1);
    ASSERT_EQ(2, built) << "the pool builds its two shots while the level loads";

    CGameObject* shot = Level->GetElementById(kShotTemplate);
    ASSERT_NE(nullptr, shot);
    ASSERT_NE(nullptr, shot->GetSceneNode());
    EXPECT_EQ(nullptr, shot->GetZone());
    EXPECT_EQ(Manager->getGlobalRootNode(), shot->GetSceneNode()->getParent());
    const std::string name = shot->GetSceneNode()->getName();
    shot->SetPosition({15, -5, 1.5f});  // in the bay, ahead of the camera
    Manager->getGlobalRootNode()->updateAbsolutePosition(true);
    for (scene::ISceneNode& child : Manager->getGlobalRootNode()->getChildren())
        child.updateAbsolutePosition(true);
    const core::vector3df eye(5, 0, 1.5f);
    Zones->TeleportInZone(Zones->GetZoneFromPos(eye));
    std::set<std::string> drawn = Frame(eye, {100, 0, 1.5f});
    EXPECT_EQ(1u, drawn.count(name)) << "the shot handed out is drawn";
    const auto shotsDrawn = [](const std::set<std::string>& names) {
        return std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.compare(0, 4, "shot") == 0; });
    };
    EXPECT_EQ(1, shotsDrawn(drawn)) << "the shot still in the pool is not";

    shot->ReqInvalidate();
    drawn = Frame(eye, {100, 0, 1.5f});
    EXPECT_EQ(0, shotsDrawn(drawn)) << "given back, it is hidden";
    Level->DestroyPools();
    SetObjectSceneBuilder(previous);
}

} // namespace

namespace {

// The level's debug layer over the same rooms: with the entities' debug flag set, a level frame
// fills each portal's quad in green after the scene (two triangles over its four corners), and
// nothing of it without the flag.
TEST_F(ZoneDrawing, TheDebugLayerFillsEveryPortalsQuadWhileEntitiesAreDebugged)
{
    Camera->setPosition({5, 0, 1.5f});
    Camera->updateAbsolutePosition(false);
    Camera->setTarget({100, 0, 1.5f});
    const auto portalTriangles = [&]() {
        std::set<std::vector<float>> seen;
        for (const test::CRecordingDriver::SDraw& d : Driver->Draws) {
            if (d.Positions.size() != 3)
                continue;
            std::vector<float> xs;
            for (const core::vector3df& p : d.Positions)
                xs.push_back(std::round(p.X));
            seen.insert(xs);
        }
        return seen;
    };
    for (bool debug : {false, true}) {
        CLevel::s_bDebugEntities = debug;
        Driver->Draws.clear();
        Level->Render();
        CLevel::s_bDebugEntities = false;
        const std::set<std::vector<float>> triangles = portalTriangles();
        for (float x : {20.0f, 40.0f, 60.0f}) {
            const std::vector<float> flat = {x, x, x};  // a doorway's quad lies in its wall x = const
            EXPECT_EQ(debug ? 1u : 0u, triangles.count(flat)) << "portal at x " << x << (debug ? " with" : " without")
                                                              << " the debug flag";
        }
    }
}

} // namespace
