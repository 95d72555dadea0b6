// GS_SelectSkin: the player's character as an animated 3D model over the menu, with two arrow
// buttons that step through the skins of the levels catalogue; leaving stores the choice in
// the multiplayer manager. Skin 6 is skipped in both directions until achievement 22 is done
// (except that the left arrow from the first skin goes straight to the last). Pushed by the
// main menu on "SelectSkin". Owns its preview object. Main thread only.
#pragma once

#include "game/states/GS_Menu.h"

#include <string>

class CComponentAnimated;
class CComponentMesh;
class CGameObject;

class GS_SelectSkin : public GS_NewBaseMenu
{
public:
    static constexpr int PREVIEW_ID = 1002;
    static constexpr int GATED_SKIN = 6;
    static constexpr int GATE_ACHIEVEMENT = 22;

    GS_SelectSkin();
    ~GS_SelectSkin() override;
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    virtual void RefreshSkin();

    // The skin an arrow leads to from `selected` among `count` skins (direction -1 left, +1
    // right); `gateOpen` is whether achievement 22 is done.
    static int StepSkin(int selected, int direction, int count, bool gateOpen);
    // The number of skins of the levels catalogue (0 without one).
    static int SkinCount();

    int m_selected = 0;
    // The texture file of the shown skin ("" when the list has no such entry).
    std::string m_shownTexture;
    CGameObject* m_preview = nullptr;

private:
    void CreatePreview();
    CComponentMesh* m_meshRecord = nullptr;
    CComponentAnimated* m_animationRecord = nullptr;
};
