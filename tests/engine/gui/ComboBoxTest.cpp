// The combo box: selection by keys and wheel, the drop-down list (opening, choosing, closing
// from inside its own handler), removal and attributes.
#include "GUITestKit.h"

#include "engine/gui/CGUIComboBox.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/io/CAttributes.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

typedef core::rect<int> R;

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
