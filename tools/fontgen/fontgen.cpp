// fontgen: draws the engine's built-in GUI font from glyphs kept as text and writes it as the
// 4-bit BMP the font loader reads (glyph boxes marked by corner pixels), either as a .bmp file
// or as a C++ source holding the bytes.
//
// Usage: fontgen glyphs.txt out.bmp
//        fontgen glyphs.txt out.cpp
//
// glyphs.txt holds blocks
//     glyph <code>            a glyph drawn by the 9 rows that follow ('#' white, '*' black,
//     <9 rows of . # *>       '.' clear); every row of a glyph has the same length
//     compose <code> <base> <mark>   a copy of glyph <base> with accent <mark> drawn above it
//     mark <name>             an accent: the rows that follow ('#' set), 1 to 3 rows
//     box <from> <to>         codes drawn as the box glyph (code "box" must be defined)
// Codes are decimal. The image is 128 x 128: glyph k draws character 32 + k, every glyph box
// is 10 pixels tall, pixel (0, 0) is the top-left marker colour, (1, 0) the lower-right
// marker colour and (2, 0) the background.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int ImageSize = 128;
const int CellHeight = 10;
const int ArtRows = 9;
const int FirstCode = 32;
const int GlyphCount = 247;

enum Palette : uint8_t { Background = 0, TopLeft = 1, LowerRight = 2, White = 3, Black = 4 };

struct Glyph
{
    std::vector<std::string> Rows; // ArtRows rows of equal length
};

bool fail(const std::string& message)
{
    std::fprintf(stderr, "fontgen: %s\n", message.c_str());
    return false;
}

bool readGlyphs(const char* path, std::map<int, Glyph>& glyphs)
{
    std::ifstream in(path);
    if (!in)
        return fail(std::string("cannot read ") + path);
    std::map<std::string, std::vector<std::string>> marks;
    std::map<int, std::pair<int, std::string>> composes;
    std::vector<std::pair<int, int>> boxes;
    Glyph boxGlyph;
    bool haveBox = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "glyph") {
            std::string code;
            words >> code;
            Glyph g;
            for (int r = 0; r < ArtRows; ++r) {
                std::string row;
                if (!std::getline(in, row))
                    return fail("glyph " + code + " ends early");
                while (!row.empty() && (row.back() == ' ' || row.back() == '\r'))
                    row.pop_back();
                if (r > 0 && row.size() != g.Rows[0].size())
                    return fail("glyph " + code + " has rows of different lengths");
                g.Rows.push_back(row);
            }
            if (code == "box") {
                boxGlyph = g;
                haveBox = true;
            } else {
                glyphs[std::stoi(code)] = g;
            }
        } else if (kind == "mark") {
            std::string name;
            int rows = 0;
            words >> name >> rows;
            std::vector<std::string> m;
            for (int r = 0; r < rows; ++r) {
                std::string row;
                std::getline(in, row);
                while (!row.empty() && (row.back() == ' ' || row.back() == '\r'))
                    row.pop_back();
                m.push_back(row);
            }
            marks[name] = m;
        } else if (kind == "compose") {
            int code = 0, base = 0;
            std::string mark;
            words >> code >> base >> mark;
            composes[code] = std::make_pair(base, mark);
        } else if (kind == "box") {
            int from = 0, to = 0;
            words >> from >> to;
            boxes.push_back(std::make_pair(from, to));
        } else {
            return fail("unknown line: " + line);
        }
    }
    for (const auto& b : boxes) {
        if (!haveBox)
            return fail("box codes without a box glyph");
        for (int c = b.first; c <= b.second; ++c)
            glyphs[c] = boxGlyph;
    }
    for (const auto& c : composes) {
        auto base = glyphs.find(c.second.first);
        auto mark = marks.find(c.second.second);
        if (base == glyphs.end() || mark == marks.end())
            return fail("compose " + std::to_string(c.first) + " names a missing part");
        Glyph g = base->second;
        // The accent goes into the free rows above the letter: row 0 for capitals (whose
        // tops are in row 1 or 2), rows 1 to 2 for small letters.
        int top = 0;
        while (top < ArtRows && g.Rows[std::size_t(top)].find_first_not_of('.') == std::string::npos)
            ++top;
        const int rows = int(mark->second.size());
        int start = top - rows - (top - rows >= 1 ? 1 : 0);
        if (start < 0)
            start = 0;
        const int width = int(g.Rows[0].size());
        for (int r = 0; r < rows && start + r < ArtRows; ++r) {
            const std::string& m = mark->second[std::size_t(r)];
            const int offset = (width - int(m.size())) / 2;
            for (int x = 0; x < int(m.size()); ++x)
                if (m[std::size_t(x)] == '#' && offset + x >= 0 && offset + x < width)
                    g.Rows[std::size_t(start + r)][std::size_t(offset + x)] = '#';
        }
        glyphs[c.first] = g;
    }
    for (int c = FirstCode; c < FirstCode + GlyphCount; ++c)
        if (!glyphs.count(c))
            return fail("no glyph for code " + std::to_string(c));
    return true;
}

// Lays the glyph boxes out in rows of 11 pixels (10 for the box, 1 for the lower-right
// markers) and paints the markers and glyph pixels.
bool paint(const std::map<int, Glyph>& glyphs, std::vector<uint8_t>& image)
{
    image.assign(ImageSize * ImageSize, Background);
    int x = 0, y = 0;
    for (int k = 0; k < GlyphCount; ++k) {
        const Glyph& g = glyphs.at(FirstCode + k);
        // The box is one column wider than the art: the top-left marker sits in column 0.
        const int w = int(g.Rows[0].size()) + 1;
        if (x + w > ImageSize - 1) {
            x = 0;
            y += CellHeight + 1;
        }
        if (y + CellHeight > ImageSize - 1)
            return fail("the glyphs do not fit into the image");
        image[std::size_t(y * ImageSize + x)] = TopLeft;
        image[std::size_t((y + CellHeight) * ImageSize + x + w)] = LowerRight;
        for (int r = 0; r < ArtRows; ++r)
            for (int c = 0; c + 1 < w; ++c) {
                const char p = g.Rows[std::size_t(r)][std::size_t(c)];
                if (p == '#' || p == '*')
                    image[std::size_t((y + 1 + r) * ImageSize + x + 1 + c)] =
                        p == '#' ? White : Black;
            }
        x += w;
        // The first glyph's box starts at pixel (0, 0); pixels (1, 0) and (2, 0) define the
        // lower-right marker and background colours, so the next box starts at 3.
        if (k == 0) {
            image[1] = LowerRight;
            image[2] = Background;
            if (x < 3)
                x = 3;
        }
    }
    return true;
}

void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

std::vector<uint8_t> bmp(const std::vector<uint8_t>& image)
{
    const uint32_t paletteSize = 5;
    const uint32_t offset = 14 + 40 + paletteSize * 4;
    const uint32_t rowBytes = ImageSize / 2;
    const uint32_t dataSize = rowBytes * ImageSize;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(b, offset + dataSize);
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, ImageSize);
    put32(b, ImageSize);
    put16(b, 1);
    put16(b, 4);
    put32(b, 0);
    put32(b, dataSize);
    put32(b, 2915);
    put32(b, 2915);
    put32(b, paletteSize);
    put32(b, 0);
    // Blue, green, red, reserved: background green, yellow, red, white, black.
    const uint8_t palette[5][4] = {
        {0, 255, 24, 0}, {0, 255, 255, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}};
    for (const auto& p : palette)
        b.insert(b.end(), p, p + 4);
    for (int y = ImageSize - 1; y >= 0; --y)
        for (int x = 0; x < ImageSize; x += 2)
            b.push_back(uint8_t((image[std::size_t(y * ImageSize + x)] << 4) |
                                image[std::size_t(y * ImageSize + x + 1)]));
    return b;
}

bool writeFile(const char* path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return out.good() || fail(std::string("cannot write ") + path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen glyphs.txt out.bmp|out.cpp\n");
        return 2;
    }
    std::map<int, Glyph> glyphs;
    std::vector<uint8_t> image;
    if (!readGlyphs(argv[1], glyphs) || !paint(glyphs, image))
        return 1;
    const std::vector<uint8_t> file = bmp(image);
    const std::string out = argv[2];
    if (out.size() > 4 && out.compare(out.size() - 4, 4, ".cpp") == 0) {
        std::ostringstream s;
        s << "// Made by tools/fontgen from tools/fontgen/glyphs.txt; do not edit.\n"
          << "#include \"engine/gui/BuiltInFont.h\"\n\nnamespace vantry {\nnamespace gui {\n\n"
          << "const u32 BuiltInFontDataSize = " << file.size() << ";\n"
          << "const u8 BuiltInFontData[] = {";
        for (std::size_t i = 0; i < file.size(); ++i)
            s << (i % 16 == 0 ? "\n    " : " ") << unsigned(file[i]) << ",";
        s << "\n};\n\n} // namespace gui\n} // namespace vantry\n";
        return writeFile(argv[2], s.str()) ? 0 : 1;
    }
    return writeFile(argv[2], std::string(file.begin(), file.end())) ? 0 : 1;
}
