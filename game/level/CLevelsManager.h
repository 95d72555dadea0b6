// CLevelsManager: the catalogue of playable levels: the campaign and the multiplayer maps,
// built at start-up from the level-list records of the game-objects library, with the lock flags
// of "levels_save.dat" laid over it, the current campaign level, the player's skin records for
// the skin screen and the names of the match game modes. Singleton created by the application
// after start-up. Main thread only.
//
// The walk follows each record's chain of names from its start index. The records come from
// data: a chain that leads back to an entry already taken stops there (and says so), and a
// start index outside the list gives an empty catalogue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IComponentBase;
class CComponentAnimated;
class CComponentGameLevels;
class CComponentMesh;
class CComponentMPLevels;
class CComponentSkin_Config;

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
        // The save file's flags word; bit 0 is `locked`, the other bits are kept as read.
        int otherFlags = 0;
        int Flags() const { return (otherFlags & ~1) | (locked ? 1 : 0); }
    };

    CLevelsManager();
    ~CLevelsManager();
    CLevelsManager(const CLevelsManager&) = delete;
    CLevelsManager& operator=(const CLevelsManager&) = delete;

    // Builds both catalogues from the records (null: that catalogue stays empty).
    void Load(const CComponentGameLevels* campaign, const CComponentMPLevels* maps);
    // Copies the player's mesh, animation and skin records (the menus' preview and skins); a
    // record of another class, or null, leaves that one empty.
    void LoadSkin(const IComponentBase* mesh, const IComponentBase* animated,
                  const IComponentBase* skins);
    const CComponentMesh* GetSkinMesh() const { return m_skinMesh.get(); }
    const CComponentAnimated* GetSkinAnimation() const { return m_skinAnimation.get(); }
    const CComponentSkin_Config* GetSkins() const { return m_skins.get(); }

    // "levels_save.dat" of the save folder: Save writes the flags of both lists whole or not
    // at all (false on failure); Load lays a saved file's flags over the lists (a missing file
    // or one of another version changes nothing and is kept; a damaged one is ignored whole).
    static constexpr std::int32_t SAVE_VERSION = 1;
    static const char* const SAVE_FILE;
    bool Save();
    void Load();
    std::vector<unsigned char> BuildSaveData() const;
    bool ApplySaveData(const unsigned char* data, std::size_t size);

    // The string ids of the multiplayer game modes' names, indexed by mode 0 to 4.
    static constexpr int GAME_MODES = 5;
    static const int gameMods[GAME_MODES];

    // The current campaign level (-1: none). By name: the level of that file name, or the
    // first level when none has it.
    bool SetCrtLevel(int index);
    bool SetCrtLevel(const std::string& name) { return SetCrtLevel(GetLevelIndexByName(name.c_str())); }
    int GetCrtLevel() const { return m_crtLevel; }
    bool IsCrtLevelValid() const { return m_crtLevel >= 0 && m_crtLevel < GetLevelsCount(); }
    // The next campaign level becomes current; false (nothing changes) without a valid current.
    bool GoToNextLevel();
    bool UnlockLevel(int index);
    bool UnlockCrtLevel() { return UnlockLevel(m_crtLevel); }
    void UnlockAll();
    int GetMPLevelsCount() const { return static_cast<int>(m_mpLevels.size()); }
    bool IsMPLevelLocked(int index) const;

    // Queries of the campaign catalogue. An index outside it is locked and has no title (-1)
    // nor sprite (""); a name that no level has gives index 0. The unlocked count runs from the
    // first level up to the first locked one.
    int GetLevelsCount() const { return static_cast<int>(m_levels.size()); }
    bool IsLevelValid(int index) const { return index >= 0 && index < GetLevelsCount(); }
    bool IsMPLevelValid(int index) const { return index >= 0 && index < GetMPLevelsCount(); }
    int GetUnlockedLevelsCount() const;
    bool IsLevelLocked(int index) const;
    int GetLevelIndexByName(const char* name) const;
    int GetLevelTitleStr(int index) const;
    const char* GetLevelSprite(int index) const;
    const char* GetLevelSpriteImage(int index) const;
    // The level's file ("" outside the catalogue).
    const char* GetLevelFileName(int index) const;
    // What the loading screen shows for a campaign level: the string id of its description
    // (-1 outside the catalogue) and the base name of its picture ("" outside it).
    int GetLevelLoadingStr(int index) const;
    const char* GetLevelLoadingSpr(int index) const;

    // The same queries over the multiplayer maps: a name that no map has gives index 0 (and
    // an empty list gives 0, which is then outside it); an index outside the list has no
    // title (-1) nor picture (""). Maps have no loading description.
    int GetMPLevelIndexByName(const char* name) const;
    int GetMPLevelTitleStr(int index) const;
    const char* GetMPLevelLoadingSprite(int index) const;
    const char* GetMPLevelFileName(int index) const;
    const char* GetMPLevelSprite(int index) const;
    const char* GetMPLevelSpriteImage(int index) const;

    std::vector<SLevelInfo> m_levels;
    std::vector<SLevelInfo> m_mpLevels;

    static CLevelsManager* Singleton;

private:
    int m_crtLevel = -1;
    std::unique_ptr<CComponentMesh> m_skinMesh;
    std::unique_ptr<CComponentAnimated> m_skinAnimation;
    std::unique_ptr<CComponentSkin_Config> m_skins;
};
