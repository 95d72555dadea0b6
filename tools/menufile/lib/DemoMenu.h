// The demo menu's records: a main screen (start) with a "PLAY" button whose click handler goes
// to the second screen, an "OPTIONS" button and a "VOLUME" slider; a second screen with a panel and a "BACK" button
// whose handler goes back; a 2D screen with a small "?" button shown with both. Its sprite
// layout is tools/menudemo's menu sprite (frame 2 holds the places).
#pragma once

#include "tools/menufile/lib/MenuFileWriter.h"

namespace menufile {

inline Button DemoButton(int id, int parent, int place, const char* text,
                                   const std::string& script, bool small = false)
{
    Button b;
    b.id = id;
    b.parentId = parent;
    b.layoutFrame = 2;
    b.layoutFrameModule = place;
    b.text = text;
    b.script = script;
    b.clickSound = "sfx_click";
    b.fonts = {0};
    const int big[5] = {1, 0, 0, 1, 1};
    const int tiny[5] = {4, 3, 3, 4, 4};
    for (int i = 0; i < 5; ++i)
        b.animations[i] = small ? tiny[i] : big[i];
    return b;
}

inline std::vector<uint8_t> DemoMenuRecords()
{
    MenuFile f;
    Screen main;
    main.id = 10;
    main.startScreen = true;
    main.screen2dId = 40;
    f.Add(main);
    Screen second;
    second.id = 11;
    second.layoutFrame = -1;
    second.enterAnim = 2;
    second.idleAnim = 2;
    second.exitAnim = 2;
    second.screen2dId = 40;
    f.Add(second);
    f.Add(DemoButton(20, 10, 0, "STR_PLAY", "function Obj20_OnClick() Menu_GoToMenu(11) end"));
    f.Add(DemoButton(21, 10, 1, "STR_OPTIONS", ""));
    Slider volume;
    volume.id = 23;
    volume.parentId = 10;
    volume.label = "STR_VOLUME";
    volume.layoutFrame = 6;
    volume.barFrameModule = 0;
    volume.knobFrameModule = 1;
    volume.labelFrameModule = 2;
    volume.barAnim = 5;
    volume.knobIdleAnim = 6;
    volume.knobDragAnim = 6;
    f.Add(volume);
    f.Add(DemoButton(22, 11, 2, "STR_BACK", "function Obj22_OnClick() Menu_GoToMenu(-1) end"));
    Screen2d overlay;
    overlay.id = 40;
    f.Add(overlay);
    f.Add(DemoButton(41, 40, 3, "STR_HELP", "", true));
    return f.Bytes(-1, true, true);
}

} // namespace menufile
