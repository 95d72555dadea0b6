// The demo menu: data written by our writers (a menu sprite and its image, a DejaVu Sans font
// rasterised by the font writer, a background, and a "menus.lvc" with three screens, buttons
// with texts, a slider, the widgets screen and a 2D screen), loaded by the menu manager and
// drawn on an engine device. A scripted touch clicks the main screen's first button, whose Lua
// handler goes to the second screen; another goes from the main screen to the widgets screen.
// Used by the ovmenudemo tool and by the demo's probe test.
#pragma once

#include "engine/core/IDevice.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CImage.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/Platform.h"
#include "engine/scene/CSceneManager.h"
#include "game/controls/TouchEvents.h"
#include "game/menus/CharacterMaps.h"
#include "game/menus/MenuButton.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuRectangle.h"
#include "game/menus/MenuTable.h"
#include "game/menus/SpriteManager.h"
#include "tools/fontfile/lib/FontFileWriter.h"
#include "tools/menufile/lib/DemoMenu.h"
#include "tools/menufile/lib/MenuSpriteLayout.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/SampleMeshes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace menudemo {

// Colours of the demo's images (red, green, blue).
struct SRGB
{
    uint8_t r, g, b;
};
const SRGB Background = {24, 40, 72};
const SRGB ButtonFace = {220, 140, 30};
const SRGB ScreenTwoPanel = {40, 150, 90};
const SRGB OverlayFace = {150, 60, 160};
const SRGB RectangleColour = {30, 190, 200};
const SRGB PreviewColour = {230, 230, 60};

// Where the probes look: inside the first button (away from its text), on the second screen's
// panel, on the 2D screen's button, on the background.
struct SPoint
{
    int x, y;
};
const SPoint ButtonProbe = {400, 205};
const SPoint PanelProbe = {150, 60};
const SPoint OverlayProbe = {900, 560};
const SPoint BackgroundProbe = {20, 580};
// The first button's centre, where the scripted touch lands; the second button's centre.
const SPoint ButtonCentre = {512, 230};
const SPoint OptionsCentre = {512, 320};
// Probes of the widgets screen: the rectangle, the texture preview, the sweep's selected item
// (a button face) with its neighbours clipped away, the table's panel and its selected row,
// the list's button.
const SPoint RectangleProbe = {990, 150};
const SPoint PreviewProbe = {850, 250};
const SPoint SweepProbe = {630, 305};
const SPoint TablePanelProbe = {390, 530};
const SPoint TableRowProbe = {50, 470};
// The selected row's right end, the background just past the table's right edge at that row,
// and the column separator across the second row.
const SPoint TableRowEndProbe = {395, 450};
const SPoint PastTableProbe = {440, 450};
const SPoint TableSeparatorProbe = {240, 510};
const SPoint ListButtonProbe = {610, 535};
// In the carousel, after "PLAY": the main screen's PLAY button one slot behind, faded.
const SPoint FadedButtonProbe = {460, 118};
// The carousel's prop: on its red quad and on its green one.
const SPoint PropRedProbe = {730, 400};
const SPoint PropGreenProbe = {845, 430};
const SRGB PropRed = {255, 0, 0};
const SRGB PropGreen = {0, 255, 0};

class CMemoryResources : public ISpriteResources
{
public:
    explicit CMemoryResources(vantry::IDevice* device) : m_device(device) {}
    bool Exists(const char* name) override { return m_files.count(name) != 0; }
    vantry::io::IReadFile* Open(const char* name) override
    {
        auto it = m_files.find(name);
        if (it == m_files.end())
            return nullptr;
        return vantry::io::createMemoryReadFile(it->second.data(), long(it->second.size()), name,
                                                false);
    }
    CSprite::TexturePtr GetTexture(const char* name) override
    {
        vantry::io::IReadFile* file = Open(name);
        if (!file)
            return CSprite::TexturePtr();
        CSprite::TexturePtr t =
            m_device->getVideoDriver()->getTextureManager()->getTexture(file, name, false);
        file->drop();
        return t;
    }
    std::map<std::string, std::vector<uint8_t>> m_files;

private:
    vantry::IDevice* m_device;
};

class CDemoStrings : public IMenuStrings
{
public:
    int GetStringIdFromName(const char* name) override
    {
        for (size_t i = 0; i < m_texts.size(); ++i)
            if (name && m_texts[i].first == name)
                return int(i);
        return -1;
    }
    const char* GetString(int id) override
    {
        return id >= 0 && id < int(m_texts.size()) ? m_texts[size_t(id)].second : nullptr;
    }
    std::vector<std::pair<std::string, const char*>> m_texts = {
        {"STR_PLAY", "PLAY"}, {"STR_OPTIONS", "OPTIONS"}, {"STR_BACK", "BACK"},
        {"STR_HELP", "?"},    {"STR_VOLUME", "VOLUME"}, {"STR_WIDGETS", "WIDGETS"},
        {"STR_ABOUT", "Menus are data: screens, buttons, sliders, sweeps, tables, lists and "
                      "texts, read from one record file and wrapped to their boxes."},
        {"STR_EASY", "EASY"}, {"STR_NORMAL", "NORMAL"}, {"STR_HARD", "HARD"},
        {"STR_NAME", "NAME"}, {"STR_SCORE", "SCORE"}};
};

// A true-colour TGA of one colour per horizontal band (top-left origin).
inline std::vector<uint8_t> BandsTGA(int w, int h, const std::vector<SRGB>& bands)
{
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8),
                                uint8_t(h), uint8_t(h >> 8), 32, 0x28};
    for (int y = 0; y < h; ++y) {
        const SRGB c = bands[size_t(y * int(bands.size()) / h)];
        for (int x = 0; x < w; ++x) {
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
            out.push_back(255);
        }
    }
    return out;
}

// The menu sprite over a 512 x 512 image of four 128-pixel bands (button, panel, overlay,
// spare): a button face 240 x 60, a panel 360 x 120 and a small face 100 x 40, placed on the
// screen by hyper frame modules; the table's selected row (360 x 60, as wide as the table) and
// column separator (2 x 120, as tall as its rows) in the spare band.
inline std::vector<uint8_t> MenuSprite()
{
    spritefile::Sprite s;
    auto module = [&](int y, int w, int h) {
        spritefile::Module m;
        m.x = 0;
        m.y = int16_t(y);
        m.width = int16_t(w);
        m.height = int16_t(h);
        s.modules.push_back(m);
    };
    module(0, 240, 60);   // 0: button face
    module(128, 360, 120); // 1: panel of the second screen
    module(256, 100, 40);  // 2: overlay button
    module(384, 300, 12);  // 3: slider bar
    module(400, 24, 30);   // 4: slider knob
    module(440, 360, 60);  // 5: table row
    spritefile::Module separator;
    separator.x = 400;
    separator.y = 384;
    separator.width = 2;
    separator.height = 120;
    s.modules.push_back(separator); // 6: table column separator
    spritefile::FrameModule cell;
    cell.target = 0;
    spritefile::FrameModule small;
    small.target = 2;
    auto hyper = [](int target, int x, int y) {
        spritefile::FrameModule f;
        f.target = uint16_t(target);
        f.flags = 0x10;
        f.x = int16_t(x);
        f.y = int16_t(y);
        return f;
    };
    spritefile::FrameModule panel;
    panel.target = 1;
    // Frame 0: a button cell (collision corners and text rectangle); frame 1: the small cell;
    // frame 2: the layout of the places; frame 3: the button face; frame 4: the panel; frame 5:
    // the small face.
    s.fmodules = {cell, cell, cell, small, small, small,
                  hyper(0, 392, 200), hyper(0, 392, 290), hyper(0, 600, 480), hyper(1, 880, 540),
                  cell, panel, small};
    // The slider: bar, knob and label places (frame 6), bar and knob faces (frames 7, 8).
    auto place = [](int target, int x, int y) {
        spritefile::FrameModule f;
        f.target = uint16_t(target);
        f.x = int16_t(x);
        f.y = int16_t(y);
        return f;
    };
    for (spritefile::FrameModule f : {place(3, 362, 400), place(4, 362, 391), place(4, 362, 360),
                                      place(3, 0, 0), place(4, 0, 0)})
        s.fmodules.push_back(f);
    menufile::AddMenuElementsFramesAndAnims(s);
    // Frame 9: the widgets' places, in the order of menufile::EDemoWidgetPlace.
    spritefile::Frame places;
    places.first = uint16_t(s.fmodules.size());
    for (spritefile::FrameModule f :
         {place(0, 40, 40), place(0, 40, 120), place(0, 300, 300), place(0, 620, 40),
          place(0, 760, 100), place(0, 620, 200), place(0, 620, 300), place(1, 40, 420),
          place(0, 600, 480)})
        s.fmodules.push_back(f);
    places.count = uint8_t(s.fmodules.size() - places.first);
    s.frames.push_back(places);
    // Frames 10 and 11: the table's selected row and its column separator.
    for (int module : {5, 6}) {
        spritefile::Frame one;
        one.first = uint16_t(s.fmodules.size());
        one.count = 1;
        s.fmodules.push_back(place(module, 0, 0));
        s.frames.push_back(one);
    }
    s.images = 3;
    return spritefile::Write(s);
}

inline std::vector<uint8_t> BackgroundSprite()
{
    spritefile::Sprite s;
    spritefile::Module m;
    m.width = 64;
    m.height = 64;
    s.modules.push_back(m);
    spritefile::FrameModule fm;
    s.fmodules.push_back(fm);
    spritefile::Frame f;
    f.count = 1;
    s.frames.push_back(f);
    return spritefile::Write(s);
}

// The demo's menu system on a device: sprite manager, fonts, menu manager, loaded and entered.
class CDemo
{
public:
    // carousel: the screens stand in the 3D carousel (render-to-texture targets shown by
    // quads in the device's scene), else they draw straight to the screen.
    explicit CDemo(vantry::IDevice* device, bool carousel = false)
        : m_device(device), m_resources(device), m_carousel(carousel)
    {
        g_device = device;
        g_ScreenW = 1024;
        g_ScreenH = 600;
        m_scaleFactor = 1.0f;
        Platform::s_isOpenGLES2 = carousel;
        if (carousel)
            g_sceneManager = device->getSceneManager();
        CSprite::ResetClip();
    }
    ~CDemo()
    {
        m_menus.reset();
        m_sprites.reset();
        SetMenuStrings(nullptr);
        delete GlobalEventManager::Singleton;
        Platform::s_isOpenGLES2 = false;
        if (m_carousel)
            g_sceneManager = nullptr;
        g_device = nullptr;
    }

    // False with a reason when the data cannot be made or loaded.
    bool Start(std::string& error)
    {
        std::vector<uint8_t> ttf;
        if (!fontfile::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", ttf) &&
            !fontfile::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ttf)) {
            error = "no DejaVu Sans font (fonts-dejavu-core)";
            return false;
        }
        fontfile::Options options;
        options.PixelHeight = 26.0f;
        options.Spacing = 1;
        fontfile::Font font;
        if (!fontfile::Rasterise(ttf, __CHARACTERS_MAP, g__CHARACTERS_MAP_SIZE, options, font,
                                 error))
            return false;
        auto& files = m_resources.m_files;
        files["menu_font_big.bsprite"] = fontfile::SpriteBytes(font);
        files["menu_font_big.tga"] = fontfile::TgaBytes(font);
        files["menu_elements2.bsprite"] = MenuSprite();
        files["menu_elements2.tga"] =
            BandsTGA(512, 512, {ButtonFace, ScreenTwoPanel, OverlayFace, ButtonFace});
        files["flags.tga"] = BandsTGA(4, 4, {Background});
        files["loadout_icons.tga"] = BandsTGA(4, 4, {Background});
        files["2D_menu_elements.bsprite"] = BackgroundSprite();
        files["2D_menu_elements.tga"] = BandsTGA(4, 4, {Background});
        files["menu_background.bsprite"] = BackgroundSprite();
        files["menu_background.tga"] = BandsTGA(64, 64, {Background});
        files["preview.tga"] = BandsTGA(64, 64, {PreviewColour});
        m_records = menufile::DemoMenuRecords(m_carousel);
        // The carousel's prop is a model file, read by the engine's file system from the
        // working folder (where the built-in effects its material names are).
        if (m_carousel && !WritePropModel(error))
            return false;

        new GlobalEventManager();
        SetMenuStrings(&m_strings);
        m_sprites.reset(new CSpriteManager(&m_resources));
        if (m_sprites->LoadSprite("menu_font_big.bsprite", "menu_font_big.tga", true) != 1) {
            error = "the font did not load";
            return false;
        }
        m_menus.reset(new CMenuManager());
        CMemoryStream stream(m_records.data(), unsigned(m_records.size()), false);
        stream.m_position = 4; // after "VK" and the version, as the menu-loading state leaves it
        m_menus->LoadInit();
        for (int i = 0; i < 1000 && !m_menus->Load(&stream); ++i) {
        }
        if (m_menus->m_streamFailed || m_menus->m_screens.size() != 3) {
            error = "the menu records did not load";
            return false;
        }
        // The background image is 64 x 64: the demo's background frame covers the screen.
        m_menus->OnEnter();
        GlobalEventManager::Singleton->UpdateEvents(0);
        return true;
    }

    // One frame of 33 ms: the bus, the menus' update and drawing.
    bool Frame()
    {
        vantry::video::IVideoDriver* driver = m_device->getVideoDriver();
        GlobalEventManager::Singleton->UpdateEvents(33);
        m_menus->Update(33);
        if (!m_device->run() || !driver->beginScene())
            return false;
        driver->setClearColor(vantry::video::SColor(Background.r, Background.g, Background.b, 255));
        // Colour and depth, as the application clears: the 3D prop is depth-tested, and a depth
        // buffer left from earlier frames hid it.
        driver->clearBuffers(3);
        m_menus->Render();
        return driver->endScene(true);
    }

    // A finger down and up at (x, y), through the global event bus.
    void Tap(int x, int y)
    {
        GlobalEventManager::Singleton->raiseSync(
            EvTouchScreenPress(short(x), short(y), 1, true, false));
        Frame();
        GlobalEventManager::Singleton->raiseSync(
            EvTouchScreenPress(short(x), short(y), 1, false, false));
    }

    // From the main screen to the widgets screen (a tap on "OPTIONS"); fills the table and the
    // texture preview as the online screens do at run time. False when it did not arrive.
    bool ShowWidgets()
    {
        Tap(OptionsCentre.x, OptionsCentre.y);
        for (int i = 0; i < 10; ++i)
            Frame();
        if (m_menus->GetTopScreenId() != 12)
            return false;
        if (CMenuTable* table = dynamic_cast<CMenuTable*>(m_menus->FindObject(55))) {
            table->SetUsedRows(2);
            table->SetCellText(0, 0, "ANNA");
            table->SetCellText(0, 1, "1200");
            table->SetCellText(1, 0, "BEN");
            table->SetCellText(1, 1, "950");
            table->SetSelected(0);
        }
        if (CMenuTexturePreview* preview =
                dynamic_cast<CMenuTexturePreview*>(m_menus->FindObject(53)))
            preview->SetTexture(m_resources.GetTexture("preview.tga"));
        for (int i = 0; i < 3; ++i)
            Frame();
        return true;
    }

    vantry::intrusive_ptr<vantry::video::CImage> Shot()
    {
        return m_device->getVideoDriver()->createScreenShot();
    }

    CMenuManager& Menus() { return *m_menus; }

    // The carousel's prop: a red quad (left) and a green morphed quad (right), unlit vertex
    // colours, written by the model-file writer into the working folder.
    static bool WritePropModel(std::string& error)
    {
        namespace mf = ov::modelfile;
        const std::string effect =
            mf::BuiltInTypeNames()[size_t(vantry::video::EMT_UNLIT_NON_TEXTURED)];
        if (!mf::WriteBytes(menufile::DEMO_PROP_MODEL, mf::WriteModelFile(mf::ColouredScene(effect)))) {
            error = std::string("could not write ") + menufile::DEMO_PROP_MODEL;
            return false;
        }
        return true;
    }

private:
    vantry::IDevice* m_device;
    CMemoryResources m_resources;
    CDemoStrings m_strings;
    std::unique_ptr<CSpriteManager> m_sprites;
    std::unique_ptr<CMenuManager> m_menus;
    std::vector<uint8_t> m_records;
    bool m_carousel = false;
};

// The RGB of a pixel of a screenshot (row 0 at the top).
inline SRGB PixelOf(const vantry::intrusive_ptr<vantry::video::CImage>& shot, SPoint p)
{
    const uint8_t* rgb = shot->getData() + size_t(p.y) * shot->getPitch() + size_t(p.x) * 3;
    return SRGB{rgb[0], rgb[1], rgb[2]};
}

inline bool Near(SRGB a, SRGB b)
{
    auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    return d(a.r, b.r) <= 8 && d(a.g, b.g) <= 8 && d(a.b, b.b) <= 8;
}

} // namespace menudemo
