// CImageLoaderPng: PNG files through libpng, expanded to 8-bit RGB or RGBA.
//
// libpng reports errors by jumping back to the recovery point (setjmp): nothing with a
// destructor lives across those jumps; the image and the row pointers are raw pointers there
// and are released by hand on the error paths.
#include "engine/core/os.h"
#include "engine/io/IReadFile.h"
#include "engine/video/IImageLoader.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace vantry {
namespace video {

namespace {

// The largest ancillary chunk libpng may hold in memory (image data is streamed, not held).
const png_alloc_size_t PNGChunkMallocMax = 8 * 1024 * 1024;

void png_cpexcept_error(png_structp png, png_const_charp message)
{
    os::Printer::log("PNG FATAL ERROR", message, ELL_ERROR);
    png_longjmp(png, 1);
}

void user_read_data_fcn(png_structp png, png_bytep data, png_size_t length)
{
    io::IReadFile* file = static_cast<io::IReadFile*>(png_get_io_ptr(png));
    if (length > 0x7FFFFFFF || file->read(data, u32(length)) != s32(length))
        png_error(png, "Read Error");
}

class CImageLoaderPng : public IImageLoader
{
public:
    // Only the last extension counts, exactly ".png" or ".PNG".
    bool isALoadableFileExtension(const char* fileName) const override
    {
        const char* dot = fileName ? std::strrchr(fileName, '.') : nullptr;
        return dot && (std::strcmp(dot, ".png") == 0 || std::strcmp(dot, ".PNG") == 0);
    }

    bool isALoadableFileFormat(io::IReadFile* file) const override
    {
        png_byte signature[8] = {};
        return file && file->read(signature, 8) == 8 && png_sig_cmp(signature, 0, 8) == 0;
    }

    intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override
    {
        if (!file)
            return nullptr;
        png_byte signature[8] = {};
        if (file->read(signature, 8) != 8) {
            os::Printer::log("LOAD PNG: can't read file\n", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        if (png_sig_cmp(signature, 0, 8) != 0) {
            os::Printer::log("LOAD PNG: not really a png\n", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_cpexcept_error, nullptr);
        if (!png) {
            os::Printer::log("LOAD PNG: Internal PNG create read struct failure\n",
                             file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        png_infop info = png_create_info_struct(png);
        if (!info) {
            os::Printer::log("LOAD PNG: Internal PNG create info struct failure\n",
                             file->getFileName(), ELL_ERROR);
            png_destroy_read_struct(&png, nullptr, nullptr);
            return nullptr;
        }
        // Chunk lengths come from the file: libpng would allocate what an ancillary chunk
        // announces (gigabytes from a file of a hundred bytes) before reading it. The decoder
        // uses no ancillary chunk but the transparency: the others are skipped unread.
        static const png_byte kept[] = {'t', 'R', 'N', 'S', '\0'};
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kept, 1);
        png_set_chunk_malloc_max(png, PNGChunkMallocMax);
        png_set_user_limits(png, MaxImageFileDimension, MaxImageFileDimension);
        CImage* image = decode(png, info, file);
        png_destroy_read_struct(&png, &info, nullptr);
        return intrusive_ptr<CImage>(image);
    }

private:
    // The decoded image (count 0), or null. png and info stay for the caller to destroy.
    static CImage* decode(png_structp png, png_infop info, io::IReadFile* file)
    {
        CImage* volatile image = nullptr;
        png_bytep* volatile rows = nullptr;
        if (setjmp(png_jmpbuf(png))) {
            delete[] rows;
            delete image;
            return nullptr;
        }
        png_set_read_fn(png, file, user_read_data_fcn);
        png_set_sig_bytes(png, 8);
        png_read_info(png, info);
        png_uint_32 width = 0, height = 0;
        int depth = 0, colourType = 0;
        png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
        if (colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (depth < 8) {
            if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
                png_set_expand_gray_1_2_4_to_8(png);
            else
                png_set_packing(png);
        }
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        if (depth == 16)
            png_set_strip_16(png);
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        // Interlaced files are put together row by row before the rows reach the image.
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
        // Sizes from the file are checked before they size the image.
        if (width == 0 || height == 0 || width > u32(MaxImageFileDimension) ||
            height > u32(MaxImageFileDimension))
            png_error(png, "image size not supported");
        const E_PIXEL_FORMAT format =
            colourType == PNG_COLOR_TYPE_RGB_ALPHA ? EPF_R8G8B8A8 : EPF_R8G8B8;
        if (png_get_rowbytes(png, info) != pixel_format::computePitch(format, width))
            png_error(png, "unexpected row size");
        image = new CImage(format, core::dimension2d<int>(int(width), int(height)));
        rows = new png_bytep[height];
        for (png_uint_32 i = 0; i < height; ++i)
            rows[i] = image->getData() + std::size_t(i) * image->getPitch();
        png_read_image(png, rows);
        png_read_end(png, nullptr);
        delete[] rows;
        return image;
    }
};

} // namespace

IImageLoader* createImageLoaderPNG()
{
    return new CImageLoaderPng();
}

} // namespace video
} // namespace vantry
