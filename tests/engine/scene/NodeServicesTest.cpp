/*
 * Checks what a scene node offers besides its place in the tree: lookups, saving to and loading
 * from attributes, cloning and the printed tree. The attribute tests write one node into a
 * CAttributes set and read that set into a fresh node, so both directions have to agree on names
 * and values. Nodes are created with one reference, handed to a parent and then dropped, which
 * leaves the parent as owner. The log test redirects the global console hook into a shared line
 * list and must restore the hook afterwards.
 */
#include "SceneTestSupport.h"

#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/scene/CEmptySceneNode.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::scene;
using test::CTestAnimator;
using test::CTestNode;

namespace {

// root(a) -> [b -> [A], c]; names compare without case, the parent wins over its child.
struct STree
{
    STree()
    {
        b = add("b", root.get());
        inner = add("A", b);
        c = add("c", root.get());
        inner->setID(5);
        c->setID(5);
    }
    CTestNode* add(const char* name, ISceneNode* parent)
    {
        CTestNode* n = new CTestNode(name);
        parent->addChild(n);
        // Drops the creation reference, so the parent is the sole owner and the returned raw
        // pointer is valid as long as the tree lives.
        n->drop();
        return n;
    }
    intrusive_ptr<CTestNode> root{new CTestNode("a"), false};
    CTestNode* b = nullptr;
    CTestNode* inner = nullptr;
    CTestNode* c = nullptr;
};

// Shared at file scope because the console hook is a plain function pointer and cannot carry
// state. A test clears it before capturing.
std::vector<std::string> Lines;
void captureLine(const char* line) { Lines.push_back(line); }

} // namespace

TEST(NodeServices, LookupsWalkPreOrderAndIgnoreCase)
{
    STree t;
    EXPECT_EQ(t.root.get(), t.root->getSceneNodeFromName("A")); // the parent shares the name
    // The search starts at b, whose own name does not match, and goes down to the node named "A".
    EXPECT_EQ(t.inner, t.b->getSceneNodeFromName("a"));
    EXPECT_EQ(t.c, t.root->getSceneNodeFromName("C"));
    EXPECT_EQ(nullptr, t.root->getSceneNodeFromName("d"));
    // Base nodes have empty UIDs and scopes: only the empty text finds them.
    EXPECT_EQ(nullptr, t.root->getSceneNodeFromUID("x"));
    EXPECT_EQ(t.root.get(), t.root->getSceneNodeFromScopeID(""));
    // Hiding a node must not remove it from the lookup below, which still lists it between b and
    // c.
    t.inner->setVisible(false);
    std::vector<ISceneNode*> all;
    t.root->getSceneNodesFromType(ESNT_ANY, all);
    EXPECT_EQ((std::vector<ISceneNode*>{t.root.get(), t.b, t.inner, t.c}), all);
    EXPECT_EQ(t.root.get(), t.root->getSceneNodeFromType(ESNT_UNKNOWN));
    EXPECT_EQ(nullptr, t.root->getSceneNodeFromType(ESNT_MESH));
}

TEST(NodeServices, AttributesRoundTripWithAndWithoutEditorValues)
{
    struct Row
    {
        const char* what;
        u32 flags;
        // Flag value 2 adds two attributes, 8 + 2 = 10. Flag value 1 adds none, so the count
        // depends on that one bit and not on the flags being non-zero.
        u32 count;
    } rows[] = {{"plain", 0, 8}, {"editor", 2, 10}, {"other flags", 1, 8}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CTestNode source("source", nullptr, 12, core::vector3df(1, 2, 3));
        source.setRotation(core::quaternion(0, 0.6f, 0, 0.8f));
        source.setScale(core::vector3df(2, 3, 4));
        source.setVisible(false);
        source.setIsDebugObject(true);
        source.setAutomaticCulling(EAC_FRUSTUM_BOX);
        source.setCameraOffset(2.5f);
        source.setRenderingLayer(7);
        io::SAttributeReadWriteOptions options;
        options.Flags = r.flags;
        intrusive_ptr<io::CAttributes> set(new io::CAttributes(), false);
        source.serializeAttributes(set.get(), &options);
        EXPECT_EQ(r.count, set->getAttributeCount());

        CTestNode copy;
        copy.deserializeAttributes(set.get(), &options);
        EXPECT_STREQ("source", copy.getName());
        EXPECT_EQ(12, copy.getID());
        // The absolute position is read with no update call in between, so loading has to bring
        // the absolute transform up to date itself.
        EXPECT_EQ(core::vector3df(1, 2, 3), copy.getAbsolutePosition());
        EXPECT_EQ(core::quaternion(0, 0.6f, 0, 0.8f), copy.getRotation());
        EXPECT_EQ(core::vector3df(2, 3, 4), copy.getScale());
        EXPECT_FALSE(copy.isVisible());
        EXPECT_TRUE(copy.isDebugObject());
        EXPECT_EQ(EAC_FRUSTUM_BOX, copy.getAutomaticCulling());
        // Camera offset and rendering layer come back only when the editor flag was set; otherwise
        // the copy keeps its default of 0.
        EXPECT_EQ(r.flags == 2 ? 2.5f : 0.0f, copy.getCameraOffset());
        EXPECT_EQ(r.flags == 2 ? 7 : 0, copy.getRenderingLayer());
    }
    CTestNode node;
    // Null attributes and null options must be accepted by both directions.
    node.serializeAttributes(nullptr, nullptr);
    node.deserializeAttributes(nullptr, nullptr);
}

TEST(NodeServices, CullingValuesSurviveAttributesUnderTheirNames)
{
    struct Row
    {
        u32 value;
        const char* name;
        E_CULLING_TYPE readBack;
    } rows[] = {
        {EAC_OFF, "false", EAC_OFF},
        {EAC_BOX, "box", EAC_BOX},
        {EAC_FRUSTUM_BOX, "frustum_box", EAC_FRUSTUM_BOX},
        {EAC_FRUSTUM_SPHERE, "frustum_sphere", EAC_FRUSTUM_SPHERE},
        {EAC_FRUSTUM_BOX_3, "frustum_box_3", EAC_FRUSTUM_BOX_3},
        // Values without a name behave as no culling and are written so.
        {4, "false", EAC_OFF},
        {1000, "false", EAC_OFF},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        CTestNode node;
        // The cast lets the table pass numbers such as 1000 that have no name in the table, to see
        // what is written for them.
        node.setAutomaticCulling(E_CULLING_TYPE(r.value));
        intrusive_ptr<io::CAttributes> set(new io::CAttributes(), false);
        node.serializeAttributes(set.get(), nullptr);
        EXPECT_STREQ(r.name, set->getEnum("AutomaticCulling"));
        CTestNode copy;
        copy.deserializeAttributes(set.get(), nullptr);
        EXPECT_EQ(r.readBack, copy.getAutomaticCulling());
    }
}

TEST(NodeServices, EulerRotationInDegreesIsReadAsAQuaternion)
{
    intrusive_ptr<io::CAttributes> set(new io::CAttributes(), false);
    set->addVector3d("Rotation", core::vector3df(0, 90, 0), false);
    CTestNode node;
    node.deserializeAttributes(set.get(), nullptr);
    // A turn of 90 degrees uses the half angle of 45 degrees, 0.785 radians. Its sine and cosine
    // are both about 0.7071, so Y and W are compared with the same number.
    const f32 s45 = std::sin(0.78539816f);
    EXPECT_NEAR(0, node.getRotation().X, 1e-6f);
    EXPECT_NEAR(s45, node.getRotation().Y, 1e-6f);
    EXPECT_NEAR(0, node.getRotation().Z, 1e-6f);
    EXPECT_NEAR(s45, node.getRotation().W, 1e-6f);
}

TEST(NodeServices, CloneCopiesTheSubtreeAndAnimatorsWithOwnReferences)
{
    test::Trace log;
    intrusive_ptr<CEmptySceneNode> source(new CEmptySceneNode(9), false);
    source->setName("group");
    source->setPosition(core::vector3df(1, 2, 3));
    source->updateAbsolutePosition(false);
    source->setRenderingLayer(4);
    for (const char* name : {"x", "y"}) {
        CTestNode* child = new CTestNode(name);
        source->addChild(child);
        child->drop();
    }
    CTestAnimator* animator = new CTestAnimator("spin", &log);
    source->addAnimator(animator);
    animator->drop();
    // Discards the entry made when the source bound its animator, so the single "bind spin"
    // expected at the end comes from the clone.
    log.clear();

    intrusive_ptr<ISceneNode> copy(source->clone(), false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(1, copy->getReferenceCount());
    EXPECT_STREQ("group", copy->getName());
    EXPECT_EQ(9, copy->getID());
    EXPECT_EQ(source->getAbsoluteTransformation(), copy->getAbsoluteTransformation());
    // The source has layer 4, but the clone starts at 0: the rendering layer is not copied.
    EXPECT_EQ(0, copy->getRenderingLayer());
    EXPECT_EQ(nullptr, copy->getSceneManager());
    ASSERT_EQ(2u, copy->getChildren().size());
    for (const ISceneNode& child : copy->getChildren()) {
        EXPECT_EQ(1, child.getReferenceCount());
        EXPECT_EQ(copy.get(), child.getParent());
    }
    EXPECT_STREQ("y", copy->getChildren().back().getName());
    ASSERT_EQ(1u, copy->getAnimators().size());
    EXPECT_NE(animator, copy->getAnimators().front());
    EXPECT_EQ(1, copy->getAnimators().front()->getReferenceCount());
    EXPECT_EQ(test::Trace{"bind spin"}, log);
}

TEST(NodeServices, LogTreeBoundsItsDepthAndPrintsNamesAsText)
{
    Lines.clear();
    os::Printer::Console = &captureLine;
    intrusive_ptr<CTestNode> root(new CTestNode("%s%n%x"), false);
    ISceneNode* n = root.get();
    // Adds 299 nodes below the root, a single chain of 300.
    for (int depth = 1; depth < 300; ++depth) {
        CTestNode* child = new CTestNode("deep");
        n->addChild(child);
        child->drop();
        n = child;
    }
    root->logTree(0, 1);
    ASSERT_EQ(1u, Lines.size());
    EXPECT_EQ("uid= name=%s%n%x scope= type=unkn\n", Lines[0]);
    Lines.clear();
    root->logTree(0, 0);
    // The hook is reset before the next assertion, since a failing ASSERT leaves the test at once
    // and would keep the capture installed.
    os::Printer::Console = nullptr;
    ASSERT_EQ(300u, Lines.size());
    EXPECT_NE(std::string::npos, Lines.back().find("name=deep scope= type=unkn"));
    // The last node is 299 levels down, yet its line stays under 256 characters, so the
    // indentation cannot keep growing by one space per level.
    EXPECT_LT(Lines.back().size(), 256u);
    EXPECT_EQ(' ', Lines[5][4]);
    EXPECT_EQ('u', Lines[5][5]);
}
