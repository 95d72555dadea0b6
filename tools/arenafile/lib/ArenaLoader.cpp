#include "tools/arenafile/lib/ArenaLoader.h"

#include "game/ai/CMotionComponent.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"

namespace arenafile {

SLoadedArena::SLoadedArena(SLoadedArena&& other) noexcept
    : level(std::move(other.level)), zone(other.zone), player(other.player), enemies(std::move(other.enemies))
{
    other.zone = nullptr;
    other.player = nullptr;
}

SLoadedArena::~SLoadedArena()
{
    if (player != nullptr && level != nullptr && player->m_zone == zone)
        player->m_zone = nullptr;
    level.reset();
}

SLoadedArena LoadArena(const SArena& arena, CGameObject* player, float bodySpeed)
{
    SLoadedArena loaded;
    std::unique_ptr<CLevel> level(new CLevel());
    level->SetObjectManager(std::make_unique<CGameObjectManager>(
        arena.library.data(), static_cast<unsigned int>(arena.library.size()), nullptr));
    if (level->LoadRawLvlFromMemory(arena.level.data(), static_cast<unsigned int>(arena.level.size()), "arena.lvc") <= 0)
        return loaded;
    while (level->LoadStep()) {
    }
    if (player != nullptr)
        level->SetPlayer(player);
    for (int step = 0; !level->PreInit(step); ++step) {
    }
    CZone* zone = level->GetRoomFromID(ARENA_ZONE);
    if (zone == nullptr)
        return loaded;
    if (player != nullptr) {
        player->m_zone = zone;
        loaded.player = player;
    }
    level->GetZonesManager()->TeleportInZone(zone);
    auto take = [&](int first, int count) {
        for (int id = first; id < first + count; ++id) {
            CGameObject* o = zone->FindObject(id);
            if (o == nullptr)
                continue;
            o->OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
            if (bodySpeed > 0.0f && o->m_motion != nullptr)
                static_cast<CMotionComponent*>(o->m_motion)->SetSpeed(bodySpeed);
            loaded.enemies.push_back(o);
        }
    };
    take(FIRST_SOLDIER_ID, arena.soldiers);
    take(FIRST_GRUNT_ID, arena.grunts);
    loaded.zone = zone;
    loaded.level = std::move(level);
    return loaded;
}

} // namespace arenafile
