// Seeds for fuzz_npc_body: one and four soldiers with records written by our record writer
// (a states set with the soldier's main states, a ranged tactical brain, a body with attack
// chances, covers and grenades), and two with empty records, then a script of every operation.
#include "fuzz/NPCFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/NPCRecords.h"
#include "game/objects/StateSetRecord.h"
#include "tools/golfile/lib/RecordWriter.h"

namespace {

using namespace ov::fuzz;

// Writes byte streams that set up soldiers and then run a script of operations on them.
// NPCSeedFight puts down the soldier count less one, has NPCSeedSoldier append the records of each
// soldier, and then adds an operation byte, a frame byte and any operands for each frame. All the
// helpers append to the same vector, so the order of the calls is the format. A change to the
// operands of one operation moves everything behind it.
void NPCSeedAppend(std::vector<unsigned char>& out, const std::vector<unsigned char>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Appends four bytes, highest first: 1500 becomes 00 00 05 DC. Going through an unsigned value
// makes the shifts plain for negative numbers too, so -1 gives four FF bytes.
void NPCSeedInt(std::vector<unsigned char>& out, std::int32_t v)
{
    const std::uint32_t u = std::uint32_t(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(u >> shift));
}

// Writes the same six records in the same order whether filled or not; the flag only decides
// whether they carry values or stay as constructed. The motion record is left as constructed in
// both cases.
void NPCSeedSoldier(std::vector<unsigned char>& out, bool filled)
{
    CComponentStateSet states;
    CComponentAwareness senses;
    CComponentMotion motion;
    CComponentNPC body;
    CComponentNPC_Config config;
    CComponentAI brain;
    if (filled) {
        for (const char* name : {"Idle", "Run", "RunBack", "StrafeLeft", "StrafeRight", "RunCover", "RunCoverFast",
                                 "Attack", "AttackIdle", "AttackHeavy", "AttackSweep", "AttackMelee", "Reload",
                                 "Patrol"}) {
            CContainerState st;
            st.m_name = name;
            st.m_loop = true;
            states.m_states.push_back(st);
        }
        senses.m_sightDistance = 1500.0f;
        senses.m_sightAngle = 120.0f;
        senses.m_hearingDistance = 400.0f;
        senses.m_eyeHeightPercent = 90.0f;
        body.m_team = 2;
        body.m_preferredRange = 800.0f;
        body.m_nearDistance = 300.0f;
        body.m_runWithoutFacingDistance = 1500.0f;
        body.m_coverDistance = 600.0f;
        body.m_grenadeTemplate = 12;
        body.m_grenadeMinDistance = 200.0f;
        body.m_grenadeMaxDistance = 900.0f;
        body.m_meleeAngle = 90.0f;
        body.m_lineOfFireSteps = 3;
        body.m_rangedAttackChance = 50;
        body.m_heavyChance = 10;
        body.m_sweepChance = 20;
        body.m_heavyDelayMin = 1000;
        body.m_heavyDelayMax = 2000;
        CContainerAttack_ attack;
        // Names one of the states pushed above, so renaming that state means changing this string
        // as well.
        attack.m_state = "AttackHeavy";
        attack.m_weight = 40.0f;
        body.m_attacks = {attack};
        body.m_aggroSounds = {"enemy_alert", ""};
        config.m_weaponKind = 1;
        config.m_grenades = 2;
        brain.m_isTactical = true;
        brain.m_hasRangeAttack = true;
        brain.m_useCoversForAttack = true;
        brain.m_goal = 1500;
    }
    NPCSeedAppend(out, WriteRecordBytes(states));
    NPCSeedAppend(out, WriteRecordBytes(senses));
    NPCSeedAppend(out, WriteRecordBytes(motion));
    NPCSeedAppend(out, WriteRecordBytes(body));
    NPCSeedAppend(out, WriteRecordBytes(config));
    NPCSeedAppend(out, WriteRecordBytes(brain));
}

std::vector<unsigned char> NPCSeedFight(int soldiers, bool filled)
{
    // The count is stored less one, so 1 gives 0 and 4 gives 3. At least one soldier is needed,
    // since 0 would wrap to 255.
    std::vector<unsigned char> out(1, static_cast<unsigned char>(soldiers - 1));
    for (int i = 0; i < soldiers; ++i)
        NPCSeedSoldier(out, filled);
    for (int frame = 0; frame < NPC_FUZZ_FRAMES; ++frame) {
        // The operations take turns, one per frame, and start over after NPC_OP_COUNT frames. The
        // frame byte keeps only the low eight bits, so frame 300 would be written as 44.
        const int op = frame % NPC_OP_COUNT;
        out.push_back(static_cast<unsigned char>(op));
        out.push_back(static_cast<unsigned char>(frame));
        switch (op) {
        case NPC_OP_SCRIPT_KEY:
            // The key goes up by one each time the operations start over. It is followed by the
            // number of values, 2, which must match the loop: for frame f the values are f + 10
            // and f + 20, each after a flag byte. Only the first flag can be 1, when f divides by
            // 3.
            out.push_back(static_cast<unsigned char>(frame / NPC_OP_COUNT));
            out.push_back(2);
            for (int v = 0; v < 2; ++v) {
                out.push_back(static_cast<unsigned char>(v == 0 && frame % 3 == 0 ? 1 : 0));
                NPCSeedInt(out, 10 * (v + 1) + frame);
            }
            break;
        case NPC_OP_ANIM_KEY:
            NPCSeedInt(out, (frame / NPC_OP_COUNT) % 44);
            NPCSeedInt(out, frame % 2);
            break;
        case NPC_OP_MOVE:
            // The remainder keeps both coordinates within 0 to 1999: frame 60 would give 2220 and
            // 3180, written as 220 and 1180.
            NPCSeedInt(out, (frame * 37) % 2000);
            NPCSeedInt(out, (frame * 53) % 2000);
            NPCSeedInt(out, 0);
            out.push_back(50);
            break;
        case NPC_OP_CHECKPOINT:
            out.push_back(1);
            out.push_back(static_cast<unsigned char>(frame > 250 ? 1 : 0));
            break;
        case NPC_OP_TARGET:
            out.push_back(static_cast<unsigned char>(frame % 3 == 0 ? 0 : 255));
            break;
        case NPC_OP_KILL:
            if (frame < 200)  // deaths only near the end
                out[out.size() - 2] = static_cast<unsigned char>(NPC_OP_NOTHING);
            break;
        default:
            break;
        }
    }
    return out;
}

const SSeedWriter Seeds("fuzz_npc_body", [](SeedSink& sink) {
    sink.add("one_soldier", NPCSeedFight(1, true));
    sink.add("four_soldiers", NPCSeedFight(4, true));
    sink.add("two_empty", NPCSeedFight(2, false));
});

} // namespace
