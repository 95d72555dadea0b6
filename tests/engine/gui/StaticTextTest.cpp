// The static text: line breaking, measures, drawing positions and attributes.
#include "GUITestKit.h"

#include "engine/gui/CGUIStaticText.h"
#include "engine/io/CAttributes.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

typedef core::rect<int> R;

TEST(StaticText, LineBreakingTable)
{
    // The fixed font: 6 pixels a character, 2 a space. The available width is the element's
    // width minus 6.
    struct Case
    {
        const wchar_t* text;
        int width;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"one two", 6 + 6 * 6 + 2 + 1, {L"one two"}},
        {L"one two", 6 + 30, {L"one", L"two"}},
        {L"well-known", 6 + 40, {L"well-", L"known"}},
        {L"abcd", 6 + 24, {L"", L"abcd"}},          // exactly as wide: broken
        {L"wide", 6 + 10, {L"", L"wide"}},          // first word too wide: empty line first
        {L"a\r\nb", 200, {L"a ", L"b"}},
        {L"a\n", 200, {L"a ", L""}},
        {L"", 200, {L""}},
    };
    for (const Case& c : cases) {
        SGUIFixture f;
        f.useFixedFont();
        IGUIStaticText* t = f.Env->addStaticText(c.text, R(0, 0, c.width, 50), false, true);
        EXPECT_EQ(c.lines, std::vector<std::wstring>(
                               static_cast<CGUIStaticText*>(t)->getBrokenText().begin(),
                               static_cast<CGUIStaticText*>(t)->getBrokenText().end()))
            << std::wstring(c.text).size() << " " << c.width;
    }
    SGUIFixture f;
    f.useFixedFont();
    IGUIStaticText* t = f.Env->addStaticText(L"a\r\nb", R(0, 0, 200, 50), false, true);
    EXPECT_STREQ(L"a\rb", t->getText()); // the LF of a CR LF pair leaves the text
}

TEST(StaticText, MeasuresAndDrawing)
{
    SGUIFixture f;
    CFixedFont* font = f.useFixedFont();
    font->Tracking = 3;
    IGUIStaticText* t = f.Env->addStaticText(L"aa bb cc", R(10, 10, 6 + 10 + 18, 200), false, true);
    EXPECT_EQ(30, t->getTextHeight());
    EXPECT_EQ(12, t->getTextWidth());
    t->setTextAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT);
    font->Draws.clear();
    f.Env->drawAll();
    ASSERT_EQ(3u, font->Draws.size());
    // Three lines of 10 plus two trackings end at the bottom, each line against the right.
    EXPECT_EQ(200 - 36, font->Draws[0].Position.UpperLeftCorner.Y);
    EXPECT_EQ(34 - 12, font->Draws[0].Position.UpperLeftCorner.X);
    EXPECT_EQ(200 - 36 + 13, font->Draws[1].Position.UpperLeftCorner.Y);

    // Disabled text in GrayText; the override colour wins.
    t->setEnabled(false);
    font->Draws.clear();
    f.Env->drawAll();
    EXPECT_EQ(f.Env->getSkin()->getColor(EGDC_GRAY_TEXT), font->Draws[0].Color);
    EXPECT_FALSE(t->isOverrideColorEnabled());
    t->setOverrideColor(video::SColor(1, 2, 3, 4));
    EXPECT_TRUE(t->isOverrideColorEnabled());
    EXPECT_EQ(video::SColor(1, 2, 3, 4), t->getOverrideColor());
    font->Draws.clear();
    f.Env->drawAll();
    EXPECT_EQ(video::SColor(1, 2, 3, 4), font->Draws[0].Color);
    // An override font draws instead of the skin's.
    EXPECT_EQ(nullptr, t->getOverrideFont());
    CFixedFont* other = new CFixedFont();
    t->setOverrideFont(other);
    EXPECT_EQ(other, t->getOverrideFont());
    f.Env->drawAll();
    EXPECT_FALSE(other->Draws.empty());
    t->setOverrideFont(nullptr);
    other->drop();

    // Without a skin nothing is drawn and both measures are 0; the background keeps its default.
    font->grab();
    f.Env->setSkin(nullptr);
    EXPECT_EQ(0, t->getTextHeight());
    font->Draws.clear();
    f.Env->drawAll();
    EXPECT_TRUE(font->Draws.empty());
    CGUIStaticText bare(L"x", false, f.Env, nullptr, -1, R(0, 0, 5, 5));
    EXPECT_EQ(video::SColor(210, 210, 210, 101), bare.getBackgroundColor());
    font->drop();
}

TEST(StaticText, AttributesRoundTrip)
{
    SGUIFixture f;
    IGUIStaticText* t = f.Env->addStaticText(L"x", R(0, 0, 50, 50), true, true, nullptr, 1, true);
    t->setTextAlignment(EGUIA_CENTER, EGUIA_LOWERRIGHT);
    t->setOverrideColor(video::SColor(9, 8, 7, 6));
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(nullptr), false);
    t->serializeAttributes(a.get(), nullptr);
    EXPECT_EQ(24u, a->getAttributeCount());
    IGUIStaticText* u = f.Env->addStaticText(L"", R(0, 0, 1, 1), false, false);
    u->deserializeAttributes(a.get(), nullptr);
    intrusive_ptr<io::CAttributes> b(new io::CAttributes(nullptr), false);
    u->serializeAttributes(b.get(), nullptr);
    for (u32 i = 0; i < a->getAttributeCount(); ++i)
        EXPECT_EQ(a->getString(s32(i)), b->getString(s32(i))) << a->getAttributeName(s32(i));
}

} // namespace
