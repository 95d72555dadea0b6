// Match messages into the multiplayer manager's handler, on a host or a client over ten
// player records: the first byte picks the side (bit 0 host), then records of a sender slot
// (1 byte), a length (1 byte, times 8 plus the low 3 bits of the slot byte) and the message.
// After each record the handler runs, then the clock sync and every drawn position, so the
// samples and clock answers the messages left are used. Players 1 and 2 are shown as remote
// players (a single and a dual weapon, perks), and the level holds two flags, two home bases
// and a power-up, all updated after every record, so the messages' effects on them run.
// Underneath runs a small written level (LanLevelFuzz.h) with its pools, a trap and a
// pick-up, so shots (homing on player 0's body), grenades, dropped weapons' pick-ups,
// flash-bangs and traps reach real level objects; its pools fly a frame after every record.
#include "fuzz/FuzzTarget.h"
#include "fuzz/LanLevelFuzz.h"
#include "game/multiplayer/CFlagComponent.h"
#include "game/multiplayer/CHomeBaseComponent.h"
#include "game/multiplayer/CMpPowerUpComponent.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/multiplayer/RemoteWeaponComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/weapons/CTargetableComponent.h"

#include <arpa/inet.h>

#include <cstring>
#include <memory>

namespace {

class CLanHandlingComms : public Comms
{
public:
    explicit CLanHandlingComms(ICommsOwner* owner) : Comms(owner) { SetLogPriority(4); }
    int SendData(const std::uint8_t*, std::uint32_t, int device, bool toKnown) override
    {
        return (toKnown ? IsDeviceKnown(device) : IsDeviceConnected(device)) ? 1 : -1;
    }
};

// The match objects of the fuzzed level, linked to one manager.
struct SLanHandlingLevel
{
    explicit SLanHandlingLevel(MpManager& mp)
    {
        perks.m_perkValues[0] = 3000.0f;
        perks.m_perkValues[5] = 10.0f;
        perks.m_perkValues[12] = 50.0f;
        perks.m_perkValues[14] = 100.0f;
        flash.m_muzzleTime = 50;
        for (int i = 0; i < 2; ++i) {
            flagRecord[i].m_radius = 40;
            flagRecord[i].m_team = i + 1;
            baseRecord[i].m_radius = 40;
            baseRecord[i].m_team = i + 1;
            Add<CFlagComponent>(mp, flags[i], 501 + i, flagRecord[i], float(60 * i));
            Add<CHomeBaseComponent>(mp, bases[i], 601 + i, baseRecord[i], float(60 * i));
        }
        powerUpRecord.m_kind = 2;
        powerUpRecord.m_value2 = 30;
        powerUpRecord.m_amount = 40;
        powerUpRecord.m_respawnTime = 1;
        Add<CMpPowerUpComponent>(mp, powerUp, 700, powerUpRecord, 20.0f);
        for (int id = 0; id < 3; ++id) {
            bodies[id].reset(new CGameObject(100 + id));
            bodies[id]->m_bodyRadius = 10.0f;
            auto* p = new MPPerksComponent(bodies[id].get());
            p->SetTemplate(&perks);
            p->Load(nullptr);
            bodies[id]->AddComponent(p);
            if (id > 0) {
                auto* remote = new RemotePlayerComponent(bodies[id].get());
                bodies[id]->AddComponent(remote);
                for (int w = 0; w < 2; ++w) {
                    RemotePlayerComponent::TWeapon weapon;
                    weapon.weaponType = id == 1 ? 2001 + w : 2550;
                    weapon.object = &models[id][w];
                    weapon.component = Hand(id, w, 0);
                    if (w == 1) {
                        weapon.second = &models[id][2];
                        weapon.secondComponent = Hand(id, w, 1);
                    }
                    weapon.fireSounds = {"a.wav", "b.wav"};
                    weapon.loopSound = "loop.wav";
                    remote->AddWeapon(weapon);
                }
            }
            mp.SetPlayerObject(id, bodies[id].get());
        }
        // Player 0 has a body that shots may home on.
        targetRecord.m_targetable = true;
        targetRecord.m_bodies.resize(1);
        targetRecord.m_bodies[0].m_radius = 5.0f;
        auto* target = new CTargetableComponent(bodies[0].get());
        bodies[0]->AddComponent(target);
        target->SetTemplate(&targetRecord);
        target->Load(nullptr);
        target->Init();
    }
    template <class C, class R>
    void Add(MpManager& mp, std::unique_ptr<CGameObject>& object, int id, const R& record, float x)
    {
        object.reset(new CGameObject(id));
        object->SetPosition(vantry::core::vector3df(x, 0.0f, 0.0f));
        auto* c = new C(object.get());
        c->SetManager(&mp);
        c->SetTemplate(&record);
        c->Load(nullptr);
        object->AddComponent(c);
        c->Init();
    }
    RemoteWeaponComponent* Hand(int id, int w, int hand)
    {
        std::unique_ptr<RemoteWeaponComponent>& c = hands[id][w][hand];
        c.reset(new RemoteWeaponComponent(nullptr));
        c->SetTemplate(&flash);
        c->Load(nullptr);
        c->SetMuzzleObject(&flashes[id][w][hand]);
        c->SetMaxRechargeAmo(30);
        c->SetInitialAmo(w == 0 ? -1 : 45);
        c->SetMaxAmo(w == 0 ? -1 : 90);
        c->Init();
        return c.get();
    }
    // One frame of the objects; the bodies move with the drawn positions.
    void Frame(MpManager& mp, const std::uint8_t* data, std::size_t size)
    {
        for (int id = 0; id < 3; ++id) {
            if (size > 0)
                bodies[id]->SetPosition(vantry::core::vector3df(float(data[id % size] % 100), 0.0f, 0.0f));
            for (IComponent* c : bodies[id]->GetComponents())
                c->Update(50);
        }
        for (auto* o : {&flags[0], &flags[1], &bases[0], &bases[1], &powerUp})
            for (IComponent* c : (*o)->GetComponents())
                c->Update(50);
        mp.MP_UpdateMpPowerUps();
        if (CLevel* running = CLevel::GetLevel())
            running->UpdatePools(50);
    }
    void Release(MpManager& mp)
    {
        for (int id = 0; id < 3; ++id)
            mp.SetPlayerObject(id, nullptr);
    }

    CComponentTargetable targetRecord;
    CComponentMPPerks perks;
    CComponentRemoteWeapon flash;
    CComponentFlag flagRecord[2];
    CComponentHomeBase baseRecord[2];
    CComponentMPPowerUp powerUpRecord;
    std::unique_ptr<CGameObject> flags[2], bases[2], powerUp, bodies[3];
    CGameObject models[3][3];
    CGameObject flashes[3][2][2];
    std::unique_ptr<RemoteWeaponComponent> hands[3][2][2];
};

} // namespace

OV_FUZZ_TARGET(fuzz_lan_handling)
{
    if (size == 0 || size > 65536)
        return 0;
    const bool host = (data[0] & 1) != 0;
    // Made first, so it outlives the manager and the objects linked to it.
    lanlevel::SRunningLevel running;
    MpManager mp;
    std::unique_ptr<CLanHandlingComms> comms(new CLanHandlingComms(&mp));
    if (host) {
        comms->StartServer_BT();
    } else {
        comms->StartClient_BT();
        comms->Connected(0);
    }
    comms->SetConnectionType((data[0] & 2) ? Comms::CONNECTION_ONLINE : Comms::CONNECTION_LOCAL);
    mp.AdoptComms(std::move(comms));
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = host ? 0 : 1;
    mp.m_gameDetails.gameMode = (data[0] >> 2) % 6;
    mp.MP_UpdateGameDetails();
    mp.GetLevelBox().Set(vantry::core::vector3df(-100, -10, -100), vantry::core::vector3df(100, 50, 100));
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    mp.MP_ModifyPlayerDetailsWithDevice("host", 0, 0, 1, 0, 0);
    mp.MP_ModifyPlayerDetailsWithDevice("one", host ? 1 : 101, 1, 2, 0, 0);
    mp.GetPlayer(0)->m_team = 1;
    mp.GetPlayer(1)->m_team = 2;
    SLanHandlingLevel level(mp);

    std::size_t at = 1;
    while (at + 2 <= size) {
        const int device = data[at] >> 3;
        std::size_t length = std::size_t(data[at + 1]) * 8 + (data[at] & 7);
        at += 2;
        if (length > size - at)
            length = size - at;
        if (length > 0 && mp.GetComms())
            mp.GetComms()->QueuePut(data + at, std::uint32_t(length), device);
        at += length;
        mp.MP_HandleIncomingMessages();
        if (!mp.GetComms())
            break;
        if (host)
            mp.MP_ServerSyncPlayers();
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id) {
            bool snap = false;
            mp.GetNextRenderPosition(id, snap);
        }
        level.Frame(mp, data + at - length, length);
    }
    mp.MP_SendCommandsMessage();
    mp.MP_ServerSendForwardedMessages();
    level.Release(mp);
    return 0;
}
