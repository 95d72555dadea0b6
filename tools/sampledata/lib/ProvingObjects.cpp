#include "tools/sampledata/lib/ProvingObjects.h"
#include "tools/sampledata/lib/SamplePowerObject.h"

#include "game/objects/ComponentRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/WeaponRecords.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SampleMeshes.h"

#include <array>
#include <cstdint>
#include <memory>

namespace sampledata {

namespace {

// The record types of the jump pad's and the teleport's components.
constexpr int CJumpPadType = 76;
constexpr int CTeleportType = 77;
constexpr int CDamageEmitterType = 81;
constexpr int CCannonAIType = 52;
constexpr int CHealthType = 13;
constexpr int CTargetableType = 14;
constexpr int CProjectileType = 30;
constexpr int CAnimatedType = 8;
constexpr int CCollisionType = 9;
constexpr int CStatesType = 12;
constexpr int CMotionType = 16;
constexpr int CElevatorType = 75;
constexpr int CDoorType = 73;
constexpr int CZonesLinkType = 90;
constexpr int CMachineGunAIType = 55;
constexpr int CWeaponType = 58;

std::shared_ptr<CComponentMesh> ProvingMesh(const char* file)
{
    auto mesh = std::static_pointer_cast<CComponentMesh>(golfile::MakeRecord(1));
    mesh->m_fileName = file;
    return mesh;
}

// A plate of 2 x 2 x 0.1 units standing on its origin, in one flat colour.
ov::modelfile::SModelDesc ProvingPlate(const std::array<int, 3>& rgb, float half = 1.0f)
{
    CColouredMesh mesh;
    mesh.Block({-half, -half, 0.0f}, {half, half, 0.1f}, rgb, 40);
    return mesh.Model("plateBox", "matPlate", "plate", {-half, -half, 0.0f, half, half, 0.1f});
}

// The cannon: a slate block 1.2 wide and 1.4 high with a barrel along -x; its origin is the
// barrel's height (ProvingCannonHeight over its base), where its rockets leave.
ov::modelfile::SModelDesc ProvingCannon()
{
    const float base = -ProvingCannonHeight;
    CColouredMesh mesh;
    mesh.Block({-0.6f, -0.6f, base}, {0.6f, 0.6f, base + 1.4f}, {70, 80, 95}, 40);
    mesh.Block({-1.6f, -0.15f, -0.15f}, {-0.6f, 0.15f, 0.15f}, {40, 45, 55}, 40);
    return mesh.Model("cannonBox", "matCannon", "cannon", {-1.6f, -0.6f, base, 0.6f, 0.6f, base + 1.4f});
}

// The rocket: a small bright orange block about its origin.
ov::modelfile::SModelDesc ProvingRocket()
{
    CColouredMesh mesh;
    mesh.Block({-0.2f, -0.1f, -0.1f}, {0.2f, 0.1f, 0.1f}, {255, 140, 30}, 80);
    return mesh.Model("rocketBox", "matRocket", "rocket", {-0.2f, -0.1f, -0.1f, 0.2f, 0.1f, 0.1f});
}

// The elevator's platform, on its origin, and its clips: "idle" (0 to 500 ms), "close" and
// "open" (ProvingElevatorDoorMs each). The platform has no doors: its clips keep it still and
// time the states that wait for them.
ov::modelfile::SModelDesc ProvingElevator()
{
    const float x = ProvingElevatorWidth / 2.0f, y = ProvingElevatorLength / 2.0f;
    CColouredMesh mesh;
    mesh.Block({-x, -y, 0.0f}, {x, y, ProvingElevatorThickness}, {70, 130, 210}, 50);
    ov::modelfile::SModelDesc d =
        mesh.Model("elevatorBox", "matElevator", "elevator", {-x, -y, 0.0f, x, y, ProvingElevatorThickness});
    const std::int32_t close = 500 + ProvingElevatorDoorMs;
    const std::int32_t open = close + ProvingElevatorDoorMs;
    AddNodeMoveKeys(d, "elevatorStill", "elevator", {0, 500, close, open}, std::vector<float>(12, 0.0f));
    d.clips = {{"idle", 0, 500}, {"close", 500, close}, {"open", close, open}};
    return d;
}

// The door: its panel on its origin, lying along x, and its clips "shut" and "wide" (the panel
// down and up, 500 ms each) and "open" and "close" (ProvingDoorMs each, rising ProvingDoorHeight
// less a tenth and coming down again).
ov::modelfile::SModelDesc ProvingDoor()
{
    const float x = ProvingDoorWidth / 2.0f, h = ProvingDoorHeight;
    CColouredMesh mesh;
    mesh.Block({-x, -0.1f, 0.0f}, {x, 0.1f, h}, {170, 60, 40}, 50);
    ov::modelfile::SModelDesc d = mesh.Model("doorBox", "matDoor", "door", {-x, -0.1f, 0.0f, x, 0.1f, h});
    const std::int32_t open = 500 + ProvingDoorMs, wide = open + 500, close = wide + ProvingDoorMs;
    const float up = h - 0.1f;
    AddNodeMoveKeys(d, "doorMove", "door", {0, 500, open, wide, close},
                    {0, 0, 0, 0, 0, 0, 0, 0, up, 0, 0, up, 0, 0, 0});
    d.clips = {{"shut", 0, 500}, {"open", 500, open}, {"wide", open, wide}, {"close", wide, close}};
    return d;
}

// The ledge the elevator rises to: a teal block of ProvingLedgeSize standing on its origin,
// its top lighter, so that the player sees the step it rides up to.
ov::modelfile::SModelDesc ProvingLedge()
{
    const float x = ProvingLedgeSize[0] / 2.0f, y = ProvingLedgeSize[1] / 2.0f, h = ProvingLedgeSize[2];
    CColouredMesh mesh;
    mesh.Block({-x, -y, 0.0f}, {x, y, h}, {ProvingLedgeColour[0], ProvingLedgeColour[1], ProvingLedgeColour[2]}, 45, 20);
    return mesh.Model("ledgeBox", "matLedge", "ledge", {-x, -y, 0.0f, x, y, h});
}

// The mounted gun: a grey pedestal and an olive housing with its barrel along +y, all on the
// body's node "gunBody" (which the gun turns), the barrel's mouth "muzzle" and the gunner's
// camera "gunEye" behind the housing, level along +y; its clips "idle" (still) and "fire" (the
// body kicked back 5 cm and home again).
ov::modelfile::SModelDesc ProvingMountedGun()
{
    namespace mf = ov::modelfile;
    CColouredMesh mesh;
    mesh.Block({-0.3f, -0.3f, 0.0f}, {0.3f, 0.3f, 1.0f}, {90, 95, 100}, 40);
    mesh.Block({-0.35f, -0.5f, 1.0f}, {0.35f, 0.4f, 1.35f}, {90, 110, 50}, 40);
    mesh.Block({-0.08f, 0.4f, 1.1f}, {0.08f, ProvingGunBarrel, 1.26f}, {40, 50, 30}, 40);
    mf::SModelDesc d = mesh.Model("gunBox", "matGun", "gunBody", {-0.35f, -0.5f, 0.0f, 0.35f, ProvingGunBarrel, 1.35f});
    AddGunMuzzleEyeAndKick(d, "gun", ProvingGunBarrel, 1.18f, 1.0f, ProvingGunEyeHeight, 0.05f);
    return d;
}

// The grunt: the soldiers' figure and clips under the jet-pack soldier's brain. Its attack
// shoots on game event 1 early in "fire"; its death clip ends its death (event 18, argument 2).
golfile::STemplate ProvingGruntRecords()
{
    auto [mesh, animated] = AnimatedModelRecords("soldier.bdae", "idle");
    auto states = std::static_pointer_cast<CComponentStateSet>(golfile::MakeRecord(CStatesType));
    states->m_initialState = 0;
    states->m_states = {ClipState("Idle", "idle", true, "", 2),
                        ClipState("AttackIdle", "idle", true),
                        ClipState("Attack", "fire", false, "AttackIdle", 0, 40, 1),
                        ClipState("Run", "run", true),
                        ClipState("Walk", "run", true),
                        ClipState("ToLowCover", "crouch", false, "WaitCover"),
                        ClipState("WaitCover", "crouch", true),
                        ClipState("FromLowCover", "idle", false, "AttackIdle"),
                        ClipState("Recharge", "idle", false, "AttackIdle"),
                        ClipState("NullStrafe", "idle", true),
                        ClipState("DeadAir", "death", false),
                        ClipState("Death", "death", false, "", 31, 380, 18, 2)};
    states->m_states.back().m_filterMask = 1;  // the normal death (not an explosion's)
    auto health = std::static_pointer_cast<CComponentHealth>(golfile::MakeRecord(CHealthType));
    health->m_maxHealth = ProvingGruntHealth;
    GiveHurtFlash(*health);
    auto targetable = MissionTargetable(0.5f, 0.9f);
    CContainerCapsule chest = targetable->m_bodies[0];
    chest.m_radius = 0.4f;
    chest.m_position[2] = 1.6f;
    targetable->m_bodies.push_back(chest);
    auto motion = std::static_pointer_cast<CComponentMotion>(golfile::MakeRecord(CMotionType));
    motion->m_motionNode = "soldier";
    motion->m_runAnimation = "run";
    motion->m_runAnimationSpeed = 1.0f;
    auto senses = std::static_pointer_cast<CComponentAwareness>(golfile::MakeRecord(18));
    senses->m_sightDistance = senses->m_alertSightDistance = ProvingGruntSight;
    senses->m_sightAngle = 140.0f;
    senses->m_alertSightAngle = 220.0f;
    senses->m_hearingDistance = 12.0f;
    senses->m_closeDistance = 2.0f;
    senses->m_eyeHeightPercent = 90.0f;
    auto size = std::static_pointer_cast<CComponentActorsCollision>(golfile::MakeRecord(11));
    size->m_radius = 0.4f;
    size->m_height = 1.8f;
    auto brain = std::static_pointer_cast<CComponentGruntAI>(golfile::MakeRecord(21));
    brain->m_grenadeTemplate = -1;
    brain->m_projectileTemplate = MissionSoldierShot;
    brain->m_rightFireNode = "rightHand";
    brain->m_leftFireNode = "rightHand";
    brain->m_scatterHorizontal = 2;
    brain->m_scatterVertical = 2;
    brain->m_coverWaitMin = 800;
    brain->m_coverWaitMax = 1600;
    brain->m_idleChance = 0;
    brain->m_attackCooldown = 1500;
    brain->m_runStopDistance = 1;
    brain->m_coverDistance = 30;  // it fights from where it stands within this, rather than closing in
    return {ProvingGruntTemplate,
            "grunt",
            {},
            {{0, false, nullptr},
             {1, true, mesh},
             {CAnimatedType, true, animated},
             {11, true, size},
             {CStatesType, true, states},
             {CHealthType, true, health},
             {CTargetableType, true, targetable},
             {CMotionType, true, motion},
             {18, true, senses},
             {21, true, brain}}};
}

// The elevator: its platform model and clips, the states its brain plays (closing leads into
// the ride, opening into the wait at the end), the free move that carries it and its record.
golfile::STemplate ProvingElevatorRecords()
{
    auto [mesh, animated] = AnimatedModelRecords("elevator.bdae", "idle");
    auto states = std::static_pointer_cast<CComponentStateSet>(golfile::MakeRecord(CStatesType));
    states->m_initialState = 0;
    states->m_states = {ClipState("Idle", "idle", true),
                        ClipState("Closing", "close", false, "InUse"),
                        ClipState("InUse", "idle", true),
                        ClipState("Called", "idle", true),
                        ClipState("Opening", "open", false, "DestEnd"),
                        ClipState("DestEnd", "idle", true),
                        ClipState("Lock", "idle", true)};
    auto lift = std::static_pointer_cast<CComponentElevatorAI>(golfile::MakeRecord(CElevatorType));
    lift->m_startWaypoint = ProvingElevatorStart;
    lift->m_endWaypoint = ProvingElevatorEnd;
    lift->m_speed = ProvingElevatorSpeed;
    return {ProvingElevatorTemplate,
            "elevator",
            {},
            {{0, false, nullptr},
             {1, true, mesh},
             {CAnimatedType, true, animated},
             {CCollisionType, false, nullptr},
             {CStatesType, true, states},
             {CMotionType, true, golfile::MakeRecord(CMotionType)},
             {CElevatorType, true, lift}}};
}

// The door: its panel, the states its brain plays (shut and wide at rest, rising and coming
// down moving), the distance it opens at and the zones it joins.
golfile::STemplate ProvingDoorRecords()
{
    auto [mesh, animated] = AnimatedModelRecords("proving_door.bdae", "shut");
    auto states = std::static_pointer_cast<CComponentStateSet>(golfile::MakeRecord(CStatesType));
    states->m_initialState = 0;
    states->m_states = {ClipState("Closed", "shut", true, "", 1), ClipState("Opening", "open", false, "Open", 20),
                        ClipState("Open", "wide", true, "", 0), ClipState("Closing", "close", false, "Closed", 20)};
    auto door = std::static_pointer_cast<CComponentDoorAI>(golfile::MakeRecord(CDoorType));
    door->m_openDistance = ProvingDoorOpenDistance;
    auto link = std::static_pointer_cast<CComponentZonesLink>(golfile::MakeRecord(CZonesLinkType));
    link->m_zoneA = ProvingDoorZoneA;
    link->m_zoneB = ProvingDoorZoneB;
    link->m_portalFlag = true;
    link->m_reserved1 = link->m_reserved2 = -1;
    return {ProvingDoorTemplate,
            "door",
            {},
            {{0, false, nullptr},
             {1, true, mesh},
             {CAnimatedType, true, animated},
             {CCollisionType, false, nullptr},
             {CStatesType, true, states},
             {CDoorType, true, door},
             {CZonesLinkType, true, link}}};
}

// The mounted gun: its model and clips, the states its weapon plays ("Idle", and "Fire" with
// the fire key early in its clip), the gun body's limits and its weapon, which fires the
// player's shot from the barrel's mouth. Its interactive record is the placement's.
golfile::STemplate ProvingMountedGunRecords()
{
    auto [mesh, animated] = AnimatedModelRecords("mounted_gun.bdae", "idle");
    auto states = std::static_pointer_cast<CComponentStateSet>(golfile::MakeRecord(CStatesType));
    states->m_initialState = 0;
    states->m_states = {ClipState("Idle", "idle", true, "", 2), ClipState("Fire", "fire", false, "Idle", 9, 10, 0)};
    auto ai = std::static_pointer_cast<CComponentMachineGunAI>(golfile::MakeRecord(CMachineGunAIType));
    ai->m_fireNode = "gunBody";
    ai->m_yawSpeed = ProvingGunYawLimit;
    ai->m_pitchMin = -10.0f;
    ai->m_pitchMax = 30.0f;
    auto weapon = SeatedGunWeapon("mounted gun", ProvingGunRounds, 150);
    return {ProvingGunTemplate,
            "mounted gun",
            {},
            {{0, false, nullptr},
             {1, true, mesh},
             {CAnimatedType, true, animated},
             {CStatesType, true, states},
             {CMachineGunAIType, true, ai},
             {56, false, nullptr},
             {CWeaponType, true, weapon}}};
}

} // namespace

std::vector<golfile::STemplate> ProvingTemplates()
{
    using golfile::MakeRecord;
    auto pad = std::static_pointer_cast<CComponentJumpPad>(MakeRecord(CJumpPadType));
    pad->m_radius = ProvingJumpPadRadius;
    pad->m_angle = ProvingJumpPadAngle;
    pad->m_targetWaypoint = ProvingJumpPadTarget;
    auto teleport = std::static_pointer_cast<CComponentTeleport>(MakeRecord(CTeleportType));
    teleport->m_range = ProvingTeleportRange;
    teleport->m_targetId = ProvingTeleportExitId;
    auto vent = std::static_pointer_cast<CComponentDamageEmitter>(MakeRecord(CDamageEmitterType));
    vent->m_damagePerSecond = ProvingGasVentDamage;
    vent->m_radius = ProvingGasVentRadius;
    vent->m_duration = ProvingGasVentMs;
    auto cannonHealth = std::static_pointer_cast<CComponentHealth>(MakeRecord(CHealthType));
    cannonHealth->m_maxHealth = ProvingCannonHealth;
    GiveHurtFlash(*cannonHealth);
    auto rocket = std::static_pointer_cast<CComponentProjectile>(MakeRecord(CProjectileType));
    rocket->m_damage = ProvingCannonRocketDamage;
    rocket->m_speed = ProvingCannonRocketSpeed;
    rocket->m_bullet = true;
    rocket->m_hitRadius = ProvingCannonRocketReach;
    auto rocketMesh = ProvingMesh("cannon_rocket.bdae");
    return {{ProvingJumpPadTemplate,
             "jump pad",
             {},
             {{0, false, nullptr}, {1, true, ProvingMesh("jump_pad.bdae")}, {CJumpPadType, true, pad}}},
            {ProvingTeleportTemplate,
             "teleport",
             {},
             {{0, false, nullptr}, {1, true, ProvingMesh("teleport.bdae")}, {CTeleportType, true, teleport}}},
            {ProvingTeleportExitTemplate,
             "teleport exit",
             {},
             {{0, false, nullptr}, {1, true, ProvingMesh("teleport_exit.bdae")}}},
            {ProvingGasVentTemplate,
             "gas vent",
             {},
             {{0, false, nullptr}, {1, true, ProvingMesh("gas_vent.bdae")}, {CDamageEmitterType, true, vent}}},
            {ProvingCannonTemplate,
             "cannon",
             {},
             {{0, false, nullptr},
              {1, true, ProvingMesh("cannon.bdae")},
              {CHealthType, true, cannonHealth},
              {CTargetableType, true, MissionTargetable(ProvingCannonBody, 0.3f)},
              {CCannonAIType, true, golfile::MakeRecord(CCannonAIType)}}},
            {ProvingCannonRocket, "cannon rocket", {}, {{1, true, rocketMesh}, {CProjectileType, true, rocket}}},
            ProvingElevatorRecords(),
            ProvingGruntRecords(),
            ProvingDoorRecords(),
            ProvingMountedGunRecords()};
}

std::vector<std::pair<std::string, ov::modelfile::SModelDesc>> ProvingModels()
{
    return {{"jump_pad.bdae", ProvingPlate({40, 200, 90})},
            {"teleport.bdae", ProvingPlate({150, 60, 210}, ProvingTeleportHalfSide)},
            {"teleport_exit.bdae", ProvingPlate({200, 170, 230})},
            {"gas_vent.bdae", ProvingPlate({170, 130, 30})},
            {"cannon.bdae", ProvingCannon()},
            {"cannon_rocket.bdae", ProvingRocket()},
            {"elevator.bdae", ProvingElevator()},
            {"proving_door.bdae", ProvingDoor()},
            {"proving_ledge.bdae", ProvingLedge()},
            {"mounted_gun.bdae", ProvingMountedGun()}};
}

} // namespace sampledata
