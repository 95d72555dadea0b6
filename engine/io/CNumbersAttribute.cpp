// The number-list kinds: colours, vectors, positions, rectangles, matrices, quaternions, boxes,
// planes, triangles and lines, each a fixed list of floats or integers.
#include "engine/core/fast_atof.h"
#include "engine/core/stringConversion.h"
#include "engine/io/AttributeText.h"
#include "engine/io/CAttributeKinds.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace vantry {
namespace io {

using attributeText::asInt;

namespace {

// The float nearest 1/255 (bits 0x3B808081).
const f32 InverseByte = 1.0f / 255.0f;

// Truncates instead of rounding and keeps the low byte: 0.5 becomes 127, and 2.0 becomes 510 and
// then 254. The negated test sends NaN to 0 along with zero and negative values.
u8 colorByte(f32 component)
{
    const f32 v = component * 255.0f;
    if (!(v > 0.0f))
        return 0;
    // Converting a float of 2^32 or more to u32 is undefined in C++, so such values are pinned
    // first; the low byte then gives 255.
    const u32 whole = v >= 4294967295.0f ? 0xFFFFFFFFu : u32(v);
    return u8(whole & 0xFF);
}

} // namespace

// ---- Construction and raw access -----------------------------------------------------------

CNumbersAttribute::CNumbersAttribute(const char* name, video::SColorf value, bool creationFlag)
    : IAttribute(name, creationFlag), Count(4), IsFloat(true)
{
    FloatValues = {value.r, value.g, value.b, value.a};
}

// Fills just the array chosen by isFloat, one zero per number. Count and IsFloat must keep
// matching that array, because the accessors index it after checking i against Count alone.
CNumbersAttribute::CNumbersAttribute(const char* name, u32 count, bool isFloat, bool creationFlag)
    : IAttribute(name, creationFlag), Count(count), IsFloat(isFloat)
{
    if (IsFloat)
        FloatValues.assign(count, 0.0f);
    else
        IntValues.assign(count, 0);
}

// Numbers past Count read as 0, which lets the fixed-size getters below run on a shorter list:
// getVector3d on a list of two gives Z = 0.
f32 CNumbersAttribute::valueF(u32 i) const
{
    if (i >= Count)
        return 0.0f;
    return IsFloat ? FloatValues[i] : f32(IntValues[i]);
}

s32 CNumbersAttribute::valueI(u32 i) const
{
    if (i >= Count)
        return 0;
    return IsFloat ? asInt(FloatValues[i]) : IntValues[i];
}

// Converts to the stored kind and drops an index past Count without any report.
void CNumbersAttribute::putValue(u32 i, f32 v)
{
    if (i >= Count)
        return;
    if (IsFloat)
        FloatValues[i] = v;
    else
        IntValues[i] = asInt(v);
}

// Replaces the whole list while Count stays fixed: missing components become 0 and surplus ones
// are dropped, so 1, 2, 3 put into a list of four gives 1, 2, 3, 0. Both arrays are reset before
// components is read, so it must not point into them; with n = 0 it is not read at all and may be
// null.
void CNumbersAttribute::setComponents(const f32* components, u32 n)
{
    if (Count == 0)
        return;
    FloatValues.assign(IsFloat ? Count : 0, 0.0f);
    IntValues.assign(IsFloat ? 0 : Count, 0);
    for (u32 k = 0; k < Count && k < n; ++k)
        putValue(k, components[k]);
}

void CNumbersAttribute::setComponents(const s32* components, u32 n)
{
    if (Count == 0)
        return;
    FloatValues.assign(IsFloat ? Count : 0, 0.0f);
    IntValues.assign(IsFloat ? 0 : Count, 0);
    // Integers are stored directly instead of through putValue, whose f32 parameter holds 24
    // significant bits: 16777217 would arrive as 16777216.
    for (u32 k = 0; k < Count && k < n; ++k) {
        if (IsFloat)
            FloatValues[k] = f32(components[k]);
        else
            IntValues[k] = components[k];
    }
}

// ---- Reading -------------------------------------------------------------------------------

s32 CNumbersAttribute::getInt()
{
    return valueI(0);
}

f32 CNumbersAttribute::getFloat()
{
    return valueF(0);
}

// True as soon as one number differs from 0, unlike getInt and getFloat, which look at the first
// alone; an empty list is false.
bool CNumbersAttribute::getBool()
{
    for (u32 i = 0; i < Count; ++i)
        if (IsFloat ? FloatValues[i] != 0.0f : IntValues[i] != 0)
            return true;
    return false;
}

// An integer list holds channels on a 0 to 255 scale and is divided down; a float list is handed
// on as it is. A list of three has no fourth number, so its alpha reads as 0, not 1.
video::SColorf CNumbersAttribute::getColorf()
{
    if (IsFloat)
        return video::SColorf(valueF(0), valueF(1), valueF(2), valueF(3));
    return video::SColorf(valueI(0) / 255.0f, valueI(1) / 255.0f, valueI(2) / 255.0f,
                          valueI(3) / 255.0f);
}

video::SColor CNumbersAttribute::getColor()
{
    const video::SColorf c = getColorf();
    return video::SColor(colorByte(c.r), colorByte(c.g), colorByte(c.b), colorByte(c.a));
}

// setString skips the ", " between numbers, so the text can be read back into a list of the same
// length.
core::stringc CNumbersAttribute::getString()
{
    core::stringc text;
    for (u32 i = 0; i < Count; ++i) {
        if (i)
            text += ", ";
        text += IsFloat ? attributeText::floatText(FloatValues[i])
                        : attributeText::intText(IntValues[i]);
    }
    return text;
}

core::stringw CNumbersAttribute::getStringW()
{
    core::stringw text;
    for (u32 i = 0; i < Count; ++i) {
        if (i)
            text += L", ";
        text += IsFloat ? core::stringc2stringw(attributeText::floatText(FloatValues[i]))
                        : attributeText::intTextW(IntValues[i]);
    }
    return text;
}

core::vector2df CNumbersAttribute::getVector2d()
{
    return core::vector2df(valueF(0), valueF(1));
}

core::vector3df CNumbersAttribute::getVector3d()
{
    return core::vector3df(valueF(0), valueF(1), valueF(2));
}

core::vector4df CNumbersAttribute::getVector4d()
{
    return core::vector4df(valueF(0), valueF(1), valueF(2), valueF(3));
}

core::vector2di CNumbersAttribute::getVector2di()
{
    return core::vector2di(valueI(0), valueI(1));
}

core::vector3di CNumbersAttribute::getVector3di()
{
    return core::vector3di(valueI(0), valueI(1), valueI(2));
}

core::vector4di CNumbersAttribute::getVector4di()
{
    return core::vector4di(valueI(0), valueI(1), valueI(2), valueI(3));
}

core::position2di CNumbersAttribute::getPosition()
{
    return core::position2di(valueI(0), valueI(1));
}

core::dimension2di CNumbersAttribute::getDimension2d()
{
    return core::dimension2di(valueI(0), valueI(1));
}

// Missing numbers of the second corner repeat the first corner instead of reading as 0: a list
// holding 5, 7 gives an empty rectangle at (5, 7).
core::recti CNumbersAttribute::getRect()
{
    const s32 x = valueI(0), y = valueI(1);
    return core::recti(x, y, Count > 2 ? valueI(2) : x, Count > 3 ? valueI(3) : y);
}

core::quaternion CNumbersAttribute::getQuaternion()
{
    return core::quaternion(valueF(0), valueF(1), valueF(2), valueF(3));
}

core::plane3df CNumbersAttribute::getPlane()
{
    return core::plane3df(valueF(0), valueF(1), valueF(2), valueF(3));
}

core::aabbox3df CNumbersAttribute::getBBox()
{
    return core::aabbox3df(valueF(0), valueF(1), valueF(2), valueF(3), valueF(4), valueF(5));
}

core::triangle3df CNumbersAttribute::getTriangle()
{
    return core::triangle3df(core::vector3df(valueF(0), valueF(1), valueF(2)),
                             core::vector3df(valueF(3), valueF(4), valueF(5)),
                             core::vector3df(valueF(6), valueF(7), valueF(8)));
}

core::line2df CNumbersAttribute::getLine2d()
{
    return core::line2df(valueF(0), valueF(1), valueF(2), valueF(3));
}

core::line2di CNumbersAttribute::getLine2di()
{
    return core::line2di(valueI(0), valueI(1), valueI(2), valueI(3));
}

core::line3df CNumbersAttribute::getLine3d()
{
    return core::line3df(valueF(0), valueF(1), valueF(2), valueF(3), valueF(4), valueF(5));
}

core::line3di CNumbersAttribute::getLine3di()
{
    return core::line3di(valueI(0), valueI(1), valueI(2), valueI(3), valueI(4), valueI(5));
}

// Elements the list does not reach keep what the default-constructed matrix holds.
core::matrix4 CNumbersAttribute::getMatrix()
{
    core::matrix4 m;
    for (u32 k = 0; k < Count && k < 16; ++k)
        m[k] = valueF(k);
    return m;
}

// For an integer list FloatValues is only a buffer for the converted copy, rebuilt on each call,
// while IntValues stays the source. The getter therefore writes to the object, and two threads
// must not call it at once on the same attribute.
f32_array CNumbersAttribute::getFloatArray()
{
    if (!IsFloat) {
        FloatValues.clear();
        for (u32 i = 0; i < Count; ++i)
            FloatValues.push_back(f32(IntValues[i]));
    }
    return FloatValues;
}

// The mirror case: a float list uses IntValues as the buffer.
s32_array CNumbersAttribute::getIntArray()
{
    if (IsFloat) {
        IntValues.clear();
        for (u32 i = 0; i < Count; ++i)
            IntValues.push_back(asInt(FloatValues[i]));
    }
    return IntValues;
}

// ---- Writing -------------------------------------------------------------------------------

void CNumbersAttribute::setInt(s32 v)
{
    // Fills the whole list with one value, not just the first number that getInt reads back;
    // CColorfAttribute replaces this with a split into channels.
    for (u32 i = 0; i < Count; ++i) {
        if (IsFloat)
            FloatValues[i] = f32(v);
        else
            IntValues[i] = v;
    }
}

void CNumbersAttribute::setFloat(f32 v)
{
    for (u32 i = 0; i < Count; ++i)
        putValue(i, v);
}

void CNumbersAttribute::setString(const char* text)
{
    // Clearing first means null or short text leaves zeros behind: "1, 2" in a list of three gives
    // 1, 2, 0. The cast selects the float overload, since a bare nullptr would fit both.
    setComponents(static_cast<const f32*>(nullptr), 0);
    if (!text)
        return;
    for (u32 i = 0; i < Count && *text; ++i) {
        // Only a digit or '-' starts a number; separators, letters and a '+' are passed over.
        while (*text && *text != '-' && (*text < '0' || *text > '9'))
            ++text;
        if (!*text)
            return;
        f32 value = 0.0f;
        const char* after = core::fast_atof_move(text, value);
        // A lone '-' still uses up its place, so in "-, 5" the 5 becomes the second number.
        putValue(i, value);
        // A lone '-' reads nothing: step over it.
        text = after == text ? text + 1 : after;
    }
}

// Integer lists take the channels scaled by 255 with no limit to a byte, so a component of 2.0 is
// stored as 510.
void CNumbersAttribute::setColor(video::SColorf c)
{
    const f32 values[4] = {c.r, c.g, c.b, c.a};
    if (IsFloat) {
        setComponents(values, 4);
    } else {
        const s32 ints[4] = {asInt(c.r * 255.0f), asInt(c.g * 255.0f), asInt(c.b * 255.0f),
                             asInt(c.a * 255.0f)};
        setComponents(ints, 4);
    }
}

// Float lists divide in double and round once to f32, while CColorfAttribute::setInt multiplies by
// the already rounded InverseByte; the two can differ in the last bit, as they do for a channel of
// 3.
void CNumbersAttribute::setColor(video::SColor c)
{
    if (IsFloat) {
        const f32 values[4] = {f32(c.r / 255.0), f32(c.g / 255.0), f32(c.b / 255.0),
                               f32(c.a / 255.0)};
        setComponents(values, 4);
    } else {
        const s32 ints[4] = {c.r, c.g, c.b, c.a};
        setComponents(ints, 4);
    }
}

// Like the setters that follow, this lays the parts out in a local array and leaves length and
// number kind to setComponents, so it works on a list of any length.
void CNumbersAttribute::setVector2d(const core::vector2df& v)
{
    const f32 c[2] = {v.X, v.Y};
    setComponents(c, 2);
}

void CNumbersAttribute::setVector2d(s32 x, s32 y)
{
    const s32 c[2] = {x, y};
    setComponents(c, 2);
}

void CNumbersAttribute::setVector3d(const core::vector3df& v)
{
    const f32 c[3] = {v.X, v.Y, v.Z};
    setComponents(c, 3);
}

void CNumbersAttribute::setVector4d(const core::vector4df& v)
{
    const f32 c[4] = {v.X, v.Y, v.Z, v.W};
    setComponents(c, 4);
}

void CNumbersAttribute::setVector3di(const core::vector3di& v)
{
    const s32 c[3] = {v.X, v.Y, v.Z};
    setComponents(c, 3);
}

void CNumbersAttribute::setVector4di(const core::vector4di& v)
{
    const s32 c[4] = {v.X, v.Y, v.Z, v.W};
    setComponents(c, 4);
}

void CNumbersAttribute::setPosition(core::position2di v)
{
    setVector2d(v.X, v.Y);
}

void CNumbersAttribute::setDimension2d(core::dimension2di v)
{
    setVector2d(v.Width, v.Height);
}

void CNumbersAttribute::setRect(core::recti v)
{
    const s32 c[4] = {v.UpperLeftCorner.X, v.UpperLeftCorner.Y, v.LowerRightCorner.X,
                      v.LowerRightCorner.Y};
    setComponents(c, 4);
}

void CNumbersAttribute::setQuaternion(core::quaternion v)
{
    const f32 c[4] = {v.X, v.Y, v.Z, v.W};
    setComponents(c, 4);
}

// Elements go in by the same index getMatrix reads them with, so the two must change together.
void CNumbersAttribute::setMatrix(const core::matrix4& v)
{
    setComponents(v.pointer(), 16);
}

void CNumbersAttribute::setLine2d(core::line2df v)
{
    const f32 c[4] = {v.start.X, v.start.Y, v.end.X, v.end.Y};
    setComponents(c, 4);
}

void CNumbersAttribute::setLine2d(core::line2di v)
{
    const s32 c[4] = {v.start.X, v.start.Y, v.end.X, v.end.Y};
    setComponents(c, 4);
}

void CNumbersAttribute::setLine3d(core::line3df v)
{
    const f32 c[6] = {v.start.X, v.start.Y, v.start.Z, v.end.X, v.end.Y, v.end.Z};
    setComponents(c, 6);
}

void CNumbersAttribute::setLine3d(core::line3di v)
{
    const s32 c[6] = {v.start.X, v.start.Y, v.start.Z, v.end.X, v.end.Y, v.end.Z};
    setComponents(c, 6);
}

// The normal comes first and D last, the order in which getPlane hands them back to the plane's
// constructor.
void CNumbersAttribute::setPlane(core::plane3df v)
{
    const f32 c[4] = {v.Normal.X, v.Normal.Y, v.Normal.Z, v.D};
    setComponents(c, 4);
}

void CNumbersAttribute::setBoundingBox(const core::aabbox3df& v)
{
    const f32 c[6] = {v.MinEdge.X, v.MinEdge.Y, v.MinEdge.Z, v.MaxEdge.X, v.MaxEdge.Y, v.MaxEdge.Z};
    setComponents(c, 6);
}

void CNumbersAttribute::setTriangle3d(const core::triangle3df& v)
{
    const f32 c[9] = {v.pointA.X, v.pointA.Y, v.pointA.Z, v.pointB.X, v.pointB.Y,
                      v.pointB.Z, v.pointC.X, v.pointC.Y, v.pointC.Z};
    setComponents(c, 9);
}

// The list keeps its own length whatever the array's size: extra values are cut off and missing
// ones become 0.
void CNumbersAttribute::setFloatArray(const f32_array& values)
{
    setComponents(values.data(), u32(values.size()));
}

void CNumbersAttribute::setIntArray(const s32_array& values)
{
    setComponents(values.data(), u32(values.size()));
}

// ---- Colours -------------------------------------------------------------------------------

s32 CColorfAttribute::getInt()
{
    const video::SColor c = getColor();
    // Alpha sits in the lowest byte and blue in the highest: alpha 0x11, red 0x22, green 0x33,
    // blue 0x44 give 0x44332211. The casts to u32 keep a blue of 128 or more from shifting into
    // the sign bit of an int.
    return s32(u32(c.a) | u32(c.r) << 8 | u32(c.g) << 16 | u32(c.b) << 24);
}

// Going through u32 keeps the result positive when blue is 128 or more. An f32 has 24 significant
// bits, so a large packed value can lose its low bits, which belong to alpha.
f32 CColorfAttribute::getFloat()
{
    return f32(u32(getInt()));
}

// Takes the bytes apart in the order getInt packs them. InverseByte lies slightly above 1/255,
// enough to make up for rounding in the product, so colorByte's truncation still gives each byte
// back unchanged.
void CColorfAttribute::setInt(s32 v)
{
    const u32 bits = u32(v);
    if (Count < 4)
        return;
    putValue(0, f32((bits >> 8) & 0xFF) * InverseByte);
    putValue(1, f32((bits >> 16) & 0xFF) * InverseByte);
    putValue(2, f32((bits >> 24) & 0xFF) * InverseByte);
    putValue(3, f32(bits & 0xFF) * InverseByte);
}

// The float is taken as a packed colour, not as a level for the channels as in the base class.
void CColorfAttribute::setFloat(f32 v)
{
    setInt(asInt(v));
}

CColorAttribute::CColorAttribute(const char* name, video::SColor value, bool creationFlag)
    : CColorfAttribute(name, video::SColorf(value.r * InverseByte, value.g * InverseByte,
                                            value.b * InverseByte, value.a * InverseByte),
                       creationFlag)
{
}

// Text order is alpha, red, green, blue, so opaque red reads "ffff0000"; this is not the byte
// order of getInt. Each channel is a byte by now, so eight digits and the final zero fit the
// buffer.
core::stringc CColorAttribute::getString()
{
    const video::SColor c = getColor();
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%02x%02x%02x%02x", c.a, c.r, c.g, c.b);
    return core::stringc(buffer);
}

core::stringw CColorAttribute::getStringW()
{
    return core::stringc2stringw(getString());
}

void CColorAttribute::setString(const char* text)
{
    // Channels that sscanf does not reach stay 0: "ff80" gives alpha 255, red 128 and no green or
    // blue, and null text gives zero throughout.
    unsigned a = 0, r = 0, g = 0, b = 0;
    if (text)
        std::sscanf(text, "%02x%02x%02x%02x", &a, &r, &g, &b);
    setColor(video::SColor(u8(r), u8(g), u8(b), u8(a)));
}

// ---- Shapes --------------------------------------------------------------------------------

CVector2DAttribute::CVector2DAttribute(const char* name, const core::vector2df& v, bool creationFlag)
    : CShapeAttribute(name, 2u, true, creationFlag)
{
    // The base constructor has already fixed the length and number kind and filled in zeros, which
    // the setter needs: on a list with Count 0 it would store nothing. The other shapes are built
    // the same way.
    setVector2d(v);
}

CVector3DAttribute::CVector3DAttribute(const char* name, const core::vector3df& v, bool creationFlag)
    : CShapeAttribute(name, 3u, true, creationFlag)
{
    setVector3d(v);
}

// Gives a translation: the vector goes to elements 12 to 14 and the rest stay as
// default-constructed. The base version would put the three numbers into elements 0 to 2.
core::matrix4 CVector3DAttribute::getMatrix()
{
    core::matrix4 m;
    m[12] = valueF(0);
    m[13] = valueF(1);
    m[14] = valueF(2);
    return m;
}

CVector4DAttribute::CVector4DAttribute(const char* name, const core::vector4df& v, bool creationFlag)
    : CShapeAttribute(name, 4u, true, creationFlag)
{
    setVector4d(v);
}

CVector2DIAttribute::CVector2DIAttribute(const char* name, const core::vector2di& v, bool creationFlag)
    : CShapeAttribute(name, 2u, false, creationFlag)
{
    setVector2d(v.X, v.Y);
}

CVector3DIAttribute::CVector3DIAttribute(const char* name, const core::vector3di& v, bool creationFlag)
    : CShapeAttribute(name, 3u, false, creationFlag)
{
    setVector3di(v);
}

CVector4DIAttribute::CVector4DIAttribute(const char* name, const core::vector4di& v, bool creationFlag)
    : CShapeAttribute(name, 4u, false, creationFlag)
{
    setVector4di(v);
}

CPosition2DAttribute::CPosition2DAttribute(const char* name, core::position2di v, bool creationFlag)
    : CShapeAttribute(name, 2u, false, creationFlag)
{
    setPosition(v);
}

CRectAttribute::CRectAttribute(const char* name, core::recti v, bool creationFlag)
    : CShapeAttribute(name, 4u, false, creationFlag)
{
    setRect(v);
}

CMatrixAttribute::CMatrixAttribute(const char* name, const core::matrix4& v, bool creationFlag)
    : CShapeAttribute(name, 16u, true, creationFlag)
{
    setMatrix(v);
}

// Finds one component from the diagonal, then divides the sums or differences of mirrored elements
// by four times that component to get the others. Branching on the trace and the largest diagonal
// element avoids dividing by a component near zero. The signs match
// CQuaternionAttribute::getMatrix, so a rotation built there comes back as the same rotation.
core::quaternion CMatrixAttribute::getQuaternion()
{
    const core::matrix4 m = getMatrix();
    const f32 t = m[0] + m[5] + m[10];
    f32 x, y, z, w;
    // For a rotation the trace is 4w² - 1, so s is 2w and r is 1 / (4w). The identity has t = 3,
    // which gives s = 2, w = 1 and zeros elsewhere.
    if (t > 0.0f) {
        const f32 s = std::sqrt(t + 1.0f);
        w = s / 2.0f;
        const f32 r = 0.5f / s;
        x = (m[9] - m[6]) * r;
        y = (m[2] - m[8]) * r;
        z = (m[4] - m[1]) * r;
    } else if (m[0] > m[5] && m[0] > m[10]) {
        // Here s is 2x. A half turn about X has the diagonal 1, -1, -1: t is -1, s is 2 and x is
        // 1. With t not above 0 and m[0] the largest, the value under the root is at least 1, so
        // the division by s holds.
        const f32 s = std::sqrt(1.0f + m[0] - m[5] - m[10]);
        x = s / 2.0f;
        const f32 r = 0.5f / s;
        y = (m[1] + m[4]) * r;
        z = (m[2] + m[8]) * r;
        w = (m[9] - m[6]) * r;
    } else if (m[5] > m[10]) {
        const f32 s = std::sqrt(1.0f + m[5] - m[0] - m[10]);
        y = s / 2.0f;
        const f32 r = 0.5f / s;
        x = (m[1] + m[4]) * r;
        z = (m[6] + m[9]) * r;
        w = (m[2] - m[8]) * r;
    } else {
        // Reached when m[10] is at least as large as the other two, ties included. A matrix of
        // zeros also lands here: s = 1 and z = 0.5, which the scaling below turns into z = 1.
        const f32 s = std::sqrt(1.0f + m[10] - m[0] - m[5]);
        z = s / 2.0f;
        const f32 r = 0.5f / s;
        x = (m[2] + m[8]) * r;
        y = (m[6] + m[9]) * r;
        w = (m[4] - m[1]) * r;
    }
    // Brings the result to length 1, which a scaled matrix or rounding would otherwise spoil.
    const f32 n = x * x + y * y + z * z + w * w;
    if (n != 1.0f) {
        const f32 root = std::sqrt(n);
        x /= root;
        y /= root;
        z /= root;
        w /= root;
    }
    return core::quaternion(x, y, z, w);
}

CQuaternionAttribute::CQuaternionAttribute(const char* name, core::quaternion v, bool creationFlag)
    : CShapeAttribute(name, 4u, true, creationFlag)
{
    setQuaternion(v);
}

// The formula expects a unit quaternion and nothing here normalises it. A quarter turn about Z,
// with Z and W about 0.7071, gives m[1] = -1 and m[4] = 1; four zeros give the identity.
core::matrix4 CQuaternionAttribute::getMatrix()
{
    const core::quaternion q = getQuaternion();
    const f32 X = q.X, Y = q.Y, Z = q.Z, W = q.W;
    const f32 m[16] = {1 - 2 * Y * Y - 2 * Z * Z, 2 * X * Y - 2 * W * Z, 2 * X * Z + 2 * W * Y, 0,
                       2 * X * Y + 2 * W * Z, 1 - 2 * X * X - 2 * Z * Z, 2 * Y * Z - 2 * W * X, 0,
                       2 * X * Z - 2 * W * Y, 2 * Y * Z + 2 * W * X, 1 - 2 * X * X - 2 * Y * Y, 0,
                       0, 0, 0, 1};
    core::matrix4 out;
    for (unsigned k = 0; k < 16; ++k)
        out[k] = m[k];
    return out;
}

CBBoxAttribute::CBBoxAttribute(const char* name, core::aabbox3df v, bool creationFlag)
    : CShapeAttribute(name, 6u, true, creationFlag)
{
    setBoundingBox(v);
}

CPlaneAttribute::CPlaneAttribute(const char* name, core::plane3df v, bool creationFlag)
    : CShapeAttribute(name, 4u, true, creationFlag)
{
    setPlane(v);
}

CTriangleAttribute::CTriangleAttribute(const char* name, core::triangle3df v, bool creationFlag)
    : CShapeAttribute(name, 9u, true, creationFlag)
{
    setTriangle3d(v);
}

// The normal is (C - A) x (B - A), so swapping B and C turns it round. For A (0, 0, 5), B (1, 0,
// 5), C (0, 1, 5) it is (0, 0, -1) and D is 5, which makes normal · point + D zero on the plane.
core::plane3df CTriangleAttribute::getPlane()
{
    const core::triangle3df t = getTriangle();
    const core::vector3df ca = t.pointC - t.pointA;
    const core::vector3df ba = t.pointB - t.pointA;
    core::vector3df n(ca.Y * ba.Z - ca.Z * ba.Y, ca.Z * ba.X - ca.X * ba.Z,
                      ca.X * ba.Y - ca.Y * ba.X);
    const f32 length = std::sqrt(n.X * n.X + n.Y * n.Y + n.Z * n.Z);
    // Corners on one line have no normal; skipping the division leaves a zero normal and a zero D
    // instead of NaN.
    if (length != 0.0f)
        n = core::vector3df(n.X / length, n.Y / length, n.Z / length);
    const f32 d = -(n.X * t.pointA.X + n.Y * t.pointA.Y + n.Z * t.pointA.Z);
    return core::plane3df(n, d);
}

CLine2dAttribute::CLine2dAttribute(const char* name, core::line2df v, bool creationFlag)
    : CShapeAttribute(name, 4u, true, creationFlag)
{
    setLine2d(v);
}

CLine3dAttribute::CLine3dAttribute(const char* name, core::line3df v, bool creationFlag)
    : CShapeAttribute(name, 6u, true, creationFlag)
{
    setLine3d(v);
}

} // namespace io
} // namespace vantry
