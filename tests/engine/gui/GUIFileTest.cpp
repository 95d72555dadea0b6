// GUI files: the header, the root's skin attributes, round trips, the encodings the reader
// takes, unknown types and elements, nesting limits and bad skin names.
#include "GUITestKit.h"

#include "engine/gui/CGUIImage.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/gui/IGUIStaticText.h"
#include "engine/video/CImage.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "tests/support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

typedef core::rect<int> R;

// With no start element the whole tree is written, root included; with one, only that element and
// what is below it. A failed save is reported as a test failure, but the bytes written so far are
// still returned.
std::string save(IGUIEnvironment* env, IGUIElement* start = nullptr)
{
    intrusive_ptr<io::CMemoryWriteFile> file(new io::CMemoryWriteFile(), false);
    EXPECT_TRUE(env->saveGUI(file.get(), start));
    return std::string(reinterpret_cast<const char*>(file->getBuffer()), file->getBufferSize());
}

// A null parent puts the loaded elements under the root. The result is kept in a local so that the
// file is dropped on success and on failure alike.
bool load(IGUIEnvironment* env, const std::string& bytes, IGUIElement* parent = nullptr)
{
    io::IReadFile* file = io::createMemoryReadFile(const_cast<char*>(bytes.data()),
                                                   long(bytes.size()), "gui.xml", false);
    const bool ok = env->loadGUI(file, parent);
    file->drop();
    return ok;
}

// The text as 4-byte little-endian characters, as the engine's writer writes them.
std::string utf32(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        // Each ASCII character is its own low byte plus three zero bytes: 'A' becomes 41 00 00 00.
        // No byte order mark is added, because the tests also search for such text in the middle
        // of a file.
        out += std::string(3, '\0');
    }
    return out;
}

// Unlike utf32, this puts the byte order mark FF FE in front, so the result is a complete file.
// 'A' becomes 41 00.
std::string utf16(const std::string& ascii)
{
    std::string out = "\xff\xfe";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The tests find this element again by its id, 9, so the number here and in their lookups must
// agree.
const char* const StaticTextFile =
    "<?xml version=\"1.0\"?>\n<vantry_gui>\n"
    "<element type=\"staticText\">\n<attributes>\n"
    "<string name=\"Caption\" value=\"hello\" />\n<int name=\"Id\" value=\"9\" />\n"
    "<bool name=\"Visible\" value=\"true\" />\n<rect name=\"Rect\" value=\"1, 2, 30, 40\" />\n"
    "</attributes>\n</element>\n</vantry_gui>\n";

// Each test gets a new environment and a new log. Members are built in order and destroyed in
// reverse, so Log starts after F exists and ends before F is torn down.
struct GUIFileTest : ::testing::Test
{
    SGUIFixture F;
    CCapturingLogger Log;
};

TEST_F(GUIFileTest, EmptyTreeWritesHeaderAndSkin)
{
    const std::string bytes = save(F.Env);
    ASSERT_GE(bytes.size(), 4u);
    // The length 4 is needed: the mark contains zero bytes, and a string built from the literal
    // alone would end after FF FE.
    EXPECT_EQ(std::string("\xff\xfe\0\0", 4), bytes.substr(0, 4));
    EXPECT_EQ(0u, bytes.find(std::string("\xff\xfe\0\0", 4) + utf32("<?xml version=\"1.0\"?>")));
    EXPECT_NE(std::string::npos, bytes.find(utf32("<vantry_gui>")));
    EXPECT_NE(std::string::npos, bytes.find(utf32("value=\"windowsMetallic\"")));
    // The root is written as the outer tag and its attributes, not as an element, so an empty tree
    // has no element tag at all.
    EXPECT_EQ(std::string::npos, bytes.find(utf32("<element")));
}

TEST_F(GUIFileTest, EncodingsAllLoad)
{
    // The same text three times: 8-bit characters without a mark, 2-byte characters with one, and
    // 4-byte characters with one.
    const std::string encodings[] = {StaticTextFile, utf16(StaticTextFile),
                                     std::string("\xff\xfe\0\0", 4) + utf32(StaticTextFile)};
    for (const std::string& bytes : encodings) {
        // Without clearing, the lookup of id 9 could find the element of the previous round and
        // hide a failed load.
        F.Env->clear();
        ASSERT_TRUE(load(F.Env, bytes));
        IGUIElement* e = F.Env->getElementById(9);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(EGUIET_STATIC_TEXT, e->getType());
        EXPECT_STREQ(L"hello", e->getText());
        EXPECT_EQ(R(1, 2, 30, 40), e->getRelativePosition());
    }
}

// The caption goes beyond ASCII and one text is nested in the other, so characters and tree
// structure both have to survive. Two equal saves show that loading lost nothing that saving
// writes.
TEST_F(GUIFileTest, SaveLoadSaveIsByteIdentical)
{
    IGUIStaticText* t = F.Env->addStaticText(L"text \u00e9\u4e2d", R(10, 10, 200, 40), true);
    t->setID(3);
    t->setToolTipText(L"tip");
    F.Env->addStaticText(L"child", R(1, 1, 50, 20), false, false, t, 4);
    const std::string first = save(F.Env);
    SGUIFixture other;
    ASSERT_TRUE(load(other.Env, first));
    EXPECT_EQ(first, save(other.Env));
    // A subtree saved from an element is created under the given parent.
    const std::string sub = save(F.Env, t);
    // A subtree is written without the outer tag, and loading has to accept it in that form.
    EXPECT_EQ(std::string::npos, sub.find(utf32("vantry_gui")));
    // The holder changes the second tree, so it may be added only after the two full saves have
    // been compared.
    IGUIStaticText* holder = other.Env->addStaticText(L"", R(0, 0, 10, 10));
    ASSERT_TRUE(load(other.Env, sub, holder));
    // Only the saved element lands directly in the holder; its own child stays one level further
    // down.
    ASSERT_EQ(1u, holder->getChildren().size());
    EXPECT_STREQ(L"text \u00e9\u4e2d", holder->getChildren().front()->getText());
}

TEST_F(GUIFileTest, UnknownTypesAndElements)
{
    // "Button" is unknown because of its capital letter, yet the known element inside it must
    // still be created. The stray tag after it must not make the load fail.
    const std::string file = "<vantry_gui><element type=\"Button\"><element type=\"staticText\">"
                             "<attributes><int name=\"Id\" value=\"5\"/></attributes></element>"
                             "</element><other/></vantry_gui>";
    ASSERT_TRUE(load(F.Env, file));
    IGUIElement* e = F.Env->getElementById(5);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(F.Env, e->getParent()); // children of an unknown element go under the root
    // The log may hold other messages as well, so both flags are gathered over all of them,
    // matching text and hint together.
    bool unknownType = false, unknownElement = false;
    for (const SLoggedMessage& m : Log.messages()) {
        unknownType |= m.Text == "Could not create GUI element of unknown type" && m.Hint == "Button";
        unknownElement |= m.Text == "Found unknown element in vantry GUI file" && m.Hint == "other";
    }
    EXPECT_TRUE(unknownType);
    EXPECT_TRUE(unknownElement);
    // Loading twice adds twice.
    ASSERT_TRUE(load(F.Env, StaticTextFile));
    ASSERT_TRUE(load(F.Env, StaticTextFile));
    int count = 0;
    for (IGUIElement* c : F.Env->getChildren())
        count += c->getID() == 9;
    EXPECT_EQ(2, count);
}

// 5000 levels are far more than the reader follows. It must cut the tree and still answer true,
// rather than recurse for each level.
TEST_F(GUIFileTest, DeepNestingIsCutAtTheLimit)
{
    std::string deep = "<vantry_gui>";
    for (int i = 0; i < 5000; ++i)
        deep += "<element type=\"staticText\">";
    for (int i = 0; i < 5000; ++i)
        deep += "</element>";
    deep += "</vantry_gui>";
    ASSERT_TRUE(load(F.Env, deep));
    int depth = 0;
    // Walks down the first children from the root, counting one step for each level that was
    // created.
    for (IGUIElement* e = F.Env; !e->getChildren().empty(); e = e->getChildren().front())
        ++depth;
    // The lower bound shows that the outer levels are kept when the rest is cut, so a reader that
    // threw the whole branch away would fail here.
    EXPECT_GT(depth, 10);
    EXPECT_LT(depth, int(CGUIEnvironment::MaxFileNesting));
    // Empty elements nest too when nothing closes them.
    std::string empties = "<vantry_gui>";
    for (int i = 0; i < 5000; ++i)
        empties += "<element type=\"staticText\"/>";
    empties += "</vantry_gui>";
    EXPECT_TRUE(load(F.Env, empties));
}

TEST_F(GUIFileTest, SkinNamesAndRootRectangle)
{
    const std::string ember = "<vantry_gui><attributes><enum name=\"Skin\" value=\"ember\"/>"
                              "<int name=\"MenuHeight\" value=\"40\"/></attributes></vantry_gui>";
    ASSERT_TRUE(load(F.Env, ember));
    EXPECT_EQ(EGST_EMBER, F.Env->getSkin()->getType());
    EXPECT_EQ(40, F.Env->getSkin()->getSize(EGDS_MENU_HEIGHT));
    // Taken after the first load, so that it points to the ember skin that the next file must
    // leave in place.
    IGUISkin* before = F.Env->getSkin();
    // An unknown skin name keeps the skin (and never makes one of an unknown type).
    const std::string bad = "<vantry_gui><attributes><enum name=\"Skin\" value=\"chrome\"/>"
                            "<int name=\"MenuHeight\" value=\"41\"/></attributes></vantry_gui>";
    ASSERT_TRUE(load(F.Env, bad));
    EXPECT_EQ(before, F.Env->getSkin());
    // The pointer is the same but the size went from 40 to 41: the other attributes are still
    // applied to the skin that was kept.
    EXPECT_EQ(41, F.Env->getSkin()->getSize(EGDS_MENU_HEIGHT));
    EXPECT_EQ(R(0, 0, 1024, 600), F.Env->getRelativePosition());
}

namespace {

// A file that takes at most `Room` bytes: a full disk.
class CShortWriteFile : public io::IWriteFile
{
public:
    // Room is the number of bytes still accepted and shrinks with each write.
    explicit CShortWriteFile(u32 room) : Room(room) {}
    s32 write(const void*, u32 size) override
    {
        // With Room at 4, a write of 10 bytes takes 4 and returns 4; the next one returns 0. A
        // caller learns of the shortage only from the returned count.
        const u32 taken = size < Room ? size : Room;
        Room -= taken;
        Pos += s32(taken);
        return s32(taken);
    }
    void flush() override {}
    bool seek(long, bool) override { return false; }
    s32 getPos() const override { return Pos; }
    const char* getFileName() const override { return "full.xml"; }
    const char* getFullPath() const override { return "full.xml"; }
    u32 Room;
    s32 Pos = 0;
};

} // namespace

// Saving answers false (with a log line) when the file does not take the whole document.
TEST_F(GUIFileTest, SavingReportsAFileThatTakesTooLittle)
{
    // Measured on the same tree that is saved below, so the last case fits exactly.
    const u32 whole = u32(save(F.Env).size());
    // Keeps whole - 4 above 4, so the four cases stay distinct and the unsigned subtraction cannot
    // wrap.
    ASSERT_GT(whole, 8u);
    struct SCase { u32 room; bool saved; };
    // The document uses 4-byte characters: a room of 4 takes just the byte order mark, and whole -
    // 4 is one character short.
    const SCase cases[] = {{0, false}, {4, false}, {whole - 4, false}, {whole, true}};
    for (const SCase& c : cases) {
        Log.clear();
        intrusive_ptr<CShortWriteFile> file(new CShortWriteFile(c.room), false);
        EXPECT_EQ(c.saved, F.Env->saveGUI(file.get())) << c.room << " of " << whole;
        // The log must be empty exactly when the save succeeded, which is why it is cleared in
        // each round.
        EXPECT_EQ(c.saved, Log.messages().empty()) << c.room << " of " << whole;
    }
}

TEST_F(GUIFileTest, LoadFailures)
{
    // The cast picks the overload for an open file, as a bare nullptr would fit the one for a file
    // name too.
    EXPECT_FALSE(F.Env->loadGUI(static_cast<io::IReadFile*>(nullptr)));
    EXPECT_EQ("Unable to open GUI file", Log.only());
    // The two overloads word their messages differently, so the first must be gone before the
    // second is checked.
    Log.clear();
    EXPECT_FALSE(F.Env->loadGUI("no/such/file.xml"));
    EXPECT_EQ("Unable to open gui file", Log.only());
    EXPECT_FALSE(F.Env->saveGUI(static_cast<io::IWriteFile*>(nullptr)));
}

} // namespace

namespace {

TEST_F(GUIFileTest, TextureNamesGoThroughTheTextureManager)
{
    video::CTextureManager* manager = F.Driver->getTextureManager();
    ASSERT_NE(nullptr, manager);
    intrusive_ptr<video::CImage> image =
        adopt(new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<int>(4, 4)));
    intrusive_ptr<video::ITexture> tex =
        manager->addTexture("gui-picture", image, false, video::ETL_LINEAR);
    ASSERT_TRUE(tex);
    IGUIImage* img = F.Env->addImage(R(1, 1, 5, 5));
    img->setImage(tex);
    const std::string bytes = save(F.Env);
    // Only the end of the value is checked: a semicolon and then the name under which the texture
    // was added.
    EXPECT_NE(std::string::npos, bytes.find(utf32(";gui-picture")));
    F.Env->clear();
    ASSERT_TRUE(load(F.Env, bytes));
    ASSERT_EQ(1u, F.Env->getChildren().size());
    // The same texture object comes back, so the name was resolved to what the manager already
    // held. The local pointer keeps the texture alive while the tree is cleared.
    EXPECT_EQ(tex, static_cast<CGUIImage*>(F.Env->getChildren().front())->getImage());
    // Names that leave the data folder are not opened.
    for (const char* name : {"/etc/passwd", "../outside.bmp", "a/../../b.bmp"}) {
        // The three names are an absolute path, a direct step up, and one that enters a folder but
        // climbs twice, ending one level above the start.
        F.Env->clear();
        const std::string file = std::string("<vantry_gui><element type=\"image\"><attributes>"
                                             "<texture name=\"Texture\" value=\"") +
                                 name + ";x\"/></attributes></element></vantry_gui>";
        // A refused name does not fail the load: the image element is still created, only without
        // a texture.
        ASSERT_TRUE(load(F.Env, file)) << name;
        ASSERT_EQ(1u, F.Env->getChildren().size()) << name;
        EXPECT_FALSE(static_cast<CGUIImage*>(F.Env->getChildren().front())->getImage()) << name;
        // The log is not cleared between rounds, so each round looks for a message whose hint is
        // its own name.
        bool logged = false;
        for (const SLoggedMessage& m : Log.messages())
            logged |= m.Hint == name;
        EXPECT_TRUE(logged) << name;
    }
}

} // namespace

namespace {

// Rectangles and sizes from a file are bounded to +-32767 pixels, so that the sums the tree
// and the widgets form of them stay in range (UBSan checks the drawing and routing below).
TEST_F(GUIFileTest, HugeGeometryFromFilesIsBounded)
{
    const std::string file =
        "<?xml version=\"1.0\"?>\n<vantry_gui>\n"
        "<element type=\"tabControl\"><attributes><int name=\"Id\" value=\"1\"/>"
        "<rect name=\"Rect\" value=\"-2147483648, 0, 2147483647, 2147483647\"/>"
        "<position name=\"MinSize\" value=\"2147483647, -5\"/>"
        "<position name=\"MaxSize\" value=\"2147483647, 2147483647\"/>"
        "<int name=\"TabHeight\" value=\"2147483647\"/><bool name=\"Visible\" value=\"true\"/>"
        "</attributes>"
        "<element type=\"tab\"><attributes><string name=\"Caption\" value=\"tab\"/>"
        "<bool name=\"Visible\" value=\"true\"/></attributes></element></element>\n"
        "<element type=\"scrollBar\"><attributes><int name=\"Id\" value=\"2\"/>"
        "<int name=\"Max\" value=\"2147483647\"/><int name=\"Value\" value=\"2147483647\"/>"
        "<int name=\"LargeStep\" value=\"2147483647\"/>"
        "<int name=\"SmallStep\" value=\"2147483647\"/><bool name=\"Visible\" value=\"true\"/>"
        "</attributes></element>\n</vantry_gui>\n";
    ASSERT_TRUE(load(F.Env, file));
    IGUIElement* tabs = F.Env->getElementById(1);
    ASSERT_NE(nullptr, tabs);
    // The sides are first bounded to -32767 and 32767, a width of 65534. MaxSize allows 32767, so
    // the right side moves to -32767 + 32767 = 0.
    EXPECT_EQ(R(-32767, 0, 0, 32767), tabs->getRelativePosition()); // no wider than MaxSize
    // A minimum size has a lower bound as well: the height of -5 becomes 1.
    EXPECT_EQ(core::dimension2d<int>(32767, 1), tabs->getMinSize());
    EXPECT_EQ(core::dimension2d<int>(32767, 32767), tabs->getMaxSize());
    EXPECT_EQ(32767, static_cast<IGUITabControl*>(tabs)->getTabHeight());
    auto* bar = static_cast<IGUIScrollBar*>(F.Env->getElementById(2));
    ASSERT_NE(nullptr, bar);
    // Scroll values have a larger bound of their own, 1073741823. Position plus step is then at
    // most 2147483646, which still fits a signed 32-bit integer.
    EXPECT_EQ(0x3FFFFFFF, bar->getMax());
    EXPECT_EQ(0x3FFFFFFF, bar->getLargeStep());
    F.Env->drawAll();
    F.Env->setFocus(bar);
    // The value starts at its maximum, so the forward keys try to step past the end with the
    // largest step.
    for (u32 key : {GUIKEY_NEXT, GUIKEY_DOWN, GUIKEY_PRIOR})
        bar->onEvent(keyEvent(key));
    // -3e9 is outside the range of a 32-bit integer, so converting it without a bound would be
    // undefined. Turning this way ends at the maximum.
    bar->onEvent(mouseEvent(EMIE_MOUSE_WHEEL, 0, 0, -3e9f));
    EXPECT_EQ(0x3FFFFFFF, bar->getPos());
    // Sent straight to the element, without the environment first looking for what lies under the
    // point.
    tabs->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 10, 10));
    // A skin's sizes from a file are bounded too.
    const std::string skinFile =
        "<?xml version=\"1.0\"?>\n<vantry_gui>\n<attributes>"
        "<enum name=\"Skin\" value=\"unknown\"/><int name=\"ScrollBarSize\" value=\"2147483647\"/>"
        "<int name=\"ButtonHeight\" value=\"-2147483648\"/></attributes>\n</vantry_gui>\n";
    // The unknown skin name leaves the current skin in place, and that skin receives the two
    // sizes.
    ASSERT_TRUE(load(F.Env, skinFile));
    EXPECT_EQ(32767, F.Env->getSkin()->getSize(EGDS_SCROLLBAR_SIZE));
    // Skin sizes may stay negative, unlike the minimum size above; only their magnitude is
    // bounded.
    EXPECT_EQ(-32767, F.Env->getSkin()->getSize(EGDS_BUTTON_HEIGHT));
    // Draws once more, so that the widgets also compute with the extreme skin sizes.
    F.Env->drawAll();
}

} // namespace
