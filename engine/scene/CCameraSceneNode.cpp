/*
 * Turns the camera's position, target, up vector and lens values into the matrices and planes used
 * for drawing. Slot 2 of ViewArea.Matrices holds the projection, slot 0 the view, slot 3 their
 * product and slot 4 the inverse view. The lens setters refresh slot 2 alone; recalculateMatrices
 * then fills the other three and ends with recalculateViewArea, which reads its planes out of slot
 * 3. The order therefore matters: projection first, then view and product, then planes and box.
 */
#include "engine/scene/CCameraSceneNode.h"

#include "engine/io/IAttributes.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNodeAnimator.h"
#include "engine/video/IVideoDriver.h"

#include <cmath>

namespace vantry {
namespace core {

// Takes the vertical angle in radians; zFar must differ from zNear and aspect must not be 0. The
// default angle 1.2566371 gives h of about 1.376, and at aspect 4/3 m[0] is about 1.032.
CMatrix4<f32> buildProjectionMatrixPerspectiveFov(f32 fovy, f32 aspect, f32 zNear, f32 zFar)
{
    const f64 h = 1.0 / std::tan(f64(fovy) / 2.0);
    CMatrix4<f32> m(CMatrix4<f32>::EM4CONST_NOTHING);
    m[0] = f32(h / aspect);
    m[5] = f32(h);
    m[10] = zFar / (zFar - zNear);
    // Copies view depth into w, so the later division by w shrinks distant things. With near 1 and
    // far 3000, depth 1 maps to 0 and depth 3000 to 3000 / 3000 = 1.
    m[11] = 1.0f;
    m[14] = -(zNear * zFar) / (zFar - zNear);
    // Elements written by index need the flag cleared by hand; recalculateMatrices, for one, skips
    // the inversion of a matrix flagged as identity.
    m.setIdentityFlag(false);
    return m;
}

namespace {

// A zero vector comes back unchanged, which avoids dividing by a zero length.
vector3df normalisedUnlessZero(vector3df v)
{
    const f32 l2 = v.X * v.X + v.Y * v.Y + v.Z * v.Z;
    if (l2 != 0.0f) {
        const f32 l = std::sqrt(l2);
        v.set(v.X / l, v.Y / l, v.Z / l);
    }
    return v;
}

vector3df cross(const vector3df& a, const vector3df& b)
{
    return vector3df(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X);
}

f32 dot(const vector3df& a, const vector3df& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

} // namespace

// Needs a target apart from the position and an up vector not parallel to the view direction, or
// some axes become zero. From (0, 0, -10) towards the origin with up (0, 1, 0), z is (0, 0, 1), x
// is (-1, 0, 0) and y is (0, 1, 0).
CMatrix4<f32> buildCameraLookAtMatrix(const vector3df& position, const vector3df& target,
                                      const vector3df& up)
{
    const vector3df z = normalisedUnlessZero(target - position);
    const vector3df x = normalisedUnlessZero(cross(z, up));
    // No normalising is needed: x and z are perpendicular unit vectors, so their product has
    // length 1.
    const vector3df y = cross(x, z);
    CMatrix4<f32> m(CMatrix4<f32>::EM4CONST_NOTHING);
    m[0] = x.X;
    m[4] = x.Y;
    m[8] = x.Z;
    m[1] = y.X;
    m[5] = y.Y;
    m[9] = y.Z;
    m[2] = z.X;
    m[6] = z.Y;
    m[10] = z.Z;
    // Shifts the camera position to the view origin. For a camera at (0, 0, -10) looking along +z,
    // m[14] is 10, so the world origin lies at view depth 10.
    m[12] = -dot(x, position);
    m[13] = -dot(y, position);
    m[14] = -dot(z, position);
    m[15] = 1.0f;
    m.setIdentityFlag(false);
    return m;
}

} // namespace core

namespace scene {

namespace {

f32 length(const core::vector3df& v) { return std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z); }

// Scales the plane to a unit normal and flips its sign, so points inside the frustum give a
// negative distance. The inside test 2z - 2 >= 0 becomes normal (0, 0, -1) with D = 1. x, y and z
// must not all be 0.
core::plane3d<f32> makePlane(f32 x, f32 y, f32 z, f32 d)
{
    core::plane3d<f32> p;
    const f32 scale = -1.0f / std::sqrt(x * x + y * y + z * z);
    p.Normal.set(x * scale, y * scale, z * scale);
    p.D = d * scale;
    return p;
}

} // namespace

CCameraSceneNode::CCameraSceneNode(s32 id, const core::vector3df& position,
                                   const core::vector3df& lookAt, bool farToInfinity)
    : ICameraSceneNode(id, position, core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      Target(lookAt), FarToInfinity(farToInfinity)
{
    // Gives the planes definite values until recalculateViewArea first computes them.
    for (core::plane3d<f32>& p : ViewArea.Planes) {
        p.Normal.set(0, 1, 0);
        p.D = 0.0f;
    }
    // The qualified name makes plain that this class's version runs; an override in a derived
    // camera is not reached during construction.
    CCameraSceneNode::recalculateProjectionMatrix();
    setAutomaticCulling(EAC_OFF);
}

// Picks one of three projections: orthographic, perspective with a far plane, or perspective
// without one. Being virtual, it also lets a derived camera replace what the setters trigger.
void CCameraSceneNode::recalculateProjectionMatrix()
{
    core::CMatrix4<f32> m(core::CMatrix4<f32>::EM4CONST_NOTHING);
    if (isOrthogonal()) {
        // MAG is half the visible height and must be non-zero here, though it starts at 0. With
        // MAG 10 and Aspect 1.5, m[5] is 0.1 and m[0] about 0.067, so a point 10 units up lands on
        // the top edge.
        const f32 w = 2.0f * MAG;
        m[0] = 2.0f / (w * Aspect);
        m[5] = 2.0f / w;
        m[10] = 1.0f / (ZFar - ZNear);
        m[14] = ZNear / (ZNear - ZFar);
        m[15] = 1.0f;
    } else if (!FarToInfinity) {
        m = core::buildProjectionMatrixPerspectiveFov(Fovy, Aspect, ZNear, ZFar);
    } else {
        const f64 h = 1.0 / std::tan(f64(Fovy) / 2.0);
        m[0] = f32(h / Aspect);
        m[5] = f32(h);
        // The limit of the finite formula as the far distance grows: depth becomes (z - ZNear) /
        // z. With ZNear 1, z = 1000 gives 0.999; ZFar plays no part.
        m[10] = 1.0f;
        m[11] = 1.0f;
        m[14] = -ZNear;
    }
    m.setIdentityFlag(false);
    ViewArea.Matrices[2] = m;
}

// The matrix lasts until the next lens setter, attribute load or scene manager change rebuilds
// slot 2. ZNear, ZFar, Fovy and Aspect are not derived from it.
void CCameraSceneNode::setProjectionMatrix(const core::CMatrix4<f32>& m, bool isOrthogonal)
{
    ViewArea.Matrices[2] = m;
    IsOrthogonal = isOrthogonal;
}

// Like the lens setters after it, this refreshes the projection at once, while the view-projection
// matrix and the planes follow at the next recalculateMatrices.
void CCameraSceneNode::setNearValue(f32 value)
{
    ZNear = value;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setFarValue(f32 value)
{
    ZFar = value;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setAspectRatio(f32 value)
{
    Aspect = value;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setFOV(f32 value)
{
    Fovy = value;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setMAG(f32 value)
{
    MAG = value;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setFarToInifinity(bool infinite)
{
    FarToInfinity = infinite;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::recalculateMatrices()
{
    const core::vector3df p = getAbsolutePosition();
    core::vector3df d = Target - p;
    const f32 dl = length(d);
    if (dl != 0.0f)
        d.set(d.X / dl, d.Y / dl, d.Z / dl);
    // Works on a copy, so the tilt below does not alter the UpVector that callers read back.
    core::vector3df u = UpVector;
    const f32 ul = length(u);
    if (ul != 0.0f)
        u.set(u.X / ul, u.Y / ul, u.Z / ul);
    // Looking along the up vector gives no view basis: tilt the up vector a little.
    const f32 du = std::fabs(d.X * u.X + d.Y * u.Y + d.Z * u.Z);
    // The absolute value catches looking up as well as down. Looking along (0, -1, 0) with up (0,
    // 1, 0) gives du = 1, and up becomes (0.5, 1, 0), which leaves a usable cross product.
    if (1.0f <= du + 1e-6f && du - 1e-6f <= 1.0f)
        u.X += 0.5f;
    ViewArea.Matrices[0] = core::buildCameraLookAtMatrix(p, Target, u);
    ViewArea.Matrices[3].setbyproduct_nocheck(ViewArea.Matrices[2], ViewArea.Matrices[0]);
    core::CMatrix4<f32> inverse = ViewArea.Matrices[0];
    // An identity matrix is its own inverse. If the inversion reports failure, slot 4 keeps a copy
    // of the view matrix.
    if (!inverse.getIdentityFlag()) {
        core::CMatrix4<f32> computed(core::CMatrix4<f32>::EM4CONST_NOTHING);
        if (ViewArea.Matrices[0].getInverse(computed))
            inverse = computed;
    }
    ViewArea.Matrices[4] = inverse;
    recalculateViewArea();
}

void CCameraSceneNode::recalculateViewArea()
{
    const core::CMatrix4<f32>& v = ViewArea.Matrices[3];
    ViewArea.CameraPosition = getAbsolutePosition();
    using F = SViewFrustum;
    // Each plane combines clip-space terms: inside means w - z >= 0 for the far plane, and w + x
    // >= 0 or w - x >= 0 for the sides. The near plane uses z alone because depth starts at 0, not
    // at -w.
    ViewArea.Planes[F::VF_FAR_PLANE] = makePlane(v[3] - v[2], v[7] - v[6], v[11] - v[10], v[15] - v[14]);
    ViewArea.Planes[F::VF_NEAR_PLANE] = makePlane(v[2], v[6], v[10], v[14]);
    ViewArea.Planes[F::VF_LEFT_PLANE] = makePlane(v[3] + v[0], v[7] + v[4], v[11] + v[8], v[15] + v[12]);
    ViewArea.Planes[F::VF_RIGHT_PLANE] = makePlane(v[3] - v[0], v[7] - v[4], v[11] - v[8], v[15] - v[12]);
    ViewArea.Planes[F::VF_BOTTOM_PLANE] = makePlane(v[3] + v[1], v[7] + v[5], v[11] + v[9], v[15] + v[13]);
    ViewArea.Planes[F::VF_TOP_PLANE] = makePlane(v[3] - v[1], v[7] - v[5], v[11] - v[9], v[15] - v[13]);
    core::aabbox3df& box = ViewArea.BoundingBox;
    // Starts from the eye and adds the four far corners. In a perspective view each near corner
    // lies between the eye and a far corner, so the box covers it too.
    box = core::aabbox3df(ViewArea.CameraPosition);
    const core::plane3d<f32>* p = ViewArea.Planes;
    box.addInternalPoint(SViewFrustum::corner(p[F::VF_FAR_PLANE], p[F::VF_TOP_PLANE], p[F::VF_LEFT_PLANE]));
    box.addInternalPoint(SViewFrustum::corner(p[F::VF_FAR_PLANE], p[F::VF_TOP_PLANE], p[F::VF_RIGHT_PLANE]));
    box.addInternalPoint(SViewFrustum::corner(p[F::VF_FAR_PLANE], p[F::VF_BOTTOM_PLANE], p[F::VF_LEFT_PLANE]));
    box.addInternalPoint(SViewFrustum::corner(p[F::VF_FAR_PLANE], p[F::VF_BOTTOM_PLANE], p[F::VF_RIGHT_PLANE]));
}

bool CCameraSceneNode::onRegisterSceneNode()
{
    // Runs for inactive cameras as well, so their matrices and frustum can be queried; only the
    // active one is queued for the camera pass.
    recalculateMatrices();
    if (SceneManager && SceneManager->getActiveCamera() == this)
        SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_CAMERA, nullptr,
                                               ESNRP_NODE_LAYER);
    return true;
}

void CCameraSceneNode::render(void*)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver)
        return;
    driver->setTransform(video::ETS_PROJECTION, ViewArea.Matrices[2]);
    driver->setTransform(video::ETS_VIEW, ViewArea.Matrices[0]);
}

void CCameraSceneNode::remove()
{
    if (SceneManager && SceneManager->getActiveCamera() == this)
        SceneManager->setActiveCamera(nullptr);
    // Comes last, so nothing here touches the node once the base class has removed it.
    ISceneNode::remove();
}

f32 CCameraSceneNode::renderTargetAspect() const
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (driver && driver->getCurrentRenderTarget()) {
        // The casts keep the fraction: 1920 by 1080 gives 1.778, where integer division would give
        // 1. A height of 0 falls through to 4/3.
        const core::dimension2d<int>& size = driver->getCurrentRenderTarget()->getSize();
        if (size.Height != 0)
            return f32(size.Width) / f32(size.Height);
    }
    return 1.3333334f;
}

void CCameraSceneNode::onChangedSceneManager()
{
    // Replaces any aspect ratio set earlier with that of the new manager's render target.
    Aspect = renderTargetAspect();
    recalculateProjectionMatrix();
    recalculateViewArea();
}

bool CCameraSceneNode::onEvent(const SEvent& event)
{
    if (!InputReceiverEnabled)
        return false;
    // Animators are asked in list order, and the first enabled one that handles the event ends the
    // search.
    for (ISceneNodeAnimator* animator : Animators)
        if (animator->isEventReceiverEnabled() && animator->onEvent(event))
            return true;
    return false;
}

void CCameraSceneNode::serializeAttributes(io::IAttributes* out,
                                           io::SAttributeReadWriteOptions* options) const
{
    ICameraSceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addVector3d("Target", Target, false);
    out->addVector3d("UpVector", UpVector, false);
    out->addFloat("Fovy", Fovy, false);
    out->addFloat("Aspect", Aspect, false);
    out->addFloat("ZNear", ZNear, false);
    out->addFloat("ZFar", ZFar, false);
}

void CCameraSceneNode::deserializeAttributes(io::IAttributes* in,
                                             io::SAttributeReadWriteOptions* options)
{
    ICameraSceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    Target = in->getVector3d("Target");
    UpVector = in->getVector3d("UpVector");
    Fovy = in->getFloat("Fovy");
    // The saved "Aspect" is not read back; the ratio comes from the render target in use at load
    // time.
    Aspect = renderTargetAspect();
    ZNear = in->getFloat("ZNear");
    ZFar = in->getFloat("ZFar");
    recalculateProjectionMatrix();
    recalculateViewArea();
}

} // namespace scene
} // namespace vantry
