/*
 * Drives file, colour and message dialogs, windows and tool bars through a test GUI fixture and
 * compares their positions, texts and reported events with fixed values. Most tests hang the
 * element under a parent named p that writes the events it receives into a log, where an entry
 * such as "p:10:" is that name followed by an event number. Events go either straight into the
 * element's handler or through the environment, which finds the target itself. An element that
 * answers or closes leaves its parent during its own handler, so tests grab it before the deciding
 * event and drop it after their checks.
 */
#include "engine/gui/CGUIColorSelectDialog.h"
#include "engine/gui/CGUIFileOpenDialog.h"
#include "engine/gui/CGUIMessageBox.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CFileSystem.h"
#include "engine/video/CImage.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"

#include "GUITestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

// The file open and colour select dialogs: layout, the choices they report, browsing folders
// of the data folder without changing any working directory, the colour ring's pixels, and
// dragging.
using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

// The four numbers are left, top, right and bottom, not a position and a size: R(225, 175, 575,
// 425) is 350 wide and 250 high.
typedef core::rect<int> R;

// Gives an empty string when getcwd fails, for instance when the path does not fit the buffer.
std::string cwd()
{
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) ? buffer : "";
}

// Counts entries equal to the whole string; a longer entry that merely starts with it does not
// count.
int count(const std::vector<std::string>& log, const std::string& entry)
{
    return int(std::count(log.begin(), log.end(), entry));
}

// Copies the texts in list order, so the result stays valid when the dialog refills its list.
std::vector<std::wstring> items(IGUIListBox* box)
{
    std::vector<std::wstring> out;
    for (u32 i = 0; i < box->getItemCount(); ++i)
        out.push_back(box->getListItem(i));
    return out;
}

// A data folder "dialogdata" (levels/a.lvc, levels/deep/, readme.txt) made the file system's
// working directory; the process's directory is put back afterwards.
struct SDataFolder
{
    // The order matters: the start path is taken before the directory changes, and the files exist
    // before any dialog lists the folder.
    SDataFolder()
    {
        Start = cwd();
        // Leftovers of an earlier run are removed first, because the tests compare complete
        // listings. The -p option makes levels and deep in one go.
        EXPECT_EQ(0, std::system("rm -rf dialogdata && mkdir -p dialogdata/levels/deep"));
        // Each stream is a temporary that closes at the end of its statement, so the content is
        // written out before the file system looks at the folder.
        std::ofstream("dialogdata/readme.txt") << "top";
        std::ofstream("dialogdata/levels/a.lvc") << "level";
        EXPECT_TRUE(F.FileSystem->changeWorkingDirectoryTo((Start + "/dialogdata").c_str()));
        // Read back from the process instead of joined from Start, so later comparisons use the
        // spelling getcwd gives.
        Data = cwd();
        Parent = new CLoggingElement(F.Env, F.Env, "p", R(0, 0, 800, 600), &Log);
        // Gives back the creating reference; the environment holds the element as its child, which
        // keeps the plain pointer usable.
        Parent->drop();
    }
    // This body runs before F is destroyed. Returning to Start lets the next instance make its
    // dialogdata in the same place and not inside this one, which matters where a test builds one
    // per loop round.
    ~SDataFolder()
    {
        EXPECT_EQ(0, chdir(Start.c_str()));
        // The array is static and outlives F, so it is emptied here; otherwise the path set by
        // this instance would still be in it for the next one.
        io::CFileSystem::WorkingDirectory[0] = 0;
    }
    // Selects entry i of the list box as a click does, once or twice.
    void choose(CGUIFileOpenDialog* d, s32 i, bool twice)
    {
        // The selection is set first because the event names just the list box and not the entry,
        // so the dialog has to look the index up. The index counts in the current listing, and
        // entering a folder refills that listing.
        d->getFileListBox()->setSelected(i);
        d->onEvent(guiEvent(d->getFileListBox(), EGUI_EVENT_LISTBOX_CHANGED));
        if (twice)
            d->onEvent(guiEvent(d->getFileListBox(), EGUI_EVENT_LISTBOX_SELECTED_AGAIN));
    }

    SGUIFixture F;
    std::string Start;
    // The data folder's path, which must still be the current directory after browsing.
    std::string Data;
    // Filled by Parent through the pointer it was given.
    std::vector<std::string> Log;
    CLoggingElement* Parent = nullptr;
};

TEST(FileOpenDialog, LayoutCentredInItsParent)
{
    SDataFolder d;
    auto* dialog = static_cast<CGUIFileOpenDialog*>(
        d.F.Env->addFileOpenDialog(L"Open", false, d.Parent));
    EXPECT_EQ(EGUIET_FILE_OPEN_DIALOG, dialog->getType());
    // Centred in 800 x 600: (800 - 350) / 2 = 225 and (600 - 250) / 2 = 175.
    EXPECT_EQ(R(225, 175, 575, 425), dialog->getRelativePosition());
    // Relative to the dialog: the right side at 346 leaves 4 pixels to the dialog's width of 350.
    EXPECT_EQ(R(331, 3, 346, 18), dialog->getCloseButton()->getRelativePosition());
    EXPECT_EQ(R(270, 30, 340, 50), dialog->getOKButton()->getRelativePosition());
    EXPECT_EQ(R(270, 55, 340, 75), dialog->getCancelButton()->getRelativePosition());
    EXPECT_EQ(R(10, 55, 260, 230), dialog->getFileListBox()->getRelativePosition());
    EXPECT_EQ(R(10, 30, 260, 50), dialog->getPathText()->getRelativePosition());
    EXPECT_FALSE(dialog->getCloseButton()->isTabStop());
    EXPECT_TRUE(dialog->isTabGroup());
    EXPECT_STREQ(L"OK", dialog->getOKButton()->getText());

    // One pixel wider than the dialog: (351 - 350) / 2 is 0 in whole numbers, so the dialog starts
    // at the left edge. The null log means this parent records nothing.
    CLoggingElement* narrow = new CLoggingElement(d.F.Env, d.F.Env, "n", R(0, 0, 351, 300), nullptr);
    narrow->drop();
    EXPECT_EQ(0, d.F.Env->addFileOpenDialog(nullptr, false, narrow)->getRelativePosition()
                     .UpperLeftCorner.X);
    // Modal: on a modal screen; a null title (as the factory passes) is an empty one.
    IGUIFileOpenDialog* modal = d.F.Env->addFileOpenDialog(nullptr, true);
    EXPECT_EQ(EGUIET_MODAL_SCREEN, modal->getParent()->getType());
    EXPECT_STREQ(L"", modal->getText());
}

TEST(FileOpenDialog, BrowsesTheDataFolderWithoutChangingDirectory)
{
    SDataFolder d;
    auto* dialog = static_cast<CGUIFileOpenDialog*>(
        d.F.Env->addFileOpenDialog(L"Open", false, d.Parent));
    IGUIListBox* list = dialog->getFileListBox();
    // Folders come before files, and the top of the data folder offers no "..".
    EXPECT_EQ((std::vector<std::wstring>{L"levels", L"readme.txt"}), items(list));
    // The top folder is shown as "." although getFolder() gives an empty string for it.
    EXPECT_STREQ(L".", dialog->getPathText()->getText());
    const IGUISkin* skin = d.F.Env->getSkin();
    EXPECT_EQ(s32(skin->getIcon(EGDI_DIRECTORY)), list->getIcon(0));
    EXPECT_EQ(s32(skin->getIcon(EGDI_FILE)), list->getIcon(1));

    d.choose(dialog, 1, false);
    EXPECT_STREQ(L"readme.txt", dialog->getFileName());
    // The name chosen a step earlier must be cleared, or OK could report a file that is no longer
    // selected.
    d.choose(dialog, 0, false); // a folder once: no file
    EXPECT_STREQ(L"", dialog->getFileName());
    d.choose(dialog, 0, true); // twice: entered
    EXPECT_EQ("levels", dialog->getFolder());
    EXPECT_STREQ(L"levels", dialog->getPathText()->getText());
    EXPECT_EQ((std::vector<std::wstring>{L"..", L"deep", L"a.lvc"}), items(list));
    // Index 1 is now "deep", since ".." has taken index 0.
    d.choose(dialog, 1, true);
    EXPECT_EQ("levels/deep", dialog->getFolder());
    EXPECT_EQ((std::vector<std::wstring>{L".."}), items(list));
    // From levels/deep this goes back to levels, whose listing is "..", "deep", "a.lvc"; index 2
    // in the next step is therefore the file.
    d.choose(dialog, 0, true); // up again
    d.choose(dialog, 2, true); // a file twice: chosen, nothing reported
    // The name carries the folder, relative to the data folder, so it can be opened without
    // changing directory.
    EXPECT_STREQ(L"levels/a.lvc", dialog->getFileName());
    EXPECT_EQ(0, count(d.Log, "p:10:"));
    // The chosen name opens through the file system.
    io::IReadFile* file = d.F.FileSystem->createAndOpenFile("levels/a.lvc");
    ASSERT_NE(nullptr, file);
    file->drop();
    d.choose(dialog, 0, true);
    EXPECT_EQ("", dialog->getFolder());
    EXPECT_EQ((std::vector<std::wstring>{L"levels", L"readme.txt"}), items(list)); // no ".."

    // No directory changed on the way.
    EXPECT_EQ(d.Data, cwd());
    EXPECT_EQ(d.Data, d.F.FileSystem->getWorkingDirectory());
}

TEST(FileOpenDialog, ReportsAndRemovesItself)
{
    // Round 0 presses OK, round 1 Cancel and round 2 the close button. A new fixture per round
    // starts with an empty log and a dialog still in place.
    for (int button = 0; button < 3; ++button) {
        SDataFolder d;
        auto* dialog = static_cast<CGUIFileOpenDialog*>(
            d.F.Env->addFileOpenDialog(L"Open", false, d.Parent));
        // The dialog leaves its parent while handling the button, and this reference keeps it
        // alive for the checks that follow.
        dialog->grab();
        IGUIButton* ok = dialog->getOKButton();
        // OK without a chosen file reports nothing and keeps the dialog.
        dialog->onEvent(guiEvent(ok, EGUI_EVENT_BUTTON_CLICKED));
        EXPECT_EQ(d.Parent, dialog->getParent());
        d.choose(dialog, 1, false);
        IGUIButton* pressed = button == 0 ? ok
                              : button == 1 ? dialog->getCancelButton()
                                            : dialog->getCloseButton();
        dialog->onEvent(guiEvent(pressed, EGUI_EVENT_BUTTON_CLICKED));
        // OK is reported as event 10, while Cancel and the close button share event 11. The round
        // number is printed when a check fails.
        EXPECT_EQ(button == 0 ? 1 : 0, count(d.Log, "p:10:")) << button;
        EXPECT_EQ(button == 0 ? 0 : 1, count(d.Log, "p:11:")) << button;
        EXPECT_EQ(nullptr, dialog->getParent()) << button;
        // The chosen name can still be read after the dialog has been removed, whichever button
        // was pressed.
        EXPECT_STREQ(L"readme.txt", dialog->getFileName());
        dialog->drop(); // ASan: the dialog lived through its own handler
    }
}

TEST(FileOpenDialog, DragsWithinItsParentAndPassesTheWheelOn)
{
    SDataFolder d;
    IGUIFileOpenDialog* dialog = d.F.Env->addFileOpenDialog(L"Open", false, d.Parent);
    // Starts the drag at (300, 180). The move to (310, 180) shifts the dialog by 10, from left 225
    // to 235.
    dialog->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 300, 180));
    EXPECT_EQ(dialog, d.F.Env->getFocus());
    dialog->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 310, 180));
    EXPECT_EQ(R(235, 175, 585, 425), dialog->getAbsolutePosition());
    // A refused move must not become the new drag point. The next move to (320, 190) is measured
    // from (310, 180) and shifts by (10, 10); measured from 800 it would throw the dialog 480
    // pixels to the left.
    dialog->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 800, 180)); // on the border: no move
    EXPECT_EQ(R(235, 175, 585, 425), dialog->getAbsolutePosition());
    dialog->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 320, 190));
    EXPECT_EQ(R(245, 185, 595, 435), dialog->getAbsolutePosition());
    // Losing the focus ends the drag just as a release would, so a later move is no longer taken.
    // The wheel is still answered with true.
    dialog->onEvent(guiEvent(dialog, EGUI_EVENT_FOCUS_LOST));
    EXPECT_FALSE(dialog->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 330, 190))); // drag ended
    EXPECT_TRUE(dialog->onEvent(mouseEvent(EMIE_MOUSE_WHEEL, 0, 0, 1.f)));
}

TEST(FileOpenDialog, WithoutSkinNothingIsListedOrDrawn)
{
    SDataFolder d;
    // The skin goes before the dialog is made, so the list stays empty although the folder holds
    // two entries, and the tool tip falls back to a fixed text.
    d.F.Env->setSkin(nullptr);
    auto* dialog = static_cast<CGUIFileOpenDialog*>(d.F.Env->addFileOpenDialog(L"x", false));
    EXPECT_EQ(0u, dialog->getFileListBox()->getItemCount());
    EXPECT_STREQ(L"Close", dialog->getCloseButton()->getToolTipText().c_str());
    // Forgets what was recorded so far, so that any fill found below comes from this drawAll.
    d.F.Driver->Fills.clear();
    d.F.Env->drawAll();
    EXPECT_TRUE(d.F.Driver->Fills.empty());
}

TEST(ColorSelectDialog, LayoutRowsAndReports)
{
    for (int button = 0; button < 3; ++button) {
        SGUIFixture f;
        std::vector<std::string> log;
        CLoggingElement* root = new CLoggingElement(f.Env, f.Env, "p", R(0, 0, 1024, 600), &log);
        root->drop();
        auto* dialog = static_cast<CGUIColorSelectDialog*>(
            f.Env->addColorSelectDialog(L"Colour", false, root));
        EXPECT_EQ(EGUIET_COLOR_SELECT_DIALOG, dialog->getType());
        // Centred in 1024 x 600: (1024 - 350) / 2 = 337 and (600 - 300) / 2 = 150.
        EXPECT_EQ(R(337, 150, 687, 450), dialog->getRelativePosition());
        // OK last in the children, Cancel before it.
        EXPECT_EQ(dialog->getOKButton(), dialog->getChildren().back());
        EXPECT_EQ(dialog->getCancelButton(), *std::prev(dialog->getChildren().end(), 2));
        EXPECT_EQ(R(20, 20, 148, 148), dialog->getRingImage()->getRelativePosition());

        // Rows: R at (20, 205), H at (180, 205) with 0..360.
        EXPECT_EQ(R(35, 205, 70, 225), dialog->getEditBox(1)->getRelativePosition());
        IGUIScrollBar* red = dialog->getScrollBar(1);
        // The change event is sent by hand after setPos, and the dialog then copies the bar's
        // position into the edit box with the same index.
        red->setPos(200);
        dialog->onEvent(guiEvent(red, EGUI_EVENT_SCROLL_BAR_CHANGED));
        EXPECT_STREQ(L"200", dialog->getEditBox(1)->getText());
        IGUIScrollBar* hue = dialog->getScrollBar(4);
        EXPECT_EQ(360, hue->getMax());
        hue->setPos(hue->getMax());
        dialog->onEvent(guiEvent(hue, EGUI_EVENT_SCROLL_BAR_CHANGED));
        EXPECT_STREQ(L"360", dialog->getEditBox(4)->getText());
        // Typing changes no bar.
        dialog->getEditBox(0)->setText(L"77");
        EXPECT_EQ(0, dialog->getScrollBar(0)->getPos());
        // There is no row 7, and asking for it gives a null pointer.
        EXPECT_EQ(nullptr, dialog->getEditBox(7));

        dialog->grab();
        IGUIButton* pressed = button == 0 ? dialog->getOKButton()
                              : button == 1 ? dialog->getCancelButton()
                                            : dialog->getCloseButton();
        dialog->onEvent(guiEvent(pressed, EGUI_EVENT_BUTTON_CLICKED));
        EXPECT_EQ(button == 0 ? 1 : 0, count(log, "p:10:")) << button;
        EXPECT_EQ(button == 0 ? 0 : 1, count(log, "p:11:")) << button;
        EXPECT_EQ(nullptr, dialog->getParent());
        dialog->drop();
    }
}

// The user's clicks reach a row's scroll bar through the environment, and the bar's change
// reaches the dialog, which writes the value into the row's edit box.
TEST(ColorSelectDialog, ClicksOnARowsArrowShowTheValue)
{
    SGUIFixture f;
    CLoggingElement* root = new CLoggingElement(f.Env, f.Env, "p", R(0, 0, 1024, 600), nullptr);
    root->drop();
    auto* dialog =
        static_cast<CGUIColorSelectDialog*>(f.Env->addColorSelectDialog(L"Colour", false, root));
    // Absolute, because events posted to the environment carry screen coordinates and the
    // environment picks the element under them.
    const R bar = dialog->getScrollBar(1)->getAbsolutePosition(); // the R row
    const s32 x = bar.LowerRightCorner.X - 3, y = bar.getCenter().Y; // its right arrow
    // Each press and release on the arrow moves the bar by one, so two clicks give 2.
    for (int i = 0; i < 2; ++i) {
        f.Env->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, x, y));
        f.Env->postEventFromUser(mouseEvent(EMIE_LMOUSE_LEFT_UP, x, y));
    }
    EXPECT_EQ(2, dialog->getScrollBar(1)->getPos());
    EXPECT_STREQ(L"2", dialog->getEditBox(1)->getText());
    EXPECT_STREQ(L"0", dialog->getEditBox(2)->getText()) << "the other rows keep their text";
}

TEST(ColorSelectDialog, RingPixelsAndOneTextureForAllDialogs)
{
    intrusive_ptr<video::CImage> ring = CGUIColorSelectDialog::makeColorRingImage(128, 1);
    ASSERT_TRUE(ring);
    // X and Y count from the top left of a 128 pixel image whose centre is (64, 64). The colours
    // are written red, green, blue, alpha. The hue runs clockwise from red at the top: a quarter
    // turn to the right is (127, 255, 0), and three quarters, on the left, is (127, 0, 255).
    struct SPixel
    {
        u32 X, Y;
        video::SColor Colour;
    } pixels[] = {
        {64, 19, video::SColor(255, 0, 0, 255)},   // 45 above the centre: red
        {19, 64, video::SColor(127, 0, 255, 255)}, // 45 to the left
        {109, 64, video::SColor(127, 255, 0, 255)},
        {64, 64, video::SColor(128, 128, 128, 0)}, // the middle stays transparent grey
        {0, 0, video::SColor(128, 128, 128, 0)},
        {64, 64 - 29, video::SColor(128, 128, 128, 0)}, // inside half the radius
    };
    for (const SPixel& p : pixels)
        EXPECT_EQ(p.Colour, ring->getPixel(p.X, p.Y)) << p.X << "," << p.Y;
    // The inner and outer edges fade.
    EXPECT_EQ(84, ring->getPixel(64, 64 - 31).getAlpha()); // (31 / 60 - 0.5) x 5100, truncated
    // Two pixels inside the outer edge the alpha is 171, which is 255 less the same truncated 84.
    EXPECT_EQ(171, ring->getPixel(64, 64 - 58).getAlpha());
    EXPECT_EQ(255, ring->getPixel(64, 64 - 45).getAlpha());
    // The second argument leaves the size of the result alone: 64 asked for, 64 wide. A size of 0
    // gives no image at all.
    intrusive_ptr<video::CImage> smooth = CGUIColorSelectDialog::makeColorRingImage(64, 2);
    ASSERT_TRUE(smooth);
    EXPECT_EQ(64, smooth->getSize().Width);
    EXPECT_FALSE(CGUIColorSelectDialog::makeColorRingImage(0, 1));

    SGUIFixture f;
    // Switched on beforehand, so that a dialog leaving it off would be noticed below.
    f.Driver->setOption(0x10, true);
    auto* first = static_cast<CGUIColorSelectDialog*>(f.Env->addColorSelectDialog(L"a", false));
    // Looked up after the first dialog exists, which has registered the ring under this name. The
    // second dialog must then hold the same texture and not a new one.
    intrusive_ptr<video::ITexture> texture =
        f.Driver->getTextureManager()->getTexture("#colorring", nullptr);
    ASSERT_TRUE(texture);
    EXPECT_EQ(128, texture->getWidth());
    EXPECT_TRUE(f.Driver->getOption(0x10)); // the option is back as it was
    auto* second = static_cast<CGUIColorSelectDialog*>(f.Env->addColorSelectDialog(L"b", false));
    EXPECT_EQ(texture, first->getRingTexture());
    EXPECT_EQ(texture, second->getRingTexture());
}

TEST(ColorSelectDialog, DragsAndGivesUpTheFocusOnRelease)
{
    SGUIFixture f;
    IGUIColorSelectDialog* dialog = f.Env->addColorSelectDialog(L"Colour", false);
    dialog->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 400, 160));
    EXPECT_EQ(dialog, f.Env->getFocus());
    // From (400, 160) to (390, 170) is (-10, 10), which takes the corner from (337, 150) to (327,
    // 160).
    dialog->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 390, 170));
    EXPECT_EQ(R(327, 160, 677, 460), dialog->getAbsolutePosition());
    dialog->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 390, 0)); // on the root's edge
    EXPECT_EQ(R(327, 160, 677, 460), dialog->getAbsolutePosition());
    // Releasing the button also takes the focus away from the dialog, leaving no element focused.
    dialog->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 390, 170));
    EXPECT_EQ(nullptr, f.Env->getFocus());
    // Without a skin the dialog is still made, with its fixed texts, and draws nothing.
    f.Env->setSkin(nullptr);
    auto* bare = static_cast<CGUIColorSelectDialog*>(f.Env->addColorSelectDialog(L"x", false));
    EXPECT_STREQ(L"Cancel", bare->getCancelButton()->getText());
    f.Driver->Fills.clear();
    f.Env->drawAll();
    EXPECT_TRUE(f.Driver->Fills.empty());
}

} // namespace

// The message box: layout from the text, answers by button, close button and keys, removal
// of itself (and of its modal screen), and attributes.
namespace {

// Ten words, 59 characters, that wrap into two lines at the text width the fixture sets up.
const wchar_t* const TwoLines = L"abcde abcde abcde abcde abcde abcde abcde abcde abcde abcde";

// Built anew for each test, with a parent the size of the screen that logs the answers.
struct MessageBoxTest : ::testing::Test
{
    MessageBoxTest()
    {
        // The fixed font and the set width make wrapping and positions the same everywhere; the
        // expected rectangles depend on both.
        F.useFixedFont();
        F.Env->getSkin()->setSize(EGDS_MESSAGE_BOX_WIDTH, 400);
        P = new CLoggingElement(F.Env, F.Env, "p", R(0, 0, 1024, 600), &Log);
        P->drop();
    }
    // Puts the box under P, so its answer ends up in Log.
    CGUIMessageBox* box(s32 flags, bool modal = false)
    {
        return static_cast<CGUIMessageBox*>(
            F.Env->addMessageBox(L"Caption", TwoLines, modal, flags, P));
    }
    SGUIFixture F;
    std::vector<std::string> Log;
    CLoggingElement* P = nullptr;
};

TEST_F(MessageBoxTest, LayoutFollowsTheText)
{
    CGUIMessageBox* b = box(EGUI_MESSAGEBOX_FLAG_OK | EGUI_MESSAGEBOX_FLAG_CANCEL);
    ASSERT_EQ(20, b->getStaticText()->getTextHeight());
    // 400 wide less 40 on either side leaves 320 for the text, and two lines make it 20 high.
    EXPECT_EQ(R(40, 32, 360, 52), b->getStaticText()->getRelativePosition());
    // The height is 112: the buttons end at 97 and 15 follow. Centred, that gives (1024 - 400) / 2
    // = 312 and (600 - 112) / 2 = 244.
    EXPECT_EQ(R(312, 244, 712, 356), b->getRelativePosition());
    // Each button takes 80 plus a gap of 15, so two take 190 and start at (400 - 190) / 2 = 105;
    // the next starts at 105 + 95 = 200. The top is 15 below the text: 52 + 15 = 67.
    EXPECT_EQ(R(105, 67, 185, 97),
              b->getAnswerButton(EGUI_MESSAGEBOX_FLAG_OK)->getRelativePosition());
    EXPECT_EQ(R(200, 67, 280, 97),
              b->getAnswerButton(EGUI_MESSAGEBOX_FLAG_CANCEL)->getRelativePosition());
    EXPECT_EQ(b->getAnswerButton(EGUI_MESSAGEBOX_FLAG_OK), F.Env->getFocus());
    EXPECT_STREQ(L"Cancel", b->getAnswerButton(EGUI_MESSAGEBOX_FLAG_CANCEL)->getText());
    // Only the close button stays in the title bar.
    EXPECT_EQ(nullptr, b->getMaximizeButton()->getParent());
    EXPECT_EQ(nullptr, b->getMinimizeButton()->getParent());
    // Without a skin no message box is made.
    IGUISkin* skin = F.Env->getSkin();
    // Held here because setSkin(nullptr) makes the environment let go of the skin, which is put
    // back afterwards.
    skin->grab();
    F.Env->setSkin(nullptr);
    EXPECT_EQ(nullptr, F.Env->addMessageBox(L"", L"", false, EGUI_MESSAGEBOX_FLAG_OK));
    F.Env->setSkin(skin);
    skin->drop();
}

TEST_F(MessageBoxTest, AnswersByKeysButtonsAndCloseButton)
{
    // Return answers on release and not on press: in the last case escape comes between the two
    // and the box stays open without an answer.
    struct Case
    {
        const char* name;
        s32 flags;
        std::vector<std::pair<u32, bool>> keys; // key, pressed down
        const char* answer;                      // the parent's log line, or "" for none
    } cases[] = {
        {"yes by Y", EGUI_MESSAGEBOX_FLAG_YES | EGUI_MESSAGEBOX_FLAG_NO,
         {{GUIKEY_KEY_Y, true}, {GUIKEY_KEY_Y, false}}, "p:12:"},
        {"no by N", EGUI_MESSAGEBOX_FLAG_YES | EGUI_MESSAGEBOX_FLAG_NO,
         {{GUIKEY_KEY_N, true}, {GUIKEY_KEY_N, false}}, "p:13:"},
        {"ok by return", EGUI_MESSAGEBOX_FLAG_OK,
         {{GUIKEY_RETURN, true}, {GUIKEY_RETURN, false}}, "p:14:"},
        {"escape without buttons", 0, {{GUIKEY_ESCAPE, true}, {GUIKEY_ESCAPE, false}}, "p:15:"},
        {"escape cancels a press", EGUI_MESSAGEBOX_FLAG_OK,
         {{GUIKEY_RETURN, true}, {GUIKEY_ESCAPE, true}, {GUIKEY_RETURN, false}}, ""},
    };
    for (const Case& c : cases) {
        Log.clear();
        CGUIMessageBox* b = box(c.flags);
        // An answered box removes itself, so the test needs its own reference to look at the
        // parent afterwards.
        b->grab();
        for (const auto& k : c.keys)
            b->onEvent(keyEvent(k.first, k.second));
        const bool answered = !std::string(c.answer).empty();
        EXPECT_EQ(answered ? 1 : 0, std::count(Log.begin(), Log.end(), std::string(c.answer)))
            << c.name;
        EXPECT_EQ(answered ? nullptr : P, b->getParent()) << c.name;
        // A box that was not answered is still attached and has to go before the next round.
        if (!answered)
            b->remove();
        b->drop();
    }
    Log.clear();
    CGUIMessageBox* b = box(EGUI_MESSAGEBOX_FLAG_OK);
    // The close button covers 381 to 396 across and 3 to 18 down in a box at (312, 244), so (700,
    // 250) hits it.
    b->getCloseButton()->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 700, 250));
    b->getCloseButton()->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 700, 250));
    // The box turns its close button into the answer 15, the same as escape without buttons, and
    // the parent never sees the plain window's closing event 4.
    EXPECT_EQ(1, std::count(Log.begin(), Log.end(), std::string("p:15:")));
    EXPECT_EQ(0, std::count(Log.begin(), Log.end(), std::string("p:4:")));
}

TEST_F(MessageBoxTest, ModalBoxTakesItsScreenAlong)
{
    CGUIMessageBox* b = box(EGUI_MESSAGEBOX_FLAG_OK, true);
    IGUIElement* screen = b->getParent();
    ASSERT_EQ(EGUIET_MODAL_SCREEN, screen->getType());
    // The screen goes away together with the box, so it is held to check that it has lost its
    // parent.
    screen->grab();
    b->getAnswerButton(EGUI_MESSAGEBOX_FLAG_OK)->onEvent(keyEvent(GUIKEY_RETURN, true));
    b->getAnswerButton(EGUI_MESSAGEBOX_FLAG_OK)->onEvent(keyEvent(GUIKEY_RETURN, false));
    EXPECT_EQ(nullptr, screen->getParent()); // box answered, screen went with it (ASan)
    // The answer still reaches P although the box sits on the modal screen.
    EXPECT_EQ(1, std::count(Log.begin(), Log.end(), std::string("p:14:")));
    screen->drop();
}

TEST_F(MessageBoxTest, AttributesAddAndRemoveButtons)
{
    CGUIMessageBox* b = box(EGUI_MESSAGEBOX_FLAG_OK | EGUI_MESSAGEBOX_FLAG_CANCEL);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(nullptr), false);
    b->serializeAttributes(a.get(), nullptr);
    // The saved set describes OK and Cancel; changing two entries makes reading it back remove one
    // button and add another to the existing box.
    a->setAttribute("OkayButton", false);
    a->setAttribute("NoButton", true);
    b->deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(nullptr, b->getAnswerButton(EGUI_MESSAGEBOX_FLAG_OK));
    ASSERT_NE(nullptr, b->getAnswerButton(EGUI_MESSAGEBOX_FLAG_NO));
    // Call it for existing buttons alone, since getAnswerButton() gives null for a missing one.
    const auto left = [b](EGUI_MESSAGEBOX_FLAG flag) {
        return b->getAnswerButton(flag)->getRelativePosition().UpperLeftCorner.X;
    };
    EXPECT_GT(left(EGUI_MESSAGEBOX_FLAG_NO), left(EGUI_MESSAGEBOX_FLAG_CANCEL));
}

} // namespace

// The window: title-bar buttons, closing with and without the parent's consent, dragging and
// bringing to front.
namespace {

TEST(Window, TitleBarButtons)
{
    SGUIFixture f;
    IGUIWindow* w = f.Env->addWindow(R(0, 0, 300, 200), false, L"Title");
    EXPECT_EQ(R(281, 3, 296, 18), w->getCloseButton()->getRelativePosition());
    // Each title button is 15 wide with 2 between them, so the left sides step by 17: 281, 264,
    // 247. The last two exist even while hidden.
    EXPECT_EQ(R(264, 3, 279, 18), w->getMaximizeButton()->getRelativePosition());
    EXPECT_EQ(R(247, 3, 262, 18), w->getMinimizeButton()->getRelativePosition());
    EXPECT_TRUE(w->getCloseButton()->isVisible());
    EXPECT_FALSE(w->getMaximizeButton()->isVisible());
    EXPECT_FALSE(w->getMinimizeButton()->isVisible());
    EXPECT_TRUE(w->getCloseButton()->isSubElement());
    EXPECT_EQ(std::wstring(L"Close"), w->getCloseButton()->getToolTipText().c_str());
    // Resizing keeps the buttons at the right edge.
    w->setRelativePosition(R(0, 0, 400, 200));
    EXPECT_EQ(R(381, 3, 396, 18), w->getCloseButton()->getRelativePosition());
}

TEST(Window, CloseNeedsTheParentsConsent)
{
    // The parent hears of the closing once either way; if it takes the event the window stays,
    // otherwise the window removes itself.
    for (bool parentTakes : {false, true}) {
        SGUIFixture f;
        std::vector<std::string> log;
        CLoggingElement* p = new CLoggingElement(f.Env, f.Env, "p", R(0, 0, 800, 600), &log);
        p->drop();
        if (parentTakes)
            p->Refuse[EGUI_EVENT_CLOSED] = true;
        IGUIWindow* w = f.Env->addWindow(R(10, 10, 300, 200), false, L"", p);
        w->grab();
        // The window starts at (10, 10) and is 290 wide, so its close button spans 281 to 296
        // across and 13 to 28 down on screen.
        w->getCloseButton()->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 290, 15));
        w->getCloseButton()->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 290, 15));
        EXPECT_EQ(parentTakes ? p : nullptr, w->getParent());
        EXPECT_EQ(std::count(log.begin(), log.end(), std::string("p:4:")), 1);
        w->drop(); // ASan: the window lived through its own close handler
    }
}

TEST(Window, DragAndBringToFront)
{
    SGUIFixture f;
    IGUIWindow* a = f.Env->addWindow(R(50, 50, 300, 200));
    IGUIWindow* b = f.Env->addWindow(R(60, 60, 310, 210));
    // The last child is the one in front, so a new window starts on top and a press moves the
    // older one to the end.
    EXPECT_EQ(b, f.Env->getChildren().back());
    a->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 100, 100));
    EXPECT_EQ(a, f.Env->getChildren().back());
    // The mouse moved by (10, -5), and the corner goes from (50, 50) to (60, 45).
    a->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 110, 95));
    EXPECT_EQ(R(60, 45, 310, 195), a->getAbsolutePosition());
    a->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 0, 95)); // on the parent's border: no move
    EXPECT_EQ(R(60, 45, 310, 195), a->getAbsolutePosition());
    // Counted from the last accepted point (110, 95), not from the refused one, so the window
    // moves by 5.
    a->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 115, 95));
    EXPECT_EQ(R(65, 45, 315, 195), a->getAbsolutePosition());
    a->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 115, 95));
    EXPECT_FALSE(a->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 130, 95))); // passed on
    // Focus on a child of b brings b to the front.
    f.Env->setFocus(b->getCloseButton());
    EXPECT_EQ(b, f.Env->getChildren().back());
}

TEST(Window, ModalWindowSitsOnAModalScreen)
{
    SGUIFixture f;
    IGUIWindow* w = f.Env->addWindow(R(10, 10, 200, 100), true, L"modal");
    ASSERT_NE(nullptr, w->getParent());
    EXPECT_EQ(EGUIET_MODAL_SCREEN, w->getParent()->getType());
    EXPECT_EQ(w, f.Env->getFocus());
    IGUIElement* screen = w->getParent();
    // Removing the window takes the screen out of the environment, and this reference keeps it
    // readable for the check.
    screen->grab();
    w->remove();
    EXPECT_EQ(nullptr, screen->getParent()); // the screen went with its window
    screen->drop();
}

} // namespace

namespace {

TEST(ToolBar, StacksAndRunsItsButtons)
{
    SGUIFixture f;
    IGUIToolBar* first = f.Env->addToolBar();
    EXPECT_EQ(R(0, 0, 1024, 30), first->getRelativePosition());
    IGUIToolBar* second = f.Env->addToolBar();
    // A further bar is placed below the one already there, 30 pixels down.
    EXPECT_EQ(R(0, 30, 1024, 60), second->getRelativePosition());
    intrusive_ptr<video::CImage> image(
        new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<int>(16, 16)));
    intrusive_ptr<video::ITexture> t =
        f.Driver->getTextureManager()->addTexture("tool16.png", image, true, video::ETL_LINEAR);
    ASSERT_TRUE(t);
    IGUIButton* a = first->addButton(1, nullptr, L"tip", t);
    // The button follows its 16 x 16 image: 16 + 8 = 24 wide and 16 + 6 = 22 high.
    EXPECT_EQ(R(8, 2, 32, 24), a->getRelativePosition());
    IGUIButton* b = first->addButton(2, L"no image");
    // Buttons follow one another with a gap of 3: 32 + 3 = 35.
    EXPECT_EQ(35, b->getRelativePosition().UpperLeftCorner.X);
    EXPECT_GT(b->getRelativePosition().getWidth(), 0); // sized from its text
    IGUIButton* c = first->addButton(3);
    EXPECT_EQ(b->getRelativePosition().LowerRightCorner.X + 3,
              c->getRelativePosition().UpperLeftCorner.X);
    // A press on the bar's empty part is taken, so it does not reach what lies behind; a move is
    // passed on.
    EXPECT_TRUE(first->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 500, 10)));
    EXPECT_FALSE(first->onEvent(mouseEvent(EMIE_MOUSE_MOVED, 500, 10)));
    // The bar picks up the new screen width while drawing and keeps its height of 30.
    f.Driver->resize(800, 480);
    f.Env->drawAll();
    EXPECT_EQ(R(0, 0, 800, 30), first->getAbsolutePosition());
}

} // namespace
