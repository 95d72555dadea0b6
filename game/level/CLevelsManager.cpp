#include "game/level/CLevelsManager.h"

#include "game/app/Application.h"
#include "game/objects/AnimatedRecord.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ObjectRecords.h"

#include <cstdio>

CLevelsManager* CLevelsManager::Singleton = nullptr;

namespace {

int TitleId(const std::string& name)
{
    return Application::HasInstance() ? Application::GetInstance()->GetStringIdFromName(name.c_str())
                                      : -1;
}

void Fill(CLevelsManager::SLevelInfo& info, const CContainerLevel& e)
{
    info.loadingTextId = TitleId(e.m_loadingText);
}

void Fill(CLevelsManager::SLevelInfo&, const CContainerLevel_&) {}

// Walks the chain of one record; stops at an entry already visited.
template <class TEntry>
void Walk(int first, const std::vector<TEntry>& entries, std::vector<CLevelsManager::SLevelInfo>& out)
{
    const int count = int(entries.size());
    if (first < -1 || first >= count) {
        std::printf("Level list: start index %d outside the %d entries\n", first, count);
        return;
    }
    std::vector<bool> visited(entries.size(), false);
    auto successor = [&](int i) {
        for (int j = 0; j < count; ++j)
            if (entries[std::size_t(j)].m_name == entries[std::size_t(i)].m_nextLevel)
                return j == i ? -1 : j;
        return -1;
    };
    int i = first;
    while (i != -1) {
        if (visited[std::size_t(i)]) {
            std::printf("Level list: the chain returns to entry \"%s\"; it ends there\n",
                        entries[std::size_t(i)].m_name.c_str());
            return;
        }
        visited[std::size_t(i)] = true;
        const TEntry& e = entries[std::size_t(i)];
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
    if (Singleton == this)
        Singleton = nullptr;
}

void CLevelsManager::Load(const CComponentGameLevels* campaign, const CComponentMPLevels* maps)
{
    m_levels.clear();
    m_mpLevels.clear();
    if (campaign)
        Walk(campaign->m_firstLevel, campaign->m_levels, m_levels);
    if (!m_levels.empty())
        m_levels.front().locked = false;
    if (maps)
        Walk(maps->m_firstLevel, maps->m_levels, m_mpLevels);
}

bool CLevelsManager::Save()
{
    return false;
}

int CLevelsManager::GetUnlockedLevelsCount() const
{
    int count = 0;
    while (count < GetLevelsCount() && !m_levels[static_cast<std::size_t>(count)].locked)
        ++count;
    return count;
}

bool CLevelsManager::IsLevelLocked(int index) const
{
    return index < 0 || index >= GetLevelsCount() || m_levels[static_cast<std::size_t>(index)].locked;
}

int CLevelsManager::GetLevelIndexByName(const char* name) const
{
    for (int i = 0; name != nullptr && i < GetLevelsCount(); ++i) {
        if (m_levels[static_cast<std::size_t>(i)].fileName == name)
            return i;
    }
    return 0;
}

int CLevelsManager::GetLevelTitleStr(int index) const
{
    return index >= 0 && index < GetLevelsCount() ? m_levels[static_cast<std::size_t>(index)].titleId : -1;
}

const char* CLevelsManager::GetLevelSprite(int index) const
{
    return index >= 0 && index < GetLevelsCount() ? m_levels[static_cast<std::size_t>(index)].sprite.c_str() : "";
}
