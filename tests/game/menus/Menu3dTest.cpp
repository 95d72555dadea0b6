#include "MenuTestFixture.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaMeshSceneNode.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/InitSteps.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/CMaterialRendererManager.h"
#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/app/Platform.h"
#include "game/menus/GlyphSceneNode.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuObjects.h"
#include "game/render/CRTTObject.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/GLDeviceTest.h"
#include "tests/support/RecordingDriver.h"
#include "tools/menufile/lib/MenuFileWriter.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/SampleMeshes.h"
#include "tools/modelfile/lib/SampleScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// The 3D side of the menus on a recording driver: the camera of its own (looking along its
// rotated y axis, z up), enabling rules of the 3D objects, the carousel of screens drawn into
// render-to-texture targets shown by glyph quads, and touches carried onto a quad's texture by
// a ray from the menu camera.
namespace {

using menutest::MakeButton;
using menutest::MakeScreen;
using menutest::MenuFixture;
using vantry::core::vector3df;

// The distance at which a 1024 x 600 quad fills the view of the menu camera's own field of view
// (600 * 108 / 1024 degrees vertically).
float FillingDistance()
{
    const float fov = 600.0f * 108.0f / 1024.0f * 0.017453292f;
    return 300.0f / std::tan(fov * 0.5f);
}

TEST_F(MenuFixture, ACameraWithoutAModelLooksAlongItsRotatedYAxis)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    menufile::Camera camera;
    camera.id = 90;
    camera.position[0] = 1;
    camera.position[1] = 2;
    camera.position[2] = 3;
    camera.rotation[2] = 90; // y turns to -x
    f.Add(camera);
    menufile::Background3d background;
    background.id = 91;
    background.model = "../outside.bdae";
    f.Add(background);
    Platform::s_isOpenGLES2 = true;
    vantry::test::CCapturingLogger logged;
    LoadMenus(f.Bytes(-1, true, false));
    EXPECT_NE(logged.text().find("leaves the data folder"),
              std::string::npos);
    ASSERT_EQ(1u, m_menus->m_cameras.size());
    vantry::scene::ICameraSceneNode* node = m_menus->m_cameras[0]->GetSceneNode();
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(90, node->getID());
    EXPECT_EQ(vector3df(1, 2, 3), node->getPosition());
    EXPECT_EQ(vector3df(0, 0, 1), node->getUpVector());
    // The record's rotation turns y to -x: the target is one unit that way.
    const vector3df target = node->getTarget();
    EXPECT_NEAR(0.0f, target.X, 1e-5f);
    EXPECT_NEAR(2.0f, target.Y, 1e-5f);
    EXPECT_NEAR(3.0f, target.Z, 1e-5f);
    EXPECT_NEAR(63.28125f, node->getFOV() / 0.017453292f, 1e-3f);
    EXPECT_NEAR(1024.0f / 600.0f, node->getAspectRatio(), 1e-6f);
    // A background whose model cannot be built has no node and no camera.
    ASSERT_EQ(1u, m_menus->m_backgrounds.size());
    EXPECT_EQ(nullptr, m_menus->m_backgrounds[0]->GetSceneNode());
    EXPECT_EQ(nullptr, m_menus->m_backgrounds[0]->GetCameraNode());

    vantry::scene::CSceneManager* scene = m_scene->Manager;
    m_menus->OnEnter();
    EXPECT_EQ(node, scene->getActiveCamera()) << "the first camera is enabled";
    m_menus->m_cameras[0]->SetEnabled(true);
    EXPECT_EQ(node, scene->getActiveCamera()) << "enabling twice changes nothing";
    m_menus->m_cameras[0]->SetEnabled(false);
    EXPECT_EQ(nullptr, scene->getActiveCamera());
    m_menus->m_cameras[0]->SetEnabled(false);
    EXPECT_EQ(nullptr, scene->getActiveCamera());
}

TEST_F(MenuFixture, RotationsBecomeNormalisedQuaternionsOfTheRecordMatrix)
{
    struct SCase
    {
        float rotation[3];
    };
    const SCase cases[] = {{{0, 0, 0}}, {{90, 0, 0}}, {{0, 45, 0}}, {{10, 20, 30}}, {{-170, 95, 360}}};
    for (const SCase& c : cases) {
        SMenuObjectBase record;
        std::copy(c.rotation, c.rotation + 3, record.rotation);
        const vantry::core::quaternion q = record.GetRotation();
        EXPECT_NEAR(1.0f, q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W, 1e-5f);
        vantry::core::matrix4 expected;
        expected.setRotationDegrees(vector3df(c.rotation[0], c.rotation[1], c.rotation[2]));
        // The quaternion turns the axes as the record's matrix does.
        for (const vector3df axis : {vector3df(1, 0, 0), vector3df(0, 1, 0), vector3df(0, 0, 1)}) {
            vector3df byMatrix = axis;
            expected.rotateVect(byMatrix);
            const vector3df byQuaternion = q * axis;
            EXPECT_NEAR(byMatrix.X, byQuaternion.X, 1e-4f) << c.rotation[0] << " " << c.rotation[1];
            EXPECT_NEAR(byMatrix.Y, byQuaternion.Y, 1e-4f);
            EXPECT_NEAR(byMatrix.Z, byQuaternion.Z, 1e-4f);
        }
    }
}

// A screen at the front of the carousel: the menu camera looks along +y and slot 1's dummy
// stands where it sees the quad fill the view; the other slots lie farther. A quad is hit from
// the side its triangles face in reverse index order (+y in its own space): the dummies turn
// that side to the camera with a y scale of -1, a mirror across the quad's own plane that
// changes nothing drawn.
class CarouselFixture : public MenuFixture
{
protected:
    void LoadCarousel(int screens)
    {
        Platform::s_isOpenGLES2 = true;
        menufile::MenuFile f;
        for (int i = 0; i < screens; ++i)
            f.Add(MakeScreen(10 + i, i == 0));
        f.Add(MakeButton(20, 10, 0, "STR_PLAY", "function Obj20_OnClick() Menu_GoToMenu(11) end"));
        menufile::Camera camera;
        camera.id = 90;
        f.Add(camera);
        for (int slot = 0; slot < 4; ++slot) {
            menufile::ScreenDummy d;
            d.id = 80 + slot;
            d.position[1] = FillingDistance() + float(slot == 1 ? 0 : 400 * slot);
            d.scale[1] = -1;
            d.duration = slot == 1 ? 100 : 0;
            f.Add(d);
        }
        LoadMenus(f.Bytes(-1, true, false));
        m_menus->OnEnter();
        Frames(6);
        vantry::scene::ICameraSceneNode* c = m_menus->m_cameras[0]->GetSceneNode();
        c->updateAbsolutePosition(false);
        c->recalculateMatrices();
    }
};

TEST_F(MenuFixture, MenusWithoutACameraDrawTheirScreensStraight)
{
    Platform::s_isOpenGLES2 = true;
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    f.Add(MakeScreen(11));
    LoadAndEnter(f);
    EXPECT_TRUE(m_menus->m_rttNodes.empty()) << "no quads are made for them";
    EXPECT_FALSE(m_menus->UsesCarousel());
    m_menus->GoToMenuScreen(11);
    Frames(1);
    EXPECT_EQ(1, m_menus->GetTopScreen()->m_currentSlot) << "moves complete at once";
    float u = 0, v = 0;
    EXPECT_TRUE(m_menus->GetTopScreen()->ScreenCoordsToProjectedScreen(30, 40, u, v));
    EXPECT_EQ(30.0f, u);
    EXPECT_EQ(40.0f, v);
}

TEST_F(CarouselFixture, LoadingMakesThreeTargetsAndQuadsWithoutDepthTest)
{
    LoadCarousel(1);
    ASSERT_TRUE(m_menus->UsesCarousel());
    EXPECT_EQ(3u, m_menus->m_rttScreens.size());
    ASSERT_EQ(3u, m_menus->m_rttNodes.size());
    for (CGlyphSceneNode* n : m_menus->m_rttNodes) {
        EXPECT_FALSE(n->GetDepthTestEnable());
        EXPECT_FALSE(n->isVisible()) << "quads are drawn one at a time by the manager";
    }
    CMenuScreen* top = m_menus->GetTopScreen();
    ASSERT_NE(nullptr, top->m_rttScreen);
    ASSERT_NE(nullptr, top->m_rttNode);
    // The quad is the texture's image part centred on its node.
    const vantry::core::rect<float> r = top->m_rttScreen->GetTextureRect();
    EXPECT_EQ(vector3df(-(r.LowerRightCorner.X - r.UpperLeftCorner.X) * 0.5f, 0,
                        (r.LowerRightCorner.Y - r.UpperLeftCorner.Y) * 0.5f),
              top->m_rttNode->getOffset());
    EXPECT_EQ(255, top->m_rttNode->getColor().a) << "at the front, opaque";
}

TEST_F(CarouselFixture, TouchesLandOnTheFrontQuadsTexture)
{
    LoadCarousel(2);
    CMenuScreen* top = m_menus->GetTopScreen();
    ASSERT_EQ(1, top->m_currentSlot);
    struct SCase
    {
        float x, y, u, v;
    };
    const SCase cases[] = {{512, 300, 512, 300}, {4, 4, 4, 4}, {1020, 596, 1020, 596},
                           {256, 450, 256, 450}, {150, 120, 150, 120}};
    for (const SCase& c : cases) {
        float u = -1, v = -1;
        ASSERT_TRUE(top->ScreenCoordsToProjectedScreen(c.x, c.y, u, v)) << c.x << "," << c.y;
        EXPECT_NEAR(c.u, u, 1.0f) << c.x << "," << c.y;
        EXPECT_NEAR(c.v, v, 1.0f) << c.x << "," << c.y;
    }
    // Turned away, the camera sees no quad: the touch reaches nothing.
    vantry::scene::ICameraSceneNode* camera = m_menus->m_cameras[0]->GetSceneNode();
    camera->setTarget(vector3df(0, -100, 0));
    camera->recalculateMatrices();
    float u = -1, v = -1;
    EXPECT_FALSE(top->ScreenCoordsToProjectedScreen(512, 300, u, v));
    EXPECT_EQ(-1.0f, u) << "a miss leaves the outputs";
}

TEST_F(CarouselFixture, ATouchThroughTheQuadClicksAButton)
{
    LoadCarousel(2);
    ASSERT_TRUE(m_menus->CanSendTouchEvents(false));
    // Button 20 sits at (100, 100) of its screen's texture, 200 x 50.
    Touch(true, 150, 120, 3);
    Touch(false, 150, 120, 3);
    Frames(10);
    EXPECT_EQ(11, m_menus->GetTopScreenId());
}

TEST_F(CarouselFixture, ScreensDrawIntoTheirTargetsAndOnlyVisibleQuadsReachTheScreen)
{
    LoadCarousel(4);
    for (int id = 11; id <= 13; ++id)
        m_menus->PushMenuScreen(id);
    ASSERT_EQ(4u, m_menus->m_stack.size());
    m_scene->Log.clear();
    m_scene->Driver->Draws.clear();
    m_menus->Render();
    const std::vector<std::string>& log = m_scene->Log;
    // The top screen draws into its target between a bind and the end of its 2D pass.
    const auto bind = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("bind MRTColorTargetRTT", 0) == 0;
    });
    ASSERT_NE(log.end(), bind);
    EXPECT_NE(log.end(), std::find(bind, log.end(), "2d begin"));
    // Quads with alpha above 10 are drawn: the front one and the one behind it (13 %); the
    // third, two slots back, is invisible.
    int quads = 0;
    for (const auto& d : m_scene->Driver->Draws)
        quads += d.VertexCount == 4 && d.Indices.size() == 6;
    EXPECT_EQ(2, quads);
    for (CGlyphSceneNode* n : m_menus->m_rttNodes)
        EXPECT_FALSE(n->isVisible());
    // Four screens share three targets: the newest took the oldest one's.
    EXPECT_EQ(m_menus->FindScreen(13)->m_rttScreen, m_menus->FindScreen(10)->m_rttScreen);
}

} // namespace

// The 3D menu objects on the OpenGL ES device: a background, a slot dummy and a prop whose
// records name model files written by the model-file writer (a scene with a camera, a scene of
// two coloured quads), and names that give no model (missing, not a model file, outside the
// data folder). Each record is read as the menu manager reads it, after its template id.
namespace {

namespace mf = ov::modelfile;

class Menu3dGLTest : public testsupport::GLDeviceTest
{
protected:
    Menu3dGLTest() : GLDeviceTest("menu3d") {}
    bool prepare(const std::string& folder, std::string& error) override
    {
        const std::string effect =
            mf::BuiltInTypeNames()[size_t(vantry::video::EMT_UNLIT_NON_TEXTURED)];
        std::ofstream(folder + "/not_a_model.bdae") << "no model here";
        return mf::WriteBuiltInEffects(folder, error) &&
               mf::WriteBytes(folder + "/quads.bdae", mf::WriteModelFile(mf::ColouredScene(effect))) &&
               mf::WriteBytes(folder + "/room.bdae", mf::WriteModelFile(mf::RoomScene()));
    }
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        m_savedGLES2 = Platform::s_isOpenGLES2;
        Platform::s_isOpenGLES2 = true;
        g_device = Device;
        g_sceneManager = Device->getSceneManager();
    }
    void TearDown() override
    {
        g_sceneManager = nullptr;
        g_device = nullptr;
        Platform::s_isOpenGLES2 = m_savedGLES2;
        GLDeviceTest::TearDown();
    }

    // Loads one record written by the menu writer into object, past its template id.
    template <class TRecord>
    static bool LoadRecord(const TRecord& record, IMenuObject& object)
    {
        menufile::Bytes bytes;
        record.Write(bytes);
        CMemoryStream stream(bytes.data.data(), unsigned(bytes.data.size()), false);
        stream.m_position = 4;
        object.Load(&stream);
        return !stream.HasError();
    }

    bool m_savedGLES2 = false;
};

struct SModelCase
{
    const char* model;
    size_t children; // of the model's root; 0 when no node is made
    bool camera;     // the background finds a camera in the model
};
const SModelCase ModelCases[] = {
    {"quads.bdae", 2, false},
    {"room.bdae", 1, true},
    {"absent.bdae", 0, false},
    {"not_a_model.bdae", 0, false},
    {"../quads.bdae", 0, false}, // leaves the data folder
};

TEST_F(Menu3dGLTest, BackgroundsBuildTheirModelAndFindItsCamera)
{
    for (const SModelCase& c : ModelCases) {
        menufile::Background3d record;
        record.id = 70;
        record.model = c.model;
        record.position[2] = 5;
        CMenuBackground3d background;
        ASSERT_TRUE(LoadRecord(record, background)) << c.model;
        vantry::scene::ISceneNode* node = background.GetSceneNode();
        ASSERT_EQ(c.children != 0, node != nullptr) << c.model;
        EXPECT_EQ(c.camera, background.GetCameraNode() != nullptr) << c.model;
        if (!node)
            continue;
        EXPECT_EQ(c.children, node->getChildren().size()) << c.model;
        EXPECT_EQ(70, node->getID());
        EXPECT_EQ(vantry::core::vector3df(0, 0, 5), node->getPosition());
        // Enabling hangs it under the scene's root; disabling takes it off.
        background.SetEnabled(true);
        EXPECT_EQ(g_sceneManager->getRootSceneNode(), node->getParent()) << c.model;
        background.SetEnabled(false);
        EXPECT_EQ(nullptr, node->getParent()) << c.model;
    }
}

TEST_F(Menu3dGLTest, DummiesAndPropsBuildTheirModels)
{
    for (const SModelCase& c : ModelCases) {
        menufile::ScreenDummy dummy;
        dummy.id = 81;
        dummy.model = c.model;
        dummy.position[1] = 400;
        dummy.scale[1] = -1;
        CMenuScreenDummy slot;
        ASSERT_TRUE(LoadRecord(dummy, slot)) << c.model;
        ASSERT_EQ(c.children != 0, slot.GetSceneNode() != nullptr) << c.model;
        // With or without a node, the slot's transform is the record's.
        const vantry::core::matrix4 t = slot.GetTransform();
        EXPECT_EQ(vantry::core::vector3df(0, 400, 0), t.getTranslation()) << c.model;
        EXPECT_NEAR(-1.0f, t[5], 1e-6f) << c.model;

        menufile::Object3d prop;
        prop.id = 95;
        prop.model = c.model;
        prop.clip = "idle";
        prop.usesMenuCamera = true;
        CMenuObject3d object;
        ASSERT_TRUE(LoadRecord(prop, object)) << c.model;
        vantry::scene::ISceneNode* node = object.GetSceneNode();
        ASSERT_EQ(c.children != 0, node != nullptr) << c.model;
        EXPECT_TRUE(object.IsUsingMenuCamera());
        object.SetEnabled(true);
        if (!node)
            continue;
        EXPECT_EQ(c.children, node->getChildren().size()) << c.model;
        EXPECT_EQ(g_sceneManager->getRootSceneNode(), node->getParent()) << c.model;
        EXPECT_FALSE(node->isVisible()) << "drawn alone through the menu camera";
    }
}

// The camera that a background's model or a camera record's model brings looks with the up
// vector of its node: a menu scene rolled about the view axis is seen rolled, not with the model
// file's fixed up axis.
TEST_F(Menu3dGLTest, ModelCamerasTakeTheirUpVectorFromTheirNode)
{
    for (const bool background : {true, false}) {
        menufile::Background3d backgroundRecord;
        menufile::Camera cameraRecord;
        menufile::Object3dBase& base = background ? static_cast<menufile::Object3dBase&>(backgroundRecord)
                                                  : static_cast<menufile::Object3dBase&>(cameraRecord);
        base.id = 71;
        base.rotation[2] = 90; // rolled about the file's z, along which the eye looks
        backgroundRecord.model = "room.bdae";
        cameraRecord.cameraModel = "room.bdae";
        CMenuBackground3d backgroundObject;
        CMenuCamera cameraObject;
        vantry::scene::ICameraSceneNode* camera = nullptr;
        if (background) {
            ASSERT_TRUE(LoadRecord(backgroundRecord, backgroundObject));
            backgroundObject.SetEnabled(true);
            camera = backgroundObject.GetCameraNode();
        } else {
            ASSERT_TRUE(LoadRecord(cameraRecord, cameraObject));
            cameraObject.SetEnabled(true);
            camera = dynamic_cast<vantry::scene::ICameraSceneNode*>(cameraObject.GetSceneNode());
        }
        ASSERT_NE(nullptr, camera) << background;
        g_sceneManager->getRootSceneNode()->updateAbsolutePosition(true);
        camera->onRegisterSceneNode();
        vantry::core::vector3df nodeUp(0, 1, 0);
        camera->getAbsoluteTransformation().rotateVect(nodeUp);
        EXPECT_NEAR(1.0f, std::fabs(nodeUp.X), 1e-4f) << "the roll turns the node's up sideways";
        vantry::core::vector3df up = camera->getUpVector();
        up.normalize();
        EXPECT_NEAR(nodeUp.X, up.X, 1e-4f) << background;
        EXPECT_NEAR(nodeUp.Y, up.Y, 1e-4f) << background;
        EXPECT_NEAR(nodeUp.Z, up.Z, 1e-4f) << background;
        if (background)
            backgroundObject.SetEnabled(false);
        else
            cameraObject.SetEnabled(false);
    }
}

} // namespace

// The records of the 3D menu objects, typed byte by byte from their field lists (big-endian
// integers and floats, one-byte flags, strings as a 16-bit length and the bytes): every field
// lands in its place, and a record cut short leaves the stream's error flag set.
namespace {

using Bytes = std::vector<uint8_t>;

void Int(Bytes& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}

void Text(Bytes& b, const char* text)
{
    const std::string s(text);
    b.push_back(uint8_t(s.size() >> 8));
    b.push_back(uint8_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// Object id 0x01020304; position (1, 2, 3); rotation (90, 0, -45); scale (0.5, 0.5, 2);
// visible.
Bytes BasePart()
{
    Bytes b;
    Int(b, 0x01020304);
    for (uint32_t f : {0x3F800000u, 0x40000000u, 0x40400000u, 0x42B40000u, 0x00000000u,
                       0xC2340000u, 0x3F000000u, 0x3F000000u, 0x40000000u})
        Int(b, f);
    b.push_back(1);
    return b;
}

// Model "m.bdae" and six unused flags.
void MeshPart(Bytes& b)
{
    Text(b, "m.bdae");
    b.insert(b.end(), {1, 0, 1, 0, 1, 0});
}

void ExpectBasePart(const SMenuObjectBase& r, int id, const char* what)
{
    EXPECT_EQ(0x01020304, id) << what;
    EXPECT_EQ(1.0f, r.position[0]) << what;
    EXPECT_EQ(2.0f, r.position[1]) << what;
    EXPECT_EQ(3.0f, r.position[2]) << what;
    EXPECT_EQ(90.0f, r.rotation[0]) << what;
    EXPECT_EQ(0.0f, r.rotation[1]) << what;
    EXPECT_EQ(-45.0f, r.rotation[2]) << what;
    EXPECT_EQ(0.5f, r.scale[0]) << what;
    EXPECT_EQ(0.5f, r.scale[1]) << what;
    EXPECT_EQ(2.0f, r.scale[2]) << what;
    EXPECT_TRUE(r.visible) << what;
}

// What a record read gives: the base part and the record's own fields (empty or zero where the
// record has none).
struct SRead
{
    SMenuObjectBase base;
    int id = 0;
    std::string text; // camera model, slot name or clip
    int32_t value = 0;
    bool flag = false;
};

struct SRecordCase
{
    const char* what;
    Bytes (*bytes)();
    SRead (*read)(CMemoryStream& s);
    const char* model;
    const char* text;
    int32_t value;
    bool flag;
};

const SRecordCase RecordCases[] = {
    {"background",
     [] {
         Bytes b = BasePart();
         MeshPart(b);
         return b;
     },
     [](CMemoryStream& s) {
         SRead out;
         CTemplateMenuBackground3d r;
         r.Load(&s, out.id);
         out.base = r;
         return out;
     },
     "m.bdae", "", 0, false},
    {"camera",
     [] {
         Bytes b = BasePart();
         Text(b, "cam.bdae");
         return b;
     },
     [](CMemoryStream& s) {
         SRead out;
         CTemplateMenuCamera r;
         r.Load(&s, out.id);
         out.base = r;
         out.text = r.m_cameraModel;
         return out;
     },
     "", "cam.bdae", 0, false}, // a camera record has no mesh part
    {"screen dummy",
     [] {
         Bytes b = BasePart();
         MeshPart(b);
         Int(b, 0xFFFFFFFE);
         Text(b, "slot_a");
         return b;
     },
     [](CMemoryStream& s) {
         SRead out;
         CTemplateMenuScreenDummy r;
         r.Load(&s, out.id);
         out.base = r;
         out.text = r.m_slotName;
         out.value = r.m_duration;
         return out;
     },
     "m.bdae", "slot_a", -2, false},
    {"3D object",
     [] {
         Bytes b = BasePart();
         MeshPart(b);
         Text(b, "first");
         Text(b, "idle");
         b.push_back(0);
         b.push_back(7); // any nonzero byte is true
         return b;
     },
     [](CMemoryStream& s) {
         SRead out;
         CTemplateMenuObject3d r;
         r.Load(&s, out.id);
         out.base = r;
         out.text = r.m_clip;
         out.flag = r.m_usesMenuCamera;
         return out;
     },
     "m.bdae", "idle", 0, true},
};

} // namespace

TEST(Menu3dRecords, EveryFieldLandsInItsPlaceAndTheRecordEndsWhereItsBytesEnd)
{
    for (const SRecordCase& c : RecordCases) {
        Bytes b = c.bytes();
        b.push_back(0xAB); // the next record's first byte
        CMemoryStream s(b.data(), unsigned(b.size()), false);
        const SRead r = c.read(s);
        EXPECT_FALSE(s.HasError()) << c.what;
        ExpectBasePart(r.base, r.id, c.what);
        EXPECT_EQ(c.model, r.base.model) << c.what;
        EXPECT_EQ(c.text, r.text) << c.what;
        EXPECT_EQ(c.value, r.value) << c.what;
        EXPECT_EQ(c.flag, r.flag) << c.what;
        EXPECT_EQ(0xAB, s.ReadChar() & 0xFF) << c.what << ": read too much or too little";
    }
}

TEST(Menu3dRecords, ARecordCutShortSetsTheStreamError)
{
    for (const SRecordCase& c : RecordCases) {
        const Bytes whole = c.bytes();
        for (std::size_t cut : {std::size_t(0), std::size_t(4), whole.size() - 1}) {
            CMemoryStream s(whole.data(), unsigned(cut), false);
            c.read(s);
            EXPECT_TRUE(s.HasError()) << c.what << " cut at " << cut;
        }
    }
}

// Picking model meshes in the 3D menu scene: a static mesh is hit only where the ray crosses
// one of its triangles from the front (a hit inside its box but off the triangle is none), with
// its points in the node's space and in the world; morphing meshes answer by their box; hidden
// nodes and singular transformations; children searched only while nothing was hit; damaged
// index data read within its buffers. Model files come from the model-file writer and are
// built on a recording null driver.
namespace {

using namespace vantry;
using core::line3d;
using core::vector3df;

// A triangle (0,0,0) (1,0,0) (0,1,0), facing +z, in node "tri" placed at (10,0,0) and scaled
// by 2; with decode, its positions are stored quantized (scale 0.5, offset 0): the same
// triangle once decoded.
mf::SModelDesc TriangleScene(bool quantized)
{
    mf::SModelDesc d = mf::QuadScene();
    mf::SGeometryDesc g;
    g.id = "tri";
    g.interleaved = quantized;
    const float q = quantized ? 2.0f : 1.0f;
    g.sources.push_back(mf::SourceF32({0, 0, 0, q, 0, 0, 0, q, 0}, 3));
    if (quantized)
        g.decode = {{0.5f, 0.5f, 0.5f, 0, 0, 0}};
    mf::SMeshBufferDesc b;
    b.position = 0;
    b.indices = {0, 1, 2};
    g.buffers.push_back(b);
    const float box[6] = {0, 0, 0, 1, 1, 0};
    std::copy(box, box + 6, g.box);
    d.geometries = {g};
    d.nodes.resize(1);
    d.nodes[0].id = "tri";
    d.nodes[0].position[0] = 10;
    for (float& s : d.nodes[0].scale)
        s = 2;
    d.nodes[0].meshInstances[0].reference = "#tri";
    return d;
}

class MenuPicking : public ov::test::CModelFolderTest
{
protected:
    MenuPicking() : CModelFolderTest("menu_picking") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        driver.reset(new test::CRecordingDriver(), false);
    }
    void TearDown() override
    {
        root.reset();
        driver.reset();
        CModelFolderTest::TearDown();
    }

    // Builds the scene of the written model; the first mesh node below it, or null.
    collada::CMeshSceneNode* Build(const mf::SModelDesc& model)
    {
        if (!mf::WriteBytes("pick.bdae", mf::WriteModelFile(model)))
            return nullptr;
        collada::CColladaDatabase db("pick.bdae");
        root = intrusive_ptr<collada::CRootSceneNode>(db.constructScene(driver.get()), false);
        if (!root)
            return nullptr;
        root->updateAbsolutePosition(true);
        for (scene::ISceneNode& n : root->getChildren())
            for (scene::ISceneNode& c : n.getChildren())
                if (c.getType() == collada::ESNT_DAE_MESH)
                    return static_cast<collada::CMeshSceneNode*>(&c);
        return nullptr;
    }

    intrusive_ptr<test::CRecordingDriver> driver;
    intrusive_ptr<collada::CRootSceneNode> root;
};

const vector3df Unset(-99, -99, -99);

TEST_F(MenuPicking, AStaticMeshIsHitOnlyThroughTheFrontOfItsTriangles)
{
    // World x, y of a ray along z; the triangle spans world x 10..12, y 0..2.
    struct
    {
        const char* what;
        float x, y;
        float fromZ, toZ;
        bool hit;
    } cases[] = {
        {"inside, from the front", 10.4f, 0.4f, 5, -5, true},
        {"on the long edge", 11.0f, 1.0f, 5, -5, true},
        {"in the box, off the triangle", 11.6f, 1.6f, 5, -5, false},
        {"outside the box", 13.0f, 0.4f, 5, -5, false},
        {"from behind", 10.4f, 0.4f, -5, 5, false},
        {"segment ends before the plane", 10.4f, 0.4f, 5, 1, false},
    };
    for (bool quantized : {false, true}) {
        collada::CMeshSceneNode* node = Build(TriangleScene(quantized));
        ASSERT_TRUE(node);
        ASSERT_EQ(0, node->getColladaMesh()->getType());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (quantized ? " (quantized)" : ""));
            const line3d<float> ray(c.x, c.y, c.fromZ, c.x, c.y, c.toZ);
            float distance = FLT_MAX;
            vector3df world = Unset, local = Unset;
            EXPECT_EQ(c.hit,
                      CMenuManager::IsSceneNodeSelectedFromRay(node, ray, distance, &world, &local));
            if (!c.hit) {
                EXPECT_EQ(FLT_MAX, distance);
                EXPECT_EQ(Unset, world);
                continue;
            }
            EXPECT_NEAR(25.0f, distance, 1e-4f);
            EXPECT_NEAR(c.x, world.X, 1e-5f);
            EXPECT_NEAR(c.y, world.Y, 1e-5f);
            EXPECT_NEAR(0.0f, world.Z, 1e-5f);
            EXPECT_NEAR((c.x - 10) / 2, local.X, 1e-5f);
            EXPECT_NEAR(c.y / 2, local.Y, 1e-5f);
        }
    }
}

TEST_F(MenuPicking, AHitCountsOnlyBelowTheGivenDistance)
{
    collada::CMeshSceneNode* node = Build(TriangleScene(false));
    ASSERT_TRUE(node);
    const line3d<float> ray(10.4f, 0.4f, 5, 10.4f, 0.4f, -5);
    float distance = 24.0f; // something nearer was hit already
    EXPECT_FALSE(CMenuManager::IsSceneNodeSelectedFromRay(node, ray, distance, nullptr, nullptr));
    EXPECT_EQ(24.0f, distance);
    distance = 26.0f;
    EXPECT_TRUE(CMenuManager::IsSceneNodeSelectedFromRay(node, ray, distance, nullptr, nullptr));
    EXPECT_NEAR(25.0f, distance, 1e-4f);
}

TEST_F(MenuPicking, DescendantsAreSearchedWhileNothingWasHitAndWriteNoPoints)
{
    collada::CMeshSceneNode* node = Build(TriangleScene(false));
    ASSERT_TRUE(node);
    const line3d<float> ray(10.4f, 0.4f, 5, 10.4f, 0.4f, -5);
    const line3d<float> miss(0, 0, 5, 0, 0, -5);

    // The root misses (it is no mesh); the mesh below it is hit.
    float distance = FLT_MAX;
    vector3df world = Unset;
    EXPECT_TRUE(CMenuManager::IsSceneNodeSelectedFromRay(root.get(), ray, distance, &world, nullptr));
    EXPECT_NEAR(25.0f, distance, 1e-4f);
    EXPECT_EQ(Unset, world);

    distance = FLT_MAX;
    EXPECT_FALSE(CMenuManager::IsSceneNodeSelectedFromRay(root.get(), miss, distance, &world, nullptr));
    EXPECT_EQ(FLT_MAX, distance);

    // A hidden node is neither tested nor searched.
    node->setVisible(false);
    EXPECT_FALSE(CMenuManager::IsSceneNodeSelectedFromRay(root.get(), ray, distance, &world, nullptr));
    node->setVisible(true);
    node->getParent()->setVisible(false);
    EXPECT_FALSE(CMenuManager::IsSceneNodeSelectedFromRay(root.get(), ray, distance, &world, nullptr));
    EXPECT_EQ(FLT_MAX, distance);
}

TEST_F(MenuPicking, ASingularTransformationIsNoHit)
{
    mf::SModelDesc d = TriangleScene(false);
    d.nodes[0].scale[2] = 0; // flattens z: no inverse
    collada::CMeshSceneNode* node = Build(d);
    ASSERT_TRUE(node);
    float distance = FLT_MAX;
    EXPECT_FALSE(CMenuManager::IsSceneNodeSelectedFromRay(
        node, line3d<float>(10.4f, 0.4f, 5, 10.4f, 0.4f, -5), distance, nullptr, nullptr));
    EXPECT_EQ(FLT_MAX, distance);
}

TEST_F(MenuPicking, AMorphingMeshAnswersByItsBoxsNearestCorner)
{
    // The morph's node sits at the origin; its box spans x -0.5..0.5 and z 0 (the base quad
    // and targets reaching y 2.5).
    collada::CMeshSceneNode* node = Build(mf::MorphScene(0));
    ASSERT_TRUE(node);
    ASSERT_EQ(1, node->getColladaMesh()->getType());
    const core::aabbox3df& box = node->getTransformedBoundingBox();
    const vector3df through = box.getCenter();
    const line3d<float> ray(through.X, through.Y, 5, through.X, through.Y, -5);
    vector3df corners[8];
    box.getEdges(corners);
    float nearest = FLT_MAX;
    for (const vector3df& c : corners)
        nearest = std::min(nearest, c.getDistanceFromSQ(ray.start));
    float distance = FLT_MAX;
    vector3df world = Unset, local = Unset;
    EXPECT_TRUE(CMenuManager::IsSceneNodeSelectedFromRay(node, ray, distance, &world, &local));
    EXPECT_FLOAT_EQ(nearest, distance);
    EXPECT_EQ(Unset, world); // a box answer has no points
    EXPECT_EQ(Unset, local);
}

TEST_F(MenuPicking, DamagedIndexDataIsReadWithinItsBuffers)
{
    collada::CMeshSceneNode* node = Build(TriangleScene(false));
    ASSERT_TRUE(node);
    intrusive_ptr<scene::CMeshBuffer> buffer = node->getColladaMesh()->getMeshBuffer(0);
    ASSERT_TRUE(buffer && buffer->Primitives.IndexBuffer);
    const line3d<float> ray(10.4f, 0.4f, 5, 10.4f, 0.4f, -5);
    float distance = FLT_MAX;

    // A count far past the index buffer: the one whole triangle there is still found.
    buffer->Primitives.IndexCount = 3000000;
    EXPECT_TRUE(CMenuManager::IsSceneNodeSelectedFromRay(node, ray, distance, nullptr, nullptr));

    // An index past the vertices: that triangle is skipped.
    buffer->Primitives.IndexCount = 3;
    const u16 far = 0xFFFF;
    std::memcpy(static_cast<u8*>(buffer->Primitives.IndexBuffer->getData()) + 2, &far, 2);
    distance = FLT_MAX;
    EXPECT_FALSE(CMenuManager::IsSceneNodeSelectedFromRay(node, ray, distance, nullptr, nullptr));

    // An offset past the index buffer reads nothing.
    buffer->Primitives.Offset = 1u << 30;
    EXPECT_FALSE(CMenuManager::IsSceneNodeSelectedFromRay(node, ray, distance, nullptr, nullptr));
}

} // namespace
