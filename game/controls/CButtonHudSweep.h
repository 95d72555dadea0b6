// CButtonHudSweep: the HUD weapon selector, a strip of weapon pictures on the HUD's carousel
// that the player swipes sideways. A swipe wider than the strip moves the selection and calls
// the sweep callback with the new frame's value; a release mid-swipe snaps the strip back (or on
// to the next picture past a small threshold); a tap that did not move the strip calls the
// pressed-without-sweep callback (the on-foot interface reloads). Frames are added by the owner.
// With no frames, or no selection, it keeps its touch state and shows and changes nothing.
#pragma once

#include "game/controls/CButton.h"

#include <vector>

class CHud;
class CHudSweepControlNode;
class CSprite;

class CButtonHudSweep : public CButton
{
public:
    using SweepCallback = void (*)(CButtonHudSweep*, int value);
    using PressedCallback = void (*)(CButtonHudSweep*);

    explicit CButtonHudSweep(int soundKind);

    // Takes the rectangle from frame 13 of "hud3d.bsprite", scaled to the screen; without that
    // sprite a 100 x 40 rectangle around (x, y).
    void Init(CHud* hud, CHudSweepControlNode* node, int x, int y);
    // A value of -1 stands for the new frame's index.
    void AddFrame(CSprite* sprite, int frame, int value);
    void ClearFrames();
    int GetFramesCount() const { return int(m_frames.size()); }
    // The frames' values, in the carousel's order.
    const std::vector<int>& GetValues() const { return m_values; }
    // -1 for no selection; an index outside the values is reset to -1.
    int GetCurrentSelection();
    // The first index whose value matches (index 0 when none does).
    void SetCurrentSelection(int value);

    void touchBegan(const vantry::core::position2d<short>& pos, long id) override;
    void ResetTouch() override;
    bool Save(vantry::io::IWriteFile*) override { return true; }
    bool Load(vantry::io::IReadFile*) override { return true; }
    void Update() override;
    void Draw(int) override {}

    int GetCurrentIndex() const { return m_current; }
    int GetOffset() const { return m_offset; }
    int GetThreshold() const { return m_threshold; }

    SweepCallback m_sweepCallback = nullptr;
    PressedCallback m_pressedNoSweepCallback = nullptr;
    // The owner the callbacks act for (not owned); they check it is theirs.
    void* m_callbackOwner = nullptr;

private:
    void Step(int direction);
    void DrawToNode();

    CHud* m_hud = nullptr;
    CHudSweepControlNode* m_node = nullptr;
    std::vector<int> m_frames;
    std::vector<int> m_values;
    std::vector<CSprite*> m_sprites;
    int m_current = -1;
    int m_offset = 0;
    float m_snapSpeed = 0.3f;
    int m_threshold = 0;
    bool m_changed = false;
};
