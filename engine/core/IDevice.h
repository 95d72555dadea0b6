// IDevice: the engine's root object, built by createDevice with everything the engine needs on
// this platform: init steps, timer, file system (through the engine factory), OS operator,
// cursor control, video and 2D drivers, and the GUI environment and scene manager when they
// exist. The application keeps it for its whole life and calls run once per frame. It routes
// user events to the application's receiver, the GUI and the scene manager, and can queue
// events for the next run. Counted; main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SCreationParameters.h"
#include "engine/core/SEvent.h"
#include "engine/video/CVideoModeList.h"
#include "engine/video/EPixelFormat.h"

#include <deque>

namespace vantry {

class IEventReceiver;
class ILogger;
class IOSOperator;
class ITimer;

namespace collada {
class CAnimationStreamingManager;
class CResFileManager;
} // namespace collada

namespace gui {
class ICursorControl;
class IGUIEnvironment;
} // namespace gui

namespace io {
class IFileSystem;
} // namespace io

namespace scene {
class CSceneManager;
} // namespace scene

namespace video {
class C2DDriver;
class IVideoDriver;
} // namespace video

// The engine version text.
extern const char* const VANTRY_SDK_VERSION;

class IDevice : public IReferenceCounted
{
public:
    explicit IDevice(const SCreationParameters& params);
    ~IDevice() override;
    IDevice(const IDevice&) = delete;
    IDevice& operator=(const IDevice&) = delete;

    // After the graphics context was lost and made again: the OpenGL ES driver rebuilds its
    // programs and pushes its cached state to the new context. Returns the driver's result;
    // false when the video driver is not a GL driver (nothing to rebuild).
    virtual bool reinitDriver();
    virtual void yield() = 0;
    // Sleeps ms milliseconds; with pauseTimer a running timer does not advance meanwhile.
    virtual void sleep(u32 ms, bool pauseTimer) = 0;
    virtual video::IVideoModeList* getVideoModeList();
    virtual void setWindowCaption(const wchar_t* text) = 0;
    virtual bool isWindowActive() const = 0;
    virtual bool isWindowFocused() const = 0;
    virtual bool isWindowMinimized() const = 0;
    virtual bool isFullscreen() const { return CreationParams.Fullscreen; }
    virtual video::E_PIXEL_FORMAT getColorFormat() const { return video::EPF_R5G6B5; }
    // Nothing closes the device on this platform: the program ends through the platform's
    // life cycle, and the application's quit path releases the device instead.
    virtual void closeDevice() = 0;
    virtual void setResizeAble(bool resize) = 0;
    virtual void setScreenCapture(bool on) { (void)on; }
    virtual bool isExitRequested() const { return false; }
    // Ticks the clock; false once the device was closed.
    virtual bool runImpl() = 0;

    // Delivers the queued events, then runImpl.
    bool run();
    // Queues a copy (true) or offers the event to the user receiver and then the scene manager
    // (the input-receiving one when set); true when one absorbed it. The GUI environment joins
    // the chain when the engine has one.
    bool postEventFromUser(const SEvent& event, bool queue);
    // Unused here: touches and keys reach the game through the application's own input
    // handling, never through the device.
    bool postMouseEventFromUser(SEvent& event, bool queue);
    void setEventReceiver(IEventReceiver* receiver);
    IEventReceiver* getEventReceiver() const { return UserReceiver; }
    // Routes input to this scene manager instead of the main one (one reference held); null
    // routes back.
    void setInputReceivingSceneManager(scene::CSceneManager* sceneManager);
    // Makes the 2D driver over the video driver (none without one), then asks the engine
    // factory for the GUI environment and the scene manager, and hands both the receiver.
    void createGUIAndScene();
    bool checkVersion(const char* version);

    video::IVideoDriver* getVideoDriver() const { return VideoDriver; }
    video::C2DDriver* get2DDriver() const { return Driver2D; }
    gui::IGUIEnvironment* getGUIEnvironment() const { return GUIEnvironment; }
    scene::CSceneManager* getSceneManager() const { return SceneManager; }
    ITimer* getTimer() const { return Timer; }
    gui::ICursorControl* getCursorControl() const { return CursorControl; }
    ILogger* getLogger() const { return Logger; }
    IOSOperator* getOSOperator() const { return Operator; }
    io::IFileSystem* getFileSystem() const { return FileSystem.get(); }
    collada::CResFileManager* getResFileManager() const { return ResFileManager; }
    const SCreationParameters& getCreationParameters() const { return CreationParams; }
    size_t getQueuedEventCount() const { return EventQueue.size(); }

protected:
    collada::CResFileManager* ResFileManager = nullptr;
    collada::CAnimationStreamingManager* AnimationStreamingManager = nullptr;
    video::IVideoDriver* VideoDriver = nullptr;
    video::C2DDriver* Driver2D = nullptr;
    gui::IGUIEnvironment* GUIEnvironment = nullptr;
    scene::CSceneManager* SceneManager = nullptr;
    ITimer* Timer = nullptr;
    gui::ICursorControl* CursorControl = nullptr;
    IEventReceiver* UserReceiver = nullptr;
    ILogger* Logger = nullptr;
    IOSOperator* Operator = nullptr;
    intrusive_ptr<io::IFileSystem> FileSystem;
    scene::CSceneManager* InputReceivingSceneManager = nullptr;
    video::CVideoModeList VideoModeList;
    SCreationParameters CreationParams;
    std::deque<SEvent> EventQueue;
};

// Builds a device with these settings (count 1, owned by the caller), or null when the
// driver could not be made (the null driver type always gives a device).
IDevice* createDevice(video::E_DRIVER_TYPE driverType, const core::dimension2d<int>& windowSize,
                      u32 bits, bool fullscreen, bool stencilbuffer, bool vsync,
                      IEventReceiver* receiver);
IDevice* createDeviceEx(const SCreationParameters& params);

} // namespace vantry
