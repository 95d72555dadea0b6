// CLittleEndianDataInfo: pixel data as the ATC, PVR and DDS containers store it (their loaders
// use it): little-endian, rows top-down, the row pitch of level 0 given by the file (0 when it
// gives none), the natural pitch elsewhere.
#pragma once

#include "engine/io/IReadFile.h"
#include "engine/video/IImageLoader.h"

namespace vantry {
namespace video {

class CLittleEndianDataInfo : public IImageLoader::IDataInfo
{
public:
    explicit CLittleEndianDataInfo(u32 size, u32 pitch0 = 0) : Size(size), Pitch0(pitch0) {}
    u32 getFileDataSize() const override { return Size; }
    u32 getFilePitch(u8 level) const override { return level == 0 ? Pitch0 : 0; }
    bool isLittleEndian() const override { return true; }
    bool needsFlip() const override { return false; }

private:
    u32 Size;
    u32 Pitch0;
};

// Fills texture, made from desc, with the rest of a file of such data whose level 0 is width x
// height with row pitch level0Pitch (0 for the natural one): the levels the texture manager's
// mip skipping leaves out are skipped in the file too, and the file's pitch belongs to them
// then. False, logged, as IImageLoader::skipLevels and IImageLoader::loadData fail.
inline bool loadLittleEndianTextureData(io::IReadFile* file, const STextureDesc& desc,
                                        const intrusive_ptr<ITexture>& texture, u32 width,
                                        u32 height, u32 level0Pitch)
{
    if (!IImageLoader::skipLevels(file, desc, width, height, level0Pitch))
        return false;
    const u32 pitch0 = desc.SkipLevels > 0 ? 0 : level0Pitch;
    const CLittleEndianDataInfo info(u32(file->getSize() - file->getPos()), pitch0);
    return IImageLoader::loadData(file, info, desc, texture);
}

} // namespace video
} // namespace vantry
