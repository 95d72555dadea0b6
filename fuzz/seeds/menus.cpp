// Seeds for the menu targets: record files written by the menu writer (screens, buttons with
// texts, scripts and alternatives, 3D objects, dummies, a 2D screen, the demo menu with its
// carousel), texts in every script the
// fonts serve, and Base64 texts.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/menufile/lib/DemoMenu.h"
#include "tools/menufile/lib/MenuFileWriter.h"

#include <string>

namespace {

// Builds named inputs for three fuzz targets, each SSeedWriter pairing a target's name with a
// function that adds its seeds to the sink. The menu seeds fill a MenuFile with records and take
// its bytes, and the demo seed starts from ready-made records instead. Ids tie the records
// together: a parentId repeats the id of the screen, overlay or list that holds the object, and
// the script functions carry the id of their own object, as in Obj20_OnClick. SeedButton fills in
// what the buttons share, so that callers give only id, parent and script.
menufile::Button SeedButton(int id, int parent, const std::string& script)
{
    menufile::Button b;
    b.id = id;
    b.parentId = parent;
    b.text = "STR_PLAY";
    b.alternatives = {"STR_ONE", "STR_TWO"};
    b.script = script;
    b.clickSound = "sfx_click";
    b.layoutFrame = 0;
    b.layoutFrameModule = 0;
    for (int i = 0; i < 5; ++i)
        b.animations[i] = i % 2;
    return b;
}

const ov::fuzz::SSeedWriter MenuSeeds("fuzz_menus_lvc", [](ov::fuzz::SeedSink& sink) {
    menufile::MenuFile empty;
    sink.add("empty", empty.Bytes(0, true, false));
    menufile::MenuFile two;
    menufile::Screen main;
    main.id = 10;
    main.startScreen = true;
    main.script = "function Obj10_OnEnter() end";
    // Points at the overlay with id 40, which only the first file adds. The later files reuse this
    // screen without a record of that id.
    main.screen2dId = 40;
    two.Add(main);
    menufile::Screen second;
    second.id = 11;
    // The same slot name as the ScreenDummy added further down; the two strings have to stay equal
    // for the names to match.
    second.dummySlotName = "a";
    two.Add(second);
    two.Add(SeedButton(20, 10, "function Obj20_OnClick() Menu_GoToMenu(11) end"));
    two.Add(SeedButton(21, 11, "function Obj21_OnClick() Menu_GoToMenu(-1) end"));
    menufile::Screen2d overlay;
    overlay.id = 40;
    two.Add(overlay);
    // This button hangs under the 2D overlay rather than under a screen, and has no script.
    two.Add(SeedButton(41, 40, ""));
    menufile::ScreenDummy dummy;
    dummy.id = 70;
    dummy.duration = 100;
    dummy.slotName = "a";
    two.Add(dummy);
    menufile::Camera camera;
    camera.id = 80;
    two.Add(camera);
    menufile::Object3d wheel;
    wheel.id = 31061;
    two.Add(wheel);
    sink.add("screens_buttons", two.Bytes(-1, true, false));
    menufile::MenuFile values;
    values.Add(main);
    menufile::Slider slider;
    slider.id = 30;
    slider.parentId = 10;
    slider.script = "function Obj30_OnSlide() end";
    values.Add(slider);
    menufile::Switch toggle;
    toggle.id = 31;
    toggle.parentId = 10;
    toggle.script = "function Obj31_OnSwitchOn() end function Obj31_OnSwitchOff() end";
    values.Add(toggle);
    sink.add("slider_switch", values.Bytes(-1, true, false));
    menufile::MenuFile texts;
    texts.Add(main);
    menufile::Text text;
    text.id = 50;
    text.parentId = 10;
    text.text = "STR_PLAY";
    text.capacity = 16;
    text.widthLimit = 80;
    texts.Add(text);
    menufile::TextBox box;
    box.id = 51;
    box.parentId = 10;
    box.speedY = -20.0f;
    box.wrapY = 200;
    box.capacity = 64;
    texts.Add(box);
    // The second box reuses the first one's values, such as speedY -20 and wrapY 200, so only the
    // flag and the id change. The id has to change to stay distinct within the file.
    box.about = true;
    box.id = 52;
    texts.Add(box);
    menufile::Rectangle rect;
    rect.id = 53;
    rect.parentId = 10;
    texts.Add(rect);
    menufile::TexturePreview preview;
    preview.id = 54;
    preview.parentId = 10;
    texts.Add(preview);
    sink.add("texts_rectangles", texts.Bytes(-1, true, false));
    menufile::MenuFile scrolling;
    scrolling.Add(main);
    menufile::List list;
    list.id = 60;
    list.parentId = 10;
    scrolling.Add(list);
    scrolling.Add(SeedButton(61, 60, ""));
    menufile::Table table;
    table.id = 70;
    table.parentId = 10;
    table.columns = {{"STR_PLAY", 100, 0, 5}, {"STR_PLAY", 80, 1, 0}, {"STR_PLAY", 60, 2, 3}};
    table.script = "function Obj70_OnSelChanged() end";
    scrolling.Add(table);
    menufile::Sweep sweep;
    sweep.id = 80;
    sweep.parentId = 10;
    sweep.itemTexts = {"STR_PLAY", "STR_PLAY", "STR_PLAY"};
    sweep.lockedText = "STR_PLAY";
    sweep.category = 4;
    scrolling.Add(sweep);
    sink.add("lists_tables_sweeps", scrolling.Bytes(-1, true, false));
    // The demo menu with its widgets screen, camera and carousel dummies; the writer adds the
    // level-record header, which the target's input leaves out.
    std::vector<uint8_t> demo = menufile::DemoMenuRecords(true);
    // The vector must hold at least four bytes here, or the erased range would run past its end.
    demo.erase(demo.begin(), demo.begin() + 4);
    sink.add("demo_carousel", demo);
});

const ov::fuzz::SSeedWriter FontSeeds("fuzz_font_text", [](ov::fuzz::SeedSink& sink) {
    // The explicit length of 2 keeps the leading zero byte, which would otherwise end the string
    // at once. The other seeds use the same form for their two-byte prefix.
    sink.add("latin", std::string("\x00\x21", 2) + "Hello |world, \x01\x02" "ok\x01\xFF ?\nDone");
    sink.add("french", std::string("\x01\x10", 2) + "\xC3\x89t\xC3\xA9 \xC3\xA0 la plage !");
    sink.add("japanese", std::string("\x02\x40", 2) + "\xE3\x81\x82\xE4\xB8\x80 \xE3\x82\xA2");
    sink.add("korean", std::string("\x03\x08", 2) + "\xEA\xB0\x80\xEA\xB0\x81 \xEA\xB0\x82");
    // E4 B8 starts a three-byte UTF-8 character, whole as E4 B8 80 in the japanese seed, so this
    // text stops in the middle of one.
    sink.add("cut", std::string("\x04\x02", 2) + "\xE4\xB8");
});

// The padding differs between the seeds: 16 characters ending in two pads stand for 10 bytes, and
// 8 characters ending in one pad stand for 5. The last seed has a star, which is outside the
// Base64 alphabet.
const ov::fuzz::SSeedWriter Base64Seeds("fuzz_base64", [](ov::fuzz::SeedSink& sink) {
    sink.add("plain", std::string("TWFueSBoYW5kcw=="));
    sink.add("one_pad", std::string("TWFueSA="));
    sink.add("bad", std::string("TW*u"));
});

} // namespace
