// Reads the input as a game-objects library and plays with it: the player's weapon manager is
// built from its weapon records (types 57 and 58), and objects of every template (projectiles,
// grenades, targets with health, traps) fly, fire, reload, change weapons and explode for 120
// frames, with no level and no driver.
#include "fuzz/FuzzTarget.h"
#include "fuzz/WeaponsFuzz.h"

#include <cstddef>
#include <cstdint>
#include <memory>

OV_FUZZ_TARGET(fuzz_weapon_records)
{
    CGameObjectManager objects(data, static_cast<unsigned int>(size), nullptr);
    SetCombatObjectManager(&objects);
    CGameObject player(1);
    {
        auto weapons = std::make_unique<CWeaponManager>(&player);
        weapons->Init();
        static const unsigned char ops[] = {0, 8, 1, 9, 2, 3, 0, 5, 4, 16, 21, 0, 1, 2, 35, 6, 7, 19, 27};
        weaponfuzz::PlayFrames(objects, weapons.get(), ops, sizeof(ops), 120);
    }
    SetCombatObjectManager(nullptr);
    return 0;
}
