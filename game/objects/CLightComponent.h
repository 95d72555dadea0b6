// CLightComponent (type 10): a dynamic light with the record's colour and ranges, below the
// object's scene node (or as the object's node when it has none). Main thread only.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/WorldRecords.h"

class CCustomLightSceneNode;
namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CLightComponent : public IComponent
{
public:
    static constexpr int TYPE = 10;

    explicit CLightComponent(CGameObject* owner) : IComponent(owner) {}
    ~CLightComponent() override;
    int GetType() const override { return TYPE; }
    // Takes the record; the first Load makes the light node, later ones attach it again.
    bool Load(CMemoryStream* stream) override;
    void Init() override { ReInit(); }
    void ReInit() override;
    void Update(int /*dt*/) override {}

    CCustomLightSceneNode* GetLightNode() const { return m_lightNode; }
    // Callers hand the light's parameters to a node; the light node keeps its own, so this
    // changes nothing.
    void SetLightParams(vantry::scene::ISceneNode* /*node*/) {}

private:
    void Attach();

    CCustomLightSceneNode* m_lightNode = nullptr;
    TComponentRecord<CComponentLight> m_record;
};
