/*
 * Builds model descriptions in memory, turns them into model files and checks the particle nodes
 * that come out of them, from single parameters up to a rendered picture. A description is written
 * and loaded into a database, a node is made from an emitter record, initParticleSystem hands the
 * record's values to the system's parameters, and init and onAnimate then run it. A recording
 * driver keeps buffer requests and draws for inspection, and the last test draws on a real device.
 * The billboard index buffers are static members of the node classes and outlive single nodes, so
 * tests that depend on their size release them with deleteSharedBuffer.
 */
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/InitSteps.h"
#include "engine/io/CAttributes.h"
#include "engine/ps/ParticleMeshes.h"
#include "engine/ps/collada/CForceSceneNode.h"
#include "engine/ps/collada/CParticleSystemSceneNode.h"
#include "engine/ps/collada/CVantryNewParticleSystemSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRendererManager.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/engine/ps/ParticleModelSupport.h"
#include "tests/support/GLDeviceTest.h"
#include "tests/support/RecordingDriver.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/particledemo/ParticleDemo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

// Particle nodes made from a model file's records: the parameters read from written emitter
// records, the shared billboard index buffer, forces bound through the root, the force nodes'
// attributes, and forces that outlive their node.
using namespace vantry;
using namespace vantry::collada;
using core::vector3df;
namespace mf = ov::modelfile;

namespace {

// Neighbouring fields get different values, so a reader that takes a field from the wrong place
// shows up in the parameter checks.
mf::SEmitterDesc classicEmitter(const char* id, u32 maxParticles)
{
    mf::SEmitterDesc e;
    e.id = id;
    e.emitterType = 0;
    // For emitter type 0 the three floats arrive as RadiusLength, Width and Height.
    e.shape = {3, 4, 5};
    e.maxParticles = maxParticles;
    e.birthRate = 12;
    e.life = 2.5f;
    e.lifeVariation = 0.5f;
    e.targetSize = 1.5f;
    e.sizeVariation = 0.25f;
    e.sizeGrowthTime = 0.1f;
    e.sizeFadeTime = 0.2f;
    e.speed = 7;
    e.speedVariation = 0.3f;
    e.directionType = 1;
    // With direction type 1 the data is a vector followed by its variation: (0, 1, 0) and 0.4. The
    // spin axis below is laid out the same way.
    e.direction = {0, 1, 0, 0.4f};
    e.animKeyMappingType = 1;
    e.animOffset = 0.5f;
    e.animLength = 2;
    e.animScaleMultiplier = 0; // read as 1
    e.spinTime = 3;
    e.spinPhase = 0.7f;
    e.spinAxisType = 1;
    e.spinAxis = {1, 0, 0, 0.2f};
    return e;
}

// The newer emitter record. The size scale is a plain factor and the speed scale is marked as
// running over life, so one record covers both ways of handing over a scale.
mf::SVNPSEmitterDesc vnpsEmitter()
{
    mf::SVNPSEmitterDesc e;
    e.id = "spark";
    e.emitterType = 1;
    // Type 1 takes a single shape value, read back as RadiusLength.
    e.shape = {2.5f};
    e.birthRate = 30;
    e.birthRateVariation = 5;
    e.maxParticles = 64;
    // No variation, so the capacity read back is exactly 64.
    e.maxParticlesVariation = 0;
    e.life = 1.25f;
    e.targetSize = 0.5f;
    e.sizeScale = 2;
    e.speedScale = 3;
    e.speedScaleOverLife = 1; // the factor is not handed over
    e.direction[0] = 0;
    e.direction[1] = 0;
    e.direction[2] = 1;
    e.startAngleType = 2;
    e.spinKeepAlignedToMotion = 1;
    e.spinTime = 90;
    e.spinAxisType = 3;
    e.spinPivotPoint[0] = 0.25f;
    e.subdivideH = 4;
    e.subdivideV = 2;
    e.subdivideRandomPick = 1;
    return e;
}

// One model with three classic emitters, one newer emitter, a force and a node that refers to
// them. Nodes that a test declares after the scene are destroyed before it, while the database and
// the driver they were given still exist.
struct SParticleScene
{
    SParticleScene()
    {
        // The capacities 50, 200 and 100 are in this order on purpose: the shared index buffer has
        // to grow once and then serve a smaller request. Tests fetch the emitters by index, with
        // "fountain" at 0.
        desc.emitters = {classicEmitter("fountain", 50), classicEmitter("b200", 200),
                         classicEmitter("c100", 100)};
        desc.vnpsEmitters = {vnpsEmitter()};
        mf::SForceDesc gravity;
        gravity.id = "pull";
        gravity.type = 0;
        // The first word is the strength as a float and the third is the type as an integer.
        gravity.words = {mf::FloatWord(0.001f), mf::FloatWord(0), 0};
        desc.forces = {gravity};
        mf::SNodeDesc node;
        node.id = "emitterNode";
        mf::SParticleInstanceDesc inst;
        inst.type = 9;
        inst.reference = "#fountain";
        // This names the node that owns the forces, not the force "pull" itself. The force test
        // gives a node that UID and hangs the force below it.
        inst.forceOwners = {"#forces"};
        node.particleInstances = {inst};
        desc.nodes = {node};
        model.reset(new ov::test::SLoadedModel(desc));
    }
    mf::SModelDesc desc;
    std::unique_ptr<ov::test::SLoadedModel> model;
    test::CRecordingDriver driver;
};

// Reads a parameter by name and returns a copy. The registry only gives an untyped address, so the
// type tag is checked against V before the cast. A name without an address yields V() and nothing
// is read through null.
template <class V>
V param(IParticleSystemSceneNode& node, const char* name)
{
    const ps::SPParameter p = node.getParticleSystemParameter(name);
    EXPECT_EQ(ps::PTypeOf<V>::value, p.Type) << name;
    return p.Address ? *static_cast<const V*>(p.Address) : V();
}

} // namespace

TEST(EmitterRecords, ClassicParametersReadFromTheWrittenRecord)
{
    SParticleScene s;
    ASSERT_TRUE(s.model->Db.isValid());
    // The node gets no force owners here; only the values from the emitter record matter.
    CParticleSystemSceneNode node(s.model->Db, *s.model->Db.getEmitter(0), nullptr, nullptr);
    ASSERT_TRUE(node.initParticleSystem(&s.driver, true));
    EXPECT_STREQ("fountain", node.getUID());
    struct SFloat
    {
        const char* name;
        f32 want;
    };
    // The shape, direction and axis variations come out of the packed float lists, the others from
    // fields of their own. AnimScaleMultiplier is the one value that differs from the record: 0 is
    // written and 1 is read.
    const SFloat floats[] = {
        {"RadiusLength", 3}, {"Width", 4}, {"Height", 5}, {"BirthRate", 12}, {"Life", 2.5f},
        {"LifeVariation", 0.5f}, {"TargetSize", 1.5f}, {"SizeVariation", 0.25f},
        {"SizeGrowthTime", 0.1f}, {"SizeFadeTime", 0.2f}, {"Speed", 7}, {"SpeedVariation", 0.3f},
        {"DirectionVariation", 0.4f}, {"AnimOffset", 0.5f}, {"AnimLength", 2},
        {"AnimScaleMultiplier", 1}, {"SpinTime", 3}, {"SpinPhase", 0.7f},
        {"SpinAxisVariation", 0.2f},
    };
    for (const SFloat& f : floats)
        EXPECT_EQ(f.want, param<f32>(node, f.name)) << f.name;
    // Integer parameters are read through their own types, because param also compares the type
    // tag.
    EXPECT_EQ(50u, param<u32>(node, "MaxParticles"));
    EXPECT_EQ(1, param<s32>(node, "AnimKeyMappingType"));
    EXPECT_EQ(1, param<s32>(node, "SpinAxisType"));
    EXPECT_EQ(vector3df(0, 1, 0), param<vector3df>(node, "Direction"));
    EXPECT_EQ(vector3df(1, 0, 0), param<vector3df>(node, "SpinAxis"));
    // An unknown name leaves an empty entry and yields nothing.
    EXPECT_EQ(nullptr, node.getParticleSystemParameter("NoSuchThing").Address);
}

TEST(EmitterRecords, ClassicModesAndBadSlots)
{
    struct SCase
    {
        const char* name;
        u32 directionType;
        std::vector<f32> direction;
        u32 emitterType;
        std::vector<f32> shape;
        vector3df wantDirection;
        f32 wantVariation;
        f32 wantRadius;
    };
    // In mode 2 the variation is the second float, so the 9 in front of it must not appear
    // anywhere. A wanted radius of 2 is the system's default, left in place where the shape data
    // is missing or the type takes none.
    const SCase cases[] = {
        {"mode 2 sets only the variation", 2, {9, 0.6f}, 1, {4}, vector3df(0, 0, 0), 0.6f, 4},
        {"mode 0 sets a zero direction", 0, {}, 2, {6, 1}, vector3df(0, 0, 0), 0, 6},
        {"missing direction data sets nothing", 1, {}, 0, {1, 2, 3}, vector3df(0, 0, 0), 0, 1},
        {"type 3 sets no shape", 0, {}, 3, {8}, vector3df(0, 0, 0), 0, 2},
        {"missing shape data keeps the defaults", 0, {}, 0, {}, vector3df(0, 0, 0), 0, 2},
    };
    for (const SCase& c : cases) {
        mf::SModelDesc d;
        mf::SEmitterDesc e = classicEmitter("e", 10);
        e.directionType = c.directionType;
        e.direction = c.direction;
        e.emitterType = c.emitterType;
        e.shape = c.shape;
        // The axis data from classicEmitter, (1, 0, 0) with 0.2, stays in the record, so a zero
        // axis shows that the type decides and not the data.
        e.spinAxisType = 2; // not 1: the axis is zero whatever the data
        d.emitters = {e};
        ov::test::SLoadedModel m(d);
        test::CRecordingDriver driver;
        CParticleSystemSceneNode node(m.Db, *m.Db.getEmitter(0), nullptr, nullptr);
        ASSERT_TRUE(node.initParticleSystem(&driver, true)) << c.name;
        EXPECT_EQ(c.wantDirection, param<vector3df>(node, "Direction")) << c.name;
        EXPECT_EQ(c.wantVariation, param<f32>(node, "DirectionVariation")) << c.name;
        EXPECT_EQ(c.wantRadius, param<f32>(node, "RadiusLength")) << c.name;
        // The emitter type itself is passed on even for type 3, for which no shape is set.
        EXPECT_EQ(s32(c.emitterType), param<s32>(node, "EmitterType")) << c.name;
        EXPECT_EQ(vector3df(0, 0, 0), param<vector3df>(node, "SpinAxis")) << c.name;
    }
}

TEST(EmitterRecords, NewerParametersWithBytesAndScales)
{
    SParticleScene s;
    CVantryNewParticleSystemSceneNode node(s.model->Db, *s.model->Db.getVNPSEmitter(0), nullptr, nullptr);
    ASSERT_TRUE(node.initParticleSystem(&s.driver, true));
    EXPECT_STREQ("spark", node.getUID());
    EXPECT_EQ(1, param<s32>(node, "EmitterType"));
    EXPECT_EQ(2.5f, param<f32>(node, "RadiusLength"));
    EXPECT_EQ(30.0f, param<f32>(node, "BirthRate"));
    EXPECT_EQ(5.0f, param<f32>(node, "BirthRateVariation"));
    EXPECT_EQ(64u, param<u32>(node, "MaxParticles"));
    EXPECT_EQ(1.25f, param<f32>(node, "Life"));
    // The size scale is not over life, so the factor 2 of the record is handed over.
    EXPECT_EQ(2.0f, param<ps::SCurveOrFactor>(node, "SizeScale").Factor);
    // The record holds 3, but a scale over life does not get its factor, and the parameter keeps
    // 0.
    EXPECT_EQ(0.0f, param<ps::SCurveOrFactor>(node, "SpeedScale").Factor); // over life: left
    EXPECT_EQ(1, param<s32>(node, "SpeedScaleOverLife"));
    EXPECT_EQ(vector3df(0, 0, 1), param<vector3df>(node, "Direction"));
    EXPECT_EQ(2, param<s32>(node, "StartAngleType"));
    EXPECT_EQ(1, param<s32>(node, "SpinKeepAlignedToMotion"));
    EXPECT_EQ(90.0f, param<f32>(node, "SpinTime"));
    EXPECT_EQ(3, param<s32>(node, "SpinAxisType"));
    // Only the first component was written; the other two come from the record's zero defaults.
    EXPECT_EQ(vector3df(0.25f, 0, 0), param<vector3df>(node, "SpinPivotPoint"));
    EXPECT_EQ(4, param<s32>(node, "TextureSubDiviseH"));
    EXPECT_EQ(2, param<s32>(node, "TextureSubDiviseV"));
    EXPECT_EQ(1, param<s32>(node, "TextureSubDiviseRandomPick"));
    // The over-life flag set for the speed scale answers at index 1, while index 0 was left unset.
    EXPECT_TRUE(node.isOverLife(1));
    EXPECT_FALSE(node.isOverLife(0));
}

TEST(ModelFileParticleNodes, BillboardIndexBufferIsSharedAndGrowsToTheLargestCapacity)
{
    SParticleScene s;
    // The buffer and its capacity are static and may be left from an earlier test; a larger
    // leftover would spoil the first expected value.
    CParticleSystemSceneNode::deleteSharedBuffer();
    std::vector<std::unique_ptr<CParticleSystemSceneNode>> nodes;
    // The third emitter needs only 100, so the room for 200 stays: the capacity never shrinks
    // while the buffer lives.
    const u32 expected[] = {50, 200, 200};
    for (int i = 0; i < 3; ++i) {
        nodes.emplace_back(new CParticleSystemSceneNode(s.model->Db, *s.model->Db.getEmitter(i), nullptr, nullptr));
        ASSERT_TRUE(nodes.back()->initParticleSystem(&s.driver, true));
        EXPECT_EQ(expected[i], CParticleSystemSceneNode::BillboardMaxParticles) << i;
    }
    ASSERT_TRUE(CParticleSystemSceneNode::OutBillboardIndexBuffer);
    // A quad takes two triangles, which is six 16-bit indices or 12 bytes, so 200 particles need
    // 2400 bytes.
    EXPECT_EQ(200u * 12u, CParticleSystemSceneNode::OutBillboardIndexBuffer->getSize());
    const intrusive_ptr<video::IBuffer> shared = CParticleSystemSceneNode::OutBillboardIndexBuffer;
    // The first node was set up when the buffer had room for 50. After the growth its parameter
    // still has to name the same buffer as the others.
    for (auto& n : nodes)
        EXPECT_EQ(shared.get(), param<intrusive_ptr<video::IBuffer>>(*n, "OutIndexBuffer").get());
    // The static pointer and the capacity are reset together. The nodes are still alive here and
    // hold references of their own.
    CParticleSystemSceneNode::deleteSharedBuffer();
    EXPECT_FALSE(CParticleSystemSceneNode::OutBillboardIndexBuffer);
    EXPECT_EQ(0u, CParticleSystemSceneNode::BillboardMaxParticles);
    CParticleSystemSceneNode again(s.model->Db, *s.model->Db.getEmitter(2), nullptr, nullptr);
    ASSERT_TRUE(again.initParticleSystem(&s.driver, true));
    EXPECT_TRUE(CParticleSystemSceneNode::BillboardMeshBuffer);
    // 100 and not 200: the new buffer starts from the capacity of this node, without a memory of
    // the old size.
    EXPECT_EQ(100u, CParticleSystemSceneNode::BillboardMaxParticles);
    CParticleSystemSceneNode::deleteSharedBuffer();
}

// Records the vertex count of every pooled process buffer asked for.
class CProcessBufferDriver : public test::CRecordingDriver
{
public:
    // Notes the size of the request and lets the base class do the allocation, so rendering goes
    // on as with the plain recording driver. `end` is exclusive, which makes end - start the
    // vertex count.
    video::E_DRIVER_ALLOCATION_RESULT getProcessBuffer(video::E_PROCESS_BUFFER_TYPE type, u32 start,
                                                       u32 end, u32 mask,
                                                       const intrusive_ptr<video::CVertexStreams>& streams,
                                                       video::CDriverBinding** binding,
                                                       bool allocate) override
    {
        Requested.push_back(end - start);
        return test::CRecordingDriver::getProcessBuffer(type, start, end, mask, streams, binding,
                                                        allocate);
    }
    std::vector<u32> Requested;
};

TEST(ModelFileParticleNodes, MeshParticlesAskOnlyForTheVerticesTheBakeCanWrite)
{
    // A mesh from the data with many vertices: 16-bit indices reach 3 copies of 20000 vertices,
    // so the process buffer holds 3 copies, not one per live particle.
    struct SCase
    {
        u32 vertices;
        u32 particles;
        u32 wanted;
    };
    // 65536 / 20000 leaves room for three whole copies, so ten particles still ask for 60000
    // vertices. With two particles their number is the smaller limit, and a mesh of 3 vertices
    // gets all ten copies.
    const SCase cases[] = {{20000, 10, 3 * 20000}, {20000, 2, 2 * 20000}, {3, 10, 10 * 3}};
    SParticleScene s;
    for (const SCase& c : cases) {
        CProcessBufferDriver driver;
        // The `false` takes over the reference from `new` without adding one, so the manager goes
        // with this pointer at the end of the round.
        intrusive_ptr<scene::CSceneManager> manager(
            new scene::CSceneManager(&driver, intrusive_ptr<io::IFileSystem>(), nullptr, nullptr, nullptr),
            false);
        CParticleSystemSceneNode node(s.model->Db, *s.model->Db.getEmitter(0), nullptr, nullptr);
        // With false the node does not use the shared billboard quads; its mesh is set by the next
        // call.
        ASSERT_TRUE(node.initParticleSystem(&driver, false));
        node.setParticleMesh(ps::createParticleMeshBuffer(&driver, ps::MeshParticleAttributeMask,
                                                          c.vertices, 3));
        node.addMaterial(video::CMaterial::allocate(
            driver.getMaterialRendererManager()->createPinkWireFrameMaterialRenderer("mesh ps"),
            "mesh ps", 0));
        node.init();
        // Sets the live count directly instead of through births, so that it is exactly the number
        // in the table.
        node.getSystem()->getParticles().resize(c.particles);
        node.setSceneManager(manager.get());
        node.render(nullptr);
        // One render makes one request. The check also keeps the index below within the vector.
        ASSERT_EQ(1u, driver.Requested.size()) << c.vertices;
        EXPECT_EQ(c.wanted, driver.Requested[0]) << c.vertices << " x " << c.particles;
        // The node was never a child of the manager and only borrowed it for the render, so the
        // pointer is cleared again.
        node.setSceneManager(nullptr);
    }
}

TEST(ModelFileParticleNodes, NoLimitAndVariedCapacitiesGetIndicesForEveryParticle)
{
    CVantryNewParticleSystemSceneNode::deleteSharedBuffer();
    mf::SModelDesc d;
    mf::SVNPSEmitterDesc unlimited = vnpsEmitter();
    // A limit of 0 stands for no limit, and the index buffer is then made for MaxParticleCapacity.
    unlimited.maxParticles = 0;
    mf::SVNPSEmitterDesc varied = vnpsEmitter();
    varied.maxParticles = 10;
    varied.maxParticlesVariation = 1000;
    // The varied emitter comes first: the unlimited one raises the shared capacity to the maximum,
    // after which the check on the varied one would always hold.
    d.vnpsEmitters = {varied, unlimited};
    ov::test::SLoadedModel m(d);
    test::CRecordingDriver driver;
    CVantryNewParticleSystemSceneNode a(m.Db, *m.Db.getVNPSEmitter(0), nullptr, nullptr);
    ASSERT_TRUE(a.initParticleSystem(&driver, true));
    a.init();
    // Read after init, because the variation can make the capacity differ from the 10 in the
    // record. The index buffer has to cover the value actually in use.
    const u32 capacity = param<u32>(a, "MaxParticles");
    EXPECT_GE(CVantryNewParticleSystemSceneNode::BillboardMaxParticles, capacity);
    CVantryNewParticleSystemSceneNode b(m.Db, *m.Db.getVNPSEmitter(1), nullptr, nullptr);
    ASSERT_TRUE(b.initParticleSystem(&driver, true));
    EXPECT_EQ(ps::MaxParticleCapacity, CVantryNewParticleSystemSceneNode::BillboardMaxParticles);
    CVantryNewParticleSystemSceneNode::deleteSharedBuffer();
}

TEST(ModelFileParticleNodes, ForcesAreBoundThroughTheRootAndMayGoFirst)
{
    SParticleScene s;
    ov::test::CUidNode* root = new ov::test::CUidNode("root");
    ov::test::CUidNode* owner = new ov::test::CUidNode("forces");
    root->addChild(owner);
    // addChild takes a reference, so the one from `new` is given back and the parent alone keeps
    // the node. The force and the particle node below are handed over in the same way.
    owner->drop();
    particle_system::CGravityForceSceneNode* gravity =
        new particle_system::CGravityForceSceneNode(s.model->Db, s.model->Db.getForce(0));
    owner->addChild(gravity);
    gravity->drop();
    EXPECT_EQ(0.001f, gravity->getBlock()->strength);
    EXPECT_EQ(0u, gravity->getBlock()->type);

    // The force owners come from the instance on "emitterNode", which names "#forces". They are
    // references at this point and become forces only when attach searches the tree.
    CParticleSystemSceneNode* node = new CParticleSystemSceneNode(
        s.model->Db, *s.model->Db.getEmitter(0), s.model->forceOwners("emitterNode", 0), nullptr);
    root->addChild(node);
    node->drop();
    ASSERT_TRUE(node->initParticleSystem(&s.driver, true));
    node->init();
    // The root must already hold the owner and its force node, because the UIDs are resolved from
    // here. It follows init, which sets up the system that receives the force.
    node->attach(root);
    auto* forces = dynamic_cast<ps::PForcesModel<ps::SParticle>*>(node->getSystem());
    ASSERT_NE(nullptr, forces);
    EXPECT_EQ(1u, forces->getForceCount());
    // Brings the transforms of the whole tree up to date before the first step, so the force node
    // has its absolute position when particles are moved.
    root->updateAbsolutePosition(true);
    node->onAnimate(500);
    node->onAnimate(1000);
    ASSERT_GT(node->getParticleCount(), 0u);
    // The force node goes first: its block keeps the last transform, the force goes on.
    owner->removeChild(gravity);
    // This step applies the force with its node already gone. `gravity` must not be used any more,
    // but the system still counts one force.
    node->onAnimate(1500);
    EXPECT_EQ(1u, forces->getForceCount());
    // Dropping the root takes the remaining nodes with it, and the shared index buffer is released
    // after them.
    root->drop();
    CParticleSystemSceneNode::deleteSharedBuffer();
}

TEST(ForceNodes, AttributesRoundTrip)
{
    SParticleScene s;
    mf::SForceDesc wind;
    wind.type = 1;
    // Type 1 is the wind force. The third word is again the type, the fourth comes back as the
    // turbulence and the sixth as the scale.
    wind.words = {mf::FloatWord(1), mf::FloatWord(2), 1, mf::FloatWord(3), mf::FloatWord(4),
                  mf::FloatWord(5)};
    mf::SModelDesc d;
    d.forces = {s.desc.forces[0], wind};
    d.forces[0].words[2] = mf::FloatWord(1.0f); // "type" as a float word: non-zero, a point
    ov::test::SLoadedModel m(d);
    particle_system::CGravityForceSceneNode g(m.Db, m.Db.getForce(0));
    // The word is compared as raw bits: the float 1.0 is not converted to the integer 1.
    EXPECT_EQ(mf::FloatWord(1.0f), g.getBlock()->type);
    intrusive_ptr<io::CAttributes> attrs = adopt(new io::CAttributes());
    g.serializeAttributes(attrs.get(), nullptr);
    EXPECT_NE(-1, attrs->findAttribute("type"));
    // Both fields are changed after writing, so the following checks show which of them the
    // attributes restore.
    g.getBlock()->strength = 9;
    g.getBlock()->type = 0;
    g.deserializeAttributes(attrs.get(), nullptr);
    EXPECT_EQ(0.001f, g.getBlock()->strength);
    EXPECT_EQ(0u, g.getBlock()->type); // written, not read back
    EXPECT_EQ(core::aabbox3df(-1, -1, -1, 1, 1, 1), g.getBoundingBox());

    particle_system::CWindForceSceneNode w(m.Db, m.Db.getForce(1));
    EXPECT_EQ(3.0f, w.getBlock()->turbulence);
    EXPECT_EQ(5.0f, w.getBlock()->scale);
    // Here the type was written as an integer word, so it reads as plain 1.
    EXPECT_EQ(1u, w.getBlock()->type);
    intrusive_ptr<io::CAttributes> windAttrs = adopt(new io::CAttributes());
    w.serializeAttributes(windAttrs.get(), nullptr);
    EXPECT_EQ(5.0f, windAttrs->getFloat("scale"));
    EXPECT_EQ(ForceNodeType, u32(w.getType()));
}

// Colour and texture-transform tracks of model-file particles, on files written to disk and
// built through the model factory: the nodes take the key data of the first clip's start from
// the animation streaming manager (read from the streamed tail when the segment is streamed)
// and hold it while they live; bytes and floats give the same colour; a texture-transform
// track turns the particles' texture by its rotation in degrees.
namespace {

// How the colour keys are stored.
enum EColourKeys
{
    BYTES_4,
    BYTES_3,
    FLOATS_4,
};

// Red to blue over 1000 ms; the texture's offset u steps from 0 to 0.5 and its rotation from 0
// to 90 degrees at 200 ms, or at textureKeyMs (texture transforms are read without
// interpolation). The classic emitter maps each life onto its tracks (key mapping 1) unless
// told otherwise.
mf::SModelDesc trackedModel(EColourKeys keys, bool streamed, s32 textureKeyMs = 200,
                            u32 keyMapping = 1)
{
    mf::SModelDesc d;
    mf::SEffectDesc fx;
    fx.id = "fxEmber";
    // One technique with one pass, and the second profile is a copy of the first, so either
    // profile offers the same technique.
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
    // The indices point into the segment's list of vectors: 0 holds the colour times and 1 the
    // colour values.
    colour.inputIndex = 0;
    colour.outputIndex = 1;
    // The value type has to agree with how the keys are stored below: 6 goes with the KeysF32
    // vectors and 1 with KeysU8.
    colour.valueType = keys == FLOATS_4 ? 6 : 1;
    colour.componentCount = keys == BYTES_3 ? 3 : 4;
    mf::SAnimationDesc a;
    a.id = "emberColor";
    a.channels = {colour};
    // Copied from the colour channel to keep the same target material. The texture channels take
    // their times from vector 4, and the rotation, copied in turn, differs in its type and its
    // output vector 3.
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
    // The order is fixed by the channel indices above: colour times, colour values, offset,
    // rotation, texture times. Inserting a vector means renumbering the channels.
    s.vectors = {mf::KeysS32({0, 1000}), values, mf::KeysF32({0, 0.5f}, 1),
                 mf::KeysF32({0, 90}, 1), mf::KeysS32({0, textureKeyMs})};
    d.segments = {s};
    d.wholeEnd = 10000;

    mf::SEmitterDesc e;
    e.id = "embers";
    // The birth rate far exceeds the limit, so a single step fills the system: even 33 ms gives 33
    // births for 8 places.
    e.maxParticles = 8;
    e.birthRate = 1000;
    e.life = 2;
    e.animKeyMappingType = keyMapping;
    // With key mapping 1, a life of 2 s is spread over 1 s of animation, so an age of 0.5 s reads
    // the track at 0.25 s.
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
    // A copy, so both instances use material 0 and with it the same tracks. Type 9 refers to a
    // classic emitter and type 10 to a newer one.
    mf::SParticleInstanceDesc newer = classic;
    newer.type = 10;
    newer.reference = "#sparks";
    node.particleInstances = {classic, newer};
    d.nodes = {node};
    return d;
}

// Writes each model into the test's own folder and builds it through a database. The driver is
// created after the base fixture is up and released before it is taken down, and the tests' root
// pointers are local, so the nodes are gone by then.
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
        // The static index buffers would otherwise outlast the driver they were made with, so they
        // go first, then the driver's remaining data, then the driver.
        CParticleSystemSceneNode::deleteSharedBuffer();
        CVantryNewParticleSystemSceneNode::deleteSharedBuffer();
        driver->clearImplementationDependentData();
        driver.reset();
        CModelFolderTest::TearDown();
    }
    // Returns null when writing or loading fails. The caller takes over the returned reference,
    // hence the `false` in the tests' root pointers. The database is local and ends here, so the
    // scene has to keep what it needs from the file.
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
    // A missing UID and a node of another class both give null, so a single check in the test
    // covers them.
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
        // A streamed segment is read once for both nodes and all their channels; data that is not
        // streamed needs no read through the manager.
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
        // 0.5 s at 1000 per second would be 500 births, so the limit of 8 sets the count.
        ASSERT_EQ(8u, classic->getParticleCount());
        ASSERT_EQ(8u, newer->getParticleCount());
        // A quarter of the way: 255 * 0.75 = 191.25 and 255 * 0.25 = 63.75, both cut to whole
        // numbers. The alpha is 255 for the three-byte keys too.
        const video::SColor expected(191, 0, 63, 255);
        for (const ps::SParticle& p : classic->getSystem()->getParticles()) {
            EXPECT_EQ(expected, p.Color);
            // The second texture key: offset u 0.5, a quarter turn (90 degrees, not radians).
            EXPECT_NEAR(0.0f, p.TexTransform[0], 1e-6f);
            EXPECT_NEAR(-1.0f, p.TexTransform[1], 1e-6f);
            // The six numbers are two rows of three: cosine, minus sine, u, then sine, cosine, v.
            // 250 ms lies past the key at 200 ms, so the full 0.5 is read without interpolation.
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
            // A rotation of 0 degrees, whose cosine is 1.
            EXPECT_EQ(1.0f, p.TexTransform[0]);
        }
    }
}

TEST_F(ParticleTracks, TrackTimesAreWholeMillisecondsOfSinglePrecisionSeconds)
{
    // Real-time key mapping: particles 0.033 s old read the tracks at 33 ms, where the texture's
    // second key lies (0.033 is a little below it in binary: in double precision the product
    // would be 32.9999998 and still read the first key).
    intrusive_ptr<CRootSceneNode> root(build(trackedModel(BYTES_4, false, 33, 0)), false);
    ASSERT_TRUE(root);
    auto* classic = particleNode<CParticleSystemSceneNode>(*root, "embers");
    ASSERT_TRUE(classic);
    // One step from the start of the clock, so the particles are 0.033 s old. The comparison below
    // is at the exact time of the second key: one millisecond less and the offset would still be
    // 0.
    root->onAnimate(33);
    ASSERT_EQ(8u, classic->getParticleCount());
    for (const ps::SParticle& p : classic->getSystem()->getParticles())
        EXPECT_EQ(0.5f, p.TexTransform[2]);
}

TEST_F(ParticleTracks, TheNodesHoldAStreamedSegmentUntilTheyGo)
{
    intrusive_ptr<CRootSceneNode> root(build(trackedModel(BYTES_4, true)), false);
    ASSERT_TRUE(root);
    // Opened again to look at the file's segments. It reaches the same file data that the nodes
    // use, and it keeps that data reachable after the scene is gone.
    CColladaDatabase db("fire.bdae");
    CResFile* file = db.getResFile();
    ASSERT_TRUE(file);
    ASSERT_EQ(1u, file->Segments.size());
    // The nodes count as users of the segment from the moment they are built, before any update.
    EXPECT_GT(file->Segments[0].useCount, 0);
    EXPECT_FALSE(file->Segments[0].buffer.empty());
    // Later updates read the held data without reading the file again.
    const u32 reads = streaming->getReadCount();
    // Two different times, so the tracks are really evaluated at new places and not just found
    // unchanged.
    root->onAnimate(100);
    root->onAnimate(900);
    EXPECT_EQ(reads, streaming->getReadCount());
    // Detaches the children before the last reference to the root is given up, so that the nodes
    // and their hold on the segment end here.
    root->removeAll();
    root.reset();
    // With the last user gone the count returns to 0 and the streamed buffer is freed.
    EXPECT_EQ(0, file->Segments[0].useCount);
    EXPECT_TRUE(file->Segments[0].buffer.empty());
}

TEST_F(ParticleTracks, WithoutKeyDataTheParticlesKeepTheirStartColour)
{
    // A segment that names no key vectors: the tracks are bound but read nothing.
    mf::SModelDesc d = trackedModel(BYTES_4, true);
    // The channels still name vectors 0 to 4, so reading has to cope with indices that have
    // nothing behind them.
    d.segments[0].vectors.clear();
    intrusive_ptr<CRootSceneNode> root(build(d), false);
    ASSERT_TRUE(root);
    root->onAnimate(500);
    auto* classic = particleNode<CParticleSystemSceneNode>(*root, "embers");
    ASSERT_TRUE(classic);
    ASSERT_EQ(8u, classic->getParticleCount());
    for (const ps::SParticle& p : classic->getSystem()->getParticles()) {
        // White and an unturned texture are what a particle starts with; a track without data must
        // not overwrite them with zeros.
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
    // The manager's root takes a reference of its own; `model` keeps the other until the end of
    // the test.
    manager->getRootSceneNode()->addChild(model.get());
    auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 0, -10),
                                               core::vector3df(0, 0, 0), false);
    manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    manager->setActiveCamera(camera);
    auto* classic = particleNode<CParticleSystemSceneNode>(*model, "embers");
    ASSERT_TRUE(classic);
    // These nodes do not support cloning and answer with null.
    EXPECT_EQ(nullptr, classic->clone());

    // No particle yet: nothing registers, nothing draws.
    manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    // Nothing has been animated yet, so both systems are empty and a draw with no vertices must
    // not be issued.
    EXPECT_TRUE(driver->Draws.empty());

    manager->getRootSceneNode()->onAnimate(500);
    manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    ASSERT_EQ(2u, driver->Draws.size()); // the classic and the newer node
    for (const test::CRecordingDriver::SDraw& draw : driver->Draws) {
        // The particles are written in world space, so the draw itself needs no further transform.
        EXPECT_TRUE(draw.WorldIdentity);
        // Four corners for each of the eight particles, each carrying the colour of its particle.
        ASSERT_EQ(8u * 4u, draw.Colours.size());
        for (const video::SColor& c : draw.Colours)
            EXPECT_EQ(video::SColor(191, 0, 63, 255), c);
    }
    // The model goes before the manager its nodes know.
    model->remove();
    // Locals are destroyed in reverse order, and the manager was declared after `model`. Without
    // this reset the nodes would still be held when the manager goes.
    model.reset();
}

} // namespace

// The particle picture (the one the ovparticles tool writes), from the written model file built
// by the model factory in a device, with the file's own materials: the fountain's white quads,
// the blue cubes and the yellow-to-red sparks each found in their own region, nothing below the
// deflector floor, background above and beside them; the sparks show several atlas frames.
namespace {

class ParticlePictureTest : public testsupport::GLDeviceTest
{
protected:
    ParticlePictureTest() : GLDeviceTest("particledemo") {}
    // Writes the demo's model data into the folder; a failure is reported through the return value
    // and `error`.
    bool prepare(const std::string& folder, std::string& error) override
    {
        return particledemo::prepareData(folder, error);
    }
};

// Pixels of the window around a world point that pass a colour test.
int countAround(const particledemo::CParticleDemo& demo, const video::CImage& picture,
                const core::vector3df& at, int half,
                const std::function<bool(const u8*)>& test)
{
    int cx = 0, cy = 0;
    // A point that cannot be projected gives -1, which fails both kinds of check used below, "more
    // than 200" and "exactly 0".
    if (!demo.project(at, cx, cy))
        return -1;
    int n = 0;
    // The window is cut at the picture's edges of 1024 by 600, so points near a border are counted
    // over fewer pixels. Rows are found through the pitch, and a pixel takes three bytes.
    for (int y = std::max(0, cy - half); y < std::min(600, cy + half); ++y)
        for (int x = std::max(0, cx - half); x < std::min(1024, cx + half); ++x)
            n += test(picture.getData() + y * picture.getPitch() + 3 * x) ? 1 : 0;
    return n;
}

bool white(const u8* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool blue(const u8* p) { return p[2] > 200 && p[0] < 100; }
// Green is left open, so everything from yellow to red passes. The limit on blue keeps white out.
bool fiery(const u8* p) { return p[0] > 200 && p[2] < 100; }
// An exact match, unlike the colour tests above: any pixel the particles touched, even faintly,
// counts as not background.
bool background(const u8* p) { return p[0] == 24 && p[1] == 24 && p[2] == 32; }

TEST_F(ParticlePictureTest, GLEachSystemDrawsInItsRegionAndNothingFallsThroughTheFloor)
{
    particledemo::CParticleDemo demo(Device);
    // Drawing comes first: the sparks' texture rectangles and the picture are both taken from the
    // state it leaves.
    ASSERT_TRUE(demo.draw());
    // The sparks drew several frames of the atlas (their texture rectangles differ).
    collada::IParticleSystemSceneNode* sparks = demo.particles("sparks");
    auto* newer = dynamic_cast<collada::CVantryNewParticleSystemSceneNode*>(sparks);
    ASSERT_TRUE(newer);
    std::set<f32> lefts;
    // Folds the first two numbers of the rectangle into one key. The factor 2 keeps places apart
    // that a plain sum would merge: (0.5, 0) gives 0.5 and (0, 0.5) gives 1.
    for (const ps::VNPSParticle& q : newer->getSystem()->getParticles())
        lefts.insert(q.TexRect[0] + 2 * q.TexRect[1]);
    EXPECT_GT(lefts.size(), 4u);
    intrusive_ptr<video::CImage> picture = demo.screenshot();
    ASSERT_TRUE(picture);
    // countAround relies on this width when it cuts its window.
    ASSERT_EQ(1024, picture->getSize().Width);
    const video::CImage& p = *picture;
    EXPECT_GT(countAround(demo, p, core::vector3df(-3, 1.2f, 0), 60, white), 200) << "fountain";
    // The opposite check for the same region: white alone would not show that the sparks stay out
    // of the fountain. The sparks are checked against the blue of the cubes in the same way.
    EXPECT_EQ(0, countAround(demo, p, core::vector3df(-3, 1.2f, 0), 60, fiery)) << "fountain";
    EXPECT_GT(countAround(demo, p, core::vector3df(0, 1.2f, 0), 40, blue), 200) << "cubes";
    EXPECT_GT(countAround(demo, p, core::vector3df(3, 1.2f, 0), 50, fiery), 200) << "sparks";
    EXPECT_EQ(0, countAround(demo, p, core::vector3df(3, 1.2f, 0), 50, blue)) << "sparks";
    // Below the deflector floor (y = 0) and high above everything: background only.
    for (f32 x : {-4.0f, -3.0f, -1.5f, 0.0f, 1.5f})
        EXPECT_EQ(0, countAround(demo, p, core::vector3df(x, -1.5f, 0), 30,
                                 [](const u8* q) { return !background(q); }))
            << "below the floor at x " << x;
    EXPECT_EQ(0, countAround(demo, p, core::vector3df(0, 7, 0), 80,
                             [](const u8* q) { return !background(q); }))
        << "above";
    // Written one level above the working folder. The counts before it do not stop the test, so
    // the picture is there to look at even when one of them fails.
    EXPECT_TRUE(gldemo::writePNG(picture, "../particles.png"));
}

} // namespace
