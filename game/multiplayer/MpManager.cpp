#include "game/multiplayer/MpManager.h"

#include "game/objects/MultiplayerRecords.h"

#include <cstdio>

MpManager* MpManager::Singleton = nullptr;

MpManager::MpManager()
{
    Singleton = this;
}

MpManager::~MpManager()
{
    if (Singleton == this)
        Singleton = nullptr;
}

namespace {

// A copy of the record when it is of the table's class, else nothing.
template <class R>
std::unique_ptr<R> CopyOf(const IComponentBase* record)
{
    const R* typed = dynamic_cast<const R*>(record);
    return typed != nullptr ? std::unique_ptr<R>(new R(*typed)) : std::unique_ptr<R>();
}

} // namespace

void MpManager::LoadXPData(const IComponentBase* record)
{
    m_xpData = CopyOf<CComponentMPXPGain>(record);
}

void MpManager::LoadUnlockTableData(const IComponentBase* record, int kind)
{
    if (kind >= 0 && kind < 4)
        m_weaponUnlocks[kind] = CopyOf<CComponentMPUnlockTableWeapons>(record);
    else if (kind == 4)
        m_perkUnlocks = CopyOf<CComponentMPUnlockTablePerks>(record);
    else if (kind == 5)
        m_itemUnlocks = CopyOf<CComponentMPUnlockTableItems>(record);
}

void MpManager::LoadLevelXPData(const IComponentBase* record)
{
    m_levelXP = CopyOf<CComponentMPLevelXPTable>(record);
}

void MpManager::LoadRankLevelData(const IComponentBase* record)
{
    m_ranks = CopyOf<CComponentMPRankLevel>(record);
}

void MpManager::LoadPerksData(const IComponentBase* record)
{
    m_perks = CopyOf<CComponentMPPerks>(record);
}

void MpManager::MP_BeginCommunication()
{
    m_comms.reset();
    m_comms.reset(new Comms());
    m_comms->ResetQueue();
    m_comms->GetLocalDeviceName();
}

void MpManager::MP_QuitMultiplayerGame()
{
    if (!m_comms)
        return;
    std::uint8_t datagram[Comms::HEADER_SIZE + 1] = {};
    datagram[Comms::HEADER_SIZE] = MP_MESSAGE_QUIT;
    if (m_comms->PutMessageInQueue(datagram, sizeof(datagram), Comms::ALL_DEVICES, false, true, false) < 0)
        m_comms->CommsLog(2, "Comms: Send Quit message failed");
}

void MpManager::MP_EndCommunication()
{
    MP_QuitMultiplayerGame();
    m_comms.reset();
}

bool MpManager::MP_StartServer(bool)
{
    std::printf("MpManager: hosting a match is not available in this build\n");
    return false;
}

bool MpManager::MP_StartServerBT()
{
    std::printf("MpManager: hosting a match over Bluetooth is not available in this build\n");
    return false;
}
