// The list box: keys, pages, type-ahead, the 500 ms windows, item removal, and per-item
// attributes whose names carry every byte and every index through a GUI file.
#include "GUITestKit.h"

#include "engine/gui/CGUIListBox.h"
#include "engine/gui/GUIText.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

// Drives a list box with key, mouse and clock input and checks its selection, its scroll position
// and the events it raises. The fixture puts the box inside a logging parent, so these events land
// in Log as lines such as "p:8:" for a changed selection or "p:9:" for the same item chosen again.
// Time stands still between steps, so a test sets the timer before an event wherever a time window
// matters. The two file tests save or spell out GUI data, load it into an environment and check
// the items of the resulting box.
typedef core::rect<int> R;

struct ListBoxTest : ::testing::Test
{
    ListBoxTest()
    {
        F.useFixedFont(); // rows 14 high
        P = new CLoggingElement(F.Env, F.Env, "p", R(0, 0, 1024, 600), &Log);
        // The environment keeps the element as its child, so the reference from new can go; P
        // stays usable while the element remains in the tree.
        P->drop();
        L = static_cast<CGUIListBox*>(F.Env->addListBox(R(10, 10, 200, 110), P));
    }
    // Compares whole lines, so "p:9:" counts only events whose caller has an empty name, as L has.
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
    // A page is the 7 whole rows of 14 that fit in a height of 100. From 0 the next page is 7;
    // from 7 it would be 14 and stops at the last index, 9; from 2 the previous page would be -5
    // and stops at 0.
    struct Step
    {
        s32 from;
        u32 key;
        s32 to;
    } steps[] = {{0, GUIKEY_NEXT, 7}, {7, GUIKEY_NEXT, 9}, {2, GUIKEY_PRIOR, 0},
                 {5, GUIKEY_UP, 4},   {9, GUIKEY_DOWN, 9}, {3, GUIKEY_END, 9},
                 {6, GUIKEY_HOME, 0}};
    for (const Step& s : steps) {
        // Sets the start anew, so that no step depends on the one before.
        L->setSelected(s.from);
        // The key counts as handled even when the selection can't move, as with down on item 9.
        EXPECT_TRUE(L->onEvent(keyEvent(s.key, true)));
        EXPECT_EQ(s.to, L->getSelected()) << s.from << " key " << s.key;
    }
    // An empty list keeps -1 and raises nothing.
    L->clear();
    // The steps above may have logged events of their own, which would hide whether the empty list
    // raises any.
    Log.clear();
    for (u32 key : {GUIKEY_UP, GUIKEY_DOWN, GUIKEY_HOME, GUIKEY_END, GUIKEY_NEXT, GUIKEY_PRIOR})
        L->onEvent(keyEvent(key, true));
    EXPECT_EQ(-1, L->getSelected());
    EXPECT_TRUE(Log.empty());
    // Releasing return raises selected-again whatever the selection.
    L->onEvent(keyEvent(GUIKEY_RETURN, false));
    // The list is still empty here, so the event comes without any selected item.
    EXPECT_EQ(1, count("p:9:"));
}

TEST_F(ListBoxTest, PageKeysWithoutAFontDoNothing)
{
    IGUISkin* skin = F.Env->getSkin();
    skin->setFont(nullptr);
    // Made after the font is removed, so there is no text height to derive rows from. The page key
    // is still taken, but the selection stays at 2.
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
    // The steps share one running state, so their order matters. From no selection, b finds banana
    // (1), then Blueberry (2), then wraps to 1. At 2000, 800 ms after the last key and so past the
    // 500 ms window, b starts afresh and moves to 2; l and u then make "blu", which Blueberry
    // still matches.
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
        // Key 0 with a character stands for plain typing, with no navigation key involved.
        L->onEvent(keyEvent(0, true, s.ch));
        EXPECT_EQ(s.selected, L->getSelected()) << s.time;
    }
    EXPECT_EQ(0, core::wcsicmp(L"ABC\u00c0", L"abc\u00e0"));
    EXPECT_NE(0, core::wcsicmp(L" ", L"a")); // not "65 apart"
    // The multiplication and division signs lie 32 apart, just like a Latin-1 capital and its
    // small letter, but they are not a case pair.
    EXPECT_NE(0, core::wcsicmp(L"\u00d7", L"\u00f7"));
    // A text that is the beginning of the other one sorts first.
    EXPECT_EQ(-1, core::wcsicmp(L"ab", L"abc"));
}

TEST_F(ListBoxTest, SelectedAgainWindowsAndRemoval)
{
    for (int i = 0; i < 4; ++i)
        L->addItem(L"row");
    // The gap is the time between two releases on the same row: 400 ms is inside the 500 ms window
    // and reports selected-again, 600 ms is outside and reports a change once more.
    struct Case
    {
        u32 gap;
        const char* second;
    } cases[] = {{400, "p:9:"}, {600, "p:8:"}};
    for (const Case& c : cases) {
        // With nothing selected, the first release has to report a change in both cases.
        L->setSelected(-1);
        os::Timer::setTime(10000);
        L->onEvent(keyEvent(0, false)); // nothing
        os::Timer::setTime(20000);
        Log.clear();
        // The box starts at y = 10 and its rows are 14 high, so y = 26 falls in row 1.
        L->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 20, 12 + 14));
        os::Timer::setTime(20000 + c.gap);
        L->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 20, 12 + 14));
        // Stops the test before Log[1] is read from a log that is too short.
        ASSERT_EQ(2u, Log.size());
        EXPECT_EQ("p:8:", Log[0]);
        EXPECT_EQ(c.second, Log[1]) << c.gap;
    }
    L->setSelected(2);
    L->removeItem(0);
    EXPECT_EQ(1, L->getSelected()); // the same item, one index lower
    // Removes the selected item itself, which leaves no selection and two items, so the insert
    // below lands at index 2.
    L->removeItem(1);
    EXPECT_EQ(-1, L->getSelected());
    EXPECT_EQ(2, L->insertItem(99, L"appended", -1)); // past the end: appended
    EXPECT_STREQ(L"appended", L->getListItem(2));
    // Index 7 is out of range for three items and gives the all-zero colour instead of failing.
    EXPECT_EQ(video::SColor(0, 0, 0, 0), L->getItemOverrideColor(7, EGUI_LBC_TEXT));
    EXPECT_EQ(video::SColor(0, 0, 0, 0), L->getItemDefaultColor(EGUI_LISTBOX_COLOR(9)));
}

TEST_F(ListBoxTest, ItemNamesSurviveEveryByteAndIndex)
{
    // 300 items: the names of items 1 to 255 end in their own byte (quote, ampersand, less
    // than, CR, LF and bytes from 128 among them); items from 256 get distinct names.
    for (u32 i = 0; i < 300; ++i) {
        const u32 index = L->addItem((L"item " + std::to_wstring(i) + L" \u00e9\u4e2d").c_str());
        // The red part is the index modulo 256, so item 294 gets 38. The items in between stay
        // without a colour, which makes a colour read back under the wrong name show up.
        if (i % 7 == 0)
            L->setItemOverrideColor(index, EGUI_LBC_TEXT, video::SColor(u8(i), 2, 3, 255));
    }
    intrusive_ptr<io::CMemoryWriteFile> out(new io::CMemoryWriteFile(), false);
    ASSERT_TRUE(F.Env->saveGUI(out.get(), L));
    // The size is passed because the buffer need not end in a zero. The string must live until the
    // file is dropped, as the reader is given its memory directly.
    const std::string bytes(reinterpret_cast<const char*>(out->getBuffer()), out->getBufferSize());
    // A separate environment starts without children, so the loaded box has to be the only one.
    SGUIFixture g;
    io::IReadFile* file = io::createMemoryReadFile(const_cast<char*>(bytes.data()),
                                                   long(bytes.size()), "list.xml", false);
    ASSERT_TRUE(g.Env->loadGUI(file));
    file->drop();
    ASSERT_EQ(1u, g.Env->getChildren().size());
    IGUIListBox* copy = static_cast<IGUIListBox*>(g.Env->getChildren().front());
    // Stops on a wrong count, because the loop below reads all 300 indices.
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
    // XML 1.0 does not allow the raw byte 1 in the second item's name, so this relies on a reader
    // that lets it through.
    io::IReadFile* f = io::createMemoryReadFile(const_cast<char*>(file.data()), long(file.size()),
                                                "old.xml", false);
    ASSERT_TRUE(F.Env->loadGUI(f));
    f->drop();
    // P was added to the environment earlier, so the loaded box is the last child, not the first.
    IGUIListBox* box = static_cast<IGUIListBox*>(F.Env->getChildren().back());
    ASSERT_EQ(EGUIET_LIST_BOX, box->getType());
    // Taking the count as written would mean two thousand million items. The file holds four
    // attributes, and the limit leaves room for one more.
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
    // Without a kind the colour covers the icon as well as the text, which the icon check after
    // the swap relies on.
    L->setItemOverrideColor(0, Red);
    L->setItem(0, L"first", -1);
    EXPECT_STREQ(L"first", L->getListItem(0));
    EXPECT_TRUE(L->hasItemOverrideColor(0, EGUI_LBC_TEXT)) << "replacing keeps the colours";
    // There is no item 7, and the call neither replaces nor appends one.
    L->setItem(7, L"nowhere", -1);
    EXPECT_EQ(3u, L->getItemCount());

    L->setSelected(0);
    // The order first, b, c becomes c, b, first.
    L->swapItems(0, 2);
    EXPECT_STREQ(L"c", L->getListItem(0));
    EXPECT_STREQ(L"first", L->getListItem(2));
    EXPECT_TRUE(L->hasItemOverrideColor(2, EGUI_LBC_ICON)) << "the colours travel with the item";
    EXPECT_FALSE(L->hasItemOverrideColor(0, EGUI_LBC_ICON));
    EXPECT_EQ(0, L->getSelected()) << "the selection stays on its index";
    // Index 3 is one past the last item, so nothing is swapped.
    L->swapItems(0, 3);
    EXPECT_STREQ(L"c", L->getListItem(0));

    L->clearItemOverrideColor(2, EGUI_LBC_TEXT);
    EXPECT_FALSE(L->hasItemOverrideColor(2, EGUI_LBC_TEXT));
    EXPECT_TRUE(L->hasItemOverrideColor(2, EGUI_LBC_ICON));
    L->clearItemOverrideColor(2);
    for (int k = 0; k < EGUI_LBC_COUNT; ++k)
        EXPECT_FALSE(L->hasItemOverrideColor(2, EGUI_LISTBOX_COLOR(k))) << k;
    // Clearing ends the use of the colour as an override, but its stored value can still be read.
    EXPECT_EQ(Red, L->getItemOverrideColor(2, EGUI_LBC_TEXT)) << "clearing keeps the colour";
}

TEST_F(ListBoxTest, SelectingNothingScrollsToTheEndOnlyWithAutoScroll)
{
    for (int i = 0; i < 20; ++i) // 20 rows of 14 in a box 100 high
        L->addItem(L"row");
    // Without a bar in use its maximum could be 0, and the two cases below would look the same.
    ASSERT_TRUE(L->getScrollBar()->isVisible());
    for (bool autoScroll : {false, true}) {
        // Both runs start from the top, so a position at the end shows that the box scrolled
        // during the run.
        L->getScrollBar()->setPos(0);
        L->setAutoScrollEnabled(autoScroll);
        EXPECT_EQ(autoScroll, L->isAutoScrollEnabled());
        L->setSelected(-1);
        EXPECT_EQ(autoScroll ? L->getScrollBar()->getMax() : 0, L->getScrollBar()->getPos())
            << autoScroll;
    }
}

} // namespace
