/*
 * Builds the object templates, shot pools and flat-coloured models for the player's and the
 * enemy's arms in the proving ground. ProvingArmsTemplates gathers the records made by the
 * helpers, ProvingArmsModels builds the geometry, and ProvingArmsPools lists the gun's two shots.
 * These results refer to each other only by value: a template names its model file, nodes and
 * clips as strings, and its shots, launchers and grenade by id. A name or id changed on one side
 * must therefore be changed on the other, as the compiler does not check that they agree.
 */
#include "tools/sampledata/lib/ProvingArms.h"

#include "game/objects/CombatRecords.h"
#include "game/objects/ComponentRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SampleMeshes.h"
#include "tools/sampledata/lib/SamplePowerObject.h"
#include "tools/sampledata/lib/SamplePowers.h"

#include <array>
#include <memory>

namespace sampledata {

namespace {

// Component type numbers. Each picks the record that MakeRecord builds and also labels that record
// in the template's component list. The static_pointer_cast after MakeRecord is unchecked, so the
// number and the class cast to must agree.
constexpr int CMeshType = 1;
constexpr int CArmsAnimatedType = 8;
constexpr int CArmsActorsCollisionType = 11;
constexpr int CArmsStatesType = 12;
constexpr int CHealthType = 13;
constexpr int CTargetableType = 14;
constexpr int CArmsAwarenessType = 18;
constexpr int CArmsProjectileType = 30;
constexpr int CArmsMachineGunAIType = 55;
constexpr int CPowerUpType = 61;
constexpr int CUpgradeObjectType = 91;
constexpr int CGrenadeDataType = 96;
constexpr int CGrenadeTriggerType = 97;

// For models without clips; the gun takes its mesh from AnimatedModelRecords instead. The file
// name must be one that ProvingArmsModels lists.
std::shared_ptr<CComponentMesh> ArmsMesh(const char* file)
{
    auto mesh = std::static_pointer_cast<CComponentMesh>(golfile::MakeRecord(CMeshType));
    mesh->m_fileName = file;
    return mesh;
}

// A built-in array does not convert to std::array, so the header's colour constants are copied
// element by element. The reference parameter accepts only arrays of exactly three ints.
std::array<int, 3> Rgb3(const int (&c)[3])
{
    return {c[0], c[1], c[2]};
}

// The trap: a dark post 1.3 high under a red head, its node "trap"; the green lamp on top is a
// node of its own ("armed"), which the trap hides while it re-arms.
ov::modelfile::SModelDesc TrapModel()
{
    namespace mf = ov::modelfile;
    CColouredMesh body;
    body.Block({-0.15f, -0.15f, 0.0f}, {0.15f, 0.15f, 1.3f}, {50, 50, 58}, 30);
    body.Block({-0.45f, -0.45f, 1.3f}, {0.45f, 0.45f, 2.1f}, Rgb3(ProvingArmsTrapColour), 40, 20);
    mf::SModelDesc d = body.Model("trapBox", "matTrap", "trap", {-0.45f, -0.45f, 0.0f, 0.45f, 0.45f, 2.1f});
    CColouredMesh lamp;
    lamp.Block({-0.12f, -0.12f, 2.1f}, {0.12f, 0.12f, 2.35f}, {60, 230, 90}, 20);
    d.geometries.push_back(lamp.Geometry("lampBox", {-0.12f, -0.12f, 2.1f, 0.12f, 0.12f, 2.35f}));
    // Copying the root node carries over its mesh instance, so only the id, name, children and
    // geometry reference need changing. The copy is taken before anything is added to the root.
    mf::SNodeDesc armed = d.nodes[0];
    armed.id = armed.name = "armed";
    armed.children.clear();
    // The reference is "#" plus the id given to lamp.Geometry. Left as copied, this node would
    // draw the trap's body a second time and hiding it would not remove the lamp.
    armed.meshInstances[0].reference = "#lampBox";
    d.nodes[0].children.push_back(armed);
    return d;
}

// The practice target: a straw-yellow board 1.4 wide on two dark legs, facing along y.
ov::modelfile::SModelDesc TargetModel()
{
    CColouredMesh mesh;
    mesh.Block({-0.6f, -0.05f, 0.0f}, {-0.5f, 0.05f, 1.0f}, {60, 50, 40}, 20);
    mesh.Block({0.5f, -0.05f, 0.0f}, {0.6f, 0.05f, 1.0f}, {60, 50, 40}, 20);
    // The board spans z 1.0 to 2.4, which is the height of the target's hit sphere: centre 1.7,
    // radius 0.7. Moving the board means moving ProvingArmsTargetBodyHeight too.
    mesh.Block({-0.7f, -0.08f, 1.0f}, {0.7f, 0.08f, 2.4f}, Rgb3(ProvingArmsTargetColour), 30, 15);
    return mesh.Model("targetBox", "matTarget", "target", {-0.7f, -0.08f, 0.0f, 0.7f, 0.08f, 2.4f});
}

// The enemy's mounted gun: a grey pedestal (its node "gun") under the violet housing and
// barrel along +y on the node "gunBody", ProvingArmsGunBodyHeight up, which the gun turns; the
// barrel's mouth "muzzle"; the gunner's "seat" on the floor behind the pedestal. Its clips:
// "idle" (still), "fire" (the housing shaking back and forth), "stop" (home again) and "rocket"
// (a hard kick back).
ov::modelfile::SModelDesc GunModel()
{
    namespace mf = ov::modelfile;
    const float h = ProvingArmsGunBodyHeight;
    CColouredMesh pedestal;
    // The pedestal stops at h - 0.15 = 1.05, where the housing's underside (-0.15 on a node 1.2
    // up) begins, so the two meet without a gap.
    pedestal.Block({-0.25f, -0.25f, 0.0f}, {0.25f, 0.25f, h - 0.15f}, {90, 95, 100}, 30);
    mf::SModelDesc d = pedestal.Model("gunFoot", "matEnemyGun", "gun", {-0.25f, -0.25f, 0.0f, 0.25f, 0.25f, h});
    CColouredMesh housing;
    // From here the corners are relative to the node "gunBody", not to the floor, so that the
    // housing turns about its own origin.
    housing.Block({-0.4f, -0.55f, -0.15f}, {0.4f, 0.45f, 0.25f}, Rgb3(ProvingArmsGunColour), 40, 20);
    housing.Block({-0.07f, 0.45f, -0.02f}, {0.07f, 1.5f, 0.12f}, {30, 35, 45}, 30);
    housing.Block({0.42f, -0.3f, -0.1f}, {0.62f, 0.6f, 0.1f}, {40, 60, 110}, 30);  // the rocket tube
    // These bounds are written by hand to enclose all three blocks: 0.62 in x comes from the
    // rocket tube and 1.5 in y from the barrel. They must be widened if a block grows past them.
    d.geometries.push_back(housing.Geometry("gunHousing", {-0.4f, -0.55f, -0.15f, 0.62f, 1.5f, 0.25f}));
    mf::SNodeDesc body = d.nodes[0];
    body.id = body.name = "gunBody";
    body.children.clear();
    body.meshInstances[0].reference = "#gunHousing";
    body.position[2] = h;
    mf::SNodeDesc muzzle;
    muzzle.id = muzzle.name = "muzzle";
    // The centre of the barrel's open end: y 1.5 is where the barrel block stops, and z 0.05 is
    // midway between -0.02 and 0.12.
    muzzle.position[1] = 1.5f;
    muzzle.position[2] = 0.05f;
    // Children are stored by value, so the muzzle must be added to the body before the body is
    // added to the root; later changes to the local copies would not reach the model.
    body.children.push_back(muzzle);
    d.nodes[0].children.push_back(body);
    mf::SNodeDesc seat;
    seat.id = seat.name = "seat";
    seat.position[1] = -ProvingArmsGunSeatBack;
    // The seat hangs from the root, not from "gunBody", so the gunner's place stays put while the
    // housing turns.
    d.nodes[0].children.push_back(seat);
    // Nine key times in milliseconds take 27 floats, an x, y, z position for each. Positions are
    // absolute, so every key repeats the height h; a zero there would drop the housing to the
    // floor. Each clip starts and ends on a home key, which lets "fire" loop without a jump and
    // neighbouring clips share a boundary time.
    AddNodeMoveKeys(d, "gunShake", "gunBody", {0, 500, 550, 600, 650, 700, 1000, 1100, 1400},
                    {0, 0, h, 0, 0, h, 0, -0.04f, h, 0, 0, h, 0, -0.04f, h, 0, 0, h, 0, 0, h, 0, -0.15f, h, 0, 0, h});
    d.clips = {{"idle", 0, 500}, {"fire", 500, 700}, {"stop", 700, 1000}, {"rocket", 1000, 1400}};
    return d;
}

golfile::STemplate TrapRecords()
{
    auto trigger = std::static_pointer_cast<CComponentGrenadeTrigger>(golfile::MakeRecord(CGrenadeTriggerType));
    trigger->m_rearmSeconds = ProvingArmsTrapRearmSeconds;
    // Must match the id of the lamp's node in TrapModel.
    trigger->m_readyNode = "armed";
    // These are the ids of launchers placed in a level, not the launcher's template id, so a level
    // has to place objects 5201 and 5202.
    trigger->m_launchers.assign(std::begin(ProvingArmsLauncherIds), std::end(ProvingArmsLauncherIds));
    // The component lists in this group of templates run in ascending type order, here 0, 1, 14,
    // 97; a new component belongs at its place in that order.
    return {ProvingArmsTrapTemplate,
            "grenade trap",
            {},
            {{0, false, nullptr},
             {CMeshType, true, ArmsMesh("pw_trap.bdae")},
             {CTargetableType, true, MissionTargetable(ProvingArmsTrapBody, ProvingArmsTrapBodyHeight)},
             {CGrenadeTriggerType, true, trigger}}};
}

golfile::STemplate LauncherRecords()
{
    auto data = std::static_pointer_cast<CComponentGrenadeData>(golfile::MakeRecord(CGrenadeDataType));
    data->m_grenadeId = SampleGrenadeTemplate;
    // A waypoint id in the level. The grenade box's template also has the number 501, but the two
    // are unrelated.
    data->m_targetWaypoint = ProvingArmsLauncherTarget;
    return {ProvingArmsLauncherTemplate,
            "trap launcher",
            {},
            {{0, false, nullptr}, {CMeshType, true, ArmsMesh("pw_launcher.bdae")}, {CGrenadeDataType, true, data}}};
}

golfile::STemplate TargetRecords()
{
    auto health = std::static_pointer_cast<CComponentHealth>(golfile::MakeRecord(CHealthType));
    health->m_maxHealth = ProvingArmsTargetHealth;
    return {ProvingArmsTargetTemplate,
            "practice target",
            {},
            {{0, false, nullptr},
             {CMeshType, true, ArmsMesh("pw_target.bdae")},
             {CHealthType, true, health},
             {CTargetableType, true, MissionTargetable(ProvingArmsTargetBody, ProvingArmsTargetBodyHeight)}}};
}

// The enemy's mounted gun: its model and clips, the states its gun component plays, its senses
// (which watch the player), a body for its eye height, and the gun record with its bullets and
// rockets.
golfile::STemplate GunRecords()
{
    auto [mesh, animated] = AnimatedModelRecords("pw_gun.bdae", "idle");
    auto states = std::static_pointer_cast<CComponentStateSet>(golfile::MakeRecord(CArmsStatesType));
    states->m_initialState = 0;
    // Idle stands first to match the initial state of 0. Idle and Attack_AI loop until something
    // changes the state, while StopFire and SecondAttack play once and go on to "Idle", found by
    // name.
    states->m_states = {KeyedClipState("Idle", 2, "idle", true, "", "key", 0, {}),
                        KeyedClipState("Attack_AI", 9, "fire", true, "", "key", 0, {}),
                        KeyedClipState("StopFire", 0, "stop", false, "Idle", "key", 0, {}),
                        KeyedClipState("SecondAttack", 0, "rocket", false, "Idle", "key", 0, {})};
    auto size = std::static_pointer_cast<CComponentActorsCollision>(golfile::MakeRecord(CArmsActorsCollisionType));
    size->m_radius = 0.4f;
    // 1.2 + 0.25 = 1.45, the top of the housing. Eyes at 90 percent of that are about 1.3 up, just
    // above the barrel's line at 1.25.
    size->m_height = ProvingArmsGunBodyHeight + 0.25f;
    auto senses = std::static_pointer_cast<CComponentAwareness>(golfile::MakeRecord(CArmsAwarenessType));
    senses->m_sightDistance = senses->m_alertSightDistance = 25.0f;
    // The sight angle is the whole cone while the yaw limit counts to one side, hence the
    // doubling: 60 degrees either way gives 120.
    senses->m_sightAngle = 2.0f * ProvingArmsGunYawLimit;
    senses->m_alertSightAngle = 2.0f * ProvingArmsGunYawLimit;
    senses->m_hearingDistance = 0.0f;
    senses->m_closeDistance = 2.0f;
    senses->m_eyeHeightPercent = 90.0f;
    auto gun = std::static_pointer_cast<CComponentMachineGunAI>(golfile::MakeRecord(CArmsMachineGunAIType));
    gun->m_projectileTemplate = ProvingArmsGunBullet;
    // The three node names here, "gunBody", "muzzle" and "seat", must exist in GunModel.
    gun->m_fireNode = "gunBody";
    gun->m_flashNode = "muzzle";
    gun->m_yawSpeed = ProvingArmsGunYawLimit;
    gun->m_pitchMin = -20.0f;
    gun->m_pitchMax = 30.0f;
    gun->m_node3 = "seat";
    gun->m_fireDelay = ProvingArmsGunShotMs;
    gun->m_burstMin = ProvingArmsGunBurstMs;
    gun->m_burstMax = ProvingArmsGunBurstMs + 1;
    gun->m_pauseMin = ProvingArmsGunPauseMs;
    gun->m_pauseMax = ProvingArmsGunPauseMs + 1;
    gun->m_value13 = 0.1f;  // degrees a millisecond
    gun->m_firesRockets = true;
    gun->m_rocketTemplate = ProvingArmsGunRocket;
    gun->m_rocketInterval = ProvingArmsGunRocketMs;
    return {ProvingArmsGunTemplate,
            "enemy mounted gun",
            {},
            {{0, false, nullptr},
             {CMeshType, true, mesh},
             {CArmsAnimatedType, true, animated},
             {CArmsActorsCollisionType, true, size},
             {CArmsStatesType, true, states},
             {CArmsAwarenessType, true, senses},
             {CArmsMachineGunAIType, true, gun}}};
}

// The gun's bullet and rocket: pooled shots, the rocket slower and heavier.
std::vector<golfile::STemplate> GunShotRecords()
{
    // At 40 units per second a bullet crosses the gun's 25 units of sight in about 0.6 seconds;
    // the rocket, at 20, needs 1.25, which leaves more time to dodge. Both records set m_bullet
    // and differ only in damage and speed.
    auto bullet = std::static_pointer_cast<CComponentProjectile>(golfile::MakeRecord(CArmsProjectileType));
    bullet->m_damage = ProvingArmsGunBulletDamage;
    bullet->m_speed = 40;  // units per second
    bullet->m_bullet = true;
    auto rocket = std::static_pointer_cast<CComponentProjectile>(golfile::MakeRecord(CArmsProjectileType));
    rocket->m_damage = ProvingArmsGunRocketDamage;
    rocket->m_speed = 20;
    rocket->m_bullet = true;
    return {{ProvingArmsGunBullet, "gun bullet", {}, {{CArmsProjectileType, true, bullet}}},
            {ProvingArmsGunRocket, "gun rocket", {}, {{CArmsProjectileType, true, rocket}}}};
}

// The gunner: the mission's soldier (its records made anew, its rifle and shot the mission's)
// with the states of a gunner getting on, firing from and getting off a gun. Its settings (the
// rifle in hand, the guns usable) are its placement's, as the soldier's are.
golfile::STemplate GunnerRecords()
{
    golfile::STemplate gunner;
    // The soldier is moved out of a freshly made list that is dropped after the loop. The new id
    // below lets the gunner stand in the library beside the soldier.
    for (golfile::STemplate& t : MissionTemplates())
        if (t.id == MissionSoldierTemplate)
            gunner = std::move(t);
    gunner.id = ProvingArmsGunnerTemplate;
    gunner.name = "gunner";
    for (golfile::SComponent& c : gunner.components) {
        if (c.type == CArmsStatesType) {
            // The record is edited in place through its shared pointer, so nothing needs storing
            // back. This relies on MissionTemplates making new records on each call; otherwise the
            // mission's soldier would gain these states too.
            auto states = std::static_pointer_cast<CComponentStateSet>(c.record);
            // The states are appended, which keeps the positions of the soldier's own.
            // "CrouchIdle" and "AttackIdle" must already be among those, and the clips must be in
            // the soldier's model. AttackMachineGun names no next state, so it does not lead on by
            // itself.
            states->m_states.push_back(KeyedClipState("EnterMachineGun", 6, "crouch", false, "CrouchIdle", "key", 0, {}));
            states->m_states.push_back(KeyedClipState("ExitMachineGun", 5, "idle", false, "AttackIdle", "key", 0, {}));
            states->m_states.push_back(KeyedClipState("AttackMachineGun", 11, "crouch", false, "", "key", 0, {}));
        }
    }
    return gunner;
}

} // namespace

std::vector<CContainerPoolEntry> ProvingArmsPools()
{
    // Bullets get the larger pool because they leave every 200 ms during a burst, against one
    // rocket every 3000 ms.
    return {{ProvingArmsGunBullet, -1, 16, 0}, {ProvingArmsGunRocket, -1, 4, 0}};
}

std::vector<golfile::STemplate> ProvingArmsTemplates()
{
    using golfile::MakeRecord;
    auto grenades = std::static_pointer_cast<CComponentPowerUp>(MakeRecord(CPowerUpType));
    // The grenade box brings ammunition for a power and no weapon, unlike the mine box, which
    // names the detonator here.
    grenades->m_weapon = -1;
    grenades->m_power = 1;  // the grenade power
    grenades->m_ammo = ProvingArmsGrenadeBoxCount;
    grenades->m_radius = 1;
    grenades->m_regenerateTime = -1;
    auto mines = std::static_pointer_cast<CComponentPowerUp>(MakeRecord(CPowerUpType));
    mines->m_weapon = SampleDetonatorTemplate;
    mines->m_power = 2;  // the mine power
    mines->m_ammo = ProvingArmsMineBoxCount;
    mines->m_radius = 1;
    mines->m_regenerateTime = -1;
    auto upgrade = std::static_pointer_cast<CComponentUpgradeObject>(MakeRecord(CUpgradeObjectType));
    upgrade->m_points = ProvingArmsUpgradePoints;
    upgrade->m_radius = ProvingArmsUpgradeReach;
    // MissionPickUp is given the type number next to the record, and the two must match:
    // CPowerUpType for both boxes, CUpgradeObjectType for the upgrade.
    std::vector<golfile::STemplate> t = {
        TrapRecords(),
        LauncherRecords(),
        MissionPickUp(ProvingArmsGrenadeBoxTemplate, "grenade box", "pw_grenades.bdae", grenades, CPowerUpType),
        MissionPickUp(ProvingArmsMineBoxTemplate, "mine box", "pw_mines.bdae", mines, CPowerUpType),
        TargetRecords(),
        MissionPickUp(ProvingArmsUpgradeTemplate, "upgrade object", "pw_upgrade.bdae", upgrade, CUpgradeObjectType),
        GunRecords(),
        GunnerRecords()};
    // The shots must be in the library under the ids that the gun record and ProvingArmsPools use.
    for (golfile::STemplate& shot : GunShotRecords())
        t.push_back(std::move(shot));
    return t;
}

std::vector<std::pair<std::string, ov::modelfile::SModelDesc>> ProvingArmsModels()
{
    // The launcher borrows the pick-up cube for its looks only; its template has no pick-up
    // record. The gun's bullet and rocket have no entry because their templates carry no mesh.
    return {{"pw_trap.bdae", TrapModel()},
            {"pw_launcher.bdae", MissionPickUpModel(0.4f, 110, 115, 125)},
            {"pw_grenades.bdae", MissionPickUpModel(0.6f, 50, 90, 40)},
            {"pw_mines.bdae", MissionPickUpModel(0.6f, 120, 30, 30)},
            {"pw_target.bdae", TargetModel()},
            {"pw_upgrade.bdae", MissionPickUpModel(0.5f, 235, 200, 40)},
            {"pw_gun.bdae", GunModel()}};
}

} // namespace sampledata
