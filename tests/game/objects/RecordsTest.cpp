// Hand-written byte fixtures of the multiplayer, player, player-mode, weapon, projectile,
// remote-player, power, difficulty, tutorial and car physics records: fields in the order of
// each record's field table, with distinct values so a shifted field shows.
#include "game/objects/ComponentRecords.h"
#include "game/objects/ComponentTemplates.h"
#include "tests/game/objects/ByteFixture.h"
#include "tools/golfile/lib/RecordWriter.h"

#include <gtest/gtest.h>

#include <memory>

// Builds the bytes of one record at a time by hand, reads them through ReadFixture with the
// record's type id, and compares the fields with the values written. The order of the calls on
// SBytes is the layout under test, so the byte builder and the checks below it must change
// together. Many fixtures number their values by field position, which turns a shifted read into a
// visible wrong number. The last part drives the dispatcher directly with unknown ids, foreign
// records, bad counts and shortened data, and writes records back to bytes to compare them.
TEST(MultiplayerRecordFixtures, PerksFlagHomeBasePowerUpGameMode)
{
    SBytes p;
    // Nineteen floats of 4 bytes make the 76 bytes checked below. Element k holds (k + 1) * 10, so
    // the last one, index 18, is 190.
    for (int i = 1; i <= 19; ++i)
        p.f32(static_cast<float>(i * 10));
    auto pk = ReadFixture<CComponentMPPerks>(44, p);
    ASSERT_NE(nullptr, pk);
    EXPECT_EQ(76u, p.size());
    EXPECT_EQ(10.0f, pk->m_perkValues[0]);
    EXPECT_EQ(190.0f, pk->m_perkValues[18]);

    SBytes f;
    // These eight bytes serve two record types. Types 79 and 80 both read a radius and then a
    // team, so a change to one layout breaks one of the two reads and leaves the other passing.
    f.i32(60).i32(1);
    auto fl = ReadFixture<CComponentFlag>(79, f);
    ASSERT_NE(nullptr, fl);
    EXPECT_EQ(60, fl->m_radius);
    EXPECT_EQ(1, fl->m_team);
    auto hb = ReadFixture<CComponentHomeBase>(80, f);
    ASSERT_NE(nullptr, hb);
    EXPECT_EQ(60, hb->m_radius);
    EXPECT_EQ(1, hb->m_team);

    SBytes u;
    // Five integers and a string: 5 * 4 + 2 + 4 = 26 bytes. The string comes last, so a missing or
    // extra integer before it would also spoil its length field.
    u.i32(3).i32(2).i32(30).i32(15).i32(50).str("heal");
    auto pu = ReadFixture<CComponentMPPowerUp>(94, u);
    ASSERT_NE(nullptr, pu);
    EXPECT_EQ(3, pu->m_kind);
    EXPECT_EQ(2, pu->m_value2);
    EXPECT_EQ(30, pu->m_respawnTime);
    EXPECT_EQ(15, pu->m_duration);
    EXPECT_EQ(50, pu->m_amount);
    EXPECT_EQ("heal", pu->m_sound);

    SBytes g;
    // Nine flags of one byte each. The four m_opt fields and the four plain fields of the same
    // names get opposite values, for example m_optTeam false and m_team true, so reading the two
    // groups in swapped order fails.
    g.b8(true).b8(false).b8(false).b8(true).b8(false).b8(false).b8(true).b8(true).b8(false);
    auto gm = ReadFixture<CComponentMPGameMode>(95, g);
    ASSERT_NE(nullptr, gm);
    EXPECT_EQ(9u, g.size());
    EXPECT_TRUE(gm->m_optFreeForAll);
    EXPECT_FALSE(gm->m_optTeam);
    EXPECT_FALSE(gm->m_optCaptureFlag);
    EXPECT_TRUE(gm->m_optFreeze);
    EXPECT_FALSE(gm->m_flag5);
    EXPECT_FALSE(gm->m_freeForAll);
    EXPECT_TRUE(gm->m_team);
    EXPECT_TRUE(gm->m_captureFlag);
    EXPECT_FALSE(gm->m_freeze);
}

TEST(MultiplayerRecordFixtures, XPUnlockTablesLevelsRanksMusic)
{
    SBytes x;
    // Twenty-seven integers, where element k holds (k + 1) * 5. Checking the first and the last, 5
    // and 135, pins both ends of the array.
    for (int i = 1; i <= 27; ++i)
        x.i32(i * 5);
    auto xp = ReadFixture<CComponentMPXPGain>(93, x);
    ASSERT_NE(nullptr, xp);
    EXPECT_EQ(5, xp->m_xp[0]);
    EXPECT_EQ(135, xp->m_xp[26]);

    SBytes w;
    // Two plain integers, then the list count 1, then one entry of four integers. The 1 in third
    // place is not a field: read as one, it would push 1058 into the count.
    w.i32(7).i32(3).i32(1).i32(1058).i32(4).i32(33).i32(34);
    auto uw = ReadFixture<CComponentMPUnlockTableWeapons>(99, w);
    ASSERT_NE(nullptr, uw);
    EXPECT_EQ(7, uw->m_value1);
    EXPECT_EQ(3, uw->m_slotLevel);
    ASSERT_EQ(1u, uw->m_entries.size());
    EXPECT_EQ(1058, uw->m_entries[0].m_id);
    EXPECT_EQ(4, uw->m_entries[0].m_unlockLevel);
    EXPECT_EQ(33, uw->m_entries[0].m_value3);
    EXPECT_EQ(34, uw->m_entries[0].m_value4);
    // The same bytes are read again as type 100, whose entries have the same four integers.
    // Checking the last value of the entry is enough to show that the fields before it have the
    // same total size.
    auto ui = ReadFixture<CComponentMPUnlockTableItems>(100, w);
    ASSERT_NE(nullptr, ui);
    // at() throws on an empty list, so a lost entry fails this test cleanly, whereas operator[]
    // would read past the end of the vector.
    EXPECT_EQ(34, ui->m_entries.at(0).m_value4);

    SBytes pk;
    // A perk entry is one integer longer than a weapon entry: after 0, 5 and the count 1 come 13,
    // 6, 2, 44 and 45. Read with the four-integer layout, the entry would lose its last value.
    pk.i32(0).i32(5).i32(1).i32(13).i32(6).i32(2).i32(44).i32(45);
    auto up = ReadFixture<CComponentMPUnlockTablePerks>(101, pk);
    ASSERT_NE(nullptr, up);
    const CContainerPerk& perk = up->m_entries.at(0);
    EXPECT_EQ(13, perk.m_id);
    EXPECT_EQ(6, perk.m_unlockLevel);
    EXPECT_EQ(2, perk.m_requirement);
    EXPECT_EQ(44, perk.m_value4);
    EXPECT_EQ(45, perk.m_value5);

    SBytes l;
    l.i32(3).i32(100).i32(300).i32(900);
    auto lx = ReadFixture<CComponentMPLevelXPTable>(102, l);
    ASSERT_NE(nullptr, lx);
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping.
    // Without them the commas in the list would split the macro arguments.
    EXPECT_EQ((std::vector<int32_t>{100, 300, 900}), lx->m_levelXp);

    SBytes r;
    // Entries of different lengths are possible because of the string. The first takes 2 + 6 + 4 =
    // 12 bytes, and the second must start right after them for "RANK_2" and 4 to come out.
    r.i32(2).str("RANK_1").i32(0).str("RANK_2").i32(4);
    auto rk = ReadFixture<CComponentMPRankLevel>(103, r);
    ASSERT_NE(nullptr, rk);
    EXPECT_EQ("RANK_2", rk->m_ranks.at(1).m_name);
    EXPECT_EQ(4, rk->m_ranks[1].m_iconOffset);

    SBytes m;
    m.i32(1).str("battle.ogg");
    auto mu = ReadFixture<CComponentMPMusics>(104, m);
    ASSERT_NE(nullptr, mu);
    EXPECT_EQ("battle.ogg", mu->m_musics.at(0).m_name);
}

TEST(PlayerRecordFixtures, PlayerBaseAndPlayer)
{
    SBytes b;
    // Two floats, then two lists of names with their own counts. The first list has two entries
    // and the second has one, so exchanging the lists would give "dead" as a hurt sound and make
    // at(1) throw.
    b.f32(5).f32(3000).i32(2).str("hurt1").str("hurt2").i32(1).str("dead");
    auto pb = ReadFixture<CComponentPlayerBaseComponent>(31, b);
    ASSERT_NE(nullptr, pb);
    EXPECT_EQ(5.0f, pb->m_regenRate);
    EXPECT_EQ(3000.0f, pb->m_regenDelay);
    EXPECT_EQ("hurt2", pb->m_hurtSounds.at(1).m_name);
    EXPECT_EQ("dead", pb->m_deathSounds.at(0).m_name);

    SBytes p; // eighteen floats, five integers, one list, six strings
    // The value of each number is its place in the record, so an expected 14.0f below says that
    // the field is the fourteenth. Keep this when inserting a field, by renumbering the values
    // behind it.
    for (int i = 1; i <= 18; ++i)
        p.f32(static_cast<float>(i));
    // The integers continue the numbering at 19. If the reader took one float too many, it would
    // see the bits of the integer 19 as a float, a tiny number near zero, and the strings behind
    // would be lost.
    for (int i = 19; i <= 23; ++i)
        p.i32(i);
    // The 1 is the count of the melee sound list and "punch" its single entry. The five strings
    // after it, with "out" on the next line, are plain fields without a count.
    p.i32(1).str("punch").str("jump").str("land").str("fall").str("splashhi").str("splash");
    p.str("out");
    auto pc = ReadFixture<CComponentPlayerComponent>(32, p);
    ASSERT_NE(nullptr, pc);
    EXPECT_EQ(1.0f, pc->m_speedFactorA);
    EXPECT_EQ(2.0f, pc->m_speedFactorB);
    EXPECT_EQ(3.0f, pc->m_value3);
    EXPECT_EQ(4.0f, pc->m_jumpHeight);
    EXPECT_EQ(5.0f, pc->m_jumpHeightMP);
    EXPECT_EQ(6.0f, pc->m_gravity);
    EXPECT_EQ(7.0f, pc->m_explosionImpulse);
    EXPECT_EQ(8.0f, pc->m_slideFactor);
    EXPECT_EQ(9.0f, pc->m_maxSafeFall);
    EXPECT_EQ(10.0f, pc->m_value10);
    EXPECT_EQ(11.0f, pc->m_landSoundHeight);
    EXPECT_EQ(12.0f, pc->m_fallDamageFactor);
    EXPECT_EQ(13.0f, pc->m_value13);
    EXPECT_EQ(14.0f, pc->m_stepSoundHeight);
    EXPECT_EQ(15.0f, pc->m_levelDelay);
    EXPECT_EQ(16.0f, pc->m_levelSpeed);
    EXPECT_EQ(17.0f, pc->m_value17);
    EXPECT_EQ(18.0f, pc->m_jumpCarry);
    // First of the five integers. It follows the eighteenth float directly, since the encoding has
    // no padding or type marks between fields.
    EXPECT_EQ(19, pc->m_firstStepTime);
    EXPECT_EQ(20, pc->m_value20);
    EXPECT_EQ(21, pc->m_stepTimeFast);
    EXPECT_EQ(22, pc->m_stepTimeSlow);
    EXPECT_EQ(23, pc->m_runThreshold);
    EXPECT_EQ("punch", pc->m_meleeHitSounds.at(0).m_name);
    EXPECT_EQ("jump", pc->m_jumpSound);
    EXPECT_EQ("land", pc->m_landSound);
    EXPECT_EQ("fall", pc->m_fallDamageSound);
    EXPECT_EQ("splashhi", pc->m_waterHighSound);
    EXPECT_EQ("splash", pc->m_waterSound);
    EXPECT_EQ("out", pc->m_waterExitSound);
}

TEST(PlayerRecordFixtures, ControlRecordInItsTypeOrder)
{
    // Eleven integers, a flag, ten floats, two flags, five floats, a flag, eight floats, a flag
    // and nine floats.
    SBytes c;
    // Values equal field positions here too. The flags take positions 12, 23, 24, 30 and 39, which
    // is why the loops below skip those numbers. In bytes that is 43 numbers of 4 and 5 flags, 177
    // together.
    for (int i = 1; i <= 11; ++i)
        c.i32(i);
    c.b8(true);
    for (int i = 13; i <= 22; ++i)
        c.f32(static_cast<float>(i));
    // Two flags in a row with different values, so exchanging m_steppedLook and m_directLook
    // fails. Each takes one byte, and a flag read as four bytes would swallow part of the float
    // 25.
    c.b8(false).b8(true);
    for (int i = 25; i <= 29; ++i)
        c.f32(static_cast<float>(i));
    c.b8(true);
    for (int i = 31; i <= 38; ++i)
        c.f32(static_cast<float>(i));
    c.b8(false);
    for (int i = 40; i <= 48; ++i)
        c.f32(static_cast<float>(i));
    auto r = ReadFixture<CComponentPlayerControl>(43, c);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1, r->m_lookSensitivityY);
    EXPECT_EQ(2, r->m_lookSensitivityX);
    EXPECT_EQ(3, r->m_moveFactor);
    EXPECT_EQ(4, r->m_strafeFactor);
    // Positions 5 and 6 have no check of their own, but 7 arriving here shows that they were read
    // with the right size.
    EXPECT_EQ(7, r->m_value7);
    EXPECT_EQ(8, r->m_tiltMoveFactor);
    EXPECT_EQ(9, r->m_tiltStrafeFactor);
    EXPECT_EQ(10, r->m_keyForward);
    EXPECT_EQ(11, r->m_keySide);
    EXPECT_TRUE(r->m_steppedMove);
    EXPECT_EQ(13.0f, r->m_moveLimit1);
    EXPECT_EQ(14.0f, r->m_moveLimit2);
    EXPECT_EQ(15.0f, r->m_moveValue1);
    // The jump from 15 to 17 leaves out position 16, as position 19 to 21 are left out below. The
    // neighbours on both sides fix the offset of the values between them.
    EXPECT_EQ(17.0f, r->m_moveValue3);
    EXPECT_EQ(18.0f, r->m_strafeLimit1);
    EXPECT_EQ(22.0f, r->m_strafeValue3);
    EXPECT_FALSE(r->m_steppedLook);
    EXPECT_TRUE(r->m_directLook);
    EXPECT_EQ(25.0f, r->m_stepLimit1);
    EXPECT_EQ(29.0f, r->m_stepValue3);
    EXPECT_TRUE(r->m_flag30);
    // An array field covers positions 31 to 38, so element k is 31 + k. Its two ends are checked
    // and the flag at 39 follows.
    EXPECT_EQ(31.0f, r->m_values31[0]);
    EXPECT_EQ(38.0f, r->m_values31[7]);
    EXPECT_FALSE(r->m_flag39);
    // The nine floats from 40 on are split: five go to this array, 40 to 44, and the last four, 45
    // to 48, have names of their own.
    EXPECT_EQ(40.0f, r->m_values40[0]);
    EXPECT_EQ(44.0f, r->m_values40[4]);
    EXPECT_EQ(45.0f, r->m_look2SensitivityY);
    EXPECT_EQ(46.0f, r->m_look2SensitivityX);
    EXPECT_EQ(47.0f, r->m_sniperSensitivity);
    EXPECT_EQ(48.0f, r->m_sniperSensitivityMax);
}

TEST(PlayerModeRecordFixtures, BikeCarAndConfigShareTheirLayouts)
{
    SBytes car;
    car.str("a").str("b").str("engine").str("skid").str("e").f32(6).i32(7);
    // Copies the car bytes before the tuning bytes are appended, so car itself stays at its own
    // length of 31 bytes while bike grows to 71.
    SBytes bike = car;
    SBytes tuning;
    // The numbering goes on from the car's 7, so in the joined record 8 to 17 are field positions.
    // The eighth of the ten is an integer between floats.
    tuning.f32(8).f32(9).f32(10).f32(11).f32(12).f32(13).f32(14).i32(15).f32(16).f32(17);
    // The bike record is the car layout followed by the tuning layout. Building it by joining the
    // two byte runs states that relation in the test: a change to either part alone shows up as a
    // mismatch.
    bike.m_bytes.insert(bike.m_bytes.end(), tuning.m_bytes.begin(), tuning.m_bytes.end());

    auto c = ReadFixture<CComponentPlayerCarComponent>(39, car);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ("a", c->m_string1);
    EXPECT_EQ("b", c->m_string2);
    EXPECT_EQ("engine", c->m_sound1);
    EXPECT_EQ("skid", c->m_sound2);
    EXPECT_EQ("e", c->m_string5);
    EXPECT_EQ(6.0f, c->m_value6);
    EXPECT_EQ(7, c->m_value7);

    auto b = ReadFixture<CComponentPlayerBikeComponent>(36, bike);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ("skid", b->m_sound2);
    EXPECT_EQ(7, b->m_value7);
    EXPECT_EQ(8.0f, b->m_accel);
    EXPECT_EQ(9.0f, b->m_accelAlt);
    EXPECT_EQ(10.0f, b->m_turnRate);
    EXPECT_EQ(11.0f, b->m_turnRateAlt);
    EXPECT_EQ(12.0f, b->m_maxSpeed);
    EXPECT_EQ(13.0f, b->m_idleDecel);
    EXPECT_EQ(14.0f, b->m_leanDivisor);
    EXPECT_EQ(15, b->m_slideThreshold);
    EXPECT_EQ(16.0f, b->m_slideFriction);
    EXPECT_EQ(17.0f, b->m_slideFriction2);

    // The tuning bytes are read once more, this time from the start of a record. The expected
    // values match those of the bike because the same ten fields are used in the same order.
    auto cfg = ReadFixture<CComponentPlayerBikeConfig>(37, tuning);
    ASSERT_NE(nullptr, cfg);
    EXPECT_EQ(8.0f, cfg->m_accel);
    EXPECT_EQ(12.0f, cfg->m_maxSpeed);
    EXPECT_EQ(15, cfg->m_slideThreshold);
    EXPECT_EQ(17.0f, cfg->m_slideFriction2);
}

TEST(PlayerModeRecordFixtures, CaughtGunMechFly)
{
    SBytes ca;
    // A record of a single string: 2 length bytes and 6 characters.
    ca.str("caught");
    auto c = ReadFixture<CComponentPlayerCaughtComponent>(38, ca);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ("caught", c->m_name);

    SBytes g;
    // A name and three floats. Small whole numbers have an exact float form, so plain equality is
    // right here and no tolerance is needed.
    g.str("mg").f32(8).f32(2).f32(4);
    auto mg = ReadFixture<CComponentPlayerMachineGunComponent>(40, g);
    ASSERT_NE(nullptr, mg);
    EXPECT_EQ("mg", mg->m_name);
    EXPECT_EQ(8.0f, mg->m_maxSpread);
    EXPECT_EQ(2.0f, mg->m_fireSpreadInc);
    EXPECT_EQ(4.0f, mg->m_spreadDec);

    SBytes m;
    // Begins like the machine gun record, with a name and three floats, and then adds a list of
    // names and a last float. The 0.25 behind the list is found only if both strings are consumed
    // to their last byte.
    m.str("mech").f32(6).f32(3).f32(1).i32(2).str("clank1").str("clank2").f32(0.25f);
    auto me = ReadFixture<CComponentPlayerMechComponent>(41, m);
    ASSERT_NE(nullptr, me);
    EXPECT_EQ(6.0f, me->m_maxSpread);
    EXPECT_EQ(1.0f, me->m_spreadDec);
    EXPECT_EQ("clank2", me->m_stepSounds.at(1).m_name);
    EXPECT_EQ(0.25f, me->m_damageFactor);

    SBytes f;
    // A negative, fractional value: it would not survive being read as an integer, and -3.5 is
    // exact in binary.
    f.f32(-3.5f);
    auto fl = ReadFixture<CComponentPlayerControlledFlyComponent>(42, f);
    ASSERT_NE(nullptr, fl);
    EXPECT_EQ(-3.5f, fl->m_minVerticalSpeed);
}

TEST(WeaponRecordFixtures, WeaponWithAFireMode)
{
    SBytes w;
    // Five strings in a row, the name and two pairs of model file and node. Their texts differ, so
    // a mix-up between the first and the second pair is seen.
    w.str("rifle").str("scope.bdae").str("hand").str("mag.bdae").str("hand2");
    // The first 1 is the count of the visible node list, "barrel" its entry, and the second 1 is
    // the weapon kind. The equal numbers hide a swap, but the text between them does not.
    w.i32(1).str("barrel").i32(1);
    w.i32(1);                                        // one fire mode
    // From here to "stop" on the next line the bytes belong to the fire mode entry. Two times, 100
    // and 200, and the counts 3 and 60 are chosen to differ so that neighbours cannot be
    // exchanged.
    w.i32(12).b8(true).i32(100).i32(200).i32(3).i32(60).i32(40).str("mz1").str("mz2");
    // Two muzzle times, then a list of two shot sounds inside the entry, then three plain strings.
    // The nested count 2 must be consumed before "reload" can be read as a field.
    w.i32(50).i32(55).i32(2).str("shot1").str("shot2").str("reload").str("loop").str("stop");
    // The fire mode is finished and the -1 is a field of the weapon again. If the entry were read
    // one field too short or too long, this is the first weapon field to go wrong.
    w.i32(-1).str("ok").str("bad").str("beam.tga").b8(true).b8(false).b8(true);
    // Ten integers. The -1 for the maximum ammo is stored as it stands, next to a clip size of 30,
    // so the reader does not clamp negative values.
    w.i32(2).i32(6).i32(1).i32(-1).i32(30).i32(21).i32(22).i32(8000).i32(500).i32(25);
    // Six floats, then a sprite name and a list with one texture. "cross" and "cross.tga" are
    // similar texts but of different lengths, 5 and 9, so the length fields matter.
    w.f32(1.5f).f32(0.5f).f32(26).f32(27).f32(28).f32(29).str("cross").i32(1).str("cross.tga");
    // A flag, four integers from 35 to 38, two strings and two flags. The last two flags differ,
    // which fixes their order at the very end of the record.
    w.b8(true).i32(35).i32(36).i32(37).i32(38).str("col1").str("col2").b8(false).b8(true);
    auto r = ReadFixture<CComponentWeapon>(58, w);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ("rifle", r->m_name);
    EXPECT_EQ("scope.bdae", r->m_modelFile);
    EXPECT_EQ("hand", r->m_modelNode);
    EXPECT_EQ("mag.bdae", r->m_model2File);
    EXPECT_EQ("hand2", r->m_model2Node);
    EXPECT_EQ("barrel", r->m_visibleNodes.at(0).m_node);
    EXPECT_EQ(1, r->m_weaponKind);
    ASSERT_EQ(1u, r->m_fireModes.size());
    // A reference into the vector keeps the checks short. It stays valid because the record is not
    // changed after the read, and the size was asserted just before.
    const CContainerMultiFire& f = r->m_fireModes[0];
    EXPECT_EQ(12, f.m_projectileId);
    EXPECT_TRUE(f.m_continuous);
    EXPECT_EQ(100, f.m_cooldown);
    EXPECT_EQ(200, f.m_refireTime);
    EXPECT_EQ(3, f.m_recoilAnim);
    EXPECT_EQ(60, f.m_initialAmmo);
    EXPECT_EQ(40, f.m_muzzleObjectId);
    EXPECT_EQ("mz1", f.m_muzzleNode);
    EXPECT_EQ("mz2", f.m_muzzleNode2);
    EXPECT_EQ(50, f.m_muzzleTime);
    EXPECT_EQ(55, f.m_muzzleTime2);
    EXPECT_EQ("shot2", f.m_shotSounds.at(1).m_name);
    EXPECT_EQ("reload", f.m_reloadSound);
    EXPECT_EQ("loop", f.m_fireLoopSound);
    EXPECT_EQ("stop", f.m_fireStopSound);
    EXPECT_EQ(-1, r->m_placementObjectId);
    EXPECT_EQ("ok", r->m_placementOkNode);
    EXPECT_EQ("bad", r->m_placementBadNode);
    EXPECT_EQ("beam.tga", r->m_beamTexture);
    EXPECT_TRUE(r->m_canBeChanged);
    EXPECT_FALSE(r->m_autoReload);
    EXPECT_TRUE(r->m_canIgnoreTargets);
    EXPECT_EQ(2, r->m_placement);
    EXPECT_EQ(6, r->m_pelletCount);
    EXPECT_EQ(1, r->m_pelletPattern);
    EXPECT_EQ(-1, r->m_maxAmmo);
    EXPECT_EQ(30, r->m_clipSize);
    EXPECT_EQ(21, r->m_powerUpProbability);
    EXPECT_EQ(22, r->m_powerUpId);
    EXPECT_EQ(8000, r->m_maxRange);
    EXPECT_EQ(500, r->m_lockTime);
    EXPECT_EQ(25, r->m_lockAngle);
    EXPECT_EQ(1.5f, r->m_damageFactor);
    EXPECT_EQ(0.5f, r->m_ringAngle);
    EXPECT_EQ(26.0f, r->m_maxSpread);
    EXPECT_EQ(27.0f, r->m_walkSpreadInc);
    EXPECT_EQ(28.0f, r->m_walkSpreadDec);
    EXPECT_EQ(29.0f, r->m_fireSpreadInc);
    EXPECT_EQ("cross", r->m_hudSprite);
    EXPECT_EQ("cross.tga", r->m_hudSpriteTextures.at(0).m_texture);
    EXPECT_TRUE(r->m_crossHairOnAxes);
    EXPECT_EQ(35, r->m_clipPosY);
    EXPECT_EQ(36, r->m_clipBulletSpacing);
    EXPECT_EQ(37, r->m_clipRowsCount);
    EXPECT_EQ(38, r->m_clipRowsSpacing);
    EXPECT_EQ("col1", r->m_collisionNode);
    EXPECT_EQ("col2", r->m_collisionNode2);
    EXPECT_FALSE(r->m_usesSlot);
    EXPECT_TRUE(r->m_weaponLayer);
}

namespace {

// Appends one aim assist level of ten fields, 40 bytes, with the values base + 1 to base + 10. The
// types alternate unevenly between integer and float, so the order of the calls matters as much as
// the numbers. Callers space the bases 100 apart to keep the levels from overlapping.
void AimCoefs(SBytes& b, int base)
{
    b.i32(base + 1).i32(base + 2).f32(float(base + 3)).i32(base + 4).i32(base + 5);
    b.f32(float(base + 6)).i32(base + 7).f32(float(base + 8)).i32(base + 9).f32(float(base + 10));
}

} // namespace

TEST(WeaponRecordFixtures, ManagerOverridesTheThirdAimAssistLevel)
{
    SBytes m;
    m.i32(4);
    // Levels get the bases 0, 100, 200 and 300, so an expected 106 means the sixth field of the
    // second level.
    for (int level = 0; level < 4; ++level)
        AimCoefs(m, level * 100);
    // After the levels come a name, the slot count 5 and a list of two weapons. The weapons have
    // opposite flags, true and false against false and true, so both the entry and the flag order
    // are checked.
    m.str("wm").i32(5).i32(2).i32(1058).b8(true).b8(false).i32(1059).b8(false).b8(true);
    auto r = ReadFixture<CComponentWeaponManager>(57, m);
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(4u, r->m_aimAssistLevels.size());
    // The second level is compared in full because it is left as written. That fixes the order of
    // the ten fields before the changed level is looked at.
    const CContainerAutoAimCoefs& l1 = r->m_aimAssistLevels[1];
    EXPECT_EQ(101, l1.m_rayLength);
    EXPECT_EQ(102, l1.m_rayLengthAimed);
    EXPECT_EQ(103.0f, l1.m_blendRateTarget);
    EXPECT_EQ(104, l1.m_switchDelay);
    EXPECT_EQ(105, l1.m_keepDelay);
    EXPECT_EQ(106.0f, l1.m_blendRateFree);
    EXPECT_EQ(107, l1.m_releaseDelay);
    EXPECT_EQ(108.0f, l1.m_blendTime);
    EXPECT_EQ(109, l1.m_camFollowTargetDelay);
    EXPECT_EQ(110.0f, l1.m_bodyCoreSizeCoef);
    // The third level was written with 201 and 203 in these two fields but comes out with 200 and
    // 14. Its second field keeps the written 202, which shows that the change touches single
    // fields and not the whole level.
    EXPECT_EQ(200, r->m_aimAssistLevels[2].m_rayLength);          // overridden
    EXPECT_EQ(14.0f, r->m_aimAssistLevels[2].m_blendRateTarget);  // overridden
    EXPECT_EQ(202, r->m_aimAssistLevels[2].m_rayLengthAimed);     // kept
    // The fourth level keeps its 301, so the change is tied to index 2 and not to everything from
    // there on.
    EXPECT_EQ(301, r->m_aimAssistLevels[3].m_rayLength);          // kept
    EXPECT_EQ("wm", r->m_name);
    EXPECT_EQ(5, r->m_slotCount);
    ASSERT_EQ(2u, r->m_weapons.size());
    EXPECT_EQ(1059, r->m_weapons[1].m_weaponId);
    EXPECT_FALSE(r->m_weapons[1].m_available);
    EXPECT_TRUE(r->m_weapons[1].m_default);

    SBytes two; // fewer than three levels: kept as they stand
    two.i32(2);
    AimCoefs(two, 0);
    AimCoefs(two, 100);
    // An empty name, slot count 0 and an empty weapon list end the record.
    two.str("").i32(0).i32(0);
    auto t = ReadFixture<CComponentWeaponManager>(57, two);
    ASSERT_NE(nullptr, t);
    // With two levels index 2 does not exist, so the override has nothing to act on. The second
    // level keeps 101, and reading such a short list still succeeds.
    EXPECT_EQ(101, t->m_aimAssistLevels.at(1).m_rayLength);
}

TEST(ProjectileRecordFixtures, ProjectileAndGrenade)
{
    SBytes p;
    // Numbers are field positions; the first flag is 1 and the two animation strings are 10 and
    // 11. That is why the floats on the next line start at 12.
    p.b8(false).f32(2).f32(3).f32(4).f32(5).i32(6).i32(7).i32(8).i32(9).str("a1").str("a2");
    // "impact" is field 14 and the one-entry sound list is field 15. The numbering resumes at 16,
    // and "s18" carries its position in its text.
    p.f32(12).f32(13).str("impact").i32(1).str("thud").i32(16).b8(true).str("s18").str("trail");
    // The four flags at positions 21 to 24 alternate between true and false, so a shift by one
    // turns over each of them. The texture string is 25, and 26 follows as the width.
    p.f32(20).b8(true).b8(false).b8(true).b8(false).str("tex").i32(26).b8(true).i32(28);
    p.f32(29);
    auto r = ReadFixture<CComponentProjectile>(30, p);
    ASSERT_NE(nullptr, r);
    // A false flag at the very start: its zero byte must be consumed as one byte, or the float 2
    // behind it would be read from the wrong offset.
    EXPECT_FALSE(r->m_passive);
    EXPECT_EQ(2.0f, r->m_damage);
    EXPECT_EQ(3.0f, r->m_falloff);
    EXPECT_EQ(4.0f, r->m_explosionRadius);
    EXPECT_EQ(5.0f, r->m_value5);
    EXPECT_EQ(6, r->m_speed);
    EXPECT_EQ(7, r->m_length);
    EXPECT_EQ(8, r->m_hitRadius);
    EXPECT_EQ(9, r->m_growRate);
    EXPECT_EQ("a1", r->m_animation);
    EXPECT_EQ("a2", r->m_animation2);
    EXPECT_EQ(12.0f, r->m_value12);
    EXPECT_EQ(13.0f, r->m_homingRate);
    EXPECT_EQ("impact", r->m_impactEffect);
    EXPECT_EQ("thud", r->m_impactSounds.at(0).m_name);
    EXPECT_EQ(16, r->m_launchSoundRange);
    EXPECT_TRUE(r->m_hasTrailNode);
    EXPECT_EQ("s18", r->m_string18);
    EXPECT_EQ("trail", r->m_trailNode);
    EXPECT_EQ(20.0f, r->m_cameraShake);
    EXPECT_TRUE(r->m_continuous);
    EXPECT_FALSE(r->m_ballistic);
    EXPECT_TRUE(r->m_bullet);
    EXPECT_FALSE(r->m_ray);
    EXPECT_EQ("tex", r->m_texture);
    EXPECT_EQ(26, r->m_width);
    EXPECT_TRUE(r->m_railgun);
    EXPECT_EQ(28, r->m_railTime);
    EXPECT_EQ(29.0f, r->m_railFadeRate);

    SBytes g;
    // The values 4, 5, 8 and 10 are again field positions, while the first three are ordinary
    // amounts. The second number is a float between integers, so its type is checked along with
    // its place.
    g.i32(3000).f32(80).i32(350).i32(4).i32(5).b8(true).b8(false).i32(8).b8(true).i32(10);
    // Two plain strings and then a list of two names. The count 2 separates them: without it "b1"
    // would be taken for a third plain string.
    g.str("pin").str("tick").i32(2).str("b1").str("b2");
    auto gr = ReadFixture<CComponentGrenade>(28, g);
    ASSERT_NE(nullptr, gr);
    EXPECT_EQ(3000, gr->m_fuseTime);
    EXPECT_EQ(80.0f, gr->m_damage);
    EXPECT_EQ(350, gr->m_damageRadius);
    EXPECT_EQ(4, gr->m_throwSpeed);
    EXPECT_EQ(5, gr->m_throwLift);
    EXPECT_TRUE(gr->m_sticky);
    EXPECT_FALSE(gr->m_eventFlag);
    EXPECT_EQ(8, gr->m_explosionEffectId);
    EXPECT_TRUE(gr->m_explodeOnContact);
    EXPECT_EQ(10, gr->m_damageType);
    EXPECT_EQ("pin", gr->m_sound1);
    EXPECT_EQ("tick", gr->m_sound2);
    EXPECT_EQ("b2", gr->m_bounceSounds.at(1).m_name);
}

TEST(ProjectileRecordFixtures, TrapThrowMotionJump)
{
    SBytes d;
    // Three integers, 12 bytes, with no list or string, so this record has the same size whatever
    // its values are.
    d.i32(12).i32(2).i32(2050);
    auto gd = ReadFixture<CComponentGrenadeData>(96, d);
    ASSERT_NE(nullptr, gd);
    EXPECT_EQ(12, gd->m_grenadeId);
    EXPECT_EQ(2, gd->m_value2);
    EXPECT_EQ(2050, gd->m_targetWaypoint);

    SBytes t;
    // An integer, a string and a list of plain integers. List elements of this kind have no
    // strings in them, so two of them take exactly 8 bytes after the count.
    t.i32(5).str("ready").i32(2).i32(700).i32(701);
    auto gt = ReadFixture<CComponentGrenadeTrigger>(97, t);
    ASSERT_NE(nullptr, gt);
    EXPECT_EQ(5, gt->m_rearmSeconds);
    EXPECT_EQ("ready", gt->m_readyNode);
    EXPECT_EQ((std::vector<int32_t>{700, 701}), gt->m_launchers);

    SBytes m;
    // The three floats 0, 0, 1 fill one array field. The 1 at index 2 is what the check looks for;
    // read with one float too few it would slip into the distance behind it.
    m.f32(1.5f).i32(40).i32(300).f32(0).f32(0).f32(1).i32(150).i32(75).str("on").str("off");
    m.i32(1).str("crash");
    auto tm = ReadFixture<CComponentThrowMotion>(45, m);
    ASSERT_NE(nullptr, tm);
    EXPECT_EQ(1.5f, tm->m_speed);
    EXPECT_EQ(40, tm->m_damage);
    EXPECT_EQ(300, tm->m_radius);
    // Just the last component is checked. The two zeros before it would also match a field that
    // was never filled, so they would prove little.
    EXPECT_EQ(1.0f, tm->m_elevateDir[2]);
    EXPECT_EQ(150, tm->m_elevateDist);
    EXPECT_EQ(75, tm->m_elevateSpeed);
    EXPECT_EQ("on", tm->m_shownNode);
    EXPECT_EQ("off", tm->m_hiddenNode);
    EXPECT_EQ("crash", tm->m_explodeSounds.at(0).m_name);

    SBytes j;
    // One entry of a name and two floats, 2 + 4 + 4 + 4 = 14 bytes after the count.
    j.i32(1).str("leap").f32(200).f32(1.25f);
    auto jp = ReadFixture<CComponentJump>(27, j);
    ASSERT_NE(nullptr, jp);
    EXPECT_EQ("leap", jp->m_jumps.at(0).m_animation);
    EXPECT_EQ(200.0f, jp->m_jumps[0].m_height);
    EXPECT_EQ(1.25f, jp->m_jumps[0].m_animSpeed);
}

TEST(RemotePlayerRecordFixtures, RemotePlayerAndWeapon)
{
    SBytes p;
    // These floats all go into one array of 21 elements, where element k holds k + 1.
    for (int i = 1; i <= 21; ++i)
        p.f32(static_cast<float>(i));
    // The 22 continues the numbering as a plain integer. The 1 after it opens the weapon list, and
    // what follows on the next two lines belongs to that one weapon.
    p.i32(22).i32(1);
    p.i32(1058).i32(2521).str("hand").i32(2522).str("hand2").b8(true).b8(false);
    // Seven names for the weapon, in a list with its own count. "right" is the last, index 6, so
    // finding it there shows that the whole inner list was read.
    p.i32(7).str("idle").str("fwd").str("back").str("a4").str("a5").str("left").str("right");
    // This list belongs to the record and not to the weapon. It has the same shape as the list
    // before it, so the counts 7 and 4 are what keep the two apart.
    p.i32(4).str("die").str("mine").str("melee").str("throw");
    auto r = ReadFixture<CComponentRemotePlayer>(34, p);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1.0f, r->m_tuning[0]);
    EXPECT_EQ(21.0f, r->m_tuning[20]);
    EXPECT_EQ(22, r->m_value22);
    ASSERT_EQ(1u, r->m_weapons.size());
    const CContainerWeapons& w = r->m_weapons[0];
    EXPECT_EQ(1058, w.m_weaponType);
    EXPECT_EQ(2521, w.m_remoteWeaponId);
    EXPECT_EQ("hand", w.m_attachNode);
    EXPECT_EQ(2522, w.m_secondWeaponId);
    EXPECT_EQ("hand2", w.m_secondAttachNode);
    EXPECT_TRUE(w.m_available);
    EXPECT_FALSE(w.m_flag7);
    ASSERT_EQ(7u, w.m_anims.size());
    EXPECT_EQ("right", w.m_anims[6].m_name);
    // Compares the whole vector, which checks the number of names, their order and their text in
    // one step.
    EXPECT_EQ((std::vector<std::string>{"die", "mine", "melee", "throw"}), r->m_actionAnims);

    SBytes rw;
    // The third field is a string between the node name and the time. Its text s3 gives the
    // position, as the last value 5 does.
    rw.i32(40).str("muzzle").str("s3").i32(60).i32(5);
    auto we = ReadFixture<CComponentRemoteWeapon>(33, rw);
    ASSERT_NE(nullptr, we);
    EXPECT_EQ(40, we->m_muzzleObjectId);
    EXPECT_EQ("muzzle", we->m_muzzleNode);
    EXPECT_EQ("s3", we->m_string3);
    EXPECT_EQ(60, we->m_muzzleTime);
    EXPECT_EQ(5, we->m_value5);
}

TEST(PowerRecordFixtures, PowerManagerPowerUpUpgrades)
{
    SBytes m;
    m.i32(2).i32(3);
    // The first list: one entry with five numbers around the two strings, and a nested list with
    // one texture. The weapon id is -1 here and 15 in the second list, so the two entry kinds
    // cannot be confused.
    m.i32(1).i32(1).i32(4).i32(5).i32(12).str("hold").i32(-1).str("gren").i32(1).str("g.tga");
    // The second list has another element class and another layout. After the type and the state
    // come an integer and a float in place of the ammunition count, and no texture list follows.
    m.i32(1).i32(7).i32(9).i32(250).f32(40).i32(14).str("fist").i32(15).b8(true).b8(false);
    m.i32(20).i32(5000);
    auto pm = ReadFixture<CComponentPowerManager>(60, m);
    ASSERT_NE(nullptr, pm);
    EXPECT_EQ(2, pm->m_normalSlots);
    EXPECT_EQ(3, pm->m_specialSlots);
    const CContainerPowers& n = pm->m_normalPowers.at(0);
    EXPECT_EQ(1, n.m_type);
    EXPECT_EQ(4, n.m_useState);
    EXPECT_EQ(5, n.m_maxAmmo);
    EXPECT_EQ(12, n.m_thrownObjectId);
    EXPECT_EQ("hold", n.m_holdNode);
    EXPECT_EQ(-1, n.m_weaponId);
    EXPECT_EQ("gren", n.m_sprite);
    EXPECT_EQ("g.tga", n.m_spriteTextures.at(0).m_texture);
    // The trailing underscore marks a separate class, not a variant of the same one: this entry
    // has flags, a cost and a cooldown that the first list's entries do not have.
    const CContainerPowers_& s = pm->m_specialPowers.at(0);
    EXPECT_EQ(7, s.m_type);
    EXPECT_EQ(9, s.m_useState);
    EXPECT_EQ(250, s.m_effectValue);
    EXPECT_EQ(40.0f, s.m_effectFactor);
    EXPECT_EQ(14, s.m_thrownObjectId);
    EXPECT_EQ("fist", s.m_holdNode);
    EXPECT_EQ(15, s.m_weaponId);
    EXPECT_TRUE(s.m_availableAtStart);
    EXPECT_FALSE(s.m_selectedAtStart);
    EXPECT_EQ(20, s.m_healthCost);
    EXPECT_EQ(5000, s.m_cooldown);

    SBytes u;
    // Two flags of opposite value stand between the integers, so the 30, 40 and 50 behind them
    // begin at offset 10. Reading a flag as four bytes would spoil these three.
    u.i32(1058).i32(2).b8(false).b8(true).i32(30).i32(40).i32(50).str("ammo").b8(true);
    auto pu = ReadFixture<CComponentPowerUp>(61, u);
    ASSERT_NE(nullptr, pu);
    EXPECT_EQ(1058, pu->m_weapon);
    EXPECT_EQ(2, pu->m_power);
    EXPECT_FALSE(pu->m_special);
    EXPECT_TRUE(pu->m_ammoOnly);
    EXPECT_EQ(30, pu->m_ammo);
    EXPECT_EQ(40, pu->m_radius);
    EXPECT_EQ(50, pu->m_regenerateTime);
    EXPECT_EQ("ammo", pu->m_name);
    EXPECT_TRUE(pu->m_countsForAchievement);

    SBytes g;
    // Lists within a list: one upgrade of type 4 that holds two levels. Each level is two
    // integers, a name, a frame number and a description.
    g.i32(1).i32(4).i32(2).i32(10).i32(100).str("acc1").i32(3).str("ACC_DESC");
    // The second level differs from the first in all its values. Its texts have other lengths too,
    // so the 250 is reached only if the first description was consumed in full.
    g.i32(20).i32(250).str("acc2").i32(4).str("ACC_DESC2");
    auto um = ReadFixture<CComponentUpgradesManager>(92, g);
    ASSERT_NE(nullptr, um);
    const CContainerUpgrade& up = um->m_upgrades.at(0);
    EXPECT_EQ(4, up.m_type);
    // Stops the test if the inner list has another length, since index 1 is used directly below.
    ASSERT_EQ(2u, up.m_levels.size());
    EXPECT_EQ(10, up.m_levels[0].m_modifier);
    EXPECT_EQ(100, up.m_levels[0].m_cost);
    EXPECT_EQ("acc1", up.m_levels[0].m_name);
    EXPECT_EQ(3, up.m_levels[0].m_frame);
    EXPECT_EQ("ACC_DESC", up.m_levels[0].m_description);
    EXPECT_EQ(250, up.m_levels[1].m_cost);

    SBytes o;
    // Two integers and a string. The string length 4 sits at offset 8, directly behind the second
    // integer.
    o.i32(25).i32(60).str("ding");
    auto uo = ReadFixture<CComponentUpgradeObject>(91, o);
    ASSERT_NE(nullptr, uo);
    EXPECT_EQ(25, uo->m_points);
    EXPECT_EQ(60, uo->m_radius);
    EXPECT_EQ("ding", uo->m_sound);
}

TEST(DifficultyRecordFixtures, DifficultyAndTutorial)
{
    SBytes d;
    // Seven lists of three floats. The value is list * 10 + level, so the tens digit names the
    // list and the last digit the element: 52 is element 2 of the sixth list. In bytes, 7 * (4 +
    // 12) = 112.
    for (int list = 0; list < 7; ++list) {
        d.i32(3);
        for (int level = 0; level < 3; ++level)
            d.f32(static_cast<float>(list * 10 + level));
    }
    auto r = ReadFixture<CComponentDifficultyLevels>(48, d);
    ASSERT_NE(nullptr, r);
    // The first list is compared as a whole, which fixes the element order. For the others one
    // element is enough, because its tens digit tells which list it came from.
    EXPECT_EQ((std::vector<float>{0, 1, 2}), r->m_healthFactor);
    EXPECT_EQ(12.0f, r->m_playerHealthFactor.at(2));
    EXPECT_EQ(20.0f, r->m_regenRateFactor.at(0));
    EXPECT_EQ(31.0f, r->m_regenDelayFactor.at(1));
    EXPECT_EQ(40.0f, r->m_upgradeCostFactor.at(0));
    EXPECT_EQ(52.0f, r->m_upgradeModifierFactor.at(2));
    EXPECT_EQ(61.0f, r->m_upgradePointsFactor.at(1));

    SBytes t;
    // Ten integers in steps of 11, from 11 to 110, 40 bytes without lists or strings.
    for (int i = 1; i <= 10; ++i)
        t.i32(i * 11);
    auto tu = ReadFixture<CComponentTutorial>(47, t);
    ASSERT_NE(nullptr, tu);
    EXPECT_EQ(11, tu->m_moveWaypointId);
    EXPECT_EQ(22, tu->m_moveDistance);
    EXPECT_EQ(33, tu->m_lookTargetId);
    EXPECT_EQ(44, tu->m_lookAngle1);
    EXPECT_EQ(55, tu->m_lookAngle2);
    EXPECT_EQ(66, tu->m_lookAngleFree);
    EXPECT_EQ(77, tu->m_shootTargetId1);
    EXPECT_EQ(88, tu->m_shootTargetId2);
    EXPECT_EQ(99, tu->m_shootTargetId3);
    EXPECT_EQ(110, tu->m_shootRate);
}

TEST(CarPhysicsRecordFixtures, TheTypeSequenceOfItsReader)
{
    // 8 floats, 1 integer, 3 floats, 1 integer, 2 floats, 4 integers, 1 float, 2 integers,
    // 11 floats, 1 integer, 15 floats, 7 integers, a list of integers, 5 integers, 1 float,
    // a list of floats, 2 floats, 2 integers, 3 floats, a list of integers and 11 floats.
    // Field n carries the value n; list elements carry 1000 + n.
    SBytes c;
    int n = 1;
    // Both helpers share the counter n by reference, so the numbering runs on across integer and
    // float groups. The value of a field is n at the time it is written, and n is left at the next
    // free position.
    auto floats = [&](int k) { for (int i = 0; i < k; ++i, ++n) c.f32(static_cast<float>(n)); };
    auto ints = [&](int k) { for (int i = 0; i < k; ++i, ++n) c.i32(n); };
    // Adds 8 + 1 + 3 + 1 + 2 + 4 + 1 + 2 = 22 fields, so the next line starts at position 23.
    floats(8); ints(1); floats(3); ints(1); floats(2); ints(4); floats(1); ints(2);
    // Adds 11 + 1 + 15 + 7 = 34 more and leaves n at 57, the position of the first list.
    floats(11); ints(1); floats(15); ints(7);
    // A list is written by hand and counts as one field, so n goes up by one whatever the number
    // of elements. The two elements are 1057 and 1058.
    c.i32(2).i32(1000 + n).i32(1001 + n); ++n;  // field 57
    ints(5); floats(1);
    // The five integers and the float above took positions 58 to 63, so this list is 64 and its
    // single float is 1064. The cast is needed since f32 takes a float and n is an int.
    c.i32(1).f32(float(1000 + n)); ++n;           // field 64
    floats(2); ints(2); floats(3);
    // Positions 65 to 71 are used up by the line above. The elements here are simply 1, 2 and 3,
    // which is what the check for this list expects.
    c.i32(3).i32(1).i32(2).i32(3); ++n;           // field 72
    floats(11);
    // Guards the fixture itself: n is one past the last field, so 84 means 83 fields were written.
    // If a group above is changed by mistake, this fails before the record is blamed.
    EXPECT_EQ(84, n);
    auto r = ReadFixture<CComponentCarPhysics>(69, c);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1.0f, r->m_bodyWidth);
    EXPECT_EQ(8.0f, r->m_cgHeight);
    EXPECT_EQ(9, r->m_mass);
    EXPECT_EQ(10.0f, r->m_dragCoef);
    EXPECT_EQ(12.0f, r->m_engineBrake);
    EXPECT_EQ(13, r->m_rollSpeed);
    EXPECT_EQ(15.0f, r->m_downforceRear);
    // Four integers in a row are shared between an array of three, 16 to 18, and the drive layout,
    // 19.
    EXPECT_EQ(16, r->m_bodyMargins[0]);
    EXPECT_EQ(18, r->m_bodyMargins[2]);
    EXPECT_EQ(19, r->m_driveLayout);
    EXPECT_EQ(20.0f, r->m_maxSteerDegrees);
    EXPECT_EQ(21, r->m_corneringFront);
    EXPECT_EQ(22, r->m_corneringRear);
    EXPECT_EQ(23.0f, r->m_gripFront);
    EXPECT_EQ(24.0f, r->m_gripRear);
    // Of the eleven floats from 23 on, two are named grip fields, seven fill this array as 25 to
    // 31, and two are named transfer fields.
    EXPECT_EQ(25.0f, r->m_gripCurveExponents[0]);
    EXPECT_EQ(31.0f, r->m_gripCurveExponents[6]);
    EXPECT_EQ(32.0f, r->m_transferLong);
    EXPECT_EQ(33.0f, r->m_transferLat);
    EXPECT_EQ(34, r->m_brakeForce);
    EXPECT_EQ(35.0f, r->m_brakeBalance);
    EXPECT_EQ(36.0f, r->m_value36);
    // A single integer between two runs of floats. Its value 34 and the 35 behind it confirm that
    // eleven floats came before it.
    EXPECT_EQ(37.0f, r->m_surfaceGripFront[0]);
    EXPECT_EQ(42.0f, r->m_surfaceGripFront[5]);
    EXPECT_EQ(43.0f, r->m_value43);
    // Two arrays of six floats, 37 to 42 and 44 to 49, with one plain float, 43, between them.
    // Checking both ends of each array shows that 43 belongs to neither.
    EXPECT_EQ(44.0f, r->m_surfaceGripRear[0]);
    EXPECT_EQ(49.0f, r->m_surfaceGripRear[5]);
    EXPECT_EQ(50, r->m_surfaceResistance[0]);
    EXPECT_EQ(56, r->m_surfaceResistance[6]);
    // Elements above 1000 cannot be mistaken for plain fields: the list holds 1058 while the field
    // behind it holds 58.
    EXPECT_EQ((std::vector<int32_t>{1057, 1058}), r->m_nitroBoosts);
    EXPECT_EQ(58, r->m_values58[0]);
    EXPECT_EQ(59, r->m_values58[1]);
    EXPECT_EQ(60, r->m_maxRpm);
    EXPECT_EQ(61, r->m_values61[0]);
    EXPECT_EQ(62, r->m_values61[1]);
    EXPECT_EQ(63.0f, r->m_driveFactor);
    // One element, compared as a vector, so an additional gear would fail as well.
    EXPECT_EQ(std::vector<float>{1064.0f}, r->m_gearRatios);
    EXPECT_EQ(65.0f, r->m_finalDrive);
    EXPECT_EQ(66.0f, r->m_wheelRadius);
    EXPECT_EQ(67, r->m_wheelMass);
    EXPECT_EQ(68, r->m_shiftValue);
    EXPECT_EQ(69.0f, r->m_awdFrontShare);
    EXPECT_EQ(70.0f, r->m_awdShareFrontSpin);
    EXPECT_EQ(71.0f, r->m_awdShareRearSpin);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), r->m_torqueCurve);
    // The last eleven floats, 73 to 83, follow the third list. They are right only if its count
    // and its three integers were consumed, so they also confirm the 16 bytes of that list.
    EXPECT_EQ(73.0f, r->m_springStiffness);
    EXPECT_EQ(74.0f, r->m_springDamping);
    EXPECT_EQ(75.0f, r->m_travelDown);
    EXPECT_EQ(76.0f, r->m_travelUp);
    EXPECT_EQ(77.0f, r->m_bounceStiffness);
    EXPECT_EQ(78.0f, r->m_bounceDamping);
    EXPECT_EQ(79.0f, r->m_bounceUp);
    EXPECT_EQ(80.0f, r->m_bounceDown);
    EXPECT_EQ(81.0f, r->m_playerHitDamage);
    EXPECT_EQ(82.0f, r->m_playerHitSpeed);
    EXPECT_EQ(83.0f, r->m_playerHitDamageRate);
}

// Hand-written byte fixtures of the combat, perception and enemy records: fields in the order
// of each record's field table, with distinct values so a shifted field shows.
TEST(HealthRecordFixtures, HealthTargetableMotion)
{
    SBytes empty;
    // Three numbers and then five empty lists. A zero count still takes its 4 bytes.
    empty.f32(100).i32(2000).i32(300).i32(0).i32(0).i32(0).i32(0).i32(0);
    empty.str("").str("").str("").str("").str("").str("").i32(0).b8(false);
    // Eight numbers of 4 bytes, six empty strings of 2, one more empty list and a flag: 32 + 12 +
    // 4 + 1 = 49.
    EXPECT_EQ(49u, empty.size());
    EXPECT_NE(nullptr, ReadFixture<CComponentHealth>(13, empty));

    SBytes h;
    h.f32(150).i32(2500).i32(400);
    // Animation entries are a name and a speed, while the sound entries on the next line are a
    // name alone. The lists alternate between both shapes, so reading one with the other's layout
    // breaks the counts behind it.
    h.i32(1).str("hurt1").f32(1.5f);
    h.i32(1).str("ouch");
    h.i32(1).str("extra").f32(2.5f);
    // Two entries with the speeds 1 and 0.5. The second is found only if the float of the first
    // was read as part of its entry.
    h.i32(2).str("die1").f32(1).str("die2").f32(0.5f);
    h.i32(1).str("argh");
    // Three pairs of a material file and a material name. The file names start differently, so a
    // pair in the wrong place shows up in both of its fields.
    h.str("hf.bdae").str("HurtMat").str("df.bdae").str("DeathMat").str("pf.bdae").str("ParMat");
    // This list holds plain strings and is compared as a vector of strings; the name lists above
    // hold objects with a name field. In the bytes there is no difference between the two.
    h.i32(2).str("gun").str("helmet").b8(true);
    auto r = ReadFixture<CComponentHealth>(13, h);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(150.0f, r->m_maxHealth);
    EXPECT_EQ(2500, r->m_paralyzeDuration);
    EXPECT_EQ(400, r->m_minHurtDuration);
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
    t.b8(true).b8(false).b8(true);
    // One body: length 0, radius 20, then position 1, 2, 3 and rotation 4, 5, 6. The floats 9 and
    // 2 and the flag come before the node name on the next line.
    t.i32(1).f32(0).f32(20).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f32(9).f32(2.0f).b8(true);
    t.str("head");
    // The strings are broken up by a float and a flag. The final string is empty, which is two
    // zero bytes and not an absent field.
    t.str("fire").f32(25).str("sizzle").b8(true).str("sparks").str("chest").str("boom").str("");
    auto ta = ReadFixture<CComponentTargetable>(14, t);
    ASSERT_NE(nullptr, ta);
    EXPECT_TRUE(ta->m_targetable);
    EXPECT_FALSE(ta->m_flag2);
    EXPECT_TRUE(ta->m_lockable);
    const CContainerCapsule& body = ta->m_bodies.at(0);
    // The length 0 is a stored value and is kept as it is. The radius 20 next to it shows that the
    // two were not exchanged.
    EXPECT_EQ(0.0f, body.m_length);
    EXPECT_EQ(20.0f, body.m_radius);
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
    EXPECT_EQ("", ta->m_deathNode);

    SBytes m;
    // A node name and four pairs of animation and speed. The speeds count from 1 to 4, so the
    // number tells which pair a value came from.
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
    // Nine fields in 33 bytes: eight floats and one flag in seventh place. Distances and angles
    // are taken in turns, first for normal sight and then for alert sight.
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
    // Eight one-byte flags and an integer, 12 bytes. The pattern is not symmetrical, so reading
    // the flags backwards fails, and the -1 behind them confirms that exactly eight bytes were
    // used.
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
    // One integer and nothing else, the smallest layout in this test at 4 bytes.
    c.i32(40);
    auto ctl = ReadFixture<CComponentAIController>(19, c);
    ASSERT_NE(nullptr, ctl);
    EXPECT_EQ(40, ctl->m_activePercent);

    SBytes g;
    // A negative group id is kept as it is. The two flags have different values, so their order is
    // fixed as well.
    g.i32(-3).b8(false).b8(true);
    auto grp = ReadFixture<CComponentEnemyGroup>(29, g);
    ASSERT_NE(nullptr, grp);
    EXPECT_EQ(-3, grp->m_groupId);
    EXPECT_FALSE(grp->m_assignPlayerTarget);
    EXPECT_TRUE(grp->m_canSearchTarget);

    SBytes n;
    // The whole record is one list of integers: the count 2, then the two template ids.
    n.i32(2).i32(5001).i32(5002);
    auto gr = ReadFixture<CComponentEnemyGrenades>(98, n);
    ASSERT_NE(nullptr, gr);
    EXPECT_EQ((std::vector<int32_t>{5001, 5002}), gr->m_grenadeTemplates);
}

TEST(NPCRecordFixtures, NPCWithAllFiftyFiveFields)
{
    SBytes n;
    // Numbers follow the field positions where no realistic value is needed: 4 to 7 are floats,
    // the two node names are 8 and 9, and the 3000 on the next line is field 10.
    n.i32(2).i32(1100).i32(1101).f32(4).f32(5).f32(6).f32(7).str("rhand").str("lhand");
    n.i32(3000).f32(11).f32(12).str("gnode").f32(14).f32(15).f32(16).f32(17).f32(18);
    // After 21 comes the count of a list, not a field value: two entries of one float each, 0.5
    // and 1.5. The whole list is field 22, so the numbering resumes with 23.
    n.f32(19).f32(20).i32(21).i32(2).f32(0.5f).f32(1.5f).f32(23).i32(24).i32(25).i32(26);
    // The three strings take positions 28 to 30, and the next float is 31 for that reason.
    n.i32(27).str("dmf").str("dmn").str("dsnd").f32(31).f32(32).f32(33).f32(34).f32(35);
    // The flag is field 39, between the last stomp value 38 and the integer 40. From there on the
    // fields are integers up to 53.
    n.f32(36).f32(37).f32(38).b8(true).i32(40).i32(41).i32(42).i32(43).i32(44).i32(45);
    n.i32(46).i32(47).i32(48).i32(49).i32(50).i32(51).i32(52).i32(53);
    // Field 54, a list of two entries with a state name and a weight. The weights 60 and 40
    // differ, so the second entry can be told from the first.
    n.i32(2).str("AttackA").f32(60).str("AttackB").f32(40);
    // Field 55, the last one: a list with a single string.
    n.i32(1).str("target!");
    auto r = ReadFixture<CComponentNPC>(62, n);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(2, r->m_team);
    EXPECT_EQ(1100, r->m_weaponTemplate);
    EXPECT_EQ(1101, r->m_rocketLauncherTemplate);
    EXPECT_EQ(4.0f, r->m_preferredRange);
    EXPECT_EQ(5.0f, r->m_nearDistance);
    EXPECT_EQ(6.0f, r->m_runWithoutFacingDistance);
    EXPECT_EQ(7.0f, r->m_coverDistance);
    EXPECT_EQ("rhand", r->m_rightWeaponNode);
    EXPECT_EQ("lhand", r->m_leftWeaponNode);
    EXPECT_EQ(3000, r->m_grenadeTemplate);
    EXPECT_EQ(11.0f, r->m_grenadeMinDistance);
    EXPECT_EQ(12.0f, r->m_grenadeMaxDistance);
    EXPECT_EQ("gnode", r->m_grenadeNode);
    EXPECT_EQ(14.0f, r->m_value14);
    EXPECT_EQ(15.0f, r->m_fallAcceleration);
    EXPECT_EQ(16.0f, r->m_defaultFallSpeed);
    EXPECT_EQ(17.0f, r->m_interactiveDistance);
    EXPECT_EQ(18.0f, r->m_meleeDamage);
    EXPECT_EQ(19.0f, r->m_meleeAngle);
    EXPECT_EQ(20.0f, r->m_lineOfFireAngleStep);
    EXPECT_EQ(21, r->m_lineOfFireSteps);
    ASSERT_EQ(2u, r->m_lineOfFirePatterns.size());
    // The second factor is checked, which shows that the elements are 4 bytes apart and that the
    // first one was consumed.
    EXPECT_EQ(1.5f, r->m_lineOfFirePatterns[1].m_factor);
    EXPECT_EQ(23.0f, r->m_lineOfFireOffsetScale);
    EXPECT_EQ(24, r->m_lineOfFireChance);
    EXPECT_EQ(25, r->m_rollChance);
    EXPECT_EQ(26, r->m_teleportDelayMin);
    EXPECT_EQ(27, r->m_teleportDelayMax);
    EXPECT_EQ("dmf", r->m_teleportMaterialFile);
    EXPECT_EQ("dmn", r->m_teleportMaterialName);
    EXPECT_EQ("dsnd", r->m_teleportSound);
    EXPECT_EQ(31.0f, r->m_stompMinDistance);
    EXPECT_EQ(32.0f, r->m_stompMaxDistance);
    EXPECT_EQ(33.0f, r->m_stompDamage);
    EXPECT_EQ(34.0f, r->m_stompRadius);
    EXPECT_EQ(35.0f, r->m_stompDelayMin);
    EXPECT_EQ(36.0f, r->m_stompDelayMax);
    EXPECT_EQ(37.0f, r->m_stompRiseCap);
    EXPECT_EQ(38.0f, r->m_stompRiseRate);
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
    // The size is asserted before index 1 is used. On a mismatch the test stops here and does not
    // read beyond the vector.
    ASSERT_EQ(2u, r->m_attacks.size());
    EXPECT_EQ("AttackB", r->m_attacks[1].m_state);
    EXPECT_EQ(40.0f, r->m_attacks[1].m_weight);
    EXPECT_EQ((std::vector<std::string>{"target!"}), r->m_aggroSounds);
}

TEST(NPCRecordFixtures, ConfigWeaponStatic)
{
    SBytes c;
    // Two integers and two flags, 10 bytes.
    c.i32(2).i32(3).b8(true).b8(false);
    auto cf = ReadFixture<CComponentNPC_Config>(63, c);
    ASSERT_NE(nullptr, cf);
    EXPECT_EQ(2, cf->m_weaponKind);
    EXPECT_EQ(3, cf->m_grenades);
    EXPECT_TRUE(cf->m_immobile);
    EXPECT_FALSE(cf->m_canUseMachineGuns);

    SBytes w;
    // The first nine fields mix integers, a flag and floats. The value 4 is its own field
    // position, and the -1 for the muzzle template is read back unchanged.
    w.i32(700).i32(5).b8(true).i32(4).i32(8000).f32(6).f32(0.5f).i32(-1).str("muzzle");
    // Goes on with the muzzle time, the laser fields and a list of two sounds. The list is last,
    // so its second name confirms the offsets of the fields before it.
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
    // The two yaw limits are the same angle with opposite signs, so exchanging them fails on the
    // sign alone.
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
    // Twenty-four fields: the node name is the fourth, so the integers go 1, 2, 3 and then from 5.
    // Positions 5 to 16 run on into the next line.
    g.i32(1).i32(2).i32(3).str("gn").i32(5).i32(6).i32(7).i32(8).i32(9).i32(10).i32(11);
    g.i32(12).i32(13).i32(14).i32(15).i32(16).str("rf").str("lf").str("jet").str("js");
    // The fifth of five plain strings, then three lists with 1, 2 and 1 entries. Different counts
    // and texts keep the lists apart although they are encoded alike.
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
    EXPECT_EQ(11, r->m_meleeDamage);
    EXPECT_EQ(12, r->m_value12);
    EXPECT_EQ(13, r->m_attackCooldown);
    EXPECT_EQ(14, r->m_runStopDistance);
    EXPECT_EQ(15, r->m_coverDistance);
    EXPECT_EQ(16, r->m_projectileTemplate);
    EXPECT_EQ("rf", r->m_rightFireNode);
    EXPECT_EQ("lf", r->m_leftFireNode);
    EXPECT_EQ("jet", r->m_jetSound);
    EXPECT_EQ("js", r->m_landingSound);
    EXPECT_EQ("dia", r->m_deathInAirSound);
    EXPECT_EQ("pew", r->m_fireSounds.at(0).m_name);
    EXPECT_EQ("flame2", r->m_flyNodes.at(1).m_name);
    // This list holds bare strings, unlike the two before it, whose elements have a name field. It
    // is compared as a whole for that reason.
    EXPECT_EQ((std::vector<std::string>{"grr"}), r->m_aggroSounds);

    SBytes c;
    // Two flags before the integer, so the 4 starts at offset 2. Fields are not aligned in the
    // encoding.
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
    // Twenty-four integers numbered by position. The string below is field 25 and the second loop
    // takes up the numbering at 26.
    for (int i = 1; i <= 24; ++i)
        c.i32(i);
    c.str("tentacle");
    for (int i = 26; i <= 36; ++i)
        c.i32(i);
    // A list with one name and then two plain strings, fields 37 to 39. The 1 belongs to the list;
    // "grab" and "throw" have just their own lengths.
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
    // The first integer after the string. Its 26 shows that all ten bytes of "tentacle", two for
    // the length and eight for the text, were consumed.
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
    // Two flags of opposite value, two bytes in total.
    cfg.b8(true).b8(false);
    auto cf = ReadFixture<CComponentAlienCommanderAI_Config>(24, cfg);
    ASSERT_NE(nullptr, cf);
    EXPECT_TRUE(cf->m_startInvisible);
    EXPECT_FALSE(cf->m_noPauseMoves);

    SBytes b;
    // Seven node names and the integer 8, which is its own position. The two lists on the next
    // lines are fields 9 and 10.
    b.str("n1").str("n2").str("n3").str("n4").str("n5").str("laser").str("n7").i32(8);
    b.i32(3).i32(0).i32(4).i32(1);                   // attack sequence
    // The outer count 2 is followed by one set after the other. The first has its own count 2 and
    // two ids; the second is just the count 0, an empty set that still takes 4 bytes.
    b.i32(2).i32(2).i32(1058).i32(1059).i32(0);      // weapon sets: {1058, 1059}, {}
    // Positions 11 to 16 as integers and the texture name as 17. The loop below therefore starts
    // at 18.
    b.i32(11).i32(12).i32(13).i32(14).i32(15).i32(16).str("beam.tga");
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
    // The sequence was written as 0, 4, 1. The middle element is the one to check, because 0 is
    // also what an unfilled field may hold.
    EXPECT_EQ(4, bo->m_attackSequence[1].m_kind);
    ASSERT_EQ(2u, bo->m_weaponSets.size());
    EXPECT_EQ((std::vector<int32_t>{1058, 1059}), bo->m_weaponSets[0].m_weapons);
    // The empty set must still appear as an element. If it were dropped, the size of 2 asserted
    // above would fail.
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
    // The seventh field is a fraction, 0.25, because a value of 7 would not fit its use as a
    // chance. Its neighbours keep their positions, 6 before it and 8 after it.
    m.i32(1).b8(true).i32(3).i32(4).i32(5).i32(6).f32(0.25f);
    m.i32(8).i32(9).i32(10).i32(11).i32(12).i32(13).i32(14).i32(15).f32(16);
    // Entries of a node name and a flag. The flags differ between the two, so the check on the
    // second shows that the flag belongs to the name before it.
    m.i32(2).str("gunL").b8(true).str("gunR").b8(false);
    m.i32(1).str("pod").b8(true);
    // Seven strings, fields 19 to 25. The first three carry their position in the text and the
    // others a hint of their field.
    m.str("s19").str("s20").str("s21").str("arm1").str("arm2").str("loop").str("stop");
    m.str("missile").str("cool");
    m.i32(1).str("stomp");
    // Three floats and four integers, fields 29 to 35. Field 28 is the walk sound list above.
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
    EXPECT_EQ("arm1", r->m_torsoNode);
    EXPECT_EQ("arm2", r->m_weaponsNode);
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

TEST(MachineEnemyRecordFixtures, FireTrailDroneTurretTentacleMachineGun)
{
    SBytes f;
    // A float and two integers, 12 bytes. The 12.5 has a fractional part, so reading the first
    // field as an integer would not give it.
    f.f32(12.5f).i32(300).i32(8);
    auto ft = ReadFixture<CComponentFireTrailAI>(46, f);
    ASSERT_NE(nullptr, ft);
    EXPECT_EQ(12.5f, ft->m_damage);
    EXPECT_EQ(300, ft->m_speed);
    EXPECT_EQ(8, ft->m_partCount);

    SBytes d;
    // The single 1 behind the 2 is the count of the sound list, field 3. The integers after it
    // resume at 4 and run to 9.
    d.b8(true).i32(2).i32(1).str("zap").i32(4).i32(5).i32(6).i32(7).i32(8).i32(9);
    // Positions 10 to 19, with integers and floats in changing runs. A field with the right size
    // but the wrong type would read the other format's bits and miss its expected value.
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
    // Ten fields, with the strings at 3 and 8 and two opposite flags at 6 and 7.
    t.i32(1).i32(2).str("node").i32(4).i32(5).b8(true).b8(false).str("node2").f32(9).i32(10);
    // Field 11 is a list of two waypoint ids, field 12 a plain integer and field 13 a list with
    // one sound. The id 2026 at index 1 and the 12 behind it fix where the list ends.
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
    // An integer and two strings of different length. "tip" is right only if the four characters
    // of "base" were consumed.
    te.i32(250).str("base").str("tip");
    auto tc = ReadFixture<CComponentTentacleAI>(54, te);
    ASSERT_NE(nullptr, tc);
    EXPECT_EQ(250, tc->m_growSpeed);
    EXPECT_EQ("base", tc->m_segmentBaseNode);
    EXPECT_EQ("tip", tc->m_segmentTipNode);

    SBytes g;
    // Strings stand at positions 2, 3 and 7, and the two pitch limits have opposite signs at 5 and
    // 6. From 8 on the numbers are positions again.
    g.i32(1).str("fire").str("flash").f32(4).f32(-10).f32(30).str("n3").i32(8).i32(9).i32(10);
    // The flag at position 16 comes between the string "end" and the integer 17. One byte too many
    // or too few here would change both the 17 and the length of "s18".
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

TEST(MachineryRecordFixtures, CarAIConfigDoorElevator)
{
    SBytes c;
    // Two template ids and two strings. The ids differ by one, so an exchange of the two is
    // noticed.
    c.i32(9001).i32(9002).str("gun_mount").str("roof");
    auto car = ReadFixture<CComponentCarAI>(70, c);
    ASSERT_NE(nullptr, car);
    EXPECT_EQ(9001, car->m_gunnerTemplate);
    EXPECT_EQ(9002, car->m_gunTemplate);
    EXPECT_EQ("gun_mount", car->m_gunNode);
    EXPECT_EQ("roof", car->m_hiddenNode);

    SBytes cc;
    // An integer and a flag, 5 bytes.
    cc.i32(2030).b8(true);
    auto cfg = ReadFixture<CComponentCarAI_Config>(71, cc);
    ASSERT_NE(nullptr, cfg);
    EXPECT_EQ(2030, cfg->m_startWaypoint);
    EXPECT_TRUE(cfg->m_armed);

    SBytes d;
    // One distance and two node names, "left" for the first and "right" for the second.
    d.i32(400).str("left").str("right");
    auto door = ReadFixture<CComponentDoorAI>(73, d);
    ASSERT_NE(nullptr, door);
    EXPECT_EQ(400, door->m_openDistance);
    EXPECT_EQ("left", door->m_node1);
    EXPECT_EQ("right", door->m_node2);

    SBytes e;
    // Two waypoint ids and a speed, 12 bytes. The fraction in 3.5 shows that the third field is
    // read as a float.
    e.i32(2040).i32(2041).f32(3.5f);
    auto el = ReadFixture<CComponentElevatorAI>(75, e);
    ASSERT_NE(nullptr, el);
    EXPECT_EQ(2040, el->m_startWaypoint);
    EXPECT_EQ(2041, el->m_endWaypoint);
    EXPECT_EQ(3.5f, el->m_speed);
}

// Hand-written byte fixtures of the object, animation, states-set and world component records:
// each lays the fields out in the order of the record's field table, with distinct values, and
// checks the values read.
TEST(ObjectRecordFixtures, BaseMeshSkinZonesLinkCover)
{
    SBytes base;
    // An id and three triples of floats for position, rotation and scale, then a flag: 4 + 9 * 4 +
    // 1 = 41 bytes. One element of each triple is checked, at different indexes, so a triple in
    // the wrong place is seen.
    base.i32(4711).f32(1.5f).f32(-2.0f).f32(3.0f).f32(10).f32(20).f32(30);
    base.f32(0.5f).f32(1).f32(2).b8(true);
    auto b = ReadFixture<CComponentBase>(0, base);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(4711, b->m_id);
    EXPECT_EQ(-2.0f, b->m_position[1]);
    EXPECT_EQ(30.0f, b->m_rotation[2]);
    EXPECT_EQ(0.5f, b->m_scale[0]);
    EXPECT_TRUE(b->m_visible);

    SBytes mesh;
    // A file name of 10 characters and six flags, 2 + 10 + 6 = 18 bytes. The flags are not a plain
    // alternation, so shifting them by one does not give the same pattern.
    mesh.str("crate.bdae").b8(false).b8(true).b8(false).b8(true).b8(true).b8(false);
    auto m = ReadFixture<CComponentMesh>(1, mesh);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ("crate.bdae", m->m_fileName);
    EXPECT_FALSE(m->m_renderToTexture);
    EXPECT_TRUE(m->m_scrollTexture);
    EXPECT_FALSE(m->m_fadeIn);
    EXPECT_TRUE(m->m_fadeOut);
    EXPECT_TRUE(m->m_useMeshPool);
    EXPECT_FALSE(m->m_requiresGLES2);

    SBytes skin;
    // A string field followed by a list of two names that are alike except for one letter, so
    // checking the second also checks the order.
    skin.str("DiffuseTex").i32(2).str("skin_a.tga").str("skin_b.tga");
    auto s = ReadFixture<CComponentSkin_Config>(35, skin);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ("DiffuseTex", s->m_textureParameter);
    ASSERT_EQ(2u, s->m_skins.size());
    EXPECT_EQ("skin_b.tga", s->m_skins[1].m_textureName);

    SBytes link;
    // The flag in the middle puts the two integers behind it at offsets 9 and 13. They are called
    // reserved but are still read and kept.
    link.i32(3).i32(-1).b8(true).i32(77).i32(88);
    auto l = ReadFixture<CComponentZonesLink>(90, link);
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(3, l->m_zoneA);
    EXPECT_EQ(-1, l->m_zoneB);
    EXPECT_TRUE(l->m_portalFlag);
    EXPECT_EQ(77, l->m_reserved1);
    EXPECT_EQ(88, l->m_reserved2);

    SBytes cover;
    // The leading 1 is the list count. The entry is a position, a heading, two further floats and
    // two flags, 6 * 4 + 2 = 26 bytes.
    cover.i32(1).f32(1).f32(2).f32(3).f32(90).f32(7).f32(8).b8(false).b8(true);
    auto c = ReadFixture<CComponentBuiltinCover>(117, cover);
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(1u, c->m_coverPoints.size());
    EXPECT_EQ(3.0f, c->m_coverPoints[0].m_position[2]);
    EXPECT_EQ(90.0f, c->m_coverPoints[0].m_heading);
    EXPECT_EQ(8.0f, c->m_coverPoints[0].m_reserved[1]);
    EXPECT_FALSE(c->m_coverPoints[0].m_flagA);
    EXPECT_TRUE(c->m_coverPoints[0].m_flagB);
}

TEST(AnimatedRecordFixtures, FiltersAndFlags)
{
    SBytes a;
    a.str("soldier.bdae").str("idle").f32(1.25f).b8(true).b8(true).b8(false);
    // The count of filters. Each filter is itself a list with a count, and it has no fields
    // besides its nodes.
    a.i32(2);
    a.i32(2).str("spine").f32(0.5f).str("head").f32(1.0f); // filter 0: two nodes
    a.i32(0);                                               // filter 1: no nodes
    // These flags sit behind the nested lists. They get the pattern true, false, true, which would
    // be lost if the empty second filter did not consume its 4 count bytes.
    a.b8(true).b8(false).b8(true);
    auto r = ReadFixture<CComponentAnimated>(8, a);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ("soldier.bdae", r->m_fileName);
    EXPECT_EQ("idle", r->m_defaultAnimation);
    EXPECT_EQ(1.25f, r->m_defaultSpeed);
    EXPECT_TRUE(r->m_defaultLoop);
    EXPECT_TRUE(r->m_mixLayers);
    EXPECT_FALSE(r->m_blend);
    ASSERT_EQ(2u, r->m_filters.size());
    // The outer and the inner size are both asserted before double indexing, since a failed
    // expectation alone would let the test go on and read outside the vector.
    ASSERT_EQ(2u, r->m_filters[0].m_nodes.size());
    EXPECT_EQ("head", r->m_filters[0].m_nodes[1].m_nodeName);
    EXPECT_EQ(0.5f, r->m_filters[0].m_nodes[0].m_weight);
    EXPECT_TRUE(r->m_filters[1].m_nodes.empty());
    EXPECT_TRUE(r->m_saveState);
    EXPECT_FALSE(r->m_updateCollision);
    EXPECT_TRUE(r->m_releaseOnFinish);

    SBytes negative; // a negative filter count reads no filters and goes on with m_saveState
    // The -3 is the filter count. It takes its 4 bytes, but no filter follows it, so the next byte
    // is already the save flag.
    negative.str("").str("").f32(0).b8(false).b8(false).b8(false).i32(-3);
    negative.b8(true).b8(true).b8(false);
    auto n = ReadFixture<CComponentAnimated>(8, negative);
    ASSERT_NE(nullptr, n);
    EXPECT_TRUE(n->m_filters.empty());
    EXPECT_TRUE(n->m_saveState);
    EXPECT_TRUE(n->m_updateCollision);
}

TEST(StateSetRecordFixtures, NestedStatesAnimationsAndTracks)
{
    SBytes s;
    s.i32(1).i32(1); // initial state, one state
    // The start of the state: name, type 6, loop flag, play count 3, replay mode 2 and the name of
    // the next state.
    s.str("Walk").i32(6).b8(true).i32(3).i32(2).str("Idle");
    s.i32(11).i32(12).i32(13).i32(14).i32(1); // filter keys, extra, mask, selection
    s.i32(1);                                  // one animation
    s.str("walk_fwd").f32(0.75f);
    // One game event track with a name, a text and one event. The event has a name and four
    // integers; start and end are 100 and 200, and the code and value are 5 and 9.
    s.i32(1).str("gt").str("gtext").i32(1).str("ev").i32(100).i32(200).i32(5).i32(9);
    // The sound track starts in the same way, but its events have another layout, written on the
    // next three lines.
    s.i32(1).str("st").str("stext").i32(1);
    s.str("snd").i32(10).i32(20);
    // Seven flags in strict alternation, so a shift by one position would fail on each of them.
    s.b8(true).b8(false).b8(true).b8(false).b8(true).b8(false).b8(true);
    // Two integers, then a list of two sound names that belongs to the event. This is the deepest
    // list here: state, animation, track, event, names.
    s.i32(3000).i32(250).i32(2).str("step1").str("step2");
    // The script track is the third of the track lists. Its event has a name, a start and an end,
    // and then the script text in place of numbers or flags.
    s.i32(1).str("sc").str("sctext").i32(1).str("se").i32(30).i32(40).str("print(1)");
    s.i32(1);                                        // one trigger
    // The trigger type 4, four parameters 1 to 4, a flag and a text. The trigger list belongs to
    // the state, not to the animation, so it comes after the last track.
    s.i32(4).i32(1).i32(2).i32(3).i32(4).b8(true).str("tt");
    auto r = ReadFixture<CComponentStateSet>(12, s);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1, r->m_initialState);
    ASSERT_EQ(1u, r->m_states.size());
    const CContainerState& st = r->m_states[0];
    EXPECT_EQ("Walk", st.m_name);
    EXPECT_EQ(6, st.m_type);
    EXPECT_TRUE(st.m_loop);
    EXPECT_EQ(3, st.m_playCount);
    EXPECT_EQ(2, st.m_replayMode);
    EXPECT_EQ("Idle", st.m_nextState);
    EXPECT_EQ(11, st.m_filterKeyA);
    EXPECT_EQ(12, st.m_filterKeyB);
    EXPECT_EQ(13, st.m_extra);
    EXPECT_EQ(14, st.m_filterMask);
    EXPECT_EQ(1, st.m_animSelection);
    ASSERT_EQ(1u, st.m_animations.size());
    const CContainerStateAnimation& an = st.m_animations[0];
    EXPECT_EQ("walk_fwd", an.m_animationName);
    EXPECT_EQ(0.75f, an.m_speed);
    ASSERT_EQ(1u, an.m_gameEventTracks.size());
    EXPECT_EQ("gtext", an.m_gameEventTracks[0].m_trackText);
    // at(0) is used for the inner lists, so a track without events raises an exception here and
    // the test fails without touching memory outside the vector.
    const CContainerTrackEvent& ge = an.m_gameEventTracks[0].m_events.at(0);
    EXPECT_EQ(100, ge.m_start);
    EXPECT_EQ(200, ge.m_end);
    EXPECT_EQ(5, ge.m_code);
    EXPECT_EQ(9, ge.m_value);
    // The event classes of the three track kinds differ by trailing underscores and are not
    // interchangeable: this one has sound flags and names, the next one a script.
    const CContainerTrackEvent_& se = an.m_soundTracks.at(0).m_events.at(0);
    EXPECT_EQ("snd", se.m_eventName);
    EXPECT_EQ(10, se.m_start);
    EXPECT_EQ(20, se.m_end);
    EXPECT_TRUE(se.m_is3D);
    EXPECT_FALSE(se.m_play);
    EXPECT_TRUE(se.m_noRetrigger);
    EXPECT_FALSE(se.m_stopOnStateExit);
    EXPECT_TRUE(se.m_anyState);
    EXPECT_FALSE(se.m_pausable);
    EXPECT_TRUE(se.m_loop);
    EXPECT_EQ(3000, se.m_maxDistance);
    EXPECT_EQ(250, se.m_fadeMs);
    EXPECT_EQ((std::vector<std::string>{"step1", "step2"}), se.m_soundNames);
    const CContainerTrackEvent__& sc = an.m_scriptTracks.at(0).m_events.at(0);
    EXPECT_EQ(30, sc.m_start);
    EXPECT_EQ("print(1)", sc.m_script);
    ASSERT_EQ(1u, st.m_triggers.size());
    EXPECT_EQ(4, st.m_triggers[0].m_triggerType);
    // The last of the four parameters. Its 4 at index 3 shows that the array begins right after
    // the type.
    EXPECT_EQ(4, st.m_triggers[0].m_params[3]);
    EXPECT_TRUE(st.m_triggers[0].m_flag);
    EXPECT_EQ("tt", st.m_triggers[0].m_text);
}

TEST(StateSetRecordFixtures, AStateWithoutAnimationsGoesOnWithItsTriggers)
{
    SBytes s;
    s.i32(0).i32(1).str("A").i32(0).b8(false).i32(0).i32(0).str("");
    // Five integers of the state and then the animation count -1. The reader treats it as an empty
    // list and does not step over bytes.
    s.i32(0).i32(0).i32(0).i32(0).i32(0).i32(-1); // negative animation count
    // The next integer is taken as the trigger count. One trigger follows, with the type 7 and
    // zero or empty in the rest, so 7 can come from no other place.
    s.i32(1).i32(7).i32(0).i32(0).i32(0).i32(0).b8(false).str("");
    auto r = ReadFixture<CComponentStateSet>(12, s);
    ASSERT_NE(nullptr, r);
    EXPECT_TRUE(r->m_states.at(0).m_animations.empty());
    ASSERT_EQ(1u, r->m_states[0].m_triggers.size());
    EXPECT_EQ(7, r->m_states[0].m_triggers[0].m_triggerType);
}

TEST(WaypointRecordFixtures, AllFields)
{
    SBytes w;
    // An id, a flag, a position with a negative last part and the id of the next point, 2026
    // against 2025 for its own.
    w.i32(2025).b8(true).f32(100).f32(200).f32(-5).i32(2026);
    // Five flags, a radius, four raw bytes and a last flag. Added to the 21 bytes above, the
    // record has 21 + 5 + 4 + 4 + 1 = 35 bytes.
    w.b8(true).b8(false).b8(false).b8(true).b8(false).f32(64).raw({1, 2, 250, 4}).b8(true);
    auto r = ReadFixture<CComponentWaypoint>(6, w);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(2025, r->m_id);
    EXPECT_TRUE(r->m_startEnabled);
    EXPECT_EQ(-5.0f, r->m_position[2]);
    EXPECT_EQ(2026, r->m_nextId);
    EXPECT_TRUE(r->m_pointFlags[0]);
    EXPECT_TRUE(r->m_pointFlags[3]);
    EXPECT_FALSE(r->m_pointFlags[4]);
    EXPECT_EQ(64.0f, r->m_radius);
    // The byte 250 must come back as 250. With a signed byte type it would be -6, so this also
    // fixes the signedness of the field.
    EXPECT_EQ(250, r->m_pointBytes[2]);
    EXPECT_TRUE(r->m_lastFlag);
}

TEST(TriggerShapeRecordFixtures, TriggerBoxPlaneCylinder)
{
    SBytes t;
    // An object id, two triples of floats, a run count and a flag. The triples hold 1 to 6, so
    // m_scale begins at 4.
    t.i32(12).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).i32(2).b8(true);
    t.str("function Obj12_OnEnter() end").i32(-1);
    auto tr = ReadFixture<CComponentTrigger>(5, t);
    ASSERT_NE(nullptr, tr);
    // An empty trigger record takes 39 bytes, and the script adds its 28 characters. The two
    // length bytes are already part of the 39.
    EXPECT_EQ(39u + 28u, t.size());
    EXPECT_EQ(12, tr->m_objectId);
    EXPECT_EQ(3.0f, tr->m_position[2]);
    EXPECT_EQ(4.0f, tr->m_scale[0]);
    EXPECT_EQ(2, tr->m_runCount);
    EXPECT_TRUE(tr->m_startEnabled);
    EXPECT_EQ("function Obj12_OnEnter() end", tr->m_script);
    EXPECT_EQ(-1, tr->m_targetId);

    SBytes box;
    box.f32(2).f32(4).f32(3);
    // Six groups of an integer and four bytes. Group i holds 100 + i and the bytes i to i + 3.
    for (int i = 0; i < 6; ++i)
        box.i32(100 + i).raw({i, i + 1, i + 2, i + 3}); // value i then its four bytes
    auto bx = ReadFixture<CComponentBuiltinBox>(105, box);
    ASSERT_NE(nullptr, bx);
    // Three floats and six groups of 8 bytes: 12 + 48 = 60.
    EXPECT_EQ(60u, box.size());
    EXPECT_EQ(4.0f, bx->m_size[1]);
    EXPECT_EQ(105, bx->m_boxValue[5]);
    // Group 2 has the bytes 2, 3, 4, 5, so index 1 is 3. In group 5 the bytes are 5 to 8 and index
    // 3 is 8.
    EXPECT_EQ(3, bx->m_boxBytes[2][1]);
    EXPECT_EQ(8, bx->m_boxBytes[5][3]);

    SBytes plane;
    // Two floats, an integer and four bytes, 16 in total. The bytes count down from 9, so the last
    // one is 6.
    plane.f32(1.5f).f32(2.5f).i32(9).raw({9, 8, 7, 6});
    auto pl = ReadFixture<CComponentBuiltinPlane>(106, plane);
    ASSERT_NE(nullptr, pl);
    EXPECT_EQ(2.5f, pl->m_planeFloat2);
    EXPECT_EQ(9, pl->m_planeValue);
    EXPECT_EQ(6, pl->m_planeBytes[3]);

    SBytes cyl;
    // Two floats, a flag and two groups of an integer with four equal bytes. The equal bytes tell
    // which group was read but not the order within it.
    cyl.f32(50).f32(200).b8(true).i32(1).raw({1, 1, 1, 1}).i32(2).raw({2, 2, 2, 2});
    // Three integers and eight single bytes end the record: 9 + 16 + 12 + 8 = 45 bytes with the
    // line above.
    cyl.i32(3).i32(4).i32(5).raw({1, 2, 3, 4, 5, 6, 7, 8});
    auto cy = ReadFixture<CComponentBuiltinCylinder>(107, cyl);
    ASSERT_NE(nullptr, cy);
    EXPECT_EQ(45u, cyl.size());
    EXPECT_EQ(50.0f, cy->m_radius);
    EXPECT_EQ(200.0f, cy->m_height);
    EXPECT_TRUE(cy->m_cylinderFlag);
    EXPECT_EQ(2, cy->m_cylinderValue2);
    EXPECT_EQ(2, cy->m_cylinderBytes2[0]);
    EXPECT_EQ(5, cy->m_cylinderValue5);
    EXPECT_EQ(8, cy->m_cylinderBytes3[7]);
}

TEST(InteractiveRecordFixtures, AllFields)
{
    SBytes i;
    // A flag, three margins and three node names that share the start "btn". Their lengths are 3,
    // 8 and 8, so the last two differ in text alone.
    i.b8(true).f32(10).f32(20).f32(30).str("btn").str("btn_down").str("btn_used");
    // The two flags stand between the script and the map name and have opposite values, so their
    // order and the offset of "board1.txt" are both checked.
    i.str("lua").b8(false).b8(true).str("board1.txt").str("beep");
    auto r = ReadFixture<CComponentInteractive>(56, i);
    ASSERT_NE(nullptr, r);
    EXPECT_TRUE(r->m_componentEnabled);
    EXPECT_EQ(30.0f, r->m_margin[2]);
    EXPECT_EQ("btn", r->m_buttonNodeName);
    EXPECT_EQ("btn_down", r->m_pressedNodeName);
    EXPECT_EQ("btn_used", r->m_usedNodeName);
    EXPECT_EQ("lua", r->m_script);
    EXPECT_FALSE(r->m_reusable);
    EXPECT_TRUE(r->m_minigame);
    EXPECT_EQ("board1.txt", r->m_minigameMap);
    EXPECT_EQ("beep", r->m_sound);
}

TEST(SpawnManagerRecordFixtures, LocationsWavesAndEnemies)
{
    SBytes s;
    s.i32(2).i32(500).i32(501);
    s.i32(1);                                               // one wave
    // The leading 2 is the enemy count of the wave. Each enemy is three integers: the first is
    // 3001, 0, -1 and the second -1, 400, 7.
    s.i32(2).i32(3001).i32(0).i32(-1).i32(-1).i32(400).i32(7); // two enemies
    s.i32(4).i32(3);                                         // group, start below
    s.b8(true).b8(false);
    // In order: the location count, two ids, the wave count, the three integers of the wave (enemy
    // count, group and start value), two enemies of 12 bytes and two flags. That is 54 bytes.
    EXPECT_EQ(4u + 8u + 4u + 12u + 24u + 2u, s.size());
    auto r = ReadFixture<CComponentSpawnManager>(74, s);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ((std::vector<int32_t>{500, 501}), r->m_spawnPointIds);
    ASSERT_EQ(1u, r->m_waves.size());
    const CContainerWave& w = r->m_waves[0];
    ASSERT_EQ(2u, w.m_enemies.size());
    EXPECT_EQ(3001, w.m_enemies[0].m_templateId);
    EXPECT_EQ(-1, w.m_enemies[0].m_scriptArg);
    // A template id of -1 in the middle of the list is stored like other ids and does not end the
    // list.
    EXPECT_EQ(-1, w.m_enemies[1].m_templateId);
    EXPECT_EQ(400, w.m_enemies[1].m_delay);
    EXPECT_EQ(7, w.m_enemies[1].m_scriptArg);
    EXPECT_EQ(4, w.m_group);
    EXPECT_EQ(3, w.m_startBelow);
    EXPECT_TRUE(r->m_loop);
    EXPECT_FALSE(r->m_oldAliens);
}

TEST(BreakableRecordFixtures, Bodies)
{
    SBytes b;
    b.i32(2);
    // Length 0, radius 5, three offsets, three rotations and an empty node name: 8 * 4 + 2 = 34
    // bytes.
    b.f32(0).f32(5).f32(1).f32(2).f32(3).f32(10).f32(20).f32(30).str("");
    b.f32(10).f32(2).f32(0).f32(0).f32(0).f32(0).f32(90).f32(0).str("arm");
    // The list count, one body of 34 bytes and one of 37, three longer for the text "arm".
    EXPECT_EQ(4u + 34u + 37u, b.size());
    auto r = ReadFixture<CComponentBreakable>(15, b);
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(2u, r->m_bodies.size());
    EXPECT_EQ(0.0f, r->m_bodies[0].m_length);
    EXPECT_EQ(5.0f, r->m_bodies[0].m_radius);
    EXPECT_EQ(3.0f, r->m_bodies[0].m_offset[2]);
    EXPECT_EQ(20.0f, r->m_bodies[0].m_rotation[1]);
    EXPECT_EQ(10.0f, r->m_bodies[1].m_length);
    // The second body has mostly zeros. The 90 at rotation index 1 is the value that shows the
    // eight floats were assigned in order.
    EXPECT_EQ(90.0f, r->m_bodies[1].m_rotation[1]);
    EXPECT_EQ("arm", r->m_bodies[1].m_nodeName);
}

TEST(EmitterRecordFixtures, EffectLightSoundEmitter)
{
    SBytes e;
    // A string, an id, a second string and two flags: 7 + 4 + 8 + 2 = 21 bytes.
    e.str("smoke").i32(33).str("second").b8(false).b8(true);
    auto ef = ReadFixture<CComponentBuiltinEffect>(112, e);
    ASSERT_NE(nullptr, ef);
    EXPECT_EQ("smoke", ef->m_effectName);
    EXPECT_EQ(33, ef->m_linkObjectId);
    EXPECT_EQ("second", ef->m_secondName);
    EXPECT_FALSE(ef->m_autoStart);
    EXPECT_TRUE(ef->m_skipLoad);

    SBytes l;
    // The colour is four single bytes, not an integer, so its order does not depend on the byte
    // order of numbers. With the kind, the flag and two floats the record has 17 bytes.
    l.i32(2).raw({255, 128, 0, 64}).b8(true).f32(100).f32(800);
    auto li = ReadFixture<CComponentLight>(10, l);
    ASSERT_NE(nullptr, li);
    EXPECT_EQ(17u, l.size());
    EXPECT_EQ(2, li->m_lightKind);
    // The full value 255 stays 255, so the colour parts are unsigned.
    EXPECT_EQ(255, li->m_color[0]);
    EXPECT_EQ(64, li->m_color[3]);
    EXPECT_TRUE(li->m_lightFlag);
    EXPECT_EQ(100.0f, li->m_range1);
    EXPECT_EQ(800.0f, li->m_range2);

    SBytes s;
    // The list comes first here, so the offsets of the remaining fields depend on the two names.
    // The flags differ and the two fade times are 300 and 700.
    s.i32(2).str("wind1").str("wind2").b8(true).b8(false).f32(1500).i32(300).i32(700);
    s.raw({1, 2, 3, 4});
    auto so = ReadFixture<CComponentSoundEmitter>(78, s);
    ASSERT_NE(nullptr, so);
    // 22 bytes for the record with an empty list, and 2 + 5 for each of the two names.
    EXPECT_EQ(22u + 7u + 7u, s.size());
    EXPECT_EQ((std::vector<std::string>{"wind1", "wind2"}), so->m_sounds);
    EXPECT_TRUE(so->m_loop);
    EXPECT_FALSE(so->m_pauseOnParalyze);
    EXPECT_EQ(1500.0f, so->m_range);
    EXPECT_EQ(300, so->m_fadeInMs);
    EXPECT_EQ(700, so->m_fadeOutMs);
    EXPECT_EQ(4, so->m_emitterBytes[3]);
}

TEST(SmallWorldRecordFixtures, TeleportRunScriptDamageEmitterThrowable)
{
    SBytes t;
    // Range first, then target id. The order matters because both are plain integers and no type
    // error would reveal an exchange.
    t.i32(100).i32(250);
    auto te = ReadFixture<CComponentTeleport>(77, t);
    ASSERT_NE(nullptr, te);
    EXPECT_EQ(100, te->m_range);
    EXPECT_EQ(250, te->m_targetId);

    SBytes r;
    // The timer period starts right behind the text, at offset 5, without padding.
    r.str("x=1").i32(1000);
    auto rs = ReadFixture<CComponentRunScript>(17, r);
    ASSERT_NE(nullptr, rs);
    EXPECT_EQ("x=1", rs->m_script);
    EXPECT_EQ(1000, rs->m_timerPeriod);

    SBytes d;
    // Three integers and a flag, 3 * 4 + 1 = 13 bytes.
    d.i32(50).i32(300).i32(2000).b8(true);
    auto de = ReadFixture<CComponentDamageEmitter>(81, d);
    ASSERT_NE(nullptr, de);
    EXPECT_EQ(13u, d.size());
    EXPECT_EQ(50, de->m_damagePerSecond);
    EXPECT_EQ(300, de->m_radius);
    EXPECT_EQ(2000, de->m_duration);
    EXPECT_TRUE(de->m_eventSign);

    SBytes th;
    // A record of one byte.
    th.b8(true);
    auto tw = ReadFixture<CComponentThrowable>(20, th);
    ASSERT_NE(nullptr, tw);
    EXPECT_TRUE(tw->m_throwableFlag);
}

// Hand-written byte fixtures of the cinematic, level, zone, collision, built-in scene and menu
// records: fields in the order of each record's field table, with distinct values.
TEST(CinematicRecordFixtures, ScalarsAndTopLevelTracks)
{
    SBytes c;
    // The scalar part: length, loop flag, speed and three flags, 12 bytes. The negative speed is
    // kept with its sign.
    c.i32(5000).b8(true).f32(-1.5f).b8(false).b8(true).b8(true);
    // Track count 1, track id 77, event count 2, then two events of four integers. Event 1 starts
    // at 5, so its value at index 3 is 8.
    c.i32(1).i32(77).i32(2).i32(1).i32(2).i32(3).i32(4).i32(5).i32(6).i32(7).i32(8); // game
    // Sound tracks have no id or name: after the track count comes the event count at once. The 11
    // would become the event count if a name or id were expected.
    c.i32(1).i32(1).i32(11).i32(12).str("st").b8(true);                             // sound
    c.i32(1).i32(1).i32(1500).i32(3).str("go()");                                   // script
    // A camera track has a name. Its key is a time, a value, and two triples for position and
    // target, holding 1 to 6.
    c.i32(1).str("cam").i32(1).i32(900).i32(4).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6);
    c.i32(0);                                                                        // objects
    auto r = ReadFixture<CComponentCinematic>(53, c);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(5000, r->m_length);
    EXPECT_TRUE(r->m_loop);
    EXPECT_EQ(-1.5f, r->m_speed);
    EXPECT_FALSE(r->m_autoStart);
    EXPECT_TRUE(r->m_noCamera);
    EXPECT_TRUE(r->m_cinematicButtons);
    ASSERT_EQ(1u, r->m_gameTracks.size());
    EXPECT_EQ(77, r->m_gameTracks[0].m_trackId);
    ASSERT_EQ(2u, r->m_gameTracks[0].m_events.size());
    EXPECT_EQ(8, r->m_gameTracks[0].m_events[1].m_values[3]);
    const CContainerTrackCinematicSoundEvent& se = r->m_soundTracks.at(0).m_events.at(0);
    EXPECT_EQ(11, se.m_value1);
    EXPECT_EQ(12, se.m_value2);
    EXPECT_EQ("st", se.m_text);
    EXPECT_TRUE(se.m_flag);
    const CContainerTrackCinematicScriptEvent& sc = r->m_scriptTracks.at(0).m_events.at(0);
    EXPECT_EQ(1500, sc.m_time);
    EXPECT_EQ(3, sc.m_value);
    EXPECT_EQ("go()", sc.m_script);
    const CContainerTrackCinematicCamera& cam = r->m_cameraTracks.at(0);
    EXPECT_EQ("cam", cam.m_name);
    ASSERT_EQ(1u, cam.m_keys.size());
    EXPECT_EQ(900, cam.m_keys[0].m_time);
    EXPECT_EQ(4, cam.m_keys[0].m_value);
    EXPECT_EQ(3.0f, cam.m_keys[0].m_position[2]);
    // The target begins at 4, directly after the last position value 3, so both triples are fixed
    // by these two checks.
    EXPECT_EQ(4.0f, cam.m_keys[0].m_target[0]);
    EXPECT_TRUE(r->m_objects.empty());

    SBytes empty; // all five counts 0: 32 bytes
    empty.i32(0).b8(false).f32(1).b8(false).b8(false).b8(false);
    empty.i32(0).i32(0).i32(0).i32(0).i32(0);
    // Scalars and five zero counts: 12 + 5 * 4 = 32 bytes.
    EXPECT_EQ(32u, empty.size());
    EXPECT_NE(nullptr, ReadFixture<CComponentCinematic>(53, empty));
}

TEST(CinematicRecordFixtures, AnimatedObjectTracks)
{
    SBytes c;
    // The four zeros are the counts of the game, sound, script and camera lists. They must be
    // consumed for the object count on the next line to be found.
    c.i32(100).b8(false).f32(1).b8(false).b8(false).b8(false).i32(0).i32(0).i32(0).i32(0);
    c.i32(1);                                                // one animated object
    c.i32(3003);                                             // m_objectId
    c.i32(1).str("run").i32(50).f32(-2).i32(10).i32(90);     // animation window
    // The track has an empty name and two keys. Each key is three floats, a time and a value, 20
    // bytes.
    c.i32(1).str("").i32(2);                                 // position track, two keys
    c.f32(1).f32(2).f32(3).i32(0).i32(5).f32(4).f32(5).f32(6).i32(1000).i32(6);
    // A rotation key starts with a string of its own, here empty, so it is 22 bytes long and not
    // 20. The text "rot" is the name of the track.
    c.i32(1).str("rot").i32(1).str("").f32(0).f32(0).f32(90).i32(500).i32(7);
    c.i32(1).str("sc").i32(1).f32(2).f32(2).f32(2).i32(250).i32(8);
    // Script tracks of an object have no name, so the two ones are the track count and the event
    // count.
    c.i32(1).i32(1).i32(400).i32(9).str("act()");            // script track
    // Unlike the sound event of the cinematic itself, this one begins with a name. Then follow the
    // two integers, the text and the flag.
    c.i32(1).i32(1).str("n").i32(10).i32(11).str("t").b8(true); // sound track
    auto r = ReadFixture<CComponentCinematic>(53, c);
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(1u, r->m_objects.size());
    const CContainerTracksAnimatedObject& o = r->m_objects[0];
    EXPECT_EQ(3003, o.m_objectId);
    ASSERT_EQ(1u, o.m_animations.size());
    EXPECT_EQ("run", o.m_animations[0].m_animation);
    EXPECT_EQ(50, o.m_animations[0].m_offset);
    EXPECT_EQ(-2.0f, o.m_animations[0].m_speed);
    EXPECT_EQ(10, o.m_animations[0].m_start);
    EXPECT_EQ(90, o.m_animations[0].m_end);
    ASSERT_EQ(2u, o.m_positionTracks.at(0).m_keys.size());
    EXPECT_EQ(6.0f, o.m_positionTracks[0].m_keys[1].m_offset[2]);
    EXPECT_EQ(1000, o.m_positionTracks[0].m_keys[1].m_time);
    EXPECT_EQ(6, o.m_positionTracks[0].m_keys[1].m_value);
    const CContainerTrackRotEvent& rk = o.m_rotationTracks.at(0).m_keys.at(0);
    EXPECT_EQ(90.0f, rk.m_rotation[2]);
    EXPECT_EQ(500, rk.m_time);
    EXPECT_EQ(7, rk.m_value);
    const CContainerTrackAnimatedScaleEvent& sk = o.m_scaleTracks.at(0).m_keys.at(0);
    EXPECT_EQ(2.0f, sk.m_scale[1]);
    EXPECT_EQ(250, sk.m_time);
    const CContainerTrackAnimatedScriptEvent& ev = o.m_scriptTracks.at(0).m_events.at(0);
    EXPECT_EQ(400, ev.m_time);
    EXPECT_EQ("act()", ev.m_script);
    const CContainerTrackAnimatedSoundEvent& so = o.m_soundTracks.at(0).m_events.at(0);
    EXPECT_EQ("n", so.m_name);
    EXPECT_EQ(10, so.m_value1);
    EXPECT_EQ(11, so.m_value2);
    EXPECT_EQ("t", so.m_text);
    EXPECT_TRUE(so.m_flag);
}

TEST(LevelPropertiesRecordFixtures, AllFieldsAndStepSounds)
{
    SBytes p;
    // The fog colour is four bytes between the id and the floats. 0xFF, 0x80, 0x00 and 0x7F come
    // back as 255, 128, 0 and 127, so the bytes are kept as unsigned values in their stored order.
    p.i32(66).raw({0xFF, 0x80, 0x00, 0x7F}).f32(100).f32(100000).f32(5).f32(9000);
    p.f32(300).f32(600).f32(100);
    p.i32(2).f32(1000).f32(2000);
    p.i32(1).i32(0);                                   // one step set, terrain 0
    // Five sound lists of one step set: walk, run, jump, land and roll. Jump and roll are empty,
    // and "land" arrives in its field only if the zero count before it is read as a list of its
    // own.
    p.i32(1).str("walk").i32(1).str("run").i32(0).i32(1).str("land").i32(0);
    // Two flags, two floats numbered 14 and 15, the strings file and two more flags. Both pairs
    // are true and then false, so an exchange inside a pair fails.
    p.b8(true).b8(false).f32(14).f32(15).str("strings_l1").b8(true).b8(false);
    // The list of two achievements is followed by two plain strings, which end the record.
    p.i32(2).str("ACH_A").str("ACH_B").str("rim.tga").str("function Obj66_OnEnter() end");
    auto r = ReadFixture<CComponentLevelProperties>(66, p);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(66, r->m_levelObjectId);
    EXPECT_EQ(255, r->m_fogColor[0]);
    EXPECT_EQ(128, r->m_fogColor[1]);
    EXPECT_EQ(0, r->m_fogColor[2]);
    EXPECT_EQ(127, r->m_fogColor[3]);
    EXPECT_EQ(100.0f, r->m_fogStart);
    EXPECT_EQ(100000.0f, r->m_fogEnd);
    EXPECT_EQ(5.0f, r->m_value5);
    EXPECT_EQ(9000.0f, r->m_farClip);
    EXPECT_EQ(300.0f, r->m_fadeNear);
    EXPECT_EQ(600.0f, r->m_fadeFar);
    EXPECT_EQ(100.0f, r->m_lodBlend);
    ASSERT_EQ(2u, r->m_lodDistances.size());
    EXPECT_EQ(2000.0f, r->m_lodDistances[1].m_distance);
    ASSERT_EQ(1u, r->m_stepsSounds.size());
    const CContainerStepsSounds& s = r->m_stepsSounds[0];
    EXPECT_EQ(0, s.m_terrainType);
    EXPECT_EQ("walk", s.m_walkSounds.at(0).m_name);
    EXPECT_EQ("run", s.m_runSounds.at(0).m_name);
    EXPECT_TRUE(s.m_jumpSounds.empty());
    EXPECT_EQ("land", s.m_landSounds.at(0).m_name);
    EXPECT_TRUE(s.m_rollSounds.empty());
    EXPECT_TRUE(r->m_showCollision);
    EXPECT_FALSE(r->m_tutorial);
    EXPECT_EQ(14.0f, r->m_value14);
    EXPECT_EQ(15.0f, r->m_value15);
    EXPECT_EQ("strings_l1", r->m_stringsFile);
    EXPECT_TRUE(r->m_hasBike);
    EXPECT_FALSE(r->m_noWeaponSave);
    ASSERT_EQ(2u, r->m_achievements.size());
    EXPECT_EQ("ACH_B", r->m_achievements[1].m_name);
    EXPECT_EQ("rim.tga", r->m_rimTexture);
    EXPECT_EQ("function Obj66_OnEnter() end", r->m_script);
}

TEST(LevelListRecordFixtures, CampaignAndMultiplayerEntries)
{
    SBytes g;
    // First level 0, then a list with one entry of eight strings and two flags. The strings
    // continue on the next line, which also holds the flags.
    g.i32(0).i32(1).str("first").str("l01").str("spr").str("img").str("load").str("TITLE");
    g.str("LOADTXT").str("second").b8(true).b8(false);
    auto gl = ReadFixture<CComponentGameLevels>(67, g);
    ASSERT_NE(nullptr, gl);
    EXPECT_EQ(0, gl->m_firstLevel);
    ASSERT_EQ(1u, gl->m_levels.size());
    const CContainerLevel& l = gl->m_levels[0];
    EXPECT_EQ("first", l.m_name);
    EXPECT_EQ("l01", l.m_fileName);
    EXPECT_EQ("spr", l.m_sprite);
    EXPECT_EQ("img", l.m_spriteImage);
    EXPECT_EQ("load", l.m_loadingSprite);
    EXPECT_EQ("TITLE", l.m_title);
    EXPECT_EQ("LOADTXT", l.m_loadingText);
    EXPECT_EQ("second", l.m_nextLevel);
    EXPECT_TRUE(l.m_locked);
    EXPECT_FALSE(l.m_enabled);

    SBytes m;
    // A multiplayer entry has seven strings, one fewer than the campaign entry, as it has no
    // loading text. Read with the campaign layout, the two flag bytes would be taken for a string
    // length.
    m.i32(-1).i32(1).str("mp1").str("map1").str("s").str("i").str("ls").str("T").str("mp2");
    m.b8(false).b8(true);
    auto ml = ReadFixture<CComponentMPLevels>(68, m);
    ASSERT_NE(nullptr, ml);
    // The first level of -1 is returned as it is, even though the list has one entry.
    EXPECT_EQ(-1, ml->m_firstLevel);
    const CContainerLevel_& e = ml->m_levels.at(0);
    EXPECT_EQ("T", e.m_title);
    EXPECT_EQ("mp2", e.m_nextLevel);
    EXPECT_FALSE(e.m_locked);
    EXPECT_TRUE(e.m_enabled);
}

TEST(ZoneRecordFixtures, OcclusionMetaZoneSplitPools)
{
    SBytes o;
    // Two integers, the same byte layout as a teleport record. The type id decides how the values
    // are used.
    o.i32(5).i32(9);
    auto oc = ReadFixture<CComponentZonesOcclusion>(2, o);
    ASSERT_NE(nullptr, oc);
    EXPECT_EQ(5, oc->m_portalA);
    EXPECT_EQ(9, oc->m_portalB);

    SBytes mz;
    // The count 3 and three ids that are not consecutive, 16 bytes. A count taken for an element
    // would put a 3 at the front of the vector.
    mz.i32(3).i32(4).i32(7).i32(9);
    auto meta = ReadFixture<CComponentMetaZone>(3, mz);
    ASSERT_NE(nullptr, meta);
    EXPECT_EQ(16u, mz.size());
    EXPECT_EQ((std::vector<int32_t>{4, 7, 9}), meta->m_zones);

    SBytes sp;
    sp.i32(6);
    auto split = ReadFixture<CComponentLevelSplit>(4, sp);
    ASSERT_NE(nullptr, split);
    EXPECT_EQ(6, split->m_splitMask);

    SBytes pool;
    // Two entries of four integers, 4 + 2 * 16 = 36 bytes. The second entry's alternative id,
    // 3001, equals the first entry's main id, and both are stored without being merged.
    pool.i32(2).i32(3001).i32(-1).i32(4).i32(44).i32(3002).i32(3001).i32(8).i32(88);
    auto lp = ReadFixture<CComponentLevelPool>(72, pool);
    ASSERT_NE(nullptr, lp);
    ASSERT_EQ(2u, lp->m_pools.size());
    EXPECT_EQ(3001, lp->m_pools[0].m_templateId);
    EXPECT_EQ(-1, lp->m_pools[0].m_altTemplateId);
    EXPECT_EQ(4, lp->m_pools[0].m_size);
    EXPECT_EQ(44, lp->m_pools[0].m_value4);
    EXPECT_EQ(3001, lp->m_pools[1].m_altTemplateId);
}

TEST(CollisionRecordFixtures, CollisionActorsJumpPad)
{
    SBytes c;
    // Five flags in alternation and the name. A shift by one would turn over the flags and also
    // break the string length.
    c.b8(true).b8(false).b8(true).b8(false).b8(true).str("coll");
    // One link of a node name and a key, 2 + 3 + 4 = 9 bytes. The 40 after it belongs to the
    // record again.
    c.i32(1).str("abc").i32(12).i32(40);
    auto co = ReadFixture<CComponentCollision>(9, c);
    ASSERT_NE(nullptr, co);
    EXPECT_TRUE(co->m_explodeMines);
    EXPECT_FALSE(co->m_static);
    EXPECT_TRUE(co->m_enabled);
    EXPECT_FALSE(co->m_flag4);
    EXPECT_TRUE(co->m_transparent);
    EXPECT_EQ("coll", co->m_name);
    ASSERT_EQ(1u, co->m_links.size());
    EXPECT_EQ("abc", co->m_links[0].m_nodeName);
    EXPECT_EQ(12, co->m_links[0].m_key);
    EXPECT_EQ(40, co->m_triangleCount);

    SBytes a;
    // Written as raw bytes to fix the float format itself: high byte first, IEEE single precision.
    // 0x40200000 has the exponent 1 and the fraction 1.25, so it is 2.5; 0x42C80000 is 1.5625 * 64
    // = 100.
    a.raw({0x40, 0x20, 0, 0, 0x42, 0xC8, 0, 0, 0, 0, 0, 0});
    auto ac = ReadFixture<CComponentActorsCollision>(11, a);
    ASSERT_NE(nullptr, ac);
    EXPECT_EQ(2.5f, ac->m_radius);
    EXPECT_EQ(100.0f, ac->m_height);
    EXPECT_EQ(0.0f, ac->m_damage);

    SBytes j;
    // Two integers, a string and a waypoint id, which starts at offset 15 behind the five letters.
    j.i32(300).i32(45).str("boing").i32(2025);
    auto jp = ReadFixture<CComponentJumpPad>(76, j);
    ASSERT_NE(nullptr, jp);
    EXPECT_EQ(300, jp->m_radius);
    EXPECT_EQ(45, jp->m_angle);
    EXPECT_EQ("boing", jp->m_sound);
    EXPECT_EQ(2025, jp->m_targetWaypoint);
}

TEST(BuiltinSceneRecordFixtures, SkyTerrainCollisionShapesLensFlare)
{
    SBytes sky;
    sky.str("sky.bdae");
    auto sk = ReadFixture<CComponentBuiltinSkyBox>(108, sky);
    ASSERT_NE(nullptr, sk);
    EXPECT_EQ("sky.bdae", sk->m_model);

    SBytes t;
    // Four integers, a float and an empty string: 4 * 4 + 4 + 2 = 22 bytes.
    t.i32(1).i32(2).i32(3).i32(4).f32(5.5f).str("");
    auto te = ReadFixture<CComponentBuiltinTerrain>(111, t);
    ASSERT_NE(nullptr, te);
    EXPECT_EQ(22u, t.size());
    EXPECT_EQ(4, te->m_value4);
    EXPECT_EQ(5.5f, te->m_value5);

    SBytes box;
    box.f32(1).f32(2).f32(3);
    // Seven integers from 10 to 16 after the three floats. Index 6 is the last and holds 16.
    for (int i = 0; i < 7; ++i)
        box.i32(10 + i);
    auto bx = ReadFixture<CComponentBuiltinCollisionBox>(113, box);
    ASSERT_NE(nullptr, bx);
    EXPECT_EQ(3.0f, bx->m_floatValues[2]);
    EXPECT_EQ(16, bx->m_intValues[6]);

    SBytes pl;
    // Two floats and then two integers, numbered 7 to 10. The number of bytes would be the same
    // with the types mixed up, so the values are what catches it.
    pl.f32(7).f32(8).i32(9).i32(10);
    auto cp = ReadFixture<CComponentBuiltinCollisionPlane>(114, pl);
    ASSERT_NE(nullptr, cp);
    EXPECT_EQ(8.0f, cp->m_floatValues[1]);
    EXPECT_EQ(10, cp->m_intValues[1]);

    SBytes lf;
    // The three texts at the end are a fixed array without a count. The middle one is empty and
    // still takes its place, or else "c" would land at index 1.
    lf.b8(true).f32(0.5f).str("flare").str("a").str("").str("c");
    auto fl = ReadFixture<CComponentLensFlare>(49, lf);
    ASSERT_NE(nullptr, fl);
    EXPECT_TRUE(fl->m_flag);
    EXPECT_EQ(0.5f, fl->m_value);
    EXPECT_EQ("flare", fl->m_text);
    EXPECT_EQ("a", fl->m_texts[0]);
    EXPECT_EQ("", fl->m_texts[1]);
    EXPECT_EQ("c", fl->m_texts[2]);
}

TEST(MenuRecordFixtures, AllNineRecords)
{
    SBytes f;
    // A count and two integers. The element checked is the 3, which differs from the count 2, so a
    // reader that missed the count would be noticed.
    f.i32(2).i32(3).i32(1);
    auto fo = ReadFixture<CComponentMenuFonts>(82, f);
    ASSERT_NE(nullptr, fo);
    ASSERT_EQ(2u, fo->m_fonts.size());
    EXPECT_EQ(3, fo->m_fonts[0].m_font);

    SBytes s;
    s.i32(4).i32(5);
    auto sp = ReadFixture<CComponentMenuSprites>(83, s);
    ASSERT_NE(nullptr, sp);
    EXPECT_EQ(4, sp->m_sprite1);
    EXPECT_EQ(5, sp->m_sprite2);

    SBytes al;
    // Vertical comes before horizontal in the bytes. The values 1 and 2 make that order visible.
    al.i32(1).i32(2);
    auto a = ReadFixture<CComponentAlign>(89, al);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(1, a->m_vertical);
    EXPECT_EQ(2, a->m_horizontal);

    SBytes col;
    // Four bytes without a count; 0x10 reads as 16 and 0x40 as 64.
    col.raw({0x10, 0x20, 0x30, 0x40});
    auto c = ReadFixture<CComponentMenuColor>(88, col);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(16, c->m_color[0]);
    EXPECT_EQ(64, c->m_color[3]);

    SBytes mo;
    mo.i32(2).str("OPT_ON").str("OPT_OFF");
    auto m = ReadFixture<CComponentMenuMultiOptionTexts>(87, mo);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ("OPT_OFF", m->m_texts.at(1).m_name);

    SBytes tp;
    tp.i32(1).str("col").i32(1).i32(2).i32(3);
    auto t = ReadFixture<CComponentMenuTableProps>(84, tp);
    ASSERT_NE(nullptr, t);
    // The count, one column of 2 + 3 * 4 = 14 bytes, and the three letters of its name.
    EXPECT_EQ(4u + 14u + 3u, tp.size());
    EXPECT_EQ("col", t->m_columns.at(0).m_name);
    EXPECT_EQ(3, t->m_columns[0].m_value3);

    SBytes sf;
    sf.i32(2).i32(8).i32(9);
    auto fr = ReadFixture<CComponentMenuSweepFrames>(85, sf);
    ASSERT_NE(nullptr, fr);
    EXPECT_EQ((std::vector<int32_t>{8, 9}), fr->m_frames);

    SBytes ss;
    // The first integer is the module and the second the count of an empty list. Exchanged, the 3
    // would ask for three strings that the data does not have.
    ss.i32(3).i32(0);
    auto st = ReadFixture<CComponentMenuSweepStrings>(86, ss);
    ASSERT_NE(nullptr, st);
    EXPECT_EQ(8u, ss.size());
    EXPECT_EQ(3, st->m_module);
    EXPECT_TRUE(st->m_strings.empty());

    SBytes an;
    // Two strings and a flag. Seven bytes are the minimum for this kind of layout with short
    // texts; here it is 4 + 6 + 1 = 11.
    an.str("a1").str("spin").b8(true);
    auto ma = ReadFixture<CComponentMenuAnimation>(7, an);
    ASSERT_NE(nullptr, ma);
    EXPECT_EQ("a1", ma->m_animation1);
    EXPECT_EQ("spin", ma->m_animation2);
    EXPECT_TRUE(ma->m_flag);
}

// The record encoding and the dispatcher: the shared encoding terms, type ids outside the
// table, in-place re-reads, and the bounds on data that comes from outside.
namespace {

template <class R>
std::unique_ptr<R> Generate(int type, CMemoryStream& stream)
{
    IComponentBase* base = GenerateComponentTemplate(type, &stream);
    R* typed = dynamic_cast<R*>(base);
    // A record of another class has to be freed here, because the raw pointer is the sole handle
    // to it and the returned unique_ptr takes just the cast result.
    if (base && !typed)
        delete base;
    return std::unique_ptr<R>(typed);
}

// Fills a record of the type with distinct values and returns its bytes.
std::vector<unsigned char> FilledRecordBytes(int type, int elements = 2)
{
    std::vector<unsigned char> bytes;
    // The tag passed to the callback is used for its static type alone; nothing is read through
    // it. The lambda is generic because each type id stands for another class.
    WithComponentRecordType(type, [&](auto* tag) {
        using R = std::remove_pointer_t<decltype(tag)>;
        R record;
        CRecordFiller filler(type * 100 + 1, elements);
        filler(record);
        bytes = WriteRecordBytes(record);
    });
    return bytes;
}

// Casts back to the concrete class before writing, since the writer picks the fields by static
// type. The cast must succeed, so base has to be a live record of this type.
std::vector<unsigned char> RecordBytes(int type, IComponentBase* base)
{
    std::vector<unsigned char> bytes;
    WithComponentRecordType(type, [&](auto* tag) {
        using R = std::remove_pointer_t<decltype(tag)>;
        bytes = WriteRecordBytes(*dynamic_cast<R*>(base));
    });
    return bytes;
}

} // namespace

TEST(RecordDispatcher, IdsOutsideTheTableGiveNullAndReadNothing)
{
    SBytes b;
    b.i32(5).i32(7);
    // 118 lies just above 117, the highest id read in these tests, and -1 just below 0. The other
    // two are far out on both sides, so checking one bound alone would not pass.
    for (int type : {118, -1, 1000, -118}) {
        SFixtureStream f(b.m_bytes);
        EXPECT_EQ(nullptr, GenerateComponentTemplate(type, &f.m_stream)) << type;
        EXPECT_EQ(0u, f.m_stream.m_position) << type;
        EXPECT_FALSE(f.m_stream.HasError()) << type;
        CComponentTeleport record;
        EXPECT_EQ(nullptr, ReloadComponentTemplate(&record, type, &f.m_stream)) << type;
        EXPECT_EQ(0u, f.m_stream.m_position) << type;
    }
}

TEST(RecordDispatcher, RecordsWithoutFieldsConsumeNothing)
{
    SBytes b;
    b.i32(1);
    // One list for both calls: creating gives a record, and reloading that record returns the same
    // pointer. In both cases the integer in the stream is left for the next reader.
    for (int type : {52, 109, 110, 115, 116}) {
        SFixtureStream f(b.m_bytes);
        std::unique_ptr<IComponentBase> record(GenerateComponentTemplate(type, &f.m_stream));
        EXPECT_NE(nullptr, record) << type;
        EXPECT_EQ(0u, f.m_stream.m_position) << type;
        EXPECT_EQ(record.get(), ReloadComponentTemplate(record.get(), type, &f.m_stream)) << type;
        EXPECT_EQ(0u, f.m_stream.m_position) << type;
    }
}

TEST(RecordDispatcher, TwoIntegerLayoutReadsAndReloads)
{
    const std::vector<unsigned char> bytes = {0, 0, 0, 5, 0, 0, 0, 7};
    SFixtureStream f(bytes);
    std::unique_ptr<CComponentTeleport> teleport = Generate<CComponentTeleport>(77, f.m_stream);
    ASSERT_NE(nullptr, teleport);
    EXPECT_EQ(5, teleport->m_range);
    EXPECT_EQ(7, teleport->m_targetId);
    EXPECT_EQ(8u, f.m_stream.m_position);

    // A second stream is needed, as the first stands at its end after 8 bytes.
    SFixtureStream g(bytes);
    CComponentZonesOcclusion occlusion;
    // Reloading returns the pointer it was given, so the record on the stack stays owned by the
    // test and nothing must be deleted.
    EXPECT_EQ(&occlusion, ReloadComponentTemplate(&occlusion, 2, &g.m_stream));
    EXPECT_EQ(5, occlusion.m_portalA);
    EXPECT_EQ(7, occlusion.m_portalB);
    EXPECT_EQ(8u, g.m_stream.m_position);
}

TEST(RecordDispatcher, ReloadRefusesARecordOfAnotherClass)
{
    SFixtureStream f({0, 0, 0, 5, 0, 0, 0, 7});
    CComponentTeleport teleport; // same layout as type 2, but not a type-2 record
    EXPECT_EQ(nullptr, ReloadComponentTemplate(&teleport, 2, &f.m_stream));
    EXPECT_EQ(0u, f.m_stream.m_position);
    // A null record is refused even though the type id and the bytes are valid.
    EXPECT_EQ(nullptr, ReloadComponentTemplate(nullptr, 77, &f.m_stream));
}

TEST(RecordEncoding, String16Lengths)
{
    struct SCase
    {
        std::vector<unsigned char> bytes;
        const char* text;
        unsigned consumed;
    };
    const SCase cases[] = {
        {{0x00, 0x03, 'a', 'b', 'c', 0, 0, 0, 9}, "abc", 5},
        {{0x80, 0x00, 0, 0, 0, 9}, "", 2},     // top bit set: empty, nothing more read
        {{0xFF, 0xFF, 0, 0, 0, 9}, "", 2},     // -1
        {{0x00, 0x00, 0, 0, 0, 9}, "", 2},
    };
    for (const SCase& c : cases) {
        SFixtureStream f(c.bytes);
        // The script record suits this test because an integer follows its string. A wrong string
        // length then shows in three places: the text, the 9 and the position.
        std::unique_ptr<CComponentRunScript> record = Generate<CComponentRunScript>(17, f.m_stream);
        ASSERT_NE(nullptr, record) << c.text;
        EXPECT_EQ(c.text, record->m_script);
        EXPECT_EQ(9, record->m_timerPeriod) << c.text;
        // For "abc" this is 5 + 4 = 9, the full input; for the other rows 2 + 4 = 6.
        EXPECT_EQ(c.consumed + 4, f.m_stream.m_position) << c.text;
    }
}

TEST(RecordEncoding, Bool8IsAnyNonZeroByteAndUint8IsKept)
{
    SBytes b;
    // The flag byte is 2, neither 0 nor 1, and has to read as true. The colour bytes above 0x7F
    // check that no sign is added.
    b.i32(0).raw({0x7F, 0x80, 0x00, 0xFF}).raw({0x02}).f32(0).f32(0); // light: kind, colour, flag
    SFixtureStream f(b.m_bytes);
    std::unique_ptr<CComponentLight> light = Generate<CComponentLight>(10, f.m_stream);
    ASSERT_NE(nullptr, light);
    EXPECT_EQ(0x7F, light->m_color[0]);
    EXPECT_EQ(0x80, light->m_color[1]);
    EXPECT_EQ(0x00, light->m_color[2]);
    EXPECT_EQ(0xFF, light->m_color[3]);
    EXPECT_TRUE(light->m_lightFlag);
}

TEST(RecordEncoding, NegativeAndZeroCountsReadNoElements)
{
    for (int count : {0, -1, -2147483647 - 1}) {
        SBytes b;
        // The values 4 and -1 stand for data that must stay unread. A reader that used the count
        // as unsigned would see about four billion elements for -1 and fail.
        b.i32(count).i32(4).i32(-1); // meta zone: count; then the next record's bytes
        SFixtureStream f(b.m_bytes);
        std::unique_ptr<CComponentMetaZone> zone = Generate<CComponentMetaZone>(3, f.m_stream);
        ASSERT_NE(nullptr, zone) << count;
        EXPECT_TRUE(zone->m_zones.empty());
        EXPECT_EQ(4u, f.m_stream.m_position) << count;
    }
}

TEST(RecordEncoding, ReloadReplacesVectorsAndStrings)
{
    CComponentMetaZone zone;
    zone.m_zones = {1, 2, 3};
    SBytes b;
    b.i32(1).i32(42);
    SFixtureStream f(b.m_bytes);
    ASSERT_EQ(&zone, ReloadComponentTemplate(&zone, 3, &f.m_stream));
    EXPECT_EQ(std::vector<int32_t>{42}, zone.m_zones);

    CComponentStateSet states; // nested: three states become one with an empty name
    // Three old states with content are prepared, so leftovers from the old data would show as a
    // wrong size, an old name or old animations.
    states.m_states.resize(3);
    states.m_states[0].m_name = "old";
    states.m_states[0].m_animations.resize(2);
    SBytes s;
    s.i32(9).i32(1).str("").i32(0).b8(false).i32(0).i32(0).str("");
    s.i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
    SFixtureStream g(s.m_bytes);
    ASSERT_EQ(&states, ReloadComponentTemplate(&states, 12, &g.m_stream));
    ASSERT_EQ(1u, states.m_states.size());
    EXPECT_EQ("", states.m_states[0].m_name);
    EXPECT_TRUE(states.m_states[0].m_animations.empty());
    EXPECT_EQ(9, states.m_initialState);

    CComponentRunScript script;
    script.m_script = "old text";
    // A zero string length and the integer 3. The old text must be cleared although no new
    // characters arrive.
    SFixtureStream h({0, 0, 0, 0, 0, 3});
    ASSERT_EQ(&script, ReloadComponentTemplate(&script, 17, &h.m_stream));
    EXPECT_TRUE(script.m_script.empty());
    EXPECT_EQ(3, script.m_timerPeriod);
}

// A count that claims more elements than the bytes left could hold fails at once, before it
// sizes anything: a few bytes cannot make the reader append two billion elements.
TEST(RecordBounds, CountsLargerThanTheDataFailWithoutAppending)
{
    SBytes b;
    b.i32(0x7FFFFFFF).i32(1).i32(2);
    SFixtureStream f(b.m_bytes);
    EXPECT_EQ(nullptr, GenerateComponentTemplate(3, &f.m_stream));
    EXPECT_TRUE(f.m_stream.HasError());

    CComponentMetaZone zone;
    SFixtureStream g(b.m_bytes);
    EXPECT_EQ(nullptr, ReloadComponentTemplate(&zone, 3, &g.m_stream));
    // The failed reload must not leave the zone with elements taken from the two integers that
    // were present.
    EXPECT_TRUE(zone.m_zones.empty());

    // Three ints fit exactly; four do not.
    SBytes ok;
    ok.i32(3).i32(1).i32(2).i32(3);
    SFixtureStream h(ok.m_bytes);
    // The temporary unique_ptr deletes the record at the end of this statement, so the test can
    // check for success without keeping it.
    EXPECT_NE(nullptr, std::unique_ptr<IComponentBase>(GenerateComponentTemplate(3, &h.m_stream)));
    SBytes bad;
    bad.i32(4).i32(1).i32(2).i32(3);
    SFixtureStream k(bad.m_bytes);
    EXPECT_EQ(nullptr, GenerateComponentTemplate(3, &k.m_stream));
}

TEST(RecordBounds, NestedCountsAreCheckedAgainstWhatIsLeft)
{
    // A cinematic whose fifth list claims a million animated objects of 28 bytes each.
    SBytes b;
    b.i32(100).b8(false).f32(1.0f).b8(false).b8(false).b8(false);
    // The check uses the smallest size of an element and the bytes still left at that point:
    // 28000000 are needed and 4 remain. The size of the whole record plays no part.
    b.i32(0).i32(0).i32(0).i32(0).i32(1000000).i32(0);
    SFixtureStream f(b.m_bytes);
    EXPECT_EQ(nullptr, GenerateComponentTemplate(53, &f.m_stream));
    EXPECT_TRUE(f.m_stream.HasError());
}

TEST(RecordBounds, NullStreamFails)
{
    // A null stream gives null for both calls, even with a valid type id and a matching record.
    EXPECT_EQ(nullptr, GenerateComponentTemplate(0, nullptr));
    CComponentBase record;
    EXPECT_EQ(nullptr, ReloadComponentTemplate(&record, 0, nullptr));
}

// Every type id: a record filled with distinct values reads back from its bytes, consuming
// exactly them; every shorter prefix fails cleanly.
TEST(RecordRoundTrip, EveryTypeReadsWhatWasWrittenAndFailsOnEveryTruncation)
{
    for (int type = 0; type < kComponentTypeCount; ++type) {
        const std::vector<unsigned char> bytes = FilledRecordBytes(type);
        // Each step uses a stream of its own, because the position and the error state stay with
        // the stream after a read.
        SFixtureStream f(bytes);
        std::unique_ptr<IComponentBase> record(GenerateComponentTemplate(type, &f.m_stream));
        ASSERT_NE(nullptr, record) << "type " << type;
        EXPECT_FALSE(f.m_stream.HasError()) << "type " << type;
        EXPECT_EQ(bytes.size(), f.m_stream.m_position) << "type " << type;
        // Writing the record back and comparing bytes avoids a field-by-field comparison per type,
        // and a field that was not restored shows as a difference.
        EXPECT_EQ(bytes, RecordBytes(type, record.get())) << "type " << type;

        // Reading the bytes again into the same record gives the same record.
        SFixtureStream g(bytes);
        EXPECT_EQ(record.get(), ReloadComponentTemplate(record.get(), type, &g.m_stream));
        EXPECT_EQ(bytes, RecordBytes(type, record.get())) << "type " << type;

        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            std::vector<unsigned char> prefix(bytes.begin(), bytes.begin() + cut);
            SFixtureStream t(prefix);
            EXPECT_EQ(nullptr, GenerateComponentTemplate(type, &t.m_stream))
                << "type " << type << " cut at " << cut;
            EXPECT_TRUE(t.m_stream.HasError()) << "type " << type << " cut at " << cut;
            // Even after a failure the position must not lie beyond the data that was there.
            EXPECT_LE(t.m_stream.m_position, cut);
        }
    }
}

// The encoded size of every record with empty lists and strings, where the record's
// description states it.
TEST(RecordSizes, EmptyRecordSizes)
{
    struct SCase
    {
        int type;
        std::size_t bytes;
    };
    // Strings count as 2 bytes and lists as 4. Type 66 for example is two groups of 4 bytes, seven
    // floats, two lists, two flags, two floats, a string, two flags, a list and two strings: 8 +
    // 28 + 8 + 2 + 8 + 2 + 2 + 4 + 4 = 66.
    const SCase cases[] = {
        {2, 8},   {3, 4},    {4, 4},    {5, 39},   {7, 5},    {9, 15},   {10, 17},
        {11, 12}, {13, 49},  {15, 4},   {17, 6},   {20, 1},  {44, 76},  {49, 13},  {52, 0},
        {53, 32}, {56, 27},  {66, 66},  {67, 8},   {68, 8},  {69, 332}, {72, 4},   {74, 10},
        {76, 14}, {77, 8},   {78, 22},  {79, 8},   {80, 8},  {81, 13},  {82, 4},   {83, 8},
        {84, 4},  {85, 4},   {86, 8},   {87, 4},   {88, 4},  {89, 8},   {95, 9},   {105, 60},
        {106, 16}, {107, 45}, {108, 2}, {109, 0},  {110, 0}, {111, 22}, {112, 10}, {113, 40},
        {114, 16}, {115, 0}, {116, 0},
    };
    for (const SCase& c : cases) {
        std::size_t bytes = 0;
        WithComponentRecordType(c.type, [&](auto* tag) {
            // Works on the class alone, without creating a record. This is the kind of size a list
            // count can be measured against before its elements are read.
            bytes = RecordMinBytes<std::remove_pointer_t<decltype(tag)>>();
        });
        EXPECT_EQ(c.bytes, bytes) << "type " << c.type;
    }
    // Elements whose sizes are stated.
    EXPECT_EQ(24u, RecordMinBytes<CContainerStepsSounds>());
    // Eight empty strings and two flags, 16 + 2 = 18. The class with the underscore has one string
    // fewer and so comes to 16.
    EXPECT_EQ(18u, RecordMinBytes<CContainerLevel>());
    EXPECT_EQ(16u, RecordMinBytes<CContainerLevel_>());
    EXPECT_EQ(28u, RecordMinBytes<CContainerTracksAnimatedObject>());
    EXPECT_EQ(20u, RecordMinBytes<CContainerTrackPosEvent>());
    // Two bytes more than the position key above, for the empty string at its start.
    EXPECT_EQ(22u, RecordMinBytes<CContainerTrackRotEvent>());
    EXPECT_EQ(32u, RecordMinBytes<CContainerTrackCinematicCameraEvent>());
    EXPECT_EQ(16u, RecordMinBytes<CContainerTrackCinematicGameEvent>());
    EXPECT_EQ(34u, RecordMinBytes<CContainerCapsule_>()); // with the name's length field
    EXPECT_EQ(16u, RecordMinBytes<CContainerPoolEntry>());
    EXPECT_EQ(6u, RecordMinBytes<CContainerCollisionLink>()); // 9 with a 3-byte name
}

TEST(RecordDispatcher, EveryTypeIdHasItsOwnClass)
{
    // Distinct ids must create distinct classes, or a reload could accept a foreign record.
    std::unique_ptr<IComponentBase> records[kComponentTypeCount];
    // The records are kept in an array indexed by type, so the pair loop below can reuse them and
    // create no more than one record per type.
    for (int type = 0; type < kComponentTypeCount; ++type) {
        const std::vector<unsigned char> bytes = FilledRecordBytes(type);
        SFixtureStream f(bytes);
        records[type].reset(GenerateComponentTemplate(type, &f.m_stream));
        ASSERT_NE(nullptr, records[type]) << type;
    }
    for (int a = 0; a < kComponentTypeCount; ++a) {
        for (int b = 0; b < kComponentTypeCount; ++b) {
            if (a == b)
                continue;
            // The source bytes fit type a, so a refusal can come from the class of records[b] and
            // not from bad data.
            SFixtureStream f(FilledRecordBytes(a));
            EXPECT_EQ(nullptr, ReloadComponentTemplate(records[b].get(), a, &f.m_stream))
                << "record of type " << b << " reloaded as type " << a;
        }
    }
}
