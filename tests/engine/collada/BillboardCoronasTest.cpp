// Billboard and coronas nodes of model files: which way a billboard's front axis turns for free
// and axial billboards and both facings, its widened boxes, its plain-transform fallback; a
// corona's quad, spin angle, depth handling, occlusion and attributes, against hand values.
#include "engine/collada/CColladaBillboardSceneNode.h"
#include "engine/collada/CColladaCoronasSceneNode.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/InitSteps.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/support/RecordingDriver.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantry;
using namespace vantry::collada;
using core::vector3df;
namespace mf = ov::modelfile;

namespace {

// A recording driver that also notes the depth function of every draw.
class CDepthDriver : public test::CRecordingDriver
{
public:
    // The depth function lives in a plain field here, so a test can set it, let a node draw, and
    // read back what the node left behind.
    video::E_COMPARE_FUNC getDepthFunc() const override { return Depth; }
    void setDepthFunc(video::E_COMPARE_FUNC f) override { Depth = f; }
    void drawImpl(const intrusive_ptr<const video::CVertexStreams>& streams,
                  const video::CPrimitiveStream& primitives, video::CDriverBinding** b) override
    {
        // Noted at the moment of the draw, because a node may put the old function back straight
        // afterwards and the final state would not show what the draw used.
        DepthAtDraw.push_back(getDepthFunc());
        CRecordingDriver::drawImpl(streams, primitives, b);
    }
    std::vector<video::E_COMPARE_FUNC> DepthAtDraw;
    video::E_COMPARE_FUNC Depth = video::ECF_LESS;
};

// A scene manager that counts registrations instead of filing them.
class CCountingManager : public scene::CSceneManager
{
public:
    explicit CCountingManager(video::IVideoDriver* driver)
        : scene::CSceneManager(driver, nullptr, nullptr, nullptr, nullptr)
    {
    }
    // Keeps the arguments of the latest call and files nothing, so no render pass runs from it.
    // Returning true reports the node as accepted.
    bool registerNodeForRendering(scene::ISceneNode* node, const intrusive_ptr<video::CMaterial>&,
                                  void* data, scene::E_SCENE_NODE_RENDER_PASS pass,
                                  const core::vector3df*, s32 layer) override
    {
        Registered.push_back(node);
        LastData = data;
        LastPass = pass;
        LastLayer = layer;
        return true;
    }
    // Plain pointers without a reference of their own: they hold good only as long as the scene
    // graph keeps the nodes.
    std::vector<scene::ISceneNode*> Registered;
    void* LastData = nullptr;
    scene::E_SCENE_NODE_RENDER_PASS LastPass = scene::ESNRP_NONE;
    s32 LastLayer = 0;
};

// Gives each test a fresh manager and recording driver, plus helpers that build cameras and
// billboards under the manager's root. The helpers return raw pointers that the scene graph owns,
// so they end with removeAll() or with the manager.
class BillboardsAndCoronas : public ov::test::CModelFolderTest
{
protected:
    BillboardsAndCoronas() : CModelFolderTest("billboards") {}
    void SetUp() override
    {
        CModelFolderTest::SetUp();
        vantry::init();
        driver.reset(new CDepthDriver(), false);
        manager.reset(new CCountingManager(driver.get()), false);
    }
    void TearDown() override
    {
        // The manager was built on the raw driver pointer, so it goes before the driver.
        manager.reset();
        driver.reset();
        CModelFolderTest::TearDown();
    }

    // Makes a camera the active one and hands its matrices to the driver directly, since no scene
    // is drawn here that would do it. The position is updated first, then the matrices, and only
    // then are they copied to the driver; a camera moved later would need the same steps again.
    scene::CCameraSceneNode* camera(const vector3df& at, const vector3df& target)
    {
        scene::CCameraSceneNode* c = new scene::CCameraSceneNode(-1, at, target, false);
        manager->getRootSceneNode()->addChild(c);
        // The root now holds the camera, so the reference from new is given back; the pointer
        // stays usable until the root lets go of its children.
        c->drop();
        manager->setActiveCamera(c);
        c->updateAbsolutePosition(false);
        c->recalculateMatrices();
        driver->setTransform(video::ETS_VIEW, c->getViewMatrix());
        driver->setTransform(video::ETS_PROJECTION, c->getProjectionMatrix());
        return c;
    }

    // A file with one node "bb" carrying the billboard record.
    CColladaDatabase billboardFile(const std::vector<float>& record)
    {
        mf::SModelDesc d;
        mf::SNodeDesc n;
        n.id = n.name = "bb";
        n.billboard = record;
        d.nodes.push_back(n);
        // A name of its own: the cache keeps files by name while databases of them live.
        const std::string name = "bb" + std::to_string(files++) + ".bdae";
        // EXPECT rather than ASSERT, because an ASSERT macro returns without a value and cannot
        // stand in a function that returns a database. Callers check isValid() where it matters.
        EXPECT_TRUE(mf::WriteBytes(name, mf::WriteModelFile(d)));
        return CColladaDatabase(name.c_str());
    }

    // The billboard below a plain parent at `parentAt`, updated.
    CBillboardSceneNode* billboard(const CColladaDatabase& db, const vector3df& parentAt)
    {
        scene::CEmptySceneNode* parent = new scene::CEmptySceneNode(-1);
        parent->setPosition(parentAt);
        manager->getRootSceneNode()->addChild(parent);
        parent->drop();
        CBillboardSceneNode* node = new CBillboardSceneNode(db, db.getNode("bb"));
        parent->addChild(node);
        node->drop();
        // The parent's world position has to be current before a test updates the billboard alone,
        // because the expected positions are all relative to it.
        parent->updateAbsolutePosition(true);
        return node;
    }

    intrusive_ptr<CDepthDriver> driver;
    intrusive_ptr<CCountingManager> manager;
    // Numbers the files bb0.bdae, bb1.bdae and so on. It starts at 0 again in each test, as
    // GoogleTest builds a new fixture object for every one.
    int files = 0;
};

// Takes an axis through the rotation part of the node's world matrix and normalizes it, so that
// only the direction is compared; position and uniform scale drop out.
vector3df turned(const scene::ISceneNode& node, const vector3df& axis)
{
    vector3df v = axis;
    node.getAbsoluteTransformation().rotateVect(v);
    return v.normalize();
}

void expectNear(const vector3df& expected, const vector3df& actual, const char* what)
{
    EXPECT_NEAR(expected.X, actual.X, 1e-5) << what;
    EXPECT_NEAR(expected.Y, actual.Y, 1e-5) << what;
    EXPECT_NEAR(expected.Z, actual.Z, 1e-5) << what;
}

} // namespace

// Every record starts with front +z and up +y; type 0 is free, 2 axial, facing 0 looks at the
// camera's position, 2 against its view direction. With the eye at (10, 0, -10) and the node at
// the origin, facing 0 gives (10, 0, -10) normalized, (0.707, 0, -0.707), while facing 2 negates
// the view direction +z and gives (0, 0, -1). An axial node loses the part along up: an eye at
// (10, 20, 0) leaves (10, 0, 0), so front becomes (1, 0, 0).
TEST_F(BillboardsAndCoronas, BillboardsTurnTheirFrontAxisAsTheirTypeAndFacingSay)
{
    struct SCase
    {
        const char* what;
        std::vector<float> record; // type, facing, front, up
        vector3df parent, eye, target;
        vector3df front, up;       // where the record's axes end up
    };
    const float s = 1.f / std::sqrt(2.f);
    const SCase cases[] = {
        {"free, toward the camera", {0, 0, 0, 0, 1, 0, 1, 0}, {0, 0, 0}, {0, 0, -10}, {0, 0, 0},
         {0, 0, -1}, {0, 1, 0}},
        {"free, toward an off-axis camera's position", {0, 0, 0, 0, 1, 0, 1, 0}, {0, 0, 0},
         {10, 0, -10}, {10, 0, 0}, {s, 0, -s}, {0, 1, 0}},
        {"free, against the view direction wherever it is on screen", {0, 2, 0, 0, 1, 0, 1, 0},
         {0, 0, 0}, {10, 0, -10}, {10, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"axial: turns about up only, never tilts toward a camera above", {2, 0, 0, 0, 1, 0, 1, 0},
         {0, 0, 0}, {10, 20, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"axial against the view direction", {2, 2, 0, 0, 1, 0, 1, 0}, {0, 0, 0}, {-10, 10, 0},
         {0, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
        {"free, below a moved parent", {0, 0, 0, 0, 1, 0, 1, 0}, {5, 0, 0}, {5, 0, 10},
         {5, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    };
    for (const SCase& c : cases) {
        CColladaDatabase db = billboardFile(c.record);
        ASSERT_TRUE(db.isValid()) << c.what;
        // The camera must be active before the billboard is updated, since the turn is worked out
        // in the update and not when drawing.
        camera(c.eye, c.target);
        CBillboardSceneNode* node = billboard(db, c.parent);
        // Shows that the record came through the file; without it the node would have nothing to
        // turn by.
        ASSERT_NE(nullptr, node->getBillboardRecord()) << c.what;
        node->updateAbsolutePosition(false);
        expectNear(c.front, turned(*node, vector3df(0, 0, 1)), c.what);
        expectNear(c.up, turned(*node, vector3df(0, 1, 0)), c.what);
        expectNear(c.parent, node->getAbsolutePosition(), c.what);
        // Removes this case's camera and billboard while db is still in scope, so the next case
        // starts from an empty scene.
        manager->getRootSceneNode()->removeAll();
    }
}

TEST_F(BillboardsAndCoronas, BillboardsWithoutCameraOrWithDegenerateAxes)
{
    // No active camera: a plain transform node (its relative transformation under the parent).
    CColladaDatabase db = billboardFile({0, 0, 0, 0, 1, 0, 1, 0});
    // No camera has been made in this test yet, and the node's own transformation is the identity,
    // so the parent's (1, 2, 3) is all that should show.
    CBillboardSceneNode* node = billboard(db, vector3df(1, 2, 3));
    node->updateAbsolutePosition(false);
    expectNear(vector3df(0, 0, 1), turned(*node, vector3df(0, 0, 1)), "no camera");
    expectNear(vector3df(1, 2, 3), node->getAbsolutePosition(), "no camera");
    manager->getRootSceneNode()->removeAll();

    // Front and up parallel: a free billboard's subtree collapses onto the parent's position.
    CColladaDatabase flat = billboardFile({0, 0, 0, 1, 0, 0, 1, 0});
    camera(vector3df(0, 0, -10), vector3df(0, 0, 0));
    node = billboard(flat, vector3df(1, 2, 3));
    // An offset that would show if it were applied: an ordinary child would land at (5, 6, 7), the
    // collapsed one stays at (1, 2, 3).
    node->setPosition(vector3df(4, 4, 4));
    node->updateAbsolutePosition(false);
    expectNear(vector3df(1, 2, 3), node->getAbsolutePosition(), "degenerate axes");
    // The first twelve elements hold the three axis rows; the translation follows them and is what
    // the position check above reads.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(0.f, node->getAbsoluteTransformation()[i]) << i;
}

TEST_F(BillboardsAndCoronas, BillboardBoxesCoverEveryTurn)
{
    struct SCase
    {
        std::vector<float> record;
        // True only if up is exactly y, when turning cannot change a point's height. The second
        // record's up leans about 2.3 degrees from y, and that already calls for the cube.
        bool keepsY;
    };
    const SCase cases[] = {
        {{2, 0, 0, 0, 1, 0, 1, 0}, true},       // axial about exactly y
        {{2, 0, 0, 0, 1, 0, 0.999f, 0.04f}, false}, // axial about another axis: a cube
        {{0, 0, 0, 0, 1, 0, 1, 0}, false},      // free: a cube
    };
    // A corner at (1, 1, 1) lies sqrt(3), about 1.732, from the centre, so a cube of that half
    // size holds the box in any rotation. The axial case uses the same reach in X and Z, although
    // sqrt(2) would cover a turn about y; a tighter box would fail here.
    const f32 r = std::sqrt(3.f); // the unit box's corner
    for (const SCase& c : cases) {
        CColladaDatabase db = billboardFile(c.record);
        camera(vector3df(0, 0, -10), vector3df(0, 0, 0));
        CBillboardSceneNode* node = billboard(db, vector3df(10, 0, 0));
        node->computeBoundingBox();
        const core::aabbox3df& box = node->getBoundingBox();
        EXPECT_FLOAT_EQ(-r, box.MinEdge.X);
        EXPECT_FLOAT_EQ(r, box.MaxEdge.Z);
        EXPECT_FLOAT_EQ(c.keepsY ? 1.f : r, box.MaxEdge.Y);
        // The world box is the parent's move of it, whatever the camera does.
        node->updateAbsolutePosition(false);
        const core::aabbox3df before = node->getTransformedBoundingBox();
        EXPECT_FLOAT_EQ(10.f - r, before.MinEdge.X);
        // A second camera takes over as the active one, so the billboard turns to a new direction.
        // The edges are compared exactly, as the turn must not enter the world box at all.
        camera(vector3df(30, 5, 0), vector3df(0, 0, 0));
        node->updateAbsolutePosition(false);
        const core::aabbox3df after = node->getTransformedBoundingBox();
        EXPECT_EQ(before.MinEdge, after.MinEdge);
        EXPECT_EQ(before.MaxEdge, after.MaxEdge);
        manager->getRootSceneNode()->removeAll();
    }
}

TEST_F(BillboardsAndCoronas, CoronasComeFromTheirRecordsAndSpinWithDistance)
{
    mf::SModelDesc d;
    // Id, name, width, height, spin rate and base angle, as the checks below read them back.
    d.coronas.push_back({"glow", "Glow", 2.f, 3.f, 1.f, 0.5f});
    ASSERT_TRUE(mf::WriteBytes("glow.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("glow.bdae");
    ASSERT_TRUE(db.isValid());
    const SCoronas* record = db.getCoronas("glow");
    ASSERT_NE(nullptr, record);
    scene::ISceneNode* made = db.getFactory()->createCoronas(db, driver.get(), record, nullptr);
    ASSERT_NE(nullptr, made);
    // Checked ahead of the static_cast below, which has no check of its own.
    EXPECT_EQ(ESNT_DAE_CORONAS, made->getType());
    CCoronasSceneNode& node = static_cast<CCoronasSceneNode&>(*made);
    EXPECT_STREQ("Glow", node.getName());
    EXPECT_EQ(core::dimension2d<f32>(2.f, 3.f), node.getSize());
    // Rate 1: pi more for every 50 units; rate 0 keeps the base angle.
    EXPECT_FLOAT_EQ(0.5f, node.getAngle(0));
    // The angle is not wrapped: at distance 100 it is 0.5 + 2 pi, about 6.78, rather than 0.5
    // again.
    EXPECT_FLOAT_EQ(0.5f + 3.1415927f, node.getAngle(50));
    EXPECT_FLOAT_EQ(0.5f + 2 * 3.1415927f, node.getAngle(100));
    // Built without a record, so both rate and base angle are 0 and the distance makes no
    // difference.
    CCoronasSceneNode still(driver.get(), 1, vector3df(), nullptr, core::dimension2d<f32>(1, 1),
                            video::SColor(255, 1, 2, 3));
    EXPECT_FLOAT_EQ(0.f, still.getAngle(1234));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(video::SColor(255, 255, 255, 255), node.getVertices()[i].Color) << i;
    // The node was never added to a scene, so the test itself gives back the reference it got from
    // the factory.
    made->drop();
}

TEST_F(BillboardsAndCoronas, CoronasDrawAFixedSizeQuadOnTopAndLeaveTheDepthTestAlone)
{
    camera(vector3df(0, 0, -10), vector3df(0, 0, 0));
    // Neither the driver's initial ECF_LESS nor the ECF_ALWAYS of the draw, so the last depth
    // check passes only if the node restores what it found.
    driver->setDepthFunc(video::ECF_LEQUAL);
    // Two lights on the view axis, near and far: the same quad over the same screen point.
    std::vector<std::vector<vector3df>> quads;
    // With the eye at z = -10 the lights are 10 and 50 units away. Their corners must still match
    // in world space, so the quad's place and size cannot depend on the light's distance.
    for (f32 z : {0.f, 40.f}) {
        CCoronasSceneNode* node = new CCoronasSceneNode(
            driver.get(), -1, vector3df(0, 0, z), nullptr, core::dimension2d<f32>(1, 1),
            video::SColor(255, 9, 9, 9));
        manager->getRootSceneNode()->addChild(node);
        node->drop();
        node->updateAbsolutePosition(false);
        // The same pointer value the node passes as data when it registers itself, as the last
        // test checks.
        node->render(reinterpret_cast<void*>(1));
        std::vector<vector3df> quad;
        for (int i = 0; i < 4; ++i)
            quad.push_back(node->getVertices()[i].Pos);
        quads.push_back(quad);
        // The normal faces the viewer.
        expectNear(vector3df(0, 0, -1), node->getVertices()[0].Normal, "normal");
    }
    // Stops here on a wrong count, because Draws[0] is read further down.
    ASSERT_EQ(2u, driver->Draws.size());
    for (int i = 0; i < 4; ++i)
        expectNear(quads[0][i], quads[1][i], "same apparent size");
    // Corners 0 and 1 on one edge, 2 and 3 on the other, 2 x size apart each way (half
    // extents of 2 x width and 2 x height); 0 and 2 at the bottom.
    const std::vector<vector3df>& q = quads[0];
    // Equal opposite edges make a parallelogram, and the zero dot product below makes it a
    // rectangle. Size 1 x 1 gives half extents of 2 and so edges of 4. Corner 0 lies below corner
    // 1 only because a node without a record has angle 0.
    expectNear(q[0] - q[2], q[1] - q[3], "edges");
    expectNear(q[1] - q[0], q[3] - q[2], "edges");
    EXPECT_NEAR(4.f, (q[0] - q[2]).getLength(), 1e-4);
    EXPECT_NEAR(4.f, (q[1] - q[0]).getLength(), 1e-4);
    EXPECT_NEAR(0.f, (q[0] - q[2]).dotProduct(q[1] - q[0]), 1e-4);
    EXPECT_LT(q[0].Y, q[1].Y);
    EXPECT_EQ(video::EPT_TRIANGLE_STRIP, driver->Draws[0].Primitives.PrimitiveType);
    for (video::E_COMPARE_FUNC f : driver->DepthAtDraw)
        EXPECT_EQ(video::ECF_ALWAYS, f);
    EXPECT_EQ(video::ECF_LEQUAL, driver->getDepthFunc());

    // A light in the camera's plane or behind it is not drawn (no division by its depth).
    CCoronasSceneNode* behind = new CCoronasSceneNode(
        driver.get(), -1, vector3df(0, 0, -20), nullptr, core::dimension2d<f32>(1, 1),
        video::SColor(255, 9, 9, 9));
    manager->getRootSceneNode()->addChild(behind);
    behind->drop();
    behind->updateAbsolutePosition(false);
    behind->render(reinterpret_cast<void*>(1));
    EXPECT_EQ(2u, driver->Draws.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(behind->getVertices()[i].Pos.X));
}

TEST_F(BillboardsAndCoronas, CoronasRegisterUnlessOccludedAndKeepTheirAttributes)
{
    camera(vector3df(0, 0, -10), vector3df(0, 0, 0));
    CCoronasSceneNode* node = new CCoronasSceneNode(driver.get(), -1, vector3df(0, 0, 5), nullptr,
                                                    core::dimension2d<f32>(1, 1),
                                                    video::SColor(255, 9, 9, 9));
    manager->getRootSceneNode()->addChild(node);
    node->drop();
    node->updateAbsolutePosition(false);
    EXPECT_TRUE(node->onRegisterSceneNode());
    ASSERT_EQ(1u, manager->Registered.size());
    EXPECT_EQ(reinterpret_cast<void*>(1), manager->LastData);
    EXPECT_EQ(scene::ESNRP_AUTOMATIC, manager->LastPass);
    // The largest s32, so no other node can be given a higher layer.
    EXPECT_EQ(0x7FFFFFFF, manager->LastLayer);
    // Static, so the lambda can write to them without capturing anything.
    static vector3df seenStart, seenEnd;
    node->setOcclusionTest([](const vector3df& start, const vector3df& end) {
        seenStart = start;
        seenEnd = end;
        return true;
    });
    // Hidden: not registered, but the walk still visits the children.
    EXPECT_TRUE(node->onRegisterSceneNode());
    // Still the one entry from before the test was set: a true result from the callback means
    // hidden. The segment it gets runs from the light to the camera's eye.
    EXPECT_EQ(1u, manager->Registered.size());
    expectNear(vector3df(0, 0, 5), seenStart, "segment start");
    expectNear(vector3df(0, 0, -10), seenEnd, "segment end");

    io::CAttributes attributes;
    attributes.addFloat("Width", 0.f, false);
    attributes.addFloat("Height", 4.f, false);
    attributes.addColor("VColor", video::SColor(255, 10, 20, 30), false);
    node->deserializeAttributes(&attributes, nullptr);
    // A Width of 0 leaves the node 1 wide, so the quad keeps an area, while the Height of 4 is
    // taken as it is.
    EXPECT_EQ(core::dimension2d<f32>(1.f, 4.f), node->getSize());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(video::SColor(255, 10, 20, 30), node->getVertices()[i].Color) << i;
    io::CAttributes out;
    node->serializeAttributes(&out, nullptr);
    // Counts every entry, so any further attribute written by the node or its bases has to change
    // this number.
    EXPECT_EQ(3u, out.getAttributeCount());
    EXPECT_EQ(video::SColor(255, 10, 20, 30), out.getColor("VColor"));
    EXPECT_FLOAT_EQ(4.f, out.getFloat("Height"));
}
