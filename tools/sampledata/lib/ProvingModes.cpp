#include "tools/sampledata/lib/ProvingModes.h"
#include "tools/sampledata/lib/SamplePowerObject.h"

#include "game/objects/ComponentRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/PlayerRecords.h"
#include "game/objects/WeaponRecords.h"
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
    mf::SNodeDesc muzzle;
    muzzle.id = muzzle.name = "muzzle";
    muzzle.position[1] = ProvingMechBarrel;
    muzzle.position[2] = 2.0f;
    d.nodes[0].children.push_back(muzzle);
    mf::SNodeDesc eye = AddCameraNode(d, "mechLens", "mechEye", 90.0f);
    eye.position[1] = -1.5f;
    eye.position[2] = ProvingMechEyeHeight;
    d.nodes[0].children.push_back(eye);
    AddNodeMoveKeys(d, "mechKick", "mechBody", {0, 500, 550, 700}, {0, 0, 0, 0, 0, 0, 0, -0.1f, 0, 0, 0, 0});
    d.clips = {{"idle", 0, 500}, {"fire", 500, 700}};
    return d;
}

// The track's yard: the room's floor (20 x 30 about its origin) and its four walls, 4 high,
// open to the sky so that the flight's view down from over the walls sees the floor, with the
// landing (ProvingLandingSize square, yellow) painted on the floor at ProvingLandingX,
// ProvingLandingY from the yard's origin.
ov::modelfile::SModelDesc ProvingYard()
{
    CColouredMesh mesh;
    const float h = 10.0f, depth = 15.0f, top = 4.0f;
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
    auto weapon = std::static_pointer_cast<CComponentWeapon>(golfile::MakeRecord(CWeaponType));
    weapon->m_name = "mech gun";
    weapon->m_clipSize = ProvingMechRounds;
    weapon->m_maxAmmo = -1;
    weapon->m_maxRange = 60;
    weapon->m_pelletCount = 1;
    weapon->m_damageFactor = 1.0f;
    weapon->m_placementObjectId = -1;
    weapon->m_fireModes.resize(1);
    weapon->m_fireModes[0].m_projectileId = MissionPlayerShot;
    weapon->m_fireModes[0].m_cooldown = ProvingMechCooldown;
    weapon->m_fireModes[0].m_muzzleObjectId = -1;
    weapon->m_fireModes[0].m_muzzleNode = "muzzle";
    return {ProvingMechTemplate,
            "mech",
            {},
            {{0, false, nullptr},
             {1, true, mesh},
             {CAnimatedType, true, animated},
             {CActorsCollisionType, true, body},
             {CStatesType, true, states},
             {CWeaponType, true, weapon}}};
}

} // namespace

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
    return {{41, true, mech}, {42, true, fly}};
}

std::vector<golfile::STemplate> ProvingModesTemplates()
{
    return {ProvingMechRecords()};
}

std::vector<std::pair<std::string, ov::modelfile::SModelDesc>> ProvingModesModels()
{
    return {{"pm_mech.bdae", ProvingMech()}, {"pm_yard.bdae", ProvingYard()}};
}

} // namespace sampledata
