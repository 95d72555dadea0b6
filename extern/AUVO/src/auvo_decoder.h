// Decoders turn encoded sound into interleaved little-endian signed 16-bit PCM. A decoder
// belongs to one data source and holds what all playbacks of the sound share; a decoder cursor
// is one playback position over one stream cursor, made by the decoder for each emitter.
// Decoders and cursors live in AuvoAlloc memory and take no lock: a cursor is driven by one
// thread at a time (the engine's update thread, or the loading thread while it probes).
#pragma once

#include <cstdint>

#include "extern/AUVO/src/auvo_stream.h"

namespace auvo {

// What a decoder cursor delivers. A frame is one sample for every channel.
struct TrackParams
{
    std::int32_t channels = 0;
    std::int32_t rate = 0;     // frames per second
    std::int32_t bits = 0;     // bits per sample of the decoded output
    std::int32_t samples = 0;  // length in frames; 0 when the decoder cannot tell
};

// Track parameters come from sound files. The engine sizes its buffers and the mixer its steps
// from them in 32-bit arithmetic, which holds for up to 8 channels of up to 32 bits at up to
// 384000 frames per second; anything beyond (or a negative rate) is no sound the engine plays.
inline bool IsPlayableTrack(const TrackParams& t)
{
    return t.channels >= 1 && t.channels <= 8 && t.bits >= 0 && t.bits <= 32 && t.rate >= 0 &&
           t.rate <= 384000;
}

class DecoderCursorInterface;

class DecoderInterface
{
public:
    DecoderInterface() = default;
    DecoderInterface(const DecoderInterface&) = delete;
    DecoderInterface& operator=(const DecoderInterface&) = delete;
    virtual ~DecoderInterface() = default;

    virtual void Init() {}
    virtual void Shutdown() {}
    // A new cursor over the stream cursor (which stays the caller's: it is handed back to its
    // stream after the decoder cursor is destroyed). Null when no memory. A cursor whose track
    // parameters are all zero cannot play.
    virtual DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) = 0;
    // Destroys and frees a cursor of this decoder; null is ignored.
    virtual void DestroyCursor(DecoderCursorInterface* cursor) = 0;
    // The decoder's own kind: raw 0, WAVE 1, Vorbis 2, native music 4.
    virtual int GetType() = 0;
    // The raw decoder's track parameters; null for every other decoder.
    virtual void* GetParam() = 0;
};

class DecoderCursorInterface
{
public:
    DecoderCursorInterface(DecoderInterface* decoder, StreamCursorInterface* stream)
        : m_decoder(decoder), m_streamCursor(stream)
    {
    }
    DecoderCursorInterface(const DecoderCursorInterface&) = delete;
    DecoderCursorInterface& operator=(const DecoderCursorInterface&) = delete;
    virtual ~DecoderCursorInterface() = default;

    virtual void Init() {}
    virtual void Shutdown() {}
    // Writes up to bytes of PCM into buffer; returns the bytes written (0 at the end).
    virtual int Decode(void* buffer, int bytes) = 0;
    // Like Decode; a cursor that can lend stream memory points buffer at it instead.
    virtual int DecodeRef(void*& buffer, int bytes) { return Decode(buffer, bytes); }
    virtual bool HasData() = 0;
    virtual void Reset() { Seek(0); }
    // Bytes of already delivered PCM that Rewind can take back (interactive music only).
    virtual int GetRewindLimit() { return 0; }
    virtual void Rewind(int bytes) { (void)bytes; }
    // Moves to a frame; 0 on success, -1 when the frame cannot be reached.
    virtual int Seek(unsigned int frame) = 0;
    virtual void SetLoop(bool loop) { m_loop = loop ? 1 : 0; }
    virtual StreamCursorInterface* GetStreamCursor() { return m_streamCursor; }
    virtual bool AllowBufferReference() { return false; }

    // Filled by the concrete cursor's constructor; all zero when it failed to start.
    const TrackParams& GetTrackParams() const { return m_trackParams; }
    DecoderInterface* GetDecoder() const { return m_decoder; }

protected:
    TrackParams m_trackParams;
    DecoderInterface* m_decoder = nullptr;
    StreamCursorInterface* m_streamCursor = nullptr;
    std::uint8_t m_loop = 0;
};

// A decoder factory makes a decoder from its parameter block (the raw decoder's TrackParams;
// ignored by the others).
typedef DecoderInterface* (*DecoderFactory)(void* params);

} // namespace auvo
