// The player's vehicle modes built from records read from random bytes (bike, bike
// configuration, mounted gun, mech) beside a car the car mode drives, then up to 60 frames in
// the walled sample room (with the level's interfaces) that the input scripts: switches between
// the modes, scripted bike curves and roads, hits, fire edges
// and sideways input; last, the rest of the input as the bike's and the player's checkpoint
// blocks. It traps when two modes run at once or the bike's engine leaves its gears or rpm band.
#include "fuzz/FuzzTarget.h"
#include "fuzz/PlayerModesFuzz.h"
#include "game/collision/CCollisionComponent.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CCollisionManagerCar.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPlayerBikeComponent.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/player/PlayerModeSwitches.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "tests/support/CarRecord.h"
#include "tools/navfile/lib/NavWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using vantry::core::vector3df;

// The room and a road of four waypoints (ids 11 to 14) along +y, made once.
CLevel* PlayerFuzzRoom()
{
    // Both are static, so the room is built by the first input and shared by later ones. Whatever
    // a run hangs on the level has to be taken off again before the run returns.
    static CLevel* level = nullptr;
    static std::unique_ptr<CGameObject> roomObject;
    if (level != nullptr)
        return level;
    level = new CLevel();
    const std::vector<std::uint8_t> bytes = navfile::WriteCollisionRecord(navfile::SampleRoom(true));
    roomObject = std::make_unique<CGameObject>(1);
    auto* component = new CCollisionComponent(roomObject.get());
    roomObject->AddComponent(component);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    component->Load(&stream);
    component->Init();
    CWayPointObject* previous = nullptr;
    for (int i = 0; i < 4; ++i) {
        // The waypoints stand at x = 600 and y = 100, 300, 500 and 700, each linked to the next
        // through m_next. The bike road action picks among their ids.
        auto* w = new CWayPointObject(nullptr);
        w->m_id = 11 + i;
        w->m_position[0] = 600.0f;
        w->m_position[1] = 100.0f + 200.0f * static_cast<float>(i);
        level->GetZonesManager()->AddWayPoint(w);
        if (previous != nullptr)
            previous->m_next = w;
        previous = w;
    }
    // The level's interfaces: the vehicles switch them as they come and go.
    level->CreateInterface();
    return level;
}

// Both vehicle weapons use this record. It has two fire modes, of which only the first is
// continuous, and neither names a projectile.
CComponentWeapon PlayerFuzzWeapon()
{
    CComponentWeapon r;
    r.m_name = "vehicle gun";
    r.m_clipSize = 50;
    r.m_maxAmmo = -1;
    r.m_maxRange = 5000;
    r.m_pelletCount = 1;
    r.m_damageFactor = 1.0f;
    r.m_fireModes.resize(2);
    for (CContainerMultiFire& m : r.m_fireModes)
        m.m_projectileId = -1;
    r.m_fireModes[0].m_continuous = true;
    return r;
}

// The record is passed on by address and has to be set before Load and Init. Callers keep it in
// SPlayerFuzzRecords, which outlives the armed objects.
CWeaponComponent* PlayerFuzzArm(CGameObject& object, const CComponentWeapon& record)
{
    auto* weapon = new CWeaponComponent(&object);
    weapon->SetTemplate(&record);
    object.AddComponent(weapon);
    weapon->Load(nullptr);
    weapon->Init();
    return weapon;
}

// The components are given the addresses of these records. The target declares this struct before
// the player and the other objects, so it is destroyed after them.
struct SPlayerFuzzRecords
{
    CComponentPlayerBikeComponent bike;
    CComponentPlayerBikeConfig config;
    CComponentPlayerMachineGunComponent gun;
    CComponentPlayerMechComponent mech;
    CComponentPlayerComponent onFoot;
    CComponentPlayerControl tuning;
    CComponentWeapon weapon = PlayerFuzzWeapon();
};

// Counts the enabled ones among walking, bike, gun, mech and car; a mode the player lacks is
// skipped. The target traps above 1, while 0 is accepted.
int PlayerFuzzEnabledModes(CGameObject& player)
{
    int n = 0;
    for (int type : {PlayerComponent::TYPE, CPlayerBikeComponent::TYPE, CPlayerMachineGunComponent::TYPE,
                     CPlayerMechComponent::TYPE, CPlayerCarComponent::TYPE})
        if (IComponent* c = player.GetComponent(type))
            n += c->IsEnabled() ? 1 : 0;
    return n;
}

} // namespace

OV_FUZZ_TARGET(fuzz_player_modes)
{
    CLevel* level = PlayerFuzzRoom();
    CMemoryStream stream(data, static_cast<unsigned int>(size), false);
    SPlayerFuzzRecords r;
    // The records are read in this order, and the first one that fails ends the input. That
    // happens before the shared level is given a player, so there is nothing to undo.
    if (!r.bike.Load(&stream) || !r.config.Load(&stream) || !r.gun.Load(&stream) || !r.mech.Load(&stream) ||
        stream.HasError())
        return 0;
    // The walking record and the shared tuning are fixed here rather than read, so the input
    // shapes only the vehicles.
    r.onFoot.m_gravity = 9.8f;
    r.onFoot.m_jumpHeight = 1.0f;
    r.onFoot.m_maxSafeFall = 300.0f;
    r.tuning.m_lookSensitivityY = 60;

    CGameObject player(1, 15);
    CGameObject mechObject(400);
    CGameObject gunObject(300);
    CGameObject configObject(301);
    // The level outlives this local player, so the pointer is cleared again before the target
    // returns.
    level->SetPlayer(&player);
    player.m_bodyRadius = 30.0f;
    player.m_bodyHeight = 160.0f;
    // This puts the player on the road's line, between the waypoints at y = 100 and y = 300.
    player.SetPosition(vector3df(600, 150, 20));
    auto* health = new CHealthComponent(&player);
    player.AddComponent(health);
    health->SetMaxHealth(100.0f);
    health->SetHealth(100.0f);
    player.AddComponent(new CPlayerBaseComponent(&player));
    auto* onFoot = new PlayerComponent(&player);
    player.AddComponent(onFoot);
    // As with the vehicle modes below, the record and the tuning are set before Init.
    onFoot->SetRecord(&r.onFoot);
    onFoot->SetTuning(&r.tuning);
    onFoot->Init();
    auto* bike = new CPlayerBikeComponent(&player);
    player.AddComponent(bike);
    bike->SetLevelHasBike(true);
    bike->SetRecord(&r.bike);
    bike->Init();
    auto* gun = new CPlayerMachineGunComponent(&player);
    player.AddComponent(gun);
    gun->SetRecord(&r.gun);
    gun->SetTuning(&r.tuning);
    gun->Init();
    auto* mech = new CPlayerMechComponent(&player);
    player.AddComponent(mech);
    mech->SetRecord(&r.mech);
    mech->SetTuning(&r.tuning);
    mech->Init();
    mechObject.m_bodyRadius = 40.0f;
    mechObject.m_bodyHeight = 120.0f;
    PlayerFuzzArm(mechObject, r.weapon);
    gunObject.AddComponent(new playerfuzz::CFuzzGunBody(&gunObject));
    PlayerFuzzArm(gunObject, r.weapon);
    // A car on the room's floor that the car mode drives.
    CCollisionManagerCar::GetOrCreateInstance()->SetCollisionWorld(level->GetCollisionManager());
    const CComponentCarPhysics carRecord = MakeCarRecord();
    CGameObject carObject(500);
    carObject.m_position = vector3df(300, 400, 10);
    // This component sits on the car's own object, so the loop over the player's components
    // doesn't reach it and each frame updates it separately.
    auto* carPhysics = new CCarPhysicsComponent(&carObject);
    carObject.AddComponent(carPhysics);
    carPhysics->LoadFromRecord(&carRecord);
    carPhysics->Init();
    auto* car = new CPlayerCarComponent(&player);
    player.AddComponent(car);
    car->SetTuning(&r.tuning);
    car->Init();
    car->SetCar(&carObject);
    // The configuration lives on an object of its own, so a switch to the bike can be given it or
    // null.
    auto* config = new CPlayerBikeConfig(&configObject);
    configObject.AddComponent(config);
    config->SetTemplate(&r.config);
    config->Load(nullptr);

    for (int frame = 0; frame < 60; ++frame) {
        // The first byte is kept unsigned for its bit fields; the second is signed, -128 to 127,
        // so it can steer both ways.
        const int b0 = stream.ReadChar() & 0xFF;
        const int b1 = static_cast<signed char>(stream.ReadChar());
        // 0xFF ends the script early and leaves the remaining bytes for the checkpoint blocks. Its
        // partner byte has already been read by then, so the blocks start after the pair.
        if (stream.HasError() || b0 == 0xFF)
            break;
        // The low three bits choose the action, bits 3 to 5 the fire inputs and the top two the
        // frame time. For example 0x4B mounts the gun (3), presses and holds fire (8) and runs 50
        // ms (index 1).
        switch (b0 & 7) {
        case 1: PlayerModes::SwitchToPlayerBike(&player, (b1 & 1) != 0 ? &configObject : nullptr); break;
        case 2: PlayerModes::SwitchToMech(&player, &mechObject); break;
        case 3: PlayerModes::SwitchToMachineGun(&player, &gunObject); break;
        case 4:
            // Half of these leave the vehicle, the other half take the car.
            if ((b1 & 1) != 0)
                onFoot->SwitchToMode(car);
            else
                onFoot->SwitchToMode(onFoot);
            break;
        // The target's y runs from -412 to 608. The direction isn't of unit length, but its y of 1
        // keeps it from being zero.
        case 5: bike->StartMoveTo(vector3df(600, 100.0f + 4.0f * static_cast<float>(b1), 0),
                                  vector3df(static_cast<float>(b1), 1, 0), "ride");
            break;
        // Masking gives 0 to 3 for negative bytes too, so the id is one of the road's 11 to 14.
        case 6: PlayerModes::SetBikeRoad(&player, 11 + (b1 & 3)); break;
        case 7: {
            CDamage hit;
            // A hit carries 0 to 63 against a starting health of 100, so it takes several to add
            // up to it.
            hit.m_amount = static_cast<float>(b1 & 0x3F);
            player.ReceiveDamage(hit, false);
            break;
        }
        default: break;
        }
        // All four vehicle modes get the same input whether enabled or not, so a mode switched on
        // in this frame already has it. Walking gets none.
        for (CPlayerControl* control : {static_cast<CPlayerControl*>(bike), static_cast<CPlayerControl*>(gun),
                                        static_cast<CPlayerControl*>(mech), static_cast<CPlayerControl*>(car)}) {
            control->m_firePressed = (b0 & 8) != 0;
            control->m_fireHeld = (b0 & 8) != 0;
            // Release has its own bit, so it can arrive together with a press or without one.
            control->m_fireReleased = (b0 & 16) != 0;
            control->m_fire2Pressed = (b0 & 32) != 0;
            control->m_moveX = static_cast<float>(b1);
            // The exclusive-or makes the two axes differ: b1 = 0 gives 0 and 85.
            control->m_moveY = static_cast<float>(b1 ^ 0x55);
            control->m_yawRate = control->m_yawRateTarget = static_cast<float>(b1) * 0.05f;
        }
        // The last entry is a frame in which no time passes.
        static const int FrameMs[] = {20, 50, 80, 0};
        const int ms = FrameMs[(b0 >> 6) & 3];
        // Whether a component is enabled is asked just before its own update, so a switch made by
        // an earlier component counts within the same frame.
        for (IComponent* c : player.GetComponents())
            if (c->IsEnabled())
                c->Update(ms);
        carPhysics->Update(ms);
        if (PlayerFuzzEnabledModes(player) > 1)
            std::abort();
        // The engine is checked even while the bike is not the current mode. Gears 0 to 4 are
        // accepted, and rpm from 0 to TOP_RPM inclusive.
        const SBikeEngine& e = bike->m_engine;
        if (e.gear < 0 || e.gear > 4 || e.rpm < 0 || e.rpm > CPlayerBikeComponent::TOP_RPM)
            std::abort();
    }
    const std::size_t at = stream.m_position;
    if (at < size) {
        // Both blocks start at the same byte, so the bike and the player each read the same
        // remainder from its beginning.
        CMemoryStream bikeBlock(data + at, static_cast<unsigned int>(size - at), false);
        bike->SaveLoad(&bikeBlock);
        CMemoryStream playerBlock(data + at, static_cast<unsigned int>(size - at), false);
        onFoot->SaveLoad(&playerBlock);
        // One more update lets the restored state act before the modes are counted again.
        for (IComponent* c : player.GetComponents())
            if (c->IsEnabled())
                c->Update(50);
        if (PlayerFuzzEnabledModes(player) > 1)
            std::abort();
    }
    // The modes let go of the objects before these go away.
    onFoot->SwitchToMode(onFoot);
    // Walking has already taken over by now, so these pointers are cleared while no vehicle is
    // being driven.
    car->SetCar(nullptr);
    gun->SetMachineGun(nullptr);
    mech->SetMech(nullptr);
    level->SetPlayer(nullptr);
    return 0;
}
