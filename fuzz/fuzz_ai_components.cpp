// AI components built from records in the input, then 300 frames of a running fight: script
// keys with random values of every kind, hurts, moves, deaths, shots, jumps, squad
// objectives and door checkpoint blocks from the input, beside a spawn manager whose waves come
// from the input, with the controller, squads and every component updating.
// Layout: fuzz/AIFuzz.h.
#include "fuzz/AIComponentFuzz.h"
#include "fuzz/AIFuzz.h"
#include "fuzz/FuzzTarget.h"
#include "game/ai/CAIComponent.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CDoorAIComponent.h"
#include "game/ai/CGroupComponent.h"
#include "game/ai/CJumpComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/ai/CNPCWeaponComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using vantry::core::vector3df;

namespace {

// One fighter with shortcuts to the components that the operations drive. Only object owns
// anything; the other pointers lead into it and are valid as long as it lives.
struct SAIFuzzNPC
{
    std::unique_ptr<CGameObject> object;
    CAIComponent* brain = nullptr;
    CMotionComponent* motion = nullptr;
    CNPCWeaponComponent* weapon = nullptr;
    CJumpComponent* jump = nullptr;
};

} // namespace

// Input order is a count, six records for each fighter, the spawn manager's record, the door's
// record, then the frames. Reordering any AIFuzzAdd call changes what saved inputs mean.
OV_FUZZ_TARGET(fuzz_ai_components)
{
    using namespace ov::fuzz;
    if (size < 1)
        return 0;
    std::vector<std::uint8_t> copy(data, data + size);
    CMemoryStream s(copy.data(), static_cast<unsigned int>(copy.size()), false);
    // A fixed seed makes a run depend on the input alone, so a failure can be repeated.
    g_nRandomSeed = 1;

    GlobalEventManager bus;
    CLevel level;
    CAIController* ai = level.GetAIController();
    std::unique_ptr<CGameObject> player(new CGameObject(1));
    player->m_team = 1;
    level.SetPlayer(player.get());
    // Made before the fighters are set up; the objective operation looks this group up by the same
    // id 0.
    ai->CreateGroup(0, true, true);

    // Adding 1 gives 1 to AI_FUZZ_MAX_NPCS fighters. There must be at least one, since npcs[0] is
    // used below and the picks take a remainder by npcs.size().
    const int count = int(std::uint8_t(s.ReadChar())) % AI_FUZZ_MAX_NPCS + 1;
    std::vector<SAIFuzzNPC> npcs(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        SAIFuzzNPC& n = npcs[std::size_t(i)];
        n.object.reset(new CGameObject(100 + i));
        CGameObject& o = *n.object;
        // Teams alternate: fighters 0 and 2 are on team 2, fighter 1 on team 3, and the player
        // alone is on team 1, so fighters can be enemies of each other.
        o.m_team = 2 + i % 2;
        o.SetPosition(vector3df(float(i) * 150.0f, 300.0f, 0.0f));
        AIFuzzAdd<CAwarenessComponent>(o, s);
        n.motion = AIFuzzAdd<CMotionComponent>(o, s);
        // Takes nothing from the input, unlike the components around it.
        o.AddComponent(new CNPCComponent(&o));
        n.brain = AIFuzzAdd<CAIComponent>(o, s);
        n.weapon = AIFuzzAdd<CNPCWeaponComponent>(o, s);
        n.jump = AIFuzzAdd<CJumpComponent>(o, s);
        AIFuzzAdd<CGroupComponent>(o, s);
        // Comes after all components are attached, so each of them is present when the object is
        // initialised and then activated.
        o.Init(nullptr);
        o.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    }

    CGameObject spawnerObject(200);
    AIFuzzAdd<CSpawnManager>(spawnerObject, s)->Init();
    CGameObject doorObject(201);
    CDoorAIComponent* door = AIFuzzAdd<CDoorAIComponent>(doorObject, s);
    door->Init();

    for (int frame = 0; frame < AI_FUZZ_FRAMES && !s.HasError(); ++frame) {
        const int op = int(std::uint8_t(s.ReadChar())) % AI_OP_COUNT;
        // Read for every operation, even those that ignore the fighter, so each frame begins with
        // the same two bytes.
        SAIFuzzNPC& n = npcs[std::size_t(std::uint8_t(s.ReadChar())) % npcs.size()];
        switch (op) {
        case AI_OP_SCRIPT_KEY: {
            IC_Event_Script_Event key;
            key.name = AI_FUZZ_KEYS[std::uint8_t(s.ReadChar()) % AI_FUZZ_KEY_COUNT];
            const int values = std::uint8_t(s.ReadChar()) % 8;
            for (int v = 0; v < values; ++v) {
                SScriptEventValue value;
                value.kind = SScriptEventValue::EKind(std::uint8_t(s.ReadChar()) % 3);
                value.number = s.ReadInt();
                // Only a text value gets a string, the others a null pointer; the number is read
                // for every kind, so all values use the same count of bytes.
                value.text = value.kind == SScriptEventValue::Text ? "text" : nullptr;
                key.values.push_back(value);
            }
            n.object->OnEvent(CGameObject::EVENT_SCRIPT, &key);
            break;
        }
        case AI_OP_HURT: {
            // As the owner's health component tells its hurt listeners.
            CDamage damage;
            damage.m_amount = AIFuzzValue(s);
            // The attacker is fighter 0 whoever is hurt, so it can also be its own attacker.
            damage.m_attacker = npcs[0].object.get();
            n.brain->OnEvent(CHealthComponent::EVENT_HURT, &damage);
            break;
        }
        case AI_OP_MOVE: {
            const float x = AIFuzzValue(s), y = AIFuzzValue(s), z = AIFuzzValue(s);
            // Speeds run from 0 to 1020 in steps of 4, and are set before the move starts.
            n.motion->SetSpeed(float(std::uint8_t(s.ReadChar())) * 4.0f);
            n.motion->StartFreeMove(vector3df(x, y, z));
            break;
        }
        case AI_OP_KILL:
            // Marked dead before the event goes out, so a listener that asks finds it dead. The
            // fighter stays in the list and later operations may still pick it, even to kill it
            // again.
            n.object->SetDead(true);
            n.object->OnEvent(CGameObject::EVENT_DIED, nullptr);
            break;
        case AI_OP_FIRE: {
            const float x = AIFuzzValue(s), y = AIFuzzValue(s), z = AIFuzzValue(s);
            // Both shots name the player as target but aim at the point from the input, which may
            // lie anywhere.
            n.weapon->Fire(vector3df(x, y, z), n.object.get(), s.ReadChar() & 1, vector3df(), player.get());
            n.weapon->FireSweep(n.object->GetPosition(), vector3df(x, y, z), n.object.get(), 0, vector3df(),
                                player.get());
            break;
        }
        case AI_OP_JUMP: {
            const float x = AIFuzzValue(s), y = AIFuzzValue(s), z = AIFuzzValue(s);
            n.jump->StartJump(n.object->GetPosition(), vector3df(x, y, z), 0, 800, 300);
            break;
        }
        case AI_OP_OBJECTIVE:
            if (CAIGroup* group = ai->GetGroupById(0))
                group->SetObjective_KillTarget(npcs[std::size_t(frame) % npcs.size()].object.get());
            break;
        case AI_OP_DOOR_BLOCK: {
            const int length = std::uint8_t(s.ReadChar()) % 8;
            // Between 0 and 7 bytes reach the door; the spare byte gives an empty block real
            // storage, while the stream still ends at the true length.
            std::vector<std::uint8_t> block(static_cast<std::size_t>(length) + 1, 0);
            for (int b = 0; b < length; ++b)
                block[std::size_t(b)] = std::uint8_t(s.ReadChar());
            CMemoryStream checkpoint(block.data(), static_cast<unsigned int>(length), false);
            door->SaveLoad(&checkpoint);
            break;
        }
        default:
            break;
        }
        // The controller runs first, then the spawner, the door and the fighters, dead ones
        // included, each by the same step of 50.
        ai->Update(50);
        spawnerObject.Update(50);
        doorObject.Update(50);
        for (SAIFuzzNPC& each : npcs)
            each.object->Update(50);
        // Queued events go out before the check, so the controller's counts are tested after
        // everything this frame set off.
        bus.UpdateEvents(50);
        // The rules the controller promises, whatever happened.
        if (ai->GetActiveCount() > ai->GetEnemyCount() || ai->GetTicketCount() < 1)
            __builtin_trap();
    }
    return 0;
}
