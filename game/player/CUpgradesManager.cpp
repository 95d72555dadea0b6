/*
 * Keeps the player's points, owned upgrades and per-level object flags, and moves them through one
 * byte stream used for both checkpoints and the save file. StartLevel takes the price and
 * difficulty tables and collects the level's objects; purchases and modifiers then combine those
 * tables with m_owned, which is keyed by upgrade type, not table index. SaveCheckPoint fills
 * m_checkpoint and Save puts a six-byte header before its bytes; Load checks a file, copies its
 * bytes into m_checkpoint and lets LoadCheckPoint apply them. The object list must be filled
 * before LoadCheckPoint, which hands flags to the objects in it.
 */
#include "game/player/CUpgradesManager.h"

#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/app/SaveFile.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CLevelsManager.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/ProgressionRecords.h"
#include "game/player/CUpgradeObjectComponent.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

CUpgradesManager* CUpgradesManager::Singleton = nullptr;

namespace {

// Adds in 64 bits so that the sum cannot overflow before it is limited: INT_MAX + 1 stays INT_MAX,
// and 5 + (-8) gives 0.
int UpgradesClampedSum(int a, int b)
{
    const long long total = static_cast<long long>(a) + b;
    return total < 0 ? 0 : total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

// A missing list or entry gives the neutral factor 1. The default argument is evaluated at each
// call, so it follows the difficulty of that moment.
float UpgradesFactorAt(const std::vector<float>* list, int d = CLevel::m_levelDifficulty)
{
    if (list == nullptr || d < 0 || static_cast<std::size_t>(d) >= list->size())
        return 1.0f;
    return (*list)[static_cast<std::size_t>(d)];
}

// Smallest encodings, to check counts against the bytes left before they size a list.
constexpr unsigned int kUpgradeInfoBytes = 2;
// A record with an empty name and no objects: a 2-byte name length and a 4-byte object count.
constexpr unsigned int kLevelRecordMinBytes = 2 + 4;
constexpr unsigned int kObjectEntryBytes = 4 + 1;

// Has to run before a list is resized to a count read from the stream, so that a damaged count
// cannot ask for a huge allocation. With 10 bytes left, 3 entries of 5 bytes need 15 and are
// refused. A count whose own read failed is refused through HasError.
bool UpgradesCountFits(CMemoryStream& s, int count, unsigned int bytesEach)
{
    if (count < 0 || s.HasError())
        return false;
    const unsigned long long left = static_cast<unsigned long long>(s.m_size) - s.m_position;
    return static_cast<unsigned long long>(count) * bytesEach <= left;
}

} // namespace

// The initialiser reads Singleton before the body replaces it, so the previous manager is
// remembered and not this one.
CUpgradesManager::CUpgradesManager() : m_checkpoint(new CMemoryStream(1024)), m_previousSingleton(Singleton)
{
    Singleton = this;
}

// Puts the previous manager back only while this one is current. The chain therefore relies on
// managers being destroyed in the reverse order of their creation.
CUpgradesManager::~CUpgradesManager()
{
    if (Singleton == this)
        Singleton = m_previousSingleton;
}

// --- Table ---

int CUpgradesManager::GetUpgradesCount() const
{
    // Without a table the count is 0, so the index checks in the methods below also keep them from
    // using a null m_table.
    return m_table != nullptr ? static_cast<int>(m_table->m_upgrades.size()) : 0;
}

unsigned char CUpgradesManager::GetUpgradeType(int i) const
{
    if (i < 0 || i >= GetUpgradesCount())
        return 255;
    return static_cast<unsigned char>(m_table->m_upgrades[static_cast<std::size_t>(i)].m_type & 0xFF);
}

int CUpgradesManager::GetUpgradeFrameIndex(int i) const
{
    if (i < 0 || i >= GetUpgradesCount() || m_table->m_upgrades[static_cast<std::size_t>(i)].m_levels.empty())
        return 0;
    return m_table->m_upgrades[static_cast<std::size_t>(i)].m_levels[0].m_frame;
}

std::string CUpgradesManager::GetUpgradeDescription(int i) const
{
    if (i < 0 || i >= GetUpgradesCount() || m_table->m_upgrades[static_cast<std::size_t>(i)].m_levels.empty())
        return std::string();
    return m_table->m_upgrades[static_cast<std::size_t>(i)].m_levels[0].m_description;
}

int CUpgradesManager::GetUpgradeCost(int i) const
{
    if (i < 0 || i >= GetUpgradesCount() || m_table->m_upgrades[static_cast<std::size_t>(i)].m_levels.empty())
        return 0;
    // The product stays a float until its range is checked, because converting a float outside the
    // int range is undefined; NaN fails the comparisons too and ends as 0. A cost of 255 at factor
    // 0.5 is 127.5 and becomes 127.
    const float cost = static_cast<float>(m_table->m_upgrades[static_cast<std::size_t>(i)].m_levels[0].m_cost) *
                       GetCostFactor();
    // Data may hold any factor: a price outside the int range is no price.
    if (!(cost > -2147483648.0f && cost < 2147483648.0f))
        return 0;
    return static_cast<int>(cost);
}

bool CUpgradesManager::CanUpgrade(int i) const
{
    if (i < 0 || i >= GetUpgradesCount())
        return false;
    const CContainerUpgrade& u = m_table->m_upgrades[static_cast<std::size_t>(i)];
    // The owned level counts from 1, so an upgrade with three levels is sold out once level 3 is
    // owned.
    if (GetUpgradeLevelOwned(GetUpgradeType(i)) >= static_cast<int>(u.m_levels.size()))
        return false;
    const int price = GetUpgradeCost(i);
    // GetUpgradeCost answers 0 for an upgrade without a usable price; asking for at least 1 keeps
    // such an upgrade from being bought for nothing.
    return price >= 1 && price <= m_points;
}

bool CUpgradesManager::IsUpgradeLocked(int i) const
{
    if (i < 0 || i >= GetUpgradesCount() || m_table->m_upgrades[static_cast<std::size_t>(i)].m_levels.empty() ||
        CLevelsManager::Singleton == nullptr)
        return false;
    // The first level's m_name doubles as the file name, without extension, of the level whose
    // lock state decides.
    const std::string name = m_table->m_upgrades[static_cast<std::size_t>(i)].m_levels[0].m_name + ".lvc";
    const int index = CLevelsManager::Singleton->GetLevelIndexByName(name.c_str());
    return CLevelsManager::Singleton->IsLevelLocked(index);
}

// Changes the points and the owned level in memory; pushing the new effect to the receiver and
// saving are separate calls.
bool CUpgradesManager::BuyUpgrade(int i)
{
    if (!CanUpgrade(i))
        return false;
    // CanUpgrade has just compared this same price with m_points, so the total cannot drop below
    // 0. It has to be taken before the level changes hands below, while both still match.
    m_points -= GetUpgradeCost(i);
    const unsigned char type = GetUpgradeType(i);
    for (UpgradeInfo& info : m_owned) {
        if (info.type == type) {
            ++info.level;
            return true;
        }
    }
    // First purchase of this type: types that are not owned have no entry at all, which
    // GetUpgradeLevelOwned reports as level 0.
    m_owned.push_back(UpgradeInfo{type, 1});
    return true;
}

// --- By type ---

int CUpgradesManager::GetUpgradeIdx(unsigned char type) const
{
    // The first entry wins if a type stands in the table twice.
    for (int i = 0; i < GetUpgradesCount(); ++i)
        if (GetUpgradeType(i) == type)
            return i;
    return -1;
}

int CUpgradesManager::GetUpgradeLevelOwned(unsigned char type) const
{
    for (const UpgradeInfo& info : m_owned)
        if (info.type == type)
            return info.level;
    return 0;
}

// Joins the owned level, the table's percentage for that level and the difficulty's effect factor.
// A value of 20 at factor 1.5 gives 1 + 30 / 100 = 1.3.
float CUpgradesManager::GetUpgradeModifier(unsigned char type) const
{
    const int index = GetUpgradeIdx(type);
    const int level = GetUpgradeLevelOwned(type);
    if (index < 0 || level <= 0)
        return 1.0f;
    // A valid index implies a table, since GetUpgradeIdx finds nothing without one.
    const std::vector<CContainerLevel__>& levels = m_table->m_upgrades[static_cast<std::size_t>(index)].m_levels;
    // A save may own more levels than a changed table holds: the last one counts.
    const std::size_t l = std::min(static_cast<std::size_t>(level), levels.size());
    // The table entry exists but has no levels, so there is no last level to read.
    if (l == 0)
        return 1.0f;
    const float value = static_cast<float>(levels[l - 1].m_modifier);
    return 1.0f + value * GetEffectFactor() / 100.0f;
}

void CUpgradesManager::ApplyUpgrades(unsigned char type)
{
    if (m_receiver == nullptr)
        return;
    if (type == ALL_TYPES) {
        // Entries that answer 255 are skipped, because passing that value on would start this same
        // loop again without end.
        for (int i = 0; i < GetUpgradesCount(); ++i)
            if (GetUpgradeType(i) != ALL_TYPES)
                ApplyUpgrades(GetUpgradeType(i));
        return;
    }
    switch (type) {
    case 0: case 1: case 2: case 3: case 10:
        m_receiver->ApplyUpgrade(type, GetUpgradeModifier(type));
        break;
    default:
        break;
    }
}

float CUpgradesManager::GetCostFactor() const
{
    return UpgradesFactorAt(m_difficulty ? &m_difficulty->m_upgradeCostFactor : nullptr);
}

float CUpgradesManager::GetEffectFactor() const
{
    return UpgradesFactorAt(m_difficulty ? &m_difficulty->m_upgradeModifierFactor : nullptr);
}

float CUpgradesManager::GetPointsFactor(int difficulty) const
{
    // -1 is replaced here because UpgradesFactorAt treats a negative difficulty as absent and
    // would return 1.
    if (difficulty == -1)
        difficulty = CLevel::m_levelDifficulty;
    return UpgradesFactorAt(m_difficulty ? &m_difficulty->m_upgradePointsFactor : nullptr, difficulty);
}

// --- Points and lifecycle ---

int CUpgradesManager::GiveUpgradePoints(int points)
{
    // The on-foot HUD's points notice, when the running level has one.
    CLevel* level = CLevel::GetLevel();
    // The notice gets the points as given, while the totals below are limited; with the total near
    // INT_MAX the two can differ.
    CLevelInterfaces* interfaces = level != nullptr ? level->GetInterfaces() : nullptr;
    if (interfaces != nullptr && interfaces->Normal() != nullptr)
        interfaces->Normal()->ShowUpgradePointsInfo(points);
    m_points = UpgradesClampedSum(m_points, points);
    m_levelPoints = UpgradesClampedSum(m_levelPoints, points);
    vantry::os::Printer::logf(vantry::ELL_INFORMATION, "TOTAL UPGRADE POINTS: %d", m_points);
    return m_points;
}

void CUpgradesManager::NewGame()
{
    m_levelPoints = 0;
    // With a save file present the total carries over into the new game. Owned upgrades and level
    // records are left alone in both cases.
    if (!ExistsSaveFile(SavePathOf(SAVE_FILE_NAME)))
        m_points = 0;
}

void CUpgradesManager::StartLevel(bool)
{
    CLevel* level = CLevel::GetLevel();
    CGameObjectManager* library = level != nullptr ? level->GetObjectManager() : nullptr;
    if (library != nullptr) {
        // The cast gives null when the template is of another type; the table queries then behave
        // as for an empty table and the factors as 1.
        m_table = dynamic_cast<const CComponentUpgradesManager*>(
            library->GetComponentTemplateFromObject(TABLE_TEMPLATE, 92));
        m_difficulty = dynamic_cast<const CComponentDifficultyLevels*>(
            library->GetComponentTemplateFromObject(DIFFICULTY_TEMPLATE, 48));
    }
    // The pointers belong to the previous level's objects, so they have to go before the new
    // level's are collected.
    m_levelObjects.clear();
    UpdateUpgradeObjects();
}

void CUpgradesManager::AddUpgradeObject(CGameObject* object)
{
    if (object == nullptr)
        return;
    // Compares ids and not pointers. This makes repeated collecting harmless, which SaveCheckPoint
    // relies on when it collects again before writing.
    for (const CGameObject* known : m_levelObjects)
        if (known->GetID() == object->GetID())
            return;
    m_levelObjects.push_back(object);
}

void CUpgradesManager::UpdateUpgradeObjects()
{
    // Only adds to the list; StartLevel and RestartLevel clear it first when the objects have been
    // replaced.
    CLevel* level = CLevel::GetLevel();
    CZonesManager* zones = level != nullptr ? level->GetZonesManager() : nullptr;
    if (zones == nullptr)
        return;
    // Zones and their objects in list order, so the record lists the same order every run.
    for (const std::unique_ptr<CZone>& zone : zones->GetZones())
        for (CGameObject* object : zone->m_objects)
            if (object != nullptr && object->GetTemplateID() == UPGRADE_OBJECT_TEMPLATE)
                AddUpgradeObject(object);
}

void CUpgradesManager::RestartLevel()
{
    if (Application::HasInstance() && Application::GetInstance()->m_noSaveToDisk)
        return;
    // The list is rebuilt before Load, since the flags read from the file go to the objects listed
    // at that moment.
    m_levelObjects.clear();
    UpdateUpgradeObjects();
    Load();
    // Has to follow Load, which brings back the level points stored in the file.
    m_levelPoints = 0;
}

std::string CUpgradesManager::CurrentLevelName() const
{
    CLevel* level = CLevel::GetLevel();
    return level != nullptr ? level->GetLevelName() : std::string();
}

// --- Checkpoint stream ---

void CUpgradesManager::UpdateLevelRecord()
{
    // Outside a level (the upgrades screen, the menus) there is no level to record.
    if (CLevel::GetLevel() == nullptr)
        return;
    const std::string name = CurrentLevelName();
    LevelUpgradeObjectsInfo* record = nullptr;
    for (LevelUpgradeObjectsInfo& r : m_levelRecords)
        if (r.levelName == name)
            record = &r;
    // The pointer is taken after push_back, because growing the vector may move its records.
    if (record == nullptr) {
        m_levelRecords.push_back(LevelUpgradeObjectsInfo{name, {}, {}});
        record = &m_levelRecords.back();
    }
    // Merges into the record: an id that is stored but not among the present objects keeps its old
    // flags. A new id and its flags are appended together so that both lists stay parallel.
    for (CGameObject* object : m_levelObjects) {
        auto* c = static_cast<CUpgradeObjectComponent*>(object->GetComponent(CUpgradeObjectComponent::TYPE));
        if (c == nullptr)
            continue;
        const auto at = std::find(record->ids.begin(), record->ids.end(), object->GetID());
        if (at != record->ids.end())
            record->flags[static_cast<std::size_t>(at - record->ids.begin())] = c->GetFlags();
        else {
            record->ids.push_back(object->GetID());
            record->flags.push_back(c->GetFlags());
        }
    }
}

// The order and widths written here are the format that ParseCheckPoint reads, so a change to one
// needs the same change in the other and a new SAVE_VERSION.
void CUpgradesManager::SaveCheckPoint()
{
    UpdateUpgradeObjects();
    CMemoryStream& s = *m_checkpoint;
    // Rewinds the stream and empties it, so the new image replaces the old one instead of
    // following it.
    s.m_size = 0;
    s.m_position = 0;
    s.ClearError();
    s.WriteInt(m_points);
    s.WriteInt(m_levelPoints);
    s.WriteInt(m_thirdCounter);
    s.WriteInt(static_cast<int>(m_owned.size()));
    for (const UpgradeInfo& info : m_owned) {
        s.Write(info.type);
        s.Write(info.level);
    }
    // May add a record for this level, so it must run before the record count is written.
    UpdateLevelRecord();
    s.WriteInt(static_cast<int>(m_levelRecords.size()));
    for (const LevelUpgradeObjectsInfo& r : m_levelRecords) {
        s.WriteString(r.levelName);
        s.WriteInt(static_cast<int>(r.ids.size()));
        for (std::size_t k = 0; k < r.ids.size(); ++k) {
            s.WriteInt(r.ids[k]);
            s.Write(r.flags[k]);
        }
    }
}

// Fills a separate state and touches no member, so a failure halfway leaves the manager as it was.
bool CUpgradesManager::ParseCheckPoint(CMemoryStream& s, SState& out)
{
    s.m_position = 0;
    s.ClearError();
    out.points = s.ReadInt();
    out.levelPoints = s.ReadInt();
    out.third = s.ReadInt();
    const int owned = s.ReadInt();
    if (!UpgradesCountFits(s, owned, kUpgradeInfoBytes))
        return false;
    out.owned.resize(static_cast<std::size_t>(owned));
    for (UpgradeInfo& info : out.owned) {
        s.Read(info.type);
        s.Read(info.level);
    }
    const int records = s.ReadInt();
    if (!UpgradesCountFits(s, records, kLevelRecordMinBytes))
        return false;
    out.records.resize(static_cast<std::size_t>(records));
    for (LevelUpgradeObjectsInfo& r : out.records) {
        s.ReadString(r.levelName);
        const int count = s.ReadInt();
        // Checked per record, as the bytes left shrink with each one already read.
        if (!UpgradesCountFits(s, count, kObjectEntryBytes))
            return false;
        r.ids.resize(static_cast<std::size_t>(count));
        r.flags.resize(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            r.ids[static_cast<std::size_t>(k)] = s.ReadInt();
            s.Read(r.flags[static_cast<std::size_t>(k)]);
        }
    }
    // Negative totals cannot be written by this manager: a file holding them was altered.
    return !s.HasError() && out.points >= 0 && out.levelPoints >= 0;
}

bool CUpgradesManager::LoadCheckPoint()
{
    CMemoryStream& s = *m_checkpoint;
    // No checkpoint has been written yet; having nothing to restore counts as success.
    if (s.m_size <= 0)
        return true;
    SState state;
    const bool ok = ParseCheckPoint(s, state);
    s.m_position = 0;
    s.ClearError();
    if (!ok) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Upgrades: the checkpoint does not read; nothing restored");
        return false;
    }
    // Members change from here on, after the whole image has parsed.
    m_points = state.points;
    m_levelPoints = state.levelPoints;
    m_thirdCounter = state.third;
    m_owned = std::move(state.owned);
    m_levelRecords = std::move(state.records);
    const std::string name = CurrentLevelName();
    for (const LevelUpgradeObjectsInfo& r : m_levelRecords) {
        if (r.levelName != name)
            continue;
        for (CGameObject* object : m_levelObjects) {
            auto* c = static_cast<CUpgradeObjectComponent*>(object->GetComponent(CUpgradeObjectComponent::TYPE));
            const auto at = std::find(r.ids.begin(), r.ids.end(), object->GetID());
            // Objects without a stored id keep their present flags, and stored ids without an
            // object are passed over.
            if (c != nullptr && at != r.ids.end())
                c->ResetFlags(r.flags[static_cast<std::size_t>(at - r.ids.begin())]);
        }
        break;
    }
    return true;
}

// --- "upgrades.dat" ---

bool CUpgradesManager::Save()
{
    // Encodes the state anew, so the file holds the present values and not those of the last
    // checkpoint.
    SaveCheckPoint();
    CMemoryStream& s = *m_checkpoint;
    if (s.HasError() || s.m_size < 0) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Upgrades: the state does not encode; \"%s\" not written", SAVE_FILE_NAME);
        return false;
    }
    const std::uint32_t length = static_cast<std::uint32_t>(s.m_size);
    std::vector<unsigned char> image(6 + length);
    image[0] = static_cast<unsigned char>(SAVE_VERSION & 0xFF);
    image[1] = static_cast<unsigned char>(SAVE_VERSION >> 8);
    // Lowest byte first: a length of 300 (0x012C) is stored as 2C 01 00 00.
    for (int b = 0; b < 4; ++b)
        image[2 + b] = static_cast<unsigned char>(length >> (8 * b));
    std::copy(s.m_buffer, s.m_buffer + length, image.begin() + 6);
    return WriteSaveFile(SavePathOf(SAVE_FILE_NAME), image.data(), image.size());
}

bool CUpgradesManager::DeleteSave(const std::string& path) const
{
    if (!RemoveSaveFile(path))
        return false;
    vantry::os::Printer::logf(vantry::ELL_INFORMATION, "Upgrades save deleted.");
    return true;
}

bool CUpgradesManager::Load()
{
    const std::string path = SavePathOf(SAVE_FILE_NAME);
    std::vector<unsigned char> file;
    if (!ReadSaveFile(path, file))
        return false;
    if (file.size() < 2 || (file[0] | (file[1] << 8)) != SAVE_VERSION) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Upgrades save version mismatch!");
        DeleteSave(path);
        return false;
    }
    std::uint32_t length = 0;
    for (int b = 0; b < 4 && file.size() >= 6; ++b)
        length |= static_cast<std::uint32_t>(file[2 + b]) << (8 * b);
    // The stored length must lie inside the file; the image must parse whole.
    SState state;
    // The size test comes first, since file.size() - 6 is unsigned and would wrap for a shorter
    // file. A 40-byte file may state a length of up to 34; extra bytes at the end are tolerated.
    bool ok = file.size() >= 6 && length <= file.size() - 6 && length <= static_cast<std::uint32_t>(INT_MAX);
    if (ok) {
        // A trial parse on the file's own bytes, so m_checkpoint keeps its contents if the image
        // turns out damaged.
        CMemoryStream image(file.data() + 6, length, false);
        ok = ParseCheckPoint(image, state);
    }
    if (!ok) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Upgrades save \"%s\" is damaged: handled as another version", path.c_str());
        DeleteSave(path);
        return false;
    }
    CMemoryStream& s = *m_checkpoint;
    // Never below the first capacity: a stream of capacity 0 would drop later checkpoints.
    s.Allocate(std::max(static_cast<int>(length), 1024));
    if (length > 0)
        std::copy(file.data() + 6, file.data() + 6 + length, s.m_buffer);
    s.m_size = static_cast<vantry::s32>(length);
    s.m_position = 0;
    // Parses the copied bytes once more, this time to apply them and hand the flags to the level's
    // objects.
    return LoadCheckPoint();
}
