// XTouch: a touch screen's fingers in an X11 window, as the tablet's screen events. The X input
// extension (version 2.2) reports each finger as a touch with the server's own id; the
// translator gives each finger a small contact id of its own (1 to MaxFingers, the lowest free
// one; 0 stays the mouse's), so two sticks can be held at once while the mouse remains one
// finger. Fingers beyond MaxFingers, and updates or ends of touches it never began, are
// dropped.
//
// The translation needs no display and is always built; reading the extension's records from a
// window (XTouchSelect, XTouchRead) is built only where the extension's headers were found
// (OV_HAVE_XI2), and otherwise reports that the window has no touch screen. Main thread only.
#pragma once

#include "platform/EventPump.h"

struct _XDisplay;
union _XEvent;

namespace platform {

// The touch event kinds of the X input extension 2.2 (their numbers in the protocol).
enum E_XTOUCH_TYPE
{
    EXT_TOUCH_BEGIN = 18,
    EXT_TOUCH_UPDATE = 19,
    EXT_TOUCH_END = 20
};

// What the game takes of one touch record: its kind, the server's touch id and the position in
// window pixels (fractional, as the server gives it).
struct SXTouchRecord
{
    int Type = 0;
    unsigned long Touch = 0;
    double X = 0.0;
    double Y = 0.0;
};

class XTouchTranslator
{
public:
    static constexpr int MaxFingers = 10;

    // A screen event for a record; false when the record gives none (kinds other than the
    // three touches, a finger beyond the limit, a touch not begun here).
    bool Translate(const SXTouchRecord& record, SPlatformEvent& out);
    // Forgets every finger (a window attached or detached, the pump stopped).
    void Reset();
    int ActiveFingers() const;

private:
    struct SFinger
    {
        bool Used = false;
        unsigned long Touch = 0;
    };
    int SlotOf(unsigned long touch) const;
    SFinger m_fingers[MaxFingers];
};

// Asks the server for the extension's touches on the window. The extension's major opcode goes
// to `opcode`; false (opcode -1) when the build, the server or the library lack version 2.2.
bool XTouchSelect(_XDisplay* display, unsigned long window, int& opcode);
// Reads a generic event of the extension (opcode from XTouchSelect) into a record; false for
// other events and for the extension's events that are not touches.
bool XTouchRead(_XDisplay* display, _XEvent& event, int opcode, SXTouchRecord& out);

} // namespace platform
