// A death after each checkpoint of the sample set's levels, and the RESTART from it, headless on
// the real program and by touch: each level is reached from the main menu, played by touch up
// to the step after its checkpoint, where the player stands still until the level's enemies
// kill it; the death screen's restart button brings it back at the checkpoint.
// From there the level must go on as it went when the checkpoint was saved: the status line
// and the objective those of the checkpoint's step, the step's target there and alive, and the
// level played on by touch (the finger on FIRE turned onto the target and tapping) to its next
// objective.
#include "game/app/CStrings.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/player/PlayerComponent.h"
#include "platform/EventPump.h"
#include "tests/e2e/MissionRoad.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/ProvingSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace {

using vantry::core::vector3df;

// The walk stick's centre on the 1024 x 600 screen of the default layout.
constexpr int StickX = 116;
constexpr int StickY = 483;
// Where a finger drags to look (clear of every button).
constexpr int LookX = 560;
constexpr int LookY = 260;
// The frames a run may take in all, and those the play from the restart may take.
constexpr int RunFrames = 9000;
constexpr int PlayOnFrames = 2500;

struct SRestartRun : e2e::SLevelRun
{
    int phase = 0;              // the level's own steps before the death (see the cases)
    bool stickDown = false;
    int stickFrom = -1;
    int landedAt = -1;          // the proving ground: the jump pad's flight over
    bool flew = false;
    e2e::SRoomFight fight;
    e2e::CControlRoomByTouch toRoom{false};  // the mission: the walk into the control room
    e2e::CControlRoomByTouch toRoomAgain;    // and again from the restart, its guards shot down
    int deadAt = -1;            // the in-game frame the player died (the first life)
    int restartedAt = -1;       // the first in-game frame alive again
    int spawnPointAtRestart = -1;
    std::string objectiveAtRestart, statusAtRestart;  // by name ("" none, "?" another)
    bool targetShownAtRestart = false, targetAliveAtRestart = false;
    std::vector<std::string> objectivesAfter;  // each objective set from the restart on
    bool targetDown = false;
    int nextAt = -1;            // the frame the next objective came
    bool deadAgain = false;
    float lowestBefore = 1000.0f;  // the player's lowest health in the first life
    vector3df lastBefore;          // and its last place
    std::string endNote;           // where the player and the enemies stood as the run ended
};

// The player's place and each object's of `ids` (its place, health, shown), for a failure's message.
std::string Whereabouts(CLevel& level, CGameObject& player, std::initializer_list<int> ids)
{
    char line[160];
    std::snprintf(line, sizeof line, "player at %.1f,%.1f,%.1f", player.GetPosition().X, player.GetPosition().Y,
                  player.GetPosition().Z);
    std::string text = line;
    for (int id : ids) {
        const CGameObject* o = level.FindObjectInRooms(id);
        if (o == nullptr) {
            text += "; " + std::to_string(id) + " not found";
            continue;
        }
        std::snprintf(line, sizeof line, "; %d at %.1f,%.1f,%.1f health %.0f%s%s", id, o->GetPosition().X,
                      o->GetPosition().Y, o->GetPosition().Z, o->GetHealth(), o->IsEnabled() ? "" : " disabled",
                      o->IsVisible() ? "" : " hidden");
        text += line;
    }
    return text;
}

// A case: a level, its checkpoint, the step the checkpoint saved (its objective and its target,
// aimed at within `aim` units) and the objective that comes once that target is down; `before`
// plays the first life by touch up to the step after the checkpoint and then leaves the player
// standing (it is called on every frame of the first life); `after`, when given, plays on from
// the restart instead of the finger on FIRE turned onto the target.
struct SCase
{
    const char* name;
    const char* lvc;
    const char* prefix;  // the objectives' string names begin with it
    std::vector<const char*> objectives;
    int checkpoint;
    const char* atRestart;
    int target;
    float aim;
    const char* next;
    void (*before)(SRestartRun&, CLevel&, CGameObject&, int);
    void (*after)(SRestartRun&, CLevel&, CGameObject&, int) = nullptr;
    bool targetLives = true;     // the target has a life (not a door)
    bool startedByPlay = false;  // the main menu's PLAY starts the level
};

// The level's string of that name's id, -1 when it has none.
int LevelStringId(const std::string& name)
{
    const CStrings* texts = Application::HasInstance() ? Application::GetInstance()->m_levelStrings : nullptr;
    return texts != nullptr ? texts->GetStringIdFromName(name.c_str()) : -1;
}

// The name (past the prefix) of the case's objective whose string id is `id`: "" for none (-1),
// "?" for a string that is none of them.
std::string ObjectiveName(const SCase& c, int id)
{
    if (id < 0)
        return "";
    for (const char* o : c.objectives)
        if (LevelStringId(std::string(c.prefix) + o) == id)
            return o;
    return "?";
}

void Stick(SRestartRun& run, bool down)
{
    if (down == run.stickDown)
        return;
    e2e::Finger(down ? platform::SScriptStep::Touch : platform::SScriptStep::Release, StickX, StickY);
    run.stickDown = down;
    run.stickFrom = platform::ScriptFrame();
}

// The walk stick pushed forward over four frames after it went down (call every frame).
void PushStick(SRestartRun& run)
{
    const int since = platform::ScriptFrame() - run.stickFrom;
    if (run.stickDown && since >= 1 && since <= 4)
        e2e::Finger(platform::SScriptStep::Move, StickX, StickY - 15 * since);
}

// The enemy of that id when it is shown and standing, else null.
CGameObject* Standing(CLevel& level, int id)
{
    CGameObject* o = level.FindObjectInRooms(id);
    return o != nullptr && o->IsEnabled() && o->IsVisible() && !o->IsDead() && o->GetHealth() > 0.0f ? o : nullptr;
}

// The proving ground: the stick forward onto the jump pad (let go in the flight), forward again
// from the landing onto the teleport, let go in the arrival room, where the trigger saves the
// checkpoint; the vent's leak and the cannon's rockets do the rest.
void ProvingGroundBefore(SRestartRun& run, CLevel&, CGameObject& player, int frame)
{
    auto* control = dynamic_cast<PlayerComponent*>(player.GetComponent(PlayerComponent::TYPE));
    if (control == nullptr)
        return;
    const bool flying = control->GetState() == PlayerComponent::STATE_JUMP_PAD;
    if (run.phase == 0 && frame == 30) {
        Stick(run, true);
        run.phase = 1;
    }
    if (run.phase == 1 && flying) {
        Stick(run, false);
        run.flew = true;
    }
    if (run.phase == 1 && run.flew && !flying) {
        Stick(run, true);
        run.phase = 2;
    }
    if (run.phase == 2 && player.GetZone() != nullptr && player.GetZone()->m_id == 2) {
        Stick(run, false);
        run.phase = 3;
    }
    // Arrived: turned towards the doorway into the cannon's range and walked into it, in the
    // cannon's line of fire and in the grunt's sight.
    const vector3df doorway(53.0f, 0.0f, 0.0f);
    if (run.phase == 3 && frame > run.stickFrom + 10 && e2e::TurnTowardsStep(player, doorway, run.fight, LookX, LookY, 4.0f)) {
        Stick(run, true);
        run.phase = 4;
    }
    if (run.phase == 4 && player.GetPosition().X > doorway.X) {
        Stick(run, false);
        run.phase = 5;
    }
    PushStick(run);
}

// The range: the finger on FIRE puts the laser turret down from the firing point, where the
// script saves the checkpoint; then the player stands while the next target fires at it.
void RangeBefore(SRestartRun& run, CLevel& level, CGameObject& player, int frame)
{
    if (run.phase != 0 || frame < 30)
        return;
    if (CGameObject* turret = Standing(level, 1101)) {
        e2e::AimAndFireStep(level, player, frame, run.fight, *turret, 0.6f);
        return;
    }
    e2e::EndFight(run.fight);
    run.phase = 1;
}

// The pit: both waves' drones shot down from the start, where the script saves the checkpoint;
// then the player stands before the boss.
void PitBefore(SRestartRun& run, CLevel& level, CGameObject& player, int frame)
{
    if (run.phase != 0 || frame < 30)
        return;
    if (LevelStringId("STR_PROVING03_OBJ_BOSS") == level.m_objectiveStringId) {
        e2e::EndFight(run.fight);
        run.phase = 1;
        return;
    }
    for (int id : {9999, 10100}) {
        CGameObject* drone = level.FindObject(id);
        if (drone != nullptr && drone->IsEnabled() && drone->IsVisible() && !drone->IsDead() &&
            drone->GetHealth() > 0.0f) {
            e2e::AimAndFireStep(level, player, frame, run.fight, *drone, 0.6f);
            return;
        }
    }
    e2e::EndFight(run.fight);
}

// The armoury: the stick forward over the boxes, through the trigger among them, which saves the
// checkpoint, up to the soldier; then the player stands before it.
void ArmouryBefore(SRestartRun& run, CLevel&, CGameObject& player, int frame)
{
    if (run.phase == 0 && frame == 30) {
        Stick(run, true);
        run.phase = 1;
    }
    if (run.phase == 1 && player.GetPosition().Y > -3.0f) {
        Stick(run, false);
        run.phase = 2;
    }
    PushStick(run);
}

// The mission, the corridor's checkpoint: the stick forward through the corridor, whose trigger
// saves it, and the armoury, where the control room's door opens, into the control room; its
// guards do the rest.
void MissionCorridorBefore(SRestartRun& run, CLevel& level, CGameObject& player, int frame)
{
    if (frame == 30)
        run.toRoom.Start();
    run.toRoom.Step(level, player, frame);
}

// From the corridor again: the same walk, up to the door, which opens again.
void MissionCorridorAfter(SRestartRun& run, CLevel& level, CGameObject& player, int frame)
{
    run.toRoomAgain.Start();
    run.toRoomAgain.Step(level, player, frame);
}

// The mission, the garage's checkpoint (saved as the player first walks in): the walk into the
// control room, and on past its guards into the garage, where they come after the player.
void MissionGarageBefore(SRestartRun& run, CLevel& level, CGameObject& player, int frame)
{
    MissionCorridorBefore(run, level, player, frame);
    if (run.phase == 0 && run.toRoom.Done()) {
        Stick(run, true);
        run.phase = 1;
    }
    if (run.phase == 1 && player.GetPosition().X > 84.0f) {
        Stick(run, false);
        run.phase = 2;
    }
    PushStick(run);
}

// From the garage: turned towards the control room and walked back into it, where its guards
// still standing are shot down, the finger on FIRE turned onto each.
void MissionGarageAfter(SRestartRun& run, CLevel& level, CGameObject& player, int frame)
{
    const vector3df room(72.0f, 0.0f, 0.0f);
    if (run.phase < 10)
        run.phase = 10;
    if (run.phase == 10 && e2e::TurnTowardsStep(player, room, run.fight, LookX, LookY, 4.0f)) {
        Stick(run, true);
        run.phase = 11;
    }
    if (run.phase == 11 && player.GetPosition().X < 75.0f) {
        Stick(run, false);
        run.fight = e2e::SRoomFight();
        run.phase = 12;
    }
    PushStick(run);
    if (run.phase == 12)
        e2e::RoomFightStep(level, player, frame, run.fight);
}

const SCase Cases[] = {
    {"mission, the corridor", "mission01.lvc", "STR_MISSION01_OBJ_", {"DOOR", "CLEAR", "DONE", "DRIVE", "AWAY"}, 101,
     "DOOR", 351, 0.0f, "CLEAR", &MissionCorridorBefore, &MissionCorridorAfter, false, true},
    {"mission, the garage", "mission01.lvc", "STR_MISSION01_OBJ_", {"DOOR", "CLEAR", "DONE", "DRIVE", "AWAY"}, 102,
     "CLEAR", 621, 0.4f, "DONE", &MissionGarageBefore, &MissionGarageAfter, true, true},
    {"proving ground, the arrival", "proving01.lvc", "STR_PROVING01_OBJ_", {"PAD", "DONE", "CANNON", "CLEAR"}, 101,
     "DONE", 941, 0.4f, "CLEAR", &ProvingGroundBefore},
    {"range, the turret down", "proving02.lvc", "STR_PROVING02_OBJ_",
     {"TURRET", "SENTRY", "SQUAD", "JUMPER", "MECH", "CLEAR"}, 101, "SENTRY", 1102, 0.7f, "SQUAD", &RangeBefore},
    {"pit, the waves down", "proving03.lvc", "STR_PROVING03_OBJ_", {"WAVES", "BOSS", "COMMANDER", "CLEAR"}, 101,
     "BOSS", 3001, 0.6f, "COMMANDER", &PitBefore},
    {"armoury, the boxes crossed", "proving05.lvc", "STR_PROVING05_OBJ_",
     {"SOLDIER", "TRAP", "RIFLE", "MINE", "GUNNER", "DONE"}, 101, "SOLDIER", 621, 0.4f, "TRAP", &ArmouryBefore},
};

void PrintTo(const SCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProvingRestartTest : public e2e::CLevelRunTest<SRestartRun>, public ::testing::WithParamInterface<SCase>
{
protected:
    static bool Script(const SCase& c, SRestartRun& run, CLevel& level, CGameObject& player, int frame)
    {
        const bool deadSeen = std::find(run.tops.begin(), run.tops.end(), GSK_PLAYER_DEAD) != run.tops.end();
        if (run.deadAt < 0) {
            if (!player.IsDead() && !deadSeen) {
                run.lowestBefore = std::min(run.lowestBefore, player.GetHealth());
                run.lastBefore = player.GetPosition();
                c.before(run, level, player, frame);
                return frame > RunFrames;
            }
            // Dead: every finger lifts; the death screen's restart is tapped by the run.
            run.deadAt = frame;
            e2e::EndFight(run.fight);
            Stick(run, false);
            return false;
        }
        if (run.restartedAt < 0) {
            if (player.IsDead() || !deadSeen)
                return frame > RunFrames;
            run.restartedAt = frame;
            run.spawnPointAtRestart = level.GetCurrentSpawnPointId();
            run.objectiveAtRestart = ObjectiveName(c, level.m_objectiveStringId);
            run.statusAtRestart = ObjectiveName(c, level.m_statusStringId);
            CGameObject* target = level.FindObjectInRooms(c.target);
            run.targetShownAtRestart = target != nullptr && target->IsEnabled() && target->IsVisible();
            run.targetAliveAtRestart =
                target != nullptr && (!c.targetLives || (!target->IsDead() && target->GetHealth() > 0.0f));
            return false;
        }
        const std::string objective = ObjectiveName(c, level.m_objectiveStringId);
        if (run.objectivesAfter.empty() || run.objectivesAfter.back() != objective)
            run.objectivesAfter.push_back(objective);
        if (player.IsDead()) {
            run.deadAgain = true;
            return true;
        }
        if (objective == c.next) {
            run.nextAt = frame;
            e2e::EndFight(run.fight);
            return true;
        }
        if (frame > run.restartedAt + PlayOnFrames) {
            run.endNote = Whereabouts(level, player, {c.target, 601, 621, 622});
            return true;
        }
        if (c.after != nullptr) {
            c.after(run, level, player, frame);
            return false;
        }
        // Played on: the step's target, once it shows, under the finger on FIRE.
        if (CGameObject* target = Standing(level, c.target))
            e2e::AimAndFireStep(level, player, frame, run.fight, *target, c.aim);
        else {
            run.targetDown = run.targetDown || level.FindObjectInRooms(c.target) != nullptr;
            e2e::EndFight(run.fight);
        }
        return frame > run.restartedAt + PlayOnFrames;
    }
};

std::string Join(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : ", ") + (n.empty() ? std::string("(none)") : n);
    return text;
}

TEST_P(ProvingRestartTest, TheRestartFromTheCheckpointGoesOnFromItsStepToTheNextObjective)
{
    const SCase& c = GetParam();
    m_startedByPlay = c.startedByPlay;
    const SRestartRun run =
        PlayLevel(c.lvc, [&c](SRestartRun& r, CLevel& l, CGameObject& p, int f) { return Script(c, r, l, p, f); },
                  RunFrames + 600);
    ASSERT_EQ(0, run.status) << run.out;
    ASSERT_GT(run.deadAt, 0) << "the player never died after the checkpoint (phase " << run.phase
                             << ", lowest health " << run.lowestBefore << ", last at " << run.lastBefore.X << ","
                             << run.lastBefore.Y << "," << run.lastBefore.Z << ")";
    ASSERT_GT(run.restartedAt, 0) << "no restart after the death";
    EXPECT_EQ(c.checkpoint, run.spawnPointAtRestart) << "the restart is not at the checkpoint";
    // Back at the checkpoint's step: its objective, on the status line too, and its target there.
    EXPECT_EQ(c.atRestart, run.objectiveAtRestart) << "the objective after the restart";
    EXPECT_EQ(c.atRestart, run.statusAtRestart) << "the status line after the restart";
    if (c.target == 941) {
        // The proving ground's cannon is the objective's target only once the leak is over.
        EXPECT_TRUE(run.targetAliveAtRestart);
    } else {
        EXPECT_TRUE(run.targetShownAtRestart) << "the step's target is not there after the restart";
        EXPECT_TRUE(run.targetAliveAtRestart);
    }
    // And on from there.
    EXPECT_FALSE(run.deadAgain) << "the player died again after the restart; objectives: "
                                << Join(run.objectivesAfter);
    EXPECT_GT(run.nextAt, run.restartedAt) << "the level did not go on to \"" << c.next
                                           << "\" after the restart; objectives: " << Join(run.objectivesAfter)
                                           << (run.targetDown ? " (its target down)" : "") << "; " << run.endNote;
    std::printf("%s: died at frame %d, restarted at %d, \"%s\" reached %d frames later (%s)\n", c.name, run.deadAt,
                run.restartedAt, c.next, run.nextAt - run.restartedAt, Join(run.objectivesAfter).c_str());
}

INSTANTIATE_TEST_SUITE_P(ProvingLevels, ProvingRestartTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<SCase>& info) {
                             std::string name = info.param.lvc;
                             name = name.substr(0, name.find('.'));
                             return name == "mission01" ? name + "_" + std::to_string(info.param.checkpoint) : name;
                         });

} // namespace
