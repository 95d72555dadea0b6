/*
 * Plays interactive music through three slots, dying, old and current, so that one segment can
 * fade out or finish its tail while the next begins. SetState records the wanted state and either
 * switches at once or schedules the switch in m_nextUpdate, a frame position in the current
 * segment; BeginDecode carries it out when that frame falls inside the buffer about to be filled.
 * UpdateSegmentsStates takes the next playlist element, moves the slots down and sets their fades.
 * Decode then fills the caller's buffer from a lone slot or mixes several, and clears the finished
 * ones. EmulateDecode advances the same state without producing samples.
 */
#include "extern/AUVO/src/auvo_native_subdecoder.h"

#include <cmath>
#include <cstring>

namespace auvo {

// One accumulator serves all sub-decoders. Its contents matter only during a single mix, so it may
// be freed or replaced between mixes. The capacity counts frames, not samples.
std::int32_t* AuvoNativeSubDecoder::s_mixBuffer = nullptr;
std::int32_t AuvoNativeSubDecoder::s_mixCapacity = 0;

AuvoNativeSubDecoder::AuvoNativeSubDecoder(StreamCursorInterface* stream,
                                           const NativeMusicTables& tables,
                                           NativePlaylistsManager* playlists)
    : m_stream(stream), m_dataOffset(tables.dataOffset), m_segments(tables.segments),
      m_rules(tables.rules), m_states(tables.states), m_transitions(tables.transitions),
      m_names(tables.names), m_cues(tables.cues), m_playlists(playlists)
{
    if (tables.format)
        m_format = *tables.format;
    // The mixer reads and writes 16-bit samples, so the format says 16 whatever the table gives.
    m_format.bitsPerSample = 16;
    // The array order is fixed: GetSlot and the code that indexes m_slots directly rely on 0 being
    // dying, 1 old and 2 current.
    EmptySlot(m_slots[0], SEGMENT_DYING);
    EmptySlot(m_slots[1], SEGMENT_OLD);
    EmptySlot(m_slots[2], SEGMENT_CURRENT);
}

AuvoNativeSubDecoder::~AuvoNativeSubDecoder() = default;

// The null pointer and zero capacity make the next mix allocate again.
void AuvoNativeSubDecoder::Clean()
{
    AuvoFree(s_mixBuffer);
    s_mixBuffer = nullptr;
    s_mixCapacity = 0;
}

// Overwrites the slot's decoding buffer number without releasing it, so a caller that owns the
// buffer must release it first, as StopSegment does.
void AuvoNativeSubDecoder::EmptySlot(SegmentState& slot, int role)
{
    slot = SegmentState();
    slot.role = role;
}

const SegmentState& AuvoNativeSubDecoder::GetSlot(int role) const
{
    return m_slots[role == SEGMENT_DYING ? 0 : role == SEGMENT_OLD ? 1 : 2];
}

TrackParams AuvoNativeSubDecoder::GetTrackParams() const
{
    TrackParams t;
    t.channels = m_format.channels;
    t.rate = static_cast<std::int32_t>(m_format.sampleRate);
    t.bits = m_format.bitsPerSample;
    t.samples = 0;
    return t;
}

// Null for any index outside the table, including the -1 that stands for no segment.
const AudioSegment* AuvoNativeSubDecoder::SegmentAt(int segment) const
{
    if (!m_segments || segment < 0 || segment >= static_cast<int>(m_segments->segments.size()))
        return nullptr;
    return &m_segments->segments[static_cast<std::size_t>(segment)];
}

// An index outside the list gives the last cue, so with cues 0 and 4000, asking for cue 2 gives
// 4000. An unknown segment or an empty list gives 0.
int AuvoNativeSubDecoder::Cue(int segment, int index) const
{
    if (!m_cues || segment < 0 || segment >= static_cast<int>(m_cues->size()))
        return 0;
    const AuvoIntVector& cues = (*m_cues)[static_cast<std::size_t>(segment)];
    if (index < 0 || index >= static_cast<int>(cues.size()))
        return cues.empty() ? 0 : cues.back();
    return cues[static_cast<std::size_t>(index)];
}

int AuvoNativeSubDecoder::LastCue(int segment) const
{
    if (!m_cues || segment < 0 || segment >= static_cast<int>(m_cues->size()) ||
        (*m_cues)[static_cast<std::size_t>(segment)].empty())
        return 0;
    return (*m_cues)[static_cast<std::size_t>(segment)].back();
}

const TransitionRule* AuvoNativeSubDecoder::RuleAt(int index) const
{
    if (!m_rules || index < 0 || index >= static_cast<int>(m_rules->rules.size()))
        return nullptr;
    return &m_rules->rules[static_cast<std::size_t>(index)];
}

// Seconds of the file to frames, truncated; values that are not numbers count as 0.
int AuvoNativeSubDecoder::FramesOf(float seconds) const
{
    const float frames = static_cast<float>(m_format.sampleRate) * seconds;
    // The test is negated so that a NaN, which fails every comparison, enters the branch and ends
    // as 0. The limits keep the cast within the range of int, as converting a larger float would
    // be undefined. At 48000 Hz, 0.5 seconds gives 24000.
    if (!(frames > -2.0e9f && frames < 2.0e9f))
        return frames >= 2.0e9f ? 2000000000 : (frames <= -2.0e9f ? -2000000000 : 0);
    return static_cast<int>(frames);
}

// ---- States and transitions ---------------------------------------------------------------

void AuvoNativeSubDecoder::SetState(int state)
{
    // An unknown state is ignored and the music goes on as it was.
    if (!m_states || state < 0 || state >= static_cast<int>(m_states->playlists.size()))
        return;
    m_targetState = state;
    // A negative current state means that nothing has been started, so there is no transition to
    // look up. Where the table has no entry for the pair, the default parameters apply.
    if (m_currentState >= 0) {
        TransitionParams params;
        if (m_transitions && m_currentState < static_cast<int>(m_transitions->size())) {
            const TransitionList& list = (*m_transitions)[static_cast<std::size_t>(m_currentState)];
            if (state < static_cast<int>(list.size()))
                params = list[static_cast<std::size_t>(state)];
        }
        m_currentRule = RuleAt(params.rule) ? params.rule : -1;
        m_resetPlaylist = params.resetPlaylist;
    }
    m_targetPlaylist = m_states->playlists[static_cast<std::size_t>(state)];
    // With neither a rule nor a first start, nothing is rescheduled: the new target is picked up
    // by whichever update comes next.
    if (m_currentRule >= 0)
        InterpretTransitionRule(m_currentRule);
    else if (m_currentState < 0)
        UpdateSegmentsStates();
}

// Chooses the moment of the switch. Without a rule, with syncKind 0, with nothing playing or with
// nothing to play next, it happens now; otherwise it waits for cue 2 of the current segment.
void AuvoNativeSubDecoder::InterpretTransitionRule(int ruleIndex)
{
    const TransitionRule* rule = RuleAt(ruleIndex);
    const int current = Current().segment;
    if (!rule || rule->syncKind == 0 || current < 0) {
        UpdateSegmentsStates();
        return;
    }
    // Peeking does not advance the playlist; the element is really taken when the update runs.
    const PlaylistElement* peeked = m_playlists->PeekAtNextPlaylistElement(m_targetPlaylist);
    if (!peeked) {
        UpdateSegmentsStates();
        return;
    }
    // A segment that plays its lead-in must start early, so that its cue 1 meets cue 2 of the
    // current one. With cue 2 at 88200 and a lead-in of 4410 frames, the update falls at 83790.
    if (peeked->startAtSegmentStart)
        m_nextUpdate = Cue(current, 2) - Cue(peeked->segment, 1);
    else
        m_nextUpdate = Cue(current, 2);
}

// Fills m_nextElement for a change of state. A rule that continues in place copies the playing
// playlist's position to the target and takes the element there without advancing; other changes
// take the target's next element, after a reset if one is pending.
void AuvoNativeSubDecoder::ApplyTransitionRule(const TransitionRule* rule)
{
    const PlaylistElement* element = nullptr;
    if (rule && rule->continueInPlace == 1) {
        if (GetNextDyingSegmentLifeState() == 2) {
            m_playlists->TransposePlaylistParameters(m_currentPlaylist, m_targetPlaylist);
        } else {
            // The current segment has not taken over yet: the previous one counts.
            if (m_currentPlaylist == m_prevPlaylist)
                m_playlists->SetPlaylistToPreviousState(m_currentPlaylist);
            // The playlist has already moved on to a segment that has not taken over, so the
            // position to continue from is the previous one. Swapping the slots makes the segment
            // still being heard the current one, whose frame position is then kept.
            m_playlists->TransposePlaylistParameters(m_prevPlaylist, m_targetPlaylist);
            SwapOldAndCurrentSegments();
        }
        element = m_playlists->GetPlaylistElement(m_targetPlaylist, PLAYLIST_CURRENT);
        if (FramesOf(rule->fadeOutTime) <= 0) {
            for (SegmentState* slot : {&Old(), &Dying()})
                if (slot->life > SEGMENT_IDLE) {
                    // A cut slot is counted off here, because StopSegment lowers the count only
                    // for finished slots.
                    slot->life = SEGMENT_CUT;
                    --m_activeSegments;
                }
        }
    } else {
        if (m_resetPlaylist) {
            m_playlists->ResetPlaylist(m_targetPlaylist);
            m_resetPlaylist = 0;
        }
        element = m_playlists->GetPlaylistElement(m_targetPlaylist, PLAYLIST_NEXT);
    }
    if (!element) {
        m_nextElement.segment = -1;
        return;
    }
    m_nextElement = *element;
    // The rule's flags override those of the element, on the copy only; the playlist keeps its
    // own.
    if (rule) {
        m_nextElement.continueInPlace = static_cast<std::int32_t>(rule->continueInPlace);
        m_nextElement.startAtSegmentStart = static_cast<std::int32_t>(rule->startAtSegmentStart);
    }
}

// Returns 1 while the previous segment still leads, 2 once the current one has taken over. In
// place, the gains decide during a pending state change; with a lead-in, the current segment takes
// over at its cue 1.
int AuvoNativeSubDecoder::GetNextDyingSegmentLifeState() const
{
    if (m_activeSegments < 2)
        return 2;
    const SegmentState& current = m_slots[2];
    if (m_currentElement.continueInPlace)
        return (m_targetState != m_currentState && current.gain < m_slots[1].gain) ? 1 : 2;
    if (m_currentElement.startAtSegmentStart && current.framePosition < Cue(current.segment, 1))
        return 1;
    return 2;
}

// Tells whether the outgoing segment must keep sounding beside the new one. The very first segment
// also counts as extra, which raises the number of active segments from 0 to 1.
bool AuvoNativeSubDecoder::IsExtraSegmentNeeded(const TransitionRule* rule) const
{
    if (m_activeSegments == 0)
        return true;
    if (rule)
        return rule->syncKind != 0 || FramesOf(rule->fadeOutTime) > 0;
    return m_currentElement.playTail || m_nextElement.startAtSegmentStart;
}

void AuvoNativeSubDecoder::SwapOldAndCurrentSegments()
{
    SegmentState old = Old();
    Old() = Current();
    // The copied slots carry their former roles, and the mixer treats roles differently, so both
    // are set again.
    Old().role = SEGMENT_OLD;
    Current() = old;
    Current().role = SEGMENT_CURRENT;
}

int AuvoNativeSubDecoder::NextUpdateFromPeek(int fallback)
{
    const PlaylistElement* peeked = m_playlists->PeekAtNextPlaylistElement(m_targetPlaylist);
    const int current = Current().segment;
    if (!peeked)
        return -1;
    if (peeked->startAtSegmentStart)
        return Cue(current, 2) - Cue(peeked->segment, 1);
    if (m_nextElement.playTail)
        return Cue(current, 2);
    return fallback;
}

// Carries out one switch. The element is chosen first, since that may swap slots; then the slots
// are filled from dying to current, because each takes a copy of the one after it before that one
// is overwritten.
void AuvoNativeSubDecoder::UpdateSegmentsStates()
{
    const TransitionRule* rule = nullptr;
    bool missing = false;
    if (m_targetState != m_currentState && m_currentState >= 0) {
        rule = RuleAt(m_currentRule);
        ApplyTransitionRule(rule);
        missing = m_nextElement.segment < 0;
    } else {
        const PlaylistElement* element =
            m_playlists->GetPlaylistElement(m_targetPlaylist, PLAYLIST_NEXT);
        if (element)
            m_nextElement = *element;
        else
            m_nextElement.segment = -1;
        missing = !element;
    }
    if (missing) {
        // With no element to play, no slot moves and the current segment plays out its last pass.
        UpdateCurrentSegmentState(rule, false);
    } else {
        const bool extra = IsExtraSegmentNeeded(rule);
        if (extra && m_activeSegments < 3)
            ++m_activeSegments;
        if (m_activeSegments >= 3) {
            UpdateDyingSegmentState(rule);
            UpdateOldSegmentState(rule);
        } else if (m_activeSegments == 2) {
            // The old slot is about to be replaced by a copy of the current one. Its buffer must
            // not be released if the current slot uses the same one.
            if (UsesDecodingBuffers() && Old().decodingBuffer >= 0 &&
                Old().decodingBuffer != Current().decodingBuffer)
                ReleaseDecodingBuffer(Old().decodingBuffer);  // overwritten below
            UpdateOldSegmentState(rule);
        }
        UpdateCurrentSegmentState(rule, extra);
        if (Current().framePosition != 0)
            Current().resync = 1;
        // While several plays are left, -1 keeps BeginDecode from switching in the middle of them.
        if (Current().playsLeft == 1)
            m_nextUpdate = NextUpdateFromPeek(m_nextUpdate);
        else
            m_nextUpdate = -1;
    }
    // A negative switch offset says how late this update came; the segment just set up has
    // taken it. Kept, it would start every later segment that far in (a positive offset is
    // consumed by the current slot's decode of this buffer).
    if (m_switchOffset < 0)
        m_switchOffset = 0;
    ++m_emptyUpdates;
    // Each previous value is saved before the current one is replaced. ApplyTransitionRule needs
    // them to go back a step, and equal current and target states make the next update an ordinary
    // step in the playlist.
    m_prevRule = m_currentRule;
    m_prevState = m_currentState;
    m_currentState = m_targetState;
    m_prevElement = m_currentElement;
    m_currentElement = m_nextElement;
    m_prevPlaylist = m_currentPlaylist;
    m_currentPlaylist = m_targetPlaylist;
}

// The IMA ADPCM reader decodes each slot into a buffer of its own. A slot that now shares its
// buffer with the copy moved to the old slot, or that needed an extra slot, takes a fresh one;
// without one left it finishes (it cannot decode into a buffer another slot reads).
void AuvoNativeSubDecoder::GiveCurrentItsOwnBuffer(bool extra)
{
    if (!UsesDecodingBuffers())
        return;
    SegmentState& current = Current();
    // Sharing arises because UpdateOldSegmentState copies the whole slot, buffer number included.
    const bool shared = current.decodingBuffer >= 0 &&
                        (current.decodingBuffer == Old().decodingBuffer ||
                         current.decodingBuffer == Dying().decodingBuffer);
    // The buffer may still hold frames of what the slot played before: refill it.
    current.resync = 1;
    if (!extra && !shared && current.decodingBuffer >= 0)
        return;
    // A shared buffer is not released, as another slot still reads from it.
    if (!shared && current.decodingBuffer >= 0)
        ReleaseDecodingBuffer(current.decodingBuffer);
    current.decodingBuffer = GetDecodingBuffer();
    if (current.decodingBuffer < 0)
        current.life = SEGMENT_FINISHED;
    current.resync = 1;
}

// Loads m_nextElement into the current slot and sets its fade-in. With no element, the slot keeps
// its segment and makes its last pass; in place, only the segment changes while frame position,
// loop points and plays left carry on; otherwise the slot starts afresh.
void AuvoNativeSubDecoder::UpdateCurrentSegmentState(const TransitionRule* rule, bool extra)
{
    SegmentState& slot = Current();
    const PlaylistElement& next = m_nextElement;
    slot.role = SEGMENT_CURRENT;
    if (next.segment < 0) {
        m_nextUpdate = -1;
        slot.playsLeft = 1;
        slot.playCount = 1;
        slot.life = SEGMENT_LAST_PASS;
    } else if (next.continueInPlace) {
        slot.segment = next.segment;
        slot.bytePosition =
            GetBytePositionFromSampleOffset(static_cast<unsigned>(slot.framePosition));
        GiveCurrentItsOwnBuffer(extra);
    } else {
        const int segment = next.segment;
        slot.segment = segment;
        slot.loopStart = next.startAtSegmentStart ? Cue(segment, 0) : Cue(segment, 1);
        // A negative offset means the update came late, and the segment starts that far in to keep
        // time. If it was due at frame 1000 and ran at 1200, the offset is -200 and playback
        // starts at frame 200.
        slot.framePosition = m_switchOffset < 0 ? -m_switchOffset : slot.loopStart;
        slot.loopEnd = Cue(segment, 2);
        slot.playCount = slot.playsLeft = next.playCount;
        slot.playTail = next.playTail;
        slot.bytePosition =
            GetBytePositionFromSampleOffset(static_cast<unsigned>(slot.framePosition));
        slot.life = SEGMENT_PLAYING;
        GiveCurrentItsOwnBuffer(extra);
    }

    const int fade = rule ? FramesOf(rule->fadeInTime) : 0;
    if (fade <= 0) {
        // A gain of 0 does not mute here: with no fade frames and no step, MixSegmentInBuffer adds
        // the samples at full volume.
        slot.delay = slot.fadeLength = slot.fadeFramesLeft = slot.fadeStep = slot.gain = 0;
        return;
    }
    int length = fade;
    const bool inPlace = next.continueInPlace != 0;
    const bool fromStart = next.startAtSegmentStart != 0;
    // The delay is placed so that the fade ends at fadeInEnd. At 48000 Hz, a fade of 0.5 seconds
    // ending at 0.75 waits 12000 frames and then rises for 24000.
    if (rule->syncKind == 0)
        slot.delay = FramesOf(rule->fadeInEnd - rule->fadeInTime);
    else if (rule->syncKind == 6 && !inPlace)
        slot.delay = FramesOf(rule->fadeInEnd) + (fromStart ? Cue(slot.segment, 1) : 0) - length +
                     m_switchOffset;
    // The fade should have begun already, so the part that is past is taken off its length: 24000
    // frames with a delay of -4000 become 20000 without delay.
    if (slot.delay < 0) {
        length += slot.delay;
        if (length < 0)
            length = 0;
        slot.delay = 0;
    }
    // On the last play the fade must not outlast the segment. The sum is done in 64 bits so that
    // extreme cues cannot overflow it.
    if (slot.playsLeft == 1) {
        const int end = rule->oldPlaysToEnd == 1 ? LastCue(slot.segment) : Cue(slot.segment, 2);
        int reference = 0;
        if (rule->syncKind == 0)
            reference = inPlace ? slot.framePosition : (fromStart ? 0 : Cue(slot.segment, 1));
        else if (rule->syncKind == 6)
            reference = (inPlace || fromStart) ? 0 : Cue(slot.segment, 1);
        const long long limit = 1LL - reference + end;
        if (length > limit)
            length = limit < 0 ? 0 : static_cast<int>(limit);
    }
    slot.fadeLength = length;
    slot.fadeFramesLeft = length;
    // The division rounds down, so the ramp may end just below full gain; the mixer then goes over
    // to unscaled samples.
    slot.fadeStep = length > 0 ? NativeFullGain / length : 0;
    slot.gain = 0;
}

// Copies the current slot into the old one and sets its fade-out, so it must run before the
// current slot is loaded anew.
void AuvoNativeSubDecoder::UpdateOldSegmentState(const TransitionRule* rule)
{
    SegmentState& old = Old();
    old = Current();
    old.role = SEGMENT_OLD;
    const int fade = rule ? FramesOf(rule->fadeOutTime) : 0;
    if (fade <= 0) {
        // Without a fade-out the segment goes on at full volume, but for this last pass only.
        old.delay = old.fadeLength = old.fadeFramesLeft = old.fadeStep = old.gain = 0;
        old.playsLeft = old.playCount = 1;
        old.life = SEGMENT_LAST_PASS;
        return;
    }
    old.playTail = static_cast<std::int32_t>(rule->oldPlaysToEnd);
    int length = fade;
    const int base = FramesOf(rule->fadeOutDelay);
    const int position = old.framePosition;
    int anchor = position;
    bool limit = old.playsLeft == 1;
    if (rule->syncKind == 0) {
        old.delay = base;
    } else {
        // The fade is tied to a cue: for kind 4 the first one ahead of the position, for kind 5
        // the same from cue 3 on, for kind 6 cue 2. At position 1000 with the next cue at 4000,
        // kind 4 waits 3000 frames plus the rule's delay.
        anchor = 0;
        const int cueCount =
            m_cues && old.segment >= 0 && old.segment < static_cast<int>(m_cues->size())
                ? static_cast<int>((*m_cues)[static_cast<std::size_t>(old.segment)].size())
                : 0;
        if (rule->syncKind == 4 || rule->syncKind == 5) {
            for (int i = rule->syncKind == 4 ? 0 : 3; i < cueCount; ++i)
                if (Cue(old.segment, i) > position) {
                    anchor = Cue(old.segment, i);
                    break;
                }
        } else if (rule->syncKind == 6) {
            anchor = Cue(old.segment, 2);
        }
        old.delay = anchor - position + base;
        limit = true;
    }
    if (old.delay < 0) {
        length += old.delay;
        if (length < 0)
            length = 0;
        old.delay = 0;
    }
    if (limit) {
        const int end = rule->oldPlaysToEnd == 1 ? LastCue(old.segment) : Cue(old.segment, 2);
        const long long most = 1LL - anchor + end;
        if (length > most)
            length = most < 0 ? 0 : static_cast<int>(most);
    }
    // A slot caught in mid-fade goes down from its present gain, which avoids a jump in volume. A
    // slot without a fade holds gain 0 although it plays in full, hence the test on the length.
    const std::int32_t start = old.fadeLength > 0 ? old.gain : NativeFullGain;
    old.fadeLength = length;
    old.fadeFramesLeft = length;
    old.gain = start;
    // The negative step also marks a fade-out for the mixer, which then plays the delay at full
    // volume and ends the slot after the ramp.
    old.fadeStep = length > 0 ? -start / length : 0;
    // Only an unsynchronized fade with plays left may go on looping underneath.
    if (rule->syncKind != 0 || old.playsLeft == 1) {
        old.playCount = old.playsLeft = 1;
        old.life = SEGMENT_LAST_PASS;
    }
}

// Moves the old slot to the dying one, which gets a single buffer to fall silent: the mixer
// steepens its ramp to fit and then finishes it.
void AuvoNativeSubDecoder::UpdateDyingSegmentState(const TransitionRule* rule)
{
    SegmentState& dying = Dying();
    if (UsesDecodingBuffers() && dying.decodingBuffer >= 0 &&
        dying.decodingBuffer != Old().decodingBuffer &&
        dying.decodingBuffer != Current().decodingBuffer)
        ReleaseDecodingBuffer(dying.decodingBuffer);  // the slot is overwritten
    dying = Old();
    dying.role = SEGMENT_DYING;
    dying.life = SEGMENT_LAST_PASS;
    // An unfaded slot holds gain 0, so it is given full gain and a short ramp to fall from.
    if (dying.fadeLength == 0) {
        dying.gain = NativeFullGain;
        dying.fadeLength = 256;
        dying.fadeFramesLeft = 256;
    }
    if (rule) {
        dying.fadeLength = FramesOf(rule->fadeOutTime);
        dying.fadeFramesLeft = dying.fadeLength;
    }
    const int end = dying.playTail ? LastCue(dying.segment) : Cue(dying.segment, 2);
    // The fade cannot run past the end of the segment: at frame 88000 with the end at 88200, at
    // most 201 frames remain.
    const long long most = 1LL - dying.framePosition + end;
    if (dying.fadeLength > most)
        dying.fadeLength = most < 0 ? 0 : static_cast<int>(most);
    if (dying.fadeLength < 0)
        dying.fadeLength = 0;
    if (dying.fadeFramesLeft > dying.fadeLength)
        dying.fadeFramesLeft = dying.fadeLength;
    if (dying.fadeFramesLeft > 0)
        dying.fadeStep = -dying.gain / dying.fadeFramesLeft;
}

// ---- Decoding and mixing ------------------------------------------------------------------

void AuvoNativeSubDecoder::StopSegment(SegmentState& slot)
{
    // The buffer is released only when no other sounding slot reads from it.
    if (UsesDecodingBuffers() && slot.decodingBuffer >= 0) {
        bool shared = false;
        for (const SegmentState& other : m_slots)
            if (&other != &slot && other.decodingBuffer == slot.decodingBuffer &&
                other.life > SEGMENT_IDLE)
                shared = true;
        if (!shared)
            ReleaseDecodingBuffer(slot.decodingBuffer);
    }
    // Slots that were cut have been counted off already, in ApplyTransitionRule.
    if (slot.life == SEGMENT_FINISHED && m_activeSegments > 0)
        --m_activeSegments;
    if (&slot == &Current())
        m_hasData = 0;
    EmptySlot(slot, slot.role);
}

void AuvoNativeSubDecoder::StopFinishedSlots()
{
    for (SegmentState& slot : m_slots)
        if (slot.life == SEGMENT_FINISHED || slot.life == SEGMENT_CUT)
            StopSegment(slot);
}

// Silences the part of the buffer before a switch that falls inside it and returns its size in
// bytes. The offset is cleared so that it counts once; with 4-byte frames, an offset of 100 gives
// 400 bytes.
int AuvoNativeSubDecoder::ZeroSwitchOffset(std::uint8_t* out, int bytes, bool emulate)
{
    if (m_switchOffset <= 0)
        return 0;
    long long zero = static_cast<long long>(m_switchOffset) * FrameBytes();
    if (zero > bytes)
        zero = bytes;
    if (!emulate)
        std::memset(out, 0, static_cast<std::size_t>(zero));
    m_switchOffset = 0;
    return static_cast<int>(zero);
}

// Trims the request to whole frames and runs a switch that is due in this buffer. At position 1000
// with 512 frames wanted, an update at 1300 runs now with offset 300. The offset must be taken
// first, as the update overwrites the current slot.
bool AuvoNativeSubDecoder::BeginDecode(int& bytes)
{
    const int frameBytes = FrameBytes();
    if (frameBytes < 1 || bytes < frameBytes)
        return false;
    bytes -= bytes % frameBytes;
    const int frames = bytes / frameBytes;
    m_emptyUpdates = 0;
    const SegmentState& current = Current();
    if (m_nextUpdate >= 0 && m_nextUpdate <= current.framePosition + frames) {
        m_switchOffset = m_nextUpdate - current.framePosition;
        UpdateSegmentsStates();
    }
    return true;
}

// A lone slot without fade or delay can be decoded straight into the caller's buffer, without the
// accumulator.
bool AuvoNativeSubDecoder::MustMixSegments()
{
    const bool fading = Current().fadeFramesLeft > 0 || Current().delay > 0;
    return m_activeSegments > 1 || (m_activeSegments == 1 && fading);
}

int AuvoNativeSubDecoder::Decode(void* buffer, int bytes)
{
    if (!buffer || !BeginDecode(bytes))
        return 0;
    int produced = 0;
    if (MustMixSegments())
        produced = MixMultipleSegments(buffer, bytes, false);
    else if (m_activeSegments == 1)
        produced = DecodeCurrentSegmentWithOffset(buffer, bytes);
    else
        m_hasData = 0;  // nothing sounds and nothing is left to start: the music has ended
    // Slots are cleared after the mix, so that one which finished in this buffer still contributes
    // its last samples.
    StopFinishedSlots();
    return produced;
}

int AuvoNativeSubDecoder::EmulateDecode(int bytes)
{
    if (!BeginDecode(bytes))
        return 0;
    int produced = 0;
    if (MustMixSegments())
        produced = MixMultipleSegments(nullptr, bytes, true);
    else if (m_activeSegments == 1)
        produced = EmulateDecodeCurrentSegmentWithOffset(bytes);
    StopFinishedSlots();
    // The skipped frames never reached the decoding buffers, so these must be refilled before real
    // decoding goes on.
    if (UsesDecodingBuffers())
        for (SegmentState& slot : m_slots)
            if (slot.life == SEGMENT_PLAYING)
                slot.resync = 1;
    return produced;
}

// Each slot is decoded in turn into the caller's buffer, which serves as scratch space, and added
// to the accumulator; the sum replaces the scratch data at the end. The result is the longest
// contribution, in bytes.
int AuvoNativeSubDecoder::MixMultipleSegments(void* buffer, int bytes, bool emulate)
{
    const int channels = m_format.channels;
    const int frames = bytes / FrameBytes();
    if (!emulate) {
        if (frames > s_mixCapacity || !s_mixBuffer) {
            AuvoFree(s_mixBuffer);
            // Room for eight channels per frame lets decoders with different channel counts share
            // the buffer by comparing frames alone.
            s_mixBuffer = static_cast<std::int32_t*>(
                AuvoAlloc(static_cast<unsigned int>(frames) * 8u * sizeof(std::int32_t)));
            s_mixCapacity = s_mixBuffer ? frames : 0;
            if (!s_mixBuffer) {
                // Without an accumulator nothing can be mixed; marking the slots finished lets
                // StopFinishedSlots end the music.
                for (SegmentState& slot : m_slots)
                    slot.life = SEGMENT_FINISHED;
                return 0;
            }
        }
        std::memset(s_mixBuffer, 0,
                    static_cast<std::size_t>(frames) * channels * sizeof(std::int32_t));
    }
    std::int16_t* out = static_cast<std::int16_t*>(buffer);
    int produced = 0;
    for (SegmentState* slot : {&Dying(), &Old()}) {
        if (slot->life <= SEGMENT_IDLE)
            continue;
        const int n = emulate ? EmulateDecodeSegment(bytes, slot)
                              : DecodeSegment(buffer, bytes, slot);
        MixSegmentInBuffer(out, n, *slot, emulate);
        if (n > produced)
            produced = n;
    }
    if (Current().life > SEGMENT_IDLE) {
        const int n = emulate ? EmulateDecodeCurrentSegmentWithOffset(bytes)
                              : DecodeCurrentSegmentWithOffset(buffer, bytes);
        MixSegmentInBuffer(out, n, Current(), emulate);
        if (n > produced)
            produced = n;
    }
    if (!emulate) {
        for (int i = 0; i < frames * channels; ++i) {
            const std::int32_t v = s_mixBuffer[i];
            // Sums are clamped, as they can leave the 16-bit range: 20000 plus 20000 gives 32767
            // instead of wrapping round.
            out[i] = static_cast<std::int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
        }
    }
    return produced;
}

// Passes the samples through delay, fade and remainder. Of 512 frames with a delay of 100 and 200
// fade frames left, the last 212 are added in full after a fade-in and dropped after a fade-out.
// Emulation keeps the same counters without touching samples.
void AuvoNativeSubDecoder::MixSegmentInBuffer(const std::int16_t* samples, int bytes,
                                              SegmentState& slot, bool emulate)
{
    const int channels = m_format.channels;
    const int frames = bytes > 0 ? bytes / FrameBytes() : 0;
    std::int32_t* acc = s_mixBuffer;
    auto addFull = [&](int from, int to) {
        if (emulate)
            return;
        for (int i = from * channels; i < to * channels; ++i)
            acc[i] += samples[i];
    };

    // Delay: skipped while fading in (or not fading), at full volume while fading out.
    const int delayed = frames < slot.delay ? frames : slot.delay;
    slot.delay = slot.delay > frames ? slot.delay - frames : 0;
    if (slot.fadeStep < 0)
        addFull(0, delayed);
    int f = delayed;

    // Fade: a dying slot reaches silence by the end of this buffer.
    const int rest = frames - f;
    const int faded = rest < slot.fadeFramesLeft ? rest : slot.fadeFramesLeft;
    if (slot.role == SEGMENT_DYING && slot.fadeFramesLeft > rest && rest > 0)
        slot.fadeStep = -slot.gain / rest;
    std::int32_t gain = slot.gain;
    for (int i = 0; i < faded; ++i, ++f) {
        if (!emulate)
            for (int c = 0; c < channels; ++c) {
                const int k = f * channels + c;
                // Full scale is 2 to the 30th, split into two shifts of 15. A gain of half that
                // scales a sample of 10000 to 5000.
                acc[k] += static_cast<std::int32_t>(
                    (static_cast<std::int64_t>(gain >> 15) * samples[k]) >> 15);
            }
        gain += slot.fadeStep;
    }
    slot.gain = gain;
    slot.fadeFramesLeft = slot.fadeFramesLeft > faded ? slot.fadeFramesLeft - faded : 0;

    if (slot.fadeFramesLeft == 0) {
        // The direction must be read before the fields are cleared. A slot that never had a fade
        // also comes through here and is added in full.
        const bool fadedOut = slot.fadeStep < 0;
        slot.delay = slot.fadeLength = slot.fadeFramesLeft = slot.fadeStep = slot.gain = 0;
        if (fadedOut)
            slot.life = SEGMENT_FINISHED;
        else
            addFull(f, frames);
    }
    if (slot.role == SEGMENT_DYING)
        slot.life = SEGMENT_FINISHED;
}

// ---- Reset and snapshots ------------------------------------------------------------------

void AuvoNativeSubDecoder::Reset()
{
    if (m_playlists)
        m_playlists->ResetAll();
    // With no state set, the next SetState starts playing at once instead of looking for a
    // transition.
    m_prevState = m_currentState = m_targetState = -1;
    m_prevPlaylist = m_currentPlaylist = m_targetPlaylist = -1;
    m_resetPlaylist = 1;
    m_prevElement.Reset();
    m_currentElement.Reset();
    m_nextElement.Reset();
    m_prevRule = m_currentRule = -1;
    m_nextUpdate = -1;
    m_switchOffset = 0;
    m_hasData = 1;
    m_activeSegments = 0;
    EmptySlot(m_slots[0], SEGMENT_DYING);
    EmptySlot(m_slots[1], SEGMENT_OLD);
    EmptySlot(m_slots[2], SEGMENT_CURRENT);
}

// Copies all that playback changes and a restore needs, including the slots and the pending
// switch. The music tables are left out, so a snapshot fits only a sub-decoder of the same music.
void AuvoNativeSubDecoder::GetState(NativeSubDecoderState* state) const
{
    if (m_playlists)
        state->m_playlists.SetState(*m_playlists);
    state->m_prevState = m_prevState;
    state->m_currentState = m_currentState;
    state->m_targetState = m_targetState;
    state->m_prevPlaylist = m_prevPlaylist;
    state->m_currentPlaylist = m_currentPlaylist;
    state->m_targetPlaylist = m_targetPlaylist;
    state->m_resetPlaylist = m_resetPlaylist;
    state->m_prevElement = m_prevElement;
    state->m_currentElement = m_currentElement;
    state->m_nextElement = m_nextElement;
    state->m_prevRule = m_prevRule;
    state->m_currentRule = m_currentRule;
    state->m_activeSegments = m_activeSegments;
    for (int i = 0; i < 3; ++i)
        state->m_slots[i] = m_slots[i];
    state->m_nextUpdate = m_nextUpdate;
    state->m_switchOffset = m_switchOffset;
    state->m_hasData = m_hasData;
}

// The counterpart of GetState: a field added to one must be added to the other, or a restored
// cursor would mix old and new values.
void AuvoNativeSubDecoder::SetState(const NativeSubDecoderState* state)
{
    if (m_playlists)
        m_playlists->SetState(state->m_playlists);
    m_prevState = state->m_prevState;
    m_currentState = state->m_currentState;
    m_targetState = state->m_targetState;
    m_prevPlaylist = state->m_prevPlaylist;
    m_currentPlaylist = state->m_currentPlaylist;
    m_targetPlaylist = state->m_targetPlaylist;
    m_resetPlaylist = state->m_resetPlaylist;
    m_prevElement = state->m_prevElement;
    m_currentElement = state->m_currentElement;
    m_nextElement = state->m_nextElement;
    m_prevRule = state->m_prevRule;
    m_currentRule = state->m_currentRule;
    m_activeSegments = state->m_activeSegments;
    for (int i = 0; i < 3; ++i)
        m_slots[i] = state->m_slots[i];
    m_nextUpdate = state->m_nextUpdate;
    m_switchOffset = state->m_switchOffset;
    m_hasData = state->m_hasData;
}

} // namespace auvo
