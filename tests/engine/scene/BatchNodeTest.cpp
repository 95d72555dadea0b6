// The batch node in a real scene manager with the test camera (looking along +Z): segment
// culling by mode and switch, per-tick listing, the visible-index cache, transparent segments
// gathered into one draw while the scene manager draws them one after another, and attributes.
#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/CBatchSceneNode.h"
#include "tests/engine/scene/BatchTestSupport.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/support/BatchTestShader.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::test;
using scene::CBatchMesh;
using scene::CBatchSceneNode;

namespace {

// A quad in the XY plane at depth z, corner (x, 0).
std::vector<u8> quadAt(float x, float z)
{
    // Four corners of three floats make 48 bytes, 12 per vertex, which is the stride the scene
    // below declares. The corners run around the quad, so the index pattern 0, 1, 2, 0, 2, 3
    // covers it with two triangles.
    return positionBytes({x, 0, z, x + 1, 0, z, x + 1, 1, z, x, 1, z});
}

// Counts how often the solid batch's index list is rebuilt. The override forwards to the base
// class unchanged, so the node draws as usual and a cached frame shows up as a count that stays
// put.
class CCountingBatchNode : public CBatchSceneNode
{
public:
    using CBatchSceneNode::CBatchSceneNode;
    u32 updateIndices(u32 batch, const intrusive_ptr<video::IBuffer>& target,
                      const intrusive_ptr<const video::IBuffer>& source) override
    {
        Updates += batch == 0 ? 1 : 0;  // the solid batch
        return CBatchSceneNode::updateIndices(batch, target, source);
    }
    int Updates = 0;
};

struct SBatchScene : SSceneFixture
{
    intrusive_ptr<video::IShader> Shader = addBatchShader(Driver.get(), "node/shader", {video::EVA_POSITION});
    intrusive_ptr<video::CMaterial> Solid = makeBatchMaterial(Driver.get(), "node/solid", Shader);
    intrusive_ptr<video::CMaterial> Glass = makeBatchMaterial(Driver.get(), "node/glass", Shader, true);
    // A plain pointer: after addChild the root node's reference keeps the node alive, and the
    // constructor gives back its own with drop. It is good as long as the scene tree holds the
    // node.
    CCountingBatchNode* Node = nullptr;

    // Solid batch: quads at z 10 (in view) and z -10 (behind). Transparent batch: quads at
    // z 20, 30 and 40.
    SBatchScene()
    {
        intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
        mesh->addBatch();
        mesh->addSegment(4, 6, 0);
        mesh->addSegment(4, 6, 0);
        // The second quad's vertices follow the first's, so its indices start at 4. Each
        // addSegment(4, 6, 0) reserved four vertices and six indices in that order, and the buffer
        // has to match.
        std::vector<u8> v = quadAt(0, 10), w = quadAt(0, -10);
        v.insert(v.end(), w.begin(), w.end());
        mesh->setBuffer(0, makeBatchBuffer(Driver.get(), {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}},
                                           12, v, u16Bytes({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7})),
                        Solid);
        mesh->addBatch();
        std::vector<u8> t;
        std::vector<u16> ti;
        for (int i = 0; i < 3; ++i) {
            mesh->addSegment(4, 6, 0);
            const std::vector<u8> q = quadAt(0, 20.0f + 10 * i);
            t.insert(t.end(), q.begin(), q.end());
            // Indices count from the start of the batch's buffer, so quad i is shifted by 4 * i:
            // the quad at z 40 (i = 2) becomes 8, 9, 10, 8, 10, 11.
            for (u16 k : {0, 1, 2, 0, 2, 3})
                ti.push_back(u16(k + 4 * i));
        }
        mesh->setBuffer(1, makeBatchBuffer(Driver.get(), {{video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0}},
                                           12, t, u16Bytes(ti)),
                        Glass);
        Node = new CCountingBatchNode(-1, static_cast<const intrusive_ptr<CBatchMesh>&>(mesh), Manager.get());
        Manager->getRootSceneNode()->addChild(Node);
        Node->drop();
        Node->setup(false, Driver.get());
    }

    void frame()
    {
        // A segment is listed once per tick, so each frame needs a tick of its own; without the
        // step a second frame would list nothing. Draws is emptied so that it holds this frame's
        // draws alone.
        ++os::Timer::TickCount;
        Driver->Draws.clear();
        Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    }
};

TEST(BatchNode, SegmentCullingByModeAndSwitch)
{
    // listed is the length of the solid batch's list out of two segments: 2 when nothing is
    // culled, 1 when the quad behind the camera falls away, 0 for a mode that lists none. With
    // culling switched off in the manager, mode 3 goes from 0 to 2.
    struct SCase { u32 mode; bool culling; u32 listed; };
    const SCase cases[] = {
        {0, true, 2}, {4, true, 2}, {1, true, 1}, {2, true, 1}, {8, true, 1},
        {3, true, 0}, {5, true, 0}, {0xFFFFFFFF, true, 0}, {2, false, 2}, {3, false, 2},
    };
    for (const SCase& c : cases) {
        for (bool cache : {true, false}) {
            SBatchScene s;
            s.addCamera();
            s.Node->setVisibleIndexCache(cache);
            s.Node->setSegmentCulling(scene::E_CULLING_TYPE(c.mode));
            s.Manager->setCullingEnabled(c.culling);
            ++os::Timer::TickCount;
            s.Node->onRegisterSceneNode();
            // The solid list survives registration; the transparent one is emptied by it.
            EXPECT_EQ(c.listed, s.Node->getVisibility(0).Count) << c.mode << " " << c.culling << " " << cache;
            EXPECT_EQ(c.culling, s.Manager->isCullingEnabled()) << "switch restored";
        }
    }
}

TEST(BatchNode, ASegmentIsListedOncePerTickAndOnlyWhenShown)
{
    SBatchScene s;
    s.addCamera();
    s.Node->setSegmentCulling(scene::EAC_OFF);
    ++os::Timer::TickCount;
    s.Node->onRegisterSceneNode();
    EXPECT_EQ(2u, s.Node->getVisibility(0).Count);
    // Listing empties the list and then skips segments already seen this tick, so the second call
    // leaves 0, not 2.
    s.Node->onRegisterSceneNode();  // same tick: nothing new
    EXPECT_EQ(0u, s.Node->getVisibility(0).Count);
    s.Node->getBatchMesh()->getSegment(1)->Visible = 0;
    ++os::Timer::TickCount;
    s.Node->onRegisterSceneNode();
    EXPECT_EQ(1u, s.Node->getVisibility(0).Count);
    s.Node->setVisible(false);
    ++os::Timer::TickCount;
    s.Node->onRegisterSceneNode();
    EXPECT_EQ(1u, s.Node->getVisibility(0).Count);  // untouched: not even cleared
}

TEST(BatchNode, SolidBatchesDrawTheirVisibleIndicesFromTheCache)
{
    SBatchScene s;
    s.addCamera();
    s.frame();
    ASSERT_FALSE(s.Driver->Draws.empty());
    // A reference into Draws, which frame() empties, so it may be read only before the next frame.
    const CTraceDriver::SDraw& d = s.Driver->Draws.front();
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 0, 2, 3}), d.Indices);  // only the segment in view
    EXPECT_EQ(s.Node->getBatchMesh()->getMaterial(0).get(), d.Material);
    EXPECT_EQ(1, s.Node->Updates);
    s.frame();
    EXPECT_EQ(1, s.Node->Updates);  // unchanged set: drawn from the cache
    ASSERT_FALSE(s.Driver->Draws.empty());
    EXPECT_EQ(6u, s.Driver->Draws.front().Indices.size());
    s.Node->setSegmentCulling(scene::EAC_OFF);
    s.frame();
    EXPECT_EQ(2, s.Node->Updates);  // a newly listed segment rebuilds the list
    EXPECT_EQ(12u, s.Driver->Draws.front().Indices.size());
    // The set of listed segments is the same as in the frame before, yet the count goes from 2 to
    // 3: without the cache the list is built again.
    s.Node->setVisibleIndexCache(false);
    s.frame();
    EXPECT_EQ(3, s.Node->Updates);
    EXPECT_EQ(12u, s.Driver->Draws.front().Indices.size());
}

TEST(BatchNode, RegisteringEachSolidBatchUsesItsMaterialAndRenderData)
{
    SBatchScene s;
    s.addCamera();
    s.Node->setRegisterSolidBatchesOnce(false);
    s.Node->setSegmentCulling(scene::EAC_OFF);
    s.frame();
    ASSERT_FALSE(s.Driver->Draws.empty());
    EXPECT_EQ(12u, s.Driver->Draws.front().Indices.size());
    EXPECT_FALSE(s.Driver->getOption(video::EDO_DYNAMIC_BATCHING));
}

TEST(BatchNode, AdjacentTransparentSegmentsDrawTogether)
{
    SBatchScene s;
    s.addCamera();
    s.frame();
    ASSERT_EQ(2u, s.Driver->Draws.size());  // the solid batch, then one transparent draw
    // Farthest first: z 40, 30, 20.
    EXPECT_EQ((std::vector<u16>{8, 9, 10, 8, 10, 11, 4, 5, 6, 4, 6, 7, 0, 1, 2, 0, 2, 3}),
              s.Driver->Draws[1].Indices);

    // A transparent entry of another node between z 30 and z 20 splits the draw in two.
    CTestNode* other = s.add("other");
    SFiling f;
    f.Pass = scene::ESNRP_TRANSPARENT;
    f.Material = s.Glass;
    other->Filings.push_back(f);
    // z 25 sorts between the quads at 30 and 20. The solid draw keeps its 6 indices, the quads at
    // 40 and 30 share a draw of 12, and the last has 6; the other node adds no entry to Draws.
    other->setPosition(core::vector3df(0, 0, 25));
    other->updateAbsolutePosition(false);
    s.frame();
    std::vector<size_t> sizes;
    for (const CTraceDriver::SDraw& d : s.Driver->Draws)
        sizes.push_back(d.Indices.size());
    EXPECT_EQ((std::vector<size_t>{6, 12, 6}), sizes);
}

TEST(BatchNode, TypeBoxAndAttributes)
{
    SBatchScene s;
    EXPECT_EQ(0x6E736162u, u32(s.Node->getType()));
    EXPECT_EQ(1u, s.Node->getSolidBatchCount());
    // Two solid quads of six indices make 12 and three transparent ones 18. These are upper limits
    // over the segments, whatever is in view.
    EXPECT_EQ(12u, s.Node->getMaxSolidIndexCount());
    EXPECT_EQ(18u, s.Node->getMaxTransparentIndexCount());
    EXPECT_EQ(-10.0f, s.Node->getTransformedBoundingBox().MinEdge.Z);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(nullptr), false);
    s.Node->setSegmentCulling(scene::EAC_BOX);
    s.Node->serializeAttributes(a.get(), nullptr);
    EXPECT_STREQ("box", a->getEnum("SegmentAutomaticCulling"));
    EXPECT_EQ(12, a->getInt("Max index count (solid)"));
    a->setAttribute("SegmentAutomaticCulling", "frustum_box_3", nullptr);
    a->setAttribute("HasVisibleIndexCache", false);
    s.Node->deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(4u, u32(s.Node->getSegmentCulling()));
    EXPECT_FALSE(s.Node->hasVisibleIndexCache());
}

} // namespace
