// String-table texts of any bytes (broken UTF-8, "%" conversions, very long texts) through the
// level's text channels and panels: the message queue (wrapped with a font, ten slots, the rest
// dropped), the message box, a tutorial step's typed dialog, the objectives page and the match
// table's friend request text (a peer name of the same bytes). All updated and drawn.
#include "fuzz/ControlsFuzz.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/MenuFuzzFont.h"
#include "fuzz/TextTableFuzz.h"

#include "game/app/Application.h"
#include "game/app/CStrings.h"
#include "game/controls/CObjectivesDisplay.h"
#include "game/controls/CLevelTutorialSteps.h"
#include "game/controls/CStatisticsMpDisplay.h"
#include "game/controls/ILevelMessage.h"
#include "game/controls/ILevelTutorialHost.h"
#include "game/menus/SpriteManager.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in as the tutorial step's host: both getters return null, so the step runs with no
// interface and no control scheme to reach.
class CHudFuzzLevel : public ILevelTutorialHost
{
public:
    CLevelInterfaceNormal* GetOnFootInterface() override { return nullptr; }
    CBaseControlScheme* GetCurrentScheme() override { return nullptr; }
    void StopTutorial() override {}
};

} // namespace

OV_FUZZ_TARGET(fuzz_hud_texts)
{
    // These outlive each input. CSprite keeps the address of output, so it stays valid even when
    // the run returns early on a null table, before the reset at the end.
    static ovfuzz::CFuzzSpriteOutput output;
    static ovfuzz::CFuzzNoResources resources;
    static Application* app = Application::GetInstance();
    CSprite::SetOutput(&output);
    CSpriteManager sprites(&resources);
    ovfuzz::AddFuzzFonts(sprites, {"menu_font_sm.bsprite", "menu_font_medium.bsprite"});

    size = std::min<size_t>(size, ovfuzz::FUZZ_TEXT_BYTES);
    const std::vector<std::string> texts = ovfuzz::SplitFuzzTexts(data, size, 14);
    std::unique_ptr<CStrings> table = ovfuzz::FuzzStringTable(texts, 2);
    if (!table)
        return 0;
    {
        // Declared first in the block, so it is destroyed after the queue, the message, the
        // tutorial step and the page, which name their texts by id.
        const ovfuzz::CFuzzStringsScope strings(table.get());
        ILevelMessageQueue queue;
        // The index is the string id. The other numbers vary with the text: 100, 150 or 200 by
        // index, and 40 to 339 by length. Texts 0, 4, 8 and so on name a font that was not added
        // above.
        for (size_t i = 0; i < texts.size(); ++i)
            queue.AddMessage(int(i), 100 + int(i % 3) * 50, 40 + int(texts[i].size() % 300),
                             i % 4 ? "menu_font_sm.bsprite" : "missing.bsprite");
        for (int f = 0; f < 16; ++f) {
            queue.Update(150);
            queue.Draw();
        }

        // Every text becomes a page, and its length picks a speaker from 0 to 10: a text of 25
        // bytes gives 3.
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
            // No main loop runs here, so the frame counter is moved by hand.
            app->m_frameCounter = f;
            shoot.UpdateDialog(500.0f);
            shoot.Draw();
        }

        CObjectivesDisplay::SLevelData objectives;
        objectives.panelTextId = 0;
        // Text 0 is the panel text, so objectives start at 1. Each also names the text before it,
        // and a single text leaves the list empty.
        for (size_t i = 1; i < texts.size(); ++i)
            objectives.objectives.push_back({int(i), {int(i), int(i) - 1}});
        CObjectivesDisplay page(vantry::core::rect<short>(0, 0, 600, 400), objectives);
        page.SetScrollPosY(page.GetMinScroll() / 2);
        page.Draw(255);

        // texts.back() is evaluated only inside the loop, so an empty list never reaches it.
        for (const std::string& t : texts)
            CStatisticsMpDisplay::FriendRequestText(t.c_str(), texts.back());
    }
    CSprite::SetOutput(nullptr);
    return 0;
}
