// IAttribute: one named, typed value of an attribute set. Every kind answers the whole
// interface: a value can be read or written as any shape, converted where the kind knows how and
// answered with the interface default where it does not. Each kind has a text form, which is
// how attribute sets travel as XML. Counted: the set that adds an attribute holds its one
// reference. Main thread only.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/core/SAllocator.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/dimension2d.h"
#include "engine/core/line2d.h"
#include "engine/core/line3d.h"
#include "engine/core/plane3d.h"
#include "engine/core/position2d.h"
#include "engine/core/quaternion.h"
#include "engine/core/rect.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/core/vector4d.h"
#include "engine/io/IXMLWriter.h"
#include "engine/video/SColor.h"

#include <vector>

namespace vantry {
namespace video {
// Forward declarations are enough because the four members that pass these types in an
// intrusive_ptr have no body in this header.
class CLight;
class ITexture;
} // namespace video
namespace io {

// Kinds are numbered without gaps from 0 to 28, which makes EAT_COUNT 29. The order therefore
// fixes the values, and inserting a kind in the middle renumbers those after it.
enum E_ATTRIBUTE_TYPE
{
    EAT_INT = 0,
    EAT_FLOAT,
    EAT_STRING,
    EAT_BOOL,
    EAT_ENUM,
    EAT_COLOR,
    EAT_COLORF,
    EAT_VECTOR2D,
    EAT_VECTOR3D,
    EAT_VECTOR4D,
    EAT_VECTOR2DI,
    EAT_VECTOR3DI,
    EAT_VECTOR4DI,
    EAT_POSITION2D,
    EAT_RECT,
    EAT_MATRIX,
    EAT_QUATERNION,
    EAT_BBOX,
    EAT_PLANE,
    EAT_TRIANGLE3D,
    EAT_LINE2D,
    EAT_LINE3D,
    EAT_STRINGWARRAY,
    EAT_FLOATARRAY,
    EAT_INTARRAY,
    EAT_BINARY,
    EAT_TEXTURE,
    EAT_LIGHT,
    EAT_USER_POINTER,
    EAT_COUNT,
    // Fixed by hand, not derived from the list: one more kind would make EAT_COUNT equal to it,
    // and a second would itself get the value 30 and be taken for unknown.
    EAT_UNKNOWN = 30,
};

// The type name of each kind (the element name of the XML form); "unknown" for others.
const wchar_t* getAttributeTypeName(E_ATTRIBUTE_TYPE type);

typedef std::vector<core::stringc, core::SAllocator<core::stringc>> stringc_array;
typedef std::vector<f32, core::SAllocator<f32>> f32_array;
typedef std::vector<s32, core::SAllocator<s32>> s32_array;

// A kind overrides just the shapes it can convert; the rest fall back to the bodies here, so a
// caller can use any getter or setter through the base pointer without a cast.
class IAttribute : public IReferenceCounted
{
public:
    // A null name becomes the empty text, so Name is never built from a null pointer.
    IAttribute(const char* name, bool creationFlag)
        : Name(name ? name : ""), CreationFlag(creationFlag)
    {
    }

    // A default answer looks the same as a stored one: 0 may mean a real zero or a kind without a
    // number form. Where that matters, ask getType() first.
    virtual s32 getInt() { return 0; }
    virtual f32 getFloat() { return 0.0f; }
    // Both colour getters default to opaque white rather than zero, one in floats and one in 0 to
    // 255 components, so the two forms agree.
    virtual video::SColorf getColorf() { return video::SColorf(1.0f, 1.0f, 1.0f, 1.0f); }
    virtual video::SColor getColor() { return video::SColor(255, 255, 255, 255); }
    virtual core::stringc getString();
    virtual core::stringw getStringW() { return core::stringw(); }
    virtual stringw_array getArray() { return stringw_array(); }
    virtual bool getBool() { return false; }
    // The default leaves outData untouched, so a caller that may meet a kind without binary form
    // has to initialise the buffer itself.
    virtual void getBinary(void* outData, s32 maxLength)
    {
        (void)outData;
        (void)maxLength;
    }
    virtual core::vector3df getVector3d() { return core::vector3df(); }
    virtual core::vector4df getVector4d() { return core::vector4df(); }
    virtual core::position2di getPosition() { return core::position2di(); }
    virtual core::recti getRect() { return core::recti(); }
    virtual core::quaternion getQuaternion() { return core::quaternion(); }
    virtual core::matrix4 getMatrix() { return core::matrix4(); }
    virtual core::triangle3df getTriangle() { return core::triangle3df(); }
    virtual core::vector2df getVector2d() { return core::vector2df(); }
    virtual core::vector2di getVector2di() { return core::vector2di(); }
    virtual core::vector3di getVector3di() { return core::vector3di(); }
    virtual core::vector4di getVector4di() { return core::vector4di(); }
    // The integer and float lines need separate getter names, since C++ can't overload on the
    // return type alone; the setters below share one name and differ by parameter.
    virtual core::line2df getLine2d() { return core::line2df(); }
    virtual core::line2di getLine2di() { return core::line2di(); }
    virtual core::line3df getLine3d() { return core::line3df(); }
    virtual core::line3di getLine3di() { return core::line3di(); }
    virtual core::dimension2di getDimension2d() { return core::dimension2di(); }
    virtual core::aabbox3df getBBox() { return core::aabbox3df(); }
    virtual core::plane3df getPlane() { return core::plane3df(); }
    // Unlike getString, this answers with a raw pointer that is null by default, so check it
    // before using it as text.
    virtual const char* getEnum() { return nullptr; }
    virtual void* getUserPointer() { return nullptr; }
    virtual intrusive_ptr<video::ITexture> getTexture();
    virtual intrusive_ptr<video::CLight> getLight();

    // Setters return nothing, so a value the kind can't take is dropped without a sign to the
    // caller.
    virtual void setInt(s32 intValue) { (void)intValue; }
    virtual void setFloat(f32 floatValue) { (void)floatValue; }
    // Overriding this overload serves wide text too, as long as the wide one is left alone. A
    // derived class that declares just one of the two hides the other from calls made through the
    // derived type; calls through IAttribute still reach both.
    virtual void setString(const char* text) { (void)text; }
    // Narrows the text and passes it to the narrow setString.
    virtual void setString(const wchar_t* text);
    virtual void setArray(const stringw_array& array) { (void)array; }
    // Neither colour overload forwards to the other here, so a kind that overrides one still
    // ignores colours given in the other form.
    virtual void setColor(video::SColorf color) { (void)color; }
    virtual void setColor(video::SColor color) { (void)color; }
    virtual void setBool(bool boolValue) { (void)boolValue; }
    virtual void setBinary(const void* data, s32 size)
    {
        (void)data;
        (void)size;
    }
    virtual void setVector2d(const core::vector2df& v) { (void)v; }
    virtual void setVector3d(const core::vector3df& v) { (void)v; }
    virtual void setVector4d(const core::vector4df& v) { (void)v; }
    virtual void setPosition(core::position2di v) { (void)v; }
    virtual void setRect(core::recti v) { (void)v; }
    virtual void setQuaternion(core::quaternion v) { (void)v; }
    virtual void setMatrix(const core::matrix4& v) { (void)v; }
    virtual void setTriangle(core::triangle3df v) { (void)v; }
    virtual void setVector2di(const core::vector2di& v) { (void)v; }
    virtual void setVector3di(const core::vector3di& v) { (void)v; }
    virtual void setVector4di(const core::vector4di& v) { (void)v; }
    // The float and integer overloads are independent as well: a line kind has to override both to
    // accept both.
    virtual void setLine2d(core::line2df v) { (void)v; }
    virtual void setLine2d(core::line2di v) { (void)v; }
    virtual void setLine3d(core::line3df v) { (void)v; }
    virtual void setLine3d(core::line3di v) { (void)v; }
    virtual void setDimension2d(core::dimension2di v) { (void)v; }
    virtual void setBBox(core::aabbox3df v) { (void)v; }
    virtual void setPlane(core::plane3df v) { (void)v; }
    virtual void setUserPointer(void* v) { (void)v; }
    // Taken by value, so the pointer holds its own reference for the length of the call.
    virtual void setTexture(intrusive_ptr<video::ITexture> texture);
    virtual void setLight(intrusive_ptr<video::CLight> light);
    // The literals come without a count; the list ends at its null pointer.
    virtual void setEnum(const char* enumValue, const char* const* enumerationLiterals)
    {
        (void)enumValue;
        (void)enumerationLiterals;
    }

    // These two are the only pure members, so a kind that leaves either out stays abstract.
    // Everything else may be omitted.
    virtual E_ATTRIBUTE_TYPE getType() const = 0;
    virtual const wchar_t* getTypeString() const = 0;

    // Public and writable, and nothing here keeps it unique. Renaming an attribute inside a set
    // can change which one a lookup by name finds, because the first match wins.
    core::stringc Name;
    // Stored with every attribute; nothing reads it back.
    bool CreationFlag = false;
};

} // namespace io
} // namespace vantry
