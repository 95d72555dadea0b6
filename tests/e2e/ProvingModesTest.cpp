// The track ("data/levels/proving04.txt"), headless on the real program: started from the main menu by
// its file name (as the proving-grounds screen starts it) and played by touch. The level's start point
// puts the player in the mech, whose FIRE button fires the mech's gun and whose walk stick walks it up
// the track into the mech's trigger; the level script hands the player the car, which the held stick
// drives into the car's trigger, where the script saves the checkpoint with the player at the wheel
// and then lifts the player into a controlled flight, a fall the stick steers onto the landing,
// breaking and knocking on a loose crate hanging in its way; the landing puts the player on the bike,
// which rides on at its own speed through its own camera and fires from each muzzle in turn by FIRE,
// both shots hitting the practice target by its road's bend; the device tilted left steers it along
// its road's bend into the yard's near wall, where it crashes, and tilted right it rides on into the
// bike's trigger; on foot, a step up to the catcher gets the player grabbed and held, seeing through
// the catcher's camera, and FIRE blocks, which the catcher takes as the player fighting back: its hold
// ends blocked and in its death, which sets the player free; then the player dies by the script, and
// the death screen's restart puts the player back at the wheel, from where the stick drives the car
// again, steers it right and on into the yard's far wall, where it stops, brakes it to a standstill
// and, held back, backs it up. Meanwhile a car under its AI drives its road in the far lane. The
// level's objective moves on with each step, and the restart brings back the drive's. The run records
// which component classes it met. A second run gives the same frames and saves. A damaged level file
// is reported and the menus come back.
#include "game/ai/CAlienCommanderAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/objects/CBreakableComponent.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/app/CStrings.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CLevelInterfaceCommon.h"
#include "game/controls/ControlSchemes.h"
#include "game/controls/CButtonShoot.h"
#include "game/level/CLevelInterfaces.h"
#include "game/player/CCarAIComponent.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CPlayerBikeComponent.h"
#include "game/player/CPlayerCaughtComponent.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/player/CPlayerControlledFlyComponent.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "engine/scene/CSceneManager.h"
#include "platform/EventPump.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/weapons/CWeaponComponent.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/ProvingSupport.h"
#include "tools/sampledata/lib/ProvingArms.h"
#include "tools/sampledata/lib/ProvingModes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using vantry::core::vector3df;

// The walk stick's centre on a 1024 x 600 screen (bottom left).
constexpr int StickX = 116;
constexpr int StickY = 483;
constexpr int MechId = 1101;
constexpr int CarId = 1201;
constexpr int AICarId = 1401;
constexpr int CatcherId = 1501;
constexpr int CrateId = 1601;
constexpr int TargetId = 1701;

struct STrackRun : e2e::SLevelRun
{
    // The level's objectives in the order it had them until the player's death, each with the
    // frame it was set on (the names' index in TrackObjectives, -1 for another); and the one
    // the restart from the checkpoint brought back.
    std::vector<std::pair<int, int>> objectives;
    int objectiveAfterRestart = -2;
    // The status line's text (an index in TrackObjectives, -1 for another or none) on the first
    // frame after the restart and 20 frames on.
    int statusAfterRestart = -2, statusLaterAfterRestart = -2;
    // The mech, from the start point.
    bool startedInMech = false;   // the first frame: the mech mode on, the mech the start's
    vector3df mechAtStart;
    bool mechCamera = false;      // the view through the mech's camera
    int mechRoundsBefore = -1, mechRoundsAfter = -1;
    int mechShots = 0;
    int walkFrom = -1;
    float mechFurthestY = -1000.0f;
    // The AI car, from the start.
    vector3df aiCarStart;
    float aiCarFurthestY = -1000.0f;
    bool aiCarDriving = false;    // its driver left the wait for its road
    bool aiCarStopped = false;    // and stopped it at the road's end
    // The car, from the mech's trigger.
    int carFrom = -1;
    bool carMode = false;         // the car mode on, driving the level's car, on-foot off
    bool mechLeft = false;        // the mech mode off as the car took over
    bool driverSeated = false;    // the car the player's attached object
    vector3df carAtStart;
    float carFurthestY = -1000.0f;
    float carTopSpeed = 0.0f;
    // The controlled flight, from the car's trigger.
    int flyFrom = -1;
    vector3df flyStart;
    float flyDropIn10 = 0.0f;     // how far it fell in its first ten frames, unsteered
    float lowestFall = 0.0f;      // the fall's fastest vertical speed (units a ms)
    float flyPitch = 0.0f;        // the view's pitch once turned down
    float flySteer = 0.0f;        // how far the stick carried the fall along +y
    bool landed = false;
    int landedFrame = -1;         // the frame the flight ended
    vector3df landedAt;
    // The loose crate in the fall's way.
    float crateHealthAtFlight = -1.0f;
    vector3df crateAtFlight;
    int crateBrokenAt = -1;       // the frame it was found dead
    float lastFall = 0.0f;        // the flight's fall speed after each frame
    float fallWhenBroken = 0.0f;  // the fall speed the breaking frame's move ran at
    vector3df crateKnock;         // its drift velocity then
    vector3df crateAtBreak;
    float crateDrift = 0.0f;      // how far it drifted in the ten frames after
    // The bike, from the landing's trigger.
    int bikeFrom = -1;
    bool bikeMode = false;        // the bike mode on, on foot and the flight off
    float bikeSpeed = 0.0f;       // the tuned speed it rode at
    vector3df bikeStart;
    bool bikeCamera = false;      // the view through the bike's camera
    float bikeCameraLead = 1000.0f;  // how far ahead of the bike its camera rides at full speed
    int bikeShots = 0;
    bool bikeMuzzleBack = false;  // two shots, one from each muzzle: the toggle back where it was
    // The hits the practice target by the road's bend took, and how much health it had before.
    std::shared_ptr<e2e::CHitRecorder> targetHits = std::make_shared<e2e::CHitRecorder>();
    float targetHealthBefore = -1.0f;
    // The device tilted left steers the bike along its road's bend into the yard's near wall:
    // a crash (the health it took, the bike thrown off the wall and bouncing); tilted right,
    // the bike rides on into its trigger.
    vector3df bikeHeadingBeforeTilt;
    float bikeTurn = 0.0f;        // radians turned to the right (from above) 30 frames into the tilt
    float healthBeforeCrash = -1.0f;
    int bikeCrashAt = -1;
    int bikeCrashes = 0;
    float bikeCrashHealthLoss = 0.0f;
    bool bikeBouncing = false;
    float bikeThrownX = 0.0f;     // the bike's velocity across the yard as the crash threw it
    int bikeEndedAt = -1;
    vector3df bikeEnd;
    bool onFootAfterBike = false;
    // The catcher, from the bike's trigger.
    int catcherStickX = 0, catcherStickY = 0;  // the stick's lean towards it
    bool catcherSawPlayer = false;  // its senses saw the player before the grab
    int caughtAt = -1;
    bool caughtOnlyMode = false;  // caught on, on foot off
    bool caughtView = false;      // the view through the catcher's camera
    float healthWhenCaught = -1.0f;
    float lowestWhileCaught = 1000.0f;
    // FIRE tapped while held: the frame the caught mode blocked (none before the tap), the frame
    // the catcher took it as the player fighting back, and the frames it went into its blocked
    // move and then its death in the hold.
    bool blockedBeforeTap = false;
    int blockAt = -1;
    int foughtBackAt = -1;
    int catcherBlockedAt = -1;
    int catcherHoldDeathAt = -1;
    int freedAt = -1;
    bool freeOnFoot = false;      // caught off, on foot on, the catcher down
    bool catcherDeathSeen = false;
    bool doneObjective = false;
    // The death and the checkpoint's restart.
    bool died = false;
    int restartFrom = -1;
    bool backInCar = false;       // the car mode on, driving the saved car, seated in it
    bool carModeOnlyAfterRestart = false;  // on foot, mech and flight off
    int restartSpawnPoint = -1;   // the level's current spawn point once back
    vector3df carAfterRestart;
    float carMovedAfterRestart = 0.0f;
    // Driven on from the restart, the stick leaned right steers the car off its line (and left
    // brings it back), then straight on into the yard's far wall, where it stops against it.
    vector3df headingBeforeSteer;
    float carTurn = 0.0f;         // the most it turned to the right by the lean (radians, from above)
    float lastCarY = -1000.0f;
    int wallAt = -1;              // frames since the restart when the car stalled at the wall
    vector3df carAtWall;          // fifteen frames on, and fifteen after that, the stick still forward
    vector3df carStillAtWall;
    float carHighestZ = -1000.0f; // the car's highest point from the restart to the back-up
    // Then the stick pulled back brakes the car to a standstill and, held there, backs it up.
    float lowestSpeedBraking = 1000.0f;
    float topBrake = 0.0f;
    int reverseFrom = -1;         // the first frame the reverse bit was set
    vector3df reverseStart, reverseHeading;
    float backedUp = 0.0f;        // how far back along its heading it went, 20 frames on
    float carLowestZ = 1000.0f;   // the car's lowest point meanwhile (the floor is at 0)
};

// The objectives the track's script sets, in the order of its steps.
constexpr const char* TrackObjectives[] = {"STR_PROVING04_OBJ_MECH", "STR_PROVING04_OBJ_CAR",
                                           "STR_PROVING04_OBJ_FLY",  "STR_PROVING04_OBJ_BIKE",
                                           "STR_PROVING04_OBJ_CATCHER", "STR_PROVING04_OBJ_DONE"};

// A level string's id as an index in TrackObjectives (-1 for another or none).
int TrackObjectiveIndex(int stringId)
{
    const CStrings* texts = Application::HasInstance() ? Application::GetInstance()->m_levelStrings : nullptr;
    for (int k = 0; texts != nullptr && k < int(std::size(TrackObjectives)); ++k)
        if (stringId == texts->GetStringIdFromName(TrackObjectives[k]))
            return k;
    return -1;
}

// The level's objective as an index in TrackObjectives (-1 for another or none).
int TrackObjective(const CLevel& level)
{
    return TrackObjectiveIndex(level.m_objectiveStringId);
}

// Whether the catcher's brain is in `state` (one of CAlienCommanderAIComponent's).
bool CatcherIn(CGameObject& catcher, const CAlienCommanderAIComponent& brain, int state)
{
    const auto* states = dynamic_cast<CStatesSetComponent*>(catcher.GetComponent(CStatesSetComponent::TYPE));
    return states != nullptr && brain.GetStateIndex(state) >= 0 &&
           states->GetCurrentStateIdxOnSlot(0) == brain.GetStateIndex(state);
}

CLevelInterfaceCommon* CurrentCommon(CLevel& level)
{
    return dynamic_cast<CLevelInterfaceCommon*>(level.m_currentInterface);
}

// The FIRE button of the current interface's layout (the tilt layout the bike takes keeps its
// own).
CButton* CurrentFire(CLevel& level)
{
    CLevelInterfaceCommon* ui = CurrentCommon(level);
    CBaseControlScheme* scheme = ui != nullptr ? ui->GetControlScheme() : nullptr;
    if (auto* tilt = dynamic_cast<ControlScheme*>(scheme))
        return tilt->m_fire;
    return scheme != nullptr ? scheme->GetShootControl() : nullptr;
}

std::pair<int, int> Centre(const CButton& b)
{
    return {(b.m_rect.UpperLeftCorner.X + b.m_rect.LowerRightCorner.X) / 2,
            (b.m_rect.UpperLeftCorner.Y + b.m_rect.LowerRightCorner.Y) / 2};
}

// The stick: down, then pushed straight up (forward) over four frames, from `from` on.
void PushStick(int frame, int from)
{
    if (frame == from)
        e2e::Finger(platform::SScriptStep::Touch, StickX, StickY);
    if (frame > from && frame <= from + 4)
        e2e::Finger(platform::SScriptStep::Move, StickX, StickY - 15 * (frame - from));
}

void ReleaseStick()
{
    e2e::Finger(platform::SScriptStep::Release, StickX, StickY - 60);
}

class ProvingModesTest : public e2e::CLevelRunTest<STrackRun>
{
protected:
    // The script of touches the track is played by (see the file's head); true ends the run.
    static bool TrackScript(STrackRun& run, CLevel& level, CGameObject& player, int frame)
    {
        auto* onFoot = dynamic_cast<PlayerComponent*>(player.GetComponent(PlayerComponent::TYPE));
        auto* mech = dynamic_cast<CPlayerMechComponent*>(player.GetComponent(CPlayerMechComponent::TYPE));
        auto* car = dynamic_cast<CPlayerCarComponent*>(player.GetComponent(CPlayerCarComponent::TYPE));
        auto* fly = dynamic_cast<CPlayerControlledFlyComponent*>(player.GetComponent(CPlayerControlledFlyComponent::TYPE));
        if (onFoot == nullptr || mech == nullptr || car == nullptr || fly == nullptr)
            return true;
        if (!run.died) {
            const int objective = TrackObjective(level);
            if (run.objectives.empty() || run.objectives.back().first != objective)
                run.objectives.emplace_back(objective, frame);
            if (CGameObject* target = level.FindObjectInRooms(TargetId))
                run.targetHits->Watch(*target);
        }
        if (run.died)
            return RestartStep(run, level, player, frame, *onFoot, *mech, *car, *fly);
        AICarStep(run, level, frame);
        if (frame == 1) {
            platform::SetAccelerometerForces(0.0, 0.0, 0.0);  // the device held level
            run.startedInMech = mech->IsEnabled() && !onFoot->IsEnabled() && mech->GetMech() != nullptr &&
                                mech->GetMech()->GetID() == MechId;
            if (mech->GetMech() != nullptr)
                run.mechAtStart = mech->GetMech()->GetPosition();
        }
        if (run.carFrom < 0)
            return MechStep(run, level, player, frame, *mech, *car);
        if (run.flyFrom < 0)
            return CarStep(run, level, player, frame, *mech, *car, *fly);
        if (!run.landed)
            return FlyStep(run, level, player, frame, *fly);
        auto* bike = dynamic_cast<CPlayerBikeComponent*>(player.GetComponent(CPlayerBikeComponent::TYPE));
        if (run.bikeEndedAt < 0)
            return bike == nullptr || BikeStep(run, level, player, frame, *onFoot, *bike);
        auto* caught = dynamic_cast<CPlayerCaughtComponent*>(player.GetComponent(CPlayerCaughtComponent::TYPE));
        return caught == nullptr || CatcherStep(run, level, player, frame, *onFoot, *caught);
    }

    // The AI car in the far lane, driving its road from the start.
    static void AICarStep(STrackRun& run, CLevel& level, int frame)
    {
        CGameObject* aiCar = level.FindObjectInRooms(AICarId);
        auto* driver = aiCar != nullptr ? dynamic_cast<CCarAIComponent*>(aiCar->GetComponent(CCarAIComponent::TYPE)) : nullptr;
        if (driver == nullptr)
            return;
        if (frame == 1)
            run.aiCarStart = aiCar->GetPosition();
        run.aiCarFurthestY = std::max(run.aiCarFurthestY, aiCar->GetPosition().Y);
        run.aiCarDriving = run.aiCarDriving || driver->m_state == 1;
        run.aiCarStopped = driver->m_stopped && driver->m_arrived;
    }

    // In the mech: a picture through its camera, FIRE tapped twice, then the stick held forward
    // until the car takes over.
    static bool MechStep(STrackRun& run, CLevel& level, CGameObject& player, int frame, CPlayerMechComponent& mech,
                         CPlayerCarComponent& car)
    {
        CWeaponComponent* gun = mech.GetMechWeapon();
        if (!run.startedInMech || gun == nullptr)
            return true;
        if (frame == 10) {
            ShotThenTap("track-mech.png", -1, -1);
            run.mechCamera = level.GetSceneManager() != nullptr &&
                             level.GetSceneManager()->getActiveCamera() != nullptr &&
                             level.GetSceneManager()->getActiveCamera() == mech.m_mechCamera;
            run.mechRoundsBefore = gun->GetClipAmmo(0);
        }
        CButton* fire = CurrentFire(level);
        if (fire != nullptr && (frame == 12 || frame == 15 || frame == 24 || frame == 27)) {
            const auto at = Centre(*fire);
            e2e::Finger(frame % 12 == 0 ? platform::SScriptStep::Touch : platform::SScriptStep::Release, at.first,
                        at.second);
        }
        if (frame == 40) {
            run.mechRoundsAfter = gun->GetClipAmmo(0);
            run.mechShots = mech.m_shotCount[0];
            run.walkFrom = frame + 5;
        }
        if (run.walkFrom > 0)
            PushStick(frame, run.walkFrom);
        if (mech.GetMech() != nullptr && mech.IsEnabled())
            run.mechFurthestY = std::max(run.mechFurthestY, mech.GetMech()->GetPosition().Y);
        if (car.IsEnabled()) {
            run.carFrom = frame;
            CGameObject* carObject = car.GetCarObject();
            run.carMode = carObject != nullptr && carObject->GetID() == CarId && car.GetCar() != nullptr;
            run.mechLeft = !mech.IsEnabled();
            run.driverSeated = carObject != nullptr && player.m_parentObject == carObject;
            if (carObject != nullptr)
                run.carAtStart = carObject->GetPosition();
            ReleaseStick();
        }
        return frame > 300;
    }

    // At the wheel: the stick held forward again until the flight starts.
    static bool CarStep(STrackRun& run, CLevel& level, CGameObject& player, int frame, CPlayerMechComponent&,
                        CPlayerCarComponent& car, CPlayerControlledFlyComponent& fly)
    {
        CGameObject* carObject = car.GetCarObject();
        if (carObject == nullptr)
            return true;
        if (frame == run.carFrom + 5)
            ShotThenTap("track-car.png", -1, -1);
        PushStick(frame, run.carFrom + 6);
        run.carFurthestY = std::max(run.carFurthestY, carObject->GetPosition().Y);
        if (car.GetCar() != nullptr)
            run.carTopSpeed = std::max(run.carTopSpeed, car.GetCar()->m_CurrentSpeed);
        // The checkpoint is saved as the driver crosses the trigger; the stick lets go there.
        if (car.IsEnabled() && player.GetPosition().Y > -3.0f && frame > run.carFrom + 6)
            ReleaseStick();
        if (fly.IsEnabled()) {
            run.flyFrom = frame;
            run.flyStart = player.GetPosition();
            ReleaseStick();
            CrateStep(run, level, frame, fly);
        }
        return frame > run.carFrom + 300;
    }

    // The steered fall: once the view has turned down, the stick pushed three quarters of the way
    // forward for five frames carries the fall along the track (the top of the screen).
    static bool FlyStep(STrackRun& run, CLevel& level, CGameObject& player, int frame, CPlayerControlledFlyComponent& fly)
    {
        CrateStep(run, level, frame, fly);
        if (frame == run.flyFrom + 20)
            e2e::Finger(platform::SScriptStep::Touch, StickX, StickY);
        if (frame == run.flyFrom + 21)
            e2e::Finger(platform::SScriptStep::Move, StickX, StickY - 45);
        if (frame == run.flyFrom + 26)
            e2e::Finger(platform::SScriptStep::Release, StickX, StickY - 45);
        if (frame == run.flyFrom + 25)
            ShotThenTap("track-fly.png", -1, -1);
        run.lowestFall = std::min(run.lowestFall, fly.m_fallVelocity.Z);
        if (frame == run.flyFrom + 19)
            run.flyPitch = player.GetRotation().X;
        if (frame == run.flyFrom + 10)
            run.flyDropIn10 = run.flyStart.Z - player.GetPosition().Z;
        if (!fly.IsEnabled()) {
            run.landed = true;
            run.landedFrame = frame;
            run.landedAt = player.GetPosition();
            run.flySteer = run.landedAt.Y - run.flyStart.Y;
        }
        return frame > run.flyFrom + 300;
    }

    // The crate hanging in the fall's way: whole as the flight starts; broken (dead) by the
    // falling player, its drift velocity set from the fall, and drifting on.
    static void CrateStep(STrackRun& run, CLevel& level, int frame, const CPlayerControlledFlyComponent& fly)
    {
        CGameObject* crate = level.FindObjectInRooms(CrateId);
        auto* breakable = crate != nullptr ? dynamic_cast<CBreakableComponent*>(crate->GetComponent(CBreakableComponent::TYPE)) : nullptr;
        if (breakable == nullptr)
            return;
        if (frame == run.flyFrom) {
            run.crateHealthAtFlight = crate->GetHealth();
            run.crateAtFlight = crate->GetPosition();
        }
        if (run.crateBrokenAt < 0 && crate->IsDead()) {
            run.crateBrokenAt = frame;
            run.fallWhenBroken = run.lastFall;
            run.crateKnock = breakable->m_velocity;
            run.crateAtBreak = crate->GetPosition();
        }
        run.lastFall = fly.m_fallVelocity.Z;
        if (run.crateBrokenAt > 0 && frame == run.crateBrokenAt + 10)
            run.crateDrift = crate->GetPosition().getDistanceFrom(run.crateAtBreak);
    }

    // On the bike: a picture through its camera, FIRE tapped twice, no stick (the bike rides at
    // its own speed); the device tilted left from the tenth frame steers it into the yard's near
    // wall, and from the crash on tilted right, until the bike's trigger puts the player on
    // foot (the device level again); then the script's death.
    static bool BikeStep(STrackRun& run, CLevel& level, CGameObject& player, int frame, PlayerComponent& onFoot,
                         CPlayerBikeComponent& bike)
    {
        if (run.bikeFrom < 0) {
            run.bikeFrom = frame;
            run.bikeMode = bike.IsEnabled() && !onFoot.IsEnabled();
            run.bikeStart = player.GetPosition();
            run.bikeMuzzleBack = bike.m_muzzleToggle;
            if (CGameObject* target = level.FindObjectInRooms(TargetId))
                run.targetHealthBefore = target->GetHealth();
        }
        const int since = frame - run.bikeFrom;
        if (since == 40 && bike.GetBikeCamera() != nullptr && bike.IsEnabled())
            run.bikeCameraLead = bike.GetBikeCamera()->getAbsolutePosition().Y - player.GetPosition().Y;
        if (since == 5) {
            ShotThenTap("track-bike.png", -1, -1);
            run.bikeSpeed = bike.m_velocity.getLength();
            run.bikeCamera = level.GetSceneManager() != nullptr &&
                             level.GetSceneManager()->getActiveCamera() == bike.GetBikeCamera();
        }
        CButton* fire = CurrentFire(level);
        if (fire != nullptr && run.bikeEndedAt < 0 && (since == 8 || since == 11 || since == 20 || since == 23)) {
            const auto at = Centre(*fire);
            e2e::Finger(since == 8 || since == 20 ? platform::SScriptStep::Touch : platform::SScriptStep::Release,
                        at.first, at.second);
        }
        auto* health = dynamic_cast<CHealthComponent*>(player.GetComponent(CHealthComponent::TYPE));
        if (since == 10) {
            run.bikeHeadingBeforeTilt = player.m_axisY;
            platform::SetAccelerometerForces(-0.3, 0.0, 0.5);  // tilted left
        }
        if (run.bikeCrashAt < 0 && bike.m_crashCount > 0) {
            run.bikeCrashAt = since;
            run.bikeCrashHealthLoss = health != nullptr ? run.healthBeforeCrash - health->GetHealth() : 0.0f;
            run.bikeBouncing = bike.m_bouncing;
            run.bikeThrownX = bike.m_velocity.X;
            platform::SetAccelerometerForces(0.3, 0.0, 0.5);  // tilted right
        }
        if (health != nullptr)
            run.healthBeforeCrash = health->GetHealth();
        if (since == 40) {
            const vector3df& a = run.bikeHeadingBeforeTilt;
            const vector3df& b = player.m_axisY;
            run.bikeTurn = -std::atan2(a.X * b.Y - a.Y * b.X, a.X * b.X + a.Y * b.Y);
        }
        if (run.bikeEndedAt < 0 && !bike.IsEnabled()) {
            platform::SetAccelerometerForces(0.0, 0.0, 0.0);
            run.bikeCrashes = bike.m_crashCount;
            run.bikeEndedAt = frame;
            run.bikeEnd = player.GetPosition();
            run.bikeShots = bike.m_shotCount;
            run.bikeMuzzleBack = run.bikeMuzzleBack == bike.m_muzzleToggle;
            run.onFootAfterBike = onFoot.IsEnabled();
        }
        return frame > run.bikeFrom + 400;
    }

    // Before the catcher: a step towards it, the stick leaned its way for six frames; grabbed,
    // FIRE tapped at once fights back; freed, the script's death.
    static bool CatcherStep(STrackRun& run, CLevel& level, CGameObject& player, int frame, PlayerComponent& onFoot,
                            CPlayerCaughtComponent& caught)
    {
        const int since = frame - run.bikeEndedAt;
        CGameObject* catcher = level.FindObjectInRooms(CatcherId);
        if (run.caughtAt < 0) {
            // The stick leans towards the catcher, as the player faces after the ride.
            if (since == 3) {
                float toward = 0.0f;  // radians to the right of the player's facing
                if (catcher != nullptr) {
                    const vector3df d = catcher->GetPosition() - player.GetPosition();
                    const vector3df& f = player.m_axisY;
                    toward = -std::atan2(f.X * d.Y - f.Y * d.X, f.X * d.X + f.Y * d.Y);
                }
                run.catcherStickX = int(std::lround(60.0f * std::sin(toward)));
                run.catcherStickY = -int(std::lround(60.0f * std::cos(toward)));
                e2e::Finger(platform::SScriptStep::Touch, StickX, StickY);
            }
            if (since > 3 && since <= 7)
                e2e::Finger(platform::SScriptStep::Move, StickX + run.catcherStickX * (since - 3) / 4,
                            StickY + run.catcherStickY * (since - 3) / 4);
            if (since == 10)
                e2e::Finger(platform::SScriptStep::Release, StickX + run.catcherStickX, StickY + run.catcherStickY);
        }
        auto* health = dynamic_cast<CHealthComponent*>(player.GetComponent(CHealthComponent::TYPE));
        if (run.caughtAt < 0 && caught.IsEnabled()) {
            run.caughtAt = frame;
            ReleaseStick();
            run.caughtOnlyMode = !onFoot.IsEnabled();
            run.caughtView = caught.m_catcherCamera != nullptr && level.GetSceneManager() != nullptr &&
                             level.GetSceneManager()->getActiveCamera() == caught.m_catcherCamera;
            run.healthWhenCaught = health != nullptr ? health->GetHealth() : -1.0f;
        }
        CButton* fire = CurrentFire(level);
        if (run.caughtAt > 0 && fire != nullptr && (frame == run.caughtAt + 1 || frame == run.caughtAt + 3)) {
            const auto at = Centre(*fire);
            e2e::Finger(frame == run.caughtAt + 1 ? platform::SScriptStep::Touch : platform::SScriptStep::Release,
                        at.first, at.second);
        }
        if (run.caughtAt > 0 && run.freedAt < 0)
            WatchTheBlock(run, frame, caught, catcher);
        if (run.caughtAt > 0 && frame == run.caughtAt + 5)
            ShotThenTap("track-caught.png", -1, -1);
        if (run.caughtAt > 0 && run.freedAt < 0 && health != nullptr)
            run.lowestWhileCaught = std::min(run.lowestWhileCaught, health->GetHealth());
        if (catcher != nullptr && run.caughtAt < 0)
            if (auto* senses = dynamic_cast<CAwarenessComponent*>(catcher->GetComponent(CAwarenessComponent::TYPE)))
                run.catcherSawPlayer = run.catcherSawPlayer || (senses->IsSeen() && senses->GetTrackedTarget() == &player);
        if (run.caughtAt > 0 && run.freedAt < 0 && !caught.IsEnabled()) {
            run.freedAt = frame;
            run.freeOnFoot = onFoot.IsEnabled() && catcher != nullptr && catcher->IsDead();
        }
        if (catcher != nullptr && run.freedAt > 0)
            if (auto* catcherHealth = dynamic_cast<CHealthComponent*>(catcher->GetComponent(CHealthComponent::TYPE)))
                run.catcherDeathSeen = run.catcherDeathSeen || catcherHealth->IsCorpse();
        const CStrings* texts = Application::HasInstance() ? Application::GetInstance()->m_levelStrings : nullptr;
        if (texts != nullptr && level.m_objectiveStringId == texts->GetStringIdFromName("STR_PROVING04_OBJ_DONE"))
            run.doneObjective = true;
        if (player.IsDead())
            run.died = true;
        return frame > run.bikeEndedAt + 400;
    }

    // Held: the caught mode's block as FIRE is tapped, and the catcher's answer to it.
    static void WatchTheBlock(STrackRun& run, int frame, const CPlayerCaughtComponent& caught, CGameObject* catcher)
    {
        if (caught.m_blocking && frame <= run.caughtAt + 1)
            run.blockedBeforeTap = true;
        if (run.blockAt < 0 && caught.m_blocking)
            run.blockAt = frame;
        auto* brain = catcher != nullptr ? dynamic_cast<CAlienCommanderAIComponent*>(
                                               catcher->GetComponent(CAlienCommanderAIComponent::TYPE))
                                         : nullptr;
        if (brain == nullptr)
            return;
        if (run.foughtBackAt < 0 && brain->HasPlayerFoughtBack())
            run.foughtBackAt = frame;
        if (run.catcherBlockedAt < 0 && CatcherIn(*catcher, *brain, CAlienCommanderAIComponent::S_MELEE_BLOCKED))
            run.catcherBlockedAt = frame;
        if (run.catcherHoldDeathAt < 0 && CatcherIn(*catcher, *brain, CAlienCommanderAIComponent::S_MELEE_DEATH))
            run.catcherHoldDeathAt = frame;
    }

    // Back from the checkpoint: the first frame alive again, then the stick drives the car.
    static bool RestartStep(STrackRun& run, CLevel& level, CGameObject& player, int frame, PlayerComponent& onFoot,
                            CPlayerMechComponent& mech, CPlayerCarComponent& car, CPlayerControlledFlyComponent& fly)
    {
        if (player.IsDead())
            return false;
        CGameObject* carObject = car.GetCarObject();
        if (run.restartFrom < 0) {
            run.restartFrom = frame;
            run.backInCar = car.IsEnabled() && carObject != nullptr && carObject->GetID() == CarId &&
                            player.m_parentObject == carObject;
            run.carModeOnlyAfterRestart = !onFoot.IsEnabled() && !mech.IsEnabled() && !fly.IsEnabled();
            run.restartSpawnPoint = level.GetCurrentSpawnPointId();
            run.objectiveAfterRestart = TrackObjective(level);
            run.statusAfterRestart = TrackObjectiveIndex(level.m_statusStringId);
            if (carObject != nullptr)
                run.carAfterRestart = carObject->GetPosition();
        }
        PushStick(frame, run.restartFrom + 5);
        if (frame == run.restartFrom + 20 && carObject != nullptr)
            run.carMovedAfterRestart = carObject->GetPosition().Y - run.carAfterRestart.Y;
        if (frame == run.restartFrom + 20)
            run.statusLaterAfterRestart = TrackObjectiveIndex(level.m_statusStringId);
        return carObject == nullptr || car.GetCar() == nullptr ||
               SteerBrakeAndBackStep(run, frame - run.restartFrom, *car.GetCar());
    }

    // The stick, held forward from the restart, leans right for 15 frames (steering the car
    // off its line), then drives the car straight on into the yard's far wall; thirty frames
    // after the car stalls there, the stick slides back and is held there until the car has
    // backed up for 20 frames (or 260 frames have passed).
    static bool SteerBrakeAndBackStep(STrackRun& run, int since, CCarPhysicsComponent& physics)
    {
        CGameObject* carObject = physics.GetOwner();
        if (carObject != nullptr) {
            run.carLowestZ = std::min(run.carLowestZ, carObject->GetPosition().Z);
            run.carHighestZ = std::max(run.carHighestZ, carObject->GetPosition().Z);
        }
        if (since == 10 && carObject != nullptr)
            run.headingBeforeSteer = carObject->m_axisY;
        if (since == 10)
            e2e::Finger(platform::SScriptStep::Move, StickX + 40, StickY - 60);
        if (since == 25)
            e2e::Finger(platform::SScriptStep::Move, StickX, StickY - 60);
        if (since > 10 && since <= 30 && carObject != nullptr) {
            const vector3df& a = run.headingBeforeSteer;
            const vector3df& b = carObject->m_axisY;
            run.carTurn = std::max(run.carTurn, -std::atan2(a.X * b.Y - a.Y * b.X, a.X * b.X + a.Y * b.Y));
        }
        // The wall: the car stalls, the stick still forward.
        if (since > 10 && run.wallAt < 0 && carObject != nullptr && carObject->GetPosition().Y - run.lastCarY < 0.01f)
            run.wallAt = since;
        if (carObject != nullptr)
            run.lastCarY = carObject->GetPosition().Y;
        if (run.wallAt > 0 && since == run.wallAt + 15 && carObject != nullptr)
            run.carAtWall = carObject->GetPosition();
        if (run.wallAt > 0 && since == run.wallAt + 30 && carObject != nullptr)
            run.carStillAtWall = carObject->GetPosition();
        const int brakeFrom = run.wallAt > 0 ? run.wallAt + 30 : 200;
        if (since == brakeFrom)
            e2e::Finger(platform::SScriptStep::Move, StickX, StickY + 60);
        if (since > brakeFrom && run.reverseFrom < 0) {
            run.topBrake = std::max(run.topBrake, physics.m_brake);
            run.lowestSpeedBraking = std::min(run.lowestSpeedBraking, std::fabs(physics.m_CurrentSpeed));
            if ((physics.m_inputBits & CCarPhysicsComponent::INPUT_REVERSE) != 0 && carObject != nullptr) {
                run.reverseFrom = since;
                run.reverseStart = carObject->GetPosition();
                run.reverseHeading = carObject->m_axisY;
            }
        }
        if (run.reverseFrom > 0 && since == run.reverseFrom + 20) {
            if (carObject != nullptr)
                run.backedUp = -(carObject->GetPosition() - run.reverseStart).dotProduct(run.reverseHeading);
            e2e::Finger(platform::SScriptStep::Release, StickX, StickY + 60);
            return true;
        }
        return since > 260;
    }
};

TEST_F(ProvingModesTest, EachVehicleIsRiddenTheCatchersHoldIsFoughtOffAndTheCheckpointKeepsTheCar)
{
    const STrackRun run = PlayLevel("proving04.lvc", &TrackScript);
    ASSERT_EQ(0, run.status) << run.out;
    ASSERT_GT(run.inGameFrames, 0) << "the track never ran:\n" << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("cannot be loaded")) << run.out;
    KeepRunPictures("OV_PROVING_PICTURES");

    const std::vector<std::string> ran = KeepComponentRecord(run, "track", "OV_PROVING_PICTURES");
    for (const char* placed : {"CPlayerBaseComponent", "PlayerComponent", "CTriggerComponent", "CWeaponComponent",
                               "CPlayerMechComponent", "CPlayerCarComponent", "CCarPhysicsComponent",
                               "CPlayerControlledFlyComponent", "CPlayerBikeComponent", "CPlayerBikeConfig",
                               "CProjectileComponent", "CCarAIComponent",
                               "CPlayerCaughtComponent", "CAlienCommanderAIComponent", "CAwarenessComponent",
                               "CBreakableComponent", "CHealthComponent"})
        EXPECT_NE(ran.end(), std::find(ran.begin(), ran.end(), placed)) << placed << " never updated";

    // The start point put the player in the mech at the start, through the mech's camera; FIRE
    // tapped twice fired two of its rounds; the stick walked it up the track.
    ASSERT_TRUE(run.startedInMech) << run.out;
    EXPECT_NEAR(10.0f, run.mechAtStart.X, 0.1f);
    EXPECT_NEAR(-12.0f, run.mechAtStart.Y, 0.1f);
    EXPECT_TRUE(run.mechCamera);
    EXPECT_EQ(sampledata::ProvingMechRounds, run.mechRoundsBefore);
    EXPECT_EQ(2, run.mechShots);
    EXPECT_EQ(run.mechRoundsBefore - 2, run.mechRoundsAfter);
    EXPECT_GT(run.mechFurthestY, -9.5f);

    // The mech's trigger put the player at the wheel of the level's car, the mech left, the car
    // held as the player's seat; the stick drove it up the track.
    ASSERT_GT(run.carFrom, 0) << "the car never took over";
    EXPECT_TRUE(run.carMode);
    EXPECT_TRUE(run.mechLeft);
    EXPECT_TRUE(run.driverSeated);
    EXPECT_GT(run.carTopSpeed, 0.0f);
    EXPECT_GT(run.carFurthestY, run.carAtStart.Y + 2.5f);

    // The AI car drove its road up the far lane, its driver working the pedals and steering,
    // and stopped at the road's end (its last waypoint at y = 12).
    EXPECT_NEAR(54.0f, run.aiCarStart.X, 0.1f);
    EXPECT_NEAR(-12.0f, run.aiCarStart.Y, 0.1f);
    EXPECT_TRUE(run.aiCarDriving);
    EXPECT_GT(run.aiCarFurthestY, 8.0f) << "the AI car never drove its road";
    EXPECT_TRUE(run.aiCarStopped);

    // The car's trigger lifted the player into the flight: the view turned down, the fall
    // capped at the flight's speed, the stick carried it along the track, and the landing put
    // the player on foot.
    ASSERT_GT(run.flyFrom, 0) << "the flight never started";
    EXPECT_NEAR(16.0f, run.flyStart.Z, 1.0f);
    EXPECT_GT(run.flyDropIn10, 0.3f) << "the fall did not start before the stick steered it";
    EXPECT_NEAR(-89.5f, run.flyPitch, 0.5f);
    EXPECT_NEAR(sampledata::ProvingFlyTerminalSpeed, run.lowestFall, 0.0001f);
    ASSERT_TRUE(run.landed);
    EXPECT_LT(run.landedAt.Z, 2.0f);  // within the landing's trigger, 2 high
    EXPECT_GT(run.flySteer, 1.0f);
    // The crate hanging in the fall's way was whole as the flight started; the falling player
    // broke it (all its health at once) and knocked it on at twice the fall's speed, and it
    // drifted on: a metre at least in ten frames.
    EXPECT_EQ(float(sampledata::ProvingCrateHealth), run.crateHealthAtFlight);
    EXPECT_NEAR(14.0f, run.crateAtFlight.Z, 0.01f);
    ASSERT_GT(run.crateBrokenAt, run.flyFrom) << "the flight never broke the crate";
    EXPECT_LT(run.fallWhenBroken, 0.0f);
    EXPECT_NEAR(2.0f * run.fallWhenBroken, run.crateKnock.Z, 1e-6f);
    EXPECT_EQ(0.0f, run.crateKnock.X);
    EXPECT_EQ(0.0f, run.crateKnock.Y);
    EXPECT_GT(run.crateDrift, 1.0f) << "the knocked crate did not drift";

    // The landing put the player on the bike the level placed, tuned as it: it rode along the
    // yard at its own speed into the bike's trigger through its own camera, FIRE tapped twice
    // fired a shot from each muzzle, and the trigger put the player on foot.
    ASSERT_GT(run.bikeFrom, 0) << "the bike never took over";
    EXPECT_TRUE(run.bikeMode);
    EXPECT_NEAR(sampledata::ProvingBikeSpeed, run.bikeSpeed, 0.0005f);
    EXPECT_TRUE(run.bikeCamera);
    EXPECT_LT(run.bikeCameraLead, 0.0f) << "the bike's camera rides ahead of the bike";
    // The bike is drawn: its cyan fairing fills the lower middle of the view behind it.
    e2e::SPicture bikeView;
    ASSERT_TRUE(bikeView.Read(m_root + "/track-bike.png"));
    int fairing = 0;
    for (int y = 300; y < 600; ++y)
        for (int x = 312; x < 712; ++x)
            fairing += e2e::Near(bikeView.At(x, y), {40, 190, 210}, 50) || e2e::Near(bikeView.At(x, y), {80, 230, 250}, 50) ? 1 : 0;
    EXPECT_GT(fairing, 20000) << "the bike is not drawn";
    ASSERT_GT(run.bikeEndedAt, 0) << "the bike never reached its trigger";
    EXPECT_GT(run.bikeEnd.Y, run.bikeStart.Y + 5.0f);
    // Tilted left, the bike turned left along its road's bend and met the yard's near wall
    // steeply enough to crash: the crash took twice its impact (in centimetres a millisecond)
    // from the health, threw the bike off the wall (by the impact plus 2.5 centimetres a
    // millisecond: it leaves the wall at 25 m/s) and set it bouncing; tilted right, it rode on
    // into its trigger.
    EXPECT_LT(run.bikeTurn, -0.3f) << "the tilt barely steered the bike";
    ASSERT_GT(run.bikeCrashAt, 0) << "the bike never crashed";
    EXPECT_GE(run.bikeCrashes, 1);
    EXPECT_GT(run.bikeCrashHealthLoss, 0.0f);
    EXPECT_LE(run.bikeCrashHealthLoss, 2.0f * sampledata::ProvingBikeSpeed * 100.0f + 0.01f);
    EXPECT_TRUE(run.bikeBouncing);
    EXPECT_NEAR(0.025f, run.bikeThrownX, 0.003f) << "the crash did not throw the bike off the wall";
    EXPECT_EQ(2, run.bikeShots);
    EXPECT_TRUE(run.bikeMuzzleBack);
    // Both shots hit the practice target by the road's bend, whole as the ride started: two hits
    // of the bike's shot dealt by the player, the second its end, and no other.
    EXPECT_EQ(sampledata::ProvingArmsTargetHealth, run.targetHealthBefore);
    EXPECT_EQ(2u, run.targetHits->hits.size()) << run.targetHits->Describe();
    for (const e2e::CHitRecorder::SHit& hit : run.targetHits->FromThePlayer()) {
        EXPECT_EQ(float(sampledata::ProvingBikeShotDamage), hit.amount);
        EXPECT_EQ(DAMAGE_SHOT, hit.type);
    }
    ASSERT_NE(nullptr, run.targetHits->Killing()) << run.targetHits->Describe();
    EXPECT_TRUE(run.targetHits->Killing()->byPlayer) << run.targetHits->Describe();
    EXPECT_TRUE(run.onFootAfterBike);

    // The catcher: the player stepping up to it was grabbed (the caught mode the only one on,
    // the view the catcher's), hurt by its hold, fought back by FIRE, and the catcher's blocked
    // hold ended in its death, which set the player free on foot.
    EXPECT_TRUE(run.catcherSawPlayer);
    ASSERT_GT(run.caughtAt, 0) << "the catcher never grabbed the player";
    EXPECT_TRUE(run.caughtOnlyMode);
    EXPECT_TRUE(run.caughtView);
    // Through the catcher's camera the catcher fills the view: its violet figure a metre and a
    // half ahead.
    e2e::SPicture caughtView;
    ASSERT_TRUE(caughtView.Read(m_root + "/track-caught.png"));
    int figure = 0;
    for (int y = 150; y < 600; ++y)
        for (int x = 312; x < 712; ++x)
            figure += e2e::Near(caughtView.At(x, y), {130, 70, 170}, 45) || e2e::Near(caughtView.At(x, y), {90, 40, 120}, 45) ? 1 : 0;
    EXPECT_GT(figure, 50000) << "the catcher is not seen through its camera";
    EXPECT_LT(run.lowestWhileCaught, run.healthWhenCaught) << "the hold never hurt the player";
    // FIRE (touched a frame after the grab, let go two frames later) blocked within the tap,
    // not before it; the catcher took the block as the player fighting back on the next frame
    // at the latest, went into its blocked move and died in the hold, which freed the player.
    EXPECT_FALSE(run.blockedBeforeTap);
    EXPECT_GT(run.blockAt, run.caughtAt + 1) << "FIRE never blocked";
    EXPECT_LE(run.blockAt, run.caughtAt + 3) << "the block came after the tap";
    EXPECT_GT(run.foughtBackAt, run.caughtAt) << "the catcher never saw the block";
    EXPECT_GE(run.foughtBackAt, run.blockAt);
    EXPECT_LE(run.foughtBackAt, run.blockAt + 1);
    EXPECT_GT(run.catcherBlockedAt, run.foughtBackAt) << "the catcher's hold was never blocked";
    EXPECT_GT(run.catcherHoldDeathAt, run.catcherBlockedAt);
    EXPECT_EQ(run.catcherHoldDeathAt, run.freedAt);
    ASSERT_GT(run.freedAt, 0) << "the player was never set free";
    EXPECT_TRUE(run.freeOnFoot);
    EXPECT_TRUE(run.catcherDeathSeen);
    EXPECT_TRUE(run.doneObjective);

    // The level's objective moved on as each step was done, from the mech's at the start: the
    // car's as the car took over, the flight's as it started, the bike's on landing, the
    // catcher's as the bike's trigger ended the ride, and the lap's end once the catcher was
    // down (the script looks every 200 ms).
    const int stepDoneAt[] = {1, run.carFrom, run.flyFrom, run.landedFrame, run.bikeEndedAt, run.freedAt};
    std::string objectivesHad;
    for (const auto& objective : run.objectives)
        objectivesHad += " " + std::to_string(objective.first) + "@" + std::to_string(objective.second);
    ASSERT_EQ(std::size(TrackObjectives), run.objectives.size()) << "objectives (index@frame):" << objectivesHad;
    for (std::size_t k = 0; k < run.objectives.size(); ++k) {
        SCOPED_TRACE(TrackObjectives[k]);
        EXPECT_EQ(int(k), run.objectives[k].first);
        if (k + 1 < run.objectives.size()) {
            EXPECT_EQ(stepDoneAt[k], run.objectives[k].second);
        }
    }
    EXPECT_GT(run.objectives.back().second, run.freedAt);
    EXPECT_LE(run.objectives.back().second, run.freedAt + 7);

    // The death, and the restart from the checkpoint saved at the wheel: the player is back in
    // the car (the car mode the only one on, the car its seat), which the stick drives again.
    ASSERT_TRUE(run.died);
    ASSERT_GT(run.restartFrom, 0) << "no restart from the checkpoint";
    EXPECT_TRUE(run.backInCar) << "the checkpoint did not put the player back in the car";
    EXPECT_TRUE(run.carModeOnlyAfterRestart);
    EXPECT_EQ(101, run.restartSpawnPoint) << "the checkpoint was not saved at the drive's spawn point";
    EXPECT_EQ(1, run.objectiveAfterRestart) << "the restart did not bring back the drive's objective";
    // The status line, which showed the lap's end before the death, shows the drive's objective
    // again from the first frame back, and keeps it.
    EXPECT_EQ(1, run.statusAfterRestart) << "the status line after the restart";
    EXPECT_EQ(1, run.statusLaterAfterRestart) << "the status line 20 frames after the restart";
    EXPECT_GT(run.carMovedAfterRestart, 0.5f);
    // Leaned right, the stick steered the car right by a car's turn (not a hair's); driven on,
    // the car met the yard's far wall (its inner face at y = 15) and stayed against it, its
    // nose at the wall, the stick still forward (met at a slant, it slides along it a little).
    EXPECT_GT(run.carTurn, 0.12f) << "the steering barely turned the car";
    EXPECT_LT(run.carTurn, 1.5f);
    ASSERT_GT(run.wallAt, 0) << "the car never met the yard's wall";
    EXPECT_GT(run.carAtWall.Y, 15.0f - 4.0f) << "the car stopped short of the wall";
    EXPECT_LT(run.carAtWall.Y, 15.0f) << "the car went through the wall";
    EXPECT_NEAR(run.carAtWall.Y, run.carStillAtWall.Y, 0.1f) << "the car did not stay at the wall";
    EXPECT_LT((run.carStillAtWall - run.carAtWall).getLength(), 1.0f) << "the car ran on along the wall";
    // Pulled back, the stick braked the car to a standstill and, held, backed it up from the
    // wall, the car on the yard's floor all the while (never on the wall's top, 4 up).
    EXPECT_LT(run.carHighestZ, 0.5f) << "the car climbed the wall";
    EXPECT_GT(run.topBrake, 50.0f);
    EXPECT_LT(run.lowestSpeedBraking, 0.5f);
    ASSERT_GT(run.reverseFrom, 0) << "the held brake never backed the car up";
    EXPECT_GT(run.backedUp, 0.3f) << "the car did not back up";
    EXPECT_GT(run.carLowestZ, -0.5f) << "the car left the yard's floor";
}

TEST_F(ProvingModesTest, ASecondRunGivesTheSameFramesAndTheSameSaves)
{
    ExpectASecondRunTheSame("proving04.lvc", &TrackScript,
                            [](const STrackRun& first) { ASSERT_GT(first.restartFrom, 0) << first.out; });
}

TEST_F(ProvingModesTest, ADamagedLevelFileSaysSoAndReturnsToTheMenus)
{
    EXPECT_EQ("location_002_Jungle.ova", e2e::LevelSourceFile("proving04.txt").archive);
    ExpectDamagedLevelFilesGoBackToTheMenus("proving04.txt", "proving04.lvc");
}

} // namespace
