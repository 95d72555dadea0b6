// The armoury ("data/levels/proving05.txt"), headless on the real program, started from the main
// menu by its file name and played by touch. The walk stick held forward carries the player over
// a box of grenades, an upgrade object and pistol rounds; the soldier ahead sees the player and
// shoots it; the HUD's grenade button throws grenades at the soldier, whose blast hurts it, and
// the pistol finishes it. Then the player turns onto the grenade trap by the wall and shoots it
// with the pistol: it fires, its launchers throw their grenades at the practice target beside it,
// which their blast takes down. Walking on, the player takes the rifle and a health pack, and the
// rifle takes down the drone. Last the player walks over a box of mines, which puts the detonator
// in hand, lays a mine with the HUD's mines button in front of the last soldier and sets it off
// with the detonator: the blast takes the soldier down. Last the gunner, let in, mans the mounted
// gun by the wall, whose bursts and rocket hurt the player, until the rifle takes it down and
// the gun falls silent. The level script's objectives come each in its turn and it holds each
// enemy back until the one before is down. The run records the component classes it met; a
// second run gives the same frames and saves; a damaged level file is reported and the menus
// come back.
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/app/Application.h"
#include "game/app/CStrings.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevelInterfaces.h"
#include "game/player/CPowerManager.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CGrenadeTriggerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/ProvingSupport.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/ProvingArms.h"
#include "tools/sampledata/lib/SampleHud.h"
#include "tools/sampledata/lib/SamplePowers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

using vantry::core::vector3df;

// The walk stick's centre on a 1024 x 600 screen (bottom left).
constexpr int StickX = 116;
constexpr int StickY = 483;

constexpr int SoldierId = 621;
constexpr int TrapId = 631;
constexpr int TrapTargetId = 641;
constexpr int DroneId = 642;
constexpr int MineSoldierId = 622;
constexpr int MineBoxId = 906;
constexpr int GunnerId = 623;
constexpr int GunId = 651;
// The level's objectives, in the order its script sets them.
constexpr const char* Objectives[] = {"STR_PROVING05_OBJ_SOLDIER", "STR_PROVING05_OBJ_TRAP",
                                      "STR_PROVING05_OBJ_RIFLE",   "STR_PROVING05_OBJ_MINE",
                                      "STR_PROVING05_OBJ_GUNNER",  "STR_PROVING05_OBJ_DONE"};
constexpr int ObjectiveCount = int(std::size(Objectives));
// The look area dragged to turn without firing (the screen's middle).
constexpr int LookX = 560;
constexpr int LookY = 260;
// The player lays its mine from this far off the last soldier: the mine lands short of it,
// within its blast, and out of the blast's reach of the player.
constexpr float MineLayDistance = 8.0f;

struct SArmsRun : e2e::SLevelRun
{
    int phase = 0;                  // see ArmsScript
    int phaseFrom = 0;              // the frame the phase began
    e2e::SRoomFight fight;
    // The walk over the first boxes.
    int grenadesBefore = -1, grenadesAfter = -1;  // the grenade power's ammunition
    int pointsBefore = -1, pointsAfter = -1;      // the upgrade points
    int pistolRoundsBefore = -1, pistolRoundsAfter = -1;
    int boxesGone = 0;              // of the three, disabled once walked over
    // The HUD's notices of the walk, each pictured once while it alone shows.
    bool pickUpPictured = false, pointsPictured = false;
    // The soldier and the grenades.
    bool soldierSawPlayer = false;
    int grenadeTaps = 0;            // taps of the HUD's grenade button
    int grenadesLeft = -1;          // the power's ammunition after them
    float soldierBeforeGrenades = -1.0f, soldierAfterGrenades = -1.0f;
    int pistolRoundsAtGrenades = -1;  // the pistol's rounds as the grenades went (none fired)
    bool soldierDown = false;
    bool soldierDeathSeen = false;
    // The trap.
    bool trapArmedBefore = false;   // its lamp shown before the shot
    bool trapFired = false;         // its lamp hidden: it fired
    int trapFiredAt = -1;
    int pistolRoundsBeforeTrap = -1, pistolRoundsAtTrap = -1;
    float trapTargetHealthBefore = -1.0f;
    bool trapTargetDown = false;
    bool trapArmedAgain = false;    // its lamp shown again after the re-arm time
    int trapArmedAgainAt = -1;
    // The walk on, the rifle and the drone.
    vector3df walkFrom;
    bool rifleOwnedBefore = true, rifleOwnedAfter = false;
    bool rifleCurrent = false;
    int rifleRoundsBefore = -1, rifleRoundsAfter = -1;
    bool droneSawPlayer = false;
    bool droneHitPlayer = false;    // a loss of whole drone shots
    // The hit indicator the level started on the drone's first hit (-1: none) and the extent of
    // its interface frame drawn at the screen's centre; the screen's rim a flash draws (frame 8).
    int hitIndicator = -1, hitIndicatorAlpha = -1;
    vantry::core::rect<int16_t> hitIndicatorRect, flashRect;
    float droneLastHealth = -1.0f;  // the player's health on the frame before
    bool droneDown = false;
    bool droneDeathSeen = false;
    // The health pack.
    float healthBeforePack = -1.0f, healthGain = -1000.0f;
    bool packGone = false;
    // The mines and the last soldier.
    e2e::SRoomFight turn;           // the look drag
    int turnedAt = -1;              // the frame the player faced where it was going
    int step = 0;                   // of the mine phase, see ArmsScript
    int stepFrom = 0;
    int minesBefore = -1, minesAfter = -1;  // the mine power's ammunition
    bool detonatorOwnedBefore = true, detonatorOwnedAfter = false;
    bool mineBoxGone = false;
    bool detonatorCurrent = false;
    bool minesButtonShown = false, grenadeButtonShown = true;
    int mineTaps = 0;
    int minesLeft = -1;
    int detonatorRoundsLoaded = -1; // the detonator's clip once the mine was laid
    bool mineStuck = false;
    float mineFromSoldier = -1.0f;  // the stuck mine's distance from the soldier
    float mineFromPlayer = -1.0f;
    float mineSoldierBefore = -1.0f;
    vector3df mineSoldierLast;      // where the last soldier stood in the frame before
    int mineSoldierStillFrames = 0; // the frames he has stood there
    bool mineSoldierSawPlayer = false;
    bool mineGone = false;          // back in its pool: it went off
    int detonatorRoundsAfter = -1;
    bool mineSoldierDown = false;
    bool mineSoldierDeathSeen = false;
    bool detonatorPutAway = false;
    // Every weapon the player carries: its rounds on the frame before, and whether a round of it
    // was ever spent (a shot or a detonation).
    std::vector<int> lastRounds;
    std::vector<bool> spent;
    std::vector<int> weaponIds;
    bool doneObjective = false;
    // The first soldier's shots (a soldier's shot each) that hurt the player while it fought alone.
    float lastHealth = -1.0f;       // the player's health on the frame before
    bool soldierHitPlayer = false;
    // The gunner and its mounted gun.
    bool gunnerManned = false;      // on the gun: the gun in use by it, its used object the gun
    int gunnerMannedAt = -1;
    float gunnerMannedFrom = -1.0f;  // its distance from the gun then
    bool gunSawPlayer = false;      // the gun's senses saw the player and it fired
    int gunShotsAtManning = -1, gunShotsBeforeDeath = -1, gunShotsAfterDeath = -1;
    bool gunRocketLaunched = false;
    bool gunBulletHitPlayer = false, gunRocketHitPlayer = false;
    bool gunnerDown = false;
    int gunnerDownAt = -1;
    bool gunnerDeathSeen = false;
    bool gunFreedAfterDeath = false; // not in use, no user, idle, once its gunner was down
    int gunnerStepsOnGun = 0;        // frames the gunner spent on the gun
    int fightFrom = -1;              // the frame the rifle turned on the gunner
    int gunInHand = -1;              // the player's weapon (its template) as it turned on the gunner
    int roundsAtGunner = -1, roundsAtGunnerDown = -1;  // that weapon's rounds then and at the fall
    // The objectives as the script set them (frame each first showed, -1 never), the frames the
    // enemies it holds back were let into the fight (first enabled after the first objective),
    // and the frames their forerunners went down.
    std::array<int, ObjectiveCount> objectiveAt{-1, -1, -1, -1, -1, -1};
    bool objectivesInOrder = true;
    bool heldAtFirstObjective = false;  // drone, last soldier and gunner disabled then
    int droneLetInAt = -1, mineSoldierLetInAt = -1, gunnerLetInAt = -1;
    int soldierDownAt = -1, targetDownAt = -1, droneDownAt = -1, mineSoldierDownAt = -1;
    int droneFirstSawAt = -1;
    vector3df droneHeldAt, mineSoldierHeldAt, gunnerHeldAt;  // where each stood at the first objective
    bool heldStill = true;          // each stood there until let in
    bool shownBeforeLetIn = false;  // one of them enabled or drawn in a frame before it was let in
};

CGameObject* Alive(CLevel& level, int id)
{
    CGameObject* o = level.FindObjectInRooms(id);
    return o != nullptr && !o->IsDead() && o->GetHealth() > 0.0f ? o : nullptr;
}

bool Corpse(CGameObject* o)
{
    auto* health = o != nullptr ? dynamic_cast<CHealthComponent*>(o->GetComponent(CHealthComponent::TYPE)) : nullptr;
    return health != nullptr && health->IsCorpse();
}

// The player's mine laid in the level (taken from its pool), or null.
CGrenadeComponent* LaidMine(CLevel& level)
{
    CGmObjPool* pool = level.GetPoolForTemplateID(sampledata::SampleMineTemplate);
    for (unsigned i = 0; pool != nullptr && i < pool->Capacity(); ++i) {
        CGameObject* o = pool->Slot(i);
        auto* mine = o != nullptr ? dynamic_cast<CGrenadeComponent*>(o->GetComponent(CGrenadeComponent::TYPE)) : nullptr;
        if (mine != nullptr && mine->GetState() != CGrenadeComponent::STATE_IDLE)
            return mine;
    }
    return nullptr;
}

// A soldier whose body plays its death state.
bool PlaysDeath(CGameObject& soldier)
{
    const auto* body = dynamic_cast<const CNPCComponent*>(soldier.GetComponent(CNPCComponent::TYPE));
    const auto* states = dynamic_cast<const CStatesSetComponent*>(soldier.GetComponent(CStatesSetComponent::TYPE));
    return body != nullptr && states != nullptr && body->GetStates().death >= 0 &&
           states->GetCurrentStateIdxOnSlot(0) == body->GetStates().death;
}

int Rounds(CWeaponManager* weapons, int id)
{
    const int index = weapons != nullptr ? weapons->GetWeaponIndexById(id) : -1;
    CWeaponComponent* weapon = index >= 0 ? weapons->GetWeapon(index) : nullptr;
    return weapon != nullptr ? weapon->GetClipAmmo(0) + weapon->GetReserveAmmo(0) : -1;
}

// The trap's lamp (its node "armed"), shown while the trap is armed.
bool TrapArmed(CGameObject& trap)
{
    vantry::scene::ISceneNode* node = trap.GetSceneNode();
    vantry::scene::ISceneNode* lamp = node != nullptr ? node->getSceneNodeFromName("armed") : nullptr;
    return lamp != nullptr && lamp->isVisible();
}

// A tap at the middle of a HUD button.
void TapButton(const CButton& button)
{
    const auto& r = button.m_rect;
    e2e::Finger(platform::SScriptStep::Tap, (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2,
                (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2);
}

// The walk stick held straight forward from `since` 1 on (put down, then pushed up).
void HoldStickForward(int since)
{
    if (since == 1)
        e2e::Finger(platform::SScriptStep::Touch, StickX, StickY);
    if (since > 1 && since <= 5)
        e2e::Finger(platform::SScriptStep::Move, StickX, StickY - 15 * (since - 1));
}

void ReleaseStick()
{
    e2e::Finger(platform::SScriptStep::Release, StickX, StickY - 60);
}

// Whether a loss of health is a whole number (one or more) of hits of `damage` each.
bool WholeHits(float loss, float damage)
{
    return loss > 0.5f && std::fabs(std::remainder(loss, damage)) < 0.5f;
}

// The mounted gun of an object, or null.
CMachineGunAIComponent* MountedGun(CGameObject* o)
{
    return o != nullptr ? dynamic_cast<CMachineGunAIComponent*>(o->GetComponent(CMachineGunAIComponent::TYPE))
                        : nullptr;
}

// Whether the enemy's senses see the player now (a soldier's keep a list of targets).
bool Sees(CGameObject& enemy, CGameObject& player)
{
    auto* senses = dynamic_cast<CAwarenessComponent*>(enemy.GetComponent(CAwarenessComponent::TYPE));
    if (senses == nullptr)
        return false;
    if (!senses->IsTargetListMode())
        return senses->IsSeen() && senses->GetTrackedTarget() == &player;
    const CAwarenessComponent::CTarget* target = senses->GetTarget(&player);
    return target != nullptr && (target->flags & CAwarenessComponent::TARGET_SEEN) != 0;
}

// The level script, frame by frame: the objectives it sets (each in its turn), the enemies it
// holds back until the one before is down (disabled from the first objective, enabled later),
// whether those stood still until let in, and the frames the enemies went down, were let in
// and (the drone) first went for the player.
void FollowTheScript(SArmsRun& run, CLevel& level, CGameObject& player, int frame)
{
    const CStrings* texts = Application::HasInstance() ? Application::GetInstance()->m_levelStrings : nullptr;
    for (int i = 0; texts != nullptr && i < ObjectiveCount; ++i) {
        const std::size_t k = std::size_t(i);
        if (run.objectiveAt[k] >= 0 || level.m_objectiveStringId != texts->GetStringIdFromName(Objectives[i]))
            continue;
        run.objectiveAt[k] = frame;
        for (int j = 0; j < ObjectiveCount; ++j)
            if ((j < i && run.objectiveAt[std::size_t(j)] < 0) || (j > i && run.objectiveAt[std::size_t(j)] >= 0))
                run.objectivesInOrder = false;
    }
    CGameObject* drone = level.FindObjectInRooms(DroneId);
    CGameObject* mineSoldier = level.FindObjectInRooms(MineSoldierId);
    CGameObject* gunner = level.FindObjectInRooms(GunnerId);
    if (drone == nullptr || mineSoldier == nullptr || gunner == nullptr)
        return;
    if (run.objectiveAt[0] == frame)
        run.heldAtFirstObjective = !drone->IsEnabled() && !mineSoldier->IsEnabled() && !gunner->IsEnabled();
    const auto once = [frame](int& at, bool now) {
        if (at < 0 && now)
            at = frame;
    };
    if (run.objectiveAt[0] >= 0 && run.objectiveAt[0] < frame) {
        once(run.droneLetInAt, drone->IsEnabled());
        once(run.mineSoldierLetInAt, mineSoldier->IsEnabled());
        once(run.gunnerLetInAt, gunner->IsEnabled());
    }
    // From the level's first frame on, each stays unseen (disabled and undrawn) until let in: it
    // does not stand in view while the player walks to it.
    const auto unseen = [&run](int letInAt, const CGameObject& o) {
        if (letInAt < 0 && (o.IsEnabled() || o.IsVisible()))
            run.shownBeforeLetIn = true;
    };
    unseen(run.droneLetInAt, *drone);
    unseen(run.mineSoldierLetInAt, *mineSoldier);
    unseen(run.gunnerLetInAt, *gunner);
    once(run.soldierDownAt, Alive(level, SoldierId) == nullptr);
    once(run.targetDownAt, Alive(level, TrapTargetId) == nullptr);
    once(run.droneDownAt, Alive(level, DroneId) == nullptr);
    once(run.mineSoldierDownAt, Alive(level, MineSoldierId) == nullptr);
    if (auto* droneAI = dynamic_cast<CDroneAIComponent*>(drone->GetComponent(CDroneAIComponent::TYPE)))
        once(run.droneFirstSawAt,
             droneAI->GetState() == CDroneAIComponent::STATE_ATTACK && droneAI->GetTarget() == &player);
    if (run.objectiveAt[0] == frame) {
        run.droneHeldAt = drone->GetPosition();
        run.mineSoldierHeldAt = mineSoldier->GetPosition();
        run.gunnerHeldAt = gunner->GetPosition();
    }
    const auto still = [&run](int letInAt, const CGameObject& o, const vector3df& heldAt) {
        if (run.objectiveAt[0] >= 0 && letInAt < 0 && o.GetPosition().getDistanceFromSQ(heldAt) > 0.01f)
            run.heldStill = false;
    };
    still(run.droneLetInAt, *drone, run.droneHeldAt);
    still(run.mineSoldierLetInAt, *mineSoldier, run.mineSoldierHeldAt);
    still(run.gunnerLetInAt, *gunner, run.gunnerHeldAt);
}

class ProvingArmsTest : public e2e::CLevelRunTest<SArmsRun>
{
protected:
    static void NextPhase(SArmsRun& run, int frame)
    {
        ++run.phase;
        run.phaseFrom = frame;
    }

    // The script of touches the armoury is played by (see the file's head), one phase after the
    // other: 0 the walk over the boxes, 1 the grenades, 2 the pistol on the soldier, 3 the trap,
    // 4 the walk over the rifle, 5 the rifle on the drone, 6 the walk over the health pack, 7 the
    // box of mines, 8 the mine before the last soldier, 9 the gunner on its gun, 10 the trap
    // re-armed and the last objective. True ends the run.
    static bool ArmsScript(SArmsRun& run, CLevel& level, CGameObject& player, int frame)
    {
        auto* control = dynamic_cast<PlayerComponent*>(player.GetComponent(PlayerComponent::TYPE));
        auto* health = dynamic_cast<CHealthComponent*>(player.GetComponent(CHealthComponent::TYPE));
        CPowerManager* powers = control != nullptr ? control->GetPowerManager() : nullptr;
        CWeaponManager* weapons = CWeaponManager::GetInstance();
        CLevelInterfaceNormal* hud = level.GetInterfaces() ? level.GetInterfaces()->Normal() : nullptr;
        CGameObject* soldier = level.FindObjectInRooms(SoldierId);
        CGameObject* trap = level.FindObjectInRooms(TrapId);
        CGameObject* drone = level.FindObjectInRooms(DroneId);
        if (control == nullptr || health == nullptr || powers == nullptr || weapons == nullptr || hud == nullptr ||
            soldier == nullptr || trap == nullptr || drone == nullptr)
            return frame > 300;
        const vector3df& at = player.GetPosition();
        const int grenadeSlot = powers->GetPowerSlot(CPowerManager::POWER_GRENADE);
        const int grenades = grenadeSlot >= 0 ? powers->GetNormalPowerCrtAmmo(grenadeSlot) : -1;
        const int points = CUpgradesManager::Singleton != nullptr ? CUpgradesManager::Singleton->GetUpgradePoints() : -1;
        const int since = frame - run.phaseFrom;
        if (auto* senses = dynamic_cast<CAwarenessComponent*>(soldier->GetComponent(CAwarenessComponent::TYPE)))
            run.soldierSawPlayer = run.soldierSawPlayer || senses->IsSeen() || senses->IsAlerted();
        if (auto* droneAI = dynamic_cast<CDroneAIComponent*>(drone->GetComponent(CDroneAIComponent::TYPE)))
            if (droneAI->GetState() == CDroneAIComponent::STATE_ATTACK && droneAI->GetTarget() == &player)
                run.droneSawPlayer = true;
        // Once the drone is up the only harm is its shots (10 each).
        if (run.phase >= 5 && !run.droneDown) {
            const float loss = run.droneLastHealth - health->GetHealth();
            if (run.droneLastHealth >= 0.0f && loss > 0.5f &&
                std::fabs(std::remainder(loss, sampledata::MissionDroneShotDamage)) < 0.5f) {
                if (!run.droneHitPlayer) {
                    run.hitIndicator = level.m_interfaceEffectFrame;
                    run.hitIndicatorAlpha = level.m_interfaceEffectAlpha;
                    if (CSprite* sprite = CSpriteManager::Singleton != nullptr
                                              ? CSpriteManager::Singleton->GetSprite(CLevel::INTERFACE_SPRITE)
                                              : nullptr) {
                        sprite->GetFrameRect(run.hitIndicatorRect, run.hitIndicator, 0, 0, 0, 0, 0, false);
                        sprite->GetFrameRect(run.flashRect, 8, 0, 0, 0, 0, 0, false);
                    }
                    ShotThenTap("proving-arms-hit.png", -1, -1);
                }
                run.droneHitPlayer = true;
            }
            run.droneLastHealth = health->GetHealth();
        }
        // The soldiers' bodies play their death state once they are down.
        if (run.soldierDown && PlaysDeath(*soldier))
            run.soldierDeathSeen = true;
        CGameObject* mineSoldier = level.FindObjectInRooms(MineSoldierId);
        if (mineSoldier == nullptr)
            return true;
        if (run.mineSoldierDown && PlaysDeath(*mineSoldier))
            run.mineSoldierDeathSeen = true;
        if (run.phase >= 7)
            if (auto* senses = dynamic_cast<CAwarenessComponent*>(mineSoldier->GetComponent(CAwarenessComponent::TYPE)))
                run.mineSoldierSawPlayer = run.mineSoldierSawPlayer || senses->IsSeen() || senses->IsAlerted();
        CGameObject* gunner = level.FindObjectInRooms(GunnerId);
        CGameObject* gunObject = level.FindObjectInRooms(GunId);
        CMachineGunAIComponent* gun = MountedGun(gunObject);
        if (gunner == nullptr || gun == nullptr)
            return true;
        FollowTheScript(run, level, player, frame);
        // The first soldier's shots (a soldier's shot each) while the grenades and the pistol go at it (every
        // other enemy held back); the gun's bullets (3) and rocket (7, with any bullets of the
        // same frame) from the gunner, the last enemy standing: while it is up, and its shots
        // still in flight as it falls (a rocket crosses the room in half a second), within the
        // 30 frames the run watches the gun fall silent.
        const float loss = run.lastHealth - health->GetHealth();
        if (run.lastHealth >= 0.0f) {
            if (run.phase >= 1 && run.phase <= 2 && !run.soldierDown &&
                WholeHits(loss, sampledata::MissionSoldierShotDamage))
                run.soldierHitPlayer = true;
            if (run.gunnerLetInAt >= 0 && (!run.gunnerDown || frame - run.gunnerDownAt <= 30)) {
                const float besidesRocket = loss - sampledata::ProvingArmsGunRocketDamage;
                if (WholeHits(loss, sampledata::ProvingArmsGunBulletDamage))
                    run.gunBulletHitPlayer = true;
                else if (std::fabs(besidesRocket) < 0.5f ||
                         WholeHits(besidesRocket, sampledata::ProvingArmsGunBulletDamage))
                    run.gunRocketHitPlayer = true;
            }
        }
        run.lastHealth = health->GetHealth();
        if (gun->GetState() == CMachineGunAIComponent::STATE_ROCKET && gun->GetUser() == gunner)
            run.gunRocketLaunched = true;
        if (run.gunnerDown && PlaysDeath(*gunner))
            run.gunnerDeathSeen = true;
        run.lastRounds.resize(static_cast<std::size_t>(weapons->GetWeaponCount()), -1);
        run.spent.resize(run.lastRounds.size(), false);
        run.weaponIds.resize(run.lastRounds.size(), -1);
        for (int i = 0; i < weapons->GetWeaponCount(); ++i) {
            CWeaponComponent* w = weapons->GetWeapon(i);
            const int rounds = w != nullptr ? w->GetClipAmmo(0) + w->GetReserveAmmo(0) : -1;
            const std::size_t k = static_cast<std::size_t>(i);
            if (run.lastRounds[k] >= 0 && rounds >= 0 && rounds < run.lastRounds[k])
                run.spent[k] = true;
            run.lastRounds[k] = rounds;
            run.weaponIds[k] = w != nullptr && w->GetOwner() != nullptr ? w->GetOwner()->GetTemplateID() : -1;
        }
        const int mineSlot = powers->GetPowerSlot(CPowerManager::POWER_MINE);
        const int mines = mineSlot >= 0 ? powers->GetNormalPowerCrtAmmo(mineSlot) : -1;
        const int detonator = weapons->GetWeaponIndexById(sampledata::SampleDetonatorTemplate);
        if (run.droneDown && Corpse(drone))
            run.droneDeathSeen = true;
        if (run.trapFired && !run.trapArmedAgain && TrapArmed(*trap)) {
            run.trapArmedAgain = true;
            run.trapArmedAgainAt = frame;
        }
        // A picture of the trap's grenades on their way to the target.
        if (run.trapFired && frame == run.trapFiredAt + 3)
            ShotThenTap("proving-arms-trap.png", -1, -1);
        if (!run.pickUpPictured && hud->GetPickUpTime() >= 0 && hud->GetPickUpTime() < 1700 && hud->GetPointsTime() < 0) {
            run.pickUpPictured = true;
            ShotThenTap("proving-arms-pickup.png", -1, -1);
        }
        if (!run.pointsPictured && hud->GetPointsTime() >= 0 && hud->GetPointsTime() < 1700 && hud->GetPickUpTime() < 0) {
            run.pointsPictured = true;
            ShotThenTap("proving-arms-points.png", -1, -1);
        }
        switch (run.phase) {
        case 0:  // the walk over the first boxes
            if (frame == 20) {
                run.grenadesBefore = grenades;
                run.pointsBefore = points;
                run.pistolRoundsBefore = Rounds(weapons, sampledata::MissionPistol);
                run.trapArmedBefore = TrapArmed(*trap);
            }
            if (frame == 25)
                ShotThenTap("proving-arms.png", -1, -1);
            if (frame >= 30)
                HoldStickForward(frame - 29);
            if (frame > 34 && at.Y > -6.0f) {
                ReleaseStick();
                run.grenadesAfter = grenades;
                run.pointsAfter = points;
                run.pistolRoundsAfter = Rounds(weapons, sampledata::MissionPistol);
                for (int id : {901, 902, 903}) {
                    CGameObject* box = level.FindObjectInRooms(id);
                    run.boxesGone += box != nullptr && !box->IsEnabled() ? 1 : 0;
                }
                NextPhase(run, frame);
            }
            return frame > 300;
        case 1:  // two grenades at the soldier ahead, thrown by the HUD's grenade button
            if (since == 1)
                run.soldierBeforeGrenades = soldier->GetHealth();
            if ((since == 10 || since == 50) && hud->GetGrenadeButton() != nullptr) {
                TapButton(*hud->GetGrenadeButton());
                ++run.grenadeTaps;
            }
            if (since == 13)
                ShotThenTap("proving-arms-grenade.png", -1, -1);
            if (since == 110) {
                run.soldierAfterGrenades = soldier->IsDead() ? 0.0f : soldier->GetHealth();
                run.grenadesLeft = grenades;
                run.pistolRoundsAtGrenades = Rounds(weapons, sampledata::MissionPistol);
                NextPhase(run, frame);
            }
            return false;
        case 2:  // the pistol on the soldier, when the blasts left it standing
            if (Alive(level, SoldierId) == nullptr) {
                run.soldierDown = true;
                e2e::EndFight(run.fight);
                NextPhase(run, frame);
            } else {
                e2e::AimAndFireStep(level, player, frame, run.fight, *soldier, 0.4f);
            }
            return since > 300;
        case 3: {  // the pistol on the trap, which fires at the target beside it
            CGameObject* target = level.FindObjectInRooms(TrapTargetId);
            if (target == nullptr)
                return true;
            if (since == 1) {
                run.trapTargetHealthBefore = target->GetHealth();
                run.pistolRoundsBeforeTrap = Rounds(weapons, sampledata::MissionPistol);
            }
            if (!run.trapFired && !TrapArmed(*trap)) {
                run.trapFired = true;
                run.trapFiredAt = frame;
                run.pistolRoundsAtTrap = Rounds(weapons, sampledata::MissionPistol);
                e2e::EndFight(run.fight);
            }
            if (!run.trapFired)
                e2e::AimAndFireStep(level, player, frame, run.fight, *trap, 0.4f);
            if (run.trapFired && Alive(level, TrapTargetId) == nullptr) {
                run.trapTargetDown = true;
                NextPhase(run, frame);
            }
            return since > 300;
        }
        case 4:  // on towards the trap, over the rifle
            if (since == 1) {
                run.rifleOwnedBefore = weapons->IsAvailable(weapons->GetWeaponIndexById(sampledata::MissionRifle));
                run.walkFrom = at;
            }
            HoldStickForward(since);
            if (since > 5 && std::hypot(at.X - run.walkFrom.X, at.Y - run.walkFrom.Y) > 3.4f) {
                ReleaseStick();
                run.rifleOwnedAfter = weapons->IsAvailable(weapons->GetWeaponIndexById(sampledata::MissionRifle));
                NextPhase(run, frame);
            }
            return since > 200;
        case 5:  // the rifle on the drone, which the level script has let into the fight
            if (since == 5) {
                run.rifleCurrent = weapons->GetCurrentWeaponIndex() == weapons->GetWeaponIndexById(sampledata::MissionRifle);
                run.rifleRoundsBefore = Rounds(weapons, sampledata::MissionRifle);
            }
            if (since < 10)
                return false;
            if (Alive(level, DroneId) == nullptr) {
                run.droneDown = true;
                run.rifleRoundsAfter = Rounds(weapons, sampledata::MissionRifle);
                e2e::EndFight(run.fight);
                NextPhase(run, frame);
            } else {
                e2e::AimAndFireStep(level, player, frame, run.fight, *drone, 0.6f);
            }
            return since > 300;
        case 6: {  // on towards where the drone fell, over the health pack
            CGameObject* pack = level.FindObjectInRooms(905);
            if (pack == nullptr)
                return true;
            if (since == 1)
                run.walkFrom = at;
            HoldStickForward(since);
            if (run.healthGain < -100.0f && !pack->IsEnabled())
                run.healthGain = health->GetHealth() - run.healthBeforePack;
            if (run.healthGain < -100.0f)
                run.healthBeforePack = health->GetHealth();
            if (since > 5 && std::hypot(at.X - run.walkFrom.X, at.Y - run.walkFrom.Y) > 2.6f) {
                ReleaseStick();
                run.packGone = !pack->IsEnabled();
                NextPhase(run, frame);
            }
            return since > 200;
        }
        case 7: {  // turned onto the box of mines and over it
            CGameObject* box = level.FindObjectInRooms(MineBoxId);
            if (box == nullptr)
                return true;
            if (since == 1) {
                run.minesBefore = mines;
                run.detonatorOwnedBefore = weapons->IsAvailable(detonator);
            }
            if (run.turnedAt < 0) {
                if (e2e::TurnTowardsStep(player, box->GetPosition(), run.turn, LookX, LookY, 3.0f))
                    run.turnedAt = frame;
                return since > 300;
            }
            HoldStickForward(frame - run.turnedAt);
            if (!box->IsEnabled()) {
                ReleaseStick();
                run.mineBoxGone = true;
                run.minesAfter = mines;
                run.detonatorOwnedAfter = weapons->IsAvailable(detonator);
                run.turnedAt = -1;
                NextPhase(run, frame);
            }
            return since > 300;
        }
        case 8: {  // a mine laid before the last soldier and set off by the detonator
            const int stepSince = frame - run.stepFrom;
            const auto nextStep = [&run, frame] {
                ++run.step;
                run.stepFrom = frame;
            };
            CGrenadeComponent* mine = LaidMine(level);
            if (run.step == 0 && since == 10) {
                run.detonatorCurrent = weapons->GetCurrentWeaponIndex() == detonator;
                run.minesButtonShown = hud->GetMinesButton() != nullptr && hud->GetMinesButton()->IsEnabled();
                run.grenadeButtonShown = hud->GetGrenadeButton() != nullptr && hud->GetGrenadeButton()->IsEnabled();
            }
            // The soldier steps aside as the player closes in: the mine goes down once he stands.
            const bool soldierStill = mineSoldier->GetPosition().getDistanceFromSQ(run.mineSoldierLast) < 1e-4f;
            run.mineSoldierStillFrames = soldierStill ? run.mineSoldierStillFrames + 1 : 0;
            run.mineSoldierLast = mineSoldier->GetPosition();
            switch (run.step) {
            case 0:  // turned onto the soldier
                if (since > 10 &&
                    e2e::TurnTowardsStep(player, mineSoldier->GetPosition(), run.turn, LookX, LookY, 2.0f))
                    nextStep();
                break;
            case 1:  // up to laying distance
                if (std::sqrt(at.getDistanceFromSQ(mineSoldier->GetPosition())) < MineLayDistance) {
                    if (stepSince > 1)
                        ReleaseStick();
                    nextStep();
                } else {
                    HoldStickForward(stepSince);
                }
                break;
            case 2:  // once the soldier stands, turned onto him again (nearer first if he went off),
                     // the mines button lays a mine
                if (run.mineTaps == 0 && run.mineSoldierStillFrames > 10 &&
                    std::sqrt(at.getDistanceFromSQ(mineSoldier->GetPosition())) >= MineLayDistance) {
                    run.step = 0;
                    run.stepFrom = frame;
                    break;
                }
                if (run.mineTaps == 0 && stepSince >= 5 && run.mineSoldierStillFrames > 10 &&
                    hud->GetMinesButton() != nullptr &&
                    e2e::TurnTowardsStep(player, mineSoldier->GetPosition(), run.turn, LookX, LookY, 2.0f)) {
                    TapButton(*hud->GetMinesButton());
                    ++run.mineTaps;
                }
                if (mine != nullptr && mine->GetState() == CGrenadeComponent::STATE_STUCK) {
                    run.mineStuck = true;
                    run.minesLeft = mines;
                    const vector3df where = mine->GetOwner()->GetPosition();
                    run.mineFromSoldier = std::sqrt(where.getDistanceFromSQ(mineSoldier->GetPosition()));
                    run.mineFromPlayer = std::sqrt(where.getDistanceFromSQ(at));
                    nextStep();
                }
                break;
            case 3:  // the detonator in hand again, fired
                if (stepSince == 1) {
                    run.detonatorRoundsLoaded = Rounds(weapons, sampledata::SampleDetonatorTemplate);
                    ShotThenTap("proving-arms-mine.png", -1, -1);
                }
                // Set off once the soldier stands well inside the blast.
                if (run.mineSoldierBefore < 0.0f && stepSince >= 2 && mine != nullptr &&
                    mine->GetOwner()->GetPosition().getDistanceFromSQ(mineSoldier->GetPosition()) <
                        float(sampledata::SampleMineRadius * sampledata::SampleMineRadius) / 4.0f) {
                    run.mineSoldierBefore = mineSoldier->GetHealth();
                    CBaseControlScheme* scheme = hud->GetControlScheme();
                    if (scheme != nullptr && scheme->GetShootControl() != nullptr)
                        TapButton(*scheme->GetShootControl());
                }
                if (stepSince > 2 && mine == nullptr) {
                    run.mineGone = true;
                    run.detonatorRoundsAfter = Rounds(weapons, sampledata::SampleDetonatorTemplate);
                    nextStep();
                }
                break;
            default:  // the soldier down by the blast; the detonator, spent, gives way to the pistol
                if (Alive(level, MineSoldierId) == nullptr)
                    run.mineSoldierDown = true;
                if (stepSince == 20) {
                    run.detonatorPutAway = weapons->GetCurrentWeaponIndex() != detonator;
                    NextPhase(run, frame);
                }
                break;
            }
            return since > 400;
        }
        case 9: {  // the gunner, let in, mans the gun, whose bursts and rockets hurt the player; the rifle
                   // takes it down and the gun falls silent
            const bool onGun = gunner->m_usedObject == gunObject && gun->IsInUse() && gun->GetUser() == gunner;
            if (onGun && !run.gunnerManned) {
                run.gunnerManned = true;
                run.gunnerMannedAt = frame;
                run.gunnerMannedFrom = std::sqrt(gunner->GetPosition().getDistanceFromSQ(gunObject->GetPosition()));
                run.gunShotsAtManning = gun->GetShotsFired();
            }
            run.gunnerStepsOnGun += onGun ? 1 : 0;
            if (onGun && gun->GetState() == CMachineGunAIComponent::STATE_FIRING &&
                gun->GetShotsFired() > run.gunShotsAtManning && Sees(*gunObject, player))
                run.gunSawPlayer = true;
            if (Alive(level, GunnerId) == nullptr) {
                if (!run.gunnerDown) {
                    run.gunnerDown = true;
                    run.gunnerDownAt = frame;
                    run.gunShotsBeforeDeath = gun->GetShotsFired();
                    run.roundsAtGunnerDown = Rounds(weapons, run.gunInHand);
                    e2e::EndFight(run.fight);
                }
                if (frame - run.gunnerDownAt == 30) {
                    run.gunShotsAfterDeath = gun->GetShotsFired();
                    run.gunFreedAfterDeath = !gun->IsInUse() && gun->GetUser() == nullptr &&
                                             gun->GetState() == CMachineGunAIComponent::STATE_IDLE;
                    NextPhase(run, frame);
                }
                return since > 700;
            }
            // Turned onto the gunner and held there until the gun has hurt the player with its
            // bullets and launched a rocket (the gun may do so before the turn is over); then the
            // gun in hand (the rifle, drawn since the drone's fight).
            const bool facing =
                run.fightFrom >= 0 || e2e::TurnTowardsStep(player, gunner->GetPosition(), run.turn, LookX, LookY, 2.0f);
            if ((run.gunBulletHitPlayer && run.gunRocketLaunched && facing) || since >= 400) {
                if (run.fightFrom < 0) {
                    run.fightFrom = frame;
                    CWeaponComponent* inHand = weapons->GetWeapon(weapons->GetCurrentWeaponIndex());
                    run.gunInHand =
                        inHand != nullptr && inHand->GetOwner() != nullptr ? inHand->GetOwner()->GetTemplateID() : -1;
                    run.roundsAtGunner = Rounds(weapons, run.gunInHand);
                    ShotThenTap("proving-arms-gunner.png", -1, -1);
                }
                e2e::EndFight(run.turn);
                e2e::AimAndFireStep(level, player, frame, run.fight, *gunner, 0.4f);
            }
            return since > 700;
        }
        default: {  // the trap armed again and the level's last objective
            const CStrings* texts = Application::HasInstance() ? Application::GetInstance()->m_levelStrings : nullptr;
            run.doneObjective = texts != nullptr &&
                                level.m_objectiveStringId == texts->GetStringIdFromName("STR_PROVING05_OBJ_DONE");
            return (run.trapArmedAgain && run.doneObjective) || since > 200;
        }
        }
    }
};

TEST_F(ProvingArmsTest, EveryArmOfTheSampleLibraryIsUsedAndHits)
{
    const SArmsRun run = PlayLevel("proving05.lvc", &ArmsScript);
    ASSERT_EQ(0, run.status) << run.out;
    ASSERT_GT(run.inGameFrames, 0) << "the armoury never ran:\n" << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("cannot be loaded")) << run.out;
    KeepRunPictures("OV_PROVING_PICTURES");

    // The component classes met: every kind the level places ran its update.
    const std::vector<std::string> ran = KeepComponentRecord(run, "proving-arms", "OV_PROVING_PICTURES");
    for (const char* placed : {"CGrenadeComponent", "CUpgradeObjectComponent", "CGrenadeDataComponent",
                               "CGrenadeTriggerComponent", "CPowerUpComponent", "CMpPowerUpComponent",
                               "CWeaponComponent", "CDroneAIComponent", "CNPCComponent", "CTriggerComponent",
                               "CMachineGunAIComponent", "CAwarenessComponent", "CActorsCollisionComponent",
                               "CAnimationComponent", "CStatesSetComponent"})
        EXPECT_NE(ran.end(), std::find(ran.begin(), ran.end(), placed)) << placed << " never updated";

    // The room as the grenades go: the soldier ahead, the trap's red head with its green lamp
    // lit and the straw-yellow practice target beside it, all drawn.
    e2e::SPicture room;
    ASSERT_TRUE(room.Read(m_root + "/proving-arms-grenade.png"));
    const std::array<int, 3> red = {sampledata::ProvingArmsTrapColour[0], sampledata::ProvingArmsTrapColour[1],
                                    sampledata::ProvingArmsTrapColour[2]};
    const std::array<int, 3> straw = {sampledata::ProvingArmsTargetColour[0], sampledata::ProvingArmsTargetColour[1],
                                      sampledata::ProvingArmsTargetColour[2]};
    int trapPixels = 0, lampPixels = 0, targetPixels = 0;
    for (int y = 150; y < 450; ++y)
        for (int x = 0; x < room.Width; ++x) {
            trapPixels += e2e::Near(room.At(x, y), red, 45) ? 1 : 0;
            lampPixels += e2e::Near(room.At(x, y), {60, 230, 90}, 45) ? 1 : 0;
            targetPixels += e2e::Near(room.At(x, y), straw, 45) ? 1 : 0;
        }
    EXPECT_GT(trapPixels, 2000);
    EXPECT_GT(lampPixels, 100);
    EXPECT_GT(targetPixels, 2000);

    // The HUD's notices of the walk (the rounds taken, with the weapon's icon, and the upgrade
    // points earned) show whole at the right: their white text and the icon's colour are there,
    // and none of either touches the screen's right edge.
    const std::array<int, 3> rifle = {sampledata::WeaponIconRifle.r, sampledata::WeaponIconRifle.g,
                                      sampledata::WeaponIconRifle.b};
    const std::array<int, 3> pistol = {sampledata::WeaponIconPistol.r, sampledata::WeaponIconPistol.g,
                                       sampledata::WeaponIconPistol.b};
    for (const char* name : {"proving-arms-pickup.png", "proving-arms-points.png"}) {
        e2e::SPicture notice;
        ASSERT_TRUE(notice.Read(m_root + "/" + name)) << name;
        int inside = 0, atEdge = 0;
        for (int y = 140; y < 215; ++y)
            for (int x = notice.Width - 240; x < notice.Width; ++x) {
                const auto pixel = notice.At(x, y);
                const bool drawn = e2e::Near(pixel, {255, 255, 255}, 30) || e2e::Near(pixel, rifle, 30) ||
                                   e2e::Near(pixel, pistol, 30);
                (x >= notice.Width - 6 ? atEdge : inside) += drawn ? 1 : 0;
            }
        EXPECT_GT(inside, 150) << name << ": no notice";
        EXPECT_EQ(0, atEdge) << name << ": the notice runs into the screen's edge";
    }

    // Once the grenades are taken the HUD shows the grenade button's picture where the button is
    // touched, and the weapon's ammunition count (white digits) by the weapon carousel; the shield
    // gauge at the top has its emblem left of it.
    {
        const std::array<int, 3> shield = {sampledata::HudShieldColour[0], sampledata::HudShieldColour[1],
                                           sampledata::HudShieldColour[2]};
        int emblemPixels = 0;
        for (int y = 30; y < 100; ++y)
            for (int x = 360; x < 430; ++x)
                emblemPixels += e2e::Near(room.At(x, y), shield, 40) ? 1 : 0;
        EXPECT_GT(emblemPixels, 60) << "no emblem by the shield gauge";
        const std::array<int, 3> grenade = {sampledata::HudGrenadeColour[0], sampledata::HudGrenadeColour[1],
                                            sampledata::HudGrenadeColour[2]};
        int grenadePixels = 0, countPixels = 0, digitPixels = 0;
        for (int y = 468; y < 562; ++y)
            for (int x = 820; x < 1002; ++x)
                grenadePixels += e2e::Near(room.At(x, y), grenade, 40) ? 1 : 0;
        for (int y = 470; y < 570; ++y)
            for (int x = 960; x < room.Width; ++x)
                countPixels += e2e::Near(room.At(x, y), {255, 255, 255}, 30) ? 1 : 0;
        for (int y = 490; y < 600; ++y)
            for (int x = 280; x < 420; ++x)
                digitPixels += e2e::Near(room.At(x, y), {255, 255, 255}, 30) ? 1 : 0;
        EXPECT_GT(grenadePixels, 300) << "no grenade button on the HUD";
        EXPECT_GT(countPixels, 40) << "no grenade count by the grenade button";
        EXPECT_GT(digitPixels, 100) << "no ammunition count on the HUD";
    }

    // The walk over the first boxes: the grenade box filled the grenade power, the upgrade object
    // gave its points, the rounds went to the pistol; each box gone once taken.
    EXPECT_EQ(3, run.boxesGone);
    EXPECT_EQ(0, run.grenadesBefore);
    EXPECT_EQ(sampledata::ProvingArmsGrenadeBoxCount, run.grenadesAfter);
    EXPECT_EQ(run.pointsBefore + sampledata::ProvingArmsUpgradePoints, run.pointsAfter);
    EXPECT_GT(run.pistolRoundsAfter, run.pistolRoundsBefore);

    // The grenades: two taps of the HUD's button threw two, and their blasts hurt the soldier
    // ahead (no shot was fired meanwhile); the soldier had seen the player. It went down
    // (the pistol finishing it if the blasts left it standing) through its death.
    EXPECT_EQ(2, run.grenadeTaps);
    EXPECT_EQ(sampledata::ProvingArmsGrenadeBoxCount - 2, run.grenadesLeft);
    EXPECT_EQ(run.pistolRoundsAfter, run.pistolRoundsAtGrenades);
    EXPECT_LT(run.soldierAfterGrenades, run.soldierBeforeGrenades) << "no blast reached the soldier";
    EXPECT_TRUE(run.soldierSawPlayer);
    ASSERT_TRUE(run.soldierDown) << run.out;
    EXPECT_TRUE(run.soldierDeathSeen);

    // The trap: armed (its lamp on) until the pistol hit it; then it fired (the lamp off), its
    // launchers threw their grenades at the target beside it and the blasts took the target
    // down, which no shot of the player's had touched; it armed again after its re-arm time.
    EXPECT_TRUE(run.trapArmedBefore);
    ASSERT_TRUE(run.trapFired) << "the trap never fired";
    EXPECT_LT(run.pistolRoundsAtTrap, run.pistolRoundsBeforeTrap) << "the pistol fired no round at it";
    EXPECT_EQ(sampledata::ProvingArmsTargetHealth, run.trapTargetHealthBefore);
    EXPECT_TRUE(run.trapTargetDown);
    ASSERT_TRUE(run.trapArmedAgain);
    EXPECT_GE(run.trapArmedAgainAt - run.trapFiredAt, sampledata::ProvingArmsTrapRearmSeconds * 1000 / 33 - 2);

    // The rifle, taken on the way, in hand; the drone came into the fight, shot the player
    // (10 a hit) and went down by the rifle through its death.
    EXPECT_FALSE(run.rifleOwnedBefore);
    EXPECT_TRUE(run.rifleOwnedAfter);
    EXPECT_TRUE(run.rifleCurrent);
    EXPECT_LT(run.rifleRoundsAfter, run.rifleRoundsBefore);
    EXPECT_TRUE(run.droneSawPlayer);
    EXPECT_TRUE(run.droneHitPlayer) << "the drone never hurt the player";
    // Its shot started the indicator of the side it came from (one of the eight wedges, 9 to 16),
    // which the interface sprite draws: a wedge well away from the screen's centre, where the
    // crosshair is; a hit without a direction flashes a rim round the whole screen.
    EXPECT_GE(run.hitIndicator, 9);
    EXPECT_LE(run.hitIndicator, 16);
    EXPECT_GT(run.hitIndicatorAlpha, 0);
    const vantry::core::rect<int16_t>& wedge = run.hitIndicatorRect;
    EXPECT_GT(wedge.LowerRightCorner.X - wedge.UpperLeftCorner.X, 20) << "the indicator draws nothing";
    const float wx = (wedge.UpperLeftCorner.X + wedge.LowerRightCorner.X) / 2.0f;
    const float wy = (wedge.UpperLeftCorner.Y + wedge.LowerRightCorner.Y) / 2.0f;
    EXPECT_GT(std::sqrt(wx * wx + wy * wy), 120.0f);
    EXPECT_LE(run.flashRect.UpperLeftCorner.X, -500);
    EXPECT_GE(run.flashRect.LowerRightCorner.X, 500);
    EXPECT_LE(run.flashRect.UpperLeftCorner.Y, -290);
    EXPECT_GE(run.flashRect.LowerRightCorner.Y, 290);
    ASSERT_TRUE(run.droneDown) << run.out;
    EXPECT_TRUE(run.droneDeathSeen);

    // The health pack, walked over by the hurt player, gave its points.
    EXPECT_TRUE(run.packGone);
    EXPECT_LT(run.healthBeforePack, sampledata::MissionPlayerHealth);
    EXPECT_EQ(std::min(float(sampledata::MissionHealthPickUpPoints), sampledata::MissionPlayerHealth - run.healthBeforePack),
              run.healthGain);
    // The mines: the box gave its mine and the detonator, which came into hand with the HUD's
    // mines button in place of the grenade button. One tap of it laid the mine, which stuck to
    // the floor short of the last soldier (within its blast, the player out of it) and loaded the
    // detonator; the detonator's shot set it off and its blast took the soldier, who had seen the
    // player, down through its death; the spent detonator then gave way to a gun.
    EXPECT_TRUE(run.mineBoxGone);
    EXPECT_EQ(0, run.minesBefore);
    EXPECT_EQ(sampledata::ProvingArmsMineBoxCount, run.minesAfter);
    EXPECT_FALSE(run.detonatorOwnedBefore);
    EXPECT_TRUE(run.detonatorOwnedAfter);
    EXPECT_TRUE(run.detonatorCurrent);
    EXPECT_TRUE(run.minesButtonShown);
    EXPECT_FALSE(run.grenadeButtonShown);
    EXPECT_EQ(1, run.mineTaps);
    ASSERT_TRUE(run.mineStuck) << "no mine stuck to the floor";
    EXPECT_EQ(sampledata::ProvingArmsMineBoxCount - 1, run.minesLeft);
    EXPECT_EQ(1, run.detonatorRoundsLoaded);
    EXPECT_LT(run.mineFromSoldier, float(sampledata::SampleMineRadius));
    EXPECT_GT(run.mineFromPlayer, float(sampledata::SampleMineRadius));
    EXPECT_TRUE(run.mineSoldierSawPlayer);
    EXPECT_EQ(sampledata::MissionSoldierHealth, run.mineSoldierBefore);
    ASSERT_TRUE(run.mineGone) << "the detonator never set the mine off";
    EXPECT_EQ(0, run.detonatorRoundsAfter);
    EXPECT_TRUE(run.mineSoldierDown);
    EXPECT_TRUE(run.mineSoldierDeathSeen);
    EXPECT_TRUE(run.detonatorPutAway);
    // Every weapon of the player's table (the pistol, the rifle, the detonator) was used.
    ASSERT_EQ(3u, run.spent.size());
    for (std::size_t k = 0; k < run.spent.size(); ++k)
        EXPECT_TRUE(run.spent[k]) << "weapon " << run.weaponIds[k] << " never fired";
    // The soldier ahead shot the player (a soldier's shot a hit) while the grenades and the pistol went at it.
    EXPECT_TRUE(run.soldierHitPlayer) << "the soldier never hurt the player";

    // The gunner, let in once the last soldier was down and sent to the mounted gun by the script
    // in the same frame (it picks the player as its target and shoots on the way), went for the
    // gun and manned it from beside it (the gun in its use, the gun its used object) until it
    // fell; the gun saw the player and its bursts (3 a bullet) and a rocket (7) hurt the player;
    // the rifle took the gunner down through its death, and the gun fell silent, free again.
    ASSERT_TRUE(run.gunnerManned) << "the gunner never manned the gun";
    EXPECT_LT(run.gunnerMannedFrom, 2.0f) << "the gunner manned the gun from afar";
    EXPECT_GT(run.gunnerMannedAt, run.gunnerLetInAt);
    EXPECT_TRUE(run.gunSawPlayer);
    EXPECT_GT(run.gunShotsBeforeDeath, run.gunShotsAtManning);
    EXPECT_TRUE(run.gunBulletHitPlayer) << "the gun's bullets never hurt the player";
    EXPECT_TRUE(run.gunRocketLaunched);
    EXPECT_TRUE(run.gunRocketHitPlayer) << "the gun's rocket never hurt the player";
    ASSERT_TRUE(run.gunnerDown) << run.out;
    EXPECT_EQ(sampledata::MissionRifle, run.gunInHand);
    EXPECT_LT(run.roundsAtGunnerDown, run.roundsAtGunner) << "the rifle fired no round at the gunner";
    EXPECT_GE(run.gunnerStepsOnGun, run.gunnerDownAt - run.gunnerMannedAt - 1);
    EXPECT_TRUE(run.gunnerDeathSeen);
    EXPECT_EQ(run.gunShotsBeforeDeath, run.gunShotsAfterDeath) << "the gun fired on with its gunner down";
    EXPECT_TRUE(run.gunFreedAfterDeath);
    // As the rifle turned on it: the gunner behind the violet housing, drawn.
    e2e::SPicture gunner;
    ASSERT_TRUE(gunner.Read(m_root + "/proving-arms-gunner.png"));
    const std::array<int, 3> violet = {sampledata::ProvingArmsGunColour[0], sampledata::ProvingArmsGunColour[1],
                                      sampledata::ProvingArmsGunColour[2]};
    const std::array<int, 3> torso = {sampledata::MissionSoldierTorso[0], sampledata::MissionSoldierTorso[1],
                                      sampledata::MissionSoldierTorso[2]};
    int gunPixels = 0, gunnerPixels = 0;
    for (int y = 0; y < gunner.Height; ++y)
        for (int x = 0; x < gunner.Width; ++x) {
            gunPixels += e2e::Near(gunner.At(x, y), violet, 30) ? 1 : 0;
            gunnerPixels += e2e::Near(gunner.At(x, y), torso, 25) ? 1 : 0;
        }
    EXPECT_GT(gunPixels, 500);
    EXPECT_GT(gunnerPixels, 500);

    // The level script set its objectives each in its turn, each once the enemy before it was
    // down. It held the drone, the last soldier and the gunner back (disabled) from the first
    // objective and let each in with its own: until then each stood where it was and the drone
    // did not go for the player.
    for (std::size_t k = 0; k < run.objectiveAt.size(); ++k)
        EXPECT_GE(run.objectiveAt[k], 0) << Objectives[k] << " never set";
    EXPECT_TRUE(run.objectivesInOrder);
    const int downBefore[] = {run.soldierDownAt, run.targetDownAt, run.droneDownAt, run.mineSoldierDownAt,
                              run.gunnerDownAt};
    for (std::size_t k = 0; k < std::size(downBefore); ++k) {
        EXPECT_GE(downBefore[k], 0) << Objectives[k];
        EXPECT_GE(run.objectiveAt[k + 1], downBefore[k]) << Objectives[k + 1] << " came before its enemy was down";
    }
    EXPECT_TRUE(run.heldAtFirstObjective);
    EXPECT_EQ(run.objectiveAt[2], run.droneLetInAt);
    EXPECT_EQ(run.objectiveAt[3], run.mineSoldierLetInAt);
    EXPECT_EQ(run.objectiveAt[4], run.gunnerLetInAt);
    EXPECT_GE(run.droneFirstSawAt, run.droneLetInAt);
    EXPECT_TRUE(run.heldStill);
    EXPECT_FALSE(run.shownBeforeLetIn);
    EXPECT_TRUE(run.doneObjective);
}

TEST_F(ProvingArmsTest, ASecondRunGivesTheSameFramesAndTheSameSaves)
{
    ExpectASecondRunTheSame("proving05.lvc", &ArmsScript,
                            [](const SArmsRun& first) {
                                // The frames compared run on past the gunner's fall to the last
                                // objective.
                                ASSERT_TRUE(first.droneDown) << first.out;
                                ASSERT_TRUE(first.gunnerDown) << first.out;
                                EXPECT_TRUE(first.doneObjective);
                            });
}

TEST_F(ProvingArmsTest, ADamagedLevelFileSaysSoAndReturnsToTheMenus)
{
    EXPECT_EQ("location_002_Jungle.ova", e2e::LevelSourceFile("proving05.txt").archive);
    ExpectDamagedLevelFilesGoBackToTheMenus("proving05.txt", "proving05.lvc");
}

} // namespace
