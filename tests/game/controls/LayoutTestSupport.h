// Shared pieces of the layout drawing tests: a sprite of numbered frames that tells which frame
// was painted where, the layouts by number, and a level host that builds the eight layouts for
// one hand the way the level does.
#pragma once

#include "game/controls/CHud.h"
#include "game/controls/ControlSchemes.h"
#include "game/controls/ILevelInterfaceHost.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <cstdint>
#include <vector>

namespace controlstest {

// `count` frames, frame i an 8 x 8 module at texture x = 10 i, centred on its position: a
// recorded draw's source x / 10 is its frame number.
inline std::vector<uint8_t> NumberedLayoutFrames(int count)
{
    spritefile::Sprite s;
    for (int i = 0; i < count; ++i) {
        spritefile::Module m;
        m.x = int16_t(i * 10);
        m.width = 8;
        m.height = 8;
        s.modules.push_back(m);
        spritefile::FrameModule fm;
        fm.target = uint16_t(i);
        fm.x = -4;
        fm.y = -4;
        s.fmodules.push_back(fm);
        spritefile::Frame f;
        f.count = 1;
        f.first = uint16_t(i);
        s.frames.push_back(f);
    }
    return spritefile::Write(s);
}

// The layout class of a number (there is no layout 6; any other number gives layout 8).
inline CBaseControlScheme* MakeLayout(int which)
{
    switch (which) {
    case 0: return new ControlScheme();
    case 1: return new ControlScheme1();
    case 2: return new ControlScheme2();
    case 3: return new ControlScheme3();
    case 4: return new ControlScheme4();
    case 5: return new ControlScheme5();
    case 7: return new ControlScheme7();
    default: return new ControlScheme8();
    }
}

// Where a layout puts its controls for the right hand, as (frame, centre x, centre y) on the
// 1024 x 600 screen: the stick's base 2 under its knob 0, fire and move buttons 3, jump 78.
// The second fire button is off until its switch is on and the floating stick shows only under
// a thumb, so neither is listed; the drag-to-look layout draws nothing. A layout with a
// left-handed form mirrors every place across the screen's width for the left hand.
struct SLayoutControl
{
    int Frame, X, Y;
};
struct SLayoutPlaces
{
    int Layout;
    bool Mirrored;
    std::vector<SLayoutControl> Controls;
};
inline const std::vector<SLayoutPlaces>& LayoutPlaces()
{
    static const std::vector<SLayoutPlaces> places = {
        {0, false, {{2, 60, 250}, {0, 60, 250}, {3, 875, 447}}},
        {1, false, {{2, 116, 483}, {0, 116, 483}, {3, 875, 447}}},
        {2, true, {{2, 849, 493}, {0, 849, 493}, {2, 116, 483}, {0, 116, 483}, {78, 928, 501}}},
        {3, false, {{3, 875, 447}, {3, 450, 255}, {3, 30, 160}, {3, 450, 160}}},
        {4, true, {{2, 116, 483}, {0, 116, 483}, {3, 875, 447}, {78, 928, 501}}},
        {5, false, {{2, 116, 483}, {0, 116, 483}, {3, 875, 447}}},
        {7, true, {{3, 875, 447}, {78, 928, 501}}},
        {8, true, {}},
    };
    return places;
}
inline const SLayoutPlaces& LayoutPlacesOf(int layout)
{
    for (const SLayoutPlaces& p : LayoutPlaces())
        if (p.Layout == layout)
            return p;
    return LayoutPlaces().back();
}
// A control's centre x for one hand.
inline int LayoutControlX(const SLayoutPlaces& layout, const SLayoutControl& control, bool left)
{
    return left && layout.Mirrored ? 1024 - control.X : control.X;
}

// The level as the interfaces see it: the eight layouts in build order (0 to 5, 7, 8), all for
// one hand and off, and a HUD without its model (the HUD buttons have no place of their own).
class CLayoutsLevel : public ILevelInterfaceHost
{
public:
    explicit CLayoutsLevel(bool leftHanded)
    {
        for (int which : {0, 1, 2, 3, 4, 5, 7, 8}) {
            Schemes.push_back(MakeLayout(which));
            Schemes.back()->SetEnabled(false);
            Schemes.back()->SetLeftHanded(leftHanded);
        }
    }
    ~CLayoutsLevel() override
    {
        for (CBaseControlScheme* s : Schemes)
            delete s;
    }
    CLayoutsLevel(const CLayoutsLevel&) = delete;
    CLayoutsLevel& operator=(const CLayoutsLevel&) = delete;
    CBaseControlScheme* GetBuiltControlScheme(int order) override
    {
        return order >= 0 && order < int(Schemes.size()) ? Schemes[std::size_t(order)] : nullptr;
    }
    CHud* GetHud() override { return &Hud; }
    bool IsCurrentInterface(const ILevelInterface*) const override { return true; }
    bool HasPlayer() const override { return true; }
    std::vector<CBaseControlScheme*> Schemes;
    CHud Hud;
};

} // namespace controlstest
