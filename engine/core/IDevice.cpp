#include "engine/core/IDevice.h"

#include "engine/collada/CColladaAnimationStreamingManager.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/ColladaExternalLights.h"
#include "engine/core/CLogger.h"
#include "engine/core/CTimer.h"
#include "engine/core/CVantryFactory.h"
#include "engine/core/IEventReceiver.h"
#include "engine/core/IOSOperator.h"
#include "engine/core/InitSteps.h"
#include "engine/core/os.h"
#include "engine/gui/ICursorControl.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/IVideoDriver.h"
#include "platform/DeviceServices.h"

#include <cstring>
#include <string>

namespace vantry {

const char* const VANTRY_SDK_VERSION = "0.1.0.2";

// Events are offered to the user receiver, then to the GUI environment, then to the scene
// manager that receives input (the main one unless another is set). The model-file cache
// and the animation streaming manager live as long as the device; the cache learns the video
// driver's texture manager once the driver exists.

IDevice::IDevice(const SCreationParameters& params)
    : UserReceiver(params.EventReceiver), CreationParams(params)
{
    vantry::init();
    Timer = new CTimer();
    os::Timer::initTimer();

    if (os::Printer::Logger) {
        Logger = os::Printer::Logger;
        Logger->grab();
        if (CLogger* l = dynamic_cast<CLogger*>(Logger))
            l->setReceiver(UserReceiver);
    }
    os::Printer::Logger = Logger;

    FileSystem = CVantryFactory::getInstance()->createFileSystem();
    ResFileManager = new collada::CResFileManager(FileSystem.get(), nullptr);
    AnimationStreamingManager = new collada::CAnimationStreamingManager(FileSystem.get());
    os::Printer::log("Vantry Engine version 0.1.0.2", ELL_INFORMATION);
    checkVersion(CreationParams.SDK_version_do_not_use);
}

IDevice::~IDevice()
{
    // The scene manager goes first: its nodes and materials belong to the driver's managers.
    if (collada::getExternalLightScene() == SceneManager)
        collada::setExternalLightScene(nullptr);
    if (SceneManager)
        SceneManager->drop();
    SceneManager = nullptr;
    // The GUI environment holds the video driver and the built-in font's texture: it goes
    // before the drivers.
    if (GUIEnvironment)
        GUIEnvironment->drop();
    GUIEnvironment = nullptr;
    // The 2D driver's materials belong to the video driver's managers: it goes first.
    if (Driver2D)
        Driver2D->drop();
    Driver2D = nullptr;
    // Cached model files hold textures and streamed key data: they go before the driver.
    delete AnimationStreamingManager;
    AnimationStreamingManager = nullptr;
    if (ResFileManager)
        ResFileManager->drop();
    ResFileManager = nullptr;
    if (VideoDriver)
        VideoDriver->drop();
    VideoDriver = nullptr;
    if (InputReceivingSceneManager)
        InputReceivingSceneManager->drop();
    InputReceivingSceneManager = nullptr;
    if (CursorControl)
        CursorControl->drop();
    if (Operator)
        Operator->drop();
    Operator = nullptr;
    CursorControl = nullptr;
    if (Timer)
        Timer->drop();
    Timer = nullptr;
    vantry::exit();
    if (Logger) {
        ILogger* logger = Logger;
        Logger = nullptr;
        if (logger->drop() && os::Printer::Logger == logger)
            os::Printer::Logger = nullptr;
    }
    EventQueue.clear();
    FileSystem.reset();
}

bool IDevice::reinitDriver()
{
    // A console line, as the shell prints its own steps (the engine's printer has no console).
    platform::PrintInfo("IDevice::reinitDriver\n");
    // Only the OpenGL ES driver has GPU state to rebuild; the null driver, or no driver, has
    // nothing to rebuild and reports that.
    video::COpenGLES2Driver* gl = dynamic_cast<video::COpenGLES2Driver*>(VideoDriver);
    return gl ? gl->reinitDriver() : false;
}

video::IVideoModeList* IDevice::getVideoModeList() { return &VideoModeList; }

bool IDevice::run()
{
    // Events queued while these are delivered are delivered in the same call.
    while (!EventQueue.empty()) {
        const SEvent event = EventQueue.front();
        EventQueue.pop_front();
        postEventFromUser(event, false);
    }
    return runImpl();
}

bool IDevice::postEventFromUser(const SEvent& event, bool queue)
{
    if (queue) {
        EventQueue.push_back(event);
        return true;
    }
    if (UserReceiver && UserReceiver->onEvent(event))
        return true;
    if (GUIEnvironment && GUIEnvironment->postEventFromUser(event))
        return true;
    scene::CSceneManager* scene = InputReceivingSceneManager ? InputReceivingSceneManager : SceneManager;
    return scene && scene->postEventFromUser(event);
}

bool IDevice::postMouseEventFromUser(SEvent& event, bool queue)
{
    if (VideoDriver && VideoDriver->getScreenFramebuffer()) {
        const video::IVideoDriver::IFramebuffer* fb = VideoDriver->getScreenFramebuffer();
        event.MouseInput.X -= fb->OriginX;
        event.MouseInput.Y -= fb->OriginY;
    }
    return postEventFromUser(event, queue);
}

void IDevice::setEventReceiver(IEventReceiver* receiver)
{
    UserReceiver = receiver;
    if (CLogger* l = dynamic_cast<CLogger*>(Logger))
        l->setReceiver(receiver);
    if (GUIEnvironment)
        GUIEnvironment->setUserEventReceiver(receiver);
}

void IDevice::setInputReceivingSceneManager(scene::CSceneManager* sceneManager)
{
    if (sceneManager)
        sceneManager->grab();
    if (InputReceivingSceneManager)
        InputReceivingSceneManager->drop();
    InputReceivingSceneManager = sceneManager;
}

void IDevice::createGUIAndScene()
{
    if (ResFileManager && VideoDriver)
        ResFileManager->setTextureManager(VideoDriver->getTextureManager());
    if (VideoDriver)
        Driver2D = new video::C2DDriver(VideoDriver);
    GUIEnvironment =
        CVantryFactory::getInstance()->createGUIEnvironment(FileSystem, VideoDriver, Operator);
    SceneManager = CVantryFactory::getInstance()->createSceneManager(VideoDriver, FileSystem,
                                                                     CursorControl, GUIEnvironment);
    collada::setExternalLightScene(SceneManager);
    setEventReceiver(UserReceiver);
}

bool IDevice::checkVersion(const char* version)
{
    if (version && std::strcmp(version, VANTRY_SDK_VERSION) == 0)
        return true;
    std::string text = "Warning: The library version of the Vantry Engine (";
    text += VANTRY_SDK_VERSION;
    text += ") does not match the version the application was compiled with (";
    text += version ? version : "";
    text += "). This may cause problems.";
    os::Printer::log(text.c_str(), ELL_WARNING);
    return false;
}

} // namespace vantry
