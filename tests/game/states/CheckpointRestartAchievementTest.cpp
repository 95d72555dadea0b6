// A restart from the checkpoint, answered yes in the confirm box, counts as a death of the player:
// the level's "Epic Win" (no death) is then refused at its end; answered no, it is earned.
#include "LevelFlowFixture.h"

#include "game/controls/TouchEvents.h"
#include "game/level/CLevel.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_Confirm.h"
#include "game/states/GS_InGame.h"
#include "game/states/StateKinds.h"

using namespace levelflowtest;

namespace {

const int CheckpointEpicWinRow = 3;

struct SCheckpointAchievementFixture : SLevelFlowFixture
{
    void SetUp() override
    {
        SLevelFlowFixture::SetUp();
        GS_Confirm::s_touch = SButtonNavTouch();
        ClockStepUs() = 50000;
    }
};

} // namespace

TEST_F(SCheckpointAchievementFixture, ARestartFromTheCheckpointCostsEpicWin)
{
    for (bool yes : {false, true}) {
        CGameTrophy* trophy = CGameTrophy::Singleton;
        ASSERT_NE(nullptr, trophy);
        trophy->Init(false);
        trophy->LevelAchievementsSetEnabled(true);
        trophy->m_achievements[CheckpointEpicWinRow].done = 0;
        GS_InGame* inGame = new GS_InGame();
        inGame->m_pLevel = new CLevel();
        app->PushState(inGame);
        Frame();
        app->PushState(new CCoverState(GSK_INGAME_MENU));
        // The back key answers the box: yes when it was made so, else no.
        app->PushState(new GS_Confirm(107, GS_Confirm::ACTION_CHECKPOINT, yes));
        Frame();
        GlobalEventManager::Singleton->raiseSync(EvGamePad(12, false, false));
        for (int i = 0; i < 5; ++i)
            Frame();
        trophy->CheckEndLevelTrophy();
        EXPECT_EQ(!yes, trophy->m_achievements[CheckpointEpicWinRow].done != 0) << (yes ? "restarted" : "not restarted");
        app->ClearStateStack();
    }
}
