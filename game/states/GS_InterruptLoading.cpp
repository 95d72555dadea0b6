/*
 * Steps a small phase counter once per Update to bring textures and then buffer objects back, and
 * pops the state when the last phase is done. Create must run first, since it fetches the two
 * sprites that Render paints and Release gives back. Update and Render share only the batch
 * counter, which ProgressSegments turns into a bar length. A missing driver, texture manager or
 * sprite shortens the work or the picture but doesn't stop the state from finishing.
 */
#include "game/states/GS_InterruptLoading.h"

#include "engine/core/IDevice.h"
#include "engine/core/ResumeManager.h"
#include "engine/core/os.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/states/StateKinds.h"
#include "game/states/StateSprites.h"

#include <algorithm>
#include <cstdio>

namespace {

// Shared by Create and Release, so the sprite is unloaded under the same name it was loaded with.
const char* const BarSpriteName = "loading_bar_Interrupts.bsprite";

// Loads a sprite through the sprite manager; null when it cannot be had.
CSprite* LoadStateSprite(const char* name, const char* texture)
{
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (!sprites || sprites->LoadSprite(name, texture, false) < 0)
        return nullptr;
    return sprites->GetSprite(name);
}

vantry::video::CTextureManager* Textures()
{
    vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    return driver ? driver->getTextureManager() : nullptr;
}

} // namespace

// A count of zero or less becomes 1, which keeps the division in ProgressSegments valid.
GS_InterruptLoading::GS_InterruptLoading(int textureCount, bool draw, bool keepSplash)
    : m_keepSplash(keepSplash), m_textureCount(textureCount > 0 ? textureCount : 1),
      m_backgroundSpriteName("splash.bsprite"), m_backgroundTextureName("splash.tga"),
      m_draw(draw)
{
    vantry::os::Printer::logf("GS_InterruptLoading::GS_InterruptLoading");
}

bool GS_InterruptLoading::isKindOf(int kind) const
{
    return kind == GSK_INTERRUPT_LOADING;
}

int GS_InterruptLoading::Create()
{
    vantry::os::Printer::logf("GS_InterruptLoading::Create");
    if (vantry::video::CTextureManager* textures = Textures()) {
        if (m_keepSplash)
            textures->LoadTexture("splash");
        textures->LoadTexture("loading_bar");
    }
    m_backgroundSprite = LoadStateSprite(m_backgroundSpriteName.c_str(),
                                         m_backgroundTextureName.c_str());
    m_barSprite = LoadStateSprite(BarSpriteName, "loading_bar_Interrupts.tga");
    return 1;
}

void GS_InterruptLoading::Release()
{
    CSpriteManager* sprites = CSpriteManager::Singleton;
    RemoveSpriteTextures(m_barSprite);
    m_barSprite = nullptr;
    if (sprites)
        sprites->UnloadSprite(BarSpriteName);
    // With m_keepSplash set, only the pointer is dropped; the sprite and its textures stay loaded
    // for whoever else shows them.
    if (!m_keepSplash) {
        RemoveSpriteTextures(m_backgroundSprite);
        if (sprites)
            sprites->UnloadSprite(m_backgroundSpriteName.c_str());
    }
    m_backgroundSprite = nullptr;
}

void GS_InterruptLoading::Update()
{
    vantry::os::Printer::logf("GS_InterruptLoading::Update");
    if (++m_frames <= 10)
        return;
    switch (m_phase) {
    case 0:
        m_phase = 1;
        break;
    case 1:
        vantry::os::Printer::logf("GS_InterruptLoading::Update 2");
        m_phase = 2;
        break;
    case 2: {
        vantry::os::Printer::logf("GS_InterruptLoading::Update 3");
        // The local copy is what gets compared with -1, so m_batch only ever grows and the bar
        // never runs backwards. Without a texture manager the copy is set to -1 and the phase ends
        // after one update.
        int batch = m_batch++;
        if (vantry::video::CTextureManager* textures = Textures())
            textures->loadAllTexture(batch);
        else
            batch = -1;
        if (batch == -1)
            m_phase = 3;
        break;
    }
    case 3:
        vantry::os::Printer::logf("GS_InterruptLoading::Update 4");
        vantry::CResumeManager.ReloadBOBuffers();
        vantry::os::Printer::logf("GS_InterruptLoading::Update 5");
        m_finished = true;
        break;
    default:
        break;
    }
    if (m_finished) {
        // Runs in the same update that sets m_finished. The flag is cleared before the pop, and no
        // member is touched after it.
        Application* app = Application::GetInstance();
        app->m_interrupted = false;
        app->PopState();
    }
}

int GS_InterruptLoading::ProgressSegments() const
{
    // Each batch counts as five textures: with 100 textures and m_batch at 10, 50 / 100 * 17 gives
    // 8.5, cut to 8. The cap is needed because a part-filled last batch can push the ratio above
    // 1.
    const int n = int(float(m_batch) * 5.0f / float(m_textureCount) * 17.0f);
    return std::min(n, 17);
}

void GS_InterruptLoading::Render()
{
    if (!m_draw)
        return;
    vantry::os::Printer::logf("GS_InterruptLoading::Render");
    vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    if (m_backgroundSprite)
        m_backgroundSprite->PaintFrame(0, 0, 0, 0, 0, 0, 255);
    if (m_barSprite) {
        const int x0 = (g_ScreenW - BAR_WIDTH) / 2;
        const int y = g_ScreenH - 50;
        m_barSprite->PaintFrame(0, x0, y, 0, 0, 0, 255);
        const int segments = ProgressSegments();
        // Draws one middle piece fewer than the segment count, as the end piece stands for the
        // last: 8 segments give seven pieces at x0 to x0 + 120, then the end piece at x0 + 138.
        for (int i = 0; i + 1 < segments; ++i)
            m_barSprite->PaintFrame(1, x0 + i * SEGMENT_STEP, y, 0, 0, 0, 255);
        m_barSprite->PaintFrame(2, EndPieceX(x0, segments), y, 0, 0, 0, 255);
    }
    driver->endScene2D();
}

int GS_InterruptLoading::EndPieceX(int x0, int segments)
{
    // After the last full segment, overlapping it by 2 pixels; a first segment stands alone.
    const int after = x0 + std::max(segments - 1, 0) * SEGMENT_STEP;
    return segments == 1 ? after : after - 2;
}
