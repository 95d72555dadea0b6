// The environment's fonts, sprite banks and skins.
#include "engine/core/os.h"
#include "engine/gui/BuiltInFont.h"
#include "engine/gui/CGUIEnvironment.h"
#include "engine/gui/CGUIFont.h"
#include "engine/gui/CGUISkin.h"
#include "engine/gui/CGUISpriteBank.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IXMLReader.h"
#include "engine/video/IVideoDriver.h"

#include <cwchar>

namespace vantry {
namespace gui {

namespace {

// Forces texture uploads on bind while set; the built-in font is made without it.
const u32 ForceUploadOption = 0x2000;

core::stringc lowerKey(const char* name)
{
    core::stringc key(name ? name : "");
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

} // namespace

IGUIFont* CGUIEnvironment::getBuiltInFont() const
{
    return Fonts.empty() ? nullptr : Fonts[0].Font;
}

void CGUIEnvironment::loadBuiltInFont()
{
    bool restoreForceUpload = false;
    if (Driver && Driver->getOption(ForceUploadOption)) {
        Driver->setOption(ForceUploadOption, false);
        restoreForceUpload = true;
    }
    io::IReadFile* file =
        FileSystem ? FileSystem->createMemoryReadFile(const_cast<u8*>(BuiltInFontData),
                                                      s32(BuiltInFontDataSize), "#DefaultFont",
                                                      false)
                   : nullptr;
    CGUIFont* font = new CGUIFont(this, "#DefaultFont");
    if (!file || !font->load(file)) {
        os::Printer::log("Error: Could not load built-in Font. Did you compile without the BMP "
                         "loader?",
                         ELL_ERROR);
        dropFailedFont(font);
    } else {
        SFont entry;
        entry.Name = "#DefaultFont";
        entry.Font = font;
        Fonts.push_back(entry);
    }
    if (file)
        file->drop();
    if (restoreForceUpload)
        Driver->setOption(ForceUploadOption, true);
}

IGUIFont* CGUIEnvironment::getFont(const char* filename)
{
    const core::stringc key = lowerKey(filename);
    for (const SFont& f : Fonts)
        if (f.Name == key)
            return f.Font;

    // The registry key is lowercased; files are opened by the name as given.
    const char* name = filename ? filename : "";
    if (!FileSystem || !FileSystem->existFile(name)) {
        os::Printer::log("Could not load font because the file does not exist", key.c_str(),
                         ELL_ERROR);
        return nullptr;
    }

    IGUIFont* result = nullptr;
    io::IXMLReader* xml = FileSystem->createXMLReader(name);
    if (xml) {
        enum { Neither, Bitmap, Vector } kind = Neither;
        while (xml->read()) {
            if (xml->getNodeType() == io::EXNT_ELEMENT &&
                std::wcscmp(xml->getNodeName(), L"font") == 0) {
                const wchar_t* type = xml->getAttributeValue(L"type");
                if (type && std::wcscmp(type, L"vector") == 0)
                    kind = Vector;
                else if (type && std::wcscmp(type, L"bitmap") == 0)
                    kind = Bitmap;
                // The reader stays on the font element, so that the description's first
                // element after it is not passed over.
                break;
            }
        }
        if (kind == Bitmap) {
            // Texture names in the description are relative to the font's folder: they are
            // joined to it, the process's working directory is never changed.
            CGUIFont* font = new CGUIFont(this, name);
            const core::stringc folder = FileSystem->getFileDir(core::stringc(name));
            const bool inFolder = folder != name && folder != ".";
            if (font->load(xml, inFolder ? folder.c_str() : "")) {
                result = font;
            } else {
                dropFailedFont(font);
            }
        } else if (kind == Vector) {
            os::Printer::log("Unable to load font, XML vector fonts are not supported yet",
                             key.c_str(), ELL_ERROR);
        }
        xml->drop();
    }
    if (!result) {
        CGUIFont* font = new CGUIFont(this, name);
        if (!font->load(name)) {
            dropFailedFont(font);
            return nullptr;
        }
        result = font;
    }
    SFont entry;
    entry.Name = key;
    entry.Font = result;
    Fonts.push_back(entry);
    return result;
}

IGUISpriteBank* CGUIEnvironment::getSpriteBank(const char* filename)
{
    const core::stringc key = lowerKey(filename);
    for (const SSpriteBank& b : Banks)
        if (b.Name == key)
            return b.Bank;
    if (!FileSystem || !FileSystem->existFile(key.c_str()))
        os::Printer::log("Could not load sprite bank because the file does not exist",
                         filename ? filename : "", ELL_ERROR);
    return nullptr;
}

IGUISpriteBank* CGUIEnvironment::addEmptySpriteBank(const char* name)
{
    const core::stringc n(name ? name : "");
    for (const SSpriteBank& b : Banks)
        if (b.Name == n)
            return nullptr;
    SSpriteBank entry;
    entry.Name = n;
    entry.Bank = new CGUISpriteBank(this);
    Banks.push_back(entry);
    return entry.Bank;
}

// A font that failed to load takes the sprite bank it registered under its name with it, so a
// later attempt under that name can succeed. A bank registered under the name before (by
// addEmptySpriteBank, which then gave the font none) is someone else's and stays.
void CGUIEnvironment::dropFailedFont(CGUIFont* font)
{
    IGUISpriteBank* own = font->getSpriteBank();
    font->drop();
    if (!own)
        return;
    for (auto it = Banks.begin(); it != Banks.end(); ++it) {
        if (it->Bank == own) {
            it->Bank->drop();
            Banks.erase(it);
            return;
        }
    }
}

IGUISkin* CGUIEnvironment::createSkin(EGUI_SKIN_TYPE type)
{
    CGUISkin* skin = new CGUISkin(type, Driver);
    IGUIFont* font = getBuiltInFont();
    skin->setFont(font, EGDF_DEFAULT);
    if (font && font->getType() == EGFT_BITMAP)
        skin->setSpriteBank(static_cast<IGUIFontBitmap*>(font)->getSpriteBank());
    else
        skin->setSpriteBank(nullptr);
    return skin;
}

} // namespace gui
} // namespace vantry
