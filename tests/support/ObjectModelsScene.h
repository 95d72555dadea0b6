// A test fixture base for objects that load materials from the sample object models: a fresh
// model folder (CModelFolderTest) with the models written into it, a null driver, a scene manager
// and a level drawing through that scene.
#pragma once

#include "engine/scene/CSceneManager.h"
#include "engine/video/CNullDriver.h"
#include "game/level/CLevel.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tools/objectsdemo/ObjectModels.h"

#include <gtest/gtest.h>

#include <string>

namespace ov {
namespace test {

class CObjectModelsSceneTest : public CModelFolderTest
{
protected:
    explicit CObjectModelsSceneTest(const char* folder) : CModelFolderTest(folder) {}

    void SetUp() override
    {
        CModelFolderTest::SetUp();
        std::string error;
        ASSERT_TRUE(objectsdemo::WriteObjectModels(error)) << error;
        driver = vantry::test::makeNullDriver();
        scene = vantry::intrusive_ptr<vantry::scene::CSceneManager>(
            new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr), false);
        level.SetSceneManager(scene.get());
    }

    void TearDown() override
    {
        level.SetSceneManager(nullptr);
        CModelFolderTest::TearDown();
    }

    vantry::intrusive_ptr<vantry::video::CNullDriver> driver;
    vantry::intrusive_ptr<vantry::scene::CSceneManager> scene;
    CLevel level;
};

} // namespace test
} // namespace ov
