// The game's walks over model node trees, the fast update of one node's transform (chains of
// any depth), and the game's model-file and resource factories.
#include "engine/collada/ColladaNodeTypes.h"
#include "engine/core/IDevice.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CTextureManager.h"
#include "game/app/AppGlobals.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/app/CCustomResFactory.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/support/RecordingDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vantry::core::vector3df;
using vantry::scene::ISceneNode;

namespace {

// A node of a given type code and name.
class CTypedNode : public vantry::scene::CEmptySceneNode
{
public:
    CTypedNode(vantry::scene::E_SCENE_NODE_TYPE type, const char* name) : CEmptySceneNode(-1), m_type(type)
    {
        setName(name);
    }
    // The lookups have just this code and the name to tell the nodes apart, so a tree of these
    // stands in for a loaded model.
    vantry::scene::E_SCENE_NODE_TYPE getType() const override { return m_type; }

private:
    vantry::scene::E_SCENE_NODE_TYPE m_type;
};

// Makes a node and hands it to the parent: the parent holds its own reference after addChild, so
// the creator's is dropped at once. The returned pointer is borrowed and lives as long as the
// parent keeps the child.
ISceneNode* Add(ISceneNode* parent, vantry::scene::E_SCENE_NODE_TYPE type, const char* name)
{
    auto* n = new CTypedNode(type, name);
    parent->addChild(n);
    n->drop();
    return n;
}

// root (node) > a (mesh), cam1 (camera "far"), b (node) > c (skin), d (modular skin), cam2
// (camera "near"), e (mesh "a" again, later in the walk).
struct STree
{
    STree()
    {
        using namespace vantry::collada;
        // The order of these calls is the order of the children, which the "first in walk order"
        // checks rely on. The name "a" is used twice on purpose, once directly under the root and
        // once under b.
        a = Add(root, ESNT_DAE_MESH, "a");
        cam1 = Add(root, ESNT_DAE_CAMERA, "far");
        b = Add(root, ESNT_DAE_NODE, "b");
        c = Add(b, ESNT_DAE_SKIN, "c");
        d = Add(b, ESNT_DAE_MODULAR_SKIN, "d");
        cam2 = Add(b, ESNT_DAE_CAMERA, "near");
        e = Add(b, ESNT_DAE_MESH, "a");
    }
    // The root is the one node this struct owns a reference to; dropping it releases the whole
    // tree, and the other pointers are dead afterwards.
    ~STree() { root->drop(); }
    // Initialised before the constructor's body runs, although it is declared after it, so the
    // body can already add children to it.
    ISceneNode* root = new CTypedNode(vantry::collada::ESNT_DAE_NODE, "root");
    ISceneNode *a, *cam1, *b, *c, *d, *cam2, *e;
};

} // namespace

TEST(SceneWalks, LayersCullingAndLookups)
{
    STree t;
    // The layer goes to meshes, skins and modular skins. The walk passes through plain nodes
    // without marking them: b stays at 0 while its children c, d and e get 7.
    SetRenderingLayer(t.root, 7);
    for (ISceneNode* n : {t.a, t.c, t.d, t.e})
        EXPECT_EQ(7, n->getRenderingLayer()) << n->getName();
    for (ISceneNode* n : {t.root, t.b, t.cam1})
        EXPECT_EQ(0, n->getRenderingLayer()) << n->getName();
    // Starts at b, so c below it changes while a, its sibling under the root, keeps its culling.
    SetColladaNodeCulling(vantry::scene::EAC_FRUSTUM_BOX, t.b);
    EXPECT_EQ(vantry::scene::EAC_FRUSTUM_BOX, t.c->getAutomaticCulling());
    EXPECT_NE(vantry::scene::EAC_FRUSTUM_BOX, t.a->getAutomaticCulling());
    // A null start node must be accepted; the check is that the call returns.
    SetColladaNodeCulling(vantry::scene::EAC_OFF, nullptr);

    EXPECT_EQ(t.a, GetColladaNodeFromVisualScene("a", t.root));  // the first in walk order
    // Starting from b leaves the first "a" outside the subtree, so the same name now gives e.
    EXPECT_EQ(t.e, GetColladaNodeFromVisualScene("a", t.b));
    EXPECT_EQ(nullptr, GetColladaNodeFromVisualScene("A", t.root));  // exact comparison
    EXPECT_EQ(nullptr, GetColladaNodeFromVisualScene(nullptr, t.root));
    EXPECT_EQ(t.cam2, GetColladaCameraFromVisualScene(t.root, "near"));
    // A null name means any camera, and the first in the walk is "far".
    EXPECT_EQ(t.cam1, GetColladaCameraFromVisualScene(t.root, nullptr));
    // "b" is in the tree but is a plain node: the type has to match as well as the name.
    EXPECT_EQ(nullptr, GetColladaCameraFromVisualScene(t.root, "b"));
    EXPECT_EQ(t.a, GetColladaMeshFromVisualScene(t.root));
    EXPECT_EQ(t.e, GetColladaMeshFromVisualScene(t.b));
    // c is a skin without children, and a skin does not count as a mesh here.
    EXPECT_EQ(nullptr, GetColladaMeshFromVisualScene(t.c));
    EXPECT_EQ(nullptr, GetColladaMeshFromVisualScene(nullptr));
}

TEST(SceneWalks, FastNodeUpdateTouchesOnlyTheChainOfAnyDepth)
{
    // 200 levels, each one unit further along x: far past the 31 levels a fixed chain holds.
    auto* root = new vantry::scene::CEmptySceneNode(-1);
    ISceneNode* leaf = root;
    for (int i = 0; i < 200; ++i) {
        auto* n = new vantry::scene::CEmptySceneNode(-1);
        n->setPosition(vector3df(1, 0, 0));
        leaf->addChild(n);
        n->drop();
        // The new node becomes the parent of the next, so the offsets add up: after 200 rounds the
        // leaf stands at x = 200.
        leaf = n;
    }
    auto* aside = new vantry::scene::CEmptySceneNode(-1);
    aside->setPosition(vector3df(0, 5, 0));
    root->addChild(aside);
    aside->drop();
    // Gets the leaf alone, so the ancestors must be reached through the parents. Each absolute
    // position builds on its parent's, so a level left out would make the x below smaller than
    // 200.
    FastNodeUpdate(leaf);
    EXPECT_EQ(vector3df(200, 0, 0), leaf->getAbsolutePosition());
    // Its relative position is (0, 5, 0), so a walk over all of the root's children would have
    // given y = 5 here.
    EXPECT_EQ(vector3df(0, 0, 0), aside->getAbsolutePosition());  // not on the chain
    // The walks keep their own stack too.
    EXPECT_EQ(nullptr, GetColladaMeshFromVisualScene(root));
    // Releases the whole chain, the leaf and the aside node included, so it comes after the last
    // check on them.
    root->drop();
}

TEST(SceneWalks, DebugLinesWithoutADriverDrawNothing)
{
    const vector3df line[2] = {vector3df(0, 0, 0), vector3df(1, 1, 1)};
    DebugRenderLines(nullptr, line, 1, vantry::video::SColor(255, 0, 0, 255), true);
    DebugRenderLine(vantry::core::line3df(line[0], line[1]), vantry::video::SColor(255, 0, 0, 255), true);  // no level
    DebugRenderTriangle(vantry::core::triangle3df(), vantry::video::SColor(255, 0, 0, 255));
}

// Each pair of points is one line in world space; a line drawn without depth test gives the
// driver its depth test back afterwards.
TEST(SceneWalks, DebugLinesDrawEachPairAndRestoreTheDepthTest)
{
    // The null driver keeps no depth state: this one does, and records what the lines see.
    struct CDepthDriver : vantry::test::CRecordingDriver
    {
        bool Depth = true;
        // One entry for each draw, at the same index as the base class's Draws.
        std::vector<bool> DepthAtDraw;
        bool getDepthTestEnable() const override { return Depth; }
        void setDepthTestEnable(bool on) override { Depth = on; }
        void drawImpl(const vantry::intrusive_ptr<const vantry::video::CVertexStreams>& streams,
                      const vantry::video::CPrimitiveStream& primitives,
                      vantry::video::CDriverBinding** binding) override
        {
            // Noted during the draw, because the depth test is already back on by the time the
            // test can look at the driver.
            DepthAtDraw.push_back(Depth);
            CRecordingDriver::drawImpl(streams, primitives, binding);
        }
    };
    vantry::init();
    CDepthDriver driver;
    const vector3df points[4] = {vector3df(0, 0, 0), vector3df(1, 2, 3), vector3df(-1, 0, 4),
                                 vector3df(5, 5, 5)};
    // The count is in lines, not points: 2 lines use all 4 points.
    DebugRenderLines(&driver, points, 2, vantry::video::SColor(255, 0, 0, 255), false);
    ASSERT_EQ(2u, driver.Draws.size());
    for (size_t i = 0; i < 2; ++i) {
        const auto& d = driver.Draws[i];
        ASSERT_GE(d.Positions.size(), 2u);
        // Line i uses points 2i and 2i + 1, so the second draw must hold (-1, 0, 4) and (5, 5, 5).
        EXPECT_EQ(points[2 * i], d.Positions[0]);
        EXPECT_EQ(points[2 * i + 1], d.Positions[1]);
        // The points are already in world space, so a world transform left over from another draw
        // would move them.
        EXPECT_TRUE(d.WorldIdentity);
        EXPECT_FALSE(driver.DepthAtDraw[i]);
    }
    EXPECT_TRUE(driver.getDepthTestEnable());
    DebugRenderLines(&driver, points, 1, vantry::video::SColor(255, 0, 0, 255), true);
    ASSERT_EQ(3u, driver.Draws.size());
    EXPECT_TRUE(driver.DepthAtDraw[2]);
    // A count of zero draws nothing, so the total stays at 2 + 1 = 3.
    DebugRenderLines(&driver, points, 0, vantry::video::SColor(255, 0, 0, 255), false);
    EXPECT_EQ(3u, driver.Draws.size());
}

TEST(GameFactories, BufferConfigurationFollowsTheStaticFlag)
{
    // This is the program's shared factory, not a copy, so the flag set here outlives the test
    // unless it is put back.
    CCustomColladaFactory& factory = g_customColladaFactory;
    EXPECT_EQ(CCustomColladaFactory::GetInstance(), &factory);
    vantry::collada::CColladaDatabase none;
    vantry::collada::CColladaFactory base;
    factory.m_staticBuffers = true;
    for (auto config : {factory.getVertexBufferConfig(none, nullptr), factory.getIndexBufferConfig(none, nullptr)}) {
        EXPECT_EQ(0u, config.usage);
        EXPECT_TRUE(config.upload);
        EXPECT_FALSE(config.releaseClientCopy);
    }
    EXPECT_TRUE(factory.isSharingMeshBuffers(none, nullptr));
    factory.m_staticBuffers = false;
    // With the flag off the vertex and the index buffers both get the usage that the engine's base
    // factory gives.
    for (auto config : {factory.getVertexBufferConfig(none, nullptr), factory.getIndexBufferConfig(none, nullptr)}) {
        EXPECT_EQ(base.getVertexBufferConfig(none, nullptr).usage, config.usage);
        EXPECT_EQ(4u, config.usage);
        EXPECT_FALSE(config.upload);
    }
    EXPECT_FALSE(factory.isSharingMeshBuffers(none, nullptr));
    // Leaves the shared factory with static buffers on for whatever runs next in this process.
    factory.m_staticBuffers = true;
}

TEST(GameFactories, TexturesByTheirOwnNameAndModelTextureFilters)
{
    std::string key;
    CCustomResFactory::GetHashName("hud/icon.pvr", key);
    // The key is the name as given, with its folder and extension kept.
    EXPECT_EQ("hud/icon.pvr", key);

    vantry::intrusive_ptr<vantry::video::CNullDriver> driver = vantry::test::makeNullDriver();
    vantry::video::CTextureManager* textures = driver->getTextureManager();
    ASSERT_NE(nullptr, textures);
    vantry::video::STextureDesc desc;
    desc.PixelFormat = vantry::video::EPF_R8G8B8A8;
    desc.Width = desc.Height = 64;
    vantry::intrusive_ptr<vantry::video::ITexture> icon = textures->addTexture("hud/icon.pvr", desc, false);
    ASSERT_TRUE(icon);
    // The texture was added to the manager under this name, so the lookup must give that same
    // object; asking again must not make a second one.
    EXPECT_EQ(icon, CCustomResFactory::getTexture(textures, "hud/icon.pvr"));
    EXPECT_EQ(icon, CCustomResFactory::getTexture(textures, "hud/icon.pvr"));
    // Without a manager the result is an empty pointer.
    EXPECT_FALSE(CCustomResFactory::getTexture(nullptr, "hud/icon.pvr"));

    struct SCase { bool mipmaps; vantry::video::E_TEXTURE_FILTER_TYPE min; float bias; };
    // Without mipmaps the minifying filter is plain linear with no bias; with them it is trilinear
    // with a bias of -1, which favours the sharper levels.
    static const SCase cases[] = {{false, vantry::video::ETFT_LINEAR, 0.0f},
                                  {true, vantry::video::ETFT_LINEAR_MIPMAP_LINEAR, -1.0f}};
    for (const SCase& c : cases) {
        desc.HasMipmaps = c.mipmaps;
        vantry::intrusive_ptr<vantry::video::ITexture> t =
            textures->addTexture(c.mipmaps ? "model/mip.tga" : "model/flat.tga", desc, false);
        ASSERT_TRUE(t);
        // Makes sure that the description really gave the case its mipmaps, or their absence,
        // before the filters are judged.
        EXPECT_EQ(c.mipmaps, t->getMipmapLevelCount() >= 2);
        // Both filters start at a value that neither case expects, so the checks below cannot pass
        // on a default.
        t->setMagFilter(vantry::video::ETFT_NEAREST);
        t->setMinFilter(vantry::video::ETFT_NEAREST);
        CCustomResFactory::SetModelTextureFilters(*t);
        EXPECT_EQ(vantry::video::ETFT_LINEAR, t->getMagFilter()) << c.mipmaps;
        EXPECT_EQ(c.min, t->getMinFilter()) << c.mipmaps;
        EXPECT_EQ(c.bias, t->getLODBias()) << c.mipmaps;
    }
}

// A texture asked for by name while no level stands (the skin screen's character in the menus)
// comes from the program's video driver; a level's driver serves while a level stands.
TEST(GameFactories, TexturesByNameComeFromTheProgramsDriverOutsideALevel)
{
    // A standing level would supply its own driver and the lookup would not reach the device made
    // below.
    ASSERT_EQ(nullptr, CLevel::GetLevel());
    // The global is replaced for this test and must be put back, or later code would use a device
    // that has been dropped.
    vantry::IDevice* saved = g_device;
    g_device = vantry::createDevice(vantry::video::EDT_NULL, vantry::core::dimension2d<int>(1024, 600), 16, false,
                                    false, false, nullptr);
    ASSERT_NE(nullptr, g_device);
    vantry::video::CTextureManager* textures = g_device->getVideoDriver()->getTextureManager();
    ASSERT_NE(nullptr, textures);
    const vantry::intrusive_ptr<vantry::video::ITexture> skin =
        textures->addTexture(vantry::core::dimension2d<int>(8, 8), "skins/red.tga", vantry::video::EPF_R8G8B8A8, true);
    ASSERT_TRUE(skin);
    // The texture was added straight to this device's manager, so getting the same object shows
    // which driver was asked.
    EXPECT_EQ(skin, g_customResFactory.getTexture("skins/red.tga"));
    g_device->drop();
    g_device = saved;
    // Relies on the saved device being null, as it is when nothing else in the process has made
    // one.
    EXPECT_FALSE(g_customResFactory.getTexture("skins/red.tga")) << "no device, no level: nothing";
}
