// The level's message queue (a ring of ten timed texts) and message box (paged dialog with
// speakers).

#include "WidgetsTestSupport.h"

#include "game/controls/CDialogTextBox.h"
#include "game/controls/ILevelMessage.h"

using namespace controlstest;

namespace {

class MessagesFixture : public WidgetsFixture
{
protected:
    void SetUp() override
    {
        WidgetsFixture::SetUp();
        std::vector<ov::tools::SStringTableEntry> level;
        for (int i = 0; i < 20; ++i)
            level.push_back({"STR_L" + std::to_string(i), "L" + std::to_string(i)});
        SetLevelTexts(level);
    }
    // The texts the queue shows over `frames` updates of 100 ms ("" while nothing shows).
    static std::vector<std::string> Shown(ILevelMessageQueue& q, int frames)
    {
        std::vector<std::string> out;
        for (int i = 0; i < frames; ++i) {
            q.Update(100);
            const bool showing = q.m_head >= 0 && q.m_elapsed < q.m_entries[q.m_head].duration;
            out.push_back(showing ? q.GetText() : "");
        }
        return out;
    }
};

} // namespace

TEST_F(MessagesFixture, QueueShowsMessagesInTurnEachForItsDuration)
{
    ILevelMessageQueue q;
    q.AddMessage(1, 200, 300, "menu_font_sm.bsprite");
    q.AddMessage(2, 100, 300, "menu_font_sm.bsprite");
    // Drawn while elapsed < duration: 200 ms shows on two updates of 100, then the next one
    // takes over on the update after the time is up.
    const std::vector<std::string> expected = {"L1", "L1", "", "L2", "", "", ""};
    EXPECT_EQ(expected, Shown(q, 7));
    // Long after the last one ended, a new one shows at the next update.
    q.AddMessage(3, 100, 300, "menu_font_sm.bsprite");
    EXPECT_EQ(std::vector<std::string>{"L3"}, Shown(q, 1));
}

TEST_F(MessagesFixture, QueueDropsTheEleventhMessage)
{
    // Before anything is shown all ten slots wait; the eleventh is dropped, not written over
    // the first.
    ILevelMessageQueue fresh;
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE(fresh.AddMessage(i, 100, 300, "menu_font_sm.bsprite")) << i;
    EXPECT_FALSE(fresh.AddMessage(11, 100, 300, "menu_font_sm.bsprite"));
    std::vector<std::string> all = Shown(fresh, 21);
    std::vector<std::string> expected;
    for (int i = 1; i <= 10; ++i)
        expected.insert(expected.end(), {"L" + std::to_string(i), ""});
    expected.push_back("");
    // Each message shows on its first update and the one after, then the next takes over.
    std::vector<std::string> firsts;
    for (const std::string& s : all)
        if (!s.empty() && (firsts.empty() || firsts.back() != s))
            firsts.push_back(s);
    std::vector<std::string> order;
    for (int i = 1; i <= 10; ++i)
        order.push_back("L" + std::to_string(i));
    EXPECT_EQ(order, firsts);

    // One shown and nine waiting: a further one is dropped, the nine still come in order.
    ILevelMessageQueue q;
    q.AddMessage(0, 1000, 300, "menu_font_sm.bsprite");
    Shown(q, 1);
    for (int i = 1; i <= 9; ++i)
        EXPECT_TRUE(q.AddMessage(i, 100, 300, "menu_font_sm.bsprite")) << i;
    EXPECT_FALSE(q.AddMessage(10, 100, 300, "menu_font_sm.bsprite"));
    firsts.clear();
    for (const std::string& s : Shown(q, 40))
        if (!s.empty() && (firsts.empty() || firsts.back() != s))
            firsts.push_back(s);
    order.assign(1, "L0");
    for (int i = 1; i <= 9; ++i)
        order.push_back("L" + std::to_string(i));
    EXPECT_EQ(order, firsts);

    q.Reset();
    EXPECT_EQ(-1, q.GetHead());
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE(q.AddMessage(i, 100, 300, "menu_font_sm.bsprite")) << i;
}

TEST_F(MessagesFixture, QueueWithoutItsFontTakesItsTurnAndDrawsNothing)
{
    ILevelMessageQueue q;
    q.AddMessage(1, 100, 300, "no_such_font.bsprite");
    q.AddMessage(2, 100, 300, nullptr);
    q.Update(100);
    EXPECT_EQ(nullptr, q.m_entries[q.m_head].font);
    q.Draw();
    Shown(q, 2);
    EXPECT_EQ(1, q.GetHead());
}

TEST(LevelMessage, SpeakerTable)
{
    struct SRow { int speaker, language, idle, opening; };
    static const SRow Rows[] = {
        {2, 0, 16, 15}, {3, 1, 18, 17}, {8, 4, 28, 27}, {9, 0, 11, 10}, {1, 0, 9, 8},
        {-1, 0, 9, 8},  {2, 5, 35, 34}, {9, 7, 33, 32}, {10, 6, 31, 30}, {4, 8, 20, 19},
    };
    for (const SRow& r : Rows) {
        int idle = 0, opening = 0;
        ILevelMessage::SpeakerAnims(r.speaker, r.language, idle, opening);
        EXPECT_EQ(r.idle, idle) << r.speaker << " " << r.language;
        EXPECT_EQ(r.opening, opening) << r.speaker << " " << r.language;
    }
}

TEST_F(MessagesFixture, MessageBoxOpensSwitchesSpeakersAndCloses)
{
    m_app->m_languageIndex = 0;
    // A box sprite with every speaker animation: 48 animations of one frame for one tick.
    spritefile::Sprite box;
    spritefile::Module m;
    m.width = 300, m.height = 80;
    box.modules.push_back(m);
    box.fmodules.push_back(spritefile::FrameModule());
    spritefile::Frame f;
    f.count = 1;
    box.frames.push_back(f);
    for (int a = 0; a < 48; ++a) {
        spritefile::AnimFrame af;
        af.frame = 0;
        af.duration = 1;
        box.aframes.push_back(af);
        spritefile::Anim anim;
        anim.count = 1;
        anim.first = uint16_t(a);
        box.anims.push_back(anim);
    }
    m_sprites.UnloadSprite("interface.bsprite");
    m_resources.Files["interface.bsprite"] = spritefile::Write(box);
    ASSERT_EQ(CSpriteManager::LOAD_OK,
              m_sprites.LoadSprite("interface.bsprite", "interface.tga", false));
    ILevelMessage message;
    int opened = 0;
    message.m_onOpened = [&opened] { ++opened; };
    message.m_isPlayerInCinematic = [] { return true; };
    EXPECT_FALSE(message.Init({}, {}, 500.0f));
    EXPECT_EQ(0, opened);
    ILevelMessage::bIsMessageActive = false;
    ASSERT_TRUE(message.Init({1, 2}, {2, 3}, 100.0f));
    EXPECT_TRUE(ILevelMessage::bIsMessageActive);
    EXPECT_EQ(1, opened);
    EXPECT_FALSE(message.GetBox()->m_skippable);  // a cinematic: taps do not hurry the text
    EXPECT_EQ(16, message.GetBox()->m_idleAnim);
    bool sawSpeaker3 = false;
    for (int i = 0; i < 400 && message.GetBox()->IsOpen(); ++i) {
        message.Update(50);
        if (message.GetBox()->GetPage() == 1)
            sawSpeaker3 = sawSpeaker3 || message.GetBox()->m_idleAnim == 18;
    }
    EXPECT_TRUE(sawSpeaker3);
    EXPECT_FALSE(message.GetBox()->IsOpen());
    EXPECT_TRUE(ILevelMessage::bIsMessageActive);  // as it was before that update
    message.Update(50);
    EXPECT_FALSE(ILevelMessage::bIsMessageActive);
}
