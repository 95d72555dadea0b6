/*
 * Checks an attribute container and the kinds of attribute it stores, from two sides. The
 * Attributes tests work through CAttributes, reaching values by name, by index and by group, while
 * the AttributeKinds tests build single attributes and check their text forms and conversions.
 * Tests hold what they create in small guards that give the reference back when the scope ends, or
 * drop it by hand where reference counts are being measured. Many tests loop over a table of
 * inputs and expected results, so a new case is usually a new row. Tests that create a driver do
 * so between vantry::init and vantry::exit.
 */
#include "engine/core/InitSteps.h"
#include "engine/io/CAttributeKinds.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CReferenceAttributes.h"
#include "engine/video/CLight.h"
#include "engine/video/CNullDriver.h"
#include "tests/support/PlainTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

// The attribute set: lookups, groups, setters by name and index, absent defaults.
using namespace vantry;
using namespace vantry::io;

namespace {

// Owns the reference that new hands out and drops it at the end of the scope, so a test that
// leaves early on a failed ASSERT still releases its set. Do not copy it: both copies would drop
// the same pointer.
struct SSet
{
    CAttributes* set = new CAttributes();
    ~SSet() { set->drop(); }
    // Forwards calls to the set. Helpers that take an IAttributes pointer are given the set member
    // itself.
    CAttributes* operator->() { return set; }
};

} // namespace

TEST(Attributes, NewSetIsEmpty)
{
    SSet s;
    EXPECT_EQ(0u, s->getAttributeCount());
    EXPECT_EQ(0u, s->getGroupsCount());
    EXPECT_EQ("", s->getGroupName());
    // Absence is -1 because 0 is a valid index, the one the first attribute gets.
    EXPECT_EQ(-1, s->findAttribute("x"));
    EXPECT_EQ(EAT_UNKNOWN, s->getAttributeType("x"));
    EXPECT_STREQ(L"unknown", s->getAttributeTypeString("x"));
    // With no attributes even index 0 is out of range, and the name comes back as null, not as an
    // empty text.
    EXPECT_EQ(nullptr, s->getAttributeName(0));
}

TEST(Attributes, AddsNeverReplaceAndLookupsFindTheFirst)
{
    SSet s;
    // Both entries stay: index 0 holds 1 and index 1 holds 2. A lookup by name stops at the first,
    // so the second value can be read here only through its index.
    s->addInt("a", 1, false);
    s->addInt("a", 2, true);
    EXPECT_EQ(1, s->getInt("a"));
    EXPECT_EQ(0, s->findAttribute("a"));
    EXPECT_EQ(2, s->getInt(1));
    // Two attributes make 0 and 1 the valid indexes, so 2 and -1 are the nearest ones outside.
    // Reads there give 0, and the writes below are ignored without adding an attribute.
    EXPECT_EQ(0, s->getInt(2));
    EXPECT_EQ(0, s->getInt(-1));
    s->setAttribute(-1, 5);
    s->setAttribute(2, 5);
    EXPECT_EQ(2u, s->getAttributeCount());

    // Setting a name that does not exist creates the attribute, with its kind taken from the
    // argument. The second call passes an integer, but the kind is already fixed as float, so 3 is
    // converted and the type does not change. Its index is 2 because the two entries named "a"
    // come before it.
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
    // The cast chooses the narrow text overload, since a bare nullptr would not say which pointer
    // type is meant. Only the first "x" goes; the one holding 3 moves down from index 2 to index
    // 1, so indexes kept from before a removal can point at another attribute.
    s->setAttribute("x", static_cast<const char*>(nullptr));
    ASSERT_EQ(2u, s->getAttributeCount());
    EXPECT_EQ(3, s->getInt("x"));
    EXPECT_EQ(1, s->findAttribute("x"));
    // Null text for an unknown name neither creates an attribute nor disturbs the others.
    s->setAttribute("absent", static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(2u, s->getAttributeCount());
    s->setAttribute("w", L"wide");
    EXPECT_EQ(L"wide", s->getStringW("w"));
    // An attribute created from wide text also takes narrow text and can be read back as narrow.
    s->setAttribute("w", "narrow too");
    EXPECT_EQ("narrow too", s->getString("w"));
    s->addString("n", static_cast<const char*>(nullptr), false);
    s->addString("m", static_cast<const wchar_t*>(nullptr), false);
    EXPECT_EQ("", s->getString("n"));
    EXPECT_EQ(L"", s->getStringW("m"));

    // The size passed is 4, one less than the array, so the last byte acts as a guard. Four places
    // hold "nar" and the terminator, and the guard must still be '#' after both reads.
    char small[5] = {'#', '#', '#', '#', '#'};
    s->getString("w", small, 4);
    EXPECT_STREQ("nar", small);
    // A missing name still writes a terminator, so the caller does not go on reading the "nar"
    // left by the previous call.
    s->getString("absent", small, 4);
    EXPECT_STREQ("", small);
    EXPECT_EQ('#', small[4]);
}

TEST(Attributes, AbsentNamesGiveTheBlockDefaults)
{
    SSet s;
    s->addInt("i", 7, false);
    // Two defaults are at work here. A missing name is answered by the set with zeros, while an
    // existing integer, which has no colour of its own, is answered by its kind with 255 in all
    // four fields.
    EXPECT_EQ(video::SColor(0, 0, 0, 0), s->getColor("x"));
    EXPECT_EQ(video::SColor(255, 255, 255, 255), s->getColor("i")); // the kind's answer
    EXPECT_EQ(video::SColorf(0, 0, 0, 1), s->getColorf("x"));
    // This default is not the identity rotation, which is (0, 0, 0, 1); callers that want no
    // rotation for a missing name have to check for it first.
    EXPECT_EQ(core::quaternion(0, 1, 0, 0), s->getQuaternion("x"));
    EXPECT_EQ(core::vector3df(0, 1, 0), s->getPlane3d("x").Normal);
    // The distance is negative zero. It compares equal to 0, so only the sign bit can tell the two
    // apart.
    EXPECT_TRUE(std::signbit(s->getPlane3d("x").D));
    EXPECT_EQ(core::vector3df(0, 0, 0), s->getBox3d("x").MinEdge);
    EXPECT_EQ(core::vector3df(0, 0, 0), s->getBox3d("x").MaxEdge);
    EXPECT_EQ(core::vector2df(0, 0), s->getLine2d("x").end);
    EXPECT_TRUE(s->getMatrix("x").isIdentity());
    EXPECT_EQ(nullptr, s->getEnum("x"));
    // No length is passed with the literals, so the list has to end in a null pointer.
    static const char* const Literals[] = {"a", "b", nullptr};
    EXPECT_EQ(-1, s->getEnum("x", Literals));
    // Unlike the bounded text getter, which writes a terminator for a missing name, the bytes
    // getter leaves the target as it was.
    u8 untouched[2] = {5, 5};
    s->getBinaryData("x", untouched, 2);
    EXPECT_EQ(5, untouched[0]);
    EXPECT_EQ(nullptr, s->getUserPointer("x"));
    EXPECT_TRUE(s->getArray("x").empty());
}

TEST(Attributes, Groups)
{
    SSet s;
    // An attribute belongs to the group that is current when it is added, and lookups by name see
    // only the current group. That is why "x" disappears after the pop and returns once "a" is
    // pushed again.
    s->push("a");
    s->addInt("x", 4, false);
    s->pop();
    EXPECT_EQ(0, s->getInt("x"));
    EXPECT_FALSE(s->existsAttribute("x"));
    // Pushing a known name enters the existing group again, so the group count stays at 1.
    s->push("a");
    EXPECT_EQ(4, s->getInt("x"));
    s->pop();
    EXPECT_EQ(1u, s->getGroupsCount());
    s->push("b");
    s->pop();
    EXPECT_EQ(2u, s->getGroupsCount());
    // Groups are numbered in the order they were first pushed: "a" is 0 and "b" is 1.
    s->setGroup(1);
    EXPECT_EQ("b", s->getGroupName());
    s->pop();
    EXPECT_EQ("", s->getGroupName());
    // Out of range and unbalanced calls leave the current group.
    s->setGroup(9);
    s->pop();
    s->pop();
    EXPECT_EQ("", s->getGroupName());

    // One push and the group name it should produce. A null name selects the overload that takes
    // only an index.
    struct SPush
    {
        const char* name;
        s32 index;
        const char* group;
    };
    // The index is appended as decimal text to the given name, or to "group" when there is none. A
    // minus sign stays part of the number, so -2 gives "group-2".
    for (const SPush& p : {SPush{nullptr, 3, "group3"}, SPush{"layer", 2, "layer2"},
                           SPush{nullptr, -2, "group-2"}}) {
        if (p.name)
            s->push(p.name, p.index);
        else
            s->push(p.index);
        EXPECT_EQ(p.group, s->getGroupName());
        s->pop();
    }
    // Two groups are left open on purpose: clear has to leave them as well as empty the set, with
    // no matching pops.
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
    // Adding by number stores the literal at that index, here 1 for "b". The number 5 lies past
    // the two literals and is accepted without failing.
    s->addEnum("one", 1, Literals, false);
    EXPECT_STREQ("b", s->getEnum("one"));
    s->addEnum("five", 5, Literals, false);
    EXPECT_STREQ("", s->getEnum("five"));
    // The array starts with one entry to show both outcomes. An integer has no literals and leaves
    // the array alone; the enumeration replaces its contents, giving 2 entries and not 3.
    stringc_array literals = {"keep"};
    s->addInt("i", 1, false);
    s->getAttributeEnumerationLiteralsOfEnumeration("i", literals);
    EXPECT_EQ(1u, literals.size());
    s->getAttributeEnumerationLiteralsOfEnumeration("e", literals);
    EXPECT_EQ(2u, literals.size());

    // Each pair of hexadecimal digits is one byte, high half first: "0f" gives 0x0F and "a0" gives
    // 0xA0.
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
    // Filled with ones so that a zero written by the getter can be told from a byte it never
    // touched.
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
    // The first two digits land in the last constructor argument: 80 is 128 there, and the
    // following ff is 255 in the first argument.
    s->addStringAsColor("c", L"80ff0000", false);
    EXPECT_EQ(video::SColor(255, 0, 0, 128), s->getColor("c"));
    // Spaces separate numbers as well as commas do, although the kinds themselves write a comma
    // and a space.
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

// One row of the round trip: how to add a value, how to add its text, how to compare two
// attributes of the same set, and what text and type to expect. The operations are plain function
// pointers, so the lambdas that fill them cannot capture anything.
struct SBlockCase
{
    const char* block;
    void (*add)(IAttributes*, const char* name);
    void (*addText)(IAttributes*, const char* name, const wchar_t* text);
    // Compares exactly, without a tolerance, so a row's numbers must survive being written with
    // about six significant digits, as 6.25 and 15000000 do.
    bool (*sameValue)(IAttributes*, const char* a, const char* b);
    const wchar_t* text;
    E_ATTRIBUTE_TYPE type;
    // Not always the same as the block name: the plane3d row expects "plane" and the triangle3d
    // row "triangle".
    const wchar_t* typeName;
};

// Builds a comparison from one getter, for shapes whose returned values can be compared with ==.
// Lines, boxes, planes and triangles use the functions below, which compare part by part.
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
// Corners are compared in their order, so the same triangle starting from another corner counts as
// different.
bool SameTriangle(IAttributes* s, const char* a, const char* b)
{
    const core::triangle3df x = s->getTriangle3d(a), y = s->getTriangle3d(b);
    return x.pointA == y.pointA && x.pointB == y.pointB && x.pointC == y.pointC;
}

// The values include negative numbers, fractions and the largest 32-bit integer. A float cannot
// hold 2147483647 and would round it to 2147483648, so that row fails if integers are ever passed
// through floats.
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
         // Text order is the lower edge and then the upper edge, three numbers each.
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
         // Nine numbers, corner by corner, which is also the order of the text.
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
         // The address is only a number here and is never read through. Its text is lower-case
         // hexadecimal after 0x, without padding.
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
        // A fresh set for each row keeps "a" at index 0 and the copy made from text at index 1,
        // which the last check of the loop relies on.
        SSet s;
        c.add(s.set, "a");
        EXPECT_EQ(c.type, s->getAttributeType("a"));
        EXPECT_STREQ(c.typeName, s->getAttributeTypeString("a"));
        EXPECT_EQ(core::stringw(c.text), s->getStringW("a"));
        c.addText(s.set, "b", c.text);
        EXPECT_TRUE(c.sameValue(s.set, "a", "b"));
        // Checked in addition to the value, because 0 and -0 compare equal but are written
        // differently.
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
    // Two of four numbers are given: they fill the start point, and the end point reads zeros.
    s->addStringAsLine2d("l2", L"5 6", false);
    EXPECT_EQ(core::vector2df(5, 6), s->getLine2d("l2").start);
    EXPECT_EQ(core::vector2df(0, 0), s->getLine2d("l2").end);
    // Without the 0x prefix the text is not taken as an address, so the pointer keeps its starting
    // null.
    s->addStringAsUserPointer("p", L"1f", false);
    EXPECT_EQ(nullptr, s->getUserPointer("p"));
    s->setAttribute("p", L"0x1f");
    EXPECT_EQ(reinterpret_cast<void*>(0x1f), s->getUserPointer("p"));
    // Read as an integer, a pointer gives its address, here 31.
    EXPECT_EQ(0x1f, s->getInt("p"));
    s->setAttribute("p", L"junk"); // not the 0x form: unchanged
    EXPECT_EQ(reinterpret_cast<void*>(0x1f), s->getUserPointer("p"));
}

TEST(Attributes, LightBlockHoldsALightButNeverMakesOneFromText)
{
    SSet s;
    // "light" is what a held light writes as its text, yet adding that text creates only an
    // attribute of the light type that holds null. A light can therefore not be restored from
    // saved text.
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
    // A null light passed by index clears the one held; index 1 is "held", as "none" was added
    // first.
    s->setAttribute(1, intrusive_ptr<video::CLight>());
    EXPECT_EQ(nullptr, s->getLight(1));
    // The set is still alive at this point, so the one remaining reference is the local pointer.
    EXPECT_EQ(1u, light->ReferenceCounter); // the set gave its reference back
}

// The set counts its driver for as long as it lives, and so does each texture and light attribute
// it makes: a set kept past the code that made it never reaches a destroyed driver.
TEST(Attributes, TheSetAndItsReferenceKindsCountTheirDriver)
{
    ASSERT_TRUE(vantry::init());
    video::CNullDriver* driver = new video::CNullDriver(static_cast<IDevice*>(nullptr));
    // The count is measured and not assumed to be 1; the checks below compare differences from it.
    const s32 alone = driver->getReferenceCount();
    CAttributes* set = new CAttributes(driver);
    EXPECT_EQ(alone + 1, driver->getReferenceCount());
    EXPECT_EQ(driver, set->getVideoDriver());
    intrusive_ptr<video::ITexture> texture = test::MakePlainTexture("t", 2, 2);
    set->addTexture("t", texture, false);
    set->addLight("l", video::CLight::allocate(nullptr), false);
    set->addStringAsLight("none", L"", false);
    // Four references: the set, the texture attribute and both light attributes. The one that
    // holds no light counts the driver too.
    EXPECT_EQ(alone + 4, driver->getReferenceCount());
    // One reference is the local pointer and one is the attribute's.
    EXPECT_EQ(2, texture->getReferenceCount());
    set->setAttribute("t", static_cast<const char*>(nullptr)); // removes the texture attribute
    EXPECT_EQ(alone + 3, driver->getReferenceCount());
    EXPECT_EQ(1, texture->getReferenceCount());
    // The set's end releases its own reference and those of the two light attributes, taking the
    // driver from three extra references to none. The test's own reference goes last, before exit.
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
    // The expected texture text is taken from the kind's other getter and not spelled out. It must
    // not be empty, or the shortened copy would prove nothing.
    const std::string textureText = withTexture->getString().c_str();
    ASSERT_FALSE(textureText.empty());

    struct SCase
    {
        // Holds a reference that the loop drops after the row's last check.
        IAttribute* attribute;
        // The bounded getter is called on the concrete class, so each row brings the function that
        // casts to its own kind. The cast is not checked at run time: a row that pairs an
        // attribute with another kind's function would be undefined behaviour.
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
        // The filler marks bytes that were not written. Comparing with the whole text works only
        // while it fits in 63 characters and a terminator.
        char target[64];
        std::memset(target, '#', sizeof(target));
        c.copy(c.attribute, target, sizeof(target));
        EXPECT_EQ(c.whole, std::string(target)) << c.whole;
        // A buffer of three characters takes the first two and the terminator, nothing more.
        std::memset(target, '#', sizeof(target));
        c.copy(c.attribute, target, 3);
        // "0x1f" becomes "0x" and "light" becomes "li"; a text shorter than two characters stays
        // whole.
        EXPECT_EQ(c.whole.substr(0, 2), std::string(target)) << c.whole;
        EXPECT_EQ('#', target[3]) << c.whole;
        // No room at all: nothing is written.
        std::memset(target, '#', sizeof(target));
        c.copy(c.attribute, target, 0);
        EXPECT_EQ('#', target[0]) << c.whole;
        c.attribute->drop();
    }
    // The local texture reference goes before the driver, and both go before exit.
    texture = nullptr;
    driver->drop();
    EXPECT_TRUE(vantry::exit());
}

// Attribute kinds: text forms and the conversions between shapes.
namespace {

// Makes a kind, runs the test on it, drops it.
template <class Kind, class... Args>
Kind* make(Args... args)
{
    // Puts the given values between the fixed name and the creation flag, which is the argument
    // order these kinds share. The caller owns the reference returned and hands it to SDrop.
    return new Kind("a", args..., false);
}

// Does for a single attribute what SSet does for a set, holding it by its base type so that one
// guard fits the different kinds.
struct SDrop
{
    IAttribute* a;
    ~SDrop() { a->drop(); }
};

// Copies the text into a std::string, which outlives the temporary and which gtest can compare and
// print.
std::string text(IAttribute* a)
{
    return a->getString().c_str();
}

} // namespace

TEST(AttributeKinds, ScalarTexts)
{
    CBoolAttribute* b = make<CBoolAttribute>(true);
    SDrop keepB{b};
    // Only the exact lower-case word "true" counts for this kind; everything else reads as false,
    // even "1". The string kind is more lenient and accepts "TRUE".
    for (const char* t : {"TRUE", "1", "True", "yes"}) {
        b->setString(t);
        EXPECT_FALSE(b->getBool()) << t;
    }
    b->setString(L"true");
    EXPECT_TRUE(b->getBool());
    EXPECT_EQ("true", text(b));

    CIntAttribute* i = make<CIntAttribute>(0);
    SDrop keepI{i};
    // Fractions are cut toward zero, so -2.7 gives -2. Values beyond the 32-bit range stop at its
    // limits and NaN gives 0; a plain C++ cast of such values would be undefined.
    struct SFloatToInt
    {
        f32 in;
        s32 out;
    };
    for (const SFloatToInt& c : {SFloatToInt{-2.7f, -2}, SFloatToInt{3.0e10f, 2147483647},
                                 SFloatToInt{-3.0e10f, -2147483647 - 1}, SFloatToInt{NAN, 0}}) {
        i->setFloat(c.in);
        EXPECT_EQ(c.out, i->getInt()) << c.in;
    }
    // Leading space is skipped, the sign is read, and digits count up to the first other
    // character.
    i->setString(" -42xyz");
    EXPECT_EQ(-42, i->getInt());
    EXPECT_EQ(L"-42", i->getStringW());

    CFloatAttribute* f = make<CFloatAttribute>(0.0f);
    SDrop keepF{f};
    // Float text is stricter at the start than integer text: a leading space or plus sign gives 0.
    // A point without digits on one side is accepted, as in "1.e5" and "-.5".
    struct SText
    {
        const char* in;
        f32 out;
    };
    for (const SText& c : {SText{"1e5", 100000.0f}, SText{"1.e5", 100000.0f},
                           SText{"3.40282e+38", 3.40282e38f}, SText{"+5", 0.0f},
                           SText{" 5", 0.0f}, SText{"-.5", -0.5f}}) {
        f->setString(c.in);
        EXPECT_FLOAT_EQ(c.out, f->getFloat()) << c.in;
    }
    // Floats are written with up to six significant digits, without trailing zeros, and change to
    // an exponent for large or small sizes: 100 stays "100" but 15000000 becomes "1.5e+07".
    // Negative zero keeps its sign.
    struct SFloatText
    {
        f32 in;
        const char* out;
    };
    for (const SFloatText& c : {SFloatText{0.5f, "0.5"}, SFloatText{100.0f, "100"},
                                SFloatText{15000000.0f, "1.5e+07"}, SFloatText{-0.0f, "-0"},
                                SFloatText{3.40282e38f, "3.40282e+38"}, SFloatText{1e-20f, "1e-20"}}) {
        f->setFloat(c.in);
        EXPECT_EQ(c.out, text(f));
        // What is written reads back.
        f->setString(c.out);
        EXPECT_FLOAT_EQ(c.in, f->getFloat()) << c.out;
    }
    // An integer and a float answer the interface defaults for shapes.
    EXPECT_EQ(video::SColorf(1, 1, 1, 1), i->getColorf());
    EXPECT_EQ(core::aabbox3df(-1, -1, -1, 1, 1, 1).MinEdge, i->getBBox().MinEdge);
    EXPECT_EQ(video::SColor(255, 255, 255, 255), f->getColor());
}

TEST(AttributeKinds, StringsAndBytes)
{
    CStringAttribute* s = make<CStringAttribute>("TRUE");
    SDrop keep{s};
    EXPECT_TRUE(s->getBool());
    EXPECT_EQ(0, s->getInt());
    s->setInt(12);
    EXPECT_EQ("12", text(s));
    // At this level null text is just a value to store. Removing the attribute on null is the
    // set's behaviour, not the kind's.
    s->setString(static_cast<const char*>(nullptr));
    EXPECT_EQ("", text(s));

    const u8 bytes[2] = {0x0F, 0xA0};
    s->setBinary(bytes, 2);
    EXPECT_EQ("0fa0", text(s));
    struct SDecode
    {
        const char* stored;
        u8 out[4];
    };
    // In "abc" the pair ab gives 0xAB and the lone c counts as a high half, giving 0xC0.
    // Upper-case digits are not recognised and read as 0. Ten digits hold five bytes, of which the
    // four asked for are copied.
    for (const SDecode& c : {SDecode{"abc", {0xAB, 0xC0, 0, 0}}, SDecode{"0FA0", {0, 0, 0, 0}},
                             SDecode{"0102030405", {1, 2, 3, 4}}}) {
        s->setString(c.stored);
        // The nines show that missing bytes are really written as zeros, and 0x77 guards the place
        // after the target.
        u8 out[5] = {9, 9, 9, 9, 0x77};
        s->getBinary(out, 4);
        EXPECT_EQ(0, std::memcmp(c.out, out, 4)) << c.stored;
        EXPECT_EQ(0x77, out[4]) << c.stored; // exactly maxLength bytes
    }

    // The character outside ASCII shows that wide text is kept as it is. Narrow text can replace
    // it later, and the type is the same as for a narrow string.
    CStringAttribute* w = new CStringAttribute("w", L"wide \u00e9", false);
    SDrop keepW{w};
    EXPECT_EQ(L"wide \u00e9", w->getStringW());
    w->setString("narrow");
    EXPECT_EQ(L"narrow", w->getStringW());
    EXPECT_EQ(EAT_STRING, w->getType());

    CBinaryAttribute* bin = new CBinaryAttribute("b", bytes, 2, true);
    SDrop keepBin{bin};
    EXPECT_EQ("0fa0", text(bin));
    EXPECT_STREQ(L"binary", bin->getTypeString());
    EXPECT_TRUE(bin->CreationFlag);
}

TEST(AttributeKinds, Enumerations)
{
    static const char* const Literals[] = {"a", "b", nullptr};
    CEnumAttribute* e = new CEnumAttribute("e", "a", Literals, false);
    SDrop keep{e};
    // The match ignores case but the text is kept as given, so the index is 1 while the text is
    // still "B".
    e->setString("B");
    EXPECT_EQ(1, e->getInt());
    EXPECT_STREQ("B", e->getEnum());
    // An unknown text gives index -1, and since the boolean is the index compared with zero, it
    // reads as true. Only index 0 reads as false.
    e->setString("c");
    EXPECT_EQ(-1, e->getInt());
    EXPECT_TRUE(e->getBool());
    e->setInt(5);
    EXPECT_EQ("", text(e));
    e->setInt(0);
    EXPECT_FALSE(e->getBool());
    // The literals passed in are added to the two already held, making 4. The lookup takes the
    // first "b", so the index remains 1.
    e->setEnum("b", Literals);
    EXPECT_EQ(4u, e->EnumLiterals.size());
    EXPECT_EQ(1, e->getInt());
}

TEST(AttributeKinds, UserPointers)
{
    CUserPointerAttribute* p = new CUserPointerAttribute("p", nullptr, false);
    SDrop keep{p};
    p->setString("0x1f");
    EXPECT_EQ(reinterpret_cast<void*>(0x1f), p->getUserPointer());
    EXPECT_EQ("0x1f", text(p));
    // The value stays from the previous call; "1f" was not parsed. Text without the 0x prefix is
    // ignored.
    p->setString("1f");
    EXPECT_EQ(reinterpret_cast<void*>(0x1f), p->getUserPointer());
    EXPECT_EQ(0x1f, p->getInt());
}

TEST(AttributeKinds, NumberListsReadNumbersFromText)
{
    struct SCase
    {
        const char* in;
        core::vector3df out;
    };
    // A minus sign starts a new number, so "1-2" gives 1 and -2, and a minus alone counts as a 0,
    // which pushes the 4 of "- 4" into the second place. A leading point is skipped, so ".5" gives
    // 5. Numbers beyond the third are dropped.
    static const SCase Cases[] = {
        {"1, 2.5, -3", {1, 2.5f, -3}}, {"1-2", {1, -2, 0}},   {".5", {5, 0, 0}},
        {"1e3", {1000, 0, 0}},         {"1 2", {1, 2, 0}},    {"1,2,3,4", {1, 2, 3}},
        {"x", {0, 0, 0}},              {"- 4", {0, 4, 0}},    {"", {0, 0, 0}},
    };
    // Starts from sevens so that a place left unwritten would show up where zeros are expected.
    CVector3DAttribute* v = new CVector3DAttribute("v", core::vector3df(7, 7, 7), false);
    SDrop keep{v};
    for (const SCase& c : Cases) {
        v->setString(c.in);
        EXPECT_EQ(c.out, v->getVector3d()) << c.in;
    }
    // Shapes with four values read 0 for the one that a list of three does not have.
    v->setString("1,2,3,4");
    EXPECT_EQ(core::vector4df(1, 2, 3, 0), v->getVector4d());
    EXPECT_EQ(core::quaternion(1, 2, 3, 0), v->getQuaternion());
    EXPECT_EQ(L"1, 2, 3", v->getStringW());

    CRectAttribute* r = new CRectAttribute("r", core::recti(1, 2, 3, 4), false);
    SDrop keepR{r};
    r->setString("10 20");
    // Four values are stored; the corners the text does not give read the zeros.
    EXPECT_EQ(core::recti(10, 20, 0, 0), r->getRect());
    // The rectangle stores integers, so 7.9 is cut to 7.
    r->setString("-5 6 7.9 8");
    EXPECT_EQ(core::recti(-5, 6, 7, 8), r->getRect());
    EXPECT_EQ("-5, 6, 7, 8", text(r));
}

TEST(AttributeKinds, ColoursPackAndConvert)
{
    // Integer channels are divided by 255, and the fourth channel, which the list lacks, becomes 0
    // and not 1.
    CVector3DIAttribute* v = new CVector3DIAttribute("v", core::vector3di(255, 128, 0), false);
    SDrop keepV{v};
    EXPECT_EQ(video::SColorf(1.0f, 128 / 255.0f, 0.0f, 0.0f), v->getColorf());

    // Channels above 1 wrap and are not clamped: 1.5 times 255 is 382 after cutting, and 382 less
    // 256 is 126.
    CColorfAttribute* cf = new CColorfAttribute("cf", video::SColorf(1.5f, 0, 0, 1), false);
    SDrop keepCf{cf};
    EXPECT_EQ(video::SColor(126, 0, 0, 255), cf->getColor());
    EXPECT_EQ("1.5, 0, 0, 1", text(cf));

    CColorAttribute* c = new CColorAttribute("c", video::SColor(255, 0, 0, 255), false);
    SDrop keepC{c};
    // The text and the integer use different byte orders: the same colour is "ffff0000" as text
    // and 0x0000FFFF as an integer, so one cannot be parsed to get the other.
    EXPECT_EQ("ffff0000", text(c));
    EXPECT_EQ(0x0000FFFF, c->getInt());
    c->setInt(0);
    EXPECT_EQ(video::SColor(0, 0, 0, 0), c->getColor());
    c->setInt(0x0000FFFF);
    EXPECT_EQ(video::SColor(255, 0, 0, 255), c->getColor());
    c->setString("80ff0000");
    EXPECT_EQ(video::SColor(255, 0, 0, 128), c->getColor());
    // Fewer than eight digits: the fields the text does not give read 0.
    c->setString("ff");
    EXPECT_EQ(video::SColor(0, 0, 0, 255), c->getColor());
    c->setBool(true);
    EXPECT_EQ(1, c->getInt());
}

TEST(AttributeKinds, MatricesQuaternionsAndPlanes)
{
    CMatrixAttribute* m = new CMatrixAttribute("m", core::matrix4(), false);
    SDrop keepM{m};
    EXPECT_EQ(core::quaternion(0, 0, 0, 1), m->getQuaternion());
    CQuaternionAttribute* q = new CQuaternionAttribute("q", core::quaternion(0, 0, 0, 1), false);
    SDrop keepQ{q};
    EXPECT_TRUE(q->getMatrix().isIdentity());
    // A rotation round trip: 90 degrees about Z.
    const f32 h = std::sqrt(0.5f);
    // A quaternion holds the sine and cosine of half the angle; for 90 degrees both are the square
    // root of one half. The way back through the matrix rounds, hence the small tolerance.
    q->setQuaternion(core::quaternion(0, 0, h, h));
    m->setMatrix(q->getMatrix());
    const core::quaternion back = m->getQuaternion();
    EXPECT_NEAR(h, back.Z, 1e-6f);
    EXPECT_NEAR(h, back.W, 1e-6f);

    CVector3DAttribute* v = new CVector3DAttribute("v", core::vector3df(1, 2, 3), false);
    SDrop keepV{v};
    // Three numbers turn into a translation matrix, and its identity flag must be off because it
    // now moves points. A list of four numbers is not read that way and gives the identity matrix.
    const core::matrix4 t = v->getMatrix();
    EXPECT_EQ(core::vector3df(1, 2, 3), t.getTranslation());
    EXPECT_FALSE(t.getIdentityFlag());
    CVector4DAttribute* v4 = new CVector4DAttribute("v4", core::vector4df(5, 6, 7, 8), false);
    SDrop keepV4{v4};
    EXPECT_TRUE(v4->getMatrix().isIdentity());

    CTriangleAttribute* tri = new CTriangleAttribute(
        "t", core::triangle3df({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), false);
    SDrop keepT{tri};
    const core::plane3df p = tri->getPlane();
    // The cross product of the edges from the first corner to the second and third would point to
    // +Z; the kind answers the opposite direction. The distance is a negative zero, which again
    // needs the sign bit to be seen.
    EXPECT_EQ(core::vector3df(0, 0, -1), p.Normal);
    EXPECT_EQ(0.0f, p.D);
    EXPECT_TRUE(std::signbit(p.D));
}

TEST(AttributeKinds, NumberListsAnswerEveryShape)
{
    CBBoxAttribute* box = new CBBoxAttribute("b", core::aabbox3df(1, 2, 3, 4, 5, 6), false);
    SDrop keep{box};
    // Smaller shapes take the leading values of the six: the first three for a vector, the first
    // two for a dimension.
    EXPECT_EQ(core::vector3di(1, 2, 3), box->getVector3di());
    EXPECT_EQ(core::dimension2di(1, 2), box->getDimension2d());
    EXPECT_EQ(core::line3di(1, 2, 3, 4, 5, 6).end, box->getLine3di().end);
    // Writing a smaller shape clears what it does not cover: 9, 8, 7, 6 fill the first four places
    // and the last two become 0.
    box->setVector4di(core::vector4di(9, 8, 7, 6));
    EXPECT_EQ(core::vector3df(9, 8, 7), box->getBBox().MinEdge);
    EXPECT_EQ(core::vector3df(6, 0, 0), box->getBBox().MaxEdge);
    // A single number is written to all six places; the integer view then cuts 2.5 to 2.
    box->setFloat(2.5f);
    EXPECT_EQ(core::vector3df(2.5f, 2.5f, 2.5f), box->getBBox().MaxEdge);
    EXPECT_EQ(6u, box->getIntArray().size());
    EXPECT_EQ(2, box->getIntArray()[5]);
    box->setInt(0);
    EXPECT_FALSE(box->getBool());
    EXPECT_EQ(EAT_BBOX, box->getType());
    EXPECT_STREQ(L"box3d", box->getTypeString());
}

// The number lists' own operations, on a float list and an integer list: the arrays in both
// number types, whole-array writes (cut to Count, missing values 0), and the integer shapes.
TEST(AttributeKinds, NumberListArraysAndIntegerShapes)
{
    struct SCase
    {
        bool isFloat;
        // May be longer or shorter than the list's four places.
        std::vector<f32> written; // through setFloatArray
        std::vector<f32> asFloats;
        std::vector<s32> asInts;
    };
    // The fifth value, 99, is cut off. The integer list loses fractions on writing, so even its
    // float view gives 1 and -2, while the float list keeps 1.5 and -2.75 and cuts them only when
    // read as integers.
    static const SCase Cases[] = {
        {true, {1.5f, -2.75f, 3, 4, 99}, {1.5f, -2.75f, 3, 4}, {1, -2, 3, 4}},
        {false, {1.5f, -2.75f, 3, 4, 99}, {1, -2, 3, 4}, {1, -2, 3, 4}},
        {true, {7}, {7, 0, 0, 0}, {7, 0, 0, 0}},
        {false, {}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const SCase& c : Cases) {
        SCOPED_TRACE(std::string(c.isFloat ? "float" : "int") + " list of " +
                     std::to_string(c.written.size()));
        CNumbersAttribute* list = new CNumbersAttribute("n", 4, c.isFloat, false);
        SDrop keep{list};
        EXPECT_TRUE(list->isNumberList());
        EXPECT_EQ(c.isFloat, list->isFloat());
        EXPECT_EQ(c.isFloat ? EAT_FLOATARRAY : EAT_INTARRAY, list->getType());
        // Fills the list with nines first, so the zeros expected after a short or empty write can
        // only come from that write.
        list->setIntArray(s32_array{9, 9, 9, 9});
        list->setFloatArray(f32_array(c.written.begin(), c.written.end()));
        const f32_array floats = list->getFloatArray();
        // Copied into a std::vector so that the two sides have the same type.
        EXPECT_EQ(c.asFloats, std::vector<f32>(floats.begin(), floats.end()));
        const s32_array ints = list->getIntArray();
        EXPECT_EQ(c.asInts, std::vector<s32>(ints.begin(), ints.end()));
        const core::line2di line = list->getLine2di();
        EXPECT_EQ(core::vector2di(c.asInts[0], c.asInts[1]), line.start);
        EXPECT_EQ(core::vector2di(c.asInts[2], c.asInts[3]), line.end);

        // The sign is kept, as a dimension is stored like two ordinary numbers.
        list->setDimension2d(core::dimension2di(640, -480));
        EXPECT_EQ(core::dimension2di(640, -480), list->getDimension2d());
        EXPECT_EQ(core::vector4di(640, -480, 0, 0), list->getVector4di()); // the rest cleared
        list->setIntArray(s32_array{-3, 5});
        EXPECT_EQ(core::vector4df(-3, 5, 0, 0), list->getVector4d());
    }
}
