/*
 * Checks billboard, text, billboard text and sky box nodes by reading back their vertices,
 * materials and attributes, and by looking at what reaches a recording driver or font. The tests
 * that depend on a view share a scene with a fixed target size and camera, so corners and pixels
 * can be worked out by hand. Nodes put into the tree are created with new, added to the root and
 * dropped at once, which leaves the tree as their owner while the raw pointer stays usable. Frames
 * run through the manager's drawAll, while the billboard is also rendered directly to separate its
 * corner update from its drawing.
 */
#include "SceneTestSupport.h"

#include "engine/gui/CGUISpriteBank.h"
#include "engine/gui/IGUIFontBitmap.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/CBillboardSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSkyBoxSceneNode.h"
#include "engine/scene/CTextSceneNode.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IRenderTarget.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/PlainTexture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantry;
using namespace vantry::scene;
using core::vector3df;

namespace {

// Compares the axes one by one, so a failure names the axis that is off and the other two are
// still checked.
void expectNear(const vector3df& expected, const vector3df& actual, f32 tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.X, actual.X, tolerance);
    EXPECT_NEAR(expected.Y, actual.Y, tolerance);
    EXPECT_NEAR(expected.Z, actual.Z, tolerance);
}

// A 400 x 300 target and a real camera at (0, 0, -10) looking at the origin.
struct SViewScene : test::SSceneFixture
{
    SViewScene()
    {
        // The target's size decides the pixel results: its centre, (200, 150), is where the text
        // test expects the origin to land.
        Driver->pushRenderTarget(intrusive_ptr<video::IRenderTarget>(
            new video::CNullDriver::CFramebuffer(Driver.get(), core::dimension2d<int>(400, 300)),
            false));
        Camera = new CCameraSceneNode(-1, vector3df(0, 0, -10), vector3df(0, 0, 0), false);
        Manager->getRootSceneNode()->addChild(Camera);
        // The root holds the camera from here on, so Camera is a plain pointer that lives as long
        // as the tree keeps the node.
        Camera->drop();
        Manager->setActiveCamera(Camera);
        // Some tests call a node's render without running a frame first, so the camera's position
        // and matrices have to be ready when the constructor ends.
        Camera->updateAbsolutePosition(false);
        Camera->recalculateMatrices();
    }
    // This body runs before the base fixture is destroyed, so Driver still exists when the target
    // is popped.
    ~SViewScene() { Driver->popRenderTarget(); }
    CCameraSceneNode* Camera = nullptr;
};

// A font that records what it is asked to draw; a bitmap font when given a sprite bank.
class CRecordingFont : public gui::IGUIFontBitmap
{
public:
    explicit CRecordingFont(gui::IGUISpriteBank* bank = nullptr, bool bitmap = true)
        : Bank(bank), Bitmap(bitmap)
    {
    }
    void draw(const wchar_t* text, const core::rect<int>& position, video::SColor colour,
              bool hcenter, bool vcenter, const core::rect<int>* clip) override
    {
        // The four vectors grow together, so one index describes one draw call in all of them. The
        // text is copied into a wstring and so outlives a later setText on the node.
        Texts.push_back(text);
        Rects.push_back(position);
        Colours.push_back(colour);
        // Folds three conditions into one flag: it is false if either centring argument is missing
        // or a clip rectangle is passed.
        Centred.push_back(hcenter && vcenter && !clip);
    }
    // The narrow-character overload records nothing, so text drawn through it would show up as a
    // missing entry in Texts.
    void draw(const char*, const core::rect<int>&, video::SColor, bool, bool,
              const core::rect<int>*) override
    {
    }
    void drawInTexture(const wchar_t*, const intrusive_ptr<video::ITexture>&,
                       const core::rect<int>&, video::SColor, bool, bool) override
    {
    }
    void drawInTexture(const char*, const intrusive_ptr<video::ITexture>&, const core::rect<int>&,
                       video::SColor, bool, bool) override
    {
    }
    core::dimension2d<int> getDimension(const wchar_t*) const override { return {6, 10}; }
    core::dimension2d<int> getDimension(const char*) const override { return {6, 10}; }
    s32 getCharacterFromPos(const wchar_t*, s32) const override { return -1; }
    gui::EGUI_FONT_TYPE getType() const override
    {
        // The type follows the Bitmap flag and not the bank: a font made without arguments reports
        // bitmap although it has no sprite bank.
        return Bitmap ? gui::EGFT_BITMAP : gui::EGFT_VECTOR;
    }
    void setKerningWidth(s32) override {}
    void setKerningHeight(s32) override {}
    void setBorder(u32, video::SColor) override {}
    s32 getKerningWidth(const wchar_t*, const wchar_t*) const override { return 0; }
    s32 getKerningHeight() const override { return 0; }
    void setTracking(s32) override {}
    s32 getTracking() const override { return 0; }
    gui::IGUISpriteBank* getSpriteBank() const override { return Bank; }
    u32 getSpriteNoFromChar(const wchar_t*) const override { return 0; }

    // A plain pointer that takes no reference, so the bank must outlive the font. The billboard
    // text test declares the bank first for that order of destruction.
    gui::IGUISpriteBank* Bank;
    bool Bitmap;
    std::vector<std::wstring> Texts;
    std::vector<core::rect<int>> Rects;
    std::vector<video::SColor> Colours;
    std::vector<bool> Centred;
};

} // namespace

TEST(BillboardNode, SizeBoxAndColours)
{
    const video::SColor red(255, 0, 0, 255), blue(0, 0, 255, 255);
    // The width of 0 is deliberate: the node replaces it with 1 and leaves the height of 4 alone.
    CBillboardSceneNode b(nullptr, 3, vector3df(1, 2, 3), core::dimension2d<f32>(0, 4), red, blue);
    EXPECT_EQ(ESNT_BILLBOARD, b.getType());
    EXPECT_EQ(1.0f, b.getSize().Width);
    EXPECT_EQ(4.0f, b.getSize().Height);
    // The expected edge equals (0 + 4) / 6, the sum of the sides as passed in. The replaced width
    // of 1 would give 5 / 6.
    EXPECT_FLOAT_EQ(4.0f / 6.0f, b.getBoundingBox().MaxEdge.X);
    EXPECT_FLOAT_EQ(-4.0f / 6.0f, b.getBoundingBox().MinEdge.Z);
    video::SColor top, bottom;
    b.getColor(top, bottom);
    EXPECT_EQ(red, top);
    EXPECT_EQ(blue, bottom);
    // Texture coordinates by corner: (1,1), (1,0), (0,1), (0,0).
    EXPECT_EQ(1.0f, b.getVertices()[0].U);
    EXPECT_EQ(0.0f, b.getVertices()[1].V);
    EXPECT_EQ(0.0f, b.getVertices()[3].U);
    b.setColor(blue);
    // The setter with one colour replaces both shades, so the red top is gone as well.
    b.getColor(top, bottom);
    EXPECT_EQ(blue, top);
    EXPECT_EQ(blue, bottom);

    intrusive_ptr<io::CAttributes> a(new io::CAttributes(nullptr), false);
    // Zero sizes read from attributes are replaced by 1 just like those given to the constructor.
    a->addFloat("Width", 0, false);
    a->addFloat("Height", 0, false);
    a->addColor("Shade_Top", red, false);
    a->addColor("Shade_Down", blue, false);
    b.deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(1.0f, b.getSize().Width);
    EXPECT_EQ(1.0f, b.getSize().Height);
    // Here the edge equals (1 + 1) / 6, so the box follows the replaced sides and not the zeros
    // that were read.
    EXPECT_FLOAT_EQ(1.0f / 3.0f, b.getBoundingBox().MaxEdge.Y);
    b.getColor(top, bottom);
    EXPECT_EQ(red, top);
    EXPECT_EQ(blue, bottom);
    // No render has run, so the shades must reach the vertex array while the attributes are being
    // read.
    EXPECT_EQ(red, b.getVertices()[3].Color) << "every top corner takes the top shade";

    intrusive_ptr<io::CAttributes> out(new io::CAttributes(nullptr), false);
    b.serializeAttributes(out.get(), nullptr);
    // The size written out is the replaced 1, not the 0 that was read in.
    EXPECT_EQ(1.0f, out->getFloat("Width"));
    EXPECT_EQ(red, out->getColor("Shade_Top"));
}

TEST(BillboardNode, CornersFaceTheCameraAndTurnWithTheNode)
{
    SViewScene f;
    const video::SColor white(255, 255, 255, 255);
    CBillboardSceneNode* b = new CBillboardSceneNode(f.Driver.get(), -1, vector3df(0, 0, 0),
                                                     core::dimension2d<f32>(2, 4), white, white);
    f.Manager->getRootSceneNode()->addChild(b);
    b->drop();
    // No frame runs in this test, so the absolute position is brought up to date by hand before
    // rendering.
    b->updateAbsolutePosition(false);
    const size_t draws = f.Driver->Draws.size();
    b->render(nullptr);
    EXPECT_EQ(draws, f.Driver->Draws.size()) << "null render data updates without drawing";
    // view (0,0,1), up (0,1,0): H = view x up = (-1,0,0), V = view x H = (0,-2,0).
    const vector3df expected[4] = {{-1, -2, 0}, {-1, 2, 0}, {1, -2, 0}, {1, 2, 0}};
    // With centre 0 the corners are H + V, H - V, -H + V and -H - V. Corner 1, for example, is
    // (-1, 0, 0) - (0, -2, 0) = (-1, 2, 0). The normal is the reversed view direction, pointing
    // back at the camera.
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expectNear(expected[i], b->getVertices()[i].Pos);
        expectNear({0, 0, -1}, b->getVertices()[i].Normal);
    }
    // Turned 90 degrees about z: each corner turns a quarter about the centre.
    const f32 s = 0.70710678f;
    // A quaternion holds the half angle: sin 45 and cos 45 degrees, both 0.7071, make a turn of 90
    // degrees.
    b->setRotation(core::quaternion(0, 0, s, s));
    b->render(nullptr);
    // The turn takes (x, y) to (y, -x), so corner 0 goes from (-1, -2) to (-2, 1).
    const vector3df turned[4] = {{-2, 1, 0}, {2, 1, 0}, {-2, -1, 0}, {2, -1, 0}};
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expectNear(turned[i], b->getVertices()[i].Pos, 1e-4f);
    }
    // Drawn: one strip of four vertices read from the node's own array, in world space.
    test::SMaterials materials(f.Driver.get());
    b->setMaterial(materials.solid("sprite"));
    // Undoing the turn brings the corners back to the first table, which the drawn positions are
    // compared with below.
    b->setRotation(core::quaternion(0, 0, 0, 1));
    // The value 1 merely makes the pointer non-null, which selects drawing. It points at no
    // object, so the node must not read through it.
    b->render(reinterpret_cast<void*>(1));
    ASSERT_EQ(draws + 1, f.Driver->Draws.size());
    const test::CRecordingDriver::SDraw& d = f.Driver->Draws.back();
    EXPECT_EQ(4u, d.VertexCount);
    // The corners already contain the node's place in the world, so a world matrix other than
    // identity would move them a second time.
    EXPECT_TRUE(d.WorldIdentity);
    EXPECT_EQ(u16(video::EPT_TRIANGLE_STRIP), d.Primitives.PrimitiveType);
    ASSERT_EQ(4u, d.Positions.size());
    for (u32 i = 0; i < 4; ++i)
        expectNear(expected[i], d.Positions[i]);
    // Filed in the automatic pass with its material.
    EXPECT_EQ(b->getMaterial(0), static_cast<ISceneNode*>(b)->getMaterial(7));
}

TEST(BillboardNode, CloneSharesTheMaterialAndIsWhite)
{
    test::SSceneFixture f;
    test::SMaterials materials(f.Driver.get());
    const video::SColor red(255, 0, 0, 255);
    CBillboardSceneNode* b = new CBillboardSceneNode(f.Driver.get(), 9, vector3df(4, 5, 6),
                                                     core::dimension2d<f32>(3, 3), red, red);
    f.Manager->getRootSceneNode()->addChild(b);
    b->drop();
    b->setMaterial(materials.solid());
    // The copy comes with a reference that belongs to the test, which the drop at the end
    // releases.
    ISceneNode* copy = b->clone();
    ASSERT_NE(nullptr, copy);
    // Both nodes hold the same material object, so a change made to it through one shows in the
    // other.
    EXPECT_EQ(b->getMaterial(0).get(), copy->getMaterial(0).get());
    video::SColor top, bottom;
    static_cast<CBillboardSceneNode*>(copy)->getColor(top, bottom);
    // The source is red in both shades, yet the copy is white: cloning does not carry the colours
    // over.
    EXPECT_EQ(video::SColor(255, 255, 255, 255), top);
    EXPECT_EQ(9, copy->getID());
    EXPECT_EQ(vector3df(4, 5, 6), copy->getPosition());
    copy->drop();
}

TEST(TextNode, TextIsCentredOnTheProjectedPixel)
{
    SViewScene f;
    // Passing false adopts the reference from new instead of adding one. The count is therefore 1
    // here and 2 once the node holds the font.
    intrusive_ptr<CRecordingFont> font(new CRecordingFont(), false);
    CTextSceneNode* t =
        new CTextSceneNode(-1, font.get(), f.Manager->getSceneCollisionManager(),
                           vector3df(0, 0, 0), L"hello", video::SColor(255, 255, 0, 255));
    f.Manager->getRootSceneNode()->addChild(t);
    t->drop();
    EXPECT_EQ(2, font->getReferenceCount());
    EXPECT_EQ(EAC_OFF, t->getAutomaticCulling());
    // A text node does not support cloning and answers with null, so callers have to check the
    // result.
    EXPECT_EQ(nullptr, t->clone());
    // The cast gives the null pointer a type, so the call goes to the drawAll that takes a node.
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    ASSERT_EQ(1u, font->Texts.size());
    EXPECT_EQ(L"hello", font->Texts[0]);
    // The camera looks at the origin, which projects to the middle of the target: 400 / 2 and 300
    // / 2. The rectangle is one pixel in size, and the centring flags spread the text around it.
    EXPECT_EQ(core::rect<int>(200, 150, 201, 151), font->Rects[0]);
    EXPECT_TRUE(font->Centred[0]);
    EXPECT_EQ(video::SColor(255, 255, 0, 255), font->Colours[0]);
    t->setText(L"bye");
    t->setTextColor(video::SColor(1, 2, 3, 4));
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    // The second frame adds one more entry, so index 1 shows the changed text and colour.
    ASSERT_EQ(2u, font->Texts.size());
    EXPECT_EQ(L"bye", font->Texts[1]);
    EXPECT_EQ(video::SColor(1, 2, 3, 4), font->Colours[1]);
}

TEST(TextNode, WithoutFontItRegistersAndDrawsNothing)
{
    SViewScene f;
    // Created by type name, the node gets its text and colour from the factory's defaults and has
    // no font.
    ISceneNode* t = f.Manager->addSceneNode("text", nullptr);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(ESNT_TEXT, t->getType());
    EXPECT_EQ(L"example", static_cast<CTextSceneNode*>(t)->getText());
    EXPECT_EQ(video::SColor(255, 255, 255, 100), static_cast<CTextSceneNode*>(t)->getTextColor());
    // Nothing is checked after the frame: the test passes if drawing completes without a font.
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
}

TEST(BillboardTextNode, OneMaterialPerFontTextureAndNoDrawing)
{
    SViewScene f;
    intrusive_ptr<gui::CGUISpriteBank> bank(new gui::CGUISpriteBank(nullptr), false);
    // The number of textures in the bank sets the number of materials, so three textures must give
    // three.
    for (const char* name : {"a", "b", "c"})
        bank->addTexture(test::MakePlainTexture(name, 8, 8));
    intrusive_ptr<CRecordingFont> font(new CRecordingFont(bank.get()), false);
    // This node lives on the stack and is not added to the tree, so no parent holds a reference to
    // it.
    CBillboardTextSceneNode node(f.Driver->getMaterialRendererManager(), -1, font.get(), L"x",
                                 vector3df(0, 0, 0), core::dimension2d<f32>(0, 2),
                                 video::SColor(1, 1, 1, 1), video::SColor(2, 2, 2, 2));
    EXPECT_EQ(font.get(), node.getFont());
    EXPECT_EQ(3u, node.getMaterialCount());
    EXPECT_TRUE(node.getMaterial(2));
    // An index one past the last material gives an empty pointer, so callers can test the result.
    EXPECT_FALSE(node.getMaterial(3));
    EXPECT_EQ(1.0f, node.getSize().Width);
    EXPECT_EQ(EAC_BOX, node.getAutomaticCulling());
    node.setText(L"ignored");
    node.setColor(video::SColor(9, 9, 9, 9));
    video::SColor top, bottom;
    node.getColor(top, bottom);
    // The colour set just before is ignored, and the shade from the constructor is still reported.
    EXPECT_EQ(video::SColor(1, 1, 1, 1), top);

    // The logger is in place before the refused node is built, so it is there for what the
    // constructor logs. No message is checked.
    test::CCapturingLogger log;
    // This font reports itself as a vector font, which the node does not accept: it ends up with
    // no font and no materials.
    intrusive_ptr<CRecordingFont> vector(new CRecordingFont(nullptr, false), false);
    CBillboardTextSceneNode refused(f.Driver->getMaterialRendererManager(), -1, vector.get(), L"",
                                    vector3df(0, 0, 0), core::dimension2d<f32>(1, 1),
                                    video::SColor(), video::SColor());
    EXPECT_EQ(nullptr, refused.getFont());
    EXPECT_EQ(0u, refused.getMaterialCount());
    // The refused font keeps a count of 1, so the node has left no reference behind.
    EXPECT_EQ(1, vector->getReferenceCount());
}

TEST(SkyBoxNode, FacesCullingAndRegistration)
{
    SViewScene f;
    // Five sides get an empty texture, yet the node still has six materials, so material numbers
    // match the faces even where a texture is missing.
    const intrusive_ptr<video::ITexture> none;
    intrusive_ptr<video::ITexture> top = test::MakePlainTexture("top", 4, 4);
    CSkyBoxSceneNode* sky = new CSkyBoxSceneNode(f.Driver.get(), top, none, none, none, none, none, 5);
    f.Manager->getRootSceneNode()->addChild(sky);
    sky->drop();
    EXPECT_EQ(ESNT_SKY_BOX, sky->getType());
    EXPECT_EQ(EAC_OFF, sky->getAutomaticCulling());
    EXPECT_EQ(core::aabbox3df(vector3df(0, 0, 0), vector3df(0, 0, 0)), sky->getBoundingBox());
    EXPECT_EQ(6u, sky->getMaterialCount());
    EXPECT_FALSE(sky->getMaterial(6));
    // The node changes the wrap mode on the texture itself. Clamping keeps filtering at a face's
    // border from blending in the opposite edge, which would show as seams.
    EXPECT_EQ(video::ETC_CLAMP_TO_EDGE, top->getWrapS());
    EXPECT_EQ(video::ETC_CLAMP_TO_EDGE, top->getWrapT());

    // 24 vertices of 20 bytes: texture coordinates first, then the position.
    const video::CVertexStreams& streams = *sky->getVertexStreams();
    EXPECT_EQ(24u, streams.getVertexCount());
    const video::SVertexStream* position = streams.getStream(video::EVA_POSITION);
    const video::SVertexStream* uv = streams.getStream(video::EVA_TEXCOORD0);
    EXPECT_EQ(8u, position->Offset);
    EXPECT_EQ(0u, uv->Offset);
    EXPECT_EQ(20u, position->Stride);
    // The vertices are read through the mapping's pointer, so map has to stay in scope as long as
    // v is used.
    video::SMapBufferRead map(intrusive_ptr<const video::IBuffer>(position->Buffer),
                              video::EBRMA_DEFAULT);
    const f32* v = static_cast<const f32*>(map.Pointer);
    // Vertex 16 (the top face's first): u, v = 1, 1 at (10, 10, -10).
    EXPECT_EQ(1.0f, v[16 * 5 + 0]);
    // A vertex is 20 / 4 = 5 floats, in the order u, v, x, y, z. Vertex 16 starts at float 80, so
    // this reads y at 83 and the next line z at 84.
    EXPECT_EQ(10.0f, v[16 * 5 + 3]);
    EXPECT_EQ(-10.0f, v[16 * 5 + 4]);

    // Registered in the sky pass every frame, not culled; a shared material clone.
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    // The copy is made without a parent, so the test's own drop is what releases it.
    ISceneNode* copy = sky->clone();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(sky->getMaterial(4).get(), copy->getMaterial(4).get());
    EXPECT_EQ(nullptr, copy->getParent());
    EXPECT_EQ(5, copy->getID());
    copy->drop();
}

// Faces 0 to 3 go round the horizon as +x, +z, -x and -z, then 4 is up and 5 is down. The vertex
// buffer uses the same numbers, four vertices to a face, which is why the top face starts at
// vertex 4 * 4 = 16.
TEST(SkyBoxNode, OrthogonalFaceChoice)
{
    struct Row
    {
        // Directions need not have unit length, because the choice compares the sizes of the
        // components. The last two rows fix the ties, where x wins over both z and y.
        vector3df direction;
        u32 face;
    } rows[] = {
        {{1, 0, 0}, 0},  {{-1, 0, 0}, 2}, {{0, 1, 0}, 4},  {{0, -1, 0}, 5}, {{0, 0, 1}, 1},
        {{0, 0, -1}, 3}, {{1, 0.5f, 1}, 0}, // |x| = |z| > |y|: x dominates
        {{-1, -1, 0.5f}, 2},                  // |x| = |y| >= |z|: x dominates
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.face, CSkyBoxSceneNode::faceLookedAt(r.direction))
            << r.direction.X << "," << r.direction.Y << "," << r.direction.Z;
}
