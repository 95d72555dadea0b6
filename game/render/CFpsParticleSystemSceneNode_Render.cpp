// The drawing half of the game's particle system: one textured quad per live particle in
// buffers grown in chunks of 64 quads (texture coordinates and indices written once per quad
// slot), turned to face the camera, optionally by the particle's rotation, its spin or its
// direction of movement, and drawn in one indexed draw.
#include "game/render/CFpsParticleSystemSceneNode.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/IVideoDriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vantry;

namespace {

// Byte layout of a vertex: position at 0 (three floats), colour at 12 (four bytes), texture
// coordinates at 16 (two floats). render fills bytes 0 to 15, writeTexCoords the rest.
const u32 VertexBytes = 24;
const u32 QuadVertexBytes = 4 * VertexBytes;
const u32 QuadIndexBytes = 12;

// v turned by theta about the unit axis a: v cos - (a x v) sin + a (a . v)(1 - cos).
core::vector3df turn(const core::vector3df& v, const core::vector3df& a, f32 theta)
{
    // The minus before the cross product sets the sense of the turn: (1, 0, 0) turned by 90
    // degrees about (0, 0, 1) gives (0, -1, 0). An axis that is not of unit length would also
    // scale the result.
    const f32 c = std::cos(theta), s = std::sin(theta);
    return v * c - a.crossProduct(v) * s + a * (a.dotProduct(v) * (1 - c));
}

} // namespace

// Fills the half-open slot range [firstQuad, endQuad). The corner order here (bottom left, top
// left, top right, bottom right) must match the corners array in render, or the image is mirrored
// or twisted on the quad.
void CFpsParticleSystemSceneNode::writeTexCoords(u8* vertices, u32 firstQuad, u32 endQuad) const
{
    const f32 l = m_uvMapping.UpperLeftCorner.X, t = m_uvMapping.UpperLeftCorner.Y;
    const f32 r = m_uvMapping.LowerRightCorner.X, b = m_uvMapping.LowerRightCorner.Y;
    const f32 uv[4][2] = {{l, b}, {l, t}, {r, t}, {r, b}};
    for (u32 q = firstQuad; q < endQuad; ++q)
        for (int c = 0; c < 4; ++c)
            std::memcpy(vertices + q * QuadVertexBytes + c * VertexBytes + 16, uv[c], 8);
}

// Grows the buffers and does not shrink them. When the particles fit and neither flag is set it
// returns early, so render can call it on each draw. With both flags false, 130 particles and a
// capacity of 64, the loop steps through 128 to 192.
void CFpsParticleSystemSceneNode::reallocateBuffers(bool addChunk, bool rewriteAll)
{
    if (!m_vertexBuffer || !m_indexBuffer || !m_vertexStreams)
        return;
    const u32 n = std::min(m_particles.size(), MaxQuads);
    u32 c = m_bufferCapacity;
    if (n > c && addChunk)
        c += QuadChunk;
    else if (n > c)
        while (c < n)
            c += QuadChunk;
    else if (addChunk)
        c += QuadChunk;
    else if (!rewriteAll)
        return;
    // MaxQuads is a multiple of QuadChunk (256 chunks), so growing in whole chunks lands exactly
    // on the limit.
    c = std::min(c, MaxQuads);
    // Both old sizes have to be read before the resets below; they tell which slots already hold
    // indices and texture coordinates.
    const u32 oldQuads = m_vertexStreams->getVertexCount() / 4;
    const u32 oldIndexBytes = m_indexBuffer->getSize();
    if (c != m_bufferCapacity || !m_vertexBuffer->getData()) {
        // The old bytes are copied over before reset replaces the data, because the texture
        // coordinates of existing slots are not written again unless rewriteAll is set.
        u8* vertices = new u8[c * QuadVertexBytes]();
        if (const void* old = m_vertexBuffer->getData())
            std::memcpy(vertices, old, std::min(oldQuads, c) * QuadVertexBytes);
        m_vertexBuffer->reset(c * QuadVertexBytes, vertices, true);
        u8* indices = new u8[c * QuadIndexBytes]();
        if (const void* old = m_indexBuffer->getData())
            std::memcpy(indices, old, std::min(oldIndexBytes, c * QuadIndexBytes));
        m_indexBuffer->reset(c * QuadIndexBytes, indices, true);
        m_vertexStreams->setVertexCount(4 * c);
        // Indices of the new quad slots: (b, b+2, b+1), (b, b+3, b+2).
        u16* index = reinterpret_cast<u16*>(indices);
        // Growing from 64 to 128 quads starts at q = 64, whose indices are 256, 258, 257, 256,
        // 259, 258. The last possible quad starts at vertex 65532 and ends at 65535, the largest
        // u16. The writes go through the array already given to the buffer, so they rely on reset
        // having kept it.
        for (u32 q = std::min(oldIndexBytes / QuadIndexBytes, c); q < c; ++q) {
            const u16 b = u16(4 * q);
            const u16 quad[6] = {b, u16(b + 2), u16(b + 1), b, u16(b + 3), u16(b + 2)};
            std::memcpy(index + 6 * q, quad, sizeof quad);
        }
    }
    m_bufferCapacity = c;
    u8* vertices = static_cast<u8*>(m_vertexBuffer->getData());
    writeTexCoords(vertices, rewriteAll ? 0 : std::min(oldQuads, c), c);
    m_vertexBuffer->setDirty();
    m_indexBuffer->setDirty();
}

bool CFpsParticleSystemSceneNode::project3DTo2D(const core::vector3df& p,
                                                core::vector2d<f32>& out) const
{
    const core::CMatrix4<f32>& m = m_viewProjection;
    // The matrix is stored by columns, so elements 3, 7, 11 and 15 form the row that yields w. The
    // limit of 0.01 also keeps the divisions below away from zero.
    const f32 w = p.X * m[3] + p.Y * m[7] + p.Z * m[11] + m[15];
    if (w < 0.01f)
        return false;
    const f32 sx = (p.X * m[0] + p.Y * m[4] + p.Z * m[8] + m[12]) / w;
    const f32 sy = (p.X * m[1] + p.Y * m[5] + p.Z * m[9] + m[13]) / w;
    // Maps -1..1 to pixels with y pointing down: with a half width of 640, sx = 0 gives X = 640,
    // and sy = 1 gives Y = 0, the top edge.
    out.X = f32(m_halfViewportWidth) * (sx + 1);
    out.Y = f32(m_halfViewportHeight) * (1 - sy);
    return true;
}

void CFpsParticleSystemSceneNode::render(void* renderData)
{
    scene::ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!camera || !driver || !m_vertexBuffer)
        return;
    const bool projected = m_directionalRotation && m_projectDirection;
    // project3DTo2D depends on these three members, and render refreshes them in this mode alone.
    if (projected) {
        const core::rect<int>& vp = driver->getCurrentRenderTarget()->getViewport();
        m_halfViewportWidth = vp.getWidth() / 2;
        m_halfViewportHeight = vp.getHeight() / 2;
        m_viewProjection = camera->getProjectionMatrix() * camera->getViewMatrix();
    }
    bool spin = false;
    // With several fade-out affectors in the list, the last one supplies the target colour.
    const IFpsParticleAffector* fade = nullptr;
    for (const IFpsParticleAffector* a : m_affectors) {
        spin = spin || a->getType() == IFpsParticleAffector::SPIN;
        if (a->getType() == IFpsParticleAffector::FADE_OUT)
            fade = a;
    }
    const core::CMatrix4<f32>& view = camera->getViewMatrix();
    // The rows of the view matrix's rotation part are the camera's axes in world space: R to the
    // right, U up, A along the viewing axis. Quads spanned by R and U therefore face the camera,
    // and a turn about A keeps them facing it.
    const core::vector3df R(view[0], view[4], view[8]), U(view[1], view[5], view[9]),
        A(view[2], view[6], view[10]);

    // Has to run before the count is taken and the buffer mapped, since it may replace the vertex
    // memory and raise the capacity that limits n.
    reallocateBuffers(false, false);
    const u32 n = std::min(m_particles.size(), m_bufferCapacity);
    const f32 t = m_transparency;
    // Without a fade-out affector there is no colour to move toward: no blend.
    const bool blend = t < 1.0f && fade;
    const video::SColor target =
        fade ? static_cast<const CFpsParticleFadeOutAffector*>(fade)->getTargetColor()
             : video::SColor(0, 0, 0, 0);
    // Share of the way to the target colour: a transparency of 0.25 gives k = 0.75, so a channel
    // of 200 with target 0 becomes 50.
    const f32 k = 1.0f - std::min(1.0f, std::max(0.0f, t));
    // Stays zero without an emitter or with a zero direction, which switches off the turn by
    // movement below.
    core::vector3df d = m_emitter ? m_emitter->getDirection() : core::vector3df(0, 0, 0);
    if (d.getLengthSQ() != 0)
        d.normalize();
    // Local particles are stored relative to the node, so projecting them needs its position
    // added. The world matrix set before the draw applies the same translation, without the node's
    // rotation or scale.
    const core::vector3df offset = m_particlesAreGlobal ? core::vector3df(0, 0, 0) : getAbsolutePosition();

    u8* out = static_cast<u8*>(m_vertexBuffer->map(video::EBMA_WRITE));
    if (!out)
        return;
    for (u32 q = 0; q < n; ++q) {
        // Particles go in reverse, so particle 0 takes the last slot and is drawn over the others.
        SFpsParticle& p = m_particles[n - 1 - q];
        // H is half the width to the right. V is half the height downward, hence the minus sign.
        core::vector3df H = R * (p.size[0] / 2), V = U * (-p.size[1] / 2);
        if (blend) {
            auto mix = [k](u8 c, u8 to) {
                const f32 v = f32(c) + k * (f32(to) - f32(c));
                return u8(std::min(255.0f, std::max(0.0f, v)));
            };
            p.color = video::SColor(mix(p.color.r, target.r), mix(p.color.g, target.g),
                                    mix(p.color.b, target.b), mix(p.color.a, target.a));
        }
        // rotation is in degrees and converted here, while spinAngle goes to turn as radians. This
        // turn comes first and adds to whichever of the turns below applies.
        if (p.rotation != 0) {
            const f32 r = p.rotation * 0.017453292f;
            H = turn(H, A, r);
            V = turn(V, A, r);
        }
        // One of three turns at most: a spin affector overrides both directional modes, and the
        // screen-projected mode replaces the one in space.
        if (spin) {
            H = turn(H, A, p.spinAngle);
            V = turn(V, A, p.spinAngle);
        } else if (m_directionalRotation && !m_projectDirection) {
            core::vector3df m = p.position - p.previousPosition;
            if (m.getLengthSQ() != 0 && d.getLengthSQ() != 0) {
                m.normalize();
                const f32 dot = d.dotProduct(m);
                // At a dot product of 1 the directions agree and no turn is needed. The cross
                // product would be zero there and could not serve as an axis, and rounding above 1
                // would put acos outside its domain.
                if (dot < 1.0f) {
                    core::vector3df axis;
                    f32 angle = 3.14159265f;
                    if (dot <= -1.0f) {
                        // Opposite directions also have a zero cross product, so a half turn is
                        // made about an axis perpendicular to d. If d lies along X, the first
                        // product is zero as well and Y is used instead.
                        axis = d.crossProduct(core::vector3df(1, 0, 0));
                        if (axis.getLengthSQ() == 0)
                            axis = d.crossProduct(core::vector3df(0, 1, 0));
                    } else {
                        axis = d.crossProduct(m);
                        angle = std::acos(dot);
                    }
                    axis.normalize();
                    H = turn(H, axis, angle);
                    V = turn(V, axis, angle);
                }
            }
        } else if (projected) {
            // The zeros matter because project3DTo2D leaves its output untouched on failure: if
            // both points fail, the angle is atan2(0, 0) = 0 and the quad is not turned.
            core::vector2d<f32> now(0, 0), before(0, 0);
            project3DTo2D(p.position + offset, now);
            project3DTo2D(p.previousPosition + offset, before);
            // Measured from the downward screen axis: movement straight down gives 0, movement to
            // the right 90 degrees.
            const f32 angle = std::atan2(now.X - before.X, now.Y - before.Y);
            H = turn(H, A, angle);
            V = turn(V, A, angle);
        }
        const core::vector3df corners[4] = {p.position - H + V, p.position - H - V,
                                            p.position + H - V, p.position + H + V};
        for (int c = 0; c < 4; ++c) {
            u8* v = out + q * QuadVertexBytes + c * VertexBytes;
            const f32 xyz[3] = {corners[c].X, corners[c].Y, corners[c].Z};
            std::memcpy(v, xyz, 12);
            const u8 rgba[4] = {p.color.r, p.color.g, p.color.b, p.color.a};
            std::memcpy(v + 12, rgba, 4);
        }
    }
    m_vertexBuffer->unmap();
    // A null renderData still refreshes the vertices but skips the draw.
    if (!renderData || n == 0)
        return;
    core::CMatrix4<f32> world;
    if (!m_particlesAreGlobal)
        world.setTranslation(getAbsolutePosition());
    driver->setTransform(video::ETS_WORLD, world);
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : u8(255), nullptr);
    // Covers the filled slots and not the whole capacity: 10 particles use 60 indices and 40
    // vertices.
    driver->draw(m_vertexStreams,
                 video::CPrimitiveStream(m_indexBuffer, video::EPT_TRIANGLES, 0, 6 * n, 0, 4 * n,
                                         video::EIT_16BIT),
                 nullptr, nullptr);
}
