/*
 * Builds a lens flare out of billboards and moves them as the camera turns. Init creates one blend
 * material per texture and a child billboard for each row of the tables, which all share the same
 * row order. Each frame onAnimate places a flare that is not fixed relative to the camera,
 * onRegisterSceneNode queues the node, and render spreads the rows from 3 on along the line across
 * the view. The children do the drawing; render only repositions them. Until Init succeeds the
 * lists are empty and the other methods have nothing to work on.
 */
#include "game/render/LensFlareSceneNode.h"

#include "engine/scene/CBillboardSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/render/GameNodeTypes.h"

using namespace vantry;

// Factors, not sizes: Init and SetScale multiply them by the flare's scale, so row 2 at scale 10
// becomes 22.5 by 22.5.
const core::dimension2d<f32> minimalScaleValues[LensFlareSceneNode::BILLBOARD_COUNT] = {
    {8.0f, 8.0f},   {8.5f, 8.5f}, {2.25f, 2.25f}, {0.8f, 0.8f}, {2.0f, 2.0f},
    {1.3f, 1.3f},   {0.9f, 0.9f}, {1.8f, 1.8f},   {0.85f, 0.85f}, {1.2f, 1.2f},
    {1.6f, 1.6f},   {4.0f, 4.0f}, {3.75f, 3.75f}};

const video::SColor g_lens_flare_clrs[LensFlareSceneNode::BILLBOARD_COUNT] = {
    {153, 204, 255, 153}, {153, 204, 255, 153}, {204, 255, 128, 204}, {153, 102, 128, 230},
    {128, 153, 128, 204}, {179, 102, 128, 179}, {230, 51, 128, 230},  {209, 186, 128, 237},
    {153, 128, 128, 179}, {128, 128, 128, 179}, {128, 30, 128, 204},  {128, 179, 100, 128},
    {26, 230, 128, 102}};

namespace {

// Material of each billboard and its place on the line from the source to the point ahead of
// the camera (rows 0-2 sit on the source).
const int FlareMaterial[LensFlareSceneNode::BILLBOARD_COUNT] = {0, 2, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3};
// 0 is the source and 1 the point ahead of the camera; rows 11 and 12, at 1.2 and 1.5, lie beyond
// it. The values need not rise from row to row.
const f32 LineFraction[LensFlareSceneNode::BILLBOARD_COUNT] = {
    0.0f, 0.0f, 0.0f, 0.1f, 0.15f, 0.16f, 0.2755f, 0.4775f, 0.49f, 0.8f, 0.7825f, 1.2f, 1.5f};

} // namespace

video::SColor GetLensFlareColor(int row, int)
{
    if (row < 0 || row >= LensFlareSceneNode::BILLBOARD_COUNT)
        return video::SColor(0, 0, 0, 0);
    return g_lens_flare_clrs[row];
}

LensFlareSceneNode::LensFlareSceneNode(s32 id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1))
{
}

LensFlareSceneNode::~LensFlareSceneNode()
{
    // The billboards go with the flare: detached, then their creation references released.
    for (scene::CBillboardSceneNode* b : m_billboards) {
        // Detach first: the creation reference keeps the billboard alive through remove, and drop
        // then gives that reference up.
        b->remove();
        b->drop();
    }
}

scene::E_SCENE_NODE_TYPE LensFlareSceneNode::getType() const
{
    return gamenode::typeOf(gamenode::LENS_FLARE);
}

bool LensFlareSceneNode::Init(std::vector<intrusive_ptr<video::ITexture>>& textures, bool fixed, f32 scale)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    // Tested before any member changes. A filled billboard list marks an earlier success and
    // refuses a second build.
    if (!driver || textures.size() < size_t(MATERIAL_COUNT) || !m_billboards.empty())
        return false;
    video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
    // 0xFFFF means the built-in renderer does not exist yet; it is created once and found by later
    // flares.
    u16 id = renderers->getBuiltInId(video::EMT_UNLIT_TEXTURED_BLEND);
    if (id == 0xFFFF)
        id = renderers->createMaterialRenderer(video::EMT_UNLIT_TEXTURED_BLEND);
    const intrusive_ptr<video::CMaterialRenderer> renderer = renderers->get(id);
    // Still nothing stored at this point, so a refused Init can be tried again.
    if (!renderer)
        return false;
    m_fixed = fixed;
    m_scale = scale;
    // One lookup serves all four materials, because they share the renderer.
    const u16 texture = renderer->getParameterID(video::ESPT_TEXTURE, 0);
    for (int i = 0; i < MATERIAL_COUNT; ++i) {
        m_materials.push_back(video::CMaterial::allocate(renderer, nullptr, 0));
        m_materials.back()->setParameter(texture, 0, textures[size_t(i)]);
    }
    for (int row = 0; row < BILLBOARD_COUNT; ++row) {
        const core::dimension2d<f32> size(scale * minimalScaleValues[row].Width,
                                          scale * minimalScaleValues[row].Height);
        // The object starts with one reference, which m_billboards holds and the destructor drops.
        auto* b = new scene::CBillboardSceneNode(driver, row, core::vector3df(0, 0, 0), size,
                                                 g_lens_flare_clrs[row], g_lens_flare_clrs[row]);
        b->setMaterial(m_materials[size_t(FlareMaterial[row])]);
        m_billboards.push_back(b);
    }
    for (scene::CBillboardSceneNode* b : m_billboards)
        addChild(b);
    return true;
}

// Before Init this only stores the value, and Init then replaces it with its own argument.
void LensFlareSceneNode::SetScale(f32 scale)
{
    m_scale = scale;
    for (size_t i = 0; i < m_billboards.size(); ++i)
        m_billboards[i]->setSize(core::dimension2d<f32>(scale * minimalScaleValues[i].Width,
                                                        scale * minimalScaleValues[i].Height));
}

// Moves the node at once, so a fixed flare needs its setPosition after this call. One that follows
// the camera is placed again by the next onAnimate.
void LensFlareSceneNode::SetFixed(bool fixed)
{
    m_fixed = fixed;
    setPosition(m_cameraOffset);
}

bool LensFlareSceneNode::onRegisterSceneNode()
{
    // The first material stands for the whole node in the queue. The non-null data pointer carries
    // nothing, as render ignores its argument.
    if (isVisible() && SceneManager && !m_materials.empty())
        SceneManager->registerNodeForRendering(this, m_materials[0], reinterpret_cast<void*>(1),
                                               scene::ESNRP_AUTOMATIC, nullptr, 2147483647);
    return ISceneNode::onRegisterSceneNode();
}

void LensFlareSceneNode::onAnimate(u32 timeMs)
{
    scene::ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    // Set before the base call, so the base already works with this frame's position.
    if (!m_fixed && camera)
        setPosition(camera->getAbsolutePosition() + m_cameraOffset);
    ISceneNode::onAnimate(timeMs);
}

// With the eye at (0,0,0), the source at (6,8,0) and a view along +X, d is 10 and onAxis (10,0,0).
// The line is then (4,-8,0), and row 4 at 0.15 goes to (0.6,-1.2,0). The offsets are child
// positions, so they rely on the node keeping its identity rotation and unit scale.
void LensFlareSceneNode::render(void*)
{
    scene::ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    if (!camera || !SceneManager->getVideoDriver() || m_billboards.size() != size_t(BILLBOARD_COUNT))
        return;
    const core::vector3df eye = camera->getAbsolutePosition();
    const core::vector3df source = getAbsolutePosition();
    const f32 d = (source - eye).getLength();
    core::vector3df ahead = camera->getTarget() - eye;
    // A target equal to the eye gives no direction; the zero vector is kept and onAxis becomes the
    // eye itself.
    if (ahead.getLength() != 0.0f)
        ahead.normalize();
    const core::vector3df onAxis = eye + ahead * d;
    // Rows 0-2 keep the position (0,0,0) from Init, on the source.
    for (int row = 3; row < BILLBOARD_COUNT; ++row)
        m_billboards[size_t(row)]->setPosition((onAxis - source) * LineFraction[row]);
}

const core::aabbox3df& LensFlareSceneNode::getBoundingBox() const
{
    return m_billboards.empty() ? m_emptyBox : m_billboards[0]->getBoundingBox();
}

intrusive_ptr<video::CMaterial> LensFlareSceneNode::getMaterial(unsigned int index) const
{
    return index < m_materials.size() ? m_materials[index] : nullptr;
}
