// The GL driver's 2D rectangles and quads, and the factories of render targets and render
// buffers.
#include "engine/video/COpenGLES2Driver.h"

#include "engine/core/os.h"

#include <cstdio>
#include "engine/video/CGLSLShader.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"

namespace vantry {
namespace video {

// Draws 2D rectangles as a strip of four vertices and creates the objects that can be rendered
// into. A rectangle is clipped on the CPU first, then drawQuads writes its corners to the shared
// Quad array, hands them to the internal vertex buffer and draws through the textured vertex
// streams. The factories look up the render format for the pixel format asked for: a render buffer
// falls back to the suggested format, while a texture that would need another format is refused.
void detail::GLES2Common::draw2DRectangle(const core::rect<int>& destination,
                                          const core::rect<int>& source, const SColor* colours,
                                          const core::rect<int>* clip)
{
    // The texture of the material asked for, if it has a texture parameter: with dynamic
    // batching the current material is the batch's, and the one asked for is the copy the
    // driver keeps of it. Without batching the copy is left from the last batched request.
    intrusive_ptr<ITexture> texture;
    CMaterial* asked = (Options & EDO_DYNAMIC_BATCHING) && RequestedMaterialCopy
                           ? RequestedMaterialCopy
                           : CurrentMaterial;
    if (asked && asked->getMaterialRenderer()) {
        // The id 0xFFFF means the material has no such texture parameter; the texture then stays
        // null and the rectangle takes the untextured path.
        const u16 id = asked->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0);
        if (id != 0xFFFF)
            asked->getParameter(id, 0, texture);
    }
    core::rect<int> d = destination;
    if (texture && texture->getWidth() > 0 && texture->getHeight() > 0) {
        const float w = float(texture->getWidth()), h = float(texture->getHeight());
        // Pixel positions become fractions of the texture: a source of (32, 0) to (64, 16) in a
        // 128 x 64 texture gives U from 0.25 to 0.5 and V from 0 to 0.25.
        core::rect<float> uv(float(source.UpperLeftCorner.X) / w, float(source.UpperLeftCorner.Y) / h,
                             float(source.LowerRightCorner.X) / w,
                             float(source.LowerRightCorner.Y) / h);
        SColor clipped[4];
        const SColor white(255, 255, 255, 255);
        for (int i = 0; i < 4; ++i)
            clipped[i] = colours ? colours[i] : white;
        if (clip && !IVideoDriver::clip(d, uv, *clip, clipped))
            return; // nothing left inside the clip rectangle
        drawQuads(d, uv, clipped);
        return;
    }
    // Untextured: the destination clamped to the clip rectangle, texture coordinates 0.
    if (clip) {
        d.LowerRightCorner.X = std::min(d.LowerRightCorner.X, clip->LowerRightCorner.X);
        d.LowerRightCorner.Y = std::min(d.LowerRightCorner.Y, clip->LowerRightCorner.Y);
        d.UpperLeftCorner.X = std::max(d.UpperLeftCorner.X, clip->UpperLeftCorner.X);
        d.UpperLeftCorner.Y = std::max(d.UpperLeftCorner.Y, clip->UpperLeftCorner.Y);
        // A destination wholly outside the clip is inverted by now and is collapsed to zero size:
        // X from 10 to 20 against a clip from 30 to 50 gives right 20 and left 30, and left is
        // then pulled back to 20.
        d.UpperLeftCorner.Y = std::min(d.UpperLeftCorner.Y, d.LowerRightCorner.Y);
        d.UpperLeftCorner.X = std::min(d.UpperLeftCorner.X, d.LowerRightCorner.X);
    }
    drawQuads(d, core::rect<float>(0, 0, 0, 0), colours);
}

void CCommonGLDriverBase::drawQuads(const core::rect<int>& d, const core::rect<float>& uv,
                                    const SColor* colours)
{
    if (!TexturedVertexStreams || !InternalVertexBufferA)
        return;
    const SColor white(255, 255, 255, 255);
    const auto corner = [&](SQuadVertex& v, int x, int y, float u, float t, int c) {
        v.U = u;
        v.V = t;
        v.Colour = colours ? colours[c] : white;
        v.X = float(x);
        v.Y = float(y);
        v.Z = 0.0f;
    };
    const int x0 = d.UpperLeftCorner.X, y0 = d.UpperLeftCorner.Y;
    const int x1 = d.LowerRightCorner.X, y1 = d.LowerRightCorner.Y;
    // The strip's triangles share the diagonal from upper right to lower left. The last argument
    // picks the colour, and the caller's colours run round the rectangle instead: 0 upper left, 1
    // lower left, 2 lower right, 3 upper right.
    corner(Quad[0], x1, y1, uv.LowerRightCorner.X, uv.LowerRightCorner.Y, 2);
    corner(Quad[1], x1, y0, uv.LowerRightCorner.X, uv.UpperLeftCorner.Y, 3);
    corner(Quad[2], x0, y1, uv.UpperLeftCorner.X, uv.LowerRightCorner.Y, 1);
    corner(Quad[3], x0, y0, uv.UpperLeftCorner.X, uv.UpperLeftCorner.Y, 0);
    InternalVertexBufferA->reset(u32(sizeof(Quad)), Quad, false);
    InternalVertexBufferA->setDirty();
    TexturedVertexStreams->setVertexCount(4);
    CPrimitiveStream primitives;
    primitives.IndexCount = 4;
    primitives.VertexStart = 0;
    primitives.VertexEnd = 4;
    primitives.IndexType = EIT_NONE;
    primitives.PrimitiveType = EPT_TRIANGLE_STRIP;
    draw(TexturedVertexStreams, primitives, nullptr, nullptr);
}

intrusive_ptr<IRenderBuffer>
detail::GLES2Common::createRenderBuffer(const core::dimension2d<int>& size, E_PIXEL_FORMAT format)
{
    if (!queryFeature(E_VIDEO_DRIVER_FEATURE(11)))
        return nullptr;
    const E_PIXEL_FORMAT used = E_PIXEL_FORMAT(getPixelFormatDesc(format).RenderTargetFormat);
    if (used == EPF_UNKNOWN || u32(format) >= EPF_COUNT) {
        os::Printer::log("Render buffer format not supported", pixel_format::getName(format),
                         ELL_ERROR);
        return nullptr;
    }
    // The substitution is logged as an error but creation goes on, so the caller may get a buffer
    // in another format than it asked for.
    if (used != format) {
        char text[96];
        std::snprintf(text, sizeof(text), "using %s instead of %s", pixel_format::getName(used),
                      pixel_format::getName(format));
        os::Printer::log("Render buffer format not supported", text, ELL_ERROR);
    }
    return intrusive_ptr<IRenderBuffer>(new CRenderBuffer(this, size, used), false);
}

intrusive_ptr<IRenderTarget>
detail::GLES2Common::createRenderTarget(const intrusive_ptr<ITexture>& texture, u32 level)
{
    if (!texture)
        return nullptr;
    const E_PIXEL_FORMAT f = texture->getPixelFormat();
    const E_PIXEL_FORMAT target = E_PIXEL_FORMAT(getPixelFormatDesc(f).RenderTargetFormat);
    // The texture already exists in its own format, so nothing can be substituted as
    // createRenderBuffer does.
    if (target != f) {
        char text[96];
        std::snprintf(text, sizeof(text), "%s (%s is suggested instead)", pixel_format::getName(f),
                      pixel_format::getName(target));
        os::Printer::log("Texture has an unsupported render target pixel format", text, ELL_ERROR);
        return nullptr;
    }
    intrusive_ptr<CRenderTarget> rt(new CRenderTarget(this), false);
    // This first attachment gives the target its size and viewport; the GL framebuffer is not made
    // before the target is bound.
    rt->addTarget(EAT_COLOR, texture, ETCMF_POSITIVE_X, level);
    return rt;
}

intrusive_ptr<IMultipleRenderTarget> detail::GLES2Common::createMultipleRenderTarget()
{
    // The target starts without a size or attachments, and the caller adds them.
    return intrusive_ptr<IMultipleRenderTarget>(new CRenderTarget(this), false);
}

} // namespace video
} // namespace vantry
