// The title music around the back key, heard: the real program with its sound stepped into a
// recording. The splash plays the title music; the back key (Escape in a window) stops it; a
// touch dismisses the splash and the main menu starts the music again.
#include "game/states/StateKinds.h"
#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/SteppedSound.h"

#include <string>
#include <vector>

namespace {

class SplashMusicTest : public e2e::CSteppedSoundTest
{
};

TEST_F(SplashMusicTest, TheBackKeyStopsTheTitleMusicOnTheSplashAndTheMainMenuPlaysItAgain)
{
    // Recording sizes: on the splash before the key, after it, on the main menu.
    std::size_t marks[3] = {0, 0, 0};
    int splashFrames = 0;
    int menuFrames = 0;
    ASSERT_TRUE(platform::PcmStartRecording(nullptr));
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        e2e::RealMicros() += 33000;
        e2e::StepSound();
        const int top = e2e::TopKind();
        const std::size_t recorded = platform::PcmGetRecording().size();
        if (top == GSK_SPLASH) {
            ++splashFrames;
            if (splashFrames == 20) {
                marks[0] = recorded;
                platform::SScriptStep key;
                key.Kind = platform::SScriptStep::Key;
                key.Frame = platform::ScriptFrame() + 1;
                key.Code = 158;
                platform::AddScriptStep(key);
            }
            if (splashFrames == 40) {
                marks[1] = recorded;
                ShotThenTap("splash.png", 512, 300);
            }
        }
        if (top == GSK_MENU && ++menuFrames == 20) {
            marks[2] = recorded;
            platform::ScriptExit();
        }
        if (frame > 600)
            platform::ScriptExit();
    };
    std::string out;
    ASSERT_EQ(0, PlayGame(options, out)) << out;
    ASSERT_GT(menuFrames, 0) << "the main menu never came:\n" << out;
    // 0.3 s of sound before each mark (interleaved stereo samples).
    const std::vector<std::int16_t> sound = platform::PcmGetRecording();
    const std::size_t window = std::size_t(0.3 * platform::PcmRate) * 2;
    ASSERT_GT(marks[0], window);
    ASSERT_GE(sound.size(), marks[2]);
    const double splash = e2e::Rms(sound, marks[0] - window, marks[0]);
    const double stopped = e2e::Rms(sound, marks[1] - window, marks[1]);
    const double menu = e2e::Rms(sound, marks[2] - window, marks[2]);
    EXPECT_GT(splash, 100.0) << "no title music on the splash";
    EXPECT_LT(stopped, splash * 0.05) << "the back key left the title music playing";
    EXPECT_GT(menu, splash * 0.5) << "the main menu did not start the music again";
}

} // namespace
