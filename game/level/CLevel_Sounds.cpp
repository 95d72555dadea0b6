// The level's step sounds: one set of sound ids per terrain type.
#include "game/level/CLevel.h"

#include "game/objects/LevelRecords.h"
#include "game/sound/AuvoSoundManager.h"

namespace {

// Ids keep the order of the names, but an index counts only the names that resolved: of three
// names with the second unknown, the third name's id sits at index 1. With no sound manager
// nothing resolves and the list comes back empty.
template <class Entry>
std::vector<SoundId> LevelSoundIdsOf(const std::vector<Entry>& names)
{
    std::vector<SoundId> ids;
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    for (const Entry& e : names) {
        SoundId id = sound != nullptr ? sound->GetSoundIdFromName(e.m_name.c_str()) : nullptr;
        if (id != nullptr)
            ids.push_back(id);  // unknown names shorten the list instead of leaving holes
    }
    return ids;
}

// The sound getters pass their index on unchecked and rely on the range test here. A list of 3 ids
// answers 0 to 2; -1, 3 or a null list gives a null id.
SoundId LevelSoundAt(const std::vector<SoundId>* list, int index)
{
    if (list == nullptr || index < 0 || index >= static_cast<int>(list->size()))
        return nullptr;
    return (*list)[static_cast<std::size_t>(index)];
}

int LevelSoundCount(const std::vector<SoundId>* list)
{
    return list != nullptr ? static_cast<int>(list->size()) : 0;
}

} // namespace

// Rebuilds the sets from the level's properties, so pointers got from SelectStepsSounds before
// this call no longer hold. The current index falls back to the default while m_currentTerrain
// keeps its value; SetCurrentTerrainType has to run again to select that terrain's new set.
void CLevel::BuildStepsSounds()
{
    m_stepsSounds.clear();
    m_defaultTerrainIndex = -1;
    if (m_properties) {
        for (const CContainerStepsSounds& set : m_properties->m_stepsSounds) {
            StepsSounds entry;
            entry.m_terrain = set.m_terrainType;
            entry.m_walkSteps = LevelSoundIdsOf(set.m_walkSounds);
            entry.m_runSteps = LevelSoundIdsOf(set.m_runSounds);
            entry.m_jumps = LevelSoundIdsOf(set.m_jumpSounds);
            entry.m_lands = LevelSoundIdsOf(set.m_landSounds);
            entry.m_rolls = LevelSoundIdsOf(set.m_rollSounds);
            // Taken before the push, the size is the position this entry is about to get. If
            // several sets have terrain 0, the last becomes the default, whereas a search by
            // terrain finds the first.
            if (entry.m_terrain == 0)
                m_defaultTerrainIndex = static_cast<int>(m_stepsSounds.size());
            m_stepsSounds.push_back(std::move(entry));
        }
    }
    m_currentTerrainIndex = m_defaultTerrainIndex;
}

void CLevel::SetCurrentTerrainType(int terrain)
{
    m_currentTerrain = terrain;
    // Starting from the default means a terrain without a set of its own uses the default set, or
    // -1 when there is none.
    m_currentTerrainIndex = m_defaultTerrainIndex;
    for (std::size_t i = 0; i < m_stepsSounds.size(); ++i) {
        if (m_stepsSounds[i].m_terrain == terrain) {
            m_currentTerrainIndex = static_cast<int>(i);
            break;
        }
    }
}

// Tries the set for the asked terrain, then the current one, then the default. With sets for 0 and
// 3 and 3 current, asking for 5 gives the set for 3, not the default. Null means that none of
// these exists.
const CLevel::StepsSounds* CLevel::SelectStepsSounds(int terrain) const
{
    for (const StepsSounds& s : m_stepsSounds) {
        if (s.m_terrain == terrain)
            return &s;
    }
    const int index = m_currentTerrainIndex >= 0 ? m_currentTerrainIndex : m_defaultTerrainIndex;
    if (index < 0 || index >= static_cast<int>(m_stepsSounds.size()))
        return nullptr;
    return &m_stepsSounds[static_cast<std::size_t>(index)];
}

// Selects its set just as GetStepSound does, so an index below this count is valid there for the
// same arguments, provided the current terrain has not changed in between.
int CLevel::GetStepsSoundsCount(bool running, int terrain) const
{
    const StepsSounds* s = SelectStepsSounds(terrain);
    return LevelSoundCount(s == nullptr ? nullptr : running ? &s->m_runSteps : &s->m_walkSteps);
}

SoundId CLevel::GetStepSound(bool running, int index, int terrain) const
{
    const StepsSounds* s = SelectStepsSounds(terrain);
    return LevelSoundAt(s == nullptr ? nullptr : running ? &s->m_runSteps : &s->m_walkSteps, index);
}

int CLevel::GetJumpSoundsCount(int terrain) const
{
    const StepsSounds* s = SelectStepsSounds(terrain);
    return LevelSoundCount(s != nullptr ? &s->m_jumps : nullptr);
}

SoundId CLevel::GetJumpSound(int index, int terrain) const
{
    const StepsSounds* s = SelectStepsSounds(terrain);
    return LevelSoundAt(s != nullptr ? &s->m_jumps : nullptr, index);
}

int CLevel::GetLandSoundsCount(int terrain) const
{
    const StepsSounds* s = SelectStepsSounds(terrain);
    return LevelSoundCount(s != nullptr ? &s->m_lands : nullptr);
}

SoundId CLevel::GetLandSound(int index, int terrain) const
{
    const StepsSounds* s = SelectStepsSounds(terrain);
    return LevelSoundAt(s != nullptr ? &s->m_lands : nullptr, index);
}

int CLevel::GetRollSoundsCount(int terrain) const
{
    const StepsSounds* s = SelectStepsSounds(terrain);
    return LevelSoundCount(s != nullptr ? &s->m_rolls : nullptr);
}

SoundId CLevel::GetRollSound(int index, int terrain) const
{
    const StepsSounds* s = SelectStepsSounds(terrain);
    return LevelSoundAt(s != nullptr ? &s->m_rolls : nullptr, index);
}
