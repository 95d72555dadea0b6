// DecoderRaw (decoder type 0): a stream that already holds PCM in the format its track
// parameters state, from the stream's first byte. Its cursors lend stream memory when the
// stream allows it, so an emitter over a sound held in memory copies nothing.
#pragma once

#include "extern/AUVO/src/auvo_decoder.h"

namespace auvo {

class DecoderRaw : public DecoderInterface
{
public:
    // params: the PCM format, or null (all zero).
    explicit DecoderRaw(const TrackParams* params);

    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    void DestroyCursor(DecoderCursorInterface* cursor) override;
    int GetType() override { return 0; }
    void* GetParam() override { return &m_params; }

    const TrackParams& GetTrackParams() const { return m_params; }

private:
    TrackParams m_params;
};

class DecoderRawCursor : public DecoderCursorInterface
{
public:
    DecoderRawCursor(DecoderRaw* decoder, StreamCursorInterface* stream);

    int Decode(void* buffer, int bytes) override;
    int DecodeRef(void*& buffer, int bytes) override;
    bool HasData() override;
    int Seek(unsigned int frame) override;
    bool AllowBufferReference() override;
};

} // namespace auvo
