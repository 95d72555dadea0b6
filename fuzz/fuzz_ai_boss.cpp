// The alien boss and the alien commander built from records in the input (states set,
// awareness, motion, health, brain) with level pools whose tentacle carries the input's
// tentacle record, beside a crate either may throw; then 300 frames of animation keys, state
// ends, object events, script orders (invulnerable phases, states by name, walks, jumps,
// teleports, the AI switch, the commander's actions and cloak), hits, checkpoint bytes, player
// moves and waypoints from the input. Traps when a drone slot holds a drone twice, the crate
// is lost (neither listed, held, thrown nor gone off with its dead thrower), the tentacle
// holds more parts than the segment pool handed out, or the boss's position stops being
// finite. Layout: fuzz/AIBossFuzz.h.
#include "engine/scene/CEmptySceneNode.h"
#include "fuzz/AIBossFuzz.h"
#include "fuzz/AIComponentFuzz.h"
#include "fuzz/FuzzTarget.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAlienCommanderAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CTentacleAIComponent.h"
#include "game/ai/CThrowMotionComponent.h"
#include "game/ai/IThrownObjectMotion.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/LevelRecords.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "platform/Rand.h"
#include "tools/golfile/lib/GolWriter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using vantry::core::vector3df;

namespace {

// The crate's flight: rises, is dragged and flies in a few frames. As the real motion, a crate
// rising, dragged or flying when its thrower dies goes off (the thrower forgets it).
class CBossFuzzThrowMotion : public CThrowMotionComponent
{
public:
    explicit CBossFuzzThrowMotion(CGameObject* owner) : CThrowMotionComponent(owner) { SetElevateDist(100); }
    int GetThrowPhase() const override { return phase; }
    // Starts a new throw: the step count begins again and the thrower is remembered, since Update
    // needs it to notice a death.
    void StartElevate(CGameObject* by) override { phase = PHASE_RISING, step = 0, thrower = by; }
    // The rise ends on the second AIUpdateObject call after StartElevate; StartDrag zeroes the
    // count again, so the drag lasts two calls as well.
    bool IsElevated() const override { return step >= 2; }
    int GetElevateDist() const override { return CThrowMotionComponent::GetElevateDist(); }
    void StartDrag(const vector3df&, float) override { phase = PHASE_DRAGGED, step = 0; }
    bool IsDragEnded() const override { return step >= 2; }
    // Nothing in this class ends the flight except the thrower's death; otherwise the crate keeps
    // this phase until the throwable operation sets it back to idle.
    void StartMotion(CGameObject*) override { phase = PHASE_FLYING; }
    void AIUpdateObject(int) override { ++step; }
    // An idle crate is skipped, so a dead former thrower doesn't destroy a crate that has been
    // listed again. The thrower is a plain pointer, so it must outlive the crate; the target
    // declares both throwers before it.
    void Update(int) override
    {
        if ((phase == PHASE_RISING || phase == PHASE_DRAGGED || phase == PHASE_FLYING) && thrower != nullptr &&
            thrower->IsDead())
            phase = PHASE_DESTROYED;
    }
    int phase = PHASE_IDLE;
    int step = 0;
    CGameObject* thrower = nullptr;
};

// Kept at namespace scope because the source function gets only a zone and has nowhere else to
// find the list. It therefore outlives a run and has to be cleared by hand.
std::vector<CAlienBossAIComponent::TJumpPoint> g_bossFuzzJumpPoints;

// Ignores the zone and returns the same address each time, so waypoints added during the frames
// are seen by the next caller.
std::vector<CAlienBossAIComponent::TJumpPoint>* BossFuzzJumpPoints(CZone*)
{
    return &g_bossFuzzJumpPoints;
}

// Builds a root with two named joints, "base" at the origin and "tip" 100 below it on Y. The root
// isn't dropped here, so its reference passes to the caller.
vantry::scene::ISceneNode* BossFuzzSegmentModel()
{
    auto* root = new vantry::scene::CEmptySceneNode(1);
    for (int i = 0; i < 2; ++i) {
        auto* joint = new vantry::scene::CEmptySceneNode(2 + i);
        joint->setName(i == 0 ? "base" : "tip");
        joint->setPosition(vector3df(0.0f, i == 0 ? 0.0f : -100.0f, 0.0f));
        root->addChild(joint);
        // Gives up the creator's reference once the root has the joint as a child, which leaves
        // the parent to keep it.
        joint->drop();
    }
    return root;
}

bool BossFuzzFinite(const vector3df& p)
{
    return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}

} // namespace

// The input is read in one fixed order: the boss's records, the tentacle record, the commander's
// records and configuration, then the frames. Adding, removing or moving a read shifts the meaning
// of every byte after it, so saved inputs would play out differently.
OV_FUZZ_TARGET(fuzz_ai_boss)
{
    using namespace ov::fuzz;
    if (size < 1)
        return 0;
    // The stream reads from this copy, which is declared first so that it outlives the stream.
    std::vector<std::uint8_t> copy(data, data + size);
    CMemoryStream s(copy.data(), static_cast<unsigned int>(copy.size()), false);
    // Both random sources start from fixed seeds, so the same input replays the same fight and a
    // trap can be reproduced.
    g_nRandomSeed = 1;
    platform::SRand(1);

    GlobalEventManager bus;
    CLevel level;
    CAIController* ai = level.GetAIController();
    std::unique_ptr<CGameObject> player(new CGameObject(1));
    player->m_team = 1;
    player->m_bodyHeight = 180.0f;
    player->SetPosition(vector3df(1500.0f, 0.0f, 0.0f));
    level.SetPlayer(player.get());
    CZone zone(1);
    zone.RegisterActive();

    CGameObject boss(500, 38001);
    boss.m_bodyHeight = 300.0f;
    boss.m_zone = &zone;
    // Each of these calls takes its record from s, so their order is the order of the records in
    // the input.
    AIFuzzAdd<CStatesSetComponent>(boss, s);
    AIFuzzAdd<CAwarenessComponent>(boss, s);
    AIFuzzAdd<CMotionComponent>(boss, s);
    AIFuzzAdd<CHealthComponent>(boss, s);
    CAlienBossAIComponent* brain = AIFuzzAdd<CAlienBossAIComponent>(boss, s);

    // Pools: the tentacle with the input's record, its segments (with joints) and root, the
    // drone the boss record names, and the teleport effect.
    auto tentacleRecord = std::make_shared<CComponentTentacleAI>();
    // Read after the boss's records and before the commander's; the library below is then written
    // around it.
    tentacleRecord->Load(&s);
    const CComponentAlienBossAI* record = brain->GetRecord();
    // Accepts ids from 101 to 999999 and falls back to 700 for the rest, or when the brain has no
    // record: 50 becomes 700, 1234 stays. The lower bound keeps the drone clear of templates 20,
    // 21 and 22.
    const int drone = record != nullptr && record->m_droneTemplate > 100 && record->m_droneTemplate < 1000000
                          ? record->m_droneTemplate
                          : 700;
    // The object manager is given a pointer into these bytes, so they are declared before it and
    // must not change while it lives.
    const std::vector<unsigned char> library =
        golfile::WriteLibrary({{20, "tentacle", {}, {{0, true, nullptr}, {54, true, tentacleRecord}}},
                               {21, "segment", {}, {{0, true, nullptr}}},
                               {22, "root", {}, {{0, true, nullptr}}},
                               {drone, "drone", {}, {{0, true, nullptr}}},
                               {2059, "effect", {}, {{0, true, nullptr}}}});
    CGameObjectManager manager(library.data(), static_cast<unsigned int>(library.size()), nullptr);
    CComponentLevelPool pools;
    // The segment entry's 4 matches the number of segments the loop below tries to take out and
    // fit with a model.
    pools.m_pools = {{20, -1, 1, 0}, {21, -1, 4, 0}, {22, -1, 1, 0}, {drone, -1, 2, 0}, {2059, -1, 1, 0}};
    level.Create(&pools, &manager);
    for (int id : {20, 21, 22, drone, 2059})
        level.RequestElementById(id);
    level.InitPools(0, level.GetPoolsCount());
    {
        // Every segment is held until all are out. Giving each back at once could let the pool
        // hand out the same one again and leave others without the joints.
        std::vector<CGameObject*> segments;
        while (segments.size() < 4) {
            CGameObject* segment = level.GetElementById(21);
            // The pool may run dry before four are out; the segments already taken are still
            // fitted and given back.
            if (segment == nullptr)
                break;
            segment->SetSceneNode(BossFuzzSegmentModel());
            segments.push_back(segment);
        }
        for (CGameObject* segment : segments)
            segment->ReqInvalidate();
    }

    CGameObject commanderObject(600);
    commanderObject.m_bodyHeight = 200.0f;
    commanderObject.SetPosition(vector3df(-600.0f, 300.0f, 0.0f));
    AIFuzzAdd<CStatesSetComponent>(commanderObject, s);
    AIFuzzAdd<CAwarenessComponent>(commanderObject, s);
    AIFuzzAdd<CMotionComponent>(commanderObject, s);
    AIFuzzAdd<CHealthComponent>(commanderObject, s);
    CAlienCommanderAIComponent* commander = AIFuzzAdd<CAlienCommanderAIComponent>(commanderObject, s);
    // Reads on from the same stream, directly after the commander's component records.
    commander->LoadConfig(&s);

    CGameObject crate(77);
    crate.m_zone = &zone;
    crate.SetPosition(vector3df(0.0f, 400.0f, 0.0f));
    // A plain pointer is kept because the loop below drives this motion itself and reads its
    // phase.
    auto* flight = new CBossFuzzThrowMotion(&crate);
    crate.AddComponent(flight);
    // Listed from the start, so the check that the crate is known holds on the first frame, before
    // anyone has picked it up.
    ai->AddThrowableObject(&crate);

    g_bossFuzzJumpPoints.clear();
    // Installed before the boss is initialised, so the list is in place for whatever Init or a
    // later frame asks of it.
    CAlienBossAIComponent::SetJumpPointSource(&BossFuzzJumpPoints);
    boss.Init(&zone);
    boss.m_zone = &zone;
    ai->RegisterEnemy(&boss);
    commanderObject.Init(&zone);
    ai->RegisterEnemy(&commanderObject);

    // The stream is tested only between frames, so the frame whose reads run off the end still
    // finishes its updates and checks.
    for (int frame = 0; frame < BOSS_FUZZ_FRAMES && !s.HasError(); ++frame) {
        // One byte chooses who acts: below 128 it is an operation for the boss, from 128 up one
        // for the commander. The unsigned cast keeps bytes above 127 from turning negative.
        const int byte = std::uint8_t(s.ReadChar());
        // -1 matches no case of the boss's switch, so a commander's frame passes straight through
        // to the updates.
        const int op = byte < 128 ? byte % BOSS_OP_COUNT : -1;
        if (byte >= 128) {
            switch ((byte - 128) % COMMANDER_OP_COUNT) {
            case COMMANDER_OP_ANIM_KEY: {
                CStatesSetComponent::SGameEvent e;
                e.code = s.ReadInt();
                e.value = s.ReadInt();
                commander->OnEvent(7, &e);
                break;
            }
            case COMMANDER_OP_STATE_END: commander->OnEvent(15, nullptr); break;
            case COMMANDER_OP_EVENT: {
                static const int Events[] = {4, 9, 11, 12, 18, 21, 22};
                // The 7 is the length of the table and must follow it. A byte of 10 gives index 3,
                // event 12, which goes through ReceiveDamage; only 9 and 11 carry the damage as
                // their argument.
                const int event = Events[std::uint8_t(s.ReadChar()) % 7];
                CDamage damage;
                damage.m_amount = 30.0f;
                if (event == 12)
                    commanderObject.ReceiveDamage(damage, true);
                else
                    commanderObject.OnEvent(event, event == 9 || event == 11 ? &damage : nullptr);
                break;
            }
            case COMMANDER_OP_ACTION: {
                IC_Event_Script_Event key;
                key.name = COMMANDER_FUZZ_KEYS[std::uint8_t(s.ReadChar()) % COMMANDER_FUZZ_KEY_COUNT];
                // Gives 0 to 3 values, so a script key with no values is tried too.
                const int values = std::uint8_t(s.ReadChar()) % 4;
                for (int v = 0; v < values; ++v) {
                    SScriptEventValue value;
                    value.number = s.ReadInt();
                    key.values.push_back(value);
                }
                commanderObject.OnEvent(CGameObject::EVENT_SCRIPT, &key);
                break;
            }
            case COMMANDER_OP_DECIDE:
                // CheckNext is called directly here, so the test keeps a dead commander from being
                // asked for its next action.
                if (!commanderObject.IsDead())
                    commander->CheckNext();
                break;
            case COMMANDER_OP_CLOAK:
                if ((s.ReadChar() & 1) != 0)
                    commander->ChangeToInvisible();
                else
                    commander->ChangeToVisible();
                break;
            case COMMANDER_OP_CHECKPOINT: {
                const int length = std::uint8_t(s.ReadChar()) % 3;
                // One byte more than needed, so data() points at real storage even for length 0.
                // The stream is told only the true length, and a block of 0 to 2 bytes may end
                // before the reader expects.
                std::vector<std::uint8_t> block(static_cast<std::size_t>(length) + 1, 0);
                for (int b = 0; b < length; ++b)
                    block[std::size_t(b)] = std::uint8_t(s.ReadChar());
                CMemoryStream checkpoint(block.data(), static_cast<unsigned int>(length), false);
                commander->SaveLoad(&checkpoint);
                break;
            }
            default: break;
            }
        }
        switch (op) {
        case BOSS_OP_ANIM_KEY: {
            CStatesSetComponent::SGameEvent e;
            e.code = s.ReadInt();
            e.value = s.ReadInt();
            brain->OnEvent(7, &e);
            break;
        }
        case BOSS_OP_STATE_END: brain->OnEvent(15, nullptr); break;
        case BOSS_OP_EVENT: {
            static const int Events[] = {4, 9, 10, 11, 12, 13, 18};
            const int event = Events[std::uint8_t(s.ReadChar()) % 7];
            // Keeps the amount its constructor gives, where the commander's events set 30.
            CDamage damage;
            // Death comes through the health, as in the game: the boss is dead when its brain
            // hears of it, and its immunity and invulnerable phases are kept.
            if (event == 12)
                boss.ReceiveDamage(damage, true);
            else
                brain->OnEvent(event, event == 9 || event == 11 ? &damage : nullptr);
            break;
        }
        case BOSS_OP_INVULNERABLE: {
            // Read in its own statement because C++ doesn't fix the order in which call arguments
            // are evaluated; two reads inside the call could swap between compilers.
            const int phase = s.ReadInt();
            brain->SetInvulnerable(phase, (s.ReadChar() & 1) != 0);
            break;
        }
        case BOSS_OP_HIT: {
            CDamage damage;
            damage.m_amount = 10.0f;
            damage.m_weaponId = s.ReadInt();
            boss.ReceiveDamage(damage, false);
            break;
        }
        case BOSS_OP_SET_STATE: {
            // Bytes below S_COUNT name a real state; the others send a name that isn't meant to
            // match, to exercise the lookup's failure.
            const int pick = std::uint8_t(s.ReadChar());
            brain->SetStateByString(pick < CAlienBossAIComponent::S_COUNT ? CAlienBossAIComponent::StateNames[pick]
                                                                          : "NoSuchState");
            break;
        }
        case BOSS_OP_GOTO: brain->SetGOTO(s.ReadInt()); break;
        case BOSS_OP_JUMP_TO: {
            // Holds 0 to 7 ids, so an empty choice is among the cases.
            std::vector<int> ids(std::uint8_t(s.ReadChar()) % 8);
            for (int& id : ids)
                id = s.ReadInt();
            brain->SetRandomJUMPTO(ids);
            break;
        }
        case BOSS_OP_TELEPORT: brain->StartTeleportTo(s.ReadInt()); break;
        case BOSS_OP_ENABLE_AI: brain->EnableAI((s.ReadChar() & 1) != 0); break;
        case BOSS_OP_MOVE_PLAYER: {
            // Separate declarators are evaluated from left to right, so x, y and z take their
            // bytes in that order; reading them inside the vector's constructor call wouldn't
            // ensure it.
            const float x = AIFuzzValue(s), y = AIFuzzValue(s), z = AIFuzzValue(s);
            player->SetPosition(vector3df(x, y, z));
            break;
        }
        case BOSS_OP_WAYPOINT: {
            const int id = s.ReadInt();
            // Read before the limit is tested, so a refused waypoint uses the same bytes as an
            // accepted one and the following frames stay aligned.
            const float x = AIFuzzValue(s), y = AIFuzzValue(s), z = AIFuzzValue(s);
            if (g_bossFuzzJumpPoints.size() >= std::size_t(BOSS_FUZZ_MAX_WAYPOINTS))
                break;
            auto* wp = new CWayPointObject(&zone);
            wp->m_id = id;
            wp->m_position[0] = x;
            wp->m_position[1] = y;
            wp->m_position[2] = z;
            zone.AddWayPoint(wp);
            // The zone and the jump point list now share this pointer, so the list must be emptied
            // before the zone goes.
            g_bossFuzzJumpPoints.push_back({wp, 0.0f});
            break;
        }
        case BOSS_OP_THROWABLE:
            // Lists the crate again only when nobody holds it and it isn't listed already, as
            // after a flight or the thrower's death. Listing a held crate would offer it to a
            // second thrower.
            if (brain->GetThrowable() != &crate && commander->GetHeldObject() != &crate &&
                !ai->IsThrowableRegistered(&crate)) {
                // Set to idle before it is offered again; the old step count and thrower can stay,
                // since StartElevate replaces both.
                flight->phase = IThrownObjectMotion::PHASE_IDLE;
                ai->AddThrowableObject(&crate);
            }
            break;
        case BOSS_OP_NEXT_ATTACK: brain->CheckNextAction(); break;
        default: break;
        }
        ai->Update(50);
        boss.Update(50);
        commanderObject.Update(50);
        // Fetched after the boss's update, which may have changed the tentacle, and fetched again
        // for the check below because the pools are updated in between.
        if (CGameObject* tentacle = brain->GetTentacle())
            tentacle->Update(50);
        level.UpdatePools(50);
        bus.UpdateEvents(50);

        const auto& drones = brain->GetDrones();
        // Compares each pair of slots once. Empty slots don't count, so two null entries are no
        // duplicate.
        for (std::size_t i = 0; i < drones.size(); ++i)
            for (std::size_t j = i + 1; j < drones.size(); ++j)
                if (drones[i] != nullptr && drones[i] == drones[j])
                    __builtin_trap();
        // Must run before the check below: if the thrower died in this frame, this turns the crate
        // to destroyed, and without it a crate nobody holds any longer would trap.
        flight->Update(50);
        // Rising and dragged aren't accepted by themselves: in those phases the boss or the
        // commander must still report the crate, or it must still be listed.
        const bool crateKnown = ai->IsThrowableRegistered(&crate) || brain->GetThrowable() == &crate ||
                                commander->GetHeldObject() == &crate ||
                                flight->phase == IThrownObjectMotion::PHASE_FLYING ||
                                flight->phase == IThrownObjectMotion::PHASE_DESTROYED;
        if (!crateKnown)
            __builtin_trap();
        if (CGameObject* tentacle = brain->GetTentacle()) {
            // 54 is the component type under which the library stores the tentacle record.
            const auto* arm = dynamic_cast<const CTentacleAIComponent*>(tentacle->GetComponent(54));
            // Each part needs a segment taken from pool 21, so three parts with two segments in
            // use trap, while equal numbers pass.
            if (arm != nullptr && arm->GetParts().size() > level.GetPoolForTemplateID(21)->Used())
                __builtin_trap();
        }
        if (!BossFuzzFinite(boss.GetPosition()))
            __builtin_trap();
    }
    // Pooled drones joined the zone, which goes before the level's pools.
    level.ResetPools();
    // The source is set through a static call and would outlast this run, so it is removed again.
    CAlienBossAIComponent::SetJumpPointSource(nullptr);
    g_bossFuzzJumpPoints.clear();
    return 0;
}
