// convert: the one entry point that copies or converts a rectangle of pixels between formats.
// Routing, in order: same-format copy, in-place check, compressed destination (refused),
// compressed source (PVRTC decoded by the platform's decoder), luminance destination,
// component reordering, float (refused), 24-bit sources, and the packed converters.
#include "engine/core/ProcessBuffer.h"
#include "engine/core/SAllocator.h"
#include "engine/core/os.h"
#include "engine/video/PixelFormatRows.h"
#include "platform/PVRTCDecompress.h"

#include <cstring>

namespace vantry {
namespace video {
namespace pixel_format {

namespace {

using detail::SPixelFormatDesc;

// Scratch memory of the engine heap, released on every path.
class CScratch
{
public:
    // The object owns the block from here until its destructor runs, so a pointer from get() must
    // not be used after the object's scope ends.
    explicit CScratch(std::size_t size)
        : m_data(static_cast<u8*>(VantryAlloc(unsigned(size), memory::EMH_DEFAULT)))
    {
    }
    ~CScratch() { VantryFree(m_data); }
    // Copying is barred because two objects holding the same pointer would each free it.
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;
    u8* get() const { return m_data; }

private:
    u8* m_data = nullptr;
};

// Both pitches must already be real byte counts; convertGeneric replaces zero pitches before
// calling. Compressed formats go through the same loops, with a row of blocks standing in for a
// row of pixels.
bool copySameFormat(E_PIXEL_FORMAT format, const u8* source, u32 sourcePitch, u8* destination,
                    u32 destinationPitch, u32 width, u32 height, bool flip)
{
    const SPixelFormatDesc& d = desc(format);
    const bool compressed = (d.Flags & EPFF_COMPRESSED) != 0;
    // Reversing the block rows would still leave the pixel rows inside each block in their old
    // order, so a flip cannot be done by moving whole blocks.
    if (compressed && flip) {
        os::Printer::log("flipping compressed pixel format not supported", ELL_ERROR);
        return false;
    }
    const u32 rowBytes = computePitch(format, width);
    // Rounds up so that a partly filled last block row is copied too: with blocks 4 high, a height
    // of 5 gives (5 + 3) / 4 = 2 rows.
    const u32 rowCount = compressed ? (height + d.BlockHeight - 1) / d.BlockHeight : height;
    if (source == destination) {
        if (sourcePitch != destinationPitch) {
            os::Printer::log("Bad conversion parameters", "in-place conversion with different pitch",
                             ELL_ERROR);
            return false;
        }
        // Unflipped data is already in place, and a single row is its own mirror image.
        if (!flip || rowCount < 2)
            return true;
        // One row of scratch from the process buffers, the heap's excess allowed for the call.
        const bool excess = core::isProcessBufferHeapExcessEnabled();
        // The previous setting is put back only after the row has been released, and the loop
        // between has no early exit, so the caller's setting survives the call.
        core::setProcessBufferHeapExcessEnabled(true);
        u8* row = static_cast<u8*>(core::allocProcessBuffer(int(rowBytes)));
        u8* top = destination;
        u8* bottom = destination + std::size_t(rowCount - 1) * sourcePitch;
        // The pointers close in on the middle. Five rows swap 0 with 4 and 1 with 3, then stop as
        // both reach row 2, which stays put; four rows swap two pairs and stop once the pointers
        // have crossed.
        while (top < bottom) {
            // The bottom row is saved first because the next copy overwrites it. Only rowBytes are
            // exchanged, so padding at the end of each row stays where it was.
            std::memcpy(row, bottom, rowBytes);
            std::memcpy(bottom, top, rowBytes);
            std::memcpy(top, row, rowBytes);
            top += sourcePitch;
            bottom -= sourcePitch;
        }
        core::releaseProcessBuffer(row);
        core::setProcessBufferHeapExcessEnabled(excess);
        return true;
    }
    if (!flip) {
        // Without padding in either image the rows are contiguous, so one copy does the work of
        // the loop below.
        if (sourcePitch == rowBytes && destinationPitch == rowBytes) {
            // One block; it includes a compressed format's minimum size (a small PVRTC level
            // keeps all four blocks of its 32 bytes, not only its first block row).
            const std::size_t bytes = compressed
                                          ? computeSizeInBytes(format, width, height)
                                          : std::size_t(rowCount) * rowBytes;
            std::memcpy(destination, source, bytes);
            return true;
        }
        // Each row advances by its own image's pitch but copies only rowBytes, leaving the
        // destination's padding untouched.
        for (u32 y = 0; y < rowCount; ++y)
            std::memcpy(destination + std::size_t(y) * destinationPitch,
                        source + std::size_t(y) * sourcePitch, rowBytes);
        return true;
    }
    // Source row y lands on row rowCount - 1 - y: of three rows, row 0 goes to row 2. Compressed
    // formats were refused above if flipped, so these are plain pixel rows.
    for (u32 y = 0; y < rowCount; ++y)
        std::memcpy(destination + std::size_t(rowCount - 1 - y) * destinationPitch,
                    source + std::size_t(y) * sourcePitch, rowBytes);
    return true;
}

bool isPVRTC(E_PIXEL_FORMAT f)
{
    // The range test holds only while the PVRTC formats stay together in the enum, with these two
    // as its first and last.
    return f >= EPF_COMPRESSED_RGB_PVRTC_2BPP && f <= EPF_COMPRESSED_RGBA_PVRTC_4BPP;
}

// Gets its result in two stages: PVRTC blocks become R8G8B8A8 pixels, then convert handles any
// flip, pitch or format change. The decoder itself is given neither a pitch nor a flip.
bool decompress(E_PIXEL_FORMAT sourceFormat, const u8* source, u32 sourcePitch,
                E_PIXEL_FORMAT destinationFormat, u8* destination, u32 destinationPitch,
                u32 width, u32 height, bool flip)
{
    if (sourceFormat >= EPF_COMPRESSED_RGB_S3TC_DXT1 &&
        sourceFormat <= EPF_COMPRESSED_RGBA_S3TC_DXT5) {
        os::Printer::log("decompression of DXT formats not implemented", ELL_ERROR);
        return false;
    }
    // DXT has already returned, so whatever compressed format is left besides PVRTC ends here. A
    // newly added compressed format would get this message too.
    if (!isPVRTC(sourceFormat)) {
        os::Printer::log("decompressing ATC formats not supported", ELL_ERROR);
        return false;
    }
    // The decoder receives only a data size, so it has no way to skip padding between block rows.
    if (sourcePitch != computePitch(sourceFormat, width)) {
        os::Printer::log("decompressing PVRTC formats with non \"natural\" pitch size not supported",
                         ELL_ERROR);
        return false;
    }
    const bool is2bpp = sourceFormat == EPF_COMPRESSED_RGB_PVRTC_2BPP ||
                        sourceFormat == EPF_COMPRESSED_RGBA_PVRTC_2BPP;
    const std::size_t dataSize = computeSizeInBytes(sourceFormat, width, height);
    const u32 naturalPitch = 4 * width;
    // Decoding straight into the destination works only if its layout is exactly what the decoder
    // writes: four bytes a pixel and no gap between rows.
    if (destinationFormat == EPF_R8G8B8A8 && destinationPitch == naturalPitch) {
        platform::PVRTCDecompress(source, dataSize, is2bpp, width, height, destination);
        if (!flip)
            return true;
        // Format, pointer and pitch are the same on both sides, so this call ends in
        // copySameFormat's in-place row exchange.
        return convert(EPF_R8G8B8A8, destination, naturalPitch, destinationFormat, destination,
                       destinationPitch, width, height, flip);
    }
    os::Printer::log(
        "slow path decompression",
        "destination is not R8G8B8A8 or does not have the \"natural\" pitch of that format",
        ELL_WARNING);
    // The scratch image must outlive the convert call below, which reads from it; it is freed when
    // this function returns.
    CScratch decoded(std::size_t(width) * height * 4);
    platform::PVRTCDecompress(source, dataSize, is2bpp, width, height, decoded.get());
    return convert(EPF_R8G8B8A8, decoded.get(), naturalPitch, destinationFormat, destination,
                   destinationPitch, width, height, flip);
}

// Reads the pixel word of a 16- or 32-bit source word type (a 24-bit pixel as its 3 bytes).
u32 readWord(const u8* p, u32 bytes)
{
    // The first byte becomes the lowest: bytes 0x12, 0x34 give 0x3412. Reading single bytes also
    // means the pixel needs no alignment.
    u32 w = 0;
    for (u32 i = 0; i < bytes; ++i)
        w |= u32(p[i]) << (8 * i);
    return w;
}

// The luminance weights and, for one source format, each colour channel's weight divided by
// that channel's largest value, so a full channel adds its whole weight.
struct SPackedRGBtoLuminanceConverterBase
{
    // The weights add up to 1, so full white gives a sum of about 1 before it is scaled to the
    // destination's range.
    static constexpr float Weights[3] = {0.30f, 0.59f, 0.11f}; // red, green, blue

    explicit SPackedRGBtoLuminanceConverterBase(const SPixelFormatDesc& s)
    {
        for (int c = 0; c < 3; ++c) {
            // The mask moved down by its shift is the channel's largest value: 0xF800 with shift
            // 11 gives 31, so red's factor is 0.30 / 31. Shifting a 32-bit value by 32 or more is
            // undefined, hence the test.
            const u32 maximum = s.Shifts[c] < 32 ? s.Masks[c] >> s.Shifts[c] : 0;
            Factors[c] = maximum ? Weights[c] / float(maximum) : 0.0f; // a missing channel adds nothing
        }
    }

    float Factors[3] = {0.0f, 0.0f, 0.0f};
};

bool toLuminance(E_PIXEL_FORMAT sourceFormat, const u8* source, u32 sourcePitch,
                 E_PIXEL_FORMAT destinationFormat, u8* destination, u32 destinationPitch,
                 u32 width, u32 height, bool flip)
{
    // Sources with an 8-bit pixel word are turned away here as well, not just float ones.
    const u32 wordType = getPackedType(sourceFormat);
    if (wordType != EPT_16 && wordType != EPT_32) {
        os::Printer::log("conversion to luminance from float format not implemented yet",
                         ELL_ERROR);
        return false;
    }
    const SPixelFormatDesc& s = desc(sourceFormat);
    const SPixelFormatDesc& d = desc(destinationFormat);
    const SPackedRGBtoLuminanceConverterBase weights(s);
    const float* k = weights.Factors;
    const bool wide = d.ComponentType == ECT_UNSIGNED_SHORT;
    const float scale = wide ? 65535.0f : 255.0f;
    const bool sourceAlpha = (s.Flags & EPFF_ALPHA) != 0;
    // Brings alpha of any width to 0..255: a 4-bit alpha has maximum 15 and scale 17, so a value
    // of 8 becomes 136.
    const u32 alphaMax = sourceAlpha ? s.Masks[ECH_ALPHA] >> s.Shifts[ECH_ALPHA] : 0;
    const float alphaScale = alphaMax ? 255.0f / float(alphaMax) : 0.0f;
    const bool destinationAlpha = (d.Flags & EPFF_ALPHA) != 0;
    const u32 sb = s.Bytes, db = d.Bytes;
    auto pixel = [&](const u8* in, u8* out) {
        const u32 w = readWord(in, sb);
        const float r = float((w & s.Masks[0]) >> s.Shifts[0]) * k[0];
        const float g = float((w & s.Masks[1]) >> s.Shifts[1]) * k[1];
        const float b = float((w & s.Masks[2]) >> s.Shifts[2]) * k[2];
        // Keep this order of addition: float sums depend on it in their last bit, and the
        // conversion below truncates, so a tiny difference can change the stored value.
        const float sum = (g + r) + b;
        // Truncates rather than rounds: a sum of 0.5 scales to 127.5 and is stored as 127.
        const u32 luminance = u32(sum * scale);
        // Stays at 255, fully opaque, when the source has no alpha to scale.
        u32 alpha = 255;
        if (destinationAlpha && sourceAlpha)
            alpha = u32(float((w & s.Masks[ECH_ALPHA]) >> s.Shifts[ECH_ALPHA]) * alphaScale);
        if (wide) {
            const u16 v = u16(luminance);
            std::memcpy(out, &v, 2);
            return;
        }
        // Indices holds each channel's byte position within the pixel, so luminance and alpha land
        // correctly whichever comes first.
        out[d.Indices[ECH_RED]] = u8(luminance);
        if (destinationAlpha)
            out[d.Indices[ECH_ALPHA]] = u8(alpha);
    };
    detail::forEachPixel(source, sourcePitch, sb, destination, destinationPitch, db, width, height,
                         flip, pixel);
    return true;
}

// Component reordering with the sizes known at compile time.
template <u32 Size, u32 SourceBytes, u32 Count>
void reorderFixed(const u8* source, u32 sourcePitch, u8* destination, u32 destinationPitch,
                  u32 width, u32 height, bool flip, const u8 (&table)[4])
{
    const u8 t[4] = {table[0], table[1], table[2], table[3]};
    auto pixel = [&t](const u8* in, u8* out) {
        // The pixel is copied out first because in and out are the same address in an in-place
        // conversion. With table 2, 1, 0, 3, bytes 10 20 30 40 must become 30 20 10 40; without
        // the copy the third byte would read the 30 just written.
        u8 copy[SourceBytes];
        std::memcpy(copy, in, SourceBytes);
        for (u32 j = 0; j < Count; ++j)
            std::memcpy(out + j * Size, copy + t[j] * Size, Size);
    };
    detail::forEachPixel(source, sourcePitch, SourceBytes, destination, destinationPitch,
                         Count * Size, width, height, flip, pixel);
}

// Component reordering. False without a message when the destination has one channel; the
// caller routes on when the source lacks one of the destination's components.
bool reorder(E_PIXEL_FORMAT sourceFormat, const u8* source, u32 sourcePitch,
             E_PIXEL_FORMAT destinationFormat, u8* destination, u32 destinationPitch, u32 width,
             u32 height, bool flip, const u8 (&table)[4])
{
    const SPixelFormatDesc& s = desc(sourceFormat);
    const SPixelFormatDesc& d = desc(destinationFormat);
    const u32 n = d.ChannelCount;
    if (n < 2 || n > 4)
        return false;
    // Components are moved as raw bytes, so only their size matters and half floats share the
    // 16-bit case.
    const u32 size = (s.ComponentType == ECT_UNSIGNED_BYTE)
                         ? 1
                         : (s.ComponentType == ECT_UNSIGNED_SHORT ||
                            s.ComponentType == ECT_HALF_FLOAT)
                               ? 2
                               : 4;
    const u32 sb = s.Bytes, db = n * size;
    if (size == 1 && sb == 4 && n == 4) {
        // The common four-byte swizzle: a fixed-size copy the compiler keeps in registers.
        reorderFixed<1, 4, 4>(source, sourcePitch, destination, destinationPitch, width, height,
                              flip, table);
        return true;
    }
    if (size == 1 && sb == 4 && n == 3) {
        reorderFixed<1, 4, 3>(source, sourcePitch, destination, destinationPitch, width, height,
                              flip, table);
        return true;
    }
    if (size == 1 && sb == 3 && n == 3) {
        reorderFixed<1, 3, 3>(source, sourcePitch, destination, destinationPitch, width, height,
                              flip, table);
        return true;
    }
    auto pixel = [&](const u8* in, u8* out) {
        // Sixteen bytes hold the largest pixel moved here, four components of four bytes.
        u8 copy[16];
        std::memcpy(copy, in, sb);
        for (u32 j = 0; j < n; ++j)
            std::memcpy(out + j * size, copy + table[j] * size, size);
    };
    detail::forEachPixel(source, sourcePitch, sb, destination, destinationPitch, db, width, height,
                         flip, pixel);
    return true;
}

// The reordering table, or false when a destination component has no source component
// (depth and stencil formats), which leaves the pair to the packed converters.
bool reorderTable(E_PIXEL_FORMAT sourceFormat, E_PIXEL_FORMAT destinationFormat, u8 (&table)[4])
{
    // Valid entries are source component positions 0 to 3, so 255 can mark a destination component
    // with no source.
    table[0] = table[1] = table[2] = table[3] = 255;
    computeRelativeSwizzleTable(sourceFormat, destinationFormat, table);
    const u32 n = getChannelCount(destinationFormat);
    // Returning true sends the pair to reorder, whose false is then the final result; the packed
    // converters are not tried.
    if (n < 2)
        return true; // refused by reorder itself
    for (u32 j = 0; j < n && j < 4; ++j)
        if (table[j] == 255)
            return false;
    return true;
}

} // namespace

bool convert(E_PIXEL_FORMAT sourceFormat, const void* sourceData, u32 sourcePitch,
             E_PIXEL_FORMAT destinationFormat, void* destinationData, u32 destinationPitch,
             u32 width, u32 height, bool flip)
{
    // An empty rectangle counts as success, before either pointer is used.
    if (width == 0 || height == 0)
        return true;
    // Zero stands for the format's own pitch at this width. It has to be resolved before the
    // in-place test below, which compares the two pitches.
    if (sourcePitch == 0)
        sourcePitch = computePitch(sourceFormat, width);
    if (destinationPitch == 0)
        destinationPitch = computePitch(destinationFormat, width);
    // The common pairs take their direct converter; in place only where the generic path
    // would accept it (same pitch, same pixel size).
    const bool inPlace = sourceData == destinationData;
    // convertDirect returns false for a pair it lacks and for an in-place flip, and both go on to
    // the generic path. So does an in-place change of pixel size, such as R8G8B8A8 to R5G6B5,
    // which is refused there with a message.
    if (sourceFormat != destinationFormat &&
        (!inPlace || (sourcePitch == destinationPitch &&
                      computePitch(sourceFormat, width) == computePitch(destinationFormat, width))) &&
        detail::convertDirect(sourceFormat, sourceData, sourcePitch, destinationFormat,
                              destinationData, destinationPitch, width, height, flip))
        return true;
    return detail::convertGeneric(sourceFormat, sourceData, sourcePitch, destinationFormat,
                                  destinationData, destinationPitch, width, height, flip);
}

// Repeats convert's handling of empty rectangles and zero pitches, so it behaves the same when
// called directly.
bool detail::convertGeneric(E_PIXEL_FORMAT sourceFormat, const void* sourceData, u32 sourcePitch,
                            E_PIXEL_FORMAT destinationFormat, void* destinationData,
                            u32 destinationPitch, u32 width, u32 height, bool flip)
{
    const u8* source = static_cast<const u8*>(sourceData);
    u8* destination = static_cast<u8*>(destinationData);
    if (width == 0 || height == 0)
        return true;
    if (sourcePitch == 0)
        sourcePitch = computePitch(sourceFormat, width);
    if (destinationPitch == 0)
        destinationPitch = computePitch(destinationFormat, width);

    // Must come before the compressed checks: copying a compressed image to its own format is
    // allowed, although converting into a compressed format is not.
    if (sourceFormat == destinationFormat)
        return copySameFormat(sourceFormat, source, sourcePitch, destination, destinationPitch,
                              width, height, flip);
    // With unequal pixel sizes, writing would destroy source pixels not yet read: going from 2 to
    // 4 bytes, the first pixel written covers the second one's source.
    if (source == destination &&
        (computePitch(sourceFormat, width) != computePitch(destinationFormat, width) ||
         sourcePitch != destinationPitch)) {
        os::Printer::log("in place conversion with different format pitches not supported",
                         ELL_ERROR);
        return false;
    }
    if (isCompressed(destinationFormat)) {
        os::Printer::log("Compressed destination format not supported", getName(destinationFormat),
                         ELL_ERROR);
        return false;
    }
    if (isCompressed(sourceFormat))
        return decompress(sourceFormat, source, sourcePitch, destinationFormat, destination,
                          destinationPitch, width, height, flip);
    // Tested before reordering so that colour is weighted into one value instead of a single
    // component being moved across. Luminance to luminance needs no weighting and goes on below.
    if (isLuminance(destinationFormat) && !isLuminance(sourceFormat))
        return toLuminance(sourceFormat, source, sourcePitch, destinationFormat, destination,
                           destinationPitch, width, height, flip);

    const SPixelFormatDesc& s = desc(sourceFormat);
    const SPixelFormatDesc& d = desc(destinationFormat);
    u8 table[4];
    // Reordering only moves whole components, so it cannot narrow a channel or invent an alpha.
    // R8G8B8 to R8G8B8A8 therefore goes on to the packed converters, which fill alpha.
    // reorderTable stands last because it fills the table that reorder uses.
    if (s.ComponentType == d.ComponentType && !isPacked(sourceFormat) &&
        !isPacked(destinationFormat) && !(hasAlpha(destinationFormat) && !hasAlpha(sourceFormat)) &&
        sourceFormat != EPF_A8 && destinationFormat != EPF_A8 &&
        reorderTable(sourceFormat, destinationFormat, table))
        return reorder(sourceFormat, source, sourcePitch, destinationFormat, destination,
                       destinationPitch, width, height, flip, table);
    // Float pairs that only needed reordering have already returned; the converters below treat
    // channels as integer bit fields.
    if (isFloat(sourceFormat) || isFloat(destinationFormat)) {
        os::Printer::log("handling floating point conversion (except swizzle from RGBA to RGB with "
                         "same component type) not implemented yet",
                         ELL_ERROR);
        return false;
    }
    // Returns false without logging when either format has no packed word type.
    return detail::convertPacked(sourceFormat, source, sourcePitch, destinationFormat, destination,
                                 destinationPitch, width, height, flip);
}

} // namespace pixel_format
} // namespace video
} // namespace vantry
