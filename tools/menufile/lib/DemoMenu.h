// The demo menu's records: a main screen (start) with a "PLAY" button whose click handler goes
// to the second screen, an "OPTIONS" button whose handler goes to the widgets screen and a
// "VOLUME" slider; a second screen with a panel and a "BACK" button whose handler goes back; a
// 2D screen with a small "?" button shown with both; the widgets screen with a title text, a
// wrapped text box, a rectangle, a texture preview, a sweep, a table and a list holding a
// button. Its sprite layout is tools/menudemo's menu sprite (frame 2 holds the button places,
// frame 9 the widgets' places, frames 10 and 11 the table's row and separator).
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

// Places of frame 9 of the demo sprite, by frame-module position.
enum EDemoWidgetPlace
{
    PLACE_TITLE = 0,
    PLACE_TEXT_TOP_LEFT,
    PLACE_TEXT_BOTTOM_RIGHT,
    PLACE_RECTANGLE,
    PLACE_RECTANGLE_CORNER,
    PLACE_PREVIEW,
    PLACE_SWEEP,
    PLACE_TABLE,
    PLACE_LIST
};
const int DEMO_WIDGET_FRAME = 9;
// Frames of the demo sprite that fit the table: its selected row, its column separator.
const int DEMO_TABLE_ROW_FRAME = 10;
const int DEMO_TABLE_SEPARATOR_FRAME = 11;

// Screen 12 and its widgets (ids 50 to 58).
inline void AddDemoWidgetsScreen(MenuFile& f)
{
    Screen widgets;
    widgets.id = 12;
    f.Add(widgets);
    Text title;
    title.id = 50;
    title.parentId = 12;
    title.text = "STR_WIDGETS";
    title.layoutFrame = DEMO_WIDGET_FRAME;
    title.frameModule = PLACE_TITLE;
    title.capacity = 32;
    f.Add(title);
    TextBox box;
    box.id = 51;
    box.parentId = 12;
    box.text = "STR_ABOUT";
    box.layoutFrame = DEMO_WIDGET_FRAME;
    box.topLeftModule = PLACE_TEXT_TOP_LEFT;
    box.bottomRightModule = PLACE_TEXT_BOTTOM_RIGHT;
    box.scrollY = false;
    box.capacity = 512;
    f.Add(box);
    Rectangle rectangle;
    rectangle.id = 52;
    rectangle.parentId = 12;
    rectangle.colour[0] = 30;
    rectangle.colour[1] = 190;
    rectangle.colour[2] = 200;
    rectangle.layoutFrame = DEMO_WIDGET_FRAME;
    rectangle.layoutFrameModule = PLACE_RECTANGLE;
    rectangle.sizeFrameModule = PLACE_RECTANGLE_CORNER;
    f.Add(rectangle);
    TexturePreview preview;
    preview.id = 53;
    preview.parentId = 12;
    preview.layoutFrame = DEMO_WIDGET_FRAME;
    preview.layoutFrameModule = PLACE_PREVIEW;
    f.Add(preview);
    Sweep sweep;
    sweep.id = 54;
    sweep.parentId = 12;
    sweep.layoutFrame = DEMO_WIDGET_FRAME;
    sweep.layoutFrameModule = PLACE_SWEEP;
    sweep.textFrame = 0;
    sweep.textFrameModule = 2;
    sweep.itemFrames = {5, 3, 5};
    sweep.itemTexts = {"STR_EASY", "STR_NORMAL", "STR_HARD"};
    sweep.initialItem = 1;
    f.Add(sweep);
    Table table;
    table.id = 55;
    table.parentId = 12;
    table.layoutFrame = DEMO_WIDGET_FRAME;
    table.layoutFrameModule = PLACE_TABLE;
    table.headerFrameModule = PLACE_TABLE;
    // Row and separator frames of the table's own size: a frame paints at its own width, and
    // separators are painted before the rows' clip is set (the writer's default frame 0 is a
    // 240-pixel button cell, which spilled past the table's right edge).
    table.separatorFrame = DEMO_TABLE_SEPARATOR_FRAME;
    table.evenRowFrame = 5;
    table.selectedRowFrame = DEMO_TABLE_ROW_FRAME;
    table.columns = {{"STR_NAME", 200, 0, 8}, {"STR_SCORE", 160, 0, 8}};
    f.Add(table);
    List list;
    list.id = 56;
    list.parentId = 12;
    list.layoutFrame = DEMO_WIDGET_FRAME;
    f.Add(list);
    f.Add(DemoButton(57, 56, 2, "STR_BACK", "function Obj57_OnClick() Menu_GoToMenu(-1) end"));
}

// The carousel's 3D prop and the model file it names, which the demo writes.
const int DEMO_PROP_ID = 95;
const char* const DEMO_PROP_MODEL = "menu_prop.bdae";

// The carousel's camera (id 90, looking along +y) and slot dummies (ids 80 to 83): slot 1
// stands where the camera sees a 1024 x 600 screen fill the view; slot 2 lies behind and
// above it, slot 3 farther, slot 0 (where screens come from and go to) before the camera.
// Each dummy mirrors y, which turns the side a quad is picked from to the camera without
// changing what is drawn. Then a 3D prop (id 95) drawn with the menu camera.
inline void AddDemoCarousel(MenuFile& f)
{
    Camera camera;
    camera.id = 90;
    f.Add(camera);
    // 300 / tan(half of 600 * 108 / 1024 degrees).
    const float front = 486.9f;
    const float slots[4][3] = {{0, front * 0.4f, -400}, {0, front, 0}, {0, front * 1.9f, 260},
                               {0, front * 2.8f, 520}};
    for (int slot = 0; slot < 4; ++slot) {
        ScreenDummy d;
        d.id = 80 + slot;
        for (int i = 0; i < 3; ++i)
            d.position[i] = slots[slot][i];
        d.scale[1] = -1;
        d.duration = 200;
        f.Add(d);
    }
    // A prop drawn through the menu camera over the screens, in front of slot 1 at the lower
    // right. Its model (the demo writes it: a red quad and a green morphed quad side by side in
    // their x-y plane, 1.8 units wide) turns its faces to the camera by 90 degrees about x and
    // is scaled to about 200 pixels.
    Object3d prop;
    prop.id = DEMO_PROP_ID;
    prop.model = DEMO_PROP_MODEL;
    prop.position[0] = 170;
    prop.position[1] = 300;
    prop.position[2] = -60;
    prop.rotation[0] = 90;
    for (float& s : prop.scale)
        s = 70;
    prop.usesMenuCamera = true;
    f.Add(prop);
}

inline std::vector<uint8_t> DemoMenuRecords(bool carousel = false)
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
    f.Add(DemoButton(21, 10, 1, "STR_OPTIONS", "function Obj21_OnClick() Menu_GoToMenu(12) end"));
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
    AddDemoWidgetsScreen(f);
    if (carousel)
        AddDemoCarousel(f);
    return f.Bytes(-1, true, true);
}

} // namespace menufile
