// A font for the menu fuzz targets: the Latin table's 138 glyphs, each 4 to 11 pixels wide,
// 12 high, base letter spacing 1, written by the sprite writer.
#pragma once

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/ITexture.h"
#include "game/menus/Font.h"
#include "tests/support/PlainTexture.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <vector>

namespace ovfuzz {

inline CFont* MakeFuzzFont()
{
    spritefile::Sprite s;
    for (int g = 0; g < 138; ++g) {
        spritefile::Module m;
        m.x = int16_t((g * 11) % 1000);
        m.width = int16_t(4 + g % 8);
        m.height = 12;
        s.modules.push_back(m);
        spritefile::FrameModule fm;
        fm.target = uint16_t(g);
        fm.x = int16_t(g == 0 ? 1 : 0);
        s.fmodules.push_back(fm);
    }
    spritefile::Frame f;
    f.count = 138;
    s.frames.push_back(f);
    s.images = 2;
    std::vector<uint8_t> bytes = spritefile::Write(s);
    vantry::io::IReadFile* file =
        vantry::io::createMemoryReadFile(bytes.data(), long(bytes.size()), "font.bsprite", false);
    CFont* font = new CFont();
    font->LoadSprite(file, {vantry::test::MakePlainTexture("a.tga", 1024, 16),
                            vantry::test::MakePlainTexture("b.tga", 1024, 16)});
    file->drop();
    font->SetPaletteLock(false);
    return font;
}

} // namespace ovfuzz
