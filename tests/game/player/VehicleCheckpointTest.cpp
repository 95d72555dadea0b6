// The player's checkpoint block with the vehicle modes: saved on the bike, in a mech or at a
// mounted gun, the block puts the player back into that mode (the mech and the gun found by
// their instance ids in the level's rooms); a block cut short changes no mode. A switch leaves
// whichever mode ran before, so one mode at most is enabled.
#include "game/app/CMemoryStream.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CPlayerBikeComponent.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/PlayerModeSwitches.h"
#include "game/player/PlayerVehicleSeams.h"
#include "game/script/CLuaScriptManager.h"
#include "game/weapons/CWeaponComponent.h"
#include "tests/game/objects/ByteFixture.h"
#include "tests/game/player/ModeRoomSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using vantry::core::vector3df;

namespace {

// Puts a player into bike, mech and mounted-gun modes by three routes, and checks which mode ends
// up enabled: a direct switch, a restored checkpoint block, and the start of a level whose spawn
// point names a vehicle. SVehicleRoom builds the shared scene, with the mech and the gun listed in
// a room so that they can be found by instance id. The gun needs a body to aim, which this class
// supplies as two plain angles without a scene node. Tests return the player to the on-foot mode,
// room.pc, before the vehicles go away.
class SCheckpointGunBody : public IComponent, public IMountedGunBody
{
public:
    explicit SCheckpointGunBody(CGameObject* owner) : IComponent(CPlayerMachineGunComponent::GUN_AI_TYPE, owner) {}
    float& BodyYaw() override { return yaw; }
    float& BodyPitch() override { return pitch; }
    void RotateBodyYaw(float d) override { yaw += d; }
    void RotateBodyPitch(float d) override { pitch += d; }
    void ReservedBy(CGameObject*) override {}
    void Deactivate() override {}
    vantry::scene::ISceneNode* GetBodyNode() const override { return nullptr; }
    float yaw = 0.0f;
    float pitch = 0.0f;
};

CComponentWeapon CheckpointWeapon()
{
    // The fire mode list is sized to one before entry 0 is written, since indexing an empty vector
    // is undefined. The mech and the gun share this one record.
    CComponentWeapon r;
    r.m_name = "vehicle gun";
    r.m_clipSize = 10;
    r.m_maxAmmo = -1;
    r.m_maxRange = 5000;
    r.m_pelletCount = 1;
    r.m_fireModes.resize(1);
    r.m_fireModes[0].m_projectileId = -1;
    return r;
}

// The player with all three vehicle modes; a mech (id 400) and a gun (id 300) in room 5.
struct SVehicleRoom : SModeRoom
{
    SVehicleRoom() : weaponRecord(CheckpointWeapon()), mechObject(400), gunObject(300)
    {
        // The level's zones manager takes ownership of the room; zone is a plain pointer kept for
        // adding objects and spawn points.
        zone = world.level.GetZonesManager()->AddZone(std::make_unique<CZone>(5));
        for (CGameObject* o : {&mechObject, &gunObject}) {
            auto* weapon = new CWeaponComponent(o);
            weapon->SetTemplate(&weaponRecord);
            o->AddComponent(weapon);
            weapon->Load(nullptr);
            weapon->Init();
            // Listing the object in the room is what lets a checkpoint or a spawn point find it
            // from its id alone.
            zone->m_objects.push_back(o);
        }
        mechObject.m_bodyRadius = 40.0f;
        mechObject.m_bodyHeight = 120.0f;
        gunObject.AddComponent(new SCheckpointGunBody(&gunObject));
        gunObject.SetPosition(vector3df(700, 600, 20));
        bike = new CPlayerBikeComponent(&player);
        player.AddComponent(bike);
        // The bike flag and the record are set before Init, and the mech and gun modes likewise
        // get their records first.
        bike->SetLevelHasBike(true);
        bike->SetRecord(&bikeRecord);
        bike->Init();
        mech = new CPlayerMechComponent(&player);
        player.AddComponent(mech);
        mech->SetRecord(&mechRecord);
        mech->Init();
        gun = new CPlayerMachineGunComponent(&player);
        player.AddComponent(gun);
        gun->SetRecord(&gunRecord);
        gun->Init();
        player.SetPosition(vector3df(500, 400, 0));
    }
    ~SVehicleRoom()
    {
        // The player leaves its vehicle first, then the modes drop their pointers to the mech and
        // the gun. Both objects are members of this struct and are destroyed before the level in
        // the base, so the room's list must be emptied here or it would keep dangling pointers.
        pc->SwitchToMode(pc);
        gun->SetMachineGun(nullptr);
        mech->SetMech(nullptr);
        zone->m_objects.clear();
    }
    // Counts the on-foot mode as well, so a player without a vehicle gives 1, and 0 or 2 means
    // that a switch went wrong. The result does not tell which mode is on, so tests check that
    // separately.
    int EnabledModes() const
    {
        int n = 0;
        for (const IComponent* c : {static_cast<const IComponent*>(pc), static_cast<const IComponent*>(bike),
                                    static_cast<const IComponent*>(mech), static_cast<const IComponent*>(gun)})
            n += c->IsEnabled() ? 1 : 0;
        return n;
    }

    CComponentWeapon weaponRecord;
    CComponentPlayerBikeComponent bikeRecord;
    CComponentPlayerMechComponent mechRecord;
    CComponentPlayerMachineGunComponent gunRecord;
    CGameObject mechObject;
    CGameObject gunObject;
    CZone* zone = nullptr;
    CPlayerBikeComponent* bike = nullptr;
    CPlayerMechComponent* mech = nullptr;
    CPlayerMachineGunComponent* gun = nullptr;
};

} // namespace

TEST(VehicleCheckpoint, TheBlockPutsThePlayerBackIntoItsVehicle)
{
    enum EMode { BIKE, MECH, GUN };
    for (EMode m : {BIKE, MECH, GUN}) {
        SVehicleRoom room;
        IComponent* mode = nullptr;
        switch (m) {
        case BIKE: ASSERT_TRUE(PlayerModes::SwitchToPlayerBike(&room.player, nullptr)); mode = room.bike; break;
        case MECH: ASSERT_TRUE(PlayerModes::SwitchToMech(&room.player, &room.mechObject)); mode = room.mech; break;
        case GUN: ASSERT_TRUE(PlayerModes::SwitchToMachineGun(&room.player, &room.gunObject)); mode = room.gun; break;
        }
        ASSERT_TRUE(mode->IsEnabled()) << m;
        ASSERT_EQ(1, room.EnabledModes()) << m;
        CMemoryStream out(512);
        room.pc->SaveSave(&out);
        ASSERT_FALSE(out.HasError());
        // Copied out of the stream so that the same bytes can be read back several times, whole
        // and cut short.
        const std::vector<unsigned char> block(out.m_buffer, out.m_buffer + out.m_size);
        // The tail: vehicle id, on bike, in mech, mech id.
        const unsigned char* tail = block.data() + block.size() - 10;
        // The ids are big-endian: 300 is 00 00 01 2C (256 + 44) and 400 is 00 00 01 90 (256 +
        // 144). An unused id is -1, four bytes of FF. The two flags sit between the ids, at
        // offsets 4 and 5.
        const int vehicle = (tail[0] << 24) | (tail[1] << 16) | (tail[2] << 8) | tail[3];
        EXPECT_EQ(m == GUN ? 300 : -1, vehicle) << m;
        EXPECT_EQ(m == BIKE ? 1 : 0, tail[4]) << m;
        EXPECT_EQ(m == MECH ? 1 : 0, tail[5]) << m;
        EXPECT_EQ(m == MECH ? 400 : -1, (tail[6] << 24) | (tail[7] << 16) | (tail[8] << 8) | tail[9]) << m;

        // Back on foot with both vehicle pointers cleared, so the load below has to find the mech
        // or the gun by its id and cannot lean on a pointer left from the first switch.
        room.pc->SwitchToMode(room.pc);
        room.mech->SetMech(nullptr);
        room.gun->SetMachineGun(nullptr);
        ASSERT_FALSE(mode->IsEnabled());
        // Cut anywhere in the vehicle part: no mode changes.
        for (std::size_t cut : {block.size() - 1, block.size() - 6, block.size() - 9}) {
            // Of the ten tail bytes the cuts leave nine, four and one. With four, the gun's id is
            // complete but the flags are missing, and still no switch may happen: the whole tail
            // has to be read before a mode is chosen.
            CMemoryStream in(block.data(), static_cast<unsigned int>(cut), false);
            room.pc->SaveLoad(&in);
            EXPECT_TRUE(room.pc->IsEnabled()) << m << " " << cut;
            EXPECT_FALSE(mode->IsEnabled()) << m << " " << cut;
        }
        CMemoryStream in(block.data(), static_cast<unsigned int>(block.size()), false);
        room.pc->SaveLoad(&in);
        EXPECT_TRUE(mode->IsEnabled()) << m;
        EXPECT_EQ(1, room.EnabledModes()) << m;
        if (m == MECH) {
            EXPECT_EQ(&room.mechObject, room.mech->GetMech());
        }
        if (m == GUN) {
            EXPECT_EQ(&room.gunObject, room.gun->GetMachineGun());
            // The fixture placed the player at (500, 400, 0), so this position comes from the gun.
            EXPECT_EQ(vector3df(700, 600, 20), room.player.GetPosition()); // at the gun
        }
    }
}

TEST(VehicleCheckpoint, SwitchingBetweenVehiclesLeavesOneModeEnabled)
{
    SVehicleRoom room;
    ASSERT_TRUE(PlayerModes::SwitchToPlayerBike(&room.player, nullptr));
    ASSERT_TRUE(PlayerModes::SwitchToMech(&room.player, &room.mechObject));
    EXPECT_FALSE(room.bike->IsEnabled());
    EXPECT_EQ(1, room.EnabledModes());
    ASSERT_TRUE(PlayerModes::SwitchToMachineGun(&room.player, &room.gunObject));
    EXPECT_FALSE(room.mech->IsEnabled());
    // Leaving the mech disables the mech object too, not just the player's mech mode.
    EXPECT_FALSE(room.mechObject.IsEnabled());
    EXPECT_EQ(1, room.EnabledModes());
    room.pc->SwitchToMode(room.pc);
    EXPECT_TRUE(room.pc->IsEnabled());
    EXPECT_EQ(1, room.EnabledModes());
    EXPECT_EQ(nullptr, room.player.m_parentObject);
    // No such vehicle: nothing changes.
    EXPECT_FALSE(PlayerModes::SwitchToMech(&room.player, nullptr));
    EXPECT_FALSE(PlayerModes::SetBikeRoad(&room.player, 999));
    EXPECT_TRUE(room.pc->IsEnabled());
}

namespace {

// A level start point (id 40, in room 5) naming a car, a mounted gun, a bike and a mech by
// instance id (-1 for none), at (100, 200, 0) facing 90 degrees.
std::unique_ptr<CSpawnPointObject> VehicleStartPoint(int gun, int bike, int mech, bool start = true,
                                                     const char* script = "")
{
    // The fields must be written in the order Create reads them, as the stream carries no names.
    // The three vehicle arguments keep their order: gun, bike, mech.
    SBytes b;
    b.i32(40).f32(100).f32(200).f32(0).f32(0).f32(0).f32(90).f32(1).f32(1).f32(1).b8(true);
    b.b8(start).b8(false).b8(true).str(script); // level start, flag, enabled, its script
    b.i32(-1).i32(0).i32(gun).i32(bike).i32(mech).i32(0);
    auto point = std::make_unique<CSpawnPointObject>();
    CMemoryStream in(b.m_bytes.data(), static_cast<unsigned int>(b.size()), false);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(point->Create(&in));
    return point;
}

} // namespace

TEST(VehicleCheckpoint, TheLevelStartPointPutsThePlayerIntoTheVehicleItNames)
{
    struct SCase { int gun, bike, mech; int expected; };
    // 0 on foot, 1 bike, 2 mech, 3 gun: the gun first, then the bike, then the mech.
    static const SCase cases[] = {
        {-1, -1, 400, 2}, {300, -1, 400, 3}, {-1, 999, -1, 1}, {-1, -1, 401, 0}, {-1, -1, -1, 0},
    };
    // {300, -1, 400} names both a gun and a mech, and the gun wins. Id 401 belongs to no object in
    // the room, so the player stays on foot.
    for (const SCase& c : cases) {
        SVehicleRoom room;
        CGameObject bikeObject(999);
        room.zone->m_objects.push_back(&bikeObject);
        std::unique_ptr<CSpawnPointObject> point = VehicleStartPoint(c.gun, c.bike, c.mech);
        room.zone->AddSpawnPoint(point.get());
        // The start point is chosen before Init, which reads it to place the player.
        room.world.level.SetCurrentSpawnPointId(40);
        // The level's own start: the player is initialised (placed on the point) and put into
        // the vehicle the point names.
        room.world.level.Init();
        // The array order matches the codes in expected, so index i is enabled exactly when i
        // equals c.expected.
        const IComponent* modes[] = {room.pc, room.bike, room.mech, room.gun};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(i == c.expected, modes[i]->IsEnabled()) << c.gun << " " << c.bike << " " << c.mech << " " << i;
        if (c.expected == 2) {
            EXPECT_EQ(&room.mechObject, room.mech->GetMech());
            EXPECT_EQ(vector3df(100, 200, 0), room.mechObject.GetPosition());
        }
        if (c.expected == 3) {
            // The gun stood at (700, 600, 20); the start moves it to the point and turns it to the
            // point's 90 degrees, so the vehicle comes to the player's start and not the reverse.
            EXPECT_EQ(vector3df(100, 200, 0), room.gunObject.GetPosition());
            EXPECT_NEAR(90.0f, room.gunObject.GetRotation().Z, 1e-4f);
        }
        if (c.expected == 1) {
            // The bike object named by the point is disabled once the player is riding.
            EXPECT_FALSE(bikeObject.IsEnabled());
        }
        room.pc->SwitchToMode(room.pc);
        // bikeObject is a local that dies before room, so it leaves the room's list here. It was
        // pushed last, which makes pop_back remove the right entry.
        room.zone->m_objects.pop_back();
        room.world.level.SetCurrentSpawnPointId(-1);
    }
}

TEST(VehicleCheckpoint, TheLevelsStartRunsThePlayersSpawnPointScriptWhateverThePoint)
{
    for (bool start : {true, false}) {
        SVehicleRoom room;  // its level runs the scripts
        // The 40 in Obj40_Default is the point's id. Loading the script sets greeted to 0 and each
        // call of the function adds 1.
        std::unique_ptr<CSpawnPointObject> point = VehicleStartPoint(
            -1, -1, -1, start, "greeted = 0 function Obj40_Default() greeted = greeted + 1 end function Greeted() return greeted end");
        room.zone->AddSpawnPoint(point.get());
        room.world.level.SetCurrentSpawnPointId(40);
        room.world.level.Init();
        // A result of 1 means the script ran exactly once: 0 would be a missed call and 2 a
        // repeated one. It must hold with the level start flag off as well.
        EXPECT_EQ(1, CLuaScriptManager::Singleton->CallFunction("Greeted", 0, nullptr)) << start;
        room.world.level.SetCurrentSpawnPointId(-1);
    }
}
