// SEvent: the engine's input and log event, copied by value. The first field is the event type;
// the second is unused; the variant the type selects follows. On the tablet the record was six
// 32-bit words with pointers in single words; here pointers have the host's size, so the record
// is larger. Keep the field order and read fields by name, never by word offset.
#pragma once

#include "engine/core/ILogger.h"
#include "engine/core/vantryTypes.h"

namespace vantry {

namespace gui {
class IGUIElement;
} // namespace gui

enum EEVENT_TYPE
{
    EET_GUI_EVENT = 0,
    EET_MOUSE_INPUT_EVENT = 1,
    EET_KEY_INPUT_EVENT = 2,
    EET_LOG_TEXT_EVENT = 3,
};

// Kinds of mouse input: buttons 0, 1, 2 pressed, then released, a pointer move, a wheel turn.
enum EMOUSE_INPUT_EVENT
{
    EMIE_LMOUSE_PRESSED_DOWN = 0,
    EMIE_RMOUSE_PRESSED_DOWN = 1,
    EMIE_MMOUSE_PRESSED_DOWN = 2,
    EMIE_LMOUSE_LEFT_UP = 3,
    EMIE_RMOUSE_LEFT_UP = 4,
    EMIE_MMOUSE_LEFT_UP = 5,
    EMIE_MOUSE_MOVED = 6,
    EMIE_MOUSE_WHEEL = 7,
};

struct SEvent
{
    // Raised by a GUI element: the element that changed, another element concerned (or null)
    // and the GUI event kind (an EGUI_EVENT_TYPE value of the GUI).
    struct SGUIEvent
    {
        gui::IGUIElement* Caller;
        gui::IGUIElement* Element;
        s32 EventType;
    };

    // Pointer position in screen pixels, wheel value, and an EMOUSE_INPUT_EVENT kind.
    struct SMouseInput
    {
        s32 X;
        s32 Y;
        f32 Wheel;
        s32 Event;
    };

    // The character the key produced (0 for none), the key code and the modifier state.
    struct SKeyInput
    {
        wchar_t Char;
        u32 Key;
        bool PressedDown;
        bool Shift;
        bool Control;
    };

    // A log message: the text is valid only while the receiver's onEvent runs.
    struct SLogEvent
    {
        const char* Text;
        ELOG_LEVEL Level;
    };

    EEVENT_TYPE EventType = EET_GUI_EVENT;
    s32 Reserved = 0;
    union
    {
        SGUIEvent GUIEvent = {nullptr, nullptr, 0}; // the largest variant: zeroes the record
        SMouseInput MouseInput;
        SKeyInput KeyInput;
        SLogEvent LogEvent;
    };
};

static_assert(sizeof(wchar_t) == 4, "wide characters are 32 bits");
static_assert(sizeof(void*) != 4 || sizeof(SEvent) == 24, "six words on a 32-bit build");
static_assert(sizeof(SEvent) <= 128, "an engine event fits one event-bus slot");

} // namespace vantry
