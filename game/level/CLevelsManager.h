// CLevelsManager: the catalogue of playable levels: the campaign and the multiplayer maps,
// built at start-up from the level-list records of the game-objects library. This holds the
// catalogue walk; the skins, the level progress and its save file come with the level's own
// work. Singleton created by the application after start-up. Main thread only.
//
// The walk follows each record's chain of names from its start index. The records come from
// data: a chain that leads back to an entry already taken stops there (and says so), and a
// start index outside the list gives an empty catalogue.
#pragma once

#include <string>
#include <vector>

class CComponentGameLevels;
class CComponentMPLevels;

class CLevelsManager
{
public:
    struct SLevelInfo
    {
        std::string fileName;      // with ".lvc"
        std::string sprite;        // with ".bsprite"
        std::string spriteImage;   // with ".tga"
        std::string loadingSprite; // as given
        int titleId = -1;
        int loadingTextId = -1;
        bool locked = false;
    };

    CLevelsManager();
    ~CLevelsManager();
    CLevelsManager(const CLevelsManager&) = delete;
    CLevelsManager& operator=(const CLevelsManager&) = delete;

    // Builds both catalogues from the records (null: that catalogue stays empty).
    void Load(const CComponentGameLevels* campaign, const CComponentMPLevels* maps);
    // The level progress has no save file yet: false.
    bool Save();

    std::vector<SLevelInfo> m_levels;
    std::vector<SLevelInfo> m_mpLevels;

    static CLevelsManager* Singleton;
};
