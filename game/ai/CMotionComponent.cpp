/*
 * Turns steps of distance into positions for one object, and turns its body to suit the direction
 * of travel. A start method picks a mode, fills the shared path and direction and clears the
 * distance travelled. Steps then come from Update (time and speed) or, while the animation has
 * root motion, from OnEvent, and both feed UpdateMotion. When a path or strafe runs out, the
 * motion is stopped first and the listeners are told afterwards, so a listener may start the next
 * motion from its handler. Init has to run before the owner's events arrive here.
 */
#include "game/ai/CMotionComponent.h"

#include "engine/core/vantryMath.h"
#include "game/app/GameUtils.h"
#include "game/collision/CNavMesh.h"
#include "game/collision/CNavPath.h"
#include "game/level/CZone.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/weapons/CHealthComponent.h"

#include <cmath>

using vantry::core::vector3df;

namespace {

// Both ids make OnEvent stop the motion at once, without sending EVENT_MOTION_ENDED to the motion
// listeners.
constexpr int MotionHurtEvent = 9;
constexpr int MotionDeadEvent = 12;

// Within `tolerance` of each other on every axis.
bool MotionNear(const vector3df& a, const vector3df& b, float tolerance)
{
    return std::fabs(a.X - b.X) <= tolerance && std::fabs(a.Y - b.Y) <= tolerance &&
           std::fabs(a.Z - b.Z) <= tolerance;
}

// Null stands for no owner, no zone or no mesh alike. The callers refuse to start on null, and
// that same test is what lets them use m_owner afterwards without a check of its own.
CNavMesh* MotionNavMesh(const CGameObject* owner)
{
    return owner != nullptr && owner->GetZone() != nullptr ? owner->GetZone()->GetNavMesh() : nullptr;
}

} // namespace

CMotionComponent::CMotionComponent(CGameObject* owner) : IComponent(owner), m_path(new CNavPath())
{
}

CMotionComponent::~CMotionComponent()
{
    if (m_owner != nullptr && m_listening)
        m_owner->RemoveListener(this);
}

CAnimationComponent* CMotionComponent::Animation() const
{
    return m_owner != nullptr ? static_cast<CAnimationComponent*>(m_owner->m_animation) : nullptr;
}

// While this is true Update leaves the object alone, so one frame's movement is not applied twice,
// once from the speed and once from the animation's own distance.
bool CMotionComponent::DrivenByAnimation() const
{
    const CAnimationComponent* animation = Animation();
    return animation != nullptr && animation->HasCurrentAnimationMotionUpdate();
}

void CMotionComponent::Init()
{
    // The flag keeps a second Init from adding the listener again, and tells the destructor
    // whether there is a registration to take back.
    if (m_owner != nullptr && !m_listening) {
        m_owner->AddListener(this);
        m_listening = true;
    }
    ReInit();
}

// Looks the animation names up once, as ids. ResetComponent puts the run id back to -1, and
// StartRunPath then sets up the path but plays no animation until this has run again.
void CMotionComponent::ReInit()
{
    CAnimationComponent* animation = Animation();
    if (animation == nullptr || !m_record)
        return;
    m_firstAnimation = animation->GetAnimnationIdFromName(m_record->m_moveAnimation.c_str());
    m_runAnimation = animation->GetAnimnationIdFromName(m_record->m_runAnimation.c_str());
    m_strafeLeftAnimation = animation->GetAnimnationIdFromName(m_record->m_strafeLeftAnimation.c_str());
    m_strafeRightAnimation = animation->GetAnimnationIdFromName(m_record->m_strafeRightAnimation.c_str());
}

void CMotionComponent::ResetComponent()
{
    m_speed = 0.0f;
    m_mode = MODE_NONE;
    m_firstAnimation = -1;
    m_runAnimation = -1;
}

void CMotionComponent::OnObjActivate()
{
    if (CAnimationComponent* animation = Animation()) {
        if (m_record)
            animation->SetMotionNode(m_record->m_motionNode.c_str());
    }
}

// Strafes take their distance from the animation's X axis, forward and backward gaits from its Y
// axis. A wrong choice here would feed OnEvent the distance of the axis that hardly moves.
void CMotionComponent::EnableRootMotion(bool lateral)
{
    if (CAnimationComponent* animation = Animation())
        animation->EnableCurrentAnimationMotionUpdate(
            true, lateral ? int(CAnimationComponent::MOTION_X) : int(CAnimationComponent::MOTION_Y));
}

void CMotionComponent::RegisterAsAnimationListener()
{
    if (CAnimationComponent* animation = Animation())
        animation->AddAnimationMotionListener(this);
    if (m_owner != nullptr && m_owner->m_health != nullptr) {
        auto* health = static_cast<CHealthComponent*>(m_owner->m_health);
        health->AddHurtListener(this);
        health->AddDeadListener(this);
    }
}

// --- Starting motions ---

void CMotionComponent::StartRunToPositionUsingNavMesh(const vector3df& to, CZone* zone)
{
    // Without a mesh the motion under way goes on untouched, while the failures below end it with
    // MODE_NONE. None of them sends an event, so the caller has to look at the mode.
    if (MotionNavMesh(m_owner) == nullptr)
        return;
    m_travelled = 0.0f;
    if (MotionNear(to, m_owner->GetPosition(), 1.0f)) {
        m_mode = MODE_NONE;
        return;
    }
    if (!m_path->Set(m_owner->GetZone(), m_owner->GetPosition(), zone, to, true)) {
        m_mode = MODE_NONE;
        return;
    }
    if (!MotionNear(m_path->GetStart(), m_path->GetDestination(), 0.01f))
        StartRunPath();
    else
        m_mode = MODE_NONE;
}

void CMotionComponent::StartRunPath()
{
    if (m_path->GetPoints().size() < 2)
        return;
    m_travelled = 0.0f;
    m_mode = MODE_RUN_PATH;
    // Set before SetNextPointOnPath, which turns the body by these flags; with the flags still 0
    // the first leg would start without turning it.
    m_flags = FLAG_FORWARD;
    // The destination is where the running motion heads: the enemies' safe-spot test reads it
    // for every moving body, and a run must not offer the previous motion's end instead.
    m_destination = m_path->GetDestination();
    SetNextPointOnPath();
    CAnimationComponent* animation = Animation();
    if (animation == nullptr || m_runAnimation < 0)
        return;
    if (animation->GetCurrentAnimationID() != m_runAnimation)
        animation->PlayAnimation(m_runAnimation);
    if (!animation->HasCurrentAnimationMotionUpdate())
        EnableRootMotion(false);
    animation->SetCurrentAnimationSpeed(m_record ? m_record->m_runAnimationSpeed : 1.0f);
    animation->SetCurrentAnimationLoop(true);
    RegisterAsAnimationListener();
}

// Walks the path that a successful CheckMoveOnNavMesh has just left in m_path, so that check has
// to come first. The flags are 0 here, so the first leg does not turn the body;
// NotifiedAnimationChanged sets them and turns it once a gait is chosen.
void CMotionComponent::StartMoveOnNavMesh()
{
    m_flags = 0;
    m_travelled = 0.0f;
    if (m_path->GetPoints().size() < 2)
        return;
    SetNextPointOnPath();
    m_mode = MODE_MOVE_PATH;
}

void CMotionComponent::StartMoveOnPath(const vector3df& to, CZone* zone)
{
    m_lift = 0.0f;
    m_flags = 0;
    m_travelled = 0.0f;
    if (!CheckMoveOnNavMesh(to, zone) || MotionNear(m_path->GetStart(), m_path->GetDestination(), 1.0f)) {
        m_mode = MODE_NONE;
        return;
    }
    m_mode = MODE_MOVE_TO_POINT;
    m_destination = to;
    SetNextPointOnPath();
}

void CMotionComponent::StartFreeMove(const vector3df& to)
{
    m_lift = 0.0f;
    m_flags = 0;
    m_travelled = 0.0f;
    // A path of two points lets UpdateMotion treat the straight move like a walk on the mesh. With
    // flags 0 the facing stays as it is, and the caller turns the body if it wants to.
    m_path->ClearPath();
    m_path->AddPoint(m_owner->GetPosition());
    m_path->AddPoint(to);
    m_mode = MODE_MOVE_TO_POINT;
    m_destination = to;
    SetNextPointOnPath();
}

void CMotionComponent::StartMoveChaoticOnNavMesh(int flags, bool rotate)
{
    m_travelled = 0.0f;
    // Update skips this mode, so the object moves by the distances the animation reports and
    // stands still when it reports none.
    m_mode = MODE_CHAOTIC;
    if (CAnimationComponent* animation = Animation()) {
        EnableRootMotion((flags & (FLAG_LEFT | FLAG_RIGHT)) != 0);
        animation->EnableCurrentAnimationRotationUpdate(rotate, CAnimationComponent::ROTATION_Z);
        animation->AddAnimationMotionListener(this);
    }
    m_flags = flags;
}

// Prepares a strafe and returns in out the estimated end of one step, snapped to the mesh. The
// start and direction stored here are what UpdateStrafe measures from. With no animation the
// length is 0 and out is the mesh point nearest to the owner.
bool CMotionComponent::InitStrafePos(bool left, int steps, vector3df& out)
{
    CNavMesh* mesh = MotionNavMesh(m_owner);
    if (mesh == nullptr)
        return false;
    m_strafeSteps = steps;
    m_strafeDirection = m_owner->m_axisX;
    if (left)
        m_strafeDirection = -m_strafeDirection;
    m_travelled = 0.0f;
    m_strafeStart = m_owner->GetPosition();
    const int id = left ? m_strafeLeftAnimation : m_strafeRightAnimation;
    CAnimationComponent* animation = Animation();
    const float length = animation != nullptr && id >= 0 ? -animation->GetMotionVector(id).X : 0.0f;
    out = mesh->GetClosestPointOnMesh(m_strafeStart + m_strafeDirection * length);
    return true;
}

void CMotionComponent::StartStrafe(bool left, int steps)
{
    CNavMesh* mesh = MotionNavMesh(m_owner);
    if (steps == 0 || mesh == nullptr) {
        m_mode = MODE_NONE;
        return;
    }
    vector3df end;
    if (!InitStrafePos(left, steps, end) || !mesh->HasStraightMovePath(m_owner->GetPosition(), end, true)) {
        m_mode = MODE_NONE;
        return;
    }
    const int id = left ? m_strafeLeftAnimation : m_strafeRightAnimation;
    CAnimationComponent* animation = Animation();
    if (animation != nullptr && id >= 0) {
        animation->PlayAnimation(id);
        if (!animation->HasCurrentAnimationMotionUpdate())
            EnableRootMotion(true);
        const float speed = !m_record ? 1.0f : left ? m_record->m_strafeLeftAnimationSpeed : m_record->m_strafeRightAnimationSpeed;
        animation->SetCurrentAnimationSpeed(speed);
        // Played once, because UpdateStrafe counts a step as done when the animation has finished;
        // a looping one would give it no end to count.
        animation->SetCurrentAnimationLoop(false);
        RegisterAsAnimationListener();
    }
    m_mode = left ? MODE_STRAFE_LEFT : MODE_STRAFE_RIGHT;
    m_flags = left ? FLAG_LEFT : FLAG_RIGHT;
    m_destination = end;
}

// --- Stopping and facing ---

void CMotionComponent::StopMotion()
{
    m_lift = m_liftLimit = m_liftRate = 0.0f;
    m_mode = MODE_NONE;
    m_flags = 0;
    if (CAnimationComponent* animation = Animation())
        animation->EnableCurrentAnimationMotionUpdate(false, 0);
}

// Takes the last step off the distance travelled, but leaves the object where it is. The step is
// then 0, so a second call changes nothing.
void CMotionComponent::UndoMotion()
{
    m_travelled -= m_step;
    m_step = 0.0f;
}

float CMotionComponent::YawOf(const vector3df& d)
{
    // Directions along an axis are answered without atan2, and a zero vector gives 90. Otherwise a
    // negative angle is wrapped: (1, -1) gives -45 and so 315.
    if (d.X == 0.0f)
        return d.Y >= 0.0f ? 90.0f : 270.0f;
    if (d.Y == 0.0f)
        return d.X > 0.0f ? 0.0f : 180.0f;
    float yaw = float(std::atan2(double(d.Y), double(d.X)) * vantry::core::RADTODEG64);
    if (yaw < 0.0f)
        yaw += 360.0f;
    return yaw;
}

void CMotionComponent::LookAt(const vector3df& point)
{
    const vector3df d(point.X - m_owner->GetPosition().X, point.Y - m_owner->GetPosition().Y, 0.0f);
    LookInDirection(d);
}

void CMotionComponent::LookInDirection(const vector3df& direction)
{
    // At rotation 0 the body faces along Y, whose yaw is 90, hence the 90 taken off.
    m_owner->SetRotation(vector3df(0.0f, 0.0f, YawOf(direction) - 90.0f));
}

void CMotionComponent::InMotionLookAt(const vector3df& point)
{
    InMotionLookInDirection(point - m_owner->GetPosition());
}

// Turns the body so that its leading side points along the direction. For a path along +Y (yaw 90)
// the rotation is 0 going forward, 180 backward, -90 to the left and 90 to the right. The first
// flag that matches wins, and without one of these four the rotation is left alone.
void CMotionComponent::InMotionLookInDirection(const vector3df& direction)
{
    const float yaw = YawOf(direction);
    float z;
    if ((m_flags & FLAG_FORWARD) != 0)
        z = yaw - 90.0f;
    else if ((m_flags & FLAG_BACKWARD) != 0)
        z = yaw + 90.0f;
    else if ((m_flags & FLAG_LEFT) != 0)
        z = yaw - 180.0f;
    else if ((m_flags & FLAG_RIGHT) != 0)
        z = yaw;
    else
        return;
    m_owner->SetRotation(vector3df(0.0f, 0.0f, z));
}

void CMotionComponent::NotifiedAnimationChanged(int flags)
{
    EnableRootMotion((flags & (FLAG_LEFT | FLAG_RIGHT)) != 0);
    if (CAnimationComponent* animation = Animation())
        animation->AddAnimationMotionListener(this);
    m_flags = flags;
    InMotionLookInDirection(m_direction);
}

// Restarts root motion if the new animation lacks it; otherwise the body is turned again just when
// the flags have changed, so it is cheap to call at each update.
void CMotionComponent::AssertMotionEnabled(int flags)
{
    CAnimationComponent* animation = Animation();
    if (animation != nullptr && !animation->HasCurrentAnimationMotionUpdate()) {
        NotifiedAnimationChanged(flags);
    } else if (flags != m_flags) {
        m_flags = flags;
        InMotionLookInDirection(m_direction);
    }
}

// A successful check is also the preparation: it leaves the new path in m_path and so replaces the
// one being walked. Points within 1 unit on each axis count as no move.
bool CMotionComponent::CheckMoveOnNavMesh(const vector3df& from, CZone* fromZone, const vector3df& to, CZone* toZone)
{
    if (MotionNear(to, from, 1.0f))
        return false;
    if (!m_path->Set(fromZone, from, toZone, to, true))
        return false;
    return !MotionNear(m_path->GetStart(), m_path->GetDestination(), 1.0f);
}

bool CMotionComponent::CheckMoveOnNavMesh(const vector3df& to, CZone* zone)
{
    return CheckMoveOnNavMesh(m_owner->GetPosition(), m_owner->GetZone(), to, zone);
}

float CMotionComponent::GetRemainingPathLength() const
{
    return GetRemainingDistanceToNextPoint() + m_path->GetRemainingLength();
}

float CMotionComponent::GetPathLength() const
{
    return m_path->GetLength();
}

bool CMotionComponent::IsNextLastPoint() const
{
    return m_path->IsCrtLastPoint();
}

// --- Moving ---

bool CMotionComponent::SetNextPointOnPath()
{
    vector3df next;
    do {
        if (!m_path->GetNextPoint(next))
            return false;
    } while (EqualsVector3d(m_path->GetCrtPoint(), next, 0.1f));
    m_direction = next - m_path->GetCrtPoint();
    m_segmentLength = m_direction.getLength();
    if (m_segmentLength > 0.0f) {
        m_direction.normalize();
        InMotionLookInDirection(m_direction);
    }
    return true;
}

void CMotionComponent::Update(int ms)
{
    if (m_mode == MODE_NONE || DrivenByAnimation())
        return;
    if (m_mode != MODE_RUN_PATH && m_mode != MODE_MOVE_PATH && m_mode != MODE_MOVE_TO_POINT)
        return;
    // Milliseconds times units per second: 16 ms at 500 gives a step of 8 units.
    m_step = float(ms) * m_speed * 0.001f;
    if (m_lift < m_liftLimit)
        m_lift += float(ms) * m_liftRate * 0.001f;
    UpdateMotion();
}

void CMotionComponent::OnEvent(int id, const void* data)
{
    if (id == MotionHurtEvent || id == MotionDeadEvent) {
        StopMotion();
        return;
    }
    if (id != EVENT_ROOT_MOTION || data == nullptr) {
        IComponent::OnEvent(id, data);
        return;
    }
    const float* distances = static_cast<const float*>(data);
    const float lateral = distances[0];
    const float forward = distances[1];
    const bool forwardFlags = (m_flags & (FLAG_FORWARD | FLAG_BACKWARD | FLAG_FREE)) != 0;
    const bool lateralFlags = (m_flags & (FLAG_LEFT | FLAG_RIGHT)) != 0;
    const bool pathOrChaotic = m_mode == MODE_MOVE_PATH || m_mode == MODE_CHAOTIC;
    if (m_mode == MODE_RUN_PATH || (pathOrChaotic && forwardFlags)) {
        // The sign is turned so that progress counts as positive: a backward animation reporting
        // -12 gives a step of 12, applied along the backward direction.
        m_step = (m_flags & (FLAG_FORWARD | FLAG_FREE)) != 0 ? forward : -forward;
    } else if (m_mode == MODE_STRAFE_LEFT || m_mode == MODE_STRAFE_RIGHT || (pathOrChaotic && lateralFlags)) {
        m_step = (m_flags & FLAG_RIGHT) != 0 ? lateral : -lateral;
    } else {
        return;
    }
    UpdateMotion();
}

void CMotionComponent::UpdateMotion()
{
    m_travelled += m_step;
    switch (m_mode) {
    case MODE_RUN_PATH:
    case MODE_MOVE_PATH:
    case MODE_MOVE_TO_POINT: {
        if (!(m_travelled > 0.0f))
            return;
        // One step may cross several legs. With 70 travelled and legs of 30 and 25, both are used
        // up and 15 remains on the third.
        while (m_travelled >= m_segmentLength) {
            m_travelled -= m_segmentLength;
            if (!SetNextPointOnPath()) {
                m_travelled = 0.0f;
                StopMotion();
                m_owner->SetPosition(m_path->GetDestination());
                m_listeners.SendEvent(EVENT_MOTION_ENDED, nullptr);
                return;
            }
        }
        vector3df position = m_path->GetCrtPoint() + m_direction * m_travelled;
        if (m_lift < m_liftLimit)
            position += m_owner->m_axisZ * m_lift;
        m_owner->SetPosition(position);
        m_listeners.SendEvent(EVENT_MOVED, nullptr);
        return;
    }
    case MODE_CHAOTIC: {
        if ((m_flags & FLAG_FORWARD) != 0)
            m_direction = m_owner->m_axisY;
        else if ((m_flags & FLAG_BACKWARD) != 0)
            m_direction = -m_owner->m_axisY;
        else if ((m_flags & FLAG_RIGHT) != 0)
            m_direction = m_owner->m_axisX;
        else if ((m_flags & FLAG_LEFT) != 0)
            m_direction = -m_owner->m_axisX;
        else if ((m_flags & FLAG_FREE) != 0)
            m_direction = m_freeDirection;
        // Added to the current position and not held to the mesh, unlike the path modes, which
        // compute the position anew from the leg's start.
        m_owner->SetPosition(m_owner->GetPosition() + m_direction * m_step);
        return;
    }
    case MODE_STRAFE_LEFT:
    case MODE_STRAFE_RIGHT:
        UpdateStrafe();
        return;
    default:
        return;
    }
}

void CMotionComponent::UpdateStrafe()
{
    CNavMesh* mesh = MotionNavMesh(m_owner);
    if (mesh == nullptr) {
        StopMotion();
        m_listeners.SendEvent(EVENT_MOTION_ENDED, nullptr);
        return;
    }
    // Measured from the step's start rather than from the last position, so the snapping to the
    // mesh does not add up over the frames.
    m_owner->SetPosition(mesh->GetClosestPointOnMesh(m_strafeStart + m_strafeDirection * std::fabs(m_travelled)));
    CAnimationComponent* animation = Animation();
    if (animation == nullptr || !animation->IsCurrentAnimFinished())
        return;
    --m_strafeSteps;
    const int id = m_mode == MODE_STRAFE_LEFT ? m_strafeLeftAnimation : m_strafeRightAnimation;
    vector3df motion = id >= 0 ? animation->GetMotionVector(id) : vector3df(0.0f, 0.0f, 0.0f);
    const float reach = motion.getLength() * std::sqrt(2.0f);
    const vector3df turned = m_owner->m_axisX * motion.X + m_owner->m_axisY * motion.Y + m_owner->m_axisZ * motion.Z;
    const vector3df next = m_owner->GetPosition() + turned;
    vector3df projected;
    // Looks one step ahead: if the mesh has no point below, or one farther off than 1.41 times the
    // step length, the remaining steps are dropped and the strafe ends here.
    if (!mesh->ProjectPointOnMesh(next, projected) || projected.getDistanceFrom(next) > reach)
        m_strafeSteps = 0;
    m_strafeStart = m_owner->GetPosition();
    if (m_strafeSteps <= 0) {
        StopMotion();
        m_listeners.SendEvent(EVENT_MOTION_ENDED, nullptr);
        return;
    }
    m_travelled = 0.0f;
    if (id >= 0) {
        animation->PlayAnimation(id);
        EnableRootMotion(true);
    }
}
