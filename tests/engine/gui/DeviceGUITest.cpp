// The device makes the GUI environment and routes input to it after the user receiver.
#include "GUITestKit.h"

#include "engine/core/IDevice.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/scene/CSceneManager.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

struct CSelectiveReceiver : IEventReceiver
{
    bool onEvent(const SEvent& e) override
    {
        if (e.EventType == EET_GUI_EVENT)
            ++GuiEvents;
        return e.EventType == EET_KEY_INPUT_EVENT && e.KeyInput.Key == GUIKEY_F1;
    }
    int GuiEvents = 0;
};

TEST(DeviceGUI, TheDeviceMakesTheEnvironmentAndRoutesInputToIt)
{
    CSelectiveReceiver receiver;
    IDevice* device = createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 16, false,
                                   false, false, &receiver);
    ASSERT_NE(nullptr, device);
    IGUIEnvironment* env = device->getGUIEnvironment();
    ASSERT_NE(nullptr, env);
    EXPECT_EQ(core::rect<int>(0, 0, 1024, 600), env->getRootGUIElement()->getAbsolutePosition());
    ASSERT_NE(nullptr, env->getBuiltInFont());
    ASSERT_NE(nullptr, env->getSkin());
    EXPECT_EQ(EGST_WINDOWS_METALLIC, env->getSkin()->getType());
    EXPECT_EQ(env->getBuiltInFont(), env->getSkin()->getFont());
    // The scene manager is handed the same environment.
    ASSERT_NE(nullptr, device->getSceneManager());
    EXPECT_EQ(env, device->getSceneManager()->getGUIEnvironment());

    std::vector<std::string> log;
    CLoggingElement* e = new CLoggingElement(env, env->getRootGUIElement(), "e",
                                             core::rect<int>(0, 0, 100, 100), &log);
    e->TakeInput = true;
    e->drop();
    // A press over the element gives it the focus; the receiver sees its focus event.
    EXPECT_TRUE(device->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 10, 10), false));
    EXPECT_EQ(e, env->getFocus());
    EXPECT_TRUE(device->postEventFromUser(keyEvent(GUIKEY_RETURN), false));
    EXPECT_EQ(2, e->InputEvents);
    // The user receiver is asked first: a key it takes never reaches the GUI.
    EXPECT_TRUE(device->postEventFromUser(keyEvent(GUIKEY_F1), false));
    EXPECT_EQ(2, e->InputEvents);
    // A receiver set later is handed to the environment too.
    CSelectiveReceiver later;
    device->setEventReceiver(&later);
    e->IGUIElement::onEvent(guiEvent(e, EGUI_EVENT_BUTTON_CLICKED));
    EXPECT_EQ(1, later.GuiEvents);
    device->drop();
}

} // namespace
