// CMpSweepUnlocks: the multiplayer manager's answers to the loadout carousels' unlock questions
// (which entries are open at the player's rank, the rank that opens an entry or a slot, the
// perk ids and values). The manager makes one and installs it for the menus while it lives.
// Main thread only.
#pragma once

#include "game/menus/MenuSweep.h"

class MpManager;

class CMpSweepUnlocks final : public ISweepUnlocks
{
public:
    explicit CMpSweepUnlocks(const MpManager& manager) : m_manager(manager) {}

    bool IsSelectionUnlock(int category, int item) override;
    int GetLevelUnlock(int category, int item) override;
    int GetPerkId(int item) override;
    int GetPerkCount() override;
    int GetPerkValue(int perk) override;
    int GetSlotRank(int category) override;

private:
    const MpManager& m_manager;
};
