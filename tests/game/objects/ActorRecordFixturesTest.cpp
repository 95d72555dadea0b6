// Hand-written byte fixtures of the combat, perception and enemy records: fields in the order
// of each record's field table, with distinct values so a shifted field shows.
#include "game/objects/ComponentRecords.h"
#include "tests/game/objects/ByteFixture.h"

#include <gtest/gtest.h>

// Each block builds the bytes of one record, reads them back as its class and compares the
// members. The non-null assertion comes before the member checks because they dereference the
// result.
TEST(HealthRecordFixtures, HealthTargetableMotion)
{
    // The shortest health record: every list has count 0 and every string is empty. Its size pins
    // the encoding: eight 4-byte numbers make 32, six empty strings of 2 bytes make 12, the last
    // count adds 4 and the bool 1, together 49.
    SBytes empty;
    empty.f32(100).i32(2000).i32(300).i32(0).i32(0).i32(0).i32(0).i32(0);
    empty.str("").str("").str("").str("").str("").str("").i32(0).b8(false);
    EXPECT_EQ(49u, empty.size());
    EXPECT_NE(nullptr, ReadFixture<CComponentHealth>(13, empty));

    SBytes h;
    h.f32(150).i32(2500).i32(400);
    // Five lists follow, each a count and then its entries. Animation entries carry a name and a
    // speed, sound entries only a name. Reading a speed for a sound would eat the next list's
    // count.
    h.i32(1).str("hurt1").f32(1.5f);
    h.i32(1).str("ouch");
    h.i32(1).str("extra").f32(2.5f);
    h.i32(2).str("die1").f32(1).str("die2").f32(0.5f);
    h.i32(1).str("argh");
    // Three pairs of material file and material name, in the order hurt, death, paralyze. The list
    // of ignored nodes comes after them, and the single bool closes the record.
    h.str("hf.bdae").str("HurtMat").str("df.bdae").str("DeathMat").str("pf.bdae").str("ParMat");
    h.i32(2).str("gun").str("helmet").b8(true);
    auto r = ReadFixture<CComponentHealth>(13, h);
    ASSERT_NE(nullptr, r);
    // Exact comparison of floats works here because the chosen values, such as 150, 1.5 and 2.5,
    // have an exact binary form and come back bit for bit.
    EXPECT_EQ(150.0f, r->m_maxHealth);
    EXPECT_EQ(2500, r->m_paralyzeDuration);
    EXPECT_EQ(400, r->m_minHurtDuration);
    // The call to at() throws if the list came back empty, so a lost entry fails here and the
    // plain index on the next line is known to be in range.
    EXPECT_EQ("hurt1", r->m_hurtAnimations.at(0).m_name);
    EXPECT_EQ(1.5f, r->m_hurtAnimations[0].m_speed);
    EXPECT_EQ("ouch", r->m_hurtSounds.at(0).m_name);
    EXPECT_EQ(2.5f, r->m_extraAnimations.at(0).m_speed);
    EXPECT_EQ("die2", r->m_deathAnimations.at(1).m_name);
    EXPECT_EQ("argh", r->m_deathSounds.at(0).m_name);
    EXPECT_EQ("hf.bdae", r->m_hurtMaterialFile);
    EXPECT_EQ("HurtMat", r->m_hurtMaterialName);
    EXPECT_EQ("df.bdae", r->m_deathMaterialFile);
    EXPECT_EQ("DeathMat", r->m_deathMaterialName);
    EXPECT_EQ("pf.bdae", r->m_paralyzeMaterialFile);
    EXPECT_EQ("ParMat", r->m_paralyzeMaterialName);
    EXPECT_EQ((std::vector<std::string>{"gun", "helmet"}), r->m_ignoredNodes);
    EXPECT_TRUE(r->m_dropsPowerUp);

    SBytes t;
    // The flags alternate, so exchanging two neighbours would change a checked value.
    t.b8(true).b8(false).b8(true);
    // One capsule: length 0, radius 20, position 1 2 3, rotation 4 5 6, then 9, the damage factor
    // 2 and a flag. The node name on the next line still belongs to the capsule; the component's
    // own fields start with "fire".
    t.i32(1).f32(0).f32(20).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f32(9).f32(2.0f).b8(true);
    t.str("head");
    t.str("fire").f32(25).str("sizzle").b8(true).str("sparks").str("chest").str("boom").str("");
    auto ta = ReadFixture<CComponentTargetable>(14, t);
    ASSERT_NE(nullptr, ta);
    EXPECT_TRUE(ta->m_targetable);
    EXPECT_FALSE(ta->m_flag2);
    EXPECT_TRUE(ta->m_lockable);
    const CContainerCapsule& body = ta->m_bodies.at(0);
    EXPECT_EQ(0.0f, body.m_length);
    EXPECT_EQ(20.0f, body.m_radius);
    // Checking the last component is enough to place the vectors: position[2] is 3 and rotation[2]
    // is 6 only if three floats were read for each of them.
    EXPECT_EQ(3.0f, body.m_position[2]);
    EXPECT_EQ(6.0f, body.m_rotation[2]);
    EXPECT_EQ(9.0f, body.m_value9);
    EXPECT_EQ(2.0f, body.m_damageFactor);
    EXPECT_TRUE(body.m_flag);
    EXPECT_EQ("head", body.m_node);
    EXPECT_EQ("fire", ta->m_lowHealthEffect);
    EXPECT_EQ(25.0f, ta->m_lowHealthPercent);
    EXPECT_EQ("sizzle", ta->m_hitSound);
    EXPECT_TRUE(ta->m_hitSoundLoops);
    EXPECT_EQ("sparks", ta->m_damageEffect);
    EXPECT_EQ("chest", ta->m_damageNode);
    EXPECT_EQ("boom", ta->m_deathEffect);
    // The final string is written empty on purpose and must arrive as an empty string, not as a
    // read failure.
    EXPECT_EQ("", ta->m_deathNode);

    SBytes m;
    // Four pairs of animation name and speed stand between the node and the flag. The speeds count
    // from 1 to 4, so a speed attached to the wrong animation is visible.
    m.str("root").str("move").f32(1).str("run").f32(2).str("sl").f32(3).str("sr").f32(4).b8(true);
    auto mo = ReadFixture<CComponentMotion>(16, m);
    ASSERT_NE(nullptr, mo);
    EXPECT_EQ("root", mo->m_motionNode);
    EXPECT_EQ("move", mo->m_moveAnimation);
    EXPECT_EQ(1.0f, mo->m_moveAnimationSpeed);
    EXPECT_EQ("run", mo->m_runAnimation);
    EXPECT_EQ(2.0f, mo->m_runAnimationSpeed);
    EXPECT_EQ("sl", mo->m_strafeLeftAnimation);
    EXPECT_EQ(3.0f, mo->m_strafeLeftAnimationSpeed);
    EXPECT_EQ("sr", mo->m_strafeRightAnimation);
    EXPECT_EQ(4.0f, mo->m_strafeRightAnimationSpeed);
    EXPECT_TRUE(mo->m_flag);
}

TEST(AwarenessRecordFixtures, AwarenessAIControllerGroupGrenades)
{
    SBytes a;
    // The bool sits between floats and takes one byte. If it were read as four, the two floats
    // behind it would be built from the wrong bytes, which the checks on 80 and 9 would show.
    a.f32(1000).f32(90).f32(2000).f32(120).f32(300).f32(150).b8(true).f32(80).f32(9);
    auto aw = ReadFixture<CComponentAwareness>(18, a);
    ASSERT_NE(nullptr, aw);
    EXPECT_EQ(1000.0f, aw->m_sightDistance);
    EXPECT_EQ(90.0f, aw->m_sightAngle);
    EXPECT_EQ(2000.0f, aw->m_alertSightDistance);
    EXPECT_EQ(120.0f, aw->m_alertSightAngle);
    EXPECT_EQ(300.0f, aw->m_hearingDistance);
    EXPECT_EQ(150.0f, aw->m_closeDistance);
    EXPECT_TRUE(aw->m_raiseCloseEvent);
    EXPECT_EQ(80.0f, aw->m_eyeHeightPercent);
    EXPECT_EQ(9.0f, aw->m_value9);

    SBytes ai;
    // Eight flags and then a signed number. The goal of -1 is four FF bytes, so reading one flag
    // too few or too many would pull a foreign byte into it or run past the end.
    ai.b8(true).b8(false).b8(true).b8(false).b8(false).b8(true).b8(true).b8(false).i32(-1);
    auto r = ReadFixture<CComponentAI>(65, ai);
    ASSERT_NE(nullptr, r);
    EXPECT_TRUE(r->m_isTactical);
    EXPECT_FALSE(r->m_hasRangeAttack);
    EXPECT_TRUE(r->m_hasStomp);
    EXPECT_FALSE(r->m_hasKamikaze);
    EXPECT_FALSE(r->m_useCoversForAttack);
    EXPECT_TRUE(r->m_useTeleport);
    EXPECT_TRUE(r->m_useFlank);
    EXPECT_FALSE(r->m_flag8);
    EXPECT_EQ(-1, r->m_goal);

    SBytes c;
    c.i32(40);
    auto ctl = ReadFixture<CComponentAIController>(19, c);
    ASSERT_NE(nullptr, ctl);
    EXPECT_EQ(40, ctl->m_activePercent);

    SBytes g;
    // A negative id checks that the group number keeps its sign.
    g.i32(-3).b8(false).b8(true);
    auto grp = ReadFixture<CComponentEnemyGroup>(29, g);
    ASSERT_NE(nullptr, grp);
    EXPECT_EQ(-3, grp->m_groupId);
    EXPECT_FALSE(grp->m_assignPlayerTarget);
    EXPECT_TRUE(grp->m_canSearchTarget);

    SBytes n;
    // The first number is the count of the list and not a template: 2 announces the entries 5001
    // and 5002.
    n.i32(2).i32(5001).i32(5002);
    auto gr = ReadFixture<CComponentEnemyGrenades>(98, n);
    ASSERT_NE(nullptr, gr);
    EXPECT_EQ((std::vector<int32_t>{5001, 5002}), gr->m_grenadeTemplates);
}

// Most plain numbers in this record equal their position in the field table, so a failed check
// tells which field was read instead: if the member expecting 24 holds 25, the reader is one field
// ahead. Strings, lists and the bool take up positions too, which explains the gaps in the
// numbers.
TEST(NPCRecordFixtures, NPCWithAllFiftyFiveFields)
{
    SBytes n;
    n.i32(2).i32(1100).i32(1101).f32(4).f32(5).f32(6).f32(7).str("rhand").str("lhand");
    n.i32(3000).f32(11).f32(12).str("gnode").f32(14).f32(15).f32(16).f32(17).f32(18);
    // Field 22 is a list with count 2 and one float per pattern, 0.5 and 1.5. The 23 behind it is
    // already the next plain field, so a wrong entry size shows at m_lineOfFireDistance.
    n.f32(19).f32(20).i32(21).i32(2).f32(0.5f).f32(1.5f).f32(23).i32(24).i32(25).i32(26);
    n.i32(27).str("dmf").str("dmn").str("dsnd").f32(31).f32(32).f32(33).f32(34).f32(35);
    // Field 39 is the one-byte bool, followed by the run of integers 40 to 53. A wrong width here
    // would spoil that whole run.
    n.f32(36).f32(37).f32(38).b8(true).i32(40).i32(41).i32(42).i32(43).i32(44).i32(45);
    n.i32(46).i32(47).i32(48).i32(49).i32(50).i32(51).i32(52).i32(53);
    // Field 54 holds pairs of state name and weight, and field 55 plain strings. Both are lists
    // with their own count, and the second can only be found once the first has been read
    // completely.
    n.i32(2).str("AttackA").f32(60).str("AttackB").f32(40);
    n.i32(1).str("target!");
    auto r = ReadFixture<CComponentNPC>(62, n);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(2, r->m_team);
    EXPECT_EQ(1100, r->m_weaponTemplate);
    EXPECT_EQ(1101, r->m_rocketLauncherTemplate);
    EXPECT_EQ(4.0f, r->m_preferredRange);
    EXPECT_EQ(5.0f, r->m_value5);
    EXPECT_EQ(6.0f, r->m_motionStateDistance);
    EXPECT_EQ(7.0f, r->m_coverDistance);
    EXPECT_EQ("rhand", r->m_rightWeaponNode);
    EXPECT_EQ("lhand", r->m_leftWeaponNode);
    EXPECT_EQ(3000, r->m_grenadeTemplate);
    EXPECT_EQ(11.0f, r->m_grenadeMinDistance);
    EXPECT_EQ(12.0f, r->m_grenadeMaxDistance);
    EXPECT_EQ("gnode", r->m_grenadeNode);
    EXPECT_EQ(14.0f, r->m_value14);
    EXPECT_EQ(15.0f, r->m_fallAcceleration);
    EXPECT_EQ(16.0f, r->m_value16);
    EXPECT_EQ(17.0f, r->m_interactiveDistance);
    EXPECT_EQ(18.0f, r->m_meleeDamage);
    EXPECT_EQ(19.0f, r->m_meleeAngle);
    EXPECT_EQ(20.0f, r->m_value20);
    EXPECT_EQ(21, r->m_lineOfFireSteps);
    // The size is asserted first because the next line indexes the second entry, which would be
    // out of bounds for a shorter list.
    ASSERT_EQ(2u, r->m_lineOfFirePatterns.size());
    EXPECT_EQ(1.5f, r->m_lineOfFirePatterns[1].m_factor);
    EXPECT_EQ(23.0f, r->m_lineOfFireDistance);
    EXPECT_EQ(24, r->m_value24);
    EXPECT_EQ(25, r->m_rollChance);
    EXPECT_EQ(26, r->m_teleportDelayMin);
    EXPECT_EQ(27, r->m_teleportDelayMax);
    EXPECT_EQ("dmf", r->m_dyingMaterialFile);
    EXPECT_EQ("dmn", r->m_dyingMaterialName);
    EXPECT_EQ("dsnd", r->m_dyingSound);
    EXPECT_EQ(31.0f, r->m_stompMinDistance);
    EXPECT_EQ(32.0f, r->m_stompMaxDistance);
    EXPECT_EQ(33.0f, r->m_stompDamage);
    EXPECT_EQ(34.0f, r->m_stompRadius);
    EXPECT_EQ(35.0f, r->m_stompDelayMin);
    EXPECT_EQ(36.0f, r->m_stompDelayMax);
    EXPECT_EQ(37.0f, r->m_stompMoveValue1);
    EXPECT_EQ(38.0f, r->m_stompMoveValue2);
    EXPECT_TRUE(r->m_hovers);
    EXPECT_EQ(40, r->m_moveSpeed);
    EXPECT_EQ(41, r->m_rangedAttackChance);
    EXPECT_EQ(42, r->m_heavyChance);
    EXPECT_EQ(43, r->m_heavyDelayMin);
    EXPECT_EQ(44, r->m_heavyDelayMax);
    EXPECT_EQ(45, r->m_sweepChance);
    EXPECT_EQ(46, r->m_droneDelayMin);
    EXPECT_EQ(47, r->m_droneDelayMax);
    EXPECT_EQ(48, r->m_detonateDamage);
    EXPECT_EQ(49, r->m_detonateRadius);
    EXPECT_EQ(50, r->m_droneChance);
    EXPECT_EQ(51, r->m_droneTemplate);
    EXPECT_EQ(52, r->m_maxDrones);
    EXPECT_EQ(53, r->m_repositionChance);
    ASSERT_EQ(2u, r->m_attacks.size());
    EXPECT_EQ("AttackB", r->m_attacks[1].m_state);
    EXPECT_EQ(40.0f, r->m_attacks[1].m_weight);
    EXPECT_EQ((std::vector<std::string>{"target!"}), r->m_targetSounds);
}

TEST(NPCRecordFixtures, ConfigWeaponStatic)
{
    SBytes c;
    // The two integers and the two bools have different values, so swapping either pair fails a
    // check.
    c.i32(2).i32(3).b8(true).b8(false);
    auto cf = ReadFixture<CComponentNPC_Config>(63, c);
    ASSERT_NE(nullptr, cf);
    EXPECT_EQ(2, cf->m_weaponKind);
    EXPECT_EQ(3, cf->m_grenades);
    EXPECT_TRUE(cf->m_immobile);
    EXPECT_FALSE(cf->m_canUseMachineGuns);

    SBytes w;
    // The muzzle template is -1, so this record also covers a negative number in a template field.
    // It lies between a float and a string, where a shift by one byte would break the string's
    // length.
    w.i32(700).i32(5).b8(true).i32(4).i32(8000).f32(6).f32(0.5f).i32(-1).str("muzzle");
    // The fire sounds close the record as a counted list. Checking the second name proves that the
    // count and the first string were both consumed correctly.
    w.i32(80).b8(true).str("laser.tga").f32(100).f32(4).i32(2).str("bang1").str("bang2");
    auto we = ReadFixture<CComponentNPCWeapon>(59, w);
    ASSERT_NE(nullptr, we);
    EXPECT_EQ(700, we->m_projectileTemplate);
    EXPECT_EQ(5, we->m_sweepProjectiles);
    EXPECT_TRUE(we->m_persistentShot);
    EXPECT_EQ(4, we->m_value4);
    EXPECT_EQ(8000, we->m_range);
    EXPECT_EQ(6.0f, we->m_maxSpread);
    EXPECT_EQ(0.5f, we->m_spreadIncrease);
    EXPECT_EQ(-1, we->m_muzzleTemplate);
    EXPECT_EQ("muzzle", we->m_muzzleNode);
    EXPECT_EQ(80, we->m_muzzleTime);
    EXPECT_TRUE(we->m_hasLaser);
    EXPECT_EQ("laser.tga", we->m_laserTexture);
    EXPECT_EQ(100.0f, we->m_laserMinDistance);
    EXPECT_EQ(4.0f, we->m_laserTrackDivisor);
    EXPECT_EQ("bang2", we->m_fireSounds.at(1).m_name);

    SBytes s;
    // The yaw limits differ only in sign, so the two checks catch swapped limits as well as a lost
    // sign.
    s.i32(701).str("m").str("b").f32(-45).f32(45).f32(6).f32(12).b8(true);
    auto st = ReadFixture<CComponentNPCStatic>(64, s);
    ASSERT_NE(nullptr, st);
    EXPECT_EQ(701, st->m_projectileTemplate);
    EXPECT_EQ("m", st->m_muzzleNode);
    EXPECT_EQ("b", st->m_barrelBaseNode);
    EXPECT_EQ(-45.0f, st->m_yawLimitA);
    EXPECT_EQ(45.0f, st->m_yawLimitB);
    EXPECT_EQ(6.0f, st->m_value6);
    EXPECT_EQ(12.0f, st->m_contactDamage);
    EXPECT_TRUE(st->m_contactDamageOn);
}

TEST(GruntRecordFixtures, GruntAndConfig)
{
    SBytes g;
    // Numbers again equal their field position. The string "gn" is the fourth field, so the
    // integers jump from 3 to 5.
    g.i32(1).i32(2).i32(3).str("gn").i32(5).i32(6).i32(7).i32(8).i32(9).i32(10).i32(11);
    g.i32(12).i32(13).i32(14).i32(15).i32(16).str("rf").str("lf").str("jet").str("js");
    // Three lists follow the string "dia", with counts 1, 2 and 1. The first two become entries
    // with an m_name, while the last is a plain vector of strings; in the bytes all three look
    // alike, a count and then strings.
    g.str("dia").i32(1).str("pew").i32(2).str("flame1").str("flame2").i32(1).str("grr");
    auto r = ReadFixture<CComponentGruntAI>(21, g);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1, r->m_scatterHorizontal);
    EXPECT_EQ(2, r->m_scatterVertical);
    EXPECT_EQ(3, r->m_grenadeTemplate);
    EXPECT_EQ("gn", r->m_grenadeNode);
    EXPECT_EQ(5, r->m_coverWaitMin);
    EXPECT_EQ(6, r->m_coverWaitMax);
    EXPECT_EQ(7, r->m_jumpMinDistance);
    EXPECT_EQ(8, r->m_jumpMaxDistance);
    EXPECT_EQ(9, r->m_jumpChance);
    EXPECT_EQ(10, r->m_idleChance);
    EXPECT_EQ(11, r->m_value11);
    EXPECT_EQ(12, r->m_value12);
    EXPECT_EQ(13, r->m_attackDuration);
    EXPECT_EQ(14, r->m_arriveDistance);
    EXPECT_EQ(15, r->m_coverDistance);
    EXPECT_EQ(16, r->m_projectileTemplate);
    EXPECT_EQ("rf", r->m_rightFireNode);
    EXPECT_EQ("lf", r->m_leftFireNode);
    EXPECT_EQ("jet", r->m_jetSound);
    EXPECT_EQ("js", r->m_jumpStartSound);
    EXPECT_EQ("dia", r->m_deathInAirSound);
    EXPECT_EQ("pew", r->m_fireSounds.at(0).m_name);
    EXPECT_EQ("flame2", r->m_flyNodes.at(1).m_name);
    EXPECT_EQ((std::vector<std::string>{"grr"}), r->m_aggroSounds);

    SBytes c;
    // The bools are written as false, then true, so exchanged flags cannot pass.
    c.b8(false).b8(true).i32(4);
    auto cf = ReadFixture<CComponentGruntAI_Config>(22, c);
    ASSERT_NE(nullptr, cf);
    EXPECT_FALSE(cf->m_holdFacing);
    EXPECT_TRUE(cf->m_canJump);
    EXPECT_EQ(4, cf->m_grenades);
}

TEST(AlienRecordFixtures, CommanderConfigAndBoss)
{
    SBytes c;
    // Writes fields 1 to 24 with their own position as value. The loop's bounds are tied to the
    // field table: a field inserted into the record means splitting or moving the run.
    for (int i = 1; i <= 24; ++i)
        c.i32(i);
    c.str("tentacle");
    // The string above is field 25, so the run resumes at 26 and ends at 36. The record closes
    // with the list of aggro sounds and two single strings.
    for (int i = 26; i <= 36; ++i)
        c.i32(i);
    c.i32(1).str("roar").str("grab").str("throw");
    auto r = ReadFixture<CComponentAlienCommanderAI>(23, c);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1, r->m_throwWeight);
    EXPECT_EQ(2, r->m_repelWeight);
    EXPECT_EQ(3, r->m_fireWeight);
    EXPECT_EQ(4, r->m_throwMinDistance);
    EXPECT_EQ(5, r->m_throwObjectMinDistance);
    EXPECT_EQ(6, r->m_dragSpeed);
    EXPECT_EQ(7, r->m_holdDistance);
    EXPECT_EQ(8, r->m_repelDistance);
    EXPECT_EQ(9, r->m_fireMinDistance);
    EXPECT_EQ(10, r->m_strafeWeight);
    EXPECT_EQ(11, r->m_invisibleStrafeWeight);
    EXPECT_EQ(12, r->m_lateralRunWeight);
    EXPECT_EQ(13, r->m_invisibleLateralRunWeight);
    EXPECT_EQ(14, r->m_jumpWeight);
    EXPECT_EQ(15, r->m_jumpDistance);
    EXPECT_EQ(16, r->m_throwAngle);
    EXPECT_EQ(17, r->m_attackChance);
    EXPECT_EQ(18, r->m_value18);
    EXPECT_EQ(19, r->m_value19);
    EXPECT_EQ(20, r->m_lateralRunMin);
    EXPECT_EQ(21, r->m_lateralRunMax);
    EXPECT_EQ(22, r->m_attackWaitTime);
    EXPECT_EQ(23, r->m_throwSearchRadius);
    EXPECT_EQ(24, r->m_followTime);
    EXPECT_EQ("tentacle", r->m_throwNode);
    EXPECT_EQ(26, r->m_fireObjectTemplate);
    EXPECT_EQ(27, r->m_maxFireObjects);
    EXPECT_EQ(28, r->m_value28);
    EXPECT_EQ(29, r->m_value29);
    EXPECT_EQ(30, r->m_healthThresholdA);
    EXPECT_EQ(31, r->m_revealDamagePercent);
    EXPECT_EQ(32, r->m_invisibleFadeTime);
    EXPECT_EQ(33, r->m_invisibleValue);
    EXPECT_EQ(34, r->m_invisibleTime);
    EXPECT_EQ(35, r->m_eventDamage);
    EXPECT_EQ(36, r->m_meleeDamage);
    EXPECT_EQ("roar", r->m_aggroSounds.at(0).m_name);
    EXPECT_EQ("grab", r->m_grabSound);
    EXPECT_EQ("throw", r->m_throwSound);

    SBytes cfg;
    cfg.b8(true).b8(false);
    auto cf = ReadFixture<CComponentAlienCommanderAI_Config>(24, cfg);
    ASSERT_NE(nullptr, cf);
    EXPECT_TRUE(cf->m_startInvisible);
    EXPECT_FALSE(cf->m_noPauseMoves);

    SBytes b;
    // Seven strings come first and then the integer 8 in eighth place. The sixth has a name of its
    // own, "laser", because it lands in m_laserNode between the numbered nodes.
    b.str("n1").str("n2").str("n3").str("n4").str("n5").str("laser").str("n7").i32(8);
    // The leading 3 is the count, and the kinds are 0, 4 and 1. The check on index 1 therefore
    // expects 4.
    b.i32(3).i32(0).i32(4).i32(1);                   // attack sequence
    // A list of lists: 2 sets, the first with count 2 and the entries 1058 and 1059, the second
    // with count 0. The inner zero must be consumed as a count, otherwise m_droneSlots would
    // receive 0 instead of 11.
    b.i32(2).i32(2).i32(1058).i32(1059).i32(0);      // weapon sets: {1058, 1059}, {}
    b.i32(11).i32(12).i32(13).i32(14).i32(15).i32(16).str("beam.tga");
    // Fields 18 to 32 carry their own position; field 17 was the texture string written just
    // before.
    for (int i = 18; i <= 32; ++i)
        b.i32(i);
    b.i32(1).str("rifle");
    auto bo = ReadFixture<CComponentAlienBossAI>(25, b);
    ASSERT_NE(nullptr, bo);
    EXPECT_EQ("n1", bo->m_node1);
    EXPECT_EQ("n5", bo->m_node5);
    EXPECT_EQ("laser", bo->m_laserNode);
    EXPECT_EQ("n7", bo->m_node7);
    EXPECT_EQ(8, bo->m_repathInterval);
    ASSERT_EQ(3u, bo->m_attackSequence.size());
    EXPECT_EQ(4, bo->m_attackSequence[1].m_kind);
    ASSERT_EQ(2u, bo->m_weaponSets.size());
    EXPECT_EQ((std::vector<int32_t>{1058, 1059}), bo->m_weaponSets[0].m_weapons);
    // An empty inner list still makes a set, which is why the outer size is 2 while this set holds
    // nothing.
    EXPECT_TRUE(bo->m_weaponSets[1].m_weapons.empty());
    EXPECT_EQ(11, bo->m_droneSlots);
    EXPECT_EQ(12, bo->m_droneTemplate);
    EXPECT_EQ(13, bo->m_droneHeightMin);
    EXPECT_EQ(14, bo->m_droneHeightMax);
    EXPECT_EQ(15, bo->m_rocketTemplate);
    EXPECT_EQ(16, bo->m_bulletTemplate);
    EXPECT_EQ("beam.tga", bo->m_laserTexture);
    EXPECT_EQ(18, bo->m_value18);
    EXPECT_EQ(19, bo->m_value19);
    EXPECT_EQ(20, bo->m_dragSpeed);
    EXPECT_EQ(21, bo->m_holdDistance);
    EXPECT_EQ(22, bo->m_jumpPointMinDistance);
    EXPECT_EQ(23, bo->m_shootDistance);
    EXPECT_EQ(24, bo->m_preferredDistance);
    EXPECT_EQ(25, bo->m_jumpMinLength);
    EXPECT_EQ(26, bo->m_jumpPointMaxDistance);
    EXPECT_EQ(27, bo->m_jumpCooldown);
    EXPECT_EQ(28, bo->m_attackInterval);
    EXPECT_EQ(29, bo->m_wristTurnSpeed);
    EXPECT_EQ(30, bo->m_shockwaveDamage);
    EXPECT_EQ(31, bo->m_shockwaveRadius);
    EXPECT_EQ(32, bo->m_closeRange);
    EXPECT_EQ("rifle", bo->m_weaponNames.at(0).m_name);
}

TEST(MechRecordFixtures, AllFields)
{
    SBytes m;
    // Values equal field positions except for the first flag and the chance of 0.25 in seventh
    // place, which leaves 2 and 7 out of the number run.
    m.i32(1).b8(true).i32(3).i32(4).i32(5).i32(6).f32(0.25f);
    m.i32(8).i32(9).i32(10).i32(11).i32(12).i32(13).i32(14).i32(15).f32(16);
    // Two lists of the same entry type, a node name and a flag for the left side. The flags differ
    // within the first list, so the check on "gunR" shows that each entry kept its own flag.
    m.i32(2).str("gunL").b8(true).str("gunR").b8(false);
    m.i32(1).str("pod").b8(true);
    m.str("s19").str("s20").str("s21").str("torso").str("weapons").str("loop").str("stop");
    m.str("missile").str("cool");
    m.i32(1).str("stomp");
    m.f32(29).f32(30).f32(31).i32(32).i32(33).i32(34).i32(35);
    auto r = ReadFixture<CComponentMechAI>(26, m);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1, r->m_attackRange);
    EXPECT_TRUE(r->m_attackOnlyInRange);
    EXPECT_EQ(3, r->m_burstMin);
    EXPECT_EQ(4, r->m_burstMax);
    EXPECT_EQ(5, r->m_salvoMin);
    EXPECT_EQ(6, r->m_salvoMax);
    EXPECT_EQ(0.25f, r->m_missileChance);
    EXPECT_EQ(8, r->m_value8);
    // With 8 and 12 both in place, the fields between them took exactly the bytes they should. The
    // strings around "s20" and the integers around 33 are bracketed in the same way.
    EXPECT_EQ(12, r->m_value12);
    EXPECT_EQ(13, r->m_fireRange);
    EXPECT_EQ(14, r->m_gunDistance);
    EXPECT_EQ(15, r->m_missileDistance);
    EXPECT_EQ(16.0f, r->m_pitchSpeed);
    ASSERT_EQ(2u, r->m_machineGunNodes.size());
    EXPECT_EQ("gunR", r->m_machineGunNodes[1].m_node);
    EXPECT_FALSE(r->m_machineGunNodes[1].m_left);
    EXPECT_TRUE(r->m_rocketNodes.at(0).m_left);
    EXPECT_EQ("s19", r->m_string19);
    EXPECT_EQ("s21", r->m_string21);
    EXPECT_EQ("torso", r->m_torsoNode);
    EXPECT_EQ("weapons", r->m_weaponsNode);
    EXPECT_EQ("loop", r->m_gunLoopSound);
    EXPECT_EQ("stop", r->m_gunStopSound);
    EXPECT_EQ("missile", r->m_missileSound);
    EXPECT_EQ("cool", r->m_cooldownSound);
    EXPECT_EQ("stomp", r->m_walkSounds.at(0).m_name);
    EXPECT_EQ(29.0f, r->m_rotateAnimSpeed);
    EXPECT_EQ(30.0f, r->m_torsoYawSpeed);
    EXPECT_EQ(31.0f, r->m_torsoYawLimit);
    EXPECT_EQ(32, r->m_value32);
    EXPECT_EQ(34, r->m_value34);
    EXPECT_EQ(35, r->m_followTime);
}

// Five records of different enemies, each with its own buffer, so a fault in one layout does not
// move the bytes of the next. A null result does end the test, and the records after it are then
// not read.
TEST(MachineEnemyRecordFixtures, FireTrailDroneTurretTentacleMachineGun)
{
    SBytes f;
    f.f32(12.5f).i32(300).i32(8);
    auto ft = ReadFixture<CComponentFireTrailAI>(46, f);
    ASSERT_NE(nullptr, ft);
    EXPECT_EQ(12.5f, ft->m_damage);
    EXPECT_EQ(300, ft->m_speed);
    EXPECT_EQ(8, ft->m_partCount);

    SBytes d;
    // The fire sounds take third place as a list with one entry, so the numbered values resume at
    // 4 and run on to 28.
    d.b8(true).i32(2).i32(1).str("zap").i32(4).i32(5).i32(6).i32(7).i32(8).i32(9);
    // Integers and floats are both four bytes wide, so reading one as the other shifts nothing but
    // changes the value: the bits of 10.0f taken as an integer give 1092616192. The alternating
    // types in this run make such a mix-up visible.
    d.f32(10).f32(11).f32(12).i32(13).i32(14).f32(15).i32(16).f32(17).f32(18).i32(19);
    d.i32(20).i32(21).i32(22).i32(23).f32(24).f32(25).i32(26).f32(27).f32(28);
    auto dr = ReadFixture<CComponentDroneAI>(50, d);
    ASSERT_NE(nullptr, dr);
    EXPECT_TRUE(dr->m_followTarget);
    EXPECT_EQ(2, dr->m_projectileTemplate);
    EXPECT_EQ("zap", dr->m_fireSounds.at(0).m_name);
    EXPECT_EQ(4, dr->m_hoverMin);
    EXPECT_EQ(5, dr->m_hoverMax);
    EXPECT_EQ(6, dr->m_detectDistance);
    EXPECT_EQ(7, dr->m_targetDistanceMin);
    EXPECT_EQ(8, dr->m_targetDistanceMax);
    EXPECT_EQ(9, dr->m_speed);
    EXPECT_EQ(10.0f, dr->m_hoverProbe);
    EXPECT_EQ(11.0f, dr->m_hoverRate);
    EXPECT_EQ(12.0f, dr->m_minClearance);
    EXPECT_EQ(13, dr->m_wanderTimeMin);
    EXPECT_EQ(14, dr->m_wanderTimeMax);
    EXPECT_EQ(15.0f, dr->m_wanderSpeed);
    EXPECT_EQ(16, dr->m_trailSamples);
    EXPECT_EQ(17.0f, dr->m_followDistance);
    EXPECT_EQ(18.0f, dr->m_followRate);
    EXPECT_EQ(19, dr->m_burstPauseMin);
    EXPECT_EQ(20, dr->m_burstPauseMax);
    EXPECT_EQ(21, dr->m_burstMin);
    EXPECT_EQ(22, dr->m_burstMax);
    EXPECT_EQ(23, dr->m_shotInterval);
    EXPECT_EQ(24.0f, dr->m_avoidLookAhead);
    EXPECT_EQ(25.0f, dr->m_avoidStrength);
    EXPECT_EQ(26, dr->m_separationDistance);
    EXPECT_EQ(27.0f, dr->m_separationStrength);
    EXPECT_EQ(28.0f, dr->m_giveUpDamping);

    SBytes t;
    t.i32(1).i32(2).str("node").i32(4).i32(5).b8(true).b8(false).str("node2").f32(9).i32(10);
    // The aim points are a list with count 2 and one waypoint id each. The 12 behind them is the
    // shot range, and the fire sounds end the record.
    t.i32(2).i32(2025).i32(2026).i32(12).i32(1).str("pew");
    auto tu = ReadFixture<CComponentLaserTurretAI>(51, t);
    ASSERT_NE(nullptr, tu);
    EXPECT_EQ(1, tu->m_projectileTemplate);
    EXPECT_EQ(2, tu->m_muzzleTemplate);
    EXPECT_EQ("node", tu->m_node);
    EXPECT_EQ(4, tu->m_muzzleTime);
    EXPECT_EQ(5, tu->m_scatter);
    EXPECT_TRUE(tu->m_friendly);
    EXPECT_FALSE(tu->m_attackFast);
    EXPECT_EQ("node2", tu->m_node2);
    EXPECT_EQ(9.0f, tu->m_rotationSpeed);
    EXPECT_EQ(10, tu->m_shotsPerPoint);
    ASSERT_EQ(2u, tu->m_aimPoints.size());
    EXPECT_EQ(2026, tu->m_aimPoints[1].m_waypoint);
    EXPECT_EQ(12, tu->m_shotRange);
    EXPECT_EQ("pew", tu->m_fireSounds.at(0).m_name);

    SBytes te;
    te.i32(250).str("base").str("tip");
    auto tc = ReadFixture<CComponentTentacleAI>(54, te);
    ASSERT_NE(nullptr, tc);
    EXPECT_EQ(250, tc->m_growSpeed);
    EXPECT_EQ("base", tc->m_segmentBaseNode);
    EXPECT_EQ("tip", tc->m_segmentTipNode);

    SBytes g;
    // The string "n3" belongs to m_node3 but is the seventh field, so the next number is 8. The
    // pitch limits have opposite signs, which shows both a swap and a lost sign.
    g.i32(1).str("fire").str("flash").f32(4).f32(-10).f32(30).str("n3").i32(8).i32(9).i32(10);
    // Field 16 is the bool that precedes the rocket fields; the 17 and 19 around "s18" show that
    // it was read as one byte.
    g.i32(11).i32(12).f32(13).str("brrr").str("end").b8(true).i32(17).str("s18").i32(19);
    g.str("whoosh");
    auto mg = ReadFixture<CComponentMachineGunAI>(55, g);
    ASSERT_NE(nullptr, mg);
    EXPECT_EQ(1, mg->m_projectileTemplate);
    EXPECT_EQ("fire", mg->m_fireNode);
    EXPECT_EQ("flash", mg->m_flashNode);
    EXPECT_EQ(4.0f, mg->m_yawSpeed);
    EXPECT_EQ(-10.0f, mg->m_pitchMin);
    EXPECT_EQ(30.0f, mg->m_pitchMax);
    EXPECT_EQ("n3", mg->m_node3);
    EXPECT_EQ(8, mg->m_fireDelay);
    EXPECT_EQ(9, mg->m_burstMin);
    EXPECT_EQ(10, mg->m_burstMax);
    EXPECT_EQ(11, mg->m_pauseMin);
    EXPECT_EQ(12, mg->m_pauseMax);
    EXPECT_EQ(13.0f, mg->m_value13);
    EXPECT_EQ("brrr", mg->m_fireSound);
    EXPECT_EQ("end", mg->m_burstEndSound);
    EXPECT_TRUE(mg->m_firesRockets);
    EXPECT_EQ(17, mg->m_rocketTemplate);
    EXPECT_EQ("s18", mg->m_string18);
    EXPECT_EQ(19, mg->m_rocketInterval);
    EXPECT_EQ("whoosh", mg->m_rocketSound);
}

// Short records with neighbouring fields of the same type. The paired values differ, such as 9001
// and 9002 or "left" and "right", because equal ones would hide an exchange.
TEST(MachineryRecordFixtures, CarAIConfigDoorElevator)
{
    SBytes c;
    c.i32(9001).i32(9002).str("gun_mount").str("roof");
    auto car = ReadFixture<CComponentCarAI>(70, c);
    ASSERT_NE(nullptr, car);
    EXPECT_EQ(9001, car->m_gunnerTemplate);
    EXPECT_EQ(9002, car->m_gunTemplate);
    EXPECT_EQ("gun_mount", car->m_gunNode);
    EXPECT_EQ("roof", car->m_hiddenNode);

    SBytes cc;
    // An integer followed by a bool makes this record five bytes long, so the flag comes from the
    // very last byte.
    cc.i32(2030).b8(true);
    auto cfg = ReadFixture<CComponentCarAI_Config>(71, cc);
    ASSERT_NE(nullptr, cfg);
    EXPECT_EQ(2030, cfg->m_startWaypoint);
    EXPECT_TRUE(cfg->m_armed);

    SBytes d;
    d.i32(400).str("left").str("right");
    auto door = ReadFixture<CComponentDoorAI>(73, d);
    ASSERT_NE(nullptr, door);
    EXPECT_EQ(400, door->m_openDistance);
    EXPECT_EQ("left", door->m_node1);
    EXPECT_EQ("right", door->m_node2);

    SBytes e;
    // The two waypoints differ by one, enough to tell start from end, and the speed of 3.5 has an
    // exact float form.
    e.i32(2040).i32(2041).f32(3.5f);
    auto el = ReadFixture<CComponentElevatorAI>(75, e);
    ASSERT_NE(nullptr, el);
    EXPECT_EQ(2040, el->m_startWaypoint);
    EXPECT_EQ(2041, el->m_endWaypoint);
    EXPECT_EQ(3.5f, el->m_speed);
}
