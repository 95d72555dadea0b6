/*
 * Builds geometric regions, draws random points from them and tests points against them.
 * Constructors work out edges, squared radii, a basis across the axis and sizes once, so that
 * drawing and testing mostly combine stored values. Points in the box, cylinder and cone are a
 * base point plus stored vectors scaled by random draws. Under transform() the box and upright
 * cylinder are rebuilt from kept dimensions, and the sphere and blob take the matrix translation
 * as centre, so repeating a matrix changes nothing; the point, line and general cylinder move on
 * from where they are, so calls add up.
 */
#include "engine/ps/PDomain.h"

#include "platform/Rand.h"

#include <algorithm>
#include <cmath>

namespace vantry {
namespace ps {

namespace {

const f32 Pi = 3.1415927f;

// u and v across an axis: n = axis * sqrt(invSq); u = r - n (n.r), normalised; v = u x n.
void basisAcross(const core::vector3df& axis, f32 invSq, core::vector3df& u, core::vector3df& v)
{
    const core::vector3df n = axis * std::sqrt(invSq);
    // The helper must not be nearly parallel to n, or the projection below would leave almost
    // nothing to normalise. For axis (0, 4, 0), n is (0, 1, 0), u is (1, 0, 0) and v is (0, 0, 1).
    const core::vector3df r = std::fabs(n.X) > 0.999f ? core::vector3df(0, 1, 0)
                                                      : core::vector3df(1, 0, 0);
    u = r - n * n.dotProduct(r);
    u.normalize();
    v = u.crossProduct(n);
}

f32 inverseSquare(const core::vector3df& axis)
{
    const f32 sq = axis.getLengthSQ();
    // A zero axis gives 0 instead of a division by zero, so the axis fraction s in the within()
    // tests becomes 0.
    return sq != 0 ? 1.0f / sq : 0.0f;
}

} // namespace

core::vector3df transformPoint(const core::CMatrix4<f32>& m, const core::vector3df& p)
{
    core::vector3df out = p;
    m.transformVect(out);
    return out;
}

core::vector3df transformDirection(const core::CMatrix4<f32>& m, const core::vector3df& d)
{
    core::vector3df out = d;
    m.rotateVect(out);
    return out;
}

// Point --------------------------------------------------------------------------------------

bool PDPoint::within(const core::vector3df& q) const
{
    return q.X == P.X && q.Y == P.Y && q.Z == P.Z;
}

core::vector3df PDPoint::generate(PSRandom&) const { return P; }

void PDPoint::transform(const core::CMatrix4<f32>& m) { P += m.getTranslation(); }

// Line ---------------------------------------------------------------------------------------

PDLine::PDLine(const core::vector3df& p0, const core::vector3df& p1)
    : P0(p0), Vec(p1 - p0), UnitDir(Vec)
{
    const f32 sq = Vec.getLengthSQ();
    // A line of length 0 keeps the zero Vec as its UnitDir.
    if (sq != 0)
        UnitDir = Vec / std::sqrt(sq);
    Length = f32(std::sqrt(f64(sq)));
}

bool PDLine::within(const core::vector3df& q) const
{
    // A line of length 0 contains nothing (the test would divide by zero).
    if (!(Length > 0))
        return false;
    const core::vector3df t = q - P0;
    const f32 len = f32(std::sqrt(f64(t.getLengthSQ())));
    return std::fabs(t.dotProduct(UnitDir) - len) / Length < 1e-7f;
}

core::vector3df PDLine::generate(PSRandom& random) const { return P0 + Vec * random.Randf(); }

void PDLine::transform(const core::CMatrix4<f32>& m)
{
    P0 = transformPoint(m, P0);
    Vec = transformDirection(m, Vec);
    UnitDir = transformDirection(m, UnitDir);
}

// Box ----------------------------------------------------------------------------------------

PDBox::PDBox(const core::vector3df& a, const core::vector3df& b)
    : P0(std::min(a.X, b.X), std::min(a.Y, b.Y), std::min(a.Z, b.Z)),
      P1(std::max(a.X, b.X), std::max(a.Y, b.Y), std::max(a.Z, b.Z))
{
    Dif = P1 - P0;
    // Extents keeps the original edges for transform(), which overwrites Dif and the corners but
    // not Extents.
    Extents = Dif;
    setEdges();
    Size = Dif.X + Dif.Y + Dif.Z;
}

PDBox::PDBox(f32 sx, f32 sy, f32 sz)
    : P0(-sx / 2, -sy / 2, -sz / 2), P1(sx / 2, sy / 2, sz / 2), Dif(sx, sy, sz)
{
    Extents = Dif;
    setEdges();
    Size = sx + sy + sz;
}

void PDBox::setEdges()
{
    U = core::vector3df(Extents.X, 0, 0);
    V = core::vector3df(0, Extents.Y, 0);
    W = core::vector3df(0, 0, Extents.Z);
}

bool PDBox::within(const core::vector3df& q) const
{
    return q.X >= P0.X && q.X <= P1.X && q.Y >= P0.Y && q.Y <= P1.Y && q.Z >= P0.Z && q.Z <= P1.Z;
}

core::vector3df PDBox::generate(PSRandom& random) const
{
    // Separate statements fix the order of the draws; C++ leaves the order open for calls inside
    // one sum, and the same seed could then give other points.
    const f32 r1 = random.Randf();
    const f32 r2 = random.Randf();
    const f32 r3 = random.Randf();
    return P0 + U * r1 + V * r2 + W * r3;
}

void PDBox::transform(const core::CMatrix4<f32>& m)
{
    // Rebuilding starts from a box about the origin: edges 2, 4, 6 give corners (-1, -2, -3) and
    // (1, 2, 3) before m. The centre therefore lands on the translation of m, wherever the box
    // stood before.
    const core::vector3df half = Extents * 0.5f;
    P0 = transformPoint(m, -half);
    P1 = transformPoint(m, half);
    U = transformDirection(m, core::vector3df(Extents.X, 0, 0));
    V = transformDirection(m, core::vector3df(0, Extents.Y, 0));
    W = transformDirection(m, core::vector3df(0, 0, Extents.Z));
    Dif = P1 - P0;
}

// Radii --------------------------------------------------------------------------------------

void SPDRadii::set(f32 r0, f32 r1)
{
    // The radii may come in either order: 2 and 5 give Outer 5, Inner 2 and Dif 3.
    Outer = std::max(r0, r1);
    Inner = std::min(r0, r1);
    OuterSq = Outer * Outer;
    InnerSq = Inner * Inner;
    Dif = Outer - Inner;
    ThinShell = Outer == Inner;
}

// Cylinder -----------------------------------------------------------------------------------

PDCylinder::PDCylinder(const core::vector3df& e0, const core::vector3df& e1, f32 r0, f32 r1)
{
    R.set(r0, r1);
    setAxis(e0, e1 - e0);
    const f32 len = Axis.getLength();
    // Equal radii would make the volume 0, so a shell is measured by its side area instead.
    Size = R.ThinShell ? 2 * Pi * R.Outer * len : Pi * (R.OuterSq - R.InnerSq) * len;
}

PDCylinder::PDCylinder(f32 h, f32 r) : Height(h), Upright(true)
{
    R.set(r, 0);
    // For a zero radius set() raises the shell flag, and it would file a negative one under Inner;
    // these assignments keep r as Outer and the cylinder solid.
    R.Outer = r;
    R.Inner = 0;
    R.OuterSq = r * r;
    R.InnerSq = 0;
    R.Dif = r;
    R.ThinShell = false;
    setAxis(core::vector3df(0, -h / 2, 0), core::vector3df(0, h, 0));
    Size = std::sqrt(h * h) * Pi * r * r;
}

void PDCylinder::setAxis(const core::vector3df& base, const core::vector3df& axis)
{
    Apex = base;
    Axis = axis;
    // basisAcross() needs this value to bring the axis to unit length, so it is computed first.
    RadiusDiffInvSq = inverseSquare(axis);
    basisAcross(Axis, RadiusDiffInvSq, U, V);
}

bool PDCylinder::within(const core::vector3df& q) const
{
    const core::vector3df x = q - Apex;
    // s is the fraction of the way along the axis: with Axis (0, 4, 0) and x (1, 3, 0) it is 12 /
    // 16 = 0.75, and what remains across the axis is (1, 0, 0).
    const f32 s = x.dotProduct(Axis) * RadiusDiffInvSq;
    if (s < 0 || s > 1)
        return false;
    const f32 o = (x - Axis * s).getLengthSQ();
    return o >= R.InnerSq && o <= R.OuterSq;
}

core::vector3df PDCylinder::generate(PSRandom& random) const
{
    const f32 r1 = random.Randf();
    const f32 theta = 2 * Pi * random.Randf();
    // A shell has Dif 0 but still uses up this draw, so a cylinder point takes three draws in
    // either case.
    const f32 rho = R.Inner + random.Randf() * R.Dif;
    return Apex + Axis * r1 + U * (rho * std::cos(theta)) + V * (rho * std::sin(theta));
}

void PDCylinder::transform(const core::CMatrix4<f32>& m)
{
    // Starting again from Height keeps earlier matrices from piling up on an upright cylinder.
    if (Upright)
        setAxis(core::vector3df(0, -Height / 2, 0), core::vector3df(0, Height, 0));
    Apex = transformPoint(m, Apex);
    Axis = transformDirection(m, Axis);
    U = transformDirection(m, U);
    V = transformDirection(m, V);
}

// Cone ---------------------------------------------------------------------------------------

PDCone::PDCone(const core::vector3df& apex, const core::vector3df& baseCentre, f32 r0, f32 r1)
    : Apex(apex), Axis(baseCentre - apex)
{
    R.set(r0, r1);
    InvAxisSq = inverseSquare(Axis);
    basisAcross(Axis, InvAxisSq, U, V);
    const f32 len = Axis.getLength();
    // The shell size is the slanted side without the base: radius 3 and length 4 give Pi * 3 * 5.
    // The solid size is the outer cone less the inner one.
    Size = R.ThinShell ? Pi * R.Outer * std::sqrt(len * len + R.OuterSq)
                       : (Pi / 3) * len * (R.OuterSq - R.InnerSq);
}

bool PDCone::within(const core::vector3df& q) const
{
    const core::vector3df x = q - Apex;
    const f32 s = x.dotProduct(Axis) * InvAxisSq;
    if (s < 0 || s > 1)
        return false;
    const f32 o = (x - Axis * s).getLengthSQ();
    // The radii apply at the base and shrink with s towards the apex: halfway along, an Outer of 2
    // allows a distance of 1.
    return o >= (s * R.Inner) * (s * R.Inner) && o <= (s * R.Outer) * (s * R.Outer);
}

core::vector3df PDCone::generate(PSRandom& random) const
{
    const f32 r1 = random.Randf();
    const f32 theta = 2 * Pi * random.Randf();
    // Scaling by r1, the same fraction that places the point along the axis, keeps the point
    // inside the narrowing section.
    const f32 rho = (R.Inner + random.Randf() * R.Dif) * r1;
    return Apex + Axis * r1 + U * (rho * std::cos(theta)) + V * (rho * std::sin(theta));
}

// Sphere -------------------------------------------------------------------------------------

PDSphere::PDSphere(const core::vector3df& c, f32 r0, f32 r1) : Centre(c)
{
    R.set(r0, r1);
    Size = R.ThinShell ? 4 * Pi * R.OuterSq
                       : (4 * Pi / 3) * (R.OuterSq * R.Outer - R.InnerSq * R.Inner);
}

bool PDSphere::within(const core::vector3df& q) const
{
    const f32 e = (q - Centre).getLengthSQ();
    return e >= R.InnerSq && e <= R.OuterSq;
}

core::vector3df PDSphere::generate(PSRandom& random) const
{
    core::vector3df d;
    // Only draws inside the ball of radius 0.5 are kept (0.25 is its square), because normalising
    // points from a whole cube would favour its corners. (0.4, 0.4, 0.4) has squared length 0.48
    // and is drawn again, so the number of draws varies.
    do {
        const f32 x = random.Randf() - 0.5f;
        const f32 y = random.Randf() - 0.5f;
        const f32 z = random.Randf() - 0.5f;
        d = core::vector3df(x, y, z);
    } while (d.getLengthSQ() > 0.25f);
    d.normalize();
    // A shell returns before the radius draw, so it uses one draw fewer than a thick sphere.
    if (R.ThinShell)
        return Centre + d * R.Outer;
    return Centre + d * (R.Inner + random.Randf() * R.Dif);
}

void PDSphere::transform(const core::CMatrix4<f32>& m) { Centre = m.getTranslation(); }

// Blob ---------------------------------------------------------------------------------------

PDBlob::PDBlob(const core::vector3df& c, f32 sigma) : Centre(c), Sigma(sigma)
{
    // The small term keeps a sigma of 0 from dividing by zero below.
    const f64 s = f64(sigma) + 1e-12;
    // These are the factors of the one-dimensional normal density, taken over distance: sigma 2
    // gives -0.125 in the exponent and about 0.2 in front.
    ScaleExp = f32(-0.5 / (s * s));
    ScaleNorm = f32(0.3989423 / s);
}

bool PDBlob::within(const core::vector3df& q) const
{
    const f32 e = (q - Centre).getLengthSQ();
    const f32 k = f32(platform::Rand() & 0x7FFF);
    // The constant is 1 / 32767 and brings k to 0..1. With sigma 1 the centre has density 0.399
    // and passes for about 40% of the values of k; a density above 1 passes for all of them.
    return std::exp(e * ScaleExp) * ScaleNorm > k * 3.0518509e-05f;
}

core::vector3df PDBlob::generate(PSRandom& random) const
{
    f32 g[4];
    // The polar method yields two normal values a pass, so two passes cover the three coordinates
    // and g[3] goes unused.
    for (int pass = 0; pass < 2; ++pass) {
        f32 a, b, s;
        do {
            a = 2 * random.Randf() - 1;
            b = 2 * random.Randf() - 1;
            s = a * a + b * b;
        } while (s > 1 || s == 0);
        const f32 f = std::sqrt(-2 * std::log(s) / s);
        g[2 * pass] = f * a;
        g[2 * pass + 1] = f * b;
    }
    // Sigma is used here without the small term, so a sigma of 0 puts the point on Centre.
    return Centre + core::vector3df(g[0], g[1], g[2]) * Sigma;
}

void PDBlob::transform(const core::CMatrix4<f32>& m) { Centre = m.getTranslation(); }

} // namespace ps
} // namespace vantry
