// The mission of the sample set played from the main menu, headless, on the real program: PLAY,
// the loading screen (its bar advancing over the mission's loading picture), the level built
// from the mission's level file and the objects library (rooms, doorways, the shut door, the
// start and checkpoint spawn points, the player on its start point, the camera, the armoury's
// trigger, the control room's walkable grid), the in-game frame seen through the game camera
// (the start room's walls drawn), the player walked by the walk stick into the start room's end
// wall, which stops it, then through the doorways (taking the rifle on the way, crossing the
// checkpoint's trigger) into the armoury's trigger and on into the shut door, which stops it
// until the level script (objective set on entry; the trigger starting the door handler) takes
// the door away after its wait; the walk into the control room where the drone and the two
// soldiers shoot the player until it dies, the death screen's restart, the player back on the
// checkpoint, the walk in again, the drone and the soldiers (who take the crates' cover and
// stand up to shoot) shot down by FIRE held and dragged to aim, then tapped; the rounds and the
// health pack past them taken; the walk on into the garage, the car's seat, the garage's short
// cinematic (its camera's sweep probed on the frames, the stick held and ignored), the drive by
// the stick through the gate, which completes the objective and ends the level; the
// end-of-level screen and back to the main menu. The top state of every frame and a hash of
// every frame's pixels are recorded; a second run gives the same. The mission's level file
// damaged in turn: a message and the menus again, never a crash.
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/app/CStrings.h"
#include "game/collision/CNavMesh.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CButtonHudSweep.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CLevelsManager.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/menus/MenuManager.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/StateKinds.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "platform/Rand.h"
#include "tests/e2e/MissionRoad.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/support/ScreenProjection.h"
#include "tools/levelfile/lib/LevelSource.h"
#include "tools/levelfile/lib/LevelWriter.h"
#include "tools/ova/lib/OvaWriter.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SampleData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The weapons the HUD's weapon selector offers (-1 without the on-foot interface).
int MissionSelectorWeapons(const CLevel& level)
{
    const CLevelInterfaceNormal* normal = level.GetInterfaces() != nullptr ? level.GetInterfaces()->Normal() : nullptr;
    return normal != nullptr && normal->GetWeaponSelector() != nullptr ? normal->GetWeaponSelector()->GetFramesCount() : -1;
}

typedef std::vector<unsigned char> Bytes;

using e2e::MissionRespawnKind;
using e2e::MissionDoorId;
using e2e::MissionTopKind;

// The frame's pixels hashed (0: no picture).
std::uint64_t MissionFrameHash()
{
    return e2e::FrameHash();
}

// The mission's description, as the sample set read it.
levelfile::SLevelSource MissionSource()
{
    std::ifstream in(e2e::SourceDataDir() + "/levels/mission01.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    levelfile::SLevelSource source;
    levelfile::SSourceError error;
    EXPECT_TRUE(levelfile::ReadLevelSource(text.str(), source, error, &sampledata::SampleTemplateRecordTypes()))
        << error.Describe();
    return source;
}

// Pixels of the loading bar's segments on the bar's middle row (orange on the dark frame).
int LoadingBarPixels(const e2e::SPicture& picture)
{
    int n = 0;
    for (int x = (1024 - 372) / 2; x < (1024 + 372) / 2; ++x) {
        const auto c = picture.At(x, 600 - 50 + 8);
        n += c[0] > 180 && c[1] > 70 && c[1] < 200 && c[2] < 100;
    }
    return n;
}

// The loading screen's texts over its dark picture: white glyph pixels and their black shadows
// (the picture holds no pure black) in a box of the screen.
struct SLoadingText
{
    int white = 0;
    int black = 0;
};
SLoadingText LoadingTextPixels(const e2e::SPicture& picture, int x0, int y0, int x1, int y1)
{
    SLoadingText n;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto c = picture.At(x, y);
            n.white += c[0] > 200 && c[1] > 200 && c[2] > 200;
            n.black += c[0] < 8 && c[1] < 8 && c[2] < 8;
        }
    return n;
}

// The walk stick's centre on a 1024 x 600 screen (bottom left).
constexpr struct
{
    int x, y;
} MissionStick = {116, 483};

// What one run saw.
struct SMissionRun
{
    std::vector<int> tops;              // the top state of every frame
    std::vector<int> frameCaps;         // the frame rate the loop held each frame to
    std::vector<std::uint64_t> hashes;  // every frame's pixels
    std::vector<std::string> loadingShots;
    int status = -1;
    std::string out;
    int frames = 0;
    // The level as it stood at its first in-game frame.
    int zones = -1;
    int portals = 0;
    bool doorShutAtStart = false;
    bool startPointInRoom1 = false;
    bool checkpointInRoom2 = false;
    bool playerMade = false;
    bool cameraMade = false;
    bool playerAlive = false;
    bool cameraHasNode = false;  // the camera node of its model, built through the model database
    bool cameraActive = false;   // the scene draws through the game camera's node
    bool triggerPlaced = false;
    bool startRoomRuns = false;  // the start room's objects run, the armoury's not yet
    bool floorHolds = false;
    vantry::core::vector3df controlRoomCorner{-1000.0f, -1000.0f, -1000.0f};
    float playerRestZ = -1000.0f;  // the player's height 20 frames in, standing on the floor
    float lowestWalkZ = 1000.0f;   // the player's lowest height on its walk by touch
    int walkEndRoom = -1;          // the room the player stands in when it lets go of the stick
    // Walls that hold: the player's least x walking into the start room's end wall (at x 0), its
    // greatest x and its room pushing into the control room's shut door (at x 60), for how many
    // frames it pushed, and the door's panel there while shut and gone once the door opened.
    float wallStopX = 1000.0f;
    float doorStopX = -1000.0f;
    int doorStopRoom = -1;
    int pushedDoorFrames = -1;
    bool doorPanelShut = false;
    bool doorPanelGone = false;
    int objectiveAtStart = -1;
    int statusAtStart = -1;
    int panelTextAtStart = -1;  // the text the OBJECTIVES page shows as the briefing
    std::string musicAtStart;
    bool musicPlaying = false;
    // Milliseconds of level time when the door opened and the objectives changed (-1: never).
    int doorOpenedMs = -1;
    int handlerStartedMs = -1;
    std::vector<int> objectives;
    // The status line's text on each frame of the level, without repeats.
    std::vector<int> statuses;
    std::map<std::string, Bytes> saves;
    // The player's weapons: the rifle owned at the first in-game frame, and when the player's
    // walk passed the rifle's pick-up (-1: never).
    bool rifleOwnedAtStart = true;
    bool pistolOwnedAtStart = false;
    int rifleTakenAtX = -1;
    int rifleRoundsWhenTaken = -1;
    bool riflePickUpGone = false;
    // The HUD's weapon selector: its weapons at the first in-game frame and as the rifle is taken.
    int selectorWeaponsAtStart = -1;
    int selectorWeaponsWithRifle = -1;
    // The drone's fire: when the player was first hurt (ms of level time) and its lowest health.
    int hurtAtMs = -1;
    float lowestHealth = 1000.0f;
    // Back at the checkpoint after the death.
    float respawnX = -1000.0f, respawnY = -1000.0f, respawnYaw = -1000.0f;
    int respawnRoom = -1;
    float respawnHealth = -1.0f;
    bool respawnAlive = false;
    // The fight: the FIRE button found, the drone's lowest health, the frame it went down.
    bool fireButtonFound = false;
    float lowestDroneHealth = 1000.0f;
    int droneDownFrame = -1;
    // The soldiers: how many the room held, their lowest health, the frames they went down
    // (frames of the fight), and the room clear; how many frames a soldier spent in a crate's
    // cover under the player's fire, whether it crouched there and had been hit; where a soldier
    // in the sights stood in the picture taken then ("soldier.png"): its column, and the rows of
    // a standing head's top and a crate's top over it.
    int soldiersFound = 0;  // a bit for each soldier found
    int soldiersNoticedMs = -1;  // ms of level time when a soldier first took the player as target
    float lowestSoldierHealth[2] = {1000.0f, 1000.0f};
    int soldierDownFrames[2] = {-1, -1};
    // Each soldier two seconds (40 level frames) after it went down: how high its head and its
    // rifle's muzzle stood over its feet, whether it was drawn, and the state its legs played.
    int soldierDeadSince[2] = {-1, -1};
    float downHeadHeight[2] = {-1.0f, -1.0f};
    float downMuzzleHeight[2] = {-1.0f, -1.0f};
    bool downVisible[2] = {false, false};
    bool downInDeathState[2] = {false, false};
    int roomClearFrame = -1;
    int coverFrames = 0;
    bool crouchedInCover = false;
    bool coverShotAt = false;
    bool soldierShot = false;
    int soldierShotId = 0;
    bool soldierHitPlayer = false;
    int soldierShotX = -1, soldierShotTop = -1, soldierShotBottom = -1;
    // The rounds and the health pack past the drone: before and after walking over them.
    float healthBeforePickUps = -1.0f, healthAfterPickUps = -1.0f;
    int pistolRoundsBeforePickUps = -1, pistolRoundsAfterPickUps = -1;
    int pickUpsGone = 0;
    // The road through the garage after the fight: the seat, the cinematic and the drive.
    e2e::SRoadRun road;
    // The string ids of the level's texts in the table the game read.
    std::map<std::string, int> textIds;
    // The level lists at the main menu: file names, campaign then matches.
    std::vector<std::string> campaign;
    std::vector<std::string> matches;
};

// Where the crates' cover points stand (each crate's four sides), from the mission's source.
std::vector<vantry::core::vector3df> MissionCoverPoints(const levelfile::SLevelSource& source)
{
    std::vector<vantry::core::vector3df> points;
    for (const levelfile::SItem& item : source.level.items)
        for (const levelfile::SRecord& record : item.zone.block) {
            if (!item.isZone || record.type != sampledata::MissionCrateTemplate)
                continue;
            CMemoryStream in(const_cast<unsigned char*>(record.payload.data()), unsigned(record.payload.size()), false);
            CComponentBase base;
            if (!base.Load(&in))
                continue;
            const float* c = base.m_position;
            const float dx = sampledata::MissionCrateSize[0] / 2 + sampledata::MissionCrateCoverMargin;
            const float dy = sampledata::MissionCrateSize[1] / 2 + sampledata::MissionCrateCoverMargin;
            points.emplace_back(c[0] + dx, c[1], c[2]);
            points.emplace_back(c[0], c[1] + dy, c[2]);
            points.emplace_back(c[0] - dx, c[1], c[2]);
            points.emplace_back(c[0], c[1] - dy, c[2]);
        }
    return points;
}

// Every in-game frame: two seconds after a soldier went down, how its body lies.
void WatchTheFallen(CLevel& level, int inGameFrame, SMissionRun& run)
{
    for (int i = 0; i < 2; ++i) {
        CGameObject* soldier = level.FindObjectInRooms(e2e::MissionSoldierIds[i]);
        if (soldier == nullptr || !soldier->IsDead())
            continue;
        if (run.soldierDeadSince[i] < 0)
            run.soldierDeadSince[i] = inGameFrame;
        if (inGameFrame != run.soldierDeadSince[i] + 40)
            continue;
        vantry::scene::ISceneNode* node = soldier->GetSceneNode();
        vantry::scene::ISceneNode* head = node ? node->getSceneNodeFromName("head") : nullptr;
        vantry::scene::ISceneNode* hand = node ? node->getSceneNodeFromName("rightHand") : nullptr;
        const float feet = soldier->GetPosition().Z;
        if (head != nullptr)
            run.downHeadHeight[i] = head->getAbsolutePosition().Z - feet;
        if (hand != nullptr)
            run.downMuzzleHeight[i] = hand->getAbsolutePosition().Z - feet;
        run.downVisible[i] = soldier->IsVisible() && node != nullptr && node->isVisible();
        const auto* body = static_cast<const CNPCComponent*>(soldier->GetComponent(CNPCComponent::TYPE));
        const auto* states = static_cast<const CStatesSetComponent*>(soldier->GetComponent(CStatesSetComponent::TYPE));
        run.downInDeathState[i] = body != nullptr && states != nullptr && body->GetStates().death >= 0 &&
                                  states->GetCurrentStateIdxOnSlot(0) == body->GetStates().death;
    }
}

// One frame of the fight, with what the run records of it: the enemies' lowest health and the
// frames they went down, a soldier found in its cover (crouched at a crate's cover point) while
// the player shoots, and a picture of a soldier in the sights.
void MissionFight(CLevel& level, CGameObject& player, int frame, e2e::SRoomFight& fight, SMissionRun& run,
                  const std::vector<vantry::core::vector3df>& covers)
{
    if (CGameObject* drone = level.FindObjectInRooms(e2e::MissionDroneId)) {
        if (!drone->IsDead())
            run.lowestDroneHealth = std::min(run.lowestDroneHealth, drone->GetHealth());
        else if (run.droneDownFrame < 0)
            run.droneDownFrame = frame;
    }
    for (int i = 0; i < 2; ++i) {
        CGameObject* soldier = level.FindObjectInRooms(e2e::MissionSoldierIds[i]);
        if (soldier == nullptr)
            continue;
        run.soldiersFound |= 1 << i;
        if (soldier->IsDead()) {
            if (run.soldierDownFrames[i] < 0)
                run.soldierDownFrames[i] = frame;
            continue;
        }
        run.lowestSoldierHealth[i] = std::min(run.lowestSoldierHealth[i], soldier->GetHealth());
        const auto* body = static_cast<const CNPCComponent*>(soldier->GetComponent(CNPCComponent::TYPE));
        if (body == nullptr || !body->IsInCover())
            continue;
        for (const vantry::core::vector3df& point : covers) {
            const float dx = soldier->GetPosition().X - point.X, dy = soldier->GetPosition().Y - point.Y;
            if (dx * dx + dy * dy < 0.3f * 0.3f) {
                ++run.coverFrames;
                run.crouchedInCover = run.crouchedInCover || body->IsCrouched();
                run.coverShotAt = run.coverShotAt || soldier->GetHealth() < sampledata::MissionSoldierHealth;
            }
        }
    }
    const bool clear = e2e::RoomFightStep(level, player, frame, fight);
    if (clear && run.roomClearFrame < 0)
        run.roomClearFrame = frame;
    run.fireButtonFound = run.fireButtonFound || fight.centreX != 0;
    // The first frame a soldier is in the sights, the view still: its picture is taken of the
    // next frame, and where the soldier stands and how high a body reaches over it (a crate's
    // top to a standing head's) is measured then, through the camera as it drew that frame.
    CGameCamera* camera = level.GetCamera();
    if (run.soldierShotId != 0 && run.soldierShotX < 0) {
        CGameObject* soldier = level.FindObjectInRooms(run.soldierShotId);
        int x = 0, top = 0, bottom = 0;
        const vantry::core::vector3df at = soldier ? soldier->GetPosition() : vantry::core::vector3df();
        if (soldier != nullptr && camera != nullptr && camera->GetCamera() &&
            testsupport::ProjectToPicture(camera->GetCamera(), at + vantry::core::vector3df(0, 0, 2.0f), x, top) &&
            testsupport::ProjectToPicture(camera->GetCamera(), at + vantry::core::vector3df(0, 0, 0.9f), x, bottom)) {
            run.soldierShotX = x;
            run.soldierShotTop = top;
            run.soldierShotBottom = bottom;
        }
        return;
    }
    CGameObject* target = fight.target != 0 && fight.target != e2e::MissionDroneId ? level.FindObjectInRooms(fight.target)
                                                                                    : nullptr;
    if (run.soldierShotId == 0 && target != nullptr &&
        std::fabs(e2e::YawTowards(player.GetPosition(), target->GetPosition()) - player.GetRotation().Z) < 1.0f) {
        run.soldierShotId = target->GetID();
        run.soldierShot = true;
    }
}

// Every file of the run folder's save folder, by name.
std::map<std::string, Bytes> MissionSaves(const std::string& folder)
{
    std::map<std::string, Bytes> files;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return files;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::ifstream in(folder + "/" + name, std::ios::binary);
        files[name] = Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    closedir(dir);
    return files;
}

class MissionTest : public e2e::CRunFolderTest
{
protected:
    // Plays from the boot: splash tapped away, PLAY, the loading screen tapped on when ready,
    // the level left to its script, the end-of-level screen's MENU button, then exit at the
    // main menu. `damaged`: the run only expects the menus back after the loading.
    // The first whole run of this process from nothing saved is kept with the saves it left (see
    // FirstRun).
    SMissionRun Play(bool damaged = false)
    {
        const bool fromNothing = MissionSaves(m_root + "/data").empty();
        SMissionRun run;
        int splashFrames = 0;
        int menuVisits = 0;
        int menuFrames = 0;
        int loadingFrames = 0;
        int inGameFrames = 0;
        int endFrames = 0;
        bool pressedPlay = false;
        bool released = false;  // the walk stick let go in the armoury's trigger
        int releasedAt = 0;
        bool pushingDoor = false;  // the stick pushed again, into the shut door
        // After the door: 1 walking into the control room, 2 under the drone's fire, 3 dead,
        // 4 back at the checkpoint and walking in again, 5 fighting the drone.
        int phase = 0;
        int phaseStart = 0;
        int deadFrames = 0;
        float lastHealth = 0.0f;
        e2e::SRoomFight fight;
        e2e::CRoadByTouch road;
        bool garageShot = false, driveShot = false;
        bool exiting = false;
        const levelfile::SLevelSource source = MissionSource();
        const std::vector<vantry::core::vector3df> covers = MissionCoverPoints(source);
        // Each run starts from the randomness a fresh program has: the game's seed (the drone's
        // wander and bursts draw from it) is the clock's time at start-up, which starts at 0 as
        // a script's stepped clock does.
        e2e::RealMicros() = 0;
        platform::SRand(1);
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            run.frames = frame;
            e2e::RealMicros() += 33000;
            const int top = MissionTopKind();
            const bool newTop = run.tops.empty() || run.tops.back() != top;
            if (newTop)
                menuFrames = 0;
            run.tops.push_back(top);
            run.frameCaps.push_back(Application::GetInstance()->m_targetFPS);
            // The frame in which the top state changes is not drawn by the new state (the
            // program skips drawing when the stack changed under its update): what it shows is
            // whatever an earlier frame left in the buffers, so it has no picture to compare.
            run.hashes.push_back(newTop ? 0 : MissionFrameHash());
            CMenuManager* menus = CMenuManager::Singleton;
            if (top == GSK_SPLASH && ++splashFrames == 3)
                ShotThenTap("splash.png", 512, 300);
            if (top == GSK_MENU && menus && menus->GetTopScreenId() == sampledata::MainScreenId &&
                ++menuFrames == 10) {
                ++menuVisits;
                if (!pressedPlay && CLevelsManager::Singleton) {
                    for (const auto& info : CLevelsManager::Singleton->m_levels)
                        run.campaign.push_back(info.fileName);
                    for (const auto& info : CLevelsManager::Singleton->m_mpLevels)
                        run.matches.push_back(info.fileName);
                }
                if (!pressedPlay) {
                    pressedPlay = true;
                    ShotThenTap("menu.png", sampledata::PlayButton.x, sampledata::PlayButton.y);
                } else if (!exiting) {
                    exiting = true;
                    ShotThenTap("menu_again.png", -1, -1);
                    platform::SScriptStep exit;
                    exit.Kind = platform::SScriptStep::Exit;
                    exit.Frame = platform::ScriptFrame() + 2;
                    platform::AddScriptStep(exit);
                }
            }
            if (top == GSK_LOADING) {
                // A picture of every loading frame; a tap once the bar has had time to fill.
                const std::string name = "loading" + std::to_string(loadingFrames) + ".png";
                ++loadingFrames;
                ShotThenTap(name, loadingFrames % 8 == 0 ? 512 : -1, 300);
                run.loadingShots.push_back(name);
            }
            CLevel* level = CLevel::GetLevel();
            if (top == GSK_INGAME && level != nullptr) {
                if (inGameFrames++ == 0)
                    FirstLevelFrame(run, *level, source);
                CZonePortal* door = level->GetZonesManager()->FindPortal(3);
                if (run.doorOpenedMs < 0 && door != nullptr && door->m_enabled)
                    run.doorOpenedMs = int(level->m_elapsedTime);
                // When a soldier first has the player as its target (ms of level time).
                for (int id : e2e::MissionSoldierIds) {
                    CGameObject* soldier = run.soldiersNoticedMs < 0 ? level->FindObjectInRooms(id) : nullptr;
                    const auto* body =
                        soldier ? static_cast<const CNPCComponent*>(soldier->GetComponent(CNPCComponent::TYPE)) : nullptr;
                    if (body != nullptr && body->GetCurrentTarget() != nullptr &&
                        body->GetCurrentTarget() == level->GetPlayer())
                        run.soldiersNoticedMs = int(level->m_elapsedTime);
                }
                if (run.objectives.empty() || run.objectives.back() != level->m_objectiveStringId)
                    run.objectives.push_back(level->m_objectiveStringId);
                if (run.statuses.empty() || run.statuses.back() != level->m_statusStringId)
                    run.statuses.push_back(level->m_statusStringId);
                WatchTheFallen(*level, inGameFrames, run);
                if (inGameFrames == 20) {
                    ShotThenTap("ingame.png", -1, -1);
                    if (level->GetPlayer())
                        run.playerRestZ = level->GetPlayer()->GetPosition().Z;
                }
                if (CGameObject* player = level->GetPlayer()) {
                    // First the walk stick (bottom left) pulled back for most of a second: the
                    // player, facing the way on (+x) as the level starts it, backs into the start
                    // room's end wall, which stops it.
                    if (inGameFrames == 30)
                        e2e::Finger(platform::SScriptStep::Touch, MissionStick.x, MissionStick.y);
                    if (inGameFrames > 30 && inGameFrames <= 34)
                        e2e::Finger(platform::SScriptStep::Move, MissionStick.x, MissionStick.y + 15 * (inGameFrames - 30));
                    if (inGameFrames > 34 && inGameFrames <= 60)
                        run.wallStopX = std::min(run.wallStopX, player->GetPosition().X);
                    if (inGameFrames == 60)
                        e2e::Finger(platform::SScriptStep::Release, MissionStick.x, MissionStick.y + 60);
                    // Then pushed forward: the player walks ahead along +x through the rooms
                    // into the armoury's trigger, and lets go there.
                    if (inGameFrames == 62)
                        e2e::Finger(platform::SScriptStep::Touch, MissionStick.x, MissionStick.y);
                    if (inGameFrames > 62 && inGameFrames <= 66)
                        e2e::Finger(platform::SScriptStep::Move, MissionStick.x, MissionStick.y - 15 * (inGameFrames - 62));
                    if (inGameFrames > 66 && !released && player->GetPosition().X >= 56.0f) {
                        released = true;
                        releasedAt = inGameFrames;
                        run.walkEndRoom = player->GetZone() ? player->GetZone()->m_id : -1;
                        e2e::Finger(platform::SScriptStep::Release, MissionStick.x, MissionStick.y - 60);
                    }
                    // On into the shut door, pushing until the script opens it: the door stops
                    // the player in the armoury.
                    if (released && releasedAt > 0 && inGameFrames == releasedAt + 2 && door != nullptr && !door->m_enabled) {
                        pushingDoor = true;
                        e2e::Finger(platform::SScriptStep::Touch, MissionStick.x, MissionStick.y);
                    }
                    if (pushingDoor && inGameFrames > releasedAt + 2 && inGameFrames <= releasedAt + 6)
                        e2e::Finger(platform::SScriptStep::Move, MissionStick.x, MissionStick.y - 15 * (inGameFrames - releasedAt - 2));
                    if (pushingDoor && door != nullptr && !door->m_enabled) {
                        run.doorStopX = std::max(run.doorStopX, player->GetPosition().X);
                        run.doorStopRoom = player->GetZone() ? player->GetZone()->m_id : -1;
                        if (CGameObject* panel = level->FindObjectInRooms(MissionDoorId))
                            run.doorPanelShut = panel->IsEnabled();
                    }
                    if (pushingDoor && door != nullptr && door->m_enabled) {
                        pushingDoor = false;
                        run.pushedDoorFrames = inGameFrames - releasedAt - 2;
                        CGameObject* panel = level->FindObjectInRooms(MissionDoorId);
                        run.doorPanelGone = panel == nullptr || !panel->IsEnabled();
                        e2e::Finger(platform::SScriptStep::Release, MissionStick.x, MissionStick.y - 60);
                    }
                    // Once the door is open, the stick again: into the control room, where the
                    // drone sees the player and fires; the player stands until it dies.
                    if (released && phase == 0 && run.doorOpenedMs >= 0 && level->m_elapsedTime >= run.doorOpenedMs + 300) {
                        phase = 1;
                        phaseStart = inGameFrames;
                        e2e::Finger(platform::SScriptStep::Touch, MissionStick.x, MissionStick.y);
                    }
                    if ((phase == 1 || phase == 4 || phase == 7) && inGameFrames > phaseStart && inGameFrames <= phaseStart + 4)
                        e2e::Finger(platform::SScriptStep::Move, MissionStick.x, MissionStick.y - 15 * (inGameFrames - phaseStart));
                    if ((phase == 1 || phase == 7) && inGameFrames > phaseStart + 4 && player->GetPosition().X >= 64.0f) {
                        e2e::Finger(platform::SScriptStep::Release, MissionStick.x, MissionStick.y - 60);
                        phase = phase == 1 ? 2 : 5;
                        phaseStart = inGameFrames;
                    }
                    // Back from the checkpoint the door is shut again: to the armoury's trigger,
                    // and in once the script has opened it.
                    if (phase == 4 && inGameFrames > phaseStart + 4 && player->GetPosition().X >= 56.0f) {
                        e2e::Finger(platform::SScriptStep::Release, MissionStick.x, MissionStick.y - 60);
                        phase = 6;
                    }
                    if (phase == 6 && door != nullptr && door->m_enabled) {
                        phase = 7;
                        phaseStart = inGameFrames;
                        e2e::Finger(platform::SScriptStep::Touch, MissionStick.x, MissionStick.y);
                    }
                    // A loss of health that is no multiple of the drone's shot holds a soldier's shot
                    // (unless the health ran out).
                    if (player->GetHealth() < lastHealth && player->GetHealth() > 0.0f &&
                        int(std::lround(lastHealth - player->GetHealth())) %
                                int(std::lround(sampledata::MissionDroneShotDamage)) != 0)
                        run.soldierHitPlayer = true;
                    lastHealth = player->GetHealth();
                    if (phase == 2) {
                        run.lowestHealth = std::min(run.lowestHealth, player->GetHealth());
                        if (run.hurtAtMs < 0 && player->GetHealth() < player->GetMaxHealth())
                            run.hurtAtMs = int(level->m_elapsedTime);
                    }
                    if (phase == 3) {
                        // The first frame back from the checkpoint: where and how the player stands.
                        phase = 4;
                        phaseStart = inGameFrames + 10;
                        run.respawnX = player->GetPosition().X;
                        run.respawnY = player->GetPosition().Y;
                        run.respawnYaw = player->GetRotation().Z;
                        run.respawnRoom = player->GetZone() ? player->GetZone()->m_id : -1;
                        run.respawnHealth = player->GetHealth();
                        run.respawnAlive = !player->IsDead();
                    }
                    // The fight: a finger on the FIRE button, held, dragged to turn the view
                    // onto the nearest enemy standing (a finger dragged on FIRE also looks),
                    // until the drone and both soldiers are down.
                    if (phase == 5) {
                        const bool wasShot = run.soldierShot;
                        MissionFight(*level, *player, inGameFrames - phaseStart, fight, run, covers);
                        if (!wasShot && run.soldierShot)
                            ShotThenTap("soldier.png", -1, -1);
                        if (run.roomClearFrame >= 0) {
                            // The room clear: a moment for the shots still flying, then on along
                            // the room over the rounds and the health pack.
                            phase = 8;
                            phaseStart = inGameFrames + 12;
                        }
                    }
                    if (phase == 8 && inGameFrames == phaseStart) {
                        run.healthBeforePickUps = player->GetHealth();
                        if (CWeaponManager* w = CWeaponManager::GetInstance())
                            if (CWeaponComponent* pistol = w->GetWeapon(w->GetWeaponIndexById(sampledata::MissionPistol)))
                                run.pistolRoundsBeforePickUps = pistol->GetReserveAmmo(0);
                    }
                    if (phase == 8 && inGameFrames == phaseStart)
                        e2e::Finger(platform::SScriptStep::Touch, MissionStick.x, MissionStick.y);
                    if (phase == 8 && inGameFrames > phaseStart && inGameFrames <= phaseStart + 4) {
                        // The player faces the drone: the stick leans so that the walk goes along +x
                        // (right of the stick strafes, up walks forward).
                        const float yaw = player->GetRotation().Z * 3.14159265f / 180.0f;
                        const float reach = 15.0f * float(inGameFrames - phaseStart);
                        e2e::Finger(platform::SScriptStep::Move, MissionStick.x + int(std::lround(reach * std::cos(yaw))),
                                      MissionStick.y + int(std::lround(reach * std::sin(yaw))));
                    }
                    if (phase == 8 && inGameFrames > phaseStart + 4 && player->GetPosition().X >= 72.5f) {
                        e2e::Finger(platform::SScriptStep::Release, MissionStick.x + 60, MissionStick.y);
                        phase = 9;
                        run.healthAfterPickUps = player->GetHealth();
                        if (CWeaponManager* w = CWeaponManager::GetInstance())
                            if (CWeaponComponent* pistol = w->GetWeapon(w->GetWeaponIndexById(sampledata::MissionPistol)))
                                run.pistolRoundsAfterPickUps = pistol->GetReserveAmmo(0);
                        for (int id : {502, 503}) {
                            CGameObject* pickUp = level->FindObjectInRooms(id);
                            run.pickUpsGone += pickUp != nullptr && !pickUp->IsEnabled();
                        }
                    }
                    // The pick-ups taken: on into the garage, into the car, through its cinematic
                    // and out through the gate.
                    if (phase == 9 && !road.Started())
                        road.Start();
                    road.Step(*level, *player, frame, run.road);
                    if (!garageShot && run.road.cinematicCamera.size() == 30) {
                        garageShot = true;
                        ShotThenTap("garage.png", -1, -1);
                    }
                    if (!driveShot && run.road.carAfterShortDrive.Y != 0.0f) {
                        driveShot = true;
                        ShotThenTap("drive.png", -1, -1);
                    }
                    if (phase == 4 && inGameFrames == phaseStart)
                        e2e::Finger(platform::SScriptStep::Touch, MissionStick.x, MissionStick.y);
                    const vantry::core::vector3df& p = player->GetPosition();
                    CWeaponManager* weapons = CWeaponManager::GetInstance();
                    const int rifle = weapons ? weapons->GetWeaponIndexById(sampledata::MissionRifle) : -1;
                    if (run.rifleTakenAtX < 0 && rifle >= 0 && weapons->IsAvailable(rifle)) {
                        run.rifleTakenAtX = int(p.X);
                        run.rifleRoundsWhenTaken = weapons->GetWeapon(rifle)->GetReserveAmmo(0);
                        CGameObject* pickUp = level->FindObject(501);
                        run.riflePickUpGone = pickUp != nullptr && !pickUp->IsEnabled();
                        run.selectorWeaponsWithRifle = MissionSelectorWeapons(*level);
                    }
                    if (inGameFrames > 30)
                        run.lowestWalkZ = std::min(run.lowestWalkZ, p.Z);
                    if (run.handlerStartedMs < 0 && p.X >= 55.0f && p.X <= 59.0f && p.Y >= -4.0f && p.Y <= 4.0f)
                        run.handlerStartedMs = int(level->m_elapsedTime);
                }
            }
            if (top == GSK_PLAYER_DEAD) {
                // Dead: the screen's restart button (from the checkpoint) once it is live.
                if (phase == 2)
                    phase = 3;
                if (++deadFrames == 45)
                    ShotThenTap("dead.png", 512 - 204 + 120, 300 - 57 + 28);
            }
            if (top == GSK_END_LEVEL && ++endFrames == 10)
                ShotThenTap("endlevel.png", 120, 600 - 30);  // the MENU button, bottom left
            if (frame > 2000)
                platform::ScriptExit();
        };
        (void)damaged;
        run.status = PlayGame(options, run.out);
        // OV_MISSION_PICTURES=<folder>: the run's pictures are kept there.
        KeepRunPictures("OV_MISSION_PICTURES");
        for (const char* save : {"settings.dat", "levels_save.dat", "trophies.dat", "upgrades.dat"})
            run.saves[save] = ReadFile(m_root + "/data/" + save);
        (void)menuVisits;
        if (!damaged && fromNothing && KeptFirstRun().run == nullptr) {
            KeptFirstRun().run = std::make_unique<SMissionRun>(run);
            KeptFirstRun().saves = MissionSaves(m_root + "/data");
        }
        return run;
    }

    // A whole run from nothing saved and the saves it left: the one this process played first
    // (the main test's, when it ran before in the same process), or else one played now, the
    // run folder then made afresh.
    SMissionRun FirstRun(std::map<std::string, Bytes>& saves)
    {
        if (KeptFirstRun().run != nullptr) {
            saves = KeptFirstRun().saves;
            return *KeptFirstRun().run;
        }
        SMissionRun run = Play();
        saves = MissionSaves(m_root + "/data");
        TearDown();
        SetUp();
        return run;
    }

    struct SKeptRun
    {
        std::unique_ptr<SMissionRun> run;
        std::map<std::string, Bytes> saves;
    };
    static SKeptRun& KeptFirstRun()
    {
        static SKeptRun kept;
        return kept;
    }

    // The level as built from the file and its library: rooms, doorways, spawn points, the
    // player and camera, the armoury's trigger; the start room running.
    static void FirstLevelFrame(SMissionRun& run, CLevel& level, const levelfile::SLevelSource& source)
    {
        CZonesManager* zones = level.GetZonesManager();
        run.zones = int(zones->GetZones().size());
        for (int id = 1; id <= 4; ++id)
            run.portals += zones->FindPortal(id) != nullptr;
        CZonePortal* door = zones->FindPortal(3);
        run.doorShutAtStart = door != nullptr && !door->m_enabled;
        CSpawnPointObject* start = level.FindSpawnPointInRooms(100);
        run.startPointInRoom1 = start && start->IsLevelStartPoint() && start->GetZone() == level.GetRoomFromID(1);
        CSpawnPointObject* checkpoint = level.FindSpawnPointInRooms(101);
        run.checkpointInRoom2 = checkpoint && !checkpoint->IsLevelStartPoint() &&
                                checkpoint->GetZone() == level.GetRoomFromID(2);
        run.playerMade = level.GetPlayer() != nullptr;
        run.cameraMade = level.GetCamera() != nullptr;
        run.cameraHasNode = run.cameraMade && level.GetCamera()->GetCamera() != nullptr;
        run.cameraActive = run.cameraHasNode && level.GetSceneManager() &&
                           level.GetSceneManager()->getActiveCamera() == level.GetCamera()->GetCamera();
        run.playerAlive = run.playerMade && !level.GetPlayer()->IsDead();
        run.triggerPlaced = level.FindObjectInRooms(300) != nullptr;
        // The start room's floor holds: a ray down from above it meets the floor at its height.
        vantry::core::vector3df hit;
        vantry::core::triangle3df floor;
        run.floorHolds = level.RayCollision({10, 0, 5}, {0, 0, -10}, hit, floor, nullptr) && std::fabs(hit.Z) < 1e-4f;
        run.startRoomRuns = level.FindObject(401) != nullptr && level.FindObject(403) == nullptr;
        // The control room's floor for the soldiers: a point beyond its far corner comes back to
        // the grid's corner, half a unit inside the room's walls.
        CZone* control = level.GetRoomFromID(4);
        CNavMesh* walkable = control != nullptr ? control->GetNavMesh() : nullptr;
        if (walkable != nullptr)
            run.controlRoomCorner = walkable->GetClosestPointOnMesh({100, 100, 0});
        if (CWeaponManager* weapons = CWeaponManager::GetInstance()) {
            const int pistol = weapons->GetWeaponIndexById(sampledata::MissionPistol);
            const int rifle = weapons->GetWeaponIndexById(sampledata::MissionRifle);
            run.pistolOwnedAtStart = pistol >= 0 && weapons->IsAvailable(pistol);
            run.rifleOwnedAtStart = rifle < 0 || weapons->IsAvailable(rifle);
        }
        run.selectorWeaponsAtStart = MissionSelectorWeapons(level);
        run.objectiveAtStart = level.m_objectiveStringId;
        run.statusAtStart = level.m_statusStringId;
        run.panelTextAtStart = level.m_speakerStringId;
        run.musicAtStart = level.m_musicName;
        if (AuvoSoundManager* sounds = AuvoSoundManager::Singleton)
            run.musicPlaying = sounds->IsPlaying(sounds->GetSoundIdFromName(source.music.c_str()));
        // The level's texts, by their ids in the level's own table (where objectives are looked up).
        const CStrings* levelTexts = Application::GetInstance()->m_levelStrings;
        for (const auto& text : source.texts)
            run.textIds[text.first] = levelTexts != nullptr ? levelTexts->GetStringIdFromName(text.first.c_str()) : -2;
    }
};

// The frames of a run without repeats: the road it took.
std::vector<int> Road(const std::vector<int>& tops)
{
    std::vector<int> road;
    for (int t : tops)
        if (road.empty() || road.back() != t)
            road.push_back(t);
    return road;
}

TEST_F(MissionTest, PlaysTheMissionFromTheMainMenuToTheEndOfLevelScreenAndBack)
{
    const SMissionRun run = Play();
    EXPECT_EQ(0, run.status) << run.out;
    EXPECT_LT(run.frames, 2000) << "the tour did not finish:\n" << run.out;
    // The road: into the level, killed by the drone, back at the checkpoint, the level won.
    EXPECT_EQ((std::vector<int>{GSK_LOGO, GSK_INTRO, GSK_LOAD_MENU, GSK_SPLASH, GSK_MENU, GSK_LOADING,
                                GSK_INGAME, GSK_PLAYER_DEAD, MissionRespawnKind, GSK_INGAME, GSK_END_LEVEL,
                                GSK_LOAD_MENU, GSK_MENU}),
              Road(run.tops))
        << run.out;
    // The frame loop's cap, frame by frame: 30 a second from the start through the logo, the
    // splash and the menus; no cap (1000) while the level loads and while the player comes back
    // at the checkpoint; 20 in the level, and still 20 in the menus after it.
    ASSERT_EQ(run.tops.size(), run.frameCaps.size());
    bool levelSeen = false, loadUncapped = false, respawnUncapped = false;
    std::string offCap;  // the first frame held to another cap
    for (std::size_t i = 0; i < run.tops.size(); ++i) {
        const int top = run.tops[i], cap = run.frameCaps[i];
        levelSeen = levelSeen || top == GSK_INGAME;
        if (top == GSK_LOADING || top == MissionRespawnKind) {
            (top == GSK_LOADING ? loadUncapped : respawnUncapped) |= cap == 1000;
            continue;
        }
        if (top != GSK_PLAYER_DEAD && cap != (levelSeen ? 20 : 30) && offCap.empty())
            offCap = "frame " + std::to_string(i + 1) + ", top state " + std::to_string(top) + ": " +
                     std::to_string(cap) + " a second";
    }
    EXPECT_EQ("", offCap);
    EXPECT_TRUE(loadUncapped) << "the level's load ran under a cap";
    EXPECT_TRUE(respawnUncapped) << "the checkpoint's respawn ran under a cap";
    EXPECT_EQ(std::string::npos, run.out.find("cannot be loaded")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("Load failed")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("does not read")) << run.out;
    // The sample set holds everything the mission asks for by name: the post effects' file and
    // its lens picture, the car's engine loops, the level's and the menus' sounds.
    for (const char* complaint : {"- Error -", "Could not find", "not available from model file", "could not access",
                                  "unbound parameter"})
        EXPECT_EQ(std::string::npos, run.out.find(complaint)) << complaint << " in:\n" << run.out;

    // The campaign's list: the proving grounds at its head, then the mission, its last level.
    ASSERT_FALSE(run.campaign.empty());
    EXPECT_EQ("mission01.lvc", run.campaign.back());
    for (std::size_t i = 0; i + 1 < run.campaign.size(); ++i)
        EXPECT_EQ(0u, run.campaign[i].rfind("proving", 0)) << run.campaign[i];
    EXPECT_EQ(std::vector<std::string>{"match01.lvc"}, run.matches);

    // The loading screen: the mission's picture (its five rooms) and the bar growing.
    ASSERT_GE(run.loadingShots.size(), 2u);
    std::vector<int> bar;
    bool roomsDrawn = false;
    bool promptShown = false;
    for (const std::string& name : run.loadingShots) {
        e2e::SPicture picture;
        ASSERT_TRUE(picture.Read(m_root + "/" + name)) << name;
        bar.push_back(LoadingBarPixels(picture));
        roomsDrawn = roomsDrawn || e2e::Near(picture.At(512, 300), {55, 87, 130}, 30);
        // The title centred at the top and the level's description above three quarters of
        // the height, each with its shadow.
        const SLoadingText title = LoadingTextPixels(picture, 412, 28, 612, 64);
        const SLoadingText text = LoadingTextPixels(picture, 100, 380, 924, 452);
        EXPECT_GT(title.white, 100) << name << ": no title";
        EXPECT_GT(title.black, 20) << name << ": the title has no shadow";
        EXPECT_GT(text.white, 1000) << name << ": no description";
        EXPECT_GT(text.black, 200) << name << ": the description has no shadow";
        // Once loaded, the screen waits for a touch and says so under where the bar was,
        // blinking.
        if (bar.back() == 0) {
            const SLoadingText prompt = LoadingTextPixels(picture, 212, 550, 812, 590);
            promptShown = promptShown || (prompt.white > 100 && prompt.black > 20);
        }
    }
    EXPECT_TRUE(roomsDrawn) << "no loading picture";
    EXPECT_TRUE(promptShown) << "the loaded level waits for a touch without a word";
    // The loading picture's plan: a box for each room of the level, side by side across the
    // middle, each with its room's number (white) in its top band.
    {
        int rooms = 0;
        for (const levelfile::SItem& item : MissionSource().level.items)
            rooms += item.isZone ? 1 : 0;
        ASSERT_GT(rooms, 1);
        e2e::SPicture plan;
        ASSERT_TRUE(plan.Read(m_root + "/" + run.loadingShots.front()));
        const int width = std::min(160, 800 / rooms);
        for (int i = 0; i < rooms; ++i) {
            const int centre = 512 - rooms * width / 2 + i * width + width / 2;
            int box = 0, number = 0;
            for (int y = 250; y < 276; ++y)
                for (int x = centre - 20; x <= centre + 20; ++x) {
                    box += e2e::Near(plan.At(x, y), {70, 110, 160}, 30) ? 1 : 0;
                    number += e2e::Near(plan.At(x, y), {255, 255, 255}, 40) ? 1 : 0;
                }
            EXPECT_GT(box, 300) << "room " << i + 1 << ": no box on the plan";
            EXPECT_GT(number, 15) << "room " << i + 1 << ": its box carries no number";
        }
    }
    int grew = 0;
    for (std::size_t i = 1; i < bar.size(); ++i) {
        if (bar[i] == 0)
            break;  // the bar gives way to the prompt once loaded
        EXPECT_GE(bar[i], bar[i - 1]) << "the bar went back at loading frame " << i;
        grew += bar[i] > bar[i - 1];
    }
    EXPECT_GE(grew, 2) << "the loading bar did not advance";

    // The in-game frame is the scene through the game camera, from the player's eye 1.8 over the
    // floor of the start room: not the loading screen's last frame, not black; the current
    // interface is drawn over it.
    {
        const sampledata::SMissionRoomLook& bay = e2e::RoomLook(e2e::MissionBay);
        const std::array<int, 3> ceiling = e2e::Rgb(bay.ceiling), sideWall = e2e::Rgb(bay.side),
                                 band = e2e::Rgb(bay.band), floor = e2e::Rgb(bay.floor),
                                 nearWall = e2e::Rgb(bay.nearEnd), endWall = e2e::Rgb(bay.farEnd);
        e2e::SPicture picture;
        ASSERT_TRUE(picture.Read(m_root + "/ingame.png"));
        // The room closes the view all round: its ceiling over the top corners, its floor at the
        // player's feet and, as the level starts the player facing the way on (+x), its end wall
        // (its amber) ahead on both sides of the doorway to the corridor.
        EXPECT_TRUE(e2e::Near(picture.At(4, 4), ceiling, 6)) << "no ceiling over the top corner";
        EXPECT_TRUE(e2e::Near(picture.At(1019, 4), ceiling, 6)) << "no ceiling over the top corner";
        EXPECT_TRUE(e2e::Near(picture.At(150, 330), endWall, 8)) << "not facing the end wall left of the doorway";
        EXPECT_TRUE(e2e::Near(picture.At(880, 330), endWall, 8)) << "not facing the end wall right of the doorway";
        // The pistol's crosshair over the middle: white, where the shots go.
        EXPECT_TRUE(e2e::Near(picture.At(512, 300), {255, 255, 255}, 12)) << "no crosshair at the middle";
        EXPECT_TRUE(e2e::Near(picture.At(512, 590), floor, 8)) << "no floor at the player's feet";
        // The on-foot interface over it: the walk stick, bottom left, its knob see-through over
        // the room and its ring light (no surface of the room is).
        for (const auto& room : {ceiling, sideWall, band, floor, nearWall, endWall})
            EXPECT_FALSE(e2e::Near(picture.At(MissionStick.x, MissionStick.y), room, 6)) << "no walk stick drawn";
        const auto ring = picture.At(MissionStick.x, MissionStick.y - 56);
        EXPECT_TRUE(ring[0] > 180 && ring[1] > 180 && ring[2] > 180) << "no walk stick's ring drawn";
        // The HUD (its model, material and texture from the sample set) over the top middle: its
        // gauges cover part of the band under the ceiling; the ceiling itself is not counted.
        int hud = 0;
        for (int y = 30; y < 60; ++y)
            for (int x = 400; x < 620; ++x)
                hud += !e2e::Near(picture.At(x, y), ceiling, 6) && !e2e::Near(picture.At(x, y), sideWall, 12) &&
                       !e2e::Near(picture.At(x, y), endWall, 8);
        EXPECT_GE(hud, 200) << "no HUD drawn";
    }

    // The level as the mission's file describes it.
    EXPECT_EQ(5, run.zones);
    EXPECT_EQ(4, run.portals);
    EXPECT_TRUE(run.doorShutAtStart) << "the control room's door starts shut";
    EXPECT_TRUE(run.startPointInRoom1);
    EXPECT_TRUE(run.checkpointInRoom2);
    // The level's library gave it its player, alive, and the camera that follows it.
    EXPECT_TRUE(run.playerMade);
    EXPECT_TRUE(run.playerAlive);
    EXPECT_TRUE(run.cameraMade);
    EXPECT_TRUE(run.cameraHasNode);
    EXPECT_TRUE(run.cameraActive) << "the first in-game frame is not seen through the game camera";
    EXPECT_EQ(std::string::npos, run.out.find("No model scene builder")) << run.out;
    EXPECT_TRUE(run.triggerPlaced);
    EXPECT_TRUE(run.startRoomRuns);
    EXPECT_TRUE(run.floorHolds);
    EXPECT_NEAR(79.5f, run.controlRoomCorner.X, 1e-3f) << "the control room has no walkable grid";
    EXPECT_NEAR(14.5f, run.controlRoomCorner.Y, 1e-3f);
    EXPECT_NEAR(0.0f, run.controlRoomCorner.Z, 1e-3f);
    // Dropped from 1 unit over its start point, the player comes to rest on the floor (the
    // collision sweep's margin of a few centimetres over it).
    EXPECT_GE(run.playerRestZ, 0.0f);
    EXPECT_LE(run.playerRestZ, 0.1f);

    // The walls hold: walking into the start room's end wall stops the player on its side of it
    // (the wall's face at x 0.2 less the body's radius of 0.4), as does pushing for over half a
    // second into the shut door (its face at x 59.8), until the script takes the door away.
    EXPECT_GE(run.wallStopX, 0.5f) << "the player walked through the start room's end wall";
    EXPECT_LE(run.wallStopX, 0.7f) << "the player stopped short of the start room's end wall";
    EXPECT_LE(run.doorStopX, 59.45f) << "the player walked through the shut door";
    EXPECT_GE(run.doorStopX, 59.2f) << "the player never reached the shut door";
    EXPECT_EQ(3, run.doorStopRoom);
    EXPECT_GE(run.pushedDoorFrames, 15) << "the player did not push the shut door long";
    EXPECT_TRUE(run.doorPanelShut);
    EXPECT_TRUE(run.doorPanelGone) << "the door's panel stayed in the open doorway";

    // Walked by the stick through the doorways, on the floors all the way, into the armoury.
    EXPECT_EQ(3, run.walkEndRoom);
    EXPECT_GE(run.lowestWalkZ, 0.0f) << "the player fell through a floor on its walk";
    EXPECT_GE(run.handlerStartedMs, 0) << "the player never reached the armoury's trigger";

    // The drone in the control room: the player, standing in its fire, is hurt, then killed.
    EXPECT_GE(run.hurtAtMs, 0) << "the drone never hit the player";
    EXPECT_LT(run.lowestHealth, sampledata::MissionPlayerHealth);
    // Back at the checkpoint (the corridor's spawn point, saved by its trigger), alive and whole.
    EXPECT_NEAR(30.0f, run.respawnX, 0.01f);
    EXPECT_NEAR(0.0f, run.respawnY, 0.01f);
    // Facing the way on again (+x, yaw -90), the control room's door ahead.
    EXPECT_NEAR(0.0f, std::remainder(run.respawnYaw + 90.0f, 360.0f), 1.0f) << "yaw " << run.respawnYaw;
    EXPECT_EQ(2, run.respawnRoom);
    EXPECT_TRUE(run.respawnAlive);
    EXPECT_EQ(sampledata::MissionPlayerHealth, run.respawnHealth);
    // Back in the control room: FIRE held and dragged onto the drone, then tapped, until the
    // drone is down.
    EXPECT_TRUE(run.fireButtonFound);
    EXPECT_GE(run.droneDownFrame, 0) << "the drone was never shot down (lowest health " << run.lowestDroneHealth << ")";
    // The soldiers: both in the room, both shot down, and the room clear only once all three
    // were down; under the player's fire a soldier sat in a crate's cover (at one of its cover
    // points), crouched there, and one the player had hit took it; a soldier's shot hit the
    // player (a loss no whole number of the drone's shots makes); a soldier in the sights is on
    // screen where the camera puts it: its red chest or its head (all a crouched soldier shows
    // over its crate) over the crate's top.
    EXPECT_EQ(3, run.soldiersFound) << "both soldiers in the room";
    // Behind the shut door they see nothing; the door open, they notice the player at once.
    EXPECT_GE(run.soldiersNoticedMs, run.doorOpenedMs) << "a soldier saw the player through the shut door";
    EXPECT_LE(run.soldiersNoticedMs, run.doorOpenedMs + 1000) << "the soldiers did not notice the door opening";
    for (int i = 0; i < 2; ++i) {
        EXPECT_GE(run.soldierDownFrames[i], 0) << "soldier " << i << " was never shot down (lowest health "
                                               << run.lowestSoldierHealth[i] << ")";
        EXPECT_LE(run.soldierDownFrames[i], run.roomClearFrame);
    }
    EXPECT_LE(run.droneDownFrame, run.roomClearFrame);
    // Two seconds after each went down, its death clip has laid it on the floor, where it stays
    // in sight: head and rifle low, not standing with the rifle raised (head 1.6, muzzle 1.3).
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(run.downInDeathState[i]) << "soldier " << i << " does not play its death";
        EXPECT_TRUE(run.downVisible[i]) << "soldier " << i;
        EXPECT_GE(run.downHeadHeight[i], -0.5f) << "soldier " << i;
        EXPECT_LT(run.downHeadHeight[i], 0.5f) << "soldier " << i << " still stands";
        EXPECT_LT(run.downMuzzleHeight[i], 0.7f) << "soldier " << i << " still holds the rifle up";
    }
    EXPECT_GE(run.coverFrames, 5) << "no soldier took a crate's cover under fire";
    EXPECT_TRUE(run.crouchedInCover) << "no soldier crouched behind its crate";
    EXPECT_TRUE(run.coverShotAt) << "no soldier hit by the player sat in a crate's cover";
    EXPECT_TRUE(run.soldierHitPlayer) << "no soldier's shot hit the player";
    ASSERT_TRUE(run.soldierShot) << "no soldier was ever in the sights";
    {
        e2e::SPicture picture;
        ASSERT_TRUE(picture.Read(m_root + "/soldier.png"));
        const std::array<int, 3> chest = {sampledata::MissionSoldierTorso[0], sampledata::MissionSoldierTorso[1],
                                          sampledata::MissionSoldierTorso[2]};
        const std::array<int, 3> head = {sampledata::MissionSoldierHead[0], sampledata::MissionSoldierHead[1],
                                         sampledata::MissionSoldierHead[2]};
        int body = 0;
        for (int y = std::max(0, run.soldierShotTop); y <= std::min(599, run.soldierShotBottom); ++y)
            for (int x = std::max(0, run.soldierShotX - 24); x <= std::min(1023, run.soldierShotX + 24); ++x)
                body += e2e::Near(picture.At(x, y), chest, 45) || e2e::Near(picture.At(x, y), head, 45);
        EXPECT_GE(body, 60) << "no soldier drawn at x " << run.soldierShotX << ", rows " << run.soldierShotTop << " to "
                            << run.soldierShotBottom;
    }

    // Past it, the rounds and the health pack: taken, each adding what it carries up to the
    // weapon's and the player's maximum.
    EXPECT_EQ(2, run.pickUpsGone);
    EXPECT_LT(run.healthBeforePickUps, sampledata::MissionPlayerHealth);
    EXPECT_EQ(std::min(sampledata::MissionPlayerHealth, run.healthBeforePickUps + sampledata::MissionHealthPickUpPoints),
              run.healthAfterPickUps);
    EXPECT_GT(run.pistolRoundsAfterPickUps, run.pistolRoundsBeforePickUps);
    EXPECT_LE(run.pistolRoundsAfterPickUps, run.pistolRoundsBeforePickUps + sampledata::MissionAmmoPickUpRounds);

    // On into the garage: at the car's side its interact button showed with its caption, and its
    // tap seated the player in the script's car.
    const e2e::SRoadRun& road = run.road;
    ASSERT_GE(road.interactShownFrame, 0) << "the car's interact button never showed\n" << run.out;
    EXPECT_GT(road.interactCaptionPixels, 20) << "the interact button has no caption";
    ASSERT_GE(road.seatedFrame, 0) << "the player never took the car's seat\n" << run.out;
    EXPECT_TRUE(road.seatedInScriptsCar);
    // The garage's cinematic, seen through the rig's camera for its clip's length: the camera
    // carried behind the car from its left to its right, the car in view all along and passing
    // across the pictures from right to left; the level's controls off and the stick, held
    // forward meanwhile, ignored: the car stood still.
    ASSERT_GE(road.cinematicCamera.size(), std::size_t(sampledata::MissionCameraRigClipMs / 33 - 2));
    EXPECT_LE(road.cinematicCamera.size(), std::size_t(sampledata::MissionCameraRigClipMs / 33 + 3));
    EXPECT_NEAR(95.0f + sampledata::MissionCameraRigKeys[0][0], road.cinematicCamera.front().X, 0.3f);
    EXPECT_NEAR(95.0f + sampledata::MissionCameraRigKeys[2][0], road.cinematicCamera.back().X, 0.3f);
    for (std::size_t i = 1; i < road.cinematicCar.size(); ++i)
        EXPECT_LT(road.cinematicCar[i].column, road.cinematicCar[i - 1].column) << "cinematic frame " << i;
    EXPECT_GT(road.cinematicCar.front().column, 700.0f);
    EXPECT_LT(road.cinematicCar.back().column, 324.0f);
    EXPECT_TRUE(road.controlsOffInCinematic);
    EXPECT_LT((road.carAtCinematicEnd - road.carAtCinematicStart).getLength(), 0.05f) << "the car moved during the cinematic";
    EXPECT_LT((road.playerAtCinematicEnd - road.playerAtCinematicStart).getLength(), 0.05f)
        << "the player walked during the cinematic";
    EXPECT_EQ("m_mission01_drive.wav", road.musicAfterCinematic);
    EXPECT_TRUE(road.driveMusicPlaying);
    // Then driven by the stick through the car's camera, through the gate: the level ends.
    EXPECT_TRUE(road.viewIsCarCamera);
    EXPECT_GT(road.carAfterShortDrive.Y - road.carAtDriveStart.Y, 2.0f);
    ASSERT_GE(road.gateFrame, 0) << "the car never reached the gate";
    EXPECT_GT(road.carAtGate.Y, road.carAtSeat.Y + 5.0f);
    EXPECT_TRUE(road.gateTriggerSpent);
    // The scout drone the script sent to the gate hovers over it.
    EXPECT_LT(std::hypot(road.scoutAtGate.X - e2e::RoadGateX, road.scoutAtGate.Y - e2e::RoadGateY), 1.5f);
    {
        // The pictures: the cinematic's camera behind the car (its dark red body in the middle
        // of the picture) and the drive seen from the car's camera (the body ahead, low in the
        // middle: its tail under the rear window).
        e2e::SPicture garage, drive;
        ASSERT_TRUE(garage.Read(m_root + "/garage.png"));
        ASSERT_TRUE(drive.Read(m_root + "/drive.png"));
        auto carRed = [](const std::array<int, 3>& c) { return c[0] >= 130 && c[1] <= 90 && c[2] <= 100 && c[0] - c[1] >= 90; };
        EXPECT_TRUE(carRed(garage.At(512, 300))) << "no car in the middle of the cinematic's picture";
        EXPECT_TRUE(carRed(drive.At(512, 540))) << "no car ahead in the drive's picture";
    }

    // The pistol carried from the start; the rifle found on the floor of the landing bay, and
    // its pick-up gone once taken.
    EXPECT_TRUE(run.pistolOwnedAtStart);
    EXPECT_FALSE(run.rifleOwnedAtStart);
    EXPECT_GE(run.rifleTakenAtX, 8);
    EXPECT_LE(run.rifleTakenAtX, 11);
    EXPECT_GT(run.rifleRoundsWhenTaken, 0);
    EXPECT_TRUE(run.riflePickUpGone);
    EXPECT_EQ(1, run.selectorWeaponsAtStart);
    EXPECT_EQ(2, run.selectorWeaponsWithRifle) << "the HUD's selector shows the rifle once taken";

    // The script: objective set at once, the door opened after its 3 s wait, the objective
    // completed, the level ended (the end-of-level screen came up).
    // The checkpoint restart sets the objectives again from the level's entry.
    const int door = run.textIds.at("STR_MISSION01_OBJ_DOOR");
    const int clear = run.textIds.at("STR_MISSION01_OBJ_CLEAR");
    EXPECT_EQ((std::vector<int>{door, clear, door, clear, run.textIds.at("STR_MISSION01_OBJ_DONE"),
                                run.textIds.at("STR_MISSION01_OBJ_DRIVE"), run.textIds.at("STR_MISSION01_OBJ_AWAY")}),
              run.objectives);
    EXPECT_EQ(run.textIds.at("STR_MISSION01_OBJ_DOOR"), run.objectiveAtStart);
    // The status line follows the objective at every step, from the first frame on, and the
    // OBJECTIVES page has the level's briefing.
    EXPECT_EQ(run.objectives, run.statuses);
    EXPECT_EQ(run.textIds.at("STR_MISSION01_LOADING"), run.panelTextAtStart);
    // The entry handler also started the level's music.
    EXPECT_EQ("m_mission01.wav", run.musicAtStart);
    EXPECT_TRUE(run.musicPlaying);
    // The status line reads the level's own string pack, which holds the level's texts in order.
    const levelfile::SLevelSource source = MissionSource();
    int doorText = -1;
    for (std::size_t i = 0; i < source.texts.size(); ++i)
        if (source.texts[i].first == "STR_MISSION01_OBJ_DOOR")
            doorText = int(i);
    EXPECT_EQ("MISSION01", source.strings);
    EXPECT_EQ(doorText, run.statusAtStart);
    // The door handler waits a second of level time (frames of 33 to 50 ms) before the door opens.
    EXPECT_GE(run.doorOpenedMs - run.handlerStartedMs, 1000);
    EXPECT_LE(run.doorOpenedMs - run.handlerStartedMs, 1000 + 2 * 50);
}

} // namespace

namespace {

TEST_F(MissionTest, ASecondRunGivesTheSameFramesAndTheSameSaves)
{
    // The first run is the main test's when it ran in this process; the second starts from
    // nothing saved, as the first did.
    std::map<std::string, Bytes> firstSaves;
    const SMissionRun first = FirstRun(firstSaves);
    ASSERT_TRUE(MissionSaves(m_root + "/data").empty());
    const SMissionRun second = Play();
    const std::map<std::string, Bytes> secondSaves = MissionSaves(m_root + "/data");
    ASSERT_EQ(first.tops.size(), second.tops.size());
    EXPECT_EQ(first.tops, second.tops);
    ASSERT_EQ(first.hashes.size(), second.hashes.size());
    for (std::size_t i = 0; i < first.hashes.size(); ++i)
        ASSERT_EQ(first.hashes[i], second.hashes[i]) << "frame " << i + 1 << " differs (top state "
                                                      << first.tops[i] << ")";
    EXPECT_NE(0u, first.hashes.back()) << "frames were read back";
    EXPECT_FALSE(firstSaves.empty());
    EXPECT_EQ(firstSaves, secondSaves);
    EXPECT_EQ(first.doorOpenedMs, second.doorOpenedMs);
}

enum class EMissionDamage
{
    Missing,     // the archive no longer holds the level file
    Truncated,   // cut inside its first record (the properties, with the script)
    WrongMagic,  // not a level file
    OldVersion,  // a level file of another version
    BadRecord,   // a zone of another variant whose block claims more bytes than the file has
    // The optional segment map and the level's string pack damaged: each said, and the level
    // plays on without them (one play to the end serves both).
    BadSegmentsAndStrings
};

TEST_F(MissionTest, ADamagedLevelFileSaysSoAndReturnsToTheMenus)
{
    const levelfile::SLevelSource source = MissionSource();
    ASSERT_FALSE(source.archive.empty());
    const Bytes good = levelfile::WriteLevel(source.level);
    struct SCase
    {
        EMissionDamage damage;
        const char* what;
        const char* message;  // what stdout must say
        const char* also;     // and, where not null, this too
    };
    const SCase Cases[] = {
        {EMissionDamage::Missing, "missing", "Load failed : mission01.lvc", nullptr},
        {EMissionDamage::Truncated, "truncated", "record 58 at byte 8 does not read; the load ends there", nullptr},
        {EMissionDamage::WrongMagic, "wrong magic", "is not a level file", nullptr},
        {EMissionDamage::OldVersion, "old version", "expected version = 3", nullptr},
        {EMissionDamage::BadRecord, "bad record", "does not read; the load ends there", nullptr},
        {EMissionDamage::BadSegmentsAndStrings, "bad segment map and string pack",
         "Segment map of \"mission01.lvc\" does not read", "error loading strings!"},
    };
    for (const SCase& c : Cases) {
        SCOPED_TRACE(c.what);
        Bytes level = good;
        levelfile::SLevel changed = source.level;
        ov::tools::OvaWriter archive;
        switch (c.damage) {
        case EMissionDamage::Missing:
            level.clear();
            break;
        case EMissionDamage::Truncated:
            level.resize(40);
            break;
        case EMissionDamage::WrongMagic:
            level[0] ^= 0x5A;
            break;
        case EMissionDamage::OldVersion:
            changed.version = 2;
            level = levelfile::WriteLevel(changed);
            break;
        case EMissionDamage::BadRecord:
            for (levelfile::SItem& item : changed.items)
                if (item.isZone && item.zone.zone.m_base.m_id == 3) {
                    item.zone.zone.m_split.m_splitMask = 2;  // skipped whole by the first variant
                    item.zone.forcedBlockLength = 0x7FFFFF;
                }
            level = levelfile::WriteLevel(changed);
            break;
        case EMissionDamage::BadSegmentsAndStrings:
            archive.addPlain("mission01.btsegs", std::string("\x7F\xFF\xFF\xF0\x00", 5));
            archive.addPlain(source.strings + "_EN.bin", "not texts");
            archive.addPlain(source.strings + "_EN.off", std::string("\x7F\xFF\xFF\xF0", 4));
            archive.addPlain(source.strings + "_map.bin", std::string("\xFF\xFF\xFF\x7F", 4));
            break;
        }
        if (!level.empty())
            archive.addPlain("mission01.lvc", std::string(level.begin(), level.end()));
        archive.addPlain("contents.txt", "a damaged copy\n");
        ReplaceDataFile(source.archive, archive.finish());

        const SMissionRun run = Play();
        EXPECT_EQ(0, run.status) << run.out;
        EXPECT_NE(std::string::npos, run.out.find(c.message)) << run.out;
        const std::vector<int> road = Road(run.tops);
        if (c.also) {
            EXPECT_NE(std::string::npos, run.out.find(c.also)) << run.out;
        }
        if (c.damage == EMissionDamage::BadSegmentsAndStrings) {
            // Said, then left out: the level plays on.
            EXPECT_EQ(GSK_MENU, road.back());
            EXPECT_NE(road.end(), std::find(road.begin(), road.end(), GSK_END_LEVEL));
        } else {
            EXPECT_NE(std::string::npos,
                      run.out.find("The level \"mission01.lvc\" cannot be loaded (its file is missing or "
                                   "damaged); back to the menus."))
                << run.out;
            EXPECT_EQ((std::vector<int>{GSK_LOGO, GSK_INTRO, GSK_LOAD_MENU, GSK_SPLASH, GSK_MENU, GSK_LOADING,
                                        GSK_LOAD_MENU, GSK_MENU}),
                      road);
        }
        TearDown();
        SetUp();
    }
}

} // namespace

// RESTART LEVEL from the in-game menu, headless on the real program: the player, turned down the
// rooms by a look drag and walked by the walk stick, takes the rifle that lies on the way to the
// corridor, walks into the corridor's checkpoint, opens the menu with the menu key, picks OPTIONS, RESTART
// LEVEL and YES by touches, and the level loads again as it was at its start: the rifle lies on
// the floor again (its pick-up shown and enabled) and the player no longer has it, though the
// corridor's checkpoint was saved with the rifle taken.

namespace {

// The rifle's pick-up in the mission (placed by the level file at x 10 of the landing bay).
constexpr int RestartRiflePickUpId = 501;

// The road by touch: the corridor's checkpoint trigger (x 24 to 28 at the corridor's middle),
// reached along the rooms' middle line from the start, which runs over the rifle; a point far
// down that line for the view; the look area where the drag turns the player.
const vantry::core::vector3df RestartCheckpointAt(26.0f, 0.0f, 1.0f);
const vantry::core::vector3df RestartDownTheRooms(60.0f, 0.0f, 1.0f);
constexpr int RestartLookX = 560;
constexpr int RestartLookY = 260;

// The walk stick, held down, leaned towards `to`: up walks ahead, right strafes right, as the
// player faces.
// The finger's place comes back.
e2e::SRoomFight RestartLean(const CGameObject& player, const vantry::core::vector3df& to)
{
    const vantry::core::vector3df& p = player.GetPosition();
    const float dx = to.X - p.X, dy = to.Y - p.Y;
    const float length = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
    const float yaw = player.GetRotation().Z * 3.14159265f / 180.0f;
    const float right = (dx * std::cos(yaw) + dy * std::sin(yaw)) / length;
    const float ahead = (-dx * std::sin(yaw) + dy * std::cos(yaw)) / length;
    e2e::SRoomFight finger;
    finger.down = true;
    finger.x = e2e::RoadStickX + int(std::lround(50.0f * right));
    finger.y = e2e::RoadStickY - int(std::lround(50.0f * ahead));
    e2e::Finger(platform::SScriptStep::Move, finger.x, finger.y);
    return finger;
}

struct SRifleState
{
    bool pickUpThere = false;  // found, enabled and shown
    bool playerHasRifle = false;
};

SRifleState RifleState(CLevel& level)
{
    SRifleState s;
    CGameObject* pickUp = level.FindObject(RestartRiflePickUpId);
    s.pickUpThere = pickUp != nullptr && pickUp->IsEnabled() && pickUp->IsVisible();
    CWeaponManager* weapons = CWeaponManager::GetInstance();
    const int rifle = weapons ? weapons->GetWeaponIndexById(sampledata::MissionRifle) : -1;
    s.playerHasRifle = rifle >= 0 && weapons->IsAvailable(rifle);
    return s;
}

// The top state's kind, the in-game menu and the confirm box among those of a mission run.
int RestartTopKind()
{
    const vqGameState* top = Application::HasInstance() ? Application::GetInstance()->CurrentState() : nullptr;
    if (top != nullptr && top->isKindOf(GSK_INGAME_MENU))
        return GSK_INGAME_MENU;
    if (top != nullptr && top->isKindOf(GSK_CONFIRM))
        return GSK_CONFIRM;
    return e2e::MissionTopKind();
}

// The road through the menu's pages: the picture taken, then the touch.
struct SMenuStep
{
    const char* picture;
    int x, y;
};
const SMenuStep RestartMenuRoad[] = {
    {"objectives.png", 753, 116}, // the OPTIONS tab
    {"options.png", 512, 335},    // AUDIO
    {"audio.png", 230, 409},      // the way back
    {"options2.png", 512, 389},   // CONTROLS
    {"controls.png", 230, 409},   // the way back
    {"options3.png", 512, 443},   // ADVANCED
    {"advanced.png", 230, 409},   // the way back
    {"options4.png", 512, 227},   // RESTART LEVEL
};

// Light pixels (every channel above 200) of a row of a picture between two x: what a label's
// letters put across its line.
int RestartLightPixels(const e2e::SPicture& p, int x0, int x1, int y)
{
    int n = 0;
    for (int x = x0; x < x1; ++x) {
        const std::array<int, 3> c = p.At(x, y);
        n += c[0] > 200 && c[1] > 200 && c[2] > 200;
    }
    return n;
}

class MissionRestartTest : public e2e::CRunFolderTest
{
protected:
    void Play()
    {
        int inGame = 0;
        // The levels played: the first, then the one the restart loads (counted when the game
        // state comes back after a loading screen; the new level may reuse the old's memory).
        int levels = 0;
        bool loadingSeen = true;
        int menuFrames = 0;
        int confirmFrames = 0;
        e2e::SMenuToLevel road;
        e2e::SRoomFight look;   // the look drag's finger
        e2e::SRoomFight stick;  // the walk stick's
        bool turning = false, turned = false;
        int walk = 0;           // 1 walking to the corridor's trigger, 2 there
        int walkEnd = 0, restartShot = 0;
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            e2e::RealMicros() += 33000;
            const int top = RestartTopKind();
            m_road.push_back(top);
            road.Step(top, &ShotThenTap);
            if (top == GSK_LOADING)
                loadingSeen = true;
            if (top == GSK_LOADING && levels == 1 && road.loading % 8 == 0)
                ShotThenTap("reloading.png", 512, 300);
            CLevel* level = CLevel::GetLevel();
            if (top == GSK_INGAME && level != nullptr && level->GetPlayer() != nullptr) {
                if (loadingSeen) {
                    loadingSeen = false;
                    ++levels;
                    inGame = 0;
                }
                ++inGame;
                CGameObject& player = *level->GetPlayer();
                // The view down the row of rooms, the rifle ahead (+x): a look drag, in each
                // level, from its sixth frame on.
                if (inGame == 6)
                    turned = turning = false;
                // (`turned` the frame after the drag's finger lifted, so that the next finger
                // comes down alone.)
                if (inGame >= 6 && !turned) {
                    turned = turning;
                    turning = turning || e2e::TurnTowardsStep(player, RestartDownTheRooms, look, RestartLookX,
                                                              RestartLookY, 2.0f);
                }
                if (levels == 1) {
                    if (turned && walk == 0 && inGame >= 10) {
                        m_atStart = RifleState(*level);
                        ShotThenTap("start.png", -1, -1);
                        // The walk stick, leaned towards the corridor's trigger: the way there
                        // runs over the rifle, whose pick-up takes it.
                        walk = 1;
                        stick.x = e2e::RoadStickX;
                        stick.y = e2e::RoadStickY;
                        e2e::Finger(platform::SScriptStep::Touch, stick.x, stick.y);
                    } else if (walk == 1 && player.GetPosition().X < RestartCheckpointAt.X) {
                        stick = RestartLean(player, RestartCheckpointAt);
                    } else if (walk == 1) {
                        // In the trigger, which saves the checkpoint: the finger lifts.
                        e2e::Finger(platform::SScriptStep::Release, stick.x, stick.y);
                        walk = 2;
                        walkEnd = inGame;
                    } else if (walk == 2 && inGame == walkEnd + 20) {
                        m_taken = RifleState(*level);
                        platform::SScriptStep key;
                        key.Kind = platform::SScriptStep::Key;
                        key.Frame = platform::ScriptFrame() + 1;
                        key.Code = 139;
                        platform::AddScriptStep(key);
                    }
                } else if (turned && restartShot == 0 && inGame >= 10) {
                    restartShot = inGame;
                    m_afterRestart = RifleState(*level);
                    ShotThenTap("restarted.png", -1, -1);
                } else if (restartShot > 0 && inGame == restartShot + 4) {
                    platform::ScriptExit();
                }
            }
            // The menu: OPTIONS, each of its pages and back, then RESTART LEVEL; the confirm
            // box: YES. A picture of each page before the touch that leaves it.
            // First the objectives page as it opens, then scrolled to its end (the pad's down
            // key, three times).
            if (top == GSK_INGAME_MENU && menuFrames == 2)
                ShotThenTap("objectives-opened.png", -1, -1);
            if (top == GSK_INGAME_MENU && menuFrames == 3)
                for (int i = 0; i < 3; ++i) {
                    platform::SScriptStep key;
                    key.Kind = platform::SScriptStep::Key;
                    key.Frame = platform::ScriptFrame() + 1 + i;
                    key.Code = 3;
                    platform::AddScriptStep(key);
                }
            if (top == GSK_INGAME_MENU && ++menuFrames % 8 == 0 && menuFrames / 8 <= int(std::size(RestartMenuRoad))) {
                const SMenuStep& step = RestartMenuRoad[menuFrames / 8 - 1];
                ShotThenTap(step.picture, step.x, step.y);
            }
            if (top == GSK_CONFIRM && ++confirmFrames == 8)
                ShotThenTap("confirm.png", 512, 365);
            if (frame > 1500)
                platform::ScriptExit();
        };
        m_status = PlayGame(options, m_out);
        KeepRunPictures("OV_MISSION_PICTURES");
    }

    int m_status = -1;
    std::string m_out;
    std::vector<int> m_road;
    SRifleState m_atStart, m_taken, m_afterRestart;
};

TEST_F(MissionRestartTest, RestartLevelPutsThePickedUpRifleBackOnTheFloor)
{
    Play();
    ASSERT_EQ(0, m_status) << m_out;
    EXPECT_TRUE(m_atStart.pickUpThere);
    EXPECT_FALSE(m_atStart.playerHasRifle);
    EXPECT_FALSE(m_taken.pickUpThere) << "the rifle was not picked up";
    EXPECT_TRUE(m_taken.playerHasRifle);
    ASSERT_NE(m_road.end(), std::find(m_road.begin(), m_road.end(), int(GSK_CONFIRM))) << "no confirm box:\n" << m_out;
    EXPECT_TRUE(m_afterRestart.pickUpThere) << "the rifle is missing after the restart:\n" << m_out;
    EXPECT_FALSE(m_afterRestart.playerHasRifle);
}

} // namespace

// The in-game menu's pages carry their labels: the objectives page, as it opens and scrolled to
// its end, the objective the level's script set on entry under its header; a row across each button's caption and each
// switch's and slider's label holds the light pixels of its letters; the pages that replace the
// options page show their way back, and the confirm box asks its question.
TEST_F(MissionRestartTest, TheInGameMenusPagesShowTheirLabelsAndTheWayBack)
{
    Play();
    ASSERT_EQ(0, m_status) << m_out;
    struct SLabelRow
    {
        const char* picture;
        const char* what;
        int x0, x1, y;
    };
    const SLabelRow rows[] = {
        {"objectives-opened.png", "the objectives' header, unscrolled", 390, 620, 335},
        {"objectives-opened.png", "the objective the level set, unscrolled", 360, 710, 375},
        {"objectives.png", "the objectives' header", 390, 620, 335},
        {"objectives.png", "the objective the level set", 360, 710, 375},
        {"options.png", "LAST CHECKPOINT", 400, 624, 173},   {"options.png", "RESTART LEVEL", 400, 624, 227},
        {"options.png", "MAIN MENU", 400, 624, 281},         {"options.png", "AUDIO", 400, 624, 335},
        {"options.png", "CONTROLS", 400, 624, 389},          {"options.png", "ADVANCED", 400, 624, 443},
        {"options.png", "RESUME", 40, 276, 569},             {"audio.png", "the AUDIO tab", 670, 836, 116},
        {"audio.png", "Master volume", 290, 470, 165},       {"audio.png", "Effects volume", 290, 470, 225},
        {"audio.png", "Music volume", 290, 470, 285},        {"audio.png", "the way back", 200, 260, 409},
        {"controls.png", "Left-handed", 290, 470, 169},      {"controls.png", "Invert look", 290, 470, 223},
        {"controls.png", "Look speed", 270, 470, 263},       {"controls.png", "CONTROL SCHEME", 400, 624, 335},
        {"controls.png", "MOVE BUTTONS", 400, 624, 389},     {"controls.png", "the way back", 200, 260, 409},
        {"advanced.png", "Screen", 290, 470, 169},           {"advanced.png", "Aim assist", 400, 624, 227},
        {"advanced.png", "Auto levelling", 290, 470, 277},
        {"advanced.png", "Quick turn", 290, 470, 331},       {"advanced.png", "Compass", 290, 470, 385},
        {"advanced.png", "the way back", 200, 260, 409},     {"confirm.png", "the restart's question", 380, 650, 200},
    };
    for (const SLabelRow& row : rows) {
        e2e::SPicture picture;
        ASSERT_TRUE(picture.Read(m_root + "/" + row.picture)) << row.picture << ":\n" << m_out;
        EXPECT_GE(RestartLightPixels(picture, row.x0, row.x1, row.y), 8) << row.what << " in " << row.picture;
    }
}

// The mission's car, driven on the real program headless, on the road a player takes: PLAY, the
// mission loaded, the player walked by the walk stick from the start through the rooms to the
// armoury's trigger, into the control room once the level script has opened its door, and there
// the drone and both soldiers shot down by FIRE; then on by the stick through the garage's
// doorway to the car's side, where the car's interact button shows; its tap runs the handler
// that puts the player in the driver's seat and plays the garage's short cinematic (the camera
// rig's sweep behind the car, the stick held forward and ignored, the scout drone sent to the
// gate, the driving music); then the stick pushed forward drives the car along the garage, the
// view, the car model's camera, going with it, through the gate, which ends the level. Walked
// past the room's guards instead of fighting them, the player finds the car's button seating
// nobody. A second run gives the same frames.

namespace {

using vantry::core::vector3df;

struct SDriveRun
{
    int status = -1;
    std::string out;
    std::vector<std::uint64_t> hashes;
    std::vector<int> tops;
    bool died = false;
    // The control room cleared by the fight before the player went on (the objective then), and
    // whether the walk to the car went into the garage before the car's button showed.
    bool roomClearedByFight = false;
    int objectiveAfterFight = -1;
    bool inGarage = false;
    e2e::SRoadRun road;
    int driveObjective = -1;
    int awayObjective = -1;
    vector3df carAtEnd;  // where the car stood when the end-of-level screen came up
    int endLevelFrame = -1;  // the frame the end-of-level screen came up
    // The player's furthest place along +y in the garage (x over 80) and lowest height there.
    float furthestInGarage = -1000.0f;
    float lowestInGarage = 1000.0f;
    // Before the room is clear: the player stood at the car, the objective then, and the room's
    // clear objective.
    bool atCar = false;
    int objectiveWhileNotClear = -1;
    int clearObjective = -1;
};

class MissionDriveTest : public e2e::CRunFolderTest
{
protected:
    // `roomClear`: the player clears the control room by its fight on the way; else the player
    // walks past its guards to the car, and the run ends once the player has stood at the car a
    // while after tapping its button.
    SDriveRun Drive(bool roomClear = true, const e2e::SRoadApproach& approach = e2e::SRoadApproach())
    {
        SDriveRun run;
        int splashFrames = 0;
        int menuFrames = 0;
        int loadingFrames = 0;
        int inGameFrames = 0;
        int endFrames = 0;
        bool pressedPlay = false;
        e2e::CControlRoomByTouch toRoom(roomClear);
        e2e::CRoadByTouch road(approach);
        const vqGameState* lastState = nullptr;
        e2e::RealMicros() = 0;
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
            if (frame > 2500) {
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
            if (top == GSK_PLAYER_DEAD) {
                // Killed on the way: the run ends there.
                run.died = true;
                platform::ScriptExit();
                return;
            }
            // The level ended through the gate: its end screen a few frames, then the program ends.
            if (top == GSK_END_LEVEL && run.endLevelFrame < 0)
                run.endLevelFrame = frame;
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
            if (inGameFrames == 30)
                toRoom.Start();
            toRoom.Step(*level, *player, frame);
            if (toRoom.Done() && !road.Started()) {
                // In the control room (its guards down, or walked past): on to the car.
                run.roomClearedByFight = e2e::NextRoomEnemy(*level) == nullptr;
                run.objectiveAfterFight = level->m_objectiveStringId;
                // Objectives are strings of the level's own table.
                const CStrings* texts = Application::GetInstance()->m_levelStrings;
                run.driveObjective = texts != nullptr ? texts->GetStringIdFromName("STR_MISSION01_OBJ_DRIVE") : -2;
                run.awayObjective = texts != nullptr ? texts->GetStringIdFromName("STR_MISSION01_OBJ_AWAY") : -2;
                run.clearObjective = texts != nullptr ? texts->GetStringIdFromName("STR_MISSION01_OBJ_CLEAR") : -2;
                road.Start();
            }
            if (road.Started() && run.road.interactShownFrame < 0 && player->GetPosition().X > 80.0f)
                run.inGarage = true;
            if (player->GetPosition().X > 80.5f) {
                run.furthestInGarage = std::max(run.furthestInGarage, player->GetPosition().Y);
                run.lowestInGarage = std::min(run.lowestInGarage, player->GetPosition().Z);
            }
            road.Step(*level, *player, frame, run.road);
            if (!roomClear && run.road.interactTapFrame >= 0 && frame == run.road.interactTapFrame + 90) {
                // Three seconds after the tap (longer than the cinematic would have played): still
                // on foot at the car, the objective unchanged.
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
    ASSERT_FALSE(run.died) << "killed on the way to the car\n" << run.out;
    // The fight cleared the control room, which sent the player to the garage, walked into.
    ASSERT_TRUE(run.roomClearedByFight) << run.out;
    EXPECT_NE(run.driveObjective, run.objectiveAfterFight);
    EXPECT_NE(run.awayObjective, run.objectiveAfterFight);
    ASSERT_TRUE(run.inGarage) << "the walk did not reach the garage";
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

// USE tapped from each side of the parked car seats the player; the mission then waits, the
// stick left alone for three seconds in the seat, with the drive as its objective, and ends only
// once the car has been driven into the gate's trigger. The spots beside the car's long sides
// and at its front stand where the garage's floor by the car is (the car is 2 units on a side);
// the rear is the way the other runs come.
TEST_F(MissionDriveTest, UseFromEachSideOfTheCarLeavesTheMissionToTheDrive)
{
    struct SSide
    {
        const char* name;
        std::vector<vector3df> places;
    };
    const SSide sides[] = {
        {"left side", {{91.5f, -6.0f, 0.0f}, {93.1f, -6.0f, 0.0f}}},
        {"right side", {{97.5f, -3.0f, 0.0f}, {98.0f, -6.0f, 0.0f}, {96.9f, -6.0f, 0.0f}}},
        {"rear", {{91.0f, -11.5f, 0.0f}, {95.0f, -10.6f, 0.0f}}},
        {"front", {{95.0f, -4.0f, 0.0f}, {95.0f, -5.4f, 0.0f}}},
    };
    bool first = true;
    for (const SSide& side : sides) {
        SCOPED_TRACE(side.name);
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        e2e::SRoadApproach approach;
        approach.places = side.places;
        approach.tapAtFirstSight = false;
        approach.idleFramesSeated = 90;
        const SDriveRun run = Drive(true, approach);
        // Each side checked whole (an assertion ends its own side's checks only).
        [&] {
            const e2e::SRoadRun& road = run.road;
            EXPECT_EQ(0, run.status) << run.out;
            ASSERT_FALSE(run.died) << "killed on the way to the car\n" << run.out;
            ASSERT_GE(road.interactTapFrame, 0) << "the car's interact button never showed\n" << run.out;
            EXPECT_LT(std::hypot(road.playerAtInteract.X - side.places.back().X, road.playerAtInteract.Y - side.places.back().Y), 1.0f)
                << "USE tapped at " << road.playerAtInteract.X << ", " << road.playerAtInteract.Y;
            ASSERT_GE(road.seatedFrame, 0) << "the player never took the car's seat\n" << run.out;
            EXPECT_TRUE(road.seatedInScriptsCar);
            // Three seconds in the seat, the stick untouched: the drive is still the objective.
            EXPECT_EQ(run.driveObjective, road.objectiveBeforeDrive) << "the objective moved on before the drive";
            ASSERT_GE(road.gateFrame, 0) << "the drive never reached the gate (the level ended at frame "
                                         << run.endLevelFrame << ", the seat at frame " << road.seatedFrame << ")";
            EXPECT_EQ(run.awayObjective, road.objectiveAtGate);
            EXPECT_GT(road.carAtGate.Y, road.carAtSeat.Y + 5.0f) << "the level ended before the car went far";
            EXPECT_GT(run.endLevelFrame, road.gateFrame) << "the level ended before the gate";
        }();
    }
}

// Walked past the car at the garage's gate in its side wall: the gate stops the player at the
// wall, on the garage's floor (beyond it the level has no floor).
TEST_F(MissionDriveTest, TheGarageGateStopsAPlayerOnFoot)
{
    e2e::SRoadApproach approach;
    approach.places = {{90.0f, 8.0f, 0.0f}, {95.0f, 13.0f, 0.0f}, {95.0f, 18.0f, 0.0f}};
    approach.tapAtFirstSight = false;
    const SDriveRun run = Drive(true, approach);
    EXPECT_EQ(0, run.status) << run.out;
    ASSERT_FALSE(run.died) << "killed on the way to the garage\n" << run.out;
    ASSERT_GT(run.furthestInGarage, 12.0f) << "the walk never came near the gate";
    EXPECT_LT(run.furthestInGarage, 15.0f) << "the player walked into the gate";
    EXPECT_GT(run.lowestInGarage, -0.5f) << "the player fell off the garage's floor";
}

TEST_F(MissionDriveTest, BeforeTheControlRoomIsClearTheCarsButtonSeatsNobody)
{
    const SDriveRun run = Drive(false);
    EXPECT_EQ(0, run.status) << run.out;
    ASSERT_FALSE(run.died) << "killed on the way past the control room's guards\n" << run.out;
    EXPECT_FALSE(run.roomClearedByFight);
    ASSERT_TRUE(run.inGarage) << "the walk did not reach the garage";
    EXPECT_TRUE(run.atCar) << "the walk never reached the car";
    EXPECT_GE(run.road.interactTapFrame, 0) << "the car's interact button never showed";
    EXPECT_LT(run.road.seatedFrame, 0) << "seated before the room was clear";
    EXPECT_TRUE(run.road.cinematicCamera.empty()) << "the cinematic played before the room was clear";
    EXPECT_NE(run.driveObjective, run.objectiveWhileNotClear);
    EXPECT_EQ(run.clearObjective, run.objectiveWhileNotClear) << "the objective is no longer the room's";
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

// The mission's cinematic as the level's script plays it, headless on the real program: the
// player walks by touch to the control room, shoots its guards down and walks on to the garage's
// car; the tap on the car's interact button starts the script's cinematic. The letterbox bars
// come in at the top and the bottom, the controls leave the screen, the garage stays drawn
// between the bars and the status line's objective stays over it; once the cinematic ends (the
// player in the driver's seat) the bars go, the controls come back and the status line holds the
// drive's objective.

namespace {

// Rows of a picture that are black from side to side.
int CinematicBlackRows(const e2e::SPicture& p, int y0, int y1)
{
    int rows = 0;
    for (int y = y0; y < y1; ++y) {
        bool black = true;
        for (int x = 0; x < p.Width && black; x += 4)
            black = e2e::Near(p.At(x, y), {0, 0, 0}, 6);
        rows += black;
    }
    return rows;
}

// Light pixels of a rectangle (every channel above 200): what a text or a control puts over the
// room's darker colours.
int CinematicBrightPixels(const e2e::SPicture& p, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::array<int, 3> c = p.At(x, y);
            n += c[0] > 200 && c[1] > 200 && c[2] > 200;
        }
    return n;
}

class MissionCinematicTest : public e2e::CRunFolderTest
{
protected:
    // The cinematic's frame probed and pictured: its bars have had their 1.5 s to come in, and
    // the clip (2 s) still plays.
    static constexpr int ShotCinematicFrame = 50;
    // The frame after the seat probed and pictured: the bars have had their 1.5 s to leave.
    static constexpr int ShotAfterSeatFrames = 56;

    // Boot, the splash, PLAY, the level; the walk and the fight; the garage's car: before its
    // tap, in its cinematic, once seated. Three pictures.
    void Play()
    {
        int inGame = 0;
        bool shotBefore = false, shotCinematic = false;
        e2e::SMenuToLevel menus;
        e2e::CControlRoomByTouch toRoom;
        e2e::CRoadByTouch garage;
        e2e::RealMicros() = 0;
        platform::SRand(1);
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            e2e::RealMicros() += 33000;
            const int top = e2e::MissionTopKind();
            menus.Step(top, &ShotThenTap);
            if (top == GSK_PLAYER_DEAD) {
                m_died = true;
                platform::ScriptExit();
            }
            CLevel* level = CLevel::GetLevel();
            if (top == GSK_INGAME && level != nullptr && level->GetPlayer() != nullptr) {
                CGameObject* player = level->GetPlayer();
                if (++inGame == 30)
                    toRoom.Start();
                toRoom.Step(*level, *player, frame);
                if (toRoom.Done() && !garage.Started())
                    garage.Start();
                // Once seated the player lets the car stand: the road stops there.
                if (m_road.seatedFrame < 0)
                    garage.Step(*level, *player, frame, m_road);
                if (!shotBefore && m_road.interactShownFrame >= 0) {
                    // At the car, its button showing, the frame before its tap.
                    shotBefore = true;
                    m_statusBefore = level->m_statusStringId;
                    m_doneObjective = LevelString("STR_MISSION01_OBJ_DONE");
                    m_driveObjective = LevelString("STR_MISSION01_OBJ_DRIVE");
                    ShotThenTap("before.png", -1, -1);
                }
                if (!shotCinematic && m_road.cinematicCamera.size() == std::size_t(ShotCinematicFrame)) {
                    shotCinematic = true;
                    m_inCinematic = level->m_cinematicActive;
                    m_barHeight = level->GetLetterboxHeight();
                    m_statusInCinematic = level->m_statusStringId;
                    ShotThenTap("cinematic.png", -1, -1);
                }
                if (m_road.seatedFrame >= 0 && frame == m_road.seatedFrame + ShotAfterSeatFrames) {
                    m_cinematicOver = !level->m_cinematicActive;
                    m_statusAfter = level->m_statusStringId;
                    ShotThenTap("after.png", -1, -1);
                }
                if (m_road.seatedFrame >= 0 && frame == m_road.seatedFrame + ShotAfterSeatFrames + 4)
                    platform::ScriptExit();
            }
            if (frame > 2500)
                platform::ScriptExit();
        };
        m_status = PlayGame(options, m_out);
        // OV_MISSION_PICTURES=<folder>: the run's pictures are kept there.
        KeepRunPictures("OV_MISSION_PICTURES", "cinematic.png", "mission-cinematic.png");
    }

    // A level string's id by its name.
    static int LevelString(const char* name)
    {
        const CStrings* texts = Application::GetInstance()->m_levelStrings;
        return texts != nullptr ? texts->GetStringIdFromName(name) : -2;
    }

    int m_status = -1;
    std::string m_out;
    bool m_died = false;
    e2e::SRoadRun m_road;
    bool m_inCinematic = false;
    bool m_cinematicOver = false;
    int m_barHeight = 0;
    int m_statusBefore = -1, m_statusInCinematic = -1, m_statusAfter = -1;
    int m_doneObjective = -2, m_driveObjective = -2;
};

TEST_F(MissionCinematicTest, TheBarsComeOverTheGarageUnderTheObjectiveAndGoWhenTheCinematicEnds)
{
    Play();
    ASSERT_EQ(0, m_status) << m_out;
    ASSERT_FALSE(m_died) << "killed on the way to the car\n" << m_out;
    e2e::SPicture before, cinematic, after;
    ASSERT_TRUE(before.Read(m_root + "/before.png")) << "the walk never reached the car:\n" << m_out;
    ASSERT_TRUE(cinematic.Read(m_root + "/cinematic.png")) << "the car's cinematic never played:\n" << m_out;
    ASSERT_TRUE(after.Read(m_root + "/after.png")) << "the player never took the car's seat:\n" << m_out;
    EXPECT_TRUE(m_inCinematic);
    EXPECT_TRUE(m_cinematicOver);
    EXPECT_EQ(CLevel::LETTERBOX_MAX, m_barHeight);

    const int w = cinematic.Width, h = cinematic.Height;
    const int bar = m_barHeight;
    // Bars of their height across the top and the bottom; not before, not after.
    EXPECT_EQ(bar, CinematicBlackRows(cinematic, 0, bar));
    EXPECT_EQ(bar, CinematicBlackRows(cinematic, h - bar, h));
    EXPECT_EQ(0, CinematicBlackRows(before, 0, bar));
    EXPECT_EQ(0, CinematicBlackRows(after, 0, bar));
    // Between them the garage is drawn: hardly a black row in the middle.
    EXPECT_EQ(0, CinematicBlackRows(cinematic, bar + 10, h - bar - 10));
    // The status line's objective, light over the garage under the top bar: the room's clear
    // one before the tap and all through the cinematic, the drive's once seated.
    EXPECT_EQ(m_doneObjective, m_statusBefore);
    EXPECT_EQ(m_doneObjective, m_statusInCinematic);
    EXPECT_EQ(m_driveObjective, m_statusAfter);
    const auto text = [&](const e2e::SPicture& p) { return CinematicBrightPixels(p, w / 8, bar + 4, 7 * w / 8, h / 4); };
    EXPECT_GT(text(cinematic), 100) << "no text over the garage:\n" << m_out;
    EXPECT_GT(text(after), 100) << "no text once seated";
    int changed = 0;
    for (int y = bar + 4; y < h / 4; ++y)
        for (int x = w / 8; x < 7 * w / 8; ++x)
            changed += CinematicBrightPixels(cinematic, x, y, x + 1, y + 1) != CinematicBrightPixels(after, x, y, x + 1, y + 1);
    EXPECT_GT(changed, 100) << "the objective's text did not change with the seat";
    // The controls leave the screen for the cinematic (bottom corners, above the bar) and come
    // back (the car's own, once seated).
    const auto controls = [&](const e2e::SPicture& p) {
        return CinematicBrightPixels(p, 0, h / 2, w / 4, h - bar - 4) +
               CinematicBrightPixels(p, 3 * w / 4, h / 2, w, h - bar - 4);
    };
    const int shown = controls(before);
    EXPECT_GT(shown, 0) << "the controls were never on the screen";
    EXPECT_LT(controls(cinematic), shown / 4);
    EXPECT_GT(controls(after), shown / 4) << "the controls did not come back";
}

} // namespace

// The sample mission's achievements, headless on the real program: the level offers two (its
// properties name "Awakened" and "Sure Hand"); the player walks to the control room, shoots its
// drone down, and the level script gives "Awakened": its pop-up opens over the level (the
// interface sprite's panel, the achievement's icon, the heading). The player then takes the
// garage's car and drives it through the gate: the level ends, "Sure Hand"
// is earned at the end, and the end-of-level screen lists both with their icons; the
// achievements' save holds both rows done. The level source's properties line names the
// achievements a level offers.

namespace {

// The achievements the mission offers: the one its script gives when the drone is down, and
// the one earned at the level's end (no rocket missed).
constexpr int ShownScriptRow = 19;
constexpr int ShownEndRow = 4;
// The walk stick's centre on the 1024 x 600 screen.
constexpr int ShownStickX = 116;
constexpr int ShownStickY = 483;
// The pop-up on a 1024 x 600 screen: its top a quarter down, 440 pixels wide and centred; the
// icon 6 pixels in and 46 down, 64 pixels square.
constexpr int ShownPopupTop = 600 / 4;
constexpr int ShownPopupLeft = (1024 - 440) / 2;
constexpr int ShownIconSize = 64;

// A pixel of a level achievement's badge (blue, lighter at the top).
bool ShownBadgeBlue(const std::array<int, 3>& c)
{
    return c[2] >= 90 && c[2] > c[0] + 60 && c[1] < c[2];
}

// The rows of the picture's column band [x0, x1) with at least `least` badge pixels, grouped
// into runs of consecutive rows: the runs' heights, top to bottom.
std::vector<int> ShownBadgeRuns(const e2e::SPicture& picture, int x0, int x1, int least)
{
    std::vector<int> runs;
    int run = 0;
    for (int y = 0; y < picture.Height; ++y) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            n += ShownBadgeBlue(picture.At(x, y));
        if (n >= least) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0)
        runs.push_back(run);
    return runs;
}

// What the run saw.
struct SShownRun
{
    int status = -1;
    std::string out;
    int frames = 0;
    std::vector<int> road;
    // Rows offered when the level started, and the achievement's row and state as it was won.
    bool scriptRowOffered = false, endRowOffered = false, otherRowOffered = false;
    bool scriptRowDoneBeforeFight = true;
    int wonFrame = -1;
    int popupIndex = -1;
    bool popupShot = false, beforeShot = false, endShot = false;
    std::vector<std::int32_t> earnedAtEnd;
    bool scriptRowDone = false, endRowDone = false;
    int deaths = 0;
    // The sprites loaded on the main menu before PLAY, in the level, and on the main menu again
    // after it: the in-game interface, the 3D HUD's digits and the menus' small font.
    struct SSprites
    {
        bool read = false, interface = false, hud3d = false, smallFont = false;
    };
    SSprites menuBefore, inLevel, menuAfter;
};

// Which of the interface's sprites are loaded now.
SShownRun::SSprites ShownSprites()
{
    SShownRun::SSprites seen;
    if (CSpriteManager* sprites = CSpriteManager::Singleton) {
        seen.read = true;
        seen.interface = sprites->GetSprite("interface.bsprite") != nullptr;
        seen.hud3d = sprites->GetSprite("hud3d.bsprite") != nullptr;
        seen.smallFont = sprites->GetFont("menu_font_sm.bsprite") != nullptr;
    }
    return seen;
}

class AchievementShownTest : public e2e::CRunFolderTest
{
protected:
    SShownRun Play()
    {
        SShownRun run;
        int splashFrames = 0, menuFrames = 0, loadingFrames = 0, inGameFrames = 0, endFrames = 0, deadFrames = 0;
        int phase = 0;  // 0 to the armoury, 1 door open, 2 walking in, 3 fighting, 4 done
        int phaseStart = 0;
        int popupFrames = 0;
        bool pressedPlay = false, exiting = false;
        e2e::SRoomFight fight;
        e2e::CRoadByTouch garage;
        e2e::SRoadRun garageRun;
        e2e::RealMicros() = 0;
        platform::SRand(1);
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            run.frames = frame;
            e2e::RealMicros() += 33000;
            const int top = e2e::MissionTopKind();
            if (run.road.empty() || run.road.back() != top)
                run.road.push_back(top);
            CMenuManager* menus = CMenuManager::Singleton;
            if (top == GSK_SPLASH && ++splashFrames == 3)
                ShotThenTap("splash.png", 512, 300);
            if (top == GSK_MENU && menus && menus->GetTopScreenId() == sampledata::MainScreenId && ++menuFrames == 10) {
                if (!pressedPlay) {
                    pressedPlay = true;
                    run.menuBefore = ShownSprites();
                    ShotThenTap("menu.png", sampledata::PlayButton.x, sampledata::PlayButton.y);
                } else if (!exiting) {
                    exiting = true;
                    run.menuAfter = ShownSprites();
                    platform::SScriptStep exit;
                    exit.Kind = platform::SScriptStep::Exit;
                    exit.Frame = platform::ScriptFrame() + 2;
                    platform::AddScriptStep(exit);
                }
            }
            if (top != GSK_MENU)
                menuFrames = 0;
            if (top == GSK_LOADING && ++loadingFrames % 8 == 0)
                ShotThenTap("loading.png", 512, 300);
            CGameTrophy* trophy = CGameTrophy::Singleton;
            CLevel* level = CLevel::GetLevel();
            if (top == GSK_INGAME && level != nullptr && trophy != nullptr) {
                if (inGameFrames++ == 0) {
                    run.inLevel = ShownSprites();
                    run.scriptRowOffered = trophy->m_achievements[ShownScriptRow].enabled != 0;
                    run.endRowOffered = trophy->m_achievements[ShownEndRow].enabled != 0;
                    for (int row = 0; row < 20; ++row)
                        if (row != ShownScriptRow && row != ShownEndRow && trophy->m_achievements[row].enabled)
                            run.otherRowOffered = true;
                }
                CGameObject* player = level->GetPlayer();
                CZonePortal* door = level->GetZonesManager()->FindPortal(3);
                if (player != nullptr) {
                    const float x = player->GetPosition().X;
                    // The stick: pressed, pushed forward (the player walks ahead along +x), let go.
                    if ((phase == 0 && inGameFrames == 30) || (phase == 1 && inGameFrames == phaseStart))
                        e2e::Finger(platform::SScriptStep::Touch, ShownStickX, ShownStickY);
                    const int since = inGameFrames - (phase == 0 ? 30 : phaseStart);
                    if ((phase == 0 || phase == 1) && since > 0 && since <= 4)
                        e2e::Finger(platform::SScriptStep::Move, ShownStickX, ShownStickY - 15 * since);
                    if (phase == 0 && since > 4 && x >= 56.0f) {
                        e2e::Finger(platform::SScriptStep::Release, ShownStickX, ShownStickY - 60);
                        phase = 5;  // waiting for the door
                    }
                    if (phase == 5 && door != nullptr && door->m_enabled) {
                        phase = 1;
                        phaseStart = inGameFrames + 10;
                    }
                    if (phase == 1 && since > 4 && x >= 64.0f) {
                        e2e::Finger(platform::SScriptStep::Release, ShownStickX, ShownStickY - 60);
                        phase = 3;
                        phaseStart = inGameFrames;
                        run.scriptRowDoneBeforeFight = trophy->m_achievements[ShownScriptRow].done != 0;
                    }
                    if (phase == 3 && e2e::RoomFightStep(*level, *player, inGameFrames - phaseStart, fight))
                        phase = 4;
                    // The pop-up seen: on into the garage and out through its gate, which ends the level.
                    if (phase == 4 && run.popupShot && !garage.Started())
                        garage.Start();
                    garage.Step(*level, *player, frame, garageRun);
                }
                if (run.wonFrame < 0 && trophy->m_achievements[ShownScriptRow].done) {
                    run.wonFrame = frame;
                    // The level as it stood the frame the achievement was won, before its pop-up.
                    ShotThenTap("before_popup.png", -1, -1);
                    run.beforeShot = true;
                }
                if (trophy->m_popupShowing && trophy->m_popupPhase == 3 && ++popupFrames == 5) {
                    run.popupIndex = trophy->m_popupIndex;
                    ShotThenTap("popup.png", -1, -1);
                    run.popupShot = true;
                }
            }
            if (top == GSK_PLAYER_DEAD && ++deadFrames == 45) {
                // Killed before the drone went down: start again from the checkpoint (the
                // drone keeps the damage it took).
                ShotThenTap("dead.png", 512 - 204 + 120, 300 - 57 + 28);
                ++run.deaths;
                deadFrames = 0;
                phase = 0;
                inGameFrames = 1;
                fight = e2e::SRoomFight();
            }
            if (top == GSK_END_LEVEL && trophy != nullptr && ++endFrames == 10) {
                run.earnedAtEnd = trophy->m_earnedThisLevel;
                run.scriptRowDone = trophy->m_achievements[ShownScriptRow].done != 0;
                run.endRowDone = trophy->m_achievements[ShownEndRow].done != 0;
                ShotThenTap("endlevel.png", 120, 600 - 30);  // then the MENU button
                run.endShot = true;
            }
            if (frame > 2500)
                platform::ScriptExit();
        };
        run.status = PlayGame(options, run.out);
        // OV_ACHIEVEMENT_PICTURES=<folder>: the run's pictures are kept there.
        KeepRunPictures("OV_ACHIEVEMENT_PICTURES");
        return run;
    }
};

TEST_F(AchievementShownTest, TheDroneDownShowsTheAchievementsPopUpThenTheEndOfLevelListAndSavesBoth)
{
    const SShownRun run = Play();
    EXPECT_EQ(0, run.status) << run.out;
    std::string road;
    for (int top : run.road)
        road += std::to_string(top) + " ";
    ASSERT_NE(run.road.end(), std::find(run.road.begin(), run.road.end(), GSK_END_LEVEL))
        << "road " << road << "after " << run.frames << " frames:\n" << run.out;
    EXPECT_EQ(GSK_MENU, run.road.back());

    // The level offers what its properties name, and nothing else of the level rows.
    EXPECT_TRUE(run.scriptRowOffered);
    EXPECT_TRUE(run.endRowOffered);
    EXPECT_FALSE(run.otherRowOffered);
    EXPECT_FALSE(run.scriptRowDoneBeforeFight) << "won before the drone was down";
    ASSERT_GE(run.wonFrame, 0) << "the achievement was never won";

    // The pop-up over the level: the panel's glowing band across the middle, the achievement's
    // icon (a blue badge) at its left, and the heading's letters beside the icon.
    ASSERT_TRUE(run.popupShot);
    EXPECT_EQ(ShownScriptRow, run.popupIndex);
    e2e::SPicture popup;
    ASSERT_TRUE(popup.Read(m_root + "/popup.png"));
    e2e::SPicture before;
    ASSERT_TRUE(before.Read(m_root + "/before_popup.png"));
    const auto band = popup.At(512, ShownPopupTop + 22);
    EXPECT_TRUE(band[0] > 200 && band[1] > 90 && band[1] < 220 && band[2] < 110)
        << "band " << band[0] << "," << band[1] << "," << band[2];
    const auto bandBefore = before.At(512, ShownPopupTop + 22);
    EXPECT_FALSE(bandBefore[0] > 200 && bandBefore[1] > 90 && bandBefore[1] < 220 && bandBefore[2] < 110)
        << "the pop-up showed before the achievement was won";
    const int iconX = ShownPopupLeft + 6;
    const int iconY = ShownPopupTop + 46;
    int badge = 0;
    for (int y = iconY; y < iconY + ShownIconSize; ++y)
        for (int x = iconX; x < iconX + ShownIconSize; ++x)
            badge += ShownBadgeBlue(popup.At(x, y));
    EXPECT_GE(badge, 1500) << "no icon in the pop-up";
    int letters = 0;
    for (int y = iconY; y < iconY + 30; ++y)
        for (int x = iconX + ShownIconSize + 6; x < ShownPopupLeft + 430; ++x) {
            const auto c = popup.At(x, y);
            letters += c[0] > 200 && c[1] > 200 && c[2] > 200;
        }
    EXPECT_GE(letters, 60) << "no heading in the pop-up";

    // The end-of-level screen: both achievements earned in this level, in the order won, each
    // row with its icon (two badges one above the other in the list's column).
    ASSERT_TRUE(run.endShot);
    EXPECT_EQ((std::vector<std::int32_t>{ShownScriptRow, ShownEndRow}), run.earnedAtEnd);
    EXPECT_TRUE(run.scriptRowDone);
    EXPECT_TRUE(run.endRowDone);
    e2e::SPicture end;
    ASSERT_TRUE(end.Read(m_root + "/endlevel.png"));
    const int listX = (1024 - 720) / 2 + 70;
    std::vector<int> runs;
    for (int height : ShownBadgeRuns(end, listX, listX + ShownIconSize, 30))
        if (height >= 40)
            runs.push_back(height);
    EXPECT_EQ(2u, runs.size()) << "icons in the end-of-level list";

    // The save: 388 bytes of version 9, both rows enabled, done and shown.
    const std::vector<unsigned char> save = ReadFile(m_root + "/data/" + CGameTrophy::FILE_NAME);
    const std::size_t fileSize = CGameTrophy::FILE_SIZE;
    const int version = CGameTrophy::VERSION;
    ASSERT_EQ(fileSize, save.size());
    EXPECT_EQ(version, save[0] | save[1] << 8 | save[2] << 16 | save[3] << 24);
    for (int row : {ShownScriptRow, ShownEndRow}) {
        const unsigned char* r = &save[4 + 8 * std::size_t(row)];
        EXPECT_EQ(1, r[0]) << "row " << row << " enabled";
        EXPECT_EQ(1, r[1]) << "row " << row << " done";
        EXPECT_EQ(1, r[2]) << "row " << row << " shown";
    }
    const unsigned char* other = &save[4 + 8 * 3];
    EXPECT_EQ(0, other[1]) << "a row the level does not offer was earned";

    // The level loads the 3D HUD over the menus' interface and takes it away with it; the menus
    // have their interface and small font before the level and after it.
    for (const SShownRun::SSprites* seen : {&run.menuBefore, &run.inLevel, &run.menuAfter}) {
        ASSERT_TRUE(seen->read);
        EXPECT_TRUE(seen->interface);
        EXPECT_TRUE(seen->smallFont);
    }
    EXPECT_FALSE(run.menuBefore.hud3d) << "the 3D HUD loaded before the level";
    EXPECT_TRUE(run.inLevel.hud3d) << "the level did not load the 3D HUD";
    EXPECT_FALSE(run.menuAfter.hud3d) << "the 3D HUD stayed loaded after the level";
}

// The properties line's achievements= become the properties record's achievements, in order;
// a name that is not a plain string name is refused with its line.
TEST(AchievementSourceTest, ThePropertiesLineNamesTheAchievementsTheLevelOffers)
{
    levelfile::SLevelSource source;
    levelfile::SSourceError error;
    ASSERT_TRUE(levelfile::ReadLevelSource("level a\nproperties id=3 achievements=STR_ACHIEV_AWAKENED,STR_ACHIEV_SURE_HAND\n",
                                           source, error))
        << error.Describe();
    CComponentLevelProperties p;
    p.m_levelObjectId = 3;
    p.m_fadeNear = 100.0f;  // the source's default fade band
    p.m_fadeFar = 1000.0f;
    for (const char* name : {"STR_ACHIEV_AWAKENED", "STR_ACHIEV_SURE_HAND"}) {
        CContainerAchievement a;
        a.m_name = name;
        p.m_achievements.push_back(a);
    }
    levelfile::SLevel expected;
    expected.Add(levelfile::Properties(p));
    EXPECT_EQ(levelfile::WriteLevel(expected), levelfile::WriteLevel(source.level));

    for (const char* bad : {"achievements=STR_A,../STR_B", "achievements=STR_A,STR/B", "achievements=.STR_A"}) {
        SCOPED_TRACE(bad);
        levelfile::SLevelSource refused;
        EXPECT_FALSE(levelfile::ReadLevelSource(std::string("level a\nproperties id=3 ") + bad + "\n", refused, error));
        EXPECT_EQ(2, error.line);
        EXPECT_NE(std::string::npos, error.message.find("achievements")) << error.message;
    }
}

} // namespace
