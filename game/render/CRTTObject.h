// CRTTObject: an off-screen drawing surface for the menus: a square colour texture attached to
// a render target, the part of it that holds a width x height image, a material that samples
// it, and a screen-aligned overlay quad that draws that part back onto the current target.
// Between BeginRTT and EndRTT everything the driver draws lands in the texture. The menu
// manager makes three while it loads and hands their texture and rectangles to its screens.
// The texture side is 32, 512 or 1024 (the smallest that holds the larger of width and
// height), without mipmaps; names cycle over "MRTColorTargetRTT0".."3", so a fifth object shares
// the first one's texture. Made through the global scene manager's driver; a driver without
// render targets leaves the object drawing nowhere (Begin/End do nothing). Main thread only.
#pragma once

#include "engine/core/rect.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/ITexture.h"

namespace vantry {
namespace scene {
class CSceneManager;
}
} // namespace vantry

class CRTTObject
{
public:
    // A width or height of 0 or less takes the screen's (g_ScreenW x g_ScreenH).
    CRTTObject(int width, int height);
    virtual ~CRTTObject();
    CRTTObject(const CRTTObject&) = delete;
    CRTTObject& operator=(const CRTTObject&) = delete;

    // Makes the target current (pushed on the driver's stack); clear empties it to
    // transparent black. Each BeginRTT is matched by one EndRTT.
    virtual void BeginRTT(bool clear);
    virtual void EndRTT();
    virtual void Create2DOverlay();
    // Draws the image part of the texture at the texture rectangle (device pixels). The menus
    // show their screens through glyph nodes that take the texture and rectangles instead, so
    // nothing in the game draws the overlay.
    virtual void Render2DOverlay();
    virtual vantry::intrusive_ptr<vantry::video::ITexture> GetTexture() const { return m_texture; }
    virtual vantry::core::rect<float> GetTextureRect() const { return m_textureRect; }
    virtual vantry::core::rect<float> GetTextureUV() const { return m_textureUV; }
    virtual vantry::intrusive_ptr<vantry::video::IRenderTarget> GetRTarget() const
    {
        return m_renderTarget;
    }
    // Takes effect at the next BeginRTT.
    virtual void SetTextureFilter(vantry::video::E_TEXTURE_FILTER_TYPE filter) { m_filter = filter; }

    const vantry::intrusive_ptr<vantry::video::CMaterial>& GetMaterial() const { return m_material; }
    const vantry::core::rect<int>& GetViewport() const { return m_viewport; }
    const vantry::intrusive_ptr<vantry::video::CVertexStreams>& GetOverlayStreams() const
    {
        return m_overlayStreams;
    }

    // The side and screen size of the newest construction.
    static int k_textureSize;
    static int k_screenSize[2];

    // The side of the square texture that holds an image whose larger side is largest.
    static int TextureSideFor(int largest);

private:
    void applyFilter();

    vantry::scene::CSceneManager* m_sceneManager = nullptr;
    vantry::intrusive_ptr<vantry::video::IRenderTarget> m_renderTarget;
    vantry::intrusive_ptr<vantry::video::ITexture> m_texture;
    vantry::video::E_TEXTURE_FILTER_TYPE m_filter = vantry::video::ETFT_LINEAR;
    vantry::intrusive_ptr<vantry::video::CMaterial> m_material;
    bool m_overlayBuilt = false;
    vantry::intrusive_ptr<vantry::video::CVertexStreams> m_overlayStreams;
    vantry::core::rect<int> m_viewport{0, 0, 0, 0};
    vantry::core::rect<float> m_textureRect{0, 0, 0, 0};
    vantry::core::rect<float> m_textureUV{0, 0, 0, 0};
    // Whether BeginRTT pushed a target that EndRTT has to pop.
    bool m_pushed = false;
};
