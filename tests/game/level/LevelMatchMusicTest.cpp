// A match's music, played through the real sound engine: the level's load plays none under the
// loading screen; the level's last set-up starts the match's track, looping.
#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/MultiplayerRecords.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tools/golfile/lib/GolWriter.h"

#include <memory>
#include <vector>

using namespace soundtest;

namespace {

// The match's music list (library object 2594): one track.
std::unique_ptr<CGameObjectManager> MatchMusicLibrary(const char* track)
{
    auto list = std::make_shared<CComponentMPMusics>();
    CContainerMusic music;
    music.m_name = track;
    list->m_musics.push_back(music);
    // The single template carries the track list as its one record, under the ids that CLevel
    // itself declares for match music.
    const std::vector<golfile::STemplate> templates = {
        {CLevel::MATCH_MUSIC_TEMPLATE, "match_musics", {}, {{CLevel::MATCH_MUSIC_RECORD, true, list}}}};
    const std::vector<unsigned char> bytes = golfile::WriteLibrary(templates);
    // The byte buffer is local and gone once this returns, so the manager may read it only while
    // it is being constructed.
    return std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
}

class LevelMatchMusic : public SoundManagerTest
{
};

} // namespace

TEST_F(LevelMatchMusic, TheMatchMusicStartsWithTheLevelNotUnderItsLoadingScreen)
{
    Start({Music("m_match.wav", 3000, 480000)});
    MpManager mp;
    lantest::StartCapturingHost(mp);
    // Declared outside the block below, as is the match, so that both outlive the level that holds
    // pointers to them.
    CGameObject player{1};
    {
        CLevel level;
        level.SetObjectManager(MatchMusicLibrary("m_match.wav"));
        level.SetPlayer(&player);
        level.StartMatch(&mp);
        // The bound is inclusive: steps 0 to PREINIT_STEPS all run, so the silence checked next
        // covers the whole load.
        for (int step = 0; step <= CLevel::PREINIT_STEPS; ++step)
            level.PreInit(step);
        EXPECT_FALSE(manager->IsPlaying("m_match.wav")) << "the music plays under the loading screen";
        level.Init();
        EXPECT_TRUE(manager->IsPlaying("m_match.wav"));
        // The 3000 given to Music above comes back as the output level, so the track is really
        // heard and not just marked as playing.
        EXPECT_EQ(3000, Level());
    }
}

TEST_F(LevelMatchMusic, ACheckpointStartsAgainOnlyTheMusicThatStillPlays)
{
    Start({Music("m_calm.wav", 1000, 480000), Music("m_sting.wav", 2000, 480000)});
    // Both tracks are registered but only this one is started, so the playing state alone
    // separates the first two cases.
    manager->Play(manager->GetSoundIdFromName("m_calm.wav"), true, 0, 1, false);
    // The saved bytes are the name's characters, a terminating zero, then the music flag.
    struct SMusicCase { const char* what; const char* music; std::vector<unsigned char> saved; };
    const SMusicCase cases[] = {
        {"a music that plays", "m_calm.wav", {'m', '_', 'c', 'a', 'l', 'm', '.', 'w', 'a', 'v', 0, 1}},
        {"a music that has run out", "m_sting.wav", {0, 1}},
        {"no music", "", {0, 1}},
    };
    for (const SMusicCase& c : cases) {
        CLevel level;
        level.m_musicName = c.music;  // as the script's StartMusic left it
        // Set in every case, which is why the expected bytes end in 1 even where the name is
        // dropped.
        level.m_musicFlag = true;
        CMemoryStream stream(64);
        ASSERT_TRUE(level.Save(&stream));
        // After the time, the fog (colour and distances), terrain, sky box and objective.
        const std::size_t at = 4 + 4 + 8 + 4 + 4 + 4;
        // The offset is 28, so the longest case needs 28 + 12 = 40 bytes; stopping here keeps the
        // comparison from reading past what was written.
        ASSERT_GE(stream.m_size, at + c.saved.size());
        EXPECT_EQ(c.saved, std::vector<unsigned char>(stream.m_buffer + at, stream.m_buffer + at + c.saved.size())) << c.what;
    }
}
