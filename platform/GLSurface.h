// GLSurface: the window and the EGL surface that the program draws into, and the OpenGL ES 2.0
// context bound to it. An X11 window when a display is set (and the caller allows one), else an
// off-screen pbuffer on the surfaceless EGL platform, which needs no display at all (tests, CI,
// headless runs). Used by the application shell, the demo tools and the GL tests.
//
// Rules: main thread only; at most one surface is current at a time on a thread. The context
// can be destroyed and created again without touching the surface, which is how a context loss
// (the tablet dropping every GL object when the application is sent to the background) is
// simulated: every GL name of the old context is gone afterwards.
//
// The context asked for is OpenGL ES 2.0; drivers may answer with a later, compatible version.
#pragma once

#include <memory>
#include <string>

namespace platform {

struct SGLSurfaceParameters
{
    int Width = 1024;
    int Height = 600;
    // Open an X11 window when DISPLAY is set; false forces the off-screen pbuffer.
    bool AllowWindow = true;
    // Colour, depth and stencil bits asked for (at least these).
    int RedBits = 8;
    int GreenBits = 8;
    int BlueBits = 8;
    int AlphaBits = 8;
    int DepthBits = 24;
    int StencilBits = 8;
    const char* Title = "ovgame";
    // Where the window's top-left corner goes on the screen; negative: where the setting
    // OV_WINDOW_POSITION ("x,y", e.g. "1030,0") puts it, else at (0, 0). Each game of several
    // on one screen can so open beside the others.
    int X = -1;
    int Y = -1;
};

// Reads a window position "x,y" (two whole numbers from 0 to 100000, nothing else); false,
// with x and y left as they were, for anything else (null included).
bool ParseWindowPosition(const char* text, int& x, int& y);

class GLSurface
{
public:
    // Creates the window or pbuffer and a context, and makes the context current. Returns null
    // on failure; when error is given it receives the reason (which EGL or X11 step failed).
    static std::unique_ptr<GLSurface> Create(const SGLSurfaceParameters& parameters,
                                             std::string* error = nullptr);
    ~GLSurface();

    GLSurface(const GLSurface&) = delete;
    GLSurface& operator=(const GLSurface&) = delete;

    // Binds the context and the surface to the calling thread. False when there is no context.
    bool MakeCurrent();
    // Unbinds whatever context is current on the calling thread.
    void ReleaseCurrent();
    // Presents the frame (for a pbuffer this only ends the frame). False on an EGL failure.
    bool SwapBuffers();
    // Clears the colour buffer of the current context to (r, g, b, a) and presents it.
    bool ClearAndSwap(float r, float g, float b, float a);
    // The EGL vendor, version, client APIs and extensions, one "NAME = value" line each.
    std::string DescribeEGL() const;

    // Context loss: DestroyContext drops the context and every GL object it held; CreateContext
    // makes a new one on the same surface and makes it current. RecreateContext does both.
    void DestroyContext();
    bool CreateContext();
    bool RecreateContext() { DestroyContext(); return CreateContext(); }
    bool HasContext() const;

    int GetWidth() const { return Width; }
    int GetHeight() const { return Height; }
    // True for an X11 window, false for the off-screen pbuffer.
    bool IsWindow() const { return Window != 0; }
    // Why this kind of surface was made, for the one line a program prints about it: "a window
    // on display :0", or "headless: DISPLAY is not set", "headless: the display :5 cannot be
    // opened", "headless: no window was asked for".
    const std::string& GetModeReason() const { return ModeReason; }
    // True when DISPLAY names a display that could not be opened (the surface fell back to the
    // pbuffer).
    bool DisplayFailed() const { return DisplayFailedToOpen; }

    // The EGL handles, for code that needs them (opaque here so that no EGL header leaks out).
    void* GetEGLDisplay() const { return Display; }
    void* GetEGLContext() const { return Context; }
    // The X11 handles of the window (Display* and Window), null and 0 for the pbuffer; the event
    // pump reads the window's input through them.
    void* GetXDisplay() const { return Window ? XDisplay : nullptr; }
    unsigned long GetXWindow() const { return Window; }

private:
    GLSurface() = default;
    bool initDisplay(const SGLSurfaceParameters& p, std::string& error);
    bool chooseConfig(const SGLSurfaceParameters& p, std::string& error);
    bool createWindowSurface(const SGLSurfaceParameters& p, std::string& error);
    bool createPbufferSurface(const SGLSurfaceParameters& p, std::string& error);

    void* Display = nullptr;      // EGLDisplay
    void* Config = nullptr;       // EGLConfig
    void* Surface = nullptr;      // EGLSurface
    void* Context = nullptr;      // EGLContext
    void* XDisplay = nullptr;     // X11 Display*, when a window is used
    unsigned long Window = 0;     // X11 Window, 0 for the pbuffer
    int Width = 0;
    int Height = 0;
    std::string ModeReason;
    bool DisplayFailedToOpen = false;
};

} // namespace platform
