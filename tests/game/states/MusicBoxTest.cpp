// The music box: the list's scrolling frame by frame (speed from the drag, held to 40 pixels,
// coasting at 19/20 a frame, easing back past either end, no scrolling with five entries or
// fewer), the tap test's rows where the list draws them, and a run over a media player: a
// release while the list coasts selects nothing, a playlist opens with the old list sliding out, a song plays
// and pauses, back returns from the playlist and then leaves, the tabs and key 12.
#include "LevelFlowFixture.h"

#include "game/app/cMediaPlayer.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/TouchEvents.h"
#include "game/states/GS_InGameMenu.h"
#include "game/states/GS_MusicBoxMenu.h"

using namespace levelflowtest;

namespace {

struct SScrollStep
{
    int dy;
    bool dragging;
    int offset, target, velocity; // after the step
};

struct SScrollRun
{
    const char* name;
    int entryCount;
    int offset, target, velocity; // before the first step
    std::vector<SScrollStep> steps;
};

} // namespace

TEST(MusicBoxScroll, FrameByFrame)
{
    const SScrollRun runs[] = {
        {"a drag, the speed held to 40, then coasting at 19/20",
         20, 0, 0, 0,
         {{-30, true, -30, -30, -30}, {-50, true, -70, -70, -40}, {0, false, -108, -108, -38}, {0, false, -144, -144, -36}}},
        {"three entries: pulled up, the list eases back to the top",
         3, 0, 0, 0,
         {{-12, true, -12, 0, 0}, {0, false, -8, 0, 0}, {0, false, -5, 0, 0}, {0, false, -3, 0, 0},
          {0, false, -2, 0, 0}, {0, false, -1, 0, 0}, {0, false, 0, 0, 0}}},
        {"pulled down past the top: held while the finger stays, then eased back",
         20, 0, 0, 0,
         {{20, true, 20, 0, 0}, {0, true, 20, 0, 0}, {0, false, 14, 0, 0}, {0, false, 9, 0, 0}}},
        {"past the last page: held under the finger, then eased onto it",
         8, -100, -100, 0,
         {{-30, true, -130, -111, 0}, {0, true, -130, -111, 0}, {0, false, -124, -111, 0}, {0, false, -120, -111, 0},
          {0, false, -117, -111, 0}, {0, false, -115, -111, 0}, {0, false, -113, -111, 0}, {0, false, -112, -111, 0},
          {0, false, -111, -111, 0}, {0, false, -111, -111, 0}}},
    };
    for (const SScrollRun& run : runs) {
        int offset = run.offset, target = run.target, velocity = run.velocity;
        for (std::size_t i = 0; i < run.steps.size(); ++i) {
            const SScrollStep& s = run.steps[i];
            GS_MusicBoxMenu::StepScroll(s.dy, s.dragging, run.entryCount, offset, target, velocity);
            EXPECT_EQ(s.offset, offset) << run.name << ", step " << i;
            EXPECT_EQ(s.target, target) << run.name << ", step " << i;
            EXPECT_EQ(s.velocity, velocity) << run.name << ", step " << i;
        }
    }
}

TEST(MusicBoxScroll, CoastingStopsAndTheLowestOffsetShowsTheLastFullPage)
{
    int offset = 0, target = 0, velocity = 0;
    GS_MusicBoxMenu::StepScroll(-40, false, 200, offset, target, velocity);
    int frames = 0;
    while (velocity != 0 && frames < 1000) {
        GS_MusicBoxMenu::StepScroll(0, false, 200, offset, target, velocity);
        ++frames;
    }
    EXPECT_EQ(0, velocity);
    EXPECT_LT(frames, 100);
    EXPECT_EQ(offset, target) << "the list rests where it coasted to";
    EXPECT_EQ(0, GS_MusicBoxMenu::LowestOffset(5));
    EXPECT_EQ(-37, GS_MusicBoxMenu::LowestOffset(6));
    EXPECT_EQ(-37 * 25, GS_MusicBoxMenu::LowestOffset(30));
}

TEST(MusicBoxScroll, TheTapTestFindsTheRowUnderTheRelease)
{
    struct SCase
    {
        int x, y, offset, count, entry;
    };
    // The list drawn on 1024 x 600: panel at (153, 228), list area from (296, 290) to (727, 563),
    // entry i drawn from 290 + offset + 37 i.
    const vantry::core::rect<short> list(296, 290, 727, 563);
    static const SCase cases[] = {
        {300, 290, 0, 30, 0},    {300, 289, 0, 30, -1},  {300, 326, 0, 30, 0},    {300, 327, 0, 30, 1},
        {300, 400, 0, 30, 2},    {295, 300, 0, 30, -1},  {296, 300, 0, 30, 0},    {726, 300, 0, 30, 0},
        {727, 300, 0, 30, -1},   {600, 300, -74, 30, 2}, {300, 370, 0, 2, -1},    {300, 562, -370, 30, 17},
        {300, 563, -370, 30, -1}, {300, 300, 20, 30, -1}, {300, 330, 20, 30, 0},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.entry, GS_MusicBoxMenu::HitEntry(c.x, c.y, list, c.offset, 0, c.count))
            << c.x << "," << c.y << " scrolled " << c.offset;
    EXPECT_EQ(12, GS_MusicBoxMenu::HitEntry(300, 300, list, 0, 12, 18)) << "counted from the first entry";
}

namespace {

struct SMusicBoxFixture : SLevelFlowFixture
{
    void SetUp() override
    {
        SLevelFlowFixture::SetUp();
        ClockStepUs() = 33000;
        GS_InGameMenu::ResetStatics();
        // The application deletes the player when it goes (SelfDestroy).
        player = new cMediaPlayer();
        player->SetMainQueryType(4); // the playlists
        box = new GS_MusicBoxMenu(false);
        app->PushState(box);
        Frame();
    }
    void TearDown() override
    {
        SLevelFlowFixture::TearDown();
        GS_InGameMenu::ResetStatics();
    }
    void Release(int x, int y)
    {
        GlobalEventManager::Singleton->raiseSync(EvTouchScreenPress(short(x), short(y), 0, false, false));
        Frame();
    }
    static void Tap(CButton* c)
    {
        const vantry::core::position2d<short> centre(
            short((c->m_rect.UpperLeftCorner.X + c->m_rect.LowerRightCorner.X) / 2),
            short((c->m_rect.UpperLeftCorner.Y + c->m_rect.LowerRightCorner.Y) / 2));
        c->touchBegan(centre, 0);
        c->touchEnded(centre, 0);
    }
    bool BoxOnTop() const { return app->CurrentState() && app->CurrentState()->isKindOf(22); }
    // The middle of entry i's row as the list draws it on 1024 x 600 (unscrolled: from y 290,
    // 37 pixels a row, x from 296 to 727).
    static int RowY(int i) { return 290 + 37 * i + 18; }

    cMediaPlayer* player = nullptr;
    GS_MusicBoxMenu* box = nullptr;
};

} // namespace

TEST_F(SMusicBoxFixture, APlaylistOpensSlidingAndItsSongPlaysAndPauses)
{
    ASSERT_TRUE(BoxOnTop());
    EXPECT_EQ(30, box->m_entryCount);
    EXPECT_EQ(-1, box->m_openGroup);
    // A release while the list coasts selects nothing.
    box->m_scrollVelocity = 6;
    Release(500, RowY(0));
    EXPECT_EQ(-1, box->m_openGroup);
    box->m_scrollVelocity = 0;
    box->m_scrollOffset = box->m_scrollTarget = 0;
    Release(700, RowY(2));
    EXPECT_EQ(2, box->m_openGroup) << "the playlist drawn under the finger opens";
    EXPECT_EQ(-1, box->m_selectedEntry);
    // The old list slides out to the left: a tenth of the way each frame, then it rests.
    EXPECT_NEAR((1024.0f / 6.0f - 1024.0f) * 0.1f, box->m_slideX, 0.01f);
    for (int i = 0; i < 200 && box->m_slideTarget != 0.0f; ++i)
        Frame();
    EXPECT_EQ(0.0f, box->m_slideTarget);
    EXPECT_EQ(0.0f, box->m_slideX);
    EXPECT_EQ(0, box->m_scrollOffset) << "the songs show from the top";

    // A song of the playlist plays.
    Release(320, RowY(3));
    EXPECT_EQ(3, box->m_selectedEntry);
    EXPECT_EQ(3, player->GetNowPlayingItem());
    EXPECT_EQ(1, player->GetPlayState());
    EXPECT_EQ(1, box->m_shownPlayState);
    EXPECT_EQ(111, box->m_playButton->m_frame) << "the pause picture";
    Frame();
    Tap(box->m_playButton);
    Frame();
    Frame();
    EXPECT_EQ(2, player->GetPlayState());
    EXPECT_EQ(2, box->m_shownPlayState);
    EXPECT_EQ(109, box->m_playButton->m_frame);

    // Back: the list of playlists, then the box leaves; the music goes on.
    Tap(box->m_backButton);
    Frame();
    Frame();
    ASSERT_TRUE(BoxOnTop());
    EXPECT_EQ(-1, box->m_openGroup);
    Tap(box->m_backButton);
    Frame();
    Frame();
    EXPECT_FALSE(BoxOnTop());
    EXPECT_EQ(2, player->GetPlayState());
}

TEST_F(SMusicBoxFixture, TabsSwitchTheListAndKey12GoesBack)
{
    EXPECT_EQ(116, box->m_playlistsButton->m_frame) << "the current list's tab shows pressed";
    Tap(box->m_artistsButton);
    Frame();
    Frame();
    EXPECT_EQ(2, player->GetMainQueryType());
    EXPECT_EQ(103, box->m_artistsButton->m_frame);
    EXPECT_EQ(115, box->m_playlistsButton->m_frame);
    // A song from the list of all songs plays without opening anything.
    Tap(box->m_songsButton);
    Frame();
    Frame();
    EXPECT_EQ(3, player->GetMainQueryType());
    Release(300, RowY(0));
    EXPECT_EQ(-1, box->m_openGroup);
    EXPECT_EQ(0, box->m_selectedEntry);
    EXPECT_EQ(1, player->GetPlayState());
    GS_InGameMenu::s_IGMCurrentMenuid = 3;
    GlobalEventManager::Singleton->raiseSync(EvGamePad(12, true, false));
    Frame();
    GlobalEventManager::Singleton->raiseSync(EvGamePad(12, false, false));
    Frame();
    Frame();
    EXPECT_FALSE(BoxOnTop());
    EXPECT_EQ(-2, GS_InGameMenu::s_IGMCurrentMenuid);
}
