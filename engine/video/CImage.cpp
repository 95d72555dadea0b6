/*
 * Holds a two-dimensional image in one of several pixel formats and offers pixel access, filling,
 * line drawing, blits, clipped copies and scaling. Level 0 lies in m_data with rows m_pitch bytes
 * apart; smaller levels are reached through a null-terminated pointer table, whose entries are
 * either blocks of their own or addresses inside m_data. The constructors differ in whether they
 * allocate, copy or adopt memory, and record this in ownership flags that freeMemory obeys. Copies
 * and scaling go through the pixel format converter, while rectangles and alpha copies go to the
 * blitter with the colour already packed for the destination.
 */
#include "engine/video/CImage.h"

#include "engine/video/CImageBlit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace vantry {
namespace video {

namespace {

// A colour as its four bytes r, g, b, a (the memory order of SColor).
struct SBytes
{
    u8 R = 0, G = 0, B = 0, A = 0;
};

// The memcpy conversions below depend on this size and on the type being trivially copyable.
static_assert(sizeof(SColor) == 4 && std::is_trivially_copyable<SColor>::value,
              "SColor is the four bytes r, g, b, a");

SBytes toBytes(const SColor& colour)
{
    u8 b[4];
    std::memcpy(b, &colour, 4);
    SBytes out;
    out.R = b[0];
    out.G = b[1];
    out.B = b[2];
    out.A = b[3];
    return out;
}

SColor fromBytes(u8 r, u8 g, u8 b, u8 a)
{
    const u8 bytes[4] = {r, g, b, a};
    SColor colour;
    std::memcpy(&colour, bytes, 4);
    return colour;
}

// The trailing parentheses zero the memory, which the constructors count on for parts they do not
// fill. A request for 0 bytes still gets one.
u8* allocate(std::size_t bytes) { return new u8[bytes ? bytes : 1](); }

// Keeps the top 5, 6 and 5 bits: red 255, green 128, blue 0 gives 0xF800 | 0x0400 = 0xFC00.
u16 pack565(const SBytes& c) { return u16(((c.R & 0xF8) << 8) | ((c.G & 0xFC) << 3) | (c.B >> 3)); }
// Only the top bit of alpha survives, so 128 and above are opaque and anything lower is
// transparent.
u16 pack1555(const SBytes& c)
{
    return u16(((c.A & 0x80) << 8) | ((c.R & 0xF8) << 7) | ((c.G & 0xF8) << 2) | (c.B >> 3));
}
// The top bits are repeated in the low ones so that the full range is reached: 31 becomes 248 | 7
// = 255 and 0 stays 0. A plain shift would stop at 248.
u8 expand5(u32 c) { return u8((c << 3) | (c >> 2)); }
u8 expand6(u32 c) { return u8((c << 2) | (c >> 4)); }

// The four bytes of a colour in the memory order of a four-byte format: A8R8G8B8 a, r, g, b;
// B8G8R8A8 b, g, r, a; every other r, g, b, a.
u32 colourWord(E_PIXEL_FORMAT format, const SBytes& c)
{
    u8 b[4] = {c.R, c.G, c.B, c.A};
    if (format == EPF_A8R8G8B8) {
        b[0] = c.A; b[1] = c.R; b[2] = c.G; b[3] = c.B;
    } else if (format == EPF_B8G8R8A8) {
        b[0] = c.B; b[1] = c.G; b[2] = c.R; b[3] = c.A;
    }
    // The word is built by copying bytes, so storing it with memcpy puts them back in the same
    // memory order on a host of any byte order.
    u32 w;
    std::memcpy(&w, b, 4);
    return w;
}

// Halvings from the base size down to 1 x 1.
u32 countLevels(int width, int height)
{
    u32 n = 0;
    // The base size is not counted: 8 x 2 passes through 4 x 1, 2 x 1 and 1 x 1, giving 3. A side
    // that reaches 1 stays there while the other goes on shrinking.
    while (width > 1 || height > 1) {
        if (width > 1)
            width /= 2;
        if (height > 1)
            height /= 2;
        ++n;
    }
    return n;
}

} // namespace

// --- construction -------------------------------------------------------------------------

void CImage::initData(bool withLevels)
{
    const bool sized = m_size.Width > 0 && m_size.Height > 0;
    m_pitch = sized ? pixel_format::computePitch(m_format, u32(m_size.Width)) : 0;
    // A size given by the constructor is kept, since it may cover more than level 0. Otherwise it
    // is height times pitch, computed in 64 bits and capped so that it cannot wrap to a small
    // number.
    if (m_dataSize == 0)
        m_dataSize = u32(std::min<u64>(u64(m_size.Height > 0 ? m_size.Height : 0) * m_pitch, 0xFFFFFFFFu));
    // Memory adopted by a constructor is already in m_data and is left alone. Only a block made
    // here sets m_allocatedData, which makes freeMemory delete it whatever m_ownsData says.
    if (!m_data && sized) {
        m_data = allocate(m_dataSize);
        m_allocatedData = true;
    }
    // Callers passing false manage the level table and its count themselves, so both must stay
    // untouched.
    if (!withLevels)
        return;
    m_mipLevelCount = 0;
    if (!m_separateLevels || m_mipLevels || !sized)
        return;
    const u32 n = countLevels(m_size.Width, m_size.Height);
    m_mipLevelCount = n;
    // The extra zeroed entry is the null terminator at which freeMemory stops walking the table.
    m_mipLevels = new u8*[n + 1]();
    m_allocatedTable = m_allocatedLevels = true;
    for (u32 k = 1; k <= n; ++k) {
        const core::dimension2d<int> d = getDimension(k);
        const std::size_t bytes = std::size_t(getBytesPerPixel()) * d.Width * d.Height;
        m_mipLevels[k - 1] = allocate(bytes);
        // Each level starts with a different byte value: 0 for level 1, 15 for level 2, 30 for
        // level 3, cut to the low 8 bits.
        std::memset(m_mipLevels[k - 1], int((15 * (k - 1)) & 0xFF), bytes);
    }
}

CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size)
    : IReferenceCounted(0), m_size(size), m_format(format)
{
    initData(true);
}

CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size, bool mipMaps)
    : IReferenceCounted(0), m_size(size), m_format(format), m_separateLevels(mipMaps)
{
    initData(true);
}

// Cuts a rectangle out of level 0 of the source, in the same format. The rectangle may reach
// outside the source. Smaller levels, where allocated, keep the contents initData gave them.
CImage::CImage(const intrusive_ptr<CImage>& source, const core::position2d<int>& position,
               const core::dimension2d<int>& size)
    : IReferenceCounted(0)
{
    if (!source)
        return;
    m_format = source->m_format;
    m_separateLevels = source->m_separateLevels;
    m_size = size;
    initData(true);
    if (!m_data || !source->m_data)
        return;
    // Only the part of the rectangle inside the source is read; the rest stays zero.
    const int x0 = std::max(position.X, 0), y0 = std::max(position.Y, 0);
    // With position X -2, width 4 and a source 10 wide, the columns read are 0 and 1, and they
    // land in columns 2 and 3 of this image.
    const int x1 = std::min(position.X + size.Width, source->m_size.Width);
    const int y1 = std::min(position.Y + size.Height, source->m_size.Height);
    if (x0 >= x1 || y0 >= y1)
        return;
    const u32 bpp = getBytesPerPixel();
    pixel_format::convert(m_format,
                          source->m_data + std::size_t(y0) * source->m_pitch + std::size_t(x0) * bpp,
                          source->m_pitch, m_format,
                          m_data + std::size_t(y0 - position.Y) * m_pitch +
                              std::size_t(x0 - position.X) * bpp,
                          m_pitch, u32(x1 - x0), u32(y1 - y0), false);
}

CImage::CImage(E_PIXEL_FORMAT format, const intrusive_ptr<CImage>& source)
    : IReferenceCounted(0), m_format(format)
{
    if (!source)
        return;
    m_size = source->m_size;
    m_separateLevels = source->m_separateLevels;
    initData(true);
    if (!m_data)
        return;
    // If the source has no pixels or the formats cannot be converted, the image turns into an
    // empty one of unknown format. Callers can detect failure by that instead of meeting a
    // half-filled picture.
    if (!source->m_data ||
        !pixel_format::convert(source->m_format, source->m_data, source->m_pitch, m_format, m_data,
                               m_pitch, u32(m_size.Width), u32(m_size.Height), false))
        makeEmpty();
}

CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size, void* data, bool adopt,
               bool ownsData)
    : IReferenceCounted(0), m_size(size), m_format(format), m_ownsData(ownsData)
{
    // Adopted memory is used in place and must outlive the image, unless ownsData hands it over;
    // then it must come from new[], because freeMemory uses delete[]. Adopting null for a
    // non-empty size gets a fresh zeroed block instead.
    if (adopt) {
        m_data = static_cast<u8*>(data);
        initData(false);
        return;
    }
    initData(true);
    // The caller's rows must have the pitch computed for this format and width, as all rows are
    // copied in one run.
    if (m_data && data)
        std::memcpy(m_data, data, std::size_t(m_size.Height) * m_pitch);
}

CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size, void* data, void** levels,
               bool adopt, bool ownsData)
    : IReferenceCounted(0), m_size(size), m_format(format), m_ownsData(ownsData)
{
    if (adopt) {
        m_data = static_cast<u8*>(data);
        // The table itself is adopted, not just the levels. When ownership passes too, it must end
        // in a null entry, because freeMemory walks to that terminator and does not use the level
        // count.
        m_mipLevels = reinterpret_cast<u8**>(levels);
        initData(false);
        m_mipLevelCount = 0;
        // Count the entries before the first null, at most down to 1 x 1: a table that ends
        // early is never read past its end.
        if (m_mipLevels) {
            const u32 most = countLevels(m_size.Width, m_size.Height);
            while (m_mipLevelCount < most && m_mipLevels[m_mipLevelCount])
                ++m_mipLevelCount;
        }
        m_separateLevels = true;
        return;
    }
    m_separateLevels = levels != nullptr;
    initData(true);
    if (!m_data)
        return;
    if (data)
        std::memcpy(m_data, data, std::size_t(m_size.Height) * m_pitch);
    if (!levels)
        return;
    // Copy the given levels into the fresh chain, stopping at the first missing one.
    u32 copied = 0;
    // Table entry 0 is level 1, hence the dimension of copied + 1. The size in bytes is worked out
    // from bits per pixel, so each given level must be tightly packed.
    while (copied < m_mipLevelCount && levels[copied]) {
        const core::dimension2d<int> d = getDimension(copied + 1);
        const std::size_t bytes =
            (std::size_t(pixel_format::getBitsPerPixel(m_format)) * d.Width * d.Height) / 8;
        std::memcpy(m_mipLevels[copied], levels[copied], bytes);
        ++copied;
    }
    // Levels that were not supplied disappear from the count but stay in the table, so freeMemory
    // still releases their blocks.
    m_mipLevelCount = copied;
}

// Takes one block with level 0 followed by the smaller levels. A dataSize of 0 makes initData fall
// back to the size of level 0 alone, so it must be given whenever levels follow.
CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size, void* data, u32 dataSize,
               u32 levelCount, bool adopt, bool ownsData)
    : IReferenceCounted(0), m_size(size), m_dataSize(dataSize), m_format(format),
      m_mipLevelCount(levelCount), m_ownsData(ownsData)
{
    if (adopt) {
        m_data = static_cast<u8*>(data);
        initData(false);
    } else {
        initData(false);
        if (m_data && data)
            std::memcpy(m_data, data, m_dataSize);
    }
    if (m_mipLevelCount == 0 || !m_data)
        return;
    m_mipLevels = new u8*[m_mipLevelCount + 1]();
    m_allocatedTable = true;
    std::size_t offset = 0;
    for (u32 i = 0; i < m_mipLevelCount; ++i) {
        // The size of level i is added before entry i is stored, so entry 0 points just past level
        // 0, which is where level 1 begins. The entries are addresses inside m_data and not
        // allocations.
        offset += pixel_format::computeMipmapSizeInBytes(m_format, u32(m_size.Width),
                                                         u32(m_size.Height), u8(i), false);
        m_mipLevels[i] = m_data + offset;
    }
}

CImage::~CImage()
{
    freeMemory();
}

void CImage::freeMemory()
{
    if (m_mipLevels) {
        // Levels are deleted singly only if they are marked as separate blocks and belong to this
        // image. They go before the table, since the table is needed to find them.
        if (m_separateLevels && (m_ownsData || m_allocatedLevels))
            for (u8** level = m_mipLevels; *level; ++level)
                delete[] *level;
        if (m_ownsData || m_allocatedTable)
            delete[] m_mipLevels;
    }
    if (m_ownsData || m_allocatedData)
        delete[] m_data;
    // Cleared pointers make a second call harmless, as happens when makeEmpty is followed by the
    // destructor.
    m_mipLevels = nullptr;
    m_data = nullptr;
}

void CImage::makeEmpty()
{
    // The memory has to go first, because freeMemory decides what to delete from the flags reset
    // below.
    freeMemory();
    m_format = EPF_UNKNOWN;
    m_size = core::dimension2d<int>(0, 0);
    m_pitch = 0;
    m_dataSize = 0;
    m_mipLevelCount = 0;
    m_separateLevels = false;
    m_ownsData = false;
    m_allocatedData = m_allocatedTable = m_allocatedLevels = false;
}

// --- queries ------------------------------------------------------------------------------

core::dimension2d<int> CImage::getDimension(u32 level) const
{
    // A side of 5 gives 2 at level 1 and 1 from level 2 on. Zero or negative sides are returned as
    // they are, and levels from 32 up skip the shift, which would be undefined for a 32-bit value.
    auto shrink = [level](int v) {
        if (v <= 0)
            return v;
        const int s = level >= 32 ? 0 : int(u32(v) >> level);
        return s ? s : 1;
    };
    return core::dimension2d<int>(shrink(m_size.Width), shrink(m_size.Height));
}

u8* CImage::getLevelData(u32 level) const
{
    if (level == 0)
        return m_data;
    // Level 1 is entry 0 of the table. A level past the count gives null, which copyTo relies on.
    return (m_mipLevels && level <= m_mipLevelCount) ? m_mipLevels[level - 1] : nullptr;
}

// --- pixels -------------------------------------------------------------------------------

SColor CImage::getPixel(u32 x, u32 y) const
{
    // Coordinates are unsigned, so a negative value passed by a caller arrives as a huge one and
    // fails the same test. Outside reads give transparent black.
    if (!m_data || x >= u32(m_size.Width) || y >= u32(m_size.Height))
        return fromBytes(0, 0, 0, 0);
    const u8* p = m_data + std::size_t(y) * m_pitch + std::size_t(x) * getBytesPerPixel();
    switch (m_format) {
    case EPF_A8:
        return fromBytes(0, 0, 0, p[0]);
    case EPF_R5G6B5: {
        // The 16-bit pixel is put together low byte first, which also avoids any alignment demand
        // on the address.
        const u32 v = u32(p[0]) | (u32(p[1]) << 8);
        return fromBytes(expand5(v >> 11), expand6((v >> 5) & 0x3F), expand5(v & 0x1F), 255);
    }
    // The single alpha bit becomes either 255 or 0. Formats without alpha report 255.
    case EPF_A1R5G5B5: {
        const u32 v = u32(p[0]) | (u32(p[1]) << 8);
        return fromBytes(expand5((v >> 10) & 0x1F), expand5((v >> 5) & 0x1F), expand5(v & 0x1F),
                         (v & 0x8000) ? 255 : 0);
    }
    case EPF_R8G8B8:
        return fromBytes(p[0], p[1], p[2], 255);
    case EPF_A8R8G8B8:
        return fromBytes(p[1], p[2], p[3], p[0]);
    case EPF_B8G8R8A8:
        return fromBytes(p[2], p[1], p[0], p[3]);
    case EPF_R8G8B8A8:
        return fromBytes(p[0], p[1], p[2], p[3]);
    default:
        return fromBytes(0, 0, 0, 0);
    }
}

void CImage::setPixel(u32 x, u32 y, const SColor& colour)
{
    // Writes outside the image are dropped without notice, so callers need not clip.
    if (!m_data || x >= u32(m_size.Width) || y >= u32(m_size.Height))
        return;
    u8* p = m_data + std::size_t(y) * m_pitch + std::size_t(x) * getBytesPerPixel();
    const SBytes c = toBytes(colour);
    switch (m_format) {
    case EPF_A8:
        p[0] = c.A;
        break;
    case EPF_R5G6B5:
    case EPF_A1R5G5B5: {
        const u16 v = m_format == EPF_R5G6B5 ? pack565(c) : pack1555(c);
        // Copying by memcpy allows pixel addresses that are not aligned for the integer type,
        // which adopted memory may have.
        std::memcpy(p, &v, 2);
        break;
    }
    case EPF_R8G8B8:
        p[0] = c.R;
        p[1] = c.G;
        p[2] = c.B;
        break;
    case EPF_A8R8G8B8:
    case EPF_B8G8R8A8:
    case EPF_R8G8B8A8: {
        const u32 w = colourWord(m_format, c);
        std::memcpy(p, &w, 4);
        break;
    }
    default:
        break;
    }
}

void CImage::fill(const SColor& colour)
{
    if (!m_data)
        return;
    const SBytes c = toBytes(colour);
    u32 word;
    switch (m_format) {
    case EPF_R5G6B5:
    case EPF_A1R5G5B5: {
        const u32 v = m_format == EPF_R5G6B5 ? pack565(c) : pack1555(c);
        // Two equal 16-bit pixels fill one 32-bit word, so the loops below can serve both pixel
        // sizes.
        word = v | (v << 16);
        break;
    }
    case EPF_A8R8G8B8:
    case EPF_B8G8R8A8:
    case EPF_R8G8B8A8:
        word = colourWord(m_format, c);
        break;
    // Formats whose pixels are not 16 or 32 bits of the kinds listed above are left unchanged.
    default:
        return;
    }
    // The whole data block is filled, including row padding and any levels stored inside it.
    // Levels in blocks of their own are not touched.
    const u32 words = m_dataSize / 4;
    u32 i = 0;
    for (; i + 8 <= words; i += 8)
        for (u32 k = 0; k < 8; ++k)
            std::memcpy(m_data + 4 * (i + k), &word, 4);
    for (; i < words; ++i)
        std::memcpy(m_data + 4 * i, &word, 4);
    // A 16-bit image may end in half a word: 6 bytes are one word plus this last pixel. Both
    // halves of the word are equal, so either would do.
    if (m_dataSize % 4 >= 2) {
        const u16 half = u16(word);
        std::memcpy(m_data + 4 * words, &half, 2);
    }
}

// --- lines --------------------------------------------------------------------------------

namespace {

// Bit 4 means left of the image, 8 right, 2 above and 1 below; 0 means inside. The maxima are the
// last valid coordinates, not the sizes.
int outCode(int x, int y, int xmax, int ymax)
{
    int code = 0;
    if (x < 0)
        code |= 4;
    else if (x > xmax)
        code |= 8;
    if (y < 0)
        code |= 2;
    else if (y > ymax)
        code |= 1;
    return code;
}

// a + (b - a) * (edge - c) / (d - c) with 32-bit products that wrap (computed without
// overflow in 64 bits and truncated, as the 32-bit arithmetic gives).
int edgeCross(int a, int b, int c, int d, int edge)
{
    const s32 product = s32(u32(s64(b - a) * s64(edge - c)));
    // For a line from (0, 0) to (10, 20) crossing row 5 this gives 0 + 50 / 20 = 2, truncated. The
    // divisor is not zero, because clipLine calls this only when one end lies beyond the edge and
    // the other does not.
    return a + product / (d - c);
}

// Cohen-Sutherland: false when nothing of the line is inside.
bool clipLine(int& x0, int& y0, int& x1, int& y1, int xmax, int ymax)
{
    int c0 = outCode(x0, y0, xmax, ymax), c1 = outCode(x1, y1, xmax, ymax);
    for (int guard = 0; (c0 | c1) != 0; ++guard) {
        // A shared bit puts both ends beyond the same edge, so nothing is visible. The guard
        // bounds the number of rounds in case truncated or wrapped crossings keep landing outside.
        if ((c0 & c1) || guard > 8)
            return false;
        // The first end is brought inside completely before the second one is moved. Its code is
        // computed anew each time, since a point moved onto one edge may still lie beyond another.
        const bool first = c0 != 0;
        const int code = first ? c0 : c1;
        int x, y;
        if (code & 1) {
            x = edgeCross(x0, x1, y0, y1, ymax);
            y = ymax;
        } else if (code & 2) {
            x = edgeCross(x0, x1, y0, y1, 0);
            y = 0;
        } else if (code & 8) {
            y = edgeCross(y0, y1, x0, x1, xmax);
            x = xmax;
        } else {
            y = edgeCross(y0, y1, x0, x1, 0);
            x = 0;
        }
        if (first) {
            x0 = x;
            y0 = y;
            c0 = outCode(x0, y0, xmax, ymax);
        } else {
            x1 = x;
            y1 = y;
            c1 = outCode(x1, y1, xmax, ymax);
        }
    }
    return true;
}

} // namespace

void CImage::drawLine(const core::position2d<int>& from, const core::position2d<int>& to,
                      const SColor& colour)
{
    if (!m_data || m_size.Width <= 0 || m_size.Height <= 0)
        return;
    int x0 = from.X, y0 = from.Y, x1 = to.X, y1 = to.Y;
    // The ends are clipped before drawing, so the loop below can step through memory without
    // testing bounds. The slope is then taken from the clipped, rounded ends.
    if (!clipLine(x0, y0, x1, y1, m_size.Width - 1, m_size.Height - 1))
        return;
    // Lines are drawn in these two formats only; in others the call leaves the image unchanged.
    if (m_format != EPF_A1R5G5B5 && m_format != EPF_A8R8G8B8)
        return;

    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const u32 bpp = getBytesPerPixel();
    const std::ptrdiff_t xStep = (x1 >= x0 ? 1 : -1) * std::ptrdiff_t(bpp);
    const std::ptrdiff_t yStep = (y1 >= y0 ? 1 : -1) * std::ptrdiff_t(m_pitch);
    // The loop advances one pixel each round along the longer axis, so the line has no gaps
    // whatever its slope.
    const bool yMajor = dy > dx;
    const int major = yMajor ? dy : dx, minor = yMajor ? dx : dy;
    const std::ptrdiff_t majorStep = yMajor ? yStep : xStep, minorStep = yMajor ? xStep : yStep;
    // The end point is not drawn: (0, 0) to (4, 0) sets columns 0 to 3. A line whose ends coincide
    // therefore draws nothing.
    if (major == 0)
        return;

    const SBytes c = toBytes(colour);
    // Alpha is stretched from 0..255 to 0..256, so that 255 becomes 256 and means a plain
    // overwrite; 128 becomes 129 and 127 stays 127.
    const u32 blendFactor = c.A + (c.A >> 7);
    const u32 word16 = pack1555(c);
    const u32 word32 = colourWord(EPF_A8R8G8B8, c);
    u8* p = m_data + std::size_t(y0) * m_pitch + std::size_t(x0) * bpp;
    int e = 0;
    for (int i = 0; i < major; ++i) {
        // The error grows by twice the minor length. For lengths 4 and 2 it runs 4, 8, and 8
        // exceeds 4, so the line steps sideways and returns to 0. The pixels are (0, 0), (1, 0),
        // (2, 1) and (3, 1).
        e += 2 * minor;
        if (m_format == EPF_A1R5G5B5) {
            u16 v;
            std::memcpy(&v, p, 2);
            // The 16-bit blend takes its factor in steps of 8, hence the shift: 129 becomes 16.
            v = u16(blendFactor == 256 ? word16 : blit::blend16(v, word16, blendFactor >> 3));
            std::memcpy(p, &v, 2);
        } else {
            u32 v;
            std::memcpy(&v, p, 4);
            // blend32 is given both words rotated by one byte, and the result is rotated back into
            // the stored order. Pixel and colour must be turned alike, or channels would mix.
            v = blendFactor == 256
                    ? word32
                    : blit::rotateLeft8(blit::blend32(blit::rotateRight8(v),
                                                      blit::rotateRight8(word32), blendFactor));
            std::memcpy(p, &v, 4);
        }
        p += majorStep;
        if (e > major) {
            p += minorStep;
            e -= 2 * major;
        }
    }
}

// --- blits --------------------------------------------------------------------------------

void CImage::drawRectangle(const core::rect<int>& rectangle, const SColor& colour)
{
    const SBytes c = toBytes(colour);
    const core::position2d<int> position = rectangle.UpperLeftCorner;
    // There is no source image, so the rectangle passed in the source position gives only the
    // size, and its corner gives the destination. Full alpha selects the plain fill; anything less
    // selects the blending one.
    blit::blit(c.A == 255 ? blit::BLITTER_COLOR : blit::BLITTER_COLOR_ALPHA, this, nullptr,
               &position, nullptr, &rectangle, colourWord(m_format, c));
}

void CImage::copyToWithAlpha(const intrusive_ptr<CImage>& target,
                             const core::position2d<int>& position,
                             const core::rect<int>& sourceRect, const SColor& colour,
                             const core::rect<int>* clipRect) const
{
    if (!target)
        return;
    const SBytes c = toBytes(colour);
    // Tinting with opaque white would change nothing, so the blitter without a colour is chosen.
    // The colour is packed in the target's format, not in this image's.
    const bool white = c.R == 255 && c.G == 255 && c.B == 255 && c.A == 255;
    blit::blit(white ? blit::BLITTER_TEXTURE_ALPHA_BLEND : blit::BLITTER_TEXTURE_ALPHA_COLOR_BLEND,
               target.get(), clipRect, &position, this, &sourceRect,
               colourWord(target->m_format, c));
}

// --- copies -------------------------------------------------------------------------------

void CImage::copyTo(const intrusive_ptr<CImage>& target, const core::position2d<int>& position,
                    const core::rect<int>& sourceRect, const core::rect<int>* clipRect,
                    u32 level) const
{
    // The level refers to the target; the source is level 0 of this image in any case.
    if (!target || !m_data || level > target->m_mipLevelCount)
        return;
    u8* levelData = target->getLevelData(level);
    if (!levelData)
        return;
    const core::dimension2d<int> size = target->getDimension(level);
    const u32 levelPitch = pixel_format::computePitch(target->m_format, u32(size.Width));

    // The clip rectangle never reaches outside the target level.
    core::rect<int> k(0, 0, size.Width, size.Height);
    if (clipRect) {
        k.UpperLeftCorner.X = std::max(0, clipRect->UpperLeftCorner.X);
        k.UpperLeftCorner.Y = std::max(0, clipRect->UpperLeftCorner.Y);
        k.LowerRightCorner.X = std::min(size.Width, clipRect->LowerRightCorner.X);
        k.LowerRightCorner.Y = std::min(size.Height, clipRect->LowerRightCorner.Y);
    }
    // Only a start strictly past the far corner leaves here. A start exactly on it ends with zero
    // width or height below.
    if (position.X > k.LowerRightCorner.X || position.Y > k.LowerRightCorner.Y)
        return;

    // The arithmetic is in 64 bits, so that rectangles near the integer limits do not overflow
    // when corners and offsets are added.
    s64 sx0 = sourceRect.UpperLeftCorner.X, sy0 = sourceRect.UpperLeftCorner.Y;
    s64 sx1 = sourceRect.LowerRightCorner.X, sy1 = sourceRect.LowerRightCorner.Y;
    s64 dx = position.X, dy = position.Y;
    // The source rectangle is clipped to this image, the destination moving with its corner.
    if (sx0 < 0) {
        // A source starting at -3 with destination 5 becomes source 0 and destination 8, so the
        // remaining pixels land where they would have without clipping.
        dx -= sx0;
        sx0 = 0;
    }
    if (sy0 < 0) {
        dy -= sy0;
        sy0 = 0;
    }
    sx1 = std::min<s64>(sx1, m_size.Width);
    sy1 = std::min<s64>(sy1, m_size.Height);
    // What is cut off at the destination's left is skipped in the source too: destination -2
    // against a clip edge of 0 moves the source start 2 to the right.
    if (dx < k.UpperLeftCorner.X) {
        sx0 += k.UpperLeftCorner.X - dx;
        dx = k.UpperLeftCorner.X;
    }
    if (dy < k.UpperLeftCorner.Y) {
        sy0 += k.UpperLeftCorner.Y - dy;
        dy = k.UpperLeftCorner.Y;
    }
    // Only the source end moves here. With destination 6, width 5 and clip edge 8, the excess is
    // 11 - 8 = 3, leaving a width of 2.
    if (dx + (sx1 - sx0) > k.LowerRightCorner.X)
        sx1 -= dx + (sx1 - sx0) - k.LowerRightCorner.X;
    if (dy + (sy1 - sy0) > k.LowerRightCorner.Y)
        sy1 -= dy + (sy1 - sy0) - k.LowerRightCorner.Y;
    const s64 width = sx1 - sx0, height = sy1 - sy0;
    // Rectangles that are reversed, or lie wholly outside, end up here with no positive size. The
    // casts to unsigned below depend on this test.
    if (width <= 0 || height <= 0)
        return;
    pixel_format::convert(
        m_format, m_data + std::size_t(sy0) * m_pitch + std::size_t(sx0) * getBytesPerPixel(),
        m_pitch, target->m_format,
        levelData + std::size_t(dy) * levelPitch + std::size_t(dx) * target->getBytesPerPixel(),
        levelPitch, u32(width), u32(height), false);
}

void CImage::copyTo(const intrusive_ptr<CImage>& target, const core::position2d<int>& position,
                    u32 level) const
{
    copyTo(target, position, core::rect<int>(0, 0, m_size.Width, m_size.Height), nullptr, level);
}

// --- scaling ------------------------------------------------------------------------------

namespace {

bool isFourByteChannels(E_PIXEL_FORMAT f)
{
    return pixel_format::getBitsPerPixel(f) == 32 && !pixel_format::isPacked(f);
}

// A float converted to an unsigned 32-bit integer, truncated and saturated; its low byte.
u8 lowByteOfSaturated(float v)
{
    // The test is written negated so that NaN also gives 0. Converting a negative or NaN float to
    // unsigned would be undefined.
    if (!(v > 0.0f))
        return 0;
    // The constant rounds to 2 to the power 32 as a float, so anything reaching the conversion
    // below fits in 32 bits.
    if (v >= 4294967295.0f)
        return 0xFF;
    return u8(u32(v));
}

} // namespace

// Scales level 0 into caller memory by averaging the source area that each destination pixel
// covers. A pitch of 0 stands for the format's computed pitch. The target must hold height rows of
// that pitch.
void CImage::copyToScaling(void* target, u32 width, u32 height, E_PIXEL_FORMAT format, u32 pitch,
                           int bias) const
{
    if (!target || width == 0 || height == 0 || !m_data)
        return;
    if (pitch == 0)
        pitch = pixel_format::computePitch(format, width);
    const u32 sw = u32(m_size.Width), sh = u32(m_size.Height);
    // Equal sizes need no averaging, so a direct conversion does the job. A nonzero bias has to go
    // the long way, as only the loop applies it.
    if (sw == width && sh == height && bias == 0) {
        pixel_format::convert(m_format, m_data, m_pitch, format, target, pitch, width, height, false);
        return;
    }

    // Working source and destination: four one-byte channels, converted once if need be.
    const bool ownSource = isFourByteChannels(m_format);
    const E_PIXEL_FORMAT sourceFormat = ownSource ? m_format : EPF_R8G8B8A8;
    const u32 sourcePitch = ownSource ? m_pitch : pixel_format::computePitch(EPF_R8G8B8A8, sw);
    u8* converted = nullptr;
    if (!ownSource) {
        converted = new u8[std::size_t(sourcePitch) * sh]();
        pixel_format::convert(m_format, m_data, m_pitch, EPF_R8G8B8A8, converted, sourcePitch, sw,
                              sh, false);
    }
    const u8* source = ownSource ? m_data : converted;
    const bool ownDestination = isFourByteChannels(format);
    const E_PIXEL_FORMAT destinationFormat = ownDestination ? format : EPF_R8G8B8A8;
    const u32 destinationPitch =
        ownDestination ? pitch : pixel_format::computePitch(EPF_R8G8B8A8, width);
    // A destination in another format is first built as four-byte pixels here and converted in one
    // go at the end.
    u8* temporary = ownDestination ? nullptr : new u8[std::size_t(destinationPitch) * height]();
    u8* destination = ownDestination ? static_cast<u8*>(target) : temporary;

    u8 t[4] = {0, 1, 2, 3};
    // After this call, t[k] tells which source channel feeds destination channel k, so the loop
    // can reorder channels while it writes.
    pixel_format::computeRelativeSwizzleTable(sourceFormat, destinationFormat, t);
    const float xr = float(sw) / float(width), yr = float(sh) / float(height);
    for (u32 j = 0; j < height; ++j) {
        const float y0 = float(j) * yr, y1 = float(j + 1) * yr;
        // The small addition keeps a product such as 2.99999, meant to be 3, from starting one
        // source row too early.
        const int ys = int(std::floor(y0 + 0.0001f));
        for (u32 i = 0; i < width; ++i) {
            const float x0 = float(i) * xr, x1 = float(i + 1) * xr;
            const int xs = int(std::floor(x0 + 0.0001f));
            float sum[4] = {0, 0, 0, 0};
            float total = 0;
            if (y1 > float(ys) && x1 > float(xs)) {
                // Rounding can put the last span's end past the source: stop at its edge.
                for (int yy = ys; float(yy) < y1 && yy < int(sh); ++yy) {
                    // Each source row counts by the part the span covers. Shrinking 3 rows to 2
                    // gives spans 0 to 1.5 and 1.5 to 3, with weights 1 and 0.5, then 0.5 and 1.
                    const float wy = float(yy) < y0 ? float(yy) + 1 - y0
                                                    : float(yy) + 1 > y1 ? y1 - float(yy) : 1.0f;
                    const u8* row = source + std::size_t(yy) * sourcePitch;
                    for (int xx = xs; float(xx) < x1 && xx < int(sw); ++xx) {
                        // The column weight is multiplied by the row weight, so a corner pixel
                        // covered half in both directions counts 0.25.
                        const float w = float(xx) < x0 ? wy * (float(xx) + 1 - x0)
                                                       : float(xx) + 1 > x1 ? wy * (x1 - float(xx)) : wy;
                        const u8* px = row + 4 * std::size_t(xx);
                        for (int k = 0; k < 4; ++k)
                            sum[k] += float(px[k]) * w;
                        total += w;
                    }
                }
            }
            u8* out = destination + std::size_t(j) * destinationPitch + 4 * std::size_t(i);
            // Dividing by the summed weights normalises spans that were cut at the source edge.
            // The bias is added before the division, so a bias of 8 over a total of 4 raises the
            // result by 2. An empty span writes 0.
            for (int k = 0; k < 4; ++k)
                out[k] = total > 0 ? lowByteOfSaturated((float(bias) + sum[t[k]]) / total) : 0;
        }
    }
    if (temporary)
        pixel_format::convert(EPF_R8G8B8A8, temporary, destinationPitch, format, target, pitch,
                              width, height, false);
    delete[] temporary;
    delete[] converted;
}

void CImage::copyToScaling(const intrusive_ptr<CImage>& target, int) const
{
    if (!target)
        return;
    // Images of equal size take the clipped copy, which also handles a change of format.
    if (target->m_size == m_size) {
        copyTo(target, core::position2d<int>(0, 0), 0);
        return;
    }
    // The sides are checked while still signed, because a negative one cast to unsigned would look
    // like a huge size.
    if (target->m_size.Width <= 0 || target->m_size.Height <= 0)
        return;
    copyToScaling(target->m_data, u32(target->m_size.Width), u32(target->m_size.Height),
                  target->m_format, target->m_pitch, 0);
}

void CImage::copyToScalingBoxFilter(const intrusive_ptr<CImage>& target, int pitch) const
{
    // copyToScaling already averages over the covered box, so no separate filter is needed.
    copyToScaling(target, pitch);
}

} // namespace video
} // namespace vantry
