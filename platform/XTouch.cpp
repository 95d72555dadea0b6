/*
 * Turns touches reported by the X input extension into the program's screen events in two stages.
 * XTouchRead copies one generic event into a plain record, then the translator matches the
 * record's server id to a finger slot and fills the event from it. XTouchSelect has to succeed
 * first, because XTouchRead matches events against the opcode it yields. The slot table is the
 * translator's only state; a slot is held from a touch's begin until its end or a Reset.
 */
#include "platform/XTouch.h"

#include <X11/Xlib.h>

#include <cmath>

#if defined(OV_HAVE_XI2)
#include <X11/extensions/XI2.h>
#include <X11/extensions/XInput2.h>

static_assert(platform::EXT_TOUCH_BEGIN == XI_TouchBegin && platform::EXT_TOUCH_UPDATE == XI_TouchUpdate &&
                  platform::EXT_TOUCH_END == XI_TouchEnd,
              "the touch kinds are the extension's");
#endif

namespace platform {

namespace {

// Window pixels of a fractional position: the pixel the point lies in (also left of or above
// the window, where a finger that began inside may wander).
int XTouchPixel(double v)
{
    // Written as a negation so that NaN is caught too (it becomes -1000000); converting a double
    // outside int's range would be undefined.
    if (!(v > -1e6 && v < 1e6))
        return v > 0 ? 1000000 : -1000000;
    // Floor, not a plain cast: -0.5 must give -1, while a cast would give 0, a pixel inside the
    // window.
    return int(std::floor(v));
}

} // namespace

int XTouchTranslator::SlotOf(unsigned long touch) const
{
    for (int i = 0; i < MaxFingers; ++i)
        if (m_fingers[i].Used && m_fingers[i].Touch == touch)
            return i;
    return -1;
}

bool XTouchTranslator::Translate(const SXTouchRecord& record, SPlatformEvent& out)
{
    int slot = SlotOf(record.Touch);
    int code = 0;
    switch (record.Type) {
    case EXT_TOUCH_BEGIN:
        // A begin of a touch already down (its end was lost) presses the same finger again.
        for (int i = 0; slot < 0 && i < MaxFingers; ++i)
            if (!m_fingers[i].Used)
                slot = i;
        // All slots are taken: nothing is stored, so this touch's later updates and end find no
        // slot and are dropped as well.
        if (slot < 0)
            return false;
        m_fingers[slot].Used = true;
        m_fingers[slot].Touch = record.Touch;
        code = ESE_TOUCH;
        break;
    case EXT_TOUCH_UPDATE:
        code = ESE_MOVE;
        break;
    case EXT_TOUCH_END:
        code = ESE_RELEASE;
        break;
    default:
        return false;
    }
    if (slot < 0)
        return false;
    // Frees the slot but keeps its index for the event below. With touches 70 and 71 as contacts 1
    // and 2, ending 70 lets the next begin take 1 while 71 stays 2.
    if (code == ESE_RELEASE)
        m_fingers[slot] = SFinger();
    out = SPlatformEvent();
    out.Domain = EED_SCREEN;
    out.Code = code;
    out.TouchId = slot + 1;
    out.X = XTouchPixel(record.X);
    out.Y = XTouchPixel(record.Y);
    return true;
}

void XTouchTranslator::Reset()
{
    for (SFinger& f : m_fingers)
        f = SFinger();
}

int XTouchTranslator::ActiveFingers() const
{
    int n = 0;
    for (const SFinger& f : m_fingers)
        n += f.Used ? 1 : 0;
    return n;
}

#if defined(OV_HAVE_XI2)

bool XTouchSelect(_XDisplay* display, unsigned long window, int& opcode)
{
    opcode = -1;
    int event = 0;
    int error = 0;
    int major = -1;
    if (!display || !XQueryExtension(display, "XInputExtension", &major, &event, &error))
        return false;
    // The server answers touches only to clients that say they speak 2.2.
    int wantMajor = 2;
    int wantMinor = 2;
    // The call overwrites both numbers with the version the server supports, so the comparison
    // tests its reply.
    if (XIQueryVersion(display, &wantMajor, &wantMinor) != Success || wantMajor < 2 ||
        (wantMajor == 2 && wantMinor < 2))
        return false;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_TouchBegin);
    XISetMask(bits, XI_TouchUpdate);
    XISetMask(bits, XI_TouchEnd);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = int(sizeof(bits));
    mask.mask = bits;
    if (XISelectEvents(display, ::Window(window), &mask, 1) != Success)
        return false;
    // Set only once the selection succeeded; after a failure it stays -1, which XTouchRead
    // refuses.
    opcode = major;
    return true;
}

bool XTouchRead(_XDisplay* display, _XEvent& event, int opcode, SXTouchRecord& out)
{
    XGenericEventCookie* cookie = &event.xcookie;
    if (opcode < 0 || event.type != GenericEvent || cookie->extension != opcode)
        return false;
    if (cookie->evtype != XI_TouchBegin && cookie->evtype != XI_TouchUpdate && cookie->evtype != XI_TouchEnd)
        return false;
    // Data fetched here must be released with XFreeEventData, so the fields are copied out first.
    if (!XGetEventData(display, cookie))
        return false;
    const XIDeviceEvent* e = static_cast<const XIDeviceEvent*>(cookie->data);
    out = SXTouchRecord();
    out.Type = cookie->evtype;
    // Going through unsigned int keeps a negative detail from being sign-extended in a 64-bit
    // long.
    out.Touch = static_cast<unsigned long>(static_cast<unsigned int>(e->detail));
    out.X = e->event_x;
    out.Y = e->event_y;
    XFreeEventData(display, cookie);
    return true;
}

#else

bool XTouchSelect(_XDisplay*, unsigned long, int& opcode)
{
    opcode = -1;
    return false;
}

bool XTouchRead(_XDisplay*, _XEvent&, int, SXTouchRecord&)
{
    return false;
}

#endif

} // namespace platform
