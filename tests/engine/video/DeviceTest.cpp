// The device: creation with the null driver and with the OpenGL ES driver on the headless
// context, its 2D driver, frames, the rebuild after a context loss, event routing and queueing,
// the cursor control, the version check, the engine factory and the video mode list.
#include "tests/support/CapturingLogger.h"

#include "engine/core/CAndroidOSDevice.h"
#include "engine/core/CVantryFactory.h"
#include "engine/core/IEventReceiver.h"
#include "engine/core/ITimer.h"
#include "engine/core/os.h"
#include "engine/gui/ICursorControl.h"
#include "engine/io/IFileSystem.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CImage.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/CVideoModeList.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/IVideoDriver.h"
#include "tests/support/GLTestContext.h"
#include "tools/imagefiles/ImageFileWriters.h"

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstring>
#include <fstream>
#include <vector>

using namespace vantry;
using vantry::test::CCapturingLogger;

namespace {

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

SEvent mouseEvent(s32 x)
{
    SEvent e;
    e.EventType = EET_MOUSE_INPUT_EVENT;
    e.MouseInput.X = x;
    e.MouseInput.Y = 0;
    return e;
}

IDevice* makeDevice(IEventReceiver* receiver = nullptr)
{
    return createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 16, false, false,
                        false, receiver);
}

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
    CCapturingLogger log;
    IDevice* device = makeDevice();
    ASSERT_NE(nullptr, device);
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
        EXPECT_EQ(nullptr, createDevice(video::E_DRIVER_TYPE(c.type),
                                        core::dimension2d<int>(64, 64), 16, false, false, false,
                                        nullptr))
            << c.type;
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
    IDevice* device = new CAndroidOSDevice(params);
    EXPECT_EQ(nullptr, device->getVideoDriver());
    EXPECT_EQ(nullptr, device->get2DDriver());
    EXPECT_FALSE(device->reinitDriver()); // no driver: nothing rebuilt, nothing touched
    EXPECT_TRUE(device->run());
    device->drop();
}

namespace {

// A driver that counts flushes, under a 2D driver that the test hands to the device.
class CFlushCountingDriver : public video::CNullDriver
{
public:
    CFlushCountingDriver() : CNullDriver(static_cast<IDevice*>(nullptr)) {}
    void flush() override
    {
        ++Flushes;
        CNullDriver::flush();
    }
    int Flushes = 0;
};

class CDeviceWith2DDriver : public CAndroidOSDevice
{
public:
    explicit CDeviceWith2DDriver(const SCreationParameters& params) : CAndroidOSDevice(params) {}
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
    CFlushCountingDriver counting;
    SCreationParameters params;
    params.DriverType = video::EDT_NULL;
    params.WindowSize = core::dimension2d<int>(64, 64);
    CDeviceWith2DDriver* device = new CDeviceWith2DDriver(params);
    ASSERT_NE(nullptr, device->get2DDriver());
    device->replace2DDriver(new video::C2DDriver(&counting));
    device->getVideoDriver()->removeUnused();
    EXPECT_EQ(1, counting.Flushes);
    device->drop();
}

TEST(DeviceEvents, QueuedEventsAreDeliveredInOrderBeforeTheTick)
{
    CRecordingReceiver receiver;
    IDevice* device = makeDevice(&receiver);
    EXPECT_TRUE(device->postEventFromUser(mouseEvent(1), true));
    EXPECT_TRUE(device->postEventFromUser(mouseEvent(2), true));
    EXPECT_TRUE(device->postEventFromUser(mouseEvent(3), true));
    EXPECT_TRUE(receiver.Seen.empty()); // nothing until the next run
    const u32 ticks = os::Timer::TickCount;
    EXPECT_TRUE(device->run());
    EXPECT_EQ((std::vector<s32>{1, 2, 3}), receiver.Seen);
    EXPECT_EQ(ticks + 1, os::Timer::TickCount);
    EXPECT_EQ(0u, device->getQueuedEventCount());

    // Delivered at once: absorbed or not, as the receiver says.
    EXPECT_TRUE(device->postEventFromUser(mouseEvent(4), false));
    receiver.Absorb = false;
    EXPECT_FALSE(device->postEventFromUser(mouseEvent(5), false));
    device->setEventReceiver(nullptr);
    EXPECT_FALSE(device->postEventFromUser(mouseEvent(6), false));
    EXPECT_EQ((std::vector<s32>{1, 2, 3, 4, 5}), receiver.Seen);

    // After closing, run still ticks but reports false.
    device->closeDevice();
    EXPECT_FALSE(device->run());
    EXPECT_EQ(ticks + 2, os::Timer::TickCount);
    device->drop();
}

// The window answers of this platform are fixed, and the desktop device's window and input
// members do nothing here: input reaches the engine through postEventFromUser only.
TEST(DeviceCreation, WindowQueriesAndInputMembersOfTheTabletDevice)
{
    CRecordingReceiver receiver;
    IDevice* device = makeDevice(&receiver);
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
    cursor->setPosition(12, 34);
    SEvent e = mouseEvent(77);
    EXPECT_TRUE(tablet->createWindow());
    tablet->initKeycodes();
    tablet->storeMouseLocation();
    tablet->setMouseLocation(500, 500);
    tablet->setCursorVisible(false);
    tablet->postMouseEvent(nullptr, e);
    tablet->postKeyEvent(nullptr, e, true);
    tablet->setResize(10, 10);
    tablet->flush();
    EXPECT_EQ(core::position2d<int>(12, 34), cursor->getPosition());
    EXPECT_TRUE(cursor->isVisible());
    EXPECT_TRUE(receiver.Seen.empty()); // nothing was delivered
    EXPECT_EQ(core::dimension2d<int>(1024, 600),
              device->getVideoDriver()->getScreenFramebuffer()->getSize());
    EXPECT_TRUE(device->run());
    device->drop();
}

TEST(DeviceEvents, MouseEventsAreMovedIntoTheDrawnArea)
{
    CRecordingReceiver receiver;
    IDevice* device = makeDevice(&receiver);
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
    CCapturingLogger log;
    EXPECT_TRUE(device->checkVersion("0.1.0.2"));
    EXPECT_EQ("", log.only());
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
    t->stop();
    EXPECT_TRUE(t->isStopped());
    EXPECT_EQ(5000u, t->getTime());
    t->start();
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
    list.addMode(core::dimension2d<int>(800, 600), 16);
    list.addMode(core::dimension2d<int>(640, 480), 32);
    list.addMode(core::dimension2d<int>(800, 600), 16);
    list.addMode(core::dimension2d<int>(800, 480), 32);
    ASSERT_EQ(3, list.getVideoModeCount());
    EXPECT_EQ(core::dimension2d<int>(640, 480), list.getVideoModeResolution(0));
    EXPECT_EQ(core::dimension2d<int>(800, 480), list.getVideoModeResolution(1));
    EXPECT_EQ(core::dimension2d<int>(800, 600), list.getVideoModeResolution(2));
    EXPECT_EQ(16, list.getVideoModeDepth(2));
    EXPECT_EQ(core::dimension2d<int>(0, 0), list.getVideoModeResolution(3));
    EXPECT_EQ(core::dimension2d<int>(0, 0), list.getVideoModeResolution(-1));
    EXPECT_EQ(0, list.getVideoModeDepth(3));
    list.setDesktop(24, core::dimension2d<int>(1024, 600));
    EXPECT_EQ(24, list.getDesktopDepth());
}

// Runs last among the device tests: the factory it constructs stays in force.
TEST(DeviceZFactory, TheLastConstructedFactoryIsInForce)
{
    CVantryFactory* first = CVantryFactory::getInstance();
    EXPECT_EQ(first, CVantryFactory::getInstance());

    struct CCountingFactory : CVantryFactory
    {
        intrusive_ptr<io::IFileSystem> createFileSystem() override
        {
            ++FileSystems;
            return CVantryFactory::createFileSystem();
        }
        int FileSystems = 0;
    };
    static CCountingFactory counting;
    EXPECT_EQ(&counting, CVantryFactory::getInstance());
    IDevice* device = makeDevice();
    EXPECT_EQ(1, counting.FileSystems);
    EXPECT_NE(nullptr, device->getSceneManager()); // the engine factory builds the scene manager
    EXPECT_NE(nullptr, device->getGUIEnvironment()); // made through the factory in force
    device->drop();
}

namespace {
u64 FakeMicroseconds = 1000000;
u64 fakeClock() { return FakeMicroseconds; }
} // namespace

TEST(DeviceTimer, SleepWithPauseKeepsVirtualTimeStill)
{
    IDevice* device = makeDevice();
    os::Timer::setMicroSecondClock(&fakeClock);
    device->getTimer()->setTime(1000);
    device->run();
    const u32 before = device->getTimer()->getTime();
    device->sleep(0, true); // no real wait; the timer is stopped and started around it
    EXPECT_FALSE(device->getTimer()->isStopped());
    FakeMicroseconds += 2000000;
    device->getTimer()->stop();
    device->sleep(0, true); // an already stopped timer is left alone
    EXPECT_TRUE(device->getTimer()->isStopped());
    device->getTimer()->start();
    EXPECT_EQ(before, device->getTimer()->getTime());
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
    for (const SFrame& f : frames) {
        ASSERT_TRUE(device->run());
        ASSERT_TRUE(driver->beginScene());
        driver->setClearColor(f.clear);
        driver->clearBuffers(1);
        driver->beginScene2D();
        video::C2DDriver::draw2DRectangle(driver, video::SColor(255, 255, 255, 255),
                                          core::rect<int>(0, 0, 16, 16), nullptr);
        driver->endScene2D();
        ASSERT_TRUE(driver->endScene(true));
        EXPECT_EQ(f.pixel, GLTestContext::ReadPixel(512, 300));
        EXPECT_EQ(1u, driver->getDrawCall2DCount());
    }
    EXPECT_TRUE(d2->isInitialised());

    // Context loss: the new context knows nothing of the driver's state until the device asks
    // the driver to rebuild; the rebuild clears with the clear colour the driver had.
    ASSERT_TRUE(GLTestContext::Recreate());
    EXPECT_TRUE(device->reinitDriver());
    EXPECT_EQ(0xFFFF0000u, GLTestContext::ReadPixel(512, 300));
    ASSERT_TRUE(device->run());
    ASSERT_TRUE(driver->beginScene());
    driver->setClearColor(video::SColor(255, 255, 0, 255));
    driver->clearBuffers(1);
    ASSERT_TRUE(driver->endScene(true));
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
    png.Rows = {{255, 0, 0, 255, 0, 0, 255, 255}};
    const ov::tools::ImageBytes bytes = ov::tools::writePNG(png);
    std::ofstream("reloaded.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    IDevice* device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16,
                                   false, false, false, nullptr);
    ASSERT_NE(nullptr, device);
    video::CTextureManager* manager = device->getVideoDriver()->getTextureManager();
    intrusive_ptr<video::ITexture> texture = manager->getTexture("reloaded.png", nullptr);
    ASSERT_TRUE(texture);
    texture->bind(false);
    auto* gl = static_cast<video::COpenGLES2Driver::CTexture*>(texture.get());
    const std::vector<u8> before = readTexture(gl->getGLName(), 2, 1);
    EXPECT_EQ((std::vector<u8>{255, 0, 0, 255, 0, 0, 255, 255}), before);

    ASSERT_TRUE(GLTestContext::Recreate());
    EXPECT_TRUE(device->reinitDriver());
    int step = 0;
    while (step >= 0)
        manager->loadAllTexture(step);
    ASSERT_TRUE(glIsTexture(gl->getGLName()));
    EXPECT_EQ(before, readTexture(gl->getGLName(), 2, 1));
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
    std::memset(other->getData(), 0x55, kept.size());
    EXPECT_EQ(texture, manager->addTexture("kept", other, true, video::ETL_LINEAR));
    other.reset();

    if (const u8* client = static_cast<const u8*>(texture->getData())) {
        EXPECT_EQ(kept, std::vector<u8>(client, client + kept.size()));
    }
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
    EXPECT_EQ(std::vector<u8>(24, 0), std::vector<u8>(pixels.begin() + 8, pixels.end()));
    texture.reset();
    device->drop();
}
