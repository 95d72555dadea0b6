/*
 * Moves a node at constant speed between two points. recalculateImidiateValues turns the end
 * points and the duration into a unit vector and a distance per millisecond, and animateNode
 * scales these by the elapsed time. The derived values are not saved, so they must be recalculated
 * after any change to Start, End or TimeForWay.
 */
#include "engine/scene/CSceneNodeAnimatorFlyStraight.h"

#include "engine/io/IAttributes.h"
#include "engine/scene/ISceneNode.h"

#include <cmath>

namespace vantry {
namespace scene {

CSceneNodeAnimatorFlyStraight::CSceneNodeAnimatorFlyStraight(const core::vector3df& start,
                                                             const core::vector3df& end,
                                                             u32 timeForWay, bool loop,
                                                             u32 startTime)
    : Start(start), End(end), Vector(0, 0, 0), WayLength(0.0f), TimeFactor(0.0f),
      StartTime(startTime), TimeForWay(timeForWay), Loop(loop)
{
    recalculateImidiateValues();
}

// From (0, 0, 0) to (10, 0, 0) in 2000 ms, Vector is (1, 0, 0), WayLength 10 and TimeFactor 0.005.
void CSceneNodeAnimatorFlyStraight::recalculateImidiateValues()
{
    Vector = End - Start;
    const f64 x = Vector.X, y = Vector.Y, z = Vector.Z;
    WayLength = f32(std::sqrt(x * x + y * y + z * z));
    // Equal end points leave a zero vector, which has no direction to normalise; the node then
    // stays at Start.
    if (Vector.getLengthSQ() != 0.0f)
        Vector.normalize();
    // A way of no time has no speed; animateNode puts the node at the end instead.
    TimeFactor = TimeForWay != 0 ? WayLength / f32(TimeForWay) : 0.0f;
}

void CSceneNodeAnimatorFlyStraight::animateNode(ISceneNode* node, u32 timeMs)
{
    if (!node)
        return;
    const u32 elapsed = timeMs - StartTime;
    if (TimeForWay == 0 || (!Loop && elapsed >= TimeForWay)) {
        node->setPosition(End);
        return;
    }
    // TimeForWay is not 0 here, so fmod is defined. In the example of 2000 ms for 10 units, 500 ms
    // gives 2.5 units, a looping 2500 ms gives 2.5 again, and exactly 2000 ms is back at Start.
    const f32 f = std::fmod(f32(elapsed), f32(TimeForWay));
    node->setPosition(core::vector3df(Start.X + TimeFactor * (f * Vector.X),
                                      Start.Y + TimeFactor * (f * Vector.Y),
                                      Start.Z + TimeFactor * (f * Vector.Z)));
}

void CSceneNodeAnimatorFlyStraight::serializeAttributes(io::IAttributes* out,
                                                        io::SAttributeReadWriteOptions*) const
{
    out->addVector3d("Start", Start, false);
    out->addVector3d("End", End, false);
    // Durations above the signed range are written as negative numbers, and the cast back to u32
    // on reading restores them.
    out->addInt("TimeForWay", s32(TimeForWay), false);
    out->addBool("Loop", Loop, false);
}

void CSceneNodeAnimatorFlyStraight::deserializeAttributes(io::IAttributes* in,
                                                          io::SAttributeReadWriteOptions*)
{
    Start = in->getVector3d("Start");
    End = in->getVector3d("End");
    TimeForWay = u32(in->getInt("TimeForWay"));
    Loop = in->getBool("Loop");
    // Needed because the speed and direction still belong to the old values; StartTime is kept.
    recalculateImidiateValues();
}

ISceneNodeAnimator* CSceneNodeAnimatorFlyStraight::createClone()
{
    return new CSceneNodeAnimatorFlyStraight(Start, End, TimeForWay, Loop, StartTime);
}

} // namespace scene
} // namespace vantry
