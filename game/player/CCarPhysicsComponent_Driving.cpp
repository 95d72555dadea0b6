// The car's physics step: a two-axle model. Weight and weight transfer give four wheel loads,
// the surface under each wheel gives grip and rolling resistance, the engine's torque, gear and
// throttle drive the wheels, wheel against ground speed gives traction, slip angles give
// cornering forces, a friction circle per axle limits them, and the sum moves and turns the
// body. Car axes: x sideways, y up, z forward; newtons, kilograms, metres per second. Float
// operations keep the model's order (replays are exact).
#include "game/player/CCarPhysicsComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using vantry::core::vector3df;

namespace {

constexpr float CarG = 9.80665f;
constexpr float CarThreeDegrees = 0.05235988f;
constexpr float CarTwoDegrees = 0.034906585f;

// Zero and negative zero both count as positive, so a product with this sign never vanishes by
// itself; a zero value has to cancel the term through its own magnitude.
float CarSign(float v)
{
    return v < 0.0f ? -1.0f : 1.0f;  // sign(0) counts as +
}

// Only an exact zero divisor is caught. An axle without load then gives 0 for its grip or ratio
// instead of an infinity that would spread through the forces.
float CarSafeDiv(float a, float b)
{
    return b != 0.0f ? a / b : 0.0f;
}

// Grip factor index (1..6 of the record, 0 = factor 1, -1 = none), rolling-resistance index
// (1..7, 0 = none) and state flag per surface type 0..11.
struct SSurfaceRule
{
    int grip;
    int rolling;
    std::uint32_t flag;
};
// The row index is the surface number. Row 4, for example, reads entry 3 of the record's grip and
// resistance arrays, because indices count from 1. Row 11 also serves surface numbers outside the
// table.
const SSurfaceRule kSurfaceRules[12] = {
    {0, 0, 0x4},   {3, 3, 0x8},   {1, 1, 0x20},  {2, 2, 0x10},  {4, 4, 0x40},  {5, 5, 0x100},
    {3, 3, 0x800}, {0, 0, 0},     {4, 6, 0x80},  {6, 7, 0x200}, {6, 7, 0x600}, {-1, 0, 0},
};

} // namespace

// Runs one step in a fixed order: loads come from the last step's accelerations, the ground pass
// needs the fresh vertical force, grip needs wheel surfaces and loads, and traction needs gear and
// torque. Moving a call makes it read values of the previous step.
void CCarPhysicsComponent::UpdatePhysics(int ms, bool isPlayer)
{
    m_isPlayerStep = isPlayer;
    // Besides skipping empty steps, this guards the divisions by ms and m_dt further down.
    if (ms <= 0 || !IsUsable())
        return;
    SetPhysicsTimeFactor(ms);
    m_frameMs = ms;
    m_dt = static_cast<float>(ms) / 1000.0f;
    // Integer division: 16 ms gives 62, and a step longer than a second gives 0.
    m_fps = 1000 / ms;
    // A value of -1 marks that no step has run yet. The ground pass uses the previous length, so
    // the first step borrows its own.
    if (m_prevDt == -1.0f)
        m_prevDt = m_dt;
    if (m_inputBits & INPUT_REVERSE)
        m_stateFlags |= FLAG_REVERSE;
    else
        m_stateFlags &= ~FLAG_REVERSE;
    m_sinSteer = std::sin(m_steeringAngle);
    m_cosSteer = std::cos(m_steeringAngle);

    UpdateGravity();
    UpdateGroundPosition(false, false);
    UpdateRoadSurface();
    UpdateThrottle();
    UpdateResistance();
    UpdateTraction();

    // The slide flags read here are those UpdateGrip set in the last step, since this step's grip
    // is worked out only after the turning forces. Below 2 m/s of body speed the low-speed model
    // is taken even during a slide.
    const float s = std::max(std::fabs(m_CurrentSpeed), std::fabs(m_wheelSpeed));
    const bool sliding = (m_stateFlags & (FLAG_FRONT_SLIDE | FLAG_REAR_SLIDE)) != 0;
    if ((s < 2.0f && !sliding) || m_localVelocity.getLengthSQ() < 4.0f)
        UpdateTurning_LowSpeed();
    else
        UpdateTurning_HighSpeed();

    // Resistance (m_Df, m_Dr) is subtracted and the rest added. The Z part of gravity is already
    // zero here, because UpdateTraction has fed the slope into the wheel speeds. Indexing from X
    // needs the three floats of a vector to lie side by side.
    for (int i = 0; i < 3; ++i) {
        float* f = &m_Ff.X;
        float* r = &m_Fr.X;
        f[i] = (&m_Tf.X)[i] + (&m_Qf.X)[i] - (&m_Df.X)[i] + (&m_Gf.X)[i] + (&m_Pf.X)[i];
        r[i] = (&m_Tr.X)[i] + (&m_Qr.X)[i] - (&m_Dr.X)[i] + (&m_Gr.X)[i] + (&m_Pr.X)[i];
    }
    // Must run on the bare tyre forces, before the contact push is added, or the friction limit
    // would also cut the push.
    UpdateGrip();

    // The push of a car contact (level units), turned into the car's axes and into metres.
    const float h = m_rotation.Y + 3.14159265f;
    // The half turn in h links the body's yaw to the car's axes: with a yaw of 0 the cosine is -1,
    // so a push along +X in the level arrives as -X here.
    const float ch = std::cos(h), sh = std::sin(h);
    const vector3df& e = m_pushFront;
    const vector3df& g = m_pushRear;
    const float toMetres = 1.0f / LevelUnitsPerMetre();
    m_Ff.X += (ch * e.X - sh * e.Z) * toMetres;
    m_Ff.Y += e.Y * toMetres;
    m_Ff.Z += (sh * e.X + ch * e.Z) * toMetres;
    m_Fr.X += (ch * g.X - sh * g.Z) * toMetres;
    m_Fr.Y += g.Y * toMetres;
    m_Fr.Z += (sh * g.X + ch * g.Z) * toMetres;
    // A push acts for one step only; without the reset it would go on accelerating the car.
    m_pushFront.set(0.0f, 0.0f, 0.0f);
    m_pushRear.set(0.0f, 0.0f, 0.0f);

    // Resistance can stop the car but never push it.
    const float mass = static_cast<float>(m_mass);
    // The force per axle that would use up the car's momentum in this one step, each axle taking
    // half. For 1000 kg at 0.2 m/s and a step of 0.02 s that is 5000 N.
    const float kx = mass * m_localVelocity.X * 0.5f / m_dt;
    const float kz = mass * m_localVelocity.Z * 0.5f / m_dt;
    const float rx = (m_airDrag.X + m_surfaceResistance.X) / 2.0f;
    const float rz = (m_airDrag.Z + m_surfaceResistance.Z) / 2.0f;
    for (float* f : {&m_Ff.X, &m_Fr.X}) {
        // q is what the axle would carry with no resistance, momentum included. With q at 5000 and
        // a resistance of 300, 300 comes off; with q at 100 only 100 comes off, which leaves the
        // axle at rest.
        const float q = *f + kx;
        *f -= CarSign(q) * std::min(std::fabs(q), std::fabs(rx));
    }
    for (float* f : {&m_Ff.Z, &m_Fr.Z}) {
        const float q = *f + kz;
        *f -= CarSign(q) * std::min(std::fabs(q), std::fabs(rz));
    }

    // Yaw.
    const float dOmega = CarSafeDiv(m_Ff.X * m_b - m_Fr.X * m_c, m_yawInertia) * m_dt;
    const float delta = m_steeringAngle;
    bool held = false;
    // Once the rear slips by more than 0.25 rad, steering decides the yaw. Past three degrees on
    // the positive side the rotation stops at once, near the centre it fades, and steering further
    // to the negative side leaves the normal integration in charge.
    if (m_rearSlip > 0.25f) {
        if (delta > CarThreeDegrees) {
            m_yawRate = 0.0f;
            m_rearSlip = 0.0f;
            held = true;
        } else if (-CarTwoDegrees < delta && delta < CarThreeDegrees) {
            // At a step of 0.02 s the factor is 0.985. The floor of 0.08 keeps a very long step
            // from turning the factor negative and reversing the spin.
            m_yawRate *= std::max(0.08f, 1.0f - 0.75f * m_dt);
            held = true;
        }
    } else if (m_rearSlip < -0.25f) {
        // Mirror image of the case above, with the signs and the two steering bounds swapped.
        if (delta < -CarThreeDegrees) {
            m_yawRate = 0.0f;
            m_rearSlip = 0.0f;
            held = true;
        } else if (-CarThreeDegrees < delta && delta < CarTwoDegrees) {
            m_yawRate *= std::max(0.08f, 1.0f - 0.75f * m_dt);
            held = true;
        }
    }
    if (!held) {
        // Caps yaw acceleration at 3.5 rad/s², so 0.07 rad/s in a 0.02 s step.
        const float limit = 3.5f * m_dt;
        float applied = std::min(std::max(dOmega, -limit), limit);
        // Outside a spin-out, a change against the present rotation is applied in full, so the car
        // can straighten faster than it can wind up. In a spin-out the cap holds both ways.
        if (!(m_stateFlags & FLAG_SPIN_OUT) && CarSign(applied) != CarSign(m_yawRate))
            applied = dOmega;
        m_yawRate = m_yawRate + applied;
    }
    // One axle in the air is enough to stop the rotation. Both values being zero also meets the
    // test below, so leaving the ground ends a spin-out.
    if (m_stateFlags & (FLAG_FRONT_AIR | FLAG_REAR_AIR)) {
        m_yawRate = 0.0f;
        m_rearSlip = 0.0f;
    }
    // UpdateGrip raises the spin-out flag; it is dropped only when slip and yaw rate are both
    // small, so a swing that merely passes through zero slip while still rotating does not end it.
    if ((m_stateFlags & FLAG_SPIN_OUT) && std::fabs(m_rearSlip) < 0.1f && std::fabs(m_yawRate) < 0.5f) {
        m_stateFlags &= ~FLAG_SPIN_OUT;
        m_rearSlip = 0.0f;
        m_prevRearSlip = 0.0f;
    }

    if (m_CurrentSpeed == 0.0f)
        m_yawRate = 0.0f;
    // Share of the body's yaw by which the velocity is turned: 0.2 up to 135 km/h, then a straight
    // rise to 0.4 at 300 km/h. At 217.5 km/h it is 0.3.
    float f = 0.4f;
    if (m_CurrentSpeed <= 135.0f)
        f = 0.2f;
    else if (m_CurrentSpeed <= 300.0f)
        f = 0.2f + (m_CurrentSpeed - 135.0f) * 0.2f / 165.0f;
    const float a = m_yawRate * m_dt * f;

    // From here on m_Ff and m_Fr hold accelerations, not forces. The next UpdateGravity and the
    // suspension read them in this form, so the division has to stay the last change of unit.
    m_Ff = m_Ff / mass;
    m_Fr = m_Fr / mass;
    float dvz = m_dt * (m_Ff.Z + m_Fr.Z);
    float dvx = m_dt * (m_Ff.X + m_Fr.X) * m_cosRoll;
    float dvy = m_dt * (m_Ff.Y + m_Fr.Y);

    // Resistance never turns the car round.
    vector3df& v = m_localVelocity;
    // In a forward gear a slowing step may bring the car to rest but not past it. At 0.1 m/s a
    // change of -0.3 is cut to -0.1 and the sideways speed goes too. A car already rolling
    // backwards gets no change at all.
    if (m_gear != 0 && dvz < 0.0f) {
        if (v.Z < 0.0f) {
            dvx = dvy = dvz = 0.0f;
        } else if (dvz < -v.Z) {
            dvz = -v.Z;
            dvx = 0.0f;
            v.X = 0.0f;
        }
    } else if (m_gear == 0 && dvz >= 0.0f) {
        if (v.Z >= 0.0f) {
            dvx = dvy = dvz = 0.0f;
        } else if (dvz > -v.Z) {
            dvz = -v.Z;
            dvx = 0.0f;
            v.X = 0.0f;
        }
    }
    // The change is added before the turn, so this step's acceleration is rotated together with
    // the older velocity.
    v.X += dvx;
    v.Y += dvy;
    v.Z += dvz;
    const float ca = std::cos(a), sa = std::sin(a);
    const float vx = v.X * ca - v.Z * sa;
    const float vz = v.X * sa + v.Z * ca;
    v.X = vx;
    // Where the slope changed between the last two ground passes, the cosine takes off some
    // forward speed; on an even slope both pitches match and the factor is 1.
    v.Z = vz * std::cos(m_prevGroundPitch - m_groundPitch);
    m_CurrentSpeed = 3.6f * v.Z;
    m_velocityTurn = a;

    // Must come last: it turns the finished velocity into movement and leaves the ground angles
    // that the next step starts from.
    PostUpdatePhysics(ms);
}

// Splits gravity between the axles and works out the four wheel loads. The loads are masses in
// kilograms; their readers multiply by CarG when they need newtons. The forces read here are the
// last step's, already divided by mass.
void CCarPhysicsComponent::UpdateGravity()
{
    m_sinPitch = std::sin(m_groundPitch);
    m_cosPitch = std::cos(m_groundPitch);
    m_sinRoll = std::sin(m_groundRoll);
    m_cosRoll = std::cos(m_groundRoll);
    const CComponentCarPhysics& r = *GetRecord();
    const float m = static_cast<float>(m_mass);
    const float fs = r.m_frontWeight;
    const float gl = m * m_sinPitch * CarG;
    const float gs = std::fabs(m * m_cosPitch) * m_sinRoll;
    m_Gf.set(gs * fs, -CarG * m * fs, gl * fs);
    m_Gr.set(gs * (1.0f - fs), -CarG * m * (1.0f - fs), gl * (1.0f - fs));

    // Acceleration as a share of gravity times mass gives the weight to shift: half a g on 1200 kg
    // with a factor of 1 gives 600 kg. It enters the front loads with a minus and the rear loads
    // with a plus.
    float tl = ((m_Ff.Z + m_Fr.Z) / CarG) * m * r.m_transferLong;
    const float tq = ((m_Ff.X + m_Fr.X) / CarG) * m * r.m_transferLat;
    if (m_inputBits & INPUT_REVERSE)
        tl = -tl;
    m_transferLong = tl;
    m_transferLat = tq;

    const float h = r.m_cgHeight;
    const float L = r.m_wheelBase;
    const float hf = m_halfTrackFront, hr = m_halfTrackRear;
    // Side-to-side share. It is added to one wheel and taken from the other on the same axle, so
    // the sum of the axle is unchanged and only its split moves.
    const float rr = CarSafeDiv(tq * h, m * (m_c * hf + m_b * hr) + h * tl * (hr - hf));
    const float front = (m_c * m - h * tl) / 2.0f;
    const float rear = (h * tl + m_b * m) / 2.0f;
    const float invL = CarSafeDiv(1.0f, L);
    // With no transfer, 1200 kg, m_b 1.0, m_c 1.5 and a wheelbase of 2.5, each front wheel carries
    // 360 kg and each rear wheel 240, together the full mass.
    m_load[1] = (invL - rr) * front;
    m_load[0] = (invL + rr) * front;
    m_load[3] = (invL - rr) * rear;
    m_load[2] = (invL + rr) * rear;

    // Downforce grows with the square of forward speed and is kept in kilograms like the loads,
    // half to each wheel of the axle. The total is saved because UpdateResistance charges it as
    // extra drag.
    const float vz2 = m_localVelocity.Z * m_localVelocity.Z;
    const float df = vz2 * r.m_downforceFront;
    const float dr = vz2 * r.m_downforceRear;
    m_Gf.Y -= CarG * df;
    m_Gr.Y -= CarG * dr;
    m_load[0] += df / 2.0f;
    m_load[1] += df / 2.0f;
    m_load[2] += dr / 2.0f;
    m_load[3] += dr / 2.0f;
    m_downforceTerm = df + dr;
}

void CCarPhysicsComponent::UpdateRoadSurface()
{
    const CComponentCarPhysics& r = *GetRecord();
    m_stateFlags &= ~SURFACE_FLAGS;
    int rollingSum = 0;
    for (int i = 0; i < 4; ++i) {
        SWheel& w = m_wheels[i];
        // Any number outside the table falls back to row 11, which keeps the lookup in bounds.
        const int surface = (w.surface >= 0 && w.surface <= 11) ? w.surface : 11;
        const SSurfaceRule& rule = kSurfaceRules[surface];
        const bool front = i < 2;
        const float base = front ? r.m_gripFront : r.m_gripRear;
        // Row 11 matches neither branch, so such a wheel keeps the grip of its last real surface.
        if (rule.grip == 0)
            m_wheelGrip[i] = base;
        else if (rule.grip > 0)
            m_wheelGrip[i] = base * (front ? r.m_surfaceGripFront[rule.grip - 1] : r.m_surfaceGripRear[rule.grip - 1]);
        w.rolling = rule.rolling > 0 ? r.m_surfaceResistance[rule.rolling - 1] : 0;
        std::uint32_t flag = rule.flag;
        // On surface 6 the table's flag is used for wheel 0 only; the other three wheels raise a
        // different bit.
        if (surface == 6 && i != 0)
            flag = 0x1000;
        m_stateFlags |= flag;
        rollingSum += w.rolling;
    }
    // Average of the two grips weighted by load, so the heavier wheel counts for more. Loads of
    // 300 and 100 with grips 1.0 and 0.6 give 0.9, then 0.945 after the factor.
    m_frontGrip = std::fabs(CarSafeDiv(m_load[1] * m_wheelGrip[1] + m_load[0] * m_wheelGrip[0], m_load[0] + m_load[1])) *
                  1.05f;
    m_rearGrip = std::fabs(CarSafeDiv(m_load[3] * m_wheelGrip[3] + m_load[2] * m_wheelGrip[2], m_load[2] + m_load[3])) *
                 1.05f;
    m_avgRolling = static_cast<float>(rollingSum) / 4.0f;
}

// Interpolates linearly in a table with one entry per 100 rpm, the first for 1000 rpm. At 2350 rpm
// x is 1350, i is 13 and j is 50, so the result is the mean of entries 13 and 14.
float CCarPhysicsComponent::LookUpTorque(int rpm) const
{
    // A record's maximum rpm can lie below the idle 1000 (the engine clamps to it), far enough
    // to wrap an int: the idle entry serves for every rpm up to 1000.
    if (rpm <= 1000)
        return static_cast<float>(m_torqueTable[0]);
    const int x = rpm - 1000;
    const int i = x / 100;
    const int j = x % 100;
    // At 19,900 rpm and above the table has no next entry: its last value holds.
    if (i >= TORQUE_TABLE_SIZE - 1)
        return static_cast<float>(m_torqueTable[TORQUE_TABLE_SIZE - 1]);
    // The sum is formed in 64 bits because a large table value times 100 could overflow an int.
    // The final division drops the fraction.
    const std::int64_t sum = static_cast<std::int64_t>(m_torqueTable[i]) * (100 - j) +
                             static_cast<std::int64_t>(m_torqueTable[i + 1]) * j;
    return static_cast<float>(sum / 100);
}

void CCarPhysicsComponent::UpdateThrottle()
{
    const CComponentCarPhysics& r = *GetRecord();
    const int gears = static_cast<int>(m_rpmPerSpeed.size());
    // The gear indexes m_rpmPerSpeed just below, so it is brought into range first; the table must
    // not be empty.
    m_gear = std::min(std::max(m_gear, 0), gears - 1);
    // Cleared first, so that the early returns during a gear change leave the car without drive.
    m_driveTorque = 0.0f;
    // Engine speed follows the wheels slowly, a tenth of the way per step: at 3000 rpm with wheels
    // asking for 5000 it moves to 3200.
    const int rpm = CarToInt(std::fabs(m_wheelSpeed) * m_rpmPerSpeed[m_gear] * 0.1f + static_cast<float>(m_rpm) * 0.9f);
    m_rpm = std::min(std::max(rpm, 1000), r.m_maxRpm);
    // Gear 0 is held only while the reverse flag is set; otherwise the car is put back into first.
    if (m_gear == 0)
        m_gear = 1;
    if (m_stateFlags & FLAG_REVERSE) {
        m_pendingShift = 0;
        m_gear = 0;
    } else if (m_pendingShift < 0) {
        // A negative value counts a downshift up to zero in milliseconds. From -200 with 16 ms
        // steps the gear changes on the thirteenth step. That step still returns without torque;
        // drive comes back on the next one.
        m_pendingShift += m_frameMs;
        if (m_pendingShift >= 0) {
            m_pendingShift = 0;
            m_throttle = 100.0f;
            m_gear = std::max(m_gear - 1, 1);
        }
        return;
    } else if (m_pendingShift > 0) {
        // A positive value counts an upshift down in the same way, but leaves the throttle alone.
        m_pendingShift -= m_frameMs;
        if (m_pendingShift < 1) {
            m_pendingShift = 0;
            m_gear = std::min(m_gear + 1, gears - 1);
        }
        return;
    }
    if (m_inputBits & INPUT_ACCEL)
        m_driveTorque = LookUpTorque(m_rpm) * m_throttle / 100.0f;
}

void CCarPhysicsComponent::UpdateResistance()
{
    const CComponentCarPhysics& r = *GetRecord();
    const vector3df& v = m_localVelocity;
    const float k = r.m_dragCoef;
    m_airDrag.Y = k * v.Y * v.Y;
    m_airDrag.X = CarSign(v.X) * k * v.X * v.X;
    // Downforce costs forward speed: its total from UpdateGravity joins the drag along Z.
    m_airDrag.Z = CarSign(v.Z) * (m_downforceTerm + k * v.Z * v.Z);
    if ((m_stateFlags & FLAG_FRONT_AIR) && (m_stateFlags & FLAG_REAR_AIR)) {
        m_airTime += m_frameMs;
        return;
    }
    // The landed flag comes up on the first step with an axle back on the ground, and the next
    // step that gets this far clears it.
    m_stateFlags &= ~FLAG_LANDED;
    if (m_airTime > 0) {
        m_lastFlightTime = m_airTime;
        m_stateFlags |= FLAG_LANDED;
        m_airTime = 0;
    }
    // Half of the rolling resistance per axle. The front half is turned with the steering; its X
    // part is negative because UpdatePhysics subtracts the whole vector.
    const float q = v.Z * r.m_value11 * 0.5f;  // rolling coefficient
    m_Dr.set(0.0f, 0.0f, q);
    m_Df.set(-q * m_sinSteer, 0.0f, q * m_cosSteer);
    m_surfaceResistance = v * m_avgRolling;
    // Unequal resistance under the two wheels pulls the axle sideways, in proportion to forward
    // speed and axle load. A difference of 150 gives 0.05; from 300 on the share stays at 0.1.
    const float dFront = static_cast<float>(m_wheels[0].rolling - m_wheels[1].rolling);
    const float pFront = std::min(0.1f * std::fabs(dFront) / 300.0f, 0.1f);
    m_Pf.set(CarSign(dFront) * pFront * v.Z * (m_load[0] + m_load[1]), 0.0f, 0.0f);
    const float dRear = static_cast<float>(m_wheels[2].rolling - m_wheels[3].rolling);
    const float pRear = std::min(0.1f * std::fabs(dRear) / 300.0f, 0.1f);
    m_Pr.set(CarSign(dRear) * pRear * v.Z * (m_load[2] + m_load[3]), 0.0f, 0.0f);
}

// Integrates a speed per axle from drive, brakes, slope and the pull of the ground, then turns the
// gap between wheel and ground speed into force. phi is the front axle's share of the drive.
void CCarPhysicsComponent::UpdateTraction()
{
    const CComponentCarPhysics& r = *GetRecord();
    const int gears = static_cast<int>(m_gearTorque.size());
    const float G = m_gearTorque[m_gear];
    float phi = 0.0f;
    const bool frontSlides = (m_stateFlags & FLAG_FRONT_SLIDE) != 0;
    const bool rearSlides = (m_stateFlags & FLAG_REAR_SLIDE) != 0;
    if (r.m_driveLayout == 1) {
        phi = 1.0f;
    } else if (r.m_driveLayout == 2) {
        phi = 0.0f;
    } else {
        // Four-wheel drive moves its share as axles slide, using the amounts of the last
        // UpdateGrip. With a base of 0.4, a front-slide share of 0.1 and a front slide of 0.5 the
        // front gets 0.25. If both slide, the larger slide weighs more.
        const float base = r.m_awdFrontShare, fs = r.m_awdShareFrontSpin, rs = r.m_awdShareRearSpin;
        if (!frontSlides && !rearSlides)
            phi = base;
        else if (frontSlides && !rearSlides)
            phi = base + (fs - base) * m_frontSlide;
        else if (!frontSlides)
            phi = base + (rs - base) * m_rearSlide;
        else
            phi = rs + (fs - rs) * CarSafeDiv(m_frontSlide, m_frontSlide + m_rearSlide);
    }
    const float circumference = 2.0f * 3.14159265f * r.m_wheelRadius;
    const float B = static_cast<float>(r.m_brakeForce) * m_brake / 100.0f * circumference;
    const bool reverse = (m_stateFlags & FLAG_REVERSE) != 0;
    // Ground speed in m/s. Reverse is computed as if the car drove forward and is mirrored at the
    // end, because driven wheel speeds are capped at zero from below.
    float u = m_CurrentSpeed * 0.2777778f;
    if (reverse)
        u = -u;
    if (u < 0.0f && m_gear == 1 && m_throttle > 0.0f)
        u = -u;
    const float m = static_cast<float>(m_mass);
    // Engine braking exists only at exactly zero throttle.
    const float E = m_throttle == 0.0f
                        ? G * static_cast<float>(m_rpm) * r.m_engineBrake * circumference * 10.0f / m
                        : 0.0f;
    // Pulls the wheel speed towards the ground speed: positive when the car is faster than the
    // wheel, negative when the wheel spins.
    const float Kf = (u - m_frontWheelSpeed) * CarG * r.m_gripFront * 2.0f;
    const float Kr = (u - m_rearWheelSpeed) * CarG * r.m_gripRear * 2.0f;
    const float slope = ((m_Gf.Z + m_Gr.Z) / m) * 0.5f;
    // The slope now acts through the wheel speeds; left in place it would count a second time in
    // the force sum of UpdatePhysics.
    m_Gf.Z = 0.0f;
    m_Gr.Z = 0.0f;
    // Long steps are cut to 40 ms so the pull cannot overshoot. With a grip of 1 one such step
    // closes about 0.78 of the speed gap; at 200 ms the factor would be near 3.9 and the speed
    // would swing.
    const float h = std::min(m_dt, 0.04f);
    const float D = m_driveTorque * G - E;
    const float Iw = m_wheelInertia;
    const float bf = r.m_brakeBalance;
    m_frontWheelSpeed += h * (CarSafeDiv(D * phi, Iw) - CarSafeDiv(B * bf, Iw) + Kf + slope);
    m_rearWheelSpeed += h * (CarSafeDiv(D * (1.0f - phi), Iw) - CarSafeDiv(B * (1.0f - bf), Iw) + Kr + slope);

    // Highest wheel speed the engine allows in this gear: 7000 rpm at 100 rpm per m/s gives 70,
    // and 65.1 in top gear. Only driven axles are held to it.
    float wmax = CarSafeDiv(static_cast<float>(r.m_maxRpm), m_rpmPerSpeed[m_gear]);
    if (m_gear == gears - 1)
        wmax *= 0.93f;
    auto cap = [wmax](float w) { return std::min(std::max(w, 0.0f), wmax); };
    if (r.m_driveLayout == 1) {
        m_frontWheelSpeed = cap(m_frontWheelSpeed);
    } else if (r.m_driveLayout == 2) {
        m_rearWheelSpeed = cap(m_rearWheelSpeed);
    } else {
        m_frontWheelSpeed = cap(m_frontWheelSpeed);
        m_rearWheelSpeed = cap(m_rearWheelSpeed);
    }
    // Averaged by drive share, so an undriven axle has no influence on the engine speed that
    // UpdateThrottle derives from it in the next step.
    m_wheelSpeed = (1.0f - phi) * m_rearWheelSpeed + phi * m_frontWheelSpeed;

    const float au = std::fabs(u);
    const float sp = m_sinPitch, cp = m_cosPitch;
    // A wheel faster than the ground pushes and a slower one brakes, at 1400 N for each m/s: 0.5
    // m/s too fast on level ground with straight wheels gives 700 N.
    const float df = m_frontWheelSpeed - au;
    const float dr = m_rearWheelSpeed - au;
    m_Tf.set(df * cp * m_sinSteer * 1400.0f, -df * sp * 1400.0f, df * cp * m_cosSteer * 1400.0f);
    m_Tr.set(0.0f, -dr * sp * 1400.0f, dr * cp * 1400.0f);
    if (reverse) {
        m_Tf = -m_Tf;
        m_Tr = -m_Tr;
        m_wheelSpeed = -m_wheelSpeed;
    }
    if (m_stateFlags & FLAG_FRONT_AIR)
        m_Tf.set(0.0f, 0.0f, 0.0f);
    if (m_stateFlags & FLAG_REAR_AIR)
        m_Tr.set(0.0f, 0.0f, 0.0f);
}

// Turns the car by geometry alone, with no slip and no cornering force. At 1 m/s with a wheelbase
// of 2.5 and a steering sine of 0.5 the radius is 5 m and the yaw rate 0.2 rad/s.
void CCarPhysicsComponent::UpdateTurning_LowSpeed()
{
    m_yawRate = 0.0f;
    m_frontSlip = m_rearSlip = 0.0f;
    m_velocityTurn = 0.0f;
    m_localVelocity.X = 0.0f;
    m_Qf.set(0.0f, 0.0f, 0.0f);
    m_Qr.set(0.0f, 0.0f, 0.0f);
    if (m_steeringAngle != 0.0f)
        m_yawRate = CarSafeDiv(m_CurrentSpeed * 0.2777778f, CarSafeDiv(GetRecord()->m_wheelBase, m_sinSteer));
}

void CCarPhysicsComponent::UpdateTurning_HighSpeed()
{
    const CComponentCarPhysics& r = *GetRecord();
    const vector3df& v = m_localVelocity;
    m_prevRearSlip = m_rearSlip;
    if (v.Z == 0.0f) {
        m_frontSlip = m_rearSlip = 0.0f;
    } else {
        const float az = std::fabs(v.Z);
        // Sideways speed at each axle is that of the body plus or minus the part from rotation;
        // its angle to the forward speed is the slip. Rolling backwards, the steering counts with
        // the other sign.
        const float base = std::atan((v.X + m_b * m_yawRate) / az);
        m_frontSlip = v.Z > 0.0f ? base - m_steeringAngle : base + m_steeringAngle;
        m_rearSlip = std::atan((v.X - m_c * m_yawRate) / az);
    }
    const float Nf = (m_load[0] + m_load[1]) * CarG;
    const float Nr = (m_load[2] + m_load[3]) * CarG;
    float kf = static_cast<float>(r.m_corneringFront);
    float kr = static_cast<float>(r.m_corneringRear);
    const float speed = std::fabs(m_CurrentSpeed);
    // Below 50 km/h the coefficient slides from -5 at 2 km/h to its full value: -29 becomes -17 at
    // 26 km/h. This keeps the force moderate where slip angles are jumpy.
    if (speed < 50.0f) {
        kf = -5.0f + (kf + 5.0f) * (speed - 2.0f) / 48.0f;
        kr = -5.0f + (kr + 5.0f) * (speed - 2.0f) / 48.0f;
    }
    const float ms = static_cast<float>(m_frameMs);
    // The coefficients are set for a step of about 16.6 ms. A step twice as long halves the force,
    // so the sideways push per step stays the same.
    float Yf = (kf * 16.6f / ms) * m_frontSlip * Nf;
    float Yr = (kr * 16.6f / ms) * m_rearSlip * Nr;
    // Cornering alone may ask for up to 1.25 times the grip; UpdateGrip then judges it together
    // with the lengthwise force.
    const float limitF = std::fabs(1.25f * Nf * m_frontGrip);
    const float limitR = std::fabs(1.25f * Nr * m_rearGrip);
    if (std::fabs(Yf) > limitF)
        Yf = CarSign(Yf) * limitF;
    if (std::fabs(Yr) > limitR)
        Yr = CarSign(Yr) * limitR;
    m_Qf.set(Yf * m_cosSteer, 0.0f, 0.0f);
    m_Qr.set(Yr, 0.0f, 0.0f);
}

// Compares the force each axle asks for with what it can hold and, when it asks too much, scales X
// and Z by a curve for the surface. The flags and slide amounts stay for the next step's traction
// and turning.
void CCarPhysicsComponent::UpdateGrip()
{
    m_frontSlide = m_rearSlide = 0.0f;
    m_stateFlags &= ~(FLAG_FRONT_SLIDE | FLAG_REAR_SLIDE);
    const float qf = CarSafeDiv(m_Ff.getLength(), (m_load[0] + m_load[1]) * CarG);
    // Sideways force counts for only 92 percent at the rear, so the rear axle breaks away a little
    // later in a corner.
    const float qr = CarSafeDiv(vector3df(m_Fr.X * 0.92f, m_Fr.Y, m_Fr.Z).getLength(), (m_load[2] + m_load[3]) * CarG);
    auto curveIndex = [](float ratio) { return std::min(std::max(CarToInt(ratio / 0.05f), 0), 19); };
    // When the two wheels stand on different surfaces, the higher number picks the curve for the
    // axle.
    auto surfaceOf = [this](int a, int b) {
        const int n = std::max(m_wheels[a].surface, m_wheels[b].surface);
        return std::min(std::max(n, 0), 11);
    };
    // Grip over demand: 0.9 against 1.2 gives 0.75, so the slide amount is 0.25. An axle with no
    // demand gets 1 and cannot slide.
    const float ratioF = qf == 0.0f ? 1.0f : m_frontGrip / qf;
    if (ratioF < 1.0f && !(m_stateFlags & FLAG_FRONT_AIR)) {
        m_stateFlags |= FLAG_FRONT_SLIDE;
        m_frontSlide = 1.0f - ratioF;
        const float factor = m_slideCurves[surfaceOf(0, 1)][curveIndex(ratioF)];
        m_Ff.X *= factor;
        m_Ff.Z *= factor;
    }
    const float ratioR = qr == 0.0f ? 1.0f : m_rearGrip / qr;
    if (ratioR < 1.0f && !(m_stateFlags & FLAG_REAR_AIR)) {
        m_rearSlide = 1.0f - ratioR;
        const float factor = m_slideCurves[surfaceOf(2, 3)][curveIndex(ratioR)];
        const float zBefore = m_Fr.Z;
        m_Fr.X *= factor;
        m_Fr.Z *= factor;
        m_stateFlags |= FLAG_REAR_SLIDE;
        // A rear slide of more than 15 percent starts a spin-out, which then lasts until
        // UpdatePhysics clears it.
        if (!(m_stateFlags & FLAG_SPIN_OUT) && m_rearSlide > 0.15f)
            m_stateFlags |= FLAG_SPIN_OUT | FLAG_REAR_SLIDE;
        // In a spin-out the rear keeps its full lengthwise force and loses another tenth sideways,
        // so the tail keeps swinging while the drive still works.
        if ((m_stateFlags & FLAG_SPIN_OUT) && factor > 0.0f) {
            m_Fr.Z = zBefore;
            m_Fr.X = m_Fr.X * 0.9f;
        }
    }
    // A front slide marks the rear as sliding too, while m_rearSlide keeps its own value. If that
    // is 0, the four-wheel-drive blend in UpdateTraction still ends up at the front-slide share.
    if (!(m_stateFlags & FLAG_SPIN_OUT) && (m_stateFlags & FLAG_FRONT_SLIDE))
        m_stateFlags |= FLAG_REAR_SLIDE;
}

void CCarPhysicsComponent::PostUpdatePhysics(int ms)
{
    // Metres a second into level units a second, and the step's move in level units.
    const vector3df& v = m_localVelocity;
    const float metre = LevelUnitsPerMetre();
    m_velocity = GetLocalVec(vector3df(metre * v.X, metre * v.Y, metre * v.Z));
    // The height is left out, since it comes from the wheels and not from integrating the vertical
    // speed.
    const vector3df d(m_dt * metre * v.X, 0.0f, m_dt * metre * v.Z);
    bool predicted = false;
    bool predictedHit = false;
    // The wall prediction has to run before the body moves; its result is kept to choose the
    // matching follow-up after the move.
    if (UseWallCollisionPrediction(d)) {
        predicted = true;
        predictedHit = UpdateWallCollisionPrediction(d, true);
    }
    SetPhysicRotation(vector3df(m_rotation.X, m_rotation.Y + m_dt * m_yawRate, m_rotation.Z));
    PhysicObject::UpdatePhysics();
    // Replaces whatever height the base step left with the mean wheel height from the ground pass.
    m_physicPosition.Y = m_groundHeight;
    m_collisionBody.m_position.Y = m_groundHeight;
    if (m_wallsTest) {
        if (predicted)
            UpdateWallCollisionPostPredition(predictedHit, m_collisionBody.m_lookAheadHit);
        else
            UpdateWallCollision(true);
    }
    UpdateGroundRotation();
    if (m_dt > 0.0f)
        m_prevDt = m_dt;

    const bool brake = (m_inputBits & INPUT_BRAKE) != 0;
    const bool reverse = (m_stateFlags & FLAG_REVERSE) != 0;
    // Standing still on the brake, or giving throttle in reverse, counts as stuck after 500 ms;
    // braking while rolling backwards needs 1500 ms. Any other step starts the count again.
    if ((m_wheelSpeed < 1.0f && std::fabs(m_CurrentSpeed) < 1.0f && brake) || (reverse && m_throttle > 0.0f)) {
        m_stuckTime += ms;
        m_stuck = m_stuckTime > 499;
    } else if (m_wheelSpeed < 0.0f && m_CurrentSpeed < 0.0f && brake) {
        m_stuckTime += ms;
        m_stuck = m_stuckTime > 1499;
    } else {
        m_stuckTime = 0;
        m_stuck = false;
    }
}

// Only requests a shift by setting m_pendingShift; UpdateThrottle counts it down and changes the
// gear.
void CCarPhysicsComponent::UpdateGearAuto()
{
    if (!IsUsable())
        return;
    const float speed = std::fabs(m_CurrentSpeed) * 0.2777778f;
    const float r = speed == 0.0f ? 0.0f : m_wheelSpeed / speed;
    // Wheels turning more than half again as fast as the ground give an engine speed that says
    // little about the car's speed, so no shift is planned then.
    if (m_pendingShift != 0 || r > 1.5f)
        return;
    const int g = m_gear;
    const int gears = static_cast<int>(m_rpmPerSpeed.size());
    // Shift points start with second gear at entry 0, so first never shifts down. The bound is
    // checked on m_downshift only; m_quickDownshift must be at least as long.
    if (g >= 2 && g - 2 < static_cast<int>(m_downshift.size())) {
        const int point = (m_inputBits & INPUT_BRAKE) ? m_quickDownshift[g - 2] : m_downshift[g - 2];
        if (m_rpm <= point) {
            m_pendingShift = -std::min(std::max(GetRecord()->m_shiftValue, 0), 60000);
            return;
        }
    }
    if (g < gears - 1 && m_throttle > 0.0f && m_rpm >= GetRecord()->m_values61[0])
        m_pendingShift = std::min(std::max(GetRecord()->m_shiftValue, 0), 60000);
}

// Limits the forward force to what the friction circle leaves beside the sideways force: with 5000
// N of grip and 3000 N sideways, 4000 N remain. It compares in newtons, so it needs m_Ff and m_Fr
// before UpdatePhysics divides them by mass.
void CCarPhysicsComponent::UpdateDrivingAids()
{
    const float mf = m_frontGrip * (m_load[0] + m_load[1]) * CarG;
    if (m_Ff.Z > 0.0f) {
        // The inner minimum keeps the root's argument from going negative when the sideways force
        // alone exceeds the grip.
        const float z = CarSign(m_Ff.Z) * std::sqrt(mf * mf - std::min(m_Ff.X * m_Ff.X, mf * mf));
        if (std::fabs(z) < std::fabs(m_Ff.Z))
            m_Ff.Z = z;
    }
    const float mr = m_rearGrip * (m_load[2] + m_load[3]) * CarG;
    if (m_Fr.Z > 0.0f) {
        const float z = CarSign(m_Fr.Z) * std::sqrt(mr * mr - std::min(m_Fr.X * m_Fr.X, mr * mr));
        if (std::fabs(z) < std::fabs(m_Fr.Z))
            m_Fr.Z = z;
    }
}
