// The GL state shadow on a real context: each setter reaches GL once per real change (counted
// through the recording function table), flushes the pending batch only then, and leaves GL in
// the state its getter reports (read back with glGet*).
#include "engine/video/CGLStateCache.h"
#include "tests/support/GLCallRecorder.h"
#include "tests/support/GLTestContext.h"

#include <functional>

using namespace vantry;
using namespace vantry::video;
using testsupport::EGLCall;
using testsupport::GLCallRecorder;
using testsupport::GLTestContext;

namespace {

// Runs one CGLStateCache through its setters, its two state blocks and its restore, and after each
// step compares what the recorder counted, what the fake host counted and what GL itself reports.
// The fixture joins them: the cache gets the host and the recorder's function table, so tests
// steer it through the host's public fields and see its calls in the static counters. Those
// counters add up until they are reset, so SetUp clears them after its restore and the table loops
// clear them again for each row. Reads made straight with glGet* and glIsEnabled bypass the table
// and leave the counts alone.
class FakeHost : public IGLStateHost
{
public:
    void flush() override { ++Flushes; }
    bool isRenderTargetFlipped() const override { return Flipped; }
    u32 getEffectiveOrientation() const override { return Orientation; }
    // Width and height are written before the empty check, so a refused rectangle still changes w
    // and h but leaves x and y as they were. Only x depends on the orientation: the rectangle (10,
    // 20)-(110, 70) gives 10, 20, 100, 50 at orientation 0 and 11, 20, 100, 50 at orientation 1.
    bool fixUpScreenArea(const core::rect<int>& r, int& x, int& y, int& w, int& h,
                         bool allowEmpty, bool) const override
    {
        w = r.getWidth();
        h = r.getHeight();
        if (!allowEmpty && (w < 1 || h < 1))
            return false;
        // A stand-in conversion that shows whether the host was asked: shift by the orientation.
        x = r.UpperLeftCorner.X + int(Orientation);
        y = r.UpperLeftCorner.Y;
        return true;
    }
    bool hasBlendEquation() const override { return true; }

    int Flushes = 0;
    // Tests set this to pose as a bound offscreen target; the cache has to ask the host again at
    // each front face change and at a restore for the checks to hold.
    bool Flipped = false;
    u32 Orientation = 0;
};

// The pass render-state block as the material passes lay it out: words 0 and 1 are bit fields,
// then the blend colour and five floats.
struct SPassBlock
{
    // The fields below fill all 32 bits of this word, so widening one of them means moving others.
    // A default block is zero here and in Word1, which asks for depth testing and depth writes
    // off; tests that want them on must set the bits.
    u32 Word0 = 0;
    u32 Word1 = 0;
    SColor BlendColor = SColor(0, 0, 0, 0);
    f32 LineWidth = 1.0f;
    f32 PointSize = 1.0f;
    f32 PolygonOffsetFactor = 0.0f;
    f32 PolygonOffsetUnits = 1.0f;
    f32 SampleCoverageValue = 1.0f;

// The setter clears the field's bits and stores the value cut to the field's width, so
// neighbouring fields survive an oversized value. DepthFunc has 3 bits at shift 27, mask
// 0x38000000: a value of 9 would be stored as 1. Bits must stay below 32, because shifting 1u by
// 32 is undefined.
#define PASS_FIELD(Name, Word, Shift, Bits)                                                      \
    u32 get##Name() const { return (Word >> Shift) & ((1u << Bits) - 1u); }                     \
    void set##Name(u32 v)                                                                       \
    {                                                                                           \
        const u32 m = ((1u << Bits) - 1u) << Shift;                                             \
        Word = (Word & ~m) | ((v << Shift) & m);                                                \
    }
    // The struct is local to this test, so Cache.apply can only receive it as a template argument.
    // Keep the accessor names and bit positions in step with what apply expects of a pass block.
    PASS_FIELD(BlendFactorSrc, Word0, 0, 4)
    PASS_FIELD(BlendFactorDest, Word0, 4, 4)
    PASS_FIELD(StencilFuncRef, Word0, 8, 8)
    PASS_FIELD(StencilFuncMask, Word0, 16, 8)
    PASS_FIELD(BlendEquation, Word0, 24, 3)
    PASS_FIELD(DepthFunc, Word0, 27, 3)
    PASS_FIELD(CullFace, Word0, 30, 2)
    PASS_FIELD(StencilFunc, Word1, 0, 3)
    PASS_FIELD(StencilOpFail, Word1, 3, 3)
    PASS_FIELD(StencilOpZFail, Word1, 6, 3)
    PASS_FIELD(StencilOpZPass, Word1, 9, 3)
    PASS_FIELD(PolygonModeFront, Word1, 12, 2)
    PASS_FIELD(PolygonModeBack, Word1, 14, 2)
    PASS_FIELD(BlendEnable, Word1, 16, 1)
    PASS_FIELD(CullFaceEnable, Word1, 17, 1)
    PASS_FIELD(FrontFace, Word1, 18, 1)
    PASS_FIELD(DepthTestEnable, Word1, 19, 1)
    PASS_FIELD(DepthMask, Word1, 20, 1)
    PASS_FIELD(PolygonOffsetFillEnable, Word1, 21, 1)
    PASS_FIELD(PolygonOffsetLineEnable, Word1, 22, 1)
    PASS_FIELD(PolygonOffsetPointEnable, Word1, 23, 1)
    PASS_FIELD(SampleAlphaToCoverageEnable, Word1, 24, 1)
    PASS_FIELD(SampleCoverageEnable, Word1, 25, 1)
    PASS_FIELD(SampleCoverageInvert, Word1, 26, 1)
    PASS_FIELD(StencilTestEnable, Word1, 27, 1)
#undef PASS_FIELD
};

// Only for names that return a single value: GL writes as many integers as the name has, and a box
// or a colour would run past v. The scissor test therefore reads into its own array of four. A
// name GL rejects leaves the result at 0.
GLint glInteger(GLenum name)
{
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// GL writes one float for the depth clear value, two for the depth range and four for a colour, so
// the array holds four whichever is asked for. The index must lie between 0 and 3, and one past
// the name's own count reads 0.
GLfloat glFloat(GLenum name, int index = 0)
{
    GLfloat v[4] = {0, 0, 0, 0};
    glGetFloatv(name, v);
    return v[index];
}

// GoogleTest builds a new fixture for each test, so the shadow starts from its constructor's
// values every time, whatever GL still holds.
class GLStateCacheTest : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        testsupport::GLTest::SetUp();
        // GL holds whatever the previous test left: make the shadow's values GL's, as the
        // driver does at start-up.
        Cache.restoreRenderState();
        // The counters are cleared last, because the restore itself sends GL calls that would
        // otherwise be charged to the test.
        GLCallRecorder::reset();
        Host.Flushes = 0;
    }

    // Must stay declared before Cache: members are built in this order and destroyed in reverse,
    // so the host outlives the cache that holds its address.
    FakeHost Host;
    CGLStateCache Cache{&Host, &GLCallRecorder::table()};
};

// One row ties a setter and getter to the GL capability they stand for. The capability serves
// twice, as the argument the recorder filters on and as the name asked of glIsEnabled.
struct SEnableCase
{
    const char* name;
    void (CGLStateCache::*set)(bool);
    bool (CGLStateCache::*get)() const;
    GLenum cap;
};

// The line and point polygon offset enables have no row, since their setters change nothing and
// would fail the count of one call; they have a test of their own.
const SEnableCase EnableCases[] = {
    {"blend", &CGLStateCache::setBlendEnable, &CGLStateCache::getBlendEnable, GL_BLEND},
    {"cull face", &CGLStateCache::setCullFaceEnable, &CGLStateCache::getCullFaceEnable,
     GL_CULL_FACE},
    {"depth test", &CGLStateCache::setDepthTestEnable, &CGLStateCache::getDepthTestEnable,
     GL_DEPTH_TEST},
    {"dither", &CGLStateCache::setDitherEnable, &CGLStateCache::getDitherEnable, GL_DITHER},
    {"polygon offset fill", &CGLStateCache::setPolygonOffsetFillEnable,
     &CGLStateCache::getPolygonOffsetFillEnable, GL_POLYGON_OFFSET_FILL},
    {"alpha to coverage", &CGLStateCache::setSampleAlphaToCoverageEnable,
     &CGLStateCache::getSampleAlphaToCoverageEnable, GL_SAMPLE_ALPHA_TO_COVERAGE},
    {"sample coverage", &CGLStateCache::setSampleCoverageEnable,
     &CGLStateCache::getSampleCoverageEnable, GL_SAMPLE_COVERAGE},
    {"scissor", &CGLStateCache::setScissorEnable, &CGLStateCache::getScissorEnable,
     GL_SCISSOR_TEST},
    {"stencil test", &CGLStateCache::setStencilTestEnable, &CGLStateCache::getStencilTestEnable,
     GL_STENCIL_TEST},
};

// Setting an enable to its current value twice makes one GL call and one flush; GL then holds
// the value the getter reports.
TEST_F(GLStateCacheTest, GLEnableSettersCallGLOncePerChange)
{
    for (const SEnableCase& c : EnableCases) {
        // Starting from the opposite of the current value makes the first call a real change
        // whatever the default is. Depth testing starts enabled, for example, so its row expects a
        // Disable call where blending expects an Enable.
        const bool target = !(Cache.*c.get)();
        GLCallRecorder::reset();
        Host.Flushes = 0;
        (Cache.*c.set)(target);
        (Cache.*c.set)(target);
        const EGLCall call = target ? EGLCall::Enable : EGLCall::Disable;
        EXPECT_EQ(1u, GLCallRecorder::count(call, c.cap)) << c.name;
        // The filtered count above would miss an extra call of another kind or for another
        // capability; the total catches it.
        EXPECT_EQ(1u, GLCallRecorder::total()) << c.name;
        EXPECT_EQ(1, Host.Flushes) << c.name;
        EXPECT_EQ(target, (Cache.*c.get)()) << c.name;
        EXPECT_EQ(target, glIsEnabled(c.cap) == GL_TRUE) << c.name;
        (Cache.*c.set)(!target); // back, for the next row
    }
}

// Value setters: one call per real change, none for a repeated value, GL holding the value.
TEST_F(GLStateCacheTest, GLValueSettersSkipRepeatedValues)
{
    // The setters differ in their argument types, so each row wraps its call in a function instead
    // of a member pointer. The check reads GL only, never the shadow.
    struct SCase
    {
        const char* name;
        std::function<void()> set;
        EGLCall call;
        std::function<bool()> glHolds;
    };
    // All rows run on the same cache without a restore between them, so values pile up. A new row
    // needs a value that differs from what the shadow holds at that point, or the expected single
    // call never happens. The blend colour row uses 51 because 51 / 255 is 0.2, and distinct red
    // and blue values expose swapped channels.
    const SCase cases[] = {
        {"clear depth", [&] { Cache.setClearDepth(0.5f); }, EGLCall::ClearDepthf,
         [] { return glFloat(GL_DEPTH_CLEAR_VALUE) == 0.5f; }},
        {"depth range", [&] { Cache.setDepthRange(0.25f, 0.75f); }, EGLCall::DepthRangef,
         [] { return glFloat(GL_DEPTH_RANGE, 0) == 0.25f && glFloat(GL_DEPTH_RANGE, 1) == 0.75f; }},
        {"depth func", [&] { Cache.setDepthFunc(ECF_GREATER); }, EGLCall::DepthFunc,
         [] { return glInteger(GL_DEPTH_FUNC) == GL_GREATER; }},
        {"depth mask", [&] { Cache.setDepthMask(false); }, EGLCall::DepthMask,
         [] { return glInteger(GL_DEPTH_WRITEMASK) == GL_FALSE; }},
        {"blend func", [&] { Cache.setBlendFunc(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA); },
         EGLCall::BlendFunc,
         [] {
             return glInteger(GL_BLEND_SRC_RGB) == GL_SRC_ALPHA &&
                    glInteger(GL_BLEND_DST_RGB) == GL_ONE_MINUS_SRC_ALPHA;
         }},
        {"blend equation", [&] { Cache.setBlendEquation(EBE_REVERSE_SUBTRACT); },
         EGLCall::BlendEquation,
         [] { return glInteger(GL_BLEND_EQUATION_RGB) == GL_FUNC_REVERSE_SUBTRACT; }},
        {"blend colour", [&] { Cache.setBlendColor(SColor(255, 0, 51, 255)); },
         EGLCall::BlendColor,
         [] { return glFloat(GL_BLEND_COLOR, 0) == 1.0f && glFloat(GL_BLEND_COLOR, 2) == 0.2f; }},
        {"colour mask", [&] { Cache.setColorMask(true, false, true, false); },
         EGLCall::ColorMask,
         [] {
             // The alternating pattern of the mask would show a swap of neighbouring channels,
             // which an all-on or all-off mask would hide.
             GLboolean m[4] = {0, 0, 0, 0};
             glGetBooleanv(GL_COLOR_WRITEMASK, m);
             return m[0] && !m[1] && m[2] && !m[3];
         }},
        {"cull face", [&] { Cache.setCullFace(EFS_FRONT); }, EGLCall::CullFace,
         [] { return glInteger(GL_CULL_FACE_MODE) == GL_FRONT; }},
        {"line width", [&] { Cache.setLineWidth(1.0f); }, EGLCall::LineWidth, [] { return true; }},
        {"polygon offset", [&] { Cache.setPolygonOffset(2.0f, 3.0f); }, EGLCall::PolygonOffset,
         [] {
             return glFloat(GL_POLYGON_OFFSET_FACTOR) == 2.0f &&
                    glFloat(GL_POLYGON_OFFSET_UNITS) == 3.0f;
         }},
        {"stencil mask", [&] { Cache.setStencilMask(0x0F); }, EGLCall::StencilMask,
         [] { return glInteger(GL_STENCIL_WRITEMASK) == 0x0F; }},
        {"clear stencil", [&] { Cache.setClearStencil(7); }, EGLCall::ClearStencil,
         [] { return glInteger(GL_STENCIL_CLEAR_VALUE) == 7; }},
        {"sample coverage value", [&] { Cache.setSampleCoverageValue(0.5f); },
         EGLCall::SampleCoverage, [] { return glFloat(GL_SAMPLE_COVERAGE_VALUE) == 0.5f; }},
    };
    for (const SCase& c : cases) {
        GLCallRecorder::reset();
        Host.Flushes = 0;
        c.set();
        // The repeat is what tests the shadow: if it were sent too, the counts below would be 2.
        c.set();
        // The line width row sets the default: no call and no flush at all.
        const unsigned expected = c.call == EGLCall::LineWidth ? 0u : 1u;
        EXPECT_EQ(expected, GLCallRecorder::count(c.call)) << c.name;
        EXPECT_EQ(expected, GLCallRecorder::total()) << c.name;
        EXPECT_EQ(int(expected), Host.Flushes) << c.name;
        EXPECT_TRUE(c.glHolds()) << c.name;
    }
    EXPECT_EQ(0.5f, Cache.getClearDepth());
}

TEST_F(GLStateCacheTest, GLFrontFaceIsInvertedOnGLWhileAnOffscreenTargetIsBound)
{
    Cache.setFrontFace(EFW_CW);
    EXPECT_EQ(GL_CW, glInteger(GL_FRONT_FACE));
    Host.Flipped = true;
    // With a flipped target the winding is inverted on its way to GL, so CCW is sent as GL_CW,
    // while the getter still reports the winding the caller asked for.
    Cache.setFrontFace(EFW_CCW);
    EXPECT_EQ(GL_CW, glInteger(GL_FRONT_FACE));
    EXPECT_EQ(EFW_CCW, Cache.getFrontFace());
    // The restore has to apply the same inversion; pushing the shadowed CCW unchanged would leave
    // GL_CCW here.
    Cache.restoreRenderState();
    EXPECT_EQ(GL_CW, glInteger(GL_FRONT_FACE));
}

TEST_F(GLStateCacheTest, GLLineAndPointPolygonOffsetsChangeNothing)
{
    Cache.setPolygonOffsetLineEnable(true);
    Cache.setPolygonOffsetPointEnable(true);
    EXPECT_FALSE(Cache.getPolygonOffsetLineEnable());
    EXPECT_FALSE(Cache.getPolygonOffsetPointEnable());
    EXPECT_EQ(0u, GLCallRecorder::total());
    EXPECT_EQ(0, Host.Flushes);
}

TEST_F(GLStateCacheTest, GLPointSizeAndPolygonModesStayInTheShadow)
{
    // OpenGL ES 2 has neither glPointSize nor glPolygonMode, so there is nothing to send. Each of
    // the three changes still costs a flush.
    Cache.setPointSize(4.0f);
    Cache.setPolygonModeFront(EPM_LINE);
    Cache.setPolygonModeBack(EPM_POINT);
    EXPECT_EQ(0u, GLCallRecorder::total());
    EXPECT_EQ(3, Host.Flushes); // the pending batch was drawn with the old values
    EXPECT_EQ(4.0f, Cache.getPointSize());
    EXPECT_EQ(EPM_LINE, Cache.getPolygonModeFront());
    EXPECT_EQ(EPM_POINT, Cache.getPolygonModeBack());
}

// Partial stencil updates send the whole function or operation triple, the other parts taken
// from the shadow.
TEST_F(GLStateCacheTest, GLStencilPartsKeepTheOtherParts)
{
    Cache.setStencilFuncRef(5);
    Cache.setStencilFuncMask(0x3C);
    Cache.setStencilFunc(ECF_EQUAL);
    Cache.setStencilOpZPass(ESO_REPLACE);
    Cache.setStencilOpFail(ESO_INVERT);
    // Each of the three function setters sends a full triple, so after the last one GL holds
    // EQUAL, 5 and 0x3C together. The two operation setters work likewise.
    EXPECT_EQ(3u, GLCallRecorder::count(EGLCall::StencilFunc));
    EXPECT_EQ(2u, GLCallRecorder::count(EGLCall::StencilOp));
    EXPECT_EQ(GL_EQUAL, glInteger(GL_STENCIL_FUNC));
    EXPECT_EQ(5, glInteger(GL_STENCIL_REF));
    EXPECT_EQ(0x3C, glInteger(GL_STENCIL_VALUE_MASK));
    EXPECT_EQ(GL_INVERT, glInteger(GL_STENCIL_FAIL));
    // No setter here touches this operation: KEEP comes from the shadow and must survive both
    // partial updates.
    EXPECT_EQ(GL_KEEP, glInteger(GL_STENCIL_PASS_DEPTH_FAIL));
    EXPECT_EQ(GL_REPLACE, glInteger(GL_STENCIL_PASS_DEPTH_PASS));
}

// The scissor compares the orientation it was converted with as well as the rectangle.
TEST_F(GLStateCacheTest, GLScissorIsConvertedAgainWhenTheOrientationChanges)
{
    const core::rect<int> r(10, 20, 110, 70);
    Cache.setScissor(r);
    Cache.setScissor(r);
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::Scissor));
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(10, box[0]);
    EXPECT_EQ(100, box[2]);
    EXPECT_EQ(50, box[3]);
    // The rectangle stays the same, so the orientation alone must trigger the second call. The
    // host then shifts x from 10 to 11.
    Host.Orientation = 1;
    Cache.setScissor(r);
    EXPECT_EQ(2u, GLCallRecorder::count(EGLCall::Scissor));
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(11, box[0]);
}

TEST_F(GLStateCacheTest, GLDriverBlockAppliesWithoutFlushAndReadsBack)
{
    detail::driver::SRenderState s;
    // Starting from the cache's own state keeps every other field equal, so only the fields edited
    // below can cause calls.
    Cache.getRenderState(s);
    s.ClearColor = SColor(255, 0, 0, 255);
    // Bit 21 of this block is the scissor enable, as the check below shows. In the pass block's
    // Word1 the same bit number is the polygon offset fill enable, so the two layouts must not be
    // mixed.
    s.setBit(21, true);
    s.Scissor[2] = 64;
    s.Scissor[3] = 32;
    Cache.setRenderState(s);
    // Unlike the single setters, applying a block does not flush, so a caller with a pending batch
    // has to draw it first or it will be drawn with the new state.
    EXPECT_EQ(0, Host.Flushes);
    EXPECT_EQ(1.0f, glFloat(GL_COLOR_CLEAR_VALUE, 0));
    EXPECT_EQ(0.0f, glFloat(GL_COLOR_CLEAR_VALUE, 1));
    EXPECT_EQ(0.0f, glFloat(GL_COLOR_CLEAR_VALUE, 2));
    EXPECT_EQ(1.0f, glFloat(GL_COLOR_CLEAR_VALUE, 3));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    const std::size_t calls = GLCallRecorder::total();
    EXPECT_EQ(3u, calls); // clear colour, scissor enable, scissor box

    detail::driver::SRenderState back;
    Cache.getRenderState(back);
    EXPECT_EQ(s.Word0, back.Word0);
    EXPECT_EQ(s.ClearColor, back.ClearColor);
    Cache.setRenderState(back);
    // Writing back what was just read must find no difference, so the total stays at the three
    // calls counted before.
    EXPECT_EQ(calls, GLCallRecorder::total());
}

TEST_F(GLStateCacheTest, GLPassBlockChangesOnlyWhatDiffers)
{
    SPassBlock pass;
    pass.setDepthTestEnable(1);
    pass.setDepthFunc(ECF_LEQUAL);
    pass.setDepthMask(1);
    pass.setSampleCoverageEnable(1);
    pass.SampleCoverageValue = 0.5f;
    pass.setStencilTestEnable(1);
    pass.setStencilFunc(ECF_ALWAYS);
    pass.setStencilFuncMask(0xFF);
    pass.setStencilOpZPass(ESO_INCR);
    Cache.apply(pass);
    Cache.apply(pass);
    // The counts cover both applies: the first sends the difference, the second must add nothing.
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::Enable, GL_SAMPLE_COVERAGE));
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::SampleCoverage));
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::StencilOp));
    // Only the operations changed: the function is neither sent nor changed in the shadow.
    EXPECT_EQ(0u, GLCallRecorder::count(EGLCall::StencilFunc));
    EXPECT_EQ(ECF_ALWAYS, Cache.getStencilFunc());
    EXPECT_EQ(0, Host.Flushes);
    EXPECT_EQ(GL_INCR, glInteger(GL_STENCIL_PASS_DEPTH_PASS));

    // A blended, culled pass, then one without: blend and cull switched off again.
    SPassBlock blended = pass;
    // A copy of the first pass with only blending and culling changed, so these are the only
    // differences in either direction.
    blended.setBlendEnable(1);
    blended.setBlendFactorSrc(EBF_SRC_ALPHA);
    blended.setBlendFactorDest(EBF_ONE_MINUS_SRC_ALPHA);
    blended.setCullFaceEnable(1);
    blended.setCullFace(EFS_FRONT);
    Cache.apply(blended);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL_SRC_ALPHA, glInteger(GL_BLEND_SRC_RGB));
    EXPECT_EQ(GL_FRONT, glInteger(GL_CULL_FACE_MODE));
    Cache.apply(pass);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(Cache.getBlendEnable());
}

TEST_F(GLStateCacheTest, GLPassBlockWithOnlyLineOffsetKeepsTheFillEnable)
{
    // The block below has the fill bit at 0 and the line bit at 1. The fill enable set here must
    // survive that, while the factor 1.5 still reaches GL.
    Cache.setPolygonOffsetFillEnable(true);
    SPassBlock pass;
    pass.setDepthTestEnable(1);
    pass.setDepthMask(1);
    pass.setDepthFunc(ECF_LEQUAL);
    pass.setPolygonOffsetLineEnable(1);
    pass.PolygonOffsetFactor = 1.5f;
    Cache.apply(pass);
    EXPECT_TRUE(Cache.getPolygonOffsetFillEnable());
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_EQ(1.5f, glFloat(GL_POLYGON_OFFSET_FACTOR));
}

// After a context re-creation GL holds its defaults; restoring pushes every shadowed field,
// the blend colour and the whole stencil state included, so later setters that find the
// shadow unchanged leave GL right.
TEST_F(GLStateCacheTest, GLRestoreAfterContextLossPushesEveryField)
{
    // Each value differs from GL's own default, such as blending off, stencil reference 0 or
    // operation KEEP. Otherwise the checks after the re-creation would pass even if the restore
    // had skipped the field.
    Cache.setBlendEnable(true);
    Cache.setBlendColor(SColor(0, 255, 0, 255));
    Cache.setBlendFunc(EBF_ONE, EBF_ONE);
    Cache.setStencilTestEnable(true);
    Cache.setStencilFunc(ECF_NOTEQUAL);
    Cache.setStencilFuncRef(9);
    Cache.setStencilOpZFail(ESO_DECR);
    Cache.setStencilMask(0x55);
    Cache.setClearStencil(3);
    Cache.setClearColor(SColor(0, 0, 255, 255));
    Cache.setCullFaceEnable(true);
    Cache.setDepthFunc(ECF_ALWAYS);

    ASSERT_TRUE(GLTestContext::Recreate());
    EXPECT_FALSE(glIsEnabled(GL_BLEND)); // GL's default again
    // The shadow already holds every wanted value, so comparing against it would send nothing; the
    // restore has to push without that comparison. SetUp relies on the same behaviour.
    Cache.restoreRenderState();

    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(1.0f, glFloat(GL_BLEND_COLOR, 1));
    EXPECT_EQ(GL_ONE, glInteger(GL_BLEND_DST_RGB));
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(GL_NOTEQUAL, glInteger(GL_STENCIL_FUNC));
    EXPECT_EQ(9, glInteger(GL_STENCIL_REF));
    EXPECT_EQ(GL_DECR, glInteger(GL_STENCIL_PASS_DEPTH_FAIL));
    EXPECT_EQ(0x55, glInteger(GL_STENCIL_WRITEMASK));
    EXPECT_EQ(3, glInteger(GL_STENCIL_CLEAR_VALUE));
    EXPECT_EQ(1.0f, glFloat(GL_COLOR_CLEAR_VALUE, 2));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    // This test never sets depth testing, and a new GL context starts with it off, so the true
    // value shows that the shadow's starting values are pushed as well.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GL_ALWAYS, glInteger(GL_DEPTH_FUNC));
}

} // namespace
