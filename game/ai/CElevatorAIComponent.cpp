/*
 * Runs a platform that carries the player between two waypoints, driven by the states on slot 0 of
 * the owner's state set. A standing player inside the trigger box starts Closing; when that state
 * ends, the motion component is sent to the destination, and its motion-ended event plays Opening.
 * Update branches on the current state and carries the rider by the owner's displacement since
 * m_oldPosition, so each Update ends by resetting that position. The player tests read the trigger
 * box, which Update refreshes before anything else.
 */
#include "game/ai/CElevatorAIComponent.h"

#include "engine/scene/ISceneNode.h"
#include "game/ai/CMotionComponent.h"
#include "game/collision/CCollisionComponent.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/player/PlayerComponent.h"

#include <cmath>

using vantry::core::vector3df;

namespace {

constexpr int ElevatorEventMotionEnded = 4;
constexpr int ElevatorEventStateEnded = 15;

// Compares axis by axis, not by distance: an offset of 0.1 on all three axes still counts as near,
// though the points are about 0.17 apart.
bool ElevatorNear(const vector3df& a, const vector3df& b)
{
    return std::fabs(a.X - b.X) <= 0.1f && std::fabs(a.Y - b.Y) <= 0.1f && std::fabs(a.Z - b.Z) <= 0.1f;
}

} // namespace

CElevatorAIComponent::CElevatorAIComponent(CGameObject* owner) : IComponent(owner)
{
    if (m_owner == nullptr)
        return;
    m_collision = static_cast<CCollisionComponent*>(m_owner->GetComponent(CCollisionComponent::TYPE));
    m_motion = static_cast<CMotionComponent*>(m_owner->GetComponent(CMotionComponent::TYPE));
    if (m_motion != nullptr)
        m_motion->AddMotionListener(this);
    m_owner->AddListener(this);
    m_states = static_cast<CStatesSetComponent*>(m_owner->GetComponent(CStatesSetComponent::TYPE));
    if (m_states != nullptr) {
        // InUse and DestEnd are only tested in the methods below, never played; the code waits for
        // the state set to reach them.
        m_states->AddStateEndListener(this);
        m_idle = m_states->GetStateIdx("Idle", nullptr);
        m_closing = m_states->GetStateIdx("Closing", nullptr);
        m_inUse = m_states->GetStateIdx("InUse", nullptr);
        m_called = m_states->GetStateIdx("Called", nullptr);
        m_opening = m_states->GetStateIdx("Opening", nullptr);
        m_destEnd = m_states->GetStateIdx("DestEnd", nullptr);
        m_lock = m_states->GetStateIdx("Lock", nullptr);
    }
}

CElevatorAIComponent::~CElevatorAIComponent()
{
    if (m_owner != nullptr)
        m_owner->RemoveListener(this);
}

void CElevatorAIComponent::Init()
{
    m_lockPending = false;
    Play(m_idle);
    ReInit();
}

void CElevatorAIComponent::SetEnds(const vector3df& start, const vector3df& end)
{
    m_start = start;
    m_end = end;
    m_hasEnds = true;
    const vector3df& here = m_owner->GetPosition();
    // The farther end becomes the destination. With start at Z 0, end at Z 10 and the platform at
    // Z 1, 81 > 1 sets m_toEnd; at equal distances it heads for the start.
    m_toEnd = here.getDistanceFromSQ(end) > here.getDistanceFromSQ(start);
}

void CElevatorAIComponent::ReInit()
{
    CLevel* level = CLevel::GetLevel();
    // Returning here leaves the current ends as they were, unlike a waypoint that is not found,
    // which clears m_hasEnds.
    if (!m_record || level == nullptr || level->GetZonesManager() == nullptr)
        return;
    const CWayPointObject* a = level->GetZonesManager()->FindWayPoint(m_record->m_startWaypoint);
    const CWayPointObject* b = level->GetZonesManager()->FindWayPoint(m_record->m_endWaypoint);
    if (a == nullptr || b == nullptr) {
        // Without both ends the platform cannot travel: it stays where it is.
        m_hasEnds = false;
        return;
    }
    SetEnds(vector3df(a->m_position[0], a->m_position[1], a->m_position[2]),
            vector3df(b->m_position[0], b->m_position[1], b->m_position[2]));
}

void CElevatorAIComponent::OnObjActivate()
{
    // The pose of the clip's current time first (a checkpoint may have moved it), so that the
    // collision and the trigger box are taken where the platform shows.
    if (m_owner != nullptr && m_owner->m_animation != nullptr)
        static_cast<CAnimationComponent*>(m_owner->m_animation)->Update(0);
    RefreshCollision();
    UpdateTriggerBox();
}

// Without a state set, or for a negative index, the answer is false. An owner with no state set
// therefore passes through Update without entering a branch.
bool CElevatorAIComponent::IsState(int index) const
{
    return m_states != nullptr && index >= 0 && m_states->GetCurrentStateIdxOnSlot(0) == index;
}

void CElevatorAIComponent::Play(int index)
{
    if (m_states != nullptr && index >= 0)
        m_states->SetStateOnSlot(0, index, 2, false);
}

void CElevatorAIComponent::RefreshCollision()
{
    if (m_collision != nullptr)
        m_collision->UpdateDinamicCollision();
}

void CElevatorAIComponent::UpdateTriggerBox()
{
    vantry::scene::ISceneNode* node = m_owner->GetSceneNode();
    if (node != nullptr) {
        // The box is taken from the node's absolute transform, which must first catch up with the
        // owner's latest move.
        node->updateAbsolutePosition(false);
        m_trigger = node->getTransformedBoundingBox();
    } else {
        const vector3df& p = m_owner->GetPosition();
        m_trigger = vantry::core::aabbox3df(p - m_halfExtent, p + m_halfExtent);
    }
    // Raises the top so that a player standing on the platform is inside the box. The box is
    // rebuilt on each call, so the height does not add up.
    m_trigger.MaxEdge.Z += TRIGGER_HEIGHT;
}

bool CElevatorAIComponent::PlayerInside() const
{
    CLevel* level = CLevel::GetLevel();
    const CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    if (player == nullptr)
        return false;
    const vector3df& p = player->GetPosition();
    // Tests the player's position as a single point, and a point exactly on a face is outside.
    return p.X > m_trigger.MinEdge.X && p.X < m_trigger.MaxEdge.X && p.Y > m_trigger.MinEdge.Y &&
           p.Y < m_trigger.MaxEdge.Y && p.Z > m_trigger.MinEdge.Z && p.Z < m_trigger.MaxEdge.Z;
}

bool CElevatorAIComponent::PlayerOverlaps() const
{
    CLevel* level = CLevel::GetLevel();
    const CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    if (player == nullptr)
        return false;
    const vector3df& p = player->GetPosition();
    const float r = player->GetRadius();
    const vantry::core::aabbox3df body(p.X - r, p.Y - r, p.Z, p.X + r, p.Y + r, p.Z + player->GetHeight());
    return body.intersectsWithBox(m_trigger);
}

bool CElevatorAIComponent::IsRiderStanding(const CGameObject* player) const
{
    // A player who jumps or falls onto the platform starts it only once standing on it; a
    // player object without the on-foot component counts as standing.
    const auto* onFoot =
        player != nullptr ? static_cast<const PlayerComponent*>(player->GetComponent(PlayerComponent::TYPE)) : nullptr;
    return onFoot == nullptr || onFoot->GetState() == PlayerComponent::STATE_ON_GROUND;
}

vector3df CElevatorAIComponent::MoveRider(CGameObject* player, const vector3df& wanted)
{
    // The rider is moved through the world's collision, so that a ceiling or a wall on the way
    // stops it and the platform steps back instead of pushing the player through.
    if (auto* onFoot = static_cast<PlayerComponent*>(player->GetComponent(PlayerComponent::TYPE)))
        onFoot->MoveTo(wanted, false, false, false);
    else
        player->SetPosition(wanted);
    return player->GetPosition();
}

// Outside Idle the request is only remembered; Update plays Lock from DestEnd once the player has
// stepped out.
void CElevatorAIComponent::Lock()
{
    if (IsState(m_idle))
        Play(m_lock);
    else
        m_lockPending = true;
}

void CElevatorAIComponent::Unlock()
{
    Play(m_idle);
    m_lockPending = false;
}

// Calls during Closing or InUse are ignored, so a ride under way does not restart. Travel itself
// begins when Closing ends.
void CElevatorAIComponent::UseElevator()
{
    if (IsState(m_inUse) || IsState(m_closing))
        return;
    Play(m_closing);
}

void CElevatorAIComponent::StartTravel()
{
    if (m_motion == nullptr || !m_hasEnds)
        return;
    const vector3df& to = GetDestination();
    const vector3df& from = m_toEnd ? m_start : m_end;
    m_motion->SetSpeed(m_record ? m_record->m_speed : 0.0f);
    // The direction runs from end to end, not from the current position, so a trip resumed halfway
    // keeps the same line.
    m_motion->SetFreeDirection(to - from);
    m_motion->StartFreeMove(to);
}

void CElevatorAIComponent::StepBack()
{
    // m_oldPosition is where the last Update left the platform. Resetting it after the move makes
    // the displacement zero, so the rider is not carried by the undone step.
    m_owner->SetPosition(m_owner->m_oldPosition);
    m_owner->ResetOldPosition();
    if (m_motion != nullptr) {
        m_motion->StopMotion();
        m_motion->UndoMotion();
    }
}

void CElevatorAIComponent::UpdatePlayerPos(bool final)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    if (player == nullptr)
        return;
    const vector3df before = player->GetPosition();
    // The rider gets the platform's own displacement: if the platform rose from Z 2.0 to 2.3, a
    // player at 2.1 is wanted at 2.4. A target outside the trigger box means the player is no
    // longer riding and is left alone.
    const vector3df wanted = before + (m_owner->GetPosition() - m_owner->m_oldPosition);
    if (!(wanted.X > m_trigger.MinEdge.X && wanted.X < m_trigger.MaxEdge.X && wanted.Y > m_trigger.MinEdge.Y &&
          wanted.Y < m_trigger.MaxEdge.Y && wanted.Z > m_trigger.MinEdge.Z && wanted.Z < m_trigger.MaxEdge.Z))
        return;
    // Remembered so that a collision already disabled before the ride step stays disabled
    // afterwards.
    const bool collisionOn = m_collision != nullptr && m_collision->IsEnabled();
    if (m_collision != nullptr)
        m_collision->Enable(false);  // the player must not collide with the platform it rides
    const vector3df reached = MoveRider(player, wanted);
    if (ElevatorNear(reached, wanted)) {
        // Resumes a trip that was stopped by an obstacle, once the rider can be moved again. On
        // arrival `final` prevents this, or the platform would set off again just as it stops.
        if (m_motion != nullptr && m_motion->GetMode() == CMotionComponent::MODE_NONE && IsState(m_inUse) && !final)
            StartTravel();
    } else {
        // The rider was blocked: platform and player both return to where they were, so neither
        // ends up inside the other.
        StepBack();
        player->SetPosition(before);
    }
    if (m_collision != nullptr)
        m_collision->Enable(collisionOn);
}

void CElevatorAIComponent::Update(int)
{
    UpdateTriggerBox();
    CLevel* level = CLevel::GetLevel();
    const CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    if (IsState(m_idle)) {
        if (PlayerInside() && IsRiderStanding(player)) {
            UseElevator();
        } else {
            Play(m_idle);
            if (m_motion != nullptr)
                m_motion->StopMotion();
        }
    } else if (IsState(m_inUse)) {
        UpdatePlayerPos(false);
        RefreshCollision();
    } else if (IsState(m_called)) {
        // A player who gets on a called platform turns the call into a ride towards the same
        // destination. One who merely touches the box from outside makes it step back until clear.
        if (PlayerInside()) {
            UseElevator();
        } else if (!PlayerOverlaps()) {
            if (m_motion != nullptr && m_motion->GetMode() == CMotionComponent::MODE_NONE)
                StartTravel();
        } else {
            StepBack();
        }
        RefreshCollision();
    } else if (IsState(m_destEnd)) {
        // Waits for the player to leave; going to Idle with the rider still inside would start the
        // return trip at once.
        if (!PlayerInside()) {
            if (m_lockPending) {
                Play(m_lock);
                m_lockPending = false;
            } else {
                Play(m_idle);
            }
            // Flipped only here, after arrival, so the next ride goes back the other way.
            m_toEnd = !m_toEnd;
        }
    } else if (IsState(m_closing) || IsState(m_opening)) {
        RefreshCollision();
    }
    // Must come last: the branches above measure this frame's displacement against the old
    // position.
    m_owner->ResetOldPosition();
}

void CElevatorAIComponent::OnEvent(int id, const void* data)
{
    if (id == ElevatorEventMotionEnded) {
        // The last stretch of movement still has to reach the rider before the doors' state
        // changes.
        UpdatePlayerPos(true);
        RefreshCollision();
        Play(m_opening);
    } else if (id == ElevatorEventStateEnded) {
        if (IsState(m_closing)) {
            StartTravel();
        } else if (IsState(m_inUse)) {
            UpdatePlayerPos(false);
            RefreshCollision();
        }
    } else {
        IComponent::OnEvent(id, data);
    }
}

void CElevatorAIComponent::OnScriptEvent(const IC_Event_Script_Event& event)
{
    const bool toStart = event.name == "MoveToStart";
    if (!toStart && event.name != "MoveToEnd")
        return;
    if (!m_hasEnds)
        return;
    const vector3df& target = toStart ? m_start : m_end;
    // Already at the requested end, so Called is not played and the destination stays unchanged.
    if (ElevatorNear(m_owner->GetPosition(), target))
        return;
    Play(m_called);
    // Set before StartTravel, which picks its destination and direction from this flag.
    m_toEnd = !toStart;
    StartTravel();
}
