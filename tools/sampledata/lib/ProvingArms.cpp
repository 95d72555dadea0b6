#include "tools/sampledata/lib/ProvingArms.h"

#include "game/objects/ComponentRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SampleMeshes.h"
#include "tools/sampledata/lib/SamplePowers.h"

#include <array>
#include <memory>

namespace sampledata {

namespace {

constexpr int CMeshType = 1;
constexpr int CHealthType = 13;
constexpr int CTargetableType = 14;
constexpr int CPowerUpType = 61;
constexpr int CUpgradeObjectType = 91;
constexpr int CGrenadeDataType = 96;
constexpr int CGrenadeTriggerType = 97;

std::shared_ptr<CComponentMesh> ArmsMesh(const char* file)
{
    auto mesh = std::static_pointer_cast<CComponentMesh>(golfile::MakeRecord(CMeshType));
    mesh->m_fileName = file;
    return mesh;
}

std::array<int, 3> Rgb3(const int (&c)[3])
{
    return {c[0], c[1], c[2]};
}

// The trap: a dark post 1.3 high under a red head, its node "trap"; the green lamp on top is a
// node of its own ("armed"), which the trap hides while it re-arms.
ov::modelfile::SModelDesc TrapModel()
{
    namespace mf = ov::modelfile;
    CColouredMesh body;
    body.Block({-0.15f, -0.15f, 0.0f}, {0.15f, 0.15f, 1.3f}, {50, 50, 58}, 30);
    body.Block({-0.45f, -0.45f, 1.3f}, {0.45f, 0.45f, 2.1f}, Rgb3(ProvingArmsTrapColour), 40, 20);
    mf::SModelDesc d = body.Model("trapBox", "matTrap", "trap", {-0.45f, -0.45f, 0.0f, 0.45f, 0.45f, 2.1f});
    CColouredMesh lamp;
    lamp.Block({-0.12f, -0.12f, 2.1f}, {0.12f, 0.12f, 2.35f}, {60, 230, 90}, 20);
    d.geometries.push_back(lamp.Geometry("lampBox", {-0.12f, -0.12f, 2.1f, 0.12f, 0.12f, 2.35f}));
    mf::SNodeDesc armed = d.nodes[0];
    armed.id = armed.name = "armed";
    armed.children.clear();
    armed.meshInstances[0].reference = "#lampBox";
    d.nodes[0].children.push_back(armed);
    return d;
}

// The practice target: a straw-yellow board 1.4 wide on two dark legs, facing along y.
ov::modelfile::SModelDesc TargetModel()
{
    CColouredMesh mesh;
    mesh.Block({-0.6f, -0.05f, 0.0f}, {-0.5f, 0.05f, 1.0f}, {60, 50, 40}, 20);
    mesh.Block({0.5f, -0.05f, 0.0f}, {0.6f, 0.05f, 1.0f}, {60, 50, 40}, 20);
    mesh.Block({-0.7f, -0.08f, 1.0f}, {0.7f, 0.08f, 2.4f}, Rgb3(ProvingArmsTargetColour), 30, 15);
    return mesh.Model("targetBox", "matTarget", "target", {-0.7f, -0.08f, 0.0f, 0.7f, 0.08f, 2.4f});
}

golfile::STemplate TrapRecords()
{
    auto trigger = std::static_pointer_cast<CComponentGrenadeTrigger>(golfile::MakeRecord(CGrenadeTriggerType));
    trigger->m_rearmSeconds = ProvingArmsTrapRearmSeconds;
    trigger->m_readyNode = "armed";
    trigger->m_launchers.assign(std::begin(ProvingArmsLauncherIds), std::end(ProvingArmsLauncherIds));
    return {ProvingArmsTrapTemplate,
            "grenade trap",
            {},
            {{0, false, nullptr},
             {CMeshType, true, ArmsMesh("pw_trap.bdae")},
             {CTargetableType, true, MissionTargetable(ProvingArmsTrapBody, ProvingArmsTrapBodyHeight)},
             {CGrenadeTriggerType, true, trigger}}};
}

golfile::STemplate LauncherRecords()
{
    auto data = std::static_pointer_cast<CComponentGrenadeData>(golfile::MakeRecord(CGrenadeDataType));
    data->m_grenadeId = SampleGrenadeTemplate;
    data->m_targetWaypoint = ProvingArmsLauncherTarget;
    return {ProvingArmsLauncherTemplate,
            "trap launcher",
            {},
            {{0, false, nullptr}, {CMeshType, true, ArmsMesh("pw_launcher.bdae")}, {CGrenadeDataType, true, data}}};
}

golfile::STemplate TargetRecords()
{
    auto health = std::static_pointer_cast<CComponentHealth>(golfile::MakeRecord(CHealthType));
    health->m_maxHealth = ProvingArmsTargetHealth;
    return {ProvingArmsTargetTemplate,
            "practice target",
            {},
            {{0, false, nullptr},
             {CMeshType, true, ArmsMesh("pw_target.bdae")},
             {CHealthType, true, health},
             {CTargetableType, true, MissionTargetable(ProvingArmsTargetBody, ProvingArmsTargetBodyHeight)}}};
}

} // namespace

std::vector<golfile::STemplate> ProvingArmsTemplates()
{
    using golfile::MakeRecord;
    auto grenades = std::static_pointer_cast<CComponentPowerUp>(MakeRecord(CPowerUpType));
    grenades->m_weapon = -1;
    grenades->m_power = 1;  // the grenade power
    grenades->m_ammo = ProvingArmsGrenadeBoxCount;
    grenades->m_radius = 1;
    grenades->m_regenerateTime = -1;
    auto mines = std::static_pointer_cast<CComponentPowerUp>(MakeRecord(CPowerUpType));
    mines->m_weapon = SampleDetonatorTemplate;
    mines->m_power = 2;  // the mine power
    mines->m_ammo = ProvingArmsMineBoxCount;
    mines->m_radius = 1;
    mines->m_regenerateTime = -1;
    auto upgrade = std::static_pointer_cast<CComponentUpgradeObject>(MakeRecord(CUpgradeObjectType));
    upgrade->m_points = ProvingArmsUpgradePoints;
    upgrade->m_radius = ProvingArmsUpgradeReach;
    return {TrapRecords(),
            LauncherRecords(),
            MissionPickUp(ProvingArmsGrenadeBoxTemplate, "grenade box", "pw_grenades.bdae", grenades, CPowerUpType),
            MissionPickUp(ProvingArmsMineBoxTemplate, "mine box", "pw_mines.bdae", mines, CPowerUpType),
            TargetRecords(),
            MissionPickUp(ProvingArmsUpgradeTemplate, "upgrade object", "pw_upgrade.bdae", upgrade, CUpgradeObjectType)};
}

std::vector<std::pair<std::string, ov::modelfile::SModelDesc>> ProvingArmsModels()
{
    return {{"pw_trap.bdae", TrapModel()},
            {"pw_launcher.bdae", MissionPickUpModel(0.4f, 110, 115, 125)},
            {"pw_grenades.bdae", MissionPickUpModel(0.6f, 50, 90, 40)},
            {"pw_mines.bdae", MissionPickUpModel(0.6f, 120, 30, 30)},
            {"pw_target.bdae", TargetModel()},
            {"pw_upgrade.bdae", MissionPickUpModel(0.5f, 235, 200, 40)}};
}

} // namespace sampledata
