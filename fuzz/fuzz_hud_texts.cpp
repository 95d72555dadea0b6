// String-table texts of any bytes (broken UTF-8, "%" conversions, very long texts) through the
// level's text channels and panels: the message queue (wrapped with a font, ten slots, the rest
// dropped), the message box, a tutorial step's typed dialog, the objectives page and the match
// table's friend request text (a peer name of the same bytes). All updated and drawn.
#include "fuzz/ControlsFuzz.h"
#include "fuzz/MenuFuzzFont.h"

#include "engine/io/CMemoryReadFile.h"
#include "game/app/Application.h"
#include "game/app/CStrings.h"
#include "game/controls/CObjectivesDisplay.h"
#include "game/controls/CLevelTutorialSteps.h"
#include "game/controls/CStatisticsMpDisplay.h"
#include "game/controls/ILevelMessage.h"
#include "game/controls/ILevelTutorialHost.h"
#include "game/menus/SpriteManager.h"
#include "game/states/vqGameState.h"
#include "tools/ova/lib/StringTableWriter.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class CHudFuzzOutput : public ISprite2DOutput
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

class CHudFuzzResources : public ISpriteResources
{
public:
    bool Exists(const char*) override { return false; }
    vantry::io::IReadFile* Open(const char*) override { return nullptr; }
    CSprite::TexturePtr GetTexture(const char*) override { return CSprite::TexturePtr(); }
};

class CHudFuzzState : public vqGameState
{
public:
    void Update() override {}
    void Render() override {}
};

class CHudFuzzLevel : public ILevelTutorialHost
{
public:
    CLevelInterfaceNormal* GetOnFootInterface() override { return nullptr; }
    CBaseControlScheme* GetCurrentScheme() override { return nullptr; }
    void StopTutorial() override {}
};

std::unique_ptr<CStrings> HudFuzzTable(const std::vector<std::string>& texts)
{
    std::vector<ov::tools::SStringTableEntry> entries;
    for (size_t i = 0; i < texts.size(); ++i)
        entries.push_back({i % 2 ? "STR_T" + std::to_string(i) : texts[i].substr(0, 40), texts[i]});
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
    static CHudFuzzOutput output;
    static CHudFuzzResources resources;
    static Application* app = Application::GetInstance();
    CSprite::SetOutput(&output);
    CSpriteManager sprites(&resources);
    for (const char* name : {"menu_font_sm.bsprite", "menu_font_medium.bsprite"}) {
        SpriteEntry font;
        font.SetName(name);
        font.SetSprite(ovfuzz::MakeFuzzFont());
        sprites.AddSprite(font);
    }

    std::vector<std::string> texts(1);
    size = std::min<size_t>(size, 4096);
    for (size_t i = 0; i < size && texts.size() < 14; ++i) {
        if (data[i] == 0)
            texts.emplace_back();
        else
            texts.back().push_back(char(data[i]));
    }
    std::unique_ptr<CStrings> table = HudFuzzTable(texts);
    if (!table)
        return 0;
    CStrings* savedMain = app->m_mainStrings;
    CStrings* savedLevel = app->m_levelStrings;
    CStrings* savedCurrent = app->m_currentStrings;
    app->m_mainStrings = app->m_levelStrings = app->m_currentStrings = table.get();
    app->PushState(new CHudFuzzState());
    app->m_frameStep = 50;
    {
        ILevelMessageQueue queue;
        for (size_t i = 0; i < texts.size(); ++i)
            queue.AddMessage(int(i), 100 + int(i % 3) * 50, 40 + int(texts[i].size() % 300),
                             i % 4 ? "menu_font_sm.bsprite" : "missing.bsprite");
        for (int f = 0; f < 16; ++f) {
            queue.Update(150);
            queue.Draw();
        }

        std::vector<int> pages, speakers;
        for (size_t i = 0; i < texts.size(); ++i) {
            pages.push_back(int(i));
            speakers.push_back(int(texts[i].size() % 11));
        }
        ILevelMessage message;
        message.Init(pages, speakers, 100.0f);
        for (int f = 0; f < 16; ++f) {
            message.Update(50);
            message.Draw();
        }

        CHudFuzzLevel level;
        CLevelTutorialShoot shoot(&level);
        shoot.InitDialog(pages.data(), int(pages.size()), false, 50, true);
        for (int f = 0; f < 16; ++f) {
            app->m_frameCounter = f;
            shoot.UpdateDialog(500.0f);
            shoot.Draw();
        }

        CObjectivesDisplay::SLevelData objectives;
        objectives.panelTextId = 0;
        for (size_t i = 1; i < texts.size(); ++i)
            objectives.objectives.push_back({int(i), {int(i), int(i) - 1}});
        CObjectivesDisplay page(vantry::core::rect<short>(0, 0, 600, 400), objectives);
        page.SetScrollPosY(page.GetMinScroll() / 2);
        page.Draw(255);

        for (const std::string& t : texts)
            CStatisticsMpDisplay::FriendRequestText(t.c_str(), texts.back());
    }
    app->ClearStateStack();
    app->m_mainStrings = savedMain;
    app->m_levelStrings = savedLevel;
    app->m_currentStrings = savedCurrent;
    CSprite::SetOutput(nullptr);
    return 0;
}
