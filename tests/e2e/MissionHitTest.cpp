// A hit on the player in the sample mission, heard and seen: the real program with its sound
// stepped into a recording. The player stands in the landing bay; a blast of the shaking kind
// (a fire's, as a damage emitter queues it on the event bus) goes off beside it. The player's
// body takes it through its targetable component: the health drops, the player's hurt tone
// sounds (a pitch the level's music never reaches), and the view shakes, the camera moving from
// frame to frame while the player stands still, where before the blast it stood still too; the
// HUD flashes its hit indicator.
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/SteppedSound.h"
#include "tools/sampledata/lib/MissionObjects.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using vantry::core::vector3df;

// The shaking kind of damage, which a fire's emitter gives its blasts.
constexpr int ShakingDamage = 1;

class MissionHitTest : public e2e::CSteppedSoundTest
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
            CGameObject* player = level ? level->GetPlayer() : nullptr;
            if (top == GSK_INGAME && player != nullptr) {
                ++inGame;
                Watch(*level, *player, inGame);
                if (inGame == BlastFrame + 15)
                    platform::ScriptExit();
            }
            if (frame > 1500)
                platform::ScriptExit();
        };
        m_status = PlayGame(options, m_out);
        m_sound = platform::PcmGetRecording();
    }

    void Watch(CLevel& level, CGameObject& player, int inGame)
    {
        vantry::scene::CSceneManager* scene = level.GetSceneManager();
        vantry::scene::ICameraSceneNode* camera = scene != nullptr ? scene->getActiveCamera() : nullptr;
        if (camera != nullptr)
            m_camera.push_back(camera->getAbsolutePosition());
        else
            m_camera.push_back(vector3df(-1e9f, -1e9f, -1e9f));
        m_playerAt.push_back(player.GetPosition());
        if (inGame == BlastFrame - 10)
            m_quietMark = platform::PcmGetRecording().size();
        if (inGame == BlastFrame) {
            m_healthBefore = player.GetHealth();
            m_blastMark = platform::PcmGetRecording().size();
            // Half a metre beside the player's chest, as a fire's emitter raises it.
            EvGrenadeExplode blast;
            blast.m_centre = player.GetPosition() + vector3df(0.5f, 0.0f, 1.2f);
            blast.m_damage = 10.0f;
            blast.m_radius = 3.0f;
            blast.m_flash = 0;
            blast.m_flashDuration = -1;
            blast.m_weaponId = -1;
            blast.m_playerIndex = -1;
            blast.m_damageType = ShakingDamage;
            if (GlobalEventManager::Singleton != nullptr)
                GlobalEventManager::Singleton->raiseSync(blast);
        }
        if (inGame == BlastFrame - 1)
            m_indicatorBefore = level.m_interfaceEffectAlpha;
        if (inGame == BlastFrame + 2) {
            m_indicatorAfter = level.m_interfaceEffectAlpha;
            m_indicatorFrame = level.m_interfaceEffectFrame;
        }
        if (inGame == BlastFrame + 5)
            m_healthAfter = player.GetHealth();
    }

    // How far the camera moved between two frames [from, to) while the player stood where it was.
    float CameraJitter(int from, int to) const
    {
        float most = 0.0f;
        for (int i = std::max(1, from); i < to && i < int(m_camera.size()); ++i) {
            if (m_playerAt[std::size_t(i)] != m_playerAt[std::size_t(i - 1)])
                continue;
            most = std::max(most, m_camera[std::size_t(i)].getDistanceFrom(m_camera[std::size_t(i - 1)]));
        }
        return most;
    }

    static constexpr int BlastFrame = 60;
    int m_status = -1;
    std::string m_out;
    std::vector<vector3df> m_camera, m_playerAt;  // per in-game frame, from the first
    std::size_t m_quietMark = 0, m_blastMark = 0;
    float m_healthBefore = -1.0f, m_healthAfter = -1.0f;
    int m_indicatorBefore = 0, m_indicatorAfter = 0, m_indicatorFrame = -1;
    std::vector<std::int16_t> m_sound;
};

TEST_F(MissionHitTest, ABlastBesideThePlayerHurtsItSoundsItsHurtToneAndShakesTheView)
{
    Play();
    ASSERT_EQ(0, m_status) << m_out;
    ASSERT_GE(int(m_camera.size()), BlastFrame + 10) << "the level never ran long enough:\n" << m_out;
    EXPECT_GT(m_healthBefore, 0.0f);
    EXPECT_LT(m_healthAfter, m_healthBefore) << "the blast did not reach the player";
    // The hit indicator (one of its eight sectors, or the red flash) shows and fades.
    EXPECT_LE(m_indicatorBefore, 0);
    EXPECT_GT(m_indicatorAfter, 0) << "no hit indicator";
    EXPECT_GE(m_indicatorFrame, 8);
    EXPECT_LE(m_indicatorFrame, 15);

    // Standing still before the blast, the view stood still; after it the camera shook.
    EXPECT_LT(CameraJitter(BlastFrame - 15, BlastFrame), 1e-4f);
    EXPECT_GT(CameraJitter(BlastFrame + 1, BlastFrame + 10), 0.01f) << "the view did not shake";

    // The hurt tone stands far above its pitch in the quiet before.
    const std::size_t window = std::size_t(0.25 * platform::PcmRate) * 2;
    ASSERT_GT(m_sound.size(), m_blastMark + window);
    const double quiet = e2e::PitchPower(m_sound, m_quietMark, m_quietMark + window, sampledata::PlayerHurtToneHz);
    const double hurt = e2e::PitchPower(m_sound, m_blastMark, m_blastMark + window, sampledata::PlayerHurtToneHz);
    EXPECT_GT(hurt, 20.0 * (quiet + 1.0)) << "no hurt sound";
}

} // namespace
