// Writers of RIFF/WAVE test data: a chunk builder (any chunk, odd sizes padded as RIFF asks,
// chunks left out or cut short on purpose), PCM files, and an IMA ADPCM encoder of our own
// (format tag 0x11 block layout). Header-only so that the fuzz seed program shares it.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace ov {
namespace test {

typedef std::vector<std::uint8_t> Bytes;

inline void PutU16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

inline void PutU32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

inline void PutTag(Bytes& b, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Builds a RIFF file chunk by chunk; bytes() fills in the RIFF size.
class WaveBuilder
{
public:
    explicit WaveBuilder(bool riffHeader = true, const char* form = "WAVE")
    {
        if (riffHeader) {
            PutTag(m_bytes, "RIFF");
            PutU32(m_bytes, 0);
            PutTag(m_bytes, form);
        }
        m_riff = riffHeader;
    }

    // A chunk with its declared size (normally the payload's) and a pad byte after odd sizes.
    WaveBuilder& chunk(const char* tag, const Bytes& payload, bool pad = true)
    {
        return chunkSized(tag, static_cast<std::uint32_t>(payload.size()), payload, pad);
    }
    WaveBuilder& chunkSized(const char* tag, std::uint32_t declared, const Bytes& payload,
                            bool pad = true)
    {
        PutTag(m_bytes, tag);
        PutU32(m_bytes, declared);
        m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
        if (pad && (payload.size() & 1))
            m_bytes.push_back(0);
        return *this;
    }
    WaveBuilder& fmt(unsigned formatTag, unsigned channels, std::uint32_t rate,
                     unsigned blockAlign, unsigned bits, unsigned extraBytes = 0)
    {
        Bytes f;
        PutU16(f, formatTag);
        PutU16(f, channels);
        PutU32(f, rate);
        PutU32(f, rate * blockAlign);
        PutU16(f, blockAlign);
        PutU16(f, bits);
        if (extraBytes >= 2) {
            // cbSize and, for IMA ADPCM, the samples per block.
            PutU16(f, extraBytes - 2);
            for (unsigned i = 2; i < extraBytes; ++i)
                f.push_back(0);
            if (formatTag == 0x11 && extraBytes >= 4 && channels > 0) {
                const unsigned spb = (blockAlign - 4 * channels) * 2 / channels + 1;
                f[18] = static_cast<std::uint8_t>(spb & 0xFF);
                f[19] = static_cast<std::uint8_t>(spb >> 8);
            }
        } else {
            for (unsigned i = 0; i < extraBytes; ++i)
                f.push_back(0);
        }
        return chunk("fmt ", f);
    }
    WaveBuilder& fact(std::uint32_t frames)
    {
        Bytes f;
        PutU32(f, frames);
        return chunk("fact", f);
    }
    WaveBuilder& data(const Bytes& payload) { return chunk("data", payload); }

    Bytes bytes() const
    {
        Bytes b = m_bytes;
        if (m_riff && b.size() >= 8) {
            const std::uint32_t size = static_cast<std::uint32_t>(b.size() - 8);
            for (int i = 0; i < 4; ++i)
                b[4 + i] = static_cast<std::uint8_t>((size >> (8 * i)) & 0xFF);
        }
        return b;
    }

private:
    Bytes m_bytes;
    bool m_riff = true;
};

inline Bytes SamplesToBytes(const std::vector<std::int16_t>& samples)
{
    Bytes b;
    for (std::int16_t s : samples)
        PutU16(b, static_cast<std::uint16_t>(s));
    return b;
}

// A 16-bit PCM WAVE file of interleaved samples.
inline Bytes WritePcmWave(unsigned channels, std::uint32_t rate,
                          const std::vector<std::int16_t>& samples)
{
    return WaveBuilder()
        .fmt(1, channels, rate, channels * 2, 16)
        .data(SamplesToBytes(samples))
        .bytes();
}

// A sine (and, for more channels, its phase-shifted copies) as interleaved samples.
inline std::vector<std::int16_t> MakeSine(unsigned channels, unsigned frames, double period,
                                          double amplitude = 12000.0)
{
    std::vector<std::int16_t> s;
    for (unsigned f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c)
            s.push_back(static_cast<std::int16_t>(
                std::lround(amplitude * std::sin(6.283185307179586 * f / period + c))));
    return s;
}

// IMA ADPCM encoder: the standard step and index tables, one encoder state per channel.
class ImaAdpcmEncoder
{
public:
    static int SamplesPerBlock(unsigned blockAlign, unsigned channels)
    {
        return static_cast<int>((blockAlign - 4 * channels) * 2 / channels + 1);
    }

    // Encodes interleaved frames into full blocks of blockAlign bytes (the last one padded).
    static Bytes Encode(const std::vector<std::int16_t>& samples, unsigned channels,
                        unsigned blockAlign)
    {
        const unsigned frames = static_cast<unsigned>(samples.size() / channels);
        const unsigned spb = static_cast<unsigned>(SamplesPerBlock(blockAlign, channels));
        std::vector<int> predictor(channels, 0), index(channels, 0);
        Bytes out;
        for (unsigned start = 0; start < frames; start += spb) {
            const std::size_t blockBegin = out.size();
            auto at = [&](unsigned f, unsigned c) -> int {
                return f < frames ? samples[f * channels + c] : 0;
            };
            for (unsigned c = 0; c < channels; ++c) {
                predictor[c] = at(start, c);
                PutU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(predictor[c])));
                out.push_back(static_cast<std::uint8_t>(index[c]));
                out.push_back(0);
            }
            for (unsigned g = 1; g < spb; g += 8)
                for (unsigned c = 0; c < channels; ++c)
                    for (unsigned k = 0; k < 8; k += 2) {
                        const unsigned lo = EncodeOne(at(start + g + k, c), predictor[c], index[c]);
                        const unsigned hi =
                            EncodeOne(at(start + g + k + 1, c), predictor[c], index[c]);
                        out.push_back(static_cast<std::uint8_t>(lo | (hi << 4)));
                    }
            out.resize(blockBegin + blockAlign, 0);
        }
        return out;
    }

    // One nibble for sample s; updates predictor and index as a decoder would.
    static unsigned EncodeOne(int s, int& predictor, int& index)
    {
        static const int Steps[89] = {
            7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,
            23,    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,
            73,    80,    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,
            230,   253,   279,   307,   337,   371,   408,   449,   494,   544,   598,   658,
            724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
            2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,
            7132,  7845,  8630,  9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350,
            22385, 24623, 27086, 29794, 32767};
        static const int Indexes[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
        const int step = Steps[index];
        int diff = s - predictor;
        unsigned nibble = 0;
        if (diff < 0) {
            nibble = 8;
            diff = -diff;
        }
        int part = step;
        for (unsigned mask = 4; mask; mask >>= 1, part >>= 1)
            if (diff >= part) {
                nibble |= mask;
                diff -= part;
            }
        int delta = step >> 3;
        if (nibble & 4)
            delta += step;
        if (nibble & 2)
            delta += step >> 1;
        if (nibble & 1)
            delta += step >> 2;
        predictor += (nibble & 8) ? -delta : delta;
        if (predictor > 32767)
            predictor = 32767;
        if (predictor < -32768)
            predictor = -32768;
        index += Indexes[nibble & 7];
        if (index < 0)
            index = 0;
        if (index > 88)
            index = 88;
        return nibble;
    }
};

// An IMA ADPCM WAVE file (with its "fact" chunk unless left out).
inline Bytes WriteImaAdpcmWave(unsigned channels, std::uint32_t rate, unsigned blockAlign,
                               const std::vector<std::int16_t>& samples, bool withFact = true)
{
    WaveBuilder w;
    w.fmt(0x11, channels, rate, blockAlign, 4, 4);
    if (withFact)
        w.fact(static_cast<std::uint32_t>(samples.size() / channels));
    w.data(ImaAdpcmEncoder::Encode(samples, channels, blockAlign));
    return w.bytes();
}

} // namespace test
} // namespace ov
