// AuvoNativeSubDecoder: what a native music cursor sounds like at each moment. Up to three
// segments sound at once in three slots (dying, old, current); the sub-decoder takes the next
// segment from the playlist of the current state, applies the transition rule between two
// states, fades segments in and out at sample-exact positions given by the segments' cues, and
// mixes the slots into 16-bit output. Reading a slot's audio is its reader's job (PCM or IMA
// ADPCM subclass). Used only by the thread that decodes the owning cursor; the mixing buffer
// is shared by all sub-decoders of the program (all native music decodes on one thread).
#pragma once

#include <cstdint>

#include "extern/AUVO/src/auvo_decoder.h"
#include "extern/AUVO/src/auvo_native_playlists.h"
#include "extern/AUVO/src/auvo_native_types.h"

namespace auvo {

enum SegmentLife
{
    SEGMENT_CUT = 0,
    SEGMENT_FINISHED = 1,
    SEGMENT_IDLE = 2,
    SEGMENT_PLAYING = 3,
    SEGMENT_LAST_PASS = 4,
};

enum SegmentRole
{
    SEGMENT_CURRENT = 1,
    SEGMENT_OLD = 2,
    SEGMENT_DYING = 3,
};

// Full volume of a slot's gain (Q30).
const std::int32_t NativeFullGain = 0x40000000;

struct SegmentState
{
    std::int32_t segment = -1;
    std::int32_t role = SEGMENT_CURRENT;
    std::int32_t bytePosition = 0;
    std::int32_t framePosition = 0;
    std::int32_t loopStart = 0;
    std::int32_t loopEnd = 0;
    std::int32_t playCount = 1;
    std::int32_t playsLeft = 1;
    std::int32_t playTail = 0;
    std::int32_t life = SEGMENT_IDLE;
    std::int32_t delay = 0;
    std::int32_t fadeLength = 0;
    std::int32_t fadeFramesLeft = 0;
    std::int32_t fadeStep = 0;
    std::int32_t gain = 0;
    std::int32_t decodingBuffer = -1;  // IMA ADPCM: the reader's buffer this slot owns
    std::uint8_t resync = 0;
};

// The fields of a sub-decoder that a snapshot keeps (from the state indexes to the has-data
// flag), with the snapshot's own copy of the playlists.
class NativeSubDecoderState
{
public:
    explicit NativeSubDecoderState(const NativePlaylistsManager& playlists)
        : m_playlists(playlists)
    {
    }
    virtual ~NativeSubDecoderState() = default;
    NativeSubDecoderState(const NativeSubDecoderState&) = delete;
    NativeSubDecoderState& operator=(const NativeSubDecoderState&) = delete;

    bool IsValid() const { return m_playlists.IsValid(); }

    NativePlaylistsManager m_playlists;
    std::int32_t m_prevState = -1, m_currentState = -1, m_targetState = -1;
    std::int32_t m_prevPlaylist = -1, m_currentPlaylist = -1, m_targetPlaylist = -1;
    std::uint8_t m_resetPlaylist = 1;
    PlaylistElement m_prevElement, m_currentElement, m_nextElement;
    std::int32_t m_prevRule = -1, m_currentRule = -1;
    std::int32_t m_activeSegments = 0;
    SegmentState m_slots[3];
    std::int32_t m_nextUpdate = -1;
    std::int32_t m_switchOffset = 0;
    std::uint8_t m_hasData = 1;
};

class NativeSubDecoderPCMState : public NativeSubDecoderState
{
public:
    using NativeSubDecoderState::NativeSubDecoderState;
};

class NativeSubDecoderIMAADPCMState : public NativeSubDecoderState
{
public:
    using NativeSubDecoderState::NativeSubDecoderState;
    std::uint8_t m_inUse[3] = {0, 0, 0};
};

// What the sub-decoder reads: the decoder's tables and the cursor's playlists.
struct NativeMusicTables
{
    const NativeAudioFormat* format = nullptr;
    std::uint32_t dataOffset = 0;
    const States* states = nullptr;
    const AudioSegments* segments = nullptr;
    const CueLists* cues = nullptr;
    const TransitionRules* rules = nullptr;
    const TransitionLists* transitions = nullptr;
    const StateNameMap* names = nullptr;
};

class AuvoNativeSubDecoder
{
public:
    AuvoNativeSubDecoder(StreamCursorInterface* stream, const NativeMusicTables& tables,
                         NativePlaylistsManager* playlists);
    AuvoNativeSubDecoder(const AuvoNativeSubDecoder&) = delete;
    AuvoNativeSubDecoder& operator=(const AuvoNativeSubDecoder&) = delete;
    virtual ~AuvoNativeSubDecoder();

    virtual bool HasData() { return m_hasData != 0; }
    // Music is positioned only by states and Reset: both readers answer 0 and do nothing.
    virtual int Seek(unsigned int frame) = 0;
    virtual void Reset();

    // Switches to a state (ignored when it does not exist).
    void SetState(int state);
    // Up to bytes of mixed 16-bit output; returns the bytes produced.
    int Decode(void* buffer, int bytes);
    // The same without output: moves positions, fades and lives as decoding would.
    int EmulateDecode(int bytes);
    virtual void GetState(NativeSubDecoderState* state) const;
    virtual void SetState(const NativeSubDecoderState* state);
    TrackParams GetTrackParams() const;

    // Frees the shared mixing buffer (at engine shut-down).
    static void Clean();

    // For tests and the cursor.
    const SegmentState& GetSlot(int role) const;
    int GetActiveSegments() const { return m_activeSegments; }
    int GetCurrentState() const { return m_currentState; }

protected:
    // Reader operations.
    virtual int DecodeCurrentSegmentWithOffset(void* buffer, int bytes) = 0;
    virtual int DecodeSegment(void* buffer, int bytes, SegmentState* slot) = 0;
    virtual int GetBytePositionFromSampleOffset(unsigned int frame) const = 0;
    virtual int GetDecodingBuffer() = 0;
    virtual void ReleaseDecodingBuffer(int index) = 0;
    virtual int Seek(int frame, SegmentState* slot) = 0;
    virtual void SetDecodingBufferToSegmentPosition(SegmentState* slot) = 0;
    virtual int EmulateDecodeCurrentSegmentWithOffset(int bytes) = 0;
    virtual int EmulateDecodeSegment(int bytes, SegmentState* slot) = 0;
    virtual bool UsesDecodingBuffers() const { return false; }

    // Shared by the readers.
    void UpdateSegmentsStates();
    int Cue(int segment, int index) const;
    int LastCue(int segment) const;
    const AudioSegment* SegmentAt(int segment) const;
    int FrameBytes() const { return m_format.channels * 2; }
    void EmptySlot(SegmentState& slot, int role);
    // Silence for the frames before a segment switch that falls inside this call: writes it
    // at out (only counts it when emulating), clears the switch offset and returns its bytes
    // (at most bytes).
    int ZeroSwitchOffset(std::uint8_t* out, int bytes, bool emulate);

    SegmentState& Dying() { return m_slots[0]; }
    SegmentState& Old() { return m_slots[1]; }
    SegmentState& Current() { return m_slots[2]; }

    StreamCursorInterface* m_stream = nullptr;
    NativeAudioFormat m_format;
    std::uint32_t m_dataOffset = 0;
    const AudioSegments* m_segments = nullptr;
    const TransitionRules* m_rules = nullptr;
    const States* m_states = nullptr;
    const TransitionLists* m_transitions = nullptr;
    const StateNameMap* m_names = nullptr;
    const CueLists* m_cues = nullptr;
    NativePlaylistsManager* m_playlists = nullptr;

    std::int32_t m_prevState = -1, m_currentState = -1, m_targetState = -1;
    std::int32_t m_prevPlaylist = -1, m_currentPlaylist = -1, m_targetPlaylist = -1;
    std::uint8_t m_resetPlaylist = 1;
    PlaylistElement m_prevElement, m_currentElement, m_nextElement;
    std::int32_t m_prevRule = -1, m_currentRule = -1;
    std::int32_t m_activeSegments = 0;
    SegmentState m_slots[3];  // dying, old, current
    std::int32_t m_nextUpdate = -1;
    std::int32_t m_switchOffset = 0;
    std::uint8_t m_hasData = 1;
    // Segment updates made inside the current decode call without a frame read since: a
    // playlist of segments that yield nothing must not spin.
    std::int32_t m_emptyUpdates = 0;

private:
    const TransitionRule* RuleAt(int index) const;
    void InterpretTransitionRule(int rule);
    void ApplyTransitionRule(const TransitionRule* rule);
    bool IsExtraSegmentNeeded(const TransitionRule* rule) const;
    int GetNextDyingSegmentLifeState() const;
    void UpdateCurrentSegmentState(const TransitionRule* rule, bool extra);
    void UpdateOldSegmentState(const TransitionRule* rule);
    void UpdateDyingSegmentState(const TransitionRule* rule);
    void SwapOldAndCurrentSegments();
    void GiveCurrentItsOwnBuffer(bool extra);
    int NextUpdateFromPeek(int fallback);
    int MixMultipleSegments(void* buffer, int bytes, bool emulate);
    void MixSegmentInBuffer(const std::int16_t* samples, int bytes, SegmentState& slot,
                            bool emulate);
    void StopSegment(SegmentState& slot);
    int FramesOf(float seconds) const;
    void StopFinishedSlots();
    // Start of a decode call: rounds bytes down to whole frames and, when the scheduled segment
    // change falls within them, notes its offset and applies it. False when not one frame fits.
    bool BeginDecode(int& bytes);
    // Whether the call must mix: more than one segment sounds, or the one that does is fading
    // or delayed.
    bool MustMixSegments();

    static std::int32_t* s_mixBuffer;
    static std::int32_t s_mixCapacity;  // frames (of up to 8 channels)
};

} // namespace auvo
