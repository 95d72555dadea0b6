/*
 * Checks the menu widgets by sending records through the same path as real menus: a test fills
 * menufile records, LoadAndEnter turns them into bytes and lets the manager read them, and the
 * widget is then found by its id. Touches, events and timed updates change the widget, and the
 * results are read from its fields, its script or the recorded draws. The table and sweep fixtures
 * extend the text fixture with a loader that must run before the widget is used. String ids are
 * indices into the fixture's text table, so expected texts depend on its order. Text boxes share
 * one static wrapped text, which has to be filled by rendering before it is measured. Several
 * tests feed extreme numbers from records to show where they are bounded.
 */
#include "MenuTestFixture.h"

#include "game/menus/MenuList.h"
#include "game/menus/MenuRectangle.h"
#include "game/menus/MenuSlider.h"
#include "game/menus/MenuSweep.h"
#include "game/menus/MenuTable.h"
#include "game/menus/MenuTexts.h"
#include "tools/menudemo/MenuDemo.h"

#include <limits>
#include <string>
#include <vector>

// The text widgets (text, text box, credits box) and the display widgets (rectangle, texture
// preview): records read as the writer writes them and as typed by hand, start-up geometry,
// run-time texts cut to their capacity, ticker scrolling and wrapping, dragging on one axis.
namespace {

using menutest::MakeScreen;
using menutest::MenuFixture;

// Reads a frame module's rectangle from the manager's sprite 0, so expected positions come from
// the same data as the widgets' own. The sprites must be loaded, so tests call it after
// LoadAndEnter.
CSprite::Rect16 ModuleRect(int frame, int module)
{
    CSprite::Rect16 r(0, 0, 0, 0);
    CMenuManager::GetSprite(0)->GetFModuleRect(r, frame, module, 0, 0, 0);
    return r;
}

struct MenuTextsTest : MenuFixture
{
    template <class T>
    T* Object(int id)
    {
        // The cast gives null both for an unknown id and for an object of another type, so one
        // null check in a test covers both.
        return dynamic_cast<T*>(m_menus->FindObject(id));
    }
};

// All kinds of record share one stream, so a reader that takes too many or too few bytes for one
// kind upsets the records behind it.
TEST_F(MenuTextsTest, RecordsOfEveryKindLoad)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    menufile::Text text;
    text.id = 20;
    text.parentId = 10;
    text.text = "STR_PLAY";
    text.layoutFrame = 1;
    text.frameModule = 0;
    text.capacity = 8;
    text.horizontal = 1;
    text.vertical = 2;
    f.Add(text);
    menufile::TextBox box;
    box.id = 21;
    box.parentId = 10;
    box.text = "STR_ONE";
    box.layoutFrame = 1;
    box.topLeftModule = 0;
    box.bottomRightModule = 1;
    box.speedY = -20.0f;
    box.wrapY = 200;
    f.Add(box);
    // The same record type yields two classes: with the about flag set, the loader builds a
    // CMenuAboutTextBox.
    menufile::TextBox about = box;
    about.about = true;
    about.id = 22;
    f.Add(about);
    menufile::Rectangle rect;
    rect.id = 23;
    rect.parentId = 10;
    rect.layoutFrame = 1;
    rect.layoutFrameModule = 0;
    rect.sizeFrameModule = 1;
    rect.colour[3] = 128;
    f.Add(rect);
    menufile::TexturePreview preview;
    preview.id = 24;
    preview.parentId = 10;
    preview.layoutFrame = 1;
    f.Add(preview);
    menufile::Text orphan = text;
    orphan.id = 25;
    orphan.parentId = 999;
    f.Add(orphan);
    LoadAndEnter(f);
    EXPECT_FALSE(m_menus->m_streamFailed);

    CMenuText* t = Object<CMenuText>(20);
    ASSERT_NE(t, nullptr);
    // The record's name STR_PLAY has been turned into its index in the text table, 0, whose text
    // is "AB".
    EXPECT_EQ(t->m_stringId, 0);
    EXPECT_STREQ(t->GetCurrentText(), "AB");
    const CSprite::Rect16 r0 = ModuleRect(1, 0);
    // Horizontal 1 anchors the text at the middle of its rectangle and vertical 2 at the bottom:
    // for a cell from (100, 100) to (300, 150) that is (200, 150).
    EXPECT_EQ(t->GetTextAnchorX(), r0.UpperLeftCorner.X + (r0.LowerRightCorner.X - r0.UpperLeftCorner.X) / 2);
    EXPECT_EQ(t->GetTextAnchorY(), r0.LowerRightCorner.Y);
    // The align value joins both choices: 32 for the bottom and 1 for the horizontal centre.
    EXPECT_EQ(t->GetTextAlign(), 32 + 1);
    ASSERT_NE(Object<CMenuTextBox>(21), nullptr);
    ASSERT_NE(Object<CMenuAboutTextBox>(22), nullptr);
    ASSERT_NE(Object<CMenuRectangle>(23), nullptr);
    ASSERT_NE(Object<CMenuTexturePreview>(24), nullptr);
    EXPECT_EQ(m_menus->FindObject(25), nullptr) << "joins no container: dropped";
    m_menus->Render(); // every kind draws without a fault
}

// The bytes are typed by hand because a writer and a reader that share a mistake would still agree
// with each other.
TEST_F(MenuTextsTest, HandTypedRectangleRecord)
{
    // Template 31015: sprites 0 and 0, colour 1 2 3 128, frame 1, modules 0 and 1, visible,
    // not enabled, id 30, parent 10.
    const std::vector<uint8_t> record = {0, 0, 0x79, 0x27, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0x80,
                                         0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0,
                                         0, 0, 0, 30, 0, 0, 0, 10};
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    f.AddRaw(record);
    // The records are loaded but the menus are not entered, so the start flags are seen as they
    // were read.
    LoadMenus(f.Bytes(2, true, false));
    EXPECT_FALSE(m_menus->m_streamFailed);
    CMenuRectangle* r = Object<CMenuRectangle>(30);
    ASSERT_NE(r, nullptr);
    // The numbers in the record have their high byte first: 0x79, 0x27 in the first four bytes is
    // 31015. The colour is four single bytes, the two flags one byte each.
    EXPECT_EQ(r->m_colour, vantry::video::SColor(1, 2, 3, 128));
    EXPECT_EQ(r->m_sizeFrameModule, 1);
    EXPECT_TRUE(r->m_startVisible);
    EXPECT_FALSE(r->m_startEnabled);
}

TEST_F(MenuTextsTest, RectangleGeometryAndChanges)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    menufile::Rectangle rect;
    rect.id = 23;
    rect.parentId = 10;
    rect.layoutFrame = 1;
    rect.layoutFrameModule = 0;
    rect.sizeFrameModule = 1;
    f.Add(rect);
    LoadAndEnter(f);
    CMenuRectangle* r = Object<CMenuRectangle>(23);
    ASSERT_NE(r, nullptr);
    const int x = r->m_sprite->GetLayoutRectX();
    const int y = r->m_sprite->GetLayoutRectY();
    const CSprite::Rect16 b = ModuleRect(1, 1);
    // Module 0 gives the upper left corner and module 1 only the lower right one, so the rectangle
    // spans both cells: (100, 100) to (300, 350).
    EXPECT_EQ(r->m_drawn, vantry::core::rect<int>(x, y, b.LowerRightCorner.X, b.LowerRightCorner.Y));
    const int w = r->GetRefRectW();
    EXPECT_EQ(w, b.LowerRightCorner.X - x);
    // Moving keeps the reference size of 200 x 250 and puts the drawn rectangle's corner at the
    // new place.
    r->SetPos(0, 0);
    EXPECT_EQ(r->m_drawn, vantry::core::rect<int>(0, 0, w, r->GetRefRectH()));
    // Only the drawn rectangle takes the new size; the reference size remains for later moves to
    // start from.
    r->SetSize(5, 6);
    EXPECT_EQ(r->m_drawn, vantry::core::rect<int>(0, 0, 5, 6));
    EXPECT_EQ(r->GetRefRectW(), w) << "the reference size stays";
    EXPECT_EQ(r->m_state, 1);
}

TEST_F(MenuTextsTest, RunTimeTextsAreCutToTheCapacity)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    menufile::Text text;
    text.id = 20;
    text.parentId = 10;
    text.text = "STR_PLAY";
    text.capacity = 5;
    f.Add(text);
    menufile::Text none = text;
    none.id = 21;
    none.capacity = 0;
    f.Add(none);
    menufile::Text huge = text;
    huge.id = 22;
    // A capacity read from data must not decide freely how much memory a text takes; it ends at
    // MENU_TEXT_CAPACITY_LIMIT.
    huge.capacity = 2000000000;
    f.Add(huge);
    LoadAndEnter(f);
    CMenuText* t = Object<CMenuText>(20);
    ASSERT_NE(t, nullptr);
    // The cases run in order on one text, so each must replace what the one before has left. The
    // capacity of 5 counts bytes: "abcd" plus the two-byte letter would need 6, and half a letter
    // is never kept.
    struct SCase
    {
        const char* event;
        const char* shown;
    } cases[] = {
        {"SetText hello world", "hello"},
        {"SetStringId 2", "B"},
        {"SetText abcd\xc3\xa9", "abcd"}, // an e-acute would straddle the capacity: cut before it
        {"SetString STR_THREE", "AA"},
        {"SetStringId -1", nullptr},
    };
    for (const SCase& c : cases) {
        // The argument travels inside the event's text, after a space; the number beside it is 0
        // in every case.
        t->OnEvent(c.event, 0.0f);
        if (c.shown)
            EXPECT_STREQ(t->GetCurrentText(), c.shown) << c.event;
        else
            EXPECT_EQ(t->GetCurrentText(), nullptr) << c.event;
    }
    // The method and the event differ here: the event "SetStringId 2" above replaced the custom
    // text "hello", while the method leaves "xyz" on show.
    t->SetCustomText("xyz");
    t->SetStringId(1);
    EXPECT_STREQ(t->GetCurrentText(), "xyz") << "SetStringId keeps a custom text";
    CMenuText* n = Object<CMenuText>(21);
    n->OnEvent("SetText abc", 0.0f);
    EXPECT_STREQ(n->GetCurrentText(), "AB") << "no capacity: no run-time text";
    EXPECT_EQ(Object<CMenuText>(22)->m_custom.capacity, MENU_TEXT_CAPACITY_LIMIT);
}

TEST_F(MenuTextsTest, TextBoxScrollsLikeATicker)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    menufile::TextBox box;
    box.id = 21;
    box.parentId = 10;
    box.text = "STR_ONE";
    box.layoutFrame = 1;
    box.topLeftModule = 0;
    box.bottomRightModule = 1;
    box.scrollX = false;
    box.scrollY = true;
    box.speedY = -20.0f;
    box.wrapY = 200;
    f.Add(box);
    LoadAndEnter(f);
    CMenuTextBox* b = Object<CMenuTextBox>(21);
    ASSERT_NE(b, nullptr);
    // The ticker starts at its vertical wrap position, so the text comes in from below.
    EXPECT_FLOAT_EQ(b->m_scrollPosY, 200.0f);
    b->Render(); // fills the shared wrapped text
    int w = 0, h = 0;
    // The wrapped text is static and belongs to whichever box rendered last, so its height is
    // taken right after this box has drawn.
    CMenuManager::GetFont(0)->GetStringSize(CMenuTextBox::m_pTextSplitted, &w, &h, nullptr);
    ASSERT_GT(h, 0);
    // A speed of -20 is in pixels per second: 1000 ms move the text from 200 to 180.
    b->Update(1000);
    EXPECT_FLOAT_EQ(b->m_scrollPosY, 180.0f);
    // Past the top by the text's height: back in from the wrap position below.
    b->m_scrollPosY = float(-h) + 1.0f;
    // In 100 ms the text moves 2 pixels, from -h + 1 to -h - 1, one pixel past the end. Adding the
    // cycle of 200 + h brings it to 199, so the overshoot is kept and not lost.
    b->Update(100);
    EXPECT_FLOAT_EQ(b->m_scrollPosY, 200.0f - (float(h) + 1.0f - float(h)));
    b->OnEvent("ResetScroll", 0.0f);
    EXPECT_FLOAT_EQ(b->m_scrollPosY, 200.0f);

    // Dragging moves only the enabled axis; no motion of its own while touched.
    const CSprite::Rect16 a = ModuleRect(1, 0);
    // Two pixels inside the corner, so that the touch counts as being within the box.
    const float x0 = float(a.UpperLeftCorner.X + 2), y0 = float(a.UpperLeftCorner.Y + 2);
    b->OnTouchBegan(x0, y0);
    ASSERT_TRUE(b->m_touching);
    // The 30 pixels sideways have no effect, because scrollX is off in the record.
    b->OnTouchMoved(x0 + 30, y0 + 7);
    // While the box is touched, the update adds no ticker motion but still folds: 207 is past 200,
    // and less the cycle of 200 + h it becomes 7 - h.
    b->Update(1000);
    b->OnTouchEnded(x0 + 30, y0 + 10);
    EXPECT_FALSE(b->m_touching);
    EXPECT_FLOAT_EQ(b->m_scrollPosX, 0.0f);
    // 200 + 7 passes the wrap position (to -h + 7) in the update; the release adds 3 more.
    EXPECT_FLOAT_EQ(b->m_scrollPosY, float(-h) + 10.0f);
    b->OnTouchBegan(-500.0f, -500.0f);
    EXPECT_FALSE(b->m_touching) << "outside the area";
    b->SetStringById(3);
    EXPECT_STREQ(b->GetCurrentText(), "AA");
}

// The scroll position must stay within one cycle even when a single frame covers vastly more than
// that, for the ordinary text box and the credits box alike.
TEST_F(MenuTextsTest, TextBoxScrollStaysInItsCycleAtAnySpeed)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    menufile::TextBox box;
    box.id = 21;
    box.parentId = 10;
    box.text = "STR_ONE";
    box.layoutFrame = 1;
    box.topLeftModule = 0;
    box.bottomRightModule = 1;
    box.scrollY = true;
    box.speedY = -1.0e30f; // from data: far more than one cycle per frame
    box.wrapY = 200;
    f.Add(box);
    menufile::TextBox about = box;
    about.about = true;
    about.id = 22;
    f.Add(about);
    LoadAndEnter(f);
    CMenuTextBox* b = Object<CMenuTextBox>(21);
    CMenuAboutTextBox* a = Object<CMenuAboutTextBox>(22);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, nullptr);
    b->Render(); // fills the shared wrapped text
    a->Render(); // measures the credits
    int w = 0, h = 0;
    CMenuManager::GetFont(0)->GetStringSize(CMenuTextBox::m_pTextSplitted, &w, &h, nullptr);
    ASSERT_GT(h, 0);
    const float T = float(a->m_totalHeight);
    // At 1e30 a loop that takes off one cycle at a time would make no progress, as a float of that
    // size does not change by a few hundred. Infinity and NaN have no remainder at all.
    const float speeds[] = {-1.0e30f, 1.0e30f, 3.0e9f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float speed : speeds) {
        b->m_speedY = speed;
        a->m_speedY = speed;
        // Three frames show that a bad position is not carried from one update into the next.
        for (int frame = 0; frame < 3; ++frame) {
            b->Update(16);
            a->Update(16);
            // A comparison with NaN is false, so these bounds also fail if the position itself
            // turns into NaN.
            EXPECT_GE(b->m_scrollPosY, float(-h)) << speed;
            EXPECT_LE(b->m_scrollPosY, 200.0f) << speed;
            EXPECT_GE(a->m_scrollPosY, -200.0f - T) << speed;
            EXPECT_LE(a->m_scrollPosY, 200.0f) << speed;
        }
    }
    m_menus->Render();
}

TEST_F(MenuTextsTest, PixelSizesFromDataAreBounded)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    menufile::Text text;
    text.id = 20;
    text.parentId = 10;
    text.text = "STR_PLAY";
    text.layoutFrame = 1;
    text.widthLimit = 2147483647;
    f.Add(text);
    menufile::TextBox box;
    box.id = 21;
    box.parentId = 10;
    box.text = "STR_ONE";
    box.layoutFrame = 1;
    box.topLeftModule = 0;
    box.bottomRightModule = 1;
    box.scrollX = true;
    box.scrollY = true;
    // The lowest int is written as a subtraction because 2147483648 does not fit an int literal.
    box.wrapX = -2147483647 - 1;
    box.wrapY = 2147483647;
    f.Add(box);
    LoadAndEnter(f);
    CMenuText* t = Object<CMenuText>(20);
    CMenuTextBox* b = Object<CMenuTextBox>(21);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(b, nullptr);
    // The wraps are bounded to 16-bit values first and scaled for the device afterwards; the other
    // order would not give these results at every scale.
    const float scale = GetDeviceScaleFactor();
    EXPECT_EQ(t->m_widthLimit, 32767);
    EXPECT_EQ(b->m_wrapX, int32_t(-32768.0f * scale));
    EXPECT_EQ(b->m_wrapY, int32_t(32767.0f * scale));
    // One update and one render with the extreme sizes in place show that the later arithmetic
    // copes with them too.
    b->Update(16);
    m_menus->Render();
}

TEST_F(MenuTextsTest, TexturePreviewHoldsOneTexture)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    menufile::TexturePreview preview;
    preview.id = 24;
    preview.parentId = 10;
    preview.layoutFrame = 1;
    f.Add(preview);
    LoadAndEnter(f);
    CMenuTexturePreview* p = Object<CMenuTexturePreview>(24);
    ASSERT_NE(p, nullptr);
    CSprite::TexturePtr first = vantry::test::MakePlainTexture("avatar_a", 8, 8);
    CSprite::TexturePtr second = vantry::test::MakePlainTexture("avatar_b", 8, 8);
    // The test holds its own reference all along, so the count is compared with this starting
    // value: the widget adds one and gives it back when the second texture arrives.
    const int count = first->getReferenceCount();
    p->SetTexture(first);
    EXPECT_EQ(first->getReferenceCount(), count + 1);
    p->SetTexture(second);
    EXPECT_EQ(first->getReferenceCount(), count) << "the old texture is released";
    p->SetTexturePos(3, 4);
    p->SetTextureSize(5, 6);
    // The sum 3 + 4 + 5 + 6 = 18 covers all four fields with one check.
    EXPECT_EQ(p->m_x + p->m_y + p->m_w + p->m_h, 18);
    p->Render();
}

} // namespace

namespace {

using menutest::MakeButton;

// The touches go straight to the list, not through the manager, so the list alone decides whether
// a child or the scroll gets them.
TEST_F(MenuTextsTest, ListScrollsItsChildrenAfterTwoPixels)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    menufile::List list;
    list.id = 60;
    list.parentId = 10;
    list.layoutFrame = 1;
    list.scrollX = false;
    list.scrollY = true;
    f.Add(list);
    // The buttons name the list as their parent, so they become its children and not the screen's;
    // layout places 0 and 1 lie one above the other.
    f.Add(MakeButton(61, 60, 0, "STR_ONE"));
    f.Add(MakeButton(62, 60, 1, "STR_TWO"));
    LoadAndEnter(f);
    EXPECT_FALSE(m_menus->m_streamFailed);
    CMenuList* l = Object<CMenuList>(60);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->m_children.size(), 2u);
    CMenuAnimatedButton* b = Button(61);
    ASSERT_NE(b, nullptr);
    const int y0 = b->m_sprite->GetLayoutRectY();
    // Within 2 pixels the child is touched as usual; past them its touch is cancelled and the
    // list scrolls on the enabled axis only, never below 0.
    l->OnTouchBegan(150, 110);
    // One pixel sideways is within the threshold and starts no drag; the next move goes 20 pixels
    // down and does.
    l->OnTouchMoved(151, 110);
    EXPECT_FALSE(l->m_dragging);
    l->OnTouchMoved(150, 130);
    EXPECT_TRUE(l->m_dragging);
    l->OnTouchMoved(170, 150);
    // The finger went from y 110 to 160, and the expected scroll is those full 50 pixels: the way
    // covered by the threshold move is not lost but arrives with the later ones.
    l->OnTouchEnded(170, 160);
    EXPECT_FALSE(l->m_dragging);
    EXPECT_FLOAT_EQ(l->GetScrollX(), 0.0f);
    // The move that passes the threshold does not scroll; the next move and the release do.
    EXPECT_FLOAT_EQ(l->GetScrollY(), 50.0f);
    // The child's sprite is moved by the list's update and not by the touch itself, so a frame has
    // to pass first.
    Frames(1);
    EXPECT_EQ(b->m_sprite->GetLayoutRectY(), y0 + 50) << "the child follows the scroll";
    // From 50, a change of -100 would end below the top; the scroll stops at 0.
    l->UpdateScrollY(-100.0f);
    EXPECT_FLOAT_EQ(l->GetScrollY(), 0.0f);
    // Stacking: each child below the one before.
    l->OnEvent("layout_vertical", 0.0f);
    CMenuAnimatedButton* c = Button(62);
    // The first child starts at the list's own top, whatever place its record gave it, and the
    // second one starts where the first one ends.
    EXPECT_EQ(b->m_sprite->m_posY, l->m_sprite->GetLayoutRectY());
    EXPECT_EQ(c->m_sprite->m_posY, l->m_sprite->GetLayoutRectY() + b->m_sprite->GetLayoutRectH());
}

} // namespace

namespace {

// Adds a loader for a table with id 70. Rows are not part of the record: they are set on the
// loaded table, so a test chooses how many it works with.
struct MenuTableTest : MenuTextsTest
{
    CMenuTable* LoadTable(int rows, bool withColumns = true)
    {
        menufile::MenuFile f;
        f.Add(MakeScreen(10, true));
        menufile::Table t;
        t.id = 70;
        t.parentId = 10;
        t.layoutFrame = 1;
        t.layoutFrameModule = 0;
        t.selectedRowFrame = 2; // 50 high
        t.evenRowFrame = 2;
        // Each column has a title, a width, an alignment (0 left, 1 centre, 2 right) and a margin;
        // the three columns differ only in title and alignment.
        t.columns = {{"STR_ONE", 100, 0, 5}, {"STR_TWO", 100, 1, 5}, {"STR_THREE", 100, 2, 5}};
        if (!withColumns)
            t.columns.clear();
        f.Add(t);
        LoadAndEnter(f);
        CMenuTable* table = Object<CMenuTable>(70);
        // A missing table is passed on as null, so the null check in the test reports it instead
        // of a crash here.
        if (table)
            table->SetUsedRows(rows);
        return table;
    }
};

TEST_F(MenuTableTest, CellsOffsetsAndBounds)
{
    CMenuTable* t = LoadTable(3);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(m_menus->m_streamFailed);
    EXPECT_EQ(t->m_rowHeight, 50);
    EXPECT_EQ(t->GetColumnCount(), 3);
    // Row -1 stands for the header, which has titles but no cells, so it has no cell index.
    EXPECT_EQ(t->GetCellIdx(-1, 2), -1) << "the header row";
    for (int column = 0; column < 3; ++column) {
        // The widths are written straight into the cell, which makes the offsets below independent
        // of the font.
        SMenuTableCell c;
        c.iconWidth = 20;
        c.textWidth = 30;
        t->SetCell(1, column, c);
    }
    // Icon 20 and text 30 wide in 100-pixel columns with a margin of 5.
    const int text[3] = {25, 65, 85}, image[3] = {5, 30, 85}, align[3] = {16, 17, 18};
    for (int column = 0; column < 3; ++column) {
        // Left: the icon at the margin 5, the text after it at 5 + 20 = 25. Centre: the text's
        // middle at 50 + 5 + 20 / 2 = 65, with the icon starting at 30. Right: 100 + 5 - 20 = 85,
        // where the text ends and the icon begins.
        EXPECT_EQ(t->GetTextAlignOffsetX(1, column), text[column]) << column;
        EXPECT_EQ(t->GetImgAlignOffsetX(1, column), image[column]) << column;
        // The align value is 16 plus the column's own alignment.
        EXPECT_EQ(t->GetTextAlign(column), align[column]) << column;
    }
    EXPECT_EQ(t->GetTextAlignOffsetX(-1, 1), 55) << "the header has no icon";
    t->SetCellText(0, 0, "AB");
    EXPECT_STREQ(t->GetCellText(0, 0), "AB");
    // Setting a text also measures it, since the alignment offsets need its width.
    EXPECT_GT(t->GetCell(0, 0)->textWidth, 0);
    t->SetCellIconFrame(0, 1, 2, true);
    // Frame 2 shows the 200 x 50 module, so the icon's height is read from the sprite.
    EXPECT_EQ(t->GetCell(0, 1)->iconHeight, 50);
    CSprite::TexturePtr avatar = vantry::test::MakePlainTexture("face", 4, 4);
    // A cell shows either a sprite frame or an avatar: setting the avatar puts the frame back to
    // -1.
    t->SetCellIconAvatar(0, 1, avatar, true);
    EXPECT_EQ(t->GetCellIconFrame(0, 1), -1);
    EXPECT_EQ(t->GetCellIconAvatar(0, 1), avatar);
    // Out of range: nothing read or written.
    t->SetCellText(3, 0, "x");
    // With three columns the valid ones are 0 to 2, and the header's row -1 is refused for texts
    // as well.
    t->SetCellText(0, 3, "x");
    t->SetCellText(-1, 0, "x");
    EXPECT_EQ(t->GetCellText(3, 0), nullptr);
    EXPECT_EQ(t->GetCellIconAnim(9, 9), -1);
    // Growing resets the new cells; the row count stays bounded.
    t->SetUsedRows(5);
    // Row 4 is the last of the five: its cells exist with an empty text, where a cell out of range
    // gives null.
    EXPECT_STREQ(t->GetCellText(4, 2), "");
    EXPECT_EQ(t->GetCellIconFrame(4, 2), -1);
    t->SetUsedRows(2000000000);
    // The limit counts cells, so three columns leave a third of it for rows.
    EXPECT_EQ(t->GetUsedRows(), MENU_TABLE_CELL_LIMIT / 3);
    // An event carries its number as a float; 2.7 is cut to row 2.
    t->OnEvent("SetSelected", 2.7f);
    EXPECT_EQ(t->GetSelected(), 2);
    // The table is cut back to four rows so that the render below does not have to walk the full
    // limit.
    t->SetUsedRows(4);
    m_menus->Render();
}

TEST_F(MenuTableTest, RowsStayBoundedWithoutColumns)
{
    // No columns: no cells, but the rows are still drawn one by one, so they are bounded.
    CMenuTable* t = LoadTable(2000000000, false);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(m_menus->m_streamFailed);
    EXPECT_EQ(t->GetColumnCount(), 0);
    // With no columns the cell limit cannot be divided by their count, and rows times columns
    // would be 0 for any number of rows. The limit then applies to the rows themselves.
    EXPECT_EQ(t->GetUsedRows(), MENU_TABLE_CELL_LIMIT);
    EXPECT_EQ(t->GetCell(0, 0), nullptr);
    m_menus->Render();
}

TEST_F(MenuTableTest, ColumnSizesFromDataAreBoundedPixels)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    menufile::Table t;
    t.id = 70;
    t.parentId = 10;
    t.layoutFrame = 1;
    t.selectedRowFrame = 2;
    t.evenRowFrame = 2;
    // The first column pairs the largest width with the lowest margin and the second the reverse,
    // so both ends of the range are tried in both fields; the third must pass unchanged.
    t.columns = {{"STR_ONE", 2147483647, 2, -2147483647 - 1}, {"STR_TWO", -2147483647 - 1, 1, 2147483647},
                 {"STR_THREE", 100, 0, 5}};
    f.Add(t);
    LoadAndEnter(f);
    CMenuTable* table = Object<CMenuTable>(70);
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(m_menus->m_streamFailed);
    ASSERT_EQ(table->GetColumnCount(), 3);
    const CContainerColumn& a = table->m_record->columns[0];
    const CContainerColumn& b = table->m_record->columns[1];
    EXPECT_EQ(a.width, 32767);
    EXPECT_EQ(a.margin, -32768);
    EXPECT_EQ(b.width, -32768);
    EXPECT_EQ(b.margin, 32767);
    EXPECT_EQ(table->m_record->columns[2].width, 100) << "ordinary sizes stay";
    // Right-aligned: the width and the margin, each scaled.
    const float scale = GetDeviceScaleFactor();
    // Each part is scaled and cut to an int by itself before they are added; at a scale of 1 that
    // is 32767 - 32768 = -1.
    EXPECT_EQ(table->GetTextAlignOffsetX(-1, 0), int(32767.0f * scale) + int(-32768.0f * scale));
    table->SetUsedRows(3);
    for (int column = 0; column < 3; ++column)
        table->SetCellText(0, column, "AB");
    m_menus->Render();
}

TEST_F(MenuTableTest, FlicksCoastAndSpringBack)
{
    CMenuTable* t = LoadTable(100); // far more rows than the 50-pixel area shows
    ASSERT_NE(t, nullptr);
    // The velocity is changed first and then moves the scroll. Coasting for 20 ms: -1 becomes
    // -0.98, and -0.98 * 20 = -19.6. Pulled down by 100: the velocity becomes -0.1608, and 100 -
    // 0.1608 * 20 = 96.784.
    struct SCase
    {
        int rows;
        float scroll, velocity;
        float nextScroll, nextVelocity;
    } cases[] = {
        {100, 0.0f, -1.0f, -19.6f, -0.98f},         // coasting: friction 0.001 per ms
        {100, -40.0f, -0.004f, -40.0f, 0.0f},       // below 0.005 px/ms: stops
        {100, 100.0f, 0.0f, 96.784f, -0.1608f},     // pulled down: spring and damping
        {0, -30.0f, 0.0f, -29.0352f, 0.04824f},     // fewer rows than fit: back to 0
    };
    for (const SCase& c : cases) {
        t->SetUsedRows(c.rows);
        // Scroll and velocity are set directly, so each case measures a single update from a known
        // state and owes nothing to the case before.
        t->m_scroll = c.scroll;
        t->m_velocity = c.velocity;
        t->Update(20);
        EXPECT_NEAR(t->m_scroll, c.nextScroll, 1e-3) << c.scroll;
        EXPECT_NEAR(t->m_velocity, c.nextVelocity, 1e-4) << c.scroll;
    }
    // A flick comes to rest.
    t->SetUsedRows(100);
    t->m_scroll = -100.0f;
    t->m_velocity = -0.5f;
    for (int i = 0; i < 1000; ++i)
        t->Update(20);
    // Exact equality holds because a velocity below the threshold is set to 0 instead of fading
    // on.
    EXPECT_EQ(t->m_velocity, 0.0f);
}

TEST_F(MenuTableTest, TapsSelectTheRowUnderTheFinger)
{
    CMenuTable* t = LoadTable(3);
    ASSERT_NE(t, nullptr);
    const CSprite::Rect16 area = t->m_sprite->GetCollisionRect();
    const float top = float(area.UpperLeftCorner.Y);
    // The row is (y - top - scroll) / 50. The last case gives (45 + 120) / 50 = 3, and with three
    // rows the last one is 2, so the tap clears the selection.
    struct SCase
    {
        float scroll, y;
        int selected;
    } cases[] = {
        {20.0f, top + 10.0f, 0},   // 10 pixels above the first row: still row 0
        {-30.0f, top + 40.0f, 1},  // (40 + 30) / 50
        {-120.0f, top + 45.0f, -1}, // past the used rows
    };
    for (const SCase& c : cases) {
        t->m_scroll = c.scroll;
        // Press and release at the same point make a tap; the scroll was set by hand just before,
        // so no coasting changes the result.
        t->OnTouchBegan(float(area.UpperLeftCorner.X + 5), c.y);
        EXPECT_TRUE(t->m_touching);
        t->OnTouchEnded(float(area.UpperLeftCorner.X + 5), c.y);
        EXPECT_FALSE(t->m_touching);
        EXPECT_EQ(t->GetSelected(), c.selected) << c.y;
    }
    // A drag scrolls by the finger's motion.
    t->m_scroll = 0;
    t->OnTouchBegan(float(area.UpperLeftCorner.X + 5), top + 5);
    // The finger moves down by 20, from top + 5 to top + 25, and the scroll follows one to one.
    t->OnTouchMoved(float(area.UpperLeftCorner.X + 5), top + 25);
    EXPECT_FLOAT_EQ(t->m_scroll, 20.0f);
    t->OnTouchCancelled();
    EXPECT_FALSE(t->m_touching);
}

// Separators are painted at each inner column boundary, outside the rows' clip: the writer
// names none unless asked, and a table without one paints none.
TEST_F(MenuTableTest, SeparatorsOnlyWhereTheRecordNamesAFrame)
{
    struct SCase
    {
        int32_t separatorFrame;
        int separators;
    };
    // The third case takes whatever frame the writer uses by default and expects the same result
    // as -1, so a changed default shows up here.
    const SCase cases[] = {{-1, 0}, {2, 2}, {menufile::Table().separatorFrame, 0}};
    for (const SCase& c : cases) {
        menufile::MenuFile f;
        f.Add(MakeScreen(10, true));
        menufile::Table t;
        t.id = 70;
        t.parentId = 10;
        t.layoutFrame = 1;
        t.selectedRowFrame = 2;
        t.separatorFrame = c.separatorFrame;
        t.columns = {{"STR_ONE", 100, 0, 5}, {"STR_TWO", 100, 1, 5}, {"STR_THREE", 100, 2, 5}};
        f.Add(t);
        // Each case loads into a new manager, so the table found under id 70 comes from this
        // case's record.
        m_menus.reset(new CMenuManager());
        LoadAndEnter(f);
        CMenuTable* table = Object<CMenuTable>(70);
        ASSERT_NE(table, nullptr);
        const CSprite::Rect16 r = table->m_sprite->GetCollisionRect();
        // Recording begins just before the table's own render, so the list holds nothing drawn by
        // the screen.
        menutest::CRecordingOutput out;
        table->Render();
        int separators = 0;
        // Three columns of 100 have inner boundaries at 100 and 200; the right edge at 300 is
        // none. A draw counts when its corner lies on a boundary at the very top of the area, and
        // each match adds 1.
        for (const menutest::SDraw& d : out.Draws)
            for (int boundary : {100, 200})
                separators += d.Destination.UpperLeftCorner.X == r.UpperLeftCorner.X + boundary &&
                              d.Destination.UpperLeftCorner.Y == r.UpperLeftCorner.Y;
        EXPECT_EQ(c.separators, separators) << c.separatorFrame;
    }
}

// The demo's widgets screen on the recording output: the table's rows and separators stay
// inside its area R (only the header titles stand above it), and the selected row covers R's
// width. The separators are painted before the rows' clip is set, so a separator frame wider
// than the last column (the writer's default frame 0, a 240-pixel button cell) reached past R.
TEST_F(MenuTableTest, TheDemoTablePaintsInsideItsArea)
{
    // The demo's sprite takes the place of the fixture's small one and must be there before the
    // records are loaded.
    m_resources.Files["menu_elements2.bsprite"] = menudemo::MenuSprite();
    LoadMenus(menufile::DemoMenuRecords(false));
    m_menus->OnEnter();
    m_menus->GoToMenuScreen(12);
    // Twenty frames, 400 ms in all, give the change to screen 12 time to finish.
    Frames(20);
    CMenuTable* t = Object<CMenuTable>(55);
    ASSERT_NE(t, nullptr);
    t->SetUsedRows(2);
    t->SetCellText(0, 0, "ANNA");
    t->SetCellText(1, 0, "BEN");
    t->SetSelected(0);
    const CSprite::Rect16 r = t->m_sprite->GetCollisionRect();
    // The pixel rectangles below are fixed numbers that hold only for this area, so the test stops
    // if the demo's layout moves.
    ASSERT_EQ(r, CSprite::Rect16(40, 420, 400, 540));
    menutest::CRecordingOutput out;
    t->Render();
    int rows = 0, separators = 0;
    for (const menutest::SDraw& d : out.Draws) {
        const vantry::core::rect<int>& at = d.Destination;
        // Draws above the area are left out of the bounds checks because the header stands there.
        if (at.UpperLeftCorner.Y < r.UpperLeftCorner.Y)
            continue; // a header title
        EXPECT_GE(at.UpperLeftCorner.X, r.UpperLeftCorner.X) << at.UpperLeftCorner.Y;
        EXPECT_LE(at.LowerRightCorner.X, r.LowerRightCorner.X)
            << at.UpperLeftCorner.X << "," << at.UpperLeftCorner.Y;
        EXPECT_LE(at.LowerRightCorner.Y, r.LowerRightCorner.Y) << at.UpperLeftCorner.X;
        // The selected row is 0 and rows are 60 high, so it covers 420 to 480 over the whole width
        // from 40 to 400.
        rows += at == vantry::core::rect<int>(40, 420, 400, 480);
        // The separator is 2 pixels wide, starts at the column boundary x 240 and runs down the
        // whole area.
        separators += at == vantry::core::rect<int>(240, 420, 242, 540);
    }
    EXPECT_EQ(1, rows) << "the selected row spans the table";
    EXPECT_EQ(1, separators) << "one boundary between two columns";
}

} // namespace

namespace {

TEST(MenuFormatInt, OneIntegerConversionAtMost)
{
    // The first %d or %i takes the number, with flags and width as in %03d, and %% becomes a
    // single sign. What follows is copied as it stands: other conversions such as %s and %n, a
    // second %d, a lone % at the end and a width of eleven digits. So a text from data can never
    // ask for an argument that is not there.
    struct SCase
    {
        const char* format;
        const char* result;
    } cases[] = {
        {"Rank %d", "Rank 7"},         {"%03d!", "007!"},       {"100%% at %i", "100% at 7"},
        {"%s %n %x %d", "%s %n %x 7"}, {"%d and %d", "7 and %d"}, {"plain", "plain"},
        {"end %", "end %"},            {"%99999999999d", "%99999999999d"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(MenuFormatInt(c.format, 7), c.result) << c.format;
}

// Answers with simple formulas, so each text can be traced to its question: items 0 and 1 are
// unlocked, item 2 needs level 12, and item 0 is perk 1 with the value 100.
class CLockedPerks : public ISweepUnlocks
{
public:
    bool IsSelectionUnlock(int, int item) override { return item < 2; }
    int GetLevelUnlock(int, int item) override { return 10 + item; }
    int GetPerkId(int item) override { return item + 1; }
    int GetPerkCount() override { return 5; }
    int GetPerkValue(int perk) override { return perk * 100; }
    int GetSlotRank(int) override { return 42; }
};

// Adds a loader for a sweep with id 80 and five items that all show frame 2. The parameters are
// the record fields that the tests vary.
struct MenuSweepTest : MenuTextsTest
{
    CMenuSweep* LoadSweep(float speed = 1.0f, int category = 0, int initialItem = 0,
                          int clipMargin = 0)
    {
        menufile::MenuFile f;
        f.Add(MakeScreen(10, true));
        menufile::Sweep s;
        s.id = 80;
        s.parentId = 10;
        s.layoutFrame = 1;
        s.layoutFrameModule = 0;
        s.textFrame = 1;
        s.itemFrames = {2, 2, 2, 2, 2};
        // Items 1 and 4 share a text, so the tests tell items apart by the selected index and not
        // by what is shown.
        s.itemTexts = {"STR_PLAY", "STR_ONE", "STR_TWO", "STR_THREE", "STR_ONE"};
        s.lockedText = "STR_THREE";
        s.speed = speed;
        s.category = category;
        s.initialItem = initialItem;
        s.clipMargin = clipMargin;
        s.script = "count = 0 function Obj80_OnSelChanged() count = count + 1 end";
        f.Add(s);
        LoadAndEnter(f);
        return Object<CMenuSweep>(80);
    }
};

TEST_F(MenuSweepTest, TapsStepAndWrap)
{
    CMenuSweep* s = LoadSweep();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(m_menus->m_streamFailed);
    const CSprite::Rect16 r = s->m_sprite->GetCollisionRect();
    const float y = float(r.UpperLeftCorner.Y + 5);
    // Five pixels in from either edge, so the taps fall clearly into the left and the right part
    // of the widget.
    const float left = float(r.UpperLeftCorner.X + 5), right = float(r.LowerRightCorner.X - 5);
    struct SCase
    {
        // The cases build on each other: from 0 a left tap wraps to 4 and another gives 3; then
        // right taps lead to 4, wrap to 0 and reach 1.
        float x;
        int selected;
    } cases[] = {{left, 4}, {left, 3}, {right, 4}, {right, 0}, {right, 1}};
    for (const SCase& c : cases) {
        s->OnTouchBegan(c.x, y);
        s->OnTouchEnded(c.x, y);
        for (int i = 0; i < 20; ++i)
            s->Update(20); // 20 px per update at speed 1: one width within ten
        EXPECT_EQ(s->GetSelected(), c.selected) << c.x;
        // The offset is back at 0 once the step is done, so the next tap starts from rest.
        EXPECT_EQ(s->m_offset, 0);
    }
}

TEST_F(MenuSweepTest, DragsCompleteAndFollowTheFinger)
{
    // At 0.5 pixels per ms an update of 20 ms moves 10 pixels.
    CMenuSweep* s = LoadSweep(0.5f);
    ASSERT_NE(s, nullptr);
    const CSprite::Rect16 r = s->m_sprite->GetCollisionRect();
    const int W = r.LowerRightCorner.X - r.UpperLeftCorner.X;
    const float y = float(r.UpperLeftCorner.Y + 5);
    const float x0 = float(r.UpperLeftCorner.X + 100);
    // Ten pixels left and release: the move completes at 0.5 px/ms and selects the next item.
    s->OnTouchBegan(x0, y);
    s->OnTouchMoved(x0 - 10, y);
    s->Update(20);
    EXPECT_EQ(s->m_offset, -10);
    s->OnTouchEnded(x0 - 10, y);
    int updates = 0;
    // The bound of 1000 ends the loop with a failed check if the move never completes.
    while (s->GetSelected() == 0 && updates < 1000) {
        s->Update(20);
        ++updates;
    }
    EXPECT_EQ(s->GetSelected(), 1);
    // The drag has covered 10 of the 200 pixels, so 190 remain: 19 updates and one more in which
    // the step is made, 20 in all.
    EXPECT_EQ(updates, (W - 10) / 10 + 1);
    // More than one width to the right during a drag: one step back per update, the anchor
    // moves with it.
    s->OnTouchBegan(x0, y);
    // The anchor is the point from which the finger's motion is measured. At 205 pixels the sweep
    // steps back once and keeps an offset of 5; moving the anchor by one width stops the same
    // distance from causing another step.
    const int anchor = s->m_anchor;
    s->OnTouchMoved(x0 + float(W) + 5.0f, y);
    s->Update(20);
    EXPECT_EQ(s->GetSelected(), 0);
    EXPECT_EQ(s->m_offset, 5);
    EXPECT_EQ(s->m_anchor, anchor + W);
    s->OnTouchCancelled();
    EXPECT_TRUE(s->m_released);
    // A locked slot does not move.
    s->m_lockedSlot = true;
    // The touch has ended, and an unlocked sweep would go on moving from this offset; the locked
    // one must leave the 30 alone.
    s->m_offset = 30;
    s->Update(20);
    EXPECT_EQ(s->m_offset, 30);
    m_menus->Render();
}

// Adding 1 to the largest int is undefined in C++, so the item has to be reduced before the step:
// 2147483647 mod 5 is 2, and one step forward gives 3.
TEST_F(MenuSweepTest, AnyInitialItemStepsIntoTheItems)
{
    // The record's first item may be any int: a step wraps it without overflowing.
    struct SCase
    {
        int initial;
        float move; // finger motion past one width: negative steps forward
        int selected;
    } cases[] = {
        {2147483647, -1.0f, 3},   // 2^31 mod 5
        {-2147483647 - 1, 1.0f, 1}, // (-2^31 - 1) mod 5
        {7, -1.0f, 3},
        {-3, 1.0f, 1},
    };
    CMenuSweep* s = LoadSweep(1.0f, 0, cases[0].initial);
    ASSERT_NE(s, nullptr);
    // The value is kept as read and comes into the range of the items only with the first step.
    EXPECT_EQ(s->GetSelected(), cases[0].initial) << "read from the record";
    for (const SCase& c : cases) {
        s->SetSelected(c.initial);
        // The case before leaves a few pixels of offset behind, which would count towards this
        // case's step.
        s->m_offset = 0;
        const CSprite::Rect16 r = s->m_sprite->GetCollisionRect();
        const int W = r.LowerRightCorner.X - r.UpperLeftCorner.X;
        const float y = float(r.UpperLeftCorner.Y + 5);
        const float x0 = float(r.UpperLeftCorner.X + 100);
        s->OnTouchBegan(x0, y);
        // One width plus 5 pixels is enough for exactly one step. For 7 that gives 8 mod 5 = 3;
        // for -3 one step back gives -4, which wraps to 1.
        s->OnTouchMoved(x0 + c.move * (float(W) + 5.0f), y);
        m_menus->Render(); // neighbours of the first item drawn while dragged
        s->Update(20);
        EXPECT_EQ(s->GetSelected(), c.selected) << c.initial;
        // Ends this touch so that the next case can begin a fresh one.
        s->OnTouchCancelled();
        m_menus->Render();
    }
}

TEST_F(MenuSweepTest, ClipMarginFromDataIsBoundedPixels)
{
    CMenuSweep* s = LoadSweep(1.0f, 0, 0, 2147483647);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(m_menus->m_streamFailed);
    // The margin is held to the largest 16-bit value, the same bound that the other pixel sizes
    // from records have.
    EXPECT_EQ(s->m_clipMargin, 32767);
    s->m_offset = -10; // a neighbour is clipped and drawn too
    m_menus->Render();
}

TEST_F(MenuSweepTest, LockedItemsShowTheirRankOrThePerkText)
{
    // A string id is an index into this table, so it has to reach past 869, the entry that the
    // locked perks show.
    m_strings.Texts.resize(900);
    m_strings.Texts[869] = {"STR_LAST_PERKS", "soon"};
    m_strings.Texts[3] = {"STR_THREE", "Rank %d"};
    CLockedPerks unlocks;
    // The sweep code keeps a pointer to this local object, so it is set back to null before the
    // test ends.
    SetSweepUnlocks(&unlocks);
    CMenuSweep* s = LoadSweep(1.0f, 4);
    ASSERT_NE(s, nullptr);
    // The text is replaced after loading and still shows up, because the item holds the string's
    // id and looks the text up when it is built.
    m_strings.Texts[0] = {"STR_PLAY", "Power %d%%"};
    // Item 0 is perk 1, whose value is 1 * 100; the doubled percent sign of the text becomes one.
    EXPECT_EQ(s->BuildItemText(0), "Power 100%");
    EXPECT_EQ(s->BuildItemText(1), "A") << "no conversion in the text";
    EXPECT_EQ(s->BuildItemText(2), "soon") << "locked, among the last three perks";
    // In category 1 the same locked item shows its unlock level instead, 10 + 2 = 12, put into
    // "Rank %d".
    s->m_category = 1;
    EXPECT_EQ(s->BuildItemText(2), "Rank 12");
    EXPECT_EQ(s->BuildItemText(0), "Power %d%%") << "weapons show their text as it stands";
    s->m_lockedSlot = true;
    s->Render();
    SetSweepUnlocks(nullptr);
}

} // namespace

namespace {

// The manager derives the match options from the string id of the selected item, not from its
// index; the three functions read the same sweep and each writes its own field.
TEST_F(MenuSweepTest, MatchOptionsMapTheSelectedOptionsStringId)
{
    CMenuSweep* s = LoadSweep();
    ASSERT_NE(s, nullptr);
    struct SCase
    {
        int stringId;
        int selected; // -1 or past the options: no option
        int time, score, players;
    };
    const SCase cases[] = {
        {303, 0, 0, 0, 2},  {304, 0, 5, 0, 2},    {307, 0, 30, 0, 2}, {308, 0, 0, 0, 2},
        {293, 0, 0, 0, 2},  {300, 0, 0, 100, 2},  {296, 0, 0, 10, 2}, {284, 0, 0, 0, 2},
        {292, 0, 0, 0, 10}, {288, 0, 0, 0, 6},    {304, -1, 0, 0, 2}, {304, 99, 0, 0, 2},
    };
    for (const SCase& c : cases) {
        // All five items get the same string id, so the selected index matters only when it points
        // to no item, as -1 and 99 do.
        s->m_itemTextIds.assign(5, c.stringId);
        s->SetSelected(c.selected);
        // Every case runs all three functions, so an id that belongs to one option must leave the
        // others at their defaults: 304 gives a time of 5, but a score of 0 and 2 players.
        m_menus->UptateMPTimeLimitFromObject(80);
        m_menus->UptateMPScoreLimitFromObject(80);
        m_menus->UptateMPMaxPlayersFromObject(80);
        EXPECT_EQ(c.time, m_menus->m_mpTimeLimit) << c.stringId << " " << c.selected;
        EXPECT_EQ(c.score, m_menus->m_mpScoreLimit) << c.stringId << " " << c.selected;
        EXPECT_EQ(c.players, m_menus->m_mpMaxPlayers) << c.stringId << " " << c.selected;
    }
    // No such sweep: the defaults.
    m_menus->UptateMPMaxPlayersFromObject(12345);
    EXPECT_EQ(2, m_menus->m_mpMaxPlayers);
}

} // namespace

// Sliders and switches from records: the value and the knob's place (ends, centre, outside the
// range), dragging kept on the bar, keys by 0.05, a bar with no room or an empty range; switches
// toggled by touch with their handlers, and silently by events.
namespace {

// Loads a slider over its own sprite with round sizes, so the expected pixels follow from simple
// sums. The pointer is set by LoadSlider and stays null before it.
class SliderFixture : public MenuFixture
{
protected:
    void LoadSlider(float minimum, float maximum, const std::string& script = "")
    {
        // A layout sprite for the slider: a 400 x 20 bar at (100, 100) and a 40 x 40 knob.
        spritefile::Sprite s;
        spritefile::Module bar;
        bar.width = 400;
        bar.height = 20;
        spritefile::Module knob;
        knob.width = 40;
        knob.height = 40;
        s.modules = {bar, knob};
        spritefile::FrameModule fb;
        fb.target = 0;
        fb.x = 100;
        fb.y = 100;
        spritefile::FrameModule fk;
        fk.target = 1;
        fk.x = 100;
        fk.y = 90;
        spritefile::FrameModule fl;
        fl.target = 1;
        fl.x = 100;
        fl.y = 60;
        // The record sets no module numbers, so the places in this list count: the bar, the knob,
        // and a third place 40 pixels above the bar.
        s.fmodules = {fb, fk, fl};
        spritefile::Frame f;
        f.count = 3;
        s.frames = {f};
        s.images = 1;
        // The slider's layout comes from this second sprite and not from the fixture's, so the
        // file must exist before the records are loaded.
        m_resources.Files["2D_menu_elements.bsprite"] = spritefile::Write(s);
        m_resources.AddTexture("2D_menu_elements.tga");
        menufile::MenuFile file;
        file.Add(MakeScreen(10, true));
        menufile::Slider slider;
        slider.id = 30;
        slider.parentId = 10;
        slider.layoutSprite = 1;
        slider.animationSprite = 1;
        slider.label = "STR_ONE";
        slider.minimum = minimum;
        slider.maximum = maximum;
        slider.script = script;
        file.Add(slider);
        LoadAndEnter(file);
        m_slider = dynamic_cast<CMenuSlider*>(m_menus->FindObject(30));
        ASSERT_NE(m_slider, nullptr);
    }
    CMenuSlider* m_slider = nullptr;
};

TEST_F(SliderFixture, ValueAndKnobPlace)
{
    LoadSlider(0.0f, 1.0f);
    // Bar 100..500, knob 40 wide: the knob's x runs from 120 to 480.
    struct SCase
    {
        float value;
        int knobX;
    };
    // The way is 480 - 120 = 360 pixels long: 0.5 lies at 120 + 180 = 300, and 1.5 at 120 + 540 =
    // 660, past the end.
    for (SCase c : {SCase{0.0f, 120}, SCase{0.5f, 300}, SCase{1.0f, 480}, SCase{1.5f, 660}}) {
        m_slider->SetValue(c.value);
        EXPECT_EQ(m_slider->GetKnobSprite()->m_posX, c.knobX) << c.value;
        EXPECT_FLOAT_EQ(m_slider->GetValue(), c.value) << "values outside are not clamped";
    }
    m_menus->SendEventToObject(30, "SetValue", 0.5f);
    EXPECT_EQ(m_slider->GetKnobSprite()->m_posX, 300);
    // The factor of 100 turns the slider's 0.5 into the whole number 50 that is compared below.
    CLuaScriptManager::Singleton->LoadFromString("function V() return Menu_SliderGetValue(30) * 100 end");
    EXPECT_EQ(CLuaScriptManager::Singleton->CallFunction("V", 0, nullptr), 50);
}

TEST_F(SliderFixture, DraggingKeepsTheKnobOnTheBarAndCallsTheHandler)
{
    LoadSlider(0.0f, 10.0f,
               "slides = 0\nfunction Obj30_OnSlide() slides = slides + 1 end\n"
               "function Slides() return slides end");
    Frames(2);
    Touch(true, 300, 110, 1); // on the bar, away from the knob
    EXPECT_EQ(m_slider->m_state, 1);
    EXPECT_EQ(m_slider->GetKnobSprite()->m_posX, 300) << "the knob jumps under the finger";
    // The knob's left edge stops at the bar's edge, 20 pixels left of where the value range
    // begins, so the value falls below the minimum: -20 / 360 * 10 = -0.5555556.
    Move(20, 110, 1);
    EXPECT_EQ(m_slider->GetKnobSprite()->GetCollisionRect().UpperLeftCorner.X, 100);
    EXPECT_FLOAT_EQ(m_slider->GetValue(), -0.5555556f)
        << "the left edge on the bar's edge: the knob's x is 100, left of the value range";
    Move(900, 110, 1);
    EXPECT_EQ(m_slider->GetKnobSprite()->GetCollisionRect().LowerRightCorner.X, 500);
    Touch(false, 900, 110, 1);
    EXPECT_EQ(m_slider->m_state, 0);
    // The handler runs for three of the four touch events, not for each one.
    EXPECT_EQ(CLuaScriptManager::Singleton->CallFunction("Slides", 0, nullptr), 3);
}

TEST_F(SliderFixture, KeysStepAndStopAtTheEnds)
{
    LoadSlider(0.0f, 1.0f);
    m_slider->SetValue(0.5f);
    m_slider->OnKeyReleased(1);
    // The knob's way has 360 pixels, so one pixel is worth 0.0028; the tolerance allows for that
    // much rounding.
    EXPECT_NEAR(m_slider->GetValue(), 0.55f, 0.003f);
    m_slider->SetValue(1.0f);
    m_slider->OnKeyReleased(1);
    EXPECT_FLOAT_EQ(m_slider->GetValue(), 1.0f);
    // Less than one step above the minimum, so the key must stop at 0 and not reach -0.03.
    m_slider->SetValue(0.02f);
    m_slider->OnKeyReleased(0);
    EXPECT_FLOAT_EQ(m_slider->GetValue(), 0.0f);
}

TEST_F(SliderFixture, AnEmptyRangeRestsAtTheLeftEnd)
{
    LoadSlider(3.0f, 3.0f);
    // In an empty range no share can be worked out; the knob stays at the left end and the value
    // reads as the minimum, whatever was set.
    m_slider->SetValue(7.0f);
    EXPECT_EQ(m_slider->GetKnobSprite()->m_posX, 120);
    EXPECT_FLOAT_EQ(m_slider->GetValue(), 3.0f);
    m_slider->SetEnabled(false);
    EXPECT_EQ(m_slider->GetKnobSprite()->m_color, vantry::video::SColor(0, 0, 0, 255))
        << "a disabled slider is black";
}

TEST_F(MenuFixture, SwitchesToggleWithTheirHandlersAndEventsAreSilent)
{
    menufile::MenuFile file;
    file.Add(MakeScreen(10, true));
    menufile::Switch sw;
    sw.id = 31;
    sw.parentId = 10;
    sw.layoutFrame = 1;
    sw.layoutFrameModule = 0; // the fixture's hyper cell at (100, 100)
    sw.onIdle = 0;
    sw.offIdle = 0;
    sw.onPressed = 0;
    sw.offPressed = 0;
    sw.label = "STR_ONE";
    sw.onText = "STR_TWO";
    sw.offText = "STR_THREE";
    // One number carries both counters, tens for the first handler and units for the second, so 11
    // shows that each has run once.
    sw.script = "ons = 0 offs = 0\nfunction Obj31_OnSwitchOn() ons = ons + 1 end\n"
                "function Obj31_OnSwitchOff() offs = offs + 1 end\n"
                "function Count() return ons * 10 + offs end";
    file.Add(sw);
    LoadAndEnter(file);
    CMenuSwitch* s = dynamic_cast<CMenuSwitch*>(m_menus->FindObject(31));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->m_enabled);
    Frames(2);
    Touch(true, 150, 120, 1);
    // State 2 lasts while the finger is down; after the release the switch is on and back in state
    // 1.
    EXPECT_EQ(s->m_state, 2);
    Touch(false, 150, 120, 1);
    EXPECT_TRUE(s->m_on);
    EXPECT_EQ(s->m_state, 1);
    Touch(true, 150, 120, 1);
    Touch(false, 150, 120, 1);
    EXPECT_FALSE(s->m_on);
    EXPECT_EQ(CLuaScriptManager::Singleton->CallFunction("Count", 0, nullptr), 11);
    m_menus->SendEventToObject(31, "SwitchOn", 0.0f);
    EXPECT_TRUE(s->m_on);
    EXPECT_EQ(CLuaScriptManager::Singleton->CallFunction("Count", 0, nullptr), 11)
        << "events change the position silently";
    menutest::CRecordingOutput out;
    s->Render();
    // The off text "AA" would add a second letter, so three draws also prove that the on text was
    // chosen.
    EXPECT_EQ(out.Draws.size(), 1u + 1u + 1u) << "the face, the label \"A\", the on text \"B\"";
}

// The credits box on a screen, painted and moved by the menu manager: string-table entries 451
// to 539 (each "B", entry 453 "AB"), a blank line after every entry but the last, so 88 blocks
// of three lines and one of one line; only the blocks that meet the area are painted; the
// ticker comes back to where it was after its total height plus twice the vertical wrap.
TEST_F(MenuTextsTest, AboutBoxRollsTheCreditsThroughItsArea)
{
    // Ids up to 539 need 540 entries; the fixture's first four texts stay as they are.
    m_strings.Texts.resize(540);
    for (int id = 451; id <= 539; ++id)
        m_strings.Texts[size_t(id)] = {"STR_CREDITS_" + std::to_string(id), "B"};
    m_strings.Texts[453].second = "AB";
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    menufile::TextBox about;
    about.about = true;
    about.id = 22;
    about.parentId = 10;
    about.text = "STR_ONE";
    about.layoutFrame = 1;
    about.topLeftModule = 0;
    about.bottomRightModule = 1;
    about.speedY = -100.0f;
    about.wrapY = 20;
    f.Add(about);
    LoadAndEnter(f);
    CMenuAboutTextBox* a = Object<CMenuAboutTextBox>(22);
    ASSERT_NE(a, nullptr);
    // The area runs from (100, 100) to (300, 350); lines are 10 pixels high.
    ASSERT_EQ(a->m_area, vantry::core::rect<int16_t>(100, 100, 300, 350));
    // The box starts at its vertical wrap of 20, with the text still below its normal place.
    ASSERT_EQ(a->m_scrollPosY, 20.0f);

    Frames(5); // the screen has come in
    a->m_scrollPosY = -20.0f; // the first block starts at the area's top: 100 - 20 + 20
    {
        // The recorder lives only inside this block, so it holds the draws of one render and not
        // those of the updates that follow.
        menutest::CRecordingOutput out;
        m_menus->Render();
        std::vector<int> topsOfB, topsOfA;
        for (const menutest::SDraw& d : out.Draws) {
            // In the test font, glyph 26 is the letter A and 27 is B. Entry 453 has both, so y 160
            // turns up in both lists.
            const int glyph = menutest::GlyphOfDraw(d);
            if (glyph == 27)
                topsOfB.push_back(d.Destination.UpperLeftCorner.Y);
            else if (glyph == 26)
                topsOfA.push_back(d.Destination.UpperLeftCorner.Y);
        }
        // Blocks start every 30 pixels: those starting at 100 ... 340 meet the area.
        const std::vector<int> expectedB = {100, 130, 160, 190, 220, 250, 280, 310, 340};
        EXPECT_EQ(topsOfB, expectedB);
        EXPECT_EQ(topsOfA, std::vector<int>{160}) << "entry 453 is the third block";
    }
    // There are 539 - 451 + 1 = 89 entries: 88 blocks of 30 pixels and a last one of 10 make 2650.
    const int T = 88 * 30 + 10;
    EXPECT_EQ(a->m_totalHeight, T);

    // Moving: 2 pixels up per 20 ms frame, folding from -V - T back to V.
    a->m_scrollPosY = 20.0f;
    Frames(1);
    EXPECT_EQ(a->m_scrollPosY, 18.0f);
    // A whole period is 2650 + 40 = 2690 pixels, or 1345 frames of 2 pixels. One frame has been
    // run already, so 1344 more lead from 18 to -2670.
    Frames((T + 2 * 20) / 2 - 1);
    EXPECT_EQ(a->m_scrollPosY, float(-20 - T)) << "the lowest point, not yet folded";
    // The next frame would reach -2672; adding the period of 2690 gives 18, the position after the
    // first frame.
    Frames(1);
    EXPECT_EQ(a->m_scrollPosY, 18.0f) << "one period later";
}

} // namespace
