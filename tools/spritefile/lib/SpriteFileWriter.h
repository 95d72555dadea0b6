// Writer of ".bsprite" sprite files: the 16-byte little-endian header of counts, the 26 packed
// arrays in file order and the trailing image count. Shared by the tests, the fuzz seeds and the
// sample-data tools.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace spritefile {

// Serialises a sprite held as lists of records into a file laid out as arrays of single fields.
// Write emits the counts, then walks each list once per field, so all values of one field lie
// together, and ends with the image count. Bytes collects the output. The order of the loops is
// the file format: moving one shifts everything behind it. Indexes and counts inside the records
// are not checked against the lists.
struct Module
{
    uint8_t type = 0xFC;
    uint8_t image = 0;
    std::array<uint8_t, 4> extra = {{0, 0, 0, 0}};
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
};

struct FrameModule
{
    uint16_t target = 0;
    uint8_t flags = 0;
    int16_t x = 0;
    int16_t y = 0;
};

struct Frame
{
    uint8_t count = 0;
    uint16_t first = 0;
    uint8_t rects = 0;
};

struct AnimFrame
{
    uint16_t frame = 0;
    uint8_t duration = 0;
    uint8_t flags = 0;
    int16_t x = 0;
    int16_t y = 0;
};

struct Anim
{
    uint8_t count = 0;
    uint16_t first = 0;
};

struct Sprite
{
    uint16_t skipped = 0;
    uint16_t flags = 0;
    std::vector<Module> modules;
    std::vector<FrameModule> fmodules;
    std::vector<Frame> frames;
    // Frame rectangles: four values each, written as four arrays of one component.
    std::vector<std::array<int16_t, 4>> rects;
    std::vector<AnimFrame> aframes;
    std::vector<Anim> anims;
    uint16_t images = 1;
};

// Growing little-endian output. Both methods keep just the low bits of v, so a signed -2 cast to
// 16 bits goes out as FE FF.
class Bytes
{
public:
    void u8(uint32_t v) { data.push_back(uint8_t(v)); }
    void u16(uint32_t v)
    {
        data.push_back(uint8_t(v));
        data.push_back(uint8_t(v >> 8));
    }
    std::vector<uint8_t> data;
};

inline std::vector<uint8_t> Write(const Sprite& s)
{
    Bytes b;
    b.u16(s.skipped);
    b.u16(s.flags);
    // Counts are 16 bits wide: a list of 65536 entries would be written as 0, though its arrays
    // would still follow in full.
    b.u16(uint32_t(s.modules.size()));
    b.u16(uint32_t(s.fmodules.size()));
    b.u16(uint32_t(s.frames.size()));
    b.u16(uint32_t(s.rects.size()));
    b.u16(uint32_t(s.aframes.size()));
    b.u16(uint32_t(s.anims.size()));
    for (const Module& m : s.modules)
        b.u8(m.type);
    for (const Module& m : s.modules)
        b.u8(m.image);
    // The four extra bytes of a module stay together, unlike the rectangle components below.
    for (const Module& m : s.modules)
        for (uint8_t e : m.extra)
            b.u8(e);
    for (const Module& m : s.modules)
        b.u16(uint16_t(m.x));
    for (const Module& m : s.modules)
        b.u16(uint16_t(m.y));
    for (const Module& m : s.modules)
        b.u16(uint16_t(m.width));
    for (const Module& m : s.modules)
        b.u16(uint16_t(m.height));
    for (const FrameModule& f : s.fmodules)
        b.u16(f.target);
    for (const FrameModule& f : s.fmodules)
        b.u8(f.flags);
    for (const FrameModule& f : s.fmodules)
        b.u16(uint16_t(f.x));
    for (const FrameModule& f : s.fmodules)
        b.u16(uint16_t(f.y));
    for (const Frame& f : s.frames)
        b.u8(f.count);
    for (const Frame& f : s.frames)
        b.u16(f.first);
    for (const Frame& f : s.frames)
        b.u8(f.rects);
    // Component by component: rectangles {1,2,3,4} and {5,6,7,8} are written as 1,5,2,6,3,7,4,8.
    for (int c = 0; c < 4; ++c)
        for (const std::array<int16_t, 4>& r : s.rects)
            b.u16(uint16_t(r[std::size_t(c)]));
    for (const AnimFrame& a : s.aframes)
        b.u16(a.frame);
    for (const AnimFrame& a : s.aframes)
        b.u8(a.duration);
    for (const AnimFrame& a : s.aframes)
        b.u8(a.flags);
    for (const AnimFrame& a : s.aframes)
        b.u16(uint16_t(a.x));
    for (const AnimFrame& a : s.aframes)
        b.u16(uint16_t(a.y));
    for (const Anim& a : s.anims)
        b.u8(a.count);
    for (const Anim& a : s.anims)
        b.u16(a.first);
    // Follows the arrays rather than standing among the header counts. A sprite with one module
    // and nothing else takes 16 + 14 + 2 = 32 bytes.
    b.u16(s.images);
    return b.data;
}

} // namespace spritefile
