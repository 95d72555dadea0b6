/*
 * Gives upgrade points when the player comes within reach of the object, then hides it for the
 * current difficulty. One flag bit per difficulty records where it can still be collected: Update
 * clears the bit, Reset turns it into the object's enabled state, and SaveSave and SaveLoad carry
 * it through the save stream.
 */
#include "game/player/CUpgradeObjectComponent.h"

#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/player/CUpgradesManager.h"
#include "game/sound/AuvoSoundManager.h"

// Difficulties 0, 1 and 2 give the bits 1, 2 and 4. Any other value gives 0, which matches no
// flag, so Reset then disables the object.
unsigned char CUpgradeObjectComponent::DifficultyBit(int difficulty)
{
    return difficulty >= 0 && difficulty <= 2 ? static_cast<unsigned char>(1u << difficulty) : 0;
}

void CUpgradeObjectComponent::Init()
{
    ReInit();
    m_sound = nullptr;
    if (m_record && !m_record->m_sound.empty() && AuvoSoundManager::Singleton != nullptr)
        m_sound = AuvoSoundManager::Singleton->GetSoundIdFromName(m_record->m_sound.c_str());
}

void CUpgradeObjectComponent::ReInit()
{
    // Must come before Reset, which reads the flags; earlier collection is forgotten.
    m_flags = ALL_DIFFICULTIES;
    Reset();
}

void CUpgradeObjectComponent::Reset()
{
    if (m_owner == nullptr)
        return;
    if ((m_flags & DifficultyBit(CLevel::m_levelDifficulty)) != 0) {
        m_owner->Enable(true);
    } else {
        m_owner->Enable(false);
        m_owner->ReqInvalidate();
    }
}

void CUpgradeObjectComponent::ResetFlags(unsigned char flags)
{
    m_flags = flags;
    Reset();
}

int CUpgradeObjectComponent::GetUpgradePoints(int difficulty) const
{
    if (!m_record)
        return 0;
    const float factor =
        CUpgradesManager::Singleton != nullptr ? CUpgradesManager::Singleton->GetPointsFactor(difficulty) : 1.0f;
    const float points = static_cast<float>(m_record->m_points) * factor;
    // Written as a negated range test so that NaN fails it too; converting such values to int
    // would be undefined.
    if (!(points > -2147483648.0f && points < 2147483648.0f))
        return 0;
    return static_cast<int>(points);
}

void CUpgradeObjectComponent::Update(int)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    if (m_owner == nullptr || !m_owner->IsEnabled() || player == nullptr || !m_record)
        return;
    const float reach = static_cast<float>(m_record->m_radius) + player->GetRadius();
    if (!(m_owner->GetPosition().getDistanceFromSQ(player->GetPosition()) < reach * reach))
        return;
    if (CUpgradesManager::Singleton != nullptr)
        CUpgradesManager::Singleton->GiveUpgradePoints(GetUpgradePoints(-1));
    m_owner->Enable(false);
    m_owner->ReqInvalidate();
    // Only the current difficulty's bit goes: flags 7 at difficulty 1 become 5, leaving the object
    // collectable at 0 and 2.
    m_flags = static_cast<unsigned char>(m_flags & ~DifficultyBit(CLevel::m_levelDifficulty));
    if (m_sound != nullptr && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->Play3D(m_sound, m_owner->GetPosition(), false, 1, false, 1.0f, 5000.0f,
                                            1.0f, 0);
}

void CUpgradeObjectComponent::SaveSave(CMemoryStream* stream)
{
    stream->Write(m_flags);
}

void CUpgradeObjectComponent::SaveLoad(CMemoryStream* stream)
{
    unsigned char flags = stream->HasError() ? m_flags : 0;
    stream->Read(flags);
    // A block that fails restores nothing.
    if (!stream->HasError())
        m_flags = flags;
}
