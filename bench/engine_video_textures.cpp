// Texture data loading in megabytes per second of file data: a PVR chain read straight into
// the texture's client copy (one read), the same chain into a texture of another format with
// equal bits per pixel (converted in place), and a 24-bit chain into a 32-bit texture (scratch
// buffer and one conversion per level).
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/IImageLoader.h"
#include "tools/imagefiles/TextureFileWriters.h"

#include <benchmark/benchmark.h>

using namespace vantry;
using namespace vantry::video;

namespace {

const u32 Size = 512;

class CBenchTexture : public ITexture
{
public:
    explicit CBenchTexture(const STextureDesc& desc) : ITexture("bench.pvr", nullptr, desc) {}
    bool bindImpl(bool) override { return false; }
    void unbindImpl() override {}
    void unloadImpl() override {}
    void loadImpl() override {}
    void* mapImpl(u8, E_TEXTURE_CUBE_MAP_FACE, u8) override { return nullptr; }
    void unmapImpl() const override {}
    void* getMappedPtr() const override { return nullptr; }
    void generateMipmapsImpl() override {}
};

ov::tools::ImageBytes chainFile(u32 pixelType, E_PIXEL_FORMAT format)
{
    ov::tools::SPVRFile f;
    f.Width = f.Height = Size;
    f.Flags = pixelType | 0x100;
    u32 levels = 1;
    for (u32 m = Size; m > 1; m >>= 1)
        ++levels;
    f.MipMapCount = levels - 1;
    f.Data = ov::tools::countingBytes(
        pixel_format::computeSizeInBytes(format, Size, Size, u8(levels), false));
    return ov::tools::writePVR(f);
}

void loadInto(benchmark::State& state, u32 pixelType, E_PIXEL_FORMAT fileFormat,
              E_PIXEL_FORMAT textureFormat)
{
    ov::tools::ImageBytes bytes = chainFile(pixelType, fileFormat);
    intrusive_ptr<IImageLoader> loader(createImageLoaderPVR(), false);
    intrusive_ptr<io::CMemoryReadFile> file(
        new io::CMemoryReadFile(bytes.data(), long(bytes.size()), "bench.pvr", false), false);
    STextureDesc desc;
    if (!loader->loadTextureHeader(file.get(), desc)) {
        state.SkipWithError("header refused");
        return;
    }
    STextureDesc textureDesc = desc;
    textureDesc.PixelFormat = textureFormat;
    for (auto _ : state) {
        intrusive_ptr<CBenchTexture> texture(new CBenchTexture(textureDesc), false);
        benchmark::DoNotOptimize(loader->loadTextureData(file.get(), texture, desc));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_PVRChainStraightIntoTexture(benchmark::State& state)
{
    loadInto(state, 0x12, EPF_R8G8B8A8, EPF_R8G8B8A8);
}
BENCHMARK(BM_PVRChainStraightIntoTexture);

void BM_PVRChainConvertedInPlace(benchmark::State& state)
{
    loadInto(state, 0x12, EPF_R8G8B8A8, EPF_B8G8R8A8);
}
BENCHMARK(BM_PVRChainConvertedInPlace);

void BM_PVRChainThroughScratchBuffer(benchmark::State& state)
{
    loadInto(state, 0x15, EPF_R8G8B8, EPF_A8R8G8B8);
}
BENCHMARK(BM_PVRChainThroughScratchBuffer);

} // namespace
