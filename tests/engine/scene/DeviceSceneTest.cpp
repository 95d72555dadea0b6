/*
 * Checks, on a device with the null driver, who owns the scene managers and where input events go.
 * An event is offered to the application's receiver first, then to the active camera of the
 * input-receiving manager, or of the device's own manager if none is set. Reference counts and the
 * order of destruction are part of what is tested, so the drops and resets are steps of the tests
 * and not just cleanup.
 */
#include "SceneTestSupport.h"

#include "engine/core/IDevice.h"
#include "engine/core/IEventReceiver.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/IVideoDriver.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::scene;

namespace {

// Counts the events it is offered and answers with Absorb: true ends the event's way here, false
// lets it go on to the scene.
struct CReceiver : IEventReceiver
{
    bool onEvent(const SEvent&) override
    {
        ++Seen;
        return Absorb;
    }
    int Seen = 0;
    bool Absorb = false;
};

SEvent keyEvent()
{
    // The braces zero the event, so nothing but the type is set.
    SEvent e{};
    e.EventType = EET_KEY_INPUT_EVENT;
    return e;
}

} // namespace

TEST(DeviceScene, TheDeviceOwnsAManagerOverItsDriverAndRoutesInputToItsCamera)
{
    CReceiver receiver;
    IDevice* device = createDevice(video::EDT_NULL, core::dimension2d<int>(64, 64), 16, false,
                                   false, false, &receiver);
    ASSERT_NE(nullptr, device);
    CSceneManager* manager = device->getSceneManager();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(device->getVideoDriver(), manager->getVideoDriver());
    EXPECT_EQ(1, manager->getReferenceCount());

    test::CTestCamera* camera = new test::CTestCamera;
    manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    EXPECT_FALSE(device->postEventFromUser(keyEvent(), false)); // no active camera yet
    manager->setActiveCamera(camera);
    EXPECT_TRUE(device->postEventFromUser(keyEvent(), false));
    EXPECT_EQ(1u, camera->Events.size());
    receiver.Absorb = true;
    // The result is true as before, but now because of the receiver; the camera's unchanged count
    // tells the two cases apart.
    EXPECT_TRUE(device->postEventFromUser(keyEvent(), false));
    EXPECT_EQ(1u, camera->Events.size()); // the application's receiver absorbed it first
    receiver.Absorb = false;

    // An input-receiving manager takes the events instead, holding a reference.
    intrusive_ptr<CSceneManager> other(manager->createNewSceneManager(false), false);
    test::CTestCamera* otherCamera = new test::CTestCamera;
    other->getRootSceneNode()->addChild(otherCamera);
    otherCamera->drop();
    other->setActiveCamera(otherCamera);
    device->setInputReceivingSceneManager(other.get());
    EXPECT_EQ(2, other->getReferenceCount());
    device->postEventFromUser(keyEvent(), false);
    EXPECT_EQ(1u, otherCamera->Events.size());
    EXPECT_EQ(1u, camera->Events.size());
    device->setInputReceivingSceneManager(nullptr);
    EXPECT_EQ(1, other->getReferenceCount());
    device->postEventFromUser(keyEvent(), false);
    EXPECT_EQ(2u, camera->Events.size());

    // The manager goes before the driver: a node that reads the driver while it is destroyed
    // finds it whole (ASan reports otherwise).
    video::IVideoDriver* driver = device->getVideoDriver();
    test::CTestNode* node = new test::CTestNode("probe");
    bool probed = false;
    // probed is captured by reference and written during device->drop(), so it has to outlive that
    // call.
    node->OnDestroy = [driver, &probed] { probed = driver->getMaxDynamicLightCount() > 0; };
    manager->getRootSceneNode()->addChild(node);
    node->drop();
    // The second manager goes first, which leaves the device's drop to end the scene.
    other.reset();
    device->drop();
    EXPECT_TRUE(probed);
}

TEST(DeviceScene, ManagersHoldTheGUIEnvironmentTheyHandOut)
{
    IDevice* device = createDevice(video::EDT_NULL, core::dimension2d<int>(64, 64), 16, false,
                                   false, false, nullptr);
    ASSERT_NE(nullptr, device);
    gui::IGUIEnvironment* gui = device->getGUIEnvironment();
    ASSERT_NE(nullptr, gui);
    CSceneManager* manager = device->getSceneManager();
    ASSERT_EQ(gui, manager->getGUIEnvironment());
    // Taken as a base, so the test depends on the change and not on how many references the
    // device's side holds.
    const int held = gui->getReferenceCount();

    // A second manager over the same services holds its own reference, and keeps the
    // environment it hands out alive after the device is gone.
    intrusive_ptr<CSceneManager> other(manager->createNewSceneManager(false), false);
    ASSERT_EQ(gui, other->getGUIEnvironment());
    ASSERT_EQ(held + 1, gui->getReferenceCount());
    device->drop();
    // The one reference left is the second manager's, and the reset below gives it up.
    EXPECT_EQ(1, other->getGUIEnvironment()->getReferenceCount());
    other.reset();
}
