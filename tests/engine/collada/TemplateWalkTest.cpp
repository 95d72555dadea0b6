// The animation-set template's walk over a file's node records ends on a file whose nodes
// list each other (each node's children are the scene's own node array): without a bound the
// walk doubles at every level.
#include "engine/collada/CAnimationSetTemplate.h"
#include "engine/collada/CColladaResFileManager.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::collada;
namespace mf = ov::modelfile;

namespace {

class TemplateWalk : public ov::test::CModelFolderTest
{
protected:
    TemplateWalk() : CModelFolderTest("template_walk") {}
};

// A root record whose one visual scene holds two nodes, each listing both as its children.
std::vector<uint8_t> NodesListingEachOther()
{
    mf::ResImageWriter w;
    mf::SRef root = w.data(188);
    w.setRoot(root);
    w.putSlot(root, w.string("0,0,0,777"));
    mf::SRef scene = w.data(16);
    w.putU32(root + 148, 1);
    w.putSlot(root + 152, scene);
    w.putSlot(scene, w.string("scene"));
    mf::SRef nodes = w.data(2 * 80);
    w.putU32(scene + 8, 2);
    w.putSlot(scene + 12, nodes);
    for (uint32_t i = 0; i < 2; ++i) {
        mf::SRef node = nodes + 80 * i;
        w.putSlot(node, w.string(i ? "b" : "a"));
        w.putF32(node + 36, 1);                      // rotation w
        for (uint32_t k = 0; k < 3; ++k)
            w.putF32(node + 40 + 4 * k, 1);          // scale
        w.putU32(node + 56, 2);                      // children: the scene's own two nodes
        w.putSlot(node + 60, nodes);
    }
    return w.finish();
}

TEST_F(TemplateWalk, NodesThatListEachOtherStopAfter65536Visits)
{
    ASSERT_TRUE(mf::WriteBytes("cycle.bdae", NodesListingEachOther()));
    CColladaDatabase db("cycle.bdae");
    ASSERT_TRUE(db.isValid());
    CAnimationSetTransformationTemplate walked(&db);
    // Position, rotation and scale targets for each of the 65,536 visits, then no more.
    EXPECT_EQ(3u * 65536u, walked.getTargetCount());
}

} // namespace
