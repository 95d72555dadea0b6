// Sprite plumbing for the benchmarks that draw menus and the HUD: an output that only counts
// what reaches it, so that the rasteriser is not measured, and sprite resources served from
// files held in memory, with a plain texture for every image name.
#pragma once

#include "engine/io/CMemoryReadFile.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "tests/support/PlainTexture.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ovbench {

// Counts the rectangles drawn and sums their left edges, which keeps the work observable.
class CCountingSpriteOutput : public ISprite2DOutput
{
public:
    void set2DTexture(const CSprite::TexturePtr&, bool) override {}
    void draw2DRectangle(const vantry::core::rect<int>& d, const vantry::core::rect<int>&,
                         const vantry::video::SColor*, const vantry::core::rect<int>*) override
    {
        ++draws;
        sum += d.UpperLeftCorner.X;
    }
    long draws = 0;
    long sum = 0;
};

// Files by name, read in place (they must outlive what opens them); every texture is a plain
// 1024 x 1024 one.
class CMemorySpriteResources : public ISpriteResources
{
public:
    bool Exists(const char* name) override { return files.count(name) != 0; }
    vantry::io::IReadFile* Open(const char* name) override
    {
        auto it = files.find(name);
        return it == files.end() ? nullptr
                                 : vantry::io::createMemoryReadFile(it->second.data(),
                                                                    long(it->second.size()),
                                                                    name, false);
    }
    CSprite::TexturePtr GetTexture(const char* name) override
    {
        return vantry::test::MakePlainTexture(name, 1024, 1024);
    }
    std::map<std::string, std::vector<uint8_t>> files;
};

} // namespace ovbench
