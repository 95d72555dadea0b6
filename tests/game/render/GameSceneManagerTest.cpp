/*
 * Checks the game's rendering, first on recording drivers and then on a real OpenGL ES device. The
 * recording tests compare traces of target binds, clears, camera renders and draws with expected
 * lists, and cover layer routing, culling, lights, the wiring of device and application, and
 * render textures. The picture tests draw demo scenes and compare pixels at known points. Scene
 * manager, material source, platform flag and scale factor are process-wide, so tests that replace
 * them put them back, and the order of setup and teardown matters.
 */
#include "engine/core/CVantryFactory.h"
#include "engine/core/IDevice.h"
#include "engine/core/InitSteps.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CTextureManager.h"
#include "game/app/Application.h"
#include "game/app/CCustomSceneNodeFactory.h"
#include "game/app/CCustomVantryFactory.h"
#include "game/app/Platform.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZoneSceneNode.h"
#include "game/level/CZonesManager.h"
#include "game/render/CEffectsManager.h"
#include "game/render/CFpsParticleSystemSceneNode.h"
#include "game/render/CRTTObject.h"
#include "game/render/CVeskSceneManager.h"
#include "game/render/PostEffectMaterials.h"
#include "game/render/PostEffects.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tests/game/render/RenderTestSupport.h"
#include "tools/renderdemo/RenderDemo.h"
#include "tools/renderdemo/WorldDemo.h"

#include <gtest/gtest.h>

#include <cstdio>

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
        // Keeps each value in order, so that a test can tell the widening from the restoring.
        Fovs.push_back(fov);
    }
    scene::E_SCENE_NODE_TYPE getType() const override { return Type; }
    f32 Fov = 1.0f;
    std::vector<f32> Fovs;
    // Can be changed, because the weapon pass treats the field of view differently by camera type.
    scene::E_SCENE_NODE_TYPE Type = scene::ESNT_CAMERA;
};

// A game scene manager on a recording driver, with an active camera and named effect materials.
// Members are destroyed in reverse order, so the materials go before the driver and the driver
// before the log it writes to.
struct GameFrame : ::testing::Test
{
    // The comma expression runs the engine's init before the driver is created. The false argument
    // makes the pointer take over the new driver's reference instead of adding one. The material
    // source is swapped here too, before any level can ask for its effects.
    GameFrame()
        : Driver((vantry::init(), new test::CTargetDriver(&Log)), false),
          OldSource(SetPostEffectMaterialSource(namedEffects()))
    {
        Manager = new CVeskSceneManager(Driver.get(), nullptr, nullptr, nullptr, nullptr);
        OldManager = g_sceneManager;
        // The global is pointed at this manager before a level exists and is put back in the
        // destructor.
        g_sceneManager = Manager;
        Camera = new CFovCamera(&Log);
        Manager->getRootSceneNode()->addChild(Camera);
        Camera->drop();
        Manager->setActiveCamera(Camera);
        Materials.reset(new test::SMaterials(Driver.get()));
    }
    ~GameFrame() override
    {
        // The level goes first, while the global scene manager is still this one, because ending a
        // level makes the manager forget the frusta of its zones. Only then are the global
        // restored and the manager dropped.
        Level.reset();
        Platform::s_isOpenGLES2 = false;
        g_sceneManager = OldManager;
        Manager->drop();
        SetPostEffectMaterialSource(OldSource);
    }
    // The flag has to be set before the level is built: with it off, the level has no post
    // effects. reset() constructs the new level before it deletes an old one, so a test that
    // builds several levels resets the pointer first.
    void makeLevel(bool withPostEffects)
    {
        Platform::s_isOpenGLES2 = withPostEffects;
        Level.reset(new CLevel());
    }
    // Adds a node that files itself for one pass with a material of its own name, under the global
    // root unless a parent is given. Layer and pass together decide which draw list it reaches.
    // The parent owns the node; the returned pointer is borrowed.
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
        // Clearing first limits the trace to this one frame, whatever setup or earlier frames have
        // logged.
        Log.clear();
        Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        return Log;
    }

    // Has to be declared before Driver, whose constructor call takes its address.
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
    // Adds a transparent node on the refraction layer.
    bool refraction;
    Trace expected;
};

// With no effect and no refraction the world and the gun are drawn without binding a texture. An
// effect binds RTT_1 for the world and ends in a quad. A one-pass quad comes after the gun and so
// covers it too; the two-pass Filter quad comes before the gun, and Null finishes the frame.
// Refraction copies the world with Null into RTT_2 before the glass is drawn. Without post effects
// the glass is not drawn at all.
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
        // The old level ends before the scene is cleared and before makeLevel() builds the next
        // one.
        Level.reset();
        Manager->clear();
        // clear() also took the camera off the root, so it is added again for each case.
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
        // The number of stacked render targets must be the same after the frame; a missing pop
        // would send later drawing into a texture.
        const u32 depth = Driver->getRenderTargetCount();
        EXPECT_EQ(c.expected, frame());
        EXPECT_EQ(depth, Driver->getRenderTargetCount()) << "target stack balanced";
        if (effects) {
            // In the case where refraction forces Null, the active effect must read -1 again
            // afterwards, or the next frame would start with an effect that nobody activated.
            EXPECT_EQ(c.effect, effects->GetActiveEffect()) << "a forced effect ends with its frame";
        }
    }
}

// Both effects work on a kept picture. The first frame after activation draws the world into RTT_1
// and then the quad; later frames draw the world without binding the texture and put the quad with
// the kept picture over it.
TEST_F(GameFrame, FlashAndNullFreezeCaptureOnceThenReuseThePicture)
{
    makeLevel(true);
    add("world", 0, scene::ESNRP_SOLID);
    PostEffects* effects = Level->GetPostEffects();
    for (int effect : {int(PostEffects::EFFECT_FLASH), int(PostEffects::EFFECT_NULL_FREEZE)}) {
        SCOPED_TRACE(effect);
        effects->ActivateEffect(effect);
        // The freeze slot uses the Gray effect, so its quad carries that name in the trace.
        const char* quad = effect == PostEffects::EFFECT_FLASH ? "quad Flash" : "quad Gray";
        const Trace capture = {"bind RTT_1", "clear 2", "camera", "draw world", "2d begin", quad, "2d end"};
        const Trace reuse = {"camera", "draw world", "2d begin", quad, "2d end"};
        const u32 depth = Driver->getRenderTargetCount();
        EXPECT_EQ(capture, frame());
        EXPECT_EQ(reuse, frame());
        EXPECT_EQ(reuse, frame());
        // Activating the effect that is already active must still discard the kept picture.
        effects->ActivateEffect(effect);
        EXPECT_EQ(capture, frame()) << "activating again captures anew";
        EXPECT_EQ(depth, Driver->getRenderTargetCount());
    }
}

// The weapon pass sets the field of view twice: first the scene's value plus the weapon
// difference, then the scene's own value again. Without the second call the widening would carry
// over into the next frame's world and grow with every frame.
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
// Layer 10000 is refraction and 10001 is weapons. On these layers only three passes are diverted:
// solid into the solid list, transparent and automatic into the transparent one. Shadow casters
// and sky boxes stay in the base lists even there, and so does every pass shown for another layer.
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
        // The node lives on the stack, so no list may still point at it when the iteration ends.
        CTestNode node("n");
        node.setRenderingLayer(c.layer);
        EXPECT_TRUE(Manager->registerNodeForRendering(&node, nullptr, nullptr, c.pass, nullptr,
                                                      scene::ESNRP_NODE_LAYER));
        // Slot 0 only keeps the indices equal to the case's list number. The base lists are not
        // measured: a base case shows by a successful registration with the four special lists
        // empty.
        const size_t sizes[5] = {0, Manager->getRefractionList(true).size(),
                                 Manager->getRefractionList(false).size(),
                                 Manager->getWeaponList(true).size(),
                                 Manager->getWeaponList(false).size()};
        for (int l = 1; l < 5; ++l)
            EXPECT_EQ(l == c.list ? 1u : 0u, sizes[l]) << "list " << l;
        // These draws empty the special lists. The next case counts on that, since it expects a
        // single entry in its own list and none in the others.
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
    // "null" sets no frusta, so the camera's own test decides; "empty" is a list with no frustum
    // in it, through which nothing is seen.
    const char* frusta; // "null", "empty", "one", "two"
    scene::E_CULLING_TYPE type;
    bool inside;   // the node lies in the first frustum
    bool culled;
};

// An empty list culls box-tested nodes even when they stand in front of the camera, but leaves
// nodes with culling off or with the sphere type alone. With several frusta a node is culled only
// if none of them sees it, so the node behind the camera is kept as soon as the backward frustum
// joins.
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
    // Negating Z in each normal, with the plane distances unchanged, mirrors the volume at z = 0.
    // The bounding box has to be mirrored with it, so it now runs from z = -110 to 0.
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
        // The manager gets a pointer to a local vector, which is why the frusta are cleared again
        // before the iteration ends.
        Manager->setCurrentFrusta(std::string(c.frusta) == "null" ? nullptr : &frusta);
        CTestNode node("n");
        node.setAutomaticCulling(c.type);
        node.setPosition(core::vector3df(0, 0, c.inside ? 50.0f : -50.0f));
        // No frame runs here, so the absolute position has to be brought up to date by hand;
        // otherwise the test would not see the node at 50 or -50.
        node.updateAbsolutePosition(false);
        EXPECT_EQ(c.culled, Manager->isCulled(&node));
        Manager->clearCurrentFrusta();
    }
}

TEST_F(GameFrame, ZoneNodesCullTheirObjectsAgainstTheirZonesFrusta)
{
    makeLevel(false);
    // The zones manager takes over the zone; the pointer kept here is valid only as long as the
    // level is.
    CZone* zone = Level->GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    CZoneSceneNode* zoneNode = new CZoneSceneNode(zone, 1);
    Manager->getRootSceneNode()->addChild(zoneNode);
    zoneNode->drop();
    CTestNode* inZone = add("crate", 0, scene::ESNRP_SOLID, zoneNode);
    inZone->setAutomaticCulling(scene::EAC_BOX);
    inZone->setPosition(core::vector3df(0, 0, 50));
    EXPECT_EQ((Trace{"camera", "draw crate"}), frame()) << "the zone is seen through the camera";
    // The single frustum is the camera's view, recorded in the zone during the frame.
    EXPECT_EQ(1u, zone->m_frusta.size());

    // The zones go with the level: the manager forgets their frusta and falls back to the
    // camera's test.
    zoneNode->remove();
    Level.reset();
    EXPECT_EQ(nullptr, Manager->getCurrentFrusta());
}

// clear() empties the scene down to the global root, which must exist and be usable at once,
// because new nodes are hung under it. The camera node is taken off as well.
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
    // A light without extent at distance z on the view axis, filed for the light pass only. Its
    // layer decides whether it counts as a world light or as a game light.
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
// Lights are named L0, L1 and so on in list order. Of the layer 0 lights only the nearest is kept:
// in the second case L1 at 10 wins over L0 at 30. Layer 20000 lights all stay and follow sorted by
// distance, L2 at 5 before L3 at 50. On equal distance the light registered first wins.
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
        // Removes the lights of the previous case, which would otherwise compete with the new
        // ones.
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
        // The camera's entries are the same in each case and say nothing about the lights, so they
        // are taken out before comparing.
        log.erase(std::remove(log.begin(), log.end(), "camera"), log.end());
        EXPECT_EQ(c.drawn, log);
        // The first light drawn now stands at the fixed far point.
        const int first = c.drawn[0][6] - '0';
        // Character 6 of "draw L1" is the digit, so the entry leads to nodes[1]. This works for
        // single-digit indices only.
        EXPECT_EQ(CVeskSceneManager::FixedLightPosition, nodes[first]->getAbsolutePosition());
    }
}

} // namespace

// How the game's rendering is wired in: a device made while the game's engine factory is
// installed gets the game scene manager, with the game's scene-node factory registered next to
// the default one and creating what it creates; the application creates the effects library
// at start, deletes it at the end, and freezes particle systems outside the game state.
namespace {

// Creates a device with the null driver while the game's engine factory is installed, then looks
// at what the device was given. The default node factory is at index 0 and the game's at index 1.
TEST(GameWiring, DeviceGetsTheGameSceneManagerWithTheGameNodeFactory)
{
    vantry::init();
    CVantryFactory* previous = CVantryFactory::s_instance;
    CCustomVantryFactory::Install();
    IDevice* device = createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 16, false,
                                   false, false, nullptr);
    // The static factory is restored before the first assertion, so that a failed one cannot leave
    // the game's factory installed for later tests.
    CVantryFactory::s_instance = previous;
    ASSERT_NE(device, nullptr);
    auto* manager = dynamic_cast<CVeskSceneManager*>(device->getSceneManager());
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->getRegisteredSceneNodeFactoryCount(), 2u);
    auto* factory = dynamic_cast<scene::CCustomSceneNodeFactory*>(manager->getSceneNodeFactory(1));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->getReferenceCount(), 1) << "the manager's list is its only owner";
    // The same nodes as the default factory, by type and by name.
    scene::ISceneNode* byType = factory->addSceneNode(scene::ESNT_EMPTY, manager->getRootSceneNode());
    ASSERT_NE(byType, nullptr);
    EXPECT_EQ(byType->getType(), scene::ESNT_EMPTY);
    EXPECT_EQ(byType->getParent(), manager->getRootSceneNode());
    // Equal counts show that the game's factory offers as many node types as the default one.
    EXPECT_EQ(factory->getCreatableSceneNodeTypeCount(),
              manager->getSceneNodeFactory(0)->getCreatableSceneNodeTypeCount());
    device->drop();
}

// A state that is nothing but its kind: it answers to exactly one kind and does no work, so that
// any change to the particle flag comes from the application itself.
class CKind : public vqGameState
{
public:
    explicit CKind(int kind) : m_kind(kind) {}
    bool isKindOf(int kind) const override { return kind == m_kind; }
    void Update() override {}
    void Render() override {}
    int m_kind;
};

TEST(GameWiring, ApplicationOwnsTheEffectsLibraryAndFreezesParticlesOutsideTheGame)
{
    Application* app = Application::GetInstance();
    // Without a device the start stops early (no texts), after the library exists.
    app->Init(nullptr);
    EXPECT_NE(CEffectsManager::Singleton, nullptr);

    app->PushState(new CKind(GSK_INGAME_MENU));
    // Starts from the opposite of the expected value, so that Update() has to change it for the
    // check to pass.
    CFpsParticleSystemSceneNode::m_bInterrupt = false;
    app->Update();
    EXPECT_TRUE(CFpsParticleSystemSceneNode::m_bInterrupt);
    app->ChangeState(new CKind(GSK_INGAME), true);
    app->Update();
    app->Update();
    // The menu state left the flag at true, so false here proves that the in-game state clears it
    // and does not merely leave it alone.
    EXPECT_FALSE(CFpsParticleSystemSceneNode::m_bInterrupt);

    app->Quit();
    EXPECT_EQ(CEffectsManager::Singleton, nullptr);
    Application::SelfDestroy();
    // The flag is static; particle systems in later tests would stay frozen if it were left set.
    CFpsParticleSystemSceneNode::m_bInterrupt = false;
}

} // namespace

namespace {

struct SSideCase
{
    int width, height, side;
    f32 u, v;
};
// The square texture's side is 32, 512 or 1024, the first of these that holds the larger
// dimension, so 33 already needs 512. The lower right UV is size / side: 20 / 32 = 0.625. A zero
// or negative width takes the whole screen, 1024 x 600, and 600 / 1024 = 0.5859375. The sides are
// powers of two, so the quotients are exact and can be compared with equality.
const SSideCase SideCases[] = {
    {0, 0, 1024, 1.0f, 0.5859375f}, // the screen's size
    {32, 20, 32, 1.0f, 0.625f},
    {33, 20, 512, 33.0f / 512, 20.0f / 512},
    {512, 100, 512, 1.0f, 100.0f / 512},
    {513, 100, 1024, 513.0f / 1024, 100.0f / 1024},
    {2048, 100, 1024, 2.0f, 100.0f / 1024}, // beyond the largest side: UVs above 1
    {-5, 300, 1024, 1.0f, 0.5859375f},
};

TEST(RTTObject, TextureSideAndRectanglesFollowTheLargerSide)
{
    for (const SSideCase& c : SideCases) {
        // A new scene for each case, with the 1024 x 600 screen that the zero and negative cases
        // rely on.
        test::SGameScene scene(1024, 600);
        CRTTObject rtt(c.width, c.height);
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ASSERT_TRUE(rtt.GetTexture());
        EXPECT_EQ(c.side, rtt.GetTexture()->getWidth());
        EXPECT_EQ(c.side, rtt.GetTexture()->getHeight());
        // This static follows the object built last, here the one of the current case.
        EXPECT_EQ(c.side, CRTTObject::k_textureSize);
        EXPECT_EQ(c.u, rtt.GetTextureUV().LowerRightCorner.X);
        EXPECT_EQ(c.v, rtt.GetTextureUV().LowerRightCorner.Y);
        EXPECT_EQ(0.0f, rtt.GetTextureUV().UpperLeftCorner.X);
        EXPECT_EQ(video::EPF_R8G8B8A8, rtt.GetTexture()->getPixelFormat());
        EXPECT_FALSE(rtt.GetTexture()->getMipmapLevelCount() > 1);
    }
}

// Construction binds the new target, clears it to transparent black and unbinds it, so creating an
// object in the middle of other drawing leaves the current target as it was. BeginRTT and EndRTT
// must pair up in the same way.
TEST(RTTObject, ConstructionClearsTheTargetInABalancedPair)
{
    test::SGameScene scene;
    const u32 depth = scene.Driver->getRenderTargetCount();
    CRTTObject rtt(100, 50);
    EXPECT_EQ(depth, scene.Driver->getRenderTargetCount());
    ASSERT_GE(scene.Log.size(), 2u);
    // rfind with start 0 matches only at the beginning, so this checks the prefix and leaves the
    // number in the name open.
    EXPECT_EQ(0u, scene.Log[0].rfind("bind MRTColorTargetRTT", 0)) << scene.Log[0];
    EXPECT_EQ("clear 3", scene.Log[1]);
    EXPECT_EQ(video::SColor(0, 0, 0, 0), scene.Driver->ClearColour);

    scene.Log.clear();
    rtt.BeginRTT(false);
    EXPECT_EQ(depth + 1, scene.Driver->getRenderTargetCount());
    // The viewport is the requested 100 x 50, not the larger square side of the texture.
    EXPECT_EQ(core::rect<int>(0, 0, 100, 50), scene.Driver->getCurrentRenderTarget()->getViewport());
    EXPECT_EQ(rtt.GetRTarget(), scene.Driver->getCurrentRenderTarget()); // the target drawn into
    rtt.EndRTT();
    rtt.EndRTT(); // an unmatched end pops nothing more
    EXPECT_EQ(depth, scene.Driver->getRenderTargetCount());
}

// Texture names repeat after four objects, so a fifth object gets the texture of the first. Code
// that keeps more than four alive at once has pairs drawing into the same texture.
TEST(RTTObject, NamesCycleOverFourAndTheTextureIsUnregisteredAtDestruction)
{
    test::SGameScene scene;
    video::CTextureManager* textures = scene.Driver->getTextureManager();
    std::vector<std::unique_ptr<CRTTObject>> objects;
    for (int i = 0; i < 4; ++i)
        objects.emplace_back(new CRTTObject(64, 64));
    std::unique_ptr<CRTTObject> fifth(new CRTTObject(64, 64));
    EXPECT_EQ(objects[0]->GetTexture(), fifth->GetTexture()) << "the fifth shares the first's";
    for (int i = 1; i < 4; ++i)
        EXPECT_NE(objects[0]->GetTexture(), objects[i]->GetTexture());
    // Copied into a string, because the name is needed after the object and its texture are gone.
    const std::string name = objects[1]->GetTexture()->getName().c_str();
    EXPECT_EQ(0u, name.rfind("MRTColorTargetRTT", 0)) << name;
    // 0xFFFF is the id returned for a name that is not registered.
    EXPECT_NE(0xFFFF, textures->getId(name.c_str()));
    objects.clear();
    fifth.reset();
    EXPECT_EQ(0xFFFF, textures->getId(name.c_str())) << "unregistered with its object";
}

// A filter is stored when set and reaches the texture only at the next BeginRTT. Mipmap modes are
// reduced on the way, since the texture has one level: NEAREST_MIPMAP_LINEAR arrives as NEAREST
// for magnification and LINEAR for minification. A plain filter arrives unchanged.
TEST(RTTObject, MipmapFiltersNeverReachMagnificationOrAMiplessMinification)
{
    test::SGameScene scene;
    CRTTObject rtt(64, 64);
    EXPECT_EQ(video::ETFT_LINEAR, rtt.GetTexture()->getMagFilter());
    rtt.SetTextureFilter(video::ETFT_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(video::ETFT_LINEAR, rtt.GetTexture()->getMagFilter()) << "only at the next begin";
    rtt.BeginRTT(false);
    rtt.EndRTT();
    EXPECT_EQ(video::ETFT_NEAREST, rtt.GetTexture()->getMagFilter());
    EXPECT_EQ(video::ETFT_LINEAR, rtt.GetTexture()->getMinFilter());
    rtt.SetTextureFilter(video::ETFT_NEAREST);
    rtt.BeginRTT(false);
    rtt.EndRTT();
    EXPECT_EQ(video::ETFT_NEAREST, rtt.GetTexture()->getMinFilter());
}

TEST(RTTObject, OverlayCoversTheImageInDevicePixelsOnce)
{
    test::SGameScene scene;
    const float oldScale = m_scaleFactor;
    // With a scale of 2 the 100 x 50 image must cover 200 x 100 device pixels.
    m_scaleFactor = 2.0f;
    CRTTObject rtt(100, 50);
    scene.Log.clear();
    rtt.Render2DOverlay();
    rtt.Render2DOverlay();
    // The global is restored before the assertions, so that a failed one cannot leave the doubled
    // scale to other tests.
    m_scaleFactor = oldScale;
    ASSERT_EQ(2u, scene.Driver->Draws.size());
    // Equal streams in both draws show that the second call reused the vertices of the first.
    EXPECT_EQ(scene.Driver->Draws[0].Streams, scene.Driver->Draws[1].Streams) << "built once";
    const test::CRecordingDriver::SDraw& d = scene.Driver->Draws[0];
    EXPECT_EQ(video::EPT_TRIANGLE_STRIP, d.Primitives.PrimitiveType);
    ASSERT_EQ(4u, d.Positions.size());
    // The strip runs lower right, upper right, lower left, upper left, with y growing downwards.
    EXPECT_EQ(core::vector3df(200, 100, 0), d.Positions[0]);
    EXPECT_EQ(core::vector3df(200, 0, 0), d.Positions[1]);
    EXPECT_EQ(core::vector3df(0, 100, 0), d.Positions[2]);
    EXPECT_EQ(core::vector3df(0, 0, 0), d.Positions[3]);
    const test::Trace expected = {"2d begin", "quad", "2d end", "2d begin", "quad", "2d end"};
    EXPECT_EQ(expected, scene.Log);
    EXPECT_TRUE(scene.Driver->getDepthMask()) << "depth writes restored";
}

TEST(RTTObject, SamplesItsTextureThroughTheNullEffect)
{
    test::SGameScene scene;
    std::vector<std::string> asked;
    PostEffectMaterialSource old = SetPostEffectMaterialSource(
        [&](video::IVideoDriver* driver, const char* name) {
            asked.push_back(name);
            video::CMaterialRendererManager* m = driver->getMaterialRendererManager();
            return m->createMaterialInstance(video::EMT_UNLIT_TEXTURED_BLEND);
        });
    CRTTObject rtt(64, 64);
    // The source holds a reference to the local list of names, so it is replaced again as soon as
    // the object has its material.
    SetPostEffectMaterialSource(old);
    EXPECT_EQ(std::vector<std::string>{"Null"}, asked);
    EXPECT_TRUE(rtt.GetMaterial());
}

} // namespace

// The post effects on Mesa: "PostEffect.bdae" and its shaders as the build writes them, the
// level's post effects drawn by the game scene manager's frame. Every slot gets a material
// with the parameters it writes; Null shows the world as it is, upright (the marker at the
// top stays at the top); Gray turns it grey; Bloom brightens what passes its threshold; the
// two-pass Filter (an edge kernel) blacks out flat areas and lights the outlines; each frame
// leaves the screen as the current render target.
using renderdemo::Near;
using renderdemo::PixelOf;
using renderdemo::SRGB;

namespace {

class PostEffectsPicture : public testsupport::GLDeviceTest
{
};

// One post effect slot and the shader parameters its code sets; a name the shader lacks would make
// that setting go nowhere.
struct SSlotParameters
{
    int slot;
    std::vector<const char*> names;
};

TEST_F(PostEffectsPicture, EverySlotHasItsEffectWithTheParametersItWrites)
{
    renderdemo::CPostEffectsScene scene(Device);
    ASSERT_TRUE(scene.build());
    const SSlotParameters table[] = {
        {PostEffects::EFFECT_NULL, {"texture0"}},
        {PostEffects::EFFECT_PHOTO, {"texture0", "offsetX", "offsetY"}},
        {PostEffects::EFFECT_BLOOM,
         {"texture0", "blurOffsetX", "blurOffsetY", "threshold", "bloomFactor", "origFactor"}},
        {PostEffects::EFFECT_BLOOM_HD,
         {"texture0", "blurOffsetX", "blurOffsetY", "threshold", "bloomFactor", "origFactor"}},
        {PostEffects::EFFECT_FILTER,
         {"texture0", "offsetX", "offsetY", "offset", "weight0", "weight1", "weight2"}},
        {PostEffects::EFFECT_FLASH, {"texture0", "blurOffsetX", "blurOffsetY", "threshold"}},
        {PostEffects::EFFECT_LENS, {"texture0", "texture1", "scale", "uvScale", "offsetX", "offsetY"}},
        {PostEffects::EFFECT_DEPTH_OF_FIELD, {"texture0", "scale", "focus"}},
        {PostEffects::EFFECT_RADIAL_BLUR,
         {"texture0", "center", "blurwidth", "radiusSQ", "factorX", "factorY"}},
        {PostEffects::EFFECT_SHOCK_WAVE, {"texture0", "center", "timeFactor", "shockParams"}},
        {PostEffects::EFFECT_GRAY, {"texture0", "timeFactor", "color_add"}},
        {PostEffects::EFFECT_NULL_PASS2, {"texture0"}},
        {PostEffects::EFFECT_NULL_FREEZE, {"texture0", "timeFactor", "color_add"}},
    };
    // Adding a slot without adding a row here stops the build, so that no slot goes unchecked.
    static_assert(std::size(table) == PostEffects::EFFECT_COUNT, "one row per slot");
    for (const SSlotParameters& row : table) {
        const PostEffects::EffectParam* p = scene.effects()->m_effects[row.slot];
        ASSERT_TRUE(p->m_material) << "slot " << row.slot;
        const intrusive_ptr<video::CMaterialRenderer> r = p->m_material->getMaterialRenderer();
        ASSERT_NE(r, nullptr);
        // 0xFFFF is the id of a parameter the renderer does not have.
        for (const char* name : row.names)
            EXPECT_NE(r->getParameterID(name, 0), 0xFFFF) << "slot " << row.slot << " " << name;
    }
    // Slots of one effect have materials of their own.
    EXPECT_NE(scene.effects()->m_effects[PostEffects::EFFECT_GRAY]->m_material,
              scene.effects()->m_effects[PostEffects::EFFECT_NULL_FREEZE]->m_material);
}

// A new screen size lays the quads and viewports out anew and moves the radial blur's and the
// shock wave's centre to the middle of the new picture in the render texture.
TEST_F(PostEffectsPicture, AResizeLaysTheQuadsOutForTheNewScreen)
{
    renderdemo::CPostEffectsScene scene(Device);
    ASSERT_TRUE(scene.build());
    PostEffects* effects = scene.effects();
    effects->OnResize(core::dimension2d<int>(400, 200));
    EXPECT_EQ(core::dimension2d<int>(400, 200), PostEffects::k_screenSize);
    EXPECT_EQ(core::rect<int>(0, 0, 400, 200), effects->m_screenViewport);
    // Integer arithmetic: multiplying before dividing keeps the precision. A ratio of 3 to 4 turns
    // 400 into 300, whereas 3 / 4 taken first would give 0.
    const int w = PostEffects::s_useScaleForRTT
                      ? 400 * PostEffects::s_Scale_Raport_A / PostEffects::s_Scale_Raport_B
                      : 400;
    const int h = PostEffects::s_useScaleForRTT
                      ? 200 * PostEffects::s_Scale_Raport_A / PostEffects::s_Scale_Raport_B
                      : 200;
    EXPECT_EQ(core::rect<int>(0, 0, w, h), effects->m_rttViewport);
    const float s = float(PostEffects::s_textureSize);
    // The centre is in texture coordinates: half the picture's width in pixels, w / 2, divided by
    // the texture side s. It is not 0.5, unless the picture fills the texture.
    EXPECT_FLOAT_EQ(w / (2 * s), effects->m_centerUV.X);
    EXPECT_FLOAT_EQ(h / (2 * s), effects->m_centerUV.Y);
    // The slots store a common base type; the cast is valid because this slot holds the radial
    // blur's own parameters.
    const auto* blur = static_cast<const PostEffects::EffectParamRadialBlur*>(
        effects->m_effects[PostEffects::EFFECT_RADIAL_BLUR]);
    EXPECT_EQ(effects->m_centerUV, blur->center);
    // The screen size is static, so the demo's real size is set again for the tests that follow.
    effects->OnResize(core::dimension2d<int>(renderdemo::ScreenWidth, renderdemo::ScreenHeight));
}

struct SProbeCase
{
    const char* what;
    renderdemo::SPoint at;
    video::SColor colour;
};

// Points inside areas of one flat colour, away from edges, where the expected value does not
// depend on filtering.
const SProbeCase SceneProbes[] = {
    {"red box", renderdemo::RedProbe, renderdemo::RedBox},
    {"green box", renderdemo::GreenProbe, renderdemo::GreenBox},
    {"white box", renderdemo::WhiteProbe, renderdemo::WhiteBox},
    {"top marker", renderdemo::TopProbe, renderdemo::TopMarker},
    {"bottom marker", renderdemo::BottomProbe, renderdemo::BottomMarker},
    {"backdrop", renderdemo::BackdropProbe, renderdemo::Backdrop},
};

// The usual weighted brightness of a colour, rounded to the nearest integer by the added 0.5:
// (200, 0, 0) gives 59.8 + 0.5, cut to 60.
int luma(const video::SColor& c)
{
    return int(0.299f * c.r + 0.587f * c.g + 0.114f * c.b + 0.5f);
}

TEST_F(PostEffectsPicture, EffectsChangeTheWorldAsTheyShould)
{
    renderdemo::CPostEffectsScene scene(Device);
    ASSERT_TRUE(scene.build());
    scene.setGray();
    scene.setEdgeFilter();
    // Remembered so that later checks can tell whether an effect left another target bound.
    video::IRenderTarget* screen = Driver->getCurrentRenderTarget().get();

    // -1 draws without an effect, so the colours do not pass through a texture and a tolerance of
    // 2 is enough.
    intrusive_ptr<video::CImage> plain = scene.draw(-1);
    ASSERT_TRUE(plain);
    for (const SProbeCase& p : SceneProbes)
        EXPECT_TRUE(Near(PixelOf(plain, p.at), p.colour, 2)) << "without effect: " << p.what;

    // The world passes through a 16-bit texture and is stretched back from 3/4 size.
    intrusive_ptr<video::CImage> null = scene.draw(PostEffects::EFFECT_NULL);
    ASSERT_TRUE(null);
    EXPECT_EQ(Driver->getCurrentRenderTarget().get(), screen);
    for (const SProbeCase& p : SceneProbes)
        EXPECT_TRUE(Near(PixelOf(null, p.at), p.colour, 12)) << "Null: " << p.what;

    intrusive_ptr<video::CImage> gray = scene.draw(PostEffects::EFFECT_GRAY);
    ASSERT_TRUE(gray);
    for (const SProbeCase& p : SceneProbes) {
        const SRGB c = PixelOf(gray, p.at);
        const int g = luma(p.colour);
        EXPECT_TRUE(std::abs(c.r - g) <= 12 && std::abs(c.g - g) <= 12 && std::abs(c.b - g) <= 12)
            << "Gray: " << p.what << " " << c.r << " " << c.g << " " << c.b << " against " << g;
    }

    // Red 200 is above the red threshold (0.6): half the excess is added; the backdrop is
    // below every threshold and stays.
    intrusive_ptr<video::CImage> bloom = scene.draw(PostEffects::EFFECT_BLOOM);
    ASSERT_TRUE(bloom);
    // Compared with the Null picture, which took the same way through the texture. The margin
    // equals the tolerance used for that path, so rounding alone cannot pass for bloom.
    EXPECT_GT(PixelOf(bloom, renderdemo::RedProbe).r, PixelOf(null, renderdemo::RedProbe).r + 12);
    EXPECT_TRUE(Near(PixelOf(bloom, renderdemo::BackdropProbe), renderdemo::Backdrop, 12));

    intrusive_ptr<video::CImage> filter = scene.draw(PostEffects::EFFECT_FILTER);
    ASSERT_TRUE(filter);
    EXPECT_EQ(Driver->getCurrentRenderTarget().get(), screen);
    EXPECT_EQ(scene.effects()->m_activeEffect, PostEffects::EFFECT_FILTER);
    for (const SProbeCase& p : SceneProbes) {
        const SRGB c = PixelOf(filter, p.at);
        // The sum of the three channels; an edge kernel cancels out where neighbouring pixels are
        // equal, so flat areas end up almost black.
        EXPECT_LT(c.r + c.g + c.b, 40) << "Filter, flat area: " << p.what;
    }
    // Walks along the row through the red box and counts the bright pixels. Three boxes with a
    // left and a right edge each give at least 3 * 2 = 6.
    int outline = 0;
    for (int x = 0; x < renderdemo::ScreenWidth; ++x) {
        const SRGB c = PixelOf(filter, {x, renderdemo::RedProbe.y});
        outline += c.r + c.g + c.b > 150 ? 1 : 0;
    }
    EXPECT_GE(outline, 6) << "the left and right outlines of the three boxes";
}

} // namespace

// The world on Mesa (the ovrenderdemo world picture): zones, three copies of one model at three
// distances, a sky box, a lens flare, a fire from "effects.bin" and the Gray post effect, drawn
// through the game scene manager's frame. Probes: each model shows its own level of detail in
// its colour; the sky fills the top; the flare lights the sun and reaches across the view; the
// fire draws where its node is; the post effect pales the picture.
using renderdemo::SPoint;

namespace {

class WorldPicture : public testsupport::GLDeviceTest
{
};

// Sum of the channel differences, from 0 for equal pixels to 765 for black against white.
int difference(const SRGB& a, const SRGB& b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Pixels of the rectangle around p (half sizes w, h) that differ by more than 24.
int changedAround(const intrusive_ptr<video::CImage>& a, const intrusive_ptr<video::CImage>& b, SPoint p,
                  int w, int h)
{
    // The rectangle is cut at the screen's borders, so a point near or beyond an edge reads no
    // pixel outside the picture. Upper bounds are exclusive: half sizes 30 and 40 cover at most 60
    // * 80 pixels.
    int n = 0;
    for (int y = std::max(p.y - h, 0); y < std::min(p.y + h, renderdemo::ScreenHeight); ++y)
        for (int x = std::max(p.x - w, 0); x < std::min(p.x + w, renderdemo::ScreenWidth); ++x)
            n += difference(PixelOf(a, {x, y}), PixelOf(b, {x, y})) > 24;
    return n;
}

struct SHue
{
    const char* what;
    bool (*test)(const SRGB&);
};
// The index is both the model's number and the level it should show. The tests compare channels
// with each other more than with fixed values, because the Gray effect has already paled the
// picture.
const SHue Hues[3] = {
    {"green (level 0)", [](const SRGB& c) { return c.g > c.r + 30 && c.g > c.b + 30; }},
    {"yellow (level 1)", [](const SRGB& c) { return c.r > 120 && c.g > 120 && c.b + 50 < c.r; }},
    {"red (level 2)", [](const SRGB& c) { return c.r > c.g + 40 && c.r > c.b + 40; }},
};

TEST_F(WorldPicture, LevelsOfDetailSkyFlareFireAndPostEffect)
{
    renderdemo::CWorldScene world(Device);
    std::string error;
    ASSERT_TRUE(world.build(error)) << error;
    intrusive_ptr<video::CImage> picture = world.run(30);
    ASSERT_TRUE(picture);

    for (int i = 0; i < 3; ++i) {
        // The models stand at growing distances, so model i should show level i, first by node
        // name and then by colour.
        scene::ISceneNode* shown = world.model(i)->GetCurrentLODNode();
        ASSERT_NE(shown, nullptr) << i;
        EXPECT_EQ(std::string(shown->getName()), "tower_LOD" + std::to_string(i));
        // Aims 5 units above the model's place, at its body and not at the ground in front of it.
        const SPoint p = world.project(renderdemo::ModelPlaces[i] + core::vector3df(0, 5, 0));
        const SRGB c = PixelOf(picture, p);
        EXPECT_TRUE(Hues[i].test(c)) << Hues[i].what << " at " << p.x << "," << p.y << ": " << c.r
                                     << " " << c.g << " " << c.b;
    }
    // The sky above the horizon: bluer than it is red.
    const SRGB sky = PixelOf(picture, {900, 40});
    EXPECT_GT(sky.b, sky.r + 20) << sky.r << " " << sky.g << " " << sky.b;

    // The flare: the sun lights up, and its billboards reach from the sun towards the centre.
    world.fire()->setVisible(false);
    intrusive_ptr<video::CImage> withFlare = world.run(2);
    // The fire is already hidden, so the flare is the only thing that is switched between the two
    // pictures.
    world.flare()->setVisible(false);
    intrusive_ptr<video::CImage> withoutFlare = world.run(2);
    const SPoint sun = world.project(renderdemo::SunPlace);
    const SRGB lit = PixelOf(withFlare, sun), unlit = PixelOf(withoutFlare, sun);
    EXPECT_GT(lit.r + lit.g + lit.b, unlit.r + unlit.g + unlit.b + 60);
    // Starting from the opposite borders, the first changed pixel sets both ends. If no pixel
    // changes, right - left is negative and the check below fails.
    int left = renderdemo::ScreenWidth, right = 0;
    for (int y = 0; y < renderdemo::ScreenHeight; ++y)
        for (int x = 0; x < renderdemo::ScreenWidth; ++x)
            if (difference(PixelOf(withFlare, {x, y}), PixelOf(withoutFlare, {x, y})) > 24) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(right - left, 250) << "the flare spans " << left << " to " << right;

    // The fire draws around its node.
    world.fire()->setVisible(true);
    // The flare stays hidden from here on, so the next two pictures differ by the fire.
    intrusive_ptr<video::CImage> withFire = world.run(2);
    world.fire()->setVisible(false);
    intrusive_ptr<video::CImage> withoutFire = world.run(2);
    const SPoint fire = world.project(renderdemo::FirePlace + core::vector3df(0, 2, 0));
    EXPECT_GT(changedAround(withFire, withoutFire, fire, 30, 40), 30) << fire.x << "," << fire.y;
    EXPECT_FALSE(world.fireSystems().empty());

    // The post effect: without it the near tower is a stronger green.
    intrusive_ptr<video::CImage> plain = world.run(1, -1);
    const SPoint tower = world.project(renderdemo::ModelPlaces[0] + core::vector3df(0, 5, 0));
    const SRGB strong = PixelOf(plain, tower), pale = PixelOf(withoutFire, tower);
    // Green minus red measures how strong the colour is; turning a picture partly grey draws the
    // channels together and makes this smaller.
    EXPECT_GT(strong.g - strong.r, pale.g - pale.r + 15);
}

} // namespace
