#include "tools/sampledata/lib/ProvingEnemies.h"

#include "game/objects/BossRecords.h"
#include "game/objects/ComponentRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/NPCRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SampleMeshes.h"
#include "tools/sampledata/lib/SamplePowerObject.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace sampledata {

namespace {

namespace mf = ov::modelfile;

constexpr int CLightType = 10;
constexpr int CAnimatedType = 8;
constexpr int CActorsCollisionType = 11;
constexpr int CStatesType = 12;
constexpr int CHealthType = 13;
constexpr int CTargetableType = 14;
constexpr int CRunScriptType = 17;
constexpr int CAwarenessType = 18;
constexpr int CMechAIType = 26;
constexpr int CJumpType = 27;
constexpr int CMotionType = 16;
constexpr int CProjectileType = 30;
constexpr int CFireTrailType = 46;
constexpr int CLaserTurretType = 51;
constexpr int CNPCWeaponType = 59;
constexpr int CNPCType = 62;
constexpr int CNPCStaticType = 64;
constexpr int CSoundEmitterType = 78;
constexpr int CEffectType = 112;

// A state playing one clip; with a key time, the clip sends game event `keyCode` there.
CContainerState EnemyState(const char* name, int type, const char* clip, bool loop, const char* next = "",
                           int keyAt = -1, int keyCode = 0)
{
    return ClipState(name, clip, loop, next, type, keyAt, keyCode);
}

// A child node of the model's node at `at` (no geometry): a muzzle, an arm, a barrel's end.
mf::SNodeDesc PointNode(const char* name, const std::array<float, 3>& at)
{
    mf::SNodeDesc n;
    n.id = n.name = name;
    for (int i = 0; i < 3; ++i)
        n.position[i] = at[std::size_t(i)];
    return n;
}

std::shared_ptr<CComponentProjectile> Bolt(float damage, int speed)
{
    auto bolt = std::static_pointer_cast<CComponentProjectile>(golfile::MakeRecord(CProjectileType));
    bolt->m_damage = damage;
    bolt->m_speed = speed;
    bolt->m_bullet = true;
    return bolt;
}

std::shared_ptr<CComponentMesh> Mesh(const char* file)
{
    auto mesh = std::static_pointer_cast<CComponentMesh>(golfile::MakeRecord(1));
    mesh->m_fileName = file;
    return mesh;
}

std::shared_ptr<IComponentBase> Health(float points)
{
    auto health = std::static_pointer_cast<CComponentHealth>(golfile::MakeRecord(CHealthType));
    health->m_maxHealth = points;
    GiveHurtFlash(*health);
    return health;
}

std::shared_ptr<IComponentBase> Body(float radius, float height)
{
    auto size = std::static_pointer_cast<CComponentActorsCollision>(golfile::MakeRecord(CActorsCollisionType));
    size->m_radius = radius;
    size->m_height = height;
    return size;
}

// Senses that see all round within `sight` units (the emplacement and the mech turn to what
// they see; they need no cone).
std::shared_ptr<IComponentBase> Senses(float sight)
{
    auto senses = std::static_pointer_cast<CComponentAwareness>(golfile::MakeRecord(CAwarenessType));
    senses->m_sightDistance = senses->m_alertSightDistance = sight;
    senses->m_sightAngle = senses->m_alertSightAngle = 360.0f;
    senses->m_hearingDistance = 0.0f;
    senses->m_closeDistance = 0.0f;
    senses->m_eyeHeightPercent = 80.0f;
    return senses;
}

golfile::STemplate TurretRecords()
{
    auto [mesh, animated] = AnimatedModelRecords("pe_turret.bdae", "idle");
    auto states = std::static_pointer_cast<CComponentStateSet>(golfile::MakeRecord(CStatesType));
    states->m_initialState = 0;
    // Idle (2) until aimed; the attack (9) fires its bolt on game event 0 early in "fire" and
    // goes back to idle; the death (31) sinks the head.
    states->m_states = {EnemyState("Idle", 2, "idle", true), EnemyState("Attack", 9, "fire", false, "Idle", 60, 0),
                        EnemyState("Death", 31, "death", false)};
    auto turret = std::static_pointer_cast<CComponentLaserTurretAI>(golfile::MakeRecord(CLaserTurretType));
    turret->m_projectileTemplate = ProvingTurretBolt;
    turret->m_muzzleTemplate = -1;
    turret->m_node = "peTurretMuzzle";
    turret->m_node2 = "peTurretHead";
    turret->m_muzzleTime = 100;
    turret->m_scatter = 0;
    turret->m_rotationSpeed = ProvingTurretTurnSpeed;
    turret->m_shotsPerPoint = 3;
    turret->m_shotRange = ProvingTurretRange;
    auto hum = std::static_pointer_cast<CComponentSoundEmitter>(golfile::MakeRecord(CSoundEmitterType));
    hum->m_sounds = {ProvingHumSound};
    hum->m_loop = true;
    hum->m_range = ProvingHumRange;
    return {ProvingTurretTemplate,
            "laser turret",
            {},
            {{0, false, nullptr},
             {1, true, mesh},
             {CAnimatedType, true, animated},
             {CActorsCollisionType, true, Body(0.6f, 1.6f)},
             {CStatesType, true, states},
             {CHealthType, true, Health(ProvingTurretHealth)},
             {CTargetableType, true, MissionTargetable(0.7f, 1.5f)},
             {CLaserTurretType, true, turret},
             {CSoundEmitterType, true, hum}}};
}

golfile::STemplate SentryRecords()
{
    auto [mesh, animated] = AnimatedModelRecords("pe_sentry.bdae", "idle");
    auto states = std::static_pointer_cast<CComponentStateSet>(golfile::MakeRecord(CStatesType));
    states->m_initialState = 0;
    // Idle (2) while it looks for the player; the attack (9) fires along the barrel on game
    // event 0; hurt (30) flinches; the death (31) sinks it. It has no shell: no opening,
    // open, closing, touch or close states.
    states->m_states = {EnemyState("Idle", 2, "idle", true), EnemyState("Attack", 9, "fire", false, "Idle", 60, 0),
                        EnemyState("Hurt", 30, "hurt", false, "Idle"), EnemyState("Death", 31, "death", false)};
    auto sentry = std::static_pointer_cast<CComponentNPCStatic>(golfile::MakeRecord(CNPCStaticType));
    sentry->m_projectileTemplate = ProvingTurretBolt;
    sentry->m_muzzleNode = "peSentryMuzzle";
    sentry->m_barrelBaseNode = "peSentryRear";
    sentry->m_contactDamage = float(ProvingTurretBoltDamage);
    return {ProvingSentryTemplate,
            "gun emplacement",
            {},
            {{0, false, nullptr},
             {1, true, mesh},
             {CAnimatedType, true, animated},
             {CActorsCollisionType, true, Body(0.8f, 1.5f)},
             {CStatesType, true, states},
             {CHealthType, true, Health(ProvingSentryHealth)},
             {CTargetableType, true, MissionTargetable(0.8f, 1.3f)},
             {CAwarenessType, true, Senses(ProvingSentrySight)},
             {CNPCStaticType, true, sentry}}};
}

golfile::STemplate MechRecords()
{
    auto [mesh, animated] = AnimatedModelRecords("pe_mech.bdae", "idle");
    auto mech = std::static_pointer_cast<CComponentMechAI>(golfile::MakeRecord(CMechAIType));
    mech->m_attackRange = ProvingMechAttackRange;
    // Fixed bursts and salvos, and rockets always within ProvingMechRocketDistance, guns beyond:
    // what it fires and how long does not hang on the shared random sequence, which the sound
    // engine's threads draw from as well.
    mech->m_burstMin = mech->m_burstMax = 2;
    mech->m_salvoMin = mech->m_salvoMax = 1;
    mech->m_missileChance = 1.0f;
    mech->m_value8 = 3000;  // the time a burst goes on without seeing the target
    mech->m_fireRange = 40;
    mech->m_gunDistance = 0;
    mech->m_missileDistance = ProvingMechRocketDistance;
    mech->m_pitchSpeed = 600.0f;  // the sweep of a burst's aim (ms)
    mech->m_machineGunNodes = {{"peMechGunL", true}, {"peMechGunR", false}};
    mech->m_rocketNodes = {{"peMechPodL", true}, {"peMechPodR", false}};
    mech->m_torsoNode = "peMechArmL";
    mech->m_weaponsNode = "peMechArmR";
    mech->m_rotateAnimSpeed = 1.0f;
    mech->m_torsoYawSpeed = 90.0f;
    mech->m_torsoYawLimit = 80.0f;
    mech->m_followTime = 2000;
    // It walks on its "walk" clip, which carries its body forward.
    auto motion = std::static_pointer_cast<CComponentMotion>(golfile::MakeRecord(CMotionType));
    motion->m_motionNode = "body";
    motion->m_runAnimation = "walk";
    motion->m_runAnimationSpeed = 1.0f;
    // Its code: the death handler of the template (named after its library id) sets the
    // objective that closes the range and puts it on the status line.
    auto code = std::static_pointer_cast<CComponentRunScript>(golfile::MakeRecord(CRunScriptType));
    code->m_script = "function Templ" + std::to_string(ProvingMechTemplate) + "_OnDead(id) SetLevelObjective(\"" +
                     ProvingMechDownObjective + "\") ShowStatusMessage(\"" + ProvingMechDownObjective + "\") end";
    return {ProvingMechTemplate,
            "enemy mech",
            {},
            {{0, false, nullptr},
             {1, true, mesh},
             {CAnimatedType, true, animated},
             {CActorsCollisionType, true, Body(1.0f, 3.0f)},
             {CHealthType, true, Health(ProvingMechHealth)},
             {CTargetableType, true, MissionTargetable(1.1f, 1.8f)},
             {CRunScriptType, true, code},
             {CMotionType, true, motion},
             {CAwarenessType, true, Senses(ProvingMechSight)},
             {CMechAIType, true, mech}}};
}

// The jumper: the mission's soldier with a jump record (the soldier's records are shared with
// it, its squad too).
std::vector<golfile::STemplate> JumperRecords()
{
    golfile::STemplate jumper, rifle;
    for (golfile::STemplate& t : MissionTemplates()) {
        if (t.id == MissionSoldierTemplate)
            jumper = std::move(t);
        else if (t.id == MissionSoldierRifle)
            rifle = std::move(t);
    }
    jumper.id = ProvingJumperTemplate;
    jumper.name = "jumping soldier";
    rifle.id = ProvingJumperRifle;
    rifle.name = "jumping soldier's rifle";
    for (golfile::SComponent& c : rifle.components)
        if (c.type == CNPCWeaponType) {
            auto weapon = std::static_pointer_cast<CComponentNPCWeapon>(c.record);
            weapon->m_maxSpread = 2.0f;
            weapon->m_spreadIncrease = 0.5f;
        }
    for (golfile::SComponent& c : jumper.components)
        if (c.type == CNPCType)
            std::static_pointer_cast<CComponentNPC>(c.record)->m_weaponTemplate = ProvingJumperRifle;
    auto jump = std::static_pointer_cast<CComponentJump>(golfile::MakeRecord(CJumpType));
    CContainerJump entry;
    entry.m_animation = "run";
    entry.m_height = ProvingJumperAngle;
    entry.m_animSpeed = 1.0f;
    jump->m_jumps = {entry};
    // Records go in the order of their types.
    auto at = std::find_if(jumper.components.begin(), jumper.components.end(),
                           [](const golfile::SComponent& c) { return c.type > CJumpType; });
    jumper.components.insert(at, {CJumpType, true, jump});
    return {jumper, rifle};
}

golfile::STemplate FireTrailRecords()
{
    auto trail = std::static_pointer_cast<CComponentFireTrailAI>(golfile::MakeRecord(CFireTrailType));
    trail->m_damage = float(ProvingFireTrailDamage);
    trail->m_speed = ProvingFireTrailSpeed;
    trail->m_partCount = ProvingFireTrailParts;
    return {ProvingFireTrailTemplate,
            "fire trail",
            {},
            {{0, false, nullptr}, {CAwarenessType, true, Senses(0.0f)}, {CFireTrailType, true, trail}}};
}

golfile::STemplate CoolSmokeRecords()
{
    auto smoke = std::static_pointer_cast<CComponentBuiltinEffect>(golfile::MakeRecord(CEffectType));
    smoke->m_effectName = "smoke";
    smoke->m_linkObjectId = -1;
    return {ProvingMechCoolSmoke, "mech cooldown smoke", {}, {{CEffectType, true, smoke}}};
}

golfile::STemplate LampRecords()
{
    auto light = std::static_pointer_cast<CComponentLight>(golfile::MakeRecord(CLightType));
    light->m_lightKind = 0;
    for (int i = 0; i < 3; ++i)
        light->m_color[i] = std::uint8_t(ProvingLampColour[i]);
    light->m_color[3] = 255;
    light->m_range1 = ProvingLampRange / 2.0f;
    light->m_range2 = ProvingLampRange;
    return {ProvingLampTemplate, "range lamp", {}, {{0, false, nullptr}, {CLightType, true, light}}};
}

// --- Models ---

// The turret: a grey plinth and a red head with a dark lens at its front (+y), all on the head's
// node, which turns; the muzzle at the lens. Clips: "idle", "fire" (the head kicked back) and
// "death" (the head sunk into the floor).
mf::SModelDesc TurretModel()
{
    CColouredMesh mesh;
    mesh.Block({-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.9f}, {110, 110, 120}, 40);
    mesh.Block({-0.6f, -0.6f, 0.9f}, {0.6f, 0.6f, 1.5f}, {200, 40, 40}, 50);
    mesh.Block({-0.15f, 0.6f, 1.05f}, {0.15f, 1.0f, 1.35f}, {40, 20, 20}, 30);
    mf::SModelDesc d = mesh.Model("peTurretBox", "matPeTurret", "peTurretHead", {-0.6f, -0.6f, 0.0f, 0.6f, 1.0f, 1.5f});
    d.nodes[0].children.push_back(PointNode("peTurretMuzzle", {0.0f, 1.1f, 1.2f}));
    AddNodeMoveKeys(d, "peTurretMove", "peTurretHead", {0, 500, 600, 800, 1500, 2300},
                    {0, 0, 0, 0, 0, 0, 0, -0.1f, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1.2f});
    d.clips = {{"idle", 0, 500}, {"fire", 500, 1500}, {"death", 1500, 2300}};
    return d;
}

// A bolt: a small bright block about its origin.
mf::SModelDesc BoltModel(const std::array<int, 3>& rgb)
{
    CColouredMesh mesh;
    mesh.Block({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}, rgb, 60);
    return mesh.Model("peBoltBox", "matPeBolt", "peBolt", {-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f});
}

// The emplacement: an olive bunker with a black barrel along +y; the barrel's two ends are its
// rear and muzzle nodes. Clips: "idle", "fire" (a kick back), "hurt" (a shake) and "death"
// (sunk into the floor).
mf::SModelDesc SentryModel()
{
    const float h = ProvingSentryMuzzleHeight;
    CColouredMesh mesh;
    mesh.Block({-0.8f, -0.8f, 0.0f}, {0.8f, 0.8f, 1.5f}, {110, 130, 50}, 50);
    mesh.Block({-0.1f, 0.8f, h - 0.1f}, {0.1f, 1.6f, h + 0.1f}, {25, 25, 25}, 30);
    mf::SModelDesc d = mesh.Model("peSentryBox", "matPeSentry", "peSentry", {-0.8f, -0.8f, 0.0f, 0.8f, 1.6f, 1.5f});
    d.nodes[0].children.push_back(PointNode("peSentryRear", {0.0f, 0.0f, h}));
    d.nodes[0].children.push_back(PointNode("peSentryMuzzle", {0.0f, 1.7f, h}));
    AddNodeMoveKeys(d, "peSentryMove", "peSentry", {0, 500, 600, 800, 1500, 1600, 1700, 2500},
                    {0, 0, 0, 0, 0, 0, 0, -0.1f, 0, 0, 0, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0, 0, 0, -1.5f});
    d.clips = {{"idle", 0, 500}, {"fire", 500, 1500}, {"hurt", 1500, 1700}, {"death", 1700, 2500}};
    return d;
}

// The mech: two legs, a slate body and two arms with guns along +y, all on the node "body";
// the arm nodes hold the gun muzzles and the rocket tubes. Its clips play with the mech still
// but "walk", which carries the body forward; its "fire" and "missiles_pod_fire" clips key
// "fire_L" and "fire_R" (the guns' shots, the rockets).
mf::SModelDesc MechModel()
{
    CColouredMesh mesh;
    const std::array<int, 3> slate = {80, 90, 110}, dark = {45, 50, 60};
    mesh.Block({-0.7f, -0.4f, 0.0f}, {-0.3f, 0.4f, 1.6f}, dark, 30);
    mesh.Block({0.3f, -0.4f, 0.0f}, {0.7f, 0.4f, 1.6f}, dark, 30);
    mesh.Block({-0.9f, -0.7f, 1.6f}, {0.9f, 0.7f, 2.8f}, slate, 50);
    mesh.Block({-1.4f, -0.3f, 1.9f}, {-0.9f, 1.3f, 2.4f}, dark, 30);
    mesh.Block({0.9f, -0.3f, 1.9f}, {1.4f, 1.3f, 2.4f}, dark, 30);
    mf::SModelDesc d = mesh.Model("peMechBox", "matPeMech", "body", {-1.4f, -0.7f, 0.0f, 1.4f, 1.3f, 2.8f});
    for (const char* side : {"L", "R"}) {
        const float x = side[0] == 'L' ? -1.15f : 1.15f;
        mf::SNodeDesc arm = PointNode((std::string("peMechArm") + side).c_str(), {x, 0.0f, 2.15f});
        arm.children.push_back(PointNode((std::string("peMechGun") + side).c_str(), {0.0f, 1.4f, 0.0f}));
        arm.children.push_back(PointNode((std::string("peMechPod") + side).c_str(), {0.0f, 0.0f, 0.5f}));
        d.nodes[0].children.push_back(arm);
    }
    // The body stays put but in "walk", which carries it ProvingMechStride forward (+y), and in
    // "turn_left" and "turn_right", which turn it a quarter about its up axis (the brain turns
    // the mech by the body's turn).
    const std::vector<std::int32_t> keys = {0, 500, 900, 1200, 1600, 1999, 2000, 2399, 2400, 2800, 2801, 3600};
    std::vector<float> positions(keys.size() * 3, 0.0f);
    positions[positions.size() - 2] = ProvingMechStride;
    AddNodeMoveKeys(d, "peMechStill", "body", keys, positions);
    // Quaternions (x, y, z, w): the engine turns a negative angle about z to the left, which
    // the brain, taking the body's turn away from the model, gives the mech.
    std::vector<float> turns;
    const float half = 0.70710678f;
    for (std::int32_t t : keys) {
        const float z = t == 1999 ? -half : t == 2399 ? half : 0.0f;
        turns.insert(turns.end(), {0.0f, 0.0f, z, z != 0.0f ? half : 1.0f});
    }
    d.segments.back().vectors.push_back(mf::KeysF32(turns, 4));
    mf::SAnimationDesc turn;
    turn.id = "peMechTurn";
    mf::SChannelDesc rotation;
    rotation.target = "body";
    rotation.type = 5;  // a quaternion per key
    rotation.outputIndex = 2;
    rotation.componentCount = 4;
    turn.channels.push_back(rotation);
    d.animations.push_back(turn);
    d.clips = {{"idle", 0, 500},           {"fire", 500, 900},          {"missiles_pod_extension", 900, 1200},
               {"missiles_pod_fire", 1200, 1600}, {"turn_left", 1600, 1999}, {"turn_right", 2000, 2399},
               {"hurt", 2400, 2800},        {"walk", 2801, 3600}};
    d.eventEncoding = 4;
    d.events = {{600, {"fire_L"}}, {750, {"fire_R"}}, {1300, {"fire_L"}}, {1450, {"fire_R"}}};
    return d;
}

// A fire part: a flat orange-red plate on its origin.
mf::SModelDesc FireModel()
{
    CColouredMesh mesh;
    mesh.Block({-0.4f, -0.4f, 0.0f}, {0.4f, 0.4f, 0.3f}, {240, 90, 20}, 60);
    return mesh.Model("peFireBox", "matPeFire", "peFire", {-0.4f, -0.4f, 0.0f, 0.4f, 0.4f, 0.3f});
}

} // namespace

std::vector<golfile::STemplate> ProvingEnemyTemplates()
{
    auto shot = [](int id, const char* name, float damage, int speed) {
        return golfile::STemplate{id, name, {}, {{1, true, Mesh("pe_mech_shot.bdae")}, {CProjectileType, true, Bolt(damage, speed)}}};
    };
    std::vector<golfile::STemplate> t = {
        TurretRecords(),
        {ProvingTurretBolt, "turret bolt", {},
         {{1, true, Mesh("pe_bolt.bdae")}, {CProjectileType, true, Bolt(ProvingTurretBoltDamage, ProvingBoltSpeed)}}},
        SentryRecords(),
        MechRecords(),
        shot(ProvingMechGunShot, "mech gun shot", ProvingMechShotDamage, 40),
        shot(ProvingMechRocket, "mech rocket", 2 * ProvingMechShotDamage, 25),
        {ProvingMechMuzzleFlash, "mech muzzle flash", {}, {{1, true, Mesh("muzzle_flash.bdae")}}},
        CoolSmokeRecords(),
        FireTrailRecords(),
        {ProvingFirePart, "fire part", {}, {{1, true, Mesh("pe_fire.bdae")}}},
        LampRecords()};
    for (golfile::STemplate& jumper : JumperRecords())
        t.push_back(std::move(jumper));
    return t;
}

std::vector<std::pair<std::string, ov::modelfile::SModelDesc>> ProvingEnemyModels()
{
    return {{"pe_turret.bdae", TurretModel()},     {"pe_bolt.bdae", BoltModel({255, 60, 60})},
            {"pe_sentry.bdae", SentryModel()},     {"pe_mech.bdae", MechModel()},
            {"pe_mech_shot.bdae", BoltModel({255, 220, 80})}, {"pe_fire.bdae", FireModel()}};
}

} // namespace sampledata
