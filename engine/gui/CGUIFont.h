// CGUIFont: the GUI's bitmap font. Every glyph is a one-frame sprite in the font's sprite bank
// with a leading and a trailing space. It loads from an image whose glyph boxes are marked by
// corner pixels, or from an XML description naming texture files and glyph rectangles.
#pragma once

#include "engine/gui/IGUIFontBitmap.h"
#include "engine/io/IXMLReader.h"

#include <map>
#include <vector>

namespace vantry {
namespace io {
class IReadFile;
} // namespace io
namespace video {
class CImage;
class IVideoDriver;
} // namespace video

namespace gui {

class IGUIEnvironment;

class CGUIFont : public IGUIFontBitmap
{
public:
    struct SFontArea
    {
        s32 underhang = 0;
        s32 overhang = 0;
        s32 width = 0;
        u32 spriteno = 0;
    };

    // The largest texture number an XML font may name.
    static const s32 MaxXMLTextureIndex = 255;

    CGUIFont(IGUIEnvironment* env, const char* filename);
    ~CGUIFont() override;

    bool load(const char* filename);
    bool load(io::IReadFile* file);
    // Relative texture names are joined to folder (which may be empty).
    bool load(io::IXMLReader* xml, const char* folder = "");

    void draw(const wchar_t* text, const core::rect<int>& position, video::SColor color,
              bool hcenter = false, bool vcenter = false,
              const core::rect<int>* clip = nullptr) override;
    void draw(const char*, const core::rect<int>&, video::SColor, bool, bool,
              const core::rect<int>*) override
    {
    }
    void drawInTexture(const wchar_t*, const intrusive_ptr<video::ITexture>&,
                       const core::rect<int>&, video::SColor, bool, bool) override
    {
    }
    void drawInTexture(const char*, const intrusive_ptr<video::ITexture>&,
                       const core::rect<int>&, video::SColor, bool, bool) override
    {
    }
    core::dimension2d<int> getDimension(const wchar_t* text) const override;
    core::dimension2d<int> getDimension(const char*) const override
    {
        return core::dimension2d<int>(0, 0);
    }
    s32 getCharacterFromPos(const wchar_t* text, s32 pixelX) const override;
    void setKerningWidth(s32 kerning) override { GlobalKerningWidth = kerning; }
    void setKerningHeight(s32 kerning) override { GlobalKerningHeight = kerning; }
    void setBorder(u32, video::SColor) override {}
    s32 getKerningWidth(const wchar_t* thisLetter = nullptr,
                        const wchar_t* previousLetter = nullptr) const override;
    s32 getKerningHeight() const override { return GlobalKerningHeight; }
    void setTracking(s32) override {}
    s32 getTracking() const override { return 0; }
    IGUISpriteBank* getSpriteBank() const override { return SpriteBank; }
    u32 getSpriteNoFromChar(const wchar_t* c) const override;

    s32 getAreaFromCharacter(wchar_t c) const;
    void setMaxHeight();
    s32 getMaxHeight() const { return MaxHeight; }
    const std::vector<SFontArea>& getAreas() const { return Areas; }
    u32 getMappedCharacterCount() const { return u32(CharacterMap.size()); }

    bool loadTexture(const intrusive_ptr<video::CImage>& image, const char* name);
    void readPositions16bit(const intrusive_ptr<video::CImage>& image, s32& lowerRightPositions);
    void readPositions32bit(const intrusive_ptr<video::CImage>& image, s32& lowerRightPositions);

private:
    // Records a glyph whose lower-right corner closes rectangle k.
    void addScannedGlyph(s32 k, s32 x, s32 y);

    std::vector<SFontArea> Areas;
    std::map<u32, s32> CharacterMap;
    video::IVideoDriver* Driver = nullptr;
    IGUISpriteBank* SpriteBank = nullptr;
    IGUIEnvironment* Environment = nullptr;
    s32 WrongCharacter = 0;
    s32 MaxHeight = 0;
    s32 GlobalKerningWidth = 0;
    s32 GlobalKerningHeight = 0;
};

} // namespace gui
} // namespace vantry
