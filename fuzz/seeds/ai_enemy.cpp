// Seeds for fuzz_ai_enemy: a crate, a fire trail and a drone with level-like records written by
// our record writer, and the same with empty records, then a script of every operation: a
// full throw, trails towards both targets, the drone flown in and giving up, deaths and frame
// times of 0 and below.
#include "fuzz/AIEnemyFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"
#include "game/objects/BossRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/NPCRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "tools/golfile/lib/RecordWriter.h"

namespace {

using namespace ov::fuzz;

// Highest byte first, so 812 becomes 00 00 03 2C and the frame time of -50 becomes FF FF FF CE.
void EnemySeedInt(std::vector<unsigned char>& out, std::int32_t v)
{
    const std::uint32_t u = std::uint32_t(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(u >> shift));
}

// Fills the records in two blocks but writes all six at the end, in one fixed order. With filled
// false each of them is written as its constructor left it.
void EnemySeedRecords(std::vector<unsigned char>& out, bool filled)
{
    CComponentThrowMotion thrown;
    CComponentFireTrailAI trail;
    CComponentDroneAI drone;
    if (filled) {
        thrown.m_speed = 1200.0f;
        thrown.m_damage = 40;
        thrown.m_radius = 300;
        // Only the third component is set, which together with the defaults gives the direction of
        // the lift.
        thrown.m_elevateDir[2] = 1.0f;
        thrown.m_elevateDist = 120;
        thrown.m_elevateSpeed = 300;
        thrown.m_shownNode = "crate";
        thrown.m_hiddenNode = "crate_lifted";
        CContainerFile sound;
        sound.m_name = "crate_explode";
        thrown.m_explodeSounds = {sound};
        trail.m_damage = 25.0f;
        trail.m_speed = 600;
        trail.m_partCount = 6;
        drone.m_followTarget = true;
        drone.m_projectileTemplate = 35;
        // Each minimum here is below its maximum, and the target distances of 200 to 500 lie
        // inside the detection distance of 900.
        drone.m_hoverMin = 100;
        drone.m_hoverMax = 250;
        drone.m_detectDistance = 900;
        drone.m_targetDistanceMin = 200;
        drone.m_targetDistanceMax = 500;
        drone.m_hoverProbe = 20.0f;
        drone.m_hoverRate = 0.002f;
        drone.m_minClearance = 40.0f;
        drone.m_wanderTimeMin = 500;
        drone.m_wanderTimeMax = 1500;
        drone.m_wanderSpeed = 0.05f;
        drone.m_trailSamples = 8;
        drone.m_followDistance = 30.0f;
        drone.m_followRate = 0.002f;
        drone.m_burstPauseMin = 800;
        drone.m_burstPauseMax = 1600;
        drone.m_burstMin = 2;
        drone.m_burstMax = 5;
        drone.m_shotInterval = 150;
        drone.m_avoidLookAhead = 3.0f;
        drone.m_avoidStrength = 0.01f;
        drone.m_separationDistance = 150;
        drone.m_separationStrength = 0.00001f;
        drone.m_giveUpDamping = 0.001f;
    }
    CComponentMechAI mech;
    CComponentGruntAI grunt;
    CComponentGruntAI_Config gruntConfig;
    if (filled) {
        mech.m_attackRange = 1500;
        mech.m_burstMin = 2;
        mech.m_burstMax = 4;
        mech.m_salvoMin = 2;
        mech.m_salvoMax = 4;
        mech.m_missileChance = 0.4f;
        mech.m_value8 = 3000;
        mech.m_fireRange = 5000;
        mech.m_gunDistance = 300;
        mech.m_missileDistance = 2500;
        mech.m_pitchSpeed = 1200.0f;
        CContainerMechRocketNode tube;
        tube.m_node = "tube_L";
        tube.m_left = true;
        // Two entries with the same node name, so the list is longer than one without needing a
        // second node.
        mech.m_rocketNodes = {tube, tube};
        CContainerMechMachineGunNode gun;
        gun.m_node = "gun_R";
        mech.m_machineGunNodes = {gun};
        mech.m_rotateAnimSpeed = 1.0f;
        mech.m_torsoYawSpeed = 90.0f;
        mech.m_torsoYawLimit = 60.0f;
        mech.m_followTime = 2000;
        grunt.m_scatterHorizontal = 40;
        grunt.m_scatterVertical = 20;
        grunt.m_grenadeTemplate = 12;
        grunt.m_coverWaitMin = 800;
        grunt.m_coverWaitMax = 1600;
        grunt.m_jumpMinDistance = 200;
        grunt.m_jumpMaxDistance = 600;
        grunt.m_jumpChance = 40;
        grunt.m_idleChance = 50;
        grunt.m_meleeDamage = 25;
        grunt.m_attackCooldown = 1200;
        grunt.m_runStopDistance = 60;
        grunt.m_coverDistance = 1500;
        // The same template number as the drone's projectile, so both point at one library object.
        grunt.m_projectileTemplate = 35;
        gruntConfig.m_canJump = true;
        gruntConfig.m_grenades = 2;
    }
    // The list order is the layout of the seed. The byte vectors are temporaries held by the
    // braced list, which lives until the loop ends, so the references stay valid.
    for (const auto& bytes : {WriteRecordBytes(thrown), WriteRecordBytes(trail), WriteRecordBytes(drone),
                              WriteRecordBytes(mech), WriteRecordBytes(grunt), WriteRecordBytes(gruntConfig)})
        out.insert(out.end(), bytes.begin(), bytes.end());
}

// After the records every frame has the same size: two bytes and three integers, 14 bytes in all,
// whether or not the operation uses them.
std::vector<unsigned char> EnemySeedFight(bool filled)
{
    std::vector<unsigned char> out;
    EnemySeedRecords(out, filled);
    // (operation, argument, three values) per frame.
    struct SStep
    {
        // The table rows fill these by position, so the order of the fields must not change. They
        // are wider than a byte because the last three can be negative or large, while the first
        // two are cut to one byte when written.
        int op, argument, a, b, c;
    };
    // The order tells a story: the crate is lifted, dragged and then thrown, and a frame time of
    // 50 follows those of 0 and -50 before the mech and grunt steps begin. Some arguments pack a
    // number in the low three bits with another above it: 3 | (2 << 3) is 19, and 2 | (4 << 3) |
    // 0x80 is 162. Each must stay below 256.
    const SStep steps[] = {
        {ENEMY_OP_LIFT, 1, 0, 0, 0},         {ENEMY_OP_NOTHING, 0, 0, 0, 0},
        {ENEMY_OP_DRAG, 0, 600, 50, 200},     {ENEMY_OP_NOTHING, 0, 0, 0, 0},
        {ENEMY_OP_THROW, 0, 0, 0, 0},         {ENEMY_OP_TRAIL, 1, 100, 50, 0},
        {ENEMY_OP_DRONE_KEY, 0x80, 0, 10, 0}, {ENEMY_OP_MOVE_PLAYER, 0, 900, 50, 0},
        {ENEMY_OP_KILL, 0, 0, 0, 0},          {ENEMY_OP_LIFT, 0, 0, 0, 0},
        {ENEMY_OP_DESTROY, 1, 0, 0, 0},       {ENEMY_OP_TRAIL, 0, 100, 50, 0},
        {ENEMY_OP_FRAME_TIME, 0, 0, 0, 0},    {ENEMY_OP_DRONE_KEY, 1, 0, 0, 0},
        {ENEMY_OP_FRAME_TIME, 0, -50, 0, 0},  {ENEMY_OP_KILL, 1, 0, 0, 0},
        {ENEMY_OP_FRAME_TIME, 0, 50, 0, 0},   {ENEMY_OP_MECH_ACTION, 0, 2, 0, 0},
        {ENEMY_OP_MECH_EVENT, 0, 0, 0, 0},    {ENEMY_OP_MECH_EVENT, 1, 1, 0, 0},
        {ENEMY_OP_MECH_EVENT, 0, 0, 0, 0},    {ENEMY_OP_MECH_EVENT, 0, 0, 0, 0},
        {ENEMY_OP_MECH_ACTION, 2, 1, 0, 0},   {ENEMY_OP_MECH_EVENT, 0, 0, 0, 0},
        {ENEMY_OP_MECH_EVENT, 1, 0, 0, 0},    {ENEMY_OP_MECH_EVENT, 2, 400, 10, 0},
        {ENEMY_OP_MECH_EVENT, 3 | (2 << 3), 0, 0, 0}, {ENEMY_OP_MECH_EVENT, 3 | (1 << 3), 0, 0, 0},
        {ENEMY_OP_GRUNT_ACTION, 0, 0, 0, 0},  {ENEMY_OP_GRUNT_ACTION, 2, 1300, 50, 0},
        {ENEMY_OP_GRUNT_EVENT, 4, 0, 0, 0},   {ENEMY_OP_GRUNT_EVENT, 3, 0, 0, 0},
        {ENEMY_OP_GRUNT_ACTION, 3, 0, 0, 0},  {ENEMY_OP_GRUNT_EVENT, 0, 8, 0, 0},
        {ENEMY_OP_GRUNT_EVENT, 1, 5, 2, 0},   {ENEMY_OP_GRUNT_EVENT, 2 | 0x80, 812, 0, 0},
        {ENEMY_OP_GRUNT_EVENT, 2 | (4 << 3) | 0x80, 812, 812, 300}, {ENEMY_OP_GRUNT_ACTION, 6, 0, 0, 0},
        {ENEMY_OP_KILL, 8 | 16, 0, 0, 0},     {ENEMY_OP_KILL, 8 | 32, 0, 0, 0},
    };
    // The script is always ENEMY_FUZZ_FRAMES long, however many rows the table has. A longer table
    // would be cut at that count.
    for (int frame = 0; frame < ENEMY_FUZZ_FRAMES; ++frame) {
        // Past the last row the frame is all zeros, that is operation 0 with no values. The choice
        // yields a temporary, which the const reference keeps alive for this pass. The size is
        // cast to int so that both sides of the comparison are signed.
        const SStep& step = frame < int(sizeof(steps) / sizeof(steps[0])) ? steps[frame] : SStep{0, 0, 0, 0, 0};
        // Operation, argument and the three values go out in the order of the struct, with no
        // padding between them.
        out.push_back(static_cast<unsigned char>(step.op));
        out.push_back(static_cast<unsigned char>(step.argument));
        EnemySeedInt(out, step.a);
        EnemySeedInt(out, step.b);
        EnemySeedInt(out, step.c);
    }
    return out;
}

// Both seeds play the same steps, first over the filled records and then over the default ones.
const SSeedWriter Seeds("fuzz_ai_enemy", [](SeedSink& sink) {
    sink.add("level_like", EnemySeedFight(true));
    sink.add("empty_records", EnemySeedFight(false));
});

} // namespace
