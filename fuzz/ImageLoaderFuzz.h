// Shared body of the image loader fuzz targets: over arbitrary bytes, the content test, then a
// full decode; every image the loader returns is checksummed.
#pragma once

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/IImageLoader.h"
#include "fuzz/DecodedChecksum.h"

#include <cstdint>
#include <vector>

namespace fuzzing {

inline int fuzzImageLoader(vantry::video::IImageLoader* (*factory)(), const uint8_t* data,
                           size_t size, const char* name)
{
    using namespace vantry;
    std::vector<uint8_t> copy(data, data + size);
    io::IReadFile* file = new io::CMemoryReadFile(copy.data(), long(size), name, false);
    video::IImageLoader* loader = factory();
    loader->isALoadableFileFormat(file);
    file->seek(0);
    if (intrusive_ptr<video::CImage> image = loader->loadImage(file)) {
        (void)decodedChecksum(image->getData(), image->getDataSize());
    }
    loader->drop();
    file->drop();
    return 0;
}

} // namespace fuzzing
