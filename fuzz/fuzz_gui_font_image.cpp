// Image fonts over arbitrary bytes: the bytes go through the image loaders to the marker scan,
// and the font that results measures and draws a text.
#include "fuzz/FuzzTarget.h"
#include "fuzz/GUIFuzz.h"
#include "engine/gui/CGUIFont.h"
#include "engine/io/CMemoryReadFile.h"

#include <cstdint>
#include <vector>

OV_FUZZ_TARGET(fuzz_gui_font_image)
{
    using namespace vantry;
    std::vector<uint8_t> copy(data, data + size);
    gui::CGUIEnvironment* env = fuzzing::freshEnvironment();
    io::IReadFile* file = io::createMemoryReadFile(copy.data(), long(size), "font.bmp", false);
    gui::CGUIFont* font = new gui::CGUIFont(env, "fuzzimagefont");
    font->load(file);
    file->drop();
    const wchar_t text[] = {L'!', L' ', L'a', 0x100, 0};
    font->getDimension(text);
    font->getCharacterFromPos(text, 7);
    font->draw(text, core::rect<int>(0, 0, 50, 10), video::SColor(255, 255, 255, 255), false,
               false, nullptr);
    font->drop();
    static_cast<gui::IGUIEnvironment*>(env)->drop();
    return 0;
}
