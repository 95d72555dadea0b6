/*
 * Picks the next element of a playlist from its groups, which go through their elements in order
 * or by weighted chance. A playlist keeps its elements in one list and the groups hold only
 * positions in it; GetPlaylistElement asks a group for a position and turns it into an element.
 * Passes and picks limit a group, loops limit the playlist. Picking saves former values in the
 * m_prev fields, from which SetToPreviousState steps back. The manager holds playlists by slot and
 * needs Init first, then playlists, groups and elements in that order.
 */
#include "extern/AUVO/src/auvo_native_playlists.h"

#include "platform/Rand.h"

namespace auvo {

// The counts are signed here and 0 or less means used up. 0xFFFFFFFF therefore becomes 0x7FFFFFFF;
// a plain cast would give -1 and end the group or playlist at once.
static std::int32_t ClampCount(std::uint32_t v)
{
    return v > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(v);
}

// ---- SegmentGroup -------------------------------------------------------------------------

SegmentGroup::SegmentGroup(const NativeGroupInfos& infos, bool roundRobin)
    : m_selection(infos.selection),
      m_initialPasses(roundRobin ? 1 : ClampCount(infos.passCount)),
      m_initialPicks(ClampCount(infos.pickBudget))
{
    // With round-robin the pass count of the infos is ignored and the group gets one pass per
    // playlist loop, since ResetGroups refills the passes for each new loop.
    m_passesLeft = m_prevPassesLeft = m_initialPasses;
    m_picksLeft = m_prevPicksLeft = m_initialPicks;
}

void SegmentGroup::Reset(int keepPicks)
{
    m_prevPassesLeft = m_passesLeft;
    m_passesLeft = m_initialPasses;
    // The pick budget outlives a playlist loop: ResetGroups(1) refills the passes but leaves the
    // picks, while a reset with 0 restores both. A group with 5 picks that gives 3 elements per
    // loop stops after 2 in its second loop.
    if (!keepPicks) {
        m_prevPicksLeft = m_picksLeft;
        m_picksLeft = m_initialPicks;
    }
}

void SegmentGroup::SetState(const SegmentGroup& other)
{
    m_valid = other.m_valid;
    m_selection = other.m_selection;
    m_initialPasses = other.m_initialPasses;
    m_initialPicks = other.m_initialPicks;
    m_passesLeft = other.m_passesLeft;
    m_picksLeft = other.m_picksLeft;
    m_prevPassesLeft = other.m_prevPassesLeft;
    m_prevPicksLeft = other.m_prevPicksLeft;
}

// ---- SequentialGroup ----------------------------------------------------------------------

int SequentialGroup::GetGroupElementPosition()
{
    // Either limit ends the group: with elements a and b, 2 passes and 3 picks it gives a, b, a
    // and then -1. An empty group gives -1 right away, which also keeps the element access below
    // within range.
    if (m_picksLeft <= 0 || m_passesLeft <= 0 || m_positions.empty())
        return -1;
    m_prevPicksLeft = m_picksLeft;
    m_prevIndex = m_nextIndex;
    --m_picksLeft;
    const int position = m_positions[static_cast<std::size_t>(m_nextIndex)];
    if (++m_nextIndex >= static_cast<int>(m_positions.size())) {
        m_nextIndex = 0;
        m_prevPassesLeft = m_passesLeft;
        --m_passesLeft;
    }
    return position;
}

int SequentialGroup::PeekAtNextGroupElement(GroupPeekMode mode) const
{
    // GROUP_PEEK_ANYWAY skips the limits. The playlist uses it for a group that a real pick would
    // only move on to, not for the one it is on.
    if (mode == GROUP_PEEK_CHECKED && (m_picksLeft <= 0 || m_passesLeft <= 0))
        return -1;
    if (m_nextIndex < 0 || m_nextIndex >= static_cast<int>(m_positions.size()))
        return -1;
    return m_positions[static_cast<std::size_t>(m_nextIndex)];
}

void SequentialGroup::Reset(int keepPicks)
{
    SegmentGroup::Reset(keepPicks);
    m_prevIndex = m_nextIndex;
    m_nextIndex = 0;
}

void SequentialGroup::SetToPreviousState()
{
    m_passesLeft = m_prevPassesLeft;
    m_picksLeft = m_prevPicksLeft;
    m_nextIndex = m_prevIndex;
}

void SequentialGroup::AddElement(int position, std::uint32_t)
{
    m_positions.push_back(position);
}

SegmentGroup* SequentialGroup::Clone() const
{
    return AuvoNew<SequentialGroup>(*this);
}

void SequentialGroup::GetState(SequentialGroupState* state) const
{
    state->passesLeft = m_passesLeft;
    state->picksLeft = m_picksLeft;
    state->nextIndex = m_nextIndex;
    state->prevPassesLeft = m_prevPassesLeft;
    state->prevPicksLeft = m_prevPicksLeft;
    state->prevIndex = m_prevIndex;
}

void SequentialGroup::SetState(const SequentialGroupState* state)
{
    m_passesLeft = state->passesLeft;
    m_picksLeft = state->picksLeft;
    m_prevPassesLeft = state->prevPassesLeft;
    m_prevPicksLeft = state->prevPicksLeft;
    // Indexes from a group of another size are kept inside this one.
    const int size = static_cast<int>(m_positions.size());
    m_nextIndex = state->nextIndex >= 0 && state->nextIndex < size ? state->nextIndex : 0;
    m_prevIndex = state->prevIndex >= 0 && state->prevIndex < size ? state->prevIndex : 0;
}

// ---- RandomGroup --------------------------------------------------------------------------

RandomGroup::RandomGroup(const NativeGroupInfos& infos, bool roundRobin)
    : SegmentGroup(infos, roundRobin), m_repeatAvoidance(infos.repeatAvoidance),
      m_rawRepeatAvoidance(infos.repeatAvoidance)
{
    // A raw value of -1 bars repeats until the group is reset: AddElement raises the avoidance to
    // the element count as elements come in, so that the history can hold them all.
    if (m_rawRepeatAvoidance == -1)
        m_repeatAvoidance = 0;
}

RandomGroup::RandomGroup(const RandomGroup& other)
    : SegmentGroup(other), m_active(other.m_active), m_elementCount(other.m_elementCount),
      m_repeatAvoidance(other.m_repeatAvoidance),
      m_rawRepeatAvoidance(other.m_rawRepeatAvoidance), m_totalWeight(other.m_totalWeight)
{
    // The copied list holds only the elements that can be drawn at the moment, so the pass is
    // counted from its size. The copy makes its own draw and may go on with another element than
    // its source.
    m_picksInPass = m_prevPicksInPass = static_cast<std::int32_t>(m_active.size());
    DrawNext();
    m_prevNextIndex = m_nextIndex;
}

void RandomGroup::DrawNext()
{
    // An index of -1 marks that nothing is drawn; picking and peeking both answer it with -1.
    m_nextIndex = -1;
    if (m_active.empty() || m_totalWeight == 0)
        return;  // weights adding up to 0 leave nothing to draw
    // m_totalWeight must equal the sum of the weights in m_active, or the walk could end without a
    // hit or never reach the last elements. With weights 50, 30 and 20 and r = 65 the running sums
    // are 50 and 80, so index 1 is drawn. An element of weight 0 is never drawn.
    const std::uint64_t r = static_cast<std::uint64_t>(platform::Rand()) % m_totalWeight;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < m_active.size(); ++i) {
        sum += m_active[i].weight;
        if (r < sum) {
            m_nextIndex = static_cast<std::int32_t>(i);
            return;
        }
    }
}

int RandomGroup::GetGroupElementPosition()
{
    // The element handed out was drawn ahead of this call, so that a peek can name it beforehand.
    // The draw for the following pick is made at the end.
    if (m_picksLeft <= 0 || m_passesLeft <= 0 || m_nextIndex < 0 ||
        m_nextIndex >= static_cast<int>(m_active.size()))
        return -1;
    const std::size_t drawn = static_cast<std::size_t>(m_nextIndex);
    const int position = m_active[drawn].position;
    // A picked element sits out the next m_repeatAvoidance draws in m_history. With a value of 1
    // and elements A, B and C, the draw after A is between B and C; once B is picked, A returns
    // and the next draw is between A and C.
    if (m_repeatAvoidance > 0) {
        const RandomGroupElement picked = m_active[drawn];
        // The last element fills the gap, which saves shifting the list but changes its order.
        // m_nextIndex no longer names the drawn element from here until DrawNext runs.
        m_active[drawn] = m_active.back();
        m_active.pop_back();
        m_history.push_back(picked);
        m_totalWeight -= picked.weight;
        m_cameBack = 0;
        // With an avoidance of at least the element count nothing comes back here: m_active runs
        // empty and the group gives -1 until a reset refills it.
        if (static_cast<int>(m_history.size()) > m_repeatAvoidance) {
            const RandomGroupElement back = m_history.front();
            m_history.pop_front();
            m_active.push_back(back);
            m_totalWeight += back.weight;
            m_cameBack = 1;
        }
        m_canUndoPick = 1;
    }
    m_prevPassesLeft = m_passesLeft;
    m_prevPicksLeft = m_picksLeft;
    m_prevPicksInPass = m_picksInPass;
    m_prevNextIndex = m_nextIndex;
    --m_picksLeft;
    if (--m_picksInPass <= 0)
        --m_passesLeft;
    DrawNext();
    return position;
}

int RandomGroup::PeekAtNextGroupElement(GroupPeekMode mode) const
{
    if (mode == GROUP_PEEK_CHECKED && (m_picksLeft <= 0 || m_passesLeft <= 0))
        return -1;
    if (m_nextIndex < 0 || m_nextIndex >= static_cast<int>(m_active.size()))
        return -1;
    return m_active[static_cast<std::size_t>(m_nextIndex)].position;
}

void RandomGroup::Reset(int keepPicks)
{
    SegmentGroup::Reset(keepPicks);
    // Elements sitting out return with their weights before the draw below; otherwise they would
    // be missing from the next round and m_totalWeight would be too low for the list.
    while (!m_history.empty()) {
        m_active.push_back(m_history.front());
        m_totalWeight += m_history.front().weight;
        m_history.pop_front();
    }
    m_canUndoPick = 0;
    m_prevPicksInPass = m_picksInPass;
    m_picksInPass = m_elementCount;
    m_prevNextIndex = m_nextIndex;
    DrawNext();
}

void RandomGroup::SetToPreviousState()
{
    m_passesLeft = m_prevPassesLeft;
    m_picksLeft = m_prevPicksLeft;
    m_nextIndex = m_prevNextIndex;
    m_picksInPass = m_prevPicksInPass;
    // m_canUndoPick allows one undo per pick. Without it a second call would pull a further, older
    // element out of the history.
    if (m_repeatAvoidance > 0 && m_canUndoPick && !m_history.empty()) {
        RandomGroupElement cameBack;
        // m_cameBack tells that the last entry of m_active returned from the history during that
        // pick and has to leave again. It must be taken off before the picked element is appended,
        // while it is still last.
        const bool hadComeBack = m_cameBack && !m_active.empty();
        if (hadComeBack) {
            cameBack = m_active.back();
            m_active.pop_back();
            m_totalWeight -= cameBack.weight;
        }
        m_active.push_back(m_history.back());
        m_totalWeight += m_history.back().weight;
        m_history.pop_back();
        if (hadComeBack)
            m_history.push_back(cameBack);
        m_canUndoPick = 0;
    }
    // An index past the end counts as nothing drawn.
    if (m_nextIndex >= static_cast<int>(m_active.size()))
        m_nextIndex = -1;
}

void RandomGroup::AddElement(int position, std::uint32_t weight)
{
    RandomGroupElement e;
    e.position = position;
    e.weight = weight;
    m_active.push_back(e);
    m_totalWeight += weight;
    ++m_elementCount;
    if (m_rawRepeatAvoidance == -1)
        m_repeatAvoidance = m_elementCount;
    m_picksInPass = m_prevPicksInPass = m_elementCount;
    // Each addition draws again so that the new weight takes part. While the weights add up to 0,
    // the index stays -1.
    DrawNext();
    m_prevNextIndex = m_nextIndex;
}

SegmentGroup* RandomGroup::Clone() const
{
    return AuvoNew<RandomGroup>(*this);
}

void RandomGroup::GetState(RandomGroupState* state) const
{
    state->passesLeft = m_passesLeft;
    state->picksLeft = m_picksLeft;
    state->nextIndex = m_nextIndex;
    state->totalWeight = m_totalWeight;
    state->picksInPass = m_picksInPass;
    state->prevPassesLeft = m_prevPassesLeft;
    state->prevPicksLeft = m_prevPicksLeft;
    state->prevNextIndex = m_prevNextIndex;
    state->prevPicksInPass = m_prevPicksInPass;
    state->active = m_active;
    state->history = m_history;
}

void RandomGroup::SetState(const RandomGroupState* state)
{
    m_passesLeft = state->passesLeft;
    m_picksLeft = state->picksLeft;
    m_totalWeight = state->totalWeight;
    m_picksInPass = state->picksInPass;
    m_prevPassesLeft = state->prevPassesLeft;
    m_prevPicksLeft = state->prevPicksLeft;
    m_prevPicksInPass = state->prevPicksInPass;
    m_active = state->active;
    m_history = state->history;
    const int size = static_cast<int>(m_active.size());
    m_nextIndex = state->nextIndex < size ? state->nextIndex : -1;
    m_prevNextIndex = state->prevNextIndex < size ? state->prevNextIndex : -1;
    // The state does not carry m_cameBack, so it is unknown whether an element returned with the
    // last pick. Moving elements back is ruled out until the next pick sets the flags anew.
    m_canUndoPick = 0;
}

// ---- NativePlaylist -----------------------------------------------------------------------

NativePlaylist::NativePlaylist(const NativePlaylistInfos& infos)
    : m_groupMode(infos.groupMode), m_loopCount(ClampCount(infos.loopCount))
{
    m_loopsLeft = m_prevLoopsLeft = m_loopCount;
}

NativePlaylist::NativePlaylist(const NativePlaylist& other)
    : m_valid(other.m_valid), m_groupMode(other.m_groupMode), m_loopCount(other.m_loopCount),
      m_currentGroup(other.m_currentGroup), m_position(other.m_position),
      m_loopsLeft(other.m_loopsLeft), m_prevGroup(other.m_prevGroup),
      m_prevPosition(other.m_prevPosition), m_prevLoopsLeft(other.m_prevLoopsLeft),
      m_elements(other.m_elements)
{
    for (const SegmentGroup* g : other.m_groups) {
        SegmentGroup* copy = g->Clone();
        // A group that cannot be copied is left out and marks the whole copy invalid. The copy
        // owns its groups, which its destructor deletes.
        if (!copy) {
            m_valid = 0;
            continue;
        }
        m_groups.push_back(copy);
    }
}

NativePlaylist::~NativePlaylist()
{
    for (SegmentGroup* g : m_groups)
        AuvoDelete(g);
}

bool NativePlaylist::AddGroup(const NativeGroupInfos& infos)
{
    const bool roundRobin = m_groupMode != 0;
    SegmentGroup* group = infos.selection != 0
                              ? static_cast<SegmentGroup*>(AuvoNew<RandomGroup>(infos, roundRobin))
                              : AuvoNew<SequentialGroup>(infos, roundRobin);
    if (!group) {
        m_valid = 0;
        return false;
    }
    m_groups.push_back(group);
    return true;
}

bool NativePlaylist::AddElement(const NativeElementInfos& infos)
{
    if (infos.group >= m_groups.size())
        return false;  // names a group the playlist does not have
    PlaylistElement e;
    // A segment number too large for the signed field becomes 0x7FFFFFFF, which ElementsWithin
    // refuses for whatever segment count it is given.
    e.segment = ClampCount(infos.segment);
    e.startAtSegmentStart = infos.startAtSegmentStart != 0;
    e.playTail = infos.playTail != 0;
    e.playCount = ClampCount(infos.playCount);
    // Positions run over the whole playlist, not per group: elements added for groups 0, 1 and 0
    // get positions 0, 1 and 2, and group 0 then holds 0 and 2.
    const int position = static_cast<int>(m_elements.size());
    m_elements.push_back(e);
    m_groups[infos.group]->AddElement(position, infos.weight);
    return true;
}

bool NativePlaylist::ElementsWithin(int segmentCount) const
{
    for (const PlaylistElement& e : m_elements)
        if (e.segment < 0 || e.segment >= segmentCount)
            return false;
    return true;
}

const PlaylistElement* NativePlaylist::ElementAt(int position)
{
    if (position < 0 || position >= static_cast<int>(m_elements.size()))
        return nullptr;
    // A failed pick has returned before this with position -1, so it leaves both the current and
    // the previous position alone.
    m_prevPosition = m_position;
    m_position = position;
    return &m_elements[static_cast<std::size_t>(position)];
}

void NativePlaylist::ResetGroups(int keepPicks)
{
    for (SegmentGroup* g : m_groups)
        g->Reset(keepPicks);
}

const PlaylistElement* NativePlaylist::GetPlaylistElement()
{
    const int groups = static_cast<int>(m_groups.size());
    if (m_loopsLeft <= 0 || groups == 0)
        return nullptr;
    // Saved before anything moves, so that SetToPreviousState finds the group that was current and
    // the loops that were left.
    m_prevGroup = m_currentGroup;
    m_prevLoopsLeft = m_loopsLeft;
    if (m_currentGroup < 0 || m_currentGroup >= groups)
        m_currentGroup = 0;
    int position = -1;
    if (m_groupMode == 0) {
        // Ordered: stay on one group until it has nothing more to give.
        position = m_groups[static_cast<std::size_t>(m_currentGroup)]->GetGroupElementPosition();
        if (position < 0) {
            // Passing the last group costs one loop. With ordered groups {a, b} and {c}, one pass
            // each and 2 loops, the calls give a, b, c, a, b, c and then null.
            if (++m_currentGroup >= groups) {
                m_currentGroup = 0;
                --m_loopsLeft;
                ResetGroups(1);
                if (m_loopsLeft <= 0)
                    return nullptr;
            }
            position =
                m_groups[static_cast<std::size_t>(m_currentGroup)]->GetGroupElementPosition();
        }
    } else {
        // Round-robin: successive elements come from successive groups.
        for (int asked = 0; asked < groups && position < 0; ++asked) {
            position =
                m_groups[static_cast<std::size_t>(m_currentGroup)]->GetGroupElementPosition();
            m_currentGroup = (m_currentGroup + 1) % groups;
        }
        // A full round without an element ends the loop. With ordered groups {a, b} and {x} and 2
        // loops, the calls give a, x, b, a, x, b and then null; the fourth call finds both groups
        // used up, resets them and starts again at a.
        if (position < 0) {
            --m_loopsLeft;
            ResetGroups(1);
            m_currentGroup = 0;
            if (m_loopsLeft > 0) {
                position = m_groups[0]->GetGroupElementPosition();
                // Group 0 has just been asked, so group 1 is next; the modulo keeps the index at 0
                // when there is only one group.
                m_currentGroup = 1 % groups;
            }
        }
    }
    return ElementAt(position);
}

const PlaylistElement* NativePlaylist::GetPlaylistElement(int index) const
{
    // A lookup by index leaves m_position alone, so GetCurrentElement still returns the last
    // picked element.
    if (m_loopsLeft <= 0 || index < 0 || index >= static_cast<int>(m_elements.size()))
        return nullptr;
    return &m_elements[static_cast<std::size_t>(index)];
}

const PlaylistElement* NativePlaylist::GetCurrentElement() const
{
    if (m_position < 0 || m_position >= static_cast<int>(m_elements.size()))
        return nullptr;
    return &m_elements[static_cast<std::size_t>(m_position)];
}

const PlaylistElement* NativePlaylist::PeekAtNextElement() const
{
    const int groups = static_cast<int>(m_groups.size());
    if (m_loopsLeft <= 0 || groups == 0)
        return nullptr;
    const int current = m_currentGroup >= 0 && m_currentGroup < groups ? m_currentGroup : 0;
    int position = -1;
    if (m_groupMode == 0) {
        position = m_groups[static_cast<std::size_t>(current)]->PeekAtNextGroupElement(
            GROUP_PEEK_CHECKED);
        // A real pick would move on here. Behind the last group that costs a loop, so group 0
        // follows only when more than one is left. Its passes may be used up now but would be
        // refilled by the reset, which is why its limits are not checked.
        if (position < 0) {
            const int next = current + 1;
            if (next < groups)
                position = m_groups[static_cast<std::size_t>(next)]->PeekAtNextGroupElement(
                    GROUP_PEEK_ANYWAY);
            else if (m_loopsLeft > 1)
                position = m_groups[0]->PeekAtNextGroupElement(GROUP_PEEK_ANYWAY);
        }
    } else {
        // The groups are asked in the order of a real pick, beginning with the current one, but no
        // counter or index moves.
        for (int asked = 0; asked < groups && position < 0; ++asked)
            position = m_groups[static_cast<std::size_t>((current + asked) % groups)]
                           ->PeekAtNextGroupElement(GROUP_PEEK_CHECKED);
        if (position < 0 && m_loopsLeft - 1 > 0)
            position = m_groups[0]->PeekAtNextGroupElement(GROUP_PEEK_ANYWAY);
    }
    // A position of -1 becomes null in this lookup.
    return GetPlaylistElement(position);
}

void NativePlaylist::Reset()
{
    m_prevGroup = m_currentGroup;
    m_prevPosition = m_position;
    m_prevLoopsLeft = m_loopCount;
    m_currentGroup = 0;
    m_position = 0;
    m_loopsLeft = m_loopCount;
    ResetGroups(0);
}

void NativePlaylist::SetToPreviousState()
{
    // Only the group that was current before the last pick steps back. The playlist keeps one
    // saved step, so a second call in a row sets the same group, position and loop count again.
    if (m_prevGroup >= 0 && m_prevGroup < static_cast<int>(m_groups.size()))
        m_groups[static_cast<std::size_t>(m_prevGroup)]->SetToPreviousState();
    m_currentGroup = m_prevGroup;
    m_position = m_prevPosition;
    m_loopsLeft = m_prevLoopsLeft;
}

void NativePlaylist::TransposeFrom(const NativePlaylist& from)
{
    // Only the progress moves over; this playlist keeps its own elements, loop count and group
    // mode.
    m_currentGroup = from.m_currentGroup;
    m_position = from.m_position;
    m_loopsLeft = from.m_loopsLeft;
    m_prevGroup = from.m_prevGroup;
    m_prevPosition = from.m_prevPosition;
    m_prevLoopsLeft = from.m_prevLoopsLeft;
    // Groups are paired by index, and surplus ones on either side are left alone.
    const std::size_t count = std::min(m_groups.size(), from.m_groups.size());
    for (std::size_t i = 0; i < count; ++i) {
        const SegmentGroup* source = from.m_groups[i];
        SegmentGroup* target = m_groups[i];
        if (source->IsRandom() != target->IsRandom())
            continue;  // groups of different kinds have no common state
        if (source->IsRandom()) {
            RandomGroupState state;
            static_cast<const RandomGroup*>(source)->GetState(&state);
            // The source's element lists replace those of the target, so their positions now refer
            // to this playlist's elements. ElementAt turns a position beyond the end into null.
            static_cast<RandomGroup*>(target)->SetState(&state);
        } else {
            SequentialGroupState state;
            static_cast<const SequentialGroup*>(source)->GetState(&state);
            static_cast<SequentialGroup*>(target)->SetState(&state);
        }
    }
}

void NativePlaylist::RestoreFrom(const NativePlaylist& other)
{
    // Unlike TransposeFrom this also takes over the group mode and the loop count, but still not
    // the elements or the number of groups.
    m_valid = other.m_valid;
    m_groupMode = other.m_groupMode;
    m_loopCount = other.m_loopCount;
    m_currentGroup = other.m_currentGroup;
    m_position = other.m_position;
    m_loopsLeft = other.m_loopsLeft;
    m_prevGroup = other.m_prevGroup;
    m_prevPosition = other.m_prevPosition;
    m_prevLoopsLeft = other.m_prevLoopsLeft;
    const std::size_t count = std::min(m_groups.size(), other.m_groups.size());
    for (std::size_t i = 0; i < count; ++i)
        m_groups[i]->SetState(*other.m_groups[i]);
}

// ---- NativePlaylistsManager ---------------------------------------------------------------

NativePlaylistsManager::NativePlaylistsManager(const NativePlaylistsManager& other)
    : m_valid(other.m_valid), m_word(other.m_word), m_count(other.m_count)
{
    for (const NativePlaylist* p : other.m_playlists) {
        NativePlaylist* copy = p ? AuvoNew<NativePlaylist>(*p) : nullptr;
        if (p && (!copy || !copy->IsValid()))
            m_valid = 0;
        // Empty slots and failed copies stay in the list as null, so that the playlist numbers
        // mean the same as in the source.
        m_playlists.push_back(copy);
    }
}

NativePlaylistsManager::~NativePlaylistsManager()
{
    Clear();
}

void NativePlaylistsManager::Clear()
{
    for (NativePlaylist* p : m_playlists)
        AuvoDelete(p);
    m_playlists.clear();
    m_count = 0;
}

void NativePlaylistsManager::Init(int count)
{
    Clear();
    m_valid = 1;
    if (count < 0) {
        m_valid = 0;
        return;
    }
    // The slots start out null until AddPlaylist fills them; IsComplete tells whether one is still
    // empty. A negative count leaves no slots at all, so later additions fail.
    m_playlists.assign(static_cast<std::size_t>(count), nullptr);
}

NativePlaylist* NativePlaylistsManager::At(int playlist) const
{
    if (playlist < 0 || playlist >= static_cast<int>(m_playlists.size()))
        return nullptr;
    return m_playlists[static_cast<std::size_t>(playlist)];
}

void NativePlaylistsManager::AddPlaylist(int index, const NativePlaylistInfos& infos)
{
    if (index < 0 || index >= static_cast<int>(m_playlists.size())) {
        m_valid = 0;
        return;
    }
    NativePlaylist* playlist = AuvoNew<NativePlaylist>(infos);
    if (!playlist) {
        m_valid = 0;
        return;
    }
    // Replacing a playlist leaves m_count as it is, since it counts filled slots. The new playlist
    // is made before the old one is deleted, so a failure above keeps the old one in place.
    if (!m_playlists[static_cast<std::size_t>(index)])
        ++m_count;
    AuvoDelete(m_playlists[static_cast<std::size_t>(index)]);
    m_playlists[static_cast<std::size_t>(index)] = playlist;
}

void NativePlaylistsManager::AddGroup(const NativeGroupInfos& infos)
{
    // Numbers from 0x80000000 on do not fit the signed index that At takes, so they count as no
    // playlist.
    NativePlaylist* playlist = infos.playlist < 0x80000000u ? At(static_cast<int>(infos.playlist))
                                                            : nullptr;
    if (!playlist || !playlist->AddGroup(infos)) {
        m_valid = 0;
        return;
    }
    m_valid = playlist->IsValid() ? 1 : 0;
}

void NativePlaylistsManager::AddPlaylistElement(const NativeElementInfos& infos)
{
    NativePlaylist* playlist = infos.playlist < 0x80000000u ? At(static_cast<int>(infos.playlist))
                                                            : nullptr;
    if (!playlist || !playlist->AddElement(infos)) {
        m_valid = 0;
        return;
    }
    m_valid = playlist->IsValid() ? 1 : 0;
}

bool NativePlaylistsManager::ElementsWithin(int segmentCount) const
{
    for (const NativePlaylist* p : m_playlists)
        if (p && !p->ElementsWithin(segmentCount))
            return false;
    return true;
}

bool NativePlaylistsManager::IsComplete() const
{
    for (const NativePlaylist* p : m_playlists)
        if (!p)
            return false;
    return true;
}

const PlaylistElement* NativePlaylistsManager::GetPlaylistElement(int playlist, int mode,
                                                                  int index)
{
    NativePlaylist* p = At(playlist);
    if (!p)
        return nullptr;
    // Only PLAYLIST_NEXT moves the playlist on, and index matters for PLAYLIST_AT alone. The two
    // lookups can be repeated without changing what comes next.
    switch (mode) {
    case PLAYLIST_NEXT: return p->GetPlaylistElement();
    case PLAYLIST_CURRENT: return p->GetCurrentElement();
    case PLAYLIST_AT: return p->GetPlaylistElement(index);
    default: return nullptr;
    }
}

const PlaylistElement* NativePlaylistsManager::PeekAtNextPlaylistElement(int playlist) const
{
    const NativePlaylist* p = At(playlist);
    return p ? p->PeekAtNextElement() : nullptr;
}

void NativePlaylistsManager::ResetPlaylist(int playlist)
{
    if (NativePlaylist* p = At(playlist))
        p->Reset();
}

void NativePlaylistsManager::ResetAll()
{
    for (NativePlaylist* p : m_playlists)
        if (p)
            p->Reset();
}

void NativePlaylistsManager::SetPlaylistToPreviousState(int playlist)
{
    if (NativePlaylist* p = At(playlist))
        p->SetToPreviousState();
}

void NativePlaylistsManager::TransposePlaylistParameters(int from, int to)
{
    if (from == to)
        return;
    NativePlaylist* source = At(from);
    NativePlaylist* target = At(to);
    if (source && target)
        target->TransposeFrom(*source);
}

void NativePlaylistsManager::SetState(const NativePlaylistsManager& other)
{
    m_valid = other.m_valid;
    m_word = other.m_word;
    // Playlists are matched by slot and pairs with an empty side are skipped. No slot is filled or
    // emptied, so m_count stays as it is.
    const std::size_t count = std::min(m_playlists.size(), other.m_playlists.size());
    for (std::size_t i = 0; i < count; ++i)
        if (m_playlists[i] && other.m_playlists[i])
            m_playlists[i]->RestoreFrom(*other.m_playlists[i]);
}

} // namespace auvo
