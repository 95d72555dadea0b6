// fontfile: writes a font sprite and its image from a TrueType font.
//   fontfile <font.ttf|.ttc> <table: latin|japanese|korean|chinese> <pixel height> <out.bsprite>
//            <out.tga> [face index]
#include "game/menus/CharacterMaps.h"
#include "tools/fontfile/lib/FontFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Exits with 2 for a wrong command line or table name, 1 when reading, rasterising or writing
// fails, and 0 on success.
int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: fontfile <font> <latin|japanese|korean|chinese> <pixels> "
                             "<out.bsprite> <out.tga> [face]\n");
        return 2;
    }
    // The position is the language number passed to CharacterMapForLanguage: latin is 0, japanese
    // 5, chinese 7. The empty entries keep those positions, and the loop skips them so that an
    // empty argument matches nothing.
    const char* tables[] = {"latin", "", "", "", "", "japanese", "korean", "chinese"};
    int language = -1;
    for (int i = 0; i < 8; ++i)
        if (tables[i][0] && std::strcmp(argv[2], tables[i]) == 0)
            language = i;
    if (language < 0) {
        std::fprintf(stderr, "fontfile: unknown table %s\n", argv[2]);
        return 2;
    }
    std::vector<uint8_t> ttf;
    if (!fontfile::ReadFile(argv[1], ttf)) {
        std::fprintf(stderr, "fontfile: cannot read %s\n", argv[1]);
        return 1;
    }
    fontfile::Options options;
    // atof yields 0 for text that is not a number, which the height test below rejects.
    options.PixelHeight = float(std::atof(argv[3]));
    options.FontIndex = argc > 6 ? std::atoi(argv[6]) : 0;
    int size = 0;
    const uint32_t* table = CharacterMapForLanguage(language, size);
    // Tables other than latin get an image 1024 pixels wide instead of the default 512.
    if (language > 0)
        options.AtlasWidth = 1024;
    fontfile::Font font;
    std::string error;
    // The height is tested first; the error text is then still empty, which selects the "bad pixel
    // height" message.
    if (options.PixelHeight <= 0 ||
        !fontfile::Rasterise(ttf, table, size, options, font, error)) {
        std::fprintf(stderr, "fontfile: %s\n", error.empty() ? "bad pixel height" : error.c_str());
        return 1;
    }
    // The image is not written when the sprite fails.
    if (!fontfile::WriteFile(argv[4], fontfile::SpriteBytes(font)) ||
        !fontfile::WriteFile(argv[5], fontfile::TgaBytes(font))) {
        std::fprintf(stderr, "fontfile: cannot write the output\n");
        return 1;
    }
    std::printf("%d glyphs, image %d x %d, %d without a glyph in the face\n", size, font.Width,
                font.Height, font.MissingGlyphs);
    return 0;
}
