// The attribute set: lookups, groups, setters by name and index, absent defaults.
#include "engine/core/InitSteps.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CReferenceAttributes.h"
#include "engine/video/CNullDriver.h"
#include "tests/support/PlainTexture.h"
#include "engine/video/CLight.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::io;

namespace {

struct SSet
{
    CAttributes* set = new CAttributes();
    ~SSet() { set->drop(); }
    CAttributes* operator->() { return set; }
};

} // namespace

TEST(Attributes, NewSetIsEmpty)
{
    SSet s;
    EXPECT_EQ(0u, s->getAttributeCount());
    EXPECT_EQ(0u, s->getGroupsCount());
    EXPECT_EQ("", s->getGroupName());
    EXPECT_EQ(-1, s->findAttribute("x"));
    EXPECT_EQ(EAT_UNKNOWN, s->getAttributeType("x"));
    EXPECT_STREQ(L"unknown", s->getAttributeTypeString("x"));
    EXPECT_EQ(nullptr, s->getAttributeName(0));
}

TEST(Attributes, AddsNeverReplaceAndLookupsFindTheFirst)
{
    SSet s;
    s->addInt("a", 1, false);
    s->addInt("a", 2, true);
    EXPECT_EQ(1, s->getInt("a"));
    EXPECT_EQ(0, s->findAttribute("a"));
    EXPECT_EQ(2, s->getInt(1));
    EXPECT_EQ(0, s->getInt(2));
    EXPECT_EQ(0, s->getInt(-1));
    s->setAttribute(-1, 5);
    s->setAttribute(2, 5);
    EXPECT_EQ(2u, s->getAttributeCount());

    s->setAttribute("f", 2.5f);
    s->setAttribute("f", 3);
    EXPECT_FLOAT_EQ(3.0f, s->getFloat("f"));
    EXPECT_STREQ(L"float", s->getAttributeTypeString("f"));
    EXPECT_EQ(EAT_FLOAT, s->getAttributeType(2));
}

TEST(Attributes, NullTextRemovesTheFirstOfThatName)
{
    SSet s;
    s->addInt("x", 1, false);
    s->addFloat("y", 2, false);
    s->addInt("x", 3, false);
    s->setAttribute("x", static_cast<const char*>(nullptr));
    ASSERT_EQ(2u, s->getAttributeCount());
    EXPECT_EQ(3, s->getInt("x"));
    EXPECT_EQ(1, s->findAttribute("x"));
    s->setAttribute("absent", static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(2u, s->getAttributeCount());
    s->setAttribute("w", L"wide");
    EXPECT_EQ(L"wide", s->getStringW("w"));
    s->setAttribute("w", "narrow too");
    EXPECT_EQ("narrow too", s->getString("w"));
    s->addString("n", static_cast<const char*>(nullptr), false);
    s->addString("m", static_cast<const wchar_t*>(nullptr), false);
    EXPECT_EQ("", s->getString("n"));
    EXPECT_EQ(L"", s->getStringW("m"));

    char small[5] = {'#', '#', '#', '#', '#'};
    s->getString("w", small, 4);
    EXPECT_STREQ("nar", small);
    s->getString("absent", small, 4);
    EXPECT_STREQ("", small);
    EXPECT_EQ('#', small[4]);
}

TEST(Attributes, AbsentNamesGiveTheBlockDefaults)
{
    SSet s;
    s->addInt("i", 7, false);
    EXPECT_EQ(video::SColor(0, 0, 0, 0), s->getColor("x"));
    EXPECT_EQ(video::SColor(255, 255, 255, 255), s->getColor("i")); // the kind's answer
    EXPECT_EQ(video::SColorf(0, 0, 0, 1), s->getColorf("x"));
    EXPECT_EQ(core::quaternion(0, 1, 0, 0), s->getQuaternion("x"));
    EXPECT_EQ(core::vector3df(0, 1, 0), s->getPlane3d("x").Normal);
    EXPECT_TRUE(std::signbit(s->getPlane3d("x").D));
    EXPECT_EQ(core::vector3df(0, 0, 0), s->getBox3d("x").MinEdge);
    EXPECT_EQ(core::vector3df(0, 0, 0), s->getBox3d("x").MaxEdge);
    EXPECT_EQ(core::vector2df(0, 0), s->getLine2d("x").end);
    EXPECT_TRUE(s->getMatrix("x").isIdentity());
    EXPECT_EQ(nullptr, s->getEnum("x"));
    static const char* const Literals[] = {"a", "b", nullptr};
    EXPECT_EQ(-1, s->getEnum("x", Literals));
    u8 untouched[2] = {5, 5};
    s->getBinaryData("x", untouched, 2);
    EXPECT_EQ(5, untouched[0]);
    EXPECT_EQ(nullptr, s->getUserPointer("x"));
    EXPECT_TRUE(s->getArray("x").empty());
}

TEST(Attributes, Groups)
{
    SSet s;
    s->push("a");
    s->addInt("x", 4, false);
    s->pop();
    EXPECT_EQ(0, s->getInt("x"));
    EXPECT_FALSE(s->existsAttribute("x"));
    s->push("a");
    EXPECT_EQ(4, s->getInt("x"));
    s->pop();
    EXPECT_EQ(1u, s->getGroupsCount());
    s->push("b");
    s->pop();
    EXPECT_EQ(2u, s->getGroupsCount());
    s->setGroup(1);
    EXPECT_EQ("b", s->getGroupName());
    s->pop();
    EXPECT_EQ("", s->getGroupName());
    // Out of range and unbalanced calls leave the current group.
    s->setGroup(9);
    s->pop();
    s->pop();
    EXPECT_EQ("", s->getGroupName());

    struct SPush
    {
        const char* name;
        s32 index;
        const char* group;
    };
    for (const SPush& p : {SPush{nullptr, 3, "group3"}, SPush{"layer", 2, "layer2"},
                           SPush{nullptr, -2, "group-2"}}) {
        if (p.name)
            s->push(p.name, p.index);
        else
            s->push(p.index);
        EXPECT_EQ(p.group, s->getGroupName());
        s->pop();
    }
    s->push("deep");
    s->push("deeper");
    s->clear();
    EXPECT_EQ("", s->getGroupName());
    EXPECT_EQ(0u, s->getGroupsCount());
    EXPECT_EQ(0u, s->getAttributeCount());
}

TEST(Attributes, EnumerationsAndBytes)
{
    SSet s;
    static const char* const Literals[] = {"a", "b", nullptr};
    s->addEnum("e", "B", Literals, false);
    EXPECT_EQ(-1, s->getEnum("e", Literals)); // the caller's literals: case-sensitive
    EXPECT_EQ(1, s->getInt("e"));             // the kind's own: any case
    s->addEnum("one", 1, Literals, false);
    EXPECT_STREQ("b", s->getEnum("one"));
    s->addEnum("five", 5, Literals, false);
    EXPECT_STREQ("", s->getEnum("five"));
    stringc_array literals = {"keep"};
    s->addInt("i", 1, false);
    s->getAttributeEnumerationLiteralsOfEnumeration("i", literals);
    EXPECT_EQ(1u, literals.size());
    s->getAttributeEnumerationLiteralsOfEnumeration("e", literals);
    EXPECT_EQ(2u, literals.size());

    s->addStringAsBinary("bin", L"0fa0", true);
    u8 out[2] = {};
    s->getBinaryData("bin", out, 2);
    EXPECT_EQ(0x0F, out[0]);
    EXPECT_EQ(0xA0, out[1]);
    EXPECT_STREQ(L"binary", s->getAttributeTypeString("bin"));

    // Bytes added as bytes: held as their hexadecimal text, read back by name and by index,
    // the getter writing exactly the bytes asked for.
    static const u8 Bytes[] = {0x00, 0xFF, 0x10, 0x7E};
    s->addBinary("raw", Bytes, 4, false);
    EXPECT_EQ(EAT_BINARY, s->getAttributeType("raw"));
    EXPECT_EQ(core::stringc("00ff107e"), s->getString("raw"));
    u8 back[6] = {1, 1, 1, 1, 1, 1};
    s->getBinaryData(s->findAttribute("raw"), back, 5);
    EXPECT_EQ(0, std::memcmp(Bytes, back, 4));
    EXPECT_EQ(0, back[4]); // past the bytes held: zero
    EXPECT_EQ(1, back[5]); // past maxLength: untouched
    s->addBinary("none", Bytes, 0, false);
    EXPECT_EQ(core::stringc(""), s->getString("none"));
}

TEST(Attributes, AddFromTextStartsFromTheBlockValue)
{
    SSet s;
    s->addStringAsQuaternion("q", L"", false);
    EXPECT_EQ(core::quaternion(0, 0, 0, 0), s->getQuaternion("q")); // text resets the values
    s->addStringAsColor("c", L"80ff0000", false);
    EXPECT_EQ(video::SColor(255, 0, 0, 128), s->getColor("c"));
    s->addStringAsVector3di("v", L"1 2 3", false);
    EXPECT_EQ(core::vector3di(1, 2, 3), s->getVector3di("v"));
    s->addStringAsLine3d("l", L"1 2 3 4 5 6", false);
    EXPECT_EQ(core::vector3df(4, 5, 6), s->getLine3d("l").end);
    s->addStringAsUserPointer("p", L"0x10", false);
    EXPECT_EQ(reinterpret_cast<void*>(0x10), s->getUserPointer("p"));
}

// Every block that the XML reader does not reach on its own: the add operation stores the value,
// its text reads as the kind writes it, and adding that text back through the block's
// add-from-text operation gives the same value and the same text.
namespace {

struct SBlockCase
{
    const char* block;
    void (*add)(IAttributes*, const char* name);
    void (*addText)(IAttributes*, const char* name, const wchar_t* text);
    bool (*sameValue)(IAttributes*, const char* a, const char* b);
    const wchar_t* text;
    E_ATTRIBUTE_TYPE type;
    const wchar_t* typeName;
};

#define OV_SAME(Getter) [](IAttributes* s, const char* a, const char* b) {                       \
    return s->Getter(a) == s->Getter(b);                                                          \
}

bool SameLine2d(IAttributes* s, const char* a, const char* b)
{
    return s->getLine2d(a).start == s->getLine2d(b).start &&
           s->getLine2d(a).end == s->getLine2d(b).end;
}
bool SameLine3d(IAttributes* s, const char* a, const char* b)
{
    return s->getLine3d(a).start == s->getLine3d(b).start &&
           s->getLine3d(a).end == s->getLine3d(b).end;
}
bool SameBox(IAttributes* s, const char* a, const char* b)
{
    return s->getBox3d(a).MinEdge == s->getBox3d(b).MinEdge &&
           s->getBox3d(a).MaxEdge == s->getBox3d(b).MaxEdge;
}
bool SamePlane(IAttributes* s, const char* a, const char* b)
{
    return s->getPlane3d(a).Normal == s->getPlane3d(b).Normal &&
           s->getPlane3d(a).D == s->getPlane3d(b).D;
}
bool SameTriangle(IAttributes* s, const char* a, const char* b)
{
    const core::triangle3df x = s->getTriangle3d(a), y = s->getTriangle3d(b);
    return x.pointA == y.pointA && x.pointB == y.pointB && x.pointC == y.pointC;
}

const SBlockCase BlockCases[] = {
    {"vector2di", [](IAttributes* s, const char* n) { s->addVector2di(n, {3, -4}, false); },
     [](IAttributes* s, const char* n, const wchar_t* t) { s->addStringAsVector2di(n, t, false); },
     OV_SAME(getVector2di), L"3, -4", EAT_VECTOR2DI, L"vector2di"},
    {"vector3di", [](IAttributes* s, const char* n) { s->addVector3di(n, {7, 0, -9}, false); },
     [](IAttributes* s, const char* n, const wchar_t* t) { s->addStringAsVector3di(n, t, false); },
     OV_SAME(getVector3di), L"7, 0, -9", EAT_VECTOR3DI, L"vector3di"},
    {"vector4di",
     [](IAttributes* s, const char* n) { s->addVector4di(n, {1, 2, 3, 2147483647}, false); },
     [](IAttributes* s, const char* n, const wchar_t* t) { s->addStringAsVector4di(n, t, false); },
     OV_SAME(getVector4di), L"1, 2, 3, 2147483647", EAT_VECTOR4DI, L"vector4di"},
    {"vector2d", [](IAttributes* s, const char* n) { s->addVector2d(n, {0.5f, -100}, false); },
     [](IAttributes* s, const char* n, const wchar_t* t) { s->addStringAsVector2d(n, t, false); },
     OV_SAME(getVector2d), L"0.5, -100", EAT_VECTOR2D, L"vector2d"},
    {"box3d",
     [](IAttributes* s, const char* n) {
         s->addBox3d(n, core::aabbox3df(-1, -2, -3, 4, 5, 6.25f), false);
     },
     [](IAttributes* s, const char* n, const wchar_t* t) { s->addStringAsBox3d(n, t, false); },
     SameBox, L"-1, -2, -3, 4, 5, 6.25", EAT_BBOX, L"box3d"},
    {"plane3d",
     [](IAttributes* s, const char* n) { s->addPlane3d(n, core::plane3df(0, 0, 1, -2.5f), false); },
     [](IAttributes* s, const char* n, const wchar_t* t) { s->addStringAsPlane3d(n, t, false); },
     SamePlane, L"0, 0, 1, -2.5", EAT_PLANE, L"plane"},
    {"triangle3d",
     [](IAttributes* s, const char* n) {
         s->addTriangle3d(n, core::triangle3df({1, 2, 3}, {4, 5, 6}, {7, 8, 9}), false);
     },
     [](IAttributes* s, const char* n, const wchar_t* t) { s->addStringAsTriangle3d(n, t, false); },
     SameTriangle, L"1, 2, 3, 4, 5, 6, 7, 8, 9", EAT_TRIANGLE3D, L"triangle"},
    {"line2d", [](IAttributes* s, const char* n) { s->addLine2d(n, {1, 2, 3, 4}, false); },
     [](IAttributes* s, const char* n, const wchar_t* t) { s->addStringAsLine2d(n, t, false); },
     SameLine2d, L"1, 2, 3, 4", EAT_LINE2D, L"line2d"},
    {"line3d",
     [](IAttributes* s, const char* n) { s->addLine3d(n, {-1, -2, -3, 0.25f, 0, 15000000}, false); },
     [](IAttributes* s, const char* n, const wchar_t* t) { s->addStringAsLine3d(n, t, false); },
     SameLine3d, L"-1, -2, -3, 0.25, 0, 1.5e+07", EAT_LINE3D, L"line3d"},
    {"userPointer",
     [](IAttributes* s, const char* n) {
         s->addUserPointer(n, reinterpret_cast<void*>(std::uintptr_t(0xbeef01)), false);
     },
     [](IAttributes* s, const char* n, const wchar_t* t) { s->addStringAsUserPointer(n, t, false); },
     OV_SAME(getUserPointer), L"0xbeef01", EAT_USER_POINTER, L"userPointer"},
};

#undef OV_SAME

} // namespace

TEST(Attributes, EveryShapeBlockWritesItsTextAndReadsItBack)
{
    for (const SBlockCase& c : BlockCases) {
        SCOPED_TRACE(c.block);
        SSet s;
        c.add(s.set, "a");
        EXPECT_EQ(c.type, s->getAttributeType("a"));
        EXPECT_STREQ(c.typeName, s->getAttributeTypeString("a"));
        EXPECT_EQ(core::stringw(c.text), s->getStringW("a"));
        c.addText(s.set, "b", c.text);
        EXPECT_TRUE(c.sameValue(s.set, "a", "b"));
        EXPECT_EQ(s->getStringW("a"), s->getStringW("b"));
        EXPECT_EQ(c.type, s->getAttributeType(1));
    }
}

TEST(Attributes, FromTextBlocksStartFromTheirOwnValues)
{
    // Text without numbers leaves the add-from-text operations at their starting values, which
    // the number lists then reset to zeros; a user pointer keeps null, a light stays absent.
    SSet s;
    s->addStringAsBox3d("box", L"", false);
    EXPECT_EQ(core::vector3df(0, 0, 0), s->getBox3d("box").MaxEdge);
    s->addStringAsLine2d("l2", L"5 6", false);
    EXPECT_EQ(core::vector2df(5, 6), s->getLine2d("l2").start);
    EXPECT_EQ(core::vector2df(0, 0), s->getLine2d("l2").end);
    s->addStringAsUserPointer("p", L"1f", false);
    EXPECT_EQ(nullptr, s->getUserPointer("p"));
    s->setAttribute("p", L"0x1f");
    EXPECT_EQ(reinterpret_cast<void*>(0x1f), s->getUserPointer("p"));
    EXPECT_EQ(0x1f, s->getInt("p"));
    s->setAttribute("p", L"junk"); // not the 0x form: unchanged
    EXPECT_EQ(reinterpret_cast<void*>(0x1f), s->getUserPointer("p"));
}

TEST(Attributes, LightBlockHoldsALightButNeverMakesOneFromText)
{
    SSet s;
    s->addStringAsLight("none", L"light", false);
    EXPECT_EQ(EAT_LIGHT, s->getAttributeType("none"));
    EXPECT_STREQ(L"light", s->getAttributeTypeString("none"));
    EXPECT_EQ(nullptr, s->getLight("none"));
    EXPECT_EQ(core::stringw(L""), s->getStringW("none"));
    EXPECT_FALSE(s->getBool("none"));

    intrusive_ptr<video::CLight> light = video::CLight::allocate(nullptr);
    s->addLight("held", light, false);
    EXPECT_EQ(light, s->getLight("held"));
    EXPECT_EQ(core::stringw(L"light"), s->getStringW("held"));
    EXPECT_TRUE(s->getBool("held"));
    s->setAttribute("held", L"");  // text never changes a light
    EXPECT_EQ(light, s->getLight("held"));
    s->setAttribute(1, intrusive_ptr<video::CLight>());
    EXPECT_EQ(nullptr, s->getLight(1));
    EXPECT_EQ(1u, light->ReferenceCounter); // the set gave its reference back
}

// The set counts its driver for as long as it lives, and so does each texture and light attribute
// it makes: a set kept past the code that made it never reaches a destroyed driver.
TEST(Attributes, TheSetAndItsReferenceKindsCountTheirDriver)
{
    ASSERT_TRUE(vantry::init());
    video::CNullDriver* driver = new video::CNullDriver(static_cast<IDevice*>(nullptr));
    const s32 alone = driver->getReferenceCount();
    CAttributes* set = new CAttributes(driver);
    EXPECT_EQ(alone + 1, driver->getReferenceCount());
    EXPECT_EQ(driver, set->getVideoDriver());
    intrusive_ptr<video::ITexture> texture = test::MakePlainTexture("t", 2, 2);
    set->addTexture("t", texture, false);
    set->addLight("l", video::CLight::allocate(nullptr), false);
    set->addStringAsLight("none", L"", false);
    EXPECT_EQ(alone + 4, driver->getReferenceCount());
    EXPECT_EQ(2, texture->getReferenceCount());
    set->setAttribute("t", static_cast<const char*>(nullptr)); // removes the texture attribute
    EXPECT_EQ(alone + 3, driver->getReferenceCount());
    EXPECT_EQ(1, texture->getReferenceCount());
    set->drop();
    EXPECT_EQ(alone, driver->getReferenceCount());
    driver->drop();
    EXPECT_TRUE(vantry::exit());
}

// The texture, light and user-pointer kinds copy their text into a caller's buffer: whole with
// its terminator when it fits, cut to the buffer's size when it does not, never past it.
TEST(Attributes, ReferenceAndPointerKindsCopyTheirTextIntoABoundedTarget)
{
    ASSERT_TRUE(vantry::init());
    video::CNullDriver* driver = new video::CNullDriver(static_cast<IDevice*>(nullptr));
    intrusive_ptr<video::ITexture> texture = test::MakePlainTexture("t", 2, 2);
    CTextureAttribute* withTexture = new CTextureAttribute("t", texture, driver, false);
    CTextureAttribute* noTexture =
        new CTextureAttribute("n", intrusive_ptr<video::ITexture>(), driver, false);
    CLightAttribute* withLight = new CLightAttribute("l", video::CLight::allocate(nullptr), driver, false);
    CLightAttribute* noLight = new CLightAttribute("m", intrusive_ptr<video::CLight>(), driver, false);
    CUserPointerAttribute* pointer = new CUserPointerAttribute("p", reinterpret_cast<void*>(0x1f), false);
    const std::string textureText = withTexture->getString().c_str();
    ASSERT_FALSE(textureText.empty());

    struct SCase
    {
        IAttribute* attribute;
        void (*copy)(IAttribute*, char*, u32);
        std::string whole;
    };
    const auto texture_ = [](IAttribute* a, char* t, u32 n) {
        static_cast<CTextureAttribute*>(a)->getString(t, n);
    };
    const auto light_ = [](IAttribute* a, char* t, u32 n) {
        static_cast<CLightAttribute*>(a)->getString(t, n);
    };
    const auto pointer_ = [](IAttribute* a, char* t, u32 n) {
        static_cast<CUserPointerAttribute*>(a)->getString(t, n);
    };
    const SCase Cases[] = {
        {withTexture, texture_, textureText}, {noTexture, texture_, ""},
        {withLight, light_, "light"},         {noLight, light_, ""},
        {pointer, pointer_, "0x1f"},
    };
    for (const SCase& c : Cases) {
        char target[64];
        std::memset(target, '#', sizeof(target));
        c.copy(c.attribute, target, sizeof(target));
        EXPECT_EQ(c.whole, std::string(target)) << c.whole;
        // A buffer of three characters takes the first two and the terminator, nothing more.
        std::memset(target, '#', sizeof(target));
        c.copy(c.attribute, target, 3);
        EXPECT_EQ(c.whole.substr(0, 2), std::string(target)) << c.whole;
        EXPECT_EQ('#', target[3]) << c.whole;
        // No room at all: nothing is written.
        std::memset(target, '#', sizeof(target));
        c.copy(c.attribute, target, 0);
        EXPECT_EQ('#', target[0]) << c.whole;
        c.attribute->drop();
    }
    texture = nullptr;
    driver->drop();
    EXPECT_TRUE(vantry::exit());
}
