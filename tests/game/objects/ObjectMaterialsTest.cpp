// The object's materials on mesh nodes of a null driver: distance fading and scrolling (a
// material shared by two nodes is cloned for the second), material sets with ignored
// subtrees, parameters of a whole set, the level's render target bound at set-up, and nodes
// found by name.
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/SRenderPass.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/engine/video/MaterialTestShaders.h"
#include "tools/objectsdemo/ObjectModels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace vantry;
using vantry::core::vector3df;

namespace {

// A renderer whose parameters are the ones the object animates or binds.
intrusive_ptr<video::CMaterialRenderer> ObjectRenderer(const char* name)
{
    static const struct { const char* name; unsigned valueType; } params[] = {
        {"FadeFactor", video::ESPVT_FLOAT}, {"TexFactorX", video::ESPVT_FLOAT}, {"TexFactorY", video::ESPVT_FLOAT},
        {"ScreenTexture", video::ESPVT_SAMPLER2D}, {"size", video::ESPVT_FLOAT2}, {"tint", video::ESPVT_FLOAT4},
        {"EnvMap", video::ESPVT_SAMPLER2D},
    };
    std::vector<video::SShaderParameterDef> defs;
    u32 offset = 0;
    for (const auto& p : params) {
        video::SShaderParameterDef d;
        d.Name = p.name;
        d.Type = u16(std::strcmp(p.name, "tint") == 0 ? video::ESPT_DIFFUSE_COLOR : video::ESPT_CONSTANT);
        d.ValueType = u8(p.valueType);
        d.ArraySize = 1;
        d.Offset = offset;
        offset += video::detail::SShaderParameterTypeInspection::ValueTypeSize[p.valueType];
        defs.push_back(d);
    }
    intrusive_ptr<video::IShader> shader(new test::CMaterialTestShader(1, "shader", nullptr, {}));
    video::SRenderPass pass;
    pass.Shader = shader;
    video::detail::material_renderer_manager::STechniqueList list;
    list.Entries[0].Name = "main";
    list.Entries[0].PassCount = 1;
    list.Entries[0].Passes = &pass;
    list.Count = 1;
    std::vector<const video::SShaderParameterDef*> pointers;
    for (const video::SShaderParameterDef& d : defs)
        pointers.push_back(&d);
    return video::CMaterialRenderer::allocate(nullptr, 0, name, list, u16(pointers.size()), pointers.data(), offset, 0,
                                              nullptr);
}

intrusive_ptr<video::ITexture> EnvMap(const intrusive_ptr<video::CMaterial>& m)
{
    intrusive_ptr<video::ITexture> t;
    m->getParameter(m->getMaterialRenderer()->getParameterID("EnvMap", 0), 0u, t);
    return t;
}

float Param(const intrusive_ptr<video::CMaterial>& m, const char* name)
{
    float v = -1.0f;
    m->getParameter(m->getMaterialRenderer()->getParameterID(name, 0), 0u, v);
    return v;
}

struct ObjectMaterials : ::testing::Test
{
    ObjectMaterials()
    {
        renderer = ObjectRenderer("object");
        shared = video::CMaterial::allocate(renderer, "shared", 0);
        plain = video::CMaterial::allocate(renderer, "plain", 0);
    }

    // A mesh node of one triangle with the material, named, below `parent`.
    scene::CMeshSceneNode* MeshNode(scene::ISceneNode* parent, const char* name,
                                    const intrusive_ptr<video::CMaterial>& material, const vector3df& at)
    {
        intrusive_ptr<scene::CMesh> mesh = adopt(new scene::CMesh());
        mesh->addMeshBuffer(test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
                            material, nullptr);
        auto* node = new scene::CMeshSceneNode(mesh, -1, at, core::quaternion(), vector3df(1, 1, 1));
        node->setName(name);
        parent->addChild(node);
        node->drop();
        return node;
    }

    // root > a (shared), b (shared) > c (plain); the object holds the root.
    void Build(CGameObject& o, bool scroll, bool fadeIn, bool fadeOut, bool rtt = false)
    {
        auto* root = new scene::CEmptySceneNode(-1);
        a = MeshNode(root, "a", shared, vector3df(0, 100, 0));
        b = MeshNode(root, "b", shared, vector3df(0, 500, 0));
        c = MeshNode(b, "c", plain, vector3df(0, 0, 0));
        o.InitSceneNode(root, scroll, fadeIn, fadeOut, rtt);
        root->updateAbsolutePosition(true);
    }

    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<video::CMaterialRenderer> renderer;
    intrusive_ptr<video::CMaterial> shared, plain;
    CLevel level;
    scene::CMeshSceneNode* a = nullptr;
    scene::CMeshSceneNode* b = nullptr;
    scene::CMeshSceneNode* c = nullptr;
};

} // namespace

TEST_F(ObjectMaterials, FadingFlagsAndASharedMaterialClonedForTheSecondNode)
{
    struct SCase { bool fadeIn, fadeOut; int flags; };
    static const SCase cases[] = {{true, true, 1 | 2}, {false, true, 1 | 4}, {true, false, 1 | 2}};
    for (const SCase& k : cases) {
        CGameObject o(9);
        Build(o, true, k.fadeIn, k.fadeOut);
        EXPECT_EQ(k.flags, o.m_materialFlags) << k.fadeIn << k.fadeOut;
        // b shares a's material: it fades by its own distance through a clone.
        EXPECT_EQ(shared, a->getMesh()->getMaterial(0));
        EXPECT_NE(shared, b->getMesh()->getMaterial(0));
        EXPECT_EQ(renderer, b->getMesh()->getMaterial(0)->getMaterialRenderer());
    }
}

TEST_F(ObjectMaterials, SetsSwitchWholeObjectsAndSpareIgnoredSubtrees)
{
    CGameObject o(9);
    Build(o, false, false, false);
    intrusive_ptr<video::CMaterial> red = video::CMaterial::allocate(renderer, "red", 0);
    EXPECT_EQ(-1, o.AddMaterialToAllNodes(nullptr, {}));
    EXPECT_EQ(1, o.AddMaterialToAllNodes(red.get(), {"B"}));  // b and c spared (any case)
    o.SwitchMaterials(1, true);
    EXPECT_EQ(red, a->getMesh()->getMaterial(0));
    EXPECT_EQ(shared, b->getMesh()->getMaterial(0));
    EXPECT_EQ(plain, c->getMesh()->getMaterial(0));
    EXPECT_EQ(10000, a->getRenderingLayer());

    // Parameters of one set reach that set's materials only.
    o.SetMaterialsParamf(1, "TexFactorX", 0.25f);
    o.SetMaterialsParamf(0, "TexFactorX", 0.75f);
    o.SetMaterialsParamf(7, "TexFactorX", 0.5f);  // no such set
    o.SetMaterialsParamf(1, nullptr, 0.5f);
    EXPECT_EQ(0.25f, Param(red, "TexFactorX"));
    EXPECT_EQ(0.75f, Param(shared, "TexFactorX"));
    EXPECT_EQ(0.0f, Param(plain, "TexFactorX"));
    o.SetMaterialsParam4f(1, video::ESPT_DIFFUSE_COLOR, core::vector4df(1, 2, 3, 4));
    core::vector4df tint(0, 0, 0, 0);
    red->getParameter(renderer->getParameterID("tint", 0), 0u, tint);
    EXPECT_EQ(core::vector4df(1, 2, 3, 4), tint);

    o.SwitchMaterials(0, false);
    EXPECT_EQ(shared, a->getMesh()->getMaterial(0));
    EXPECT_EQ(0, a->getRenderingLayer());
    o.ClearMaterialsFromNodes();
    EXPECT_EQ(1, o.AddMaterialToAllNodes(red.get(), {}));  // collected again
}

TEST_F(ObjectMaterials, RenderToTextureBindsTheLevelsTargetAndRaisesTheNodes)
{
    CGameObject without(9);
    Build(without, false, false, false, true);
    EXPECT_EQ(8, without.m_materialFlags);
    EXPECT_EQ(0, a->getRenderingLayer());  // the level has no render target

    video::STextureDesc desc;
    desc.PixelFormat = video::EPF_R8G8B8A8;
    desc.Width = desc.Height = 64;
    intrusive_ptr<video::ITexture> target = driver->createTexture("levelRTT", desc);
    ASSERT_TRUE(target);
    level.SetRenderTarget(target, 320.0f, 200.0f);
    CGameObject with(10);
    Build(with, false, false, false, true);
    EXPECT_EQ(10000, a->getRenderingLayer());
    EXPECT_EQ(10000, c->getRenderingLayer());
    intrusive_ptr<video::ITexture> bound;
    plain->getParameter(renderer->getParameterID("ScreenTexture", 0), 0u, bound);
    EXPECT_EQ(target, bound);
    core::vector2df size(0, 0);
    plain->getParameter(renderer->getParameterID("size", 0), 0u, size);
    EXPECT_EQ(core::vector2df(640.0f, 400.0f), size);
}

TEST_F(ObjectMaterials, IgnoredNodesByName)
{
    CGameObject o(9);
    Build(o, false, false, false);
    o.SetIgnoredNodes({"c", "nothing", "A"});
    ASSERT_EQ(2u, o.GetIgnoredNodes().size());
    EXPECT_EQ(c, o.GetIgnoredNodes()[0]);
    EXPECT_EQ(a, o.GetIgnoredNodes()[1]);
    o.ShowIgnoredNodes(false);
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
}

// The level's environment texture reaches every "EnvMap" material of an object when it is
// initialised, once: the value it replaced is kept, and a second Init leaves the materials alone.
TEST_F(ObjectMaterials, TheLevelsEnvironmentTextureReplacesEnvMapsOnce)
{
    intrusive_ptr<scene::CSceneManager> scene(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr),
                                              false);
    level.SetSceneManager(scene.get());
    video::CTextureManager& textures = *driver->getTextureManager();
    intrusive_ptr<video::ITexture> env = textures.addTexture(core::dimension2d<int>(8, 8), "env/chrome.tga",
                                                             video::EPF_R8G8B8A8, true);
    intrusive_ptr<video::ITexture> old = textures.addTexture(core::dimension2d<int>(8, 8), "old.tga",
                                                             video::EPF_R8G8B8A8, true);
    intrusive_ptr<video::ITexture> other = textures.addTexture(core::dimension2d<int>(8, 8), "other.tga",
                                                               video::EPF_R8G8B8A8, true);
    ASSERT_TRUE(env && old && other);
    shared->setParameterCvt(renderer->getParameterID("EnvMap", 0), 0u, old);
    level.m_rimTextureName = "env/chrome.tga";

    CGameObject o(9);
    Build(o, false, false, false);
    o.Init(nullptr);
    EXPECT_EQ(env, o.m_rimTexture);
    EXPECT_EQ(old, o.m_replacedEnvMap);
    for (scene::CMeshSceneNode* n : {a, b, c})
        EXPECT_EQ(env, EnvMap(n->getMesh()->getMaterial(0))) << n->getName();

    // Initialised again (a pooled object handed out anew): the materials keep what they hold.
    plain->setParameterCvt(renderer->getParameterID("EnvMap", 0), 0u, other);
    o.Init(nullptr);
    EXPECT_EQ(other, EnvMap(plain));
    EXPECT_EQ(old, o.m_replacedEnvMap);

    // No texture named, a name outside the data folder, a file that cannot be loaded, no node:
    // the materials keep their own texture and nothing is loaded.
    struct SCase { const char* name; bool node; };
    static const SCase cases[] = {
        {"", true}, {"../env/chrome.tga", true}, {"/tmp/chrome.tga", true}, {"missing.tga", true},
        {"env/chrome.tga", false},
    };
    for (const SCase& k : cases) {
        shared->setParameterCvt(renderer->getParameterID("EnvMap", 0), 0u, old);
        level.m_rimTextureName = k.name;
        CGameObject p(10);
        if (k.node)
            Build(p, false, false, false);
        p.Init(nullptr);
        EXPECT_EQ(old, EnvMap(shared)) << k.name << k.node;
        EXPECT_FALSE(p.m_replacedEnvMap) << k.name << k.node;
        EXPECT_FALSE(p.m_rimTexture) << k.name << k.node;
    }
    level.SetSceneManager(nullptr);
}

// A skin's texture reaches every material below the node that has the skin's parameter, and
// each changed node hears of it; a name outside the data folder or of a texture that cannot be
// had changes nothing.
TEST_F(ObjectMaterials, ASkinsTextureReachesEveryMaterialWithItsParameter)
{
    intrusive_ptr<scene::CSceneManager> scene(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr),
                                              false);
    level.SetSceneManager(scene.get());
    video::CTextureManager& textures = *driver->getTextureManager();
    intrusive_ptr<video::ITexture> skin = textures.addTexture(core::dimension2d<int>(8, 8), "skins/red.tga",
                                                              video::EPF_R8G8B8A8, true);
    intrusive_ptr<video::ITexture> old = textures.addTexture(core::dimension2d<int>(8, 8), "old.tga",
                                                             video::EPF_R8G8B8A8, true);
    ASSERT_TRUE(skin && old);
    CGameObject o(9);
    Build(o, false, false, false);
    struct SCase { const char* texture; const char* parameter; bool changes; };
    static const SCase cases[] = {
        {"skins/red.tga", "EnvMap", true},   {"skins/red.tga", "NoSuchParameter", false},
        {"../skins/red.tga", "EnvMap", false}, {"missing.tga", "EnvMap", false},
    };
    for (const SCase& k : cases) {
        for (const intrusive_ptr<video::CMaterial>& m : {shared, plain})
            m->setParameterCvt(renderer->getParameterID("EnvMap", 0), 0u, old);
        o.ChangeTextureSkin(o.GetSceneNode(), k.parameter, k.texture);
        for (scene::CMeshSceneNode* n : {a, b, c})
            EXPECT_EQ(k.changes ? skin : old, EnvMap(n->getMesh()->getMaterial(0))) << k.texture << " " << n->getName();
    }
    level.SetSceneManager(nullptr);
}

// A material set built from a material of a model file: the material the file names joins as
// a new set; names that are empty, outside the data folder, of a missing file or of a material
// the file lacks add no set.
class ObjectMaterialFiles : public ov::test::CModelFolderTest
{
protected:
    ObjectMaterialFiles() : CModelFolderTest("objectmaterials") {}
};

TEST_F(ObjectMaterialFiles, SetsFromAModelFilesMaterial)
{
    std::string error;
    ASSERT_TRUE(objectsdemo::WriteObjectModels(error)) << error;
    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<scene::CSceneManager> scene(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr),
                                              false);
    CLevel level;
    intrusive_ptr<video::CMaterial> own = video::CMaterial::allocate(ObjectRenderer("own"), "own", 0);
    CGameObject o(9);
    intrusive_ptr<scene::CMesh> mesh = adopt(new scene::CMesh());
    mesh->addMeshBuffer(test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}), own,
                        nullptr);
    o.InitSceneNode(new scene::CMeshSceneNode(mesh, -1, vector3df(0, 0, 0), core::quaternion(), vector3df(1, 1, 1)),
                    false, false, false, false);

    struct SCase { const char* file; const char* name; };
    static const SCase refused[] = {
        {"crate.bdae", "matHurt"},  // no level driver yet
        {"", "matHurt"}, {"crate.bdae", ""}, {nullptr, "matHurt"}, {"crate.bdae", nullptr},
        {"../crate.bdae", "matHurt"}, {"/tmp/crate.bdae", "matHurt"},
        {"missing.bdae", "matHurt"}, {"crate.bdae", "matMissing"},
    };
    for (const SCase& k : refused) {
        EXPECT_EQ(-1, o.AddMaterialToAllNodes(k.file, k.name, {})) << (k.file ? k.file : "null") << " "
                                                                    << (k.name ? k.name : "null");
        level.SetSceneManager(scene.get());
    }
    EXPECT_EQ(0, o.GetMaterialSetCount());

    ASSERT_EQ(1, o.AddMaterialToAllNodes("crate.bdae", "matHurt", {}));
    o.SwitchMaterials(1, false);
    ASSERT_TRUE(mesh->getMaterial(0));
    EXPECT_STREQ("matHurt", mesh->getMaterial(0)->getName().c_str());
    EXPECT_EQ(2, o.AddMaterialToAllNodes("crate.bdae", "matCrate", {}));
    o.SwitchMaterials(0, false);
    EXPECT_EQ(own, mesh->getMaterial(0));
    level.SetSceneManager(nullptr);
}
