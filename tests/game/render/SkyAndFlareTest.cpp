// The sky box and the lens flare on a recording driver. The sky: every mesh of its model is
// drawn at the camera's position whatever the camera's turn, in ascending rendering layer, with
// the depth test off and given back; an invisible sky draws nothing; meshes past 32 buffers
// stop at the 32nd; a process buffer a mesh takes for a draw is given back. The flare: the
// billboard table (sizes, colours, materials), positions along the line through the point
// ahead of the camera, a flare that follows the camera, and a flare without Init (or with too
// few textures) that neither registers nor draws.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/ColladaNodeTypes.h"
#include "engine/collada/IColladaMesh.h"
#include "engine/scene/CBillboardSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/GeometryCreator.h"
#include "engine/video/CMaterialRendererManager.h"
#include "game/render/CCustomSkyBoxSceneNode.h"
#include "game/render/GameNodeTypes.h"
#include "game/render/LensFlareSceneNode.h"
#include "tests/game/render/RenderTestSupport.h"
#include "tests/support/PlainTexture.h"
#include "tools/renderdemo/WorldDemo.h"

#include <gtest/gtest.h>

using namespace vantry;

namespace {

// Records, per draw, the material's name, the world translation and the depth-test state,
// which it keeps.
class CSkyDriver : public test::CTargetDriver
{
public:
    // The state is copied at the moment of the draw, since the sky gives the depth test back after
    // each buffer and a later look would miss the change.
    struct SSkyDraw
    {
        std::string Material;
        core::vector3df Translation;
        bool DepthTest;
    };
    void drawImpl(const intrusive_ptr<const video::CVertexStreams>& streams,
                  const video::CPrimitiveStream& primitives, video::CDriverBinding** b) override
    {
        test::CTargetDriver::drawImpl(streams, primitives, b);
        // Elements 12 to 14 of the world matrix hold its translation.
        const core::CMatrix4<float>& w = getTransform(video::ETS_WORLD);
        // Both a missing material and a null name end up as an empty string, because a std::string
        // must not be built from a null pointer.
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

// Owns a driver, a scene manager and an active camera, which the sky and flare tests share.
// Manager is a raw pointer whose one reference is dropped in the destructor. Camera is borrowed
// from the scene and dies with it.
struct SkyFixture : ::testing::Test
{
    // The comma expression runs vantry::init() before the driver is constructed, which a call in
    // the constructor's body would be too late for.
    SkyFixture() : Driver((vantry::init(), new CSkyDriver()), false)
    {
        Manager = new scene::CSceneManager(Driver.get(), nullptr, nullptr, nullptr, nullptr);
        // The camera stands away from the origin and looks along no axis, so a sky that ignored
        // its position or took on its turn would show up in the recorded translations.
        Camera = new scene::CCameraSceneNode(-1, core::vector3df(100, 5, -20),
                                             core::vector3df(130, -40, 70), false);
        Manager->getRootSceneNode()->addChild(Camera);
        Camera->drop();
        Manager->setActiveCamera(Camera);
        Renderer = Driver->getMaterialRendererManager()->createPinkWireFrameMaterialRenderer("sky test");
    }
    // The body runs before the members are destroyed, so the manager's reference goes while Driver
    // and Renderer are still held.
    ~SkyFixture() override { Manager->drop(); }

    // A mesh of `buffers` cube buffers, each with a material named `name`.
    intrusive_ptr<scene::CMesh> mesh(const char* name, u32 buffers = 1)
    {
        intrusive_ptr<scene::CMesh> m(new scene::CMesh());
        intrusive_ptr<scene::CMesh> cube = scene::createCubeMesh(0xFFFFFFFF, Driver.get(), 1.0f);
        for (u32 i = 0; i < buffers; ++i) {
            // The same cube buffer is added each time, but every entry gets a material of its own.
            // The name is what later identifies the mesh in SkyDraws.
            m->addMeshBuffer(cube->getMeshBuffer(0), video::CMaterial::allocate(Renderer, name, 0), nullptr);
        }
        return m;
    }
    // A sky whose model root holds mesh nodes at the origin with the given layers.
    CCustomSkyBoxSceneNode* sky(const std::vector<std::pair<const char*, s32>>& layers)
    {
        // Each node is dropped once its parent holds it, and the root once the sky has it. The
        // returned sky belongs to the scene, so the pointer is good only while it stays there.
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
    void frame()
    {
        // Without this, the draws of earlier frames and of direct render() calls would be counted
        // again. After frame(), SkyDraws holds that one frame.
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
    // The layers are given out of order, so drawing in insertion order would fail. The -1 checks
    // that layers compare as signed numbers.
    CCustomSkyBoxSceneNode* s = sky({{"three", 3}, {"minus one", -1}, {"zero", 0}});
    frame();
    ASSERT_EQ(Driver->SkyDraws.size(), 3u);
    const char* order[] = {"minus one", "zero", "three"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Driver->SkyDraws[i].Material, order[i]);
        // The mesh nodes sit at the origin, so the expected translation is exactly the camera's
        // position.
        EXPECT_EQ(Driver->SkyDraws[i].Translation, core::vector3df(100, 5, -20)) << order[i];
        EXPECT_FALSE(Driver->SkyDraws[i].DepthTest);
    }
    // render() is called directly here and again below, with the test first on and then off.
    // Together they show that the former state is restored: code that simply switched the test on
    // at the end would pass here and fail below.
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
    // One buffer more than the limit of 32. The node's offset of (1, 2, 3) is added to the
    // camera's (100, 5, -20), giving (101, 7, -17).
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
    intrusive_ptr<video::CMaterial> getMaterial(u32 i) const override
    {
        // Withholding the material leaves a prepared buffer that cannot be drawn, the case in
        // which the release is easily skipped.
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
    u32 onPrepareBufferForRendering(collada::E_PREPARE_BUFFER_STEP, video::IVideoDriver*, u32) override
    {
        // Counts every call whatever the answer, so Lent is the number of times a buffer was asked
        // for, not the number really lent.
        ++Lent;
        return Answer;
    }
    void releaseProcessBuffer(video::IVideoDriver*, u32) override { ++GivenBack; }

    intrusive_ptr<scene::CMesh> Inner;
    // What the next prepare call returns; a test sets it to choose the driver's reply.
    u32 Answer = video::EDAR_SUCCESS;
    bool WithMaterials = true;
    int Lent = 0;
    int GivenBack = 0;
};

// Two buffers over three frames make 6 prepare calls in each case. EDAR_SUCCESS and EDAR_SOURCE
// mean a buffer was taken, so 6 must come back. The other two answers still draw 6 times but took
// nothing, so a release there would be one too many.
TEST_F(SkyFixture, ProcessBuffersTakenForADrawAreGivenBack)
{
    struct SCase { u32 answer; bool materials; int draws; int givenBack; };
    static const SCase Cases[] = {
        {video::EDAR_SUCCESS, true, 6, 6},     // lent: back after each draw
        {video::EDAR_SUCCESS, false, 0, 6},    // lent, nothing to draw with: back all the same
        {video::EDAR_SOURCE, true, 6, 6},
        {collada::EPBR_NOTHING_TO_PREPARE, true, 6, 0},
        {video::EDAR_FAILED, true, 6, 0},
    };
    for (const SCase& c : Cases) {
        // The test keeps its own reference to the mesh in order to read the counters after the
        // frames.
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
        // Several frames are run so that a buffer kept from one frame to the next shows as a
        // difference in the totals.
        for (int frames = 0; frames < 3; ++frames) {
            frame();
            draws += Driver->SkyDraws.size();
        }
        EXPECT_EQ(6, m->Lent) << "answer " << c.answer;
        EXPECT_EQ(size_t(c.draws), draws) << "answer " << c.answer;
        EXPECT_EQ(c.givenBack, m->GivenBack) << "answer " << c.answer << " materials " << c.materials;
        // A sky left in the scene would go on drawing and add to the next case's count.
        s->remove();
    }
}

// A model that cannot be loaded leaves a node that is still valid: no root, an empty box at the
// origin, and nothing drawn in a full frame. Its type and culling mode do not depend on the model.
TEST_F(SkyFixture, SkyWithoutModelIsEmptyAndCannotBeCloned)
{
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
    // Makes the four textures Init needs and puts the flare in the scene, but leaves Init to each
    // test, since some want other arguments or a failing call. Flare is borrowed from the scene,
    // like Camera.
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
    // Expected material index for each billboard row. The 13 billboards share four materials, one
    // per texture, and rows 4 to 12 all use the last.
    const int materialOf[13] = {0, 2, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    for (int row = 0; row < 13; ++row) {
        scene::CBillboardSceneNode* b = Flare->getBillboard(row);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getParent(), Flare);
        EXPECT_EQ(b->getID(), row);
        EXPECT_EQ(b->getMaterial(0), Flare->getMaterial(u32(materialOf[row]))) << row;
        // At scale 1 a billboard is as wide as its entry in minimalScaleValues.
        EXPECT_EQ(b->getSize().Width, minimalScaleValues[row].Width);
    }
    EXPECT_EQ(GetLensFlareColor(6, 99), video::SColor(230, 51, 128, 230));
    // A new scale must reach the billboards Init has already made: row 0 becomes 16 by 16 and row
    // 3 becomes 1.6 wide.
    Flare->SetScale(2.0f);
    EXPECT_EQ(Flare->getBillboard(0)->getSize(), core::dimension2d<f32>(16, 16));
    EXPECT_FLOAT_EQ(Flare->getBillboard(3)->getSize().Width, 1.6f);
    // The flare reports the box of its first billboard, not a union of all 13.
    EXPECT_EQ(Flare->getBoundingBox(), Flare->getBillboard(0)->getBoundingBox());
}

// One place for the flare, with the position expected for each of the 13 rows, relative to the
// flare.
struct SFlareCase
{
    const char* what;
    core::vector3df source;
    core::vector3df expected[13];
};

// The flare at (30, 0, 40) is 50 away from the camera, and the point 50 straight ahead is (0, 0,
// 50). The way from the one to the other is (-30, 0, 10), and each row sits at a fixed share of
// it: row 3 at 0.1 gives (-3, 0, 1), row 12 at 1.5 gives (-45, 0, 15). With the flare straight
// ahead the two points coincide, so every row falls on the flare itself.
TEST_F(FlareFixture, BillboardsLieOnTheLineThroughThePointAhead)
{
    ASSERT_TRUE(Flare->Init(Textures, true, 1.0f));
    Camera->setPosition(core::vector3df(0, 0, 0));
    Camera->setTarget(core::vector3df(0, 0, 1));
    // No frame is run in this test, so the absolute positions of the camera here and of the flare
    // below are brought up to date by hand before render() places the billboards.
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
    // Only the flare is animated below, not the whole scene, so the camera's absolute position
    // must be current beforehand.
    Camera->updateAbsolutePosition(false);
    Flare->onAnimate(0);
    EXPECT_EQ(Flare->getPosition(), core::vector3df(100, 5, -20));
    Flare->SetCameraOffset(core::vector3df(0, 50, 0));
    Flare->onAnimate(0);
    // The offset is added to the camera's position: 5 + 50 gives y = 55.
    EXPECT_EQ(Flare->getPosition(), core::vector3df(100, 55, -20));
    // Fixing the flare moves it at once, before any onAnimate, to the bare offset without the
    // camera's share.
    Flare->SetFixed(true);
    EXPECT_EQ(Flare->getPosition(), core::vector3df(0, 50, 0));
    Flare->onAnimate(0);
    EXPECT_EQ(Flare->getPosition(), core::vector3df(0, 50, 0)) << "a fixed flare stays";
}

TEST_F(FlareFixture, FlareWithoutInitOrWithTooFewTexturesIsEmpty)
{
    // Three textures are one too few. Init must then refuse without building part of the table, so
    // the getters below return null or zero.
    Textures.pop_back();
    EXPECT_FALSE(Flare->Init(Textures, true, 1.0f));
    EXPECT_EQ(Flare->getMaterialCount(), 0u);
    EXPECT_EQ(Flare->getMaterial(0), nullptr);
    EXPECT_EQ(Flare->getBillboard(0), nullptr);
    EXPECT_EQ(Flare->getBoundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));
    // A direct render() must cope with the empty table. The frame after it goes through
    // registration and must draw nothing.
    Flare->render(nullptr);
    frame();
    EXPECT_TRUE(Driver->SkyDraws.empty());
}

TEST_F(FlareFixture, BillboardsGoWithTheFlare)
{
    ASSERT_TRUE(Flare->Init(Textures, true, 1.0f));
    scene::CBillboardSceneNode* b = Flare->getBillboard(5);
    // This extra reference keeps the billboard alive after its flare is gone, so that its count
    // and parent can still be read. It is the 1 expected below, and the final drop() releases it.
    b->grab();
    Flare->remove();
    EXPECT_EQ(b->getReferenceCount(), 1) << "neither the child link nor the creation reference is left";
    EXPECT_EQ(b->getParent(), nullptr);
    b->drop();
}

} // namespace
