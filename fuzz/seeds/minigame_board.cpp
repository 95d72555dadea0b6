// Seeds of the minigame board target: a playable board with every kind of cell, and one whose
// lines end early.
#include "fuzz/seeds/SeedRegistry.h"

static const ov::fuzz::SSeedWriter Seeds("fuzz_minigame_board", [](ov::fuzz::SeedSink& sink) {
    sink.add("playable", std::string("A0 00 B0 00 00 00 00 E1 \r\n"
                                     "00 A1 00 00 C3 00 00 00 \r\n"
                                     "D0 00 00 A2 00 00 00 00 \r\n"
                                     "00 00 00 00 00 00 00 00 \r\n"
                                     "00 00 00 00 00 00 00 00 \r\n"
                                     "00 00 00 00 00 00 00 A3 \r\n"));
    sink.add("short_lines", std::string("A0 B1\nD3\n\n\nE0"));
});
