#include "game/multiplayer/MpManager.h"

#include "engine/core/os.h"
#include "game/app/Application.h"
#include "game/level/CLevelsManager.h"
#include "game/objects/ObjectRecords.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/MpSweepUnlocks.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CGameObject.h"
#include "game/player/PlayerComponent.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/states/vqGameState.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"
#include "platform/DeviceServices.h"

#include <algorithm>
#include <iterator>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

MpManager* MpManager::Singleton = nullptr;

namespace {

// Copies a name of at most 20 bytes (the names' field on the wire) into a terminated 21-byte
// field. A longer name is cut at a whole UTF-8 character, so a letter of several bytes is kept
// whole or left out, never shown as junk.
void MpCopyName(char (&to)[21], const char* from)
{
    std::memset(to, 0, sizeof(to));
    if (from) {
        const std::string name = platform::CutAtWholeCharacter(from, 20);
        std::memcpy(to, name.data(), std::min<std::size_t>(name.size(), 20));
    }
}

} // namespace

MpManager::MpManager()
{
    Singleton = this;
    m_gameTypeMark = 1;
    InitGameTypeRecords();
    ResetLoadout();
    MP_ResetPlayersDetails();
    ResetConnectionMsg();
    for (int& step : m_syncStep)
        step = -1;
    // The loadout carousels ask the manager which entries are open and at what rank.
    m_sweepAnswers = std::make_unique<CMpSweepUnlocks>(*this);
    SetSweepUnlocks(m_sweepAnswers.get());
}

MpManager::~MpManager()
{
    if (&SweepUnlocks() == m_sweepAnswers.get())
        SetSweepUnlocks(nullptr);
    m_comms.reset();
    if (Singleton == this)
        Singleton = nullptr;
}

// --- Game details ---

void MpManager::MP_ResetGameDetails()
{
    m_nPlayerIdx = -1;
    m_clientSyncState = 0;
    m_matchStartTime = 0;
    for (int i = 0; i < Comms::MAX_DEVICES; ++i) {
        m_readyToStart[i] = false;
        m_inGame[i] = false;
        m_syncStep[i] = -1;
    }
    MP_ResetPlayersDetails();
    ResetConnectionMsg();
    m_badConnectivity = false;
    m_teamChoice = 0;
    m_endCounter = -1;
    m_quitCountdown = -1;
    m_skinChoice = m_defaultSkin;
    m_teamGame = m_flagGame = m_freezeGame = m_fourthGame = false;
    m_endGameReceived = false;
    m_teamScores[0] = m_teamScores[1] = 0;
    m_loadout1 = -1;
    m_lastPositionsTime = 0;
    m_firstBlood = false;
    m_killTimes.clear();
    std::fill(std::begin(m_frameKills), std::end(m_frameKills), 0);
    std::fill(std::begin(m_frameFreezes), std::end(m_frameFreezes), 0);
    m_controlState = 0;
    std::memset(m_customMessage, 0, sizeof(m_customMessage));
    m_customShown = false;
    m_customTime = 0;
    m_lastForwardedShot = 0;
    // A new match rates its connection afresh.
    m_ownEchoes = 0;
    m_renderLagSum = 0;
    m_renderLagCount = 0;
    m_lagStatsResetTime = 0;
    m_receptionPercent = 0;
    m_delayPercent = 0;
    // A wait for the online patch belongs to the set-up that asked for it: the waiting screen
    // asks after the set-up's reset, so a wait still marked here is an earlier set-up's, and a
    // patch answering it must not be taken for the new match. The start-loading message keeps
    // a request of its own set-up open across its reset (MpMenuScreens::ApplyStartLoading).
    m_waitingForPatch = false;
    // Each match's XP upload starts afresh: its first look takes the total as sent. The results
    // screen of the match before uploaded that match's XP with its end-of-match awards and read
    // the total back from the ranking, so the total already holds them; measured against the
    // earlier match's last sum it would be sent again on the new match's first frames, and a
    // rank-up those awards reached would be announced in the middle of the new match.
    m_xpUploadTime = 0;
    m_lastUploadedXp = 0;
}

void MpManager::MP_UpdateGameDetails()
{
    static const bool Flags[5][4] = {
        {false, false, false, false}, {true, false, false, false}, {true, true, false, false},
        {true, false, true, false}, {false, false, false, true}};
    const int type = m_gameDetails.gameMode;
    if (type < 0 || type > 4)
        return;
    m_teamGame = Flags[type][0];
    m_flagGame = Flags[type][1];
    m_freezeGame = Flags[type][2];
    m_fourthGame = Flags[type][3];
}

void MpManager::MP_CreateGameDetails()
{
    if (!m_comms)
        return;
    std::uint8_t* details = m_comms->GetGameDetails();
    details[0] = std::uint8_t(m_gameDetails.level);
    details[1] = std::uint8_t(m_comms->GetConnectedDevicesNo() + 1);
    details[2] = std::uint8_t(m_gameDetails.maxPlayers);
    details[3] = std::uint8_t(m_skinChoice);
    details[4] = std::uint8_t(m_teamChoice);
    details[5] = std::uint8_t(m_perkChoice);
    details[6] = std::uint8_t(m_gameDetails.gameMode);
}

// --- Starting and ending ---

void MpManager::ResetLoadout()
{
    m_loadoutPower = 0;
    for (int& s : m_loadoutSelections)
        s = -1;
    m_equipment = 2506;
    m_perkChoice = 0;
}

void MpManager::MP_BeginCommunication()
{
    m_comms.reset();
    AdoptComms(std::unique_ptr<Comms>(new Comms(this)));
    m_comms->GetLocalDeviceName();
}

void MpManager::AdoptComms(std::unique_ptr<Comms> comms)
{
    m_comms = std::move(comms);
    if (!m_comms)
        return;
    m_comms->ResetQueue();
    MP_InitCommandsMessage();
    MP_InitPositionsMessage();
    MP_InitForwardedMessages();
}

bool MpManager::MP_StartServer(bool local)
{
    if (local) {
        ResetLoadout();
        m_localMatch = true;
    }
    // A host started here is a local-network one whatever `local` says: the transport's host
    // start always sets the local connection. The match servers of tools/lanserver start
    // their transports themselves (StartHostTransport), set the online type on them after
    // starting for an online match, and name the device from their options
    // (Comms::SetLocalDeviceName), so they do not pass here.
    m_onlineStart = false;
    MP_BeginCommunication();
    // The transport reports a started host even when its socket failed to open; a host that
    // cannot receive is no host, so that is checked here.
    if (!m_comms->StartServer_WiFi(local) || m_comms->GetSocket() < 0)
        return false;
    MP_CreateGameDetails();
    return true;
}

bool MpManager::MP_StartClient(bool local)
{
    if (local) {
        ResetLoadout();
        m_localMatch = true;
    }
    m_onlineStart = !local;
    MP_BeginCommunication();
    const bool started = m_comms->StartClient_WiFi(local);
    MP_CreateGameDetails();
    return started;
}

bool MpManager::MP_StartServerBT()
{
    m_onlineStart = false;
    MP_BeginCommunication();
    const bool started = m_comms->StartServer_BT();
    MP_CreateGameDetails();
    return started;
}

bool MpManager::MP_StartClientBT()
{
    m_onlineStart = false;
    MP_BeginCommunication();
    const bool started = m_comms->StartClient_BT();
    MP_CreateGameDetails();
    return started;
}

void MpManager::MP_StartDiscoveryBT(bool /*flag*/)
{
    m_onlineStart = false;
    MP_BeginCommunication();
    m_comms->StartDiscoveryBT();
}

void MpManager::InitGameTypeRecords()
{
    std::fill(std::begin(m_gameTypeRecords), std::end(m_gameTypeRecords), std::uint8_t(0));
}

void MpManager::MP_QuitMultiplayerGame()
{
    for (auto& packet : m_forwarded)
        packet.reset();
    m_commands.reset();
    if (!m_comms)
        return;
    // The quit message is its type byte alone, written straight into an array of exactly its
    // size: the same bytes a UDPPacket would give (13 zero bytes of header room, then the type),
    // with no cursor to move and no overflow to test for.
    std::uint8_t datagram[Comms::HEADER_SIZE + 1] = {};
    datagram[Comms::HEADER_SIZE] = MP_MESSAGE_QUIT;
    // Sent to the known devices too (the to-known flag), not only the connected ones: a device
    // that answered this one's probe and has not joined yet holds it in a known slot, and the
    // quit frees that slot there (a searching client then lists this host no more and, with no
    // host left, searches afresh) instead of leaving a gone host offered on its join screen.
    if (m_comms->PutMessageInQueue(datagram, sizeof(datagram), Comms::ALL_DEVICES, false, true, false) < 0)
        m_comms->CommsLog(2, "Comms: Send Quit message failed\n");
}

void MpManager::MP_EndCommunication()
{
    ResetLoadout();
    MP_QuitMultiplayerGame();
    m_comms.reset();
}

// --- Slots ---

// The slots' faults go to the transport's log at its levels (1 a trace, 3 a loss), as its other
// lines do: no free slot, a device added twice, and a lookup that finds no slot where one must
// be (the details or the device of an id no slot holds, the name of a device no slot has: its
// caller gets null or -1 and must not use it). A reserved id's device (-1) and a device's
// player id (255 on a miss) are answered without a line. A manager without a transport (slots
// filled before one starts) writes them to the engine's log at the level the transport would
// give them.
void MpManager::SlotLog(int level, const char* format, ...) const
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (m_comms) {
        m_comms->CommsLog(level, "%s", line);
        return;
    }
    const std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n')
        line[length - 1] = '\0';
    vantry::os::Printer::log(line, level >= 3   ? vantry::ELL_ERROR
                                   : level == 2 ? vantry::ELL_WARNING
                                                : vantry::ELL_INFORMATION);
}

void MpManager::MP_AddPlayerDetails(const char* name, int device, int id, int team, int skin, int perk)
{
    for (SPlayerDetails& s : m_details) {
        if (s.used != 0)
            continue;
        s.used = 1;
        s.device = std::uint8_t(device);
        s.playerId = std::uint8_t(id);
        s.team = std::uint8_t(team);
        s.skin = std::uint8_t(skin);
        s.perk = std::uint8_t(perk);
        if (name)
            MpCopyName(s.name, name);
        return;
    }
    SlotLog(3, "MpManager: MP_AddPlayerDetails failed - no empty slot for %s!\n", name ? name : "");
}

void MpManager::MP_ModifyPlayerDetailsWithDevice(const char* name, int device, int id, int team, int skin,
                                                 int perk)
{
    for (const SPlayerDetails& s : m_details) {
        if (s.device == std::uint8_t(device)) {
            SlotLog(1, "MpManager: added allready %s, device %d, player %d\n", name ? name : "", device, id);
            return;
        }
    }
    for (SPlayerDetails& s : m_details) {
        if (s.used == 0 || s.device != NO_DEVICE)
            continue;
        s.device = std::uint8_t(device);
        s.playerId = std::uint8_t(id);
        s.team = std::uint8_t(team);
        s.skin = std::uint8_t(skin);
        s.perk = std::uint8_t(perk);
        MpCopyName(s.name, name);
        return;
    }
    SlotLog(3, "MpManager: MP_AddPlayerDetails failed - no empty slot for %s!\n", name ? name : "");
}

void MpManager::MP_RemovePlayerDetails(int id)
{
    for (SPlayerDetails& s : m_details) {
        if (s.playerId != std::uint8_t(id))
            continue;
        s.used = 1;
        s.device = NO_DEVICE;
        s.ping = 255;
        s.team = 0;
        s.skin = 0;
        s.perk = 255;
        std::memset(s.name, 0, sizeof(s.name));
    }
}

void MpManager::MP_ResetPlayersDetails()
{
    for (SPlayerDetails& s : m_details)
        s = SPlayerDetails();
}

void MpManager::MP_AddPingValueToPlayer(int device, int ping)
{
    for (SPlayerDetails& s : m_details)
        if (s.device == std::uint8_t(device))
            s.ping = std::uint8_t(ping);
}

bool MpManager::MP_IsPlayerAssigned(int id) const
{
    for (const SPlayerDetails& s : m_details)
        if (s.used != 0 && s.playerId == std::uint8_t(id))
            return s.device != NO_DEVICE;
    return false;
}

int MpManager::MP_GetPlayersNb() const
{
    int n = 0;
    for (std::size_t id = 0; id < m_players.size(); ++id)
        n += MP_IsPlayerAssigned(int(id)) ? 1 : 0;
    return n;
}

// An id outside 0 to 9 names no player: it finds no slot even where a reset slot holds 255.
MpManager::SPlayerDetails* MpManager::MP_GetPlayerDetailsForPlayerId(int id)
{
    for (SPlayerDetails& s : m_details)
        if (s.playerId == std::uint8_t(id) && id >= 0 && id < MAX_PLAYERS)
            return &s;
    SlotLog(3, "MpManager: MP_GetPlayerDetailsForPlayerId no playerDetails for playerId %d!\n", id);
    return nullptr;
}

int MpManager::MP_GetPlayerIndexForDevice(int device) const
{
    // 255 (or -1) is a free slot's device, not a device: it owns no player.
    if (device < 0 || device >= NO_DEVICE)
        return 255;
    for (const SPlayerDetails& s : m_details)
        if (s.device == std::uint8_t(device))
            return s.playerId;
    return 255;
}

int MpManager::MP_GetDeviceIndexForPlayer(int id) const
{
    bool reserved = false;
    if (id >= 0 && id < MAX_PLAYERS)
        for (const SPlayerDetails& s : m_details) {
            if (s.playerId != std::uint8_t(id))
                continue;
            if (s.device != NO_DEVICE)
                return s.device;
            reserved = true;
        }
    // A reserved id (a player who left, or a place no device has taken yet) is a player with
    // no device: -1, and no fault. Only an id that no slot holds is one: during a match every
    // id 0 to 9 has a slot, and the line tells of a lookup that broke that.
    if (!reserved)
        SlotLog(3, "MpManager: MP_GetDeviceIndexForPlayer no device for playerId %d!\n", id);
    return -1;
}

const char* MpManager::MP_GetPlayerNameForDevice(int device) const
{
    // 255 (or -1) is the mark of a slot without a device, not a device: the first slot holding
    // it is a reserved or reset one, whose empty name belongs to no player. As in
    // MP_GetPlayerIndexForDevice, no player has that device, and the answer is the miss's.
    if (device >= 0 && device < NO_DEVICE)
        for (const SPlayerDetails& s : m_details)
            if (s.device == std::uint8_t(device))
                return s.name;
    SlotLog(3, "MpManager: MP_GetPlayerNameForDevice no playerId for device %d!\n", device);
    return nullptr;
}

int MpManager::MP_GetFreeSlotForPlayer() const
{
    for (int id = 0; id < MAX_PLAYERS; ++id)
        for (const SPlayerDetails& s : m_details)
            if (s.used != 0 && s.playerId == id && s.device == NO_DEVICE)
                return id;
    return -1;
}

int MpManager::MP_GetPlayerDefaultTeam(int id) const
{
    if (!m_teamGame)
        return 0;
    int counts[3] = {0, 0, 0};
    for (std::size_t i = 0; i < m_players.size(); ++i) {
        if (int(i) == id || !MP_IsPlayerAssigned(int(i)))
            continue;
        const int team = m_players[i]->m_team;
        if (team == 1 || team == 2)
            ++counts[team];
    }
    return counts[1] > counts[2] ? 2 : 1;
}

// An id outside 0 to 9 names no player: it is not active even where a reset slot holds 255.
bool MpManager::MP_IsPlayerIdActive(int id) const
{
    if (id < 0 || id >= MAX_PLAYERS)
        return false;
    for (const SPlayerDetails& s : m_details)
        if (s.playerId == std::uint8_t(id))
            return true;
    return false;
}

bool MpManager::MP_AreAllPlayerIdsActive() const
{
    for (int id = 0; id < MAX_PLAYERS; ++id)
        if (!MP_IsPlayerIdActive(id))
            return false;
    return true;
}

void MpManager::MP_CreatePlayers()
{
    m_players.clear();
    for (int id = 0; id < MAX_PLAYERS; ++id)
        m_players.emplace_back(new MpPlayer(id));
}

MpPlayer* MpManager::GetPlayer(int id)
{
    return id >= 0 && id < int(m_players.size()) ? m_players[std::size_t(id)].get() : nullptr;
}

MpPlayer* MpManager::GetMpPlayer(const CGameObject* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->GetComponent(PlayerComponent::TYPE) != nullptr)
        return GetPlayer(m_nPlayerIdx);
    if (const auto* remote = dynamic_cast<const RemotePlayerComponent*>(object->GetComponent(RemotePlayerComponent::TYPE)))
        return GetPlayer(remote->GetPlayerId());
    return nullptr;
}

float MpManager::GetLocalMegaShield()
{
    const MpPlayer* local = GetPlayer(m_nPlayerIdx);
    return local != nullptr ? local->m_extraHealth : 0.0f;
}

void MpManager::MP_ClientResetLagLossStats()
{
    m_ownEchoes = 0;
    m_lagStatsResetTime = vantry::os::Timer::getRealTime();
}

// --- Removing ---

void MpManager::MP_RemovePlayer(int device)
{
    // A device is a transport slot 0 to 31; another value (a lookup's -1) names nobody.
    if (device < 0 || device >= Comms::MAX_DEVICES)
        return;
    m_readyToStart[device] = false;
    m_inGame[device] = false;
    m_syncStep[device] = -1;
    for (bool* answered : m_requestAnswered)
        answered[device] = false;
    const int id = MP_GetPlayerIndexForDevice(device);
    if (IsServer()) {
        // The commands packet is gone once the host quits (MP_QuitMultiplayerGame): a device
        // removed after that is announced to nobody.
        if (m_commands)
            MP_AddCommand(MpPlayerQuit{std::uint8_t(id)});
        m_comms->RemoveDevice(device);
        if (IsTopStateKind(13))
            return;
        MP_RemoveGamePlayer(id);
        return;
    }
    if (device == 0) {
        if (m_comms)
            m_comms->RemoveDevice(0);
        if (IsOnline())
            return;
    }
    MP_RemoveGamePlayer(id);
}

void MpManager::MP_RemoveGamePlayer(int id)
{
    if (id < 0 || id >= int(m_players.size()))
        return;
    MpPlayer& p = *m_players[std::size_t(id)];
    if (m_comms && IsServer()) {
        // What the player leaves behind: its mines, and in a flag game the flag it carried,
        // which goes home where the others can take it again.
        MP_ServerRemoveMines(id);
        if (m_flagGame && p.m_carriedFlag > 0)
            MP_ServerDropFlag(id);
    }
    MP_RemovePlayerDetails(id);
    p.m_renderDelay = 0;
    p.m_respawnTime = 0;
    p.m_respawnPosition = vantry::core::vector3df();
    p.m_connectivityState = p.m_extrapolations = p.m_disconnectEvents = 0;
    p.m_badSince = 0;
    p.m_connectivityCheckTime = 0;
    p.ResetStats();
    p.m_carriedFlag = 0;
    p.m_spawnPoint = -1;
    // A player who takes the id later holds nothing this one picked up or carried.
    p.m_pickedUpWeapons.clear();
    p.m_loadoutWeapons.clear();
    // The record is also marked out of the match (the host marks it in again when it starts a
    // client that takes the id, a client when it hears that player announced) and its position
    // samples go, so a player who takes the id later starts from samples of its own, not from
    // where this one stood.
    p.m_enabled = false;
    p.m_received.clear();
    p.ResetMPPowerups();
    if (MPPerksComponent* perks = p.GetPerks())
        perks->ResetPerks();
    // The player's body leaves the match with it, this device's own player's too (its host
    // counts it out): a remote one is first set back as a respawn leaves it, unfrozen.
    if (RemotePlayerComponent* remote = p.GetRemoteComponent()) {
        remote->Respawn();
        FreezeHealth(p, false);
    }
    if (CGameObject* object = p.GetObject())
        object->Enable(false);
}

void MpManager::MP_SetClientReadyToStart(int device)
{
    if (device >= 0 && device < Comms::MAX_DEVICES)
        m_readyToStart[device] = true;
}

// The host starts each client as soon as that client's own clock sync ends, and
// MP_ResetGameDetails clears the ready flags itself: nothing in the game or its tools waits on
// them all or resets them through the next two (only tests call them).
void MpManager::MP_ResetClientsReadyToStart()
{
    for (int i = 0; i < Comms::MAX_DEVICES; ++i) {
        m_readyToStart[i] = false;
        m_syncStep[i] = -1;
    }
    m_clientSyncState = 0;
    m_matchStartTime = 0;
}

// Whether no connected device is still to report ready. Without a transport no device is
// connected, so none is waited for.
bool MpManager::MP_AreAllClientsReadyToStart() const
{
    if (!m_comms)
        return true;
    for (int i = 0; i < Comms::MAX_DEVICES; ++i)
        if (m_comms->IsDeviceConnected(i) && !m_readyToStart[i])
            return false;
    return true;
}

void MpManager::AddNewConnectionMsg(const char* name, int kind, int id)
{
    for (SConnectionMessage& m : m_connectionMsgs) {
        if (m.kind != -1)
            continue;
        MpCopyName(m.name, name);
        m.kind = kind;
        m.playerId = id;
        m.time = vantry::os::Timer::getRealTime();
        return;
    }
}

void MpManager::RemoveConnectionMsg(int i)
{
    if (i >= 0 && i < CONNECTION_MESSAGES)
        m_connectionMsgs[i] = SConnectionMessage();
}

void MpManager::ResetConnectionMsg()
{
    for (SConnectionMessage& m : m_connectionMsgs)
        m = SConnectionMessage();
}

bool MpManager::IsTopStateKind(int kind) const
{
    if (!Application::HasInstance())
        return false;
    const vqGameState* top = Application::GetInstance()->CurrentState();
    return top && top->isKindOf(kind);
}

std::string MpManager::GetProfileUserName() const
{
    QorvexManager* online = QorvexManager::Singleton;
    if (!online)
        return std::string();
    // In an online match a player logged in to the online service goes by the account it
    // logged in with. When the player chose not to be remembered, the login screen empties its
    // texts and saves them empty (GS_OnlineLogin::ShowTextFields): reloading the stored profile
    // would give an empty name (and drop the session's password), and the player would carry
    // the machine's name.
    const bool loggedIn = online->GetCurrentUserState() == 1;
    if (loggedIn && m_onlineStart && !online->GetPlayerName().empty())
        return online->GetPlayerName();
    // A local match is no business of the account: its players go by the stored profile's name
    // (else the chosen or the machine's), as they did before any login. A login that holds
    // keeps its texts: the profile is read beside it.
    if (loggedIn)
        return online->ReadProfileUserName();
    online->LoadProfile();
    return online->GetUserName();
}

bool MpManager::MP_IsLobbySessionTakenOver() const
{
    const CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
    return IsOnline() && lobby != nullptr && lobby->m_errorCode == CLobbySkin::ERROR_SAME_ACCOUNT;
}

bool MpManager::UpdateLobbyConnectionStatus()
{
    // Only while the lobby-connected flag is set (by the login's lobby step): clearing it here
    // makes the lobby's end of the session raise the lost-connection screen once per lobby
    // session, not once a frame while the lobby keeps its error.
    if (!IsLobbyConnected() || !MP_IsLobbySessionTakenOver())
        return false;
    SetLobbyConnected(false);
    return MP_PushConnectionLost(5);
}

bool MpManager::GetMatchServer(std::string& address, int& port) const
{
    const CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
    if (!lobby || lobby->GetGameServerPort() == 0)
        return false;
    address = lobby->GetGameServerAddress();
    port = lobby->GetGameServerPort();
    return true;
}

int MpManager::MP_SkinForTeam(int team, int skin) const
{
    if (team == 1)
        skin = 2;
    else if (team == 2)
        skin = 10;
    const CComponentSkin_Config* skins = CLevelsManager::Singleton ? CLevelsManager::Singleton->GetSkins() : nullptr;
    const int count = skins ? int(skins->m_skins.size()) : 256;
    return skin >= 0 && skin < count ? skin : -1;
}

int GetPlatform()
{
    return -1;
}

bool IsGameKitAvailable()
{
    return true;
}

void MP_SendLobbyNames()
{
}
