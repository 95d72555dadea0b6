// XML font descriptions over arbitrary bytes: read into a bitmap font, which then measures and
// draws a text of every character it maps and some it does not.
#include "fuzz/FuzzTarget.h"
#include "fuzz/GUIFuzz.h"
#include "engine/gui/CGUIFont.h"
#include "engine/io/CMemoryReadFile.h"

#include <cstdint>
#include <vector>

OV_FUZZ_TARGET(fuzz_gui_font_xml)
{
    using namespace vantry;
    std::vector<uint8_t> copy(data, data + size);
    gui::CGUIEnvironment* env = fuzzing::freshEnvironment();
    io::IReadFile* file = io::createMemoryReadFile(copy.data(), long(size), "font.xml", false);
    io::IXMLReader* xml = env->getFileSystem()->createXMLReader(file);
    file->drop();
    if (xml) {
        gui::CGUIFont* font = new gui::CGUIFont(env, "fuzzfont");
        font->load(xml, "");
        const wchar_t text[] = {L'A', L' ', L'\r', L'\n', 0x4e00, L'z', 0};
        font->getDimension(text);
        font->getCharacterFromPos(text, 20);
        font->getKerningWidth(text, text + 1);
        font->getSpriteNoFromChar(text);
        font->draw(text, core::rect<int>(0, 0, 100, 20), video::SColor(255, 255, 255, 255), true,
                   true, nullptr);
        font->drop();
        xml->drop();
    }
    static_cast<gui::IGUIEnvironment*>(env)->drop();
    return 0;
}
