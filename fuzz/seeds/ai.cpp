// Seeds for fuzz_ai_components: one to six NPCs with records written by our record writer
// (seeing, hearing, moving, firing and jumping values a level would use, and one with empty
// lists), then a fight script of every operation.
#include "fuzz/AIFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"
#include "game/app/CMemoryStream.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/NPCRecords.h"
#include "game/objects/WorldRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "tools/golfile/lib/RecordWriter.h"

#include <string>

namespace {

using namespace ov::fuzz;

// Joins byte runs end to end with no length or tag between them, so the order of the calls is the
// layout of the seed.
void AISeedAppend(std::vector<unsigned char>& out, const std::vector<unsigned char>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Writes four bytes, highest first, on every machine: 90 becomes 00 00 00 5A and -1 becomes FF FF
// FF FF.
void AISeedInt(std::vector<unsigned char>& out, std::int32_t v)
{
    const std::uint32_t u = std::uint32_t(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(u >> shift));
}

// Appends six records for one NPC in a fixed order. With filled false the lists stay empty and
// nearly every value is the record's own default, so a changed default changes that seed too.
void AISeedNPC(std::vector<unsigned char>& out, bool filled)
{
    CComponentAwareness senses;
    CComponentMotion motion;
    CComponentAI brain;
    CComponentNPCWeapon weapon;
    CComponentJump jump;
    CComponentEnemyGroup group;
    if (filled) {
        senses.m_sightDistance = 1500.0f;
        senses.m_sightAngle = 120.0f;
        senses.m_alertSightDistance = 2500.0f;
        senses.m_alertSightAngle = 200.0f;
        senses.m_hearingDistance = 400.0f;
        senses.m_closeDistance = 150.0f;
        senses.m_raiseCloseEvent = true;
        senses.m_eyeHeightPercent = 90.0f;
        motion.m_runAnimation = "run";
        motion.m_runAnimationSpeed = 1.0f;
        brain.m_isTactical = true;
        brain.m_hasRangeAttack = true;
        brain.m_goal = 1500;
        weapon.m_projectileTemplate = 5;
        weapon.m_sweepProjectiles = 3;
        weapon.m_range = 3000;
        weapon.m_maxSpread = 6.0f;
        weapon.m_spreadIncrease = 1.5f;
        weapon.m_muzzleTemplate = -1;
        weapon.m_hasLaser = true;
        weapon.m_laserTrackDivisor = 4.0f;
        CContainerJump entry;
        entry.m_animation = "jump";
        entry.m_height = 30.0f;
        entry.m_animSpeed = 1.0f;
        jump.m_jumps.push_back(entry);
        group.m_groupId = 0;
    } else {
        // Both ids are set here as well, so the sparse records hold -1 whatever the defaults are.
        weapon.m_muzzleTemplate = -1;
        group.m_groupId = -1;
    }
    AISeedAppend(out, WriteRecordBytes(senses));
    AISeedAppend(out, WriteRecordBytes(motion));
    AISeedAppend(out, WriteRecordBytes(brain));
    AISeedAppend(out, WriteRecordBytes(weapon));
    AISeedAppend(out, WriteRecordBytes(jump));
    AISeedAppend(out, WriteRecordBytes(group));
}

// The layout is a count byte, the NPC records, one spawner, one door, then the frames. The count
// is stored less one, so 1 gives 0 and 6 gives 5; npcs must be 1 to 256 to fit.
std::vector<unsigned char> AISeedFight(int npcs, bool filled)
{
    std::vector<unsigned char> out(1, static_cast<unsigned char>(npcs - 1));
    for (int i = 0; i < npcs; ++i)
        AISeedNPC(out, filled);
    CComponentSpawnManager spawner;
    if (filled) {
        spawner.m_spawnPointIds = {1, 2, 3};
        CContainerWave wave;
        wave.m_startBelow = 10;
        CContainerEnemy enemy;
        enemy.m_templateId = 300;
        enemy.m_scriptArg = -1;
        wave.m_enemies = {enemy, enemy};  // shorter than the locations
        // The list takes copies of the wave, so its enemies have to be in place before this line.
        spawner.m_waves = {wave, wave};
    }
    AISeedAppend(out, WriteRecordBytes(spawner));
    CComponentDoorAI door;
    door.m_openDistance = filled ? 300 : 0;
    AISeedAppend(out, WriteRecordBytes(door));
    // Each frame opens with the operation and the low byte of the frame number, then a payload
    // whose size depends on the operation. No length is written, so a payload changed here shifts
    // all the bytes after it.
    for (int frame = 0; frame < AI_FUZZ_FRAMES; ++frame) {
        const int op = frame % AI_OP_COUNT;
        out.push_back(static_cast<unsigned char>(op));
        out.push_back(static_cast<unsigned char>(frame));
        switch (op) {
        case AI_OP_SCRIPT_KEY:
            // The first byte is the round of operations, counted from 0. The 3 equals the number
            // of byte and integer pairs that follow; in frame 0 their integers would be 90, 180
            // and 270.
            out.push_back(static_cast<unsigned char>(frame / AI_OP_COUNT));
            out.push_back(3);
            for (int v = 0; v < 3; ++v) {
                out.push_back(0);
                AISeedInt(out, 90 * (v + 1) + frame);
            }
            break;
        case AI_OP_HURT:
            // Every frame number divisible by 3 gives 0, so the script has hits of nothing as well
            // as hits of 25.
            AISeedInt(out, frame % 3 == 0 ? 0 : 25);
            break;
        case AI_OP_MOVE:
        case AI_OP_FIRE:
        case AI_OP_JUMP:
            // The multipliers scatter the values over 0 to 1999: frame 60 gives 220 and 1180. A
            // move and a shot each add one byte after the three integers, a jump adds none.
            AISeedInt(out, (frame * 37) % 2000);
            AISeedInt(out, (frame * 53) % 2000);
            AISeedInt(out, 0);
            if (op == AI_OP_MOVE)
                out.push_back(50);
            if (op == AI_OP_FIRE)
                out.push_back(static_cast<unsigned char>(frame & 1));
            break;
        case AI_OP_DOOR_BLOCK:
            // The 3 equals the number of bytes after it.
            out.push_back(3);
            out.push_back(1);
            out.push_back(0);
            out.push_back(1);
            break;
        // The remaining operations are just the two opening bytes.
        default:
            break;
        }
    }
    return out;
}

// A namespace-scope object, so the writer is registered during start-up without a call from
// elsewhere.
const SSeedWriter Seeds("fuzz_ai_components", [](SeedSink& sink) {
    sink.add("one_soldier", AISeedFight(1, true));
    sink.add("six_soldiers", AISeedFight(6, true));
    sink.add("three_empty_records", AISeedFight(3, false));
});

} // namespace
