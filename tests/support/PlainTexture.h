// A texture of a given size without a driver: nothing binds or maps; for code that only reads a
// texture's size and name (sprite painting, texture coordinates).
#pragma once

#include "engine/video/ITexture.h"

namespace vantry {
namespace test {

class CPlainTexture : public video::ITexture
{
public:
    CPlainTexture(const char* name, const video::STextureDesc& desc)
        : ITexture(name, nullptr, desc)
    {
    }
    bool bindImpl(bool) override { return false; }
    void unbindImpl() override {}
    void unloadImpl() override {}
    void loadImpl() override {}
    void* mapImpl(u8, video::E_TEXTURE_CUBE_MAP_FACE, u8) override { return nullptr; }
    void unmapImpl() const override {}
    void* getMappedPtr() const override { return nullptr; }
    void generateMipmapsImpl() override {}
};

inline intrusive_ptr<video::ITexture> MakePlainTexture(const char* name, int width, int height)
{
    video::STextureDesc desc;
    desc.Width = u32(width);
    desc.Height = u32(height);
    return intrusive_ptr<video::ITexture>(new CPlainTexture(name, desc), false);
}

} // namespace test
} // namespace vantry
