// What the level's frame, its restarts and its menus reach in other parts of the game through
// small interfaces: the message box, the message queue, the HUD and the tutorial steps update
// once per frame; the states the level puts on the stack (respawn, loading, in-game menu, music
// box) are made by factories that the states register. A part that is not there (no factory,
// no object) is skipped: the level never fakes what it cannot do. Main thread only.
#pragma once

#include <vector>

class CLevel;
class vqGameState;

// Anything the level updates once per frame with the frame time in milliseconds.
class ILevelFrameClient
{
public:
    virtual ~ILevelFrameClient() = default;
    virtual void Update(int dt) = 0;
};

// The level's paged message box: Init shows the texts (string ids, -1 for an unknown name)
// grouped by their keys; false when it cannot show them (nothing is logged then).
class ILevelMessageBox : public ILevelFrameClient
{
public:
    virtual bool Init(const std::vector<int>& stringIds, const std::vector<int>& keys, int param) = 0;
    // Once per drawn frame, in the level's 2D layer.
    virtual void Draw() {}
    // Closes whatever the box shows (a restart in place starts without the last life's dialog).
    virtual void Reset() {}
};

// The level's queue of timed centre messages is the controls' ILevelMessageQueue
// (game/controls/ILevelMessage.h): one class of that name in the program.

// A running tutorial step: the level updates it, skips it on the skip-tutorial button and
// tells by its kind whether the button may be offered.
class ILevelTutorialStep : public ILevelFrameClient
{
public:
    // The tutorial slots of the level, in slot order (two slots no step fills).
    enum E_KIND
    {
        ROTATE = 0, MOVE, UNUSED_2, SHOOT, RELOAD, PARALYZE, SHIELD, CHANGE_WEAPON, JUMP, GRENADE, UNUSED_10
    };
    virtual void Skip() = 0;
    virtual int GetTutorialKind() const = 0;
};

// Makers of the states the level pushes or changes to. Each returns a new state (the stack
// takes ownership) or null when it cannot; a null maker means that state does not exist yet.
struct SLevelStateMakers
{
    // The in-place restart of `level` that places the player at spawn point spawnId.
    vqGameState* (*respawn)(CLevel* level, int spawnId) = nullptr;
    // A loading state for the level file levelFile, with no chosen spawn point or split mask.
    vqGameState* (*loading)(const char* levelFile) = nullptr;
    vqGameState* (*ingameMenu)() = nullptr;
    vqGameState* (*musicBoxMenu)() = nullptr;
};
