/*
 * Turns the linked level records into two flat, ordered catalogues and answers index and name
 * queries on them. Load walks each record's chain into a list of SLevelInfo, then lays the saved
 * flags over the entries by file name, so the lists must be complete before the save is read.
 * Saving packs both lists into one byte block, campaign first, and reading takes them back in that
 * order. The getters share two small helpers that handle bad indices and unknown names, and the
 * pointers they return point into the lists.
 */
#include "game/level/CLevelsManager.h"

#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/app/SaveFile.h"
#include "game/objects/AnimatedRecord.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ObjectRecords.h"

#include <cstdio>
#include <cstring>

CLevelsManager* CLevelsManager::Singleton = nullptr;
const int CLevelsManager::gameMods[CLevelsManager::GAME_MODES] = {278, 279, 280, 281, 282};

namespace {

// Gives -1 while no application instance exists, the same value an SLevelInfo starts with.
int TitleId(const std::string& name)
{
    return Application::HasInstance() ? Application::GetInstance()->GetStringIdFromName(name.c_str())
                                      : -1;
}

void Fill(CLevelsManager::SLevelInfo& info, const CContainerLevel& e)
{
    info.loadingTextId = TitleId(e.m_loadingText);
}

// Overload resolution on the entry type picks this one for multiplayer entries, so their
// loadingTextId stays at -1.
void Fill(CLevelsManager::SLevelInfo&, const CContainerLevel_&) {}

// Walks the chain of one record; stops at an entry already visited.
template <class TEntry>
void Walk(int first, const std::vector<TEntry>& entries, std::vector<CLevelsManager::SLevelInfo>& out)
{
    const int count = int(entries.size());
    // A start of -1 passes and yields an empty list without a warning, since the loop below never
    // runs. With no entries at all, a start of 0 is already outside and is logged.
    if (first < -1 || first >= count) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Level list: start index %d outside the %d entries", first,
                                  count);
        return;
    }
    std::vector<bool> visited(entries.size(), false);
    // Links are names, so each step searches the whole list and the first entry with a matching
    // name wins. An unknown name, or an entry that names itself, ends the chain quietly with -1.
    auto successor = [&](int i) {
        for (int j = 0; j < count; ++j)
            if (entries[std::size_t(j)].m_name == entries[std::size_t(i)].m_nextLevel)
                return j == i ? -1 : j;
        return -1;
    };
    int i = first;
    while (i != -1) {
        // For a chain A, B, C and back to B, the list keeps A, B and C, and the warning names B.
        // Without this test the loop would never end.
        if (visited[std::size_t(i)]) {
            vantry::os::Printer::logf(vantry::ELL_WARNING,
                                      "Level list: the chain returns to entry \"%s\"; it ends there",
                                      entries[std::size_t(i)].m_name.c_str());
            return;
        }
        visited[std::size_t(i)] = true;
        const TEntry& e = entries[std::size_t(i)];
        // A disabled entry is left out but its link is still followed. Catalogue indices therefore
        // count enabled entries in chain order and can differ from positions in the record.
        if (e.m_enabled) {
            CLevelsManager::SLevelInfo info;
            info.fileName = e.m_fileName + ".lvc";
            info.sprite = e.m_sprite + ".bsprite";
            info.spriteImage = e.m_spriteImage + ".tga";
            info.loadingSprite = e.m_loadingSprite;
            info.titleId = TitleId(e.m_title);
            info.locked = e.m_locked;
            Fill(info, e);
            out.push_back(info);
        }
        i = successor(i);
    }
}

} // namespace

CLevelsManager::CLevelsManager()
{
    Singleton = this;
}

namespace {

// dynamic_cast gives null both for a null record and for one of another class, so either case
// returns an empty pointer. Otherwise the result is a separate copy owned by the caller.
template <class R>
std::unique_ptr<R> CopyOf(const IComponentBase* record)
{
    const R* typed = dynamic_cast<const R*>(record);
    return typed != nullptr ? std::unique_ptr<R>(new R(*typed)) : std::unique_ptr<R>();
}

} // namespace

void CLevelsManager::LoadSkin(const IComponentBase* mesh, const IComponentBase* animated,
                              const IComponentBase* skins)
{
    m_skinMesh = CopyOf<CComponentMesh>(mesh);
    m_skinAnimation = CopyOf<CComponentAnimated>(animated);
    m_skins = CopyOf<CComponentSkin_Config>(skins);
}

CLevelsManager::~CLevelsManager()
{
    // A manager constructed later has taken over Singleton, and destroying the older one must not
    // clear it.
    if (Singleton == this)
        Singleton = nullptr;
}

void CLevelsManager::Load(const CComponentGameLevels* campaign, const CComponentMPLevels* maps)
{
    // Walk only appends, so a second Load without these clears would list every level twice.
    m_levels.clear();
    m_mpLevels.clear();
    if (campaign)
        Walk(campaign->m_firstLevel, campaign->m_levels, m_levels);
    // The first campaign level is open whatever its record says, so it is playable even when no
    // save file is applied.
    if (!m_levels.empty())
        m_levels.front().locked = false;
    if (maps)
        Walk(maps->m_firstLevel, maps->m_levels, m_mpLevels);
    Load();
}

const char* const CLevelsManager::SAVE_FILE = "levels_save.dat";

namespace {

void WriteList(CMemoryStream& stream, const std::vector<CLevelsManager::SLevelInfo>& list)
{
    stream.WriteInt(static_cast<int>(list.size()));
    for (const CLevelsManager::SLevelInfo& level : list) {
        stream.WriteString(level.fileName);
        stream.WriteInt(level.Flags());
    }
}

// The (name, flags) pairs of one list; false when the data ends inside them.
bool ReadList(CMemoryStream& stream, std::vector<std::pair<std::string, int>>& pairs)
{
    const int count = stream.ReadInt();
    // Each pair takes at least six bytes: a larger count is a damaged file.
    const unsigned int left = static_cast<unsigned int>(stream.m_size) - stream.m_position;
    // The error test comes first because a count from a failed read means nothing. With 20 bytes
    // left, 20 / 6 allows 3 pairs and a count of 4 is refused; dividing avoids the overflow that
    // multiplying a huge count could cause.
    if (stream.HasError() || count < 0 || static_cast<unsigned int>(count) > left / 6u)
        return false;
    for (int i = 0; i < count; ++i) {
        std::string name;
        stream.ReadString(name);
        const int flags = stream.ReadInt();
        // Tested before the pair is stored, so a half-read pair never reaches the list.
        if (stream.HasError())
            return false;
        pairs.emplace_back(std::move(name), flags);
    }
    return true;
}

// Matching by file name lets a save survive reordered levels: unknown names are skipped, and
// levels the save does not name keep their flags. If a name occurs twice, the later pair wins. A
// flags word of 5 sets locked and leaves 4 in otherFlags, and Flags() joins them to 5 again.
void ApplyPairs(std::vector<CLevelsManager::SLevelInfo>& list, const std::vector<std::pair<std::string, int>>& pairs)
{
    for (const auto& pair : pairs) {
        for (CLevelsManager::SLevelInfo& level : list) {
            if (level.fileName == pair.first) {
                level.locked = (pair.second & 1) != 0;
                level.otherFlags = pair.second & ~1;
            }
        }
    }
}

} // namespace

std::vector<unsigned char> CLevelsManager::BuildSaveData() const
{
    CMemoryStream stream(256);
    WriteList(stream, m_levels);
    WriteList(stream, m_mpLevels);
    // The version leads in the device's own (little-endian) order, the rest is big-endian.
    std::vector<unsigned char> out(4 + static_cast<std::size_t>(stream.m_size));
    // Shifting fixes the byte order on any host: version 1 is written as 1, 0, 0, 0.
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<unsigned char>(static_cast<std::uint32_t>(SAVE_VERSION) >> (8 * i));
    if (stream.m_size > 0)
        std::memcpy(out.data() + 4, stream.m_buffer, static_cast<std::size_t>(stream.m_size));
    return out;
}

bool CLevelsManager::ApplySaveData(const unsigned char* data, std::size_t size)
{
    // The size test also keeps size - 4 below from wrapping around.
    if (data == nullptr || size < 4)
        return false;
    const std::uint32_t version = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
                                  std::uint32_t(data[3]) << 24;
    if (static_cast<std::int32_t>(version) != SAVE_VERSION)
        return false;
    CMemoryStream stream(data + 4, static_cast<unsigned int>(size - 4), false);
    std::vector<std::pair<std::string, int>> campaign, maps;
    // All or nothing: a file cut short changes no flag.
    if (!ReadList(stream, campaign) || !ReadList(stream, maps))
        return false;
    ApplyPairs(m_levels, campaign);
    // Repeated here because the save may have just set the lock bit on the first level.
    if (!m_levels.empty())
        m_levels.front().locked = false;
    ApplyPairs(m_mpLevels, maps);
    return true;
}

bool CLevelsManager::Save()
{
    const std::vector<unsigned char> data = BuildSaveData();
    return WriteSaveFile(SavePathOf(SAVE_FILE), data.data(), data.size());
}

void CLevelsManager::Load()
{
    std::vector<unsigned char> data;
    // A file that cannot be read is passed over silently; only content that is refused gets a
    // warning.
    if (!ReadSaveFile(SavePathOf(SAVE_FILE), data))
        return;
    if (!ApplySaveData(data.data(), data.size()))
        vantry::os::Printer::logf(vantry::ELL_WARNING, "\"%s\" is of another version or damaged; its flags are ignored",
                                  SAVE_FILE);
}

bool CLevelsManager::SetCrtLevel(int index)
{
    // A bad index clears the current level instead of keeping the previous one. Locks are not
    // checked here.
    m_crtLevel = index >= 0 && index < GetLevelsCount() ? index : -1;
    return m_crtLevel >= 0;
}

bool CLevelsManager::GoToNextLevel()
{
    // Only the index before the step is tested. With three levels, 2 becomes 3 and the call
    // returns true, after which IsCrtLevelValid() is false.
    if (!IsCrtLevelValid())
        return false;
    ++m_crtLevel;
    return true;
}

bool CLevelsManager::UnlockLevel(int index)
{
    if (index < 0 || index >= GetLevelsCount())
        return false;
    // Changes the list in memory only; Save() has to be called for the unlock to reach the file.
    m_levels[static_cast<std::size_t>(index)].locked = false;
    return true;
}

void CLevelsManager::UnlockAll()
{
    // Covers the campaign only; multiplayer maps keep their locks.
    for (SLevelInfo& level : m_levels)
        level.locked = false;
}

bool CLevelsManager::IsMPLevelLocked(int index) const
{
    return index < 0 || index >= GetMPLevelsCount() || m_mpLevels[static_cast<std::size_t>(index)].locked;
}

int CLevelsManager::GetUnlockedLevelsCount() const
{
    int count = 0;
    // Stops at the first lock: open, open, locked, open counts as 2.
    while (count < GetLevelsCount() && !m_levels[static_cast<std::size_t>(count)].locked)
        ++count;
    return count;
}

bool CLevelsManager::IsLevelLocked(int index) const
{
    return index < 0 || index >= GetLevelsCount() || m_levels[static_cast<std::size_t>(index)].locked;
}

namespace {

// The match is exact and includes the ".lvc" that Walk appended. A null name also gives 0, so a
// result of 0 does not prove that the name was found.
int LevelsIndexByFileName(const std::vector<CLevelsManager::SLevelInfo>& list, const char* name)
{
    for (std::size_t i = 0; name != nullptr && i < list.size(); ++i) {
        if (list[i].fileName == name)
            return static_cast<int>(i);
    }
    return 0;
}

// The pointer refers into the vector itself, so neither it nor a string taken from it may be kept
// across a Load that rebuilds the lists.
const CLevelsManager::SLevelInfo* LevelsEntryAt(const std::vector<CLevelsManager::SLevelInfo>& list, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? &list[static_cast<std::size_t>(index)] : nullptr;
}

} // namespace

int CLevelsManager::GetLevelIndexByName(const char* name) const
{
    return LevelsIndexByFileName(m_levels, name);
}

int CLevelsManager::GetLevelLoadingStr(int index) const
{
    const SLevelInfo* level = LevelsEntryAt(m_levels, index);
    return level != nullptr ? level->loadingTextId : -1;
}

const char* CLevelsManager::GetLevelLoadingSpr(int index) const
{
    const SLevelInfo* level = LevelsEntryAt(m_levels, index);
    return level != nullptr ? level->loadingSprite.c_str() : "";
}

int CLevelsManager::GetMPLevelIndexByName(const char* name) const
{
    return LevelsIndexByFileName(m_mpLevels, name);
}

int CLevelsManager::GetMPLevelTitleStr(int index) const
{
    const SLevelInfo* level = LevelsEntryAt(m_mpLevels, index);
    return level != nullptr ? level->titleId : -1;
}

const char* CLevelsManager::GetMPLevelLoadingSprite(int index) const
{
    const SLevelInfo* level = LevelsEntryAt(m_mpLevels, index);
    return level != nullptr ? level->loadingSprite.c_str() : "";
}

const char* CLevelsManager::GetMPLevelFileName(int index) const
{
    const SLevelInfo* level = LevelsEntryAt(m_mpLevels, index);
    return level != nullptr ? level->fileName.c_str() : "";
}

const char* CLevelsManager::GetMPLevelSprite(int index) const
{
    const SLevelInfo* level = LevelsEntryAt(m_mpLevels, index);
    return level != nullptr ? level->sprite.c_str() : "";
}

const char* CLevelsManager::GetMPLevelSpriteImage(int index) const
{
    const SLevelInfo* level = LevelsEntryAt(m_mpLevels, index);
    return level != nullptr ? level->spriteImage.c_str() : "";
}

int CLevelsManager::GetLevelTitleStr(int index) const
{
    const SLevelInfo* level = LevelsEntryAt(m_levels, index);
    // The id was looked up once, during Walk, so a valid level also gives -1 if no application
    // instance existed at that time.
    return level != nullptr ? level->titleId : -1;
}

const char* CLevelsManager::GetLevelFileName(int index) const
{
    const SLevelInfo* level = LevelsEntryAt(m_levels, index);
    return level != nullptr ? level->fileName.c_str() : "";
}

const char* CLevelsManager::GetLevelSprite(int index) const
{
    const SLevelInfo* level = LevelsEntryAt(m_levels, index);
    return level != nullptr ? level->sprite.c_str() : "";
}

const char* CLevelsManager::GetLevelSpriteImage(int index) const
{
    const SLevelInfo* level = LevelsEntryAt(m_levels, index);
    return level != nullptr ? level->spriteImage.c_str() : "";
}
