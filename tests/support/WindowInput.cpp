/*
 * Fakes left-button events on a surface's X11 window without moving the real pointer.
 */
#include "tests/support/WindowInput.h"

#include "platform/GLSurface.h"

#include <X11/Xlib.h>

namespace testsupport {

void SendMouseButton(platform::GLSurface* surface, bool pressed, int x, int y)
{
    if (!surface || !surface->IsWindow())
        return;
    Display* d = static_cast<Display*>(surface->GetXDisplay());
    XEvent e{};
    e.type = pressed ? ButtonPress : ButtonRelease;
    e.xbutton.window = surface->GetXWindow();
    e.xbutton.button = Button1;
    e.xbutton.x = x;
    e.xbutton.y = y;
    // An empty mask sends the event to the client that created the window; XSync then waits until
    // the server has processed it.
    XSendEvent(d, surface->GetXWindow(), False, 0, &e);
    XSync(d, False);
}

} // namespace testsupport
