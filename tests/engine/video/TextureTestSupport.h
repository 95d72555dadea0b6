// Helpers for texture tests: a texture subclass whose driver operations behave like the null
// driver's (and can be told to succeed at binding), and a memory file that counts its reads.
#pragma once

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/ITexture.h"

#include <vector>

namespace vantry {
namespace test {

class CTestTexture : public video::ITexture
{
public:
    CTestTexture(const char* name, video::IVideoDriver* driver, const video::STextureDesc& desc)
        : ITexture(name, driver, desc)
    {
    }

    // With BindSucceeds the upload "works": the texture becomes bound, its data clean, and
    // the client copy is dropped when asked.
    bool bindImpl(bool releaseClientData) override
    {
        ++BindCalls;
        LastRelease = releaseClientData;
        DirtyFlags &= u16(~0x3);
        if (!BindSucceeds)
            return false;
        StateFlags |= ESF_BOUND;
        if (releaseClientData)
            setData(nullptr, true, hasOnlyClientLevel0());
        return true;
    }
    void unbindImpl() override
    {
        ++UnbindCalls;
        StateFlags &= u8(~(ESF_BOUND | ESF_BIND_FAILED));
        DirtyFlags = u16((DirtyFlags | 0x1FFD) & ~0x2);
        markClientDataDirty();
    }
    void unloadImpl() override { ++UnloadCalls; }
    void loadImpl() override { ++LoadCalls; }
    void* mapImpl(u8, video::E_TEXTURE_CUBE_MAP_FACE, u8) override { return nullptr; }
    void unmapImpl() const override {}
    void* getMappedPtr() const override { return nullptr; }
    void generateMipmapsImpl() override { ++GenerateCalls; }

    std::vector<u8> bytes(u32 offset, u32 size) const
    {
        const u8* d = static_cast<const u8*>(getData());
        return std::vector<u8>(d + offset, d + offset + size);
    }

    bool BindSucceeds = false;
    bool LastRelease = false;
    int BindCalls = 0;
    int UnbindCalls = 0;
    int UnloadCalls = 0;
    int LoadCalls = 0;
    int GenerateCalls = 0;
};

// A new test texture without a driver, its creator's reference adopted.
inline intrusive_ptr<CTestTexture> makeTexture(const char* name, const video::STextureDesc& desc,
                                               video::IVideoDriver* driver = nullptr)
{
    return intrusive_ptr<CTestTexture>(new CTestTexture(name, driver, desc), false);
}

// A read file over a copy of some bytes that counts the read calls.
class CCountingReadFile : public io::CMemoryReadFile
{
public:
    CCountingReadFile(const std::vector<u8>& bytes, const char* name)
        : io::CMemoryReadFile(nullptr, 0, name, false), Bytes(bytes)
    {
        set(Bytes.data(), long(Bytes.size()), name);
    }
    s32 read(void* buffer, u32 size) override
    {
        ++Reads;
        return io::CMemoryReadFile::read(buffer, size);
    }

    std::vector<u8> Bytes;
    int Reads = 0;
};

} // namespace test
} // namespace vantry
