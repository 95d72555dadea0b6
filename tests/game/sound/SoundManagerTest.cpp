// Groups through the manager: pausing, resuming and stopping by group, tracked looping
// emitters and their "meant to play" flags, muting by volume and shadowing (also nested and
// across master and group volumes), group and master gains in the output, pitch, recording
// during cinematics, and the effect cache of devices without OpenGL ES 2.0.
#include "game/app/CGameSettings.h"
#include "game/app/cMediaPlayer.h"
#include "tests/game/sound/SoundManagerFixture.h"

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
