// ButtonKeyNav: the game-pad and touch navigation over a screen's CMenuButtons that the
// player-dead screen and the confirm box share. Keys 0 and 2 select the previous button, 1 and
// 3 the next (the first when none is selected), key 8 presses the selected one (down on press,
// up on release, at the centre of its rectangle); keys are ignored while a finger is down. A
// touch completes a key selection: begun inside the selected button it grabs it, and it
// presses it only when it ends inside. Ordinary touches reach enabled buttons through the
// touch handling of the registered controls.
//
// The touch flags belong to the handler, not to a screen: each screen class keeps one
// SButtonNavTouch shared by its instances (tests reset it). Main thread only.
#pragma once

class CMenuButtons;
class IEvent;

struct SButtonNavTouch
{
    bool touchPressed = false;
    // The button the current touch began on; -1 for none.
    int flag = -1;
};

// Handles one bus event; `selected` is the screen's key selection (negative: none, -1 after a
// touch).
void HandleButtonNav(const IEvent* event, CMenuButtons& buttons, int& selected, SButtonNavTouch& touch);
