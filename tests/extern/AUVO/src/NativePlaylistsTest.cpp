// Music playlists: ordered and round-robin walks, pick budgets kept across loops, random
// groups with repeat avoidance, peeking without side effects, roll-back and copies.
#include <set>

#include "extern/AUVO/src/auvo_native_playlists.h"
#include "platform/Rand.h"
#include <gtest/gtest.h>

using namespace auvo;

namespace {

// The manager numbers a playlist's groups in the order they are added, so this record holds only
// the playlist it belongs to. In these tests selection 0 walks the elements in order and 1 draws
// them at random.
NativeGroupInfos Group(unsigned playlist, unsigned selection, unsigned passes, unsigned picks,
                       int avoidance = 0)
{
    NativeGroupInfos g;
    g.playlist = playlist;
    g.selection = selection;
    g.passCount = passes;
    g.pickBudget = picks;
    g.repeatAvoidance = avoidance;
    return g;
}

NativeElementInfos Element(unsigned playlist, unsigned group, unsigned segment,
                           unsigned weight = 1)
{
    NativeElementInfos e;
    e.playlist = playlist;
    e.group = group;
    e.segment = segment;
    e.playCount = 1;
    e.weight = weight;
    return e;
}

// One playlist whose groups hold the given segments (element i plays segment i).
NativePlaylistsManager* Build(unsigned mode, unsigned loops,
                              const std::vector<std::vector<unsigned>>& groups,
                              const std::vector<NativeGroupInfos>& infos)
{
    // Elements name their group by index, so infos needs one entry for each inner list of groups,
    // all for playlist 0; an element whose group is absent makes the manager invalid. The caller
    // owns the result and must hand it to AuvoDelete.
    NativePlaylistsManager* m = AuvoNew<NativePlaylistsManager>();
    m->Init(1);
    NativePlaylistInfos p;
    p.groupMode = mode;
    p.loopCount = loops;
    m->AddPlaylist(0, p);
    for (const NativeGroupInfos& g : infos)
        m->AddGroup(g);
    for (unsigned g = 0; g < groups.size(); ++g)
        for (unsigned segment : groups[g])
            m->AddPlaylistElement(Element(0, g, segment));
    return m;
}

// Advances the manager it is given, so a second call goes on where the first stopped. A null
// element becomes -1 and the walk keeps asking, which lets a test check that an ended playlist
// stays ended.
std::vector<int> Walk(NativePlaylistsManager& m, int steps)
{
    std::vector<int> out;
    for (int i = 0; i < steps; ++i) {
        const PlaylistElement* e = m.GetPlaylistElement(0, PLAYLIST_NEXT);
        out.push_back(e ? e->segment : -1);
    }
    return out;
}

} // namespace

TEST(NativePlaylists, OrderedAndRoundRobinWalks)
{
    struct SWalkCase
    {
        const char* what;
        unsigned mode;
        unsigned loops;
        std::vector<std::vector<unsigned>> groups;
        std::vector<NativeGroupInfos> infos;
        std::vector<int> expected;
    };
    // In the two-pass row the first group plays 0, 1 twice before the second gives 2, and the
    // single loop then ends. In the round-robin row the groups take turns, 0 from the first, 2
    // from the second, then 1 and 3, and two loops make eight picks.
    const SWalkCase cases[] = {
        {"ordered, two loops", 0, 2, {{0, 1}, {2}}, {Group(0, 0, 1, 10), Group(0, 0, 1, 10)},
         {0, 1, 2, 0, 1, 2, -1, -1}},
        // The first group's single pick is kept across loops; ordered mode asks only it.
        {"ordered, picks kept", 0, 2, {{0, 1}, {2}}, {Group(0, 0, 1, 1), Group(0, 0, 1, 10)},
         {0, 2, -1}},
        {"ordered, two passes", 0, 1, {{0, 1}, {2}}, {Group(0, 0, 2, 10), Group(0, 0, 1, 10)},
         {0, 1, 0, 1, 2, -1}},
        {"round-robin", 1, 2, {{0, 1}, {2, 3}}, {Group(0, 0, 5, 10), Group(0, 0, 5, 10)},
         {0, 2, 1, 3, 0, 2, 1, 3, -1}},
        {"no groups", 0, 3, {}, {}, {-1}},
    };
    for (const SWalkCase& c : cases) {
        NativePlaylistsManager* m = Build(c.mode, c.loops, c.groups, c.infos);
        ASSERT_TRUE(m->IsValid()) << c.what;
        // The walk is as long as the expected list, so the closing -1 entries are what prove that
        // the playlist stops.
        EXPECT_EQ(c.expected, Walk(*m, static_cast<int>(c.expected.size()))) << c.what;
        AuvoDelete(m);
    }
}

TEST(NativePlaylists, RandomGroupsAvoidRepeats)
{
    platform::SRand(7);
    // Avoidance 2 over three elements: no repeat within any three consecutive picks.
    NativePlaylistsManager* m =
        Build(0, 1, {{0, 1, 2}}, {Group(0, 1, 1000, 1000, 2)});
    // With the last two picks barred, just one of the three elements is left from the third pick
    // on. Passes and picks of 1000 keep the group from running out within 60 steps; an early end
    // would also fail, as repeated -1 values shrink the window set.
    const std::vector<int> picks = Walk(*m, 60);
    for (std::size_t i = 0; i + 2 < picks.size(); ++i) {
        const std::set<int> window(picks.begin() + i, picks.begin() + i + 3);
        EXPECT_EQ(3u, window.size()) << "at pick " << i;
    }
    AuvoDelete(m);

    // Avoidance -1: each element once, then nothing until the group is reset.
    NativePlaylistsManager* once = Build(0, 1, {{0, 1, 2, 3}}, {Group(0, 1, 10, 100, -1)});
    // Four elements and five steps: the last must be -1 although passes and picks remain. The
    // order is random, so the first four are compared as a set, which a duplicate would leave one
    // short.
    std::vector<int> first = Walk(*once, 5);
    EXPECT_EQ(-1, first[4]);
    first.pop_back();
    EXPECT_EQ((std::set<int>{0, 1, 2, 3}), std::set<int>(first.begin(), first.end()));
    AuvoDelete(once);
}

TEST(NativePlaylists, ZeroWeightsDrawNothing)
{
    // Filled by hand because Build gives its elements the default weight of 1.
    NativePlaylistsManager* m = AuvoNew<NativePlaylistsManager>();
    m->Init(1);
    m->AddPlaylist(0, NativePlaylistInfos());
    m->AddGroup(Group(0, 1, 5, 5));
    m->AddPlaylistElement(Element(0, 0, 0, 0));
    m->AddPlaylistElement(Element(0, 0, 0, 0));
    ASSERT_TRUE(m->IsValid());
    // The group still has five passes and five picks, so the null comes from the weights adding up
    // to zero.
    EXPECT_EQ(nullptr, m->GetPlaylistElement(0, PLAYLIST_NEXT));
    AuvoDelete(m);
}

TEST(NativePlaylists, PeekingChangesNothingAndShowsTheNextPick)
{
    platform::SRand(3);
    NativePlaylistsManager* m = Build(0, 1, {{0, 1, 2, 3}}, {Group(0, 1, 100, 20, 1)});
    for (int i = 0; i < 20; ++i) {
        // A random group has to draw in order to peek, so the draw must be remembered: a second
        // peek and the real pick have to return the same element pointer.
        const PlaylistElement* peeked = m->PeekAtNextPlaylistElement(0);
        EXPECT_EQ(peeked, m->PeekAtNextPlaylistElement(0)) << i;
        const PlaylistElement* taken = m->GetPlaylistElement(0, PLAYLIST_NEXT);
        ASSERT_NE(nullptr, taken) << i;
        EXPECT_EQ(peeked, taken) << i;  // the drawn-in-advance element is the one handed out
    }
    EXPECT_EQ(nullptr, m->PeekAtNextPlaylistElement(0));  // the pick budget is spent
    EXPECT_EQ(nullptr, m->GetPlaylistElement(0, PLAYLIST_NEXT));
    AuvoDelete(m);
}

TEST(NativePlaylists, RollBackAndCopiesKeepTheirOwnPositions)
{
    NativePlaylistsManager* m = Build(0, 1, {{0, 1, 2}}, {Group(0, 0, 1, 10)});
    EXPECT_EQ((std::vector<int>{0, 1}), Walk(*m, 2));
    // Taken after picks 0 and 1, so the copy's next pick is 2. If it shared state with the
    // original, the roll-back below would make it return 1 again.
    NativePlaylistsManager* copy = AuvoNew<NativePlaylistsManager>(*m);
    m->SetPlaylistToPreviousState(0);
    EXPECT_EQ(0, m->GetPlaylistElement(0, PLAYLIST_CURRENT)->segment);
    EXPECT_EQ((std::vector<int>{1, 2, -1}), Walk(*m, 3));
    EXPECT_EQ((std::vector<int>{2, -1}), Walk(*copy, 2));  // the copy went its own way
    // The walk above used up the only pass; the reset makes the playlist start again from segment
    // 0.
    m->ResetPlaylist(0);
    EXPECT_EQ((std::vector<int>{0}), Walk(*m, 1));
    // An index past the only playlist and an unknown selector both give null.
    EXPECT_EQ(nullptr, m->GetPlaylistElement(5, PLAYLIST_NEXT));
    EXPECT_EQ(nullptr, m->GetPlaylistElement(0, 7));
    AuvoDelete(copy);
    AuvoDelete(m);
}

TEST(NativePlaylists, TransposeCarriesThePositionToAParallelPlaylist)
{
    NativePlaylistsManager* m = AuvoNew<NativePlaylistsManager>();
    m->Init(2);
    m->AddPlaylist(0, NativePlaylistInfos());
    m->AddPlaylist(1, NativePlaylistInfos());
    m->AddGroup(Group(0, 0, 1, 10));
    m->AddGroup(Group(1, 0, 1, 10));
    // Position s holds segment s in playlist 0 and 4 + s in playlist 1, so a segment number shows
    // both playlist and position.
    for (unsigned s = 0; s < 4; ++s) {
        m->AddPlaylistElement(Element(0, 0, s));
        m->AddPlaylistElement(Element(1, 0, 4 + s));
    }
    for (int i = 0; i < 2; ++i)
        m->GetPlaylistElement(0, PLAYLIST_NEXT);
    m->TransposePlaylistParameters(0, 1);
    // Two picks left playlist 0 at position 1, which is segment 4 + 1 = 5 in playlist 1; the next
    // pick is then 6.
    EXPECT_EQ(5, m->GetPlaylistElement(1, PLAYLIST_CURRENT)->segment);
    EXPECT_EQ(6, m->GetPlaylistElement(1, PLAYLIST_NEXT)->segment);
    AuvoDelete(m);
}

TEST(NativePlaylists, RecordsNamingMissingTargetsInvalidateTheManager)
{
    struct SBadCase
    {
        const char* what;
        NativeGroupInfos group;
        NativeElementInfos element;
    };
    const SBadCase cases[] = {
        {"group of playlist 3", Group(3, 0, 1, 1), Element(0, 0, 0)},
        {"element of playlist 9", Group(0, 0, 1, 1), Element(9, 0, 0)},
        {"element of group 4", Group(0, 0, 1, 1), Element(0, 4, 0)},
    };
    for (const SBadCase& c : cases) {
        NativePlaylistsManager m;
        m.Init(1);
        m.AddPlaylist(0, NativePlaylistInfos());
        m.AddGroup(c.group);
        m.AddPlaylistElement(c.element);
        EXPECT_FALSE(m.IsValid()) << c.what;
    }
    NativePlaylistsManager m;
    m.Init(2);
    // Init(2) allows indices 0 and 1, so 2 is the first one out of range.
    m.AddPlaylist(2, NativePlaylistInfos());
    EXPECT_FALSE(m.IsValid());

    NativePlaylistsManager segments;
    segments.Init(1);
    segments.AddPlaylist(0, NativePlaylistInfos());
    segments.AddGroup(Group(0, 0, 1, 1));
    segments.AddPlaylistElement(Element(0, 0, 2));
    // A segment number does not affect validity; ElementsWithin checks it against a count, so
    // segment 2 fits a count of 3 but not 2.
    EXPECT_TRUE(segments.IsValid());
    EXPECT_TRUE(segments.ElementsWithin(3));
    EXPECT_FALSE(segments.ElementsWithin(2));
}

TEST(NativePlaylists, OrderedPeekLooksIntoTheNextGroup)
{
    NativePlaylistsManager* m = Build(0, 1, {{0, 1}, {2}}, {Group(0, 0, 1, 10), Group(0, 0, 1, 10)});
    EXPECT_EQ(0, m->PeekAtNextPlaylistElement(0)->segment);
    Walk(*m, 2);
    EXPECT_EQ(2, m->PeekAtNextPlaylistElement(0)->segment);  // the first group is spent
    Walk(*m, 1);
    EXPECT_EQ(nullptr, m->PeekAtNextPlaylistElement(0));  // last loop, last group
    AuvoDelete(m);
}

TEST(NativePlaylists, RollingBackARandomPickReturnsItsElement)
{
    platform::SRand(11);
    // Each element once (avoidance -1): a rolled-back pick becomes available again.
    NativePlaylistsManager* m = Build(0, 1, {{0, 1}}, {Group(0, 1, 10, 100, -1)});
    const int first = Walk(*m, 1)[0];
    m->SetPlaylistToPreviousState(0);
    // Three steps give both elements and then the end. Had the roll-back not returned the first
    // pick, only one element would be left and rest[1] would already be -1.
    const std::vector<int> rest = Walk(*m, 3);
    EXPECT_EQ(-1, rest[2]);
    // The new draw may come out in either order, so only the set is compared, and first serves
    // just the failure message.
    EXPECT_EQ((std::set<int>{0, 1}), (std::set<int>{rest[0], rest[1]})) << first;
    AuvoDelete(m);
}
