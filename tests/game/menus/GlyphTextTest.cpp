// The glyph scene node (its quad layout, colour, registration and drawing with its own depth
// test) and the two other text painters: quads of a textured-quads node and one glyph node per
// character, both laid out exactly where the screen painter draws the same text.
#include "MenusTestSupport.h"

#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "game/menus/GlyphSceneNode.h"
#include "game/render/CQuadsBufferSceneNode.h"
#include "tests/game/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vantry;

namespace {

// One vertex unpacked from a 24-byte record: five floats at bytes 0 to 19, then the colour's four
// bytes. Glyph nodes and the quads buffer are both read through it, so their corners can be
// compared field by field.
struct SVertex
{
    float X, Y, Z, U, V;
    video::SColor Colour;
};

// Copies with memcpy at a fixed stride of 24, so the source needs no particular alignment. Vertex
// 2, for example, starts at byte 48 and its colour at byte 68. The caller must make sure that
// count vertices exist, since nothing here knows the buffer's size; a count of 0 gives an empty
// vector.
std::vector<SVertex> Vertices(const void* data, int count)
{
    std::vector<SVertex> out;
    const u8* b = static_cast<const u8*>(data);
    for (int i = 0; i < count; ++i) {
        SVertex v;
        float f[5];
        std::memcpy(f, b + 24 * i, sizeof f);
        v.X = f[0];
        v.Y = f[1];
        v.Z = f[2];
        v.U = f[3];
        v.V = f[4];
        std::memcpy(&v.Colour, b + 24 * i + 20, 4);
        out.push_back(v);
    }
    return out;
}

// A target driver that keeps a depth-test switch and notes it at each draw.
class CDepthDriver : public test::CTargetDriver
{
public:
    bool getDepthTestEnable() const override { return DepthTest; }
    void setDepthTestEnable(bool on) override { DepthTest = on; }
    void drawImpl(const intrusive_ptr<const video::CVertexStreams>& streams,
                  const video::CPrimitiveStream& primitives, video::CDriverBinding** b) override
    {
        // Noted before the draw is passed on, so the entry shows the switch as the node left it
        // for this very draw, before any restoring.
        DepthAtDraw.push_back(DepthTest);
        CTargetDriver::drawImpl(streams, primitives, b);
    }
    bool DepthTest = true;
    std::vector<bool> DepthAtDraw;
};

struct GlyphNodeTest : ::testing::Test
{
    // The comma expression runs init() before the driver is constructed. The false makes the
    // pointer adopt the reference that new created instead of adding one.
    GlyphNodeTest() : Driver((vantry::init(), new CDepthDriver()), false)
    {
        Manager = new scene::CSceneManager(Driver.get(), nullptr, nullptr, nullptr, nullptr);
        Old = g_sceneManager;
        g_sceneManager = Manager;
    }
    ~GlyphNodeTest() override
    {
        // The global is put back before the manager is dropped, so it does not go on pointing at
        // this test's manager.
        g_sceneManager = Old;
        Manager->drop();
    }
    intrusive_ptr<CDepthDriver> Driver;
    scene::CSceneManager* Manager = nullptr;
    scene::CSceneManager* Old = nullptr;
};

TEST_F(GlyphNodeTest, StartsAsADegenerateWhiteQuadAndLaysOutInTheXZPlane)
{
    CGlyphSceneNode* node = new CGlyphSceneNode(Manager->getRootSceneNode());
    EXPECT_EQ(0x79676B76u, u32(node->getType()));
    EXPECT_EQ(1u, node->getMaterialCount());
    EXPECT_TRUE(node->GetDepthTestEnable());
    const u16* idx = static_cast<const u16*>(node->getIndexData());
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 0, 2, 3}), std::vector<u16>(idx, idx + 6));
    std::vector<SVertex> v = Vertices(node->getVertexData(), 4);
    const float uv0[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(0.0f, v[i].X + v[i].Y + v[i].Z) << i;
        EXPECT_EQ(uv0[i][0], v[i].U) << i;
        EXPECT_EQ(uv0[i][1], v[i].V) << i;
        EXPECT_EQ(video::SColor(255, 255, 255, 255), v[i].Colour) << i;
    }

    // The rectangle is given with y downwards and lands in the XZ plane with z upwards, so its y
    // is subtracted from the offset's z: x runs from 100 + 1 to 100 + 11, z from -50 - 22 to -50 -
    // 2, and y stays at the offset's 5.
    node->initNode(intrusive_ptr<video::ITexture>(), core::rect<float>(1, 2, 11, 22),
                   core::rect<float>(0.25f, 0.5f, 0.75f, 1.0f), core::vector3df(100, 5, -50));
    v = Vertices(node->getVertexData(), 4);
    // Corners run lower left, lower right, upper right, upper left. The lower ones therefore carry
    // the larger V, 1.0, and the upper ones 0.5. The empty colours are not compared.
    const SVertex expected[4] = {{101, 5, -72, 0.25f, 1.0f, {}}, {111, 5, -72, 0.75f, 1.0f, {}},
                                 {111, 5, -52, 0.75f, 0.5f, {}}, {101, 5, -52, 0.25f, 0.5f, {}}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].X, v[i].X) << i;
        EXPECT_EQ(expected[i].Y, v[i].Y) << i;
        EXPECT_EQ(expected[i].Z, v[i].Z) << i;
        EXPECT_EQ(expected[i].U, v[i].U) << i;
        EXPECT_EQ(expected[i].V, v[i].V) << i;
    }
    EXPECT_EQ(core::aabbox3df(101, 5, -72, 111, 5, -52), node->getBoundingBox());
    EXPECT_EQ(core::vector3df(100, 5, -50), node->getOffset());

    const video::SColor c(10, 20, 30, 40);
    node->setColor(c);
    EXPECT_EQ(c, node->getColor());
    for (const SVertex& x : Vertices(node->getVertexData(), 4))
        EXPECT_EQ(c, x.Colour);
}

TEST_F(GlyphNodeTest, DrawsWithItsOwnDepthTestAndGivesTheDriverItsStateBack)
{
    CGlyphSceneNode* node = new CGlyphSceneNode(Manager->getRootSceneNode());
    node->initNode(intrusive_ptr<video::ITexture>(), core::rect<float>(0, 0, 4, 4),
                   core::rect<float>(0, 0, 1, 1), core::vector3df(0, 0, 0));
    node->SetDepthTestEnable(false);
    // The driver starts with the opposite of the node's setting, so the two checks below tell a
    // node that applies its own value and restores the old one from a node that does nothing.
    Driver->DepthTest = true;
    node->render(nullptr);
    ASSERT_EQ(1u, Driver->Draws.size());
    EXPECT_FALSE(Driver->DepthAtDraw[0]);
    EXPECT_TRUE(Driver->DepthTest);
    EXPECT_EQ(4u, Driver->Draws[0].VertexCount);
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 0, 2, 3}), Driver->Draws[0].Indices);

    // The scene's own pass files it and draws it too.
    Driver->Draws.clear();
    Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    EXPECT_EQ(1u, Driver->Draws.size());
}

class FontPaintersTest : public GlyphNodeTest
{
protected:
    // The language override is static state of CFont and is set before the font is loaded. If an
    // assertion here fails, the test body is skipped but TearDown still runs and sets the override
    // to -1.
    void SetUp() override
    {
        CFont::SetLanguageOverride(0);
        ASSERT_EQ(1, menutest::LoadTestFont(m_sprites, m_resources, "menu_font_big.bsprite"));
        m_font = m_sprites.GetFont("menu_font_big.bsprite");
        ASSERT_NE(nullptr, m_font);
    }
    void TearDown() override { CFont::SetLanguageOverride(-1); }

    // Must stay declared before m_sprites, which is constructed with its address and destroyed
    // before it.
    menutest::CMemoryResources m_resources;
    CSpriteManager m_sprites{&m_resources};
    menutest::CRecordingOutput m_out;
    CFont* m_font = nullptr;
};

TEST_F(FontPaintersTest, QuadsAndGlyphNodesStandWhereTheScreenPainterDraws)
{
    struct SCase
    {
        const char* Text;
        int Anchor;
    };
    const SCase cases[] = {{"A|B", 0}, {"AB\nBA A", CFont::ANCHOR_RIGHT}, {"A\nBBB", 0x11}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // The recorded draws are the reference for this case: their number gives the expected
        // vertex and child counts, so glyphs of the previous text must not remain.
        m_out.Draws.clear();
        const int screenPen = m_font->DrawString(c.Text, 0, 0, c.Anchor, 255, 0, 0x10000, "A");
        CQuadsBufferSceneNode* quads =
            new CQuadsBufferSceneNode(Manager->getRootSceneNode(), 32, true);
        const int quadPen =
            m_font->AddTextToQuadsBuffer(quads, c.Text, 0, 0, c.Anchor, 255, 0, 0x10000, "A");
        scene::ISceneNode* parent = new scene::CEmptySceneNode(-1);
        Manager->getRootSceneNode()->addChild(parent);
        // Gives up the creator's reference; the root keeps the node alive as its child until
        // remove() below.
        parent->drop();
        // The y of 7 should reach every glyph vertex unchanged, as text is laid out in x and z
        // only.
        const int nodePen = m_font->AddTextToSceneNode(parent, c.Text, core::vector3df(0, 7, 0),
                                                       c.Anchor, 255, 0, 0x10000, "A");
        EXPECT_EQ(screenPen, quadPen);
        EXPECT_EQ(screenPen, nodePen);
        // These two counts are assertions because the loop below indexes the draws and the quad
        // vertices by child number. Three glyphs, for example, need 12 vertices.
        ASSERT_EQ(4 * m_out.Draws.size(), quads->getNumVertices());
        ASSERT_EQ(m_out.Draws.size(), parent->getChildren().size());
        const std::vector<SVertex> q = Vertices(
            quads->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer->getData(),
            int(quads->getNumVertices()));
        size_t i = 0;
        for (scene::ISceneNode& child : parent->getChildren()) {
            const core::rect<int>& d = m_out.Draws[i].Destination;
            // The downcast on the next lines is valid only for this node type, so a mismatch has
            // to stop the test.
            ASSERT_EQ(CGlyphSceneNode::TYPE_CODE, u32(child.getType()));
            const std::vector<SVertex> g =
                Vertices(static_cast<CGlyphSceneNode&>(child).getVertexData(), 4);
            for (const std::vector<SVertex>* v : {&g}) {
                // Corner 0 is the lower left and corner 2 the upper right, so together they give
                // the left, bottom and right edges. A destination whose bottom is at y 20 must
                // give z -20.
                EXPECT_EQ(float(d.UpperLeftCorner.X), (*v)[0].X) << "glyph " << i;
                EXPECT_EQ(-float(d.LowerRightCorner.Y), (*v)[0].Z) << "glyph " << i;
                EXPECT_EQ(float(d.LowerRightCorner.X), (*v)[2].X) << "glyph " << i;
                EXPECT_EQ(7.0f, (*v)[0].Y);
            }
            // The quads buffer holds its glyphs one after another in the same corner order: glyph
            // 2 owns vertices 8 to 11.
            EXPECT_EQ(float(d.UpperLeftCorner.X), q[4 * i].X) << "quad " << i;
            EXPECT_EQ(-float(d.LowerRightCorner.Y), q[4 * i].Z) << "quad " << i;
            EXPECT_EQ(float(d.LowerRightCorner.X), q[4 * i + 2].X) << "quad " << i;
            ++i;
        }
        // Both nodes leave the scene before the next case adds its own; neither pointer may be
        // used after this.
        quads->remove();
        parent->remove();
    }
}

TEST_F(FontPaintersTest, NullTextsAndTargets)
{
    // A null text gives -1 instead of a pen position, here with a null target as well.
    EXPECT_EQ(-1, m_font->AddTextToQuadsBuffer(nullptr, nullptr, 0, 0, 0, 255, 0, 10, nullptr));
    EXPECT_EQ(-1, m_font->AddTextToSceneNode(nullptr, nullptr, core::vector3df(), 0, 255, 0, 10,
                                             nullptr));
    // Without a node or parent the pen still moves as the text is laid out.
    EXPECT_EQ(m_font->DrawString("AB", 0, 0, 0, 255, 0, 10, nullptr),
              m_font->AddTextToQuadsBuffer(nullptr, "AB", 0, 0, 0, 255, 0, 10, nullptr));
    EXPECT_EQ(m_font->DrawString("AB", 0, 0, 0, 255, 0, 10, nullptr),
              m_font->AddTextToSceneNode(nullptr, "AB", core::vector3df(), 0, 255, 0, 10, nullptr));
}

} // namespace
