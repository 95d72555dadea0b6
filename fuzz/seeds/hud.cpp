// Seeds for the HUD and level-interface targets: customisation files written by the level's
// layout writer (defaults, moved and left-handed controls, cut short, another version), and
// string-table texts with formats, broken UTF-8, long lines and hostile player names.
#include "fuzz/ControlsFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"
#include "game/level/InterfaceLayout.h"

namespace {

// Feeds two targets: saved control layouts, made by filling an SInterfaceLayout and taking the
// bytes of its Write, and lists of strings packed by TextsInput. The damaged layouts are changed
// copies of the first written image, so the rest of their bytes stay as the writer made them.
const ov::fuzz::SSeedWriter LayoutSeeds("fuzz_interface_layout", [](ov::fuzz::SeedSink& sink) {
    SInterfaceLayout layout;
    for (int s = 0; s < SInterfaceLayout::SLOT_COUNT; ++s) {
        layout.entries[s].x = int16_t(100 + 20 * s);
        layout.entries[s].y = int16_t(50 + 10 * s);
    }
    // Kept because the last two layout seeds start from it, while the next loop overwrites layout
    // itself.
    std::vector<uint8_t> image = layout.Write();
    sink.add("moved", image);
    for (int s = 0; s < SInterfaceLayout::SLOT_COUNT; ++s) {
        layout.entries[s].x = int16_t(-3000 + 400 * s);
        // Slot 0 gets the largest int16_t and later slots count down, which keeps the cast in
        // range.
        layout.entries[s].y = int16_t(32767 - s);
        layout.entries[s].flag = true;
    }
    sink.add("off_screen_left_handed", layout.Write());
    // The image must have at least 37 bytes for this range to be valid.
    std::vector<uint8_t> cut(image.begin(), image.begin() + 37);
    sink.add("cut_short", cut);
    std::vector<uint8_t> other = image;
    other[0] = 18;
    sink.add("other_version", other);
});

const ov::fuzz::SSeedWriter HudTextSeeds("fuzz_hud_texts", [](ov::fuzz::SeedSink& sink) {
    sink.add("plain", ovfuzz::TextsInput({"Reach the gate", "Objective: %d left", "Add %s?"}));
    sink.add("formats", ovfuzz::TextsInput({"%s%s%n", "%d %d", "100%%", "%9999999d", "%",
                                            "Add %s %s", "%-999s"}));
    // The bytes ff and fe never occur in UTF-8, and e3 81 lacks its third byte. The last text
    // holds the terminal sequence that clears the screen.
    sink.add("utf8", ovfuzz::TextsInput({"\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1",
                                         "caf\xc3\xa9 \xff\xfe broken \xe3\x81", "STR_../x",
                                         "name\n\x1b[2J"}));
    std::vector<std::string> many;
    for (int i = 0; i < 13; ++i)
        many.push_back("message " + std::to_string(i));
    sink.add("eleven_and_more", ovfuzz::TextsInput(many));
    sink.add("long", ovfuzz::TextsInput({std::string(3000, 'a'),
                                         std::string(1500, ' ') + "word " + std::string(900, 'b')}));
});

} // namespace
