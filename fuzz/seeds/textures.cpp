// Seeds for the PVR, DDS and ATC loader fuzz targets, written by our texture file writers.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/imagefiles/TextureFileWriters.h"

#include <cstring>

namespace {

using ov::tools::countingBytes;

// Builds small PVR, DDS and ATC textures and registers them for one target per format. The pixel
// data is counting bytes, so what matters is its length, which is worked out by hand from size,
// format, mip levels and faces. Changing one of those fields means redoing the sum.
const ov::fuzz::SSeedWriter PVRSeeds("fuzz_pvr", [](ov::fuzz::SeedSink& sink) {
    ov::tools::SPVRFile rgba;
    rgba.Width = rgba.Height = 4;
    rgba.Flags = 0x12 | 0x100;
    rgba.MipMapCount = 2;
    // Four bytes per pixel for 4x4, 2x2 and 1x1. That is three levels with a count of 2, as the
    // count leaves out the top level.
    rgba.Data = countingBytes(64 + 16 + 4);
    sink.add("rgba_mips", ov::tools::writePVR(rgba));

    ov::tools::SPVRFile wrapped = rgba;
    wrapped.Wrapped = true;
    sink.add("wrapped", ov::tools::writePVR(wrapped));

    ov::tools::SPVRFile cube;
    cube.Width = cube.Height = 2;
    cube.Flags = 0x13 | 0x1000;
    cube.SurfaceCount = 6;
    // Six faces of 2x2 pixels at two bytes each.
    cube.Data = countingBytes(6 * 8);
    sink.add("cube565", ov::tools::writePVR(cube));

    ov::tools::SPVRFile pvrtc;
    pvrtc.Width = pvrtc.Height = 8;
    pvrtc.Flags = 0x19 | 0x8000 | 0x100;
    pvrtc.MipMapCount = 3;
    // Four levels, the top one and three mips. PVRTC at 4 bits never takes less than 32 bytes a
    // level, so the small ones cost as much as 8x8.
    pvrtc.Data = countingBytes(4 * 32);
    sink.add("pvrtc4_mips", ov::tools::writePVR(pvrtc));

    ov::tools::SPVRFile volume;
    volume.Width = volume.Height = 2;
    volume.Flags = 0x16 | 0x4000;
    volume.SurfaceCount = 2;
    volume.Data = countingBytes(8);
    sink.add("volume_l8", ov::tools::writePVR(volume));
});

const ov::fuzz::SSeedWriter DDSSeeds("fuzz_dds", [](ov::fuzz::SeedSink& sink) {
    ov::tools::SDDSFile dxt1;
    dxt1.Width = dxt1.Height = 8;
    dxt1.Caps |= 0x400000;
    dxt1.MipMapCount = 4;
    // 8x8 is four DXT1 blocks of 8 bytes, and each smaller level still needs a whole block. Here
    // the count of 4 includes the top level, unlike PVR.
    dxt1.Data = countingBytes(32 + 8 + 8 + 8);
    sink.add("dxt1_mips", ov::tools::writeDDS(dxt1));

    ov::tools::SDDSFile masks;
    masks.Width = masks.Height = 2;
    masks.Flags |= 0x8;
    // Two pixels of four bytes need 8, so each row carries 4 bytes of padding and two rows make
    // the 24 below.
    masks.PitchOrLinearSize = 12;
    masks.PixelFormatFlags = 0x40 | 0x1;
    const uint32_t m[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
    std::memcpy(masks.Masks, m, sizeof(m));
    masks.Data = countingBytes(24);
    sink.add("rgba_padded", ov::tools::writeDDS(masks));

    ov::tools::SDDSFile cube;
    cube.Width = cube.Height = 4;
    std::memcpy(cube.FourCC, "DXT5", 4);
    cube.Caps2 = 0x200 | 0xFC00;
    // One 16-byte DXT5 block for each of the six faces.
    cube.Data = countingBytes(6 * 16);
    sink.add("cube_dxt5", ov::tools::writeDDS(cube));
});

const ov::fuzz::SSeedWriter ATCSeeds("fuzz_atc", [](ov::fuzz::SeedSink& sink) {
    ov::tools::SATCFile rgb;
    rgb.Width = 8;
    rgb.Height = 4;
    // Two 8-byte blocks for 8x4, then one each for 4x2, 2x1 and 1x1.
    rgb.Data = countingBytes(16 + 8 + 8 + 8);
    sink.add("rgb_8x4", ov::tools::writeATC(rgb));

    ov::tools::SATCFile rgba = rgb;
    rgba.Tag = 0x8C93;
    // Blocks are 16 bytes with this tag, so each level doubles; tag and data have to change
    // together.
    rgba.Data = countingBytes(32 + 16 + 16 + 16);
    sink.add("rgba_8x4", ov::tools::writeATC(rgba));
});

} // namespace
