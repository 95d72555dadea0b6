// Seeds for fuzz_ai_boss: a boss and a commander; the boss with every named state, senses, health, an attack sequence of
// every kind, two weapon groups and drone slots, and a tentacle record; then a script of every
// operation (waypoints first, so walks, jumps and teleports find them). A second seed carries
// empty records.
#include "fuzz/AIBossFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAlienCommanderAIComponent.h"
#include "game/objects/BossRecords.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/StateSetRecord.h"
#include "tools/golfile/lib/RecordWriter.h"

namespace {

using namespace ov::fuzz;

// Adds the bytes as they are, with nothing to mark where one record ends and the next begins.
void BossSeedAppend(std::vector<unsigned char>& out, const std::vector<unsigned char>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Highest byte first, so 300 becomes 00 00 01 2C; negative coordinates go out in two's complement.
void BossSeedInt(std::vector<unsigned char>& out, std::int32_t v)
{
    const std::uint32_t u = std::uint32_t(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(u >> shift));
}

// Writes the boss's six records, then the commander's five and two single bytes. Senses, motion
// and health are filled once and written for both, so a change to one of them reaches both
// characters. Motion is never filled and keeps its defaults in either seed.
void BossSeedRecords(std::vector<unsigned char>& out, bool filled)
{
    CComponentStateSet states;
    CComponentAwareness senses;
    CComponentMotion motion;
    CComponentHealth health;
    CComponentAlienBossAI boss;
    CComponentTentacleAI tentacle;
    if (filled) {
        // Taking the names from the component's own table keeps the seed in step when a state is
        // added or renamed there.
        for (const char* name : CAlienBossAIComponent::StateNames) {
            CContainerState st;
            st.m_name = name;
            st.m_loop = true;
            states.m_states.push_back(st);
        }
        senses.m_sightDistance = senses.m_alertSightDistance = 6000.0f;
        senses.m_sightAngle = senses.m_alertSightAngle = 360.0f;
        senses.m_hearingDistance = 2000.0f;
        health.m_maxHealth = 5000.0f;
        // One attack for each kind from 0 to 5, in that order; a new kind needs a higher bound
        // here.
        for (int kind = 0; kind < 6; ++kind) {
            CContainerAttack a;
            a.m_kind = kind;
            boss.m_attackSequence.push_back(a);
        }
        CContainerWeaponSet group;
        group.m_weapons = {1, 2};
        boss.m_weaponSets = {group, group};
        boss.m_droneSlots = 2;
        boss.m_droneTemplate = 700;
        // The paired limits below are kept in order, such as 100 under 300 for the drone height
        // and 300 under 4000 for the jump points.
        boss.m_droneHeightMin = 100;
        boss.m_droneHeightMax = 300;
        boss.m_dragSpeed = 600;
        boss.m_holdDistance = 150;
        boss.m_shootDistance = 3000;
        boss.m_preferredDistance = 1500;
        boss.m_jumpPointMinDistance = 300;
        boss.m_jumpMinLength = 300;
        boss.m_jumpPointMaxDistance = 4000;
        boss.m_jumpCooldown = 2000;
        boss.m_attackInterval = 400;
        boss.m_wristTurnSpeed = 360;
        boss.m_shockwaveDamage = 40;
        boss.m_shockwaveRadius = 500;
        boss.m_closeRange = 300;
        tentacle.m_growSpeed = 1500;
        tentacle.m_segmentBaseNode = "base";
        tentacle.m_segmentTipNode = "tip";
    }
    // The order of these calls is the layout, so a record moved or added here has to be matched by
    // whatever reads the seed.
    BossSeedAppend(out, WriteRecordBytes(states));
    BossSeedAppend(out, WriteRecordBytes(senses));
    BossSeedAppend(out, WriteRecordBytes(motion));
    BossSeedAppend(out, WriteRecordBytes(health));
    BossSeedAppend(out, WriteRecordBytes(boss));
    BossSeedAppend(out, WriteRecordBytes(tentacle));

    CComponentStateSet commanderStates;
    CComponentAlienCommanderAI commander;
    if (filled) {
        // The commander has its own table of names, so its state set is built apart from the
        // boss's.
        for (const char* name : CAlienCommanderAIComponent::StateNames) {
            CContainerState st;
            st.m_name = name;
            st.m_loop = true;
            commanderStates.m_states.push_back(st);
        }
        // No choice is left at a zero weight among those set here, and the three attack weights
        // are equal, so none of those three is favoured by the seed.
        commander.m_throwWeight = 30;
        commander.m_repelWeight = 30;
        commander.m_fireWeight = 30;
        commander.m_repelDistance = 200;
        commander.m_strafeWeight = commander.m_invisibleStrafeWeight = 20;
        commander.m_lateralRunWeight = commander.m_invisibleLateralRunWeight = 20;
        commander.m_jumpWeight = 20;
        commander.m_jumpDistance = 3000;
        commander.m_throwAngle = 45;
        commander.m_attackChance = 60;
        commander.m_lateralRunMin = 200;
        commander.m_lateralRunMax = 600;
        commander.m_followTime = 800;
        commander.m_throwNode = "hand";
        commander.m_fireObjectTemplate = -1;
        commander.m_healthThresholdA = 20;
        commander.m_revealDamagePercent = 10;
        commander.m_invisibleFadeTime = 300;
        commander.m_invisibleTime = 2000;
        commander.m_eventDamage = 15;
        commander.m_meleeDamage = 5;
    }
    BossSeedAppend(out, WriteRecordBytes(commanderStates));
    // The same three record objects as for the boss, written a second time because the commander's
    // block carries its own copies.
    BossSeedAppend(out, WriteRecordBytes(senses));
    BossSeedAppend(out, WriteRecordBytes(motion));
    BossSeedAppend(out, WriteRecordBytes(health));
    BossSeedAppend(out, WriteRecordBytes(commander));
    out.push_back(filled ? 1 : 0);  // starts cloaked
    out.push_back(0);
}

// Only the records and the byte after them depend on filled; the script that follows is the same
// for both seeds.
std::vector<unsigned char> BossSeedFight(bool filled)
{
    std::vector<unsigned char> out;
    BossSeedRecords(out, filled);
    // The first values alternate between 10 and 11, which later operations name again. The
    // positions run from (-1200, 600, 0) to (1200, -300, 450) in even steps.
    for (int i = 0; i < 4; ++i) {
        out.push_back(BOSS_OP_WAYPOINT);
        BossSeedInt(out, 10 + i % 2);
        BossSeedInt(out, 800 * i - 1200);
        BossSeedInt(out, 600 - 300 * i);
        BossSeedInt(out, 150 * i);
    }
    // Starts at 4 because the four waypoints above already took the first frames.
    for (int frame = 4; frame < BOSS_FUZZ_FRAMES; ++frame) {
        // Every third frame goes to the commander and the others to the boss. Adding 128 keeps the
        // two sets of operations apart in one byte: frame 6 gives commander operation 2, written
        // as 130.
        if (frame % 3 == 0) {
            const int op = (frame / 3) % COMMANDER_OP_COUNT;
            out.push_back(static_cast<unsigned char>(128 + op));
            switch (op) {
            case COMMANDER_OP_ANIM_KEY: {
                static const int Keys[] = {12, 14, 28, 29, 30, 31, 32, 33, 35, 36, 37, 38};
                // The key changes every 24 frames: frames 24 to 47 pick index 1, which is 14. The
                // 12 is the length of the table and must follow it when keys are added.
                BossSeedInt(out, Keys[(frame / 24) % 12]);
                BossSeedInt(out, 0);
                break;
            }
            case COMMANDER_OP_EVENT: out.push_back(static_cast<unsigned char>(frame / 24)); break;
            case COMMANDER_OP_ACTION:
                out.push_back(static_cast<unsigned char>(frame / 24));
                out.push_back(1);
                // Gives 10 or 11, the values the opening waypoints were written with.
                BossSeedInt(out, 10 + frame % 2);
                break;
            case COMMANDER_OP_CLOAK: out.push_back(static_cast<unsigned char>(frame / 24)); break;
            case COMMANDER_OP_CHECKPOINT:
                out.push_back(1);
                // The second byte stays 0 up to frame 280 and is 1 after it, so the late
                // checkpoints differ from the early ones.
                out.push_back(static_cast<unsigned char>(frame > 280 ? 1 : 0));
                break;
            default: break;
            }
            // A commander frame ends here, so no frame carries two operations.
            continue;
        }
        // Frames divisible by 3 never get here, so a BOSS_OP_COUNT that is a multiple of 3 would
        // leave every third operation out of the rotation.
        const int op = frame % BOSS_OP_COUNT;
        out.push_back(static_cast<unsigned char>(op));
        switch (op) {
        case BOSS_OP_ANIM_KEY: {
            static const int Keys[] = {1, 2, 25, 5, 17, 15, 35, 44};
            // One step through the table per round of operations; the 8 is its length and keeps
            // the index inside it.
            BossSeedInt(out, Keys[(frame / BOSS_OP_COUNT) % 8]);
            BossSeedInt(out, 1);
            break;
        }
        case BOSS_OP_EVENT: out.push_back(static_cast<unsigned char>(frame / BOSS_OP_COUNT)); break;
        case BOSS_OP_INVULNERABLE:
            // The remainder is 1 or 2 here, never 0, since multiples of 3 went to the commander.
            BossSeedInt(out, frame % 3);
            out.push_back(static_cast<unsigned char>(frame));
            break;
        case BOSS_OP_HIT: BossSeedInt(out, frame % 4); break;
        case BOSS_OP_SET_STATE: out.push_back(static_cast<unsigned char>(frame % 40)); break;
        case BOSS_OP_GOTO:
        // Gives 11 or 12 for the same reason: 11 is among the opening waypoints, while 12 is
        // written only by the waypoint case below.
        case BOSS_OP_TELEPORT: BossSeedInt(out, 10 + frame % 3); break;
        case BOSS_OP_JUMP_TO:
            // The 2 equals the number of integers after it, both of them values of the opening
            // waypoints.
            out.push_back(2);
            BossSeedInt(out, 10);
            BossSeedInt(out, 11);
            break;
        // Writes 0 in frames divisible by 5 and 1 in the others, so the switch goes both ways.
        case BOSS_OP_ENABLE_AI: out.push_back(static_cast<unsigned char>(frame % 5 != 0)); break;
        case BOSS_OP_MOVE_PLAYER:
            // The first value stays within 400 to 3399 and the second within 0 to 799: frame 100
            // gives 1100 and 500.
            BossSeedInt(out, 400 + (frame * 37) % 3000);
            BossSeedInt(out, (frame * 53) % 800);
            BossSeedInt(out, 0);
            break;
        case BOSS_OP_WAYPOINT:
            // The same value each time with a position that moves on: frame 20 gives (200, -200,
            // 200).
            BossSeedInt(out, 12);
            BossSeedInt(out, frame * 10);
            BossSeedInt(out, -frame * 10);
            BossSeedInt(out, 200);
            break;
        default: break;
        }
    }
    return out;
}

// Two seeds with one script, so they differ in what the records hold and in the cloak byte.
const SSeedWriter Seeds("fuzz_ai_boss", [](SeedSink& sink) {
    sink.add("boss_fight", BossSeedFight(true));
    sink.add("empty_records", BossSeedFight(false));
});

} // namespace
