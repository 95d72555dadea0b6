// The templates of the game-objects library that a mission's level needs: the player (with
// its body, health, shared base, on-foot and input records), the game camera that follows
// it, a trigger and a floor.
// Written into the sample set's "gol.bin" beside the level lists.
#pragma once

#include "tools/golfile/lib/GolWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CComponentAnimated;
class CComponentHealth;
class CComponentMesh;
class CComponentTargetable;
class CComponentWeapon;

namespace sampledata {

// The mesh and animation records of an animated model: both read `file`, and the animation
// loops `defaultClip` at normal speed until a state plays another clip.
struct SAnimatedModelRecords
{
    std::shared_ptr<CComponentMesh> mesh;
    std::shared_ptr<CComponentAnimated> animated;
};
SAnimatedModelRecords AnimatedModelRecords(const char* file, const char* defaultClip);

// The player's own jump and landing sounds (the sound table's "jump" and "land" rows): short
// tones at pitches the levels' music never reaches, so a recording tells them apart. A landing
// from half a metre or more sounds (the drop from a start point a metre up does).
constexpr const char* MissionPlayerJumpSound = "sfx_player_jump.wav";
constexpr const char* MissionPlayerLandSound = "sfx_player_land.wav";
constexpr double PlayerJumpToneHz = 2960.0;
constexpr double PlayerLandToneHz = 3520.0;
// The player's hurt sound (the sound table's "hurt" row): a tone of its own pitch too.
constexpr const char* MissionPlayerHurtSound = "sfx_player_hurt.wav";
constexpr double PlayerHurtToneHz = 4190.0;
constexpr float MissionPlayerLandSoundHeight = 0.5f;

// Templates that levels place with their object lines: a trigger (its record alone per
// placement, "object 300 ... trigger=w,d,h"), a floor (base and collision quad per
// placement, "object 301 ... floor=w,d") and a room (base, model and floor per placement,
// "object 302 ... mesh=room.bdae floor=w,d").
constexpr int MissionTriggerTemplate = 300;
constexpr int MissionFloorTemplate = 301;
constexpr int MissionRoomTemplate = 302;
// Pick-ups placed with "object ID id=N pos=x,y,z": the rifle with a clip's worth of rounds, a
// box of pistol rounds and a health pack (base per placement; model and pick-up record kept
// by the template).
constexpr int MissionRiflePickUpTemplate = 310;
constexpr int MissionAmmoPickUpTemplate = 311;
constexpr int MissionHealthPickUpTemplate = 312;

// The control room's guard: a hovering drone that fires bursts of shots at the player, and its
// shot (kept ready in a level pool of the pool list, library object 2026).
constexpr int MissionDroneTemplate = 320;
constexpr int MissionDroneShot = 321;
constexpr int MissionPoolsObject = 2026;
constexpr float MissionDroneHealth = 60.0f;
// Its shots are aimed where the player will be and seldom miss: a burst takes a fifth of the
// player's health at most, so that a newcomer who stands and shoots back outlives the first
// bursts of the control room's fight.
constexpr float MissionDroneShotDamage = 5.0f;
// The player's shot (both weapons; the rifle's damage factor makes it stronger).
constexpr int MissionPlayerShot = 322;
constexpr float MissionPlayerShotDamage = 12.0f;

// The player's weapons (library objects holding a weapon record) and what the pick-ups give.
constexpr int MissionPistol = 210;  // carried from the start
constexpr int MissionRifle = 211;   // in the table, owned once picked up
constexpr int MissionPistolStartRounds = 24;  // in reserve at the start (a clip of 12 loaded)
constexpr int MissionRiflePickUpRounds = 30;
constexpr int MissionAmmoPickUpRounds = 36;
constexpr int MissionHealthPickUpPoints = 40;

// The garage's car (model and tuning record kept by the template, "object 330 id=N pos=...
// interact=FUNC"), which the level script puts the player in: standing at it shows the interact
// button, whose press calls FUNC (the interactive record is the placement's).
constexpr int MissionCarTemplate = 330;
// The garage's camera rig ("object 350 id=N pos=..." at the car): its model "garage_camera.bdae"
// holds a camera that the clip "garage" carries behind the car from its left to its right, and
// its animation record plays that clip; the level script shows it with PlayCameraAnim.
constexpr int MissionCameraRigTemplate = 350;
// A capture-the-flag match's flags and home bases, one of each per team ("object ID id=N
// pos=x,y,z"): the flag (model and flag record kept by the template) shows only in that mode;
// a base scores a carried flag brought within its reach and stands only in that mode. Reaches in
// units (metres).
constexpr int MissionRedFlagTemplate = 360;
constexpr int MissionBlueFlagTemplate = 361;
constexpr int MissionRedBaseTemplate = 362;
constexpr int MissionBlueBaseTemplate = 363;
constexpr int MissionFlagReach = 1;
constexpr int MissionBaseReach = 2;
constexpr int MissionCameraRigClipMs = 2000;
// The camera's place (relative to the rig) at the clip's start, middle and end.
constexpr float MissionCameraRigKeys[3][3] = {{-3.5f, -5.5f, 3.4f}, {0.0f, -6.5f, 2.6f}, {3.5f, -5.5f, 3.4f}};
// The garage's scout drone: parked under the garage's ceiling, it sees nobody and carries no gun;
// it flies where the level script sends it ("fly_spawn") and hovers there.
constexpr int MissionScoutTemplate = 324;
// A door ("object 340 ... box=w,d,h": its model "door.bdae" kept by the template, its solid
// box per placement), which the level script hides to open the doorway; and a crate ("object
// 341 ... box=w,d,h": model "crate.bdae" and four low cover points, one off each side, kept by
// the template), the cover the control room's soldiers take. Their models' sizes (x, y, z).
constexpr int MissionDoorTemplate = 340;
constexpr int MissionCrateTemplate = 341;
constexpr float MissionDoorSize[3] = {0.2f, 4.0f, 3.0f};
constexpr float MissionCrateSize[3] = {1.4f, 2.4f, 0.95f};
// How far out from a crate's side its cover points stand (a body's radius and a hand's breadth).
constexpr float MissionCrateCoverMargin = 0.5f;

// The control room's soldiers ("object 342 id=N pos=x,y,z": the NPC body, brain, senses, motion,
// states, health and squad kept by the template), their rifle (an NPC weapon carried at the
// figure's right hand) and its shot (pooled like the drone's).
constexpr int MissionSoldierTemplate = 342;
constexpr int MissionSoldierRifle = 343;
constexpr int MissionSoldierShot = 323;
constexpr float MissionSoldierHealth = 24.0f;
// Light next to the drone's, and no whole part of its shot, so that a loss of health tells whose
// shot it was.
constexpr float MissionSoldierShotDamage = 2.0f;
// The figure's torso and head colours (the pixels a picture looks for) and where its right hand holds the
// rifle (over the feet, ahead is +y).
constexpr int MissionSoldierTorso[3] = {170, 36, 30};
constexpr int MissionSoldierHead[3] = {200, 160, 120};
constexpr float MissionSoldierHand[3] = {0.3f, 0.25f, 1.3f};

// The player's full health, as the library gives it.
constexpr float MissionPlayerHealth = 100.0f;

std::vector<golfile::STemplate> MissionTemplates();
// A pick-up's template: its base per placement, its model `model` and its pick-up record
// `record` (of component type `type`) kept by the template.
golfile::STemplate MissionPickUp(int id, const char* name, const char* model, std::shared_ptr<IComponentBase> record,
                                 int type);

// "camera.bdae", the game camera's model: the node "gameCamera" holding the perspective camera
// "eye" (the screen's aspect, 0.1 to 400 units).
ov::modelfile::SModelDesc MissionCameraModel();

// How a room of the row looks, in flat colours: its floor, its ceiling, its side walls (along
// the row, at -y and +y) and, when `bandTop` is above 0, a darker band along their foot up to
// that height; its end wall at -x (the one it is entered by) and at +x (the one the way on
// leaves by).
struct SMissionRoomLook
{
    std::array<std::uint8_t, 3> floor, ceiling, side, band;
    float bandTop;
    std::array<std::uint8_t, 3> nearEnd, farEnd;
};

// "room.bdae", a room seen from inside: node "room" with a 20 x 30 floor at z = 0, walls 4 high
// (a doorway 4 wide and 3 high in the middle of the walls across x) and a ceiling, in flat
// vertex colours (the built-in unlit colour effect of "DefaultEffects.bdae"), every face drawn
// from both sides. The room's centre is the model's origin. The proving levels and the match
// level build their rooms of it, in this look: sand walls, the far end warm and the near one
// cool.
constexpr SMissionRoomLook MissionPlainRoomLook = {
    {96, 96, 104}, {52, 52, 60}, {176, 150, 110}, {176, 150, 110}, 0.0f, {70, 110, 170}, {200, 110, 60}};
ov::modelfile::SModelDesc MissionRoomModel();

// The mission's five rooms, each a model of its own (its centre the origin, as the room's), so
// that a player tells them apart at a glance: the shell of "room.bdae" in the room's own
// colours, a darker band along the foot of its side walls, and the way on (the end wall at +x)
// in a colour that stands out. The landing bay's end at -x is whole (the row starts there); the
// garage's far end is closed and its wall at +y has the gate, 4 wide and 3 high, its middle
// MissionGarageGateX from the room's centre: ahead of the car, which faces +y.
struct SMissionRoom
{
    const char* file;  // the model file the level names (mesh=)
    const char* node;
    int doorways;      // bit 0: a doorway in the end wall at -x, bit 1: in the one at +x
    bool gate;
    SMissionRoomLook look;
};
constexpr float MissionGarageGateX = 5.0f;
constexpr int MissionRoomCount = 5;
constexpr SMissionRoom MissionRooms[MissionRoomCount] = {
    // The landing bay: steel grey, its way on hazard amber.
    {"landing_bay.bdae", "landingBay", 2, false,
     {{92, 96, 108}, {50, 54, 62}, {132, 142, 156}, {84, 92, 106}, 0.8f, {112, 122, 138}, {220, 160, 50}}},
    // The corridor: pale green, its way on teal.
    {"corridor.bdae", "corridor", 3, false,
     {{60, 90, 66}, {40, 48, 44}, {112, 150, 120}, {66, 98, 76}, 0.8f, {92, 128, 102}, {60, 160, 160}}},
    // The armoury: olive drab, the wall of the control room's door orange.
    {"armoury.bdae", "armoury", 3, false,
     {{104, 92, 60}, {46, 46, 36}, {120, 124, 72}, {80, 84, 44}, 0.8f, {100, 104, 60}, {210, 128, 30}}},
    // The control room: blue, its way on (to the garage) pale as its screens.
    {"control_room.bdae", "controlRoom", 3, false,
     {{58, 62, 110}, {36, 40, 56}, {86, 116, 170}, {52, 72, 120}, 0.8f, {70, 96, 150}, {190, 196, 210}}},
    // The garage: sand and oil-brown, its closed far end rust.
    {"garage.bdae", "garage", 1, true,
     {{120, 112, 100}, {56, 52, 48}, {176, 150, 110}, {126, 104, 72}, 0.8f, {150, 126, 90}, {176, 96, 60}}},
};
// A room of the row: its model.
ov::modelfile::SModelDesc MissionRowRoomModel(const SMissionRoom& room);
// The match's yard's two bases: "room.bdae" with its outer end whole (the red base's at -x,
// the blue base's at +x) and the doorway into the yard.
constexpr SMissionRoom MatchYardBases[2] = {
    {"yard_base_red.bdae", "yardBaseRed", 2, false, MissionPlainRoomLook},
    {"yard_base_blue.bdae", "yardBaseBlue", 1, false, MissionPlainRoomLook},
};

// A pick-up's model: a cube of `size` units standing on its origin, in one flat colour (the
// built-in unlit colour effect), drawn from both sides.
ov::modelfile::SModelDesc MissionPickUpModel(float size, std::uint8_t r, std::uint8_t g, std::uint8_t b);

// "weapon.bdae", the player's weapons' model: a barrel on the node "gun", held ahead of the
// node's origin (the eye), to its right and below it, the node "muzzle" at the barrel's mouth,
// and its clips "idle" (0 to 500 ms), "fire" (500 to 700) and "reload" (700 to 1100).
ov::modelfile::SModelDesc MissionWeaponModel();
// Where the barrel's mouth stands from the eye (x right, y ahead, z up) while the gun is idle.
constexpr float MissionMuzzleAt[3] = {0.25f, 1.0f, -0.2f};
// The muzzle flash ("muzzle_flash.bdae": a bright block just ahead of its node), the object
// each weapon shows at the mouth for MissionMuzzleFlashMs after a shot.
constexpr int MissionMuzzleFlash = 212;
constexpr int MissionMuzzleFlashMs = 100;
constexpr int MissionMuzzleFlashColour[3] = {255, 225, 110};

// "car.bdae", the garage's car (facing +y): a floor pan on the node "car", which holds the
// wheel nodes "front_left", "front_right", "rear_left" and "rear_right" (tyres of
// MissionCarWheelRadius that the car turns and steers) and the node "carCamera" holding the
// camera "carEye" 6 units behind the car and 3 over it, looking ahead. Its box is the whole
// car's, 2 units on a side.
constexpr float MissionCarWheelRadius = 0.32f;
ov::modelfile::SModelDesc MissionCarModel();
// "car_body.bdae", the body the car builds from its model's name and carries on its springs:
// a body in MissionCarPaint (its top lighter) over the wheels and a cabin with windows, on the
// node "carBody".
constexpr int MissionCarPaint[3] = {150, 30, 40};
ov::modelfile::SModelDesc MissionCarBodyModel();
// "garage_camera.bdae", the garage's camera rig: the node "garageRig" and under it the node
// "garageEye" holding the camera "garageLens" (looking along +y, a little down), which the clip
// "garage" (MissionCameraRigClipMs long) moves through MissionCameraRigKeys; the clip "rest"
// holds it at the first key.
ov::modelfile::SModelDesc MissionCameraRigModel();
// "soldier.bdae", the soldiers' figure: one mesh of boxes (legs, torso, head, arms and the
// rifle) skinned over a skeleton whose root is the node "soldier" (the clips' root motion) and
// whose joints are "hips", "spine", "head", "upperArmLeft"/"Right", "lowerArmLeft"/"Right",
// "upperLegLeft"/"Right" and "lowerLegLeft"/"Right"; its hand node "rightHand" at the rifle's
// muzzle rides the right forearm. Its clips: "idle", "run" (2 units ahead in 0.6 s, the
// walk's root motion), "fire", "crouch" (the hips 0.6 lower, the feet kept) and "death".
ov::modelfile::SModelDesc MissionSoldierModel();

// The models of the drone, the pick-ups, the car and its body, the door, the crate, the
// soldier and the garage's camera rig, by file name ("drone.bdae", "pickup_rifle.bdae", ...,
// "garage_camera.bdae").
std::vector<std::pair<std::string, ov::modelfile::SModelDesc>> MissionBoxModels();

// A targetable record with one body that shots hit: a sphere of `radius` at `height` over the
// object's position.
std::shared_ptr<CComponentTargetable> MissionTargetable(float radius, float height);

// A health record of `maxHealth` that plays the clip `deathClip` at normal speed when it runs
// out and tells the brain when the clip is over, which ends the death.
std::shared_ptr<CComponentHealth> HealthWithDeathClip(float maxHealth, const char* deathClip);

// The hurt flash every enemy of the sample set shows for a moment when a hit hurts it: the
// material EnemyHurtMaterial of the material-only model EnemyHurtMaterialFile, the built-in
// blend of the vertex colours by a material colour, EnemyHurtColour (red, opaque): the enemy's
// body turns red where it was its own colours.
constexpr const char* EnemyHurtMaterialFile = "enemy_hurt_fx.bdae";
constexpr const char* EnemyHurtMaterial = "HurtFx";
constexpr std::array<float, 4> EnemyHurtColour = {1.0f, 0.15f, 0.15f, 1.0f};
ov::modelfile::SModelDesc EnemyHurtMaterialModel();
// Names the hurt flash in an enemy's health record.
void GiveHurtFlash(CComponentHealth& health);

// The weapon record of a gun that a player sits at (a mounted gun, a mech): one fire mode
// shooting the player's shot from the node "muzzle" every `cooldownMs`, `rounds` to a clip and
// no reserve to reload from, 60 units of range, no flash and no placement preview object.
std::shared_ptr<CComponentWeapon> SeatedGunWeapon(const char* name, int rounds, int cooldownMs);

} // namespace sampledata
