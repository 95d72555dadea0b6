// The mission's car, driven on the real program headless: PLAY, the mission loaded, the player
// sent to the garage by the level script's own teleport (the garage's spawn point, as a
// script moving the player between zones does), walked by the walk stick to the car's side,
// where the car's interact button shows; its tap (the control room counted clear by the script;
// before that the button seats nobody) runs the handler that puts the player in the driver's
// seat and plays the garage's
// short cinematic (the camera rig's sweep behind the car, the stick held forward and ignored,
// the scout drone sent to the gate, the driving music); then the stick pushed forward drives
// the car along the garage, the view, the car model's camera, going with it, through the gate,
// which ends the level. A second run gives the same frames.
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "game/app/CStrings.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/menus/MenuManager.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/script/CLuaScriptManager.h"
#include "platform/Rand.h"
#include "tests/e2e/MissionRoad.h"
#include "tests/e2e/MissionSupport.h"
#include "tools/sampledata/lib/MissionObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using vantry::core::vector3df;

struct SDriveRun
{
    int status = -1;
    std::string out;
    std::vector<std::uint64_t> hashes;
    std::vector<int> tops;
    bool teleported = false;
    bool inGarage = false;  // the player stood in the garage after the script's teleport
    e2e::SRoadRun road;
    int driveObjective = -1;
    int awayObjective = -1;
    vector3df carAtEnd;  // where the car stood when the end-of-level screen came up
    // Before the room is clear: the player stood at the car, the objective then.
    bool atCar = false;
    int objectiveWhileNotClear = -1;
};

class MissionDriveTest : public e2e::CRunFolderTest
{
protected:
    // `roomClear`: the script counts the control room clear, as its fight leaves it; else the
    // run ends once the player has stood at the car for a while.
    SDriveRun Drive(bool roomClear = true)
    {
        SDriveRun run;
        int splashFrames = 0;
        int menuFrames = 0;
        int loadingFrames = 0;
        int inGameFrames = 0;
        int endFrames = 0;
        bool pressedPlay = false;
        e2e::CRoadByTouch road;
        const vqGameState* lastState = nullptr;
        g_nRandomSeed = 0;
        platform::SRand(1);
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            e2e::RealMicros() += 33000;
            // A frame in which the top state changes is not drawn by the new state: no picture.
            const vqGameState* state = Application::GetInstance()->CurrentState();
            run.hashes.push_back(state != lastState ? 0 : e2e::FrameHash());
            lastState = state;
            const int top = e2e::MissionTopKind();
            if (run.tops.empty() || run.tops.back() != top)
                run.tops.push_back(top);
            if (frame > 1500) {
                platform::ScriptExit();
                return;
            }
            CMenuManager* menus = CMenuManager::Singleton;
            if (top == GSK_LOADING) {
                if (++loadingFrames % 8 == 0)
                    e2e::Finger(platform::SScriptStep::Tap, 512, 300);
                return;
            }
            if (top == GSK_SPLASH && ++splashFrames == 3)
                e2e::Finger(platform::SScriptStep::Tap, 512, 300);
            if (top == GSK_MENU && !pressedPlay && menus && menus->GetTopScreenId() == sampledata::MainScreenId &&
                ++menuFrames == 10) {
                pressedPlay = true;
                e2e::Finger(platform::SScriptStep::Tap, sampledata::PlayButton.x, sampledata::PlayButton.y);
            }
            // The level ended through the gate: its end screen a few frames, then the program ends.
            if (top == GSK_END_LEVEL && ++endFrames == 1 && CLevel::GetLevel() != nullptr)
                if (CGameObject* car = CLevel::GetLevel()->FindObjectInRooms(e2e::RoadCarId))
                    run.carAtEnd = car->GetPosition();
            if (top == GSK_END_LEVEL && endFrames == 5)
                platform::ScriptExit();
            CLevel* level = CLevel::GetLevel();
            if (level == nullptr || top != GSK_INGAME || level->GetPlayer() == nullptr)
                return;
            ++inGameFrames;
            CGameObject* player = level->GetPlayer();
            if (inGameFrames == 20 && CLuaScriptManager::Singleton != nullptr) {
                // The level script's teleport to the garage's spawn point.
                const char* chunk = roomClear ? "TeleportPlayerToZone(102) Obj1_CarReady = true" : "TeleportPlayerToZone(102)";
                run.teleported =
                    CLuaScriptManager::Singleton->LoadFromBuffer(chunk, int(std::strlen(chunk)), "drive", true) == 0;
            }
            if (inGameFrames == 25) {
                run.inGarage = player->GetPosition().X > 80.0f;
                // Objectives are strings of the level's own table.
                const CStrings* texts = Application::GetInstance()->m_levelStrings;
                run.driveObjective = texts != nullptr ? texts->GetStringIdFromName("STR_MISSION01_OBJ_DRIVE") : -2;
                run.awayObjective = texts != nullptr ? texts->GetStringIdFromName("STR_MISSION01_OBJ_AWAY") : -2;
                road.Start();
            }
            road.Step(*level, *player, frame, run.road);
            if (!roomClear && inGameFrames == 200) {
                const vector3df& p = player->GetPosition();
                run.atCar = std::fabs(p.X - e2e::RoadCarSideX) < 1.5f && std::fabs(p.Y - e2e::RoadCarSideY) < 3.0f;
                run.objectiveWhileNotClear = level->m_objectiveStringId;
                platform::ScriptExit();
            }
        };
        run.status = PlayGame(options, run.out);
        return run;
    }
};

TEST_F(MissionDriveTest, TheCarsInteractButtonSeatsThePlayerAndTheStickDrivesTheCar)
{
    const SDriveRun run = Drive();
    const e2e::SRoadRun& road = run.road;
    EXPECT_EQ(0, run.status) << run.out;
    ASSERT_TRUE(run.teleported) << run.out;
    ASSERT_TRUE(run.inGarage) << "the script's teleport did not reach the garage";
    // At the car's left side its interact button showed, its caption drawn; its tap seated the
    // player.
    ASSERT_GE(road.interactShownFrame, 0) << "the car's interact button never showed\n" << run.out;
    EXPECT_NEAR(e2e::RoadCarSideX, road.playerAtInteract.X, 1.5f);
    EXPECT_NEAR(e2e::RoadCarSideY, road.playerAtInteract.Y, 3.0f);
    EXPECT_GT(road.interactCaptionPixels, 20) << "the interact button has no caption";
    ASSERT_GE(road.seatedFrame, 0) << "the player never took the car's seat\n" << run.out;
    EXPECT_GT(road.seatedFrame, road.interactTapFrame);
    EXPECT_TRUE(road.seatedInScriptsCar);
    EXPECT_EQ(run.driveObjective, road.objectiveAfterCinematic) << "the car's handler did not set its objective";

    // The cinematic: drawn through the rig's camera for the clip's length (frames of 33 ms), the
    // camera carried from the first of its places to the last, the stick held forward ignored.
    const vector3df rig(95.0f, -8.0f, 0.0f);
    ASSERT_GE(road.cinematicCamera.size(), std::size_t(sampledata::MissionCameraRigClipMs / 33 - 2)) << run.out;
    EXPECT_LE(road.cinematicCamera.size(), std::size_t(sampledata::MissionCameraRigClipMs / 33 + 3));
    const vector3df first = road.cinematicCamera.front() - rig, last = road.cinematicCamera.back() - rig;
    EXPECT_NEAR(sampledata::MissionCameraRigKeys[0][0], first.X, 0.3f);
    EXPECT_NEAR(sampledata::MissionCameraRigKeys[0][1], first.Y, 0.3f);
    EXPECT_NEAR(sampledata::MissionCameraRigKeys[2][0], last.X, 0.3f);
    EXPECT_NEAR(sampledata::MissionCameraRigKeys[2][2], last.Z, 0.3f);
    for (std::size_t i = 1; i < road.cinematicCamera.size(); ++i)
        EXPECT_GE(road.cinematicCamera[i].X, road.cinematicCamera[i - 1].X) << "the camera went back at frame " << i;
    // On its pictures the car stays in view and passes from the right of the screen to its left.
    for (std::size_t i = 0; i < road.cinematicCar.size(); ++i) {
        EXPECT_GT(road.cinematicCar[i].pixels, 20000) << "the car out of view at cinematic frame " << i;
        if (i > 0) {
            EXPECT_LT(road.cinematicCar[i].column, road.cinematicCar[i - 1].column) << "cinematic frame " << i;
        }
    }
    EXPECT_GT(road.cinematicCar.front().column, 700.0f);
    EXPECT_LT(road.cinematicCar.back().column, 324.0f);
    EXPECT_TRUE(road.controlsOffInCinematic);
    EXPECT_LT((road.carAtCinematicEnd - road.carAtCinematicStart).getLength(), 0.05f) << "the car moved during the cinematic";
    EXPECT_LT((road.playerAtCinematicEnd - road.playerAtCinematicStart).getLength(), 0.05f)
        << "the player walked during the cinematic";
    // The driving music took over.
    EXPECT_EQ("m_mission01_drive.wav", road.musicAfterCinematic);
    EXPECT_TRUE(road.driveMusicPlaying);
    EXPECT_FALSE(road.firstMusicPlaying);

    // Driven forward (the car faces +y): a few units along the garage, still on its floor.
    const vector3df moved = road.carAfterShortDrive - road.carAtDriveStart;
    EXPECT_GT(moved.Y, 2.0f) << "the car did not drive ahead (" << moved.X << ", " << moved.Y << ", " << moved.Z << ")";
    EXPECT_LT(std::fabs(moved.X), 1.0f);
    EXPECT_GT(road.carAfterShortDrive.Z, -0.5f) << "the car fell through the garage's floor";
    EXPECT_LT(road.carAfterShortDrive.Y, 15.0f) << "the car left the garage";
    // The view is the car model's camera, which went along with the car; the player rides in it.
    EXPECT_TRUE(road.viewIsCarCamera);
    const vector3df cameraMoved = road.cameraAfterShortDrive - road.cameraAtDriveStart;
    EXPECT_NEAR(moved.Y, cameraMoved.Y, 0.5f);
    EXPECT_NEAR(moved.X, cameraMoved.X, 0.5f);
    // The player rides along (its place follows the car's camera a frame behind at most).
    const vector3df rode = road.playerAfterShortDrive - road.playerAtDriveStart;
    EXPECT_NEAR(moved.Y, rode.Y, 2.0f);
    EXPECT_NEAR(moved.X, rode.X, 0.5f);

    // On through the gate: the objective completed, the gate spent, the level ended.
    ASSERT_GE(road.gateFrame, 0) << "the car never reached the gate\n" << run.out;
    EXPECT_EQ(run.awayObjective, road.objectiveAtGate);
    EXPECT_TRUE(road.gateTriggerSpent);
    EXPECT_GT(road.carAtGate.Y, road.carAtSeat.Y + 5.0f);
    EXPECT_LT(road.carAtGate.Y, 13.0f) << "the car went through the garage's far wall";
    // Let go at the gate, the car rolls on a little and stops short of the garage's far wall
    // (y = 15), on its floor.
    EXPECT_GE(run.carAtEnd.Y, road.carAtGate.Y);
    EXPECT_LT(run.carAtEnd.Y, 13.0f) << "the car rolled through the garage's far wall";
    EXPECT_GT(run.carAtEnd.Z, -0.5f);
    EXPECT_NE(run.tops.end(), std::find(run.tops.begin(), run.tops.end(), int(GSK_END_LEVEL)))
        << "the level did not end after the gate";
    // The scout drone, sent to the gate as the cinematic started, hovers over it.
    EXPECT_TRUE(road.scoutAlive);
    EXPECT_GT(std::hypot(road.scoutAtCinematicStart.X - e2e::RoadGateX, road.scoutAtCinematicStart.Y - e2e::RoadGateY), 8.0f);
    EXPECT_LT(std::hypot(road.scoutAtGate.X - e2e::RoadGateX, road.scoutAtGate.Y - e2e::RoadGateY), 1.5f);
}

TEST_F(MissionDriveTest, BeforeTheControlRoomIsClearTheCarsButtonSeatsNobody)
{
    const SDriveRun run = Drive(false);
    EXPECT_EQ(0, run.status) << run.out;
    ASSERT_TRUE(run.inGarage);
    EXPECT_TRUE(run.atCar) << "the walk never reached the car";
    EXPECT_GE(run.road.interactTapFrame, 0) << "the car's interact button never showed";
    EXPECT_LT(run.road.seatedFrame, 0) << "seated before the room was clear";
    EXPECT_TRUE(run.road.cinematicCamera.empty()) << "the cinematic played before the room was clear";
    EXPECT_NE(run.driveObjective, run.objectiveWhileNotClear);
}

TEST_F(MissionDriveTest, ASecondDriveGivesTheSameFrames)
{
    const SDriveRun first = Drive();
    TearDown();
    SetUp();
    const SDriveRun second = Drive();
    ASSERT_GE(first.road.seatedFrame, 0) << first.out;
    EXPECT_EQ(first.road.seatedFrame, second.road.seatedFrame);
    EXPECT_EQ(first.road.gateFrame, second.road.gateFrame);
    ASSERT_EQ(first.hashes.size(), second.hashes.size());
    for (std::size_t i = 0; i < first.hashes.size(); ++i)
        ASSERT_EQ(first.hashes[i], second.hashes[i]) << "frame " << i + 1 << " differs";
    EXPECT_EQ(0, std::memcmp(&first.road.carAtGate, &second.road.carAtGate, sizeof(first.road.carAtGate)));
}

} // namespace
