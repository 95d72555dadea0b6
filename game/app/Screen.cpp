/*
 * Creates the drawing surface, presents frames on it and releases it, all through one lazily built
 * instance that owns the surface object. init has to succeed before anything can be drawn. Until
 * then, and again after destroy, the surface pointer is null: clearing does nothing and a swap
 * reports false. init also builds the window group name, which is an empty string before that.
 */
#include "game/app/Screen.h"
#include "platform/DeviceServices.h"

#include "engine/core/os.h"

#include <cstdio>
#include <sys/time.h>

Screen& Screen::GetInstance()
{
    static Screen screen;
    return screen;
}

bool Screen::init(const platform::SGLSurfaceParameters& parameters)
{
    std::string error;
    m_surface = platform::GLSurface::Create(parameters, &error);
    if (!m_surface) {
        vantry::os::Printer::logf(vantry::ELL_ERROR,
                                  "No EGL configuration or surface for the game's window (%s): the "
                                  "game cannot start.",
                                  error.c_str());
        return false;
    }
    // One line on the mode chosen (shown with OV_LOG=info); a display that was named but cannot
    // be opened is a warning (the run goes on headless).
    if (m_surface->DisplayFailed())
        vantry::os::Printer::log(m_surface->GetModeReason().c_str(), vantry::ELL_WARNING);
    else
        vantry::os::Printer::logf(vantry::ELL_INFORMATION, "Drawing %s",
                                  m_surface->IsWindow() ? ("in " + m_surface->GetModeReason()).c_str()
                                                        : ("off-screen, " + m_surface->GetModeReason()).c_str());
    vantry::os::Printer::log(m_surface->DescribeEGL().c_str(), vantry::ELL_INFORMATION);
    timeval now;
    gettimeofday(&now, nullptr);
    // The suffix is taken from the wall clock, so the name is not fixed between runs; code that
    // needs it must ask for it after init.
    std::snprintf(m_windowGroup, sizeof(m_windowGroup), "%s_%d", "group",
                  int(now.tv_sec * 1000 + now.tv_usec / 1000));
    return true;
}

void Screen::destroy()
{
    if (!m_surface)
        return;
    platform::PrintInfo("Shutting down Screen\n");
    m_surface.reset();
}

void Screen::cleanScreenForVideo()
{
    if (!m_surface)
        return;
    // The frame presented last is the one that stays up, so the nearly transparent one has to come
    // second.
    m_surface->ClearAndSwap(0.0f, 0.0f, 0.0f, 1.0f);
    m_surface->ClearAndSwap(0.0025f, 0.0025f, 0.0025f, 0.0025f);
}

bool Screen::swapBuffers()
{
    m_lastSwap = m_surface && m_surface->SwapBuffers();
    return m_lastSwap;
}
