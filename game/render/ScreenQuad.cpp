/*
 * Builds a quad's vertex buffer, refills it and draws it. Create gives one buffer to both the
 * position and the texture-coordinate stream, sizes it, then calls Write for the first contents.
 * Write finds that buffer again through the position stream, so the same quad can be laid out anew
 * without new streams. Draw changes only the driver's depth mask and puts it back.
 */
#include "game/render/ScreenQuad.h"

#include "engine/video/CPrimitiveStream.h"
#include "engine/video/IVideoDriver.h"

using namespace vantry;

namespace screenquad {

namespace {

const u32 VertexBytes = 20;

void setStream(video::CVertexStreams& streams, video::E_VERTEX_ATTRIBUTE attribute,
               const intrusive_ptr<video::IBuffer>& buffer, u32 offset, u16 count)
{
    video::SVertexStream* s = streams.getStream(attribute);
    s->Buffer = buffer;
    s->Offset = offset;
    s->ValueType = video::EVAVT_FLOAT;
    s->Count = count;
    s->Stride = VertexBytes;
    streams.updateHomogeneityInternal(false);
}

} // namespace

intrusive_ptr<video::CVertexStreams> Create(video::IVideoDriver* driver,
                                            const core::rect<float>& position,
                                            const core::rect<float>& uv)
{
    if (!driver)
        return nullptr;
    intrusive_ptr<video::CVertexStreams> quad = video::CVertexStreams::allocate(u8(1), 0u);
    intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, 0, nullptr, true);
    setStream(*quad, video::EVA_POSITION, buffer, 0, 3);
    setStream(*quad, video::EVA_TEXCOORD0, buffer, 12, 2);
    quad->setVertexCount(4);
    // The buffer was created with size 0, so it needs its 4 * 20 = 80 bytes before Write maps it.
    buffer->reset(4 * VertexBytes, new u8[4 * VertexBytes](), true);
    Write(quad, position, uv);
    return quad;
}

void Write(const intrusive_ptr<video::CVertexStreams>& quad, const core::rect<float>& position,
           const core::rect<float>& uv)
{
    if (!quad)
        return;
    const intrusive_ptr<video::IBuffer>& buffer = quad->getStream(video::EVA_POSITION)->Buffer;
    f32* v = static_cast<f32*>(buffer->map(video::EBMA_WRITE));
    if (!v)
        return;
    const core::position2d<f32>& p0 = position.UpperLeftCorner;
    const core::position2d<f32>& p1 = position.LowerRightCorner;
    const core::position2d<f32>& t0 = uv.UpperLeftCorner;
    const core::position2d<f32>& t1 = uv.LowerRightCorner;
    // The strip forms triangles from vertices 0, 1, 2 and 1, 2, 3, so this order matters: swapping
    // the last two would leave part of the rectangle uncovered.
    const f32 vertices[4][5] = {{p1.X, p1.Y, 0, t1.X, t1.Y},
                                {p1.X, p0.Y, 0, t1.X, t0.Y},
                                {p0.X, p1.Y, 0, t0.X, t1.Y},
                                {p0.X, p0.Y, 0, t0.X, t0.Y}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j)
            v[5 * i + j] = vertices[i][j];
    buffer->unmap();
}

void Draw(video::IVideoDriver* driver, const intrusive_ptr<video::CVertexStreams>& quad,
          bool depthWritesOff)
{
    if (!driver || !quad)
        return;
    // Read before the change, so a mask that was already off stays off afterwards.
    const bool depthMask = driver->getDepthMask();
    if (depthWritesOff)
        driver->setDepthMask(false);
    driver->draw(quad,
                 video::CPrimitiveStream(nullptr, video::EPT_TRIANGLE_STRIP, 0, 4, 0, 4,
                                         video::EIT_NONE),
                 nullptr, nullptr);
    if (depthWritesOff)
        driver->setDepthMask(depthMask);
}

} // namespace screenquad
