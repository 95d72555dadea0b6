// Hand-written byte fixtures of the object, animation, states-set and world component records:
// each lays the fields out in the order of the record's field table, with distinct values, and
// checks the values read.
#include "game/objects/ComponentRecords.h"
#include "tests/game/objects/ByteFixture.h"

#include <gtest/gtest.h>

// Builds record bytes by chaining writer calls, hands them to ReadFixture with the record's class
// and number, then compares the fields of the returned record. Chain order is byte order, so
// moving one call shifts what later fields receive. The size checks further down show the widths:
// four bytes for i32 and f32, one for b8 and each raw byte, and a two-byte prefix before a
// string's characters. An ASSERT leaves the test at once, which keeps a null record or short list
// from being used but also skips the records after it.
TEST(ObjectRecordFixtures, BaseMeshSkinZonesLinkCover)
{
    SBytes base;
    // The id comes first, then three floats each for position, rotation and scale. The fractions
    // used here are exact in binary, so the checks can compare floats with EXPECT_EQ and need no
    // tolerance.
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
    // Six flags follow the name, one byte each. The checks follow the same order, so a flag
    // inserted or dropped in the reader moves the later ones onto a neighbour's value.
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
    // A list is written as its count followed by its entries: 2, then the two texture names. The
    // count must match the names written, or the reader stops short or runs past them.
    skin.str("DiffuseTex").i32(2).str("skin_a.tga").str("skin_b.tga");
    auto s = ReadFixture<CComponentSkin_Config>(35, skin);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ("DiffuseTex", s->m_textureParameter);
    // The size check has to be an ASSERT, because the next line indexes entry 1 and must not run
    // on a shorter list.
    ASSERT_EQ(2u, s->m_skins.size());
    EXPECT_EQ("skin_b.tga", s->m_skins[1].m_textureName);

    SBytes link;
    // The -1 shows that a zone number is read as signed. The last two numbers sit behind a
    // one-byte flag, so 77 and 88 come out right only if that flag takes exactly one byte.
    link.i32(3).i32(-1).b8(true).i32(77).i32(88);
    auto l = ReadFixture<CComponentZonesLink>(90, link);
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(3, l->m_zoneA);
    EXPECT_EQ(-1, l->m_zoneB);
    EXPECT_TRUE(l->m_portalFlag);
    EXPECT_EQ(77, l->m_reserved1);
    EXPECT_EQ(88, l->m_reserved2);

    SBytes cover;
    // One cover point: the count, three position floats, the heading 90, two more floats (7 and
    // 8), then two flags. The flags differ, so swapping them would fail both checks.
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
    // Counts nest here: the outer 2 is the number of filters, and each filter then starts with its
    // own node count. A node is a name followed by its weight, so filter 0 holds spine at 0.5 and
    // head at 1.0.
    a.i32(2);
    a.i32(2).str("spine").f32(0.5f).str("head").f32(1.0f); // filter 0: two nodes
    a.i32(0);                                               // filter 1: no nodes
    a.b8(true).b8(false).b8(true);
    auto r = ReadFixture<CComponentAnimated>(8, a);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ("soldier.bdae", r->m_fileName);
    EXPECT_EQ("idle", r->m_defaultAnimation);
    EXPECT_EQ(1.25f, r->m_defaultSpeed);
    EXPECT_TRUE(r->m_defaultLoop);
    EXPECT_TRUE(r->m_mixLayers);
    EXPECT_FALSE(r->m_blend);
    // Two filters are expected although the second is empty: a node count of zero still makes an
    // entry, and the three flags after it are read from the right place.
    ASSERT_EQ(2u, r->m_filters.size());
    ASSERT_EQ(2u, r->m_filters[0].m_nodes.size());
    EXPECT_EQ("head", r->m_filters[0].m_nodes[1].m_nodeName);
    EXPECT_EQ(0.5f, r->m_filters[0].m_nodes[0].m_weight);
    EXPECT_TRUE(r->m_filters[1].m_nodes.empty());
    EXPECT_TRUE(r->m_saveState);
    EXPECT_FALSE(r->m_updateCollision);
    EXPECT_TRUE(r->m_releaseOnFinish);

    SBytes negative; // a negative filter count reads no filters and goes on with m_saveState
    negative.str("").str("").f32(0).b8(false).b8(false).b8(false).i32(-3);
    // These flags follow the count of -3 directly. Taking it as a large unsigned number, or
    // skipping bytes for it, would lose them; the true values also stand out from the zero and
    // false values before the count.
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
    s.str("Walk").i32(6).b8(true).i32(3).i32(2).str("Idle");
    s.i32(11).i32(12).i32(13).i32(14).i32(1); // filter keys, extra, mask, selection
    s.i32(1);                                  // one animation
    s.str("walk_fwd").f32(0.75f);
    // The game event tracks: one track with its name and text, then one event with its name, start
    // 100, end 200, code 5 and value 9. The sound and script tracks below open the same way, with
    // a track count, two strings and an event count, but their events have different layouts.
    s.i32(1).str("gt").str("gtext").i32(1).str("ev").i32(100).i32(200).i32(5).i32(9);
    s.i32(1).str("st").str("stext").i32(1);
    s.str("snd").i32(10).i32(20);
    // The seven flags of the sound event alternate, so a reader one byte off would find the
    // opposite value in the flags it checks.
    s.b8(true).b8(false).b8(true).b8(false).b8(true).b8(false).b8(true);
    s.i32(3000).i32(250).i32(2).str("step1").str("step2");
    s.i32(1).str("sc").str("sctext").i32(1).str("se").i32(30).i32(40).str("print(1)");
    s.i32(1);                                        // one trigger
    s.i32(4).i32(1).i32(2).i32(3).i32(4).b8(true).str("tt");
    auto r = ReadFixture<CComponentStateSet>(12, s);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1, r->m_initialState);
    ASSERT_EQ(1u, r->m_states.size());
    // A reference into the record's own list, valid only while r is alive and the list is
    // unchanged. The size assertion above must come first.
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
    // Unlike an index in brackets, at(0) throws when the list is empty, so a missing event fails
    // the test without a size assertion of its own.
    const CContainerTrackEvent& ge = an.m_gameEventTracks[0].m_events.at(0);
    EXPECT_EQ(100, ge.m_start);
    EXPECT_EQ(200, ge.m_end);
    EXPECT_EQ(5, ge.m_code);
    EXPECT_EQ(9, ge.m_value);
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
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma between the names would otherwise split the macro's arguments.
    EXPECT_EQ((std::vector<std::string>{"step1", "step2"}), se.m_soundNames);
    const CContainerTrackEvent__& sc = an.m_scriptTracks.at(0).m_events.at(0);
    EXPECT_EQ(30, sc.m_start);
    EXPECT_EQ("print(1)", sc.m_script);
    ASSERT_EQ(1u, st.m_triggers.size());
    EXPECT_EQ(4, st.m_triggers[0].m_triggerType);
    EXPECT_EQ(4, st.m_triggers[0].m_params[3]);
    EXPECT_TRUE(st.m_triggers[0].m_flag);
    EXPECT_EQ("tt", st.m_triggers[0].m_text);
}

TEST(StateSetRecordFixtures, AStateWithoutAnimationsGoesOnWithItsTriggers)
{
    SBytes s;
    s.i32(0).i32(1).str("A").i32(0).b8(false).i32(0).i32(0).str("");
    s.i32(0).i32(0).i32(0).i32(0).i32(0).i32(-1); // negative animation count
    // The trigger list starts right after the negative count: one trigger of type 7, four zero
    // parameters, a flag and an empty string. Reading the 7 back shows that the state was not
    // abandoned at -1.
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
    w.i32(2025).b8(true).f32(100).f32(200).f32(-5).i32(2026);
    // Five flags, a float, four raw bytes and a last flag. The byte 250 is above 127, so it
    // compares equal only if the record keeps these bytes unsigned.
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
    EXPECT_EQ(250, r->m_pointBytes[2]);
    EXPECT_TRUE(r->m_lastFlag);
}

TEST(TriggerShapeRecordFixtures, TriggerBoxPlaneCylinder)
{
    SBytes t;
    t.i32(12).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).i32(2).b8(true);
    t.str("function Obj12_OnEnter() end").i32(-1);
    auto tr = ReadFixture<CComponentTrigger>(5, t);
    ASSERT_NE(nullptr, tr);
    // The 39 fixed bytes are the id (4), six floats (24), the run count (4), the flag (1), the
    // string's prefix (2) and the target id (4); the script text adds 28 characters, 67 in all.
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
    // Each pass adds eight bytes, so six passes give 48, and the three size floats bring the
    // record to 60. For i = 5 the value is 105 and the bytes are 5, 6, 7, 8, which is why the last
    // byte checked below is 8.
    for (int i = 0; i < 6; ++i)
        box.i32(100 + i).raw({i, i + 1, i + 2, i + 3}); // value i then its four bytes
    auto bx = ReadFixture<CComponentBuiltinBox>(105, box);
    ASSERT_NE(nullptr, bx);
    EXPECT_EQ(60u, box.size());
    EXPECT_EQ(4.0f, bx->m_size[1]);
    EXPECT_EQ(105, bx->m_boxValue[5]);
    EXPECT_EQ(3, bx->m_boxBytes[2][1]);
    EXPECT_EQ(8, bx->m_boxBytes[5][3]);

    SBytes plane;
    plane.f32(1.5f).f32(2.5f).i32(9).raw({9, 8, 7, 6});
    auto pl = ReadFixture<CComponentBuiltinPlane>(106, plane);
    ASSERT_NE(nullptr, pl);
    EXPECT_EQ(2.5f, pl->m_planeFloat2);
    EXPECT_EQ(9, pl->m_planeValue);
    EXPECT_EQ(6, pl->m_planeBytes[3]);

    SBytes cyl;
    cyl.f32(50).f32(200).b8(true).i32(1).raw({1, 1, 1, 1}).i32(2).raw({2, 2, 2, 2});
    cyl.i32(3).i32(4).i32(5).raw({1, 2, 3, 4, 5, 6, 7, 8});
    auto cy = ReadFixture<CComponentBuiltinCylinder>(107, cyl);
    ASSERT_NE(nullptr, cy);
    // Two floats (8), a flag (1), two pairs of a number and four bytes (16), three numbers (12)
    // and eight bytes (8) make 45.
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
    // The three node names share the prefix btn and differ in length, so a wrong string length or
    // a swap of two names shows up in the comparisons.
    i.b8(true).f32(10).f32(20).f32(30).str("btn").str("btn_down").str("btn_used");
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
    // The leading 2 counts the enemies, and each takes three numbers: template, delay, script
    // argument. The first is 3001, 0, -1 and the second -1, 400, 7, so -1 is read back in two
    // different fields.
    s.i32(2).i32(3001).i32(0).i32(-1).i32(-1).i32(400).i32(7); // two enemies
    s.i32(4).i32(3);                                         // group, start below
    s.b8(true).b8(false);
    // In order: the location count, two ids, the wave count, the wave's own three numbers (enemy
    // count, group, start below), two enemies of 12 bytes and two flags, 54 bytes in all.
    EXPECT_EQ(4u + 8u + 4u + 12u + 24u + 2u, s.size());
    auto r = ReadFixture<CComponentSpawnManager>(74, s);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ((std::vector<int32_t>{500, 501}), r->m_spawnPointIds);
    ASSERT_EQ(1u, r->m_waves.size());
    const CContainerWave& w = r->m_waves[0];
    ASSERT_EQ(2u, w.m_enemies.size());
    EXPECT_EQ(3001, w.m_enemies[0].m_templateId);
    EXPECT_EQ(-1, w.m_enemies[0].m_scriptArg);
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
    b.f32(0).f32(5).f32(1).f32(2).f32(3).f32(10).f32(20).f32(30).str("");
    b.f32(10).f32(2).f32(0).f32(0).f32(0).f32(0).f32(90).f32(0).str("arm");
    // Each body is eight floats (32 bytes) and a name with a two-byte prefix. The empty name still
    // costs its prefix, giving 34, and "arm" gives 37.
    EXPECT_EQ(4u + 34u + 37u, b.size());
    auto r = ReadFixture<CComponentBreakable>(15, b);
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(2u, r->m_bodies.size());
    EXPECT_EQ(0.0f, r->m_bodies[0].m_length);
    EXPECT_EQ(5.0f, r->m_bodies[0].m_radius);
    EXPECT_EQ(3.0f, r->m_bodies[0].m_offset[2]);
    EXPECT_EQ(20.0f, r->m_bodies[0].m_rotation[1]);
    EXPECT_EQ(10.0f, r->m_bodies[1].m_length);
    EXPECT_EQ(90.0f, r->m_bodies[1].m_rotation[1]);
    EXPECT_EQ("arm", r->m_bodies[1].m_nodeName);
}

TEST(EmitterRecordFixtures, EffectLightSoundEmitter)
{
    SBytes e;
    e.str("smoke").i32(33).str("second").b8(false).b8(true);
    auto ef = ReadFixture<CComponentBuiltinEffect>(112, e);
    ASSERT_NE(nullptr, ef);
    EXPECT_EQ("smoke", ef->m_effectName);
    EXPECT_EQ(33, ef->m_linkObjectId);
    EXPECT_EQ("second", ef->m_secondName);
    EXPECT_FALSE(ef->m_autoStart);
    EXPECT_TRUE(ef->m_skipLoad);

    SBytes l;
    l.i32(2).raw({255, 128, 0, 64}).b8(true).f32(100).f32(800);
    auto li = ReadFixture<CComponentLight>(10, l);
    ASSERT_NE(nullptr, li);
    // The kind (4), four colour bytes, one flag and two floats (8). The colour is raw bytes and
    // not floats, and its 255 needs unsigned storage to compare equal.
    EXPECT_EQ(17u, l.size());
    EXPECT_EQ(2, li->m_lightKind);
    EXPECT_EQ(255, li->m_color[0]);
    EXPECT_EQ(64, li->m_color[3]);
    EXPECT_TRUE(li->m_lightFlag);
    EXPECT_EQ(100.0f, li->m_range1);
    EXPECT_EQ(800.0f, li->m_range2);

    SBytes s;
    s.i32(2).str("wind1").str("wind2").b8(true).b8(false).f32(1500).i32(300).i32(700);
    s.raw({1, 2, 3, 4});
    auto so = ReadFixture<CComponentSoundEmitter>(78, s);
    ASSERT_NE(nullptr, so);
    // The fixed part is 22: the sound count (4), two flags, the range (4), two fade times (8) and
    // four raw bytes. Each five-letter name adds 7 with its prefix.
    EXPECT_EQ(22u + 7u + 7u, s.size());
    EXPECT_EQ((std::vector<std::string>{"wind1", "wind2"}), so->m_sounds);
    EXPECT_TRUE(so->m_loop);
    EXPECT_FALSE(so->m_pauseOnParalyze);
    EXPECT_EQ(1500.0f, so->m_range);
    EXPECT_EQ(300, so->m_fadeInMs);
    EXPECT_EQ(700, so->m_fadeOutMs);
    EXPECT_EQ(4, so->m_emitterBytes[3]);
}

// Each record gets a byte buffer of its own, since appending to a shared one would put the
// previous record's bytes in front of the next.
TEST(SmallWorldRecordFixtures, TeleportRunScriptDamageEmitterThrowable)
{
    SBytes t;
    t.i32(100).i32(250);
    auto te = ReadFixture<CComponentTeleport>(77, t);
    ASSERT_NE(nullptr, te);
    EXPECT_EQ(100, te->m_range);
    EXPECT_EQ(250, te->m_targetId);

    SBytes r;
    r.str("x=1").i32(1000);
    auto rs = ReadFixture<CComponentRunScript>(17, r);
    ASSERT_NE(nullptr, rs);
    EXPECT_EQ("x=1", rs->m_script);
    EXPECT_EQ(1000, rs->m_timerPeriod);

    SBytes d;
    d.i32(50).i32(300).i32(2000).b8(true);
    auto de = ReadFixture<CComponentDamageEmitter>(81, d);
    ASSERT_NE(nullptr, de);
    EXPECT_EQ(13u, d.size());
    EXPECT_EQ(50, de->m_damagePerSecond);
    EXPECT_EQ(300, de->m_radius);
    EXPECT_EQ(2000, de->m_duration);
    EXPECT_TRUE(de->m_eventSign);

    SBytes th;
    th.b8(true);
    auto tw = ReadFixture<CComponentThrowable>(20, th);
    ASSERT_NE(nullptr, tw);
    EXPECT_TRUE(tw->m_throwableFlag);
}
