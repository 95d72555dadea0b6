// The leaderboard's replies reach the game through the application's side of the online client:
// the top ranking gives the multiplayer manager the player's XP, evolve count and level; the
// first-game bonus, once the service confirms it, sets the manager's reward flag and earns the
// local online-reward achievement, saved at once. Against our web test server.
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/SaveFile.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/script/CGameTrophy.h"
#include "online/QorvexLeaderBoard.h"
#include "tests/online/OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using onlinetestsupport::ConfiguredService;

TEST(OnlineProgression, TheLeaderboardsRepliesReachTheManagerAndTheRewardAchievement)
{
    char templ[] = "/tmp/ovreward-XXXXXX";
    const std::string folder = mkdtemp(templ);
    strSavePath = folder + "/";
    {
        ConfiguredService service;
        ASSERT_TRUE(service.configured);
        service.server.AddUser("neo", "pw", 12);
        Application* app = Application::GetInstance();
        app->Init(nullptr);  // stops without texts, after the online client's game side is in
        MpManager* mp = MpManager::Singleton;
        ASSERT_NE(nullptr, mp);
        CComponentMPLevelXPTable levels;
        levels.m_levelXp = {100, 300, 1000, 2000};
        mp->LoadLevelXPData(&levels);
        QorvexLeaderBoard board;
        board.SetUID("12");

        board.UploadScore(4, 10, 3, 70, 1500, 0, 0, 0, 0, false, 1, false, false, false);
        ASSERT_TRUE(ConfiguredService::Run(board));
        board.SendGetRankingTop(10, 0);
        ASSERT_TRUE(ConfiguredService::Run(board));
        EXPECT_EQ(1500, mp->m_totalXp);
        EXPECT_EQ(0, mp->m_evolveCount);
        EXPECT_EQ(3, mp->m_rankLevel);

        EXPECT_FALSE(CGameTrophy::Singleton->m_achievements[22].done);
        board.GiveAchievement();
        ASSERT_TRUE(ConfiguredService::Run(board));
        EXPECT_EQ(1900, mp->m_totalXp);
        EXPECT_EQ(3, mp->m_rankLevel);
        EXPECT_TRUE(mp->m_firstGameReward);
        EXPECT_TRUE(CGameTrophy::Singleton->m_achievements[22].enabled);
        EXPECT_TRUE(CGameTrophy::Singleton->m_achievements[22].done);
        std::vector<unsigned char> saved;
        ASSERT_TRUE(ReadSaveFile(SavePathOf(CGameTrophy::FILE_NAME), saved));
        ASSERT_EQ(std::size_t(4 + 8 * 48), saved.size());
        EXPECT_EQ(1, saved[4 + 8 * 22]);      // enabled
        EXPECT_EQ(1, saved[4 + 8 * 22 + 1]);  // done
        Application::SelfDestroy();
    }
    EXPECT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str()));
}
