#include "engine/gui/CGUIFont.h"

#include "engine/core/os.h"
#include "engine/gui/GUIMath.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUISpriteBank.h"
#include "engine/gui/ScopedOptionOff.h"
#include "engine/io/ArchiveNames.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CImage.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

#include <cstring>
#include <cwchar>

namespace vantry {
namespace gui {

namespace {

// Glyph edges stay sharp only if texels are not blended with their neighbours. A null texture is
// accepted, because both loaders call this before they know whether a texture was made.
void setNearest(const intrusive_ptr<video::ITexture>& t)
{
    if (!t)
        return;
    t->setMinFilter(video::ETFT_NEAREST);
    t->setMagFilter(video::ETFT_NEAREST);
}

const char* const NoCornersMessage =
    "Either no upper or lower corner pixels in the font file. If this font was made using the "
    "newly font tool, please load the XML file instead. If not, the font may be corrupted.";

// Reads an unsigned decimal run; no digits gives 0. The value stops at MAX_GUI_EXTENT, so a
// long run from a file neither wraps nor makes the glyph's width overflow.
const wchar_t* readNumber(const wchar_t* p, s32& out)
{
    s32 v = 0;
    while (*p >= L'0' && *p <= L'9') {
        v = v * 10 + s32(*p - L'0');
        if (v > MAX_GUI_EXTENT)
            v = MAX_GUI_EXTENT;
        ++p;
    }
    out = v;
    return p;
}

const wchar_t* skipSeparators(const wchar_t* p)
{
    while (*p == L' ' || *p == L',')
        ++p;
    return p;
}

} // namespace

// Without an environment, Driver and SpriteBank stay null, and the load methods refuse to run. The
// font takes its own reference to each of the two and gives it back in the destructor; Environment
// is kept as a plain pointer.
CGUIFont::CGUIFont(IGUIEnvironment* env, const char* filename) : Environment(env)
{
    if (Environment) {
        Driver = Environment->getVideoDriver();
        SpriteBank = Environment->addEmptySpriteBank(filename);
        if (SpriteBank)
            SpriteBank->grab();
    }
    if (Driver)
        Driver->grab();
}

CGUIFont::~CGUIFont()
{
    if (Driver)
        Driver->drop();
    if (SpriteBank)
        SpriteBank->drop();
}

// The file name is used twice: to read the image and as the name under which loadTexture registers
// the texture.
bool CGUIFont::load(const char* filename)
{
    if (!Driver)
        return false;
    return loadTexture(Driver->getTextureManager()->createImageFromFile(filename), filename);
}

bool CGUIFont::load(io::IReadFile* file)
{
    if (!Driver || !file)
        return false;
    return loadTexture(Driver->getTextureManager()->createImageFromFile(file),
                       file->getFileName());
}

bool CGUIFont::load(io::IXMLReader* xml, const char* folder)
{
    if (!SpriteBank || !xml)
        return false;
    while (xml->read()) {
        if (xml->getNodeType() != io::EXNT_ELEMENT)
            continue;
        const wchar_t* nodeName = xml->getNodeName();
        if (std::wcscmp(nodeName, L"Texture") == 0) {
            const wchar_t* wname = xml->getAttributeValue(L"filename");
            core::stringc name;
            // Keeps the low byte of each wide character. The folder check further down must look
            // at this narrowed name, not the wide one: character 0x12F becomes 0x2F, which is a
            // slash.
            for (const wchar_t* p = wname; p && *p; ++p)
                name += char(*p & 0xFF);
            const s32 i = xml->getAttributeValueAsInt(L"index");
            const wchar_t* alpha = xml->getAttributeValue(L"hasAlpha");
            // A texture number beyond a small range would grow the bank's list without bound.
            if (i < 0 || i > MaxXMLTextureIndex) {
                os::Printer::log("Font texture index out of range, aborting", ELL_ERROR);
                return false;
            }
            // Texture names from a font file stay inside the data folder.
            if (!io::archive::isConfinedRelativePath(name.c_str())) {
                os::Printer::log("Font texture name leaves the data folder, aborting",
                                 name.c_str(), ELL_ERROR);
                return false;
            }
            // The folder is joined after the check, so the check applies to the name from the font
            // file alone. A slash is added only when the folder is not empty and lacks one.
            core::stringc path = folder ? folder : "";
            if (!path.empty() && path.back() != '/')
                path += '/';
            path += name;
            // Fills the bank with empty slots up to the wanted number, since setTexture needs an
            // existing slot. Index 2 in an empty bank creates slots 0, 1 and 2, which lets
            // textures arrive in any order.
            while (SpriteBank->getTextureCount() <= u32(i))
                SpriteBank->addTexture(intrusive_ptr<video::ITexture>());
            {
                // The inner block limits the mipmap change to the loading of this one texture.
                ScopedOptionOff mip(Driver, video::EDO_TEXTURE_MIPMAPS);
                intrusive_ptr<video::ITexture> t;
                if (Driver)
                    t = Driver->getTextureManager()->getTexture(path.c_str(), nullptr);
                setNearest(t);
                SpriteBank->setTexture(u32(i), t);
            }
            const intrusive_ptr<video::ITexture> t = SpriteBank->getTexture(u32(i));
            if (!t) {
                os::Printer::log("Unable to load all textures in the font, aborting", ELL_ERROR);
                return false;
            }
            // Only an explicit "false" asks for colour keying, with the pixel at (0, 0) giving the
            // key; a missing attribute leaves the texture as loaded.
            if (alpha && std::wcscmp(alpha, L"false") == 0)
                Driver->getTextureManager()->makeColorKeyTexture(t, core::position2d<int>(0, 0));
        } else if (std::wcscmp(nodeName, L"c") == 0) {
            const wchar_t* cv = xml->getAttributeValue(L"c");
            // Only the first character of the attribute counts; a missing attribute files the
            // glyph under code 0.
            const u32 ch = cv ? u32(cv[0]) : 0;
            core::rect<int> r(0, 0, 0, 0);
            const wchar_t* p = xml->getAttributeValue(L"r");
            if (p) {
                // The order is left, top, right, bottom: "3, 4, 11, 16" gives a glyph 8 wide and
                // 12 high. Without the attribute the rectangle stays empty.
                p = skipSeparators(readNumber(p, r.UpperLeftCorner.X));
                p = skipSeparators(readNumber(p, r.UpperLeftCorner.Y));
                p = skipSeparators(readNumber(p, r.LowerRightCorner.X));
                readNumber(p, r.LowerRightCorner.Y);
            }
            SFontArea a;
            // Hangs from the file are bounded like the rectangle, so the sums over a line stay
            // inside int.
            a.underhang = boundedExtent(xml->getAttributeValueAsInt(L"u"));
            a.overhang = boundedExtent(xml->getAttributeValueAsInt(L"o"));
            const s32 texno = xml->getAttributeValueAsInt(L"i");
            // The first entry for a character wins. A repeated one still adds its rectangle,
            // sprite and area, but the map keeps pointing at the earlier area.
            if (CharacterMap.find(ch) == CharacterMap.end())
                CharacterMap[ch] = s32(Areas.size());
            std::vector<core::rect<int>>& rects = SpriteBank->getPositions();
            std::vector<SGUISprite>& sprites = SpriteBank->getSprites();
            SGUISprite s;
            SGUISpriteFrame f;
            f.textureNumber = u32(texno);
            // Each index is the list's size before the push, so it names the element about to be
            // added. Moving a push above the line that reads the size would shift the link by one.
            f.rectNumber = u32(rects.size());
            s.Frames.push_back(f);
            s.frameTime = 0;
            rects.push_back(r);
            a.spriteno = u32(sprites.size());
            a.width = r.getWidth();
            sprites.push_back(s);
            Areas.push_back(a);
        }
    }
    // Characters the font lacks are shown as a space. If there is no space glyph, WrongCharacter
    // keeps its earlier value, which starts as area 0.
    auto space = CharacterMap.find(u32(L' '));
    if (space != CharacterMap.end())
        WrongCharacter = space->second;
    setMaxHeight();
    return true;
}

// Takes the tallest rectangle in the bank, or 0 when there is none. It has to run again after
// glyphs are added, because getDimension uses the stored value for every line.
void CGUIFont::setMaxHeight()
{
    MaxHeight = 0;
    if (!SpriteBank)
        return;
    for (const core::rect<int>& r : SpriteBank->getPositions())
        if (r.getHeight() > MaxHeight)
            MaxHeight = r.getHeight();
}

// Upper and lower corners are paired by their order in the scan: the k-th lower corner closes the
// k-th rectangle. The same k numbers the rectangle, the sprite and the area, so the scan relies on
// a bank and an Areas list that were empty at the start. Codes begin at the space: k = 0 is code
// 32 and k = 33 is code 65, the letter A.
void CGUIFont::addScannedGlyph(s32 k, s32 x, s32 y)
{
    std::vector<core::rect<int>>& rects = SpriteBank->getPositions();
    rects[std::size_t(k)].LowerRightCorner = core::position2d<int>(x, y);
    SGUISprite s;
    SGUISpriteFrame f;
    f.textureNumber = 0;
    f.rectNumber = u32(k);
    s.Frames.push_back(f);
    s.frameTime = 0;
    SpriteBank->getSprites().push_back(s);
    SFontArea a;
    a.underhang = 0;
    a.overhang = 0;
    a.width = rects[std::size_t(k)].getWidth();
    a.spriteno = u32(k);
    Areas.push_back(a);
    CharacterMap[u32(k + 32)] = k;
}

// Scans row by row, left to right. An upper corner opens a rectangle, a lower corner closes the
// oldest open one, and marks and background are overwritten with 0 so they do not show in the
// texture. The pixels of the given image are changed in place.
void CGUIFont::readPositions32bit(const intrusive_ptr<video::CImage>& image,
                                  s32& lowerRightPositions)
{
    u8* data = image ? image->getData() : nullptr;
    if (!data) {
        os::Printer::log("Could not lock texture while preparing texture for a font.", ELL_ERROR);
        return;
    }
    const core::dimension2d<int> size = image->getDimension();
    // The three colour-defining pixels must exist.
    if (size.Width < 3 || size.Height < 1)
        return;
    const u32 pitch = image->getPitch();
    // Rows are found through the pitch, which may be larger than the width times the pixel size.
    // With a pitch of 1024, pixel (3, 2) lies at byte 2 * 1024 + 3 * 4 = 2060. The copies through
    // memcpy avoid alignment and aliasing trouble.
    auto at = [&](s32 x, s32 y) { return data + std::size_t(y) * pitch + std::size_t(x) * 4; };
    auto get = [&](s32 x, s32 y) {
        u32 v;
        std::memcpy(&v, at(x, y), 4);
        return v;
    };
    auto put = [&](s32 x, s32 y, u32 v) { std::memcpy(at(x, y), &v, 4); };

    const u32 colorTopLeft = get(0, 0);
    const u32 colorLowerRight = get(1, 0);
    const u32 colorBackground = get(2, 0);
    // This pixel only shows the lower corner colour. It must become background before the scan, or
    // it would be taken for a real lower corner. Pixel (0, 0) is left alone because it is also the
    // first glyph's upper corner.
    put(1, 0, colorBackground);

    std::vector<core::rect<int>>& rects = SpriteBank->getPositions();
    for (s32 y = 0; y < size.Height; ++y) {
        for (s32 x = 0; x < size.Width; ++x) {
            const u32 c = get(x, y);
            if (c == colorTopLeft) {
                put(x, y, 0);
                rects.push_back(core::rect<int>(x, y, x, y));
            } else if (c == colorLowerRight) {
                // A lower corner with no rectangle to close means the marks do not match.
                // Resetting the count to 0 makes loadTexture reject the font, and leaving here
                // keeps addScannedGlyph from indexing past the list.
                if (std::size_t(lowerRightPositions) >= rects.size()) {
                    lowerRightPositions = 0;
                    return;
                }
                put(x, y, 0);
                addScannedGlyph(lowerRightPositions, x, y);
                ++lowerRightPositions;
            } else if (c == colorBackground) {
                put(x, y, 0);
            }
        }
    }
}

// The same scan as readPositions32bit, for pixels of two bytes.
void CGUIFont::readPositions16bit(const intrusive_ptr<video::CImage>& image,
                                  s32& lowerRightPositions)
{
    u8* data = image ? image->getData() : nullptr;
    if (!data) {
        os::Printer::log("Could not lock texture while preparing texture for a font.", ELL_ERROR);
        return;
    }
    const core::dimension2d<int> size = image->getDimension();
    if (size.Width < 3 || size.Height < 1)
        return;
    const u32 pitch = image->getPitch();
    auto at = [&](s32 x, s32 y) { return data + std::size_t(y) * pitch + std::size_t(x) * 2; };
    auto get = [&](s32 x, s32 y) {
        s16 v;
        std::memcpy(&v, at(x, y), 2);
        return v;
    };
    auto put = [&](s32 x, s32 y, s16 v) { std::memcpy(at(x, y), &v, 2); };

    // The lowest bit is the alpha bit in this format. It is set in the reference colour, and the
    // pixel is written back so that (0, 0) still equals that colour when the scan reaches it.
    const s16 colorTopLeft = s16(get(0, 0) | 1);
    put(0, 0, colorTopLeft);
    const s16 colorLowerRight = get(1, 0);
    const s16 colorBackground = get(2, 0);
    put(1, 0, colorBackground);

    std::vector<core::rect<int>>& rects = SpriteBank->getPositions();
    for (s32 y = 0; y < size.Height; ++y) {
        for (s32 x = 0; x < size.Width; ++x) {
            const s16 c = get(x, y);
            if (c == colorTopLeft) {
                put(x, y, 0);
                rects.push_back(core::rect<int>(x, y, x, y));
            } else if (c == colorLowerRight) {
                if (std::size_t(lowerRightPositions) >= rects.size()) {
                    lowerRightPositions = 0;
                    return;
                }
                put(x, y, 0);
                addScannedGlyph(lowerRightPositions, x, y);
                ++lowerRightPositions;
            } else if (c == colorBackground) {
                put(x, y, 0);
            }
        }
    }
}

// Scans first and uploads afterwards, because the texture must be made from pixels whose marks are
// already cleared.
bool CGUIFont::loadTexture(const intrusive_ptr<video::CImage>& image, const char* name)
{
    if (!image || !SpriteBank)
        return false;

    s32 lowerRightPositions = 0;
    intrusive_ptr<video::CImage> scanned;
    // The scan needs two or four bytes per pixel and an alpha channel, so formats without a
    // fitting layout are converted into a new image. The others are scanned directly, which alters
    // the caller's image.
    switch (image->getPixelFormat()) {
    case video::EPF_R5G6B5:
    case video::EPF_A1R5G5B5:
        scanned = new video::CImage(video::EPF_R5G5B5A1, image);
        readPositions16bit(scanned, lowerRightPositions);
        break;
    case video::EPF_R5G5B5A1:
        scanned = image;
        readPositions16bit(scanned, lowerRightPositions);
        break;
    case video::EPF_R8G8B8:
        scanned = new video::CImage(video::EPF_A8R8G8B8, image);
        readPositions32bit(scanned, lowerRightPositions);
        break;
    case video::EPF_A8R8G8B8:
    case video::EPF_B8G8R8A8:
    case video::EPF_R8G8B8A8:
        scanned = image;
        readPositions32bit(scanned, lowerRightPositions);
        break;
    default:
        os::Printer::log("CGUIFont::loadTexture : unsupported image type", ELL_ERROR);
        return false;
    }

    auto space = CharacterMap.find(u32(L' '));
    if (space != CharacterMap.end())
        WrongCharacter = space->second;

    const std::size_t spriteCount = SpriteBank->getSprites().size();
    // Only a missing set of corners fails the load. Unequal counts are logged and the font is
    // still used: 96 upper and 95 lower corners give 95 glyphs.
    if (lowerRightPositions == 0 || spriteCount == 0)
        os::Printer::log(NoCornersMessage, ELL_ERROR);
    else if (std::size_t(lowerRightPositions) != SpriteBank->getPositions().size())
        os::Printer::log("The amount of upper corner pixels and the lower corner pixels is not "
                         "equal, font file may be corrupted.",
                         ELL_ERROR);

    bool ok = false;
    if (spriteCount > 0 && lowerRightPositions > 0) {
        intrusive_ptr<video::ITexture> texture;
        if (Driver) {
            ScopedOptionOff mip(Driver, video::EDO_TEXTURE_MIPMAPS);
            texture = Driver->getTextureManager()->addTexture(name, scanned, true,
                                                              video::ETL_LINEAR);
        }
        setNearest(texture);
        // Scanned glyphs refer to texture number 0, so this must be the first texture in the bank.
        SpriteBank->addTexture(texture);
        ok = true;
    }
    setMaxHeight();
    return ok;
}

// The result may still lie outside Areas, for instance 0 in a font without glyphs, so callers
// check it before indexing.
s32 CGUIFont::getAreaFromCharacter(wchar_t c) const
{
    auto it = CharacterMap.find(u32(c));
    return it != CharacterMap.end() ? it->second : WrongCharacter;
}

u32 CGUIFont::getSpriteNoFromChar(const wchar_t* c) const
{
    if (!c)
        return 0;
    const s32 a = getAreaFromCharacter(*c);
    return (a >= 0 && std::size_t(a) < Areas.size()) ? Areas[std::size_t(a)].spriteno : 0;
}

// The width is that of the widest line, and the height is MaxHeight times the number of lines.
// With a MaxHeight of 12, "ab\ncd" is 24 high.
core::dimension2d<int> CGUIFont::getDimension(const wchar_t* text) const
{
    core::dimension2d<int> dim(0, 0);
    s32 line = 0;
    auto endLine = [&]() {
        if (line > dim.Width)
            dim.Width = line;
        dim.Height += MaxHeight;
        line = 0;
    };
    for (const wchar_t* p = text; p && *p; ++p) {
        if (*p == L'\r') {
            // Skips the second half of a "\r\n" pair, which would otherwise count as two line
            // breaks.
            if (p[1] == L'\n')
                ++p;
            endLine();
            continue;
        }
        if (*p == L'\n') {
            endLine();
            continue;
        }
        const s32 a = getAreaFromCharacter(*p);
        if (a >= 0 && std::size_t(a) < Areas.size()) {
            const SFontArea& area = Areas[std::size_t(a)];
            line += area.underhang + area.width + area.overhang;
        }
        line += GlobalKerningWidth;
    }
    // Closes the last line, which has no break after it. Null or empty text therefore measures 0
    // wide and one line high.
    endLine();
    return dim;
}

void CGUIFont::draw(const wchar_t* text, const core::rect<int>& position, video::SColor color,
                    bool hcenter, bool vcenter, const core::rect<int>* clip)
{
    if (!Driver || !SpriteBank || !text)
        return;
    core::position2d<int> offset = position.UpperLeftCorner;
    if (hcenter || vcenter || clip) {
        const core::dimension2d<int> d = getDimension(text);
        // The difference goes negative when the text is larger than the box, so the overflow is
        // shared by both sides: a text of 120 in a box of 100 starts 10 pixels to the left.
        if (hcenter)
            offset.X += (position.getWidth() - d.Width) >> 1;
        if (vcenter)
            offset.Y += (position.getHeight() - d.Height) >> 1;
    }
    for (const wchar_t* p = text; *p; ++p) {
        const s32 a = getAreaFromCharacter(*p);
        if (a < 0 || std::size_t(a) >= Areas.size())
            continue;
        const SFontArea& area = Areas[std::size_t(a)];
        // The leading space moves the pen before the glyph is drawn; width, trailing space and
        // kerning move it afterwards.
        offset.X += area.underhang;
        SpriteBank->draw2DSprite(area.spriteno, offset, clip, color, 0, 0, true, false);
        offset.X += area.width + area.overhang + GlobalKerningWidth;
    }
}

// Gives the first character whose right edge reaches pixelX. With two glyphs of 10 pixels, 10
// gives 0, 11 gives 1 and 21 gives -1; null or empty text also gives -1.
s32 CGUIFont::getCharacterFromPos(const wchar_t* text, s32 pixelX) const
{
    s32 x = 0;
    s32 idx = 0;
    for (const wchar_t* p = text; p && *p; ++p, ++idx) {
        const s32 a = getAreaFromCharacter(*p);
        if (a >= 0 && std::size_t(a) < Areas.size()) {
            const SFontArea& area = Areas[std::size_t(a)];
            x += area.underhang + area.width + area.overhang;
        }
        if (x >= pixelX)
            return idx;
    }
    return -1;
}

// Without letters this is just the global kerning. The previous letter is considered only when
// thisLetter is given too.
s32 CGUIFont::getKerningWidth(const wchar_t* thisLetter, const wchar_t* previousLetter) const
{
    s32 ret = GlobalKerningWidth;
    if (thisLetter) {
        const s32 a = getAreaFromCharacter(*thisLetter);
        if (a >= 0 && std::size_t(a) < Areas.size())
            ret += Areas[std::size_t(a)].overhang;
        if (previousLetter) {
            const s32 b = getAreaFromCharacter(*previousLetter);
            if (b >= 0 && std::size_t(b) < Areas.size())
                ret += Areas[std::size_t(b)].underhang;
        }
    }
    return ret;
}

} // namespace gui
} // namespace vantry
