#include "game/app/Platform.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZoneSceneNode.h"
#include "game/level/CZonesManager.h"
#include "game/render/CVeskSceneManager.h"
#include "game/render/PostEffectMaterials.h"
#include "game/render/PostEffects.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/game/render/RenderTestSupport.h"

#include "engine/io/CAttributes.h"
#include "engine/video/CMaterialRendererManager.h"

#include <gtest/gtest.h>

using namespace vantry;
using test::CTestCamera;
using test::CTestNode;
using test::Trace;

namespace {

// Materials named after their effect, so that the trace shows which slot drew; one renderer
// per driver.
PostEffectMaterialSource namedEffects()
{
    return [](video::IVideoDriver* driver, const char* name) {
        video::CMaterialRendererManager* m = driver->getMaterialRendererManager();
        intrusive_ptr<video::CMaterialRenderer> renderer =
            m->createPinkWireFrameMaterialRenderer("post effect test");
        return video::CMaterial::allocate(renderer, name, 0);
    };
}

// A camera whose field of view can be read back, as the engine's camera code reports.
class CFovCamera : public CTestCamera
{
public:
    using CTestCamera::CTestCamera;
    f32 getFOV() const override { return Fov; }
    void setFOV(f32 fov) override
    {
        Fov = fov;
        Fovs.push_back(fov);
    }
    scene::E_SCENE_NODE_TYPE getType() const override { return Type; }
    f32 Fov = 1.0f;
    std::vector<f32> Fovs;
    scene::E_SCENE_NODE_TYPE Type = scene::ESNT_CAMERA;
};

struct GameFrame : ::testing::Test
{
    GameFrame()
        : Driver((vantry::init(), new test::CTargetDriver(&Log)), false),
          OldSource(SetPostEffectMaterialSource(namedEffects()))
    {
        Manager = new CVeskSceneManager(Driver.get(), nullptr, nullptr, nullptr, nullptr);
        OldManager = g_sceneManager;
        g_sceneManager = Manager;
        Camera = new CFovCamera(&Log);
        Manager->getRootSceneNode()->addChild(Camera);
        Camera->drop();
        Manager->setActiveCamera(Camera);
        Materials.reset(new test::SMaterials(Driver.get()));
    }
    ~GameFrame() override
    {
        Level.reset();
        Platform::s_isOpenGLES2 = false;
        g_sceneManager = OldManager;
        Manager->drop();
        SetPostEffectMaterialSource(OldSource);
    }
    void makeLevel(bool withPostEffects)
    {
        Platform::s_isOpenGLES2 = withPostEffects;
        Level.reset(new CLevel());
    }
    CTestNode* add(const char* name, s32 layer, scene::E_SCENE_NODE_RENDER_PASS pass,
                   scene::ISceneNode* parent = nullptr)
    {
        CTestNode* node = new CTestNode(name, &Log);
        (parent ? parent : Manager->getGlobalRootNode())->addChild(node);
        node->drop();
        node->setRenderingLayer(layer);
        test::SFiling f;
        f.Pass = pass;
        f.Material = Materials->solid(name);
        node->Filings.push_back(f);
        return node;
    }
    Trace frame()
    {
        Log.clear();
        Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        return Log;
    }

    Trace Log;
    intrusive_ptr<test::CTargetDriver> Driver;
    PostEffectMaterialSource OldSource;
    CVeskSceneManager* Manager = nullptr;
    scene::CSceneManager* OldManager = nullptr;
    CFovCamera* Camera = nullptr;
    std::unique_ptr<test::SMaterials> Materials;
    std::unique_ptr<CLevel> Level;
};

struct SOrderCase
{
    const char* name;
    bool level;
    int effect; // -1 none
    bool refraction;
    Trace expected;
};

const SOrderCase OrderCases[] = {
    {"no post effects", false, -1, true,
     {"camera", "draw world", "camera", "draw gun"}},
    {"no effect active", true, -1, false,
     {"camera", "draw world", "camera", "draw gun"}},
    {"one pass", true, PostEffects::EFFECT_GRAY, false,
     {"bind RTT_1", "clear 2", "camera", "draw world", "camera", "draw gun", "2d begin", "quad Gray",
      "2d end"}},
    {"two passes", true, PostEffects::EFFECT_FILTER, false,
     {"bind RTT_1", "clear 2", "camera", "draw world", "bind RTT_2", "2d begin", "quad Filter", "2d end",
      "camera", "draw gun", "2d begin", "quad Null", "2d end"}},
    {"refraction forces Null", true, -1, true,
     {"bind RTT_1", "clear 2", "camera", "draw world", "bind RTT_2", "2d begin", "quad Null", "2d end",
      "camera", "draw glass", "camera", "draw gun", "2d begin", "quad Null", "2d end"}},
    {"refraction with a one-pass effect", true, PostEffects::EFFECT_GRAY, true,
     {"bind RTT_1", "clear 2", "camera", "draw world", "bind RTT_2", "2d begin", "quad Null", "2d end",
      "camera", "draw glass", "camera", "draw gun", "2d begin", "quad Gray", "2d end"}},
};

TEST_F(GameFrame, FrameOrderAroundThePostEffects)
{
    for (const SOrderCase& c : OrderCases) {
        SCOPED_TRACE(c.name);
        Level.reset();
        Manager->clear();
        Manager->getRootSceneNode()->addChild(Camera);
        makeLevel(c.level);
        add("world", 0, scene::ESNRP_SOLID);
        add("gun", CVeskSceneManager::LAYER_WEAPON, scene::ESNRP_SOLID);
        if (c.refraction)
            add("glass", CVeskSceneManager::LAYER_REFRACTION, scene::ESNRP_TRANSPARENT);
        PostEffects* effects = Level ? Level->GetPostEffects() : nullptr;
        ASSERT_EQ(c.level, effects != nullptr);
        if (effects && c.effect >= 0)
            effects->ActivateEffect(c.effect);
        const u32 depth = Driver->getRenderTargetCount();
        EXPECT_EQ(c.expected, frame());
        EXPECT_EQ(depth, Driver->getRenderTargetCount()) << "target stack balanced";
        if (effects) {
            EXPECT_EQ(c.effect, effects->GetActiveEffect()) << "a forced effect ends with its frame";
        }
    }
}

TEST_F(GameFrame, FlashAndNullFreezeCaptureOnceThenReuseThePicture)
{
    makeLevel(true);
    add("world", 0, scene::ESNRP_SOLID);
    PostEffects* effects = Level->GetPostEffects();
    for (int effect : {int(PostEffects::EFFECT_FLASH), int(PostEffects::EFFECT_NULL_FREEZE)}) {
        SCOPED_TRACE(effect);
        effects->ActivateEffect(effect);
        const char* quad = effect == PostEffects::EFFECT_FLASH ? "quad Flash" : "quad Gray";
        const Trace capture = {"bind RTT_1", "clear 2", "camera", "draw world", "2d begin", quad, "2d end"};
        const Trace reuse = {"camera", "draw world", "2d begin", quad, "2d end"};
        const u32 depth = Driver->getRenderTargetCount();
        EXPECT_EQ(capture, frame());
        EXPECT_EQ(reuse, frame());
        EXPECT_EQ(reuse, frame());
        effects->ActivateEffect(effect);
        EXPECT_EQ(capture, frame()) << "activating again captures anew";
        EXPECT_EQ(depth, Driver->getRenderTargetCount());
    }
}

TEST_F(GameFrame, WeaponsDrawWithAWiderFieldOfViewThatIsRestored)
{
    add("gun", CVeskSceneManager::LAYER_WEAPON, scene::ESNRP_AUTOMATIC);
    Camera->Fov = 1.0f;
    frame();
    ASSERT_EQ(2u, Camera->Fovs.size());
    EXPECT_EQ(1.0f + CGameCamera::DEFAULT_WEAPONS_FOV_DIFF_RAD, Camera->Fovs[0]);
    EXPECT_EQ(1.0f, Camera->Fovs[1]);

    // A camera of another kind keeps the scene's field of view.
    Camera->Fovs.clear();
    Camera->Type = scene::E_SCENE_NODE_TYPE(scene::makeSceneNodeTypeCode('x', 'c', 'a', 'm'));
    EXPECT_EQ((Trace{"camera", "camera", "draw gun"}), frame());
    EXPECT_TRUE(Camera->Fovs.empty());
}

struct SRouteCase
{
    s32 layer;
    scene::E_SCENE_NODE_RENDER_PASS pass;
    int list; // 0 base, 1 refraction solid, 2 refraction transparent, 3 weapon solid, 4 weapon transparent
};
const SRouteCase RouteCases[] = {
    {0, scene::ESNRP_SOLID, 0},
    {10000, scene::ESNRP_SOLID, 1},
    {10000, scene::ESNRP_TRANSPARENT, 2},
    {10000, scene::ESNRP_AUTOMATIC, 2},
    {10001, scene::ESNRP_SOLID, 3},
    {10001, scene::ESNRP_AUTOMATIC, 4},
    {10001, scene::ESNRP_SHADOW_CASTER, 0},
    {10000, scene::ESNRP_SKY_BOX, 0},
    {20000, scene::ESNRP_SOLID, 0},
};

TEST_F(GameFrame, LayersRouteIntoTheSpecialLists)
{
    for (const SRouteCase& c : RouteCases) {
        SCOPED_TRACE(testing::Message() << c.layer << " pass " << c.pass);
        CTestNode node("n");
        node.setRenderingLayer(c.layer);
        EXPECT_TRUE(Manager->registerNodeForRendering(&node, nullptr, nullptr, c.pass, nullptr,
                                                      scene::ESNRP_NODE_LAYER));
        const size_t sizes[5] = {0, Manager->getRefractionList(true).size(),
                                 Manager->getRefractionList(false).size(),
                                 Manager->getWeaponList(true).size(),
                                 Manager->getWeaponList(false).size()};
        for (int l = 1; l < 5; ++l)
            EXPECT_EQ(l == c.list ? 1u : 0u, sizes[l]) << "list " << l;
        Manager->drawAllRefraction(false);
        Manager->drawWeapons();
        Manager->clearDrawDebug();
        // Whatever reached the base lists is drawn and emptied by a subtree draw.
        Manager->drawNode(Manager->getGlobalRootNode());
    }
}

// Culling --------------------------------------------------------------------------------------

struct SCullCase
{
    const char* frusta; // "null", "empty", "one", "two"
    scene::E_CULLING_TYPE type;
    bool inside;   // the node lies in the first frustum
    bool culled;
};

const SCullCase CullCases[] = {
    {"null", scene::EAC_BOX, true, false},
    {"null", scene::EAC_BOX, false, true},
    {"empty", scene::EAC_BOX, true, true},
    {"empty", scene::EAC_FRUSTUM_BOX, true, true},
    {"empty", scene::EAC_FRUSTUM_BOX_3, true, true},
    {"empty", scene::EAC_OFF, true, false},
    {"empty", scene::EAC_FRUSTUM_SPHERE, true, false},
    {"one", scene::EAC_FRUSTUM_BOX, true, false},
    {"one", scene::EAC_FRUSTUM_BOX, false, true},
    {"one", scene::EAC_FRUSTUM_BOX_3, false, true},
    {"two", scene::EAC_FRUSTUM_BOX, false, false}, // the second frustum sees it
    {"two", scene::EAC_BOX, false, false},
};

TEST_F(GameFrame, CullingByTheCurrentFrusta)
{
    // First frustum: the test camera's (+Z). Second: the same turned to -Z.
    scene::SViewFrustum forward = *Camera->getViewFrustum();
    scene::SViewFrustum backward = forward;
    for (core::plane3d<f32>& p : backward.Planes) {
        p.Normal.Z = -p.Normal.Z;
    }
    backward.BoundingBox = core::aabbox3df(-110, -110, -110, 110, 110, 0);
    for (const SCullCase& c : CullCases) {
        SCOPED_TRACE(testing::Message() << c.frusta << " type " << c.type << " inside " << c.inside);
        std::vector<scene::SViewFrustum> frusta;
        if (std::string(c.frusta) == "one")
            frusta = {forward};
        if (std::string(c.frusta) == "two")
            frusta = {forward, backward};
        Manager->setCurrentFrusta(std::string(c.frusta) == "null" ? nullptr : &frusta);
        CTestNode node("n");
        node.setAutomaticCulling(c.type);
        node.setPosition(core::vector3df(0, 0, c.inside ? 50.0f : -50.0f));
        node.updateAbsolutePosition(false);
        EXPECT_EQ(c.culled, Manager->isCulled(&node));
        Manager->clearCurrentFrusta();
    }
}

TEST_F(GameFrame, ZoneNodesCullTheirObjectsAgainstTheirZonesFrusta)
{
    makeLevel(false);
    CZone* zone = Level->GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    CZoneSceneNode* zoneNode = new CZoneSceneNode(zone, 1);
    Manager->getRootSceneNode()->addChild(zoneNode);
    zoneNode->drop();
    CTestNode* inZone = add("crate", 0, scene::ESNRP_SOLID, zoneNode);
    inZone->setAutomaticCulling(scene::EAC_BOX);
    inZone->setPosition(core::vector3df(0, 0, 50));
    EXPECT_EQ((Trace{"camera", "draw crate"}), frame()) << "the zone is seen through the camera";
    EXPECT_EQ(1u, zone->m_frusta.size());

    // The zones go with the level: the manager forgets their frusta and falls back to the
    // camera's test.
    zoneNode->remove();
    Level.reset();
    EXPECT_EQ(nullptr, Manager->getCurrentFrusta());
}

TEST_F(GameFrame, ClearKeepsAnEmptyGlobalRoot)
{
    add("a", 0, scene::ESNRP_SOLID);
    Manager->clear();
    ASSERT_EQ(1u, Manager->getRootSceneNode()->getChildren().size());
    EXPECT_EQ(Manager->getGlobalRootNode(), &Manager->getRootSceneNode()->getChildren().front());
    EXPECT_TRUE(Manager->getGlobalRootNode()->getChildren().empty());
    EXPECT_STREQ("GlobalRoot", Manager->getGlobalRootNode()->getName());
}

// Light filter ---------------------------------------------------------------------------------

class CLightNode : public CTestNode
{
public:
    CLightNode(const char* name, Trace* log, f32 z, s32 layer) : CTestNode(name, log)
    {
        setPosition(core::vector3df(0, 0, z));
        setRenderingLayer(layer);
        Box = core::aabbox3df(0, 0, 0, 0, 0, 0);
        test::SFiling f;
        f.Pass = scene::ESNRP_LIGHT;
        Filings.push_back(f);
    }
};

struct SLightCase
{
    const char* name;
    std::vector<std::pair<f32, s32>> lights; // distance along +Z, layer
    Trace drawn;
};
const SLightCase LightCases[] = {
    {"one light stays", {{10, 0}}, {"draw L0"}},
    {"nearest world light and game lights", {{30, 0}, {10, 0}, {5, 20000}, {50, 20000}},
     {"draw L1", "draw L2", "draw L3"}},
    {"equal distance keeps the first", {{10, 0}, {10, 0}}, {"draw L0"}},
    {"only game lights, by distance", {{40, 20000}, {20, 20000}}, {"draw L1", "draw L0"}},
};

TEST_F(GameFrame, LightFilterKeepsTheNearestWorldLightAndTheGameLights)
{
    for (const SLightCase& c : LightCases) {
        SCOPED_TRACE(c.name);
        Manager->getGlobalRootNode()->removeAll();
        std::vector<CLightNode*> nodes;
        for (size_t i = 0; i < c.lights.size(); ++i) {
            const std::string name = "L" + std::to_string(i);
            CLightNode* l = new CLightNode(name.c_str(), &Log, c.lights[i].first, c.lights[i].second);
            Manager->getGlobalRootNode()->addChild(l);
            l->drop();
            l->updateAbsolutePosition(false);
            nodes.push_back(l);
        }
        Trace log = frame();
        log.erase(std::remove(log.begin(), log.end(), "camera"), log.end());
        EXPECT_EQ(c.drawn, log);
        // The first light drawn now stands at the fixed far point.
        const int first = c.drawn[0][6] - '0';
        EXPECT_EQ(CVeskSceneManager::FixedLightPosition, nodes[first]->getAbsolutePosition());
    }
}

} // namespace
