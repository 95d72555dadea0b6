// The bike's engine layers are opened by name from the sound archive, streamed or into memory:
// nine files in a fixed order (five on, then four off layers), a file missing from the archive
// or an unknown mode leaving its layer without data.
#include "game/player/CPlayerBikeComponent.h"
#include "tests/game/player/ModeRoomSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

class BikeLayerData : public soundtest::SoundManagerTest
{
};

// A short silent stereo wave: only its opening matters here.
ov::test::Bytes BikeLayerSilence()
{
    return ov::test::WritePcmWave(2, 48000, std::vector<std::int16_t>(2 * 4800, 0));
}

} // namespace

TEST_F(BikeLayerData, NineLayersInOrderAndMissingOnesLeftEmpty)
{
    // Every layer file except the last off layer.
    std::vector<soundtest::SSoundFile> files;
    for (const char* name : CPlayerBikeComponent::ON_LAYERS)
        files.push_back(soundtest::SSoundFile{ov::test::SoundTableRow{name, 1, 0, 1, 0, 0}, BikeLayerSilence()});
    for (int i = 0; i < 3; ++i)
        files.push_back(soundtest::SSoundFile{ov::test::SoundTableRow{CPlayerBikeComponent::OFF_LAYERS[i], 1, 0, 1, 0, 0},
                                              BikeLayerSilence()});
    Start(files);
    SModeRoom room;
    CComponentPlayerBikeComponent record;
    record.m_maxSpeed = 18.0f;
    auto* bike = new CPlayerBikeComponent(&room.player);
    room.player.AddComponent(bike);
    bike->SetLevelHasBike(true);
    bike->SetRecord(&record);
    bike->Init(); // opens the sound engine side

    struct SCase { int mode; bool opened; };
    static const SCase cases[] = {{1, true}, {0, true}, {2, false}, {-1, false}};
    for (const SCase& c : cases) {
        CSInitParameters params(5, 4);
        for (int i = 0; i < 5; ++i)
            params.m_onData[i] = 99;
        for (int i = 0; i < 4; ++i)
            params.m_offData[i] = 99;
        bike->GetDataHandles(&params, c.mode, 0);
        std::vector<int> seen;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(c.opened, params.m_onData[i] >= 0) << "mode " << c.mode << " on layer " << i;
            seen.push_back(params.m_onData[i]);
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(c.opened, params.m_offData[i] >= 0) << "mode " << c.mode << " off layer " << i;
            seen.push_back(params.m_offData[i]);
        }
        EXPECT_EQ(-1, params.m_offData[3]) << "mode " << c.mode << ": not in the archive";
        if (c.opened) {
            // One data source per layer, opened in the layers' order.
            for (std::size_t i = 1; i < seen.size(); ++i)
                EXPECT_EQ(seen[i - 1] + 1, seen[i]) << "mode " << c.mode << " layer " << i;
        }
    }
}
