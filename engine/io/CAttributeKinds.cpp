// Scalar, text, enumeration, byte, string-array and user-pointer kinds.
#include "engine/io/CAttributeKinds.h"

#include "engine/core/fast_atof.h"
#include "engine/core/stringConversion.h"
#include "engine/io/AttributeText.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace vantry {
namespace io {

using attributeText::asInt;
using attributeText::floatText;
using attributeText::intText;

namespace {

// Indexed by E_ATTRIBUTE_TYPE, so the names must stand in the order of its values.
const wchar_t* const TypeNames[] = {
    L"int",       L"float",     L"string",    L"bool",       L"enum",        L"color",
    L"colorf",    L"vector2d",  L"vector3d",  L"vector4d",   L"vector2di",   L"vector3di",
    L"vector4di", L"position",  L"rect",      L"matrix",     L"quaternion",  L"box3d",
    L"plane",     L"triangle",  L"line2d",    L"line3d",     L"stringwarray", L"floatlist",
    L"intlist",   L"binary",    L"texture",   L"light",      L"userPointer"};
// This catches a missing or extra name, not two names in the wrong order.
static_assert(sizeof(TypeNames) / sizeof(TypeNames[0]) == EAT_COUNT, "one name per kind");

} // namespace

const wchar_t* getAttributeTypeName(E_ATTRIBUTE_TYPE type)
{
    return type >= 0 && type < EAT_COUNT ? TypeNames[type] : L"unknown";
}

// Goes through getStringW, so a kind that overrides just the wide form, as CIntAttribute does,
// answers the narrow one too.
core::stringc IAttribute::getString()
{
    return core::stringw2stringc(getStringW());
}

void IAttribute::setString(const wchar_t* text)
{
    // The narrow overload is virtual, so the text is parsed by the rules of the actual kind.
    setString(core::stringw2stringc(text).c_str());
}

// ---- Scalars -------------------------------------------------------------------------------

void CBoolAttribute::setString(const char* text)
{
    BoolValue = text && std::strcmp(text, "true") == 0;
}

core::stringw CIntAttribute::getStringW()
{
    return attributeText::intTextW(Value);
}

void CIntAttribute::setFloat(f32 v)
{
    Value = asInt(v);
}

void CIntAttribute::setString(const char* text)
{
    // atoi stops at the first character that is not part of the number: "12px" gives 12 and "px"
    // gives 0.
    Value = text ? std::atoi(text) : 0;
}

s32 CFloatAttribute::getInt()
{
    return asInt(Value);
}

core::stringw CFloatAttribute::getStringW()
{
    // Six significant digits are kept, so 1234567 reads as "1.23457e+06".
    return core::stringc2stringw(floatText(Value));
}

void CFloatAttribute::setString(const char* text)
{
    Value = text ? core::fast_atof(text) : 0.0f;
}

// ---- Texts and bytes -----------------------------------------------------------------------

CStringAttribute::CStringAttribute(const char* name, const char* value, bool creationFlag)
    : IAttribute(name, creationFlag), IsStringW(false), Value(value ? value : "")
{
}

// The text then lives in ValueW, and setString converts narrow input to it rather than switching
// to Value.
CStringAttribute::CStringAttribute(const char* name, const wchar_t* value, bool creationFlag)
    : IAttribute(name, creationFlag), IsStringW(true), ValueW(value ? value : L"")
{
}

core::stringc CStringAttribute::getString()
{
    return IsStringW ? core::stringw2stringc(ValueW) : Value;
}

core::stringw CStringAttribute::getStringW()
{
    return IsStringW ? ValueW : core::stringc2stringw(Value);
}

// getString settles the width first, so narrow and wide texts parse alike.
s32 CStringAttribute::getInt()
{
    return std::atoi(getString().c_str());
}

f32 CStringAttribute::getFloat()
{
    return core::fast_atof(getString().c_str());
}

bool CStringAttribute::getBool()
{
    return strcasecmp(getString().c_str(), "true") == 0;
}

void CStringAttribute::setInt(s32 v)
{
    setString(intText(v).c_str());
}

// The text keeps six significant digits, so a float read back can differ slightly from v.
void CStringAttribute::setFloat(f32 v)
{
    setString(floatText(v).c_str());
}

void CStringAttribute::setString(const char* text)
{
    if (!text)
        text = "";
    if (IsStringW)
        ValueW = core::stringc2stringw(text);
    else
        Value = text;
}

void CStringAttribute::setString(const wchar_t* text)
{
    if (!text)
        text = L"";
    if (IsStringW)
        ValueW = text;
    else
        Value = core::stringw2stringc(text);
}

void CStringAttribute::setBinary(const void* data, s32 size)
{
    static const char Hex[] = "0123456789abcdef";
    Value.clear();
    const u8* bytes = static_cast<const u8*>(data);
    // Null data skips the loop and leaves the text empty. A byte 0x2f adds "2" for its high half,
    // then "f".
    for (s32 i = 0; bytes && i < size; ++i) {
        Value += Hex[bytes[i] >> 4];
        Value += Hex[bytes[i] & 15];
    }
}

void CStringAttribute::getBinary(void* outData, s32 maxLength)
{
    if (!outData || maxLength < 1)
        return;
    u8* out = static_cast<u8*>(outData);
    // Digits are merged in with OR below, so the bytes must start at zero; bytes past the end of
    // the text stay zero.
    std::memset(out, 0, std::size_t(maxLength));
    auto digit = [](char c) -> u8 {
        if (c >= '0' && c <= '9')
            return u8(c - '0');
        if (c >= 'a' && c <= 'f')
            return u8(c - 'a' + 10);
        return 0;
    };
    // An even index fills the high half of a byte, an odd one the low half: "2f7" gives 0x2f, then
    // 0x70. The loop ends with the text or when maxLength bytes are full.
    for (std::size_t i = 0; i < Value.size() && s32(i / 2) < maxLength; ++i)
        out[i / 2] = u8(out[i / 2] | (digit(Value[i]) << (i % 2 ? 0 : 4)));
}

// The narrow empty text selects the narrow constructor, so the hexadecimal digits in Value are
// what getString returns.
CBinaryAttribute::CBinaryAttribute(const char* name, const void* data, s32 size,
                                   bool creationFlag)
    : CStringAttribute(name, "", creationFlag)
{
    setBinary(data, size);
}

// ---- Enumerations --------------------------------------------------------------------------

CEnumAttribute::CEnumAttribute(const char* name, const char* value, const char* const* literals,
                               bool creationFlag)
    : IAttribute(name, creationFlag)
{
    setEnum(value, literals);
}

void CEnumAttribute::setEnum(const char* enumValue, const char* const* enumerationLiterals)
{
    // A null list keeps the literals already held and changes just the value.
    if (enumerationLiterals) {
        std::size_t count = 0;
        while (enumerationLiterals[count])
            ++count;
        EnumLiterals.reserve(EnumLiterals.size() + count);
        for (std::size_t i = 0; i < count; ++i)
            EnumLiterals.push_back(enumerationLiterals[i]);
    }
    // The value is stored without a look at the literals; one that matches none makes getInt
    // return -1.
    setString(enumValue);
}

s32 CEnumAttribute::getInt()
{
    for (std::size_t i = 0; i < EnumLiterals.size(); ++i)
        if (strcasecmp(EnumLiterals[i].c_str(), Value.c_str()) == 0)
            return s32(i);
    return -1;
}

core::stringw CEnumAttribute::getStringW()
{
    return core::stringc2stringw(Value);
}

// An index outside the list clears the value, so getInt then gives -1 unless a literal is empty.
void CEnumAttribute::setInt(s32 v)
{
    Value = v >= 0 && std::size_t(v) < EnumLiterals.size() ? EnumLiterals[std::size_t(v)]
                                                            : core::stringc();
}

void CEnumAttribute::setFloat(f32 v)
{
    // asInt truncates and turns NaN into 0, so 2.9 selects literal 2 and NaN selects literal 0.
    setInt(asInt(v));
}

// ---- User pointers -------------------------------------------------------------------------

s32 CUserPointerAttribute::getInt()
{
    // The cast to u32 keeps the low half: 0x100000005 gives 5.
    return s32(u32(reinterpret_cast<std::uintptr_t>(Value)));
}

core::stringc CUserPointerAttribute::getString()
{
    // The whole pointer: this host's pointers are 64 bits.
    char buffer[32];
    // PRIxPTR supplies the printf format for uintptr_t; a null pointer gives "0x0".
    std::snprintf(buffer, sizeof(buffer), "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(Value));
    return core::stringc(buffer);
}

void CUserPointerAttribute::getString(char* target, u32 targetSize)
{
    attributeText::copyBounded(getString(), target, targetSize);
}

core::stringw CUserPointerAttribute::getStringW()
{
    return core::stringc2stringw(getString());
}

void CUserPointerAttribute::setString(const char* text)
{
    std::uintptr_t v = 0;
    if (text && std::sscanf(text, "0x%" SCNxPTR, &v) == 1)
        Value = reinterpret_cast<void*>(v);
}

} // namespace io
} // namespace vantry
