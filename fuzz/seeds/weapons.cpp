// Seeds of the weapon fuzz targets, written with the library writer: the arsenal library and
// variants of it, and checkpoint blocks that the arsenal's weapon manager and dummy wrote.
#include "fuzz/WeaponsFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"
#include "game/weapons/CHealthComponent.h"

#include <memory>
#include <string>

namespace {

const ov::fuzz::SSeedWriter WeaponRecordSeeds("fuzz_weapon_records", [](ov::fuzz::SeedSink& sink) {
    sink.add("arsenal", weaponfuzz::ArsenalBytes());
    // The arsenal without its manager record, and with each template alone.
    std::vector<golfile::STemplate> templates = weaponfuzz::ArsenalTemplates();
    std::vector<golfile::STemplate> noManager(templates.begin(), templates.end() - 1);
    sink.add("no_manager", golfile::WriteLibrary(noManager));
    for (const golfile::STemplate& t : templates)
        sink.add("only_" + std::to_string(t.id), golfile::WriteLibrary({t, templates.back()}));
});

const ov::fuzz::SSeedWriter WeaponCheckpointSeeds("fuzz_weapon_checkpoint", [](ov::fuzz::SeedSink& sink) {
    const std::vector<unsigned char>& library = weaponfuzz::ArsenalBytes();
    CGameObjectManager objects(library.data(), static_cast<unsigned int>(library.size()), nullptr);
    SetCombatObjectManager(&objects);
    CGameObject player(1);
    {
        CWeaponManager weapons(&player);
        weapons.Init();
        weapons.ForceChangeWeapon(2);
        CMemoryStream stream(256);
        weapons.SaveSave(&stream);
        std::vector<unsigned char> bytes(1, 0);
        bytes.insert(bytes.end(), stream.m_buffer, stream.m_buffer + stream.m_size);
        sink.add("manager", bytes);
    }
    std::unique_ptr<CGameObject> dummy(objects.CreateObjectFromLibrary(400, nullptr));
    dummy->Init(nullptr);
    if (auto* health = dynamic_cast<CHealthComponent*>(dummy->GetComponent(CHealthComponent::TYPE))) {
        CMemoryStream stream(16);
        health->SaveSave(&stream);
        std::vector<unsigned char> bytes(1, 1);
        bytes.insert(bytes.end(), stream.m_buffer, stream.m_buffer + stream.m_size);
        sink.add("health", bytes);
    }
    SetCombatObjectManager(nullptr);
});

} // namespace
