// Colour and texture-transform tracks of model-file particles, on files written to disk and
// built through the model factory: the nodes take the key data of the first clip's start from
// the animation streaming manager (read from the streamed tail when the segment is streamed)
// and hold it while they live; bytes and floats give the same colour; a texture-transform
// track turns the particles' texture by its rotation in degrees.
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/InitSteps.h"
#include "engine/ps/collada/CParticleSystemSceneNode.h"
#include "engine/ps/collada/CVantryNewParticleSystemSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/support/RecordingDriver.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantry;
using namespace vantry::collada;
namespace mf = ov::modelfile;

namespace {

// How the colour keys are stored.
enum EColourKeys
{
    BYTES_4,
    BYTES_3,
    FLOATS_4,
};

// Red to blue over 1000 ms; the texture's offset u steps from 0 to 0.5 and its rotation from 0
// to 90 degrees at 200 ms (texture transforms are read without interpolation).
mf::SModelDesc trackedModel(EColourKeys keys, bool streamed)
{
    mf::SModelDesc d;
    mf::SEffectDesc fx;
    fx.id = "fxEmber";
    fx.profiles[0].techniques.push_back({"main", {mf::SPassDesc()}});
    fx.profiles[1] = fx.profiles[0];
    d.effectBodies.push_back(fx);
    mf::SMaterialDesc m;
    m.id = "emberMat";
    m.effectReference = "#fxEmber";
    m.effect = 0;
    d.materials.push_back(m);

    mf::SChannelDesc colour;
    colour.target = "emberMat";
    colour.type = 86;
    colour.parameterName = "__vantry_Diffuse_color";
    colour.inputIndex = 0;
    colour.outputIndex = 1;
    colour.valueType = keys == FLOATS_4 ? 6 : 1;
    colour.componentCount = keys == BYTES_3 ? 3 : 4;
    mf::SAnimationDesc a;
    a.id = "emberColor";
    a.channels = {colour};
    mf::SChannelDesc offset = colour;
    offset.type = 87;
    offset.parameterName = "texture";
    offset.inputIndex = 4;
    offset.outputIndex = 2;
    offset.valueType = 6;
    offset.componentCount = 1;
    mf::SChannelDesc rotation = offset;
    rotation.type = 89;
    rotation.outputIndex = 3;
    mf::SAnimationDesc t;
    t.id = "emberTexture";
    t.channels = {offset, rotation};
    d.animations = {a, t};

    mf::SSegmentDesc s;
    s.start = 0;
    s.end = 10000;
    s.streamed = streamed;
    const mf::SKeyVector values = keys == BYTES_4   ? mf::KeysU8({255, 0, 0, 255, 0, 0, 255, 255})
                            : keys == BYTES_3 ? mf::KeysU8({255, 0, 0, 0, 0, 255})
                                              : mf::KeysF32({1, 0, 0, 1, 0, 0, 1, 1}, 4);
    s.vectors = {mf::KeysS32({0, 1000}), values, mf::KeysF32({0, 0.5f}, 1),
                 mf::KeysF32({0, 90}, 1), mf::KeysS32({0, 200})};
    d.segments = {s};
    d.wholeEnd = 10000;

    mf::SEmitterDesc e;
    e.id = "embers";
    e.maxParticles = 8;
    e.birthRate = 1000;
    e.life = 2;
    e.animKeyMappingType = 1;
    e.animLength = 1;
    e.shape = {1, 1, 1};
    d.emitters = {e};
    mf::SVNPSEmitterDesc v;
    v.id = "sparks";
    v.maxParticles = 8;
    v.birthRate = 1000;
    v.life = 2;
    v.shape = {1, 1, 1};
    d.vnpsEmitters = {v};
    mf::SNodeDesc node;
    node.id = "fire";
    mf::SParticleInstanceDesc classic;
    classic.type = 9;
    classic.reference = "#embers";
    classic.materials = {0};
    mf::SParticleInstanceDesc newer = classic;
    newer.type = 10;
    newer.reference = "#sparks";
    node.particleInstances = {classic, newer};
    d.nodes = {node};
    return d;
}

class ParticleTracks : public ov::test::CModelFolderTest
{
protected:
    ParticleTracks() : CModelFolderTest("tracks") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        driver.reset(new test::CRecordingDriver(), false);
    }
    void TearDown() override
    {
        CParticleSystemSceneNode::deleteSharedBuffer();
        CVantryNewParticleSystemSceneNode::deleteSharedBuffer();
        driver->clearImplementationDependentData();
        driver.reset();
        CModelFolderTest::TearDown();
    }
    CRootSceneNode* build(const mf::SModelDesc& d)
    {
        if (!mf::WriteBytes("fire.bdae", mf::WriteModelFile(d)))
            return nullptr;
        CColladaDatabase db("fire.bdae");
        return db.isValid() ? db.constructScene(driver.get()) : nullptr;
    }

    intrusive_ptr<test::CRecordingDriver> driver;
};

template <class Node>
Node* particleNode(CRootSceneNode& root, const char* uid)
{
    return dynamic_cast<Node*>(root.getParticleSystem(uid));
}

struct STrackCase
{
    EColourKeys keys;
    bool streamed;
};

const STrackCase TrackCases[] = {
    {BYTES_4, true}, {BYTES_3, true}, {FLOATS_4, true}, {BYTES_4, false},
};

TEST_F(ParticleTracks, ColourAndTextureComeFromTheFirstClipsKeyDataStreamedOrNot)
{
    for (const STrackCase& c : TrackCases) {
        SCOPED_TRACE(testing::Message() << "keys " << c.keys << " streamed " << c.streamed);
        const u32 readsBefore = streaming->getReadCount();
        intrusive_ptr<CRootSceneNode> root(build(trackedModel(c.keys, c.streamed)), false);
        ASSERT_TRUE(root);
        EXPECT_EQ(readsBefore + (c.streamed ? 1u : 0u), streaming->getReadCount());
        auto* classic = particleNode<CParticleSystemSceneNode>(*root, "embers");
        auto* newer = particleNode<CVantryNewParticleSystemSceneNode>(*root, "sparks");
        ASSERT_TRUE(classic && newer);
        ASSERT_TRUE(classic->getSystem()->hasColorAnimationTrack());
        ASSERT_TRUE(newer->getSystem()->hasColorAnimationTrack());
        // One update of 0.5 s: every particle is 0.5 s into a life of 2 s, a quarter of the way
        // through the tracks (the classic life maps onto an animation length of 1 s, the newer
        // one onto the track's length), so at 250 ms: red 191, blue 63 (truncated).
        root->onAnimate(500);
        ASSERT_EQ(8u, classic->getParticleCount());
        ASSERT_EQ(8u, newer->getParticleCount());
        const video::SColor expected(191, 0, 63, 255);
        for (const ps::SParticle& p : classic->getSystem()->getParticles()) {
            EXPECT_EQ(expected, p.Color);
            // The second texture key: offset u 0.5, a quarter turn (90 degrees, not radians).
            EXPECT_NEAR(0.0f, p.TexTransform[0], 1e-6f);
            EXPECT_NEAR(-1.0f, p.TexTransform[1], 1e-6f);
            EXPECT_EQ(0.5f, p.TexTransform[2]);
            EXPECT_NEAR(1.0f, p.TexTransform[3], 1e-6f);
            EXPECT_NEAR(0.0f, p.TexTransform[4], 1e-6f);
            EXPECT_EQ(0.0f, p.TexTransform[5]);
        }
        for (const ps::VNPSParticle& p : newer->getSystem()->getParticles()) {
            EXPECT_EQ(expected, p.Color);
            // The newer set reads each track at the same fraction of that track's own length:
            // 50 of the texture track's 200 ms, still its first key.
            EXPECT_EQ(0.0f, p.TexTransform[2]);
            EXPECT_EQ(1.0f, p.TexTransform[0]);
        }
    }
}

TEST_F(ParticleTracks, TheNodesHoldAStreamedSegmentUntilTheyGo)
{
    intrusive_ptr<CRootSceneNode> root(build(trackedModel(BYTES_4, true)), false);
    ASSERT_TRUE(root);
    CColladaDatabase db("fire.bdae");
    CResFile* file = db.getResFile();
    ASSERT_TRUE(file);
    ASSERT_EQ(1u, file->Segments.size());
    EXPECT_GT(file->Segments[0].useCount, 0);
    EXPECT_FALSE(file->Segments[0].buffer.empty());
    // Later updates read the held data without reading the file again.
    const u32 reads = streaming->getReadCount();
    root->onAnimate(100);
    root->onAnimate(900);
    EXPECT_EQ(reads, streaming->getReadCount());
    root->removeAll();
    root.reset();
    EXPECT_EQ(0, file->Segments[0].useCount);
    EXPECT_TRUE(file->Segments[0].buffer.empty());
}

TEST_F(ParticleTracks, WithoutKeyDataTheParticlesKeepTheirStartColour)
{
    // A segment that names no key vectors: the tracks are bound but read nothing.
    mf::SModelDesc d = trackedModel(BYTES_4, true);
    d.segments[0].vectors.clear();
    intrusive_ptr<CRootSceneNode> root(build(d), false);
    ASSERT_TRUE(root);
    root->onAnimate(500);
    auto* classic = particleNode<CParticleSystemSceneNode>(*root, "embers");
    ASSERT_TRUE(classic);
    ASSERT_EQ(8u, classic->getParticleCount());
    for (const ps::SParticle& p : classic->getSystem()->getParticles()) {
        EXPECT_EQ(video::SColor(255, 255, 255, 255), p.Color);
        EXPECT_EQ(1.0f, p.TexTransform[0]);
    }
}

TEST_F(ParticleTracks, EmptySystemsDrawNothingAndTheTrackColoursTheVertices)
{
    intrusive_ptr<CRootSceneNode> model(build(trackedModel(BYTES_4, true)), false);
    ASSERT_TRUE(model);
    intrusive_ptr<scene::CSceneManager> manager(
        new scene::CSceneManager(driver.get(), intrusive_ptr<io::IFileSystem>(fs), nullptr, nullptr,
                                 nullptr),
        false);
    manager->getRootSceneNode()->addChild(model.get());
    auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 0, -10),
                                               core::vector3df(0, 0, 0), false);
    manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    manager->setActiveCamera(camera);
    auto* classic = particleNode<CParticleSystemSceneNode>(*model, "embers");
    ASSERT_TRUE(classic);
    EXPECT_EQ(nullptr, classic->clone());

    // No particle yet: nothing registers, nothing draws.
    manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    EXPECT_TRUE(driver->Draws.empty());

    manager->getRootSceneNode()->onAnimate(500);
    manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    ASSERT_EQ(2u, driver->Draws.size()); // the classic and the newer node
    for (const test::CRecordingDriver::SDraw& draw : driver->Draws) {
        EXPECT_TRUE(draw.WorldIdentity);
        ASSERT_EQ(8u * 4u, draw.Colours.size());
        for (const video::SColor& c : draw.Colours)
            EXPECT_EQ(video::SColor(191, 0, 63, 255), c);
    }
    // The model goes before the manager its nodes know.
    model->remove();
    model.reset();
}

} // namespace
