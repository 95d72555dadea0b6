// The BMP loader over arbitrary bytes: the content test, then a full decode; every image it
// returns is read whole.
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/IImageLoader.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vantry;
    std::vector<uint8_t> copy(data, data + size);
    io::IReadFile* file = new io::CMemoryReadFile(copy.data(), long(size), "fuzz.bmp", false);
    video::IImageLoader* loader = video::createImageLoaderBMP();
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
