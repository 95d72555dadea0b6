// The GUI gallery: one element of every kind the factory makes, created by type name in the
// built-in font and the default skin, laid out on a 1024 x 600 screen, and the pixels that
// must show what was drawn. Shared by tools/guidemo and the GL test of the GUI.
#pragma once

#include "engine/core/IDevice.h"
#include "engine/core/SEvent.h"
#include "engine/core/os.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/GeometryCreator.h"
#include "engine/scene/SAnimatedMesh.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IBuffer.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// Where each kind goes; kinds the factory cannot make are skipped. The dialogs come from the
// factory on modal screens of their own; they are placed where they cover least.
const SPlace Places[] = {
    {"window", core::rect<int>(20, 20, 420, 245), L"Window caption", false},
    {"button", core::rect<int>(20, 40, 140, 70), L"Button", true},
    {"checkBox", core::rect<int>(160, 40, 300, 70), L"Check box", true},
    {"staticText", core::rect<int>(20, 90, 380, 150), L"Static text in the built-in font: "
                                                      L"\u00c9t\u00e9 \u00e0 la plage, 0123456789",
     true},
    {"scrollBar", core::rect<int>(20, 170, 380, 186), nullptr, true},
    {"image", core::rect<int>(20, 195, 120, 220), nullptr, true},
    {"inOutFader", core::rect<int>(440, 244, 640, 248), nullptr, false},
    {"modalScreen", core::rect<int>(0, 0, 0, 0), nullptr, false},
    {"comboBox", core::rect<int>(440, 30, 640, 60), nullptr, false},
    {"editBox", core::rect<int>(440, 70, 640, 100), L"Edit box", false},
    {"listBox", core::rect<int>(440, 150, 640, 240), nullptr, false},
    {"spinBox", core::rect<int>(440, 110, 590, 140), nullptr, false},
    {"tabControl", core::rect<int>(800, 330, 1015, 460), nullptr, false},
    {"tab", core::rect<int>(880, 470, 1010, 500), nullptr, false},
    {"toolBar", core::rect<int>(0, 0, 0, 0), nullptr, false},
    {"contextMenu", core::rect<int>(800, 470, 870, 560), nullptr, false},
    {"menu", core::rect<int>(0, 0, 0, 0), nullptr, false},
    {"table", core::rect<int>(20, 360, 420, 590), nullptr, false},
    {"messageBox", core::rect<int>(0, 0, 0, 0), nullptr, false}, // moved to the left below
    {"fileOpenDialog", core::rect<int>(440, 350, 790, 600), L"Open a file", false},
    {"colorSelectDialog", core::rect<int>(665, 20, 1015, 320), L"Colour", false},
    {"meshViewer", core::rect<int>(880, 510, 1010, 590), nullptr, false},
};

// Ids of the elements whose state a GUI file does not keep (see applyRuntimeState).
const s32 ListBoxId = 301;
const s32 TableId = 302;
const s32 MeshViewerId = 303;

// The cube's colour and the light its faces are shaded by (baked into the vertex colours, so
// that the unlit built-in material shows three faces in three shades).
const video::SColor CubeColour(230, 140, 40, 255);

// The cube colour times an ambient part plus a diffuse part of the normal against a light from
// above, front and right.
inline video::SColor litCubeColour(const core::vector3df& normal)
{
    core::vector3df light(0.4f, 1.f, -0.7f);
    light.normalize();
    const f32 diffuse = normal.X * light.X + normal.Y * light.Y + normal.Z * light.Z;
    const f32 lit = 0.35f + 0.65f * std::max(0.f, diffuse);
    return video::SColor(u8(CubeColour.r * lit), u8(CubeColour.g * lit), u8(CubeColour.b * lit),
                         255);
}

// Writes each vertex's lit colour from its normal.
inline void shadeByNormals(scene::CMeshBuffer& buffer)
{
    video::CVertexStreams& s = *buffer.getVertexStreams();
    const video::SVertexStream* normal = s.getStream(video::EVA_NORMAL);
    const video::SVertexStream* colour = s.getStream(video::EVA_COLOR0);
    if (normal == s.getStreamsEnd() || colour == s.getStreamsEnd() || !colour->Buffer ||
        normal->Buffer != colour->Buffer)
        return; // the generators interleave every attribute in one buffer
    video::SMapBufferWrite map(colour->Buffer, video::EBMA_WRITE);
    u8* base = static_cast<u8*>(map.Pointer);
    if (!base)
        return;
    for (u32 v = 0; v < s.getVertexCount(); ++v) {
        core::vector3df n;
        std::memcpy(&n.X, base + normal->Offset + u32(normal->Stride) * v, 12);
        const video::SColor c = litCubeColour(n);
        const u8 rgba[4] = {c.r, c.g, c.b, c.a};
        std::memcpy(base + colour->Offset + u32(colour->Stride) * v, rgba, 4);
    }
}

// A geometry-creator cube, shaded, with the built-in vertex-colour material (none when the
// driver has no built-in effects loaded, as on the test drivers).
inline void showCube(gui::IGUIMeshViewer* viewer, video::IVideoDriver* driver)
{
    const u32 mask = video::EVAM_POSITION | video::EVAM_NORMAL | video::EVAM_COLOR0;
    intrusive_ptr<scene::CMesh> cube = scene::createCubeMesh(mask, driver, 1.f);
    if (!cube)
        return;
    for (u32 i = 0; i < cube->getMeshBufferCount(); ++i)
        if (intrusive_ptr<scene::CMeshBuffer> b = cube->getMeshBuffer(i))
            shadeByNormals(*b);
    intrusive_ptr<scene::SAnimatedMesh> mesh = adopt(new scene::SAnimatedMesh());
    mesh->addMesh(cube);
    mesh->recalculateBoundingBox();
    viewer->setMesh(mesh);
    if (video::CMaterialRendererManager* r = driver->getMaterialRendererManager())
        viewer->setMaterial(r->createMaterialInstance(video::EMT_UNLIT_NON_TEXTURED));
}

// Three columns, sorted by the first on a header click; the last text is cut with "...".
inline void fillTable(gui::IGUITable* table)
{
    table->setID(TableId);
    table->addColumn(L"Name");
    table->addColumn(L"Kind");
    table->addColumn(L"Size");
    table->setColumnOrdering(0, gui::EGCO_FLIP_ASCENDING_DESCENDING);
    table->setColumnWidth(0, 110);
    table->setColumnWidth(1, 120);
    table->setColumnWidth(2, 70);
    const wchar_t* rows[][3] = {{L"level01.lvc", L"level", L"12 KB"},
                                {L"menus.lvc", L"menus", L"3 KB"},
                                {L"strings.ova", L"texts", L"40 KB"},
                                {L"gui.xml", L"GUI file with a long description", L"2 KB"}};
    for (u32 r = 0; r < 4; ++r) {
        table->addRow(r);
        for (u32 c = 0; c < 3; ++c)
            table->setCellText(r, c, rows[r][c]);
    }
}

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
        if (std::string(p.Type) == "tabControl") {
            auto* t = static_cast<gui::IGUITabControl*>(e);
            t->addTab(L"First tab");
            env->addStaticText(L"Second page", core::rect<int>(10, 10, 200, 30), false, false,
                               t->addTab(L"Second"));
            t->setActiveTab(1);
        }
        if (std::string(p.Type) == "contextMenu" || std::string(p.Type) == "menu") {
            auto* m = static_cast<gui::IGUIContextMenu*>(e);
            m->addItem(L"Open", 1);
            m->addItem(L"Save", 2, true, false, true);
            m->addSeparator();
            m->addItem(L"Disabled", 3, false);
        }
        if (std::string(p.Type) == "scrollBar") {
            auto* s = static_cast<gui::IGUIScrollBar*>(e);
            s->setPos(30);
        }
        if (std::string(p.Type) == "messageBox") {
            // The box centres itself in height whenever it lays out (loading too): only its
            // horizontal place is the gallery's.
            core::rect<int> r = e->getRelativePosition();
            r += core::position2d<int>(20 - r.UpperLeftCorner.X, 0);
            e->setRelativePosition(r);
        }
        if (std::string(p.Type) == "listBox") {
            auto* l = static_cast<gui::IGUIListBox*>(e);
            e->setID(ListBoxId);
            for (const wchar_t* item : {L"First item", L"Second item", L"Third item"})
                l->addItem(item);
        }
        if (std::string(p.Type) == "table")
            fillTable(static_cast<gui::IGUITable*>(e));
        if (std::string(p.Type) == "meshViewer")
            e->setID(MeshViewerId);
    }
    return made;
}

// What a GUI file does not keep: the list box's and the table's selected rows, the table's
// active column (the one with the sorting arrow) and the mesh viewer's cube. Applied after
// building and again after loading the gallery's file, so that both draw the same picture.
inline void applyRuntimeState(gui::IGUIEnvironment* env)
{
    if (gui::IGUIElement* e = env->getElementById(MeshViewerId))
        showCube(static_cast<gui::IGUIMeshViewer*>(e), env->getVideoDriver());
    if (gui::IGUIElement* e = env->getElementById(ListBoxId))
        static_cast<gui::IGUIListBox*>(e)->setSelected(1);
    if (gui::IGUIElement* e = env->getElementById(TableId)) {
        static_cast<gui::IGUITable*>(e)->setActiveColumn(0);
        // A click on the second row, as a user selects it.
        const core::rect<int>& r = e->getAbsolutePosition();
        const s32 rowHeight = 14;
        const s32 y = r.UpperLeftCorner.Y + 1 + rowHeight + rowHeight + rowHeight / 2;
        SEvent click;
        click.EventType = EET_MOUSE_INPUT_EVENT;
        click.MouseInput.X = r.UpperLeftCorner.X + 20;
        click.MouseInput.Y = y;
        click.MouseInput.Wheel = 0.f;
        click.MouseInput.Event = EMIE_LMOUSE_PRESSED_DOWN;
        e->onEvent(click);
        click.MouseInput.Event = EMIE_LMOUSE_LEFT_UP;
        e->onEvent(click);
    }
}

// The engine time the gallery is drawn at, held still: modal screens flash their dialogs for
// 300 ms after a focus change, in 70 ms steps, so a picture drawn by the running clock depends
// on how fast the machine is. At this time the flash is in its dark step.
const u32 HeldTime = 1400;

inline void holdTime()
{
    os::Timer::stopTimer();
    os::Timer::setTime(HeldTime);
}

// One frame: clear colour and depth (the mesh viewer's cube is depth-tested), the GUI in the
// 2D pass, present.
inline bool drawFrame(IDevice* device)
{
    video::IVideoDriver* driver = device->getVideoDriver();
    if (!device->run() || !driver->beginScene())
        return false;
    driver->setClearColor(ClearColour);
    driver->clearBuffers(1 | 2);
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
        Red,       // the top of the colour ring
        Background, // the clear colour
        CubeTop,    // the mesh viewer's cube, each face in its own shade (see litCubeColour)
        CubeLeft,
        CubeRight
    } Kind;
};

const SProbe Probes[] = {
    {"title bar", 100, 30, SProbe::Bluish}, // the light end of the metallic gradient
    {"button face", 46, 66, SProbe::Grey},
    {"check mark", 0, 0, SProbe::Dark}, // placed at run time: the darkest pixel of the box
    {"glyph pixels", 0, 0, SProbe::Dark}, // placed at run time: inside the static text
    {"button caption", 0, 0, SProbe::Dark}, // placed at run time: inside the button
    {"caption glyphs", 0, 0, SProbe::Light}, // placed at run time: the window's caption text
    {"list highlight", 0, 0, SProbe::Bluish},  // placed at run time: the selected row
    {"table highlight", 0, 0, SProbe::Bluish}, // placed at run time: the selected row
    {"colour ring", 0, 0, SProbe::Red},        // placed at run time: above the ring's centre
    {"screen outside the GUI", 1020, 596, SProbe::Background},
    // The viewer's camera looks down at the cube from the side of its +x and -z faces: the
    // top, +x on the left and -z on the right.
    {"cube top", 945, 532, SProbe::CubeTop},
    {"cube left face", 928, 560, SProbe::CubeLeft},
    {"cube right face", 960, 560, SProbe::CubeRight},
    {"mesh viewer around the cube", 890, 520, SProbe::Background},
};

inline bool closeTo(const video::SColor& want, const std::uint8_t* rgb)
{
    return std::abs(want.r - rgb[0]) <= 8 && std::abs(want.g - rgb[1]) <= 8 &&
           std::abs(want.b - rgb[2]) <= 8;
}

inline bool passes(SProbe::EKind kind, const std::uint8_t* rgb)
{
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    switch (kind) {
    case SProbe::Bluish: return b > r + 40;
    case SProbe::Grey: return std::abs(r - g) < 12 && std::abs(g - b) < 12 && r > 100 && r < 240;
    case SProbe::Dark: return r < 80 && g < 80 && b < 80;
    case SProbe::Light: return r > 200 && g > 200 && b > 200;
    case SProbe::Red: return r > 200 && g < 60 && b < 60;
    case SProbe::Background:
        return r == ClearColour.r && g == ClearColour.g && b == ClearColour.b;
    case SProbe::CubeTop: return closeTo(litCubeColour(core::vector3df(0, 1, 0)), rgb);
    case SProbe::CubeLeft: return closeTo(litCubeColour(core::vector3df(1, 0, 0)), rgb);
    case SProbe::CubeRight: return closeTo(litCubeColour(core::vector3df(0, 0, -1)), rgb);
    }
    return false;
}

// The first pixel in a screen rectangle of an RGB screenshot (top row first) whose score is
// highest.
template <class Score>
inline core::position2d<int> highest(const intrusive_ptr<video::CImage>& shot,
                                     const core::rect<int>& r, Score score)
{
    core::position2d<int> best(r.UpperLeftCorner);
    bool found = false;
    int bestScore = 0;
    for (int y = r.UpperLeftCorner.Y; y < r.LowerRightCorner.Y; ++y)
        for (int x = r.UpperLeftCorner.X; x < r.LowerRightCorner.X; ++x) {
            const std::uint8_t* p = shot->getData() + std::size_t(y) * shot->getPitch() + x * 3;
            const int value = score(p);
            if (!found || value > bestScore) {
                found = true;
                bestScore = value;
                best = core::position2d<int>(x, y);
            }
        }
    return best;
}

inline core::position2d<int> darkest(const intrusive_ptr<video::CImage>& shot,
                                     const core::rect<int>& r)
{
    return highest(shot, r, [](const std::uint8_t* p) { return -(p[0] + p[1] + p[2]); });
}

inline core::position2d<int> lightest(const intrusive_ptr<video::CImage>& shot,
                                      const core::rect<int>& r)
{
    return highest(shot, r, [](const std::uint8_t* p) { return p[0] + p[1] + p[2]; });
}

// The pixel whose blue stands out most over its red.
inline core::position2d<int> bluest(const intrusive_ptr<video::CImage>& shot,
                                    const core::rect<int>& r)
{
    return highest(shot, r, [](const std::uint8_t* p) { return p[2] - p[0]; });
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
        // The selected rows lie under the list's and the table's first rows; the ring's top
        // 45 pixels above the centre of the ring image (the colour dialog at (665, 20)).
        if (std::string(p.What) == "list highlight")
            p.X = bluest(shot, core::rect<int>(445, 165, 600, 185)).X,
            p.Y = bluest(shot, core::rect<int>(445, 165, 600, 185)).Y;
        if (std::string(p.What) == "table highlight")
            p.X = bluest(shot, core::rect<int>(25, 392, 400, 402)).X,
            p.Y = bluest(shot, core::rect<int>(25, 392, 400, 402)).Y;
        if (std::string(p.What) == "colour ring")
            p.X = 665 + 20 + 64, p.Y = 20 + 20 + 19;
        const std::uint8_t* rgb = shot->getData() + std::size_t(p.Y) * shot->getPitch() + p.X * 3;
        if (!passes(p.Kind, rgb))
            failed += std::string(failed.empty() ? "" : ", ") + p.What;
    }
    return failed;
}

} // namespace guidemo
