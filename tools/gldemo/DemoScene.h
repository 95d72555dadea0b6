// The GL driver's test scene, drawn through the driver into whatever surface is current:
// vertex-coloured and textured geometry, a render-to-texture pass shown on a quad, and in 2D
// mode rectangles, lines and an image. Shared by the ovgldemo tool (which writes the picture
// as a PNG) and the test that probes the picture at known places. Header-only so that both
// build it without a library of their own.
#pragma once

#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/SRenderPass.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace gldemo {

using namespace vantry;
using namespace vantry::video;

// Where the scene puts things, in pixels from the top left of the 1024 x 600 screen, with the
// colour each place must show. The probes are placed away from edges so that rasterisation
// rules cannot move them.
struct SProbe
{
    const char* what;
    int x, y;
    u8 r, g, b;
    int tolerance;
};

static const SProbe Probes[] = {
    {"background", 1000, 20, 0, 0, 64, 0},
    {"triangle near its red corner", 62, 566, 255, 0, 0, 40},
    {"triangle near its green corner", 245, 566, 0, 255, 0, 40},
    {"triangle near its blue corner", 153, 280, 0, 0, 255, 40},
    {"checkerboard cell (0, 0)", 415, 486, 255, 255, 255, 0},
    {"checkerboard cell (1, 0)", 428, 486, 255, 128, 0, 0},
    {"checkerboard cell (0, 1)", 415, 497, 255, 128, 0, 0},
    {"render-to-texture background", 940, 350, 255, 0, 255, 0},
    {"render-to-texture triangle", 740, 555, 255, 255, 255, 0},
    {"2D yellow rectangle", 140, 80, 255, 255, 0, 0},
    {"2D rectangle's top left corner colour", 302, 42, 255, 0, 0, 12},
    {"2D rectangle's bottom right corner colour", 538, 118, 0, 0, 255, 12},
    {"2D horizontal line", 700, 50, 0, 255, 255, 0},
    {"2D image cell (0, 0)", 808, 108, 255, 255, 255, 0},
    {"2D image cell (1, 0)", 840, 108, 255, 128, 0, 0},
};

class CDemoScene
{
public:
    // The scene binds its textures between its own program and its uniforms; a forced texture
    // commit there (drawn with the pink stand-in when no effects file is at hand) would take the
    // program away. The uploads happen at the bind either way.
    explicit CDemoScene(COpenGLES2Driver* driver) : Driver(driver)
    {
        Driver->setOption(EDO_FORCE_COMMIT_TEXTURES, false);
    }

    // False when a shader or texture cannot be made (the reason was logged).
    bool draw()
    {
        if (!makeShaders() || !makeTextures())
            return false;
        Driver->beginScene();
        Driver->setDepthTestEnable(false);
        Driver->setCullFaceEnable(false);
        Driver->setClearColor(SColor(0, 0, 64, 255));
        Driver->clearBuffers(1);
        drawColouredTriangle();
        drawCheckerQuad(Checker.get(), -0.2f, -0.9f, 0.0f, -0.6f);
        renderToTexture();
        drawCheckerQuad(Rendered.get(), 0.4f, -0.9f, 0.9f, -0.1f);
        draw2D();
        Driver->endScene(true);
        return true;
    }

    // The picture as RGB rows, top row first.
    intrusive_ptr<CImage> screenshot() { return Driver->createScreenShot(); }

private:
    bool makeShaders()
    {
        CGLSLShaderManager* m = Driver->getGLSLShaderManager();
        const char* colourVertex = "attribute vec4 position;\n"
                                   "attribute vec4 color;\n"
                                   "uniform mat4 Projection;\n"
                                   "varying vec4 v_colour;\n"
                                   "void main() { v_colour = color;"
                                   " gl_Position = Projection * position; }\n";
        const char* colourFragment = "precision mediump float;\n"
                                     "varying vec4 v_colour;\n"
                                     "void main() { gl_FragColor = v_colour; }\n";
        const char* textureVertex = "attribute vec4 position;\n"
                                    "attribute vec2 texcoord;\n"
                                    "attribute vec4 color;\n"
                                    "uniform mat4 Projection;\n"
                                    "varying vec2 v_uv;\n"
                                    "varying vec4 v_colour;\n"
                                    "void main() { v_uv = texcoord; v_colour = color;"
                                    " gl_Position = Projection * position; }\n";
        const char* textureFragment = "precision mediump float;\n"
                                      "uniform sampler2D u_texture;\n"
                                      "varying vec2 v_uv;\n"
                                      "varying vec4 v_colour;\n"
                                      "void main() { gl_FragColor ="
                                      " texture2D(u_texture, v_uv) * v_colour; }\n";
        ColourShader = m->createShader(
            "demo/colour", m->createShaderCodeFromText("cv", colourVertex, EGSCT_VERTEX, nullptr),
            m->createShaderCodeFromText("cf", colourFragment, EGSCT_FRAGMENT, nullptr));
        TextureShader = m->createShader(
            "demo/texture", m->createShaderCodeFromText("tv", textureVertex, EGSCT_VERTEX, nullptr),
            m->createShaderCodeFromText("tf", textureFragment, EGSCT_FRAGMENT, nullptr));
        return ColourShader && TextureShader;
    }

    intrusive_ptr<ITexture> texture(const char* name, u32 size, bool renderTarget)
    {
        STextureDesc desc;
        desc.PixelFormat = EPF_R8G8B8A8;
        desc.Width = desc.Height = size;
        desc.IsRenderTarget = renderTarget;
        intrusive_ptr<ITexture> t = Driver->createTexture(name, desc);
        if (t) {
            t->setMinFilter(ETFT_NEAREST);
            t->setMagFilter(ETFT_NEAREST);
            t->setWrapS(ETC_CLAMP_TO_EDGE);
            t->setWrapT(ETC_CLAMP_TO_EDGE);
        }
        return t;
    }

    bool makeTextures()
    {
        // An 8 x 8 checkerboard of white and orange cells, cell (0, 0) white.
        Checker = texture("demo/checker", 8, false);
        Rendered = texture("demo/rtt", 64, true);
        if (!Checker || !Rendered)
            return false;
        u8* texels = static_cast<u8*>(Checker->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0));
        for (int y = 0; y < 8 && texels; ++y)
            for (int x = 0; x < 8; ++x) {
                u8* p = texels + 4 * (y * 8 + x);
                const bool white = ((x + y) & 1) == 0;
                p[0] = 255;
                p[1] = white ? 255 : 128;
                p[2] = white ? 255 : 0;
                p[3] = 255;
            }
        Checker->unmap();
        return true;
    }

    // Streams over one interleaved client buffer: position (3 floats), colour (4 bytes) and
    // optionally a texture coordinate (2 floats), 24 bytes a vertex.
    intrusive_ptr<CVertexStreams> streams(const float* xyzuv, const SColor* colours, u32 count)
    {
        u8* data = new u8[count * 24]();
        for (u32 i = 0; i < count; ++i) {
            std::memcpy(data + 24 * i, xyzuv + 5 * i, 12);
            std::memcpy(data + 24 * i + 12, &colours[i], 4);
            std::memcpy(data + 24 * i + 16, xyzuv + 5 * i + 3, 8);
        }
        intrusive_ptr<IBuffer> buffer = Driver->createBuffer(EBT_VERTEX, EBU_STATIC, count * 24,
                                                             data, true);
        intrusive_ptr<CVertexStreams> s =
            CVertexStreams::allocate(u8(1), EVAM_COLOR0);
        const auto set = [&](E_VERTEX_ATTRIBUTE a, u32 offset, E_VERTEX_ATTRIBUTE_VALUE_TYPE type,
                             u16 n) {
            SVertexStream* stream = s->getStream(a);
            stream->Buffer = buffer;
            stream->Offset = offset;
            stream->ValueType = u16(type);
            stream->Count = n;
            stream->Stride = 24;
        };
        set(EVA_POSITION, 0, EVAVT_FLOAT, 3);
        set(EVA_COLOR0, 12, EVAVT_UBYTE, 4);
        set(EVA_TEXCOORD0, 16, EVAVT_FLOAT, 2);
        s->setVertexCount(count);
        return s;
    }

    void drawArrays(const intrusive_ptr<CVertexStreams>& s, u32 count, E_PRIMITIVE_TYPE type)
    {
        CPrimitiveStream p;
        p.PrimitiveType = u16(type);
        p.IndexType = EIT_NONE;
        p.IndexCount = count;
        p.VertexEnd = count;
        Driver->draw(s, p, nullptr, nullptr);
    }

    // Clip-space drawing: an identity projection.
    void identityProjection()
    {
        Driver->setTransform(ETS_PROJECTION, core::CMatrix4<float>());
    }

    void drawColouredTriangle()
    {
        identityProjection();
        const float v[] = {-0.9f, -0.9f, 0.5f, 0, 0, -0.5f, -0.9f, 0.5f, 0, 0,
                           -0.7f, 0.1f,  0.5f, 0, 0};
        const SColor c[] = {SColor(255, 0, 0, 255), SColor(0, 255, 0, 255), SColor(0, 0, 255, 255)};
        Driver->commitShader(ColourShader.get());
        drawArrays(streams(v, c, 3), 3, EPT_TRIANGLES);
    }

    void drawCheckerQuad(ITexture* t, float x0, float y0, float x1, float y1)
    {
        identityProjection();
        // Texture row 0 at the top, as images and render targets keep it.
        const float v[] = {x0, y0, 0.5f, 0, 1, x1, y0, 0.5f, 1, 1,
                           x1, y1, 0.5f, 1, 0, x0, y1, 0.5f, 0, 0};
        const SColor white(255, 255, 255, 255);
        const SColor c[] = {white, white, white, white};
        Driver->commitShader(TextureShader.get());
        Driver->setTexture(0, t, ETT_2D);
        glUniform1i(glGetUniformLocation(TextureShader->getGLProgram(), "u_texture"), 0);
        drawArrays(streams(v, c, 4), 4, EPT_QUADS);
    }

    void renderToTexture()
    {
        intrusive_ptr<IRenderTarget> target = Driver->createRenderTarget(Rendered, 0);
        if (!target)
            return;
        Driver->pushRenderTarget(target);
        const SColor clear = Driver->getClearColor();
        Driver->setClearColor(SColor(255, 0, 255, 255));
        Driver->clearBuffers(1);
        identityProjection();
        const float v[] = {-1, -1, 0.5f, 0, 0, 0, -1, 0.5f, 0, 0, -1, 0, 0.5f, 0, 0};
        const SColor white(255, 255, 255, 255);
        const SColor c[] = {white, white, white};
        Driver->commitShader(ColourShader.get());
        drawArrays(streams(v, c, 3), 3, EPT_TRIANGLES);
        Driver->popRenderTarget();
        Driver->setClearColor(clear);
    }

    void draw2D()
    {
        Driver->beginScene2D();
        Driver->commitShader(ColourShader.get());
        const SColor yellow(255, 255, 0, 255);
        const SColor solid[] = {yellow, yellow, yellow, yellow};
        Driver->draw2DRectangle(core::rect<int>(40, 40, 240, 120), core::rect<int>(0, 0, 0, 0),
                                solid, nullptr);
        // Corner colours: (x0, y0) red, (x0, y1) green, (x1, y1) blue, (x1, y0) white.
        const SColor corners[] = {SColor(255, 0, 0, 255), SColor(0, 255, 0, 255),
                                  SColor(0, 0, 255, 255), SColor(255, 255, 255, 255)};
        Driver->draw2DRectangle(core::rect<int>(300, 40, 540, 120), core::rect<int>(0, 0, 0, 0),
                                corners, nullptr);
        const SColor cyan(0, 255, 255, 255);
        for (int y = 49; y <= 51; ++y)
            Driver->draw2DLine(core::position2d<int>(600, y), core::position2d<int>(800, y), cyan);
        Driver->draw2DLine(core::position2d<int>(700, 60), core::position2d<int>(760, 140), cyan);
        // An image: the checkerboard at 4 x scale.
        Driver->commitShader(TextureShader.get());
        Driver->setTexture(0, Checker.get(), ETT_2D);
        glUniform1i(glGetUniformLocation(TextureShader->getGLProgram(), "u_texture"), 0);
        const SColor white(255, 255, 255, 255);
        const SColor plain[] = {white, white, white, white};
        Driver->drawQuads(core::rect<int>(800, 100, 1000, 300), core::rect<float>(0, 0, 1, 1),
                          plain);
        Driver->endScene2D();
    }

    COpenGLES2Driver* Driver;
    intrusive_ptr<CGLSLShader> ColourShader;
    intrusive_ptr<CGLSLShader> TextureShader;
    intrusive_ptr<ITexture> Checker;
    intrusive_ptr<ITexture> Rendered;
};

// Writes an RGB image as an 8-bit PNG; false when the file cannot be written.
inline bool writePNG(const intrusive_ptr<CImage>& image, const char* path)
{
    if (!image || image->getPixelFormat() != EPF_R8G8B8)
        return false;
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && !setjmp(png_jmpbuf(png));
    if (ok) {
        const core::dimension2d<int>& size = image->getSize();
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(size.Width), png_uint_32(size.Height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < size.Height; ++y)
            png_write_row(png, image->getData() + std::size_t(y) * image->getPitch());
        png_write_end(png, info);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return std::fclose(file) == 0 && ok;
}

// A material of one technique with one pass of the given GLSL sources (default render
// states), registered under `name`; null when the shader does not build.
inline intrusive_ptr<CMaterial> makeShaderMaterial(COpenGLES2Driver* driver, const char* name, const char* vertex,
                                                   const char* fragment)
{
    CGLSLShaderManager* m = driver->getGLSLShaderManager();
    intrusive_ptr<IShader> shader(m->createShader(name, m->createShaderCodeFromText("v", vertex, EGSCT_VERTEX, nullptr),
                                                  m->createShaderCodeFromText("f", fragment, EGSCT_FRAGMENT, nullptr)));
    if (!shader)
        return nullptr;
    CMaterialRendererManager& r = *driver->getMaterialRendererManager();
    detail::renderpass::SRenderState state;
    detail::material::SRenderState materialState;
    r.beginMaterialRenderer(name, true);
    r.beginTechnique("main", true);
    r.addRenderPass(intrusive_ptr<const IShader>(shader), state, materialState);
    r.endTechnique(true, 0);
    const u16 id = r.endMaterialRenderer();
    return CMaterial::allocate(r.get(id), name, 0);
}

} // namespace gldemo
