// The car's ground pass: each wheel follows the floor found under it, falls when there is no
// floor close enough (faster by half again while its axle is in the air), and carries a small
// suspension that makes the body dive, squat and lean. Heights in world units, y up.
#include "game/player/CCarPhysicsComponent.h"

#include "game/player/CCollisionManagerCar.h"

#include <algorithm>
#include <cmath>

using vantry::core::quaternion;
using vantry::core::vector3df;

namespace {

constexpr float SuspHalfPi = 1.5707964f;
// Ordered from oldest to newest. They add up to 1, so a steady speed passes through the smoothing
// unchanged.
const float kRingWeights[4] = {0.05f, 0.1f, 0.25f, 0.6f};

float SuspClamp(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}

float SuspSign(float v)
{
    return v < 0.0f ? -1.0f : 1.0f;
}

// A zero vector is returned as it is, so wheels that coincide give an angle of 0 instead of a
// division by zero.
vector3df SuspNormalised(vector3df v)
{
    if (v.getLengthSQ() != 0.0f)
        v.normalize();
    return v;
}

} // namespace

// Places the four wheels for this step, then updates each axle's fall-speed ring and air flag.
// With snap the wheels go straight onto the floor and the fall history is wiped; otherwise each
// wheel follows the floor or falls.
void CCarPhysicsComponent::UpdateGroundPosition(bool snap, bool b)
{
    if (m_manager != nullptr)
        m_manager->TestFloorWithContactPoints(m_collisionBody, true, snap, b);
    // Height of each wheel above its floor point, positive when the wheel is higher. It is taken
    // before the wheels move, because the rings need the distance from the old position.
    float d[4];
    for (int i = 0; i < 4; ++i)
        d[i] = m_wheels[i].position.Y - m_collisionBody.m_floorPoints[i].Y;
    if (snap) {
        for (int i = 0; i < 4; ++i) {
            const vector3df& c = m_collisionBody.m_floorPoints[i];
            // Floor points carry X and Z with the opposite sign to wheel positions; only the
            // height is copied unchanged.
            m_wheels[i].position.set(-c.X, c.Y, -c.Z);
            m_wheels[i].surface = m_collisionBody.m_floorSurface[i];
            m_wheels[i].onGround = true;
        }
        m_Gf.Y = 0.0f;
        m_Gr.Y = 0.0f;
        for (int axle = 0; axle < 2; ++axle) {
            for (float& v : m_ring[axle])
                v = 0.0f;
            m_ringIndex[axle] = 0;
            m_ringFilled[axle] = false;
        }
        m_launchSpeed = 0.0f;
    } else {
        const float mass = static_cast<float>(m_mass);
        // Vertical acceleration, negative downwards. Subtracting it below makes fall speeds
        // positive: -9.8 over 0.02 s adds 0.196 m/s to the ring entry.
        const float a = mass != 0.0f ? (m_Gf.Y + m_Gr.Y) / mass : 0.0f;
        const std::uint32_t airFlags[2] = {FLAG_FRONT_AIR, FLAG_REAR_AIR};
        // The ring holds metres a second; drops and heights are level units.
        const float metre = LevelUnitsPerMetre();
        float drop[2];
        for (int axle = 0; axle < 2; ++axle) {
            float& entry = m_ring[axle][m_ringIndex[axle]];
            entry -= (m_stateFlags & airFlags[axle]) ? 1.5f * a * m_prevDt : a * m_prevDt;
            drop[axle] = entry * metre * m_prevDt;
        }
        for (int i = 0; i < 4; ++i) {
            const vector3df& c = m_collisionBody.m_floorPoints[i];
            SWheel& w = m_wheels[i];
            const float dr = drop[i / 2];
            w.position.X = -c.X;
            w.position.Z = -c.Z;
            // A floor nearer than this step's drop stops the wheel. One slightly lower is still
            // followed if both distances have the same sign, so small dips do not lift the wheel
            // off.
            const bool sameSide = SuspSign(d[i]) == SuspSign(dr);
            // A wheel within 0.8 m/s of its drop follows the floor.
            if (d[i] < dr || (sameSide && std::fabs(d[i] - dr) < 0.8f * metre * m_prevDt)) {
                w.position.Y = c.Y;
                w.surface = m_collisionBody.m_floorSurface[i];
                w.onGround = true;
            } else {
                w.position.Y -= dr;
                w.surface = SURFACE_NONE;
                w.onGround = false;
            }
        }
    }
    // Rings go before air flags, because UpdateAirFlag takes the launch speed from the entry that
    // has just been advanced.
    AdvanceWheelRing(0, d[0], d[1]);
    AdvanceWheelRing(1, d[2], d[3]);
    UpdateAirFlag(0);
    UpdateAirFlag(1);
    float wheels = 0.0f;
    float floors = 0.0f;
    for (int i = 0; i < 4; ++i) {
        wheels += m_wheels[i].position.Y;
        floors += m_collisionBody.m_floorPoints[i].Y;
    }
    // This mean becomes the body's height in PostUpdatePhysics, so it follows falling wheels and
    // not the floor beneath them.
    m_groundHeight = wheels / 4.0f;
    m_floorHeight = floors / 4.0f;
}

// Records how fast the axle went down, as the mean wheel distance in metres over the previous step
// length. It needs both wheels on the ground; otherwise the ring stays as it is.
void CCarPhysicsComponent::AdvanceWheelRing(int axle, float d0, float d1)
{
    if (!m_wheels[2 * axle].onGround || !m_wheels[2 * axle + 1].onGround)
        return;
    int& index = m_ringIndex[axle];
    ++index;
    if (index == 4) {
        index = 0;
        m_ringFilled[axle] = true;
    }
    // Before the first step there is no step length to divide by.
    m_ring[axle][index] = m_prevDt > 0.0f ? (((d0 + d1) / 2.0f) / LevelUnitsPerMetre()) / m_prevDt : 0.0f;
    // Smoothing waits until the index has wrapped once, so that unwritten slots do not drag the
    // average down.
    if (m_ringFilled[axle])
        UpdateVerticalVelocity(axle);
}

// One wheel on the ground keeps the whole axle out of the air state. Otherwise the ring shrinks to
// one running fall speed in slot 0, to which UpdateGroundPosition adds gravity.
void CCarPhysicsComponent::UpdateAirFlag(int axle)
{
    const std::uint32_t mine = axle == 0 ? FLAG_FRONT_AIR : FLAG_REAR_AIR;
    const std::uint32_t other = axle == 0 ? FLAG_REAR_AIR : FLAG_FRONT_AIR;
    if (m_wheels[2 * axle].onGround || m_wheels[2 * axle + 1].onGround) {
        m_stateFlags &= ~mine;
        return;
    }
    float* ring = m_ring[axle];
    int& index = m_ringIndex[axle];
    // The first axle to leave the ground saves its fall speed, and the second takes over that
    // value, so front and rear start falling alike.
    if (!(m_stateFlags & mine)) {
        if (!(m_stateFlags & other))
            m_launchSpeed = ring[index];
        else
            ring[index] = m_launchSpeed;
    }
    m_stateFlags |= mine;
    m_ringFilled[axle] = false;
    ring[0] = ring[index];
    index = 0;
}

void CCarPhysicsComponent::UpdateVerticalVelocity(int axle)
{
    float* ring = m_ring[axle];
    const int index = m_ringIndex[axle];
    float sum = 0.0f;
    // Starts at the oldest slot and ends at the newest. The result replaces the newest entry, so
    // later averages build on smoothed values: 0, 0, 0, 1 becomes 0.6.
    for (int k = 1; k <= 4; ++k)
        sum += ring[(index + k) % 4] * kRingWeights[k - 1];
    ring[index] = sum;
}

void CCarPhysicsComponent::UpdateGroundRotation()
{
    const vector3df* p[4] = {&m_wheels[0].position, &m_wheels[1].position, &m_wheels[2].position,
                             &m_wheels[3].position};
    // Front pair minus rear pair. Sums do as well as means here, since only the direction survives
    // the normalising.
    const vector3df forward = SuspNormalised((*p[0] + *p[1]) - (*p[2] + *p[3]));
    const vector3df side = SuspNormalised((*p[1] + *p[3]) - (*p[0] + *p[2]));
    m_prevGroundPitch = m_groundPitch;
    m_prevGroundRoll = m_groundRoll;
    // Equals the arcsine of -forward.Y, so a raised front gives a negative pitch: 0.5 gives -30
    // degrees. The clamp keeps a rounding error from pushing acos outside its range and yielding
    // NaN.
    m_groundPitch = SuspHalfPi - std::acos(-SuspClamp(forward.Y, -1.0f, 1.0f));
    m_groundRoll = SuspHalfPi - std::acos(SuspClamp(side.Y, -1.0f, 1.0f));
    // Must precede UpdateTilt, which overwrites the m_kickMemory that the suspension compares
    // with.
    UpdateSuspension();
    UpdateTilt();
}

void CCarPhysicsComponent::UpdateSuspension()
{
    const CComponentCarPhysics& r = *GetRecord();
    const bool forwardDrive = (m_inputBits & INPUT_ACCEL) && !(m_inputBits & INPUT_REVERSE);
    const bool brake = (m_inputBits & INPUT_BRAKE) != 0;
    const float mass = static_cast<float>(m_mass);
    const float x = 2.0f * m_Fr.Z;  // rear forward force per mass of the last step
    const bool bothInAir = (m_stateFlags & FLAG_FRONT_AIR) && (m_stateFlags & FLAG_REAR_AIR);
    if (!bothInAir) {
        if (m_pendingShift >= 1 && m_lastPending == 0)
            m_kickTimer = 0;
        else
            m_kickTimer = std::min(m_kickTimer + m_frameMs, 1 << 30);
        m_lastPending = m_pendingShift;

        if ((forwardDrive && m_pendingShift <= 0) || brake) {
            const float k = SuspClamp(x / 0.2f, -1.0f, 1.0f);
            const float change = x - m_kickMemory;
            // Strong braking, or a sudden drop while the brake is held, kicks the springs at once.
            // Kicks from acceleration also need the timer past 250 ms, which holds them back just
            // after an upshift begins.
            const bool kick = x <= -5.0f || (change <= -0.2f && brake) ||
                              ((x >= 5.0f || (change >= 0.2f && forwardDrive)) && m_kickTimer >= 251);
            if (kick) {
                m_wheels[2].springSpeed += 0.1f * k;
                m_wheels[3].springSpeed += 0.1f * k;
                m_wheels[0].springSpeed -= 0.1f * k;
                m_wheels[1].springSpeed -= 0.1f * k;
            }
        }
        // Drift per kilogram of load change. With 0.3 of total travel and 1000 kg it is 0.0001, so
        // 100 kg above the reference load lowers the wheel by 0.01.
        const float follow = mass != 0.0f ? (r.m_travelDown + r.m_travelUp) / mass / 3.0f : 0.0f;
        for (int i = 0; i < 4; ++i)
            m_wheels[i].compression += follow * (m_wheels[i].referenceLoad - m_load[i]);
        const float ratio = GetSteeringAngleRatio();
        if (ratio > 0.1f) {
            const float top = static_cast<float>(r.m_rollSpeed) * 0.5f;  // top-speed reference
            // Lean grows with speed up to the reference and stops there; a reference of 0 counts
            // as full speed. A negative speed is clamped to no lean below.
            const float f = std::min(1.0f, top != 0.0f ? m_CurrentSpeed / top : 1.0f);
            const float lean = SuspClamp(f * ratio * 0.25f, 0.0f, 0.25f);
            const int a = m_steeringAngle < 0.0f ? 1 : 0;
            m_wheels[a].springSpeed += lean;
            m_wheels[a + 2].springSpeed += lean;
        }
    }
    const float dt = m_dt;
    for (SWheel& w : m_wheels) {
        // A wheel in the air keeps its spring state frozen until it touches down.
        if (!w.onGround)
            continue;
        // One fourth-order Runge-Kutta step of s'' = -(k/m) s - (c/m) s'.
        const float km = w.springStiffness / w.springMass;
        const float cm = w.springDamping / w.springMass;
        float s = w.spring;
        float v = SuspClamp(w.springSpeed, -w.speedLimit, w.speedLimit);
        auto accel = [km, cm](float pos, float vel) { return -km * pos - cm * vel; };
        const float k1s = v, k1v = accel(s, v);
        const float k2s = v + 0.5f * dt * k1v, k2v = accel(s + 0.5f * dt * k1s, v + 0.5f * dt * k1v);
        const float k3s = v + 0.5f * dt * k2v, k3v = accel(s + 0.5f * dt * k2s, v + 0.5f * dt * k2v);
        const float k4s = v + dt * k3v, k4v = accel(s + dt * k3s, v + dt * k3v);
        s = s + dt / 6.0f * (k1s + 2.0f * k2s + 2.0f * k3s + k4s);
        v = v + dt / 6.0f * (k1v + 2.0f * k2v + 2.0f * k3v + k4v);
        w.spring = s;
        w.springSpeed = v;
        const float ref = w.referenceLoad != 0.0f ? w.referenceLoad : 1.0f;
        // A second spring driven by the load. Its speed is advanced first and the new speed moves
        // the position, which is steadier than using the old one.
        w.compressionSpeed += dt * (-(r.m_springStiffness * 200.0f * w.compression) / ref -
                                    r.m_springDamping * 0.1f * w.compressionSpeed - 0.0980665f);
        w.compression += dt * w.compressionSpeed;
    }
    float offset = 0.0f;
    float raise[4];
    for (int i = 0; i < 4; ++i) {
        SWheel& w = m_wheels[i];
        // The compression is stored clamped, while the spring is limited only in its contribution,
        // so its swing goes on beyond the visible travel.
        w.compression = std::min(std::max(w.compression, -r.m_travelDown), r.m_travelUp);
        raise[i] = w.compression + std::min(std::max(w.spring, -w.travelDown), w.travelUp);
        offset += raise[i];
    }
    m_bodyHeightOffset = offset / 4.0f;
    vector3df p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = m_wheels[i].position + vector3df(0.0f, raise[i], 0.0f);
    // The same angles as for the ground, taken from the raised wheel points; the difference
    // between the two is what the suspension adds.
    const vector3df forward = SuspNormalised((p[0] + p[1]) / 2.0f - (p[2] + p[3]) / 2.0f);
    const vector3df side = SuspNormalised((p[1] + p[3]) / 2.0f - (p[0] + p[2]) / 2.0f);
    m_bodyPitch = SuspHalfPi - std::acos(-SuspClamp(forward.Y, -1.0f, 1.0f));
    m_bodyRoll = SuspHalfPi - std::acos(SuspClamp(side.Y, -1.0f, 1.0f));
}

void CCarPhysicsComponent::UpdateTilt()
{
    if (m_pendingShift > 0)
        m_kickTimer = 0;
    m_kickTimer = std::min(m_kickTimer + m_frameMs, 1 << 30);
    m_kickMemory = m_Fr.X + m_Fr.Z;
}

// Enlarges the suspension's part of the tilt tenfold, so 0.01 rad turns into 0.1. An axis that is
// not asked for adds nothing, and with neither the result is the identity.
void CCarPhysicsComponent::GetBankTiltRotation(quaternion& q, bool withPitch, bool withRoll) const
{
    q.makeIdentity();
    if (withPitch)
        q.fromAngleAxis(10.0f * (m_bodyPitch - m_groundPitch), vector3df(1.0f, 0.0f, 0.0f));
    if (withRoll) {
        quaternion roll;
        roll.fromAngleAxis(10.0f * (m_bodyRoll - m_groundRoll), vector3df(0.0f, 1.0f, 0.0f));
        q = q * roll;
    }
}
