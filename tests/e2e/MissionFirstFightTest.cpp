// The mission's first fight as a new player meets it, headless on the real program and by touch:
// PLAY, the walk stick down the rooms to the armoury's trigger, in through the control room's
// door once the level script has opened it, and there the player stands where it stopped and
// fights as a newcomer would, slower than the tuned runs: a second's look about, then a finger on
// FIRE, dragged to turn the view onto the nearest enemy still standing and tapped to shoot once it
// is on it (the drone first, then the soldiers). The player lives through
// the first seconds of the enemies' fire (counted in game frames, not in wall time), and,
// standing in the open all along, wins: the drone and both soldiers go down before it does.
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "platform/Rand.h"
#include "tests/e2e/MissionSupport.h"
#include "tools/sampledata/lib/MissionObjects.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The walk stick's centre on the 1024 x 600 screen.
constexpr int FightStickX = 116;
constexpr int FightStickY = 483;
// A game frame of the headless run (its stepped clock), and how long a new player standing in
// the fight lives at least: ten seconds of game time.
constexpr int FightFrameMs = 33;
constexpr int FightLeastAliveFrames = 10000 / FightFrameMs;
// The newcomer: a second spent looking about before the first touch on FIRE, then a drag of at
// most 6 pixels a frame to turn the view and a tap every 8 frames (four a second) once on target
// (the tuned runs drag twice as fast and tap twice as often).
constexpr int NewcomerLooksMs = 1000;
constexpr int NewcomerDragStep = 6;
constexpr int NewcomerTapEvery = 8;

struct SFirstFightRun
{
    int status = -1;
    std::string out;
    int frames = 0;
    int fightFrom = -1;       // the frame the player stood in the control room and began to fight
    int firstHurtAt = -1;     // the frame the enemies' fire first took health
    int deadAt = -1;          // the frame the player's health ran out (-1: never)
    int clearedAt = -1;       // the frame the drone and both soldiers were down
    float lowestHealth = 1000.0f;
    float fullHealth = 0.0f;
    bool stoodStill = true;   // the player stayed where it stopped all through the fight
};

class MissionFirstFightTest : public e2e::CRunFolderTest
{
protected:
    SFirstFightRun Play()
    {
        SFirstFightRun run;
        e2e::SMenuToLevel road;
        int inGameFrames = 0, phase = 0, phaseStart = 0;  // 0 to the armoury, 1 waiting, 2 in, 3 fighting
        vantry::core::vector3df standing;
        e2e::SRoomFight fight;
        // A fresh program's randomness (the drone's wander and bursts draw from it).
        g_nRandomSeed = 0;
        platform::SRand(1);
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            run.frames = frame;
            e2e::RealMicros() += FightFrameMs * 1000;
            const int top = e2e::MissionTopKind();
            road.Step(top, [this](const std::string& file, int x, int y) { ShotThenTap(file, x, y); });
            CLevel* level = CLevel::GetLevel();
            CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
            if (top == GSK_PLAYER_DEAD || (player != nullptr && player->IsDead())) {
                if (run.deadAt < 0)
                    run.deadAt = frame;
                platform::ScriptExit();
                return;
            }
            if (top != GSK_INGAME || player == nullptr) {
                if (frame > 3000)
                    platform::ScriptExit();
                return;
            }
            ++inGameFrames;
            const float x = player->GetPosition().X;
            CZonePortal* door = level->GetZonesManager()->FindPortal(3);
            // The stick: pressed, dragged right (the player walks along +x), let go.
            if ((phase == 0 && inGameFrames == 30) || (phase == 2 && inGameFrames == phaseStart))
                e2e::Finger(platform::SScriptStep::Touch, FightStickX, FightStickY);
            const int since = inGameFrames - (phase == 0 ? 30 : phaseStart);
            if ((phase == 0 || phase == 2) && since > 0 && since <= 4)
                e2e::Finger(platform::SScriptStep::Move, FightStickX + 15 * since, FightStickY);
            if (phase == 0 && since > 4 && x >= 56.0f) {
                e2e::Finger(platform::SScriptStep::Release, FightStickX + 60, FightStickY);
                phase = 1;
            }
            if (phase == 1 && door != nullptr && door->m_enabled) {
                phase = 2;
                phaseStart = inGameFrames + 10;
            }
            if (phase == 2 && since > 4 && x >= 64.0f) {
                e2e::Finger(platform::SScriptStep::Release, FightStickX + 60, FightStickY);
                phase = 3;
                phaseStart = inGameFrames;
                run.fightFrom = frame;
                run.fullHealth = player->GetMaxHealth();
            }
            if (phase == 3) {
                // A frame for the walk to come to rest, then where it stands is held.
                if (inGameFrames == phaseStart + 5)
                    standing = player->GetPosition();
                else if (inGameFrames > phaseStart + 5 && standing.getDistanceFrom(player->GetPosition()) > 0.3f)
                    run.stoodStill = false;
                run.lowestHealth = std::min(run.lowestHealth, player->GetHealth());
                if (run.firstHurtAt < 0 && player->GetHealth() < player->GetMaxHealth())
                    run.firstHurtAt = frame;
                if (run.clearedAt < 0 && inGameFrames >= phaseStart + NewcomerLooksMs / FightFrameMs) {
                    CGameObject* enemy = e2e::NextRoomEnemy(*level);
                    if (enemy == nullptr) {
                        e2e::EndFight(fight);
                        run.clearedAt = frame;
                    } else {
                        e2e::AimAndFireStep(*level, *player, inGameFrames - phaseStart, fight, *enemy,
                                            enemy->GetID() == e2e::MissionDroneId ? 0.6f : 0.4f, NewcomerDragStep,
                                            NewcomerTapEvery);
                    }
                }
                if (run.clearedAt >= 0 && frame >= run.clearedAt + 30)
                    platform::ScriptExit();
            }
            if (frame > 3000)
                platform::ScriptExit();
        };
        run.status = PlayGame(options, run.out);
        // OV_FIRST_FIGHT_PICTURES=<folder>: the run's pictures are kept there.
        KeepRunPictures("OV_FIRST_FIGHT_PICTURES");
        return run;
    }
};

TEST_F(MissionFirstFightTest, ANewPlayerStandingAndFiringByTouchLivesThroughTheFirstSecondsAndWins)
{
    const SFirstFightRun run = Play();
    EXPECT_EQ(0, run.status) << run.out;
    ASSERT_GE(run.fightFrom, 0) << "the player never stood in the control room";
    EXPECT_EQ(sampledata::MissionPlayerHealth, run.fullHealth);
    // The enemies do fire at the player: the fight is a fight.
    ASSERT_GE(run.firstHurtAt, 0) << "nothing hurt the player";
    EXPECT_LT(run.lowestHealth, run.fullHealth);
    EXPECT_TRUE(run.stoodStill) << "the player did not stand where it stopped";
    // Alive for at least the first ten seconds of game time from the first step into the room
    // (or until the room was clear), and the room cleared before the player went down.
    if (run.deadAt >= 0) {
        EXPECT_GE(run.deadAt - run.fightFrom, FightLeastAliveFrames)
            << "dead " << (run.deadAt - run.fightFrom) * FightFrameMs << " ms into the fight, first hurt at "
            << (run.firstHurtAt - run.fightFrom) * FightFrameMs << " ms";
    }
    EXPECT_LT(run.deadAt, 0) << "the player died " << (run.deadAt - run.fightFrom) * FightFrameMs
                             << " ms into the fight (lowest health " << run.lowestHealth << ")";
    ASSERT_GE(run.clearedAt, 0) << "the room was not cleared";
    std::printf("The first fight: cleared %d ms into it, the player's lowest health %.0f of %.0f\n",
                (run.clearedAt - run.fightFrom) * FightFrameMs, run.lowestHealth, run.fullHealth);
}

} // namespace
