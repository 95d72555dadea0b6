// The alien boss against the level: a telekinesis throw from the controller's throwables to
// the flight (with a tentacle from the level pool), a throw without a tentacle, drones in
// their slots, and a seeded fight whose trace two runs repeat exactly.
#include "game/ai/CThrowMotionComponent.h"
#include "game/ai/CTentacleAIComponent.h"
#include "game/ai/IThrownObjectMotion.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CGmObjPool.h"
#include "platform/Rand.h"
#include "tests/game/ai/BossTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

using vantry::core::vector3df;

namespace {

// A thrown object that rises 100 units a frame to 200, is dragged in two frames and records
// what its thrower asked.
class CFakeThrowMotion : public CThrowMotionComponent
{
public:
    explicit CFakeThrowMotion(CGameObject* owner) : CThrowMotionComponent(owner) { SetElevateDist(200); }
    int GetThrowPhase() const override { return phase; }
    void StartElevate(CGameObject* by) override
    {
        phase = PHASE_RISING;
        risen = 0;
        thrower = by;
        log += "elevate ";
    }
    bool IsElevated() const override { return risen >= 200; }
    int GetElevateDist() const override { return CThrowMotionComponent::GetElevateDist(); }
    void StartDrag(const vector3df& point, float speed) override
    {
        phase = PHASE_DRAGGED;
        dragPoint = point;
        dragSpeed = speed;
        dragged = 0;
        log += "drag ";
    }
    bool IsDragEnded() const override { return dragged >= 2; }
    void StartMotion(CGameObject* at) override
    {
        phase = PHASE_FLYING;
        target = at;
        log += "throw ";
    }
    void AIUpdateObject(int) override
    {
        if (phase == PHASE_RISING)
            risen += 100;
        else if (phase == PHASE_DRAGGED)
            ++dragged;
    }
    int phase = PHASE_IDLE;
    int risen = 0;
    int dragged = 0;
    float dragSpeed = 0.0f;
    vector3df dragPoint{0, 0, 0};
    CGameObject* thrower = nullptr;
    CGameObject* target = nullptr;
    std::string log;
};

void BossKey(SBoss& s, int key, int argument = 0)
{
    const CStatesSetComponent::SGameEvent e{key, argument};
    s.boss->OnEvent(7, &e);
}

// The boss set to throw in an awake zone (a sleeping zone perceives nothing), and a crate 400
// units away in that zone with a recording throw motion. Start() starts the boss, offers it
// the crate and shows it the player; the boss leaves the zone with the scene.
struct SThrowScene
{
    explicit SThrowScene(SBoss& boss) : s(boss), motion(new CFakeThrowMotion(&crate))
    {
        zone.RegisterActive();
        s.object.m_zone = &zone;
        s.Sequence({Boss::ATTACK_THROW});
        crate.m_zone = &zone;
        crate.SetPosition(vector3df(0, 400, 0));
        crate.AddComponent(motion);
    }
    ~SThrowScene() { s.object.m_zone = nullptr; }
    void Start()
    {
        s.Init();
        s.ai.AddThrowableObject(&crate);
        s.Alert();
    }

    SBoss& s;
    CZone zone{1};
    CGameObject crate{77};
    CFakeThrowMotion* motion;
};

} // namespace

TEST(AlienBossFight, TelekinesisThrowFromTheThrowablesToTheFlight)
{
    SBoss s;
    SBossPools pools(s.level);
    SThrowScene scene(s);
    s.record.m_dragSpeed = 700;
    s.record.m_holdDistance = 150;
    scene.Start();
    CGameObject& crate = scene.crate;
    CFakeThrowMotion* motion = scene.motion;
    s.states->SetState(s.Idx(Boss::S_WAIT));

    // The attack takes the crate and turns the telekinesis wrist (no model: at once).
    s.object.Update(50);
    EXPECT_EQ(&crate, s.boss->GetThrowable());
    EXPECT_FALSE(s.ai.IsThrowableRegistered(&crate));
    EXPECT_TRUE(s.In(Boss::S_CHANGE_WEAPON));
    s.object.Update(50);
    EXPECT_TRUE(s.In(Boss::S_TK_START));
    // The throw key takes a tentacle and lifts the crate.
    BossKey(s, 2);
    ASSERT_NE(nullptr, s.boss->GetTentacle());
    EXPECT_EQ(1u, s.level.GetPoolForTemplateID(20)->Used());
    EXPECT_EQ(&s.object, motion->thrower);
    for (int i = 0; i < 6 && s.boss->GetTentacle() != nullptr; ++i)
        s.object.Update(50);
    EXPECT_EQ("elevate drag throw ", motion->log);
    // Dragged to 150 in front of the boss (facing the player, +x), raised by the rise distance.
    EXPECT_NEAR(150.0f, motion->dragPoint.X, 0.01f);
    EXPECT_NEAR(0.0f, motion->dragPoint.Y, 0.01f);
    EXPECT_EQ(200.0f, motion->dragPoint.Z);
    EXPECT_EQ(700.0f, motion->dragSpeed);
    EXPECT_EQ(s.player.get(), motion->target);
    EXPECT_TRUE(s.In(Boss::S_TK_STOP));
    EXPECT_EQ(nullptr, s.boss->GetThrowable());
    EXPECT_EQ(0u, s.level.GetPoolForTemplateID(20)->Used());
}

TEST(AlienBossFight, ADeathDuringAThrowTakesTheTentacleWithIt)
{
    SBoss s;
    SBossPools pools(s.level);
    SThrowScene scene(s);
    scene.Start();
    s.states->SetState(s.Idx(Boss::S_WAIT));
    s.object.Update(50);
    s.object.Update(50);
    BossKey(s, 2);
    ASSERT_NE(nullptr, s.boss->GetTentacle());
    ASSERT_EQ(1u, s.level.GetPoolForTemplateID(20)->Used());

    // Shot dead while the crate rises: the Death state, and the tentacle back in its pool
    // rather than left hanging from the corpse (the crate's own flight ends with its thrower).
    CDamage shot;
    shot.m_amount = 5000.0f;
    s.object.ReceiveDamage(shot, false);
    EXPECT_TRUE(s.In(Boss::S_DEATH));
    EXPECT_EQ(nullptr, s.boss->GetTentacle());
    EXPECT_EQ(nullptr, s.boss->GetThrowable());
    EXPECT_EQ(0u, s.level.GetPoolForTemplateID(20)->Used());
}

TEST(AlienBossFight, AThrowWithoutATentacleGivesTheObjectBack)
{
    SBoss s;  // no level pools
    SThrowScene scene(s);
    scene.Start();
    CGameObject& crate = scene.crate;
    ASSERT_TRUE(s.boss->CanDoThrowAttack());
    EXPECT_FALSE(s.ai.IsThrowableRegistered(&crate));
    // Asked again before the lift started, the boss keeps the same object.
    EXPECT_TRUE(s.boss->CanDoThrowAttack());
    s.boss->DoChangeWeapon(Boss::WEAPON_TELEKINESIS, Boss::S_TK_START);
    BossKey(s, 2);
    EXPECT_EQ(nullptr, s.boss->GetThrowable());
    EXPECT_TRUE(s.ai.IsThrowableRegistered(&crate));
    EXPECT_TRUE(s.In(Boss::S_TK_STOP));
}

TEST(AlienBossFight, DronesFillTheirSlotsFromTheLast)
{
    SBoss s;
    SBossPools pools(s.level);
    s.record.m_droneSlots = 2;
    s.record.m_droneTemplate = SBossPools::DRONE;
    s.record.m_droneHeightMin = 300;
    s.record.m_droneHeightMax = 100;
    s.object.SetPosition(vector3df(10, 20, 30));
    s.Init();
    s.states->SetState(s.Idx(Boss::S_DRONE_WAIT));
    platform::SRand(11);
    const int r1 = platform::Rand() % 100, r2 = platform::Rand() % 100;
    platform::SRand(11);
    BossKey(s, 17);
    BossKey(s, 17);
    ASSERT_NE(nullptr, s.boss->GetDrones()[1]);
    ASSERT_NE(nullptr, s.boss->GetDrones()[0]);
    EXPECT_EQ(Boss::DRONE_INSTANCE_ID + 1, s.boss->GetDrones()[1]->GetID());
    EXPECT_EQ(Boss::DRONE_INSTANCE_ID, s.boss->GetDrones()[0]->GetID());
    // Between the bounds, whatever their order: 100 + r x 0.01 x 200 above the boss.
    EXPECT_FLOAT_EQ(30.0f + 100.0f + float(r1) * 0.01f * 200.0f, s.boss->GetDrones()[1]->GetPosition().Z);
    EXPECT_FLOAT_EQ(30.0f + 100.0f + float(r2) * 0.01f * 200.0f, s.boss->GetDrones()[0]->GetPosition().Z);
    EXPECT_TRUE(s.In(Boss::S_DRONE_WAIT));
    // No slot left: the launch fails and the attack stops.
    BossKey(s, 17);
    EXPECT_TRUE(s.In(Boss::S_DRONE_STOP));
    EXPECT_EQ(2u, s.level.GetPoolForTemplateID(SBossPools::DRONE)->Used());
    // A dead drone frees its slot at the next update.
    s.boss->GetDrones()[0]->SetDead(true);
    s.object.Update(50);
    EXPECT_EQ(nullptr, s.boss->GetDrones()[0]);
    EXPECT_NE(nullptr, s.boss->GetDrones()[1]);
}

namespace {

// One seeded fight of 180 frames: the attack sequence runs, its attack states end after six
// frames (firing their key first), the player walks off and comes back, a scripted jump and
// a teleport happen. Returns the trace, one line per frame.
std::string BossFightTrace(int padding)
{
    std::vector<std::unique_ptr<char[]>> shift;
    for (int i = 0; i < padding; ++i)
        shift.emplace_back(new char[64 + 48 * i]);
    g_nRandomSeed = 5;
    platform::SRand(5);
    SBoss s;
    SBossPools pools(s.level);
    CZone zone(1);
    zone.RegisterActive();  // a sleeping zone perceives nothing
    s.object.m_zone = &zone;
    s.Sequence({Boss::ATTACK_MACHINE_GUN, Boss::ATTACK_DRONE, Boss::ATTACK_ROCKET, Boss::ATTACK_LASER,
                Boss::ATTACK_SHOCKWAVE});
    s.record.m_droneSlots = 1;
    s.record.m_droneTemplate = SBossPools::DRONE;
    s.record.m_droneHeightMin = 100;
    s.record.m_droneHeightMax = 400;
    s.record.m_attackInterval = 300;
    navfile::SNavMesh strip = navfile::SampleStrip(-1000.0f, 6000.0f, 14);
    navfile::BuildNavMesh(strip);
    std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(strip);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    std::unique_ptr<CNavMesh> mesh(new CNavMesh());
    if (!mesh->Create(&stream))
        return "no navigation mesh";
    zone.SetNavMesh(std::move(mesh));
    s.object.SetPosition(vector3df(0, 50, 0));
    s.player->SetPosition(vector3df(1500, 50, 0));
    s.Init();
    s.motion->SetSpeed(400.0f);
    s.player->m_zone = &zone;
    for (int id : {11, 12, 13})
        AddWayPoint(zone, id, vector3df(float(300 * id), float(-100 * id), 0));
    AddWayPoint(zone, 20, vector3df(-500, 500, 0));
    s.Alert();
    std::ostringstream trace;
    int inAttack = 0;
    for (int frame = 0; frame < 180; ++frame) {
        if (frame == 50)
            s.player->SetPosition(vector3df(5000, 50, 0));
        if (frame == 70)
            s.player->SetPosition(vector3df(1400, 50, 0));
        if (frame == 90) {
            s.boss->EnableAI(false);
            s.boss->SetRandomJUMPTO({11, 12, 13});
            BossKey(s, 5);
        }
        if (frame == 91)
            s.boss->OnEvent(15, nullptr);  // StartJump ends into Jump
        if (frame == 125) {
            s.boss->EnableAI(true);
            s.states->SetState(s.Idx(Boss::S_WAIT));
            s.boss->StartTeleportTo(20);
        }
        if (frame == 127)
            BossKey(s, 44);
        const int state = s.Slot0();
        const bool attacking = state == s.Idx(Boss::S_MG_START) || state == s.Idx(Boss::S_ROCKET_START) ||
                               state == s.Idx(Boss::S_LASER_START) || state == s.Idx(Boss::S_DRONE_START) ||
                               state == s.Idx(Boss::S_SHOCKWAVE);
        inAttack = attacking ? inAttack + 1 : 0;
        if (inAttack == 6) {
            if (state == s.Idx(Boss::S_DRONE_START))
                BossKey(s, 17);
            else if (state == s.Idx(Boss::S_LASER_START))
                BossKey(s, 25, 1);
            else if (state == s.Idx(Boss::S_SHOCKWAVE))
                BossKey(s, 15);
            else
                BossKey(s, 1);
            s.boss->OnEvent(15, nullptr);
            s.states->SetState(s.Idx(Boss::S_WAIT));
        }
        s.object.Update(50);
        const vector3df p = s.object.GetPosition();
        char line[256];
        std::snprintf(line, sizeof line, "%d s%d w%d i%d p%d b%d r%d j%.2f t%d %.2f %.2f %.2f d%d\n", frame, s.Slot0(),
                      s.boss->GetCurrentWeapon(), s.boss->GetAttackIndex(), s.boss->GetAttackPause(),
                      int(s.boss->IsBusy()), int(s.boss->IsTargetInRange()), double(s.boss->GetJumpHeight()),
                      s.boss->GetTeleportTimer(), double(p.X), double(p.Y), double(p.Z),
                      s.boss->GetDrones()[0] != nullptr ? s.boss->GetDrones()[0]->GetID() : -1);
        trace << line;
    }
    s.object.m_zone = nullptr;
    s.player->m_zone = nullptr;
    s.level.ResetPools();  // the drone joined the zone, which goes first
    return trace.str();
}

} // namespace

TEST(AlienBossFight, ASeededFightReplaysIdentically)
{
    const std::string a = BossFightTrace(0);
    const std::string b = BossFightTrace(7);
    EXPECT_EQ(a, b);
    // The fight went through its attacks, a drone, the jump and the teleport.
    for (int state : {Boss::S_MG_START, Boss::S_ROCKET_START, Boss::S_LASER_START, Boss::S_SHOCKWAVE, Boss::S_JUMP,
                      Boss::S_TELEPORT_END, Boss::S_FOLLOW_PLAYER}) {
        const std::string mark = " s" + std::to_string(state) + " ";  // the states are listed in their order
        EXPECT_NE(std::string::npos, a.find(mark)) << Boss::StateNames[state];
    }
    EXPECT_NE(std::string::npos, a.find(" d" + std::to_string(Boss::DRONE_INSTANCE_ID)));
}
