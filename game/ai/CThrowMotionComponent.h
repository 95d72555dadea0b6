// CThrowMotionComponent (type 45): the flight of an object that an enemy throws.
//
// This is the part the AI controller needs to choose a throwable today: the record and the
// height at which a thrower holds the object. The flight itself, its hits and its end complete
// with the thrown objects' own work. Main thread only.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/ProjectileRecords.h"

class CThrowMotionComponent : public IComponent
{
public:
    static constexpr int TYPE = 45;

    explicit CThrowMotionComponent(CGameObject* owner) : IComponent(owner) {}
    int GetType() const override { return TYPE; }

    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    // How far above the object's position it is held and aimed (world units); 0 without a
    // record.
    int GetElevateDist() const { return m_record ? m_record->m_elevateDist : 0; }
    // Tests and tools place objects without a level stream.
    void SetElevateDist(int distance) { m_record.Mutable()->m_elevateDist = distance; }

private:
    TComponentRecord<CComponentThrowMotion> m_record;
};
