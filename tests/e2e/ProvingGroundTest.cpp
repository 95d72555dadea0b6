// The proving ground ("data/levels/proving01.txt"), headless on the real program: started from the
// main menu by its file name (as the proving-grounds screen starts it: its own case below) and
// played by touch. The walk stick held forward carries the player onto the jump pad, which throws
// it along the room onto its waypoint (the stick let go during the flight); walking on, the
// teleport moves it into the arrival room, a room no doorway reaches, where the trigger around the
// exit completes the objective and sets the gas vent beside it leaking, which hurts the player
// standing there; then the cannon beyond the far doorway fires at the player, who turns onto it
// and shoots it down; the grunt beside that doorway shoots at the player, who walks up to it,
// strikes it with its melee power and finishes it with the pistol; back at the doorway it turns
// and walks on onto the elevator, which carries it up to a ledge (its block drawn), and walks into
// the door over the ledge, which the level script keeps shut for a while and whose panel holds the
// player out until it opens, then on into the store, where it walks over pistol rounds, a health
// pack and the rifle, fires the rifle, and shoots down with it the drone that guards the store;
// then it uses its melee power again, and last it mans the store's mounted gun by its interact
// button, fires it, turns it by a look drag and leaves it by the gun's exit button. The level's
// entry starts its music and shows its hint on the status line, and its objectives come one after
// the other as each is met. The run records which component classes it met, and who dealt each
// hit the player and the enemies took. A second run gives the same frames and saves. A damaged
// level file is reported and the menus come back.
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/ai/CAlienCommanderAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CDoorAIComponent.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/app/CStrings.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButtonShoot.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CLevelInterfaceCommon.h"
#include "game/controls/CLevelInterfaceMachineGun.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/ControlSchemes.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CLevelsManager.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/menus/Font.h"
#include "game/menus/MenuButton.h"
#include "game/menus/MenuManager.h"
#include "game/objects/CBreakableComponent.h"
#include "game/objects/CComponentFactory.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/player/CCarAIComponent.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CPlayerBikeComponent.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/player/CPlayerCaughtComponent.h"
#include "game/player/CPlayerControlledFlyComponent.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/GS_Menu.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "platform/EventPump.h"
#include "platform/PcmOutput.h"
#include "platform/Rand.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/ProvingSupport.h"
#include "tests/e2e/SteppedSound.h"
#include "tools/levelfile/lib/LevelSource.h"
#include "tools/ova/lib/OvaWriter.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/ProvingArms.h"
#include "tools/sampledata/lib/ProvingModes.h"
#include "tools/sampledata/lib/ProvingObjects.h"
#include "tools/sampledata/lib/SampleData.h"
#include "tools/sampledata/lib/SamplePowers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using vantry::core::vector3df;

// The walk stick's centre on a 1024 x 600 screen (bottom left).
constexpr int StickX = 116;
constexpr int StickY = 483;
// Where a finger drags to look (clear of every button).
constexpr int GunLookX = 560;
constexpr int GunLookY = 260;

float Flat(const vector3df& a, float x, float y)
{
    return std::hypot(a.X - x, a.Y - y);
}

// The rounds of a weapon of the library (its clip and reserve), -1 while the player has none.
int WeaponRounds(int weaponId)
{
    CWeaponManager* weapons = CWeaponManager::GetInstance();
    const int index = weapons != nullptr ? weapons->GetWeaponIndexById(weaponId) : -1;
    CWeaponComponent* weapon = index >= 0 ? weapons->GetWeapon(index) : nullptr;
    return weapon != nullptr ? weapon->GetClipAmmo(0) + weapon->GetReserveAmmo(0) : -1;
}

struct SProvingRun : e2e::SLevelRun
{
    bool jumped = false;         // the pad put the player into its flight
    vector3df lastOnFoot;        // the player's place on the last frame it was not flying
    vector3df launchedAt;        // where the player stood when the pad threw it
    float highest = -1000.0f;    // its highest point in the flight
    int flightFrames = 0;        // the frames it flew
    bool landed = false;
    vector3df landedAt;          // where the flight ended
    int landedFrame = -1;        // and the in-game frame it landed
    bool teleported = false;     // the player in the arrival room (zone 2)
    vector3df arrivedAt;         // where, on that frame
    float arrivedYaw = 0.0f;
    float lowestAfterArrival = 1000.0f;
    bool objectiveDone = false;  // the arrival trigger's objective set
    int doneAt = -1;             // the in-game frame it was
    float healthAtArrival = -1.0f;
    float healthAfterLeak = -1.0f;  // once the vent's leak is over
    bool deadAfterLeak = true;
    e2e::SRoomFight fight;          // the finger on FIRE against the cannon
    float healthBeforeCannon = -1.0f;  // as the cannon's objective is set (the leak over)
    float lowestInFight = 1000.0f;  // the player's health while the cannon fires
    int pistolRoundsBeforeCannon = -1;  // the pistol's rounds as the fight began
    int cannonShotsFired = 0;       // the pistol's rounds spent on it
    bool cannonDown = false;
    int cannonDownAt = -1;
    bool cannonDeathSeen = false;   // its health component took it through its death
    // The first hit the cannon took: the frame, where it stood on the screen (its origin, the
    // barrel) and the crosshair's look as the shot hit (4 nothing aimed at, 9 a target).
    float cannonHealthSeen = -1.0f;
    int cannonHitAt = -1;
    int cannonHitX = -1, cannonHitY = -1;
    int crosshairAtHit = -1;
    bool clearObjective = false;    // the script's last objective, once the cannon is down
    bool deadInFight = true;
    bool gruntSawPlayer = false;    // the grunt's senses tracked the player, alerted
    bool gruntDown = false;
    bool gruntPictured = false;
    bool gruntDeathSeen = false;    // its health component took it through its death clip
    int gruntDownAt = -1;
    // The melee strike on the grunt before the pistol: the walk up to it (the frame it began
    // and the one it ended within reach), the tap and the grunt's health around the strike.
    int gruntWalkFrom = -1;
    int gruntReachedAt = -1;
    float gruntReachedDistance = -1.0f;
    int gruntMeleeTapAt = -1;
    bool gruntMeleeArms = false;    // the strike's arms swung
    int gruntMeleeDoneAt = -1;      // and hid again
    float gruntHealthBeforeMelee = -1.0f, gruntHealthAfterMelee = -1.0f;
    int backFrom = -1, backAt = -1;  // the walk back to the doorway after the grunt
    bool facingLift = false;        // turned onto the elevator after the fights
    int walkFrom = -1;              // the frame the walk to the elevator began
    float liftStartZ = -1000.0f;    // the elevator's platform before the ride
    float liftHighestZ = -1000.0f;  // and its highest point
    float riderHighestZ = -1000.0f; // the player's highest point on the way
    bool onLedge = false;           // the player stands on the ledge, 3 units up
    vector3df ledgeAt;
    float furthestWhileShut = -1000.0f;  // the player's furthest x on the ledge while the door was shut
    int framesAtShutDoor = 0;       // frames it stood pressed against the shut door (x > 69)
    bool throughShutDoor = false;   // it got into the store while the door was shut
    bool doorShutAtLedge = false;   // the store's door and its portal shut as the player got there
    bool storeHiddenAtLedge = false;  // and the store not drawn through it
    bool doorOpened = false;        // the door reached its open state, its portal open
    bool storeSeenOpen = false;     // the store drawn through the open door
    vector3df doorPortalCentre;     // the portal the door built
    float doorPortalLow = 1000.0f, doorPortalHigh = -1000.0f;  // its lowest and highest corners
    bool inStore = false;           // the player crossed into the store (zone 4)
    bool stoodInStore = false;      // and stopped in it
    vector3df storeAt;
    int pickUpsFrom = -1;           // the frame the walk over the store's pick-ups began
    int pickUpsDoneAt = -1;         // and the frame it ended
    float healthBeforePickUps = -1.0f, healthAfterPickUps = -1.0f;
    float healthBeforePack = -1.0f;  // the frame before the health pack went
    float healthGain = -1000.0f;     // and what it gave
    int pistolRoundsBeforePickUps = -1, pistolRoundsAfterPickUps = -1;
    int pickUpsGone = 0;            // of the three, disabled once walked over
    bool rifleOwnedBefore = true;
    bool rifleOwnedAfter = false;
    int rifleRoundsWhenTaken = -1;  // its clip and reserve
    bool rifleCurrent = false;      // the rifle in hand after the walk
    int rifleShotsFired = 0;        // its rounds spent by FIRE taps
    bool droneSawPlayer = false;    // it attacked, the player its target
    bool droneDown = false;
    bool droneDeathSeen = false;    // its health component took it through its death
    int meleeTapAt = -1;            // the frame the melee power's button was tapped
    float healthBeforeMelee = -1.0f, healthAfterMelee = -1.0f;  // and when its arms hid again
    bool meleeArmsShown = false;    // the strike's arms swung
    bool meleeCoolingDown = false;  // and the power could not be used again at once
    int meleeDoneAt = -1;           // the frame its arms hid again
    bool gunButtonShown = false;    // the interact button showed by the mounted gun
    int gunTapAt = -1;              // the frame it was tapped
    int gunEnteredAt = -1;          // the frame the player was on the gun
    bool gunInterface = false;      // the gun's interface current, its exit button shown
    bool gunReserved = false;       // the gun's body held by the player, the player riding it
    bool footOffOnGun = false;      // the on-foot mode off while manning it
    float gunEyeZ = -1000.0f;       // the player's eye on the gun
    bool gunCameraOn = false;       // the view through the gun's own camera
    vector3df gunAimEnd;            // where its aim ray met the world
    float gunYaw = 0.0f;            // the gun body's yaw then
    vector3df gunAimEndTurned;      // and after the look drag turned it
    float gunYawTurned = 0.0f;
    int gunRoundsBefore = -1, gunRoundsAfter = -1;  // the gun's clip around the FIRE taps
    int gunShots = 0;               // the shots the gun mode fired
    int gunExitAt = -1;             // the frame the exit button was tapped
    bool gunLeft = false;           // back on foot, the gun handed back
    vector3df leftGunAt;            // where the player stood once off
    // Who hurt whom: the hits the player took, and those the cannon, the grunt and the drone
    // took, each with its dealer and its weapon (the listeners change nothing of the run).
    std::shared_ptr<e2e::CHitRecorder> playerHits = std::make_shared<e2e::CHitRecorder>();
    std::shared_ptr<e2e::CHitRecorder> cannonHits = std::make_shared<e2e::CHitRecorder>();
    std::shared_ptr<e2e::CHitRecorder> gruntHits = std::make_shared<e2e::CHitRecorder>();
    std::shared_ptr<e2e::CHitRecorder> droneHits = std::make_shared<e2e::CHitRecorder>();
    bool hitsUnheard = false;       // a health that took no listener
    // The level's objectives in the order they were set (their names past "STR_PROVING01_OBJ_"),
    // and the in-game frame each came.
    std::vector<std::string> objectives;
    std::vector<int> objectivesAt;
    int teleportedAt = -1;
    // What the level's entry handler started: the music, the first objective on the status
    // line (and its id in the level's table), the hint under it; whether the hint was still up
    // once its step was done (the next objective set), and what the status line showed then.
    std::string musicAtStart;
    bool musicPlaying = false;
    int statusAtStart = -2, padId = -1;
    bool hintUpAtStart = false, hintUpAfterItsStep = true;
    int statusAfterItsStep = -2, doneId = -1;
};

// The proving ground's road to the arrival room, by touch (the first steps of every run that
// plays it): the walk stick down after the level's first second, pushed straight up (forward)
// and held until the pad throws the player; let go during the flight (the stick steers a flight
// on), then down and pushed again from the landing until the player arrives in the other room,
// where it is let go. Notes the flight and the arrival in `run`; call it on every in-game frame.
void WalkToTheExit(SProvingRun& run, CGameObject& player, const PlayerComponent& control, int frame)
{
    if (frame == 30)
        e2e::Finger(platform::SScriptStep::Touch, StickX, StickY);
    if (frame > 30 && frame <= 34)
        e2e::Finger(platform::SScriptStep::Move, StickX, StickY - 15 * (frame - 30));
    const vector3df& at = player.GetPosition();
    const bool flying = control.GetState() == PlayerComponent::STATE_JUMP_PAD;
    if (flying && !run.jumped) {
        run.jumped = true;
        run.launchedAt = run.lastOnFoot;
        e2e::Finger(platform::SScriptStep::Release, StickX, StickY - 60);
    }
    if (!flying)
        run.lastOnFoot = at;
    if (flying) {
        run.highest = std::max(run.highest, at.Z);
        ++run.flightFrames;
    }
    if (run.jumped && !flying && !run.landed) {
        run.landed = true;
        run.landedAt = at;
        run.landedFrame = frame;
        e2e::Finger(platform::SScriptStep::Touch, StickX, StickY);
    }
    if (run.landed && frame > run.landedFrame && frame <= run.landedFrame + 4)
        e2e::Finger(platform::SScriptStep::Move, StickX, StickY - 15 * (frame - run.landedFrame));
    if (!run.teleported && player.GetZone() != nullptr && player.GetZone()->m_id == 2) {
        run.teleported = true;
        run.arrivedAt = at;
        run.arrivedYaw = player.GetRotation().Z;
        run.teleportedAt = frame;
        e2e::Finger(platform::SScriptStep::Release, StickX, StickY - 60);
    }
}

class ProvingGroundTest : public e2e::CLevelRunTest<SProvingRun>
{
protected:
    SProvingRun Play(const Script& inGame) { return PlayLevel("proving01.lvc", inGame); }

    // The script of touches the proving ground is played by, frame by frame in the level
    // (see the file's head); true ends the run.
    static bool ProvingScript(SProvingRun& run, CLevel& level, CGameObject& player, int frame)
    {
        auto* control = dynamic_cast<PlayerComponent*>(player.GetComponent(PlayerComponent::TYPE));
        if (control == nullptr)
            return frame > 300;
        if (frame == 5) {
            run.musicAtStart = level.m_musicName;
            if (AuvoSoundManager* sounds = AuvoSoundManager::Singleton)
                run.musicPlaying = sounds->IsPlaying(sounds->GetSoundIdFromName(run.musicAtStart.c_str()));
            run.statusAtStart = level.m_statusStringId;
            run.hintUpAtStart = level.m_timedText.time > 0 && !level.m_timedTextLines.empty();
            if (const CStrings* texts = Application::GetInstance()->m_levelStrings) {
                run.padId = texts->GetStringIdFromName("STR_PROVING01_OBJ_PAD");
                run.doneId = texts->GetStringIdFromName("STR_PROVING01_OBJ_DONE");
            }
        }
        // A picture of the pad room before the walk: the jump pad ahead, the teleport beyond it.
        if (frame == 25)
            ShotThenTap("proving-pads.png", -1, -1);
        WalkToTheExit(run, player, *control, frame);
        const vector3df& at = player.GetPosition();
        if (run.teleported)
            run.lowestAfterArrival = std::min(run.lowestAfterArrival, at.Z);
        auto* health = dynamic_cast<CHealthComponent*>(player.GetComponent(CHealthComponent::TYPE));
        if (run.teleported && run.healthAtArrival < 0.0f && health != nullptr)
            run.healthAtArrival = health->GetHealth();
        run.hitsUnheard = !run.playerHits->Watch(player) || run.hitsUnheard;
        for (const auto& [id, hits] : {std::make_pair(941, run.cannonHits), std::make_pair(961, run.gruntHits),
                                       std::make_pair(991, run.droneHits)})
            if (CGameObject* watched = level.FindObjectInRooms(id))
                run.hitsUnheard = !hits->Watch(*watched) || run.hitsUnheard;
        // Objectives are strings of the level's own table: each the level sets is noted.
        const CStrings* levelTexts = Application::HasInstance() ? Application::GetInstance()->m_levelStrings : nullptr;
        for (const char* objective : {"PAD", "DONE", "CANNON", "CLEAR"}) {
            const std::string name = std::string("STR_PROVING01_OBJ_") + objective;
            if (levelTexts != nullptr && level.m_objectiveStringId == levelTexts->GetStringIdFromName(name.c_str()) &&
                (run.objectives.empty() || run.objectives.back() != objective)) {
                run.objectives.push_back(objective);
                run.objectivesAt.push_back(frame);
            }
        }
        if (!run.objectiveDone && levelTexts != nullptr &&
            level.m_objectiveStringId == levelTexts->GetStringIdFromName("STR_PROVING01_OBJ_DONE")) {
            run.objectiveDone = true;
            run.doneAt = frame;
            run.hintUpAfterItsStep = level.m_timedText.time > 0;
            run.statusAfterItsStep = level.m_statusStringId;
        }
        // The vent leaks for 1.5 s from the arrival: read the health a second after that.
        if (run.objectiveDone && run.healthAfterLeak < 0.0f && frame == run.doneAt + 75 && health != nullptr) {
            run.healthAfterLeak = health->GetHealth();
            run.deadAfterLeak = player.IsDead();
        }
        if (run.healthBeforeCannon < 0.0f && health != nullptr && levelTexts != nullptr &&
            level.m_objectiveStringId == levelTexts->GetStringIdFromName("STR_PROVING01_OBJ_CANNON"))
            run.healthBeforeCannon = health->GetHealth();
        // Then the cannon beyond the doorway: the finger on FIRE turns the player onto it and
        // shoots until it is down, while its rockets come through the doorway.
        if (run.healthAfterLeak >= 0.0f && !run.cannonDown) {
            CGameObject* cannon = level.FindObjectInRooms(941);
            if (cannon == nullptr)
                return true;
            if (health != nullptr)
                run.lowestInFight = std::min(run.lowestInFight, health->GetHealth());
            if (run.pistolRoundsBeforeCannon < 0)
                run.pistolRoundsBeforeCannon = WeaponRounds(sampledata::MissionPistol);
            if (cannon->GetHealth() <= 0.0f) {
                run.cannonDown = true;
                run.cannonDownAt = frame;
                run.cannonShotsFired = run.pistolRoundsBeforeCannon - WeaponRounds(sampledata::MissionPistol);
                auto* cannonHealth = dynamic_cast<CHealthComponent*>(cannon->GetComponent(CHealthComponent::TYPE));
                run.cannonDeathSeen = cannon->IsDead() && cannonHealth != nullptr &&
                                      cannonHealth->IsCorpse();
                e2e::EndFight(run.fight);
                run.deadInFight = player.IsDead();
                if (health != nullptr)
                    run.lowestInFight = std::min(run.lowestInFight, health->GetHealth());
                run.doneAt = frame;
            } else {
                // A picture of the cannon beyond the doorway once the player has turned onto it.
                if (frame == run.doneAt + 75 + 18)
                    ShotThenTap("proving-cannon.png", -1, -1);
                e2e::AimAndFireStep(level, player, frame, run.fight, *cannon, 0.4f);
                // A picture of the frame after the first hit, where the cannon stands on it.
                if (run.cannonHitAt < 0 && run.cannonHealthSeen > 0.0f && cannon->GetHealth() < run.cannonHealthSeen) {
                    run.cannonHitAt = frame;
                    ShotThenTap("proving-cannon-hit.png", -1, -1);
                    level.GetScreenCoordinatesFrom3DPosition(cannon->GetPosition(), run.cannonHitX, run.cannonHitY,
                                                             nullptr, false);
                    const PlayerComponent* onFoot = level.GetPlayerComponent();
                    const CWeaponComponent* pistol = onFoot != nullptr && onFoot->GetWeaponManager() != nullptr
                                                         ? onFoot->GetWeaponManager()->GetCurrentWeapon()
                                                         : nullptr;
                    if (pistol != nullptr)
                        run.crosshairAtHit = pistol->GetLastCrosshair().frames[0];
                }
                run.cannonHealthSeen = cannon->GetHealth();
            }
        }
        if (run.cannonDown && !run.clearObjective && levelTexts != nullptr &&
            level.m_objectiveStringId == levelTexts->GetStringIdFromName("STR_PROVING01_OBJ_CLEAR"))
            run.clearObjective = true;
        // Then the grunt beside the doorway, which has seen the player and fights it: the player
        // walks up to it and strikes it with the melee power, then the same finger on FIRE turns
        // the player onto it (its chest) and shoots until it is down.
        if (CGameObject* grunt = level.FindObjectInRooms(961)) {
            auto* senses = dynamic_cast<CAwarenessComponent*>(grunt->GetComponent(CAwarenessComponent::TYPE));
            if (senses != nullptr && (senses->IsSeen() || senses->IsAlerted()))
                run.gruntSawPlayer = true;
            if (run.cannonDown && !run.gruntDown) {
                if (grunt->IsDead() || grunt->GetHealth() <= 0.0f) {
                    run.gruntDown = true;
                    run.gruntDownAt = frame;
                    e2e::EndFight(run.fight);
                } else if (frame > run.doneAt + 5 && run.gruntMeleeDoneAt < 0) {
                    if (GruntMeleeStep(run, level, player, *grunt, frame))
                        run.doneAt = frame;
                } else if (frame > run.doneAt + 5) {
                    // A picture of the grunt the first time the player faces it.
                    if (e2e::AimAndFireStep(level, player, frame, run.fight, *grunt, 0.3f) && !run.gruntPictured) {
                        run.gruntPictured = true;
                        ShotThenTap("proving-grunt.png", -1, -1);
                    }
                }
            }
            auto* gruntHealth = dynamic_cast<CHealthComponent*>(grunt->GetComponent(CHealthComponent::TYPE));
            if (run.gruntDown && gruntHealth != nullptr && gruntHealth->IsCorpse())
                run.gruntDeathSeen = true;
        }
        // Then on: back from the grunt to the range's doorway, in line with the elevator (the
        // stick steering), turned onto the elevator before the ledge (the finger on FIRE again),
        // past the cannon onto the platform, which carries the player up to the ledge, where the
        // held stick walks it on.
        if (run.gruntDown && run.backAt < 0 && frame > run.gruntDownAt + 5) {
            if (run.backFrom < 0) {
                run.backFrom = frame;
                e2e::Finger(platform::SScriptStep::Touch, StickX, StickY);
            } else if (Flat(at, 52.0f, 0.5f) < 0.3f || frame > run.backFrom + 150) {
                run.backAt = frame;
                e2e::Finger(platform::SScriptStep::Release, StickX, StickY);
            } else {
                SteerStick(player, vector3df(52.0f, 0.5f, 0.0f));
            }
        }
        CGameObject* lift = level.FindObjectInRooms(951);
        if (run.backAt > 0 && !run.facingLift && lift != nullptr && frame > run.backAt + 3 &&
            e2e::AimAndFireStep(level, player, frame, run.fight, *lift, 0.3f)) {
            run.facingLift = true;
            e2e::EndFight(run.fight);
            run.doneAt = frame;
        }
        // A picture of the elevator and the ledge behind it, as the player turns onto them.
        if (run.facingLift && run.walkFrom < 0 && frame == run.doneAt + 2)
            ShotThenTap("proving-ledge.png", -1, -1);
        if (run.facingLift && run.walkFrom < 0 && frame > run.doneAt + 5) {
            run.walkFrom = frame;
            e2e::Finger(platform::SScriptStep::Touch, StickX, StickY);
        }
        bool reachedLedge = false;
        if (run.walkFrom > 0 && frame > run.walkFrom && frame <= run.walkFrom + 4)
            e2e::Finger(platform::SScriptStep::Move, StickX, StickY - 15 * (frame - run.walkFrom));
        if (run.walkFrom > 0) {
            if (lift != nullptr) {
                if (run.liftStartZ < -999.0f)
                    run.liftStartZ = lift->GetPosition().Z;
                run.liftHighestZ = std::max(run.liftHighestZ, lift->GetPosition().Z);
            }
            run.riderHighestZ = std::max(run.riderHighestZ, at.Z);
            if (!run.onLedge && at.X > 64.0f && at.Z > 2.5f) {
                run.onLedge = reachedLedge = true;
                run.ledgeAt = at;
            }
        }
        // Walking on over the ledge: the door in the far wall opens as the player comes within
        // its distance, and the player crosses into the store behind it.
        CGameObject* doorObject = level.GetZonesManager()->FindGlobalObject(971);
        auto* door = doorObject != nullptr
                         ? dynamic_cast<CDoorAIComponent*>(doorObject->GetComponent(CDoorAIComponent::TYPE))
                         : nullptr;
        const CZone* store = level.GetRoomFromID(4);
        if (run.onLedge && door != nullptr && door->GetPortal() != nullptr && store != nullptr) {
            const CZonePortal& portal = *door->GetPortal();
            if (reachedLedge) {
                // A picture of the door ahead, shut, from the ledge.
                ShotThenTap("proving-door.png", -1, -1);
                run.doorShutAtLedge = !portal.m_enabled;
                run.storeHiddenAtLedge = !store->m_visible;
                run.doorPortalCentre = portal.GetCentre();
                for (const vector3df& corner : portal.m_corners) {
                    run.doorPortalLow = std::min(run.doorPortalLow, corner.Z);
                    run.doorPortalHigh = std::max(run.doorPortalHigh, corner.Z);
                }
            }
            auto* doorStates = dynamic_cast<CStatesSetComponent*>(doorObject->GetComponent(CStatesSetComponent::TYPE));
            if (portal.m_enabled && doorStates != nullptr &&
                doorStates->GetCurrentStateTypeOnSlot(0) == CDoorAIComponent::STATE_TYPE_OPEN)
                run.doorOpened = true;
            if (portal.m_enabled && store->m_visible && !run.inStore)
                run.storeSeenOpen = true;
            // The level script locks the door as the player steps onto the ledge: the held stick
            // walks the player into the shut panel, which must hold it out of the store.
            if (!portal.m_enabled && !run.inStore) {
                run.furthestWhileShut = std::max(run.furthestWhileShut, at.X);
                run.framesAtShutDoor += at.X > 69.0f ? 1 : 0;
                if (player.GetZone() != nullptr && player.GetZone()->m_id == 4)
                    run.throughShutDoor = true;
            }
        }
        if (run.onLedge && !run.inStore && player.GetZone() != nullptr && player.GetZone()->m_id == 4) {
            run.inStore = true;
            run.storeAt = at;
        }
        // Two units in, within the door's distance, the player stops and waits for it to open
        // wide.
        if (run.inStore && !run.stoodInStore && at.X > 72.0f) {
            run.stoodInStore = true;
            e2e::Finger(platform::SScriptStep::Release, StickX, StickY - 60);
        }
        // The door open, on along the store over the pistol rounds, the health pack and the
        // rifle (x = 75, 77, 79, a unit left of the door's middle), and stopped past them.
        CWeaponManager* weapons = CWeaponManager::GetInstance();
        const int pistol = weapons != nullptr ? weapons->GetWeaponIndexById(sampledata::MissionPistol) : -1;
        const int rifle = weapons != nullptr ? weapons->GetWeaponIndexById(sampledata::MissionRifle) : -1;
        auto rounds = [&](int index) {
            CWeaponComponent* weapon = index >= 0 ? weapons->GetWeapon(index) : nullptr;
            return weapon != nullptr ? weapon->GetClipAmmo(0) + weapon->GetReserveAmmo(0) : -1;
        };
        if (run.stoodInStore && run.doorOpened && run.pickUpsFrom < 0 && health != nullptr && rifle >= 0) {
            run.pickUpsFrom = frame;
            run.healthBeforePickUps = health->GetHealth();
            run.pistolRoundsBeforePickUps = rounds(pistol);
            run.rifleOwnedBefore = weapons->IsAvailable(rifle);
            e2e::Finger(platform::SScriptStep::Touch, StickX, StickY);
        }
        // The stick steers the player along their line (y = 1), whatever its way in.
        if (run.pickUpsFrom > 0 && frame > run.pickUpsFrom && run.healthAfterPickUps < 0.0f)
            SteerStick(player, vector3df(at.X + 2.0f, 1.0f + 2.0f * (1.0f - at.Y), 0.0f));
        // The health pack's gain, read on the frame it goes (the drone may be shooting).
        CGameObject* pack = level.FindObjectInRooms(982);
        if (run.pickUpsFrom > 0 && run.healthGain < -100.0f && pack != nullptr && !pack->IsEnabled() && health != nullptr)
            run.healthGain = health->GetHealth() - run.healthBeforePack;
        if (health != nullptr && run.healthGain < -100.0f)
            run.healthBeforePack = health->GetHealth();
        if (run.pickUpsFrom > 0 && run.healthAfterPickUps < 0.0f && at.X > 80.0f) {
            e2e::Finger(platform::SScriptStep::Release, StickX, StickY - 60);
            run.healthAfterPickUps = health != nullptr ? health->GetHealth() : -1.0f;
            run.pistolRoundsAfterPickUps = rounds(pistol);
            run.rifleOwnedAfter = weapons->IsAvailable(rifle);
            run.rifleRoundsWhenTaken = rounds(rifle);
            for (int id : {981, 982, 983}) {
                CGameObject* pickUp = level.FindObjectInRooms(id);
                run.pickUpsGone += pickUp != nullptr && !pickUp->IsEnabled() ? 1 : 0;
            }
            run.pickUpsDoneAt = frame;
        }
        // Then the rifle, in hand once taken, fires at the store's far wall: FIRE tapped three
        // times (the button found in the fights).
        if (run.healthAfterPickUps >= 0.0f) {
            const int since = frame - run.pickUpsDoneAt;
            if (since == 5)
                run.rifleCurrent = weapons->GetCurrentWeaponIndex() == rifle;
            if (since >= 10 && since < 34 && since % 4 == 2 && run.fight.centreX > 0)
                e2e::Finger(since % 8 == 2 ? platform::SScriptStep::Touch : platform::SScriptStep::Release,
                            run.fight.centreX, run.fight.centreY);
            if (since == 50)
                run.rifleShotsFired = run.rifleRoundsWhenTaken - rounds(rifle);
        }
        // Then the store's drone, shown as the player crossed the trigger past the pick-ups:
        // it sees the player and shoots it, and the finger on FIRE turns the player onto it and
        // shoots it down with the rifle.
        CGameObject* drone = level.FindObjectInRooms(991);
        if (drone == nullptr)
            return true;
        if (auto* droneAI = dynamic_cast<CDroneAIComponent*>(drone->GetComponent(CDroneAIComponent::TYPE)))
            if (droneAI->GetState() == CDroneAIComponent::STATE_ATTACK && droneAI->GetTarget() == &player)
                run.droneSawPlayer = true;
        if (run.rifleShotsFired > 0 && !run.droneDown) {
            if (drone->IsDead() || drone->GetHealth() <= 0.0f) {
                run.droneDown = true;
                e2e::EndFight(run.fight);
                run.doneAt = frame;
            } else {
                e2e::AimAndFireStep(level, player, frame, run.fight, *drone, 0.6f);
            }
        }
        if (run.droneDown) {
            auto* droneHealth = dynamic_cast<CHealthComponent*>(drone->GetComponent(CHealthComponent::TYPE));
            run.droneDeathSeen = run.droneDeathSeen || (droneHealth != nullptr && droneHealth->IsCorpse());
        }
        // Last, the player's power: a tap on the HUD's special power button (the melee strike)
        // swings the arms once and charges its health cost.
        CPowerManager* powers = control->GetPowerManager();
        CLevelInterfaceNormal* hud = level.GetInterfaces() ? level.GetInterfaces()->Normal() : nullptr;
        if (run.droneDown && frame == run.doneAt + 30 && powers != nullptr && hud != nullptr && health != nullptr) {
            const auto& r = hud->GetSpecialPowerSelector()->m_rect;
            run.healthBeforeMelee = health->GetHealth();
            run.meleeTapAt = frame;
            e2e::Finger(platform::SScriptStep::Touch, (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2,
                        (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2);
        }
        if (run.meleeTapAt > 0 && frame == run.meleeTapAt + 2) {
            const auto& r = hud->GetSpecialPowerSelector()->m_rect;
            e2e::Finger(platform::SScriptStep::Release, (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2,
                        (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2);
        }
        if (run.meleeTapAt > 0 && powers != nullptr) {
            const bool arms = powers->GetPowerObject() != nullptr && powers->GetPowerObject()->IsVisible();
            if (arms && !run.meleeArmsShown) {
                run.meleeArmsShown = true;
                run.meleeCoolingDown = !powers->CanUsePower(true);
            }
            if (run.meleeArmsShown && !arms && run.healthAfterMelee < 0.0f && health != nullptr) {
                run.healthAfterMelee = health->GetHealth();
                run.meleeDoneAt = frame;
            }
            if (run.meleeDoneAt < 0 && frame > run.meleeTapAt + 60)
                return true;
        }
        if (run.meleeDoneAt > 0)
            return MountedGunStep(run, level, player, frame);
        return frame > 1600;
    }

    // The held walk stick pushed all the way towards `to` as the player faces (yaw 0 faces +y,
    // a positive yaw turns towards -x): the stick's up is forward, its right the player's right,
    // so the player walks there without turning.
    static void SteerStick(const CGameObject& player, const vector3df& to)
    {
        const vector3df& at = player.GetPosition();
        const float yaw = player.GetRotation().Z * 3.14159265f / 180.0f;
        float dx = to.X - at.X, dy = to.Y - at.Y;
        const float length = std::max(0.001f, std::hypot(dx, dy));
        dx /= length;
        dy /= length;
        const float forward = -dx * std::sin(yaw) + dy * std::cos(yaw);
        const float right = dx * std::cos(yaw) + dy * std::sin(yaw);
        e2e::Finger(platform::SScriptStep::Move, StickX + int(std::lround(60.0f * right)),
                    StickY - int(std::lround(60.0f * forward)));
    }

    // The grunt struck by the melee power before the pistol finishes it: the walk stick steers
    // the player (its way through the doorway, then straight at the grunt, without turning)
    // until the grunt is within 2.2 units, well inside the strike's reach; the stick let go,
    // the HUD's special power button (the melee strike) is tapped, and the strike ends as its
    // arms hide again. True on the frame it ends (or gives up).
    static bool GruntMeleeStep(SProvingRun& run, CLevel& level, CGameObject& player, CGameObject& grunt, int frame)
    {
        const vector3df& at = player.GetPosition();
        CLevelInterfaceNormal* hud = level.GetInterfaces() ? level.GetInterfaces()->Normal() : nullptr;
        auto* control = dynamic_cast<PlayerComponent*>(player.GetComponent(PlayerComponent::TYPE));
        CPowerManager* powers = control != nullptr ? control->GetPowerManager() : nullptr;
        if (hud == nullptr || powers == nullptr || frame > run.doneAt + 400) {
            run.gruntMeleeDoneAt = frame;
            return true;
        }
        if (run.gruntWalkFrom < 0) {
            e2e::EndFight(run.fight);
            run.gruntWalkFrom = frame;
            return false;
        }
        if (frame == run.gruntWalkFrom + 1) {
            e2e::Finger(platform::SScriptStep::Touch, StickX, StickY);
            return false;
        }
        if (run.gruntReachedAt < 0) {
            const vector3df to = at.X < 50.5f ? vector3df(51.0f, 0.0f, 0.0f) : grunt.GetPosition();
            const float distance = Flat(grunt.GetPosition(), at.X, at.Y);
            if (at.X >= 50.5f && distance < 2.2f) {
                run.gruntReachedAt = frame;
                run.gruntReachedDistance = distance;
                e2e::Finger(platform::SScriptStep::Release, StickX, StickY);
                return false;
            }
            SteerStick(player, to);
            return false;
        }
        const auto& r = hud->GetSpecialPowerSelector()->m_rect;
        const int buttonX = (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2;
        const int buttonY = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2;
        if (run.gruntMeleeTapAt < 0 && frame == run.gruntReachedAt + 3) {
            run.gruntHealthBeforeMelee = grunt.GetHealth();
            run.gruntMeleeTapAt = frame;
            e2e::Finger(platform::SScriptStep::Touch, buttonX, buttonY);
        }
        if (run.gruntMeleeTapAt > 0 && frame == run.gruntMeleeTapAt + 2)
            e2e::Finger(platform::SScriptStep::Release, buttonX, buttonY);
        if (run.gruntMeleeTapAt > 0) {
            const bool arms = powers->GetPowerObject() != nullptr && powers->GetPowerObject()->IsVisible();
            run.gruntMeleeArms = run.gruntMeleeArms || arms;
            if ((run.gruntMeleeArms && !arms) || frame > run.gruntMeleeTapAt + 60) {
                run.gruntHealthAfterMelee = grunt.GetHealth();
                run.gruntMeleeDoneAt = frame;
                return true;
            }
        }
        return false;
    }

    // Last, the store's mounted gun, beside which the player stands past the pick-ups: its
    // interact button tapped puts the player on it, FIRE tapped twice fires it along the store,
    // and its exit button puts the player back on foot.
    static bool MountedGunStep(SProvingRun& run, CLevel& level, CGameObject& player, int frame)
    {
        CGameObject* gun = level.FindObjectInRooms(1001);
        auto* mode = dynamic_cast<CPlayerMachineGunComponent*>(player.GetComponent(CPlayerMachineGunComponent::TYPE));
        auto* onFoot = dynamic_cast<PlayerComponent*>(player.GetComponent(PlayerComponent::TYPE));
        CLevelInterfaces* interfaces = level.GetInterfaces();
        if (gun == nullptr || mode == nullptr || onFoot == nullptr || interfaces == nullptr || frame > run.meleeDoneAt + 150)
            return true;
        auto* gunWeapon = dynamic_cast<CWeaponComponent*>(gun->GetComponent(CWeaponComponent::TYPE));
        auto* gunBody = dynamic_cast<CMachineGunAIComponent*>(gun->GetComponent(CMachineGunAIComponent::TYPE));
        if (gunWeapon == nullptr || gunBody == nullptr)
            return true;
        auto centre = [](const CButton& b) {
            return std::make_pair((b.m_rect.UpperLeftCorner.X + b.m_rect.LowerRightCorner.X) / 2,
                                  (b.m_rect.UpperLeftCorner.Y + b.m_rect.LowerRightCorner.Y) / 2);
        };
        if (run.gunTapAt < 0) {
            const auto* foot = dynamic_cast<const CLevelInterfaceNormal*>(level.m_currentInterface);
            const CButtonSpr* use = foot != nullptr ? foot->GetInteractButton() : nullptr;
            if (frame > run.meleeDoneAt + 5 && use != nullptr && use->IsEnabled()) {
                run.gunButtonShown = true;
                run.gunTapAt = frame;
                const auto at = centre(*use);
                e2e::Finger(platform::SScriptStep::Tap, at.first, at.second);
            }
            return frame > run.meleeDoneAt + 40;
        }
        if (run.gunEnteredAt < 0) {
            if (mode->IsEnabled()) {
                run.gunEnteredAt = frame;
                const auto* gunUi = dynamic_cast<const CLevelInterfaceMachineGun*>(level.m_currentInterface);
                run.gunInterface = gunUi != nullptr && gunUi->GetExitButton() != nullptr && gunUi->GetExitButton()->IsEnabled();
                run.gunReserved = gunBody->IsReserved() && player.m_parentObject == gun;
                run.footOffOnGun = !onFoot->IsEnabled();
            }
            return frame > run.gunTapAt + 20;
        }
        const int since = frame - run.gunEnteredAt;
        if (since == 2) {
            run.gunEyeZ = player.GetPosition().Z + player.GetHeight();
            run.gunCameraOn = mode->m_gunCamera != nullptr && level.GetSceneManager() != nullptr &&
                              level.GetSceneManager()->getActiveCamera() == mode->m_gunCamera;
            run.gunAimEnd = mode->m_aimEnd;
            run.gunYaw = gunBody->BodyYaw();
        }
        if (since == 4)
            run.gunRoundsBefore = gunWeapon->GetClipAmmo(0);
        // FIRE of the gun's own controls, tapped twice.
        CBaseControlScheme* scheme = interfaces->MachineGun() ? interfaces->MachineGun()->GetControlScheme() : nullptr;
        CButton* fire = scheme != nullptr ? scheme->GetShootControl() : nullptr;
        if (fire != nullptr && (since == 5 || since == 8 || since == 20 || since == 23)) {
            const auto at = centre(*fire);
            e2e::Finger(since % 5 == 0 ? platform::SScriptStep::Touch : platform::SScriptStep::Release, at.first, at.second);
        }
        // Then the look drag: a finger put down on the screen's middle and dragged right turns
        // the gun body to the right, its aim with it.
        if (since == 26)
            e2e::Finger(platform::SScriptStep::Touch, GunLookX, GunLookY);
        if (since > 26 && since <= 29)
            e2e::Finger(platform::SScriptStep::Move, GunLookX + 15 * (since - 26), GunLookY);
        if (since == 32)
            e2e::Finger(platform::SScriptStep::Release, GunLookX + 45, GunLookY);
        if (since == 38) {
            run.gunAimEndTurned = mode->m_aimEnd;
            run.gunYawTurned = gunBody->BodyYaw();
        }
        if (since == 40) {
            run.gunRoundsAfter = gunWeapon->GetClipAmmo(0);
            run.gunShots = mode->m_shotCount;
            const auto* gunUi = dynamic_cast<const CLevelInterfaceMachineGun*>(level.m_currentInterface);
            if (gunUi == nullptr || gunUi->GetExitButton() == nullptr)
                return true;
            run.gunExitAt = frame;
            const auto at = centre(*gunUi->GetExitButton());
            e2e::Finger(platform::SScriptStep::Tap, at.first, at.second);
        }
        if (run.gunExitAt > 0 && frame == run.gunExitAt + 5) {
            run.gunLeft = onFoot->IsEnabled() && !mode->IsEnabled() && player.m_parentObject == nullptr &&
                          !gunBody->IsReserved() && level.m_currentInterface == interfaces->Normal();
            run.leftGunAt = player.GetPosition();
            return true;
        }
        return false;
    }
};

TEST_F(ProvingGroundTest, TheJumpPadAndTheTeleportCarryThePlayerAndTheObjectiveIsCompleted)
{
    const SProvingRun run = Play(&ProvingScript);
    ASSERT_EQ(0, run.status) << run.out;
    ASSERT_GT(run.inGameFrames, 0) << "the proving ground never ran:\n" << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("cannot be loaded")) << run.out;
    // OV_PROVING_PICTURES=<folder>: the run's pictures are kept there.
    KeepRunPictures("OV_PROVING_PICTURES");

    // The component classes met: every kind the level places ran its update (its class among
    // those the level recorded), and so did the parts the kinds are made of (the player's shared
    // base, the models' clips and state sets, bodies that collide, hit spheres, health, the
    // grunt's motion, the walls' solid boxes, the gun's interact handler, the health pack's
    // power-up); the whole record is written beside the pictures.
    const std::vector<std::string> ran = KeepComponentRecord(run, "proving", "OV_PROVING_PICTURES");
    for (const char* placed : {"PlayerComponent", "CTriggerComponent", "CJumpPadComponent", "CTeleportComponent",
                               "CDamageEmitterComponent", "CCannonAIComponent", "CProjectileComponent",
                               "CGruntAIComponent", "CAwarenessComponent", "CElevatorAIComponent", "CDoorAIComponent",
                               "CPowerUpComponent", "CWeaponComponent", "CDroneAIComponent",
                               "CPlayerMachineGunComponent", "CMachineGunAIComponent", "CPlayerBaseComponent",
                               "CAnimationComponent", "CStatesSetComponent", "CCollisionComponent",
                               "CActorsCollisionComponent", "CTargetableComponent", "CHealthComponent",
                               "CMotionComponent", "CBoxNodeComponent", "CInteractiveComponent", "CMpPowerUpComponent"})
        EXPECT_NE(ran.end(), std::find(ran.begin(), ran.end(), placed)) << placed << " never updated";

    // The pad room as the player starts: the jump pad's green plate and the teleport's violet
    // one drawn on the floor ahead (their models read from the set), the teleport smaller.
    e2e::SPicture pads;
    ASSERT_TRUE(pads.Read(m_root + "/proving-pads.png"));
    int green = 0, violet = 0;
    for (int y = 0; y < pads.Height; ++y)
        for (int x = 0; x < pads.Width; ++x) {
            const std::array<int, 3> at = pads.At(x, y);
            green += e2e::Near(at, {40, 200, 90}, 45) || e2e::Near(at, {80, 240, 130}, 45) ? 1 : 0;
            violet += e2e::Near(at, {150, 60, 210}, 45) || e2e::Near(at, {190, 100, 250}, 45) ? 1 : 0;
        }
    EXPECT_GT(green, 10000);
    EXPECT_GT(violet, 50);
    EXPECT_GT(green, violet);

    // The pad threw the player when it walked within the pad's reach (the pad at (4, -7)),
    // over the floor, onto its waypoint 12 units on (4, 3), as a throw of 12 m at its angle
    // flies: about 3 m high and 1.6 s long (48 frames of 33 ms).
    ASSERT_TRUE(run.jumped) << run.out;
    EXPECT_LT(Flat(run.launchedAt, 4.0f, -7.0f), float(sampledata::ProvingJumpPadRadius) + 0.5f);
    EXPECT_GT(run.highest, run.launchedAt.Z + 2.5f);
    EXPECT_LT(run.highest, run.launchedAt.Z + 3.5f);
    EXPECT_GT(run.flightFrames, 40);
    EXPECT_LT(run.flightFrames, 56);
    ASSERT_TRUE(run.landed);
    EXPECT_LT(Flat(run.landedAt, 4.0f, 3.0f), 1.5f) << run.landedAt.X << ", " << run.landedAt.Y;

    // The teleport at (4, 9) put the player on its exit (40, 0), in a room no doorway reaches,
    // turned to face away from the exit's forward (+y) (the held stick then walks it a step on
    // within the same frame), and the room woke with its floor: the player stands on it.
    ASSERT_TRUE(run.teleported) << run.out;
    EXPECT_LT(Flat(run.arrivedAt, 40.0f, 0.0f), 1.0f) << run.arrivedAt.X << ", " << run.arrivedAt.Y;
    EXPECT_NEAR(180.0f, std::fmod(std::fabs(run.arrivedYaw), 360.0f), 1.0f);
    EXPECT_GT(run.lowestAfterArrival, -0.5f);
    EXPECT_TRUE(run.objectiveDone);
    // The entry handler started the level's music, put the first objective on the status line
    // and the hint under it; the hint went once the pad and the teleport were done, and the
    // status line showed the next objective.
    EXPECT_EQ("m_proving01.wav", run.musicAtStart);
    EXPECT_TRUE(run.musicPlaying);
    EXPECT_GE(run.padId, 0);
    EXPECT_EQ(run.padId, run.statusAtStart);
    EXPECT_TRUE(run.hintUpAtStart);
    EXPECT_FALSE(run.hintUpAfterItsStep) << "the hint stayed up after its step";
    EXPECT_EQ(run.doneId, run.statusAfterItsStep);
    // The level's objectives came one after the other, each completed by what it asks: the
    // pad and the teleport (the next came as the player arrived), the vent (3 s on), the
    // cannon (the last came once it was down).
    ASSERT_EQ((std::vector<std::string>{"PAD", "DONE", "CANNON", "CLEAR"}), run.objectives);
    EXPECT_GE(run.objectivesAt[1], run.teleportedAt);
    EXPECT_LT(run.objectivesAt[2], run.cannonDownAt);
    EXPECT_GE(run.objectivesAt[3], run.cannonDownAt);

    // The arrival's function set the gas vent beside the exit (2 units off) leaking: the player
    // standing there lost health while it leaked (30 a second at the vent, less at 2 units, for
    // 1.5 s), and lives.
    EXPECT_GT(run.healthAtArrival, 0.0f);
    EXPECT_LT(run.healthAfterLeak, run.healthAtArrival - 5.0f);
    EXPECT_GT(run.healthAfterLeak, run.healthAtArrival - 45.0f);
    EXPECT_FALSE(run.deadAfterLeak);

    // The cannon: once the leak was over it fired through the doorway, and its own rockets hit
    // the player standing at the exit (8 a rocket, the cannon their dealer); the player turned
    // onto it and shot it through its death with the pistol (its killing hit the player's
    // pistol's, no more of its hits than rounds spent), the script saw it down and set its last
    // objective, and the player lives.
    ASSERT_FALSE(run.hitsUnheard) << "a health took no listener of the run";
    ASSERT_GT(run.healthBeforeCannon, 0.0f);
    EXPECT_LE(run.lowestInFight, run.healthBeforeCannon - float(sampledata::ProvingCannonRocketDamage) + 0.5f)
        << "no rocket reached the player";
    EXPECT_TRUE(e2e::DealtHitsOf(*run.playerHits, 941, float(sampledata::ProvingCannonRocketDamage)));
    ASSERT_TRUE(run.cannonDown) << run.out;
    EXPECT_TRUE(run.cannonDeathSeen);
    EXPECT_TRUE(e2e::KilledByThePlayer(*run.cannonHits, sampledata::MissionPistol));
    EXPECT_GT(run.cannonShotsFired, 0);
    EXPECT_LE(int(run.cannonHits->FromThePlayer().size()), run.cannonShotsFired);
    EXPECT_TRUE(run.clearObjective);
    EXPECT_FALSE(run.deadInFight);
    // A shot that hit showed it: the crosshair was red (a target under the aim) where the shots
    // went, the middle of the view, and the cannon, hurt, flashed red: its slate and the dark of
    // its barrel turned red (green and blue all but gone) around its barrel on the screen.
    ASSERT_GT(run.cannonHitAt, 0) << "no hit on the cannon was seen";
    EXPECT_EQ(9, run.crosshairAtHit) << "the crosshair did not take its look of a target under the aim";
    e2e::SPicture hit;
    ASSERT_TRUE(hit.Read(m_root + "/proving-cannon-hit.png"));
    int redCrosshair = 0;
    for (int y = 300 - 4; y <= 300 + 4; ++y)
        for (int x = 512 - 4; x <= 512 + 4; ++x)
            redCrosshair += e2e::Near(hit.At(x, y), {255, 40, 40}, 30) ? 1 : 0;
    EXPECT_GT(redCrosshair, 8) << "no red crosshair at the middle of the view as the shot hit";
    int flashed = 0, looked = 0;
    for (int y = run.cannonHitY - 40; y <= run.cannonHitY + 40; ++y)
        for (int x = run.cannonHitX - 40; x <= run.cannonHitX + 40; ++x) {
            if (x < 0 || y < 0 || x >= 1024 || y >= 600 || (std::abs(x - 512) <= 12 && std::abs(y - 300) <= 12))
                continue;
            const auto c = hit.At(x, y);
            ++looked;
            flashed += c[0] > 20 && c[0] > 3 * c[1] && c[0] > 3 * c[2] ? 1 : 0;
        }
    EXPECT_GT(flashed, looked / 10) << "the hurt cannon did not flash red: " << flashed << " of " << looked
                                    << " pixels round (" << run.cannonHitX << ", " << run.cannonHitY << ")";

    // The grunt: it saw the player (its senses alerted), shot it (the soldiers' shot a hit,
    // the grunt their dealer) and went down by the player's pistol through its death clip.
    EXPECT_TRUE(run.gruntSawPlayer);
    EXPECT_TRUE(e2e::DealtHitsOf(*run.playerHits, 961, sampledata::MissionSoldierShotDamage))
        << "the grunt never hurt the player";
    ASSERT_TRUE(run.gruntDown) << run.out;
    EXPECT_TRUE(run.gruntDeathSeen);
    EXPECT_TRUE(e2e::KilledByThePlayer(*run.gruntHits, sampledata::MissionPistol));
    // Before the pistol finished it, the player walked up to the grunt and struck it with the
    // melee power: the strike's blows (light melee, 400 a second over each blow's 33 ms frame,
    // from no weapon and, as the strike's damage names no dealer, from no one) took from the
    // grunt's health what they amount to, and left it standing for the pistol.
    ASSERT_GT(run.gruntReachedAt, 0) << "the player never reached the grunt";
    EXPECT_LT(run.gruntReachedDistance, float(sampledata::SampleMeleeReach));
    EXPECT_TRUE(run.gruntMeleeArms) << "the melee power was not used on the grunt";
    float struck = 0.0f;
    int blows = 0;
    for (const e2e::CHitRecorder::SHit& hit : run.gruntHits->hits) {
        if (hit.type != DAMAGE_MELEE_LIGHT)
            continue;
        ++blows;
        struck += hit.amount;
        EXPECT_NEAR(sampledata::SampleMeleeDamagePerSecond * 0.033f, hit.amount, 0.01f) << run.gruntHits->Describe();
        EXPECT_EQ(-1, hit.attacker);
        EXPECT_FALSE(hit.killed);
    }
    EXPECT_GT(blows, 0) << "no blow reached the grunt:" << run.gruntHits->Describe();
    EXPECT_NEAR(run.gruntHealthBeforeMelee - struck, run.gruntHealthAfterMelee, 0.01f);
    EXPECT_GT(run.gruntHealthAfterMelee, 0.0f);

    // The elevator: the player walked onto its platform, which rose from the floor to the
    // ledge's height with the player on it, and the player walked on onto the ledge.
    EXPECT_NEAR(0.0f, run.liftStartZ, 0.01f);
    EXPECT_NEAR(2.8f, run.liftHighestZ, 0.05f);
    EXPECT_GT(run.riderHighestZ, 2.5f);
    ASSERT_TRUE(run.onLedge) << "the player at " << run.ledgeAt.X << ", " << run.ledgeAt.Z;
    EXPECT_NEAR(3.0f, run.ledgeAt.Z, 0.3f);
    // The ledge is drawn: its teal block stands behind the elevator as the player turns onto it.
    e2e::SPicture ledgeView;
    ASSERT_TRUE(ledgeView.Read(m_root + "/proving-ledge.png"));
    const std::array<int, 3> teal = {sampledata::ProvingLedgeColour[0], sampledata::ProvingLedgeColour[1],
                                     sampledata::ProvingLedgeColour[2]};
    int ledgePixels = 0;
    for (int y = 0; y < ledgeView.Height; ++y)
        for (int x = 0; x < ledgeView.Width; ++x)
            ledgePixels += e2e::Near(ledgeView.At(x, y), teal, 40) ||
                                   e2e::Near(ledgeView.At(x, y), {teal[0] + 45, teal[1] + 45, teal[2] + 45}, 40)
                               ? 1
                               : 0;
    EXPECT_GT(ledgePixels, 20000) << "the ledge is not drawn";

    // The door over the ledge: it built its portal across its doorway (x = 70, 4 wide, its
    // panel 3 high on the ledge at z = 3), reaching a metre under its foot as at any scale;
    // it was shut with the store behind it hidden as the player stepped onto the ledge, opened
    // as the player walked up to it, showed the store through it, and the player crossed it
    // into the store.
    EXPECT_NEAR(70.0f, run.doorPortalCentre.X, 0.2f);
    EXPECT_NEAR(0.0f, run.doorPortalCentre.Y, 0.2f);
    EXPECT_NEAR(2.0f, run.doorPortalLow, 0.1f);
    EXPECT_NEAR(6.0f, run.doorPortalHigh, 0.1f);
    EXPECT_TRUE(run.doorShutAtLedge);
    EXPECT_TRUE(run.storeHiddenAtLedge);
    // Locked by the script, the shut door held the player out: the held stick pressed it
    // against the panel for a second and more, short of the doorway's plane (x = 70), and it
    // went into the store only once the door opened.
    EXPECT_GT(run.framesAtShutDoor, 20);
    EXPECT_LT(run.furthestWhileShut, 69.9f);
    EXPECT_FALSE(run.throughShutDoor) << "the player walked through the shut door";
    EXPECT_TRUE(run.doorOpened);
    EXPECT_TRUE(run.storeSeenOpen);
    // The door is drawn: its rust-red panel fills the middle of the picture from the ledge.
    e2e::SPicture doorView;
    ASSERT_TRUE(doorView.Read(m_root + "/proving-door.png"));
    int panel = 0;
    for (int y = 150; y < 450; ++y)
        for (int x = 312; x < 712; ++x)
            panel += e2e::Near(doorView.At(x, y), {170, 60, 40}, 50) || e2e::Near(doorView.At(x, y), {210, 100, 80}, 50) ? 1 : 0;
    EXPECT_GT(panel, 20000) << "the door is not drawn";
    ASSERT_TRUE(run.inStore) << "the player at " << run.storeAt.X << ", " << run.storeAt.Z;
    EXPECT_NEAR(3.0f, run.storeAt.Z, 0.3f);

    // The store's pick-ups, walked over: the pistol rounds, the health pack (the player hurt by
    // the fights) and the rifle, each gone once taken.
    ASSERT_GT(run.healthAfterPickUps, 0.0f) << "the walk over the pick-ups never ended";
    EXPECT_EQ(3, run.pickUpsGone);
    EXPECT_LT(run.healthBeforePack, sampledata::MissionPlayerHealth);
    EXPECT_EQ(std::min(float(sampledata::MissionHealthPickUpPoints), sampledata::MissionPlayerHealth - run.healthBeforePack),
              run.healthGain);
    EXPECT_GT(run.pistolRoundsAfterPickUps, run.pistolRoundsBeforePickUps);
    EXPECT_FALSE(run.rifleOwnedBefore);
    EXPECT_TRUE(run.rifleOwnedAfter);
    EXPECT_GT(run.rifleRoundsWhenTaken, 0);
    // The rifle, the second weapon, was in hand once taken and fired a round a tap of FIRE.
    EXPECT_TRUE(run.rifleCurrent);
    EXPECT_EQ(3, run.rifleShotsFired);

    // The drone: it saw the player come into the store, shot it (the mission drone's shot a
    // hit) and went down by the rifle through its death.
    EXPECT_TRUE(run.droneSawPlayer);
    EXPECT_TRUE(e2e::DealtHitsOf(*run.playerHits, 991, sampledata::MissionDroneShotDamage))
        << "the drone never hurt the player";
    ASSERT_TRUE(run.droneDown) << run.out;
    EXPECT_TRUE(run.droneDeathSeen);
    EXPECT_TRUE(e2e::KilledByThePlayer(*run.droneHits, sampledata::MissionRifle));

    // The melee power, tapped on the HUD once the store was clear: the arms swung, the power
    // cooled down, and its health cost was charged once.
    ASSERT_GT(run.meleeTapAt, 0);
    EXPECT_TRUE(run.meleeArmsShown) << "the melee power was not used";
    EXPECT_TRUE(run.meleeCoolingDown);
    EXPECT_FLOAT_EQ(run.healthBeforeMelee - float(sampledata::SampleMeleeHealthCost), run.healthAfterMelee);

    // The mounted gun past the pick-ups: standing by it showed the interact button, whose tap
    // put the player on it through the level script (the gun's interface current with its exit
    // button, the gun's body held by the player, the on-foot mode off, the eye at the gun's
    // camera); FIRE tapped twice fired two of the gun's own rounds; the exit button put the
    // player back on foot on the store's floor, the gun handed back, and not on the beam that
    // hangs 27 units over the gun.
    ASSERT_TRUE(run.gunButtonShown) << "no interact button by the gun, the player at " << run.storeAt.X;
    ASSERT_GT(run.gunEnteredAt, 0) << "the interact button did not put the player on the gun";
    EXPECT_TRUE(run.gunInterface);
    EXPECT_TRUE(run.gunReserved);
    EXPECT_TRUE(run.footOffOnGun);
    EXPECT_NEAR(3.0f + sampledata::ProvingGunEyeHeight, run.gunEyeZ, 0.1f);
    // The view through the gun's camera, and its aim along the store (+y) ending on the store's
    // side wall (its inner face at y = 15), where the rounds fly.
    EXPECT_TRUE(run.gunCameraOn);
    EXPECT_NEAR(83.0f, run.gunAimEnd.X, 0.5f);
    EXPECT_NEAR(15.0f, run.gunAimEnd.Y, 0.3f);
    // The look drag to the right turned the gun body right (its yaw down) and its aim end
    // along the side wall towards +x.
    EXPECT_LT(run.gunYawTurned, run.gunYaw - 5.0f);
    EXPECT_GT(run.gunAimEndTurned.X, run.gunAimEnd.X + 1.0f);
    EXPECT_NEAR(15.0f, run.gunAimEndTurned.Y, 0.3f) << run.gunAimEndTurned.X;
    EXPECT_EQ(sampledata::ProvingGunRounds, run.gunRoundsBefore);
    EXPECT_EQ(2, run.gunShots);
    EXPECT_EQ(run.gunRoundsBefore - 2, run.gunRoundsAfter) << "the gun's rounds did not leave";
    ASSERT_GT(run.gunExitAt, 0);
    EXPECT_TRUE(run.gunLeft) << "the exit button did not put the player back on foot";
    EXPECT_NEAR(3.0f, run.leftGunAt.Z, 0.3f);
}

// The teleport fires from anywhere on its plate: thrown by the jump pad, the player walks from
// the landing round the plate and steps onto its corner from outside (the corner is further
// from the plate's centre than its edges' middles), and is carried to the arrival room, where
// the objective moves on.
struct STeleportRun : SProvingRun
{
    std::size_t place = 0;        // the place of the walk it leans towards
    int stoodFrom = -1;           // the frame it reached the corner (and let go)
    vector3df lastInPadRoom;      // its place on the last frame in the pad room
};

class ProvingTeleportTest : public e2e::CLevelRunTest<STeleportRun>
{
protected:
    // From the landing (4, 3) out to the plate's +x side, past it, then diagonally back onto
    // its corner: the plate is centred on (4, 9).
    static constexpr float Places[][2] = {{7.0f, 6.0f}, {7.0f, 12.0f}, {4.9f, 9.9f}};

    static bool Script(STeleportRun& run, CLevel& level, CGameObject& player, int frame)
    {
        auto* control = dynamic_cast<PlayerComponent*>(player.GetComponent(PlayerComponent::TYPE));
        if (control == nullptr)
            return frame > 300;
        const vector3df& at = player.GetPosition();
        if (player.GetZone() != nullptr && player.GetZone()->m_id == 2) {
            if (!run.teleported) {
                run.teleported = true;
                run.arrivedAt = at;
                e2e::Finger(platform::SScriptStep::Release, StickX, StickY);
            }
            const CStrings* texts = Application::GetInstance()->m_levelStrings;
            run.objectiveDone = texts != nullptr &&
                                level.m_objectiveStringId == texts->GetStringIdFromName("STR_PROVING01_OBJ_DONE");
            return run.objectiveDone || frame > 900;
        }
        run.lastInPadRoom = at;
        // To the jump pad straight ahead, the stick let go in the flight.
        if (frame == 30)
            e2e::Finger(platform::SScriptStep::Touch, StickX, StickY);
        if (frame > 30 && frame <= 34)
            e2e::Finger(platform::SScriptStep::Move, StickX, StickY - 15 * (frame - 30));
        const bool flying = control->GetState() == PlayerComponent::STATE_JUMP_PAD;
        if (flying && !run.jumped) {
            run.jumped = true;
            e2e::Finger(platform::SScriptStep::Release, StickX, StickY - 60);
        }
        if (run.jumped && !flying && !run.landed) {
            run.landed = true;
            run.landedAt = at;
            run.landedFrame = frame;
            e2e::Finger(platform::SScriptStep::Touch, StickX, StickY);
            return false;
        }
        if (!run.landed || run.stoodFrom > 0)
            return run.stoodFrom > 0 && frame > run.stoodFrom + 60;
        // Round the plate by the places in turn, the stick leaning towards each.
        const std::size_t last = std::size(Places) - 1;
        const float dx = Places[run.place][0] - at.X, dy = Places[run.place][1] - at.Y;
        const float length = std::hypot(dx, dy);
        if (length < (run.place == last ? 0.1f : 0.4f)) {
            if (run.place == last) {
                run.stoodFrom = frame;
                e2e::Finger(platform::SScriptStep::Release, StickX, StickY);
                return false;
            }
            ++run.place;
            return false;
        }
        const float yaw = player.GetRotation().Z * 3.14159265f / 180.0f;
        const float right = (dx * std::cos(yaw) + dy * std::sin(yaw)) / length;
        const float ahead = (-dx * std::sin(yaw) + dy * std::cos(yaw)) / length;
        // Slower near the corner, so as not to walk past it.
        const float lean = run.place == last && length < 1.0f ? 25.0f : 50.0f;
        e2e::Finger(platform::SScriptStep::Move, StickX + int(std::lround(lean * right)),
                    StickY - int(std::lround(lean * ahead)));
        return frame > 900;
    }
};

TEST_F(ProvingTeleportTest, AStepOntoThePlatesCornerCarriesThePlayerToTheArrivalRoom)
{
    const STeleportRun run = PlayLevel("proving01.lvc", &Script);
    ASSERT_EQ(0, run.status) << run.out;
    ASSERT_TRUE(run.landed) << "the jump pad never threw the player";
    ASSERT_TRUE(run.teleported) << "the corner of the plate did not fire the teleport (the player stood at "
                                << run.lastInPadRoom.X << ", " << run.lastInPadRoom.Y << ")";
    // It fired on the way onto the corner, from no nearer the centre than the plate's edges.
    EXPECT_GE(std::hypot(run.lastInPadRoom.X - 4.0f, run.lastInPadRoom.Y - 9.0f), 1.0f);
    EXPECT_TRUE(run.objectiveDone) << "the arrival did not move the objective on";
}

TEST_F(ProvingGroundTest, ASecondRunGivesTheSameFramesAndTheSameSaves)
{
    ExpectASecondRunTheSame("proving01.lvc", &ProvingScript,
                            [](const SProvingRun& first) {
                                ASSERT_TRUE(first.cannonDown) << first.out;
                                // The whole script, through to leaving the mounted gun.
                                EXPECT_TRUE(first.gunLeft) << first.out;
                            });
}

TEST_F(ProvingGroundTest, ADamagedLevelFileSaysSoAndReturnsToTheMenus)
{
    EXPECT_EQ("location_002_Jungle.ova", e2e::LevelSourceFile("proving01.txt").archive);
    ExpectDamagedLevelFilesGoBackToTheMenus("proving01.txt", "proving01.lvc");
}

// A hit on the player in the proving ground, seen and heard: the real program with its sound
// stepped into a recording, played by touch on the proving ground's road to the arrival room,
// where the gas vent beside the teleport's exit leaks for a moment as the player arrives. The
// player, let go of the stick, stands in the leak: its health drops, its hurt tone sounds (a
// pitch the level's music never reaches), and the HUD shows its hit indicator, which fades once
// the leak is over. A gas leak hurts without shaking the view (only a fire's blasts shake it):
// while the player stands in the leak the camera stands as still as the player.

struct SVentHitRun : SProvingRun
{
    // Frame by frame from the first of the flight (index 0) on: the camera's place, the
    // player's, its health, the hit indicator's alpha and frame, and the samples the
    // recording held.
    int firstFrame = -1;
    std::vector<vector3df> camera, playerAt;
    std::vector<float> health;
    std::vector<int> indicatorAlpha, indicatorFrame;
    std::vector<std::size_t> soundMark;
    int leakOverAt = -1;  // the frame the script set its next objective, the leak over
};

class ProvingHitTest : public e2e::CLevelRunTest<SVentHitRun>
{
protected:
    void SetUp() override
    {
        e2e::CLevelRunTest<SVentHitRun>::SetUp();
        e2e::BeginSteppedSound();
    }
    void TearDown() override
    {
        e2e::EndSteppedSound();
        e2e::CLevelRunTest<SVentHitRun>::TearDown();
    }
    // The sound goes on with the program's frames.
    void OnProgramFrame() override { e2e::StepSound(); }

    SVentHitRun Play()
    {
        EXPECT_TRUE(platform::PcmStartRecording(nullptr));
        SVentHitRun run = PlayLevel("proving01.lvc", &VentScript, 900);
        m_sound = platform::PcmGetRecording();
        return run;
    }

    // The proving ground's road into the arrival room, then the player stands where it arrived
    // until the script sets the objective that follows the leak.
    static bool VentScript(SVentHitRun& run, CLevel& level, CGameObject& player, int frame)
    {
        auto* control = dynamic_cast<PlayerComponent*>(player.GetComponent(PlayerComponent::TYPE));
        if (control == nullptr)
            return frame > 300;
        WalkToTheExit(run, player, *control, frame);
        run.hitsUnheard = !run.playerHits->Watch(player) || run.hitsUnheard;
        if (!run.jumped)
            return false;
        if (run.firstFrame < 0)
            run.firstFrame = frame;
        vantry::scene::CSceneManager* scene = level.GetSceneManager();
        vantry::scene::ICameraSceneNode* camera = scene != nullptr ? scene->getActiveCamera() : nullptr;
        run.camera.push_back(camera != nullptr ? camera->getAbsolutePosition() : vector3df(-1e9f, -1e9f, -1e9f));
        run.playerAt.push_back(player.GetPosition());
        run.health.push_back(player.GetHealth());
        run.indicatorAlpha.push_back(level.m_interfaceEffectAlpha);
        run.indicatorFrame.push_back(level.m_interfaceEffectFrame);
        run.soundMark.push_back(platform::PcmGetRecording().size());
        const CStrings* texts = Application::HasInstance() ? Application::GetInstance()->m_levelStrings : nullptr;
        if (run.teleported && texts != nullptr &&
            level.m_objectiveStringId == texts->GetStringIdFromName("STR_PROVING01_OBJ_CANNON")) {
            run.leakOverAt = frame;
            return true;
        }
        return false;
    }

    // The first recorded frame from `from` on whose health is below the one before, or -1.
    static int FirstDrop(const SVentHitRun& run, int from)
    {
        for (int i = std::max(1, from); i < int(run.health.size()); ++i)
            if (run.health[std::size_t(i)] < run.health[std::size_t(i - 1)])
                return i;
        return -1;
    }

    // How far the camera moved at most between two recorded frames in [from, to) where the
    // player stood where it stood the frame before; `still` counts those frames.
    static float CameraJitter(const SVentHitRun& run, int from, int to, int& still)
    {
        float most = 0.0f;
        still = 0;
        for (int i = std::max(1, from); i < to && i < int(run.camera.size()); ++i) {
            if (run.playerAt[std::size_t(i)] != run.playerAt[std::size_t(i - 1)])
                continue;
            ++still;
            most = std::max(most, run.camera[std::size_t(i)].getDistanceFrom(run.camera[std::size_t(i - 1)]));
        }
        return most;
    }

    std::vector<std::int16_t> m_sound;
};

TEST_F(ProvingHitTest, TheGasVentHurtsThePlayerSoundsItsHurtToneAndShowsTheHitIndicatorWithoutShakingTheView)
{
    const SVentHitRun run = Play();
    ASSERT_EQ(0, run.status) << run.out;
    ASSERT_TRUE(run.teleported) << "the player never reached the arrival room:\n" << run.out;
    ASSERT_GT(run.leakOverAt, 0) << "the script never got past the leak:\n" << run.out;
    const int arrived = run.teleportedAt - run.firstFrame;  // recorded frames from the flight's first
    const int frames = int(run.health.size());

    // The leak hurt the player standing by the exit: every hit the vent's (object 931), of the
    // gas leak's kind (its record does not ask for the shaking kind); the player lives.
    ASSERT_FALSE(run.hitsUnheard);
    ASSERT_FALSE(run.playerHits->hits.empty()) << "nothing hurt the player";
    std::set<std::pair<int, int>> dealers;  // (dealer, damage type) of every hit
    for (const e2e::CHitRecorder::SHit& hit : run.playerHits->hits)
        dealers.insert({hit.attacker, hit.type});
    EXPECT_EQ((std::set<std::pair<int, int>>{{931, -1}}), dealers) << run.playerHits->Describe();
    const int hit = FirstDrop(run, arrived);
    ASSERT_GT(hit, 0) << "the player's health never dropped";
    EXPECT_LE(hit, arrived + 3) << "the leak did not start as the player arrived";
    // The last frame the health dropped: the leak's end, within its 1.5 s (45 frames) and a frame.
    int lastDrop = hit;
    for (int i = hit; i < frames; ++i)
        if (run.health[std::size_t(i)] < run.health[std::size_t(i - 1)])
            lastDrop = i;
    EXPECT_LT(run.health[std::size_t(lastDrop)], run.health[std::size_t(hit - 1)] - 5.0f);
    EXPECT_GT(run.health[std::size_t(lastDrop)], 0.0f);
    EXPECT_GE(lastDrop - hit, 40);
    EXPECT_LE(lastDrop - hit, 47);

    // The hit indicator: none before the first hit; then one of its eight sectors (9 to 16) or
    // the red flash of a hit from nowhere (8), shown while the leak hurts and fading after it,
    // gone before the script moves on.
    EXPECT_LE(run.indicatorAlpha[std::size_t(hit - 1)], 0);
    EXPECT_GT(run.indicatorAlpha[std::size_t(hit)], 0) << "no hit indicator";
    EXPECT_GE(run.indicatorFrame[std::size_t(hit)], 8);
    EXPECT_LE(run.indicatorFrame[std::size_t(hit)], 16);
    int wentAt = -1;  // a frame of the leak without the indicator
    for (int i = hit; i <= lastDrop && wentAt < 0; ++i)
        if (run.indicatorAlpha[std::size_t(i)] <= 0)
            wentAt = i;
    EXPECT_EQ(-1, wentAt) << "the indicator went during the leak";
    int gone = -1, stoodAt = -1;  // the frame it was gone, a frame it did not fade
    for (int i = lastDrop + 1; i < frames && gone < 0; ++i) {
        if (run.indicatorAlpha[std::size_t(i)] >= run.indicatorAlpha[std::size_t(i - 1)] && stoodAt < 0)
            stoodAt = i;
        if (run.indicatorAlpha[std::size_t(i)] <= 0)
            gone = i;
    }
    EXPECT_EQ(-1, stoodAt) << "the indicator stopped fading";
    EXPECT_GT(gone, lastDrop + 1) << "the indicator did not fade";

    // The view: the player, let go of the stick, stands where it arrived through the leak, and
    // the camera stands as still as the player on every frame of it.
    int stillInLeak = 0;
    EXPECT_LT(CameraJitter(run, hit, lastDrop + 1, stillInLeak), 1e-4f) << "the view shook in the leak";
    EXPECT_GE(stillInLeak, 40) << "the player did not stand still in the leak";

    // The hurt tone stands far above its pitch in the quarter second before the first hit
    // (the recording up to the frame before it holds no sound of the hit yet).
    const std::size_t window = std::size_t(0.25 * platform::PcmRate) * 2;
    const std::size_t before = run.soundMark[std::size_t(hit - 1)];
    ASSERT_GE(before, window);
    ASSERT_GT(m_sound.size(), before + window);
    const double quiet = e2e::PitchPower(m_sound, before - window, before, sampledata::PlayerHurtToneHz);
    const double hurt = e2e::PitchPower(m_sound, before, before + window, sampledata::PlayerHurtToneHz);
    EXPECT_GT(hurt, 20.0 * (quiet + 1.0)) << "no hurt sound";
}

// The proving grounds are reached by touch: the main menu's PROVING GROUNDS button opens their
// screen, whose first button starts the proving ground. The campaign's level list holds the
// levels marked "proving" at its head, one button each on the screen, and the story (which PLAY
// starts) after them, its last level the list's last.
// A menu button's text and where it is drawn, against the button's face.
struct SButtonLabel
{
    std::string text;
    int left = 0, right = 0, top = 0, bottom = 0;
    vantry::core::rect<int16_t> button;
};

SButtonLabel MeasureLabel(const CMenuAnimatedButton& b)
{
    SButtonLabel l;
    l.button = b.m_sprite->GetCollisionRect();
    const char* text = b.GetCurrentText();
    CFont* font = b.m_font >= 0 ? CMenuManager::GetFont(unsigned(b.m_font)) : nullptr;
    if (!text || !font)
        return l;
    l.text = text;
    int w = 0, h = 0;
    font->GetStringSize(text, &w, &h, nullptr);
    const int anchor = b.GetTextAlign();
    l.left = b.GetTextAnchorX() - ((anchor & CFont::ANCHOR_HCENTER) ? w / 2 : (anchor & CFont::ANCHOR_RIGHT) ? w : 0);
    l.top = b.GetTextAnchorY() - ((anchor & CFont::ANCHOR_VCENTER) ? h / 2 : (anchor & CFont::ANCHOR_BOTTOM) ? h : 0);
    l.right = l.left + w;
    l.bottom = l.top + h;
    return l;
}

// Where the buttons' labels show in a picture of their screen. The labels are white; the starry
// sky behind the buttons holds white too, but as dots of a few pixels, while a glyph's stroke
// makes a larger piece: the labels' white is the light pixels of pieces (touching by side or
// corner) larger than the sky's largest dot.
constexpr std::array<int, 3> LabelWhite = {255, 255, 255};
constexpr int LabelTolerance = 40;  // the face's cream border stays out, the text's core is in
constexpr int StarPixels = 10;      // above the sky's dots (8 pixels at most), below an i's dot (12)
constexpr int LabelBand = 12;       // the band around a face where an overflowing label shows,
constexpr int LabelEdge = 4;        // and the face's edge within it (its border and a little in)
constexpr int LabelGap = 24;        // a gap within one label (its spaces) is narrower than this

struct SLabelWhite
{
    const e2e::SPicture& picture;
    std::vector<char> white;  // a pixel of the labels' white, by row

    explicit SLabelWhite(const e2e::SPicture& p)
        : picture(p), white(std::size_t(p.Width) * std::size_t(p.Height), 0)
    {
        std::vector<char> seen(white.size(), 0);
        std::vector<std::pair<int, int>> piece;
        for (int y = 0; y < p.Height; ++y)
            for (int x = 0; x < p.Width; ++x) {
                if (!Light(x, y) || seen[Index(x, y)])
                    continue;
                seen[Index(x, y)] = 1;
                piece.assign(1, {x, y});
                for (std::size_t i = 0; i < piece.size(); ++i)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = piece[i].first + dx, ny = piece[i].second + dy;
                            if (nx >= 0 && ny >= 0 && nx < p.Width && ny < p.Height && Light(nx, ny) &&
                                !seen[Index(nx, ny)]) {
                                seen[Index(nx, ny)] = 1;
                                piece.push_back({nx, ny});
                            }
                        }
                if (piece.size() > std::size_t(StarPixels))
                    for (const auto& [px, py] : piece)
                        white[Index(px, py)] = 1;
            }
    }
    std::size_t Index(int x, int y) const { return std::size_t(y) * std::size_t(picture.Width) + std::size_t(x); }
    bool Light(int x, int y) const { return e2e::Near(picture.At(x, y), LabelWhite, LabelTolerance); }
    bool White(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < picture.Width && y < picture.Height && white[Index(x, y)];
    }
};

struct SBox
{
    int left = 0, right = -1, top = 0, bottom = -1;  // inclusive; empty while right < left
    bool Empty() const { return right < left; }
    void Grow(int x, int y)
    {
        const bool empty = Empty();
        left = empty ? x : std::min(left, x);
        right = empty ? x : std::max(right, x);
        top = empty ? y : std::min(top, y);
        bottom = empty ? y : std::max(bottom, y);
    }
    // Overlapping, or side by side with no pixel between.
    bool Touches(const SBox& o) const
    {
        return !Empty() && !o.Empty() && left <= o.right + 1 && o.left <= right + 1 && top <= o.bottom + 1 &&
               o.top <= bottom + 1;
    }
};

std::ostream& operator<<(std::ostream& os, const SBox& b)
{
    return os << b.left << ".." << b.right << " x " << b.top << ".." << b.bottom;
}

// One button's label in the picture: its light pixels inside the button's face and their box;
// the labels' white in a band around the face's edge, mostly outside it; and the label's whole
// stretch, its white followed from the face outwards along the face's rows and columns until a
// gap wider than a space.
struct SLabelPixels
{
    int inside = 0;       // the light pixels inside the face
    SBox onFace;          // their box
    int outside = 0;      // the labels' white in the band around the face's edge
    std::string firstOutside;
    SBox stretch;
};

SLabelPixels ProbeLabel(const SLabelWhite& w, const vantry::core::rect<int16_t>& face)
{
    SLabelPixels l;
    const int x0 = face.UpperLeftCorner.X, y0 = face.UpperLeftCorner.Y;
    const int x1 = face.LowerRightCorner.X, y1 = face.LowerRightCorner.Y;  // just past the face
    for (int y = std::max(0, y0); y < std::min(w.picture.Height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w.picture.Width, x1); ++x)
            if (w.Light(x, y)) {
                ++l.inside;
                l.onFace.Grow(x, y);
            }
    for (int y = y0 - LabelBand; y < y1 + LabelBand; ++y)
        for (int x = x0 - LabelBand; x < x1 + LabelBand; ++x)
            if ((x < x0 + LabelEdge || x >= x1 - LabelEdge || y < y0 + LabelEdge || y >= y1 - LabelEdge) &&
                w.White(x, y)) {
                if (l.outside++ == 0)
                    l.firstOutside = std::to_string(x) + "," + std::to_string(y);
            }
    if (l.onFace.Empty())
        return l;
    l.stretch = l.onFace;
    auto column = [&](int x) {
        for (int y = y0; y < y1; ++y)
            if (w.White(x, y))
                return true;
        return false;
    };
    auto row = [&](int y) {
        for (int x = x0; x < x1; ++x)
            if (w.White(x, y))
                return true;
        return false;
    };
    for (int x = l.stretch.left - 1, gap = 0; x >= 0 && gap < LabelGap; --x)
        gap = column(x) ? (l.stretch.left = x, 0) : gap + 1;
    for (int x = l.stretch.right + 1, gap = 0; x < w.picture.Width && gap < LabelGap; ++x)
        gap = column(x) ? (l.stretch.right = x, 0) : gap + 1;
    for (int y = l.stretch.top - 1, gap = 0; y >= 0 && gap < LabelGap; --y)
        gap = row(y) ? (l.stretch.top = y, 0) : gap + 1;
    for (int y = l.stretch.bottom + 1, gap = 0; y < w.picture.Height && gap < LabelGap; ++y)
        gap = row(y) ? (l.stretch.bottom = y, 0) : gap + 1;
    return l;
}

TEST_F(ProvingGroundTest, TheMainMenusProvingGroundsScreenStartsTheProvingGround)
{
    std::vector<int> tops;
    std::vector<std::string> listed;   // the campaign's list, as the game read it
    int menuFrames = 0, splash = 0, loading = 0, inGame = 0;
    int screenAfterButton = -1;        // the menus' top screen after PROVING GROUNDS
    std::vector<SButtonLabel> labels;  // that screen's buttons and the extent of their labels
    std::string levelPlayed;           // the level in play
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        e2e::RealMicros() += 33000;
        const int top = e2e::MissionTopKind();
        tops.push_back(top);
        if (top == GSK_SPLASH && ++splash == 3)
            ShotThenTap("splash.png", 512, 300);
        if (top == GSK_MENU) {
            ++menuFrames;
            if (menuFrames == 10) {
                if (CLevelsManager* levels = CLevelsManager::Singleton)
                    for (int i = 0; i < levels->GetLevelsCount(); ++i)
                        listed.push_back(levels->GetLevelFileName(i));
                ShotThenTap("proving-main-menu.png", sampledata::ProvingMenuButton.x, sampledata::ProvingMenuButton.y);
            }
            if (menuFrames == 40) {
                CMenuScreen* screen = CMenuManager::Singleton ? CMenuManager::Singleton->GetTopScreen() : nullptr;
                screenAfterButton = screen != nullptr ? screen->m_id : -2;
                if (screen != nullptr)
                    for (IMenuObject* child : screen->m_children)
                        if (auto* button = dynamic_cast<CMenuAnimatedButton*>(child))
                            labels.push_back(MeasureLabel(*button));
                const sampledata::SPoint first = sampledata::ProvingSlotButton(0);
                ShotThenTap("proving-list.png", first.x, first.y);
            }
        }
        if (top == GSK_LOADING && ++loading % 8 == 0)
            ShotThenTap("loading.png", 512, 300);
        CLevel* level = CLevel::GetLevel();
        if (top == GSK_INGAME && level != nullptr && level->GetPlayer() != nullptr && ++inGame == 5) {
            levelPlayed = level->GetLevelName();
            platform::ScriptExit();
        }
        if (frame > 1500)
            platform::ScriptExit();
    };
    std::string out;
    ASSERT_EQ(0, PlayGame(options, out)) << out;
    KeepRunPictures("OV_PROVING_PICTURES");

    // The list: the proving levels of the set first (proving01 the first), then the mission,
    // the last.
    ASSERT_GE(listed.size(), 2u) << out;
    EXPECT_EQ("proving01.lvc", listed.front());
    EXPECT_EQ("mission01.lvc", listed.back());
    int proving = 0;
    while (proving < int(listed.size()) && listed[std::size_t(proving)].rfind("proving", 0) == 0)
        ++proving;
    for (std::size_t i = std::size_t(proving); i < listed.size(); ++i)
        EXPECT_NE(0u, listed[i].rfind("proving", 0)) << listed[i] << ": the story follows the proving grounds";

    // The main menu shows the PROVING GROUNDS button (an orange face at its place), which
    // opened the proving grounds' screen; there a button stands for each proving level, and
    // none past them.
    e2e::SPicture menu, list;
    ASSERT_TRUE(menu.Read(m_root + "/proving-main-menu.png"));
    ASSERT_TRUE(list.Read(m_root + "/proving-list.png"));
    auto face = [](const e2e::SPicture& p, sampledata::SPoint at) {
        // Under the label, where the face's gradient runs dark orange.
        return e2e::Near(p.At(at.x, at.y + 25), {225, 125, 35}, 60);
    };
    EXPECT_TRUE(face(menu, sampledata::ProvingMenuButton));
    EXPECT_EQ(sampledata::ProvingScreenId, screenAfterButton);
    for (int n = 0; n < sampledata::ProvingScreenSlots; ++n)
        EXPECT_EQ(n < proving, face(list, sampledata::ProvingSlotButton(n))) << "slot " << n;
    EXPECT_TRUE(face(list, sampledata::BackButton));
    // Each label is drawn inside its button (its measured extent within the button's face), so
    // none runs into its neighbour; in the picture, the gap between the two columns of buttons
    // holds none of the labels' white.
    ASSERT_EQ(std::size_t(proving + 1), labels.size());
    for (const SButtonLabel& l : labels) {
        EXPECT_LE(l.button.UpperLeftCorner.X, l.left) << l.text;
        EXPECT_GE(l.button.LowerRightCorner.X, l.right) << l.text;
        EXPECT_LE(l.button.UpperLeftCorner.Y, l.top) << l.text;
        EXPECT_GE(l.button.LowerRightCorner.Y, l.bottom) << l.text;
    }
    for (int n = 0; n + 1 < proving; n += 2) {
        const sampledata::SPoint at = sampledata::ProvingSlotButton(n);
        int white = 0;
        for (int y = at.y - 15; y <= at.y + 15; ++y)
            for (int x = at.x + 155; x < at.x + 175; ++x)
                white += e2e::Near(list.At(x, y), {255, 255, 255}, 40) ? 1 : 0;
        EXPECT_GT(4, white) << "between slots " << n << " and " << n + 1;
    }
    // As the player sees them: each label's white shows inside its button's face, over the
    // face's middle, and none runs out into a band around the face; no two labels touch.
    const SLabelWhite white(list);
    std::vector<SLabelPixels> seen;
    for (const SButtonLabel& l : labels) {
        const SLabelPixels s = ProbeLabel(white, l.button);
        const int middleX = (l.button.UpperLeftCorner.X + l.button.LowerRightCorner.X) / 2;
        const int middleY = (l.button.UpperLeftCorner.Y + l.button.LowerRightCorner.Y) / 2;
        EXPECT_LT(100, s.inside) << l.text << ": the label is not seen on its button";
        EXPECT_TRUE(s.onFace.left < middleX && middleX < s.onFace.right && s.onFace.top < middleY &&
                    middleY < s.onFace.bottom)
            << l.text << ": the label's white on the face spans " << s.onFace << ", not over its middle";
        EXPECT_EQ(0, s.outside) << l.text << ": a label's white shows on or just past the button's edge, first at "
                                << s.firstOutside;
        seen.push_back(s);
    }
    for (std::size_t a = 0; a < seen.size(); ++a)
        for (std::size_t b = a + 1; b < seen.size(); ++b)
            EXPECT_FALSE(seen[a].stretch.Touches(seen[b].stretch))
                << labels[a].text << " (" << seen[a].stretch << ") and " << labels[b].text << " ("
                << seen[b].stretch << ") touch";

    // Its first button started the proving ground, through the loading screen.
    std::vector<int> road;
    for (int t : tops)
        if (road.empty() || road.back() != t)
            road.push_back(t);
    EXPECT_EQ((std::vector<int>{GSK_LOGO, GSK_INTRO, GSK_LOAD_MENU, GSK_SPLASH, GSK_MENU, GSK_LOADING, GSK_INGAME}), road)
        << out;
    EXPECT_EQ("proving01.lvc", levelPlayed);
}

} // namespace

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
// the death screen's restart puts the player back at the wheel, from where the stick, pulled back,
// backs the car up into the yard's near wall, where it stops; pushed forward, drives it up the track
// again and steers it right; pulled back, brakes it to a standstill and, held, backs it up; and pushed
// forward once more, drives it into the car's trigger, which the checkpoint keeps armed: the lap goes on
// into the fall. Meanwhile a car under its AI drives its road in the far lane. The level's objective
// moves on with each step, and the restart brings back the drive's. The run records
// which component classes it met. A second run gives the same frames and saves. A damaged level file
// is reported and the menus come back.

namespace {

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
    // Whether the player fights back once grabbed (FIRE); one who does not is held until the
    // hold's blows kill it: the frame of that death.
    bool fightBack = true;
    int diedHeldAt = -1;
    bool heldToTheEnd = false;    // still caught in the frame before the death
    std::string statusWhenCaught;  // the status line's text as the grab came
    // The death and the checkpoint's restart.
    bool died = false;
    int restartFrom = -1;
    bool backInCar = false;       // the car mode on, driving the saved car, seated in it
    bool carModeOnlyAfterRestart = false;  // on foot, mech and flight off
    int restartSpawnPoint = -1;   // the level's current spawn point once back
    vector3df carAfterRestart;
    // Backed up from the restart: the stick pulled back from a standstill backs the car up (the
    // reverse bit set, how far back along its heading it went in 20 frames) into the yard's near
    // wall, where it stops against it.
    int reverseFrom = -1;         // frames since the restart when the reverse bit was first set
    vector3df reverseStart, reverseHeading;
    float backedUp = 0.0f;
    float lastCarY = 1000.0f;
    int wallAt = -1;              // frames since the restart when the car stalled at the wall
    vector3df carAtWall;          // fifteen frames on, and fifteen after that, the stick still back
    vector3df carStillAtWall;
    float carHighestZ = -1000.0f; // the car's highest point from the restart to the flight
    float carLowestZ = 1000.0f;   // and its lowest (the floor is at 0)
    // Then the stick pushed forward drives it up the track again, leaned right for 20 frames
    // (steering the car off its line); pulled back once the car is under way, it brakes the car
    // to a standstill and, held there, backs it up again.
    int driveFrom = -1;
    vector3df carAtDrive;
    vector3df headingBeforeSteer;
    float carTurn = 0.0f;         // the most it turned to the right by the lean (radians, from above)
    int brakeFrom = -1;
    float lowestSpeedBraking = 1000.0f;
    float topBrake = 0.0f;
    int reverseAgainAt = -1;      // the reverse bit set again by the held brake
    // Pushed forward once more, the stick drives the car into its trigger, armed in the
    // checkpoint: the lap goes on into the fall.
    int onwardFrom = -1;
    int flyAfterRestart = -1;     // frames since the restart when the flight started
    int objectiveAtFlyAfterRestart = -2;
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
            const CStrings* texts = Application::HasInstance() ? Application::GetInstance()->m_levelStrings : nullptr;
            const char* status = texts != nullptr && level.m_statusStringId >= 0 ? texts->GetString(level.m_statusStringId) : nullptr;
            run.statusWhenCaught = status != nullptr ? status : "";
        }
        CButton* fire = CurrentFire(level);
        if (run.caughtAt > 0 && run.fightBack && fire != nullptr && (frame == run.caughtAt + 1 || frame == run.caughtAt + 3)) {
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
        if (player.IsDead() && !run.died && run.freedAt < 0 && run.caughtAt > 0)
            run.diedHeldAt = frame;
        if (!player.IsDead())
            run.heldToTheEnd = caught.IsEnabled();
        if (player.IsDead())
            run.died = true;
        return frame > run.bikeEndedAt + (run.fightBack ? 400 : 1500);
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

    // Back from the checkpoint: the first frame alive again, then the stick works the car.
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
        const int since = frame - run.restartFrom;
        if (since == 20)
            run.statusLaterAfterRestart = TrackObjectiveIndex(level.m_statusStringId);
        if (fly.IsEnabled()) {
            run.flyAfterRestart = since;
            run.objectiveAtFlyAfterRestart = TrackObjective(level);
            e2e::Finger(platform::SScriptStep::Release, StickX, StickY - 60);
            return true;
        }
        return carObject == nullptr || car.GetCar() == nullptr ||
               BackSteerAndBrakeStep(run, since, *car.GetCar(), player);
    }

    // From the restart: the stick pulled back backs the car up into the yard's near wall; thirty
    // frames after the car stalls there, pushed forward, it drives the car up the track, leaned
    // right for 20 frames once the car is under way; pulled back with the car under way short of
    // its trigger, it brakes the car to a standstill and, held, backs it up; pushed forward once
    // more it drives the car on into its trigger (or 900 frames pass).
    static bool BackSteerAndBrakeStep(STrackRun& run, int since, CCarPhysicsComponent& physics, CGameObject& player)
    {
        CGameObject* carObject = physics.GetOwner();
        if (carObject == nullptr)
            return true;
        const vector3df at = carObject->GetPosition();
        run.carLowestZ = std::min(run.carLowestZ, at.Z);
        run.carHighestZ = std::max(run.carHighestZ, at.Z);
        const bool reversing = (physics.m_inputBits & CCarPhysicsComponent::INPUT_REVERSE) != 0;
        if (since == 5)
            e2e::Finger(platform::SScriptStep::Touch, StickX, StickY);
        if (since > 5 && since <= 9)
            e2e::Finger(platform::SScriptStep::Move, StickX, StickY + 15 * (since - 5));
        if (run.wallAt < 0 || since < run.wallAt + 30) {
            if (run.reverseFrom < 0 && reversing) {
                run.reverseFrom = since;
                run.reverseStart = at;
                run.reverseHeading = carObject->m_axisY;
            }
            if (run.reverseFrom > 0 && since == run.reverseFrom + 20)
                run.backedUp = -(at - run.reverseStart).dotProduct(run.reverseHeading);
            // The wall: the car stalls, the stick still back.
            if (run.reverseFrom > 0 && since > run.reverseFrom + 20 && run.wallAt < 0 && run.lastCarY - at.Y < 0.01f)
                run.wallAt = since;
            run.lastCarY = at.Y;
            if (run.wallAt > 0 && since == run.wallAt + 15)
                run.carAtWall = at;
            return since > 900;
        }
        if (since == run.wallAt + 30) {
            run.carStillAtWall = at;
            e2e::Finger(platform::SScriptStep::Move, StickX, StickY - 60);
        }
        if (run.driveFrom < 0) {
            if (physics.m_CurrentSpeed > 10.0f) {
                run.driveFrom = since;
                run.carAtDrive = at;
                run.headingBeforeSteer = carObject->m_axisY;
                e2e::Finger(platform::SScriptStep::Move, StickX + 40, StickY - 60);
            }
            return since > 900;
        }
        if (since == run.driveFrom + 20)
            e2e::Finger(platform::SScriptStep::Move, StickX, StickY - 60);
        if (since <= run.driveFrom + 25) {
            const vector3df& a = run.headingBeforeSteer;
            const vector3df& b = carObject->m_axisY;
            run.carTurn = std::max(run.carTurn, -std::atan2(a.X * b.Y - a.Y * b.X, a.X * b.X + a.Y * b.Y));
        }
        // Under way, well short of the car's trigger (its near side at y = -3): the brake.
        if (run.brakeFrom < 0 && since > run.driveFrom + 20 && (player.GetPosition().Y > -12.0f || since > run.driveFrom + 90)) {
            run.brakeFrom = since;
            e2e::Finger(platform::SScriptStep::Move, StickX, StickY + 60);
        }
        if (run.brakeFrom > 0 && since > run.brakeFrom && run.reverseAgainAt < 0) {
            run.topBrake = std::max(run.topBrake, physics.m_brake);
            run.lowestSpeedBraking = std::min(run.lowestSpeedBraking, std::fabs(physics.m_CurrentSpeed));
            if (reversing) {
                run.reverseAgainAt = since;
                run.onwardFrom = since + 5;
            }
        }
        if (run.onwardFrom > 0 && since == run.onwardFrom)
            e2e::Finger(platform::SScriptStep::Move, StickX, StickY - 60);
        return since > 900;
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
    // The script's death names no enemy: the dead screen says why the level ended the lap, in
    // the level's words (its objective then).
    EXPECT_EQ("Free again. The lap is over.", run.deadLine);
    ASSERT_GT(run.restartFrom, 0) << "no restart from the checkpoint";
    EXPECT_TRUE(run.backInCar) << "the checkpoint did not put the player back in the car";
    EXPECT_TRUE(run.carModeOnlyAfterRestart);
    EXPECT_EQ(101, run.restartSpawnPoint) << "the checkpoint was not saved at the drive's spawn point";
    EXPECT_EQ(1, run.objectiveAfterRestart) << "the restart did not bring back the drive's objective";
    // The status line, which showed the lap's end before the death, shows the drive's objective
    // again from the first frame back, and keeps it.
    EXPECT_EQ(1, run.statusAfterRestart) << "the status line after the restart";
    EXPECT_EQ(1, run.statusLaterAfterRestart) << "the status line 20 frames after the restart";
    // Pulled back, the stick backed the car up from its standstill into the yard's near wall
    // (its inner face at y = -15), where it stayed, the stick still back (met at a slant, it
    // slides along it a little), the car on the yard's floor all the while (never on the wall's
    // top, 4 up).
    ASSERT_GT(run.reverseFrom, 0) << "the stick pulled back never backed the car up";
    EXPECT_GT(run.backedUp, 0.3f) << "the car did not back up";
    ASSERT_GT(run.wallAt, 0) << "the car never met the yard's wall";
    EXPECT_LT(run.carAtWall.Y, -15.0f + 4.0f) << "the car stopped short of the wall";
    EXPECT_GT(run.carAtWall.Y, -15.0f) << "the car went through the wall";
    EXPECT_NEAR(run.carAtWall.Y, run.carStillAtWall.Y, 0.1f) << "the car did not stay at the wall";
    EXPECT_LT((run.carStillAtWall - run.carAtWall).getLength(), 1.0f) << "the car ran on along the wall";
    EXPECT_LT(run.carHighestZ, 0.5f) << "the car climbed the wall";
    EXPECT_GT(run.carLowestZ, -0.5f) << "the car left the yard's floor";
    // Pushed forward, the stick drove the car up the track again; leaned right, it steered the
    // car right by a car's turn (not a hair's); pulled back with the car under way, it braked the
    // car to a standstill and, held, backed it up again.
    ASSERT_GT(run.driveFrom, 0);
    EXPECT_GT(run.carTurn, 0.12f) << "the steering barely turned the car";
    EXPECT_LT(run.carTurn, 1.5f);
    ASSERT_GT(run.brakeFrom, 0) << "the car never got under way from the wall";
    EXPECT_GT(run.topBrake, 50.0f);
    EXPECT_LT(run.lowestSpeedBraking, 0.5f);
    EXPECT_GT(run.reverseAgainAt, run.brakeFrom) << "the held brake never backed the car up";
    // Driven on from there, the car took its driver into the car's trigger, armed in the
    // checkpoint: the lap went on into the fall, with its objective.
    ASSERT_GT(run.flyAfterRestart, run.reverseAgainAt) << "the drive from the checkpoint never led on into the fall";
    EXPECT_EQ(2, run.objectiveAtFlyAfterRestart);
}

// Held by the catcher, a player who does not fight back is not held for ever: the objective shown
// as the catcher appears says how to get out (FIRE), the catcher grabs again after each unanswered
// hold, a blow each time, and the blows kill the player within a few holds; the restart puts the
// player back in the car at the checkpoint.
TEST_F(ProvingModesTest, APlayerHeldWhoDoesNotFightBackIsToldHowAndDiesOfTheHold)
{
    const STrackRun run = PlayLevel("proving04.lvc", [](STrackRun& r, CLevel& level, CGameObject& player, int frame) {
        r.fightBack = false;
        return TrackScript(r, level, player, frame);
    }, 3200);
    ASSERT_EQ(0, run.status) << run.out;
    ASSERT_GT(run.caughtAt, 0) << "the catcher never grabbed the player";
    EXPECT_LT(run.blockAt, 0) << "the player fought back";
    ASSERT_GT(run.diedHeldAt, run.caughtAt) << "the player held without fighting back never died";
    EXPECT_TRUE(run.heldToTheEnd);
    // Four holds at most (a hold, its release and the next grab take about 2.2 s).
    EXPECT_LT(run.diedHeldAt - run.caughtAt, 300) << "the hold lasted " << run.diedHeldAt - run.caughtAt << " frames";
    EXPECT_EQ("Step up to the figure, and if it grabs you, tap FIRE to fight back.", run.statusWhenCaught);
    // The blows name no dealer: the dead screen's plain words, the catcher's blows seen through
    // its camera until then.
    EXPECT_EQ("You were killed.", run.deadLine);
    ASSERT_GT(run.restartFrom, 0) << "no restart from the checkpoint";
    EXPECT_TRUE(run.backInCar);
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

// The track as a new player plays it: the walk stick pushed forward once and held. The finger
// stays down from the mech into the car and from the car into the fall: each vehicle takes the
// stick as the finger holds it, so the car drives off and the fall is steered without the finger
// lifted and pressed again. Held all through the fall, it carries the fall far past the landing,
// through the bike's trigger (which watches only once the bike rides) down to the floor, within
// the catcher's reach. The bike still comes, on the landing, and rides on into its trigger, the
// whole way (nothing pulls the player off it), where the catcher's step begins: only then does the
// catcher grab the player.
struct SRiderRun : e2e::SLevelRun
{
    int mode = 0;                 // 1 on foot or in the mech, 2 the car, 3 the fall, 4 the bike
    int touches = 0;              // the fingers put down on the stick
    bool lifted = false;          // the finger lifted
    int carFrom = -1;
    vector3df carStart;
    int carMovedAt = -1;          // the first frame the car stood 0.5 off where it was taken
    int flyFrom = -1;
    int flySteeredAt = -1;        // the first frame of the fall the stick steered it
    vector3df lastInFlight;       // where the fall was on its last frame
    int bikeFrom = -1;
    vector3df bikeStart;
    int objectiveOnBike = -2;
    bool onFootBeforeBike = false;  // the player on foot after the fall, the bike not come
    int bikeEndedAt = -1;
    vector3df bikeEnd;
    bool onFootAfterBike = false;
    int objectiveAfterBike = -2;
    float bikeLongestStep = 0.0f;  // the longest way the rider went in one frame
    vector3df lastOnBike;
    int caughtAt = -1;             // the first frame the catcher held the player
    int objectiveWhenCaught = -2;
    // The car left for the fall: where it stood a second into the fall and how far it went in
    // the three seconds after.
    vector3df carInFall;
    float carMovedAfterLeft = -1.0f;
};

class ProvingTrackByHandTest : public e2e::CLevelRunTest<SRiderRun>
{
protected:
    // How far left (negative) or right the held finger leans once the car is taken, in pixels.
    static int& Steer()
    {
        static int steer = 0;
        return steer;
    }

    static bool Script(SRiderRun& run, CLevel& level, CGameObject& player, int frame)
    {
        auto* onFoot = dynamic_cast<PlayerComponent*>(player.GetComponent(PlayerComponent::TYPE));
        auto* car = dynamic_cast<CPlayerCarComponent*>(player.GetComponent(CPlayerCarComponent::TYPE));
        auto* fly = dynamic_cast<CPlayerControlledFlyComponent*>(player.GetComponent(CPlayerControlledFlyComponent::TYPE));
        auto* bike = dynamic_cast<CPlayerBikeComponent*>(player.GetComponent(CPlayerBikeComponent::TYPE));
        if (onFoot == nullptr || car == nullptr || fly == nullptr || bike == nullptr)
            return true;
        if (frame == 1)
            platform::SetAccelerometerForces(0.0, 0.0, 0.0);  // the device held level
        const int mode = fly->IsEnabled() ? 3 : bike->IsEnabled() ? 4 : car->IsEnabled() ? 2 : 1;
        // Pushed once, held through the mech, the car and the whole fall; lifted on the bike,
        // which rides by itself.
        PushStick(frame, 20);
        if (frame == 20)
            ++run.touches;
        if (!run.lifted && mode == 4) {
            ReleaseStick();
            run.lifted = true;
        }
        if (mode == 2) {
            CGameObject* carObject = car->GetCarObject();
            if (run.carFrom < 0 && carObject != nullptr) {
                run.carFrom = frame;
                run.carStart = carObject->GetPosition();
                if (Steer() != 0)
                    e2e::Finger(platform::SScriptStep::Move, StickX + Steer(), StickY - 60);
            }
            if (run.carMovedAt < 0 && carObject != nullptr &&
                carObject->GetPosition().getDistanceFromSQ(run.carStart) > 0.25f)
                run.carMovedAt = frame;
        }
        if (run.flyFrom > 0) {
            CGameObject* carObject = level.FindObjectInRooms(CarId);
            if (carObject != nullptr && frame == run.flyFrom + 30)
                run.carInFall = carObject->GetPosition();
            if (carObject != nullptr && frame == run.flyFrom + 120)
                run.carMovedAfterLeft = (carObject->GetPosition() - run.carInFall).getLength();
        }
        if (mode == 3) {
            if (run.flyFrom < 0)
                run.flyFrom = frame;
            if (run.flySteeredAt < 0 && fly->m_steerVelocity.getLengthSQ() > 0.0f)
                run.flySteeredAt = frame;
            run.lastInFlight = player.GetPosition();
        }
        if (run.flyFrom > 0 && run.bikeFrom < 0 && mode == 1)
            run.onFootBeforeBike = true;
        if (mode == 4 && run.bikeFrom < 0) {
            run.bikeFrom = frame;
            run.bikeStart = player.GetPosition();
            run.objectiveOnBike = TrackObjective(level);
        }
        if (mode == 4) {
            if (run.bikeFrom != frame)
                run.bikeLongestStep = std::max(run.bikeLongestStep, (player.GetPosition() - run.lastOnBike).getLength());
            run.lastOnBike = player.GetPosition();
        }
        auto* caught = player.GetComponent(CPlayerCaughtComponent::TYPE);
        if (run.caughtAt < 0 && caught != nullptr && caught->IsEnabled()) {
            run.caughtAt = frame;
            run.objectiveWhenCaught = TrackObjective(level);
        }
        if (run.bikeFrom > 0 && run.bikeEndedAt < 0 && mode != 4) {
            // Where the ride took the player (a pull off the bike takes it further).
            if ((player.GetPosition() - run.lastOnBike).getLength() > 1.0f)
                run.bikeLongestStep = std::max(run.bikeLongestStep, (player.GetPosition() - run.lastOnBike).getLength());
            run.bikeEndedAt = frame;
            run.bikeEnd = player.GetPosition();
            run.onFootAfterBike = onFoot->IsEnabled();
            run.objectiveAfterBike = TrackObjective(level);
        }
        run.mode = mode;
        // On foot after the bike, a step up the yard: the catcher's grab.
        if (run.bikeEndedAt > 0)
            PushStick(frame, run.bikeEndedAt + 5);
        if (run.caughtAt == frame)
            ReleaseStick();
        return (run.bikeEndedAt > 0 && (run.caughtAt > 0 || frame > run.bikeEndedAt + 90)) || run.onFootBeforeBike ||
               frame > 900;
    }
};

TEST_F(ProvingTrackByHandTest, AFingerHeldAcrossTheVehiclesSteersEachAndTheFallStillGetsTheBike)
{
    const SRiderRun run = PlayLevel("proving04.lvc", &Script);
    ASSERT_EQ(0, run.status) << run.out;
    // The script finds every trigger it switches.
    EXPECT_EQ(std::string::npos, run.out.find("Warning: ")) << run.out;
    EXPECT_EQ(1, run.touches);
    // The finger held from the mech drove the car off within a second of the switch.
    ASSERT_GT(run.carFrom, 0) << "the mech never reached the car";
    ASSERT_GT(run.carMovedAt, 0) << "the finger held from the mech did not drive the car";
    EXPECT_LE(run.carMovedAt - run.carFrom, 30);
    ASSERT_GT(run.flyFrom, 0) << "the fall never began";
    // The finger held from the car steered the fall from its first frames.
    ASSERT_GT(run.flySteeredAt, 0) << "the finger held from the car did not steer the fall";
    EXPECT_LE(run.flySteeredAt - run.flyFrom, 2);
    // The fall came down far past the landing (painted 5 x 5 about y = 1), through the bike's
    // trigger (y 10 to 12, 4 high) to the floor: the trigger, not yet watching, did not end it
    // in mid-air.
    EXPECT_GT(run.lastInFlight.Y, 10.0f);
    EXPECT_LT(run.lastInFlight.Z, 1.5f) << "the fall ended in mid-air";
    EXPECT_FALSE(run.onFootBeforeBike) << "the fall ended on foot, and the bike never came";
    ASSERT_GT(run.bikeFrom, 0) << "the bike never came";
    EXPECT_LT(Flat(run.bikeStart, 4.0f, 1.0f), 2.5f) << "the bike did not start on the landing";
    EXPECT_EQ(3, run.objectiveOnBike);
    ASSERT_GT(run.bikeEndedAt, 0) << "the bike never reached its trigger";
    EXPECT_GT(run.bikeEnd.Y, 9.0f);
    EXPECT_TRUE(run.onFootAfterBike);
    EXPECT_EQ(4, run.objectiveAfterBike);
    // The stages in their order: the bike ridden its whole way, a frame's ride at a time, and the
    // catcher's grab only in the catcher's step.
    EXPECT_LT(run.bikeLongestStep, 1.0f) << "the player was pulled off the bike";
    EXPECT_GT(run.bikeEndedAt - run.bikeFrom, 60) << "the bike's ride was cut short";
    ASSERT_GT(run.caughtAt, 0) << "the catcher never grabbed the player";
    EXPECT_GE(run.caughtAt, run.bikeEndedAt);
    EXPECT_EQ(4, run.objectiveWhenCaught) << "the catcher grabbed the player before its step";
}

// The same finger leaning left, then right, from the car on: the car steered off its line, left
// for the fall, stands where it was left (its brake on, nobody at its pedals); the fall, steered
// the same way all along, comes down wherever it went (over the yard's wall to the left) and
// is set down on the landing, where the bike comes.
TEST_F(ProvingTrackByHandTest, ACarLeftSteeredStandsAndAFallSteeredAnywhereGetsTheBike)
{
    for (int steer : {-30, 30}) {
        SCOPED_TRACE(steer < 0 ? "leaning left" : "leaning right");
        Steer() = steer;
        const SRiderRun run = PlayLevel("proving04.lvc", &Script);
        Steer() = 0;
        [&] {
            ASSERT_EQ(0, run.status) << run.out;
            ASSERT_GT(run.flyFrom, 0) << "the fall never began";
            EXPECT_GE(run.carMovedAfterLeft, 0.0f) << "the run ended before the car was looked at again";
            EXPECT_LT(run.carMovedAfterLeft, 0.5f) << "the car left behind drove on by itself";
            ASSERT_GT(run.bikeFrom, 0) << "the bike never came (the fall last at " << run.lastInFlight.X << ", "
                                       << run.lastInFlight.Y << ", " << run.lastInFlight.Z << ")";
            EXPECT_LT(Flat(run.bikeStart, 4.0f, 1.0f), 2.5f) << "the bike did not start on the landing";
        }();
        TearDown();
        SetUp();
    }
}

} // namespace

// Every component class of the factory at work in the proving levels: at the end of the test
// program, the records that the five proving levels' runs kept (KeepComponentRecord) together
// hold every class of the factory but the ones only a match runs (a match run shows those), and
// none of the match's; the classes no level ran are named. The proving share runs every
// Proving case in one process: there each level's record must be there. A run of some of the
// cases only (a filter of its own) checks the union when every level's record is there anyway,
// and otherwise says which levels it lacks.

namespace {

// True when the program ran every case of the suites whose names start "Proving" (and there
// are some): the proving share, not a filter that picks some of them.
bool EveryProvingCaseRan()
{
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    int cases = 0;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        if (std::string(suite.name()).rfind("Proving", 0) != 0)
            continue;
        for (int j = 0; j < suite.total_test_count(); ++j) {
            if (!suite.GetTestInfo(j)->should_run())
                return false;
            ++cases;
        }
    }
    return cases > 0;
}

bool IsMatchOnly(const std::string& name)
{
    for (const char* only : e2e::MatchOnlyComponentClasses)
        if (name == only)
            return true;
    return false;
}

class CProvingComponentsCheck : public ::testing::Environment
{
public:
    void TearDown() override
    {
        const auto& kept = e2e::KeptComponentRecords();
        std::vector<std::string> lacking;
        std::bitset<128> updated;
        for (const char* level : e2e::ProvingLevelRecords) {
            const auto at = kept.find(level);
            if (at == kept.end())
                lacking.push_back(level);
            else
                updated |= at->second;
        }
        if (!lacking.empty()) {
            std::string names;
            for (const std::string& level : lacking)
                names += " " + level;
            if (EveryProvingCaseRan())
                ADD_FAILURE() << "the proving share ran, but these levels' runs kept no record of the component "
                                 "classes they met (each stopped before it wrote one, or keeps it under another "
                                 "name):"
                              << names;
            else if (lacking.size() < std::size(e2e::ProvingLevelRecords))
                std::printf("the component classes of the proving levels together are not checked: no record of%s\n",
                            names.c_str());
            return;
        }
        std::string missed, matchRan;
        int classes = 0, ran = 0;
        for (int type : CComponentFactory::GetComponentTypes()) {
            const std::string name = CComponentFactory::GetComponentClassName(type);
            const bool met = type < int(updated.size()) && updated.test(std::size_t(type));
            if (IsMatchOnly(name)) {
                if (met)
                    matchRan += " " + name;
                continue;
            }
            ++classes;
            ran += met ? 1 : 0;
            if (!met)
                missed += " " + std::to_string(type) + " " + name;
        }
        std::printf("component classes of the factory that the proving levels ran: %d of %d (and the %zu only a "
                    "match runs)\n",
                    ran, classes, std::size(e2e::MatchOnlyComponentClasses));
        EXPECT_TRUE(missed.empty()) << "no proving level ran an update of:" << missed;
        EXPECT_TRUE(matchRan.empty()) << "classes held to run in a match only ran in a proving level:" << matchRan;
    }
};

const ::testing::Environment* const ProvingComponentsCheck =
    ::testing::AddGlobalTestEnvironment(new CProvingComponentsCheck);

} // namespace

