/*
 * Saves scene trees to memory and loads them into a second, separate scene, checking that another
 * save gives the same bytes. The two scenes have their own driver, file system and manager, so the
 * bytes are the sole link between writer and reader. Hand-written XML covers input such as unknown
 * elements, unknown node types, a wrong top element and extreme nesting. User data and animators
 * are followed along the same path.
 */
#include "SceneTestSupport.h"

#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CLightSceneNode.h"
#include "engine/scene/ISceneNodeAnimatorFactory.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/scene/ISceneUserDataSerializer.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::scene;

namespace {

// Bundles a manager with the driver and file system it is built on, so that a test can hold two
// unrelated scenes at once.
struct SFileScene
{
    SFileScene()
        : Driver(new test::CTraceDriver(), false), FileSystem(new io::CFileSystem()),
          Manager(new CSceneManager(Driver.get(), FileSystem, nullptr, nullptr, nullptr), false)
    {
    }
    // Releases the manager while the driver and file system members are still held, so its nodes
    // are torn down with both present.
    ~SFileScene() { Manager.reset(); }
    std::string save()
    {
        intrusive_ptr<io::CMemoryWriteFile> file(new io::CMemoryWriteFile(), false);
        EXPECT_TRUE(Manager->saveScene(file.get(), nullptr));
        // Built with an explicit size: the text is saved in wide characters, so the buffer holds
        // zero bytes that would end a C string early.
        return std::string(reinterpret_cast<const char*>(file->getBuffer()), size_t(file->getBufferSize()));
    }
    bool load(const std::string& bytes, ISceneUserDataSerializer* serializer = nullptr)
    {
        intrusive_ptr<io::CMemoryReadFile> file(
            new io::CMemoryReadFile(const_cast<char*>(bytes.data()), long(bytes.size()), "scene.xml", false),
            false);
        return Manager->loadScene(file.get(), serializer);
    }
    intrusive_ptr<test::CTraceDriver> Driver;
    intrusive_ptr<io::IFileSystem> FileSystem;
    intrusive_ptr<CSceneManager> Manager;
};

// Text in the three encodings the reader takes: 8-bit, UTF-16 and UTF-32 (little-endian, with
// their byte-order marks).
std::string encode(const std::string& text, int width)
{
    std::string out;
    if (width == 2)
        out = "\xFF\xFE";
    // The length 4 is needed because the mark ends in two zero bytes, at which a string made from
    // the bare literal would stop.
    if (width == 4)
        out = std::string("\xFF\xFE\x00\x00", 4);
    // Appends zero bytes after each character, which is right for ASCII text in little-endian
    // order: 'A' becomes 41 00 00 00 at width 4.
    for (char c : text) {
        out += c;
        for (int i = 1; i < width; ++i)
            out += '\0';
    }
    return out;
}

} // namespace

TEST(SceneFile, SavedLoadedAndSavedAgainUnchanged)
{
    SFileScene a;
    CSceneManager& m = *a.Manager;
    m.getRootSceneNode()->setName("level");
    m.setAmbientLight(video::SColorf(0.5f, 0.25f, 0.125f, 1));
    ISceneNode* group = m.addSceneNode("empty", nullptr);
    group->setName("group");
    group->setPosition(core::vector3df(1, 2, 3));
    ISceneNode* light = m.addSceneNode("light", group);
    light->setName("lamp");
    static_cast<CLightSceneNode*>(light)->getLight()->Radius = 12;
    ISceneNode* camera = m.addSceneNode("camera", nullptr);
    static_cast<CCameraSceneNode*>(camera)->setTarget(core::vector3df(4, 5, 6));
    m.addSceneNode("dummyTransformation", group)->setRotation(core::quaternion(0, 0.6f, 0, 0.8f));
    m.addSceneNode("mesh", nullptr)->setAutomaticCulling(EAC_FRUSTUM_BOX_3);
    // A debug object is left out of the file together with its children, so the name given below
    // must be missing from the bytes and from the loaded scene.
    ISceneNode* debug = m.addSceneNode("empty", nullptr);
    debug->setIsDebugObject(true);
    m.addSceneNode("empty", debug)->setName("under debug");
    const std::string first = a.save();
    // Looks for the name as four-byte characters; substr(4) drops the byte-order mark that encode
    // puts in front.
    EXPECT_EQ(std::string::npos, first.find(encode("under debug", 4).substr(4)));

    SFileScene b;
    ASSERT_TRUE(b.load(first));
    const std::string second = b.save();
    EXPECT_EQ(first, second);
    ISceneNode* lamp = b.Manager->getSceneNodeFromName("lamp", nullptr);
    ASSERT_NE(nullptr, lamp);
    EXPECT_EQ(ESNT_LIGHT, lamp->getType());
    EXPECT_STREQ("group", lamp->getParent()->getName());
    EXPECT_EQ(12.0f, static_cast<CLightSceneNode*>(lamp)->getLight()->Radius);
    EXPECT_STREQ("level", b.Manager->getRootSceneNode()->getName());
    EXPECT_EQ(0.25f, b.Manager->getAmbientLight().g);
    std::vector<ISceneNode*> meshes;
    b.Manager->getSceneNodesFromType(ESNT_MESH, meshes, nullptr);
    ASSERT_EQ(1u, meshes.size());
    EXPECT_EQ(EAC_FRUSTUM_BOX_3, meshes[0]->getAutomaticCulling());
    EXPECT_EQ(nullptr, b.Manager->getSceneNodeFromName("under debug", nullptr));
}

TEST(SceneFile, HandWrittenFixturesInEveryEncoding)
{
    const std::string xml =
        "<?xml version=\"1.0\"?>\n"
        "<vantry_scene>\n"
        " <attributes><string name=\"Name\" value=\"hand\" /></attributes>\n"
        " <node type=\"empty\">\n"
        "  <attributes><string name=\"Name\" value=\"outer\" />"
        "<vector3d name=\"Position\" value=\"1, 2, 3\" />"
        "<vector3d name=\"Scale\" value=\"1, 1, 1\" />"
        "<bool name=\"Visible\" value=\"true\" /></attributes>\n"
        "  <strange><node type=\"empty\"/></strange>\n"
        "  <node type=\"noSuchType\"><node type=\"empty\"><attributes>"
        "<string name=\"Name\" value=\"orphan\" /></attributes></node></node>\n"
        "  <node type=\"light\"><attributes><string name=\"Name\" value=\"inner\" /></attributes></node>\n"
        " </node>\n"
        "</vantry_scene>\n";
    // The unknown element <strange> is looked through and the node inside it is created, while a
    // node of unknown type is dropped with its whole subtree, so orphan must not exist.
    for (int width : {1, 2, 4}) {
        SCOPED_TRACE(width);
        SFileScene s;
        ASSERT_TRUE(s.load(encode(xml, width)));
        ISceneNode* outer = s.Manager->getSceneNodeFromName("outer", nullptr);
        ASSERT_NE(nullptr, outer);
        EXPECT_EQ(core::vector3df(1, 2, 3), outer->getAbsolutePosition());
        EXPECT_STREQ("hand", s.Manager->getRootSceneNode()->getName());
        ISceneNode* inner = s.Manager->getSceneNodeFromName("inner", nullptr);
        ASSERT_NE(nullptr, inner);
        EXPECT_EQ(outer, inner->getParent());
        EXPECT_EQ(nullptr, s.Manager->getSceneNodeFromName("orphan", nullptr));
        std::vector<ISceneNode*> all;
        s.Manager->getSceneNodesFromType(ESNT_ANY, all, nullptr);
        EXPECT_EQ(4u, all.size()); // root, outer, the empty node inside <strange>, inner
    }
}

TEST(SceneFile, WrongTopElementAndDeepNestingCreateNoRunawayTree)
{
    SFileScene s;
    // A wrong top element is not a load failure: the call returns true and creates no nodes.
    ASSERT_TRUE(s.load("<?xml version=\"1.0\"?><scene><node type=\"empty\"/></scene>"));
    EXPECT_TRUE(s.Manager->getRootSceneNode()->getChildren().empty());

    std::string deep = "<?xml version=\"1.0\"?><vantry_scene>";
    for (int i = 0; i < 5000; ++i)
        deep += "<node type=\"empty\">";
    for (int i = 0; i < 5000; ++i)
        deep += "</node>";
    deep += "</vantry_scene>";
    // 5000 nested nodes go past the depth limit, yet the load succeeds and leaves the deeper ones
    // out. The root uses up one level, hence MaxSceneDepth - 1 steps down the chain.
    ASSERT_TRUE(s.load(deep));
    u32 depth = 0;
    for (ISceneNode* n = s.Manager->getRootSceneNode(); !n->getChildren().empty();
         n = &n->getChildren().front())
        ++depth;
    EXPECT_EQ(CSceneManager::MaxSceneDepth - 1, depth);

    // The casts choose between the file and the file-name overloads, which a bare nullptr would
    // leave ambiguous.
    EXPECT_FALSE(s.Manager->loadScene(static_cast<io::IReadFile*>(nullptr), nullptr));
    EXPECT_FALSE(s.Manager->loadScene("does/not/exist.xml", nullptr));
    EXPECT_FALSE(s.Manager->saveScene(static_cast<io::IWriteFile*>(nullptr), nullptr));
}

TEST(SceneFile, UserDataTravelsThroughTheSerializer)
{
    // Tags each node while saving and logs each callback while loading, so that the event list
    // shows both the order and the data.
    struct CSerializer : ISceneUserDataSerializer
    {
        explicit CSerializer(io::IFileSystem* fs) : FileSystem(fs) {}
        void onNodeLoaded(ISceneNode* node) override { Events.push_back(std::string("loaded ") + node->getName()); }
        void acceptUserData(ISceneNode* node, io::IAttributes* data) override
        {
            Events.push_back(std::string("data ") + node->getName() + " " + data->getString("tag").c_str());
        }
        io::IAttributes* makeNodeUserData(const ISceneNode* node) override
        {
            ++Made;
            io::IAttributes* set = FileSystem->createEmptyAttributes(nullptr);
            set->addString("tag", (std::string("t-") + node->getName()).c_str(), false);
            return set;
        }
        io::IFileSystem* FileSystem;
        std::vector<std::string> Events;
        int Made = 0;
    };
    SFileScene a;
    a.Manager->addSceneNode("empty", nullptr)->setName("x");
    CSerializer writer(a.FileSystem.get());
    intrusive_ptr<io::CMemoryWriteFile> file(new io::CMemoryWriteFile(), false);
    ASSERT_TRUE(a.Manager->saveScene(file.get(), &writer));
    // One set for the root and one for x.
    EXPECT_EQ(2, writer.Made);
    SFileScene b;
    CSerializer reader(b.FileSystem.get());
    ASSERT_TRUE(b.load(std::string(reinterpret_cast<const char*>(file->getBuffer()), size_t(file->getBufferSize())), &reader));
    // User data arrives parent first, while onNodeLoaded comes after the children. The root's name
    // is empty, hence the double space in the first entry and the trailing space in the last.
    EXPECT_EQ((std::vector<std::string>{"data  t-", "data x t-x", "loaded x", "loaded "}), reader.Events);
}

TEST(SceneFile, EveryCreatableNodeAndAnimatorRoundTrips)
{
    // Fixes the clock, because animators can take their start time from it and a moving clock
    // could make the two saves differ.
    test::SFrozenTime time(1000);
    SFileScene a;
    CSceneManager& m = *a.Manager;
    ISceneNodeFactory* nodes = m.getSceneNodeFactory(0);
    u32 made = 0;
    for (u32 i = 0; i < nodes->getCreatableSceneNodeTypeCount(); ++i) {
        const std::string name = nodes->getCreateableSceneNodeTypeName(i);
        // Geometry made in code has no file to name: a cube or sphere reads back as a mesh node
        // without a mesh, so it cannot round-trip.
        if (name == "cube" || name == "sphere")
            continue;
        if (ISceneNode* node = m.addSceneNode(name.c_str(), nullptr)) {
            node->setName(name.c_str());
            if (node->getType() == ESNT_LIGHT)
                static_cast<CLightSceneNode*>(node)->getLight()->Radius = 12;
            ++made;
        }
    }
    EXPECT_GE(made, 8u);
    ISceneNode* carrier = m.addSceneNode("empty", nullptr);
    carrier->setName("carrier");
    ISceneNodeAnimatorFactory* animators = m.getSceneNodeAnimatorFactory(0);
    // The factory attaches the animator to carrier and also hands the caller a reference, which is
    // dropped here.
    for (u32 i = 0; i < animators->getCreatableSceneNodeAnimatorTypeCount(); ++i)
        animators->createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE(i), carrier)->drop();
    const std::string first = a.save();

    SFileScene b;
    ASSERT_TRUE(b.load(first));
    // Compared as a bool, so that a failure does not print two whole files of wide characters.
    EXPECT_TRUE(first == b.save());
    ISceneNode* loaded = b.Manager->getSceneNodeFromName("carrier", nullptr);
    ASSERT_NE(nullptr, loaded);
    // Count first, then types in order: the loader has to append the animators in the order they
    // were saved.
    ASSERT_EQ(animators->getCreatableSceneNodeAnimatorTypeCount(), loaded->getAnimators().size());
    u32 i = 0;
    for (ISceneNodeAnimator* animator : loaded->getAnimators())
        EXPECT_EQ(E_SCENE_NODE_ANIMATOR_TYPE(i++), animator->getType());
    // An FPS camera gets its animator when it is created, and the file lists that animator too;
    // after loading there must still be just one.
    ISceneNode* fps = b.Manager->getSceneNodeFromName("cameraFPS", nullptr);
    ASSERT_NE(nullptr, fps);
    ASSERT_EQ(1u, fps->getAnimators().size());
    EXPECT_EQ(ESNAT_CAMERA_FPS, fps->getAnimators().front()->getType());
}
