// The table: columns and rows with their cells, sorting, text fitting, scroll-bar ranges,
// mouse selection, header clicks and edge drags, and the attribute round trip with its
// distinct keys for index 0.
#include "GUITestKit.h"

#include "engine/gui/CGUITable.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/io/IAttributes.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

typedef core::rect<int> R;

// A table at (10, 10)-(310, 210) in the fixed font: rows and the header are 10 + 2 x 2 high.
struct STableFixture
{
    STableFixture()
    {
        Font = F.useFixedFont();
        Parent = new CLoggingElement(F.Env, F.Env, "p", R(0, 0, 1024, 600), &Log);
        Parent->drop();
        Table = static_cast<CGUITable*>(F.Env->addTable(R(10, 10, 310, 210), Parent, 7));
    }
    // The events that reached the parent from the table, as kinds.
    std::vector<std::string> takeLog()
    {
        std::vector<std::string> out;
        out.swap(Log);
        return out;
    }
    void click(s32 x, s32 y)
    {
        Table->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, x, y));
        Table->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, x, y));
    }
    std::vector<std::wstring> column(u32 c) const
    {
        std::vector<std::wstring> out;
        for (s32 r = 0; r < Table->getRowCount(); ++r)
            out.push_back(Table->getCellText(u32(r), c));
        return out;
    }

    SGUIFixture F;
    CFixedFont* Font = nullptr;
    std::vector<std::string> Log;
    CLoggingElement* Parent = nullptr;
    CGUITable* Table = nullptr;
};

TEST(Table, NewTableAndColumns)
{
    STableFixture t;
    CGUITable* table = t.Table;
    EXPECT_EQ(0, table->getColumnCount());
    EXPECT_EQ(0, table->getRowCount());
    EXPECT_EQ(-1, table->getSelected());
    EXPECT_EQ(-1, table->getActiveColumn());
    EXPECT_EQ(7, table->getDrawFlags());
    EXPECT_EQ(14, table->getItemHeight());
    EXPECT_FALSE(table->getVerticalScrollBar()->isVisible());
    EXPECT_FALSE(table->getHorizontalScrollBar()->isVisible());

    table->addColumn(L"Name"); // 24 + 2 x 5 + 15 for the arrow
    EXPECT_EQ(0, table->getActiveColumn());
    EXPECT_EQ(49u, table->getColumnWidth(0));
    table->addRow(0);
    table->setCellText(0, 0, L"x");
    table->addColumn(L"Front", 0);
    EXPECT_EQ(2, table->getColumnCount());
    EXPECT_STREQ(L"", table->getCellText(0, 0)); // every row gained an empty first cell
    EXPECT_STREQ(L"x", table->getCellText(0, 1));
    // Cells and columns never set have the skin's text colour.
    const video::SColor text = t.F.Env->getSkin()->getColor(EGDC_BUTTON_TEXT);
    EXPECT_EQ(text, table->getCellColor(0, 0));
    EXPECT_EQ(text, table->getColumnTextColor(0));
    table->addColumn(L"End", 9); // past the end: appended
    EXPECT_EQ(3, table->getColumnCount());

    // Widths never go below the caption and its padding.
    table->setColumnWidth(0, 0);
    EXPECT_EQ(40u, table->getColumnWidth(0)); // "Front" 30 + 10
    table->setColumnWidth(0, 0xFFFFFFFFu);
    EXPECT_EQ(32767u, table->getColumnWidth(0));

    table->removeColumn(2);
    EXPECT_EQ(0, table->getActiveColumn());
    table->removeColumn(0);
    table->removeColumn(0);
    EXPECT_EQ(-1, table->getActiveColumn());
    EXPECT_EQ(nullptr, table->getCellText(0, 0));
    table->setCellText(5, 5, L"nothing"); // no such cell: ignored
}

TEST(Table, RowsAndSelection)
{
    STableFixture t;
    CGUITable* table = t.Table;
    table->addColumn(L"C");
    table->addRow(0);
    table->addRow(1);
    table->addRow(5); // past the count: ignored
    EXPECT_EQ(2, table->getRowCount());
    // Rows start under the header: y 25 + 14 per row.
    t.click(20, 27 + 14);
    EXPECT_EQ(1, table->getSelected());
    t.click(20, 27 + 14);
    // Focused by the press, then changed, then selected again.
    EXPECT_EQ((std::vector<std::string>{"p:1:", "p:21:", "p:23:"}), t.takeLog());
    table->removeRow(1);
    EXPECT_EQ(0, table->getSelected());
    table->removeRow(0);
    EXPECT_EQ(-1, table->getSelected());
    table->removeRow(0);
}

TEST(Table, SortingIsStableAndKeepsTheSelection)
{
    struct SCase
    {
        EGUI_ORDERING_MODE Mode;
        std::vector<std::wstring> Order;
    } cases[] = {
        {EGOM_ASCENDING, {L"", L"a", L"ab", L"b", L"b"}},
        {EGOM_DESCENDING, {L"b", L"b", L"ab", L"a", L""}},
        {EGOM_NONE, {L"b", L"", L"ab", L"a", L"b"}},
    };
    for (const SCase& c : cases) {
        STableFixture t;
        CGUITable* table = t.Table;
        table->addColumn(L"C");
        const wchar_t* texts[] = {L"b", L"", L"ab", L"a", L"b"};
        int tags[5] = {0, 1, 2, 3, 4};
        for (u32 i = 0; i < 5; ++i) {
            table->addRow(i);
            table->setCellText(i, 0, texts[i]);
            table->setCellData(i, 0, &tags[i]);
        }
        t.click(20, 27 + 2 * 14); // select "ab"
        table->orderRows(0, c.Mode);
        EXPECT_EQ(c.Order, t.column(0)) << c.Mode;
        EXPECT_STREQ(L"ab", table->getCellText(u32(table->getSelected()), 0)) << c.Mode;
        // The two "b" rows keep their order.
        std::vector<int> bTags;
        for (u32 i = 0; i < 5; ++i)
            if (std::wstring(table->getCellText(i, 0)) == L"b")
                bTags.push_back(*static_cast<int*>(table->getCellData(i, 0)));
        EXPECT_EQ((std::vector<int>{0, 4}), bTags) << c.Mode;
    }
}

TEST(Table, HeaderClicksOrderAndReport)
{
    STableFixture t;
    CGUITable* table = t.Table;
    table->addColumn(L"A"); // 0: x 11 .. 42
    table->addColumn(L"B"); // 1: x 42 .. 73
    table->setColumnOrdering(0, EGCO_FLIP_ASCENDING_DESCENDING);
    table->setColumnOrdering(1, EGCO_CUSTOM);
    for (u32 i = 0; i < 3; ++i) {
        table->addRow(i);
        table->setCellText(i, 0, i == 1 ? L"z" : L"m");
    }
    t.takeLog();
    t.click(20, 15);
    EXPECT_EQ(EGOM_ASCENDING, table->getActiveColumnOrdering());
    EXPECT_STREQ(L"z", table->getCellText(2, 0));
    t.click(20, 15);
    EXPECT_EQ(EGOM_DESCENDING, table->getActiveColumnOrdering());
    EXPECT_STREQ(L"z", table->getCellText(0, 0));
    EXPECT_TRUE(t.takeLog().empty()); // the active column did not change
    // A custom column reports itself, and the change of active column once more.
    t.click(45, 15);
    EXPECT_EQ(1, table->getActiveColumn());
    EXPECT_EQ(EGOM_NONE, table->getActiveColumnOrdering());
    EXPECT_EQ((std::vector<std::string>{"p:22:", "p:22:"}), t.takeLog());
    EXPECT_FALSE(table->setActiveColumn(2));
    EXPECT_FALSE(table->setActiveColumn(-1));
}

TEST(Table, DraggingAHeaderEdgeResizes)
{
    STableFixture t;
    CGUITable* table = t.Table;
    table->addColumn(L"Wide"); // 24 + 10 + 15 = 49: right edge at 11 + 49 = 60
    table->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 59, 15));
    table->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 79, 15));
    EXPECT_EQ(69u, table->getColumnWidth(0));
    table->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 0, 15)); // far left: the caption's minimum
    EXPECT_EQ(34u, table->getColumnWidth(0));
    table->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 0, 15));
    table->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 100, 15));
    EXPECT_EQ(34u, table->getColumnWidth(0)); // the drag ended
    EXPECT_EQ(EGOM_NONE, table->getActiveColumnOrdering()); // an edge press sorts nothing
}

TEST(Table, TextsAreCutToTheirColumn)
{
    STableFixture t;
    CGUITable* table = t.Table;
    table->addColumn(L"C");
    table->setColumnWidth(0, 10 + 6 * 6); // room for 6 characters
    table->addRow(0);
    struct SCase
    {
        const wchar_t* Text;
        const wchar_t* Shown;
    } cases[] = {
        {L"abcdef", L"abcdef"},     // fits
        {L"abcdefg", L"abc..."},    // "..." takes three characters' room
        {L"ab\ncd", L"ab..."},      // a line feed ends the visible text
        {L"", L""},
    };
    for (const SCase& c : cases) {
        table->setCellText(0, 0, c.Text);
        EXPECT_STREQ(c.Shown, table->getCellBrokenText(0, 0)) << c.Text;
        EXPECT_STREQ(c.Text, table->getCellText(0, 0));
    }
}

TEST(Table, ScrollBarsAppearWhenTheContentDoesNotFit)
{
    STableFixture t;
    CGUITable* table = t.Table;
    // Rows 12 high: a height padding of 1 read from attributes.
    io::IAttributes* a = t.F.FileSystem->createEmptyAttributes();
    table->serializeAttributes(a, nullptr);
    a->setAttribute("CellHeightPadding", 1);
    a->setAttribute("Rect", R(0, 0, 200, 74)); // client area 74 - 12 - 2 = 60 high
    table->deserializeAttributes(a, nullptr);
    a->drop();
    table->addColumn(L"C");
    for (u32 i = 0; i < 100; ++i)
        table->addRow(i);
    EXPECT_EQ(12, table->getItemHeight());
    IGUIScrollBar* v = table->getVerticalScrollBar();
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(1140, v->getMax());
    EXPECT_FALSE(table->getHorizontalScrollBar()->isVisible());
    EXPECT_EQ(R(200 - 14, 1, 199, 73), v->getRelativePosition());
    table->onEvent(mouseEvent(EMIE_MOUSE_WHEEL, 50, 50, -2.f));
    EXPECT_EQ(20, v->getPos());
    table->onEvent(mouseEvent(EMIE_MOUSE_WHEEL, 50, 50, 1e30f)); // saturates, stays in range
    EXPECT_EQ(0, v->getPos());
    // A column wider than the table brings the horizontal bar.
    table->setColumnWidth(0, 500);
    EXPECT_TRUE(table->getHorizontalScrollBar()->isVisible());
    EXPECT_EQ(500 - 199, table->getHorizontalScrollBar()->getMax());
    table->clearRows();
    EXPECT_FALSE(v->isVisible());
}

TEST(Table, AttributesRoundTripWithDistinctKeysForIndexZero)
{
    STableFixture t;
    CGUITable* table = t.Table;
    table->addColumn(L"First");
    table->addColumn(L"Second \u20AC"); // past Latin-1
    table->setColumnOrdering(1, EGCO_DESCENDING);
    table->setColumnWidth(0, 80);
    for (u32 r = 0; r < 3; ++r) {
        table->addRow(r);
        for (u32 c = 0; c < 2; ++c)
            table->setCellText(r, c, (std::wstring(L"r") + wchar_t(L'0' + r) + L"c" +
                                      wchar_t(L'0' + c) + L" \u4E2D").c_str(),
                               video::SColor(u8(r * 40), u8(c * 90), 7, 255));
    }
    table->setActiveColumn(1, true);
    table->setDrawFlags(3);
    io::IAttributes* a = t.F.FileSystem->createEmptyAttributes();
    table->serializeAttributes(a, nullptr);
    EXPECT_TRUE(a->existsAttribute("Column#0name"));
    EXPECT_TRUE(a->existsAttribute("Row#0cell#0text"));
    EXPECT_TRUE(a->existsAttribute("Row\x01" "cell\x01" "text"));

    CGUITable* copy = static_cast<CGUITable*>(t.F.Env->addTable(R(0, 0, 10, 10)));
    copy->deserializeAttributes(a, nullptr);
    a->drop();
    ASSERT_EQ(2, copy->getColumnCount());
    ASSERT_EQ(3, copy->getRowCount());
    EXPECT_EQ(80u, copy->getColumnWidth(0));
    EXPECT_EQ(EGCO_DESCENDING, copy->getColumnOrdering(1));
    EXPECT_EQ(EGOM_DESCENDING, copy->getActiveColumnOrdering());
    EXPECT_EQ(3, copy->getDrawFlags());
    EXPECT_EQ(-1, copy->getActiveColumn()); // not written: reset
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 2; ++c) {
            EXPECT_STREQ(table->getCellText(r, c), copy->getCellText(r, c)) << r << c;
            EXPECT_EQ(table->getCellColor(r, c), copy->getCellColor(r, c)) << r << c;
        }
    EXPECT_EQ(R(10, 10, 310, 210), copy->getRelativePosition());
}

TEST(Table, OldOneByteKeysAndHugeValuesFromFiles)
{
    STableFixture t;
    io::IAttributes* a = t.F.FileSystem->createEmptyAttributes();
    t.Table->serializeAttributes(a, nullptr);
    // A file of the older form: index 1 by its byte; counts and sizes far past the data.
    a->setAttribute("ColumnCount", 2);
    a->addString("Column\x01" "name", L"old", false);
    a->addInt("Column\x01" "width", 2000000000, false);
    a->setAttribute("RowCount", 2000000000);
    a->addString("Row\x01" "cell\x01" "text", L"kept", false);
    a->setAttribute("CellWidthPadding", 2000000000);
    a->setAttribute("CellHeightPadding", -5);
    a->setAttribute("Rect", R(-2000000000, 0, 2000000000, 2000000000));
    t.Table->deserializeAttributes(a, nullptr);
    const u32 attributes = a->getAttributeCount();
    a->drop();
    EXPECT_EQ(2, t.Table->getColumnCount());
    EXPECT_LE(u32(t.Table->getRowCount()) * 2, attributes);
    EXPECT_STREQ(L"", t.Table->getColumnName(0));
    EXPECT_STREQ(L"old", t.Table->getColumnName(1));
    EXPECT_EQ(32767u, t.Table->getColumnWidth(1));
    EXPECT_STREQ(L"kept", t.Table->getCellText(1, 1));
    EXPECT_EQ(R(-32767, 0, 32767, 32767), t.Table->getRelativePosition());
    t.F.Env->drawAll(); // sums of the bounded sizes stay in range (UBSan)
    t.Table->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 100, 100));
    t.Table->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 100, 100));
}

TEST(Table, DrawsRowsHeaderAndArrow)
{
    STableFixture t;
    CGUITable* table = t.Table;
    table->addColumn(L"Col");
    table->addRow(0);
    table->setCellText(0, 0, L"cell");
    t.click(20, 30);
    t.Font->Draws.clear();
    t.F.Driver->Fills.clear();
    t.F.Env->drawAll();
    ASSERT_GE(t.Font->Draws.size(), 2u);
    EXPECT_EQ(L"cell", t.Font->Draws[0].Text);
    EXPECT_EQ(R(16, 26, 49, 40), t.Font->Draws[0].Position); // padding 5 on both sides
    EXPECT_EQ(t.F.Env->getSkin()->getColor(EGDC_HIGH_LIGHT_TEXT), t.Font->Draws[0].Color);
    EXPECT_EQ(L"Col", t.Font->Draws[1].Text);
    EXPECT_EQ(R(16, 11, 54, 25), t.Font->Draws[1].Position);
    // The selected row is filled with the highlight colour over the client area.
    bool highlighted = false;
    for (const SGUIFill& fill : t.F.Driver->Fills)
        highlighted |= fill.Dest == R(11, 26, 54, 40) &&
                       fill.UL == t.F.Env->getSkin()->getColor(EGDC_HIGH_LIGHT);
    EXPECT_TRUE(highlighted);
    table->setEnabled(false);
    t.Font->Draws.clear();
    t.F.Env->drawAll();
    EXPECT_EQ(t.F.Env->getSkin()->getColor(EGDC_GRAY_TEXT), t.Font->Draws[0].Color);
}

// Points under the header and between the columns: the row by the row height below the
// header, the column by its span (left edge inclusive); a point above the rows changes nothing,
// and a point beside every column leaves the column as it was.
TEST(Table, RowAndColumnUnderAPoint)
{
    STableFixture t;
    CGUITable* table = t.Table;
    table->addColumn(L"A");
    table->addColumn(L"B");
    table->addRow(0);
    table->addRow(1);
    ASSERT_EQ(14, table->getItemHeight());
    const s32 split = 11 + s32(table->getColumnWidth(0)); // column 1 starts here
    const s32 end = split + s32(table->getColumnWidth(1));
    struct SCase { s32 x, y, row, column; };
    const SCase cases[] = {
        {12, 27, 0, 0},        {split - 1, 41, 1, 0}, {split, 41, 1, 1},
        {end - 1, 27, 0, 1},   {end, 27, 0, 9},       {12, 55, -1, 0},
        {12, 20, 9, 9}, // the header
    };
    for (const SCase& c : cases) {
        s32 row = 9, column = 9;
        table->getRowColumn(u32(c.x), u32(c.y), row, column);
        EXPECT_EQ(c.row, row) << c.x << ", " << c.y;
        EXPECT_EQ(c.column, column) << c.x << ", " << c.y;
    }
    EXPECT_FALSE(table->getSelectableColumn());
    table->setSelectableColumn(true);
    EXPECT_TRUE(table->getSelectableColumn());
}

// A cell's own colour draws its text while its row is not selected; the selected row keeps the
// highlight colour.
TEST(Table, ACellsColourDrawsItsText)
{
    STableFixture t;
    CGUITable* table = t.Table;
    table->addColumn(L"Col");
    table->addRow(0);
    table->addRow(1);
    table->setCellText(0, 0, L"one");
    table->setCellText(1, 0, L"two");
    const video::SColor red(255, 255, 0, 0);
    table->setCellColor(0, 0, red);
    table->setCellColor(1, 0, red);
    table->setCellColor(5, 0, red); // no such row: ignored
    t.click(20, 41);                // selects row 1
    t.Font->Draws.clear();
    t.F.Env->drawAll();
    ASSERT_GE(t.Font->Draws.size(), 2u);
    EXPECT_EQ(L"one", t.Font->Draws[0].Text);
    EXPECT_EQ(red, t.Font->Draws[0].Color);
    EXPECT_EQ(L"two", t.Font->Draws[1].Text);
    EXPECT_EQ(t.F.Env->getSkin()->getColor(EGDC_HIGH_LIGHT_TEXT), t.Font->Draws[1].Color);
}

TEST(Table, WithoutSkinOrFontNothingBreaks)
{
    SGUIFixture f;
    f.Env->getSkin()->setFont(nullptr);
    IGUITable* table = f.Env->addTable(R(0, 0, 100, 100));
    table->addColumn(L"Caption"); // no font: padding and arrow only
    EXPECT_EQ(25u, static_cast<CGUITable*>(table)->getColumnWidth(0));
    table->addRow(0);
    table->setCellText(0, 0, L"text");
    f.Env->setSkin(nullptr);
    table->addRow(1);
    table->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 10, 50));
    table->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 10, 50));
    f.Env->drawAll();
    EXPECT_EQ(-1, table->getSelected());
}

} // namespace
