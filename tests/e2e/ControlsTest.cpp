// The controls of play, end to end on the real program in the armoury ("data/levels/proving05.txt"),
// reached from the main menu by touch: each layout the in-game menu's options offer (the
// control-scheme page's arrows, each right- and left-handed) chosen by touch, then played by
// touch: its walk stick walks, its look drag turns, its FIRE shoots, and none of its live
// buttons lies over another; a left-handed choice, saved, comes back playable when the program
// starts again; and the HUD's grenade button, tapped and held where its picture shows, throws a
// grenade each time. Only touches and keys go in; the game's state is read to check.
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/controls/AnalogJoystick.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "platform/ScriptRunner.h"
#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/ProvingSupport.h"
#include "tools/sampledata/lib/SampleHud.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using Rect16 = vantry::core::rect<short>;

// The in-game menu's places on the 1024 x 600 screen: the OPTIONS tab, its CONTROLS button, the
// controls page's left-handed switch and CONTROL SCHEME button, the scheme page's next arrow,
// and RESUME.
constexpr std::pair<int, int> OptionsTab = {753, 116};
constexpr std::pair<int, int> ControlsButton = {512, 389};
constexpr std::pair<int, int> LeftHandedSwitch = {596, 168};
constexpr std::pair<int, int> SchemeButton = {512, 335};
constexpr std::pair<int, int> NextScheme = {738, 340};
constexpr std::pair<int, int> ResumeButton = {159, 569};
// The menu key of the device.
constexpr int MenuKey = 139;

struct SControlsRun : e2e::SLevelRun
{
    int phase = 0;
    int phaseFrom = 0;
    // What the layout was once chosen, and where its walk stick stood.
    int scheme = -1;
    bool leftHanded = false;
    int stickX = -1;
    std::string overlaps;   // live buttons lying over one another, one pair a line
    float walked = 0.0f;    // how far the walk stick took the player
    float turned = 0.0f;    // degrees the look drag turned the view
    int shots = 0;          // rounds FIRE spent
    vantry::core::vector3df from;
    float yawFrom = 0.0f;
    int roundsFrom = 0;
    int fx = 0, fy = 0;     // where the finger is down
    // The grenade button: the count before and after each press, and where it was pressed.
    std::vector<std::pair<int, int>> grenadePresses;
    int pictureX = -1, pictureY = -1;
    int grenadesFrom = -1;
};

CLevelInterfaceNormal* OnFoot(CLevel& level)
{
    return level.GetInterfaces() != nullptr ? level.GetInterfaces()->Normal() : nullptr;
}

int Rounds()
{
    CWeaponManager* weapons = CWeaponManager::GetInstance();
    CWeaponComponent* weapon = weapons != nullptr ? weapons->GetCurrentWeapon() : nullptr;
    return weapon != nullptr ? weapon->GetClipAmmo(0) : -1;
}

int Grenades(CGameObject& player)
{
    auto* control = dynamic_cast<PlayerComponent*>(player.GetComponent(PlayerComponent::TYPE));
    CPowerManager* powers = control != nullptr ? control->GetPowerManager() : nullptr;
    const int slot = powers != nullptr ? powers->GetPowerSlot(CPowerManager::POWER_GRENADE) : -1;
    return slot >= 0 ? powers->GetNormalPowerCrtAmmo(slot) : -1;
}

void Centre(const Rect16& r, int& x, int& y)
{
    x = (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2;
    y = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2;
}

// The live touch controls of the in-game state that a player sees as buttons and sticks (touch
// priority above the full-screen and half-screen areas'), each pair that overlaps.
std::string OverlappingControls()
{
    const vqGameState* top = Application::GetInstance()->CurrentState();
    std::vector<const TouchScreenBase*> live;
    for (const TouchScreenBase* c : top->m_controls) {
        const auto* button = dynamic_cast<const CButton*>(c);
        if (button != nullptr && button->IsEnabled() && c->m_priority > 0 &&
            dynamic_cast<const MobileAnalogJoystick*>(c) == nullptr)
            live.push_back(c);
    }
    std::string found;
    for (std::size_t i = 0; i < live.size(); ++i)
        for (std::size_t j = i + 1; j < live.size(); ++j) {
            const Rect16& a = live[i]->m_rect;
            const Rect16& b = live[j]->m_rect;
            if (a.UpperLeftCorner.X < b.LowerRightCorner.X && b.UpperLeftCorner.X < a.LowerRightCorner.X &&
                a.UpperLeftCorner.Y < b.LowerRightCorner.Y && b.UpperLeftCorner.Y < a.LowerRightCorner.Y) {
                char line[160];
                std::snprintf(line, sizeof line, "(%d,%d)-(%d,%d) over (%d,%d)-(%d,%d)\n", a.UpperLeftCorner.X,
                              a.UpperLeftCorner.Y, a.LowerRightCorner.X, a.LowerRightCorner.Y, b.UpperLeftCorner.X,
                              b.UpperLeftCorner.Y, b.LowerRightCorner.X, b.LowerRightCorner.Y);
                found += line;
            }
        }
    return found;
}

// The middle of the grenade button's picture as the frame shows it (pixels of the grenade's
// colour in the lower half of the screen); false when none shows.
bool GrenadePicture(int& x, int& y)
{
    e2e::SFramePixels frame;
    if (!e2e::ReadFrame(frame))
        return false;
    const std::array<int, 3> green = {sampledata::HudGrenadeColour[0], sampledata::HudGrenadeColour[1],
                                      sampledata::HudGrenadeColour[2]};
    long sx = 0, sy = 0, n = 0;
    for (int row = 0; row < frame.Height / 2; ++row)  // rows from the bottom
        for (int col = 0; col < frame.Width; ++col) {
            const unsigned char* p = frame.Rgba + (std::size_t(row) * std::size_t(frame.Width) + std::size_t(col)) * 4;
            if (e2e::Near({p[0], p[1], p[2]}, green, 30)) {
                sx += col;
                sy += frame.Height - 1 - row;
                ++n;
            }
        }
    if (n < 200)
        return false;
    x = int(sx / n);
    y = int(sy / n);
    return true;
}

class ControlsTest : public e2e::CLevelRunTest<SControlsRun>
{
protected:
    // The in-game menu's touches, one every 12 frames while the menu is on top: the road to the
    // layout, ending with RESUME.
    std::vector<std::pair<int, int>> m_menuTouches;
    std::size_t m_nextTouch = 0;
    int m_menuFrames = 0;

    void OnProgramFrame() override
    {
        const vqGameState* top = Application::HasInstance() ? Application::GetInstance()->CurrentState() : nullptr;
        if (top == nullptr || !top->isKindOf(GSK_INGAME_MENU)) {
            m_menuFrames = 0;
            return;
        }
        if (++m_menuFrames % 12 == 0 && m_nextTouch < m_menuTouches.size()) {
            const auto& [x, y] = m_menuTouches[m_nextTouch];
            ShotThenTap("menu-" + std::to_string(m_nextTouch) + ".png", x, y);
            ++m_nextTouch;
        }
    }

    // The menu's road to a layout: `nexts` presses of the scheme page's next arrow from the
    // layout the game starts with, left-handed switched on when asked.
    void ChooseLayout(int nexts, bool leftHanded)
    {
        m_menuTouches = {OptionsTab, ControlsButton};
        if (leftHanded)
            m_menuTouches.push_back(LeftHandedSwitch);
        m_menuTouches.push_back(SchemeButton);
        for (int i = 0; i < nexts; ++i)
            m_menuTouches.push_back(NextScheme);
        m_menuTouches.push_back(ResumeButton);
        m_nextTouch = 0;
    }

    static void Key(int code)
    {
        platform::SScriptStep key;
        key.Kind = platform::SScriptStep::Key;
        key.Frame = platform::ScriptFrame() + 1;
        key.Code = code;
        platform::AddScriptStep(key);
    }

    static void Next(SControlsRun& run, int frame)
    {
        ++run.phase;
        run.phaseFrom = frame;
    }

    // The layout in play, by touch: the walk stick leaned sideways, the look dragged, FIRE
    // tapped. `openMenu` first opens the in-game menu (its touches then choose the layout).
    static bool PlayLayout(SControlsRun& run, CLevel& level, CGameObject& player, int frame, bool openMenu)
    {
        CLevelInterfaceNormal* onFoot = OnFoot(level);
        CBaseControlScheme* scheme = onFoot != nullptr ? onFoot->GetControlScheme() : nullptr;
        if (scheme == nullptr)
            return frame > 200;
        const int since = frame - run.phaseFrom;
        switch (run.phase) {
        case 0:  // the menu, when asked: the game state is back once RESUME was touched
            if (frame == 5 && openMenu)
                Key(MenuKey);
            if (frame > 10)
                Next(run, frame);
            return false;
        case 1: {  // the layout as chosen: which, and what lies over what
            if (since < 10)
                return false;
            run.scheme = CGameSettings::Singleton->m_controlScheme;
            run.leftHanded = CGameSettings::Singleton->m_leftHanded;
            run.overlaps = OverlappingControls();
            ShotThenTap("layout.png", -1, -1);
            CButton* stick = scheme->GetMoveControl();
            if (stick == nullptr)
                return true;
            int x = 0, y = 0;
            if (auto* floating = dynamic_cast<MobileAnalogJoystick*>(stick))
                Centre(floating->m_homeRect, x, y);
            else
                Centre(stick->m_rect, x, y);
            run.stickX = x;
            run.from = player.GetPosition();
            run.fx = x;
            run.fy = y;
            e2e::Finger(platform::SScriptStep::Touch, x, y);
            Next(run, frame);
            return false;
        }
        case 2:  // the walk stick leaned to the right, held
            if (since <= 4)
                e2e::Finger(platform::SScriptStep::Move, run.fx + 12 * since, run.fy);
            if (since == 30) {
                e2e::Finger(platform::SScriptStep::Release, run.fx + 48, run.fy);
                run.walked = std::hypot(player.GetPosition().X - run.from.X, player.GetPosition().Y - run.from.Y);
            }
            if (since == 36) {
                // The look: the look stick where the layout has one, else the look area's middle
                // (the screen's middle where the look drag covers it).
                CButton* look = scheme->GetRotateControl();
                int x = 512, y = 250;
                if (look != nullptr && dynamic_cast<AnalogJoystick*>(look) != nullptr)
                    Centre(look->m_rect, x, y);
                else if (look != nullptr && look->m_rect.LowerRightCorner.X - look->m_rect.UpperLeftCorner.X < 1000)
                    Centre(look->m_rect, x, y);
                run.fx = x;
                run.fy = y;
                run.yawFrom = player.GetRotation().Z;
                e2e::Finger(platform::SScriptStep::Touch, x, y);
                Next(run, frame);
            }
            return false;
        case 3:  // the look dragged (or its stick held) to the right
            if (since <= 6)
                e2e::Finger(platform::SScriptStep::Move, run.fx + 10 * since, run.fy);
            if (since == 20) {
                e2e::Finger(platform::SScriptStep::Release, run.fx + 60, run.fy);
                run.turned = std::fabs(std::remainder(player.GetRotation().Z - run.yawFrom, 360.0f));
            }
            if (since == 26) {
                // FIRE: its button, or a tap on the screen's middle where the screen is the trigger.
                CButton* fire = scheme->GetShootControl();
                int x = 512, y = 250;
                if (fire != nullptr && fire->m_rect.LowerRightCorner.X - fire->m_rect.UpperLeftCorner.X < 1000)
                    Centre(fire->m_rect, x, y);
                run.roundsFrom = Rounds();
                e2e::Finger(platform::SScriptStep::Tap, x, y);
                Next(run, frame);
            }
            return false;
        case 4:
            if (since == 20) {
                run.shots = run.roundsFrom - Rounds();
                return true;
            }
            return false;
        }
        return true;
    }

    static bool ChooseAndPlay(SControlsRun& run, CLevel& level, CGameObject& player, int frame)
    {
        return PlayLayout(run, level, player, frame, true);
    }

    static bool PlayAsStarted(SControlsRun& run, CLevel& level, CGameObject& player, int frame)
    {
        return PlayLayout(run, level, player, frame, false);
    }

    // The walk over the armoury's first boxes (the grenades among them) by the walk stick, then
    // the grenade button pressed where its picture shows, for 4, 8 and 15 frames (0.12, 0.25
    // and 0.5 s), a press every 45 frames.
    static bool ThrowGrenades(SControlsRun& run, CLevel& level, CGameObject& player, int frame)
    {
        CLevelInterfaceNormal* onFoot = OnFoot(level);
        CBaseControlScheme* scheme = onFoot != nullptr ? onFoot->GetControlScheme() : nullptr;
        CButton* stick = scheme != nullptr ? scheme->GetMoveControl() : nullptr;
        if (stick == nullptr)
            return frame > 200;
        const int since = frame - run.phaseFrom;
        static const int Holds[3] = {4, 8, 15};
        switch (run.phase) {
        case 0:
            if (frame == 20) {
                Centre(stick->m_rect, run.fx, run.fy);
                e2e::Finger(platform::SScriptStep::Touch, run.fx, run.fy);
            }
            if (frame > 20 && frame <= 24)
                e2e::Finger(platform::SScriptStep::Move, run.fx, run.fy - 15 * (frame - 20));
            if (frame > 24 && Grenades(player) > 0) {
                e2e::Finger(platform::SScriptStep::Release, run.fx, run.fy - 60);
                Next(run, frame);
            }
            return frame > 400;
        case 1:
            if (since == 15) {
                ShotThenTap("grenade-button.png", -1, -1);
                if (!GrenadePicture(run.pictureX, run.pictureY))
                    return true;
                Next(run, frame);
            }
            return false;
        default: {
            const int press = run.phase - 2;
            if (press >= 3)
                return true;
            if (since == 1) {
                run.grenadesFrom = Grenades(player);
                e2e::Finger(platform::SScriptStep::Touch, run.pictureX, run.pictureY);
            }
            if (since == 1 + Holds[press])
                e2e::Finger(platform::SScriptStep::Release, run.pictureX, run.pictureY);
            if (since == 45) {
                run.grenadePresses.emplace_back(run.grenadesFrom, Grenades(player));
                Next(run, frame);
            }
            return false;
        }
        }
    }
};

// Each layout the control-scheme page's arrows give (the starting one, one and two presses of
// ">"), right- and left-handed: chosen by touch in the in-game menu and played by touch, it
// walks, turns and fires, and none of its live buttons lies over another.
TEST_F(ControlsTest, EachLayoutOfTheOptionsWalksTurnsAndFires)
{
    struct SCase
    {
        int nexts;
        bool leftHanded;
        int scheme;  // the settings' index it gives
    };
    const SCase Cases[] = {{0, false, 4}, {1, false, 5}, {2, false, 2}, {0, true, 4}, {1, true, 5}, {2, true, 2}};
    for (const SCase& c : Cases) {
        SCOPED_TRACE("layout " + std::to_string(c.scheme) + (c.leftHanded ? ", left-handed" : ""));
        ChooseLayout(c.nexts, c.leftHanded);
        const SControlsRun run = PlayLevel("proving05.lvc", &ChooseAndPlay, 900);
        EXPECT_EQ(0, run.status) << run.out;
        EXPECT_EQ(c.scheme, run.scheme);
        EXPECT_EQ(c.leftHanded, run.leftHanded);
        EXPECT_EQ(c.leftHanded, run.stickX > 512) << "the walk stick on the wrong side: x " << run.stickX;
        EXPECT_EQ("", run.overlaps);
        EXPECT_GT(run.walked, 1.0f) << "the walk stick did not walk";
        EXPECT_GT(run.turned, 5.0f) << "the look did not turn the view";
        EXPECT_GE(run.shots, 1) << "FIRE shot nothing";
        KeepRunPictures("OV_E2E_KEEP_PICTURES", "layout.png",
                        ("layout-" + std::to_string(c.scheme) + (c.leftHanded ? "-left" : "") + ".png").c_str());
        TearDown();
        SetUp();
    }
}

// A left-handed choice is saved with the settings: the program started again plays the armoury
// with the walk stick on the right, where it walks, and nothing lies over it.
TEST_F(ControlsTest, ASavedLeftHandedChoiceComesBackPlayable)
{
    ChooseLayout(0, true);
    const SControlsRun chosen = PlayLevel("proving05.lvc", &ChooseAndPlay, 900);
    ASSERT_TRUE(chosen.leftHanded);
    m_menuTouches.clear();
    const SControlsRun again = PlayLevel("proving05.lvc", &PlayAsStarted, 900);
    EXPECT_EQ(0, again.status) << again.out;
    EXPECT_TRUE(again.leftHanded);
    EXPECT_GT(again.stickX, 512) << "the walk stick is not on the right";
    EXPECT_EQ("", again.overlaps);
    EXPECT_GT(again.walked, 1.0f) << "the walk stick did not walk";
    EXPECT_GT(again.turned, 5.0f) << "the look did not turn the view";
    EXPECT_GE(again.shots, 1) << "FIRE shot nothing";
}

// The armoury's grenades: the HUD's grenade button, pressed where its picture shows for 0.12,
// 0.25 and 0.5 s, throws one grenade at each press.
TEST_F(ControlsTest, TheGrenadeButtonThrowsWhereItsPictureShowsByTapAndHold)
{
    const SControlsRun run = PlayLevel("proving05.lvc", &ThrowGrenades, 900);
    ASSERT_GE(run.pictureX, 0) << "no grenade button showed";
    ASSERT_EQ(3u, run.grenadePresses.size());
    for (std::size_t i = 0; i < run.grenadePresses.size(); ++i)
        EXPECT_EQ(run.grenadePresses[i].first - 1, run.grenadePresses[i].second)
            << "press " << i + 1 << " at (" << run.pictureX << ", " << run.pictureY << ")";
}

} // namespace
