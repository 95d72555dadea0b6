// GS_InGame (kind 2): runs a loaded level. Each frame it updates the level (in a match with the
// multiplayer exchange around that update) and draws it; it turns the player's death into the
// player-dead screen and owns the level, which it deletes when it leaves the stack. The loading
// state makes it and hands it the level; the level flow's screens lie over it while they run.
//
// Overlays and scripts reach it by kind (Find), never as the top state: a menu may lie over it
// when a script asks for a sections reload (SetPendingLoading). The level is reached through
// CLevel::GetLevel(). Main thread only.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/states/vqGameState.h"

class CLevel;

class GS_InGame : public vqGameState, public IEventRecv
{
public:
    GS_InGame() = default;
    ~GS_InGame() override;

    // The in-game state on the stack (searched by kind from the top), or null.
    static GS_InGame* Find();
    // Takes ownership of a loading state to run on this state's next Update in its place
    // (a sections reload). False, and the state deleted, when no in-game state stands or one
    // is already pending.
    static bool SetPendingLoading(vqGameState* loading);

    bool isKindOf(int kind) const override;
    int Create() override;
    void Release() override;
    void Pause() override;
    void Resume() override;
    void Update() override;
    void Render() override;
    void onEvent(const IEvent* event, const EventManager* manager) override;
    // Does nothing, and nothing calls it: the player's death animation belongs to the level,
    // which tells this state when it is over.
    void ResetDeadAnim() {}

    CLevel* m_pLevel = nullptr;
    vqGameState* m_pPendingLoading = nullptr;

private:
    void UpdateMatchBefore();
    void UpdateMatchAfter();
    bool m_attached = false;
};
