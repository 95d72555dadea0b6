// CEffectComponent (type 112): a particle effect of the effects library as particle-system
// nodes below the object's scene node. Projectiles, grenades, targets, cinematics and scripts
// start, hide, move and restart it; an effect whose systems have all ended asks for its
// object's invalidation, so pooled effect objects go back to their pool. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/WorldRecords.h"

#include <string>
#include <vector>

class CFpsParticleSystemSceneNode;

class CEffectComponent : public IComponent
{
public:
    static constexpr int TYPE = 112;

    explicit CEffectComponent(CGameObject* owner) : IComponent(owner) {}
    ~CEffectComponent() override;
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override;
    // The first Init builds the systems from the effects library (unless the record skips
    // loading); every Init starts or hides them by the record's auto-start flag.
    void Init() override;
    void ResetComponent() override { SetVisible(true); }
    // Requests the owner's invalidation once no system is alive.
    void Update(int dt) override;
    void OnEvent(int, const void*) override {}
    void SaveSave(CMemoryStream* stream) override;
    void SaveLoad(CMemoryStream* stream) override;

    // Reads an effect record (name, count, systems) and builds its systems below the owner's
    // node (an empty node is made for an owner without one); earlier systems are removed.
    void Deserialize(CMemoryStream& data);
    void SetVisible(bool visible);
    void Restart();
    // The effect the next first Init loads (a pooled object reused for another effect: the
    // caller clears m_initialized and calls Init again); null keeps no name.
    void SetEffectName(const char* name) { m_effectName = name != nullptr ? name : ""; }
    const std::string& GetEffectName() const { return m_effectName; }
    void ClearInitializedMark() { m_initialized = false; }
    void SetPosition(const vantry::core::vector3df& position);
    // True while at least one system has not ended; false without systems.
    bool IsAlive() const;
    const std::vector<CFpsParticleSystemSceneNode*>& GetSystems() const { return m_systems; }

private:
    void RemoveSystems();

    TComponentRecord<CComponentBuiltinEffect> m_record;
    std::vector<CFpsParticleSystemSceneNode*> m_systems;
    std::string m_effectName;
};
