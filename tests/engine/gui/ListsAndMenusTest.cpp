#include "engine/gui/CGUIComboBox.h"
#include "engine/gui/CGUIContextMenu.h"
#include "engine/gui/CGUIListBox.h"
#include "engine/gui/CGUITabControl.h"
#include "engine/gui/CGUITable.h"
#include "engine/gui/GUIText.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IAttributes.h"

#include "GUITestKit.h"

#include <gtest/gtest.h>

// The table: columns and rows with their cells, sorting, text fitting, scroll-bar ranges,
// mouse selection, header clicks and edge drags, and the attribute round trip with its
// distinct keys for index 0.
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

// The list box: keys, pages, type-ahead, the 500 ms windows, item removal, and per-item
// attributes whose names carry every byte and every index through a GUI file.
namespace {

struct ListBoxTest : ::testing::Test
{
    ListBoxTest()
    {
        F.useFixedFont(); // rows 14 high
        P = new CLoggingElement(F.Env, F.Env, "p", R(0, 0, 1024, 600), &Log);
        P->drop();
        L = static_cast<CGUIListBox*>(F.Env->addListBox(R(10, 10, 200, 110), P));
    }
    int count(const char* line) const
    {
        return int(std::count(Log.begin(), Log.end(), std::string(line)));
    }
    SGUIFixture F;
    std::vector<std::string> Log;
    CLoggingElement* P = nullptr;
    CGUIListBox* L = nullptr;
};

TEST_F(ListBoxTest, KeysAndPages)
{
    for (int i = 0; i < 10; ++i)
        L->addItem(L"item");
    ASSERT_EQ(14, L->getItemHeight());
    struct Step
    {
        s32 from;
        u32 key;
        s32 to;
    } steps[] = {{0, GUIKEY_NEXT, 7}, {7, GUIKEY_NEXT, 9}, {2, GUIKEY_PRIOR, 0},
                 {5, GUIKEY_UP, 4},   {9, GUIKEY_DOWN, 9}, {3, GUIKEY_END, 9},
                 {6, GUIKEY_HOME, 0}};
    for (const Step& s : steps) {
        L->setSelected(s.from);
        EXPECT_TRUE(L->onEvent(keyEvent(s.key, true)));
        EXPECT_EQ(s.to, L->getSelected()) << s.from << " key " << s.key;
    }
    // An empty list keeps -1 and raises nothing.
    L->clear();
    Log.clear();
    for (u32 key : {GUIKEY_UP, GUIKEY_DOWN, GUIKEY_HOME, GUIKEY_END, GUIKEY_NEXT, GUIKEY_PRIOR})
        L->onEvent(keyEvent(key, true));
    EXPECT_EQ(-1, L->getSelected());
    EXPECT_TRUE(Log.empty());
    // Releasing return raises selected-again whatever the selection.
    L->onEvent(keyEvent(GUIKEY_RETURN, false));
    EXPECT_EQ(1, count("p:9:"));
}

TEST_F(ListBoxTest, PageKeysWithoutAFontDoNothing)
{
    IGUISkin* skin = F.Env->getSkin();
    skin->setFont(nullptr);
    IGUIListBox* bare = F.Env->addListBox(R(0, 0, 100, 100));
    for (int i = 0; i < 5; ++i)
        bare->addItem(L"x");
    bare->setSelected(2);
    EXPECT_TRUE(bare->onEvent(keyEvent(GUIKEY_NEXT, true)));
    EXPECT_EQ(2, bare->getSelected());
    F.Env->drawAll(); // no rows, no font: nothing to divide by
}

TEST_F(ListBoxTest, TypeAheadTable)
{
    for (const wchar_t* t : {L"apple", L"banana", L"Blueberry", L"cherry", L"\u00c9clair"})
        L->addItem(t);
    struct Step
    {
        u32 time;
        wchar_t ch;
        s32 selected;
    } steps[] = {
        {1000, L'b', 1}, {1100, L'b', 2}, {1200, L'b', 1}, // one letter steps, wrapping
        {2000, L'b', 2}, {2100, L'l', 2}, {2200, L'u', 2}, // a growing buffer stays
        {3000, L' ', 2},                                    // a space matches no item
        {4000, L'\u00e9', 4},                               // Latin-1 letters fold
    };
    for (const Step& s : steps) {
        os::Timer::setTime(s.time);
        L->onEvent(keyEvent(0, true, s.ch));
        EXPECT_EQ(s.selected, L->getSelected()) << s.time;
    }
    EXPECT_EQ(0, core::wcsicmp(L"ABC\u00c0", L"abc\u00e0"));
    EXPECT_NE(0, core::wcsicmp(L" ", L"a")); // not "65 apart"
    EXPECT_NE(0, core::wcsicmp(L"\u00d7", L"\u00f7"));
    EXPECT_EQ(-1, core::wcsicmp(L"ab", L"abc"));
}

TEST_F(ListBoxTest, SelectedAgainWindowsAndRemoval)
{
    for (int i = 0; i < 4; ++i)
        L->addItem(L"row");
    struct Case
    {
        u32 gap;
        const char* second;
    } cases[] = {{400, "p:9:"}, {600, "p:8:"}};
    for (const Case& c : cases) {
        L->setSelected(-1);
        os::Timer::setTime(10000);
        L->onEvent(keyEvent(0, false)); // nothing
        os::Timer::setTime(20000);
        Log.clear();
        L->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 20, 12 + 14));
        os::Timer::setTime(20000 + c.gap);
        L->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 20, 12 + 14));
        ASSERT_EQ(2u, Log.size());
        EXPECT_EQ("p:8:", Log[0]);
        EXPECT_EQ(c.second, Log[1]) << c.gap;
    }
    L->setSelected(2);
    L->removeItem(0);
    EXPECT_EQ(1, L->getSelected()); // the same item, one index lower
    L->removeItem(1);
    EXPECT_EQ(-1, L->getSelected());
    EXPECT_EQ(2, L->insertItem(99, L"appended", -1)); // past the end: appended
    EXPECT_STREQ(L"appended", L->getListItem(2));
    EXPECT_EQ(video::SColor(0, 0, 0, 0), L->getItemOverrideColor(7, EGUI_LBC_TEXT));
    EXPECT_EQ(video::SColor(0, 0, 0, 0), L->getItemDefaultColor(EGUI_LISTBOX_COLOR(9)));
}

TEST_F(ListBoxTest, ItemNamesSurviveEveryByteAndIndex)
{
    // 300 items: the names of items 1 to 255 end in their own byte (quote, ampersand, less
    // than, CR, LF and bytes from 128 among them); items from 256 get distinct names.
    for (u32 i = 0; i < 300; ++i) {
        const u32 index = L->addItem((L"item " + std::to_wstring(i) + L" \u00e9\u4e2d").c_str());
        if (i % 7 == 0)
            L->setItemOverrideColor(index, EGUI_LBC_TEXT, video::SColor(u8(i), 2, 3, 255));
    }
    intrusive_ptr<io::CMemoryWriteFile> out(new io::CMemoryWriteFile(), false);
    ASSERT_TRUE(F.Env->saveGUI(out.get(), L));
    const std::string bytes(reinterpret_cast<const char*>(out->getBuffer()), out->getBufferSize());
    SGUIFixture g;
    io::IReadFile* file = io::createMemoryReadFile(const_cast<char*>(bytes.data()),
                                                   long(bytes.size()), "list.xml", false);
    ASSERT_TRUE(g.Env->loadGUI(file));
    file->drop();
    ASSERT_EQ(1u, g.Env->getChildren().size());
    IGUIListBox* copy = static_cast<IGUIListBox*>(g.Env->getChildren().front());
    ASSERT_EQ(300u, copy->getItemCount());
    for (u32 i = 0; i < 300; ++i) {
        EXPECT_STREQ(L->getListItem(i), copy->getListItem(i)) << i;
        EXPECT_EQ(i % 7 == 0, copy->hasItemOverrideColor(i, EGUI_LBC_TEXT)) << i;
        if (i % 7 == 0) {
            EXPECT_EQ(u8(i), copy->getItemOverrideColor(i, EGUI_LBC_TEXT).r) << i;
        }
    }
}

TEST_F(ListBoxTest, OldNamesStillReadAndCountsAreBounded)
{
    // A file of the old form (item 0 bare, item 1 with byte 1) and a count far too high.
    const std::string file = "<vantry_gui><element type=\"listBox\"><attributes>"
                             "<int name=\"ItemCount\" value=\"2000000000\"/>"
                             "<bool name=\"Visible\" value=\"true\"/>"
                             "<string name=\"text\" value=\"zero\"/>"
                             "<string name=\"text\x01\" value=\"one\"/>"
                             "</attributes></element></vantry_gui>";
    io::IReadFile* f = io::createMemoryReadFile(const_cast<char*>(file.data()), long(file.size()),
                                                "old.xml", false);
    ASSERT_TRUE(F.Env->loadGUI(f));
    f->drop();
    IGUIListBox* box = static_cast<IGUIListBox*>(F.Env->getChildren().back());
    ASSERT_EQ(EGUIET_LIST_BOX, box->getType());
    EXPECT_LE(box->getItemCount(), 5u); // bounded by the attributes present
    EXPECT_STREQ(L"zero", box->getListItem(0));
    EXPECT_STREQ(L"one", box->getListItem(1));
}

} // namespace

namespace {

TEST_F(ListBoxTest, ItemsAreReplacedAndSwappedWholeWithTheirColours)
{
    const video::SColor Red(255, 255, 0, 0);
    for (const wchar_t* t : {L"a", L"b", L"c"})
        L->addItem(t);
    L->setItemOverrideColor(0, Red);
    L->setItem(0, L"first", -1);
    EXPECT_STREQ(L"first", L->getListItem(0));
    EXPECT_TRUE(L->hasItemOverrideColor(0, EGUI_LBC_TEXT)) << "replacing keeps the colours";
    L->setItem(7, L"nowhere", -1);
    EXPECT_EQ(3u, L->getItemCount());

    L->setSelected(0);
    L->swapItems(0, 2);
    EXPECT_STREQ(L"c", L->getListItem(0));
    EXPECT_STREQ(L"first", L->getListItem(2));
    EXPECT_TRUE(L->hasItemOverrideColor(2, EGUI_LBC_ICON)) << "the colours travel with the item";
    EXPECT_FALSE(L->hasItemOverrideColor(0, EGUI_LBC_ICON));
    EXPECT_EQ(0, L->getSelected()) << "the selection stays on its index";
    L->swapItems(0, 3);
    EXPECT_STREQ(L"c", L->getListItem(0));

    L->clearItemOverrideColor(2, EGUI_LBC_TEXT);
    EXPECT_FALSE(L->hasItemOverrideColor(2, EGUI_LBC_TEXT));
    EXPECT_TRUE(L->hasItemOverrideColor(2, EGUI_LBC_ICON));
    L->clearItemOverrideColor(2);
    for (int k = 0; k < EGUI_LBC_COUNT; ++k)
        EXPECT_FALSE(L->hasItemOverrideColor(2, EGUI_LISTBOX_COLOR(k))) << k;
    EXPECT_EQ(Red, L->getItemOverrideColor(2, EGUI_LBC_TEXT)) << "clearing keeps the colour";
}

TEST_F(ListBoxTest, SelectingNothingScrollsToTheEndOnlyWithAutoScroll)
{
    for (int i = 0; i < 20; ++i) // 20 rows of 14 in a box 100 high
        L->addItem(L"row");
    ASSERT_TRUE(L->getScrollBar()->isVisible());
    for (bool autoScroll : {false, true}) {
        L->getScrollBar()->setPos(0);
        L->setAutoScrollEnabled(autoScroll);
        EXPECT_EQ(autoScroll, L->isAutoScrollEnabled());
        L->setSelected(-1);
        EXPECT_EQ(autoScroll ? L->getScrollBar()->getMax() : 0, L->getScrollBar()->getPos())
            << autoScroll;
    }
}

} // namespace

// The context menu and the menu bar: layout sizes, highlighting and sub-menus by pointer,
// selection (also through a sub-menu), closing on focus loss, attributes with checked flags
// and indices past 255.
namespace {

// Logs selections and the item that was selected while the event was handled.
class CSelectionLog : public CLoggingElement
{
public:
    using CLoggingElement::CLoggingElement;
    bool onEvent(const SEvent& e) override
    {
        if (e.EventType == EET_GUI_EVENT && e.GUIEvent.EventType == EGUI_EVENT_MENU_ITEM_SELECTED) {
            auto* menu = static_cast<IGUIContextMenu*>(e.GUIEvent.Caller);
            Chosen.push_back(menu->getItemCommandId(u32(menu->getSelectedItem())));
            Callers.push_back(menu);
        }
        return CLoggingElement::onEvent(e);
    }
    std::vector<s32> Chosen;
    std::vector<IGUIElement*> Callers;
};

struct MenuTest : ::testing::Test
{
    MenuTest()
    {
        F.useFixedFont();
        P = new CSelectionLog(F.Env, F.Env, "p", R(0, 0, 800, 600), &Log);
        P->drop();
    }
    CGUIContextMenu* menu(s32 x = 100, s32 y = 100)
    {
        return static_cast<CGUIContextMenu*>(F.Env->addContextMenu(R(x, y, x + 300, y + 300), P));
    }
    SGUIFixture F;
    std::vector<std::string> Log;
    CSelectionLog* P = nullptr;
};

TEST_F(MenuTest, LayoutSizes)
{
    // Characters 6 x 10: "abcde" is 30 wide, fifteen characters 90.
    struct Case
    {
        std::vector<const wchar_t*> items; // null: a separator
        s32 width, height;
    } cases[] = {
        {{}, 100, 10},
        {{L"abcde"}, 100, 18},
        {{L"aaaaaaaaaaaaaaa"}, 130, 18},
        {{nullptr}, 100, 18},
        {{L"a", nullptr, L"b"}, 100, 38},
    };
    for (const Case& c : cases) {
        CGUIContextMenu* m = menu();
        for (const wchar_t* t : c.items)
            m->addItem(t, 7);
        EXPECT_EQ(R(100, 100, 100 + c.width, 100 + c.height), m->getRelativePosition())
            << c.items.size();
        m->remove();
    }
    CGUIContextMenu* m = menu();
    m->addItem(L"x", 1);
    m->addSeparator();
    EXPECT_EQ(-1, m->getItemCommandId(1));
    EXPECT_TRUE(m->isItemEnabled(1));
    EXPECT_FALSE(m->isItemChecked(1));
    EXPECT_STREQ(L"", m->getItemText(1));
    EXPECT_EQ(nullptr, m->getItemText(2));
    m->setItemText(0, nullptr); // counts as empty
    EXPECT_STREQ(L"", m->getItemText(0));
    EXPECT_EQ(-1, m->getItemCommandId(9));
    m->removeItem(9);
    EXPECT_EQ(2u, m->getItemCount());
}

TEST_F(MenuTest, PointerOpensSubMenusAndSelects)
{
    CGUIContextMenu* m = menu();
    EXPECT_EQ(m, F.Env->getFocus());
    m->addItem(L"plain", 10);
    m->addItem(L"more", 11, true, true);
    m->addItem(L"off", 12, false);
    m->addSeparator();
    auto* sub = static_cast<CGUIContextMenu*>(m->getSubMenu(1));
    ASSERT_NE(nullptr, sub);
    sub->addItem(L"deep", 20);
    // Items 10 high from 3 within the menu at y = 100: 103, 113, 123, 133.
    m->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 110, 118));
    EXPECT_EQ(1, m->getSelectedItem());
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(R(95, 13, 195, 31), sub->getRelativePosition());
    // Inside the open sub-menu: it stays open and its item in the parent stays highlighted.
    const R subAbs = sub->getAbsolutePosition();
    m->onEvent(mouseEvent(EMIE_MOUSE_MOVED, subAbs.LowerRightCorner.X - 2,
                          subAbs.UpperLeftCorner.Y + 5));
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(1, m->getSelectedItem());
    EXPECT_EQ(0, sub->getSelectedItem());
    // Releases on an item that cannot be chosen change nothing.
    for (s32 y : {118, 128, 138}) {
        m->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 110, y));
        m->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 110, y));
        EXPECT_TRUE(P->Chosen.empty()) << y;
        EXPECT_EQ(m, F.Env->getFocus()) << y;
    }
    EXPECT_FALSE(sub->isVisible()); // a plain item closed it
    // A choice in the sub-menu arrives at the parent with the sub-menu as caller; the menu
    // gives up the focus and removes itself.
    m->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 110, 118));
    m->onEvent(mouseEvent(EMIE_MOUSE_MOVED, subAbs.LowerRightCorner.X - 2,
                          subAbs.UpperLeftCorner.Y + 5));
    m->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, subAbs.LowerRightCorner.X - 2,
                          subAbs.UpperLeftCorner.Y + 5));
    EXPECT_EQ(std::vector<s32>{20}, P->Chosen);
    EXPECT_EQ(std::vector<IGUIElement*>{sub}, P->Callers);
    EXPECT_EQ(nullptr, F.Env->getFocus());
    EXPECT_TRUE(P->getChildren().empty());
}

TEST_F(MenuTest, PlainChoiceAndClickOutside)
{
    CGUIContextMenu* m = menu();
    m->addItem(L"plain", 10);
    m->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 110, 107));
    m->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 110, 107));
    EXPECT_EQ(std::vector<s32>{10}, P->Chosen);
    EXPECT_TRUE(P->getChildren().empty());
    // A release outside closes without a choice.
    CGUIContextMenu* n = menu();
    n->addItem(L"plain", 10);
    EXPECT_TRUE(n->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 5, 5)));
    n->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 5, 5));
    EXPECT_EQ(1u, P->Chosen.size());
    EXPECT_TRUE(P->getChildren().empty());
    // Without parent and event parent a choice is dropped (still reported as made).
    CGUIContextMenu* orphan =
        new CGUIContextMenu(F.Env, nullptr, -1, R(0, 0, 10, 10), false, false);
    orphan->addItem(L"x", 1);
    orphan->highlight(core::position2d<int>(5, 5), true);
    EXPECT_EQ(1u, orphan->sendClick(core::position2d<int>(5, 5)));
    orphan->drop();
}

TEST_F(MenuTest, VisibilityClosesSubMenus)
{
    CGUIContextMenu* m = menu();
    m->addItem(L"more", 11, true, true);
    m->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 110, 107));
    ASSERT_TRUE(m->getSubMenu(0)->isVisible());
    m->setVisible(false);
    EXPECT_FALSE(m->getSubMenu(0)->isVisible());
    EXPECT_EQ(-1, m->getSelectedItem());
    // Sub-menus refuse the focus.
    EXPECT_FALSE(F.Env->setFocus(m->getSubMenu(0)));
}

TEST_F(MenuTest, AttributesKeepCheckedFlagsAndLongLists)
{
    CGUIContextMenu* m = menu();
    m->addItem(L"one", 1, true, false, true);
    m->addSeparator();
    m->addItem(L"three", 3, false);
    for (int i = 3; i < 300; ++i)
        m->addItem((L"item " + std::to_wstring(i)).c_str(), i);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    m->serializeAttributes(a.get(), nullptr);
    EXPECT_EQ(300, a->getInt("ItemCount"));
    CGUIContextMenu* copy = menu();
    copy->deserializeAttributes(a.get(), nullptr);
    ASSERT_EQ(300u, copy->getItemCount());
    EXPECT_STREQ(L"one", copy->getItemText(0));
    EXPECT_TRUE(copy->isItemChecked(0));
    EXPECT_EQ(-1, copy->getItemCommandId(1));
    EXPECT_FALSE(copy->isItemEnabled(2));
    EXPECT_STREQ(L"item 256", copy->getItemText(256));
    EXPECT_EQ(299, copy->getItemCommandId(299));
    EXPECT_EQ(core::position2d<int>(100, 100), copy->getPosition());
    // A count larger than the set holds is bounded by it.
    intrusive_ptr<io::CAttributes> b(new io::CAttributes(), false);
    b->addInt("ItemCount", 2000000000, false);
    copy->deserializeAttributes(b.get(), nullptr);
    EXPECT_LE(copy->getItemCount(), 2u);
}

// ---- menu bar ----

TEST_F(MenuTest, BarLayoutAndSubMenus)
{
    auto* bar = static_cast<CGUIMenu*>(F.Env->addMenu(P));
    EXPECT_EQ(EGUIET_MENU, bar->getType());
    EXPECT_STREQ("menu", bar->getTypeName());
    EXPECT_EQ(R(0, 0, 800, 15), bar->getRelativePosition()); // "A" is 10 high, + 5
    bar->addItem(L"abc", 1, true, true);                      // 18 + 20
    bar->addSeparator();
    bar->addItem(L"defg", 2, true, true); // 24 + 20
    auto* first = static_cast<CGUIContextMenu*>(bar->getSubMenu(0));
    auto* second = static_cast<CGUIContextMenu*>(bar->getSubMenu(2));
    first->addItem(L"x", 10);
    bar->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 5, 5));
    EXPECT_EQ(bar, F.Env->getFocus());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(0, first->getRelativePosition().UpperLeftCorner.X);
    EXPECT_EQ(15, first->getRelativePosition().UpperLeftCorner.Y);
    // Moving along the bar with a sub-menu open opens the neighbour's.
    bar->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 45, 5));
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(38, second->getRelativePosition().UpperLeftCorner.X);
    // A second release on the bar closes them.
    bar->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 45, 5));
    EXPECT_FALSE(second->isVisible());
    EXPECT_FALSE(bar->hasOpenSubMenu());
    // With none open, moving only changes the highlight.
    bar->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 5, 5));
    EXPECT_EQ(0, bar->getSelectedItem());
    EXPECT_FALSE(first->isVisible());
    // A choice in a sub-menu: reported through the bar, the bar stays.
    bar->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 5, 5));
    ASSERT_TRUE(first->isVisible());
    const R f = first->getAbsolutePosition();
    bar->onEvent(mouseEvent(EMIE_MOUSE_MOVED, f.UpperLeftCorner.X + 30, f.UpperLeftCorner.Y + 5));
    bar->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, f.UpperLeftCorner.X + 30, f.UpperLeftCorner.Y + 5));
    EXPECT_EQ(std::vector<s32>{10}, P->Chosen);
    EXPECT_EQ(bar, P->getChildren().back());
    EXPECT_FALSE(first->isVisible()); // the focus went, the sub-menus closed
    // The bar follows its parent's width.
    P->setRelativePosition(R(0, 0, 640, 480));
    EXPECT_EQ(640, bar->getAbsolutePosition().getWidth());
}

} // namespace

// The tab control and its tabs: adding, activating and removing pages, entering existing
// tabs (taken numbers, numbers past the end), scroll buttons, pointer selection, drawing
// and attributes.
namespace {

struct TabControlTest : ::testing::Test
{
    TabControlTest()
    {
        Font = F.useFixedFont();
        P = new CLoggingElement(F.Env, F.Env, "p", R(0, 0, 1024, 600), &Log);
        P->drop();
        T = static_cast<CGUITabControl*>(F.Env->addTabControl(R(10, 10, 210, 110), P));
    }
    int changes() const { return int(std::count(Log.begin(), Log.end(), std::string("p:17:"))); }
    std::vector<bool> visible() const
    {
        std::vector<bool> v;
        for (s32 i = 0; i < T->getTabCount(); ++i)
            v.push_back(T->getTab(i)->isVisible());
        return v;
    }
    SGUIFixture F;
    CFixedFont* Font = nullptr;
    std::vector<std::string> Log;
    CLoggingElement* P = nullptr;
    CGUITabControl* T = nullptr;
};

TEST_F(TabControlTest, PagesActivateAndRenumber)
{
    IGUITab* a = T->addTab(L"a");
    IGUITab* b = T->addTab(L"b");
    IGUITab* c = T->addTab(L"c");
    EXPECT_EQ(0, T->getActiveTab());
    EXPECT_EQ((std::vector<bool>{true, false, false}), visible());
    EXPECT_EQ(0, changes());
    const s32 h = T->getTabHeight();
    EXPECT_EQ(R(1, h, 199, 99), a->getRelativePosition());

    struct Step
    {
        s32 index;
        bool accepted;
        s32 active;
        int changes;
    } steps[] = {{2, true, 2, 1}, {2, true, 2, 1}, {-1, false, 2, 1}, {3, false, 2, 1},
                 {0, true, 0, 2}};
    for (const Step& s : steps) {
        EXPECT_EQ(s.accepted, T->setActiveTab(s.index)) << s.index;
        EXPECT_EQ(s.active, T->getActiveTab()) << s.index;
        EXPECT_EQ(s.changes, changes()) << s.index;
    }
    EXPECT_EQ(nullptr, T->getTab(-1));
    EXPECT_EQ(nullptr, T->getTab(3));
    EXPECT_TRUE(T->setActiveTab(static_cast<IGUIElement*>(c)));
    EXPECT_FALSE(T->setActiveTab(static_cast<IGUIElement*>(P)));
    // Removing renumbers the rest and keeps the active index.
    b->remove();
    EXPECT_EQ(2, T->getTabCount());
    EXPECT_EQ(c, T->getTab(1));
    EXPECT_EQ(1, c->getNumber());
    EXPECT_EQ(2, T->getActiveTab());
    EXPECT_EQ(0, a->getNumber());
}

TEST_F(TabControlTest, EnteringTabsNeverLeavesGaps)
{
    T->addTab(L"first");
    // A taken number: the former holder moves to the end.
    CGUITab* taken = new CGUITab(0, F.Env, T, R(0, 0, 10, 10), -1);
    T->addTab(taken);
    EXPECT_EQ(taken, T->getTab(0));
    EXPECT_EQ(1, T->getTab(1)->getNumber());
    EXPECT_TRUE(taken->isVisible()); // it took the active number
    // A number far past the end: appended, renumbered; no empty entries.
    CGUITab* far = new CGUITab(1000000000, F.Env, T, R(0, 0, 10, 10), -1);
    T->addTab(far);
    EXPECT_EQ(3, T->getTabCount());
    EXPECT_EQ(2, far->getNumber());
    T->addTab(far); // already listed
    T->addTab(static_cast<CGUITab*>(nullptr));
    EXPECT_EQ(3, T->getTabCount());
    taken->drop();
    far->drop();
    // A tab read from a file with a huge number joins its control the same way.
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    a->addBool("Visible", true, false);
    a->addInt("TabNumber", 2147483647, false);
    IGUITab* loaded = F.Env->addTab(R(0, 0, 10, 10), T);
    loaded->deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(4, T->getTabCount());
    EXPECT_EQ(3, loaded->getNumber());
    EXPECT_EQ(3, T->getActiveTab());
    for (s32 i = 0; i < T->getTabCount(); ++i)
        EXPECT_NE(nullptr, T->getTab(i)) << i;
    T->draw();
}

TEST_F(TabControlTest, ScrollButtonsAppearWhenTabsDoNotFit)
{
    // Each button: 6 px per character + 20; the row has 200 - 2 px.
    T->addTab(L"aaaaaaaaaa");
    T->addTab(L"bbbbbbbbbb");
    EXPECT_FALSE(T->isScrollControlShown());
    EXPECT_FALSE(T->getScrollLeftButton()->isVisible());
    T->addTab(L"cccccccccc");
    EXPECT_TRUE(T->isScrollControlShown());
    EXPECT_TRUE(T->getScrollRightButton()->isVisible());
    EXPECT_TRUE(T->onEvent(guiEvent(T->getScrollRightButton(), EGUI_EVENT_BUTTON_CLICKED)));
    EXPECT_EQ(1, T->getFirstShownTab());
    EXPECT_TRUE(T->onEvent(guiEvent(T->getScrollRightButton(), EGUI_EVENT_BUTTON_CLICKED)));
    EXPECT_EQ(1, T->getFirstShownTab()); // the rest fits beside the buttons
    // Still shown while scrolled, even once everything fits.
    T->setTabExtraWidth(-1);
    EXPECT_EQ(0, T->getTabExtraWidth());
    EXPECT_TRUE(T->isScrollControlShown());
    T->onEvent(guiEvent(T->getScrollLeftButton(), EGUI_EVENT_BUTTON_CLICKED));
    T->onEvent(guiEvent(T->getScrollLeftButton(), EGUI_EVENT_BUTTON_CLICKED));
    EXPECT_EQ(0, T->getFirstShownTab());
    EXPECT_FALSE(T->isScrollControlShown());
    T->setTabHeight(-5);
    EXPECT_EQ(0, T->getTabHeight());
}

TEST_F(TabControlTest, PointerSelectsOnRelease)
{
    T->addTab(L"ab"); // 12 + 20 = 32 px from x = 12
    T->addTab(L"cd"); // from 44 to 76
    const s32 y = 10 + 2 + 5;
    EXPECT_TRUE(T->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 50, y)));
    EXPECT_EQ(0, T->getActiveTab());
    EXPECT_TRUE(T->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 50, y)));
    EXPECT_EQ(1, T->getActiveTab());
    EXPECT_EQ(1, changes());
    EXPECT_FALSE(T->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 150, y))); // past the buttons
    EXPECT_FALSE(T->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 20, 90)));  // in the body
    EXPECT_TRUE(T->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 12, y)));
    EXPECT_EQ(0, T->getActiveTab());
    T->setEnabled(false);
    EXPECT_FALSE(T->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 50, y)));
}

TEST_F(TabControlTest, DrawsButtonsActiveLastAndTheBody)
{
    F.Driver->Fills.clear();
    T->draw(); // empty: filled with 3DHighlight, then the full-width line and the body
    ASSERT_FALSE(F.Driver->Fills.empty());
    EXPECT_EQ(R(10, 10, 210, 110), F.Driver->Fills[0].Dest);
    EXPECT_EQ(F.Env->getSkin()->getColor(EGDC_3D_HIGH_LIGHT), F.Driver->Fills[0].UL);
    T->addTab(L"ab");
    T->addTab(L"cd");
    Font->Draws.clear();
    T->draw();
    ASSERT_EQ(2u, Font->Draws.size());
    EXPECT_EQ(L"cd", Font->Draws[0].Text); // inactive buttons first
    EXPECT_EQ(L"ab", Font->Draws[1].Text);
    EXPECT_EQ(R(10, 10, 46, 12 + T->getTabHeight()), Font->Draws[1].Position);
    EXPECT_TRUE(Font->Draws[1].HCenter);
    // No skin: nothing at all; no font: only the fill of an empty control.
    F.Env->getSkin()->setFont(nullptr);
    Font = nullptr;
    F.Driver->Fills.clear();
    IGUITabControl* empty = F.Env->addTabControl(R(0, 0, 50, 50));
    empty->draw();
    EXPECT_EQ(1u, F.Driver->Fills.size());
    F.Env->setSkin(nullptr);
    F.Driver->Fills.clear();
    T->draw();
    EXPECT_TRUE(F.Driver->Fills.empty());
    EXPECT_EQ(nullptr, T->addTab(L"x"));
}

TEST_F(TabControlTest, AttributesRoundTrip)
{
    T->addTab(L"a");
    T->addTab(L"b");
    T->setActiveTab(1);
    T->setTabHeight(25);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    T->serializeAttributes(a.get(), nullptr);
    EXPECT_EQ(1, a->getInt("ActiveTab"));
    EXPECT_EQ(25, a->getInt("TabHeight"));
    IGUITabControl* copy = F.Env->addTabControl(R(0, 0, 100, 100));
    copy->deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(25, copy->getTabHeight());
    EXPECT_EQ(EGUIA_UPPERLEFT, copy->getTabVerticalAlignment());
    EXPECT_EQ(-1, copy->getActiveTab()); // no tabs yet
    // Without the alignment the row goes to the bottom.
    intrusive_ptr<io::CAttributes> b(new io::CAttributes(), false);
    b->addBool("Visible", true, false);
    copy->deserializeAttributes(b.get(), nullptr);
    EXPECT_EQ(EGUI_ALIGNMENT(-1), copy->getTabVerticalAlignment());
    IGUITab* tab = T->getTab(0);
    tab->setDrawBackground(true);
    tab->setBackgroundColor(video::SColor(1, 2, 3, 4));
    tab->setTextColor(video::SColor(5, 6, 7, 8));
    intrusive_ptr<io::CAttributes> c(new io::CAttributes(), false);
    tab->serializeAttributes(c.get(), nullptr);
    IGUITab* other = F.Env->addTab(R(0, 0, 5, 5));
    other->deserializeAttributes(c.get(), nullptr);
    EXPECT_EQ(0, other->getNumber());
    EXPECT_TRUE(other->isDrawingBackground());
    EXPECT_EQ(video::SColor(1, 2, 3, 4), other->getBackgroundColor());
    EXPECT_EQ(video::SColor(5, 6, 7, 8), other->getTextColor());
}

} // namespace

// The combo box: selection by keys and wheel, the drop-down list (opening, choosing, closing
// from inside its own handler), removal and attributes.
namespace {

struct ComboBoxTest : ::testing::Test
{
    ComboBoxTest()
    {
        F.useFixedFont();
        P = new CLoggingElement(F.Env, F.Env, "p", R(0, 0, 1024, 600), &Log);
        P->drop();
        C = static_cast<CGUIComboBox*>(F.Env->addComboBox(R(10, 10, 200, 30), P));
    }
    int changes() const { return int(std::count(Log.begin(), Log.end(), std::string("p:19:"))); }
    SGUIFixture F;
    std::vector<std::string> Log;
    CLoggingElement* P = nullptr;
    CGUIComboBox* C = nullptr;
};

TEST_F(ComboBoxTest, SelectionByKeysAndWheel)
{
    EXPECT_EQ(-1, C->getSelected());
    EXPECT_EQ(nullptr, C->getText());
    for (const wchar_t* t : {L"a", L"b", L"c"})
        C->addItem(t);
    EXPECT_EQ(0, C->getSelected());
    EXPECT_STREQ(L"a", C->getSelectedText()->getText());
    struct Step
    {
        SEvent e;
        s32 selected;
        int changes;
    } steps[] = {
        {keyEvent(GUIKEY_UP, true), 0, 0},
        {keyEvent(GUIKEY_NEXT, true), 2, 1},
        {keyEvent(GUIKEY_DOWN, true), 2, 1},
        {mouseEvent(EMIE_MOUSE_WHEEL, 0, 0, 1.f), 1, 2},
        {mouseEvent(EMIE_MOUSE_WHEEL, 0, 0, -1.f), 2, 3},
        {keyEvent(GUIKEY_HOME, true), 0, 4},
    };
    for (const Step& s : steps) {
        C->onEvent(s.e);
        EXPECT_EQ(s.selected, C->getSelected());
        EXPECT_EQ(s.changes, changes());
    }
    C->setSelected(2);
    C->removeItem(2);
    EXPECT_EQ(-1, C->getSelected());
    EXPECT_STREQ(L"", C->getSelectedText()->getText());
    C->setSelected(1);
    C->removeItem(0); // an entry before the selected one: the same entry stays selected
    EXPECT_EQ(0, C->getSelected());
    EXPECT_STREQ(L"b", C->getText());
}

TEST_F(ComboBoxTest, DropDownOpensChoosesAndCloses)
{
    for (int i = 0; i < 8; ++i)
        C->addItem((L"entry " + std::to_wstring(i)).c_str());
    C->onEvent(keyEvent(GUIKEY_RETURN, true));
    EXPECT_TRUE(C->getListButton()->isPressed());
    C->onEvent(keyEvent(GUIKEY_RETURN, false));
    ASSERT_NE(nullptr, C->getListBox());
    EXPECT_FALSE(C->getListButton()->isPressed());
    EXPECT_EQ(R(0, 20, 190, 20 + 5 * 14), C->getListBox()->getRelativePosition());
    EXPECT_EQ(C->getListBox(), F.Env->getFocus());
    // Choosing in the list: the list goes from inside its own handler (ASan watches).
    IGUIListBox* list = C->getListBox();
    list->setSelected(3);
    list->onEvent(keyEvent(GUIKEY_RETURN, false));
    EXPECT_EQ(nullptr, C->getListBox());
    EXPECT_EQ(3, C->getSelected());
    EXPECT_EQ(1, changes());
    // Choosing the same entry again still reports it.
    C->openCloseMenu();
    C->getListBox()->onEvent(keyEvent(GUIKEY_SPACE, false));
    EXPECT_EQ(2, changes());
    // Escape closes; the focus leaving for an outside element closes too.
    C->openCloseMenu();
    C->onEvent(keyEvent(GUIKEY_ESCAPE, true));
    EXPECT_EQ(nullptr, C->getListBox());
    C->openCloseMenu();
    F.Env->setFocus(P);
    EXPECT_EQ(nullptr, C->getListBox());
}

TEST_F(ComboBoxTest, AttributesBoundTheSelection)
{
    for (const wchar_t* t : {L"x", L"y", L"z"})
        C->addItem(t);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(nullptr), false);
    C->serializeAttributes(a.get(), nullptr);
    a->setAttribute("Selected", 7);
    IGUIComboBox* d = F.Env->addComboBox(R(0, 0, 100, 20));
    d->deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(3u, d->getItemCount());
    EXPECT_EQ(0, d->getSelected());
    EXPECT_STREQ(L"z", d->getItem(2));
}

// Entry names are "Item", the index as one byte, "Text"; the byte of entry 0 ends the name, so
// entry 0 is stored as plain "Item" in GUI files.
TEST_F(ComboBoxTest, FirstEntryUsesTheFileFormatsName)
{
    intrusive_ptr<io::CAttributes> file(new io::CAttributes(nullptr), false);
    file->addInt("ItemCount", 2, false);
    file->addString("Item", L"first", false);
    file->addString("Item\x01Text", L"second", false);
    file->addInt("Selected", 1, false);
    C->deserializeAttributes(file.get(), nullptr);
    ASSERT_EQ(2u, C->getItemCount());
    EXPECT_STREQ(L"first", C->getItem(0));
    EXPECT_STREQ(L"second", C->getItem(1));
    EXPECT_EQ(1, C->getSelected());

    intrusive_ptr<io::CAttributes> out(new io::CAttributes(nullptr), false);
    C->serializeAttributes(out.get(), nullptr);
    EXPECT_EQ(core::stringw(L"first"), out->getStringW("Item"));
    EXPECT_FALSE(out->existsAttribute("ItemText"));

    // Sets written before under "ItemText" still read.
    intrusive_ptr<io::CAttributes> older(new io::CAttributes(nullptr), false);
    older->addInt("ItemCount", 1, false);
    older->addString("ItemText", L"kept", false);
    C->deserializeAttributes(older.get(), nullptr);
    EXPECT_STREQ(L"kept", C->getItem(0));
}

} // namespace
