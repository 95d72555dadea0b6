// Scene construction from written model files on the null driver: the node walk (names,
// transforms, order, UIDs, types), the camera table (field of view, magnification, up axis,
// targets resolved after loading), light colours by type, materials shared through the root,
// reference counts, and the root's registries when nodes go early.
#include "engine/collada/CColladaCameraSceneNode.h"
#include "engine/collada/CColladaCoronasSceneNode.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaImage.h"
#include "engine/collada/CColladaLightSceneNode.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/IColladaMesh.h"
#include "engine/collada/IColladaSceneNodeAnimator.h"
#include "engine/core/InitSteps.h"
#include "engine/io/CFileSystem.h"
#include "engine/video/CNullDriver.h"
#include "engine/collada/CColladaMeshSceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "tools/modelfile/lib/SampleMeshes.h"
#include "tools/modelfile/lib/SampleModels.h"
#include "tools/modelfile/lib/SampleScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace vantry;
using namespace vantry::collada;
namespace mf = ov::modelfile;

namespace {

// Builds scenes from model files written on the spot and checks the nodes, cameras, lights and
// materials that come out. The fixture starts the engine, moves into a new directory, writes the
// room scene there with two up axes, and creates the file system and the resource file manager
// before a test opens a file. Tests call build, or open a CColladaDatabase themselves when they
// need single records. What a test builds is released before TearDown, which lets go of driver,
// manager and file system in that order and returns to the starting directory.
class SceneConstruction : public testing::Test
{
protected:
    void SetUp() override
    {
        vantry::init();
        // The false takes over the reference the new driver already has instead of adding one;
        // with a second reference the reset in TearDown would not free it.
        driver.reset(new video::CNullDriver(static_cast<IDevice*>(nullptr)), false);
        char here[4096];
        ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
        // chdir acts on the whole process, so the starting place is kept for TearDown. Without the
        // way back, the next test would make its sc inside this one.
        start = here;
        // Removing what an earlier run left keeps an old file from being loaded in place of one
        // that was not written this time.
        ASSERT_EQ(0, std::system("rm -rf sc && mkdir -p sc"));
        ASSERT_EQ(0, chdir("sc"));
        ASSERT_TRUE(mf::WriteBytes("room.bdae", mf::WriteModelFile(mf::RoomScene())));
        mf::SModelDesc zUp = mf::RoomScene();
        // The same room with another up axis, so a difference in the cameras' up vector can come
        // from this field alone.
        zUp.upAxis = 2;
        ASSERT_TRUE(mf::WriteBytes("zup.bdae", mf::WriteModelFile(zUp)));
        fs = new io::CFileSystem();
        // Paired with the drop in TearDown; this reference keeps the file system alive for the
        // whole test.
        fs->grab();
        // Made after the file system it is given, and dropped before it in TearDown.
        cache = new CResFileManager(fs, nullptr);
    }
    void TearDown() override
    {
        // Has to come while the pointer still holds the driver. The test's own local pointers have
        // ended by now, so its scenes have let go of their materials.
        driver->clearImplementationDependentData();
        driver.reset();
        cache->drop();
        fs->drop();
        ASSERT_EQ(0, chdir(start.c_str()));
        // The path is a static member and would outlast this file system, carrying the directory
        // of this test into the next one.
        io::CFileSystem::WorkingDirectory[0] = 0;
    }

    // Returns a root whose one reference belongs to the caller, or null if the file does not load;
    // the tests wrap it with false for that reason. The database ends with this function, so the
    // scene has to stay usable without it.
    CRootSceneNode* build(const char* file)
    {
        CColladaDatabase db(file);
        return db.isValid() ? db.constructScene(driver.get()) : nullptr;
    }

    std::string start;
    io::CFileSystem* fs = nullptr;
    CResFileManager* cache = nullptr;
    intrusive_ptr<video::CNullDriver> driver;
};

TEST_F(SceneConstruction, NodeRecordsBecomeATreeOfModelNodes)
{
    intrusive_ptr<CRootSceneNode> root(build("room.bdae"), false);
    ASSERT_TRUE(root);
    EXPECT_EQ(ESNT_DAE_ROOT, root->getType());
    // Only the last 9 characters, the length of room.bdae, are compared, so the UID may carry a
    // path in front of the file name.
    EXPECT_EQ(std::string("room.bdae"),
              std::string(root->getUID()).substr(std::string(root->getUID()).size() - 9));
    EXPECT_STREQ("scene", root->getName());
    EXPECT_TRUE(root->isPostLoaded());
    ASSERT_EQ(1u, root->getChildren().size());
    scene::ISceneNode& top = root->getChildren().front();
    EXPECT_EQ(ESNT_DAE_NODE, top.getType());
    EXPECT_STREQ("root", top.getUID());
    EXPECT_STREQ("Scope", top.getScopeID());
    EXPECT_STREQ("Root", top.getName());
    // Children in record order; instance nodes before the node's own children.
    const char* const order[] = {"table", "lamp", "eye", "side"};
    int i = 0;
    for (scene::ISceneNode& child : top.getChildren()) {
        // Checked before order is indexed, so a fifth child stops the test instead of reading past
        // the array.
        ASSERT_LT(i, 4);
        EXPECT_STREQ(order[i++], child.getUID());
    }
    scene::ISceneNode* table = root->getSceneNodeFromUID("table");
    ASSERT_NE(nullptr, table);
    EXPECT_STREQ("Table", table->getName());
    EXPECT_EQ(core::vector3df(2, 2, 2), table->getScale());
    EXPECT_STREQ("wood", table->getUserPropertyStr());
    // resetTransform restores the record's transform.
    table->setScale(core::vector3df(5, 5, 5));
    // Called on the parent, yet the table is what was changed: with true the reset goes down to
    // the children, and the scale returns from 5 to the recorded 2.
    static_cast<CSceneNode*>(&top)->resetTransform(true);
    EXPECT_EQ(core::vector3df(2, 2, 2), table->getScale());
    // Scene nodes are counted from 1: the tree holds the only reference of a plain node; the
    // table has one more, from the camera aimed at it.
    EXPECT_EQ(1, root->getSceneNodeFromUID("lamp")->getReferenceCount());
    EXPECT_EQ(2, table->getReferenceCount());
}

TEST_F(SceneConstruction, CamerasFollowTheirRecords)
{
    intrusive_ptr<CRootSceneNode> root(build("room.bdae"), false);
    ASSERT_TRUE(root);
    ASSERT_EQ(2u, root->getCameras().size());
    struct SCase
    {
        const char* id;
        bool orthogonal;
        f32 fov;    // perspective: vertical angle in radians
        f32 mag;    // orthographic: magnification / aspect
        f32 aspect; // orthographic only
        f32 nearPlane, farPlane;
        const char* target; // UID of the resolved target, or null
    };
    const SCase cases[] = {
        {"cam", false, 3.14159265f / 2, 0, 0, 0.5f, 500, "table"},
        {"ortho", true, 0, 5, 2, 1, 100, nullptr},
    };
    // The index serves both lists, so the cameras must stand at the root in the order of their
    // records.
    for (size_t i = 0; i < 2; ++i) {
        const SCase& c = cases[i];
        CCameraSceneNode* cam = root->getCameras()[i];
        EXPECT_STREQ(c.id, cam->getUID()) << c.id;
        EXPECT_EQ(ESNT_DAE_CAMERA, cam->getType());
        EXPECT_EQ(c.orthogonal, cam->isOrthogonal()) << c.id;
        if (c.orthogonal) {
            EXPECT_FLOAT_EQ(c.mag, cam->getMAG()) << c.id;
            // Checked for the orthographic camera alone. For the perspective one the aspect shows
            // in the vertical angle, as the wide file below proves.
            EXPECT_FLOAT_EQ(c.aspect, cam->getAspectRatio()) << c.id;
        } else {
            EXPECT_NEAR(c.fov, cam->getFOV(), 1e-6) << c.id;
        }
        EXPECT_FLOAT_EQ(c.nearPlane, cam->getNearValue()) << c.id;
        EXPECT_FLOAT_EQ(c.farPlane, cam->getFarValue()) << c.id;
        // The camera answers its target through the constant accessor only.
        const scene::ISceneNode* target = static_cast<const CCameraSceneNode*>(cam)->getTargetNode();
        EXPECT_EQ(nullptr, cam->getTargetNode()) << c.id;
        if (c.target) {
            ASSERT_NE(nullptr, target) << c.id;
            EXPECT_STREQ(c.target, target->getUID());
        } else {
            EXPECT_EQ(nullptr, target) << c.id;
        }
        EXPECT_EQ(core::vector3df(0, 1, 0), cam->getUpVector()) << c.id;
    }
    // Without a target the camera looks along its own -Z axis.
    CCameraSceneNode* ortho = root->getCameras()[1];
    // The target is worked out during registration, so this call must come before getTarget. With
    // a far value of 100 the point lies at (0, 0, -100).
    ortho->onRegisterSceneNode();
    EXPECT_EQ(core::vector3df(0, 0, -100), ortho->getTarget());
    // An aspect of 2 halves the tangent: 2 atan(tan(45 degrees) / 2).
    mf::SModelDesc wide = mf::RoomScene();
    wide.cameras[0].aspect = 2;
    ASSERT_TRUE(mf::WriteBytes("wide.bdae", mf::WriteModelFile(wide)));
    intrusive_ptr<CRootSceneNode> other(build("wide.bdae"), false);
    ASSERT_TRUE(other);
    // About 0.927 radians, against about 1.571 for the same camera in room.bdae.
    EXPECT_NEAR(2 * std::atan(0.5f), other->getCameras()[0]->getFOV(), 1e-6);
    intrusive_ptr<CRootSceneNode> zUp(build("zup.bdae"), false);
    ASSERT_TRUE(zUp);
    EXPECT_EQ(core::vector3df(0, 0, 1), zUp->getCameras()[0]->getUpVector());
}

TEST_F(SceneConstruction, LightsTakeColourTimesIntensityByType)
{
    intrusive_ptr<CRootSceneNode> root(build("room.bdae"), false);
    ASSERT_TRUE(root);
    ASSERT_EQ(3u, root->getLights().size());
    struct SCase
    {
        const char* id;
        u16 type;
        video::SColorf diffuse, specular, ambient;
    };
    // Alpha is 0 too: an ambient light leaves diffuse and specular zero in all four parts, while
    // the ambient colour of the other two types is black with alpha 1.
    const video::SColorf black(0, 0, 0, 0);
    // Colour bytes are scaled to 0..1, so 128 becomes 128 / 255, about 0.502. The sun's 255 shows
    // that the product with the intensity is not cut off at 1.
    const SCase cases[] = {
        {"bulb", video::ELT_POINT, video::SColorf(1, 128 / 255.f, 0, 1),
         video::SColorf(1, 128 / 255.f, 0, 1), video::SColorf(0, 0, 0, 1)},
        {"sun", video::ELT_DIRECTIONAL, video::SColorf(255, 255, 255, 255),
         video::SColorf(255, 255, 255, 255), video::SColorf(0, 0, 0, 1)},
        {"sky", video::ELT_AMBIENT, black, black,
         video::SColorf(10 / 255.f, 20 / 255.f, 30 / 255.f, 40 / 255.f)},
    };
    for (const SCase& c : cases) {
        CLightSceneNode* node = root->getLight(c.id);
        ASSERT_NE(nullptr, node) << c.id;
        EXPECT_STREQ("", node->getObjectId()) << c.id; // identity comes from the record
        const video::CLight& l = *node->getLight();
        EXPECT_EQ(c.type, l.Type) << c.id;
        const video::SColorf* got[3] = {&l.DiffuseColor, &l.SpecularColor, &l.AmbientColor};
        const video::SColorf* want[3] = {&c.diffuse, &c.specular, &c.ambient};
        // Compared part by part, so a failure names the colour by its place in the arrays: 0
        // diffuse, 1 specular, 2 ambient.
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(want[k]->r, got[k]->r) << c.id << " colour " << k;
            EXPECT_FLOAT_EQ(want[k]->g, got[k]->g) << c.id << " colour " << k;
            EXPECT_FLOAT_EQ(want[k]->b, got[k]->b) << c.id << " colour " << k;
            EXPECT_FLOAT_EQ(want[k]->a, got[k]->a) << c.id << " colour " << k;
        }
    }
    // Case-sensitive by UID.
    EXPECT_EQ(nullptr, root->getLight("SUN"));
}

// A mesh of the model-mesh interface with nothing in it: meshes are counted from 0.
class CEmptyMesh : public IMesh
{
public:
    intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    u32 getMeshBufferCount() const override { return 0; }
    intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32) const override { return nullptr; }
    intrusive_ptr<video::CMaterial> getMaterial(u32) const override { return nullptr; }
    intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32) const override
    {
        return nullptr;
    }
    void setMaterial(u32, const intrusive_ptr<video::CMaterial>&,
                     const intrusive_ptr<video::CMaterialVertexAttributeMap>&) override
    {
    }
    const core::aabbox3df& getBoundingBox() const override { return Box; }
    void setBoundingBox(const core::aabbox3df& box) override { Box = box; }
    // The same value a morphing mesh answers, which lets this class stand in for one at the root.
    int getType() const override { return 1; }
    // Keeps the caller's address as proof of the call. Since a root calls this while it is being
    // destroyed, the pointer may be compared with null but not followed.
    void detachRoot(CRootSceneNode* root) override { DetachedFrom = root; }
    core::aabbox3df Box;
    CRootSceneNode* DetachedFrom = nullptr;
};

TEST_F(SceneConstruction, CountsRegistriesAndEarlyDeaths)
{
    CColladaDatabase db("room.bdae");
    ASSERT_TRUE(db.isValid());
    // Nodes start at 1, meshes and images at 0 (their first intrusive pointer takes it).
    scene::ISceneNode* node = db.getFactory()->createNode(db, db.getNode("table"));
    EXPECT_EQ(1, node->getReferenceCount());
    node->drop();
    // Held as a plain pointer first, because an intrusive pointer would raise the count before the
    // 0 could be seen.
    CEmptyMesh* raw = new CEmptyMesh();
    EXPECT_EQ(0, raw->getReferenceCount());
    intrusive_ptr<CEmptyMesh> mesh(raw);
    EXPECT_EQ(1, mesh->getReferenceCount());
    intrusive_ptr<CImage> image = db.constructImage(db.getImage(0), nullptr);
    EXPECT_FALSE(image); // the room has no image record

    // A light removed from the tree early stays valid in the root's registry.
    CRootSceneNode* root = db.constructScene(driver.get());
    ASSERT_NE(nullptr, root);
    scene::ISceneNode* side = root->getSceneNodeFromUID("side");
    ASSERT_NE(nullptr, side);
    // Takes the sun out of the tree along with this node. The registry needs a reference of its
    // own, or getLight would hand out a freed node.
    side->remove();
    CLightSceneNode* sun = root->getLight("sun");
    ASSERT_NE(nullptr, sun);
    EXPECT_STREQ("sun", sun->getUID());
    // A morphing mesh still registered when the root goes is told so.
    root->addMorphingMesh(mesh.get());
    EXPECT_EQ(mesh.get(), root->getMorphingMesh(""));
    root->removeMorphingMesh(mesh.get());
    EXPECT_EQ(nullptr, root->getMorphingMesh(""));
    // Registered again after the removal above, since only a mesh still on the list when the root
    // goes is told.
    root->addMorphingMesh(mesh.get());
    root->drop();
    // The mesh itself is still alive here through the test's own pointer; the root is already
    // gone, so its address is not used further.
    EXPECT_NE(nullptr, mesh->DetachedFrom);
}

TEST_F(SceneConstruction, MaterialsOfOneRecordAreSharedPerScene)
{
    CColladaDatabase db("room.bdae");
    // Two scenes from one open database, so sharing within a scene can be told apart from sharing
    // between scenes.
    intrusive_ptr<CRootSceneNode> a(db.constructScene(driver.get()), false);
    intrusive_ptr<CRootSceneNode> b(db.constructScene(driver.get()), false);
    ASSERT_TRUE(a && b);
    intrusive_ptr<video::CMaterial> first = a->getMaterial("matSecond", driver.get());
    ASSERT_TRUE(first);
    EXPECT_EQ(1, first->getTechnique());
    // The first lookup went by id, this one by record; both must lead to the same object, or a
    // change to the material would reach only some of its users.
    EXPECT_EQ(first, a->getMaterial(db.getMaterial("matSecond"), driver.get()));
    // Another instance of the scene has its own material of the same renderer.
    intrusive_ptr<video::CMaterial> other = b->getMaterial("matSecond", driver.get());
    ASSERT_TRUE(other);
    // The materials differ so that one scene can change its own without touching the other, while
    // the renderer behind them is made once.
    EXPECT_NE(first, other);
    EXPECT_EQ(first->getMaterialRenderer(), other->getMaterialRenderer());
    EXPECT_EQ(nullptr, a->getMaterial("no such material", driver.get()));
}

TEST_F(SceneConstruction, InstanceMaterialsOfAnotherFileAreBuiltFromThatFile)
{
    // A quad whose instance material is "matSecond" of room.bdae (effect "fxTwo", technique
    // "second" picked by its setting).
    mf::SModelDesc d;
    d.geometries.push_back(mf::QuadGeometry("quad", -1, -1, 1, 1, false));
    mf::SMeshInstanceDesc instance;
    instance.reference = "#quad";
    mf::SInstanceMaterialDesc im;
    // With a file named here, the reference below is looked up in room.bdae; shop.bdae itself has
    // no material of that id.
    im.externalFile = "room.bdae";
    im.reference = "#matSecond";
    instance.materials.push_back(im);
    mf::SNodeDesc node;
    node.id = "shelf";
    node.meshInstances.push_back(instance);
    d.nodes.push_back(node);
    ASSERT_TRUE(mf::WriteBytes("shop.bdae", mf::WriteModelFile(d)));
    // The external file must be found with and without a root to share the material through.
    for (bool withRoot : {true, false}) {
        SCOPED_TRACE(withRoot);
        CColladaDatabase db("shop.bdae");
        ASSERT_TRUE(db.isValid());
        intrusive_ptr<CRootSceneNode> root(withRoot ? db.getFactory()->createScene(db) : nullptr,
                                           false);
        const SNode* record = db.getNode("shelf");
        ASSERT_NE(nullptr, record);
        // The node lists its instances as general entries. Each one only refers to its record, and
        // the code that follows the reference has to know the record's type, here a geometry
        // instance.
        const SInstanceEntry* entry = db.getFile().at(record->instances, 0);
        ASSERT_NE(nullptr, entry);
        const SInstanceGeometry* geometry =
            db.getFile().get(res::ptr<SInstanceGeometry>{entry->ref});
        intrusive_ptr<IMesh> mesh = db.constructGeometry(driver.get(), geometry, root.get());
        ASSERT_TRUE(mesh);
        intrusive_ptr<video::CMaterial> material = mesh->getMaterial(0);
        ASSERT_TRUE(material);
        EXPECT_STREQ("matSecond", material->getName().c_str());
        EXPECT_STREQ("fxTwo", material->getMaterialRenderer()->getName());
        EXPECT_EQ(1, material->getTechnique());
        if (root) {
            // The material built on the way to the mesh was entered at the root, so it is found
            // there by id although no driver is given.
            EXPECT_EQ(material, root->getMaterial("matSecond", nullptr));
        }
    }
}

TEST_F(SceneConstruction, CoronasInstancesTakeTheirLastMaterialThatBuilds)
{
    // A node with a coronas instance whose materials are this file's "matSecond", "matPlain"
    // and an index past the library; a second instance names no coronas at all.
    mf::SModelDesc d = mf::RoomScene();
    d.coronas.push_back({"glow", "Glow", 2.f, 3.f, 1.f, 0.5f});
    mf::SMeshInstanceDesc instance;
    instance.type = 11;
    instance.reference = "#glow";
    // Taken in this order, index 0 builds matSecond, index 1 builds matPlain and replaces it, and
    // index 7 builds nothing and leaves matPlain in place.
    for (uint32_t index : {0u, 1u, 7u}) {
        mf::SInstanceMaterialDesc im;
        im.materialIndex = index;
        instance.materials.push_back(im);
    }
    // A copy that differs in its reference alone, so if no node comes of it, the unknown name is
    // the cause and not the materials.
    mf::SMeshInstanceDesc missing = instance;
    missing.reference = "#dark";
    mf::SNodeDesc halo;
    halo.id = "halo";
    halo.meshInstances = {instance, missing};
    d.nodes.push_back(halo);
    ASSERT_TRUE(mf::WriteBytes("halo.bdae", mf::WriteModelFile(d)));

    CColladaDatabase db("halo.bdae");
    intrusive_ptr<CRootSceneNode> root(db.constructScene(driver.get()), false);
    ASSERT_TRUE(root);
    scene::ISceneNode* node = root->getSceneNodeFromUID("halo");
    ASSERT_NE(nullptr, node);
    // Two instances but one child: the one whose coronas cannot be found is passed over without
    // stopping the rest of the node.
    ASSERT_EQ(1u, node->getChildren().size());
    scene::ISceneNode& child = node->getChildren().front();
    ASSERT_EQ(ESNT_DAE_CORONAS, child.getType());
    EXPECT_STREQ("Glow", child.getName());
    intrusive_ptr<video::CMaterial> material = child.getMaterial(0);
    ASSERT_TRUE(material);
    // The same object the root shares under that id, not a second material with equal values.
    EXPECT_EQ(root->getMaterial("matPlain", nullptr), material);
    // The same operation by name builds the bare node, without instance materials.
    scene::ISceneNode* bare = db.constructCoronas("glow", driver.get(), root.get());
    ASSERT_NE(nullptr, bare);
    EXPECT_NE(material, bare->getMaterial(0));
    // The node was not added to the tree, so the reference returned by constructCoronas is the
    // test's to drop.
    bare->drop();
    EXPECT_EQ(nullptr, db.constructCoronas("dark", driver.get(), root.get()));
}

TEST_F(SceneConstruction, RecordsBuildByIndexAndByIdAndFilesThroughTheirEntryPoints)
{
    CColladaDatabase db("room.bdae");
    ASSERT_TRUE(db.isValid());
    intrusive_ptr<CRootSceneNode> root(db.getFactory()->createScene(db), false);
    // The nodes are built while this table is filled. A null uid marks a call that must build
    // nothing: an index past the library, an unknown id, or a kind of record the room does not
    // have.
    const struct
    {
        scene::ISceneNode* node;
        const char* uid;
    } nodes[] = {{db.constructCamera(0, root.get()), "cam"},
                 {db.constructCamera("ortho", root.get()), "ortho"},
                 {db.constructLight(1, root.get()), "sun"},
                 {db.constructLight("sky", root.get()), "sky"},
                 {db.constructCamera(7, root.get()), nullptr},
                 {db.constructLight("no such light", root.get()), nullptr},
                 {db.constructForce("no such force", root.get()), nullptr},
                 {db.constructForce(0, root.get()), nullptr},
                 {db.constructEmitter(0, driver.get(), nullptr, root.get()), nullptr},
                 {db.constructVNPSEmitter("none", driver.get(), nullptr, root.get()), nullptr}};
    for (const auto& n : nodes) {
        if (!n.uid) {
            EXPECT_EQ(nullptr, n.node);
            continue;
        }
        ASSERT_NE(nullptr, n.node) << n.uid;
        EXPECT_STREQ(n.uid, n.node->getUID());
        // Each construct call returns a node with a reference for the caller, even though a root
        // was passed in.
        n.node->drop();
    }
    intrusive_ptr<video::CMaterial> first = db.constructMaterial(driver.get(), 0, nullptr);
    ASSERT_TRUE(first);
    EXPECT_STREQ("matSecond", first->getName().c_str());
    intrusive_ptr<video::CMaterial> plain = db.constructMaterial(driver.get(), "matPlain", nullptr);
    ASSERT_TRUE(plain);
    EXPECT_STREQ("matPlain", plain->getName().c_str());
    intrusive_ptr<video::CMaterialRenderer> effect = db.constructEffect(driver.get(), 0, nullptr);
    ASSERT_TRUE(effect);
    EXPECT_STREQ("fxTwo", effect->getName());
    // The room has no geometries, controllers or images.
    EXPECT_FALSE(db.constructGeometry(driver.get(), 0));
    // "table" is the id of a node in this file. Ids are looked up within their own library, so it
    // names no geometry.
    EXPECT_FALSE(db.constructGeometry(driver.get(), "table"));
    EXPECT_FALSE(db.constructController(driver.get(), 0, root.get()));
    EXPECT_FALSE(db.constructController(driver.get(), "skin", root.get()));
    EXPECT_FALSE(db.constructImage(0, root.get()));

    // By file: a node tree from an open file, and the animator of a file by name, each on a
    // database of their own that the results keep.
    io::IReadFile* file = fs->createAndOpenFile("room.bdae");
    ASSERT_NE(nullptr, file);
    intrusive_ptr<CRootSceneNode> lamp(
        CColladaDatabase::constructNode(driver.get(), file, "lamp", nullptr), false);
    // Dropped before the node is looked at, so the result must not depend on the caller's
    // reference to the file.
    file->drop();
    ASSERT_TRUE(lamp);
    // The entry point returns a root with the wanted node as its single child, not the bare node.
    ASSERT_EQ(1u, lamp->getChildren().size());
    EXPECT_STREQ("lamp", lamp->getChildren().front().getUID());
    ASSERT_TRUE(mf::WriteBytes("walk.bdae", mf::WriteModelFile(mf::WalkingSkeleton())));
    scene::ISceneNodeAnimator* walking = CColladaDatabase::constructAnimator("walk.bdae", nullptr);
    ASSERT_NE(nullptr, walking);
    // The entry point returns the general scene interface, while the number of targets is asked
    // through the model animator's own, hence the cast.
    ISceneNodeAnimator* model = dynamic_cast<ISceneNodeAnimator*>(walking);
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(3, model->getTargetCount());
    walking->drop();
    EXPECT_EQ(nullptr, CColladaDatabase::constructAnimator("missing.bdae", nullptr));
    // A file that loads but yields no animator gives the same null as a file that is not there, so
    // a caller cannot tell the two apart by the result.
    EXPECT_EQ(nullptr, CColladaDatabase::constructAnimator("room.bdae", nullptr));
}

} // namespace
