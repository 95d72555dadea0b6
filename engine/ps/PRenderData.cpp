/*
 * Turns particles into vertices by repeating a template mesh once per particle in the destination
 * streams. setRenderDataInfo lays the streams out, bakeableParticles limits the count to what the
 * buffers and 16-bit indices hold, and bake then writes that many copies. Inside bake both sides
 * are mapped, the template's attributes are copied, and either quads are built from the view axes
 * or the copied positions are turned and moved in place. Particle i owns the vertices from i *
 * verts on, an index rule shared by the copy and both bakes.
 */
#include "engine/ps/PRenderData.h"

#include "engine/core/SAllocator.h"
#include "engine/video/EVertexAttributeValueType.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vantry {
namespace ps {

void* PS_NEW(unsigned int bytes) { return VantryAlloc(bytes, memory::EMH_DEFAULT); }

// The render-data model frees a buffer it owns through this function, so such a buffer has to come
// from PS_NEW.
void PS_FREE(void* memory) { VantryFree(memory); }

PRenderData::PRenderData()
    : Streams(), Primitives(intrusive_ptr<video::IBuffer>(), video::EPT_TRIANGLES, 0, 0, 0, 0,
                            video::EIT_NONE)
{
}

void PRenderData::setRenderDataInfo(scene::CMeshBuffer* mesh, video::IVideoDriver*)
{
    if (!mesh || !mesh->VertexStreams)
        return;
    const u32 mask = mesh->VertexStreams->getActiveAttributeMask();
    intrusive_ptr<video::IBuffer> kept;
    // Holds a reference to the buffer before Streams may be replaced below; otherwise the
    // replacement could release it.
    if (Streams && Streams->getStreamCount())
        kept = Streams->getStreams()[0].Buffer;
    // New streams are needed only when the template has an attribute the present ones lack: mask 7
    // against 3 leaves 4, while 3 against 7 leaves 0 and keeps them.
    if (!Streams || (mask & ~Streams->getAttributeMask()))
        Streams = video::CVertexStreams::allocate(mask);
    const u32 stride = Streams->setupStreams(kept, mask);
    BytesPerParticle = mesh->VertexStreams->getVertexCount() * stride;
}

namespace {

// The vertices a stream's buffer holds from the stream's first element on.
u32 vertexCapacity(const video::SVertexStream& s)
{
    // Reports no limit: a stream without a buffer is never written, and a stride of 0 could not be
    // divided by.
    if (!s.Buffer || s.Stride == 0)
        return 0xFFFFFFFFu;
    const u32 size = s.Buffer->getSize();
    const u32 element = s.getElementSize();
    if (u64(s.Offset) + element > size)
        return 0;
    // The last vertex needs only its element, not a full stride. Size 100, offset 12, element 12
    // and stride 32 give 76 / 32 + 1 = 3; vertex 2 ends at byte 88, and a vertex 3 would start at
    // 108.
    return (size - s.Offset - element) / s.Stride + 1;
}

// A mapped stream: element i at Base + Offset + i * Stride, Size bytes of buffer.
struct SMapped
{
    const video::SVertexStream* Stream = nullptr;
    u8* Base = nullptr;
    u32 Size = 0;

    u8* element(u32 i, u32 bytes) const
    {
        if (!Base)
            return nullptr;
        // Computed in 64 bits so that a large index cannot wrap around and pass the bounds test.
        const u64 at = u64(Stream->Offset) + u64(i) * Stream->Stride;
        return at + bytes <= Size ? Base + at : nullptr;
    }
};

// Keeps the buffers of a stream set mapped for its own lifetime. Streams sharing one buffer map it
// once each, and the destructor unmaps it as often; a failed map leaves Base null and is not
// unmapped. Copying is forbidden because a copy would unmap again. The streams must outlive the
// object, which stores pointers to them.
class CStreamMaps
{
public:
    explicit CStreamMaps(video::CVertexStreams& streams)
    {
        for (video::SVertexStream* s = streams.getStreams(); s != streams.getStreamsEnd(); ++s) {
            SMapped m;
            m.Stream = s;
            if (s->Buffer) {
                m.Base = static_cast<u8*>(s->Buffer->map(video::EBMA_WRITE));
                m.Size = m.Base ? s->Buffer->getSize() : 0;
            }
            Maps.push_back(m);
        }
    }
    explicit CStreamMaps(const video::CVertexStreams& streams)
    {
        for (const video::SVertexStream* s = streams.getStreams(); s != streams.getStreamsEnd(); ++s) {
            SMapped m;
            m.Stream = s;
            if (s->Buffer) {
                const intrusive_ptr<const video::IBuffer> b = s->Buffer;
                // The const is cast away only so that both constructors can fill the same SMapped;
                // memory mapped here is for reading.
                m.Base = const_cast<u8*>(static_cast<const u8*>(b->map(video::EBRMA_CLIENT)));
                m.Size = m.Base ? s->Buffer->getSize() : 0;
            }
            Maps.push_back(m);
        }
    }
    ~CStreamMaps()
    {
        for (const SMapped& m : Maps)
            if (m.Base)
                m.Stream->Buffer->unmap();
    }
    CStreamMaps(const CStreamMaps&) = delete;
    CStreamMaps& operator=(const CStreamMaps&) = delete;

    // Null means that no mapped stream has this attribute in a fitting format. The put and get
    // helpers accept that null, so callers need no test of their own.
    const SMapped* get(u32 attribute, u16 type, u16 minCount) const
    {
        for (const SMapped& m : Maps)
            if (m.Stream->Attribute == attribute && m.Base && m.Stream->ValueType == type &&
                m.Stream->Count >= minCount)
                return &m;
        return nullptr;
    }
    std::vector<SMapped> Maps;
};

void putVector(const SMapped* m, u32 i, const core::vector3df& v)
{
    if (u8* e = m ? m->element(i, 12) : nullptr) {
        const f32 xyz[3] = {v.X, v.Y, v.Z};
        // Copied as bytes because offset and stride need not leave the element aligned for f32.
        std::memcpy(e, xyz, 12);
    }
}

void putTexCoord(const SMapped* m, u32 i, f32 u, f32 v)
{
    if (u8* e = m ? m->element(i, 8) : nullptr) {
        const f32 uv[2] = {u, v};
        std::memcpy(e, uv, 8);
    }
}

void putColor(const SMapped* m, u32 i, const video::SColor& c)
{
    if (u8* e = m ? m->element(i, 4) : nullptr) {
        const u8 rgba[4] = {c.r, c.g, c.b, c.a};
        std::memcpy(e, rgba, 4);
    }
}

bool getVector(const SMapped* m, u32 i, core::vector3df& v)
{
    const u8* e = m ? m->element(i, 12) : nullptr;
    if (!e)
        return false;
    f32 xyz[3];
    std::memcpy(xyz, e, 12);
    v = core::vector3df(xyz[0], xyz[1], xyz[2]);
    return true;
}

// Copies the template's vertices once per particle, attribute by attribute, each side read
// with its own offset and stride (element by element: the strides may differ). Attributes in
// `written` are left out: the bake writes every vertex of them anyway.
void copyTemplate(const CStreamMaps& source, const CStreamMaps& dest, u32 verts, u32 count,
                  const SMapped* const* written, u32 writtenCount)
{
    for (const SMapped& d : dest.Maps) {
        if (!d.Base || std::find(written, written + writtenCount, &d) != written + writtenCount)
            continue;
        // get also accepts streams with more components, so the next test insists on equal counts;
        // otherwise the byte size taken from the destination would not fit the source element.
        const SMapped* s = source.get(d.Stream->Attribute, d.Stream->ValueType, d.Stream->Count);
        if (!s || s->Stream->Count != d.Stream->Count)
            continue;
        const u32 bytes = d.Stream->getElementSize();
        for (u32 j = 0; j < verts; ++j) {
            const u8* from = s->element(j, bytes);
            if (!from)
                break;
            for (u32 i = 0; i < count; ++i)
                if (u8* to = d.element(i * verts + j, bytes))
                    std::memcpy(to, from, bytes);
        }
    }
}

// v turned by angle about the unit axis k (right-hand rule), as the unit quaternion
// (k sin(angle/2), cos(angle/2)) turns it. A zero axis (a spin axis drawn from a particle at
// rest, or zero in the data) makes that quaternion the identity: v stays as it is, where the
// formula below would scale it by cos(angle).
core::vector3df turnAbout(const core::vector3df& v, const core::vector3df& k, f32 angle)
{
    if (k.getLengthSQ() == 0)
        return v;
    const f32 c = std::cos(angle), s = std::sin(angle);
    return v * c + k.crossProduct(v) * s + k * (k.dotProduct(v) * (1 - c));
}

core::vector3df unit(core::vector3df v) { return v.normalize(); }

template <class T>
core::vector3df pivotOf(const T&, const core::vector3df&, const core::vector3df&)
{
    return core::vector3df(0, 0, 0);
}
template <>
core::vector3df pivotOf<VNPSParticle>(const VNPSParticle& p, const core::vector3df& a,
                                      const core::vector3df& b)
{
    // a and b are half edges, hence the factor 2: with axes of length 0.5, a Pivot.X of 1 shifts
    // the quad by one unit.
    return a * (2 * p.Pivot.X) + b * (2 * p.Pivot.Y);
}

void cornersOf(const SParticle&, f32 (&uv)[4][2])
{
    const f32 fixed[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    std::memcpy(uv, fixed, sizeof(uv));
}
void cornersOf(const VNPSParticle& p, f32 (&uv)[4][2])
{
    // The order left-top, left-bottom, right-bottom, right-top must match the corner array in
    // bakeBillboards.
    const f32 l = p.TexRect[0], t = p.TexRect[1], r = p.TexRect[2], b = p.TexRect[3];
    const f32 rect[4][2] = {{l, t}, {l, b}, {r, b}, {r, t}};
    std::memcpy(uv, rect, sizeof(uv));
}

struct SBillboardAxes
{
    core::vector3df Forward, A, B;
};

template <class T>
SBillboardAxes billboardAxes(const IParticleContext<T>& context, const core::CMatrix4<f32>& m)
{
    SBillboardAxes axes;
    axes.Forward = -core::vector3df(m[2], m[6], m[10]);
    core::vector3df up(m[1], m[5], m[9]);
    core::vector3df base[2] = {context.Axis[0], context.Axis[1]};
    const core::CMatrix4<f32>* world = context.getWorldMatrixPtr();
    if (context.LocalAxes && world)
        for (core::vector3df& b : base)
            world->rotateVect(b);
    // With both axes locked the view plays no part in A and B, and their own lengths count: the
    // default length of 0.5 gives a quad whose edges equal the particle's Size.
    if (context.AxisLock[0] && context.AxisLock[1]) {
        axes.A = base[0];
        axes.B = base[1];
        return axes;
    }
    up.normalize();
    axes.A = unit(up.crossProduct(axes.Forward)) * 0.5f;
    axes.B = up * 0.5f;
    // Perpendicular to the quad; crossing it with the one locked axis yields the free axis. The
    // operand order differs in the two branches so that neither mirrors the quad.
    const core::vector3df k = axes.B.crossProduct(axes.A);
    if (context.AxisLock[0]) {
        axes.A = unit(context.Axis[0]) * 0.5f;
        axes.B = unit(axes.A.crossProduct(k)) * 0.5f;
    } else if (context.AxisLock[1]) {
        axes.B = unit(context.Axis[1]) * 0.5f;
        axes.A = unit(k.crossProduct(axes.B)) * 0.5f;
    }
    return axes;
}

template <class T>
void bakeBillboards(const IParticleContext<T>& context, const T* particles, u32 count, u32 verts,
                    const CStreamMaps& dest, const core::CMatrix4<f32>& view)
{
    const SMapped* pos = dest.get(video::EVA_POSITION, video::EVAVT_FLOAT, 3);
    const SMapped* nor = dest.get(video::EVA_NORMAL, video::EVAVT_FLOAT, 3);
    const SMapped* tex = dest.get(video::EVA_TEXCOORD0, video::EVAVT_FLOAT, 2);
    const SMapped* col = dest.get(video::EVA_COLOR0, video::EVAVT_UBYTE, 4);
    const SBillboardAxes axes = billboardAxes(context, view);
    for (u32 i = 0; i < count; ++i) {
        const T& p = particles[i];
        f32 uv[4][2];
        cornersOf(p, uv);
        core::vector3df a = axes.A, b = axes.B;
        if (context.VelocityAligned) {
            b = unit(p.Velocity) * 0.5f;
            a = unit(b.crossProduct(axes.Forward)) * 0.5f;
        }
        core::vector3df q = pivotOf(p, a, b);
        if (p.SpinAngle != 0) {
            const core::vector3df k = unit(a.crossProduct(b));
            // Only the sign of SpinAxis.X matters for a quad: it picks the sense of the turn,
            // while the axis is always the quad's own normal.
            const f32 angle = p.SpinAxis.X > 0 ? -p.SpinAngle : p.SpinAngle;
            a = turnAbout(a, k, angle);
            b = turnAbout(b, k, angle);
            q = turnAbout(q, k, angle);
        }
        // With a = (0.5, 0, 0) and b = (0, 0.5, 0), corner 0 is (-0.5, 0.5, 0), the upper left
        // one. Templates with more than four vertices repeat the corners through j & 3.
        const core::vector3df corner[4] = {b - a, -a - b, a - b, a + b};
        for (u32 j = 0; j < verts; ++j) {
            const u32 v = i * verts + j;
            putVector(pos, v, p.Position + q + corner[j & 3] * p.Size);
            putVector(nor, v, axes.Forward);
            putTexCoord(tex, v, uv[j & 3][0], uv[j & 3][1]);
            putColor(col, v, p.Color);
        }
    }
}

template <class T>
void bakeMeshes(const IParticleContext<T>& context, const T* particles, u32 count, u32 verts,
                const CStreamMaps& dest)
{
    const SMapped* pos = dest.get(video::EVA_POSITION, video::EVAVT_FLOAT, 3);
    const core::CMatrix4<f32>* world = context.getWorldMatrixPtr();
    const core::vector3df zAxis(0, 0, 1);
    for (u32 i = 0; i < count; ++i) {
        const T& p = particles[i];
        const core::vector3df v = unit(p.Velocity);
        // The axis that turns Z onto the direction of motion. For v = (1, 0, 0) the cross product
        // is (0, -1, 0), so k is (0, 1, 0) and the turn a quarter circle.
        const core::vector3df k = -unit(v.crossProduct(zAxis));
        // Rounding can push the dot product just past 1, where acos would return NaN.
        const f32 turn = std::acos(std::max(-1.0f, std::min(1.0f, v.dotProduct(zAxis))));
        const bool spin = p.SpinAngle > 0;
        const core::vector3df spinAxis = p.SpinAxis.X > 0 ? -p.SpinAxis : p.SpinAxis;
        for (u32 j = 0; j < verts; ++j) {
            const u32 at = i * verts + j;
            core::vector3df x;
            // Reads back the template position that copyTemplate put here, so each bake needs a
            // fresh copy first. The order matters too: world rotation, spin, turn onto the motion,
            // then the shift to the particle.
            if (!getVector(pos, at, x))
                continue;
            if (world)
                world->rotateVect(x);
            if (spin)
                x = turnAbout(x, spinAxis, p.SpinAngle);
            if (k.getLengthSQ() != 0)
                x = turnAbout(x, k, turn);
            putVector(pos, at, x + p.Position);
        }
    }
}

} // namespace

u32 bakeableParticles(u32 count, const video::CVertexStreams& destination,
                      const scene::CMeshBuffer& templ, const video::IBuffer* indices)
{
    const u32 verts = templ.VertexStreams ? templ.VertexStreams->getVertexCount() : 0;
    if (verts == 0)
        return 0;
    // 16-bit indices reach vertices 0 to 65535, so a template of 4 vertices allows 16384
    // particles.
    count = std::min(count, 65536u / verts);
    const u32 indexCount = templ.Primitives.IndexCount;
    // Each index takes 2 bytes: with 6 indices per copy, a buffer of 1200 bytes serves 100
    // particles. An indexed template without an index buffer gives 0, and one without indices sets
    // no limit here.
    if (indexCount)
        count = std::min(count, indices ? u32(indices->getSize() / (2 * u64(indexCount))) : 0u);
    for (const video::SVertexStream* s = destination.getStreams(); s != destination.getStreamsEnd(); ++s)
        count = std::min(count, vertexCapacity(*s) / verts);
    return count;
}

template <class T>
void CParticleSystemBaker<T>::bake(const IParticleContext<T>& context, const T* particles,
                                   u32 count, const scene::CMeshBuffer& templ,
                                   video::CVertexStreams& destination,
                                   const core::CMatrix4<f32>& view, bool billboard)
{
    const u32 verts = templ.VertexStreams ? templ.VertexStreams->getVertexCount() : 0;
    if (!count || !verts)
        return;
    // The cast selects the read-only constructor, so the template's buffers are not mapped for
    // writing.
    const CStreamMaps source(static_cast<const video::CVertexStreams&>(*templ.VertexStreams));
    const CStreamMaps dest(destination);
    // Billboards write position, normal, texture coordinate 0 and colour 0 of every vertex.
    const SMapped* written[4] = {nullptr, nullptr, nullptr, nullptr};
    if (billboard) {
        written[0] = dest.get(video::EVA_POSITION, video::EVAVT_FLOAT, 3);
        written[1] = dest.get(video::EVA_NORMAL, video::EVAVT_FLOAT, 3);
        written[2] = dest.get(video::EVA_TEXCOORD0, video::EVAVT_FLOAT, 2);
        written[3] = dest.get(video::EVA_COLOR0, video::EVAVT_UBYTE, 4);
    }
    // Must run before either bake, since the mesh bake starts from the copied positions. For
    // meshes `written` holds only nulls and excludes nothing; for billboards, a stream whose
    // format did not match stays null there and keeps the template's values.
    copyTemplate(source, dest, verts, count, written, 4);
    if (billboard)
        bakeBillboards(context, particles, count, verts, dest, view);
    else
        bakeMeshes(context, particles, count, verts, dest);
}

// bake is defined in this source file, so only the particle types instantiated here can be linked.
template class CParticleSystemBaker<SParticle>;
template class CParticleSystemBaker<VNPSParticle>;

} // namespace ps
} // namespace vantry
