// What the level's save and checkpoint fuzz targets and their seeds share: the level list they
// lay saved flags over, and the running four-room level a checkpoint share is loaded into.
#pragma once

#include "game/level/CLevel.h"
#include "game/level/CLevelsManager.h"
#include "game/level/CZonesManager.h"
#include "game/objects/LevelRecords.h"
#include "tools/levelfile/lib/LevelWriter.h"

#include <memory>
#include <string>

namespace levelfuzz {

// Three campaign levels in a chain and two match maps.
inline void LoadLevelList(CLevelsManager& levels)
{
    CComponentGameLevels campaign;
    const char* names[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        CContainerLevel level;
        level.m_name = names[i];
        level.m_fileName = std::string("l") + names[i];
        level.m_nextLevel = i < 2 ? names[i + 1] : "";
        level.m_locked = true;
        level.m_enabled = true;
        campaign.m_levels.push_back(level);
    }
    CComponentMPLevels maps;
    maps.m_levels.resize(2);
    maps.m_levels[0].m_fileName = "arena";
    maps.m_levels[1].m_fileName = "docks";
    for (auto& map : maps.m_levels) {
        map.m_enabled = true;
        map.m_locked = true;
    }
    levels.Load(&campaign, &maps);
}

// The four-room sample with two sky boxes, loaded, its zones initialised and its
// pre-initialisation run: a level as it runs.
inline std::unique_ptr<CLevel> RunningRooms()
{
    static const levelfile::Bytes file = [] {
        levelfile::SLevel sample = levelfile::FourRooms();
        for (int i = 0; i < 2; ++i) {
            CTemplateSkyBox sky;
            sky.m_nodeId = 40 + i;
            sample.Add(levelfile::SkyBox(sky));
        }
        return levelfile::WriteLevel(sample);
    }();
    std::unique_ptr<CLevel> level(new CLevel());
    level->LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "rooms.lvc");
    while (level->LoadStep()) {
    }
    for (int step = 0; !level->PreInit(step); ++step) {
    }
    level->Init();
    return level;
}

} // namespace levelfuzz
