// Attribute kinds: text forms and the conversions between shapes.
#include "engine/io/CAttributeKinds.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::io;

namespace {

// Makes a kind, runs the test on it, drops it.
template <class Kind, class... Args>
Kind* make(Args... args)
{
    // Only allocates. The arguments go between the fixed name and the closing false, and the
    // caller owns the returned reference, normally by handing it to an SDrop.
    return new Kind("a", args..., false);
}

// Releases the test's reference at scope end, including when a fatal assertion returns early. Do
// not copy one: each copy would drop the same attribute again.
struct SDrop
{
    IAttribute* a;
    ~SDrop() { a->drop(); }
};

// Copies the characters into a std::string, so comparisons go by content and do not depend on the
// lifetime of what getString() returned.
std::string text(IAttribute* a)
{
    return a->getString().c_str();
}

} // namespace

TEST(AttributeKinds, ScalarTexts)
{
    CBoolAttribute* b = make<CBoolAttribute>(true);
    SDrop keepB{b};
    // The attribute starts out true, so the first text has to clear it actively. Other spellings,
    // capitals and digits all read as false; the lower-case word below reads as true.
    for (const char* t : {"TRUE", "1", "True", "yes"}) {
        b->setString(t);
        EXPECT_FALSE(b->getBool()) << t;
    }
    b->setString(L"true");
    EXPECT_TRUE(b->getBool());
    EXPECT_EQ("true", text(b));

    CIntAttribute* i = make<CIntAttribute>(0);
    SDrop keepI{i};
    struct SFloatToInt
    {
        f32 in;
        s32 out;
    };
    // Fractions are cut towards zero, values beyond the s32 range stop at its ends, and NaN gives
    // 0. The minimum is written as a subtraction because 2147483648 does not fit an int literal.
    for (const SFloatToInt& c : {SFloatToInt{-2.7f, -2}, SFloatToInt{3.0e10f, 2147483647},
                                 SFloatToInt{-3.0e10f, -2147483647 - 1}, SFloatToInt{NAN, 0}}) {
        i->setFloat(c.in);
        EXPECT_EQ(c.out, i->getInt()) << c.in;
    }
    // Integer reading skips the leading blank and stops at the first character that is no digit.
    // The float reader below differs: a leading blank or plus sign makes it return 0.
    i->setString(" -42xyz");
    EXPECT_EQ(-42, i->getInt());
    EXPECT_EQ(L"-42", i->getStringW());

    CFloatAttribute* f = make<CFloatAttribute>(0.0f);
    SDrop keepF{f};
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
    struct SFloatText
    {
        f32 in;
        const char* out;
    };
    // Texts carry at most six significant digits and switch to an exponent for large and small
    // values, so 15000000 becomes "1.5e+07". The comparison after reading back treats -0 and 0 as
    // equal, so only the text check covers the sign.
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
    // A string attribute accepts capitals here, unlike CBoolAttribute::setString, which reads the
    // same text as false.
    EXPECT_TRUE(s->getBool());
    EXPECT_EQ(0, s->getInt());
    s->setInt(12);
    EXPECT_EQ("12", text(s));
    // The cast selects the narrow overload, as a bare nullptr would fit the wide one too. A null
    // pointer stores an empty text.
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
    // An odd last digit is the high half of its byte, so "abc" gives AB C0. Capital hex digits
    // count as 0, which turns "0FA0" into zeros. Five encoded bytes are cut to the four asked for.
    for (const SDecode& c : {SDecode{"abc", {0xAB, 0xC0, 0, 0}}, SDecode{"0FA0", {0, 0, 0, 0}},
                             SDecode{"0102030405", {1, 2, 3, 4}}}) {
        s->setString(c.stored);
        // The nines show that bytes the text does not supply are written as 0 rather than left
        // alone. The fifth byte is a guard just past the requested length.
        u8 out[5] = {9, 9, 9, 9, 0x77};
        s->getBinary(out, 4);
        EXPECT_EQ(0, std::memcmp(c.out, out, 4)) << c.stored;
        EXPECT_EQ(0x77, out[4]) << c.stored; // exactly maxLength bytes
    }

    CStringAttribute* w = new CStringAttribute("w", L"wide \u00e9", false);
    SDrop keepW{w};
    EXPECT_EQ(L"wide \u00e9", w->getStringW());
    // A narrow write to an attribute created from wide text must replace what getStringW()
    // returns, not leave the old wide text behind.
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
    // The null entry ends the list, so only "a" (0) and "b" (1) are literals.
    static const char* const Literals[] = {"a", "b", nullptr};
    CEnumAttribute* e = new CEnumAttribute("e", "a", Literals, false);
    SDrop keep{e};
    e->setString("B");
    // Lookup ignores case, yet the text stays as it was written: "B" finds index 1 and still reads
    // "B".
    EXPECT_EQ(1, e->getInt());
    EXPECT_STREQ("B", e->getEnum());
    e->setString("c");
    EXPECT_EQ(-1, e->getInt());
    // The truth value follows the index, not the text: an unknown literal has index -1, which is
    // non-zero and so true, while the valid first literal has index 0 and is false.
    EXPECT_TRUE(e->getBool());
    e->setInt(5);
    // An index outside the list leaves an empty text.
    EXPECT_EQ("", text(e));
    e->setInt(0);
    EXPECT_FALSE(e->getBool());
    e->setEnum("b", Literals);
    // Passing literals again appends them to the two already held. The search returns the first
    // match, so "b" is still 1 and not 3.
    EXPECT_EQ(4u, e->EnumLiterals.size());
    EXPECT_EQ(1, e->getInt());
}

TEST(AttributeKinds, UserPointers)
{
    CUserPointerAttribute* p = new CUserPointerAttribute("p", nullptr, false);
    SDrop keep{p};
    p->setString("0x1f");
    // Texts are read as hexadecimal with or without the prefix, and written with it. The address
    // is only compared, never dereferenced.
    EXPECT_EQ(reinterpret_cast<void*>(0x1f), p->getUserPointer());
    EXPECT_EQ("0x1f", text(p));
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
    // Anything that cannot belong to a number separates values. A minus directly before a digit
    // starts a new one, so "1-2" is 1 and -2, but in "- 4" it is lost. A dot counts only after a
    // digit, so ".5" reads 5. Surplus numbers are ignored and absent ones become 0.
    static const SCase Cases[] = {
        {"1, 2.5, -3", {1, 2.5f, -3}}, {"1-2", {1, -2, 0}},   {".5", {5, 0, 0}},
        {"1e3", {1000, 0, 0}},         {"1 2", {1, 2, 0}},    {"1,2,3,4", {1, 2, 3}},
        {"x", {0, 0, 0}},              {"- 4", {0, 4, 0}},    {"", {0, 0, 0}},
    };
    // Starts with non-zero values, so an unreadable text such as "x" must be seen to clear them.
    CVector3DAttribute* v = new CVector3DAttribute("v", core::vector3df(7, 7, 7), false);
    SDrop keep{v};
    for (const SCase& c : Cases) {
        v->setString(c.in);
        EXPECT_EQ(c.out, v->getVector3d()) << c.in;
    }
    v->setString("1,2,3,4");
    // The list holds three values, so the fourth number in the text is gone and W reads 0.
    EXPECT_EQ(core::vector4df(1, 2, 3, 0), v->getVector4d());
    EXPECT_EQ(core::quaternion(1, 2, 3, 0), v->getQuaternion());
    EXPECT_EQ(L"1, 2, 3", v->getStringW());

    CRectAttribute* r = new CRectAttribute("r", core::recti(1, 2, 3, 4), false);
    SDrop keepR{r};
    r->setString("10 20");
    // Four values are stored; the corners the text does not give read the zeros.
    EXPECT_EQ(core::recti(10, 20, 0, 0), r->getRect());
    r->setString("-5 6 7.9 8");
    // This list stores integers: 7.9 is one number, cut to 7, not split at the dot.
    EXPECT_EQ(core::recti(-5, 6, 7, 8), r->getRect());
    EXPECT_EQ("-5, 6, 7, 8", text(r));
}

TEST(AttributeKinds, ColoursPackAndConvert)
{
    CVector3DIAttribute* v = new CVector3DIAttribute("v", core::vector3di(255, 128, 0), false);
    SDrop keepV{v};
    // Integer components are divided by 255 on the way to a float colour. The vector has no fourth
    // value, so alpha reads 0.
    EXPECT_EQ(video::SColorf(1.0f, 128 / 255.0f, 0.0f, 0.0f), v->getColorf());

    CColorfAttribute* cf = new CColorfAttribute("cf", video::SColorf(1.5f, 0, 0, 1), false);
    SDrop keepCf{cf};
    // Components are scaled by 255 and reduced to a byte without clamping: 1.5 * 255 is 382 after
    // truncation, and 382 - 256 leaves 126.
    EXPECT_EQ(video::SColor(126, 0, 0, 255), cf->getColor());
    EXPECT_EQ("1.5, 0, 0, 1", text(cf));

    CColorAttribute* c = new CColorAttribute("c", video::SColor(255, 0, 0, 255), false);
    SDrop keepC{c};
    // The text puts alpha first, then red, green and blue. The integer form uses another order,
    // with red and alpha in the two low bytes, so the two forms cannot be exchanged for one
    // another.
    EXPECT_EQ("ffff0000", text(c));
    EXPECT_EQ(0x0000FFFF, c->getInt());
    c->setInt(0);
    EXPECT_EQ(video::SColor(0, 0, 0, 0), c->getColor());
    c->setInt(0x0000FFFF);
    EXPECT_EQ(video::SColor(255, 0, 0, 255), c->getColor());
    c->setString("80ff0000");
    // Alpha comes from the leading digits: 80 is 128, and the following ff is red.
    EXPECT_EQ(video::SColor(255, 0, 0, 128), c->getColor());
    // Fewer than eight digits: the fields the text does not give read 0.
    c->setString("ff");
    EXPECT_EQ(video::SColor(0, 0, 0, 255), c->getColor());
    c->setBool(true);
    // A bool is stored through the integer form, so true becomes the packed value 1 and not white
    // or opaque.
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
    // A quaternion holds the half angle: for 90 degrees, sine and cosine of 45 degrees are both
    // about 0.7071. If the two matrix conversions disagreed on direction, Z would come back
    // negative.
    q->setQuaternion(core::quaternion(0, 0, h, h));
    m->setMatrix(q->getMatrix());
    const core::quaternion back = m->getQuaternion();
    EXPECT_NEAR(h, back.Z, 1e-6f);
    EXPECT_NEAR(h, back.W, 1e-6f);

    CVector3DAttribute* v = new CVector3DAttribute("v", core::vector3df(1, 2, 3), false);
    SDrop keepV{v};
    // Three values become a translation matrix, whose identity flag must be off. The four-value
    // vector below is not treated that way and gives the identity.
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
    // The edges X and Y have the cross product (0, 0, 1). The plane's normal points the opposite
    // way, so corner order matters to callers.
    EXPECT_EQ(core::vector3df(0, 0, -1), p.Normal);
    EXPECT_EQ(0.0f, p.D);
    // Negative zero equals 0.0f, so the check above cannot see the sign; this one pins it.
    EXPECT_TRUE(std::signbit(p.D));
}

TEST(AttributeKinds, NumberListsAnswerEveryShape)
{
    CBBoxAttribute* box = new CBBoxAttribute("b", core::aabbox3df(1, 2, 3, 4, 5, 6), false);
    SDrop keep{box};
    // Shapes read the six stored numbers from the front. Smaller ones take just the first few, and
    // the line uses all six.
    EXPECT_EQ(core::vector3di(1, 2, 3), box->getVector3di());
    EXPECT_EQ(core::dimension2di(1, 2), box->getDimension2d());
    EXPECT_EQ(core::line3di(1, 2, 3, 4, 5, 6).end, box->getLine3di().end);
    box->setVector4di(core::vector4di(9, 8, 7, 6));
    // Four values fill slots 0 to 3 and the rest are cleared. The box splits its slots three and
    // three, so the 6 lands in MaxEdge.X.
    EXPECT_EQ(core::vector3df(9, 8, 7), box->getBBox().MinEdge);
    EXPECT_EQ(core::vector3df(6, 0, 0), box->getBBox().MaxEdge);
    // A single number is written to all slots, not just the first. The integer view then cuts 2.5
    // to 2.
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
    // One row: the list's number type, the values written, and what both array getters must then
    // return.
    struct SCase
    {
        bool isFloat;
        std::vector<f32> written; // through setFloatArray
        std::vector<f32> asFloats;
        std::vector<s32> asInts;
    };
    // A float list keeps fractions and cuts them only when read as integers; an integer list cuts
    // on writing, so its float view has lost them too: -2.75 reads -2 from both getters.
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
        // Fills the slots with nines first, so a short or empty write has to clear the remainder
        // to pass.
        list->setIntArray(s32_array{9, 9, 9, 9});
        list->setFloatArray(f32_array(c.written.begin(), c.written.end()));
        const f32_array floats = list->getFloatArray();
        EXPECT_EQ(c.asFloats, std::vector<f32>(floats.begin(), floats.end()));
        const s32_array ints = list->getIntArray();
        EXPECT_EQ(c.asInts, std::vector<s32>(ints.begin(), ints.end()));
        const core::line2di line = list->getLine2di();
        // Slots 0 and 1 form the start, 2 and 3 the end.
        EXPECT_EQ(core::vector2di(c.asInts[0], c.asInts[1]), line.start);
        EXPECT_EQ(core::vector2di(c.asInts[2], c.asInts[3]), line.end);

        list->setDimension2d(core::dimension2di(640, -480));
        EXPECT_EQ(core::dimension2di(640, -480), list->getDimension2d());
        EXPECT_EQ(core::vector4di(640, -480, 0, 0), list->getVector4di()); // the rest cleared
        list->setIntArray(s32_array{-3, 5});
        // A short integer array works like the short float one, and the values read back as floats
        // from either kind of list.
        EXPECT_EQ(core::vector4df(-3, 5, 0, 0), list->getVector4d());
    }
}
