#include "engine/scene/CSceneNodeAnimatorFollowSpline.h"

#include "engine/io/IAttributes.h"
#include "engine/scene/AnimatorAttributes.h"
#include "engine/scene/ISceneNode.h"

#include <cmath>
#include <string>

namespace vantry {
namespace scene {

CSceneNodeAnimatorFollowSpline::CSceneNodeAnimatorFollowSpline(
    u32 startTime, const std::vector<core::vector3df>& points, f32 speed, f32 tightness)
    : Points(points), Speed(speed), Tightness(tightness), StartTime(startTime)
{
}

void CSceneNodeAnimatorFollowSpline::animateNode(ISceneNode* node, u32 timeMs)
{
    const s32 n = s32(Points.size());
    if (!node || n == 0)
        return;
    if (n == 1) {
        node->setPosition(Points[0]);
        return;
    }
    const f32 dt = f32(u32(timeMs - StartTime)) * Speed * 0.001f;
    // A speed from a file can make the time infinite or not a number: no segment holds it, so
    // the node keeps its place (and no such value is converted to an integer).
    if (!std::isfinite(dt))
        return;
    const f32 whole = std::floor(dt);
    const f32 u = dt - whole;
    // Times far beyond the 32-bit range of segments (or a huge speed) wrap instead of
    // overflowing the integer conversion.
    const f64 segments = std::fmod(f64(whole), f64(n));
    const s32 k = s32(segments < 0 ? segments + n : segments) % n;
    auto wrap = [n](s32 i) { return i < 0 ? i + n : (i >= n ? i - n : i); };
    const core::vector3df& p0 = Points[u32(wrap(k - 1))];
    const core::vector3df& p1 = Points[u32(wrap(k))];
    const core::vector3df& p2 = Points[u32(wrap(k + 1))];
    const core::vector3df& p3 = Points[u32(wrap(k + 2))];
    const core::vector3df t1 = (p2 - p0) * Tightness;
    const core::vector3df t2 = (p3 - p1) * Tightness;
    const f32 u2 = u * u, u3 = u2 * u;
    const f32 h1 = 2.0f * u3 - 3.0f * u2 + 1.0f;
    const f32 h2 = 3.0f * u2 - 2.0f * u3;
    const f32 h3 = u3 - 2.0f * u2 + u;
    const f32 h4 = u3 - u2;
    node->setPosition(p1 * h1 + p2 * h2 + t1 * h3 + t2 * h4);
}

void CSceneNodeAnimatorFollowSpline::serializeAttributes(
    io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    out->addFloat("Speed", Speed, false);
    out->addFloat("Tightness", Tightness, false);
    const u32 n = u32(Points.size());
    // Editors get one empty entry to fill in.
    const u32 count = writesEditorEntries(options) ? n + 1 : n;
    for (u32 i = 0; i < count; ++i) {
        const core::vector3df value = i < n ? Points[i] : core::vector3df(0, 0, 0);
        out->addVector3d(indexedAttributeName("Point", i + 1).c_str(), value, false);
    }
}

void CSceneNodeAnimatorFollowSpline::deserializeAttributes(
    io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    Speed = in->getFloat("Speed");
    Tightness = in->getFloat("Tightness");
    Points.clear();
    // The one-byte index repeats after 255 names, so reading stops there.
    for (u32 j = 1; j <= 255; ++j) {
        const std::string name = indexedAttributeName("Point", j);
        if (!in->existsAttribute(name.c_str()))
            break;
        Points.push_back(in->getVector3d(name.c_str()));
    }
    if (writesEditorEntries(options)) {
        for (int pass = 0; pass < 2; ++pass)
            if (Points.size() > 2 && Points.back() == core::vector3df(0, 0, 0))
                Points.pop_back();
    }
}

ISceneNodeAnimator* CSceneNodeAnimatorFollowSpline::createClone()
{
    return new CSceneNodeAnimatorFollowSpline(StartTime, Points, Speed, Tightness);
}

} // namespace scene
} // namespace vantry
