#include "game/states/GS_InterruptLoading.h"

#include "engine/core/IDevice.h"
#include "engine/core/ResumeManager.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/states/StateKinds.h"

#include <algorithm>
#include <cstdio>

namespace {

vantry::video::CTextureManager* Textures()
{
    vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    return driver ? driver->getTextureManager() : nullptr;
}

} // namespace

GS_InterruptLoading::GS_InterruptLoading(int textureCount, bool draw, bool keepSplash)
    : m_keepSplash(keepSplash), m_textureCount(textureCount > 0 ? textureCount : 1),
      m_backgroundSpriteName("splash.bsprite"), m_backgroundTextureName("splash.tga"),
      m_draw(draw)
{
    std::printf("GS_InterruptLoading::GS_InterruptLoading\n");
}

bool GS_InterruptLoading::isKindOf(int kind) const
{
    return kind == GSK_INTERRUPT_LOADING;
}

int GS_InterruptLoading::Create()
{
    std::printf("GS_InterruptLoading::Create\n");
    if (vantry::video::CTextureManager* textures = Textures()) {
        if (m_keepSplash)
            textures->LoadTexture("splash");
        textures->LoadTexture("loading_bar");
    }
    return 1;
}

void GS_InterruptLoading::Update()
{
    std::printf("GS_InterruptLoading::Update\n");
    if (++m_frames <= 10)
        return;
    switch (m_phase) {
    case 0:
        m_phase = 1;
        break;
    case 1:
        std::printf("GS_InterruptLoading::Update 2\n");
        m_phase = 2;
        break;
    case 2: {
        std::printf("GS_InterruptLoading::Update 3\n");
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
        std::printf("GS_InterruptLoading::Update 4\n");
        vantry::CResumeManager.ReloadBOBuffers();
        std::printf("GS_InterruptLoading::Update 5\n");
        m_finished = true;
        break;
    default:
        break;
    }
    if (m_finished) {
        Application* app = Application::GetInstance();
        app->m_interrupted = false;
        app->PopState();
    }
}

int GS_InterruptLoading::ProgressSegments() const
{
    const int n = int(float(m_batch) * 5.0f / float(m_textureCount) * 17.0f);
    return std::min(n, 17);
}

void GS_InterruptLoading::Render()
{
    if (!m_draw)
        return;
    std::printf("GS_InterruptLoading::Render\n");
    if (vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver()) {
        driver->beginScene2D();
        driver->endScene2D();
    }
}
