// A font for the menu fuzz targets: the Latin table's 138 glyphs, each 4 to 11 pixels wide,
// 12 high, base letter spacing 1, written by the sprite writer. Beside it, the sprite output
// that only checks what reaches it and the sprite resources that have no files, which the
// targets that draw menus and texts share.
#pragma once

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/ITexture.h"
#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"
#include "tests/support/PlainTexture.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <cstdlib>
#include <initializer_list>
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

// Aborts on a rectangle drawn without colours; counts the rectangles drawn.
class CFuzzSpriteOutput : public ISprite2DOutput
{
public:
    void set2DTexture(const CSprite::TexturePtr&, bool) override {}
    void draw2DRectangle(const vantry::core::rect<int>&, const vantry::core::rect<int>&,
                         const vantry::video::SColor* colors,
                         const vantry::core::rect<int>*) override
    {
        if (!colors)
            std::abort();
        ++draws;
    }
    long draws = 0;
};

// No file exists, so every sprite but those added by hand is missing.
class CFuzzNoResources : public ISpriteResources
{
public:
    bool Exists(const char*) override { return false; }
    vantry::io::IReadFile* Open(const char*) override { return nullptr; }
    CSprite::TexturePtr GetTexture(const char*) override { return CSprite::TexturePtr(); }
};

// Adds the fuzz font to the manager under each of the given sprite names.
inline void AddFuzzFonts(CSpriteManager& sprites, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        SpriteEntry font;
        font.SetName(name);
        font.SetSprite(MakeFuzzFont());
        sprites.AddSprite(font);
    }
}

} // namespace ovfuzz
