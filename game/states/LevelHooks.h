// LevelHooks: the services of the level, the player and a match that the in-game states call
// (the level's Init, drawing, control switch and menu opening; the player's death animation
// and key hand-over; the match exchange of the multiplayer manager), gathered in one place so
// that tests can script them.
//
// The default hooks are the game's own: the level updates through CLevel::Update, the player
// counts as dead through its object, the death animation is the player camera's, key events
// reach the player's control, and the match exchange does nothing outside a match. Tests
// install hooks of their own (Install) to script the level and record the calls; Install(null)
// brings back the defaults. Main thread only.
#pragma once

class CLevel;
class EvGamePad;

class LevelHooks
{
public:
    virtual ~LevelHooks() = default;

    // The installed hooks (the defaults when none is installed). Not owned.
    static LevelHooks& Get();
    static void Install(LevelHooks* hooks);

    // --- The level ---
    virtual void InitLevel(CLevel& level);
    virtual void UpdateLevel(CLevel& level, int ms);
    virtual void RenderLevel(CLevel& level);
    virtual void EnableControls(CLevel& level, bool enable);
    // Opens the in-game menu; refused (false) while the player is missing or dead.
    virtual bool OpenInGameMenu(CLevel& level);
    // Pool count and creation of one pool per sub-step of the loading.
    virtual int GetPoolsCount(CLevel& level);
    virtual void InitPool(CLevel& level, int index);
    // The loading's finishing sub-steps: the scene updated once at time 0; the temporary
    // loading camera gone.
    virtual void UpdateSceneOnce(CLevel& level);
    virtual void RemoveLoadingCamera(CLevel& level);

    // Restarts the level: from its last checkpoint (a GS_Respawn over the in-game state) or
    // from its start (the stack cleared, which deletes the level, then a new loading state).
    // Either may delete the calling state: callers touch none of their members afterwards.
    virtual void RestartLevel(CLevel& level, bool fromCheckpoint);
    // The achievements count a restart from the checkpoint among the player's deaths.
    virtual void CountCheckpointRestart();
    // Before a quit to the menus in single player: the upgrades go back to the last
    // checkpoint's copy, so that what was bought since is dropped.
    virtual void RestoreCheckpointUpgrades();
    // The checkpoint respawn's steps: begun once, stepped until false, then the level goes on.
    // RespawnInit resets the level (its rooms, script and player, the checkpoint read back)
    // and puts the player, alive, on the level's current spawn point with the controls on.
    virtual void InitRespawnStep(CLevel& level);
    virtual bool RespawnStep(CLevel& level);
    virtual void RespawnInit(CLevel& level);

    // --- The in-game menu and its pages ---
    // The control scheme for the on-foot interface (onFoot), or for the mounted-gun, mech and
    // bike interfaces that exist.
    virtual void ApplyControlScheme(CLevel& level, int scheme, bool onFoot);
    // Every interface of the level in or out of its customisation mode; back to the default
    // layout.
    virtual void EnableCustomizeMode(CLevel& level, bool on);
    virtual void ResetCustomization(CLevel& level);
    // One frame of the level's current interface only (the level itself stays frozen).
    virtual void UpdateCurrentInterface(CLevel& level, int ms);
    // Takes the on-foot interface's weapon selector and first HUD button out of the
    // customisation (they are not given back when it ends).
    virtual void LockCustomizeControls(CLevel& level);
    // The player's weapon manager takes the stored aim-assist level.
    virtual void InitAimCoefs(CLevel& level);

    // --- The player ---
    virtual bool IsPlayerDead(const CLevel& level);
    // What killed the player (an EDeathCause of its health component); DEATH_CAUSE_NONE for a
    // living player, one without health and a level without a player.
    virtual int PlayerDeathCause(const CLevel& level);
    // The player camera's death animation has finished or loops.
    virtual bool IsDeathAnimationOver(const CLevel& level);
    // The base component's "hit since reset" flag that the dead overlay follows.
    virtual bool IsPlayerHitFlagSet(const CLevel& level);
    // Hands a game-pad event to the player component's receiver (no event manager).
    virtual void SendPlayerPad(CLevel& level, const EvGamePad& event);

    // --- A match (only called while a multiplayer game runs) ---
    virtual bool InMatch();
    virtual bool IsHost();
    // One named step of the exchange around the level's update (the multiplayer manager's
    // calls, in the order the in-game state makes them). Returns the answer of the checks
    // ("MP_CheckEndGame", "MP_ClientSync"); false for the others.
    virtual bool MatchStep(const char* name);
};
