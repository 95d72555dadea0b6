#include "tools/sampledata/lib/ProvingObjects.h"

#include "game/objects/ComponentRecords.h"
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

std::shared_ptr<CComponentMesh> ProvingMesh(const char* file)
{
    auto mesh = std::static_pointer_cast<CComponentMesh>(golfile::MakeRecord(1));
    mesh->m_fileName = file;
    return mesh;
}

// A plate of 2 x 2 x 0.1 units standing on its origin, in one flat colour.
ov::modelfile::SModelDesc ProvingPlate(const std::array<int, 3>& rgb)
{
    CColouredMesh mesh;
    mesh.Block({-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.1f}, rgb, 40);
    return mesh.Model("plateBox", "matPlate", "plate", {-1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0.1f});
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
            {ProvingCannonRocket, "cannon rocket", {}, {{1, true, rocketMesh}, {CProjectileType, true, rocket}}}};
}

std::vector<std::pair<std::string, ov::modelfile::SModelDesc>> ProvingModels()
{
    return {{"jump_pad.bdae", ProvingPlate({40, 200, 90})},
            {"teleport.bdae", ProvingPlate({150, 60, 210})},
            {"teleport_exit.bdae", ProvingPlate({200, 170, 230})},
            {"gas_vent.bdae", ProvingPlate({170, 130, 30})},
            {"cannon.bdae", ProvingCannon()},
            {"cannon_rocket.bdae", ProvingRocket()}};
}

} // namespace sampledata
