// CGruntAIComponent's decisions and actions: CheckNext and its pauses, runs, jet jumps, side
// hops and strafes, the pistol, grenades and low cover. Weighted picks draw from the game's
// generator (random), so a seeded replay takes the same choices.
#include "game/ai/CGruntAIComponent.h"

#include "engine/core/os.h"
#include "engine/scene/ISceneNode.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/app/GameUtils.h"
#include "game/collision/CCollisionComponent.h"
#include "game/collision/CNavMesh.h"
#include "game/collision/Capsule.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CProjectileComponent.h"

#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

namespace {

constexpr float GruntDegToRad = 0.017453292f;

// Turns a vector about the Z axis and leaves Z alone. Positive degrees go counterclockwise seen
// from above: (0, 1, 0) turned by 90 gives (-1, 0, 0).
vector3df GruntTurnZ(const vector3df& v, float degrees)
{
    const float a = degrees * GruntDegToRad, c = std::cos(a), s = std::sin(a);
    return vector3df(v.X * c - v.Y * s, v.X * s + v.Y * c, v.Z);
}

// A zero vector comes back unchanged, so callers get zero dot products rather than a division by
// zero length.
vector3df GruntUnit(const vector3df& v)
{
    vector3df u = v;
    if (u.getLengthSQ() > 0.0f)
        u.normalize();
    return u;
}

float GruntHorizontalDistSQ(const vector3df& a, const vector3df& b)
{
    return (a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y);
}

// Options of a weighted pick: `enabled` cleared as they fail.
struct SGruntOption
{
    int weight;
    bool enabled;
};

// The option index chosen by one draw over the enabled weights, or -1 when none is left.
int GruntPick(SGruntOption* options, int count)
{
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += options[i].enabled ? options[i].weight : 0;
    if (sum <= 0)
        return -1;
    int r = random(sum);
    for (int i = 0; i < count; ++i) {
        if (!options[i].enabled)
            continue;
        if (options[i].weight > r)
            return i;
        r -= options[i].weight;
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------- decisions

void CGruntAIComponent::StartIdle()
{
    if (m_owner != nullptr)
        m_owner->KeepCrtZoneActive(false);
    Enter(m_idle);
    if (CAwarenessComponent* a = Awareness())
        a->Alert(false, false, nullptr);
}

// Picks the next thing to do, from the strongest claim to the weakest: return to an assigned spot,
// hold and shoot, deal with a visible target, then follow up a lost or reported one. Branches that
// find nothing better mostly hand over to CheckNextPause, StartIdle or DoDuckToCover.
void CGruntAIComponent::CheckNext(bool)
{
    if (m_owner == nullptr || !m_record)
        return;
    const vector3df own = m_owner->GetPosition();
    // The limit is squared, so a defender is sent back once it is more than 10 units away
    // horizontally. When no route is found the code falls through to the choices below.
    if ((m_mode == MODE_DEFEND && GruntHorizontalDistSQ(own, m_desiredPosition) > 100.0f) || m_mode == MODE_TO_GUN) {
        if (DoRunToDesiredPosition(false))
            return;
    }
    // Grunts that hold their ground stop here: they shoot or stand ready, and do not reach the
    // ticket, melee and pursuit logic below.
    if (m_config.m_holdFacing || m_mode == MODE_DEFEND) {
        if (TargetSeen()) {
            if (DoPistolAttack())
                TakeTicket();
        } else {
            Enter(m_attackIdle);
        }
        return;
    }
    CAIController* ai = CAIController::Singleton;
    CAwarenessComponent* aw = Awareness();
    CGameObject* t = Target();
    if (TargetSeen() && t != nullptr) {
        LookAt(TargetPosition());
        const float d2 = own.getDistanceFromSQ(t->GetPosition());
        const float e = static_cast<float>(m_record->m_coverDistance);
        // Attack tickets cap how many grunts act at once: with 2 tickets and 2 active the answer
        // is no. Without a controller there is no cap.
        const bool ticketFree = ai == nullptr || (ai->GetActiveCount() < ai->GetTicketCount() && !ai->IsMeleeEnemy());
        // Both sides are squared, which saves a root. Beyond this distance a grunt on the ground
        // closes in, while one on a post stays up there and pauses.
        if (d2 > e * e) {
            if (m_post == nullptr) {
                m_desiredPosition = TargetPosition();
                m_desiredZone = t->GetZone();
                if (!DoRunToDesiredPosition(false))
                    CheckNextPause(false);
            } else {
                CheckNextPause(false);
            }
        } else if (!ticketFree) {
            CheckNextPause(false);
        } else if (aw == nullptr || !aw->IsClose()) {
            if (!CheckNextAction())
                CheckNextPause(false);
        } else {
            // Hand to hand needs the two height ranges to overlap. With the grunt at Z 0 and 180
            // tall, a target at Z 170 overlaps and one at Z 200 does not. A negative m_melee means
            // there is no such state to enter.
            const bool overlap = own.Z < t->GetPosition().Z + t->GetHeight() && t->GetPosition().Z < own.Z + m_owner->GetHeight();
            if (overlap && m_melee >= 0)
                Enter(m_melee);
            else
                CheckNextPause(false);
        }
        return;
    }
    // From here the target is out of sight. The controller's last reported position lets a grunt
    // that noticed nothing itself still join the search; without any report it goes idle.
    const bool alerted = aw != nullptr && aw->IsAlerted();
    const bool hasLast = ai != nullptr && ai->GetLastReporter() != nullptr;
    if (!alerted) {
        if (!hasLast) {
            StartIdle();
        } else if (m_post != nullptr) {
            CheckNextPause(false);
        } else {
            m_desiredPosition = ai->GetLastTargetPosition();
            m_desiredZone = ai->GetLastTargetZone();
            if (!DoRunToDesiredPosition(false))
                StartIdle();
        }
        return;
    }
    // An alerted grunt on a post does not run after the report, it only picks an idle move or
    // cover.
    if (m_post != nullptr) {
        if (!CheckNextIdle())
            DoDuckToCover();
    } else if (hasLast) {
        m_desiredPosition = ai->GetLastTargetPosition();
        m_desiredZone = ai->GetLastTargetZone();
        if (!DoRunToDesiredPosition(false))
            CheckNextPause(false);
    } else {
        DoDuckToCover();
    }
}

// Fills the time when no attack is possible. The attempts run in order of preference and end with
// DoDuckToCover, which cannot refuse, so an owned grunt gets something to do on each path.
void CGruntAIComponent::CheckNextPause(bool)
{
    if (m_owner == nullptr)
        return;
    if (m_mode == MODE_DEFEND) {
        // This limit is squared too, about 3.2 units, and so tighter than the one in CheckNext. A
        // defender 5 units off (25) is left alone by CheckNext but walks the rest of the way from
        // here.
        const bool started = GruntHorizontalDistSQ(m_owner->GetPosition(), m_desiredPosition) > 10.0f
                                 ? DoRunToDesiredPosition(false)
                                 : DoDuckToCover();
        // Reached when the run back found no route, since ducking reports success every time.
        if (!started) {
            if (Target() != nullptr)
                LookAt(TargetPosition());
            StartIdle();
        }
        return;
    }
    if (m_mode == MODE_TO_GUN && DoRunToDesiredPosition(false))
        return;
    if (m_config.m_holdFacing) {
        Enter(m_attackIdle);
        return;
    }
    if (Target() != nullptr)
        LookAt(TargetPosition());
    // Under fire a side hop comes first.
    if (m_threat > 0.5f && DoJumpAvoid())
        return;
    if (CheckNextIdle())
        return;
    DoDuckToCover();
}

// Draws among four moves and drops each one that refuses, so four attempts are enough to try them
// all. On a post the strafe, the run and the side hop refuse at once, which leaves DoJump.
bool CGruntAIComponent::CheckNextIdle()
{
    // The weights add up to 100. Removing a failed option raises the odds of the rest: once one of
    // the 33s is gone, the side hop has 1 chance in 67.
    SGruntOption options[4] = {{33, true}, {33, true}, {33, true}, {1, true}};
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int i = GruntPick(options, 4);
        if (i < 0)
            return false;
        bool ok = false;
        switch (i) {
        case 0: ok = DoStafeAvoid(); break;
        case 1: ok = DoRun(); break;
        case 2: ok = DoJump(); break;
        default: ok = DoJumpAvoid(); break;
        }
        if (ok)
            return true;
        options[i].enabled = false;
    }
    return false;
}

bool CGruntAIComponent::CheckNextAction()
{
    SGruntOption options[2] = {{50, true}, {50, true}};
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int i = GruntPick(options, 2);
        if (i < 0)
            return false;
        // A ticket is taken after an attack reports success, so a refused attack does not use up a
        // slot that another grunt could have.
        if (i == 0 ? DoGrenadeAttack() : DoPistolAttack()) {
            TakeTicket();
            return true;
        }
        options[i].enabled = false;
    }
    return false;
}

// ---------------------------------------------------------------- moves

bool CGruntAIComponent::DoRunToDesiredPosition(bool walk)
{
    CMotionComponent* motion = Motion();
    if (m_owner == nullptr || motion == nullptr)
        return false;
    // A null zone stands for the zone the grunt is in, and the filled-in value stays in
    // m_desiredZone afterwards.
    if (m_desiredZone == nullptr)
        m_desiredZone = OwnerZone();
    LookAt(m_desiredPosition);
    // The route is checked before the run state is entered; otherwise a grunt with no route would
    // play its run without moving.
    if (motion->CheckMoveOnNavMesh(m_desiredPosition, m_desiredZone)) {
        Enter(walk ? m_walk : m_run);
        motion->StartMoveOnNavMesh();
        motion->AssertMotionEnabled(4);
        return true;
    }
    if (motion->GetMode() == CMotionComponent::MODE_NONE)
        motion->StopMotion();
    return false;
}

// Looks for a spot ahead on the walkable mesh from which the target can be shot. Without a target
// the line of fire test rejects each candidate, so the run is refused.
bool CGruntAIComponent::DoRun()
{
    CMotionComponent* motion = Motion();
    if (m_post != nullptr || m_owner == nullptr || motion == nullptr)
        return false;
    CGameObject* t = Target();
    const vector3df own = m_owner->GetPosition();
    for (int k = 0; k < 5; ++k) {
        // The spread widens with each try, from straight ahead at k = 0 to within 48 degrees at k
        // = 4, so the most direct course is preferred.
        const float yaw = static_cast<float>(random(-12 * k, 12 * k));
        const vector3df dir = GruntTurnZ(m_owner->m_axisY, yaw);
        const float distance = static_cast<float>(random(400, 800));
        // A run longer than the distance to the target could carry the grunt past it, so that draw
        // is spent without a test.
        if (t != nullptr && distance > own.getDistanceFrom(t->GetPosition()))
            continue;
        const vector3df candidate = own + dir * distance;
        if (HasLineOfFireWithTargetFrom(t, candidate, true) && motion->CheckMoveOnNavMesh(candidate, OwnerZone())) {
            m_desiredPosition = candidate;
            return DoRunToDesiredPosition(false);
        }
    }
    return false;
}

bool CGruntAIComponent::DoJump()
{
    if (m_owner == nullptr || !m_record)
        return false;
    // One draw serves both chances below. With a jump chance of 30 and an idle chance of 60, a
    // grunt on a post jumps down on 20, tries a jump point on 45 and stands idle on 75. Off a post
    // the jump chance plays no part.
    const int r = random(100);
    CGameObject* t = Target();
    if (m_post != nullptr && m_config.m_canJump && r < m_record->m_jumpChance) {
        const vector3df own = m_owner->GetPosition();
        for (int k = 0; k < 5; ++k) {
            const float yaw = static_cast<float>(random(-5 * k, 5 * k));
            const vector3df dir = GruntTurnZ(m_owner->m_axisY, yaw);
            const float distance = static_cast<float>(randomFromRange(m_record->m_jumpMinDistance, m_record->m_jumpMaxDistance));
            if (t != nullptr && distance > own.getDistanceFrom(t->GetPosition()))
                continue;
            const vector3df candidate = own + dir * distance;
            if (HasLineOfFireWithTargetFrom(t, candidate, false) && CanJump(candidate, t, false)) {
                // CanJump has already started the jump when it returns true, so the post is given
                // up then and kept while candidates fail.
                ReleasePost();
                return true;
            }
        }
        return false;
    }
    if (r >= m_record->m_idleChance) {
        Enter(m_attackIdle);
        return true;
    }
    return DoJumpToJumpPoint(t);
}

bool CGruntAIComponent::DoJumpToJumpPoint(CGameObject* target)
{
    // Up to two free points the mesh cannot walk to, within a jump; one is drawn, the other
    // goes back at once.
    CZone* zone = OwnerZone();
    if (zone == nullptr)
        return false;
    std::vector<CWayPointObject*> points;
    const float reach = static_cast<float>(m_record->m_jumpMaxDistance);
    zone->GetClosestJumpPoint(m_owner->GetPosition(), points, m_post, reach * reach);
    if (points.empty())
        return false;
    const std::size_t chosen = static_cast<std::size_t>(random(0, static_cast<int>(points.size())));
    // The zone has reserved the points it offered, so the unused one must be returned or other
    // grunts could not get it. The grunt's present post may be in the list and is skipped because
    // it is still occupied.
    for (std::size_t i = 0; i < points.size(); ++i)
        if (i != chosen && points[i] != m_post)
            zone->ResetJumpPoint(points[i]);
    CWayPointObject* point = points[chosen];
    const vector3df at(point->m_position[0], point->m_position[1], point->m_position[2]);
    // The point is passed as exact because snapping it to the mesh would move the landing off the
    // perch.
    if (!CanJump(at, target, true)) {
        zone->ResetJumpPoint(point);
        return false;
    }
    // The old post is released before m_post is overwritten, as afterwards nothing here would
    // still refer to it.
    ReleasePost();
    m_post = point;
    m_postTakenInZone = true;  // the zone marked it taken when it offered it
    return true;
}

// More than a test: when it returns true the jump is under way, with the states chosen, the
// destination set and walking stopped. Call it for a jump that is really wanted. On false no state
// has been changed.
bool CGruntAIComponent::CanJump(const vector3df& destination, CGameObject* target, bool exact)
{
    if (m_owner == nullptr || !m_record)
        return false;
    vector3df p = destination;
    if (!exact) {
        CZone* zone = OwnerZone();
        p = zone != nullptr && zone->GetNavMesh() != nullptr ? zone->GetNavMesh()->GetClosestPointOnMesh(destination)
                                                              : vector3df(0.0f, 0.0f, 0.0f);
    }
    const float d2 = m_owner->GetPosition().getDistanceFromSQ(p);
    const float low = static_cast<float>(m_record->m_jumpMinDistance), high = static_cast<float>(m_record->m_jumpMaxDistance);
    CAIController* ai = CAIController::Singleton;
    // Distances are compared squared. With a range of 200 to 600, a landing 100 units away gives
    // 10000, below 40000, and is refused.
    if (d2 < low * low || d2 > high * high || (ai != nullptr && !ai->IsPositionSafe(m_owner, p, nullptr)))
        return false;
    if (target != nullptr)
        LookAt(target->GetPosition());
    const vector3df u = GruntUnit(p - m_owner->GetPosition());
    // Read after LookAt, so the direction is judged against the facing that call leaves.
    const vector3df f = m_owner->m_axisY;
    // The cosine of 45 degrees splits the surroundings into quarters: ahead, behind and the two
    // sides.
    const float c = std::cos(45.0f * GruntDegToRad);
    int direction = JUMP_FORWARD;
    if (u.dotProduct(f) > c) {
        direction = JUMP_FORWARD;
    } else if (u.dotProduct(f) < -c) {
        direction = JUMP_BACKWARD;
    } else {
        // The sign of Z tells left from right: facing (0, 1, 0) with a jump towards (-1, 0, 0)
        // gives 1, which is left. A steep jump straight ahead, such as (0, 0.5, 0.87), fails the
        // 45 degree test but gives 0 here and stays a forward jump.
        const float side = f.crossProduct(u).Z;
        direction = side > 0.0f ? JUMP_LEFT : side < 0.0f ? JUMP_RIGHT : JUMP_FORWARD;
    }
    m_jumpStart = m_jumpStarts[direction];
    m_landing = m_landings[direction];
    m_inAirFire = m_inAirFires[direction];
    m_desiredPosition = p;
    m_freeMoveSpeed = 1000.0f;
    m_desiredZone = OwnerZone();
    if (CMotionComponent* m = Motion())
        m->StopMotion();
    Enter(m_jumpStart);
    // The flight state is whatever follows the jump start in the state set, so it has to be looked
    // up again for each direction.
    m_flight = NextStateOf(m_jumpStart);
    if (auto* animation = static_cast<CAnimationComponent*>(m_owner->m_animation))
        if (!animation->HasCurrentAnimationMotionUpdate())
            animation->EnableCurrentAnimationMotionUpdate(true, direction == JUMP_LEFT || direction == JUMP_RIGHT ? 2 : 4);
    // A handle of -1 means no jet sound is held, which keeps a second one from starting over the
    // first.
    if (m_jetHandle == -1)
        PlaySoundAt(m_jetSound, &m_jetHandle);
    SetFlyNodes(false);
    return true;
}

// Hops to a random side, or to the other one if the first has no room. Side 1 is left and 2 is
// right, hence the index side - 1.
bool CGruntAIComponent::DoJumpAvoid()
{
    CMotionComponent* motion = Motion();
    if (m_post != nullptr || motion == nullptr || m_owner == nullptr)
        return false;
    int side = random(100) < 50 ? 2 : 1;
    if (!TestJumpAvoid(side)) {
        side = side == 2 ? 1 : 2;
        if (!TestJumpAvoid(side))
            return false;
    }
    Enter(m_sideHops[side - 1]);
    motion->StartMoveChaoticOnNavMesh(side, false);
    return true;
}

// Checks that the hop's landing is on the mesh and reachable. The owner must exist; DoJumpAvoid
// has checked that before calling.
bool CGruntAIComponent::TestJumpAvoid(int side)
{
    CStatesSetComponent* states = States();
    CMotionComponent* motion = Motion();
    CZone* zone = OwnerZone();
    // A grunt without that hop's state has no hop to that side.
    if (side < 1 || side > 2 || m_sideHops[side - 1] < 0 || states == nullptr || motion == nullptr ||
        zone == nullptr || zone->GetNavMesh() == nullptr)
        return false;
    vector3df hop;
    // The length comes from the animation itself, so the tested landing matches what the hop will
    // cover. Its X part is applied along the owner's own X axis.
    states->GetStateAnimationMotionVector(m_sideHops[side - 1], hop, nullptr);
    const vector3df own = m_owner->GetPosition();
    const vector3df landing = own + m_owner->m_axisX * hop.X;
    const vector3df onMesh = zone->GetNavMesh()->GetClosestPointOnMesh(landing);
    // The landing may lie less than 10 units from the mesh: 6 units off gives 36 and passes, 12
    // gives 144 and fails.
    if (onMesh.getDistanceFromSQ(landing) >= 100.0f)
        return false;
    vantry::os::Printer::logf(" %d will jump %s from %f, %f , %f to %f , %f , %f", m_owner->GetID(),
                              side == 2 ? "right" : "left", own.X, own.Y, own.Z, onMesh.X, onMesh.Y, onMesh.Z);
    return motion->CheckMoveOnNavMesh(onMesh, zone);
}

bool CGruntAIComponent::DoStafeAvoid()
{
    CMotionComponent* motion = Motion();
    if (m_post != nullptr || motion == nullptr || m_owner == nullptr)
        return false;
    motion->StopMotion();
    LookAt(TargetPosition());
    // The same draw chooses the side for the check and for the start below, so the grunt strafes
    // towards the destination that was tested. 51 and up is left, the rest right.
    const int r = random(100);
    vector3df destination;
    if (!motion->InitStrafePos(r > 50, 1, destination))
        return false;
    CAIController* ai = CAIController::Singleton;
    if (ai != nullptr && !ai->IsPositionSafe(m_owner, destination, nullptr))
        return false;
    Enter(m_nullStrafe);
    if (r > 50)
        motion->StartStrafeLeft(1);
    else
        motion->StartStrafeRight(1);
    // No motion mode after the start means the strafe did not take. The grunt is put back in its
    // ready state, and false lets CheckNextIdle try another move.
    if (motion->GetMode() == CMotionComponent::MODE_NONE) {
        Enter(m_attackIdle);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- weapons

bool CGruntAIComponent::HasLineOfFireWithTargetFrom(CGameObject* target, const vector3df& from, bool high) const
{
    if (target == nullptr || m_owner == nullptr)
        return false;
    const vector3df eye = from + vector3df(0.0f, 0.0f, 0.8f * m_owner->GetHeight());
    // For a target 200 tall the aim is 180 up when high and 100 up otherwise, measured along the
    // target's own Z axis.
    const vector3df aim = target->GetPosition() + target->m_axisZ * ((high ? 0.9f : 0.5f) * target->GetHeight());
    CLevel* level = CLevel::GetLevel();
    if (level != nullptr) {
        IComponent* collision = target->GetComponent(CCollisionComponent::TYPE);
        // The target's collision is switched off during the ray test, or the ray would stop at the
        // target itself. Its earlier state is remembered so that a component that was already
        // disabled stays so.
        const bool wasEnabled = collision != nullptr && collision->IsEnabled();
        if (collision != nullptr)
            collision->Enable(false);
        vector3df hit;
        vantry::core::triangle3df triangle;
        // A hit counts as an obstacle when it is nearer than the aim point; anything behind the
        // target is ignored.
        const bool blocked = level->RayCollision(eye, aim - eye, hit, triangle, nullptr) &&
                             eye.getDistanceFromSQ(hit) < eye.getDistanceFromSQ(aim);
        if (collision != nullptr)
            collision->Enable(wasEnabled);
        if (blocked)
            return false;
    }
    CAIController* ai = CAIController::Singleton;
    if (ai == nullptr)
        return true;
    Capsule ray;
    ray.a = eye;
    ray.b = aim;
    bool clear = true;
    ai->ForEachEnemy([&](CGameObject* other) {
        // The loop cannot be left early, so once a body blocks the shot the remaining calls return
        // at once. The grunt and its target are not obstacles.
        if (!clear || other == m_owner || other == target)
            return;
        Capsule body;
        body.a = other->GetPosition();
        // The upper end is lowered by the radius so the round cap ends at the full height: 180
        // tall with radius 30 puts it at 150.
        body.b = body.a + other->m_axisZ * (other->GetHeight() - other->GetRadius());
        body.radius = other->GetRadius();
        if (ray.TestCapsuleIntersection(body))
            clear = false;  // a friend is in the way
    });
    return clear;
}

// Turns to the target, starts the cooldown and enters the attack state. The projectile itself is
// launched by Fire.
bool CGruntAIComponent::DoPistolAttack()
{
    CGameObject* t = Target();
    if (m_owner == nullptr || !m_record || m_attackCooldown >= 1 ||
        !HasLineOfFireWithTargetFrom(t, m_owner->GetPosition(), true))
        return false;
    LookAt(TargetPosition());
    m_attackCooldown = m_record->m_attackCooldown;
    Enter(m_attack);
    return true;
}

vector3df CGruntAIComponent::MuzzlePosition(bool muzzleA) const
{
    vantry::scene::ISceneNode* root = m_owner->GetSceneNode();
    if (vantry::scene::ISceneNode* node = GetMuzzleNode(muzzleA)) {
        // Brings the node positions up to date first, so the muzzle is read from the present pose.
        if (root != nullptr)
            root->updateAbsolutePosition(true);
        return node->getAbsolutePosition();
    }
    // Without a model the shot leaves at the eyes.
    return m_owner->GetPosition() + vector3df(0.0f, 0.0f, 0.8f * m_owner->GetHeight());
}

void CGruntAIComponent::Fire(bool muzzleA)
{
    CGameObject* t = Target();
    if (t == nullptr || m_owner == nullptr || !m_record)
        return;
    const vector3df muzzle = MuzzlePosition(muzzleA);
    const vector3df aim = GruntUnit(t->GetPosition() + vector3df(0.0f, 0.0f, 0.8f * t->GetHeight()) - muzzle);
    // The shot is aimed at a point 10000 units out and scattered there, so the error grows with
    // distance: 100 units at the far point is about 10 units at a range of 1000.
    vector3df point = muzzle + aim * 10000.0f;
    const int h = m_record->m_scatterHorizontal, v = m_record->m_scatterVertical;
    // Centres the draw on zero: a scatter of 200 gives -100 to 99.
    const float side = static_cast<float>(random(h) - h / 2);
    point += vector3df(-aim.Y, aim.X, 0.0f) * side;
    point.Z += static_cast<float>(random(v) - v / 2);
    // Stored before the projectile lookup, so it changes even when no shot leaves.
    m_lastShotPoint = point;
    CLevel* level = CLevel::GetLevel();
    CGameObject* shot = level != nullptr ? level->GetElementById(m_record->m_projectileTemplate) : nullptr;
    auto* projectile = shot != nullptr ? dynamic_cast<CProjectileComponent*>(shot->GetComponent(CProjectileComponent::TYPE)) : nullptr;
    if (projectile == nullptr)
        return;  // no free projectile: no shot
    projectile->Launch(muzzle, point, 2, m_owner, -1, 10000.0f, vector3df(0.0f, 0.0f, 0.0f), -1, 1.0f);
    ++m_shotsFired;
    if (!m_fireSounds.empty())
        PlaySoundAt(m_fireSounds[static_cast<size_t>(random(static_cast<int>(m_fireSounds.size())))], nullptr);
}

bool CGruntAIComponent::DoGrenadeAttack()
{
    CAIController* ai = CAIController::Singleton;
    CGameObject* t = Target();
    // The controller allows one active grenade at a time across the grunts that share it.
    if (m_owner == nullptr || !m_record || m_grenadesLeft <= 0 || (ai != nullptr && ai->IsGrenadeActive()) ||
        !HasLineOfFireWithTargetFrom(t, m_owner->GetPosition(), true))
        return false;
    Enter(m_throwGrenade);
    if (CMotionComponent* m = Motion())
        m->AssertMotionEnabled(4);
    --m_grenadesLeft;
    CLevel* level = CLevel::GetLevel();
    CGameObject* grenade = level != nullptr ? level->GetElementById(m_record->m_grenadeTemplate) : nullptr;
    if (grenade == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Could Not get grenade %d !!!", m_record->m_grenadeTemplate);
        return false;
    }
    LookAt(TargetPosition());
    if (ai != nullptr)
        ai->SetGrenadeActive(grenade);
    // As a child of the hand node its position is relative to the hand, so zero puts it in the
    // grip.
    grenade->SetPosition(vector3df(0.0f, 0.0f, 0.0f));
    m_heldGrenade = grenade;
    if (m_handNode != nullptr && grenade->GetSceneNode() != nullptr)
        m_handNode->addChild(grenade->GetSceneNode());
    return true;
}

// Releases the grenade that DoGrenadeAttack put in the hand. Without a target or a held grenade it
// does nothing.
void CGruntAIComponent::ThrowGrenade()
{
    CGameObject* t = Target();
    if (t == nullptr || m_heldGrenade == nullptr || m_owner == nullptr || !m_record)
        return;
    // Without a hand node (no model, or one that lacks it) the grenade leaves from the top of the
    // body, one body height above the feet, where a raised hand would be.
    vector3df from = m_owner->GetPosition() + vector3df(0.0f, 0.0f, m_owner->GetHeight());
    if (m_handNode != nullptr)
        from = m_handNode->getAbsolutePosition();
    const vector3df u = GruntUnit(t->GetPosition() - from);
    // The scatter is applied at the target, up to 100 units sideways and 50 up or down, whatever
    // the distance; Fire's scatter grows with range.
    const float side = static_cast<float>(random(200) - 100);
    const float up = static_cast<float>(random(100) - 50);
    const vector3df aim = t->GetPosition() + vector3df(-u.Y, u.X, 0.0f) * side + vector3df(0.0f, 0.0f, up);
    if (auto* g = dynamic_cast<CGrenadeComponent*>(m_heldGrenade->GetComponent(CGrenadeComponent::TYPE)))
        g->StartThrow(from, aim);
    // Letting go here makes a second call harmless until another grenade is taken.
    m_heldGrenade = nullptr;
}

// ---------------------------------------------------------------- cover

void CGruntAIComponent::StartWaitCover()
{
    m_coverWaitElapsed = 0;
    m_coverWaitDuration = m_record ? randomFromRange(m_record->m_coverWaitMin, m_record->m_coverWaitMax) : 0;
    Enter(m_toLowCover);
    m_coverWait = NextStateOf(m_toLowCover);
}

bool CGruntAIComponent::DoDuckToCover()
{
    if (Target() != nullptr)
        LookAt(Target()->GetPosition());
    StartWaitCover();
    return true;
}

void CGruntAIComponent::UpdateWaitCover(int ms)
{
    // Time adds up over calls: with a wait of 1500 and steps of 400, the fourth call, at 1600,
    // goes on to the decision.
    m_coverWaitElapsed += ms;
    if (m_coverWaitElapsed < m_coverWaitDuration || m_owner == nullptr || !m_record)
        return;
    CAIController* ai = CAIController::Singleton;
    // As in CheckNext: while an enemy fights the player hand to hand no ticket is free, so the
    // grunt recharges in cover (or, defending, stays in it) instead of coming out.
    const bool ticketFree = ai == nullptr || (ai->GetActiveCount() < ai->GetTicketCount() && !ai->IsMeleeEnemy());
    const bool perceived = TargetSeen() || TargetHeard();
    if (m_mode == MODE_DEFEND) {
        const CGameObject* t = Target();
        const float e = static_cast<float>(m_record->m_coverDistance);
        const bool inRange = t != nullptr && m_owner->GetPosition().getDistanceFromSQ(t->GetPosition()) <= e * e;
        // A defender leaves cover when it perceives the target, has a ticket and is in range, all
        // at once. The timer is not reset, so this is tested again on each update.
        if (!(perceived && ticketFree && inRange))
            return;
    }
    // With nothing perceived there is no reason to hide, and with a free ticket the grunt can
    // attack. What remains, a perceived target and no ticket, goes on to recharge.
    if (!perceived || ticketFree) {
        Enter(m_fromLowCover);
        return;
    }
    // The result is unused, but the call advances the shared generator; removing it would shift
    // the later draws of a seeded replay.
    random(100);
    // A fresh wait begins, so the decision above is not repeated until the new time has run out.
    m_coverWaitElapsed = 0;
    m_coverWaitDuration = randomFromRange(m_record->m_coverWaitMin, m_record->m_coverWaitMax);
    Enter(m_recharge);
}
