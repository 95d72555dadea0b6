// IImageLoader: the base of every image and texture file reader. The texture manager asks its
// loaders in turn whether a file is theirs, by content and then by name, and has the chosen one
// decode it. Loaders keep no state between calls. Main thread only.
//
// Two ways in: loadImage decodes a whole file into a software image; loaders that answer true
// to hasTextureLoadInterface also describe the file (loadTextureHeader) and fill a texture made
// from that description (loadTextureData), through the shared loadData.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/video/CImage.h"
#include "engine/video/ITexture.h"

namespace vantry {
namespace io {
class IReadFile;
}

namespace video {

// Images from files larger than this in either dimension are refused: sizes from files are
// checked before they size a buffer, and this bounds every product of them to 32 bits.
const int MaxImageFileDimension = 4096;

class IImageLoader : public IReferenceCounted
{
public:
    // True when the file name looks like one of this loader's files.
    virtual bool isALoadableFileExtension(const char* fileName) const = 0;
    // True when the content from the file's current position is this loader's format; moves
    // the position (the caller restores it). False for a null file.
    virtual bool isALoadableFileFormat(io::IReadFile* file) const = 0;
    // Decodes the file from its current position; null (after a level-3 message where the
    // cause is known) when it cannot be loaded.
    virtual intrusive_ptr<CImage> loadImage(io::IReadFile* file) const = 0;

    // The texture interface; the base declines.
    virtual bool hasTextureLoadInterface() const { return false; }
    // Reads the header and fills the fields of desc that the file determines; the caller's
    // values stay in the others. False (logged where the cause is known) for a bad header.
    virtual bool loadTextureHeader(io::IReadFile* /*file*/, STextureDesc& /*desc*/) const
    {
        return false;
    }
    // Fills texture, created from desc (the header's description after the caller's
    // changes), with the file's pixel data.
    virtual bool loadTextureData(io::IReadFile* /*file*/, const intrusive_ptr<ITexture>& /*texture*/,
                                 const STextureDesc& /*desc*/) const
    {
        return false;
    }

    // What a loader says about the pixel data that follows the file's current position.
    class IDataInfo
    {
    public:
        virtual ~IDataInfo() {}
        // Bytes of pixel data from the current position.
        virtual u32 getFileDataSize() const = 0;
        // Bytes per row of a level in the file; 0 when the file does not say.
        virtual u32 getFilePitch(u8 level) const = 0;
        // Byte order of components wider than one byte.
        virtual bool isLittleEndian() const = 0;
        // Rows are stored bottom-up.
        virtual bool needsFlip() const = 0;
    };

    // Reads the file's pixel data (faces in cube-map order, each with its levels from level 0
    // down, nothing between them) from the current position into texture's client data,
    // swapping bytes, converting formats and flipping rows as info and the two formats
    // require. desc is the description the texture was made from. False, logged with the
    // file's name, when the data is short or cannot be placed; the texture is always unmapped.
    static bool loadData(io::IReadFile* file, const IDataInfo& info, const STextureDesc& desc,
                         const intrusive_ptr<ITexture>& texture);
};

// New loaders, count 1, owned by the caller.
IImageLoader* createImageLoaderBMP();
IImageLoader* createImageLoaderTGA();
IImageLoader* createImageLoaderPNG();
IImageLoader* createImageLoaderPVR();
IImageLoader* createImageLoaderDDS();
IImageLoader* createImageLoaderATC();

// Texture files whose level 0 is larger than this in any dimension are refused: with it, every
// size of a texture's chain, its six faces included, fits 32 bits.
const u32 MaxTextureFileDimension = 4096;

// Bytes of the first levelCount levels of a volume, summed in 64 bits so that sizes from files
// cannot wrap.
u64 computeChainSizeInBytes64(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth,
                              u32 levelCount, bool uniformPitch);

} // namespace video
} // namespace vantry
