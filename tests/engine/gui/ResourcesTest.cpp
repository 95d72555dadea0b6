// Skin shapes and tables, sprite bank frames, the bitmap font's marker scan, XML fonts and the
// environment's font and sprite bank registries.
#include "GUITestKit.h"

#include "engine/gui/CGUIFont.h"
#include "engine/gui/CGUISkin.h"
#include "engine/gui/CGUISpriteBank.h"
#include "engine/gui/GUIMath.h"
#include "engine/io/CAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IWriteFile.h"
#include "engine/video/CImage.h"
#include "engine/video/CTextureManager.h"
#include "tests/support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

// Draws skins and sprite banks through a driver that records each fill, then compares rectangles
// and corner colours with values worked out by hand. Fonts are built in two ways, from marker
// pixels in an image made in memory and from XML files written to the working folder, and are
// checked by their glyph areas and text measures. Failures are checked by the null or false result
// together with the captured log text. The registry tests depend on call order, because fonts and
// banks stay registered under their names for the rest of the test.
typedef core::rect<int> R;
typedef video::SColor C;

// Colours as alpha, red, green, blue, as the skin tables list them.
C argb(int a, int r, int g, int b)
{
    // The colour type takes alpha last, so argb(64, 199, 204, 220) is the same as C(199, 204, 220,
    // 64). Tests below use both orders.
    return C(u8(r), u8(g), u8(b), u8(a));
}

struct SkinTest : ::testing::Test
{
    SGUIFixture F;
    // Creates a fresh skin of the given type, runs one shape on it and returns a copy of the
    // recorded fills, so the result outlives the skin and the next clear. The shape is a plain
    // function pointer, so a lambda passed here cannot capture anything.
    std::vector<SGUIFill> draw(EGUI_SKIN_TYPE type, void (*shape)(IGUISkin*))
    {
        intrusive_ptr<IGUISkin> skin(F.Env->createSkin(type), false);
        F.Driver->Fills.clear();
        shape(skin.get());
        return F.Driver->Fills;
    }
};

TEST_F(SkinTest, ButtonPaneFillsPerType)
{
    const R r(10, 20, 50, 40);
    // The rectangle is spelled out again because a lambda that captured r would not convert to the
    // function pointer draw() takes.
    auto standard = [](IGUISkin* s) { s->draw3DButtonPaneStandard(nullptr, R(10, 20, 50, 40)); };
    // Classic: four fills, the face flat.
    std::vector<SGUIFill> c = draw(EGST_WINDOWS_CLASSIC, standard);
    ASSERT_EQ(4u, c.size());
    EXPECT_EQ(r, c[0].Dest);
    EXPECT_EQ(argb(101, 50, 50, 50), c[0].UL);
    // The fills are stacked from the outside in. This one stops a pixel short at the right and
    // bottom, so the first colour stays visible there as an edge; the next starts a pixel further
    // in and leaves the left and top edge of this one.
    EXPECT_EQ(R(10, 20, 49, 39), c[1].Dest);
    EXPECT_EQ(R(11, 21, 49, 39), c[2].Dest);
    EXPECT_EQ(R(11, 21, 48, 38), c[3].Dest);
    EXPECT_EQ(argb(101, 210, 210, 210), c[3].LL);
    // Metallic: the face is a gradient towards the dark shadow by 0.6 (truncated per channel).
    std::vector<SGUIFill> m = draw(EGST_WINDOWS_METALLIC, standard);
    ASSERT_EQ(4u, m.size());
    EXPECT_EQ(argb(101, 210, 210, 210), m[3].UR);
    // 210 + (50 - 210) * 0.6 = 114. The upper corners keep 210 and both lower ones get 114, so the
    // gradient runs from top to bottom.
    EXPECT_EQ(argb(101, 114, 114, 114), m[3].LL);
    EXPECT_EQ(m[3].LL, m[3].LR);
    // Ember: a deep sunken pane one pixel larger, filled with a lightened Window colour.
    std::vector<SGUIFill> e = draw(EGST_EMBER, standard);
    ASSERT_EQ(5u, e.size());
    EXPECT_EQ(R(9, 19, 51, 41), e[0].Dest);
    EXPECT_EQ(argb(64, 199, 204, 220), e[0].UL); // 3DHighlight first
    // The innermost fill lies two pixels inside the enlarged pane, which is one pixel inside the
    // rectangle the caller gave.
    EXPECT_EQ(R(11, 21, 49, 39), e[4].Dest);
    EXPECT_EQ(argb(241, 241, 241, 241), e[4].UL); // Window mixed towards white by 0.100000024
    // Unknown: the second colour table, classic shapes, no gradient.
    std::vector<SGUIFill> u = draw(EGST_UNKNOWN, standard);
    ASSERT_EQ(4u, u.size());
    EXPECT_EQ(argb(96, 118, 121, 130), u[0].UL);
    EXPECT_EQ(u[3].UL, u[3].LL);
}

TEST_F(SkinTest, SunkenWindowTabAndToolBarShapes)
{
    std::vector<SGUIFill> deep = draw(EGST_WINDOWS_CLASSIC, [](IGUISkin* s) {
        s->draw3DSunkenPane(nullptr, C(1, 2, 3, 4), false, false, R(0, 0, 20, 10));
    });
    ASSERT_EQ(4u, deep.size());
    // The deep pane has a two pixel border, so its last fill is the given rectangle shrunk by 2 on
    // each side.
    EXPECT_EQ(R(2, 2, 18, 8), deep[3].Dest);
    EXPECT_EQ(C(1, 2, 3, 4), deep[3].UL); // innermost always the background
    std::vector<SGUIFill> flat = draw(EGST_WINDOWS_CLASSIC, [](IGUISkin* s) {
        s->draw3DSunkenPane(nullptr, C(1, 2, 3, 4), true, true, R(0, 0, 20, 10));
    });
    ASSERT_EQ(5u, flat.size());
    // With both flags set there is one more fill, and the fourth is a strip one pixel wide along
    // the right edge.
    EXPECT_EQ(R(19, 0, 20, 10), flat[3].Dest);

    intrusive_ptr<IGUISkin> skin(F.Env->createSkin(EGST_WINDOWS_METALLIC), false);
    F.Driver->Fills.clear();
    // The return value is the title bar area, not the whole window: 2 pixels in from the left, top
    // and right, and 17 high.
    const R title = skin->draw3DWindowBackground(nullptr, true, argb(255, 100, 50, 0),
                                                 R(0, 0, 100, 80));
    EXPECT_EQ(R(2, 2, 98, 19), title);
    ASSERT_EQ(8u, F.Driver->Fills.size());
    // This refers into the driver's list and is valid only until the next clear of Fills.
    const SGUIFill& bar = F.Driver->Fills[7];
    EXPECT_EQ(argb(255, 100, 50, 0), bar.UL);
    // A fifth of each channel remains: 100 becomes 20 and 50 becomes 10. The left corners keep the
    // full colour, so this gradient runs from left to right.
    EXPECT_EQ(argb(255, 20, 10, 0), bar.UR); // towards opaque black by 0.8
    EXPECT_EQ(bar.UL, bar.LL);

    F.Driver->Fills.clear();
    // With -1 as the tab height the skin uses its own button height, so the left edge of the body
    // starts at 32.
    skin->draw3DTabBody(nullptr, true, true, R(0, 0, 100, 100), nullptr, -1, EGUIA_UPPERLEFT);
    ASSERT_EQ(4u, F.Driver->Fills.size());
    EXPECT_EQ(R(0, 32, 1, 100), F.Driver->Fills[0].Dest); // ButtonHeight 30 + 2
    F.Driver->Fills.clear();
    skin->draw3DTabButton(nullptr, true, R(0, 0, 40, 20), nullptr, EGUIA_LOWERRIGHT);
    ASSERT_EQ(5u, F.Driver->Fills.size());
    // For a tab at the lower edge this fill reaches one pixel above the button's own rectangle.
    EXPECT_EQ(R(1, -1, 38, 19), F.Driver->Fills[2].Dest);

    intrusive_ptr<IGUISkin> ember(F.Env->createSkin(EGST_EMBER), false);
    F.Driver->Fills.clear();
    ember->draw3DToolBar(nullptr, R(0, 0, 50, 10));
    ASSERT_EQ(2u, F.Driver->Fills.size());
    // Both alphas come out as 240: the set bits of 192 and of 80 already lie within 0xF0.
    EXPECT_EQ(0xF0 | 192, F.Driver->Fills[1].UL.a);
    EXPECT_EQ(0xF0 | 80, F.Driver->Fills[1].UR.a);
}

// A skin built with a null driver must return from its drawing calls before it uses the driver.
// The window background then hands back the rectangle it was given instead of a title area.
TEST_F(SkinTest, NoDriverDrawsNothing)
{
    CGUISkin skin(EGST_WINDOWS_CLASSIC, nullptr);
    EXPECT_EQ(R(1, 2, 3, 4), skin.draw3DWindowBackground(nullptr, true, C(), R(1, 2, 3, 4)));
    skin.draw3DButtonPaneStandard(nullptr, R(0, 0, 10, 10));
    EXPECT_TRUE(F.Driver->Fills.empty());
}

TEST(SkinTables, ColourMixingTruncates)
{
    struct Case
    {
        u8 a, b;
        f32 t;
        u8 expected;
    } cases[] = {{240, 255, 1.f - 0.9f, 241}, {240, 255, 1.f - 0.8f, 243}, {210, 50, 0.6f, 114},
                 {0, 255, 1.f, 255},           {255, 0, 1.f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, mixColor(C(c.a, c.a, c.a, c.a), C(c.b, c.b, c.b, c.b), c.t).r);
}

TEST(SkinTables, OutOfRangeIndicesAndFontFallback)
{
    CGUISkin skin(EGST_WINDOWS_CLASSIC, nullptr);
    // The indices here are the first ones past each table: 10 sizes, 23 icons, 8 texts and, below,
    // 21 colours. Reads give 0 or the text "OK".
    EXPECT_EQ(0, skin.getSize(EGUI_DEFAULT_SIZE(10)));
    EXPECT_EQ(0u, skin.getIcon(EGUI_DEFAULT_ICON(23)));
    EXPECT_STREQ(L"OK", skin.getDefaultText(EGUI_DEFAULT_TEXT(8)));
    // Writes with an index outside the table must be ignored, whether it is negative or one past
    // the end.
    skin.setSize(EGUI_DEFAULT_SIZE(-1), 5);
    skin.setColor(EGUI_DEFAULT_COLOR(21), C());
    CFixedFont* f0 = new CFixedFont();
    CFixedFont* f1 = new CFixedFont();
    skin.setFont(f0);
    // No button font has been set yet, so the lookup falls back to the default font. An unknown
    // font index, as in 7 below, takes the same way.
    EXPECT_EQ(f0, skin.getFont(EGDF_BUTTON));
    skin.setFont(f1, EGDF_BUTTON);
    EXPECT_EQ(f1, skin.getFont(EGDF_BUTTON));
    EXPECT_EQ(f0, skin.getFont(EGUI_DEFAULT_FONT(7)));
    // From here the skin holds the only reference to f0. Setting the same font again must not
    // release it before taking it, or the font would be destroyed in between.
    f0->drop();
    skin.setFont(f0); // already set and held only by the skin: stays alive
    EXPECT_EQ(1, f0->getReferenceCount());
    f1->drop();
    EXPECT_EQ(EGST_UNKNOWN, CGUISkin(EGUI_SKIN_TYPE(-1), nullptr).getType());
}

TEST(SkinTables, AttributesCarryAllValuesIntoAnotherType)
{
    CGUISkin classic(EGST_WINDOWS_CLASSIC, nullptr);
    classic.setColor(EGDC_WINDOW, C(1, 2, 3, 4));
    classic.setSize(EGDS_MENU_HEIGHT, 77);
    classic.setDefaultText(EGDT_MSG_BOX_NO, L"N\u00f6");
    classic.setIcon(EGDI_FILE, 9);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(nullptr), false);
    classic.serializeAttributes(a.get(), nullptr);
    // One attribute per table entry: 21 colours, 10 sizes, 8 texts and 23 icons make 62. The skin
    // type is not among them, so the target keeps its own.
    EXPECT_EQ(62u, a->getAttributeCount());
    CGUISkin ember(EGST_EMBER, nullptr);
    ember.deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(EGST_EMBER, ember.getType());
    EXPECT_EQ(C(1, 2, 3, 4), ember.getColor(EGDC_WINDOW));
    EXPECT_EQ(77, ember.getSize(EGDS_MENU_HEIGHT));
    EXPECT_STREQ(L"N\u00f6", ember.getDefaultText(EGDT_MSG_BOX_NO));
    EXPECT_EQ(9u, ember.getIcon(EGDI_FILE));
    // This colour was not changed above, so it shows that untouched defaults are carried over as
    // well.
    EXPECT_EQ(classic.getColor(EGDC_3D_FACE), ember.getColor(EGDC_3D_FACE));
}

struct BankTest : ::testing::Test
{
    SGUIFixture F;
    intrusive_ptr<video::ITexture> texture(int w, int h)
    {
        intrusive_ptr<video::CImage> image(
            new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<int>(w, h)));
        // The name is built from the width alone, so two textures of equal width would be added
        // under the same name.
        return F.Driver->getTextureManager()->addTexture(("t" + std::to_string(w)).c_str(),
                                                         image, true, video::ETL_LINEAR);
    }
};

TEST_F(BankTest, FrameChoiceCentringAndMissingParts)
{
    CGUISpriteBank bank(F.Env);
    bank.addTexture(texture(64, 64));
    // Three frames of 16 by 9 lie side by side, so the source's left edge divided by 16 tells
    // which frame was drawn.
    for (int i = 0; i < 3; ++i)
        bank.getPositions().push_back(R(i * 16, 0, i * 16 + 16, 9));
    SGUISprite s;
    for (u32 i = 0; i < 3; ++i)
        s.Frames.push_back({0, i});
    s.frameTime = 100;
    bank.getSprites().push_back(s);
    struct Case
    {
        u32 now;
        bool loop;
        // The sprite starts at 1000 with 100 per frame. At 1250, 250 / 100 gives frame 2. At 1350
        // the result is 3, which wraps to 0 when looping and stays on the last frame otherwise. A
        // time before the start also ends on the last frame.
        int frame;
    } cases[] = {{1250, true, 2}, {1350, true, 0}, {1350, false, 2}, {999, false, 2}};
    for (const Case& c : cases) {
        F.Driver->Fills.clear();
        bank.draw2DSprite(0, core::position2d<int>(100, 100), nullptr, C(255, 255, 255, 255),
                          1000, c.now, c.loop, true);
        ASSERT_EQ(1u, F.Driver->Fills.size());
        EXPECT_EQ(c.frame * 16, F.Driver->Fills[0].Source.UpperLeftCorner.X) << c.now;
        // Centring takes off half the frame size in whole pixels: 100 - 16 / 2 = 92 and 100 - 9 /
        // 2 = 96.
        EXPECT_EQ(R(92, 96, 108, 105), F.Driver->Fills[0].Dest);
    }
    F.Driver->Fills.clear();
    bank.getSprites()[0].Frames[0].textureNumber = 5; // no such texture
    // A frame time of 0 means there is nothing to divide the elapsed time by; the call must cope
    // with that and with the missing texture. The call after it names a sprite that does not
    // exist.
    bank.getSprites()[0].frameTime = 0;
    bank.draw2DSprite(0, core::position2d<int>(0, 0), nullptr, C());
    bank.draw2DSprite(1, core::position2d<int>(0, 0), nullptr, C());
    EXPECT_TRUE(F.Driver->Fills.empty());

    CGUISpriteBank empty(F.Env);
    // Setting an index past the end grows the list up to it, so 5 gives six entries. The ones in
    // between are null, and reading past the end gives null too.
    empty.setTexture(5, texture(2, 2));
    EXPECT_EQ(6u, empty.getTextureCount());
    EXPECT_EQ(nullptr, empty.getTexture(4).get());
    EXPECT_EQ(nullptr, empty.getTexture(6).get());
}

// A marker image: glyph boxes given as (x, y, width) rows of height h.
intrusive_ptr<video::CImage> markerImage(video::E_PIXEL_FORMAT format, int w, int h,
                                         const std::vector<R>& boxes, bool closeAll = true)
{
    // Images start with no reference.
    intrusive_ptr<video::CImage> image(new video::CImage(format, core::dimension2d<int>(w, h)));
    // Yellow marks the upper left corner of a glyph, red the lower right one and green is the
    // background.
    const C yellow(255, 255, 0, 255), red(255, 0, 0, 255), green(24, 255, 0, 255);
    image->fill(green);
    // Pixels are written only for the 32 bit format; in other formats the image stays plain.
    auto set = [&](int x, int y, C c) {
        if (format == video::EPF_A8R8G8B8) {
            u8* p = image->getData() + y * image->getPitch() + x * 4;
            // Alpha, red, green, blue in memory.
            p[0] = c.a, p[1] = c.r, p[2] = c.g, p[3] = c.b;
        }
    };
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        set(boxes[i].UpperLeftCorner.X, boxes[i].UpperLeftCorner.Y, yellow);
        // Without closeAll the last box gets no lower corner, which leaves one upper corner more
        // than lower ones.
        if (closeAll || i + 1 < boxes.size())
            set(boxes[i].LowerRightCorner.X, boxes[i].LowerRightCorner.Y, red);
    }
    // The first three pixels hold a sample of each colour and are written last so that no box
    // marker covers them. Images without boxes skip this, because those one or two pixels wide
    // have no room for it.
    if (!boxes.empty()) {
        set(0, 0, yellow);
        set(1, 0, red);
        set(2, 0, green);
    }
    return image;
}

struct FontTest : ::testing::Test
{
    SGUIFixture F;
    CCapturingLogger Log;
};

TEST_F(FontTest, MarkerScanFindsGlyphs)
{
    // Box 0 at (0,0)-(2,5) (a 2 px space), then boxes of 3 and 4 px.
    std::vector<R> boxes = {R(0, 0, 2, 5), R(3, 0, 6, 5), R(6, 0, 10, 5)};
    CGUIFont font(F.Env, "scan");
    ASSERT_TRUE(font.loadTexture(markerImage(video::EPF_A8R8G8B8, 16, 8, boxes), "scan"));
    ASSERT_EQ(3u, font.getAreas().size());
    EXPECT_EQ(2, font.getAreas()[0].width);
    EXPECT_EQ(4, font.getAreas()[2].width);
    EXPECT_EQ(5, font.getMaxHeight());
    // Glyphs are numbered from the space upwards: space is 0, the exclamation mark 1 and the
    // double quote 2.
    EXPECT_EQ(2, font.getAreaFromCharacter(L'"'));
    EXPECT_EQ(0, font.getAreaFromCharacter(L'Z')); // the space is the fallback
    // The first line is 3 + 4 = 7 wide and the second 3, so the width is 7. CR LF counts as one
    // break, which gives two lines of 5.
    EXPECT_EQ(core::dimension2d<int>(7, 10), font.getDimension(L"!\"\r\n!"));
    // The space covers 0 to 2 and the next glyph 2 to 5, so pixel 4 falls on index 1. An empty
    // text gives -1.
    EXPECT_EQ(1, font.getCharacterFromPos(L" !", 4));
    EXPECT_EQ(-1, font.getCharacterFromPos(L"", 0));
    font.setKerningWidth(1);
    EXPECT_EQ(1 + 0, font.getKerningWidth(nullptr, nullptr));
}

TEST_F(FontTest, MarkerScanFaults)
{
    // Unequal corner counts only bring a warning and the font still loads; an image too small for
    // the three colour samples is refused.
    struct Case
    {
        const char* name;
        int w, h;
        std::vector<R> boxes;
        bool closeAll;
        bool ok;
        const char* message;
    } cases[] = {
        {"unequal", 16, 8, {R(0, 0, 2, 5), R(3, 0, 6, 5), R(6, 0, 10, 5)}, false, true,
         "The amount of upper corner pixels and the lower corner pixels is not equal, font "
         "file may be corrupted."},
        {"narrow", 2, 1, {}, true, false, "Either no upper"},
        {"one pixel", 1, 1, {}, true, false, "Either no upper"},
    };
    for (const Case& c : cases) {
        Log.clear();
        CGUIFont font(F.Env, c.name);
        EXPECT_EQ(c.ok, font.loadTexture(markerImage(video::EPF_A8R8G8B8, c.w, c.h, c.boxes,
                                                     c.closeAll),
                                         c.name))
            << c.name;
        bool found = false;
        for (const SLoggedMessage& m : Log.messages())
            found |= m.Text.find(c.message) == 0;
        EXPECT_TRUE(found) << c.name;
    }
    Log.clear();
    CGUIFont font(F.Env, "a4");
    intrusive_ptr<video::CImage> a4(
        new video::CImage(video::EPF_A4R4G4B4, core::dimension2d<int>(8, 8)));
    EXPECT_FALSE(font.loadTexture(a4, "a4"));
    EXPECT_EQ("CGUIFont::loadTexture : unsupported image type", Log.only());
}

// Writes a text file into the test's scratch folder.
void writeText(const char* name, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the function returns.
    std::ofstream(name, std::ios::binary) << text;
}

TEST_F(FontTest, XmlFontDescriptions)
{
    // A small texture the texture manager can load: the marker image is not needed here.
    intrusive_ptr<video::CImage> img(
        new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<int>(16, 16)));
    img->fill(C(255, 255, 255, 255));
    // The XML below names just tex.png. The name is resolved against the font's own folder, so the
    // texture is registered with that folder in front and needs no file on disk.
    F.Driver->getTextureManager()->addTexture("fonts/tex.png", img, true, video::ETL_LINEAR);

    // The first rectangle has stray spaces that the parser must accept, and the letter A appears
    // twice to test duplicates.
    std::string body = "<?xml version=\"1.0\"?>\n<font type=\"bitmap\">\n"
                       "<Texture index=\"0\" filename=\"tex.png\" hasAlpha=\"true\"/>\n"
                       "<c c=\"A\" r=\"0, 0,5 ,9\" u=\"1\" o=\"2\" i=\"0\"/>\n"
                       "<c c=\"A\" r=\"5,0,8,9\" i=\"0\"/>\n"
                       "<c c=\" \" r=\"8,0,10,9\" i=\"0\"/>\n</font>\n";
    // The folder has to exist first, because an output stream does not create directories.
    std::system("mkdir -p fonts");
    writeText("fonts/good.xml", body);
    IGUIFont* font = F.Env->getFont("fonts/good.xml");
    ASSERT_NE(nullptr, font);
    CGUIFont* f = static_cast<CGUIFont*>(font);
    EXPECT_EQ(3u, f->getAreas().size());
    EXPECT_EQ(0, f->getAreaFromCharacter(L'A')); // the first mapping stays
    EXPECT_EQ(2, f->getAreaFromCharacter(L'Q')); // fallback: the space
    // Glyph width 5 plus the u and o values 1 and 2. The second entry for A is only 3 wide, so it
    // would show up here if it replaced the first.
    EXPECT_EQ(5 + 1 + 2, f->getDimension(L"A").Width);
    EXPECT_EQ(font, F.Env->getFont("FONTS/good.xml")); // the same registry key
    EXPECT_EQ(font, F.Env->getFont("fonts/good.xml"));

    // Numbers past any glyph size are held at the GUI's pixel bound instead of wrapping.
    struct SHugeCase
    {
        const char* glyph;
        s32 width;
    } huge[] = {
        {"<c c=\"A\" r=\"0,0,99999999999,9\" i=\"0\"/>", MAX_GUI_EXTENT},
        {"<c c=\"A\" r=\"0,0,5,9\" u=\"2147483647\" o=\"2147483647\" i=\"0\"/>",
         5 + 2 * MAX_GUI_EXTENT},
        {"<c c=\"A\" r=\"0,0,5,9\" u=\"-2147483647\" o=\"2147483647\" i=\"0\"/>", 5},
    };
    for (std::size_t i = 0; i < std::size(huge); ++i) {
        // Each case needs its own file name, since a font already registered under a name is
        // returned without reading the file again.
        const std::string file = "fonts/huge" + std::to_string(i) + ".xml";
        writeText(file.c_str(), std::string("<font type=\"bitmap\">"
                                    "<Texture index=\"0\" filename=\"tex.png\"/>") +
                            huge[i].glyph + "</font>");
        IGUIFont* h = F.Env->getFont(file.c_str());
        ASSERT_NE(nullptr, h) << huge[i].glyph;
        EXPECT_EQ(huge[i].width, h->getDimension(L"A").Width) << huge[i].glyph;
        // Two glyphs must give exactly twice the width, so the limit has to leave room for sums
        // within 32 bits.
        EXPECT_EQ(2 * huge[i].width, h->getDimension(L"AA").Width) << huge[i].glyph;
    }

    struct Case
    {
        const char* file;
        const char* texture;
        const char* message;
    } bad[] = {
        {"fonts/huge.xml", "<Texture index=\"2000000000\" filename=\"tex.png\"/>",
         "Font texture index out of range, aborting"},
        {"fonts/negative.xml", "<Texture index=\"-1\" filename=\"tex.png\"/>",
         "Font texture index out of range, aborting"},
        {"fonts/escape.xml", "<Texture index=\"0\" filename=\"../outside.png\"/>",
         "Font texture name leaves the data folder, aborting"},
        {"fonts/absolute.xml", "<Texture index=\"0\" filename=\"/etc/passwd\"/>",
         "Font texture name leaves the data folder, aborting"},
        {"fonts/missing.xml", "<Texture index=\"0\" filename=\"none.png\"/>",
         "Unable to load all textures in the font, aborting"},
    };
    for (const Case& c : bad) {
        writeText(c.file, std::string("<font type=\"bitmap\">") + c.texture + "</font>");
        Log.clear();
        EXPECT_EQ(nullptr, F.Env->getFont(c.file)) << c.file;
        bool found = false;
        for (const SLoggedMessage& m : Log.messages())
            found |= m.Text == c.message;
        EXPECT_TRUE(found) << c.file;
        // The failed font's sprite bank is not left behind under its name.
        EXPECT_NE(nullptr, F.Env->addEmptySpriteBank(c.file)) << c.file;
    }
}

TEST_F(FontTest, RegistryNamesAndFailures)
{
    Log.clear();
    EXPECT_EQ(nullptr, F.Env->getFont("#DefaultFont"));
    ASSERT_FALSE(Log.messages().empty());
    EXPECT_EQ("Could not load font because the file does not exist", Log.messages()[0].Text);
    // The hint carries the name in lower case, the form in which the registry looks it up.
    EXPECT_EQ("#defaultfont", Log.messages()[0].Hint);

    writeText("vector.xml", "<font type=\"vector\"/>");
    Log.clear();
    EXPECT_EQ(nullptr, F.Env->getFont("vector.xml"));
    EXPECT_EQ("Unable to load font, XML vector fonts are not supported yet",
              Log.messages()[0].Text);

    // Adding a bank keeps the name as written, while looking one up lowercases it. "Icons" is
    // therefore taken but cannot be found, and "icons" becomes a second bank that any spelling
    // finds.
    IGUISpriteBank* bank = F.Env->addEmptySpriteBank("Icons");
    EXPECT_NE(nullptr, bank);
    EXPECT_EQ(nullptr, F.Env->addEmptySpriteBank("Icons"));
    EXPECT_EQ(nullptr, F.Env->getSpriteBank("Icons")); // looked up lowercased
    IGUISpriteBank* lower = F.Env->addEmptySpriteBank("icons");
    EXPECT_EQ(lower, F.Env->getSpriteBank("ICONS"));

    // A font that fails under the name of a bank someone else registered leaves that bank
    // registered and alive.
    writeText("icons", "not a font");
    EXPECT_EQ(nullptr, F.Env->getFont("icons"));
    EXPECT_EQ(lower, F.Env->getSpriteBank("icons"));
    EXPECT_EQ(0u, lower->getTextureCount());
    EXPECT_EQ(nullptr, F.Env->getTTFont("x", 10));
    // Removing a font or face that was never loaded still reports success.
    EXPECT_TRUE(F.Env->removeTTFont("x", 10));
    EXPECT_TRUE(F.Env->removeTTFontFace("x"));
}

TEST_F(FontTest, SkinWithoutBuiltInFont)
{
    // Made directly and not through the environment, the skin has neither font nor sprite bank, so
    // an icon has no source and must be skipped.
    CGUISkin skin(EGST_WINDOWS_CLASSIC, F.Driver);
    EXPECT_EQ(nullptr, skin.getFont());
    EXPECT_EQ(nullptr, skin.getSpriteBank());
    skin.drawIcon(nullptr, EGDI_FILE, core::position2d<int>(5, 5));
    EXPECT_TRUE(F.Driver->Fills.empty());
}

} // namespace
