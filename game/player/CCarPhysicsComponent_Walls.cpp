// What a car does when it meets walls, another car or the player on foot: the body sized from
// the model, the look-ahead that keeps a fast car from passing a wall in one step, the slide
// along and spin off walls, the push of a car contact with a short memory of the cars touched,
// the player knocked aside (and hurt above the record's speed), and the crash step. The geometric tests are the car collision
// manager's; this is the car's side of them. Vehicle frame, y up.
#include "game/player/CCarPhysicsComponent.h"

#include "engine/core/os.h"
#include "engine/scene/ISceneNode.h"
#include "game/collision/Capsule.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/player/CCollisionManagerCar.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CDamage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using vantry::core::aabbox3df;
using vantry::core::line3df;
using vantry::core::matrix4;
using vantry::core::vector3df;

namespace {

// Half a turn and a quarter turn in radians; the quarter turn is both the folding limit for wall
// angles and the line between a nose contact and a tail contact.
constexpr float CarWallPi = 3.14159265f;
constexpr float CarWallHalfPi = 1.5707964f;

// Drops the height part and scales the rest to length 1. A vertical vector has nothing left, so it
// comes back as zero and gives 0 in later dot products instead of a division by zero.
vector3df CarWallFlat(const vector3df& v)
{
    vector3df f(v.X, 0.0f, v.Z);
    if (f.getLengthSQ() != 0.0f)
        f.normalize();
    return f;
}

// Brings an atan2 angle into the quarter turn either side of 0, so that a direction and its
// opposite count as the same line: 2.0 becomes -1.14. One step is enough because atan2 stays
// within half a turn.
float CarWallFold(float a)
{
    if (a > CarWallHalfPi)
        a -= CarWallPi;
    else if (a < -CarWallHalfPi)
        a += CarWallPi;
    return a;
}

// Rounding can push the dot product of two unit vectors just past 1, where acos would return NaN;
// the clamp prevents that.
float CarWallAcos(float x)
{
    return std::acos(std::min(std::max(x, -1.0f), 1.0f));
}

// Edges that merely touch count as overlap, since the comparisons are inclusive.
bool CarWallBoxesOverlap(const aabbox3df& a, const aabbox3df& b)
{
    return a.MinEdge.X <= b.MaxEdge.X && a.MaxEdge.X >= b.MinEdge.X && a.MinEdge.Y <= b.MaxEdge.Y &&
           a.MaxEdge.Y >= b.MinEdge.Y && a.MinEdge.Z <= b.MaxEdge.Z && a.MaxEdge.Z >= b.MinEdge.Z;
}

} // namespace

// Needs a record, which is dereferenced at once. The box is the model's own, measured from its
// origin, so front and rear may differ.
void CCarPhysicsComponent::ComputeDimensions(const aabbox3df& box)
{
    const CComponentCarPhysics& r = *GetRecord();
    // The record's margins are centimetres, the wheel base metres; the side probes stand 20
    // centimetres inside the body.
    const float metre = LevelUnitsPerMetre();
    const float centimetre = metre / 100.0f;
    const float frontMargin = static_cast<float>(r.m_bodyMargins[0]) * centimetre;
    const float sideMargin = static_cast<float>(r.m_bodyMargins[1]) * centimetre;
    const float rearMargin = static_cast<float>(r.m_bodyMargins[2]) * centimetre;
    m_dimensionsUnitsPerMetre = metre;
    m_frontExtent = std::fabs(box.MaxEdge.Z) + frontMargin;
    m_rearExtent = std::fabs(box.MinEdge.Z) + rearMargin;
    // The wider side serves for both, which keeps the body symmetric: edges at -80 and 90 with a 5
    // cm margin give 95 where a unit is a centimetre.
    m_halfWidth = std::max(std::fabs(box.MinEdge.X), std::fabs(box.MaxEdge.X)) + sideMargin;
    CCollidable& b = m_collisionBody;
    b.m_front = m_frontExtent;
    b.m_back = m_rearExtent;
    b.m_sidePos = b.m_sideNeg = m_halfWidth;
    b.m_height = box.MaxEdge.Y;
    b.m_probeFront = b.m_probeBack = r.m_wheelBase * 0.5f * metre;
    b.m_probeSidePos = b.m_probeSideNeg = m_halfWidth - 20.0f * centimetre;
    // Sets the bits without recomputing; the body's next ComputeCollisionBody does the work. The
    // OR keeps bits that were already waiting.
    b.m_flags |= CCollidable::DIRTY_BOX | CCollidable::DIRTY_CONTACTS;
}

// Fills the flat box used against other cars. The position's x and z enter negated while y does
// not, so two boxes can only be compared when both were filled this way.
void CCarPhysicsComponent::ComputeCollisionBody()
{
    const vector3df f = GetLocalVec(vector3df(0.0f, 0.0f, -1.0f));
    const vector3df s = GetLocalVec(vector3df(1.0f, 0.0f, 0.0f));
    const vector3df& p = m_physicPosition;
    const float L = m_frontExtent - m_rearExtent;
    const float frontMargin =
        GetRecord() != nullptr ? static_cast<float>(GetRecord()->m_bodyMargins[0]) * (LevelUnitsPerMetre() / 100.0f) : 0.0f;
    // The front margin comes off the half length: extents of 220 and 200 with a margin of 10 give
    // 200. Without a record the margin is 0.
    m_carBody.SetBox(vector3df(L * f.X - p.X, p.Y + L * f.Y, L * f.Z - p.Z), f, s,
                     (m_frontExtent + m_rearExtent) / 2.0f - frontMargin, m_halfWidth);
}

// Tells whether a step is long enough to carry the bounding box clear of where it was, so that an
// overlap test at the end could miss a wall between. A box 400 long moved 450 along that axis
// needs the look-ahead; moved exactly 400 it still touches itself and does not.
bool CCarPhysicsComponent::UseWallCollisionPrediction(const vector3df& d)
{
    // Refreshes the box first, as it may be out of date after a move or turn.
    m_collisionBody.ComputeCollisionBody();
    const aabbox3df& box = m_collisionBody.m_box;
    const aabbox3df moved(box.MinEdge + d, box.MaxEdge + d);
    return !CarWallBoxesOverlap(box, moved);
}

// Sweeps the four body corners along the step as rays and keeps the hit with the longest
// correction in m_lookAheadHit, which UpdateWallCollisionPostPredition then applies. Returns
// whether a ray hit.
bool CCarPhysicsComponent::UpdateWallCollisionPrediction(const vector3df& d, bool /*local*/)
{
    if (m_manager == nullptr)
        return false;
    const CCollidable& b = m_collisionBody;
    const float h = b.m_height / 2.0f;
    // Half-height corners in order round the body: two front, then two rear. This is not the
    // numbering of the contact points, where 2 and 3 lie on the same sides as 0 and 1.
    const vector3df corners[4] = {vector3df(-b.m_sidePos, h, b.m_front), vector3df(b.m_sideNeg, h, b.m_front),
                                  vector3df(b.m_sideNeg, h, -b.m_back), vector3df(-b.m_sidePos, h, -b.m_back)};
    matrix4 turn;
    // Only the yaw is used, so the rays ignore the car's pitch and roll. The step d is given in
    // the car's own axes and turned with the corners.
    turn.setRotationRadians(vector3df(0.0f, b.m_rotation.Y, 0.0f));
    vector3df move;
    turn.rotateVect(move, d);
    bool any = false;
    float bestSQ = 0.0f;
    int bestCorner = -1;
    for (int i = 0; i < 4; ++i) {
        vector3df start;
        turn.rotateVect(start, corners[i]);
        start += b.m_position;
        m_lookRays[i] = line3df(start, start + move);
        CCollisionResult hit;
        if (!m_manager->TestWallRay(m_lookRays[i], hit))
            continue;
        const float lengthSQ = hit.m_correction.getLengthSQ();
        // The first hit is taken even if its correction has no length; on equal lengths the
        // earlier corner stays.
        if (!any || lengthSQ > bestSQ) {
            bestSQ = lengthSQ;
            bestCorner = i;
            m_collisionBody.m_lookAheadHit = hit;
        }
        any = true;
    }
    // Bits 0x1 and 0x2 stand for the front corners, 0x4 and 0x8 for the rear ones, which
    // UpdateWallCollision reads to recognise a tail contact.
    if (bestCorner >= 0)
        m_collisionFlags |= 1u << bestCorner;
    return any;
}

// Second half of the look-ahead: fades the wall spin, then on a hit moves the body back by the
// stored correction and runs the ordinary wall response from there.
void CCarPhysicsComponent::UpdateWallCollisionPostPredition(bool hit, const CCollisionResult& r)
{
    const float spin = m_wallSpin * 0.1f * static_cast<float>(m_frameMs);
    // The fade removes a tenth of the spin per millisecond: 4 ms leaves 60 percent, while 16 ms
    // would take 1.6 times the spin, so it is set to 0 rather than reversed.
    m_wallSpin = std::fabs(spin) > std::fabs(m_wallSpin) ? 0.0f : m_wallSpin - spin;
    if (!hit)
        return;
    const vector3df n = CarWallFlat(r.m_normal);
    m_wallResult.m_impactSpeed = -m_velocity.dotProduct(n);
    m_collisionBody.m_position += m_collisionBody.m_lookAheadHit.m_correction;
    m_collisionBody.m_flags |= CCollidable::DIRTY_MOVED;
    m_physicPosition = m_collisionBody.m_position;
    // Kept aside because UpdateWallCollision can overwrite the impact speed in m_wallResult.
    const float impact = m_wallResult.m_impactSpeed;
    // Passing false stops the spin from fading twice in a step and leaves the impact to be noted
    // below with the speed saved above.
    UpdateWallCollision(false);
    const vector3df f = GetLocalVec(vector3df(0.0f, 0.0f, -1.0f));
    NoteWallImpact(impact, CarWallAcos(f.dotProduct(n)));
}

// Tests the body against the walls, turns the contact into a change of wall spin and a loss of
// speed, then applies the spin to the heading. With decay set it also fades the spin and notes the
// impact itself.
void CCarPhysicsComponent::UpdateWallCollision(bool decay)
{
    const float ms = static_cast<float>(m_frameMs);
    if (decay) {
        const float s = m_wallSpin * 0.1f * ms;
        m_wallSpin = std::fabs(s) > std::fabs(m_wallSpin) ? 0.0f : m_wallSpin - s;
    }
    const bool hit = m_manager != nullptr && m_manager->TestWallHybrid(m_collisionBody, m_wallResult, true);
    if (hit) {
        const vector3df n = CarWallFlat(m_wallResult.m_normal);
        float tx = -n.X, tz = n.Z;
        const float tl = std::sqrt(tx * tx + tz * tz);
        if (tl != 0.0f) {
            tx /= tl;
            tz /= tl;
        }
        m_wallResult.m_impactSpeed = -m_velocity.dotProduct(n);
        const vector3df f = GetLocalVec(vector3df(0.0f, 0.0f, -1.0f));
        // The rigid body takes over the position the wall test left in the collision body.
        m_physicPosition = m_collisionBody.m_position;
        const float fn = f.dotProduct(n);
        // a1 measures the heading from the line of the wall, a2 from its normal and a3 the
        // unfolded angle to the normal. The first two add up to a quarter turn in size: 30 degrees
        // off the normal gives a2 = 30 and a1 = -60.
        const float a1 = CarWallFold(std::atan2(f.X * tx - f.Z * tz, f.Z * tx + f.X * tz));
        const float a2 = CarWallFold(std::atan2(f.X * n.Z - f.Z * n.X, fn));
        const float a3 = CarWallAcos(fn);
        m_wallAngles[0] = a1;
        m_wallAngles[1] = a2;
        m_wallAngles[2] = a3;
        // For a sloping contact the two folded angles have opposite signs. A vertical normal
        // flattens to zero, both angles become 0 and the response is skipped.
        if ((a1 < 0.0f) != (a2 < 0.0f)) {
            // The slide's speed in centimetres a second, held at 23.6 (a level in metres gives
            // its speed a hundredth as large).
            const float v = std::min(m_velocity.getLength() * (100.0f / LevelUnitsPerMetre()), 23.611113f);
            // f points to the rear of the car, so an angle above a quarter turn means the tail
            // faces the wall. Bit 0x20 then stays set until ManageCollisions clears it.
            if (a3 > CarWallHalfPi || (m_collisionFlags & (0x4 | 0x8)))
                m_collisionFlags |= 0x20;
            float k = 0.0f;
            if (!(m_collisionFlags & 0x20)) {
                // Less than 45 degrees from the wall: the spin turns the car along it. With a1 =
                // -0.5, v = 20 and 16 ms the spin grows by 0.5 * 20 * 0.002625 * 16 = 0.42.
                if (std::fabs(a1) < std::fabs(a2)) {
                    m_wallSpin -= a1 * v * 0.0026250002f * ms;
                    k = 0.05f * m_dt;
                } else if (std::fabs(a1) < 1.308997f) {
                    // From 45 to 75 degrees off the wall the same turn is made with a stronger
                    // factor.
                    m_wallSpin -= a1 * v * 0.0034375f * ms;
                    k = 0.05f * m_dt;
                } else {
                    // Within 15 degrees of head-on a1 is near a quarter turn, so the small angle
                    // a2 steers instead. The tenth of the speed lost here is per step, not scaled
                    // by m_dt as in the other cases.
                    m_wallSpin -= a2 * v * 0.003125f * ms;
                    k = 0.1f;
                }
            } else {
                // In a tail contact only gear 0 builds up spin, from the angle beyond a quarter
                // turn; in other gears the spin is dropped at once.
                if (m_gear == 0)
                    m_wallSpin -= (a3 - CarWallHalfPi) * v * 0.003125f * ms;
                else
                    m_wallSpin = 0.0f;
                k = 0.01f * m_dt;
            }
            m_localVelocity *= 1.0f - k;
            if (decay)
                NoteWallImpact(m_wallResult.m_impactSpeed, CarWallAcos(fn));
        }
    }
    // Runs without a hit too, so a car that has left the wall keeps turning until the spin has
    // faded below the threshold.
    if (std::fabs(m_wallSpin) > 0.001f) {
        SetPhysicRotation(vector3df(m_rotation.X, m_rotation.Y + m_wallSpin * m_dt, m_rotation.Z));
        if (hit) {
            // Turning can swing a corner into the wall, so the body is tested again. The scratch
            // result keeps the first contact's point and speed in m_wallResult.
            CCollisionResult scratch;
            if (m_manager->TestWallHybrid(m_collisionBody, scratch, true))
                m_physicPosition = m_collisionBody.m_position;
        }
    }
}

// Rocks the car on its springs after a wall hit, by up to 1 unit of spring speed per wheel. A
// value p of 0.06 gives a kick of 0.4; at right angles to the normal the cosine leaves almost
// none.
void CCarPhysicsComponent::NoteWallImpact(float speed, float angle)
{
    // The impact's speed in centimetres a second: 0.15 of them gives the full kick.
    const float p = std::fabs(speed * std::cos(angle)) * (100.0f / LevelUnitsPerMetre());
    m_collisionFlags |= COLL_WALL_IMPACT;
    const float k = std::min(p / 0.15f, 1.0f);
    // Uses the contact points as last computed; 0 and 1 are the front pair, 1 and 3 share a side.
    const int corner = m_collisionBody.GetClosestContactPoint(m_wallResult.m_point);
    int up[2], down[2];
    // Below 45 degrees the kick works front against rear, otherwise side against side. Nearest
    // corner 1 raises wheels 0 and 1 in the first case, 1 and 3 in the second.
    if (angle < 0.7853982f) {
        const bool front = corner == 0 || corner == 1;
        up[0] = front ? 0 : 2;
        up[1] = front ? 1 : 3;
        down[0] = front ? 2 : 0;
        down[1] = front ? 3 : 1;
    } else {
        const bool odd = corner == 1 || corner == 3;
        up[0] = odd ? 1 : 0;
        up[1] = odd ? 3 : 2;
        down[0] = odd ? 0 : 1;
        down[1] = odd ? 2 : 3;
    }
    // Equal and opposite kicks tilt the body without adding to the sum of the spring speeds.
    for (int i = 0; i < 2; ++i) {
        m_wheels[up[i]].springSpeed += k;
        m_wheels[down[i]].springSpeed -= k;
    }
}

// Lets the manager test the pair unless either owner is dead; a car without an owner is still
// tested.
bool CCarPhysicsComponent::CollideWithCar(CCarPhysicsComponent* other)
{
    if (other == nullptr || m_manager == nullptr)
        return false;
    const CGameObject* a = GetOwner();
    const CGameObject* b = other->GetOwner();
    if ((a != nullptr && a->IsDead()) || (b != nullptr && b->IsDead()))
        return false;
    return m_manager->CollideCars(*this, *other);
}

// A car already listed keeps its age, so the memory runs from the first contact, not the latest.
// The last car touched is updated regardless.
void CCarPhysicsComponent::AddCollidedCar(CCarPhysicsComponent* other)
{
    if (!IsInCollidedCars(other))
        m_collidedCars.emplace_back(other, 0);
    m_lastCarTouched = other;
}

bool CCarPhysicsComponent::IsInCollidedCars(const CCarPhysicsComponent* car) const
{
    return GetCollidedCarTime(car) >= 0;
}

// Age of the contact in milliseconds, or -1 for a car not listed; 0 is a valid age, which is why
// IsInCollidedCars tests for 0 or more.
int CCarPhysicsComponent::GetCollidedCarTime(const CCarPhysicsComponent* car) const
{
    for (const auto& e : m_collidedCars) {
        if (e.first == car)
            return e.second;
    }
    return -1;
}

// Turns the motion into a push split equally between front and rear: 0.1 with mass 1000 at 30 fps
// gives 19500, so 9750 each. It assigns rather than adds, so a later contact replaces an earlier
// one.
void CCarPhysicsComponent::NoteCarImpact(const vector3df& motion, const vector3df&, const vector3df&, float,
                                         CCarPhysicsComponent*)
{
    const vector3df push = motion * static_cast<float>(m_mass) * static_cast<float>(m_fps) * 6.5f;
    m_pushFront = push * 0.5f;
    m_pushRear = push * 0.5f;
}

// Closes the collision step: the manager calls it after the pair tests. Clearing the low byte
// drops the corner bits and 0x20, so these must be read before this point.
void CCarPhysicsComponent::ManageCollisions()
{
    m_collisionFlags &= ~(0xFFu | COLL_WALL_IMPACT);
    for (auto it = m_collidedCars.begin(); it != m_collidedCars.end();) {
        // Age is checked before it grows, so an entry at 1990 ms that gains 20 survives this call
        // and goes in the next.
        if (it->second >= 2000) {
            it = m_collidedCars.erase(it);
            continue;
        }
        it->second += m_frameMs;
        ++it;
    }
}

// Looks through the whole remembered list, not just the last car touched, so a contact up to about
// two seconds old still counts. It dereferences the listed cars, so a destroyed one must not
// remain listed.
bool CCarPhysicsComponent::IsPlayerInMostRecentCollision() const
{
    if (s_playerCarObject == nullptr)
        return false;
    for (const auto& e : m_collidedCars) {
        if (e.first->GetOwner() == s_playerCarObject)
            return true;
    }
    return false;
}

// The player on foot is pushed out of a moving car's capsule.
void CCarPhysicsComponent::UpdatePlayerCollision(int ms)
{
    if (m_CurrentSpeed <= 0.001f || GetOwner() == nullptr || GetOwner()->GetSceneNode() == nullptr)
        return;
    CLevel* level = CLevel::GetLevel();
    CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    auto* onFoot = player != nullptr ? dynamic_cast<PlayerComponent*>(player->GetComponent(PlayerComponent::TYPE))
                                     : nullptr;
    if (onFoot == nullptr || !onFoot->IsEnabled())
        return;
    const vantry::scene::ISceneNode* node = GetOwner()->GetSceneNode();
    const aabbox3df& box = node->getBoundingBox();
    const vector3df centre = (box.MinEdge + box.MaxEdge) * 0.5f;
    Capsule capsule;
    // The capsule runs along the node's local y through the middle of the box, with half the x
    // size as radius; its two ends are then taken into the world.
    capsule.radius = (box.MaxEdge.X - box.MinEdge.X) * 0.5f;
    capsule.a = vector3df(centre.X, box.MinEdge.Y, centre.Z);
    capsule.b = vector3df(centre.X, box.MaxEdge.Y, centre.Z);
    node->getAbsoluteTransformation().transformVect(capsule.a);
    node->getAbsoluteTransformation().transformVect(capsule.b);
    const vector3df pp = player->GetPosition();
    const float rho = player->GetRadius();
    vector3df q;
    if (!capsule.TestSphereIntersection(Sphere{pp, rho}, q))
        return;
    // Direction from the player to the capsule point, in the world's x and y; z is height here and
    // is kept. For a radius of 90, a player radius of 30 and 1 cm of gap, the player ends 121 from
    // q on its own side.
    vector3df u(q.X - pp.X, q.Y - pp.Y, 0.0f);
    if (u.getLengthSQ() != 0.0f)
        u.normalize();
    const float reach = capsule.radius + rho + LevelUnitsPerMetre() / 100.0f;  // a centimetre clear
    // Aside through the player's own move, so walls and actors still stop it.
    onFoot->MoveTo(vector3df(q.X - reach * u.X, q.Y - reach * u.Y, pp.Z), true, false, false);
    HurtPlayerOnFoot(player, ms);
}

// With threshold 20, base 10 and rate 0.5, a speed of 40 over 50 ms gives (10 + 20 * 0.5) * 0.05 =
// 1. At the threshold itself the base damage applies; the negated test also turns away a NaN
// speed.
float CCarPhysicsComponent::PlayerHitDamage(float speedKmh, int ms) const
{
    if (!m_record)
        return 0.0f;
    const CComponentCarPhysics& r = *m_record.Get();
    if (!(speedKmh >= r.m_playerHitSpeed))
        return 0.0f;
    // Per second of contact: the base damage plus the rate for every km/h above the threshold.
    return (r.m_playerHitDamage + (speedKmh - r.m_playerHitSpeed) * r.m_playerHitDamageRate) *
           static_cast<float>(ms) * 0.001f;
}

void CCarPhysicsComponent::HurtPlayerOnFoot(CGameObject* player, int ms)
{
    const float amount = PlayerHitDamage(m_CurrentSpeed, ms);
    // A hit of nothing (a record whose damage is 0, a frame of 0 ms) or of no number (a record's
    // NaN or infinity) is not sent: it would put the player in the hurt state, flash and sound,
    // and raise a target hit every frame of contact while taking no health.
    if (!(amount > 0.0f) || !std::isfinite(amount))
        return;
    CDamage damage;
    damage.m_amount = amount;
    damage.m_type = DAMAGE_GENERIC;
    damage.m_weaponId = -1;
    damage.m_reactionIndex = CDamage::REACTION_RANDOM;
    damage.m_interrupts = 1;
    damage.m_attacker = nullptr;
    player->ReceiveDamage(damage, false);
}

// Sets the state from which UpdateCrashPhysics runs. COLL_CRASH_A wins if both bits are set and
// simply stops the car; with neither bit only a warning is logged.
void CCarPhysicsComponent::InitCrash()
{
    if (m_collisionFlags & COLL_CRASH_A) {
        m_velocity.set(0.0f, 0.0f, 0.0f);
    } else if (m_collisionFlags & COLL_CRASH_B) {
        const vector3df& n = m_wallResult.m_normal;
        // The wall normal turned a quarter turn about y, which gives a direction along the wall:
        // (1, 0, 0) becomes (0, 0, -1).
        vector3df w(n.Z, n.Y, -n.X);
        if (w.getLengthSQ() != 0.0f)
            w.normalize();
        // Must come before the velocity is replaced: it turns 0.3 of the speed along the wall into
        // force. A velocity of (3, 0, -10) with that direction adds (0, 0, -3).
        m_force += w * (0.3f * w.dotProduct(m_velocity));
        m_velocity.set(0.0f, -static_cast<float>(m_mass) * 9.80665f / 100.0f, 0.0f);
        m_crashNormal = n;
        m_crashSpin = m_wallSpin;
    } else {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Unhandled InitCrash!");
    }
}

// Replaces the normal driving step during a crash. The time factor is set before the step, and the
// qualified call runs PhysicObject's own version even if the car overrides it.
void CCarPhysicsComponent::UpdateCrashPhysics(int ms)
{
    SetPhysicsTimeFactor(ms);
    PhysicObject::UpdatePhysics();
    if (m_manager != nullptr && m_manager->UpdateCrashCollisions(m_collisionBody, m_wallResult, true))
        m_physicPosition = m_collisionBody.m_position;
}
