/*
 * Turns IMA ADPCM blocks of the music stream into 16-bit frames for the base class to mix. The
 * real and emulated decode calls alike end in ReadSlot, which copies from the slot's decoding
 * buffer, refills it block by block, and at the end of a play seeks back to the loop start or
 * calls UpdateSegmentsStates. A block decodes only from its start, so a position inside one is
 * reached by decoding the whole block and skipping frames. The slots share one stream and one
 * compressed block, so the stream's place must be checked before each block is read.
 */
#include "extern/AUVO/src/auvo_native_subdecoder_imaadpcm.h"
#include "extern/AUVO/src/auvo_log.h"

#include <cstdio>
#include <cstring>

namespace auvo {

AuvoNativeSubDecoderIMAADPCM::AuvoNativeSubDecoderIMAADPCM(StreamCursorInterface* stream,
                                                           const NativeMusicTables& tables,
                                                           NativePlaylistsManager* playlists)
    : AuvoNativeSubDecoder(stream, tables, playlists)
{
    const int channels = m_format.channels;
    const int blockAlign = m_format.blockAlign;
    // A block starts with a 4-byte header per channel, so a smaller block align could not hold
    // even the headers; m_states has room for 8 channels.
    bool ok = channels >= 1 && channels <= 8 && blockAlign >= 4 * channels;
    if (ok) {
        for (DecodingBuffer& b : m_buffers) {
            b.frames = static_cast<std::int16_t*>(AuvoAlloc(static_cast<unsigned>(blockAlign) * 4));
            ok = ok && b.frames;
        }
        m_compressed = static_cast<std::uint8_t*>(AuvoAlloc(static_cast<unsigned>(blockAlign)));
        ok = ok && m_compressed;
    }
    // After a bad format or a failed allocation m_samplesPerBlock stays 0, the value the position
    // methods test before they divide by it.
    if (!ok) {
        m_format = NativeAudioFormat();
        return;
    }
    // Warns when the 4-bit samples after the headers do not divide evenly among the channels: 1024
    // bytes with 6 channels leave 1000 * 2 = 2000 samples, 2 too many. Playback goes on
    // regardless.
    if ((blockAlign - 4 * channels) * 2 % channels != 0)
        LogWarning(3, "Block size of adpcm is not compatible with %d channels, may "
                   "cause seek issues\n",  channels);
    m_samplesPerBlock = ImaAdpcmSamplesPerBlock(blockAlign, channels);
    // Frames that fit a decoding buffer: a mono block of 36 bytes has 144 bytes of buffer, or 72
    // frames, enough for the 65 it decodes to.
    m_capacityFrames = blockAlign * 4 / (2 * channels);
}

AuvoNativeSubDecoderIMAADPCM::~AuvoNativeSubDecoderIMAADPCM()
{
    for (DecodingBuffer& b : m_buffers)
        AuvoFree(b.frames);
    AuvoFree(m_compressed);
}

void AuvoNativeSubDecoderIMAADPCM::Reset()
{
    // Must come before the base Reset: clearing afterwards would also drop any buffer taken for a
    // slot during it.
    for (DecodingBuffer& b : m_buffers) {
        b.held = 0;
        b.readPosition = 0;
        b.inUse = 0;
    }
    AuvoNativeSubDecoder::Reset();
}

void AuvoNativeSubDecoderIMAADPCM::GetState(NativeSubDecoderState* state) const
{
    AuvoNativeSubDecoder::GetState(state);
    // The cast is unchecked, so the caller must pass a NativeSubDecoderIMAADPCMState. Decoded
    // frames and read positions are not saved, only which buffers are taken.
    NativeSubDecoderIMAADPCMState* ima = static_cast<NativeSubDecoderIMAADPCMState*>(state);
    for (int i = 0; i < 3; ++i)
        ima->m_inUse[i] = m_buffers[i].inUse;
}

void AuvoNativeSubDecoderIMAADPCM::SetState(const NativeSubDecoderState* state)
{
    AuvoNativeSubDecoder::SetState(state);
    const NativeSubDecoderIMAADPCMState* ima =
        static_cast<const NativeSubDecoderIMAADPCMState*>(state);
    for (int i = 0; i < 3; ++i)
        m_buffers[i].inUse = ima->m_inUse[i];
    // The buffers still hold frames from before the restore, so a playing slot is flagged and
    // ReadSlot decodes its block again before copying anything.
    for (SegmentState& slot : m_slots)
        if (slot.life == SEGMENT_PLAYING)
            slot.resync = 1;
}

int AuvoNativeSubDecoderIMAADPCM::GetBytePositionFromSampleOffset(unsigned int frame) const
{
    if (m_samplesPerBlock < 1)
        return 0;
    // Gives the start of the block that holds the frame, not the frame itself: with 36-byte blocks
    // of 65 frames, frame 100 lies in block 1, so the result is 36.
    return static_cast<int>(m_format.blockAlign * (frame / static_cast<unsigned>(m_samplesPerBlock)));
}

// Hands out the first free buffer and marks it taken until ReleaseDecodingBuffer. With all three
// taken it returns -1, for which BufferOf gives null and ReadSlot finishes the slot.
int AuvoNativeSubDecoderIMAADPCM::GetDecodingBuffer()
{
    for (int i = 0; i < 3; ++i)
        if (!m_buffers[i].inUse) {
            m_buffers[i].inUse = 1;
            return i;
        }
    return -1;
}

void AuvoNativeSubDecoderIMAADPCM::ReleaseDecodingBuffer(int index)
{
    if (index < 0 || index > 2)
        return;
    // Emptying the buffer as well makes its next owner decode a block first instead of playing the
    // frames left by this one.
    m_buffers[index].inUse = 0;
    m_buffers[index].held = 0;
    m_buffers[index].readPosition = 0;
}

AuvoNativeSubDecoderIMAADPCM::DecodingBuffer*
AuvoNativeSubDecoderIMAADPCM::BufferOf(const SegmentState& slot)
{
    if (slot.decodingBuffer < 0 || slot.decodingBuffer > 2)
        return nullptr;
    return &m_buffers[slot.decodingBuffer];
}

// The bytes of the slot's next block: a whole block, or what is left of the segment.
int AuvoNativeSubDecoderIMAADPCM::NextBlockBytes(const SegmentState& slot) const
{
    const AudioSegment* segment = SegmentAt(slot.segment);
    if (!segment || slot.bytePosition < 0 || m_format.channels < 1)
        return 0;
    // With a segment of 100 bytes and 36-byte blocks, position 72 leaves a short block of 28
    // bytes; at or past the end the result is 0.
    const long long left = static_cast<long long>(segment->size) - slot.bytePosition;
    return left < m_format.blockAlign ? static_cast<int>(left < 0 ? 0 : left) : m_format.blockAlign;
}

// A block never yields frames past the segment's length.
int AuvoNativeSubDecoderIMAADPCM::ClampToSegment(const SegmentState& slot, int frames) const
{
    const AudioSegment* segment = SegmentAt(slot.segment);
    // In a segment of 100 frames, a 65-frame block that starts at frame 65 is cut to 35.
    const long long framesLeft =
        segment ? static_cast<long long>(segment->length) - slot.framePosition : 0;
    if (frames > framesLeft)
        frames = framesLeft < 0 ? 0 : static_cast<int>(framesLeft);
    return frames;
}

int AuvoNativeSubDecoderIMAADPCM::DecodeBlock(SegmentState& slot)
{
    const AudioSegment* segment = SegmentAt(slot.segment);
    DecodingBuffer* buffer = BufferOf(slot);
    const int want = NextBlockBytes(slot);
    // A want above 0 also proves that the segment exists, since NextBlockBytes returns 0 without
    // one; the offset below relies on that.
    if (!buffer || want <= 0)
        return 0;
    const long long at = static_cast<long long>(m_dataOffset) + segment->offset + slot.bytePosition;
    if (at > 0x7FFFFFFF)
        return 0;
    // Another slot may have moved the shared stream since this slot's last block; when blocks
    // follow one another the seek is skipped.
    if (m_stream->Tell() != at)
        m_stream->Seek(static_cast<int>(at), AUVO_SEEK_SET);
    const int got = m_stream->Read(m_compressed, want);
    slot.bytePosition += got > 0 ? got : 0;
    const int frames = ImaAdpcmDecodeBlock(m_compressed, got, m_format.channels, m_states,
                                           buffer->frames, m_capacityFrames);
    // The clamp counts from slot.framePosition, so callers must have it at the block's first
    // frame.
    return ClampToSegment(slot, frames);
}

// What DecodeBlock would yield, from the block's size alone: nothing is read or decoded.
int AuvoNativeSubDecoderIMAADPCM::EmulateDecodeBlock(SegmentState& slot)
{
    const int want = NextBlockBytes(slot);
    if (!BufferOf(slot) || want <= 0)
        return 0;
    slot.bytePosition += want;
    // One frame comes from the header and 8 from each further 4 bytes per channel: a mono block of
    // 36 bytes gives 35 / 4 = 8 groups, so 8 * 8 + 1 = 65 frames.
    return ClampToSegment(slot, (want - 1) / (4 * m_format.channels) * 8 + 1);
}

void AuvoNativeSubDecoderIMAADPCM::SetBufferToSlotPosition(SegmentState& slot, bool emulate)
{
    DecodingBuffer* buffer = BufferOf(slot);
    if (!buffer || m_samplesPerBlock < 1 || slot.framePosition < 0)
        return;
    // With 65 frames per block, frame 100 gives block 1 starting at frame 65, and reading resumes
    // 35 frames into the buffer.
    const int block = slot.framePosition / m_samplesPerBlock;
    const int start = block * m_samplesPerBlock;
    const int saved = slot.framePosition;
    // Moved back for the clamp while the block is decoded. Left at 100 in a segment of 110 frames,
    // it would keep only 10 frames, and a read position of 35 would lie past them all.
    slot.framePosition = start;
    slot.bytePosition = m_format.blockAlign * block;
    buffer->held = emulate ? EmulateDecodeBlock(slot) : DecodeBlock(slot);
    buffer->readPosition = saved - start;
    slot.framePosition = saved;
}

void AuvoNativeSubDecoderIMAADPCM::SetDecodingBufferToSegmentPosition(SegmentState* slot)
{
    SetBufferToSlotPosition(*slot, false);
}

void AuvoNativeSubDecoderIMAADPCM::EmulateSetDecodingBufferToSegmentPosition(SegmentState* slot)
{
    SetBufferToSlotPosition(*slot, true);
}

int AuvoNativeSubDecoderIMAADPCM::Seek(int frame, SegmentState* slot)
{
    // A negative frame means the slot's loop start, which is how ReadSlot begins the next play. A
    // frame equal to the segment's length is still accepted.
    if (frame < 0)
        frame = slot->loopStart;
    const AudioSegment* segment = SegmentAt(slot->segment);
    if (!segment || frame < 0 || static_cast<unsigned>(frame) > segment->length ||
        m_samplesPerBlock < 1) {
        LogWarning(4, "%s\n", "Decoder seek failed : position is outside stream");
        return -1;
    }
    const int block = frame / m_samplesPerBlock;
    const long long at = static_cast<long long>(m_dataOffset) + segment->offset +
                         static_cast<long long>(m_format.blockAlign) * block;
    if (at > 0x7FFFFFFF)
        return -1;
    slot->bytePosition = m_format.blockAlign * block;
    const int result = m_stream->Seek(static_cast<int>(at), AUVO_SEEK_SET);
    if (result == 0) {
        // The block's frames are counted from its own start (a target inside the last block
        // must not cut the frames after it).
        slot->framePosition = block * m_samplesPerBlock;
        if (DecodingBuffer* buffer = BufferOf(*slot)) {
            // DecodeBlock also moves bytePosition past this block, so from here on it points at
            // the next block to read.
            buffer->held = DecodeBlock(*slot);
            buffer->readPosition = frame - block * m_samplesPerBlock;
        }
        slot->framePosition = frame;
    }
    return result;
}

int AuvoNativeSubDecoderIMAADPCM::ReadSlot(std::int16_t* out, int bytes, SegmentState& slot,
                                           bool current, bool emulate)
{
    const int channels = m_format.channels;
    if (channels < 1 || bytes < channels * 2)
        return 0;
    // Only whole frames are copied: a stereo request of 4098 bytes gives 1024 frames, or 4096
    // bytes.
    const int wanted = bytes / (channels * 2);
    int copied = 0;
    while (copied < wanted) {
        DecodingBuffer* buffer = BufferOf(slot);
        if (!buffer || slot.segment < 0) {
            slot.life = SEGMENT_FINISHED;  // no buffer left for this slot
            break;
        }
        // Has to run before the read position is tested, because both held and readPosition are
        // rebuilt here from the slot's frame position.
        if (slot.resync) {
            if (emulate)
                EmulateSetDecodingBufferToSegmentPosition(&slot);
            else
                SetDecodingBufferToSegmentPosition(&slot);
            slot.resync = 0;
        }
        if (buffer->readPosition >= buffer->held) {
            buffer->held = emulate ? EmulateDecodeBlock(slot) : DecodeBlock(slot);
            buffer->readPosition = 0;
            if (buffer->held <= 0) {
                slot.life = SEGMENT_FINISHED;
                break;
            }
        }
        long long n = wanted - copied;
        // loopEnd is the last frame played, hence the 1: at frame 90 with loopEnd 99, 10 frames
        // remain. Past the end this is zero or less, nothing is copied and the play counts as
        // over.
        const long long toLoopEnd = slot.loopEnd + 1LL - slot.framePosition;
        if (n > toLoopEnd)
            n = toLoopEnd;
        if (n > buffer->held - buffer->readPosition)
            n = buffer->held - buffer->readPosition;
        if (n > 0) {
            if (!emulate)
                std::memcpy(out + static_cast<long long>(copied) * channels,
                            buffer->frames + static_cast<long long>(buffer->readPosition) * channels,
                            static_cast<std::size_t>(n) * channels * 2);
            buffer->readPosition += static_cast<int>(n);
            slot.framePosition += static_cast<int>(n);
            copied += static_cast<int>(n);
            // Reset only when frames were really copied, so the test before UpdateSegmentsStates
            // can stop a run of segments that give none.
            m_emptyUpdates = 0;
        }
        if (slot.framePosition <= slot.loopEnd)
            continue;

        // The play is over.
        if (slot.playCount >= 2 && slot.playsLeft == slot.playCount)
            slot.loopStart = Cue(slot.segment, 1);
        // The first play may start earlier than the repeats, which begin at cue 1. With playCount
        // 3, the end of the first play sets that loop start and leaves 2 plays.
        --slot.playsLeft;
        if (slot.playsLeft <= 0) {
            // Moving the end to the last cue lets the loop run on into the tail. It is done before
            // UpdateSegmentsStates, which may put another segment in this slot.
            if (slot.playTail)
                slot.loopEnd = LastCue(slot.segment);
            if (current || slot.role == SEGMENT_CURRENT) {
                if (m_emptyUpdates > 0) {
                    slot.life = SEGMENT_FINISHED;  // segments that yield nothing: stop here
                    break;
                }
                UpdateSegmentsStates();
            }
        }
        if (slot.framePosition <= slot.loopEnd)
            continue;  // a new segment in the slot, or the tail of this one
        if (slot.life == SEGMENT_PLAYING && slot.playsLeft > 0) {
            // A play whose loop start lies past its loop end yields nothing: without this
            // check every remaining play (up to 2^31 of them) would seek and decode a block.
            if (Seek(-1, &slot) != 0 || slot.framePosition > slot.loopEnd) {
                slot.life = SEGMENT_FINISHED;
                break;
            }
            continue;
        }
        // Last pass ended, or no plays are left: the slot has nothing more to give.
        slot.life = SEGMENT_FINISHED;
        break;
    }
    // A dying slot gets a single read through this path, however many frames it gave.
    if (!current && slot.role == SEGMENT_DYING)
        slot.life = SEGMENT_FINISHED;
    return copied * channels * 2;
}

int AuvoNativeSubDecoderIMAADPCM::WithOffset(std::uint8_t* out, int bytes, bool emulate)
{
    // The silence goes first and the segment fills the rest: 1000 bytes of silence in a call for
    // 4096 leave 3096 for ReadSlot.
    const int produced = ZeroSwitchOffset(out, bytes, emulate);
    return produced + ReadSlot(emulate ? nullptr
                                       : reinterpret_cast<std::int16_t*>(out + produced),
                               bytes - produced, Current(), true, emulate);
}

int AuvoNativeSubDecoderIMAADPCM::DecodeCurrentSegmentWithOffset(void* buffer, int bytes)
{
    return WithOffset(static_cast<std::uint8_t*>(buffer), bytes, false);
}

int AuvoNativeSubDecoderIMAADPCM::DecodeSegment(void* buffer, int bytes, SegmentState* slot)
{
    return ReadSlot(static_cast<std::int16_t*>(buffer), bytes, *slot, false, false);
}

int AuvoNativeSubDecoderIMAADPCM::EmulateDecodeCurrentSegmentWithOffset(int bytes)
{
    return WithOffset(nullptr, bytes, true);
}

int AuvoNativeSubDecoderIMAADPCM::EmulateDecodeSegment(int bytes, SegmentState* slot)
{
    return ReadSlot(nullptr, bytes, *slot, false, true);
}

} // namespace auvo
