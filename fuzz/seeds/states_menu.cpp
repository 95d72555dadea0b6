// Seeds of the in-game menu target: every options page opened and left by back, the control
// scheme cycled and resumed, the customisation page reset and done, the music box opened from
// the audio page and left, a match menu replaced by the loadout, and the quit box.
#include "fuzz/StatesMenuFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"

// Records five menu sessions as strings of operations. Each AddOp appends one operation with its
// arguments, so the order of calls is the order of input, and a string is handed to the sink once
// its session is complete. Taps name a control by its index, so changing a page's controls can
// make a seed press something else.
static const ov::fuzz::SSeedWriter Seeds("fuzz_states_menu", [](ov::fuzz::SeedSink& sink) {
    using namespace statesmenufuzz;
    std::string pages;
    AddOp(pages, OP_OPEN_MENU);
    AddOp(pages, OP_FRAME);
    AddOp(pages, OP_TAP, 1 + 6, 0); // the options tab header after the five objectives controls
    AddOp(pages, OP_FRAME);
    // Taps controls 3, 4 and 5 in turn. Each round ends with key 9 pressed and released, so the
    // next index is meant for the list of pages again, not for the page just left.
    for (int page = 0; page < 3; ++page) {
        AddOp(pages, OP_TAP, 3 + page, 0);
        AddOp(pages, OP_FRAME);
        AddOp(pages, OP_KEY_DOWN, 3);
        AddOp(pages, OP_KEY_DOWN, 3);
        AddOp(pages, OP_KEY_DOWN, 1);
        AddOp(pages, OP_FRAME);
        AddOp(pages, OP_KEY_DOWN, 9);
        AddOp(pages, OP_KEY_UP, 9);
        AddOp(pages, OP_FRAME);
        AddOp(pages, OP_FRAME);
    }
    // A release with no press before it, unlike key 9 above.
    AddOp(pages, OP_KEY_UP, 13);
    AddOp(pages, OP_FRAME);
    sink.add("pages_and_resume", pages);

    std::string scheme;
    AddOp(scheme, OP_SCHEME, 8);
    AddOp(scheme, OP_DEVICE_KEY, 0);
    AddOp(scheme, OP_FRAME);
    AddOp(scheme, OP_KEY_DOWN, 1);
    AddOp(scheme, OP_FRAME);
    // Six rounds of moving with key 3 and then pressing and releasing key 8, so the scheme is
    // changed repeatedly within one session.
    for (int i = 0; i < 6; ++i) {
        AddOp(scheme, OP_KEY_DOWN, 3);
        AddOp(scheme, OP_KEY_DOWN, 8);
        AddOp(scheme, OP_KEY_UP, 8);
        AddOp(scheme, OP_FRAME);
        AddOp(scheme, OP_FRAME);
    }
    AddOp(scheme, OP_TAP, 0, 0);
    AddOp(scheme, OP_FRAME);
    AddOp(scheme, OP_DEVICE_KEY, 0);
    sink.add("scheme_focus", scheme);

    std::string customise;
    AddOp(customise, OP_OPEN_MENU);
    AddOp(customise, OP_FRAME);
    // The same tab header as 1 + 6 in the first seed.
    AddOp(customise, OP_TAP, 7, 0);
    AddOp(customise, OP_FRAME);
    // The second of the three pages, which the first seed reaches as 3 + 1.
    AddOp(customise, OP_TAP, 4, 0);
    AddOp(customise, OP_FRAME);
    AddOp(customise, OP_TAP, 6, 0);
    AddOp(customise, OP_FRAME);
    AddOp(customise, OP_TAP, 0, 0);
    AddOp(customise, OP_FRAME);
    AddOp(customise, OP_KEY_DOWN, 3);
    // Key 8 goes down and is not released before the seed ends.
    AddOp(customise, OP_KEY_DOWN, 8);
    AddOp(customise, OP_FRAME);
    AddOp(customise, OP_FRAME);
    sink.add("customise", customise);

    std::string music;
    AddOp(music, OP_MATCH, 1);
    AddOp(music, OP_OPEN_MENU);
    AddOp(music, OP_MUSIC_BOX, 0, 1);
    AddOp(music, OP_FRAME);
    // Down and up at the same point make a tap by position, where OP_TAP goes by control index.
    AddOp(music, OP_TOUCH_DOWN, 75, 95);
    AddOp(music, OP_TOUCH_UP, 75, 95);
    AddOp(music, OP_FRAME);
    AddOp(music, OP_TAP, 3, 0);
    AddOp(music, OP_FRAME);
    AddOp(music, OP_KEY_DOWN, 12);
    AddOp(music, OP_KEY_UP, 12);
    AddOp(music, OP_FRAME);
    AddOp(music, OP_FRAME);
    // Comes after key 12 and two frames; the taps that follow are meant for the loadout's
    // controls.
    AddOp(music, OP_LOADOUT);
    AddOp(music, OP_TAP, 2, 0);
    AddOp(music, OP_FRAME);
    AddOp(music, OP_TAP, 0, 0);
    AddOp(music, OP_FRAME);
    AddOp(music, OP_FRAME);
    sink.add("match_music_loadout", music);

    std::string quit;
    AddOp(quit, OP_OPEN_MENU);
    // Again only the release; the music seed sends both halves of this key.
    AddOp(quit, OP_KEY_UP, 12);
    AddOp(quit, OP_FRAME);
    AddOp(quit, OP_KEY_UP, 9);
    AddOp(quit, OP_FRAME);
    AddOp(quit, OP_FRAME);
    AddOp(quit, OP_POP);
    AddOp(quit, OP_FRAME);
    sink.add("quit_box", quit);
});
