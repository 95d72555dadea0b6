// CSoundEmitterComponent (type 78): an ambient positioned sound at its object while the player
// is within range: started when the player comes into range, faded out when the player
// leaves, stopped on deactivation and death, paused while the object is paralysed when the
// record asks for it. The sound is picked at random from the record's list at Init.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/objects/IComponent.h"
#include "game/objects/WorldRecords.h"
#include "game/sound/SoundId.h"

#include <cstdint>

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

    // The sound engine's 64-bit emitter handle, kept as its two words: the high word is
    // negative while no emitter exists.
    static void SplitHandle(SoundEmitterId handle, int32_t& low, int32_t& high);
    static SoundEmitterId JoinHandle(int32_t low, int32_t high);
    SoundEmitterId GetEmitterHandle() const { return JoinHandle(m_soundEmitterHandleId, m_soundEmitterId); }
    bool HasEmitter() const { return m_soundEmitterId >= 0; }

    SoundId m_soundId = nullptr;
    int32_t m_soundEmitterHandleId = -1;  // low word of the handle
    int32_t m_soundEmitterId = -1;        // high word; negative: no emitter
    bool m_canStart = true;

private:
    void StopEmitter(const char* why);

    TComponentRecord<CComponentSoundEmitter> m_record;
};
