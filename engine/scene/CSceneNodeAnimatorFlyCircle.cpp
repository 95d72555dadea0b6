/*
 * Places a node on a circle spanned by two perpendicular unit axes. init derives AxisU and AxisV
 * from Direction, and animateNode only combines them with the cosine and sine of the elapsed
 * angle. The axes are not saved, so init has to run again whenever Direction changes, as the
 * constructor and deserializeAttributes do.
 */
#include "engine/scene/CSceneNodeAnimatorFlyCircle.h"

#include "engine/io/IAttributes.h"
#include "engine/scene/ISceneNode.h"

#include <cmath>

namespace vantry {
namespace scene {

namespace {

// A zero vector stays as it is, which avoids a division by zero.
void normaliseIfNonZero(core::vector3df& v)
{
    const f32 lengthSq = v.getLengthSQ();
    if (lengthSq != 0.0f) {
        const f32 inverse = 1.0f / std::sqrt(lengthSq);
        v.X *= inverse;
        v.Y *= inverse;
        v.Z *= inverse;
    }
}

} // namespace

CSceneNodeAnimatorFlyCircle::CSceneNodeAnimatorFlyCircle(u32 startTime,
                                                         const core::vector3df& centre,
                                                         f32 radius, f32 speed,
                                                         const core::vector3df& direction)
    : Centre(centre), Direction(direction), AxisU(0, 0, 0), AxisV(0, 0, 0), Radius(radius),
      Speed(speed), StartTime(startTime)
{
    init();
}

// AxisV is the direction crossed with the X axis, or with the Y axis if the direction has no Y
// part; the factor 50 vanishes in the normalising. Direction (0, 1, 0) gives AxisV (0, 0, -1) and
// AxisU (-1, 0, 0), so the node starts at Centre minus Radius along X.
void CSceneNodeAnimatorFlyCircle::init()
{
    normaliseIfNonZero(Direction);
    const core::vector3df& d = Direction;
    // Crossed with a fixed axis that is not parallel to the direction.
    if (d.Y != 0.0f)
        AxisV = core::vector3df(0.0f, 50.0f * d.Z, -50.0f * d.Y);
    else
        AxisV = core::vector3df(-50.0f * d.Z, 0.0f, 50.0f * d.X);
    normaliseIfNonZero(AxisV);
    const core::vector3df& v = AxisV;
    AxisU = core::vector3df(d.Y * v.Z - d.Z * v.Y, d.Z * v.X - d.X * v.Z, d.X * v.Y - d.Y * v.X);
    normaliseIfNonZero(AxisU);
}

void CSceneNodeAnimatorFlyCircle::animateNode(ISceneNode* node, u32 timeMs)
{
    if (!node)
        return;
    // The unsigned difference stays right when the clock wraps. A speed of 0.001 gives a quarter
    // turn after about 1571 ms.
    const f32 t = f32(u32(timeMs - StartTime)) * Speed;
    const f32 c = std::cos(t), s = std::sin(t);
    node->setPosition(core::vector3df(Centre.X + Radius * (c * AxisU.X + s * AxisV.X),
                                      Centre.Y + Radius * (c * AxisU.Y + s * AxisV.Y),
                                      Centre.Z + Radius * (c * AxisU.Z + s * AxisV.Z)));
}

void CSceneNodeAnimatorFlyCircle::serializeAttributes(io::IAttributes* out,
                                                      io::SAttributeReadWriteOptions*) const
{
    out->addVector3d("Center", Centre, false);
    out->addFloat("Radius", Radius, false);
    out->addFloat("Speed", Speed, false);
    out->addVector3d("Direction", Direction, false);
}

void CSceneNodeAnimatorFlyCircle::deserializeAttributes(io::IAttributes* in,
                                                        io::SAttributeReadWriteOptions*)
{
    Centre = in->getVector3d("Center");
    Radius = in->getFloat("Radius");
    Speed = in->getFloat("Speed");
    Direction = in->getVector3d("Direction");
    // The start time is not an attribute, so a loaded circle counts its angle from time 0.
    StartTime = 0;
    const f32 tolerance = 0.000001f;
    // A direction of almost zero gives no usable plane, and a zero one would leave both axes zero
    // and the node at the centre. The Y axis, a horizontal circle, replaces it.
    if (std::fabs(Direction.X) <= tolerance && std::fabs(Direction.Y) <= tolerance &&
        std::fabs(Direction.Z) <= tolerance)
        Direction = core::vector3df(0, 1, 0);
    init();
}

ISceneNodeAnimator* CSceneNodeAnimatorFlyCircle::createClone()
{
    // With the same start time the copy runs in phase with this animator.
    return new CSceneNodeAnimatorFlyCircle(StartTime, Centre, Radius, Speed, Direction);
}

} // namespace scene
} // namespace vantry
