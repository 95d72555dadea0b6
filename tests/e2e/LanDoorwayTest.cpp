// The walls of every match level, walked by touch on the real program. A player hosts a LAN
// match as a person does (LOCAL GAME, HOST A MATCH) and, alone in the Yard, walks by the walk
// stick into each doorway of its walls in turn, west to east: up to a point 3 units before it on
// the middle line, then leaning the stick on through it. A doorway between two rooms lets the
// player through into the next room; the bases' outer ends are whole, and the player stops at
// them, inside the level, where its view shows the room and not the fog beyond. The program is
// a process of its own (the test runs its own program again, as the LAN match test does), in a
// network namespace the test makes, with a real clock; it only touches the screen, and reads
// the game's state to steer and to write what it met into its record.
#include "game/level/CLevel.h"
#include "game/level/CLevelsManager.h"
#include "game/objects/CGameObject.h"
#include "platform/ScriptRunner.h"
#include "tests/e2e/LanNetwork.h"
#include "tests/e2e/LanSupport.h"
#include "tests/e2e/MatchTouches.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/NetworkFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using vantry::core::vector3df;

const char* const DoorwayRoleVar = "OV_LANDOOR_ROLE";
const char* const DoorwaySetVar = "OV_LANDOOR_SAMPLE_SET";
const char* const DoorwayOutVar = "OV_LANDOOR_OUT";

// A doorway of a match level's walls on the middle line (y 0), and whether it leads on.
struct SMatchDoorway
{
    float x;
    bool open;
};

// Every match level of the sample set and its doorways, west to east. The Yard: its red base's
// outer end, the yard's three doorways, the blue base's outer end.
struct SMatchLevelDoorways
{
    const char* file;
    std::vector<SMatchDoorway> doorways;
};
const SMatchLevelDoorways MatchLevels[] = {
    {"match01.lvc", {{0.0f, false}, {20.0f, true}, {40.0f, true}, {60.0f, true}, {80.0f, false}}},
};

// The share of the frame just drawn that shows the fog's colour (70, 70, 80), in percent.
int FogPercent()
{
    e2e::SFramePixels frame;
    if (!e2e::ReadFrame(frame) || frame.Width <= 0 || frame.Height <= 0)
        return -1;
    std::size_t fog = 0;
    const std::size_t count = std::size_t(frame.Width) * std::size_t(frame.Height);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* p = frame.Rgba + 4 * i;
        fog += std::abs(p[0] - 70) + std::abs(p[1] - 70) + std::abs(p[2] - 80) <= 12;
    }
    return int(fog * 100 / count);
}

// One walk into a doorway: up to 3 units before it, then on through it until the player is 1.5
// units past it (through, or out of the level) or stops (nothing gained along the way for a
// second's frames while the stick leans on).
struct SDoorwayWalk
{
    int step = 0;  // 0 approaching, 1 leaning through
    float best = -1e9f;
    int gainedAt = 0;

    // One frame; "" while walking, else what the doorway did ("through", "stopped" or "out").
    std::string Step(const CGameObject& self, float doorX, float from, e2e::SMatchFinger& finger, int frame)
    {
        const float way = doorX > from ? 1.0f : -1.0f;
        const vector3df at = self.GetPosition();
        if (step == 0) {
            const vector3df before(doorX - 3.0f * way, 0.0f, at.Z);
            if (!e2e::MatchWalkStep(self, e2e::MatchYardWaypoint(at, before), 0.3f, finger, frame) ||
                at.getDistanceFrom(before) > 0.5f)
                return "";
            step = 1;
            gainedAt = frame;
        }
        const float along = (at.X - doorX) * way;
        if (along > best + 0.02f) {
            best = along;
            gainedAt = frame;
        }
        if (along > 1.5f) {
            finger.Lift(frame);
            return "through";
        }
        if (frame - gainedAt > 60) {
            finger.Lift(frame);
            return "stopped";
        }
        e2e::MatchWalkStep(self, vector3df(doorX + 5.0f * way, 0.0f, at.Z), 0.1f, finger, frame);
        return "";
    }
};

class LanDoorwayTest : public e2e::CRunFolderTest
{
protected:
    static void SetUpTestSuite()
    {
        const std::string set = e2e::EnvText(DoorwaySetVar);
        if (!set.empty())
            SampleSet() = set;
        else
            e2e::CRunFolderTest::SetUpTestSuite();
    }
};

// --- The walker (run by the test below; skipped when run alone) ---

TEST_F(LanDoorwayTest, TheWalkerOfTheMatchLevels)
{
    if (e2e::EnvText(DoorwayRoleVar).empty())
        GTEST_SKIP() << "the walker of the match levels' doorways; the doorway test runs it";
    e2e::CLanRecord out(e2e::EnvText(DoorwayOutVar));
    ASSERT_TRUE(out.Good());
    const auto start = std::chrono::steady_clock::now();
    auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    std::string lastTop;
    int splashFrames = 0;
    int inGameFrames = 0;
    e2e::SLanMenuRoad menuRoad;
    e2e::SMatchFinger finger;
    std::size_t door = 0;
    float from = 0.0f;
    SDoorwayWalk walk;
    std::string doing = "menus";

    SOVGameOptions options = Headless();
    auto setClock = [&] { e2e::RealMicros() = std::uint64_t(elapsedMs()) * 1000; };
    options.AfterFrame = [&](int frame) {
        setClock();
        struct SOnReturn
        {
            std::function<void()> call;
            ~SOnReturn() { call(); }
        } const clockOnReturn{setClock};
        const std::string top = e2e::NetworkTopName();
        if (top != lastTop) {
            out.Line("top " + top);
            lastTop = top;
        }
        if (elapsedMs() > 180000) {
            out.Fact("timed-out", top + " " + doing);
            platform::ScriptExit();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (top == "splash" && ++splashFrames == 3)
            e2e::Finger(platform::SScriptStep::Tap, 512, 300);
        if (inGameFrames == 0 && top == "menu") {
            menuRoad.Step(true, top, frame, elapsedMs(), out);
            return;
        }
        CLevel* level = CLevel::GetLevel();
        CGameObject* self = level != nullptr ? level->GetPlayer() : nullptr;
        if (top != "in-game" || self == nullptr)
            return;
        if (++inGameFrames == 1) {
            std::string files;
            const CLevelsManager* levels = CLevelsManager::Singleton;
            for (int i = 0; levels != nullptr && i < levels->GetMPLevelsCount(); ++i)
                files += std::string(i ? "," : "") + levels->GetMPLevelFileName(i);
            out.Fact("match-levels", files);
            out.Fact("spawned-x", std::to_string(self->GetPosition().X));
            from = self->GetPosition().X;
        }
        if (inGameFrames < 30)
            return;
        const std::vector<SMatchDoorway>& doorways = MatchLevels[0].doorways;
        if (door >= doorways.size()) {
            platform::ScriptExit();
            return;
        }
        doing = "doorway at x " + std::to_string(doorways[door].x) + ", at " + std::to_string(self->GetPosition().X) + "," +
                std::to_string(self->GetPosition().Y);
        const std::string met = walk.Step(*self, doorways[door].x, from, finger, frame);
        if (met.empty())
            return;
        const float x = doorways[door].x;
        // Past a doorway that has no room behind it: out of the level.
        const bool outside = met == "through" && !doorways[door].open;
        char text[96];
        std::snprintf(text, sizeof(text), "%s at %.1f,%.1f,%.1f fog %d%%", outside ? "out" : met.c_str(),
                      double(self->GetPosition().X), double(self->GetPosition().Y), double(self->GetPosition().Z),
                      FogPercent());
        out.Fact("doorway-" + std::to_string(int(x)), text);
        if (outside) {
            platform::ScriptExit();
            return;
        }
        from = self->GetPosition().X;
        walk = SDoorwayWalk();
        ++door;
    };
    int status = -1;
    {
        OVGame game;
        status = game.start(options);
    }
    out.Fact("status", std::to_string(status));
}

// --- The walk ---

// The walker walks into each doorway of every match level: the ones between rooms let it
// through, the outer ends stop it inside the level, its view not the fog's.
TEST_F(LanDoorwayTest, EveryDoorwayOfEveryMatchLevelLeadsIntoARoomOrIsClosed)
{
    if (!e2e::EnvText(DoorwayRoleVar).empty())
        GTEST_SKIP() << "inside the walker";
    e2e::COwnNetwork network;
    if (!network.Enter())
        GTEST_SKIP() << "no network namespace of the test's own: the match's fixed ports could meet other programs";
    if (!e2e::MakeLanNetwork()) {
        network.Leave();
        GTEST_SKIP() << "no network link in the test's namespace";
    }
    const std::string record = m_root + "/walker.txt";
    const pid_t pid = e2e::SpawnTestProcess("LanDoorwayTest.TheWalkerOfTheMatchLevels", "OV_LANDOOR_",
                                            {std::string(DoorwayRoleVar) + "=walker",
                                             std::string(DoorwaySetVar) + "=" + SampleSet(),
                                             std::string(DoorwayOutVar) + "=" + record},
                                            m_root + "/walker.log");
    network.Leave();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(0, e2e::WaitTestProcess(pid, std::chrono::steady_clock::now() + std::chrono::seconds(240)));
    const e2e::SProcessRecord r = e2e::SProcessRecord::Read(record);
    const std::vector<unsigned char> log = ReadFile(m_root + "/walker.log");
    const std::vector<unsigned char> text = ReadFile(record);
    const std::string logs = "\n--- record\n" + std::string(text.begin(), text.end()) + "--- output (end)\n" +
                             std::string(log.end() - std::ptrdiff_t(std::min<std::size_t>(log.size(), 3000)), log.end());
    EXPECT_EQ("(none)", r.Fact("timed-out")) << logs;
    EXPECT_EQ("0", r.Fact("status")) << logs;
    // The table above holds every match level of the sample set: a new one needs its doorways.
    std::string listed;
    for (const SMatchLevelDoorways& level : MatchLevels)
        listed += std::string(listed.empty() ? "" : ",") + level.file;
    EXPECT_EQ(listed, r.Fact("match-levels"));
    for (const SMatchDoorway& d : MatchLevels[0].doorways) {
        const std::string met = r.Fact("doorway-" + std::to_string(int(d.x)));
        EXPECT_EQ(d.open ? "through" : "stopped", met.substr(0, met.find(' ')))
            << "the doorway at x " << d.x << ": " << met << logs;
        int fog = 100;
        const std::size_t at = met.find("fog ");
        if (at != std::string::npos)
            fog = std::atoi(met.c_str() + at + 4);
        EXPECT_LT(fog, 20) << "the view at the doorway at x " << d.x << " is the fog's: " << met;
    }
}

} // namespace
