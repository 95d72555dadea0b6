/*
 * Runs a trap that, when set off, throws grenades from a list of launcher objects towards their
 * waypoints. The trigger's record lists launcher ids; each launcher's data component supplies a
 * grenade id and a target waypoint, which its ReInit looks up beforehand. LaunchGrenades joins the
 * two and hands each grenade to CGrenadeComponent for its flight. The cool-down state gates both
 * the next launch and the marker's return, and is read from one clock shared by all triggers.
 */
#include "game/weapons/CGrenadeTriggerComponent.h"

#include "engine/scene/ISceneNode.h"
#include "engine/core/os.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/ProjectileRecords.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CombatMatch.h"

namespace {

std::uint32_t TrapRealTime()
{
    return vantry::os::Timer::getRealTime();
}

std::uint32_t (*s_trapClock)() = &TrapRealTime;

CZonesManager* TrapZones()
{
    CLevel* level = CLevel::GetLevel();
    return level != nullptr ? level->GetZonesManager() : nullptr;
}

} // namespace

struct CGrenadeDataComponent::SRecordHolder
{
    TComponentRecord<CComponentGrenadeData> record;
};

CGrenadeDataComponent::CGrenadeDataComponent(CGameObject* owner) : IComponent(owner), m_record(new SRecordHolder) {}

CGrenadeDataComponent::~CGrenadeDataComponent()
{
    delete m_record;
}

bool CGrenadeDataComponent::Load(CMemoryStream* stream)
{
    return m_record->record.Load(stream, m_template);
}

const CComponentGrenadeData* CGrenadeDataComponent::GetRecord() const
{
    return m_record->record.Get();
}

void CGrenadeDataComponent::ReInit()
{
    CZonesManager* zones = TrapZones();
    // The target stays null without a zones manager or a record, and LaunchGrenades then passes
    // over this launcher.
    m_target = zones != nullptr && GetRecord() != nullptr ? zones->FindWayPoint(GetRecord()->m_targetWaypoint) : nullptr;
}

struct CGrenadeTriggerComponent::SRecordHolder
{
    TComponentRecord<CComponentGrenadeTrigger> record;
};

CGrenadeTriggerComponent::CGrenadeTriggerComponent(CGameObject* owner) : IComponent(owner), m_record(new SRecordHolder) {}

CGrenadeTriggerComponent::~CGrenadeTriggerComponent()
{
    delete m_record;
}

bool CGrenadeTriggerComponent::Load(CMemoryStream* stream)
{
    return m_record->record.Load(stream, m_template);
}

const CComponentGrenadeTrigger* CGrenadeTriggerComponent::GetRecord() const
{
    return m_record->record.Get();
}

void CGrenadeTriggerComponent::SetClock(std::uint32_t (*now)())
{
    // Null puts the real-time clock back, so the pointer can be called unchecked.
    s_trapClock = now != nullptr ? now : &TrapRealTime;
}

void CGrenadeTriggerComponent::ReInit()
{
    const CComponentGrenadeTrigger* record = GetRecord();
    vantry::scene::ISceneNode* node = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    m_marker = record != nullptr && node != nullptr && !record->m_readyNode.empty()
                   ? node->getSceneNodeFromName(record->m_readyNode.c_str())
                   : nullptr;
}

bool CGrenadeTriggerComponent::CooledDown() const
{
    const CComponentGrenadeTrigger* record = GetRecord();
    // Seconds become milliseconds, so 5 gives 5000; zero or a negative value gives no cool-down.
    const std::uint32_t coolDown = record != nullptr && record->m_rearmSeconds > 0 ? 1000u * static_cast<std::uint32_t>(record->m_rearmSeconds) : 0u;
    // The first launch needs the flag, since a start time of 0 would look like an activation at
    // clock zero. Unsigned subtraction stays right when the clock wraps: from 4294967000 to 704 is
    // 1000 ms. The comparison is strict, so a 1 second cool-down still holds at 1000 and ends at
    // 1001.
    return !m_everActivated || s_trapClock() - m_activated > coolDown;
}

void CGrenadeTriggerComponent::Update(int)
{
    if (m_marker != nullptr && !m_marker->isVisible() && CooledDown())
        m_marker->setVisible(true);
}

void CGrenadeTriggerComponent::SetActivated()
{
    m_activated = s_trapClock();
    m_everActivated = true;
    if (m_marker != nullptr)
        m_marker->setVisible(false);
}

int CGrenadeTriggerComponent::LaunchGrenades(CGameObject* player)
{
    const CComponentGrenadeTrigger* record = GetRecord();
    if (record == nullptr || !CooledDown())
        return 0;
    // The cool-down starts before any launcher is looked at, so a launch that throws nothing still
    // spends the trap.
    SetActivated();
    // The host fires traps; the clients only show the trap as spent.
    if (CombatMatch().IsMatch() && CombatMatch().IsServer() && m_owner != nullptr)
        CombatMatch().OnTrapActivated(m_owner->GetID());
    CLevel* level = CLevel::GetLevel();
    CZonesManager* zones = TrapZones();
    if (level == nullptr || zones == nullptr)
        return 0;
    int thrown = 0;
    for (std::int32_t id : record->m_launchers) {
        CGameObject* launcher = zones->FindObject(id);
        auto* data = launcher != nullptr ? dynamic_cast<CGrenadeDataComponent*>(launcher->GetComponent(CGrenadeDataComponent::TYPE)) : nullptr;
        // A launcher that lacks data or a target is skipped, and the others still fire.
        if (data == nullptr || data->GetRecord() == nullptr || data->GetTarget() == nullptr)
            continue;
        CGameObject* element = level->GetElementById(data->GetRecord()->m_grenadeId);
        auto* grenade = element != nullptr ? dynamic_cast<CGrenadeComponent*>(element->GetComponent(CGrenadeComponent::TYPE)) : nullptr;
        if (grenade == nullptr)
            continue;
        const float* wp = data->GetTarget()->m_position;
        vantry::core::vector3df direction = vantry::core::vector3df(wp[0], wp[1], wp[2]) - launcher->GetPosition();
        // A waypoint exactly at the launcher leaves a zero direction; otherwise an offset of (300,
        // 0, 400) becomes (0.6, 0, 0.8).
        if (direction.getLengthSQ() != 0.0f)
            direction.normalize();
        // The move must come before the throw, which starts from wherever the grenade object
        // stands.
        element->SetPosition(launcher->GetPosition());
        // The direction is the extra velocity too: the grenade flies at twice its throw speed.
        grenade->StartRealThrow(direction, direction, player, data->GetRecord()->m_grenadeId, -1);
        ++thrown;
    }
    return thrown;
}
