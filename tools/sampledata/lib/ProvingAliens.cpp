#include "tools/sampledata/lib/ProvingAliens.h"

#include "game/objects/BossRecords.h"
#include "game/objects/CinematicRecord.h"
#include "game/objects/ComponentRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WorldRecords.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/ProvingEnemies.h"
#include "tools/sampledata/lib/SampleMeshes.h"
#include "tools/sampledata/lib/SamplePowerObject.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "engine/video/CMaterialRendererManager.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace sampledata {

namespace {

std::shared_ptr<CComponentMesh> AlienMesh(const char* file)
{
    auto mesh = std::static_pointer_cast<CComponentMesh>(golfile::MakeRecord(1));
    mesh->m_fileName = file;
    return mesh;
}

// The base of a template that only the level pools make (nothing places it): kept by the
// template, at full size and shown. Without one a pooled object takes the empty base, whose
// scale of 0 leaves it undrawn and out of reach of every shot.
std::shared_ptr<CComponentBase> AlienPooledBase()
{
    auto base = std::static_pointer_cast<CComponentBase>(golfile::MakeRecord(0));
    base->m_scale[0] = base->m_scale[1] = base->m_scale[2] = 1.0f;
    base->m_visible = true;
    return base;
}

ov::modelfile::SNodeDesc AlienNode(const char* name, float x, float y, float z)
{
    ov::modelfile::SNodeDesc node;
    node.id = node.name = name;
    node.position[0] = x;
    node.position[1] = y;
    node.position[2] = z;
    return node;
}

// The clips of "pa_boss.bdae" (ms in the model's time line).
constexpr int BossIdle[2] = {0, 500};
constexpr int BossTaunt[2] = {500, 1300};
constexpr int BossAttack[2] = {1300, 1900};
constexpr int BossDeath[2] = {1900, 1900 + AlienBossDeathMs};
constexpr int BossWalk[2] = {BossDeath[1] + 100, BossDeath[1] + 1100};

// The boss: a violet body with a paler head, two arms whose wrists it turns, and the nodes its
// brain finds by name: the head and chest (kept), the wrists ("bossWristGun", "bossWristHand":
// the telekinesis hand), the muzzles and the tentacle's anchor before its chest. Its front is
// +y. The body bobs in its taunt, leans in its attack, sinks under the floor in its death and
// strides 2 units a second forward in its walk (the root motion that carries the boss).
ov::modelfile::SModelDesc AlienBossModel()
{
    const float h = AlienBossHeight;
    CColouredMesh mesh;
    mesh.Block({-0.7f, -0.5f, 0.0f}, {0.7f, 0.5f, h - 0.5f}, {120, 50, 170}, 40, 20);
    mesh.Block({-0.35f, -0.35f, h - 0.5f}, {0.35f, 0.35f, h}, {190, 120, 230}, 30);
    mesh.Block({-1.1f, -0.2f, 0.9f}, {-0.7f, 0.2f, h - 0.6f}, {90, 40, 130}, 30);
    mesh.Block({0.7f, -0.2f, 0.9f}, {1.1f, 0.2f, h - 0.6f}, {90, 40, 130}, 30);
    mesh.Block({-0.3f, 0.5f, 1.2f}, {0.3f, 0.7f, 1.6f}, {60, 200, 120}, 40);
    ov::modelfile::SModelDesc d = mesh.Model("bossBox", "matBoss", "bossBody", {-1.1f, -0.5f, 0.0f, 1.1f, 0.7f, h});
    for (const ov::modelfile::SNodeDesc& n :
         {AlienNode("bossHead", 0.0f, 0.0f, h - 0.25f), AlienNode("bossWristGun", 0.9f, 0.0f, 1.2f),
          AlienNode("bossWristHand", -0.9f, 0.0f, 1.2f), AlienNode("bossRocket", 0.9f, 0.4f, 1.6f),
          AlienNode("bossChest", 0.0f, 0.0f, 1.4f), AlienNode("bossMuzzle", 0.9f, 0.4f, 1.2f),
          AlienNode("bossAnchor", 0.0f, 0.75f, 1.4f)})
        d.nodes[0].children.push_back(n);
    const float sunk = -h - 0.2f;
    AddNodeMoveKeys(d, "bossMove", "bossBody",
                    {BossIdle[0], BossIdle[1], 900, BossTaunt[1], 1600, BossAttack[1], BossDeath[1], BossWalk[0], BossWalk[1]},
                    {0, 0, 0, 0, 0, 0, 0, 0, 0.4f, 0, 0, 0, 0, 0.3f, 0, 0, 0, 0, 0, 0, sunk, 0, 0, 0, 0, 2.0f, 0});
    d.clips = {{"idle", BossIdle[0], BossIdle[1]},
               {"taunt", BossTaunt[0], BossTaunt[1]},
               {"attack", BossAttack[0], BossAttack[1]},
               {"death", BossDeath[0], BossDeath[1]},
               {"walk", BossWalk[0], BossWalk[1]}};
    return d;
}

// The boss: its model and states (the attack states of type 9, during which the pause between
// attacks does not run: the telekinesis start sends the throw key, the shockwave the blast key),
// health, body, senses, walk and its brain's record.
golfile::STemplate AlienBossRecords()
{
    auto [mesh, animated] = AnimatedModelRecords("pa_boss.bdae", "idle");
    auto states = std::static_pointer_cast<CComponentStateSet>(golfile::MakeRecord(12));
    states->m_initialState = 0;
    states->m_states = {ClipState("Idle", "idle", true, "", 2),
                        ClipState("Wait", "idle", true),
                        ClipState("FollowPlayer", "walk", true),
                        ClipState("Taunt", "taunt", false, "Wait"),
                        ClipState("ChangeWeapon", "idle", true),
                        ClipState("AttackTelekinesisStart", "attack", false, "AttackTelekinesisWait", 9, 200, 2),
                        ClipState("AttackTelekinesisWait", "idle", true, "", 9),
                        ClipState("AttackTelekinesisStop", "attack", false, "Wait", 9),
                        ClipState("AttackShockwave", "attack", false, "Wait", 9, 300, 15),
                        ClipState("Death", "death", false)};
    auto health = HealthWithDeathClip(AlienBossHealth, "death");
    GiveHurtFlash(*health);
    auto senses = std::static_pointer_cast<CComponentAwareness>(golfile::MakeRecord(18));
    senses->m_sightDistance = senses->m_alertSightDistance = AlienBossSight;
    senses->m_sightAngle = 160.0f;
    // Alert, it sees all round: walking back from the player it turns its back on it.
    senses->m_alertSightAngle = 360.0f;
    senses->m_hearingDistance = 10.0f;
    senses->m_closeDistance = 2.0f;
    senses->m_eyeHeightPercent = 90.0f;
    auto motion = std::static_pointer_cast<CComponentMotion>(golfile::MakeRecord(16));
    motion->m_motionNode = "bossBody";
    auto size = std::static_pointer_cast<CComponentActorsCollision>(golfile::MakeRecord(11));
    size->m_radius = 0.9f;
    size->m_height = AlienBossHeight;
    auto brain = std::static_pointer_cast<CComponentAlienBossAI>(golfile::MakeRecord(25));
    brain->m_node1 = "bossHead";
    brain->m_node2 = "bossWristGun";
    brain->m_node3 = "bossWristHand";
    brain->m_node4 = "bossRocket";
    brain->m_node5 = "bossChest";
    brain->m_laserNode = "bossMuzzle";
    brain->m_node7 = "bossAnchor";
    brain->m_repathInterval = 1000;
    brain->m_attackSequence = {{0}, {5}};
    // Phase 1 of the level script guards it from the player's guns.
    CContainerWeaponSet guns;
    guns.m_weapons = {MissionPistol, MissionRifle};
    brain->m_weaponSets = {guns};
    brain->m_droneSlots = 0;
    brain->m_droneTemplate = -1;
    brain->m_rocketTemplate = -1;
    brain->m_bulletTemplate = -1;
    brain->m_dragSpeed = 4;
    brain->m_holdDistance = 2;
    brain->m_jumpPointMinDistance = 100;
    // Woken 21 units from the player and wanting 36, it walks a step back (14 units, as far as
    // the pit's far end lets it) and fights from there.
    brain->m_shootDistance = 40;
    brain->m_preferredDistance = 36;
    brain->m_jumpMinLength = 100;
    brain->m_jumpPointMaxDistance = 0;
    brain->m_jumpCooldown = 100000;
    brain->m_attackInterval = AlienBossAttackPauseMs;
    brain->m_wristTurnSpeed = 360;
    brain->m_shockwaveDamage = AlienBossShockwaveDamage;
    brain->m_shockwaveRadius = AlienBossShockwaveRadius;
    brain->m_closeRange = 2;
    return {AlienBossTemplate,
            "alien boss",
            {},
            {{0, false, nullptr},
             {1, true, mesh},
             {8, true, animated},
             {11, true, size},
             {12, true, states},
             {13, true, health},
             {14, true, MissionTargetable(AlienBossBody, 1.3f)},
             {16, true, motion},
             {18, true, senses},
             {25, true, brain}}};
}

// The crate: its model, the throwable mark (the AI controller lists it for throwers) and its
// flight.
golfile::STemplate AlienCrateRecords()
{
    auto flight = std::static_pointer_cast<CComponentThrowMotion>(golfile::MakeRecord(45));
    flight->m_speed = AlienCrateSpeed;
    flight->m_damage = AlienCrateDamage;
    flight->m_radius = AlienCrateBlast;
    flight->m_elevateDir[2] = 1.0f;
    flight->m_elevateDist = AlienCrateRise;
    flight->m_elevateSpeed = 2;
    // One model for both: no lifted node of its own (a name no node has), so the crate looks
    // the same lying and lifted. An empty name would find the model's unnamed root and hide it.
    flight->m_shownNode = "crate";
    flight->m_hiddenNode = "crateLifted";
    auto size = std::static_pointer_cast<CComponentActorsCollision>(golfile::MakeRecord(11));
    size->m_radius = 0.5f;
    size->m_height = 0.8f;
    auto mark = std::static_pointer_cast<CComponentThrowable>(golfile::MakeRecord(20));
    mark->m_throwableFlag = true;
    return {AlienCrateTemplate,
            "throwable crate",
            {},
            {{0, false, nullptr}, {1, true, AlienMesh("pa_crate.bdae")}, {11, true, size}, {20, true, mark}, {45, true, flight}}};
}

// The spawn manager: its two locations and two waves of one drone each.
golfile::STemplate AlienSpawnRecords()
{
    auto spawns = std::static_pointer_cast<CComponentSpawnManager>(golfile::MakeRecord(74));
    spawns->m_spawnPointIds = {AlienSpawnPoints[0], AlienSpawnPoints[1]};
    CContainerWave first;
    first.m_enemies = {{AlienDroneTemplate, AlienFirstWaveMs, -1}, {-1, 0, -1}};
    first.m_startBelow = 1000;
    CContainerWave second;
    second.m_enemies = {{-1, 0, -1}, {AlienDroneTemplate, 300, -1}};
    second.m_startBelow = AlienSecondWaveBelow;
    spawns->m_waves = {first, second};
    return {AlienSpawnManagerTemplate, "spawn manager", {}, {{0, false, nullptr}, {74, true, spawns}}};
}

// The pit's drone and its shot: the mission's own templates copied, the drone's health and its
// shot's damage lowered (a pistol puts it down in two shots, and the player lives through two
// waves of it and the boss).
std::vector<golfile::STemplate> AlienDroneRecords()
{
    std::vector<golfile::STemplate> made;
    for (const golfile::STemplate& t : MissionTemplates()) {
        if (t.id != MissionDroneTemplate && t.id != MissionDroneShot)
            continue;
        golfile::STemplate copy = t;
        copy.id = t.id == MissionDroneTemplate ? AlienDroneTemplate : AlienDroneShot;
        copy.name = t.id == MissionDroneTemplate ? "pit drone" : "pit drone shot";
        for (golfile::SComponent& c : copy.components) {
            if (c.type == 0) {
                c = {0, true, AlienPooledBase()};
            } else if (c.type == 13) {
                auto health = std::make_shared<CComponentHealth>(*std::static_pointer_cast<CComponentHealth>(c.record));
                health->m_maxHealth = AlienDroneHealth;
                c.record = health;
            } else if (c.type == 50) {
                auto ai = std::make_shared<CComponentDroneAI>(*std::static_pointer_cast<CComponentDroneAI>(c.record));
                ai->m_projectileTemplate = AlienDroneShot;
                c.record = ai;
            } else if (c.type == 30) {
                auto shot = std::make_shared<CComponentProjectile>(*std::static_pointer_cast<CComponentProjectile>(c.record));
                shot->m_damage = AlienDroneShotDamage;
                c.record = shot;
            }
        }
        made.push_back(copy);
    }
    return made;
}

// The boss's entrance: the camera from over the player's shoulder to before the boss (placed
// at the boss's feet, so the keys are relative to it), and near the end the boss woken.
golfile::STemplate AlienCinematicRecords()
{
    auto scene = std::static_pointer_cast<CComponentCinematic>(golfile::MakeRecord(53));
    scene->m_length = AlienCinematicMs;
    scene->m_speed = 1.0f;
    CContainerTrackCinematicCamera camera;
    camera.m_name = "entrance";
    CContainerTrackCinematicCameraEvent from, to;
    from.m_time = 0;
    from.m_position[1] = -22.0f;
    from.m_position[2] = 4.0f;
    from.m_target[2] = 1.5f;
    to.m_time = AlienCinematicMs;
    to.m_position[1] = -6.0f;
    to.m_position[2] = 2.5f;
    to.m_target[2] = 1.8f;
    camera.m_keys = {from, to};
    scene->m_cameraTracks = {camera};
    CContainerTrackCinematicScriptEvent wake;
    wake.m_time = AlienCinematicMs - 100;
    wake.m_script = "function Obj" + std::to_string(AlienCinematicId) + "_0_0_OnScriptEvent() AlienBossEnableAI(" +
                    std::to_string(AlienBossId) + ", true) end";
    CContainerTrackCinematicScript script;
    script.m_events = {wake};
    scene->m_scriptTracks = {script};
    return {AlienCinematicTemplate, "boss entrance", {}, {{0, false, nullptr}, {53, true, scene}}};
}

// The clips of "pa_commander.bdae".
constexpr int CommanderIdle[2] = {0, 500};
constexpr int CommanderRepel[2] = {500, 1100};
constexpr int CommanderStep[2] = {1100, 1500};
constexpr int CommanderDeath[2] = {1500, 2300};

// The commander: a slim teal body, a paler head and its right arm ending in the hand node its
// shots leave from. Its front is +y. It leans into its shot and falls flat in its death.
ov::modelfile::SModelDesc AlienCommanderModel()
{
    const float h = AlienCommanderHeight;
    const std::array<int, 3> body = {AlienCommanderColour[0], AlienCommanderColour[1], AlienCommanderColour[2]};
    CColouredMesh mesh;
    mesh.Block({-0.4f, -0.3f, 0.0f}, {0.4f, 0.3f, h - 0.4f}, body, 30, 15);
    mesh.Block({-0.25f, -0.25f, h - 0.4f}, {0.25f, 0.25f, h}, {120, 230, 210}, 30);
    mesh.Block({0.4f, -0.15f, 1.0f}, {0.65f, 0.6f, 1.3f}, body, 30);
    ov::modelfile::SModelDesc d = mesh.Model("commanderBox", "matCommander", "commanderBody", {-0.4f, -0.3f, 0.0f, 0.65f, 0.6f, h});
    d.nodes[0].children.push_back(AlienNode("cmdHand", 0.52f, 0.7f, 1.15f));
    AddNodeMoveKeys(d, "commanderMove", "commanderBody",
                    {CommanderIdle[0], CommanderIdle[1], 800, CommanderRepel[1], CommanderStep[1], CommanderDeath[1]},
                    {0, 0, 0, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, 0, 0, 0, 0, 0, -h});
    d.clips = {{"idle", CommanderIdle[0], CommanderIdle[1]},
               {"repel", CommanderRepel[0], CommanderRepel[1]},
               {"step", CommanderStep[0], CommanderStep[1]},
               {"death", CommanderDeath[0], CommanderDeath[1]}};
    return d;
}

// The cloak's model: only its two materials, the built-in blend of the vertex colours by a
// material colour, whose alpha the settings give (the cloak's faint, the fade's half).
ov::modelfile::SModelDesc AlienCloakModel()
{
    namespace mf = ov::modelfile;
    mf::SModelDesc d;
    const std::pair<const char*, float> materials[] = {{"AirDistorsionFx", AlienCloakAlpha}, {"AirDistorsionBlendFx", 0.5f}};
    for (const auto& m : materials) {
        mf::SMaterialDesc material;
        material.id = material.name = m.first;
        material.externalEffectFile = "DefaultEffects.bdae";
        material.effectReference =
            "#" + mf::BuiltInTypeNames()[size_t(vantry::video::EMT_UNLIT_NON_TEXTURED_BLEND_MATERIAL_COLOR)];
        d.materials.push_back(material);
        d.materialSettings.push_back({mf::FloatParam("DiffuseColor", 16, 6, {1.0f, 1.0f, 1.0f, m.second})});
    }
    return d;
}

// The commander's simple melee: the "repel" clip's lean, the blow's key at 250 ms and the push's
// at 350 ms.
CContainerState CommanderBlowState()
{
    CContainerState blow = ClipState("SimpleMelee", "repel", false, "Idle", 0, 250, 12);
    CContainerTrackEvent push = blow.m_animations[0].m_gameEventTracks[0].m_events[0];
    push.m_start = 350;
    push.m_end = 351;
    push.m_code = 14;
    blow.m_animations[0].m_gameEventTracks[0].m_events.push_back(push);
    return blow;
}

// The commander: its model and states (the repel key early in "Repel", the strafes a short
// step, the death falling; the blow and push of its simple melee, the step back after it, the
// leap's start and flight, and the throw: the tentacle's key as it starts, the lifted object
// held and dragged, the throw and its end), health with its death clip, body, senses, walk and
// its brain's record. Its attacks, by weights the game's draw of 0 to 65535 cannot pass over:
// the throw of a crate in reach before it, else, once, the range's fire trail sent from its hand
// at a player at least four metres off, else the repelling shot. Its pauses: a leap to the
// nearest jump point its walk cannot reach, or (a quarter of the draws, or with no such point)
// the cloaked strafe.
golfile::STemplate AlienCommanderRecords()
{
    auto [mesh, animated] = AnimatedModelRecords("pa_commander.bdae", "idle");
    auto states = std::static_pointer_cast<CComponentStateSet>(golfile::MakeRecord(12));
    states->m_initialState = 0;
    states->m_states = {ClipState("Idle", "idle", true, "", 2),
                        ClipState("SearchPlayer", "idle", false, "Idle"),
                        ClipState("StrafeLeft", "step", false, "Idle"),
                        ClipState("StrafeRight", "step", false, "Idle"),
                        ClipState("Repel", "repel", false, "Idle", 9, 250, 30),
                        ClipState("StartFireTrail", "repel", false, "Idle", 9, 250, 29),
                        ClipState("Hit", "idle", false, "Idle"),
                        ClipState("Death", "death", false),
                        CommanderBlowState(),
                        ClipState("MoveBack", "step", true),
                        ClipState("StartJump", "idle", false),
                        ClipState("Jump", "idle", true),
                        ClipState("ThrowStart", "repel", false, "ThrowMoveObj", 9, 200, 32),
                        ClipState("ThrowMoveObj", "idle", true, "", 9),
                        ClipState("ThrowObj", "repel", false, "ThrowEnd", 9),
                        ClipState("ThrowEnd", "idle", false, "Idle", 9)};
    auto health = HealthWithDeathClip(AlienCommanderHealth, "death");
    GiveHurtFlash(*health);
    auto senses = std::static_pointer_cast<CComponentAwareness>(golfile::MakeRecord(18));
    senses->m_sightDistance = senses->m_alertSightDistance = AlienCommanderSight;
    senses->m_sightAngle = 200.0f;
    senses->m_alertSightAngle = 300.0f;
    senses->m_hearingDistance = 10.0f;
    senses->m_closeDistance = 1.5f;
    senses->m_eyeHeightPercent = 90.0f;
    auto motion = std::static_pointer_cast<CComponentMotion>(golfile::MakeRecord(16));
    motion->m_motionNode = "commanderBody";
    auto size = std::static_pointer_cast<CComponentActorsCollision>(golfile::MakeRecord(11));
    size->m_radius = 0.5f;
    size->m_height = AlienCommanderHeight;
    auto brain = std::static_pointer_cast<CComponentAlienCommanderAI>(golfile::MakeRecord(23));
    brain->m_throwWeight = 1 << 24;
    brain->m_fireWeight = 1 << 24;
    brain->m_repelWeight = 1;
    brain->m_repelDistance = 2;
    brain->m_throwMinDistance = 4;
    brain->m_throwObjectMinDistance = 2;
    brain->m_throwSearchRadius = 4;
    brain->m_holdDistance = 2;
    brain->m_dragSpeed = 4;
    brain->m_invisibleStrafeWeight = 1 << 14;
    brain->m_jumpWeight = 1 << 24;
    brain->m_jumpDistance = 16;
    brain->m_throwAngle = 45;
    brain->m_attackChance = 0;
    brain->m_lateralRunMin = 2;
    brain->m_lateralRunMax = 4;
    brain->m_followTime = 1000;
    brain->m_throwNode = "cmdHand";
    brain->m_fireMinDistance = 4;
    brain->m_fireObjectTemplate = ProvingFireTrailTemplate;
    brain->m_maxFireObjects = 1;
    brain->m_healthThresholdA = 200;  // never cloaks and runs from damage
    brain->m_revealDamagePercent = 100;
    brain->m_invisibleFadeTime = AlienCloakFadeMs;
    brain->m_invisibleTime = AlienCloakMs;
    brain->m_eventDamage = AlienCommanderBlowDamage;
    brain->m_meleeDamage = 5;
    return {AlienCommanderTemplate,
            "alien commander",
            {},
            {{0, false, nullptr},
             {1, true, mesh},
             {8, true, animated},
             {11, true, size},
             {12, true, states},
             {13, true, health},
             {14, true, MissionTargetable(0.5f, 1.5f)},
             {16, true, motion},
             {18, true, senses},
             {23, true, brain}}};
}

// The commander's repelling shot (a small cyan block), kept ready in the level pools.
golfile::STemplate AlienRepelRecords()
{
    auto shot = std::static_pointer_cast<CComponentProjectile>(golfile::MakeRecord(30));
    shot->m_damage = AlienRepelDamage;
    shot->m_speed = 18;  // units per second
    shot->m_bullet = true;
    return {AlienRepelShot, "repel shot", {}, {{0, true, AlienPooledBase()}, {1, true, AlienMesh("pa_repel.bdae")}, {30, true, shot}}};
}

ov::modelfile::SModelDesc AlienBlockModel(const char* node, const std::array<float, 3>& lo,
                                          const std::array<float, 3>& hi, const std::array<int, 3>& rgb)
{
    CColouredMesh mesh;
    mesh.Block(lo, hi, rgb, 40);
    return mesh.Model(std::string(node) + "Box", std::string("mat_") + node, node, {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]});
}

// A tentacle segment: a green bar along -y from its base joint (the origin) to its tip joint.
ov::modelfile::SModelDesc AlienSegmentModel()
{
    ov::modelfile::SModelDesc d =
        AlienBlockModel("segment", {-0.08f, -AlienTentacleSegment, -0.08f}, {0.08f, 0.0f, 0.08f}, {60, 200, 120});
    d.nodes[0].children.push_back(AlienNode("segBase", 0.0f, 0.0f, 0.0f));
    d.nodes[0].children.push_back(AlienNode("segTip", 0.0f, -AlienTentacleSegment, 0.0f));
    return d;
}

} // namespace

std::vector<golfile::STemplate> ProvingAlienTemplates()
{
    using golfile::MakeRecord;
    auto arm = std::static_pointer_cast<CComponentTentacleAI>(MakeRecord(54));
    arm->m_growSpeed = AlienTentacleSpeed;
    arm->m_segmentBaseNode = "segBase";
    arm->m_segmentTipNode = "segTip";
    auto plane = std::static_pointer_cast<CComponentBuiltinPlane>(MakeRecord(106));
    plane->m_planeFloat1 = 4.0f;
    plane->m_planeFloat2 = 2.0f;
    auto cylinder = std::static_pointer_cast<CComponentBuiltinCylinder>(MakeRecord(107));
    cylinder->m_radius = 0.6f;
    cylinder->m_height = 4.0f;
    std::vector<golfile::STemplate> made = {AlienBossRecords(),
            AlienCrateRecords(),
            {AlienTentacleTemplate, "tentacle", {}, {{0, true, AlienPooledBase()}, {54, true, arm}}},
            {AlienTentacleSegmentTemplate,
             "tentacle segment",
             {},
             {{0, true, AlienPooledBase()}, {1, true, AlienMesh("pa_segment.bdae")}}},
            {AlienTentacleRootTemplate, "tentacle knot", {}, {{0, true, AlienPooledBase()}, {1, true, AlienMesh("pa_knot.bdae")}}},
            AlienSpawnRecords(),
            {AlienSpawnMarkerTemplate, "spawn location", {}, {{0, false, nullptr}, {1, true, AlienMesh("pa_spawn.bdae")}}},
            AlienCinematicRecords(),
            {AlienPlaneTemplate, "pit rim", {}, {{0, false, nullptr}, {1, true, AlienMesh("pa_rim.bdae")}, {106, true, plane}}},
            {AlienPillarTemplate,
             "pillar",
             {},
             {{0, false, nullptr}, {1, true, AlienMesh("pa_pillar.bdae")}, {107, true, cylinder}}}};
    made.push_back(AlienCommanderRecords());
    made.push_back(AlienRepelRecords());
    for (golfile::STemplate& drone : AlienDroneRecords())
        made.push_back(std::move(drone));
    return made;
}

std::vector<std::pair<std::string, ov::modelfile::SModelDesc>> ProvingAlienModels()
{
    return {{"pa_boss.bdae", AlienBossModel()},
            {"pa_commander.bdae", AlienCommanderModel()},
            {"alien_commander_inv_effect.bdae", AlienCloakModel()},
            {"pa_repel.bdae", AlienBlockModel("repel", {-0.12f, -0.12f, -0.12f}, {0.12f, 0.12f, 0.12f}, {90, 240, 255})},
            {"pa_crate.bdae", AlienBlockModel("crate", {-0.4f, -0.4f, 0.0f}, {0.4f, 0.4f, 0.8f}, {150, 100, 50})},
            {"pa_segment.bdae", AlienSegmentModel()},
            {"pa_knot.bdae", AlienBlockModel("knot", {-0.15f, -0.15f, -0.15f}, {0.15f, 0.15f, 0.15f}, {40, 150, 90})},
            {"pa_rim.bdae", AlienBlockModel("rim", {-2.0f, -1.0f, 0.0f}, {2.0f, 1.0f, 0.05f}, {200, 40, 40})},
            {"pa_pillar.bdae", AlienBlockModel("pillar", {-0.6f, -0.6f, 0.0f}, {0.6f, 0.6f, 4.0f}, {140, 140, 150})},
            {"pa_spawn.bdae", AlienBlockModel("spawn", {-0.8f, -0.8f, 0.0f}, {0.8f, 0.8f, 0.06f}, {30, 30, 60})}};
}

} // namespace sampledata
