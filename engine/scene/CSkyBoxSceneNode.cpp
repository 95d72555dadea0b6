/*
 * Draws a textured cube around the active camera. The constructor does the lasting work: it makes
 * one material per face and puts the 24 corners into a static vertex buffer in the same face
 * order, so face i uses Materials[i] and vertices i * 4 to i * 4 + 3. onRegisterSceneNode enters
 * the node for the sky-box pass, and render then draws the faces that have a texture.
 * TextureParameter links the two: the constructor stores each texture under that ID and
 * faceTexture reads it back. While it is 0xFFFF, no face counts as textured and nothing is drawn.
 */
#include "engine/scene/CSkyBoxSceneNode.h"

#include "engine/gui/GUIDraw2D.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

#include <cmath>
#include <cstring>

namespace vantry {
namespace scene {

namespace {

// u, v, x, y, z of the four corners of each face, in material order.
const f32 FaceVertices[6][4][5] = {
    {{1, 1, -10, -10, -10}, {0, 1, 10, -10, -10}, {0, 0, 10, 10, -10}, {1, 0, -10, 10, -10}},
    {{1, 1, 10, -10, -10}, {0, 1, 10, -10, 10}, {0, 0, 10, 10, 10}, {1, 0, 10, 10, -10}},
    {{1, 1, 10, -10, 10}, {0, 1, -10, -10, 10}, {0, 0, -10, 10, 10}, {1, 0, 10, 10, 10}},
    {{1, 1, -10, -10, 10}, {0, 1, -10, -10, -10}, {0, 0, -10, 10, -10}, {1, 0, -10, 10, 10}},
    {{1, 1, 10, 10, -10}, {0, 1, 10, 10, 10}, {0, 0, -10, 10, 10}, {1, 0, -10, 10, -10}},
    {{0, 0, 10, -10, 10}, {1, 0, 10, -10, -10}, {1, 1, -10, -10, -10}, {0, 1, -10, -10, 10}},
};

// Names both the renderer whose parameter IDs are looked up and the six material instances, so the
// IDs fit the materials they are used on.
const video::E_MATERIAL_TYPE SkyMaterial = video::EMT_UNLIT_TEXTURED_NO_DEPTH;

} // namespace

CSkyBoxSceneNode::CSkyBoxSceneNode(video::IVideoDriver* driver,
                                   const intrusive_ptr<video::ITexture>& top,
                                   const intrusive_ptr<video::ITexture>& bottom,
                                   const intrusive_ptr<video::ITexture>& left,
                                   const intrusive_ptr<video::ITexture>& right,
                                   const intrusive_ptr<video::ITexture>& front,
                                   const intrusive_ptr<video::ITexture>& back, s32 id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                 core::vector3df(1, 1, 1)),
      BBox(core::vector3df(0, 0, 0), core::vector3df(0, 0, 0)), VertexStreams(), Materials(),
      AttributeMap(), TextureParameter(0xFFFF)
{
    // BBox is a single point at the origin while the cube follows the camera, so a visibility test
    // against the box would say nothing about what is on screen.
    setAutomaticCulling(EAC_OFF);
    // Without a driver there are no materials and no streams, and TextureParameter stays 0xFFFF,
    // which keeps render from reaching the null streams.
    if (!driver)
        return;
    video::CMaterialRendererManager* manager = driver->getMaterialRendererManager();
    const intrusive_ptr<video::CMaterialRenderer>& renderer =
        manager->get(manager->createMaterialRenderer(SkyMaterial));
    const u16 diffuse = renderer ? renderer->getParameterID(video::ESPT_DIFFUSE_COLOR, 0) : 0xFFFF;
    if (renderer)
        TextureParameter = renderer->getParameterID(video::ESPT_TEXTURE, 0);
    // Puts the arguments into material order, which must match FaceVertices: front becomes face 0
    // at z = -10, left becomes face 1 at x = 10.
    const intrusive_ptr<video::ITexture>* textures[6] = {&front, &left, &back, &right, &top, &bottom};
    for (u32 i = 0; i < 6; ++i) {
        // A face without a texture still gets its material, so getMaterial has one to hand out for
        // it.
        Materials[i] = manager->createMaterialInstance(SkyMaterial);
        const intrusive_ptr<video::ITexture>& texture = *textures[i];
        if (!texture || !Materials[i])
            continue;
        // Clean seams come from clamped edges: the coordinates run exactly from 0 to 1.
        if (texture->getWrapS() != video::ETC_CLAMP_TO_EDGE)
            texture->setWrapS(video::ETC_CLAMP_TO_EDGE);
        if (texture->getWrapT() != video::ETC_CLAMP_TO_EDGE)
            texture->setWrapT(video::ETC_CLAMP_TO_EDGE);
        Materials[i]->setParameter(TextureParameter, 0, texture);
        if (diffuse != 0xFFFF)
            Materials[i]->setParameterCvt(diffuse, 0, video::SColor(255, 255, 255, 255));
    }

    // 24 vertices of 20 bytes: u, v at byte 0, x, y, z at byte 8.
    VertexStreams = video::CVertexStreams::allocate(u8(1), 0u);
    const u32 bytes = 24 * 20;
    u8* data = new u8[bytes]();
    // Each row is five 4-byte floats, copied whole. Corner 1 of face 2 lands at byte (2 * 4 + 1) *
    // 20 = 180 of the 480.
    for (u32 f = 0; f < 6; ++f)
        for (u32 k = 0; k < 4; ++k)
            std::memcpy(data + (f * 4 + k) * 20, FaceVertices[f][k], 20);
    intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, bytes, data, true);
    VertexStreams->setupStreams(buffer, 0xFFFFFFFFu);
    VertexStreams->getStream(video::EVA_TEXCOORD0)->Offset = 0;
    VertexStreams->getStream(video::EVA_POSITION)->Offset = 8;
    VertexStreams->setVertexCount(24);
    if (renderer)
        AttributeMap = video::CMaterialVertexAttributeMap::allocate(renderer, VertexStreams);
    buffer->bind(false);
}

CSkyBoxSceneNode::~CSkyBoxSceneNode()
{
    AttributeMap.reset();
    for (intrusive_ptr<video::CMaterial>& m : Materials)
        m.reset();
    VertexStreams.reset();
}

intrusive_ptr<video::CMaterial> CSkyBoxSceneNode::getMaterial(unsigned int index) const
{
    return index < 6 ? Materials[index] : nullptr;
}

intrusive_ptr<video::ITexture> CSkyBoxSceneNode::faceTexture(u32 i) const
{
    // Read from the material on each call, so a texture set on the material later is picked up.
    // Stays null for a null material or an unknown parameter. There is no range check: i must be
    // below 6.
    intrusive_ptr<video::ITexture> texture;
    if (Materials[i] && TextureParameter != 0xFFFF)
        Materials[i]->getParameter(TextureParameter, 0, texture);
    return texture;
}

bool CSkyBoxSceneNode::onRegisterSceneNode()
{
    if (SceneManager)
        SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_SKY_BOX, nullptr,
                                               ESNRP_NODE_LAYER);
    return true;
}

u32 CSkyBoxSceneNode::faceLookedAt(const core::vector3df& d)
{
    const f32 x = std::fabs(d.X), y = std::fabs(d.Y), z = std::fabs(d.Z);
    // Only the sizes of the components are compared, and ties go to X first, then Y. A zero vector
    // therefore ends here too, with the result 2.
    if (x >= y && x >= z)
        return d.X > 0 ? 0 : 2;
    if (y >= x && y >= z)
        return d.Y > 0 ? 4 : 5;
    if (z >= x && z >= y)
        return d.Z > 0 ? 1 : 3;
    // Reached when a NaN component makes the comparisons above fail; the result is still a valid
    // material index.
    return 0;
}

void CSkyBoxSceneNode::render(void*)
{
    ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!camera || !driver)
        return;
    if (camera->isOrthogonal()) {
        // A parallel projection has no vanishing point, so the cube would not surround the view;
        // the view direction picks one face to stretch over the target instead.
        core::vector3df d = camera->getTarget() - camera->getAbsolutePosition();
        d.normalize();
        const intrusive_ptr<video::ITexture> texture = faceTexture(faceLookedAt(d));
        if (!texture || !driver->getCurrentRenderTarget())
            return;
        const core::dimension2d<int>& size = driver->getCurrentRenderTarget()->getSize();
        gui::guiImage(driver, texture, core::rect<int>(-1, 0, size.Width - 1, size.Height),
                      core::rect<int>(0, 0, texture->getWidth(), texture->getHeight()), nullptr,
                      nullptr, false);
        return;
    }
    core::CMatrix4<f32> world = getAbsoluteTransformation();
    // Replaces the node's own translation, so the camera stays at the cube's centre however far it
    // travels.
    world.setTranslation(camera->getAbsolutePosition());
    // The matrix now carries a translation, so it must not pass for an identity matrix.
    world.setIdentityFlag(false);
    driver->setTransform(video::ETS_WORLD, world);
    for (u32 i = 0; i < 6; ++i) {
        // This also covers the dereference below, since faceTexture returns null when the material
        // is null.
        if (!faceTexture(i))
            continue;
        const u8 technique = Materials[i]->getTechnique();
        driver->setMaterial(Materials[i], technique,
                            AttributeMap ? AttributeMap->getTechniqueMaps(technique) : nullptr);
        // Four unindexed vertices as a fan give two triangles, corners 0, 1, 2 and 0, 2, 3. Face 2
        // uses vertices 8 to 11, with 12 as the end of the range.
        const video::CPrimitiveStream fan(nullptr, video::EPT_TRIANGLE_FAN, 0, 4, i * 4, i * 4 + 4,
                                          video::EIT_NONE);
        driver->draw(VertexStreams, fan, nullptr, nullptr);
    }
}

ISceneNode* CSkyBoxSceneNode::clone(ISceneNode*, CSceneManager* manager)
{
    if (!manager)
        manager = SceneManager;
    const intrusive_ptr<video::ITexture> none;
    // The null textures skip the texture setup; the constructor still builds the clone's own
    // vertex streams and looks up TextureParameter. With no manager on either side the driver is
    // null, and the clone draws nothing despite the shared materials.
    CSkyBoxSceneNode* copy = new CSkyBoxSceneNode(manager ? manager->getVideoDriver() : nullptr,
                                                  none, none, none, none, none, none, ID);
    copy->cloneMembers(this);
    // Replaces the materials just made by the constructor. A parameter changed on one of them
    // afterwards shows in both nodes.
    for (u32 i = 0; i < 6; ++i)
        copy->Materials[i] = Materials[i];
    return copy;
}

} // namespace scene
} // namespace vantry
