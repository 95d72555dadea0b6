// Reads the input as checkpoint blocks of the weapons over a fixed arsenal library: the first
// byte picks the weapon manager's block (with its weapons' blocks) or a target's health block;
// the rest is the block, then 60 frames of play whose moves are the block's bytes.
#include "fuzz/FuzzTarget.h"
#include "fuzz/WeaponsFuzz.h"
#include "game/weapons/CHealthComponent.h"

#include <cstddef>
#include <cstdint>
#include <memory>

OV_FUZZ_TARGET(fuzz_weapon_checkpoint)
{
    if (size < 1)
        return 0;
    static const std::vector<unsigned char>& library = weaponfuzz::ArsenalBytes();
    static CGameObjectManager objects(library.data(), static_cast<unsigned int>(library.size()), nullptr);
    SetCombatObjectManager(&objects);
    CGameObject player(1);
    {
        auto weapons = std::make_unique<CWeaponManager>(&player);
        weapons->Init();
        CMemoryStream block(data + 1, static_cast<unsigned int>(size - 1), false);
        if (data[0] % 2 == 0) {
            weapons->SaveLoad(&block);
        } else {
            std::unique_ptr<CGameObject> dummy(objects.CreateObjectFromLibrary(400, nullptr));
            if (dummy) {
                dummy->Init(nullptr);
                if (auto* health = dynamic_cast<CHealthComponent*>(dummy->GetComponent(CHealthComponent::TYPE)))
                    health->SaveLoad(&block);
                dummy->Update(50);
            }
        }
        weaponfuzz::PlayFrames(objects, weapons.get(), data + 1, size - 1, 60);
    }
    SetCombatObjectManager(nullptr);
    return 0;
}
