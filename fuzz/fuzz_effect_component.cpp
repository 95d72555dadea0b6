// An effect object's record over arbitrary bytes (name, system count, systems): the effect
// component builds its systems under an empty node it makes for the owner, then they run for a
// second of frames, are hidden, restarted, moved, saved and restored.
#include "engine/core/InitSteps.h"
#include "fuzz/FuzzTarget.h"
#include "game/app/CMemoryStream.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CGameObject.h"
#include "game/render/CFpsParticleSystemSceneNode.h"

#include <cstdint>
#include <memory>

OV_FUZZ_INIT(fuzz_effect_component)
{
    vantry::init();
    return 0;
}

OV_FUZZ_TARGET(fuzz_effect_component)
{
    std::unique_ptr<CGameObject> owner = std::make_unique<CGameObject>(7);
    CEffectComponent* effect = new CEffectComponent(owner.get());
    owner->AddComponent(effect);
    CMemoryStream record(data, static_cast<unsigned int>(size), false);
    effect->Deserialize(record);
    for (unsigned int frame = 1; frame <= 30; ++frame) {
        for (CFpsParticleSystemSceneNode* s : effect->GetSystems())
            s->onAnimate(frame * 33);
        effect->Update(33);
    }
    effect->SetVisible(false);
    effect->Restart();
    effect->SetPosition(vantry::core::vector3df(1, 2, 3));
    CMemoryStream save(16);
    effect->SaveSave(&save);
    save.m_position = 0;
    effect->SaveLoad(&save);
    (void)effect->IsAlive();
    return 0;
}
