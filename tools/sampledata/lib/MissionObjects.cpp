#include "tools/sampledata/lib/MissionObjects.h"

#include "game/objects/ComponentRecords.h"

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
    control->m_moveFactor = 100;
    control->m_strafeFactor = 100;

    // The body the collision world moves: a person in a level of 3-unit doorways.
    auto body = std::static_pointer_cast<CComponentActorsCollision>(MakeRecord(11));
    body->m_radius = 0.4f;
    body->m_height = 1.8f;

    // A trigger's volume: the unit box, scaled by each trigger's record.
    auto unitBox = std::static_pointer_cast<CComponentBuiltinBox>(MakeRecord(105));
    unitBox->m_size[0] = unitBox->m_size[1] = unitBox->m_size[2] = 1.0f;

    std::vector<golfile::STemplate> t(4);
    t[0].id = 15;
    t[0].name = "player";
    t[0].components = {{0, true, MissionBase()}, {11, true, body}, {13, true, health}, {31, true, playerBase},
                       {32, true, onFoot}, {43, true, control}};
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
    d.nodes = {node};
    return d;
}

} // namespace sampledata
