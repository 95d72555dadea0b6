#include "game/app/Screen.h"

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
        std::printf("No EGL configuration or surface for the game's window (%s): the game "
                    "cannot start.\n",
                    error.c_str());
        return false;
    }
    std::printf("%s", m_surface->DescribeEGL().c_str());
    timeval now;
    gettimeofday(&now, nullptr);
    std::snprintf(m_windowGroup, sizeof(m_windowGroup), "%s_%d", "group",
                  int(now.tv_sec * 1000 + now.tv_usec / 1000));
    return true;
}

void Screen::destroy()
{
    if (!m_surface)
        return;
    std::printf("Shutting down Screen\n");
    m_surface.reset();
}

void Screen::cleanScreenForVideo()
{
    if (!m_surface)
        return;
    m_surface->ClearAndSwap(0.0f, 0.0f, 0.0f, 1.0f);
    m_surface->ClearAndSwap(0.0025f, 0.0025f, 0.0025f, 0.0025f);
}

bool Screen::swapBuffers()
{
    m_lastSwap = m_surface && m_surface->SwapBuffers();
    return m_lastSwap;
}
