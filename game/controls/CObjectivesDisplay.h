// CObjectivesDisplay: the objectives page of the in-game menu: a vertically scrolling panel with
// the level's achievements block, a header over the level's panel text, and a header over the
// level's objectives (the last of the level's list on top), each with its status icon and its
// texts. All texts are wrapped once, when the panel is built, into strings of their own size. It
// takes no touches; its owner scrolls it. Main thread only.
#pragma once

#include "game/controls/CButton.h"

#include <functional>
#include <string>
#include <vector>

class CObjectivesDisplay : public CButton
{
public:
    struct SObjective
    {
        int state = 0;
        std::vector<int> stringIds;  // of the level string table
    };
    // What the level gives the page.
    struct SLevelData
    {
        std::vector<SObjective> objectives;
        int panelTextId = -1;
        int achievementsHeight = 0;
        // Draws the achievements block at (x, y); returns its height.
        std::function<int(int x, int y)> drawAchievements;
    };

    CObjectivesDisplay(const vantry::core::rect<short>& r, const SLevelData& level);

    void SetScrollPosY(int y);
    void Update() override { CButton::Update(); }
    void Draw(int alpha) override;

    // The icon frame of an objective state.
    static int StatusFrame(int state);
    int GetMinScroll() const { return m_minScroll; }
    int GetScroll() const { return m_scroll; }
    // The wrapped panel text ("" for none) and, per objective in the level's order, its wrapped
    // texts: what Draw writes.
    const std::string& GetPanelText() const { return m_panelText; }
    const std::vector<std::vector<std::string>>& GetObjectiveTexts() const { return m_texts; }
    // Per drawn objective (in drawing order), the y of its first text; filled by Draw.
    const std::vector<int>& GetDrawnObjectiveYs() const { return m_drawnYs; }
    // Per drawn objective, its index in the level's list; filled by Draw.
    const std::vector<int>& GetDrawnObjectives() const { return m_drawn; }

private:
    SLevelData m_level;
    int m_scroll = 0;
    // Per objective, in the level's order: its wrapped texts and their heights.
    std::vector<std::vector<std::string>> m_texts;
    std::vector<std::vector<int>> m_heights;
    int m_minScroll = 0;
    std::string m_panelText;
    int m_panelTextHeight = 0;
    std::vector<int> m_drawnYs;
    std::vector<int> m_drawn;
};
