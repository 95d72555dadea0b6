// The armoury ("data/levels/proving05.txt"), headless on the real program, started from the main
// menu by its file name and played by touch. The player first stands a second where it
// starts, looking round, and nobody shoots it (the soldier ahead shows only at its first step
// forward); then the walk stick held forward carries the player over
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
#include "engine/scene/ICameraSceneNode.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAlienCommanderAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/ai/CFireTrailAIComponent.h"
#include "game/ai/CJumpComponent.h"
#include "game/ai/CLaserTurretAIComponent.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/ai/CMechAIComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/ai/CTentacleAIComponent.h"
#include "game/ai/CThrowMotionComponent.h"
#include "game/app/Application.h"
#include "game/app/CStrings.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CCinematicComponent.h"
#include "game/level/CGameCamera.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSoundEmitterComponent.h"
#include "game/objects/CSpawnManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/IComponent.h"
#include "game/objects/ObjectEvents.h"
#include "game/player/CPowerManager.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CGrenadeTriggerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/ProvingSupport.h"
#include "tests/e2e/SteppedSound.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/ProvingAliens.h"
#include "tools/sampledata/lib/ProvingArms.h"
#include "tools/sampledata/lib/ProvingEnemies.h"
#include "tools/sampledata/lib/SampleHud.h"
#include "tools/sampledata/lib/SamplePowers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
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
// The frames the player stands at the start, looking, before it walks (a second).
constexpr int StandFrames = 30;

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
    // The start: the first frame the player stood off where it started, the first frame its
    // health fell, and the soldier as the player stood there (enabled or drawn; aware of it), and
    // the frame he was let in.
    vector3df startedAt;
    int movedAt = -1, firstHitAt = -1, soldierLetInAt = -1;
    float startHealth = -1.0f;
    bool soldierShownAtStart = true, soldierAwareAtStart = true;
    // The HUD's notices of the walk, each pictured once while it alone shows.
    bool pickUpPictured = false, pointsPictured = false;
    // The soldier and the grenades.
    bool soldierSawPlayer = false;
    int grenadeTaps = 0;            // taps of the HUD's grenade button
    int grenadesPicturedBefore = -1, grenadesPicturedAfter = -1;  // the count as pictured before and after them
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

// Reads the one digit the HUD drew in the box (bx0, by0) to (bx1, by1) of a picture, as a player
// reads it: the lit (near white) pixels bound the glyph, whose rows fill its height; the texel
// centres of a 5 x 7 grid over it are matched with the sample HUD's glyphs (a 1 leaves its first
// column clear, so the grid is also tried one column further left). The best glyph within two
// texels, or -1 (nothing lit, or nothing that reads as a digit).
int ReadHudDigit(const e2e::SPicture& p, int bx0, int by0, int bx1, int by1)
{
    const auto lit = [&p](int x, int y) {
        const std::array<int, 3> c = p.At(x, y);
        return std::min(c[0], std::min(c[1], c[2])) > 200;
    };
    int x0 = bx1 + 1, y0 = by1 + 1, x1 = bx0 - 1, y1 = by0 - 1;
    for (int y = by0; y <= by1; ++y)
        for (int x = bx0; x <= bx1; ++x)
            if (lit(x, y)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < x0 || y1 - y0 < sampledata::HudDigitHeight)
        return -1;
    const int columns = sampledata::HudDigitWidth - 1, rows = sampledata::HudDigitHeight;
    const float texelHeight = float(y1 - y0 + 1) / float(rows);
    int best = -1, bestMisses = 3;
    for (int clear = 0; clear <= 1; ++clear) {
        const float texelWidth = float(x1 - x0 + 1) / float(columns - clear);
        const float left = float(x0) - float(clear) * texelWidth;
        for (int digit = 0; digit < 10; ++digit) {
            int misses = 0;
            for (int ty = 0; ty < rows; ++ty)
                for (int tx = 0; tx < columns; ++tx) {
                    const int px = int(left + (float(tx) + 0.5f) * texelWidth);
                    const int py = int(float(y0) + (float(ty) + 0.5f) * texelHeight);
                    const bool on = px >= bx0 && px <= bx1 && lit(px, py);
                    misses += on != sampledata::HudDigitTexel(digit, tx, ty) ? 1 : 0;
                }
            if (misses < bestMisses) {
                bestMisses = misses;
                best = digit;
            }
        }
    }
    return best;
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
    if (CGameObject* soldier = level.FindObjectInRooms(SoldierId))
        once(run.soldierLetInAt, soldier->IsEnabled());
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
        // The first soldier's shots (a soldier's shot each) from his first step into the fight, on the walk
        // and while the grenades and the pistol go at it (every other enemy held back); the gun's bullets (3) and rocket (7, with any bullets of the
        // same frame) from the gunner, the last enemy standing: while it is up, and its shots
        // still in flight as it falls (a rocket crosses the room in half a second), within the
        // 30 frames the run watches the gun fall silent.
        const float loss = run.lastHealth - health->GetHealth();
        if (run.firstHitAt < 0 && run.lastHealth >= 0.0f && loss > 0.0f)
            run.firstHitAt = frame;
        if (run.lastHealth >= 0.0f) {
            if (run.soldierLetInAt >= 0 && run.phase <= 2 && !run.soldierDown &&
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
        case 0:  // three seconds stood at the start, then the walk over the first boxes
            if (frame == 1) {
                run.startedAt = at;
                run.startHealth = health->GetHealth();
            }
            if (run.movedAt < 0 && std::hypot(at.X - run.startedAt.X, at.Y - run.startedAt.Y) > 0.05f)
                run.movedAt = frame;
            if (frame == StandFrames) {
                run.soldierShownAtStart = soldier->IsEnabled() || soldier->IsVisible();
                auto* senses = dynamic_cast<CAwarenessComponent*>(soldier->GetComponent(CAwarenessComponent::TYPE));
                const CAwarenessComponent::CTarget* known =
                    senses != nullptr && senses->IsTargetListMode() ? senses->GetTarget(&player) : nullptr;
                run.soldierAwareAtStart =
                    senses == nullptr || senses->IsAlerted() || senses->IsHeard() || Sees(*soldier, player) ||
                    (known != nullptr &&
                     (known->flags & (CAwarenessComponent::TARGET_AWARE | CAwarenessComponent::TARGET_SEEN_ONCE)) != 0);
            }
            if (frame == 20) {
                run.grenadesBefore = grenades;
                run.pointsBefore = points;
                run.pistolRoundsBefore = Rounds(weapons, sampledata::MissionPistol);
                run.trapArmedBefore = TrapArmed(*trap);
            }
            if (frame == 25)
                ShotThenTap("proving-arms.png", -1, -1);
            if (frame >= StandFrames)
                HoldStickForward(frame - StandFrames + 1);
            if (frame > StandFrames + 4 && at.Y > -6.0f) {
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
            return frame > StandFrames + 300;
        case 1:  // two grenades at the soldier ahead, thrown by the HUD's grenade button
            if (since == 1)
                run.soldierBeforeGrenades = soldier->GetHealth();
            if (since == 5) {
                run.grenadesPicturedBefore = grenades;
                ShotThenTap("proving-arms-grenades-before.png", -1, -1);
            }
            if (since == 105) {
                run.grenadesPicturedAfter = grenades;
                ShotThenTap("proving-arms-grenades-after.png", -1, -1);
            }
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
    // What the run printed: its warnings and errors only, each a whole line (the enemies' and
    // the boss's state traces are notes, shown with OV_LOG=info).
    EXPECT_EQ("", e2e::OutputNotWarningsAndErrorsOnly(run.out));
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
        const int* box = sampledata::HudPowerButtonBox;
        for (int y = box[1]; y < box[3]; ++y)
            for (int x = box[0]; x < box[2]; ++x)
                grenadePixels += e2e::Near(room.At(x, y), grenade, 40) ? 1 : 0;
        for (int y = box[1]; y < box[3]; ++y)
            for (int x = box[2]; x < box[2] + 70; ++x)
                countPixels += e2e::Near(room.At(x, y), {255, 255, 255}, 30) ? 1 : 0;
        for (int y = 490; y < 600; ++y)
            for (int x = 280; x < 420; ++x)
                digitPixels += e2e::Near(room.At(x, y), {255, 255, 255}, 30) ? 1 : 0;
        EXPECT_GT(grenadePixels, 300) << "no grenade button on the HUD";
        EXPECT_GT(countPixels, 40) << "no grenade count by the grenade button";
        EXPECT_GT(digitPixels, 100) << "no ammunition count on the HUD";
    }

    // The start: the soldier held back (hidden and unaware of the player) while it stood there
    // looking, and let in at its first step forward, before the first objective; nobody hurt the
    // player before it walked.
    EXPECT_FALSE(run.soldierShownAtStart);
    EXPECT_FALSE(run.soldierAwareAtStart) << "the soldier knew of the player before it moved";
    EXPECT_GT(run.soldierLetInAt, run.movedAt);
    EXPECT_LT(run.soldierLetInAt, run.objectiveAt[0]);
    EXPECT_EQ(sampledata::MissionPlayerHealth, run.startHealth);
    ASSERT_GE(run.movedAt, StandFrames) << "the player moved before the stick was pushed";
    EXPECT_TRUE(run.firstHitAt < 0 || run.firstHitAt > run.movedAt)
        << "the player was hit at frame " << run.firstHitAt << ", before it moved (frame " << run.movedAt << ")";

    // The grenade count beside the grenade button, read off the screen as a player reads it:
    // the box's grenades before the taps and what the two taps left, each the digit it is.
    ASSERT_EQ(sampledata::ProvingArmsGrenadeBoxCount, run.grenadesPicturedBefore);
    ASSERT_EQ(sampledata::ProvingArmsGrenadeBoxCount - 2, run.grenadesPicturedAfter);
    for (const auto& [name, count] : {std::make_pair("proving-arms-grenades-before.png", run.grenadesPicturedBefore),
                                      std::make_pair("proving-arms-grenades-after.png", run.grenadesPicturedAfter)}) {
        e2e::SPicture counted;
        ASSERT_TRUE(counted.Read(m_root + "/" + name)) << name;
        const int* box = sampledata::HudPowerButtonBox;
        EXPECT_EQ(count, ReadHudDigit(counted, box[2] + 5, box[1], box[2] + 70, box[3])) << name << " " << m_root;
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
    // The soldier ahead shot the player (a soldier's shot a hit) once let in, while he fought alone.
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

namespace {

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
            if (e2e::TurnTowardsStep(player, GrenadeBoxAt, run.look, LookX, LookY, 2.0f))
                step = 1;
            break;
        case 1:  // the stick held forward until the box is taken
            if (since == 1)
                e2e::Finger(platform::SScriptStep::Touch, StickX, StickY);
            if (since > 1 && since <= 5)
                e2e::Finger(platform::SScriptStep::Move, StickX, StickY - 15 * (since - 1));
            if (grenades > 0) {
                e2e::Finger(platform::SScriptStep::Release, StickX, StickY - 60);
                run.grenadesTaken = grenades;
                step = 2;
            }
            break;
        case 2:  // turned to the mech, a tap on the HUD's grenade button
            if (grenades > 0 &&
                e2e::TurnTowardsStep(player, mech.GetPosition(), run.look, LookX, LookY, 1.0f)) {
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
                e2e::Finger(platform::SScriptStep::Release, StickX, StickY - 60);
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
    // What the run printed: its warnings and errors only, each a whole line (the enemies' and
    // the boss's state traces are notes, shown with OV_LOG=info).
    EXPECT_EQ("", e2e::OutputNotWarningsAndErrorsOnly(run.out));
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

// The range's first target as a new player meets it, headless on the real program and by touch:
// the range reached from the main menu, the player lands on the firing point, spends a second
// looking about, and then does what the hint under the status line says: a finger on FIRE,
// dragged to turn the view onto the laser turret (slower than the tuned runs, at most 6 pixels a
// frame) and tapped to shoot once it is on it (four taps a second). The pistol fires a shot a
// press, so a hint that said to hold FIRE left a newcomer holding it after one shot while the
// turret's bolts wore it down; the run checks the hint says to tap. Standing at the firing point
// all along, the player puts the turret down with most of its health left.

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

// The pit ("data/levels/proving03.txt"), headless on the real program: started from the main
// menu by its file name and played by touch. On entry the pit's music starts and the waves'
// objective is set. The player first fires at the boss, asleep and proof against its guns until
// its entrance. The spawn manager sends its two waves of drones, one after the other; the
// finger on FIRE turns the player onto each and shoots it down, a kill of the pistol. Then
// the boss's entrance plays (the camera swept from behind the player to the boss, the controls
// off), and the boss, woken by it, taunts, lifts a crate by its tentacle and throws it at the
// player, sends its shockwave, and is shot down through its death. Then the alien commander,
// hidden from the start, shows where the boss stood: it throws a crate at the player by its
// tentacle, sends a fire trail that strikes the player, leaps between its jump points down to
// the player, strikes and pushes it, shoots its repelling blasts at it and steps aside cloaked;
// the player turns onto it and, once it has seen all that, shoots it down. The run records
// which component classes it met. A second run, as long, gives the same frames and saves; a
// damaged level file is reported and the menus come back.

namespace {

// The program frames a run of the pit may take: it ends about 1200 frames in, 45 frames after
// the commander is down.
constexpr int PitFrames = 3000;

// The drones of the two waves: the spawn manager numbers them by wave (hundreds) and location.
constexpr int WaveDroneIds[2] = {9999, 10100};
// The crate placed hidden beside the commander, shown with it.
constexpr int CommanderCrateId = 3034;

// What the event bus hands out that the run watches: the blasts the boss sends (its shockwave)
// and the deaths of targets by their instance ids, those delivered since the script last took
// them.
struct SPitEvents : IEventRecv
{
    std::vector<EvGrenadeExplode> bossBlasts;
    std::vector<int> deaths;
    void onEvent(const IEvent* event, const EventManager*) override
    {
        if (event->m_type == EvObjectId::TARGET_DEAD)
            deaths.push_back(static_cast<const EvObjectId*>(event)->m_instanceId);
        if (event->m_type != EvGrenadeExplode::TYPE)
            return;
        const auto* blast = static_cast<const EvGrenadeExplode*>(event);
        if (blast->m_source != nullptr && blast->m_source->GetID() == sampledata::AlienBossId)
            bossBlasts.push_back(*blast);
    }
};

struct SAliensRun : e2e::SLevelRun
{
    // The waves.
    CGameObject* waveDrones[2] = {nullptr, nullptr};  // each wave's drone, once spawned
    int waveDroneSeenAt[2] = {-1, -1};   // the frame each wave's drone first showed
    int waveDroneDownAt[2] = {-1, -1};   // and the frame it went down
    bool waveDroneDeathSeen[2] = {false, false};   // its death announced as it went down
    bool waveDroneBackInPool[2] = {false, false};  // and it handed back to its pool by it
    int pistolKills = -1;                // the player's kills by the pistol so far
    bool waveDroneKilledByPistol[2] = {false, false};  // one more of them as it went down
    // The objectives: the waves' from the start until both drones are down, then the boss's.
    int wavesObjectiveFrom = -1, wavesObjectiveTo = -1;
    int bossObjectiveAt = -1;
    // The pit's own music, started by its script.
    std::string musicAtStart;
    bool musicPlaying = false;
    int highestWave = -1;
    bool spawningEnded = false;          // the manager's object off, its waves run
    bool droneAttacked = false;          // a drone attacked with the player its target
    bool droneHitPlayer = false;         // a loss of a drone's shot (AlienDroneShotDamage)
    // The boss guarded by its phase 1 at the start.
    int roundsBeforeGuard = -1;
    bool bossPhaseOneAtStart = false;
    int shotsAtGuardedBoss = 0;
    float bossHealthAfterGuard = -1.0f;
    bool bossPhaseOneAfterScene = true;
    // The entrance.
    int cinematicFrom = -1, cinematicTo = -1;  // the frames the cutscene ran
    bool bossOffBeforeScene = false;     // the boss's mind was off until the scene
    bool bossOnAfterScene = false;       // and on once it had played
    vector3df cameraAtStart, cameraAtEnd;  // the camera along the sweep
    bool bossObjective = false;
    // The boss.
    bool bossAlerted = false;            // its senses alerted on the player
    bool bossTaunted = false;
    bool tentacleGrown = false;          // a tentacle with its segments reached a crate
    float tentacleLongest = 0.0f;
    int tentacleSegments = 0;
    bool crateRose = false;              // a crate lifted over its place
    bool crateFlew = false;              // thrown at the player
    bool crateHitPlayer = false;         // a loss of the crate's damage
    bool shockwaveHitPlayer = false;     // a loss of the shockwave's
    SPitEvents events;                   // watched from the first frame on
    bool eventsWatched = false;
    int shockwaves = 0;                  // the boss's shockwaves that landed
    float shockwaveDue = -1.0f;          // the first one's: its damage at the player's distance
    float shockwaveLoss = -1.0f;         // the player's loss in the frame it landed
    float bossLossInShockwave = -1.0f;   // and the boss's own
    std::vector<float> bossLosses;       // the player's losses while the boss fought
    float lastHealth = -1.0f;
    float bossLastHealth = -1.0f;
    bool bossDown = false;
    bool bossDeathState = false;         // its states set in "Death"
    int bossCorpseAt = -1;               // its health through its death
    int bossSunkAt = -1;                 // its body a metre under the floor
    float bossLowestZ = 1000.0f;         // its body, sinking in the death clip
    bool clearObjective = false;
    bool playerDead = false;
    int bossDownAt = -1;
    float bossWalked = 0.0f;             // the farthest it went from where it woke
    bool tentacleLeftAfterDeath = true;  // a tentacle (or its segments) still out after it
    // The commander.
    bool commanderObjective = false;
    bool commanderStirredEarly = false;  // alerted or out of "Idle" before it was shown
    bool commanderInViewEarly = false;   // it or its crate enabled or drawn before its objective
    int commanderShownAt = -1;
    bool commanderAlerted = false;       // its senses alerted on the player
    bool commanderRepelled = false;      // in its "Repel" state
    bool repelHitPlayer = false;         // a loss of the repelling shot's
    CGameObject* trail = nullptr;        // the fire trail's head it sent
    int trailSentAt = -1;                // the frame it sent it
    bool trailOnPlayer = false;          // alerted about the player, running to it
    float trailStartDistance = 0.0f;     // from the player where it set off
    bool trailHitPlayer = false;         // a loss of the trail's strike
    bool commanderThrew = false;         // in its "ThrowObj" state
    bool commanderTentacle = false;      // its own tentacle out to the crate it lifted
    bool commanderCrateHitPlayer = false;  // a loss of a crate's damage once the boss was down
    std::vector<vector3df> leaps;        // the jump points it leapt to, in order
    bool leapInFlight = false;           // in its "Jump" state, bound for the last of them
    float leapTop = 0.0f;                // the highest it flew over the floor
    bool landedOnPoints = true;          // standing on each jump point as it landed
    bool commanderStruck = false;        // in its "SimpleMelee" state
    vector3df playerBeforeBlow;          // where the player stood as it began
    float pushedBy = 0.0f;               // the farthest the player was moved in a blow
    bool blowHurtPlayer = false;         // a loss of its blow's damage
    bool cloakFadedOut = false;          // its cloak fading in and out around the frame it
    int cloakedAt = -1;                  // was whole
    bool untargetableCloaked = false;    // and it could not be aimed at then
    bool cloakFadedIn = false;
    int uncloakedAt = -1;                // the frame it showed again
    bool targetableUncloaked = false;
    int commanderDownAt = -1;
    bool commanderDeathState = false;
    int commanderCorpseAt = -1;
    float commanderLowestZ = 1000.0f;
    e2e::SRoomFight fight;
    e2e::SRoomFight look;                // the finger that turns the player onto the boss
};

CStatesSetComponent* StatesOf(CGameObject& object)
{
    return dynamic_cast<CStatesSetComponent*>(object.GetComponent(CStatesSetComponent::TYPE));
}

bool InState(CGameObject& boss, const CAlienBossAIComponent& brain, int state)
{
    const CStatesSetComponent* states = StatesOf(boss);
    return states != nullptr && brain.GetStateIndex(state) >= 0 &&
           states->GetCurrentStateIdxOnSlot(0) == brain.GetStateIndex(state);
}

bool ObjectiveIs(const CLevel& level, const char* name)
{
    const CStrings* texts = Application::HasInstance() ? Application::GetInstance()->m_levelStrings : nullptr;
    return texts != nullptr && level.m_objectiveStringId == texts->GetStringIdFromName(name);
}

class ProvingAliensTest : public e2e::CLevelRunTest<SAliensRun>
{
protected:
    // One frame of a turn onto `target` by a finger dragged across the screen's upper middle
    // (the drag-to-look area), lifted once the player faces it within 3 degrees.
    static void TurnStep(CGameObject& player, e2e::SRoomFight& look, CGameObject& target)
    {
        constexpr int LookX = 600, LookY = 200;
        float error = e2e::YawTowards(player.GetPosition(), target.GetPosition()) - player.GetRotation().Z;
        while (error > 180.0f)
            error -= 360.0f;
        while (error < -180.0f)
            error += 360.0f;
        if (std::fabs(error) < 3.0f) {
            e2e::EndFight(look);
            return;
        }
        if (!look.down) {
            look.x = LookX;
            look.y = LookY;
            e2e::Finger(platform::SScriptStep::Touch, look.x, look.y);
            look.down = true;
            return;
        }
        const int step = std::max(-12, std::min(12, int(-error)));
        if (look.x + step < LookX - 150 || look.x + step > LookX + 150) {
            e2e::EndFight(look);
            return;
        }
        look.x += step;
        e2e::Finger(platform::SScriptStep::Move, look.x, look.y);
    }

    // The kills the player has made with the pistol, as the level's achievements count them.
    static int PistolKills()
    {
        const CGameTrophy* trophy = CGameTrophy::Singleton;
        if (trophy == nullptr)
            return -1;
        const auto kills = trophy->m_killsByWeapon.find(sampledata::MissionPistol);
        return kills != trophy->m_killsByWeapon.end() ? kills->second : 0;
    }

    // The waves: each drone, once shown, is shot down by the finger on FIRE.
    static void WavesStep(SAliensRun& run, CLevel& level, CGameObject& player, int frame)
    {
        if (CGameObject* manager = level.FindObjectInRooms(3010)) {
            if (auto* spawns = dynamic_cast<CSpawnManager*>(manager->GetComponent(CSpawnManager::TYPE))) {
                run.highestWave = std::max(run.highestWave, spawns->GetCurrentWave());
                run.spawningEnded = run.spawningEnded || (spawns->IsEnded() && !manager->IsEnabled());
            }
        }
        for (int w = 0; w < 2; ++w) {
            // The pooled drone is kept from the frame it shows: once down it goes back to its
            // pool under another id.
            if (run.waveDrones[w] == nullptr)
                run.waveDrones[w] = level.FindObject(WaveDroneIds[w]);
            CGameObject* drone = run.waveDrones[w];
            if (drone == nullptr || run.waveDroneDownAt[w] >= 0)
                continue;
            // Down: dead, or already handed back to its pool (disabled once it was shown).
            if (run.waveDroneSeenAt[w] >= 0 && (drone->IsDead() || drone->GetHealth() <= 0.0f || !drone->IsEnabled())) {
                run.waveDroneDownAt[w] = frame;
                run.waveDroneKilledByPistol[w] = PistolKills() == run.pistolKills + 1;
                run.waveDroneBackInPool[w] = drone->m_pool != nullptr && !drone->m_inUse;
                e2e::EndFight(run.fight);
                continue;
            }
            if (!drone->IsEnabled() || !drone->IsVisible())
                continue;
            if (run.waveDroneSeenAt[w] < 0) {
                run.waveDroneSeenAt[w] = frame;
                if (w == 0)
                    ShotThenTap("pit-wave.png", -1, -1);
            }
            auto* ai = dynamic_cast<CDroneAIComponent*>(drone->GetComponent(CDroneAIComponent::TYPE));
            if (ai != nullptr && ai->GetState() == CDroneAIComponent::STATE_ATTACK && ai->GetTarget() == &player)
                run.droneAttacked = true;
            run.pistolKills = PistolKills();
            e2e::AimAndFireStep(level, player, frame, run.fight, *drone, 0.6f);
            return;
        }
    }

    // Before the first drone shows: the player, landed, turns onto the boss (its mind off, its
    // phase 1 on) and fires at it. True while that goes on.
    static bool GuardedBossStep(SAliensRun& run, CLevel& level, CGameObject& player, int frame, CGameObject& boss,
                                const CAlienBossAIComponent& brain)
    {
        CWeaponManager* weapons = CWeaponManager::GetInstance();
        CWeaponComponent* pistol = weapons != nullptr ? weapons->GetCurrentWeapon() : nullptr;
        if (pistol == nullptr || brain.IsAIEnabled() || frame > 40)
            return false;
        if (run.roundsBeforeGuard < 0) {
            run.roundsBeforeGuard = pistol->GetClipAmmo(0);
            run.bossPhaseOneAtStart = (brain.GetInvulnerableBits() & 1u) != 0;
        }
        e2e::AimAndFireStep(level, player, frame, run.fight, boss, 0.6f);
        if (frame == 40) {
            e2e::EndFight(run.fight);
            run.shotsAtGuardedBoss = run.roundsBeforeGuard - pistol->GetClipAmmo(0);
            run.bossHealthAfterGuard = boss.GetHealth();
        }
        return true;
    }

    static bool PitScript(SAliensRun& run, CLevel& level, CGameObject& player, int frame)
    {
        if (frame == 1) {
            run.musicAtStart = level.m_musicName;
            if (AuvoSoundManager* sounds = AuvoSoundManager::Singleton)
                run.musicPlaying = sounds->IsPlaying(sounds->GetSoundIdFromName(level.m_musicName.c_str()));
        }
        if (!run.eventsWatched && GlobalEventManager::Singleton != nullptr) {
            GlobalEventManager::Singleton->attach(EvGrenadeExplode::TYPE, &run.events);
            GlobalEventManager::Singleton->attach(EvObjectId::TARGET_DEAD, &run.events);
            run.eventsWatched = true;
        }
        for (int id : run.events.deaths)
            for (int w = 0; w < 2; ++w)
                run.waveDroneDeathSeen[w] = run.waveDroneDeathSeen[w] || id == WaveDroneIds[w];
        run.events.deaths.clear();
        if (ObjectiveIs(level, "STR_PROVING03_OBJ_WAVES")) {
            if (run.wavesObjectiveFrom < 0)
                run.wavesObjectiveFrom = frame;
            run.wavesObjectiveTo = frame;
        }
        if (run.bossObjectiveAt < 0 && ObjectiveIs(level, "STR_PROVING03_OBJ_BOSS"))
            run.bossObjectiveAt = frame;
        WatchFireTrail(run, level, player, frame);
        WatchHiddenCommander(run, level);
        CGameObject* boss = level.FindObjectInRooms(sampledata::AlienBossId);
        CGameObject* scene = level.FindObjectInRooms(sampledata::AlienCinematicId);
        if (boss == nullptr || scene == nullptr)
            return true;
        auto* brain = dynamic_cast<CAlienBossAIComponent*>(boss->GetComponent(CAlienBossAIComponent::TYPE));
        auto* cinematic = dynamic_cast<CCinematicComponent*>(scene->GetComponent(CCinematicComponent::TYPE));
        auto* health = dynamic_cast<CHealthComponent*>(player.GetComponent(CHealthComponent::TYPE));
        if (brain == nullptr || cinematic == nullptr || health == nullptr)
            return true;
        run.playerDead = run.playerDead || player.IsDead();
        // The player's losses: a drone's shot before the boss wakes, the crate's or the
        // shockwave's after.
        const float loss = run.lastHealth - health->GetHealth();
        if (run.lastHealth >= 0.0f && loss > 0.5f && !run.bossDown) {
            if (!brain->IsAIEnabled() && std::fabs(std::remainder(loss, sampledata::AlienDroneShotDamage)) < 0.5f)
                run.droneHitPlayer = true;
            if (brain->IsAIEnabled())
                run.bossLosses.push_back(loss);
        }
        // The shockwaves the boss sent that landed in this frame: the player's loss in it, against
        // what the blast's falloff takes at the player's distance from where the boss sent it.
        for (const EvGrenadeExplode& blast : run.events.bossBlasts) {
            if (run.shockwaves++ > 0)
                continue;
            const float away = blast.m_centre.getDistanceFrom(player.GetPosition());
            run.shockwaveDue = float(sampledata::AlienBossShockwaveDamage) *
                               std::max(0.0f, 1.0f - away / float(sampledata::AlienBossShockwaveRadius));
            run.shockwaveLoss = loss;
            run.bossLossInShockwave = run.bossLastHealth - boss->GetHealth();
            run.shockwaveHitPlayer = run.shockwaveDue > 0.5f && std::fabs(loss - run.shockwaveDue) < 0.05f;
        }
        run.events.bossBlasts.clear();
        run.bossLastHealth = boss->GetHealth();
        run.lastHealth = health->GetHealth();

        const bool bossAwake = brain->IsAIEnabled();
        // The boss sees the player as the level starts and taunts, before the fight's script
        // puts its mind off for the waves.
        if (auto* senses = dynamic_cast<CAwarenessComponent*>(boss->GetComponent(CAwarenessComponent::TYPE)))
            run.bossAlerted = run.bossAlerted || (senses->IsAlerted() && senses->GetTrackedTarget() == &player);
        run.bossTaunted = run.bossTaunted || InState(*boss, *brain, CAlienBossAIComponent::S_TAUNT);
        if (cinematic->GetTime() >= 0) {
            if (run.cinematicFrom < 0) {
                run.cinematicFrom = frame;
                run.bossOffBeforeScene = !bossAwake;
                e2e::EndFight(run.fight);
            }
            run.cinematicTo = frame;
            if (level.GetCamera() != nullptr && level.GetCamera()->GetCamera() != nullptr) {
                const vector3df eye = level.GetCamera()->GetCamera()->getAbsolutePosition();
                if (frame == run.cinematicFrom + 1)
                    run.cameraAtStart = eye;
                run.cameraAtEnd = eye;
            }
            if (frame == run.cinematicFrom + 30)
                ShotThenTap("pit-entrance.png", -1, -1);
            return false;
        }
        if (run.cinematicFrom < 0) {
            if (run.waveDroneSeenAt[0] < 0 && GuardedBossStep(run, level, player, frame, *boss, *brain))
                return false;
            WavesStep(run, level, player, frame);
            return frame > 900;
        }
        run.bossOnAfterScene = run.bossOnAfterScene || bossAwake;
        if (!run.bossDown) {
            const vantry::core::vector3df from(10.0f, 9.0f, 0.0f), at = boss->GetPosition();
            run.bossWalked = std::max(run.bossWalked, vantry::core::vector3df(at.X - from.X, at.Y - from.Y, 0.0f).getLength());
        }
        if (frame == run.cinematicTo + 2)
            run.bossPhaseOneAfterScene = (brain->GetInvulnerableBits() & 1u) != 0;
        run.bossObjective = run.bossObjective || ObjectiveIs(level, "STR_PROVING03_OBJ_BOSS");

        // The boss's fight, watched.
        if (CGameObject* tentacle = brain->GetTentacle()) {
            if (auto* arm = dynamic_cast<CTentacleAIComponent*>(tentacle->GetComponent(CTentacleAIComponent::TYPE))) {
                run.tentacleLongest = std::max(run.tentacleLongest, arm->GetLength());
                run.tentacleSegments = std::max(run.tentacleSegments, int(arm->GetParts().size()));
                if (arm->ReachedDestination() && arm->GetLength() > 1.0f) {
                    if (!run.tentacleGrown)
                        ShotThenTap("pit-tentacle.png", -1, -1);
                    run.tentacleGrown = true;
                }
            }
        }
        for (int id : {3031, 3032, 3033}) {
            CGameObject* crate = level.FindObjectInRooms(id);
            auto* flight = crate ? dynamic_cast<CThrowMotionComponent*>(crate->GetComponent(CThrowMotionComponent::TYPE)) : nullptr;
            if (flight == nullptr)
                continue;
            run.crateRose = run.crateRose || crate->GetPosition().Z > 0.9f;
            run.crateFlew = run.crateFlew || flight->GetThrowPhase() == IThrownObjectMotion::PHASE_FLYING;
        }
        if (run.bossDown && run.lastHealth >= 0.0f && loss > 0.5f &&
            std::fabs(std::remainder(loss, sampledata::AlienRepelDamage)) < 0.5f)
            run.repelHitPlayer = true;
        // The commander's other blows: a crate it threw, its trail's strike, its simple melee.
        if (run.commanderShownAt >= 0 && run.lastHealth >= 0.0f) {
            run.commanderCrateHitPlayer = run.commanderCrateHitPlayer || std::fabs(loss - float(sampledata::AlienCrateDamage)) < 0.5f;
            // The trail's strike: its damage, as its head has just finished its run.
            const auto* fire = run.trail ? dynamic_cast<const CFireTrailAIComponent*>(run.trail->GetComponent(CFireTrailAIComponent::TYPE)) : nullptr;
            run.trailHitPlayer = run.trailHitPlayer ||
                                 (fire != nullptr && fire->GetState() == CFireTrailAIComponent::STATE_FINISHED &&
                                  std::fabs(loss - float(sampledata::ProvingFireTrailDamage)) < 0.5f);
            run.blowHurtPlayer = run.blowHurtPlayer ||
                                 (run.commanderStruck && std::fabs(loss - float(sampledata::AlienCommanderBlowDamage)) < 0.5f);
        }
        for (float l : run.bossLosses)
            run.crateHitPlayer = run.crateHitPlayer || std::fabs(l - float(sampledata::AlienCrateDamage)) < 0.5f;

        // The player turns onto the boss and, once its throw and its shockwave have hurt it,
        // shoots it down.
        if (!run.bossDown) {
            if (boss->IsDead() || boss->GetHealth() <= 0.0f) {
                run.bossDown = true;
                run.bossDownAt = frame;
                e2e::EndFight(run.fight);
                e2e::EndFight(run.look);
            } else if (run.crateHitPlayer && run.shockwaveHitPlayer) {
                e2e::EndFight(run.look);
                e2e::AimAndFireStep(level, player, frame, run.fight, *boss, 0.6f);
            } else {
                TurnStep(player, run.look, *boss);
            }
            return frame > run.cinematicTo + 1500;
        }
        run.bossDeathState = run.bossDeathState || InState(*boss, *brain, CAlienBossAIComponent::S_DEATH);
        if (auto* bossHealth = dynamic_cast<CHealthComponent*>(boss->GetComponent(CHealthComponent::TYPE)))
            if (bossHealth->IsCorpse() && run.bossCorpseAt < 0)
                run.bossCorpseAt = frame;
        if (vantry::scene::ISceneNode* body = GetColladaNodeFromVisualScene("bossBody", boss->GetSceneNode()))
            run.bossLowestZ = std::min(run.bossLowestZ, body->getAbsolutePosition().Z);
        if (run.bossSunkAt < 0 && run.bossLowestZ < -1.0f)
            run.bossSunkAt = frame;
        // The throw the death cut short: its tentacle gone with it, none of its segments left
        // out of their pool (but those of a tentacle the commander, shown by then, has out).
        if (frame == run.bossDownAt + 30) {
            const CGmObjPool* segments = level.GetPoolForTemplateID(sampledata::AlienTentacleSegmentTemplate);
            run.tentacleLeftAfterDeath = brain->GetTentacle() != nullptr || segments == nullptr ||
                                         segments->Used() != CommanderTentacleSegments(level);
        }
        if (frame == run.bossDownAt + 8)
            ShotThenTap("pit-boss-death.png", -1, -1);
        run.clearObjective = run.clearObjective || ObjectiveIs(level, "STR_PROVING03_OBJ_CLEAR");
        return CommanderStep(run, level, player, frame);
    }

    // The segments of the commander's tentacle, if a throw of its own has one out.
    static unsigned CommanderTentacleSegments(CLevel& level)
    {
        CGameObject* commander = level.FindObjectInRooms(sampledata::AlienCommanderId);
        auto* brain = commander ? dynamic_cast<CAlienCommanderAIComponent*>(commander->GetComponent(CAlienCommanderAIComponent::TYPE)) : nullptr;
        CGameObject* tentacle = brain ? brain->GetTentacle() : nullptr;
        auto* arm = tentacle ? dynamic_cast<CTentacleAIComponent*>(tentacle->GetComponent(CTentacleAIComponent::TYPE)) : nullptr;
        return arm != nullptr ? unsigned(arm->GetParts().size()) : 0u;
    }

    // Everything the commander was to do before the player shoots it down: its throw, its fire
    // trail's strike, its leaps between two jump points and more, its blow, its repelling shot
    // and its cloak, each having hurt the player where it can.
    static bool CommanderShowedAll(const SAliensRun& run)
    {
        return run.uncloakedAt >= 0 && run.repelHitPlayer && run.commanderCrateHitPlayer && run.trailHitPlayer &&
               run.leaps.size() >= 2 && !run.leapInFlight && run.blowHurtPlayer;
    }

    // The commander until it shows: it neither sees the player nor does anything.
    static void WatchHiddenCommander(SAliensRun& run, CLevel& level)
    {
        CGameObject* commander = level.FindObjectInRooms(sampledata::AlienCommanderId);
        auto* brain = commander ? dynamic_cast<CAlienCommanderAIComponent*>(commander->GetComponent(CAlienCommanderAIComponent::TYPE)) : nullptr;
        const CStatesSetComponent* states = commander ? StatesOf(*commander) : nullptr;
        auto* senses = commander ? dynamic_cast<CAwarenessComponent*>(commander->GetComponent(CAwarenessComponent::TYPE)) : nullptr;
        if (run.commanderShownAt >= 0 || brain == nullptr || states == nullptr || senses == nullptr)
            return;
        // Until the script sets its objective (just before it shows them), neither the commander
        // nor its crate stands in view.
        if (!ObjectiveIs(level, "STR_PROVING03_OBJ_COMMANDER") && !ObjectiveIs(level, "STR_PROVING03_OBJ_CLEAR")) {
            const CGameObject* crate = level.FindObjectInRooms(CommanderCrateId);
            run.commanderInViewEarly = run.commanderInViewEarly || commander->IsEnabled() || commander->IsVisible() ||
                                       crate == nullptr || crate->IsEnabled() || crate->IsVisible();
        }
        run.commanderStirredEarly = run.commanderStirredEarly || senses->IsAlerted() ||
                                    states->GetCurrentStateIdxOnSlot(0) != brain->GetStateIndex(CAlienCommanderAIComponent::S_IDLE);
    }

    // The commander's fire trail: its head from the moment the commander sends it.
    static void WatchFireTrail(SAliensRun& run, CLevel& level, CGameObject& player, int frame)
    {
        CGameObject* commander = level.FindObjectInRooms(sampledata::AlienCommanderId);
        auto* brain = commander ? dynamic_cast<CAlienCommanderAIComponent*>(commander->GetComponent(CAlienCommanderAIComponent::TYPE)) : nullptr;
        CGameObject* head = brain ? brain->GetFireTrail() : nullptr;
        if (head != nullptr) {
            const auto* fire = static_cast<const CFireTrailAIComponent*>(head->GetComponent(CFireTrailAIComponent::TYPE));
            const float away = head->GetPosition().getDistanceFrom(player.GetPosition());
            if (run.trail == nullptr) {
                run.trail = head;
                run.trailSentAt = frame;
                run.trailStartDistance = away;
            }
            run.trailOnPlayer = run.trailOnPlayer ||
                                (fire != nullptr && fire->GetState() == CFireTrailAIComponent::STATE_TRAVELLING && fire->GetTarget() == &player);
        }
    }

    // The commander, shown once the boss is down: watched as it shoots and cloaks, and shot
    // down whenever it can be aimed at (the finger turns the player onto it meanwhile).
    static bool CommanderStep(SAliensRun& run, CLevel& level, CGameObject& player, int frame)
    {
        CGameObject* commander = level.FindObjectInRooms(sampledata::AlienCommanderId);
        auto* brain = commander ? dynamic_cast<CAlienCommanderAIComponent*>(commander->GetComponent(CAlienCommanderAIComponent::TYPE)) : nullptr;
        if (brain == nullptr)
            return true;
        run.commanderObjective = run.commanderObjective || ObjectiveIs(level, "STR_PROVING03_OBJ_COMMANDER");
        if (!commander->IsEnabled() && run.commanderDownAt < 0)
            return frame > run.bossDownAt + 200;
        if (run.commanderShownAt < 0)
            run.commanderShownAt = frame;
        if (auto* senses = dynamic_cast<CAwarenessComponent*>(commander->GetComponent(CAwarenessComponent::TYPE)))
            run.commanderAlerted = run.commanderAlerted || (senses->IsAlerted() && senses->GetTrackedTarget() == &player);
        const CStatesSetComponent* states = StatesOf(*commander);
        const int state = states != nullptr ? states->GetCurrentStateIdxOnSlot(0) : -1;
        run.commanderRepelled = run.commanderRepelled || state == brain->GetStateIndex(CAlienCommanderAIComponent::S_REPEL);
        auto in = [&](int s) { return state >= 0 && state == brain->GetStateIndex(s); };
        // Its throw: the tentacle out of its hand and the crate thrown.
        run.commanderTentacle = run.commanderTentacle || CommanderTentacleSegments(level) > 0;
        run.commanderThrew = run.commanderThrew || in(CAlienCommanderAIComponent::S_THROW_OBJ);
        // Its leaps: bound for a jump point while in "Jump", standing on it once landed.
        if (in(CAlienCommanderAIComponent::S_JUMP) && brain->GetJumpPoint() != nullptr) {
            const CWayPointObject* to = brain->GetJumpPoint();
            const vector3df point(to->m_position[0], to->m_position[1], to->m_position[2]);
            if (!run.leapInFlight)
                run.leaps.push_back(point);
            run.leapInFlight = true;
            run.leapTop = std::max(run.leapTop, commander->GetPosition().Z);
        } else if (run.leapInFlight) {
            run.leapInFlight = false;
            run.landedOnPoints = run.landedOnPoints && commander->GetPosition().getDistanceFrom(run.leaps.back()) < 0.01f;
        }
        // Its blow: the player hurt and pushed away from it.
        if (in(CAlienCommanderAIComponent::S_SIMPLE_MELEE)) {
            if (!run.commanderStruck)
                run.playerBeforeBlow = player.GetPosition();
            run.commanderStruck = true;
            const vector3df moved = player.GetPosition() - run.playerBeforeBlow;
            run.pushedBy = std::max(run.pushedBy, vector3df(moved.X, moved.Y, 0.0f).getLength());
        }

        const int cloak = brain->GetCloakState();
        if (cloak == CAlienCommanderAIComponent::CLOAK_ON && run.cloakedAt < 0) {
            run.cloakedAt = frame;
            run.untargetableCloaked = !commander->IsTargetVisible();
        }
        if (cloak == CAlienCommanderAIComponent::CLOAK_FADING_OUT)
            run.cloakFadedOut = true;
        if (run.cloakedAt >= 0 && cloak == CAlienCommanderAIComponent::CLOAK_FADING_IN)
            run.cloakFadedIn = true;
        if (run.cloakedAt >= 0 && cloak == CAlienCommanderAIComponent::CLOAK_VISIBLE && run.uncloakedAt < 0) {
            run.uncloakedAt = frame;
            run.targetableUncloaked = commander->IsTargetVisible();
        }
        // Its pictures: cloaked, and shown again.
        if (run.uncloakedAt >= 0 && frame == run.uncloakedAt + 2)
            ShotThenTap("pit-commander.png", -1, -1);
        if (run.cloakedAt >= 0 && frame == run.cloakedAt + 2)
            ShotThenTap("pit-commander-cloaked.png", -1, -1);
        if (run.commanderDownAt < 0) {
            if (commander->IsDead() || commander->GetHealth() <= 0.0f) {
                run.commanderDownAt = frame;
                run.commanderDeathState = state == brain->GetStateIndex(CAlienCommanderAIComponent::S_DEATH);
                e2e::EndFight(run.fight);
                e2e::EndFight(run.look);
            } else if (commander->IsTargetVisible() && CommanderShowedAll(run)) {
                e2e::EndFight(run.look);
                e2e::AimAndFireStep(level, player, frame, run.fight, *commander, 0.5f);
            } else {
                e2e::EndFight(run.fight);
                TurnStep(player, run.look, *commander);
            }
            return frame > run.commanderShownAt + 1200;
        }
        if (vantry::scene::ISceneNode* body = GetColladaNodeFromVisualScene("commanderBody", commander->GetSceneNode()))
            run.commanderLowestZ = std::min(run.commanderLowestZ, body->getAbsolutePosition().Z);
        if (auto* health = dynamic_cast<CHealthComponent*>(commander->GetComponent(CHealthComponent::TYPE)))
            if (health->IsCorpse() && run.commanderCorpseAt < 0)
                run.commanderCorpseAt = frame;
        run.clearObjective = run.clearObjective || ObjectiveIs(level, "STR_PROVING03_OBJ_CLEAR");
        return frame > run.commanderDownAt + 45;
    }
};

TEST_F(ProvingAliensTest, TheWavesTheEntranceTheBossAndTheCommanderAreMetInPlay)
{
    const SAliensRun run = PlayLevel("proving03.lvc", &PitScript, PitFrames);
    ASSERT_EQ(0, run.status) << run.out;
    ASSERT_GT(run.inGameFrames, 0) << "the pit never ran:\n" << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("cannot be loaded")) << run.out;
    // What the run printed: its warnings and errors only, each a whole line (the enemies' and
    // the boss's state traces are notes, shown with OV_LOG=info).
    EXPECT_EQ("", e2e::OutputNotWarningsAndErrorsOnly(run.out));
    KeepRunPictures("OV_PROVING_PICTURES");
    const std::vector<std::string> ran = KeepComponentRecord(run, "pit", "OV_PROVING_PICTURES");
    for (const char* placed : {"CThrowableComponent", "CAlienCommanderAIComponent", "CAlienBossAIComponent", "CThrowMotionComponent",
                               "CCinematicComponent", "CTentacleAIComponent", "CSpawnManager", "CPlaneNodeComponent",
                               "CCylinderNodeComponent", "CDroneAIComponent"})
        EXPECT_NE(ran.end(), std::find(ran.begin(), ran.end(), placed)) << placed << " never updated";

    // The pit's entry: its own music playing from the first frame, and the waves' objective.
    EXPECT_EQ("m_proving03.wav", e2e::LevelSourceFile("proving03.txt").music);
    EXPECT_EQ("m_proving03.wav", run.musicAtStart);
    EXPECT_TRUE(run.musicPlaying);
    EXPECT_EQ(1, run.wavesObjectiveFrom) << "the waves' objective was not set on entry";

    // The waves: the first drone showed at its location and fought the player (a drone's shot
    // hurt it), the second showed only once the first was down, and both went down by the
    // pistol through their deaths: each death announced, the drone back in its pool, and the
    // pistol's kills one more each time; then the manager's object went off, its waves run.
    // The waves' objective held until both were down and gave way to the boss's at once.
    ASSERT_GE(run.waveDroneSeenAt[0], 0) << "the first wave never came";
    EXPECT_TRUE(run.droneAttacked);
    EXPECT_TRUE(run.droneHitPlayer) << "no drone hurt the player";
    ASSERT_GE(run.waveDroneDownAt[0], 0) << "the first wave's drone never went down";
    ASSERT_GE(run.waveDroneSeenAt[1], 0) << "the second wave never came";
    EXPECT_GT(run.waveDroneSeenAt[1], run.waveDroneDownAt[0]) << "the second wave came before the first was down";
    ASSERT_GE(run.waveDroneDownAt[1], 0) << "the second wave's drone never went down";
    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE("wave " + std::to_string(w + 1));
        EXPECT_TRUE(run.waveDroneDeathSeen[w]) << "the drone's death was never announced";
        EXPECT_TRUE(run.waveDroneBackInPool[w]);
        EXPECT_TRUE(run.waveDroneKilledByPistol[w]) << "the drone's death is not the pistol's kill";
    }
    EXPECT_EQ(1, run.highestWave);
    EXPECT_TRUE(run.spawningEnded);
    EXPECT_GE(run.wavesObjectiveTo, run.waveDroneDownAt[1]);
    EXPECT_EQ(run.wavesObjectiveTo + 1, run.bossObjectiveAt) << "the waves' objective did not give way to the boss's";

    // The boss's phase 1, on from the start: the pistol's shots at it did it no harm.
    EXPECT_TRUE(run.bossPhaseOneAtStart);
    EXPECT_GE(run.shotsAtGuardedBoss, 2) << "the player did not fire at the guarded boss";
    EXPECT_EQ(float(sampledata::AlienBossHealth), run.bossHealthAfterGuard);

    // The entrance: the boss's mind off through the waves, the cutscene's length of frames
    // (1.5 s) with the camera swept from behind the player (y -12) to before the boss (y 9),
    // and the boss woken by the scene's own script event.
    ASSERT_GE(run.cinematicFrom, 0) << "the boss's entrance never played";
    EXPECT_TRUE(run.bossOffBeforeScene);
    EXPECT_NEAR(sampledata::AlienCinematicMs / 33, run.cinematicTo - run.cinematicFrom, 3);
    EXPECT_LT(run.cameraAtStart.Y, -8.0f);
    EXPECT_GT(run.cameraAtEnd.Y, 0.0f);
    EXPECT_TRUE(run.bossOnAfterScene);
    EXPECT_FALSE(run.bossPhaseOneAfterScene) << "the boss stayed proof against the player's guns";
    EXPECT_TRUE(run.bossObjective);

    // The boss: it saw the player and taunted; walked back towards its preferred distance
    // from the player, a step of 14 metres cut short by the pit's far end (5.5 from where it
    // woke); lifted a crate by a tentacle grown from its anchor to the crate in segments, threw it and hurt the player with it, and hurt it with
    // its shockwave; then went down by the pistol through its death: the Death state, its body
    // sunk under the floor by the death clip before its health became a corpse, the tentacle
    // of the throw its death cut short gone with it, and the script's last objective set. The
    // player lives.
    EXPECT_TRUE(run.bossAlerted);
    EXPECT_TRUE(run.bossTaunted);
    EXPECT_GT(run.bossWalked, 4.5f) << "the boss never walked";
    EXPECT_LT(run.bossWalked, 6.5f) << "the boss walked on past its step";
    EXPECT_TRUE(run.tentacleGrown) << "no tentacle reached a crate";
    EXPECT_GE(run.tentacleSegments, 4);
    EXPECT_TRUE(run.crateRose);
    EXPECT_TRUE(run.crateFlew);
    EXPECT_TRUE(run.crateHitPlayer) << "no thrown crate hurt the player";
    // Its shockwave: in the frame it landed, the player lost its damage as the blast falls off
    // over the player's distance, and the boss, at the blast's centre, lost nothing by it.
    ASSERT_GE(run.shockwaves, 1) << "the boss never sent its shockwave";
    EXPECT_GT(run.shockwaveDue, 0.5f);
    EXPECT_NEAR(run.shockwaveDue, run.shockwaveLoss, 0.05f) << "the shockwave's hit on the player";
    EXPECT_TRUE(run.shockwaveHitPlayer) << "the shockwave never hurt the player";
    EXPECT_EQ(0.0f, run.bossLossInShockwave) << "the boss was hurt by its own shockwave";
    ASSERT_TRUE(run.bossDown) << run.out;
    EXPECT_TRUE(run.bossDeathState);
    EXPECT_LT(run.bossLowestZ, -2.0f);
    ASSERT_GE(run.bossCorpseAt, 0);
    EXPECT_GE(run.bossCorpseAt, run.bossSunkAt);
    EXPECT_GE(run.bossSunkAt, 0);
    EXPECT_FALSE(run.tentacleLeftAfterDeath) << "the tentacle outlived the boss";

    // The commander, shown once the boss was down: it saw the player, shot its repelling blast
    // at it and hurt it, stepped aside cloaked (faded out, could not be aimed at, faded in
    // again and could be), and went down by the pistol through its death: the Death state, its
    // body fallen flat before its health became a corpse. Then the pit was clear; the player
    // lives.
    EXPECT_TRUE(run.commanderObjective);
    EXPECT_FALSE(run.commanderStirredEarly) << "the commander fought before it was shown";
    EXPECT_FALSE(run.commanderInViewEarly) << "the commander or its crate stood in view before it was shown";
    ASSERT_GE(run.commanderShownAt, 0) << "the commander never showed";
    EXPECT_TRUE(run.commanderAlerted);
    EXPECT_TRUE(run.commanderRepelled);
    EXPECT_TRUE(run.repelHitPlayer) << "no repelling blast hurt the player";
    // Its fire trail: a head from the level pools, sent from its hand at the player (at least
    // four metres off) once it was shown (hidden from the start, it sends none before), alerted
    // about the player, running to it and striking it.
    ASSERT_NE(nullptr, run.trail) << "the commander never sent a fire trail";
    EXPECT_GE(run.trailSentAt, run.commanderShownAt) << "the trail was sent before the commander showed";
    EXPECT_TRUE(run.trailOnPlayer) << "the trail never ran to the player";
    EXPECT_GE(run.trailStartDistance, 3.5f);
    EXPECT_TRUE(run.trailHitPlayer) << "the fire trail never hurt the player";
    // Its throw: a crate lifted by its own tentacle, thrown, and hurting the player.
    EXPECT_TRUE(run.commanderTentacle) << "the commander's tentacle never came out";
    EXPECT_TRUE(run.commanderThrew) << "the commander never threw";
    EXPECT_TRUE(run.commanderCrateHitPlayer) << "no crate the commander threw hurt the player";
    // Its leaps: from jump point to jump point (at least two of them, the last before the
    // player), each flown in an arc metres high and landed on.
    ASSERT_GE(run.leaps.size(), 2u) << "the commander never leapt between jump points";
    EXPECT_NE(run.leaps[0], run.leaps[1]);
    EXPECT_TRUE(run.landedOnPoints);
    EXPECT_GT(run.leapTop, 1.0f);
    EXPECT_LT(run.leapTop, 10.0f);
    // Its simple melee once landed before the player: the blow hurt it, the push moved it a
    // quarter of a metre.
    EXPECT_TRUE(run.commanderStruck) << "the commander never struck in melee";
    EXPECT_TRUE(run.blowHurtPlayer) << "the commander's blow never hurt the player";
    EXPECT_NEAR(0.25f, run.pushedBy, 0.05f) << "the commander's push";
    EXPECT_TRUE(run.cloakFadedOut);
    ASSERT_GE(run.cloakedAt, 0) << "the commander never cloaked";
    EXPECT_TRUE(run.untargetableCloaked);
    EXPECT_TRUE(run.cloakFadedIn);
    ASSERT_GE(run.uncloakedAt, 0) << "the commander never showed again";
    EXPECT_NEAR(sampledata::AlienCloakMs / 33, run.uncloakedAt - run.cloakedAt, 20);
    EXPECT_TRUE(run.targetableUncloaked);
    // Seen in the frames: its teal body drawn whole once shown again, and hardly at all (the
    // faint ghost of the cloak's material) while cloaked, where it stood.
    int teal[2] = {0, 0};
    const char* pictures[2] = {"/pit-commander.png", "/pit-commander-cloaked.png"};
    for (int i = 0; i < 2; ++i) {
        e2e::SPicture picture;
        ASSERT_TRUE(picture.Read(m_root + pictures[i])) << pictures[i];
        const std::array<int, 3> body = {sampledata::AlienCommanderColour[0], sampledata::AlienCommanderColour[1],
                                         sampledata::AlienCommanderColour[2]};
        for (int y = 0; y < picture.Height; ++y)
            for (int x = 0; x < picture.Width; ++x)
                teal[i] += e2e::Near(picture.At(x, y), body, 40) ? 1 : 0;
    }
    EXPECT_GT(teal[0], 600) << "the commander is not drawn once shown again";
    EXPECT_LT(teal[1] * 10, teal[0]) << "the cloaked commander is drawn as plainly as the shown one";
    ASSERT_GE(run.commanderDownAt, 0) << "the commander never went down";
    EXPECT_TRUE(run.commanderDeathState);
    EXPECT_LT(run.commanderLowestZ, -1.0f);
    EXPECT_GE(run.commanderCorpseAt, 0);
    EXPECT_TRUE(run.clearObjective);
    EXPECT_FALSE(run.playerDead);
}

TEST_F(ProvingAliensTest, ASecondRunGivesTheSameFramesAndTheSameSaves)
{
    // The replay covers the whole run: the waves, the boss and the commander through its death.
    ExpectASecondRunTheSame(
        "proving03.lvc", &PitScript,
        [](const SAliensRun& first) {
            ASSERT_TRUE(first.bossDown) << first.out;
            EXPECT_GE(first.commanderDownAt, 0) << "the replayed run ended before the commander was down";
            EXPECT_TRUE(first.clearObjective);
        },
        PitFrames);
}

TEST_F(ProvingAliensTest, ADamagedLevelFileSaysSoAndReturnsToTheMenus)
{
    EXPECT_EQ("location_002_Jungle.ova", e2e::LevelSourceFile("proving03.txt").archive);
    ExpectDamagedLevelFilesGoBackToTheMenus("proving03.txt", "proving03.lvc");
}

} // namespace
