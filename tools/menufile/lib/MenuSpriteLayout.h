// The frames and animations of a menu-elements sprite whose frame modules come in this order:
// 0-2 a button cell (collision corners and text rectangle), 3-5 a small button cell, 6-9 the
// places of the buttons (hyper frame modules naming the cells), 10 the button face, 11 a
// panel, 12 the small face, 13-15 the slider's bar, knob and label places, 16 the bar face,
// 17 the knob face. Frames 0 to 8 group them in that order; animations: 0 button idle, 1
// button appear / click, 2 panel, 3 small button idle, 4 small button appear / click, 5
// slider bar, 6 slider knob. Shared by the demo menu and the sample data set.
#pragma once

#include "tools/spritefile/lib/SpriteFileWriter.h"

namespace menufile {

inline void AddMenuElementsFramesAndAnims(spritefile::Sprite& s)
{
    const int frames[9][2] = {{0, 3}, {3, 3}, {6, 4}, {10, 1}, {11, 1},
                              {12, 1}, {13, 3}, {16, 1}, {17, 1}};
    for (const auto& fr : frames) {
        spritefile::Frame f;
        f.first = uint16_t(fr[0]);
        f.count = uint8_t(fr[1]);
        s.frames.push_back(f);
    }
    const int anims[7][2] = {{3, 1}, {3, 3}, {4, 1}, {5, 1}, {5, 3}, {7, 1}, {8, 1}};
    for (const auto& an : anims) {
        spritefile::AnimFrame a;
        a.frame = uint16_t(an[0]);
        a.duration = uint8_t(an[1]);
        spritefile::Anim n;
        n.first = uint16_t(s.aframes.size());
        n.count = 1;
        s.aframes.push_back(a);
        s.anims.push_back(n);
    }
}

} // namespace menufile
