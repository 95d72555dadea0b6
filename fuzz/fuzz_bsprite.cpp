// Sprite files over arbitrary bytes: a file that loads is painted whole (every module, frame and
// animation frame, with every flip) into an output that only checks what reaches it, and every
// rectangle query and texture-coordinate query runs over it.
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/ITexture.h"
#include "fuzz/FuzzTarget.h"
#include "game/menus/Sprite.h"
#include "tests/support/PlainTexture.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Stands in for the real sprite output and aborts if a rectangle arrives without colours or
// without a clip. The target installs it before painting and walks a loaded sprite by the counts
// the sprite itself reports, so every index passed lies within those counts. The two plain
// textures serve as the sprite's images.
class CCheckingOutput : public ISprite2DOutput
{
public:
    void set2DTexture(const CSprite::TexturePtr&, bool) override {}
    void draw2DRectangle(const vantry::core::rect<int>&, const vantry::core::rect<int>&,
                         const vantry::video::SColor* colors,
                         const vantry::core::rect<int>* clip) override
    {
        if (!colors || !clip)
            std::abort();
    }
};

} // namespace

OV_FUZZ_TARGET(fuzz_bsprite)
{
    static CCheckingOutput output;
    CSprite::SetOutput(&output);
    const std::vector<CSprite::TexturePtr> images = {
        vantry::test::MakePlainTexture("a.tga", 64, 32),
        vantry::test::MakePlainTexture("b.tga", 64, 32)};
    std::vector<uint8_t> copy(data, data + size);
    vantry::io::IReadFile* file =
        vantry::io::createMemoryReadFile(copy.data(), long(size), "fuzz.bsprite", false);
    CSprite sprite;
    // Zero means the file loaded; any other result skips the painting and goes straight to the
    // cleanup.
    if (sprite.LoadSprite(file, images) == 0) {
        CSprite::RectF uv, pos;
        CSprite::Rect16 r;
        // Values 0 to 3 cover each combination of the two lowest flag bits.
        for (int flags = 0; flags < 4; ++flags) {
            for (int m = 0; m < sprite.GetModuleCount(); ++m) {
                sprite.PaintModule(m, 1, 2, flags, 255, -1);
                sprite.GetModuleUV(m, uv, flags, -1);
            }
            for (int f = 0; f < sprite.GetFrameCount(); ++f) {
                sprite.PaintFrame(f, 10, 20, flags, 1, 1, 128);
                sprite.GetFrameRect(r, f, 10, 20, flags, 1, 1, true);
                for (int i = 0; i < sprite.GetFrameModuleCount(f); ++i)
                    sprite.GetFModuleRect(r, f, i, 3, 4, flags);
            }
            for (int a = 0; a < sprite.GetAnimCount(); ++a) {
                sprite.GetAnimDuration(a);
                for (int i = 0; i < sprite.GetAnimFrameCount(a); ++i) {
                    // Each animation frame is painted twice, with and without bit 0x20.
                    sprite.PaintAFrame(a, i, 5, 6, flags | 0x20, 0, 0, 64);
                    sprite.PaintAFrame(a, i, 5, 6, flags, 0, 0, 64);
                    sprite.GetAFrameRect(r, a, i, 5, 6, flags, 0, 0);
                }
            }
            // Asks for frame 0 even when the sprite has no frames, so the count must cope with
            // that.
            for (int i = 0; i < sprite.GetFrameModuleCount(0); ++i)
                sprite.GetFModuleData(i, pos, uv, flags);
        }
    }
    file->drop();
    // Clears the shared pointer, so that nothing paints into this output between runs.
    CSprite::SetOutput(nullptr);
    return 0;
}
