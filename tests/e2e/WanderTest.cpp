// The wanderer (Wanderer.h) on the single-player roads, headless on the real program: a fixed
// set of seeds on every road, each for a bounded number of frames, must keep every invariant it
// checks. A failure names the road, the seed and the frame, and the one-line command that plays
// the seed again with pictures (scripts/wander.sh ROAD SEED MINUTES FOLDER, which runs the
// FromTheEnvironment case below with the seed for as long as asked).
#include "tests/e2e/Wanderer.h"

#include "tests/e2e/LanNetwork.h"
#include "tests/e2e/NetworkFixture.h"

#include "engine/core/os.h"
#include "game/controls/CBaseControlScheme.h"
#include "platform/Rand.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

namespace {

class Wander : public e2e::CRunFolderTest
{
protected:
    e2e::SWanderReport Run(const e2e::SWanderOptions& wander)
    {
        e2e::SWanderReport report;
        // A LAN road plays in a network of the test's own, as the LAN match tests do.
        e2e::COwnNetwork network;
        const e2e::SWanderRoad* road = e2e::FindWanderRoad(wander.road);
        if (road != nullptr && road->lanHost) {
            if (!network.Enter() || !e2e::MakeLanNetwork()) {
                report.skipped = true;
                return report;
            }
        }
        e2e::CWanderer wanderer(wander, report);
        EXPECT_TRUE(wanderer.Known()) << "no road \"" << wander.road << "\"";
        if (!wanderer.Known())
            return report;
        if (!wander.shots.empty()) {
            std::error_code ignored;
            std::filesystem::create_directories(wander.shots, ignored);
        }
        // Every run starts from the randomness a fresh program has, as the level runs do: the
        // game's seed is the stepped clock's 0 at start-up, the platform's and the engine's own
        // start again.
        e2e::RealMicros() = 0;
        platform::SRand(1);
        vantry::os::Randomizer::reset();
        CBaseControlScheme::ResetSwitches();
        auto previousSegv = std::signal(SIGSEGV, e2e::WanderCrashHandler);
        auto previousAbort = std::signal(SIGABRT, e2e::WanderCrashHandler);
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            e2e::RealMicros() += 33000;
            wanderer.Frame(frame);
        };
        report.status = PlayGame(options, report.out);
        std::signal(SIGSEGV, previousSegv);
        std::signal(SIGABRT, previousAbort);
        wanderer.End();
        if (report.failure.empty() && report.status != 0)
            report.failure = "wanderer on the " + wander.road + " road, seed " + std::to_string(wander.seed) +
                             ": the program ended with status " + std::to_string(report.status);
        std::printf("wanderer on the %s road, seed %llu: %s\n", wander.road.c_str(),
                    static_cast<unsigned long long>(wander.seed), report.Summary().c_str());
        return report;
    }
};

// A road and a seed of the fixed set, and its length in program frames.
struct SWanderCase
{
    const char* road;
    unsigned seed;
    int frames;
};

std::ostream& operator<<(std::ostream& out, const SWanderCase& c)
{
    return out << c.road << " seed " << c.seed;
}

std::string CaseName(const ::testing::TestParamInfo<SWanderCase>& info)
{
    return std::string(info.param.road) + "_" + std::to_string(info.param.seed);
}

class WanderRoads : public Wander, public ::testing::WithParamInterface<SWanderCase>
{
};

// Each seed's run wanders its road for the frames given (50 s of play each, about a minute of
// the program's time for the set), entering the level, walking, fighting, opening the menus and
// changing the options; every invariant holds on the way.
TEST_P(WanderRoads, KeepEveryInvariant)
{
    e2e::SWanderOptions wander;
    wander.road = GetParam().road;
    wander.seed = GetParam().seed;
    wander.frames = GetParam().frames;
    const e2e::SWanderReport report = Run(wander);
    if (report.skipped)
        GTEST_SKIP() << "e2e: no network namespace";
    EXPECT_EQ("", report.failure) << report.Summary();
    EXPECT_GE(report.levelsEntered, 1) << report.Summary();
}

INSTANTIATE_TEST_SUITE_P(WanderSeeds, WanderRoads,
                         ::testing::Values(SWanderCase{"mission", 11, 1500}, SWanderCase{"proving", 11, 1500},
                                           SWanderCase{"range", 11, 1500}, SWanderCase{"pit", 11, 1500},
                                           SWanderCase{"track", 11, 1500}, SWanderCase{"armoury", 11, 1500},
                                           // Seeds that found faults, kept as regressions: FIRE pressed
                                           // while the pistol was busy (its last shot's fire clip, its
                                           // lowering) taken for FIRE that does not fire; and held by
                                           // the catcher (the track has changed since: the seed now
                                           // wanders elsewhere; the track's test holds a player).
                                           SWanderCase{"proving", 29, 4700}, SWanderCase{"track", 21, 1400},
                                           SWanderCase{"track", 22, 4000}),
                         CaseName);

// The seeds that found faults since mended, kept as their regressions, each run a little past
// the frame it failed at. What each showed before its mend:
// - range 3, frame 1378: the laser turret down, the checkpoint saved, the player killed and
//   restarted: "the objective shown, STR_PROVING02_OBJ_TURRET, has no target to reach: object
//   1101 is down (after a restart, for 3 s)" (the restart ran the level's script from its
//   first step).
// - proving 22, frame 1159: back at the arrival room's checkpoint (LAST CHECKPOINT of the in-game
//   menu): "the objective shown, STR_PROVING01_OBJ_PAD, has no target to reach: object 911 is in
//   zone 1, which no way leads to from the player's zone 2 (after a restart, for 3 s)".
// - yard 11, frame 335 (the host alone in a LAN match): "the player has stood outside every zone
//   of the level for 3 s, at (71.4, 35.6, -42.6)": out through a doorway of a base's outer
//   wall, falling through the fog with nothing to bring it back.
// - range 2, frame 2319: OPTIONS > CONTROLS > Left-handed: "the walk stick does not walk: 9
//   drags in turn from its centre (908, 483), 3 ways round, moved the player 0.00 at most".
INSTANTIATE_TEST_SUITE_P(WanderMendedFaults, WanderRoads,
                         ::testing::Values(SWanderCase{"range", 3, 1500}, SWanderCase{"proving", 22, 1300},
                                           SWanderCase{"yard", 11, 1500}, SWanderCase{"range", 2, 2400}),
                         CaseName);

// A seed for as long as asked, with pictures: OV_WANDER_ROAD, OV_WANDER_SEED, OV_WANDER_MINUTES
// (of the stepped clock's time), OV_WANDER_SHOTS (a folder; none when unset) and
// OV_WANDER_FRAME_MS (the frame cost's bound; scripts/wander.sh sets 250). Skipped when no road is
// named.
TEST_F(Wander, FromTheEnvironment)
{
    const char* road = std::getenv("OV_WANDER_ROAD");
    if (road == nullptr || *road == '\0')
        GTEST_SKIP() << "OV_WANDER_ROAD names no road";
    if (std::string(road) == "lan")
        GTEST_SKIP() << "the LAN match's road: WanderMatch.FromTheEnvironment plays it";
    e2e::SWanderOptions wander;
    wander.road = road;
    if (const char* seed = std::getenv("OV_WANDER_SEED"))
        wander.seed = std::strtoull(seed, nullptr, 10);
    if (const char* minutes = std::getenv("OV_WANDER_MINUTES"))
        wander.frames = int(std::strtod(minutes, nullptr) * 60000.0 / e2e::CWanderer::FrameMs);
    if (const char* shots = std::getenv("OV_WANDER_SHOTS"); shots != nullptr && *shots != '\0')
        wander.shots = std::filesystem::absolute(std::filesystem::path(m_previous) / shots).string();
    if (const char* ms = std::getenv("OV_WANDER_FRAME_MS"))
        wander.frameMsLimit = std::strtod(ms, nullptr);
    wander.log = std::getenv("OV_WANDER_LOG") != nullptr;
    const e2e::SWanderReport report = Run(wander);
    if (report.skipped)
        GTEST_SKIP() << "e2e: no network namespace";
    std::printf("%s", report.log.c_str());
    EXPECT_EQ("", report.failure) << report.Summary();
    if (!wander.shots.empty())
        std::printf("The run's pictures are in %s\n", wander.shots.c_str());
}

} // namespace
