// MpManager: the multiplayer manager. This holds what the application's frame and menu
// reload use: the transport (Comms, polled each frame while it exists) and the five return
// marks that tell which multiplayer screen to reopen after the menus reload. The match logic
// and its tables come with the multiplayer work. Singleton made by the application. Main
// thread only.
#pragma once

#include "game/multiplayer/Comms.h"

#include <memory>

class IComponentBase;
class CComponentMPXPGain;
class CComponentMPUnlockTableWeapons;
class CComponentMPUnlockTableItems;
class CComponentMPUnlockTablePerks;
class CComponentMPLevelXPTable;
class CComponentMPRankLevel;
class CComponentMPPerks;

class MpManager
{
public:
    MpManager();
    ~MpManager();
    MpManager(const MpManager&) = delete;
    MpManager& operator=(const MpManager&) = delete;

    // The match the menus set up: level, mode and limits.
    struct SGameDetails
    {
        int level = 0;
        int gameMode = 0;
        int timeLimit = 0;
        int fragLimit = 0;
        int maxPlayers = 0;
        bool aimAssist = false;
        bool weaponsStay = false;
        bool friendlyFire = false;
    };
    void MP_ResetGameDetails() { m_gameDetails = SGameDetails(); }
    void MP_UpdateGameDetails() {}
    // Hosting needs the transport's sockets, which come with the multiplayer work: until then
    // these say so and return false.
    bool MP_StartServer(bool local);
    bool MP_StartServerBT();

    // The progression tables, copied from the game-objects library's records at start-up (the
    // application hands them over); a record of another class, or null, leaves the table empty.
    void LoadXPData(const IComponentBase* record);
    // Kinds 0 to 3 are the weapon tables, 4 the perks', 5 the items'; other kinds do nothing.
    void LoadUnlockTableData(const IComponentBase* record, int kind);
    void LoadLevelXPData(const IComponentBase* record);
    void LoadRankLevelData(const IComponentBase* record);
    void LoadPerksData(const IComponentBase* record);

    const CComponentMPXPGain* GetXPData() const { return m_xpData.get(); }
    const CComponentMPUnlockTableWeapons* GetWeaponUnlocks(int table) const
    {
        return table >= 0 && table < 4 ? m_weaponUnlocks[table].get() : nullptr;
    }
    const CComponentMPUnlockTablePerks* GetPerkUnlocks() const { return m_perkUnlocks.get(); }
    const CComponentMPUnlockTableItems* GetItemUnlocks() const { return m_itemUnlocks.get(); }
    const CComponentMPLevelXPTable* GetLevelXPData() const { return m_levelXP.get(); }
    const CComponentMPRankLevel* GetRankLevelData() const { return m_ranks.get(); }
    const CComponentMPPerks* GetPerksData() const { return m_perks.get(); }

    // A new transport (any previous one is deleted) with an empty game queue and the local
    // device name fetched; MP_EndCommunication deletes it.
    void MP_BeginCommunication();
    // Tells every known device that this one leaves (quit, unreliable), then deletes the
    // transport.
    void MP_EndCommunication();
    // The quit to every known device, when a transport exists.
    void MP_QuitMultiplayerGame();
    // Null while no multiplayer game exists.
    Comms* GetComms() { return m_comms.get(); }
    bool IsTransportActive() const { return m_comms != nullptr; }
    bool IsMultiplayerGame() const { return m_comms != nullptr; }

    SGameDetails m_gameDetails;
    // Which multiplayer screen to reopen after the menus reload.
    enum E_RETURN_MARK
    {
        RETURN_ONLINE_GAME = 0,
        RETURN_ONLINE_ROOM = 1
    };
    bool m_returnMarks[5] = {false, false, false, false, false};

    static MpManager* Singleton;

private:
    std::unique_ptr<Comms> m_comms;
    std::unique_ptr<CComponentMPXPGain> m_xpData;
    std::unique_ptr<CComponentMPUnlockTableWeapons> m_weaponUnlocks[4];
    std::unique_ptr<CComponentMPUnlockTablePerks> m_perkUnlocks;
    std::unique_ptr<CComponentMPUnlockTableItems> m_itemUnlocks;
    std::unique_ptr<CComponentMPLevelXPTable> m_levelXP;
    std::unique_ptr<CComponentMPRankLevel> m_ranks;
    std::unique_ptr<CComponentMPPerks> m_perks;
};
