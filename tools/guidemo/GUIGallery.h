// The GUI gallery: one element of every kind the factory makes, created by type name in the
// built-in font and the default skin, laid out on a 1024 x 600 screen, and the pixels that
// must show what was drawn. Shared by tools/guidemo and the GL test of the GUI.
#pragma once

#include "engine/core/IDevice.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"

#include <cstdint>
#include <string>

namespace guidemo {

using namespace vantry;

const video::SColor ClearColour(200, 220, 240, 255);

struct SPlace
{
    const char* Type;
    core::rect<int> Rect;
    const wchar_t* Text;
    bool InWindow;
};

// Where each kind goes; kinds the factory cannot make are skipped.
const SPlace Places[] = {
    {"window", core::rect<int>(20, 20, 420, 300), L"Window caption", false},
    {"button", core::rect<int>(20, 40, 140, 70), L"Button", true},
    {"checkBox", core::rect<int>(160, 40, 300, 70), L"Check box", true},
    {"staticText", core::rect<int>(20, 90, 380, 150), L"Static text in the built-in font: "
                                                      L"\u00c9t\u00e9 \u00e0 la plage, 0123456789",
     true},
    {"scrollBar", core::rect<int>(20, 170, 380, 186), nullptr, true},
    {"image", core::rect<int>(20, 200, 120, 260), nullptr, true},
    {"inOutFader", core::rect<int>(450, 20, 650, 120), nullptr, false},
    {"modalScreen", core::rect<int>(0, 0, 0, 0), nullptr, false},
    {"comboBox", core::rect<int>(450, 140, 650, 170), nullptr, false},
    {"editBox", core::rect<int>(450, 190, 650, 220), L"Edit box", false},
    {"listBox", core::rect<int>(450, 240, 650, 400), nullptr, false},
    {"spinBox", core::rect<int>(700, 20, 850, 50), nullptr, false},
    {"tabControl", core::rect<int>(700, 70, 1000, 250), nullptr, false},
    {"tab", core::rect<int>(700, 270, 800, 300), nullptr, false},
    {"toolBar", core::rect<int>(0, 0, 0, 0), nullptr, false},
    {"contextMenu", core::rect<int>(700, 320, 850, 420), nullptr, false},
    {"menu", core::rect<int>(0, 0, 0, 0), nullptr, false},
    {"table", core::rect<int>(20, 320, 420, 560), nullptr, false},
    {"messageBox", core::rect<int>(0, 0, 0, 0), nullptr, false},
    {"fileOpenDialog", core::rect<int>(0, 0, 0, 0), nullptr, false},
    {"colorSelectDialog", core::rect<int>(0, 0, 0, 0), nullptr, false},
    {"meshViewer", core::rect<int>(850, 450, 1000, 580), nullptr, false},
};

// Builds the gallery; returns how many kinds were made.
inline int build(gui::IGUIEnvironment* env)
{
    int made = 0;
    gui::IGUIElement* window = nullptr;
    for (const SPlace& p : Places) {
        gui::IGUIElement* parent = p.InWindow && window ? window : nullptr;
        gui::IGUIElement* e = env->addGUIElement(p.Type, parent);
        if (!e)
            continue;
        ++made;
        if (std::string(p.Type) == "window")
            window = e;
        if (p.Rect.getWidth() > 0)
            e->setRelativePosition(p.Rect);
        if (p.Text)
            e->setText(p.Text);
        if (std::string(p.Type) == "checkBox")
            static_cast<gui::IGUICheckBox*>(e)->setChecked(true);
        if (std::string(p.Type) == "staticText") {
            auto* t = static_cast<gui::IGUIStaticText*>(e);
            t->setBackgroundColor(env->getSkin()->getColor(gui::EGDC_3D_FACE));
            t->setDrawBorder(true);
        }
        if (std::string(p.Type) == "spinBox") {
            auto* s = static_cast<gui::IGUISpinBox*>(e);
            s->setRange(0.f, 100.f);
            s->setDecimalPlaces(1);
            s->setValue(42.5f);
        }
        if (std::string(p.Type) == "scrollBar") {
            auto* s = static_cast<gui::IGUIScrollBar*>(e);
            s->setPos(30);
        }
    }
    return made;
}

// One frame: clear, the GUI in the 2D pass, present.
inline bool drawFrame(IDevice* device)
{
    video::IVideoDriver* driver = device->getVideoDriver();
    if (!device->run() || !driver->beginScene())
        return false;
    driver->setClearColor(ClearColour);
    driver->clearBuffers(1);
    driver->beginScene2D();
    device->getGUIEnvironment()->drawAll();
    driver->endScene2D();
    return driver->endScene(true);
}

struct SProbe
{
    const char* What;
    int X, Y;
    // The test the pixel must pass.
    enum EKind
    {
        Bluish,    // blue clearly above red: the metallic title bar
        Grey,      // red, green and blue close together and mid-bright: a button face
        Dark,      // all below 80: glyphs and the check mark
        Light,     // all above 200: the caption's white glyphs on the dark title bar
        Background // the clear colour
    } Kind;
};

const SProbe Probes[] = {
    {"title bar", 100, 30, SProbe::Bluish}, // the light end of the metallic gradient
    {"button face", 46, 66, SProbe::Grey},
    {"check mark", 0, 0, SProbe::Dark}, // placed at run time: the darkest pixel of the box
    {"glyph pixels", 0, 0, SProbe::Dark}, // placed at run time: inside the static text
    {"button caption", 0, 0, SProbe::Dark}, // placed at run time: inside the button
    {"caption glyphs", 0, 0, SProbe::Light}, // placed at run time: the window's caption text
    {"screen outside the GUI", 1010, 590, SProbe::Background},
};

inline bool passes(SProbe::EKind kind, const std::uint8_t* rgb)
{
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    switch (kind) {
    case SProbe::Bluish: return b > r + 40;
    case SProbe::Grey: return std::abs(r - g) < 12 && std::abs(g - b) < 12 && r > 100 && r < 240;
    case SProbe::Dark: return r < 80 && g < 80 && b < 80;
    case SProbe::Light: return r > 200 && g > 200 && b > 200;
    case SProbe::Background:
        return r == ClearColour.r && g == ClearColour.g && b == ClearColour.b;
    }
    return false;
}

// The darkest pixel in a screen rectangle of an RGB screenshot (top row first).
inline core::position2d<int> darkest(const intrusive_ptr<video::CImage>& shot,
                                     const core::rect<int>& r)
{
    core::position2d<int> best(r.UpperLeftCorner);
    int bestSum = 1000;
    for (int y = r.UpperLeftCorner.Y; y < r.LowerRightCorner.Y; ++y)
        for (int x = r.UpperLeftCorner.X; x < r.LowerRightCorner.X; ++x) {
            const std::uint8_t* p = shot->getData() + std::size_t(y) * shot->getPitch() + x * 3;
            if (p[0] + p[1] + p[2] < bestSum) {
                bestSum = p[0] + p[1] + p[2];
                best = core::position2d<int>(x, y);
            }
        }
    return best;
}

// The lightest pixel in a screen rectangle of an RGB screenshot (top row first).
inline core::position2d<int> lightest(const intrusive_ptr<video::CImage>& shot,
                                      const core::rect<int>& r)
{
    core::position2d<int> best(r.UpperLeftCorner);
    int bestSum = -1;
    for (int y = r.UpperLeftCorner.Y; y < r.LowerRightCorner.Y; ++y)
        for (int x = r.UpperLeftCorner.X; x < r.LowerRightCorner.X; ++x) {
            const std::uint8_t* p = shot->getData() + std::size_t(y) * shot->getPitch() + x * 3;
            if (p[0] + p[1] + p[2] > bestSum) {
                bestSum = p[0] + p[1] + p[2];
                best = core::position2d<int>(x, y);
            }
        }
    return best;
}

// Checks every probe on a screenshot; returns the names of those that fail.
inline std::string failedProbes(const intrusive_ptr<video::CImage>& shot)
{
    std::string failed;
    for (SProbe p : Probes) {
        if (std::string(p.What) == "check mark")
            p.X = darkest(shot, core::rect<int>(181, 67, 197, 83)).X,
            p.Y = darkest(shot, core::rect<int>(181, 67, 197, 83)).Y;
        if (std::string(p.What) == "button caption")
            p.X = darkest(shot, core::rect<int>(45, 65, 155, 85)).X,
            p.Y = darkest(shot, core::rect<int>(45, 65, 155, 85)).Y;
        if (std::string(p.What) == "caption glyphs")
            p.X = lightest(shot, core::rect<int>(24, 24, 90, 36)).X,
            p.Y = lightest(shot, core::rect<int>(24, 24, 90, 36)).Y;
        if (std::string(p.What) == "glyph pixels")
            p.X = darkest(shot, core::rect<int>(45, 111, 395, 130)).X,
            p.Y = darkest(shot, core::rect<int>(45, 111, 395, 130)).Y;
        const std::uint8_t* rgb = shot->getData() + std::size_t(p.Y) * shot->getPitch() + p.X * 3;
        if (!passes(p.Kind, rgb))
            failed += std::string(failed.empty() ? "" : ", ") + p.What;
    }
    return failed;
}

} // namespace guidemo
