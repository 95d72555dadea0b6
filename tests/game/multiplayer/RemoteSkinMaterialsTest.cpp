// A remote player's skin on a model of the null driver: the skin's texture reaches the model's
// own materials (its diffuse map, the dark one on the OpenGL ES 2 path) also before any effect
// material was laid over them, a skin outside the data folder or the list changes nothing, and
// a texture given to a set of added materials reaches that set only.
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/SRenderPass.h"
#include "game/app/Platform.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelsManager.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ObjectRecords.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/engine/video/MaterialTestShaders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vantry;
using vantry::core::vector3df;

namespace {

intrusive_ptr<video::ITexture> SkinMap(const intrusive_ptr<video::CMaterial>& m, const char* name)
{
    intrusive_ptr<video::ITexture> t;
    m->getParameter(m->getMaterialRenderer()->getParameterID(name, 0), 0u, t);
    return t;
}

// A level on the null driver with two skin textures, the levels manager's skin list
// (blue, red, one outside the data folder) and a remote player whose model has two mesh nodes.
struct SRemoteSkin
{
    SRemoteSkin()
    {
        level.SetSceneManager(scene.get());
        video::CTextureManager& textures = *driver->getTextureManager();
        for (const char* name : {"skins/blue.tga", "skins/red.tga"})
            skins.push_back(textures.addTexture(core::dimension2d<int>(8, 8), name, video::EPF_R8G8B8A8, true));
        CComponentSkin_Config list;
        for (const char* name : {"skins/blue.tga", "skins/red.tga", "../outside.tga"}) {
            CContainerSkins entry;
            entry.m_textureName = name;
            list.m_skins.push_back(entry);
        }
        levels.LoadSkin(nullptr, nullptr, &list);
        previousLevels = CLevelsManager::Singleton;
        CLevelsManager::Singleton = &levels;
        savedGles2 = Platform::s_isOpenGLES2;

        renderer = test::makeSamplerRenderer("skin", {"DiffuseMap", "DiffuseDarkMap"});
        body = video::CMaterial::allocate(renderer, "body", 0);
        head = video::CMaterial::allocate(renderer, "head", 0);
        auto* root = new scene::CEmptySceneNode(-1);
        MeshNode(root, body);
        MeshNode(root, head);
        object.InitSceneNode(root, false, false, false, false);
        remote = new RemotePlayerComponent(&object);
        object.AddComponent(remote);
    }
    ~SRemoteSkin()
    {
        Platform::s_isOpenGLES2 = savedGles2;
        CLevelsManager::Singleton = previousLevels;
    }
    void MeshNode(scene::ISceneNode* parent, const intrusive_ptr<video::CMaterial>& material)
    {
        intrusive_ptr<scene::CMesh> mesh = adopt(new scene::CMesh());
        mesh->addMeshBuffer(test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
                            material, nullptr);
        auto* node = new scene::CMeshSceneNode(mesh, -1, vector3df(0, 0, 0), core::quaternion(), vector3df(1, 1, 1));
        parent->addChild(node);
        node->drop();
    }

    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<scene::CSceneManager> scene{new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr),
                                              false};
    CLevel level;
    CLevelsManager levels;
    CLevelsManager* previousLevels = nullptr;
    bool savedGles2 = false;
    std::vector<intrusive_ptr<video::ITexture>> skins;
    intrusive_ptr<video::CMaterialRenderer> renderer;
    intrusive_ptr<video::CMaterial> body, head;
    CGameObject object{7};
    RemotePlayerComponent* remote = nullptr;
};

} // namespace

TEST(RemoteSkin, TheSkinReachesTheModelsOwnMaterials)
{
    SRemoteSkin s;
    Platform::s_isOpenGLES2 = false;
    s.remote->SetSkin(1);
    EXPECT_EQ(1, s.remote->GetSkin());
    for (const auto& m : {s.body, s.head}) {
        EXPECT_EQ(s.skins[1], SkinMap(m, "DiffuseMap"));
        EXPECT_FALSE(SkinMap(m, "DiffuseDarkMap"));
    }
    // The OpenGL ES 2 path lights its models through the dark map.
    Platform::s_isOpenGLES2 = true;
    s.remote->SetSkin(0);
    EXPECT_EQ(s.skins[0], SkinMap(s.body, "DiffuseDarkMap"));
    EXPECT_EQ(s.skins[1], SkinMap(s.body, "DiffuseMap"));

    // A peer's skin outside the list, or a list entry outside the data folder, changes no
    // texture.
    for (int bad : {-1, 3, 256, 2})
        s.remote->SetSkin(bad);
    EXPECT_EQ(s.skins[0], SkinMap(s.head, "DiffuseDarkMap"));
    EXPECT_EQ(s.skins[1], SkinMap(s.head, "DiffuseMap"));
}

TEST(RemoteSkin, ATextureGivenToAnAddedSetReachesThatSetOnly)
{
    SRemoteSkin s;
    intrusive_ptr<video::CMaterial> hurt = video::CMaterial::allocate(s.renderer, "hurt", 0);
    ASSERT_EQ(1, s.object.AddMaterialToAllNodes(hurt.get(), {}));
    s.object.ChangeTextureOnMaterial(1, s.skins[1], "DiffuseMap");
    EXPECT_EQ(s.skins[1], SkinMap(hurt, "DiffuseMap"));
    EXPECT_FALSE(SkinMap(s.body, "DiffuseMap"));
    s.object.ChangeTextureOnMaterial(0, s.skins[0], "DiffuseMap");
    EXPECT_EQ(s.skins[0], SkinMap(s.body, "DiffuseMap"));
    EXPECT_EQ(s.skins[1], SkinMap(hurt, "DiffuseMap"));
    s.object.ChangeTextureOnMaterial(5, s.skins[0], "DiffuseMap");  // no such set
    s.object.ChangeTextureOnMaterial(1, nullptr, "DiffuseMap");
    EXPECT_EQ(s.skins[1], SkinMap(hurt, "DiffuseMap"));
}
