// The element factory and the gallery of every kind it makes: type names, defaults, the
// registry, and a tree of every kind saved, loaded and saved again byte for byte.
#include "GUITestKit.h"

#include "engine/gui/CDefaultGUIElementFactory.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "tools/guidemo/GUIGallery.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

typedef core::rect<int> R;

// The count of 22 makes 0 to 21 the valid indexes, so the test asks one step outside each end: -1
// gives EGUIET_ELEMENT and 22 gives a null name.
TEST(Factory, TypeNamesAndDefaults)
{
    SGUIFixture f;
    IGUIElementFactory* factory = f.Env->getDefaultGUIElementFactory();
    ASSERT_NE(nullptr, factory);
    EXPECT_EQ(22, factory->getCreatableGUIElementTypeCount());
    EXPECT_EQ(EGUIET_ELEMENT, factory->getCreateableGUIElementType(-1));
    EXPECT_EQ(nullptr, factory->getCreateableGUIElementTypeName(22));
    EXPECT_STREQ("window", factory->getCreateableGUIElementTypeName(EGUIET_WINDOW));
    EXPECT_EQ(nullptr, f.Env->addGUIElement("Button")); // names are compared with their case
    EXPECT_EQ(nullptr, f.Env->addGUIElement(nullptr));

    // Every kind the environment makes: its type, the root as parent, id -1, the default
    // rectangle (or the screen for the fader).
    struct Case
    {
        const char* name;
        EGUI_ELEMENT_TYPE type;
        R rect;
    } cases[] = {
        {"button", EGUIET_BUTTON, R(0, 0, 100, 100)},
        {"checkBox", EGUIET_CHECK_BOX, R(0, 0, 100, 100)},
        {"inOutFader", EGUIET_IN_OUT_FADER, R(0, 0, 1024, 600)},
        {"image", EGUIET_IMAGE, R(0, 0, 1, 1)}, // no texture: 0 x 0, at least 1 x 1
        {"modalScreen", EGUIET_MODAL_SCREEN, R(0, 0, 1024, 600)},
        {"scrollBar", EGUIET_SCROLL_BAR, R(0, 0, 100, 100)},
        {"staticText", EGUIET_STATIC_TEXT, R(0, 0, 100, 100)},
        {"window", EGUIET_WINDOW, R(0, 0, 100, 100)},
    };
    for (const Case& c : cases) {
        IGUIElement* e = f.Env->addGUIElement(c.name);
        // This has to be an ASSERT, since the checks below it dereference the element.
        ASSERT_NE(nullptr, e) << c.name;
        EXPECT_EQ(c.type, e->getType()) << c.name;
        EXPECT_STREQ(c.name, e->getTypeName());
        // The environment is itself the root element, so it can be compared directly with the
        // parent.
        EXPECT_EQ(f.Env, e->getParent()) << c.name;
        EXPECT_EQ(-1, e->getID()) << c.name;
        // The expected rectangles are those after a layout pass, so this call must stay ahead of
        // the comparison.
        e->updateAbsolutePosition();
        EXPECT_EQ(c.rect, e->getRelativePosition()) << c.name;
        EXPECT_EQ(1, e->getReferenceCount()) << c.name; // only the parent holds it
    }
    IGUIStaticText* t = static_cast<IGUIStaticText*>(f.Env->addGUIElement("staticText"));
    EXPECT_TRUE(t->isWordWrapEnabled());
}

// Makes an element for one name, "special", and counts how often it is asked by name. The test
// reads that count to see which requests get past the default factory.
struct CNamedFactory : IGUIElementFactory
{
    explicit CNamedFactory(IGUIEnvironment* env) : Env(env) {}
    // Requests by type leave Asked alone, so the counter stands for lookups by name only.
    IGUIElement* addGUIElement(EGUI_ELEMENT_TYPE, IGUIElement*) override { return nullptr; }
    IGUIElement* addGUIElement(const char* name, IGUIElement* parent) override
    {
        ++Asked;
        // A null name becomes an empty string first, because building a std::string from a null
        // pointer is undefined.
        return std::string(name ? name : "") == "special"
                   ? Env->addStaticText(L"special", R(0, 0, 5, 5), false, false, parent)
                   : nullptr;
    }
    s32 getCreatableGUIElementTypeCount() const override { return 1; }
    EGUI_ELEMENT_TYPE getCreateableGUIElementType(s32) const override { return EGUIET_ELEMENT; }
    const char* getCreateableGUIElementTypeName(s32) const override { return "special"; }
    const char* getCreateableGUIElementTypeName(EGUI_ELEMENT_TYPE) const override
    {
        return "special";
    }
    // A plain pointer without a reference: the environment holds the registered factory, and a
    // counted pointer back would keep both alive for good.
    IGUIEnvironment* Env;
    int Asked = 0;
};

TEST(Factory, LaterFactoriesAreAskedForUnknownNamesOnly)
{
    SGUIFixture f;
    CNamedFactory* named = new CNamedFactory(f.Env);
    f.Env->registerGUIElementFactory(named);
    // Gives up the reference from new. The environment's own reference keeps the factory alive,
    // which the reads of Asked below depend on.
    named->drop();
    EXPECT_EQ(2u, f.Env->getRegisteredGUIElementFactoryCount());
    EXPECT_NE(nullptr, f.Env->addGUIElement("button"));
    // The default factory knows "button", so the second one is not consulted and the count is
    // still 0. The unknown name then raises it to exactly 1.
    EXPECT_EQ(0, named->Asked);
    IGUIElement* s = f.Env->addGUIElement("special");
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ(L"special", s->getText());
    EXPECT_EQ(1, named->Asked);
}

// The false makes the pointer take over the reference from new instead of adding one. The bytes
// are copied out, with an explicit length, before the file goes away, as the saved text contains
// zero bytes.
std::string saveToString(IGUIEnvironment* env)
{
    intrusive_ptr<io::CMemoryWriteFile> file(new io::CMemoryWriteFile(), false);
    env->saveGUI(file.get());
    return std::string(reinterpret_cast<const char*>(file->getBuffer()), file->getBufferSize());
}

TEST(Factory, GalleryOfEveryKindRoundTripsByteForByte)
{
    SGUIFixture f;
    const int made = guidemo::build(f.Env);
    // A lower bound, so the gallery can grow without a change here.
    EXPECT_GE(made, 8);
    const std::string first = saveToString(f.Env);
    SGUIFixture g;
    io::IReadFile* file = io::createMemoryReadFile(const_cast<char*>(first.data()),
                                                   long(first.size()), "gallery.xml", false);
    ASSERT_TRUE(g.Env->loadGUI(file));
    file->drop();
    EXPECT_EQ(first, saveToString(g.Env));
    // The same picture: the loaded tree draws the same fill list, once the selections (which
    // GUI files do not keep) are applied to both.
    guidemo::applyRuntimeState(f.Env);
    guidemo::applyRuntimeState(g.Env);
    // Both lists are emptied after the selections are applied, so that they hold only what the two
    // drawAll calls add.
    f.Driver->Fills.clear();
    g.Driver->Fills.clear();
    f.Env->drawAll();
    g.Env->drawAll();
    // The loop indexes both lists up to the size of the first, so unequal sizes must stop the test
    // here. Comparing by index also makes the drawing order count.
    ASSERT_EQ(f.Driver->Fills.size(), g.Driver->Fills.size());
    for (std::size_t i = 0; i < f.Driver->Fills.size(); ++i) {
        EXPECT_EQ(f.Driver->Fills[i].Dest, g.Driver->Fills[i].Dest) << i;
        EXPECT_EQ(f.Driver->Fills[i].UL, g.Driver->Fills[i].UL) << i;
    }
}

} // namespace
