// A shot in the mission, heard and seen: the real program with its sound stepped into a
// recording; in the landing bay a tap on FIRE fires the pistol (a round leaves its clip), the
// recording gets louder for the shot's moment than it was just before (the level's music plays
// under both), and, once a drag has turned the view away from where the level started it, the frame of the shot shows the crosshair at the middle of the view and the
// muzzle flash at the barrel's mouth, which neither the frame before the press nor one a few
// frames after the shot shows.
#include "game/weapons/CWeaponComponent.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/weapons/CWeaponManager.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/SteppedSound.h"
#include "tools/sampledata/lib/MissionObjects.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

class MissionShotSoundTest : public e2e::CSteppedSoundTest
{
protected:
    void Play()
    {
        int inGame = 0;
        e2e::SMenuToLevel road;
        ASSERT_TRUE(platform::PcmStartRecording(nullptr));
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            const int top = StepMissionFrame(road);
            CLevel* level = CLevel::GetLevel();
            if (top == GSK_INGAME && level != nullptr && level->GetPlayer() != nullptr) {
                ++inGame;
                // First a drag on the free right side of the screen turns the view, so the
                // shot is fired facing away from where the level started it.
                if (inGame == 4) {
                    m_yawBefore = level->GetPlayer()->GetRotation().Z;
                    e2e::Finger(platform::SScriptStep::Touch, TurnX, TurnY);
                } else if (inGame > 4 && inGame <= 4 + TurnSteps) {
                    e2e::Finger(platform::SScriptStep::Move, TurnX + 10 * (inGame - 4), TurnY);
                } else if (inGame == 5 + TurnSteps) {
                    e2e::Finger(platform::SScriptStep::Release, TurnX + 10 * TurnSteps, TurnY);
                }
                if (inGame == 38)
                    m_yawAfter = level->GetPlayer()->GetRotation().Z;
                if (inGame == 39)
                    ShotThenTap("before.png", -1, -1);
                if (inGame == 40) {
                    m_clipBefore = PistolClip();
                    m_beforeShot = platform::PcmGetRecording().size();
                    CLevelInterfaces* interfaces = level->GetInterfaces();
                    CLevelInterfaceNormal* normal = interfaces ? interfaces->Normal() : nullptr;
                    CBaseControlScheme* scheme = normal ? normal->GetControlScheme() : nullptr;
                    if (CButton* fire = scheme ? scheme->GetShootControl() : nullptr) {
                        const int x = (fire->m_rect.UpperLeftCorner.X + fire->m_rect.LowerRightCorner.X) / 2;
                        const int y = (fire->m_rect.UpperLeftCorner.Y + fire->m_rect.LowerRightCorner.Y) / 2;
                        e2e::Finger(platform::SScriptStep::Touch, x, y);
                        m_pressedAt = inGame + 1;
                    }
                }
                if (m_pressedAt > 0 && inGame == m_pressedAt + 1)
                    ShotThenTap("shot.png", -1, -1);
                if (m_pressedAt > 0 && inGame == m_pressedAt + 6)
                    ShotThenTap("after.png", -1, -1);
                if (m_pressedAt > 0 && inGame == m_pressedAt + 12) {
                    m_clipAfter = PistolClip();
                    platform::ScriptExit();
                }
            }
            if (frame > 1500)
                platform::ScriptExit();
        };
        m_status = PlayGame(options, m_out);
        m_sound = platform::PcmGetRecording();
    }

    static int PistolClip()
    {
        CWeaponManager* weapons = CWeaponManager::GetInstance();
        const int pistol = weapons ? weapons->GetWeaponIndexById(sampledata::MissionPistol) : -1;
        return pistol >= 0 && weapons->GetWeapon(pistol) ? weapons->GetWeapon(pistol)->GetClipAmmo(0) : -1;
    }

    static constexpr int TurnX = 560, TurnY = 260, TurnSteps = 25;
    int m_status = -1;
    std::string m_out;
    float m_yawBefore = 0.0f, m_yawAfter = 0.0f;
    int m_pressedAt = 0;
    int m_clipBefore = -1, m_clipAfter = -1;
    std::size_t m_beforeShot = 0;
    std::vector<std::int16_t> m_sound;
};

TEST_F(MissionShotSoundTest, AShotIsHeardInTheRecordingAndSeenByTheCrosshairAndTheMuzzleFlash)
{
    Play();
    ASSERT_EQ(0, m_status) << m_out;
    ASSERT_GT(m_pressedAt, 0) << "no FIRE button:\n" << m_out;
    const float turned = std::fabs(std::remainder(m_yawAfter - m_yawBefore, 360.0f));
    EXPECT_GT(turned, 30.0f) << "the drag did not turn the view";
    EXPECT_EQ(m_clipBefore - 1, m_clipAfter) << "the tap on FIRE fired no round";
    // The loudest 20 ms of the 0.4 s before the press and of the 0.4 s from it (the shot
    // follows the press within a frame or two and lasts 0.18 s); interleaved stereo samples.
    const std::size_t slice = std::size_t(0.02 * platform::PcmRate) * 2;
    const std::size_t span = 20 * slice;
    ASSERT_GT(m_beforeShot, span);
    ASSERT_GT(m_sound.size(), m_beforeShot + span);
    const auto loudest = [&](std::size_t from) {
        double most = 0.0;
        for (std::size_t at = from; at + slice <= from + span; at += slice)
            most = std::max(most, e2e::Rms(m_sound, at, at + slice));
        return most;
    };
    const double before = loudest(m_beforeShot - span);
    const double shot = loudest(m_beforeShot);
    EXPECT_GT(shot, before * 2.0) << "no shot heard: " << before << " before, " << shot << " after";
    e2e::SPicture picture;
    ASSERT_TRUE(picture.Read(m_root + "/shot.png")) << m_out;
    EXPECT_TRUE(e2e::Near(picture.At(picture.Width / 2, picture.Height / 2), {255, 255, 255}, 12))
        << "no crosshair at the middle of the shot's frame";
    // The flash: its colour in the view's lower right, where the barrel reaches in.
    const auto flashPixels = [](const e2e::SPicture& p) {
        const int(&c)[3] = sampledata::MissionMuzzleFlashColour;
        int count = 0;
        for (int y = p.Height / 2; y < p.Height; ++y)
            for (int x = p.Width / 2; x < p.Width; ++x)
                count += e2e::Near(p.At(x, y), {c[0], c[1], c[2]}, 30) ? 1 : 0;
        return count;
    };
    EXPECT_GT(flashPixels(picture), 1000) << "no muzzle flash in the shot's frame";
    e2e::SPicture beforePress, afterFlash;
    ASSERT_TRUE(beforePress.Read(m_root + "/before.png"));
    ASSERT_TRUE(afterFlash.Read(m_root + "/after.png"));
    EXPECT_EQ(0, flashPixels(beforePress)) << "a flash before the shot";
    EXPECT_EQ(0, flashPixels(afterFlash)) << "the flash stayed on after the shot";
}

} // namespace
