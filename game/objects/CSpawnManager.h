// CSpawnManager (component type 74): spawns a wave of objects and, when its spawning has ended,
// raises EvSpawnEnd (type 44) on the global bus with its object's instance id. This holds the
// end flag and the event; the spawning itself comes with the object model.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/WorldRecords.h"

class CSpawnManager : public IComponent
{
public:
    static constexpr int TYPE = 74;

    explicit CSpawnManager(CGameObject* owner) : IComponent(TYPE, owner) {}
    int GetType() const override { return TYPE; }
    // Takes its record (a private copy read from the stream, or the library's).
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    const CComponentSpawnManager* GetRecord() const { return m_record.Get(); }

    bool IsEnded() const { return m_ended; }
    // Marks the spawning ended and raises EvSpawnEnd, queued on the global bus (when there is one).
    void SetEnded();

private:
    bool m_ended = false;
    TComponentRecord<CComponentSpawnManager> m_record;
};
