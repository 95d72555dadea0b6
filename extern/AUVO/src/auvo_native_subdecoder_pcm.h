// AuvoNativeSubDecoderPCM: reads the slots of native music stored as 16-bit PCM frames of
// block-align bytes, handling each slot's loop points and play count while it reads.
#pragma once

#include "extern/AUVO/src/auvo_native_subdecoder.h"

namespace auvo {

class AuvoNativeSubDecoderPCM : public AuvoNativeSubDecoder
{
public:
    AuvoNativeSubDecoderPCM(StreamCursorInterface* stream, const NativeMusicTables& tables,
                            NativePlaylistsManager* playlists);

    int Seek(unsigned int) override { return 0; }
    using AuvoNativeSubDecoder::Seek;

protected:
    int DecodeCurrentSegmentWithOffset(void* buffer, int bytes) override;
    int DecodeSegment(void* buffer, int bytes, SegmentState* slot) override;
    int GetBytePositionFromSampleOffset(unsigned int frame) const override;
    int GetDecodingBuffer() override { return -1; }
    void ReleaseDecodingBuffer(int) override {}
    int Seek(int frame, SegmentState* slot) override;
    void SetDecodingBufferToSegmentPosition(SegmentState*) override {}
    int EmulateDecodeCurrentSegmentWithOffset(int bytes) override;
    int EmulateDecodeSegment(int bytes, SegmentState* slot) override;

private:
    // The one reading loop behind the four decode operations. out is null when emulating.
    int ReadSlot(std::uint8_t* out, int bytes, SegmentState& slot, bool current, bool emulate);
    int WithOffset(std::uint8_t* out, int bytes, bool emulate);
};

} // namespace auvo
