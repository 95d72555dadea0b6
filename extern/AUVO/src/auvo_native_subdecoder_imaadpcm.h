// AuvoNativeSubDecoderIMAADPCM: reads the slots of native music stored as IMA ADPCM blocks.
// Each playing slot decodes into one of three decoding buffers of its own; a slot without a
// buffer finishes.
#pragma once

#include "extern/AUVO/src/auvo_imaadpcm.h"
#include "extern/AUVO/src/auvo_native_subdecoder.h"

namespace auvo {

class AuvoNativeSubDecoderIMAADPCM : public AuvoNativeSubDecoder
{
public:
    AuvoNativeSubDecoderIMAADPCM(StreamCursorInterface* stream, const NativeMusicTables& tables,
                                 NativePlaylistsManager* playlists);
    ~AuvoNativeSubDecoderIMAADPCM() override;

    int Seek(unsigned int) override { return 0; }
    using AuvoNativeSubDecoder::Seek;
    void Reset() override;
    void GetState(NativeSubDecoderState* state) const override;
    void SetState(const NativeSubDecoderState* state) override;
    using AuvoNativeSubDecoder::SetState;

    int GetSamplesPerBlock() const { return m_samplesPerBlock; }
    // Exposed for tests: the buffer pool.
    int TakeDecodingBuffer() { return GetDecodingBuffer(); }

protected:
    int DecodeCurrentSegmentWithOffset(void* buffer, int bytes) override;
    int DecodeSegment(void* buffer, int bytes, SegmentState* slot) override;
    int GetBytePositionFromSampleOffset(unsigned int frame) const override;
    int GetDecodingBuffer() override;
    void ReleaseDecodingBuffer(int index) override;
    int Seek(int frame, SegmentState* slot) override;
    void SetDecodingBufferToSegmentPosition(SegmentState* slot) override;
    int EmulateDecodeCurrentSegmentWithOffset(int bytes) override;
    int EmulateDecodeSegment(int bytes, SegmentState* slot) override;
    bool UsesDecodingBuffers() const override { return true; }
    void EmulateSetDecodingBufferToSegmentPosition(SegmentState* slot);

private:
    struct DecodingBuffer
    {
        std::int16_t* frames = nullptr;  // block align x 4 bytes
        std::int32_t held = 0;
        std::int32_t readPosition = 0;
        std::uint8_t inUse = 0;
    };

    // Decodes the block at the slot's byte position into its buffer; the frames it holds.
    int DecodeBlock(SegmentState& slot);
    // Moves the slot past that block as DecodeBlock would, without reading it.
    int EmulateDecodeBlock(SegmentState& slot);
    int NextBlockBytes(const SegmentState& slot) const;
    int ClampToSegment(const SegmentState& slot, int frames) const;
    void SetBufferToSlotPosition(SegmentState& slot, bool emulate);
    int ReadSlot(std::int16_t* out, int bytes, SegmentState& slot, bool current, bool emulate);
    int WithOffset(std::uint8_t* out, int bytes, bool emulate);
    DecodingBuffer* BufferOf(const SegmentState& slot);

    int m_samplesPerBlock = 0;
    DecodingBuffer m_buffers[3];
    std::uint8_t* m_compressed = nullptr;
    AdpcmState m_states[8];
    int m_capacityFrames = 0;
};

} // namespace auvo
