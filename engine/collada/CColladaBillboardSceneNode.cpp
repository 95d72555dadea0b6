#include "engine/collada/CColladaBillboardSceneNode.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/SceneVectors.h"
#include "engine/core/quaternion.h"

#include <algorithm>
#include <cmath>

namespace vantry {
namespace collada {

namespace {

using core::vector3df;
using scene::normalised;

// The matrix that maps the X, Y and Z axes to x, y and z.
core::matrix4 frame(const vector3df& x, const vector3df& y, const vector3df& z)
{
    core::matrix4 m;
    const vector3df axes[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        m[4 * c] = axes[c].X;
        m[4 * c + 1] = axes[c].Y;
        m[4 * c + 2] = axes[c].Z;
    }
    m.setIdentityFlag(false);
    return m;
}

vector3df direction(const core::matrix4& m, const f32* v)
{
    vector3df out(v[0], v[1], v[2]);
    m.rotateVect(out);
    return out;
}

} // namespace

CBillboardSceneNode::CBillboardSceneNode(const CColladaDatabase& db, const SNode* node)
    : CSceneNode(db, node)
{
    if (node && db.isValid())
        Billboard = db.getFile().get(res::ptr<SBillboard>{node->billboard.off});
}

void CBillboardSceneNode::updateAbsolutePosition(bool recursive)
{
    const scene::ICameraSceneNode* camera =
        SceneManager ? SceneManager->getActiveCamera() : nullptr;
    // Without a parent, a camera or the record there is nothing to turn toward.
    if (!Parent || !camera || !Billboard) {
        CSceneNode::updateAbsolutePosition(recursive);
        return;
    }
    core::matrix4 mp = Parent->getAbsoluteTransformation();
    const vector3df p = mp.getTranslation();
    mp.setTranslation(vector3df(0, 0, 0));
    const vector3df e = camera->getAbsolutePosition();
    const core::matrix4& view = camera->getViewMatrix();
    const vector3df r(view[0], view[4], view[8]);
    const vector3df u(view[1], view[5], view[9]);
    const vector3df f(view[2], view[6], view[10]);

    const vector3df a = normalised(direction(mp, Billboard->front));
    const vector3df b = normalised(direction(mp, Billboard->up));
    const vector3df c = normalised(b.crossProduct(a));
    const vector3df d = normalised(a.crossProduct(c));

    core::matrix4 turn;
    if (Billboard->type == 2) {
        const vector3df v = Billboard->facing == 2 ? -f : normalised(e - p);
        const vector3df toward = normalised(b.crossProduct(v).crossProduct(b));
        const vector3df front = normalised(c.crossProduct(b));
        const f32 dot = std::max(-1.f, std::min(1.f, front.dotProduct(toward)));
        const f32 angle = std::acos(dot);
        // The engine's quaternion-to-matrix conversion turns by the angle about the axis in the
        // right-handed sense: a positive angle when front x toward points along b carries the
        // front onto the view direction (the negated one would turn it away from the camera).
        const bool positive = front.crossProduct(toward).dotProduct(b) >= 0.f;
        core::quaternion q;
        q.fromAngleAxis(positive ? angle : -angle, b);
        turn = q.getMatrix();
    } else {
        vector3df x = r, y = u, z = -f;
        if (Billboard->facing != 2) {
            z = normalised(e - p);
            x = normalised(u.crossProduct(z));
            y = normalised(z.crossProduct(x));
        }
        core::matrix4 inverse;
        // A degenerate front and up pair has no frame to turn: the subtree collapses.
        if (frame(c, d, a).getInverse(inverse)) {
            turn = frame(x, y, z) * inverse;
        } else {
            turn = core::matrix4(core::matrix4::EM4CONST_NOTHING);
            turn[15] = 1.f; // keeps the parent's position
        }
    }
    core::matrix4 translate;
    translate.setTranslation(p);
    AbsoluteTransformation = translate * turn * mp * getRelativeTransformation();
    Flags |= EF_ABSOLUTE_CHANGED | EF_BOX_OUT_OF_DATE;
    if (recursive)
        for (scene::ISceneNode& child : getChildren())
            child.updateAbsolutePosition(true);
}

void CBillboardSceneNode::computeBoundingBox()
{
    CSceneNode::computeBoundingBox();
    const f32 radius = std::max(Box.MinEdge.getLength(), Box.MaxEdge.getLength());
    const bool axial = Billboard && Billboard->type == 2;
    const f32* up = Billboard ? Billboard->up : nullptr;
    // An axial billboard keeps the range along its up axis when that is a coordinate axis.
    const bool keep[3] = {axial && up[0] == 1.f && up[1] == 0.f && up[2] == 0.f,
                          axial && up[0] == 0.f && up[1] == 1.f && up[2] == 0.f,
                          axial && up[0] == 0.f && up[1] == 0.f && up[2] == 1.f};
    f32* lo[3] = {&Box.MinEdge.X, &Box.MinEdge.Y, &Box.MinEdge.Z};
    f32* hi[3] = {&Box.MaxEdge.X, &Box.MaxEdge.Y, &Box.MaxEdge.Z};
    for (int i = 0; i < 3; ++i) {
        if (keep[i])
            continue;
        *lo[i] = -radius;
        *hi[i] = radius;
    }
    Flags |= EF_BOX_OUT_OF_DATE;
}

const core::aabbox3df& CBillboardSceneNode::getTransformedBoundingBox() const
{
    if (!(Flags & EF_BOX_OUT_OF_DATE))
        return TransformedBoundingBox;
    TransformedBoundingBox = Box;
    if (Parent)
        Parent->getAbsoluteTransformation().transformBoxEx(TransformedBoundingBox);
    Flags &= ~u32(EF_BOX_OUT_OF_DATE);
    return TransformedBoundingBox;
}

} // namespace collada
} // namespace vantry
