// Pixel conversion speed in megapixels per second: what convert does for common pairs against
// the plain reference path and against a plain hand-written loop of each pair (the rate a
// simple per-pixel loop reaches: convert should be at least 90% of it); PVRTC decoding; and the PNG loader
// against libpng's simplified reading API on the same file.
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/EPixelFormat.h"
#include "engine/video/IImageLoader.h"
#include "platform/PVRTCDecompress.h"
#include "platform/Rand.h"
#include "tools/imagefiles/ImageFileWriters.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace vantry;
using namespace vantry::video;
using vantry::video::pixel_format::computePitch;
using vantry::video::pixel_format::computeSizeInBytes;
using vantry::video::pixel_format::convert;
using vantry::video::pixel_format::getName;

namespace {

// Times image work on pictures of one fixed size and reports megapixels per second. The three
// convert benchmarks take an index into Pairs as their argument; it selects the formats, the case
// in plainLoop and the label written by setRate. Their source bytes come from a generator seeded
// the same way on each call, so they all convert the same data. The PNG benchmarks share one file
// that is encoded in memory on first use, before either timed loop starts.
const unsigned Width = 512, Height = 512;

struct SPixelFormatPair
{
    E_PIXEL_FORMAT From, To;
};

// The position in this table is the benchmark argument. A new pair needs its own case in
// plainLoop, whose default takes index 5 and anything above, and a wider DenseRange at the end.
const SPixelFormatPair Pairs[] = {
    {EPF_R5G6B5, EPF_R8G8B8A8},   {EPF_R8G8B8A8, EPF_R5G6B5},  {EPF_R8G8B8, EPF_R8G8B8A8},
    {EPF_A4R4G4B4, EPF_A8R8G8B8}, {EPF_R8G8B8A8, EPF_A1R5G5B5}, {EPF_R8G8B8A8, EPF_B8G8R8A8},
};

std::vector<unsigned char> randomBytes(size_t n)
{
    // The fixed seed gives the same bytes on each call, so runs can be compared. Bits 4 to 11 of
    // each random number are kept.
    platform::SRand(3);
    std::vector<unsigned char> v(n);
    for (unsigned char& b : v)
        b = static_cast<unsigned char>(platform::Rand() >> 4);
    return v;
}

// Call it after the timed loop, when the iteration count is final, and only from benchmarks whose
// argument indexes Pairs. kIsRate divides by the elapsed time: 1000 iterations of 262,144 pixels
// in 0.1 s give about 2621 MPix/s.
void setRate(benchmark::State& state)
{
    state.counters["MPix/s"] = benchmark::Counter(double(Width) * Height * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
    const SPixelFormatPair& p = Pairs[state.range(0)];
    state.SetLabel(std::string(getName(p.From)) + " -> " + getName(p.To));
}

void BM_ConvertOptimised(benchmark::State& state)
{
    const SPixelFormatPair& p = Pairs[state.range(0)];
    // Four bytes per pixel cover the widest format in Pairs; a 16-bit format uses only the first
    // half of the buffer.
    const auto source = randomBytes(size_t(Width) * Height * 4);
    std::vector<unsigned char> out(size_t(Width) * Height * 4);
    for (auto _ : state) {
        convert(p.From, source.data(), 0, p.To, out.data(), 0, Width, Height, false);
        benchmark::DoNotOptimize(out.data());
    }
    setRate(state);
}

void BM_ConvertReference(benchmark::State& state)
{
    const SPixelFormatPair& p = Pairs[state.range(0)];
    const auto source = randomBytes(size_t(Width) * Height * 4);
    std::vector<unsigned char> out(size_t(Width) * Height * 4);
    for (auto _ : state) {
        // The reference path is given its row pitches explicitly, where convert is passed 0.
        pixel_format::detail::convertPackedReference(p.From, source.data(), computePitch(p.From, Width),
                                                     p.To, out.data(), computePitch(p.To, Width), Width,
                                                     Height, false);
        benchmark::DoNotOptimize(out.data());
    }
    setRate(state);
}

// One pixel of each pair written out by hand, in the order of Pairs.
void plainLoop(int pair, const unsigned char* in, unsigned char* out, size_t pixels)
{
    switch (pair) {
    case 0: // R5G6B5 -> R8G8B8A8
        for (size_t i = 0; i < pixels; ++i) {
            // The low byte comes first, whatever the byte order of the machine.
            const unsigned v = unsigned(in[2 * i] | (in[2 * i + 1] << 8));
            const unsigned r = v >> 11, g = (v >> 5) & 63, b = v & 31;
            // Repeating the top bits in the low ones stretches the range fully, so 31 becomes 248
            // | 7 = 255 and 16 becomes 128 | 4 = 132. A plain shift would stop at 248.
            out[4 * i] = static_cast<unsigned char>((r << 3) | (r >> 2));
            out[4 * i + 1] = static_cast<unsigned char>((g << 2) | (g >> 4));
            out[4 * i + 2] = static_cast<unsigned char>((b << 3) | (b >> 2));
            out[4 * i + 3] = 255;
        }
        break;
    case 1: // R8G8B8A8 -> R5G6B5
        for (size_t i = 0; i < pixels; ++i) {
            // The low bits are cut off without rounding: red 200 becomes 25, which would expand
            // back to 206. Pure red packs to 0xF800 and is stored as 00 F8.
            const unsigned v = unsigned((in[4 * i] >> 3) << 11 | (in[4 * i + 1] >> 2) << 5 |
                                        in[4 * i + 2] >> 3);
            out[2 * i] = static_cast<unsigned char>(v);
            out[2 * i + 1] = static_cast<unsigned char>(v >> 8);
        }
        break;
    case 2: // R8G8B8 -> R8G8B8A8
        for (size_t i = 0; i < pixels; ++i) {
            out[4 * i] = in[3 * i];
            out[4 * i + 1] = in[3 * i + 1];
            out[4 * i + 2] = in[3 * i + 2];
            out[4 * i + 3] = 255;
        }
        break;
    case 3: // A4R4G4B4 -> A8R8G8B8 (bytes A, R, G, B)
        for (size_t i = 0; i < pixels; ++i) {
            const unsigned v = unsigned(in[2 * i] | (in[2 * i + 1] << 8));
            // Multiplying by 17 repeats the four bits in both halves of the byte: 8 becomes 136
            // (0x88) and 15 becomes 255.
            out[4 * i] = static_cast<unsigned char>(((v >> 12) & 15) * 17);
            out[4 * i + 1] = static_cast<unsigned char>(((v >> 8) & 15) * 17);
            out[4 * i + 2] = static_cast<unsigned char>(((v >> 4) & 15) * 17);
            out[4 * i + 3] = static_cast<unsigned char>((v & 15) * 17);
        }
        break;
    case 4: // R8G8B8A8 -> A1R5G5B5
        for (size_t i = 0; i < pixels; ++i) {
            // Alpha keeps only its top bit, so 127 gives 0 and 128 gives 1. Green loses three bits
            // here, not two as in R5G6B5.
            const unsigned v = unsigned((in[4 * i + 3] >> 7) << 15 | (in[4 * i] >> 3) << 10 |
                                        (in[4 * i + 1] >> 3) << 5 | in[4 * i + 2] >> 3);
            out[2 * i] = static_cast<unsigned char>(v);
            out[2 * i + 1] = static_cast<unsigned char>(v >> 8);
        }
        break;
    default: // R8G8B8A8 -> B8G8R8A8
        for (size_t i = 0; i < pixels; ++i) {
            // Red and blue change places. The input and output must not be the same buffer, since
            // this write would destroy red before it is read.
            out[4 * i] = in[4 * i + 2];
            out[4 * i + 1] = in[4 * i + 1];
            out[4 * i + 2] = in[4 * i];
            out[4 * i + 3] = in[4 * i + 3];
        }
        break;
    }
}

void BM_ConvertPlainLoop(benchmark::State& state)
{
    const int pair = int(state.range(0));
    const auto source = randomBytes(size_t(Width) * Height * 4);
    std::vector<unsigned char> out(size_t(Width) * Height * 4);
    // Checked equal to convert before timing.
    std::vector<unsigned char> expected(out.size());
    const SPixelFormatPair& p = Pairs[pair];
    convert(p.From, source.data(), 0, p.To, expected.data(), 0, Width, Height, false);
    plainLoop(pair, source.data(), out.data(), size_t(Width) * Height);
    // Whole buffers can be compared even for 16-bit output, because both vectors start at zero and
    // their unused halves stay equal. After SkipWithError the timed loop runs no iterations, so no
    // return is needed.
    if (out != expected)
        state.SkipWithError("the plain loop and convert disagree");
    for (auto _ : state) {
        plainLoop(pair, source.data(), out.data(), size_t(Width) * Height);
        // Marks the output as used, so the compiler cannot drop the loop's writes as dead.
        benchmark::DoNotOptimize(out.data());
    }
    setRate(state);
}

void BM_PVRTCDecode(benchmark::State& state)
{
    // Argument 0 selects 4 bits per pixel, 131,072 bytes of input here; any other value selects 2
    // bits and half of that. The output is four bytes per pixel in both cases.
    const bool is2bpp = state.range(0) != 0;
    const E_PIXEL_FORMAT format =
        is2bpp ? EPF_COMPRESSED_RGBA_PVRTC_2BPP : EPF_COMPRESSED_RGBA_PVRTC_4BPP;
    const auto data = randomBytes(computeSizeInBytes(format, Width, Height));
    std::vector<unsigned char> out(size_t(Width) * Height * 4);
    for (auto _ : state) {
        platform::PVRTCDecompress(data.data(), data.size(), is2bpp, Width, Height, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // Set here and not through setRate, which would read the argument as an index into Pairs.
    state.counters["MPix/s"] = benchmark::Counter(double(Width) * Height * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
    state.SetLabel(is2bpp ? "2 bpp" : "4 bpp");
}

// A 512 x 512 RGB picture with smooth gradients and some noise, written by libpng.
const std::vector<unsigned char>& pngFile()
{
    // Encoded once, on the first call. Both PNG benchmarks fetch the file before their loops, so
    // the encoding is not timed.
    static const std::vector<unsigned char> file = [] {
        ov::tools::SPNGFile f;
        f.Width = Width;
        f.Height = Height;
        platform::SRand(5);
        for (unsigned y = 0; y < Height; ++y) {
            ov::tools::ImageBytes row(Width * 3);
            for (unsigned x = 0; x < Width; ++x) {
                // Halving maps 0 to 511 onto 0 to 255, so each gradient spans the full byte range
                // once. Blue is noise from 0 to 15.
                row[3 * x] = static_cast<unsigned char>(x / 2);
                row[3 * x + 1] = static_cast<unsigned char>(y / 2);
                row[3 * x + 2] = static_cast<unsigned char>(platform::Rand() & 15);
            }
            f.Rows.push_back(row);
        }
        return ov::tools::writePNG(f);
    }();
    return file;
}

void BM_PNGLoader(benchmark::State& state)
{
    std::vector<unsigned char> file = pngFile();
    vantry::video::IImageLoader* loader = vantry::video::createImageLoaderPNG();
    for (auto _ : state) {
        // A new file object per iteration makes each load start at the beginning of the data;
        // creating and dropping it is part of the measured time.
        vantry::io::CMemoryReadFile* in =
            new vantry::io::CMemoryReadFile(file.data(), long(file.size()), "bench.png", false);
        auto image = loader->loadImage(in);
        benchmark::DoNotOptimize(image.get());
        in->drop();
    }
    loader->drop();
    state.counters["MPix/s"] = benchmark::Counter(double(Width) * Height * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
}

void BM_PNGSimplifiedAPI(benchmark::State& state)
{
    const std::vector<unsigned char>& file = pngFile();
    std::vector<unsigned char> out(size_t(Width) * Height * 3);
    for (auto _ : state) {
        // libpng needs the structure zeroed and its version set before the read begins.
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // Set after the begin call, which fills in the file's own format, and before the finish
        // call, which converts to the one found here. The row stride of 0 below means packed rows,
        // 1536 bytes each.
        image.format = PNG_FORMAT_RGB;
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        png_image_free(&image);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MPix/s"] = benchmark::Counter(double(Width) * Height * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_PNGLoader);
BENCHMARK(BM_PNGSimplifiedAPI);
// DenseRange includes both ends, so 0 to 5 covers the six entries of Pairs.
BENCHMARK(BM_ConvertOptimised)->DenseRange(0, 5);
BENCHMARK(BM_ConvertReference)->DenseRange(0, 5);
BENCHMARK(BM_ConvertPlainLoop)->DenseRange(0, 5);
BENCHMARK(BM_PVRTCDecode)->Arg(0)->Arg(1);
