// The options screen's MUSIC VOLUME slider on the sample data set, heard: the real program with
// its sound engine stepped frame by frame into an in-memory recording of what the device got.
// The knob starts at the stored volume; dragging it to the left silences the title music and to
// the right makes it louder; leaving the screen saves the settings, and a second run shows the
// saved value on the knob.
#include "game/app/CGameSettings.h"
#include "game/app/SaveFile.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuSlider.h"
#include "game/sound/AuvoSoundManager.h"
#include "platform/PcmOutput.h"
#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/SteppedSound.h"

#include <cmath>

namespace {

using e2e::Rms;
using e2e::StepSound;

CMenuSlider* VolumeSlider()
{
    return CMenuManager::Singleton ? dynamic_cast<CMenuSlider*>(CMenuManager::Singleton->FindObject(
                                         sampledata::MusicVolumeSliderId))
                                   : nullptr;
}

class OptionsSliderTest : public e2e::CSteppedSoundTest
{
protected:
    static void Touch(platform::SScriptStep::EKind kind, int frameAhead, int x, int y)
    {
        platform::SScriptStep s;
        s.Kind = kind;
        s.Frame = platform::ScriptFrame() + frameAhead;
        s.X = x;
        s.Y = y;
        platform::AddScriptStep(s);
    }

    // Drags the knob from its place to x on the bar over a few frames.
    static void Drag(int fromX, int toX)
    {
        const int y = sampledata::MusicSliderBar.y;
        Touch(platform::SScriptStep::Touch, 1, fromX, y);
        Touch(platform::SScriptStep::Move, 2, (fromX + toX) / 2, y);
        Touch(platform::SScriptStep::Move, 3, toX, y);
        Touch(platform::SScriptStep::Release, 4, toX, y);
    }
};

TEST_F(OptionsSliderTest, TheMusicFollowsTheSliderAndTheValueIsSavedForTheNextRun)
{
    // The run as a player makes it: splash away, OPTIONS, then the knob to the left end, then
    // to the right end, then BACK (which closes the screen and saves).
    enum EPhase { Boot, Menu, AtStart, Silenced, Loud, Back, Done };
    EPhase phase = Boot;
    int phaseFrames = 0;
    float knobAtStart = -1.0f;
    float knobLeft = -1.0f;
    float knobRight = -1.0f;
    std::size_t marks[3] = {0, 0, 0}; // recording sizes where each level is measured from
    ASSERT_TRUE(platform::PcmStartRecording(nullptr));
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        e2e::RealMicros() += 33000;
        StepSound();
        const int top = e2e::TopKind();
        CMenuManager* menus = CMenuManager::Singleton;
        const int screen = menus ? menus->GetTopScreenId() : 0;
        ++phaseFrames;
        const auto next = [&](EPhase p) {
            phase = p;
            phaseFrames = 0;
        };
        const std::size_t recorded = platform::PcmGetRecording().size();
        switch (phase) {
        case Boot:
            if (top == GSK_SPLASH && phaseFrames > 3) {
                Touch(platform::SScriptStep::Tap, 1, 512, 300);
                next(Menu);
            }
            break;
        case Menu:
            if (top == GSK_MENU && screen == sampledata::MainScreenId && phaseFrames == 20)
                Touch(platform::SScriptStep::Tap, 1, sampledata::OptionsButton.x,
                      sampledata::OptionsButton.y);
            if (screen == sampledata::OptionsScreenId)
                next(AtStart);
            break;
        case AtStart:
            // The click has died away; the music plays at the stored volume.
            if (phaseFrames == 20) {
                knobAtStart = VolumeSlider() ? VolumeSlider()->GetValue() : -1.0f;
                marks[0] = recorded;
            }
            if (phaseFrames == 50) {
                Drag(sampledata::MusicSliderBar.x + sampledata::MusicSliderBarWidth / 2,
                     sampledata::MusicSliderBar.x);
                next(Silenced);
            }
            break;
        case Silenced:
            if (phaseFrames == 10) {
                knobLeft = VolumeSlider() ? VolumeSlider()->GetValue() : -1.0f;
                marks[1] = recorded;
            }
            if (phaseFrames == 40) {
                Drag(sampledata::MusicSliderBar.x,
                     sampledata::MusicSliderBar.x + sampledata::MusicSliderBarWidth);
                next(Loud);
            }
            break;
        case Loud:
            if (phaseFrames == 10) {
                knobRight = VolumeSlider() ? VolumeSlider()->GetValue() : -1.0f;
                marks[2] = recorded;
            }
            if (phaseFrames == 40) {
                Touch(platform::SScriptStep::Tap, 1, sampledata::BackButton.x,
                      sampledata::BackButton.y);
                next(Back);
            }
            break;
        case Back:
            if (screen == sampledata::MainScreenId && phaseFrames > 10) {
                platform::ScriptExit();
                next(Done);
            }
            break;
        case Done:
            break;
        }
        if (frame > 1500)
            platform::ScriptExit();
    };
    testing::internal::CaptureStdout();
    int status = -1;
    {
        OVGame game;
        status = game.start(options);
    }
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, status) << out;
    ASSERT_EQ(Done, phase) << "the run stopped in phase " << int(phase) << "\n" << out;

    // The knob started at the stored (here the default) volume and went to both ends.
    EXPECT_NEAR(0.45f, knobAtStart, 0.01f);
    EXPECT_NEAR(0.0f, knobLeft, 0.01f);
    EXPECT_NEAR(1.0f, knobRight, 0.01f);

    // What the device got: 0.6 s of music measured from each mark.
    const std::vector<std::int16_t> sound = platform::PcmGetRecording();
    const std::size_t window = std::size_t(0.6 * platform::PcmRate) * 2;
    ASSERT_GT(sound.size(), marks[2] + window);
    const double atStart = Rms(sound, marks[0], marks[0] + window);
    const double silenced = Rms(sound, marks[1], marks[1] + window);
    const double loud = Rms(sound, marks[2], marks[2] + window);
    EXPECT_GT(atStart, 100.0) << "no music at the stored volume";
    EXPECT_LT(silenced, atStart * 0.05) << "the knob at 0 leaves the music playing";
    EXPECT_GT(loud, atStart * 1.5) << "the knob at 1 does not make the music louder";

    // BACK closed the screen and saved the volume the knob shows.
    std::vector<unsigned char> saved;
    ASSERT_TRUE(ReadSaveFile(m_root + "/data/settings.dat", saved));
    {
        CGameSettings read;
        int language = 0;
        bool collisionDebug = false;
        ASSERT_TRUE(read.Deserialize(saved.data(), saved.size(), language, collisionDebug));
        EXPECT_FLOAT_EQ(knobRight, read.m_musicVolume);
    }

    // The next run: the settings are loaded and the knob stands at the saved value.
    float knobNextRun = -1.0f;
    float musicNextRun = -1.0f;
    phase = Boot;
    phaseFrames = 0;
    SOVGameOptions again = Headless();
    again.AfterFrame = [&](int frame) {
        e2e::RealMicros() += 33000;
        StepSound();
        CMenuManager* menus = CMenuManager::Singleton;
        const int top = e2e::TopKind();
        ++phaseFrames;
        if (phase == Boot && top == GSK_SPLASH && phaseFrames > 3) {
            Touch(platform::SScriptStep::Tap, 1, 512, 300);
            phase = Menu;
            phaseFrames = 0;
        } else if (phase == Menu && menus && menus->GetTopScreenId() == sampledata::MainScreenId &&
                   phaseFrames == 20) {
            Touch(platform::SScriptStep::Tap, 1, sampledata::OptionsButton.x,
                  sampledata::OptionsButton.y);
        } else if (phase == Menu && menus &&
                   menus->GetTopScreenId() == sampledata::OptionsScreenId) {
            phase = AtStart;
            phaseFrames = 0;
        } else if (phase == AtStart && phaseFrames == 20) {
            knobNextRun = VolumeSlider() ? VolumeSlider()->GetValue() : -1.0f;
            musicNextRun =
                CGameSettings::Singleton ? CGameSettings::Singleton->m_musicVolume : -1.0f;
            platform::ScriptExit();
        }
        if (frame > 1000)
            platform::ScriptExit();
    };
    platform::ClearScript();
    status = PlayGame(again, out);
    EXPECT_EQ(0, status) << out;
    EXPECT_FLOAT_EQ(knobRight, musicNextRun);
    EXPECT_NEAR(knobRight, knobNextRun, 0.01f);
}

} // namespace
