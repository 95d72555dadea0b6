// Drawing that needs no mesh: debug lines, wire triangles and boxes, the full-screen quad,
// and the clipping of a textured 2D rectangle. Everything draws with the current material;
// the caller's memory is handed to the internal client-only buffers without a copy and is
// consumed before the draw returns.
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SColor.h"

#include "engine/core/ProcessBuffer.h"

#include <algorithm>
#include <cstring>

namespace vantry {
namespace video {

namespace {

// The coloured vertex of the internal streams: colour, then position.
struct SColoredVertex
{
    // Colour at offset 0 and position at offset 4 are the offsets initImplementationDependentData
    // gives ColoredVertexStreams, with a stride of 16; a change here must be repeated there.
    SColor Colour;
    float Position[3];
};
static_assert(sizeof(SColoredVertex) == 16, "16-byte coloured vertices");

SColoredVertex coloredVertex(SColor colour, float x, float y, float z)
{
    SColoredVertex v;
    v.Colour = colour;
    v.Position[0] = x;
    v.Position[1] = y;
    v.Position[2] = z;
    return v;
}

// Lends memory to an internal buffer without ownership.
void lend(const intrusive_ptr<IBuffer>& buffer, u32 size, void* data)
{
    // The pointer stays in the buffer after the draw, when the caller's array may be gone, so each
    // draw has to lend its own memory first.
    buffer->reset(size, data, false);
    if (buffer->getUsage() != EBU_CLIENT_ONLY && data)
        buffer->setDirty();
}

const intrusive_ptr<const CVertexStreams> constStreams(const intrusive_ptr<CVertexStreams>& s)
{
    return intrusive_ptr<const CVertexStreams>(s.get());
}

} // namespace

void IVideoDriver::draw3DLine(const core::vector3d<float>& start, const core::vector3d<float>& end,
                              SColor colour)
{
    SColoredVertex v[2] = {coloredVertex(colour, start.X, start.Y, start.Z),
                           coloredVertex(colour, end.X, end.Y, end.Z)};
    lend(InternalVertexBufferA, sizeof v, v);
    ColoredVertexStreams->setVertexCount(2);
    // The index count must be 2 even without an index buffer, because draw returns at once on
    // zero. With dynamic batching on, lines are not a type the bakers accept, so appendBatch hands
    // them straight to drawImpl.
    draw(constStreams(ColoredVertexStreams),
         CPrimitiveStream(nullptr, EPT_LINES, 0, 2, 0, 2, EIT_NONE), nullptr, nullptr);
}

// Integer coordinates become floats at z 0 and no transform is changed, so the current matrices
// decide where the line lands.
void IVideoDriver::draw2DLine(const core::position2d<int>& start, const core::position2d<int>& end,
                              SColor colour)
{
    SColoredVertex v[2] = {coloredVertex(colour, float(start.X), float(start.Y), 0.f),
                           coloredVertex(colour, float(end.X), float(end.Y), 0.f)};
    lend(InternalVertexBufferA, sizeof v, v);
    ColoredVertexStreams->setVertexCount(2);
    draw(constStreams(ColoredVertexStreams),
         CPrimitiveStream(nullptr, EPT_LINES, 0, 2, 0, 2, EIT_NONE), nullptr, nullptr);
}

// Positions and colours hold one entry per vertex, indices two per line, each below vertexCount.
// Positions go to buffer A and colours to buffer B, as LineStreams is laid out, with strides of 12
// and 4. A lineCount of zero draws nothing.
void IVideoDriver::draw3DLines(core::vector3d<float>* positions, u16* indices, SColor* colours,
                               u32 vertexCount, u32 lineCount)
{
    static_assert(sizeof(core::vector3d<float>) == 12, "positions are three packed floats");
    lend(InternalVertexBufferA, vertexCount * 12, positions);
    lend(InternalVertexBufferB, vertexCount * 4, colours);
    // Two 16-bit indices take 4 bytes a line, so the 12 lines of a box take 48.
    lend(InternalIndexBuffer, lineCount * 4, indices);
    LineStreams->setVertexCount(vertexCount);
    draw(constStreams(LineStreams),
         CPrimitiveStream(InternalIndexBuffer, EPT_LINES, 0, 2 * lineCount, 0, vertexCount,
                          EIT_16BIT),
         nullptr, nullptr);
}

void IVideoDriver::draw2DLines(core::position2d<int>* positions, u16* indices, SColor* colours,
                               u32 vertexCount, u32 lineCount)
{
    // draw3DLines reads packed float triples, so the integer pairs are widened into a temporary
    // array; if none can be had, nothing is drawn.
    core::vector3d<float>* p = static_cast<core::vector3d<float>*>(
        core::allocProcessBuffer(int(vertexCount * sizeof(core::vector3d<float>))));
    if (!p)
        return;
    for (u32 i = 0; i < vertexCount; ++i)
        p[i] = core::vector3d<float>(float(positions[i].X), float(positions[i].Y), 0.f);
    draw3DLines(p, indices, colours, vertexCount, lineCount);
    // The array may go back only now, since the internal vertex buffer pointed at it during the
    // draw.
    core::releaseProcessBuffer(p);
}

void IVideoDriver::draw3DTriangle(const core::triangle3d<float>& triangle, SColor colour)
{
    core::vector3d<float> p[3] = {triangle.pointA, triangle.pointB, triangle.pointC};
    // The pairs 0-1, 1-2 and 2-0 close the outline; the inside is not filled.
    u16 indices[6] = {0, 1, 1, 2, 2, 0};
    SColor colours[3] = {colour, colour, colour};
    draw3DLines(p, indices, colours, 3, 3);
}

void IVideoDriver::draw3DBox(const core::aabbox3d<float>& box, SColor colour)
{
    // Edges of 0 and 4 give centre 2 and half 2, hence corners at 0 and 4. Swapped edges only make
    // half negative and yield the same eight points.
    const core::vector3d<float> centre = (box.MinEdge + box.MaxEdge) / 2.f;
    const core::vector3d<float> half = (box.MaxEdge - box.MinEdge) / 2.f;
    // Corner n: bit 2 the maximum x, bit 0 the maximum y, bit 1 the maximum z.
    core::vector3d<float> p[8];
    for (u32 n = 0; n < 8; ++n)
        p[n] = core::vector3d<float>((n & 4) ? centre.X + half.X : centre.X - half.X,
                                     (n & 1) ? centre.Y + half.Y : centre.Y - half.Y,
                                     (n & 2) ? centre.Z + half.Z : centre.Z - half.Z);
    // The ends of each edge differ in one bit of n. The first four pairs join the odd corners, the
    // face of maximum y; the next four the even corners, the face of minimum y; the last four
    // connect the two faces. Corner 5 (4 + 1) is maximum x, maximum y, minimum z.
    u16 indices[24] = {5, 1, 1, 3, 3, 7, 7, 5, 0, 2, 2, 6, 6, 4, 4, 0, 1, 0, 3, 2, 7, 6, 5, 4};
    SColor colours[8];
    for (SColor& c : colours)
        c = colour;
    draw3DLines(p, indices, colours, 8, 12);
}

// Needs four colours, in the order (-1, -1), (-1, 1), (1, -1), (1, 1). With all three transforms
// set to identity, these coordinates span the whole viewport.
void IVideoDriver::drawFullScreenQuad(const SColor* colours)
{
    // Copies, not references, because the setTransform calls below replace the stored matrices.
    const core::CMatrix4<float> world = getTransform(ETS_WORLD);
    const core::CMatrix4<float> view = getTransform(ETS_VIEW);
    const core::CMatrix4<float> projection = getTransform(ETS_PROJECTION);
    const core::CMatrix4<float> identity;
    setTransform(ETS_WORLD, identity);
    setTransform(ETS_VIEW, identity);
    setTransform(ETS_PROJECTION, identity);

    // As a strip, vertices 0, 1, 2 and 1, 2, 3 form two triangles sharing the diagonal, so the
    // order of the corners matters.
    SColoredVertex v[4] = {coloredVertex(colours[0], -1.f, -1.f, 0.f),
                           coloredVertex(colours[1], -1.f, 1.f, 0.f),
                           coloredVertex(colours[2], 1.f, -1.f, 0.f),
                           coloredVertex(colours[3], 1.f, 1.f, 0.f)};
    lend(InternalVertexBufferA, sizeof v, v);
    ColoredVertexStreams->setVertexCount(4);
    draw(constStreams(ColoredVertexStreams),
         CPrimitiveStream(nullptr, EPT_TRIANGLE_STRIP, 0, 4, 0, 4, EIT_NONE), nullptr, nullptr);

    setTransform(ETS_WORLD, world);
    setTransform(ETS_VIEW, view);
    setTransform(ETS_PROJECTION, projection);
}

// Trims destination to clipRect in place and moves source and the optional corner colours in
// proportion. When it returns false, none of them has been changed.
bool IVideoDriver::clip(core::rect<int>& destination, core::rect<float>& source,
                        const core::rect<int>& clipRect, SColor* colours)
{
    core::position2d<int>& d0 = destination.UpperLeftCorner;
    core::position2d<int>& d1 = destination.LowerRightCorner;
    const core::position2d<int>& c0 = clipRect.UpperLeftCorner;
    const core::position2d<int>& c1 = clipRect.LowerRightCorner;
    core::position2d<float>& s0 = source.UpperLeftCorner;
    core::position2d<float>& s1 = source.LowerRightCorner;
    // An inverted clip rectangle holds nothing (and clipping against it would divide by the
    // width or height of an already emptied destination).
    if (c1.X < c0.X || c1.Y < c0.Y)
        return false;
    // Rectangles that merely touch pass this test, and the result can then be true with a
    // destination of zero width or height.
    if (c1.X < d0.X || c1.Y < d0.Y || d1.X < c0.X || d1.Y < c0.Y)
        return false;

    // Corner colours: 0 (x0, y0), 1 (x0, y1), 2 (x1, y1), 3 (x1, y0). Colour j takes colour i
    // interpolated into j by t.
    auto lerp = [colours](int i, int j, float t) {
        if (colours)
            colours[j] = colours[i].getInterpolated(colours[j], t);
    };
    // From here on a side is cut only if it lies beyond the clip edge, which with the tests above
    // keeps each divisor positive.
    if (c1.X < d1.X) {
        // The share of the width cut off. For a destination of 0 to 100 clipped at 75, t is 0.25
        // and a source of 0 to 1 now ends at 0.75.
        const float t = float(d1.X - c1.X) / float(d1.X - d0.X);
        s1.X += t * (s0.X - s1.X);
        lerp(0, 3, t);
        lerp(1, 2, t);
        // Moved last, because t is measured against the old edge.
        d1.X = c1.X;
    }
    if (c1.Y < d1.Y) {
        const float t = float(d1.Y - c1.Y) / float(d1.Y - d0.Y);
        s1.Y += t * (s0.Y - s1.Y);
        lerp(0, 1, t);
        lerp(3, 2, t);
        d1.Y = c1.Y;
    }
    // The left cut works on the rectangle already trimmed on the right. Continuing the example
    // with a clip start of 25, t is 25 / 75 and the source starts at 0.75 / 3 = 0.25.
    if (d0.X < c0.X) {
        const float t = float(c0.X - d0.X) / float(d1.X - d0.X);
        s0.X += t * (s1.X - s0.X);
        lerp(3, 0, t);
        lerp(2, 1, t);
        d0.X = c0.X;
    }
    if (d0.Y < c0.Y) {
        const float t = float(c0.Y - d0.Y) / float(d1.Y - d0.Y);
        s0.Y += t * (s1.Y - s0.Y);
        lerp(1, 0, t);
        lerp(2, 3, t);
        d0.Y = c0.Y;
    }
    return true;
}

} // namespace video
} // namespace vantry
