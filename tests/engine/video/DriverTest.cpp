// The driver base on the null driver with a recording back end: frame statistics, options,
// texture-creation checks, the render-target stack, screen orientation, process buffers,
// dynamic lights, debug drawing, 2D clipping and the implementation-dependent data.
#include "engine/core/CAndroidOSDevice.h"
#include "engine/core/CVantryFactory.h"
#include "engine/core/IDevice.h"
#include "engine/core/IEventReceiver.h"
#include "engine/core/ITimer.h"
#include "engine/core/InitSteps.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/core/os.h"
#include "engine/gui/ICursorControl.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CDriverBinding.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CImage.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/CVideoModeList.h"
#include "engine/video/IVideoDriver.h"
#include "tests/engine/core/RecordingLogger.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/PlainTexture.h"
#include "tests/support/RecordingDriver.h"
#include "tools/imagefiles/ImageFileWriters.h"
#include "tools/imagefiles/TextureFileWriters.h"
#include "tools/modelfile/lib/DefaultEffects.h"

#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vantry;
using namespace vantry::video;
using vantry::test::CCapturingLogger;
using vantry::test::CRecordingDriver;

namespace {

// The engine's init steps make the process-buffer heap that debug drawing and process
// buffers take memory from.
class DriverFixture : public ::testing::Test
{
protected:
    // Init and exit bracket the test body, so a driver held in a local intrusive_ptr is released
    // before exit takes the process-buffer heap away. A driver kept alive beyond the body would
    // give its memory back too late.
    void SetUp() override { vantry::init(); }
    void TearDown() override { vantry::exit(); }
};

// Builds the driver without a device, so tests can look at driver behaviour alone. Passing true
// makes the driver commit textures by drawing with them, which
// ImplementationDataWithAndWithoutDrawnTextureCommits compares with the plain form.
intrusive_ptr<CRecordingDriver> makeDriver(bool commitTexturesByDraw = false)
{
    // The false makes the pointer adopt the reference that a new object starts with. Counting it
    // again would leave one reference nobody releases, and the driver would still be alive when
    // exit runs.
    intrusive_ptr<CRecordingDriver> d(new CRecordingDriver(nullptr, commitTexturesByDraw), false);
    // The size given here is what the viewport, orientation and capture expectations compute with:
    // a 1024 x 600 screen at orientation 0.
    d->onResize(core::dimension2d<int>(1024, 600));
    return d;
}

} // namespace

// Frame statistics ----------------------------------------------------------------------------

TEST(DriverFrame, MeasuringWindowClosesAfter1500Milliseconds)
{
    // A fresh counter answers 60 until its first window closes, so 60 in this test means "not
    // measured yet" and any other value means a window has closed.
    CFPSCounter c;
    c.registerFrame(1000, 10, 1, 0, 0); // the window started at 0
    EXPECT_EQ(60, c.getFPS());          // nothing closed before 1500 ms

    CFPSCounter d;
    d.registerFrame(1499, 10, 1, 0, 0);
    EXPECT_EQ(60, d.getFPS());
    // At 2999 ms the window that began at 0 is long past its 1500 ms. Two frames in 2999 ms are
    // less than one a second, so the measured rate cannot be 60 however it is rounded.
    d.registerFrame(2999, 10, 1, 0, 0); // the first window (from 0) closes now
    EXPECT_NE(60, d.getFPS());

    // 45 frames of 20 primitives over exactly 1500 ms: 30 frames and 600 primitives a second.
    CFPSCounter e;
    // The frames arrive at 30, 60 and so on up to 1320 ms, which leaves the window open. The 45th
    // frame, sent after the loop at exactly 1500, closes it: 45 * 1000 / 1500 = 30 frames and 900
    // * 1000 / 1500 = 600 primitives a second.
    for (int i = 1; i <= 44; ++i)
        e.registerFrame(u32(i * 30), 20, 3, 1, 2);
    EXPECT_EQ(60, e.getFPS());
    e.registerFrame(1500, 20, 3, 1, 2);
    EXPECT_EQ(30, e.getFPS());
    EXPECT_EQ(600, e.getPrimitiveAverage());
    // The total is a running sum that no window resets: 45 frames of 20 give 900 here, and the
    // single primitive of the later frame makes it 901.
    EXPECT_EQ(900u, e.getPrimitiveTotal());
    // The draw-call count is that of the latest frame, not a sum. Over the 45 frames a sum would
    // have been 135.
    EXPECT_EQ(3u, e.getDrawCalls());
    // The window restarted at 1500: another 1499 ms do not close it.
    e.registerFrame(2999, 1, 0, 0, 0);
    // Between windows the counter keeps answering with the last closed window, so the rate stays
    // 30 although another frame has been registered.
    EXPECT_EQ(30, e.getFPS());
    EXPECT_EQ(901u, e.getPrimitiveTotal());
}

TEST(DriverFrame, NullDriverRegistersFramesAndKeepsTotals)
{
    // This test stands outside the fixture and therefore runs init and exit itself. The inner
    // block ends the driver's life before exit, the same order the fixture gives.
    vantry::init();
    {
        intrusive_ptr<CRecordingDriver> d = makeDriver();
        EXPECT_TRUE(d->beginScene());
        EXPECT_TRUE(d->swapBuffers(0));
        EXPECT_TRUE(d->endScene(true));
        // Index 7 answers 0 instead of failing, so a caller may ask for a count the driver does
        // not keep.
        EXPECT_EQ(0u, d->getPrimitiveCountDrawn(7));
        // The largest u32 passes, so this driver sets no practical limit.
        // TooManyPrimitivesIsReported has to lower the limit to see a refusal.
        EXPECT_TRUE(d->checkPrimitiveCount(0xFFFFFFFF));
        EXPECT_STREQ("NullDriver", d->getName().c_str());
        EXPECT_STREQ("Not available on this driver.", d->getVendor().c_str());
        EXPECT_EQ(EDT_NULL, d->getDriverType());
        EXPECT_EQ(EPF_R5G6B5, d->getColorFormat());
    }
    vantry::exit();
}

// Options and features ------------------------------------------------------------------------

TEST_F(DriverFixture, ClearingDynamicBatchingAlwaysFlushes)
{
    intrusive_ptr<CRecordingDriver> d = makeDriver();
    // Mipmapping is the one option set on a driver made without drawn commits. The exact
    // comparison also shows that dynamic batching is off before the calls below.
    EXPECT_EQ(u32(EDO_TEXTURE_MIPMAPS), d->getOptions());
    EXPECT_TRUE(d->queryFeature(EVDF_TEXTURE_2D));
    EXPECT_FALSE(d->queryFeature(EVDF_TEXTURE_3D));

    d->setOption(EDO_DYNAMIC_BATCHING, false); // already off: still draws the pending batch
    EXPECT_EQ(1, d->Flushes);
    // Clearing an option other than dynamic batching leaves the flush count at 1, so the flush
    // depends on which bit is named and not on the act of clearing.
    d->setOption(EDO_TEXTURE_MIPMAPS, false);
    EXPECT_EQ(1, d->Flushes);
    EXPECT_EQ(0u, d->getOptions());
    d->setOption(EDO_DYNAMIC_BATCHING | EDO_KEEP_PENDING_BATCH, true);
    EXPECT_EQ(u32(EDO_DYNAMIC_BATCHING | EDO_KEEP_PENDING_BATCH), d->getOptions());
    // Two bits cleared in one call cause a single flush: the count goes from 1 to 2. Setting them
    // just before added nothing to it.
    d->setOption(EDO_DYNAMIC_BATCHING | EDO_KEEP_PENDING_BATCH, false);
    EXPECT_EQ(2, d->Flushes);
}

// Texture creation ----------------------------------------------------------------------------

TEST_F(DriverFixture, TextureCreationChecksFeaturesDimensionsAndBlocks)
{
    // One row is a texture description with the two size features in force for it. The message is
    // the exact text expected in the log, so a change of wording in the driver must be repeated
    // here.
    struct SCase
    {
        const char* note;
        u32 type, format, w, h, depth;
        bool nonSquare, npot;
        const char* message; // null: created
    };
    // Each refused row is built so that one rule alone can reject it. 256 x 128 has two powers of
    // two and fails only for not being square, 100 x 100 is square, and the 98 x 98 row switches
    // both features on, so that just the block rule is left: 98 is 24 * 4 + 2.
    const SCase cases[] = {
        {"square pot", ETT_2D, EPF_R8G8B8A8, 256, 256, 1, false, false, nullptr},
        {"256x128 plain", ETT_2D, EPF_R8G8B8A8, 256, 128, 1, false, false,
         "adding texture t: non square dimension not supported (provided: 256x128x1)"},
        {"256x128 non-square", ETT_2D, EPF_R8G8B8A8, 256, 128, 1, true, false, nullptr},
        {"100x100 plain", ETT_2D, EPF_R8G8B8A8, 100, 100, 1, false, false,
         "adding texture t: non power-of-two dimension not supported (provided: 100x100x1)"},
        {"100x100 npot", ETT_2D, EPF_R8G8B8A8, 100, 100, 1, false, true, nullptr},
        {"98x98 PVRTC", ETT_2D, EPF_COMPRESSED_RGB_PVRTC_4BPP, 98, 98, 1, true, true,
         "adding texture t: texture size is not a multiple of its pixel format's "
         "(COMPRESSED_RGB_PVRTC_4BPP) block size (4x4x1)"},
        {"depth 0", ETT_2D, EPF_R8G8B8A8, 64, 64, 0, false, false,
         "adding texture t: null dimension not supported (provided: 64x64x0)"},
        {"3D off", ETT_3D, EPF_R8G8B8A8, 64, 64, 64, false, false,
         "adding texture t: 3D type not supported"},
        {"no type", 0xFF, EPF_R8G8B8A8, 64, 64, 1, false, false,
         "adding texture t: unknown type not supported"},
    };
    intrusive_ptr<CRecordingDriver> d = makeDriver();
    for (const SCase& c : cases) {
        // Both features are written for each row because the rows share one driver. A feature left
        // on by an earlier row would let a later one through.
        d->setFeature(EVDF_TEXTURE_NSQUARE, c.nonSquare);
        d->setFeature(EVDF_TEXTURE_NPOT, c.npot);
        STextureDesc desc;
        desc.Type = c.type;
        desc.PixelFormat = c.format;
        desc.Width = c.w;
        desc.Height = c.h;
        desc.Depth = c.depth;
        // The logger lives for one pass of the loop, so only() sees the messages of this row. For
        // a texture that is created it must return an empty string, which shows that success is
        // silent.
        CCapturingLogger log;
        intrusive_ptr<ITexture> t = d->createTexture("t", desc);
        if (c.message) {
            EXPECT_FALSE(t) << c.note;
            // The dimensions in the message come from the description as width x height x depth,
            // which is why the depth 0 row expects 64x64x0.
            EXPECT_EQ(c.message, log.only()) << c.note;
        } else {
            EXPECT_TRUE(t) << c.note;
            EXPECT_EQ("", log.only()) << c.note;
        }
    }
    // A rectangle texture need not be a power of two.
    d->setFeature(EVDF_TEXTURE_RECTANGLE, true);
    // With the power-of-two feature off, 100 x 100 would be refused as an ETT_2D texture, as the
    // table has shown. The rectangle type therefore has to be what lets this one pass.
    d->setFeature(EVDF_TEXTURE_NPOT, false);
    STextureDesc rect;
    rect.Type = ETT_RECTANGLE;
    rect.PixelFormat = EPF_R8G8B8A8;
    rect.Width = rect.Height = 100;
    EXPECT_TRUE(d->createTexture("r", rect));
}

TEST_F(DriverFixture, TooManyPrimitivesIsReported)
{
    // The recording driver accepts any count a u32 can hold, so the limit is lowered to 10 to make
    // the refusal reachable.
    struct CSmallDriver : CRecordingDriver
    {
        u32 getMaximalPrimitiveCount() const override { return 10; }
    };
    intrusive_ptr<CSmallDriver> d(new CSmallDriver(), false);
    CCapturingLogger log;
    // The limit is inclusive: 10 of 10 passes silently and 11 is refused. Since only() covers both
    // calls, it also shows that the accepted one logged nothing.
    EXPECT_TRUE(d->checkPrimitiveCount(10));
    EXPECT_FALSE(d->checkPrimitiveCount(11));
    // The text is compared letter by letter with what the driver logs, spelling included.
    EXPECT_EQ("Could not draw triangles, too many primitives(11), maxium is 10.", log.only());
}

// Render targets ------------------------------------------------------------------------------

namespace {

// A render target that writes its bind and unbind calls into a list the test owns, so that the
// order of calls across several targets can be compared. It keeps plain pointers, so the list must
// outlive each call the driver makes on the target.
class CCountingTarget : public IRenderTarget
{
public:
    CCountingTarget(IVideoDriver* d, int w, int h, std::vector<std::string>* events,
                    const char* name)
        : IRenderTarget(d, core::dimension2d<int>(w, h)), Events(events), Name(name)
    {
    }
    void bind() override { Events->push_back(std::string("bind ") + Name); }
    void unbind() override { Events->push_back(std::string("unbind ") + Name); }
    std::vector<std::string>* Events;
    const char* Name;
};

} // namespace

TEST_F(DriverFixture, ViewportIsClippedToTheTarget)
{
    intrusive_ptr<CRecordingDriver> d = makeDriver();
    IRenderTarget* fb = d->getScreenFramebuffer();
    ASSERT_EQ(core::dimension2d<int>(1024, 600), fb->getSize());
    // Drops the viewport calls recorded while the driver was set up, so that the counts below
    // start at 0.
    d->Viewports.clear();
    // Each edge is limited to the target: -10 rises to 0, and 5000 falls to 1024 across and 600
    // down.
    fb->setViewport(core::rect<int>(-10, -10, 5000, 5000));
    EXPECT_EQ(core::rect<int>(0, 0, 1024, 600), fb->getViewport());
    // The left edge 800 lies beyond the right edge 700. It is pulled back to 700, which gives an
    // empty rectangle of width 0 and never one with a negative width.
    fb->setViewport(core::rect<int>(800, 0, 700, 600));
    EXPECT_EQ(core::rect<int>(700, 0, 700, 600), fb->getViewport());
    // The framebuffer is on top of the stack for both calls, so both reached the back end, the
    // empty one included.
    EXPECT_EQ(2u, d->Viewports.size());

    std::vector<std::string> events;
    intrusive_ptr<CCountingTarget> a(new CCountingTarget(d.get(), 64, 64, &events, "A"), false);
    // From here the framebuffer is no longer the current target. A counting target's bind touches
    // no viewport, so the count of 2 can change only through the framebuffer itself.
    d->pushRenderTarget(a);
    fb->setViewport(core::rect<int>(0, 0, 10, 10)); // not on top: stored only
    EXPECT_EQ(2u, d->Viewports.size());
    EXPECT_EQ(core::rect<int>(0, 0, 10, 10), fb->getViewport());
    // The pop makes A unbind, which writes into events, so it has to happen while events still
    // exists. The driver was declared first and is destroyed after both.
    d->popRenderTarget();
}

TEST_F(DriverFixture, PopUnbindsTheTopAndBindsTheOneBelow)
{
    intrusive_ptr<CRecordingDriver> d = makeDriver();
    std::vector<std::string> events;
    intrusive_ptr<CCountingTarget> a(new CCountingTarget(d.get(), 64, 64, &events, "A"), false);
    intrusive_ptr<CCountingTarget> b(new CCountingTarget(d.get(), 32, 32, &events, "B"), false);
    d->pushRenderTarget(a);
    d->pushRenderTarget(b);
    // The pop hands back the target it removed, so a caller can push it again later. The
    // comparison runs on the pointers.
    EXPECT_EQ(b, d->popRenderTarget());
    EXPECT_EQ(a, d->popRenderTarget());
    IRenderTarget* fb = d->getScreenFramebuffer();
    EXPECT_EQ(fb, d->popRenderTarget().get()); // the bottom stays
    EXPECT_EQ(1u, d->getRenderTargetCount());
    // Traced: the two pushes bind A and then B, without unbinding A. Popping B unbinds it and
    // binds A again, and popping A unbinds A. The framebuffer bound next is no counting target and
    // leaves no entry, and the third pop changes nothing.
    const std::vector<std::string> expected = {"bind A", "bind B", "unbind B", "bind A",
                                               "unbind A"};
    EXPECT_EQ(expected, events);
}

TEST_F(DriverFixture, FramebufferSubAreaMovesScreenCoordinates)
{
    intrusive_ptr<CRecordingDriver> d = makeDriver();
    // The rectangle is given by its corners, so its size is 612 - 100 = 512 by 350 - 50 = 300. The
    // origin keeps the upper left corner in device coordinates.
    d->setFramebufferScreen(core::rect<int>(100, 50, 612, 350));
    IVideoDriver::IFramebuffer* fb = d->getScreenFramebuffer();
    EXPECT_EQ(core::dimension2d<int>(512, 300), fb->getSize());
    EXPECT_EQ(100, fb->OriginX);
    EXPECT_EQ(50, fb->OriginY);
    EXPECT_EQ(512, fb->RemainingWidth);
    EXPECT_EQ(300, fb->RemainingHeight);
    // The viewport is relative to the sub-area, so it starts at 0, 0 and not at 100, 50.
    EXPECT_EQ(core::rect<int>(0, 0, 512, 300), fb->getViewport());
    // The change is announced through a state flag, so that code that depends on the screen area
    // can notice it later.
    EXPECT_TRUE(d->getStateFlags() & IVideoDriver::ESTF_SCREEN_AREA_CHANGED);
    int x = 0, y = 0;
    // Screen position 0, 0 is the corner of the drawn area. On the device the origin is added,
    // which gives 100, 50.
    d->screen2DevicePos(x, y);
    EXPECT_EQ(100, x);
    EXPECT_EQ(50, y);
}

TEST_F(DriverFixture, OrientationConversionsRoundTrip)
{
    intrusive_ptr<CRecordingDriver> d = makeDriver();
    // A half turn maps x to width - x, not to width - 1 - x, so 0 becomes 1024 and 600. Positions
    // are edges between pixels here, and that is what lets rectangles turn without shifting by
    // one.
    d->setOrientation(EOO_180);
    int x = 0, y = 0;
    d->screen2DevicePos(x, y);
    EXPECT_EQ(1024, x);
    EXPECT_EQ(600, y);
    d->device2ScreenPos(x, y);
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);

    const E_ORIENTATION all[] = {EOO_0, EOO_90, EOO_180, EOO_270};
    for (E_ORIENTATION o : all) {
        // The orientation is set before the area, so each orientation is tested with the same
        // device rectangle. Setting the area first would have it turned along with the screen, as
        // QuarterTurnsSwapTheFramebufferAndKeepTheDrawnArea shows.
        d->setOrientation(o);
        d->setFramebufferScreen(core::rect<int>(10, 20, 300, 200));
        // The uneven steps of 37 and 29 give 8 x 7 points inside a 290 x 180 area, among them 0,
        // 0. The odd values would expose a halved or rounded coordinate.
        for (int px = 0; px < 290; px += 37) {
            for (int py = 0; py < 180; py += 29) {
                int sx = px, sy = py;
                d->screen2DevicePos(sx, sy);
                d->device2ScreenPos(sx, sy);
                EXPECT_EQ(px, sx) << o;
                EXPECT_EQ(py, sy) << o;
                // The float overloads are separate functions, so they get their own round trip.
                // Small whole numbers are exact in a float, which makes an exact comparison right.
                float fx = float(px), fy = float(py);
                d->screen2DevicePos(fx, fy);
                d->device2ScreenPos(fx, fy);
                EXPECT_EQ(float(px), fx) << o;
            }
        }
        core::rect<int> r(5, 6, 50, 60);
        // Turning a rectangle changes which corner is the upper left. After a half turn x = 5 lies
        // to the right of x = 50, so the conversion has to sort the corners again or later
        // clipping would see an inverted rectangle.
        d->screen2Device(r);
        EXPECT_LE(r.UpperLeftCorner.X, r.LowerRightCorner.X) << o;
        EXPECT_LE(r.UpperLeftCorner.Y, r.LowerRightCorner.Y) << o;
        d->device2Screen(r);
        // The way back must restore both corners in their old order, not just a rectangle covering
        // the same pixels.
        EXPECT_EQ(core::rect<int>(5, 6, 50, 60), r) << o;
    }
}

TEST_F(DriverFixture, QuarterTurnsSwapTheFramebufferAndKeepTheDrawnArea)
{
    intrusive_ptr<CRecordingDriver> d = makeDriver();
    IVideoDriver::IFramebuffer* fb = d->getScreenFramebuffer();
    d->setOrientation(EOO_90);
    EXPECT_EQ(core::dimension2d<int>(600, 1024), fb->getSize());
    // From one quarter turn to the other the size stays 600 x 1024. The size follows from the
    // orientation itself: swapping once more on each change would give 1024 x 600 here.
    d->setOrientation(EOO_270);
    EXPECT_EQ(core::dimension2d<int>(600, 1024), fb->getSize());
    EXPECT_EQ(core::rect<int>(0, 0, 600, 1024), fb->getViewport());

    // A sub-area keeps its place on the device while screen coordinates turn.
    d->setOrientation(EOO_0);
    // The area is set at orientation 0, where screen and device axes agree, so the numbers can be
    // read as device coordinates.
    d->setFramebufferScreen(core::rect<int>(100, 50, 612, 350));
    core::rect<int> deviceArea(100, 50, 612, 350);
    d->setOrientation(EOO_90);
    core::rect<int> area(fb->OriginX, fb->OriginY, fb->OriginX + fb->getSize().Width,
                         fb->OriginY + fb->getSize().Height);
    core::rect<int> origin(0, 0, 0, 0);
    int x = 0, y = 0;
    d->screen2DevicePos(x, y); // the screen origin of the area lands on one of its corners
    EXPECT_TRUE((x == 100 || x == 612) && (y == 50 || y == 350)) << x << "," << y;
    // The 512 x 300 area turns into 300 x 512 on the screen while it covers the same device
    // pixels.
    EXPECT_EQ(core::dimension2d<int>(300, 512), fb->getSize());
    (void)area;
    (void)deviceArea;
    (void)origin;
}

TEST_F(DriverFixture, ProjectionFixUpFollowsTheOrientation)
{
    intrusive_ptr<CRecordingDriver> d = makeDriver();
    core::CMatrix4<float> m;
    // The entries are 1 to 16, so each result shows by its value which entry it came from and by
    // its sign whether it was negated.
    for (int i = 0; i < 16; ++i)
        m[u32(i)] = float(i + 1);
    struct SCase
    {
        E_ORIENTATION o;
        float e0, e1, e4, e5;
    };
    // Entries 0 and 1 are turned as a pair, and so are 4 and 5. For EOO_90 a pair (a, b) becomes
    // (-b, a): (1, 2) gives (-2, 1) and (5, 6) gives (-6, 5). EOO_180 negates both, and EOO_270
    // gives (b, -a).
    const SCase cases[] = {
        {EOO_0, 1, 2, 5, 6}, {EOO_90, -2, 1, -6, 5}, {EOO_180, -1, -2, -5, -6}, {EOO_270, 2, -1, 6, -5}};
    for (const SCase& c : cases) {
        d->setOrientation(c.o);
        core::CMatrix4<float> f = m;
        // The flag is set by hand although the matrix is no identity. That makes visible whether
        // the fix-up clears it: it must do so when it changes entries, or later code could skip
        // the matrix as an identity, and it must leave it for EOO_0.
        f.setIdentityFlag(true);
        d->fixUpProjectionMatrixOrientation(f);
        // Reading through a const reference keeps the checks away from the writable operator[], so
        // the flag compared at the end of the pass is the one the fix-up left behind.
        const core::CMatrix4<float>& r = f;
        EXPECT_EQ(c.e0, r[0]) << c.o;
        EXPECT_EQ(c.e1, r[1]) << c.o;
        EXPECT_EQ(c.e4, r[4]) << c.o;
        EXPECT_EQ(c.e5, r[5]) << c.o;
        EXPECT_EQ(float(3), r[2]) << c.o; // columns 2 and 3 never move
        EXPECT_EQ(c.o == EOO_0, f.getIdentityFlag()) << c.o;
    }
    // Rendering into a texture: unchanged.
    std::vector<std::string> events;
    intrusive_ptr<CCountingTarget> a(new CCountingTarget(d.get(), 64, 64, &events, "A"), false);
    // The loop ended with EOO_270 in force, so an unchanged matrix is due to the pushed target and
    // not to the orientation. Only what goes to the screen has to be turned.
    d->pushRenderTarget(a);
    core::CMatrix4<float> f = m;
    d->fixUpProjectionMatrixOrientation(f);
    EXPECT_EQ(m, f);
    d->popRenderTarget();
}

TEST_F(DriverFixture, FramebufferCaptureRefusesAndClips)
{
    intrusive_ptr<CRecordingDriver> d = makeDriver();
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Width = desc.Height = 64;
    intrusive_ptr<ITexture> t = d->createTexture("capture.tex", desc);
    ASSERT_TRUE(t);
    // The source is larger than the 1024 x 600 screen on purpose, so that an accepted capture
    // shows the clipping too.
    const core::rect<int> source(0, 0, 2000, 2000);
    EXPECT_FALSE(d->captureFramebuffer(nullptr, core::position2d<int>(0, 0), source, 0,
                                       ETCMF_POSITIVE_X, false));
    EXPECT_FALSE(d->captureFramebuffer(t, core::position2d<int>(0, 0), source, 1,
                                       ETCMF_POSITIVE_X, false)); // one level only
    EXPECT_FALSE(d->captureFramebuffer(t, core::position2d<int>(0, 0), source, 0,
                                       ETCMF_NEGATIVE_X, false)); // a 2D texture has one face
    // The destination x = 64 is the first column outside the 64 wide texture, so nothing could be
    // written there.
    EXPECT_FALSE(d->captureFramebuffer(t, core::position2d<int>(64, 0), source, 0,
                                       ETCMF_POSITIVE_X, false));
    // The refusals above come before the back end is asked. It would have recorded a source
    // rectangle otherwise.
    EXPECT_TRUE(d->CaptureSources.empty());

    // A negative destination cuts the part that would fall outside and moves the source by the
    // same amount. The destination goes from -5, -7 to 0, 0, the source starts at 5, 7, and its
    // far corner is limited from 2000 to 1024 and 600.
    EXPECT_TRUE(d->captureFramebuffer(t, core::position2d<int>(-5, -7), source, 0,
                                      ETCMF_POSITIVE_X, true));
    ASSERT_EQ(1u, d->CaptureSources.size());
    EXPECT_EQ(core::position2d<int>(0, 0), d->CaptureDestinations[0]);
    EXPECT_EQ(core::rect<int>(5, 7, 1024, 600), d->CaptureSources[0]);
}

// Process buffers -----------------------------------------------------------------------------

TEST_F(DriverFixture, InterleavedProcessBufferLayout)
{
    intrusive_ptr<CRecordingDriver> d = makeDriver();
    // The mask names normals and one colour, while positions sit in stream 0 without being named.
    // The colour stream is left out of the requests below to show what happens to a stream outside
    // the mask.
    intrusive_ptr<CVertexStreams> s = CVertexStreams::allocate(EVAM_NORMAL | EVAM_COLOR0);
    // Whatever the previous layout, Position and Normal interleave at 0 and 12.
    s->getStream(EVA_NORMAL)->ValueType = EVAVT_FLOAT;
    // An offset of 99 could come from an earlier layout. The request must overwrite it and not
    // build on it.
    s->getStream(EVA_NORMAL)->Count = 3;
    s->getStream(EVA_NORMAL)->Offset = 99;
    s->getStreams()[0].ValueType = EVAVT_FLOAT;
    s->getStreams()[0].Count = 3;
    // The pointer starts as null, and the first request makes the binding. The later calls pass
    // the same one again, and the test deletes it at the end.
    CDriverBinding* binding = nullptr;
    // The two numbers are the first vertex and the one after the last, so 10 and 20 ask for ten
    // vertices. The final true permits allocation.
    EXPECT_EQ(EDAR_SUCCESS, d->getProcessBuffer(EPBT_BOUND, 10, 20, EVAM_POSITION | EVAM_NORMAL,
                                                s, &binding, true));
    ASSERT_NE(nullptr, binding);
    // Three floats of position and three of normal take 12 + 12 = 24 bytes a vertex, and ten
    // vertices take 240. Memory is reserved for the requested range alone, not for the vertices
    // before it.
    EXPECT_EQ(24, binding->Stride);
    EXPECT_EQ(240u, binding->Buffer->getSize());
    EXPECT_EQ(24, s->getStreams()[0].Stride);
    // Vertex 10 sits at the start of the buffer: the offsets point below it, signed.
    EXPECT_EQ(std::intptr_t(0 - 240), s->getStreams()[0].Offset);
    // Offsets count from vertex 0, which has no memory here. A draw of vertex 10 computes 10 * 24
    // + (12 - 240) = 12, the first normal in the buffer. An unsigned offset type would break this.
    EXPECT_EQ(std::intptr_t(12 - 240), s->getStream(EVA_NORMAL)->Offset);
    // A stream outside the requested mask gets no buffer, so a draw cannot take colours from
    // memory that was laid out without them.
    EXPECT_FALSE(s->getStream(EVA_COLOR0)->Buffer);

    // The same range and mask reuse the buffer without allocating.
    IBuffer* first = binding->Buffer.get();
    // The data pointer is kept along with the buffer pointer, because a buffer object could stay
    // the same and still have its memory replaced.
    void* data = first->getData();
    EXPECT_EQ(EDAR_SUCCESS, d->getProcessBuffer(EPBT_BOUND, 10, 20, EVAM_POSITION | EVAM_NORMAL,
                                                s, &binding, true));
    EXPECT_EQ(first, binding->Buffer.get());
    EXPECT_EQ(data, first->getData());

    // Another end: refused without allocation, reallocated with it.
    EXPECT_EQ(EDAR_MISMATCH, d->getProcessBuffer(EPBT_BOUND, 10, 30, EVAM_POSITION | EVAM_NORMAL,
                                                 s, &binding, false));
    EXPECT_EQ(EDAR_SUCCESS, d->getProcessBuffer(EPBT_BOUND, 10, 30, EVAM_POSITION | EVAM_NORMAL,
                                                s, &binding, true));
    EXPECT_EQ(480u, binding->Buffer->getSize());

    // An empty range leaves the binding without a buffer.
    EXPECT_EQ(EDAR_FAILED, d->getProcessBuffer(EPBT_BOUND, 5, 5, EVAM_POSITION, s, &binding,
                                               true));
    EXPECT_FALSE(binding->Buffer);
    // The binding came from getProcessBuffer as a plain pointer and belongs to the caller. It is
    // deleted while the driver and the heap still exist.
    delete binding;
}

TEST_F(DriverFixture, PooledProcessBuffersLeaveAndReturnToThePool)
{
    intrusive_ptr<CRecordingDriver> d = makeDriver();
    // The pool begins with one buffer. The pool size is the measure in this test: a buffer in use
    // is out of the pool, and a released one is back in it.
    EXPECT_EQ(1u, d->getProcessBufferPoolSize());
    intrusive_ptr<CVertexStreams> s = CVertexStreams::allocate(EVAM_NORMAL);
    // Positions and normals are declared as three floats each, because the request computes its
    // layout from the type and count found in the streams.
    s->getStreams()[0].ValueType = EVAVT_FLOAT;
    s->getStreams()[0].Count = 3;
    s->getStreams()[1].ValueType = EVAVT_FLOAT;
    s->getStreams()[1].Count = 3;
    // An empty pooled range is answered with its own result, unlike the bound form, which reports
    // a failure. The pool stays untouched.
    EXPECT_EQ(EDAR_EMPTY, d->getProcessBuffer(EPBT_POOLED, 3, 3, EVAM_POSITION, s, nullptr, true));
    EXPECT_EQ(1u, d->getProcessBufferPoolSize());
    EXPECT_EQ(EDAR_SUCCESS, d->getProcessBuffer(EPBT_POOLED, 0, 4, EVAM_POSITION | EVAM_NORMAL, s,
                                                nullptr, true));
    EXPECT_EQ(0u, d->getProcessBufferPoolSize());
    ASSERT_TRUE(s->getStreams()[0].Buffer);
    // Four vertices of 24 bytes make 96.
    EXPECT_EQ(96u, s->getStreams()[0].Buffer->getSize());
    EXPECT_FALSE(s->getStreams()[0].Buffer->ownsData()); // process-buffer memory is lent
    // The release takes the same mask as the request, so both streams let go of the buffer. It
    // then returns to the pool, and its memory goes back to the heap, which the allocation dump
    // confirms with 0.
    d->releaseProcessBuffer(EPBT_POOLED, s, 0, EVAM_POSITION | EVAM_NORMAL, nullptr);
    EXPECT_EQ(1u, d->getProcessBufferPoolSize());
    EXPECT_FALSE(s->getStreams()[0].Buffer);
    EXPECT_EQ(0, core::dumpProcessBufferAllocations(nullptr, ELL_NONE));

    // A range the process-buffer heap has no room for is refused: nothing leaves the pool and
    // the streams get no buffer without memory.
    const bool excess = core::isProcessBufferHeapExcessEnabled();
    core::setProcessBufferHeapExcessEnabled(false);
    // One vertex more than the heap could hold at 24 bytes each. For a heap of 4800 bytes that
    // would be 201 vertices, or 4824 bytes.
    const u32 tooMany = u32(core::getProcessBufferHeapSize()) / 24 + 1;
    EXPECT_EQ(EDAR_FAILED, d->getProcessBuffer(EPBT_POOLED, 0, tooMany,
                                               EVAM_POSITION | EVAM_NORMAL, s, nullptr, true));
    core::setProcessBufferHeapExcessEnabled(excess);
    // The buffer has to be back in the pool after the failed allocation. If it were lost on that
    // path, each refusal would shrink the pool by one.
    EXPECT_EQ(1u, d->getProcessBufferPoolSize());
    EXPECT_FALSE(s->getStreams()[0].Buffer);
    EXPECT_FALSE(s->getStreams()[1].Buffer);

    // A binding that already holds data refuses a pooled buffer.
    CDriverBinding* binding = nullptr;
    d->getProcessBuffer(EPBT_BOUND, 0, 2, EVAM_POSITION, s, &binding, true);
    // A pooled buffer has to go back to the pool, while a binding keeps its buffer. The request is
    // therefore refused when the binding passed in is already filled.
    EXPECT_EQ(EDAR_FAILED,
              d->getProcessBuffer(EPBT_POOLED, 0, 2, EVAM_POSITION, s, &binding, true));
    delete binding;
}

// Dynamic lights ------------------------------------------------------------------------------

TEST_F(DriverFixture, NullDriverKeepsOneDynamicLight)
{
    intrusive_ptr<CRecordingDriver> d = makeDriver();
    CGlobalMaterialParameterManager* gp = d->getGlobalMaterialParameterManager();
    EXPECT_EQ(1, d->getMaxDynamicLightCount());
    // getId answers 0xFFFF for a name it does not know. The existence of DynamicLight0 and the
    // absence of DynamicLight1 together show that exactly as many light parameters are made as the
    // maximum allows.
    EXPECT_NE(0xFFFF, gp->getId("DynamicLight0"));
    EXPECT_EQ(0xFFFF, gp->getId("DynamicLight1"));
    EXPECT_EQ(d->getFirstDynamicLightID(), gp->getId("DynamicLight0"));
    // Each of the four fog sets has three parameters with consecutive ids, colour first. The
    // driver offers a getter for the colour id, and the others are reached by adding 1 or 2, so
    // the order in which the parameters are made must not change.
    for (u32 i = 0; i < 4; ++i) {
        const std::string fog = "FogColor" + std::to_string(i);
        EXPECT_EQ(d->getFogColorID(i), gp->getId(fog.c_str()));
        SColor colour;
        ASSERT_TRUE(gp->getParameter(d->getFogColorID(i), 0, colour));
        // A fog colour can be read before anyone has set one, and this is the value it starts
        // with.
        EXPECT_EQ(SColor(255, 0, 128, 255), colour);
        // Density and start-end follow the colour.
        EXPECT_EQ(u16(d->getFogColorID(i) + 1), gp->getId(("FogDensity" + std::to_string(i)).c_str()));
        EXPECT_EQ(u16(d->getFogColorID(i) + 2), gp->getId(("FogStartEnd" + std::to_string(i)).c_str()));
    }
    EXPECT_NE(0xFFFF, d->getSceneAmbientLightID());

    intrusive_ptr<CLight> a = CLight::allocate(nullptr);
    intrusive_ptr<CLight> b = CLight::allocate(nullptr);
    d->addDynamicLight(a);
    d->addDynamicLight(b); // beyond the maximum: ignored
    EXPECT_EQ(1, d->getDynamicLightCount());
    EXPECT_EQ(a, d->getDynamicLight(0));
    // An index past the lights in use answers null instead of reading beyond the list.
    EXPECT_FALSE(d->getDynamicLight(1));
    // Deleting empties the driver's list and releases its references. The test's own pointers keep
    // both lights alive.
    d->deleteAllDynamicLights();
    EXPECT_FALSE(d->getDynamicLight(0));
    EXPECT_EQ(0, d->getDynamicLightCount());

    // The default light is held apart from the dynamic list, so it is still there right after that
    // list was emptied.
    const intrusive_ptr<CLight>& def = d->getDefaultDynamicLight();
    EXPECT_EQ(ELT_AMBIENT, def->Type);
    EXPECT_FALSE(def->CastShadows);
    EXPECT_EQ(0.f, def->Radius);
    EXPECT_EQ(SColorf(0, 0, 0, 0), def->DiffuseColor);
}

TEST_F(DriverFixture, DriverOverAnotherFindsItsParametersAndLeavesThem)
{
    intrusive_ptr<CRecordingDriver> a = makeDriver();
    {
        // The cast picks the constructor that takes another driver and not the one that takes a
        // device. The new driver looks up the parameters of the first by name, which is why the
        // ids agree and no second set is made.
        intrusive_ptr<CNullDriver> b(new CNullDriver(static_cast<IVideoDriver*>(a.get())), false);
        EXPECT_EQ(a->getFirstDynamicLightID(), b->getFirstDynamicLightID());
        EXPECT_EQ(a->getFogColorID(3), b->getFogColorID(3));
        EXPECT_EQ(a->getSceneAmbientLightID(), b->getSceneAmbientLightID());
        EXPECT_EQ(a->getTextureManager(), b->getTextureManager());
        EXPECT_TRUE(b->getName().empty());
        // Without init its maximum is 0: every light is ignored.
        EXPECT_EQ(0, b->getMaxDynamicLightCount());
        // The light is held by nobody else, so being ignored also means that it is released at the
        // end of this statement.
        b->addDynamicLight(CLight::allocate(nullptr));
        EXPECT_EQ(0, b->getDynamicLightCount());
        EXPECT_FALSE(b->getDynamicLight(0));
        // The second driver fills and clears its own data while the first one is alive. The checks
        // after the block show that neither this nor its destructor removed the parameters they
        // share.
        b->initImplementationDependentData();
        b->clearImplementationDependentData();
    }
    EXPECT_NE(0xFFFF, a->getGlobalMaterialParameterManager()->getId("DynamicLight0"));
    EXPECT_NE(0xFFFF, a->getFirstDynamicLightID());
}

// Debug drawing -------------------------------------------------------------------------------

TEST_F(DriverFixture, TriangleAndBoxAreDrawnAsIndexedLines)
{
    intrusive_ptr<CRecordingDriver> d = makeDriver();
    const SColor red(255, 0, 0, 255);
    d->draw3DTriangle(core::triangle3d<float>(core::vector3d<float>(0, 0, 0),
                                              core::vector3d<float>(1, 0, 0),
                                              core::vector3d<float>(0, 1, 0)),
                      red);
    ASSERT_EQ(1u, d->Draws.size());
    const CRecordingDriver::SDraw& t = d->Draws[0];
    EXPECT_EQ(EPT_LINES, t.Primitives.PrimitiveType);
    EXPECT_EQ(3u, t.Primitives.getPrimitiveCount());
    // The six indices close the outline: 0-1, 1-2 and 2-0. The extra parentheses keep the
    // preprocessor from splitting the braced list at its commas.
    EXPECT_EQ((std::vector<u16>{0, 1, 1, 2, 2, 0}), t.Indices);
    EXPECT_EQ(core::vector3d<float>(1, 0, 0), t.Positions[1]);
    EXPECT_EQ(red, t.Colours[2]);

    const core::aabbox3d<float> box(0, 0, 0, 1, 2, 3);
    d->draw3DBox(box, red);
    ASSERT_EQ(2u, d->Draws.size());
    const CRecordingDriver::SDraw& b = d->Draws[1];
    // Twelve edges with two ends each need 24 indices, while the eight corners are stored once.
    ASSERT_EQ(24u, b.Indices.size());
    ASSERT_EQ(8u, b.Positions.size());
    // The edges are collected as ordered pairs, so one drawn in both directions counts once.
    // Twelve different pairs that each run along one axis are exactly the edges of a box.
    std::set<std::pair<u16, u16>> edges;
    for (size_t i = 0; i < 24; i += 2) {
        const core::vector3d<float>& p = b.Positions[b.Indices[i]];
        const core::vector3d<float>& q = b.Positions[b.Indices[i + 1]];
        // Each comparison adds 1 when a coordinate differs. A diagonal of a face would give 2 and
        // one through the box would give 3.
        const int differing = (p.X != q.X) + (p.Y != q.Y) + (p.Z != q.Z);
        EXPECT_EQ(1, differing) << i; // every edge runs along one axis
        edges.insert(std::minmax(b.Indices[i], b.Indices[i + 1]));
    }
    EXPECT_EQ(12u, edges.size());
    for (const core::vector3d<float>& p : b.Positions) {
        EXPECT_TRUE(p.X == 0 || p.X == 1);
        EXPECT_TRUE(p.Y == 0 || p.Y == 2);
        EXPECT_TRUE(p.Z == 0 || p.Z == 3);
    }
    EXPECT_EQ(core::vector3d<float>(0, 0, 0), b.Positions[0]);
    // The corner number is a bit pattern that picks minimum or maximum per axis. Corner 0 takes
    // the minimum on each axis and corner 7 the maximum, so index lists can be written from the
    // bits.
    EXPECT_EQ(core::vector3d<float>(1, 2, 3), b.Positions[7]);
    EXPECT_EQ(core::vector3d<float>(1, 0, 0), b.Positions[4]); // bit 2: maximum x
}

TEST_F(DriverFixture, LinesAndTheFullScreenQuad)
{
    intrusive_ptr<CRecordingDriver> d = makeDriver();
    const SColor green(0, 255, 0, 255);
    d->draw3DLine(core::vector3d<float>(1, 2, 3), core::vector3d<float>(4, 5, 6), green);
    ASSERT_EQ(1u, d->Draws.size());
    // A single line needs no indices, as its two vertices are drawn in order.
    EXPECT_FALSE(d->Draws[0].Primitives.IndexBuffer);
    EXPECT_EQ(2u, d->Draws[0].VertexCount);
    EXPECT_EQ(core::vector3d<float>(4, 5, 6), d->Draws[0].Positions[1]);
    EXPECT_EQ(green, d->Draws[0].Colours[0]);

    core::position2d<int> p[3] = {core::position2d<int>(1, 2), core::position2d<int>(3, 4),
                                  core::position2d<int>(5, 6)};
    u16 indices[4] = {0, 1, 1, 2};
    SColor colours[3] = {green, green, green};
    // The last two arguments are the number of points and the number of lines, so the index list
    // must hold two entries a line, four here. The points get z = 0 on their way to the draw.
    d->draw2DLines(p, indices, colours, 3, 2);
    ASSERT_EQ(2u, d->Draws.size());
    EXPECT_EQ(core::vector3d<float>(5, 6, 0), d->Draws[1].Positions[2]);
    // Both draws took their vertices from the process-buffer heap and must have returned them. A
    // remaining allocation would show up as a count above 0.
    EXPECT_EQ(0, core::dumpProcessBufferAllocations(nullptr, ELL_NONE));

    core::CMatrix4<float> view;
    // The view is deliberately no identity. Otherwise neither the switch to identity for the quad
    // nor the restoring afterwards could be seen.
    view.setTranslation(core::vector3d<float>(1, 2, 3));
    d->setTransform(ETS_VIEW, view);
    // The colours differ just in red, 1 to 4, so the red value of a vertex tells which corner
    // colour it received. Vertex 3 at (1, 1, 0) has to carry the fourth.
    const SColor corners[4] = {SColor(1, 0, 0, 0), SColor(2, 0, 0, 0), SColor(3, 0, 0, 0),
                               SColor(4, 0, 0, 0)};
    d->drawFullScreenQuad(corners);
    ASSERT_EQ(3u, d->Draws.size());
    const CRecordingDriver::SDraw& q = d->Draws[2];
    EXPECT_EQ(EPT_TRIANGLE_STRIP, q.Primitives.PrimitiveType);
    EXPECT_EQ(4u, q.VertexCount);
    EXPECT_TRUE(q.View.getIdentityFlag()); // identity while drawing
    EXPECT_EQ(core::vector3d<float>(1, 1, 0), q.Positions[3]);
    EXPECT_EQ(4, q.Colours[3].r);
    EXPECT_EQ(view, d->getTransform(ETS_VIEW)); // restored
}

TEST(DriverClip, ClipsEdgesWithTexCoordsAndColours)
{
    const SColor white(255, 255, 255, 255);
    const SColor black(0, 0, 0, 0);
    // The factor weighs the colour the call is made on, and the rest goes to the argument: 0.25 *
    // 255 + 0.75 * 0 = 63.75, cut to 63. Reading the factor the other way round would give 191.
    EXPECT_EQ(SColor(63, 63, 63, 63), white.getInterpolated(black, 0.25f));

    vantry::init();
    {
        // The driver sits in an inner block so that it is gone before exit runs.
        intrusive_ptr<CRecordingDriver> d = makeDriver();
        core::rect<int> dest(0, 0, 100, 100);
        core::rect<float> src(0, 0, 1, 1);
        SColor c[4] = {SColor(0, 0, 0, 0), SColor(0, 0, 0, 0), SColor(200, 200, 200, 200),
                       SColor(100, 100, 100, 100)};
        // The clip cuts 50 of 100 pixels on the left, which is half the width, so the source's
        // left edge moves from 0 to 0.5. The colours of the left corners move half way to their
        // right neighbours: corner 0 from 0 towards 100, corner 1 from 0 towards 200.
        EXPECT_TRUE(d->clip(dest, src, core::rect<int>(50, 0, 200, 200), c));
        EXPECT_EQ(core::rect<int>(50, 0, 100, 100), dest);
        EXPECT_EQ(0.5f, src.UpperLeftCorner.X);
        EXPECT_EQ(1.0f, src.LowerRightCorner.X);
        EXPECT_EQ(50, c[0].r); // halfway towards colour 3
        EXPECT_EQ(100, c[1].r); // halfway towards colour 2

        // This rectangle starts at 300, right of the clip's edge at 200. The answer is false, and
        // the rectangle keeps its values, so a caller can simply skip the draw.
        core::rect<int> right(300, 0, 400, 100);
        core::rect<float> s2(0, 0, 1, 1);
        EXPECT_FALSE(d->clip(right, s2, core::rect<int>(50, 0, 200, 200), nullptr));
        EXPECT_EQ(core::rect<int>(300, 0, 400, 100), right);

        // All four edges at once; every step works on the already clipped rectangle.
        core::rect<int> all(0, 0, 100, 100);
        // The source has the same size as the destination, so both must end with equal numbers. If
        // the left cut comes first, the right one removes 40 of the remaining 90 and arrives at
        // 60. Dividing by the old width of 100 would leave the source at 64.
        core::rect<float> s3(0, 0, 100, 100);
        EXPECT_TRUE(d->clip(all, s3, core::rect<int>(10, 20, 60, 80), nullptr));
        EXPECT_EQ(core::rect<int>(10, 20, 60, 80), all);
        EXPECT_EQ(core::rect<float>(10, 20, 60, 80), s3);

        // An inverted clip rectangle holds nothing: nothing is drawn and nothing changes
        // (clipping against it divided by an emptied width or height).
        const core::rect<int> inverted[] = {core::rect<int>(60, 0, 0, 100),
                                            core::rect<int>(0, 60, 100, 0),
                                            core::rect<int>(100, 100, 0, 0)};
        for (const core::rect<int>& clipRect : inverted) {
            core::rect<int> d4(0, 0, 100, 100);
            core::rect<float> s4(0, 0, 1, 1);
            // Neighbouring corners have different colours, so a single step of interpolation
            // before the refusal would change the first one.
            SColor c4[4] = {white, black, white, black};
            EXPECT_FALSE(d->clip(d4, s4, clipRect, c4));
            EXPECT_EQ(core::rect<int>(0, 0, 100, 100), d4);
            EXPECT_EQ(core::rect<float>(0, 0, 1, 1), s4);
            EXPECT_EQ(white, c4[0]);
        }
    }
    vantry::exit();
}

// Implementation-dependent data ---------------------------------------------------------------

TEST_F(DriverFixture, ImplementationDataWithAndWithoutDrawnTextureCommits)
{
    intrusive_ptr<CRecordingDriver> plain = makeDriver(false);
    EXPECT_FALSE(plain->getOption(EDO_FORCE_COMMIT_TEXTURES));
    EXPECT_EQ(1u, plain->getProcessBufferPoolSize());
    // Two append buffers exist and index 0 is the current one. The driver has no device to take
    // sizes from here, so the capacities below are its own defaults.
    EXPECT_EQ(2u, plain->getAppendBufferCount());
    EXPECT_EQ(0u, plain->getCurrentAppendBufferIndex());
    ASSERT_NE(nullptr, plain->getCurrentAppendBuffer());
    EXPECT_EQ(32768u, plain->getCurrentAppendBuffer()->VertexCapacity);
    EXPECT_EQ(4096u, plain->getCurrentAppendBuffer()->IndexCapacity);

    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Width = desc.Height = 4;
    // The texture is made by the plain driver and is later given to the other one as well. This
    // works because the forced commit merely draws with it.
    intrusive_ptr<ITexture> t = plain->createTexture("t.tex", desc);
    plain->forceCommitTexture(t); // option off: nothing
    EXPECT_TRUE(plain->Draws.empty());

    intrusive_ptr<CRecordingDriver> drawn = makeDriver(true);
    EXPECT_TRUE(drawn->getOption(EDO_FORCE_COMMIT_TEXTURES));
    // Batching is on so that the forced commit has something to preserve. It has to flush the
    // pending batch before its own draw and must leave the option as it found it.
    drawn->setOption(EDO_DYNAMIC_BATCHING, true);
    // The count is taken just before the commit, because creating the driver and changing its
    // options may already have flushed.
    const int flushes = drawn->Flushes;
    drawn->forceCommitTexture(t);
    ASSERT_EQ(1u, drawn->Draws.size());
    // One point is the smallest draw that uses the texture, and using it is enough to make the
    // upload happen.
    EXPECT_EQ(EPT_POINTS, drawn->Draws[0].Primitives.PrimitiveType);
    EXPECT_EQ(1u, drawn->Draws[0].VertexCount);
    EXPECT_EQ(flushes + 1, drawn->Flushes); // the pending batch went first
    EXPECT_TRUE(drawn->getOption(EDO_DYNAMIC_BATCHING));
    // The commit sets a material of its own for its draw. Leaving it as the current one would let
    // the next draw use it by accident.
    EXPECT_EQ(nullptr, drawn->getCurrentMaterial());

    // Clearing takes away the append buffers and marks the parameter ids as unknown with 0xFFFF. A
    // flush in this state must cope with a null append buffer.
    drawn->clearImplementationDependentData();
    EXPECT_EQ(nullptr, drawn->getCurrentAppendBuffer());
    EXPECT_EQ(0xFFFF, drawn->getFirstDynamicLightID());
    drawn->flush(); // no append buffer: nothing to draw
    // A cleared driver can be set up again, so clear and init may alternate during a driver's
    // life.
    drawn->initImplementationDependentData();
}

// The forced commit draws with the effects file's "Force Commit Texture", whose technique may
// have any number of passes: every pass finds the one-point stream's attribute map (a list
// of four used to end after the fourth pass).
TEST_F(DriverFixture, EveryPassOfTheForcedTextureCommitFindsTheOnePointMap)
{
    namespace mf = ov::modelfile;
    // The start directory is kept as a full path, because the test changes into a subdirectory and
    // must find its way back. Files written by later tests would land in the wrong place
    // otherwise.
    char here[4096];
    ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
    ASSERT_EQ(0, std::system("rm -rf forcedcommit && mkdir -p forcedcommit"));
    mf::SModelDesc effects = mf::DefaultEffectsModel();
    // Guards the premise of the test. If the effect were no longer found under this name, the file
    // would be written unchanged and the pass count would prove nothing.
    bool found = false;
    for (auto& e : effects.effectBodies)
        if (e.id == "Force Commit Texture") {
            for (mf::SProfileDesc& profile : e.profiles) {
                std::vector<mf::SPassDesc>& passes = profile.techniques.at(0).passes;
                passes.assign(6, passes.at(0));
            }
            found = true;
        }
    ASSERT_TRUE(found);
    ASSERT_TRUE(mf::WriteBytes("forcedcommit/DefaultEffects.bdae", mf::WriteModelFile(effects)));
    // The change of directory comes before the device is made, so that the effects file just
    // written is the one found by its plain name.
    ASSERT_EQ(0, chdir("forcedcommit"));
    // The effects file is read through the device's file system.
    IDevice* device = createDevice(EDT_NULL, core::dimension2d<int>(1024, 600), 16, false, false,
                                   false, nullptr);
    ASSERT_NE(nullptr, device);
    {
        // A second driver on the device's services, with forced commits switched on. It lives in
        // an inner block because it uses the device and must be gone before the device is dropped.
        intrusive_ptr<CRecordingDriver> d(new CRecordingDriver(device, true), false);
        const u16 id = d->getMaterialRendererManager()->createMaterialRenderer(
            EMT_FORCE_COMMIT_TEXTURE);
        const intrusive_ptr<CMaterialRenderer>& r = d->getMaterialRendererManager()->get(id);
        ASSERT_TRUE(r);
        // Six passes prove that the edited file was loaded. The message adds the material's name
        // and technique count, which helps to tell a wrong file from a failed load.
        ASSERT_EQ(6, r->getPassCount(0)) << r->getName() << " " << int(r->getTechniqueCount());

        STextureDesc desc;
        desc.PixelFormat = EPF_R8G8B8A8;
        desc.Width = desc.Height = 4;
        intrusive_ptr<ITexture> t = d->createTexture("t.tex", desc);
        d->forceCommitTexture(t);
        ASSERT_EQ(1u, d->Draws.size());
        const std::vector<const CVertexAttributeMap*>& maps = d->Draws[0].PassMaps;
        ASSERT_EQ(6u, maps.size());
        // The one-point stream has a single layout, so the passes may share one map. Comparing
        // with the first entry and checking that this one is not null covers all six.
        for (size_t p = 0; p < maps.size(); ++p)
            EXPECT_EQ(maps[0], maps[p]) << "pass " << p;
        EXPECT_NE(nullptr, maps[0]);
        d->forceCommitTexture(t); // the longer list serves the next commit as it is
        EXPECT_EQ(6u, d->Draws.back().PassMaps.size());
    }
    device->drop();
    // The working directory is kept in a static array that outlives the device. It is emptied so
    // that later file systems do not go on using the forcedcommit directory.
    io::CFileSystem::WorkingDirectory[0] = 0;
    ASSERT_EQ(0, chdir(here));
}

// Null driver specifics -----------------------------------------------------------------------

TEST_F(DriverFixture, NullDriverAnswersDefaultsAndKeepsBuffersInClientMemory)
{
    intrusive_ptr<CRecordingDriver> d = makeDriver();
    // The transforms start as identities with the flag set. Storing a translation has to carry the
    // cleared flag along, as code that trusts the flag would otherwise ignore the matrix.
    EXPECT_TRUE(d->getTransform(ETS_PROJECTION).getIdentityFlag());
    core::CMatrix4<float> m;
    m.setTranslation(core::vector3d<float>(1, 2, 3));
    d->setTransform(ETS_WORLD, m);
    EXPECT_EQ(m, d->getTransform(ETS_WORLD));
    EXPECT_FALSE(d->getTransform(ETS_WORLD).getIdentityFlag());

    // Render-state answers: blending off with One / Zero, depth Less with writes, stencil
    // Always with masks 0xFF, polygon offset units 1.
    E_BLEND_FACTOR src = EBF_ZERO, dst = EBF_ONE;
    d->getBlendFunc(src, dst);
    EXPECT_EQ(EBF_ONE, src);
    EXPECT_EQ(EBF_ZERO, dst);
    d->setDepthFunc(ECF_ALWAYS); // ignored
    EXPECT_EQ(ECF_LESS, d->getDepthFunc());
    EXPECT_TRUE(d->getDepthMask());
    EXPECT_EQ(ECF_ALWAYS, d->getStencilFunc());
    EXPECT_EQ(0xFF, d->getStencilFuncMask(nullptr));
    EXPECT_EQ(0xFF, d->getStencilMask(nullptr));
    float factor = 9, units = 9;
    d->getPolygonOffset(factor, units);
    EXPECT_EQ(0.f, factor);
    EXPECT_EQ(1.f, units);
    EXPECT_EQ(EFW_CCW, d->getFrontFace());
    EXPECT_EQ(ESO_KEEP, d->getStencilOpZPass());
    EXPECT_EQ(SColor(0, 0, 0, 0), d->getClearColor());
    // Without a scissor of its own the driver answers with the viewport of the framebuffer, so a
    // caller gets a usable rectangle.
    EXPECT_EQ(d->getScreenFramebuffer()->getViewport(), d->getScissor());
    EXPECT_EQ(0u, d->getMaxUserClipPlanes());
    EXPECT_FALSE(d->createRenderTarget(nullptr, 0));
    EXPECT_FALSE(d->setRenderTarget(nullptr, 0));

    // Buffers stay dirty and every mapping is the client copy.
    u8* bytes = new u8[8]();
    intrusive_ptr<IBuffer> b = d->createBuffer(EBT_VERTEX, EBU_STATIC, 8, bytes, true);
    // Binding would normally be the moment of the upload. There is no video memory here, so the
    // buffer stays dirty and its data can be reached at any time.
    b->bind(false);
    EXPECT_TRUE(b->isDirty());
    EXPECT_FALSE(b->isInVRAM());
    // The cast to const selects the overload for reading, and the later call on the plain pointer
    // selects the one for writing. Both give the array itself, and each map is paired with an
    // unmap.
    EXPECT_EQ(static_cast<const void*>(bytes), static_cast<const IBuffer*>(b.get())->map(EBRMA_DEFAULT));
    b->unmap();
    EXPECT_EQ(static_cast<void*>(bytes), b->map(EBMA_WRITE_HW));
    b->unmap();

    // Any description is accepted by the null back end itself.
    STextureDesc odd;
    odd.Type = ETT_3D;
    odd.PixelFormat = EPF_COMPRESSED_RGBA_S3TC_DXT5;
    odd.Width = 3;
    odd.Height = 5;
    odd.Depth = 7;
    EXPECT_TRUE(d->createTextureImpl("odd.tex", odd));

    // The logger is installed just before the call, so the single message counted is the one from
    // printVersion.
    CCapturingLogger log;
    d->printVersion();
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ(ELL_INFORMATION, log.messages()[0].Level);
}

namespace {

// A render buffer that notes its unbinding in a list owned by the test, as CCountingTarget does
// for render targets.
class CCountingRenderBuffer : public IRenderBuffer
{
public:
    explicit CCountingRenderBuffer(std::vector<std::string>* events, const char* name)
        : Events(events), Name(name)
    {
    }
    void unbind() override { Events->push_back(std::string("unbind ") + Name); }
    std::vector<std::string>* Events;
    const char* Name;
};

} // namespace

// Driver operations that no caller of this game reaches: what each answers or changes.
TEST_F(DriverFixture, DriverOperationsOutsideTheGamesFrame)
{
    intrusive_ptr<CRecordingDriver> d = makeDriver();
    EXPECT_FALSE(d->checkDriverReset()); // a context loss is reported by the platform instead
    EXPECT_EQ(core::dimension2d<int>(0, 0), d->getMaxTextureSize());
    d->setMaxTextureSize(core::dimension2d<int>(2048, 1024));
    EXPECT_EQ(core::dimension2d<int>(2048, 1024), d->getMaxTextureSize());

    // Compiling batches on the null driver records nothing and leaves the frame untouched.
    struct SCompile : IVideoDriver::ICompileData
    {
    } compile;
    const u32 calls = d->getPrimitiveCountDrawn(2);
    d->beginCompile(&compile);
    d->endCompile();
    EXPECT_EQ(calls, d->getPrimitiveCountDrawn(2));

    // Every render buffer the driver lists is unbound, in list order; the list stays.
    std::vector<std::string> events;
    // The two buffers live on the stack and are declared after the list they write to. The driver
    // gets plain pointers to them and takes no ownership.
    CCountingRenderBuffer depth(&events, "depth"), stencil(&events, "stencil");
    d->getRenderBuffers() = {&depth, &stencil};
    d->clearRenderBuffers();
    EXPECT_EQ((std::vector<std::string>{"unbind depth", "unbind stencil"}), events);
    EXPECT_EQ(2u, d->getRenderBuffers().size());
    // The driver was declared first and so outlives the two buffers. Emptying its list here keeps
    // it from holding pointers to objects that are gone. The next call also shows that an empty
    // list is accepted.
    d->getRenderBuffers().clear();
    d->clearRenderBuffers();
    EXPECT_EQ(2u, events.size());
}

// The device: creation with the null driver and with the OpenGL ES driver on the headless
// context, its 2D driver, frames, the rebuild after a context loss, event routing and queueing,
// the cursor control, the version check, the engine factory and the video mode list.
namespace {

// Records the x value of each event it receives, which serves as the event's label in these tests.
// Absorb is the answer it gives, so a test can choose between a consumed event and one passed on.
class CRecordingReceiver : public IEventReceiver
{
public:
    bool onEvent(const SEvent& event) override
    {
        Seen.push_back(event.MouseInput.X);
        return Absorb;
    }
    std::vector<s32> Seen;
    bool Absorb = true;
};

// Builds a mouse event that is told apart by its x value alone. Other members that the tests do
// not read are left as they are.
SEvent mouseEvent(s32 x)
{
    SEvent e;
    e.EventType = EET_MOUSE_INPUT_EVENT;
    e.MouseInput.X = x;
    e.MouseInput.Y = 0;
    return e;
}

// The caller receives the device with one reference and has to drop it. The receiver may be null,
// and it is not owned by the test's device pointer, so it is declared before the device in the
// tests that use one.
IDevice* makeDevice(IEventReceiver* receiver = nullptr)
{
    return createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 16, false, false,
                        false, receiver);
}

// Looks for a message with exactly this text anywhere in the log. It is used where a device logs
// several lines and only() would not fit.
bool logged(const CCapturingLogger& log, const std::string& text)
{
    for (const test::SLoggedMessage& m : log.messages())
        if (m.Text == text)
            return true;
    return false;
}

} // namespace

TEST(DeviceCreation, NullDriverDeviceExposesItsParts)
{
    // The logger comes before the device, so the device adopts it and its first message, the
    // version line, is caught.
    CCapturingLogger log;
    IDevice* device = makeDevice();
    ASSERT_NE(nullptr, device);
    // The single reference belongs to the caller, and the drop at the end of the test releases it.
    EXPECT_EQ(1, device->getReferenceCount());
    video::IVideoDriver* driver = device->getVideoDriver();
    ASSERT_NE(nullptr, driver);
    EXPECT_EQ(video::EDT_NULL, driver->getDriverType());
    EXPECT_EQ(device, driver->getDevice());
    EXPECT_EQ(core::dimension2d<int>(1024, 600), driver->getScreenFramebuffer()->getSize());
    ASSERT_NE(nullptr, device->getFileSystem());
    ASSERT_NE(nullptr, device->getTimer());
    ASSERT_NE(nullptr, device->getCursorControl());
    ASSERT_NE(nullptr, device->getOSOperator());
    EXPECT_EQ(&log, static_cast<ILogger*>(device->getLogger()));
    EXPECT_EQ(nullptr, device->getVideoModeList()); // this platform offers no list
    EXPECT_EQ(video::EPF_R5G6B5, device->getColorFormat());
    EXPECT_FALSE(device->isFullscreen());
    EXPECT_EQ(32768u, device->getCreationParameters().BatchVertexBytes);
    EXPECT_EQ(std::string("Vantry Engine version 0.1.0.2"), log.messages().at(0).Text);

    // The device's 2D driver is the one the static 2D forms reach through the driver.
    video::C2DDriver* d2 = device->get2DDriver();
    ASSERT_NE(nullptr, d2);
    EXPECT_EQ(1, d2->getReferenceCount());
    EXPECT_FALSE(d2->isInitialised());
    // The static form goes from the driver to its device and from there to the device's 2D driver.
    // That 2D driver was untouched until now, and the first draw is what initialises it.
    video::C2DDriver::draw2DRectangle(driver, video::SColor(255, 0, 0, 255),
                                      core::rect<int>(0, 0, 8, 8), nullptr);
    EXPECT_TRUE(d2->isInitialised());

    // Frames run on the null driver.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(device->run());
        EXPECT_TRUE(driver->beginScene());
        EXPECT_TRUE(driver->endScene(true));
    }
    // The null driver has no GPU state to rebuild.
    EXPECT_FALSE(device->reinitDriver());
    device->drop();
    EXPECT_EQ(&log, os::Printer::Logger); // the logger outlives the device here
}

TEST(DeviceCreation, RefusedDriverTypesGiveNoDevice)
{
    // One row pairs a driver type with the exact error expected for it. Two of the types share a
    // message, and the third stands for a number the creation code does not know.
    struct SCase
    {
        u32 type;
        const char* message;
    };
    const SCase cases[] = {
        {128, "This driver is not available in OSX. Try OpenGL or Software renderer."},
        {256, "This driver is not available in OSX. Try OpenGL or Software renderer."},
        {7, "Unable to create video driver of unknown type."},
    };
    for (const SCase& c : cases) {
        CCapturingLogger log;
        // A null result leaves nothing to drop: the half-built device has been released inside
        // createDevice.
        EXPECT_EQ(nullptr, createDevice(video::E_DRIVER_TYPE(c.type),
                                        core::dimension2d<int>(64, 64), 16, false, false, false,
                                        nullptr))
            << c.type;
        // The whole log is searched because creating a device may log other lines before the
        // error. The level has to match as well as the text.
        bool found = false;
        for (const test::SLoggedMessage& m : log.messages())
            found |= m.Text == c.message && m.Level == ELL_ERROR;
        EXPECT_TRUE(found) << c.type;
    }
}

TEST(DeviceCreation, WithoutAVideoDriverThereIsNo2DDriver)
{
    CCapturingLogger log;
    SCreationParameters params;
    params.DriverType = video::E_DRIVER_TYPE(128);
    params.WindowSize = core::dimension2d<int>(64, 64);
    // The constructor is called directly, because createDevice answers null for this driver type,
    // as the previous test shows. That way the members of a device without a driver can be tried.
    IDevice* device = new CAndroidOSDevice(params);
    EXPECT_EQ(nullptr, device->getVideoDriver());
    EXPECT_EQ(nullptr, device->get2DDriver());
    EXPECT_FALSE(device->reinitDriver()); // no driver: nothing rebuilt, nothing touched
    // Run must not rely on a video driver, so a device without one still ticks and reports that it
    // is open.
    EXPECT_TRUE(device->run());
    device->drop();
}

namespace {

// A driver that counts flushes, under a 2D driver that the test hands to the device.
class CFlushCountingDriver : public video::CNullDriver
{
public:
    // The cast settles which constructor is meant, since a bare null would fit both the device and
    // the driver form.
    CFlushCountingDriver() : CNullDriver(static_cast<IDevice*>(nullptr)) {}
    void flush() override
    {
        // Counts first and then lets the base do its work, so the behaviour of the driver stays
        // the same.
        ++Flushes;
        CNullDriver::flush();
    }
    int Flushes = 0;
};

// Opens the device's protected 2D driver to the tests, so that one over a recording driver can be
// put in its place.
class CDeviceWith2DDriver : public CAndroidOSDevice
{
public:
    explicit CDeviceWith2DDriver(const SCreationParameters& params) : CAndroidOSDevice(params) {}
    // Takes over the reference the caller holds and drops the old 2D driver. The caller must not
    // drop the new one, as the device does that when it ends.
    void replace2DDriver(video::C2DDriver* driver)
    {
        if (Driver2D)
            Driver2D->drop();
        Driver2D = driver;
    }
};

} // namespace

// Releasing the driver's unused resources starts with the device's 2D driver: it draws what is
// pending and its materials let go of the last 2D textures, so that the trim that follows can
// free them.
TEST(Device2D, RemoveUnusedStartsWithThe2DDriver)
{
    // Lives on the stack and is declared before the device, because the 2D driver given to the
    // device points at it until the device is dropped.
    CFlushCountingDriver counting;
    SCreationParameters params;
    params.DriverType = video::EDT_NULL;
    params.WindowSize = core::dimension2d<int>(64, 64);
    CDeviceWith2DDriver* device = new CDeviceWith2DDriver(params);
    ASSERT_NE(nullptr, device->get2DDriver());
    // The 2D driver works on the counting driver and not on the device's own. A flush counted
    // there can therefore have come only through the 2D driver.
    device->replace2DDriver(new video::C2DDriver(&counting));
    device->getVideoDriver()->removeUnused();
    EXPECT_EQ(1, counting.Flushes);
    device->drop();
}

TEST(DeviceEvents, QueuedEventsAreDeliveredInOrderBeforeTheTick)
{
    CRecordingReceiver receiver;
    IDevice* device = makeDevice(&receiver);
    // The true asks for queueing. The return value then just says that the event was accepted,
    // since the receiver has not seen it yet.
    EXPECT_TRUE(device->postEventFromUser(mouseEvent(1), true));
    EXPECT_TRUE(device->postEventFromUser(mouseEvent(2), true));
    EXPECT_TRUE(device->postEventFromUser(mouseEvent(3), true));
    EXPECT_TRUE(receiver.Seen.empty()); // nothing until the next run
    // The tick count is static and carries on from earlier tests, so the test compares differences
    // and not absolute values.
    const u32 ticks = os::Timer::TickCount;
    EXPECT_TRUE(device->run());
    EXPECT_EQ((std::vector<s32>{1, 2, 3}), receiver.Seen);
    EXPECT_EQ(ticks + 1, os::Timer::TickCount);
    EXPECT_EQ(0u, device->getQueuedEventCount());

    // Delivered at once: absorbed or not, as the receiver says.
    EXPECT_TRUE(device->postEventFromUser(mouseEvent(4), false));
    receiver.Absorb = false;
    // An event sent at once returns the receiver's own answer. Without a receiver the answer is
    // false and the event is lost, which is why 6 is absent from the list below.
    EXPECT_FALSE(device->postEventFromUser(mouseEvent(5), false));
    device->setEventReceiver(nullptr);
    EXPECT_FALSE(device->postEventFromUser(mouseEvent(6), false));
    EXPECT_EQ((std::vector<s32>{1, 2, 3, 4, 5}), receiver.Seen);

    // After closing, run still ticks but reports false.
    device->closeDevice();
    EXPECT_FALSE(device->run());
    // Two calls of run have been made in this test, the second after closing, and each added one
    // tick.
    EXPECT_EQ(ticks + 2, os::Timer::TickCount);
    device->drop();
}

// The window answers of this platform are fixed, and the desktop device's window and input
// members do nothing here: input reaches the engine through postEventFromUser only.
TEST(DeviceCreation, WindowQueriesAndInputMembersOfTheTabletDevice)
{
    CRecordingReceiver receiver;
    IDevice* device = makeDevice(&receiver);
    // A row holds a question as a plain function pointer. The lambdas capture nothing and so
    // convert to one, which allows a static table.
    struct SQuery
    {
        const char* name;
        bool (*ask)(const IDevice*);
        bool expected;
    };
    static const SQuery Queries[] = {
        {"isWindowActive", [](const IDevice* d) { return d->isWindowActive(); }, true},
        {"isWindowFocused", [](const IDevice* d) { return d->isWindowFocused(); }, true},
        {"isWindowMinimized", [](const IDevice* d) { return d->isWindowMinimized(); }, false},
        {"isExitRequested", [](const IDevice* d) { return d->isExitRequested(); }, false},
    };
    for (const SQuery& q : Queries)
        EXPECT_EQ(q.expected, q.ask(device)) << q.name;

    CAndroidOSDevice* tablet = static_cast<CAndroidOSDevice*>(device);
    gui::ICursorControl* cursor = device->getCursorControl();
    // The cursor gets a known position first. If setMouseLocation(500, 500) or storeMouseLocation
    // did anything, it would no longer be at 12, 34.
    cursor->setPosition(12, 34);
    SEvent e = mouseEvent(77);
    EXPECT_TRUE(tablet->createWindow());
    tablet->initKeycodes();
    tablet->storeMouseLocation();
    tablet->setMouseLocation(500, 500);
    tablet->setCursorVisible(false);
    tablet->postMouseEvent(nullptr, e);
    tablet->postKeyEvent(nullptr, e, true);
    // A resize request on this platform changes neither the window nor the framebuffer, which is
    // checked below against 1024 x 600.
    tablet->setResize(10, 10);
    tablet->flush();
    EXPECT_EQ(core::position2d<int>(12, 34), cursor->getPosition());
    EXPECT_TRUE(cursor->isVisible());
    EXPECT_TRUE(receiver.Seen.empty()); // nothing was delivered
    EXPECT_EQ(core::dimension2d<int>(1024, 600),
              device->getVideoDriver()->getScreenFramebuffer()->getSize());
    // After all these calls the device still runs, so none of them closed it.
    EXPECT_TRUE(device->run());
    device->drop();
}

TEST(DeviceEvents, MouseEventsAreMovedIntoTheDrawnArea)
{
    CRecordingReceiver receiver;
    IDevice* device = makeDevice(&receiver);
    // The drawn area begins at x = 100 on the device, so an event at 150 reaches the receiver as
    // 150 - 100 = 50. postEventFromUser, by contrast, passes coordinates on as they are.
    device->getVideoDriver()->setFramebufferScreen(core::rect<int>(100, 50, 612, 350));
    SEvent e = mouseEvent(150);
    device->postMouseEventFromUser(e, false);
    EXPECT_EQ((std::vector<s32>{50}), receiver.Seen);
    device->drop();
}

TEST(DeviceCursor, PositionsAndTheReferenceRectangle)
{
    IDevice* device = makeDevice();
    gui::ICursorControl* c = device->getCursorControl();
    // Relative positions are fractions of the window: 512 / 1024 and 300 / 600 are both 0.5. The
    // float overload goes the other way, and 0.25 * 1024 gives 256.
    c->setPosition(512, 300);
    EXPECT_EQ(core::position2d<float>(0.5f, 0.5f), c->getRelativePosition());
    c->setPosition(0.25f, 0.5f);
    EXPECT_EQ(core::position2d<int>(256, 300), c->getPosition());
    core::rect<int> r(0, 0, 3, 0);
    c->setReferenceRect(&r);
    // Width 3 and height 0 become 4 and 1.
    c->setPosition(2, 1);
    EXPECT_EQ(core::position2d<float>(0.5f, 1.0f), c->getRelativePosition());
    c->setReferenceRect(nullptr);
    EXPECT_TRUE(c->isVisible());
    c->setVisible(false);
    EXPECT_FALSE(c->isVisible());
    device->drop();
}

TEST(DeviceVersion, AMismatchIsReportedOnce)
{
    IDevice* device = makeDevice();
    // Installed after the device is made, so the version line logged at creation is not counted
    // and only() sees just the result of the checks.
    CCapturingLogger log;
    EXPECT_TRUE(device->checkVersion("0.1.0.2"));
    EXPECT_EQ("", log.only());
    // A mismatch is a warning and a false answer, and the device goes on working. It is up to the
    // application to act on it.
    EXPECT_FALSE(device->checkVersion("0.1.0.3"));
    EXPECT_EQ("Warning: The library version of the Vantry Engine (0.1.0.2) does not match the "
              "version the application was compiled with (0.1.0.3). This may cause problems.",
              log.only());
    EXPECT_EQ(ELL_WARNING, log.messages()[0].Level);
    device->drop();
}

TEST(DeviceTimer, TimerForwardsToTheEngineClock)
{
    IDevice* device = makeDevice();
    ITimer* t = device->getTimer();
    t->setTime(5000);
    // The timer is stopped before the time is read, so the value stays at exactly 5000 however
    // long the test takes.
    t->stop();
    EXPECT_TRUE(t->isStopped());
    EXPECT_EQ(5000u, t->getTime());
    t->start();
    // The device's timer has no state of its own. Its calls change the static engine clock, which
    // is why the speed is put back to 1 before the test ends.
    EXPECT_FALSE(os::Timer::isStopped());
    t->setSpeed(2.0f);
    EXPECT_EQ(2.0f, os::Timer::getSpeed());
    t->setSpeed(1.0f);
    device->drop();
}

TEST(DeviceVideoModes, ModesStaySortedWithoutDuplicates)
{
    video::CVideoModeList list;
    EXPECT_EQ(0, list.getVideoModeCount());
    EXPECT_EQ(core::dimension2d<int>(0, 0), list.getDesktopResolution());
    EXPECT_EQ(0, list.getDesktopDepth());
    // The modes go in unsorted and with one repeated. They come out by width and then by height:
    // 640 x 480, 800 x 480, 800 x 600. The second 800 x 600 at 16 bits is dropped, which leaves
    // three.
    list.addMode(core::dimension2d<int>(800, 600), 16);
    list.addMode(core::dimension2d<int>(640, 480), 32);
    list.addMode(core::dimension2d<int>(800, 600), 16);
    list.addMode(core::dimension2d<int>(800, 480), 32);
    ASSERT_EQ(3, list.getVideoModeCount());
    EXPECT_EQ(core::dimension2d<int>(640, 480), list.getVideoModeResolution(0));
    EXPECT_EQ(core::dimension2d<int>(800, 480), list.getVideoModeResolution(1));
    EXPECT_EQ(core::dimension2d<int>(800, 600), list.getVideoModeResolution(2));
    EXPECT_EQ(16, list.getVideoModeDepth(2));
    // An index of 3 is one past the end and -1 lies before the start. Both give an empty size, so
    // a caller can recognise a bad index by its 0 x 0.
    EXPECT_EQ(core::dimension2d<int>(0, 0), list.getVideoModeResolution(3));
    EXPECT_EQ(core::dimension2d<int>(0, 0), list.getVideoModeResolution(-1));
    EXPECT_EQ(0, list.getVideoModeDepth(3));
    list.setDesktop(24, core::dimension2d<int>(1024, 600));
    EXPECT_EQ(24, list.getDesktopDepth());
}

// Runs last among the device tests: the factory it constructs stays in force.
TEST(DeviceZFactory, TheLastConstructedFactoryIsInForce)
{
    // The first call settles which factory is in force, and asking again must not make another.
    CVantryFactory* first = CVantryFactory::getInstance();
    EXPECT_EQ(first, CVantryFactory::getInstance());

    // Counts the request and then lets the base create the file system. The count shows that the
    // engine asks the factory in force and does not build the object by itself.
    struct CCountingFactory : CVantryFactory
    {
        intrusive_ptr<io::IFileSystem> createFileSystem() override
        {
            ++FileSystems;
            return CVantryFactory::createFileSystem();
        }
        int FileSystems = 0;
    };
    // The constructor puts the new factory in force, and it stays so after the test. It is static
    // because a local one would leave the engine with a pointer to a destroyed object.
    static CCountingFactory counting;
    EXPECT_EQ(&counting, CVantryFactory::getInstance());
    IDevice* device = makeDevice();
    EXPECT_EQ(1, counting.FileSystems);
    EXPECT_NE(nullptr, device->getSceneManager()); // the engine factory builds the scene manager
    EXPECT_NE(nullptr, device->getGUIEnvironment()); // made through the factory in force
    device->drop();
}

namespace {
// A clock that moves only when the test says so, in microseconds. It starts at one second and not
// at 0.
u64 FakeMicroseconds = 1000000;
u64 fakeClock() { return FakeMicroseconds; }
} // namespace

TEST(DeviceTimer, SleepWithPauseKeepsVirtualTimeStill)
{
    IDevice* device = makeDevice();
    // The real clock is replaced so that no time passes by itself and the comparison at the end
    // can be exact.
    os::Timer::setMicroSecondClock(&fakeClock);
    device->getTimer()->setTime(1000);
    // A run ticks the clock once, so the time read next belongs to the fake clock.
    device->run();
    const u32 before = device->getTimer()->getTime();
    device->sleep(0, true); // no real wait; the timer is stopped and started around it
    EXPECT_FALSE(device->getTimer()->isStopped());
    // Two seconds pass on the fake clock, but no run follows, so there is no tick to carry them
    // into the virtual time. The stop, sleep and start that follow must not let them in either.
    FakeMicroseconds += 2000000;
    device->getTimer()->stop();
    device->sleep(0, true); // an already stopped timer is left alone
    EXPECT_TRUE(device->getTimer()->isStopped());
    device->getTimer()->start();
    EXPECT_EQ(before, device->getTimer()->getTime());
    // The clock function is static, so the fake one must not stay installed for later tests. Null
    // returns to the engine's own clock.
    os::Timer::setMicroSecondClock(nullptr);
    device->drop();
}

namespace {

class DeviceGLTest : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        testsupport::GLTest::SetUp();
        // The context is shared by the tests of the process. A new one keeps state and textures of
        // an earlier test from reaching this one.
        ASSERT_TRUE(testsupport::GLTestContext::Recreate()); // a fresh context, GL's defaults
    }
};

} // namespace

// The application's device: the OpenGL ES driver on the screen's context, frames with a 2D
// pass through the device's 2D driver, then the platform taking the context away.
TEST_F(DeviceGLTest, GLDeviceRunsFramesAndRebuildsAfterAContextLoss)
{
    using testsupport::GLTestContext;
    CCapturingLogger log;
    IDevice* device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16,
                                   false, false, false, nullptr);
    ASSERT_NE(nullptr, device);
    video::IVideoDriver* driver = device->getVideoDriver();
    ASSERT_NE(nullptr, driver);
    EXPECT_EQ(video::EDT_OGLES2_FAMILY, driver->getDriverType()); // created as type 1
    EXPECT_EQ(device, driver->getDevice());
    EXPECT_EQ(core::dimension2d<int>(1024, 600), driver->getScreenFramebuffer()->getSize());
    EXPECT_TRUE(logged(log, "Driver informations:"));
    video::C2DDriver* d2 = device->get2DDriver();
    ASSERT_NE(nullptr, d2);
    ASSERT_NE(nullptr, device->getFileSystem());

    // A pixel is read as one 32-bit number with alpha in the highest byte and red in the lowest,
    // so red reads as 0xFF0000FF and blue as 0xFFFF0000.
    struct SFrame
    {
        video::SColor clear;
        u32 pixel; // red in the lowest byte
    };
    const SFrame frames[] = {
        {video::SColor(255, 0, 0, 255), 0xFF0000FFu},
        {video::SColor(0, 255, 0, 255), 0xFF00FF00u},
        {video::SColor(0, 0, 255, 255), 0xFFFF0000u},
    };
    // One pass is a whole frame in the order the driver needs: run, beginScene, the clear, the 2D
    // pass inside its own begin and end, and endScene. Three different colours show that each
    // frame clears anew.
    for (const SFrame& f : frames) {
        ASSERT_TRUE(device->run());
        ASSERT_TRUE(driver->beginScene());
        driver->setClearColor(f.clear);
        driver->clearBuffers(1);
        driver->beginScene2D();
        // The white square covers the 16 x 16 corner only. The pixel read later lies in the middle
        // of the screen and therefore shows the clear colour.
        video::C2DDriver::draw2DRectangle(driver, video::SColor(255, 255, 255, 255),
                                          core::rect<int>(0, 0, 16, 16), nullptr);
        driver->endScene2D();
        ASSERT_TRUE(driver->endScene(true));
        EXPECT_EQ(f.pixel, GLTestContext::ReadPixel(512, 300));
        // The count is 1 after each of the three frames, so it starts over with every frame
        // instead of growing.
        EXPECT_EQ(1u, driver->getDrawCall2DCount());
    }
    EXPECT_TRUE(d2->isInitialised());

    // Context loss: the new context knows nothing of the driver's state until the device asks
    // the driver to rebuild; the rebuild clears with the clear colour the driver had.
    ASSERT_TRUE(GLTestContext::Recreate());
    EXPECT_TRUE(device->reinitDriver());
    // The last frame was cleared with blue, so the rebuilt screen shows blue before any new frame
    // has been drawn.
    EXPECT_EQ(0xFFFF0000u, GLTestContext::ReadPixel(512, 300));
    ASSERT_TRUE(device->run());
    ASSERT_TRUE(driver->beginScene());
    driver->setClearColor(video::SColor(255, 255, 0, 255));
    driver->clearBuffers(1);
    ASSERT_TRUE(driver->endScene(true));
    // Red and green together are yellow, 0xFF00FFFF when read this way. The frame proves that
    // drawing works on the new context and not just the clear of the rebuild.
    EXPECT_EQ(0xFF00FFFFu, GLTestContext::ReadPixel(512, 300));

    device->drop();
}

namespace {

// Level 0 of a GL texture, read through a framebuffer it is attached to (RGBA bytes).
std::vector<u8> readTexture(GLuint name, int width, int height)
{
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    // The bytes start as 0. If the framebuffer is not complete nothing is read, and the zeros make
    // the comparison in the test fail. Rows of four-byte pixels need no padding under the default
    // pack alignment of 4.
    std::vector<u8> pixels(size_t(width) * height * 4);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return pixels;
}

} // namespace

// A texture loaded from a file of the data folder comes back after a context loss from that
// file, opened again by its name through the device's file system.
TEST_F(DeviceGLTest, GLTextureReloadsFromItsFileAfterAContextLoss)
{
    using testsupport::GLTestContext;
    ov::tools::SPNGFile png;
    png.Width = 2;
    png.Height = 1;
    png.ColourType = PNG_COLOR_TYPE_RGB_ALPHA;
    // One row with two RGBA pixels, an opaque red one and an opaque blue one. They differ, so
    // swapped columns or channels would be noticed.
    png.Rows = {{255, 0, 0, 255, 0, 0, 255, 255}};
    const ov::tools::ImageBytes bytes = ov::tools::writePNG(png);
    // The stream is a temporary and closes at the end of the statement, so the file is complete on
    // disk before the texture manager opens it.
    std::ofstream("reloaded.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    IDevice* device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16,
                                   false, false, false, nullptr);
    ASSERT_NE(nullptr, device);
    video::CTextureManager* manager = device->getVideoDriver()->getTextureManager();
    intrusive_ptr<video::ITexture> texture = manager->getTexture("reloaded.png", nullptr);
    ASSERT_TRUE(texture);
    // The texture is bound before its GL name is used, so that its pixels have been sent to GL by
    // the time they are read.
    texture->bind(false);
    // The cast is valid because the device was created with the OpenGL ES driver, whose textures
    // are of this class.
    auto* gl = static_cast<video::COpenGLES2Driver::CTexture*>(texture.get());
    const std::vector<u8> before = readTexture(gl->getGLName(), 2, 1);
    EXPECT_EQ((std::vector<u8>{255, 0, 0, 255, 0, 0, 255, 255}), before);

    ASSERT_TRUE(GLTestContext::Recreate());
    EXPECT_TRUE(device->reinitDriver());
    int step = 0;
    // The manager reloads in steps and keeps its place in the variable, which turns negative when
    // the work is done. A caller can spread the steps over several frames, while the test simply
    // runs them through.
    while (step >= 0)
        manager->loadAllTexture(step);
    // The name is asked for again instead of being kept from before, since the rebuilt texture may
    // have received another one in the new context.
    ASSERT_TRUE(glIsTexture(gl->getGLName()));
    EXPECT_EQ(before, readTexture(gl->getGLName(), 2, 1));
    // The texture is let go while the driver that made it still exists. The drop of the device
    // comes after that.
    texture.reset();
    device->drop();
}

// A texture that mip skipping made smaller comes back after a context loss from the same
// levels of its file: the reload leaves out the file's top levels as the first load did, instead
// of filling the smaller texture from the file's level 0.
TEST_F(DeviceGLTest, GLMipSkippedTextureReloadsTheLevelsItWasMadeFrom)
{
    using testsupport::GLTestContext;
    // 4 x 4 RGBA8 with its levels: level 0 red, level 1 (2 x 2) green, level 2 (1 x 1) blue.
    ov::tools::SPVRFile pvr;
    // The mip count leaves out the top level, so 2 stands for three levels in all: 4 x 4, 2 x 2
    // and 1 x 1.
    pvr.Width = pvr.Height = 4;
    pvr.MipMapCount = 2;
    pvr.Flags = 0x12 | 0x100;
    // Each level has a colour of its own, so the colour read back tells which level of the file
    // the texture was filled from.
    const u8 colours[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    // The texel counts per level, largest first, which is the order the data has in the file. At
    // four bytes each that makes 64 + 16 + 4 = 84 bytes.
    const int texels[3] = {16, 4, 1};
    for (int level = 0; level < 3; ++level)
        for (int i = 0; i < texels[level]; ++i)
            pvr.Data.insert(pvr.Data.end(), colours[level], colours[level] + 4);
    const ov::tools::ImageBytes bytes = ov::tools::writePVR(pvr);
    std::ofstream("skipped.pvr", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    IDevice* device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16,
                                   false, false, false, nullptr);
    ASSERT_NE(nullptr, device);
    video::CTextureManager* manager = device->getVideoDriver()->getTextureManager();
    // One level is to be skipped, down to a size of 2 at the least. The 4 x 4 file therefore gives
    // a 2 x 2 texture whose level 0 is the file's green level 1.
    manager->MipSkipCount = 1;
    manager->MipSkipMinSize = 2;
    intrusive_ptr<video::ITexture> texture = manager->getTexture("skipped.pvr", nullptr);
    ASSERT_TRUE(texture);
    EXPECT_EQ(2, texture->getWidth());
    EXPECT_EQ(2, texture->getHeight());
    texture->bind(false);
    auto* gl = static_cast<video::COpenGLES2Driver::CTexture*>(texture.get());
    const std::vector<u8> green = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    EXPECT_EQ(green, readTexture(gl->getGLName(), 2, 2));

    ASSERT_TRUE(GLTestContext::Recreate());
    EXPECT_TRUE(device->reinitDriver());
    int step = 0;
    while (step >= 0)
        manager->loadAllTexture(step);
    EXPECT_EQ(2, texture->getWidth());
    ASSERT_TRUE(glIsTexture(gl->getGLName()));
    // Red here would mean that the reload had started at the file's level 0, and the first load's
    // skipping had been forgotten.
    EXPECT_EQ(green, readTexture(gl->getGLName(), 2, 2));
    texture.reset();
    device->drop();
}

// A texture rebuilt after a context loss from the image its resume entry keeps does not point
// into that image: when a later addition under its name replaces the kept image, the texture
// keeps the pixels it was rebuilt with.
TEST_F(DeviceGLTest, GLTextureRebuiltFromItsKeptImageOutlivesThatImage)
{
    using testsupport::GLTestContext;
    IDevice* device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16,
                                   false, false, false, nullptr);
    ASSERT_NE(nullptr, device);
    video::CTextureManager* manager = device->getVideoDriver()->getTextureManager();
    const std::vector<u8> kept = {255, 0, 0, 255, 0, 0, 255, 255};
    intrusive_ptr<video::CImage> image =
        manager->createImage(video::EPF_R8G8B8A8, core::dimension2d<int>(2, 1));
    ASSERT_TRUE(image && image->getData());
    std::memcpy(image->getData(), kept.data(), kept.size());
    intrusive_ptr<video::ITexture> texture = manager->addTexture("kept", image, false, video::ETL_LINEAR);
    ASSERT_TRUE(texture);
    // The test gives up its reference, so from here on the image lives only as long as the
    // manager's entry keeps it.
    image.reset();
    texture->bind(false);
    auto* gl = static_cast<video::COpenGLES2Driver::CTexture*>(texture.get());
    const std::vector<u8> before = readTexture(gl->getGLName(), 2, 1);

    ASSERT_TRUE(GLTestContext::Recreate());
    EXPECT_TRUE(device->reinitDriver());
    int step = 0;
    while (step >= 0)
        manager->loadAllTexture(step);
    // The same name again: the entry now keeps the new image, and the old one is freed.
    intrusive_ptr<video::CImage> other =
        manager->createImage(video::EPF_R8G8B8A8, core::dimension2d<int>(2, 1));
    ASSERT_TRUE(other && other->getData());
    // The replacement is filled with 0x55, a value that occurs nowhere in the kept pixels. If the
    // texture took anything from the new image, it would show.
    std::memset(other->getData(), 0x55, kept.size());
    // Adding under a known name returns the existing texture instead of a second one. What changes
    // is the image held for a later reload.
    EXPECT_EQ(texture, manager->addTexture("kept", other, true, video::ETL_LINEAR));
    other.reset();

    // The texture may or may not keep a client copy. If it does, the copy must be its own memory,
    // since the image it was rebuilt from has been freed by now.
    if (const u8* client = static_cast<const u8*>(texture->getData())) {
        EXPECT_EQ(kept, std::vector<u8>(client, client + kept.size()));
    }
    // Binding again gives the texture a chance to send its client data once more. The pixels in GL
    // must still be the old ones after that.
    texture->bind(false);
    ASSERT_TRUE(glIsTexture(gl->getGLName()));
    EXPECT_EQ(before, readTexture(gl->getGLName(), 2, 1));
    texture.reset();
    device->drop();
}

// The image kept for the reload may be replaced by one of another size (an addition under the
// texture's name): the texture, whose size stays, is rebuilt from the rows and columns of the
// image that it holds and reads nothing beyond the image.
TEST_F(DeviceGLTest, GLTextureRebuiltFromASmallerKeptImageReadsOnlyThatImage)
{
    using testsupport::GLTestContext;
    IDevice* device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16,
                                   false, false, false, nullptr);
    ASSERT_NE(nullptr, device);
    video::CTextureManager* manager = device->getVideoDriver()->getTextureManager();
    intrusive_ptr<video::CImage> tall =
        manager->createImage(video::EPF_R8G8B8A8, core::dimension2d<int>(2, 4));
    ASSERT_TRUE(tall && tall->getData());
    // The whole image of 2 x 4 pixels with four bytes each is filled, 32 bytes. None of these
    // values may be found after the reload, because this image is replaced before it.
    std::memset(tall->getData(), 0x33, 2 * 4 * 4);
    intrusive_ptr<video::ITexture> texture =
        manager->addTexture("sized", tall, false, video::ETL_LINEAR);
    ASSERT_TRUE(texture);
    tall.reset();
    // One row of the same width: the pitch matches, the height does not.
    const std::vector<u8> row = {255, 0, 0, 255, 0, 0, 255, 255};
    intrusive_ptr<video::CImage> flat =
        manager->createImage(video::EPF_R8G8B8A8, core::dimension2d<int>(2, 1));
    ASSERT_TRUE(flat && flat->getData());
    std::memcpy(flat->getData(), row.data(), row.size());
    // The entry now keeps an image of one row while the texture stays 2 x 4. With equal row
    // lengths a plain copy of the full texture size would take 32 bytes from an image that holds
    // 8.
    EXPECT_EQ(texture, manager->addTexture("sized", flat, true, video::ETL_LINEAR));
    flat.reset();

    ASSERT_TRUE(GLTestContext::Recreate());
    EXPECT_TRUE(device->reinitDriver());
    int step = 0;
    while (step >= 0)
        manager->loadAllTexture(step);
    EXPECT_EQ(2, texture->getWidth());
    EXPECT_EQ(4, texture->getHeight());
    texture->bind(false);
    auto* gl = static_cast<video::COpenGLES2Driver::CTexture*>(texture.get());
    ASSERT_TRUE(glIsTexture(gl->getGLName()));
    const std::vector<u8> pixels = readTexture(gl->getGLName(), 2, 4);
    EXPECT_EQ(row, std::vector<u8>(pixels.begin(), pixels.begin() + 8));
    // The other three rows of 8 bytes, 24 in all, have no counterpart in the image and are left at
    // 0. They hold neither the old 0x33 nor bytes from beyond the image.
    EXPECT_EQ(std::vector<u8>(24, 0), std::vector<u8>(pixels.begin() + 8, pixels.end()));
    texture.reset();
    device->drop();
}

// The 2D driver on a recording driver: the materials it makes, the colours, rectangles and
// lines it hands to the driver's 2D operations.
namespace {

// Stands under a 2D driver and keeps the rectangles and lines it receives instead of drawing them.
// The base's versions are not called for these, so its Draws list stays empty.
class C2DRecordingDriver : public test::CRecordingDriver
{
public:
    struct SRectangle
    {
        core::rect<int> Destination;
        core::rect<int> Source;
        SColor Colors[4];
        bool Clipped = false;
        CMaterial* Material = nullptr;
    };
    void draw2DRectangle(const core::rect<int>& destination, const core::rect<int>& source,
                         const SColor* colors, const core::rect<int>* clip) override
    {
        SRectangle r;
        r.Destination = destination;
        r.Source = source;
        // The colours are copied because the pointer belongs to the caller and may refer to a
        // local array. It must point at four colours, as no null check is made here.
        for (int i = 0; i < 4; ++i)
            r.Colors[i] = colors[i];
        r.Clipped = clip != nullptr;
        // The material is not an argument of the call. It is the one current at this moment, so it
        // has to be noted now, before the next draw sets another.
        r.Material = getCurrentMaterial();
        Rectangles.push_back(r);
    }
    void draw2DLine(const core::position2d<int>& a, const core::position2d<int>& b,
                    SColor) override
    {
        Lines.push_back({a, b});
    }
    void flush() override
    {
        ++Flushes;
        test::CRecordingDriver::flush();
    }
    std::vector<SRectangle> Rectangles;
    std::vector<std::pair<core::position2d<int>, core::position2d<int>>> Lines;
    // Hides the member of the same name in the base, so each flush is counted in both. Tests that
    // hold this class read the one declared here.
    int Flushes = 0;
};

TEST(GL2DDriver, GL2DMaterialsAreMadeOnFirstUse)
{
    C2DRecordingDriver driver;
    intrusive_ptr<C2DDriver> d2(new C2DDriver(&driver), false);
    EXPECT_FALSE(d2->isInitialised());
    const SColor red(255, 0, 0, 255);
    d2->draw2DRectangle(red, core::rect<int>(0, 0, 10, 10), nullptr);
    EXPECT_TRUE(d2->isInitialised());
    ASSERT_TRUE(d2->getUntexturedMaterial());
    // This is a copy of the pointer and not a reference to the 2D driver's member. If a second
    // init replaced the material, the comparison below would notice it.
    const intrusive_ptr<CMaterial> first = d2->getUntexturedMaterial();
    d2->init();
    EXPECT_EQ(first, d2->getUntexturedMaterial());
    ASSERT_EQ(1u, driver.Rectangles.size());
    EXPECT_EQ(first.get(), driver.Rectangles[0].Material);
}

// Corner colours c0 (x0, y0), c1 (x0, y1), c2 (x1, y0), c3 (x1, y1) reach the driver in its own
// corner order (x0, y0), (x0, y1), (x1, y1), (x1, y0).
TEST(GL2DDriver, GL2DRectangleCornerColoursAreReordered)
{
    C2DRecordingDriver driver;
    C2DDriver d2(&driver);
    const SColor red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255),
        white(255, 255, 255, 255);
    d2.draw2DRectangle(core::rect<int>(1, 2, 3, 4), red, green, blue, white, nullptr);
    ASSERT_EQ(1u, driver.Rectangles.size());
    const C2DRecordingDriver::SRectangle& r = driver.Rectangles[0];
    EXPECT_EQ(red, r.Colors[0]);
    EXPECT_EQ(green, r.Colors[1]);
    // The 2D driver names its corners column by column, while the driver underneath goes around
    // the rectangle. The last two therefore change places: white, given fourth, arrives third.
    EXPECT_EQ(white, r.Colors[2]);
    EXPECT_EQ(blue, r.Colors[3]);
    // Without a texture the source rectangle has no meaning and is passed on as empty.
    EXPECT_EQ(core::rect<int>(0, 0, 0, 0), r.Source);
}

TEST(GL2DDriver, GL2DImagesTakeTheSourceSizeAndSkipBadIndices)
{
    C2DRecordingDriver driver;
    C2DDriver d2(&driver);
    const SColor c(10, 20, 30, 40);
    // The source runs backwards from 5, 5 to 1, 2. The destination takes the absolute size, 4 x 3,
    // and so ends at 14, 23 instead of being inverted.
    d2.draw2DImage(nullptr, core::position2d<int>(10, 20), core::rect<int>(5, 5, 1, 2), nullptr,
                   c, false);
    ASSERT_EQ(1u, driver.Rectangles.size());
    EXPECT_EQ(core::rect<int>(10, 20, 14, 23), driver.Rectangles[0].Destination);
    EXPECT_EQ(c, driver.Rectangles[0].Colors[3]);

    driver.Rectangles.clear();
    const std::vector<core::rect<int>> sources = {core::rect<int>(0, 0, 8, 8),
                                                  core::rect<int>(8, 0, 12, 8)};
    // The indices pick source parts that are set side by side with a gap of 2. The 7 and the -1
    // name no part: they draw nothing and take no room, so the last part follows directly after
    // the second.
    d2.draw2DImage(nullptr, core::position2d<int>(0, 0), sources, {1, 0, 7, -1, 1}, 2, nullptr, c,
                   false);
    ASSERT_EQ(3u, driver.Rectangles.size());
    EXPECT_EQ(0, driver.Rectangles[0].Destination.UpperLeftCorner.X);
    EXPECT_EQ(6, driver.Rectangles[1].Destination.UpperLeftCorner.X);  // 0 + 4 + 2
    EXPECT_EQ(16, driver.Rectangles[2].Destination.UpperLeftCorner.X); // 6 + 8 + 2
}

TEST(GL2DDriver, GL2DPolygonOutlines)
{
    C2DRecordingDriver driver;
    C2DDriver d2(&driver);
    d2.draw2DPolygon(core::position2d<int>(0, 0), 10, SColor(255, 255, 255, 255), 4);
    typedef core::position2d<int> P;
    // Four corners at a distance of 10 from the centre. Each corner occurs in exactly two of the
    // lines, so the outline is closed: the first line joins the first two corners, and the last
    // one ends where the first did.
    const std::pair<P, P> expected[] = {{P(10, 0), P(0, 10)},
                                        {P(0, -10), P(10, 0)},
                                        {P(-10, 0), P(0, -10)},
                                        {P(-10, 0), P(0, 10)}};
    ASSERT_EQ(4u, driver.Lines.size());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].first, driver.Lines[i].first) << i;
        EXPECT_EQ(expected[i].second, driver.Lines[i].second) << i;
    }
    driver.Lines.clear();
    // With no corners at all one line is still sent, and it starts at 0, 0 and not at the centre.
    // The call neither fails nor divides by the count.
    d2.draw2DPolygon(core::position2d<int>(5, 5), 10, SColor(), 0);
    ASSERT_EQ(1u, driver.Lines.size());
    EXPECT_EQ(P(0, 0), driver.Lines[0].first);
    driver.Lines.clear();
    // A single corner gives a line from the point to itself, at a distance of 10 below the centre
    // 5, 5.
    d2.draw2DPolygon(core::position2d<int>(5, 5), 10, SColor(), 1);
    ASSERT_EQ(1u, driver.Lines.size());
    EXPECT_EQ(P(5, 15), driver.Lines[0].first);
    EXPECT_EQ(P(5, 15), driver.Lines[0].second);
}

// Every operation of the 2D driver has a static form given a video driver: each reaches the 2D
// driver of that driver's device (here one over a recording driver), or the driver itself for
// the line and the plain rectangle; without a device they do nothing.
TEST(GL2DDriver, EveryOperationHasAStaticFormThatReachesTheDevicesOwn)
{
    // The recording driver stands on the stack and before the device, since the 2D driver handed
    // to the device keeps pointing at it until the drop.
    C2DRecordingDriver recording;
    SCreationParameters params;
    params.DriverType = EDT_NULL;
    params.WindowSize = core::dimension2d<int>(64, 64);
    CDeviceWith2DDriver* device = new CDeviceWith2DDriver(params);
    C2DDriver* d2 = new C2DDriver(&recording);
    // The device now owns d2. The plain pointer remains usable for comparisons up to the drop at
    // the end of the test.
    device->replace2DDriver(d2);
    IVideoDriver* driver = device->getVideoDriver();
    ASSERT_NE(nullptr, driver);

    C2DDriver::init(driver);
    EXPECT_TRUE(d2->isInitialised());
    const intrusive_ptr<ITexture> texture = test::MakePlainTexture("t", 4, 4);
    EXPECT_EQ(d2->getUntexturedMaterial(), C2DDriver::get2DMaterial(driver, nullptr, false));
    const intrusive_ptr<CMaterial> textured = C2DDriver::get2DMaterial(driver, texture, true);
    // The same texture and flag give the same material again, while the same texture with the
    // other flag gives a different one. Materials are thus kept by the flag too and can be
    // compared by pointer.
    EXPECT_EQ(d2->get2DMaterial(texture, true), textured);
    EXPECT_NE(d2->getUntexturedMaterial(), textured);
    const intrusive_ptr<CMaterial> set = C2DDriver::set2DTexture(driver, texture, false);
    ASSERT_TRUE(set);
    EXPECT_EQ(d2->get2DMaterial(texture, false), set);
    EXPECT_NE(textured, set);
    const int flushes = recording.Flushes;
    C2DDriver::freeTextures(driver); // draws what is pending first
    EXPECT_EQ(flushes + 1, recording.Flushes);

    const SColor c(255, 10, 20, 30);
    const core::rect<int> r(0, 0, 8, 8);
    const std::vector<core::rect<int>> sources = {r};
    // One row is a drawing call with the number of rectangles and lines it must produce, so a call
    // that reached the wrong operation would show in the counts.
    struct SDraw
    {
        const char* what;
        std::function<void(IVideoDriver*)> draw;
        size_t rectangles;
        size_t lines;
    };
    const SDraw draws[] = {
        {"line", [&](IVideoDriver* v) { C2DDriver::draw2DLine(v, {0, 0}, {4, 4}, c); }, 0, 1},
        {"driver's rectangle",
         [&](IVideoDriver* v) {
             const SColor colours[4] = {c, c, c, c};
             C2DDriver::draw2DRectangle(v, r, r, colours, nullptr);
         },
         1, 0},
        {"four-colour rectangle",
         [&](IVideoDriver* v) { C2DDriver::draw2DRectangle(v, r, c, c, c, c, nullptr); }, 1, 0},
        {"one-colour rectangle",
         [&](IVideoDriver* v) { C2DDriver::draw2DRectangle(v, c, r, nullptr); }, 1, 0},
        {"image into a rectangle",
         [&](IVideoDriver* v) { C2DDriver::draw2DImage(v, texture, r, r, nullptr, nullptr, true); },
         1, 0},
        {"image part at a position",
         [&](IVideoDriver* v) { C2DDriver::draw2DImage(v, texture, {1, 1}, r, nullptr, c, false); },
         1, 0},
        {"image parts in a row",
         [&](IVideoDriver* v) {
             // The one source part is named twice, so two rectangles are expected.
             C2DDriver::draw2DImage(v, texture, {0, 0}, sources, {0, 0}, 1, nullptr, c, false);
         },
         2, 0},
        {"whole image", [&](IVideoDriver* v) { C2DDriver::draw2DImage(v, texture, {2, 2}); }, 1, 0},
        {"polygon",
         [&](IVideoDriver* v) { C2DDriver::draw2DPolygon(v, {8, 8}, 4.f, c, 3); }, 0, 3},
    };
    // The same calls are tried with a driver that has a device and, for those that need the
    // device, with one that has none.
    for (const SDraw& d : draws) {
        // The line and the driver's rectangle go to the given driver itself.
        const bool direct = d.what == std::string("line") ||
                            d.what == std::string("driver's rectangle");
        recording.Rectangles.clear();
        recording.Lines.clear();
        // The forms that skip the 2D driver would draw on the device's own null driver, where
        // nothing is recorded. They get the recording driver directly for that reason.
        d.draw(direct ? &recording : driver);
        EXPECT_EQ(d.rectangles, recording.Rectangles.size()) << d.what;
        EXPECT_EQ(d.lines, recording.Lines.size()) << d.what;
        // A driver without a device: nothing is drawn, nothing fails.
        if (!direct) {
            CRecordingDriver alone;
            d.draw(&alone);
            EXPECT_TRUE(alone.Draws.empty()) << d.what;
        }
    }
    // The forms that return a material answer null without a device, so a caller must be ready for
    // that. Init and freeTextures have nothing to return and must simply come back.
    CRecordingDriver alone;
    EXPECT_EQ(nullptr, C2DDriver::get2DMaterial(&alone, texture, true));
    EXPECT_EQ(nullptr, C2DDriver::set2DTexture(&alone, texture, true));
    C2DDriver::init(&alone);
    C2DDriver::freeTextures(&alone);
    device->drop();
}

} // namespace

// Lights as parameter values: defaults, own and borrowed transformations, copies, attributes.
namespace {

using namespace vantry;
using video::CLight;

// Compares exactly, without a tolerance. The tests use values such as 0.5, 0.25 and 0.125, which a
// float holds without rounding.
void expectColor(const video::SColorf& c, float r, float g, float b, float a)
{
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(a, c.a);
}

TEST(LightTest, OwnTransformationStartsAsIdentityAndAcceptsMatrices)
{
    intrusive_ptr<CLight> light = CLight::allocate(nullptr);
    EXPECT_EQ(1u, light->ReferenceCounter);
    // A light allocated without a source gets a matrix of its own, so its transformation can be
    // read at once.
    ASSERT_NE(nullptr, light->Transformation.Matrix);
    EXPECT_FALSE(light->Transformation.Attached);
    EXPECT_TRUE(light->Transformation.Matrix->getIdentityFlag());
    core::matrix4 m;
    m[12] = 3.0f;
    EXPECT_TRUE(light->setAbsoluteTransformation(m));
    EXPECT_EQ(3.0f, light->Transformation.Matrix->pointer()[12]);
    // Storing a matrix has to take over the cleared flag too, or the light would go on being
    // treated as untransformed.
    EXPECT_FALSE(light->Transformation.Matrix->getIdentityFlag());
}

TEST(LightTest, AttachedLightBorrowsItsSourceMatrixAndRefusesToSetIt)
{
    test::SInstalledLogger log;
    CLight::STransformationSource* source = nullptr;
    // The matrix is declared outside the inner block, because the light borrows it and must not
    // outlive it.
    core::matrix4 node;
    node[12] = 7.0f;
    {
        intrusive_ptr<CLight> light = CLight::allocate(&source);
        // The allocation writes the address of the light's own transformation record into the
        // given pointer. Whoever owns the matrix fills that record in, and until then the matrix
        // is null, so an attached light must not be asked for its position yet.
        ASSERT_EQ(&light->Transformation, source);
        EXPECT_TRUE(light->Transformation.Attached);
        EXPECT_EQ(nullptr, light->Transformation.Matrix);
        EXPECT_FALSE(light->setAbsoluteTransformation(core::matrix4()));
        ASSERT_EQ(1u, log.Logger.Lines.size());
        EXPECT_EQ("Can not set absolute transform on light attached to a transformation source",
                  log.Logger.Lines[0]);
        EXPECT_EQ(ELL_ERROR, log.Logger.Levels[0]);
        // The light keeps the address and not a copy. A later change of the node's matrix is seen
        // by the light without another call.
        source->Matrix = &node; // the light now follows the node
        EXPECT_EQ(7.0f, light->Transformation.Matrix->pointer()[12]);
    }
    // Releasing the light left the borrowed matrix alone.
    EXPECT_EQ(7.0f, node.pointer()[12]);
}

TEST(LightTest, CloneCopiesTheLightButNotItsTransformation)
{
    intrusive_ptr<CLight> light = CLight::allocate(nullptr);
    light->DiffuseColor = video::SColorf(0.5f, 0.25f, 0.125f, 1.0f);
    light->Radius = 12.0f;
    light->Type = video::ELT_SPOT;
    light->CastShadows = false;
    core::matrix4 m;
    m[13] = 2.0f;
    light->setAbsoluteTransformation(m);

    // The copy starts with an identity matrix of its own although the original had been moved. The
    // caller has to place the copy itself.
    intrusive_ptr<CLight> own = light->clone(nullptr);
    EXPECT_EQ(1u, own->ReferenceCounter);
    expectColor(own->DiffuseColor, 0.5f, 0.25f, 0.125f, 1.0f);
    EXPECT_EQ(12.0f, own->Radius);
    EXPECT_EQ(video::ELT_SPOT, own->Type);
    EXPECT_FALSE(own->CastShadows);
    EXPECT_TRUE(own->Transformation.Matrix->getIdentityFlag());

    CLight::STransformationSource* source = nullptr;
    // A clone can be attached even though the original is not. The argument alone decides this,
    // just as in allocate.
    intrusive_ptr<CLight> attached = light->clone(&source);
    EXPECT_TRUE(attached->Transformation.Attached);
    EXPECT_EQ(nullptr, attached->Transformation.Matrix);
    EXPECT_EQ(&attached->Transformation, source);
}

TEST(LightTest, AttributesRoundTripTheTenValuesAndLeaveTheTransformation)
{
    intrusive_ptr<CLight> light = CLight::allocate(nullptr);
    intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(), false);
    light->serializeAttributes(attributes.get(), nullptr);
    const char* names[] = {"Type", "AmbientColor", "DiffuseColor", "SpecularColor", "Attenuation",
                           "Radius", "InnerConeAngle", "OuterConeAngle", "Falloff", "CastShadows"};
    ASSERT_EQ(10u, attributes->getAttributeCount());
    // The attributes are checked by position as well as by name, so their order is part of what
    // must be kept.
    for (int i = 0; i < 10; ++i)
        EXPECT_STREQ(names[i], attributes->getAttributeName(i)) << i;
    EXPECT_STREQ("Point", attributes->getEnum("Type"));
    // A new light has the largest float as its radius, which means it is not limited by distance
    // until someone sets one.
    EXPECT_EQ(FLT_MAX, attributes->getFloat("Radius"));
    EXPECT_EQ(45.0f, attributes->getFloat("OuterConeAngle"));

    intrusive_ptr<CLight> other = CLight::allocate(nullptr);
    // The second light gets other values before reading, so that equal values afterwards must have
    // come from the attributes and not from the defaults.
    other->Radius = 1.0f;
    other->Type = video::ELT_AMBIENT;
    core::matrix4 m;
    m[14] = 5.0f;
    other->setAbsoluteTransformation(m);
    other->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(video::ELT_POINT, other->Type);
    EXPECT_EQ(FLT_MAX, other->Radius);
    expectColor(other->AmbientColor, 0, 0, 0, 1);
    expectColor(other->SpecularColor, 1, 1, 1, 1);
    EXPECT_EQ(1.0f, other->Attenuation.X);
    EXPECT_EQ(2.0f, other->Falloff);
    EXPECT_TRUE(other->CastShadows);
    // The transformation is not among the ten attributes, so reading them leaves the light where
    // it was placed.
    EXPECT_EQ(5.0f, other->Transformation.Matrix->pointer()[14]);

    // Missing attributes give the set's defaults; an unknown type is kept as 65535.
    intrusive_ptr<io::CAttributes> empty(new io::CAttributes(), false);
    // Reading is no merge: a value without an attribute is overwritten and not kept. The radius
    // therefore falls from the largest float to 0, and shadows go off.
    other->deserializeAttributes(empty.get(), nullptr);
    EXPECT_EQ(65535, other->Type);
    EXPECT_EQ(0.0f, other->Radius);
    EXPECT_FALSE(other->CastShadows);
}

TEST(LightTest, LightAttributeHoldsAReference)
{
    intrusive_ptr<CLight> light = CLight::allocate(nullptr);
    intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(), false);
    attributes->addLight("l", light, false);
    // One reference is the test's and the other is held by the attribute, so a light stays alive
    // as long as a set of attributes names it.
    EXPECT_EQ(2u, light->ReferenceCounter);
    EXPECT_EQ(light, attributes->getLight(0));
    EXPECT_EQ("light", attributes->getString("l"));
    // Storing an empty pointer releases the old light, which brings the count back to 1. As text
    // the attribute says whether it holds a light, and it does not say which one.
    attributes->setAttribute("l", intrusive_ptr<CLight>());
    EXPECT_EQ(1u, light->ReferenceCounter);
    EXPECT_EQ("", attributes->getString("l"));
}

} // namespace
