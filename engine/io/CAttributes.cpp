/*
 * Keeps named, typed values in a tree of groups and reads or changes them by name or by index
 * within the current group. push, pop and setGroup move between groups through enter, which
 * switches the current context and its attribute list together; lookups search that list alone, so
 * an index or name has meaning only for the group entered last. A setter by name changes the
 * attribute it finds or, given a value, appends a new one, while a setter by index does nothing
 * when the index is out of range. Conversions between kinds are left to the attribute objects.
 * clear releases the whole tree and returns to the root.
 */
#include "engine/io/CAttributes.h"

#include "engine/core/ProcessBuffer.h"
#include "engine/video/IVideoDriver.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace vantry {
namespace io {

// ---- Groups --------------------------------------------------------------------------------

void CAttributes::SContext::clear()
{
    // Groups nest as deep as a file makes them: each group's children are taken from it before
    // it is dropped, so that no drop recurses and the stack stays flat whatever the depth.
    std::vector<SContext*, core::SAllocator<SContext*>> pending;
    // The swap empties Children at once, so this group no longer refers to any child while the
    // children are being dropped.
    pending.swap(Children);
    while (!pending.empty()) {
        SContext* child = pending.back();
        pending.pop_back();
        // The grandchildren move to the work list before their parent goes. For a chain A, B, C
        // the list holds A, then B, then C, then nothing.
        pending.insert(pending.end(), child->Children.begin(), child->Children.end());
        // The references now belong to the work list; left in the child as well, they could be
        // given up twice.
        child->Children.clear();
        child->drop();
    }
    for (IAttribute* attribute : Attributes)
        attribute->drop();
    // The pointers are stale after the drops, so the list is emptied before anything can look in
    // it.
    Attributes.clear();
}

// Looks at direct children only, compares names exactly and returns the first match. A null name
// counts as the empty name.
CAttributes::SContext* CAttributes::SContext::hasContext(const char* name) const
{
    const char* key = name ? name : "";
    for (SContext* child : Children)
        if (child->Name == key)
            return child;
    return nullptr;
}

CAttributes::SContext* CAttributes::SContext::getContext(const char* name, bool create)
{
    SContext* found = hasContext(name);
    if (found || !create)
        return found;
    // The reference that comes with new is held by Children, and clear gives it back with drop.
    SContext* child = new SContext(name);
    // pop finds its way back through Parent; a group without one would be treated as the root.
    child->Parent = this;
    Children.push_back(child);
    return child;
}

CAttributes::CAttributes(video::IVideoDriver* driver) : RootContext(""), Driver(driver)
{
    // Sets both current pointers before any method can use them, since the lookups read
    // CurrentAttributes without a null check.
    enter(&RootContext);
    if (Driver)
        Driver->grab();
}

CAttributes::~CAttributes()
{
    // Releases groups and attributes while the set still holds its own reference to the driver.
    clear();
    if (Driver)
        Driver->drop();
}

// The one place that changes the current group. Both pointers must change together, or attributes
// would be added to one group while push and pop work from another. CurrentAttributes points at
// the list object, not at its elements, so it stays valid as the list grows.
void CAttributes::enter(SContext* context)
{
    CurrentContext = context;
    CurrentAttributes = &context->Attributes;
}

void CAttributes::clear()
{
    RootContext.clear();
    // The current group may have been one of those just dropped, so the pointers must go back to
    // the root, which lives as long as the set.
    enter(&RootContext);
}

// A name that already exists under the current group enters that group again, with its attributes,
// instead of making a second one.
void CAttributes::push(const char* groupName)
{
    enter(CurrentContext->getContext(groupName, true));
}

// Joins name and number into one group name: "item" and 3 enter "item3". A null groupName leaves
// the number alone as the name.
void CAttributes::push(const char* groupName, s32 index)
{
    core::SScopedProcessArray<char> buffer(static_cast<char*>(core::allocProcessBuffer(17)));
    // Without a buffer no group is entered and the current one stays.
    if (!buffer.get())
        return;
    // The longest number, -2147483648, takes 11 characters and a terminator, so 16 is never
    // reached.
    std::snprintf(buffer.get(), 16, "%d", index);
    core::stringc name(groupName ? groupName : "");
    push((name + buffer.get()).c_str());
}

void CAttributes::push(s32 index)
{
    // Index 2 enters the group "group2".
    push("group", index);
}

// The group that is left stays in the tree with its attributes, so a later push of the same name
// finds them again.
void CAttributes::pop()
{
    // The root has no parent: an unbalanced pop (from a file, say) leaves it current.
    if (CurrentContext->Parent)
        enter(CurrentContext->Parent);
}

// The index counts the children of the current group in the order they were created, not the
// groups of the whole tree. An index past the end leaves the current group as it is.
void CAttributes::setGroup(u32 index)
{
    if (index < CurrentContext->Children.size())
        enter(CurrentContext->Children[index]);
}

// ---- Lookups -------------------------------------------------------------------------------

IAttribute* CAttributes::getAttributeP(const char* attributeName) const
{
    // findAttribute is not declared const although it changes nothing, hence the cast.
    const s32 index = const_cast<CAttributes*>(this)->findAttribute(attributeName);
    return index < 0 ? nullptr : (*CurrentAttributes)[std::size_t(index)];
}

// Searches the current group from the front with an exact comparison, and a null name counts as
// the empty name. The add methods append without looking for the name first, so a name can occur
// twice; the first one is then found by name and the later one is reached by index.
s32 CAttributes::findAttribute(const char* attributeName)
{
    const char* key = attributeName ? attributeName : "";
    for (std::size_t i = 0; i < CurrentAttributes->size(); ++i)
        if ((*CurrentAttributes)[i]->Name == key)
            return s32(i);
    return -1;
}

bool CAttributes::existsAttribute(const char* attributeName)
{
    return findAttribute(attributeName) >= 0;
}

// The bounds check behind the methods that take an index. A negative index is turned away before
// the cast to an unsigned type, and callers treat null as absent.
IAttribute* CAttributes::attributeAt(s32 index) const
{
    if (index < 0 || std::size_t(index) >= CurrentAttributes->size())
        return nullptr;
    return (*CurrentAttributes)[std::size_t(index)];
}

// The text belongs to the attribute, so the pointer must not be used after that attribute is
// removed or the set is cleared.
const char* CAttributes::getAttributeName(s32 index)
{
    IAttribute* a = attributeAt(index);
    return a ? a->Name.c_str() : nullptr;
}

// EAT_UNKNOWN stands for an absent attribute, so a caller can tell it from a stored value that
// happens to be zero or empty.
E_ATTRIBUTE_TYPE CAttributes::getAttributeType(const char* attributeName)
{
    IAttribute* a = getAttributeP(attributeName);
    return a ? a->getType() : EAT_UNKNOWN;
}

E_ATTRIBUTE_TYPE CAttributes::getAttributeType(s32 index)
{
    IAttribute* a = attributeAt(index);
    return a ? a->getType() : EAT_UNKNOWN;
}

// Gives the same "unknown" for an absent name that getAttributeTypeName gives for a type out of
// range.
const wchar_t* CAttributes::getAttributeTypeString(const char* attributeName)
{
    IAttribute* a = getAttributeP(attributeName);
    return a ? a->getTypeString() : L"unknown";
}

const wchar_t* CAttributes::getAttributeTypeString(s32 index)
{
    IAttribute* a = attributeAt(index);
    return a ? a->getTypeString() : L"unknown";
}

// ---- The standard typed blocks -------------------------------------------------------------

#define VANTRY_ATTRIBUTES_BLOCK_IMPL(Suffix, Value, Param, Kind, Setter, Getter, Absent, Start)  \
    void CAttributes::add##Suffix(const char* attributeName, Param value, bool CreationFlag)      \
    {                                                                                             \
        append(new Kind(attributeName, value, CreationFlag));                                    \
    }                                                                                             \
    void CAttributes::addStringAs##Suffix(const char* attributeName, const wchar_t* text,         \
                                          bool CreationFlag)                                      \
    {                                                                                             \
        IAttribute* attribute = new Kind(attributeName, Start, CreationFlag);                     \
        append(attribute);                                                                        \
        attribute->setString(text);                                                               \
    }                                                                                             \
    void CAttributes::setAttribute(const char* attributeName, Param value)                        \
    {                                                                                             \
        if (IAttribute* attribute = getAttributeP(attributeName))                                 \
            attribute->Setter(value);                                                             \
        else                                                                                      \
            append(new Kind(attributeName, value, false));                                        \
    }                                                                                             \
    Value CAttributes::get##Suffix(const char* attributeName)                                     \
    {                                                                                             \
        IAttribute* attribute = getAttributeP(attributeName);                                     \
        return attribute ? attribute->Getter() : Absent;                                          \
    }                                                                                             \
    Value CAttributes::get##Suffix(s32 index)                                                     \
    {                                                                                             \
        IAttribute* attribute = attributeAt(index);                                               \
        return attribute ? attribute->Getter() : Absent;                                          \
    }                                                                                             \
    void CAttributes::setAttribute(s32 index, Param value)                                        \
    {                                                                                             \
        if (IAttribute* attribute = attributeAt(index))                                           \
            attribute->Setter(value);                                                             \
    }

namespace {

// What the getters give for an absent name, where it differs from the type's own default.
const core::quaternion AbsentQuaternion(0.0f, 1.0f, 0.0f, 0.0f);
// All corners lie at the origin. This is the answer for a missing box only; addStringAsBox3d
// starts from the box type's own default.
const core::aabbox3df AbsentBox(0, 0, 0, 0, 0, 0);
const core::line2df AbsentLine2d(0, 0, 0, 0);
const core::line3df AbsentLine3d(0, 0, 0, 0, 0, 0);

} // namespace

// Each use makes six methods: add, add from text, and get and set both by name and by index.
// Absent is what a get returns when nothing is found. Start is what a new attribute holds until
// its text is parsed: addStringAsInt with L"12" creates a 0, and setString then makes it 12.
// Setting an attribute that exists keeps its kind, so a float 2.7 set on a CIntAttribute is stored
// as 2, and a get converts in the same way.
VANTRY_ATTRIBUTES_BLOCK_IMPL(Int, s32, s32, CIntAttribute, setInt, getInt, 0, 0)
VANTRY_ATTRIBUTES_BLOCK_IMPL(Float, f32, f32, CFloatAttribute, setFloat, getFloat, 0.0f, 0.0f)
VANTRY_ATTRIBUTES_BLOCK_IMPL(Bool, bool, bool, CBoolAttribute, setBool, getBool, false, false)
VANTRY_ATTRIBUTES_BLOCK_IMPL(Color, video::SColor, video::SColor, CColorAttribute, setColor,
                             getColor, video::SColor(0, 0, 0, 0), video::SColor(0, 0, 0, 0))
VANTRY_ATTRIBUTES_BLOCK_IMPL(Colorf, video::SColorf, video::SColorf, CColorfAttribute, setColor,
                             getColorf, video::SColorf(0, 0, 0, 1), video::SColorf(0, 0, 0, 1))
VANTRY_ATTRIBUTES_BLOCK_IMPL(Vector2di, core::vector2di, const core::vector2di&,
                             CVector2DIAttribute, setVector2di, getVector2di, core::vector2di(),
                             core::vector2di())
VANTRY_ATTRIBUTES_BLOCK_IMPL(Vector3di, core::vector3di, const core::vector3di&,
                             CVector3DIAttribute, setVector3di, getVector3di, core::vector3di(),
                             core::vector3di())
VANTRY_ATTRIBUTES_BLOCK_IMPL(Vector4di, core::vector4di, const core::vector4di&,
                             CVector4DIAttribute, setVector4di, getVector4di, core::vector4di(),
                             core::vector4di())
VANTRY_ATTRIBUTES_BLOCK_IMPL(Vector2d, core::vector2df, const core::vector2df&, CVector2DAttribute,
                             setVector2d, getVector2d, core::vector2df(), core::vector2df())
VANTRY_ATTRIBUTES_BLOCK_IMPL(Vector3d, core::vector3df, const core::vector3df&, CVector3DAttribute,
                             setVector3d, getVector3d, core::vector3df(), core::vector3df())
VANTRY_ATTRIBUTES_BLOCK_IMPL(Vector4d, core::vector4df, const core::vector4df&, CVector4DAttribute,
                             setVector4d, getVector4d, core::vector4df(), core::vector4df())
VANTRY_ATTRIBUTES_BLOCK_IMPL(Position2d, core::position2di, core::position2di,
                             CPosition2DAttribute, setPosition, getPosition, core::position2di(),
                             core::position2di())
VANTRY_ATTRIBUTES_BLOCK_IMPL(Rect, core::recti, core::recti, CRectAttribute, setRect, getRect,
                             core::recti(), core::recti())
VANTRY_ATTRIBUTES_BLOCK_IMPL(Matrix, core::matrix4, const core::matrix4&, CMatrixAttribute,
                             setMatrix, getMatrix, core::matrix4(), core::matrix4())
VANTRY_ATTRIBUTES_BLOCK_IMPL(Quaternion, core::quaternion, core::quaternion, CQuaternionAttribute,
                             setQuaternion, getQuaternion, AbsentQuaternion, core::quaternion())
VANTRY_ATTRIBUTES_BLOCK_IMPL(Box3d, core::aabbox3df, core::aabbox3df, CBBoxAttribute, setBBox,
                             getBBox, AbsentBox, core::aabbox3df())
VANTRY_ATTRIBUTES_BLOCK_IMPL(Plane3d, core::plane3df, core::plane3df, CPlaneAttribute, setPlane,
                             getPlane, core::plane3df(), core::plane3df())
VANTRY_ATTRIBUTES_BLOCK_IMPL(Triangle3d, core::triangle3df, core::triangle3df, CTriangleAttribute,
                             setTriangle, getTriangle, core::triangle3df(), core::triangle3df())
VANTRY_ATTRIBUTES_BLOCK_IMPL(Line2d, core::line2df, core::line2df, CLine2dAttribute, setLine2d,
                             getLine2d, AbsentLine2d, core::line2df())
VANTRY_ATTRIBUTES_BLOCK_IMPL(Line3d, core::line3df, core::line3df, CLine3dAttribute, setLine3d,
                             getLine3d, AbsentLine3d, core::line3df())
VANTRY_ATTRIBUTES_BLOCK_IMPL(UserPointer, void*, void*, CUserPointerAttribute, setUserPointer,
                             getUserPointer, nullptr, nullptr)

// ---- Texts ---------------------------------------------------------------------------------

namespace {

// The setters by name with a text: set, remove (null text), or append a new string attribute.
template <class Char>
void setTextByName(CAttributes& set, CAttributes::attribute_list& list, const char* name,
                   const Char* value)
{
    // The index comes from the current group of set, so list must be that group's list. A null
    // value for a name that does not exist changes nothing.
    const s32 index = set.findAttribute(name);
    if (index >= 0 && value) {
        // The attribute keeps its kind and parses the text itself: "7" set on a CIntAttribute
        // stores the number 7.
        list[std::size_t(index)]->setString(value);
    } else if (index >= 0) {
        // The reference is given up before the erase, which would lose the pointer. The attributes
        // behind it then move down by one, so indexes taken earlier no longer fit.
        list[std::size_t(index)]->drop();
        list.erase(list.begin() + index);
    } else if (value) {
        // The character type picks the constructor, so the first text decides whether the
        // attribute is narrow or wide from then on.
        list.push_back(new CStringAttribute(name, value, false));
    }
}

// Serves narrow and wide text. targetSize counts characters with the terminator, not bytes, so a
// wide buffer of 8 takes 7 characters of text.
template <class String, class Char>
void copyBounded(const String& text, Char* target, u32 targetSize)
{
    // A size of 0 must stop here: targetSize - 1 is unsigned and would wrap to 4294967295.
    if (!target || targetSize == 0)
        return;
    const std::size_t n = text.size() < targetSize - 1 ? text.size() : targetSize - 1;
    std::copy(text.begin(), text.begin() + long(n), target);
    target[n] = 0;
}

} // namespace

// A null value adds an attribute with the empty text, whereas setAttribute with a name and a null
// value removes one.
void CAttributes::addString(const char* attributeName, const char* value, bool CreationFlag)
{
    append(new CStringAttribute(attributeName, value, CreationFlag));
}

void CAttributes::setAttribute(const char* attributeName, const char* value)
{
    setTextByName(*this, *CurrentAttributes, attributeName, value);
}

// Works for other kinds too, through their own conversion: a float attribute of 0.5 gives "0.5".
// An absent name gives the same empty text as an empty string; existsAttribute tells the two
// apart.
core::stringc CAttributes::getString(const char* attributeName)
{
    IAttribute* a = getAttributeP(attributeName);
    return a ? a->getString() : core::stringc();
}

// An absent name still writes the terminator, so the target holds the empty text and not its old
// content.
void CAttributes::getString(const char* attributeName, char* target, u32 targetSize)
{
    copyBounded(getString(attributeName), target, targetSize);
}

core::stringc CAttributes::getString(s32 index)
{
    IAttribute* a = attributeAt(index);
    return a ? a->getString() : core::stringc();
}

// Null is stored as the empty text here. Unlike the setter by name this never removes the
// attribute, so the indexes of the others stay as they are.
void CAttributes::setAttribute(s32 index, const char* value)
{
    if (IAttribute* a = attributeAt(index))
        a->setString(value ? value : "");
}

void CAttributes::addString(const char* attributeName, const wchar_t* value, bool CreationFlag)
{
    append(new CStringAttribute(attributeName, value, CreationFlag));
}

void CAttributes::setAttribute(const char* attributeName, const wchar_t* value)
{
    setTextByName(*this, *CurrentAttributes, attributeName, value);
}

// The wide answer comes from the attribute itself, so text stored wide is returned without a
// detour through narrow characters.
core::stringw CAttributes::getStringW(const char* attributeName)
{
    IAttribute* a = getAttributeP(attributeName);
    return a ? a->getStringW() : core::stringw();
}

void CAttributes::getStringW(const char* attributeName, wchar_t* target, u32 targetSize)
{
    copyBounded(getStringW(attributeName), target, targetSize);
}

core::stringw CAttributes::getStringW(s32 index)
{
    IAttribute* a = attributeAt(index);
    return a ? a->getStringW() : core::stringw();
}

// As in the narrow form, null empties the text and keeps the attribute in its place.
void CAttributes::setAttribute(s32 index, const wchar_t* value)
{
    if (IAttribute* a = attributeAt(index))
        a->setString(value ? value : L"");
}

// ---- Bytes ---------------------------------------------------------------------------------

void CAttributes::addBinary(const char* attributeName, const void* data, s32 dataSizeInBytes,
                            bool CreationFlag)
{
    // The bytes are kept as hexadecimal text, two characters for each byte, so getString on this
    // attribute returns those digits: the bytes 0x01 0xff read "01ff".
    append(new CBinaryAttribute(attributeName, data, dataSizeInBytes, CreationFlag));
}

void CAttributes::addStringAsBinary(const char* attributeName, const wchar_t* text,
                                    bool CreationFlag)
{
    // Starts with no bytes; the text set below is taken as the hexadecimal digits themselves, so
    // L"2f" stands for the single byte 0x2f.
    IAttribute* a = new CBinaryAttribute(attributeName, nullptr, 0, CreationFlag);
    append(a);
    a->setString(text);
}

// An attribute that exists gets the bytes through its own setBinary and keeps its kind; only a
// missing name makes a CBinaryAttribute.
void CAttributes::setAttribute(const char* attributeName, const void* data, s32 dataSizeInBytes)
{
    if (IAttribute* a = getAttributeP(attributeName))
        a->setBinary(data, dataSizeInBytes);
    else
        append(new CBinaryAttribute(attributeName, data, dataSizeInBytes, false));
}

// An absent name leaves outData untouched, while a binary attribute shorter than maxSizeInBytes
// fills the rest with zeros. A caller that reads the buffer in either case must set it beforehand.
void CAttributes::getBinaryData(const char* attributeName, void* outData, s32 maxSizeInBytes)
{
    if (IAttribute* a = getAttributeP(attributeName))
        a->getBinary(outData, maxSizeInBytes);
}

void CAttributes::getBinaryData(s32 index, void* outData, s32 maxSizeInBytes)
{
    if (IAttribute* a = attributeAt(index))
        a->getBinary(outData, maxSizeInBytes);
}

void CAttributes::setAttribute(s32 index, const void* data, s32 dataSizeInBytes)
{
    if (IAttribute* a = attributeAt(index))
        a->setBinary(data, dataSizeInBytes);
}

// ---- String arrays -------------------------------------------------------------------------

void CAttributes::addArray(const char* attributeName, const stringw_array& value,
                           bool CreationFlag)
{
    append(new CStringWArrayAttribute(attributeName, value, CreationFlag));
}

void CAttributes::setAttribute(const char* attributeName, const stringw_array& value)
{
    if (IAttribute* a = getAttributeP(attributeName))
        a->setArray(value);
    else
        append(new CStringWArrayAttribute(attributeName, value, false));
}

// An absent name gives an empty array, the same answer as an attribute that holds no strings.
stringw_array CAttributes::getArray(const char* attributeName)
{
    IAttribute* a = getAttributeP(attributeName);
    return a ? a->getArray() : stringw_array();
}

stringw_array CAttributes::getArray(s32 index)
{
    IAttribute* a = attributeAt(index);
    return a ? a->getArray() : stringw_array();
}

void CAttributes::setAttribute(s32 index, const stringw_array& value)
{
    if (IAttribute* a = attributeAt(index))
        a->setArray(value);
}

// ---- Enumerations --------------------------------------------------------------------------

namespace {

// Searches the caller's list, which must end with a null pointer, and needs an exact match.
// CEnumAttribute::getInt differs: it searches the attribute's own literals and ignores letter
// case, so the value "Linear" matches "linear" there but gives -1 here.
s32 literalIndex(IAttribute* a, const char* const* literals)
{
    // Tested first because strcmp needs two real texts; an absent attribute and a null list also
    // end as -1.
    if (!a || !literals || !a->getEnum())
        return -1;
    const char* text = a->getEnum();
    for (s32 i = 0; literals[i]; ++i)
        if (std::strcmp(literals[i], text) == 0)
            return i;
    return -1;
}

// EnumLiterals exists in CEnumAttribute alone, so the type must be checked before the cast. For
// another kind or an absent attribute out keeps what it held; otherwise its content is replaced.
void copyLiterals(IAttribute* a, stringc_array& out)
{
    if (a && a->getType() == EAT_ENUM)
        out = static_cast<CEnumAttribute*>(a)->EnumLiterals;
}

} // namespace

void CAttributes::addEnum(const char* attributeName, const char* enumValue,
                          const char* const* enumerationLiterals, bool CreationFlag)
{
    append(new CEnumAttribute(attributeName, enumValue, enumerationLiterals, CreationFlag));
}

void CAttributes::addEnum(const char* attributeName, s32 enumValue,
                          const char* const* enumerationLiterals, bool CreationFlag)
{
    // The literals must be in place before an index can be turned into a text, so the attribute
    // starts with an empty value.
    addEnum(attributeName, "", enumerationLiterals, CreationFlag);
    // Relies on append having put the new attribute last in the current group. With the literals
    // "off" and "on", 1 stores "on" and 5 stores the empty text.
    CurrentAttributes->back()->setInt(enumValue);
}

// On an enumeration that exists, the given literals are added behind those it already has; a null
// list changes the value alone.
void CAttributes::setAttribute(const char* attributeName, const char* enumValue,
                               const char* const* enumerationLiterals)
{
    if (IAttribute* a = getAttributeP(attributeName))
        a->setEnum(enumValue, enumerationLiterals);
    else
        append(new CEnumAttribute(attributeName, enumValue, enumerationLiterals, false));
}

// For an enumeration the pointer leads into the attribute's stored value, so copy the text if it
// must outlast the next change or the removal of the attribute. Null means that the name is
// absent.
const char* CAttributes::getEnum(const char* attributeName)
{
    IAttribute* a = getAttributeP(attributeName);
    return a ? a->getEnum() : nullptr;
}

// Returns a position in the list passed in, which may be ordered differently from the literals
// stored with the attribute.
s32 CAttributes::getEnum(const char* attributeName, const char* const* enumerationLiterals)
{
    return literalIndex(getAttributeP(attributeName), enumerationLiterals);
}

s32 CAttributes::getEnum(s32 index, const char* const* enumerationLiterals)
{
    return literalIndex(attributeAt(index), enumerationLiterals);
}

const char* CAttributes::getEnum(s32 index)
{
    IAttribute* a = attributeAt(index);
    return a ? a->getEnum() : nullptr;
}

// An absent name does not clear outLiterals, so pass an empty array if old content would be
// mistaken for an answer.
void CAttributes::getAttributeEnumerationLiteralsOfEnumeration(const char* attributeName,
                                                               stringc_array& outLiterals)
{
    copyLiterals(getAttributeP(attributeName), outLiterals);
}

void CAttributes::getAttributeEnumerationLiteralsOfEnumeration(s32 index,
                                                               stringc_array& outLiterals)
{
    copyLiterals(attributeAt(index), outLiterals);
}

// Never creates an attribute: with no name to give it, an index out of range is ignored.
void CAttributes::setAttribute(s32 index, const char* enumValue,
                               const char* const* enumerationLiterals)
{
    if (IAttribute* a = attributeAt(index))
        a->setEnum(enumValue, enumerationLiterals);
}

} // namespace io
} // namespace vantry
