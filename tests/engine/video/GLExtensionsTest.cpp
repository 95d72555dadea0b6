// The extension set read from GL_EXTENSIONS, the GL version number and the pixel-format support
// table per extension set.
#include "engine/video/GLExtensions.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/GLTestContext.h"

#include <GLES2/gl2ext.h>

#include <cstring>

using namespace vantry;
using namespace vantry::video;

namespace {

// Two names go in, and both their bits and their log lines are checked.
TEST(GLExtensions, GLNamesSplitAtSpacesSetTheirBitsAndAreAllLogged)
{
    test::CCapturingLogger log;
    CGLExtensionSet set;
    set.initExtensions("GL_OES_depth24 GL_OES_rgb8_rgba8");
    // The raw numbers pin the places of the two names in the enumeration. A value inserted before
    // them shifts the bits and fails here, even though the lookup by name still works.
    EXPECT_TRUE(set.queryExtension(E_GL_EXTENSION(386)));
    EXPECT_TRUE(set.queryExtension(E_GL_EXTENSION(392)));
    EXPECT_TRUE(set.queryExtension(EGLE_OES_depth24));
    // This name differs from the one given just in its last two characters, so a lookup that
    // compared a shorter prefix would set its bit too.
    EXPECT_FALSE(set.queryExtension(EGLE_OES_depth32));
    // One heading plus one line per name, 1 + 2 = 3. The assertion stops the test before the
    // indexing below could run past the end.
    ASSERT_EQ(3u, log.messages().size());
    EXPECT_EQ("Available OpenGL extensions:", log.messages()[0].Text);
    EXPECT_EQ("\tGL_OES_depth24", log.messages()[1].Text);
    EXPECT_EQ("\tGL_OES_rgb8_rgba8", log.messages()[2].Text);
}

TEST(GLExtensions, GLUnknownEmptyAndNullStrings)
{
    test::CCapturingLogger log;
    CGLExtensionSet set;
    // The trailing space must not yield an empty third name: heading plus two names makes the 3
    // messages asserted below. The unknown name is logged but sets no bit.
    set.initExtensions("GL_MADE_UP_extension GL_ARM_rgba8 ");
    EXPECT_TRUE(set.queryExtension(EGLE_ARM_rgba8));
    ASSERT_EQ(3u, log.messages().size());
    EXPECT_EQ("\tGL_MADE_UP_extension", log.messages()[1].Text);
    for (u32 e = 0; e < EGLE_COUNT; ++e)
        EXPECT_EQ(e == EGLE_ARM_rgba8, set.queryExtension(E_GL_EXTENSION(e))) << e;

    log.clear();
    CGLExtensionSet empty;
    empty.initExtensions("");
    EXPECT_EQ("Available OpenGL extensions:", log.only());
    log.clear();
    // Null logs nothing at all, while the empty string still logs the heading. glGetString returns
    // null when it fails, so this input can really occur.
    empty.initExtensions(nullptr);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_FALSE(empty.queryExtension(E_GL_EXTENSION(EGLE_COUNT))); // out of range: no bit
}

TEST(GLExtensions, GLNameTableMatchesTheEnumeration)
{
    // The null pointer carries no data; its type says which enumeration's names are wanted.
    const char* const* names = getStringsInternal(static_cast<E_GL_EXTENSION*>(nullptr));
    EXPECT_STREQ("GL_ARB_multitexture", names[EGLE_ARB_multitexture]);
    EXPECT_STREQ("GL_EXT_texture_filter_anisotropic", names[197]);
    EXPECT_STREQ("GL_IMG_texture_format_BGRA8888", names[438]);
    // A null entry follows the last name, so the table has one entry more than the enumeration,
    // and a walk over it can stop at null.
    EXPECT_EQ(nullptr, names[EGLE_COUNT]);
    EXPECT_EQ(439, EGLE_COUNT);
}

TEST(GLExtensions, GLVersionStringsGiveHundredTimesMajorPlusMinor)
{
    struct SCase
    {
        const char* text;
        u32 version;
    };
    // The first number found counts: "OpenGL ES 3.2 Mesa 22.3.6" gives 3 * 100 + 2 = 302 and the
    // Mesa version is ignored. A missing minor part counts as 0, so "OpenGL ES 7" gives 700.
    const SCase cases[] = {
        {"OpenGL ES 2.0 Mesa 22.3.6", 200},
        {"2.0 build 5", 200},
        {"OpenGL ES 3.2 Mesa 22.3.6", 302},
        {"OpenGL ES-CM 1.1", 101},
        {"no digits at all", 0},
        {"", 0},
        {"OpenGL ES 7", 700},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.version, parseGLVersion(c.text)) << c.text;
    EXPECT_EQ(0u, parseGLVersion(nullptr));
    // Endless digits stop growing instead of overflowing.
    const u32 huge = parseGLVersion("99999999999999999999.99999999999999999");
    // The exact result is left open. It has to be huge, yet stay below the largest signed 32-bit
    // value.
    EXPECT_GT(huge, 100000000u);
    EXPECT_LT(huge, 0x7FFFFFFFu);
}

TEST(GLPixelFormats, GLNoExtensionsGiveTheBaseFormats)
{
    CGLExtensionSet none;
    // One row per requested format. TextureFormat and RenderTargetFormat name the format really
    // used for it, which may be another one.
    SGLPixelFormatDesc t[EPF_COUNT];
    fillPixelFormatTable(none, t);
    EXPECT_EQ(EPF_R5G6B5, t[EPF_R8G8B8].RenderTargetFormat);
    // A row whose render target is another format leaves its own renderbuffer enum at 0.
    EXPECT_EQ(0u, t[EPF_R8G8B8].RenderBufferFormat);
    EXPECT_EQ(EPF_R4G4B4A4, t[EPF_R8G8B8A8].RenderTargetFormat);
    EXPECT_EQ(EPF_R8G8B8A8, t[EPF_B8G8R8A8].TextureFormat);
    EXPECT_EQ(0u, t[EPF_B8G8R8A8].InternalFormat);
    EXPECT_EQ(EPF_R5G6B5, t[EPF_COMPRESSED_RGB_S3TC_DXT1].TextureFormat);
    EXPECT_EQ(EPF_R8G8B8A8, t[EPF_COMPRESSED_RGBA_PVRTC_4BPP].TextureFormat);
    EXPECT_EQ(EPF_R4G4B4A4, t[EPF_COMPRESSED_RGBA_PVRTC_4BPP].RenderTargetFormat);
    EXPECT_EQ(EPF_UNKNOWN, t[EPF_DEPTH16].TextureFormat);
    EXPECT_EQ(u32(GL_DEPTH_COMPONENT16), t[EPF_DEPTH16].RenderBufferFormat);
    // No depth-only format is put in for the packed one, since the stencil part would be lost
    // silently.
    EXPECT_EQ(EPF_UNKNOWN, t[EPF_DEPTH24_STENCIL8].RenderTargetFormat);
    EXPECT_EQ(EPF_UNKNOWN, t[EPF_STENCIL1].RenderTargetFormat);
    EXPECT_EQ(EPF_STENCIL8, t[EPF_STENCIL8].RenderTargetFormat);
    // This row has all bits set, not 0, as its internal format. A check against 0 alone would
    // therefore take it for uploadable; comparing TextureFormat with the row's index does not.
    EXPECT_EQ(0xFFFFFFFFu, t[EPF_A8L8].InternalFormat);
    EXPECT_EQ(EPF_L8A8, t[EPF_A8L8].TextureFormat);
}

TEST(GLPixelFormats, GLExtensionsSwitchRows)
{
    CGLExtensionSet arm;
    arm.set(EGLE_ARM_rgba8, true);
    SGLPixelFormatDesc t[EPF_COUNT];
    fillPixelFormatTable(arm, t);
    EXPECT_EQ(EPF_R8G8B8A8, t[EPF_R8G8B8].RenderTargetFormat);
    EXPECT_EQ(0u, t[EPF_R8G8B8].RenderBufferFormat);
    EXPECT_EQ(u32(GL_RGBA8_OES), t[EPF_R8G8B8A8].RenderBufferFormat);

    CGLExtensionSet rich;
    for (E_GL_EXTENSION e : {EGLE_OES_rgb8_rgba8, EGLE_APPLE_texture_format_BGRA8888,
                             EGLE_OES_texture_half_float, EGLE_OES_depth_texture,
                             EGLE_OES_depth24, EGLE_OES_packed_depth_stencil, EGLE_OES_stencil4})
        rich.set(e, true);
    // The table from the first set is filled again, so a row left unwritten would keep its old
    // values.
    fillPixelFormatTable(rich, t);
    EXPECT_EQ(EPF_R8G8B8, t[EPF_R8G8B8].RenderTargetFormat);
    EXPECT_EQ(u32(GL_RGB8_OES), t[EPF_R8G8B8].RenderBufferFormat);
    EXPECT_EQ(EPF_B8G8R8A8, t[EPF_B8G8R8A8].TextureFormat);
    // Internal format and transfer format differ here: the APPLE extension takes GL_RGBA inside
    // with GL_BGRA_EXT data.
    EXPECT_EQ(u32(GL_RGBA), t[EPF_B8G8R8A8].InternalFormat);
    EXPECT_EQ(u32(GL_BGRA_EXT), t[EPF_B8G8R8A8].Format);
    EXPECT_EQ(EPF_RGBA16F, t[EPF_RGBA16F].TextureFormat);
    EXPECT_EQ(u32(GL_HALF_FLOAT_OES), t[EPF_RGBA16F].Type);
    EXPECT_EQ(u32(GL_RGBA), t[EPF_RGBA16F].InternalFormat); // unsized, as GL ES takes it
    EXPECT_EQ(EPF_RGBA16F, t[EPF_RGB32F].TextureFormat); // half floats stand in for floats
    // Texture and render target are chosen separately: the 24-bit extension is about
    // renderbuffers, so a depth texture drops to 16 bits.
    EXPECT_EQ(EPF_DEPTH16, t[EPF_DEPTH24].TextureFormat);
    EXPECT_EQ(EPF_DEPTH24, t[EPF_DEPTH24].RenderTargetFormat);
    EXPECT_EQ(EPF_DEPTH24, t[EPF_DEPTH32].RenderTargetFormat);
    EXPECT_EQ(EPF_DEPTH24_STENCIL8, t[EPF_DEPTH24_STENCIL8].RenderTargetFormat);
    // With 4-bit stencil present, a request for 1 bit is rounded up to it instead of being
    // refused.
    EXPECT_EQ(EPF_STENCIL4, t[EPF_STENCIL1].RenderTargetFormat);
    EXPECT_EQ(EPF_STENCIL4, t[EPF_STENCIL4].RenderTargetFormat);
}

// Every texture format the table declares usable on this GL, with its transfer enums, is
// accepted by glTexImage2D of the real context.
TEST(GLPixelFormats, GLTableOfTheRealContextIsAcceptedByGL)
{
    ASSERT_NE(nullptr, testsupport::GLTestContext::Get());
    CGLExtensionSet set;
    set.initExtensions(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
    SGLPixelFormatDesc t[EPF_COUNT];
    fillPixelFormatTable(set, t);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Room for 4 x 4 texels of 16 bytes, enough for four 32-bit floats per texel, so GL never
    // reads past the array.
    unsigned char pixels[4 * 4 * 16] = {};
    int uploaded = 0;
    for (int f = 0; f < EPF_COUNT; ++f) {
        const SGLPixelFormatDesc& d = t[f];
        if (d.TextureFormat != f || d.InternalFormat == 0 || d.Format == 0 || d.Type == 0)
            continue; // made in another format, or compressed
        // Clears an error left from before, so that the check after the upload sees that upload's
        // error alone.
        testsupport::GLTestContext::TakeError();
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(d.InternalFormat), 4, 4, 0, d.Format, d.Type, pixels);
        EXPECT_EQ(GLenum(GL_NO_ERROR), testsupport::GLTestContext::TakeError()) << f;
        ++uploaded;
    }
    // Without a minimum the test would also pass if the loop skipped all the rows.
    EXPECT_GE(uploaded, 7);
    glDeleteTextures(1, &texture);
}

} // namespace
