// The mission's car, driven on the real program headless: PLAY, the mission loaded, the player
// sent to the garage by the level script's own teleport (the garage's spawn point, as a
// script moving the player between zones does), walked by the walk stick into the trigger
// beside the car, whose handler puts the player in the driver's seat; then the stick pushed
// forward drives the car a few units along the garage while the view, the car model's camera,
// goes with it. A second run gives the same frames.
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/menus/MenuManager.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/script/CLuaScriptManager.h"
#include "platform/Rand.h"
#include "tests/e2e/MissionSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using vantry::core::vector3df;

// The walk stick's centre on the 1024 x 600 screen of the default layout.
constexpr int DriveStickX = 116;
constexpr int DriveStickY = 483;
// The garage's trigger beside the car and the car's id, as the mission's level file places them.
constexpr float DriveTriggerX = 92.0f;
constexpr float DriveTriggerY = -8.0f;
constexpr int DriveCarId = 701;
// Frames the stick is held forward while driving.
constexpr int DriveFrames = 15;

struct SDriveRun
{
    int status = -1;
    std::string out;
    std::vector<std::uint64_t> hashes;
    bool teleported = false;
    bool inGarage = false;       // the player stood in the garage after the script's teleport
    int enteredAtFrame = -1;     // the frame the car mode took over (-1: never)
    bool carIsTheScriptsCar = false;
    bool viewIsCarCamera = false;  // the scene drew through the car model's camera while driving
    vector3df carBefore, carAfter;
    vector3df cameraBefore, cameraAfter;
    vector3df playerBefore, playerAfter;
    int objective = -1;
    int driveObjective = -1;
};

class MissionDriveTest : public e2e::CRunFolderTest
{
protected:
    SDriveRun Drive()
    {
        SDriveRun run;
        int splashFrames = 0;
        int menuFrames = 0;
        int loadingFrames = 0;
        int inGameFrames = 0;
        bool pressedPlay = false;
        // 0 settling, 1 walking to the car's trigger, 2 seated, 3 driving, 4 done.
        int phase = 0;
        int phaseStart = 0;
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
            if (frame > 1500) {
                platform::ScriptExit();
                return;
            }
            CMenuManager* menus = CMenuManager::Singleton;
            const int top = e2e::TopKind();
            if (Application::GetInstance()->CurrentState() != nullptr) {
                if (Application::GetInstance()->CurrentState()->isKindOf(GSK_LOADING)) {
                    if (++loadingFrames % 8 == 0)
                        e2e::Finger(platform::SScriptStep::Tap, 512, 300);
                    return;
                }
            }
            if (top == GSK_SPLASH && ++splashFrames == 3)
                e2e::Finger(platform::SScriptStep::Tap, 512, 300);
            if (top == GSK_MENU && !pressedPlay && menus && menus->GetTopScreenId() == sampledata::MainScreenId &&
                ++menuFrames == 10) {
                pressedPlay = true;
                e2e::Finger(platform::SScriptStep::Tap, sampledata::PlayButton.x, sampledata::PlayButton.y);
            }
            CLevel* level = CLevel::GetLevel();
            if (level == nullptr || Application::GetInstance()->CurrentState() == nullptr ||
                !Application::GetInstance()->CurrentState()->isKindOf(GSK_INGAME) || level->GetPlayer() == nullptr)
                return;
            ++inGameFrames;
            CGameObject* player = level->GetPlayer();
            auto* carMode = static_cast<CPlayerCarComponent*>(player->GetComponent(CPlayerCarComponent::TYPE));
            if (phase == 0 && inGameFrames == 20 && CLuaScriptManager::Singleton != nullptr) {
                // The level script's teleport to the garage's spawn point.
                const char* chunk = "TeleportPlayerToZone(102)";
                run.teleported =
                    CLuaScriptManager::Singleton->LoadFromBuffer(chunk, int(std::strlen(chunk)), "drive", true) == 0;
            }
            if (phase == 0 && inGameFrames == 25) {
                run.inGarage = player->GetPosition().X > 80.0f;
                e2e::Finger(platform::SScriptStep::Touch, DriveStickX, DriveStickY);
                phase = 1;
                phaseStart = inGameFrames;
            }
            if (phase == 1 && inGameFrames > phaseStart) {
                if (carMode != nullptr && carMode->IsEnabled()) {
                    e2e::Finger(platform::SScriptStep::Release, DriveStickX, DriveStickY);
                    run.enteredAtFrame = frame;
                    run.carIsTheScriptsCar = carMode->GetCarObject() != nullptr &&
                                             carMode->GetCarObject()->GetID() == DriveCarId;
                    phase = 2;
                    phaseStart = inGameFrames;
                } else if (inGameFrames < phaseStart + 200) {
                    // The stick leans toward the trigger: up walks ahead, right strafes right.
                    const vector3df& p = player->GetPosition();
                    const float dx = DriveTriggerX - p.X;
                    const float dy = DriveTriggerY - p.Y;
                    const float length = std::sqrt(dx * dx + dy * dy);
                    const float yaw = player->GetRotation().Z * 3.14159265f / 180.0f;
                    const float right = (dx * std::cos(yaw) + dy * std::sin(yaw)) / std::max(length, 0.001f);
                    const float ahead = (-dx * std::sin(yaw) + dy * std::cos(yaw)) / std::max(length, 0.001f);
                    e2e::Finger(platform::SScriptStep::Move, DriveStickX + int(std::lround(50.0f * right)),
                                DriveStickY - int(std::lround(50.0f * ahead)));
                }
            }
            CGameObject* car = carMode != nullptr ? carMode->GetCarObject() : nullptr;
            vantry::scene::ICameraSceneNode* carCamera = carMode != nullptr ? carMode->GetCarCamera() : nullptr;
            if (phase == 2 && inGameFrames == phaseStart + 10 && car != nullptr) {
                // Seated and settled: the car where it stands, then the stick pushed forward.
                run.carBefore = car->GetPosition();
                run.playerBefore = player->GetPosition();
                if (carCamera != nullptr)
                    run.cameraBefore = carCamera->getAbsolutePosition();
                e2e::Finger(platform::SScriptStep::Touch, DriveStickX, DriveStickY);
                phase = 3;
                phaseStart = inGameFrames;
            }
            if (phase == 3 && inGameFrames > phaseStart) {
                if (inGameFrames < phaseStart + DriveFrames) {
                    e2e::Finger(platform::SScriptStep::Move, DriveStickX, DriveStickY - 60);
                } else {
                    e2e::Finger(platform::SScriptStep::Release, DriveStickX, DriveStickY - 60);
                    run.carAfter = car != nullptr ? car->GetPosition() : vector3df();
                    if (carCamera != nullptr)
                        run.cameraAfter = carCamera->getAbsolutePosition();
                    run.playerAfter = player->GetPosition();
                    run.viewIsCarCamera = carCamera != nullptr && level->GetSceneManager() != nullptr &&
                                          level->GetSceneManager()->getActiveCamera() == carCamera;
                    run.objective = level->m_objectiveStringId;
                    run.driveObjective = Application::GetInstance()->GetStringIdFromName("STR_MISSION01_OBJ_DRIVE");
                    phase = 4;
                    phaseStart = inGameFrames;
                }
            }
            if (phase == 4 && inGameFrames == phaseStart + 3)
                platform::ScriptExit();
        };
        run.status = PlayGame(options, run.out);
        return run;
    }
};

TEST_F(MissionDriveTest, TheGaragesTriggerSeatsThePlayerAndTheStickDrivesTheCar)
{
    const SDriveRun run = Drive();
    EXPECT_EQ(0, run.status) << run.out;
    ASSERT_TRUE(run.teleported) << run.out;
    ASSERT_TRUE(run.inGarage) << "the script's teleport did not reach the garage";
    ASSERT_GE(run.enteredAtFrame, 0) << "the player never took the car's seat\n" << run.out;
    EXPECT_TRUE(run.carIsTheScriptsCar);
    EXPECT_EQ(run.driveObjective, run.objective) << "the car's handler did not set its objective";
    // Driven forward (the car faces +y): a few units along the garage, still on its floor.
    const vector3df moved = run.carAfter - run.carBefore;
    EXPECT_GT(moved.Y, 2.0f) << "the car did not drive ahead (" << moved.X << ", " << moved.Y << ", " << moved.Z << ")";
    EXPECT_LT(std::fabs(moved.X), 1.0f);
    EXPECT_GT(run.carAfter.Z, -0.5f) << "the car fell through the garage's floor";
    EXPECT_LT(run.carAfter.Y, 15.0f) << "the car left the garage";
    // The view is the car model's camera, which went along with the car; the player rides in it.
    EXPECT_TRUE(run.viewIsCarCamera);
    const vector3df cameraMoved = run.cameraAfter - run.cameraBefore;
    EXPECT_NEAR(moved.Y, cameraMoved.Y, 0.5f);
    EXPECT_NEAR(moved.X, cameraMoved.X, 0.5f);
    // The player rides along (its place follows the car's camera a frame behind at most).
    const vector3df rode = run.playerAfter - run.playerBefore;
    EXPECT_NEAR(moved.Y, rode.Y, 2.0f);
    EXPECT_NEAR(moved.X, rode.X, 0.5f);
}

TEST_F(MissionDriveTest, ASecondDriveGivesTheSameFrames)
{
    const SDriveRun first = Drive();
    TearDown();
    SetUp();
    const SDriveRun second = Drive();
    ASSERT_GE(first.enteredAtFrame, 0) << first.out;
    EXPECT_EQ(first.enteredAtFrame, second.enteredAtFrame);
    ASSERT_EQ(first.hashes.size(), second.hashes.size());
    for (std::size_t i = 0; i < first.hashes.size(); ++i)
        ASSERT_EQ(first.hashes[i], second.hashes[i]) << "frame " << i + 1 << " differs";
    EXPECT_EQ(0, std::memcmp(&first.carAfter, &second.carAfter, sizeof(first.carAfter)));
}

} // namespace
