// Small stand-ins for the sound engine's streams and decoders, so engine, emitter and mixer
// tests run over PCM the test writes itself. A FakeSound describes one sound: its track
// parameters and its interleaved 16-bit samples; the fake stream serves the samples as bytes,
// the fake decoder hands them out unchanged (optionally lending the stream's memory).
#pragma once

#include "extern/AUVO/src/auvo_decoder.h"
#include "extern/AUVO/src/auvo_new.h"
#include "extern/AUVO/src/auvo_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace auvotest {

// Serves one test-written PCM sound through two independent paths: a stream that exposes the
// samples as bytes and a decoder that delivers them as decoded audio. Both keep a plain pointer to
// the same FakeSound, so it must outlive them and their cursors, and its sample vector must not be
// resized while lent pointers are in use. Each cursor keeps its own byte position. The decoder
// cursor hands its stream cursor to the base class but copies straight from the samples, so its
// Decode calls do not advance the stream.
struct FakeSound
{
    auvo::TrackParams params;
    std::vector<std::int16_t> samples;
    int decoderType = 1;      // what GetType reports
    bool lend = false;        // the cursor lends the stream's memory
    int reportedChannels = -1;  // overrides params.channels in the cursor when >= 0
    bool rewind = false;       // the cursor can take back everything it delivered
};

class FakeStream : public auvo::StreamInterface
{
public:
    explicit FakeStream(const FakeSound* sound) : m_sound(sound)
    {
        // Sizes are in bytes, two per sample; a null sound gives size 0, which keeps
        // CreateNewCursor from making a cursor that would dereference it.
        m_size = sound ? std::int32_t(sound->samples.size() * 2) : 0;
    }
    auvo::StreamCursorInterface* CreateNewCursor() override;
    void DestroyCursor(auvo::StreamCursorInterface* c) override { auvo::AuvoDelete(c); }
    int GetType() override { return 7; }
    const FakeSound* m_sound = nullptr;
};

class FakeStreamCursor : public auvo::StreamCursorInterface
{
public:
    explicit FakeStreamCursor(FakeStream* s) : m_stream(s) {}
    int Seek(int offset, int origin) override
    {
        const int target = origin == 0 ? offset : origin == 1 ? m_pos + offset
                                                              : m_stream->Size() - 1 - offset;
        // The position one past the last byte is valid and means end of stream. A rejected seek
        // leaves m_pos unchanged.
        if (target < 0 || target > m_stream->Size())
            return -1;
        m_pos = target;
        return 0;
    }
    bool IsSeekable() override { return true; }
    int Tell() override { return m_pos; }
    int Read(std::uint8_t* buffer, int n) override
    {
        const int k = std::min(n, m_stream->Size() - m_pos);
        if (k < 1)
            return 0;
        std::memcpy(buffer, Bytes() + m_pos, size_t(k));
        m_pos += k;
        return k;
    }
    // Points the caller's buffer into the sound's own samples instead of copying. The cast only
    // drops const to fit the interface, so writing through the pointer would change the sound for
    // every other cursor.
    int ReadRef(std::uint8_t*& buffer, int n) override
    {
        const int k = std::min(n, m_stream->Size() - m_pos);
        if (k < 1)
            return 0;
        buffer = const_cast<std::uint8_t*>(Bytes()) + m_pos;
        m_pos += k;
        return k;
    }
    bool EndOfStream() override { return m_pos >= m_stream->Size(); }
    bool AllowBufferReference() override { return true; }
    const std::uint8_t* Bytes() const
    {
        return reinterpret_cast<const std::uint8_t*>(m_stream->m_sound->samples.data());
    }
    FakeStream* m_stream = nullptr;
    int m_pos = 0;
};

inline auvo::StreamCursorInterface* FakeStream::CreateNewCursor()
{
    return m_size > 0 ? auvo::AuvoNew<FakeStreamCursor>(this) : nullptr;
}

class FakeDecoder : public auvo::DecoderInterface
{
public:
    explicit FakeDecoder(const FakeSound* sound) : m_sound(sound) {}
    auvo::DecoderCursorInterface* CreateNewCursor(auvo::StreamCursorInterface* s) override;
    void DestroyCursor(auvo::DecoderCursorInterface* c) override { auvo::AuvoDelete(c); }
    int GetType() override { return m_sound ? m_sound->decoderType : 1; }
    void* GetParam() override { return nullptr; }
    const FakeSound* m_sound = nullptr;
};

class FakeDecoderCursor : public auvo::DecoderCursorInterface
{
public:
    FakeDecoderCursor(FakeDecoder* d, auvo::StreamCursorInterface* s)
        : DecoderCursorInterface(d, s), m_sound(d->m_sound)
    {
        // The parameters are copied, so the channel override affects this cursor and leaves the
        // shared sound as it was.
        m_trackParams = m_sound->params;
        if (m_sound->reportedChannels >= 0)
            m_trackParams.channels = m_sound->reportedChannels;
    }
    int Total() const { return int(m_sound->samples.size() * 2); }
    int Decode(void* buffer, int bytes) override
    {
        int done = 0;
        // Fills the request across loop points. With an 8-byte looping sound at position 6, a
        // request for 12 bytes copies 2, 8 and 2, and ends at position 2. Without looping it
        // returns just the first 2.
        while (done < bytes) {
            if (m_pos >= Total()) {
                if (!m_loop)
                    break;
                m_pos = 0;
            }
            const int k = std::min(bytes - done, Total() - m_pos);
            std::memcpy(static_cast<std::uint8_t*>(buffer) + done,
                        reinterpret_cast<const std::uint8_t*>(m_sound->samples.data()) + m_pos,
                        size_t(k));
            done += k;
            m_pos += k;
        }
        return done;
    }
    int DecodeRef(void*& buffer, int bytes) override
    {
        if (!m_sound->lend)
            return Decode(buffer, bytes);
        // A lent block must be contiguous, so wrapping happens only at the start of a call. In the
        // same 8-byte case the first call returns 2 bytes and the next returns 8, so callers must
        // accept short counts.
        if (m_pos >= Total() && m_loop)
            m_pos = 0;
        const int k = std::min(bytes, Total() - m_pos);
        if (k < 1)
            return 0;
        buffer = const_cast<std::uint8_t*>(
                     reinterpret_cast<const std::uint8_t*>(m_sound->samples.data())) + m_pos;
        m_pos += k;
        return k;
    }
    bool HasData() override { return m_loop || m_pos < Total(); }
    int Seek(unsigned int frame) override
    {
        // Frame size follows the reported channel count, not the sound's own: with 2 channels,
        // frame 3 is byte 12. A count of 0 falls back to 2 bytes per frame.
        const int bpf = m_trackParams.channels > 0 ? m_trackParams.channels * 2 : 2;
        if (int(frame) * bpf > Total())
            return -1;
        m_pos = int(frame) * bpf;
        return 0;
    }
    bool AllowBufferReference() override { return m_sound->lend; }
    // The limit is the distance from the start of the sound, so it starts again from 0 when a loop
    // wraps.
    int GetRewindLimit() override { return m_sound->rewind ? m_pos : 0; }
    void Rewind(int bytes) override
    {
        // Records the full request even when the position is clamped: Rewind(10) at position 4
        // adds 10 here and moves to 0.
        rewound += bytes;
        m_pos = bytes < m_pos ? m_pos - bytes : 0;
    }
    const FakeSound* m_sound = nullptr;
    int rewound = 0;
    int m_pos = 0;
};

inline auvo::DecoderCursorInterface* FakeDecoder::CreateNewCursor(auvo::StreamCursorInterface* s)
{
    return auvo::AuvoNew<FakeDecoderCursor>(this, s);
}

// Factories: the parameter block is the FakeSound.
inline auvo::StreamInterface* FakeStreamFactory(void* params)
{
    return auvo::AuvoNew<FakeStream>(static_cast<const FakeSound*>(params));
}
inline auvo::DecoderInterface* FakeDecoderFactory(void* params)
{
    return auvo::AuvoNew<FakeDecoder>(static_cast<const FakeSound*>(params));
}

// A sound of `frames` frames where frame i of channel c holds value(i, c).
template <class F>
FakeSound MakeSound(int channels, int rate, int frames, F value)
{
    FakeSound s;
    s.params.channels = channels;
    s.params.rate = rate;
    s.params.bits = 16;
    // Counts frames, not individual values: 100 stereo frames store 100 here but push 200 samples.
    s.params.samples = frames;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s.samples.push_back(std::int16_t(value(i, c)));
    return s;
}

} // namespace auvotest
