// IImageLoader: the base of every image and texture file reader. The texture manager asks its
// loaders in turn whether a file is theirs, by content and then by name, and has the chosen one
// decode it. Loaders keep no state between calls. Main thread only.
//
// This declares the image half of the interface. The texture-data half
// (hasTextureLoadInterface, loadTextureHeader, loadTextureData), whose base declines, is added
// with the texture object.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/video/CImage.h"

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
};

// New loaders, count 1, owned by the caller.
IImageLoader* createImageLoaderBMP();
IImageLoader* createImageLoaderTGA();
IImageLoader* createImageLoaderPNG();

} // namespace video
} // namespace vantry
