// IImageWriter: writes software images to files of one kind. The texture manager has none of
// its own; clients add theirs (addExternalImageWriter) and it tries them in order.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/video/CImage.h"

namespace vantry {
namespace io {
class IWriteFile;
}

namespace video {

class IImageWriter : public IReferenceCounted
{
public:
    // True when the writer handles files of this name.
    virtual bool isAWriteableFileExtension(const char* fileName) const = 0;
    // Writes the image to the open file; param is the caller's, passed on unchanged.
    virtual bool writeImage(io::IWriteFile* file, const intrusive_ptr<CImage>& image,
                            unsigned param) const = 0;
};

} // namespace video
} // namespace vantry
