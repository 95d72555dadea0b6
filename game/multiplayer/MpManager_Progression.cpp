// Progression tables (copies of the game-objects library's records), the rank and level
// queries over them, and the online patch file "data.dat" of the save folder.
#include "game/multiplayer/MpManager.h"

#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/BuiltInKeys.h"
#include "game/app/DataScrambler.h"
#include "game/app/IntRange.h"
#include "game/app/SaveFile.h"
#include "engine/core/os.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/objects/MultiplayerRecords.h"
#include "online/COVLive.h"
#include "online/QorvexLeaderBoard.h"
#include "online/QorvexManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A copy of the record when it is of the table's class, else nothing.
template <class R>
std::unique_ptr<R> MpCopyRecord(const IComponentBase* record)
{
    const R* typed = dynamic_cast<const R*>(record);
    return typed != nullptr ? std::unique_ptr<R>(new R(*typed)) : std::unique_ptr<R>();
}

const char* const MpPatchFileName = "data.dat";
// The perk that raises every XP award by its value in percent.
const int MpXpPerk = 10;
// The rank-up message, shown with the new rank level.
const int RankUpString = 848;

// The online leaderboard, or null before the player logged in.
QorvexLeaderBoard* MpLeaderBoard()
{
    const QorvexManager* online = QorvexManager::Singleton;
    return online != nullptr && online->GetOnline() != nullptr ? online->GetOnline()->GetLeaderBoard() : nullptr;
}

} // namespace

void MpManager::LoadXPData(const IComponentBase* record)
{
    m_xpData = MpCopyRecord<CComponentMPXPGain>(record);
}

void MpManager::LoadUnlockTableData(const IComponentBase* record, int kind)
{
    if (kind >= 0 && kind < 4)
        m_weaponUnlocks[kind] = MpCopyRecord<CComponentMPUnlockTableWeapons>(record);
    else if (kind == 4)
        m_perkUnlocks = MpCopyRecord<CComponentMPUnlockTablePerks>(record);
    else if (kind == 5)
        m_itemUnlocks = MpCopyRecord<CComponentMPUnlockTableItems>(record);
}

void MpManager::SetItemPowerType(int itemId, int powerType)
{
    for (std::pair<int, int>& entry : m_itemPowerTypes)
        if (entry.first == itemId) {
            entry.second = powerType;
            return;
        }
    m_itemPowerTypes.emplace_back(itemId, powerType);
}

int MpManager::GetItemPowerType(int itemId) const
{
    for (const std::pair<int, int>& entry : m_itemPowerTypes)
        if (entry.first == itemId)
            return entry.second;
    return 0;
}

void MpManager::SetLoadoutItem(int itemId)
{
    m_equipment = itemId;
    m_loadoutPower = GetItemPowerType(itemId);
}

void MpManager::LoadLevelXPData(const IComponentBase* record)
{
    m_levelXP = MpCopyRecord<CComponentMPLevelXPTable>(record);
}

void MpManager::LoadRankLevelData(const IComponentBase* record)
{
    m_ranks = MpCopyRecord<CComponentMPRankLevel>(record);
}

void MpManager::LoadPerksData(const IComponentBase* record)
{
    m_perks = MpCopyRecord<CComponentMPPerks>(record);
}

// --- Levels ---

int MpManager::GetLevel(int xp, int evolve) const
{
    if (!m_levelXP)
        return 0;
    const std::vector<int32_t>& t = m_levelXP->m_levelXp;
    if (evolve > 3)
        return int(t.size());
    int level = 0;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] <= xp)
            level = int(i) + 1;
    return level;
}

int MpManager::GetXPForNextLevel(int xp) const
{
    if (!m_levelXP)
        return 0;
    const std::vector<int32_t>& t = m_levelXP->m_levelXp;
    const int level = GetLevel(xp, 0);
    return level < int(t.size()) ? t[std::size_t(level)] : 0;
}

void MpManager::GetXPRangeForLevel(int level, int& lo, int& hi) const
{
    lo = hi = 0;
    if (!m_levelXP || m_levelXP->m_levelXp.empty())
        return;
    const std::vector<int32_t>& t = m_levelXP->m_levelXp;
    const int n = int(t.size());
    lo = (level > 1 && level - 1 < n) ? t[std::size_t(level - 1)] : 0;
    // A level outside the table (past its end, or below 0, which no screen asks about but a
    // caller could) takes the last threshold instead of reading outside the table.
    hi = (level >= 0 && level < n) ? t[std::size_t(level)] : t[std::size_t(n - 1)];
}

int MpManager::GetMaxXP() const
{
    if (!m_levelXP || m_levelXP->m_levelXp.empty())
        return 0;
    return m_levelXP->m_levelXp.back();
}

namespace {

// The rank entry for a level; the top entry for a player past the table. Level 0 (XP below
// the first threshold) has no entry of its own and takes the first.
int MpRankIndex(int level, int xp, int evolve, int maxXp, int ranks)
{
    const bool top = evolve > 3 || (evolve == 3 && xp >= maxXp);
    int index = top ? ranks - 1 : level - 1;
    if (index < 0)
        index = 0;
    if (index >= ranks)
        index = ranks - 1;
    return index;
}

} // namespace

int MpManager::GetRankLevelAnimIdxOffset(int xp, int evolve) const
{
    if (!m_ranks || m_ranks->m_ranks.empty())
        return 0;
    const int i = MpRankIndex(GetLevel(xp, evolve), xp, evolve, GetMaxXP(), int(m_ranks->m_ranks.size()));
    return m_ranks->m_ranks[std::size_t(i)].m_iconOffset;
}

const char* MpManager::GetRankLevelName(int xp, int evolve) const
{
    if (!m_ranks || m_ranks->m_ranks.empty())
        return "";
    const int i = MpRankIndex(GetLevel(xp, evolve), xp, evolve, GetMaxXP(), int(m_ranks->m_ranks.size()));
    return m_ranks->m_ranks[std::size_t(i)].m_name.c_str();
}

int MpManager::GetRankLevelStringId(int xp, int evolve) const
{
    if (!m_ranks || m_ranks->m_ranks.empty() || !Application::HasInstance())
        return -1;
    return Application::GetInstance()->GetStringIdFromName(GetRankLevelName(xp, evolve));
}

// --- Online patch ---

// The match servers of tools/lanserver call this as they start an online match
// (StartHostTransport), to fill the buffer they answer patch requests with. A host of the menus
// never calls it and never answers a patch request: its transport is always a local one
// (Comms::StartServer_WiFi sets that), and the request is answered only in an online match. A
// server that finds no whole file answers with flag 0, which the client's waiting screen refuses
// (it removes its own stored data.dat instead of writing the buffer).
// It reads the "data.dat" of the save folder (strSavePath: data/ in the run folder the game
// starts in, AppPlaybook::initFolders, or the folder the lanserver is given), not one in the
// working folder itself: the save folder's copy is the one patch file the game keeps, written
// scrambled by MP_WritePatchToFile and read by the game-objects loader (CGameObjectManager::Load),
// so the server hands on the same file its own loader reads; nothing in the game writes or reads
// a data.dat in the working folder. Its first 1024 bytes are the patch (a longer file gives
// those), and the flag is set only when all 1024 were there.
void MpManager::MP_ReadOnlinePatch()
{
    m_patchPresent = 0;
    std::vector<unsigned char> stored;
    if (!ReadSaveFileStart(SavePathOf(MpPatchFileName), stored, std::size_t(PATCH_SIZE)))
        return;
    const std::size_t n = stored.size() < std::size_t(PATCH_SIZE) ? stored.size() : std::size_t(PATCH_SIZE);
    std::vector<unsigned char> plain(stored.begin(), stored.begin() + std::ptrdiff_t(n));
    // The file holds the patch scrambled, as the game-objects loader reads it; the buffer holds
    // it plain, as it travels and as MP_WritePatchToFile expects it.
    if (n > 0)
        DECODE_XOR32(reinterpret_cast<char*>(plain.data()), unsigned(n), reinterpret_cast<char*>(plain.data()),
                     BuiltInKeys::PatchDataSeed);
    // A short file leaves zeros after what it held, not an earlier patch's bytes; with the flag
    // clear nothing reads them either way.
    std::memset(m_onlinePatch, 0, sizeof(m_onlinePatch));
    if (n > 0)
        std::memcpy(m_onlinePatch, plain.data(), n);
    if (stored.size() >= std::size_t(PATCH_SIZE))
        m_patchPresent = 1;
}

bool MpManager::MP_WritePatchToFile() const
{
    std::uint8_t plain[PATCH_SIZE];
    std::memcpy(plain, m_onlinePatch, PATCH_SIZE);
    std::uint8_t scrambled[PATCH_SIZE] = {};
    ENCODE_XOR32(reinterpret_cast<char*>(plain), PATCH_SIZE, reinterpret_cast<char*>(scrambled),
                 BuiltInKeys::PatchDataSeed);
    return WriteSaveFile(SavePathOf(MpPatchFileName), scrambled, PATCH_SIZE);
}

void MpManager::MP_ForgetOnlinePatch() const
{
    RemoveSaveFile(SavePathOf(MpPatchFileName));
}

// --- Unlocks ---

namespace {

// The unlocking level (and evolve count for perks) of entry n of a table; false when the
// table or the entry does not exist.
template <class Table>
bool MpUnlockEntry(const Table* table, int n, int& level, int& evolve)
{
    if (!table || n < 0 || n >= int(table->m_entries.size()))
        return false;
    level = table->m_entries[std::size_t(n)].m_unlockLevel;
    evolve = 0;
    return true;
}

bool MpPerkEntry(const CComponentMPUnlockTablePerks* table, int n, int& level, int& evolve)
{
    if (!table || n < 0 || n >= int(table->m_entries.size()))
        return false;
    level = table->m_entries[std::size_t(n)].m_unlockLevel;
    evolve = table->m_entries[std::size_t(n)].m_requirement;
    return true;
}

} // namespace

int MpManager::GetLevelUnlock(int kind, int n) const
{
    int level = 0, evolve = 0;
    if (kind >= 0 && kind < 4)
        MpUnlockEntry(m_weaponUnlocks[kind].get(), n, level, evolve);
    else if (kind == 4)
        MpPerkEntry(m_perkUnlocks.get(), n, level, evolve);
    else if (kind == 5)
        MpUnlockEntry(m_itemUnlocks.get(), n, level, evolve);
    return level;
}

bool MpManager::IsSelectionUnlock(int kind, int n) const
{
    int level = 0, evolve = 0;
    if (kind >= 0 && kind < 4)
        return MpUnlockEntry(m_weaponUnlocks[kind].get(), n, level, evolve) && m_rankLevel >= level;
    if (kind == 4)
        return MpPerkEntry(m_perkUnlocks.get(), n, level, evolve) && m_rankLevel >= level && m_evolveCount >= evolve;
    if (kind == 5)
        return MpUnlockEntry(m_itemUnlocks.get(), n, level, evolve) && m_rankLevel >= level;
    return false;
}

bool MpManager::IsSlotUnlock(int kind, int level) const
{
    if (kind >= 0 && kind < 4)
        return m_weaponUnlocks[kind] && level >= m_weaponUnlocks[kind]->m_slotLevel;
    if (kind == 4)
        return m_perkUnlocks && level >= m_perkUnlocks->m_slotLevel;
    if (kind == 5)
        return m_itemUnlocks && level >= m_itemUnlocks->m_slotLevel;
    return false;
}

// IsWeaponUnlock, IsItemUnlock and IsPerkUnlock answer for a level given by the caller; the
// game itself calls none of them: the loadout screens ask IsSelectionUnlock (at the stored
// rank) and IsSlotUnlock, and no screen or script asks about an entry at another level. They
// are kept as the manager's queries of the unlock tables for a caller that does.
bool MpManager::IsWeaponUnlock(int n, int kind, int level) const
{
    int entry = 0, evolve = 0;
    return kind >= 0 && kind < 4 && MpUnlockEntry(m_weaponUnlocks[kind].get(), n, entry, evolve) && entry <= level;
}

bool MpManager::IsItemUnlock(int n, int level) const
{
    int entry = 0, evolve = 0;
    return MpUnlockEntry(m_itemUnlocks.get(), n, entry, evolve) && entry <= level;
}

bool MpManager::IsPerkUnlock(int n, int level) const
{
    int entry = 0, evolve = 0;
    return MpPerkEntry(m_perkUnlocks.get(), n, entry, evolve) && entry <= level && m_evolveCount >= evolve;
}

int MpManager::GetPerkValue(int perk) const
{
    if (!m_perks)
        return 0;
    const float* v = m_perks->m_perkValues;  // value n is v[n - 1]
    if (perk == 1)
        return int(v[0] / 1000.0f);
    if (perk >= 2 && perk <= 13)
        return int(v[perk - 1]);
    if (perk == 14)
        return int(v[14]);
    if (perk == 15)
        return int(v[15]);
    return 0;
}

// --- XP awards ---

float MpManager::ComputeIncreasedFactorXP(int id) const
{
    const MpPlayer* p = id >= 0 && id < int(m_players.size()) ? m_players[std::size_t(id)].get() : nullptr;
    const MPPerksComponent* perks = p != nullptr ? p->GetPerks() : nullptr;
    if (perks == nullptr || !perks->IsPerkActive(MpXpPerk))
        return 1.0f;
    return 1.0f + perks->GetPerkValue(MpXpPerk) / 100.0f;
}

bool MpManager::MP_ServerAddPlayerXpMessage(int player, int xp, int kind)
{
    MpPlayerXP m;
    m.player = std::uint8_t(player);
    m.xp = xp;
    m.kind = std::uint8_t(kind);
    if (MP_AddCommand(m))
        return true;
    if (m_comms)
        m_comms->CommsLog(3, "MP_ServerAddPlayerXpMessage: playerXp memory overflow\n");
    return false;
}

namespace {

// The XP messages and voices of the multi-kill (kinds 0 to 2) and multi-freeze (0 and 1) awards.
const int MultiKillString = 705;
const char* const MultiKillVoice[] = {"vfx_mp_rampage.wav", "vfx_mp_monsterkill.wav", "vfx_mp_ultrakill.wav"};
const int MultiFreezeString = 716;
const char* const MultiFreezeVoice = "vfx_mp_combo_freeze.wav";

} // namespace

void MpManager::UpdatePlayerXpMultiKill(int count, int id)
{
    if (count < 2 || !GetPlayer(id))
        return;
    const int kind = count >= 4 ? 2 : count - 2;
    MP_ServerAddPlayerXpMessage(id, AwardXpShown(id, XpValue(7 + kind), MultiKillString + kind), kind);
    if (m_firstBlood)
        PlayLocalVoice(id, MultiKillVoice[kind]);
}

void MpManager::UpdatePlayerXpCTF(int kind, int id)
{
    // Flag taken, returned, captured.
    if (kind >= 1 && kind <= 3)
        AwardXpShown(id, XpValue(9 + kind), 707 + kind);
}

void MpManager::UpdatePlayerXpFreeze(int id)
{
    const MpPlayer* p = GetPlayer(id);
    if (!p || p->m_freezeStreak <= 0)
        return;
    const int s = p->m_freezeStreak;
    AwardXpShown(id, XpValue(13) + (s == 1 ? 0 : XpValue(s == 2 ? 15 : s == 3 ? 16 : 17)),
                 s == 1 ? 711 : s == 2 ? 713 : s == 3 ? 714 : 715);
    PlayLocalVoice(id, s == 2   ? "vfx_mp_double_freeze.wav"
                       : s == 3 ? "vfx_mp_triple_freeze.wav"
                       : s == 4 ? "vfx_mp_freeze_machine.wav"
                                : nullptr);
}

void MpManager::UpdatePlayerXpMultiFreeze(int count, int id)
{
    if (count < 2 || !GetPlayer(id))
        return;
    const int kind = count >= 3 ? 1 : 0;
    MP_ServerAddPlayerXpMessage(id, AwardXpShown(id, XpValue(18 + kind), MultiFreezeString + kind), kind);
    PlayLocalVoice(id, MultiFreezeVoice);
}

void MpManager::UpdatePlayerXpUnfreeze(int id)
{
    const MpPlayer* p = GetPlayer(id);
    if (!p || p->m_unfreezeStreak <= 0)
        return;
    const int s = p->m_unfreezeStreak;
    AwardXpShown(id, XpValue(20) + (s == 1 ? 0 : XpValue(s == 2 ? 21 : s == 3 ? 22 : 23)),
                 s == 1 ? 718 : s == 2 ? 719 : s == 3 ? 720 : 721);
    PlayLocalVoice(id, s == 3 || s == 4 ? "vfx_mp_team_player.wav" : nullptr);
}

void MpManager::ApplyPlayerXpMessage(int id, int xp, int kind)
{
    MpPlayer* p = GetPlayer(id);
    if (p == nullptr)
        return;
    // Each award follows a kill or freeze this device heard of: however many messages a
    // modified host sends, the match gives this device's own player (whose match XP it
    // uploads to the leaderboard) no more awards than that. The others' XP is shown only.
    if (id == m_nPlayerIdx && p->m_xpAwardsDue <= 0) {
        if (m_comms)
            m_comms->CommsLog(2, "ApplyPlayerXpMessage: no kill or freeze of player %d left for an award\n", id);
        return;
    }
    --p->m_xpAwardsDue;
    // Guards against a host announcing an XP award outside this device's XP table: the amount
    // is held to what the award of that kind gives by the table, raised by the XP perk (the
    // player's, or the perks table's, whichever is more), and a negative amount counts as 0.
    // The device uploads its own player's match XP to the leaderboard, so a modified host could
    // otherwise inflate or drain it with one message; checking only that the message comes
    // from the host would not stop that. Every other award is computed here from the match
    // events by this device's own table; this one then agrees with them. Should host and
    // client hold different XP tables, a host whose table gives more than this one has its
    // award cut to this table's amount, one that gives less is taken as sent; the host's
    // record of the player may then differ from the client's, as it already does for the
    // awards each device computes itself.
    const int award = m_freezeGame ? XpValue(18 + std::max(0, std::min(kind, 1))) : XpValue(7 + std::max(0, std::min(kind, 2)));
    const float factor = std::max(ComputeIncreasedFactorXP(id), 1.0f + float(std::max(0, GetPerkValue(MpXpPerk))) / 100.0f);
    const int most = std::max(0, int(float(award) * factor));
    xp = std::max(0, std::min(xp, most));
    p->m_xp = IntFromWide(std::int64_t(p->m_xp) + xp);
    if (id != m_nPlayerIdx)
        return;
    // The host's multi-kill (kinds 0 to 2) or multi-freeze (0 and 1) award, shown as the host
    // showed its own. The kind is held to those ranges, as it was for the amount above: past
    // them a kind byte would pick a string that is not a multi-kill or multi-freeze line (a
    // multi-kill kind 3 to 5 the flag lines from 708, a larger one the freeze streak's lines
    // from 711 on; a multi-freeze kind of 2 or more the unfreeze streak's from 718 on) and
    // read past the three multi-kill voices.
    if (m_freezeGame) {
        Presenter().ShowXpMessageMp(MultiFreezeString + std::min(kind, 1), xp);
        Presenter().PlayVoice(MultiFreezeVoice);
    } else {
        Presenter().ShowXpMessageMp(MultiKillString + std::min(kind, 2), xp);
        Presenter().PlayVoice(MultiKillVoice[std::min(kind, 2)]);
    }
}

void MpManager::UpdatePlayerXpTeamWins(int team)
{
    for (int id = 0; id < int(m_players.size()); ++id)
        if (MP_IsPlayerAssigned(id) && m_players[std::size_t(id)]->m_team == team)
            AwardXp(id, XpValue(25));
}

void MpManager::UpdatePlayerXpFinishGame()
{
    for (int id = 0; id < int(m_players.size()); ++id)
        if (MP_IsPlayerAssigned(id))
            AwardXp(id, XpValue(26));
}

void MpManager::UploadXp()
{
    if (!IsOnline())
        return;
    const std::uint32_t now = vantry::os::Timer::getRealTime();
    if (m_xpUploadTime == 0) {
        m_xpUploadTime = now;
        m_lastUploadedXp = m_totalXp;
        return;
    }
    if (now - m_xpUploadTime < 31)
        return;
    const MpPlayer* local = GetPlayer(m_nPlayerIdx);
    const int sum = IntFromWide(std::int64_t(m_totalXp) + (local ? local->m_xp : 0));
    // The leaderboard runs one exchange at a time, and a request sent during another one
    // replaces it: while a ranking read or an upload is on its way the sum stays unsent (and its
    // rank-up unshown) and goes on a later frame. Without a leaderboard (no online service
    // logged in) the sum waits the same way: the rank-up is shown as the sum goes up, so a sum
    // that never reaches the leaderboard shows none, and one sent later shows it then.
    QorvexLeaderBoard* board = MpLeaderBoard();
    if (sum != m_lastUploadedXp && board != nullptr && !board->IsBusy() &&
        board->UploadScore(0, 0, 0, 0, sum, 0, 0, 0, 0, false, m_gameDetails.gameMode, false, false, false) != 0) {
        const int level = GetLevel(sum, 0);
        if (level > GetLevel(m_lastUploadedXp, 0))
            Presenter().ShowXpMessageMp(RankUpString, level);
        m_lastUploadedXp = sum;
    }
    m_xpUploadTime = now;
}
