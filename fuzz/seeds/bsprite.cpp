// Seeds for fuzz_bsprite: an empty sprite, one module shown by a frame and an animation, and
// a sprite with typed modules, nested frames, flips and frame rectangles.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

namespace {

// Builds sprites in memory, turns each into file bytes with spritefile::Write and adds them to the
// sink under a name. Nested fills the tables of the richest sprite, which refer to each other by
// index: animations pick ranges of aframes, aframes name frames, and frames pick ranges of
// fmodules, which name a target.
spritefile::Sprite Nested()
{
    spritefile::Sprite s;
    s.flags = 1;
    s.images = 2;
    s.modules.resize(3);
    s.modules[0].width = 16;
    s.modules[0].height = 8;
    s.modules[1].type = 0;
    s.modules[2].image = 1;
    s.modules[2].x = 4;
    s.modules[2].width = 20;
    s.modules[2].height = 20;
    s.fmodules.resize(4);
    s.fmodules[1].target = 2;
    s.fmodules[1].flags = 0x03;
    s.fmodules[1].x = -5;
    s.fmodules[2].target = 0;
    s.fmodules[2].flags = 0x10;
    s.fmodules[3].target = 1;
    s.fmodules[3].flags = 0x11;
    s.frames.resize(3);
    // The ranges share out the four fmodules without overlap: frame 0 takes 0 and 1, frame 1 takes
    // 2, frame 2 takes 3. A changed count needs the later first values moved too.
    s.frames[0].count = 2;
    s.frames[0].rects = 2;
    s.frames[1].count = 1;
    s.frames[1].first = 2;
    s.frames[2].count = 1;
    s.frames[2].first = 3;
    // Both belong to frame 0, whose rects count is 2.
    s.rects = {{{0, 0, 4, 4}}, {{1, 1, 2, 2}}};
    s.aframes.resize(3);
    s.aframes[0].duration = 4;
    s.aframes[1].frame = 2;
    s.aframes[1].flags = 0x01;
    s.aframes[1].x = 3;
    s.aframes[2].frame = 1;
    s.anims.resize(2);
    s.anims[0].count = 2;
    s.anims[1].count = 1;
    s.anims[1].first = 2;
    return s;
}

const ov::fuzz::SSeedWriter Seeds("fuzz_bsprite", [](ov::fuzz::SeedSink& sink) {
    spritefile::Sprite empty;
    empty.images = 0;
    sink.add("empty", spritefile::Write(empty));
    spritefile::Sprite one;
    one.modules.resize(1);
    one.modules[0].width = 8;
    one.modules[0].height = 8;
    one.fmodules.resize(1);
    one.frames.resize(1);
    one.frames[0].count = 1;
    one.aframes.resize(1);
    one.anims.resize(1);
    one.anims[0].count = 1;
    sink.add("one_module", spritefile::Write(one));
    sink.add("nested", spritefile::Write(Nested()));
});

} // namespace
