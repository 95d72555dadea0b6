/*
 * Draws text at a point in the scene in two ways. The plain node projects its position to a screen
 * pixel and has the font draw the string there, between the driver's 2D begin and end calls. The
 * billboard node prepares a mesh with a buffer and a material for the textures of a bitmap font,
 * and draws the one buffer that the render data names. Both hold a reference to their font from
 * constructor to destructor, and their render calls return early when something they need is
 * missing.
 */
#include "engine/scene/CTextSceneNode.h"

#include "engine/core/os.h"
#include "engine/gui/IGUIFont.h"
#include "engine/gui/IGUIFontBitmap.h"
#include "engine/gui/IGUISpriteBank.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneCollisionManager.h"
#include "engine/scene/MeshNodeDrawing.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IShader.h"
#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace scene {

// Plain text -------------------------------------------------------------------------------------

CTextSceneNode::CTextSceneNode(s32 id, gui::IGUIFont* font, ISceneCollisionManager* collision,
                               const core::vector3df& position, const wchar_t* text,
                               video::SColor colour)
    : ITextSceneNode(id, position, core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      Text(text ? text : L""), Colour(colour), Font(font), Collision(collision),
      BBox(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1))
{
    if (Font)
        Font->grab();
    // The box is fixed at one unit either way and says nothing of the text's width in pixels, so
    // culling by it could hide text that is still on screen.
    setAutomaticCulling(EAC_OFF);
}

CTextSceneNode::~CTextSceneNode()
{
    if (Font)
        Font->drop();
    Font = nullptr;
}

// Queues the node with null render data, which the plain render ignores because it draws the whole
// string in one call.
bool CTextSceneNode::onRegisterSceneNode()
{
    if (SceneManager)
        SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_TRANSPARENT, nullptr,
                                               ESNRP_NODE_LAYER);
    return true;
}

void CTextSceneNode::render(void*)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!Font || !Collision || !driver)
        return;
    const core::position2d<s32> pixel = Collision->getScreenCoordinatesFrom3DPosition(
        getAbsolutePosition(), SceneManager->getActiveCamera());
    // One pixel square, so the rectangle gives the font a place and not an area to fill.
    const core::rect<int> at(pixel.X, pixel.Y, pixel.X + 1, pixel.Y + 1);
    driver->beginScene2D();
    Font->draw(Text.c_str(), at, Colour, true, true, nullptr);
    driver->endScene2D();
}

// Billboard text ---------------------------------------------------------------------------------

CBillboardTextSceneNode::CBillboardTextSceneNode(video::CMaterialRendererManager* materials,
                                                 s32 id, gui::IGUIFont* font, const wchar_t*,
                                                 const core::vector3df& position,
                                                 const core::dimension2d<f32>& size,
                                                 video::SColor colourTop,
                                                 video::SColor colourBottom)
    : ITextSceneNode(id, position, core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      Text(), TextColour(0, 0, 0, 0), Font(nullptr), Size(1.0f, 1.0f),
      BBox(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)), ColourTop(colourTop),
      ColourBottom(colourBottom), Symbols(), Mesh()
{
    if (font && materials) {
        // The static_cast to a bitmap font below is not checked at run time, so other types must
        // be turned away here. Font and Mesh then stay null, render draws nothing and
        // getMaterialCount returns 0.
        if (font->getType() != gui::EGFT_BITMAP) {
            os::Printer::log("Sorry, CBillboardTextSceneNode does not support this font type",
                             ELL_INFORMATION);
        } else {
            const video::E_MATERIAL_TYPE type = video::EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING;
            const u16 rendererId = materials->createMaterialRenderer(type);
            const intrusive_ptr<video::CMaterialRenderer>& renderer = materials->get(rendererId);
            const u16 textureParameter =
                renderer ? renderer->getParameterID(video::ESPT_TEXTURE, 0) : u16(0xFFFF);
            // Set only for an accepted font, so the destructor's drop matches this grab.
            Font = font;
            Font->grab();
            Mesh = adopt(new CMesh());
            gui::IGUISpriteBank* bank = static_cast<gui::IGUIFontBitmap*>(font)->getSpriteBank();
            const u32 count = bank ? bank->getTextureCount() : 0;
            for (u32 i = 0; i < count; ++i) {
                intrusive_ptr<video::CMaterial> material = materials->createMaterialInstance(type);
                // Skipping a texture shifts the later ones down: if the second of three gets no
                // material, buffers 0 and 1 hold textures 0 and 2. Indexes into the mesh therefore
                // count buffers, not textures.
                if (!material)
                    continue;
                material->setParameter(textureParameter, 0, bank->getTexture(i));
                // The vertex layout follows what the shader of pass 0 reads; without a shader the
                // mask is 0.
                const video::IShader* shader = material->getMaterialRenderer()->getPassShader(
                    material->getTechnique(), 0);
                intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(
                    shader ? shader->getVertexAttributeMask() : 0u);
                const video::CPrimitiveStream none(nullptr, video::EPT_TRIANGLES, 0, 0, 0, 0,
                                                   video::EIT_NONE);
                Mesh->addMeshBuffer(adopt(new CMeshBuffer(streams, none, 0)), material, nullptr);
            }
        }
    }
    setSize(size);
    setAutomaticCulling(EAC_BOX);
}

CBillboardTextSceneNode::~CBillboardTextSceneNode()
{
    if (Font)
        Font->drop();
    Font = nullptr;
    Mesh.reset();
}

// A side of exactly zero becomes 1, so the stored size has no zero side; negative values are kept.
// The constructor goes through here for the same rule.
void CBillboardTextSceneNode::setSize(const core::dimension2d<f32>& size)
{
    Size = size;
    if (Size.Width == 0.0f)
        Size.Width = 1.0f;
    if (Size.Height == 0.0f)
        Size.Height = 1.0f;
}

void CBillboardTextSceneNode::getColor(video::SColor& top, video::SColor& bottom) const
{
    top = ColourTop;
    bottom = ColourBottom;
}

u32 CBillboardTextSceneNode::getMaterialCount() const
{
    return Mesh ? Mesh->getMeshBufferCount() : 0;
}

intrusive_ptr<video::CMaterial> CBillboardTextSceneNode::getMaterial(unsigned int index) const
{
    return Mesh && index < Mesh->getMeshBufferCount() ? Mesh->getMaterial(index) : nullptr;
}

void CBillboardTextSceneNode::render(void* renderData)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!renderData || !Mesh || !driver)
        return;
    // The render data is the buffer's index plus one, so that buffer 0 differs from null: 1 means
    // buffer 0 and 3 means buffer 2. Whoever registers the node must keep to this.
    const u32 b = u32(reinterpret_cast<uintptr_t>(renderData) - 1);
    if (b >= Mesh->getMeshBufferCount())
        return;
    // The identity transform means the mesh's vertices must already be in world space.
    driver->setTransform(video::ETS_WORLD, core::CMatrix4<f32>());
    const intrusive_ptr<CMeshBuffer> buffer = Mesh->getMeshBuffer(b);
    if (buffer)
        drawWithMeshMaterial(*driver, *Mesh, b, Mesh->getMaterial(b), *buffer);
}

} // namespace scene
} // namespace vantry
