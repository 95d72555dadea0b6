/*
 * Builds an EGL surface with an OpenGL ES 2 context on it, in an X11 window or off screen, and
 * tears it down again. Create runs the steps in a fixed order: initDisplay, chooseConfig, one of
 * the two surface functions, then CreateContext; each uses the handles the earlier ones left in
 * the object. After initDisplay a non-null XDisplay is what marks the window path. When a step
 * fails, Create passes on the reason and the destructor frees whatever had been made. The context
 * can be dropped and made anew while the display, configuration and surface stay.
 */
#include "platform/GLSurface.h"

#include "platform/DeviceServices.h"
#include "platform/ScriptRunner.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

// Must run straight after the failing call: eglGetError reports on the thread's last EGL call and
// resets the code. A failed eglInitialize may read "eglInitialize failed (EGL error 0x3001)".
std::string eglErrorText(const char* step)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%s failed (EGL error 0x%04X)", step,
                  static_cast<unsigned>(eglGetError()));
    return text;
}

// The list is one string of names parted by spaces, and can be asked for before a display exists.
// A hit counts when it is a whole word, so a longer name that merely contains the wanted one does
// not pass.
bool hasClientExtension(const char* name)
{
    const char* list = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!list)
        return false;
    const std::size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[length] == '\0' || p[length] == ' ';
        if (startOk && endOk)
            return true;
    }
    return false;
}

} // namespace

bool ParseWindowPosition(const char* text, int& x, int& y)
{
    if (!text)
        return false;
    long values[2] = {};
    const char* p = text;
    for (int i = 0; i < 2; ++i) {
        // strtol would take leading spaces and a sign; asking for a digit first refuses both. For
        // "1030,0" the first pass reads 1030 and stops at the comma, the second reads 0 and stops
        // at the end of the text. A number too big for a long comes back as the largest one and
        // fails the limit.
        if (*p < '0' || *p > '9')
            return false;
        char* end = nullptr;
        values[i] = std::strtol(p, &end, 10);
        if (values[i] > 100000 || *end != (i == 0 ? ',' : '\0'))
            return false;
        p = end + 1;
    }
    x = int(values[0]);
    y = int(values[1]);
    return true;
}

std::unique_ptr<GLSurface> GLSurface::Create(const SGLSurfaceParameters& parameters,
                                             std::string* error)
{
    std::unique_ptr<GLSurface> surface(new GLSurface());
    std::string reason;
    if (!LoadScriptFromEnvironment(reason)) {
        // A run that was given a script it cannot follow does not start without it.
    } else if (parameters.Width < 1 || parameters.Height < 1) {
        reason = "surface size must be at least 1 x 1";
    } else if (surface->initDisplay(parameters, reason) && surface->chooseConfig(parameters, reason)) {
        const bool ok = surface->XDisplay ? surface->createWindowSurface(parameters, reason)
                                          : surface->createPbufferSurface(parameters, reason);
        if (ok && !surface->CreateContext())
            reason = eglErrorText("context creation");
        else if (ok)
            return surface;
    }
    if (error)
        *error = reason;
    return nullptr;
}

bool GLSurface::initDisplay(const SGLSurfaceParameters& p, std::string& error)
{
    const char* displayName = std::getenv("DISPLAY");
    const bool named = displayName && *displayName;
    if (!p.AllowWindow)
        ModeReason = "headless: no window was asked for";
    else if (!named)
        ModeReason = "headless: DISPLAY is not set";
    if (p.AllowWindow && named) {
        XDisplay = XOpenDisplay(nullptr);
        if (XDisplay)
            Display = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(XDisplay));
        // Also true when the X display opened but EGL gave no display for it; both cases fall back
        // to the pbuffer.
        DisplayFailedToOpen = !Display;
        ModeReason = Display ? std::string("a window on display ") + displayName
                             : std::string("headless: the display ") + displayName +
                                   " cannot be opened";
    }
    if (!Display) {
        // No window system: the surfaceless platform renders into pbuffers only.
        if (XDisplay) {
            // The connection is closed and the pointer set to null, because chooseConfig and
            // Create would otherwise go on to ask for a window.
            XCloseDisplay(static_cast<::Display*>(XDisplay));
            XDisplay = nullptr;
        }
        if (!hasClientExtension("EGL_MESA_platform_surfaceless")) {
            error = "EGL has no surfaceless platform";
            return false;
        }
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            error = "eglGetPlatformDisplayEXT is missing";
            return false;
        }
        Display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (!Display) {
        error = eglErrorText("eglGetDisplay");
        return false;
    }
    if (!eglInitialize(static_cast<EGLDisplay>(Display), nullptr, nullptr)) {
        error = eglErrorText("eglInitialize");
        // Null keeps the destructor from making EGL calls on a display that was not initialised;
        // the X connection is still closed there.
        Display = nullptr;
        return false;
    }
    // Picks the API that eglCreateContext makes contexts for; EGL keeps this choice per thread.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        error = eglErrorText("eglBindAPI");
        return false;
    }
    return true;
}

bool GLSurface::chooseConfig(const SGLSurfaceParameters& p, std::string& error)
{
    const EGLint attributes[] = {
        EGL_SURFACE_TYPE, XDisplay ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
        EGL_RED_SIZE, p.RedBits, EGL_GREEN_SIZE, p.GreenBits, EGL_BLUE_SIZE, p.BlueBits,
        EGL_ALPHA_SIZE, p.AlphaBits, EGL_DEPTH_SIZE, p.DepthBits, EGL_STENCIL_SIZE, p.StencilBits,
        EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The sizes are minimums, and the first of the matches EGL sorts is taken. A call that finds
    // nothing still succeeds, with a count of 0, so the count is tested too.
    if (!eglChooseConfig(static_cast<EGLDisplay>(Display), attributes, &config, 1, &count) ||
        count < 1) {
        error = count < 1 ? "no EGL configuration matches" : eglErrorText("eglChooseConfig");
        return false;
    }
    Config = config;
    return true;
}

bool GLSurface::createWindowSurface(const SGLSurfaceParameters& p, std::string& error)
{
    ::Display* x = static_cast<::Display*>(XDisplay);
    EGLint visualId = 0;
    eglGetConfigAttrib(static_cast<EGLDisplay>(Display), static_cast<EGLConfig>(Config),
                       EGL_NATIVE_VISUAL_ID, &visualId);
    XVisualInfo templ{};
    // The window must have the visual that belongs to the EGL configuration, or EGL may refuse to
    // make a surface for it.
    templ.visualid = static_cast<VisualID>(visualId);
    int visualCount = 0;
    XVisualInfo* visual = XGetVisualInfo(x, VisualIDMask, &templ, &visualCount);
    if (!visual) {
        error = "no X11 visual for the EGL configuration";
        return false;
    }
    const ::Window root = RootWindow(x, visual->screen);
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(x, root, visual->visual, AllocNone);
    // These masks decide what EventPump can see: StructureNotifyMask brings the map and unmap
    // events, the button, motion and key masks the input. The close request needs no mask.
    attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask;
    int left = 0, top = 0;
    // Both must be set: an X of 5 with a Y of -1 goes on to the environment setting.
    if (p.X >= 0 && p.Y >= 0) {
        left = p.X;
        top = p.Y;
    } else if (const char* setting = std::getenv("OV_WINDOW_POSITION")) {
        if (!ParseWindowPosition(setting, left, top))
            PrintError("OV_WINDOW_POSITION=%s is not \"x,y\": the window opens at 0,0", setting);
    }
    Window = XCreateWindow(x, root, left, top, static_cast<unsigned>(p.Width),
                           static_cast<unsigned>(p.Height), 0, visual->depth, InputOutput,
                           visual->visual, CWColormap | CWEventMask, &attributes);
    XFree(visual);
    if (!Window) {
        error = "XCreateWindow failed";
        return false;
    }
    // The window manager places a window where it likes unless told the place was asked for.
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    hints.x = left;
    hints.y = top;
    // Comes before XMapWindow, since the window manager reads the hints when the window is mapped.
    XSetWMNormalHints(x, Window, &hints);
    XStoreName(x, Window, p.Title ? p.Title : "");
    XMapWindow(x, Window);
    XFlush(x);
    Surface = eglCreateWindowSurface(static_cast<EGLDisplay>(Display),
                                     static_cast<EGLConfig>(Config),
                                     static_cast<EGLNativeWindowType>(Window), nullptr);
    if (Surface == EGL_NO_SURFACE) {
        error = eglErrorText("eglCreateWindowSurface");
        Surface = nullptr;
        return false;
    }
    Width = p.Width;
    Height = p.Height;
    return true;
}

bool GLSurface::createPbufferSurface(const SGLSurfaceParameters& p, std::string& error)
{
    const EGLint attributes[] = {EGL_WIDTH, p.Width, EGL_HEIGHT, p.Height, EGL_NONE};
    Surface = eglCreatePbufferSurface(static_cast<EGLDisplay>(Display),
                                      static_cast<EGLConfig>(Config), attributes);
    if (Surface == EGL_NO_SURFACE) {
        error = eglErrorText("eglCreatePbufferSurface");
        Surface = nullptr;
        return false;
    }
    Width = p.Width;
    Height = p.Height;
    return true;
}

// The order matters: the context goes first, then the EGL surface, then the X window that the
// surface draws into, and the connection last.
GLSurface::~GLSurface()
{
    if (Display) {
        DestroyContext();
        if (Surface)
            eglDestroySurface(static_cast<EGLDisplay>(Display), static_cast<EGLSurface>(Surface));
        // The display stays initialised: EGL counts no references, and another surface of
        // this process (a test helper) may still use the same display.
    }
    if (XDisplay) {
        ::Display* x = static_cast<::Display*>(XDisplay);
        if (Window)
            XDestroyWindow(x, Window);
        XCloseDisplay(x);
    }
}

bool GLSurface::MakeCurrent()
{
    if (!Context)
        return false;
    return eglMakeCurrent(static_cast<EGLDisplay>(Display), static_cast<EGLSurface>(Surface),
                          static_cast<EGLSurface>(Surface), static_cast<EGLContext>(Context)) ==
           EGL_TRUE;
}

void GLSurface::ReleaseCurrent()
{
    if (Display)
        eglMakeCurrent(static_cast<EGLDisplay>(Display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                       EGL_NO_CONTEXT);
}

bool GLSurface::SwapBuffers()
{
    if (!Context)
        return false;
    // Called while the finished frame is still in the back buffer, whose contents EGL does not
    // promise to keep after a window's swap.
    ScriptOnSwap(Width, Height);
    return eglSwapBuffers(static_cast<EGLDisplay>(Display), static_cast<EGLSurface>(Surface)) ==
           EGL_TRUE;
}

bool GLSurface::ClearAndSwap(float r, float g, float b, float a)
{
    if (!Context)
        return false;
    // This changes the context's clear colour for later clears too. The clear goes to whichever
    // surface is current, so MakeCurrent comes first when another is in use.
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    return SwapBuffers();
}

std::string GLSurface::DescribeEGL() const
{
    std::string out;
    const EGLDisplay display = static_cast<EGLDisplay>(Display);
    static const struct
    {
        EGLint name;
        const char* text;
    } Names[] = {{EGL_VENDOR, "EGL_VENDOR"},
                 {EGL_VERSION, "EGL_VERSION"},
                 {EGL_CLIENT_APIS, "EGL_CLIENT_APIS"},
                 {EGL_EXTENSIONS, "EGL_EXTENSIONS"}};
    for (const auto& n : Names) {
        const char* value = Display ? eglQueryString(display, n.name) : nullptr;
        out += std::string(n.text) + " = " + (value ? value : "") + "\n";
    }
    return out;
}

void GLSurface::DestroyContext()
{
    if (!Context)
        return;
    // EGL puts off destroying a context that is still current, so its GL objects would live on;
    // unbinding first makes the loss take effect at once.
    if (eglGetCurrentContext() == static_cast<EGLContext>(Context))
        ReleaseCurrent();
    eglDestroyContext(static_cast<EGLDisplay>(Display), static_cast<EGLContext>(Context));
    Context = nullptr;
}

bool GLSurface::CreateContext()
{
    // An existing context is kept and answers true without being made current again; without a
    // surface the answer is false.
    if (Context || !Surface)
        return Context != nullptr;
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    // No context to share with is given, so the new one starts without the GL objects of the old.
    EGLContext context = eglCreateContext(static_cast<EGLDisplay>(Display),
                                          static_cast<EGLConfig>(Config), EGL_NO_CONTEXT,
                                          attributes);
    if (context == EGL_NO_CONTEXT)
        return false;
    Context = context;
    if (!MakeCurrent()) {
        // A context that cannot be bound is dropped, so HasContext stays false.
        DestroyContext();
        return false;
    }
    return true;
}

bool GLSurface::HasContext() const
{
    return Context != nullptr;
}

} // namespace platform
