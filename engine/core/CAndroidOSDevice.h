// CAndroidOSDevice: the device of this platform. Key and touch input do not pass through it
// (the application handles them); it keeps a running flag, an OS operator, a cursor control
// that only holds a position, and the video driver of the requested type.
#pragma once

#include "engine/core/IDevice.h"
#include "engine/gui/ICursorControl.h"

namespace vantry {

class CAndroidOSDevice : public IDevice
{
public:
    // A pointer position holder with no platform cursor behind it.
    class CCursorControl : public gui::ICursorControl
    {
    public:
        CCursorControl(const core::dimension2d<int>& windowSize, CAndroidOSDevice* device);

        void setVisible(bool visible) override { Visible = visible; }
        bool isVisible() const override { return Visible; }
        // Relative coordinates: scaled by the window size, truncated toward zero.
        void setPosition(const core::position2d<float>& position) override
        {
            setPosition(position.X, position.Y);
        }
        void setPosition(float x, float y) override;
        // Stores the position only when it differs.
        void setPosition(const core::position2d<int>& position) override;
        void setPosition(int x, int y) override;
        core::position2d<int> getPosition() override { return Position; }
        core::position2d<float> getRelativePosition() override;
        // Null switches the reference rectangle off; otherwise its width and height are made
        // even and non-zero.
        void setReferenceRect(core::rect<int>* rect) override;

    private:
        core::position2d<int> Position = core::position2d<int>(0, 0);
        core::dimension2d<int> WindowSize;
        core::dimension2d<float> InvWindowSize;
        core::rect<int> ReferenceRect;
        CAndroidOSDevice* Device;
        bool Visible = true;
        bool UseReferenceRect = false;
    };

    explicit CAndroidOSDevice(const SCreationParameters& params);
    ~CAndroidOSDevice() override;

    void yield() override {}
    void sleep(u32 ms, bool pauseTimer) override;
    video::IVideoModeList* getVideoModeList() override { return nullptr; }
    void setWindowCaption(const wchar_t*) override {}
    bool isWindowActive() const override { return true; }
    bool isWindowFocused() const override { return true; }
    bool isWindowMinimized() const override { return false; }
    void closeDevice() override { Running = false; }
    void setResizeAble(bool) override {}
    bool runImpl() override;

    // Platform hooks that do nothing here.
    void setResize(int, int) {}
    void flush() {}
    void postKeyEvent(void*, SEvent&, bool) {}
    void postMouseEvent(void*, SEvent&) {}
    void storeMouseLocation() {}
    void setMouseLocation(int, int) {}
    void setCursorVisible(bool) {}
    void initKeycodes() {}
    bool createWindow() { return true; }

private:
    bool Running = true;
};

} // namespace vantry
