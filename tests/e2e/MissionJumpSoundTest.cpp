// The player's jump and landing in the sample mission, heard: the real program with its sound
// engine stepped frame by frame into an in-memory recording of what the device got. The level
// starts with the player a metre above the landing bay's floor: its drop ends with the landing's
// tone. Later the jump key lifts the player about a metre with the jump's tone (each tone at a
// pitch the level's music never reaches); while it stands still, neither sounds.
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/player/PlayerComponent.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/SteppedSound.h"
#include "tools/sampledata/lib/MissionObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The game pad's jump key.
constexpr int JumpKey = 8;

// What the run saw: where in the recording the landing, the quiet and the jump happened.
struct SJumpRun
{
    bool jumped = false;
    std::size_t landMark = 0;   // when the player first stood, after the start's drop
    float dropTop = -1e9f;      // the highest point of that drop
    float floorZ = 0.0f;
    std::size_t quietMark = 0;  // standing still, a while later
    std::size_t jumpMark = 0;   // when the jump left the floor
    float jumpTop = -1e9f;      // the highest point of the jump
    bool jumpLanded = false;    // on the floor again after it
};

class MissionJumpSoundTest : public e2e::CSteppedSoundTest
{
protected:
    SJumpRun Play()
    {
        SJumpRun run;
        int inGame = 0;
        e2e::SMenuToLevel road;
        EXPECT_TRUE(platform::PcmStartRecording(nullptr));
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            const int top = StepMissionFrame(road);
            CLevel* level = CLevel::GetLevel();
            CGameObject* player = level ? level->GetPlayer() : nullptr;
            PlayerComponent* control = level ? level->GetPlayerComponent() : nullptr;
            if (top != GSK_INGAME || player == nullptr || control == nullptr)
                return frame > 2000 ? platform::ScriptExit() : void();
            ++inGame;
            Watch(run, *player, *control, inGame);
            if (inGame > 120 || frame > 2000)
                platform::ScriptExit();
        };
        const int status = PlayGame(options, m_out);
        EXPECT_EQ(0, status) << m_out;
        return run;
    }

    void Watch(SJumpRun& run, CGameObject& player, PlayerComponent& control, int inGame)
    {
        const std::size_t recorded = platform::PcmGetRecording().size();
        if (run.landMark == 0) {
            run.dropTop = std::max(run.dropTop, player.GetPosition().Z);
            if (control.GetState() == PlayerComponent::STATE_ON_GROUND) {
                run.landMark = recorded;
                run.floorZ = player.GetPosition().Z;
            }
        }
        if (inGame == 30)
            run.quietMark = recorded;
        if (inGame == 45) {
            // The game pad's jump key (the HUD's JUMP button asks the player the same).
            platform::SScriptStep key;
            key.Kind = platform::SScriptStep::Key;
            key.Frame = platform::ScriptFrame() + 1;
            key.Code = JumpKey;
            platform::AddScriptStep(key);
            run.jumped = true;
        }
        if (run.jumped && run.jumpMark == 0 && control.GetState() == PlayerComponent::STATE_IN_AIR)
            run.jumpMark = recorded;
        if (run.jumpMark != 0 && !run.jumpLanded) {
            run.jumpTop = std::max(run.jumpTop, player.GetPosition().Z);
            run.jumpLanded = control.GetState() == PlayerComponent::STATE_ON_GROUND;
        }
    }

    std::string m_out;
};

TEST_F(MissionJumpSoundTest, TheStartsDropLandsWithItsSoundAndAJumpLeavesWithItsOwn)
{
    const SJumpRun run = Play();
    ASSERT_GT(run.landMark, 0u) << "the player never stood:\n" << m_out;
    EXPECT_GE(run.dropTop - run.floorZ, sampledata::MissionPlayerLandSoundHeight) << "no drop at the start";
    ASSERT_TRUE(run.jumped);
    ASSERT_GT(run.jumpMark, run.quietMark) << "the jump key never lifted the player off the floor";
    // The level is in metres: the jump rises about a metre and comes down.
    EXPECT_GT(run.jumpTop - run.floorZ, 0.8f) << "the jump stayed on the floor";
    EXPECT_LT(run.jumpTop - run.floorZ, 1.5f);
    EXPECT_TRUE(run.jumpLanded);

    const std::vector<std::int16_t> sound = platform::PcmGetRecording();
    const std::size_t window = std::size_t(0.25 * platform::PcmRate) * 2;
    ASSERT_GT(sound.size(), run.jumpMark + window);
    // Standing still: the music alone.
    const auto power = [&](std::size_t at, double hz) {
        // The frame that saw the change already mixed the sound's start.
        const std::size_t from = at > window / 4 ? at - window / 4 : 0;
        return e2e::PitchPower(sound, from, from + window, hz);
    };
    // Standing still: the music alone, neither tone. At the landing and at the jump each tone
    // stands far above the other's pitch (a sound of the level's start, wide in pitch, would
    // raise both).
    const double jumpQuiet = power(run.quietMark, sampledata::PlayerJumpToneHz);
    const double landAtLand = power(run.landMark, sampledata::PlayerLandToneHz);
    const double jumpAtLand = power(run.landMark, sampledata::PlayerJumpToneHz);
    const double jumpAtJump = power(run.jumpMark, sampledata::PlayerJumpToneHz);
    const double landAtJump = power(run.jumpMark, sampledata::PlayerLandToneHz);
    EXPECT_GT(landAtLand, 20.0 * (jumpAtLand + 1.0)) << "no landing sound";
    EXPECT_GT(jumpAtJump, 20.0 * (landAtJump + 1.0)) << "no jump sound";
    EXPECT_GT(jumpAtJump, 20.0 * (jumpQuiet + 1.0)) << "the jump's pitch sounds without a jump";
}

} // namespace
