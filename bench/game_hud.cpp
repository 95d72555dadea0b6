// The in-game 2D and HUD logic per frame, against the 50 ms frame of a level (the goal is under
// a tenth of it): the HUD (sway, shield, carousel swipe, button states, placement), the on-foot
// interface (update and draw with its layout), a control layout alone, and the level's message
// queue and box; and, as the baseline, painting the same sprite frames without that logic.
// Drawing goes to an output that only counts, so the rasteriser is not measured.
#include "bench/SpriteBench.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/controls/CButtonHudSweep.h"
#include "game/controls/CHud.h"
#include "game/controls/CHudSweepControlNode.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/ControlSchemes.h"
#include "game/controls/ILevelInterfaceHost.h"
#include "game/controls/ILevelMessage.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/states/vqGameState.h"
#include "tests/support/PlainTexture.h"
#include "tools/fontfile/lib/FontFileWriter.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

namespace {

// 260 frames of one 60 x 40 module each, centred; animations 0-47 show frame 0.
std::vector<uint8_t> HudBenchSprite()
{
    spritefile::Sprite s;
    spritefile::Module m;
    m.width = 60;
    m.height = 40;
    s.modules.push_back(m);
    spritefile::FrameModule fm;
    // An offset of minus half the module's 60 x 40 size puts its centre on the frame's origin.
    fm.x = -30;
    fm.y = -20;
    s.fmodules.push_back(fm);
    for (int i = 0; i < 260; ++i) {
        spritefile::Frame f;
        f.count = 1;
        s.frames.push_back(f);
    }
    for (int a = 0; a < 48; ++a) {
        spritefile::AnimFrame af;
        af.duration = 4;
        s.aframes.push_back(af);
        spritefile::Anim anim;
        anim.count = 1;
        anim.first = uint16_t(a);
        s.anims.push_back(anim);
    }
    return spritefile::Write(s);
}

// A state that answers only to kind 2 and does nothing itself, so the application has a current
// state that adds no work of its own to the timing.
class CHudBenchState : public vqGameState
{
public:
    bool isKindOf(int kind) const override { return kind == 2; }
    void Update() override {}
    void Render() override {}
};

// Gives the interface constant answers: every weapon and power is usable and the ammunition counts
// never run down, so no iteration differs because of the level. Weapon ids equal their indices, 0
// to 3, which keeps GetWeaponIdAt and GetWeaponIndexById inverse to each other. Icon stays null
// until a benchmark sets it.
class CHudBenchLevel : public ILevelInterfaceHost
{
public:
    CBaseControlScheme* GetBuiltControlScheme(int) override { return &Scheme; }
    CHud* GetHud() override { return &Hud; }
    bool IsCurrentInterface(const ILevelInterface*) const override { return true; }
    bool HasPlayer() const override { return true; }
    int GetWeaponIdCount() const override { return 4; }
    int GetWeaponIdAt(int i) const override { return i; }
    int GetWeaponIndexById(int id) const override { return id; }
    bool IsWeaponUsable(int) const override { return true; }
    CSprite* GetWeaponHudIcon(int) const override { return Icon; }
    bool CurrentWeaponCanBeReloaded() const override { return true; }
    int GetLoadedAmmo() const override { return 12; }
    int GetReserveAmmo() const override { return 90; }
    int GetMaxAmmo() const override { return 120; }
    int GetSpecialPowersSlotsCount() const override { return 2; }
    bool IsSpecialPowerOnSlotAvailable(int) const override { return true; }
    bool CanUseSpecialPower(int) const override { return true; }
    int GetPowerTypeOnSlot(int s) const override { return s ? 4 : 3; }
    int GetNormalPowerCrtAmmo() const override { return 3; }
    ControlScheme4 Scheme;
    CHud Hud;
    CSprite* Icon = nullptr;
};

// Sets up the shared state around the HUD code: screen size, application state and sprite output.
// Each benchmark declares it first, so it is ready before the HUD objects are built and is torn
// down after them.
struct SHudWorld
{
    SHudWorld()
    {
        g_ScreenW = 1024;
        g_ScreenH = 600;
        app = Application::GetInstance();
        // Clearing first removes states left by an earlier run, so the bench state starts on an
        // empty stack. The step of 50 set below matches the 50 passed to the Update calls.
        app->ClearStateStack();
        app->PushState(new CHudBenchState());
        app->m_frameStep = 50;
        CSprite::SetOutput(&output);
        // The file has to be in the in-memory table before LoadSprite asks for it by the same
        // name; the fonts below follow the same order.
        resources.files["interface.bsprite"] = HudBenchSprite();
        sprites.LoadSprite("interface.bsprite", "interface.tga", false);
        sprite = sprites.GetSprite("interface.bsprite");
        std::vector<int> widths(138, 9);
        widths[0] = 5;
        for (const char* font :
             {"menu_font_sm.bsprite", "menu_font_medium.bsprite", "menu_font_big.bsprite"}) {
            resources.files[font] = spritefile::Write(fontfile::FixedFont(widths, 16, 1));
            sprites.LoadSprite(font, "font.tga", true);
        }
        root = new vantry::scene::CEmptySceneNode(-1);
        for (const char* n : {"Dummy_hud", "sheald", "sheald_red", "sheald_blue", "mega_health",
                              "weapons", "grenade_button", "grenade_idle", "grenade_active",
                              "pause_active", "pause_idle", "playlist_idle", "playlist_active"}) {
            auto* node = new vantry::scene::CEmptySceneNode(-1);
            node->setName(n);
            root->addChild(node);
            // The parent holds its own reference after addChild, so the one from new is given up
            // here; dropping the root in the destructor then releases the whole tree.
            node->drop();
        }
    }
    ~SHudWorld()
    {
        root->drop();
        // The output is set for the sprite class as a whole and points at a member of this object,
        // so it is reset before that member is destroyed.
        CSprite::SetOutput(nullptr);
        app->ClearStateStack();
    }
    Application* app = nullptr;
    ovbench::CCountingSpriteOutput output;
    ovbench::CMemorySpriteResources resources;
    // Takes the address of resources, which is declared above it and is therefore built earlier
    // and destroyed later.
    CSpriteManager sprites{&resources};
    CSprite* sprite = nullptr;
    vantry::scene::ISceneNode* root = nullptr;
};

void BM_HudFrame(benchmark::State& state)
{
    SHudWorld world;
    CHud hud;
    hud.InitFromRoot(world.root, nullptr);
    CButtonHudSweep selector(1);
    selector.Init(&hud, hud.GetWeaponsSweepControlNode(), 0, 0);
    selector.SetRect(vantry::core::rect<short>(0, 0, 100, 40));
    for (int i = 0; i < 4; ++i)
        selector.AddFrame(world.sprite, 1, i);
    selector.SetCurrentSelection(0);
    int frame = 0;
    for (auto _ : state) {
        const float a = float(frame) * 0.05f;
        // Rotation and direction change in each frame, so the sway has new input every time. The
        // shield runs from 0 to 0.99 in steps of 0.01 and starts again after 100 frames.
        hud.SetHudRotation({float(frame) * 0.3f, 0, 0}, {std::cos(a), std::sin(a), 0.1f});
        hud.SetShieldPercent(float(frame % 100) * 0.01f);
        // One swipe lasts 20 frames: it begins at x 50, moves 8 units a frame up to 50 + 19 * 8 =
        // 202, and ends at x 200. From its eighth frame on, at x 106, it is outside the selector's
        // rectangle, which is 100 wide.
        if (frame % 20 == 0)
            selector.touchBegan({50, 20}, 1);
        selector.touchMoved({short(50 + (frame % 20) * 8), 20}, 1);
        if (frame % 20 == 19)
            selector.touchEnded({200, 20}, 1);
        selector.Update();
        hud.Update(50);
        hud.Render();
        ++frame;
    }
    benchmark::DoNotOptimize(hud.m_swayOffset);
}
BENCHMARK(BM_HudFrame);

void BM_OnFootInterfaceFrame(benchmark::State& state)
{
    SHudWorld world;
    CHudBenchLevel level;
    level.Icon = world.sprite;
    level.Hud.InitFromRoot(world.root, nullptr);
    CLevelInterfaceNormal foot(&level);
    foot.EnableControls(true);
    for (auto _ : state) {
        foot.Update(50);
        foot.Draw();
    }
    benchmark::DoNotOptimize(world.output.sum);
    // kAvgIterations divides the total by the iteration count: 1,100 draws over 100 iterations
    // would show as 11 per frame.
    state.counters["draws"] = benchmark::Counter(double(world.output.draws),
                                                 benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OnFootInterfaceFrame);

void BM_LayoutFrame(benchmark::State& state)
{
    SHudWorld world;
    ControlScheme4 layout;
    layout.SetEnabled(true);
    for (auto _ : state)
        layout.Draw(255);
    benchmark::DoNotOptimize(world.output.sum);
}
BENCHMARK(BM_LayoutFrame);

void BM_MessagesFrame(benchmark::State& state)
{
    SHudWorld world;
    ILevelMessageQueue queue;
    ILevelMessage message;
    int frame = 0;
    for (auto _ : state) {
        // With steps of 50, the queue gets an entry every 2,000 units of stepped time and the box
        // is started again every 10,000. Both happen on frame 0, so each has been given content
        // before its first draw.
        if (frame % 40 == 0)
            queue.AddMessage(frame % 5, 1000, 300, "menu_font_sm.bsprite");
        if (frame % 200 == 0)
            message.Init({1, 2, 3}, {2, 3, 2}, 500.0f);
        queue.Update(50);
        queue.Draw();
        message.Update(50);
        message.Draw();
        ++frame;
    }
    benchmark::DoNotOptimize(world.output.sum);
}
BENCHMARK(BM_MessagesFrame);

// The baseline: the frames the on-foot interface and its layout paint, painted directly.
void BM_SameFramesWithoutLogic(benchmark::State& state)
{
    SHudWorld world;
    // The eleven indices all lie below the 260 frames that HudBenchSprite writes, and they are
    // painted 50 units apart, from x 100 to x 600.
    static const int Frames[] = {165, 167, 100, 3, 4, 5, 21, 22, 23, 24, 119};
    for (auto _ : state) {
        int i = 0;
        for (int f : Frames)
            world.sprite->PaintFrame(f, 100 + 50 * i++, 300, 0, 0, 0, 255);
    }
    benchmark::DoNotOptimize(world.output.sum);
}
BENCHMARK(BM_SameFramesWithoutLogic);

} // namespace
