// Reads random bytes as a level's spawn-point record (record 108): the record, its Lua chunk
// in the sandboxed script state, joining a zone as the start point and the spawn handler.
#include "fuzz/FuzzTarget.h"
#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/script/CLuaScriptManager.h"

#include <cstddef>
#include <cstdint>

OV_FUZZ_TARGET(fuzz_spawn_point)
{
    static CLevel* level = new CLevel();  // the script state lives as long as the level
    (void)level;
    CZone zone(1);
    CSpawnPointObject::startPointSet = false;
    CSpawnPointObject spawnPoint;
    CMemoryStream stream(data, static_cast<unsigned int>(size), false);
    if (spawnPoint.Create(&stream)) {
        spawnPoint.Init(&zone);
        spawnPoint.SpawnedHere();
        if (CLuaScriptManager::Singleton != nullptr)
            CLuaScriptManager::Singleton->Update(33);
        spawnPoint.ReInit(&zone);
    }
    spawnPoint.SetZone(nullptr);
    return 0;
}
