// The two attribute kinds that hold counted engine objects: a texture (its text is the texture
// reference text "file;name") and a light (its text is "light" while one is held; a light is
// never made from text). Each holds one reference of its value and one of the driver the set
// hands on for the texture text conversions, so a set kept past its driver never reaches a
// destroyed one.
#pragma once

#include "engine/io/IAttribute.h"

namespace vantry {
namespace video {
class IVideoDriver;
} // namespace video

namespace io {

class CTextureAttribute : public IAttribute
{
public:
    CTextureAttribute(const char* name, intrusive_ptr<video::ITexture> value,
                      video::IVideoDriver* driver, bool creationFlag);
    ~CTextureAttribute() override;

    intrusive_ptr<video::ITexture> getTexture() override;
    void setTexture(intrusive_ptr<video::ITexture> texture) override;
    bool getBool() override;
    core::stringc getString() override;
    // The text with its terminator, cut to targetSize characters in all; the empty text when
    // nothing is held.
    virtual void getString(char* target, u32 targetSize);
    core::stringw getStringW() override;
    // The texture the text names (found or loaded by the driver's texture manager), or none.
    void setString(const char* text) override;
    using IAttribute::setString;
    E_ATTRIBUTE_TYPE getType() const override { return EAT_TEXTURE; }
    video::IVideoDriver* getVideoDriver() const { return Driver; }
    const wchar_t* getTypeString() const override { return L"texture"; }

private:
    intrusive_ptr<video::ITexture> Texture;
    video::IVideoDriver* Driver;
};

class CLightAttribute : public IAttribute
{
public:
    CLightAttribute(const char* name, intrusive_ptr<video::CLight> value,
                    video::IVideoDriver* driver, bool creationFlag);
    ~CLightAttribute() override;

    intrusive_ptr<video::CLight> getLight() override;
    void setLight(intrusive_ptr<video::CLight> light) override;
    bool getBool() override;
    core::stringc getString() override;
    // The text with its terminator, cut to targetSize characters in all; the empty text when
    // nothing is held.
    virtual void getString(char* target, u32 targetSize);
    core::stringw getStringW() override;
    void setString(const char*) override {}
    using IAttribute::setString;
    E_ATTRIBUTE_TYPE getType() const override { return EAT_LIGHT; }
    video::IVideoDriver* getVideoDriver() const { return Driver; }
    const wchar_t* getTypeString() const override { return L"light"; }

private:
    intrusive_ptr<video::CLight> Light;
    video::IVideoDriver* Driver;
};

} // namespace io
} // namespace vantry
