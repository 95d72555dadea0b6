// The range ("data/levels/proving02.txt"), headless on the real program: started from the main
// menu by its file name and played by touch from its firing point. The level script shows its
// targets one at a time, the next once the one before is down: a laser turret, a gun
// emplacement, a squad of two soldiers, a soldier that the script flies in by its jump, and an
// enemy mech. The finger on FIRE turns the player onto each in turn and shoots it down with the
// pistol (the script hands out rounds between them); before the mech the player walks over the
// box of grenades that shows with it and throws one at it, whose blast puts it into its hurt
// state, and lets it fight on before the pistol takes it down. Per target the run records that
// it saw the player, hurt it (a loss of whole shots of its own kind while it was the one up), and
// went down through its death; that the level's objective moved on to the next as the script's
// targets went down, and that the pistol's rounds rose by the script's gift as it gave them; and
// which component classes ran an update. A second run gives the same frames and saves; a
// damaged level file is reported and the menus come back. A heard run finds the turret's hum in
// the recording while the turret lives, and not once it is down.
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CJumpComponent.h"
#include "game/ai/CLaserTurretAIComponent.h"
#include "game/ai/CMechAIComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/Application.h"
#include "game/app/CStrings.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSoundEmitterComponent.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/IComponent.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/ProvingSupport.h"
#include "tests/e2e/SteppedSound.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/ProvingArms.h"
#include "tools/sampledata/lib/ProvingEnemies.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using vantry::core::vector3df;

// The range's targets in the order the script shows them, the chest each is aimed at (units
// from its position, the player's shot flying level at its eye) and the damage of one of its
// shots.
struct STarget
{
    int id;
    const char* kind;
    float aimRadius;
    float shotDamage;
    bool squad;   // one of the squad, which is up together and shoots the same shot
    bool alerts;  // its brain raises alerts about what it fights (the turret and the emplacement have none)
};
const STarget Targets[] = {
    {1101, "laser turret", 0.6f, float(sampledata::ProvingTurretBoltDamage), false, false},
    {1102, "gun emplacement", 0.7f, float(sampledata::ProvingTurretBoltDamage), false, false},
    {1103, "first soldier", 0.4f, sampledata::MissionSoldierShotDamage, true, true},
    {1104, "second soldier", 0.4f, sampledata::MissionSoldierShotDamage, true, true},
    {1105, "jumping soldier", 0.4f, sampledata::MissionSoldierShotDamage, false, true},
    {1106, "mech", 0.8f, float(sampledata::ProvingMechShotDamage), false, true},
};
constexpr int TargetCount = int(sizeof(Targets) / sizeof(Targets[0]));
constexpr int JumperIndex = 4;
constexpr int MechIndex = 5;
// The steps of the level script's range, in its order: the objective it sets for them, the
// targets (first to last) that step shows, and whether the pistol gets rounds once they are all
// down, just before the next step's targets show. The mech's own death handler sets the last
// objective, which no target follows.
struct SScriptStep
{
    const char* objective;  // its name in the level's table of strings
    int first, last;        // indices into Targets
    bool givesRounds;
};
const SScriptStep ScriptSteps[] = {
    {"STR_PROVING02_OBJ_TURRET", 0, 0, false}, {"STR_PROVING02_OBJ_SENTRY", 1, 1, true},
    {"STR_PROVING02_OBJ_SQUAD", 2, 3, true},   {"STR_PROVING02_OBJ_JUMPER", 4, 4, true},
    {"STR_PROVING02_OBJ_MECH", 5, 5, false},   {"STR_PROVING02_OBJ_CLEAR", -1, -1, false},
};
constexpr int ScriptStepCount = int(sizeof(ScriptSteps) / sizeof(ScriptSteps[0]));
// The pistol's rounds the script gives between targets.
constexpr int ScriptRoundsGiven = 24;
// The frames a target has, once it is the one up, to hurt the player before the pistol answers.
constexpr int HoldFireFrames = 300;
// Where the box of grenades shows with the mech.
const vector3df GrenadeBoxAt(10.0f, -5.0f, 0.0f);
// The walk stick's centre on a 1024 x 600 screen (bottom left), and the look area dragged to
// turn without firing (the screen's middle).
constexpr int RangeStickX = 116;
constexpr int RangeStickY = 483;
constexpr int RangeLookX = 560;
constexpr int RangeLookY = 260;

struct SMet
{
    bool shown = false;       // enabled by the script
    int shownAt = -1;         // the frame it showed
    bool putAway = false;     // hidden by the script (the first target never is)
    bool sawPlayer = false;   // its senses or its aim had the player
    bool hurtPlayer = false;  // the player lost whole shots of its kind while it was up
    bool down = false;
    bool deathSeen = false;   // its death ran: a corpse, or the mech's dead state
    int downAt = -1;
    bool alertedOfPlayer = false;  // an alert of its senses named the player as its source
};

// Listens to a target's senses for their alerts (object event 18) and notes one whose source is
// the player: an alert names only a source of another side than the alerted one's.
class CAlertWatch : public IComponent
{
public:
    static constexpr int TYPE = 127;  // a type no component of the game listens with
    CAlertWatch() : IComponent(TYPE, nullptr) {}
    void Watch(CAwarenessComponent& senses, CGameObject& player)
    {
        m_player = &player;
        m_heard = false;
        senses.AddListener(this);
    }
    bool Heard() const { return m_heard; }
    void OnEvent(int type, const void* data) override
    {
        if (type == CAwarenessComponent::EVENT_ALERT && data != nullptr && m_player != nullptr &&
            static_cast<const SAwarenessAlert*>(data)->source == m_player)
            m_heard = true;
    }

private:
    CGameObject* m_player = nullptr;
    bool m_heard = false;
};

// The pistol's rounds, in its clip and carried, the room its reserve has, and that reserve; -1
// without it.
struct SRounds
{
    int rounds = -1;
    int room = -1;
    int reserve = -1;
};

struct SEnemiesRun : e2e::SLevelRun
{
    std::array<SMet, TargetCount> met{};
    e2e::SRoomFight fight;
    int current = 0;            // the target being fought
    int currentFrom = 0;        // since this frame
    bool rangeStarted = false;  // the script has put away every target but the first
    float lastHealth = -1.0f;
    bool playerDied = false;
    vector3df jumperShownAt;    // the jumping soldier's place as it showed
    vector3df jumperLandedAt;   // and once its jump was over
    bool jumperJumped = false;  // its jump ran to the curve's end
    float jumperHighest = -1000.0f;  // its highest point on the way
    bool clearObjective = false;  // set by the mech's own death handler
    bool humPlaying = false;      // the turret's hum had its emitter while the turret lived
    bool mechPictured = false;
    int doneAt = -1;
    std::array<bool, TargetCount> watching{};  // its senses have their alert watch
    int playerTeam = -1;       // the player's side as the game set it
    int squadMostActive = 0;   // the most attackers holding the AI controller's tickets while the squad was up
    int tickets = 0;           // the most tickets there were meanwhile
    std::array<bool, EMS_DISABLED + 1> mechStates{};  // the mech's states met while it was up
    vector3df mechShownAt;        // where it showed
    float mechFacing = -2000.0f;  // its facing as the level started
    bool mechTurned = false;      // and it turned
    float mechTurnedTo = 0.0f;    // to this facing
    float mechWalked = 0.0f;   // the farthest it went from where it showed
    // The grenades at the mech: the walk to their box, and each throw once facing the mech.
    int grenadeStep = 0;          // 0 turn to the box, 1 walk over it, 2 turn to the mech, 3 a
                                  // grenade in the air, 4 done
    int grenadeStepFrom = -1;     // since this frame
    e2e::SRoomFight look;         // the finger that turns the player without firing
    int grenadesTaken = -1;       // the grenade power's rounds once the box was taken
    int grenadesThrown = 0;
    float mechLastHealth = -1.0f;
    int mechHurtAt = -1;          // the frame the mech went into its hurt state
    float mechBlastLoss = 0.0f;   // the health it lost on that frame
    float mechHealthAtHurt = 0.0f;
    bool mechFoughtOn = false;    // it fired or opened its pod again after its hurt state
    // The level's objectives in the order it had them, each as it was set: the index of the
    // script's step whose objective it is (-1 for another), the frame, the rise of the pistol's
    // rounds on that frame, the room its reserve had before it and the reserve after, and the
    // pick-up notice the HUD started then (the amount it shows; -1 for none).
    struct SObjectiveSet
    {
        int step, frame, roundsRise, reserveRoom, reserve, noticeAmount;
    };
    std::vector<SObjectiveSet> objectives;
    std::vector<int> roundsRoseAt;  // every frame the pistol's rounds rose
    SRounds pistol;                 // on the frame before
    int pickUpTime = -1;            // the HUD's pick-up notice's time left, on the frame before
};

SRounds PistolRounds(CGameObject& player)
{
    auto* onFoot = dynamic_cast<PlayerComponent*>(player.GetComponent(PlayerComponent::TYPE));
    CWeaponManager* weapons = onFoot != nullptr ? onFoot->GetWeaponManager() : nullptr;
    const int index = weapons != nullptr ? weapons->GetWeaponIndexById(sampledata::MissionPistol) : -1;
    CWeaponComponent* pistol = index >= 0 ? weapons->GetWeapon(index) : nullptr;
    if (pistol == nullptr)
        return {};
    const int reserve = pistol->GetReserveAmmo(0);
    return {pistol->GetClipAmmo(0) + reserve, pistol->GetMaxAmo() - reserve, reserve};
}

bool SawPlayer(CGameObject& enemy, CGameObject& player)
{
    if (auto* turret = dynamic_cast<CLaserTurretAIComponent*>(enemy.GetComponent(CLaserTurretAIComponent::TYPE)))
        return turret->GetTarget() == &player;
    auto* senses = dynamic_cast<CAwarenessComponent*>(enemy.GetComponent(CAwarenessComponent::TYPE));
    return senses != nullptr && (senses->IsSeen() || senses->IsAlerted());
}

bool DeathSeen(CGameObject& enemy)
{
    if (auto* mech = dynamic_cast<CMechAIComponent*>(enemy.GetComponent(CMechAIComponent::TYPE)))
        return mech->GetState() == EMS_DEAD;
    // A soldier's death is its body's death state; a turret's or an emplacement's ends as a
    // corpse.
    auto* body = dynamic_cast<CNPCComponent*>(enemy.GetComponent(CNPCComponent::TYPE));
    auto* states = dynamic_cast<CStatesSetComponent*>(enemy.GetComponent(CStatesSetComponent::TYPE));
    if (body != nullptr)
        return states != nullptr && body->GetStates().death >= 0 &&
               states->GetCurrentStateIdxOnSlot(0) == body->GetStates().death;
    auto* health = dynamic_cast<CHealthComponent*>(enemy.GetComponent(CHealthComponent::TYPE));
    return health != nullptr && health->IsCorpse();
}

class ProvingEnemiesTest : public e2e::CLevelRunTest<SEnemiesRun>
{
protected:
    // The script of touches the range is played by, frame by frame (see the file's head); true
    // ends the run.
    static bool RangeScript(SEnemiesRun& run, CLevel& level, CGameObject& player, int frame)
    {
        auto* health = dynamic_cast<CHealthComponent*>(player.GetComponent(CHealthComponent::TYPE));
        if (health == nullptr)
            return frame > 300;
        if (player.IsDead()) {
            run.playerDied = true;
            return true;
        }
        // The targets the script has shown, what they saw, and how they end.
        for (int i = 0; i < TargetCount; ++i) {
            CGameObject* enemy = level.FindObjectInRooms(Targets[i].id);
            if (enemy == nullptr)
                continue;
            SMet& m = run.met[std::size_t(i)];
            static CAlertWatch watches[TargetCount];
            if (!run.watching[std::size_t(i)]) {
                run.watching[std::size_t(i)] = true;
                if (auto* senses = dynamic_cast<CAwarenessComponent*>(enemy->GetComponent(CAwarenessComponent::TYPE)))
                    watches[i].Watch(*senses, player);
            }
            m.alertedOfPlayer = m.alertedOfPlayer || watches[i].Heard();
            // The script puts every target but the first away as the player lands, and shows
            // each in its turn.
            m.putAway = m.putAway || i == 0 || !enemy->IsEnabled();
            if (enemy->IsEnabled() && m.putAway && !m.shown) {
                m.shown = true;
                m.shownAt = frame;
                if (i == JumperIndex)
                    run.jumperShownAt = enemy->GetPosition();
                if (i == MechIndex)
                    run.mechShownAt = enemy->GetPosition();
            }
            if (m.shown && !m.down)
                m.sawPlayer = m.sawPlayer || SawPlayer(*enemy, player);
            if (m.shown && !m.down && (enemy->IsDead() || enemy->GetHealth() <= 0.0f)) {
                m.down = true;
                m.downAt = frame;
            }
            if (m.down)
                m.deathSeen = m.deathSeen || DeathSeen(*enemy);
            if (auto* mech = dynamic_cast<CMechAIComponent*>(enemy->GetComponent(CMechAIComponent::TYPE))) {
                // Its turn comes as the level starts, while every target is still up.
                if (run.mechFacing < -1000.0f)
                    run.mechFacing = enemy->GetRotation().Z;
                if (mech->GetState() == EMS_ROTATE) {
                    run.mechTurned = true;
                    run.mechTurnedTo = enemy->GetRotation().Z;
                }
                if (m.shown && !m.down && mech->GetState() >= 0 && mech->GetState() <= EMS_DISABLED) {
                    run.mechStates[std::size_t(mech->GetState())] = true;
                    run.mechWalked = std::max(run.mechWalked, enemy->GetPosition().getDistanceFrom(run.mechShownAt));
                    const E_MECH_STATES state = mech->GetState();
                    if (state == EMS_HURT && run.mechHurtAt < 0) {
                        run.mechHurtAt = frame;
                        run.mechBlastLoss = run.mechLastHealth - enemy->GetHealth();
                        run.mechHealthAtHurt = enemy->GetHealth();
                    }
                    if (run.mechHurtAt >= 0 &&
                        (state == EMS_SHOOT || state == EMS_SHOOT_MISSILES || state == EMS_MISSILE_POD))
                        run.mechFoughtOn = true;
                }
                run.mechLastHealth = enemy->GetHealth();
            }
        }
        if (CGameObject* jumper = level.FindObjectInRooms(Targets[JumperIndex].id)) {
            auto* jump = dynamic_cast<CJumpComponent*>(jumper->GetComponent(CJumpComponent::TYPE));
            if (run.met[JumperIndex].shown && !run.jumperJumped)
                run.jumperHighest = std::max(run.jumperHighest, jumper->GetPosition().Z);
            if (jump != nullptr && jump->GetT() >= 1.0f && !run.jumperJumped) {
                run.jumperJumped = true;
                run.jumperLandedAt = jumper->GetPosition();
            }
        }
        if (CGameObject* hum = level.FindObjectInRooms(Targets[0].id))
            if (auto* emitter = dynamic_cast<CSoundEmitterComponent*>(hum->GetComponent(CSoundEmitterComponent::TYPE)))
                run.humPlaying = run.humPlaying || (emitter->HasEmitter() && !hum->IsDead());
        // A loss of the player's health while a target is up is that target's when it is a
        // whole number of its shots (counted once the script has put the others away: until the
        // player lands, every target is up).
        run.rangeStarted = run.rangeStarted ||
                           std::all_of(run.met.begin() + 1, run.met.end(), [](const SMet& m) { return m.putAway; });
        const float now = health->GetHealth();
        if (run.rangeStarted && run.lastHealth >= 0.0f && run.current < TargetCount && now < run.lastHealth - 0.5f) {
            const float loss = run.lastHealth - now;
            const float shot = Targets[run.current].shotDamage;
            if (std::fabs(std::remainder(loss, shot)) < 0.5f) {
                // A squad's shots cannot be told apart: a hit is the squad's.
                for (int i = 0; i < TargetCount; ++i) {
                    SMet& m = run.met[std::size_t(i)];
                    if (i == run.current || (Targets[run.current].squad && Targets[i].squad && m.shown && m.downAt < 0))
                        m.hurtPlayer = true;
                }
            }
        }
        run.lastHealth = now;
        // The level's objective as the script sets it, and the pistol's rounds.
        const CStrings* texts = Application::HasInstance() ? Application::GetInstance()->m_levelStrings : nullptr;
        const SRounds pistol = PistolRounds(player);
        const int rise = run.pistol.rounds >= 0 ? pistol.rounds - run.pistol.rounds : 0;
        if (rise > 0)
            run.roundsRoseAt.push_back(frame);
        CLevelInterfaceNormal* hud = level.GetInterfaces() != nullptr ? level.GetInterfaces()->Normal() : nullptr;
        const int pickUpTime = hud != nullptr ? hud->GetPickUpTime() : -1;
        if (texts != nullptr && level.m_objectiveStringId != -1) {
            const int step = ObjectiveStep(*texts, level.m_objectiveStringId);
            const int notice = pickUpTime > run.pickUpTime ? hud->GetPickUpAmount() : -1;
            if (run.objectives.empty() || run.objectives.back().step != step)
                run.objectives.push_back({step, frame, rise, run.pistol.room, pistol.reserve, notice});
        }
        run.pistol = pistol;
        run.pickUpTime = pickUpTime;
        run.playerTeam = player.m_team;
        if (CAIController* ai = level.GetAIController()) {
            if (run.current < TargetCount && Targets[run.current].squad) {
                run.squadMostActive = std::max(run.squadMostActive, ai->GetActiveCount());
                run.tickets = std::max(run.tickets, ai->GetTicketCount());
            }
        }
        // The fight: the current target, once shown and once it has hurt the player (or had its
        // time to), is aimed at and shot until it is down.
        while (run.current < TargetCount && run.met[std::size_t(run.current)].down) {
            ++run.current;
            run.currentFrom = frame;
            e2e::EndFight(run.fight);
        }
        if (run.current >= TargetCount) {
            if (texts != nullptr && level.m_objectiveStringId == texts->GetStringIdFromName("STR_PROVING02_OBJ_CLEAR"))
                run.clearObjective = true;
            if (run.doneAt < 0)
                run.doneAt = frame;
            return run.clearObjective || frame > run.doneAt + 40;
        }
        const STarget& t = Targets[run.current];
        SMet& m = run.met[std::size_t(run.current)];
        CGameObject* enemy = level.FindObjectInRooms(t.id);
        if (enemy == nullptr)
            return true;
        if (!m.shown)
            return frame > 2000;
        // Each target gets its time to find and hurt the player before the finger goes on FIRE.
        // The mech gets it until it has fired both its guns and its rockets.
        const bool attacked = m.hurtPlayer && (run.current != MechIndex ||
                                               (run.mechStates[EMS_SHOOT] && run.mechStates[EMS_SHOOT_MISSILES]));
        if (!attacked && frame < std::max(m.shownAt, run.currentFrom) + HoldFireFrames)
            return false;
        // The mech first gets the grenades, until it has been hurt and has fought on.
        if (run.current == MechIndex && !GrenadeStep(run, level, player, frame, *enemy))
            return frame > 2000;
        const bool facing = e2e::AimAndFireStep(level, player, frame, run.fight, *enemy, t.aimRadius);
        if (facing && t.id == 1106 && !run.mechPictured) {
            run.mechPictured = true;
            ShotThenTap("proving02-mech.png", -1, -1);
        }
        return frame > 2000;
    }

    // The index of the script's step whose objective the string is; -1 for another.
    static int ObjectiveStep(const CStrings& texts, int stringId)
    {
        for (int k = 0; k < ScriptStepCount; ++k)
            if (texts.GetStringIdFromName(ScriptSteps[k].objective) == stringId)
                return k;
        return -1;
    }

    // One frame of the grenades at the mech: the player turns to the box of grenades that showed
    // with it, walks over it, turns to the mech and throws a grenade (another, while the mech has
    // not gone into its hurt state, once the last one's fuse has run), then waits for the mech to
    // fight on. True once that is done (or a step ran out of time).
    static bool GrenadeStep(SEnemiesRun& run, CLevel& level, CGameObject& player, int frame, CGameObject& mech)
    {
        auto* onFoot = dynamic_cast<PlayerComponent*>(player.GetComponent(PlayerComponent::TYPE));
        CPowerManager* powers = onFoot != nullptr ? onFoot->GetPowerManager() : nullptr;
        CLevelInterfaceNormal* hud = level.GetInterfaces() != nullptr ? level.GetInterfaces()->Normal() : nullptr;
        if (powers == nullptr || hud == nullptr || hud->GetGrenadeButton() == nullptr)
            return true;
        const int slot = powers->GetPowerSlot(CPowerManager::POWER_GRENADE);
        const int grenades = slot >= 0 ? powers->GetNormalPowerCrtAmmo(slot) : 0;
        if (run.grenadeStepFrom < 0)
            run.grenadeStepFrom = frame;
        const int since = frame - run.grenadeStepFrom;
        int step = run.grenadeStep;
        switch (run.grenadeStep) {
        case 0:  // the fight's finger lifted, the player turns to the box
            e2e::EndFight(run.fight);
            if (e2e::TurnTowardsStep(player, GrenadeBoxAt, run.look, RangeLookX, RangeLookY, 2.0f))
                step = 1;
            break;
        case 1:  // the stick held forward until the box is taken
            if (since == 1)
                e2e::Finger(platform::SScriptStep::Touch, RangeStickX, RangeStickY);
            if (since > 1 && since <= 5)
                e2e::Finger(platform::SScriptStep::Move, RangeStickX, RangeStickY - 15 * (since - 1));
            if (grenades > 0) {
                e2e::Finger(platform::SScriptStep::Release, RangeStickX, RangeStickY - 60);
                run.grenadesTaken = grenades;
                step = 2;
            }
            break;
        case 2:  // turned to the mech, a tap on the HUD's grenade button
            if (grenades > 0 &&
                e2e::TurnTowardsStep(player, mech.GetPosition(), run.look, RangeLookX, RangeLookY, 1.0f)) {
                const auto& r = hud->GetGrenadeButton()->m_rect;
                e2e::Finger(platform::SScriptStep::Tap, (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2,
                            (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2);
                ++run.grenadesThrown;
                step = 3;
            }
            break;
        case 3:  // the grenade's fuse and blast
            if (run.mechHurtAt >= 0)
                step = 4;
            else if (since > 90)
                step = 2;
            break;
        default:  // the mech fights on before the pistol answers
            return run.mechHurtAt < 0 || run.mechFoughtOn || since > HoldFireFrames;
        }
        if (step != run.grenadeStep) {
            run.grenadeStep = step;
            run.grenadeStepFrom = frame;
        } else if (since > HoldFireFrames) {
            // A step that never ends: the stick let go, and the pistol takes over.
            if (run.grenadeStep == 1)
                e2e::Finger(platform::SScriptStep::Release, RangeStickX, RangeStickY - 60);
            run.grenadeStep = 4;
            run.grenadeStepFrom = frame;
        }
        return false;
    }
};

TEST_F(ProvingEnemiesTest, EachTargetSeesThePlayerHurtsItAndGoesDownByThePistol)
{
    const SEnemiesRun run = PlayLevel("proving02.lvc", &RangeScript);
    ASSERT_EQ(0, run.status) << run.out;
    ASSERT_GT(run.inGameFrames, 0) << "the range never ran:\n" << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("cannot be loaded")) << run.out;
    KeepRunPictures("OV_PROVING_PICTURES");
    const std::vector<std::string> ran = KeepComponentRecord(run, "proving02", "OV_PROVING_PICTURES");
    for (const char* placed : {"CLaserTurretAIComponent", "CNPCStaticComponent", "CNPCComponent", "CNPCWeaponComponent",
                               "CAIComponent", "CGroupComponent", "CJumpComponent", "CMechAIComponent",
                               "CFireTrailAIComponent", "CAwarenessComponent", "CProjectileComponent",
                               "CLightComponent", "CSoundEmitterComponent", "CRunScriptComponent", "CEffectComponent"})
        EXPECT_NE(ran.end(), std::find(ran.begin(), ran.end(), placed)) << placed << " never updated";

    EXPECT_FALSE(run.playerDied) << run.out;
    for (int i = 0; i < TargetCount; ++i) {
        SCOPED_TRACE(Targets[i].kind);
        const SMet& m = run.met[std::size_t(i)];
        EXPECT_TRUE(m.shown);
        EXPECT_TRUE(m.sawPlayer);
        EXPECT_TRUE(m.hurtPlayer);
        EXPECT_TRUE(m.down);
        EXPECT_TRUE(m.deathSeen);
        // Those whose brains raise alerts told each other of the player: their alerts named it.
        if (Targets[i].alerts) {
            EXPECT_TRUE(m.alertedOfPlayer);
        }
    }
    // The player is on side 1, so the soldiers' attacks on it are rationed by the AI
    // controller's tickets: the squad held tickets, never more than there are.
    EXPECT_EQ(1, run.playerTeam);
    EXPECT_GT(run.squadMostActive, 0);
    EXPECT_LE(run.squadMostActive, run.tickets);
    // The jumping soldier showed in the far corner and its jump set it down before the firing
    // point, where the script sent it, without leaving the room on the way.
    EXPECT_LT(std::hypot(run.jumperShownAt.X - 16.0f, run.jumperShownAt.Y - 12.0f), 1.0f);
    ASSERT_TRUE(run.jumperJumped);
    EXPECT_LT(run.jumperHighest, 4.0f);
    EXPECT_LT(std::hypot(run.jumperLandedAt.X - 15.0f, run.jumperLandedAt.Y + 5.0f), 1.0f)
        << run.jumperLandedAt.X << ", " << run.jumperLandedAt.Y;
    // The mech, placed facing the wall beyond its attack range, turned to the player and walked
    // towards it, and its attacks were gun bursts and rocket salvos, each cooled down.
    EXPECT_FLOAT_EQ(90.0f, run.mechFacing);
    EXPECT_TRUE(run.mechTurned);
    EXPECT_NEAR(180.0f, run.mechTurnedTo, 2.0f);
    EXPECT_TRUE(run.mechStates[EMS_FOLLOW]);
    EXPECT_GT(run.mechWalked, 2.0f);
    EXPECT_TRUE(run.mechStates[EMS_SHOOT]);
    EXPECT_TRUE(run.mechStates[EMS_MISSILE_POD]);
    EXPECT_TRUE(run.mechStates[EMS_SHOOT_MISSILES]);
    EXPECT_TRUE(run.mechStates[EMS_COOLDOWN]);
    // The box of grenades that showed with the mech was taken on the way to it, and a grenade's
    // blast, a loss of more than 15 % of the mech's health at once, put it into its hurt state;
    // it fought on from there and went down by the pistol.
    EXPECT_EQ(sampledata::ProvingArmsGrenadeBoxCount, run.grenadesTaken);
    EXPECT_GT(run.grenadesThrown, 0);
    ASSERT_GT(run.mechHurtAt, 0) << "no grenade put the mech into its hurt state";
    EXPECT_GT(run.mechBlastLoss, 0.15f * float(sampledata::ProvingMechHealth));
    EXPECT_GT(run.mechHealthAtHurt, 0.0f);
    EXPECT_TRUE(run.mechFoughtOn) << "the mech did not fight on after its hurt state";
    EXPECT_GT(run.met[MechIndex].downAt, run.mechHurtAt);
    // The mech's death handler closed the range; the turret's hum played at the player.
    EXPECT_TRUE(run.clearObjective);
    EXPECT_TRUE(run.humPlaying);
    // The level had the script's objectives in their order, each of a step that shows targets
    // until those targets were down and no longer: the next came within a second of the last of
    // them going down. The steps that give the pistol rounds gave them with the next objective:
    // its rounds rose then by the gift, or by what room its reserve had left, and at no other
    // time; and the HUD's pick-up notice showed its reserve then.
    ASSERT_EQ(std::size_t(ScriptStepCount), run.objectives.size());
    std::vector<int> giftsAt;
    int given = 0;
    for (int k = 0; k < ScriptStepCount; ++k) {
        const SScriptStep& step = ScriptSteps[k];
        SCOPED_TRACE(step.objective);
        EXPECT_EQ(k, run.objectives[std::size_t(k)].step);
        if (step.first < 0)
            continue;
        int lastDown = -1;
        for (int i = step.first; i <= step.last; ++i)
            lastDown = std::max(lastDown, run.met[std::size_t(i)].downAt);
        ASSERT_GE(lastDown, 0);
        const auto& next = run.objectives[std::size_t(k) + 1];
        EXPECT_GE(next.frame, lastDown);
        EXPECT_LE(next.frame, lastDown + 20);
        EXPECT_EQ(step.givesRounds ? std::min(ScriptRoundsGiven, next.reserveRoom) : 0, std::max(next.roundsRise, 0))
            << "room " << next.reserveRoom;
        EXPECT_EQ(step.givesRounds ? next.reserve : -1, next.noticeAmount);
        if (step.givesRounds && next.roundsRise > 0) {
            giftsAt.push_back(next.frame);
            given += next.roundsRise;
        }
    }
    EXPECT_GT(given, 0);
    EXPECT_EQ(giftsAt, run.roundsRoseAt);

    // The mech as the player turned onto it, drawn at the far end of the range: its slate body
    // and its dark legs in the middle of the picture.
    ASSERT_TRUE(run.mechPictured);
    e2e::SPicture mech;
    ASSERT_TRUE(mech.Read(m_root + "/proving02-mech.png"));
    int body = 0, legs = 0;
    for (int y = 260; y < 420; ++y)
        for (int x = 380; x < 640; ++x) {
            body += e2e::Near(mech.At(x, y), {80, 90, 110}, 12) ? 1 : 0;
            legs += e2e::Near(mech.At(x, y), {45, 50, 60}, 8) ? 1 : 0;
        }
    EXPECT_GT(body, 250) << "the mech's body is not drawn";
    EXPECT_GT(legs, 250) << "the mech's legs are not drawn";
}

TEST_F(ProvingEnemiesTest, ASecondRunGivesTheSameFramesAndTheSameSaves)
{
    ExpectASecondRunTheSame("proving02.lvc", &ProvingEnemiesTest::RangeScript,
                            [](const SEnemiesRun& first) { ASSERT_TRUE(first.clearObjective) << first.out; });
}

TEST_F(ProvingEnemiesTest, ADamagedLevelFileSaysSoAndReturnsToTheMenus)
{
    EXPECT_EQ("location_002_Jungle.ova", e2e::LevelSourceFile("proving02.txt").archive);
    ExpectDamagedLevelFilesGoBackToTheMenus("proving02.txt", "proving02.lvc");
}

// The range heard: the sound engine stepped with the in-game frames into a recording of what the
// device got. The turret hums (its sound emitter's tone) while it lives; the player shoots it
// down at once, and the hum stops with it.
struct SHumRun : e2e::SLevelRun
{
    e2e::SRoomFight fight;
    std::size_t aliveMark = 0;  // the recording's length a second into the level
    int downAt = -1;
    std::size_t downMark = 0;   // and a second after the turret went down
};

class ProvingEnemiesHumTest : public e2e::CLevelRunTest<SHumRun>
{
protected:
    void SetUp() override
    {
        e2e::CLevelRunTest<SHumRun>::SetUp();
        e2e::BeginSteppedSound();
    }
    void TearDown() override
    {
        e2e::EndSteppedSound();
        e2e::CLevelRunTest<SHumRun>::TearDown();
    }

    static bool HumScript(SHumRun& run, CLevel& level, CGameObject& player, int frame)
    {
        e2e::StepSound();
        const std::size_t recorded = platform::PcmGetRecording().size();
        CGameObject* turret = level.FindObjectInRooms(Targets[0].id);
        if (turret == nullptr)
            return true;
        if (frame == 30)
            run.aliveMark = recorded;
        if (frame <= 30)
            return false;
        if (run.downAt < 0) {
            if (turret->IsDead()) {
                run.downAt = frame;
                e2e::EndFight(run.fight);
            } else {
                e2e::AimAndFireStep(level, player, frame, run.fight, *turret, Targets[0].aimRadius);
            }
            return frame > 600;
        }
        if (frame == run.downAt + 30) {
            run.downMark = recorded;
            return true;
        }
        return false;
    }
};

TEST_F(ProvingEnemiesHumTest, TheTurretHumsWhileItLivesAndFallsSilentWhenItIsDown)
{
    ASSERT_TRUE(platform::PcmStartRecording(nullptr));
    const SHumRun run = PlayLevel("proving02.lvc", &HumScript);
    ASSERT_EQ(0, run.status) << run.out;
    ASSERT_GT(run.aliveMark, 0u) << run.out;
    ASSERT_GT(run.downAt, 0) << "the turret was not shot down";
    ASSERT_GT(run.downMark, run.aliveMark);
    const std::vector<std::int16_t> sound = platform::PcmGetRecording();
    const std::size_t window = std::size_t(0.25 * platform::PcmRate) * 2;
    ASSERT_GE(sound.size(), run.downMark);
    const double alive = e2e::PitchPower(sound, run.aliveMark - window, run.aliveMark, sampledata::ProvingHumToneHz);
    const double down = e2e::PitchPower(sound, run.downMark - window, run.downMark, sampledata::ProvingHumToneHz);
    EXPECT_GT(alive, 20.0 * (down + 1.0)) << "alive " << alive << ", down " << down;
}

} // namespace
