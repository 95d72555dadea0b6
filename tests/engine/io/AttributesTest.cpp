// The attribute set: lookups, groups, setters by name and index, absent defaults.
#include "engine/io/CAttributes.h"

#include <cmath>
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
