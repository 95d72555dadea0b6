// The 3D menu objects on the OpenGL ES device: a background, a slot dummy and a prop whose
// records name model files written by the model-file writer (a scene with a camera, a scene of
// two coloured quads), and names that give no model (missing, not a model file, outside the
// data folder). Each record is read as the menu manager reads it, after its template id.
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/app/Platform.h"
#include "game/menus/MenuObjects.h"
#include "tests/support/GLDeviceTest.h"
#include "tools/menufile/lib/MenuFileWriter.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/SampleMeshes.h"
#include "tools/modelfile/lib/SampleScenes.h"

#include "engine/video/CMaterialRendererManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

namespace mf = ov::modelfile;

class Menu3dGLTest : public testsupport::GLDeviceTest
{
protected:
    Menu3dGLTest() : GLDeviceTest("menu3d") {}
    bool prepare(const std::string& folder, std::string& error) override
    {
        const std::string effect =
            mf::BuiltInTypeNames()[size_t(vantry::video::EMT_UNLIT_NON_TEXTURED)];
        std::ofstream(folder + "/not_a_model.bdae") << "no model here";
        return mf::WriteBuiltInEffects(folder, error) &&
               mf::WriteBytes(folder + "/quads.bdae", mf::WriteModelFile(mf::ColouredScene(effect))) &&
               mf::WriteBytes(folder + "/room.bdae", mf::WriteModelFile(mf::RoomScene()));
    }
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        m_savedGLES2 = Platform::s_isOpenGLES2;
        Platform::s_isOpenGLES2 = true;
        g_device = Device;
        g_sceneManager = Device->getSceneManager();
    }
    void TearDown() override
    {
        g_sceneManager = nullptr;
        g_device = nullptr;
        Platform::s_isOpenGLES2 = m_savedGLES2;
        GLDeviceTest::TearDown();
    }

    // Loads one record written by the menu writer into object, past its template id.
    template <class TRecord>
    static bool LoadRecord(const TRecord& record, IMenuObject& object)
    {
        menufile::Bytes bytes;
        record.Write(bytes);
        CMemoryStream stream(bytes.data.data(), unsigned(bytes.data.size()), false);
        stream.m_position = 4;
        object.Load(&stream);
        return !stream.HasError();
    }

    bool m_savedGLES2 = false;
};

struct SModelCase
{
    const char* model;
    size_t children; // of the model's root; 0 when no node is made
    bool camera;     // the background finds a camera in the model
};
const SModelCase ModelCases[] = {
    {"quads.bdae", 2, false},
    {"room.bdae", 1, true},
    {"absent.bdae", 0, false},
    {"not_a_model.bdae", 0, false},
    {"../quads.bdae", 0, false}, // leaves the data folder
};

TEST_F(Menu3dGLTest, BackgroundsBuildTheirModelAndFindItsCamera)
{
    for (const SModelCase& c : ModelCases) {
        menufile::Background3d record;
        record.id = 70;
        record.model = c.model;
        record.position[2] = 5;
        CMenuBackground3d background;
        ASSERT_TRUE(LoadRecord(record, background)) << c.model;
        vantry::scene::ISceneNode* node = background.GetSceneNode();
        ASSERT_EQ(c.children != 0, node != nullptr) << c.model;
        EXPECT_EQ(c.camera, background.GetCameraNode() != nullptr) << c.model;
        if (!node)
            continue;
        EXPECT_EQ(c.children, node->getChildren().size()) << c.model;
        EXPECT_EQ(70, node->getID());
        EXPECT_EQ(vantry::core::vector3df(0, 0, 5), node->getPosition());
        // Enabling hangs it under the scene's root; disabling takes it off.
        background.SetEnabled(true);
        EXPECT_EQ(g_sceneManager->getRootSceneNode(), node->getParent()) << c.model;
        background.SetEnabled(false);
        EXPECT_EQ(nullptr, node->getParent()) << c.model;
    }
}

TEST_F(Menu3dGLTest, DummiesAndPropsBuildTheirModels)
{
    for (const SModelCase& c : ModelCases) {
        menufile::ScreenDummy dummy;
        dummy.id = 81;
        dummy.model = c.model;
        dummy.position[1] = 400;
        dummy.scale[1] = -1;
        CMenuScreenDummy slot;
        ASSERT_TRUE(LoadRecord(dummy, slot)) << c.model;
        ASSERT_EQ(c.children != 0, slot.GetSceneNode() != nullptr) << c.model;
        // With or without a node, the slot's transform is the record's.
        const vantry::core::matrix4 t = slot.GetTransform();
        EXPECT_EQ(vantry::core::vector3df(0, 400, 0), t.getTranslation()) << c.model;
        EXPECT_NEAR(-1.0f, t[5], 1e-6f) << c.model;

        menufile::Object3d prop;
        prop.id = 95;
        prop.model = c.model;
        prop.clip = "idle";
        prop.usesMenuCamera = true;
        CMenuObject3d object;
        ASSERT_TRUE(LoadRecord(prop, object)) << c.model;
        vantry::scene::ISceneNode* node = object.GetSceneNode();
        ASSERT_EQ(c.children != 0, node != nullptr) << c.model;
        EXPECT_TRUE(object.IsUsingMenuCamera());
        object.SetEnabled(true);
        if (!node)
            continue;
        EXPECT_EQ(c.children, node->getChildren().size()) << c.model;
        EXPECT_EQ(g_sceneManager->getRootSceneNode(), node->getParent()) << c.model;
        EXPECT_FALSE(node->isVisible()) << "drawn alone through the menu camera";
    }
}

// The camera that a background's model or a camera record's model brings looks with the up
// vector of its node: a menu scene rolled about the view axis is seen rolled, not with the model
// file's fixed up axis.
TEST_F(Menu3dGLTest, ModelCamerasTakeTheirUpVectorFromTheirNode)
{
    for (const bool background : {true, false}) {
        menufile::Background3d backgroundRecord;
        menufile::Camera cameraRecord;
        menufile::Object3dBase& base = background ? static_cast<menufile::Object3dBase&>(backgroundRecord)
                                                  : static_cast<menufile::Object3dBase&>(cameraRecord);
        base.id = 71;
        base.rotation[2] = 90; // rolled about the file's z, along which the eye looks
        backgroundRecord.model = "room.bdae";
        cameraRecord.cameraModel = "room.bdae";
        CMenuBackground3d backgroundObject;
        CMenuCamera cameraObject;
        vantry::scene::ICameraSceneNode* camera = nullptr;
        if (background) {
            ASSERT_TRUE(LoadRecord(backgroundRecord, backgroundObject));
            backgroundObject.SetEnabled(true);
            camera = backgroundObject.GetCameraNode();
        } else {
            ASSERT_TRUE(LoadRecord(cameraRecord, cameraObject));
            cameraObject.SetEnabled(true);
            camera = dynamic_cast<vantry::scene::ICameraSceneNode*>(cameraObject.GetSceneNode());
        }
        ASSERT_NE(nullptr, camera) << background;
        g_sceneManager->getRootSceneNode()->updateAbsolutePosition(true);
        camera->onRegisterSceneNode();
        vantry::core::vector3df nodeUp(0, 1, 0);
        camera->getAbsoluteTransformation().rotateVect(nodeUp);
        EXPECT_NEAR(1.0f, std::fabs(nodeUp.X), 1e-4f) << "the roll turns the node's up sideways";
        vantry::core::vector3df up = camera->getUpVector();
        up.normalize();
        EXPECT_NEAR(nodeUp.X, up.X, 1e-4f) << background;
        EXPECT_NEAR(nodeUp.Y, up.Y, 1e-4f) << background;
        EXPECT_NEAR(nodeUp.Z, up.Z, 1e-4f) << background;
        if (background)
            backgroundObject.SetEnabled(false);
        else
            cameraObject.SetEnabled(false);
    }
}

} // namespace
