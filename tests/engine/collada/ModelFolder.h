// A test fixture base for tests over model files on disk: a fresh folder made the working
// directory, the engine file system, the model-file cache and the animation streaming manager.
// The working directory is restored when the test ends.
#pragma once

#include "engine/collada/CColladaAnimationStreamingManager.h"
#include "engine/io/CFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace ov {
namespace test {

class CModelFolderTest : public testing::Test
{
protected:
    explicit CModelFolderTest(const char* folder) : m_folder(folder) {}

    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
        start = here;
        ASSERT_EQ(0, std::system(("rm -rf " + m_folder + " && mkdir -p " + m_folder).c_str()));
        ASSERT_EQ(0, chdir(m_folder.c_str()));
        fs = new vantry::io::CFileSystem();
        fs->grab();
        cache = new vantry::collada::CResFileManager(fs, nullptr);
        streaming = new vantry::collada::CAnimationStreamingManager(fs);
    }
    void TearDown() override
    {
        delete streaming;
        cache->drop();
        fs->drop();
        ASSERT_EQ(0, chdir(start.c_str()));
        vantry::io::CFileSystem::WorkingDirectory[0] = 0;
    }

    std::string start;
    vantry::io::CFileSystem* fs = nullptr;
    vantry::collada::CResFileManager* cache = nullptr;
    vantry::collada::CAnimationStreamingManager* streaming = nullptr;

private:
    std::string m_folder;
};

} // namespace test
} // namespace ov
