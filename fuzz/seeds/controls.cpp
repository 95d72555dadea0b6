// Seeds for the controls targets: touch runs written with the operation writer (a layout
// played with sticks and fire while a menu state is pushed and popped, a control destroyed
// under a covering state, a flood of moves), and string-table texts with formats, broken
// UTF-8 and long lines.
#include "fuzz/ControlsFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"

namespace {

const ov::fuzz::SSeedWriter TouchSeeds("fuzz_touch_controls", [](ov::fuzz::SeedSink& sink) {
    ovfuzz::CTouchOps play;
    play.Push(true).Layout(4).LayoutDo(0, 0, 0);
    play.Touch(0, 116, 483, 1).Touch(1, 136, 453, 1).Touch(0, 875, 447, 2).Drain();
    play.Touch(1, 887, 447, 2).Touch(0, 600, 300, 3).Touch(1, 620, 310, 3).Drain().Update();
    play.Push(false).Touch(2, 136, 453, 1).Drain().Pop().Touch(2, 887, 447, 2).Drain();
    play.LayoutDo(0, 2, 1).LayoutDo(0, 7, 17).LayoutDo(0, 1, 0).DeleteLayout(0);
    sink.add("layout_play", play.Bytes);

    ovfuzz::CTouchOps covered;
    covered.Control(7, 500, 300).Control(1, 100, 400).Touch(0, 500, 300, 1).Drain();
    covered.Push(false).Delete(0).Enable(0, false).Pop().Touch(2, 500, 300, 1).Drain();
    covered.Push(true).Control(3, 0, 0).ClearStates().Touch(0, 100, 100, 2).Drain();
    sink.add("destroyed_under_a_state", covered.Bytes);

    ovfuzz::CTouchOps flood;
    flood.Orientation(2).Control(1, 100, 400).Touch(0, 924, 200, 1);
    for (int i = 0; i < 600; ++i)
        flood.Touch(1, 924 - i % 40, 200, 1);
    flood.Touch(2, 900, 200, 1).Drain().Update();
    sink.add("flooded_ring", flood.Bytes);

    ovfuzz::CTouchOps layouts;
    for (int l = 0; l < 8; ++l)
        layouts.Layout(l).LayoutDo(l, 0, 0).LayoutDo(l, 6, 255).LayoutDo(l, 1, 0);
    sink.add("eight_layouts", layouts.Bytes);
});

const ov::fuzz::SSeedWriter TextSeeds("fuzz_control_texts", [](ov::fuzz::SeedSink& sink) {
    sink.add("plain", ovfuzz::TextsInput({"Hello there", "Slot %d", "Wave %03i of 9"}));
    sink.add("formats", ovfuzz::TextsInput({"%s%s%n", "%d %d", "100%%", "%9999999d", "%"}));
    sink.add("utf8", ovfuzz::TextsInput({"\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3"
                                         "\x81\xaf",
                                         "caf\xc3\xa9 \xff\xfe broken \xe3\x81", "STR_../x"}));
    sink.add("long", ovfuzz::TextsInput({std::string(3000, 'a'),
                                         std::string(1500, ' ') + "word " + std::string(900, 'b')}));
});

} // namespace
