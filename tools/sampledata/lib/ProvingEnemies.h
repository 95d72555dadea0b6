// The range's own templates of the game-objects library ("gol.bin" of the sample set) and their
// models: the enemies of the second proving-ground level that neither the mission nor the first
// proving ground places (a laser turret, a static gun emplacement, an enemy mech, a soldier that
// jumps, a fire trail), each with a flat-coloured model that reads in a screenshot, and the
// pooled shots, rockets and fire they use. Level sources place them with
// "object ID id=N pos=x,y,z"; everything but the base is kept by the template.
#pragma once

#include "tools/golfile/lib/GolWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace sampledata {

// A laser turret ("pe_turret.bdae": a grey plinth under a red head whose node "peTurretHead"
// turns towards the player at ProvingTurretTurnSpeed degrees a second, the bolts leaving the
// node "peTurretMuzzle" at the head's front): once aimed it plays its attack, whose key fires
// one bolt (template ProvingTurretBolt, pooled, ProvingTurretBoltDamage) at a player within
// ProvingTurretRange units. ProvingTurretHealth points; its death clip sinks the head.
constexpr int ProvingTurretTemplate = 410;
constexpr int ProvingTurretBolt = 411;
constexpr float ProvingTurretTurnSpeed = 180.0f;
constexpr int ProvingTurretRange = 30;
constexpr int ProvingTurretHealth = 24;
constexpr int ProvingTurretBoltDamage = 5;
// The bolts of the turret and of the emplacement below, units a second.
constexpr int ProvingBoltSpeed = 40;

// A static gun emplacement ("pe_sentry.bdae": an olive bunker with a barrel along +y from the
// node "peSentryRear" to the node "peSentryMuzzle", ProvingSentryMuzzleHeight up): it never
// leaves its place; it turns its whole body towards the player its senses see within
// ProvingSentrySight units and fires a bolt along its barrel on its attack's key (the turret's
// bolt). ProvingSentryHealth points; hurt, it flinches; its death clip sinks it.
constexpr int ProvingSentryTemplate = 412;
constexpr float ProvingSentrySight = 30.0f;
constexpr float ProvingSentryMuzzleHeight = 1.2f;
constexpr int ProvingSentryHealth = 24;

// An enemy mech ("pe_mech.bdae": legs and a slate body on the node "body", its arms
// "peMechArmL" and "peMechArmR" carrying the gun muzzles "peMechGunL"/"peMechGunR" and the rocket
// tubes "peMechPodL"/"peMechPodR"): it sees the player within ProvingMechSight units and fires
// bursts from both guns (the gun shot, pooled template 35 of the mech, ProvingMechShotDamage
// each) on the "fire_L" and "fire_R" keys of its "fire" clip or, within ProvingMechRocketDistance
// of the player, opens its pod and fires rockets (template 37, twice a gun shot's damage) on the
// same keys of "missiles_pod_fire"; it cools down, and farther than ProvingMechAttackRange from
// the player it walks towards it (its "walk" clip carries the body ProvingMechStride forward)
// before it fires again. ProvingMechHealth points.
constexpr int ProvingMechTemplate = 413;
constexpr float ProvingMechSight = 30.0f;
constexpr int ProvingMechAttackRange = 16;
constexpr int ProvingMechRocketDistance = 18;
constexpr float ProvingMechStride = 1.6f;
constexpr int ProvingMechHealth = 36;
constexpr int ProvingMechShotDamage = 3;
// The pooled shots and the muzzle flash whose library ids the mech's brain fixes.
constexpr int ProvingMechGunShot = 35;
constexpr int ProvingMechRocket = 37;
constexpr int ProvingMechMuzzleFlash = 14;
// The smoke at its gun muzzles while it cools down (an effect object, pooled template 54 of the
// mech's brain, playing the built-in effect "smoke").
constexpr int ProvingMechCoolSmoke = 54;

// A soldier that jumps: the mission's soldier (its figure, brain, rifle and squad) with a jump
// record whose one entry plays "run" at launch angle ProvingJumperAngle; the level script's
// SendEvent(id, "jump", x0, y0, z0, x1, y1, z1) flies it from the first point to the second.
// Its rifle (ProvingJumperRifle) is the soldiers' with a tighter spread: it fires from where it
// lands, out of cover.
constexpr int ProvingJumperTemplate = 414;
constexpr int ProvingJumperRifle = 418;
constexpr float ProvingJumperAngle = 30.0f;

// A fire trail's head (no model: it is the fire it lays that shows): alerted by its senses'
// alert (what its spawner raises) it crawls along the zone's navigation mesh towards the alert's
// source at ProvingFireTrailSpeed units a second, laying ProvingFireTrailParts fire parts
// ("pe_fire.bdae", the pooled template 5 the trail takes them from) on the way, and strikes
// it once for ProvingFireTrailDamage when it arrives.
constexpr int ProvingFireTrailTemplate = 415;
constexpr int ProvingFireTrailSpeed = 6;
constexpr int ProvingFireTrailParts = 6;
constexpr int ProvingFireTrailDamage = 10;
constexpr int ProvingFirePart = 5;

// The mech's own code (a run-script record of its template): its death handler sets the
// level's objective ProvingMechDownObjective (a string of the level that places it).
constexpr const char* ProvingMechDownObjective = "STR_PROVING02_OBJ_CLEAR";

// A lamp (no model: a light of ProvingLampColour reaching ProvingLampRange units), the range's
// fitting over its firing point.
constexpr int ProvingLampTemplate = 416;
constexpr int ProvingLampColour[3] = {255, 220, 160};
constexpr float ProvingLampRange = 25.0f;
// The laser turret's hum (a sound emitter of its template): the looping sound ProvingHumSound,
// a steady tone of ProvingHumToneHz (a pitch the levels' music and the player's own sounds never
// reach), playing while the player is within ProvingHumRange units of a living turret.
constexpr const char* ProvingHumSound = "sfx_pe_hum.wav";
constexpr double ProvingHumToneHz = 2500.0;
constexpr float ProvingHumRange = 30.0f;

std::vector<golfile::STemplate> ProvingEnemyTemplates();
// "pe_turret.bdae", "pe_bolt.bdae", "pe_sentry.bdae", "pe_mech.bdae", "pe_mech_shot.bdae" and
// "pe_fire.bdae".
std::vector<std::pair<std::string, ov::modelfile::SModelDesc>> ProvingEnemyModels();

} // namespace sampledata
