// CSpawnPointObject: a place where a player starts or respawns (level record 108), with the
// team that may use it, the vehicle, mech or machine gun taken there, and a Lua chunk whose
// "Obj<id>_Default" runs when a player spawns there. One spawn point of a level is its start
// point. Main thread only.
#pragma once

#include "game/objects/CGameObject.h"
#include "game/objects/ObjectRecords.h"

#include <memory>
#include <string>

// Level record 108: the base record and the spawn point's own fields.
class CTemplateSpawnpoint : public CComponentBase
{
public:
    bool m_levelStart = false;
    bool m_spawnFlag3 = false;  // kept with the record; nothing here reads it
    bool m_spawnEnabled = false;
    std::string m_script;
    int32_t m_carId = 0;
    int32_t m_carWaypointId = 0;
    int32_t m_machineGunId = 0;
    int32_t m_bikeId = 0;
    int32_t m_mechId = 0;
    int32_t m_teamId = 0;

    template <class V>
    void Fields(V& v)
    {
        CComponentBase::Fields(v);
        v(m_levelStart); v(m_spawnFlag3); v(m_spawnEnabled); v(m_script);
        v(m_carId); v(m_carWaypointId); v(m_machineGunId); v(m_bikeId); v(m_mechId); v(m_teamId);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

class CSpawnPointObject : public CGameObject
{
public:
    static constexpr int LIBRARY_ID = 108;

    CSpawnPointObject();
    ~CSpawnPointObject() override;

    // Reads record 108 from the level stream, takes its id, transform and visibility, and runs
    // its chunk. False (logged) when the record does not read; the level stream is then broken.
    bool Create(CMemoryStream* stream);
    // Joins the zone; the first spawn point to get here while no start point is chosen becomes
    // the start point. The enabled flag is the record's, set directly.
    void Init(CZone* zone) override;
    void ReInit(CZone* zone) override;
    // Starts "Obj<id>_Default" when the chunk defined it (a player was placed here).
    void SpawnedHere();

    bool IsLevelStartPoint() const { return m_record->m_levelStart; }
    bool IsStartPoint() const { return m_isStartPoint; }
    int GetTeamID() const { return m_record->m_teamId; }
    int GetCarID() const { return m_record->m_carId; }
    int GetCarWPID() const { return m_record->m_carWaypointId; }
    int GetMachineGunID() const { return m_record->m_machineGunId; }
    int GetBikeID() const { return m_record->m_bikeId; }
    int GetMechID() const { return m_record->m_mechId; }
    const CTemplateSpawnpoint& GetRecord() const { return *m_record; }

    // A start point was chosen for the running level (cleared by each new level).
    static bool startPointSet;

private:
    bool m_isStartPoint = false;
    std::unique_ptr<CTemplateSpawnpoint> m_record;
    int m_funcDefault = -1;
};
