// Synthetic input for a window run of a test: sends a left-button press or release at (x, y)
// to the X11 window of a surface, as the window system would. Nothing for a pbuffer.
#pragma once

namespace platform {
class GLSurface;
}

namespace testsupport {

void SendMouseButton(platform::GLSurface* surface, bool pressed, int x, int y);

} // namespace testsupport
