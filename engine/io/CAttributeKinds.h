// The attribute kinds (see IAttribute): scalars, texts, enumerations, byte blocks, string arrays,
// user pointers and the number lists (colours, vectors, rectangles, matrices, quaternions, boxes,
// planes, triangles, lines). Made by the attribute set; each answers the conversions its kind
// knows and keeps the interface defaults for the others.
#pragma once

#include "engine/io/IAttribute.h"

namespace vantry {
namespace io {

class CBoolAttribute : public IAttribute
{
public:
    CBoolAttribute(const char* name, bool value, bool creationFlag)
        : IAttribute(name, creationFlag), BoolValue(value)
    {
    }
    s32 getInt() override { return BoolValue ? 1 : 0; }
    f32 getFloat() override { return BoolValue ? 1.0f : 0.0f; }
    core::stringw getStringW() override { return BoolValue ? L"true" : L"false"; }
    bool getBool() override { return BoolValue; }
    void setInt(s32 v) override { BoolValue = v != 0; }
    void setFloat(f32 v) override { BoolValue = v != 0.0f; }
    // True exactly for "true" (case-sensitive).
    void setString(const char* text) override;
    using IAttribute::setString;
    void setBool(bool v) override { BoolValue = v; }
    E_ATTRIBUTE_TYPE getType() const override { return EAT_BOOL; }
    const wchar_t* getTypeString() const override { return L"bool"; }

    bool BoolValue = false;
};

class CIntAttribute : public IAttribute
{
public:
    CIntAttribute(const char* name, s32 value, bool creationFlag)
        : IAttribute(name, creationFlag), Value(value)
    {
    }
    s32 getInt() override { return Value; }
    f32 getFloat() override { return f32(Value); }
    core::stringw getStringW() override;
    bool getBool() override { return Value != 0; }
    void setInt(s32 v) override { Value = v; }
    void setFloat(f32 v) override;
    void setString(const char* text) override;
    using IAttribute::setString;
    void setBool(bool v) override { Value = v ? 1 : 0; }
    E_ATTRIBUTE_TYPE getType() const override { return EAT_INT; }
    const wchar_t* getTypeString() const override { return L"int"; }

    s32 Value = 0;
};

class CFloatAttribute : public IAttribute
{
public:
    CFloatAttribute(const char* name, f32 value, bool creationFlag)
        : IAttribute(name, creationFlag), Value(value)
    {
    }
    s32 getInt() override;
    f32 getFloat() override { return Value; }
    core::stringw getStringW() override;
    bool getBool() override { return Value != 0.0f; }
    void setInt(s32 v) override { Value = f32(v); }
    void setFloat(f32 v) override { Value = v; }
    void setString(const char* text) override;
    using IAttribute::setString;
    void setBool(bool v) override { Value = v ? 1.0f : 0.0f; }
    E_ATTRIBUTE_TYPE getType() const override { return EAT_FLOAT; }
    const wchar_t* getTypeString() const override { return L"float"; }

    f32 Value = 0.0f;
};

// A narrow or a wide text (fixed at construction). A null text stores the empty text.
class CStringAttribute : public IAttribute
{
public:
    CStringAttribute(const char* name, const char* value, bool creationFlag);
    CStringAttribute(const char* name, const wchar_t* value, bool creationFlag);

    s32 getInt() override;
    f32 getFloat() override;
    core::stringc getString() override;
    core::stringw getStringW() override;
    // True when the text is "true" in any letter case.
    bool getBool() override;
    // The bytes of the hexadecimal text in Value ('0'-'9', 'a'-'f'; other characters count 0).
    void getBinary(void* outData, s32 maxLength) override;
    void setInt(s32 v) override;
    void setFloat(f32 v) override;
    void setString(const char* text) override;
    void setString(const wchar_t* text) override;
    // Value becomes two lowercase hexadecimal digits per byte.
    void setBinary(const void* data, s32 size) override;
    E_ATTRIBUTE_TYPE getType() const override { return EAT_STRING; }
    const wchar_t* getTypeString() const override { return L"string"; }

    bool IsStringW = false;
    core::stringc Value;
    core::stringw ValueW;
};

class CBinaryAttribute : public CStringAttribute
{
public:
    CBinaryAttribute(const char* name, const void* data, s32 size, bool creationFlag);
    E_ATTRIBUTE_TYPE getType() const override { return EAT_BINARY; }
    const wchar_t* getTypeString() const override { return L"binary"; }
};

class CEnumAttribute : public IAttribute
{
public:
    CEnumAttribute(const char* name, const char* value, const char* const* literals,
                   bool creationFlag);

    // The index of the first literal equal to the value ignoring letter case, or -1.
    s32 getInt() override;
    f32 getFloat() override { return f32(getInt()); }
    core::stringc getString() override { return Value; }
    core::stringw getStringW() override;
    bool getBool() override { return getInt() != 0; }
    const char* getEnum() override { return Value.c_str(); }
    // Literal i, or the empty text when i is outside the list.
    void setInt(s32 v) override;
    void setFloat(f32 v) override;
    void setString(const char* text) override { Value = text ? text : ""; }
    using IAttribute::setString;
    // Appends the literals (a list ended by a null pointer), then sets the value.
    void setEnum(const char* enumValue, const char* const* enumerationLiterals) override;
    E_ATTRIBUTE_TYPE getType() const override { return EAT_ENUM; }
    const wchar_t* getTypeString() const override { return L"enum"; }

    core::stringc Value;
    stringc_array EnumLiterals;
};

class CStringWArrayAttribute : public IAttribute
{
public:
    CStringWArrayAttribute(const char* name, const stringw_array& value, bool creationFlag)
        : IAttribute(name, creationFlag), Value(value)
    {
    }
    stringw_array getArray() override { return Value; }
    void setArray(const stringw_array& v) override { Value = v; }
    E_ATTRIBUTE_TYPE getType() const override { return EAT_STRINGWARRAY; }
    const wchar_t* getTypeString() const override { return L"stringwarray"; }

    stringw_array Value;
};

// An opaque pointer, never followed or freed. Its text is "0x" and lowercase hexadecimal.
class CUserPointerAttribute : public IAttribute
{
public:
    CUserPointerAttribute(const char* name, void* value, bool creationFlag)
        : IAttribute(name, creationFlag), Value(value)
    {
    }
    // The pointer's low 32 bits.
    s32 getInt() override;
    core::stringc getString() override;
    // The text with its terminator, cut to targetSize characters in all.
    virtual void getString(char* target, u32 targetSize);
    core::stringw getStringW() override;
    bool getBool() override { return Value != nullptr; }
    void* getUserPointer() override { return Value; }
    // Text without the "0x" form leaves the pointer unchanged.
    void setString(const char* text) override;
    using IAttribute::setString;
    void setUserPointer(void* v) override { Value = v; }
    E_ATTRIBUTE_TYPE getType() const override { return EAT_USER_POINTER; }
    const wchar_t* getTypeString() const override { return L"userPointer"; }

    void* Value = nullptr;
};

// A fixed number of floats or integers (Count and IsFloat never change). Shapes are read from
// and written into the values in a fixed order per shape; a missing value reads 0 and a value
// that does not fit is cut off.
class CNumbersAttribute : public IAttribute
{
public:
    CNumbersAttribute(const char* name, video::SColorf value, bool creationFlag);
    // Count zeros of the given number type.
    CNumbersAttribute(const char* name, u32 count, bool isFloat, bool creationFlag);

    s32 getInt() override;
    f32 getFloat() override;
    video::SColorf getColorf() override;
    video::SColor getColor() override;
    core::stringc getString() override;
    core::stringw getStringW() override;
    bool getBool() override;
    core::vector3df getVector3d() override;
    core::vector4df getVector4d() override;
    core::position2di getPosition() override;
    core::recti getRect() override;
    core::quaternion getQuaternion() override;
    core::matrix4 getMatrix() override;
    core::triangle3df getTriangle() override;
    core::vector2df getVector2d() override;
    core::vector2di getVector2di() override;
    core::vector3di getVector3di() override;
    core::vector4di getVector4di() override;
    core::line2df getLine2d() override;
    core::line2di getLine2di() override;
    core::line3df getLine3d() override;
    core::line3di getLine3di() override;
    core::dimension2di getDimension2d() override;
    core::aabbox3df getBBox() override;
    core::plane3df getPlane() override;

    void setInt(s32 v) override;
    void setFloat(f32 v) override;
    // Reads up to Count numbers; everything but digits and '-' separates them.
    void setString(const char* text) override;
    using IAttribute::setString;
    void setColor(video::SColorf color) override;
    void setColor(video::SColor color) override;
    void setBool(bool v) override { setInt(v ? 1 : 0); }
    void setVector2d(const core::vector2df& v) override;
    void setVector3d(const core::vector3df& v) override;
    void setVector4d(const core::vector4df& v) override;
    void setPosition(core::position2di v) override;
    void setRect(core::recti v) override;
    void setQuaternion(core::quaternion v) override;
    void setMatrix(const core::matrix4& v) override;
    void setTriangle(core::triangle3df v) override { setTriangle3d(v); }
    void setVector2di(const core::vector2di& v) override { setVector2d(v.X, v.Y); }
    void setVector3di(const core::vector3di& v) override;
    void setVector4di(const core::vector4di& v) override;
    void setLine2d(core::line2df v) override;
    void setLine2d(core::line2di v) override;
    void setLine3d(core::line3df v) override;
    void setLine3d(core::line3di v) override;
    void setDimension2d(core::dimension2di v) override;
    void setBBox(core::aabbox3df v) override { setBoundingBox(v); }
    void setPlane(core::plane3df v) override;
    E_ATTRIBUTE_TYPE getType() const override { return IsFloat ? EAT_FLOATARRAY : EAT_INTARRAY; }
    const wchar_t* getTypeString() const override { return IsFloat ? L"floatlist" : L"intlist"; }

    // The values as floats (an integer list rebuilds its float copy) and as integers.
    virtual f32_array getFloatArray();
    virtual s32_array getIntArray();
    virtual void setBoundingBox(const core::aabbox3df& v);
    virtual void setTriangle3d(const core::triangle3df& v);
    virtual void setVector2d(s32 x, s32 y);
    virtual void setFloatArray(const f32_array& values);
    virtual void setIntArray(const s32_array& values);
    virtual bool isNumberList() { return true; }
    virtual bool isFloat() { return IsFloat; }

protected:
    // Value i as float / as integer; 0 when i is not below Count.
    f32 valueF(u32 i) const;
    s32 valueI(u32 i) const;
    // All values 0, then component k into value k for k below Count and n.
    void setComponents(const f32* components, u32 n);
    void setComponents(const s32* components, u32 n);
    // Value i written directly (converted to the list's type).
    void putValue(u32 i, f32 v);

    s32_array IntValues;
    f32_array FloatValues;
    u32 Count = 0;
    bool IsFloat = true;
};

// The two colour kinds answer integers and floats with the packed colour (alpha in bits 0-7,
// red 8-15, green 16-23, blue 24-31).
class CColorfAttribute : public CNumbersAttribute
{
public:
    CColorfAttribute(const char* name, video::SColorf value, bool creationFlag)
        : CNumbersAttribute(name, value, creationFlag)
    {
    }
    s32 getInt() override;
    f32 getFloat() override;
    void setInt(s32 v) override;
    void setFloat(f32 v) override;
    E_ATTRIBUTE_TYPE getType() const override { return EAT_COLORF; }
    const wchar_t* getTypeString() const override { return L"colorf"; }
};

// Text: eight hexadecimal digits, alpha, red, green, blue ("ffff0000" is opaque red).
class CColorAttribute : public CColorfAttribute
{
public:
    CColorAttribute(const char* name, video::SColor value, bool creationFlag);
    core::stringc getString() override;
    core::stringw getStringW() override;
    // Fields the text does not supply read 0.
    void setString(const char* text) override;
    using IAttribute::setString;
    E_ATTRIBUTE_TYPE getType() const override { return EAT_COLOR; }
    const wchar_t* getTypeString() const override { return L"color"; }
};

// The shape kinds: a number list made from one shape, with a few answers of their own.
template <E_ATTRIBUTE_TYPE Type>
class CShapeAttribute : public CNumbersAttribute
{
public:
    using CNumbersAttribute::CNumbersAttribute;
    // The five plain vector kinds answer the identity; the others read their values.
    core::matrix4 getMatrix() override
    {
        if (Type == EAT_VECTOR2D || Type == EAT_VECTOR4D || Type == EAT_VECTOR2DI ||
            Type == EAT_VECTOR3DI || Type == EAT_VECTOR4DI)
            return core::matrix4();
        return CNumbersAttribute::getMatrix();
    }
    E_ATTRIBUTE_TYPE getType() const override { return Type; }
    const wchar_t* getTypeString() const override { return getAttributeTypeName(Type); }
};

class CVector2DAttribute : public CShapeAttribute<EAT_VECTOR2D>
{
public:
    CVector2DAttribute(const char* name, const core::vector2df& v, bool creationFlag);
};
class CVector3DAttribute : public CShapeAttribute<EAT_VECTOR3D>
{
public:
    CVector3DAttribute(const char* name, const core::vector3df& v, bool creationFlag);
    // The identity with the translation (X, Y, Z).
    core::matrix4 getMatrix() override;
};
class CVector4DAttribute : public CShapeAttribute<EAT_VECTOR4D>
{
public:
    CVector4DAttribute(const char* name, const core::vector4df& v, bool creationFlag);
};
class CVector2DIAttribute : public CShapeAttribute<EAT_VECTOR2DI>
{
public:
    CVector2DIAttribute(const char* name, const core::vector2di& v, bool creationFlag);
};
class CVector3DIAttribute : public CShapeAttribute<EAT_VECTOR3DI>
{
public:
    CVector3DIAttribute(const char* name, const core::vector3di& v, bool creationFlag);
};
class CVector4DIAttribute : public CShapeAttribute<EAT_VECTOR4DI>
{
public:
    CVector4DIAttribute(const char* name, const core::vector4di& v, bool creationFlag);
};
class CPosition2DAttribute : public CShapeAttribute<EAT_POSITION2D>
{
public:
    CPosition2DAttribute(const char* name, core::position2di v, bool creationFlag);
};
class CRectAttribute : public CShapeAttribute<EAT_RECT>
{
public:
    CRectAttribute(const char* name, core::recti v, bool creationFlag);
};
class CMatrixAttribute : public CShapeAttribute<EAT_MATRIX>
{
public:
    CMatrixAttribute(const char* name, const core::matrix4& v, bool creationFlag);
    // The rotation of the matrix, normalised.
    core::quaternion getQuaternion() override;
};
class CQuaternionAttribute : public CShapeAttribute<EAT_QUATERNION>
{
public:
    CQuaternionAttribute(const char* name, core::quaternion v, bool creationFlag);
    // The rotation matrix of X, Y, Z, W (not normalised).
    core::matrix4 getMatrix() override;
};
class CBBoxAttribute : public CShapeAttribute<EAT_BBOX>
{
public:
    CBBoxAttribute(const char* name, core::aabbox3df v, bool creationFlag);
};
class CPlaneAttribute : public CShapeAttribute<EAT_PLANE>
{
public:
    CPlaneAttribute(const char* name, core::plane3df v, bool creationFlag);
};
class CTriangleAttribute : public CShapeAttribute<EAT_TRIANGLE3D>
{
public:
    CTriangleAttribute(const char* name, core::triangle3df v, bool creationFlag);
    // The plane through the three points (normal (C - A) x (B - A), normalised when not zero).
    core::plane3df getPlane() override;
};
class CLine2dAttribute : public CShapeAttribute<EAT_LINE2D>
{
public:
    CLine2dAttribute(const char* name, core::line2df v, bool creationFlag);
};
class CLine3dAttribute : public CShapeAttribute<EAT_LINE3D>
{
public:
    CLine3dAttribute(const char* name, core::line3df v, bool creationFlag);
};

} // namespace io
} // namespace vantry
