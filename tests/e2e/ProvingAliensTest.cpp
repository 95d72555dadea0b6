// The pit ("data/levels/proving03.txt"), headless on the real program: started from the main
// menu by its file name and played by touch. On entry the pit's music starts and the waves'
// objective is set. The player first fires at the boss, asleep and proof against its guns until
// its entrance. The spawn manager sends its two waves of drones, one after the other; the
// finger on FIRE turns the player onto each and shoots it down, a kill of the pistol. Then
// the boss's entrance plays (the camera swept from behind the player to the boss, the controls
// off), and the boss, woken by it, taunts, lifts a crate by its tentacle and throws it at the
// player, sends its shockwave, and is shot down through its death. Then the alien commander,
// hidden from the start, shows where the boss stood: it throws a crate at the player by its
// tentacle, sends a fire trail that strikes the player, leaps between its jump points down to
// the player, strikes and pushes it, shoots its repelling blasts at it and steps aside cloaked;
// the player turns onto it and, once it has seen all that, shoots it down. The run records
// which component classes it met. A second run, as long, gives the same frames and saves; a
// damaged level file is reported and the menus come back.
#include "engine/scene/ICameraSceneNode.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAlienCommanderAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/ai/CFireTrailAIComponent.h"
#include "game/ai/CTentacleAIComponent.h"
#include "game/ai/CThrowMotionComponent.h"
#include "game/app/CStrings.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CCinematicComponent.h"
#include "game/level/CGameCamera.h"
#include "game/level/CGmObjPool.h"
#include "game/objects/CSpawnManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/ObjectEvents.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/ProvingSupport.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/ProvingAliens.h"
#include "tools/sampledata/lib/ProvingEnemies.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using vantry::core::vector3df;

// The program frames a run of the pit may take: it ends about 1200 frames in, 45 frames after
// the commander is down.
constexpr int PitFrames = 3000;

// The drones of the two waves: the spawn manager numbers them by wave (hundreds) and location.
constexpr int WaveDroneIds[2] = {9999, 10100};
// The crate placed hidden beside the commander, shown with it.
constexpr int CommanderCrateId = 3034;

// What the event bus hands out that the run watches: the blasts the boss sends (its shockwave)
// and the deaths of targets by their instance ids, those delivered since the script last took
// them.
struct SPitEvents : IEventRecv
{
    std::vector<EvGrenadeExplode> bossBlasts;
    std::vector<int> deaths;
    void onEvent(const IEvent* event, const EventManager*) override
    {
        if (event->m_type == EvObjectId::TARGET_DEAD)
            deaths.push_back(static_cast<const EvObjectId*>(event)->m_instanceId);
        if (event->m_type != EvGrenadeExplode::TYPE)
            return;
        const auto* blast = static_cast<const EvGrenadeExplode*>(event);
        if (blast->m_source != nullptr && blast->m_source->GetID() == sampledata::AlienBossId)
            bossBlasts.push_back(*blast);
    }
};

struct SAliensRun : e2e::SLevelRun
{
    // The waves.
    CGameObject* waveDrones[2] = {nullptr, nullptr};  // each wave's drone, once spawned
    int waveDroneSeenAt[2] = {-1, -1};   // the frame each wave's drone first showed
    int waveDroneDownAt[2] = {-1, -1};   // and the frame it went down
    bool waveDroneDeathSeen[2] = {false, false};   // its death announced as it went down
    bool waveDroneBackInPool[2] = {false, false};  // and it handed back to its pool by it
    int pistolKills = -1;                // the player's kills by the pistol so far
    bool waveDroneKilledByPistol[2] = {false, false};  // one more of them as it went down
    // The objectives: the waves' from the start until both drones are down, then the boss's.
    int wavesObjectiveFrom = -1, wavesObjectiveTo = -1;
    int bossObjectiveAt = -1;
    // The pit's own music, started by its script.
    std::string musicAtStart;
    bool musicPlaying = false;
    int highestWave = -1;
    bool spawningEnded = false;          // the manager's object off, its waves run
    bool droneAttacked = false;          // a drone attacked with the player its target
    bool droneHitPlayer = false;         // a loss of a drone's shot (AlienDroneShotDamage)
    // The boss guarded by its phase 1 at the start.
    int roundsBeforeGuard = -1;
    bool bossPhaseOneAtStart = false;
    int shotsAtGuardedBoss = 0;
    float bossHealthAfterGuard = -1.0f;
    bool bossPhaseOneAfterScene = true;
    // The entrance.
    int cinematicFrom = -1, cinematicTo = -1;  // the frames the cutscene ran
    bool bossOffBeforeScene = false;     // the boss's mind was off until the scene
    bool bossOnAfterScene = false;       // and on once it had played
    vector3df cameraAtStart, cameraAtEnd;  // the camera along the sweep
    bool bossObjective = false;
    // The boss.
    bool bossAlerted = false;            // its senses alerted on the player
    bool bossTaunted = false;
    bool tentacleGrown = false;          // a tentacle with its segments reached a crate
    float tentacleLongest = 0.0f;
    int tentacleSegments = 0;
    bool crateRose = false;              // a crate lifted over its place
    bool crateFlew = false;              // thrown at the player
    bool crateHitPlayer = false;         // a loss of the crate's damage
    bool shockwaveHitPlayer = false;     // a loss of the shockwave's
    SPitEvents events;                   // watched from the first frame on
    bool eventsWatched = false;
    int shockwaves = 0;                  // the boss's shockwaves that landed
    float shockwaveDue = -1.0f;          // the first one's: its damage at the player's distance
    float shockwaveLoss = -1.0f;         // the player's loss in the frame it landed
    float bossLossInShockwave = -1.0f;   // and the boss's own
    std::vector<float> bossLosses;       // the player's losses while the boss fought
    float lastHealth = -1.0f;
    float bossLastHealth = -1.0f;
    bool bossDown = false;
    bool bossDeathState = false;         // its states set in "Death"
    int bossCorpseAt = -1;               // its health through its death
    int bossSunkAt = -1;                 // its body a metre under the floor
    float bossLowestZ = 1000.0f;         // its body, sinking in the death clip
    bool clearObjective = false;
    bool playerDead = false;
    int bossDownAt = -1;
    float bossWalked = 0.0f;             // the farthest it went from where it woke
    bool tentacleLeftAfterDeath = true;  // a tentacle (or its segments) still out after it
    // The commander.
    bool commanderObjective = false;
    bool commanderStirredEarly = false;  // alerted or out of "Idle" before it was shown
    bool commanderInViewEarly = false;   // it or its crate enabled or drawn before its objective
    int commanderShownAt = -1;
    bool commanderAlerted = false;       // its senses alerted on the player
    bool commanderRepelled = false;      // in its "Repel" state
    bool repelHitPlayer = false;         // a loss of the repelling shot's
    CGameObject* trail = nullptr;        // the fire trail's head it sent
    int trailSentAt = -1;                // the frame it sent it
    bool trailOnPlayer = false;          // alerted about the player, running to it
    float trailStartDistance = 0.0f;     // from the player where it set off
    bool trailHitPlayer = false;         // a loss of the trail's strike
    bool commanderThrew = false;         // in its "ThrowObj" state
    bool commanderTentacle = false;      // its own tentacle out to the crate it lifted
    bool commanderCrateHitPlayer = false;  // a loss of a crate's damage once the boss was down
    std::vector<vector3df> leaps;        // the jump points it leapt to, in order
    bool leapInFlight = false;           // in its "Jump" state, bound for the last of them
    float leapTop = 0.0f;                // the highest it flew over the floor
    bool landedOnPoints = true;          // standing on each jump point as it landed
    bool commanderStruck = false;        // in its "SimpleMelee" state
    vector3df playerBeforeBlow;          // where the player stood as it began
    float pushedBy = 0.0f;               // the farthest the player was moved in a blow
    bool blowHurtPlayer = false;         // a loss of its blow's damage
    bool cloakFadedOut = false;          // its cloak fading in and out around the frame it
    int cloakedAt = -1;                  // was whole
    bool untargetableCloaked = false;    // and it could not be aimed at then
    bool cloakFadedIn = false;
    int uncloakedAt = -1;                // the frame it showed again
    bool targetableUncloaked = false;
    int commanderDownAt = -1;
    bool commanderDeathState = false;
    int commanderCorpseAt = -1;
    float commanderLowestZ = 1000.0f;
    e2e::SRoomFight fight;
    e2e::SRoomFight look;                // the finger that turns the player onto the boss
};

CStatesSetComponent* StatesOf(CGameObject& object)
{
    return dynamic_cast<CStatesSetComponent*>(object.GetComponent(CStatesSetComponent::TYPE));
}

bool InState(CGameObject& boss, const CAlienBossAIComponent& brain, int state)
{
    const CStatesSetComponent* states = StatesOf(boss);
    return states != nullptr && brain.GetStateIndex(state) >= 0 &&
           states->GetCurrentStateIdxOnSlot(0) == brain.GetStateIndex(state);
}

bool ObjectiveIs(const CLevel& level, const char* name)
{
    const CStrings* texts = Application::HasInstance() ? Application::GetInstance()->m_levelStrings : nullptr;
    return texts != nullptr && level.m_objectiveStringId == texts->GetStringIdFromName(name);
}

class ProvingAliensTest : public e2e::CLevelRunTest<SAliensRun>
{
protected:
    // One frame of a turn onto `target` by a finger dragged across the screen's upper middle
    // (the drag-to-look area), lifted once the player faces it within 3 degrees.
    static void TurnStep(CGameObject& player, e2e::SRoomFight& look, CGameObject& target)
    {
        constexpr int LookX = 600, LookY = 200;
        float error = e2e::YawTowards(player.GetPosition(), target.GetPosition()) - player.GetRotation().Z;
        while (error > 180.0f)
            error -= 360.0f;
        while (error < -180.0f)
            error += 360.0f;
        if (std::fabs(error) < 3.0f) {
            e2e::EndFight(look);
            return;
        }
        if (!look.down) {
            look.x = LookX;
            look.y = LookY;
            e2e::Finger(platform::SScriptStep::Touch, look.x, look.y);
            look.down = true;
            return;
        }
        const int step = std::max(-12, std::min(12, int(-error)));
        if (look.x + step < LookX - 150 || look.x + step > LookX + 150) {
            e2e::EndFight(look);
            return;
        }
        look.x += step;
        e2e::Finger(platform::SScriptStep::Move, look.x, look.y);
    }

    // The kills the player has made with the pistol, as the level's achievements count them.
    static int PistolKills()
    {
        const CGameTrophy* trophy = CGameTrophy::Singleton;
        if (trophy == nullptr)
            return -1;
        const auto kills = trophy->m_killsByWeapon.find(sampledata::MissionPistol);
        return kills != trophy->m_killsByWeapon.end() ? kills->second : 0;
    }

    // The waves: each drone, once shown, is shot down by the finger on FIRE.
    static void WavesStep(SAliensRun& run, CLevel& level, CGameObject& player, int frame)
    {
        if (CGameObject* manager = level.FindObjectInRooms(3010)) {
            if (auto* spawns = dynamic_cast<CSpawnManager*>(manager->GetComponent(CSpawnManager::TYPE))) {
                run.highestWave = std::max(run.highestWave, spawns->GetCurrentWave());
                run.spawningEnded = run.spawningEnded || (spawns->IsEnded() && !manager->IsEnabled());
            }
        }
        for (int w = 0; w < 2; ++w) {
            // The pooled drone is kept from the frame it shows: once down it goes back to its
            // pool under another id.
            if (run.waveDrones[w] == nullptr)
                run.waveDrones[w] = level.FindObject(WaveDroneIds[w]);
            CGameObject* drone = run.waveDrones[w];
            if (drone == nullptr || run.waveDroneDownAt[w] >= 0)
                continue;
            // Down: dead, or already handed back to its pool (disabled once it was shown).
            if (run.waveDroneSeenAt[w] >= 0 && (drone->IsDead() || drone->GetHealth() <= 0.0f || !drone->IsEnabled())) {
                run.waveDroneDownAt[w] = frame;
                run.waveDroneKilledByPistol[w] = PistolKills() == run.pistolKills + 1;
                run.waveDroneBackInPool[w] = drone->m_pool != nullptr && !drone->m_inUse;
                e2e::EndFight(run.fight);
                continue;
            }
            if (!drone->IsEnabled() || !drone->IsVisible())
                continue;
            if (run.waveDroneSeenAt[w] < 0) {
                run.waveDroneSeenAt[w] = frame;
                if (w == 0)
                    ShotThenTap("pit-wave.png", -1, -1);
            }
            auto* ai = dynamic_cast<CDroneAIComponent*>(drone->GetComponent(CDroneAIComponent::TYPE));
            if (ai != nullptr && ai->GetState() == CDroneAIComponent::STATE_ATTACK && ai->GetTarget() == &player)
                run.droneAttacked = true;
            run.pistolKills = PistolKills();
            e2e::AimAndFireStep(level, player, frame, run.fight, *drone, 0.6f);
            return;
        }
    }

    // Before the first drone shows: the player, landed, turns onto the boss (its mind off, its
    // phase 1 on) and fires at it. True while that goes on.
    static bool GuardedBossStep(SAliensRun& run, CLevel& level, CGameObject& player, int frame, CGameObject& boss,
                                const CAlienBossAIComponent& brain)
    {
        CWeaponManager* weapons = CWeaponManager::GetInstance();
        CWeaponComponent* pistol = weapons != nullptr ? weapons->GetCurrentWeapon() : nullptr;
        if (pistol == nullptr || brain.IsAIEnabled() || frame > 40)
            return false;
        if (run.roundsBeforeGuard < 0) {
            run.roundsBeforeGuard = pistol->GetClipAmmo(0);
            run.bossPhaseOneAtStart = (brain.GetInvulnerableBits() & 1u) != 0;
        }
        e2e::AimAndFireStep(level, player, frame, run.fight, boss, 0.6f);
        if (frame == 40) {
            e2e::EndFight(run.fight);
            run.shotsAtGuardedBoss = run.roundsBeforeGuard - pistol->GetClipAmmo(0);
            run.bossHealthAfterGuard = boss.GetHealth();
        }
        return true;
    }

    static bool PitScript(SAliensRun& run, CLevel& level, CGameObject& player, int frame)
    {
        if (frame == 1) {
            run.musicAtStart = level.m_musicName;
            if (AuvoSoundManager* sounds = AuvoSoundManager::Singleton)
                run.musicPlaying = sounds->IsPlaying(sounds->GetSoundIdFromName(level.m_musicName.c_str()));
        }
        if (!run.eventsWatched && GlobalEventManager::Singleton != nullptr) {
            GlobalEventManager::Singleton->attach(EvGrenadeExplode::TYPE, &run.events);
            GlobalEventManager::Singleton->attach(EvObjectId::TARGET_DEAD, &run.events);
            run.eventsWatched = true;
        }
        for (int id : run.events.deaths)
            for (int w = 0; w < 2; ++w)
                run.waveDroneDeathSeen[w] = run.waveDroneDeathSeen[w] || id == WaveDroneIds[w];
        run.events.deaths.clear();
        if (ObjectiveIs(level, "STR_PROVING03_OBJ_WAVES")) {
            if (run.wavesObjectiveFrom < 0)
                run.wavesObjectiveFrom = frame;
            run.wavesObjectiveTo = frame;
        }
        if (run.bossObjectiveAt < 0 && ObjectiveIs(level, "STR_PROVING03_OBJ_BOSS"))
            run.bossObjectiveAt = frame;
        WatchFireTrail(run, level, player, frame);
        WatchHiddenCommander(run, level);
        CGameObject* boss = level.FindObjectInRooms(sampledata::AlienBossId);
        CGameObject* scene = level.FindObjectInRooms(sampledata::AlienCinematicId);
        if (boss == nullptr || scene == nullptr)
            return true;
        auto* brain = dynamic_cast<CAlienBossAIComponent*>(boss->GetComponent(CAlienBossAIComponent::TYPE));
        auto* cinematic = dynamic_cast<CCinematicComponent*>(scene->GetComponent(CCinematicComponent::TYPE));
        auto* health = dynamic_cast<CHealthComponent*>(player.GetComponent(CHealthComponent::TYPE));
        if (brain == nullptr || cinematic == nullptr || health == nullptr)
            return true;
        run.playerDead = run.playerDead || player.IsDead();
        // The player's losses: a drone's shot before the boss wakes, the crate's or the
        // shockwave's after.
        const float loss = run.lastHealth - health->GetHealth();
        if (run.lastHealth >= 0.0f && loss > 0.5f && !run.bossDown) {
            if (!brain->IsAIEnabled() && std::fabs(std::remainder(loss, sampledata::AlienDroneShotDamage)) < 0.5f)
                run.droneHitPlayer = true;
            if (brain->IsAIEnabled())
                run.bossLosses.push_back(loss);
        }
        // The shockwaves the boss sent that landed in this frame: the player's loss in it, against
        // what the blast's falloff takes at the player's distance from where the boss sent it.
        for (const EvGrenadeExplode& blast : run.events.bossBlasts) {
            if (run.shockwaves++ > 0)
                continue;
            const float away = blast.m_centre.getDistanceFrom(player.GetPosition());
            run.shockwaveDue = float(sampledata::AlienBossShockwaveDamage) *
                               std::max(0.0f, 1.0f - away / float(sampledata::AlienBossShockwaveRadius));
            run.shockwaveLoss = loss;
            run.bossLossInShockwave = run.bossLastHealth - boss->GetHealth();
            run.shockwaveHitPlayer = run.shockwaveDue > 0.5f && std::fabs(loss - run.shockwaveDue) < 0.05f;
        }
        run.events.bossBlasts.clear();
        run.bossLastHealth = boss->GetHealth();
        run.lastHealth = health->GetHealth();

        const bool bossAwake = brain->IsAIEnabled();
        // The boss sees the player as the level starts and taunts, before the fight's script
        // puts its mind off for the waves.
        if (auto* senses = dynamic_cast<CAwarenessComponent*>(boss->GetComponent(CAwarenessComponent::TYPE)))
            run.bossAlerted = run.bossAlerted || (senses->IsAlerted() && senses->GetTrackedTarget() == &player);
        run.bossTaunted = run.bossTaunted || InState(*boss, *brain, CAlienBossAIComponent::S_TAUNT);
        if (cinematic->GetTime() >= 0) {
            if (run.cinematicFrom < 0) {
                run.cinematicFrom = frame;
                run.bossOffBeforeScene = !bossAwake;
                e2e::EndFight(run.fight);
            }
            run.cinematicTo = frame;
            if (level.GetCamera() != nullptr && level.GetCamera()->GetCamera() != nullptr) {
                const vector3df eye = level.GetCamera()->GetCamera()->getAbsolutePosition();
                if (frame == run.cinematicFrom + 1)
                    run.cameraAtStart = eye;
                run.cameraAtEnd = eye;
            }
            if (frame == run.cinematicFrom + 30)
                ShotThenTap("pit-entrance.png", -1, -1);
            return false;
        }
        if (run.cinematicFrom < 0) {
            if (run.waveDroneSeenAt[0] < 0 && GuardedBossStep(run, level, player, frame, *boss, *brain))
                return false;
            WavesStep(run, level, player, frame);
            return frame > 900;
        }
        run.bossOnAfterScene = run.bossOnAfterScene || bossAwake;
        if (!run.bossDown) {
            const vantry::core::vector3df from(10.0f, 9.0f, 0.0f), at = boss->GetPosition();
            run.bossWalked = std::max(run.bossWalked, vantry::core::vector3df(at.X - from.X, at.Y - from.Y, 0.0f).getLength());
        }
        if (frame == run.cinematicTo + 2)
            run.bossPhaseOneAfterScene = (brain->GetInvulnerableBits() & 1u) != 0;
        run.bossObjective = run.bossObjective || ObjectiveIs(level, "STR_PROVING03_OBJ_BOSS");

        // The boss's fight, watched.
        if (CGameObject* tentacle = brain->GetTentacle()) {
            if (auto* arm = dynamic_cast<CTentacleAIComponent*>(tentacle->GetComponent(CTentacleAIComponent::TYPE))) {
                run.tentacleLongest = std::max(run.tentacleLongest, arm->GetLength());
                run.tentacleSegments = std::max(run.tentacleSegments, int(arm->GetParts().size()));
                if (arm->ReachedDestination() && arm->GetLength() > 1.0f) {
                    if (!run.tentacleGrown)
                        ShotThenTap("pit-tentacle.png", -1, -1);
                    run.tentacleGrown = true;
                }
            }
        }
        for (int id : {3031, 3032, 3033}) {
            CGameObject* crate = level.FindObjectInRooms(id);
            auto* flight = crate ? dynamic_cast<CThrowMotionComponent*>(crate->GetComponent(CThrowMotionComponent::TYPE)) : nullptr;
            if (flight == nullptr)
                continue;
            run.crateRose = run.crateRose || crate->GetPosition().Z > 0.9f;
            run.crateFlew = run.crateFlew || flight->GetThrowPhase() == IThrownObjectMotion::PHASE_FLYING;
        }
        if (run.bossDown && run.lastHealth >= 0.0f && loss > 0.5f &&
            std::fabs(std::remainder(loss, sampledata::AlienRepelDamage)) < 0.5f)
            run.repelHitPlayer = true;
        // The commander's other blows: a crate it threw, its trail's strike, its simple melee.
        if (run.commanderShownAt >= 0 && run.lastHealth >= 0.0f) {
            run.commanderCrateHitPlayer = run.commanderCrateHitPlayer || std::fabs(loss - float(sampledata::AlienCrateDamage)) < 0.5f;
            // The trail's strike: its damage, as its head has just finished its run.
            const auto* fire = run.trail ? dynamic_cast<const CFireTrailAIComponent*>(run.trail->GetComponent(CFireTrailAIComponent::TYPE)) : nullptr;
            run.trailHitPlayer = run.trailHitPlayer ||
                                 (fire != nullptr && fire->GetState() == CFireTrailAIComponent::STATE_FINISHED &&
                                  std::fabs(loss - float(sampledata::ProvingFireTrailDamage)) < 0.5f);
            run.blowHurtPlayer = run.blowHurtPlayer ||
                                 (run.commanderStruck && std::fabs(loss - float(sampledata::AlienCommanderBlowDamage)) < 0.5f);
        }
        for (float l : run.bossLosses)
            run.crateHitPlayer = run.crateHitPlayer || std::fabs(l - float(sampledata::AlienCrateDamage)) < 0.5f;

        // The player turns onto the boss and, once its throw and its shockwave have hurt it,
        // shoots it down.
        if (!run.bossDown) {
            if (boss->IsDead() || boss->GetHealth() <= 0.0f) {
                run.bossDown = true;
                run.bossDownAt = frame;
                e2e::EndFight(run.fight);
                e2e::EndFight(run.look);
            } else if (run.crateHitPlayer && run.shockwaveHitPlayer) {
                e2e::EndFight(run.look);
                e2e::AimAndFireStep(level, player, frame, run.fight, *boss, 0.6f);
            } else {
                TurnStep(player, run.look, *boss);
            }
            return frame > run.cinematicTo + 1500;
        }
        run.bossDeathState = run.bossDeathState || InState(*boss, *brain, CAlienBossAIComponent::S_DEATH);
        if (auto* bossHealth = dynamic_cast<CHealthComponent*>(boss->GetComponent(CHealthComponent::TYPE)))
            if (bossHealth->IsCorpse() && run.bossCorpseAt < 0)
                run.bossCorpseAt = frame;
        if (vantry::scene::ISceneNode* body = GetColladaNodeFromVisualScene("bossBody", boss->GetSceneNode()))
            run.bossLowestZ = std::min(run.bossLowestZ, body->getAbsolutePosition().Z);
        if (run.bossSunkAt < 0 && run.bossLowestZ < -1.0f)
            run.bossSunkAt = frame;
        // The throw the death cut short: its tentacle gone with it, none of its segments left
        // out of their pool (but those of a tentacle the commander, shown by then, has out).
        if (frame == run.bossDownAt + 30) {
            const CGmObjPool* segments = level.GetPoolForTemplateID(sampledata::AlienTentacleSegmentTemplate);
            run.tentacleLeftAfterDeath = brain->GetTentacle() != nullptr || segments == nullptr ||
                                         segments->Used() != CommanderTentacleSegments(level);
        }
        if (frame == run.bossDownAt + 8)
            ShotThenTap("pit-boss-death.png", -1, -1);
        run.clearObjective = run.clearObjective || ObjectiveIs(level, "STR_PROVING03_OBJ_CLEAR");
        return CommanderStep(run, level, player, frame);
    }

    // The segments of the commander's tentacle, if a throw of its own has one out.
    static unsigned CommanderTentacleSegments(CLevel& level)
    {
        CGameObject* commander = level.FindObjectInRooms(sampledata::AlienCommanderId);
        auto* brain = commander ? dynamic_cast<CAlienCommanderAIComponent*>(commander->GetComponent(CAlienCommanderAIComponent::TYPE)) : nullptr;
        CGameObject* tentacle = brain ? brain->GetTentacle() : nullptr;
        auto* arm = tentacle ? dynamic_cast<CTentacleAIComponent*>(tentacle->GetComponent(CTentacleAIComponent::TYPE)) : nullptr;
        return arm != nullptr ? unsigned(arm->GetParts().size()) : 0u;
    }

    // Everything the commander was to do before the player shoots it down: its throw, its fire
    // trail's strike, its leaps between two jump points and more, its blow, its repelling shot
    // and its cloak, each having hurt the player where it can.
    static bool CommanderShowedAll(const SAliensRun& run)
    {
        return run.uncloakedAt >= 0 && run.repelHitPlayer && run.commanderCrateHitPlayer && run.trailHitPlayer &&
               run.leaps.size() >= 2 && !run.leapInFlight && run.blowHurtPlayer;
    }

    // The commander until it shows: it neither sees the player nor does anything.
    static void WatchHiddenCommander(SAliensRun& run, CLevel& level)
    {
        CGameObject* commander = level.FindObjectInRooms(sampledata::AlienCommanderId);
        auto* brain = commander ? dynamic_cast<CAlienCommanderAIComponent*>(commander->GetComponent(CAlienCommanderAIComponent::TYPE)) : nullptr;
        const CStatesSetComponent* states = commander ? StatesOf(*commander) : nullptr;
        auto* senses = commander ? dynamic_cast<CAwarenessComponent*>(commander->GetComponent(CAwarenessComponent::TYPE)) : nullptr;
        if (run.commanderShownAt >= 0 || brain == nullptr || states == nullptr || senses == nullptr)
            return;
        // Until the script sets its objective (just before it shows them), neither the commander
        // nor its crate stands in view.
        if (!ObjectiveIs(level, "STR_PROVING03_OBJ_COMMANDER") && !ObjectiveIs(level, "STR_PROVING03_OBJ_CLEAR")) {
            const CGameObject* crate = level.FindObjectInRooms(CommanderCrateId);
            run.commanderInViewEarly = run.commanderInViewEarly || commander->IsEnabled() || commander->IsVisible() ||
                                       crate == nullptr || crate->IsEnabled() || crate->IsVisible();
        }
        run.commanderStirredEarly = run.commanderStirredEarly || senses->IsAlerted() ||
                                    states->GetCurrentStateIdxOnSlot(0) != brain->GetStateIndex(CAlienCommanderAIComponent::S_IDLE);
    }

    // The commander's fire trail: its head from the moment the commander sends it.
    static void WatchFireTrail(SAliensRun& run, CLevel& level, CGameObject& player, int frame)
    {
        CGameObject* commander = level.FindObjectInRooms(sampledata::AlienCommanderId);
        auto* brain = commander ? dynamic_cast<CAlienCommanderAIComponent*>(commander->GetComponent(CAlienCommanderAIComponent::TYPE)) : nullptr;
        CGameObject* head = brain ? brain->GetFireTrail() : nullptr;
        if (head != nullptr) {
            const auto* fire = static_cast<const CFireTrailAIComponent*>(head->GetComponent(CFireTrailAIComponent::TYPE));
            const float away = head->GetPosition().getDistanceFrom(player.GetPosition());
            if (run.trail == nullptr) {
                run.trail = head;
                run.trailSentAt = frame;
                run.trailStartDistance = away;
            }
            run.trailOnPlayer = run.trailOnPlayer ||
                                (fire != nullptr && fire->GetState() == CFireTrailAIComponent::STATE_TRAVELLING && fire->GetTarget() == &player);
        }
    }

    // The commander, shown once the boss is down: watched as it shoots and cloaks, and shot
    // down whenever it can be aimed at (the finger turns the player onto it meanwhile).
    static bool CommanderStep(SAliensRun& run, CLevel& level, CGameObject& player, int frame)
    {
        CGameObject* commander = level.FindObjectInRooms(sampledata::AlienCommanderId);
        auto* brain = commander ? dynamic_cast<CAlienCommanderAIComponent*>(commander->GetComponent(CAlienCommanderAIComponent::TYPE)) : nullptr;
        if (brain == nullptr)
            return true;
        run.commanderObjective = run.commanderObjective || ObjectiveIs(level, "STR_PROVING03_OBJ_COMMANDER");
        if (!commander->IsEnabled() && run.commanderDownAt < 0)
            return frame > run.bossDownAt + 200;
        if (run.commanderShownAt < 0)
            run.commanderShownAt = frame;
        if (auto* senses = dynamic_cast<CAwarenessComponent*>(commander->GetComponent(CAwarenessComponent::TYPE)))
            run.commanderAlerted = run.commanderAlerted || (senses->IsAlerted() && senses->GetTrackedTarget() == &player);
        const CStatesSetComponent* states = StatesOf(*commander);
        const int state = states != nullptr ? states->GetCurrentStateIdxOnSlot(0) : -1;
        run.commanderRepelled = run.commanderRepelled || state == brain->GetStateIndex(CAlienCommanderAIComponent::S_REPEL);
        auto in = [&](int s) { return state >= 0 && state == brain->GetStateIndex(s); };
        // Its throw: the tentacle out of its hand and the crate thrown.
        run.commanderTentacle = run.commanderTentacle || CommanderTentacleSegments(level) > 0;
        run.commanderThrew = run.commanderThrew || in(CAlienCommanderAIComponent::S_THROW_OBJ);
        // Its leaps: bound for a jump point while in "Jump", standing on it once landed.
        if (in(CAlienCommanderAIComponent::S_JUMP) && brain->GetJumpPoint() != nullptr) {
            const CWayPointObject* to = brain->GetJumpPoint();
            const vector3df point(to->m_position[0], to->m_position[1], to->m_position[2]);
            if (!run.leapInFlight)
                run.leaps.push_back(point);
            run.leapInFlight = true;
            run.leapTop = std::max(run.leapTop, commander->GetPosition().Z);
        } else if (run.leapInFlight) {
            run.leapInFlight = false;
            run.landedOnPoints = run.landedOnPoints && commander->GetPosition().getDistanceFrom(run.leaps.back()) < 0.01f;
        }
        // Its blow: the player hurt and pushed away from it.
        if (in(CAlienCommanderAIComponent::S_SIMPLE_MELEE)) {
            if (!run.commanderStruck)
                run.playerBeforeBlow = player.GetPosition();
            run.commanderStruck = true;
            const vector3df moved = player.GetPosition() - run.playerBeforeBlow;
            run.pushedBy = std::max(run.pushedBy, vector3df(moved.X, moved.Y, 0.0f).getLength());
        }

        const int cloak = brain->GetCloakState();
        if (cloak == CAlienCommanderAIComponent::CLOAK_ON && run.cloakedAt < 0) {
            run.cloakedAt = frame;
            run.untargetableCloaked = !commander->IsTargetVisible();
        }
        if (cloak == CAlienCommanderAIComponent::CLOAK_FADING_OUT)
            run.cloakFadedOut = true;
        if (run.cloakedAt >= 0 && cloak == CAlienCommanderAIComponent::CLOAK_FADING_IN)
            run.cloakFadedIn = true;
        if (run.cloakedAt >= 0 && cloak == CAlienCommanderAIComponent::CLOAK_VISIBLE && run.uncloakedAt < 0) {
            run.uncloakedAt = frame;
            run.targetableUncloaked = commander->IsTargetVisible();
        }
        // Its pictures: cloaked, and shown again.
        if (run.uncloakedAt >= 0 && frame == run.uncloakedAt + 2)
            ShotThenTap("pit-commander.png", -1, -1);
        if (run.cloakedAt >= 0 && frame == run.cloakedAt + 2)
            ShotThenTap("pit-commander-cloaked.png", -1, -1);
        if (run.commanderDownAt < 0) {
            if (commander->IsDead() || commander->GetHealth() <= 0.0f) {
                run.commanderDownAt = frame;
                run.commanderDeathState = state == brain->GetStateIndex(CAlienCommanderAIComponent::S_DEATH);
                e2e::EndFight(run.fight);
                e2e::EndFight(run.look);
            } else if (commander->IsTargetVisible() && CommanderShowedAll(run)) {
                e2e::EndFight(run.look);
                e2e::AimAndFireStep(level, player, frame, run.fight, *commander, 0.5f);
            } else {
                e2e::EndFight(run.fight);
                TurnStep(player, run.look, *commander);
            }
            return frame > run.commanderShownAt + 1200;
        }
        if (vantry::scene::ISceneNode* body = GetColladaNodeFromVisualScene("commanderBody", commander->GetSceneNode()))
            run.commanderLowestZ = std::min(run.commanderLowestZ, body->getAbsolutePosition().Z);
        if (auto* health = dynamic_cast<CHealthComponent*>(commander->GetComponent(CHealthComponent::TYPE)))
            if (health->IsCorpse() && run.commanderCorpseAt < 0)
                run.commanderCorpseAt = frame;
        run.clearObjective = run.clearObjective || ObjectiveIs(level, "STR_PROVING03_OBJ_CLEAR");
        return frame > run.commanderDownAt + 45;
    }
};

TEST_F(ProvingAliensTest, TheWavesTheEntranceTheBossAndTheCommanderAreMetInPlay)
{
    const SAliensRun run = PlayLevel("proving03.lvc", &PitScript, PitFrames);
    ASSERT_EQ(0, run.status) << run.out;
    ASSERT_GT(run.inGameFrames, 0) << "the pit never ran:\n" << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("cannot be loaded")) << run.out;
    KeepRunPictures("OV_PROVING_PICTURES");
    const std::vector<std::string> ran = KeepComponentRecord(run, "pit", "OV_PROVING_PICTURES");
    for (const char* placed : {"CThrowableComponent", "CAlienCommanderAIComponent", "CAlienBossAIComponent", "CThrowMotionComponent",
                               "CCinematicComponent", "CTentacleAIComponent", "CSpawnManager", "CPlaneNodeComponent",
                               "CCylinderNodeComponent", "CDroneAIComponent"})
        EXPECT_NE(ran.end(), std::find(ran.begin(), ran.end(), placed)) << placed << " never updated";


    // The pit's entry: its own music playing from the first frame, and the waves' objective.
    EXPECT_EQ("m_proving03.wav", e2e::LevelSourceFile("proving03.txt").music);
    EXPECT_EQ("m_proving03.wav", run.musicAtStart);
    EXPECT_TRUE(run.musicPlaying);
    EXPECT_EQ(1, run.wavesObjectiveFrom) << "the waves' objective was not set on entry";

    // The waves: the first drone showed at its location and fought the player (a drone's shot
    // hurt it), the second showed only once the first was down, and both went down by the
    // pistol through their deaths: each death announced, the drone back in its pool, and the
    // pistol's kills one more each time; then the manager's object went off, its waves run.
    // The waves' objective held until both were down and gave way to the boss's at once.
    ASSERT_GE(run.waveDroneSeenAt[0], 0) << "the first wave never came";
    EXPECT_TRUE(run.droneAttacked);
    EXPECT_TRUE(run.droneHitPlayer) << "no drone hurt the player";
    ASSERT_GE(run.waveDroneDownAt[0], 0) << "the first wave's drone never went down";
    ASSERT_GE(run.waveDroneSeenAt[1], 0) << "the second wave never came";
    EXPECT_GT(run.waveDroneSeenAt[1], run.waveDroneDownAt[0]) << "the second wave came before the first was down";
    ASSERT_GE(run.waveDroneDownAt[1], 0) << "the second wave's drone never went down";
    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE("wave " + std::to_string(w + 1));
        EXPECT_TRUE(run.waveDroneDeathSeen[w]) << "the drone's death was never announced";
        EXPECT_TRUE(run.waveDroneBackInPool[w]);
        EXPECT_TRUE(run.waveDroneKilledByPistol[w]) << "the drone's death is not the pistol's kill";
    }
    EXPECT_EQ(1, run.highestWave);
    EXPECT_TRUE(run.spawningEnded);
    EXPECT_GE(run.wavesObjectiveTo, run.waveDroneDownAt[1]);
    EXPECT_EQ(run.wavesObjectiveTo + 1, run.bossObjectiveAt) << "the waves' objective did not give way to the boss's";

    // The boss's phase 1, on from the start: the pistol's shots at it did it no harm.
    EXPECT_TRUE(run.bossPhaseOneAtStart);
    EXPECT_GE(run.shotsAtGuardedBoss, 2) << "the player did not fire at the guarded boss";
    EXPECT_EQ(float(sampledata::AlienBossHealth), run.bossHealthAfterGuard);

    // The entrance: the boss's mind off through the waves, the cutscene's length of frames
    // (1.5 s) with the camera swept from behind the player (y -12) to before the boss (y 9),
    // and the boss woken by the scene's own script event.
    ASSERT_GE(run.cinematicFrom, 0) << "the boss's entrance never played";
    EXPECT_TRUE(run.bossOffBeforeScene);
    EXPECT_NEAR(sampledata::AlienCinematicMs / 33, run.cinematicTo - run.cinematicFrom, 3);
    EXPECT_LT(run.cameraAtStart.Y, -8.0f);
    EXPECT_GT(run.cameraAtEnd.Y, 0.0f);
    EXPECT_TRUE(run.bossOnAfterScene);
    EXPECT_FALSE(run.bossPhaseOneAfterScene) << "the boss stayed proof against the player's guns";
    EXPECT_TRUE(run.bossObjective);

    // The boss: it saw the player and taunted; walked back towards its preferred distance
    // from the player, a step of 14 metres cut short by the pit's far end (5.5 from where it
    // woke); lifted a crate by a tentacle grown from its anchor to the crate in segments, threw it and hurt the player with it, and hurt it with
    // its shockwave; then went down by the pistol through its death: the Death state, its body
    // sunk under the floor by the death clip before its health became a corpse, the tentacle
    // of the throw its death cut short gone with it, and the script's last objective set. The
    // player lives.
    EXPECT_TRUE(run.bossAlerted);
    EXPECT_TRUE(run.bossTaunted);
    EXPECT_GT(run.bossWalked, 4.5f) << "the boss never walked";
    EXPECT_LT(run.bossWalked, 6.5f) << "the boss walked on past its step";
    EXPECT_TRUE(run.tentacleGrown) << "no tentacle reached a crate";
    EXPECT_GE(run.tentacleSegments, 4);
    EXPECT_TRUE(run.crateRose);
    EXPECT_TRUE(run.crateFlew);
    EXPECT_TRUE(run.crateHitPlayer) << "no thrown crate hurt the player";
    // Its shockwave: in the frame it landed, the player lost its damage as the blast falls off
    // over the player's distance, and the boss, at the blast's centre, lost nothing by it.
    ASSERT_GE(run.shockwaves, 1) << "the boss never sent its shockwave";
    EXPECT_GT(run.shockwaveDue, 0.5f);
    EXPECT_NEAR(run.shockwaveDue, run.shockwaveLoss, 0.05f) << "the shockwave's hit on the player";
    EXPECT_TRUE(run.shockwaveHitPlayer) << "the shockwave never hurt the player";
    EXPECT_EQ(0.0f, run.bossLossInShockwave) << "the boss was hurt by its own shockwave";
    ASSERT_TRUE(run.bossDown) << run.out;
    EXPECT_TRUE(run.bossDeathState);
    EXPECT_LT(run.bossLowestZ, -2.0f);
    ASSERT_GE(run.bossCorpseAt, 0);
    EXPECT_GE(run.bossCorpseAt, run.bossSunkAt);
    EXPECT_GE(run.bossSunkAt, 0);
    EXPECT_FALSE(run.tentacleLeftAfterDeath) << "the tentacle outlived the boss";

    // The commander, shown once the boss was down: it saw the player, shot its repelling blast
    // at it and hurt it, stepped aside cloaked (faded out, could not be aimed at, faded in
    // again and could be), and went down by the pistol through its death: the Death state, its
    // body fallen flat before its health became a corpse. Then the pit was clear; the player
    // lives.
    EXPECT_TRUE(run.commanderObjective);
    EXPECT_FALSE(run.commanderStirredEarly) << "the commander fought before it was shown";
    EXPECT_FALSE(run.commanderInViewEarly) << "the commander or its crate stood in view before it was shown";
    ASSERT_GE(run.commanderShownAt, 0) << "the commander never showed";
    EXPECT_TRUE(run.commanderAlerted);
    EXPECT_TRUE(run.commanderRepelled);
    EXPECT_TRUE(run.repelHitPlayer) << "no repelling blast hurt the player";
    // Its fire trail: a head from the level pools, sent from its hand at the player (at least
    // four metres off) once it was shown (hidden from the start, it sends none before), alerted
    // about the player, running to it and striking it.
    ASSERT_NE(nullptr, run.trail) << "the commander never sent a fire trail";
    EXPECT_GE(run.trailSentAt, run.commanderShownAt) << "the trail was sent before the commander showed";
    EXPECT_TRUE(run.trailOnPlayer) << "the trail never ran to the player";
    EXPECT_GE(run.trailStartDistance, 3.5f);
    EXPECT_TRUE(run.trailHitPlayer) << "the fire trail never hurt the player";
    // Its throw: a crate lifted by its own tentacle, thrown, and hurting the player.
    EXPECT_TRUE(run.commanderTentacle) << "the commander's tentacle never came out";
    EXPECT_TRUE(run.commanderThrew) << "the commander never threw";
    EXPECT_TRUE(run.commanderCrateHitPlayer) << "no crate the commander threw hurt the player";
    // Its leaps: from jump point to jump point (at least two of them, the last before the
    // player), each flown in an arc metres high and landed on.
    ASSERT_GE(run.leaps.size(), 2u) << "the commander never leapt between jump points";
    EXPECT_NE(run.leaps[0], run.leaps[1]);
    EXPECT_TRUE(run.landedOnPoints);
    EXPECT_GT(run.leapTop, 1.0f);
    EXPECT_LT(run.leapTop, 10.0f);
    // Its simple melee once landed before the player: the blow hurt it, the push moved it a
    // quarter of a metre.
    EXPECT_TRUE(run.commanderStruck) << "the commander never struck in melee";
    EXPECT_TRUE(run.blowHurtPlayer) << "the commander's blow never hurt the player";
    EXPECT_NEAR(0.25f, run.pushedBy, 0.05f) << "the commander's push";
    EXPECT_TRUE(run.cloakFadedOut);
    ASSERT_GE(run.cloakedAt, 0) << "the commander never cloaked";
    EXPECT_TRUE(run.untargetableCloaked);
    EXPECT_TRUE(run.cloakFadedIn);
    ASSERT_GE(run.uncloakedAt, 0) << "the commander never showed again";
    EXPECT_NEAR(sampledata::AlienCloakMs / 33, run.uncloakedAt - run.cloakedAt, 20);
    EXPECT_TRUE(run.targetableUncloaked);
    // Seen in the frames: its teal body drawn whole once shown again, and hardly at all (the
    // faint ghost of the cloak's material) while cloaked, where it stood.
    int teal[2] = {0, 0};
    const char* pictures[2] = {"/pit-commander.png", "/pit-commander-cloaked.png"};
    for (int i = 0; i < 2; ++i) {
        e2e::SPicture picture;
        ASSERT_TRUE(picture.Read(m_root + pictures[i])) << pictures[i];
        const std::array<int, 3> body = {sampledata::AlienCommanderColour[0], sampledata::AlienCommanderColour[1],
                                         sampledata::AlienCommanderColour[2]};
        for (int y = 0; y < picture.Height; ++y)
            for (int x = 0; x < picture.Width; ++x)
                teal[i] += e2e::Near(picture.At(x, y), body, 40) ? 1 : 0;
    }
    EXPECT_GT(teal[0], 600) << "the commander is not drawn once shown again";
    EXPECT_LT(teal[1] * 10, teal[0]) << "the cloaked commander is drawn as plainly as the shown one";
    ASSERT_GE(run.commanderDownAt, 0) << "the commander never went down";
    EXPECT_TRUE(run.commanderDeathState);
    EXPECT_LT(run.commanderLowestZ, -1.0f);
    EXPECT_GE(run.commanderCorpseAt, 0);
    EXPECT_TRUE(run.clearObjective);
    EXPECT_FALSE(run.playerDead);
}

TEST_F(ProvingAliensTest, ASecondRunGivesTheSameFramesAndTheSameSaves)
{
    // The replay covers the whole run: the waves, the boss and the commander through its death.
    ExpectASecondRunTheSame(
        "proving03.lvc", &PitScript,
        [](const SAliensRun& first) {
            ASSERT_TRUE(first.bossDown) << first.out;
            EXPECT_GE(first.commanderDownAt, 0) << "the replayed run ended before the commander was down";
            EXPECT_TRUE(first.clearObjective);
        },
        PitFrames);
}

TEST_F(ProvingAliensTest, ADamagedLevelFileSaysSoAndReturnsToTheMenus)
{
    EXPECT_EQ("location_002_Jungle.ova", e2e::LevelSourceFile("proving03.txt").archive);
    ExpectDamagedLevelFilesGoBackToTheMenus("proving03.txt", "proving03.lvc");
}

} // namespace
