// Seeds of the heightmap fuzz target: small grey heightmaps in each image format the loaders
// read, written by our image file writers.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/imagefiles/ImageFileWriters.h"

namespace {

using ov::tools::ImageBytes;

// Makes small heightmaps and writes them as TGA, BMP and PNG. ramp gives three equal bytes per
// pixel, rising by 16 per column and 4 per row; the cast keeps the low eight bits, so at 17 wide
// the last column of the first row is 256 and wraps to 0.
ImageBytes ramp(int width, int height)
{
    ImageBytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.insert(pixels.end(), 3, static_cast<unsigned char>(x * 16 + y * 4));
    return pixels;
}

const ov::fuzz::SSeedWriter HeightmapSeeds("fuzz_terrain_heightmap", [](ov::fuzz::SeedSink& sink) {
    ov::tools::STGAFile tga;
    tga.Width = 17;
    tga.Height = 17;
    tga.Descriptor = 0x20;
    tga.Data = ramp(17, 17);
    sink.add("tga_17", ov::tools::writeTGA(tga));

    tga.Width = 9;
    tga.Height = 3;
    // The descriptor carries over from the first image, but the data must be rebuilt to match the
    // new size: 9 * 3 * 3 = 81 bytes.
    tga.Data = ramp(9, 3);
    sink.add("tga_short", ov::tools::writeTGA(tga));

    ov::tools::SBMPFile bmp;
    bmp.Width = 9;
    bmp.Height = 9;
    std::vector<ImageBytes> rows;
    const ImageBytes pixels = ramp(9, 9);
    // A row is 9 pixels of 3 bytes, so row 2 covers bytes 54 to 80.
    for (int y = 0; y < 9; ++y)
        rows.emplace_back(pixels.begin() + y * 27, pixels.begin() + (y + 1) * 27);
    bmp.PixelData = ov::tools::bmpRows(rows);
    sink.add("bmp_9", ov::tools::writeBMP(bmp));

    ov::tools::SPNGFile png;
    png.Width = 33;
    png.Height = 33;
    png.ColourType = 0;
    png.BitDepth = 8;
    for (int y = 0; y < 33; ++y) {
        ImageBytes row;
        // Greyscale at 8 bits takes one byte per pixel, so ramp's triples would not fit here. The
        // product wraps too: 16 * 16 gives 0.
        for (int x = 0; x < 33; ++x)
            row.push_back(static_cast<unsigned char>((x * y) & 0xFF));
        png.Rows.push_back(row);
    }
    sink.add("png_33", ov::tools::writePNG(png));
});

} // namespace
