/*
 * Keeps at most one positioned sound going for its owner. Update starts it once the player is near
 * and m_canStart is set, and stops it when the player moves away; the callbacks work on that same
 * flag and the stored handle. Death and deactivation stop the sound and clear the flag, while
 * activation resumes the emitter or sets the flag again. Init has to pick m_soundId before the
 * first start.
 */
#include "game/objects/CSoundEmitterComponent.h"

#include "engine/core/os.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CHealthComponent.h"

#include <cstdio>

CSoundEmitterComponent::CSoundEmitterComponent(CGameObject* owner) : IComponent(owner), IEventRecv()
{
    // Death comes from the health component when the object has one (it is created first:
    // components go in ascending type), and as object event 12 otherwise.
    owner->AddListener(this);
    if (auto* health = dynamic_cast<CHealthComponent*>(owner->GetComponent(CHealthComponent::TYPE)))
        health->AddDeadListener(this);
    if (GlobalEventManager::Singleton != nullptr) {
        GlobalEventManager::Singleton->attach(45, this);
        GlobalEventManager::Singleton->attach(46, this);
    }
}

CSoundEmitterComponent::~CSoundEmitterComponent()
{
    // The constructor handed this pointer to the event manager, so it is taken back for both
    // events before the component goes.
    if (GlobalEventManager::Singleton != nullptr) {
        GlobalEventManager::Singleton->withdraw(45, this);
        GlobalEventManager::Singleton->withdraw(46, this);
    }
}

void CSoundEmitterComponent::Init()
{
    if (!m_record || m_record->m_sounds.empty())
        return;
    const int index = random(static_cast<int>(m_record->m_sounds.size()));
    // An empty list has already returned, leaving m_soundId unset; the bounds test keeps the index
    // inside the list whatever random yields.
    if (AuvoSoundManager::Singleton != nullptr && index >= 0 &&
        index < static_cast<int>(m_record->m_sounds.size()))
        m_soundId = AuvoSoundManager::Singleton->GetSoundIdFromName(m_record->m_sounds[static_cast<std::size_t>(index)].c_str());
    if (m_owner->IsEnabled())
        m_canStart = true;
}

void CSoundEmitterComponent::SplitHandle(SoundEmitterId handle, int32_t& low, int32_t& high)
{
    // The handle 0x0000000500000007 splits into low 7 and high 5.
    const uint64_t bits = static_cast<uint64_t>(handle);
    low = static_cast<int32_t>(static_cast<uint32_t>(bits & 0xFFFFFFFFu));
    high = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
}

SoundEmitterId CSoundEmitterComponent::JoinHandle(int32_t low, int32_t high)
{
    // The low word goes through uint32_t because sign extension of a negative one would fill the
    // high word with ones.
    const uint64_t bits = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low);
    return static_cast<SoundEmitterId>(bits);
}

void CSoundEmitterComponent::StopEmitter(const char* why)
{
    if (!HasEmitter())
        return;
    if (why != nullptr)
        vantry::os::Printer::logf("EMITTER(%d) %s m_soundEmitterHandleId = %d, m_soundEmitterId = %d", m_owner->GetID(),
                                  why, m_soundEmitterHandleId, m_soundEmitterId);
    if (AuvoSoundManager::Singleton != nullptr && m_record)
        AuvoSoundManager::Singleton->StopByHandleId(m_soundId, GetEmitterHandle(), m_record->m_fadeOutMs);
    // Cleared even when there was no sound manager to call, so HasEmitter turns false and a second
    // stop does nothing.
    m_soundEmitterHandleId = -1;
    m_soundEmitterId = -1;
}

void CSoundEmitterComponent::Update(int /*dt*/)
{
    CLevel* level = CLevel::GetLevel();
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    if (level == nullptr || level->GetPlayer() == nullptr || sound == nullptr || !m_record)
        return;
    // Squares are compared to save a root: with a range of 100 the limit is 10000, and the edge
    // itself counts as in range.
    const float d2 = level->GetPlayer()->GetPosition().getDistanceFromSQ(m_owner->GetPosition());
    const float r = m_record->m_range;
    const bool inRange = d2 <= r * r;
    if (!HasEmitter()) {
        if (!inRange || !m_canStart)
            return;
        SplitHandle(sound->Play3D(m_soundId, m_owner->GetPosition(), m_record->m_loop, 1, false, 0.01f, r, 1.0f, 0),
                    m_soundEmitterHandleId, m_soundEmitterId);
        // Each arming allows one start: if the handle comes back with a negative high word, later
        // updates don't retry until Init or OnObjActivate sets the flag.
        m_canStart = false;
        return;
    }
    const SoundEmitterId handle = GetEmitterHandle();
    if (m_canStart) {
        if (!sound->IsPlayingByHandleId(m_soundId, handle) && inRange)
            sound->ResumeByHandleId(m_soundId, handle, m_record->m_fadeInMs / 1000.0f);
        sound->SetSoundPositionByHandleId(m_soundId, handle, m_owner->GetPosition());
    }
    if (!inRange) {
        StopEmitter(nullptr);
        m_canStart = true;
    }
}

void CSoundEmitterComponent::OnEvent(int type, const void* /*data*/)
{
    if (type != CGameObject::EVENT_DIED)
        return;
    StopEmitter("Stop on death");
    // Without this the next update would start the sound again if the player is still in range.
    m_canStart = false;
}

void CSoundEmitterComponent::OnObjActivate()
{
    // An emitter that still exists is resumed with a zero fade; otherwise Update starts a new one
    // when the player is in range.
    if (HasEmitter()) {
        vantry::os::Printer::logf("EMITTER(%d) Play On Activate m_soundEmitterHandleId = %d, m_soundEmitterId = %d",
                                  m_owner->GetID(), m_soundEmitterHandleId, m_soundEmitterId);
        if (AuvoSoundManager::Singleton != nullptr)
            AuvoSoundManager::Singleton->ResumeByHandleId(m_soundId, GetEmitterHandle(), 0.0f);
    } else {
        m_canStart = true;
    }
}

void CSoundEmitterComponent::OnObjDeactivate()
{
    StopEmitter("Stop on Deactivate");
    m_canStart = false;
}

void CSoundEmitterComponent::onEvent(const IEvent* event, const EventManager* /*from*/)
{
    if (event == nullptr || !m_record || !m_record->m_pauseOnParalyze || !HasEmitter() ||
        AuvoSoundManager::Singleton == nullptr)
        return;
    // The type is tested first because the cast depends on it, and the id leaves out events about
    // other objects. The handle is kept through the pause, so event 46 resumes the same emitter; a
    // fade-in of 500 is passed as 0.5.
    if (event->m_type == 45 && static_cast<const EvParalyze*>(event)->m_id == m_owner->GetID())
        AuvoSoundManager::Singleton->PauseByHandleId(m_soundId, GetEmitterHandle(), m_record->m_fadeOutMs);
    else if (event->m_type == 46 && static_cast<const EvUnParalyze*>(event)->m_id == m_owner->GetID())
        AuvoSoundManager::Singleton->ResumeByHandleId(m_soundId, GetEmitterHandle(), m_record->m_fadeInMs / 1000.0f);
}
