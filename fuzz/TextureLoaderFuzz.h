// Shared body of the texture loader fuzz targets: over arbitrary bytes, the content test, the
// texture interface (header, then a texture made from the description and filled with the
// data, also with the first levels skipped and as a one-level texture), then a whole-image
// decode. Every filled texture and decoded image is checksummed.
#pragma once

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/IImageLoader.h"
#include "fuzz/DecodedChecksum.h"

#include <cstdint>
#include <vector>

namespace fuzzing {

using namespace vantry;

class CFuzzTexture : public video::ITexture
{
public:
    CFuzzTexture(const video::STextureDesc& desc) : ITexture("fuzz.tex", nullptr, desc) {}
    bool bindImpl(bool) override { return false; }
    void unbindImpl() override {}
    void unloadImpl() override {}
    void loadImpl() override {}
    void* mapImpl(u8, video::E_TEXTURE_CUBE_MAP_FACE, u8) override { return nullptr; }
    void unmapImpl() const override {}
    void* getMappedPtr() const override { return nullptr; }
    void generateMipmapsImpl() override {}
};

inline unsigned long sumBytes(const void* data, u32 size)
{
    return decodedChecksum(data, size);
}

inline void fillTexture(video::IImageLoader* loader, io::IReadFile* file, video::STextureDesc desc,
                        bool oneLevel, u32 skip)
{
    if (skip && desc.HasMipmaps && desc.Type == video::ETT_2D && desc.Width == desc.Height &&
        (desc.Width >> skip) > 0) {
        desc.SkipLevels = skip;
        desc.Width = desc.Height = desc.Width >> skip;
    }
    video::STextureDesc textureDesc = desc;
    if (oneLevel)
        textureDesc.HasMipmaps = false;
    intrusive_ptr<CFuzzTexture> texture(new CFuzzTexture(textureDesc), false);
    if (loader->loadTextureData(file, texture, desc))
        (void)sumBytes(texture->getData(), texture->getSizeInBytes());
}

inline int fuzzTextureLoader(video::IImageLoader* (*factory)(), const uint8_t* data, size_t size,
                             const char* name)
{
    std::vector<uint8_t> copy(data, data + size);
    io::IReadFile* file = new io::CMemoryReadFile(copy.data(), long(size), name, false);
    video::IImageLoader* loader = factory();
    loader->isALoadableFileFormat(file);
    file->seek(0);
    video::STextureDesc desc;
    if (loader->loadTextureHeader(file, desc)) {
        fillTexture(loader, file, desc, false, 0);
        fillTexture(loader, file, desc, true, 0);
        fillTexture(loader, file, desc, false, 1);
    }
    file->seek(0);
    if (intrusive_ptr<video::CImage> image = loader->loadImage(file)) {
        (void)sumBytes(image->getData(), image->getDataSize());
        for (u32 level = 1; level <= image->getMipLevelCount(); ++level)
            (void)image->getLevelData(level);
    }
    loader->drop();
    file->drop();
    return 0;
}

} // namespace fuzzing
