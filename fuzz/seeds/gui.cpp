// Seeds for the GUI fuzz targets: GUI files written by the environment's own writer (and the
// same text by hand in 8-bit, UTF-16 and UTF-32), XML font descriptions, and the built-in font
// image that tools/fontgen draws.
#include "engine/core/IDevice.h"
#include "engine/gui/BuiltInFont.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/io/CMemoryWriteFile.h"
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/imagefiles/ImageFileWriters.h"

namespace {

// Makes the inputs of three GUI fuzz targets: GUI files, XML fonts and font images. The saved
// functions each build a GUI on a null-driver device, save it to a memory file and return a copy
// of the bytes. The hand-written texts go in as they are or through wide, which puts a byte order
// mark in front and widens each character to two or four bytes. ImageFont32 draws its picture
// pixel by pixel and stores it as a BMP.
std::string wide(const std::string& ascii, int bytes)
{
    // The lengths are given because the UTF-32 mark contains zero bytes, at which a plain C string
    // would end. Any bytes value other than 2 gets the four-byte mark, so pass 2 or 4.
    std::string out = bytes == 2 ? std::string("\xff\xfe", 2) : std::string("\xff\xfe\0\0", 4);
    for (char c : ascii) {
        out += c;
        // The character is the low byte and zeros fill the rest: 'A' becomes 41 00 for 2 and 41 00
        // 00 00 for 4. This holds for ASCII alone, since the bytes of a longer UTF-8 sequence
        // would each turn into a character of their own.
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
    // The name list ends with a null pointer, which stops the loop.
    for (const char* const* name = gui::GUIElementTypeNames; *name; ++name)
        env->addGUIElement(*name);
    env->addStaticText(L"text", core::rect<int>(1, 2, 30, 40), true, true)->setID(7);
    io::CMemoryWriteFile* out = new io::CMemoryWriteFile(0);
    env->saveGUI(out);
    // Copies by length, so zero bytes in the data do not cut it short, and does so before the drop
    // below gives up the file that owns the buffer.
    std::string bytes(reinterpret_cast<const char*>(out->getBuffer()), out->getBufferSize());
    out->drop();
    // The environment was fetched from the device, not created here, so it gets no drop of its
    // own.
    device->drop();
    return bytes;
}

// Widgets with content: menu items with a sub-menu, tabs, a spin box range, edit box flags.
std::string savedWidgets()
{
    using namespace vantry;
    IDevice* device = createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 16, false,
                                   false, false, nullptr);
    gui::IGUIEnvironment* env = device->getGUIEnvironment();
    gui::IGUIContextMenu* bar = env->addMenu();
    // The last argument asks for a sub-menu. The getSubMenu(0) calls below depend on it, as this
    // is item 0.
    bar->addItem(L"File", 1, true, true);
    bar->getSubMenu(0)->addItem(L"Open", 2, true, false, true);
    bar->getSubMenu(0)->addSeparator();
    gui::IGUITabControl* tabs = env->addTabControl(core::rect<int>(10, 30, 300, 200));
    tabs->addTab(L"one");
    // The second tab is made inside the call and becomes the button's parent, so the file nests a
    // button in a tab in a tab control.
    env->addButton(core::rect<int>(5, 5, 50, 20), tabs->addTab(L"two"), 3, L"in tab");
    gui::IGUISpinBox* spin = env->addSpinBox(L"5", core::rect<int>(10, 210, 100, 230));
    spin->setRange(-10.f, 10.f);
    spin->setDecimalPlaces(2);
    gui::IGUIEditBox* edit = env->addEditBox(L"multi\nline", core::rect<int>(10, 240, 200, 300));
    edit->setMultiLine(true);
    edit->setWordWrap(true);
    // The text has 10 characters counting the line break, so the limit of 40 leaves it whole.
    edit->setMax(40);
    env->addEditBox(L"secret", core::rect<int>(10, 310, 200, 330))->setPasswordBox(true, L'#');
    io::CMemoryWriteFile* out = new io::CMemoryWriteFile(0);
    env->saveGUI(out);
    std::string bytes(reinterpret_cast<const char*>(out->getBuffer()), out->getBufferSize());
    out->drop();
    device->drop();
    return bytes;
}

// Kept to ASCII because wide handles nothing else. It nests a static text in a button and closes
// empty tags both with and without a space before the slash.
const char* const HandFile =
    "<?xml version=\"1.0\"?>\n<vantry_gui>\n<attributes><enum name=\"Skin\" value=\"ember\"/>"
    "</attributes>\n<element type=\"button\">\n<attributes>\n"
    "<string name=\"Caption\" value=\"ok\" />\n<rect name=\"Rect\" value=\"1, 2, 30, 40\" />\n"
    "<bool name=\"Visible\" value=\"true\" />\n</attributes>\n"
    "<element type=\"staticText\"><attributes><bool name=\"WordWrap\" value=\"true\"/>"
    "</attributes></element>\n</element>\n</vantry_gui>\n";

// A table with columns, rows and cell colours, written by the environment.
std::string savedTable()
{
    using namespace vantry;
    IDevice* device = createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 16, false,
                                   false, false, nullptr);
    gui::IGUIEnvironment* env = device->getGUIEnvironment();
    gui::IGUITable* table = env->addTable(core::rect<int>(10, 10, 300, 200), nullptr, 4, true);
    table->addColumn(L"Name");
    // The euro sign lies outside Latin-1, so one byte per character cannot hold this caption.
    table->addColumn(L"Value \u20AC");
    table->setColumnOrdering(1, gui::EGCO_FLIP_ASCENDING_DESCENDING);
    // Each new row index equals the number of rows so far, so rows are appended. Row 0 gets a
    // two-line text in column 0, rows 1 and 2 get a plain one, and column 1 also passes a colour.
    for (u32 r = 0; r < 3; ++r) {
        table->addRow(r);
        table->setCellText(r, 0, r ? L"b" : L"a\nline");
        table->setCellText(r, 1, L"cell", video::SColor(10, 20, 30, 255));
    }
    io::CMemoryWriteFile* out = new io::CMemoryWriteFile(0);
    env->saveGUI(out);
    std::string bytes(reinterpret_cast<const char*>(out->getBuffer()), out->getBufferSize());
    out->drop();
    device->drop();
    return bytes;
}

// Sizes at the ends of the int range: rectangles, tab heights, column widths and counts,
// paddings and scroll steps, whose sums the widgets form.
const char* const HugeGeometryFile =
    "<?xml version=\"1.0\"?>\n<vantry_gui>\n"
    "<element type=\"tabControl\"><attributes>"
    "<rect name=\"Rect\" value=\"-2147483648, 0, 2147483647, 2147483647\"/>"
    "<position name=\"MinSize\" value=\"2147483647, 2147483647\"/>"
    "<int name=\"TabHeight\" value=\"2147483647\"/><bool name=\"Visible\" value=\"true\"/>"
    "</attributes>"
    "<element type=\"tab\"><attributes><string name=\"Caption\" value=\"tab\"/>"
    "<bool name=\"Visible\" value=\"true\"/></attributes></element></element>\n"
    "<element type=\"table\"><attributes><rect name=\"Rect\" value=\"0, 0, 2147483647, 9\"/>"
    "<bool name=\"Visible\" value=\"true\"/><int name=\"ColumnCount\" value=\"2147483647\"/>"
    "<int name=\"Column\x01width\" value=\"2147483647\"/>"
    "<int name=\"RowCount\" value=\"2147483647\"/>"
    "<int name=\"CellWidthPadding\" value=\"2147483647\"/>"
    "<int name=\"CellHeightPadding\" value=\"2147483647\"/>"
    "<int name=\"DrawFlags\" value=\"7\"/></attributes></element>\n"
    "<element type=\"scrollBar\"><attributes><int name=\"Max\" value=\"2147483647\"/>"
    "<int name=\"Value\" value=\"2147483647\"/><int name=\"LargeStep\" value=\"2147483647\"/>"
    "<int name=\"SmallStep\" value=\"2147483647\"/><bool name=\"Visible\" value=\"true\"/>"
    "</attributes></element>\n</vantry_gui>\n";

const ov::fuzz::SSeedWriter GUIFileSeeds("fuzz_gui_file", [](ov::fuzz::SeedSink& sink) {
    sink.add("saved", savedGUI());
    sink.add("saved_table", savedTable());
    // The tab control's rectangle alone runs from -2147483648 to 2147483647, a width of 4294967295
    // that a 32-bit int cannot hold.
    sink.add("huge_geometry", std::string(HugeGeometryFile));
    sink.add("saved_widgets", savedWidgets());
    sink.add("hand_8bit", std::string(HandFile));
    sink.add("hand_utf16", wide(HandFile, 2));
    sink.add("hand_utf32", wide(HandFile, 4));
});

// The letter A occurs twice with different rectangles, so a reader meets a duplicate character.
// The rectangles are written both with and without spaces after the commas.
const char* const XMLFont =
    "<?xml version=\"1.0\"?>\n<font type=\"bitmap\">\n"
    "<Texture index=\"0\" filename=\"font.png\" hasAlpha=\"false\"/>\n"
    "<c c=\"A\" r=\"0,0,5,9\" u=\"1\" o=\"2\" i=\"0\"/>\n<c c=\" \" r=\"5, 0, 7, 9\" i=\"0\"/>\n"
    "<c c=\"A\" r=\"7,0,9,9\" i=\"3\"/>\n</font>\n";

const ov::fuzz::SSeedWriter XMLFontSeeds("fuzz_gui_font_xml", [](ov::fuzz::SeedSink& sink) {
    sink.add("bitmap", std::string(XMLFont));
    sink.add("bitmap_utf16", wide(XMLFont, 2));
});

// A 32-bit font image (blue, green, red, alpha): the top-left marker (red), the lower-right
// marker (blue) and the background (grey) in its first three pixels, then four glyphs framed
// by the markers with an opaque white pixel inside each.
std::vector<unsigned char> ImageFont32()
{
    const int width = 20, height = 8;
    // Each row has 4 * 20 = 80 bytes, so callers of put must keep x within 0 to 19 and y within 0
    // to 7.
    std::vector<ov::tools::ImageBytes> rows(height, ov::tools::ImageBytes(4 * width, 0x80));
    auto put = [&rows](int x, int y, std::uint32_t bgra) {
        // The top byte goes first, so the constants read in file order: red, 0x0000FFFF, is stored
        // as 00 00 FF FF, which is blue 0, green 0, red 255, alpha 255.
        for (int k = 0; k < 4; ++k)
            rows[std::size_t(y)][std::size_t(4 * x + k)] = std::uint8_t(bgra >> (24 - 8 * k));
    };
    const std::uint32_t red = 0x0000FFFF, blue = 0xFF0000FF, grey = 0x808080FF;
    put(0, 0, red);
    put(1, 0, blue);
    put(2, 0, grey);
    // Glyph g spans columns 3 + 4g to 5 + 4g and rows 1 to 6, with one free column before the
    // next. Glyph 3 ends at x 17; a fifth would end at 21 and need a wider picture.
    for (int g = 0; g < 4; ++g) {
        put(3 + 4 * g, 1, red);
        put(4 + 4 * g, 3, 0xFFFFFFFF);
        put(5 + 4 * g, 6, blue);
    }
    ov::tools::SBMPFile bmp;
    bmp.Width = width;
    bmp.Height = height;
    bmp.BitsPerPixel = 32;
    bmp.PixelData = ov::tools::bmpRows(rows);
    return ov::tools::writeBMP(bmp);
}

const ov::fuzz::SSeedWriter ImageFontSeeds("fuzz_gui_font_image", [](ov::fuzz::SeedSink& sink) {
    sink.add("built_in", std::vector<unsigned char>(vantry::gui::BuiltInFontData,
                                                   vantry::gui::BuiltInFontData +
                                                       vantry::gui::BuiltInFontDataSize));
    sink.add("glyphs_32bit", ImageFont32());
});

} // namespace
