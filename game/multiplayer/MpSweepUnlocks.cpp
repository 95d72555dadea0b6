/*
 * Answers the loadout menus' unlock questions by reading the multiplayer manager on each call and
 * keeping no copies, so a change in the manager's tables shows at the next question. A table the
 * manager does not have reads as empty: no perks, and slot rank 0.
 */
#include "game/multiplayer/MpSweepUnlocks.h"

#include <cstddef>

#include "game/multiplayer/MpManager.h"
#include "game/objects/MultiplayerRecords.h"

bool CMpSweepUnlocks::IsSelectionUnlock(int category, int item)
{
    return m_manager.IsSelectionUnlock(category, item);
}

int CMpSweepUnlocks::GetLevelUnlock(int category, int item)
{
    return m_manager.GetLevelUnlock(category, item);
}

// A perk's id by its place in the table, 0 to GetPerkCount() - 1; -1 outside that range.
int CMpSweepUnlocks::GetPerkId(int item)
{
    const CComponentMPUnlockTablePerks* perks = m_manager.GetPerkUnlocks();
    if (perks == nullptr || item < 0 || item >= int(perks->m_entries.size()))
        return -1;
    return perks->m_entries[std::size_t(item)].m_id;
}

int CMpSweepUnlocks::GetPerkCount()
{
    const CComponentMPUnlockTablePerks* perks = m_manager.GetPerkUnlocks();
    return perks != nullptr ? int(perks->m_entries.size()) : 0;
}

int CMpSweepUnlocks::GetPerkValue(int perk)
{
    return m_manager.GetPerkValue(perk);
}

// Categories 0 to 3 are weapon tables, 4 perks, 5 items; others give 0.
int CMpSweepUnlocks::GetSlotRank(int category)
{
    if (category >= 0 && category < 4) {
        const CComponentMPUnlockTableWeapons* weapons = m_manager.GetWeaponUnlocks(category);
        return weapons != nullptr ? weapons->m_slotLevel : 0;
    }
    if (category == 4) {
        const CComponentMPUnlockTablePerks* perks = m_manager.GetPerkUnlocks();
        return perks != nullptr ? perks->m_slotLevel : 0;
    }
    if (category == 5) {
        const CComponentMPUnlockTableItems* items = m_manager.GetItemUnlocks();
        return items != nullptr ? items->m_slotLevel : 0;
    }
    return 0;
}
