/*
 * Builds a test arena in memory from one set of options: a library of object templates and a level
 * that places instances of them. WriteArena runs both halves, which pass nothing to each other:
 * they agree through shared template and instance ids and through ArenaCrates and ArenaCellSide,
 * which each half works out again from the same options. Navigation holes, collision boxes, cover
 * points and jump points therefore line up only while both halves get equal options. A template
 * lists its components as number, flag and data; where the flag is false the data is null, and
 * ArenaLevel supplies such parts with each object it places.
 */
#include "tools/arenafile/lib/ArenaWriter.h"

#include "game/objects/ComponentRecords.h"
#include "tools/golfile/lib/GolWriter.h"

#include <cmath>
#include <iterator>
#include <memory>

using vantry::core::vector3df;

namespace arenafile {

namespace {

constexpr float ArenaPi = 3.14159265f;

// States start out looping. KindStates and the turret, static shooter and door templates clear the
// flag on the states that play once; the soldier's and grunt's states keep it, even those that
// name a next state.
CContainerState ArenaState(const char* name, int type = 0, int keyB = 0, const char* next = "")
{
    CContainerState s;
    s.m_name = name;
    s.m_type = type;
    s.m_loop = true;
    s.m_filterKeyB = keyB;
    s.m_nextState = next;
    return s;
}

// RollL and RollR share type 24 and differ by filter key B, 1 for left and 2 for right, so the two
// keys must stay distinct.
std::shared_ptr<CComponentStateSet> SoldierStates()
{
    auto r = std::make_shared<CComponentStateSet>();
    // The one-shot states lead on to the state that follows them (the loader's stand-in for
    // the animations plays them for a moment); the death is the normal one (flag 1).
    r->m_states = {ArenaState("Idle"),        ArenaState("AttackIdle"), ArenaState("Attack", 0, 0, "AttackIdle"),
                   ArenaState("Run"),         ArenaState("RunCover"),   ArenaState("RunCoverFast"),
                   ArenaState("NearForward"), ArenaState("StrafeLeft"), ArenaState("StrafeRight"),
                   ArenaState("RollL", 24, 1, "AttackIdle"), ArenaState("RollR", 24, 2, "AttackIdle"),
                   ArenaState("CrouchIdle", 11), ArenaState("GetDown", 6, 0, "CrouchIdle"),
                   ArenaState("GetUp", 5, 0, "AttackIdle"), ArenaState("Death", 31)};
    // Index 11 is CrouchIdle, counted from zero in the list above. A state inserted or removed
    // before it would move this key to another state without an error.
    r->m_states[11].m_filterKeyA = 1;  // the crouched pose
    // Reaches Death by its place, so Death has to stay the last entry of the list.
    r->m_states.back().m_filterMask = 1;
    return r;
}

// ToLowCover is the one state here that names a follower, WaitCover. As with the soldier, the last
// line finds Death by position, so new states go before it.
std::shared_ptr<CComponentStateSet> GruntStates()
{
    auto r = std::make_shared<CComponentStateSet>();
    r->m_states = {ArenaState("Idle", 2),    ArenaState("AttackIdle"), ArenaState("Attack"),
                   ArenaState("Run"),        ArenaState("Walk"),       ArenaState("ThrowGrenade"),
                   ArenaState("ToLowCover", 0, 0, "WaitCover"),        ArenaState("WaitCover"),
                   ArenaState("FromLowCover"), ArenaState("Recharge"), ArenaState("NullStrafe"),
                   ArenaState("DeadAir"),    ArenaState("Death", 31)};
    r->m_states.back().m_filterMask = 1;  // the normal death, as the soldier's
    return r;
}

// Sight reaches as far as the value passed in, which the callers set to the room's side: with a
// side of 2000 an enemy sees 2000 units and hears 400. A corner-to-corner line is about 1.41 sides
// and so lies beyond sight. The close distance stays at 200 whatever the size.
std::shared_ptr<CComponentAwareness> Senses(float size)
{
    auto r = std::make_shared<CComponentAwareness>();
    r->m_sightDistance = r->m_alertSightDistance = size;
    r->m_sightAngle = 140.0f;
    r->m_alertSightAngle = 180.0f;
    r->m_hearingDistance = 0.2f * size;
    r->m_closeDistance = 200.0f;
    r->m_eyeHeightPercent = 90.0f;
    return r;
}

// Each call makes a new object, so the drone, commander, boss and mech templates can raise or
// lower the maximum on theirs without changing another template's health.
std::shared_ptr<CComponentHealth> Health()
{
    auto r = std::make_shared<CComponentHealth>();
    r->m_maxHealth = 100.0f;
    return r;
}

// Most distances are fractions of the room's side, so they keep their proportion to the rings on
// which ArenaLevel places things: with a side of 2000 the preferred range is 600, the cover
// distance 600 and the interactive distance 400. Parts 0 and 63 carry no data here; ArenaLevel
// gives them to each placed soldier.
golfile::STemplate SoldierTemplate(const SArenaOptions& o)
{
    auto body = std::make_shared<CComponentNPC>();
    body->m_team = 2;
    // The rifle template enters the library only with everyKind, so without that option the
    // soldier must not refer to it.
    body->m_weaponTemplate = o.everyKind ? SOLDIER_RIFLE_TEMPLATE : -1;
    if (o.everyKind)
        body->m_rightWeaponNode = "rightHand";  // the body has no model: the rifle stays at its feet
    body->m_rocketLauncherTemplate = -1;
    body->m_grenadeTemplate = -1;
    body->m_droneTemplate = -1;
    body->m_preferredRange = 0.3f * o.size;
    body->m_nearDistance = 300.0f;
    body->m_runWithoutFacingDistance = 0.35f * o.size;
    body->m_coverDistance = 0.3f * o.size;
    body->m_interactiveDistance = 0.2f * o.size;
    body->m_lineOfFireSteps = 3;
    body->m_lineOfFireOffsetScale = 10.0f;
    body->m_lineOfFireChance = 30;
    body->m_rollChance = 20;
    body->m_rangedAttackChance = 100;
    body->m_repositionChance = 50;
    auto brain = std::make_shared<CComponentAI>();
    brain->m_isTactical = true;
    brain->m_hasRangeAttack = true;
    brain->m_useCoversForAttack = true;
    brain->m_goal = -1;
    auto squad = std::make_shared<CComponentEnemyGroup>();
    // The same id is used by the AI group record in ArenaLevel and by the waves in
    // SpawnerTemplate. All three must match for placed and spawned soldiers to belong to one
    // squad.
    squad->m_groupId = ARENA_SQUAD;
    squad->m_assignPlayerTarget = true;
    return {SOLDIER_TEMPLATE,
            "arena_soldier",
            {},
            {{0, false, nullptr},
             {12, true, SoldierStates()},
             {13, true, Health()},
             {16, true, std::make_shared<CComponentMotion>()},
             {18, true, Senses(o.size)},
             {29, true, squad},
             {62, true, body},
             {63, false, nullptr},
             {65, true, brain}}};
}

// The grenade template named here is written to the library whatever the options are. How many
// grenades a placed grunt carries is not set here but in part 22, which ArenaLevel fills for each
// one.
golfile::STemplate GruntTemplate(const SArenaOptions& o)
{
    auto grunt = std::make_shared<CComponentGruntAI>();
    grunt->m_grenadeTemplate = GRENADE_TEMPLATE;
    grunt->m_projectileTemplate = -1;
    grunt->m_coverWaitMin = 800;
    grunt->m_coverWaitMax = 1600;
    grunt->m_jumpMinDistance = 200;
    grunt->m_jumpMaxDistance = 600;
    grunt->m_jumpChance = 30;
    grunt->m_idleChance = 60;
    grunt->m_meleeDamage = 10;
    grunt->m_attackCooldown = 1200;
    grunt->m_runStopDistance = 100;
    // The component holds whole units, so the fraction is dropped: a side of 2001 gives 800.4 and
    // is stored as 800.
    grunt->m_coverDistance = static_cast<int32_t>(0.4f * o.size);
    return {GRUNT_TEMPLATE,
            "arena_grunt",
            {},
            {{0, false, nullptr},
             {12, true, GruntStates()},
             {13, true, Health()},
             {16, true, std::make_shared<CComponentMotion>()},
             {18, true, Senses(o.size)},
             {21, true, grunt},
             {22, false, nullptr}}};
}

// The gun has only its base and its AI part: no health, states or senses.
golfile::STemplate GunTemplate()
{
    auto gun = std::make_shared<CComponentMachineGunAI>();
    gun->m_projectileTemplate = -1;
    gun->m_rocketTemplate = -1;
    gun->m_yawSpeed = 60.0f;
    gun->m_pitchMin = -10.0f;
    gun->m_pitchMax = 30.0f;
    gun->m_value13 = 0.1f;
    gun->m_burstMin = 500;
    gun->m_burstMax = 1000;
    gun->m_pauseMin = 500;
    gun->m_pauseMax = 1000;
    return {GUN_TEMPLATE, "arena_gun", {}, {{0, false, nullptr}, {55, true, gun}}};
}

// The enemies' shot: a bullet of 4 damage at 3000 units a second.
golfile::STemplate EnemyShotTemplate()
{
    // ArenaLevel places no object of this template. ArenaLibrary gives it a pool of 16 instead,
    // and the rifle, drone, boss, turret and static shooter name it as their projectile.
    auto shot = std::make_shared<CComponentProjectile>();
    shot->m_damage = 4.0f;
    shot->m_speed = 3000;
    shot->m_bullet = true;
    return {ENEMY_SHOT_TEMPLATE, "arena_enemy_shot", {}, {{0, true, nullptr}, {30, true, shot}}};
}

// The soldiers' rifle: the enemies' shot, 4000 units of range, a spread growing by 4 degrees
// a shot up to 8.
golfile::STemplate SoldierRifleTemplate()
{
    auto rifle = std::make_shared<CComponentNPCWeapon>();
    rifle->m_projectileTemplate = ENEMY_SHOT_TEMPLATE;
    rifle->m_range = 4000;
    rifle->m_maxSpread = 8.0f;
    rifle->m_spreadIncrease = 4.0f;
    rifle->m_muzzleTemplate = -1;
    return {SOLDIER_RIFLE_TEMPLATE, "arena_rifle", {}, {{59, true, rifle}}};
}

// A drone hovering 150 to 250 units up that sees the player from 1400 units, circles it 500 to
// 800 units away and fires bursts of 3 to 4 shots.
golfile::STemplate DroneTemplate()
{
    auto drone = std::make_shared<CComponentDroneAI>();
    drone->m_projectileTemplate = ENEMY_SHOT_TEMPLATE;
    drone->m_hoverMin = 150;
    drone->m_hoverMax = 250;
    drone->m_detectDistance = 1400;
    drone->m_targetDistanceMin = 500;
    drone->m_targetDistanceMax = 800;
    drone->m_speed = 300;
    drone->m_hoverProbe = 50.0f;
    drone->m_hoverRate = 0.002f;
    drone->m_minClearance = 80.0f;
    drone->m_wanderTimeMin = 500;
    drone->m_wanderTimeMax = 1500;
    drone->m_wanderSpeed = 0.1f;
    drone->m_trailSamples = 8;
    drone->m_followDistance = 100.0f;
    drone->m_followRate = 0.001f;
    drone->m_burstPauseMin = 900;
    drone->m_burstPauseMax = 1400;
    drone->m_burstMin = 3;
    drone->m_burstMax = 5;
    drone->m_shotInterval = 150;
    drone->m_avoidLookAhead = 10.0f;
    drone->m_avoidStrength = 0.002f;
    drone->m_separationDistance = 200;
    drone->m_separationStrength = 0.0001f;
    drone->m_giveUpDamping = 0.001f;
    auto health = Health();
    health->m_maxHealth = 60.0f;
    return {DRONE_TEMPLATE, "arena_drone", {}, {{0, false, nullptr}, {13, true, health}, {50, true, drone}}};
}

// The states of a special enemy: the named ones loop (they end when their motion does, or
// never), every other state is played once; `death` is the death (type 31).
std::shared_ptr<CComponentStateSet> KindStates(const std::vector<const char*>& names,
                                               const std::vector<const char*>& looping, const char* death)
{
    auto r = std::make_shared<CComponentStateSet>();
    for (const char* name : names) {
        // The comparison goes through std::string because comparing two char pointers would
        // compare addresses, not text. For the commander, Death gets type 31 while MeleeDeath gets
        // 0, since only the name equal to the given death counts.
        CContainerState s = ArenaState(name, std::string(name) == death ? 31 : 0);
        // ArenaState turned looping on, so it is cleared before the search and set again only by a
        // match. In the commander's list Run ends up looping and Hit does not; Death is in both
        // lists, so it is a death that loops.
        s.m_loop = false;
        for (const char* l : looping)
            s.m_loop = s.m_loop || std::string(l) == name;
        r->m_states.push_back(s);
    }
    return r;
}

// The body the senses and the collision world measure: radius and height.
std::shared_ptr<CComponentActorsCollision> KindBody(float radius, float height)
{
    auto r = std::make_shared<CComponentActorsCollision>();
    r->m_radius = radius;
    r->m_height = height;
    return r;
}

// The alien commander: it repels (its blast of the enemies' shot) or strikes when close, and
// between its attacks runs sideways; no throws, no fire trails, no leaps, no strafes.
golfile::STemplate CommanderTemplate(const SArenaOptions& o)
{
    auto brain = std::make_shared<CComponentAlienCommanderAI>();
    brain->m_repelWeight = 100;
    brain->m_repelDistance = 300;
    brain->m_fireObjectTemplate = -1;
    brain->m_lateralRunWeight = 100;
    brain->m_lateralRunMin = 300;
    brain->m_lateralRunMax = 800;
    brain->m_attackChance = 50;
    brain->m_followTime = 1000;
    brain->m_healthThresholdA = 30;
    brain->m_revealDamagePercent = 10;
    brain->m_invisibleFadeTime = 400;
    brain->m_invisibleTime = 3000;
    brain->m_eventDamage = 10;
    brain->m_meleeDamage = 5;
    auto states = KindStates({"Idle", "SearchPlayer", "StrafeLeft", "StrafeRight", "Run", "FollowPlayer", "StartMelee",
                              "AttackMelee", "AttackMeleeToIdle", "HoldMC", "MeleeBlocked", "ThrowStart",
                              "ThrowMoveObj", "ThrowObj", "ThrowEnd", "StartFireTrail", "IdleFireTrail", "Repel",
                              "Hit", "HeadShot", "HighImpact", "Death", "SimpleMelee", "StartJump", "Jump",
                              "EndJump", "MoveBack", "Decloack", "MeleeHit", "MeleeDeath"},
                             {"Idle", "StrafeLeft", "StrafeRight", "Run", "FollowPlayer", "ThrowMoveObj",
                              "IdleFireTrail", "Jump", "MoveBack", "Death", "MeleeDeath"},
                             "Death");
    auto health = Health();
    health->m_maxHealth = 200.0f;
    return {COMMANDER_TEMPLATE,
            "arena_commander",
            {},
            {{0, false, nullptr},
             {11, true, KindBody(40.0f, 200.0f)},
             {12, true, states},
             {13, true, health},
             {16, true, std::make_shared<CComponentMotion>()},
             {18, true, Senses(o.size)},
             {23, true, brain}}};
}

// The alien boss: machine gun, rockets and the shockwave in turn, from up to 3000 units, keeping
// 1500 from its target; no drones, no throws.
golfile::STemplate BossTemplate(const SArenaOptions& o)
{
    auto brain = std::make_shared<CComponentAlienBossAI>();
    // The attacks are appended in the order written, and that order is the boss's turn order. Only
    // the kind is set; the other fields of each attack keep their defaults.
    for (int kind : {3, 2, 5}) {
        CContainerAttack a;
        a.m_kind = kind;
        brain->m_attackSequence.push_back(a);
    }
    brain->m_repathInterval = 1000;
    brain->m_droneTemplate = -1;
    brain->m_rocketTemplate = ENEMY_SHOT_TEMPLATE;
    brain->m_bulletTemplate = ENEMY_SHOT_TEMPLATE;
    brain->m_shootDistance = 3000;
    brain->m_preferredDistance = 1500;
    brain->m_jumpCooldown = 3000;
    brain->m_attackInterval = 1000;
    brain->m_wristTurnSpeed = 180;
    brain->m_shockwaveDamage = 10;
    brain->m_shockwaveRadius = 300;
    brain->m_closeRange = 300;
    auto states = KindStates({"Idle", "Wait", "StrafeLeft", "StrafeRight", "Run", "MoveBack", "FollowPlayer", "Hit",
                              "HeadShot", "StartJump", "Jump", "EndJump", "Taunt", "Death", "AttackMachinegunStart",
                              "AttackMachinegunWait", "AttackMachinegunStop", "AttackRocketLauncherStart",
                              "AttackRocketLauncherWait", "AttackRocketLauncherStop", "AttackLaserStart",
                              "AttackLaserWait", "AttackLaserStop", "AttackTelekinesisStart", "AttackTelekinesisWait",
                              "AttackTelekinesisStop", "AttackDroneStart", "AttackDroneWait", "AttackDroneStop",
                              "AttackShockwave", "ChangeWeapon", "TeleportStart", "TeleportEnd"},
                             {"Idle", "Wait", "StrafeLeft", "StrafeRight", "Run", "MoveBack", "FollowPlayer", "Jump",
                              "ChangeWeapon", "Death"},
                             "Death");
    // An attack's start fires and leads back to waiting; its type (9) holds the pause.
    for (CContainerState& s : states->m_states)
        if (s.m_name.compare(0, 6, "Attack") == 0) {
            // The test looks at the first six letters, so the Start, Wait and Stop stages of each
            // weapon and AttackShockwave all get type 9, replacing the 0 from KindStates. Death
            // does not match and keeps 31. A new state whose name begins with Attack would be
            // drawn in too.
            s.m_type = 9;
            s.m_nextState = "Wait";
        }
    auto health = Health();
    health->m_maxHealth = 400.0f;
    (void)o;
    return {BOSS_TEMPLATE,
            "arena_boss",
            {},
            {{0, false, nullptr},
             {11, true, KindBody(100.0f, 300.0f)},
             {12, true, states},
             {13, true, health},
             {16, true, std::make_shared<CComponentMotion>()},
             {18, true, Senses(o.size)},
             {25, true, brain}}};
}

// A laser turret: its head turns 180 degrees a second toward the player and its attack clip
// fires bolts of the enemies' shot, up to 3000 units away. Without a model the loader gives it
// the head and muzzle nodes.
golfile::STemplate TurretTemplate()
{
    auto turret = std::make_shared<CComponentLaserTurretAI>();
    turret->m_projectileTemplate = ENEMY_SHOT_TEMPLATE;
    turret->m_muzzleTemplate = -1;
    turret->m_node = "muzzle";
    turret->m_node2 = "head";
    turret->m_rotationSpeed = 180.0f;
    turret->m_shotsPerPoint = 3;
    turret->m_shotRange = 3000;
    turret->m_scatter = 20;
    auto states = std::make_shared<CComponentStateSet>();
    CContainerState idle = ArenaState("Idle", 2), attack = ArenaState("Attack", 9, 0, "Idle"),
                    death = ArenaState("Death", 31);
    // The attack has to end before Idle can follow it, so the looping that ArenaState set is taken
    // off. Idle and Death keep it.
    attack.m_loop = false;
    states->m_states = {idle, attack, death};
    return {TURRET_TEMPLATE,
            "arena_turret",
            {},
            {{0, false, nullptr}, {12, true, states}, {13, true, Health()}, {51, true, turret}}};
}

// A static shooter fixed in its place: it turns to what it sees and plays its attack; close
// by it strikes. (Its bolts leave its model's muzzle: without a model it fires none.)
golfile::STemplate StaticTemplate(const SArenaOptions& o)
{
    auto body = std::make_shared<CComponentNPCStatic>();
    body->m_projectileTemplate = ENEMY_SHOT_TEMPLATE;
    body->m_muzzleNode = "muzzle";
    body->m_barrelBaseNode = "barrel";
    body->m_contactDamage = 5.0f;
    auto states = std::make_shared<CComponentStateSet>();
    CContainerState idle = ArenaState("Idle", 2), attack = ArenaState("Attack", 9, 0, "Idle"),
                    hurt = ArenaState("Hurt", 30, 0, "Idle"), close = ArenaState("Close", 12, 0, "Idle"),
                    death = ArenaState("Death", 31);
    // These three lead back to Idle when they end, so they must not loop; Idle and Death still do.
    attack.m_loop = hurt.m_loop = close.m_loop = false;
    states->m_states = {idle, attack, hurt, close, death};
    return {STATIC_TEMPLATE,
            "arena_static",
            {},
            {{0, false, nullptr},
             {11, true, KindBody(60.0f, 200.0f)},
             {12, true, states},
             {13, true, Health()},
             {18, true, Senses(o.size)},
             {64, true, body}}};
}

// A mech: it walks to within 2000 units of its target and alternates bursts of 2 to 3 and
// salvos, each followed by a cool-down. (Its guns are its model's nodes: without a model its
// bursts fire nothing.)
golfile::STemplate MechTemplate(const SArenaOptions& o)
{
    // Unlike the commander, boss and static shooter, the mech's template has no state set (part
    // 12), only its body, health, motion, senses and AI.
    auto mech = std::make_shared<CComponentMechAI>();
    mech->m_attackRange = 2000;
    mech->m_burstMin = 2;
    mech->m_burstMax = 3;
    mech->m_salvoMin = 2;
    mech->m_salvoMax = 3;
    mech->m_missileChance = 0.3f;
    mech->m_fireRange = 5000;
    mech->m_gunDistance = 0;
    mech->m_missileDistance = 3000;
    mech->m_pitchSpeed = 1000.0f;
    mech->m_rotateAnimSpeed = 1.0f;
    mech->m_torsoYawSpeed = 100.0f;
    mech->m_torsoYawLimit = 90.0f;
    mech->m_followTime = 1000;
    auto health = Health();
    health->m_maxHealth = 400.0f;
    return {MECH_TEMPLATE,
            "arena_mech",
            {},
            {{0, false, nullptr},
             {11, true, KindBody(100.0f, 400.0f)},
             {13, true, health},
             {16, true, std::make_shared<CComponentMotion>()},
             {18, true, Senses(o.size)},
             {26, true, mech}}};
}

// The commander's repelling blast: a shot of 6 damage.
golfile::STemplate RepelShotTemplate()
{
    auto shot = std::make_shared<CComponentProjectile>();
    shot->m_damage = 6.0f;
    shot->m_speed = 2000;
    shot->m_bullet = true;
    return {REPEL_SHOT_TEMPLATE, "arena_repel_shot", {}, {{0, true, nullptr}, {30, true, shot}}};
}

// The side of one navigation cell, which is also the side of a crate. A cell count below 1 is
// taken as 1, which avoids a division by zero: a side of 2000 gives 200 with 10 cells and 2000
// with 0. ArenaMesh uses the same rule in its own code, so a change here has to be made there as
// well.
float ArenaCellSide(const SArenaOptions& o)
{
    return o.size / static_cast<float>(o.cells < 1 ? 1 : o.cells);
}

golfile::STemplate CoverTemplate(const SArenaOptions& o)
{
    // A crate with a low cover point on each of its four sides, just outside it; its
    // collision box comes with each placed crate.
    const float out = 0.5f * ArenaCellSide(o) + COVER_STANDOFF;
    auto cover = std::make_shared<CComponentBuiltinCover>();
    for (int side = 0; side < 4; ++side) {
        CContainerCoverPoint p;
        // Side k lies at k quarter turns from the x axis. With a cell of 200 the point is 100
        // units plus the standoff from the crate's centre, so side 0 is out along x and side 1 out
        // along y.
        const float a = static_cast<float>(side) * 0.5f * ArenaPi;
        p.m_position[0] = out * std::cos(a);
        p.m_position[1] = out * std::sin(a);
        // The side's angle plus half a turn, which gives 180, 270, 360 and 450. The values are not
        // brought back under 360.
        p.m_heading = static_cast<float>(side) * 90.0f + 180.0f;
        p.m_flagA = true;
        cover->m_coverPoints.push_back(p);
    }
    // The last part, 9, has no data here. ArenaLevel appends the collision box to the end of each
    // crate's payload, so this part must stay last in the list.
    return {COVER_TEMPLATE, "arena_cover", {}, {{0, false, nullptr}, {117, true, cover}, {9, false, nullptr}}};
}

// The spawner refers to four spawn points by id, and ArenaLevel lays these, with the spawner
// itself, only when there are waves. With none, the template is still written but holds an empty
// wave list.
golfile::STemplate SpawnerTemplate(const SArenaOptions& o)
{
    auto spawner = std::make_shared<CComponentSpawnManager>();
    for (int k = 0; k < 4; ++k)
        spawner->m_spawnPointIds.push_back(FIRST_SPAWN_POINT_ID + k);
    for (int w = 0; w < o.waves; ++w) {
        CContainerWave wave;
        // A wave is cut at four enemies, the number of spawn points. A size of 3 with a delay of
        // 500 gives a soldier at 0, a grunt at 500 and a soldier at 1000; a size of 6 gives only
        // four.
        for (int k = 0; k < o.waveSize && k < 4; ++k) {
            CContainerEnemy e;
            e.m_templateId = k % 2 == 0 ? SOLDIER_TEMPLATE : GRUNT_TEMPLATE;
            e.m_delay = k * o.waveDelay;
            e.m_scriptArg = -1;
            wave.m_enemies.push_back(e);
        }
        // The group is the soldiers' own squad id.
        wave.m_group = ARENA_SQUAD;
        wave.m_startBelow = o.waveBelow;
        spawner->m_waves.push_back(wave);
    }
    return {SPAWNER_TEMPLATE, "arena_spawner", {}, {{0, false, nullptr}, {74, true, spawner}}};
}

golfile::STemplate DoorTemplate()
{
    // Closed and open at rest, opening and closing in between (their animations' ends lead on).
    auto states = std::make_shared<CComponentStateSet>();
    // Opening and Closing share type 20 and are told apart by name and by the state each leads to.
    CContainerState closed = ArenaState("Closed", 1), opening = ArenaState("Opening", 20, 0, "Open"),
                    open = ArenaState("Open", 0), closing = ArenaState("Closing", 20, 0, "Closed");
    opening.m_loop = closing.m_loop = false;
    states->m_states = {closed, opening, open, closing};
    // An index into the list just assigned, so Closed has to stay first for the door to start
    // shut.
    states->m_initialState = 0;
    auto door = std::make_shared<CComponentDoorAI>();
    door->m_openDistance = DOOR_OPEN_DISTANCE;
    return {DOOR_TEMPLATE, "arena_door", {}, {{0, false, nullptr}, {12, true, states}, {73, true, door}}};
}

golfile::STemplate GrenadeTemplate(const SArenaOptions& o)
{
    // Thrown by the grunts along a jump arc; it explodes when its fuse runs out.
    auto grenade = std::make_shared<CComponentGrenade>();
    grenade->m_fuseTime = o.grenadeFuse;
    grenade->m_damage = 20.0f;
    grenade->m_damageRadius = 300;
    grenade->m_explosionEffectId = -1;
    auto jump = std::make_shared<CComponentJump>();
    CContainerJump arc;
    arc.m_height = 200.0f;
    arc.m_animSpeed = 1.0f;
    jump->m_jumps.push_back(arc);
    return {GRENADE_TEMPLATE, "arena_grenade", {}, {{0, true, nullptr}, {28, true, grenade}, {27, true, jump}}};
}

// A placed object's base record: id, position, facing the room's centre (yaw about z).
CComponentBase PlacedBase(std::int32_t id, float x, float y)
{
    CComponentBase b;
    b.m_id = id;
    b.m_position[0] = x;
    b.m_position[1] = y;
    // The arguments are swapped and the result negated, so that yaw 0 looks along +y and grows
    // counterclockwise. An object at (100, 0) gets 90 and looks along -x toward the centre; one at
    // (0, -100) gets 0. ArenaLevel overrides this for crates.
    b.m_rotation[2] = std::atan2(-x, -y) * -180.0f / ArenaPi;
    b.m_scale[0] = b.m_scale[1] = b.m_scale[2] = 1.0f;
    b.m_visible = true;
    return b;
}

// Spreads count points evenly on a circle around the origin, starting at phase radians: with 4
// points, radius 100 and phase 0, index 1 falls at (0, 100). The results come back through x and
// y. ArenaLevel gives guns, grunts and the other kinds the same radius but different phases, so
// their rings start at different angles.
void OnRing(int index, int count, float radius, float phase, float& x, float& y)
{
    // A count of 0 or less divides by 1 instead, so the angle stays finite.
    const float a = phase + 2.0f * ArenaPi * static_cast<float>(index) / static_cast<float>(count > 0 ? count : 1);
    x = radius * std::cos(a);
    y = radius * std::sin(a);
}

// The other kinds' templates, in the order of their instance ids from FIRST_KIND_ID, and the
// shot they share.
std::vector<golfile::STemplate> KindTemplates(const SArenaOptions& o)
{
    // Each template named in KindEnemies must be in this list, because ArenaLevel places one of
    // each. The two shots and the rifle are not placed.
    return {EnemyShotTemplate(), SoldierRifleTemplate(), RepelShotTemplate(), DroneTemplate(), CommanderTemplate(o),
            BossTemplate(o),         TurretTemplate(),        StaticTemplate(o),     MechTemplate(o)};
}

// The template of each placed enemy of the other kinds.
const std::int32_t KindEnemies[] = {DRONE_TEMPLATE,  COMMANDER_TEMPLATE, BOSS_TEMPLATE,
                                    TURRET_TEMPLATE, STATIC_TEMPLATE,    MECH_TEMPLATE};

} // namespace

// Takes evenly spaced points on a ring and moves each to the centre of its navigation cell, so
// that a crate covers exactly one cell. With a side of 2000, 10 cells and 4 crates, the first
// point is about (497, 50), in cell (7, 5), and its crate lands at (500, 100). Points that share a
// cell give equal entries, and none is dropped: entry i must stay the crate with id FIRST_COVER_ID
// + i.
std::vector<vector3df> ArenaCrates(const SArenaOptions& o)
{
    std::vector<vector3df> crates;
    const int n = o.cells < 1 ? 1 : o.cells;
    const float step = ArenaCellSide(o), origin = -0.5f * o.size;
    for (int i = 0; i < o.covers; ++i) {
        float x = 0.0f, y = 0.0f;
        OnRing(i, o.covers, 0.25f * o.size, 0.1f, x, y);
        int cx = static_cast<int>(std::floor((x - origin) / step)), cy = static_cast<int>(std::floor((y - origin) / step));
        // The ring's radius is a quarter of the side, so the indices already fall inside the grid,
        // 2 to 7 out of 10. The clamp matters if the radius is ever raised to half the side or
        // more.
        cx = cx < 0 ? 0 : (cx >= n ? n - 1 : cx);
        cy = cy < 0 ? 0 : (cy >= n ? n - 1 : cy);
        crates.emplace_back(origin + step * (static_cast<float>(cx) + 0.5f), origin + step * (static_cast<float>(cy) + 0.5f), 0.0f);
    }
    return crates;
}

// The box is in the crate's own coordinates, centred on x and y with its base at z 0, and has no
// bottom face. The side has to be greater than zero, or the walls have no direction to face.
navfile::SCollisionRecord CrateCollision(float side)
{
    // Four walls and a lid, facing out.
    navfile::SCollisionRecord box;
    box.name = "crate";
    const float h = 0.5f * side, top = CRATE_HEIGHT;
    const vector3df c[4] = {{-h, -h, 0.0f}, {h, -h, 0.0f}, {h, h, 0.0f}, {-h, h, 0.0f}};
    const vector3df up(0.0f, 0.0f, top);
    for (int k = 0; k < 4; ++k) {
        const vector3df& a = c[k];
        const vector3df& b = c[(k + 1) % 4];
        // Because the box is centred on the origin, the middle of an edge points straight outward:
        // the first edge has its middle at (0, -h, 0), which becomes (0, -1, 0). Moving the
        // corners off centre would tilt these directions.
        vector3df facing = (a + b) * 0.5f;
        facing.normalize();
        box.AddQuad(a, b, b + up, a + up, facing);
    }
    box.AddQuad(c[0] + up, c[1] + up, c[2] + up, c[3] + up, vector3df(0.0f, 0.0f, 1.0f));
    return box;
}

// Lays a flat square grid centred on the origin, with (n + 1) by (n + 1) vertices row by row and
// two triangles for each cell that is not a hole. Ten cells a side give 121 vertices and, with no
// holes, 200 triangles. Vertices around and inside holes stay in the list, so the index formula
// holds everywhere.
navfile::SNavMesh ArenaMesh(float size, int cells, const std::vector<vector3df>& holes)
{
    navfile::SNavMesh mesh;
    mesh.objectId = 0;
    const int n = cells < 1 ? 1 : cells;
    const float step = size / static_cast<float>(n), origin = -0.5f * size;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            mesh.vertices.emplace_back(origin + step * static_cast<float>(i), origin + step * static_cast<float>(j), 0.0f);
    // The index of the vertex in column i of row j; with 10 cells, (2, 3) is 3 * 11 + 2 = 35.
    // Sixteen bits hold it only up to 255 cells a side, where the last index is 65535.
    auto at = [n](int i, int j) { return static_cast<std::uint16_t>(j * (n + 1) + i); };
    // A cell is a hole when a given point lies less than half a cell from its centre on both axes.
    // ArenaCrates returns cell centres, so each crate opens its own cell and not the neighbours,
    // with room for rounding. Two crates in one cell open it once.
    auto isHole = [&](int i, int j) {
        const float x = origin + step * (static_cast<float>(i) + 0.5f), y = origin + step * (static_cast<float>(j) + 0.5f);
        for (const vector3df& h : holes)
            if (std::fabs(h.X - x) < 0.5f * step && std::fabs(h.Y - y) < 0.5f * step)
                return true;
        return false;
    };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            if (isHole(i, j))
                continue;
            // Both triangles share the diagonal from the lower left to the upper right corner and
            // run counterclockwise seen from above. A change to one has to keep the shared edge
            // and the direction of the other.
            mesh.cells.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh.cells.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    // Works on the finished lists, so it has to follow the last vertex and cell.
    navfile::BuildNavMesh(mesh);
    return mesh;
}

std::vector<unsigned char> ArenaLibrary(const SArenaOptions& options)
{
    // The level takes the AI controller's settings from template 63.
    auto share = std::make_shared<CComponentAIController>();
    share->m_activePercent = options.activePercent;
    auto pools = std::make_shared<CComponentLevelPool>();
    pools->m_pools = {{GRENADE_TEMPLATE, -1, options.grenadePool, 0}};
    if (options.waves > 0) {
        // Every wave's enemies at once, at most.
        const int each = options.waves * ((options.waveSize + 1) / 2);
        pools->m_pools.push_back({SOLDIER_TEMPLATE, -1, each, 0});
        pools->m_pools.push_back({GRUNT_TEMPLATE, -1, each, 0});
    }
    std::vector<golfile::STemplate> templates = {{63, "ai_controller", {}, {{19, true, share}}},
                                                 {POOLS_TEMPLATE, "pools", {}, {{72, true, pools}}},
                                                 SoldierTemplate(options),
                                                 GruntTemplate(options),
                                                 GunTemplate(),
                                                 CoverTemplate(options),
                                                 GrenadeTemplate(options),
                                                 SpawnerTemplate(options),
                                                 DoorTemplate()};
    if (options.everyKind) {
        // The pools template in the list above already points to this same object, so entries
        // added now still reach the library. They must be added before WriteLibrary runs.
        pools->m_pools.push_back({ENEMY_SHOT_TEMPLATE, -1, 16, 0});
        pools->m_pools.push_back({REPEL_SHOT_TEMPLATE, -1, 4, 0});
        for (const golfile::STemplate& t : KindTemplates(options))
            templates.push_back(t);
    }
    return golfile::WriteLibrary(templates);
}

levelfile::SLevel ArenaLevel(const SArenaOptions& o)
{
    levelfile::SLevel level;
    CComponentLevelProperties properties;
    // Twice the side is more than the room's diagonal of about 1.41 sides, so the far corner is
    // not clipped.
    properties.m_farClip = 2.0f * o.size;
    level.Add(levelfile::Properties(properties));
    level.Add(levelfile::AIGroup(CTemplateAIGroup{ARENA_SQUAD, true, true}));
    levelfile::SZone& zone = level.AddZone(ARENA_ZONE);
    const std::vector<vector3df> crates = ArenaCrates(o);
    // The crates are passed as holes, which keeps the mesh from having walkable cells under them.
    zone.block.push_back(levelfile::NavMesh(ArenaMesh(o.size, o.cells, crates)));
    // Four attack points at the corners of the inner square, and a patrol loop around them.
    for (int k = 0; k < 4; ++k) {
        CComponentWaypoint attack;
        attack.m_id = FIRST_ATTACK_POINT_ID + k;
        attack.m_startEnabled = true;
        // The phase of an eighth of a turn puts the points on the diagonals: with a side of 2000
        // the first is at about (283, 283).
        OnRing(k, 4, 0.2f * o.size, 0.25f * ArenaPi, attack.m_position[0], attack.m_position[1]);
        attack.m_nextId = -1;
        zone.block.push_back(levelfile::WayPoint(attack));
        // Copied for the enabled flag only; the id, position and next point are all replaced
        // below.
        CComponentWaypoint patrol = attack;
        patrol.m_id = FIRST_PATROL_POINT_ID + k;
        OnRing(k, 4, 0.35f * o.size, 0.0f, patrol.m_position[0], patrol.m_position[1]);
        // The remainder closes the loop: points 0, 1 and 2 lead to the next one and point 3 leads
        // back to 0.
        patrol.m_nextId = FIRST_PATROL_POINT_ID + (k + 1) % 4;
        zone.block.push_back(levelfile::WayPoint(patrol));
    }
    if (o.waves > 0) {
        for (int k = 0; k < 4; ++k) {
            CComponentWaypoint spawn;
            spawn.m_id = FIRST_SPAWN_POINT_ID + k;
            spawn.m_startEnabled = true;
            // The ring lies just inside the walls, at 900 units when they are 1000 from the
            // centre, and the extra 0.2 radians turns the points away from the diagonals on which
            // the attack points lie.
            OnRing(k, 4, 0.45f * o.size, 0.25f * ArenaPi + 0.2f, spawn.m_position[0], spawn.m_position[1]);
            spawn.m_nextId = -1;
            zone.block.push_back(levelfile::WayPoint(spawn));
        }
        CComponentBase base = PlacedBase(SPAWNER_ID, 0.0f, -0.45f * o.size);
        zone.block.push_back(levelfile::Object(SPAWNER_TEMPLATE, {{0, &base}}));
    }
    for (std::size_t i = 0; o.crateJumpPoints && i < crates.size(); ++i) {
        CComponentWaypoint top;
        // Point i belongs to crate i and sits in the middle of its lid, at the height
        // CrateCollision uses for the top.
        top.m_id = FIRST_CRATE_JUMP_POINT_ID + static_cast<std::int32_t>(i);
        top.m_startEnabled = true;
        top.m_position[0] = crates[i].X;
        top.m_position[1] = crates[i].Y;
        top.m_position[2] = CRATE_HEIGHT;
        top.m_nextId = -1;
        top.m_pointFlags[3] = true;
        zone.block.push_back(levelfile::WayPoint(top));
    }
    // All crates have the same side, so the box is written out once and its bytes are copied into
    // each crate's payload.
    const std::vector<std::uint8_t> box = navfile::WriteCollisionRecord(CrateCollision(ArenaCellSide(o)));
    for (std::size_t i = 0; i < crates.size(); ++i) {
        // Unturned, so that the box fills its cell's hole.
        CComponentBase base = PlacedBase(FIRST_COVER_ID + static_cast<std::int32_t>(i), crates[i].X, crates[i].Y);
        base.m_rotation[2] = 0.0f;
        levelfile::SRecord crate = levelfile::Object(COVER_TEMPLATE, {{0, &base}});
        // The box follows the data Object wrote for the base, in the order in which CoverTemplate
        // lists its parts. Putting it in front would shift what is read as the base.
        crate.payload.insert(crate.payload.end(), box.begin(), box.end());
        zone.block.push_back(crate);
    }
    for (int i = 0; i < o.guns; ++i) {
        float x = 0.0f, y = 0.0f;
        OnRing(i, o.guns, 0.3f * o.size, 0.5f, x, y);
        CComponentBase base = PlacedBase(FIRST_GUN_ID + i, x, y);
        zone.block.push_back(levelfile::Object(GUN_TEMPLATE, {{0, &base}}));
    }
    for (int i = 0; i < o.soldiers; ++i) {
        float x = 0.0f, y = 0.0f;
        OnRing(i, o.soldiers, 0.4f * o.size, 0.0f, x, y);
        CComponentBase base = PlacedBase(FIRST_SOLDIER_ID + i, x, y);
        CComponentNPC_Config config;
        config.m_weaponKind = 1;
        // Every third soldier, starting with the first: out of five, those with index 0 and 3.
        config.m_canUseMachineGuns = i % 3 == 0;
        // The parts given here, 0 and 63, are those the soldier's template leaves without data;
        // the two lists have to change together.
        zone.block.push_back(levelfile::Object(SOLDIER_TEMPLATE, {{0, &base}, {63, &config}}));
    }
    for (int i = 0; i < o.grunts; ++i) {
        float x = 0.0f, y = 0.0f;
        OnRing(i, o.grunts, 0.3f * o.size, 0.3f, x, y);
        CComponentBase base = PlacedBase(FIRST_GRUNT_ID + i, x, y);
        CComponentGruntAI_Config config;
        config.m_canJump = true;
        config.m_grenades = o.grenades;
        zone.block.push_back(levelfile::Object(GRUNT_TEMPLATE, {{0, &base}, {22, &config}}));
    }
    // WriteArena works out the same number for its result, so a change to this condition belongs
    // in both places.
    const int kinds = o.everyKind ? static_cast<int>(std::size(KindEnemies)) : 0;
    for (int i = 0; i < kinds; ++i) {
        float x = 0.0f, y = 0.0f;
        OnRing(i, kinds, 0.3f * o.size, 1.2f, x, y);
        CComponentBase base = PlacedBase(FIRST_KIND_ID + i, x, y);
        zone.block.push_back(levelfile::Object(KindEnemies[i], {{0, &base}}));
    }
    if (o.door) {
        // The door stands 20 units inside the east wall, at (980, 0) for a side of 2000, and
        // PlacedBase turns it to look west into the room.
        CComponentBase base = PlacedBase(DOOR_ID, 0.5f * o.size - 20.0f, 0.0f);
        zone.block.push_back(levelfile::Object(DOOR_TEMPLATE, {{0, &base}}));
        // The side room: a quarter of the room's size east of it, reached through the doorway.
        // (A new zone may move the room's record: `zone` is not used after this.)
        levelfile::SZone& side = level.AddZone(SIDE_ZONE);
        // Half the side plus half of a quarter: for a side of 2000 the centre is at 1250 and the
        // room runs from 1000 to 1500, so its west edge meets the arena's east wall.
        side.zone.m_base.m_position[0] = 0.625f * o.size;
        // The portal's centre lies in the plane of the shared wall, half a doorway up, so that the
        // opening starts at the floor.
        level.Add(levelfile::Portal(levelfile::MakePortal(DOOR_PORTAL_ID, ARENA_ZONE, SIDE_ZONE,
                                                          vector3df(0.5f * o.size, 0.0f, 0.5f * DOORWAY_HEIGHT),
                                                          vector3df(90.0f, 0.0f, 90.0f), DOORWAY_WIDTH,
                                                          DOORWAY_HEIGHT, false)));
    }
    return level;
}

SArena WriteArena(const SArenaOptions& options)
{
    SArena arena;
    arena.library = ArenaLibrary(options);
    arena.level = levelfile::WriteLevel(ArenaLevel(options));
    arena.soldiers = options.soldiers;
    arena.grunts = options.grunts;
    arena.guns = options.guns;
    arena.covers = options.covers;
    arena.kinds = options.everyKind ? static_cast<int>(std::size(KindEnemies)) : 0;
    // Computed again rather than read back from the level. The same options give the same list in
    // the same order, so entry i describes the placed crate with id FIRST_COVER_ID + i.
    arena.crates = ArenaCrates(options);
    arena.crateSide = ArenaCellSide(options);
    return arena;
}

} // namespace arenafile
