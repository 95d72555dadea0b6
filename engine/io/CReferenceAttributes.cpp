/*
 * Implements the attribute kinds for textures and lights, and the part of the attribute set that
 * adds, changes and reads them. The set works through IAttribute pointers: the base getters and
 * setters here answer null or do nothing, and each kind overrides the pair for its own value. Both
 * kinds hold a counted reference to the value and one to the driver, and release the value first.
 * A texture converts to text and back through toString and fromString, while a light only gives
 * text. The macro near the end produces the same set methods for both kinds.
 */
#include "engine/io/CReferenceAttributes.h"

#include "engine/io/AttributeText.h"
#include "engine/io/CAttributes.h"
#include "engine/io/TextureReference.h"
#include "engine/video/CLight.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace io {

// The answer of a kind that holds no texture. Callers can ask without looking at getType first,
// but must expect null.
intrusive_ptr<video::ITexture> IAttribute::getTexture()
{
    return intrusive_ptr<video::ITexture>();
}

intrusive_ptr<video::CLight> IAttribute::getLight()
{
    return intrusive_ptr<video::CLight>();
}

// A kind that does not override this keeps its value: setting a texture on a light attribute, for
// example, changes nothing and reports nothing.
void IAttribute::setTexture(intrusive_ptr<video::ITexture>) {}

void IAttribute::setLight(intrusive_ptr<video::CLight>) {}

// The driver may be null; it is then not counted, and the text conversions are handed the null
// pointer as it is.
CTextureAttribute::CTextureAttribute(const char* name, intrusive_ptr<video::ITexture> value,
                                     video::IVideoDriver* driver, bool creationFlag)
    : IAttribute(name, creationFlag), Texture(value), Driver(driver)
{
    if (Driver)
        Driver->grab();
}

// The texture goes before the driver reference: a texture's release may still reach its driver.
CTextureAttribute::~CTextureAttribute()
{
    // Reset by hand because the member's own destructor runs only after this body, which would be
    // after the driver reference has been dropped.
    Texture.reset();
    if (Driver)
        Driver->drop();
}

intrusive_ptr<video::ITexture> CTextureAttribute::getTexture()
{
    // The caller gets a counted reference of its own, so the texture outlives a later setTexture
    // on this attribute for as long as the caller holds it.
    return Texture;
}

void CTextureAttribute::setTexture(intrusive_ptr<video::ITexture> texture)
{
    Texture = texture; // the new reference is taken before the old one goes
}

bool CTextureAttribute::getBool()
{
    return Texture != nullptr;
}

core::stringc CTextureAttribute::getString()
{
    return toString(Texture, Driver);
}

void CTextureAttribute::getString(char* target, u32 targetSize)
{
    // The temporary string lives until the call ends, which is long enough for the copy into
    // target.
    attributeText::copyBounded(getString(), target, targetSize);
}

core::stringw CTextureAttribute::getStringW()
{
    // With nothing held, the text conversion and its driver are not involved at all.
    if (!Texture)
        return core::stringw();
    const core::stringc narrow = getString();
    // Each char is widened on its own, without decoding, so a multi-byte sequence in a file name
    // does not become one wide character.
    return core::stringw(narrow.begin(), narrow.end());
}

// Null and empty text both clear the attribute. Any other text replaces the texture with whatever
// fromString gives, so a name that resolves to none also lets go of the texture held before.
void CTextureAttribute::setString(const char* text)
{
    setTexture(text && *text ? fromString(core::stringc(text), Driver)
                             : intrusive_ptr<video::ITexture>());
}

CLightAttribute::CLightAttribute(const char* name, intrusive_ptr<video::CLight> value,
                                 video::IVideoDriver* driver, bool creationFlag)
    : IAttribute(name, creationFlag), Light(value), Driver(driver)
{
    if (Driver)
        Driver->grab();
}

CLightAttribute::~CLightAttribute()
{
    // The same order as in the texture attribute: the value goes while the driver reference is
    // still held.
    Light.reset();
    if (Driver)
        Driver->drop();
}

intrusive_ptr<video::CLight> CLightAttribute::getLight()
{
    return Light;
}

void CLightAttribute::setLight(intrusive_ptr<video::CLight> light)
{
    Light = light;
}

bool CLightAttribute::getBool()
{
    return Light != nullptr;
}

// The word tells that a light is held, not which one, so a light cannot be restored from this
// text.
core::stringc CLightAttribute::getString()
{
    return Light ? core::stringc("light") : core::stringc();
}

void CLightAttribute::getString(char* target, u32 targetSize)
{
    attributeText::copyBounded(getString(), target, targetSize);
}

// Spelled out a second time as a wide literal; it has to stay the same word as in getString.
core::stringw CLightAttribute::getStringW()
{
    return Light ? core::stringw(L"light") : core::stringw();
}

// The texture and light blocks of the attribute set: their kinds get the set's driver.
#define VANTRY_REFERENCE_BLOCK_IMPL(Suffix, Value, Kind, Setter, Getter)                          \
    void CAttributes::add##Suffix(const char* attributeName, Value value, bool CreationFlag)       \
    {                                                                                             \
        append(new Kind(attributeName, value, Driver, CreationFlag));                             \
    }                                                                                             \
    void CAttributes::addStringAs##Suffix(const char* attributeName, const wchar_t* text,         \
                                          bool CreationFlag)                                      \
    {                                                                                             \
        IAttribute* attribute = new Kind(attributeName, Value(), Driver, CreationFlag);           \
        append(attribute);                                                                        \
        attribute->setString(text);                                                               \
    }                                                                                             \
    void CAttributes::setAttribute(const char* attributeName, Value value)                        \
    {                                                                                             \
        if (IAttribute* attribute = getAttributeP(attributeName))                                 \
            attribute->Setter(value);                                                             \
        else                                                                                      \
            append(new Kind(attributeName, value, Driver, false));                                \
    }                                                                                             \
    Value CAttributes::get##Suffix(const char* attributeName)                                     \
    {                                                                                             \
        IAttribute* attribute = getAttributeP(attributeName);                                     \
        return attribute ? attribute->Getter() : Value();                                         \
    }                                                                                             \
    Value CAttributes::get##Suffix(s32 index)                                                     \
    {                                                                                             \
        IAttribute* attribute = attributeAt(index);                                               \
        return attribute ? attribute->Getter() : Value();                                         \
    }                                                                                             \
    void CAttributes::setAttribute(s32 index, Value value)                                        \
    {                                                                                             \
        if (IAttribute* attribute = attributeAt(index))                                           \
            attribute->Setter(value);                                                             \
    }

// Setting by name changes an existing attribute through its virtual setter, so one of another kind
// that ignores the setter stays unchanged and is not replaced. An unknown name appends a new
// attribute with the creation flag off, whereas an index that finds nothing is ignored. Reading a
// missing attribute gives null. The text form appends an attribute with no value first and then
// sets its text, so append has to leave the pointer usable.
VANTRY_REFERENCE_BLOCK_IMPL(Texture, intrusive_ptr<video::ITexture>, CTextureAttribute,
                            setTexture, getTexture)
VANTRY_REFERENCE_BLOCK_IMPL(Light, intrusive_ptr<video::CLight>, CLightAttribute, setLight,
                            getLight)

#undef VANTRY_REFERENCE_BLOCK_IMPL

} // namespace io
} // namespace vantry
