// Plays through the manager reach the PCM output: a WAVE from the sound archive plays sample
// for sample, sounds are found by name, failures answer -1.
#include "tests/game/sound/SoundManagerFixture.h"
#include "tools/soundfile/lib/QmfWriter.h"

using namespace soundtest;

// The wave has the output's own rate and channel count, so samples can be compared one by one,
// from the first sample of the first fragment on.
TEST_F(SoundManagerTest, WaveFromTheArchivePlaysSampleForSample)
{
    const std::vector<std::int16_t> sine = ov::test::MakeSine(2, 4096, 97.0);
    Start({SSoundFile{SoundTableRow{"sfx_tone.wav", 1, 0, 1, 0, 0},
                      ov::test::WritePcmWave(2, 48000, sine)}});
    // The table spells this name in lower case; the play must find it all the same.
    const long long id = manager->Play("SFX_Tone.wav", false, 0, 1, false);
    ASSERT_GE(id, 0);
    EXPECT_TRUE(EmitterPlays(id));
    const std::vector<std::int16_t> out = Run(5);
    // A fragment is 1024 stereo frames, 2048 samples, so five give 10240.
    ASSERT_EQ(5u * 2048u, out.size());
    for (std::size_t i = 0; i < sine.size(); ++i)
        ASSERT_EQ(sine[i], out[i]) << "sample " << i;
    // Past the wave's end the output must be pure silence, and the sound then no longer counts as
    // playing.
    for (std::size_t i = sine.size(); i < out.size(); ++i)
        ASSERT_EQ(0, out[i]) << "after the end, sample " << i;
    EXPECT_FALSE(manager->IsPlaying("sfx_tone.wav"));
}

TEST_F(SoundManagerTest, SoundIdsByName)
{
    Start({Effect("sfx_a.wav", 1000), Effect("boom_l.wav", 1000), Effect("a_l.b.c", 1000)});
    const SoundId a = manager->GetSoundIdFromName("sfx_a.wav");
    const SoundId boom = manager->GetSoundIdFromName("boom_l.wav");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, boom);
    struct SNameCase
    {
        const char* name;
        SoundId id;
    };
    const std::string tooLong(600, 'x');
    // The direct lookup ignores letter case, the "_l" variant does not: "BOOM.wav" is tried as
    // "BOOM_l.wav" and misses "boom_l.wav". With several dots the first one counts, so "a.b.c"
    // leads to "a_l.b.c".
    const SNameCase cases[] = {
        {"sfx_a.wav", a},
        {"SFX_A.Wav", a},                             // letter case ignored
        {"boom.wav", boom},                           // "_l" before the first "."
        {"BOOM.wav", nullptr},                        // the "_l" form is tried as given
        {"a.b.c", manager->GetSoundIdFromName("a_l.b.c")},
        {"missing.wav", nullptr},
        {"sfx_a", nullptr},                           // no "." for a variant
        {"", nullptr},
        {nullptr, nullptr},
        {tooLong.c_str(), nullptr},
    };
    for (const SNameCase& c : cases)
        EXPECT_EQ(c.id, manager->GetSoundIdFromName(c.name)) << (c.name ? c.name : "(null)");
    EXPECT_STREQ("sfx_a.wav", manager->GetSoundNameFromId(a));
    EXPECT_EQ(nullptr, manager->GetSoundNameFromId(nullptr));
    EXPECT_EQ(-1, manager->Play("missing.wav", false, 0, 1, false));
    EXPECT_FALSE(manager->IsPlaying("missing.wav"));
}

// Covers three kinds of refusal: no sound id, data that cannot be loaded, and a volume of zero.
// Which plays a zero volume refuses depends on the group and on whether the sound loops.
TEST_F(SoundManagerTest, PlaysThatCannotStartAnswerMinusOne)
{
    // The numbers of a row are group, load mode, decoder, flag and priority. "gone.wav" has a row
    // but no bytes, so WriteArchive leaves its file out; "slot4.wav" has a good file but names
    // decoder 4.
    Start({Effect("sfx.wav", 1000), Music("m.wav", 2000), Voice("v.wav", 4000),
           SSoundFile{SoundTableRow{"gone.wav", 1, 0, 1, 0, 0}, Bytes()},
           SSoundFile{SoundTableRow{"slot4.wav", 1, 0, 4, 0, 0}, ConstantWave(1, 100)}});
    // The cast picks the overload that takes an id, not the one that takes a name.
    EXPECT_EQ(-1, manager->Play(SoundId(nullptr), false, 0, 1, false));
    EXPECT_EQ(-1, manager->Play3D(SoundId(nullptr), AuvoSoundManager::Vector3(), false, 1, false,
                                  1.0f, 5000.0f, 1.0f, 0));
    EXPECT_EQ(-1, manager->Play("gone.wav", false, 0, 1, false));   // not in the archive
    EXPECT_EQ(-1, manager->Play("gone.wav", false, 0, 1, false));   // ... nor the second time
    EXPECT_EQ(-1, manager->Play("slot4.wav", false, 0, 1, false));  // no such decoder

    manager->SetSoundVolume(1, 0.0f, 0.0f);
    EXPECT_EQ(-1, manager->Play("sfx.wav", false, 0, 1, false));  // muted one-shot
    EXPECT_GE(manager->Play("sfx.wav", true, 0, 1, false), 0);    // a muted loop waits
    manager->SetSoundVolume(3, 0.0f, 0.0f);
    EXPECT_EQ(-1, manager->Play("v.wav", false, 0, 1, false));
    // Unlike an effect loop, a voice loop does not wait for its group's volume to return; it is
    // refused like a one-shot.
    EXPECT_EQ(-1, manager->Play("v.wav", true, 0, 1, false));
    manager->SetMasterVolume(0.0f, 0.0f);
    // A master volume of zero refuses even a music loop, which a muted music group alone would
    // accept and keep waiting.
    EXPECT_EQ(-1, manager->Play("m.wav", true, 0, 1, false));
    EXPECT_EQ(-1, manager->Play3D("m.wav", AuvoSoundManager::Vector3(), true, 1, false, 1.0f,
                                  5000.0f, 1.0f, 0));
    // The one play that was accepted is the muted effect loop, so the output is silent. Level
    // answers -99999 when nothing was written, so 0 also shows that the output pass ran.
    EXPECT_EQ(0, Level());
}

TEST_F(SoundManagerTest, LoadModeOneLoadsAtInitOthersOnFirstPlay)
{
    Start({SSoundFile{SoundTableRow{"m_menu.wav", 2, 1, 1, 0, 0}, ConstantWave(2000, 4800)},
           Effect("sfx_a.wav", 1000)});
    auvo::DataHandle sources[8];
    // Nothing has been played yet, so the single data source is the row with load mode 1.
    ASSERT_EQ(1, engine->GetAllDataSources(sources, 8));
    auvo::DataObj* menu = auvo::AuvoEngine::m_internal->GetDataObject(sources[0]);
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(0, menu->GetStream()->GetType());  // in memory
    EXPECT_EQ(0, menu->GetGroup());              // loaded at Init: group 0

    const long long music = manager->Play("m_menu.wav", false, 0, 1, false);
    ASSERT_GE(music, 0);
    auvo::EmitterHandle e = Emitter(music);
    EXPECT_EQ(2, engine->GetGroup(e));  // the emitter takes the table's group
    EXPECT_EQ(2, engine->GetPriority(e));
    // The play reuses the source loaded at Init. That source keeps group 0, so the table's group
    // has to be set on the emitter itself.
    EXPECT_EQ(1, engine->GetAllDataSources(sources, 8));  // nothing more loaded

    // A streamed sound loads on its first play, with its table group.
    const long long sfx = manager->Play("sfx_a.wav", false, 0, 1, false);
    ASSERT_GE(sfx, 0);
    ASSERT_EQ(2, engine->GetAllDataSources(sources, 8));
    auvo::DataObj* a = auvo::AuvoEngine::m_internal->GetDataObject(sources[1]);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(1, a->GetStream()->GetType());  // streamed from the archive
    EXPECT_EQ(1, a->GetGroup());
    auvo::EmitterHandle s = Emitter(sfx);
    EXPECT_EQ(0, engine->GetPriority(s));
    // 2000 from the music plus 1000 from the effect. The music is only 4800 frames long, under
    // five fragments, so the level is read after one.
    EXPECT_EQ(3000, Level(1));
}

TEST_F(SoundManagerTest, PlainPlaysIgnoreTheListenerPositionedPlaysUseIt)
{
    Start({Effect("sfx.wav", 1000)});
    const long long plain = manager->Play("sfx.wav", false, 0, 1, false);
    // The last three floats are the reference distance 1, the maximum distance 5000 and the
    // rolloff 0.5, as the table of cases below expects them.
    const long long placed = manager->Play3D("sfx.wav", AuvoSoundManager::Vector3(1, 2, 3),
                                             false, 1, false, 1.0f, 5000.0f, 0.5f, 0);
    // A reference distance of -1 drops all the placement: x stays 0 instead of 1, and the maximum
    // and rolloff passed here are not used either.
    const long long unplaced = manager->Play3D("sfx.wav", AuvoSoundManager::Vector3(1, 2, 3),
                                               false, 1, false, -1.0f, 5000.0f, 0.5f, 0);
    struct SPlacement
    {
        long long id;
        int relative;
        float maximum, reference, rolloff, x;
    };
    // 3.4028235e38 is the largest float, in effect no maximum distance. The plain play is also
    // relative to the listener, so moving the listener does not move it away.
    const SPlacement cases[] = {
        {plain, 1, 3.4028235e38f, 1e15f, 1.0f, 0.0f},
        {placed, 0, 5000.0f, 1.0f, 0.5f, 1.0f},
        {unplaced, 0, 3.4028235e38f, 100.0f, 1.0f, 0.0f},  // the engine's defaults
    };
    for (const SPlacement& c : cases) {
        auvo::EmitterHandle e = Emitter(c.id);
        ASSERT_TRUE(engine->IsValid(e)) << c.id;
        auvo::Auvo3DEmitterParameters p;
        engine->Get3DEmitterParameters(e, p);
        EXPECT_EQ(c.relative, p.relativeToListener) << c.id;
        EXPECT_EQ(c.maximum, p.maximumDistance) << c.id;
        EXPECT_EQ(c.reference, p.referenceDistance) << c.id;
        EXPECT_EQ(c.rolloff, p.rolloffFactor) << c.id;
        // Starting from -1 makes an expected 0 prove that the engine wrote the position.
        float x = -1, y = -1, z = -1;
        engine->Get3DEmitterPosition(e, x, y, z);
        EXPECT_EQ(c.x, x) << c.id;
        EXPECT_EQ(1, engine->GetGroup(e)) << c.id;
    }
    // Only playing emitters move.
    const SoundId id = manager->GetSoundIdFromName("sfx.wav");
    // The new position is read back with no update pass in between, so it must be stored at once.
    manager->SetSoundPositionByHandleId(id, placed, AuvoSoundManager::Vector3(7, 8, 9));
    auvo::EmitterHandle moved = Emitter(placed);
    float x = 0, y = 0, z = 0;
    engine->Get3DEmitterPosition(moved, x, y, z);
    EXPECT_EQ(7.0f, x);
    EXPECT_EQ(9.0f, z);
    // Far from the listener the plain play is heard whole.
    manager->SetListenerPos(AuvoSoundManager::Vector3(1e6f, 0, 0), AuvoSoundManager::Vector3(0, 1, 0),
                            AuvoSoundManager::Vector3(0, 0, 1));
    // Both positioned plays have to stop first, or they could add to the level that the plain play
    // is checked by.
    manager->StopByHandleId(id, placed, 0);
    manager->StopByHandleId(id, unplaced, 0);
    EXPECT_EQ(1000, Level());
}

TEST_F(SoundManagerTest, UserDataOfOneEmitter)
{
    Start({Effect("sfx.wav", 1000)});
    const SoundId id = manager->GetSoundIdFromName("sfx.wav");
    // User data needs the sound's data source, and this sound loads on its first play.
    EXPECT_FALSE(manager->SetUserData(id, 0, 5));  // not loaded yet
    const long long a = manager->Play(id, false, 0, 1, false);
    const long long b = manager->Play(id, false, 0, 1, false);
    EXPECT_TRUE(manager->SetUserData(id, b, 42));
    // A true result says only that the sound is loaded, not that the emitter was found.
    EXPECT_TRUE(manager->SetUserData(id, 12345, 7));  // no such emitter: still true
    EXPECT_EQ(42, manager->GetUserData(id, b));
    EXPECT_NE(42, manager->GetUserData(id, a));
    EXPECT_EQ(-1, manager->GetUserData(id, -1));
    // -1 is also the answer for an unknown emitter, so a caller cannot tell a stored -1 from a
    // failure.
    EXPECT_EQ(-1, manager->GetUserData(id, 12345));
    EXPECT_EQ(-1, manager->GetUserData(nullptr, b));
    EXPECT_FALSE(manager->SetUserData(nullptr, b, 1));
}

TEST_F(SoundManagerTest, VoiceFilesByStringName)
{
    // This file has no table row and lies in "voices/", outside the "sounds/" folder of the
    // table's files. Its mixed-case name must be found from both "STR_HELLO" and "hello.wav".
    ov::test::ZipEntrySpec hello{"voices/Hello.WAV", ConstantWave(4000, 24000), 0, 0, Bytes()};
    WriteArchive({Effect("sfx.wav", 1000)}, nullptr, {hello});
    StartManager();
    // The answer is the length in milliseconds: 24000 frames at 48000 Hz last 500. The key loses
    // its "STR_" and the rest names the file.
    EXPECT_FLOAT_EQ(500.0f, manager->PlayVoiceByStringName("STR_HELLO"));
    EXPECT_EQ(4000, Level());
    {
        auvo::EmitterHandle all[8];
        ASSERT_EQ(1, engine->GetAllEmitters(all, 8));
        EXPECT_EQ(3, engine->GetGroup(all[0]));
    }

    // A second voice replaces the first.
    EXPECT_FLOAT_EQ(500.0f, manager->PlayVoice("hello.wav"));
    // Two voices together would give 8000.
    EXPECT_EQ(4000, Level());
    manager->FreeAllVoiceItems();
    EXPECT_EQ(0, Level());

    const std::string longKey = "STR_" + std::string(72, 'x');
    // Refused are a key shorter than the prefix, an empty one, one of 76 characters, null, and a
    // key whose file does not exist.
    const char* refused[] = {"STR", "", longKey.c_str(), nullptr, "STR_MISSING"};
    for (const char* key : refused)
        EXPECT_EQ(-1.0f, manager->PlayVoiceByStringName(key)) << (key ? key : "(null)");
    manager->SetSoundVolume(3, 0.0f, 0.0f);
    EXPECT_EQ(-1.0f, manager->PlayVoiceByStringName("STR_HELLO"));
    manager->SetSoundVolume(3, 1.0f, 0.0f);

    // Once the voice has ended, UpdateVoiceItems lets its data source go.
    EXPECT_FLOAT_EQ(500.0f, manager->PlayVoiceByStringName("STR_HELLO"));
    Run(2);
    const int loaded = DataSourceCount();
    manager->UpdateVoiceItems();
    Run(2);
    EXPECT_EQ(loaded, DataSourceCount());  // still playing: kept
    // The voice lasts 24000 / 1024, about 23.4 fragments. Four have run since it started, so 30
    // more take it past its end.
    Run(30);
    manager->UpdateVoiceItems();
    Run(2);
    EXPECT_EQ(loaded - 1, DataSourceCount());
}

// Interactive music of two states, each a constant stereo segment at the output rate (10000 in
// "calm", 20000 in "alert"), switched at once without fades.
static ov::test::QmfFile TwoStateMusic()
{
    ov::test::QmfFile f;
    f.channels = 2;
    f.rate = 48000;
    // Bytes per stereo frame: two channels of 16 bits.
    f.blockAlign = 4;
    const std::uint32_t length = 48000;
    ov::test::QmfSegment a, b;
    a.length = b.length = length;
    // The length counts frames, so each segment gets two samples for each of them.
    for (std::uint32_t i = 0; i < 2 * length; ++i) {
        ov::test::PutU16(a.data, 10000);
        ov::test::PutU16(b.data, 20000);
    }
    f.segments = {a, b};
    f.playlists = {{0, 1000}, {0, 1000}};
    ov::test::QmfGroup g0, g1;
    g1.playlist = 1;
    f.groups = {g0, g1};
    ov::test::QmfElement e0, e1;
    e1.playlist = 1;
    // Each state leads to its own segment: state 1 to group 1, that to playlist 1, and this
    // element ties playlist 1 to segment 1.
    e1.segment = 1;
    f.elements = {e0, e1};
    f.rules = {ov::test::QmfRule()};
    f.states = {{0, "calm"}, {1, "alert"}};
    // One row for each ordered pair of the two states; the third value is -1 where the state stays
    // and 0 where it changes.
    f.transitions = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, -1, 0}};
    return f;
}

TEST_F(SoundManagerTest, InteractiveMusicStateByName)
{
    Start({SSoundFile{SoundTableRow{"m_level.qmf", 2, 0, 3, 0, 0},
                      ov::test::WriteQmf(TwoStateMusic())}});
    ASSERT_GE(manager->Play("m_level.qmf", true, 0, 1, false), 0);
    EXPECT_EQ(10000, Level(6));
    manager->SetInteractiveMusicState("missing.qmf", "alert");  // no such sound: nothing
    manager->SetInteractiveMusicState(SoundId(nullptr), "alert");
    EXPECT_EQ(10000, Level(6));
    manager->SetInteractiveMusicState("M_Level.qmf", "alert");
    // The checks run 6 + 6 + 18 = 30 fragments, 30720 frames, in all. That is short of the 48000
    // frames of the "calm" segment, so the change cannot come from reaching its end.
    EXPECT_EQ(20000, Level(18));
}

// Sounds recorded during a cinematic name table entries; destroying the manager then stops
// them before the table goes.
TEST_F(SoundManagerTest, DestroyedWhileRecording)
{
    Start({Effect("sfx.wav", 1000), Music("m.wav", 2000)});
    // Set before the plays, so that they count as started during the recording.
    manager->m_recording = true;
    ASSERT_GE(manager->Play("sfx.wav", true, 0, 1, false), 0);
    ASSERT_GE(manager->Play("m.wav", true, 0, 1, false), 0);
    ASSERT_GE(manager->PlayVoice("sfx.wav"), 0.0f);
    // The effect's wave sounds twice, as an effect and as a voice, with the music: 1000 + 1000 +
    // 2000.
    EXPECT_EQ(4000, Level(1));
    // Destroyed here, with the loops still playing and the recording still on, instead of in
    // TearDown.
    manager.reset();
    EXPECT_EQ(nullptr, auvo::AuvoEngine::s_auvoEngine);
}

TEST_F(SoundManagerTest, PriorityAndMutingFollowTheGroup)
{
    // The levels are different powers of two, so a sum shows exactly which sounds play.
    // "sfx_hi.wav" and "amb.wav" both have priority 1 in their rows.
    Start({Effect("sfx.wav", 1), SSoundFile{SoundTableRow{"sfx_hi.wav", 1, 0, 1, 0, 1},
                                            ConstantWave(2, 4800)},
           Music("m.wav", 4), Voice("v.wav", 8),
           SSoundFile{SoundTableRow{"amb.wav", 5, 0, 1, 0, 1}, ConstantWave(16, 4800)}});
    manager->SetSoundVolume(1, 0.0f, 0.0f);
    manager->SetSoundVolume(2, 0.0f, 0.0f);
    // Restoring the effects must not lift the mute of the music, which was set in between.
    manager->SetSoundVolume(1, 1.0f, 0.0f);
    struct SGroupCase
    {
        const char* name;
        int priority;
        bool muted;  // music is off
    };
    // Only an effect takes the priority of its row. Music and voices get 2, and "amb.wav" in group
    // 5 gets 0 in spite of the 1 in its row.
    const SGroupCase cases[] = {
        {"sfx.wav", 0, false}, {"sfx_hi.wav", 1, false}, {"m.wav", 2, true},
        {"v.wav", 2, false},   {"amb.wav", 0, false},  // any other group: never muted
    };
    for (const SGroupCase& c : cases) {
        const long long one = manager->Play(c.name, false, 0, 1, false);
        EXPECT_EQ(c.muted, one < 0) << c.name;
        const long long loop = manager->Play(c.name, true, 0, 1, false);
        // The muted music loop gets an emitter too, but it waits and adds nothing to the level
        // below.
        ASSERT_GE(loop, 0) << c.name;
        auvo::EmitterHandle e = Emitter(loop);
        EXPECT_EQ(c.priority, engine->GetPriority(e)) << c.name;
    }
    // Each sound twice (music muted): the output's value adds their levels.
    EXPECT_EQ(2 * (1 + 2 + 8 + 16), Level(1));
    // Ending a loop by turning its loop flag off: once what was decoded ahead (under a second)
    // has played, only the other loops remain (the one-second one-shots are over too).
    manager->SetLoop(manager->GetSoundIdFromName("amb.wav"), false);
    // With the fragment before and the one after, 47 fragments make 48128 frames, just past the
    // 48000 of the longest one-shots. One fragment fewer would end inside them.
    Run(45);
    EXPECT_EQ(1 + 2 + 8, Level(1));
}

// The sound archive is searched after the data folder: files there replace the archive's.
TEST_F(SoundManagerTest, FilesInTheDataFolderComeBeforeTheArchive)
{
    WriteArchive({Effect("a.wav", 1000), Effect("b.wav", 2000)});
    // This table names only "b.wav". It replaces the archive's table as a whole and is not merged
    // with it, so "a.wav" becomes unknown although its file is in the archive.
    ASSERT_TRUE(WriteFile("soundsInfo.dat", ov::test::WriteSoundTable({SoundTableRow{"b.wav"}})));
    ASSERT_TRUE(WriteFile("b.wav", ConstantWave(3000, 4800)));
    StartManager();
    EXPECT_EQ(nullptr, manager->GetSoundIdFromName("a.wav"));
    ASSERT_GE(manager->Play("b.wav", false, 0, 1, false), 0);
    // 3000 is the file in the folder; the archive's copy would give 2000.
    EXPECT_EQ(3000, Level(1));
    // The manager goes first, so that it no longer uses the file when it is deleted. TearDown
    // removes only the table, and a "b.wav" left behind would replace that of a later test.
    manager.reset();
    std::remove("b.wav");
}
