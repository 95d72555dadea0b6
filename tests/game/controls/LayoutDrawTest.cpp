// What each control layout draws, for both hands: every frame of "interface.bsprite" is an
// 8 x 8 module centred on its position whose texture x is 10 x the frame number, so each
// recorded draw tells which frame was painted where.
#include "ControlsTestSupport.h"
#include "LayoutTestSupport.h"

#include "tests/game/menus/MenusTestSupport.h"

#include <set>
#include <tuple>

using namespace controlstest;

namespace {

// (frame, centre x, centre y)
using Painted = std::set<std::tuple<int, int, int>>;

class LayoutDrawFixture : public ControlsFixture
{
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        PushState(GSK_INGAME);
        m_resources.Files["interface.bsprite"] = NumberedLayoutFrames(80);
        m_resources.AddTexture("interface.tga", 1024, 16);
        ASSERT_EQ(CSpriteManager::LOAD_OK,
                  m_sprites.LoadSprite("interface.bsprite", "interface.tga", false));
    }
    Painted Draw(CBaseControlScheme& layout)
    {
        m_output.Draws.clear();
        layout.Draw(255);
        Painted p;
        for (const menutest::SDraw& d : m_output.Draws)
            p.insert({d.Source.UpperLeftCorner.X / 10, d.Destination.UpperLeftCorner.X + 4,
                      d.Destination.UpperLeftCorner.Y + 4});
        return p;
    }

    menutest::CRecordingOutput m_output;
    menutest::CMemoryResources m_resources;
    CSpriteManager m_sprites{&m_resources};
};

} // namespace

TEST_F(LayoutDrawFixture, EveryLayoutDrawsItsControlsForBothHands)
{
    for (const SLayoutPlaces& places : LayoutPlaces())
        for (bool left : {false, true}) {
            Painted expected;
            for (const SLayoutControl& c : places.Controls)
                expected.insert({c.Frame, LayoutControlX(places, c, left), c.Y});
            std::unique_ptr<CBaseControlScheme> layout(MakeLayout(places.Layout));
            layout->SetEnabled(false);
            layout->SetLeftHanded(left);
            layout->SetEnabled(true);
            EXPECT_EQ(expected, Draw(*layout)) << places.Layout << (left ? " left" : " right");
            layout->SetEnabled(false);
        }
}

TEST_F(LayoutDrawFixture, SwitchesAndSettingsChangeWhatIsDrawn)
{
    ControlScheme4 four;
    four.SetEnabled(true);
    four.EnableShootSecondControl(true);
    EXPECT_EQ(1u, Draw(four).count({5, 889, 345})); // live and drawn at once
    Down(875, 447, 1);
    EXPECT_EQ(1u, Draw(four).count({4, 875, 447})); // held fire
    Up(875, 447, 1);
    four.EnableCustomizeMode(true);
    m_app->m_frameCounter = 1; // customize mode bobs the controls on odd frames
    EXPECT_EQ(1u, Draw(four).count({3, 875, 448}));
    four.EnableCustomizeMode(false);

    // Layout 0 draws nothing while the settings select the drag-only layout.
    ControlScheme zero;
    zero.SetEnabled(true);
    CGameSettings::Singleton->m_controlScheme = 8;
    EXPECT_TRUE(Draw(zero).empty());
    CGameSettings::Singleton->m_controlScheme = 0;
    EXPECT_FALSE(Draw(zero).empty());

    // A held look stick draws its knob toward the drag, at most 40 pixels out.
    four.SetEnabled(false);
    zero.SetEnabled(false);
    ControlScheme2 two;
    two.SetEnabled(true);
    Down(849, 493, 2);
    Move(949, 493, 2);
    EXPECT_EQ(1u, Draw(two).count({1, 889, 493}));
    Up(949, 493, 2);
}
