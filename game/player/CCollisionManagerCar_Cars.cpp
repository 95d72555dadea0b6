// Vehicle against vehicle: a separating-axis test of two oriented rectangles in the horizontal
// plane that uses each one's motion over the last frame to choose the side of the contact, and
// the response that separates two cars in proportion to their masses while keeping both out
// of the walls. Dots below are over x and z unless a comment says all three components.
#include "game/player/CCollisionManagerCar.h"

#include "game/player/CCarPhysicsComponent.h"

#include <cmath>

using vantry::core::vector3df;

namespace {

float CarsDotXZ(const vector3df& a, const vector3df& b)
{
    return a.X * b.X + a.Z * b.Z;
}

// Drops the height before normalising, so the result has unit length in the horizontal plane. A
// vector with no horizontal part comes back as zero, and its dot with anything is then 0.
vector3df CarsFlatNormalised(const vector3df& v)
{
    vector3df f(v.X, 0.0f, v.Z);
    if (f.getLengthSQ() != 0.0f)
        f.normalize();
    return f;
}

} // namespace

float SweptSegmentOverlap(float a0, float a1, float b0, float b1, float c0, float c1, float& depth, float gap)
{
    // The sweep is the hull of B's two places. It misses A when it lies wholly below a0 or wholly
    // above a1, and depth is then left unwritten.
    const float hi = b1 > c1 ? b1 : c1;
    if (hi - a0 < 0.0f)
        return 0.0f;
    const float lo = b0 < c0 ? b0 : c0;
    if (lo - a1 > 0.0f)
        return 0.0f;
    // The side is judged from B's earlier place, so a fast body is sent back the way it came even
    // if its centre has since passed A's. Either value is negative when the two were still apart
    // at that end.
    const float below = c1 - a0;
    const float above = a1 - c0;
    // The sign says which way A must go: positive when B came from the low side, negative from the
    // high side. With A [-100, 100], B earlier [110, 310], now [90, 290] and gap 8, below is 410
    // and above is -10, so depth is -10 and the result is 90 - 100 - 8 = -18.
    if (below < above) {
        depth = below;
        return (hi - a0) + gap;
    }
    depth = above;
    return (lo - a1) - gap;
}

// The cheap rejections on each axis and on the flat distance come first; the last line is the full
// test. Spheres that just touch count as meeting.
bool CCollisionManagerCar::TestSpheres(const vector3df& c1, float r1, const vector3df& c2, float r2)
{
    const vector3df d = c2 - c1;
    const float R = r1 + r2;
    if (std::fabs(d.X) > R || std::fabs(d.Z) > R)
        return false;
    const float flat = d.X * d.X + d.Z * d.Z;
    if (flat > R * R || std::fabs(d.Y) > R)
        return false;
    return flat + d.Y * d.Y <= R * R;
}

bool CCollisionManagerCar::CollideBodies(const CCollisionBodyCar& b1, const vector3df& q1, float s1,
                                         const CCollisionBodyCar& b2, const vector3df& q2, float s2,
                                         vector3df& push1, vector3df& push2, vector3df& contact, int& side1,
                                         int& side2, vector3df& normal, float gap)
{
    // Motion counts when both bodies moved. If either stands still the sweep collapses to the
    // present positions, and the shallower side of the overlap decides the direction.
    const bool useMotion = q1.getLength() > 0.0f && q2.getLength() > 0.0f;
    const vector3df w = useMotion ? q2 - q1 : vector3df();
    const vector3df axes[4] = {b1.m_axisA, b1.m_axisB, b2.m_axisA, b2.m_axisB};
    const float halves[4] = {b1.m_halfA, b1.m_halfB, b2.m_halfA, b2.m_halfB};
    int best = -1;
    float bestScore = 0.0f;
    float bestG = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const vector3df& u = axes[k];
        const float h = halves[k];
        const CCollisionBodyCar& other = k < 2 ? b2 : b1;
        // Half the length of the other body's shadow on u. With half sizes 200 and 100 turned 45
        // degrees to u, it is about 141 + 71 = 212.
        const float r = std::fabs(other.m_halfA * CarsDotXZ(u, other.m_axisA)) +
                        std::fabs(other.m_halfB * CarsDotXZ(u, other.m_axisB));
        // Offsets of body 2 from body 1 along u, now and one frame earlier.
        const float d = CarsDotXZ(b2.m_center - b1.m_center, u);
        const float dBefore = useMotion ? CarsDotXZ((b2.m_center - q2) - (b1.m_center - q1), u) : d;
        float depth = 0.0f;
        const float g = SweptSegmentOverlap(-h, h, d - r, d + r, dBefore - r, dBefore + r, depth, gap);
        // One axis without overlap proves the rectangles apart, so the search ends here with the
        // output arguments unwritten.
        if (g == 0.0f)
            return false;
        // The lowest score wins. An axis on which the bodies were still apart a frame ago has a
        // negative depth and so goes ahead of axes that already overlapped. The factor favours a
        // separation close to the relative motion w. On a tie the earlier axis stays.
        float score = depth;
        if (useMotion)
            score *= (u * g - w).getLengthSQ();  // all three components
        if (best < 0 || score < bestScore) {
            best = k;
            bestScore = score;
            bestG = g;
        }
    }
    const float g = bestG;
    const vector3df& u = axes[best];
    const float a1a2 = CarsDotXZ(b1.m_axisA, b2.m_axisA), a1b2 = CarsDotXZ(b1.m_axisA, b2.m_axisB);
    const float b1a2 = CarsDotXZ(b1.m_axisB, b2.m_axisA), b1b2 = CarsDotXZ(b1.m_axisB, b2.m_axisB);
    // Bits 0x10 and 0x20 name the plus and minus side along axis A, 0x80 and 0x40 the plus and
    // minus side along axis B. The owner of the winning axis gets one bit, a face; the other body
    // gets two, the corner turned towards the owner. For g < 0 on axis 0, body 2 lies on the plus
    // side of body 1, so side1 is 0x10.
    switch (best) {
    case 0:
        side1 = g < 0 ? 0x10 : 0x20;
        side2 = (g * a1a2 > 0 ? 0x10 : 0x20) | (g * a1b2 > 0 ? 0x80 : 0x40);
        break;
    case 1:
        side1 = g < 0 ? 0x80 : 0x40;
        side2 = (g * b1a2 > 0 ? 0x10 : 0x20) | (g * b1b2 > 0 ? 0x80 : 0x40);
        break;
    case 2:
        side2 = g > 0 ? 0x10 : 0x20;
        side1 = (g * a1a2 < 0 ? 0x10 : 0x20) | (g * b1a2 < 0 ? 0x80 : 0x40);
        break;
    default:
        side2 = g > 0 ? 0x80 : 0x40;
        side1 = (g * a1b2 < 0 ? 0x10 : 0x20) | (g * b1b2 < 0 ? 0x80 : 0x40);
        break;
    }
    // The pushes are opposite, and when s1 + s2 is 1 they part the bodies by the full size of g.
    // The normal below follows push1, from body 2 towards body 1.
    push1 = u * (g * s1);
    push2 = u * (-g * s2);
    normal = g < 0 ? -u : u;
    // The corner of the body that does not own the winning axis, named by its side bits.
    const CCollisionBodyCar& corner = best >= 2 ? b1 : b2;
    const int bits = best >= 2 ? side1 : side2;
    contact = corner.m_center + corner.m_axisA * ((bits & 0x10) ? corner.m_halfA : -corner.m_halfA) +
              corner.m_axisB * ((bits & 0x80) ? corner.m_halfB : -corner.m_halfB);
    return true;
}

bool CCollisionManagerCar::TestCollideBodies(const CCollisionBodyCar& b1, const CCollisionBodyCar& b2,
                                             const vector3df& q1, const vector3df& q2, float s1, float s2)
{
    if (!TestSpheres(b1.m_center, b1.m_radius, b2.m_center, b2.m_radius))
        return false;
    vector3df p1, p2, c, n;
    int side1 = 0, side2 = 0;
    // The pushes, contact and sides are discarded. The default gap changes the size of the
    // separation but not the verdict, since it is added away from zero.
    return CollideBodies(b1, q1, s1, b2, q2, s2, p1, p2, c, side1, side2, n);
}

bool CCollisionManagerCar::CollideCars(CCarPhysicsComponent& car1, CCarPhysicsComponent& car2)
{
    car1.ComputeCollisionBody();
    car2.ComputeCollisionBody();
    const CCollisionBodyCar& r1 = car1.m_carBody;
    const CCollisionBodyCar& r2 = car2.m_carBody;
    if (!TestSpheres(r1.m_center, r1.m_radius, r2.m_center, r2.m_radius))
        return false;
    const float m1 = static_cast<float>(car1.GetMass());
    const float m2 = static_cast<float>(car2.GetMass());
    const float sum = m1 + m2;
    // Two massless cars (a refused record never drives, but stay safe) split evenly.
    const float s1 = sum > 0.0f ? m1 / sum : 0.5f;
    const float s2 = 1.0f - s1;
    const int fps1 = car1.GetFramesPerSecond();
    const int fps2 = car2.GetFramesPerSecond();
    const bool rates = fps1 != 0 && fps2 != 0;
    vector3df q1, q2;
    // Velocity divided by frame rate gives one frame's movement. If either rate is 0, q1 and q2
    // both stay zero, which also turns off the motion part of CollideBodies.
    if (rates) {
        const vector3df v1 = car1.m_velocity / static_cast<float>(fps1);
        const vector3df v2 = car2.m_velocity / static_cast<float>(fps2);
        q1.set(-v1.X, v1.Y, -v1.Z);  // into the records' frame: x and z negated
        q2.set(-v2.X, v2.Y, -v2.Z);
    }
    vector3df push1, push2, contact, normal;
    int side1 = 0, side2 = 0;
    // The pushes part the cars by eight centimetres more than their overlap.
    const float gap = 8.0f * (CCarPhysicsComponent::LevelUnitsPerMetre() / 100.0f);
    if (!CollideBodies(r1, q1, s1, r2, q2, s2, push1, push2, contact, side1, side2, normal, gap))
        return false;
    // Back from the records' frame by the same negation of x and z. The height is cleared so that
    // the contact moves the cars in the horizontal plane alone.
    push1.set(-push1.X, 0.0f, -push1.Z);
    push2.set(-push2.X, 0.0f, -push2.Z);

    // Keep both cars out of the walls: try the pushes, and if one lands in a wall, both pushes
    // take the walls' correction so the cars stay apart.
    CCollidable& c1 = car1.m_collisionBody;
    CCollidable& c2 = car2.m_collisionBody;
    const vector3df saved1 = c1.m_position;
    const vector3df saved2 = c2.m_position;
    c1.m_position += push1;
    c2.m_position += push2;
    c1.m_flags |= CCollidable::DIRTY_MOVED;
    c2.m_flags |= CCollidable::DIRTY_MOVED;
    CCollisionResult scratch;
    bool wall = TestWallHybrid(c1, scratch, true);
    // The second car is tried when the first met no wall. TestWallHybrid moves the body it tests,
    // and the difference from the saved position is read below.
    if (!wall)
        wall = TestWallHybrid(c2, scratch, true);
    if (wall) {
        // The same d is added to both pushes, so push1 - push2, the separation between the cars,
        // does not change.
        const vector3df d = (c1.m_position - saved1) + (c2.m_position - saved2);
        push1.X += d.X;
        push1.Z += d.Z;
        push2.X += d.X;
        push2.Z += d.Z;
    }
    // The moves above were a trial. The bodies return to their saved positions, and the real move
    // goes through SetPhysicPosition below.
    c1.m_position = saved1;
    c2.m_position = saved2;
    c1.m_flags |= CCollidable::DIRTY_MOVED;
    c2.m_flags |= CCollidable::DIRTY_MOVED;
    c1.ComputeCollisionBody();
    c2.ComputeCollisionBody();

    // Each car keeps its own side in bits 4 to 7 and the other's in bits 8 to 11. With side1 0x10
    // and side2 0xA0, car 1 gains 0xA10 and car 2 gains 0x1A0.
    car1.m_collisionFlags |= static_cast<std::uint32_t>(side1 | (side2 << 4));
    car2.m_collisionFlags |= static_cast<std::uint32_t>(side2 | (side1 << 4));
    car1.SetPhysicPosition(car1.m_physicPosition + push1);
    car2.SetPhysicPosition(car2.m_physicPosition + push2);

    float angles[2];
    CCarPhysicsComponent* cars[2] = {&car1, &car2};
    for (int i = 0; i < 2; ++i) {
        const vector3df d = CarsFlatNormalised(cars[i]->m_physicPosition - (contact + cars[i]->m_physicPosition));
        const vector3df f = CarsFlatNormalised(cars[i]->m_collisionBody.m_forward);
        // Cross over dot gives a signed angle from f to d between -pi and pi, where a turn from x
        // towards z is positive.
        angles[i] = std::atan2(f.X * d.Z - f.Z * d.X, CarsDotXZ(f, d));
    }
    vector3df impact = q2 - q1;
    if (rates) {
        impact = car2.GetLocalVelocity() / static_cast<float>(fps2) -
                 car1.GetLocalVelocity() / static_cast<float>(fps1);
    }
    // Each car is told the other's movement relative to its own, hence the changed sign for car 2.
    car1.NoteCarImpact(q2 - q1, impact, normal, angles[0], &car2);
    car2.NoteCarImpact(-(q2 - q1), impact, normal, angles[1], &car1);
    return true;
}

float CCollisionManagerCar::GetLocalCarAngle(const vector3df& direction, const CCarPhysicsComponent& car)
{
    const vector3df back = CarsFlatNormalised(car.GetLocalVec(vector3df(0.0f, 0.0f, -1.0f)));
    const vector3df d = CarsFlatNormalised(direction);
    float a = std::atan2(back.X * d.Z - back.Z * d.X, CarsDotXZ(back, d));
    // Moves the angle from -pi..pi to a full turn counted from the back vector: -pi/2 becomes
    // 3pi/2.
    if (a < 0.0f)
        a += 6.2831855f;
    return a;
}
