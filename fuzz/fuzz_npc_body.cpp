// Soldiers whose states set, awareness, motion, body, configuration and brain records come
// from the input, on a floor with cover points, then 300 frames of script keys, animation
// keys, the brain's requests, moves, deaths, checkpoint bytes and re-inits from the input.
// Traps when the AI's grenade marker names a grenade that no living soldier holds.
// Layout: fuzz/NPCFuzz.h.
#include "fuzz/AIComponentFuzz.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/NPCFuzz.h"
#include "game/ai/CAIComponent.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CCoverPoint.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using vantry::core::vector3df;

namespace {

// Handed out by address from NPCFuzzCovers, because the cover source is a plain function that
// carries no data of its own. Its pointers belong to the target's local covers, so each run
// refills it at the start and empties it before those covers go away.
std::vector<CCoverPoint*> g_npcFuzzCovers;

// The zone is ignored, so whichever zone is asked about gets the same four covers.
std::vector<CCoverPoint*>* NPCFuzzCovers(CZone*)
{
    return &g_npcFuzzCovers;
}

// The object is owned here; the two raw pointers come from AIFuzzAdd and are good only as long as
// that object lives.
struct SNPCFuzzSoldier
{
    std::unique_ptr<CGameObject> object;
    CNPCComponent* npc = nullptr;
    CMotionComponent* motion = nullptr;
};

} // namespace

OV_FUZZ_TARGET(fuzz_npc_body)
{
    using namespace ov::fuzz;
    // The soldier count takes the first byte, so an empty input has nothing to run.
    if (size < 1)
        return 0;
    // The stream reads from this copy, which therefore has to outlive it. Everything below reads
    // through the one stream, so the order of the reads is the input format.
    std::vector<std::uint8_t> copy(data, data + size);
    CMemoryStream s(copy.data(), static_cast<unsigned int>(copy.size()), false);
    // The seed and the roll timers outlive a run; resetting both lets an input repeat the same way
    // whatever ran before it.
    g_nRandomSeed = 1;
    CNPCComponent::ResetGlobalRollTimers();

    GlobalEventManager bus;
    CLevel level;
    CAIController* ai = level.GetAIController();
    std::unique_ptr<CGameObject> player(new CGameObject(1));
    player->m_team = 1;
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());
    CZone zone(1);

    CGameObject crate(90);
    crate.m_zone = &zone;
    std::vector<std::unique_ptr<CCoverPoint>> covers;
    for (int i = 0; i < 4; ++i) {
        covers.emplace_back(new CCoverPoint(&crate));
        // The covers stand at x 0, 200, 400 and 600 on the line y = 400, with flags 0 to 3, while
        // the soldiers start on y = 900.
        covers.back()->m_position = vector3df(float(i) * 200.0f, 400.0f, 0.0f);
        covers.back()->m_flags = i & 3;
    }
    g_npcFuzzCovers.clear();
    for (auto& c : covers)
        g_npcFuzzCovers.push_back(c.get());
    CNPCComponent::SetCoverSource(&NPCFuzzCovers);

    // The added 1 keeps the count between 1 and NPC_FUZZ_MAX_SOLDIERS. The list is never empty,
    // which the remainder by soldiers.size() in the frame loop depends on.
    const int count = int(std::uint8_t(s.ReadChar())) % NPC_FUZZ_MAX_SOLDIERS + 1;
    std::vector<SNPCFuzzSoldier> soldiers(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        SNPCFuzzSoldier& n = soldiers[std::size_t(i)];
        n.object.reset(new CGameObject(100 + i));
        CGameObject& o = *n.object;
        o.SetPosition(vector3df(float(i) * 150.0f, 900.0f, 0.0f));
        o.m_bodyHeight = 180.0f;
        o.m_bodyRadius = 30.0f;
        o.m_zone = &zone;
        // The components are added in a fixed order, with the brain's configuration read between
        // the brain and the AI component; moving a line changes what the input bytes mean.
        AIFuzzAdd<CStatesSetComponent>(o, s);
        AIFuzzAdd<CAwarenessComponent>(o, s);
        n.motion = AIFuzzAdd<CMotionComponent>(o, s);
        n.npc = AIFuzzAdd<CNPCComponent>(o, s);
        n.npc->LoadConfig(&s);
        AIFuzzAdd<CAIComponent>(o, s);
        // Init runs once the whole set of components is on the object; activation and registration
        // with the controller follow it.
        o.Init(nullptr);
        o.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
        ai->RegisterEnemy(&o);
    }

    // Errors are looked at only between frames, so the frame in which the input runs out still
    // finishes its updates and its check.
    for (int frame = 0; frame < NPC_FUZZ_FRAMES && !s.HasError(); ++frame) {
        // Going through an unsigned byte keeps the remainder from being negative: 0xFF read as -1
        // would give -1.
        const int op = int(std::uint8_t(s.ReadChar())) % NPC_OP_COUNT;
        SNPCFuzzSoldier& n = soldiers[std::size_t(std::uint8_t(s.ReadChar())) % soldiers.size()];
        switch (op) {
        case NPC_OP_SCRIPT_KEY: {
            IC_Event_Script_Event key;
            key.name = NPC_FUZZ_KEYS[std::uint8_t(s.ReadChar()) % NPC_FUZZ_KEY_COUNT];
            const int values = std::uint8_t(s.ReadChar()) % 8;
            for (int v = 0; v < values; ++v) {
                SScriptEventValue value;
                value.kind = SScriptEventValue::EKind(std::uint8_t(s.ReadChar()) % 3);
                value.number = s.ReadInt();
                value.text = value.kind == SScriptEventValue::Text ? "Idle" : nullptr;
                key.values.push_back(value);
            }
            n.object->OnEvent(CGameObject::EVENT_SCRIPT, &key);
            break;
        }
        case NPC_OP_ANIM_KEY: {
            CStatesSetComponent::SGameEvent e;
            e.code = s.ReadInt();
            e.value = s.ReadInt();
            n.npc->OnEvent(7, &e);
            break;
        }
        case NPC_OP_ATTACK:
            // ChooseAttack is asked only if CanAttack agrees; a refusal from either one stops the
            // attack.
            if (n.npc->CanAttack(true) && n.npc->ChooseAttack())
                n.npc->Attack();
            else
                n.npc->StopAttack();
            break;
        case NPC_OP_HIDE:
            n.npc->HideFromThreats();
            n.npc->NeedReposition();
            n.npc->TryToAchiveGoal();
            break;
        case NPC_OP_MOVE: {
            // Declarators in one declaration are evaluated in order, so x, y and z take their
            // bytes in that order. Reads placed directly among the constructor's arguments would
            // have no fixed order.
            const float x = AIFuzzValue(s), y = AIFuzzValue(s), z = AIFuzzValue(s);
            n.motion->SetSpeed(float(std::uint8_t(s.ReadChar())) * 4.0f);
            n.motion->StartFreeMove(vector3df(x, y, z));
            break;
        }
        case NPC_OP_KILL:
            n.object->SetDead(true);
            n.object->OnEvent(CGameObject::EVENT_DIED, nullptr);
            break;
        case NPC_OP_CHECKPOINT: {
            const int length = std::uint8_t(s.ReadChar()) % 4;
            // The spare byte keeps the block non-empty when length is 0; the stream is still told
            // only the real length, 0 to 3.
            std::vector<std::uint8_t> block(static_cast<std::size_t>(length) + 1, 0);
            for (int b = 0; b < length; ++b)
                block[std::size_t(b)] = std::uint8_t(s.ReadChar());
            CMemoryStream checkpoint(block.data(), static_cast<unsigned int>(length), false);
            n.npc->SaveLoad(&checkpoint);
            break;
        }
        case NPC_OP_REINIT:
            n.npc->ReInit();
            break;
        case NPC_OP_TARGET: {
            const std::size_t pick = std::uint8_t(s.ReadChar());
            // With three soldiers, picks 0 to 2 name a soldier, possibly the one acting, and 3 to
            // 255 name the player.
            CGameObject* target = pick < soldiers.size() ? soldiers[pick].object.get() : player.get();
            n.npc->SetCurrentTarget(target);
            break;
        }
        default:
            break;
        }
        ai->Update(50);
        CNPCComponent::UpdateRollTimers(50);
        for (SNPCFuzzSoldier& each : soldiers)
            each.object->Update(50);
        bus.UpdateEvents(50);
        if (ai->IsGrenadeActive()) {
            // A dead soldier doesn't count as a holder, so a marker that outlasts its holder's
            // death traps at the end of the same frame.
            bool held = false;
            for (SNPCFuzzSoldier& each : soldiers)
                held = held || (!each.object->IsDead() && ai->IsGrenadeActive(each.npc->GetPreparedGrenade()));
            if (!held)
                __builtin_trap();
        }
    }
    // The source is unhooked before the local covers and their crate are destroyed.
    CNPCComponent::SetCoverSource(nullptr);
    g_npcFuzzCovers.clear();
    return 0;
}
