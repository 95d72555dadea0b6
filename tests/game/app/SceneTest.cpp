// The game's walks over model node trees, the fast update of one node's transform (chains of
// any depth), and the game's model-file and resource factories.
#include "engine/collada/ColladaNodeTypes.h"
#include "engine/core/IDevice.h"
#include "engine/io/CFileSystem.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CTextureManager.h"
#include "game/app/AppGlobals.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/app/CCustomResFactory.h"
#include "game/app/CScNodesPool.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/render/CColladaLODSceneNode.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/support/RecordingDriver.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/modelfile/lib/SampleScenes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

using vantry::core::CMatrix4;
using vantry::core::vector3d;
using vantry::core::vector3df;
using vantry::scene::ISceneNode;

namespace {

// A node of a given type code and name.
class CTypedNode : public vantry::scene::CEmptySceneNode
{
public:
    // The walks under test pick nodes by getType() and by name, so a node that carries just these
    // two can stand in for a mesh, skin or camera without any model data.
    CTypedNode(vantry::scene::E_SCENE_NODE_TYPE type, const char* name) : CEmptySceneNode(-1), m_type(type)
    {
        setName(name);
    }
    vantry::scene::E_SCENE_NODE_TYPE getType() const override { return m_type; }

private:
    vantry::scene::E_SCENE_NODE_TYPE m_type;
};

// Attaches a new node and gives up the creation reference, so the parent is the sole owner. The
// returned pointer is borrowed and stays valid only while the tree stands.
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
    // The root's member initializer has already run when this body starts, so there is a parent to
    // attach to. The order of the calls is the walk order the lookups below depend on.
    STree()
    {
        using namespace vantry::collada;
        a = Add(root, ESNT_DAE_MESH, "a");
        cam1 = Add(root, ESNT_DAE_CAMERA, "far");
        b = Add(root, ESNT_DAE_NODE, "b");
        c = Add(b, ESNT_DAE_SKIN, "c");
        d = Add(b, ESNT_DAE_MODULAR_SKIN, "d");
        cam2 = Add(b, ESNT_DAE_CAMERA, "near");
        e = Add(b, ESNT_DAE_MESH, "a");
    }
    // The children are held by their parents alone, so dropping the root releases the whole tree
    // and every pointer kept in this struct.
    ~STree() { root->drop(); }
    ISceneNode* root = new CTypedNode(vantry::collada::ESNT_DAE_NODE, "root");
    ISceneNode *a, *cam1, *b, *c, *d, *cam2, *e;
};

} // namespace

TEST(SceneWalks, LayersCullingAndLookups)
{
    STree t;
    // The walk sets the layer on meshes, skins and modular skins at any level. It passes through b
    // to reach c, d and e, yet b itself, the root and the camera stay on layer 0.
    SetRenderingLayer(t.root, 7);
    for (ISceneNode* n : {t.a, t.c, t.d, t.e})
        EXPECT_EQ(7, n->getRenderingLayer()) << n->getName();
    for (ISceneNode* n : {t.root, t.b, t.cam1})
        EXPECT_EQ(0, n->getRenderingLayer()) << n->getName();
    // Starting at b leaves its sibling a outside the walk, which shows that the change stays
    // within the given subtree.
    SetColladaNodeCulling(vantry::scene::EAC_FRUSTUM_BOX, t.b);
    EXPECT_EQ(vantry::scene::EAC_FRUSTUM_BOX, t.c->getAutomaticCulling());
    EXPECT_NE(vantry::scene::EAC_FRUSTUM_BOX, t.a->getAutomaticCulling());
    // A null root is allowed; the call only has to return.
    SetColladaNodeCulling(vantry::scene::EAC_OFF, nullptr);

    EXPECT_EQ(t.a, GetColladaNodeFromVisualScene("a", t.root));  // the first in walk order
    // Two nodes are named "a". A search from b cannot see the first one, so it finds e.
    EXPECT_EQ(t.e, GetColladaNodeFromVisualScene("a", t.b));
    EXPECT_EQ(nullptr, GetColladaNodeFromVisualScene("A", t.root));  // exact comparison
    EXPECT_EQ(nullptr, GetColladaNodeFromVisualScene(nullptr, t.root));
    EXPECT_EQ(t.cam2, GetColladaCameraFromVisualScene(t.root, "near"));
    // Without a name the first camera in walk order is taken: "far" hangs on the root ahead of b's
    // "near".
    EXPECT_EQ(t.cam1, GetColladaCameraFromVisualScene(t.root, nullptr));
    // The name "b" exists but belongs to a plain node; a camera lookup needs both the type and the
    // name to match.
    EXPECT_EQ(nullptr, GetColladaCameraFromVisualScene(t.root, "b"));
    EXPECT_EQ(t.a, GetColladaMeshFromVisualScene(t.root));
    EXPECT_EQ(t.e, GetColladaMeshFromVisualScene(t.b));
    // A skin does not count as a mesh, and c has no children to search.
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
        leaf = n;
    }
    // This sibling of the chain has a position but no update of its own. Its absolute position
    // must still read (0, 0, 0) after the call; an update of the whole tree would have made it (0,
    // 5, 0).
    auto* aside = new vantry::scene::CEmptySceneNode(-1);
    aside->setPosition(vector3df(0, 5, 0));
    root->addChild(aside);
    aside->drop();
    // The leaf's absolute position needs every ancestor's transform in turn: 200 nodes below the
    // root, each adding 1 on x, give (200, 0, 0).
    FastNodeUpdate(leaf);
    EXPECT_EQ(vector3df(200, 0, 0), leaf->getAbsolutePosition());
    EXPECT_EQ(vector3df(0, 0, 0), aside->getAbsolutePosition());  // not on the chain
    // The walks keep their own stack too.
    EXPECT_EQ(nullptr, GetColladaMeshFromVisualScene(root));
    root->drop();
}

TEST(SceneWalks, DebugLinesWithoutADriverDrawNothing)
{
    // Nothing is compared in this test: it passes when each call returns without a driver to draw
    // on.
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
        std::vector<bool> DepthAtDraw;
        // Getter and setter share one field, so the line code can read the old state, change it
        // and put it back as it would on a real driver.
        bool getDepthTestEnable() const override { return Depth; }
        void setDepthTestEnable(bool on) override { Depth = on; }
        void drawImpl(const vantry::intrusive_ptr<const vantry::video::CVertexStreams>& streams,
                      const vantry::video::CPrimitiveStream& primitives,
                      vantry::video::CDriverBinding** binding) override
        {
            // The state is noted at the moment of the draw, since by the time the call under test
            // returns it has already been restored.
            DepthAtDraw.push_back(Depth);
            CRecordingDriver::drawImpl(streams, primitives, binding);
        }
    };
    vantry::init();
    CDepthDriver driver;
    const vector3df points[4] = {vector3df(0, 0, 0), vector3df(1, 2, 3), vector3df(-1, 0, 4),
                                 vector3df(5, 5, 5)};
    // The count is in lines, not points: 2 lines use all four points. The last argument asks for
    // the depth test, off here.
    DebugRenderLines(&driver, points, 2, vantry::video::SColor(255, 0, 0, 255), false);
    ASSERT_EQ(2u, driver.Draws.size());
    // Each line is a draw of its own, and draw i takes points 2i and 2i + 1, so draw 1 joins
    // points 2 and 3. The world matrix must be identity, or the points would be moved away from
    // their world positions.
    for (size_t i = 0; i < 2; ++i) {
        const auto& d = driver.Draws[i];
        ASSERT_GE(d.Positions.size(), 2u);
        EXPECT_EQ(points[2 * i], d.Positions[0]);
        EXPECT_EQ(points[2 * i + 1], d.Positions[1]);
        EXPECT_TRUE(d.WorldIdentity);
        EXPECT_FALSE(driver.DepthAtDraw[i]);
    }
    EXPECT_TRUE(driver.getDepthTestEnable());
    // With the depth test asked for, the third draw must see it on.
    DebugRenderLines(&driver, points, 1, vantry::video::SColor(255, 0, 0, 255), true);
    ASSERT_EQ(3u, driver.Draws.size());
    EXPECT_TRUE(driver.DepthAtDraw[2]);
    // Zero lines make no draw call, so the count stays at 3.
    DebugRenderLines(&driver, points, 0, vantry::video::SColor(255, 0, 0, 255), false);
    EXPECT_EQ(3u, driver.Draws.size());
}

TEST(GameFactories, BufferConfigurationFollowsTheStaticFlag)
{
    // This is the one shared factory, so the flag changed below is seen by everything else in the
    // program that uses it.
    CCustomColladaFactory& factory = g_customColladaFactory;
    EXPECT_EQ(CCustomColladaFactory::GetInstance(), &factory);
    // An empty database and null buffers are enough, because the expected answers depend on the
    // flag alone.
    vantry::collada::CColladaDatabase none;
    vantry::collada::CColladaFactory base;
    factory.m_staticBuffers = true;
    // Vertex and index buffers must give the same answer, so both configurations go through the
    // same checks.
    for (auto config : {factory.getVertexBufferConfig(none, nullptr), factory.getIndexBufferConfig(none, nullptr)}) {
        EXPECT_EQ(0u, config.usage);
        EXPECT_TRUE(config.upload);
        EXPECT_FALSE(config.releaseClientCopy);
    }
    EXPECT_TRUE(factory.isSharingMeshBuffers(none, nullptr));
    factory.m_staticBuffers = false;
    for (auto config : {factory.getVertexBufferConfig(none, nullptr), factory.getIndexBufferConfig(none, nullptr)}) {
        // With the flag off, the usage is the same as the plain engine factory gives, checked
        // against a base instance as well as by its number.
        EXPECT_EQ(base.getVertexBufferConfig(none, nullptr).usage, config.usage);
        EXPECT_EQ(4u, config.usage);
        EXPECT_FALSE(config.upload);
    }
    EXPECT_FALSE(factory.isSharingMeshBuffers(none, nullptr));
    // Leaves the shared factory with static buffers on for the tests that run after this one.
    factory.m_staticBuffers = true;
}

TEST(GameFactories, TexturesByTheirOwnNameAndModelTextureFilters)
{
    std::string key;
    // The key is the name itself, unchanged, so a texture is found under exactly the name it was
    // added with.
    CCustomResFactory::GetHashName("hud/icon.pvr", key);
    EXPECT_EQ("hud/icon.pvr", key);

    vantry::intrusive_ptr<vantry::video::CNullDriver> driver = vantry::test::makeNullDriver();
    vantry::video::CTextureManager* textures = driver->getTextureManager();
    ASSERT_NE(nullptr, textures);
    vantry::video::STextureDesc desc;
    desc.PixelFormat = vantry::video::EPF_R8G8B8A8;
    desc.Width = desc.Height = 64;
    // Adding the texture under its name first lets the lookups below succeed without an image file
    // on disk.
    vantry::intrusive_ptr<vantry::video::ITexture> icon = textures->addTexture("hud/icon.pvr", desc, false);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon, CCustomResFactory::getTexture(textures, "hud/icon.pvr"));
    EXPECT_EQ(icon, CCustomResFactory::getTexture(textures, "hud/icon.pvr"));
    // A null texture manager gives a null texture instead of a crash.
    EXPECT_FALSE(CCustomResFactory::getTexture(nullptr, "hud/icon.pvr"));

    // The minification filter and the bias depend on the mipmaps: a flat texture gets plain linear
    // and bias 0, one with mipmaps gets trilinear and bias -1. Magnification is linear for both.
    struct SCase { bool mipmaps; vantry::video::E_TEXTURE_FILTER_TYPE min; float bias; };
    static const SCase cases[] = {{false, vantry::video::ETFT_LINEAR, 0.0f},
                                  {true, vantry::video::ETFT_LINEAR_MIPMAP_LINEAR, -1.0f}};
    for (const SCase& c : cases) {
        desc.HasMipmaps = c.mipmaps;
        vantry::intrusive_ptr<vantry::video::ITexture> t =
            textures->addTexture(c.mipmaps ? "model/mip.tga" : "model/flat.tga", desc, false);
        ASSERT_TRUE(t);
        // Makes sure the case is what it claims to be before the filters are judged by it.
        EXPECT_EQ(c.mipmaps, t->getMipmapLevelCount() >= 2);
        // Both filters start at nearest, so a linear result can only come from the call under
        // test.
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
    // A standing level would answer with its own driver, and the test would no longer show the
    // fallback to g_device.
    ASSERT_EQ(nullptr, CLevel::GetLevel());
    vantry::IDevice* saved = g_device;
    g_device = vantry::createDevice(vantry::video::EDT_NULL, vantry::core::dimension2d<int>(1024, 600), 16, false,
                                    false, false, nullptr);
    ASSERT_NE(nullptr, g_device);
    vantry::video::CTextureManager* textures = g_device->getVideoDriver()->getTextureManager();
    ASSERT_NE(nullptr, textures);
    // Registered only with the new device's texture manager, so finding it by name proves which
    // driver was asked.
    const vantry::intrusive_ptr<vantry::video::ITexture> skin =
        textures->addTexture(vantry::core::dimension2d<int>(8, 8), "skins/red.tga", vantry::video::EPF_R8G8B8A8, true);
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin, g_customResFactory.getTexture("skins/red.tga"));
    g_device->drop();
    // The old device goes back before the last check, which expects nothing and so relies on there
    // having been none. The skin object is still alive through its pointer here, but no driver is
    // left to look it up in.
    g_device = saved;
    EXPECT_FALSE(g_customResFactory.getTexture("skins/red.tga")) << "no device, no level: nothing";
}

// The pool of scene copies of one model file: copies are built five at a time through the
// game's model factory (detail-level roots), handed out visible and taken back hidden; a model
// file that gives nothing, or a name outside the data folder, gives no copy.
namespace mf = ov::modelfile;

namespace {

// Each test starts from an emptied "pool" folder with a newly written model, so nothing a former
// run left there can change the counts or the names that resolve.
struct SNodesPoolFixture : ::testing::Test
{
    void SetUp() override
    {
        char cwd[1024];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        // Kept as an absolute path, so TearDown can return to it whatever the current directory
        // is.
        previous = cwd;
        ASSERT_EQ(0, std::system("rm -rf pool && mkdir -p pool"));
        ASSERT_EQ(0, chdir("pool"));
        ASSERT_TRUE(mf::WriteBytes("room.bdae", mf::WriteModelFile(mf::RoomScene())));
        g_device = vantry::createDevice(vantry::video::EDT_NULL,
                                        vantry::core::dimension2d<int>(1024, 600), 16, false,
                                        false, false, nullptr);
        ASSERT_NE(nullptr, g_device);
    }
    void TearDown() override
    {
        if (g_device)
            g_device->drop();
        g_device = nullptr;
        vantry::intrusive_ptr<vantry::io::IFileSystem> clear(new vantry::io::CFileSystem());
        ASSERT_EQ(0, chdir(previous.c_str()));
    }
    std::string previous;
};

} // namespace

TEST_F(SNodesPoolFixture, CopiesAreBuiltFiveAtATimeAndHandedOutVisible)
{
    // Declared inside the test body, the pool is destroyed before the fixture drops the device.
    CScNodesPool pool("room.bdae");
    pool.Init(0);
    vantry::scene::ISceneNode* first = pool.GetElement();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(5u, pool.Capacity());
    // Capacity counts the copies built and Used those handed out, so a single request gives 5 and
    // 1.
    EXPECT_EQ(1u, pool.Used());
    EXPECT_NE(nullptr, dynamic_cast<CColladaRootLODSceneNode*>(first)) << "the game's factory";
    EXPECT_TRUE(first->isVisible());
    vantry::scene::ISceneNode* second = pool.GetElement();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second) << "each copy is a tree of its own";
    EXPECT_TRUE(pool.FreeElement(first));
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(second, pool.Slot(0));
    // The copy is no longer among the used ones, so a second return is refused and Used is not
    // lowered twice.
    EXPECT_FALSE(pool.FreeElement(first)) << "taken back once";
    // Clear takes back the copies still in use and hides them, as FreeElement does for one.
    pool.Clear();
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(0u, pool.Used());
    for (unsigned i = 0; i < 6; ++i)
        ASSERT_NE(nullptr, pool.GetElement()) << i;
    EXPECT_EQ(10u, pool.Capacity());
    // Six copies are out at this point; the shrink limits the used count to 3 along with the
    // capacity.
    pool.Resize(3);
    EXPECT_EQ(3u, pool.Capacity());
    EXPECT_EQ(3u, pool.Used());
}

TEST_F(SNodesPoolFixture, NamesThatGiveNoModelGiveNoCopy)
{
    // Puts a readable model outside the folder, so only the check on the name can explain why it
    // gives no copy.
    ASSERT_EQ(0, std::system("cp room.bdae ../outside.bdae"));
    for (const char* name : {"missing.bdae", "../outside.bdae", "/etc/hostname", ""}) {
        CScNodesPool pool(name);
        // These checks do not stop the test, so the outside copy is removed below even when one of
        // them fails.
        EXPECT_EQ(nullptr, pool.GetElement()) << name;
        EXPECT_EQ(0u, pool.Used()) << name;
    }
    std::remove("../outside.bdae");
}

typedef vector3d<float> V;

TEST(GameUtils, GeneratorStepsAndRanges)
{
    // From seed 0 one step leaves just the added constant, 1013904223. The value drawn is its
    // upper 16 bits: 1013904223 / 65536 is 15470, rounded down.
    g_nRandomSeed = 0;
    EXPECT_EQ(15470, getRand());
    EXPECT_EQ(1013904223u, g_nRandomSeed);

    // Steps counts how often a call advances the seed. It matters as much as the result, because
    // the seed is shared and one extra step changes every later draw.
    struct SCase
    {
        const char* what;
        int (*draw)();
        int expected; // -1: any value in range
        int steps;
    };
    // An empty or reversed range makes random return 0 and leaves the seed alone, while getRand
    // returns the low bound and still takes two steps. random(1) can only give 0 but does use up a
    // step.
    const SCase cases[] = {
        {"random(5, 5)", [] { return random(5, 5); }, 0, 0},
        {"random(6, 5)", [] { return random(6, 5); }, 0, 0},
        {"random(0)", [] { return random(0); }, 0, 0},
        {"random(-3)", [] { return random(-3); }, 0, 0},
        {"getRand(3, 3)", [] { return getRand(3, 3); }, 3, 2},
        {"getRand(9, 2)", [] { return getRand(9, 2); }, 9, 2}, // high below low: no division
        {"random(1)", [] { return random(1); }, 0, 1},
    };
    for (const SCase& c : cases) {
        // The same seed for each case keeps one case's steps out of the next. The expected seed is
        // stepped alongside in unsigned 32-bit arithmetic, which wraps on overflow.
        g_nRandomSeed = 12345;
        std::uint32_t expectedSeed = 12345;
        for (int i = 0; i < c.steps; ++i)
            expectedSeed = expectedSeed * 1664525u + 1013904223u;
        EXPECT_EQ(c.expected, c.draw()) << c.what;
        EXPECT_EQ(expectedSeed, g_nRandomSeed) << c.what;
    }
    // A fixed seed makes the thousand rounds the same in every run.
    g_nRandomSeed = 7;
    for (int i = 0; i < 1000; ++i) {
        // The bounds differ: integer getRand includes the high end, random leaves it out, and the
        // float version is allowed to reach it.
        const int a = getRand(-2, 2);
        EXPECT_TRUE(a >= -2 && a <= 2);
        const int b = random(10, 13);
        EXPECT_TRUE(b >= 10 && b < 13);
        const float f = getRand(1.0f, 2.0f);
        EXPECT_TRUE(f >= 1.0f && f <= 2.0f);
    }
    EXPECT_EQ(-5, getRand(-5, -5));
    // The full int range does not overflow: the value is low plus a 16-bit draw.
    EXPECT_GT(-2147483647 - 1 + 65536, random(-2147483647 - 1, 2147483647));
}

TEST(GameUtils, EqualsVectorUsesTheToleranceOnZOnly)
{
    // A difference of 0.15 on x or y fails even with tolerance 1, so that argument does not loosen
    // those axes. On z, 0.5 passes with tolerance 1 and fails with 0.2.
    EXPECT_FALSE(EqualsVector3d(V(0, 0, 0), V(0.15f, 0, 0), 1.0f));
    EXPECT_FALSE(EqualsVector3d(V(0, 0, 0), V(0, -0.15f, 0), 1.0f));
    EXPECT_TRUE(EqualsVector3d(V(0, 0, 0), V(0, 0, 0.5f), 1.0f));
    EXPECT_FALSE(EqualsVector3d(V(0, 0, 0), V(0, 0, 0.5f), 0.2f));
}

namespace {

// Multiplies v as a row vector by the 3x3 part, so m[0] to m[2] are where the x axis ends up. The
// translation in m[12] to m[14] is left out, since directions are not moved by it.
V Apply(const CMatrix4<float>& m, const V& v)
{
    return V(v.X * m[0] + v.Y * m[4] + v.Z * m[8], v.X * m[1] + v.Y * m[5] + v.Z * m[9],
             v.X * m[2] + v.Y * m[6] + v.Z * m[10]);
}

} // namespace

TEST(GameUtils, RotationTurnsOneDirectionIntoAnother)
{
    CMatrix4<float> m;
    m.makeIdentity();
    m[12] = 7.0f; // translation survives
    // A quarter turn about z: x goes to (0, 1, 0), hence m[1] = 1, and y goes to (-1, 0, 0), hence
    // m[4] = -1. The z axis stays, hence m[10] = 1.
    GetRotationFromVectorToVector(V(1, 0, 0), V(0, 1, 0), m);
    EXPECT_FLOAT_EQ(1.0f, m[1]);
    EXPECT_FLOAT_EQ(-1.0f, m[4]);
    EXPECT_FLOAT_EQ(0.0f, m[0]);
    EXPECT_FLOAT_EQ(0.0f, m[5]);
    EXPECT_FLOAT_EQ(1.0f, m[10]);
    EXPECT_FLOAT_EQ(7.0f, m[12]);
    // The matrix now holds a turn and must not go on reporting itself as identity.
    EXPECT_FALSE(m.getIdentityFlag());

    // Equal and opposite directions are the edge cases: their cross product is zero and gives no
    // rotation axis. The last pair is a general turn between unit vectors, as 0.36 + 0.64 = 1.
    const V cases[][2] = {{V(1, 0, 0), V(1, 0, 0)},
                          {V(0, 0, 1), V(0, 0, -1)},
                          {V(1, 0, 0), V(-1, 0, 0)},
                          {V(0.6f, 0.8f, 0), V(0, 0.6f, 0.8f)}};
    for (const auto& c : cases) {
        // The same matrix is used for all cases, so each call must replace the rotation left by
        // the one before.
        GetRotationFromVectorToVector(c[0], c[1], m);
        const V turned = Apply(m, c[0]);
        EXPECT_NEAR(c[1].X, turned.X, 1e-5);
        EXPECT_NEAR(c[1].Y, turned.Y, 1e-5);
        EXPECT_NEAR(c[1].Z, turned.Z, 1e-5);
    }
    // Equal directions need no turn, and the identity flag must be set again even though m held
    // the last case's rotation.
    GetRotationFromVectorToVector(V(0, 1, 0), V(0, 1, 0), m);
    EXPECT_TRUE(m.getIdentityFlag());
}
