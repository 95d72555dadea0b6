/*
 * Reads a spawn point's record and runs its Lua chunk, then joins a zone and, for the first point
 * initialised, tells the level that it is the start point. Create comes before Init, which uses
 * the loaded id and enabled flag. The static flag is shared by all spawn points, so one object's
 * Init decides what later ones do.
 */
#include "game/objects/CSpawnPointObject.h"

#include "engine/core/os.h"
#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "game/script/CLuaScriptManager.h"

#include <cstdio>

bool CSpawnPointObject::startPointSet = false;

CSpawnPointObject::CSpawnPointObject() : CGameObject(-1, LIBRARY_ID), m_record(std::make_unique<CTemplateSpawnpoint>()) {}

CSpawnPointObject::~CSpawnPointObject()
{
    // The base part keeps a pointer to the record it does not own: forget it first.
    if (m_baseRecord == m_record.get())
        m_baseRecord = nullptr;
}

bool CSpawnPointObject::Create(CMemoryStream* stream)
{
    if (!m_record->Load(stream)) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Spawn point record does not read");
        return false;
    }
    InitComponentBase(m_record.get(), false);
    CLuaScriptManager* scripts = CLuaScriptManager::Singleton;
    if (scripts == nullptr)
        return true;
    // The chunk runs before the lookup below, because running it defines the function; for id 12
    // the name is Obj12_Default.
    if (!m_record->m_script.empty())
        scripts->LoadFromBuffer(m_record->m_script.data(), static_cast<int>(m_record->m_script.size()), "spawnPoint", true);
    char name[64];
    std::snprintf(name, sizeof(name), "Obj%d_Default", GetID());
    m_funcDefault = scripts->GetFuncRef(name);
    return true;
}

void CSpawnPointObject::Init(CZone* zone)
{
    SetZone(zone);
    if (m_baseRecord != nullptr)
        InitComponentBase(m_baseRecord, m_ownsBaseRecord);
    if (!startPointSet) {
        m_isStartPoint = true;
        startPointSet = true;
        if (CLevel* level = CLevel::GetLevel()) {
            level->SetStartSpawnPointId(GetID());
            level->SetCurrentSpawnPointId(GetID());
        }
    }
    m_enabled = m_record->m_spawnEnabled;
}

// Only the enabled flag returns to the record's value; zone and start point stay as Init left
// them.
void CSpawnPointObject::ReInit(CZone* /*zone*/)
{
    m_enabled = m_record->m_spawnEnabled;
}

void CSpawnPointObject::SpawnedHere()
{
    if (m_funcDefault >= 0 && CLuaScriptManager::Singleton != nullptr)
        CLuaScriptManager::Singleton->StartFunction(m_funcDefault, 0, nullptr, -1);
}
