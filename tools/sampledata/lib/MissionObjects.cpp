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
    onFoot->m_gravity = 9.8f;
    onFoot->m_maxSafeFall = 5.0f;
    auto control = std::static_pointer_cast<CComponentPlayerControl>(MakeRecord(43));
    control->m_lookSensitivityX = 100;
    control->m_lookSensitivityY = 100;
    control->m_moveFactor = 100;
    control->m_strafeFactor = 100;

    std::vector<golfile::STemplate> t(2);
    t[0].id = 15;
    t[0].name = "player";
    t[0].components = {{0, true, MissionBase()}, {13, true, health}, {31, true, playerBase},
                       {32, true, onFoot}, {43, true, control}};
    t[1].id = 6;
    t[1].name = "camera";
    t[1].components = {{0, true, MissionBase()}};
    return t;
}

} // namespace sampledata
