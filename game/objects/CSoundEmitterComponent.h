// CSoundEmitterComponent (type 78): an ambient positioned sound at its object while the player
// is within range: started when the player comes into range, faded out when the player
// leaves, stopped on deactivation and death, paused while the object is paralysed when the
// record asks for it. The sound is picked at random from the record's list at Init.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/objects/IComponent.h"
#include "game/objects/WorldRecords.h"
#include "game/sound/SoundId.h"

class CSoundEmitterComponent : public IComponent, public IEventRecv
{
public:
    static constexpr int TYPE = 78;

    explicit CSoundEmitterComponent(CGameObject* owner);
    ~CSoundEmitterComponent() override;
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    void Update(int dt) override;
    void OnEvent(int type, const void* data) override;
    void OnObjActivate() override;
    void OnObjDeactivate() override;
    void onEvent(const IEvent* event, const EventManager* from) override;

    SoundId m_soundId = nullptr;
    SoundEmitterId m_soundEmitterId = -1;  // -1: no emitter
    bool m_canStart = true;

private:
    void StopEmitter(const char* why);

    TComponentRecord<CComponentSoundEmitter> m_record;
};
