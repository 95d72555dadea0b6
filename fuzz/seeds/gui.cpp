// Seeds for the GUI fuzz targets: GUI files written by the environment's own writer (and the
// same text by hand in 8-bit, UTF-16 and UTF-32), XML font descriptions, and the built-in font
// image that tools/fontgen draws.
#include "engine/core/IDevice.h"
#include "engine/gui/BuiltInFont.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/io/CMemoryWriteFile.h"
#include "fuzz/seeds/SeedRegistry.h"

namespace {

std::string wide(const std::string& ascii, int bytes)
{
    std::string out = bytes == 2 ? std::string("\xff\xfe", 2) : std::string("\xff\xfe\0\0", 4);
    for (char c : ascii) {
        out += c;
        out += std::string(std::size_t(bytes - 1), '\0');
    }
    return out;
}

std::string savedGUI()
{
    using namespace vantry;
    IDevice* device = createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 16, false,
                                   false, false, nullptr);
    gui::IGUIEnvironment* env = device->getGUIEnvironment();
    for (const char* const* name = gui::GUIElementTypeNames; *name; ++name)
        env->addGUIElement(*name);
    env->addStaticText(L"text", core::rect<int>(1, 2, 30, 40), true, true)->setID(7);
    io::CMemoryWriteFile* out = new io::CMemoryWriteFile(0);
    env->saveGUI(out);
    std::string bytes(reinterpret_cast<const char*>(out->getBuffer()), out->getBufferSize());
    out->drop();
    device->drop();
    return bytes;
}

const char* const HandFile =
    "<?xml version=\"1.0\"?>\n<vantry_gui>\n<attributes><enum name=\"Skin\" value=\"ember\"/>"
    "</attributes>\n<element type=\"button\">\n<attributes>\n"
    "<string name=\"Caption\" value=\"ok\" />\n<rect name=\"Rect\" value=\"1, 2, 30, 40\" />\n"
    "<bool name=\"Visible\" value=\"true\" />\n</attributes>\n"
    "<element type=\"staticText\"><attributes><bool name=\"WordWrap\" value=\"true\"/>"
    "</attributes></element>\n</element>\n</vantry_gui>\n";

const ov::fuzz::SSeedWriter GUIFileSeeds("fuzz_gui_file", [](ov::fuzz::SeedSink& sink) {
    sink.add("saved", savedGUI());
    sink.add("hand_8bit", std::string(HandFile));
    sink.add("hand_utf16", wide(HandFile, 2));
    sink.add("hand_utf32", wide(HandFile, 4));
});

const char* const XMLFont =
    "<?xml version=\"1.0\"?>\n<font type=\"bitmap\">\n"
    "<Texture index=\"0\" filename=\"font.png\" hasAlpha=\"false\"/>\n"
    "<c c=\"A\" r=\"0,0,5,9\" u=\"1\" o=\"2\" i=\"0\"/>\n<c c=\" \" r=\"5, 0, 7, 9\" i=\"0\"/>\n"
    "<c c=\"A\" r=\"7,0,9,9\" i=\"3\"/>\n</font>\n";

const ov::fuzz::SSeedWriter XMLFontSeeds("fuzz_gui_font_xml", [](ov::fuzz::SeedSink& sink) {
    sink.add("bitmap", std::string(XMLFont));
    sink.add("bitmap_utf16", wide(XMLFont, 2));
});

const ov::fuzz::SSeedWriter ImageFontSeeds("fuzz_gui_font_image", [](ov::fuzz::SeedSink& sink) {
    sink.add("built_in", std::vector<unsigned char>(vantry::gui::BuiltInFontData,
                                                   vantry::gui::BuiltInFontData +
                                                       vantry::gui::BuiltInFontDataSize));
});

} // namespace
