// Sprite files: the loader's length and index checks, a hand-typed file against the writer, and
// what the painter hands to the 2D output (destination, source, colours, clip) for modules,
// frame modules, frames and animation frames, with flips combined down the hierarchy.
#include "game/app/AppGlobals.h"
#include "game/menus/Sprite.h"
#include "game/render/CQuadsBufferSceneNode.h"

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/ITexture.h"
#include "tests/game/render/RenderTestSupport.h"
#include "tests/support/PlainTexture.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using vantry::core::rect;
using vantry::video::SColor;

namespace {

// The size matters to the tests: texture coordinates are source pixels divided by it.
CSprite::TexturePtr MakeTexture(const char* name, int w, int h)
{
    return vantry::test::MakePlainTexture(name, w, h);
}

// One recorded rectangle. The clip is held by value, with a flag for "no clip", because the
// pointer passed to the draw call need not outlive that call.
struct SDrawn
{
    const vantry::video::ITexture* Texture = nullptr;
    rect<int> Destination;
    rect<int> Source;
    SColor Colour;
    bool Clipped = false;
    rect<int> Clip;
};

// Stands in for the 2D output. The texture arrives in a separate call before the rectangle, so it
// is remembered and stamped on each draw that follows.
class CRecordingOutput : public ISprite2DOutput
{
public:
    void set2DTexture(const CSprite::TexturePtr& texture, bool useAlpha) override
    {
        Texture = texture.get();
        UseAlpha = useAlpha;
    }
    void draw2DRectangle(const rect<int>& destination, const rect<int>& source,
                         const SColor* colors, const rect<int>* clip) override
    {
        SDrawn d;
        d.Texture = Texture;
        d.Destination = destination;
        d.Source = source;
        // Only the first entry of the colour array is kept, so a tint that varies between corners
        // would not show up in these tests.
        d.Colour = colors[0];
        d.Clipped = clip != nullptr;
        if (clip)
            d.Clip = *clip;
        Draws.push_back(d);
    }
    const vantry::video::ITexture* Texture = nullptr;
    bool UseAlpha = false;
    std::vector<SDrawn> Draws;
};

// Loads a sprite from memory and returns the loader's result, 0 for success. The bytes are taken
// by value, so the buffer outlives the file that reads from it; the file is dropped only after
// loading has finished.
int Load(CSprite& sprite, std::vector<uint8_t> bytes, const std::vector<CSprite::TexturePtr>& images)
{
    vantry::io::IReadFile* file =
        vantry::io::createMemoryReadFile(bytes.data(), long(bytes.size()), "t.bsprite", false);
    const int result = sprite.LoadSprite(file, images);
    file->drop();
    return result;
}

// Two modules of a 64 x 32 image; frame 0 shows module 0, frame 1 module 1 flipped
// horizontally, frame 2 shows frame 0 through a hyper frame module; animation 0 shows frame 1
// flipped horizontally, animation 1 has durations 2, 0, 3.
spritefile::Sprite Sample()
{
    spritefile::Sprite s;
    spritefile::Module m0;
    m0.x = 8;
    m0.y = 4;
    m0.width = 16;
    m0.height = 10;
    spritefile::Module m1;
    m1.x = 32;
    m1.y = 0;
    m1.width = 20;
    m1.height = 12;
    s.modules = {m0, m1};
    spritefile::FrameModule f0;
    f0.x = 3;
    f0.y = -2;
    spritefile::FrameModule f1;
    f1.target = 1;
    // 0x01 mirrors horizontally, for frame modules, animation frames and paint calls alike.
    f1.flags = 0x01;
    f1.x = 5;
    f1.y = 6;
    spritefile::FrameModule f2;
    f2.target = 0;
    // 0x10 makes the target a frame index instead of a module index.
    f2.flags = 0x10;
    f2.x = 10;
    f2.y = 20;
    s.fmodules = {f0, f1, f2};
    spritefile::Frame fr0;
    fr0.count = 1;
    fr0.first = 0;
    // Uses up the only rectangle, so one more claimed by another frame is already out of range.
    fr0.rects = 1;
    spritefile::Frame fr1;
    fr1.count = 1;
    fr1.first = 1;
    spritefile::Frame fr2;
    fr2.count = 1;
    fr2.first = 2;
    s.frames = {fr0, fr1, fr2};
    s.rects = {{{1, 2, 3, 4}}};
    spritefile::AnimFrame a0;
    a0.frame = 1;
    a0.flags = 0x01;
    a0.x = 2;
    a0.y = 1;
    spritefile::AnimFrame d2, d0, d3;
    d2.duration = 2;
    d0.duration = 0;
    d3.duration = 3;
    // Animation 1 starts at entry 1, so its frames 0, 1 and 2 are entries 1, 2 and 3 here.
    s.aframes = {a0, d2, d0, d3};
    spritefile::Anim an0;
    an0.count = 1;
    spritefile::Anim an1;
    an1.count = 3;
    an1.first = 1;
    s.anims = {an0, an1};
    s.images = 1;
    return s;
}

// The output, clip, scale and position switch are shared by all sprites, so each test starts from
// set values: scale 1, full-screen clip and a recorder as output.
class SpriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CSprite::SetOutput(&Output);
        SavedScale = m_scaleFactor;
        m_scaleFactor = 1.0f;
        CSprite::m_bPositionScale = true;
        // Must come after the scale is set, because the reset clip is the screen size multiplied
        // by the scale.
        CSprite::ResetClip();
        Image = MakeTexture("sheet.tga", 64, 32);
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture and dies with it, so the static output pointer
        // must let go of it first.
        CSprite::SetOutput(nullptr);
        // Restored before the clip is reset, so that the clip left behind fits the old scale.
        m_scaleFactor = SavedScale;
        CSprite::ResetClip();
    }

    CRecordingOutput Output;
    float SavedScale = 1.0f;
    CSprite::TexturePtr Image;
};

// Each case damages the sample at one of two stages: Change edits the description before writing,
// which gives a well-formed file with a bad index, while Bytes edits the finished file, which
// gives a wrong length.
TEST_F(SpriteTest, LoaderAcceptsExactFilesAndRejectsBadLengthsAndIndices)
{
    using SpriteChange = std::function<void(spritefile::Sprite&)>;
    using ByteChange = std::function<void(std::vector<uint8_t>&)>;
    const SpriteChange none = [](spritefile::Sprite&) {};
    const ByteChange same = [](std::vector<uint8_t>&) {};
    struct Case
    {
        const char* Name;
        SpriteChange Change;
        ByteChange Bytes;
        bool Loads;
    };
    // The bad indices are the smallest ones out of range, to catch off-by-one checks. Frame 2
    // starts at frame module 2, so a count of 2 needs four where three exist; animation 1 starts
    // at 1, so a count of 4 needs five animation frames where four exist; a target of 2 or 3
    // equals the number of modules or frames. Cutting to 16 bytes keeps the header but loses the
    // image count.
    const Case cases[] = {
        {"sample", none, same, true},
        {"empty file of 18 bytes", [](spritefile::Sprite& s) { s = {}; s.images = 0; }, same, true},
        {"one byte short", none, [](std::vector<uint8_t>& b) { b.pop_back(); }, false},
        {"one byte long", none, [](std::vector<uint8_t>& b) { b.push_back(0); }, false},
        {"header only", none, [](std::vector<uint8_t>& b) { b.resize(16); }, false},
        {"nothing", none, [](std::vector<uint8_t>& b) { b.clear(); }, false},
        {"frame runs past the frame modules", [](spritefile::Sprite& s) { s.frames[2].count = 2; }, same, false},
        {"module target past the modules", [](spritefile::Sprite& s) { s.fmodules[0].target = 2; }, same, false},
        {"frame target past the frames", [](spritefile::Sprite& s) { s.fmodules[2].target = 3; }, same, false},
        {"animation frame past the frames", [](spritefile::Sprite& s) { s.aframes[1].frame = 3; }, same, false},
        {"animation runs past its frames", [](spritefile::Sprite& s) { s.anims[1].count = 4; }, same, false},
        {"frame rectangles past the rectangles", [](spritefile::Sprite& s) { s.frames[1].rects = 1; }, same, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        spritefile::Sprite s = Sample();
        c.Change(s);
        std::vector<uint8_t> bytes = spritefile::Write(s);
        c.Bytes(bytes);
        CSprite sprite;
        const int result = Load(sprite, bytes, {Image});
        EXPECT_EQ(c.Loads, result == 0);
        // A refused file must leave the sprite empty, not half filled, so that painting it does
        // nothing.
        if (!c.Loads) {
            EXPECT_EQ(0, sprite.GetModuleCount());
            EXPECT_EQ(0, sprite.GetFrameCount());
            sprite.PaintFrame(0, 0, 0, 0, 0, 0, 255);
            sprite.PaintAFrame(1, 0, 0, 0, 0, 0, 0, 255);
        }
    }
    EXPECT_TRUE(Output.Draws.empty());
    // Even an empty sprite has the 16-byte header and the 2-byte image count.
    EXPECT_EQ(18u, CSprite::FileLength(0, 0, 0, 0, 0, 0));
    // Sizes per record: 14 for a module, 7 for a frame module, 4 for a frame, 8 for a rectangle, 8
    // for an animation frame and 3 for an animation. The sample comes to 125 bytes.
    EXPECT_EQ(16u + 14 * 2 + 7 * 3 + 4 * 3 + 8 * 1 + 8 * 4 + 3 * 2 + 2,
              spritefile::Write(Sample()).size());
}

TEST_F(SpriteTest, HandTypedFileMatchesTheWriterAndPaints)
{
    const std::vector<uint8_t> typed = {
        0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x01, 0x00,                                                 // header
        0xFC, 0x00, 0x01, 0x02, 0x03, 0x04, 0x08, 0x00, 0x04, 0x00, // module type .. y
        0x10, 0x00, 0x0A, 0x00,                                     // width, height
        0x00, 0x00, 0x00, 0x03, 0x00, 0xFE, 0xFF,                   // frame module
        0x01, 0x00, 0x00, 0x00,                                     // frame
        0x00, 0x00, 0x05, 0x01, 0x02, 0x00, 0x01, 0x00,             // animation frame
        0x01, 0x00, 0x00,                                           // animation
        0x01, 0x00};                                                // image count
    // The same sprite built from fields. If the writer and loader shared a mistake about the
    // layout, a round trip would hide it; the typed bytes do not come from the writer.
    spritefile::Sprite s;
    spritefile::Module m;
    m.extra = {{1, 2, 3, 4}};
    m.x = 8;
    m.y = 4;
    m.width = 16;
    m.height = 10;
    s.modules = {m};
    spritefile::FrameModule fm;
    fm.x = 3;
    fm.y = -2;
    s.fmodules = {fm};
    spritefile::Frame fr;
    fr.count = 1;
    s.frames = {fr};
    spritefile::AnimFrame af;
    af.duration = 5;
    af.flags = 1;
    af.x = 2;
    af.y = 1;
    s.aframes = {af};
    spritefile::Anim an;
    an.count = 1;
    s.anims = {an};
    ASSERT_EQ(typed, spritefile::Write(s));

    CSprite sprite;
    ASSERT_EQ(0, Load(sprite, typed, {Image}));
    EXPECT_EQ(5, sprite.GetAnimDuration(0));
    sprite.PaintFrame(0, 100, 50, 0, 0, 0, 200);
    // The animation frame is flipped: its offset moves the hot spot, the frame module's offset
    // and the module's width are mirrored, and the source edges swap.
    sprite.PaintAFrame(0, 0, 100, 50, 0, 0, 0, 255);
    ASSERT_EQ(2u, Output.Draws.size());
    // The frame module's offset (3, -2) is added to (100, 50), giving (103, 48), and the 16 x 10
    // module ends at (119, 58).
    EXPECT_EQ(rect<int>(103, 48, 119, 58), Output.Draws[0].Destination);
    EXPECT_EQ(rect<int>(8, 4, 24, 14), Output.Draws[0].Source);
    EXPECT_EQ(Image.get(), Output.Draws[0].Texture);
    // The alpha argument of the paint call becomes the fourth component; the other three come from
    // the sprite's colour, white by default.
    EXPECT_EQ(SColor(255, 255, 255, 200), Output.Draws[0].Colour);
    // The hot spot moves to (102, 51). Mirrored, the module ends at 102 - 3 = 99 and starts 16
    // further left at 83; vertically nothing flips, so the top is 51 - 2 = 49.
    EXPECT_EQ(rect<int>(83, 49, 99, 59), Output.Draws[1].Destination);
    EXPECT_EQ(rect<int>(24, 4, 8, 14), Output.Draws[1].Source);
}

TEST_F(SpriteTest, FlagsCombineDownTheHierarchy)
{
    CSprite sprite;
    ASSERT_EQ(0, Load(sprite, spritefile::Write(Sample()), {Image}));
    // The fourth component, 40, must not survive: the expected colour below has the call's alpha
    // of 9 in its place.
    sprite.m_color = SColor(10, 20, 30, 40);
    struct Case
    {
        const char* Name;
        std::function<void()> Paint;
        rect<int> Destination;
        rect<int> Source;
    };
    // A flip acts on everything below it: it mirrors the offsets inside and swaps the source
    // edges, and two flips on the same axis cancel for the source. A frame module's own flip turns
    // its module but not its own offset, so frame 1 still starts at 100 + 5. In the last case both
    // vertical offsets change sign, -20 and +2, and the height of 10 then extends upwards: -28 to
    // -18.
    const Case cases[] = {
        // Frame 1's module is flipped by its frame module.
        {"frame module flip", [&] { sprite.PaintFrame(1, 100, 100, 0, 0, 0, 9); },
         rect<int>(105, 106, 125, 118), rect<int>(52, 0, 32, 12)},
        // Animation 0 flips frame 1 again: the module comes out unflipped; hot spot moves by
        // the animation frame's offsets (2, 1) under its own flip of the call flags (none).
        {"animation flip undoes module flip", [&] { sprite.PaintAFrame(0, 0, 100, 100, 0, 0, 0, 9); },
         rect<int>(102 - 5 - 20, 101 + 6, 102 - 5, 101 + 6 + 12), rect<int>(32, 0, 52, 12)},
        // 0x20 ignores the animation frame's offsets.
        {"no animation-frame offsets", [&] { sprite.PaintAFrame(0, 0, 100, 100, 0x20, 0, 0, 9); },
         rect<int>(100 - 5 - 20, 106, 100 - 5, 118), rect<int>(32, 0, 52, 12)},
        // Frame 2 shows frame 0 at (10, 20) through a hyper frame module.
        {"hyper frame", [&] { sprite.PaintFrame(2, 0, 0, 0, 0, 0, 9); },
         rect<int>(13, 18, 29, 28), rect<int>(8, 4, 24, 14)},
        {"hyper frame flipped vertically", [&] { sprite.PaintFrame(2, 0, 0, 0x02, 0, 0, 9); },
         rect<int>(13, -20 + 2 - 10, 29, -20 + 2), rect<int>(8, 14, 24, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Output.Draws.clear();
        c.Paint();
        ASSERT_EQ(1u, Output.Draws.size());
        EXPECT_EQ(c.Destination, Output.Draws[0].Destination);
        EXPECT_EQ(c.Source, Output.Draws[0].Source);
        EXPECT_EQ(SColor(10, 20, 30, 9), Output.Draws[0].Colour);
        EXPECT_TRUE(Output.Draws[0].Clipped);
        // The clip goes with every draw here, even when nothing is cut: it is the whole screen, as
        // SetUp left it at scale 1.
        EXPECT_EQ(rect<int>(0, 0, g_ScreenW, g_ScreenH), Output.Draws[0].Clip);
    }
}

// Such targets are in range, so the file loads, and the guard has to be in painting and in the box
// query. A frame may only show frames with a lower index, so each step goes down and the recursion
// must end. With target 2, frame 2 names itself and frame 3 reaches it; with target 3, frame 3
// names itself and frame 2 names a later one.
TEST_F(SpriteTest, FramesNamingThemselvesOrLaterFramesPaintNothing)
{
    for (uint16_t target : {uint16_t(2), uint16_t(3)}) {
        SCOPED_TRACE(target);
        spritefile::Sprite s = Sample();
        spritefile::Frame extra;
        extra.count = 1;
        // The index of the frame module added below, right behind the sample's three.
        extra.first = 3;
        s.frames.push_back(extra);
        spritefile::FrameModule loop;
        loop.flags = 0x10;
        loop.target = target;
        s.fmodules.push_back(loop);
        // Frame 2 now also names the frame (2 or 3) shown by frame module 3.
        s.fmodules[2].target = target;
        CSprite sprite;
        ASSERT_EQ(0, Load(sprite, spritefile::Write(s), {Image}));
        Output.Draws.clear();
        sprite.PaintFrame(2, 0, 0, 0, 0, 0, 255);
        sprite.PaintFrame(3, 0, 0, 0, 0, 0, 255);
        EXPECT_TRUE(Output.Draws.empty());
        int16_t box[4];
        sprite.GetFrameBox(3, box);
        // Entry 2 of the box is the width, so a frame that shows nothing has an empty box.
        EXPECT_EQ(0, box[2]);
    }
}

// Showing only earlier frames ends the recursion but does not keep it small, because the modules
// painted multiply at each level. The loader therefore refuses a sprite above 2^20: 255 copies
// over three frames give 65025 and load, over four frames 16581375 and fail.
TEST_F(SpriteTest, FramesNestedTooManyTimesOverAreRefused)
{
    // Frame 0 shows module 0; every later frame shows the frame before it `copies` times, so
    // the last frame paints copies^(frames - 1) modules.
    struct Case
    {
        int frames;
        int copies;
        bool loads;
    } cases[] = {
        {11, 2, true},  // 1024 modules
        {21, 2, true},  // 2^20: the limit
        {22, 2, false}, // 2^21
        {40, 2, false}, // 2^39: would never finish painting
        {4, 255, false},
        {3, 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames of " + std::to_string(c.copies));
        spritefile::Sprite s = Sample();
        // Everything built on the sample's frames goes; the modules stay, because frame 0 still
        // needs module 0.
        s.frames.clear();
        s.fmodules.clear();
        s.aframes.clear();
        s.anims.clear();
        s.rects.clear();
        spritefile::FrameModule shown;
        s.fmodules.push_back(shown);
        spritefile::Frame first;
        first.count = 1;
        s.frames.push_back(first);
        for (int f = 1; f < c.frames; ++f) {
            spritefile::Frame frame;
            frame.count = uint8_t(c.copies);
            // Taken before this frame's modules are added, so it is the start of its own run.
            frame.first = uint16_t(s.fmodules.size());
            s.frames.push_back(frame);
            for (int i = 0; i < c.copies; ++i) {
                spritefile::FrameModule hyper;
                hyper.flags = 0x10;
                // The frame directly before, which keeps the targets valid for painting; only the
                // total is at issue here.
                hyper.target = uint16_t(f - 1);
                s.fmodules.push_back(hyper);
            }
        }
        CSprite sprite;
        EXPECT_EQ(c.loads, Load(sprite, spritefile::Write(s), {Image}) == 0);
        // Only the small case is painted, to confirm the count of 2^10; the one at the limit would
        // record over a million draws.
        if (c.loads && c.frames == 11) {
            Output.Draws.clear();
            sprite.PaintFrame(10, 0, 0, 0, 0, 0, 255);
            EXPECT_EQ(1024u, Output.Draws.size());
        }
    }
}

// Bad indices and missing images are tolerated at paint time: the call draws nothing, and queries
// return 0, -1 or false.
TEST_F(SpriteTest, ModuleTypesImageSlotsAndIndicesOutOfRange)
{
    spritefile::Sprite s = Sample();
    s.flags = 1;
    // A module of this type has no image area, so it has no texture coordinates and paints
    // nothing.
    s.modules[1].type = 0x00;
    // The file announces two images while one texture is given. It still loads; slot 1 just stays
    // empty.
    s.images = 2;
    CSprite sprite;
    ASSERT_EQ(0, Load(sprite, spritefile::Write(s), {Image}));
    CSprite::RectF uv;
    EXPECT_FALSE(sprite.GetModuleUV(1, uv, 0, -1));
    EXPECT_TRUE(sprite.GetModuleUV(0, uv, 0x01, -1));
    // The flip swaps the horizontal edges: the left coordinate comes from 8 + 16 = 24 and the
    // right one from 8, over a width of 64. The top stays 4 / 32.
    EXPECT_FLOAT_EQ(24.0f / 64, uv.UpperLeftCorner.X);
    EXPECT_FLOAT_EQ(8.0f / 64, uv.LowerRightCorner.X);
    EXPECT_FLOAT_EQ(4.0f / 32, uv.UpperLeftCorner.Y);
    sprite.PaintModule(1, 0, 0, 0, 255, -1);   // not an image module
    sprite.PaintModule(0, 0, 0, 0, 255, 1);    // slot 1 was not given
    sprite.PaintModule(0, 0, 0, 0, 255, 7);    // no such slot
    sprite.PaintModule(5, 0, 0, 0, 255, -1);   // no such module
    sprite.PaintFrame(9, 0, 0, 0, 0, 0, 255);  // no such frame
    // Frame 0 has a single frame module, so index 4 does not exist.
    sprite.PaintFModule(0, 4, 0, 0, 0, 0, 0, 255, -1);
    // Animation 1 has frames 0 to 2, so 3 is the first index past its end.
    sprite.PaintAFrame(1, 3, 0, 0, 0, 0, 0, 255);
    sprite.PaintAFrame(-1, 0, 0, 0, 0, 0, 0, 255);
    EXPECT_TRUE(Output.Draws.empty());
    EXPECT_EQ(0, sprite.GetAnimDuration(7));
    // The durations 2, 0 and 3 added up.
    EXPECT_EQ(5, sprite.GetAnimDuration(1));
    EXPECT_EQ(1, sprite.GetFirstModule(1));
    EXPECT_EQ(-1, sprite.GetFirstModule(3));
    // A new sprite has its palette locked, so this call is ignored; the same call works once the
    // lock is off.
    sprite.SetPalette(3);
    EXPECT_EQ(0, sprite.GetPalette());
    sprite.SetPaletteLock(false);
    sprite.SetPalette(3);
    EXPECT_EQ(3, sprite.GetPalette());
}

// Callers use these rectangles to know where a frame will appear, so the queries must apply
// offsets, hot spots and flips exactly as the painters do. Each expected rectangle is checked
// against the query and against a recorded draw.
TEST_F(SpriteTest, RectangleQueriesMatchWhatIsPainted)
{
    CSprite sprite;
    ASSERT_EQ(0, Load(sprite, spritefile::Write(Sample()), {Image}));
    int16_t box[4];
    sprite.GetFrameBox(2, box);
    // The box is left, top, width and height, relative to the frame's origin: 10 + 3 and 20 - 2,
    // then the 16 x 10 size of module 0.
    EXPECT_EQ(13, box[0]);
    EXPECT_EQ(18, box[1]);
    EXPECT_EQ(16, box[2]);
    EXPECT_EQ(10, box[3]);
    struct Case
    {
        int Frame, Flags, Hx, Hy;
        CSprite::Rect16 Expected;
    };
    // The hot spot is subtracted, so (4, 5) moves the first rectangle from (103, 48) to (99, 43).
    // A horizontal flip puts the right edge at 100 - 3 = 97 and the left at 81; a vertical one
    // gives 42 to 52.
    const Case cases[] = {
        {0, 0, 0, 0, CSprite::Rect16(103, 48, 119, 58)},
        {0, 0, 4, 5, CSprite::Rect16(99, 43, 115, 53)},
        {0, 0x01, 0, 0, CSprite::Rect16(100 - 3 - 16, 48, 100 - 3, 58)},
        {0, 0x02, 0, 0, CSprite::Rect16(103, 50 + 2 - 10, 119, 52)},
        {2, 0, 0, 0, CSprite::Rect16(113, 68, 129, 78)},
    };
    for (const Case& c : cases) {
        CSprite::Rect16 r;
        sprite.GetFrameRect(r, c.Frame, 100, 50, c.Flags, c.Hx, c.Hy, false);
        EXPECT_EQ(c.Expected, r) << "frame " << c.Frame << " flags " << c.Flags;
        Output.Draws.clear();
        // The hot spot is taken off the position by hand and passed as zero, which must land in
        // the same place as the query's hot spot arguments.
        sprite.PaintFrame(c.Frame, 100 - c.Hx, 50 - c.Hy, c.Flags, 0, 0, 255);
        ASSERT_EQ(1u, Output.Draws.size());
        EXPECT_EQ(c.Expected.UpperLeftCorner.X, Output.Draws[0].Destination.UpperLeftCorner.X);
        EXPECT_EQ(c.Expected.LowerRightCorner.Y, Output.Draws[0].Destination.LowerRightCorner.Y);
    }
    // The animation rectangle covers what PaintAFrame paints.
    CSprite::Rect16 r;
    // The animation frame's offset moves the hot spot to (102, 101), and the mirrored module spans
    // 102 - 5 - 20 = 77 to 97.
    sprite.GetAFrameRect(r, 0, 0, 100, 100, 0, 0, 0);
    Output.Draws.clear();
    sprite.PaintAFrame(0, 0, 100, 100, 0, 0, 0, 255);
    ASSERT_EQ(1u, Output.Draws.size());
    EXPECT_EQ(CSprite::Rect16(77, 107, 97, 119), r);
    EXPECT_EQ(rect<int>(77, 107, 97, 119), Output.Draws[0].Destination);
}

TEST_F(SpriteTest, ClipScaleAndRectangles)
{
    m_scaleFactor = 2.0f;
    CSprite::SetClip(10, 20, 30, 40, false);
    // Width and height are added first, then everything is scaled: (10 + 30) * 2 = 80 and (20 +
    // 40) * 2 = 120. With the last argument true the values are taken as real pixels.
    EXPECT_EQ(rect<int>(20, 40, 80, 120), CSprite::s_clipRect);
    CSprite::SetClip(10, 20, 30, 40, true);
    EXPECT_EQ(rect<int>(10, 20, 40, 60), CSprite::s_clipRect);

    CSprite sprite;
    ASSERT_EQ(0, Load(sprite, spritefile::Write(Sample()), {Image}));
    sprite.PaintModule(0, 5, 6, 0, 255, -1);
    // The switch is static and affects all sprites. With it off, neither position nor size is
    // scaled, so the module keeps its 16 x 10 pixels at (5, 6).
    CSprite::m_bPositionScale = false;
    sprite.PaintModule(0, 5, 6, 0, 255, -1);
    CSprite::m_bPositionScale = true;
    // A high resolution sprite has its position scaled but not its size: it starts at (10, 12)
    // like the first draw and measures 16 x 10 instead of 32 x 20.
    sprite.m_highRes = 1;
    sprite.PaintModule(0, 5, 6, 0, 255, -1);
    ASSERT_EQ(3u, Output.Draws.size());
    EXPECT_EQ(rect<int>(10, 12, 42, 32), Output.Draws[0].Destination);
    EXPECT_EQ(rect<int>(10, 20, 40, 60), Output.Draws[0].Clip);
    EXPECT_EQ(rect<int>(5, 6, 21, 16), Output.Draws[1].Destination);
    EXPECT_EQ(rect<int>(10, 12, 26, 22), Output.Draws[2].Destination);

    CSprite::ResetClip();
    // The screen globals are in unscaled units, so at scale 2 the full clip is twice as large.
    EXPECT_EQ(rect<int>(0, 0, g_ScreenW * 2, g_ScreenH * 2), CSprite::s_clipRect);
    Output.Draws.clear();
    CSprite::DrawRectangle(SColor(1, 2, 3, 4), rect<int>(1, 2, 3, 4));
    ASSERT_EQ(1u, Output.Draws.size());
    // A plain rectangle clears the texture and passes no clip, yet its coordinates are still
    // scaled by 2.
    EXPECT_EQ(nullptr, Output.Draws[0].Texture);
    EXPECT_FALSE(Output.UseAlpha);
    EXPECT_FALSE(Output.Draws[0].Clipped);
    EXPECT_EQ(rect<int>(2, 4, 6, 8), Output.Draws[0].Destination);
    EXPECT_EQ(SColor(1, 2, 3, 4), Output.Draws[0].Colour);
}

} // namespace

// The quad painters lay each module out where the screen painter draws it: the rectangle
// (left, top, right, bottom) becomes the quad from (left, -bottom) to (right, -top) in the
// node's x-z plane, with the same (flipped) source edges as texture coordinates.
TEST_F(SpriteTest, QuadPaintersAgreeWithTheScreenPainter)
{
    vantry::test::SGameScene scene;
    CSprite sprite;
    ASSERT_EQ(0, Load(sprite, spritefile::Write(Sample()), {Image}));
    struct Case
    {
        const char* Name;
        std::function<void(CQuadsBufferSceneNode*)> Quads;
        std::function<void()> Screen;
    };
    // Each case makes the same call on both painters, so the screen result, whose numbers are
    // checked in the tests above, serves as the expected value for the quad.
    const Case cases[] = {
        {"module", [&](CQuadsBufferSceneNode* n) { sprite.PaintModuleQuads(n, 1, 7, 9, 0, 255, -1); },
         [&] { sprite.PaintModule(1, 7, 9, 0, 255, -1); }},
        {"flipped frame module", [&](CQuadsBufferSceneNode* n) { sprite.PaintFrameQuads(n, 1, 100, 100, 0, 0, 0, 9); },
         [&] { sprite.PaintFrame(1, 100, 100, 0, 0, 0, 9); }},
        {"frame flipped both ways", [&](CQuadsBufferSceneNode* n) { sprite.PaintFrameQuads(n, 0, 40, 30, 3, 0, 0, 9); },
         [&] { sprite.PaintFrame(0, 40, 30, 3, 0, 0, 9); }},
        {"animation frame", [&](CQuadsBufferSceneNode* n) { sprite.PaintAFrameQuads(n, 0, 0, 100, 100, 0, 0, 0, 9); },
         [&] { sprite.PaintAFrame(0, 0, 100, 100, 0, 0, 0, 9); }},
        {"no animation-frame offsets", [&](CQuadsBufferSceneNode* n) { sprite.PaintAFrameQuads(n, 0, 0, 100, 100, 0x20, 0, 0, 9); },
         [&] { sprite.PaintAFrame(0, 0, 100, 100, 0x20, 0, 0, 9); }},
        {"hyper frame flipped", [&](CQuadsBufferSceneNode* n) { sprite.PaintFrameQuads(n, 2, 0, 0, 0x02, 0, 0, 9); },
         [&] { sprite.PaintFrame(2, 0, 0, 0x02, 0, 0, 9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Output.Draws.clear();
        c.Screen();
        ASSERT_EQ(1u, Output.Draws.size());
        const rect<int> d = Output.Draws[0].Destination;
        const rect<int> s = Output.Draws[0].Source;
        // A new node for each case, so that the quad under test starts at vertex 0.
        CQuadsBufferSceneNode* node =
            new CQuadsBufferSceneNode(scene.Manager->getRootSceneNode(), 4, true);
        // The node has no buffers until the first quad is added.
        EXPECT_FALSE(node->isInit());
        c.Quads(node);
        EXPECT_TRUE(node->isInit());
        ASSERT_EQ(4u, node->getNumVertices());
        // Positions are the first three floats of a vertex and texture coordinates the next two,
        // so corner 0 starts at index 0 and corner 2 at index 12.
        const float* v = static_cast<const float*>(
            node->getVertexStreams()->getStream(vantry::video::EVA_POSITION)->Buffer->getData());
        // Corner 0 and corner 2 of the quad; 6 floats per 24-byte vertex.
        EXPECT_EQ(float(d.UpperLeftCorner.X), v[0]);
        EXPECT_EQ(-float(d.LowerRightCorner.Y), v[2]);
        EXPECT_EQ(float(d.LowerRightCorner.X), v[12]);
        EXPECT_EQ(-float(d.UpperLeftCorner.Y), v[14]);
        // Corner 0 takes the left and bottom source edges, corner 2 the right and top ones; 64 and
        // 32 are the sheet's size. A flipped source has its edges swapped already, so no separate
        // flip is needed here.
        EXPECT_FLOAT_EQ(float(s.UpperLeftCorner.X) / 64.0f, v[3]);
        EXPECT_FLOAT_EQ(float(s.LowerRightCorner.Y) / 32.0f, v[4]);
        EXPECT_FLOAT_EQ(float(s.LowerRightCorner.X) / 64.0f, v[15]);
        EXPECT_FLOAT_EQ(float(s.UpperLeftCorner.Y) / 32.0f, v[16]);
        node->remove();
    }

    // The sprite's scale applies once, at the module: position and size both grow.
    sprite.m_scale = 2.0f;
    CQuadsBufferSceneNode* node =
        new CQuadsBufferSceneNode(scene.Manager->getRootSceneNode(), 4, true);
    sprite.PaintFrameQuads(node, 0, 10, 10, 0, 0, 0, 255);
    const float* v = static_cast<const float*>(
        node->getVertexStreams()->getStream(vantry::video::EVA_POSITION)->Buffer->getData());
    // Frame 0's module lies at (13, 8) and doubles to (26, 16), its size to 32 x 20, so x runs
    // from 26 to 58 and the lower edge is z = -36. Scaling again at the frame level would move the
    // left edge to 52.
    EXPECT_EQ(2.0f * (10 + 3), v[0]);
    EXPECT_EQ(-2.0f * (10 - 2) - 2.0f * 10, v[2]);
    EXPECT_EQ(2.0f * (10 + 3) + 2.0f * 16, v[12]);

    // A null node, an unknown module and a frame naming a later frame add nothing.
    sprite.PaintModuleQuads(nullptr, 0, 0, 0, 0, 255, -1);
    // Removes the quad added above, so the final count of zero speaks only for the calls that
    // follow.
    node->removeAllQuads();
    sprite.PaintModuleQuads(node, 7, 0, 0, 0, 255, -1);
    sprite.PaintFrameQuads(node, 9, 0, 0, 0, 0, 0, 255);
    EXPECT_EQ(0u, node->getNumVertices());
}
