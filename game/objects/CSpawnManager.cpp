/*
 * Runs waves of enemies for its owner. Load requests the templates, Init turns the record's spawn
 * ids into positions, and Update starts a wave once the previous one is fully released and few
 * enough enemies live. Within a wave each location goes from state 0 (waiting) to 1 (object placed
 * but disabled, teleport effect started) to 2 (object enabled), paced by m_waveTime. After the
 * last wave the manager either starts over or disables its owner and raises SPAWN_END.
 */
#include "game/objects/CSpawnManager.h"

#include "game/ai/CAIController.h"
#include "game/ai/CGroupComponent.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/ObjectEvents.h"
#include "game/sound/AuvoSoundManager.h"

using vantry::core::vector3df;

CSpawnManager::CSpawnManager(CGameObject* owner) : IComponent(TYPE, owner)
{
    if (m_owner != nullptr)
        m_owner->AddListener(this);
}

CSpawnManager::~CSpawnManager()
{
    if (m_owner != nullptr)
        m_owner->RemoveListener(this);
}

bool CSpawnManager::Load(CMemoryStream* stream)
{
    const bool read = m_record.Load(stream, m_template);
    CLevel* level = CLevel::GetLevel();
    if (level != nullptr && m_record) {
        for (const CContainerWave& wave : m_record->m_waves) {
            for (const CContainerEnemy& e : wave.m_enemies)
                level->RequestElementById(e.m_templateId);
        }
        level->RequestElementById(TELEPORT_EFFECT_TEMPLATE);
    }
    return read;
}

void CSpawnManager::Init()
{
    m_currentWave = -1;
    m_waveDone = true;
    const std::size_t count = m_record ? m_record->m_spawnPointIds.size() : 0;
    m_spawns.resize(count);
    CLevel* level = CLevel::GetLevel();
    // An id is looked up as an object first and as a way point second; if neither is found, the
    // location keeps the position it had.
    for (std::size_t i = 0; i < count && level != nullptr; ++i) {
        const int id = m_record->m_spawnPointIds[i];
        if (CGameObject* object = level->FindObject(id))
            m_spawns[i].m_position = object->GetPosition();
        else if (level->GetZonesManager() != nullptr) {
            if (CWayPointObject* point = level->GetZonesManager()->FindWayPoint(id))
                m_spawns[i].m_position.set(point->m_position[0], point->m_position[1], point->m_position[2]);
        }
    }
    ReInit();
}

void CSpawnManager::OnScriptEvent(const IC_Event_Script_Event& event)
{
    if (event.name == "reset")
        Reset();
}

void CSpawnManager::Reset()
{
    m_currentWave = -1;
    m_waveDone = true;
    // Only the pointers are forgotten; enemies already spawned are not disabled here.
    for (TEnemySpawn& s : m_spawns) {
        s.m_object = nullptr;
        s.m_teleportEffect = nullptr;
        s.m_state = 0;
    }
}

void CSpawnManager::StartNextWave()
{
    m_waveTime = WAVE_START_TIME;
    m_waveDone = false;
    ++m_currentWave;
    for (TEnemySpawn& s : m_spawns) {
        s.m_object = nullptr;
        s.m_teleportEffect = nullptr;
        s.m_state = 0;
    }
}

bool CSpawnManager::IsEnded() const
{
    if (!m_record)
        return false;
    // With three waves this holds at index 2 once that wave is done. An empty wave list ends at
    // once, since -1 >= -1 and Init leaves m_waveDone true.
    return m_currentWave >= int(m_record->m_waves.size()) - 1 && m_waveDone;
}

void CSpawnManager::Update(int dt)
{
    if (!m_record)
        return;
    if (IsEnded()) {
        // Switching its object off ends the updates, so the end is announced once. An ended
        // manager that a script switches on again without "reset" switches itself off and
        // announces its end again, for whatever waits for it.
        if (m_record->m_loop) {
            Reset();
        } else if (m_owner != nullptr) {
            m_owner->Enable(false);
            if (GlobalEventManager::Singleton != nullptr)
                GlobalEventManager::Singleton->raiseSync(EvObjectId(EvObjectId::SPAWN_END, m_owner->GetID()));
        }
        return;
    }
    const CAIController* ai = CAIController::Singleton;
    const int living = ai == nullptr ? 0 : m_record->m_oldAliens ? ai->GetNoOldAliens() : ai->GetNoAliens();
    const int last = int(m_record->m_waves.size()) - 1;
    // The index test comes first because it guards the access to the next wave. With m_startBelow
    // at 3, two living enemies let the wave start and three hold it back; without an AI controller
    // the count is 0.
    if (m_currentWave < last && m_waveDone && living < m_record->m_waves[std::size_t(m_currentWave + 1)].m_startBelow)
        StartNextWave();
    UpdateSpawn(dt);
}

const CContainerEnemy* CSpawnManager::EnemyEntry(int wave, std::size_t location) const
{
    // Entry i belongs to location i, and a wave shorter than the location list gives null for the
    // rest. The wave index must be valid.
    const std::vector<CContainerEnemy>& enemies = m_record->m_waves[std::size_t(wave)].m_enemies;
    return location < enemies.size() ? &enemies[location] : nullptr;
}

void CSpawnManager::UpdateSpawn(int dt)
{
    if (!m_record || m_currentWave < 0 || m_currentWave >= int(m_record->m_waves.size()) || m_waveDone)
        return;
    // Taken as done until a location not yet in state 2 clears it below, so a wave without entries
    // finishes in a single pass.
    m_waveDone = true;
    for (std::size_t i = 0; i < m_spawns.size(); ++i) {
        const CContainerEnemy* entry = EnemyEntry(m_currentWave, i);
        if (entry == nullptr || entry->m_templateId == -1)
            continue;  // no enemy here in this wave: the location is done
        // For a delay of 1000 the object is placed when m_waveTime reaches 741 and enabled once it
        // passes 1000. The else-if allows one step per update, so even a long dt can't place and
        // enable it in the same pass.
        TEnemySpawn& s = m_spawns[i];
        // 64-bit: the delay comes from data and may be as low as an int goes.
        if (s.m_state == 0 && static_cast<long long>(entry->m_delay) - 259 <= m_waveTime) {
            SpawnAt(i, *entry);
        } else if (s.m_state == 1 && m_waveTime > entry->m_delay) {
            if (s.m_object != nullptr) {
                s.m_object->Enable(true);
                if (entry->m_scriptArg != -1) {
                    IC_Event_Script_Event run;
                    run.name = "run";
                    SScriptEventValue arg;
                    arg.number = entry->m_scriptArg;
                    run.values.push_back(arg);
                    s.m_object->OnEvent(CGameObject::EVENT_SCRIPT, &run);
                }
            }
            // Reached without an object too, so a template the pool could not supply doesn't hold
            // up the wave.
            s.m_state = 2;
        }
        if (s.m_state != 2)
            m_waveDone = false;
    }
    m_waveTime += dt;
}

void CSpawnManager::SpawnAt(std::size_t location, const CContainerEnemy& entry)
{
    TEnemySpawn& s = m_spawns[location];
    CGameObject* object = TakeFromPool(entry.m_templateId);
    if (object != nullptr) {
        object->ResetObject();
        if (auto* group = static_cast<CGroupComponent*>(object->GetComponent(CGroupComponent::TYPE)))
            group->SetGroup(m_record->m_waves[std::size_t(m_currentWave)].m_group);
        object->Init(object->GetZone());
        object->SetPosition(s.m_position);
        object->ResetOldPosition();
        object->ChangeZone(m_owner != nullptr ? m_owner->GetZone() : nullptr);
        object->OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
        // Wave 2 at location 3 gives 200 + 9999 + 3 = 10202. Ids stay distinct across the waves
        // only below 100 locations: location 100 of wave 0 would equal location 0 of wave 1.
        object->m_id = 100 * m_currentWave + 9999 + int(location);
        object->Enable(false);  // hidden until the effect has played
    }
    s.m_object = object;
    // Has to follow SetPosition, because the effect takes its position and scale from the object.
    s.m_teleportEffect = StartTeleportEffect(object);
    s.m_state = 1;
}

CGameObject* CSpawnManager::TakeFromPool(int templateId)
{
    CLevel* level = CLevel::GetLevel();
    return level != nullptr ? level->GetElementById(templateId) : nullptr;
}

CGameObject* CSpawnManager::StartTeleportEffect(CGameObject* object)
{
    if (object == nullptr)
        return nullptr;
    CGameObject* effect = TakeFromPool(TELEPORT_EFFECT_TEMPLATE);
    PlaceTeleportEffect(object, effect);
    return effect;
}

void CSpawnManager::PlaceTeleportEffect(CGameObject* object, CGameObject* effect)
{
    if (object == nullptr || effect == nullptr)
        return;
    effect->Init(nullptr);
    effect->SetPosition(object->GetPosition());
    // The effect is sized to the object: a height of 100 gives the scale (4, 2, 2). A height of 0
    // leaves the effect's scale alone, as the formula would shrink it to nothing.
    const float h = object->GetHeight();
    if (h != 0.0f)
        effect->SetScale(vector3df(2.0f * h / 50.0f, h / 50.0f, h / 50.0f));
    if (AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->Play3D("sfx_teleport_spawn.wav", object->GetPosition(), false, 1, false, 1.0f,
                                            5000.0f, 1.0f, 0);
}
