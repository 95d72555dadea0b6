// CAttributes: the attribute set (see IAttributes). Groups are counted contexts owned by their
// parent; the root lives inside the set. The current group's list is kept beside the current
// group so attribute operations never walk the tree.
#pragma once

#include "engine/io/CAttributeKinds.h"
#include "engine/io/IAttributes.h"

#include <vector>

namespace vantry {
namespace video {
// Only pointers to the driver appear in this header, so the declaration is enough and the driver's
// own header is not pulled in.
class IVideoDriver;
}
namespace io {

// Value is what the getters return and Param what the adders and setters take, so large types can
// go in by const reference and come out by value. With Vector3d, core::vector3df and const
// core::vector3df& this declares addVector3d(const char*, const core::vector3df&, bool) and
// getVector3d(s32), among others. setAttribute carries no suffix, so two kinds with the same Param
// would declare the same member twice and fail to compile.
#define VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Suffix, Value, Param)                                   \
    void add##Suffix(const char* attributeName, Param value, bool CreationFlag) override;        \
    void addStringAs##Suffix(const char* attributeName, const wchar_t* text, bool CreationFlag)   \
        override;                                                                                 \
    void setAttribute(const char* attributeName, Param value) override;                          \
    Value get##Suffix(const char* attributeName) override;                                       \
    Value get##Suffix(s32 index) override;                                                       \
    void setAttribute(s32 index, Param value) override;

class CAttributes : public IAttributes
{
public:
    // The driver (may be null) is counted while the set lives and handed to the texture and light
    // kinds, which count it too.
    explicit CAttributes(video::IVideoDriver* driver = nullptr);
    ~CAttributes() override;

    // Counts the current group's own attributes and leaves out those of child groups, so the
    // number has to be read again after the current group changes.
    u32 getAttributeCount() const override { return u32(CurrentAttributes->size()); }
    const char* getAttributeName(s32 index) override;
    E_ATTRIBUTE_TYPE getAttributeType(const char* attributeName) override;
    E_ATTRIBUTE_TYPE getAttributeType(s32 index) override;
    const wchar_t* getAttributeTypeString(const char* attributeName) override;
    const wchar_t* getAttributeTypeString(s32 index) override;
    bool existsAttribute(const char* attributeName) override;
    s32 findAttribute(const char* attributeName) override;
    void clear() override;
    void push(const char* groupName) override;
    void push(const char* groupName, s32 index) override;
    // A literal 0 is an int and picks this overload; a null name has to be passed as nullptr.
    void push(s32 index) override;
    void pop() override;
    // Counts direct children only; groups nested deeper are not included.
    u32 getGroupsCount() override { return u32(CurrentContext->Children.size()); }
    void setGroup(u32 index) override;
    // The reference points into the current group: it keeps naming that group after a push or pop,
    // and ends with it.
    const core::stringc& getGroupName() override { return CurrentContext->Name; }

    // A double argument such as 1.0 converts equally well to s32, f32 and bool, so the
    // setAttribute call is ambiguous; write 1.0f for a float.
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Int, s32, s32)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Float, f32, f32)

    void addString(const char* attributeName, const char* value, bool CreationFlag) override;
    // Without this exact match a string literal passed as the value would convert to bool and
    // reach the Bool setter.
    void setAttribute(const char* attributeName, const char* value) override;
    core::stringc getString(const char* attributeName) override;
    void getString(const char* attributeName, char* target, u32 targetSize) override;
    core::stringc getString(s32 index) override;
    void setAttribute(s32 index, const char* value) override;

    void addString(const char* attributeName, const wchar_t* value, bool CreationFlag) override;
    void setAttribute(const char* attributeName, const wchar_t* value) override;
    core::stringw getStringW(const char* attributeName) override;
    void getStringW(const char* attributeName, wchar_t* target, u32 targetSize) override;
    core::stringw getStringW(s32 index) override;
    void setAttribute(s32 index, const wchar_t* value) override;

    void addBinary(const char* attributeName, const void* data, s32 dataSizeInBytes,
                   bool CreationFlag) override;
    void addStringAsBinary(const char* attributeName, const wchar_t* text,
                           bool CreationFlag) override;
    // The enum setter also takes three arguments; the last one, a byte count here and a literal
    // table there, tells them apart.
    void setAttribute(const char* attributeName, const void* data, s32 dataSizeInBytes) override;
    // Nothing is returned, so the caller has to know the stored size by other means.
    void getBinaryData(const char* attributeName, void* outData, s32 maxSizeInBytes) override;
    void getBinaryData(s32 index, void* outData, s32 maxSizeInBytes) override;
    void setAttribute(s32 index, const void* data, s32 dataSizeInBytes) override;

    void addArray(const char* attributeName, const stringw_array& value,
                  bool CreationFlag) override;
    void setAttribute(const char* attributeName, const stringw_array& value) override;
    stringw_array getArray(const char* attributeName) override;
    stringw_array getArray(s32 index) override;
    void setAttribute(s32 index, const stringw_array& value) override;

    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Bool, bool, bool)

    void addEnum(const char* attributeName, const char* enumValue,
                 const char* const* enumerationLiterals, bool CreationFlag) override;
    // A literal 0 as enumValue matches s32 exactly, so it selects this overload and not the text
    // one with a null string.
    void addEnum(const char* attributeName, s32 enumValue, const char* const* enumerationLiterals,
                 bool CreationFlag) override;
    void setAttribute(const char* attributeName, const char* enumValue,
                      const char* const* enumerationLiterals) override;
    // Without a literal table the result is the text; the overloads that take a table give a
    // number.
    const char* getEnum(const char* attributeName) override;
    s32 getEnum(const char* attributeName, const char* const* enumerationLiterals) override;
    s32 getEnum(s32 index, const char* const* enumerationLiterals) override;
    const char* getEnum(s32 index) override;
    void getAttributeEnumerationLiteralsOfEnumeration(const char* attributeName,
                                                      stringc_array& outLiterals) override;
    void getAttributeEnumerationLiteralsOfEnumeration(s32 index,
                                                      stringc_array& outLiterals) override;
    void setAttribute(s32 index, const char* enumValue,
                      const char* const* enumerationLiterals) override;

    // The static type of the value alone decides which setter runs. A raw video::ITexture*
    // converts to void* more readily than to intrusive_ptr, so it would reach the UserPointer
    // setter; pass the intrusive_ptr to set a texture.
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Color, video::SColor, video::SColor)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Colorf, video::SColorf, video::SColorf)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Vector2di, core::vector2di, const core::vector2di&)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Vector3di, core::vector3di, const core::vector3di&)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Vector4di, core::vector4di, const core::vector4di&)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Vector2d, core::vector2df, const core::vector2df&)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Vector3d, core::vector3df, const core::vector3df&)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Vector4d, core::vector4df, const core::vector4df&)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Position2d, core::position2di, core::position2di)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Rect, core::recti, core::recti)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Matrix, core::matrix4, const core::matrix4&)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Quaternion, core::quaternion, core::quaternion)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Box3d, core::aabbox3df, core::aabbox3df)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Plane3d, core::plane3df, core::plane3df)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Triangle3d, core::triangle3df, core::triangle3df)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Line2d, core::line2df, core::line2df)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Line3d, core::line3df, core::line3df)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Texture, intrusive_ptr<video::ITexture>,
                                     intrusive_ptr<video::ITexture>)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(Light, intrusive_ptr<video::CLight>,
                                     intrusive_ptr<video::CLight>)
    VANTRY_ATTRIBUTES_BLOCK_OVERRIDE(UserPointer, void*, void*)

    // The driver handed to texture and light attributes; the caller gets no reference of it.
    video::IVideoDriver* getVideoDriver() const { return Driver; }

    // The first attribute of the current group with that name, or null.
    IAttribute* getAttributeP(const char* attributeName) const;

    // Plain pointers: erasing an entry or destroying the list releases no attribute by itself.
    typedef std::vector<IAttribute*, core::SAllocator<IAttribute*>> attribute_list;

    struct SContext : public IReferenceCounted
    {
        // A null name becomes the empty string, since a string must not be built from a null
        // pointer.
        explicit SContext(const char* name) : Name(name ? name : "") {}
        // The lists hold plain pointers, so their own destructors would leave attributes and child
        // groups unreleased.
        ~SContext() override { clear(); }
        void clear();
        SContext* getContext(const char* name, bool create);
        SContext* hasContext(const char* name) const;

        core::stringc Name;
        attribute_list Attributes;
        std::vector<SContext*, core::SAllocator<SContext*>> Children;
        // Not a counted link: parents already own their children, and a counted link back would
        // form a cycle in which neither count reaches zero.
        SContext* Parent = nullptr;
    };

private:
    IAttribute* attributeAt(s32 index) const;
    // Does not look for an existing name. With two attributes called "Size", getAttributeP finds
    // the first, while getAttributeCount counts both.
    void append(IAttribute* attribute) { CurrentAttributes->push_back(attribute); }
    void enter(SContext* context);

    // Declared first, so it is built before the pointers below that may refer to it. As a member
    // it ends with the set and must not be deleted through its count.
    SContext RootContext;
    SContext* CurrentContext = nullptr;
    // Has to point at CurrentContext->Attributes whenever the set is used. If only one of the two
    // moved, getAttributeCount and append would work on one group while getGroupName and
    // getGroupsCount answered for another.
    attribute_list* CurrentAttributes = nullptr;
    video::IVideoDriver* Driver = nullptr;
};

} // namespace io
} // namespace vantry
