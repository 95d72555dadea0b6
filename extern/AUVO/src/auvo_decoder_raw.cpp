/*
 * Hands out PCM that needs no decoding: bytes pass unchanged from the stream cursor to the caller,
 * copied by Decode or lent by DecodeRef. The decoder holds the format, and a cursor copies it when
 * built so that Seek can turn frames into byte offsets. The playing position is the stream
 * cursor's own, so looping is a seek of that cursor back to byte 0.
 */
#include "extern/AUVO/src/auvo_decoder_raw.h"
#include "extern/AUVO/src/auvo_log.h"

#include <cstdio>

#include "extern/AUVO/src/auvo_factories.h"
#include "extern/AUVO/src/auvo_new.h"

namespace auvo {

DecoderRaw::DecoderRaw(const TrackParams* params)
{
    if (params)
        m_params = *params;
}

DecoderCursorInterface* DecoderRaw::CreateNewCursor(StreamCursorInterface* stream)
{
    return AuvoNewInitialized<DecoderRawCursor>(this, stream);
}

void DecoderRaw::DestroyCursor(DecoderCursorInterface* cursor)
{
    AuvoShutdownAndDelete(cursor);
}

DecoderRawCursor::DecoderRawCursor(DecoderRaw* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream)
{
    if (decoder)
        m_trackParams = decoder->GetTrackParams();
}

int DecoderRawCursor::Decode(void* buffer, int bytes)
{
    if (bytes <= 0 || !buffer || !m_streamCursor)
        return 0;
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    int produced = 0;
    while (produced < bytes) {
        const int got = m_streamCursor->Read(out + produced, bytes - produced);
        if (got <= 0)
            break;
        produced += got;
        // Rewinding inside the loop lets one request run over the end of the sound and go on from
        // its start.
        if (m_loop && m_streamCursor->EndOfStream() &&
            m_streamCursor->Seek(0, AUVO_SEEK_SET) != 0)
            break;
    }
    return produced;
}

int DecoderRawCursor::DecodeRef(void*& buffer, int bytes)
{
    if (!m_streamCursor || !m_streamCursor->AllowBufferReference())
        return Decode(buffer, bytes);
    std::uint8_t* lent = nullptr;
    const int got = m_streamCursor->ReadRef(lent, bytes);
    // The caller's pointer is replaced only when bytes were lent; otherwise it stays as passed in.
    if (got > 0)
        buffer = lent;
    if (m_loop && m_streamCursor->EndOfStream())
        m_streamCursor->Seek(0, AUVO_SEEK_SET);
    return got;
}

bool DecoderRawCursor::AllowBufferReference()
{
    return m_streamCursor && m_streamCursor->AllowBufferReference();
}

bool DecoderRawCursor::HasData()
{
    if (!m_streamCursor)
        return false;
    // A looping cursor is rewound here, so this query can move the stream.
    if (m_loop && m_streamCursor->EndOfStream())
        Seek(0);
    return !m_streamCursor->EndOfStream();
}

int DecoderRawCursor::Seek(unsigned int frame)
{
    if (frame > static_cast<std::uint32_t>(m_trackParams.samples)) {
        LogWarning(4, "%s\n", "Decoder seek failed : position is outside stream");
        return -1;
    }
    if (!m_streamCursor)
        return -1;
    // Widened before multiplying, so the range check sees the full product: frame 1000 of 16-bit
    // stereo gives 1000 * 2 * 2 = byte 4000.
    const long long offset = static_cast<long long>(frame) * m_trackParams.channels *
                             (m_trackParams.bits / 8);
    if (offset < 0 || offset > 0x7FFFFFFF)
        return -1;
    m_streamCursor->Seek(static_cast<int>(offset), AUVO_SEEK_SET);
    return 0;
}

DecoderInterface* DecoderRawFactory(void* params)
{
    DecoderRaw* decoder = AuvoNew<DecoderRaw>(static_cast<const TrackParams*>(params));
    if (decoder)
        decoder->Init();
    return decoder;
}

} // namespace auvo
