// The NPC body's rolls and cover steps: the side roll's angle and its landing on the mesh, the
// level-wide roll timer, the steps out of a tall cover and the ways back into it, the vault's
// 55 degree cone, the torso's pitch and yaw shares, and team-mates in the line of fire.
#include "game/ai/CAIController.h"
#include "game/ai/CCoverPoint.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/NPCTestSupport.h"
#include "tools/arenafile/lib/ArenaLoader.h"
#include "tools/navfile/lib/NavWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using vantry::core::vector3df;
using npctest::NPCState;
using npctest::SNPC;

namespace {

std::vector<CContainerState> RollStates()
{
    return {NPCState("Idle"),          NPCState("AttackIdle"),      NPCState("RollL", 24, 1),
            NPCState("RollR", 24, 2),  NPCState("PeekL", 26, 1),    NPCState("PeekR", 26, 2),
            NPCState("BackInL", 27, 1), NPCState("BackInR", 27, 2), NPCState("Vault", 22, 3)};
}

} // namespace

TEST(NPCRolls, SideRollAngleTurnsFartherForShortRolls)
{
    const struct
    {
        float length, distance, degrees;
    } cases[] = {
        {100.0f, 1000.0f, 84.26083f},  // arccos(0.1)
        {100.0f, 500.0f, 78.46304f},   // arccos(0.2)
        {100.0f, 250.1f, 66.43127f},   // just below 0.4 of the distance
        {100.0f, 250.0f, 90.0f},       // 0.4 of it: straight aside
        {100.0f, 200.0f, 90.0f},       // twice the roll: straight aside too
        {100.0f, 0.0f, 90.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.degrees, CNPCComponent::SideRollAngle(c.length, c.distance), 1e-3f)
            << c.length << " of " << c.distance;
}

TEST(NPCRolls, ASideRollLandsOnTheMeshAndHoldsEveryOtherRollFor500ms)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    auto target = MakeActor(1, 1500, 0, 0, 1);
    target->m_zone = zone.get();
    CNPCComponent::ResetGlobalRollTimers();
    SNPC s(RollStates(), vector3df(500, 0, 0), true);
    s.object.m_zone = zone.get();
    s.Init();
    s.npc->SetRollDistances(100.0f, 100.0f, 0.0f);
    s.npc->SetCurrentTarget(target.get());
    // To the right the strip ends at y 0: the roll would land 10 units away.
    EXPECT_FALSE(s.npc->CheckRightRoll());
    EXPECT_TRUE(s.npc->CheckLeftRoll());
    EXPECT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion());
    EXPECT_EQ(s.State("RollL"), s.npc->GetRollState());
    EXPECT_EQ(CNPCComponent::DIR_LEFT, s.npc->GetDirectionCode());
    EXPECT_EQ(500, CNPCComponent::GetGlobalRollTimer());

    // A second soldier waits until the shared timer has run out.
    SNPC other(RollStates(), vector3df(700, 0, 0), true);
    other.object.m_zone = zone.get();
    other.Init();
    other.npc->SetRollDistances(100.0f, 100.0f, 0.0f);
    other.npc->SetCurrentTarget(target.get());
    EXPECT_FALSE(other.npc->CheckLeftRoll());
    CNPCComponent::UpdateRollTimers(500);
    EXPECT_TRUE(other.npc->CheckLeftRoll());

    // The roll plays on slot 0 and ends standing, in the idle attack state.
    s.npc->Update(50);
    EXPECT_EQ(s.State("RollL"), s.Slot0());
    s.states->SetStateOnSlot(0, s.State("Idle"), 2, false);
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());

    // Refusals: no target of a team, no state, crouched.
    CNPCComponent::ResetGlobalRollTimers();
    target->m_team = 0;
    EXPECT_FALSE(other.npc->CheckLeftRoll());
    target->m_team = 1;
    SNPC bare({NPCState("Idle")}, vector3df(500, 0, 0), true);
    bare.object.m_zone = zone.get();
    bare.Init();
    bare.npc->SetRollDistances(100.0f, 100.0f, 0.0f);
    bare.npc->SetCurrentTarget(target.get());
    EXPECT_FALSE(bare.npc->CheckLeftRoll());
    CNPCComponent::ResetGlobalRollTimers();
}

TEST(NPCRolls, StepsOutOfATallCoverAndTheWayBackIn)
{
    CLevel level;
    CNPCComponent::ResetGlobalRollTimers();
    // A tall cover facing +y; the soldier stands on it.
    CGameObject wall(40);
    CCoverPoint cover(&wall);
    cover.m_direction = vector3df(0, 1, 0);
    struct SRow
    {
        const char* what;
        vector3df target;
        const char* outA;  // r > 49 (or any r when the target is in front)
        int codeA;
        const char* outB;  // r <= 49
        int codeB;
        bool front;
    };
    const SRow rows[] = {
        {"front, left", {-500, 500, 0}, "RollL", 1, "RollL", 1, true},
        {"front, right", {500, 500, 0}, "RollR", 1, "RollR", 1, true},
        {"behind, left", {-500, -500, 0}, "PeekL", 1, "RollR", 2, false},
        {"behind, right", {500, -500, 0}, "PeekR", 1, "RollL", 1, false},
    };
    // Back in, by the state stepped out with and the front flag.
    auto backFor = [](const std::string& out, bool front) -> std::string {
        if (out == "RollR")
            return front ? "RollR" : "RollL";
        if (out == "RollL")
            return front ? "RollL" : "RollR";
        return out == "PeekL" ? "BackInL" : "BackInR";
    };
    for (const SRow& row : rows) {
        bool sawA = false, sawB = false;
        for (unsigned seed = 1; seed < 40 && !(sawA && sawB); ++seed) {
            auto target = MakeActor(1, row.target.X, row.target.Y, row.target.Z, 1);
            SNPC s(RollStates(), vector3df(0, 0, 0), true);
            s.Init();
            s.npc->SetCurrentTarget(target.get());
            s.npc->ReserveCover(&cover);
            s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
            CNPCComponent::ResetGlobalRollTimers();
            g_nRandomSeed = seed;
            EXPECT_FALSE(s.npc->CanExitCoverForAttack(false)) << row.what;
            const int out = s.npc->GetCoverRollState();
            const bool isA = out == s.State(row.outA);
            ASSERT_TRUE(isA || out == s.State(row.outB)) << row.what;
            sawA |= isA;
            sawB |= !isA;
            EXPECT_EQ(isA ? row.codeA : row.codeB, s.npc->GetDirectionCode()) << row.what;
            EXPECT_EQ(row.front, s.npc->GetCoverRollFront()) << row.what;
            EXPECT_EQ(1, s.npc->GetPendingRollBack()) << row.what;
            EXPECT_EQ(&cover, s.npc->GetReservedCover()) << row.what;  // kept while out
            EXPECT_EQ(500, CNPCComponent::GetGlobalRollTimer()) << row.what;
            // The step out ends; the way back depends on how it went out.
            s.npc->StopMotion();
            s.npc->GoBackToReservedCover();
            const std::string back = backFor(isA ? row.outA : row.outB, row.front);
            EXPECT_EQ(s.State(back.c_str()), s.npc->GetRollState()) << row.what << " back " << back;
            EXPECT_EQ(-1, s.npc->GetCoverRollState()) << row.what;
            EXPECT_EQ(0, s.npc->GetPendingRollBack()) << row.what;
            s.npc->LeaveCurrentCover();
        }
        EXPECT_TRUE(sawA && (sawB || row.front)) << row.what;
    }
    // The shared roll timer, the in-cover minimum and a missing target hold the soldier in.
    auto target = MakeActor(1, -500, 500, 0, 1);
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.Init();
    s.npc->ReserveCover(&cover);
    s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
    EXPECT_FALSE(s.npc->CanExitCoverForAttack(false));
    s.npc->SetCurrentTarget(target.get());
    s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, 100);
    EXPECT_FALSE(s.npc->CanExitCoverForAttack(false));
    s.npc->SetTimer(CNPCComponent::T_IN_COVER_MIN, -1);
    CNPCComponent::SetGlobalRollTimer(0);
    EXPECT_FALSE(s.npc->CanExitCoverForAttack(false));
    EXPECT_EQ(-1, s.npc->GetCoverRollState());
    s.npc->LeaveCurrentCover();
    CNPCComponent::ResetGlobalRollTimers();
}

TEST(NPCRolls, VaultsOnlyOverAVaultableCoverTowardsTheTarget)
{
    CLevel level;
    CGameObject wall(40);
    CCoverPoint cover(&wall);
    cover.m_direction = vector3df(0, 1, 0);  // the target side is -y
    cover.m_flags = CCoverPoint::FLAG_VAULT;
    const struct
    {
        const char* what;
        float degreesFromBeyond;
        bool vaults;
    } cases[] = {{"straight beyond", 0.0f, true}, {"50 degrees aside", 50.0f, true}, {"60 degrees aside", 60.0f, false},
                 {"on the near side", 180.0f, false}};
    for (const auto& c : cases) {
        const float a = c.degreesFromBeyond * 0.017453292f;
        auto target = MakeActor(1, 1000.0f * std::sin(a), -1000.0f * std::cos(a), 0, 1);
        SNPC s(RollStates(), vector3df(0, 0, 0), true);
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->ReserveCover(&cover);
        EXPECT_EQ(c.vaults, s.npc->CheckJumpOverCover()) << c.what;
        if (c.vaults) {
            EXPECT_EQ(s.State("Vault"), s.npc->GetRollState()) << c.what;
            EXPECT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion()) << c.what;
        }
        s.npc->LeaveCurrentCover();
    }
    // A cover that may not be vaulted, and a soldier without the state.
    auto target = MakeActor(1, 0, -1000, 0, 1);
    cover.m_flags = CCoverPoint::FLAG_LOW;
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->ReserveCover(&cover);
    EXPECT_FALSE(s.npc->CheckJumpOverCover());
    s.npc->LeaveCurrentCover();
    cover.m_flags = CCoverPoint::FLAG_VAULT;
    SNPC bare({NPCState("Idle")}, vector3df(0, 0, 0), true);
    bare.Init();
    bare.npc->SetCurrentTarget(target.get());
    bare.npc->ReserveCover(&cover);
    EXPECT_FALSE(bare.npc->CheckJumpOverCover());
    bare.npc->LeaveCurrentCover();
}

TEST(NPCRolls, TorsoPitchAndYawShares)
{
    const vector3df own(0, 0, 0), eye(0, 0, 180), facing(0, 1, 0), right(1, 0, 0);
    const struct
    {
        const char* what;
        vector3df aim;
        float pitch, yaw;
    } cases[] = {
        {"straight above", {0, 0, 1000}, -90.0f, 30.0f},  // no horizontal direction: yaw held
        {"level ahead", {0, 1000, 180}, 0.0f, 0.0f},
        {"below ahead", {0, 180, 0}, 45.0f, 0.0f},
        {"behind", {0, -1000, 180}, 0.0f, 30.0f},
        {"behind to the left", {-1000, -1000, 180}, 0.0f, -30.0f},
        {"20 degrees right", {364, 1000, 180}, 0.0f, 20.0f},
    };
    for (const auto& c : cases) {
        const CNPCComponent::STorsoAngles a = CNPCComponent::ComputeTorsoAngles(eye, facing, right, own, c.aim);
        EXPECT_NEAR(c.pitch, a.pitch, 0.01f) << c.what;
        EXPECT_NEAR(c.yaw, a.yaw, 0.05f) << c.what;
    }
    // Above: 0.4 of the pitch on the spine, 0.2 on each bone above it.
    const CNPCComponent::STorsoAngles up = CNPCComponent::ComputeTorsoAngles(eye, facing, right, own, vector3df(0, 0, 1000));
    EXPECT_NEAR(-36.0f, 0.4f * up.pitch, 1e-3f);
    EXPECT_NEAR(-18.0f, 0.2f * up.pitch, 1e-3f);

    // A standing tactical soldier asks for the turn every frame and measures it.
    CLevel level;
    auto target = MakeActor(1, 0, -1000, 0, 1);
    target->m_bodyHeight = 180.0f;
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    s.npc->Update(50);
    EXPECT_TRUE(s.npc->IsTorsoRequested());
    EXPECT_NEAR(30.0f, std::fabs(s.npc->GetLastTorsoAngles().yaw), 1e-3f);
}

TEST(NPCRolls, ATeamMateInTheWayBlocksTheLineOfFire)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    auto target = MakeActor(1, 0, 1000, 0, 1);
    target->m_bodyHeight = 180.0f;
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.Init();
    ai->RegisterEnemy(&s.object);
    EXPECT_TRUE(s.npc->HasLineOfFireWithTargetFrom(target.get(), vector3df(0, 0, 0), 0, false));
    auto mate = MakeActor(21, 0, 500, 0, 2, 40.0f);
    mate->m_bodyHeight = 180.0f;
    ai->RegisterEnemy(mate.get());
    EXPECT_FALSE(s.npc->HasLineOfFireWithTargetFrom(target.get(), vector3df(0, 0, 0), 0, false));
    // Beside the line, or of another team, it is no obstacle.
    mate->SetPosition(vector3df(200, 500, 0));
    EXPECT_TRUE(s.npc->HasLineOfFireWithTargetFrom(target.get(), vector3df(0, 0, 0), 0, false));
    mate->SetPosition(vector3df(0, 500, 0));
    mate->m_team = 3;
    EXPECT_TRUE(s.npc->HasLineOfFireWithTargetFrom(target.get(), vector3df(0, 0, 0), 0, false));
    ai->UnregisterEnemy(mate.get());
    ai->UnregisterEnemy(&s.object);
}

TEST(NPCRolls, CoverComesFromTheZonesOwnList)
{
    CLevel level;
    CZone zone(1);
    CGameObject crate(40);
    CCoverPoint point(&crate);
    CCoverPoint* cover = &point;
    cover->m_position = vector3df(800, 1000, 0);
    zone.GetCoverObjects().push_back(cover);
    auto target = MakeActor(1, 0, 2000, 0, 1);
    SNPC s(RollStates(), vector3df(0, 0, 0), true);
    s.object.m_zone = &zone;
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    // Nearer the target and well off the line of fire: an advancing cover, taken.
    EXPECT_TRUE(s.npc->ChooseCover(false, nullptr));
    EXPECT_EQ(cover, s.npc->GetReservedCover());
    EXPECT_EQ(&s.object, cover->m_reserver);
    s.npc->LeaveCurrentCover();
    EXPECT_EQ(nullptr, cover->m_reserver);
}

TEST(NPCRolls, ALevelLoadClearsTheRollTimerTheLastLevelLeftRunning)
{
    // A roll in the last level's final frames: its 500 ms would hold back this level's first.
    CNPCComponent::SetGlobalRollTimer(500);
    const arenafile::SArena arena = arenafile::WriteArena();
    GlobalEventManager bus;
    auto player = MakeActor(1, 0, 0, 0, 1);
    arenafile::SLoadedArena loaded = arenafile::LoadArena(arena, player.get());
    ASSERT_NE(nullptr, loaded.level);
    EXPECT_LT(CNPCComponent::GetGlobalRollTimer(), 0);
}
