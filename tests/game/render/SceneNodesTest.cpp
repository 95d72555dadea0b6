/*
 * Checks the game's scene nodes (sky box, lens flare, level-of-detail roots, debug shapes,
 * capsule, light) and the level's ray query over the shapes. Most fixtures build a scene manager
 * on a recording driver, hang nodes under its root and drop the creation reference at once, so the
 * raw pointers they keep are borrowed from the tree. Tests then animate, draw or query, and read
 * the recorded draws or the node's state. Where a test moves a node without animating it, it must
 * call updateAbsolutePosition itself. Platform and debug flags are process-wide statics, so
 * whoever sets them puts them back.
 */
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/ColladaNodeTypes.h"
#include "engine/collada/IColladaMesh.h"
#include "engine/io/CFileSystem.h"
#include "engine/scene/CBillboardSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/GeometryCreator.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterialRendererManager.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/app/CMemoryStream.h"
#include "game/app/Platform.h"
#include "game/collision/CCollisionComponent.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "game/render/CBoxSceneNode.h"
#include "game/render/CCapsuleSceneNode.h"
#include "game/render/CColladaLODSceneNode.h"
#include "game/render/CCustomLightSceneNode.h"
#include "game/render/CCustomSkyBoxSceneNode.h"
#include "game/render/CCylinderSceneNode.h"
#include "game/render/CPlaneSceneNode.h"
#include "game/render/GameNodeTypes.h"
#include "game/render/LensFlareSceneNode.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/game/render/RenderTestSupport.h"
#include "tests/support/PlainTexture.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/levelfile/lib/LevelWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/navfile/lib/NavWriter.h"
#include "tools/renderdemo/WorldDemo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace vantry;

// The sky box and the lens flare on a recording driver. The sky: every mesh of its model is
// drawn at the camera's position whatever the camera's turn, in ascending rendering layer, with
// the depth test off and given back; an invisible sky draws nothing; meshes past 32 buffers
// stop at the 32nd; a process buffer a mesh takes for a draw is given back. The flare: the
// billboard table (sizes, colours, materials), positions along the line through the point
// ahead of the camera, a flare that follows the camera, and a flare without Init (or with too
// few textures) that neither registers nor draws.
namespace {

// Records, per draw, the material's name, the world translation and the depth-test state,
// which it keeps.
class CSkyDriver : public test::CTargetDriver
{
public:
    struct SSkyDraw
    {
        std::string Material;
        core::vector3df Translation;
        bool DepthTest;
    };
    // The state is read while the draw is under way, so DepthTest shows what the sky had set for
    // that buffer and not what it restored afterwards. Elements 12 to 14 of the world matrix are
    // its translation.
    void drawImpl(const intrusive_ptr<const video::CVertexStreams>& streams,
                  const video::CPrimitiveStream& primitives, video::CDriverBinding** b) override
    {
        test::CTargetDriver::drawImpl(streams, primitives, b);
        const core::CMatrix4<float>& w = getTransform(video::ETS_WORLD);
        const char* name = getCurrentMaterial() ? getCurrentMaterial()->getName().c_str() : nullptr;
        SkyDraws.push_back({name ? name : "", core::vector3df(w[12], w[13], w[14]), getDepthTestEnable()});
    }
    // The null driver keeps no depth-test state; this one does.
    bool getDepthTestEnable() const override { return DepthTest; }
    void setDepthTestEnable(bool on) override { DepthTest = on; }
    std::vector<SSkyDraw> SkyDraws;
    bool DepthTest = true;
};

using CSkyMeshNode = renderdemo::CModelMeshNode;

struct SkyFixture : ::testing::Test
{
    // The driver is made without a log, so the target driver's trace lines are skipped and
    // SkyDraws is the only record.
    SkyFixture() : Driver((vantry::init(), new CSkyDriver()), false)
    {
        Manager = new scene::CSceneManager(Driver.get(), nullptr, nullptr, nullptr, nullptr);
        // The eye is away from the origin on all three axes, so a mesh drawn at its own place
        // instead of the camera's would show in every coordinate.
        Camera = new scene::CCameraSceneNode(-1, core::vector3df(100, 5, -20),
                                             core::vector3df(130, -40, 70), false);
        Manager->getRootSceneNode()->addChild(Camera);
        Camera->drop();
        Manager->setActiveCamera(Camera);
        Renderer = Driver->getMaterialRendererManager()->createPinkWireFrameMaterialRenderer("sky test");
    }
    // The manager is dropped in the body, while the driver and the renderer, being members, still
    // hold their references.
    ~SkyFixture() override { Manager->drop(); }

    // A mesh of `buffers` cube buffers, each with a material named `name`.
    intrusive_ptr<scene::CMesh> mesh(const char* name, u32 buffers = 1)
    {
        // The buffers share the geometry of one cube buffer, but each gets a material of its own.
        // The buffer count can therefore grow without building more geometry, which is how the
        // test of the 32 buffer limit gets its 33.
        intrusive_ptr<scene::CMesh> m(new scene::CMesh());
        intrusive_ptr<scene::CMesh> cube = scene::createCubeMesh(0xFFFFFFFF, Driver.get(), 1.0f);
        for (u32 i = 0; i < buffers; ++i) {
            m->addMeshBuffer(cube->getMeshBuffer(0), video::CMaterial::allocate(Renderer, name, 0), nullptr);
        }
        return m;
    }
    // A sky whose model root holds mesh nodes at the origin with the given layers.
    CCustomSkyBoxSceneNode* sky(const std::vector<std::pair<const char*, s32>>& layers)
    {
        auto* root = new collada::CRootSceneNode(collada::CColladaDatabase());
        for (const auto& l : layers) {
            auto* node = new CSkyMeshNode(mesh(l.first), core::vector3df(0, 0, 0));
            node->setRenderingLayer(l.second);
            root->addChild(node);
            node->drop();
        }
        auto* s = new CCustomSkyBoxSceneNode(root, 7);
        root->drop();
        Manager->getRootSceneNode()->addChild(s);
        s->drop();
        return s;
    }
    // Old draws are cleared first, so SkyDraws describes just the latest frame. Animating comes
    // before drawing so that positions changed since the last frame are up to date when the nodes
    // are drawn.
    void frame()
    {
        Driver->SkyDraws.clear();
        Manager->getRootSceneNode()->onAnimate(0);
        Manager->drawAll(Manager->getRootSceneNode());
    }

    intrusive_ptr<CSkyDriver> Driver;
    scene::CSceneManager* Manager = nullptr;
    scene::CCameraSceneNode* Camera = nullptr;
    intrusive_ptr<video::CMaterialRenderer> Renderer;
};

TEST_F(SkyFixture, MeshesFollowTheCameraInLayerOrderWithoutDepthTest)
{
    // The layers are given as 3, -1, 0, neither ascending nor descending, so the expected order
    // -1, 0, 3 can come only from sorting and not from the order in which the children were added.
    CCustomSkyBoxSceneNode* s = sky({{"three", 3}, {"minus one", -1}, {"zero", 0}});
    frame();
    ASSERT_EQ(Driver->SkyDraws.size(), 3u);
    const char* order[] = {"minus one", "zero", "three"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Driver->SkyDraws[i].Material, order[i]);
        EXPECT_EQ(Driver->SkyDraws[i].Translation, core::vector3df(100, 5, -20)) << order[i];
        EXPECT_FALSE(Driver->SkyDraws[i].DepthTest);
    }
    // render is called directly here so that the state before it is known. True must come back as
    // true, and further down false must come back as false: together they tell restoring the old
    // state from simply switching the test on at the end.
    Driver->setDepthTestEnable(true);
    s->render(nullptr);
    EXPECT_TRUE(Driver->getDepthTestEnable()) << "given back after each buffer";

    // Another turn of the camera does not move the sky; the depth test stays off when it was.
    Camera->setTarget(core::vector3df(0, 100, 0));
    frame();
    ASSERT_EQ(Driver->SkyDraws.size(), 3u);
    EXPECT_EQ(Driver->SkyDraws[0].Translation, core::vector3df(100, 5, -20));
    Driver->setDepthTestEnable(false);
    s->render(nullptr);
    EXPECT_FALSE(Driver->getDepthTestEnable());
}

// Visibility is the only thing changed between the two frames, so showing the sky again must be
// enough to bring its one draw back, with no new setup.
TEST_F(SkyFixture, InvisibleSkyDrawsNothingUntilShownAgain)
{
    CCustomSkyBoxSceneNode* s = sky({{"dome", 0}});
    s->setVisible(false);
    frame();
    EXPECT_TRUE(Driver->SkyDraws.empty());
    s->setVisible(true);
    frame();
    EXPECT_EQ(Driver->SkyDraws.size(), 1u);
}

TEST_F(SkyFixture, MeshesStopAtThirtyTwoBuffers)
{
    auto* root = new collada::CRootSceneNode(collada::CColladaDatabase());
    // One buffer more than the limit: the first 32 are still drawn and only the last is left out.
    // The node's own offset is kept as well, so (1, 2, 3) with the eye at (100, 5, -20) gives
    // (101, 7, -17).
    auto* node = new CSkyMeshNode(mesh("many", 33), core::vector3df(1, 2, 3));
    root->addChild(node);
    node->drop();
    auto* s = new CCustomSkyBoxSceneNode(root, 1);
    root->drop();
    Manager->getRootSceneNode()->addChild(s);
    s->drop();
    frame();
    ASSERT_EQ(Driver->SkyDraws.size(), 32u);
    EXPECT_EQ(Driver->SkyDraws[0].Translation, core::vector3df(101, 7, -17)) << "the node's own place plus the eye";
}

// A mesh whose buffers take a process buffer at each draw, as skinned meshes do: it answers
// that the driver lent one and counts the ones given back.
class CScratchMesh : public collada::IMesh
{
public:
    explicit CScratchMesh(intrusive_ptr<scene::CMesh> inner) : Inner(std::move(inner)) {}
    intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    u32 getMeshBufferCount() const override { return Inner->getMeshBufferCount(); }
    intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32 i) const override { return Inner->getMeshBuffer(i); }
    // Returning no material while the buffer has already been lent makes the case where there is
    // nothing to draw with but something to give back.
    intrusive_ptr<video::CMaterial> getMaterial(u32 i) const override
    {
        return WithMaterials ? Inner->getMaterial(i) : nullptr;
    }
    intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 i) const override
    {
        return Inner->getMaterialVertexAttributeMap(i);
    }
    void setMaterial(u32 i, const intrusive_ptr<video::CMaterial>& m,
                     const intrusive_ptr<video::CMaterialVertexAttributeMap>& map) override
    {
        Inner->setMaterial(i, m, map);
    }
    const core::aabbox3d<f32>& getBoundingBox() const override { return Inner->getBoundingBox(); }
    void setBoundingBox(const core::aabbox3d<f32>& box) override { Inner->setBoundingBox(box); }
    int getType() const override { return 2; }
    // Lent goes up on every request, whatever Answer says, so it counts how often a buffer was
    // asked for and not how often one was really lent.
    u32 onPrepareBufferForRendering(collada::E_PREPARE_BUFFER_STEP, video::IVideoDriver*, u32) override
    {
        ++Lent;
        return Answer;
    }
    void releaseProcessBuffer(video::IVideoDriver*, u32) override { ++GivenBack; }

    intrusive_ptr<scene::CMesh> Inner;
    u32 Answer = video::EDAR_SUCCESS;
    bool WithMaterials = true;
    int Lent = 0;
    int GivenBack = 0;
};

TEST_F(SkyFixture, ProcessBuffersTakenForADrawAreGivenBack)
{
    // Six is two buffers over three frames. Each buffer is asked for once per frame in every row,
    // so Lent is 6 throughout. Only the two EDAR success kinds, EDAR_SUCCESS and EDAR_SOURCE,
    // oblige the sky to give the buffer back; with nothing to prepare or a failure it still draws
    // the mesh but must not release anything.
    struct SCase { u32 answer; bool materials; int draws; int givenBack; };
    static const SCase Cases[] = {
        {video::EDAR_SUCCESS, true, 6, 6},     // lent: back after each draw
        {video::EDAR_SUCCESS, false, 0, 6},    // lent, nothing to draw with: back all the same
        {video::EDAR_SOURCE, true, 6, 6},
        {collada::EPBR_NOTHING_TO_PREPARE, true, 6, 0},
        {video::EDAR_FAILED, true, 6, 0},
    };
    for (const SCase& c : Cases) {
        intrusive_ptr<CScratchMesh> m(new CScratchMesh(mesh("skinned", 2)));
        m->Answer = c.answer;
        m->WithMaterials = c.materials;
        auto* root = new collada::CRootSceneNode(collada::CColladaDatabase());
        auto* node = new CSkyMeshNode(m, core::vector3df(0, 0, 0));
        root->addChild(node);
        node->drop();
        auto* s = new CCustomSkyBoxSceneNode(root, 2);
        root->drop();
        Manager->getRootSceneNode()->addChild(s);
        s->drop();
        size_t draws = 0;
        // Several frames are run so that a buffer given back only once, or only on the first draw,
        // would leave the counts short of six.
        for (int frames = 0; frames < 3; ++frames) {
            frame();
            draws += Driver->SkyDraws.size();
        }
        EXPECT_EQ(6, m->Lent) << "answer " << c.answer;
        EXPECT_EQ(size_t(c.draws), draws) << "answer " << c.answer;
        EXPECT_EQ(c.givenBack, m->GivenBack) << "answer " << c.answer << " materials " << c.materials;
        // The sky leaves the scene before the next case, or its draws would be added to that
        // case's count. The test's own pointer to the mesh keeps the counters readable up to here.
        s->remove();
    }
}

TEST_F(SkyFixture, SkyWithoutModelIsEmptyAndCannotBeCloned)
{
    // A model that cannot be found still gives a usable node: it can sit in the tree, answers with
    // a zero box and draws nothing in a frame. Callers have to check getModelRoot for null, and
    // clone returns null as well.
    auto* s = new CCustomSkyBoxSceneNode("no such sky.bdae", 3);
    Manager->getRootSceneNode()->addChild(s);
    s->drop();
    EXPECT_EQ(s->getModelRoot(), nullptr);
    EXPECT_EQ(s->getBoundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(s->getType(), gamenode::typeOf(gamenode::SKY_BOX));
    EXPECT_EQ(s->getAutomaticCulling(), scene::EAC_OFF);
    EXPECT_EQ(s->clone(nullptr, Manager), nullptr);
    frame();
    EXPECT_TRUE(Driver->SkyDraws.empty());
}

// --- Lens flare ---

struct FlareFixture : SkyFixture
{
    // The sky fixture's constructor has run already, so the camera is active before the flare
    // joins the scene. Four textures are what Init needs; the test with too few takes one away and
    // expects it to fail.
    FlareFixture()
    {
        for (int i = 0; i < 4; ++i)
            Textures.push_back(test::MakePlainTexture(("flare" + std::to_string(i) + ".tga").c_str(), 8, 8));
        Flare = new LensFlareSceneNode(-1);
        Manager->getRootSceneNode()->addChild(Flare);
        Flare->drop();
    }
    std::vector<intrusive_ptr<video::ITexture>> Textures;
    LensFlareSceneNode* Flare = nullptr;
};

TEST_F(FlareFixture, InitBuildsTheTable)
{
    ASSERT_TRUE(Flare->Init(Textures, true, 1.0f));
    EXPECT_FALSE(Flare->Init(Textures, true, 1.0f)) << "once only";
    ASSERT_EQ(Flare->getMaterialCount(), 4u);
    // Thirteen billboards share four materials: row 0 uses material 0, row 1 material 2, rows 2
    // and 3 material 1, and rows 4 to 12 material 3. Each billboard is a child of the flare and
    // carries its row as its ID.
    const int materialOf[13] = {0, 2, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    for (int row = 0; row < 13; ++row) {
        scene::CBillboardSceneNode* b = Flare->getBillboard(row);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getParent(), Flare);
        EXPECT_EQ(b->getID(), row);
        EXPECT_EQ(b->getMaterial(0), Flare->getMaterial(u32(materialOf[row]))) << row;
        EXPECT_EQ(b->getSize().Width, minimalScaleValues[row].Width);
    }
    EXPECT_EQ(GetLensFlareColor(6, 99), video::SColor(230, 51, 128, 230));
    // SetScale acts on billboards that already exist: at 2 the first becomes 16 by 16 and the
    // fourth 1.6 wide. The flare's own box is the first billboard's, so it follows the scale too.
    Flare->SetScale(2.0f);
    EXPECT_EQ(Flare->getBillboard(0)->getSize(), core::dimension2d<f32>(16, 16));
    EXPECT_FLOAT_EQ(Flare->getBillboard(3)->getSize().Width, 1.6f);
    EXPECT_EQ(Flare->getBoundingBox(), Flare->getBillboard(0)->getBoundingBox());
}

// One light position and where each of the thirteen billboards should end up, measured from the
// flare, since the billboards are its children.
struct SFlareCase
{
    const char* what;
    core::vector3df source;
    core::vector3df expected[13];
};

TEST_F(FlareFixture, BillboardsLieOnTheLineThroughThePointAhead)
{
    ASSERT_TRUE(Flare->Init(Textures, true, 1.0f));
    // The camera looks along +z from the origin. A source at (30, 0, 40) is 50 away, so the point
    // ahead at the same distance is (0, 0, 50), and the line from the source to it is (-30, 0,
    // 10). Each row sits at a fixed fraction of that line: row 3 at 0.1 gives (-3, 0, 1), row 12
    // at 1.5 gives (-45, 0, 15), past the point ahead. Rows 0 to 2 stay on the source.
    Camera->setPosition(core::vector3df(0, 0, 0));
    Camera->setTarget(core::vector3df(0, 0, 1));
    Camera->updateAbsolutePosition(false);
    const core::vector3df o(0, 0, 0);
    const SFlareCase cases[] = {
        {"off axis", core::vector3df(30, 0, 40),
         {o, o, o, {-3, 0, 1}, {-4.5f, 0, 1.5f}, {-4.8f, 0, 1.6f}, {-8.265f, 0, 2.755f},
          {-14.325f, 0, 4.775f}, {-14.7f, 0, 4.9f}, {-24, 0, 8}, {-23.475f, 0, 7.825f},
          {-36, 0, 12}, {-45, 0, 15}}},
        {"straight ahead", core::vector3df(0, 0, 50), {o, o, o, o, o, o, o, o, o, o, o, o, o}},
    };
    for (const SFlareCase& c : cases) {
        Flare->setPosition(c.source);
        // render is called without a frame around it, so the flare's new absolute position has to
        // be worked out first.
        Flare->updateAbsolutePosition(false);
        Flare->render(nullptr);
        for (int row = 0; row < 13; ++row) {
            const core::vector3df p = Flare->getBillboard(row)->getPosition();
            EXPECT_NEAR(p.X, c.expected[row].X, 1e-4f) << c.what << " row " << row;
            EXPECT_NEAR(p.Y, c.expected[row].Y, 1e-4f) << c.what << " row " << row;
            EXPECT_NEAR(p.Z, c.expected[row].Z, 1e-4f) << c.what << " row " << row;
        }
    }
}

TEST_F(FlareFixture, FlareThatIsNotFixedSitsAtTheCameraOffset)
{
    ASSERT_TRUE(Flare->Init(Textures, false, 1.0f));
    // Only the flare is animated in this test, so the camera's absolute position is brought up to
    // date by hand before the flare follows it.
    Camera->updateAbsolutePosition(false);
    Flare->onAnimate(0);
    EXPECT_EQ(Flare->getPosition(), core::vector3df(100, 5, -20));
    // The offset is added to the camera's position: (100, 5, -20) plus (0, 50, 0) is (100, 55,
    // -20).
    Flare->SetCameraOffset(core::vector3df(0, 50, 0));
    Flare->onAnimate(0);
    EXPECT_EQ(Flare->getPosition(), core::vector3df(100, 55, -20));
    // Fixing the flare takes effect at once, without an animation step: the offset alone becomes
    // the position, and the camera's share is gone.
    Flare->SetFixed(true);
    EXPECT_EQ(Flare->getPosition(), core::vector3df(0, 50, 0));
    Flare->onAnimate(0);
    EXPECT_EQ(Flare->getPosition(), core::vector3df(0, 50, 0)) << "a fixed flare stays";
}

TEST_F(FlareFixture, FlareWithoutInitOrWithTooFewTexturesIsEmpty)
{
    // Three textures are left. Init must refuse before it makes anything, because the getters
    // afterwards answer with zero materials and null, and both render and a whole frame have to
    // cope with that empty state.
    Textures.pop_back();
    EXPECT_FALSE(Flare->Init(Textures, true, 1.0f));
    EXPECT_EQ(Flare->getMaterialCount(), 0u);
    EXPECT_EQ(Flare->getMaterial(0), nullptr);
    EXPECT_EQ(Flare->getBillboard(0), nullptr);
    EXPECT_EQ(Flare->getBoundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));
    Flare->render(nullptr);
    frame();
    EXPECT_TRUE(Driver->SkyDraws.empty());
}

TEST_F(FlareFixture, BillboardsGoWithTheFlare)
{
    ASSERT_TRUE(Flare->Init(Textures, true, 1.0f));
    scene::CBillboardSceneNode* b = Flare->getBillboard(5);
    // The extra reference keeps the billboard alive after its flare has gone, so its count can be
    // read. A count of 1 is then the test's own, and the drop at the end frees the billboard.
    b->grab();
    Flare->remove();
    EXPECT_EQ(b->getReferenceCount(), 1) << "neither the child link nor the creation reference is left";
    EXPECT_EQ(b->getParent(), nullptr);
    b->drop();
}

} // namespace

namespace {

struct LodNodes : ::testing::Test
{
    LodNodes() : Table(std::make_shared<SLodTable>())
    {
        // With this flag off, initLods discards the finest level, which would upset the level
        // numbers in nearly all these tests. The destructor clears it again because it is shared
        // by the whole process.
        Platform::s_isOpenGLES2 = true;
        Camera = new test::CTestCamera(nullptr);
        Scene.Manager->getRootSceneNode()->addChild(Camera);
        Camera->drop();
        Scene.Manager->setActiveCamera(Camera);
        Root = new CColladaRootLODSceneNode(Database, Table);
        Scene.Manager->getRootSceneNode()->addChild(Root);
        Root->drop();
    }
    ~LodNodes() override { Platform::s_isOpenGLES2 = false; }
    // The name is set before the node is added, so that the root can file the child under its part
    // and level as it arrives. The returned pointer is borrowed from the root.
    scene::ISceneNode* child(const char* name)
    {
        scene::CEmptySceneNode* n = new scene::CEmptySceneNode(-1);
        n->setName(name);
        Root->addChild(n);
        n->drop();
        return n;
    }
    // Bands from a margin of 1: band 0 at 10, band 1 at 20.
    void bands()
    {
        // The table holds squared distances: Bounds[i] is the lower bound of level i and Bounds[10
        // + i] its upper one. The change at 10 with a margin of 1 gives 9 * 9 = 81 and 11 * 11 =
        // 121; the one at 20 gives 19 * 19 = 361 and 21 * 21 = 441. The other entries keep their
        // defaults.
        Table->Bounds[1] = 81;
        Table->Bounds[2] = 361;
        Table->Bounds[10] = 121;
        Table->Bounds[11] = 441;
    }
    // The root stands at the origin, so a camera at the square root on the x axis is at exactly
    // the squared distance asked for. Time moves on with each call. The result is the level of the
    // first set, so at least one LOD child must have been added.
    int animateAt(f32 squaredDistance)
    {
        Camera->setPosition(core::vector3df(std::sqrt(squaredDistance), 0, 0));
        Camera->updateAbsolutePosition(false);
        Root->onAnimate(++Now);
        return Root->getLods().sets()[0].current;
    }
    test::SGameScene Scene;
    collada::CColladaDatabase Database;
    std::shared_ptr<SLodTable> Table;
    test::CTestCamera* Camera = nullptr;
    CColladaRootLODSceneNode* Root = nullptr;
    u32 Now = 0;
};

TEST_F(LodNodes, NamesMarkLevelsOfTheirPart)
{
    scene::ISceneNode* lod0 = child("rock_LOD0");
    scene::ISceneNode* def = child("rock_LODD");
    scene::ISceneNode* lod2 = child("rock_LOD2");
    scene::ISceneNode* both = child("tree_LOD1_LOD2");
    child("plain");
    scene::ISceneNode* empty = child("LOD1");
    child("rock_LODx");
    EXPECT_TRUE(Root->isLODEnabled());
    // This is a reference, so the checks after rmLod see the changed sets without fetching them
    // again.
    const std::vector<CLodSets::LodSet>& sets = Root->getLods().sets();
    // Seven children give three sets. "plain" and "rock_LODx" carry no valid mark and join none.
    // "rock_LODD" is the default node and stands in at level 1 and levels 3 to 9, where the part
    // has no node of its own. "tree_LOD1_LOD2" carries two marks and fills both levels with one
    // node, and a bare "LOD1" starts a set of its own.
    ASSERT_EQ(3u, sets.size());
    EXPECT_EQ("rock_", sets[0].name);
    EXPECT_EQ(lod0, sets[0].levels[0]);
    EXPECT_EQ(def, sets[0].levels[1]);
    EXPECT_EQ(lod2, sets[0].levels[2]);
    for (int i = 3; i < 10; ++i)
        EXPECT_EQ(def, sets[0].levels[i]) << i;
    EXPECT_EQ(both, sets[1].levels[1]);
    EXPECT_EQ(both, sets[1].levels[2]);
    EXPECT_EQ("", sets[2].name);
    EXPECT_EQ(empty, sets[2].levels[1]);

    // Level -1 stands for the default node. Removing it must also empty the levels it was standing
    // in for, such as 1 and 9, while nodes with a level of their own stay.
    Root->rmLod("rock_", -1);
    EXPECT_EQ(nullptr, sets[0].defaultNode);
    EXPECT_EQ(lod0, sets[0].levels[0]);
    EXPECT_EQ(lod2, sets[0].levels[2]);
    EXPECT_EQ(nullptr, sets[0].levels[1]);
    EXPECT_EQ(nullptr, sets[0].levels[9]);
}

struct SFillCase
{
    std::vector<int> present;
    std::vector<int> expected; // per level: the present level whose node it shows, -1 none
};

TEST_F(LodNodes, InitLodsFillsMissingLevels)
{
    // A missing level takes the nearest finer one: with 1 and 3 present, level 2 shows 1. Levels
    // finer than the first one present take that first one, so level 0 shows 1 too. Beyond the
    // coarsest one present nothing is filled in, so levels 4 to 9 stay empty and the part vanishes
    // in the distance.
    const SFillCase cases[] = {
        {{1, 3}, {1, 1, 1, 3, -1, -1, -1, -1, -1, -1}},
        {{2, 9}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 9}},
        {{0}, {0, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const SFillCase& c : cases) {
        // The sets of the case before must go together with their nodes, or the first set would
        // still be the old one.
        Root->removeAll();
        std::vector<scene::ISceneNode*> nodes(10, nullptr);
        for (int level : c.present)
            nodes[size_t(level)] = child(("p_LOD" + std::to_string(level)).c_str());
        Root->initLods();
        const CLodSets::LodSet& set = Root->getLods().sets()[0];
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(c.expected[size_t(i)] < 0 ? nullptr : nodes[size_t(c.expected[size_t(i)])],
                      set.levels[i])
                << "level " << i;
    }
}

TEST_F(LodNodes, WithoutProgrammableShadersTheFinestLevelGoes)
{
    Platform::s_isOpenGLES2 = false;
    child("m_LOD0");
    scene::ISceneNode* one = child("m_LOD1");
    // The level 0 node is taken out of the tree, not merely hidden, which is why only one child is
    // left. The gap is then filled from level 1, so the part still has something to show close up.
    Root->initLods();
    EXPECT_EQ(one, Root->getLods().sets()[0].levels[0]);
    EXPECT_EQ(1u, Root->getChildren().size());
}

// One switch: the level held before, the squared distance moved to, and the level expected there.
struct SSwitchCase
{
    int from;   // -1: first choice
    f32 s;
    int level;
};

TEST_F(LodNodes, SwitchingUsesTheBandsAsHysteresis)
{
    bands();
    // Two tests share each border. From level 0, 100 is below the upper bound 121 and level 0
    // stays; from level 1, the same 100 is above the lower bound 81 and level 1 stays. It takes
    // 130 to go up and 80 to come down. A first choice has no level to keep and goes by the lower
    // bounds, so 100 gives 1. One step may cross several levels: 500 passes both 121 and 441 and
    // goes from 0 straight to 2.
    const SSwitchCase cases[] = {
        {-1, 100, 1}, {0, 130, 1}, {0, 100, 0}, {1, 100, 1}, {1, 80, 0}, {0, 500, 2},
        {-1, 5, 0},   {-1, 1e9f, 2}, {2, 0, 0},
    };
    scene::ISceneNode* nodes[3] = {child("r_LOD0"), child("r_LOD1"), child("r_LOD2")};
    Root->initLods();
    for (const SSwitchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " at " << c.s);
        // Switching off and on forgets the current level, so each case starts with a first choice
        // whatever the one before left behind.
        Root->EnableLODs(false);
        Root->EnableLODs(true);
        if (c.from >= 0) {
            // Distances well inside each level: 50 is under 81, 200 lies between 121 and 361, and
            // 1000 is over 441.
            const f32 at[3] = {50, 200, 1000};
            ASSERT_EQ(c.from, animateAt(at[c.from]));
        }
        EXPECT_EQ(c.level, animateAt(c.s));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(i == c.level, nodes[i]->isVisible()) << "node " << i;
        EXPECT_EQ(nodes[c.level], Root->GetCurrentLODNode());
    }
}

TEST_F(LodNodes, DefaultTableKeepsLevelZeroAndBadTablesStayInRange)
{
    child("a_LOD0");
    child("a_LOD1");
    Root->initLods();
    // The same distance is tried twice on purpose: the first call makes the first choice, the
    // second goes through the test for leaving a level already held.
    EXPECT_EQ(0, animateAt(1e30f));
    EXPECT_EQ(0, animateAt(1e30f));
    // A table whose level-0 lower bound is above the distance, and a NaN distance.
    Table->Bounds[0] = 1e9f;
    EXPECT_EQ(0, animateAt(4));
    // With the upper bounds at -1 every level is left at once toward the next, and only the end of
    // the table stops it. The current level is a number from the table: it reaches 9 although this
    // part has nodes for levels 0 and 1 only.
    Table->Bounds[10] = -1;
    for (int i = 11; i < 20; ++i)
        Table->Bounds[i] = -1;
    EXPECT_EQ(9, animateAt(4)) << "never past level 9";
    // Comparisons with NaN are false, so neither bound is crossed and the level held before stays.
    Camera->setPosition(core::vector3df(std::nanf(""), 0, 0));
    Camera->updateAbsolutePosition(false);
    Root->onAnimate(++Now);
    EXPECT_EQ(9, Root->getLods().sets()[0].current);
}

TEST_F(LodNodes, EnableAndHide)
{
    scene::ISceneNode* a = child("e_LOD0");
    Root->initLods();
    animateAt(1);
    // Disabling only forgets the current level. A caller that wants the nodes gone from view has
    // to call HideLODs as well.
    Root->EnableLODs(false);
    EXPECT_EQ(-1, Root->getLods().sets()[0].current);
    EXPECT_TRUE(a->isVisible()) << "visibility untouched";
    Root->HideLODs();
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(nullptr, Root->GetCurrentLODNode());

    // A root with neither table nor sets. The animation step at the end has no check of its own;
    // getting through it without a table is the check.
    CColladaRootLODSceneNode* bare = new CColladaRootLODSceneNode(Database, nullptr);
    Scene.Manager->getRootSceneNode()->addChild(bare);
    bare->drop();
    EXPECT_EQ(nullptr, bare->GetCurrentLODNode()) << "no sets";
    bare->onAnimate(1);
}

TEST_F(LodNodes, TheTableOutlivesItsOwner)
{
    std::shared_ptr<SLodTable> owned = std::make_shared<SLodTable>();
    CColladaRootLODSceneNode* node = new CColladaRootLODSceneNode(Database, owned);
    // From here on the node's share is the only one left, so reading the bounds works only if the
    // node keeps a shared pointer and not a plain one.
    owned.reset();
    Scene.Manager->getRootSceneNode()->addChild(node);
    node->drop();
    scene::CEmptySceneNode* n = new scene::CEmptySceneNode(-1);
    n->setName("x_LOD0");
    node->addChild(n);
    n->drop();
    node->onAnimate(1); // reads the table the node shares
    EXPECT_EQ(0, node->getLods().sets()[0].current);
}

} // namespace

namespace {

TEST_F(LodNodes, APlacedObjectsModelFillsItsMissingLevels)
{
    // The level places object 7 of template 600, whose model has levels 0 and 2 only: seen
    // from the distance of level 1 it shows its level 0 instead of nothing.
    bands();
    scene::ISceneNode* levels[2] = {};
    CColladaRootLODSceneNode* built = nullptr;
    // The builder stands in for loading the model: it ignores the file name and builds a root by
    // hand. It captures local variables by reference, so the previous builder has to be put back
    // before this test returns.
    const ObjectSceneBuilder previous = SetObjectSceneBuilder([&](const char*) -> scene::ISceneNode* {
        built = new CColladaRootLODSceneNode(Database, Table);
        const char* names[2] = {"tree_LOD0", "tree_LOD2"};
        for (int i = 0; i < 2; ++i) {
            scene::CEmptySceneNode* n = new scene::CEmptySceneNode(-1);
            n->setName(names[i]);
            built->addChild(n);
            n->drop();
            levels[i] = n;
        }
        return built;
    });
    auto mesh = std::make_shared<CComponentMesh>();
    mesh->m_fileName = "tree.bdae";
    // Template 600 has two components: number 0 is filled in by the level's object record, with
    // its ID and scale, and number 1 carries the mesh whose file name leads to the builder.
    const std::vector<unsigned char> library =
        golfile::WriteLibrary({{600, "tree", {}, {{0, false, nullptr}, {1, true, mesh}}}});
    CComponentBase base;
    base.m_id = 7;
    base.m_scale[0] = base.m_scale[1] = base.m_scale[2] = 1.0f;
    levelfile::SLevel file;
    file.Add(levelfile::Object(600, {{0, &base}}));
    const levelfile::Bytes bytes = levelfile::WriteLevel(file);
    {
        CLevel level;
        level.SetObjectManager(
            std::make_unique<CGameObjectManager>(library.data(), static_cast<unsigned int>(library.size()), nullptr));
        ASSERT_LE(0, level.LoadRawLvlFromMemory(bytes.data(), static_cast<unsigned int>(bytes.size()), "tree.lvc"));
        // The loop ends when there is nothing more to do, whether loading worked or not, so
        // LoadFailed has to be asked afterwards. The builder must have been called by then, or
        // built would still be null.
        while (level.LoadStep()) {
        }
        ASSERT_FALSE(level.LoadFailed());
        ASSERT_NE(nullptr, built);
        Scene.Manager->getRootSceneNode()->addChild(built);  // the level here has no scene of its own
        // A squared distance of 200 lies between 121 and 361, which is level 1. The model has no
        // such node, so the slot must already hold level 0's. The test does not call initLods
        // itself: the loading has to have done it.
        Camera->setPosition(core::vector3df(std::sqrt(200.0f), 0, 0));
        Camera->updateAbsolutePosition(false);
        built->onAnimate(++Now);
        EXPECT_EQ(1, built->getLods().sets()[0].current);
        EXPECT_TRUE(levels[0]->isVisible()) << "level 1 is level 0's node";
        EXPECT_FALSE(levels[1]->isVisible());
    }
    SetObjectSceneBuilder(previous);
}

TEST_F(LodNodes, TheGameFactoryGivesRootsTheLevelsTable)
{
    std::unique_ptr<CLevel> level(new CLevel());
    // A change at 10 with a radius of 1 is the first band of the LodNodes fixture again, but set
    // through the level.
    level->m_lodRadius = 1;
    level->SetLodsDist(0, 10);
    collada::CRootSceneNode* root = CCustomColladaFactory::GetInstance()->createScene(Database);
    CColladaRootLODSceneNode* lod = dynamic_cast<CColladaRootLODSceneNode*>(root);
    ASSERT_NE(nullptr, lod);
    // The level goes before the root is used. The factory must stop offering the table, while the
    // root created earlier keeps its share of it.
    level.reset();
    EXPECT_EQ(nullptr, CCustomColladaFactory::GetCurrentLodTable());
    scene::CEmptySceneNode* n = new scene::CEmptySceneNode(-1);
    n->setName("k_LOD1");
    lod->addChild(n);
    n->drop();
    scene::CEmptySceneNode* m = new scene::CEmptySceneNode(-1);
    m->setName("k_LOD0");
    lod->addChild(m);
    m->drop();
    Scene.Manager->getRootSceneNode()->addChild(lod);
    lod->drop();
    // At 10 the squared distance is 100, above the lower bound 81, so the first choice is level 1.
    // A root with a default table would answer 0 here, which is how the test knows that the
    // level's bands are in use.
    Camera->setPosition(core::vector3df(10, 0, 0));
    Camera->updateAbsolutePosition(false);
    lod->onAnimate(1);
    EXPECT_EQ(1, lod->getLods().sets()[0].current) << "the level's bands, after the level went";
}

} // namespace

namespace {

// Copies only the part of the buffer in use. The buffer may have room for more, so the caller
// passes the node's index count and not the buffer's size.
std::vector<u16> indices(const intrusive_ptr<video::IBuffer>& b, s32 count)
{
    const u16* p = static_cast<const u16*>(b->getData());
    return std::vector<u16>(p, p + count);
}

struct ShapeNodes : ::testing::Test
{
    // The flags belong to CLevel and not to the scene, so a flag left on would make debug shapes
    // appear in later tests.
    ~ShapeNodes() override
    {
        CLevel::s_bDebugCol = CLevel::s_bDebugColLevel = CLevel::s_bDebugTrigger = false;
    }
    // Init comes after the node has joined the scene, an order the other shape helpers keep too.
    CBoxSceneNode* box(bool trigger = false)
    {
        CBoxSceneNode* node = new CBoxSceneNode(-1);
        Scene.Manager->getRootSceneNode()->addChild(node);
        node->drop();
        node->Init(trigger);
        return node;
    }
    CPlaneSceneNode* plane()
    {
        CPlaneSceneNode* node = new CPlaneSceneNode(-1);
        Scene.Manager->getRootSceneNode()->addChild(node);
        node->drop();
        node->Init();
        return node;
    }
    // Counts draws, not registrations, so a node that registers with an empty list still gives 0.
    // Culling is off because the scene has no camera and the shapes must not depend on one.
    size_t registered(scene::ISceneNode* node)
    {
        Scene.Driver->Draws.clear();
        Scene.Manager->setCullingEnabled(false);
        Scene.Manager->drawAll(node);
        return Scene.Driver->Draws.size();
    }
    test::SGameScene Scene;
};

TEST_F(ShapeNodes, DefaultBoxDrawsSixOpaqueFaces)
{
    CBoxSceneNode* b = box();
    EXPECT_EQ(gamenode::BOX_SHAPE, u32(b->getType()));
    // Six faces of two triangles make 36 indices, all in the opaque list at first. The box is
    // centred in x and y but stands on its origin, with z from 0 to 50. A material index past the
    // count falls back to the second material.
    EXPECT_EQ(36, b->getIndexCount(true));
    EXPECT_EQ(0, b->getIndexCount(false));
    EXPECT_EQ(core::aabbox3df(-25, -25, 0, 25, 25, 50), b->getBoundingBox());
    EXPECT_EQ(2u, b->getMaterialCount());
    EXPECT_NE(b->getMaterial(0), b->getMaterial(1));
    EXPECT_EQ(b->getMaterial(1), b->getMaterial(7));
}

// A change to one face, the opaque index count of the whole box afterwards, and the indices
// expected for face 2.
struct SFaceCase
{
    int face, type;
    s32 opaque;
    std::vector<u16> face2;
};

TEST_F(ShapeNodes, FaceTypesSetTheTriangleLists)
{
    // Each face has four vertices of its own, so face 2 uses 8 to 11. Type 1 is the default
    // winding, type 2 the reverse, and type 3 holds both, so 36 becomes 42. Types 0 and 7 leave
    // the face out, giving 30. Face numbers 6 and -1 change nothing.
    const SFaceCase cases[] = {
        {2, 0, 30, {}},
        {2, 3, 42, {8, 10, 9, 10, 8, 11, 8, 9, 10, 10, 11, 8}},
        {2, 2, 36, {8, 10, 9, 10, 8, 11}},
        {6, 1, 36, {8, 9, 10, 10, 11, 8}},  // no face 6
        {-1, 0, 36, {8, 9, 10, 10, 11, 8}}, // no face -1
        {2, 7, 30, {}},
    };
    for (const SFaceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "face " << c.face << " type " << c.type);
        CBoxSceneNode* b = box();
        b->SetFaceType(c.face, c.type);
        EXPECT_EQ(c.opaque, b->getIndexCount(true));
        const std::vector<u16> all = indices(b->getIndexBuffer(true), b->getIndexCount(true));
        // Faces 0 and 1 come first with six indices each.
        EXPECT_EQ(c.face2, std::vector<u16>(all.begin() + 12, all.begin() + 12 + c.face2.size()));
    }
}

TEST_F(ShapeNodes, TranslucentColoursMoveFacesToTheBlendList)
{
    CBoxSceneNode* b = box();
    // Alpha 128 moves face 3 out of the opaque list, 36 to 30, and its vertices 12 to 15 become
    // the blend list. The face number -1 after it must be ignored even though its colour is fully
    // transparent.
    b->ChangeFaceColor(3, video::SColor(0, 0, 255, 128));
    b->ChangeFaceColor(-1, video::SColor(0, 0, 0, 0));
    EXPECT_EQ(30, b->getIndexCount(true));
    EXPECT_EQ(6, b->getIndexCount(false));
    EXPECT_EQ((std::vector<u16>{12, 13, 14, 14, 15, 12}), indices(b->getIndexBuffer(false), 6));
    // Without a debug flag the box would not be drawn at all. Each list that has indices gives one
    // draw.
    CLevel::s_bDebugCol = true;
    EXPECT_EQ(2u, registered(b)) << "both lists registered and drawn";
}

TEST_F(ShapeNodes, DebugFlagsDecideRegistration)
{
    CBoxSceneNode* shape = box(false);
    CBoxSceneNode* trigger = box(true);
    CPlaneSceneNode* p = plane();
    // Either collision flag shows ordinary shapes and planes, while the trigger flag shows only
    // boxes initialised as triggers. The two groups do not mix, so each row has a group that must
    // stay hidden.
    struct SFlags
    {
        bool col, level, trig;
        size_t shape, trigger, plane;
    } rows[] = {
        {false, false, false, 0, 0, 0},
        {true, false, false, 1, 0, 1},
        {false, true, false, 1, 0, 1},
        {false, false, true, 0, 1, 0},
    };
    for (const SFlags& r : rows) {
        CLevel::s_bDebugCol = r.col;
        CLevel::s_bDebugColLevel = r.level;
        CLevel::s_bDebugTrigger = r.trig;
        EXPECT_EQ(r.shape, registered(shape));
        EXPECT_EQ(r.trigger, registered(trigger));
        EXPECT_EQ(r.plane, registered(p));
    }
}

TEST_F(ShapeNodes, PlaneFaceTypesAndMaterialByAlpha)
{
    CPlaneSceneNode* p = plane();
    EXPECT_EQ(gamenode::PLANE_SHAPE, u32(p->getType()));
    EXPECT_EQ(6, p->getIndexCount()) << "front only after construction";
    EXPECT_EQ(core::aabbox3df(-25, -25, -0.5f, 25, 25, 0.5f), p->getBoundingBox());
    // The plane numbers its types differently from the box: here 2 is both sides and 3 is nothing,
    // while on the box 3 is both sides and 2 the reverse alone.
    p->SetFaceType(2);
    EXPECT_EQ(12, p->getIndexCount());
    p->SetFaceType(3);
    EXPECT_EQ(0, p->getIndexCount());
    CLevel::s_bDebugCol = true;
    EXPECT_EQ(0u, registered(p)) << "registered, but nothing to draw";
    const intrusive_ptr<video::CMaterial> opaque = p->getMaterial(0);
    // Alpha below 255 switches the plane to another material. It has just one at a time, so each
    // index asked for gives the same one.
    p->ChangeColor(video::SColor(0, 0, 255, 200));
    EXPECT_NE(opaque, p->getMaterial(0));
    EXPECT_EQ(p->getMaterial(0), p->getMaterial(5));
}

TEST_F(ShapeNodes, TrianglesInWorldSpaceWithReversedCorners)
{
    CBoxSceneNode* b = box();
    b->setPosition(core::vector3df(100, 0, 0));
    b->updateAbsolutePosition(false);
    // One triangle is already in the list, so twelve more make 13 and the box's first is at index
    // 1. With the box moved to x = 100 its corners lie between 75 and 125.
    std::vector<core::triangle3d<f32>> out(1);
    b->CollectTriangles(out);
    ASSERT_EQ(13u, out.size()) << "appended after what was there";
    EXPECT_EQ(core::vector3df(125, 25, 50), out[1].pointA);
    EXPECT_EQ(core::vector3df(125, -25, 50), out[1].pointB);
    EXPECT_EQ(core::vector3df(75, -25, 50), out[1].pointC);

    CPlaneSceneNode* p = plane();
    p->SetFaceType(2);
    std::vector<core::triangle3d<f32>> plane;
    p->CollectTriangles(plane);
    // Both sides count: 12 indices are 4 triangles.
    EXPECT_EQ(4u, plane.size());
}

} // namespace

namespace {

TEST(CustomLight, RangeSetsAttenuationAndRadius)
{
    intrusive_ptr<CCustomLightSceneNode> light(
        new CCustomLightSceneNode(-1, video::SColorf(1, 0.5f, 0.25f, 1)), false);
    // The light is tested without a scene. The range decides both the attenuation and the radius,
    // and a negative second value must give a radius of 0, not a negative one or NaN.
    light->SetRange(1, 50);
    EXPECT_EQ(core::vector3df(1, 50, 0), light->getLight()->Attenuation);
    EXPECT_EQ(10.0f, light->getLight()->Radius);
    EXPECT_EQ(scene::EAC_BOX, light->getAutomaticCulling()) << "a ranged point light is culled by its box";
    light->SetRange(1, -4);
    EXPECT_EQ(0.0f, light->getLight()->Radius);
}

} // namespace

namespace {

struct Cylinder : ::testing::Test
{
    // The default cylinder has eight sectors, and the index counts in these tests follow from that
    // number.
    Cylinder()
    {
        Node = new CCylinderSceneNode(-1);
        Scene.Manager->getRootSceneNode()->addChild(Node);
        Node->drop();
        Node->Init();
    }
    std::vector<u16> list(bool opaque) const
    {
        const u16* p = static_cast<const u16*>(Node->getIndexBuffer(opaque)->getData());
        return std::vector<u16>(p, p + Node->getIndexCount(opaque));
    }
    test::SGameScene Scene;
    CCylinderSceneNode* Node = nullptr;
};

TEST_F(Cylinder, DefaultCylinder)
{
    EXPECT_EQ(gamenode::CYLINDER_SHAPE, u32(Node->getType()));
    // N sectors take 6N + 2 vertices, here 50. Each sector takes 3 indices at the top, 3 at the
    // bottom and 6 on its side, 8 * 12 = 96 in all, and each list has room for twice that.
    EXPECT_EQ(50, Node->getVertexCount());
    EXPECT_EQ(96, Node->getIndexCount(true));
    EXPECT_EQ(0, Node->getIndexCount(false));
    EXPECT_EQ(192, Node->getIndexCapacity(true));
    EXPECT_EQ(192, Node->getIndexCapacity(false));
    EXPECT_EQ(core::aabbox3df(-50, -50, 0, 50, 50, 100), Node->getBoundingBox());
    const std::vector<u16> l = list(true);
    // The top disc comes first, eight triangles in 24 indices. The last one starts at 21 and joins
    // the centre 0 and ring vertex 8 back to ring vertex 1, not to vertex 9.
    EXPECT_EQ((std::vector<u16>{0, 8, 1}), std::vector<u16>(l.begin() + 21, l.begin() + 24))
        << "the top fan wraps to the first ring vertex";
}

TEST_F(Cylinder, InitAgainBuildsTheDefaultCylinderInNewBuffers)
{
    // The node is first made smaller, so a second Init that kept the old sector count or the old
    // buffers would show up in the counts below. The buffer size is in bytes, two for each index.
    Node->ChangeNoSectors(4);
    Node->SetNoSectorsEnabled(2);
    Node->Init();
    EXPECT_EQ(50, Node->getVertexCount());
    EXPECT_EQ(96, Node->getIndexCount(true));
    EXPECT_EQ(192, Node->getIndexCapacity(true));
    EXPECT_EQ(192, Node->getIndexCapacity(false));
    EXPECT_EQ(size_t(192 * 2), size_t(Node->getIndexBuffer(true)->getSize()));
    const std::vector<u16> l = list(true);
    EXPECT_EQ((std::vector<u16>{0, 8, 1}), std::vector<u16>(l.begin() + 21, l.begin() + 24));
    std::vector<core::triangle3d<f32>> out;
    Node->CollectTriangles(out);
    EXPECT_EQ(32u, out.size());
}

struct SCountCase
{
    const char* name;
    int enabled;
    bool closed;
    s32 opaque;
};

TEST_F(Cylinder, EnabledSectorsAndClosingWalls)
{
    // Each enabled sector gives 12 indices and each closing wall 6, so six sectors closed give 72
    // + 12 = 84. Walls are needed only where there is a gap: with all eight sectors or with none
    // there are no walls.
    const SCountCase cases[] = {
        {"six sectors", 6, false, 72},
        {"six sectors closed", 6, true, 84},
        {"all sectors closed: no walls", 8, true, 96},
        {"no sector closed: no walls", 0, true, 0},
        {"above N clamps", 20, false, 96},
        {"negative clamps to none", -3, false, 0},
    };
    for (const SCountCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one node, so both settings are made each time and nothing carries over
        // from the row before.
        Node->EnableClosed(c.closed);
        Node->SetNoSectorsEnabled(c.enabled);
        EXPECT_EQ(c.opaque, Node->getIndexCount(true));
        EXPECT_LE(Node->getIndexCount(true), Node->getIndexCapacity(true));
    }
}

TEST_F(Cylinder, SectorCountsOutsideTheRangeAreIgnored)
{
    // Lowering the number of sectors also brings the enabled ones down from eight to four.
    Node->ChangeNoSectors(4);
    EXPECT_EQ(4, Node->getEnabledSectors());
    EXPECT_EQ(26, Node->getVertexCount());
    EXPECT_EQ(96, Node->getIndexCapacity(true));
    // Refused counts leave the cylinder as it was. The limit comes from the 16 bit indices: 10922
    // sectors need 65534 vertices, with 65533 as the highest index, while 10923 would need 65540
    // and no longer fit.
    for (int n : {0, -5, 10923, 1 << 30}) {
        Node->ChangeNoSectors(n);
        EXPECT_EQ(4, Node->getSectors()) << n;
    }
    Node->ChangeNoSectors(CCylinderSceneNode::MaxSectors);
    Node->SetNoSectorsEnabled(CCylinderSceneNode::MaxSectors);
    EXPECT_EQ(6 * 10922 + 2, Node->getVertexCount());
    const std::vector<u16> l = list(true);
    EXPECT_EQ(65533, *std::max_element(l.begin(), l.end())) << "every index fits 16 bits";
}

TEST_F(Cylinder, TranslucentEvenSectorsAndWalls)
{
    // Only the sides take the colour: four even sectors of 6 indices move to the blend list, and
    // the opaque one keeps 48 for the discs and 24 for the odd sectors.
    Node->ChangeEvenFacesColor(video::SColor(255, 0, 255, 100));
    EXPECT_EQ(24, Node->getIndexCount(false));
    EXPECT_EQ(72, Node->getIndexCount(true));
    CLevel::s_bDebugCol = true;
    Scene.Manager->setCullingEnabled(false);
    Scene.Manager->drawAll(Node);
    // This fixture has no destructor to clear the flag, so the test does it itself before
    // checking.
    CLevel::s_bDebugCol = false;
    EXPECT_EQ(2u, Scene.Driver->Draws.size());

    // Closed at six sectors: the wall at sector 5's end takes the odd colour (opaque), the wall
    // at angle 0 the even colour (translucent).
    Node->EnableClosed(true);
    Node->SetNoSectorsEnabled(6);
    EXPECT_EQ(18 + 18 + 18 + 6, Node->getIndexCount(true)) << "discs, odd sectors, first wall";
    EXPECT_EQ(18 + 6, Node->getIndexCount(false)) << "even sectors, second wall";
}

TEST_F(Cylinder, SectorsFaceTypeZeroKeepsOnlyTheDiscs)
{
    // Closing walls are switched on so that type 0 can be seen to remove them together with the
    // sides. Five sectors leave 15 indices for each disc, ten triangles in all.
    Node->EnableClosed(true);
    Node->SetNoSectorsEnabled(5);
    Node->SetSectorsFaceType(0);
    EXPECT_EQ(15 + 15, Node->getIndexCount(true));
    std::vector<core::triangle3d<f32>> out;
    Node->CollectTriangles(out);
    EXPECT_EQ(10u, out.size());
}

} // namespace

namespace mf = ov::modelfile;

namespace {

// The capsule's model files written into a folder of their own: one node each.
class Capsule : public ::testing::Test
{
protected:
    // The capsule loads its parts by fixed names, so the files are written into a fresh folder and
    // the process moves there. The starting folder is remembered for TearDown. Two files are
    // enough for three parts, since both caps come from the half sphere.
    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
        Start = here;
        ASSERT_EQ(0, std::system("rm -rf capsule && mkdir -p capsule"));
        ASSERT_EQ(0, chdir("capsule"));
        for (const char* name : {"Cylinder.bdae", "SemiSphere.bdae"}) {
            mf::SModelDesc d;
            mf::SNodeDesc n;
            n.id = n.name = "shape";
            d.nodes.push_back(n);
            ASSERT_TRUE(mf::WriteBytes(name, mf::WriteModelFile(d)));
        }
        // The file system and the cache are made before any capsule, because Init loads the
        // models.
        Fs = new io::CFileSystem();
        Fs->grab();
        Cache = new collada::CResFileManager(Fs, nullptr);
    }
    // The cache was built on the file system and goes first. WorkingDirectory is a static buffer
    // and is emptied, so that the path of this folder does not reach later tests.
    void TearDown() override
    {
        Cache->drop();
        Fs->drop();
        ASSERT_EQ(0, chdir(Start.c_str()));
        io::CFileSystem::WorkingDirectory[0] = 0;
    }
    CCapsuleSceneNode* make()
    {
        CCapsuleSceneNode* c = new CCapsuleSceneNode(-1);
        Scene.Manager->getRootSceneNode()->addChild(c);
        c->drop();
        c->Init();
        return c;
    }

    std::string Start;
    io::CFileSystem* Fs = nullptr;
    collada::CResFileManager* Cache = nullptr;
    test::SGameScene Scene;
};

TEST_F(Capsule, PartsArePlacedAndScaled)
{
    CCapsuleSceneNode* c = make();
    EXPECT_EQ(gamenode::CAPSULE_SHAPE, u32(c->getType()));
    ASSERT_NE(nullptr, c->getTopCap());
    ASSERT_NE(nullptr, c->getBottomCap());
    ASSERT_NE(nullptr, c->getBody());
    EXPECT_NE(nullptr, dynamic_cast<CColladaRootLODSceneNode*>(c->getBody())) << "the game's roots";
    EXPECT_EQ(3u, c->getChildren().size());
    // The caps sit at half the height above and below the centre: 5 at the default height of 10,
    // 15 at 30. The bottom cap is turned half around x, so its quaternion has X at 1 or -1 and W
    // at 0; both signs mean the same turn, hence fabs.
    EXPECT_EQ(core::vector3df(0, 0, 5), c->getTopCap()->getPosition());
    EXPECT_EQ(core::vector3df(0, 0, -5), c->getBottomCap()->getPosition());
    EXPECT_EQ(core::vector3df(1, 1, 1), c->getBody()->getScale());
    const core::quaternion& turned = c->getBottomCap()->getRotation();
    EXPECT_NEAR(1.0f, std::fabs(turned.X), 1e-6f);
    EXPECT_NEAR(0.0f, turned.W, 1e-6f);

    c->SetHeight(30);
    EXPECT_EQ(core::vector3df(0, 0, 15), c->getTopCap()->getPosition());
    EXPECT_EQ(core::vector3df(0, 0, -15), c->getBottomCap()->getPosition());
    // Height and radius are scaled against a base of 10: height 30 gives z a factor of 3, and
    // radius 20 gives x and y a factor of 2. The radius must leave the body's height alone, but it
    // scales the caps in all three directions so they stay round.
    EXPECT_EQ(core::vector3df(1, 1, 3), c->getBody()->getScale());
    c->SetRadius(20);
    EXPECT_EQ(core::vector3df(2, 2, 3), c->getBody()->getScale());
    EXPECT_EQ(core::vector3df(2, 2, 2), c->getTopCap()->getScale());
    EXPECT_EQ(core::vector3df(2, 2, 2), c->getBottomCap()->getScale());
}

TEST_F(Capsule, InitAgainReplacesTheParts)
{
    CCapsuleSceneNode* c = make();
    c->SetHeight(30);
    scene::ISceneNode* oldBody = c->getBody();
    // The reference lets the test look at the old body after Init has replaced it; without it the
    // node could be gone already.
    oldBody->grab();
    c->Init();
    EXPECT_EQ(3u, c->getChildren().size());
    EXPECT_EQ(nullptr, oldBody->getParent()) << "the old body left the capsule";
    EXPECT_EQ(1, oldBody->getReferenceCount()) << "and the capsule let go of it";
    oldBody->drop();
    ASSERT_NE(nullptr, c->getTopCap());
    // The caps are back at 5 although the height was 30 before, so a second Init also restores the
    // default size.
    EXPECT_EQ(core::vector3df(0, 0, 5), c->getTopCap()->getPosition());
}

TEST_F(Capsule, MissingModelsLeaveNullPartsThatAreSkipped)
{
    // The file is deleted after SetUp wrote it and before the capsule loads. Only the body is
    // missing then: both caps are still made, and changing height or radius has to pass over the
    // null part.
    ASSERT_EQ(0, std::remove("Cylinder.bdae"));
    CCapsuleSceneNode* c = make();
    EXPECT_EQ(nullptr, c->getBody());
    EXPECT_NE(nullptr, c->getTopCap());
    c->SetHeight(20);
    c->SetRadius(5);
    EXPECT_EQ(2u, c->getChildren().size());
    c->remove();
}

} // namespace

// The level's world-space ray query over the debug shapes: a box turned a quarter about z and
// moved away from the origin is hit where it is in the world (a ray tested in the node's own
// space against world triangles would hit its untransformed place instead); the nearest of
// several shapes under the zones' nodes wins; hidden subtrees and other node kinds are not hit;
// the level's collision world stops the ray before shapes behind a wall.
namespace {

struct RayQuery : ::testing::Test
{
    RayQuery()
    {
        // The query starts from the zones' nodes, so the level needs a zone whose node is also in
        // the scene. Level is declared after Scene and therefore goes before it.
        Level.reset(new CLevel());
        auto zone = std::make_unique<CZone>(1);
        ZoneNode = new scene::CEmptySceneNode(-1);
        Scene.Manager->getRootSceneNode()->addChild(ZoneNode);
        ZoneNode->drop();
        zone->m_sceneNode = ZoneNode;
        Level->GetZonesManager()->AddZone(std::move(zone));
    }
    // A box of size (100, 20, 50) at `at`, turned a quarter about z: in the world it spans
    // x ±10 and y ±50 around `at`, z from at.z to at.z + 50.
    CBoxSceneNode* box(const core::vector3df& at, scene::ISceneNode* parent = nullptr)
    {
        auto* b = new CBoxSceneNode(-1);
        (parent ? parent : ZoneNode)->addChild(b);
        b->drop();
        b->Init(false);
        b->ChangeSize(core::vector3df(100, 20, 50));
        b->setPosition(at);
        // Half of a quarter turn is 45 degrees, whose sine and cosine are both the square root of
        // 0.5: the z and w parts of the quaternion.
        const f32 half = std::sqrt(0.5f);
        b->setRotation(core::quaternion(0, 0, half, half));
        b->updateAbsolutePosition(false);
        return b;
    }

    test::SGameScene Scene;
    std::unique_ptr<CLevel> Level;
    scene::ISceneNode* ZoneNode = nullptr;
};

TEST_F(RayQuery, TurnedAndMovedBoxIsHitWhereItIsInTheWorld)
{
    CBoxSceneNode* b = box(core::vector3df(100, 0, 0));
    // The function takes the node alone, so no level is involved here. The hit point is checked
    // only after a call that returned true.
    core::vector3df hit;
    // Along +y at x = 100: the box's world face at y = -50.
    ASSERT_TRUE(CLevel::IsObjectHitByRay(b, core::line3d<f32>(100, -200, 25, 100, 200, 25), hit));
    EXPECT_NEAR(hit.X, 100, 1e-3);
    EXPECT_NEAR(hit.Y, -50, 1e-3);
    EXPECT_NEAR(hit.Z, 25, 1e-3);
    // x = 130 lies inside the box's own x extent (±50) but outside its world one (±10).
    EXPECT_FALSE(CLevel::IsObjectHitByRay(b, core::line3d<f32>(130, -200, 25, 130, 200, 25), hit));
    // Near the origin, where the untransformed box would be: nothing.
    EXPECT_FALSE(CLevel::IsObjectHitByRay(b, core::line3d<f32>(0, -200, 25, 0, 200, 25), hit));
    // A segment that stops short of the box misses it.
    EXPECT_FALSE(CLevel::IsObjectHitByRay(b, core::line3d<f32>(100, -200, 25, 100, -60, 25), hit));
    // Another kind of node is never hit.
    EXPECT_FALSE(CLevel::IsObjectHitByRay(ZoneNode, core::line3d<f32>(100, -200, 25, 100, 200, 25), hit));
}

TEST_F(RayQuery, NearestVisibleShapeUnderTheZonesWins)
{
    scene::ISceneNode* group = new scene::CEmptySceneNode(-1);
    ZoneNode->addChild(group);
    group->drop();
    // The boxes reach 50 to either side in world y, so the far one starts at 250 and the near one
    // at 50. The far box is added first, so the winner is decided by distance and not by the order
    // in the tree.
    CBoxSceneNode* far = box(core::vector3df(0, 300, 0), group);
    CBoxSceneNode* near = box(core::vector3df(0, 100, 0));
    core::vector3df hit;
    const core::line3d<f32> ray(0, -200, 25, 0, 1000, 25);
    EXPECT_EQ(Level->GetNodeHitByRay(ray, hit), near);
    EXPECT_NEAR(hit.Y, 50, 1e-3);
    near->setVisible(false);
    EXPECT_EQ(Level->GetNodeHitByRay(ray, hit), far);
    EXPECT_NEAR(hit.Y, 250, 1e-3);
    // Only the parent is hidden, while the far box itself is still marked visible; the query has
    // to skip the whole subtree.
    group->setVisible(false);
    EXPECT_EQ(Level->GetNodeHitByRay(ray, hit), nullptr);
}

TEST_F(RayQuery, CollisionWorldStopsTheRay)
{
    // This box's near face is at y = 250, behind the wall at 200. The box added later has its face
    // at 50, before the wall, so the wall blocks only what lies behind it.
    box(core::vector3df(0, 300, 0));
    // A collision wall at y = 200, facing the ray's start, in the level's collision world.
    navfile::SCollisionRecord wall;
    wall.AddQuad(core::vector3df(-100, 200, -100), core::vector3df(100, 200, -100),
                 core::vector3df(100, 200, 100), core::vector3df(-100, 200, 100), core::vector3df(0, -1, 0));
    std::vector<std::uint8_t> bytes = navfile::WriteCollisionRecord(wall);
    // The object owns the component and has to live until both queries are done. Nothing here
    // passes the level to it, so Load and Init have to put the wall into the current level's
    // collision world.
    CGameObject object(1);
    auto* component = new CCollisionComponent(&object);
    object.AddComponent(component);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    component->Load(&stream);
    component->Init();
    core::vector3df hit;
    EXPECT_EQ(Level->GetNodeHitByRay(core::line3d<f32>(0, -200, 25, 0, 1000, 25), hit), nullptr);
    CBoxSceneNode* front = box(core::vector3df(0, 100, 0));
    EXPECT_EQ(Level->GetNodeHitByRay(core::line3d<f32>(0, -200, 25, 0, 1000, 25), hit), front);
}

// A face stops the ray only from the side it is drawn toward: face type 1 from outside, 2 from
// inside, 3 from both, 0 never; the plane's front (type 0) faces +z, its back (type 1) -z.
struct SRayFaceSideCase
{
    const char* name;
    char shape;       // 'b' box (turned: its world faces at y = +-50), 'p' plane, 'c' cylinder
    int faceType;     // for every face of the box, the plane, the cylinder's sides
    int nearFaceType; // the box's face 4 (own x = +hx, turned to world y = -50); -1: as faceType
    core::line3d<f32> ray;
    bool hits;
    core::vector3df point;
};

TEST_F(RayQuery, FacesStopRaysFromTheSideTheyAreDrawnToward)
{
    // The rays keep clear of the faces' diagonals and of the cylinder's sector edges. At y = 5
    // the cylinder's side (radius 50, eight sectors) lies at |x| = 47.92893.
    const core::line3d<f32> alongY(3, -200, 20, 3, 200, 20), fromInside(3, 0, 20, 3, 200, 20);
    const core::line3d<f32> down(5, 3, 100, 5, 3, -100), up(5, 3, -100, 5, 3, 100);
    const core::line3d<f32> alongX(-200, 5, 50, 200, 5, 50), outFromAxis(0, 5, 50, 200, 5, 50);
    // A face the ray meets from the wrong side is passed through, not treated as a stop. That is
    // why a box with only back faces is hit from outside at its far wall, y = 50, and why a box
    // without its near face is missed altogether: its far wall faces away from the ray.
    const SRayFaceSideCase cases[] = {
        {"box front, from outside", 'b', 1, -1, alongY, true, {3, -50, 20}},
        {"box front, from inside", 'b', 1, -1, fromInside, false, {}},
        {"box back, from outside: the far wall", 'b', 2, -1, alongY, true, {3, 50, 20}},
        {"box back, from inside", 'b', 2, -1, fromInside, true, {3, 50, 20}},
        {"box both, from outside", 'b', 3, -1, alongY, true, {3, -50, 20}},
        {"box with its near face not drawn", 'b', 1, 0, alongY, false, {}},
        {"box not drawn", 'b', 0, -1, alongY, false, {}},
        {"plane front, from above", 'p', 0, -1, down, true, {5, 3, 0}},
        {"plane front, from below", 'p', 0, -1, up, false, {}},
        {"plane back, from above", 'p', 1, -1, down, false, {}},
        {"plane back, from below", 'p', 1, -1, up, true, {5, 3, 0}},
        {"plane both, from below", 'p', 2, -1, up, true, {5, 3, 0}},
        {"cylinder front, from outside", 'c', 1, -1, alongX, true, {-47.92893f, 5, 50}},
        {"cylinder front, from the axis", 'c', 1, -1, outFromAxis, false, {}},
        {"cylinder back, from the axis", 'c', 2, -1, outFromAxis, true, {47.92893f, 5, 50}},
    };
    for (const SRayFaceSideCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One shape at a time, so that the level's query at the end can find only the shape of
        // this case.
        ZoneNode->removeAll();
        scene::ISceneNode* node = nullptr;
        if (c.shape == 'b') {
            CBoxSceneNode* b = box(core::vector3df(0, 0, 0));
            for (int f = 0; f < 6; ++f)
                b->SetFaceType(f, c.faceType);
            // The exception has to come after the loop, which would otherwise overwrite it.
            if (c.nearFaceType >= 0)
                b->SetFaceType(4, c.nearFaceType);
            node = b;
        } else if (c.shape == 'p') {
            auto* p = new CPlaneSceneNode(-1);
            ZoneNode->addChild(p);
            p->drop();
            p->Init();
            p->SetFaceType(c.faceType);
            node = p;
        } else {
            auto* cylinder = new CCylinderSceneNode(-1);
            ZoneNode->addChild(cylinder);
            cylinder->drop();
            cylinder->Init();
            cylinder->SetSectorsFaceType(c.faceType);
            node = cylinder;
        }
        node->updateAbsolutePosition(false);
        core::vector3df hit;
        const bool hits = CLevel::IsObjectHitByRay(node, c.ray, hit);
        EXPECT_EQ(c.hits, hits);
        // The point means something only when a hit was both expected and found; a wrong answer
        // has already been reported above.
        if (c.hits && hits) {
            EXPECT_NEAR(c.point.X, hit.X, 1e-3);
            EXPECT_NEAR(c.point.Y, hit.Y, 1e-3);
            EXPECT_NEAR(c.point.Z, hit.Z, 1e-3);
        }
        // The level's search must agree with the test on the single node, so the same rule about
        // sides is checked along both ways in.
        EXPECT_EQ(c.hits ? node : nullptr, Level->GetNodeHitByRay(c.ray, hit));
    }
}

} // namespace
