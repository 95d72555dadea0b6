// CGroupComponent (type 29): makes its object a member of an AI squad named by id; the AI
// controller creates the squad on first use with the record's two settings. The spawn manager
// sets a spawned enemy's squad just before that enemy's Init. Main thread only.
#pragma once

#include "game/objects/CombatRecords.h"
#include "game/objects/IComponent.h"

class CAIGroup;

class CGroupComponent : public IComponent
{
public:
    static constexpr int TYPE = 29;

    explicit CGroupComponent(CGameObject* owner) : IComponent(owner) {}
    int GetType() const override { return TYPE; }

    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override { ReInit(); }
    // Leaves the squad it is in, then joins the squad of the record's id (created when
    // missing). A negative id joins nothing and keeps the old squad pointer.
    void ReInit() override;

    // The squad id for the next ReInit. Written into this object's own copy of the record, so
    // other objects of the same template keep theirs.
    void SetGroup(int id);
    CAIGroup* GetGroup() const { return m_group; }
    int GetGroupId() const { return m_groupId; }
    const CComponentEnemyGroup* GetRecord() const { return m_record.Get(); }

private:
    TComponentRecord<CComponentEnemyGroup> m_record;
    int m_groupId = -1;
    CAIGroup* m_group = nullptr;
};
