// MpManager: the multiplayer side of the game. One object, made by the application and kept
// for the whole run, that owns the transport (Comms) while a match is set up or played, the
// ten player-details slots, the players' match records (MpPlayer), the commands, positions
// and forwarded packets, the match settings and clock, and the progression tables. It starts
// a device as host or client, writes and reads the match messages, keeps the clocks in step
// and draws remote players from their samples. The host decides: it is slot 0 of every
// client's transport, and player 0 when it plays (the match server of tools/lanserver has no
// player of its own, and the first device to join it is player 0).
//
// Peers are checked before a message is applied: the host takes from clients only the types a
// client sends, naming the sender's own player; a client takes match messages only from
// slot 0 (its host). The codec drops what is malformed or out of range (ids above 9, clock
// indices from 50). Singleton made by the application. Main thread only.
#pragma once

#include "game/multiplayer/Comms.h"
#include "game/multiplayer/GenericDataPacket.h"
#include "game/multiplayer/MpMatchObjects.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class IComponentBase;
class CComponentMPXPGain;
class CComponentMPUnlockTableWeapons;
class CComponentMPUnlockTableItems;
class CComponentMPUnlockTablePerks;
class CComponentMPLevelXPTable;
class CComponentMPRankLevel;
class CComponentMPPerks;
class ISweepUnlocks;
class CGameObject;
struct CDamage;
class CCollisionManager;

// The platform the match runs on for the online services: -1, none of the tablets they tell
// apart.
int GetPlatform();
// Whether the platform's game-centre service can be asked: this platform's answers (its
// achievements are the online module's), so true.
bool IsGameKitAvailable();
// The names of a lobby's players go to its peers through the online lobby itself: nothing to
// send here.
void MP_SendLobbyNames();

class MpManager : public ICommsOwner
{
public:
    MpManager();
    ~MpManager() override;
    MpManager(const MpManager&) = delete;
    MpManager& operator=(const MpManager&) = delete;

    static constexpr int MAX_PLAYERS = 10;
    static constexpr int CONNECTION_MESSAGES = 32;
    static constexpr int NO_DEVICE = 255;
    static constexpr int PATCH_SIZE = 1024;
    static constexpr int CUSTOM_SIZE = 256;
    static constexpr int MAX_RENDER_DELAY = 310;
    // Drawn positions: a jump above this between two samples is a respawn (snap).
    static constexpr int RESPAWN_JUMP = 400;
    // Lateness (ms) past the newest sample beyond which a disconnect event is counted.
    static constexpr int MAX_LATENESS = 59;
    // A client's position sample, as the host takes it: stamped at most this far (ms) past the
    // host's match clock (a synced clock runs a few ms off, never a second)...
    static constexpr int SAMPLE_AHEAD_MS = 500;
    // ...at most this far before the newest sample taken (datagrams overtake each other by a
    // few ms; a whole second late is a replay)...
    static constexpr int SAMPLE_BEHIND_MS = 1000;
    // ...and no farther from the newest taken sample than a body moves at this speed (units a
    // second: 50 m/s, beyond a jump pad's flight and a vehicle's top speed) in the time between
    // their stamps, plus RESPAWN_JUMP for the rounding of the short positions and a frame's
    // step. Two kinds of sample are taken however far they lie from the newest: the first far
    // one within RESPAWN_JUMP_MS of the host placing the player on a spawn point (taken as the
    // jump there, wherever it lies: the host does not compare it with the spawn point), and
    // one within TELEPORT_ARRIVAL_REACH of a level's teleport destination.
    static constexpr int MAX_SAMPLE_SPEED = 5000;
    // The melee a client's blows may deal: one ms of a blow per ms that passes on the host,
    // with at most this much saved up (blows of frames that arrive together after a late
    // datagram).
    static constexpr int MELEE_BURST_MS = 300;
    // How long after the host placed a player on a spawn point its device may take to show it
    // there (the respawn message's trip and a slow frame).
    static constexpr int RESPAWN_JUMP_MS = 5000;
    // How long (ms) the host goes on asking a client that finished loading for its clock before
    // it gives the client up: a busy device (a slow load's last frames, a loaded machine) may
    // answer nothing for seconds, and its slot and player stay its own meanwhile.
    static constexpr int CLOCK_SYNC_GIVE_UP_MS = 20000;
    // How near a teleport's destination object a sample counts as the teleport's arrival (the
    // teleport sets the player back from it by its own range and a margin).
    static constexpr int TELEPORT_ARRIVAL_REACH = 2000;
    // The host answers a device's request for the players snapshot, for the power-ups'
    // snapshot and for the online patch at most once per this many ms, each kind on its own: a
    // client asks for each once as its level starts, and a request of a byte (many in one
    // datagram, or in the name of a joined device's address) must not bring back hundreds of
    // bytes to that address each time.
    static constexpr int REQUEST_ANSWER_GAP_MS = 1000;
    enum ERequestAnswer { ANSWER_SNAPSHOT, ANSWER_MP_POWERUP_SNAPSHOT, ANSWER_PATCH, ANSWER_KINDS };
    // The host also holds a client's samples to its own clock, whatever their stamps say: a
    // sample within reach by the stamps moves the player at most MAX_SAMPLE_SPEED times the
    // host's time since it took the player's newest sample, plus what is left of a reserve
    // of this many centimetres (a hundredth as many units in a level in metres). The reserve is what the samples of a short hold-up (the host's slow
    // frame, datagrams that arrive together) still move after the time they waited was spent
    // (300 ms at MAX_SAMPLE_SPEED); it fills up again by the time a sample leaves unused. The
    // stamps' own slack (RESPAWN_JUMP) is given once by the reserve, not again with every sample.
    static constexpr int SAMPLE_REACH_RESERVE = 1500;
    // The host honours a client's respawn request only from a dead player at least this long
    // (ms of the host's real time) after it died. The client asks once, after its own wait of
    // PlayerComponent::RESPAWN_WAIT_MS (2.5 s) from when it heard of the death, which comes
    // after the host's; the half second less leaves room for a clock that runs a little slow.
    static constexpr int RESPAWN_REQUEST_WAIT_MS = 2000;

    // The match the menus set up: level, mode and limits (sent in the start-loading message).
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
    // One player-details slot; device 255 = none. The name is held terminated.
    struct SPlayerDetails
    {
        std::uint8_t used = 0;
        char name[21] = {};
        std::uint8_t device = NO_DEVICE;
        std::uint8_t ping = 255;
        std::uint8_t playerId = 255;
        std::uint8_t team = 0;
        std::uint8_t skin = 0;
        std::uint8_t perk = 255;
    };
    struct SConnectionMessage
    {
        char name[21] = {};
        int kind = -1;  // -1 free, 1 joined or changed team, 2 left
        std::uint32_t time = 0;
        int playerId = -1;
    };

    // --- Game details ---
    void MP_ResetGameDetails();
    // The four mode flags from the game type; types outside 0 to 4 leave them.
    void MP_UpdateGameDetails();
    // The transport's seven game-detail bytes from the details and the player's choices.
    void MP_CreateGameDetails();

    // --- Starting and ending ---
    // False, with no game details written, when the transport fails to start (its socket did
    // not open).
    bool MP_StartServer(bool local);
    bool MP_StartClient(bool local);
    bool MP_StartServerBT();
    bool MP_StartClientBT();
    // A new transport (as MP_BeginCommunication) that looks for Bluetooth peers. This
    // platform's Bluetooth transport finds none; the flag is the menus' and changes nothing.
    void MP_StartDiscoveryBT(bool flag);
    // The seven game-type bytes after the constructor's mark back to 0, the lobby-connected
    // flag among them. That flag is set when the login's lobby session connects and cleared
    // only when the lobby ends the session because the account logged in elsewhere
    // (UpdateLobbyConnectionStatus); nothing else clears it after construction, a logout
    // included.
    void InitGameTypeRecords();
    bool IsLobbyConnected() const { return m_gameTypeRecords[LOBBY_CONNECTED_RECORD] != 0; }
    void SetLobbyConnected(bool connected) { m_gameTypeRecords[LOBBY_CONNECTED_RECORD] = connected ? 1 : 0; }
    // A new transport (any previous one is deleted) owned by this manager, with an empty game
    // queue and the local device name fetched.
    void MP_BeginCommunication();
    // Resets the loadout, tells every connected or known device that this one leaves (quit,
    // unreliable, through MP_QuitMultiplayerGame, which also empties the commands and
    // forwarded packets), then deletes the transport.
    void MP_EndCommunication();
    // Takes a transport made elsewhere (MP_BeginCommunication's own, or a test's, created with
    // this manager as its owner; the headless servers of tools/lanserver start theirs through
    // MP_BeginCommunication): its game queue is emptied and the frame's packets are built anew;
    // the local device name is not fetched (MP_BeginCommunication does that after adopting its
    // own).
    void AdoptComms(std::unique_ptr<Comms> comms);
    void MP_QuitMultiplayerGame();
    void ResetLoadout();
    void MP_ResetSkin() { m_skinChoice = m_defaultSkin; }

    Comms* GetComms() { return m_comms.get(); }
    bool IsTransportActive() const { return m_comms != nullptr; }
    bool IsMultiplayerGame() const { return m_comms != nullptr; }
    bool IsServer() const { return m_comms && m_comms->IsHost(); }
    // The transport's own answer: a match on the local network or over Bluetooth (a transport
    // that was never started logs that its connection type is invalid and answers false).
    bool IsLocal() const { return m_comms && m_comms->IsLocal(); }
    bool IsOnline() const { return m_comms && m_comms->GetConnectionType() == Comms::CONNECTION_ONLINE; }

    // --- Slots ---
    void MP_AddPlayerDetails(const char* name, int device, int id, int team, int skin, int perk);
    void MP_ModifyPlayerDetailsWithDevice(const char* name, int device, int id, int team, int skin,
                                          int perk) override;
    // The id stays reserved (used, device none) and unassigned.
    void MP_RemovePlayerDetails(int id);
    void MP_ResetPlayersDetails();
    void MP_AddPingValueToPlayer(int device, int ping);
    bool MP_IsPlayerAssigned(int id) const;
    int MP_GetPlayersNb() const;
    // Null (logged) when no slot holds the id.
    SPlayerDetails* MP_GetPlayerDetailsForPlayerId(int id);
    // 255 when no slot has the device.
    int MP_GetPlayerIndexForDevice(int device) const override;
    // -1 when the player has no device: silently for a reserved id (a player who left, a place
    // no device has taken), with a fault line when no slot holds the id at all.
    int MP_GetDeviceIndexForPlayer(int id) const;
    const char* MP_GetPlayerNameForDevice(int device) const override;
    // The first reserved id (used, device none), or -1.
    int MP_GetFreeSlotForPlayer() const override;
    int MP_GetPlayerDefaultTeam(int id) const;
    bool MP_IsPlayerIdActive(int id) const;
    bool MP_AreAllPlayerIdsActive() const;
    const SPlayerDetails& GetSlot(int i) const { return m_details[i]; }

    // The ten match records (made by MP_CreatePlayers for a match); null before the first
    // match made them or for an id outside 0 to 9. Nothing empties them when a match ends: the
    // last match's records stay until the next match makes its own.
    void MP_CreatePlayers();
    MpPlayer* GetPlayer(int id);
    // The match record of a game object: the local player's through its player component, a
    // remote player's through its remote-player component's id; null for any other object.
    MpPlayer* GetMpPlayer(const CGameObject* object);
    // The mega shield of the local player: what is left, as it decays, of the health its
    // power-up granted above the maximum (0 without a local record).
    float GetLocalMegaShield();
    // Capture the flag starts each side at its own team's spawn points.
    bool UsesTeamSpawnPoints() const { return m_flagGame; }
    // The player's game object (not owned), given by whoever builds the players; its remote
    // player component, when it has one, is linked to this manager and takes the id.
    void SetPlayerObject(int id, CGameObject* object);
    int GetPlayersCount() const { return int(m_players.size()); }

    // --- Removing ---
    void MP_RemovePlayer(int device) override;
    void MP_RemoveGamePlayer(int id);
    void MP_SetClientReadyToStart(int device);
    void MP_ResetClientsReadyToStart();
    bool MP_AreAllClientsReadyToStart() const;
    void AddNewConnectionMsg(const char* name, int kind, int id) override;
    void RemoveConnectionMsg(int i);
    void ResetConnectionMsg();
    const SConnectionMessage& GetConnectionMsg(int i) const { return m_connectionMsgs[i]; }

    // The skin a player is drawn in: by team (team 1 skin 2, team 2 skin 10), else its own.
    // -1 for a skin outside the level's skin list (a peer's stray value, or a team skin the
    // level lacks; without a levels manager any skin above 255), which every caller leaves
    // unapplied.
    int MP_SkinForTeam(int team, int skin) const;

    // --- Messages (MpManager_Messages.cpp) ---
    // Applies every queued message whose sender and values pass the checks; the rest are
    // dropped and counted.
    void MP_HandleIncomingMessages();
    // The peer check alone: true when a message of these bytes, from that transport slot, may
    // be applied on this device. MP_HandleIncomingMessages is its one caller. The start of
    // loading and the patch, which this layer does not apply, it refuses: the waiting screens
    // take those from slot 0 themselves (MP_ClientApplyStartLoading, MP_ReceiveOnlinePatch).
    bool MP_IsMessageAccepted(const std::uint8_t* data, std::uint32_t length, int device) const;
    // The host's check of a client's shot before it replays it: the shot starts near where
    // the host last knew the sender to be (its newest received position, else its object) and
    // comes from a weapon it can hold (MP_CanHoldWeapon) that its remote player carries (when
    // the host draws one for it).
    bool MP_IsRemoteLaunchAccepted(const std::uint8_t* data, std::uint32_t length, int sender) const;
    // The host's reaches (shot, sample, teleport arrival) are in centimetres, as the game's
    // figures are: a level unit is this many of them (0.01 in a level in metres, judged by the
    // height of the player's body, else the level's own player; 1 without either).
    float MP_LevelCentimetre(const MpPlayer& p) const;
    // The same check of where a client's grenade starts.
    bool MP_IsRemoteThrowAccepted(const std::uint8_t* data, std::uint32_t length, int sender) const;
    // The weapons a player can hold as far as the host can know: one it saw the player pick up
    // since its last respawn; in a one-shot match the one weapon; otherwise an available weapon
    // of the match's weapon table, or a weapon of the loadout tables that is one of the
    // player's loadout (m_loadoutWeapons) or, while that has fewer than the loadout's four
    // weapon places, may join it. True for any weapon when the host has neither table.
    bool MP_CanHoldWeapon(const MpPlayer& p, int weapon) const;
    // The weapon is an available one of the match's weapon table; `known` is set when the host
    // has that table.
    bool MP_IsMatchTableWeapon(int weapon, bool& known) const;
    // Host: a client's accepted shot, reload or weapon change used this weapon: one of the
    // loadout tables (not of the match's table, not picked up) joins the player's loadout.
    void MP_NoteWeaponUsed(MpPlayer& p, int weapon);
    void NoteClientWeapon(const std::uint8_t* data, std::uint32_t length, int device);
    // The host's check of a client's weapon change or reload: a weapon it can hold
    // (MP_CanHoldWeapon) that its remote player carries (when the host draws one for it).
    bool MP_IsWeaponClaimAccepted(const std::uint8_t* data, std::uint32_t length, int sender) const;
    // The host's check of a client's position sample (SAMPLE_AHEAD_MS, SAMPLE_BEHIND_MS,
    // MAX_SAMPLE_SPEED): a refused sample moves nobody and is never the place a shot is judged
    // from.
    bool MP_IsPositionSampleAccepted(const std::uint8_t* data, std::uint32_t length, int sender) const;
    // The sample lies within what the player moves from its newest taken sample in the time
    // between their stamps.
    bool MP_IsSampleWithinReach(const MpPlayer& p, const vantry::core::vector3df& at, std::int32_t time) const;
    // The host placed the player on a spawn point at most RESPAWN_JUMP_MS ago and has taken no
    // sample beyond reach since: the first such sample, wherever it lies, counts as the jump to
    // the spawn point and closes the window.
    bool MP_IsRespawnJumpOpen(const MpPlayer& p) const;
    // The sample lies within what the host's clock allows since it took the player's newest
    // sample (SAMPLE_REACH_RESERVE); MP_TakeSampleReach spends it for a taken sample.
    bool MP_IsSampleWithinHostReach(const MpPlayer& p, const vantry::core::vector3df& at) const;
    void MP_TakeSampleReach(MpPlayer& p, const vantry::core::vector3df& at, bool jump);
    // Host: of a client's blow of `strength` ms, the ms its melee budget (MELEE_BURST_MS)
    // allows; taken from the budget.
    int MP_TakeMeleeBudget(MpPlayer& p, int strength);
    // True (and the answer counted) when the device had no answer of this kind within
    // REQUEST_ANSWER_GAP_MS.
    bool MP_TakeRequestAnswer(ERequestAnswer kind, int device);
    // The patch message: only from slot 0 of an online match while this client waits for
    // it (after MP_SendPatchRequest). True when taken: copied into the patch buffer and handed
    // to MP_WritePatchToFile, whose result is not looked at (a failed write keeps the old
    // "data.dat" and is logged by the save-file writer).
    bool MP_ReceiveOnlinePatch(const std::uint8_t* data, std::uint32_t length, int device);
    // The start-loading message as a client's waiting screen takes it: only from slot 0 (its
    // host), whole and in range. Sets the local player id, the game details, mode flags, the
    // local-match flag and the slots, makes the match records (with this player's team and
    // spawn point), and sets the game settings' aim assist to the host's. False (nothing
    // changed) otherwise.
    bool MP_ClientApplyStartLoading(const std::uint8_t* data, std::uint32_t length, int device);
    void MP_ServerSendStartLoading(int device) override;
    void MP_ServerSendPings(int device) override;
    void MP_SendPatchRequest(std::int32_t checksum);
    void MP_SendOnlinePatch(int device);
    int GetDroppedMessages() const { return m_droppedMessages; }
    // How many messages of a type were applied since construction (0 outside 0 to 58).
    int GetAppliedMessages(int type) const
    {
        return type >= 0 && type < MP_MESSAGE_COUNT ? m_appliedMessages[type] : 0;
    }

    void MP_InitCommandsMessage();
    void MP_InitPositionsMessage();
    void MP_InitForwardedMessages();
    // Appends a message to the commands packet (device -1) or to the forwarded packets of
    // every connected slot 1 to 31 but `device`. False when it does not fit.
    template <class M>
    bool MP_AddCommand(const M& message, int device = -1);
    // Appends a message to the forwarded packet of that one slot. False when it does not fit.
    template <class M>
    bool MP_AddToForwarded(const M& message, int slot)
    {
        return slot > 0 && slot < Comms::MAX_DEVICES && m_forwarded[slot] && MpEncode(message, *m_forwarded[slot]);
    }
    // The joining snapshot of the match as the host sees it: team scores, slots and records,
    // the weapon each player holds (the host's own player's from its weapon manager, the
    // others' from the copies it draws), and the flags' ids and where they are now.
    MpPlayersSnapshotLow MP_MakeSnapshotLow() const;
    void MP_SendCommandsMessage();
    void MP_ServerSendForwardedMessages();
    GenericDataPacket& GetCommandsPacket() { return *m_commands; }
    GenericDataPacket* GetForwardedPacket(int slot) { return m_forwarded[slot] ? &*m_forwarded[slot] : nullptr; }
    GenericDataPacket* GetPositionsPacket() { return m_positions ? &*m_positions : nullptr; }
    // The memory the frame's packets are built over; empty until they are first built (the
    // first transport this manager takes, AdoptComms, builds them).
    const std::vector<std::uint8_t>& GetPacketMemory() const { return m_packetMemory; }

    // --- Clock sync and drawn positions (MpManager_Sync.cpp) ---
    void MP_ServerSyncPlayers();
    // Client, every frame of the loading state once the level is loaded: reads the incoming
    // messages, checks the lobby session (an online client whose account was taken over is
    // told now, with the lost-connection screen of reason 5, and never starts the match), then
    // tells the host it finished loading and answers true once the host's start arrived (or
    // when there is no transport, or it is no longer connected: nothing left to wait on). A
    // loss this device already told keeps the match from starting without a second screen.
    bool MP_ClientSync();
    // Online: the lobby ended this device's session (its account logged in elsewhere).
    bool MP_IsLobbySessionTakenOver() const;
    // Online, while the lobby session is connected: when the lobby ended it, the session is no
    // longer connected and the lost-connection screen of reason 5 is pushed. This manager thus
    // tells the loss once per lobby session, by the in-game frame or by a client's loading
    // step, whichever sees it first. The online menus check the lobby's error on their own
    // (GS_NewBaseMenu::UpdateLobbyConnectionStatus) and leave this flag as it is. True when it
    // pushed the screen now.
    bool UpdateLobbyConnectionStatus();
    void MP_SetRenderDelay(int device, int roundTrip);
    static int RenderDelayFor(int roundTrip);
    std::int32_t GetMatchTime() const;
    // The drawn position of a remote player; snap is set when it must be placed unsmoothed.
    vantry::core::vector3df GetNextRenderPosition(int id, bool& snap);
    vantry::core::vector3df MP_GetVelocity(int id) const;
    void MP_HandlePositionMessage(const std::uint8_t* data, std::uint32_t length);
    // Every 67 ms (the first call only stamps the time): a client sends its own newest sample
    // alone to the host; the host sends, for every assigned player, the newest entry of its
    // shown history (its own player's recorded place; a remote player's where the host drew
    // it, or, on the tests' headless host, its newest received sample) to every device in
    // game. Unreliable. Nothing goes out without a sample.
    void MP_ClientSendPositionsMessage();
    void MP_ServerSendPositionsMessage();
    // Appends where the local player's object stands now, at the match time, to its own
    // history (the samples the positions messages send); nothing without an object or when the
    // newest sample is not older. At most MpPlayer::MAX_RECEIVED samples are kept.
    void MP_RecordOwnPosition();
    bool MP_AddToPositionsMessage(int id);
    MpLevelBox& GetLevelBox() { return m_levelBox; }
    // When the match's level starts: positions are quantised over the box (-1, -1, -1) to
    // (1, 1, 1) grown by the collision world's bounding box (the box alone without a world),
    // so every device of the match, loading the same level, reads the same positions back.
    void MP_InitPositionBoundings(const CCollisionManager* world);
    int GetClockStep(int slot) const { return m_syncStep[slot]; }
    std::int32_t GetClockSample(int slot, int i) const { return m_clockSamples[slot][i]; }
    std::int32_t GetClockOffset(int slot, int i) const { return m_clockOffsets[slot][i]; }

    // --- Connectivity (MpManager_Rules.cpp) ---
    // At the end of every in-game frame but one that ends the match (it shows the results
    // instead), with the frame rate (frames per second): rates each remote player every 2 s
    // by the extrapolations and disconnect events its drawn positions counted, then acts: a
    // client warns, counts down and leaves a host that stays bad; a host kicks a player bad
    // for more than 10000 ms. A loss notes m_connectionLostReason (2 bad connectivity, 3
    // wireless network off, 6 not connected) and pushes the connection-lost screen.
    void UpdateConnectivity(int framesPerSecond);
    // The rating half of UpdateConnectivity: every assigned remote player whose window is older
    // than 2000 ms gets state 0, 1 (low: more extrapolations than frames per second) or 2 (bad:
    // more disconnect events; its bad-since time starts), and a new window.
    void ComputeConnectivityState(int framesPerSecond);
    // The acting half: the lost-connection screen, a client's countdown (on the host's own
    // player's state only), the host's kicks.
    void HandleConnectivityState();
    // Whether player `id` is the host's own (its details name the host's device, 0); a match
    // server with no player of its own has none.
    bool IsHostsOwnPlayer(int id) const;
    // Notes the reason (2 bad connectivity, 3 wireless network off, 5 lobby account taken
    // over, 6 not connected) and pushes the lost-connection screen on the application's
    // states. False when there is no application or no such screen (the reason stays noted).
    bool MP_PushConnectionLost(int reason);
    int m_connectionLostReason = 0;
    std::uint32_t m_quitCountdownStart = 0;
    // When this host last announced a player that finished its clock sync (real clock, ms; 0 while
    // none has). Kept with the manager's match state; nothing in the game reads it yet.
    std::uint32_t m_lastNewPlayerTime = 0;

    // --- Rules (MpManager_Rules.cpp) ---
    // Host, every frame: true once the match is over (time or score limit). A team game tied
    // at its end gets 3 more minutes instead; the end message is written once.
    bool MP_CheckEndGame();
    // Host: a melee blow of the attacker at the position and match time hits, in id order,
    // every live player it faces within 250 units of another team (of any team with friendly
    // fire on, outside freeze games; of any other player outside team games); damage, deaths
    // and freezes are announced. In a freeze game the first player it freezes ends the blow:
    // the players after it are not hit. True on a hit. A frozen attacker strikes nobody.
    bool MeleeDamageMp(int factor, int strength, int attacker, const vantry::core::vector3df& position,
                       std::int32_t time);
    void MP_ServerAddDeadMessage(int victim, int killer, int weapon, bool headshot, int cause);
    // Host, team games, every frame: with two or more players and one team empty, the
    // lowest-id player of the other team moves over (its statistics reset).
    void UpdateAutoBallanceTeams();
    // Host: a player asks to change team. Granted (it dies by its own hand and moves) when its
    // team keeps another player; else refused with a change message of reset 0.
    void MP_ServerHandleTeamChangeRequest(int id);
    // --- Requests (MpManager_Requests.cpp) ---
    // A client in a team game asks the host to move its player to the other team (the host
    // decides, MP_ServerHandleTeamChangeRequest). False, nothing queued, on the host, outside a
    // team game, before this client has a player, or when the commands packet is full.
    bool MP_ClientAddRequestChangeTeam();
    // Host: a player frozen (or freed) by another or by itself. Announced to every device and
    // applied here; the host's own player stops moving and shooting while frozen and respawns
    // when freed. False, nothing done, on a client or when either id has no record. A full
    // commands packet loses the announcement (logged), but the freeze is applied here all
    // the same and the answer is true.
    bool MP_ServerAddFreezeMessage(int victimId, int freezerId, bool frozen);
    // Host: the player of that object came back at that spawn point: announced to every device
    // (match time now), its power-ups reset. False, nothing queued, on a client, for an object
    // of no player, or when the commands packet is full.
    bool MP_ServerAddRespawnMessage(CGameObject* object, int spawn);
    bool MP_ServerAddRespawnMessageFor(int id, int spawn);
    // A client whose player is dead asks the host to bring it back with the perk it chose.
    // False, nothing queued, on the host, before this client has a player, or when the
    // commands packet is full.
    bool MP_ClientAddRequestRespawnMessage();
    // A client whose level has started asks the host for the joining snapshot (scores, slots,
    // flags, weapons). False, nothing queued, on the host or when the commands packet is full.
    bool MP_ClientAddRequestSnapshotMessage();

    // --- The local player's weapons and the host's hits (MpManager_WeaponSenders.cpp) ---
    // What the weapons, grenades and traps of this device tell the other devices. A device of
    // -1 appends to the commands packet (a client's go to the host, which relays them; the
    // host's to every device in game); another device is the host's forwarding form: the
    // forwarded packet of every connected slot but that one (each sent at the frame's end to
    // a slot in game only). Each returns false, nothing queued, without a transport
    // (IsMultiplayerGame), for a player id without a record, or when the commands packet is
    // full (logged). In the forwarding form it returns false (logged) when any one slot's
    // packet is full; the slots whose packets had room keep the message.
    // The player reloaded that weapon (library id).
    bool MP_AddReloadWeaponMessage(int player, int weapon, int device);
    // The player holds that weapon (library id) now.
    bool MP_AddChangeWeaponMessage(int player, int weapon, int device);
    // The player's continuous fire stopped: its loop sound ends on the other devices.
    bool MP_AddPlayFireStopSoundMessage(int player, int device);
    // The player set off its placed charges.
    bool MP_AddDetonateMineMessage(int player, int device);
    // A projectile of the shooter's weapon left start towards target. The shot parameter is the
    // damage type the receivers launch it with; the target player 255 names none; the pool id
    // and the hit point travel nowhere (the receivers take the pool from the weapon's record).
    // The time is the shooter's newest own position sample (the match time now without one),
    // or, in the forwarding form, the time given.
    bool MP_AddLaunchBulletMessage(const vantry::core::vector3df& start, const vantry::core::vector3df& target,
                                   int weapon, int shotParameter, const CGameObject* shooter, int pool,
                                   int targetPlayer, const vantry::core::vector3df& hit, std::int32_t time,
                                   int device);
    // A grenade of that pool element thrown from position along direction with the thrower's
    // extra velocity. On a local-network (or Bluetooth) match the thrower is the local player
    // and the time its newest own sample's (the match time now without one); online both are
    // the ones given.
    bool MP_AddThrowGrenadeMessage(const vantry::core::vector3df& position, const vantry::core::vector3df& direction,
                                   const vantry::core::vector3df& extraVelocity, int pool, int device,
                                   std::int32_t time, int player);
    // Host: the damage the host applied to a player's object, with the hit point relative to the
    // object. False on a client or for an object that is no player's.
    bool MP_ServerAddDamageMessage(const CGameObject* victim, const CDamage& damage,
                                   const vantry::core::vector3df& offset);
    // Host: the grenade trap of that object (instance id) went off.
    bool MP_ServerAddActivatTrigger(int object);
    // Host: the shooter's laser shot hit the target player (both player ids). False for an id
    // without a record or a full packet.
    bool MP_ServerAddLaserTargetMessage(int shooter, int target);
    // Host: a flash-bang blinded that player for ms; the player's own device shows the flash
    // (every other device leaves it be). False off the host, for an id without a record, for a
    // flash of no length or a full packet.
    bool MP_ServerAddFlashGrenadeMessage(int player, int ms);

    // --- The player's powers (MpManager_PowerSenders.cpp) ---
    // Any device: its player started a power's animation (the power's type, 0-255), for the
    // others to play it on their copy of the player. device -1 appends to the commands packet
    // (a client's goes to the host, which relays it); another device is the host's forwarding
    // form, as for the weapon senders. False, nothing queued, without a transport, for a player
    // index or type out of range, or when the commands packet is full.
    bool MP_AddStartUsePowerAnimMessage(int player, int powerType, int device = -1);
    // A client's melee blow for the host to judge (MeleeDamageMp): the time and place of the
    // newest sample of the player's own history (the player component records one every
    // frame, so it is mostly newer than the last positions message; the position given is not
    // sent), and the frame's length held to 1 to 100 ms (a frame step may be 0, and a skipped
    // cinematic's is 200). False, nothing queued, on the host, without a transport, for a
    // player index out of range or without a record, before the player's first own sample, or
    // when the commands packet is full.
    bool MP_ClientAddMeleeMessage(int player, int frameMs, const vantry::core::vector3df& position);
    // Any device: its player used a health pack (every device adds the same points to its
    // record). False, nothing queued, without a transport, for a player index out of range,
    // or when the commands packet is full.
    bool MP_AddHealthPackMessage(int player);
    // Host: the spawn point the level picks for a respawn of that player, or for a joiner's first
    // life (CLevel::GetRandomSpawnPoint), kept in its record (the local player's also as the
    // level's current spawn point); without a level or a spawn point the record's own. -1 for
    // no player.
    int MP_PickRespawnPoint(int id);
    // Host, every in-game frame: the multi-kill (kills) or multi-freeze XP of each assigned
    // player for what it gained since MP_RememberFrameCounts, called at the frame's end.
    void MP_UpdateFrameXp(bool kills);
    void MP_RememberFrameCounts();
    // Online, every in-game frame: with a second player the local player's controls come on
    // (once the in-game state is on top); alone it may only look round.
    void UpdateEnablePlayerControl();
    // Client, every in-game frame: a remote player's disabled object is shown once it holds six
    // samples and the newest lies after the time it is drawn at (frozen again when frozen).
    // The number shown now.
    int UpdateClientEnablePlayers();
    // Host, freeze games: the winning team (1 or 2) when every player of the other team is
    // frozen, after the round XP (only with 6 or more players) and the unfreezing; else 0.
    int MP_ServerUpdateFreezeRound();
    // Host, every frame of a freeze game: rescues (a teammate within 400 units of a frozen
    // player for more than 3000 ms frees it; coming and going is announced), then the round
    // (MP_ServerUpdateFreezeRound). The round's winner, or 0.
    int MP_ServerUpdateFreezedPlayers();
    // Online matches of the fourth mode: the local player's kill at `now` (real time, ms) joins
    // the newest ten, and the achievements test them for five and ten kills within their
    // window. Elsewhere nothing is noted.
    void UpdateKillsTimes(std::uint32_t now);
    const std::vector<std::int32_t>& GetKillTimes() const { return m_killTimes; }
    // Every device: a player frozen or freed by another (or itself).
    void ApplyFreeze(int player, int by, bool frozen);
    // A death as every device applies it: the victim marked dead (its power-ups reset, a remote
    // body's death animation), kills, deaths, streaks, the team score (plain team games only),
    // kill XP and the local player's kill times; a kill of another by a headshot also counts
    // for the killer's headshots. On the host the victim's carried flag also goes home and,
    // outside freeze games, its weapon is dropped.
    void ApplyDeath(int victim, int killer, bool headshot = false);
    // The kill line on the level and the first-blood or headshot voice of a death.
    void ShowKillFeedback(int victim, int killer, int weapon, bool headshot, int cause);
    void UpdatePlayerXpKills(int id);
    // The XP-gain value n (1 to 27); 0 without the table.
    int XpValue(int n) const;
    // Adds value x the player's XP factor to its match XP; the amount shown.
    int AwardXp(int id, int value);
    // AwardXp, and the local player sees the amount under that string id.
    int AwardXpShown(int id, int value, int stringId);
    // The voice, when the player is this device's own (every other voice stops).
    void PlayLocalVoice(int id, const char* name);
    // A client, on the host's message: the host's multi-kill or multi-freeze award of a player
    // (its kind), held to 0 and what that award gives (the XP table's value raised by the XP
    // perk, the player's or the perks table's, whichever is more), added to its match XP and,
    // for this device's player, shown and called out. The host hears none of its own messages:
    // it gave the award itself (UpdatePlayerXpMultiKill, UpdatePlayerXpMultiFreeze).
    void ApplyPlayerXpMessage(int id, int xp, int kind);
    // The XP multiplier of a player: 1 + the perk's value / 100 while its object's perks run
    // the XP perk (10), else 1 (also for an id without a record or object).
    float ComputeIncreasedFactorXP(int id) const;
    // Host: an award (the amount shown, of a kind 0 to 2) announced to every client, which
    // adds it to that player's match XP (ApplyPlayerXpMessage). False when the commands packet
    // is full.
    bool MP_ServerAddPlayerXpMessage(int player, int xp, int kind);

    // --- Match objects (MpManager_Objects.cpp) ---
    // The level's flags, bases and power-ups as the match knows them.
    MpMatchObjects& GetMatchObjects() { return m_matchObjects; }
    // Where match events are shown and heard; never null (a silent one until one is set).
    IMpMatchPresenter& Presenter() { return m_presenter != nullptr ? *m_presenter : m_silentPresenter; }
    void SetPresenter(IMpMatchPresenter* presenter) { m_presenter = presenter; }
    // Host: a flag was taken (taken) or put down; the player field is the carrier, the player
    // who dropped it, or a returner + 10.
    void MP_ServerAddFlagMessage(int flag, int player, bool taken, const vantry::core::vector3df& position);
    // Host: a capture. Applied here (team score, the player's capture and XP) and announced.
    void MP_ServerAddTeamWinMessage(int team, int player);
    // Host: a power-up's state (enabled or not) to every device (device -1) or to one slot.
    void MP_ServerAddMpPowerUpMessage(const CGameObject* object, int device);
    void MP_ServerAddConsumePowerUpMessage(int player, int object);
    // Host, every frame (the level's match frame calls it; on a client it does nothing):
    // consumed power-ups whose time has come are back, then the pick-ups are handed out and
    // the dropped ones that lay their time go (MP_ServerUpdatePickUps).
    void MP_UpdateMpPowerUps();
    // Host: a dead carrier's flag goes back home, announced as dropped by that player.
    void MP_ServerDropFlag(int victim);
    // Host: a pick-up's state to every device (device -1) or to one slot, with the weapon,
    // ammunition and power it gives and where it lies: a device that lacks a dropped weapon's
    // pick-up makes it from that weapon.
    void MP_ServerAddPowerUpMessage(const CGameObject* object, int device);
    // Host: the dead player's weapon left as its pick-up (MpLevelEffects::DropWeapon),
    // announced, and listed to go after MpMatchObjects::DROPPED_MS; null when nothing dropped.
    CGameObject* MP_ServerDropWeapon(int victim);
    // Host, every frame: the first player in id order, alive and touching an enabled pick-up,
    // takes it (announced); dropped pick-ups that lay their time go (announced).
    void MP_ServerUpdatePickUps(std::uint32_t now);
    // Every device: the player takes the pick-up through the pick-up's match consumption
    // (CPowerUpComponent::ConsumePowerUpMp): the local player gets what it gives, a remote
    // player's weapons the weapon and its ammunition; the object goes away (a dropped one back
    // to its pool) unless it is a placed weapon and weapons stay; on the host the consumption
    // adds the consumed-pick-up message. Nothing for a player without an object.
    void ApplyPickUpTaken(int player, CGameObject* object);
    // Host: a player asks to come back with a perk: its perks become that one, it respawns at
    // a spawn point the level picks for it and the respawn is announced. Only a dead player's
    // request is honoured, RESPAWN_REQUEST_WAIT_MS after its death, or in a freeze game that
    // of a player freed since it was last placed; a perk it cannot hold (one
    // the perks table does not list, when the host has the table, other than the one it
    // joined with) gives way to the perk it joined with.
    void MP_ServerHandleRespawnRequest(int id, int perk);
    // Every device: the team score, the player's capture count and capture XP.
    void ApplyTeamWin(int team, int player);

    // --- Progression (MpManager_Progression.cpp) ---
    void LoadXPData(const IComponentBase* record);
    // Kinds 0 to 3 are the weapon tables, 4 the perks', 5 the items'; other kinds do nothing.
    void LoadUnlockTableData(const IComponentBase* record, int kind);
    // The normal power type an item of the item table brings (the power type of the item's
    // weapon record, read from the library at start-up); 0 for an item without one.
    void SetItemPowerType(int itemId, int powerType);
    int GetItemPowerType(int itemId) const;
    // The loadout screens' choice of item: the equipment and the power it brings.
    void SetLoadoutItem(int itemId);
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
    // Level queries over the level XP table; an empty or missing table answers 0.
    int GetLevel(int xp, int evolve) const;
    int GetXPForNextLevel(int xp) const;
    void GetXPRangeForLevel(int level, int& lo, int& hi) const;
    int GetMaxXP() const;
    // The rank entry of that XP: level 0 (XP below the first threshold) takes the first entry;
    // an empty rank table answers 0.
    int GetRankLevelAnimIdxOffset(int xp, int evolve) const;
    const char* GetRankLevelName(int xp, int evolve) const;
    // The string id of that rank entry's name in the string tables; -1 when the rank table is
    // missing or empty, there is no application (whose string tables are asked), or the name
    // is not a string of the tables.
    int GetRankLevelStringId(int xp, int evolve) const;

    // Unlocks by the local player's rank level (a perk also by its evolve count). Kinds 0 to 3
    // are the weapon tables, 4 the perks', 5 the items'; an entry or table that does not exist
    // answers false (GetLevelUnlock: 0).
    bool IsSelectionUnlock(int kind, int n) const;
    int GetLevelUnlock(int kind, int n) const;
    bool IsSlotUnlock(int kind, int level) const;
    bool IsWeaponUnlock(int n, int kind, int level) const;
    bool IsItemUnlock(int n, int level) const;
    bool IsPerkUnlock(int n, int level) const;
    // From the perks table's values (value n the nth): perk 1 its value in seconds (the
    // value / 1000), 2 to 13 their own values, 14 value 15 and 15 value 16 (one past their
    // own number); other numbers, or no table, 0.
    int GetPerkValue(int perk) const;

    // XP awards of match events (every device computes the same from the same events; the
    // multi-kill and multi-freeze awards are the host's and announced).
    void UpdatePlayerXpMultiKill(int count, int id);
    void UpdatePlayerXpCTF(int kind, int id);
    void UpdatePlayerXpFreeze(int id);
    void UpdatePlayerXpMultiFreeze(int count, int id);
    void UpdatePlayerXpUnfreeze(int id);
    void UpdatePlayerXpTeamWins(int team);
    void UpdatePlayerXpFinishGame();
    // Online matches, every frame: the total XP plus this match's XP goes to the leaderboard
    // when it changed (no more often than every 31 ms), with the rank-up message when it
    // reaches a new level. While the leaderboard is busy with another request, is missing (no
    // online service) or refuses the upload, the sum waits for a later frame.
    void UploadXp();
    // When UploadXp last looked and the sum it last counted as sent; 0 and 0 until the first
    // look of a set-up, which takes the total as sent.
    std::uint32_t GetXpUploadTime() const { return m_xpUploadTime; }
    int GetLastUploadedXp() const { return m_lastUploadedXp; }

    int m_rankLevel = 0;
    int m_evolveCount = 0;
    int m_totalXp = 0;

    // --- Online patch (MpManager_Progression.cpp) ---
    // Reads the first 1024 bytes of the save folder's "data.dat" (descrambled), of a longer file
    // too; the flag is set only when all 1024 were there.
    void MP_ReadOnlinePatch();
    // Writes the patch, scrambled as the game-objects loader reads it, to the save folder's
    // "data.dat" through the atomic save writer. False when it was not written.
    bool MP_WritePatchToFile() const;
    // Removes the stored patch: the server of this match sent none, or none this device takes.
    void MP_ForgetOnlinePatch() const;
    std::uint8_t* GetOnlinePatch() { return m_onlinePatch; }
    bool HasOnlinePatch() const { return m_patchPresent != 0; }

    // --- ICommsOwner ---
    bool IsTopStateKind(int kind) const override;
    int GetPlayerLimit() const override { return m_gameDetails.maxPlayers; }
    // The name this device's player goes by in a match. In an online match: the account logged
    // in to the online service. Otherwise (and online without a login): the stored online
    // profile's user name, or "" (the transport then takes the chosen or the machine's name).
    std::string GetProfileUserName() const override;
    // The match server the game-side lobby announced; false without a lobby or a port.
    bool GetMatchServer(std::string& address, int& port) const override;

    SGameDetails m_gameDetails;
    // Which multiplayer screen to reopen after the menus reload.
    enum E_RETURN_MARK
    {
        RETURN_ONLINE_GAME = 0,
        RETURN_ONLINE_ROOM = 1,
        RETURN_LOCAL_GAME = 2,
        RETURN_BT_GAME = 3,
        RETURN_LOGIN = 4
    };
    bool m_returnMarks[5] = {false, false, false, false, false};
    // This platform's Bluetooth transport answers with fixed values and never reaches a peer,
    // so the menus do not offer it.
    bool m_btAvailable = false;
    // Set when the online service has just granted the reward for owning the series' first
    // game (its bonus answer to the leaderboard), or by the menus' script; the login clears it
    // when that reward was earned before or the service's game list does not lead to it.
    bool m_firstGameReward = false;
    // A mark set at construction, then the seven game-type bytes InitGameTypeRecords clears;
    // the fifth is the lobby-connected flag.
    static constexpr int LOBBY_CONNECTED_RECORD = 4;
    std::uint8_t m_gameTypeMark = 1;
    std::uint8_t m_gameTypeRecords[7] = {};

    int m_nPlayerIdx = -1;
    int m_teamChoice = 0;
    int m_perkChoice = 0;
    int m_skinChoice = 0;
    int m_defaultSkin = 0;
    // The normal power the loadout's item brings into a match (a power type; 0, the default,
    // for none): the power manager makes it the current normal power, the HUD reads it.
    int m_loadoutPower = 0;
    int m_loadout1 = -1;
    int m_loadoutSelections[4] = {-1, -1, -1, -1};
    int m_equipment = 2506;
    bool m_localMatch = false;
    // The transport started last is an online match's (MP_StartClient(false)). Its local name
    // is fetched before the transport knows its connection type, and goes by this.
    bool m_onlineStart = false;
    bool m_teamGame = false, m_flagGame = false, m_freezeGame = false, m_fourthGame = false;
    int m_teamScores[2] = {0, 0};
    bool m_endGameReceived = false;
    int m_clientSyncState = 0;
    int m_clientRenderDelay = 0;
    std::uint32_t m_matchStartTime = 0;
    int m_endCounter = -1;
    int m_quitCountdown = -1;
    bool m_badConnectivity = false;
    bool m_lowConnectivity = false;
    bool m_firstBlood = false;
    int m_controlState = 0;
    bool m_readyToStart[Comms::MAX_DEVICES] = {};
    bool m_inGame[Comms::MAX_DEVICES] = {};
    // Host: when (real ms) each device was last answered a request of each kind, and whether
    // it ever was since it joined.
    std::uint32_t m_requestAnswerTimes[ANSWER_KINDS][Comms::MAX_DEVICES] = {};
    bool m_requestAnswered[ANSWER_KINDS][Comms::MAX_DEVICES] = {};
    char m_customMessage[CUSTOM_SIZE + 1] = {};
    bool m_customShown = false;
    int m_customTime = 0;
    // Host: real time (ms) of the last relayed shot of the rate-limited weapon (2503) only;
    // other weapons' shots neither read nor set it. 0 after the game reset: the first such
    // shot then sets it without being relayed and opens the 150 ms window.
    std::uint32_t m_lastForwardedShot = 0;
    int m_ownEchoes = 0;
    std::int64_t m_renderLagSum = 0;
    int m_renderLagCount = 0;
    // Client: the own echoes restart and the statistics period starts now (real time, ms).
    void MP_ClientResetLagLossStats();
    std::uint32_t m_lagStatsResetTime = 0;
    // A client's connection quality as the level last rated it (percent): the own samples
    // echoed back per period, and the drawn positions' lead over the render time.
    int m_receptionPercent = 0;
    int m_delayPercent = 0;
    // Set when a patch was asked for (MP_SendPatchRequest), until an answer is taken or refused
    // by the waiting screen; a later set-up's reset clears it too (MP_ResetGameDetails).
    bool m_waitingForPatch = false;

    static MpManager* Singleton;

private:
    // A slot fault's line, in the transport's log when there is one (level 1 a trace, 3 a loss).
    void SlotLog(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void ApplyMessage(const std::uint8_t* data, std::uint32_t length, int device);
    void ApplySlots(const MpDetailsSlot* slots);
    void ApplySnapshotLow(const MpPlayersSnapshotLow& m);
    void LogDroppedMessage(std::uint8_t type, int device);
    void ForwardMessage(const std::uint8_t* data, std::uint32_t length, int device);
    int SendAlone(std::vector<std::uint8_t>& datagram, int device, bool reliable);
    void ApplyRoundWon(int winner);
    // The player's health component frozen (it counts as dead and looks frozen) or freed at
    // full health; the record's health alone without one.
    void FreezeHealth(MpPlayer& p, bool frozen);
    // The player's mines are removed on this device; the host also tells every device to remove
    // them (a client, which calls it for its own player's scripted death, tells nobody).
    void MP_ServerRemoveMines(int player);
    void MoveToTeam(int id, int team);
    // A player that changed side shows the side's skin: this device's own player dresses its
    // arms in it (and keeps it as its skin choice), a remote player's body takes it.
    void ShowTeamSkin(int id, MpPlayer& p, int skin);
    void ApplyLocalFreeze(bool frozen);
    // A client's own player killed by the host's word: the death its own health leaves to the
    // host (the last grenade of perk 14, the weapon put away, the controls off, the death sound
    // and the camera's fall).
    void ApplyLocalDeath();
    void StoreClockAnswer(int device, int index, std::int32_t clientTime);
    void FinishClockSync(int slot);
    // Match-object and remote-player effects of a message (MpManager_Objects.cpp); true when
    // the type is one of them.
    bool ApplyObjectMessage(const std::uint8_t* data, std::uint32_t length, int device);
    void ApplyFlagMessage(const std::uint8_t* data, std::uint32_t length);
    // The joining snapshot's flags, skins, perks, weapons and carried flags.
    void ApplySnapshotObjects(const MpPlayersSnapshotLow& m);
    // The remote players' ammunition and current weapons of a full snapshot.
    void ApplySnapshotWeapons(const MpPlayersSnapshot& m);
    // The host's damage to a player's object, with its hit effect, unless its health is marked
    // invulnerable or it is this device's frozen player. A player under its spawn protection
    // is not skipped here: its health ignores the damage itself, and the hit still shows.
    void ApplyDamageMessage(const MpDamage& m);

    std::unique_ptr<Comms> m_comms;
    SPlayerDetails m_details[MAX_PLAYERS];
    SConnectionMessage m_connectionMsgs[CONNECTION_MESSAGES];
    std::vector<std::unique_ptr<MpPlayer>> m_players;
    std::uint32_t m_lastPositionsTime = 0;
    std::int32_t m_clockSamples[Comms::MAX_DEVICES][MP_CLOCK_SAMPLES] = {};
    std::int32_t m_clockOffsets[Comms::MAX_DEVICES][MP_CLOCK_SAMPLES] = {};
    bool m_clockAnswered[Comms::MAX_DEVICES][MP_CLOCK_SAMPLES] = {};
    int m_syncStep[Comms::MAX_DEVICES] = {};
    std::uint32_t m_syncStartTime[Comms::MAX_DEVICES] = {};  // when the device said it had loaded
    // The frame's long-lived packets, built again each frame over buffers the manager keeps
    // (commands, positions, then one per device), so a frame allocates nothing for them. All are
    // empty until they are first built, when the manager takes its first transport (AdoptComms:
    // a host's or client's start, a search or a Bluetooth discovery, before any match);
    // quitting empties the commands and forwarded packets (the senders test that, and a device
    // removed after it is announced to nobody), and leaves the positions packet built over its
    // buffer, as before. The memory (34 buffers of 2048 bytes) is allocated once, by that first
    // build, and kept for the manager's life, which is the program's: every later transport
    // and match builds its packets over it again, and the positions packet still points into
    // it after a quit.
    std::vector<std::uint8_t> m_packetMemory;
    std::optional<UDPPacket> m_commands;
    std::optional<UDPPacket> m_positions;
    std::optional<UDPPacket> m_forwarded[Comms::MAX_DEVICES];
    void RewindPacket(std::optional<UDPPacket>& packet, int index);
    MpLevelBox m_levelBox;
    std::uint8_t m_onlinePatch[PATCH_SIZE] = {};
    std::uint8_t m_patchPresent = 0;
    int m_droppedMessages = 0;
    // A dropped message is logged once per type and interval, with the count held back since.
    LogRateLimiter m_dropLog{Comms::REFUSAL_LOG_INTERVAL, Comms::REFUSAL_LINES, 256};
    int m_appliedMessages[MP_MESSAGE_COUNT] = {};
    std::uint32_t m_xpUploadTime = 0;
    int m_lastUploadedXp = 0;

    std::unique_ptr<CComponentMPXPGain> m_xpData;
    std::unique_ptr<CComponentMPUnlockTableWeapons> m_weaponUnlocks[4];
    std::unique_ptr<CComponentMPUnlockTablePerks> m_perkUnlocks;
    std::unique_ptr<CComponentMPUnlockTableItems> m_itemUnlocks;
    std::vector<std::pair<int, int>> m_itemPowerTypes;  // item id, power type
    std::unique_ptr<CComponentMPLevelXPTable> m_levelXP;
    std::unique_ptr<CComponentMPRankLevel> m_ranks;
    std::unique_ptr<CComponentMPPerks> m_perks;
    // The loadout carousels' answers, installed for the menus while this manager lives.
    std::unique_ptr<ISweepUnlocks> m_sweepAnswers;
    bool m_laserFlags[MAX_PLAYERS] = {};
    std::vector<std::int32_t> m_killTimes;
    // Each player's kills and freezes at the start of the in-game frame (0 when unassigned).
    int m_frameKills[MAX_PLAYERS] = {};
    int m_frameFreezes[MAX_PLAYERS] = {};

    MpMatchObjects m_matchObjects;
    IMpMatchPresenter* m_presenter = nullptr;
    IMpMatchPresenter m_silentPresenter;
};

template <class M>
bool MpManager::MP_AddCommand(const M& message, int device)
{
    if (device < 0)
        return m_commands && MpEncode(message, *m_commands);
    bool ok = true;
    for (int slot = 1; slot < Comms::MAX_DEVICES; ++slot) {
        if (slot == device || !m_forwarded[slot] || !m_comms || !m_comms->IsDeviceConnected(slot))
            continue;
        ok = MpEncode(message, *m_forwarded[slot]) && ok;
    }
    return ok;
}
