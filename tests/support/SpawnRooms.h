#pragma once
// Spawn points of a match level, read from the records our level writer makes and hung in the
// level's zones (a zone the level lacks is made); the holder keeps the objects, and is to go
// before the level frees its zones.
#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CSpawnPointObject.h"
#include "tools/levelfile/lib/LevelWriter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace test {

struct SSpawnPlace
{
    int zone;
    int id;
    int team;
};

struct SSpawnRooms
{
    SSpawnRooms(CLevel& level, std::initializer_list<SSpawnPlace> places)
    {
        for (const SSpawnPlace& p : places) {
            CZone* zone = level.GetRoomFromID(p.zone);
            if (zone == nullptr)
                zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(p.zone));
            std::unique_ptr<CSpawnPointObject> spawn(new CSpawnPointObject());
            CTemplateSpawnpoint record;
            record.m_id = p.id;
            record.m_teamId = p.team;
            record.m_scale[0] = record.m_scale[1] = record.m_scale[2] = 1.0f;
            const levelfile::SRecord bytes = levelfile::SpawnPoint(record);
            CMemoryStream stream(bytes.payload.data(), static_cast<unsigned int>(bytes.payload.size()), false);
            EXPECT_TRUE(spawn->Create(&stream));
            zone->AddSpawnPoint(spawn.get());
            spawns.push_back(std::move(spawn));
        }
    }
    std::vector<std::unique_ptr<CSpawnPointObject>> spawns;
};

} // namespace test
