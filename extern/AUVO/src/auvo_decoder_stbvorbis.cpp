#include "extern/AUVO/src/auvo_decoder_stbvorbis.h"
#include "extern/AUVO/src/auvo_log.h"

#include <algorithm>
#include <alloca.h>
#include <assert.h>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <utility>
#include <vector>

#include "extern/AUVO/src/auvo_factories.h"
#include "extern/AUVO/src/auvo_new.h"

namespace auvo {

int AuvoVorbisFgetc(StreamCursorInterface* stream)
{
    if (!stream)
        return -1;
    std::uint8_t byte = 0;
    return stream->Read(&byte, 1) == 1 ? byte : -1;
}

std::size_t AuvoVorbisFread(void* buffer, std::size_t size, std::size_t count,
                            StreamCursorInterface* stream)
{
    if (!stream || size == 0)
        return 0;
    const unsigned long long bytes = static_cast<unsigned long long>(size) * count;
    if (bytes > INT_MAX)
        return 0;
    const int got = stream->Read(static_cast<std::uint8_t*>(buffer), static_cast<int>(bytes));
    return got > 0 ? static_cast<std::size_t>(got) / size : 0;
}

long AuvoVorbisFtell(StreamCursorInterface* stream)
{
    return stream ? stream->Tell() : -1;
}

// C semantics, which the library relies on: it measures the stream with origin 2 (the end,
// one past the last byte) and takes a failed seek as the end of the data.
int AuvoVorbisFseek(StreamCursorInterface* stream, long offset, int origin)
{
    if (!stream)
        return -1;
    if (offset > INT_MAX || offset < -static_cast<long>(INT_MAX))
        return -1;
    if (origin == SEEK_END)
        return stream->Seek(static_cast<int>(-1 - offset), AUVO_SEEK_END);
    return stream->Seek(static_cast<int>(offset),
                        origin == SEEK_CUR ? AUVO_SEEK_CUR : AUVO_SEEK_SET);
}

int AuvoVorbisFclose(StreamCursorInterface*)
{
    LogWarning(1, "Assertion failed (%s:%d): Must not use this method\n", "fclose",
               54);
    return 0;
}

static StreamCursorInterface* AuvoVorbisFopen(const char*, const char*)
{
    return nullptr;  // the library opens nothing by name: every sound comes through a stream
}

// The library's allocations. Some of its error paths for damaged set-up headers return without
// freeing a temporary buffer, so while a stream is opened every allocation is listed, and what
// is still listed when the open fails is freed by the opener.
// Sizes computed from damaged headers can also be negative ints turned into huge sizes: no
// stream needs more than MaxVorbisAllocation bytes in one piece, larger requests fail (the
// library then reports that it is out of memory).
// The whole of a stream's opening is bounded too (MaxVorbisStreamMemory, far above the few
// hundred kilobytes a real stream takes): a damaged header whose tables each stay below the
// single-allocation limit cannot add them up to hundreds of megabytes.
struct SVorbisOpening
{
    std::vector<std::pair<void*, std::size_t>> live;
    std::size_t total = 0;
};
static thread_local SVorbisOpening* t_opening = nullptr;
constexpr std::size_t MaxVorbisAllocation = std::size_t(64) << 20;
constexpr std::size_t MaxVorbisStreamMemory = std::size_t(64) << 20;

static bool FitsOpening(std::size_t bytes)
{
    return !t_opening || bytes <= MaxVorbisStreamMemory - std::min(t_opening->total,
                                                                   MaxVorbisStreamMemory);
}

static void Forget(void* p)
{
    if (!p || !t_opening)
        return;
    auto& live = t_opening->live;
    auto found = std::find_if(live.begin(), live.end(),
                              [p](const std::pair<void*, std::size_t>& e) { return e.first == p; });
    if (found != live.end()) {
        t_opening->total -= found->second;
        live.erase(found);
    }
}

static void Remember(void* p, std::size_t bytes)
{
    if (!p || !t_opening)
        return;
    t_opening->live.emplace_back(p, bytes);
    t_opening->total += bytes;
}

// Zero-filled: after a failed allocation in a list, the library frees the whole list.
static void* AuvoVorbisMalloc(std::size_t bytes)
{
    if (bytes > MaxVorbisAllocation || !FitsOpening(bytes))
        return nullptr;
    void* p = std::calloc(1, bytes);
    Remember(p, bytes);
    return p;
}

static void AuvoVorbisFree(void* p)
{
    Forget(p);
    std::free(p);
}

static void* AuvoVorbisRealloc(void* p, std::size_t bytes)
{
    if (bytes > MaxVorbisAllocation)
        return nullptr;
    std::size_t before = 0;
    if (p && t_opening)
        for (const auto& e : t_opening->live)
            if (e.first == p)
                before = e.second;
    if (bytes > before && !FitsOpening(bytes - before))
        return nullptr;
    const bool listed = p && t_opening && before > 0;
    Forget(p);
    void* q = std::realloc(p, bytes);
    if (q)
        Remember(q, bytes);
    else if (listed)
        Remember(p, before);  // a failed realloc leaves the block as it was
    return q;
}

// The library converts floor() of codebook lookup sizes to int. A damaged setup header (a codebook
// of no dimensions, or of thousands) makes them infinite, which no int holds: the value is held
// inside the int range, one below its top so that the library's increment after it stays
// defined (not-a-number gives 0). Such sizes are then refused by the library's own checks; real
// sizes (24-bit entry counts) are unchanged.
static double AuvoVorbisFloor(double x)
{
    if (std::isnan(x))
        return 0.0;
    const double f = std::floor(x);
    if (f < double(INT_MIN))
        return double(INT_MIN);
    return f > double(INT_MAX - 1) ? double(INT_MAX - 1) : f;
}

} // namespace auvo

// The library's implementation, compiled here so that its file functions are the adaptors
// above over the engine's stream cursors (and its floor the bounded one above; the name is
// also a local variable there, which a function-like macro leaves alone).
#define FILE auvo::StreamCursorInterface
#define fgetc auvo::AuvoVorbisFgetc
#define fread auvo::AuvoVorbisFread
#define ftell auvo::AuvoVorbisFtell
#define fseek auvo::AuvoVorbisFseek
#define fclose auvo::AuvoVorbisFclose
#define fopen auvo::AuvoVorbisFopen
#define malloc auvo::AuvoVorbisMalloc
#define free auvo::AuvoVorbisFree
#define realloc auvo::AuvoVorbisRealloc
#define floor(x) auvo::AuvoVorbisFloor(x)
#define STB_VORBIS_NO_PUSHDATA_API
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#undef STB_VORBIS_HEADER_ONLY
// The library shifts negative values left on purpose (two's complement arithmetic, defined
// since C++20); damaged streams reach those shifts, which the sanitizer would stop at.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("shift-base"))), apply_to = function)
#endif
#include <stb/stb_vorbis.h>
#undef floor
#if defined(__clang__)
#pragma clang attribute pop
#endif
#pragma GCC diagnostic pop
#undef FILE
#undef fgetc
#undef fread
#undef ftell
#undef fseek
#undef fclose
#undef fopen
#undef malloc
#undef free
#undef realloc

namespace auvo {

DecoderStbVorbis::~DecoderStbVorbis()
{
    if (m_handle)
        stb_vorbis_close(m_handle);
    m_handle = nullptr;
}

DecoderCursorInterface* DecoderStbVorbis::CreateNewCursor(StreamCursorInterface* stream)
{
    return AuvoNewInitialized<DecoderStbVorbisCursor>(this, stream);
}

void DecoderStbVorbis::DestroyCursor(DecoderCursorInterface* cursor)
{
    AuvoShutdownAndDelete(cursor);
}

namespace {

// The most codebook entries (and lookup values) a setup header may declare in all: far above
// the few ten thousands that real encoders write, far below what would take the library
// hundreds of megabytes.
constexpr unsigned MaxSetupEntries = 1u << 20;

std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Up to `limit` bytes from the stream's start, the stream set back at its start; empty when
// nothing could be read.
std::vector<std::uint8_t> ReadHead(StreamCursorInterface* stream, std::size_t limit)
{
    std::vector<std::uint8_t> head(limit);
    stream->Seek(0, AUVO_SEEK_SET);
    const int got = stream->Read(head.data(), static_cast<int>(head.size()));
    stream->Seek(0, AUVO_SEEK_SET);
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return head;
}

// The comment header's comment count sizes a list that the library, when that allocation
// fails, still walks by the count. A count that the stream cannot hold (each comment takes at
// least its 4-byte length) marks a damaged file, refused before the library reads it.
bool CommentCountFits(StreamCursorInterface* stream)
{
    const std::vector<std::uint8_t> head = ReadHead(stream, 65536);
    if (head.empty())
        return true;
    long long size = static_cast<long long>(head.size());
    if (stream->Seek(0, AUVO_SEEK_END) == 0 && stream->Tell() >= 0)
        size = stream->Tell() + 1LL;
    stream->Seek(0, AUVO_SEEK_SET);
    static const std::uint8_t magic[7] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    const auto at = std::search(head.begin(), head.end(), magic, magic + 7);
    const std::size_t p = static_cast<std::size_t>(at - head.begin());
    if (at == head.end() || p + 11 > head.size())
        return true;
    const std::uint64_t q = p + 11 + std::uint64_t(Le32(&head[p + 7]));
    if (q + 4 > head.size())
        return true;
    const std::uint32_t count = Le32(&head[q]);
    return count <= (1u << 20) && count <= size / 4;
}

// The packets that begin a stream, from its first pages (as far as `head` holds them).
std::vector<std::vector<std::uint8_t>> FirstPackets(const std::vector<std::uint8_t>& head,
                                                    std::size_t wanted)
{
    std::vector<std::vector<std::uint8_t>> packets(1);
    std::size_t p = 0;
    while (packets.size() <= wanted && p + 27 <= head.size() &&
           std::memcmp(&head[p], "OggS", 4) == 0) {
        const std::size_t segments = head[p + 26];
        std::size_t data = p + 27 + segments;
        if (data > head.size())
            break;
        for (std::size_t k = 0; k < segments && packets.size() <= wanted; ++k) {
            const std::size_t lace = head[p + 27 + k];
            const std::size_t take = std::min(lace, head.size() - std::min(data, head.size()));
            packets.back().insert(packets.back().end(), head.begin() + std::ptrdiff_t(data),
                                  head.begin() + std::ptrdiff_t(data + take));
            data += lace;
            if (lace < 255)
                packets.emplace_back();
        }
        p = data;
    }
    if (packets.back().empty())
        packets.pop_back();
    return packets;
}

// Reads a Vorbis packet's bits, lowest first; past the end it reports exhaustion.
struct SPacketBits
{
    const std::vector<std::uint8_t>& bytes;
    std::uint64_t at = 0;
    bool ended = false;
    std::uint32_t get(unsigned bits)
    {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < bits; ++i, ++at) {
            if (at / 8 >= bytes.size()) {
                ended = true;
                return 0;
            }
            v |= std::uint32_t((bytes[at / 8] >> (at % 8)) & 1u) << i;
        }
        return v;
    }
    void skip(std::uint64_t bits)
    {
        at += bits;
        if (at / 8 > bytes.size())
            ended = true;
    }
};

unsigned BitsOf(std::uint64_t v)
{
    unsigned n = 0;
    for (; v; v >>= 1)
        ++n;
    return n;
}

// The codebooks of the setup header (the stream's third packet), walked as far as the header
// holds them: false when they declare more entries (or lookup values) in all than
// MaxSetupEntries, the total in `entries`. The library sizes several tables by each codebook's
// entry count and walks every entry before it checks the rest of the codebook, so a damaged
// header declaring millions would cost hundreds of megabytes and seconds before its refusal.
bool CodebooksFit(StreamCursorInterface* stream, std::uint64_t& entries)
{
    entries = 0;
    const std::vector<std::uint8_t> head = ReadHead(stream, 256 * 1024);
    if (head.empty())
        return true;
    const std::vector<std::vector<std::uint8_t>> packets = FirstPackets(head, 3);
    if (packets.size() < 3 || packets[2].size() < 8 || packets[2][0] != 5 ||
        std::memcmp(&packets[2][1], "vorbis", 6) != 0)
        return true;
    SPacketBits b{packets[2]};
    b.skip(56);
    const unsigned books = b.get(8) + 1;
    for (unsigned i = 0; i < books && !b.ended; ++i) {
        if (b.get(24) != 0x564342u)
            return true;  // the library refuses it at once
        const std::uint32_t dimensions = b.get(16);
        const std::uint32_t count = b.get(24);
        entries += count;
        if (b.ended || entries > MaxSetupEntries)
            return b.ended || entries <= MaxSetupEntries;
        if (b.get(1)) {  // ordered: runs of entries per length
            b.get(5);
            for (std::uint32_t current = 0; current < count && !b.ended;)
                current += b.get(BitsOf(count - current));
        } else if (b.get(1)) {  // sparse: a flag per entry, a length for the used ones
            for (std::uint32_t e = 0; e < count && !b.ended; ++e)
                if (b.get(1))
                    b.get(5);
        } else {
            b.skip(5ull * count);
        }
        const std::uint32_t lookup = b.get(4);
        if (lookup == 0)
            continue;
        if (lookup > 2)
            return true;  // the library refuses it at once
        b.skip(64);
        const unsigned valueBits = b.get(4) + 1;
        b.get(1);
        std::uint64_t values = 0;
        if (lookup == 2) {
            values = std::uint64_t(count) * dimensions;
        } else if (dimensions > 0) {
            // The largest r with r to the power of the dimensions at most the entry count.
            while (true) {
                std::uint64_t power = 1;
                const std::uint64_t r = values + 1;
                for (std::uint32_t d = 0; d < dimensions && power <= count; ++d)
                    power *= r;
                if (power > count)
                    break;
                values = r;
            }
        }
        if (values > MaxSetupEntries) {
            entries += values;
            return false;
        }
        b.skip(values * valueBits);
    }
    return true;
}

} // namespace

DecoderStbVorbisCursor::DecoderStbVorbisCursor(DecoderStbVorbis* decoder,
                                               StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream)
{
    int error = 0;
    if (stream && !CommentCountFits(stream)) {
        LogWarning(3, "Could not open vorbis stream, error %d\n",
                   VORBIS_invalid_setup);
        return;
    }
    std::uint64_t entries = 0;
    if (stream && !CodebooksFit(stream, entries)) {
        LogWarning(3, "Could not open vorbis stream: its setup header declares %llu "
                      "codebook entries (at most %u)\n",
                   static_cast<unsigned long long>(entries), MaxSetupEntries);
        return;
    }
    SVorbisOpening opening;
    t_opening = &opening;
    m_handle = stream ? stb_vorbis_open_file(stream, 0, &error, nullptr) : nullptr;
    t_opening = nullptr;
    if (!m_handle) {
        for (const auto& leftOver : opening.live)
            std::free(leftOver.first);
        LogWarning(3, "Could not open vorbis stream, error %d\n", error);
        return;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(m_handle);
    const unsigned int length = stb_vorbis_stream_length_in_samples(m_handle);
    m_trackParams.channels = info.channels;
    m_trackParams.rate = static_cast<std::int32_t>(info.sample_rate);
    m_trackParams.bits = 16;
    m_trackParams.samples = static_cast<std::int32_t>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length);
}

DecoderStbVorbisCursor::~DecoderStbVorbisCursor()
{
    if (m_handle)
        stb_vorbis_close(m_handle);
    m_handle = nullptr;
}

int DecoderStbVorbisCursor::Decode(void* buffer, int bytes)
{
    const int channels = m_trackParams.channels;
    if (!m_handle || !buffer || bytes < 2 || channels < 1)
        return 0;
    // Decoded as floats and converted here: samples from a damaged file can be huge or not a
    // number, which the decoder's own 16-bit conversion turns into an integer overflow. Here
    // they round to the nearest step and clamp to the 16-bit range; not a number gives 0.
    short* out = static_cast<short*>(buffer);
    const int wanted = bytes / 2 / channels;
    int frames = 0;
    float block[1024];
    const int blockFrames = int(sizeof(block) / sizeof(block[0])) / channels;
    while (blockFrames > 0 && frames < wanted) {
        const int ask = std::min(blockFrames, wanted - frames);
        const int got =
            stb_vorbis_get_samples_float_interleaved(m_handle, channels, block, ask * channels);
        if (got <= 0)
            break;
        for (int i = 0; i < got * channels; ++i) {
            const float v = std::nearbyint(block[i] * 32768.0f);
            if (v != v)
                *out++ = 0;
            else
                *out++ = short(std::max(-32768.0f, std::min(32767.0f, v)));
        }
        frames += got;
        if (got < ask)
            break;
    }
    m_framePosition += static_cast<std::uint32_t>(frames);
    if ((frames == 0 || m_framePosition >= static_cast<std::uint32_t>(m_trackParams.samples)) &&
        m_loop)
        Seek(0);
    return frames * channels * 2;
}

int DecoderStbVorbisCursor::Seek(unsigned int frame)
{
    if (frame == 0) {
        if (!m_handle)
            return -1;
        stb_vorbis_seek_start(m_handle);
        m_framePosition = 0;
        return 0;
    }
    LogWarning(1, "Assertion failed (%s:%d): Vorbis decoder can only seek to 0\n",
               "Seek", 233);
    if (frame > static_cast<std::uint32_t>(m_trackParams.samples))
        LogWarning(4, "%s\n", "Decoder seek failed : position is outside stream");
    return -1;
}

bool DecoderStbVorbisCursor::HasData()
{
    if (!m_streamCursor)
        return false;
    if (m_loop && m_framePosition >= static_cast<std::uint32_t>(m_trackParams.samples))
        Seek(0);
    return m_framePosition < static_cast<std::uint32_t>(m_trackParams.samples);
}

DecoderInterface* DecoderStbVorbisFactory(void*)
{
    DecoderStbVorbis* decoder = AuvoNew<DecoderStbVorbis>();
    if (decoder)
        decoder->Init();
    return decoder;
}

} // namespace auvo
