// String-table texts of any bytes (broken UTF-8, "%" conversions, very long texts) through the
// widgets that show them: the dialog box (wrapped, typed, voice names checked), the scroll and
// sweep selectors (texts formatted with a number), the multi-option, sprite, text and tab
// buttons, all updated and drawn with a font.
#include "fuzz/ControlsFuzz.h"
#include "fuzz/MenuFuzzFont.h"

#include "engine/io/CMemoryReadFile.h"
#include "game/app/Application.h"
#include "game/app/CStrings.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CButtonText.h"
#include "game/controls/CDialogTextBox.h"
#include "game/controls/TextFormat.h"
#include "game/menus/SpriteManager.h"
#include "game/states/vqGameState.h"
#include "tools/ova/lib/StringTableWriter.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class CCheckingOutput : public ISprite2DOutput
{
public:
    void set2DTexture(const CSprite::TexturePtr&, bool) override {}
    void draw2DRectangle(const vantry::core::rect<int>&, const vantry::core::rect<int>&,
                         const vantry::video::SColor* colors,
                         const vantry::core::rect<int>*) override
    {
        if (!colors)
            std::abort();
    }
};

class CNoResources : public ISpriteResources
{
public:
    bool Exists(const char*) override { return false; }
    vantry::io::IReadFile* Open(const char*) override { return nullptr; }
    CSprite::TexturePtr GetTexture(const char*) override { return CSprite::TexturePtr(); }
};

class CFuzzState : public vqGameState
{
public:
    void Update() override {}
    void Render() override {}
};

std::unique_ptr<CStrings> MakeTable(const std::vector<std::string>& texts)
{
    std::vector<ov::tools::SStringTableEntry> entries;
    for (size_t i = 0; i < texts.size(); ++i)
        entries.push_back({i % 3 ? "STR_T" + std::to_string(i) : texts[i].substr(0, 40), texts[i]});
    ov::tools::SStringTableFiles files;
    if (!ov::tools::writeStringTable(entries, files))
        return nullptr;
    auto open = [](std::vector<unsigned char>& b) {
        b.reserve(1);
        return vantry::io::createMemoryReadFile(b.data(), long(b.size()), "t", false);
    };
    vantry::io::IReadFile* t = open(files.texts);
    vantry::io::IReadFile* o = open(files.offsets);
    vantry::io::IReadFile* n = open(files.names);
    std::unique_ptr<CStrings> table(new CStrings());
    const bool ok = table->Load(t, o, n) == 0;
    t->drop();
    o->drop();
    n->drop();
    return ok ? std::move(table) : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CCheckingOutput output;
    static CNoResources resources;
    static Application* app = Application::GetInstance();
    CSprite::SetOutput(&output);
    CSpriteManager sprites(&resources);
    for (const char* name : {"menu_font_sm.bsprite", "menu_font_medium.bsprite"}) {
        SpriteEntry font;
        font.SetName(name);
        font.SetSprite(ovfuzz::MakeFuzzFont());
        sprites.AddSprite(font);
    }
    CFont* font = sprites.GetFont("menu_font_sm.bsprite");

    std::vector<std::string> texts(1);
    // A few texts of a few kilobytes say all there is to say, and keep runs fast.
    size = std::min<size_t>(size, 4096);
    for (size_t i = 0; i < size && texts.size() < 12; ++i) {
        if (data[i] == 0)
            texts.emplace_back();
        else
            texts.back().push_back(char(data[i]));
    }
    for (const std::string& t : texts)
        FormatWithOneInteger(t.c_str(), int(t.size()));
    std::unique_ptr<CStrings> table = MakeTable(texts);
    if (!table)
        return 0;
    CStrings* savedMain = app->m_mainStrings;
    CStrings* savedLevel = app->m_levelStrings;
    CStrings* savedCurrent = app->m_currentStrings;
    app->m_mainStrings = app->m_levelStrings = app->m_currentStrings = table.get();
    app->PushState(new CFuzzState());
    app->m_frameStep = 50;
    {
        std::vector<int> pages;
        for (size_t i = 0; i < texts.size(); ++i)
            pages.push_back(int(i));
        CDialogTextBox box(512, 100, nullptr, 0, 0);
        box.SetRect(vantry::core::rect<short>(200, 50, short(200 + size % 700), 150));
        box.m_skippable = size % 2;
        box.Init(pages, 25.0f, 100.0f, 0, 0);
        CButtonScroll scroll(500, 300, nullptr, 0, 0, 1);
        CButtonSweep sweep(500, 400, nullptr, 0, 0, 1);
        std::vector<int> ids;
        for (size_t i = 0; i < texts.size(); ++i) {
            const int number = texts[i].empty() ? -1 : int(texts[i][0]);
            scroll.AddFrame(nullptr, 0, 0, int(i), int(i), font, number);
            sweep.AddFrame(nullptr, 0, 0, int(i), int(i), font, number);
            ids.push_back(int(i));
        }
        scroll.SetCurrentSelection(0);
        sweep.SetCurrentSelection(0);
        CButtonMultiOption multi(300, 200, nullptr, 0, 0, int(ids.size()), ids.data(), 1,
                                 int(texts.size()) - 1, 17, 0, 0);
        CButtonSpr spr(300, 500, nullptr, 0, 0, 1 % int(texts.size()), 1, 17, 0, 0);
        CButtonText text(600, 500, texts.back().c_str(), true, 17);
        for (int frame = 0; frame < 40 && box.IsOpen(); ++frame) {
            box.m_pressAnimFinished = frame % 7 == 0;
            box.Update();
            box.Draw(255);
            scroll.CallSweepCallbackForce();
            scroll.Update();
            scroll.Draw(255);
            sweep.Update();
            sweep.Draw(255);
            multi.m_clicked = true;
            multi.Update();
            multi.Draw(255);
            spr.Draw(255);
            text.Draw(255);
        }
    }
    app->ClearStateStack();
    app->m_mainStrings = savedMain;
    app->m_levelStrings = savedLevel;
    app->m_currentStrings = savedCurrent;
    CSprite::SetOutput(nullptr);
    return 0;
}
