// The menus per frame: update and draw of a screen of 40 buttons with labels through the menu
// manager, against painting the same 40 frames and labels directly with the sprite and the
// font; and glyphs drawn per second by the font. Drawing goes to an output that only counts,
// so the numbers are the menus' own work.
#include "engine/core/InitSteps.h"
#include "bench/SpriteBench.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/ITexture.h"
#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/app/Platform.h"
#include "game/menus/Font.h"
#include "game/menus/MenuButton.h"
#include "game/menus/MenuManager.h"
#include "game/menus/SpriteManager.h"
#include "game/render/CQuadsBufferSceneNode.h"
#include "tests/support/PlainTexture.h"
#include "tools/fontfile/lib/FontFileWriter.h"
#include "tools/menufile/lib/MenuFileWriter.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

namespace {

// Times one synthetic menu screen three ways: run by the menu manager, painted by hand, and as
// text alone. Each benchmark builds its own SMenus, which writes a sprite, a font and a menu file
// in memory, loads them and points the global sprite output and string table at its own members.
// Draws then reach the counting output, whose running totals the benchmarks turn into counters.
// The quad variant is measured by the vertices in its batch instead.
class CStrings : public IMenuStrings
{
public:
    int GetStringIdFromName(const char*) override { return 0; }
    // Any id gives this text, which must stay equal to the literal in BM_Direct40Buttons or the
    // two benchmarks would draw different labels.
    const char* GetString(int) override { return "BUTTON 00"; }
};

// A sprite with 40 hyper-frame places on a 5 x 8 grid, a cell frame and a face frame.
std::vector<uint8_t> GridSprite()
{
    spritefile::Sprite s;
    spritefile::Module m;
    m.width = 120;
    m.height = 40;
    s.modules.push_back(m);
    spritefile::FrameModule cell;
    // Entries 0 to 2 belong to the cell frame and entry 3 to the face; the places are appended
    // from entry 4, so the first and count values below depend on this order.
    s.fmodules = {cell, cell, cell, cell};
    for (int i = 0; i < 40; ++i) {
        spritefile::FrameModule f;
        f.flags = 0x10;
        f.target = 0;
        // Place 7, for example, is column 2 of row 1: x = 20 + 2 * 200 = 420 and y = 20 + 1 * 70 =
        // 90.
        f.x = int16_t(20 + (i % 5) * 200);
        f.y = int16_t(20 + (i / 5) * 70);
        s.fmodules.push_back(f);
    }
    spritefile::Frame cellFrame;
    cellFrame.count = 3;
    spritefile::Frame face;
    face.first = 3;
    face.count = 1;
    spritefile::Frame places;
    places.first = 4;
    places.count = 40;
    s.frames = {cellFrame, face, places};
    spritefile::AnimFrame a;
    // Index into s.frames, where 1 is the face.
    a.frame = 1;
    a.duration = 4;
    s.aframes = {a};
    spritefile::Anim n;
    n.count = 1;
    s.anims = {n};
    s.images = 3;
    return spritefile::Write(s);
}

struct SMenus
{
    SMenus()
    {
        // The grid has to fit: the last place starts at (820, 510), so a 120 x 40 face there ends
        // at (940, 550).
        g_ScreenW = 1024;
        g_ScreenH = 600;
        m_scaleFactor = 1.0f;
        Platform::s_isOpenGLES2 = false;
        CSprite::SetOutput(&output);
        SetMenuStrings(&strings);
        resources.files["menu_elements2.bsprite"] = GridSprite();
        std::vector<int> widths(138, 9);
        widths[0] = 5;
        resources.files["menu_font_big.bsprite"] =
            spritefile::Write(fontfile::FixedFont(widths, 16, 1));
        sprites.reset(new CSpriteManager(&resources));
        sprites->LoadSprite("menu_font_big.bsprite", "f.tga", true);
        menus.reset(new CMenuManager());
        menufile::MenuFile f;
        menufile::Screen screen;
        screen.id = 10;
        screen.startScreen = true;
        f.Add(screen);
        for (int i = 0; i < 40; ++i) {
            menufile::Button b;
            b.id = 100 + i;
            b.parentId = 10;
            // Frame 2 is the list of places in GridSprite, and i picks the place within it, so the
            // buttons fill the grid row by row.
            b.layoutFrame = 2;
            b.layoutFrameModule = i;
            b.text = "STR";
            // GridSprite writes a single animation, so 0 is the only valid index for every slot.
            for (int& a : b.animations)
                a = 0;
            f.Add(b);
        }
        records = f.Bytes(-1, true, false);
        CMemoryStream stream(records.data(), unsigned(records.size()), false);
        menus->LoadInit();
        // Load is called again until it reports that it is done; OnEnter comes only after that.
        while (!menus->Load(&stream)) {
        }
        menus->OnEnter();
    }
    ~SMenus()
    {
        // The menus go before the sprites, and both go while the global string table and output
        // are still set. The globals are cleared last, before the members they point to are
        // destroyed.
        menus.reset();
        sprites.reset();
        SetMenuStrings(nullptr);
        CSprite::SetOutput(nullptr);
    }
    ovbench::CCountingSpriteOutput output;
    ovbench::CMemorySpriteResources resources;
    CStrings strings;
    std::unique_ptr<CSpriteManager> sprites;
    std::unique_ptr<CMenuManager> menus;
    std::vector<uint8_t> records;
};

void BM_MenuScreenOf40Buttons(benchmark::State& state)
{
    SMenus m;
    for (auto _ : state) {
        m.menus->Update(33);
        m.menus->Render();
    }
    benchmark::DoNotOptimize(m.output.sum);
    // The total is divided by the iterations, so it reads as draws per frame.
    state.counters["draws/frame"] =
        benchmark::Counter(double(m.output.draws) / double(state.iterations()));
}
BENCHMARK(BM_MenuScreenOf40Buttons);

// The same frames painted directly: each face at its place and each label centred in it.
void BM_Direct40Buttons(benchmark::State& state)
{
    SMenus m;
    CSprite* sprite = m.sprites->GetSprite("menu_elements2.bsprite");
    CFont* font = m.sprites->GetFont("menu_font_big.bsprite");
    for (auto _ : state) {
        for (int i = 0; i < 40; ++i) {
            // Same formula as the places in GridSprite; the label's + 60 and + 20 are half of the
            // 120 x 40 face.
            const int x = 20 + (i % 5) * 200, y = 20 + (i / 5) * 70;
            sprite->PaintAFrame(0, 0, x, y, 0, 0, 0, 255);
            font->DrawString("BUTTON 00", x + 60, y + 20, 0x11, 255, 0, 0x10000, nullptr);
        }
    }
    benchmark::DoNotOptimize(m.output.sum);
    state.counters["draws/frame"] =
        benchmark::Counter(double(m.output.draws) / double(state.iterations()));
}
BENCHMARK(BM_Direct40Buttons);

void BM_GlyphsDrawn(benchmark::State& state)
{
    SMenus m;
    CFont* font = m.sprites->GetFont("menu_font_big.bsprite");
    const char* text = "The quick brown fox jumps over the lazy dog, 0123456789 times.";
    long glyphs = 0;
    for (auto _ : state) {
        // The output's count keeps growing, so the difference gives this call's draws, each taken
        // as one glyph.
        const long before = m.output.draws;
        font->DrawString(text, 10, 10, 0);
        glyphs += m.output.draws - before;
    }
    state.counters["glyphs/s"] = benchmark::Counter(double(glyphs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlyphsDrawn);

// The same text laid out as quads of a textured-quads batch (3D and HUD text), against the
// screen painter above: the batch is cleared and filled each iteration.
void BM_GlyphsAsQuads(benchmark::State& state)
{
    SMenus m;
    vantry::init();
    vantry::intrusive_ptr<vantry::video::CNullDriver> driver(
        new vantry::video::CNullDriver(static_cast<vantry::IDevice*>(nullptr)), false);
    vantry::scene::CSceneManager* scene =
        new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr);
    // The previous scene manager is put back before the drop below, so the global never points to
    // a released scene.
    vantry::scene::CSceneManager* saved = g_sceneManager;
    g_sceneManager = scene;
    CQuadsBufferSceneNode* node = new CQuadsBufferSceneNode(scene->getRootSceneNode(), 128, true);
    CFont* font = m.sprites->GetFont("menu_font_big.bsprite");
    const char* text = "The quick brown fox jumps over the lazy dog, 0123456789 times.";
    long glyphs = 0;
    for (auto _ : state) {
        // The count below reads the whole batch, so quads left from the last iteration would be
        // counted again.
        node->removeAllQuads();
        font->AddTextToQuadsBuffer(node, text, 10, 10, 0, 255, 0, 0x10000, nullptr);
        // Four vertices make one quad, one per glyph: 200 vertices count as 50 glyphs.
        glyphs += long(node->getNumVertices() / 4);
    }
    state.counters["glyphs/s"] = benchmark::Counter(double(glyphs), benchmark::Counter::kIsRate);
    g_sceneManager = saved;
    scene->drop();
}
BENCHMARK(BM_GlyphsAsQuads);

} // namespace
