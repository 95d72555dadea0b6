// Shared body of the image loader fuzz targets: over arbitrary bytes, the content test, then a
// full decode; every image the loader returns is read whole.
#pragma once

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/IImageLoader.h"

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
        unsigned sum = 0;
        for (u32 i = 0; i < image->getDataSize(); ++i)
            sum += image->getData()[i];
        (void)sum;
    }
    loader->drop();
    file->drop();
    return 0;
}

} // namespace fuzzing
