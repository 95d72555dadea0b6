// The 3D side of the menus on a recording driver: the camera of its own (looking along its
// rotated y axis, z up), enabling rules of the 3D objects, the carousel of screens drawn into
// render-to-texture targets shown by glyph quads, and touches carried onto a quad's texture by
// a ray from the menu camera.
#include "MenuTestFixture.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/menus/GlyphSceneNode.h"
#include "game/render/CRTTObject.h"

#include <algorithm>
#include <cmath>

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
    testing::internal::CaptureStdout();
    LoadMenus(f.Bytes(-1, true, false));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("leaves the data folder"),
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
