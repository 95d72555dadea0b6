/*
 * Copies 16-bit PCM from the music stream straight into the output, with no buffer in between. The
 * decode calls all end in ReadSlot, which places the stream at the slot's byte position, reads up
 * to the loop end, then seeks to the loop start for another play or calls UpdateSegmentsStates.
 * The byte position leads and the frame position is derived from it after each read. Emulated
 * calls take the same path but skip over the bytes.
 */
#include "extern/AUVO/src/auvo_native_subdecoder_pcm.h"
#include "extern/AUVO/src/auvo_log.h"

#include <cstdio>
#include <cstring>

namespace auvo {

AuvoNativeSubDecoderPCM::AuvoNativeSubDecoderPCM(StreamCursorInterface* stream,
                                                 const NativeMusicTables& tables,
                                                 NativePlaylistsManager* playlists)
    : AuvoNativeSubDecoder(stream, tables, playlists)
{
    // Frames are read as 16-bit samples of every channel: a block align that is not that
    // frame size, or a channel count the mixer cannot hold, leaves the music without channels.
    if (m_format.channels < 1 || m_format.channels > 8 ||
        m_format.blockAlign != m_format.channels * 2)
        m_format = NativeAudioFormat();
}

int AuvoNativeSubDecoderPCM::GetBytePositionFromSampleOffset(unsigned int frame) const
{
    // With a block align of 4, frame 100 is at byte 400. The product is unsigned because signed
    // overflow would be undefined.
    return static_cast<int>(static_cast<unsigned int>(m_format.blockAlign) * frame);
}

int AuvoNativeSubDecoderPCM::Seek(int frame, SegmentState* slot)
{
    // ReadSlot passes -1 to start the next play at the slot's loop start.
    if (frame < 0)
        frame = slot->loopStart;
    const AudioSegment* segment = SegmentAt(slot->segment);
    if (!segment || frame < 0 || static_cast<unsigned>(frame) > segment->length) {
        LogWarning(4, "%s\n", "Decoder seek failed : position is outside stream");
        return -1;
    }
    const long long target = static_cast<long long>(m_dataOffset) + segment->offset +
                             static_cast<long long>(m_format.blockAlign) * frame;
    if (target > 0x7FFFFFFF)
        return -1;
    const int result = m_stream->Seek(static_cast<int>(target), AUVO_SEEK_SET);
    if (result != 0)
        return result;
    // The slot moves only after the stream has, so a failed seek leaves its frame and byte
    // positions as they were.
    slot->framePosition = frame;
    slot->bytePosition = m_format.blockAlign * frame;
    return 0;
}

int AuvoNativeSubDecoderPCM::ReadSlot(std::uint8_t* out, int bytes, SegmentState& slot,
                                      bool current, bool emulate)
{
    const int blockAlign = m_format.blockAlign;
    if (blockAlign < 1 || !m_stream)
        return 0;
    int produced = 0;
    bool positioned = false;
    while (produced < bytes) {
        const AudioSegment* segment = SegmentAt(slot.segment);
        if (!segment) {
            slot.life = SEGMENT_FINISHED;
            break;
        }
        const long long start = static_cast<long long>(m_dataOffset) + segment->offset;
        // The slots share the stream, so its place is unknown on entry. Later reads in this call
        // follow on from each other and need no new check.
        if (!positioned) {
            const long long at = start + slot.bytePosition;
            if (at < 0 || at > 0x7FFFFFFF) {
                slot.life = SEGMENT_FINISHED;
                break;
            }
            if (m_stream->Tell() != at)
                m_stream->Seek(static_cast<int>(at), AUVO_SEEK_SET);
            positioned = true;
        }
        const long long endByte = static_cast<long long>(blockAlign) * (slot.loopEnd + 1LL);
        long long want = bytes - produced;
        bool hitsEnd = false;
        // loopEnd is included in the play: with loopEnd 99 and 4-byte frames endByte is 400, so
        // from byte 300 at most 100 bytes are read. At or past the end want drops to zero or less
        // and the slot finishes below.
        if (slot.bytePosition + want > endByte) {
            want = endByte - slot.bytePosition;
            hitsEnd = true;
        }
        int got = 0;
        if (want > 0) {
            if (emulate) {
                // The skip moves the stream as a read would; a failed seek counts as no data.
                got = m_stream->Seek(static_cast<int>(want), AUVO_SEEK_CUR) == 0
                          ? static_cast<int>(want)
                          : 0;
            } else {
                got = m_stream->Read(out + produced, static_cast<int>(want));
            }
        }
        // Stopping here keeps the loop from spinning when the stream ends or fails.
        if (got <= 0) {
            slot.life = SEGMENT_FINISHED;
            break;
        }
        m_emptyUpdates = 0;
        slot.bytePosition = hitsEnd && got == want ? static_cast<int>(endByte)
                                                   : slot.bytePosition + got;
        produced += got;
        // Rounds down, so a read that stops inside a frame does not end the play: byte 398 of 400
        // is still frame 99, and the loop fetches the last 2 bytes.
        slot.framePosition = slot.bytePosition / blockAlign;
        if (slot.framePosition <= slot.loopEnd)
            continue;

        // The play is over.
        if (slot.playCount >= 2 && slot.playsLeft == slot.playCount)
            slot.loopStart = Cue(slot.segment, 1);
        // The end of the first of several plays has just moved the loop start to cue 1, so the
        // repeats can skip an intro.
        --slot.playsLeft;
        if (slot.playsLeft <= 0) {
            // A later loop end makes the next pass read on into the tail from where the stream
            // stands.
            if (slot.playTail)
                slot.loopEnd = LastCue(slot.segment);
            if (current || slot.role == SEGMENT_CURRENT) {
                if (m_emptyUpdates > 0) {
                    slot.life = SEGMENT_FINISHED;  // segments that yield nothing: stop here
                    break;
                }
                UpdateSegmentsStates();
                // The slot may now hold another segment at another offset, so the stream has to be
                // placed again before the next read.
                positioned = false;
                if (&slot != &Current())
                    break;
                continue;
            }
        }
        if (slot.life == SEGMENT_PLAYING && slot.playsLeft > 0) {
            Seek(-1, &slot);
            continue;
        }
        // When the tail has moved loopEnd past the frame position, this does not apply yet and the
        // loop continues.
        if (slot.life == SEGMENT_LAST_PASS && slot.framePosition > slot.loopEnd) {
            slot.life = SEGMENT_FINISHED;
            break;
        }
    }
    // A dying slot is finished after this one read, even if its segment has data left.
    if (!current && slot.role == SEGMENT_DYING)
        slot.life = SEGMENT_FINISHED;
    return produced;
}

int AuvoNativeSubDecoderPCM::WithOffset(std::uint8_t* out, int bytes, bool emulate)
{
    // Runs first because its byte count decides where the segment's audio starts in the output and
    // how much room is left for it.
    const int produced = ZeroSwitchOffset(out, bytes, emulate);
    return produced + ReadSlot(emulate ? nullptr : out + produced, bytes - produced, Current(),
                               true, emulate);
}

int AuvoNativeSubDecoderPCM::DecodeCurrentSegmentWithOffset(void* buffer, int bytes)
{
    return WithOffset(static_cast<std::uint8_t*>(buffer), bytes, false);
}

int AuvoNativeSubDecoderPCM::DecodeSegment(void* buffer, int bytes, SegmentState* slot)
{
    return ReadSlot(static_cast<std::uint8_t*>(buffer), bytes, *slot, false, false);
}

int AuvoNativeSubDecoderPCM::EmulateDecodeCurrentSegmentWithOffset(int bytes)
{
    return WithOffset(nullptr, bytes, true);
}

int AuvoNativeSubDecoderPCM::EmulateDecodeSegment(int bytes, SegmentState* slot)
{
    return ReadSlot(nullptr, bytes, *slot, false, true);
}

} // namespace auvo
