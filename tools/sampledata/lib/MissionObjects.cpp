#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/ProvingArms.h"
#include "tools/sampledata/lib/ProvingEnemies.h"
#include "tools/sampledata/lib/ProvingAliens.h"
#include "tools/sampledata/lib/ProvingModes.h"
#include "tools/sampledata/lib/ProvingObjects.h"

#include "tools/golfile/lib/GolSamples.h"
#include "tools/sampledata/lib/SampleMeshes.h"
#include "tools/sampledata/lib/SamplePowerObject.h"
#include "tools/sampledata/lib/SkinnedFigure.h"

#include <algorithm>
#include <cmath>

#include "engine/video/CMaterialRendererManager.h"
#include "game/objects/ComponentRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/WeaponRecords.h"
#include "tools/sampledata/lib/SamplePowers.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/AnimatedRecord.h"
#include "game/objects/StateSetRecord.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/NPCRecords.h"
#include "tools/modelfile/lib/DefaultEffects.h"

namespace sampledata {

SAnimatedModelRecords AnimatedModelRecords(const char* file, const char* defaultClip)
{
    SAnimatedModelRecords r;
    r.mesh = std::static_pointer_cast<CComponentMesh>(golfile::MakeRecord(1));
    r.mesh->m_fileName = file;
    r.animated = std::static_pointer_cast<CComponentAnimated>(golfile::MakeRecord(8));
    r.animated->m_fileName = file;
    r.animated->m_defaultAnimation = defaultClip;
    r.animated->m_defaultSpeed = 1.0f;
    r.animated->m_defaultLoop = true;
    return r;
}

namespace {

// A weapon of the player, one round a shot.
std::shared_ptr<CComponentWeapon> MissionWeaponRecord(const char* name, int clip, int maxAmmo, float damageFactor)
{
    auto w = std::static_pointer_cast<CComponentWeapon>(golfile::MakeRecord(58));
    w->m_name = name;
    w->m_usesSlot = true;
    w->m_canBeChanged = true;
    w->m_autoReload = true;
    w->m_clipSize = clip;
    w->m_maxAmmo = maxAmmo;
    w->m_maxRange = 60;  // metres: across a room and into the next
    w->m_pelletCount = 1;
    w->m_damageFactor = damageFactor;
    w->m_fireModes.resize(1);
    w->m_fireModes[0].m_projectileId = MissionPlayerShot;
    w->m_fireModes[0].m_cooldown = 150;
    // The flash at the barrel's mouth, shown for a moment by each shot (at 20 frames a second,
    // in the frame of the shot, whichever of the frame's updates fires it).
    w->m_fireModes[0].m_muzzleObjectId = MissionMuzzleFlash;
    w->m_fireModes[0].m_muzzleNode = "muzzle";
    w->m_fireModes[0].m_muzzleTime = MissionMuzzleFlashMs;
    // An ordinary gun: no placement preview object (template 0 would be one).
    w->m_placementObjectId = -1;
    // Its shot's sound, by name in the sound table ("sfx_pistol_fire.wav", "sfx_rifle_fire.wav").
    CContainerFireSound_ shot;
    shot.m_name = std::string("sfx_") + name + "_fire.wav";
    w->m_fireModes[0].m_shotSounds.push_back(shot);
    // Its HUD sprite: the icon the end-of-level screen shows (the sample data's weapon icons).
    w->m_hudSprite = std::string("hud_") + name + ".bsprite";
    w->m_hudSpriteTextures.resize(1);
    w->m_hudSpriteTextures[0].m_texture = std::string("hud_") + name + ".tga";
    return w;
}

// A state of a weapon's states set playing one clip of the weapon's model; `fireAt` >= 0 puts
// the fire key (game event `key`, 0 a shot) at that millisecond of the clip.
CContainerState MissionWeaponState(const char* name, int type, const char* clip, bool loop, const char* next, int fireAt,
                                   int key = 0)
{
    return KeyedClipState(name, type, clip, loop, next, "fire", key, fireAt >= 0 ? std::vector<int>{fireAt} : std::vector<int>{});
}

// A weapon object of the player: its model and clips ("idle", "fire", "reload", "hide", "away",
// "show" of "weapon.bdae"), the states set that plays them (the fire key early in "fire", the
// reload key at the end of "reload") and its weapon record. `fireKey` is the game event of the
// fire clip: 0 a shot, 24 the detonation of the mines laid.
golfile::STemplate MissionWeapon(int id, const char* name, std::shared_ptr<CComponentWeapon> weapon, int fireKey = 0)
{
    using golfile::MakeRecord;
    const auto animated = AnimatedModelRecords("weapon.bdae", "idle").animated;
    auto states = std::static_pointer_cast<CComponentStateSet>(MakeRecord(12));
    states->m_initialState = 0;
    states->m_states = {MissionWeaponState("Idle", 2, "idle", true, "", -1),
                        MissionWeaponState("Fire", 9, "fire", false, "Idle", 10, fireKey),
                        MissionWeaponState("Reload", 19, "reload", false, "Idle", -1),
                        // Put away (lowered, then held out of sight) while a power is used or
                        // the weapon changes, and drawn again after.
                        MissionWeaponState("Hide", 6, "hide", false, "PutAway", -1),
                        MissionWeaponState("PutAway", 28, "away", true, "", -1),
                        MissionWeaponState("Show", 5, "show", false, "Idle", -1)};
    // The reload key (game event 3) as the reload clip ends.
    CContainerTrackEvent reloaded;
    reloaded.m_eventName = "reloaded";
    reloaded.m_start = 380;
    reloaded.m_end = 381;
    reloaded.m_code = 3;
    CContainerTracks_GameEvent track;
    track.m_trackName = "keys";
    track.m_events.push_back(reloaded);
    states->m_states[2].m_animations[0].m_gameEventTracks.push_back(track);
    // Its model is the object's scene node, which the weapon manager carries in front of the
    // player's eye: the shots start there.
    auto mesh = std::static_pointer_cast<CComponentMesh>(MakeRecord(1));
    mesh->m_fileName = "weapon.bdae";
    return {id, name, {}, {{1, true, mesh}, {8, true, animated}, {12, true, states}, {58, true, std::move(weapon)}}};
}

} // namespace

golfile::STemplate MissionPickUp(int id, const char* name, const char* model, std::shared_ptr<IComponentBase> record,
                                 int type)
{
    auto mesh = std::static_pointer_cast<CComponentMesh>(golfile::MakeRecord(1));
    mesh->m_fileName = model;
    golfile::STemplate t;
    t.id = id;
    t.name = name;
    t.components = {{0, false, nullptr}, {1, true, mesh}, {type, true, std::move(record)}};
    return t;
}

namespace {

// The player's two weapons, the weapon table that hands them out (the pistol carried, the
// rifle to be found) and the three pick-ups.
std::vector<golfile::STemplate> MissionArmsTemplates()
{
    using golfile::MakeRecord;
    auto table = std::static_pointer_cast<CComponentWeaponManager>(MakeRecord(57));
    table->m_aimAssistLevels.resize(3);
    table->m_slotCount = 3;
    table->m_weapons = {{MissionPistol, true, true}, {MissionRifle, false, false}, {SampleDetonatorTemplate, false, false}};

    auto rifle = std::static_pointer_cast<CComponentPowerUp>(MakeRecord(61));
    rifle->m_weapon = MissionRifle;
    rifle->m_power = -1;
    rifle->m_ammo = MissionRiflePickUpRounds;
    rifle->m_radius = 1;
    rifle->m_regenerateTime = -1;  // the mission's pick-ups are taken once
    auto rounds = std::static_pointer_cast<CComponentPowerUp>(MakeRecord(61));
    rounds->m_weapon = MissionPistol;
    rounds->m_power = -1;
    rounds->m_ammoOnly = true;
    rounds->m_ammo = MissionAmmoPickUpRounds;
    rounds->m_radius = 1;
    rounds->m_regenerateTime = -1;
    auto pack = std::static_pointer_cast<CComponentMPPowerUp>(MakeRecord(94));
    pack->m_kind = 3;  // a health pack
    pack->m_value2 = 1;  // its radius
    pack->m_amount = MissionHealthPickUpPoints;

    std::vector<golfile::STemplate> t;
    t.push_back(MissionWeapon(MissionPistol, "pistol", MissionWeaponRecord("pistol", 12, 120, 1.0f)));
    t.push_back(MissionWeapon(MissionRifle, "rifle", MissionWeaponRecord("rifle", 30, 180, 1.5f)));
    // The detonator: of the mines' power type, it is in hand while mines are laid and holds a
    // round for each; its fire clip sets off every mine laid instead of shooting. A box of mines
    // gives it (it is not carried from the start).
    auto detonator = MissionWeaponRecord("detonator", 1, 0, 1.0f);
    detonator->m_weaponKind = 2;
    detonator->m_autoReload = false;
    detonator->m_fireModes[0].m_projectileId = -1;
    detonator->m_fireModes[0].m_muzzleObjectId = -1;
    detonator->m_fireModes[0].m_shotSounds.clear();
    t.push_back(MissionWeapon(SampleDetonatorTemplate, "detonator", detonator, 24));
    t.push_back({1012, "weapons", {}, {{57, true, table}}});
    auto flash = std::static_pointer_cast<CComponentMesh>(MakeRecord(1));
    flash->m_fileName = "muzzle_flash.bdae";
    t.push_back({MissionMuzzleFlash, "muzzle flash", {}, {{1, true, flash}}});
    t.push_back(MissionPickUp(MissionRiflePickUpTemplate, "rifle pick-up", "pickup_rifle.bdae", rifle, 61));
    t.push_back(MissionPickUp(MissionAmmoPickUpTemplate, "ammunition pick-up", "pickup_ammo.bdae", rounds, 61));
    t.push_back(MissionPickUp(MissionHealthPickUpTemplate, "health pick-up", "pickup_health.bdae", pack, 94));
    return t;
}

} // namespace

// A body that shots hit: one sphere of `radius` at `height` over the object's position.
std::shared_ptr<CComponentTargetable> MissionTargetable(float radius, float height)
{
    auto t = std::static_pointer_cast<CComponentTargetable>(golfile::MakeRecord(14));
    t->m_targetable = true;
    t->m_flag2 = true;
    CContainerCapsule body;
    body.m_radius = radius;
    body.m_position[2] = height;
    body.m_damageFactor = 1.0f;
    body.m_flag = true;
    t->m_bodies = {body};
    return t;
}

std::shared_ptr<CComponentHealth> HealthWithDeathClip(float maxHealth, const char* deathClip)
{
    auto health = std::static_pointer_cast<CComponentHealth>(golfile::MakeRecord(13));
    health->m_maxHealth = maxHealth;
    health->m_deathAnimations.resize(1);
    health->m_deathAnimations[0].m_name = deathClip;
    health->m_deathAnimations[0].m_speed = 1.0f;
    return health;
}

ov::modelfile::SModelDesc EnemyHurtMaterialModel()
{
    namespace mf = ov::modelfile;
    mf::SModelDesc d;
    mf::SMaterialDesc material;
    material.id = material.name = EnemyHurtMaterial;
    material.externalEffectFile = "DefaultEffects.bdae";
    material.effectReference =
        "#" + mf::BuiltInTypeNames()[size_t(vantry::video::EMT_UNLIT_NON_TEXTURED_BLEND_MATERIAL_COLOR)];
    d.materials.push_back(material);
    d.materialSettings.push_back({mf::FloatParam("DiffuseColor", 16, 6,
                                                 {EnemyHurtColour[0], EnemyHurtColour[1], EnemyHurtColour[2], EnemyHurtColour[3]})});
    return d;
}

void GiveHurtFlash(CComponentHealth& health)
{
    health.m_hurtMaterialFile = EnemyHurtMaterialFile;
    health.m_hurtMaterialName = EnemyHurtMaterial;
}

std::shared_ptr<CComponentWeapon> SeatedGunWeapon(const char* name, int rounds, int cooldownMs)
{
    auto weapon = std::static_pointer_cast<CComponentWeapon>(golfile::MakeRecord(58));
    weapon->m_name = name;
    weapon->m_clipSize = rounds;
    weapon->m_maxAmmo = -1;
    weapon->m_maxRange = 60;
    weapon->m_pelletCount = 1;
    weapon->m_damageFactor = 1.0f;
    weapon->m_placementObjectId = -1;
    weapon->m_fireModes.resize(1);
    weapon->m_fireModes[0].m_projectileId = MissionPlayerShot;
    weapon->m_fireModes[0].m_cooldown = cooldownMs;
    weapon->m_fireModes[0].m_muzzleObjectId = -1;
    weapon->m_fireModes[0].m_muzzleNode = "muzzle";
    return weapon;
}

namespace {

// The drone (hovering about 2 units up, at the height of the player's eye, where a shot aimed
// straight ahead meets it; seeing the player from 14 units, circling it 5 to 8 units away and
// firing bursts of 3 to 4 shots), its shot and the level's pool list.
std::vector<golfile::STemplate> MissionEnemyTemplates()
{
    using golfile::MakeRecord;
    auto health = std::static_pointer_cast<CComponentHealth>(MakeRecord(13));
    health->m_maxHealth = MissionDroneHealth;
    GiveHurtFlash(*health);
    auto ai = std::static_pointer_cast<CComponentDroneAI>(MakeRecord(50));
    ai->m_projectileTemplate = MissionDroneShot;
    ai->m_hoverMin = 2;
    ai->m_hoverMax = 2;
    ai->m_detectDistance = 14;
    ai->m_targetDistanceMin = 5;
    ai->m_targetDistanceMax = 8;
    ai->m_speed = 3;
    ai->m_hoverProbe = 0.5f;
    ai->m_hoverRate = 0.002f;
    ai->m_minClearance = 0.8f;
    ai->m_wanderTimeMin = 500;
    ai->m_wanderTimeMax = 1500;
    ai->m_wanderSpeed = 0.001f;  // units per ms
    ai->m_trailSamples = 8;
    ai->m_followDistance = 1.0f;
    ai->m_followRate = 0.001f;
    ai->m_burstPauseMin = 900;
    ai->m_burstPauseMax = 1400;
    ai->m_burstMin = 3;
    ai->m_burstMax = 5;
    ai->m_shotInterval = 150;
    ai->m_avoidLookAhead = 10.0f;
    ai->m_avoidStrength = 0.002f;
    ai->m_separationDistance = 2;
    ai->m_separationStrength = 0.0001f;
    ai->m_giveUpDamping = 0.001f;
    auto droneMesh = std::static_pointer_cast<CComponentMesh>(MakeRecord(1));
    droneMesh->m_fileName = "drone.bdae";

    auto shot = std::static_pointer_cast<CComponentProjectile>(MakeRecord(30));
    shot->m_damage = MissionDroneShotDamage;
    shot->m_speed = 30;  // units per second
    shot->m_hitRadius = 0;
    shot->m_bullet = true;

    auto playerShot = std::static_pointer_cast<CComponentProjectile>(MakeRecord(30));
    playerShot->m_damage = MissionPlayerShotDamage;
    playerShot->m_speed = 120;  // units per second
    playerShot->m_bullet = true;

    auto pools = std::static_pointer_cast<CComponentLevelPool>(MakeRecord(72));
    // The player's grenades and mines (the power record's thrown objects): a few at once.
    pools->m_pools = {{MissionDroneShot, -1, 16, 0}, {MissionPlayerShot, -1, 16, 0}, {MissionSoldierShot, -1, 16, 0},
                      {SampleGrenadeTemplate, -1, 3, 0}, {ProvingCannonRocket, -1, 4, 0}, {ProvingTurretBolt, -1, 8, 0},
                      {ProvingMechGunShot, -1, 8, 0}, {ProvingMechRocket, -1, 4, 0}, {ProvingFirePart, -1, 8, 0},
                      {ProvingMechCoolSmoke, -1, 2, 0}, {ProvingFireTrailTemplate, -1, 1, 0},
                      {AlienTentacleTemplate, -1, 2, 0}, {AlienTentacleSegmentTemplate, -1, 16, 0},
                      {AlienTentacleRootTemplate, -1, 2, 0}, {AlienDroneTemplate, -1, 2, 0},
                      {AlienDroneShot, -1, 16, 0}, {AlienRepelShot, -1, 8, 0}, {SampleMineTemplate, -1, 2, 0}};
    for (const CContainerPoolEntry& modes : ProvingModesPools())
        pools->m_pools.push_back(modes);
    for (const CContainerPoolEntry& arms : ProvingArmsPools())
        pools->m_pools.push_back(arms);

    std::vector<golfile::STemplate> t;
    t.push_back({MissionDroneTemplate, "drone", {},
                 {{0, false, nullptr}, {1, true, droneMesh}, {13, true, health}, {14, true, MissionTargetable(0.6f, 0.0f)},
                  {50, true, ai}}});
    t.push_back({MissionDroneShot, "drone shot", {}, {{30, true, shot}}});
    t.push_back({MissionPlayerShot, "player shot", {}, {{30, true, playerShot}}});
    t.push_back({MissionPoolsObject, "pools", {}, {{72, true, pools}}});
    return t;
}

// The garage's car: its model "car.bdae" and its tuning record, kept by the template (the
// level places only its base): a rear-driven car of 1200 kg that gets off the mark quickly,
// its wheel base the model's (its floor probes at its axles, inside the body its model sizes).
golfile::STemplate MissionCarTemplateRecords()
{
    using golfile::MakeRecord;
    auto mesh = std::static_pointer_cast<CComponentMesh>(MakeRecord(1));
    mesh->m_fileName = "car.bdae";
    auto r = std::static_pointer_cast<CComponentCarPhysics>(MakeRecord(69));
    r->m_bodyWidth = 4.0f;   // the record's first field: body length (m)
    r->m_bodyLength = 2.0f;  // its second: body width (m)
    r->m_wheelBase = 1.24f;  // the model's axles, 0.62 ahead and behind its middle
    // The model's box reaches back to its camera, 6 m behind the car: the rear margin
    // (centimetres) takes that back, so that the body ends at the car's tail.
    r->m_bodyMargins[2] = -600;
    r->m_frontTrack = 1.5f;
    r->m_rearTrack = 1.5f;
    r->m_frontWeight = 0.55f;
    r->m_cgHeight = 0.5f;
    r->m_mass = 1200;
    r->m_dragCoef = 0.4f;
    r->m_value11 = 30.0f;        // rolling coefficient
    r->m_engineBrake = 0.0001f;  // wheel friction coefficient
    r->m_rollSpeed = 200;        // top-speed reference (km/h)
    r->m_driveLayout = 2;
    r->m_maxSteerDegrees = 30.0f;
    r->m_corneringFront = -8;
    r->m_corneringRear = -8;
    r->m_gripFront = 1.0f;
    r->m_gripRear = 1.0f;
    for (float& e : r->m_gripCurveExponents)
        e = 1.0f;
    r->m_transferLong = 0.3f;
    r->m_transferLat = 0.3f;
    r->m_brakeForce = 3000;
    r->m_brakeBalance = 0.6f;
    for (int i = 0; i < 6; ++i)
        r->m_surfaceGripFront[i] = r->m_surfaceGripRear[i] = 1.0f;
    r->m_maxRpm = 7000;
    r->m_values61[0] = 6000;  // upshift rpm
    r->m_driveFactor = 0.8f;  // transmission efficiency
    r->m_gearRatios = {3.2f, 3.5f, 2.2f, 1.5f, 1.1f, 0.9f};
    r->m_finalDrive = 3.7f;
    r->m_wheelRadius = MissionCarWheelRadius;
    r->m_wheelMass = 20;
    r->m_shiftValue = 300;
    r->m_awdFrontShare = 0.4f;
    r->m_awdShareFrontSpin = 0.2f;
    r->m_awdShareRearSpin = 0.6f;
    r->m_torqueCurve = {225, 270, 300, 330, 345, 345, 330, 300, 270, 225};
    r->m_springStiffness = 1.0f;
    r->m_springDamping = 1.0f;
    r->m_travelDown = 0.05f;
    r->m_travelUp = 0.05f;
    r->m_bounceStiffness = 100.0f;
    r->m_bounceDamping = 5.0f;
    r->m_bounceUp = 0.1f;
    r->m_bounceDown = 0.1f;
    r->m_playerHitDamage = 10.0f;
    r->m_playerHitSpeed = 30.0f;
    r->m_playerHitDamageRate = 1.0f;
    return {MissionCarTemplate, "car", {}, {{0, false, nullptr}, {1, true, mesh}, {56, false, nullptr}, {69, true, r}}};
}

// The door and the crate: their models kept by the templates, their solid boxes (collision
// record and triangles) and bases per placement; the crate's four low cover points, one on each
// side facing it, kept by its template.
std::vector<golfile::STemplate> MissionCoverTemplates()
{
    using golfile::MakeRecord;
    auto doorMesh = std::static_pointer_cast<CComponentMesh>(MakeRecord(1));
    doorMesh->m_fileName = "door.bdae";
    auto crateMesh = std::static_pointer_cast<CComponentMesh>(MakeRecord(1));
    crateMesh->m_fileName = "crate.bdae";
    auto cover = std::static_pointer_cast<CComponentBuiltinCover>(MakeRecord(117));
    for (int side = 0; side < 4; ++side) {
        CContainerCoverPoint p;
        // Off the +x, +y, -x and -y sides in turn.
        const float out[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        p.m_position[0] = out[side][0] * (MissionCrateSize[0] / 2 + MissionCrateCoverMargin);
        p.m_position[1] = out[side][1] * (MissionCrateSize[1] / 2 + MissionCrateCoverMargin);
        // The heading's direction (-sin h, cos h) looks back at the crate.
        p.m_heading = float(side) * 90.0f + 90.0f;
        p.m_flagA = true;  // low: crouched behind it
        cover->m_coverPoints.push_back(p);
    }
    return {{MissionDoorTemplate, "door", {}, {{0, false, nullptr}, {1, true, doorMesh}, {9, false, nullptr}}},
            {MissionCrateTemplate,
             "crate",
             {},
             {{0, false, nullptr}, {1, true, crateMesh}, {9, false, nullptr}, {117, true, cover}}}};
}

// The control room's soldiers: a tactical NPC body that keeps 8 units from its target, takes
// the low cover of the crates under fire and steps out to shoot bursts from the rifle at its
// right hand; the rifle and its shot; and the AI controller's share of attackers (all of them).
std::vector<golfile::STemplate> MissionSoldierTemplates()
{
    using golfile::MakeRecord;
    auto [mesh, animated] = AnimatedModelRecords("soldier.bdae", "idle");
    auto states = std::static_pointer_cast<CComponentStateSet>(MakeRecord(12));
    states->m_initialState = 0;
    states->m_states = {MissionWeaponState("Idle", 0, "idle", true, "", -1),
                        MissionWeaponState("AttackIdle", 0, "idle", true, "", -1),
                        MissionWeaponState("Attack", 0, "fire", false, "AttackIdle", 40),
                        MissionWeaponState("Run", 0, "run", true, "", -1),
                        MissionWeaponState("RunCover", 0, "run", true, "", -1),
                        MissionWeaponState("RunCoverFast", 0, "run", true, "", -1),
                        MissionWeaponState("CrouchIdle", 11, "crouch", false, "", -1),
                        MissionWeaponState("GetDown", 6, "crouch", false, "CrouchIdle", -1),
                        MissionWeaponState("GetUp", 5, "idle", false, "AttackIdle", -1),
                        MissionWeaponState("Death", 31, "death", false, "", -1)};
    states->m_states[6].m_filterKeyA = 1;  // the crouched pose
    states->m_states[9].m_filterMask = 1;  // the normal death (not the one an explosion plays)
    auto health = std::static_pointer_cast<CComponentHealth>(MakeRecord(13));
    health->m_maxHealth = MissionSoldierHealth;
    GiveHurtFlash(*health);
    // Shots hit the torso and head (a sphere from the hips to the top of the head) or the legs
    // and hips. The first body's centre, at the rifle's height, is the soldier's eye for its
    // line of fire: standing it looks over a crate's top, crouched (0.6 of it) it stays under.
    auto targetable = MissionTargetable(0.5f, 1.4f);
    CContainerCapsule lower = targetable->m_bodies[0];
    lower.m_position[2] = 0.9f;
    targetable->m_bodies.push_back(lower);
    auto motion = std::static_pointer_cast<CComponentMotion>(MakeRecord(16));
    motion->m_motionNode = "soldier";
    motion->m_runAnimation = "run";
    motion->m_runAnimationSpeed = 1.0f;
    auto senses = std::static_pointer_cast<CComponentAwareness>(MakeRecord(18));
    senses->m_sightDistance = senses->m_alertSightDistance = 25.0f;
    senses->m_sightAngle = 140.0f;
    senses->m_alertSightAngle = 220.0f;
    senses->m_hearingDistance = 12.0f;
    senses->m_closeDistance = 2.0f;
    senses->m_eyeHeightPercent = 90.0f;
    auto squad = std::static_pointer_cast<CComponentEnemyGroup>(MakeRecord(29));
    squad->m_groupId = 1;
    squad->m_assignPlayerTarget = true;
    auto body = std::static_pointer_cast<CComponentNPC>(MakeRecord(62));
    body->m_team = 2;
    body->m_weaponTemplate = MissionSoldierRifle;
    body->m_rocketLauncherTemplate = -1;
    body->m_grenadeTemplate = -1;
    body->m_droneTemplate = -1;
    body->m_rightWeaponNode = "rightHand";
    body->m_preferredRange = 8.0f;
    body->m_nearDistance = 3.0f;
    body->m_runWithoutFacingDistance = 6.0f;
    body->m_coverDistance = 12.0f;
    body->m_interactiveDistance = 3.0f;
    body->m_lineOfFireAngleStep = 20.0f;
    body->m_lineOfFireSteps = 3;
    body->m_lineOfFireOffsetScale = 1.0f;
    body->m_lineOfFireChance = 30;
    body->m_rollChance = 0;
    body->m_rangedAttackChance = 100;
    body->m_repositionChance = 30;
    auto brain = std::static_pointer_cast<CComponentAI>(MakeRecord(65));
    brain->m_isTactical = true;
    brain->m_hasRangeAttack = true;
    brain->m_useCoversForAttack = true;
    brain->m_goal = 1500;  // the pause after each attack (ms), spent in cover

    // The body the collision world and the senses measure: a person 1.8 tall.
    auto size = std::static_pointer_cast<CComponentActorsCollision>(MakeRecord(11));
    size->m_radius = 0.4f;
    size->m_height = 1.8f;

    auto rifle = std::static_pointer_cast<CComponentNPCWeapon>(MakeRecord(59));
    rifle->m_projectileTemplate = MissionSoldierShot;
    rifle->m_range = 40;
    rifle->m_maxSpread = 8.0f;  // degrees, grown by each shot of a burst
    rifle->m_spreadIncrease = 4.0f;
    rifle->m_muzzleTemplate = -1;
    auto shot = std::static_pointer_cast<CComponentProjectile>(MakeRecord(30));
    shot->m_damage = MissionSoldierShotDamage;
    shot->m_speed = 30;  // units per second
    shot->m_bullet = true;

    auto share = std::static_pointer_cast<CComponentAIController>(MakeRecord(19));
    share->m_activePercent = 100;
    return {{MissionSoldierTemplate,
             "soldier",
             {},
             {{0, false, nullptr},
              {1, true, mesh},
              {8, true, animated},
              {11, true, size},
              {12, true, states},
              {13, true, health},
              {14, true, targetable},
              {16, true, motion},
              {18, true, senses},
              {29, true, squad},
              {62, true, body},
              {63, false, nullptr},
              {65, true, brain}}},
            {MissionSoldierRifle, "soldier rifle", {}, {{59, true, rifle}}},
            {MissionSoldierShot, "soldier shot", {}, {{30, true, shot}}},
            // The level reads the controller's settings from library object 63's record 19.
            {63, "ai controller", {}, {{19, true, share}}}};
}

// The garage's camera rig: its model and the animation record that plays its clip, kept by the
// template (the level places only its base). Until PlayCameraAnim makes its camera the scene's
// and plays "garage", the rig loops "rest", which holds the camera where "garage" starts.
golfile::STemplate MissionCameraRigTemplateRecords()
{
    using golfile::MakeRecord;
    auto [mesh, animated] = AnimatedModelRecords("garage_camera.bdae", "rest");
    return {MissionCameraRigTemplate, "garage camera", {}, {{0, false, nullptr}, {1, true, mesh}, {8, true, animated}}};
}

// The garage's scout drone: the guard's body and health, but blind (it never picks the player
// as its target), still (no wandering) and unarmed; it hovers 2 to 3 units up, under the
// garage's ceiling, and flies 4 units a second when the script sends it somewhere.
golfile::STemplate MissionScoutTemplateRecords()
{
    using golfile::MakeRecord;
    auto health = std::static_pointer_cast<CComponentHealth>(MakeRecord(13));
    health->m_maxHealth = MissionDroneHealth;
    GiveHurtFlash(*health);
    auto ai = std::static_pointer_cast<CComponentDroneAI>(MakeRecord(50));
    ai->m_projectileTemplate = -1;
    ai->m_hoverMin = 2;
    ai->m_hoverMax = 3;
    ai->m_detectDistance = 0;
    ai->m_speed = 4;
    ai->m_hoverProbe = 0.5f;
    ai->m_hoverRate = 0.002f;
    ai->m_minClearance = 0.8f;
    ai->m_wanderTimeMin = 500;
    ai->m_wanderTimeMax = 1500;
    ai->m_wanderSpeed = 0.0f;
    ai->m_trailSamples = 8;
    ai->m_followDistance = 1.0f;
    ai->m_avoidLookAhead = 2.0f;
    ai->m_avoidStrength = 0.0f;
    ai->m_giveUpDamping = 0.001f;
    auto mesh = std::static_pointer_cast<CComponentMesh>(MakeRecord(1));
    mesh->m_fileName = "scout.bdae";
    return {MissionScoutTemplate, "scout drone", {},
            {{0, false, nullptr}, {1, true, mesh}, {13, true, health}, {14, true, MissionTargetable(0.5f, 0.0f)},
             {50, true, ai}}};
}

} // namespace

// The two teams' flags and home bases (team 1 red, team 2 blue).
std::vector<golfile::STemplate> MissionFlagTemplates()
{
    std::vector<golfile::STemplate> t;
    const struct { int flag, base, team; const char* flagName; const char* baseName; const char* model; } Teams[] = {
        {MissionRedFlagTemplate, MissionRedBaseTemplate, 1, "red flag", "red base", "flag_red.bdae"},
        {MissionBlueFlagTemplate, MissionBlueBaseTemplate, 2, "blue flag", "blue base", "flag_blue.bdae"},
    };
    for (const auto& team : Teams) {
        auto flag = std::static_pointer_cast<CComponentFlag>(golfile::MakeRecord(79));
        flag->m_radius = MissionFlagReach;
        flag->m_team = team.team;
        t.push_back(MissionPickUp(team.flag, team.flagName, team.model, flag, 79));
        auto base = std::static_pointer_cast<CComponentHomeBase>(golfile::MakeRecord(80));
        base->m_radius = MissionBaseReach;
        base->m_team = team.team;
        golfile::STemplate b;
        b.id = team.base;
        b.name = team.baseName;
        // A base stands in the yard only in capture the flag, local or online.
        auto mode = std::static_pointer_cast<CComponentMPGameMode>(golfile::MakeRecord(95));
        mode->m_captureFlag = true;
        mode->m_optCaptureFlag = true;
        b.components = {{0, false, nullptr}, {80, true, base}, {95, true, mode}};
        t.push_back(std::move(b));
    }
    return t;
}

std::vector<golfile::STemplate> MissionTemplates()
{
    using golfile::MakeRecord;
    auto health = std::static_pointer_cast<CComponentHealth>(MakeRecord(13));
    health->m_maxHealth = MissionPlayerHealth;
    health->m_minHurtDuration = 200;
    auto playerBase = std::static_pointer_cast<CComponentPlayerBaseComponent>(MakeRecord(31));
    playerBase->m_regenRate = 0.0f;
    playerBase->m_hurtSounds.resize(1);
    playerBase->m_hurtSounds[0].m_name = MissionPlayerHurtSound;
    auto onFoot = std::static_pointer_cast<CComponentPlayerComponent>(MakeRecord(32));
    onFoot->m_speedFactorA = 1.0f;
    onFoot->m_speedFactorB = 1.0f;
    onFoot->m_jumpHeight = 0.01f;  // the jump rises 100 x this: a metre
    onFoot->m_jumpSound = MissionPlayerJumpSound;
    onFoot->m_landSound = MissionPlayerLandSound;
    onFoot->m_landSoundHeight = MissionPlayerLandSoundHeight;
    onFoot->m_gravity = 0.1f;  // 9.8 units per second squared: the levels' units are metres
    onFoot->m_maxSafeFall = 5.0f;
    auto control = std::static_pointer_cast<CComponentPlayerControl>(MakeRecord(43));
    control->m_lookSensitivityX = 100;
    control->m_lookSensitivityY = 100;
    // Dragging on the screen turns the view (layouts 4, 5 and 8): half a degree per pixel.
    control->m_look2SensitivityX = 0.4f;
    control->m_look2SensitivityY = 0.4f;
    // A stick pushed all the way walks 7 units (metres) a second: each unit of the stick speed
    // is 0.2 m/s in a level in metres. The mech walks as fast, and the bike's full stick steers
    // 0.35 (its lock is 0.6).
    control->m_moveFactor = 35;
    control->m_strafeFactor = 35;
    // Tilting the device sideways steers (the bike's tilt layout): a tilt of 0.3 g to the side
    // (0.2 past the dead zone) steers fully.
    control->m_tiltMoveFactor = 300;

    // The body the collision world moves: a person in a level of 3-unit doorways.
    auto body = std::static_pointer_cast<CComponentActorsCollision>(MakeRecord(11));
    body->m_radius = 0.4f;
    body->m_height = 1.8f;

    // The player's car mode: the level script's SwitchToCar hands it a car to drive.
    auto carMode = MakeRecord(39);
    // Its mounted-gun mode: the level script's SwitchToMachineGun puts it on a gun; the gun's
    // spread grows by 20 degrees a second of firing up to 4 and recovers by 10 a second.
    auto gunMode = std::static_pointer_cast<CComponentPlayerMachineGunComponent>(MakeRecord(40));
    gunMode->m_name = "mounted gun";
    gunMode->m_maxSpread = 4.0f;
    gunMode->m_fireSpreadInc = 20.0f;
    gunMode->m_spreadDec = 10.0f;

    // A trigger's volume: the unit box, scaled by each trigger's record.
    auto unitBox = std::static_pointer_cast<CComponentBuiltinBox>(MakeRecord(105));
    unitBox->m_size[0] = unitBox->m_size[1] = unitBox->m_size[2] = 1.0f;

    std::vector<golfile::STemplate> t(5);
    // Filled in after the fixed five below.
    t[0].id = 15;
    t[0].name = "player";
    // Shots hit the player at its feet (the drone aims there) or at its chest.
    auto playerTargetable = MissionTargetable(0.6f, 0.0f);
    CContainerCapsule chest = playerTargetable->m_bodies[0];
    chest.m_position[2] = 1.2f;
    playerTargetable->m_bodies.push_back(chest);
    t[0].components = {{0, true, golfile::BaseRecord(-1, 0.0f)}, {11, true, body}, {13, true, health},
                       {14, true, playerTargetable}, {31, true, playerBase},
                       {32, true, onFoot}, {39, true, carMode}, {40, true, gunMode}, {43, true, control}};
    for (golfile::SComponent& mode : ProvingPlayerModes())
        t[0].components.push_back(std::move(mode));
    t[1].id = 6;
    t[1].name = "camera";
    auto cameraMesh = std::static_pointer_cast<CComponentMesh>(MakeRecord(1));
    cameraMesh->m_fileName = "camera.bdae";
    t[1].components = {{0, true, golfile::BaseRecord(-1, 0.0f)}, {1, true, cameraMesh}};
    t[2].id = MissionTriggerTemplate;
    t[2].name = "trigger";
    t[2].components = {{5, false, nullptr}, {105, true, unitBox}};
    t[3].id = MissionFloorTemplate;
    t[3].name = "floor";
    t[3].components = {{0, false, nullptr}, {9, false, nullptr}};
    t[4].id = MissionRoomTemplate;
    t[4].name = "room";
    t[4].components = {{0, false, nullptr}, {1, false, nullptr}, {9, false, nullptr}};
    for (golfile::STemplate& armed : MissionArmsTemplates())
        t.push_back(std::move(armed));
    for (golfile::STemplate& enemy : MissionEnemyTemplates())
        t.push_back(std::move(enemy));
    t.push_back(MissionCarTemplateRecords());
    for (golfile::STemplate& cover : MissionCoverTemplates())
        t.push_back(std::move(cover));
    for (golfile::STemplate& soldier : MissionSoldierTemplates())
        t.push_back(std::move(soldier));
    t.push_back(MissionCameraRigTemplateRecords());
    t.push_back(MissionScoutTemplateRecords());
    for (golfile::STemplate& flag : MissionFlagTemplates())
        t.push_back(std::move(flag));
    return t;
}

ov::modelfile::SModelDesc MissionCameraModel()
{
    ov::modelfile::SModelDesc d;
    // Looking along +y, the way a player of yaw 0 faces.
    d.nodes = {AddCameraNode(d, "eye", "gameCamera", 90.0f)};
    return d;
}

namespace {

// The shell of a room, seen from inside, in the look `look`: a 20 x 30 floor at z = 0, walls
// 4 high and a ceiling on the node `node`. Each wall across x has the doorway (4 wide, 3 high,
// in its middle) where `doorways` says (bit 0: the wall at -x, bit 1: the one at +x); the wall
// at +y has a gate as wide and high centred at x = `gateX` when `gate` is set.
ov::modelfile::SModelDesc MissionRoomShell(const char* node, int doorways, bool gate, float gateX,
                                           const SMissionRoomLook& look)
{
    CColouredMesh mesh;
    const auto quad = [&mesh](std::initializer_list<float> corners, const std::array<std::uint8_t, 3>& rgb) {
        mesh.Quad(corners, rgb);
    };
    // Half the room's length (x, along the row of rooms) and depth (y).
    const float h = 10.0f;
    const float depth = 15.0f;
    const float top = 4.0f;
    const float door = 2.0f;  // half the doorway's width
    const float lintel = 3.0f;
    // A stretch of a side wall (at y, from x a to x b, up to `top`): its band along the foot
    // and the wall over it, side by side in one plane, never overlapping.
    const auto side = [&](float y, float a, float b) {
        const float band = std::max(0.0f, look.bandTop);
        if (band > 0.0f)
            quad({a, y, 0, b, y, 0, b, y, band, a, y, band}, look.band);
        quad({a, y, band, b, y, band, b, y, top, a, y, top}, look.side);
    };
    quad({-h, -depth, 0, h, -depth, 0, h, depth, 0, -h, depth, 0}, look.floor);           // floor
    quad({-h, -depth, top, -h, depth, top, h, depth, top, h, -depth, top}, look.ceiling);  // ceiling
    side(-depth, -h, h);  // wall at -y
    if (!gate) {
        side(depth, -h, h);  // wall at +y
    } else {
        const float a = gateX - door, b = gateX + door;
        side(depth, -h, a);
        side(depth, b, h);
        quad({a, depth, lintel, b, depth, lintel, b, depth, top, a, depth, top}, look.side);
    }
    // The walls across x stand 2.5 cm inside the room: the next room's wall stands in the same
    // plane, and two coplanar walls would flicker through each other; 5 cm apart, the nearer
    // one wins at any distance a level shows.
    const float endWall = h - 0.025f;
    for (float x : {-endWall, endWall}) {
        const std::array<std::uint8_t, 3>& rgb = x > 0 ? look.farEnd : look.nearEnd;
        if ((doorways & (x > 0 ? 2 : 1)) == 0) {
            quad({x, -depth, 0, x, depth, 0, x, depth, top, x, -depth, top}, rgb);
            continue;
        }
        quad({x, -depth, 0, x, -door, 0, x, -door, top, x, -depth, top}, rgb);
        quad({x, door, 0, x, depth, 0, x, depth, top, x, door, top}, rgb);
        quad({x, -door, lintel, x, door, lintel, x, door, top, x, -door, top}, rgb);
    }
    return mesh.Model(std::string(node) + "Shell", "matRoom", node, {-h, -depth, 0, h, depth, top});
}

} // namespace

ov::modelfile::SModelDesc MissionRoomModel()
{
    return MissionRoomShell("room", 3, false, 0.0f, MissionPlainRoomLook);
}

ov::modelfile::SModelDesc MissionRowRoomModel(const SMissionRoom& room)
{
    return MissionRoomShell(room.node, room.doorways, room.gate, MissionGarageGateX, room.look);
}

} // namespace sampledata

namespace sampledata {

namespace {

// A block of sx x sy x sz units whose bottom face is centred on `at`, in one flat colour.
ov::modelfile::SModelDesc MissionBlockModelAt(float sx, float sy, float sz, std::uint8_t r, std::uint8_t g,
                                              std::uint8_t b, const float (&at)[3])
{
    const float hx = sx / 2, hy = sy / 2;
    // The top a little lighter than the bottom, so that the block reads as a box.
    CColouredMesh mesh;
    mesh.Block({at[0] - hx, at[1] - hy, at[2]}, {at[0] + hx, at[1] + hy, at[2] + sz}, {r, g, b}, 40);
    return mesh.Model("pickUpBox", "matPickUp", "pickUp", {at[0] - hx, at[1] - hy, at[2], at[0] + hx, at[1] + hy, at[2] + sz});
}

// A cube of `size` units whose bottom face is centred on `at`, in one flat colour.
ov::modelfile::SModelDesc MissionBoxModelAt(float size, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                            const float (&at)[3])
{
    return MissionBlockModelAt(size, size, size, r, g, b, at);
}

} // namespace

ov::modelfile::SModelDesc MissionPickUpModel(float size, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return MissionBoxModelAt(size, r, g, b, {0.0f, 0.0f, 0.0f});
}

// The muzzle flash: a bright block just ahead of its node (the barrel's mouth), level with it.
ov::modelfile::SModelDesc MissionMuzzleFlashModel()
{
    const int(&c)[3] = MissionMuzzleFlashColour;
    return MissionBlockModelAt(0.12f, 0.12f, 0.12f, std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2]),
                               {0.0f, 0.07f, -0.06f});
}

std::vector<std::pair<std::string, ov::modelfile::SModelDesc>> MissionBoxModels()
{
    return {{EnemyHurtMaterialFile, EnemyHurtMaterialModel()},
            {"drone.bdae", MissionPickUpModel(0.9f, 200, 40, 40)},
            {"weapon.bdae", MissionWeaponModel()},
            {"muzzle_flash.bdae", MissionMuzzleFlashModel()},
            {"pickup_rifle.bdae", MissionPickUpModel(0.8f, 40, 60, 200)},
            {"pickup_ammo.bdae", MissionPickUpModel(0.6f, 200, 170, 30)},
            {"pickup_health.bdae", MissionPickUpModel(0.7f, 30, 190, 60)},
            {"car.bdae", MissionCarModel()},
            {"car_body.bdae", MissionCarBodyModel()},
            {"door.bdae", MissionBlockModelAt(MissionDoorSize[0], MissionDoorSize[1], MissionDoorSize[2], 70, 80, 96,
                                              {0.0f, 0.0f, 0.0f})},
            {"soldier.bdae", MissionSoldierModel()},
            {"crate.bdae", MissionBlockModelAt(MissionCrateSize[0], MissionCrateSize[1], MissionCrateSize[2], 120,
                                               84, 40, {0.0f, 0.0f, 0.0f})},
            {"scout.bdae", MissionPickUpModel(0.7f, 230, 200, 40)},
            {"garage_camera.bdae", MissionCameraRigModel()},
            {"flag_red.bdae", MissionPickUpModel(0.5f, 210, 30, 30)},
            {"flag_blue.bdae", MissionPickUpModel(0.5f, 30, 60, 220)}};
}

} // namespace sampledata

namespace sampledata {

ov::modelfile::SModelDesc MissionWeaponModel()
{
    namespace mf = ov::modelfile;
    // The weapon's node hangs at the player's eye, turned with the view (+y ahead, +z up): the
    // barrel is held ahead, to the right and below it, pointing ahead, where the eye sees it
    // reach from the screen's lower right edge towards its middle, dark against the floors.
    const float (&at)[3] = MissionMuzzleAt;
    mf::SModelDesc d = MissionBlockModelAt(0.08f, 0.6f, 0.08f, 30, 30, 36, {at[0], at[1] - 0.3f, at[2] - 0.04f});
    d.nodes[0].id = d.nodes[0].name = "gun";
    // The mouth: where the shots start and the flash shows, kicked back with the gun.
    mf::SNodeDesc muzzle;
    muzzle.id = muzzle.name = "muzzle";
    for (int i = 0; i < 3; ++i)
        muzzle.position[i] = at[i];
    d.nodes[0].children.push_back(muzzle);
    // The gun's node: still while idle (0 to 500 ms), kicked back 5 cm and home again while
    // firing (500 to 700), lowered and raised while reloading (700 to 1100), lowered out of
    // sight when put away (1100 to 1250), held there (1250 to 1350), and at once back home when
    // drawn (1350 to 1400: the weapon shows again as its put-away state ends).
    AddNodeMoveKeys(d, "gunKick", "gun", {0, 500, 550, 700, 900, 1100, 1250, 1350, 1351, 1400},
                    {0, 0, 0, 0, 0, 0, 0, -0.05f, 0, 0, 0, 0, 0, 0, -0.2f, 0, 0, 0,
                     0, 0, -0.3f, 0, 0, -0.3f, 0, 0, 0, 0, 0, 0});
    d.clips = {{"idle", 0, 500},     {"fire", 500, 700},   {"reload", 700, 1100},
               {"hide", 1100, 1250}, {"away", 1250, 1350}, {"show", 1351, 1400}};
    return d;
}

} // namespace sampledata

namespace sampledata {

ov::modelfile::SModelDesc MissionCarModel()
{
    namespace mf = ov::modelfile;
    // The chassis: a dark floor pan between the wheels. Its box is the whole car's, the body
    // that rides on it included: the car measures its length, width and height from this
    // model, the body being another model built beside it.
    CColouredMesh chassis;
    chassis.Block({-0.7f, -0.95f, 0.28f}, {0.7f, 0.95f, 0.42f}, {40, 40, 46}, 20);
    mf::SModelDesc d = chassis.Model("carChassis", "matCar", "car", {-1.0f, -1.0f, 0.2f, 1.0f, 1.0f, 2.2f});
    // The wheels: one geometry, a tyre's block round its axle (along x) of the tuned radius,
    // on the nodes the car turns and steers by name, front (+y) and rear, left (-x) and right.
    CColouredMesh tyre;
    const float radius = MissionCarWheelRadius;
    tyre.Block({-0.12f, -radius, -radius}, {0.12f, radius, radius}, {26, 26, 30}, 24, 16);
    d.geometries.push_back(tyre.Geometry("carWheel", {-0.12f, -radius, -radius, 0.12f, radius, radius}));
    const struct { const char* name; float x, y; } Wheels[] = {
        {"front_left", -0.85f, 0.62f}, {"front_right", 0.85f, 0.62f}, {"rear_left", -0.85f, -0.62f},
        {"rear_right", 0.85f, -0.62f}};
    for (const auto& w : Wheels) {
        mf::SNodeDesc wheel;
        wheel.id = wheel.name = w.name;
        wheel.position[0] = w.x;
        wheel.position[1] = w.y;
        wheel.position[2] = radius;
        mf::SMeshInstanceDesc instance = d.nodes[0].meshInstances[0];
        instance.reference = "#carWheel";
        wheel.meshInstances.push_back(instance);
        d.nodes[0].children.push_back(wheel);
    }
    // The driver's view: a camera behind the car and over it, looking ahead (+y, the way a car
    // of yaw 0 faces); near and far as the game camera's.
    mf::SNodeDesc eye = AddCameraNode(d, "carEye", "carCamera", 90.0f);
    eye.position[1] = -6.0f;
    eye.position[2] = 3.0f;
    d.nodes[0].children.push_back(eye);
    return d;
}

ov::modelfile::SModelDesc MissionCarBodyModel()
{
    // A dark red body over the wheels' tops and a cabin on it, set back from the nose; glass
    // (dark blue-grey) on the cabin's four sides and amber lamps on the tail, each a hair
    // outside the face it sits on.
    CColouredMesh mesh;
    const std::array<int, 3> paint = {MissionCarPaint[0], MissionCarPaint[1], MissionCarPaint[2]};
    mesh.Block({-1.0f, -1.0f, 0.42f}, {1.0f, 1.0f, 1.3f}, paint, 40);
    mesh.Block({-0.85f, -0.7f, 1.3f}, {0.85f, 0.45f, 2.1f}, paint, 40);
    const std::array<std::uint8_t, 3> glass = {44, 52, 66};
    const float out = 0.01f;
    const float sill = 1.45f, head = 1.95f;
    mesh.Quad({-0.65f, -0.7f - out, sill, 0.65f, -0.7f - out, sill, 0.65f, -0.7f - out, head, -0.65f, -0.7f - out, head},
              glass);  // the rear window
    mesh.Quad({-0.65f, 0.45f + out, sill, 0.65f, 0.45f + out, sill, 0.65f, 0.45f + out, head, -0.65f, 0.45f + out, head},
              glass);  // the windscreen
    for (float x : {-0.85f - out, 0.85f + out})
        mesh.Quad({x, -0.55f, sill, x, 0.3f, sill, x, 0.3f, head, x, -0.55f, head}, glass);
    const std::array<std::uint8_t, 3> lamp = {240, 180, 40};
    for (float x : {-0.9f, 0.6f})
        mesh.Quad({x, -1.0f - out, 1.0f, x + 0.3f, -1.0f - out, 1.0f, x + 0.3f, -1.0f - out, 1.15f, x, -1.0f - out, 1.15f},
                  lamp);
    return mesh.Model("carShell", "matCarBody", "carBody", {-1.0f, -1.0f - out, 0.42f, 1.0f, 1.0f, 2.1f});
}

} // namespace sampledata

namespace sampledata {

namespace {

// The soldier's hip height and the length of each leg bone (thigh and shin).
constexpr float SoldierHipHeight = 0.9f;
constexpr float SoldierLegBone = 0.45f;

// The soldier's clips on its joints: "idle" still (0 to 999 ms); "run" (1000 to 1599) the
// root 2 units ahead (the walk's root motion), the hips bobbing and the legs swinging; "fire"
// (1600 to 1999) a kick back of the root and the spine; "crouch" (2000 to 2399) down onto
// the heels behind a low cover, the hips 0.6 lower and the knees folded; "death" (2400 to
// 3200) a fall forward onto the floor.
void AddSoldierClips(ov::modelfile::SModelDesc& d)
{
    const std::vector<std::int32_t> times = {0,    999,  1000, 1150, 1300, 1450, 1599, 1600, 1650,
                                             1999, 2000, 2200, 2399, 2400, 2800, 3200};
    const std::size_t keys = times.size();
    // Degrees per key about x (ahead is +y: a positive turn swings a hanging limb ahead).
    const float crouchHip = 70.5f;  // the thigh ahead, the shin back under it: the feet stay
    const std::vector<float> thighLeft = {0, 0, 25, 0, -25, 0, 25, 0, 0, 0, 0, crouchHip, crouchHip, 0, 0, 0};
    const std::vector<float> thighRight = {0, 0, -25, 0, 25, 0, -25, 0, 0, 0, 0, crouchHip, crouchHip, 0, 0, 0};
    const float fold = -2.0f * crouchHip;
    const std::vector<float> shinLeft = {0, 0, -10, -40, -10, 0, -10, 0, 0, 0, 0, fold, fold, 0, 0, 0};
    const std::vector<float> shinRight = {0, 0, -10, 0, -10, -40, -10, 0, 0, 0, 0, fold, fold, 0, 0, 0};
    const std::vector<float> spineLean = {0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<float> fall = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -45, -88};
    const std::vector<float> ahead = {0, 0, 0, 0.5f, 1.0f, 1.5f, 2.0f, 0, -0.06f, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<float> lift = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.1f, 0.15f};
    const float low = SoldierHipHeight - 0.6f;
    const float bob = SoldierHipHeight + 0.06f;
    const float h = SoldierHipHeight;
    const std::vector<float> hipHeight = {h, h, h, bob, h, bob, h, h, h, h, h, low, low, h, h, h};
    SJointTrack rootMove{"soldier", false, {}}, rootTurn{"soldier", true, {}}, hipMove{"hips", false, {}};
    SJointTrack spineTurn{"spine", true, {}};
    SJointTrack legs[4] = {{"upperLegLeft", true, {}}, {"upperLegRight", true, {}}, {"lowerLegLeft", true, {}},
                           {"lowerLegRight", true, {}}};
    const std::vector<float>* legAngles[4] = {&thighLeft, &thighRight, &shinLeft, &shinRight};
    const auto addTurn = [](SJointTrack& track, float degrees) {
        const std::array<float, 4> q = AxisTurn(0, degrees);
        track.values.insert(track.values.end(), q.begin(), q.end());
    };
    for (std::size_t k = 0; k < keys; ++k) {
        rootMove.values.insert(rootMove.values.end(), {0.0f, ahead[k], lift[k]});
        addTurn(rootTurn, fall[k]);
        hipMove.values.insert(hipMove.values.end(), {0.0f, 0.0f, hipHeight[k]});
        addTurn(spineTurn, spineLean[k]);
        for (int l = 0; l < 4; ++l)
            addTurn(legs[l], (*legAngles[l])[k]);
    }
    AddJointKeys(d, "soldier", times,
                 {rootMove, rootTurn, hipMove, spineTurn, legs[0], legs[1], legs[2], legs[3]});
}

} // namespace

ov::modelfile::SModelDesc MissionSoldierModel()
{
    namespace mf = ov::modelfile;
    // The skeleton: the root "soldier" on the floor (the clips' root motion and the fall),
    // the hips over it, the spine with the head and the arms, and the legs from the hips.
    CSkinnedFigure figure;
    const int root = figure.Joint("soldier", -1, {0.0f, 0.0f, 0.0f});
    const int hips = figure.Joint("hips", root, {0.0f, 0.0f, SoldierHipHeight});
    const int spine = figure.Joint("spine", hips, {0.0f, 0.0f, 0.1f});
    const int head = figure.Joint("head", spine, {0.0f, 0.0f, 0.6f});
    int upperArm[2], lowerArm[2], upperLeg[2], lowerLeg[2];
    const char* const side[2] = {"Left", "Right"};
    for (int s = 0; s < 2; ++s) {
        const float x = s == 0 ? -1.0f : 1.0f;
        upperArm[s] = figure.Joint(std::string("upperArm") + side[s], spine, {0.37f * x, 0.0f, 0.55f});
        lowerArm[s] = figure.Joint(std::string("lowerArm") + side[s], upperArm[s], {0.0f, 0.0f, -0.25f});
        upperLeg[s] = figure.Joint(std::string("upperLeg") + side[s], hips, {0.13f * x, 0.0f, 0.0f});
        lowerLeg[s] = figure.Joint(std::string("lowerLeg") + side[s], upperLeg[s], {0.0f, 0.0f, -SoldierLegBone});
    }
    const std::array<int, 3> torso = {MissionSoldierTorso[0], MissionSoldierTorso[1], MissionSoldierTorso[2]};
    const std::array<int, 3> skin = {MissionSoldierHead[0], MissionSoldierHead[1], MissionSoldierHead[2]};
    const std::array<int, 3> trousers = {50, 60, 40};
    // The body: a red torso (its bottom shared with the hips, so that it bends there), a head,
    // red sleeves and forearms reaching ahead to the rifle, and trousered legs.
    figure.Block(spine, {-0.31f, -0.18f, 0.9f}, {0.31f, 0.18f, 1.6f}, torso, 30, hips, 0.5f);
    figure.Block(head, {-0.15f, -0.15f, 1.6f}, {0.15f, 0.15f, 1.9f}, skin, 30);
    for (int s = 0; s < 2; ++s) {
        const float x = s == 0 ? -1.0f : 1.0f;
        const float inner = 0.31f * x, outer = 0.43f * x;
        figure.Block(upperArm[s], {std::min(inner, outer), -0.06f, 1.25f}, {std::max(inner, outer), 0.06f, 1.58f},
                     torso, 30);
        const float near = 0.27f * x, far = 0.4f * x;
        figure.Block(lowerArm[s], {std::min(near, far), -0.05f, 1.25f}, {std::max(near, far), 0.3f, 1.35f}, torso,
                     30);
        const float legIn = 0.01f * x, legOut = 0.25f * x;
        const float knee = SoldierHipHeight - SoldierLegBone;
        figure.Block(upperLeg[s], {std::min(legIn, legOut), -0.15f, knee}, {std::max(legIn, legOut), 0.15f, SoldierHipHeight},
                     trousers, 30);
        figure.Block(lowerLeg[s], {std::min(legIn, legOut), -0.15f, 0.0f}, {std::max(legIn, legOut), 0.15f, knee},
                     trousers, 30);
    }
    // The rifle, ahead of the right hand, carried by its forearm.
    figure.Block(lowerArm[1], {MissionSoldierHand[0] - 0.05f, MissionSoldierHand[1] - 0.15f, MissionSoldierHand[2] - 0.1f},
                 {MissionSoldierHand[0] + 0.05f, MissionSoldierHand[1] + 0.45f, MissionSoldierHand[2]}, {30, 30, 34},
                 30);
    // The right hand: the rifle's muzzle end, where the shots start; it follows the forearm.
    const std::array<float, 3> elbow = figure.BindPosition(lowerArm[1]);
    figure.Attach(lowerArm[1], "rightHand",
                  {MissionSoldierHand[0] - elbow[0], MissionSoldierHand[1] + 0.45f - elbow[1], MissionSoldierHand[2] - elbow[2]});
    mf::SModelDesc d = figure.Model("soldier", "matSoldier");
    AddSoldierClips(d);
    d.clips = {{"idle", 0, 999}, {"run", 1000, 1599}, {"fire", 1600, 1999}, {"crouch", 2000, 2399}, {"death", 2400, 3200}};
    return d;
}

} // namespace sampledata

namespace sampledata {

ov::modelfile::SModelDesc MissionCameraRigModel()
{
    namespace mf = ov::modelfile;
    mf::SModelDesc d;
    // Along +y and 15 degrees down, onto the car from behind.
    mf::SNodeDesc eye = AddCameraNode(d, "garageLens", "garageEye", 75.0f);
    std::copy(MissionCameraRigKeys[0], MissionCameraRigKeys[0] + 3, eye.position);
    mf::SNodeDesc rig;
    rig.id = rig.name = "garageRig";
    rig.children.push_back(eye);
    d.nodes = {rig};
    // The eye's place: held at the first key through "rest" (0 to 100 ms), then through
    // "garage" from behind the car's left, low behind it, to behind its right.
    const std::int32_t rest = 100;
    const std::vector<std::int32_t> times = {0, rest, rest + MissionCameraRigClipMs / 2, rest + MissionCameraRigClipMs};
    std::vector<float> places(MissionCameraRigKeys[0], MissionCameraRigKeys[0] + 3);
    for (const auto& key : MissionCameraRigKeys)
        places.insert(places.end(), key, key + 3);
    AddNodeMoveKeys(d, "garageSweep", "garageEye", times, places);
    d.clips = {{"rest", 0, rest}, {"garage", rest, rest + MissionCameraRigClipMs}};
    return d;
}

} // namespace sampledata
