// The level as the application's level progress: registered while it exists, its control
// layout read from and written to "interface.dat" through the live controls when its
// interfaces are built, the handedness applied, and its checkpoint share reached through the
// application's checkpoint save.
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/app/SaveFile.h"
#include "game/controls/AnalogJoystick.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/ControlSchemes.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/InterfaceLayout.h"
#include "game/objects/LevelRecords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using ProgressBytes = std::vector<std::uint8_t>;

struct LevelProgressWiring : ::testing::Test
{
    void SetUp() override
    {
        char templ[] = "/tmp/ovlevelprogress-XXXXXX";
        folder = mkdtemp(templ);
        savedPath = strSavePath;
        strSavePath = folder + "/";
        hadApp = Application::HasInstance();
        app = Application::GetInstance();
        savedW = g_ScreenW;
        savedH = g_ScreenH;
        g_ScreenW = 1024;
        g_ScreenH = 600;
        CBaseControlScheme::ResetSwitches();
        if (CGameSettings::Singleton == nullptr)
            ownSettings = std::make_unique<CGameSettings>();
        settings = CGameSettings::Singleton;
        savedLeftHanded = settings->m_leftHanded;
        settings->m_leftHanded = false;
    }
    void TearDown() override
    {
        settings->m_leftHanded = savedLeftHanded;
        ownSettings.reset();
        g_ScreenW = savedW;
        g_ScreenH = savedH;
        strSavePath = savedPath;
        if (!hadApp)
            Application::SelfDestroy();
        EXPECT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str()));
    }
    ProgressBytes ReadSave(const char* name) const
    {
        ProgressBytes bytes;
        ReadSaveFile(SavePathOf(name), bytes);
        return bytes;
    }
    void WriteSave(const char* name, const ProgressBytes& bytes) const
    {
        ASSERT_TRUE(WriteSaveFile(SavePathOf(name), bytes.data(), bytes.size()));
    }
    static short CarouselX(const CLevel& level)
    {
        return level.GetInterfaces()->Normal()->GetSpecialPowerSelector()->m_pos.X;
    }

    std::string folder;
    std::string savedPath;
    Application* app = nullptr;
    bool hadApp = false;
    int savedW = 0;
    int savedH = 0;
    std::unique_ptr<CGameSettings> ownSettings;
    CGameSettings* settings = nullptr;
    bool savedLeftHanded = false;
};

TEST_F(LevelProgressWiring, TheNewestLevelIsRegisteredWhileItExists)
{
    auto first = std::make_unique<CLevel>();
    EXPECT_EQ(static_cast<ILevelProgress*>(first.get()), app->GetLevelProgress());
    auto second = std::make_unique<CLevel>();
    EXPECT_EQ(static_cast<ILevelProgress*>(second.get()), app->GetLevelProgress());
    // The older level going does not take the newer one's place away.
    first.reset();
    EXPECT_EQ(static_cast<ILevelProgress*>(second.get()), app->GetLevelProgress());
    second.reset();
    EXPECT_EQ(nullptr, app->GetLevelProgress());
    // Saves without a level keep their headers only and do not reach a deleted level.
    EXPECT_TRUE(app->SaveCheckPoint());
    EXPECT_FALSE(app->SaveInterfaceData());
}

TEST_F(LevelProgressWiring, TheLayoutRoundTripsThroughTheLiveControls)
{
    ProgressBytes saved;
    {
        CLevel level;
        level.Init();
        ASSERT_NE(nullptr, level.GetInterfaces());
        // The built-in places, written by the controls themselves: the whole file.
        ASSERT_TRUE(app->SaveInterfaceData());
        saved = ReadSave("interface.dat");
        ASSERT_EQ(SInterfaceLayout::BYTES, saved.size());
        EXPECT_EQ(ProgressBytes({19, 0, 0, 0}), ProgressBytes(saved.begin(), saved.begin() + 4));
    }
    // Moved controls: the special-power carousel (offset 12) and ControlScheme2's fire button
    // (offset 45, after its left-handed byte at 44).
    struct SMove { std::size_t offset; short x; short y; };
    static const SMove Moves[] = {{12, 300, 200}, {45, 111, 222}};
    for (const SMove& m : Moves) {
        saved[m.offset] = std::uint8_t(m.x);
        saved[m.offset + 1] = std::uint8_t(m.x >> 8);
        saved[m.offset + 2] = std::uint8_t(m.y);
        saved[m.offset + 3] = std::uint8_t(m.y >> 8);
    }
    WriteSave("interface.dat", saved);

    CLevel level;
    level.Init();
    EXPECT_EQ(300, CarouselX(level));
    EXPECT_EQ(200, level.GetInterfaces()->Normal()->GetSpecialPowerSelector()->m_pos.Y);
    // What the controls now hold is written back byte for byte.
    ASSERT_TRUE(app->SaveInterfaceData());
    EXPECT_EQ(saved, ReadSave("interface.dat"));
}

TEST_F(LevelProgressWiring, ARefusedLayoutIsDeletedAndTheControlsKeepTheirPlaces)
{
    short builtIn = 0;
    ProgressBytes good;
    {
        CLevel level;
        level.Init();
        builtIn = CarouselX(level);
        ASSERT_TRUE(level.SaveInterface(good));
    }
    good[12] = 44;  // the carousel moved in every refused file below
    ProgressBytes version18 = good;
    version18[0] = 18;
    const std::vector<ProgressBytes> refused = {version18, ProgressBytes(good.begin(), good.begin() + 139),
                                                ProgressBytes(good.begin(), good.begin() + 13), ProgressBytes{}};
    for (const ProgressBytes& file : refused) {
        WriteSave("interface.dat", file);
        CLevel level;
        level.Init();
        EXPECT_EQ(builtIn, CarouselX(level)) << file.size();
        EXPECT_FALSE(ExistsSaveFile(SavePathOf("interface.dat"))) << file.size();
    }
}

TEST_F(LevelProgressWiring, TheHandednessMirrorsTheCarouselOnceAcrossLevels)
{
    short rightHanded = 0;
    {
        CLevel level;
        level.Init();
        rightHanded = CarouselX(level);
    }
    settings->m_leftHanded = true;
    {
        // No layout file: the settings alone mirror it.
        CLevel level;
        level.Init();
        EXPECT_EQ(short(1024 - rightHanded), CarouselX(level));
        for (int order = 0; order < 8; ++order)
            EXPECT_TRUE(level.GetInterfaces()->Scheme(order)->IsLeftHanded()) << order;
        // A second update with the same flag moves nothing.
        app->UpdateLeftHanded();
        EXPECT_EQ(short(1024 - rightHanded), CarouselX(level));
        ASSERT_TRUE(app->SaveInterfaceData());
    }
    {
        // The saved place is already mirrored: the next level keeps it where it was saved.
        CLevel level;
        level.Init();
        EXPECT_EQ(short(1024 - rightHanded), CarouselX(level));
        // Back to right-handed while the level runs.
        settings->m_leftHanded = false;
        app->UpdateLeftHanded();
        EXPECT_EQ(rightHanded, CarouselX(level));
        EXPECT_FALSE(level.GetInterfaces()->Scheme(2)->IsLeftHanded());
    }
}

TEST_F(LevelProgressWiring, ALeftHandedLayoutLoadedFromTheFileIsMirroredWhole)
{
    settings->m_leftHanded = true;
    {
        // The first level mirrors from the settings and saves its layout.
        CLevel level;
        level.Init();
        ASSERT_TRUE(app->SaveInterfaceData());
    }
    // Every later level loads the layout already mirrored. What the file does not hold, the
    // jump sprites of the mirroring layouts (2, 4, 7, 8: orders 2, 4, 6, 7) and the halves of
    // layout 7 (order 6), must come out left-handed as well.
    for (int run = 0; run < 2; ++run) {
        CLevel level;
        level.Init();
        ASSERT_TRUE(ExistsSaveFile(SavePathOf("interface.dat")));
        CLevelInterfaces* interfaces = level.GetInterfaces();
        for (int order : {2, 4, 6, 7}) {
            auto* jump = dynamic_cast<CButtonSpr*>(interfaces->Scheme(order)->GetJumpControl());
            ASSERT_NE(nullptr, jump) << order;
            EXPECT_TRUE(jump->m_flip) << "layout order " << order << ", level " << run;
            EXPECT_EQ(short(96), jump->m_pos.X) << "layout order " << order << ", level " << run;
        }
        auto* seven = dynamic_cast<ControlScheme7*>(interfaces->Scheme(6));
        ASSERT_NE(nullptr, seven);
        EXPECT_EQ(vantry::core::rect<short>(512, 0, 1024, 600), seven->m_moveStick->m_rect)
            << "the floating move stick on the right half, level " << run;
        EXPECT_EQ(vantry::core::rect<short>(0, 0, 512, 600), seven->m_dragLook->m_rect)
            << "drag to look on the left half, level " << run;
        ASSERT_TRUE(app->SaveInterfaceData());
    }
    // Right-handed again while a level with the loaded layout runs: everything goes back.
    CLevel level;
    level.Init();
    settings->m_leftHanded = false;
    app->UpdateLeftHanded();
    auto* seven = dynamic_cast<ControlScheme7*>(level.GetInterfaces()->Scheme(6));
    ASSERT_NE(nullptr, seven);
    EXPECT_FALSE(seven->m_jump->m_flip);
    EXPECT_EQ(short(1024 - 96), seven->m_jump->m_pos.X);
    EXPECT_EQ(vantry::core::rect<short>(0, 0, 512, 600), seven->m_moveStick->m_rect);
    EXPECT_EQ(vantry::core::rect<short>(512, 0, 1024, 600), seven->m_dragLook->m_rect);
}

TEST_F(LevelProgressWiring, TheCheckpointAndEquipmentReachTheLevel)
{
    CLevel level;
    level.m_elapsedTime = 4321;
    level.m_musicName = "m_level1.wav";
    ASSERT_TRUE(app->SaveCheckPoint());
    level.m_elapsedTime = 0;
    level.m_musicName.clear();
    ASSERT_TRUE(app->LoadCheckPoint());
    EXPECT_EQ(4321, level.m_elapsedTime);
    EXPECT_EQ("m_level1.wav", level.m_musicName);

    // Without properties or a player: nothing carried over, nothing to write or read.
    EXPECT_FALSE(level.CarriesEquipmentOver());
    CMemoryStream stream(16);
    EXPECT_TRUE(level.SaveEquipment(&stream));
    EXPECT_EQ(0, stream.m_size);
    EXPECT_TRUE(level.LoadEquipment(&stream));
}

} // namespace
