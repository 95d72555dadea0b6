// CLevel: the running level, reachable from everywhere through GetLevel() (null outside a
// level). It owns what lives as long as a level: here the zones manager and the AI controller,
// and the view and flow values that scripts change (fog, sky box, LOD distances, terrain,
// fades, objective, look sensitivity, loaded sections, the end-of-level grey). Loading, the
// frame order, the player, HUD and drawing come with the level's own work.
// The level creates the script manager when there is none and destroys it with itself.
// While it exists it is the application's level progress (its share of the saves: checkpoint,
// equipment, control layout); the newest level made holds that place, and a level going away
// gives it up only when it still holds it. Main thread only.
#pragma once

#include "engine/core/triangle3d.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/video/ITexture.h"

#include "engine/core/line3d.h"
#include "engine/core/quaternion.h"
#include "engine/video/SColor.h"
#include "game/app/ILevelProgress.h"
#include "game/level/ILevelPool.h"
#include "game/level/InterfaceLayout.h"
#include "game/level/LevelFrameHooks.h"
#include "game/render/LodTable.h"
#include "game/sound/SoundId.h"

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CAIController;
class CLevelScriptMessages;
class CComponentLevelProperties;
class CCollisionManager;
class CGameCamera;
class CLevelMatchPresenter;
class MpManager;
class CSpawnPointObject;
class PlayerComponent;
class CPlayerBaseComponent;
class CPlayerBikeComponent;
class CPlayerCarComponent;
class CPlayerMachineGunComponent;
class CPlayerMechComponent;
class CPlayerControlledFlyComponent;
class CMemoryStream;
class CGameObjectManager;
class PostEffects;
class CGameObject;
class CZone;
class CZonesManager;
class ILevelInterface;
class CLevelInterfaces;
class CLevelTutorials;
class ILevelMessageQueue;
class CBaseControlScheme;
class CButton;
class CCollisionBody;
class vqStateStack;
class CHud;
class CQuadsBufferSceneNode;
class CScNodesPool;
class CFont;
struct Capsule;
struct TTarget;

namespace vantry {
namespace core {
template <class T>
class CMatrix4;
} // namespace core
namespace scene {
class ICameraSceneNode;
class ISceneNode;
struct SViewFrustum;
class CSceneManager;
} // namespace scene
} // namespace vantry

class CLevel : public ILevelPool, public ILevelProgress
{
public:
    // A level made while another exists replaces it (the old one is deleted by its owner
    // first; GetLevel answers the newest).
    CLevel();
    ~CLevel() override;
    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

    static CLevel* GetLevel() { return m_instance; }

    // Debug displays: collision shapes (of objects, of the level) and trigger boxes.
    static bool s_bDebugCol;
    static bool s_bDebugColLevel;
    static bool s_bDebugTrigger;
    // The frame-rate overlay of the application's frame (top left).
    static bool s_bDebugInfo;
    // Navigation debugging: the zones show their meshes' debug nodes while s_bDebugNavMesh is
    // set; path debug nodes draw only while s_bDebugEntities is set.
    static bool s_bDebugNavMesh;
    static bool s_bDebugEntities;
    // The player's debug view (PlayerComponent::Draw) is off in this game.
    static constexpr bool s_bDebugPlayer = false;
    // Triangles gathered by the last ellipsoid query.
    static int s_iDebugInfoCollTris;
    // The difficulty of the next level: the menus set it when a mission starts.
    static int m_levelDifficulty;

    // --- Collision world (made with the level, with collision zone 0 for objects in no zone) ---
    CCollisionManager* GetCollisionManager() const { return m_collisionManager.get(); }
    // The segment start to start + ray through the collision world: true on a hit, with the
    // nearest point, its triangle and (hitObjectId not null) the hit object's instance id.
    bool RayCollision(const vantry::core::vector3df& start, const vantry::core::vector3df& ray,
                      vantry::core::vector3df& hit, vantry::core::triangle3df& triangle, int* hitObjectId);
    // True when anything lies between a and b.
    bool SegmentCollision(const vantry::core::vector3df& a, const vantry::core::vector3df& b);
    // A zone record of the loading: adds the zone's collision zone and keeps its index there.
    void AddZoneCollision(CZone* zone);
    // A navigation-mesh record (level record types 59 and 1001) read from the level stream for
    // the zone being loaded. A record that fails to read or check leaves the zone without a
    // mesh (logged); false then.
    bool LoadNavMeshRecord(CMemoryStream* stream, CZone* zone);

    // --- Loading (the loading state drives it frame by frame) ---
    // Set by the loading state before InitLoading: the level variant (a bit mask; 0 is taken as
    // 1). The spawn point the player appears at is the current spawn point below.
    int m_splitMask = 1;
    // Opens the level file and its segment map, makes the collision world's global zone and
    // the zones manager; returns the record count narrowed to 16 bits, -1 when the file does
    // not open or is not a level file (then no record is read).
    // It also makes the loading camera, the scene's active camera until the players have
    // theirs (the pools and the scene update of the load look through it).
    int InitLoading(const char* levelFileName);
    // The loading camera leaves the scene and the level (once the load no longer needs it);
    // null once gone.
    void RemoveLoadingCamera();
    vantry::scene::ICameraSceneNode* GetLoadingCamera() const { return m_loadingCamera; }
    // One record; false once the file is exhausted (its end record, the end of the data, or a
    // record that cannot be read: the load then ends there, logged, and LoadFailed says so).
    bool LoadStep();
    // Records while no more than budgetMs real milliseconds (platform clock) have passed since
    // the call began: the test is made before each record, so a slow record still completes.
    // False once the file is exhausted.
    bool LoadStepsWithin(int budgetMs);
    static constexpr int LOAD_BUDGET_MS = 499;
    // Pre-initialisation step `step` (0, 1, 2 ... one per frame); true from step 21 on.
    bool PreInit(int step);
    static constexpr int PREINIT_STEPS = 21;
    static constexpr int PLAYER_TEMPLATE = 15;
    static constexpr int MATCH_PLAYER_TEMPLATE = 1003;
    // Field of view (degrees) and its change timer (-1: none running), set by pre-init.
    int m_fovTimer = -1;
    float m_weaponFov = 35.0f;
    float m_fov = 80.0f;
    // The header of a level file: -1 (logged) for a file that does not open, is not a level
    // file or has another version; the record count otherwise. No record is read after -1.
    int LoadRawLvl(const char* fileName);
    // The header check over bytes already in memory (LoadRawLvl's work; tools and tests).
    int LoadRawLvlFromMemory(const unsigned char* data, unsigned int size, const char* name);
    // Reads and handles one record; false at the end record, without a load stream, or when
    // the record does not read.
    bool LoadNextObject();
    bool HasLoadStream() const { return m_loadStream != nullptr; }
    bool LoadFailed() const { return m_loadFailed; }
    static constexpr std::uint16_t FILE_MAGIC = 0x564B;  // "VK"
    static constexpr std::uint16_t FILE_VERSION = 3;
    // The segment map "<base name>.btsegs" beside the level file (none: no object uses batch
    // segments). False when the map file exists but does not read (the map is then empty).
    bool LoadBatchSegsMap(const char* levelFileName);
    bool LoadBatchSegsMapFromMemory(const unsigned char* data, unsigned int size);
    // The batch segments of an object (null when the map has no entry for it).
    const std::vector<int>* GetBatchSegs(int objectId) const;
    // The level properties (null when the file had none) and the level name ("<base>.lvc").
    const CComponentLevelProperties* GetProperties() const { return m_properties.get(); }
    const std::string& GetLevelName() const { return m_levelName; }
    bool LevelHasBike() const;
    // Sky boxes in file order: their scene nodes (null in a level without a scene manager)
    // and the default's index (-1 until chosen).
    std::vector<vantry::scene::ISceneNode*> m_skyBoxes;
    int m_defaultSkyBox = -1;

    // --- Checkpoints ---
    // The level's share of a checkpoint: elapsed time, fog, terrain, sky box, objective,
    // music, message log, level-of-detail band and table, a marker, the zones' section and
    // the player's block. Load is false (the checkpoint is then treated as one of another
    // version) when the share does not read: a music name of 128 bytes or more, a sky box
    // index outside the level's list, counts beyond the data.
    bool Save(CMemoryStream* stream) const;
    bool Load(CMemoryStream* stream);
    static constexpr int CHECKPOINT_MARKER = 0xA00B;
    static constexpr int MUSIC_NAME_MAX = 127;
    int m_elapsedTime = 0;  // ms since the level started
    // The component type ids (0 to 127) that have run an update in this level so far, set by
    // the objects as they update their enabled components: a test that plays a level reads
    // which component classes it has met.
    void NoteComponentUpdated(int type)
    {
        if (type >= 0 && type < int(m_updatedComponentTypes.size()))
            m_updatedComponentTypes.set(std::size_t(type));
    }
    const std::bitset<128>& GetUpdatedComponentTypes() const { return m_updatedComponentTypes; }
    std::string m_musicName;  // the current music, empty for none
    bool m_musicFlag = false;
    struct SLogMessage { int key; std::vector<int> values; };
    std::vector<SLogMessage> m_messageLog;

    // --- Control layout ("interface.dat") ---
    // The places of the movable controls: the controls read their slots when they are built
    // and write them back before SaveInterface.
    SInterfaceLayout m_interfaceLayout;
    // The whole file image, version included. Once the interfaces exist the controls write
    // their own places (in the file's order) and the layout takes them; before, the layout is
    // written as it is.
    bool SaveInterface(std::vector<std::uint8_t>& image) override;
    // False (layout and controls unchanged, "INTERFACE save version mismatch!!!" printed) for
    // a file of another version or size: the caller deletes it. Otherwise the layout takes the
    // file and, once the interfaces exist, each control its place (held on the screen).
    bool LoadInterface(const std::uint8_t* data, std::size_t size) override;
    // The settings' left-handed flag on the eight schemes and on the mounted-gun, mech and
    // bike interfaces' schemes; when it changes the first scheme's flag, the on-foot
    // interface's special-power carousel is mirrored (x = screen width - x). Nothing before
    // the interfaces exist.
    void UpdateLeftHanded() override;

    // --- The level's share of the application's saves (ILevelProgress) ---
    // The checkpoint share is Save/Load above.
    bool SaveCheckpoint(CMemoryStream* stream) override { return Save(stream); }
    bool LoadCheckpoint(CMemoryStream* stream) override { return Load(stream); }
    // The properties' switch that keeps the weapon state of a level save as it was.
    bool CarriesEquipmentOver() const override;
    // The player's weapons, then powers; without a player nothing is written or read (true).
    bool SaveEquipment(CMemoryStream* stream) override;
    bool LoadEquipment(CMemoryStream* stream) override;

    // --- Zone lookups (zone order) ---
    CZone* GetRoomFromID(int id) const;
    // A negative index gives the first zone; an index past the last gives null.
    CZone* GetRoomFromIndex(int index) const;
    int GetRoomIndex(const CZone* zone) const;
    CZone* FindObjectsRoom(int instanceId) const;
    CGameObject* FindObjectInRoom(int instanceId, CZone* zone) const;
    CGameObject* FindObjectInRooms(int instanceId, CZone*& zone) const;
    CSpawnPointObject* FindSpawnPointInRooms(int id) const;

    // --- Players and camera ---
    // The level's game camera (owned by the level), or null before CreatePlayers.
    CGameCamera* GetCamera() const { return m_camera; }
    // Creates the player(s) and the camera (pre-initialisation step 12).
    void CreatePlayers(int count);
    // One player outside a match; in a match every record of the match, whose objects the
    // level's Init then initialises at their start places (null for a slot without object).
    int GetNoPlayers() const;
    CGameObject* GetPlayerWithIndex(int index) const;

    // --- A match (CLevel_Match.cpp) ---
    // Joins the level to a match of that manager (CreatePlayers does it for the running
    // match): the manager shows and plays the match through the level; its player records
    // (made when it has none) get their objects: the local slot the level's player, every
    // other slot a remote player of template REMOTE_PLAYER_TEMPLATE that the level owns.
    // Null, or a second call, does nothing.
    void StartMatch(MpManager* manager);
    // Gives the manager its records and presentation back (the objects go with the level);
    // the destructor does it.
    void EndMatch();
    // The match's start places (the level's Init, once the zones are initialised): every
    // remote slot takes the next spawn point of its team's list (capture the flag) or of all
    // (round and round); the local player a random one of its list, or on a client the one its
    // host sent when this level has it. The local player's becomes the current spawn point. A
    // level without spawn points leaves the players at its start point (-1).
    void AssignMatchSpawnPoints();
    // The spawn point id for a match respawn of that slot: one no other player stands near (by
    // the match's team rules), else one of the first spawn points in zone order; -1 outside a
    // match or in a level without spawn points.
    int GetRandomSpawnPoint(int playerIndex);
    // A client's level as it starts: every assigned player is drawn with the render delay the
    // clock sync measured, the host is asked for the joining snapshot and the connection
    // figures start afresh. Nothing on the host or outside a match.
    void StartClientMatch();
    // Gives the weapons the running level's answers (the bought upgrades' modifiers, the HUD's
    // shake, the AI's melee position test), or takes them back (false). Init installs them; the
    // level, when it goes while it is the running one, takes them back.
    static void InstallCombatHooks(bool install);
    // A remote slot's skin: its team's in a team match, else its details' own (when the level
    // has it).
    void ApplyMatchSkin(int id);
    MpManager* GetMatchManager() const { return m_matchManager; }
    // The match's music (pre-initialisation step 16 of a level in a match): a track of the
    // music list (record type 104 of library template MATCH_MUSIC_TEMPLATE), any of them
    // with the same chance, played looping in the interactive state "ACTION". Returns the
    // track's index, -1 without a list or tracks.
    int StartMatchMusic();
    // The pick among count tracks (seeded game generator); -1 for none.
    static int MatchMusicIndex(int count);
    static constexpr int MATCH_MUSIC_TEMPLATE = 2594;
    static constexpr int MATCH_MUSIC_RECORD = 104;
    static constexpr int REMOTE_PLAYER_TEMPLATE = 1002;
    PlayerComponent* GetPlayerComponent() const;
    // The player object's mode components (null without a player or that component).
    CPlayerBaseComponent* GetPlayerBaseComponent() const;
    CPlayerBikeComponent* GetPlayerBikeComponent() const;
    CPlayerCarComponent* GetPlayerCarComponent() const;
    CPlayerMachineGunComponent* GetPlayerMachineGunComponent() const;
    CPlayerMechComponent* GetPlayerMechComponent() const;
    CPlayerControlledFlyComponent* GetPlayerControlledFlyComponent() const;

    // --- The running level (frame order, restarts) ---
    // One frame of the level, dt in milliseconds. The order is fixed: elapsed time and
    // countdowns; the current interface; the tutorial step and its skip button; the message
    // box, queue and pause button; the skip buttons; the music-box and pause buttons (either
    // may put a menu on the stack and end the frame there); the AI, the zones, the pools, the
    // player, power-ups, the camera and its shake; the compass; the letterbox timer; the
    // on-screen text fades; the scripts; post effects; the field of view; target lock and the
    // HUD. Parts that do not exist (no player, no camera, no HUD) are skipped.
    void Update(int dt);
    // The last set-up, when the in-game state is made: skip buttons, power-up lists, the
    // players initialised and activated, the far plane, the game save, the compass, the
    // targeting effect, the sky box shown, the interfaces built (CreateInterface).
    void Init();
    // Zones and the player component again, the low-health pulse cleared, the post effect
    // stopped at once.
    void ReInit();
    // Pools and zones reset; field of view and grey back to their defaults; no post effect,
    // no interact button; the current interface reset.
    void Reset();
    // Restarts from a checkpoint (the respawn state at the current spawn id) or from the start:
    // a level loaded with split-mask bit 0 set restarts in place at its start point; otherwise
    // the whole level is loaded again by a loading state. The level may be deleted by the
    // stack change that ends this call: that change is its last action.
    void RestartLevel(bool fromCheckpoint);
    // The in-place restart, as the respawn state drives it: InitRespawnStep on its first
    // frame, RespawnStep (always false: nothing is spread over frames) and, back in the
    // in-game state, RespawnInit.
    void InitRespawnStep();
    bool RespawnStep() { return false; }
    void RespawnInit();
    // The interface that draws and takes the controls: nothing when the target is current.
    void SwitchToNormalInterface();
    void SwitchToSniperInterface();
    // The vehicle modes' interfaces (from CreateInterface on, and only while an interface is
    // current): the current one's controls off, the vehicle's interface current with its
    // scheme's controls set, its controls on. The mounted gun: move and jump off, the second
    // shoot control exactly with a second fire, its exit button when the gun may be left. The
    // mech: second shoot on, jump off. The bike: jump, rotate and second shoot off.
    void SwitchToMachineGunInterface(bool exitAllowed, bool secondFire);
    void SwitchToMechInterface();
    void SwitchToBikeInterface();
    // Back on foot from a vehicle's interface: the on-foot interface current with its jump
    // control on, and its move or rotate control on again when the vehicle had turned it off.
    void SwitchToOnFootInterface(bool enableMove, bool enableRotate);
    // The player's respawn (from CreateInterface on): the on-foot interface's interact button
    // hidden, the vehicles' interfaces' controls off, the on-foot interface current with its
    // move, rotate, shoot and jump controls on and its second shoot control exactly with a
    // second fire; its controls on when `controlsOn` (the in-game state is on top).
    void ResetInterfacesForRespawn(bool secondFire, bool controlsOn);
    void SetInterfaces(ILevelInterface* normal, ILevelInterface* sniper)
    {
        m_normalInterface = normal;
        m_sniperInterface = sniper;
    }
    ILevelInterface* m_normalInterface = nullptr;  // not owned
    ILevelInterface* m_sniperInterface = nullptr;  // not owned
    // Builds the level's control schemes and its five interfaces (each with its controls off),
    // then makes the on-foot interface current with its controls on and, on its scheme, the
    // move, rotate, shoot and jump controls live and the second shoot control live when the
    // player's weapons have a second fire. Init calls it once, unless interfaces were handed
    // over by SetInterfaces; a second call does nothing.
    void CreateInterface();
    // The interfaces CreateInterface built; null before.
    CLevelInterfaces* GetInterfaces() const { return m_interfaces.get(); }

    // Makers of the states the level puts on the stack, and the stack itself (null: the
    // application's, when one exists).
    static SLevelStateMakers s_stateMakers;
    static vqStateStack* s_stateStack;
    static vqStateStack* GetStateStack();

    // The four buttons of the level (owned). Init makes the two skip buttons; the HUD's
    // pause and music-box buttons are handed over by whoever makes the HUD.
    void SetHudButtons(std::unique_ptr<CButton> pause, std::unique_ptr<CButton> musicBox);
    void SetSkipButtons(std::unique_ptr<CButton> skipTutorial, std::unique_ptr<CButton> skipCinematic);
    CButton* GetPauseButton() const { return m_pauseButton.get(); }
    CButton* GetMusicBoxButton() const { return m_musicBoxButton.get(); }
    CButton* GetSkipTutorialButton() const { return m_skipTutorialButton.get(); }
    CButton* GetSkipCinematicButton() const { return m_skipCinematicButton.get(); }
    // Per-frame parts made elsewhere (not owned; null: none): message box, message queue, HUD.
    ILevelMessageBox* m_levelMessage = nullptr;
    ILevelMessageQueue* m_levelMessageQueue = nullptr;
    ILevelFrameClient* m_hud = nullptr;
    // The running tutorial step (not owned), null for none.
    ILevelTutorialStep* m_currentTutorial = nullptr;
    bool m_musicBoxOpen = false;

    // Countdowns of the frame (ms): the notice and a third one that runs while the HUD's
    // gauges are enabled.
    int m_noticeTimer = 0;
    int m_gaugeCountdown = 0;
    // Gates the tutorials close and open, and the controls (the compass shows only with them).
    bool m_weaponSelectorEnabled = true;
    bool m_specialPowersEnabled = true;
    bool m_hudGaugesEnabled = true;
    bool m_normalPowerEnabled = true;
    bool m_controlsEnabled = true;
    void EnableControls(bool enable);
    // The blink of the on-foot HUD's power controls, ms: the interface counts it down and
    // shows the controls one frame in four while it is not negative.
    int m_blinkCountdown = 0;

    // Field-of-view change: from start to target over the change's length (m_fovFactor is
    // 1 / length); m_fovTimer counts down, -1 when no change runs.
    float m_fovStart = 80.0f;
    float m_fovTarget = 80.0f;
    float m_fovFactor = 0.0f;
    void UpdateFov(int dt);

    // The compass (library template 2024): hidden while the controls are off; turned toward
    // the guide waypoint. CompassRotation gives the rotation in degrees (pitch, 0, yaw) that
    // points from `from` to `to` raised by `height`.
    static constexpr int COMPASS_TEMPLATE = 2024;
    // The compass's meshes draw on this rendering layer, after the level's geometry.
    static constexpr int COMPASS_LAYER = 10001;
    static constexpr int TARGETING_EFFECT_TEMPLATE = 4508;
    static vantry::core::vector3df CompassRotation(const vantry::core::vector3df& from,
                                                   const vantry::core::vector3df& to, float height);
    CGameObject* GetCompass() const { return m_compass; }

    // --- The lock-on marker (library template 4508) ---
    // The marker follows `body` (not owned) just in front of the camera's near plane; its
    // reticle animation ends at 90 % of lockMs (0: its speed stays). The locked look plays its
    // sound once; stopping hides the marker. Without a marker object only the body and the
    // sound flag change.
    void StartTargetingEffect(CCollisionBody* body, float lockMs);
    void StartTargetingLockEffect();
    void StopTargetingEffect();
    // Once per frame: places and turns the marker, then updates it.
    void UpdateLockTarget(int dt);
    CCollisionBody* m_targetBody = nullptr;
    bool m_lockSoundPlayed = false;
    // Switches to the sniper interface and aims the player's weapon; back to the normal
    // interface (only from the sniper one) and the weapon's aim ended.
    void WeaponAim();
    void WeaponUnAim();

    // --- Target selection ---
    // The nearest living, shown, targetable object of the zones with active holders (zone
    // order, then list order; an equal distance keeps the earlier one), `ignore` skipped.
    // The frustum form takes an object's first hit body inside the frustum, measured from the
    // frustum's eye, whether or not the object is marked visible as a target. The capsule form
    // (GetTargetHitByRay is the same) takes the body hit nearest the capsule's start, among
    // objects marked visible as targets only; given a team (0 or more), it passes over that
    // team's members, as a player's aim does over its team mates in a team match. `out` is
    // emptied first (EmptyTarget); the result says whether it holds an object. Nothing is kept
    // between calls.
    bool GetClosestTarget(::TTarget& out, const vantry::scene::SViewFrustum& frustum, const CGameObject* ignore) const;
    bool GetClosestTarget(::TTarget& out, const ::Capsule& capsule, const CGameObject* ignore,
                          int sparedTeam = -1) const;
    bool GetTargetHitByRay(::TTarget& out, const ::Capsule& capsule, const CGameObject* ignore,
                           int sparedTeam = -1) const
    {
        return GetClosestTarget(out, capsule, ignore, sparedTeam);
    }
    // No object, the largest squared distance, points zero, factor 1, lock value -1, the
    // screen position at the screen's centre, no body.
    static void EmptyTarget(::TTarget& t);
    // Turns the HUD to the camera's look direction (nothing without a HUD or camera); the
    // game scene manager calls it at its camera set-up every frame.
    void SynchronizeHUD(const vantry::scene::ICameraSceneNode* camera);
    // The level's HUD (owned; made by Init), or null.
    CHud* GetHud() const { return m_gameHud.get(); }
    // Init's HUD: the model of library object 1041 (and 1044, the tutorial HUD, in a tutorial
    // level) and, unless handed over, the pause and music-box buttons placed by it. Once.
    void CreateHud();
    // A HUD made elsewhere (tools, tests) instead of CreateHud's; before Init.
    void SetHud(std::unique_ptr<CHud> hud);
    // Shakes the HUD for ms milliseconds by amplitude (nothing without a HUD).
    void ShakeHud(int ms, float amplitude);
    static constexpr int HUD_TEMPLATE = 1041;
    static constexpr int TUTORIAL_HUD_TEMPLATE = 1044;
    CGameObject* GetTargetingEffect() const { return m_targetingEffect; }

    // --- Drawing ---
    // The frame of drawing: the scene (with its post effects), then, with the in-game state on
    // top, the HUD model and the 2D layer (both left out while s_bHideInterface is set, but
    // for the layer's bars, fade and flash); under another state only the screen fade.
    void Render();
    // Advances the running level's scene by the application's target frame time (ms), as the
    // frame does before drawing; nothing without a level or a scene manager.
    static void UpdateSceneManager();
    // The 2D layer, in this order: the flag markers of a match, the top letterbox bar, the
    // fade, the fallback flash, the interface part, the bottom bar, the message box and queue,
    // the match overlays, the timed text, the game-saved notice and the status line.
    void Render2D();
    // Unless the player is in its cinematic state: the crosshair (the mounted gun's, the
    // mech's or the weapon manager's, the last not while the heavy-hurt effect runs), the
    // current interface, the second fire's cooldown over the shoot control, the grenade
    // markers and the shield gauge. Then the interface effect, the low-health overlay, the
    // tutorial step (not in the cinematic state) and the enabled pause and skip buttons.
    void Render2DInterface(int alpha);
    void RenderFade();
    // The debug layer after the scene: the active camera's matrices brought up to date, then,
    // while s_bDebugEntities is set, the players' and the zones' debug drawing.
    void RenderDebug();
    // The sprite and font names the 2D layer draws with (the game's standing ones). A sprite
    // or font that is not loaded leaves its part of the layer out.
    static constexpr const char* INTERFACE_SPRITE = "interface.bsprite";
    static constexpr const char* DIGITS_SPRITE = "hud3d.bsprite";
    // Drawn by the in-game state over a dead player that was hit; loaded with the level.
    static constexpr const char* DEAD_OVERLAY_SPRITE = "endgame.bsprite";
    static constexpr const char* NOTICE_FONT = "menu_font_medium.bsprite";
    static constexpr int GAME_SAVED_STRING = 264;
    static constexpr int GAME_SAVED_MS = 800;
    // Parts of the 2D layer (each draws nothing when its state says so).
    void DrawTimedText();
    void DrawGameSavedNotice();
    void DrawStatusLine();
    void DrawCrosshair(int alpha);
    void DrawCooldown();
    // A marker per live grenade of the level's enemy-grenade pools within its damage radius.
    void DrawGrenades();
    // The screen place and opacity of a grenade's marker seen from the player (position and
    // facing): false when the grenade lies at or beyond the radius.
    static bool GrenadeMarker(const vantry::core::vector3df& player, const vantry::core::vector3df& forward,
                              const vantry::core::vector3df& grenade, float radius, int screenW, int screenH,
                              int& x, int& y, int& alpha);
    // The library templates whose pools hold the enemies' grenades (single player, match).
    static constexpr int ENEMY_GRENADES_TEMPLATE = 2060;
    static constexpr int ENEMY_GRENADES_MP_TEMPLATE = 2577;
    void DrawInterfaceEffect();
    // The low-health pulse: one frame's step (health and its maximum), then its drawing.
    void StepLowHealth(float health, float maxHealth, int frameMs);
    void DrawLowHealth();
    int m_lowHealthAlpha = 0;
    float m_lowHealthSpeed = 0.3f;
    void UpdateShieldGauges();
    // The upper interface (weapon selector, special powers, grenade button) and the shield
    // gauge the layer keeps filled while it shows.
    void EnableUpperInterface(bool on);
    bool m_upperInterfaceVisible = true;
    // Digit strings in the HUD's digit sprite (frames 0-9): the size, and the drawing with the
    // anchor bits 32/16 (bottom, middle) and 2/1 (right, centre). Into `quads` when given
    // (emptied first), else on the screen. The end x in the low 16 bits and the anchored y in
    // the high 16 bits; -1 for a null string or without the sprite. Characters other than
    // digits are skipped.
    void GetNumericTextSize(const char* digits, int* width, int* height) const;
    // A counter of the HUD model (0 the grenade digits, 1 the loaded, 2 the reserve
    // ammunition) shows the number of a text of digits through the HUD's digit writer; an
    // empty text clears it, a null one or another counter changes nothing.
    void WriteHudDigits(int counter, const char* text);
    int DrawNumericText(const char* digits, int x, int y, int anchor, unsigned char unused, CQuadsBufferSceneNode* quads) const;
    // The screen pixel of p through the camera (null: the active one): false without a camera
    // or for a point behind it unless allowBehind, which mirrors such a point horizontally and
    // puts it below the screen.
    bool GetScreenCoordinatesFrom3DPosition(const vantry::core::vector3df& p, int& x, int& y,
                                            vantry::scene::ICameraSceneNode* camera, bool allowBehind) const;
    // The projection itself over a projection-times-view matrix and the screen's half sizes.
    static bool ProjectToScreen(const vantry::core::CMatrix4<float>& viewProjection, const vantry::core::vector3df& p,
                                int halfW, int halfH, float deviceScale, bool allowBehind, int& x, int& y);
    // The game-saved notice (m_noticeTimer, 800 ms when shown): its opacity with msLeft left.
    // Shows the notice (a save at a spawn point).
    void ShowGameSavedNotice() { m_noticeTimer = GAME_SAVED_MS; }
    static int GameSavedAlpha(int msLeft) { return msLeft >= 500 ? 255 : msLeft > 0 ? 255 * msLeft / 2000 : 0; }
    static bool s_bHideInterface;

    // --- Match overlays: the event feed and XP messages ---
    // The feed message: players a and b (10: a whole side, -1: none), its time, parameter
    // (team, flag or weapon id), headshot, icon kind, type (1 team, 2 flag, 3 kill) and fades.
    void ShowMessageMp(int a, int b, int durationMs, int param, bool headshot, int icon, int type,
                       int fadeOutAt, float fadeMs);
    // Only for the local player (localPlayerId).
    void ShowMessageHudXpMp(int stringId, int value, int playerId, int localPlayerId, int fadeOutAt, float fadeMs);
    int m_mpMsgPlayerA = -1;
    int m_mpMsgPlayerB = -1;
    int m_mpMsgParam = 0;
    bool m_mpMsgHeadshot = false;
    int m_mpMsgIcon = 0;
    int m_mpMsgType = 0;
    int m_xpMsgStringId = -1;
    int m_xpMsgValue = 0;
    // What the feed shows now: a string id with up to two player ids and a team (-1: unused),
    // or, for a kill, the icon frame and the two names. Player ids come from peers: only ids
    // 0..9 of assigned slots name a player; anything else shows nothing.
    struct SMpFeedLine
    {
        int stringId = -1;
        int nameA = -1;
        int nameB = -1;
        int team = -1;       // a team whose name T(team) the text takes
        int iconFrame = -1;  // a kill's icon frame (-1: the weapon's own or none)
        bool kill = false;
        bool victimOnly = false;  // a kill without killer: frame 140 and the victim's name
    };
    static bool IsFeedPlayer(int id, const bool assigned[10]) { return id >= 0 && id <= 9 && assigned[id]; }
    // gameMode: 2 capture the flag, 3 freeze; localPlayer: the local player's id; teams: each
    // player's team.
    SMpFeedLine GetMpFeedLine(int gameMode, int localPlayer, const bool assigned[10], const int teams[10]) const;
    // The match overlays of the 2D layer (nothing outside a match): the join and leave list
    // (slots older than 1999 ms removed first), the waiting notice and the event feed, the XP
    // message.
    void RenderMultiplayerConnectStatus();
    void RenderMultiplayerMessage();
    void RenderHudXpMessages();
    // The host's text of a match, shown for SERVER_TEXT_MS from when it came (part of
    // RenderMultiplayerMessage).
    void RenderServerText();
    static constexpr std::uint32_t SERVER_TEXT_MS = 4999;
    // The notices of the freeze and capture-the-flag modes (part of RenderMultiplayerMessage).
    void RenderMatchModeNotices();
    // Whole seconds left of a three-second freeing, over the freeing start times (real ms, 0
    // none) that have run longest; 0 when none runs or it is over.
    static int FreezeSecondsLeft(const std::uint32_t stamps[10], std::uint32_t now);
    // The capture-the-flag markers: each flag (or its carrier) projected, kept on the screen's
    // 10-pixel margin; nothing for the flag this device's player carries.
    void DrawFlagsPosition();
    // The crossing of segments a1-a2 and b1-b2, whole numbers; (-9999, -9999) when they are
    // parallel or the crossing lies outside either segment's x extent.
    static vantry::core::vector2df GetLinesIntersectionPoint(const vantry::core::vector2df& a1, const vantry::core::vector2df& a2,
                                                             const vantry::core::vector2df& b1, const vantry::core::vector2df& b2);
    // A client's two connection icons (frame 153 tinted by its reception and, with a second
    // player, by how far the drawn positions lead), rated every LOSS_PERIOD_MS of real time
    // and after more than 40 drawn positions; the host only restarts its counters.
    void RenderLossLagStatus();
    static constexpr std::uint32_t LOSS_PERIOD_MS = 500;
    // Where the icons go on a screen of that size: x = width / 2 - 115 (105) x scale + shift,
    // at y = row.
    static void GetLossLagPlacement(int screenW, int screenH, float& scale, int& shift, int& row);
    // The low-connection warning (frame 125, blinking each second) and, while the manager's
    // countdown before leaving a host it cannot reach runs, the countdown (stepped here
    // every LEAVE_STEP_MS) over a dark band. Part of RenderMultiplayerMessage.
    void RenderLeaveCountdown();
    static constexpr std::uint32_t LEAVE_STEP_MS = 950;
    static constexpr int LEAVE_COUNTDOWN_STRING = 156;
    // The name and connection marker of the match player the local player aims at, then the
    // local player's match power-up timers (double damage, extra jump) from a second up.
    void RenderMultiplayerNames();
    // The name of a match player's object (not the local player's), bottom-aligned 10 pixels
    // above its projected top, and 15 above that its connection marker: frame 122 for a low
    // connection, frame 121 blinking for a bad one. Nothing for another object or off screen.
    void DrawAimedPlayer(CGameObject* aimed);
    // The connection quality colour of a percentage: red at 0 or less, green at 100 or more.
    static vantry::video::SColor QualityColor(int percent);
    // The flag marker kept on screen: a point outside the 10-pixel margin slides toward the
    // centre along the line to it, then clamps into the margin.
    static vantry::core::vector2df KeepMarkerOnScreen(vantry::core::vector2df point, int screenW, int screenH);

    // --- Pick-ups that come back or go away ---
    // One entry per consumed (respawn list) or dropped (removal list) pick-up: its instance id
    // and the real time (ms, platform clock) the entry was made. The pick-up code inserts new
    // entries at the front, so the oldest is last.
    struct PowerUpsData
    {
        int m_instanceId = -1;
        unsigned int m_time = 0;
    };
    std::vector<PowerUpsData> m_powerUpsToRespawn;
    std::vector<PowerUpsData> m_powerUpsToRemove;
    // The regeneration time in seconds of a pick-up object (its power-up component's), -1 when
    // it has none (tests put their own).
    static int (*s_powerUpRegenerateSeconds)(const CGameObject* object);
    static constexpr unsigned int DROPPED_POWER_UP_MS = 30000;
    // Once per frame: consumed pick-ups whose regeneration time has passed are enabled again;
    // dropped ones older than 30 s are disabled and go back to their pool. Entries whose
    // object is not in the zones stay for the next frame.
    void RespawnPowerUps();
    void RemovePowerUps();
    // The same in a match, on the host: each pick-up that comes back or goes is announced to
    // every device. The consumed list holds the placed pick-ups the host saw consumed; the match's
    // own pick-ups and dropped weapons keep their lists in the multiplayer manager.
    void MP_RespawnPowerUps();
    void MP_RemovePowerUps();
    void RemoveDroppedPowerUps(bool announce);
    // The player's place carried into a level reloaded with more sections: its position,
    // rotation and current weapon (the weapon manager's index), valid while m_hasCarriedState.
    // The loading sets them; the in-game state's start puts the player back there
    // (UpdateMCSavedData; nothing changes without a carried state).
    vantry::core::vector3df m_carriedPosition;
    vantry::core::quaternion m_carriedRotation;
    int m_carriedWeaponSlot = 0;
    bool m_hasCarriedState = false;
    void UpdateMCSavedData();
    // An object of the explosion-effect pool (template 51) near `position`, or null.
    static constexpr int EXPLOSION_TEMPLATE = 51;
    // The library object whose pool-list record (type 72) gives the level its pools.
    static constexpr int POOLS_OBJECT = 2026;
    CGameObject* GetExplosionEffect(const vantry::core::vector3df& position);

    // --- Cinematic mode, letterbox and the in-game menu ---
    // Enters cinematic mode: voices stop, sounds started from now on are recorded (a skip
    // stops them), controls and gauges off, the letterbox moves toward CINEMATIC_TARGET.
    void StartCinematic(const vantry::core::vector3df& lookAt, bool skippable);
    // Leaves it: controls and gauges on, the letterbox moves back to 0, the recorded sounds
    // stop when the player skipped.
    void EndCinematic();
    static constexpr int CINEMATIC_TARGET = 1500;
    // Moves the letterbox timer toward its target by dt ms; the cinematic flag clears once
    // the timer is back at 0.
    void UpdateCinematicTimer(int dt);
    // Opacity 0-255 of the interface while the bars come and go.
    int GetCinematicAlpha() const;
    // Letterbox bar height in pixels (at most LETTERBOX_MAX).
    int GetLetterboxHeight() const;
    static constexpr int LETTERBOX_MAX = 20;
    // True when the skip-cinematic button was enabled (then the cinematic counts as skipped
    // and bullet time ends).
    bool SkipCinematic();
    // True when the skip-tutorial button was enabled (then the running step is skipped and
    // the controls come back).
    bool SkipTutorial();
    // In a cinematic the skip-cinematic button replaces the pause button; out of it the
    // reverse. Missing buttons are skipped.
    void UpdateCinematicButtons(bool inCinematic);
    // The letterbox alone, for tutorials: the bars come (on) or go over ms (0 or less: at
    // once) without cinematic mode, controls or gauges changing.
    void SetCinematicBars(bool on, int ms);

    // --- Tutorials ---
    // Each makes a new step of its kind for this level, keeps it as the kind's step and as
    // the current tutorial, and initialises it.
    void StartRotateTutorial() { StartTutorialStep(ILevelTutorialStep::ROTATE); }
    void StartMoveTutorial() { StartTutorialStep(ILevelTutorialStep::MOVE); }
    void StartShootTutorial() { StartTutorialStep(ILevelTutorialStep::SHOOT); }
    void StartReloadTutorial() { StartTutorialStep(ILevelTutorialStep::RELOAD); }
    void StartParalyzeTutorial() { StartTutorialStep(ILevelTutorialStep::PARALYZE); }
    void StartShieldTutorial() { StartTutorialStep(ILevelTutorialStep::SHIELD); }
    void StartChangeWeaponTutorial() { StartTutorialStep(ILevelTutorialStep::CHANGE_WEAPON); }
    void StartJumpTutorial() { StartTutorialStep(ILevelTutorialStep::JUMP); }
    void StartGrenadeTutorial() { StartTutorialStep(ILevelTutorialStep::GRENADE); }
    // Null for an unused or unknown kind (nothing changes then).
    ILevelTutorialStep* StartTutorialStep(int kind);
    // The tutorial's start: the player's weapon hidden, the four gates and the controls
    // closed, the current scheme's rotate, move, shoot and jump controls off, then the
    // controls switched on again (EnableControls(true)).
    void StartTutorial();
    // A match's controls: the player's weapon shown or hidden, the weapon selector, gauges and
    // normal power gated with it (not the special powers), the current scheme's rotate, move,
    // shoot and jump controls set to `on`; the interface's controls stay switched on.
    void MP_EnableControls(bool on);
    // The on-foot interface's weapon selector and power buttons follow the player's weapon and
    // powers: each forwards to the same operation of that interface (nothing without one).
    void NotifyWeaponChanged(int index);
    void SetChangeWeaponButtonFrames();
    void NotifyNormalPowerChanged(int index);
    void NotifySpecialPowerChanged(int slot);
    void SetChangeSpecialPowerButtonFrames();
    // The control scheme of the current interface, or null.
    CBaseControlScheme* GetCurrentControlScheme() const;
    // A hardware key pad comes or goes: the current scheme's rotate, move, shoot and jump
    // controls follow `on` (the second shoot control only with a weapon that has secondary
    // fire), and the on-foot interface's special-power carousel and its power button leave the
    // screen (224 px below its bottom edge) or come back (224 px above it).
    void HudKeyInterface(bool on);
    static constexpr int KEY_PAD_CAROUSEL_OFFSET = 224;
    // No current step; the weapon shown; gates and controls open; move, shoot and jump (not
    // rotate) on; EnableControls(true).
    void EndTutorial();
    // No current step and the HUD's tutorial animation off.
    void StopTutorial();
    // The steps made so far (null before the first start).
    CLevelTutorials* GetTutorials() const { return m_tutorials.get(); }
    // Puts the in-game menu on the stack (controls off); false when no menu can be made.
    bool OpenIngameMenu();
    // The menu only for a player who exists and lives (or in a match).
    bool openIGM();
    int m_cinematicTime = 0;
    int m_cinematicTarget = 0;
    int m_cinematicLength = 0;
    bool m_cinematicActive = false;
    bool m_cinematicSkippable = false;

    // --- Messages ---
    // A paged message: the names' string ids from the level's string table (-1 for an
    // unknown name) go to the message box; when it shows them they join the message log, a
    // run of equal keys forming one entry.
    void ShowMessage(const std::vector<std::string>& names, const std::vector<int>& keys, const char* speaker, int param);
    // Up to three queued centre messages; an unknown name is left out (logged).
    void ShowMessage2(const char* a, const char* b, const char* c, const char* speaker, int timeA, int timeB,
                      int timeC, int width, const char* font);
    // The status line: an empty name removes it; an unknown one keeps the previous text.
    void ShowStatusMessage(const char* name);
    int m_speakerStringId = -1;
    int m_statusStringId = -1;  // -1: no status line
    // Set by a restart (which clears the objective and the status line) while the status line
    // shows the objective: the checkpoint's objective, once loaded, goes on the status line
    // too, as it does when the objective is still set.
    bool m_statusFollowsObjective = false;
    // A name's id in the level's string table (the main table current again afterwards).
    static int LevelStringId(const char* name);

    // Timed on-screen text: its time, fade-out point, fade speed (ms per alpha step), alpha
    // and typewriter reveal count (characters, at most 65536).
    struct STextFade
    {
        int time = 0;
        int fadeOutAt = 0;
        float fadeMs = 1.0f;
        float alpha = 0.0f;
    };
    STextFade m_timedText;
    STextFade m_mpMessage;
    STextFade m_mpXPMessage;
    float m_timedTextReveal = 0.0f;
    int m_timedTextX = 0;
    int m_timedTextY = 0;
    int m_timedTextAnchor = 0;
    bool m_timedTextTypewriter = false;
    // The timed text's place and timing (the text itself is the message box's): the position
    // is given for a 480 x 320 layout and scaled to the screen; the reveal starts again.
    void ShowMessageEx(int durationMs, int x, int y, bool typewriter, const char* vAlign,
                       const char* hAlign, int fadeOutAt, float fadeMs);
    static void ScaleFrom480x320(int screenW, int screenH, int& x, int& y);
    // The timed text with its words: the string `name` (the level's table when levelTable,
    // else the main one) split at spaces into lines of at most `width` pixels in the font the
    // name picks ("font_small.bsprite" the medium menu font, "font_tutorial.bsprite" the small
    // one, "menu_font_blue.bsprite" the big one when loaded; any other name the medium one).
    // An unknown string shows nothing (logged); then the place and timing as above.
    void ShowMessageEx(const char* name, int durationMs, int x, int y, int width, const char* font,
                       bool typewriter, const char* vAlign, const char* hAlign, int fadeOutAt, float fadeMs,
                       bool levelTable);
    static const char* TimedTextFontName(const char* requested);
    // A text that names the controls has a version for each place they can be in: `name` with
    // "_SCHEME<n>" for the on-foot layout n of the settings and "_LEFT" for a left-handed player
    // (in that order, "name_SCHEME2_LEFT"), the first of these the table holds, else `name`.
    static std::string LayoutTextName(const char* name, bool levelTable);
    // The timed text again in the words of the layout now in use (after the player changed the
    // layout or the handedness while it shows).
    void RefreshTimedTextForLayout();
    std::string m_timedTextLines;
    CFont* m_timedTextFont = nullptr;
    // What the timed text was asked for by name: the name, its line width and table.
    std::string m_timedTextName;
    int m_timedTextWidth = 0;
    bool m_timedTextLevelTable = false;
    // The byte length of the first `characters` characters of a UTF-8 text (the whole text
    // when it has fewer).
    static int RevealedBytes(const char* text, int characters);
    // The level's own message box and queue, made by Init unless handed over before.
    void CreateMessages();
    void UpdateTextFades(int dt);

    CZonesManager* GetZonesManager() const { return m_zonesManager.get(); }
    // The full-screen effects, held while the level lives when the driver is programmable
    // (OpenGL ES 2) and a scene manager exists; null otherwise.
    PostEffects* GetPostEffects() const { return m_postEffects; }
    CAIController* GetAIController() const { return m_aiController.get(); }
    // The AI controller's settings: the record of this type of this library template, handed
    // to the controller whenever the object manager is set (none until then).
    static constexpr int AI_CONTROLLER_TEMPLATE = 63;
    static constexpr int AI_CONTROLLER_RECORD = 19;

    // Lookups over the zones, in zone order; null when nothing matches.
    CGameObject* FindObject(int instanceId) const;          // active zones only
    CGameObject* FindObjectInRooms(int instanceId) const;   // every zone

    // Ray queries in world space over the debug shapes (box, plane, cylinder): the shape's
    // world-space triangles against the world-space segment, whatever the node's transform.
    // IsObjectHitByRay tests one node; GetNodeHitByRay the visible nodes under every zone's
    // scene node that the ray reaches before the collision world stops it (RayCollision's
    // first hit), nearest hit first (null when none). hit is the world-space point.
    static bool IsObjectHitByRay(const vantry::scene::ISceneNode* node,
                                 const vantry::core::line3d<float>& ray, vantry::core::vector3df& hit);
    vantry::scene::ISceneNode* GetNodeHitByRay(const vantry::core::line3d<float>& ray,
                                               vantry::core::vector3df& hit) const;

    // Fog: colour and start/end distances; ResetFog returns to the level's own values. Both
    // setters also write the driver's first fog (its global colour and start-end parameters),
    // which every material that draws with fog reads.
    void SetFogColor(const vantry::video::SColor& color);
    void SetFogDistance(float fogNear, float fogFar);
    void ResetFog();

    // LOD band i (0 to LOD_BANDS - 1): entry i + 1 of the table is the squared start and entry
    // i + 10 the squared end of the band's transition. Other bands are ignored: the table has
    // room for these nine only.
    static constexpr int LOD_BANDS = 9;
    static constexpr int LOD_TABLE_SIZE = 20;
    void SetLodsDist(int band, float distance);

    // Makes the sky box with that id current; an unknown id changes nothing.
    void SetCurrentSkybox(int id);
    // The step-sound terrain: 0 default, 1 grass, 2 metal, 3 sand, 4 snow, 5 stone, 6 water.
    // The current entry of the step-sound table becomes the first entry of that terrain, else
    // the default entry (terrain 0).
    void SetCurrentTerrainType(int terrain);

    // --- Step sounds per terrain (built from the level properties at pre-initialisation) ---
    struct StepsSounds
    {
        int m_terrain = 0;
        std::vector<SoundId> m_walkSteps;
        std::vector<SoundId> m_runSteps;
        std::vector<SoundId> m_jumps;
        std::vector<SoundId> m_lands;
        std::vector<SoundId> m_rolls;
    };
    std::vector<StepsSounds> m_stepsSounds;
    int m_defaultTerrainIndex = -1;  // the last terrain-0 entry, -1 for none
    int m_currentTerrainIndex = -1;
    // The table from the properties' sets; names the sound table does not know are left out.
    void BuildStepsSounds();
    // Queries by terrain type: the first entry of that terrain, else the current entry, else
    // the default; 0 (no sound, count 0) without one. Pass -1 for "no terrain of my own". A
    // sound index outside its list also answers no sound.
    int GetStepsSoundsCount(bool running, int terrain) const;
    SoundId GetStepSound(bool running, int index, int terrain) const;
    int GetJumpSoundsCount(int terrain) const;
    SoundId GetJumpSound(int index, int terrain) const;
    int GetLandSoundsCount(int terrain) const;
    SoundId GetLandSound(int index, int terrain) const;
    int GetRollSoundsCount(int terrain) const;
    SoundId GetRollSound(int index, int terrain) const;

    // Interface countdown in seconds; only while an interface is current.
    void StartTimer(int seconds);

    // Full-screen fade: kind 1 in (the colour clears away), 2 out (the colour covers and
    // stays). A length of 0 ms or less is instant.
    void StartFade(int kind, int ms, std::uint32_t colorRGB);
    // Opacity 0-255 of the fade colour now.
    int GetFadeOpacity() const;
    // Lowers the fade's remaining time by the frame time (part of the level's frame).
    void UpdateFade(int ms);

    // The sections of the set (bit n - 1: section n) last asked for by the level's script.
    void StartLoadingSections(std::uint32_t sections) { m_requestedSections = sections; }

    // --- Objects ---
    // The level's object manager (owned; made by the loading, or handed over by tests).
    CGameObjectManager* GetObjectManager() const { return m_objectManager.get(); }
    void SetObjectManager(std::unique_ptr<CGameObjectManager> manager);
    // The local player object (not owned), or null.
    // Spawn points: the level's start point and the one the player spawns at next (object
    // ids, -1 none). The current one is a single field for all who read or move it: the loading
    // and respawn states that choose it, the start point that claims it, a checkpoint's save
    // and load, the player's spawn and the checkpoint's restart, so that none of them spawns
    // the player where another has stopped pointing.
    void SetStartSpawnPointId(int id) { m_startSpawnPointId = id; }
    int GetStartSpawnPointId() const { return m_startSpawnPointId; }
    void SetCurrentSpawnPointId(int id) { m_currentSpawnPointId = id; }
    int GetCurrentSpawnPointId() const { return m_currentSpawnPointId; }
    int m_startSpawnPointId = -1;
    int m_currentSpawnPointId = -1;
    // The level's render target for render-to-texture objects: its texture (null: none) and
    // its size in pixels.
    void SetRenderTarget(const vantry::intrusive_ptr<vantry::video::ITexture>& texture, float width, float height)
    {
        m_rttTexture = texture;
        m_rttSize[0] = width;
        m_rttSize[1] = height;
    }
    const vantry::intrusive_ptr<vantry::video::ITexture>& GetRenderTargetTexture() const { return m_rttTexture; }
    const float* GetRenderTargetSize() const { return m_rttSize; }
    vantry::intrusive_ptr<vantry::video::ITexture> m_rttTexture;
    float m_rttSize[2] = {0.0f, 0.0f};
    // The generic interact button of the current in-game interface (objects without a
    // modelled one); without an interface only the flag changes.
    void ShowInteractButton(bool show);
    bool IsInteractButtonShown() const { return m_interactButtonShown; }
    bool m_interactButtonShown = false;

    CGameObject* GetPlayer() const { return m_player; }
    void SetPlayer(CGameObject* player) { m_player = player; }
    // The scene the level's objects hang in (not owned), or null in tests without one.
    vantry::scene::CSceneManager* GetSceneManager() const { return m_sceneManager; }
    void SetSceneManager(vantry::scene::CSceneManager* manager) { m_sceneManager = manager; }

    // Pools of scene nodes of one model file each (CScNodesPool), keyed by the file's base name.
    // InitMeshPool returns the pool's index; a new pool builds its first seven nodes at once, so
    // the model is instantiated while the level loads and not when a pooled object first shows.
    // GetPooledMesh takes a free node, made visible (a pool with none free grows by five; null
    // when the model gives none); FreePooledMesh gives it back, hidden and unlinked from its
    // parent. GetMeshPool: the pool at that index, or null.
    static constexpr unsigned MESH_POOL_START_NODES = 7;
    int InitMeshPool(const char* file);
    vantry::scene::ISceneNode* GetPooledMesh(int index);
    void FreePooledMesh(int index, vantry::scene::ISceneNode* node);
    const CScNodesPool* GetMeshPool(int index) const;

    // The environment texture of the level's properties (their rim texture, a file name; empty
    // for none): every object with a node takes it into its "EnvMap" materials at Init.
    const std::string& GetRimTexture() const { return m_rimTextureName; }
    std::string m_rimTextureName;
    // Distance fading of object materials: the properties' distances, 100 and 1000 without.
    float GetFadeNear() const { return m_fadeNear; }
    float GetFadeFar() const { return m_fadeFar; }
    float m_fadeNear = 100.0f;
    float m_fadeFar = 1000.0f;
    // The screen flash after a flash-bang: its remaining milliseconds.
    // Without post effects the 2D layer draws a white flash fading from m_flashAlpha; with
    // them the flash is level effect 2 of that length.
    void StartFlash(int ms);
    int m_flashTime = 0;
    int m_flashAlpha = 0;

    // Post effects run only with a post-effects object (OpenGL ES 2 drivers); the level keeps
    // the running effect's id (-1 for none). Level effects: 0 light hurt, 1 heavy hurt, 2
    // flash, 3 depth of field, 4 bike speed blur, 5 shock wave, 6 end-of-level grey. Starting
    // one replaces the running one.
    void StartPostEffect(int id);
    void StopPostEffect(bool deactivate);
    // One frame of the running level effect: its post effect is activated on its first frame,
    // its parameter written every frame (m_postEffectValue keeps the last one), and effects
    // with a length stop on the first frame at or past it.
    void UpdatePostEffect(int frameMs);
    int m_postEffectTime = 0;      // ms since the level effect started
    float m_postEffectValue = 0.0f;
    static float s_flashDuration;  // seconds
    // The bike's speed blur and the wider field of view at speed (0 .. 1).
    void SetEffectOnBikeParams(float speedFactor);
    // Freezes the last frame for the next level's load.
    void StartLoadingEffect();
    // The grey's strength at msSinceStart: 0 .. 1, from full to none unless it fades in.
    float GrayRatio(float msSinceStart) const;

    // Field of view (horizontal degrees) reached in ms milliseconds (less than 1: at once).
    void SetTargetFov(float fovDegrees, int ms);
    float GetWeaponFOV() const { return m_weaponFov; }
    // The aiming field of view, reached in 300 ms.
    void SetWeaponFOV(float fovDegrees);

    // The interface effect: a tinted full-screen sprite frame that fades out from opacity 100
    // at 0.1 per millisecond (below 0: off).
    void StartInterfaceEffect(int frame, const vantry::video::SColor& color);
    void ResetInterfaceEffect() { m_interfaceEffectAlpha = -1; }
    void UpdateInterfaceEffect(int frameMs);
    int m_interfaceEffectFrame = 0;
    int m_interfaceEffectAlpha = -1;
    float m_interfaceEffectSpeed = 0.1f;
    vantry::video::SColor m_interfaceEffectColor{0, 0, 0, 0};

    // --- View values ---
    vantry::video::SColor m_fogColor{0, 0, 0, 255};
    float m_fogNear = 0.0f;
    float m_fogFar = 0.0f;
    // The level properties' fog, which ResetFog restores.
    vantry::video::SColor m_defaultFogColor{0, 0, 0, 255};
    float m_defaultFogNear = 0.0f;
    float m_defaultFogFar = 0.0f;
    bool m_hasProperties = false;

    float m_lodRadius = 0.0f;
    // Shared with every LOD node made while the level's table is current, so that a model
    // that outlives the level still reads a live table.
    std::shared_ptr<SLodTable> m_lodShared = std::make_shared<SLodTable>();
    float (&m_lodTable)[LOD_TABLE_SIZE] = m_lodShared->Bounds;
    LodTablePtr GetLodTable() const { return m_lodShared; }

    std::vector<int> m_skyBoxIds;   // node ids of the level's sky boxes
    int m_currentSkyBox = -1;       // index into m_skyBoxIds, -1 for none
    int m_currentTerrain = 0;

    // --- Flow values ---
    int m_fadeTime = 0;             // ms left
    int m_fadeLength = 0;           // ms
    int m_fadeKind = 0;             // 0 none, 1 in, 2 out
    std::uint32_t m_fadeColor = 0;  // 0xRRGGBB
    int m_objectiveStringId = -1;
    float m_scriptLookSensitivity = 1.0f;
    std::uint32_t m_loadedSections = 1;  // bit n - 1: section n is loaded
    std::uint32_t m_requestedSections = 0;
    bool m_cinematicSkipped = false;
    ILevelInterface* m_currentInterface = nullptr;

    // End-of-level grey (post effect 6): its length, added colour and direction.
    float m_grayDuration = 5000.0f;
    float m_grayColor[3] = {1.0f, 1.0f, 1.0f};
    bool m_grayFadeIn = false;
    bool m_hasPostEffects = false;
    int m_postEffectId = -1;

protected:
    bool GetPoolCameraPosition(vantry::core::vector3df& position) const override;
    // Ten metres: the pools' 1000 units, or 10 units in a level in metres (the player's body).
    float GetPoolNearDistanceSq() const override;

private:
    // Declared first so that it goes last: components leave it as their objects go.
    std::unique_ptr<CCollisionManager> m_collisionManager;
    std::unique_ptr<CZonesManager> m_zonesManager;
    PostEffects* m_postEffects = nullptr;
    std::unique_ptr<CAIController> m_aiController;
    // What the message script functions reach while the level exists.
    std::unique_ptr<CLevelScriptMessages> m_scriptMessages;
    std::unique_ptr<CGameObjectManager> m_objectManager;
    CGameObject* m_player = nullptr;
    vantry::scene::CSceneManager* m_sceneManager = nullptr;
    // The level's reference to its loading camera (the scene holds its own while it is there).
    vantry::scene::ICameraSceneNode* m_loadingCamera = nullptr;
    struct SMeshPool;
    std::vector<std::unique_ptr<SMeshPool>> m_meshPools;
    std::bitset<128> m_updatedComponentTypes;

    // Loading state.
    bool HandleRecord(int type);
    bool ReadZoneRecord(bool meta);
    void ReadSkyBoxRecord(const struct CTemplateSkyBox& record);
    bool ReadPropertiesRecord();
    void ApplyProperties();
    void ApplyLodDistances();
    // The level script's functions are defined while the level pre-initialises (step 8: the
    // objects' initialisation may look them up); its entry handler runs at the last step, once
    // every object has initialised and the script manager has stopped the threads of before,
    // so that what the handler switches off or on stays so and its waits run on.
    void LoadLevelScript();
    void EnterLevelScript();
    bool m_levelScriptToEnter = false;
    std::unique_ptr<CGameObject> m_ownedCamera;
    std::unique_ptr<CMemoryStream> m_loadStream;
    bool m_loadFailed = false;
    CZone* m_loadZone = nullptr;
    std::unique_ptr<CComponentLevelProperties> m_properties;
    std::map<int, std::vector<int>> m_batchSegs;
    std::string m_levelName;
    CGameCamera* m_camera = nullptr;
    std::unique_ptr<CGameObject> m_ownedPlayer;
    // The match the level plays in (not owned), its presentation and the remote players.
    MpManager* m_matchManager = nullptr;
    std::unique_ptr<CLevelMatchPresenter> m_matchPresenter;
    std::vector<std::unique_ptr<CGameObject>> m_matchPlayers;
    // The level's own match step: the match power-ups, in the place of the single player's.
    // (A freeze match's rescues are the in-game state's step, after the level frame.)
    void UpdateMatchPowerUps();
    std::unique_ptr<CButton> m_pauseButton;
    std::unique_ptr<CButton> m_musicBoxButton;
    std::unique_ptr<CButton> m_skipTutorialButton;
    std::unique_ptr<CButton> m_skipCinematicButton;
    std::unique_ptr<CGameObject> m_ownedCompass;
    std::unique_ptr<CGameObject> m_ownedTargetingEffect;
    CGameObject* m_compass = nullptr;
    CGameObject* m_targetingEffect = nullptr;
    bool UpdateMenuButtons();
    const StepsSounds* SelectStepsSounds(int terrain) const;
    void UpdateCompass();
    void ShowDefaultSkyBox();
    // Objects the load placed in zones (zone-less ones belong to the zones manager).
    std::vector<std::unique_ptr<CGameObject>> m_loadedObjects;

    static CLevel* m_instance;
    std::unique_ptr<CHud> m_gameHud;
    std::unique_ptr<ILevelMessageBox> m_ownedMessage;
    std::unique_ptr<ILevelMessageQueue> m_ownedMessageQueue;
    // Last: the interfaces go before everything they may reach in the level.
    std::unique_ptr<CLevelInterfaces> m_interfaces;
    // After the interfaces: the steps, which reach them, go before them.
    std::unique_ptr<CLevelTutorials> m_tutorials;
};
