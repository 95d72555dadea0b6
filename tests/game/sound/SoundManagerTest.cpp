// Groups through the manager: pausing, resuming and stopping by group, tracked looping
// emitters and their "meant to play" flags, muting by volume and shadowing (also nested and
// across master and group volumes), group and master gains in the output, pitch, recording
// during cinematics, and the effect cache of devices without OpenGL ES 2.0.
#include "game/app/CGameSettings.h"
#include "game/app/cMediaPlayer.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelMatchPresenter.h"
#include "game/sound/SoundTable.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tools/soundfile/lib/QmfWriter.h"
#include "tools/soundfile/lib/SoundTableWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

using namespace soundtest;

namespace {

// Levels of the sounds: the output's value says which of them play.
const std::int16_t EffectLevel = 1000;
const std::int16_t MusicLevel = 2000;
const std::int16_t VoiceLevel = 4000;

class SoundGroups : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        Start({Effect("sfx_loop.wav", EffectLevel), Effect("sfx_shot.wav", 300),
               Music("m_theme.wav", MusicLevel), Voice("v_line.wav", VoiceLevel)});
        effect = manager->GetSoundIdFromName("sfx_loop.wav");
        music = manager->GetSoundIdFromName("m_theme.wav");
        ASSERT_NE(nullptr, effect);
        ASSERT_NE(nullptr, music);
    }
    // Starts the effect and music loops; their emitter ids.
    void StartLoops()
    {
        effectEmitter = manager->Play(effect, true, 0, 1, false);
        musicEmitter = manager->Play(music, true, 0, 1, false);
        ASSERT_GE(effectEmitter, 0);
        ASSERT_GE(musicEmitter, 0);
        ASSERT_EQ(EffectLevel + MusicLevel, Level());
    }

    SoundId effect = nullptr;
    SoundId music = nullptr;
    long long effectEmitter = -1;
    long long musicEmitter = -1;
};

} // namespace

TEST_F(SoundGroups, PauseAndResumeByGroup)
{
    StartLoops();
    struct SGroupCase
    {
        const char* what;
        void (AuvoSoundManager::*pause)();
        void (AuvoSoundManager::*resume)();
        bool effectPaused, musicPaused;
    };
    const SGroupCase cases[] = {
        {"all", &AuvoSoundManager::PauseAllSounds, &AuvoSoundManager::ResumeAllSounds, true, true},
        {"effects", &AuvoSoundManager::PauseAllSFX, &AuvoSoundManager::ResumeAllSFX, true, false},
        {"music", &AuvoSoundManager::PauseAllMusics, &AuvoSoundManager::ResumeAllMusics, false,
         true},
        {"non-music", &AuvoSoundManager::PauseAllNonMusic, &AuvoSoundManager::ResumeAllNonMusic,
         true, false},
    };
    for (const SGroupCase& c : cases) {
        (manager.get()->*c.pause)();
        EXPECT_EQ((c.effectPaused ? 0 : EffectLevel) + (c.musicPaused ? 0 : MusicLevel), Level())
            << c.what;
        EXPECT_EQ(!c.effectPaused, manager->IsPlaying(effect)) << c.what;
        EXPECT_EQ(!c.musicPaused, manager->IsPlaying(music)) << c.what;
        (manager.get()->*c.resume)();
        EXPECT_EQ(EffectLevel + MusicLevel, Level()) << c.what;
        EXPECT_TRUE(manager->IsPlaying(effect)) << c.what;
        EXPECT_TRUE(manager->IsPlaying(music)) << c.what;
    }
}

TEST_F(SoundGroups, StopByGroup)
{
    struct SStopCase
    {
        const char* what;
        void (AuvoSoundManager::*stop)();
        bool effectStops, musicStops, voiceStops;
    };
    const SStopCase cases[] = {
        {"all", &AuvoSoundManager::StopAllSounds, true, true, true},
        {"effects", &AuvoSoundManager::StopAllSFX, true, false, false},
        {"music", &AuvoSoundManager::StopAllMusics, false, true, false},
        {"voices", &AuvoSoundManager::StopAllVoices, false, false, true},
    };
    for (const SStopCase& c : cases) {
        manager->StopAllSounds();
        Run(1);
        StartLoops();
        ASSERT_GE(manager->Play("v_line.wav", true, 0, 1, false), 0);
        ASSERT_EQ(EffectLevel + MusicLevel + VoiceLevel, Level());
        (manager.get()->*c.stop)();
        EXPECT_EQ((c.effectStops ? 0 : EffectLevel) + (c.musicStops ? 0 : MusicLevel) +
                      (c.voiceStops ? 0 : VoiceLevel),
                  Level())
            << c.what;
        EXPECT_EQ(!c.effectStops, manager->IsPlaying(effect)) << c.what;
        EXPECT_EQ(!c.musicStops, manager->IsPlaying(music)) << c.what;
    }
}

// A match's voice call cuts the voice still speaking: the level's presenter stops every voice
// before it plays its own (here a file the game lacks, so nothing new plays).
TEST_F(SoundGroups, AMatchVoiceCutsTheVoiceStillSpeaking)
{
    ASSERT_EQ(AuvoSoundManager::Singleton, manager.get());
    ASSERT_GE(manager->Play("v_line.wav", true, 0, 1, false), 0);
    ASSERT_EQ(VoiceLevel, Level());
    CLevel level;
    CLevelMatchPresenter presenter(level);
    presenter.PlayVoice("vfx_mp_flag_score.wav");
    EXPECT_EQ(0, Level());
}

TEST_F(SoundGroups, StopAllPlayingSoundsKeepsTheGroupsAsked)
{
    StartLoops();
    ASSERT_GE(manager->Play("v_line.wav", false, 0, 1, false), 0);
    manager->StopAllPlayingSounds(4);
    EXPECT_EQ(MusicLevel, Level(12));  // the voice fades out over 0.2 s
    EXPECT_TRUE(manager->IsPlaying(music));
    EXPECT_FALSE(manager->IsPlaying(effect));
}

TEST_F(SoundGroups, OneEmitterOrEverEmitterOfASound)
{
    const long long a = manager->Play(effect, false, 0, 1, false);
    const long long b = manager->Play(effect, false, 0, 1, false);
    ASSERT_EQ(2 * EffectLevel, Level());
    manager->SetVolumeByHandleId(effect, a, 0.5f);
    EXPECT_EQ(EffectLevel / 2 + EffectLevel, Level());
    EXPECT_TRUE(manager->IsPlayingByHandleId(effect, a));
    manager->PauseByHandleId(effect, a, 0);
    EXPECT_EQ(EffectLevel, Level());
    EXPECT_FALSE(manager->IsPlayingByHandleId(effect, a));
    EXPECT_TRUE(manager->IsPlayingByHandleId(effect, b));
    manager->ResumeByHandleId(effect, -1, 0.0f);
    EXPECT_EQ(EffectLevel / 2 + EffectLevel, Level());
    manager->StopByHandleId(effect, b, 0);
    EXPECT_EQ(EffectLevel / 2, Level());
    manager->Stop(effect, 0);
    EXPECT_EQ(0, Level());
    EXPECT_FALSE(manager->IsPlaying(effect));
}

TEST_F(SoundGroups, MutedLoopsWaitPausedAndMutedOneShotsAreRefused)
{
    manager->SetSoundVolume(1, 0.0f, 0.0f);
    EXPECT_EQ(-1, manager->Play("sfx_shot.wav", false, 0, 1, false));
    effectEmitter = manager->Play(effect, true, 0, 1, false);
    ASSERT_GE(effectEmitter, 0);
    Run(1);
    EXPECT_FALSE(EmitterPlays(effectEmitter));
    EXPECT_TRUE(manager->IsPlaying(effect));  // meant to play
    manager->SetSoundVolume(1, 1.0f, 0.0f);
    EXPECT_TRUE(EmitterPlays(effectEmitter));
    EXPECT_EQ(EffectLevel, Level());
}

TEST_F(SoundGroups, LoopingMusicPlayedTwiceIsTrackedOnce)
{
    const long long first = manager->Play(music, true, 0, 1, false);
    const long long second = manager->Play(music, true, 0, 1, false);
    ASSERT_EQ(2 * MusicLevel, Level());
    // Shadowing pauses the tracked emitter only; the untracked one plays on.
    manager->ShadowMusic(true, 4);
    EXPECT_EQ(MusicLevel, Level());
    EXPECT_FALSE(EmitterPlays(first));
    EXPECT_TRUE(EmitterPlays(second));
    EXPECT_TRUE(manager->IsPlaying(music));
    manager->ShadowMusic(false, 4);
    EXPECT_EQ(2 * MusicLevel, Level());
}

TEST_F(SoundGroups, ShadowedLoopsCountAsPlayingAndComeBack)
{
    StartLoops();
    manager->PauseByHandleId(effect, effectEmitter, 0);  // not meant to play any more
    EXPECT_EQ(MusicLevel, Level());  // a pause takes effect in the next update pass
    manager->ShadowMusic(true, 2 | 4);
    EXPECT_EQ(0, Level());
    EXPECT_TRUE(manager->IsPlaying(music));
    EXPECT_FALSE(manager->IsPlaying(effect));
    // A loop started while its group is shadowed waits too.
    const long long later = manager->Play(music, true, 0, 1, false);
    Run(1);
    EXPECT_FALSE(EmitterPlays(later));
    manager->ShadowMusic(false, 2 | 4);
    EXPECT_EQ(MusicLevel, Level());  // the paused effect stays paused
    EXPECT_FALSE(EmitterPlays(effectEmitter));
}

TEST_F(SoundGroups, MasterOffAndOnBringsBackMusicAndEffectLoops)
{
    StartLoops();
    manager->SetMasterVolume(0.0f, 0.0f);
    EXPECT_EQ(0, Level());
    EXPECT_FALSE(EmitterPlays(effectEmitter));
    EXPECT_FALSE(EmitterPlays(musicEmitter));
    EXPECT_EQ(-1, manager->Play("sfx_shot.wav", false, 0, 1, false));
    manager->Stop(effect, 0);  // nothing while the master is off
    EXPECT_TRUE(manager->IsPlaying(effect));
    manager->SetMasterVolume(1.0f, 0.0f);
    EXPECT_TRUE(EmitterPlays(musicEmitter));
    EXPECT_TRUE(EmitterPlays(effectEmitter));
    EXPECT_EQ(EffectLevel + MusicLevel, Level());
}

TEST_F(SoundGroups, NestedMusicMutesLiftOnlyTogether)
{
    StartLoops();
    manager->SetSoundVolume(2, 0.0f, 0.0f);  // the player turns music off
    manager->ShadowMusic(true, 4);           // the user's own music starts
    manager->ShadowMusic(false, 4);          // ... and ends: music stays muted
    EXPECT_EQ(EffectLevel, Level());
    EXPECT_FALSE(EmitterPlays(musicEmitter));
    EXPECT_TRUE(manager->IsPlaying(music));
    manager->SetSoundVolume(2, 1.0f, 0.0f);
    EXPECT_TRUE(EmitterPlays(musicEmitter));
    EXPECT_EQ(EffectLevel + MusicLevel, Level());
}

// A group stays muted until its own shadow is lifted, whatever other groups were muted and
// restored meanwhile: game music started or resumed then waits with the rest of its group.
TEST_F(SoundGroups, MusicShadowOutlivesAnEffectsMuteInBetween)
{
    StartLoops();
    manager->ShadowMusic(true, 4);           // the user's own music starts
    manager->SetSoundVolume(1, 0.0f, 0.0f);  // the player turns effects off ...
    manager->SetSoundVolume(1, 1.0f, 0.0f);  // ... and on again
    EXPECT_EQ(EffectLevel, Level());
    // The in-game menu pauses and resumes every sound: the game music stays muted.
    manager->PauseAllSounds();
    EXPECT_EQ(0, Level());
    manager->ResumeAllSounds();
    EXPECT_EQ(EffectLevel, Level());
    EXPECT_FALSE(EmitterPlays(musicEmitter));
    // A music loop started now waits too.
    const long long later = manager->Play(music, true, 0, 1, false);
    ASSERT_GE(later, 0);
    EXPECT_EQ(EffectLevel, Level());
    EXPECT_FALSE(EmitterPlays(later));
    manager->ShadowMusic(false, 4);          // the user's music ends
    EXPECT_EQ(EffectLevel + MusicLevel, Level());
}

TEST_F(SoundGroups, GroupAndMasterGainsReachTheOutput)
{
    StartLoops();
    manager->SetSoundVolume(2, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(0.5f, manager->GetSoundVolume(2));
    EXPECT_NEAR(EffectLevel + MusicLevel / 2, Level(), 2);
    manager->SetMasterVolume(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(0.5f, manager->GetMasterVolume());
    EXPECT_NEAR((EffectLevel + MusicLevel / 2) / 2, Level(), 2);
    // Group 40 has no engine group: nothing changes.
    manager->SetSoundVolume(40, 0.0f, 0.0f);
    EXPECT_NEAR((EffectLevel + MusicLevel / 2) / 2, Level(), 2);
}

TEST_F(SoundGroups, ResumingMusicWaitsForTheUsersMusicAndReappliesItsVolume)
{
    StartLoops();
    CGameSettings settings;
    settings.m_musicVolume = 0.25f;
    manager->PauseAllMusics();
    {
        cMediaPlayer player;
        player.Play();
        manager->ResumeAllMusics();
        EXPECT_EQ(EffectLevel, Level());
        EXPECT_FALSE(EmitterPlays(musicEmitter));
        EXPECT_FALSE(manager->IsPlaying(music));
    }
    manager->ResumeAllMusics();
    EXPECT_TRUE(EmitterPlays(musicEmitter));
    EXPECT_FLOAT_EQ(0.25f, manager->GetSoundVolume(2));
    EXPECT_NEAR(EffectLevel + MusicLevel / 4, Level(), 2);
}

TEST_F(SoundGroups, GlobalPitchMovesEffectsOnly)
{
    StartLoops();
    manager->SetGlobalPitch(0.5f);
    auvo::EmitterHandle e = Emitter(effectEmitter);
    auvo::EmitterHandle m = Emitter(musicEmitter);
    EXPECT_FLOAT_EQ(0.5f, engine->GetPitch(e));
    EXPECT_FLOAT_EQ(1.0f, engine->GetPitch(m));
    manager->SetPitchByHandleId(music, -1, 2.0f);
    EXPECT_FLOAT_EQ(2.0f, engine->GetPitch(m));
    // Half speed reads half as many frames of the effect per fragment.
    EXPECT_EQ(EffectLevel + MusicLevel, Level());
}

TEST_F(SoundGroups, CinematicRecordingStopsWhatItStartedWhenSkipped)
{
    for (bool skipped : {false, true}) {
        manager->StopAllSounds();
        Run(1);
        const long long before = manager->Play("sfx_shot.wav", false, 0, 1, false);
        manager->m_recording = true;
        const long long during = manager->Play(effect, false, 0, 1, false);
        musicEmitter = manager->Play(music, true, 0, 1, false);
        ASSERT_GE(before, 0);
        ASSERT_GE(during, 0);
        manager->StopRecordingSounds(skipped);
        EXPECT_FALSE(manager->m_recording);
        EXPECT_TRUE(EmitterPlays(before)) << skipped;
        EXPECT_EQ(!skipped, EmitterPlays(during)) << skipped;
        EXPECT_TRUE(EmitterPlays(musicEmitter)) << skipped;  // music is never recorded
    }
}

TEST_F(SoundGroups, AfterReleaseSoundsANewLoopIsTrackedAfresh)
{
    StartLoops();
    manager->ReleaseSounds();
    EXPECT_EQ(0, Level());
    EXPECT_FALSE(manager->IsPlaying(effect));
    effectEmitter = manager->Play(effect, true, 0, 1, false);
    EXPECT_TRUE(manager->IsPlaying(effect));
    manager->PauseAllSFX();
    EXPECT_FALSE(manager->IsPlaying(effect));
    manager->ResumeAllSFX();
    EXPECT_TRUE(manager->IsPlaying(effect));
    EXPECT_EQ(EffectLevel, Level());
}

// Without OpenGL ES 2.0 at most 30 effects stay in memory; the oldest one that is not playing
// gives its place to the next. Every effect below is streamed by its table entry, so one held
// in memory got a cache slot.
TEST_F(SoundManagerTest, EffectCacheKeepsThirtyEffectsInMemory)
{
    Platform::s_isOpenGLES2 = false;
    std::vector<SSoundFile> files;
    char name[32];
    for (int i = 0; i < 32; ++i) {
        std::snprintf(name, sizeof name, "e%02d.wav", i);
        files.push_back(Effect(name, 10, 256));
    }
    Start(files);
    EXPECT_EQ(7, manager->GetQueryLimit());
    auto inMemory = [&](const char* n) {
        const long long id = manager->Play(n, false, 0, 1, false);
        auvo::EmitterHandle e = Emitter(id);
        auvo::DataHandle data = engine->GetData(e);
        auvo::DataObj* d = auvo::AuvoEngine::m_internal->GetDataObject(data);
        const bool memory = d && d->GetStream() && d->GetStream()->GetType() == 0;
        Run(2);  // played to its end
        return memory;
    };
    for (int i = 0; i < 30; ++i) {
        std::snprintf(name, sizeof name, "e%02d.wav", i);
        EXPECT_TRUE(inMemory(name)) << name;
    }
    EXPECT_EQ(30, DataSourceCount());
    EXPECT_TRUE(inMemory("e30.wav"));  // e00 makes room
    EXPECT_TRUE(inMemory("e31.wav"));  // then e01
    EXPECT_EQ(30, DataSourceCount());
    EXPECT_TRUE(inMemory("e00.wav"));  // back, in e02's place
    EXPECT_EQ(30, DataSourceCount());
}

TEST_F(SoundManagerTest, WeakerDevicesPlayAtMostSevenEmittersAtOnce)
{
    Platform::s_isOpenGLES2 = false;
    Start({Effect("loop.wav", 100)});
    for (int i = 0; i < 9; ++i)
        manager->Play("loop.wav", true, 0, 1, false);
    EXPECT_EQ(700, Level());
    EXPECT_EQ(7, manager->GetEmittersCount());
}

TEST_F(SoundManagerTest, MissingOrDamagedTableGivesNoSounds)
{
    const Bytes damaged = ov::test::WriteSoundTable({SoundTableRow{"a.wav"}}, 3);
    for (int variant = 0; variant < 2; ++variant) {
        if (variant == 0)
            ASSERT_TRUE(WriteFile("sounds_hi.ovza", ov::test::WriteStoredZip({})));
        else
            WriteArchive({Effect("a.wav", 1000)}, &damaged);
        StartManager();
        EXPECT_EQ(nullptr, manager->GetSoundIdFromName("a.wav")) << variant;
        EXPECT_EQ(-1, manager->Play("a.wav", false, 0, 1, false)) << variant;
        EXPECT_FALSE(manager->IsPlaying("a.wav")) << variant;
        EXPECT_EQ(0, Level()) << variant;
        manager.reset();
    }
}

// Plays through the manager reach the PCM output: a WAVE from the sound archive plays sample
// for sample, sounds are found by name, failures answer -1.

TEST_F(SoundManagerTest, WaveFromTheArchivePlaysSampleForSample)
{
    const std::vector<std::int16_t> sine = ov::test::MakeSine(2, 4096, 97.0);
    Start({SSoundFile{SoundTableRow{"sfx_tone.wav", 1, 0, 1, 0, 0},
                      ov::test::WritePcmWave(2, 48000, sine)}});
    const long long id = manager->Play("SFX_Tone.wav", false, 0, 1, false);
    ASSERT_GE(id, 0);
    EXPECT_TRUE(EmitterPlays(id));
    const std::vector<std::int16_t> out = Run(5);
    ASSERT_EQ(5u * 2048u, out.size());
    for (std::size_t i = 0; i < sine.size(); ++i)
        ASSERT_EQ(sine[i], out[i]) << "sample " << i;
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

TEST_F(SoundManagerTest, PlaysThatCannotStartAnswerMinusOne)
{
    Start({Effect("sfx.wav", 1000), Music("m.wav", 2000), Voice("v.wav", 4000),
           SSoundFile{SoundTableRow{"gone.wav", 1, 0, 1, 0, 0}, Bytes()},
           SSoundFile{SoundTableRow{"slot4.wav", 1, 0, 4, 0, 0}, ConstantWave(1, 100)}});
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
    EXPECT_EQ(-1, manager->Play("v.wav", true, 0, 1, false));
    manager->SetMasterVolume(0.0f, 0.0f);
    EXPECT_EQ(-1, manager->Play("m.wav", true, 0, 1, false));
    EXPECT_EQ(-1, manager->Play3D("m.wav", AuvoSoundManager::Vector3(), true, 1, false, 1.0f,
                                  5000.0f, 1.0f, 0));
    EXPECT_EQ(0, Level());
}

TEST_F(SoundManagerTest, LoadModeOneLoadsAtInitOthersOnFirstPlay)
{
    Start({SSoundFile{SoundTableRow{"m_menu.wav", 2, 1, 1, 0, 0}, ConstantWave(2000, 4800)},
           Effect("sfx_a.wav", 1000)});
    auvo::DataHandle sources[8];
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
    EXPECT_EQ(3000, Level(1));
}

TEST_F(SoundManagerTest, PlainPlaysIgnoreTheListenerPositionedPlaysUseIt)
{
    Start({Effect("sfx.wav", 1000)});
    const long long plain = manager->Play("sfx.wav", false, 0, 1, false);
    const long long placed = manager->Play3D("sfx.wav", AuvoSoundManager::Vector3(1, 2, 3),
                                             false, 1, false, 1.0f, 5000.0f, 0.5f, 0);
    const long long unplaced = manager->Play3D("sfx.wav", AuvoSoundManager::Vector3(1, 2, 3),
                                               false, 1, false, -1.0f, 5000.0f, 0.5f, 0);
    struct SPlacement
    {
        long long id;
        int relative;
        float maximum, reference, rolloff, x;
    };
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
        float x = -1, y = -1, z = -1;
        engine->Get3DEmitterPosition(e, x, y, z);
        EXPECT_EQ(c.x, x) << c.id;
        EXPECT_EQ(1, engine->GetGroup(e)) << c.id;
    }
    // Only playing emitters move.
    const SoundId id = manager->GetSoundIdFromName("sfx.wav");
    manager->SetSoundPositionByHandleId(id, placed, AuvoSoundManager::Vector3(7, 8, 9));
    auvo::EmitterHandle moved = Emitter(placed);
    float x = 0, y = 0, z = 0;
    engine->Get3DEmitterPosition(moved, x, y, z);
    EXPECT_EQ(7.0f, x);
    EXPECT_EQ(9.0f, z);
    // Far from the listener the plain play is heard whole.
    manager->SetListenerPos(AuvoSoundManager::Vector3(1e6f, 0, 0), AuvoSoundManager::Vector3(0, 1, 0),
                            AuvoSoundManager::Vector3(0, 0, 1));
    manager->StopByHandleId(id, placed, 0);
    manager->StopByHandleId(id, unplaced, 0);
    EXPECT_EQ(1000, Level());
}

TEST_F(SoundManagerTest, UserDataOfOneEmitter)
{
    Start({Effect("sfx.wav", 1000)});
    const SoundId id = manager->GetSoundIdFromName("sfx.wav");
    EXPECT_FALSE(manager->SetUserData(id, 0, 5));  // not loaded yet
    const long long a = manager->Play(id, false, 0, 1, false);
    const long long b = manager->Play(id, false, 0, 1, false);
    EXPECT_TRUE(manager->SetUserData(id, b, 42));
    EXPECT_TRUE(manager->SetUserData(id, 12345, 7));  // no such emitter: still true
    EXPECT_EQ(42, manager->GetUserData(id, b));
    EXPECT_NE(42, manager->GetUserData(id, a));
    EXPECT_EQ(-1, manager->GetUserData(id, -1));
    EXPECT_EQ(-1, manager->GetUserData(id, 12345));
    EXPECT_EQ(-1, manager->GetUserData(nullptr, b));
    EXPECT_FALSE(manager->SetUserData(nullptr, b, 1));
}

TEST_F(SoundManagerTest, VoiceFilesByStringName)
{
    ov::test::ZipEntrySpec hello{"voices/Hello.WAV", ConstantWave(4000, 24000), 0, 0, Bytes()};
    WriteArchive({Effect("sfx.wav", 1000)}, nullptr, {hello});
    StartManager();
    EXPECT_FLOAT_EQ(500.0f, manager->PlayVoiceByStringName("STR_HELLO"));
    EXPECT_EQ(4000, Level());
    {
        auvo::EmitterHandle all[8];
        ASSERT_EQ(1, engine->GetAllEmitters(all, 8));
        EXPECT_EQ(3, engine->GetGroup(all[0]));
    }

    // A second voice replaces the first.
    EXPECT_FLOAT_EQ(500.0f, manager->PlayVoice("hello.wav"));
    EXPECT_EQ(4000, Level());
    manager->FreeAllVoiceItems();
    EXPECT_EQ(0, Level());

    const std::string longKey = "STR_" + std::string(72, 'x');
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
    f.blockAlign = 4;
    const std::uint32_t length = 48000;
    ov::test::QmfSegment a, b;
    a.length = b.length = length;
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
    e1.segment = 1;
    f.elements = {e0, e1};
    f.rules = {ov::test::QmfRule()};
    f.states = {{0, "calm"}, {1, "alert"}};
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
    EXPECT_EQ(20000, Level(18));
}

// Sounds recorded during a cinematic name table entries; destroying the manager then stops
// them before the table goes.
TEST_F(SoundManagerTest, DestroyedWhileRecording)
{
    Start({Effect("sfx.wav", 1000), Music("m.wav", 2000)});
    manager->m_recording = true;
    ASSERT_GE(manager->Play("sfx.wav", true, 0, 1, false), 0);
    ASSERT_GE(manager->Play("m.wav", true, 0, 1, false), 0);
    ASSERT_GE(manager->PlayVoice("sfx.wav"), 0.0f);
    EXPECT_EQ(4000, Level(1));
    manager.reset();
    EXPECT_EQ(nullptr, auvo::AuvoEngine::s_auvoEngine);
}

TEST_F(SoundManagerTest, PriorityAndMutingFollowTheGroup)
{
    Start({Effect("sfx.wav", 1), SSoundFile{SoundTableRow{"sfx_hi.wav", 1, 0, 1, 0, 1},
                                            ConstantWave(2, 4800)},
           Music("m.wav", 4), Voice("v.wav", 8),
           SSoundFile{SoundTableRow{"amb.wav", 5, 0, 1, 0, 1}, ConstantWave(16, 4800)}});
    manager->SetSoundVolume(1, 0.0f, 0.0f);
    manager->SetSoundVolume(2, 0.0f, 0.0f);
    manager->SetSoundVolume(1, 1.0f, 0.0f);
    struct SGroupCase
    {
        const char* name;
        int priority;
        bool muted;  // music is off
    };
    const SGroupCase cases[] = {
        {"sfx.wav", 0, false}, {"sfx_hi.wav", 1, false}, {"m.wav", 2, true},
        {"v.wav", 2, false},   {"amb.wav", 0, false},  // any other group: never muted
    };
    for (const SGroupCase& c : cases) {
        const long long one = manager->Play(c.name, false, 0, 1, false);
        EXPECT_EQ(c.muted, one < 0) << c.name;
        const long long loop = manager->Play(c.name, true, 0, 1, false);
        ASSERT_GE(loop, 0) << c.name;
        auvo::EmitterHandle e = Emitter(loop);
        EXPECT_EQ(c.priority, engine->GetPriority(e)) << c.name;
    }
    // Each sound twice (music muted): the output's value adds their levels.
    EXPECT_EQ(2 * (1 + 2 + 8 + 16), Level(1));
    // Ending a loop by turning its loop flag off: once what was decoded ahead (under a second)
    // has played, only the other loops remain (the one-second one-shots are over too).
    manager->SetLoop(manager->GetSoundIdFromName("amb.wav"), false);
    Run(45);
    EXPECT_EQ(1 + 2 + 8, Level(1));
}

// The sound archive is searched after the data folder: files there replace the archive's.
TEST_F(SoundManagerTest, FilesInTheDataFolderComeBeforeTheArchive)
{
    WriteArchive({Effect("a.wav", 1000), Effect("b.wav", 2000)});
    ASSERT_TRUE(WriteFile("soundsInfo.dat", ov::test::WriteSoundTable({SoundTableRow{"b.wav"}})));
    ASSERT_TRUE(WriteFile("b.wav", ConstantWave(3000, 4800)));
    StartManager();
    EXPECT_EQ(nullptr, manager->GetSoundIdFromName("a.wav"));
    ASSERT_GE(manager->Play("b.wav", false, 0, 1, false), 0);
    EXPECT_EQ(3000, Level(1));
    manager.reset();
    std::remove("b.wav");
}

// The manager with the engine's real threads while the output thread is stuck in a device
// write: playing and stopping sounds from the game thread does not wait for the device.

TEST_F(SoundManagerTest, PlayReturnsWhileTheDeviceWriteIsBlocked)
{
    platform::PcmSetMode(platform::PcmMode::RealTime);
    platform::PcmSelectDevice("");
    auvo::SetEngineTimeSource(nullptr);
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false, entered = false, released = false;
    platform::PcmSetWriteHook([&] {
        std::unique_lock<std::mutex> l(lock);
        if (!armed || released)
            return;
        entered = true;
        changed.notify_all();
        changed.wait(l, [&] { return released; });
    });
    Start({Effect("sfx_a.wav", 1000)});
    ASSERT_TRUE(driver->HasOutputThread());
    {
        std::unique_lock<std::mutex> l(lock);
        armed = true;
        ASSERT_TRUE(changed.wait_for(l, std::chrono::seconds(20), [&] { return entered; }));
    }
    auto plays = std::async(std::launch::async, [&] {
        int started = 0;
        for (int i = 0; i < 8; ++i) {
            const long long id = manager->Play("sfx_a.wav", false, 0, 1, false);
            started += id >= 0 ? 1 : 0;
            manager->Stop(manager->GetSoundIdFromName("sfx_a.wav"), 0);
        }
        return started;
    });
    const bool returned = plays.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    bool stillBlocked = false;
    {
        std::lock_guard<std::mutex> l(lock);
        stillBlocked = entered && !released;
        released = true;
        changed.notify_all();
    }
    EXPECT_TRUE(returned);
    EXPECT_TRUE(stillBlocked);
    EXPECT_EQ(8, plays.get());
    platform::PcmSetWriteHook(nullptr);
    manager.reset();
    platform::PcmSetMode(platform::PcmMode::Stepped);
}

// The sound table reader on good tables (one written by hand from the file layout, so a wrong
// field order cannot round-trip through our own writer unnoticed) and on damaged ones: every
// damage refuses the whole table with a reason, never a partial table.

using ov::test::SoundTableRow;
using ov::test::WriteSoundTable;

namespace {

typedef std::vector<std::uint8_t> Bytes;

bool Parse(const Bytes& bytes, SoundTableMap& table, std::string& error)
{
    return ParseSoundTable(bytes.data(), bytes.size(), table, error);
}

} // namespace

TEST(SoundTable, HandWrittenTableGivesEachFieldItsPlace)
{
    const Bytes bytes = {
        0x00, 0x02,                                    // two entries
        0x08, 'M', '_', 'T', 'i', 't', 'l', 'e', 'X',  // "M_TitleX"
        2, 5, 3, 0x80, 9,                              // group, load, decoder, flag, priority
        0x05, 'b', 'o', 'o', 'm', '.',                 // "boom."
        1, 1, 1, 0, 1,
        0xEE, 0xEE,                                    // bytes after the last entry: ignored
    };
    SoundTableMap table;
    std::string error;
    ASSERT_TRUE(Parse(bytes, table, error)) << error;
    ASSERT_EQ(2u, table.size());
    const SoundInfo& title = table.at("m_titlex");
    EXPECT_EQ(2, title.group);
    EXPECT_EQ(5, title.loadMode);
    EXPECT_EQ(3, title.decoderType);
    EXPECT_TRUE(title.flag);
    EXPECT_EQ(9, title.effectPriority);
    EXPECT_EQ(nullptr, title.data);
    const SoundInfo& boom = table.at("boom.");
    EXPECT_EQ(1, boom.group);
    EXPECT_EQ(1, boom.loadMode);
    EXPECT_FALSE(boom.flag);
    EXPECT_EQ(1, boom.effectPriority);
    // Ascending name order.
    EXPECT_EQ("boom.", table.begin()->first);
}

TEST(SoundTable, EmptyTableAndDuplicateNames)
{
    SoundTableMap table;
    std::string error;
    ASSERT_TRUE(Parse(WriteSoundTable({}), table, error)) << error;
    EXPECT_TRUE(table.empty());

    // The same name in another letter case: the later entry's info wins.
    ASSERT_TRUE(Parse(WriteSoundTable({SoundTableRow{"Shot.wav", 1, 0, 1, 0, 0},
                                       SoundTableRow{"other.wav", 2, 0, 2, 0, 0},
                                       SoundTableRow{"SHOT.WAV", 3, 1, 2, 1, 1}}),
                      table, error))
        << error;
    ASSERT_EQ(2u, table.size());
    const SoundInfo& shot = table.at("shot.wav");
    EXPECT_EQ(3, shot.group);
    EXPECT_EQ(1, shot.loadMode);
    EXPECT_EQ(2, shot.decoderType);
    EXPECT_TRUE(shot.flag);
}

TEST(SoundTable, DamagedTablesAreRefusedWhole)
{
    const Bytes good = WriteSoundTable({SoundTableRow{"a.wav"}, SoundTableRow{"bb.wav"}});
    struct SDamage
    {
        const char* what;
        Bytes bytes;
    };
    Bytes zeroInName = good;
    zeroInName[4] = 0;
    const SDamage cases[] = {
        {"no bytes", Bytes()},
        {"one byte of the count", Bytes{0}},
        {"count above the entries", WriteSoundTable({SoundTableRow{"a.wav"}}, 2)},
        {"count 65535, one entry", WriteSoundTable({SoundTableRow{"a.wav"}}, 65535)},
        {"empty name", WriteSoundTable({SoundTableRow{""}})},
        {"zero byte in a name", zeroInName},
        {"name length past the end", Bytes{0, 1, 200, 'a', 'b'}},
    };
    for (const SDamage& c : cases) {
        SoundTableMap table;
        table["left.over"];  // the reader empties what it is given
        std::string error;
        EXPECT_FALSE(Parse(c.bytes, table, error)) << c.what;
        EXPECT_TRUE(table.empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    SoundTableMap none;
    std::string why;
    EXPECT_FALSE(ParseSoundTable(nullptr, 10, none, why));
}

TEST(SoundTable, EveryTruncationIsRefused)
{
    const Bytes good = WriteSoundTable(
        {SoundTableRow{"first.wav", 1, 1, 1, 0, 0}, SoundTableRow{"second.ogg", 2, 0, 2, 1, 0}});
    for (std::size_t n = 0; n < good.size(); ++n) {
        SoundTableMap table;
        std::string error;
        const Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        EXPECT_FALSE(Parse(cut, table, error)) << n << " bytes";
        EXPECT_TRUE(table.empty()) << n << " bytes";
    }
    SoundTableMap table;
    std::string error;
    EXPECT_TRUE(Parse(good, table, error)) << error;
    EXPECT_EQ(2u, table.size());
}
