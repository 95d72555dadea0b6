// CButtonHud: a button drawn by the 3D HUD: its touch rectangle comes from the HUD
// (CHud::InitButton) and its state is mirrored into the HUD's nodes (pressed while a finger
// holds it, hidden while disabled). It draws nothing itself and saves nothing. An index of -1
// (a kind the HUD did not register) mirrors nothing.
#pragma once

#include "game/controls/CButton.h"

class CHud;

class CButtonHud : public CButton
{
public:
    CButtonHud(int x, int y, int soundKind);
    CButtonHud() : CButtonHud(0, 0, 1) {}

    // Stores the HUD and index, takes the rectangle and moves the position to its centre.
    void Init(CHud* hud, int index, const vantry::core::rect<short>& r);
    bool Save(vantry::io::IWriteFile*) override { return true; }
    bool Load(vantry::io::IReadFile*) override { return true; }
    void Update() override;
    void Draw(int) override {}
    void SetEnabled(bool on) override;

    int GetHudIndex() const { return m_hudIndex; }

private:
    CHud* m_hud = nullptr;
    int m_hudIndex = -1;
};
