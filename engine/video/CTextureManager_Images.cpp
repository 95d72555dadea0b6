// The texture manager's image utilities: images made, decoded and written through the
// manager's loaders and writers, and in-place edits of a texture's level 0 (colour keys and
// normal maps) for the two formats the GUI and the terrain use.
#include "engine/video/CTextureManager.h"

#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/video/IImageLoader.h"
#include "engine/video/IImageWriter.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace vantry {
namespace video {

namespace {

// Maps level 0 of face 0 for writing and unmaps when the scope ends; holds the texture.
class SMapTextureWrite
{
public:
    // Data stays null when the map call returns null, so users must test it before touching
    // texels.
    explicit SMapTextureWrite(const intrusive_ptr<ITexture>& texture)
        : Texture(texture), Data(texture->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0))
    {
    }
    ~SMapTextureWrite()
    {
        // A failed map is not unmapped, so the early returns of the callers keep map and unmap
        // calls balanced. Members are destroyed after this body, so Texture is still held here.
        if (Data)
            Texture->unmap();
    }
    SMapTextureWrite(const SMapTextureWrite&) = delete;
    SMapTextureWrite& operator=(const SMapTextureWrite&) = delete;

    intrusive_ptr<ITexture> Texture;
    void* Data;
};

// Gate of the in-place edits. The code behind it takes any format other than A1R5G5B5 as four
// bytes a texel, so a format added here needs its own branch there as well.
bool isEditableFormat(E_PIXEL_FORMAT format)
{
    return format == EPF_A1R5G5B5 || format == EPF_A8R8G8B8;
}

// Copies the bytes because a u8 pointer into texel data need not be aligned for a u32. The word is
// in host byte order: on a little-endian host the first byte in memory becomes the low eight bits.
u32 readWord32(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

u16 readWord16(const u8* p)
{
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}

// The key in the texture's own word, its alpha forced to full.
u32 colourKey(E_PIXEL_FORMAT format, SColor c)
{
    u8 b[4];
    std::memcpy(b, &c, 4); // r, g, b, a
    // Five bits of each channel are kept: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4.
    // Magenta (255, 0, 255) gives 0x7C00 | 0x1F | 0x8000 = 0xFC1F.
    if (format == EPF_A1R5G5B5)
        return ((b[0] & 0xF8u) << 7) | ((b[1] & 0xF8u) << 2) | (b[2] >> 3) | 0x8000u;
    // A 32-bit texel lies in memory as alpha, red, green, blue, so on a little-endian host alpha
    // is the low byte and 0xFF fills it. Magenta becomes 0xFF00FFFF.
    const u8 argb[4] = {b[3], b[0], b[1], b[2]};
    return readWord32(argb) | 0xFFu;
}

// The key must already have full alpha, as colourKey gives it, because each texel gets full alpha
// before the comparison. A key without it would match nothing.
void applyColourKey(const ITexture& texture, u8* data, u32 key)
{
    const E_PIXEL_FORMAT format = texture.getPixelFormat();
    const u32 pitch = pixel_format::computePitch(format, u32(texture.getWidth()));
    for (s32 y = 0; y < texture.getHeight(); ++y) {
        u8* row = data + size_t(y) * pitch;
        if (format == EPF_A1R5G5B5) {
            for (u32 x = 0; x < pitch / 2; ++x) {
                // The stored alpha bit must not decide the match: 0x7C1F and 0xFC1F both become
                // 0xFC1F and equal a magenta key. A texel that differs is written back with the
                // bit set, hence opaque.
                const u16 q = u16(readWord16(row + 2 * x) | 0x8000);
                const u16 out = q == key ? u16(0) : q;
                std::memcpy(row + 2 * x, &out, 2);
            }
        } else {
            for (u32 x = 0; x < pitch / 4; ++x) {
                const u32 q = readWord32(row + 4 * x) | 0xFFu;
                const u32 out = q == key ? 0u : q;
                std::memcpy(row + 4 * x, &out, 4);
            }
        }
    }
}

} // namespace

intrusive_ptr<CImage> CTextureManager::createImage(const intrusive_ptr<CImage>& image,
                                                   const core::position2d<int>& position,
                                                   const core::dimension2d<int>& size)
{
    return new CImage(image, position, size);
}

intrusive_ptr<CImage> CTextureManager::createImage(E_PIXEL_FORMAT format,
                                                   const intrusive_ptr<CImage>& image)
{
    return new CImage(format, image);
}

intrusive_ptr<CImage> CTextureManager::createImage(E_PIXEL_FORMAT format,
                                                   const core::dimension2d<int>& size)
{
    return new CImage(format, size);
}

intrusive_ptr<CImage> CTextureManager::createImageFromData(E_PIXEL_FORMAT format,
                                                           const core::dimension2d<int>& size,
                                                           void* data, bool adopt, bool owns)
{
    return new CImage(format, size, data, adopt, owns);
}

intrusive_ptr<CImage> CTextureManager::createImageFromFile(io::IReadFile* file)
{
    intrusive_ptr<IImageLoader> loader = getImageLoader(file);
    return loader ? loader->loadImage(file) : nullptr;
}

intrusive_ptr<CImage> CTextureManager::createImageFromFile(const char* fileName)
{
    if (!fileName)
        return nullptr;
    // A missing file system counts as a file that did not open: both end in the same warning and a
    // null result.
    io::IReadFile* file = FileSystem ? FileSystem->createAndOpenFile(fileName) : nullptr;
    if (!file) {
        os::Printer::log("Could not open file of image", fileName, ELL_WARNING);
        return nullptr;
    }
    intrusive_ptr<CImage> image = createImageFromFile(file);
    file->drop();
    return image;
}

bool CTextureManager::writeImageToFile(const intrusive_ptr<CImage>& image, const char* fileName,
                                       unsigned param)
{
    // A writer that refuses the extension, gets no file or fails to write only passes the turn to
    // the next one.
    for (const intrusive_ptr<IImageWriter>& writer : Writers) {
        if (!writer->isAWriteableFileExtension(fileName) || !FileSystem)
            continue;
        // Opened anew for each writer that accepts the name, so a writer does not continue behind
        // the output of one that failed. The file may therefore exist even after a false result.
        io::IWriteFile* file = FileSystem->createAndWriteFile(fileName, false);
        if (!file)
            continue;
        const bool written = writer->writeImage(file, image, param);
        file->drop();
        if (written)
            return true;
    }
    return false;
}

void CTextureManager::addExternalImageWriter(IImageWriter* writer)
{
    if (writer)
        Writers.push_back(intrusive_ptr<IImageWriter>(writer));
}

void CTextureManager::makeColorKeyTexture(const intrusive_ptr<ITexture>& texture,
                                          SColor color) const
{
    if (!texture)
        return;
    if (!isEditableFormat(texture->getPixelFormat())) {
        os::Printer::log("Error: Unsupported texture color format for making color key channel.",
                         ELL_ERROR);
        return;
    }
    SMapTextureWrite map(texture);
    if (!map.Data) {
        os::Printer::log("Could not lock texture for making color key channel.", ELL_ERROR);
        return;
    }
    applyColourKey(*texture, static_cast<u8*>(map.Data),
                   colourKey(texture->getPixelFormat(), color));
}

void CTextureManager::makeColorKeyTexture(const intrusive_ptr<ITexture>& texture,
                                          core::position2d<int> position) const
{
    if (!texture)
        return;
    const E_PIXEL_FORMAT format = texture->getPixelFormat();
    if (!isEditableFormat(format)) {
        os::Printer::log("Error: Unsupported texture color format for making color key channel.",
                         ELL_ERROR);
        return;
    }
    // The position is the caller's: a texel outside level 0 has no colour to key.
    if (position.X < 0 || position.Y < 0 || position.X >= texture->getWidth() ||
        position.Y >= texture->getHeight()) {
        os::Printer::logf(ELL_ERROR,
                          "Texel (%d, %d) lies outside the texture for making color key channel.",
                          position.X, position.Y);
        return;
    }
    SMapTextureWrite map(texture);
    if (!map.Data) {
        os::Printer::log("Could not lock texture for making color key channel.", ELL_ERROR);
        return;
    }
    u8* data = static_cast<u8*>(map.Data);
    const size_t index = size_t(position.Y) * u32(texture->getWidth()) + u32(position.X);
    // The key must be read before applyColourKey runs, since that pass overwrites this texel too.
    // Its alpha is forced to full like that of the texels it is compared with: 0x7C1F at the
    // position gives the key 0xFC1F.
    const u32 key = format == EPF_A1R5G5B5 ? u32(readWord16(data + 2 * index) | 0x8000)
                                           : readWord32(data + 4 * index) | 0xFFu;
    applyColourKey(*texture, data, key);
}

void CTextureManager::makeNormalMapTexture(const intrusive_ptr<ITexture>& texture,
                                           float amplitude) const
{
    if (!texture)
        return;
    const E_PIXEL_FORMAT format = texture->getPixelFormat();
    if (!isEditableFormat(format)) {
        os::Printer::log("Error: Unsupported texture color format for making normal map.",
                         ELL_ERROR);
        return;
    }
    SMapTextureWrite map(texture);
    if (!map.Data) {
        os::Printer::log("Could not lock texture for making normal map.", ELL_ERROR);
        return;
    }
    const bool is16 = format == EPF_A1R5G5B5;
    const u32 bytes = is16 ? 2 : 4;
    const s32 W = texture->getWidth();
    const s32 H = texture->getHeight();
    const s32 P = s32(pixel_format::computePitch(format, u32(W)) / bytes);
    // Grid spacing that follows the aspect ratio: 256 x 128 gives hh = 2 and vh = 0.5.
    const f32 hh = f32(W) / f32(H);
    const f32 vh = f32(H) / f32(W);
    const f32 a = amplitude / 255.0f;

    u8* level = static_cast<u8*>(map.Data);
    // Heights are read from this copy because the loop overwrites the texels in place. Without it,
    // slopes would be taken from neighbours already turned into normals.
    const std::vector<u8> copy(level, level + size_t(P) * H * bytes);
    // Coordinates wrap round, so opposite edges count as neighbours. Adding P first avoids a
    // negative remainder: with P = 64, x = -1 reads column 63 and x = 64 reads column 0.
    auto texel = [&](s32 x, s32 y) -> u32 {
        x = (x + P) % P;
        y = (y + H) % H;
        const u8* p = copy.data() + (size_t(y) * P + x) * bytes;
        return is16 ? readWord16(p) : readWord32(p);
    };
    auto height = [&](s32 x, s32 y) -> f32 {
        const u32 t = texel(x, y);
        // The mean of the three channels, scaled by 8: white gives 31 * 3 * 8 / 3 = 248, so 16-bit
        // heights stop short of 255.
        if (is16)
            return f32(((((t >> 10) & 0x1F) + ((t >> 5) & 0x1F) + (t & 0x1F)) * 8) / 3);
        return f32((t >> 16) & 0xFF);
    };
    // Maps -1..1 to 0..255 and truncates: -1 gives 0, 0 gives 127 and 1 gives 255.
    auto toByte = [](f32 c) -> u32 { return u32((c * 0.5f + 0.5f) * 255.0f); };

    for (s32 x = 0; x < P; ++x) {
        for (s32 y = 0; y < H; ++y) {
            const f32 left = height(x - 1, y), right = height(x + 1, y);
            const f32 up = height(x, y - 1), down = height(x, y + 1);
            // The h vector joins the horizontal neighbours, the v vector the vertical ones. The
            // differences leave hx = -2 * hh and vz = -2 * vh, while hz and vx cancel to zero.
            const f32 hx = f32(x - 1) * hh - f32(x + 1) * hh;
            const f32 hy = a * left - a * right;
            const f32 hz = f32(y) * vh - f32(y) * vh;
            const f32 vx = f32(x) * hh - f32(x) * hh;
            const f32 vy = a * up - a * down;
            const f32 vz = f32(y - 1) * vh - f32(y + 1) * vh;
            f32 nx = hy * vz - hz * vy;
            f32 ny = hz * vx - hx * vz;
            f32 nz = hx * vy - hy * vx;
            const f32 length2 = nx * nx + ny * ny + nz * nz;
            if (length2 != 0.0f) {
                const f32 inverse = 1.0f / std::sqrt(length2);
                nx *= inverse;
                ny *= inverse;
                nz *= inverse;
            }
            u8* out = level + (size_t(y) * P + x) * bytes;
            if (is16) {
                // X goes to bits 10 to 14, Z to 5 to 9 and Y to 0 to 4, so Y and Z trade places
                // between vector and colour. The top bit makes the texel opaque.
                const u16 v = u16((toByte(ny) >> 3) | ((toByte(nx) & 0xF8) << 7) |
                                  ((toByte(nz) & 0xF8) << 2) | 0x8000);
                std::memcpy(out, &v, 2);
            } else {
                // Alpha keeps the texel's own height.
                out[0] = u8((texel(x, y) >> 16) & 0xFF);
                out[1] = u8(toByte(nx));
                out[2] = u8(toByte(nz));
                out[3] = u8(toByte(ny));
            }
        }
    }
    texture->generateMipmaps();
}

} // namespace video
} // namespace vantry
