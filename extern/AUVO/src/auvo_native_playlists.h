// Playlists of the native (interactive) music: every music state names a playlist, a list of
// groups of playlist elements; the playlist decides which segment plays next. Sequential
// groups hand out their elements in order, random groups by weighted chance while keeping
// recent picks out for a while; counters limit passes and picks, and the playlist loops over
// its groups. The decoder's master manager is filled when the file is read; each cursor and
// each snapshot plays on its own copy. Used only by the thread that decodes the owning cursor.
// Random choices draw from platform::Rand, shared with the rest of the program.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "extern/AUVO/src/auvo_new.h"

namespace auvo {

struct PlaylistElement
{
    std::int32_t segment = -1;
    std::int32_t continueInPlace = 0;
    std::int32_t startAtSegmentStart = 0;
    std::int32_t playTail = 0;
    std::int32_t playCount = 1;

    void Reset() { *this = PlaylistElement(); }
};

// The file's records, as the manager receives them.
struct NativePlaylistInfos
{
    std::uint32_t groupMode = 0;  // 0 ordered, otherwise round-robin
    std::uint32_t loopCount = 1;
};

struct NativeGroupInfos
{
    std::uint32_t playlist = 0;
    std::uint32_t group = 0;      // informational: groups are numbered in file order
    std::uint32_t selection = 0;  // 0 sequential, otherwise weighted random
    std::int32_t repeatAvoidance = 0;  // -1: all of the group's elements
    std::uint32_t passCount = 0;
    std::uint32_t pickBudget = 0;
};

struct NativeElementInfos
{
    std::uint32_t playlist = 0;
    std::uint32_t position = 0;  // informational: elements are appended in file order
    std::uint32_t group = 0;
    std::uint32_t segment = 0;
    std::uint32_t startAtSegmentStart = 0;
    std::uint32_t playTail = 0;
    std::uint32_t playCount = 0;
    std::uint32_t weight = 0;
};

enum GroupPeekMode
{
    GROUP_PEEK_CHECKED = 0,  // -1 when no picks or passes are left
    GROUP_PEEK_ANYWAY = 1,
};

enum PlaylistElementMode
{
    PLAYLIST_NEXT = 0,     // the next element, advancing
    PLAYLIST_CURRENT = 1,  // the element at the playlist's position
    PLAYLIST_AT = 2,       // the element at a given index
};

struct RandomGroupElement
{
    std::int32_t position = 0;
    std::uint32_t weight = 0;
};

typedef std::vector<std::int32_t, AuvoStlAllocator<std::int32_t>> AuvoIntList;
typedef std::deque<RandomGroupElement, AuvoStlAllocator<RandomGroupElement>> RandomElementList;

struct SequentialGroupState
{
    std::int32_t passesLeft = 0, picksLeft = 0, nextIndex = 0;
    // The values before the last step, which a step back takes again (one step back only).
    std::int32_t prevPassesLeft = 0, prevPicksLeft = 0, prevIndex = 0;
};

struct RandomGroupState
{
    std::int32_t passesLeft = 0, picksLeft = 0, nextIndex = -1;
    std::uint64_t totalWeight = 0;
    std::int32_t picksInPass = 0;
    // The values before the last step, which a step back takes again (one step back only).
    std::int32_t prevPassesLeft = 0, prevPicksLeft = 0, prevNextIndex = -1, prevPicksInPass = 0;
    RandomElementList active;
    RandomElementList history;
};

class SegmentGroup
{
public:
    SegmentGroup(const NativeGroupInfos& infos, bool roundRobin);
    SegmentGroup(const SegmentGroup&) = default;
    SegmentGroup& operator=(const SegmentGroup&) = delete;
    virtual ~SegmentGroup() = default;

    // The position (in the playlist's element list) of the element handed out, or -1.
    virtual int GetGroupElementPosition() = 0;
    virtual int PeekAtNextGroupElement(GroupPeekMode mode) const = 0;
    // Passes (and, unless keepPicks, picks) back to their initial values.
    virtual void Reset(int keepPicks);
    // Copies the base counters only.
    void SetState(const SegmentGroup& other);
    virtual void SetToPreviousState() = 0;
    // Adds an element of the playlist to the group.
    virtual void AddElement(int position, std::uint32_t weight) = 0;
    virtual SegmentGroup* Clone() const = 0;
    virtual bool IsRandom() const = 0;

    bool IsValid() const { return m_valid != 0; }

protected:
    std::uint8_t m_valid = 1;
    std::uint32_t m_selection = 0;
    std::int32_t m_initialPasses = 0;
    std::int32_t m_initialPicks = 0;
    std::int32_t m_passesLeft = 0;
    std::int32_t m_picksLeft = 0;
    // The passes and picks left before the last step: a step back takes them again (one only).
    std::int32_t m_prevPassesLeft = 0;
    std::int32_t m_prevPicksLeft = 0;
};

class SequentialGroup : public SegmentGroup
{
public:
    using SegmentGroup::SegmentGroup;
    using SegmentGroup::SetState;

    int GetGroupElementPosition() override;
    int PeekAtNextGroupElement(GroupPeekMode mode) const override;
    void Reset(int keepPicks) override;
    void SetToPreviousState() override;
    void AddElement(int position, std::uint32_t weight) override;
    SegmentGroup* Clone() const override;
    bool IsRandom() const override { return false; }

    void GetState(SequentialGroupState* state) const;
    void SetState(const SequentialGroupState* state);

private:
    AuvoIntList m_positions;
    std::int32_t m_nextIndex = 0;
    std::int32_t m_prevIndex = 0;  // the next position before the last step, for a step back
};

class RandomGroup : public SegmentGroup
{
public:
    RandomGroup(const NativeGroupInfos& infos, bool roundRobin);
    // A copy of an unplayed group: its active elements, not its history; draws its own first.
    RandomGroup(const RandomGroup& other);
    using SegmentGroup::SetState;

    int GetGroupElementPosition() override;
    int PeekAtNextGroupElement(GroupPeekMode mode) const override;
    void Reset(int keepPicks) override;
    void SetToPreviousState() override;
    void AddElement(int position, std::uint32_t weight) override;
    SegmentGroup* Clone() const override;
    bool IsRandom() const override { return true; }

    void GetState(RandomGroupState* state) const;
    void SetState(const RandomGroupState* state);

private:
    // Draws the next element by weight; -1 when nothing can be drawn (no elements, or weights
    // that add up to 0).
    void DrawNext();

    RandomElementList m_active;
    RandomElementList m_history;
    std::int32_t m_elementCount = 0;
    std::int32_t m_repeatAvoidance = 0;
    std::int32_t m_rawRepeatAvoidance = 0;
    std::int32_t m_nextIndex = -1;
    std::uint64_t m_totalWeight = 0;
    std::int32_t m_picksInPass = 0;
    // The pick and the pass count before the last step, for a step back (one only).
    std::int32_t m_prevNextIndex = -1;
    std::int32_t m_prevPicksInPass = 0;
    std::uint8_t m_cameBack = 0;
    std::uint8_t m_canUndoPick = 0;  // the list moves of the last pick have not been undone
};

class NativePlaylist
{
public:
    explicit NativePlaylist(const NativePlaylistInfos& infos);
    NativePlaylist(const NativePlaylist& other);
    NativePlaylist& operator=(const NativePlaylist&) = delete;
    ~NativePlaylist();

    // The next element (advancing); null when the playlist has nothing more.
    const PlaylistElement* GetPlaylistElement();
    // The element at index when loops are left and the index is in range; else null.
    const PlaylistElement* GetPlaylistElement(int index) const;
    const PlaylistElement* GetCurrentElement() const;
    int GetCurrentPosition() const { return m_position; }
    const PlaylistElement* PeekAtNextElement() const;
    void Reset();
    void SetToPreviousState();
    // Takes this playlist's position, counters and group states from another.
    void TransposeFrom(const NativePlaylist& from);
    // Restores counters and the groups' base counters from another (snapshots).
    void RestoreFrom(const NativePlaylist& other);

    // False when the group or element record does not fit this playlist.
    bool AddGroup(const NativeGroupInfos& infos);
    bool AddElement(const NativeElementInfos& infos);
    bool IsValid() const { return m_valid != 0; }
    int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
    bool ElementsWithin(int segmentCount) const;
    int GetElementCount() const { return static_cast<int>(m_elements.size()); }

private:
    const PlaylistElement* ElementAt(int position);
    void ResetGroups(int keepPicks);

    std::uint8_t m_valid = 1;
    std::uint32_t m_groupMode = 0;
    std::int32_t m_loopCount = 1;
    std::int32_t m_currentGroup = 0;
    std::int32_t m_position = 0;
    std::int32_t m_loopsLeft = 1;
    // The group, position and loops left before the last step: going back to the previous state
    // takes them again (one step back only).
    std::int32_t m_prevGroup = 0;
    std::int32_t m_prevPosition = 0;
    std::int32_t m_prevLoopsLeft = 1;
    std::vector<SegmentGroup*, AuvoStlAllocator<SegmentGroup*>> m_groups;
    std::vector<PlaylistElement, AuvoStlAllocator<PlaylistElement>> m_elements;
};

class NativePlaylistsManager
{
public:
    NativePlaylistsManager() = default;
    NativePlaylistsManager(const NativePlaylistsManager& other);
    NativePlaylistsManager& operator=(const NativePlaylistsManager&) = delete;
    ~NativePlaylistsManager();

    // Makes room for count playlists (bounded by the caller from the file's size).
    void Init(int count);
    // The Add operations make the manager invalid when a record names a playlist or group
    // that does not exist.
    void AddPlaylist(int index, const NativePlaylistInfos& infos);
    void AddGroup(const NativeGroupInfos& infos);
    void AddPlaylistElement(const NativeElementInfos& infos);
    // True when every element names a segment below segmentCount.
    bool ElementsWithin(int segmentCount) const;

    const PlaylistElement* GetPlaylistElement(int playlist, int mode, int index = 0);
    const PlaylistElement* PeekAtNextPlaylistElement(int playlist) const;
    void ResetPlaylist(int playlist);
    void SetPlaylistToPreviousState(int playlist);
    void TransposePlaylistParameters(int from, int to);
    void SetState(const NativePlaylistsManager& other);
    // Resets every playlist.
    void ResetAll();

    int GetNbPlaylists() const { return m_count; }
    bool IsValid() const { return m_valid != 0; }
    // True when every playlist index below count was filled.
    bool IsComplete() const;

private:
    NativePlaylist* At(int playlist) const;
    void Clear();

    std::uint8_t m_valid = 1;
    std::int32_t m_word = 0;
    std::int32_t m_count = 0;
    std::vector<NativePlaylist*, AuvoStlAllocator<NativePlaylist*>> m_playlists;
};

} // namespace auvo
