#include "tools/sampledata/lib/ProvingModes.h"
#include "tools/sampledata/lib/SamplePowerObject.h"

#include "game/objects/BossRecords.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/ComponentRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/PlayerRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/objects/WorldRecords.h"
#include "tools/golfile/lib/GolSamples.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SampleMeshes.h"

#include <array>
#include <cstdint>
#include <memory>

namespace sampledata {

namespace {

constexpr int CAnimatedType = 8;
constexpr int CActorsCollisionType = 11;
constexpr int CStatesType = 12;
constexpr int CWeaponType = 58;

// The mech: two dark legs under a steel-grey body with a barrel along +y, its camera behind and
// over the body, level along +y, and the barrel's mouth; its clips "idle" (still) and "fire"
// (the body kicked back 10 cm and home again).
ov::modelfile::SModelDesc ProvingMech()
{
    namespace mf = ov::modelfile;
    CColouredMesh mesh;
    mesh.Block({-0.8f, -0.3f, 0.0f}, {-0.4f, 0.3f, 1.4f}, {50, 55, 60}, 30);
    mesh.Block({0.4f, -0.3f, 0.0f}, {0.8f, 0.3f, 1.4f}, {50, 55, 60}, 30);
    mesh.Block({-1.0f, -0.8f, 1.4f}, {1.0f, 0.8f, 2.6f}, {120, 130, 140}, 40);
    mesh.Block({-0.12f, 0.8f, 1.9f}, {0.12f, ProvingMechBarrel, 2.15f}, {200, 120, 30}, 40);
    mf::SModelDesc d =
        mesh.Model("mechBox", "matMech", "mechBody", {-1.0f, -0.8f, 0.0f, 1.0f, ProvingMechBarrel, 2.6f});
    AddGunMuzzleEyeAndKick(d, "mech", ProvingMechBarrel, 2.0f, 1.5f, ProvingMechEyeHeight, 0.1f);
    return d;
}

// The track's yard: the room's floor (ProvingYardLength x 30 about its origin) and its four
// walls, 4 high, open to the sky so that the flight's view down from over the walls sees the
// floor, with the landing (ProvingLandingSize square, yellow) painted on the floor at
// ProvingLandingX, ProvingLandingY from the yard's origin.
ov::modelfile::SModelDesc ProvingYard()
{
    CColouredMesh mesh;
    const float h = ProvingYardLength / 2.0f, depth = 15.0f, top = 4.0f;
    const std::array<std::uint8_t, 3> side = {176, 150, 110};
    mesh.Quad({-h, -depth, 0, h, -depth, 0, h, depth, 0, -h, depth, 0}, {96, 96, 104});
    mesh.Quad({-h, -depth, 0, -h, -depth, top, h, -depth, top, h, -depth, 0}, side);
    mesh.Quad({-h, depth, 0, h, depth, 0, h, depth, top, -h, depth, top}, side);
    mesh.Quad({-h, -depth, 0, -h, depth, 0, -h, depth, top, -h, -depth, top}, {70, 110, 170});
    mesh.Quad({h, -depth, 0, h, -depth, top, h, depth, top, h, depth, 0}, {200, 110, 60});
    const float x = ProvingLandingX, y = ProvingLandingY, r = ProvingLandingSize / 2.0f, z = 0.02f;
    mesh.Quad({x - r, y - r, z, x + r, y - r, z, x + r, y + r, z, x - r, y + r, z}, {230, 200, 40});
    return mesh.Model("yardShell", "matYard", "yard", {-h, -depth, 0, h, depth, top});
}

// The mech: its model and clips, the states its weapon plays ("Idle", and "Fire" with the fire
// key early in its clip), its body in the collision world and its weapon.
golfile::STemplate ProvingMechRecords()
{
    auto [mesh, animated] = AnimatedModelRecords("pm_mech.bdae", "idle");
    auto states = std::static_pointer_cast<CComponentStateSet>(golfile::MakeRecord(CStatesType));
    states->m_initialState = 0;
    states->m_states = {KeyedClipState("Idle", 2, "idle", true, "", "key", 0, {}),
                        KeyedClipState("Fire", 9, "fire", false, "Idle", "key", 0, {10})};
    auto body = std::static_pointer_cast<CComponentActorsCollision>(golfile::MakeRecord(CActorsCollisionType));
    body->m_radius = ProvingMechRadius;
    body->m_height = ProvingMechHeight;
    auto weapon = SeatedGunWeapon("mech gun", ProvingMechRounds, ProvingMechCooldown);
    return {ProvingPlayerMechTemplate,
            "mech",
            {},
            {{0, false, nullptr},
             {1, true, mesh},
             {CAnimatedType, true, animated},
             {CActorsCollisionType, true, body},
             {CStatesType, true, states},
             {CWeaponType, true, weapon}}};
}

// The bike: a dark frame under a cyan fairing along +y, its handlebar node, its camera
// "camera" behind and over it looking ahead and a little down, its muzzles either side of the
// fairing's nose and the dial's mount "center_dial"; its clips "idle2" (the handlebar still),
// "idle_to_turn_left" and "idle_to_turn_right" (the handlebar 10 cm to the side).
ov::modelfile::SModelDesc ProvingBike()
{
    namespace mf = ov::modelfile;
    CColouredMesh mesh;
    mesh.Block({-0.25f, -1.0f, 0.2f}, {0.25f, 1.0f, 0.6f}, {40, 44, 50}, 30);
    mesh.Block({-0.45f, -0.2f, 0.6f}, {0.45f, 1.1f, 1.0f}, {40, 190, 210}, 40);
    mesh.Block({-0.15f, -1.0f, 0.0f}, {0.15f, -0.6f, 0.4f}, {20, 20, 24}, 20);
    mesh.Block({-0.15f, 0.6f, 0.0f}, {0.15f, 1.0f, 0.4f}, {20, 20, 24}, 20);
    mf::SModelDesc d = mesh.Model("bikeBox", "matBike", "bike", {-0.45f, -1.0f, 0.0f, 0.45f, 1.1f, 1.0f});
    const struct { const char* name; float x, y, z; } Nodes[] = {
        {"handlebar", 0.0f, 0.5f, 1.0f}, {"muzzle_L", -0.35f, 1.1f, 0.8f}, {"muzzle_R", 0.35f, 1.1f, 0.8f},
        {"center_dial", 0.0f, 0.3f, 1.0f}};
    for (const auto& n : Nodes) {
        mf::SNodeDesc node;
        node.id = node.name = n.name;
        node.position[0] = n.x;
        node.position[1] = n.y;
        node.position[2] = n.z;
        d.nodes[0].children.push_back(node);
    }
    mf::SNodeDesc eye = AddCameraNode(d, "bikeLens", "camera", 80.0f);
    eye.position[1] = -2.5f;
    eye.position[2] = 1.9f;
    d.nodes[0].children.push_back(eye);
    AddNodeMoveKeys(d, "bikeTurn", "handlebar", {0, 500, 800, 801, 1100},
                    {0, 0.5f, 1.0f, 0, 0.5f, 1.0f, -0.1f, 0.5f, 1.0f, 0, 0.5f, 1.0f, 0.1f, 0.5f, 1.0f});
    d.clips = {{"idle2", 0, 500}, {"idle_to_turn_left", 500, 800}, {"idle_to_turn_right", 801, 1100}};
    return d;
}

// The bike's speed dial: a small dark face with its needle node, swept over its arc by the clip
// "dial" (a frame a step of the speed).
ov::modelfile::SModelDesc ProvingBikeDial()
{
    namespace mf = ov::modelfile;
    CColouredMesh mesh;
    mesh.Block({-0.1f, -0.02f, -0.06f}, {0.1f, 0.02f, 0.06f}, {20, 24, 30}, 20);
    mf::SModelDesc d = mesh.Model("dialBox", "matDial", "dial", {-0.1f, -0.02f, -0.06f, 0.1f, 0.02f, 0.06f});
    mf::SNodeDesc needle;
    needle.id = needle.name = "needle";
    d.nodes[0].children.push_back(needle);
    AddNodeMoveKeys(d, "dialSweep", "needle", {0, 1000}, {-0.08f, 0, 0, 0.08f, 0, 0});
    d.clips = {{"dial", 0, 1000}};
    return d;
}

// The bike's templates: the library's bike and dial, the shot it fires, and the bike a level
// places, whose tuning the mode takes.
std::vector<golfile::STemplate> ProvingBikeTemplates()
{
    auto [bikeMesh, bikeClips] = AnimatedModelRecords("pm_bike.bdae", "idle2");
    auto [dialMesh, dialClips] = AnimatedModelRecords("pm_bike_dial.bdae", "dial");
    auto shot = std::static_pointer_cast<CComponentProjectile>(golfile::MakeRecord(30));
    shot->m_damage = ProvingBikeShotDamage;
    shot->m_speed = 120;  // units per second
    shot->m_bullet = true;
    // A bike that rides at ProvingBikeSpeed (the record's speed over 36), steers fully in a
    // third of a second, turns gently, falls as the player does and never corners hard enough
    // to slow down.
    auto tuning = std::static_pointer_cast<CComponentPlayerBikeConfig>(golfile::MakeRecord(37));
    tuning->m_accel = 0.002f;
    tuning->m_accelAlt = 0.001f;
    tuning->m_turnRate = 0.05f;
    tuning->m_turnRateAlt = 0.02f;
    tuning->m_maxSpeed = ProvingBikeSpeed * 36.0f;
    tuning->m_idleDecel = 0.00001f;
    tuning->m_leanDivisor = 0.002f;
    tuning->m_slideThreshold = 100;
    tuning->m_slideFriction = 0.0f;
    tuning->m_slideFriction2 = ProvingBikeSpeed;
    auto standMesh = std::static_pointer_cast<CComponentMesh>(golfile::MakeRecord(1));
    standMesh->m_fileName = "pm_bike.bdae";
    // The bike and its dial are made from the library, placed by no level: their templates keep
    // their bases (unit scale).
    return {{ProvingBikeTemplate,
             "bike",
             {},
             {{0, true, golfile::BaseRecord(-1, 0.0f)}, {1, true, bikeMesh}, {CAnimatedType, true, bikeClips}}},
            {ProvingBikeDialTemplate,
             "bike dial",
             {},
             {{0, true, golfile::BaseRecord(-1, 0.0f)}, {1, true, dialMesh}, {CAnimatedType, true, dialClips}}},
            {ProvingBikeShotTemplate, "bike shot", {}, {{30, true, shot}}},
            {ProvingBikeStandTemplate, "bike stand", {}, {{0, false, nullptr}, {1, true, standMesh}, {37, true, tuning}}}};
}

// The catcher: a tall violet figure on its origin facing +y, its hand node before its chest, and
// its camera "catcherEye" a metre and a half before it at a held player's eye, turned back onto
// it; its clips "idle" (a tenth of a second), "loop", "reach", "grab", "hold", "blocked",
// "release" (the figure still) and "death" (the figure sinking into the floor).
ov::modelfile::SModelDesc ProvingCatcher()
{
    namespace mf = ov::modelfile;
    CColouredMesh mesh;
    mesh.Block({-0.35f, -0.25f, 0.0f}, {0.35f, 0.25f, 1.5f}, {90, 40, 120}, 40);
    mesh.Block({-0.25f, -0.2f, 1.5f}, {0.25f, 0.2f, 2.2f}, {130, 70, 170}, 40);
    mesh.Block({0.3f, 0.2f, 1.2f}, {0.5f, 0.7f, 1.4f}, {170, 110, 210}, 40);
    mf::SModelDesc d = mesh.Model("catcherBox", "matCatcher", "catcherBody", {-0.35f, -0.25f, 0.0f, 0.5f, 0.7f, 2.2f});
    mf::SNodeDesc hand;
    hand.id = hand.name = "hand";
    hand.position[0] = 0.4f;
    hand.position[1] = 0.7f;
    hand.position[2] = 1.3f;
    d.nodes[0].children.push_back(hand);
    // The camera looks along +y, upright, from a node turned half round about z, so that it
    // faces the figure with its up kept up.
    mf::SNodeDesc view;
    view.id = view.name = "catcherView";
    view.position[1] = 1.5f;
    view.position[2] = 1.7f;
    view.rotation[2] = 1.0f;
    view.rotation[3] = 0.0f;
    view.children.push_back(AddCameraNode(d, "catcherLens", "catcherEye", 90.0f));
    d.nodes[0].children.push_back(view);
    AddNodeMoveKeys(d, "catcherMoves", "catcherBody", {0, 3700, 4500}, {0, 0, 0, 0, 0, 0, 0, 0, -2.0f});
    d.clips = {{"idle", 0, 100},      {"loop", 100, 600},     {"reach", 600, 900},   {"grab", 900, 1400},
               {"hold", 1400, 2400},  {"blocked", 2400, 3400}, {"release", 3400, 3700}, {"death", 3700, 4500}};
    return d;
}

// The catcher's states: the 30 its brain looks up. Idle lasts a tenth of a second and leads to
// FollowPlayer, whose check grabs a player within reach; the grab runs StartMelee, AttackMelee
// (the catch, key 31, and a hold blow, key 28), HoldMC (the fight-back checks, keys 37 and 38)
// and AttackMeleeToIdle, which grabs again (AttackMelee) while the player is held; a fought-back
// hold ends in MeleeBlocked, whose key 27 (at 700 ms: the hold enters it 620 ms in) kills the
// catcher, which lets the player go and falls in MeleeDeath.
std::vector<CContainerState> ProvingCatcherStates()
{
    auto keyed = [](const char* name, const char* clip, const char* next, std::vector<std::pair<int, int>> keys) {
        CContainerState state = KeyedClipState(name, 0, clip, false, next, "key", 0, {});
        CContainerTracks_GameEvent track;
        track.m_trackName = "keys";
        for (const auto& k : keys) {
            CContainerTrackEvent e;
            e.m_eventName = "key";
            e.m_start = k.second;
            e.m_end = k.second + 1;
            e.m_code = k.first;
            track.m_events.push_back(e);
        }
        if (!track.m_events.empty())
            state.m_animations[0].m_gameEventTracks.push_back(track);
        return state;
    };
    std::vector<CContainerState> states = {
        KeyedClipState("Idle", 2, "idle", false, "FollowPlayer", "key", 0, {}),
        KeyedClipState("FollowPlayer", 0, "loop", true, "", "key", 0, {}),
        KeyedClipState("StartMelee", 0, "reach", false, "AttackMelee", "key", 0, {}),
        keyed("AttackMelee", "grab", "HoldMC", {{31, 50}, {28, 300}}),
        keyed("HoldMC", "hold", "AttackMeleeToIdle", {{37, 200}, {38, 400}}),
        // A hold the player does not answer loosens and grabs again (another blow, another
        // chance to fight back) until the player fights back or dies of the blows.
        KeyedClipState("AttackMeleeToIdle", 0, "release", false, "AttackMelee", "key", 0, {}),
        keyed("MeleeBlocked", "blocked", "Idle", {{27, 700}}),
        KeyedClipState("MeleeHit", 0, "release", false, "Idle", "key", 0, {}),
        KeyedClipState("MeleeDeath", 31, "death", false, "", "key", 0, {}),
        KeyedClipState("Death", 31, "death", false, "", "key", 0, {}),
    };
    for (const char* name : {"SearchPlayer", "StrafeLeft", "StrafeRight", "Run", "ThrowStart", "ThrowMoveObj",
                             "ThrowObj", "ThrowEnd", "StartFireTrail", "IdleFireTrail", "Repel", "Hit", "HeadShot",
                             "HighImpact", "SimpleMelee", "StartJump", "Jump", "EndJump", "MoveBack", "Decloack"})
        states.push_back(KeyedClipState(name, 0, "release", false, "Idle", "key", 0, {}));
    return states;
}

golfile::STemplate ProvingCatcherRecords()
{
    auto [mesh, animated] = AnimatedModelRecords("pm_catcher.bdae", "idle");
    auto states = std::static_pointer_cast<CComponentStateSet>(golfile::MakeRecord(CStatesType));
    states->m_initialState = 0;
    states->m_states = ProvingCatcherStates();
    auto health = std::static_pointer_cast<CComponentHealth>(golfile::MakeRecord(13));
    health->m_maxHealth = ProvingCatcherHealth;
    GiveHurtFlash(*health);
    auto body = std::static_pointer_cast<CComponentActorsCollision>(golfile::MakeRecord(CActorsCollisionType));
    body->m_radius = 0.4f;
    body->m_height = 2.2f;
    auto senses = std::static_pointer_cast<CComponentAwareness>(golfile::MakeRecord(18));
    senses->m_sightDistance = senses->m_alertSightDistance = 8.0f;
    senses->m_sightAngle = senses->m_alertSightAngle = 180.0f;
    senses->m_hearingDistance = 0.0f;
    senses->m_closeDistance = ProvingCatcherReach;
    senses->m_eyeHeightPercent = 90.0f;
    auto brain = std::static_pointer_cast<CComponentAlienCommanderAI>(golfile::MakeRecord(23));
    brain->m_followTime = ProvingCatcherFollowMs;
    brain->m_throwNode = "hand";
    brain->m_fireObjectTemplate = -1;
    brain->m_meleeDamage = ProvingCatcherHoldDamage;
    brain->m_eventDamage = 5;
    return {ProvingCatcherTemplate,
            "catcher",
            {},
            {{0, false, nullptr},
             {1, true, mesh},
             {CAnimatedType, true, animated},
             {CActorsCollisionType, true, body},
             {CStatesType, true, states},
             {13, true, health},
             {14, true, MissionTargetable(0.4f, 1.0f)},
             {18, true, senses},
             {23, true, brain}}};
}

// The AI car: the mission's car (its model and tuning) without its interact button, under a
// driver with no crew, which follows the waypoints its placement names.
golfile::STemplate ProvingAICarRecords()
{
    golfile::STemplate car;
    for (const golfile::STemplate& t : MissionTemplates())
        if (t.id == MissionCarTemplate)
            car = t;
    car.id = ProvingAICarTemplate;
    car.name = "AI car";
    std::vector<golfile::SComponent> kept;
    for (const golfile::SComponent& c : car.components)
        if (c.type != 56)
            kept.push_back(c);
    car.components = kept;
    auto driver = std::static_pointer_cast<CComponentCarAI>(golfile::MakeRecord(70));
    driver->m_gunnerTemplate = -1;
    driver->m_gunTemplate = -1;
    car.components.push_back({70, true, driver});
    // The driver's settings come with each placement ("road=ID").
    car.components.push_back({71, false, nullptr});
    return car;
}

// The loose crate: a brown box with a darker band, standing on its origin; its clips "idle"
// (still) and "break" (the box sinking half its height into itself as it falls apart).
ov::modelfile::SModelDesc ProvingCrate()
{
    CColouredMesh mesh;
    const float h = ProvingCrateSize / 2.0f;
    mesh.Block({-h, -h, 0.0f}, {h, h, ProvingCrateSize}, {150, 100, 50}, 40);
    mesh.Block({-h - 0.02f, -h - 0.02f, 0.4f * ProvingCrateSize}, {h + 0.02f, h + 0.02f, 0.6f * ProvingCrateSize},
               {90, 60, 30}, 30);
    ov::modelfile::SModelDesc d =
        mesh.Model("crateBox", "matCrate", "crate", {-h - 0.02f, -h - 0.02f, 0.0f, h + 0.02f, h + 0.02f, ProvingCrateSize});
    AddNodeMoveKeys(d, "crateBreak", "crate", {0, 100, 700}, {0, 0, 0, 0, 0, 0, 0, 0, -h});
    d.clips = {{"idle", 0, 100}, {"break", 100, 700}};
    return d;
}

// The loose crate's template: its model and clips, its health, whose death plays "break" (no
// brain ends the death, so the broken crate stays, drifting as it was knocked), and its
// breakable body, one sphere about the box's middle (no body in the collision world, so
// nothing stands on it or is stopped by it).
golfile::STemplate ProvingCrateRecords()
{
    auto [mesh, animated] = AnimatedModelRecords("pm_crate.bdae", "idle");
    auto health = HealthWithDeathClip(ProvingCrateHealth, "break");
    auto breakable = std::static_pointer_cast<CComponentBreakable>(golfile::MakeRecord(15));
    CContainerCapsule_ body;
    body.m_radius = ProvingCrateSize * 0.6f;
    body.m_offset[2] = ProvingCrateSize / 2.0f;
    breakable->m_bodies = {body};
    return {ProvingCrateTemplate,
            "crate",
            {},
            {{0, false, nullptr}, {1, true, mesh}, {CAnimatedType, true, animated}, {13, true, health}, {15, true, breakable}}};
}

} // namespace

std::vector<CContainerPoolEntry> ProvingModesPools()
{
    return {{ProvingBikeShotTemplate, -1, 8, 0}};
}

std::vector<golfile::SComponent> ProvingPlayerModes()
{
    using golfile::MakeRecord;
    // The mech mode: a mech a start point or the level script hands it; its spread grows by 10
    // degrees a second of firing up to 3 and recovers by 10 a second.
    auto mech = std::static_pointer_cast<CComponentPlayerMechComponent>(MakeRecord(41));
    mech->m_name = "mech";
    mech->m_maxSpread = 3.0f;
    mech->m_fireSpreadInc = 10.0f;
    mech->m_spreadDec = 10.0f;
    mech->m_damageFactor = ProvingMechDamageShare;
    // Controlled flight: the level script's SwitchToPlayerControlledFly.
    auto fly = std::static_pointer_cast<CComponentPlayerControlledFlyComponent>(MakeRecord(42));
    fly->m_minVerticalSpeed = ProvingFlyTerminalSpeed;
    // The bike mode: its own record keeps the crash and gun sounds; the placed bike's tuning
    // replaces the rest when the level script switches to it.
    auto bike = std::static_pointer_cast<CComponentPlayerBikeComponent>(MakeRecord(36));
    bike->m_sound1 = MissionPlayerLandSound;
    bike->m_sound2 = "";
    bike->m_maxSpeed = ProvingBikeSpeed * 36.0f;
    // The caught mode: a catcher that grabs the player puts it in this mode.
    auto caught = golfile::MakeRecord(38);
    return {{36, true, bike}, {38, true, caught}, {41, true, mech}, {42, true, fly}};
}

std::vector<golfile::STemplate> ProvingModesTemplates()
{
    std::vector<golfile::STemplate> t = {ProvingMechRecords(), ProvingAICarRecords(), ProvingCatcherRecords(),
                                         ProvingCrateRecords()};
    for (golfile::STemplate& bike : ProvingBikeTemplates())
        t.push_back(std::move(bike));
    return t;
}

std::vector<std::pair<std::string, ov::modelfile::SModelDesc>> ProvingModesModels()
{
    return {{"pm_mech.bdae", ProvingMech()},
            {"pm_yard.bdae", ProvingYard()},
            {"pm_catcher.bdae", ProvingCatcher()},
            {"pm_bike.bdae", ProvingBike()},
            {"pm_bike_dial.bdae", ProvingBikeDial()},
            {"pm_crate.bdae", ProvingCrate()}};
}

} // namespace sampledata
