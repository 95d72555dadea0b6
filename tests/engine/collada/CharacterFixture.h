// The walking character's joints and hand values shared by the character and skinned-mesh
// tests: a joint node found by unique and scope id, and where each joint carries a bind-pose
// point at a frame of the walk (in double precision, from the walk's own definition).
#pragma once

#include "engine/scene/CEmptySceneNode.h"

#include <cmath>
#include <string>

namespace ov {
namespace test {

class CJoint : public vantry::scene::CEmptySceneNode
{
public:
    CJoint(const char* uid, vantry::f32 y) : vantry::scene::CEmptySceneNode(-1), m_uid(uid)
    {
        setPosition(vantry::core::vector3df(0, y, 0));
    }
    const char* getUID() const override { return m_uid.c_str(); }
    const char* getScopeID() const override { return m_uid.c_str(); }

private:
    std::string m_uid;
};

struct SVec
{
    double x, y, z;
};

// The engine's rotation matrices of the walk's quaternions (element 4c + r is row r of column
// c, built from (x, y, z, w) as the scene node does): about x, y' = c y + s z, z' = -s y + c z;
// about z, x' = c x + s y, y' = -s x + c y.
inline SVec TurnX(double radians, SVec p)
{
    const double c = std::cos(radians), s = std::sin(radians);
    return {p.x, c * p.y + s * p.z, -s * p.y + c * p.z};
}
inline SVec TurnZ(double radians, SVec p)
{
    const double c = std::cos(radians), s = std::sin(radians);
    return {c * p.x + s * p.y, -s * p.x + c * p.y, p.z};
}

// Where joint j (0 hip, 1 knee, 2 foot) carries a bind-pose point at walk frame f.
inline SVec JointMap(int j, double f, SVec p)
{
    const double hipX = 0.01 * f;
    const double knee = f * 3.14159265358979 / 180.0;
    const double foot = -0.5 * knee;
    if (j == 0)
        return {p.x + hipX, p.y, p.z};
    if (j == 1) {
        const SVec r = TurnX(knee, {p.x, p.y - 1.0, p.z});
        return {hipX + r.x, 1.0 + r.y, r.z};
    }
    const SVec inFoot = TurnZ(foot, p);
    const SVec r = TurnX(knee, {inFoot.x, inFoot.y - 1.0, inFoot.z});
    return {hipX + r.x, 1.0 + r.y, r.z};
}

// A character vertex skinned by hand at frame f: its record's four joints with the weights
// 0.5, 0.25, 0.125 and 0.125 that every vertex of the character has.
inline SVec SkinnedByHand(const unsigned char* record, double f, SVec p)
{
    const double weights[4] = {0.5, 0.25, 0.125, 0.125};
    SVec sum = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const SVec q = JointMap(record[k], f, p);
        sum.x += weights[k] * q.x;
        sum.y += weights[k] * q.y;
        sum.z += weights[k] * q.z;
    }
    return sum;
}

} // namespace test
} // namespace ov
