// The range's first target as a new player meets it, headless on the real program and by touch:
// the range reached from the main menu, the player lands on the firing point, spends a second
// looking about, and then does what the hint under the status line says: a finger on FIRE,
// dragged to turn the view onto the laser turret (slower than the tuned runs, at most 6 pixels a
// frame) and tapped to shoot once it is on it (four taps a second). The pistol fires a shot a
// press, so a hint that said to hold FIRE left a newcomer holding it after one shot while the
// turret's bolts wore it down; the run checks the hint says to tap. Standing at the firing point
// all along, the player puts the turret down with most of its health left.
#include "game/app/Application.h"
#include "game/app/CStrings.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/ProvingSupport.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/ProvingEnemies.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The laser turret, the range's first target, and the part of it the newcomer aims at.
constexpr int NewcomerTurretId = 1101;
constexpr float NewcomerTurretAim = 0.6f;
// A frame of the headless run; the newcomer's second of looking about after landing, its drag
// and its taps (the tuned runs drag twice as fast and tap twice as often).
constexpr int NewcomerFrameMs = 33;
constexpr int NewcomerLooksFrames = 1000 / NewcomerFrameMs;
constexpr int NewcomerDragStep = 6;
constexpr int NewcomerTapEvery = 8;

struct SNewcomerRun : e2e::SLevelRun
{
    std::string hint;       // the hint's text as the level's strings hold it
    int fightFrom = -1;     // the frame the finger first went down on FIRE
    int turretDownAt = -1;
    int deadAt = -1;
    float fullHealth = -1.0f;
    float lowestHealth = 1000.0f;
    e2e::SRoomFight fight;
};

class ProvingRangeNewcomerTest : public e2e::CLevelRunTest<SNewcomerRun>
{
protected:
    static bool NewcomerScript(SNewcomerRun& run, CLevel& level, CGameObject& player, int frame)
    {
        if (run.hint.empty()) {
            const CStrings* texts = Application::HasInstance() ? Application::GetInstance()->m_levelStrings : nullptr;
            const int id = texts != nullptr ? texts->GetStringIdFromName("STR_PROVING02_HINT") : -1;
            if (id >= 0 && texts->GetString(id) != nullptr)
                run.hint = texts->GetString(id);
        }
        if (run.fullHealth < 0.0f)
            run.fullHealth = player.GetMaxHealth();
        run.lowestHealth = std::min(run.lowestHealth, player.GetHealth());
        if (player.IsDead() || player.GetHealth() <= 0.0f) {
            run.deadAt = frame;
            return true;
        }
        CGameObject* turret = level.FindObjectInRooms(NewcomerTurretId);
        if (turret == nullptr)
            return frame > 300;
        if (turret->IsDead() || turret->GetHealth() <= 0.0f) {
            if (run.turretDownAt < 0)
                run.turretDownAt = frame;
            e2e::EndFight(run.fight);
            return frame > run.turretDownAt + 30;
        }
        if (frame < NewcomerLooksFrames)
            return false;
        if (run.fightFrom < 0)
            run.fightFrom = frame;
        e2e::AimAndFireStep(level, player, frame, run.fight, *turret, NewcomerTurretAim, NewcomerDragStep,
                            NewcomerTapEvery);
        return frame > 2000;
    }
};

TEST_F(ProvingRangeNewcomerTest, DraggingAndTappingFireAsTheHintSaysPutsTheTurretDownWithHealthToSpare)
{
    const SNewcomerRun run = PlayLevel("proving02.lvc", &NewcomerScript);
    ASSERT_GT(run.inGameFrames, 0) << "the range never ran:\n" << run.out;
    // The hint tells a newcomer to drag FIRE to aim and to tap it to shoot.
    EXPECT_NE(std::string::npos, run.hint.find("Drag FIRE")) << run.hint;
    EXPECT_NE(std::string::npos, run.hint.find("tap FIRE")) << run.hint;
    ASSERT_GE(run.fightFrom, 0) << "the finger never went on FIRE";
    EXPECT_EQ(sampledata::MissionPlayerHealth, run.fullHealth);
    EXPECT_LT(run.deadAt, 0) << "the turret killed the newcomer " << (run.deadAt - run.fightFrom) * NewcomerFrameMs
                             << " ms into the fight";
    ASSERT_GE(run.turretDownAt, 0) << "the turret was never put down (lowest health " << run.lowestHealth << ")";
    // The turret does fire at the newcomer, and leaves it most of its health: no more than four
    // of its bolts.
    EXPECT_LT(run.lowestHealth, run.fullHealth) << "the turret never hurt the player";
    EXPECT_GE(run.lowestHealth, run.fullHealth - 4.0f * float(sampledata::ProvingTurretBoltDamage));
    std::printf("The range's turret: down %d ms into the newcomer's fight, the player's lowest health %.0f of %.0f\n",
                (run.turretDownAt - run.fightFrom) * NewcomerFrameMs, run.lowestHealth, run.fullHealth);
}

} // namespace
