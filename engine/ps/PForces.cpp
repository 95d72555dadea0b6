/*
 * Advances particles under gravity, wind and deflectors, one time step per call. Gravity and wind
 * get direction and strength at each particle from forceFieldAt; gravity adds the push to the
 * velocity, while wind shifts the position and leaves the velocity alone. The deflector tests the
 * path of this step against a rectangle and, on a hit, replaces both position and velocity. It
 * keeps its transform from one step for the next, so its calls must follow the steps in order.
 */
#include "engine/ps/PForces.h"

#include "platform/Rand.h"

#include <cmath>

namespace vantry {
namespace ps {

namespace {

core::vector3df row(const core::CMatrix4<f32>& m, int r)
{
    return core::vector3df(m[4 * r], m[4 * r + 1], m[4 * r + 2]);
}

} // namespace

// A non-zero type pulls toward the translation of m and fades with the distance r; type 0 pushes
// along row 2 and fades with the distance from the plane through that translation. With strength
// 0.01 and no decay k is 10, so gravity with dt 0.1 changes the velocity by 1.
SForceField forceFieldAt(const core::CMatrix4<f32>& m, f32 strength, f32 decay, u32 type,
                         const core::vector3df& p)
{
    SForceField f;
    const f32 k = 1000.0f * strength;
    const core::vector3df origin = m.getTranslation();
    if (type != 0) {
        f.Direction = origin - p;
        const f32 r = f32(std::sqrt(f64(f.Direction.getLengthSQ())));
        // At the source itself the direction stays zero: no push, and no division by zero.
        if (r != 0)
            f.Direction /= r;
        f.Strength = decay > 0 ? k * std::exp(-decay * r) : k;
    } else {
        f.Direction = row(m, 2);
        if (f.Direction.getLength() != 0)
            f.Direction.normalize();
        f.Strength = decay > 0 ? k * std::exp(-decay * std::fabs((p - origin).dotProduct(f.Direction)))
                               : k;
    }
    return f;
}

template <class T>
void PGravity::apply(T* first, T* last, f32 dt)
{
    const Block& b = *Params;
    const core::CMatrix4<f32>& m = b.matrix();
    for (T* p = first; p != last; ++p) {
        const SForceField f = forceFieldAt(m, b.strength, b.decay, b.type, p->Position);
        p->Velocity += f.Direction * (f.Strength * dt);
    }
}

template <class T>
void PWind::apply(T* first, T* last, f32 dt)
{
    const Block& b = *Params;
    const core::CMatrix4<f32>& m = b.matrix();
    // Turbulence draws from the 15-bit platform generator, scaled to [0, 1].
    const f32 toUnit = 3.051851e-05f;
    for (T* p = first; p != last; ++p) {
        const SForceField f = forceFieldAt(m, b.strength, b.decay, b.type, p->Position);
        core::vector3df w = f.Direction * (f.Strength * dt);
        if (b.turbulence > 0) {
            const f32 ux = f32(platform::Rand()) * toUnit;
            const f32 uy = f32(platform::Rand()) * toUnit;
            const f32 uz = f32(platform::Rand()) * toUnit;
            const f32 amount = b.turbulence * (b.frequency * dt);
            w += core::vector3df(amount * ux, amount * uy, amount * uz);
        }
        p->Position += w * dt;
    }
}

f32 PDeflector::GetFrictionCoefficient(f32 friction, f32 a, f32 b, f32 time)
{
    if (friction == 0)
        return 1.0f;
    // Has to precede the logarithm below, which is not finite for 1 - friction = 0.
    if (friction == 1)
        return 0.0f;
    if (a >= 0.07f * b)
        return 1 - friction;
    const f32 slide = std::exp(time * std::log(1 - friction));
    if (a < 0.035f * b)
        return slide;
    // Blends linearly between sliding (a below 0.035 b) and a full impact (a from 0.07 b), so the
    // factor has no jump. For friction 0.5, time 0.02 and a = 0.0525 b, lambda is 0.5 and the
    // result 0.5 * 0.986 + 0.5 * 0.5 = 0.743.
    const f32 lambda = (a / b) / 0.035f - 1;
    return (1 - lambda) * slide + lambda * (1 - friction);
}

template <class T>
void PDeflector::apply(T* first, T* last, f32 dt, PSRandom& random)
{
    const Block& b = *Params;
    const core::CMatrix4<f32>& m = b.matrix();
    core::vector3df n = row(m, 2);
    if (n.getLength() != 0)
        n.normalize();
    const core::vector3df x = row(m, 0);
    const core::vector3df y = -row(m, 1);
    const core::vector3df origin = m.getTranslation();
    const f32 halfLength = 0.5f * f32(std::sqrt(f64(row(m, 1).getLengthSQ()))) * b.length;
    const f32 halfWidth = 0.5f * row(m, 0).getLength() * b.width;
    const f32 spread = b.bounce * b.variation;
    const core::vector3df prevX = row(Previous, 0);
    const core::vector3df prevY = -row(Previous, 1);
    const core::vector3df prevOrigin = Previous.getTranslation();

    for (T* p = first; p != last; ++p) {
        const core::vector3df s = p->Velocity * dt;
        const f32 den = s.dotProduct(n);
        if (den == 0)
            continue;
        // The fraction of this step at which the path meets the plane. A particle 2 in front with
        // s.n = -4 gives -2 / -4 = 0.5; the negated test below also rejects NaN.
        const f32 t = (origin - p->Position).dotProduct(n) / den;
        if (!(t > 0 && t <= 1))
            continue;
        const core::vector3df h = p->Position + s * t - origin;
        // A zero-sized deflector divides by zero: the quotient is not finite and fails the tests.
        const f32 u = y.dotProduct(h) / halfLength;
        if (!(u >= -1 && u <= 1))
            continue;
        const f32 w = x.dotProduct(h) / halfWidth;
        if (!(w >= -1 && w <= 1))
            continue;
        const f32 bounce = spread != 0 ? b.bounce + spread * (random.Randf() - 0.5f) : b.bounce;
        const core::vector3df v = p->Velocity;
        const f32 vn = -v.dotProduct(n);
        const core::vector3df vt = v + n * vn;
        const f32 a = vn * bounce;
        const f32 f = GetFrictionCoefficient(b.friction, a, f32(std::sqrt(f64(vt.getLengthSQ()))),
                                             (1 - t) * dt);
        core::vector3df out = vt * f + n * a;
        if (b.chaos > 0) {
            const f32 range = b.chaos * 180.0f;
            out.rotateXYBy(-range / 2 + random.Randf() * range);
            out.rotateYZBy(-range / 2 + random.Randf() * range);
            out.rotateXZBy(-range / 2 + random.Randf() * range);
            // The random turns can point the particle into the surface; mirroring the normal part
            // (-3 becomes 3) sends it out again.
            const f32 along = out.dotProduct(n);
            if (along < 0)
                out -= n * (2 * along);
        }
        const core::vector3df hit = h + origin;
        // Finds where the hit point lay one step ago by putting u and w through Previous. With
        // axis rows of length 1, a deflector at rest adds nothing.
        if (b.inheritVelocity > 0) {
            const core::vector3df before =
                prevOrigin + prevY * (u * halfLength) + prevX * (w * halfWidth);
            out += (hit - before) * b.inheritVelocity;
        }
        p->Position = hit + n * 0.3f;
        p->Velocity = out;
    }
    // Runs even for an empty range, so the next step compares against this transform and not an
    // older one.
    Previous = m;
}

// The template bodies live here, so a further particle type needs its own instantiations to link.
template void PGravity::apply<SParticle>(SParticle*, SParticle*, f32);
template void PGravity::apply<VNPSParticle>(VNPSParticle*, VNPSParticle*, f32);
template void PWind::apply<SParticle>(SParticle*, SParticle*, f32);
template void PWind::apply<VNPSParticle>(VNPSParticle*, VNPSParticle*, f32);
template void PDeflector::apply<SParticle>(SParticle*, SParticle*, f32, PSRandom&);
template void PDeflector::apply<VNPSParticle>(VNPSParticle*, VNPSParticle*, f32, PSRandom&);

} // namespace ps
} // namespace vantry
