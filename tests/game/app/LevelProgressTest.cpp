// The level's share of the saves through ILevelProgress: the checkpoint share after the
// achievements' block (read back into the level, a refused or cut share deletes the save),
// the interface image (its version checked by the level, a refused file deleted) and the
// equipment of a level save read back when the level does not carry the old one over.
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/app/ILevelProgress.h"
#include "game/app/SaveFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>


namespace {

// A level whose checkpoint share is a marker and one value, whose interface image is the
// version 19 (native) and one byte, and whose equipment is one int.
class CProgressLevel : public ILevelProgress
{
public:
    bool SaveCheckpoint(CMemoryStream* s) override
    {
        s->WriteInt(0xA00B);
        s->WriteInt(value);
        return true;
    }
    bool LoadCheckpoint(CMemoryStream* s) override
    {
        const int marker = s->ReadInt();
        const int v = s->ReadInt();
        if (refuseCheckpoint || s->HasError() || marker != 0xA00B)
            return false;
        value = v;
        return true;
    }
    bool CarriesEquipmentOver() const override { return false; }
    bool SaveEquipment(CMemoryStream* s) override
    {
        s->WriteInt(equipment);
        return true;
    }
    bool LoadEquipment(CMemoryStream* s) override
    {
        equipment = s->ReadInt();
        return !s->HasError();
    }
    bool SaveInterface(std::vector<std::uint8_t>& image) override
    {
        image = {19, 0, 0, 0, layout};
        return true;
    }
    bool LoadInterface(const std::uint8_t* data, std::size_t size) override
    {
        if (size != 5 || data[0] != 19) {
            std::printf("INTERFACE save version mismatch!!!\n");
            return false;
        }
        layout = data[4];
        return true;
    }

    int value = 0;
    int equipment = 0;
    std::uint8_t layout = 0;
    bool refuseCheckpoint = false;
};

struct LevelProgress : ::testing::Test
{
    void SetUp() override
    {
        char templ[] = "/tmp/ovprogress-XXXXXX";
        folder = mkdtemp(templ);
        strSavePath = folder + "/";
        app = Application::GetInstance();
        app->SetLevelProgress(&level);
    }
    void TearDown() override
    {
        app->SetLevelProgress(nullptr);
        Application::SelfDestroy();
        EXPECT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str()));
    }
    std::vector<unsigned char> Read(const char* name)
    {
        std::vector<unsigned char> bytes;
        ReadSaveFile(SavePathOf(name), bytes);
        return bytes;
    }

    std::string folder;
    Application* app = nullptr;
    CProgressLevel level;
};

} // namespace

TEST_F(LevelProgress, CheckpointShareFollowsTheAchievementsAndReadsBack)
{
    level.value = 4711;
    ASSERT_TRUE(app->SaveCheckPoint());
    const std::vector<unsigned char> bytes = Read("game_save.dat");
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(35, bytes[0]);  // the version, native order
    const unsigned char share[8] = {0, 0, 0xA0, 0x0B, 0, 0, 0x12, 0x67};
    EXPECT_EQ(0, std::memcmp(share, bytes.data() + bytes.size() - 8, 8)) << "the level's share comes last";
    level.value = 0;
    ASSERT_TRUE(app->LoadCheckPoint());
    EXPECT_EQ(4711, level.value);

    // A share the level refuses, or one cut short, deletes the checkpoint.
    for (int c = 0; c < 2; ++c) {
        ASSERT_TRUE(app->SaveCheckPoint());
        if (c == 0) {
            level.refuseCheckpoint = true;
        } else {
            std::vector<unsigned char> cut = Read("game_save.dat");
            cut.resize(cut.size() - 3);
            ASSERT_TRUE(WriteSaveFile(SavePathOf("game_save.dat"), cut.data(), cut.size()));
        }
        EXPECT_FALSE(app->LoadCheckPoint()) << c;
        EXPECT_FALSE(ExistsSaveFile(SavePathOf("game_save.dat"))) << c;
        level.refuseCheckpoint = false;
    }
}

TEST_F(LevelProgress, InterfaceImageIsTheLevelsOwnAndARefusedOneIsDeleted)
{
    level.layout = 7;
    ASSERT_TRUE(app->SaveInterfaceData());
    EXPECT_EQ(std::vector<unsigned char>({19, 0, 0, 0, 7}), Read("interface.dat"));
    level.layout = 0;
    ASSERT_TRUE(app->LoadInterfaceData());
    EXPECT_EQ(7, level.layout);

    const unsigned char other[5] = {18, 0, 0, 0, 9};
    ASSERT_TRUE(WriteSaveFile(SavePathOf("interface.dat"), other, sizeof other));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(app->LoadInterfaceData());
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("DELETING INTERFACE SAVE!!!"));
    EXPECT_FALSE(ExistsSaveFile(SavePathOf("interface.dat")));
    EXPECT_EQ(7, level.layout);

    app->SetLevelProgress(nullptr);
    EXPECT_FALSE(app->SaveInterfaceData());  // no level: nothing to write
    EXPECT_FALSE(ExistsSaveFile(SavePathOf("interface.dat")));
}

TEST_F(LevelProgress, LevelSaveEquipmentReadsBackIntoTheLevel)
{
    level.equipment = 42;
    ASSERT_TRUE(app->SaveLevel("l02", 3, false));
    level.equipment = 0;
    ASSERT_TRUE(app->LoadLevelSave());
    EXPECT_EQ(42, level.equipment);
    std::string name;
    int section = 0;
    app->GetSavedLevelName(name, section);
    EXPECT_EQ("l02", name);
    EXPECT_EQ(3, section);
}
