/*
 * Builds sprite and font files in memory, loads them through the game's sprite classes and
 * compares what is painted with coordinates worked out by hand. The painters write to recording
 * outputs instead of a screen, so each expectation is a destination, a source and a texture. The
 * same pictures are then painted as quads or scene nodes and must land where the screen painter
 * put them. The classes keep the output, clip, scale, screen size, language and scene manager in
 * static or global state, so the fixtures set these up first and put them back or clear them
 * afterwards.
 */
#include "MenusTestSupport.h"

#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/ITexture.h"
#include "game/app/AppGlobals.h"
#include "game/menus/CharacterMaps.h"
#include "game/menus/GlyphSceneNode.h"
#include "game/menus/Sprite.h"
#include "game/render/CQuadsBufferSceneNode.h"
#include "tests/game/render/RenderTestSupport.h"
#include "tests/support/PlainTexture.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace vantry;

// Sprite files: the loader's length and index checks, a hand-typed file against the writer, and
// what the painter hands to the 2D output (destination, source, colours, clip) for modules,
// frame modules, frames and animation frames, with flips combined down the hierarchy.
using vantry::core::rect;
using vantry::video::SColor;

namespace {

CSprite::TexturePtr MakeTexture(const char* name, int w, int h)
{
    return vantry::test::MakePlainTexture(name, w, h);
}

struct SDrawn
{
    // Borrowed and compared by address only; the fixture or the resources object keeps the texture
    // alive while the records are read.
    const vantry::video::ITexture* Texture = nullptr;
    rect<int> Destination;
    rect<int> Source;
    SColor Colour;
    // Tells a draw without a clip from one whose clip rectangle happens to be empty, since Clip
    // keeps its default value in the first case.
    bool Clipped = false;
    rect<int> Clip;
};

// Stands in for the 2D output. Setting a texture and drawing are separate calls, so the recorder
// remembers the last texture set and stamps it on each draw that follows. A painter that drew
// before setting its texture would therefore be recorded with the previous one.
class CRecordingSpriteOutput : public ISprite2DOutput
{
public:
    void set2DTexture(const CSprite::TexturePtr& texture, bool useAlpha) override
    {
        // An empty pointer gives null here, which is how a plain coloured rectangle is recognised
        // later.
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
        // Only the first corner's colour is kept, so a draw with different colours at its corners
        // would look like a single-coloured one in these records.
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

// Loads a sprite from bytes and returns the loader's code, where 0 means success. The memory file
// and the byte vector are both gone when this returns, so a sprite that is painted afterwards must
// hold its own copy of the tables. The images are matched to the sprite's image slots by their
// order.
int Load(CSprite& sprite, std::vector<uint8_t> bytes, const std::vector<CSprite::TexturePtr>& images)
{
    vantry::io::IReadFile* file =
        vantry::io::createMemoryReadFile(bytes.data(), long(bytes.size()), "t.bsprite", false);
    // The file is dropped only after the load, and on failure as well as on success, because the
    // result is stored before returning.
    const int result = sprite.LoadSprite(file, images);
    file->drop();
    return result;
}

// Two modules of a 64 x 32 image; frame 0 shows module 0, frame 1 module 1 flipped
// horizontally, frame 2 shows frame 0 through a hyper frame module; animation 0 shows frame 1
// flipped horizontally, animation 1 has durations 2, 0, 3.
spritefile::Sprite Sample()
{
    // The values are chosen so that each step of the hierarchy shows in the numbers. Frame 0 at
    // the origin paints (3, -2) to (19, 8) from source (8, 4) to (24, 14); the two modules differ
    // in size and place, so a wrong module, offset or flip gives another rectangle.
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
    // A frame module places a module, or another frame when flag 0x10 is set, at an offset. Flag
    // 0x01 mirrors horizontally and 0x02 vertically.
    spritefile::FrameModule f0;
    f0.x = 3;
    f0.y = -2;
    spritefile::FrameModule f1;
    f1.target = 1;
    f1.flags = 0x01;
    f1.x = 5;
    f1.y = 6;
    spritefile::FrameModule f2;
    f2.target = 0;
    f2.flags = 0x10;
    f2.x = 10;
    f2.y = 20;
    s.fmodules = {f0, f1, f2};
    // A frame owns the run of frame modules from first to first + count - 1. Here each frame has a
    // run of one, so frame n uses frame module n.
    spritefile::Frame fr0;
    fr0.count = 1;
    fr0.first = 0;
    fr0.rects = 1;
    spritefile::Frame fr1;
    fr1.count = 1;
    fr1.first = 1;
    spritefile::Frame fr2;
    fr2.count = 1;
    fr2.first = 2;
    s.frames = {fr0, fr1, fr2};
    s.rects = {{{1, 2, 3, 4}}};
    // The animation frame carries the same flip that frame 1's module already has, and an offset
    // of its own. Painting it shows both that two flips cancel and that the offsets are mirrored.
    spritefile::AnimFrame a0;
    a0.frame = 1;
    a0.flags = 0x01;
    a0.x = 2;
    a0.y = 1;
    spritefile::AnimFrame d2, d0, d3;
    d2.duration = 2;
    d0.duration = 0;
    d3.duration = 3;
    s.aframes = {a0, d2, d0, d3};
    spritefile::Anim an0;
    an0.count = 1;
    // Takes animation frames 1 to 3, after the single one of animation 0. Their durations 2 + 0 +
    // 3 give the total of 5 checked further down.
    spritefile::Anim an1;
    an1.count = 3;
    an1.first = 1;
    s.anims = {an0, an1};
    s.images = 1;
    return s;
}

// Fixture for painting with a recorder in place of the screen. The output, the scale and the clip
// are static or global, so a test that changes them would otherwise affect the ones that run after
// it.
class SpriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CSprite::SetOutput(&Output);
        SavedScale = m_scaleFactor;
        m_scaleFactor = 1.0f;
        CSprite::m_bPositionScale = true;
        // The reset computes the clip from the screen size times the scale, so it has to come
        // after the scale is set to 1.
        CSprite::ResetClip();
        // The size matches the sample's module rectangles and is the divisor for texture
        // coordinates: x over 64, y over 32.
        Image = MakeTexture("sheet.tga", 64, 32);
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture and dies with it, so the static pointer must be
        // cleared here or later painting would reach a destroyed object.
        CSprite::SetOutput(nullptr);
        m_scaleFactor = SavedScale;
        // Done after the scale is restored, since the clip is computed from it.
        CSprite::ResetClip();
    }

    CRecordingSpriteOutput Output;
    float SavedScale = 1.0f;
    CSprite::TexturePtr Image;
};

// Each case starts from a fresh sample and breaks it in one of two ways. A sprite change happens
// before writing, so the file's length still fits its counts and only an index check can refuse
// it. A byte change happens after writing, so the tables are sound and only the length is wrong.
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
    // The index cases go one step too far. Frame 2 starts at frame module 2, so a count of 2 needs
    // module 3 of a table that ends at 2; animation 1 starts at 1, so a count of 4 needs entry 4
    // of a table that ends at 3. Frame 0 already takes the single rectangle, so a claim by frame 1
    // goes past the table.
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
        // A refused load must leave the sprite empty, not half filled: the counts are 0 and
        // painting a frame or animation frame finds nothing to draw.
        if (!c.Loads) {
            EXPECT_EQ(0, sprite.GetModuleCount());
            EXPECT_EQ(0, sprite.GetFrameCount());
            sprite.PaintFrame(0, 0, 0, 0, 0, 0, 255);
            sprite.PaintAFrame(1, 0, 0, 0, 0, 0, 0, 255);
        }
    }
    // Painting happened only for the refused cases, so a single record here means that one of them
    // kept usable tables.
    EXPECT_TRUE(Output.Draws.empty());
    // With no entries a file is 16 bytes of header plus 2 bytes of image count. The line below
    // adds the entry sizes for the sample: 16 + 28 + 21 + 12 + 8 + 32 + 6 + 2 = 125 bytes.
    EXPECT_EQ(18u, CSprite::FileLength(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(16u + 14 * 2 + 7 * 3 + 4 * 3 + 8 * 1 + 8 * 4 + 3 * 2 + 2,
              spritefile::Write(Sample()).size());
}

TEST_F(SpriteTest, HandTypedFileMatchesTheWriterAndPaints)
{
    // These bytes do not come from the writer, so a layout mistake made the same way in the writer
    // and the loader would show here, where a round trip through both would pass.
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
    // Checked before loading, so a difference in the layout is reported as such and not as a
    // painting error.
    ASSERT_EQ(typed, spritefile::Write(s));

    CSprite sprite;
    ASSERT_EQ(0, Load(sprite, typed, {Image}));
    EXPECT_EQ(5, sprite.GetAnimDuration(0));
    sprite.PaintFrame(0, 100, 50, 0, 0, 0, 200);
    // The animation frame is flipped: its offset moves the hot spot, the frame module's offset
    // and the module's width are mirrored, and the source edges swap.
    sprite.PaintAFrame(0, 0, 100, 50, 0, 0, 0, 255);
    ASSERT_EQ(2u, Output.Draws.size());
    // The call's position (100, 50) plus the frame module's offset (3, -2) gives (103, 48), and
    // the module's 16 x 10 size gives the opposite corner.
    EXPECT_EQ(rect<int>(103, 48, 119, 58), Output.Draws[0].Destination);
    EXPECT_EQ(rect<int>(8, 4, 24, 14), Output.Draws[0].Source);
    EXPECT_EQ(Image.get(), Output.Draws[0].Texture);
    // The paint call's last argument replaces the fourth colour component; the other three come
    // from the sprite's own colour, white by default.
    EXPECT_EQ(SColor(255, 255, 255, 200), Output.Draws[0].Colour);
    // The offset (2, 1) moves the hot spot to (102, 51). The horizontal flip then mirrors the
    // frame module's offset and width: 102 - 3 - 16 = 83 to 99. Vertically nothing is mirrored, so
    // 51 - 2 = 49 to 59.
    EXPECT_EQ(rect<int>(83, 49, 99, 59), Output.Draws[1].Destination);
    EXPECT_EQ(rect<int>(24, 4, 8, 14), Output.Draws[1].Source);
}

// A flag acts on everything below the level where it is given. Frame 1's own frame module flag
// swaps the module's source edges but leaves the offset (5, 6) alone, while a flip from an
// animation frame or from the call also mirrors the offsets of the frame modules. Flips met on the
// way down toggle, so an even number of them leaves the source unswapped.
TEST_F(SpriteTest, FlagsCombineDownTheHierarchy)
{
    CSprite sprite;
    ASSERT_EQ(0, Load(sprite, spritefile::Write(Sample()), {Image}));
    // The fourth component, 40, must not reach the output: each call passes 9, and the records are
    // expected to hold (10, 20, 30, 9).
    sprite.m_color = SColor(10, 20, 30, 40);
    struct Case
    {
        const char* Name;
        std::function<void()> Paint;
        rect<int> Destination;
        rect<int> Source;
    };
    // In the last case the vertical flip mirrors both levels of offsets: the hyper module's 20
    // becomes -20, frame 0's -2 becomes +2, and the height 10 is taken off, giving -28 to -18. The
    // source's top and bottom change places, 14 and 4, while x stays as in the unflipped case.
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
        // Asserted, not expected, because the lines below read the first record and would index an
        // empty vector.
        ASSERT_EQ(1u, Output.Draws.size());
        EXPECT_EQ(c.Destination, Output.Draws[0].Destination);
        EXPECT_EQ(c.Source, Output.Draws[0].Source);
        EXPECT_EQ(SColor(10, 20, 30, 9), Output.Draws[0].Colour);
        EXPECT_TRUE(Output.Draws[0].Clipped);
        EXPECT_EQ(rect<int>(0, 0, g_ScreenW, g_ScreenH), Output.Draws[0].Clip);
    }
}

// A hyper frame module is followed only to a frame with a lower number, which rules out endless
// recursion. With target 2, frame 2 names itself and frame 3 names the empty frame 2; with target
// 3, frame 2 names a later frame and frame 3 names itself. The indices are in range, so the file
// loads, and the rule shows when painting and measuring.
TEST_F(SpriteTest, FramesNamingThemselvesOrLaterFramesPaintNothing)
{
    for (uint16_t target : {uint16_t(2), uint16_t(3)}) {
        SCOPED_TRACE(target);
        spritefile::Sprite s = Sample();
        spritefile::Frame extra;
        extra.count = 1;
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
        // The third box value is the width; a frame that paints nothing measures 0.
        EXPECT_EQ(0, box[2]);
    }
}

// References to earlier frames cannot loop, but they can multiply: a small file may ask for a huge
// number of modules. The loader has to refuse such files, as the painter would otherwise be busy
// for as long as the product takes.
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
    // With 255 copies, three frames paint 255^2 = 65025 modules, which is below 2^20 = 1048576,
    // while four frames would paint 255^3 = 16581375. The small number of frames in those cases
    // shows that the total counts, not the depth.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames of " + std::to_string(c.copies));
        spritefile::Sprite s = Sample();
        // The sample's frames, animations and rectangles refer to each other by index, so they go
        // together; its modules stay, because the first new frame module shows module 0.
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
            // Taken before the copies are appended, so it is the index that the first of them is
            // about to get.
            frame.first = uint16_t(s.fmodules.size());
            s.frames.push_back(frame);
            for (int i = 0; i < c.copies; ++i) {
                spritefile::FrameModule hyper;
                hyper.flags = 0x10;
                // Names the frame just before this one, so each reference is allowed by the
                // lower-number rule and only the total can cause a refusal.
                hyper.target = uint16_t(f - 1);
                s.fmodules.push_back(hyper);
            }
        }
        CSprite sprite;
        EXPECT_EQ(c.loads, Load(sprite, spritefile::Write(s), {Image}) == 0);
        // Painted for the smallest doubling case alone: 2^10 = 1024 draws confirm the formula,
        // while the case at the limit would record over a million.
        if (c.loads && c.frames == 11) {
            Output.Draws.clear();
            sprite.PaintFrame(10, 0, 0, 0, 0, 0, 255);
            EXPECT_EQ(1024u, Output.Draws.size());
        }
    }
}

// Out-of-range requests of many kinds against one sprite that loads. The file declares two images
// but only one texture is passed, which is no load error: painting from the slot without a texture
// draws nothing.
TEST_F(SpriteTest, ModuleTypesImageSlotsAndIndicesOutOfRange)
{
    spritefile::Sprite s = Sample();
    s.flags = 1;
    s.modules[1].type = 0x00;
    s.images = 2;
    CSprite sprite;
    ASSERT_EQ(0, Load(sprite, spritefile::Write(s), {Image}));
    CSprite::RectF uv;
    EXPECT_FALSE(sprite.GetModuleUV(1, uv, 0, -1));
    // The horizontal flip swaps the u edges: module 0 spans x 8 to 24, so the left edge gets 24 /
    // 64 and the right edge 8 / 64. The top stays 4 / 32.
    EXPECT_TRUE(sprite.GetModuleUV(0, uv, 0x01, -1));
    EXPECT_FLOAT_EQ(24.0f / 64, uv.UpperLeftCorner.X);
    EXPECT_FLOAT_EQ(8.0f / 64, uv.LowerRightCorner.X);
    EXPECT_FLOAT_EQ(4.0f / 32, uv.UpperLeftCorner.Y);
    sprite.PaintModule(1, 0, 0, 0, 255, -1);   // not an image module
    sprite.PaintModule(0, 0, 0, 0, 255, 1);    // slot 1 was not given
    sprite.PaintModule(0, 0, 0, 0, 255, 7);    // no such slot
    sprite.PaintModule(5, 0, 0, 0, 255, -1);   // no such module
    sprite.PaintFrame(9, 0, 0, 0, 0, 0, 255);  // no such frame
    // Frame 0 has a single frame module, so index 4 does not exist; in the next call, animation 1
    // has frames 0 to 2, so 3 is one too far.
    sprite.PaintFModule(0, 4, 0, 0, 0, 0, 0, 255, -1);
    sprite.PaintAFrame(1, 3, 0, 0, 0, 0, 0, 255);
    sprite.PaintAFrame(-1, 0, 0, 0, 0, 0, 0, 255);
    EXPECT_TRUE(Output.Draws.empty());
    EXPECT_EQ(0, sprite.GetAnimDuration(7));
    EXPECT_EQ(5, sprite.GetAnimDuration(1));
    EXPECT_EQ(1, sprite.GetFirstModule(1));
    EXPECT_EQ(-1, sprite.GetFirstModule(3));
    // The palette is locked after loading, so this call is ignored until the lock is taken off.
    // The unlocked call then stores 3 although the file declares two images: the setter keeps the
    // number, and painting copes with a slot that does not exist.
    sprite.SetPalette(3);
    EXPECT_EQ(0, sprite.GetPalette());
    sprite.SetPaletteLock(false);
    sprite.SetPalette(3);
    EXPECT_EQ(3, sprite.GetPalette());
}

// The rectangle queries and the painters have to give the same places, since a caller uses the
// former to find out where the latter draw. Each case therefore checks a hand-computed rectangle
// and then paints the same frame and compares two of its edges.
TEST_F(SpriteTest, RectangleQueriesMatchWhatIsPainted)
{
    CSprite sprite;
    ASSERT_EQ(0, Load(sprite, spritefile::Write(Sample()), {Image}));
    int16_t box[4];
    // The box holds x, y, width and height relative to the frame's origin. Through the hyper
    // module it is (10 + 3, 20 - 2) with module 0's size 16 x 10.
    sprite.GetFrameBox(2, box);
    EXPECT_EQ(13, box[0]);
    EXPECT_EQ(18, box[1]);
    EXPECT_EQ(16, box[2]);
    EXPECT_EQ(10, box[3]);
    struct Case
    {
        int Frame, Flags, Hx, Hy;
        CSprite::Rect16 Expected;
    };
    // The hot spot is subtracted from the position: 100 - 4 + 3 = 99 and 50 - 5 - 2 = 43. Flips
    // mirror around that point: horizontally 100 - 3 - 16 = 81 to 97, vertically 50 + 2 - 10 = 42
    // to 52.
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
        // The query received the hot spot as an argument, the painter gets it already taken off
        // the position; both must mean the same place.
        sprite.PaintFrame(c.Frame, 100 - c.Hx, 50 - c.Hy, c.Flags, 0, 0, 255);
        ASSERT_EQ(1u, Output.Draws.size());
        EXPECT_EQ(c.Expected.UpperLeftCorner.X, Output.Draws[0].Destination.UpperLeftCorner.X);
        EXPECT_EQ(c.Expected.LowerRightCorner.Y, Output.Draws[0].Destination.LowerRightCorner.Y);
    }
    // The animation rectangle covers what PaintAFrame paints.
    CSprite::Rect16 r;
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
    // SetClip takes x, y, width and height and stores corners. Scaled by 2 the call gives (20, 40)
    // to (20 + 60, 40 + 80); with the last argument true the values are taken as they are, giving
    // (10, 20) to (40, 60).
    CSprite::SetClip(10, 20, 30, 40, false);
    EXPECT_EQ(rect<int>(20, 40, 80, 120), CSprite::s_clipRect);
    CSprite::SetClip(10, 20, 30, 40, true);
    EXPECT_EQ(rect<int>(10, 20, 40, 60), CSprite::s_clipRect);

    CSprite sprite;
    ASSERT_EQ(0, Load(sprite, spritefile::Write(Sample()), {Image}));
    // The three paints differ only in how the factor 2 applies to a 16 x 10 module at (5, 6). By
    // default position and size double; with m_bPositionScale off neither does; with m_highRes set
    // the position doubles but the size stays, giving (10, 12) to (26, 22).
    sprite.PaintModule(0, 5, 6, 0, 255, -1);
    CSprite::m_bPositionScale = false;
    sprite.PaintModule(0, 5, 6, 0, 255, -1);
    // The switch is static, so it is turned on again before the next paint; otherwise the
    // m_highRes case would be measured without position scaling.
    CSprite::m_bPositionScale = true;
    sprite.m_highRes = 1;
    sprite.PaintModule(0, 5, 6, 0, 255, -1);
    ASSERT_EQ(3u, Output.Draws.size());
    EXPECT_EQ(rect<int>(10, 12, 42, 32), Output.Draws[0].Destination);
    EXPECT_EQ(rect<int>(10, 20, 40, 60), Output.Draws[0].Clip);
    EXPECT_EQ(rect<int>(5, 6, 21, 16), Output.Draws[1].Destination);
    EXPECT_EQ(rect<int>(10, 12, 26, 22), Output.Draws[2].Destination);

    CSprite::ResetClip();
    EXPECT_EQ(rect<int>(0, 0, g_ScreenW * 2, g_ScreenH * 2), CSprite::s_clipRect);
    Output.Draws.clear();
    // A plain rectangle goes out without texture, alpha or clip, but its corners are still
    // multiplied by the scale.
    CSprite::DrawRectangle(SColor(1, 2, 3, 4), rect<int>(1, 2, 3, 4));
    ASSERT_EQ(1u, Output.Draws.size());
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
    // Each pair makes the same call on both painters, with the flips, offsets and nesting already
    // checked for the screen, so the quads need no hand-computed numbers of their own.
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
        // A new node for each case, so vertex 0 belongs to the quad just added. The node counts as
        // uninitialised until its first quad arrives.
        CQuadsBufferSceneNode* node =
            new CQuadsBufferSceneNode(scene.Manager->getRootSceneNode(), 4, true);
        EXPECT_FALSE(node->isInit());
        c.Quads(node);
        EXPECT_TRUE(node->isInit());
        ASSERT_EQ(4u, node->getNumVertices());
        // A vertex is x, y, z, u, v and a four-byte colour, so corner 2 starts at float 12. For
        // the first case the screen rectangle is (7, 9) to (27, 21), and corner 0 stands at x = 7,
        // z = -21: screen y grows downwards and z upwards, hence the sign.
        const float* v = static_cast<const float*>(
            node->getVertexStreams()->getStream(vantry::video::EVA_POSITION)->Buffer->getData());
        // Corner 0 and corner 2 of the quad; 6 floats per 24-byte vertex.
        EXPECT_EQ(float(d.UpperLeftCorner.X), v[0]);
        EXPECT_EQ(-float(d.LowerRightCorner.Y), v[2]);
        EXPECT_EQ(float(d.LowerRightCorner.X), v[12]);
        EXPECT_EQ(-float(d.UpperLeftCorner.Y), v[14]);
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
    // Traced for frame 0 at (10, 10): left 2 * 13 = 26, bottom -(2 * 8 + 2 * 10) = -36, right 26 +
    // 32 = 58. Had the factor been applied once more on the way down, the position would come out
    // larger.
    EXPECT_EQ(2.0f * (10 + 3), v[0]);
    EXPECT_EQ(-2.0f * (10 - 2) - 2.0f * 10, v[2]);
    EXPECT_EQ(2.0f * (10 + 3) + 2.0f * 16, v[12]);

    // A null node, an unknown module and a frame naming a later frame add nothing.
    sprite.PaintModuleQuads(nullptr, 0, 0, 0, 0, 255, -1);
    // Emptied first, so that the count of 0 at the end speaks for the calls in between.
    node->removeAllQuads();
    sprite.PaintModuleQuads(node, 7, 0, 0, 0, 255, -1);
    sprite.PaintFrameQuads(node, 9, 0, 0, 0, 0, 0, 255);
    EXPECT_EQ(0u, node->getNumVertices());
}

// The sprite cache: device variants of file names, cache hits that read nothing, slots freed
// and reused, failed loads that leave nothing behind; sprite instances stepping animations.
namespace {

using menutest::CMemoryResources;

// Makes a tiny sprite for the cache and instance tests. Its module and frame module have no
// offsets, so a recorded position shows the caller's coordinates plus the animation frame's offset
// and nothing else.
std::vector<uint8_t> SmallSprite()
{
    spritefile::Sprite s;
    spritefile::Module m;
    m.width = 4;
    m.height = 4;
    s.modules.push_back(m);
    spritefile::FrameModule fm;
    s.fmodules.push_back(fm);
    spritefile::Frame f;
    f.count = 1;
    s.frames.push_back(f);
    // The same frame is stored twice: frames 0 and 1 look alike, and the tests tell them apart by
    // number.
    s.frames.push_back(f);
    // Animation 0: frame 0 for 2 ticks, frame 1 for 3 ticks, moved by (4, 0) then (10, 2).
    spritefile::AnimFrame a0;
    a0.frame = 0;
    a0.duration = 2;
    a0.x = 4;
    spritefile::AnimFrame a1;
    a1.frame = 1;
    a1.duration = 3;
    a1.x = 10;
    a1.y = 2;
    // Kept in an animation of its own, number 1, because a duration of 0 holds the animation on
    // that frame.
    spritefile::AnimFrame still;
    still.frame = 1;
    still.duration = 0;
    s.aframes = {a0, a1, still};
    spritefile::Anim anim;
    anim.count = 2;
    anim.first = 0;
    spritefile::Anim stillAnim;
    stillAnim.count = 1;
    stillAnim.first = 2;
    s.anims = {anim, stillAnim};
    return spritefile::Write(s);
}

// The manager picks file names by screen size and scale, so the fixture fixes them at 1024 x 600
// and scale 1, where the _p1000 variants are looked for, and restores the globals afterwards.
class SpriteManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedW = g_ScreenW;
        m_savedH = g_ScreenH;
        m_savedScale = m_scaleFactor;
        SetScreen(1024, 600, 1.0f);
    }
    void TearDown() override { SetScreen(m_savedW, m_savedH, m_savedScale); }
    static void SetScreen(int w, int h, float s)
    {
        g_ScreenW = w;
        g_ScreenH = h;
        m_scaleFactor = s;
    }
    int m_savedW = 0, m_savedH = 0;
    float m_savedScale = 1.0f;
};

TEST_F(SpriteManagerTest, VariantNamesFollowScreenAndScale)
{
    CMemoryResources r;
    CSpriteManager manager(&r);
    // Empty contents are enough, because choosing a name only asks whether the file exists.
    r.Files["ui_p1000.bsprite"] = {};
    r.Files["ui_highres.bsprite"] = {};
    r.Files["ui_zeus.bsprite"] = {};
    r.Files["noext_p1000"] = {};
    struct SCase
    {
        int w, h;
        float scale;
        const char* name;
        const char* expected;
        bool highRes;
    };
    // The suffix goes before the extension, or at the end of a name without one, and is used only
    // if such a file exists. Two rows give 854 x 480 pixels or about that: directly, and as 427 x
    // 240 at scale 2; both pick _zeus, but only the scaled one reports high resolution. Where the
    // variant is missing, the plain name comes back with the flag off, even at scale 2.
    const SCase cases[] = {
        {1024, 600, 1.0f, "ui.bsprite", "ui_p1000.bsprite", false},
        {1024, 600, 1.0f, "other.bsprite", "other.bsprite", false},
        {1024, 600, 1.0f, "noext", "noext_p1000", false},
        {854, 480, 1.0f, "ui.bsprite", "ui_zeus.bsprite", false},
        {640, 360, 2.0f, "ui.bsprite", "ui_highres.bsprite", true},
        {640, 360, 2.0f, "other.bsprite", "other.bsprite", false},
        {427, 240, 2.0f, "ui.bsprite", "ui_zeus.bsprite", true},
        {1280, 720, 1.0f, "ui.bsprite", "ui.bsprite", false},
    };
    for (const SCase& c : cases) {
        SetScreen(c.w, c.h, c.scale);
        std::string file;
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails.
        bool highRes = !c.highRes;
        manager.GetSpriteFilename(c.name, file, highRes);
        EXPECT_EQ(file, c.expected) << c.w << "x" << c.h << " " << c.name;
        EXPECT_EQ(highRes, c.highRes) << c.w << "x" << c.h << " " << c.name;
    }
    // Both outputs start with other values, so the null name has to clear them and not merely
    // return.
    std::string file = "x";
    bool highRes = true;
    manager.GetSpriteFilename(nullptr, file, highRes);
    EXPECT_TRUE(file.empty());
    EXPECT_FALSE(highRes);
}

TEST_F(SpriteManagerTest, LoadsVariantOnceAndReusesFreedSlots)
{
    CMemoryResources r;
    CSpriteManager manager(&r);
    r.Files["interface.bsprite"] = SmallSprite();
    r.Files["interface_p1000.bsprite"] = SmallSprite();
    r.AddTexture("interface.tga");
    ASSERT_EQ(manager.LoadSprite("interface.bsprite", "interface.tga", false), 1);
    ASSERT_EQ(r.Opened.size(), 1u);
    EXPECT_EQ(r.Opened[0], "interface_p1000.bsprite");
    // The slot is filed under the name that was asked for, not under the variant that was opened;
    // callers thus need not know which variant the screen selected.
    const int slot = manager.GetIndexByName("interface.bsprite");
    EXPECT_GE(slot, 0);
    EXPECT_NE(manager.GetSprite("interface.bsprite"), nullptr);
    EXPECT_EQ(manager.GetSprite("interface_p1000.bsprite"), nullptr);
    EXPECT_EQ(r.Textures["interface.tga"]->getMinFilter(), vantry::video::ETFT_NEAREST);

    EXPECT_EQ(manager.LoadSprite("interface.bsprite", "interface.tga", false), 1);
    EXPECT_EQ(r.Opens, 1) << "a cached sprite reads no file";

    // A second sprite occupies another slot before the first is freed, so finding the first name
    // in its old slot again shows that the gap is reused and not the next unused place.
    r.Files["second.bsprite"] = SmallSprite();
    ASSERT_EQ(manager.LoadSprite("second.bsprite", "interface.tga", false), 1);
    manager.UnloadSprite("interface.bsprite");
    manager.UnloadSprite("unknown.bsprite");
    EXPECT_EQ(manager.GetIndexByName("interface.bsprite"), -1);
    // With the variant gone, the reload has to fall back to the plain file. This also shows that
    // unloading really dropped the cached sprite, since a cache hit would open nothing.
    r.Files.erase("interface_p1000.bsprite");
    ASSERT_EQ(manager.LoadSprite("interface.bsprite", "interface.tga", false), 1);
    EXPECT_EQ(r.Opened.back(), "interface.bsprite") << "without the variant the plain file";
    EXPECT_EQ(manager.GetIndexByName("interface.bsprite"), slot);
    EXPECT_EQ(manager.GetSlotCount(), 32);
}

// The codes tell where a load stopped: -1 for a missing sprite file or a null name, -2 for an
// image that is not found, -3 for contents that the sprite loader refuses. Whichever step fails,
// the name must not stay in the cache, or a later load would take it for a finished sprite.
TEST_F(SpriteManagerTest, FailedLoadsLeaveNoSlot)
{
    CMemoryResources r;
    CSpriteManager manager(&r);
    r.Files["good.bsprite"] = SmallSprite();
    std::vector<uint8_t> bad = SmallSprite();
    // One byte short, which fails the loader's length check.
    bad.pop_back();
    r.Files["bad.bsprite"] = bad;
    r.AddTexture("a.tga");
    r.AddTexture("b_p1000.tga");
    EXPECT_EQ(manager.LoadSprite("missing.bsprite", "a.tga", false), -1);
    EXPECT_EQ(manager.LoadSprite("good.bsprite", "none.tga", false), -2);
    EXPECT_EQ(manager.LoadSprite("good.bsprite", std::vector<const char*>{"a.tga", "b.tga"},
                                 false),
              1)
        << "the variant image name is found";
    // Unloaded so that the next call really loads; as a cached sprite it would return 1 without
    // looking at the missing image.
    manager.UnloadSprite("good.bsprite");
    EXPECT_EQ(manager.LoadSprite("good.bsprite", std::vector<const char*>{"a.tga", "c.tga"},
                                 false),
              -2);
    EXPECT_EQ(manager.LoadSprite("bad.bsprite", "a.tga", true), -3);
    EXPECT_EQ(manager.LoadSprite(nullptr, "a.tga", false), -1);
    for (const char* n : {"missing.bsprite", "good.bsprite", "bad.bsprite"})
        EXPECT_EQ(manager.GetIndexByName(n), -1) << n;
    EXPECT_EQ(manager.GetIndexByName(nullptr), -1);
    EXPECT_EQ(CSpriteManager::Singleton, &manager);
}

// Asks for fonts by their Latin names while the language changes. In languages 5 to 7 the lookup
// goes to that language's fonts and accepts another loaded size when the wanted one is absent. It
// does not return to the Latin font: in language 7 nothing suitable is loaded, so even the loaded
// menu_font_sm.bsprite is reported as missing.
TEST_F(SpriteManagerTest, FontsAreFoundUnderTheLanguagesNames)
{
    CMemoryResources r;
    CSpriteManager manager(&r);
    ASSERT_EQ(menutest::LoadTestFont(manager, r, "menu_font_sm.bsprite"), 1);
    ASSERT_EQ(menutest::LoadTestFont(manager, r, "font_japanese_sm.bsprite"), 1);
    ASSERT_EQ(menutest::LoadTestFont(manager, r, "font_korean_big.bsprite"), 1);
    CFont::SetLanguageOverride(0);
    EXPECT_EQ(manager.GetFont("menu_font_sm.bsprite"), manager.GetSprite("menu_font_sm.bsprite"));
    CFont::SetLanguageOverride(5);
    EXPECT_EQ(manager.GetFont("menu_font_big.bsprite"),
              manager.GetSprite("font_japanese_sm.bsprite"))
        << "the big Japanese font is not loaded: the small one";
    EXPECT_TRUE(manager.ExistsFont("menu_font_medium.bsprite"));
    CFont::SetLanguageOverride(6);
    EXPECT_EQ(manager.GetFont("anything.bsprite"), manager.GetSprite("font_korean_big.bsprite"));
    CFont::SetLanguageOverride(7);
    EXPECT_FALSE(manager.ExistsFont("menu_font_sm.bsprite"));
    EXPECT_EQ(FontNameForLanguage("hud.bsprite", 7), std::string("hud.bsprite"));
    // The override is static, and -1 takes it off again for the tests that follow.
    CFont::SetLanguageOverride(-1);
}

TEST_F(SpriteManagerTest, InstancesStepAnimations)
{
    CMemoryResources r;
    CSpriteManager manager(&r);
    r.Files["s.bsprite"] = SmallSprite();
    r.AddTexture("s.tga");
    ASSERT_EQ(manager.LoadSprite("s.bsprite", "s.tga", false), 1);
    CSprite* sprite = manager.GetSprite("s.bsprite");

    CSpriteInstance once(100, 50, sprite);
    // Ticks: frame 0 twice, frame 1 three times; the last tick holds.
    const int frames[] = {0, 1, 1, 1, 1, 1};
    // The first update moves the tick from 0 to 1 within frame 0, the second reaches the duration
    // 2 and enters frame 1, and two more bring its tick to 2. Without the loop flag it stays
    // there, at duration - 1, which is why the last two updates change nothing.
    for (int f : frames) {
        once.Update();
        EXPECT_EQ(once.GetCurrentFrame(), f);
    }
    EXPECT_TRUE(once.IsAnimEnded());
    EXPECT_EQ(once.m_tick, 2);

    CSpriteInstance looping(0, 0, sprite);
    looping.m_flags = CSpriteInstance::FLAG_LOOP | CSpriteInstance::FLAG_ANIM_OFFSET;
    looping.SetAnim(1);
    looping.SetAnim(0);
    EXPECT_EQ(looping.m_x, 4) << "the first animation frame's offset applies at once";
    for (int i = 0; i < 2; ++i)
        looping.Update();
    // Within one pass an animation frame's offset replaces the previous one: 10, not 4 + 10. On
    // wrapping, the position reached becomes the new base, so the first frame's offset gives 10 +
    // 4 = 14 below.
    EXPECT_EQ(looping.m_x, 10);
    EXPECT_EQ(looping.m_y, 2);
    for (int i = 0; i < 3; ++i)
        looping.Update();
    EXPECT_EQ(looping.GetCurrentFrame(), 0) << "looping wraps to the first frame";
    EXPECT_EQ(looping.m_x, 14) << "offsets start again from the wrapped position";

    CSpriteInstance still(0, 0, sprite);
    still.SetAnim(1);
    for (int i = 0; i < 10; ++i)
        still.Update();
    EXPECT_EQ(still.m_aframe, 0);
    EXPECT_EQ(still.m_tick, 0) << "a frame of duration 0 never advances";

    CSpriteInstance frozen(0, 0, sprite);
    frozen.m_flags = CSpriteInstance::FLAG_FROZEN_A;
    frozen.Update();
    EXPECT_EQ(frozen.m_tick, 0);
    // An instance without a sprite reports frame -1, and updating or painting it does nothing.
    CSpriteInstance empty;
    EXPECT_EQ(empty.GetCurrentFrame(), -1);
    empty.Update();
    empty.Paint();
}

// The same instance paints three kinds of things depending on its fields. With a tick of 0 or more
// it plays an animation. With tick -1, m_anim names a module, and if m_anim is -1 too, m_aframe
// names a frame. In the last two cases no animation offset is added, so x equals the argument.
TEST_F(SpriteManagerTest, InstancePaintsAnimationModuleOrFrame)
{
    CMemoryResources r;
    CSpriteManager manager(&r);
    r.Files["s.bsprite"] = SmallSprite();
    r.AddTexture("s.tga");
    ASSERT_EQ(manager.LoadSprite("s.bsprite", "s.tga", false), 1);
    menutest::CRecordingOutput out;
    CSpriteInstance i(10, 20, manager.GetSprite("s.bsprite"));
    i.Paint();
    ASSERT_EQ(out.Draws.size(), 1u);
    EXPECT_EQ(out.Draws[0].Destination.UpperLeftCorner.X, 10 + 4) << "animation frame offset";
    i.m_tick = -1;
    i.m_anim = 0;
    i.PaintAnimOnScreen(1, 2, 255);
    EXPECT_EQ(out.Draws.back().Destination.UpperLeftCorner.X, 1) << "a module";
    i.m_anim = -1;
    i.m_aframe = 1;
    i.PaintAnimOnScreen(3, 4, 255);
    EXPECT_EQ(out.Draws.back().Destination.UpperLeftCorner.X, 3) << "a frame";
    EXPECT_EQ(out.Draws.size(), 3u);
}

} // namespace

// Fonts: UTF-8 decoding, glyph lookup in the character tables, measuring, drawing with anchors,
// palette escapes and accent folding, width-limited drawing and word wrap, on a font whose
// glyph widths are fixed (MenusTestSupport.h), and a real face rasterised by the font writer.
namespace {

using menutest::CRecordingOutput;
using menutest::GlyphOfDraw;

// Fixture with two Latin fonts whose glyphs have known widths, so each position can be added up by
// hand. A new font is loaded for every test, which lets a test change the line spacing or the
// palette lock without putting it back.
class FontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the fonts are fetched, because GetFont chooses the font by the current
        // language.
        CFont::SetLanguageOverride(0);
        // Three images serve as three palettes; the palette test tells them apart by texture.
        ASSERT_EQ(menutest::LoadTestFont(m_manager, m_resources, "menu_font_big.bsprite", 3), 1);
        ASSERT_EQ(menutest::LoadTestFont(m_manager, m_resources, "menu_font_sm.bsprite"), 1);
        m_font = m_manager.GetFont("menu_font_big.bsprite");
        ASSERT_NE(m_font, nullptr);
    }
    void TearDown() override { CFont::SetLanguageOverride(-1); }

    // Turns the recorded draws back into glyph numbers, which are positions in the language's
    // character table: 26 is A, 27 is B and 0 is the space.
    std::vector<int> Glyphs() const
    {
        std::vector<int> g;
        for (const menutest::SDraw& d : m_out.Draws)
            g.push_back(GlyphOfDraw(d));
        return g;
    }
    std::vector<int> Xs() const
    {
        std::vector<int> x;
        for (const menutest::SDraw& d : m_out.Draws)
            x.push_back(d.Destination.UpperLeftCorner.X);
        return x;
    }

    CMemoryResources m_resources;
    CSpriteManager m_manager{&m_resources};
    CRecordingOutput m_out;
    CFont* m_font = nullptr;
};

// A glyph's number is its code point's position in the table, and the font files follow the same
// order, so a changed entry would shift the glyphs after it. The table leaves out some ASCII
// characters: A is 33 places after the space in ASCII but stands at 26, and | would be at 92 but
// stands at 80.
TEST(FontTables, SizesOrderAndKnownGlyphs)
{
    struct STable
    {
        int language;
        int size;
    };
    for (STable t : {STable{0, 138}, STable{5, 1432}, STable{6, 952}, STable{7, 2439}}) {
        int size = 0;
        const uint32_t* table = CharacterMapForLanguage(t.language, size);
        ASSERT_EQ(size, t.size);
        // The strict comparison rules out duplicates as well as wrong order.
        for (int i = 1; i < size; ++i)
            ASSERT_LT(table[i - 1], table[i]) << "language " << t.language << " at " << i;
        EXPECT_EQ(table[0], 0x20u);
        EXPECT_EQ(table[80], uint32_t('|')) << "the 81 Basic Latin code points come first";
        EXPECT_EQ(table[12], uint32_t('0'));
        EXPECT_EQ(table[26], uint32_t('A'));
        EXPECT_EQ(table[54], uint32_t('a'));
    }
    EXPECT_EQ(__CHARACTERS_MAP[137], 0x221Eu);
    EXPECT_EQ(g__CH_CHARACTERS_MAP_SIZE, 2439);
}

TEST(FontDecoding, NextCharNeverPassesTheTerminator)
{
    struct SCase
    {
        const char* text;
        int code;
        int advance;
    };
    // Broken sequences give U+FFFD and consume only the bytes that belonged to them: a lone lead
    // byte 1, a three-byte sequence cut after its second byte 2. The terminator is thus left for
    // the next call. A whole sequence joins its payload bits: C3 89 is (3 << 6) | 9 = 0xC9.
    const SCase cases[] = {
        {"A", 'A', 1},
        {"\xC3\x89", 0xC9, 2},
        {"\xE2\x80\xA6", 0x2026, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xC3", 0xFFFD, 1},
        {"\xE2\x80", 0xFFFD, 2},
        {"\xFF", 0xFFFD, 1},
        {"\x80", 0xFFFD, 1},
        {"", 0, 1},
    };
    for (const SCase& c : cases) {
        int pos = 0;
        EXPECT_EQ(CFont::NextChar(c.text, &pos), c.code) << c.text;
        EXPECT_EQ(pos, c.advance) << c.text;
        // An empty text is the exception: its terminator is itself returned as code 0 and counted,
        // so the position may end one past the length.
        EXPECT_LE(pos, int(std::strlen(c.text)) + (c.text[0] == 0 ? 1 : 0));
    }
    EXPECT_TRUE(CFont::IsCharacterSupported('@'));
    EXPECT_FALSE(CFont::IsCharacterSupported('!'));
    EXPECT_FALSE(CFont::IsCharacterSupported(0x100));
}

TEST_F(FontTest, MeasuresLinesWithAndWithoutTheTerminator)
{
    struct SCase
    {
        const char* text;
        int start, end;
        int lines, width;
        std::vector<int> widths;
    };
    // Advances: A 8, B 7, | 3, space 5; a line ended by a break or the terminator loses the
    // base spacing (1).
    const SCase cases[] = {
        {"A|B", 0, 0x10000, 1, 17, {17}},
        {"AB", 0, 2, 1, 15, {15}},
        {"AB", 0, 0x10000, 1, 14, {14}},
        {"AB\n", 0, 0x10000, 2, 14, {14, 0}},
        {"AB\nA", 0, 0x10000, 2, 14, {14, 7}},
        {"AB\nA", 0, 4, 1, 14, {14}},
        {"\x01\x02" "A", 0, 0x10000, 1, 7, {7}},
        {"A\x01", 0, 0x10000, 1, 8, {8}},
        {"", 0, 0x10000, 1, 0, {0}},
        {"AB", 1, 0x10000, 1, 6, {6}},
        {"AB", 9, 0x10000, 1, 0, {0}}, // a start past the text stops at its terminator
    };
    // Traces: A|B is 8 + 3 + 7 - 1 = 17. AB up to index 2 stops before the terminator and keeps
    // the spacing, 15; read to the terminator it is 14. AB, a break and A with end 4 count as one
    // line, because the second reaches neither a break nor the terminator. A palette escape with
    // its argument adds no width.
    for (const SCase& c : cases) {
        // Filled with -1, which is no possible width, so a line that was never written is noticed.
        int widths[4] = {-1, -1, -1, -1};
        int w = -1, h = -1;
        EXPECT_EQ(m_font->GetStringSize(c.text, &w, &h, c.start, c.end, widths), c.lines)
            << c.text;
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.lines * 10) << c.text;
        for (size_t i = 0; i < c.widths.size(); ++i)
            EXPECT_EQ(widths[i], c.widths[i]) << c.text << " line " << i;
    }
    m_font->m_lineSpacing = 4;
    int h = 0;
    m_font->GetStringSize("A\nB", nullptr, &h, nullptr);
    // The spacing stands between lines, not after the last: two lines of 10 + 4, less the final 4,
    // make 24.
    EXPECT_EQ(h, 2 * 14 - 4);
}

TEST_F(FontTest, DrawsSkippingBreakHintsAndReturnsThePen)
{
    EXPECT_EQ(m_font->DrawString(nullptr, 0, 0, 0), -1);
    // The break hint is 3 wide when measured but takes no room when drawn, so B follows directly
    // at 100 + 8 = 108. The returned pen packs y in the upper 16 bits and x in the lower ones; x
    // is 108 + 7 = 115, with the last glyph's spacing still included.
    const int pen = m_font->DrawString("A|B", 100, 50, 0);
    EXPECT_EQ(Glyphs(), (std::vector<int>{26, 27}));
    EXPECT_EQ(Xs(), (std::vector<int>{100, 108}));
    EXPECT_EQ(pen, (50 << 16) | 115);
    m_out.Draws.clear();
    // Starting at -3, the pen ends at -3 + 8 = 5. The mask keeps x within its 16 bits so that it
    // cannot disturb the y half.
    EXPECT_EQ(m_font->DrawString("A", -3, 2, 0), int((2u << 16) | uint32_t(5 & 0xFFFF)));
    // A start past the text draws nothing and reads nothing beyond it.
    m_out.Draws.clear();
    const std::string text("AB");
    EXPECT_EQ(m_font->DrawString(text.c_str(), 7, 3, 0, 255, 40, 0x10000, nullptr), (3 << 16) | 7);
    EXPECT_TRUE(m_out.Draws.empty());
}

// The low two bits shift each line by its own width, the 0x30 bits shift the whole block by its
// height of 20. Right takes 14 or 7 off x; centre takes half, rounded down, so the second line
// starts at 100 - 3 = 97. Both bits of a pair set add up: 100 - 14 - 7 = 79 and 50 - 20 - 10 = 20.
TEST_F(FontTest, AnchorsEachLine)
{
    struct SCase
    {
        int anchor;
        std::vector<int> xs;
        int firstY;
    };
    // Line widths 14 and 7, height 20.
    const SCase cases[] = {
        {0x00, {100, 108, 100}, 50},
        {0x02, {86, 94, 93}, 50},
        {0x01, {93, 101, 97}, 50},
        {0x03, {79, 87, 90}, 50},
        {0x20, {100, 108, 100}, 30},
        {0x10, {100, 108, 100}, 40},
        {0x30, {100, 108, 100}, 20},
    };
    for (const SCase& c : cases) {
        m_out.Draws.clear();
        m_font->DrawString("AB\nA", 100, 50, c.anchor);
        EXPECT_EQ(Xs(), c.xs) << "anchor " << c.anchor;
        ASSERT_EQ(m_out.Draws.size(), 3u);
        EXPECT_EQ(m_out.Draws[0].Destination.UpperLeftCorner.Y, c.firstY) << c.anchor;
        EXPECT_EQ(m_out.Draws[2].Destination.UpperLeftCorner.Y, c.firstY + 10) << c.anchor;
    }
}

TEST_F(FontTest, PaletteEscapesSelectImagesAndRestore)
{
    // A sprite's palette starts locked: escapes change nothing.
    m_font->DrawString("\x01\x02" "A", 0, 0, 0);
    EXPECT_EQ(m_out.Draws.at(0).Texture, m_resources.Textures["menu_font_big.bsprite0.tga"].get());
    m_out.Draws.clear();
    m_font->SetPaletteLock(false);
    // An escape is byte 1 followed by the palette number. The literals are split because a
    // hexadecimal escape in C++ takes every hex digit that follows: written together, \x02A would
    // become one character. The last argument, B, is an extra character drawn after the text.
    m_font->DrawString("\x01\x02" "A\x01\x01" "B\x01\xFF" "A", 0, 0, 0, 255, 0, 0x10000, "B");
    ASSERT_EQ(m_out.Draws.size(), 4u);
    const auto* image0 = m_resources.Textures["menu_font_big.bsprite0.tga"].get();
    const auto* image1 = m_resources.Textures["menu_font_big.bsprite1.tga"].get();
    const auto* image2 = m_resources.Textures["menu_font_big.bsprite2.tga"].get();
    EXPECT_EQ(m_out.Draws[0].Texture, image2);
    EXPECT_EQ(m_out.Draws[1].Texture, image1);
    EXPECT_EQ(m_out.Draws[2].Texture, image0) << "0xFF restores the palette before the text";
    EXPECT_EQ(m_out.Draws[3].Texture, image0);
    EXPECT_EQ(GlyphOfDraw(m_out.Draws[3]), 27) << "the trailing character";
    EXPECT_EQ(m_font->GetPalette(), 0);
    // -1 means that no palette is waiting to be restored; a leftover value would make a later
    // restore pick a stale palette.
    EXPECT_EQ(m_font->m_savedPalette, -1);
    m_out.Draws.clear();
    m_font->DrawString("\x01\x02" "A", 0, 0, 0);
    EXPECT_EQ(m_font->GetPalette(), 0) << "a palette left set is restored at the end";
    // The text ends right after the escape byte, so there is no palette number to read; the call
    // must stop at the terminator and leave the palette as it was.
    m_font->DrawString("A\x01", 0, 0, 0);
    m_font->DrawString("\x01\xFF" "A", 0, 0, 0);
    EXPECT_EQ(m_font->GetPalette(), 0) << "a restore without an escape before it changes nothing";
}

TEST_F(FontTest, FrenchFoldsAccentsExceptSmallLettersOfTheSmallFont)
{
    CFont::SetLanguageOverride(1);
    // Letters are consecutive in the table from A at 26 and a at 54, so E and e lie 4 further on.
    const int E = 26 + 4, e = 54 + 4;
    m_font->DrawString("\xC3\x89\xC3\xA9\xC3\x82", 0, 0, 0);
    EXPECT_EQ(m_font->GetCharacterFModule(0xC2), 0) << "kept, and not in the Latin table";
    // Language 1 draws É and é as plain letters, while Â is left as it is. Having no entry in the
    // table, Â gets glyph 0, the space. The small font below folds É too but keeps é, and under
    // language 0 nothing is folded.
    EXPECT_EQ(Glyphs(), (std::vector<int>{E, e, 0}));
    m_out.Draws.clear();
    CFont* small = m_manager.GetFont("menu_font_sm.bsprite");
    small->DrawString("\xC3\x89\xC3\xA9", 0, 0, 0);
    EXPECT_EQ(Glyphs(), (std::vector<int>{E, small->GetCharacterFModule(0xE9)}));
    CFont::SetLanguageOverride(0);
    m_out.Draws.clear();
    m_font->DrawString("\xC3\x89", 0, 0, 0);
    EXPECT_EQ(Glyphs(), (std::vector<int>{m_font->GetCharacterFModule(0xC9)}));
}

TEST_F(FontTest, LimitedWidthCutsWithAnEllipsis)
{
    // Units: A 8, "." 6 (ellipsis 18).
    const int dot = m_font->GetCharacterFModule('.');
    // Five times 8 is 40, which just fits. With 30, the ellipsis needs 18 of it and leaves 12: one
    // A fits, a second would need 16.
    m_font->DrawStringLimitWidth("AAAAA", 0, 0, 0, 40, 255, 0, 0x10000, nullptr);
    EXPECT_EQ(Glyphs(), (std::vector<int>{26, 26, 26, 26, 26}));
    m_out.Draws.clear();
    m_font->DrawStringLimitWidth("AAAAA", 0, 0, 0, 30, 255, 0, 0x10000, nullptr);
    EXPECT_EQ(Glyphs(), (std::vector<int>{26, dot, dot, dot}));
    m_out.Draws.clear();
    // The second line is far too wide, but only the first is measured and drawn; at about 15 it
    // fits, so no ellipsis appears.
    m_font->DrawStringLimitWidth("AB\nAAAAAAAAAA", 0, 0, 0, 30, 255, 0, 0x10000, nullptr);
    EXPECT_EQ(Glyphs(), (std::vector<int>{26, 27})) << "the first line only";
    EXPECT_EQ(m_font->DrawStringLimitWidth(nullptr, 0, 0, 0, 30, 255, 0, 10, nullptr), -1);
}

TEST_F(FontTest, SplitsWordsWithoutSeparatingPunctuation)
{
    struct SCase
    {
        const char* text;
        int maxWidth;
        const char* expected;
    };
    // A word wider than the limit stays whole on its own line. A break hint turns into a line
    // break when the line is too long, breaks already in the text are kept, and trailing spaces
    // are dropped. In the first row AA AA needs 37 of 30, so the break comes before the second AA,
    // which keeps the question mark with it.
    const SCase cases[] = {
        {"AA AA ?", 30, "AA\nAA ?"},
        {"AA AA !", 100, "AA AA !"},
        {"AAAAAAAA", 10, "AAAAAAAA"},
        {"AA AAAAAAAA AA", 20, "AA\nAAAAAAAA\nAA"},
        {"AA|AA", 20, "AA\nAA"},
        {"AA\nAA AA", 30, "AA\nAA\nAA"},
        {"AA   ", 30, "AA"},
        {"", 30, ""},
    };
    for (const SCase& c : cases) {
        char out[64];
        // Filled with x, so a result without its terminator would show as extra characters and not
        // pass by luck.
        std::memset(out, 'x', sizeof(out));
        m_font->SplitText(c.text, out, int(sizeof(out)), c.maxWidth, ' ');
        EXPECT_STREQ(out, c.expected) << c.text;
    }
    // The capacity includes the terminator: three letters and the zero fill it, although the width
    // of 100 would allow all seven.
    char small[4];
    m_font->SplitText("AAAAAAA", small, 4, 100, ' ');
    EXPECT_STREQ(small, "AAA") << "cut at the capacity";
}

TEST_F(FontTest, KoreanWrapsCharacterByCharacter)
{
    // The font was fetched in SetUp and stays the same object; the switch changes the character
    // table and the wrapping rule.
    CFont::SetLanguageOverride(6);
    // Hangul syllables lie past the test font's glyphs: each advances by the spacing (1).
    const char* text = "\xEA\xB0\x80\xEA\xB0\x81\xEA\xB0\x82\xEA\xB0\x83";
    char out[64];
    m_font->SplitText(text, out, int(sizeof(out)), 2, ' ');
    // Two syllables of advance 1 fill the width of 2, and the break falls between characters
    // although the text has no space or hint.
    EXPECT_STREQ(out, "\xEA\xB0\x80\xEA\xB0\x81\n\xEA\xB0\x82\xEA\xB0\x83");
    EXPECT_EQ(m_font->GetCharacterFModule(0xAC00), 81 + 13 + 7 + 1 + 4 + 71 + 76);
}

TEST_F(FontTest, MoreThanTheLineTableStillDraws)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "A\n";
    // Exactly as large as the font's own limit, so line widths beyond it must not be stored, while
    // the returned count still covers all lines: 300 breaks make 301 lines, the last one empty.
    int widths[CFont::MAX_LINES];
    EXPECT_EQ(m_font->GetStringSize(text.c_str(), nullptr, nullptr, widths), 301);
    m_font->DrawString(text.c_str(), 500, 0, CFont::ANCHOR_RIGHT);
    ASSERT_EQ(m_out.Draws.size(), 300u);
    // A line of one A is 8 - 1 = 7 wide, so right anchoring starts it at 500 - 7. A line without a
    // stored width has nothing to be shifted by and starts at 500.
    EXPECT_EQ(m_out.Draws[0].Destination.UpperLeftCorner.X, 493);
    EXPECT_EQ(m_out.Draws[299].Destination.UpperLeftCorner.X, 500) << "past the table: unanchored";
}

// The Japanese, Korean and Chinese fonts are rasterised from the face the sample data uses, in
// the order of the language's table: every code point of the three tables has a glyph there
// (one without would be drawn as the face's empty glyph), and each font holds one frame module
// per table entry.
TEST(FontWriter, AsianTablesHaveTheirGlyphsInTheFace)
{
    std::vector<uint8_t> ttf;
    ASSERT_TRUE(fontfile::ReadFile("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", ttf))
        << "fonts-wqy-microhei is installed by the set-up";
    for (int language : {5, 6, 7}) {
        int size = 0;
        const uint32_t* table = CharacterMapForLanguage(language, size);
        // The small pixel height and wide atlas keep thousands of glyphs in one picture; the
        // language 7 table alone has 2439.
        fontfile::Options options;
        options.PixelHeight = 12.0f;
        options.AtlasWidth = 2048;
        fontfile::Font font;
        std::string error;
        ASSERT_TRUE(fontfile::Rasterise(ttf, table, size, options, font, error)) << error;
        // A character missing from the face is counted here instead of failing the call, so
        // success alone would not reveal it.
        EXPECT_EQ(0, font.MissingGlyphs) << "language " << language;
        EXPECT_EQ(size_t(size), font.Sprite.fmodules.size()) << "language " << language;
    }
}

TEST(FontWriter, RasterisedFaceLoadsAndMeasures)
{
    std::vector<uint8_t> ttf;
    ASSERT_TRUE(fontfile::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ttf))
        << "fonts-dejavu-core is installed by the set-up";
    fontfile::Options options;
    fontfile::Font font;
    std::string error;
    ASSERT_TRUE(fontfile::Rasterise(ttf, __CHARACTERS_MAP, g__CHARACTERS_MAP_SIZE, options, font,
                                    error));
    EXPECT_EQ(font.MissingGlyphs, 0);
    std::string garbageError;
    fontfile::Font garbage;
    // Sixty-four equal bytes are no font face; the rasteriser has to return false for them and not
    // read on as if they were.
    EXPECT_FALSE(fontfile::Rasterise(std::vector<uint8_t>(64, 7), __CHARACTERS_MAP, 3, options,
                                     garbage, garbageError));
    CMemoryResources r;
    CSpriteManager manager(&r);
    r.Files["f.bsprite"] = fontfile::SpriteBytes(font);
    // The texture is made with the atlas's real size, because the modules' rectangles refer to
    // pixels of that atlas.
    r.AddTexture("f.tga", font.Width, font.Height);
    // Passing true as the last argument creates the sprite as a CFont, which the cast on the next
    // line relies on.
    ASSERT_EQ(manager.LoadSprite("f.bsprite", "f.tga", true), 1);
    CFont* f = dynamic_cast<CFont*>(manager.GetSprite("f.bsprite"));
    ASSERT_NE(f, nullptr);
    // The font's modules follow the Latin table it was rasterised from, so the language must
    // select that same table or the texts would be measured with other glyphs.
    CFont::SetLanguageOverride(0);
    int wi = 0, wl = 0, wW = 0;
    f->GetStringSize("i", &wi, nullptr, nullptr);
    f->GetStringSize("l", &wl, nullptr, nullptr);
    f->GetStringSize("W", &wW, nullptr, nullptr);
    EXPECT_GT(wW, 2 * wi) << "a proportional face";
    // The line height is taken from the first module, so the font writer's module 0 decides the
    // spacing of all lines.
    EXPECT_EQ(f->GetLineHeight(), font.Sprite.modules[0].height);
    EXPECT_GE(f->GetLineHeight(), 16);
    const std::vector<uint8_t> tga = fontfile::TgaBytes(font);
    // An uncompressed TGA picture: an 18-byte header and four bytes for each pixel.
    EXPECT_EQ(tga.size(), size_t(18 + 4 * font.Width * font.Height));
    CFont::SetLanguageOverride(-1);
}

} // namespace

// The glyph scene node (its quad layout, colour, registration and drawing with its own depth
// test) and the two other text painters: quads of a textured-quads node and one glyph node per
// character, both laid out exactly where the screen painter draws the same text.
namespace {

struct SVertex
{
    float X, Y, Z, U, V;
    video::SColor Colour;
};

// Copies raw vertex memory into readable records: five floats, then the colour at byte 20, with 24
// bytes per vertex. If the vertex layout changes, these offsets must change with it. Copying by
// memcpy makes no demand on the buffer's alignment.
std::vector<SVertex> Vertices(const void* data, int count)
{
    std::vector<SVertex> out;
    const u8* b = static_cast<const u8*>(data);
    for (int i = 0; i < count; ++i) {
        SVertex v;
        float f[5];
        std::memcpy(f, b + 24 * i, sizeof f);
        v.X = f[0];
        v.Y = f[1];
        v.Z = f[2];
        v.U = f[3];
        v.V = f[4];
        std::memcpy(&v.Colour, b + 24 * i + 20, 4);
        out.push_back(v);
    }
    return out;
}

// A target driver that keeps a depth-test switch and notes it at each draw.
class CDepthDriver : public test::CTargetDriver
{
public:
    bool getDepthTestEnable() const override { return DepthTest; }
    void setDepthTestEnable(bool on) override { DepthTest = on; }
    void drawImpl(const intrusive_ptr<const video::CVertexStreams>& streams,
                  const video::CPrimitiveStream& primitives, video::CDriverBinding** b) override
    {
        // Noted before the base class records the draw, so entry i here belongs to entry i of
        // Draws.
        DepthAtDraw.push_back(DepthTest);
        CTargetDriver::drawImpl(streams, primitives, b);
    }
    bool DepthTest = true;
    std::vector<bool> DepthAtDraw;
};

struct GlyphNodeTest : ::testing::Test
{
    // The comma expression makes sure the engine is initialised before the driver is constructed.
    // The false tells the smart pointer to take over the reference from creation and not add one,
    // which would never be released.
    GlyphNodeTest() : Driver((vantry::init(), new CDepthDriver()), false)
    {
        Manager = new scene::CSceneManager(Driver.get(), nullptr, nullptr, nullptr, nullptr);
        Old = g_sceneManager;
        // The global is replaced for the length of a test, so code that looks up the scene manager
        // there finds this one.
        g_sceneManager = Manager;
    }
    ~GlyphNodeTest() override
    {
        // The global is put back before the manager is dropped, so it does not point to a
        // destroyed object. The driver is a member and is released after this body, later than the
        // manager.
        g_sceneManager = Old;
        Manager->drop();
    }
    intrusive_ptr<CDepthDriver> Driver;
    scene::CSceneManager* Manager = nullptr;
    scene::CSceneManager* Old = nullptr;
};

TEST_F(GlyphNodeTest, StartsAsADegenerateWhiteQuadAndLaysOutInTheXZPlane)
{
    CGlyphSceneNode* node = new CGlyphSceneNode(Manager->getRootSceneNode());
    EXPECT_EQ(0x79676B76u, u32(node->getType()));
    EXPECT_EQ(1u, node->getMaterialCount());
    EXPECT_TRUE(node->GetDepthTestEnable());
    const u16* idx = static_cast<const u16*>(node->getIndexData());
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 0, 2, 3}), std::vector<u16>(idx, idx + 6));
    std::vector<SVertex> v = Vertices(node->getVertexData(), 4);
    const float uv0[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(0.0f, v[i].X + v[i].Y + v[i].Z) << i;
        EXPECT_EQ(uv0[i][0], v[i].U) << i;
        EXPECT_EQ(uv0[i][1], v[i].V) << i;
        EXPECT_EQ(video::SColor(255, 255, 255, 255), v[i].Colour) << i;
    }

    // The rectangle is given in screen terms with y downwards, so z is the offset's z minus y: -50
    // - 22 = -72 for the bottom and -50 - 2 = -52 for the top. Corner 0 is bottom left and
    // therefore gets the lower texture edge, v = 1. The offset's y passes through unchanged.
    node->initNode(intrusive_ptr<video::ITexture>(), core::rect<float>(1, 2, 11, 22),
                   core::rect<float>(0.25f, 0.5f, 0.75f, 1.0f), core::vector3df(100, 5, -50));
    v = Vertices(node->getVertexData(), 4);
    const SVertex expected[4] = {{101, 5, -72, 0.25f, 1.0f, {}}, {111, 5, -72, 0.75f, 1.0f, {}},
                                 {111, 5, -52, 0.75f, 0.5f, {}}, {101, 5, -52, 0.25f, 0.5f, {}}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].X, v[i].X) << i;
        EXPECT_EQ(expected[i].Y, v[i].Y) << i;
        EXPECT_EQ(expected[i].Z, v[i].Z) << i;
        EXPECT_EQ(expected[i].U, v[i].U) << i;
        EXPECT_EQ(expected[i].V, v[i].V) << i;
    }
    EXPECT_EQ(core::aabbox3df(101, 5, -72, 111, 5, -52), node->getBoundingBox());
    EXPECT_EQ(core::vector3df(100, 5, -50), node->getOffset());

    const video::SColor c(10, 20, 30, 40);
    node->setColor(c);
    EXPECT_EQ(c, node->getColor());
    // The colour is stored in each vertex, so the setter has to rewrite all four.
    for (const SVertex& x : Vertices(node->getVertexData(), 4))
        EXPECT_EQ(c, x.Colour);
}

// The node's depth-test setting must hold for its own draw and no longer. The driver starts with
// the opposite setting, so the test sees both the switch during the draw and its return
// afterwards; otherwise the nodes drawn next would inherit the glyph's setting.
TEST_F(GlyphNodeTest, DrawsWithItsOwnDepthTestAndGivesTheDriverItsStateBack)
{
    CGlyphSceneNode* node = new CGlyphSceneNode(Manager->getRootSceneNode());
    node->initNode(intrusive_ptr<video::ITexture>(), core::rect<float>(0, 0, 4, 4),
                   core::rect<float>(0, 0, 1, 1), core::vector3df(0, 0, 0));
    node->SetDepthTestEnable(false);
    Driver->DepthTest = true;
    node->render(nullptr);
    ASSERT_EQ(1u, Driver->Draws.size());
    EXPECT_FALSE(Driver->DepthAtDraw[0]);
    EXPECT_TRUE(Driver->DepthTest);
    EXPECT_EQ(4u, Driver->Draws[0].VertexCount);
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 0, 2, 3}), Driver->Draws[0].Indices);

    // The scene's own pass files it and draws it too.
    Driver->Draws.clear();
    // The cast chooses the overload that takes a scene node. One draw shows that the node
    // registers itself once for the pass, not several times.
    Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    EXPECT_EQ(1u, Driver->Draws.size());
}

class FontPaintersTest : public GlyphNodeTest
{
protected:
    void SetUp() override
    {
        CFont::SetLanguageOverride(0);
        ASSERT_EQ(1, menutest::LoadTestFont(m_sprites, m_resources, "menu_font_big.bsprite"));
        m_font = m_sprites.GetFont("menu_font_big.bsprite");
        ASSERT_NE(nullptr, m_font);
    }
    void TearDown() override { CFont::SetLanguageOverride(-1); }

    menutest::CMemoryResources m_resources;
    CSpriteManager m_sprites{&m_resources};
    menutest::CRecordingOutput m_out;
    CFont* m_font = nullptr;
};

// One text goes through three painters, each with the trailing character A. The screen's records
// are the reference: the number of glyphs, the returned pen and every glyph's corners must agree.
// The anchors cover an unshifted text, a right-aligned one and, with 0x11, one centred both ways.
TEST_F(FontPaintersTest, QuadsAndGlyphNodesStandWhereTheScreenPainterDraws)
{
    struct SCase
    {
        const char* Text;
        int Anchor;
    };
    const SCase cases[] = {{"A|B", 0}, {"AB\nBA A", CFont::ANCHOR_RIGHT}, {"A\nBBB", 0x11}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Text);
        m_out.Draws.clear();
        const int screenPen = m_font->DrawString(c.Text, 0, 0, c.Anchor, 255, 0, 0x10000, "A");
        CQuadsBufferSceneNode* quads =
            new CQuadsBufferSceneNode(Manager->getRootSceneNode(), 32, true);
        const int quadPen =
            m_font->AddTextToQuadsBuffer(quads, c.Text, 0, 0, c.Anchor, 255, 0, 0x10000, "A");
        scene::ISceneNode* parent = new scene::CEmptySceneNode(-1);
        Manager->getRootSceneNode()->addChild(parent);
        // The new node starts with one reference and addChild takes its own, so the creator's is
        // given up here and removal from the scene can free it.
        parent->drop();
        const int nodePen = m_font->AddTextToSceneNode(parent, c.Text, core::vector3df(0, 7, 0),
                                                       c.Anchor, 255, 0, 0x10000, "A");
        EXPECT_EQ(screenPen, quadPen);
        EXPECT_EQ(screenPen, nodePen);
        ASSERT_EQ(4 * m_out.Draws.size(), quads->getNumVertices());
        ASSERT_EQ(m_out.Draws.size(), parent->getChildren().size());
        const std::vector<SVertex> q = Vertices(
            quads->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer->getData(),
            int(quads->getNumVertices()));
        size_t i = 0;
        // Children are compared with the draws one by one, so this relies on the glyph nodes being
        // added in the order of the text.
        for (scene::ISceneNode& child : parent->getChildren()) {
            const core::rect<int>& d = m_out.Draws[i].Destination;
            // Checked first, because the static cast below would misread any other kind of node.
            ASSERT_EQ(CGlyphSceneNode::TYPE_CODE, u32(child.getType()));
            const std::vector<SVertex> g =
                Vertices(static_cast<CGlyphSceneNode&>(child).getVertexData(), 4);
            for (const std::vector<SVertex>* v : {&g}) {
                EXPECT_EQ(float(d.UpperLeftCorner.X), (*v)[0].X) << "glyph " << i;
                EXPECT_EQ(-float(d.LowerRightCorner.Y), (*v)[0].Z) << "glyph " << i;
                EXPECT_EQ(float(d.LowerRightCorner.X), (*v)[2].X) << "glyph " << i;
                // The position's y of 7 must reach the glyphs untouched; the text is laid out in x
                // and z only.
                EXPECT_EQ(7.0f, (*v)[0].Y);
            }
            EXPECT_EQ(float(d.UpperLeftCorner.X), q[4 * i].X) << "quad " << i;
            EXPECT_EQ(-float(d.LowerRightCorner.Y), q[4 * i].Z) << "quad " << i;
            EXPECT_EQ(float(d.LowerRightCorner.X), q[4 * i + 2].X) << "quad " << i;
            ++i;
        }
        quads->remove();
        parent->remove();
    }
}

TEST_F(FontPaintersTest, NullTextsAndTargets)
{
    // A null text gives -1, as with DrawString. A missing target is different: the layout still
    // runs and returns the pen, so a caller can use it to measure.
    EXPECT_EQ(-1, m_font->AddTextToQuadsBuffer(nullptr, nullptr, 0, 0, 0, 255, 0, 10, nullptr));
    EXPECT_EQ(-1, m_font->AddTextToSceneNode(nullptr, nullptr, core::vector3df(), 0, 255, 0, 10,
                                             nullptr));
    // Without a node or parent the pen still moves as the text is laid out.
    EXPECT_EQ(m_font->DrawString("AB", 0, 0, 0, 255, 0, 10, nullptr),
              m_font->AddTextToQuadsBuffer(nullptr, "AB", 0, 0, 0, 255, 0, 10, nullptr));
    EXPECT_EQ(m_font->DrawString("AB", 0, 0, 0, 255, 0, 10, nullptr),
              m_font->AddTextToSceneNode(nullptr, "AB", core::vector3df(), 0, 255, 0, 10, nullptr));
}

// The Asian fonts hold more glyphs than frame 0's one-byte count: the Japanese table's first
// ideograph (U+4E00) is glyph 289, and it still becomes a glyph node where the screen painter
// draws it.
TEST_F(FontPaintersTest, GlyphsBeyondTheFrameCountBecomeNodes)
{
    int size = 0;
    const uint32_t* table = CharacterMapForLanguage(5, size);
    // Pins the glyph number the test depends on: 289 does not fit in one byte, whose largest value
    // is 255. If the table shifted it below 256, the test would prove nothing.
    ASSERT_EQ(0x4E00u, table[289]);
    menutest::CMemoryResources resources;
    CSpriteManager sprites(&resources);
    // A font with one glyph for each entry of the Japanese table, all 5 wide, so the ideograph's
    // position depends only on its number being found.
    resources.Files["font_japanese_sm.bsprite"] =
        spritefile::Write(fontfile::FixedFont(std::vector<int>(size_t(size), 5), 10, 1));
    resources.AddTexture("font_japanese_sm.tga", 1024, 16);
    ASSERT_EQ(1, sprites.LoadSprite("font_japanese_sm.bsprite", "font_japanese_sm.tga", true));
    // Set before the lookup, so that the Latin name below leads to the Japanese font just loaded.
    CFont::SetLanguageOverride(5);
    CFont* font = sprites.GetFont("menu_font_sm.bsprite");
    ASSERT_NE(nullptr, font);
    const char* text = "A\xE4\xB8\x80"; // "A", U+4E00
    m_out.Draws.clear();
    font->DrawString(text, 0, 0, 0, 255, 0, 0x10000, nullptr);
    ASSERT_EQ(2u, m_out.Draws.size());
    scene::ISceneNode* parent = new scene::CEmptySceneNode(-1);
    Manager->getRootSceneNode()->addChild(parent);
    parent->drop();
    font->AddTextToSceneNode(parent, text, core::vector3df(0, 0, 0), 0, 255, 0, 0x10000, nullptr);
    // Both characters must have a node; a painter that checked the glyph number against the
    // one-byte count would drop the second.
    ASSERT_EQ(2u, parent->getChildren().size());
    // The first child is the A, so the ideograph is the second one, matching record 1 of the
    // screen painter.
    const scene::ISceneNode& ideograph = *std::next(parent->getChildren().begin());
    const std::vector<SVertex> v =
        Vertices(static_cast<const CGlyphSceneNode&>(ideograph).getVertexData(), 4);
    EXPECT_EQ(float(m_out.Draws[1].Destination.UpperLeftCorner.X), v[0].X);
    EXPECT_EQ(float(m_out.Draws[1].Destination.LowerRightCorner.X), v[2].X);
    parent->remove();
}

} // namespace
