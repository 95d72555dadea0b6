// Hand-written byte fixtures of the multiplayer, player, player-mode, weapon, projectile,
// remote-player, power, difficulty, tutorial and car physics records: fields in the order of
// each record's field table, with distinct values so a shifted field shows.
#include "game/objects/ComponentRecords.h"
#include "tests/game/objects/ByteFixture.h"

#include <gtest/gtest.h>

// Each block here appends bytes in field order, passes them with a record number to ReadFixture,
// and compares the record that comes back. ASSERT_NE ends the test before a null record is
// dereferenced, while the EXPECT lines go on after a failure, so one run lists each field that
// moved.
TEST(MultiplayerRecordFixtures, PerksFlagHomeBasePowerUpGameMode)
{
    SBytes p;
    // The float at index i - 1 holds i * 10, so index 0 must read 10 and index 18 must read 190.
    // Checking both ends of the array is enough to show a shifted start or a wrong length.
    for (int i = 1; i <= 19; ++i)
        p.f32(static_cast<float>(i * 10));
    auto pk = ReadFixture<CComponentMPPerks>(44, p);
    ASSERT_NE(nullptr, pk);
    // Checks the fixture and not the reader: 19 floats of 4 bytes make 76. If the loop bound
    // changes, this fails even when the first and last values still look right.
    EXPECT_EQ(76u, p.size());
    EXPECT_EQ(10.0f, pk->m_perkValues[0]);
    EXPECT_EQ(190.0f, pk->m_perkValues[18]);

    SBytes f;
    // The same eight bytes feed both the flag and the home base record below, which pins the two
    // to one layout of radius, then team. If either record gains a field, it needs bytes of its
    // own.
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
    // Five integers with no value repeated, then a string. Two integers swapped in the field table
    // would therefore fail two checks.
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
    // Flags have only two values, so the pattern does the work. The first four (true, false,
    // false, true) are the exact opposite of the last four (false, true, true, false), and reading
    // one group in place of the other fails on each member.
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
    // Value i * 5 lands at index i - 1, so the 27th integer, 135, must be found at index 26.
    for (int i = 1; i <= 27; ++i)
        x.i32(i * 5);
    auto xp = ReadFixture<CComponentMPXPGain>(93, x);
    ASSERT_NE(nullptr, xp);
    EXPECT_EQ(5, xp->m_xp[0]);
    EXPECT_EQ(135, xp->m_xp[26]);

    SBytes w;
    // The third integer is the length of the list and not a field: 7 and 3 are the header, 1
    // announces one entry, and 1058, 4, 33, 34 fill it. A second entry needs the count raised to 2
    // and four more integers.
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
    // The weapon bytes are read again as an items table, so both tables must keep the same header
    // and entry layout. The call to at(0) throws on an empty list, which the test framework
    // reports as a failure, where an index operator would read past the end.
    auto ui = ReadFixture<CComponentMPUnlockTableItems>(100, w);
    ASSERT_NE(nullptr, ui);
    EXPECT_EQ(34, ui->m_entries.at(0).m_value4);

    SBytes pk;
    // A perk entry has five integers, one more than a weapon or item entry: the requirement, 2,
    // comes third. With the four-integer layout, 44 would be read one place too early. The leading
    // 0 and 5 are the two header values, which have no check here.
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
    // The 3 is the list length; the three thresholds follow as bare integers. Comparing the whole
    // vector below checks the length as well as the values.
    l.i32(3).i32(100).i32(300).i32(900);
    auto lx = ReadFixture<CComponentMPLevelXPTable>(102, l);
    ASSERT_NE(nullptr, lx);
    EXPECT_EQ((std::vector<int32_t>{100, 300, 900}), lx->m_levelXp);

    SBytes r;
    // Each rank is a string followed by an integer. The checks look at the second rank because it
    // only comes out right when the first one was consumed whole, its integer included.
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
    // Two lists of different length stand one after the other. The death sound is found only if
    // the reader took exactly two names for the first list and then read a fresh count of 1.
    b.f32(5).f32(3000).i32(2).str("hurt1").str("hurt2").i32(1).str("dead");
    auto pb = ReadFixture<CComponentPlayerBaseComponent>(31, b);
    ASSERT_NE(nullptr, pb);
    EXPECT_EQ(5.0f, pb->m_regenRate);
    EXPECT_EQ(3000.0f, pb->m_regenDelay);
    EXPECT_EQ("hurt2", pb->m_hurtSounds.at(1).m_name);
    EXPECT_EQ("dead", pb->m_deathSounds.at(0).m_name);

    SBytes p; // eighteen floats, five integers, one list, six strings
    // Each number equals the position of its field, counted from 1, so a failed check tells how
    // far the reader slipped: getting 7 where 6 is expected means that one field was skipped.
    for (int i = 1; i <= 18; ++i)
        p.f32(static_cast<float>(i));
    // The numbering runs on, but the encoding changes to integers. A field of the wrong type shows
    // too: the bits of the integer 19 read as a float give a number close to zero, not 19.
    for (int i = 19; i <= 23; ++i)
        p.i32(i);
    // The 1 is the length of the melee sound list, which holds only "punch". The names from "jump"
    // on are separate string fields, the sixth of them being "out" on the next line.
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
    // Numbers are field positions again, and the flags take up positions as well. That is why the
    // loops leave out 12, 23, 24, 30 and 39: for example, the integers end at 11, the flag is
    // field 12 and the floats start at 13. The last field is 48.
    for (int i = 1; i <= 11; ++i)
        c.i32(i);
    c.b8(true);
    for (int i = 13; i <= 22; ++i)
        c.f32(static_cast<float>(i));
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
    // The Y sensitivity comes before the X one in the bytes, and the second pair at 45 and 46
    // keeps the same order. Putting either pair in the more usual X, Y order breaks these checks.
    EXPECT_EQ(1, r->m_lookSensitivityY);
    EXPECT_EQ(2, r->m_lookSensitivityX);
    EXPECT_EQ(3, r->m_moveFactor);
    EXPECT_EQ(4, r->m_strafeFactor);
    // The step from 4 to 7 is no gap in the data: fields 5 and 6 are in the bytes and must be
    // consumed for this one to read 7.
    EXPECT_EQ(7, r->m_value7);
    EXPECT_EQ(8, r->m_tiltMoveFactor);
    EXPECT_EQ(9, r->m_tiltStrafeFactor);
    EXPECT_EQ(10, r->m_keyForward);
    EXPECT_EQ(11, r->m_keySide);
    EXPECT_TRUE(r->m_steppedMove);
    EXPECT_EQ(13.0f, r->m_moveLimit1);
    EXPECT_EQ(14.0f, r->m_moveLimit2);
    EXPECT_EQ(15.0f, r->m_moveValue1);
    EXPECT_EQ(17.0f, r->m_moveValue3);
    EXPECT_EQ(18.0f, r->m_strafeLimit1);
    EXPECT_EQ(22.0f, r->m_strafeValue3);
    EXPECT_FALSE(r->m_steppedLook);
    EXPECT_TRUE(r->m_directLook);
    EXPECT_EQ(25.0f, r->m_stepLimit1);
    EXPECT_EQ(29.0f, r->m_stepValue3);
    EXPECT_TRUE(r->m_flag30);
    // Element k of this array holds 31 + k, so index 7 must be 38, the last float before the flag
    // at field 39.
    EXPECT_EQ(31.0f, r->m_values31[0]);
    EXPECT_EQ(38.0f, r->m_values31[7]);
    EXPECT_FALSE(r->m_flag39);
    // Five floats, 40 to 44, belong to the array; the named look settings start right after it at
    // 45. An array one element longer or shorter would move all four of them.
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
    // The copy has to be taken before the tuning bytes are appended, because the car record below
    // is read from the seven fields alone.
    SBytes bike = car;
    SBytes tuning;
    tuning.f32(8).f32(9).f32(10).f32(11).f32(12).f32(13).f32(14).i32(15).f32(16).f32(17);
    // The bike record is the car's seven fields followed by the ten tuning fields. The tuning
    // bytes are also read alone as the bike config, so a field added to the tuning must appear in
    // both records at the same place.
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

    // Here the value 8 is the first field, while in the bike record it was the eighth. The same
    // member names must receive the same values from both positions.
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
    ca.str("caught");
    auto c = ReadFixture<CComponentPlayerCaughtComponent>(38, ca);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ("caught", c->m_name);

    SBytes g;
    // The three floats are out of numeric order on purpose of the check: largest spread 8,
    // increase 2, decrease 4. Mixing up increase and decrease would pass with equal values, but
    // not with these.
    g.str("mg").f32(8).f32(2).f32(4);
    auto mg = ReadFixture<CComponentPlayerMachineGunComponent>(40, g);
    ASSERT_NE(nullptr, mg);
    EXPECT_EQ("mg", mg->m_name);
    EXPECT_EQ(8.0f, mg->m_maxSpread);
    EXPECT_EQ(2.0f, mg->m_fireSpreadInc);
    EXPECT_EQ(4.0f, mg->m_spreadDec);

    SBytes m;
    // The last float stands behind a list of two strings, so 0.25 is read correctly only if the
    // count and both names were consumed. A value such as 0.25 is exact in binary, which allows
    // the comparison with EXPECT_EQ.
    m.str("mech").f32(6).f32(3).f32(1).i32(2).str("clank1").str("clank2").f32(0.25f);
    auto me = ReadFixture<CComponentPlayerMechComponent>(41, m);
    ASSERT_NE(nullptr, me);
    EXPECT_EQ(6.0f, me->m_maxSpread);
    EXPECT_EQ(1.0f, me->m_spreadDec);
    EXPECT_EQ("clank2", me->m_stepSounds.at(1).m_name);
    EXPECT_EQ(0.25f, me->m_damageFactor);

    SBytes f;
    // A negative value shows that the sign survives, and -3.5 is exact in binary as well.
    f.f32(-3.5f);
    auto fl = ReadFixture<CComponentPlayerControlledFlyComponent>(42, f);
    ASSERT_NE(nullptr, fl);
    EXPECT_EQ(-3.5f, fl->m_minVerticalSpeed);
}

TEST(WeaponRecordFixtures, WeaponWithAFireMode)
{
    SBytes w;
    w.str("rifle").str("scope.bdae").str("hand").str("mag.bdae").str("hand2");
    // The two 1s differ in role: the first is the length of the visible node list, whose only
    // entry is "barrel", and the second is the weapon kind.
    w.i32(1).str("barrel").i32(1);
    w.i32(1);                                        // one fire mode
    // The fire mode runs from here to "stop" on the next line and has a list of its own inside it.
    // The 2 there counts the shot sounds; "reload", "loop" and "stop" still belong to the fire
    // mode and not to the weapon.
    w.i32(12).b8(true).i32(100).i32(200).i32(3).i32(60).i32(40).str("mz1").str("mz2");
    w.i32(50).i32(55).i32(2).str("shot1").str("shot2").str("reload").str("loop").str("stop");
    // From the -1 on, the fields belong to the weapon again. A fire mode layout that is one field
    // too long or too short shows up first here, in the placement object.
    w.i32(-1).str("ok").str("bad").str("beam.tga").b8(true).b8(false).b8(true);
    w.i32(2).i32(6).i32(1).i32(-1).i32(30).i32(21).i32(22).i32(8000).i32(500).i32(25);
    // The 1 after "cross" is the length of the texture list and "cross.tga" its only element, so
    // the flag that starts the next line is the first field behind that list.
    w.f32(1.5f).f32(0.5f).f32(26).f32(27).f32(28).f32(29).str("cross").i32(1).str("cross.tga");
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
    // The second sound is checked, since reaching it requires the reader to have honoured the
    // inner list's count of 2.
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

// Appends one aim assist level of ten fields, in the order integer, integer, float, integer,
// integer, float, integer, float, integer, float. Field k gets base + k, so with base 100 the
// third is 103. The base keeps the levels apart: the hundreds name the level, the rest the field.
void AimCoefs(SBytes& b, int base)
{
    b.i32(base + 1).i32(base + 2).f32(float(base + 3)).i32(base + 4).i32(base + 5);
    b.f32(float(base + 6)).i32(base + 7).f32(float(base + 8)).i32(base + 9).f32(float(base + 10));
}

} // namespace

// The record that comes back is not a plain copy of the bytes: the level at index 2 has two fields
// replaced. The test pins those two values and also shows that other fields and the neighbouring
// levels keep what was written.
TEST(WeaponRecordFixtures, ManagerOverridesTheThirdAimAssistLevel)
{
    SBytes m;
    m.i32(4);
    for (int level = 0; level < 4; ++level)
        AimCoefs(m, level * 100);
    // After the levels come the name, the slot count 5 and a weapon list of length 2. Each weapon
    // is an id and two flags, and the flags are reversed between the two entries, so available and
    // default cannot be exchanged unnoticed.
    m.str("wm").i32(5).i32(2).i32(1058).b8(true).b8(false).i32(1059).b8(false).b8(true);
    auto r = ReadFixture<CComponentWeaponManager>(57, m);
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(4u, r->m_aimAssistLevels.size());
    // Level 1 is checked in all ten fields because nothing replaces them; it stands for the plain
    // layout, against which the changes in level 2 can be judged.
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
    // The bytes hold 201 for this field and 203 for the next one checked, yet the record must give
    // 200 and 14. The field between them, written as 202, must come through unchanged.
    EXPECT_EQ(200, r->m_aimAssistLevels[2].m_rayLength);          // overridden
    EXPECT_EQ(14.0f, r->m_aimAssistLevels[2].m_blendRateTarget);  // overridden
    EXPECT_EQ(202, r->m_aimAssistLevels[2].m_rayLengthAimed);     // kept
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
    // Closes the short fixture: the last 0 is the length of the weapon list, so no entries follow.
    // With two levels there is no index 2 to replace, and the level at index 1 must still begin
    // with 101.
    two.str("").i32(0).i32(0);
    auto t = ReadFixture<CComponentWeaponManager>(57, two);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(101, t->m_aimAssistLevels.at(1).m_rayLength);
}

TEST(ProjectileRecordFixtures, ProjectileAndGrenade)
{
    SBytes p;
    // Numbers again equal field positions: the flag is field 1, the animations are 10 and 11, and
    // the sound list counts as one field, 15, so that 16 follows it.
    p.b8(false).f32(2).f32(3).f32(4).f32(5).i32(6).i32(7).i32(8).i32(9).str("a1").str("a2");
    p.f32(12).f32(13).str("impact").i32(1).str("thud").i32(16).b8(true).str("s18").str("trail");
    // The four flags alternate, true, false, true, false, so reading them one place off turns the
    // checks on them around.
    p.f32(20).b8(true).b8(false).b8(true).b8(false).str("tex").i32(26).b8(true).i32(28);
    p.f32(29);
    auto r = ReadFixture<CComponentProjectile>(30, p);
    ASSERT_NE(nullptr, r);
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
    // The small numbers 4, 5, 8 and 10 are the positions of their fields, with the flags filling
    // 6, 7 and 9. The flags at 6 and 7 differ, which keeps the sticky flag and the event flag
    // apart.
    g.i32(3000).f32(80).i32(350).i32(4).i32(5).b8(true).b8(false).i32(8).b8(true).i32(10);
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
    d.i32(12).i32(2).i32(2050);
    auto gd = ReadFixture<CComponentGrenadeData>(96, d);
    ASSERT_NE(nullptr, gd);
    EXPECT_EQ(12, gd->m_grenadeId);
    EXPECT_EQ(2, gd->m_value2);
    EXPECT_EQ(2050, gd->m_targetWaypoint);

    SBytes t;
    // The launcher list holds bare integers with no fields around them; the vector comparison
    // below also proves that nothing was read past 701.
    t.i32(5).str("ready").i32(2).i32(700).i32(701);
    auto gt = ReadFixture<CComponentGrenadeTrigger>(97, t);
    ASSERT_NE(nullptr, gt);
    EXPECT_EQ(5, gt->m_rearmSeconds);
    EXPECT_EQ("ready", gt->m_readyNode);
    EXPECT_EQ((std::vector<int32_t>{700, 701}), gt->m_launchers);

    SBytes m;
    // The floats 0, 0, 1 fill the three elements of the direction. Index 2 is the one checked, as
    // it is the only element that differs from its neighbours: 0 before it and the integer 150
    // behind it.
    m.f32(1.5f).i32(40).i32(300).f32(0).f32(0).f32(1).i32(150).i32(75).str("on").str("off");
    m.i32(1).str("crash");
    auto tm = ReadFixture<CComponentThrowMotion>(45, m);
    ASSERT_NE(nullptr, tm);
    EXPECT_EQ(1.5f, tm->m_speed);
    EXPECT_EQ(40, tm->m_damage);
    EXPECT_EQ(300, tm->m_radius);
    EXPECT_EQ(1.0f, tm->m_elevateDir[2]);
    EXPECT_EQ(150, tm->m_elevateDist);
    EXPECT_EQ(75, tm->m_elevateSpeed);
    EXPECT_EQ("on", tm->m_shownNode);
    EXPECT_EQ("off", tm->m_hiddenNode);
    EXPECT_EQ("crash", tm->m_explodeSounds.at(0).m_name);

    SBytes j;
    // One jump is a name, a height and a speed, after a list length of 1. The at(0) check comes
    // first, so a missing entry throws before the plain index is used.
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
    // The 21 floats fill the tuning array, and the integer 22 behind them continues the numbering.
    // An array of the wrong length would spoil both its last element and that integer.
    for (int i = 1; i <= 21; ++i)
        p.f32(static_cast<float>(i));
    p.i32(22).i32(1);
    p.i32(1058).i32(2521).str("hand").i32(2522).str("hand2").b8(true).b8(false);
    // This list is the last field of the weapon entry, not of the player record. The check on
    // index 6 needs seven names, after which the reader must be back at the player's own fields.
    p.i32(7).str("idle").str("fwd").str("back").str("a4").str("a5").str("left").str("right");
    // The action animations belong to the player record and are plain strings, so the whole vector
    // is compared at once, length and order included.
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
    EXPECT_EQ((std::vector<std::string>{"die", "mine", "melee", "throw"}), r->m_actionAnims);

    SBytes rw;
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
    // The first 1 is the length of the normal power list and the second is the type of its only
    // power. The entry ends with a nested texture list, so its length 1 and "g.tga" must be
    // consumed before the special powers begin.
    m.i32(1).i32(1).i32(4).i32(5).i32(12).str("hold").i32(-1).str("gren").i32(1).str("g.tga");
    // A special power has a different layout: after the list length 1 and the type 7 it carries an
    // effect value and factor, two start flags, a health cost and a cooldown, and it has no
    // sprite. The two kinds therefore need separate container types.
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
    // One upgrade of type 4 with two levels. Each level is modifier, cost, name, frame and
    // description, so the second level starts at 20 on the next line, and its cost of 250 is right
    // only if the first level was read to its end.
    g.i32(1).i32(4).i32(2).i32(10).i32(100).str("acc1").i32(3).str("ACC_DESC");
    g.i32(20).i32(250).str("acc2").i32(4).str("ACC_DESC2");
    auto um = ReadFixture<CComponentUpgradesManager>(92, g);
    ASSERT_NE(nullptr, um);
    const CContainerUpgrade& up = um->m_upgrades.at(0);
    EXPECT_EQ(4, up.m_type);
    ASSERT_EQ(2u, up.m_levels.size());
    EXPECT_EQ(10, up.m_levels[0].m_modifier);
    EXPECT_EQ(100, up.m_levels[0].m_cost);
    EXPECT_EQ("acc1", up.m_levels[0].m_name);
    EXPECT_EQ(3, up.m_levels[0].m_frame);
    EXPECT_EQ("ACC_DESC", up.m_levels[0].m_description);
    EXPECT_EQ(250, up.m_levels[1].m_cost);

    SBytes o;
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
    // Writes seven lists of three floats, each with its own length. The value is list * 10 +
    // level, so it names its origin: the 12 expected in the player health list is list 1, level 2.
    // Two exchanged lists would differ by at least ten.
    for (int list = 0; list < 7; ++list) {
        d.i32(3);
        for (int level = 0; level < 3; ++level)
            d.f32(static_cast<float>(list * 10 + level));
    }
    auto r = ReadFixture<CComponentDifficultyLevels>(48, d);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ((std::vector<float>{0, 1, 2}), r->m_healthFactor);
    EXPECT_EQ(12.0f, r->m_playerHealthFactor.at(2));
    EXPECT_EQ(20.0f, r->m_regenRateFactor.at(0));
    EXPECT_EQ(31.0f, r->m_regenDelayFactor.at(1));
    EXPECT_EQ(40.0f, r->m_upgradeCostFactor.at(0));
    EXPECT_EQ(52.0f, r->m_upgradeModifierFactor.at(2));
    EXPECT_EQ(61.0f, r->m_upgradePointsFactor.at(1));

    SBytes t;
    // Field i holds i * 11, so the third must be 33 and the tenth 110. The ten fields are of one
    // type, which means that only the values can reveal a wrong order.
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
    // The number of the field to be written next. The two lambdas below advance it for each plain
    // field, but a list is appended by hand and must be followed by one ++n, as it counts as a
    // single field whatever its length.
    int n = 1;
    auto floats = [&](int k) { for (int i = 0; i < k; ++i, ++n) c.f32(static_cast<float>(n)); };
    auto ints = [&](int k) { for (int i = 0; i < k; ++i, ++n) c.i32(n); };
    // By the end of this line n is 23, and after the next one 57: 22 fields here, then 11 + 1 + 15
    // + 7 = 34 more.
    floats(8); ints(1); floats(3); ints(1); floats(2); ints(4); floats(1); ints(2);
    floats(11); ints(1); floats(15); ints(7);
    // The elements become 1057 and 1058, out of the range of the plain values, so a list element
    // that lands in an ordinary field is easy to recognise. The 2 in front is the length.
    c.i32(2).i32(1000 + n).i32(1001 + n); ++n;  // field 57
    ints(5); floats(1);
    c.i32(1).f32(float(1000 + n)); ++n;           // field 64
    floats(2); ints(2); floats(3);
    c.i32(3).i32(1).i32(2).i32(3); ++n;           // field 72
    floats(11);
    // After the last field n is one past it, so 84 means 83 fields. This tests the fixture itself:
    // a wrong count in one of the calls above is reported here, before it can be taken for an
    // error in the reader.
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
    EXPECT_EQ(16, r->m_bodyMargins[0]);
    EXPECT_EQ(18, r->m_bodyMargins[2]);
    EXPECT_EQ(19, r->m_driveLayout);
    EXPECT_EQ(20.0f, r->m_maxSteerDegrees);
    EXPECT_EQ(21, r->m_corneringFront);
    EXPECT_EQ(22, r->m_corneringRear);
    EXPECT_EQ(23.0f, r->m_gripFront);
    EXPECT_EQ(24.0f, r->m_gripRear);
    // Seven exponents take fields 25 to 31, so index 6 must hold 31, and the next named field
    // starts at 32.
    EXPECT_EQ(25.0f, r->m_gripCurveExponents[0]);
    EXPECT_EQ(31.0f, r->m_gripCurveExponents[6]);
    EXPECT_EQ(32.0f, r->m_transferLong);
    EXPECT_EQ(33.0f, r->m_transferLat);
    EXPECT_EQ(34, r->m_brakeForce);
    EXPECT_EQ(35.0f, r->m_brakeBalance);
    EXPECT_EQ(36.0f, r->m_value36);
    EXPECT_EQ(37.0f, r->m_surfaceGripFront[0]);
    EXPECT_EQ(42.0f, r->m_surfaceGripFront[5]);
    // A single float stands between the two six-element grip arrays: front is 37 to 42, this is 43
    // and rear is 44 to 49. Treating it as a seventh front element would leave the bytes in place
    // but change the record.
    EXPECT_EQ(43.0f, r->m_value43);
    EXPECT_EQ(44.0f, r->m_surfaceGripRear[0]);
    EXPECT_EQ(49.0f, r->m_surfaceGripRear[5]);
    EXPECT_EQ(50, r->m_surfaceResistance[0]);
    EXPECT_EQ(56, r->m_surfaceResistance[6]);
    EXPECT_EQ((std::vector<int32_t>{1057, 1058}), r->m_nitroBoosts);
    EXPECT_EQ(58, r->m_values58[0]);
    EXPECT_EQ(59, r->m_values58[1]);
    EXPECT_EQ(60, r->m_maxRpm);
    EXPECT_EQ(61, r->m_values61[0]);
    EXPECT_EQ(62, r->m_values61[1]);
    EXPECT_EQ(63.0f, r->m_driveFactor);
    EXPECT_EQ(std::vector<float>{1064.0f}, r->m_gearRatios);
    EXPECT_EQ(65.0f, r->m_finalDrive);
    EXPECT_EQ(66.0f, r->m_wheelRadius);
    EXPECT_EQ(67, r->m_wheelMass);
    EXPECT_EQ(68, r->m_shiftValue);
    EXPECT_EQ(69.0f, r->m_awdFrontShare);
    EXPECT_EQ(70.0f, r->m_awdShareFrontSpin);
    EXPECT_EQ(71.0f, r->m_awdShareRearSpin);
    // This list holds 1, 2, 3 and not values above 1000. It is field 72, so the springs behind it
    // start at 73 only if its length and all three elements were consumed.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), r->m_torqueCurve);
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
