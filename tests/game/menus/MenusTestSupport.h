// Shared pieces of the menu tests: a recording 2D output, in-memory sprite resources for the
// sprite manager, and a font with fixed glyph widths whose drawn glyphs can be told apart by
// their source rectangles.
#pragma once

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/ITexture.h"
#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"
#include "tests/support/PlainTexture.h"
#include "tools/fontfile/lib/FontFileWriter.h"

#include <map>
#include <string>
#include <vector>

namespace menutest {

struct SDraw
{
    const vantry::video::ITexture* Texture = nullptr;
    vantry::core::rect<int> Destination;
    vantry::core::rect<int> Source;
    vantry::video::SColor Colour;
};

class CRecordingOutput : public ISprite2DOutput
{
public:
    CRecordingOutput() { CSprite::SetOutput(this); }
    ~CRecordingOutput() override { CSprite::SetOutput(nullptr); }
    void set2DTexture(const CSprite::TexturePtr& texture, bool) override
    {
        m_texture = texture.get();
    }
    void draw2DRectangle(const vantry::core::rect<int>& destination,
                         const vantry::core::rect<int>& source,
                         const vantry::video::SColor* colors,
                         const vantry::core::rect<int>*) override
    {
        SDraw d;
        d.Texture = m_texture;
        d.Destination = destination;
        d.Source = source;
        d.Colour = colors ? colors[0] : vantry::video::SColor(0, 0, 0, 0);
        Draws.push_back(d);
    }
    std::vector<SDraw> Draws;

private:
    const vantry::video::ITexture* m_texture = nullptr;
};

class CMemoryResources : public ISpriteResources
{
public:
    bool Exists(const char* name) override
    {
        return Files.count(name) != 0 || Textures.count(name) != 0;
    }
    vantry::io::IReadFile* Open(const char* name) override
    {
        auto it = Files.find(name);
        if (it == Files.end())
            return nullptr;
        ++Opens;
        Opened.push_back(name);
        return vantry::io::createMemoryReadFile(it->second.data(), long(it->second.size()), name,
                                                false);
    }
    CSprite::TexturePtr GetTexture(const char* name) override
    {
        auto it = Textures.find(name);
        return it == Textures.end() ? CSprite::TexturePtr() : it->second;
    }
    void AddTexture(const std::string& name, int w = 256, int h = 256)
    {
        Textures[name] = vantry::test::MakePlainTexture(name.c_str(), w, h);
    }
    std::map<std::string, std::vector<uint8_t>> Files;
    std::map<std::string, CSprite::TexturePtr> Textures;
    std::vector<std::string> Opened;
    int Opens = 0;
};

// Glyph widths of the test font (Latin table): the space 3, "A" 7, "B" 6, "|" 2, others 5;
// line height 10, base letter spacing 1. Advances: space 5, A 8, B 7, | 3, others 6.
inline std::vector<int> TestFontWidths()
{
    std::vector<int> w(138, 5);
    w[0] = 3;
    w[26] = 7;
    w[27] = 6;
    w[80] = 2;
    return w;
}

// The glyph a draw of the test font shows, from its source rectangle's left edge.
inline int GlyphOfDraw(const SDraw& d)
{
    const std::vector<int> w = TestFontWidths();
    int x = 0;
    for (size_t g = 0; g < w.size(); ++g) {
        if (x % 1024 == d.Source.UpperLeftCorner.X)
            return int(g);
        x += w[g];
    }
    return -1;
}

// Loads the test font into the manager under `name` (image `name`.tga, plus two more palette
// images when asked).
inline int LoadTestFont(CSpriteManager& manager, CMemoryResources& resources,
                        const std::string& name, int images = 1)
{
    spritefile::Sprite s = fontfile::FixedFont(TestFontWidths(), 10, 1);
    s.images = uint16_t(images);
    resources.Files[name] = spritefile::Write(s);
    std::vector<std::string> names;
    for (int i = 0; i < images; ++i) {
        names.push_back(name + std::to_string(i) + ".tga");
        resources.AddTexture(names.back(), 1024, 16);
    }
    std::vector<const char*> pointers;
    for (const std::string& n : names)
        pointers.push_back(n.c_str());
    return manager.LoadSprite(name.c_str(), pointers, true);
}

} // namespace menutest
