// Hand-written byte fixtures of the cinematic, level, zone, collision, built-in scene and menu
// records: fields in the order of each record's field table, with distinct values.
#include "game/objects/ComponentRecords.h"
#include "tests/game/objects/ByteFixture.h"

#include <gtest/gtest.h>

// A cinematic is a fixed header followed by five counted lists in the order game, sound, script,
// camera and animated objects. Each list has to consume exactly its own bytes, or the lists after
// it are read from the wrong place.
TEST(CinematicRecordFixtures, ScalarsAndTopLevelTracks)
{
    SBytes c;
    c.i32(5000).b8(true).f32(-1.5f).b8(false).b8(true).b8(true);
    // One track with id 77 and two events of four values each: 1 to 4 belong to the first event
    // and 5 to 8 to the second, so the last value of the second event is 8.
    c.i32(1).i32(77).i32(2).i32(1).i32(2).i32(3).i32(4).i32(5).i32(6).i32(7).i32(8); // game
    // One track with one event; unlike a game track, it has no id before its event count.
    c.i32(1).i32(1).i32(11).i32(12).str("st").b8(true);                             // sound
    c.i32(1).i32(1).i32(1500).i32(3).str("go()");                                   // script
    // A camera key puts its time and value first, then three floats of position and three of
    // target.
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
    // Using at() makes a list that came back too short throw and fail the test, where plain
    // indexing would read past its end.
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
    // The last position float and the first target float are checked together because they are
    // neighbours in the bytes, so a split in the wrong place shows up.
    EXPECT_EQ(3.0f, cam.m_keys[0].m_position[2]);
    EXPECT_EQ(4.0f, cam.m_keys[0].m_target[0]);
    EXPECT_TRUE(r->m_objects.empty());

    SBytes empty; // all five counts 0: 32 bytes
    empty.i32(0).b8(false).f32(1).b8(false).b8(false).b8(false);
    empty.i32(0).i32(0).i32(0).i32(0).i32(0);
    // The header takes 4 + 1 + 4 + 1 + 1 + 1 = 12 bytes and the five counts take 20, which gives
    // 32.
    EXPECT_EQ(32u, empty.size());
    EXPECT_NE(nullptr, ReadFixture<CComponentCinematic>(53, empty));
}

TEST(CinematicRecordFixtures, AnimatedObjectTracks)
{
    SBytes c;
    // The same header, then zero counts for the game, sound, script and camera lists, so that the
    // next count belongs to the objects.
    c.i32(100).b8(false).f32(1).b8(false).b8(false).b8(false).i32(0).i32(0).i32(0).i32(0);
    c.i32(1);                                                // one animated object
    c.i32(3003);                                             // m_objectId
    // After the name come the offset, the speed and the start and end of the window. The negative
    // speed checks that the sign survives.
    c.i32(1).str("run").i32(50).f32(-2).i32(10).i32(90);     // animation window
    c.i32(1).str("").i32(2);                                 // position track, two keys
    // Each key is three floats, then time and value, the reverse of a camera key. The first key
    // has time 0 and value 5, the second time 1000 and value 6.
    c.f32(1).f32(2).f32(3).i32(0).i32(5).f32(4).f32(5).f32(6).i32(1000).i32(6);
    // A rotation key starts with a string of its own, here empty, which position and scale keys do
    // not have. Leaving it out would shift the three angles and all that follows.
    c.i32(1).str("rot").i32(1).str("").f32(0).f32(0).f32(90).i32(500).i32(7);
    c.i32(1).str("sc").i32(1).f32(2).f32(2).f32(2).i32(250).i32(8);
    c.i32(1).i32(1).i32(400).i32(9).str("act()");            // script track
    // The sound event of an animated object begins with a name, while the top-level sound event
    // starts straight with its two numbers.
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
    // The second key is checked because it is found only if the first was read at its full length
    // of 20 bytes.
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

// This record mixes plain fields with nested lists, so the fields after the step sounds also prove
// that each list before them ended where it should.
TEST(LevelPropertiesRecordFixtures, AllFieldsAndStepSounds)
{
    SBytes p;
    // The fog colour is four single bytes and not one integer, so it is typed raw, in the order in
    // which the components are indexed.
    p.i32(66).raw({0xFF, 0x80, 0x00, 0x7F}).f32(100).f32(100000).f32(5).f32(9000);
    p.f32(300).f32(600).f32(100);
    p.i32(2).f32(1000).f32(2000);
    p.i32(1).i32(0);                                   // one step set, terrain 0
    // Five counted lists in the order walk, run, jump, land and roll. An empty list is just its
    // zero count, so the count for land follows directly on the zero for jump.
    p.i32(1).str("walk").i32(1).str("run").i32(0).i32(1).str("land").i32(0);
    p.b8(true).b8(false).f32(14).f32(15).str("strings_l1").b8(true).b8(false);
    // The count covers the two achievement names only; the rim texture and the script after them
    // are single strings.
    p.i32(2).str("ACH_A").str("ACH_B").str("rim.tga").str("function Obj66_OnEnter() end");
    auto r = ReadFixture<CComponentLevelProperties>(66, p);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(66, r->m_levelObjectId);
    // The components must be read as unsigned: 0xFF has to give 255 and 0x80 has to give 128,
    // where signed bytes would give -1 and -128.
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
    // The first level and the entry count come first. Each campaign entry is then eight strings
    // and two flags, locked before enabled.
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
    // A multiplayer entry has seven strings, because no loading text stands between the title and
    // the next level. That is why it is read into a type of its own.
    m.i32(-1).i32(1).str("mp1").str("map1").str("s").str("i").str("ls").str("T").str("mp2");
    m.b8(false).b8(true);
    auto ml = ReadFixture<CComponentMPLevels>(68, m);
    ASSERT_NE(nullptr, ml);
    // The first level is a signed number, so -1 must come back unchanged.
    EXPECT_EQ(-1, ml->m_firstLevel);
    const CContainerLevel_& e = ml->m_levels.at(0);
    EXPECT_EQ("T", e.m_title);
    // Reading this entry with the campaign layout would take "mp2" for the loading text.
    EXPECT_EQ("mp2", e.m_nextLevel);
    EXPECT_FALSE(e.m_locked);
    EXPECT_TRUE(e.m_enabled);
}

TEST(ZoneRecordFixtures, OcclusionMetaZoneSplitPools)
{
    SBytes o;
    o.i32(5).i32(9);
    auto oc = ReadFixture<CComponentZonesOcclusion>(2, o);
    ASSERT_NE(nullptr, oc);
    EXPECT_EQ(5, oc->m_portalA);
    EXPECT_EQ(9, oc->m_portalB);

    SBytes mz;
    // The leading 3 is the number of zones and is not kept as a zone itself, so four integers on
    // disk give a list of three.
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
    // Two pools of four integers each: template, alternative template, size and one more value.
    // The -1 checks that a negative alternative id is kept as it is.
    pool.i32(2).i32(3001).i32(-1).i32(4).i32(44).i32(3002).i32(3001).i32(8).i32(88);
    auto lp = ReadFixture<CComponentLevelPool>(72, pool);
    ASSERT_NE(nullptr, lp);
    ASSERT_EQ(2u, lp->m_pools.size());
    EXPECT_EQ(3001, lp->m_pools[0].m_templateId);
    EXPECT_EQ(-1, lp->m_pools[0].m_altTemplateId);
    EXPECT_EQ(4, lp->m_pools[0].m_size);
    EXPECT_EQ(44, lp->m_pools[0].m_value4);
    // The second pool names 3001 as its alternative, the value that is the first pool's own
    // template, so mixing up the two id fields would show.
    EXPECT_EQ(3001, lp->m_pools[1].m_altTemplateId);
}

TEST(CollisionRecordFixtures, CollisionActorsJumpPad)
{
    SBytes c;
    c.b8(true).b8(false).b8(true).b8(false).b8(true).str("coll");
    // The list holds one link, a node name with its key 12. The 40 after it is the triangle count
    // of the whole record and not part of the link.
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
    // Typed as raw bytes to pin the byte order, which writing through f32 alone would not show:
    // the highest byte comes first, so 40 20 00 00 is 2.5 and 42 C8 00 00 is 100.
    a.raw({0x40, 0x20, 0, 0, 0x42, 0xC8, 0, 0, 0, 0, 0, 0});
    auto ac = ReadFixture<CComponentActorsCollision>(11, a);
    ASSERT_NE(nullptr, ac);
    EXPECT_EQ(2.5f, ac->m_radius);
    EXPECT_EQ(100.0f, ac->m_height);
    EXPECT_EQ(0.0f, ac->m_damage);

    SBytes j;
    // Radius and angle are integers here, while the actor's radius and height above are floats.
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
    t.i32(1).i32(2).i32(3).i32(4).f32(5.5f).str("");
    auto te = ReadFixture<CComponentBuiltinTerrain>(111, t);
    ASSERT_NE(nullptr, te);
    // Four integers and a float take 20 bytes, and the empty string still takes 2 for its length,
    // which gives 22.
    EXPECT_EQ(22u, t.size());
    EXPECT_EQ(4, te->m_value4);
    EXPECT_EQ(5.5f, te->m_value5);

    SBytes box;
    box.f32(1).f32(2).f32(3);
    // The seven integers run from 10 to 16, so the last one, at index 6, must read 16.
    for (int i = 0; i < 7; ++i)
        box.i32(10 + i);
    auto bx = ReadFixture<CComponentBuiltinCollisionBox>(113, box);
    ASSERT_NE(nullptr, bx);
    EXPECT_EQ(3.0f, bx->m_floatValues[2]);
    EXPECT_EQ(16, bx->m_intValues[6]);

    SBytes pl;
    // The plane has two floats and two integers, against three and seven for the box.
    pl.f32(7).f32(8).i32(9).i32(10);
    auto cp = ReadFixture<CComponentBuiltinCollisionPlane>(114, pl);
    ASSERT_NE(nullptr, cp);
    EXPECT_EQ(8.0f, cp->m_floatValues[1]);
    EXPECT_EQ(10, cp->m_intValues[1]);

    SBytes lf;
    // The last three strings have no count in front of them, as their number is fixed. The middle
    // one is empty to show that it still keeps its place and "c" does not move up.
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
    // The leading 2 is the number of fonts, and each entry is a single integer, so the first font
    // is 3.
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
    al.i32(1).i32(2);
    // The vertical alignment is stored before the horizontal one; different values make a swap
    // visible.
    auto a = ReadFixture<CComponentAlign>(89, al);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(1, a->m_vertical);
    EXPECT_EQ(2, a->m_horizontal);

    SBytes col;
    // The colour is four single bytes as in the fog colour, so 0x10 reads as 16 and 0x40 as 64.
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
    // 4 bytes for the column count, 14 for the string's two-byte length and the three integers,
    // and 3 for the letters of "col".
    EXPECT_EQ(4u + 14u + 3u, tp.size());
    EXPECT_EQ("col", t->m_columns.at(0).m_name);
    EXPECT_EQ(3, t->m_columns[0].m_value3);

    SBytes sf;
    sf.i32(2).i32(8).i32(9);
    auto fr = ReadFixture<CComponentMenuSweepFrames>(85, sf);
    ASSERT_NE(nullptr, fr);
    EXPECT_EQ((std::vector<int32_t>{8, 9}), fr->m_frames);

    SBytes ss;
    // The module number comes before the count here, unlike in the sweep frames record. Taking the
    // 3 for the count would make the reader look for three strings that are not there.
    ss.i32(3).i32(0);
    auto st = ReadFixture<CComponentMenuSweepStrings>(86, ss);
    ASSERT_NE(nullptr, st);
    EXPECT_EQ(8u, ss.size());
    EXPECT_EQ(3, st->m_module);
    EXPECT_TRUE(st->m_strings.empty());

    SBytes an;
    // Two strings and a flag, with no count in front.
    an.str("a1").str("spin").b8(true);
    auto ma = ReadFixture<CComponentMenuAnimation>(7, an);
    ASSERT_NE(nullptr, ma);
    EXPECT_EQ("a1", ma->m_animation1);
    EXPECT_EQ("spin", ma->m_animation2);
    EXPECT_TRUE(ma->m_flag);
}
