// String-table texts of any bytes (broken UTF-8, "%" conversions, very long texts) through the
// widgets that show them: the dialog box (wrapped, typed, voice names checked), the scroll and
// sweep selectors (texts formatted with a number), the multi-option, sprite, text and tab
// buttons, all updated and drawn with a font.
#include "fuzz/ControlsFuzz.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/MenuFuzzFont.h"
#include "fuzz/TextTableFuzz.h"

#include "game/app/Application.h"
#include "game/app/CStrings.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CButtonText.h"
#include "game/controls/CDialogTextBox.h"
#include "game/controls/TextFormat.h"
#include "game/menus/SpriteManager.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Splits the input into texts, builds a string table from them and drives a set of text widgets
// for up to 40 frames. The table is put in place by a scope object before any widget exists, and
// the widgets then refer to their texts mostly by index. Font, sprites and widgets are made anew
// for each input, while the sprite output and the resources are static and outlive them.
OV_FUZZ_TARGET(fuzz_control_texts)
{
    static ovfuzz::CFuzzSpriteOutput output;
    static ovfuzz::CFuzzNoResources resources;
    Application::GetInstance();
    CSprite::SetOutput(&output);
    CSpriteManager sprites(&resources);
    ovfuzz::AddFuzzFonts(sprites, {"menu_font_sm.bsprite", "menu_font_medium.bsprite"});
    CFont* font = sprites.GetFont("menu_font_sm.bsprite");

    size = std::min<size_t>(size, ovfuzz::FUZZ_TEXT_BYTES);
    const std::vector<std::string> texts = ovfuzz::SplitFuzzTexts(data, size, 12);
    // Runs on each raw text before the table exists, so the formatter is exercised even when no
    // table comes out.
    for (const std::string& t : texts)
        FormatWithOneInteger(t.c_str(), int(t.size()));
    std::unique_ptr<CStrings> table = ovfuzz::FuzzStringTable(texts, 3);
    if (!table)
        return 0;
    {
        // Declared first in this block, so it is destroyed last, after the widgets.
        const ovfuzz::CFuzzStringsScope strings(table.get());
        std::vector<int> pages;
        for (size_t i = 0; i < texts.size(); ++i)
            pages.push_back(int(i));
        CDialogTextBox box(512, 100, nullptr, 0, 0);
        // The left edge is 200 and the right edge varies with the clipped size: 50 bytes give 250,
        // a box 50 wide, and a multiple of 700 gives zero width.
        box.SetRect(vantry::core::rect<short>(200, 50, short(200 + size % 700), 150));
        box.m_skippable = size % 2;
        box.Init(pages, 25.0f, 100.0f, 0, 0);
        CButtonScroll scroll(500, 300, nullptr, 0, 0, 1);
        CButtonSweep sweep(500, 400, nullptr, 0, 0, 1);
        std::vector<int> ids;
        for (size_t i = 0; i < texts.size(); ++i) {
            // The number follows the text's first byte, so "A" gives 65; an empty text gives -1.
            const int number = texts[i].empty() ? -1 : int(texts[i][0]);
            scroll.AddFrame(nullptr, 0, 0, int(i), int(i), font, number);
            sweep.AddFrame(nullptr, 0, 0, int(i), int(i), font, number);
            ids.push_back(int(i));
        }
        scroll.SetCurrentSelection(0);
        sweep.SetCurrentSelection(0);
        CButtonMultiOption multi(300, 200, nullptr, 0, 0, int(ids.size()), ids.data(), 1,
                                 int(texts.size()) - 1, 17, 0, 0);
        // The remainder keeps the index in range: 0 with a single text, otherwise 1.
        CButtonSpr spr(300, 500, nullptr, 0, 0, 1 % int(texts.size()), 1, 17, 0, 0);
        CButtonText text(600, 500, texts.back().c_str(), true, 17);
        for (int frame = 0; frame < 40 && box.IsOpen(); ++frame) {
            // True on frames 0, 7, 14, 21, 28 and 35.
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
    CSprite::SetOutput(nullptr);
    return 0;
}
