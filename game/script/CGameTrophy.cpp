/*
 * Keeps the achievement records and the level statistics, and moves both to and from storage. The
 * records pass through Serialize and Deserialize as one byte image in the save folder, while the
 * statistics are written into a checkpoint stream. A script's request starts as a string name,
 * becomes a string id, then a table row, and ends in that row's record. SetDone decides whether a
 * record becomes done and pays the upgrade points; Earn builds on it for the end-of-level checks.
 * A row must be enabled before it can be done, and the entries that enable, finish or fail rows
 * first ask Counting.
 */
#include "game/script/CGameTrophy.h"

#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/app/SaveFile.h"
#include "game/menus/SpriteManager.h"
#include "game/player/CUpgradesManager.h"

#include <cstdio>

CGameTrophy* CGameTrophy::Singleton = nullptr;
const char* const CGameTrophy::FILE_NAME = "trophy.dat";

// A row's position must equal its index: GetAchievementIndexByStringId returns the index field,
// and callers use it to subscript both m_achievements and this table.
const CGameTrophy::SAttributes CGameTrophy::ACHIEV_ATTR[ACHIEVEMENT_COUNT] = {
    {0, 583, 584, "ACHIEV_LEVEL_MECH_SLAYER"},
    {1, 589, 590, "ACHIEV_LEVEL_TRANQUILITY"},
    {2, 591, 592, "ACHIEV_LEVEL_PERFECTIONIST"},
    {3, 593, 594, "ACHIEV_LEVEL_EPIC_WIN"},
    {4, 595, 596, "ACHIEV_LEVEL_SURE_HAND"},
    {5, 597, 598, "ACHIEV_LEVEL_4X4_HATER"},
    {6, 599, 600, "ACHIEV_LEVEL_MINE_TRICKS"},
    {7, 601, 602, "ACHIEV_LEVEL_MISTER_BULLET"},
    {8, 603, 604, "ACHIEV_LEVEL_RED_IS_BAD"},
    {9, 605, 606, "ACHIEV_LEVEL_RED_IS_GOOD"},
    {10, 607, 608, "ACHIEV_LEVEL_UNTOUCHABLE"},
    {11, 609, 610, "ACHIEV_LEVEL_TIME_WIZARD"},
    {12, 611, 612, "ACHIEV_LEVEL_SUICIDAL"},
    {13, 613, 614, "ACHIEV_LEVEL_HOMICIDAL"},
    {14, 619, 620, "ACHIEV_LEVEL_HEADSHOT_MASTER"},
    {15, 627, 628, "ACHIEV_LEVEL_NEVER_FALL"},
    {16, 631, 632, "ACHIEV_LEVEL_EARTH_PROTECTOR"},
    {17, 633, 634, "ACHIEV_LEVEL_TWO_BIRDS"},
    {18, 635, 636, "ACHIEV_LEVEL_NINJA"},
    {19, 637, 638, "ACHIEV_LEVEL_AWAKENED"},
    {20, 639, 640, "ACHIEV_GAME_CAPTAIN_AWESOME"},
    {21, 641, 642, "ACHIEV_GAME_BOSS"},
    {22, 643, 644, ""},
    {23, 645, 646, "ACHIEV_MP_KILLER"},
    {24, 647, 648, "ACHIEV_MP_MASS_DESTRUCTION"},
    {25, 649, 650, "ACHIEV_MP_MPFREAK"},
    {26, 651, 652, "ACHIEV_MP_MPMASTER"},
    {27, 653, 654, "ACHIEV_MP_WELL_ROUNDED"},
    {28, 655, 656, "ACHIEV_MP_ACCURACY_EXPERT"},
    {29, 657, 658, "ACHIEV_MP_NEWBIE"},
    {30, 659, 660, "ACHIEV_MP_PRO"},
    {31, 661, 662, "ACHIEV_MP_YOUNG_GUN"},
    {32, 663, 664, "ACHIEV_MP_MASTER"},
    {33, 665, 666, "ACHIEV_MP_KILLS_2K"},
    {34, 667, 668, "ACHIEV_MP_KILLS_5K"},
    {35, 669, 670, "ACHIEV_MP_KILLS_10K"},
    {36, 671, 672, "ACHIEV_MP_HEADSHOTS_200"},
    {37, 673, 674, "ACHIEV_MP_HEADSHOTS_500"},
    {38, 675, 676, "ACHIEV_MP_XPRESET_1ST"},
    {39, 677, 678, "ACHIEV_MP_XPRESET_2ND"},
    {40, 679, 680, "ACHIEV_MP_XPRESET_3RD"},
    {41, 681, 682, "ACHIEV_MP_ZERO_DEATHS"},
    {42, 683, 684, "ACHIEV_MP_10FLAGS"},
    {43, 685, 686, "ACHIEV_MP_50FLAGS"},
    {44, 687, 688, "ACHIEV_MP_UNFROZEN_10"},
    {45, 689, 690, "ACHIEV_MP_UNFROZEN_50"},
    {46, 691, 692, "ACHIEV_MP_INSTAGIB_5KILLS_PER_10SECS"},
    {47, 693, 694, "ACHIEV_MP_INSTAGIB_10KILLS_PER_10SECS"},
};

namespace {

// Works on the unsigned value, so negative numbers shift without sign extension. For example 388
// (0x184) is appended as 84 01 00 00.
void PutLE(std::vector<std::uint8_t>& out, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
}

// Needs four readable bytes at p. Each byte is widened to unsigned before its shift, because a
// promoted int would overflow for a top byte of 0x80 or more.
std::int32_t GetLE(const std::uint8_t* p)
{
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                        std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

} // namespace

CGameTrophy::CGameTrophy()
{
    for (int i = 0; i < ACHIEVEMENT_COUNT; ++i) {
        m_achievements[i].index = i;
        // Rows 20 and up start enabled; rows 0 to 19 belong to levels and wait until a level
        // enables them.
        m_achievements[i].enabled = i >= 20 ? 1 : 0;
    }
    Singleton = this;
}

CGameTrophy::~CGameTrophy()
{
    // Another instance may have taken over Singleton since, and its pointer must survive this
    // destruction.
    if (Singleton == this)
        Singleton = nullptr;
}

// Writes the version, then 8 bytes per record, so record i starts at 4 + 8 * i: record 2 at byte
// 20, and the end after 48 records at 388.
std::vector<std::uint8_t> CGameTrophy::Serialize() const
{
    std::vector<std::uint8_t> out;
    out.reserve(FILE_SIZE);
    PutLE(out, VERSION);
    for (const Achievement& a : m_achievements) {
        out.push_back(a.enabled);
        out.push_back(a.done);
        out.push_back(a.shown);
        // A filler byte that puts the index at offset 4 of the record, where Deserialize looks for
        // it.
        out.push_back(0);
        PutLE(out, a.index);
    }
    return out;
}

bool CGameTrophy::Deserialize(const std::uint8_t* data, std::size_t size)
{
    // The size is tested before GetLE reads the version, so a short buffer is not read past its
    // end.
    if (!data || size != FILE_SIZE || GetLE(data) != VERSION)
        return false;
    // The whole image is checked before the second loop writes anything; a bad last record
    // therefore leaves the first ones unchanged too.
    for (int i = 0; i < ACHIEVEMENT_COUNT; ++i) {
        const std::uint8_t* r = data + 4 + 8 * i;
        if (r[0] > 1 || r[1] > 1 || r[2] > 1 || GetLE(r + 4) != i)
            return false;
    }
    for (int i = 0; i < ACHIEVEMENT_COUNT; ++i) {
        const std::uint8_t* r = data + 4 + 8 * i;
        m_achievements[i].enabled = r[0];
        m_achievements[i].done = r[1];
        m_achievements[i].shown = r[2];
        m_achievements[i].index = i;
    }
    return true;
}

bool CGameTrophy::Load()
{
    const std::string path = SavePathOf(FILE_NAME);
    std::vector<std::uint8_t> image;
    // A missing file is the normal first run: it returns false without the warnings and the
    // removal below.
    if (!ExistsSaveFile(path))
        return false;
    if (ReadSaveFile(path, image, 4096) && Deserialize(image.data(), image.size()))
        return true;
    // Reached both when the read fails and when Deserialize refuses the image. Once the file is
    // gone, the next Load takes the early return above.
    vantry::os::Printer::logf(vantry::ELL_WARNING, "TROPHY version mismatch!!!");
    vantry::os::Printer::logf(vantry::ELL_WARNING, "DELETING TROPHY SAVE!!!");
    RemoveSaveFile(path);
    return false;
}

bool CGameTrophy::Save()
{
    const std::vector<std::uint8_t> image = Serialize();
    return WriteSaveFile(SavePathOf(FILE_NAME), image.data(), image.size());
}

bool CGameTrophy::Delete()
{
    return RemoveSaveFile(SavePathOf(FILE_NAME));
}

void CGameTrophy::Init(bool unused)
{
    (void)unused;
    // The mine-frame counter (index 12 of the block) is cleared by its own multi-kill window.
    for (int i = 0; i < COUNTER_COUNT; ++i)
        if (i != MINE_FRAME_KILLS)
            m_counters[i] = 0;
    // These fields lie outside m_counters, so the loop does not reach them. The statistics
    // declared as references into the array were cleared by it.
    m_nPlayerDeaths = 0;
    m_nCarsEnabled = 0;
    m_bLowHealth = false;
    m_killsByWeapon.clear();
    m_nShotsFired = 0;
    m_nShotsMissed = 0;
    m_nPowerUpTaken = 0;
    m_earnedThisLevel.clear();
    m_popupShowing = false;
    m_popupIndex = -1;
    m_popupPhase = 0;
    m_popupCountdown = 0;
}

// Touches the level rows only; rows 20 and up keep their flag, and done and shown stay as they
// are.
void CGameTrophy::LevelAchievementsSetEnabled(bool enabled)
{
    for (int i = 0; i < 20; ++i)
        m_achievements[i].enabled = enabled ? 1 : 0;
}

bool CGameTrophy::SaveLevelProgressAndStats(CMemoryStream* stream) const
{
    if (!stream)
        return false;
    // The power-up count is kept in its own field, so its slot is filled from there. The block is
    // 23 counters, the number of weapons, a pair per weapon, then the two shot counts; with two
    // weapons that makes 30 integers.
    for (int i = 0; i < COUNTER_COUNT; ++i)
        stream->WriteInt(i == POWER_UP_TAKEN ? m_nPowerUpTaken : m_counters[i]);
    stream->WriteInt(int(m_killsByWeapon.size()));
    for (const auto& entry : m_killsByWeapon) {
        stream->WriteInt(entry.first);
        stream->WriteInt(entry.second);
    }
    stream->WriteInt(m_nShotsFired);
    stream->WriteInt(m_nShotsMissed);
    return true;
}

// Reads into locals and copies to the members only after the last error check, so a false return
// leaves the current statistics alone. The read order must match SaveLevelProgressAndStats.
bool CGameTrophy::LoadLevelProgressAndStats(CMemoryStream* stream)
{
    if (!stream)
        return false;
    std::int32_t counters[COUNTER_COUNT];
    for (std::int32_t& c : counters)
        c = stream->ReadInt();
    const int count = stream->ReadInt();
    // A weapon entry takes two integers, 8 bytes, so a count of 3 needs at least 24 bytes left.
    // Checking here stops a corrupt count from driving the loop.
    const long left = long(stream->m_size) - long(stream->m_position);
    if (stream->HasError() || count < 0 || long(count) * 8 > left)
        return false;
    std::map<std::int32_t, std::int32_t> kills;
    for (int i = 0; i < count; ++i) {
        const std::int32_t weapon = stream->ReadInt();
        kills[weapon] = stream->ReadInt();
    }
    const std::int32_t fired = stream->ReadInt();
    const std::int32_t missed = stream->ReadInt();
    if (stream->HasError())
        return false;
    for (int i = 0; i < COUNTER_COUNT; ++i)
        m_counters[i] = counters[i];
    m_nPowerUpTaken = counters[POWER_UP_TAKEN];
    for (const auto& entry : kills)
        m_killsByWeapon[entry.first] = entry.second;
    m_nShotsFired = fired;
    m_nShotsMissed = missed;
    return true;
}

// The done flag makes this a one-time step, so repeated calls cannot pay the points again. Without
// an upgrades manager the record still becomes done, but no points are given.
bool CGameTrophy::Achievement::SetDone(bool quiet)
{
    if (!enabled || done)
        return false;
    done = 1;
    if (!quiet && CUpgradesManager::Singleton)
        CUpgradesManager::Singleton->GiveUpgradePoints(UPGRADE_POINTS);
    return true;
}

bool CGameTrophy::Counting()
{
    // Without an application instance this is true, so the records work on their own as well.
    return !(Application::HasInstance() && Application::GetInstance()->m_noSaveToDisk);
}

// Either id leads to the row: 583 and 584 both give 0.
int CGameTrophy::GetAchievementIndexByStringId(int id)
{
    for (const SAttributes& row : ACHIEV_ATTR)
        if (row.titleId == id || row.textId == id)
            return row.index;
    return -1;
}

namespace {

int StringIdOfName(const char* name)
{
    // The -1 is turned away by the id >= 0 test of the string-id methods, so an unknown name ends
    // there quietly.
    if (!name || !*name || !Application::HasInstance())
        return -1;
    return Application::GetInstance()->GetStringIdFromName(name);
}

} // namespace

void CGameTrophy::AchievementEnableByStringId(int id)
{
    // A negative id, a level that is not counting and an id outside the table all become row -1,
    // leaving one test to do.
    const int row = id >= 0 && Counting() ? GetAchievementIndexByStringId(id) : -1;
    if (row < 0)
        return;
    m_achievements[row].enabled = 1;
    // The drawing code only looks icons up, so the icon has to be loaded now.
    LoadIcon(row);
}

void CGameTrophy::AchievementEnableByTitle(const char* name)
{
    AchievementEnableByStringId(StringIdOfName(name));
}

void CGameTrophy::AchievementDoneByStringId(int id)
{
    const int row = id >= 0 && Counting() ? GetAchievementIndexByStringId(id) : -1;
    if (row < 0 || !m_achievements[row].SetDone(false))
        return;
    // Rows above 20 become done but stay out of the end-of-level list. Unlike Earn, this path
    // leaves shown at 0.
    if (row <= 20)
        m_earnedThisLevel.push_back(row);
}

void CGameTrophy::AchievementDoneByTitle(const char* name)
{
    AchievementDoneByStringId(StringIdOfName(name));
}

void CGameTrophy::AchievementFailByStringId(int id)
{
    const int row = id >= 0 && Counting() ? GetAchievementIndexByStringId(id) : -1;
    if (row < 0 || !m_achievements[row].enabled)
        return;
    // A single failure makes the row's condition in CheckEndLevelTrophy false, since it asks for a
    // count of 0. Other rows have no counter and are ignored.
    if (row == 8)
        Bump(m_nRedIsBadFails);
    else if (row == 15)
        Bump(m_nNeverFallFails);
    else if (row == 16)
        Bump(m_nEarthProtectorFails);
}

void CGameTrophy::AchievementFailByTitle(const char* name)
{
    AchievementFailByStringId(StringIdOfName(name));
}

// The index is not checked, so callers must pass a valid row. A disabled or already done row stops
// at SetDone and is not listed twice.
void CGameTrophy::Earn(int index)
{
    if (!m_achievements[index].SetDone(false))
        return;
    m_achievements[index].shown = 1;
    m_earnedThisLevel.push_back(index);
}

void CGameTrophy::CheckEndLevelTrophy()
{
    if (!Counting())
        return;
    // The conditions are evaluated together before the first row is earned. For row 5, 5 cars
    // created and 2 enabled ask for 7 destroyed; the sum is 64-bit so that large counts do not
    // wrap.
    const struct {
        int index;
        bool holds;
    } checks[] = {
        {2, m_nProtectedDeaths == 0},
        {3, m_nPlayerDeaths == 0},
        {4, m_nRocketMisses == 0},
        {5, m_nCarsDestroyed >= std::int64_t(m_nCarsCreated) + m_nCarsEnabled},
        {7, m_nPowerUpTaken >= 28},
        {8, m_nRedIsBadFails == 0},
        {15, m_nNeverFallFails == 0},
        {16, m_nEarthProtectorFails == 0},
        {18, m_nPlayerHurts == 0},
    };
    for (const auto& check : checks)
        if (check.holds)
            Earn(check.index);
}
