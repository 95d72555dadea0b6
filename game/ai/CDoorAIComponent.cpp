#include "game/ai/CDoorAIComponent.h"

#include "engine/scene/ISceneNode.h"
#include "game/ai/CAIController.h"
#include "game/app/CMemoryStream.h"
#include "game/collision/CCollisionComponent.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/level/LevelFileRecords.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/player/PlayerComponent.h"

#include <climits>

using vantry::core::vector3df;

CDoorAIComponent::CDoorAIComponent(CGameObject* owner) : IComponent(owner)
{
    if (m_owner == nullptr)
        return;
    m_states = static_cast<CStatesSetComponent*>(m_owner->GetComponent(CStatesSetComponent::TYPE));
    m_collision = static_cast<CCollisionComponent*>(m_owner->GetComponent(CCollisionComponent::TYPE));
    if (m_states != nullptr) {
        m_openingState = m_states->GetStateIdx("Opening", nullptr);
        m_closingState = m_states->GetStateIdx("Closing", nullptr);
    }
}

CDoorAIComponent::~CDoorAIComponent() = default;

bool CDoorAIComponent::LoadZonesLink(CMemoryStream* stream, const CComponentZonesLink* library)
{
    std::unique_ptr<CComponentZonesLink> link(new CComponentZonesLink());
    if (stream != nullptr) {
        if (!link->Load(stream))
            return false;
    } else if (library != nullptr) {
        *link = *library;
    }
    m_zonesLink = std::move(link);
    if (m_zonesLink->m_zoneA == -1 || m_zonesLink->m_zoneB == -1 || m_owner == nullptr)
        return true;
    vantry::scene::ISceneNode* node = m_owner->GetSceneNode();
    CLevel* level = CLevel::GetLevel();
    if (node == nullptr || level == nullptr || level->GetZonesManager() == nullptr)
        return true;  // nothing to measure the opening by: no portal

    const vantry::core::aabbox3df local = node->getBoundingBox();
    node->updateAbsolutePosition(false);
    const vantry::core::aabbox3df world = node->getTransformedBoundingBox();
    const vector3df centre = world.getCenter();
    // The portal reaches a metre under the door's foot, so that whatever crosses the doorway at
    // floor level crosses the portal too: 100 units where the level is in centimetres. A door
    // under 160 units high stands in a level in metres (as a player's body under that height
    // does), where the same metre is 1 unit; 100 there would sink the portal, and the crossing
    // that paths aim through along its lower edge, a hundred metres under the floor.
    const float doorHeight = local.MaxEdge.Z - local.MinEdge.Z;
    const float metre = PlayerComponent::IsMetreHeight(doorHeight) ? 1.0f : 100.0f;
    std::unique_ptr<CTemplatePortal> t(new CTemplatePortal());
    t->m_base.m_id = m_owner->GetID();
    t->m_base.m_position[0] = centre.X;
    t->m_base.m_position[1] = centre.Y;
    t->m_base.m_position[2] = centre.Z - 0.5f * metre;
    t->m_base.m_rotation[0] = m_owner->GetRotation().X + 90.0f;
    t->m_base.m_rotation[1] = m_owner->GetRotation().Y;
    t->m_base.m_rotation[2] = m_owner->GetRotation().Z;
    t->m_base.m_scale[0] = m_owner->m_scale.X;
    t->m_base.m_scale[1] = m_owner->m_scale.Z;
    t->m_base.m_scale[2] = m_owner->m_scale.Y;
    t->m_base.m_visible = m_owner->IsVisible();
    t->m_link.m_zoneA = m_zonesLink->m_zoneA;
    t->m_link.m_zoneB = m_zonesLink->m_zoneB;
    t->m_link.m_portalFlag = m_zonesLink->m_portalFlag;
    t->m_plane.m_planeFloat1 = local.MaxEdge.X - local.MinEdge.X;
    t->m_plane.m_planeFloat2 = doorHeight + metre;
    std::unique_ptr<CZonePortal> portal(new CZonePortal(m_owner->GetID()));
    portal->Create(std::move(t));
    m_portal = level->GetZonesManager()->AddPortal(std::move(portal));
    SetPortalOpen(false);
    return true;
}

void CDoorAIComponent::Init()
{
    // The door's collision joins the collision world with its zone (the zone takes every
    // object's collision component in); UpdateDinamicCollision keeps it with the animation.
    m_forcedOpen = m_forcedClosed = m_locked = false;
    ReInit();
    SetDoorLocked(m_enemiesPresent);
    if (m_owner != nullptr) {
        if (m_owner->IsActive())
            m_owner->OnObjActivate();
        else
            m_owner->OnObjDeactivate();
    }
    m_refreshCollision = true;
}

void CDoorAIComponent::ReInit()
{
    // A door made from a level's records is built before its states set has read its record:
    // the opening and closing states are looked up here, once the states are known.
    if (m_owner != nullptr) {
        m_states = static_cast<CStatesSetComponent*>(m_owner->GetComponent(CStatesSetComponent::TYPE));
        m_collision = static_cast<CCollisionComponent*>(m_owner->GetComponent(CCollisionComponent::TYPE));
    }
    if (m_states != nullptr) {
        m_openingState = m_states->GetStateIdx("Opening", nullptr);
        m_closingState = m_states->GetStateIdx("Closing", nullptr);
    }
    CLevel* level = CLevel::GetLevel();
    if (m_zonesLink && level != nullptr && level->GetZonesManager() != nullptr) {
        m_zoneA = level->GetZonesManager()->FindZone(m_zonesLink->m_zoneA);
        m_zoneB = level->GetZonesManager()->FindZone(m_zonesLink->m_zoneB);
    }
    vantry::scene::ISceneNode* node = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    // A sign the record leaves unnamed is none: looked up by the empty name it would be the
    // first unnamed node of the model (its mesh), which the signs' switching then hid.
    m_openSign = m_lockedSign = nullptr;
    if (node != nullptr && m_record) {
        if (!m_record->m_node1.empty())
            m_openSign = node->getSceneNodeFromName(m_record->m_node1.c_str());
        if (!m_record->m_node2.empty())
            m_lockedSign = node->getSceneNodeFromName(m_record->m_node2.c_str());
    }
    // The distance comes from data: square it in 64 bits and keep what an int holds.
    const long long distance = m_record ? m_record->m_openDistance : 0;
    const long long squared = distance * distance;
    m_openDistanceSQ = squared > INT_MAX ? INT_MAX : int(squared);
}

void CDoorAIComponent::SetSigns(bool open, bool locked)
{
    m_openSignVisible = open;
    m_lockedSignVisible = locked;
    if (m_openSign != nullptr)
        m_openSign->setVisible(open);
    if (m_lockedSign != nullptr)
        m_lockedSign->setVisible(locked);
}

void CDoorAIComponent::SetDoorLocked(bool enemiesPresent)
{
    if (enemiesPresent || m_locked)
        SetSigns(m_forcedOpen, !m_forcedOpen);
    else
        SetSigns(true, false);
}

void CDoorAIComponent::ForceOpen(bool on)
{
    m_forcedOpen = on;
    if (on)
        m_forcedClosed = false;
}

void CDoorAIComponent::ForceClose(bool on)
{
    m_forcedClosed = on;
    if (on)
        m_forcedOpen = false;
}

bool CDoorAIComponent::CountsZone(const CZone* zone) const
{
    if (m_zonesLink && (m_zonesLink->m_zoneA == -1 || m_zonesLink->m_zoneB == -1))
        return true;
    if (!m_zonesLink)
        return true;  // a door without a link: everybody counts
    return zone == m_zoneA || zone == m_zoneB;
}

bool CDoorAIComponent::CheckEntitiesOpenDoor(int distanceSQ) const
{
    if (m_lockedSignVisible)
        return false;
    if (m_forcedOpen)
        return true;
    if (m_forcedClosed || m_owner == nullptr)
        return false;
    const vector3df& here = m_owner->GetPosition();
    CLevel* level = CLevel::GetLevel();
    CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    // The player opens at exactly the distance; enemies only nearer (as the data expects).
    if (player != nullptr && CountsZone(player->GetZone()) && float(distanceSQ) >= player->GetPosition().getDistanceFromSQ(here))
        return true;
    bool open = false;
    if (CAIController::Singleton != nullptr) {
        CAIController::Singleton->ForEachEnemy([&](CGameObject* e) {
            if (!open && e != nullptr && CountsZone(e->GetZone()) &&
                float(distanceSQ) > e->GetPosition().getDistanceFromSQ(here))
                open = true;
        });
    }
    return open;
}

void CDoorAIComponent::SetPortalOpen(bool open)
{
    if (m_portal != nullptr)
        m_portal->m_enabled = open;
}

void CDoorAIComponent::RefreshCollision()
{
    if (m_collision != nullptr)
        m_collision->UpdateDinamicCollision();
}

void CDoorAIComponent::Update(int)
{
    if (m_refreshCollision) {
        m_refreshCollision = false;
        RefreshCollision();
    }
    m_enemiesPresent = CAIController::Singleton != nullptr && CAIController::Singleton->GetEnemyCount() > 0;
    if (m_states == nullptr)
        return;
    if (m_states->GetCurrentStateTypeOnSlot(0) == STATE_TYPE_MOVING ||
        m_states->GetOldStateTypeOnSlot(0) == STATE_TYPE_MOVING)
        RefreshCollision();
    const int type = m_states->GetCurrentStateTypeOnSlot(0);
    if (type == STATE_TYPE_CLOSED) {
        SetPortalOpen(false);
        SetDoorLocked(m_enemiesPresent);
        if (CheckEntitiesOpenDoor(m_openDistanceSQ)) {
            m_states->SetStateOnSlot(0, m_openingState, 2, false);
            SetPortalOpen(true);
        }
    } else if (type == STATE_TYPE_OPEN) {
        if (!CheckEntitiesOpenDoor(m_openDistanceSQ))
            m_states->SetStateOnSlot(0, m_closingState, 2, false);
    }
}

void CDoorAIComponent::SaveSave(CMemoryStream* stream)
{
    if (stream == nullptr)
        return;
    stream->WriteChar(m_forcedOpen ? 1 : 0);
    stream->WriteChar(m_forcedClosed ? 1 : 0);
    stream->WriteChar(m_locked ? 1 : 0);
}

void CDoorAIComponent::SaveLoad(CMemoryStream* stream)
{
    if (stream == nullptr)
        return;
    const bool open = stream->ReadChar() != 0;
    const bool closed = stream->ReadChar() != 0;
    const bool locked = stream->ReadChar() != 0;
    if (stream->HasError())
        return;  // a short block changes nothing
    m_forcedOpen = open;
    m_forcedClosed = closed;
    m_locked = locked;
}
