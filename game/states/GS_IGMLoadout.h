// GS_IGMLoadout (kind 53): the loadout of an online match changed during the match (two primary
// weapons, two secondary weapons, a perk and an item). The in-game menu replaces itself by this
// page, so it lies directly over the in-game state, which it updates first every frame. Choices
// the player's rank has not unlocked are shown disabled and never taken; OK writes the choices
// into the multiplayer manager's loadout (used at the next respawn), back leaves it as it was.
//
// The option lists are fixed (6 primary, 4 secondary, 15 perks, 4 items) and their option ids
// index the manager's unlock tables: an option past the end of a shorter table is disabled
// and never taken. Main thread only.
#pragma once

#include "game/states/vqGameState.h"

class CButtonScroll;
class CButtonSpr;
class CSprite;

class GS_IGMLoadout : public vqGameState
{
public:
    GS_IGMLoadout();
    ~GS_IGMLoadout() override;

    bool isKindOf(int kind) const override;
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    // The entry of unlock table `slot` (0 to 3) that carries the loadout's weapon of that slot,
    // searched from the last entry down; -1 when none does or the table is empty.
    static int GetWeaponSelection(int slot);
    static int GetPerkSelection();
    static int GetItemSelection();

    CButtonSpr* m_okButton = nullptr;
    CButtonSpr* m_backButton = nullptr;
    CButtonScroll* m_weaponSelectors[4] = {nullptr, nullptr, nullptr, nullptr};
    CButtonScroll* m_itemSelector = nullptr;
    CButtonScroll* m_perkSelector = nullptr;
    CSprite* m_loadoutSprite = nullptr;
    int m_weaponChoice[4] = {-1, -1, -1, -1};
    int m_perkChoice = -1;
    int m_itemChoice = -1;
    int m_rank = 0;

private:
    void FillSelectors();
    void DisableLocked();
    void Commit();
    bool m_released = false;
};
