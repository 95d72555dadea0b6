// The armoury ("data/levels/proving05.txt"): one frame of the running level with all its enemies
// awake and fighting, started from the main menu on the sample set with its objects library
// (bench/LevelFrameBench.h), against the 50 ms in-game frame, the rasteriser left out. The
// player is put beside the first soldier, having gone round the boxes' trigger (the level script
// lets its enemies, all placed hidden, into the fight one after the other once the trigger is
// crossed; here they are all shown at once), facing down the room:
// the two soldiers shoot, the drone circles and fires, the gunner mans the mounted gun by the
// left-hand wall (sent there as the level script sends it) and fires its bursts and rockets, and
// the grenade trap stands armed by the wall.
#include "bench/LevelFrameBench.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CLuaScriptManager.h"
#include "game/weapons/CHealthComponent.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int ArmourySoldiers[2] = {621, 622};
constexpr int ArmouryDrone = 642;
constexpr int ArmouryGunner = 623;
constexpr int ArmouryGun = 651;

CMachineGunAIComponent* ArmouryGunOf(CLevel& level)
{
    CGameObject* gun = level.FindObjectInRooms(ArmouryGun);
    return gun != nullptr ? dynamic_cast<CMachineGunAIComponent*>(gun->GetComponent(CMachineGunAIComponent::TYPE))
                          : nullptr;
}

void BM_ProvingArmouryFight(benchmark::State& state)
{
    SLevelFrameBench bench;
    bench.levelFile = "proving05.lvc";
    bench.requiredObjects = {401, ArmourySoldiers[0], ArmourySoldiers[1], ArmouryDrone, ArmouryGunner, ArmouryGun,
                             631, 5201, 5202};
    bench.before = [](CLevel& level, CGameObject& player) {
        // Round the boxes' trigger: to the right, then up the room beside the first soldier,
        // within the drone's sight.
        player.RotateYaw(-player.GetRotation().Z);
        player.SetPosition(vantry::core::vector3df(15.0f, -12.0f, 0.05f));
        player.SetPosition(vantry::core::vector3df(15.0f, 1.0f, 0.05f));
        if (auto* onFoot = static_cast<PlayerComponent*>(player.GetComponent(PlayerComponent::TYPE)))
            onFoot->TeleportReset();
        // A player who lives through the whole timing, so that the enemies fight it throughout.
        MakeUndying(&player);
        // The level places every enemy hidden and its script lets each into the fight in turn:
        // here all of them at once, by the script's own call.
        if (CLuaScriptManager::Singleton != nullptr)
            CLuaScriptManager::Singleton->LoadFromString("ShowObject(621) ShowObject(642) ShowObject(622) ShowObject(623)");
        // The gunner to its gun, as the level script sends it.
        CGameObject* gunner = level.FindObjectInRooms(ArmouryGunner);
        auto* npc = gunner != nullptr ? dynamic_cast<CNPCComponent*>(gunner->GetComponent(CNPCComponent::TYPE)) : nullptr;
        if (npc != nullptr)
            npc->GoToMachineGun(level.FindObjectInRooms(ArmouryGun));
    };
    // Four seconds: the soldiers, the drone and the gunner on its gun in the fight.
    bench.warmUpFrames = 80;
    bench.asTheFrameDoes = true;
    bench.after = [](CLevel& level, CGameObject& player) -> std::string {
        for (int id : {ArmourySoldiers[0], ArmourySoldiers[1], ArmouryDrone, ArmouryGunner}) {
            CGameObject* enemy = level.FindObjectInRooms(id);
            if (enemy == nullptr || !enemy->IsEnabled() || enemy->IsDead())
                return "enemy " + std::to_string(id) + " was out of the fight";
        }
        CMachineGunAIComponent* gun = ArmouryGunOf(level);
        if (gun == nullptr || gun->GetUser() != level.FindObjectInRooms(ArmouryGunner) || !gun->IsInUse() ||
            gun->GetShotsFired() == 0)
            return "the gunner never fired the mounted gun";
        return PlayerWasHurt(player, 50.0f);
    };
    TimeLevelFrame(state, bench);
}
BENCHMARK(BM_ProvingArmouryFight)->Unit(benchmark::kMicrosecond)->Iterations(400);

} // namespace
