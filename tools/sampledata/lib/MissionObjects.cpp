#include "tools/sampledata/lib/MissionObjects.h"

#include <algorithm>
#include <cmath>

#include "engine/video/CMaterialRendererManager.h"
#include "game/objects/ComponentRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/AnimatedRecord.h"
#include "game/objects/StateSetRecord.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "tools/modelfile/lib/DefaultEffects.h"

namespace sampledata {

namespace {

std::shared_ptr<CComponentBase> MissionBase()
{
    auto b = std::make_shared<CComponentBase>();
    b->m_id = -1;
    b->m_scale[0] = b->m_scale[1] = b->m_scale[2] = 1.0f;
    b->m_visible = true;
    return b;
}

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
    return w;
}

// A state of a weapon's states set playing one clip of the weapon's model; `fireAt` >= 0 puts
// the fire key (game event 0) at that millisecond of the clip.
CContainerState MissionWeaponState(const char* name, int type, const char* clip, bool loop, const char* next, int fireAt)
{
    CContainerState state;
    state.m_name = name;
    state.m_type = type;
    state.m_loop = loop;
    state.m_playCount = 1;
    state.m_nextState = next;
    CContainerStateAnimation animation;
    animation.m_animationName = clip;
    animation.m_speed = 1.0f;
    if (fireAt >= 0) {
        CContainerTracks_GameEvent track;
        track.m_trackName = "keys";
        CContainerTrackEvent key;
        key.m_eventName = "fire";
        key.m_start = fireAt;
        key.m_end = fireAt + 1;
        key.m_code = 0;
        track.m_events.push_back(key);
        animation.m_gameEventTracks.push_back(track);
    }
    state.m_animations.push_back(animation);
    return state;
}

// A weapon object of the player: its model and clips ("idle", "fire", "reload" of "weapon.bdae"), the
// states set that plays them (the fire key early in "fire", the reload key at the end of
// "reload") and its weapon record.
golfile::STemplate MissionWeapon(int id, const char* name, std::shared_ptr<CComponentWeapon> weapon)
{
    using golfile::MakeRecord;
    auto animated = std::static_pointer_cast<CComponentAnimated>(MakeRecord(8));
    animated->m_fileName = "weapon.bdae";
    animated->m_defaultAnimation = "idle";
    animated->m_defaultSpeed = 1.0f;
    animated->m_defaultLoop = true;
    auto states = std::static_pointer_cast<CComponentStateSet>(MakeRecord(12));
    states->m_initialState = 0;
    states->m_states = {MissionWeaponState("Idle", 2, "idle", true, "", -1),
                        MissionWeaponState("Fire", 9, "fire", false, "Idle", 10),
                        MissionWeaponState("Reload", 19, "reload", false, "Idle", -1)};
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

// The player's two weapons, the weapon table that hands them out (the pistol carried, the
// rifle to be found) and the three pick-ups.
std::vector<golfile::STemplate> MissionArmsTemplates()
{
    using golfile::MakeRecord;
    auto table = std::static_pointer_cast<CComponentWeaponManager>(MakeRecord(57));
    table->m_aimAssistLevels.resize(3);
    table->m_slotCount = 2;
    table->m_weapons = {{MissionPistol, true, true}, {MissionRifle, false, false}};

    auto rifle = std::static_pointer_cast<CComponentPowerUp>(MakeRecord(61));
    rifle->m_weapon = MissionRifle;
    rifle->m_power = -1;
    rifle->m_ammo = MissionRiflePickUpRounds;
    rifle->m_radius = 1;
    auto rounds = std::static_pointer_cast<CComponentPowerUp>(MakeRecord(61));
    rounds->m_weapon = MissionPistol;
    rounds->m_power = -1;
    rounds->m_ammoOnly = true;
    rounds->m_ammo = MissionAmmoPickUpRounds;
    rounds->m_radius = 1;
    auto pack = std::static_pointer_cast<CComponentMPPowerUp>(MakeRecord(94));
    pack->m_kind = 3;  // a health pack
    pack->m_value2 = 1;  // its radius
    pack->m_amount = MissionHealthPickUpPoints;

    std::vector<golfile::STemplate> t;
    t.push_back(MissionWeapon(MissionPistol, "pistol", MissionWeaponRecord("pistol", 12, 120, 1.0f)));
    t.push_back(MissionWeapon(MissionRifle, "rifle", MissionWeaponRecord("rifle", 30, 180, 1.5f)));
    t.push_back({1012, "weapons", {}, {{57, true, table}}});
    t.push_back(MissionPickUp(MissionRiflePickUpTemplate, "rifle pick-up", "pickup_rifle.bdae", rifle, 61));
    t.push_back(MissionPickUp(MissionAmmoPickUpTemplate, "ammunition pick-up", "pickup_ammo.bdae", rounds, 61));
    t.push_back(MissionPickUp(MissionHealthPickUpTemplate, "health pick-up", "pickup_health.bdae", pack, 94));
    return t;
}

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

// The drone (hovering 1.5 to 2.5 units up, seeing the player from 14 units, circling it 5 to 8
// units away and firing bursts of 3 to 4 shots), its shot and the level's pool list.
std::vector<golfile::STemplate> MissionEnemyTemplates()
{
    using golfile::MakeRecord;
    auto health = std::static_pointer_cast<CComponentHealth>(MakeRecord(13));
    health->m_maxHealth = MissionDroneHealth;
    auto ai = std::static_pointer_cast<CComponentDroneAI>(MakeRecord(50));
    ai->m_projectileTemplate = MissionDroneShot;
    ai->m_hoverMin = 1;
    ai->m_hoverMax = 3;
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
    pools->m_pools = {{MissionDroneShot, -1, 16, 0}, {MissionPlayerShot, -1, 16, 0}};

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
// level places only its base). The car physics measures the world in hundredths of a level
// unit, so the car is tuned weak: a light throttle moves it a few units a second instead of
// sending it through the garage's wall in a blink.
golfile::STemplate MissionCarTemplateRecords()
{
    using golfile::MakeRecord;
    auto mesh = std::static_pointer_cast<CComponentMesh>(MakeRecord(1));
    mesh->m_fileName = "car.bdae";
    auto r = std::static_pointer_cast<CComponentCarPhysics>(MakeRecord(69));
    r->m_bodyWidth = 4.0f;   // the record's first field: body length (m)
    r->m_bodyLength = 2.0f;  // its second: body width (m)
    // The wheel base sets how far ahead and behind the floor probes reach, in hundredths of it:
    // 0.04 puts them 2 units from the centre, on a 2-unit car. The side probes stand 20 units
    // inside the body's half width; the side margin brings them to the car's middle line.
    r->m_wheelBase = 0.04f;
    r->m_bodyMargins[1] = 19;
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
    r->m_wheelRadius = 0.32f;
    r->m_wheelMass = 20;
    r->m_shiftValue = 300;
    r->m_awdFrontShare = 0.4f;
    r->m_awdShareFrontSpin = 0.2f;
    r->m_awdShareRearSpin = 0.6f;
    r->m_torqueCurve = {8, 9, 10, 11, 12, 12, 11, 10, 9, 8};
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
    return {MissionCarTemplate, "car", {}, {{0, false, nullptr}, {1, true, mesh}, {69, true, r}}};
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
        const float a = float(side) * 1.5707963f;
        p.m_position[0] = MissionCrateCoverDistance * std::cos(a);
        p.m_position[1] = MissionCrateCoverDistance * std::sin(a);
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

} // namespace

std::vector<golfile::STemplate> MissionTemplates()
{
    using golfile::MakeRecord;
    auto health = std::static_pointer_cast<CComponentHealth>(MakeRecord(13));
    health->m_maxHealth = MissionPlayerHealth;
    health->m_minHurtDuration = 200;
    auto playerBase = std::static_pointer_cast<CComponentPlayerBaseComponent>(MakeRecord(31));
    playerBase->m_regenRate = 0.0f;
    auto onFoot = std::static_pointer_cast<CComponentPlayerComponent>(MakeRecord(32));
    onFoot->m_speedFactorA = 1.0f;
    onFoot->m_speedFactorB = 1.0f;
    onFoot->m_jumpHeight = 1.0f;
    onFoot->m_gravity = 0.1f;  // 9.8 units per second squared: the levels' units are metres
    onFoot->m_maxSafeFall = 5.0f;
    auto control = std::static_pointer_cast<CComponentPlayerControl>(MakeRecord(43));
    control->m_lookSensitivityX = 100;
    control->m_lookSensitivityY = 100;
    // Dragging on the screen turns the view (layouts 4, 5 and 8): half a degree per pixel.
    control->m_look2SensitivityX = 0.4f;
    control->m_look2SensitivityY = 0.4f;
    // A stick pushed all the way walks about 7 units (metres) a second.
    control->m_moveFactor = 1;
    control->m_strafeFactor = 1;

    // The body the collision world moves: a person in a level of 3-unit doorways.
    auto body = std::static_pointer_cast<CComponentActorsCollision>(MakeRecord(11));
    body->m_radius = 0.4f;
    body->m_height = 1.8f;

    // The player's car mode: the level script's SwitchToCar hands it a car to drive.
    auto carMode = MakeRecord(39);

    // A trigger's volume: the unit box, scaled by each trigger's record.
    auto unitBox = std::static_pointer_cast<CComponentBuiltinBox>(MakeRecord(105));
    unitBox->m_size[0] = unitBox->m_size[1] = unitBox->m_size[2] = 1.0f;

    std::vector<golfile::STemplate> t(5);
    // Filled in after the fixed five below.
    t[0].id = 15;
    t[0].name = "player";
    t[0].components = {{0, true, MissionBase()}, {11, true, body}, {13, true, health},
                       {14, true, MissionTargetable(0.6f, 0.0f)}, {31, true, playerBase},
                       {32, true, onFoot}, {39, true, carMode}, {43, true, control}};
    t[1].id = 6;
    t[1].name = "camera";
    auto cameraMesh = std::static_pointer_cast<CComponentMesh>(MakeRecord(1));
    cameraMesh->m_fileName = "camera.bdae";
    t[1].components = {{0, true, MissionBase()}, {1, true, cameraMesh}};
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
    return t;
}

ov::modelfile::SModelDesc MissionCameraModel()
{
    ov::modelfile::SModelDesc d;
    ov::modelfile::SCameraDesc camera;
    camera.id = "eye";
    camera.fov = 60;
    camera.aspect = 1024.0f / 600.0f;
    camera.nearPlane = 0.1f;
    camera.farPlane = 400.0f;
    d.cameras.push_back(camera);
    ov::modelfile::SNodeDesc node;
    node.id = node.name = "gameCamera";
    node.instances.push_back({1u, "#eye"});
    // A camera looks along its -z: turned a quarter about x it looks along +y, the way a
    // player of yaw 0 faces.
    node.rotation[0] = -0.70710678f;
    node.rotation[3] = 0.70710678f;
    d.nodes = {node};
    return d;
}

ov::modelfile::SModelDesc MissionRoomModel()
{
    namespace mf = ov::modelfile;
    std::vector<float> positions;
    mf::SVertexSourceDesc colours;
    colours.valueType = 1;  // unsigned bytes
    colours.components = 4;
    std::vector<uint32_t> indices;
    // A quad of four corners in one flat colour, both windings so that no culling hides it.
    auto quad = [&](std::initializer_list<float> corners, std::initializer_list<uint8_t> rgb) {
        const uint32_t first = uint32_t(positions.size() / 3);
        positions.insert(positions.end(), corners);
        for (int i = 0; i < 4; ++i) {
            colours.bytes.insert(colours.bytes.end(), rgb);
            colours.bytes.push_back(255);
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u, 0u, 2u, 1u, 0u, 3u, 2u})
            indices.push_back(first + i);
    };
    // Half the room's length (x, along the row of rooms) and depth (y).
    const float h = 10.0f;
    const float depth = 15.0f;
    const float top = 4.0f;
    const float door = 2.0f;  // half the doorway's width
    const float lintel = 3.0f;
    quad({-h, -depth, 0, h, -depth, 0, h, depth, 0, -h, depth, 0}, {96, 96, 104});                 // floor
    quad({-h, -depth, top, -h, depth, top, h, depth, top, h, -depth, top}, {52, 52, 60});           // ceiling
    quad({-h, -depth, 0, -h, -depth, top, h, -depth, top, h, -depth, 0}, {176, 150, 110});         // wall at -y
    quad({-h, depth, 0, h, depth, 0, h, depth, top, -h, depth, top}, {176, 150, 110});             // wall at +y
    // The walls across x stand 2.5 cm inside the room: the next room's wall stands in the same
    // plane, and two coplanar walls would flicker through each other; 5 cm apart, the nearer
    // one wins at any distance a level shows.
    const float endWall = h - 0.025f;
    for (float x : {-endWall, endWall}) {
        const uint8_t r = x > 0 ? 200 : 70;  // the far wall (+x) warm, the near one cool
        const uint8_t b = x > 0 ? 60 : 170;
        quad({x, -depth, 0, x, -door, 0, x, -door, top, x, -depth, top}, {r, 110, b});
        quad({x, door, 0, x, depth, 0, x, depth, top, x, door, top}, {r, 110, b});
        quad({x, -door, lintel, x, door, lintel, x, door, top, x, -door, top}, {r, 110, b});
    }
    mf::SGeometryDesc g;
    g.id = "roomShell";
    g.sources.push_back(mf::SourceF32(positions, 3));
    g.sources.push_back(colours);
    mf::SMeshBufferDesc buffer;
    buffer.position = 0;
    buffer.color[0] = 1;
    buffer.indices = indices;
    g.buffers.push_back(buffer);
    const float box[6] = {-h, -depth, 0, h, depth, top};
    std::copy(box, box + 6, g.box);

    mf::SModelDesc d;
    d.geometries.push_back(g);
    mf::SMaterialDesc material;
    material.id = "matRoom";
    material.externalEffectFile = "DefaultEffects.bdae";
    material.effectReference = "#" + mf::BuiltInTypeNames()[size_t(vantry::video::EMT_UNLIT_NON_TEXTURED)];
    d.materials.push_back(material);
    mf::SMeshInstanceDesc instance;
    instance.type = 3;
    instance.reference = "#roomShell";
    mf::SInstanceMaterialDesc m;
    m.reference = "#matRoom";
    m.materialIndex = 0;
    instance.materials.push_back(m);
    mf::SNodeDesc node;
    node.id = node.name = "room";
    node.meshInstances.push_back(instance);
    d.nodes = {node};
    return d;
}

} // namespace sampledata

namespace sampledata {

namespace {

// A block of sx x sy x sz units whose bottom face is centred on `at`, in one flat colour.
ov::modelfile::SModelDesc MissionBlockModelAt(float sx, float sy, float sz, std::uint8_t r, std::uint8_t g,
                                              std::uint8_t b, const float (&at)[3])
{
    namespace mf = ov::modelfile;
    const float hx = sx / 2, hy = sy / 2;
    const float corners[8][3] = {{-hx, -hy, 0},  {hx, -hy, 0},  {hx, hy, 0},  {-hx, hy, 0},
                                 {-hx, -hy, sz}, {hx, -hy, sz}, {hx, hy, sz}, {-hx, hy, sz}};
    std::vector<float> positions;
    for (const auto& c : corners)
        for (int axis = 0; axis < 3; ++axis)
            positions.push_back(c[axis] + at[axis]);
    mf::SVertexSourceDesc colours;
    colours.valueType = 1;  // unsigned bytes
    colours.components = 4;
    for (int i = 0; i < 8; ++i) {
        // The top a little lighter than the bottom, so that the cube reads as a box.
        const int lift = i >= 4 ? 40 : 0;
        for (int c : {int(r), int(g), int(b)})
            colours.bytes.push_back(std::uint8_t(std::min(255, c + lift)));
        colours.bytes.push_back(255);
    }
    std::vector<std::uint32_t> indices;
    const std::uint32_t faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& f : faces)
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u, 0u, 2u, 1u, 0u, 3u, 2u})
            indices.push_back(f[i]);
    mf::SGeometryDesc geometry;
    geometry.id = "pickUpBox";
    geometry.sources.push_back(mf::SourceF32(positions, 3));
    geometry.sources.push_back(colours);
    mf::SMeshBufferDesc buffer;
    buffer.position = 0;
    buffer.color[0] = 1;
    buffer.indices = indices;
    geometry.buffers.push_back(buffer);
    const float box[6] = {at[0] - hx, at[1] - hy, at[2], at[0] + hx, at[1] + hy, at[2] + sz};
    std::copy(box, box + 6, geometry.box);

    mf::SModelDesc d;
    d.geometries.push_back(geometry);
    mf::SMaterialDesc material;
    material.id = "matPickUp";
    material.externalEffectFile = "DefaultEffects.bdae";
    material.effectReference = "#" + mf::BuiltInTypeNames()[size_t(vantry::video::EMT_UNLIT_NON_TEXTURED)];
    d.materials.push_back(material);
    mf::SMeshInstanceDesc instance;
    instance.type = 3;
    instance.reference = "#pickUpBox";
    mf::SInstanceMaterialDesc m;
    m.reference = "#matPickUp";
    m.materialIndex = 0;
    instance.materials.push_back(m);
    mf::SNodeDesc node;
    node.id = node.name = "pickUp";
    node.meshInstances.push_back(instance);
    d.nodes = {node};
    return d;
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

std::vector<std::pair<std::string, ov::modelfile::SModelDesc>> MissionBoxModels()
{
    return {{"drone.bdae", MissionPickUpModel(0.9f, 200, 40, 40)},
            {"weapon.bdae", MissionWeaponModel()},
            {"pickup_rifle.bdae", MissionPickUpModel(0.8f, 40, 60, 200)},
            {"pickup_ammo.bdae", MissionPickUpModel(0.6f, 200, 170, 30)},
            {"pickup_health.bdae", MissionPickUpModel(0.7f, 30, 190, 60)},
            {"car.bdae", MissionCarModel()},
            {"door.bdae", MissionBlockModelAt(MissionDoorSize[0], MissionDoorSize[1], MissionDoorSize[2], 70, 80, 96,
                                              {0.0f, 0.0f, 0.0f})},
            {"crate.bdae", MissionBlockModelAt(MissionCrateSize[0], MissionCrateSize[1], MissionCrateSize[2], 120,
                                               84, 40, {0.0f, 0.0f, 0.0f})}};
}

} // namespace sampledata

namespace sampledata {

ov::modelfile::SModelDesc MissionWeaponModel()
{
    namespace mf = ov::modelfile;
    // The weapon's node hangs at the player's eye, turned with the view (+y ahead, +z up): the
    // box is held ahead, to the right and below it, where the eye sees it in the lower right of
    // the screen instead of standing inside it.
    mf::SModelDesc d = MissionBoxModelAt(0.2f, 60, 60, 70, {0.22f, 0.55f, -0.38f});
    d.nodes[0].id = d.nodes[0].name = "gun";
    // The gun's node: still while idle (0 to 500 ms), kicked back 5 cm and home again while
    // firing (500 to 700), lowered and raised while reloading (700 to 1100).
    mf::SSegmentDesc segment;
    const std::vector<std::int32_t> times = {0, 500, 550, 700, 900, 1100};
    const std::vector<float> positions = {0, 0, 0, 0, 0, 0, 0, -0.05f, 0, 0, 0, 0, 0, 0, -0.2f, 0, 0, 0};
    segment.end = times.back();
    segment.vectors.push_back(mf::KeysS32(times));
    segment.vectors.push_back(mf::KeysF32(positions, 3));
    d.segments.push_back(segment);
    d.wholeEnd = segment.end;
    mf::SAnimationDesc animation;
    animation.id = "gunKick";
    mf::SChannelDesc channel;
    channel.target = "gun";
    channel.type = 1;
    channel.timeType = 4;
    channel.inputIndex = 0;
    channel.outputIndex = 1;
    channel.componentCount = 3;
    animation.channels.push_back(channel);
    d.animations.push_back(animation);
    d.clips = {{"idle", 0, 500}, {"fire", 500, 700}, {"reload", 700, 1100}};
    return d;
}

} // namespace sampledata

namespace sampledata {

ov::modelfile::SModelDesc MissionCarModel()
{
    namespace mf = ov::modelfile;
    // The body: a box 2 units on a side, lifted a little off the floor, in a dark red.
    mf::SModelDesc d = MissionBoxModelAt(2.0f, 150, 30, 40, {0.0f, 0.0f, 0.2f});
    d.nodes[0].id = d.nodes[0].name = "carBody";
    // The driver's view: a camera behind the car and over it, looking ahead (+y, the way a car
    // of yaw 0 faces); near and far as the game camera's.
    mf::SCameraDesc camera;
    camera.id = "carEye";
    camera.fov = 60;
    camera.aspect = 1024.0f / 600.0f;
    camera.nearPlane = 0.1f;
    camera.farPlane = 400.0f;
    d.cameras.push_back(camera);
    mf::SNodeDesc eye;
    eye.id = eye.name = "carCamera";
    eye.instances.push_back({1u, "#carEye"});
    eye.position[1] = -6.0f;
    eye.position[2] = 3.0f;
    // A camera looks along its -z: turned a quarter about x it looks along +y.
    eye.rotation[0] = -0.70710678f;
    eye.rotation[3] = 0.70710678f;
    d.nodes[0].children.push_back(eye);
    return d;
}

} // namespace sampledata
