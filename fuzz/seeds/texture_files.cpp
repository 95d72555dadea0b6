// Seeds of the texture-file fuzz target: a byte that picks the file name's extension (the
// target's order: png, tga, bmp, pvr, dds, atc), then a small file of that kind written by our
// image and texture file writers.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/imagefiles/ImageFileWriters.h"
#include "tools/imagefiles/TextureFileWriters.h"

#include <cstring>

namespace {

using ov::tools::ImageBytes;

ImageBytes picked(unsigned char extension, const ImageBytes& file)
{
    ImageBytes out(1, extension);
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

const ov::fuzz::SSeedWriter Seeds("fuzz_texture_file", [](ov::fuzz::SeedSink& sink) {
    ov::tools::SPNGFile png;
    png.Width = 2;
    png.Height = 2;
    png.Rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    sink.add("png_rgb", picked(0, ov::tools::writePNG(png)));

    ov::tools::STGAFile tga;
    tga.Width = 2;
    tga.Height = 2;
    tga.BitsPerPixel = 32;
    tga.Data = ImageBytes(16, 0x55);
    sink.add("tga_rgba", picked(1, ov::tools::writeTGA(tga)));

    ov::tools::SBMPFile bmp;
    bmp.Width = 3;
    bmp.Height = 2;
    bmp.PixelData = ov::tools::bmpRows({ImageBytes(9, 0x40), ImageBytes(9, 0x80)});
    sink.add("bmp_rgb", picked(2, ov::tools::writeBMP(bmp)));

    ov::tools::SPVRFile pvr;
    pvr.Width = pvr.Height = 4;
    pvr.Flags = 0x12 | 0x100;
    pvr.MipMapCount = 2;
    pvr.Data = ov::tools::countingBytes(64 + 16 + 4);
    sink.add("pvr_mips", picked(3, ov::tools::writePVR(pvr)));

    ov::tools::SDDSFile dds;
    dds.Width = dds.Height = 8;
    dds.Caps |= 0x400000;
    dds.MipMapCount = 4;
    dds.Data = ov::tools::countingBytes(32 + 8 + 8 + 8);
    sink.add("dds_dxt1", picked(4, ov::tools::writeDDS(dds)));

    ov::tools::SATCFile atc;
    atc.Width = 8;
    atc.Height = 4;
    atc.Data = ov::tools::countingBytes(16 + 8 + 8 + 8);
    sink.add("atc_rgb", picked(5, ov::tools::writeATC(atc)));
});

} // namespace
