// GS_Loading (kind 8): turns a level name into a running level. It makes the level object and
// runs eleven load steps (0 to 10), one per frame; object loading (step 3) and pool creation
// (step 5) run as many sub-steps per frame as fit in 499 ms of the platform's real-time clock,
// at least one. A single-player load then waits for a released touch or key; a match goes on
// at once. The level is then handed to a new GS_InGame through ChangeState.
//
// Sections mode (a script reloads level sections): no sprites, no sound release, the level's
// last picture behind a small loading word, the player's position, rotation and weapon given
// back to the level, and no wait for a touch.
//
// Creators fill m_levelName (and m_startPoint, m_sections, the sections-mode fields) before
// putting the state on the stack; ReloadWithSections makes a sections-mode load. The level's services that the level does not offer yet go
// through LevelHooks. Main thread only.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/states/vqGameState.h"

#include <bitset>
#include <cstdint>
#include <string>

class CFont;
class CLevel;
class CSprite;

class GS_Loading : public vqGameState, public IEventRecv
{
public:
    static constexpr int STEPS = 11;
    static constexpr int BUDGET_MS = 499;

    GS_Loading();
    ~GS_Loading() override;

    bool isKindOf(int kind) const override;
    int Create() override;
    void Update() override;
    void Render() override;
    void onEvent(const IEvent* event, const EventManager* manager) override;

    // The two frame-by-frame finishing sequences of steps 6 and 8; true when finished.
    bool FinishLoadingStep1();
    // Reloads the running level with the sections of the set (bit n - 1: section n), the
    // player's position, rotation and current weapon kept: the level save records the
    // sections, the level's last picture freezes behind the loading word, and the load waits
    // on the in-game state until its next frame. False (nothing changes but the save) when
    // there is no in-game state or a load already waits there.
    static bool ReloadWithSections(CLevel& level, std::uint32_t sections);
    bool FinishLoadingStep2();
    // Registers the connected devices as players on a local host (none with the least
    // multiplayer manager).
    void AddMultiPlayers();
    // Leaves the loading screen's resources.
    void Clear();
    // Hands the level to a new in-game state; deletes this state (nothing may follow).
    void EndTouch();
    // True once the level file proved missing or damaged (after step 2 or 3).
    bool LevelFileFailed() const;
    // Says why and puts the menus back in place of the stack; deletes this state.
    void BackToMenus();

    // Makes the main menu start missions with this state (its registry's loading factory):
    // the level file and the saved section mask (0 is taken as section 1).
    static void RegisterWithMenus();
    // Game objects get the scenes of their model files from the model database, through the
    // game's node factory: installs that builder unless one (a test's) is installed already.
    // The level's creation calls it, and so does any menu state that shows a game object.
    static void InstallObjectSceneBuilder();

    // The progress bar's count of segment places for a step and sub-step (0 to 18).
    static int BarSegments(int step, int subStep);

    // The level being built: owned until EndTouch hands it to the in-game state.
    CLevel* m_pLevel = nullptr;
    std::string m_levelName;
    std::string m_pictureSpriteName;
    int m_titleStringId = -1;
    int m_textStringId = 0;
    // The description, word-wrapped; any length.
    std::string m_text;
    int m_startPoint = -1;
    int m_loadTotal = 0;
    std::bitset<10> m_stepsDone;
    bool m_stepDone = false;
    int m_step = 0;
    int m_subStep = 0;
    bool m_continue = false;
    bool m_sectionsMode = false;
    float m_restorePosition[3] = {0.0f, 0.0f, 0.0f};
    float m_restoreRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int m_restoreWeapon = 0;
    int m_sections = 0;
    CSprite* m_barSprite = nullptr;
    CSprite* m_pictureSprite = nullptr;
    CFont* m_font = nullptr;
    int m_dots = 0;
    int m_blinkTimer = 0;

private:
    void RunStep();
    void StepCreateLevel();
    void StepLoadObjects();
    void StepCreatePools();
    void StepMatchSync();
    void AttachInput();
    void DetachInput();
    void RenderBar() const;
    void RenderMatchLines() const;
    bool m_attached = false;
    // In a match: the player's name for the match lines, read once at Create (the online
    // profile's is read from its file).
    std::string m_matchPlayer;
};
