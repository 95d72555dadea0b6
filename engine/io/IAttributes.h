// IAttributes: the engine's property bag, a tree of named groups each holding an ordered list of
// named, typed attributes. Scene nodes, cameras, materials and GUI elements write themselves out
// and read themselves back through it, and it travels as XML. One group is current; every
// operation with an attribute name or index works on the current group only. Add operations
// never replace: lookups by name find the first attribute of that name. Main thread only.
#pragma once

#include "engine/io/IAttribute.h"

namespace vantry {
namespace io {

// The six operations of a standard typed block: add, add from text, set by name, get by name,
// get by index, set by index. Each use below names the operations it declares, so that a search
// for addStringAsVector2di finds where it comes from.
#define VANTRY_ATTRIBUTES_BLOCK(Suffix, Value, Param)                                            \
    virtual void add##Suffix(const char* attributeName, Param value, bool CreationFlag) = 0;    \
    virtual void addStringAs##Suffix(const char* attributeName, const wchar_t* text,            \
                                     bool CreationFlag) = 0;                                    \
    virtual void setAttribute(const char* attributeName, Param value) = 0;                      \
    virtual Value get##Suffix(const char* attributeName) = 0;                                   \
    virtual Value get##Suffix(s32 index) = 0;                                                   \
    virtual void setAttribute(s32 index, Param value) = 0;

class IAttributes : public IReferenceCounted
{
public:
    virtual u32 getAttributeCount() const = 0;
    // Null when the index is out of range.
    virtual const char* getAttributeName(s32 index) = 0;
    // EAT_UNKNOWN and "unknown" when absent.
    virtual E_ATTRIBUTE_TYPE getAttributeType(const char* attributeName) = 0;
    virtual E_ATTRIBUTE_TYPE getAttributeType(s32 index) = 0;
    virtual const wchar_t* getAttributeTypeString(const char* attributeName) = 0;
    virtual const wchar_t* getAttributeTypeString(s32 index) = 0;
    virtual bool existsAttribute(const char* attributeName) = 0;
    // The index of the first attribute of that name, -1 when there is none.
    virtual s32 findAttribute(const char* attributeName) = 0;
    // Empties the whole set and makes the root current.
    virtual void clear() = 0;
    // Enters the child group of that name, making it when absent.
    virtual void push(const char* groupName) = 0;
    virtual void push(const char* groupName, s32 index) = 0;
    virtual void push(s32 index) = 0;
    // Back to the parent group; at the root nothing happens.
    virtual void pop() = 0;
    virtual u32 getGroupsCount() = 0;
    // Enters child group number index; an index out of range changes nothing.
    virtual void setGroup(u32 index) = 0;
    virtual const core::stringc& getGroupName() = 0;

    // addInt, addStringAsInt, getInt
    VANTRY_ATTRIBUTES_BLOCK(Int, s32, s32)
    // addFloat, addStringAsFloat, getFloat
    VANTRY_ATTRIBUTES_BLOCK(Float, f32, f32)

    // Narrow texts. A null value stores the empty text in addString; setAttribute with a null
    // value removes the first attribute of that name.
    virtual void addString(const char* attributeName, const char* value, bool CreationFlag) = 0;
    virtual void setAttribute(const char* attributeName, const char* value) = 0;
    virtual core::stringc getString(const char* attributeName) = 0;
    // Copies the text with its terminator into target, cut to targetSize characters in all.
    virtual void getString(const char* attributeName, char* target, u32 targetSize) = 0;
    virtual core::stringc getString(s32 index) = 0;
    virtual void setAttribute(s32 index, const char* value) = 0;

    // Wide texts, the same rules.
    virtual void addString(const char* attributeName, const wchar_t* value,
                           bool CreationFlag) = 0;
    virtual void setAttribute(const char* attributeName, const wchar_t* value) = 0;
    virtual core::stringw getStringW(const char* attributeName) = 0;
    virtual void getStringW(const char* attributeName, wchar_t* target, u32 targetSize) = 0;
    virtual core::stringw getStringW(s32 index) = 0;
    virtual void setAttribute(s32 index, const wchar_t* value) = 0;

    // Bytes, held as hexadecimal text. The getters write maxLength bytes, nothing when absent.
    virtual void addBinary(const char* attributeName, const void* data, s32 dataSizeInBytes,
                           bool CreationFlag) = 0;
    virtual void addStringAsBinary(const char* attributeName, const wchar_t* text,
                                   bool CreationFlag) = 0;
    virtual void setAttribute(const char* attributeName, const void* data,
                              s32 dataSizeInBytes) = 0;
    virtual void getBinaryData(const char* attributeName, void* outData, s32 maxSizeInBytes) = 0;
    virtual void getBinaryData(s32 index, void* outData, s32 maxSizeInBytes) = 0;
    virtual void setAttribute(s32 index, const void* data, s32 dataSizeInBytes) = 0;

    // Arrays of wide strings, held as copies.
    virtual void addArray(const char* attributeName, const stringw_array& value,
                          bool CreationFlag) = 0;
    virtual void setAttribute(const char* attributeName, const stringw_array& value) = 0;
    virtual stringw_array getArray(const char* attributeName) = 0;
    virtual stringw_array getArray(s32 index) = 0;
    virtual void setAttribute(s32 index, const stringw_array& value) = 0;

    // addBool, addStringAsBool, getBool
    VANTRY_ATTRIBUTES_BLOCK(Bool, bool, bool)

    // Enumerations: a text and its literal list (texts ended by a null pointer).
    virtual void addEnum(const char* attributeName, const char* enumValue,
                         const char* const* enumerationLiterals, bool CreationFlag) = 0;
    virtual void addEnum(const char* attributeName, s32 enumValue,
                         const char* const* enumerationLiterals, bool CreationFlag) = 0;
    virtual void setAttribute(const char* attributeName, const char* enumValue,
                              const char* const* enumerationLiterals) = 0;
    virtual const char* getEnum(const char* attributeName) = 0;
    // The position of the text in the caller's literals (case-sensitive), -1 when none.
    virtual s32 getEnum(const char* attributeName, const char* const* enumerationLiterals) = 0;
    virtual s32 getEnum(s32 index, const char* const* enumerationLiterals) = 0;
    virtual const char* getEnum(s32 index) = 0;
    virtual void getAttributeEnumerationLiteralsOfEnumeration(const char* attributeName,
                                                              stringc_array& outLiterals) = 0;
    virtual void getAttributeEnumerationLiteralsOfEnumeration(s32 index,
                                                              stringc_array& outLiterals) = 0;
    virtual void setAttribute(s32 index, const char* enumValue,
                              const char* const* enumerationLiterals) = 0;

    // addColor, addStringAsColor, getColor
    VANTRY_ATTRIBUTES_BLOCK(Color, video::SColor, video::SColor)
    // addColorf, addStringAsColorf, getColorf
    VANTRY_ATTRIBUTES_BLOCK(Colorf, video::SColorf, video::SColorf)
    // addVector2di, addStringAsVector2di, getVector2di
    VANTRY_ATTRIBUTES_BLOCK(Vector2di, core::vector2di, const core::vector2di&)
    // addVector3di, addStringAsVector3di, getVector3di
    VANTRY_ATTRIBUTES_BLOCK(Vector3di, core::vector3di, const core::vector3di&)
    // addVector4di, addStringAsVector4di, getVector4di
    VANTRY_ATTRIBUTES_BLOCK(Vector4di, core::vector4di, const core::vector4di&)
    // addVector2d, addStringAsVector2d, getVector2d
    VANTRY_ATTRIBUTES_BLOCK(Vector2d, core::vector2df, const core::vector2df&)
    // addVector3d, addStringAsVector3d, getVector3d
    VANTRY_ATTRIBUTES_BLOCK(Vector3d, core::vector3df, const core::vector3df&)
    // addVector4d, addStringAsVector4d, getVector4d
    VANTRY_ATTRIBUTES_BLOCK(Vector4d, core::vector4df, const core::vector4df&)
    // addPosition2d, addStringAsPosition2d, getPosition2d
    VANTRY_ATTRIBUTES_BLOCK(Position2d, core::position2di, core::position2di)
    // addRect, addStringAsRect, getRect
    VANTRY_ATTRIBUTES_BLOCK(Rect, core::recti, core::recti)
    // addMatrix, addStringAsMatrix, getMatrix
    VANTRY_ATTRIBUTES_BLOCK(Matrix, core::matrix4, const core::matrix4&)
    // addQuaternion, addStringAsQuaternion, getQuaternion
    VANTRY_ATTRIBUTES_BLOCK(Quaternion, core::quaternion, core::quaternion)
    // addBox3d, addStringAsBox3d, getBox3d
    VANTRY_ATTRIBUTES_BLOCK(Box3d, core::aabbox3df, core::aabbox3df)
    // addPlane3d, addStringAsPlane3d, getPlane3d
    VANTRY_ATTRIBUTES_BLOCK(Plane3d, core::plane3df, core::plane3df)
    // addTriangle3d, addStringAsTriangle3d, getTriangle3d
    VANTRY_ATTRIBUTES_BLOCK(Triangle3d, core::triangle3df, core::triangle3df)
    // addLine2d, addStringAsLine2d, getLine2d
    VANTRY_ATTRIBUTES_BLOCK(Line2d, core::line2df, core::line2df)
    // addLine3d, addStringAsLine3d, getLine3d
    VANTRY_ATTRIBUTES_BLOCK(Line3d, core::line3df, core::line3df)
    // addTexture, addStringAsTexture, getTexture
    VANTRY_ATTRIBUTES_BLOCK(Texture, intrusive_ptr<video::ITexture>, intrusive_ptr<video::ITexture>)
    // addLight, addStringAsLight, getLight
    VANTRY_ATTRIBUTES_BLOCK(Light, intrusive_ptr<video::CLight>, intrusive_ptr<video::CLight>)
    // addUserPointer, addStringAsUserPointer, getUserPointer
    VANTRY_ATTRIBUTES_BLOCK(UserPointer, void*, void*)
};

} // namespace io
} // namespace vantry
