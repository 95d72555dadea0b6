#include "tools/sampledata/lib/SampleData.h"
#include "tools/sampledata/lib/SampleMatchPlayer.h"

#include "game/menus/CharacterMaps.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/script/CGameTrophy.h"
#include "tools/effectsfile/lib/EffectsFileWriter.h"
#include "tools/fontfile/lib/FontFileWriter.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/hudmodel/lib/HudModel.h"
#include "tools/levelfile/lib/LevelSource.h"
#include "tools/menufile/lib/DemoMenu.h"
#include "tools/menufile/lib/MenuSpriteLayout.h"
#include "engine/video/CMaterialRendererManager.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/PostEffectsFile.h"
#include "tools/ova/lib/OvaWriter.h"
#include "tools/ova/lib/StringTableWriter.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/ProvingArms.h"
#include "tools/sampledata/lib/ProvingEnemies.h"
#include "tools/sampledata/lib/ProvingAliens.h"
#include "tools/sampledata/lib/ProvingObjects.h"
#include "tools/sampledata/lib/ProvingModes.h"
#include "tools/sampledata/lib/SampleAchievements.h"
#include "tools/sampledata/lib/SampleArt.h"
#include "tools/sampledata/lib/SampleHud.h"
#include "tools/sampledata/lib/SampleOnlineScreens.h"
#include "tools/sampledata/lib/SamplePowerObject.h"
#include "tools/sampledata/lib/SamplePowers.h"
#include "tools/soundfile/lib/QmfWriter.h"
#include "tools/soundfile/lib/SoundTableWriter.h"
#include "tools/soundfile/lib/StoredZipWriter.h"
#include "tools/soundfile/lib/WaveWriter.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace sampledata {

namespace {

// Appends a module for each {x, y, width, height} of `places` in the sprite's atlas.
template <std::size_t N>
void AddModules(std::vector<spritefile::Module>& modules, const int (&places)[N][4])
{
    for (const auto& place : places) {
        spritefile::Module m;
        m.x = int16_t(place[0]);
        m.y = int16_t(place[1]);
        m.width = int16_t(place[2]);
        m.height = int16_t(place[3]);
        modules.push_back(m);
    }
}

typedef std::vector<uint8_t> Bytes;

const char* const LatinFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const AsianFontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// The language codes of the string tables, in the application's order.
const char* const LanguageCodes[9] = {"EN", "FR", "DE", "SP", "IT", "JP", "KR", "CH", "BR"};

// The frame of the menu elements' sprite that places the proving grounds' buttons: the main
// menu's PROVING GROUNDS (module 0), the levels' slots (1 to ProvingScreenSlots) and BACK.
const int ProvingPlacesFrame = 10;

// Colours of the set.
const SColour Night = Rgb(10, 14, 38);
const SColour Dusk = Rgb(58, 30, 92);
const SColour Glow = Rgb(255, 170, 60);
const SColour ButtonTop = Rgb(255, 176, 64);
const SColour ButtonBottom = Rgb(205, 100, 20);
const SColour ButtonEdge = Rgb(255, 226, 170);
const SColour PanelTop = Rgb(24, 44, 84, 235);
const SColour PanelBottom = Rgb(14, 24, 52, 235);
const SColour PanelEdge = Rgb(110, 170, 255);
const SColour White = Rgb(255, 255, 255);

// The achievements' pop-up in the interface sprite: its frame, width and height.
const int PopupFrame = CGameTrophy::POPUP_WIDTH_FRAME;
static_assert(CGameTrophy::POPUP_ANIM_OPEN == 12 && CGameTrophy::POPUP_ANIM_SHOW == 13 &&
                  CGameTrophy::POPUP_ANIM_CLOSE == 14 && CGameTrophy::MENU_SEPARATOR_FRAME == 58,
              "the interface sprite's pop-up animations and separator frame are where the game looks");
const int PopupWidth = 440;
const int PopupHeight = 124;

// The in-game menu's panel (frames 104 to 106, MenuPanelW x MenuPanelH, tiled from one even
// piece of the atlas) and its tab headers (102, 103 chosen), right of the screens' buttons.
const int MenuPanelW = 716;
const int MenuPanelH = 352;
const int MenuPanelAtlasX = 256;
const int MenuPanelTileW = 240;
const int MenuPanelTileH = 176;
const int MenuTabAtlasY = 180;
const int MenuTabW = 180;
const int MenuTabH = 36;
// The scroll panel (frame 107): the end-of-level screen's 720-pixel layout, from 50 pixels
// below the top of a 1024 x 600 screen to above its buttons.
const int ScrollPanelW = 720;
const int ScrollPanelH = 442;
static_assert(ScrollPanelW % MenuPanelTileW == 0 && ScrollPanelH > 2 * MenuPanelTileH && ScrollPanelH <= 3 * MenuPanelTileH,
              "the scroll panel is tiled from whole panel pieces, three columns and three rows");
// The headers stand on the panel's top edge on a 1024 x 600 screen: the tab control is at
// (0, 20) with its panel drawn (1024 / 2 - 358, (600 - 20) / 2 - 176) further, the first tab
// at x -45.
const int MenuTabOffsetX = 230;
// The in-game menu pages' controls, below the pop-up in the interface atlas: the way back
// (frames 88, 89), the on and off boxes (92, 93 and 94, 95), the slider's bar (63, 64; its
// knob, 65 and 66, is the jump face centred on the knob's place) and the control scheme
// page's arrows (96, 97 and 98, 99).
const int MenuControlsAtlasY = 520;
const int MenuBackAtlasX = 0;
const int MenuBackW = 96;
const int MenuBackH = 56;
const int MenuToggleAtlasX = 200;
const int MenuToggleSize = 48;
const int MenuArrowAtlasX = 304;
const int MenuArrowSize = 60;
const int MenuSliderAtlasY = 600;
const int MenuSliderW = 260;
const int MenuSliderH = 24;
// The screens' button face (240 wide) stands this far into its 408-pixel place, so that a
// button placed centred (half the place left of the centre) or against an edge (part of the
// place off the screen) shows its face centred and on the screen.
const int ButtonFaceOffsetX = 84;
const int MenuTabOffsetY = 20 + (600 - 20) / 2 - 176 - MenuTabH - 20;

bool ReadText(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

std::string AsString(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// A deterministic pseudo-random value in [0, 1) for index i (a hash, so pictures never change).
float Hash01(uint32_t i)
{
    i ^= i >> 16;
    i *= 0x7feb352du;
    i ^= i >> 15;
    i *= 0x846ca68bu;
    i ^= i >> 16;
    return float(i & 0xFFFFFF) / float(0x1000000);
}

class CWriter
{
public:
    CWriter(const SOptions& options, std::string& error, std::vector<std::string>* written)
        : m_options(options), m_error(error), m_written(written)
    {
    }

    bool Run();

private:
    bool Fail(const std::string& why)
    {
        if (m_error.empty())
            m_error = why;
        return false;
    }
    bool Put(const std::string& name, const Bytes& bytes);
    bool Archive(const std::string& name, const ov::tools::OvaWriter& ova)
    {
        const std::vector<unsigned char> bytes = ova.finish();
        return Put(name, Bytes(bytes.begin(), bytes.end()));
    }

    bool Fonts();
    bool Levels();
    bool Strings();
    bool AddLevel(ov::tools::OvaWriter& ova, const levelfile::SLevelSource& level);
    bool Pictures(ov::tools::OvaWriter& sprites);
    bool Menus();
    void AddProvingScreen(menufile::MenuFile& f, const menufile::Screen& main) const;
    bool Library();
    bool Sounds();
    bool Effects();
    bool EmptyArchives();

    bool Rasterise(const std::vector<uint8_t>& ttf, int language, float pixels, int face,
                   SArtFont& out);
    void AddFont(ov::tools::OvaWriter& ova, const std::string& name, const SArtFont& font);

    const SOptions& m_options;
    std::string& m_error;
    std::vector<std::string>* m_written;
    // The level descriptions of data/levels, in file-name order.
    std::vector<levelfile::SLevelSource> m_levels;
    // Rasterised fonts, by sprite name.
    std::map<std::string, SArtFont> m_fonts;
    SArtFont m_titleFont;
    std::vector<ov::tools::SStringTableEntry> m_strings;
};

bool CWriter::Put(const std::string& name, const Bytes& bytes)
{
    const std::string path = m_options.OutDir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return Fail("cannot create " + path);
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok)
        return Fail("cannot write " + path);
    if (m_written)
        m_written->push_back(name);
    return true;
}

bool CWriter::Rasterise(const std::vector<uint8_t>& ttf, int language, float pixels, int face,
                        SArtFont& out)
{
    int size = 0;
    const uint32_t* table = CharacterMapForLanguage(language, size);
    fontfile::Options options;
    options.PixelHeight = pixels;
    options.Spacing = 1;
    options.FontIndex = face;
    options.AtlasWidth = language == 0 ? 512 : 2048;
    std::string why;
    if (!fontfile::Rasterise(ttf, table, size, options, out.Font, why))
        return Fail("a font cannot be rasterised: " + why);
    out.Table = table;
    out.TableSize = size;
    return true;
}

void CWriter::AddFont(ov::tools::OvaWriter& ova, const std::string& name, const SArtFont& font)
{
    ova.addPlain(name + ".bsprite", AsString(fontfile::SpriteBytes(font.Font)));
    ova.addPlain(name + ".pvr", AsString(FontPvrBytes(font.Font)));
}

bool CWriter::Fonts()
{
    std::vector<uint8_t> latin;
    if (!fontfile::ReadFile(LatinFontFile, latin))
        return Fail(std::string("no ") + LatinFontFile + " (Debian package fonts-dejavu-core)");
    const struct
    {
        const char* name;
        float pixels;
    } latinFonts[] = {{"menu_font_big", 30.0f}, {"menu_font_medium", 22.0f}, {"menu_font_sm", 16.0f}};
    for (const auto& f : latinFonts)
        if (!Rasterise(latin, 0, f.pixels, 0, m_fonts[f.name]))
            return false;
    if (!Rasterise(latin, 0, 64.0f, 0, m_titleFont))
        return false;
    if (!m_options.AsianFonts)
        return true;
    std::vector<uint8_t> asian;
    if (!fontfile::ReadFile(AsianFontFile, asian))
        return Fail(std::string("no ") + AsianFontFile + " (Debian package fonts-wqy-microhei)");
    const struct
    {
        const char* name;
        int language;
        float pixels;
    } asianFonts[] = {{"font_japanese_big", 5, 26.0f},
                      {"font_japanese_sm", 5, 18.0f},
                      {"font_korean_big", 6, 24.0f},
                      {"font_chinese_big", 7, 26.0f},
                      {"font_chinese_sm", 7, 18.0f}};
    for (const auto& f : asianFonts)
        if (!Rasterise(asian, f.language, f.pixels, 0, m_fonts[f.name]))
            return false;
    return true;
}

// "data/strings/main.txt": "NAME=text" lines in id order; a line "@N" pads the table with
// empty reserved texts up to id N (the game looks some texts up by id).
bool CWriter::Strings()
{
    std::string source;
    const std::string path = m_options.SourceDir + "/strings/main.txt";
    if (!ReadText(path, source))
        return Fail("cannot read " + path);
    std::string plain;
    std::istringstream lines(source);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (!line.empty() && line[0] == '@') {
            std::vector<ov::tools::SStringTableEntry> before;
            std::string why;
            if (!ov::tools::parseStringTableText(plain, before, why))
                return Fail(path + ": " + why);
            m_strings.insert(m_strings.end(), before.begin(), before.end());
            plain.clear();
            const long target = std::strtol(line.c_str() + 1, nullptr, 10);
            if (target < long(m_strings.size()) || target > 32767)
                return Fail(path + ": line " + std::to_string(lineNumber) +
                            ": the id to pad to is behind the table or too large");
            while (long(m_strings.size()) < target)
                m_strings.push_back({"STR_RESERVED_" + std::to_string(m_strings.size()), ""});
            continue;
        }
        plain += line + "\n";
    }
    std::vector<ov::tools::SStringTableEntry> rest;
    std::string why;
    if (!ov::tools::parseStringTableText(plain, rest, why))
        return Fail(path + ": " + why);
    m_strings.insert(m_strings.end(), rest.begin(), rest.end());
    // The achievements' titles, texts and headings at the ids the game's table names.
    if (!AddAchievementTexts(m_strings, why))
        return Fail(path + ": " + why);
    // The screens' labels the game reads by id, each in a reserved slot of the table.
    for (const SScreenText& t : ScreenTexts()) {
        if (t.id < 0 || std::size_t(t.id) >= m_strings.size() ||
            m_strings[std::size_t(t.id)].name.rfind("STR_RESERVED_", 0) != 0)
            return Fail(path + ": the screen text " + t.name + " needs id " + std::to_string(t.id) +
                        ", which the table does not keep free");
        m_strings[std::size_t(t.id)] = {t.name, t.text};
    }
    AddOnlineScreenTexts(m_strings);
    // The dead screen's line, found by name: what killed the player.
    for (const SNamedText& t : DeathCauseTexts())
        m_strings.push_back({t.name, t.text});
    // The menus find texts by name and take the first entry of a name: a name given twice would
    // hide its later text.
    {
        std::set<std::string> names;
        for (const ov::tools::SStringTableEntry& e : m_strings)
            if (!names.insert(e.name).second)
                return Fail(path + ": the string table names " + e.name + " twice");
    }
    // The levels' own texts follow the main table's, so that no id of the table moves.
    for (const levelfile::SLevelSource& level : m_levels)
        for (const auto& text : level.texts) {
            for (const ov::tools::SStringTableEntry& e : m_strings)
                if (e.name == text.first)
                    return Fail("level " + level.fileName + ": the text " + text.first +
                                " is already in the string table");
            m_strings.push_back({text.first, text.second});
        }

    ov::tools::SStringTableFiles files;
    if (!ov::tools::writeStringTable(m_strings, files))
        return Fail("the string table cannot be written");
    ov::tools::OvaWriter ova;
    // Every language has its table; the texts are the English ones.
    for (const char* code : LanguageCodes) {
        ova.addPlain(ov::tools::stringTextsFileName("MAIN", code),
                     std::string(files.texts.begin(), files.texts.end()));
        ova.addPlain(ov::tools::stringOffsetsFileName("MAIN", code),
                     std::string(files.offsets.begin(), files.offsets.end()));
    }
    ova.addPlain(ov::tools::stringNamesFileName("MAIN"),
                 std::string(files.names.begin(), files.names.end()));
    return Archive("strings.ova", ova);
}

std::string Text(const std::vector<ov::tools::SStringTableEntry>& table, const char* name)
{
    for (const auto& e : table)
        if (e.name == name)
            return e.text;
    return name;
}

// A sprite of one frame: one module covering an image of w x h, drawn at (0, 0).
spritefile::Sprite PictureSprite(int w, int h, int frames = 1, uint16_t images = 1)
{
    spritefile::Sprite s;
    for (int i = 0; i < frames; ++i) {
        spritefile::Module m;
        m.width = int16_t(w);
        m.height = int16_t(h);
        s.modules.push_back(m);
        spritefile::FrameModule fm;
        fm.target = uint16_t(i);
        s.fmodules.push_back(fm);
        spritefile::Frame f;
        f.first = uint16_t(i);
        f.count = 1;
        s.frames.push_back(f);
    }
    s.images = images;
    return s;
}

// The round control, the screens' buttons and a small knob (module 4, which no frame draws
// since frame 107 became the scroll panel): the HUD's texture, and the interface atlas under
// the control faces, in the top left 256 x 256 of `atlas`.
void DrawScreenButtons(CCanvas& atlas)
{
    atlas.Fill(Rgb(0, 0, 0, 0));
    atlas.Disc(64, 64, 60, Rgb(255, 255, 255, 90));
    atlas.Ring(64, 64, 56, 4, Rgb(255, 255, 255, 200));
    atlas.RoundBox(0, 132, 240, 56, 14, ButtonTop, ButtonBottom, 2, ButtonEdge);
    atlas.RoundBox(0, 192, 240, 56, 14, ButtonBottom, ButtonTop, 2, ButtonEdge);
    atlas.RoundBox(240, 0, 16, 48, 6, PanelEdge, PanelTop);
}

CCanvas ScreenButtonsAtlas()
{
    CCanvas hudAtlas(256, 256);
    DrawScreenButtons(hudAtlas);
    return hudAtlas;
}

// The night sky the splash and the menus stand on: gradient, stars, a ringed planet.
CCanvas Sky(int w, int h, float planetX, float planetY, float planetR)
{
    CCanvas c(w, h);
    c.VerticalGradient(0, h, Night, Dusk);
    for (uint32_t i = 0; i < 220; ++i) {
        const float x = Hash01(i * 3 + 1) * float(w);
        const float y = Hash01(i * 3 + 2) * float(h) * 0.8f;
        const float size = 0.6f + 1.4f * Hash01(i * 3 + 3);
        c.Disc(x, y, size, Rgb(255, 255, 255, 90 + int(150 * Hash01(i + 999))));
    }
    c.Disc(planetX, planetY, planetR * 1.25f, Rgb(255, 140, 60, 40));
    c.Disc(planetX, planetY, planetR, Rgb(230, 110, 50));
    c.Disc(planetX - planetR * 0.25f, planetY - planetR * 0.25f, planetR * 0.7f,
           Rgb(255, 170, 90, 120));
    c.Ring(planetX, planetY, planetR * 1.6f, planetR * 0.08f, Rgb(255, 220, 170, 150));
    return c;
}

// The model writer's lens normal map (an uncompressed true-colour TGA) as a picture.
CCanvas SphereNormals()
{
    const std::vector<uint8_t> tga = ov::modelfile::SphereNormalTGA();
    const int w = tga[12] | tga[13] << 8, h = tga[14] | tga[15] << 8;
    const bool topFirst = (tga[17] & 0x20) != 0;
    const std::size_t first = 18 + std::size_t(tga[0]);
    CCanvas c(w, h);
    c.Fill(Rgb(0, 0, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t at = first + (std::size_t(topFirst ? y : h - 1 - y) * std::size_t(w) + std::size_t(x)) * 3;
            c.Blend(x, y, Rgb(tga[at + 2], tga[at + 1], tga[at]));
        }
    return c;
}

// The puff the effects file's smoke systems draw (asked for as "smoke.tga", opened as the PVR of
// that name): a soft grey disc, clear at its rim, that the particles' own fading tints.
CCanvas SmokePuff()
{
    const int side = 64;
    CCanvas c(side, side);
    c.Fill(Rgb(200, 200, 200, 0));
    for (int ring = 0; ring < 8; ++ring)
        c.Disc(side / 2.0f, side / 2.0f, float(side) / 2.0f - 3.0f * float(ring), Rgb(200, 200, 200, 28));
    return c;
}

// The library a laser beam takes its material from ("SimpleAdditive.bdae", material
// "SimpleAdditive-fx"): the built-in unlit textured additive effect, without depth or culling, so
// the beam brightens what it crosses.
ov::modelfile::SModelDesc SimpleAdditiveLibrary()
{
    namespace mf = ov::modelfile;
    mf::SMaterialDesc material;
    material.id = "SimpleAdditive-fx";
    material.name = "SimpleAdditive";
    material.externalEffectFile = "DefaultEffects.bdae";
    material.effectReference =
        "#" + mf::BuiltInTypeNames()[size_t(vantry::video::EMT_UNLIT_TEXTURED_ADDITIVE_BLEND_NO_DEPTH_NO_CULLING)];
    mf::SModelDesc d;
    d.materials.push_back(material);
    return d;
}

bool CWriter::Pictures(ov::tools::OvaWriter& ova)
{
    const SArtFont& big = m_fonts["menu_font_big"];
    const SArtFont& medium = m_fonts["menu_font_medium"];
    const std::string title = Text(m_strings, "STR_GAME_TITLE");
    const auto add = [&](const std::string& name, const Bytes& bytes) {
        ova.addPlain(name, AsString(bytes));
    };

    // The studio logo (loaded by the logo state while the start-up runs).
    {
        CCanvas logo(512, 128);
        logo.Fill(Rgb(0, 0, 0, 0));
        logo.RoundBox(8, 8, 496, 112, 24, Rgb(30, 40, 70), Rgb(12, 16, 30), 3, Glow);
        logo.CentredText(big, Text(m_strings, "STR_STUDIO"), 256, 64, White);
        add("orvatide.bsprite", spritefile::Write(PictureSprite(512, 128)));
        add("orvatide.pvr", PvrBytes(logo));
    }
    // The splash: sky, the title, a frame for a second language layer (frame 1, empty).
    {
        CCanvas splash = Sky(1024, 600, 840.0f, 470.0f, 100.0f);
        const int width = CCanvas::TextWidth(m_titleFont, title);
        splash.Text(m_titleFont, title, 512 - width / 2 + 3, 123, Rgb(0, 0, 0, 140));
        splash.Text(m_titleFont, title, 512 - width / 2, 120, Glow);
        splash.RoundBox(512 - width / 2, 200, width, 4, 2, Glow, ButtonBottom);
        spritefile::Sprite s = PictureSprite(1024, 600);
        spritefile::Module empty;
        empty.width = 1;
        empty.height = 1;
        empty.x = 0;
        empty.y = 599;
        s.modules.push_back(empty);
        spritefile::FrameModule fm;
        fm.target = 1;
        s.fmodules.push_back(fm);
        spritefile::Frame f;
        f.first = 1;
        f.count = 1;
        s.frames.push_back(f);
        add("splash.bsprite", spritefile::Write(s));
        add("splash.pvr", PvrBytes(splash));
    }
    // The loading bar (frame 0 its frame, 1 a segment of 20 pixels, 2 the bar's end) and
    // each level's loading picture: a steel-blue gradient and a plan of its rooms as numbered
    // boxes (the loading screen writes the title over it).
    {
        CCanvas bar(512, 64);
        bar.Fill(Rgb(0, 0, 0, 0));
        bar.RoundBox(0, 0, 376, 24, 8, PanelTop, PanelBottom, 2, PanelEdge);
        bar.RoundBox(0, 32, 20, 16, 3, ButtonTop, ButtonBottom);
        bar.RoundBox(32, 32, 22, 16, 5, ButtonEdge, ButtonTop);
        spritefile::Sprite s;
        const int places[3][4] = {{0, 0, 376, 24}, {0, 32, 20, 16}, {32, 32, 22, 16}};
        for (int i = 0; i < 3; ++i) {
            spritefile::Module m;
            m.x = int16_t(places[i][0]);
            m.y = int16_t(places[i][1]);
            m.width = int16_t(places[i][2]);
            m.height = int16_t(places[i][3]);
            s.modules.push_back(m);
            spritefile::FrameModule fm;
            fm.target = uint16_t(i);
            fm.y = int16_t(i == 0 ? -4 : 0);
            s.fmodules.push_back(fm);
            spritefile::Frame f;
            f.first = uint16_t(i);
            f.count = 1;
            s.frames.push_back(f);
        }
        add("loading_bar.bsprite", spritefile::Write(s));
        add("loading_bar.pvr", PvrBytes(bar));
    }
    for (const levelfile::SLevelSource& level : m_levels) {
        CCanvas picture(1024, 600);
        picture.VerticalGradient(0, 600, Rgb(28, 44, 70), Rgb(8, 12, 22));
        int rooms = 0;
        for (const levelfile::SItem& item : level.level.items)
            rooms += item.isZone ? 1 : 0;
        const int width = rooms > 0 ? std::min(160, 800 / rooms) : 0;
        for (int i = 0; i < rooms; ++i) {
            const int x = 512 - rooms * width / 2 + i * width + 4;
            picture.RoundBox(x, 240, width - 8, 120, 10, Rgb(70, 110, 160), Rgb(40, 64, 100), 2, PanelEdge);
            // Each room's number (the level file's order) in its top band.
            picture.CentredText(medium, std::to_string(i + 1), x + (width - 8) / 2, 262, White);
        }
        add("LOADING_" + level.fileName + ".bsprite", spritefile::Write(PictureSprite(1024, 600)));
        add("LOADING_" + level.fileName + ".pvr", PvrBytes(picture));
    }
    // The menus' background: the sky with the title small at the top left.
    {
        CCanvas back = Sky(1024, 600, 180.0f, 470.0f, 90.0f);
        back.Text(big, title, 32, 24, Glow);
        back.RoundBox(32, 62, CCanvas::TextWidth(big, title), 3, 1, Glow, ButtonBottom);
        add("menu_background.bsprite", spritefile::Write(PictureSprite(1024, 600)));
        add("menu_background.pvr", PvrBytes(back));
    }
    // The menu elements: faces in an atlas, frames that place them (see Menus()).
    {
        CCanvas atlas(1024, 1024);
        atlas.Fill(Rgb(0, 0, 0, 0));
        atlas.RoundBox(0, 0, 300, 70, 16, ButtonTop, ButtonBottom, 2, ButtonEdge);   // button
        atlas.RoundBox(0, 80, 600, 330, 20, PanelTop, PanelBottom, 2, PanelEdge);    // panel
        atlas.CentredText(big, Text(m_strings, "STR_OPTIONS"), 300, 120, White);
        atlas.RoundBox(0, 420, 120, 44, 12, PanelTop, PanelBottom, 2, PanelEdge);   // small
        atlas.RoundBox(0, 470, 360, 14, 7, Rgb(60, 80, 120), Rgb(40, 50, 80));       // bar
        atlas.RoundBox(0, 490, 28, 36, 8, ButtonEdge, ButtonTop, 1, ButtonBottom);  // knob
        spritefile::Sprite s;
        auto module = [&](int y, int w, int h) {
            spritefile::Module m;
            m.y = int16_t(y);
            m.width = int16_t(w);
            m.height = int16_t(h);
            s.modules.push_back(m);
        };
        module(0, 300, 70);
        module(80, 600, 330);
        module(420, 120, 44);
        module(470, 360, 14);
        module(490, 28, 36);
        auto fmodule = [](int target, int x, int y, uint8_t flags = 0) {
            spritefile::FrameModule f;
            f.target = uint16_t(target);
            f.flags = flags;
            f.x = int16_t(x);
            f.y = int16_t(y);
            return f;
        };
        const spritefile::FrameModule cell = fmodule(0, 0, 0);
        const spritefile::FrameModule small = fmodule(2, 0, 0);
        // In the order tools/menufile/lib/MenuSpriteLayout.h groups them; the places of the
        // PLAY, OPTIONS and BACK buttons and of the small "?" button, the options panel, the
        // slider's places.
        s.fmodules = {cell,
                      cell,
                      cell,
                      small,
                      small,
                      small,
                      fmodule(0, PlayButton.x - 150, PlayButton.y - 35, 0x10),
                      fmodule(0, OptionsButton.x - 150, OptionsButton.y - 35, 0x10),
                      fmodule(0, BackButton.x - 150, BackButton.y - 35, 0x10),
                      fmodule(1, 884, 24, 0x10),
                      cell,
                      fmodule(1, 212, 110),
                      small,
                      fmodule(3, 332, 330),
                      fmodule(9, 332 + 14, 319, 0x10),
                      fmodule(4, 332, 250),
                      fmodule(3, 0, 0),
                      fmodule(4, -14, 0),
                      fmodule(4, -14, 0),
                      fmodule(4, -14, 0)};
        menufile::AddMenuElementsFramesAndAnims(s);
        // The knob is drawn and touched centred on its position (frame 9: its left and right
        // edges, 14 pixels either side), so that its value runs from 0 at the bar's left end to
        // 1 at the right end.
        spritefile::Frame knobFrame;
        knobFrame.first = 18;
        knobFrame.count = 2;
        s.frames.push_back(knobFrame);
        spritefile::Frame provingFrame;
        provingFrame.first = uint16_t(s.fmodules.size());
        provingFrame.count = uint8_t(2 + ProvingScreenSlots);
        s.fmodules.push_back(fmodule(0, ProvingMenuButton.x - 150, ProvingMenuButton.y - 35, 0x10));
        for (int n = 0; n < ProvingScreenSlots; ++n)
            s.fmodules.push_back(fmodule(0, ProvingSlotButton(n).x - 150, ProvingSlotButton(n).y - 35, 0x10));
        s.fmodules.push_back(fmodule(0, BackButton.x - 150, BackButton.y - 35, 0x10));
        static_assert(ProvingPlacesFrame == 10, "after the frames of the layout and the knob's");
        s.frames.push_back(provingFrame);
        s.images = 3;
        add("menu_elements2.bsprite", spritefile::Write(s));
        add("menu_elements2.pvr", PvrBytes(atlas));
        CCanvas flat(4, 4);
        flat.Fill(PanelBottom);
        add("flags.pvr", PvrBytes(flat));
        add("loadout_icons.pvr", PvrBytes(flat));
        AddOnlineScreenPictures(ova, m_fonts);
    }
    // The reload screen's bar after an interruption: its frame (372 x 28), one segment (drawn
    // every 20 pixels) and the end piece that closes the filled part.
    {
        CCanvas bar(512, 32);
        bar.Fill(Rgb(0, 0, 0, 0));
        bar.RoundBox(0, 2, 372, 28, 10, PanelTop, PanelBottom, 2, PanelEdge);
        bar.RoundBox(400, 6, 18, 20, 4, ButtonTop, ButtonBottom);
        bar.RoundBox(440, 6, 8, 20, 3, ButtonTop, ButtonBottom, 1, ButtonEdge);
        spritefile::Sprite s;
        const int modules[3][4] = {{0, 2, 372, 28}, {400, 6, 18, 20}, {440, 6, 8, 20}};
        for (int i = 0; i < 3; ++i) {
            spritefile::Module m;
            m.x = int16_t(modules[i][0]);
            m.y = int16_t(modules[i][1]);
            m.width = int16_t(modules[i][2]);
            m.height = int16_t(modules[i][3]);
            s.modules.push_back(m);
            spritefile::FrameModule fm;
            fm.target = uint16_t(i);
            fm.x = int16_t(i == 0 ? 0 : 6);
            fm.y = int16_t(i == 0 ? 0 : 4);
            s.fmodules.push_back(fm);
            spritefile::Frame f;
            f.first = uint16_t(i);
            f.count = 1;
            s.frames.push_back(f);
        }
        add("loading_bar_Interrupts.bsprite", spritefile::Write(s));
        add("loading_bar_Interrupts.pvr", PvrBytes(bar));
    }
    // The interface sprites of the levels' controls and the sniper scope: a round button and a
    // scope, and the 3D HUD's atlas. The interface sprite's atlas holds the same pieces at the
    // same places and, below them, the achievements' pop-up and the lists' separator.
    {
        // The HUD's texture is the interface atlas's controls without the buttons' faces and the
        // achievements' pieces, with the HUD's digits.
        CCanvas hudAtlas = ScreenButtonsAtlas();
        DrawHudDigits(hudAtlas);
        add("interface.bsprite", spritefile::Write(InterfaceSprite()));
        add("interface.pvr", PvrBytes(InterfaceAtlas()));
        AddAchievementIcons(ova, medium);
        AddWeaponIcons(ova);
        AddPowerIcons(ova);
        AddUpgradeIcons(ova, medium);
        AddMinigameSprite(ova);
        CCanvas scope(256, 256);
        scope.Fill(Rgb(0, 0, 0, 0));
        scope.Ring(128, 128, 120, 6, Rgb(0, 0, 0, 255));
        add("sniper_01.pvr", PvrBytes(scope));
        // The dead player's overlay: a red rim around a 1024 x 600 screen.
        add("endgame.bsprite", spritefile::Write(DeadOverlaySprite()));
        add("endgame.pvr", PvrBytes(DeadOverlayAtlas()));
        // The lens effect's normal map: the game asks for the picture by its TGA name and
        // opens the PVR of the same name, so the model writer's TGA goes in as a PVR.
        add("sphere_normal.pvr", PvrBytes(SphereNormals()));
        // The effects file's smoke and the laser beams' additive material.
        add("smoke.pvr", PvrBytes(SmokePuff()));
        add("SimpleAdditive.bdae", ov::modelfile::WriteModelFile(SimpleAdditiveLibrary()));
        // The HUD: its model, the button places and the tutorial arrows, from the HUD writer.
        add("hud3d.bsprite", spritefile::Write(SampleHud3dSprite()));
        add("hud.pvr", PvrBytes(hudAtlas));
        add("tutorial.bsprite", spritefile::Write(ov::hudmodel::TutorialSprite()));
        add("hud.bdae", ov::modelfile::WriteModelFile(SampleHudModel()));
        add("SimpleModulate.bdae", ov::modelfile::WriteModelFile(ov::hudmodel::HudMaterialModel()));
        add("hud_tutorial.bdae", ov::modelfile::WriteModelFile(ov::hudmodel::HudTutorialModel()));
        add("camera.bdae", ov::modelfile::WriteModelFile(MissionCameraModel()));
        add("room.bdae", ov::modelfile::WriteModelFile(MissionRoomModel()));
        for (const SMissionRoom& room : MissionRooms)
            add(room.file, ov::modelfile::WriteModelFile(MissionRowRoomModel(room)));
        for (const SMissionRoom& base : MatchYardBases)
            add(base.file, ov::modelfile::WriteModelFile(MissionRowRoomModel(base)));
        // The models of the mission's boxes and of each proving level's objects.
        for (auto models : {&MissionBoxModels, &ProvingModels, &ProvingArmsModels, &ProvingEnemyModels,
                            &ProvingAlienModels, &ProvingModesModels})
            for (const auto& model : models())
                add(model.first, ov::modelfile::WriteModelFile(model.second));
        add("power_arms.bdae", ov::modelfile::WriteModelFile(SamplePowerArmsModel()));
        add("grenade.bdae", ov::modelfile::WriteModelFile(SampleGrenadeModel()));
        add("pw_mine.bdae", ov::modelfile::WriteModelFile(SampleMineModel()));
    }
    return true;
}

// The script of a button, slider or screen: "data/menus/<id>.lua" when it exists.
std::string Script(const std::string& sourceDir, int id)
{
    std::string text;
    ReadText(sourceDir + "/menus/" + std::to_string(id) + ".lua", text);
    return text;
}

// The campaign's level list in its order: the levels marked "proving" first, then the story's
// listed levels, each in file-name order. The story's last level stays the list's last, so that
// finishing it finishes the campaign.
std::vector<const levelfile::SLevelSource*> CampaignLevels(const std::vector<levelfile::SLevelSource>& levels)
{
    std::vector<const levelfile::SLevelSource*> list;
    for (bool proving : {true, false})
        for (const levelfile::SLevelSource& level : levels)
            if (!level.unlisted && !level.multiplayer && level.proving == proving)
                list.push_back(&level);
    return list;
}

bool CWriter::Menus()
{
    using namespace menufile;
    auto button = [&](int id, int parent, int place, const char* text, bool small = false) {
        Button b = DemoButton(id, parent, place, text, Script(m_options.SourceDir, id), small);
        b.clickSound = "sfx_menu_click.wav";
        return b;
    };
    MenuFile f;
    menufile::Screen main;
    main.id = MainScreenId;
    main.startScreen = true;
    main.screen2dId = OverlayScreenId;
    // PLAY's script starts the story, which follows the proving grounds in the level list.
    const std::vector<const levelfile::SLevelSource*> campaign = CampaignLevels(m_levels);
    int story = 0;
    while (story < int(campaign.size()) && campaign[std::size_t(story)]->proving)
        ++story;
    main.script = "CampaignFirstLevel = " + std::to_string(story) + "\n";
    f.Add(main);
    menufile::Screen options;
    options.id = OptionsScreenId;
    options.enterAnim = 2;
    options.idleAnim = 2;
    options.exitAnim = 2;
    options.screen2dId = OverlayScreenId;
    options.script = Script(m_options.SourceDir, OptionsScreenId);
    f.Add(options);
    f.Add(button(20, MainScreenId, 0, "STR_PLAY"));
    f.Add(button(21, MainScreenId, 1, "STR_OPTIONS"));
    AddProvingScreen(f, main);
    Slider volume;
    volume.id = MusicVolumeSliderId;
    volume.parentId = OptionsScreenId;
    volume.label = "STR_MUSIC_VOLUME";
    volume.layoutFrame = 6;
    volume.barFrameModule = 0;
    volume.knobFrameModule = 1;
    volume.labelFrameModule = 2;
    volume.barAnim = 5;
    volume.knobIdleAnim = 6;
    volume.knobDragAnim = 6;
    volume.script = Script(m_options.SourceDir, MusicVolumeSliderId);
    f.Add(volume);
    f.Add(button(22, OptionsScreenId, 2, "STR_BACK"));
    Screen2d overlay;
    overlay.id = OverlayScreenId;
    f.Add(overlay);
    ov::tools::OvaWriter ova;
    AddOnlineScreens(f);
    ova.addPlain("menus.lvc", AsString(f.Bytes(-1, true, true)));
    return Archive("menus.ova", ova);
}

// The proving grounds' screen (see SampleData.h) and the main menu's button to it: a button for
// each proving level of the campaign's list, which sets that level and starts it.
void CWriter::AddProvingScreen(menufile::MenuFile& f, const menufile::Screen& main) const
{
    menufile::Screen screen;
    screen.id = ProvingScreenId;
    screen.screen2dId = main.screen2dId;
    f.Add(screen);
    auto button = [&f](int id, int parent, int place, const std::string& text, const std::string& body) {
        menufile::Button b = menufile::DemoButton(
            id, parent, place, text.c_str(), "function Obj" + std::to_string(id) + "_OnClick()\n" + body + "end\n");
        b.layoutFrame = ProvingPlacesFrame;
        b.clickSound = "sfx_menu_click.wav";
        f.Add(b);
    };
    button(ProvingMenuButtonId, main.id, 0, "STR_PROVING_GROUNDS",
           "    Menu_GoToMenu(" + std::to_string(ProvingScreenId) + ")\n");
    const std::vector<const levelfile::SLevelSource*> campaign = CampaignLevels(m_levels);
    for (int n = 0; n < int(campaign.size()) && n < ProvingScreenSlots && campaign[std::size_t(n)]->proving; ++n)
        button(ProvingSlotButtonFirstId + n, ProvingScreenId, 1 + n, campaign[std::size_t(n)]->title,
               "    Menu_SetLevel(" + std::to_string(n) + ")\n    Menu_SendStateEvent(\"StartLevel\")\n");
    button(ProvingBackButtonId, ProvingScreenId, 1 + ProvingScreenSlots, "STR_BACK", "    Menu_GoToMenu(-1)\n");
}

bool CWriter::Library()
{
    using golfile::MakeRecord;
    // The level lists: the campaign's levels (its proving grounds first, see CampaignLevels) and
    // the matches' maps in file-name order, each campaign level leading to the next.
    auto levels = std::static_pointer_cast<CComponentGameLevels>(MakeRecord(67));
    levels->m_firstLevel = 0;
    auto mpLevels = std::static_pointer_cast<CComponentMPLevels>(MakeRecord(68));
    for (const levelfile::SLevelSource& level : m_levels) {
        if (level.multiplayer && !level.unlisted) {
            CContainerLevel_ entry;
            entry.m_name = level.title.empty() ? level.fileName : level.title;
            entry.m_title = level.title;
            entry.m_fileName = level.fileName;
            entry.m_sprite = "level01_preview";
            entry.m_spriteImage = "level01_preview";
            entry.m_loadingSprite = level.fileName;
            entry.m_enabled = true;
            mpLevels->m_levels.push_back(entry);
        }
    }
    for (const levelfile::SLevelSource* listed : CampaignLevels(m_levels)) {
        const levelfile::SLevelSource& level = *listed;
        CContainerLevel entry;
        entry.m_name = level.fileName;
        entry.m_fileName = level.fileName;
        entry.m_sprite = "level01_preview";
        entry.m_spriteImage = "level01_preview";
        entry.m_loadingSprite = level.fileName;
        entry.m_title = level.title;
        entry.m_loadingText = level.loadingText;
        entry.m_enabled = true;
        if (!levels->m_levels.empty())
            levels->m_levels.back().m_nextLevel = entry.m_name;
        levels->m_levels.push_back(entry);
    }
    auto xp = std::static_pointer_cast<CComponentMPXPGain>(MakeRecord(93));
    for (int i = 0; i < 27; ++i)
        xp->m_xp[i] = 10 * (i + 1);
    std::vector<golfile::STemplate> templates(2);
    templates[0].id = 1040;
    templates[0].components = {{67, true, levels}, {68, true, mpLevels}};
    templates[1].id = 2538;
    templates[1].components = {{93, true, xp}};
    for (golfile::STemplate& t : SampleObjectTemplates())
        templates.push_back(std::move(t));
    // A match's own player (1003): the single player's (15) with the perks record, which also
    // holds the match's perk table; the perk chosen in the loadout and the spawn protection
    // live in it.
    golfile::STemplate matchPlayer;
    for (const golfile::STemplate& t : templates)
        if (t.id == 15)
            matchPlayer = t;
    if (matchPlayer.id != 15)
        return Fail("the library has no player template (15) for a match's player to build on");
    matchPlayer.id = 1003;
    matchPlayer.name = "match player";
    matchPlayer.components.push_back({44, true, SampleMatchPerksRecord()});
    templates.push_back(std::move(matchPlayer));
    const std::vector<unsigned char> library = golfile::WriteLibrary(templates);
    ov::tools::OvaWriter ova;
    ova.addPlain("gol.bin", std::string(library.begin(), library.end()));
    for (const levelfile::SLevelSource& level : m_levels)
        if ((level.archive.empty() || level.archive == "levels.ova") && !AddLevel(ova, level))
            return false;
    return Archive("levels.ova", ova);
}

// The sounds: synthesised, never recorded. "data/sounds/table.txt" lists the table's rows
// (name, group, load mode, decoder, flag, priority, what to synthesise).
Bytes Tone(const std::vector<std::pair<double, double>>& notes, double seconds, double decay)
{
    const unsigned rate = 48000;
    std::vector<int16_t> samples;
    for (const auto& note : notes) {
        const unsigned frames = unsigned(seconds * rate);
        for (unsigned i = 0; i < frames; ++i) {
            const double t = double(i) / rate;
            const double envelope = std::exp(-t * decay) * std::min(1.0, t * 200.0);
            const double v = std::sin(2.0 * M_PI * note.first * t) +
                             0.3 * std::sin(4.0 * M_PI * note.first * t);
            samples.push_back(int16_t(std::lround(v * note.second * envelope * 12000.0)));
        }
    }
    return ov::test::WritePcmWave(1, rate, samples);
}

// A shot: a burst of noise with a low thump under it, dying away over `seconds`.
Bytes Shot(double seconds)
{
    const unsigned rate = 48000;
    const unsigned frames = unsigned(seconds * rate);
    std::vector<int16_t> samples(frames);
    for (unsigned i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double noise = Hash01(i + 7777) * 2.0 - 1.0;
        const double v = (0.8 * noise + 0.6 * std::sin(2.0 * M_PI * 90.0 * t)) * std::exp(-t * 5.0 / seconds);
        samples[i] = int16_t(std::lround(v * 16000.0));
    }
    return ov::test::WritePcmWave(1, rate, samples);
}

// A car engine's loop at a steady speed (revolutions a minute): one second of its firing
// frequency (two firings a revolution) and its harmonics at an even level, as many whole
// periods as fit, so that it loops without a step.
Bytes EngineLoop(double rpm)
{
    const unsigned rate = 48000;
    const double firing = rpm / 30.0;
    const unsigned frames = unsigned(std::max(1.0, std::floor(firing)) / firing * rate);
    std::vector<int16_t> samples(frames);
    for (unsigned i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double v = std::sin(2.0 * M_PI * firing * t) + 0.5 * std::sin(4.0 * M_PI * firing * t) +
                         0.25 * std::sin(6.0 * M_PI * firing * t);
        samples[i] = int16_t(std::lround(v * 6000.0));
    }
    return ov::test::WritePcmWave(1, rate, samples);
}

typedef double MusicChords[4][3];
const MusicChords TitleChords = {
    {220.0, 261.63, 329.63}, {174.61, 220.0, 261.63}, {196.0, 246.94, 293.66}, {164.81, 207.65, 246.94}};
// The levels' music: lower and darker, a quicker pulse.
const MusicChords LevelChords = {
    {146.83, 174.61, 220.0}, {130.81, 164.81, 196.0}, {116.54, 146.83, 174.61}, {110.0, 130.81, 164.81}};

// Music in the native music format: one looping segment of an arpeggio over a pad, stereo at
// 48000 Hz (the title's slow, the levels' quicker).
Bytes TitleMusic(const MusicChords& chords = TitleChords, double beat = 0.375)
{
    const unsigned rate = 48000;
    ov::test::QmfSegment segment;
    const unsigned beatFrames = unsigned(beat * rate);
    unsigned frames = 0;
    for (int bar = 0; bar < 4; ++bar)
        for (int step = 0; step < 8; ++step) {
            const double note = chords[bar][step % 3] * (step >= 3 && step < 6 ? 2.0 : 1.0);
            for (unsigned i = 0; i < beatFrames; ++i) {
                const double t = double(i) / rate;
                const double tt = double(frames) / rate;
                const double pluck = std::sin(2.0 * M_PI * note * t) * std::exp(-t * 5.0) *
                                     std::min(1.0, t * 300.0);
                double pad = 0.0;
                for (double f : chords[bar])
                    pad += std::sin(2.0 * M_PI * f * 0.5 * tt);
                const double left = 0.55 * pluck + 0.12 * pad;
                const double right = 0.45 * pluck + 0.14 * pad;
                ov::test::PutU16(segment.data, uint16_t(int16_t(std::lround(left * 9000.0))));
                ov::test::PutU16(segment.data, uint16_t(int16_t(std::lround(right * 9000.0))));
                ++frames;
            }
        }
    segment.length = frames;
    ov::test::QmfFile f;
    f.channels = 2;
    f.rate = rate;
    f.blockAlign = 4;
    f.segments = {segment};
    f.playlists = {{0, 1000}};
    f.groups = {ov::test::QmfGroup()};
    f.elements = {ov::test::QmfElement()};
    f.states = {{0, "title"}};
    return ov::test::WriteQmf(f);
}

// A level's file and, when its properties name one, its own string pack (its texts, the same
// in every language).
bool CWriter::AddLevel(ov::tools::OvaWriter& ova, const levelfile::SLevelSource& level)
{
    ova.addPlain(level.fileName + ".lvc", AsString(levelfile::WriteLevel(level.level)));
    if (level.strings.empty())
        return true;
    std::vector<ov::tools::SStringTableEntry> entries;
    for (const auto& text : level.texts)
        entries.push_back({text.first, text.second});
    ov::tools::SStringTableFiles files;
    if (!ov::tools::writeStringTable(entries, files))
        return Fail("level " + level.fileName + ": its string pack cannot be written");
    for (const char* code : LanguageCodes) {
        ova.addPlain(ov::tools::stringTextsFileName(level.strings, code), AsString(files.texts));
        ova.addPlain(ov::tools::stringOffsetsFileName(level.strings, code), AsString(files.offsets));
    }
    ova.addPlain(ov::tools::stringNamesFileName(level.strings), AsString(files.names));
    return true;
}

// The level descriptions: every "data/levels/*.txt", read by the level-source reader.
bool CWriter::Levels()
{
    const std::string folder = m_options.SourceDir + "/levels";
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string text;
        if (!ReadText(folder + "/" + name, text))
            return Fail("cannot read " + folder + "/" + name);
        levelfile::SLevelSource level;
        levelfile::SSourceError error;
        if (!levelfile::ReadLevelSource(text, level, error, &SampleTemplateRecordTypes()))
            return Fail(folder + "/" + name + ": " + error.Describe());
        if (level.fileName.empty())
            return Fail(folder + "/" + name + ": no \"level\" line names the level file");
        for (const levelfile::SLevelSource& other : m_levels)
            if (other.fileName == level.fileName)
                return Fail(folder + "/" + name + ": the level file " + level.fileName + " is named twice");
        m_levels.push_back(std::move(level));
    }
    return true;
}

bool CWriter::Sounds()
{
    std::string source;
    const std::string path = m_options.SourceDir + "/sounds/table.txt";
    if (!ReadText(path, source))
        return Fail("cannot read " + path);
    std::vector<ov::test::SoundTableRow> rows;
    std::vector<ov::test::ZipEntrySpec> entries;
    std::istringstream lines(source);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        ov::test::SoundTableRow row;
        int group = 0, mode = 0, decoder = 0, flag = 0, priority = 0;
        std::string kind;
        if (!(fields >> row.name >> group >> mode >> decoder >> flag >> priority >> kind))
            return Fail(path + ": line " + std::to_string(number) + " is not a table row");
        row.group = uint8_t(group);
        row.loadMode = uint8_t(mode);
        row.decoderType = uint8_t(decoder);
        row.flag = uint8_t(flag);
        row.effectPriority = uint8_t(priority);
        Bytes bytes;
        if (kind == "music")
            bytes = TitleMusic();
        else if (kind == "drive")
            bytes = TitleMusic(LevelChords, 0.1875);  // the levels' chords, quicker still
        else if (kind == "click")
            bytes = Tone({{1320.0, 0.8}}, 0.08, 40.0);
        else if (kind == "confirm")
            bytes = Tone({{880.0, 0.8}, {1320.0, 0.8}}, 0.12, 18.0);
        else if (kind == "jump")
            bytes = Tone({{sampledata::PlayerJumpToneHz, 0.8}}, 0.2, 12.0);
        else if (kind == "land")
            bytes = Tone({{sampledata::PlayerLandToneHz, 0.8}}, 0.2, 12.0);
        else if (kind == "hurt")
            bytes = Tone({{sampledata::PlayerHurtToneHz, 0.8}}, 0.2, 12.0);
        else if (kind == "back")
            bytes = Tone({{1320.0, 0.8}, {880.0, 0.8}}, 0.08, 30.0);
        else if (kind == "shot")
            bytes = Shot(0.18);
        else if (kind == "heavyshot")
            bytes = Shot(0.3);
        else if (kind == "alarm")
            bytes = Tone({{660.0, 0.8}, {440.0, 0.8}}, 0.15, 8.0);
        else if (kind == "voice")
            bytes = Tone({{sampledata::MatchAnnouncerToneHz, 0.8}}, sampledata::MatchAnnouncerSeconds, 2.0);
        else if (kind.rfind("engine:", 0) == 0 && std::atof(kind.c_str() + 7) > 0.0)
            bytes = EngineLoop(std::atof(kind.c_str() + 7));
        else
            return Fail(path + ": line " + std::to_string(number) + ": unknown sound " + kind);
        rows.push_back(row);
        entries.push_back(ov::test::ZipEntrySpec{"sounds/" + row.name, bytes, 0, 0, Bytes()});
    }
    // Each level's music (its "music" line): a streamed track of the music group.
    for (const levelfile::SLevelSource& level : m_levels) {
        if (level.music.empty())
            continue;
        for (const ov::test::SoundTableRow& row : rows)
            if (row.name == level.music)
                return Fail("level " + level.fileName + ": the sound " + level.music + " is already in the table");
        ov::test::SoundTableRow row;
        row.name = level.music;
        row.group = 2;
        row.loadMode = 0;
        row.decoderType = 3;
        rows.push_back(row);
        entries.push_back(ov::test::ZipEntrySpec{"sounds/" + row.name, TitleMusic(LevelChords, 0.25), 0, 0, Bytes()});
    }
    entries.push_back(
        ov::test::ZipEntrySpec{"soundsInfo.dat", ov::test::WriteSoundTable(rows), 0, 0, Bytes()});
    const Bytes archive = ov::test::WriteStoredZip(entries);
    return Put("sounds_hi.ovza", archive) && Put("sounds_lo.ovza", archive);
}

bool CWriter::Effects()
{
    const effectsfile::Bytes effects = effectsfile::WriteEffectsFile(effectsfile::SampleEffects());
    ov::tools::OvaWriter ova;
    ova.addPlain("effects.bin", std::string(effects.begin(), effects.end()));
    if (!Archive("effects.ova", ova))
        return false;
    std::string why;
    if (!ov::modelfile::WriteBuiltInEffects(m_options.OutDir, why))
        return Fail("the built-in effects cannot be written: " + why);
    if (m_written)
        for (const char* name : {"DefaultEffects.bdae", "ShadowVolume.bdae"})
            m_written->push_back(name);
    // The full-screen effects' file (a level asks for it as it loads), its shaders and the
    // lens's normal map.
    if (!ov::modelfile::WritePostEffects(m_options.OutDir, why))
        return Fail("the post effects cannot be written: " + why);
    if (m_written) {
        m_written->push_back(ov::modelfile::PostEffectsFileName);
        m_written->push_back(ov::modelfile::SphereNormalFileName);
        for (const auto& shader : ov::modelfile::PostEffectShaderSources())
            m_written->push_back(shader.first);
    }
    // The shader manager's extra configuration text, put before every shader: none.
    return Put("glsl.config", Bytes());
}

bool CWriter::EmptyArchives()
{
    const char* const names[] = {"location_001_DesertPlanet.ova", "location_002_Jungle.ova",
                                 "location_003_winter.ova",       "location_004_ship.ova",
                                 "location_005_SpaceCity.ova",    "location_sandbox.ova",
                                 "weapons.ova",                   "actors.ova",
                                 "particlesystems.ova"};
    for (const levelfile::SLevelSource& level : m_levels) {
        bool known = level.archive.empty() || level.archive == "levels.ova";
        for (const char* name : names)
            known = known || level.archive == name;
        if (!known)
            return Fail("level " + level.fileName + ": the game opens no archive " + level.archive);
    }
    for (const char* name : names) {
        ov::tools::OvaWriter ova;
        bool levels = false;
        for (const levelfile::SLevelSource& level : m_levels)
            if (level.archive == name) {
                if (!AddLevel(ova, level))
                    return false;
                levels = true;
            }
        if (!levels)
            ova.addPlain("contents.txt", std::string("The sample data set has no content for ") +
                                             name + " yet.\n");
        if (!Archive(name, ova))
            return false;
    }
    return true;
}

bool CWriter::Run()
{
    mkdir(m_options.OutDir.c_str(), 0755);
    struct stat st;
    if (stat(m_options.OutDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Fail("cannot make the folder " + m_options.OutDir);
    if (!Levels() || !Strings() || !Fonts())
        return false;
    ov::tools::OvaWriter sprites;
    for (const auto& f : m_fonts)
        AddFont(sprites, f.first, f.second);
    if (!Pictures(sprites) || !Archive("sprites.ova", sprites))
        return false;
    return Menus() && Library() && Sounds() && Effects() && EmptyArchives();
}

} // namespace

// The dead player's overlay (frame 0 of "endgame.bsprite", drawn at the screen's top left): a
// red rim, strong at the edges and gone DeadRimDepth pixels in, over the level. The atlas holds
// the top and bottom bands (1024 wide) and a piece of the left and right bands, which the
// frame repeats down the screen's whole height (the corners take both, and redden most).
const int DeadRimDepth = 64;
const int DeadSidePieceH = 600 / 4;
CCanvas DeadOverlayAtlas()
{
    CCanvas atlas(1024, 2 * DeadRimDepth + DeadSidePieceH);
    atlas.Fill(Rgb(0, 0, 0, 0));
    for (int d = 0; d < DeadRimDepth; ++d) {
        const SColour red = Rgb(220, 0, 0, uint8_t(210 * (DeadRimDepth - d) / DeadRimDepth));
        for (int x = 0; x < 1024; ++x) {
            atlas.Blend(x, d, red);                         // top band: the edge on row 0
            atlas.Blend(x, 2 * DeadRimDepth - 1 - d, red);  // bottom band: the edge on its last row
        }
        for (int y = 2 * DeadRimDepth; y < atlas.Height(); ++y) {
            atlas.Blend(d, y, red);                         // left piece: the edge on column 0
            atlas.Blend(2 * DeadRimDepth - 1 - d, y, red);  // right piece: the edge on its last column
        }
    }
    return atlas;
}

spritefile::Sprite DeadOverlaySprite()
{
    spritefile::Sprite s;
    const int modules[4][4] = {{0, 0, 1024, DeadRimDepth},
                               {0, DeadRimDepth, 1024, DeadRimDepth},
                               {0, 2 * DeadRimDepth, DeadRimDepth, DeadSidePieceH},
                               {DeadRimDepth, 2 * DeadRimDepth, DeadRimDepth, DeadSidePieceH}};
    AddModules(s.modules, modules);
    auto add = [&s](int target, int x, int y) {
        spritefile::FrameModule fm;
        fm.target = uint16_t(target);
        fm.x = int16_t(x);
        fm.y = int16_t(y);
        s.fmodules.push_back(fm);
    };
    add(0, 0, 0);
    add(1, 0, 600 - DeadRimDepth);
    for (int i = 0; i < 4; ++i) {
        add(2, 0, i * DeadSidePieceH);
        add(3, 1024 - DeadRimDepth, i * DeadSidePieceH);
    }
    spritefile::Frame f;
    f.first = 0;
    f.count = uint16_t(s.fmodules.size());
    s.frames.push_back(f);
    return s;
}

// A chevron of two strokes (discs along each), pointing left (dir -1) or right (dir 1).
void Chevron(CCanvas& atlas, int cx, int cy, int size, int dir, SColour c)
{
    for (int i = 0; i <= size; ++i) {
        const float x = float(cx) - float(dir) * (float(size) / 2 - float(i));
        atlas.Disc(x, float(cy - size + i), 3.0f, c);
        atlas.Disc(x, float(cy + size - i), 3.0f, c);
    }
}

// The in-game menu pages' controls, below the pop-up: the way back (its face and pressed
// face), an on and an off box, a slider's bar and the two arrows of the control scheme page.
void DrawMenuPageControls(CCanvas& atlas)
{
    for (int i = 0; i < 2; ++i) {
        const int x = MenuBackAtlasX + i * (MenuBackW + 4);
        atlas.RoundBox(x, MenuControlsAtlasY, MenuBackW, MenuBackH, 14, i ? ButtonBottom : ButtonTop,
                       i ? ButtonTop : ButtonBottom, 2, ButtonEdge);
        Chevron(atlas, x + MenuBackW / 2, MenuControlsAtlasY + MenuBackH / 2, 14, -1, White);
    }
    atlas.RoundBox(MenuToggleAtlasX, MenuControlsAtlasY, MenuToggleSize, MenuToggleSize, 10, ButtonTop, ButtonBottom, 2,
                   ButtonEdge);
    atlas.Disc(MenuToggleAtlasX + MenuToggleSize / 2.0f, MenuControlsAtlasY + MenuToggleSize / 2.0f, 12.0f, White);
    atlas.RoundBox(MenuToggleAtlasX + MenuToggleSize + 4, MenuControlsAtlasY, MenuToggleSize, MenuToggleSize, 10,
                   PanelTop, PanelBottom, 2, PanelEdge);
    for (int i = 0; i < 2; ++i) {
        const int x = MenuArrowAtlasX + i * (MenuArrowSize + 4);
        atlas.RoundBox(x, MenuControlsAtlasY, MenuArrowSize, MenuArrowSize, 14, ButtonTop, ButtonBottom, 2, ButtonEdge);
        Chevron(atlas, x + MenuArrowSize / 2, MenuControlsAtlasY + MenuArrowSize / 2, 14, i ? 1 : -1, White);
    }
    atlas.RoundBox(0, MenuSliderAtlasY, MenuSliderW, MenuSliderH, MenuSliderH / 2, PanelTop, PanelBottom, 2, PanelEdge);
}

// The hit indicators' pieces in the interface atlas (the level tints them: white for a hit from
// a direction, red for the flash of a hit without one and for low health): HitMarkerCount
// wedges of HitMarkerSize square in a row from (0, HitMarkerAtlasY), the n-th pointing away from
// the cell's centre n x 45 degrees clockwise from up; under them the rim's four edge pieces, each
// opaque at the screen's edge and clear inwards (top, bottom: HitRimLong x HitRimDepth; left,
// right: HitRimDepth x HitRimLong).
const int HitMarkerAtlasY = 660;
const int HitMarkerSize = 64;
const int HitMarkerCount = 8;
const int HitRimAtlasY = HitMarkerAtlasY + HitMarkerSize + 8;
const int HitRimLong = 64;
const int HitRimDepth = 40;
// The wedges stand this far from the screen's centre.
const int HitMarkerRadius = 190;

void DrawHitIndicators(CCanvas& atlas)
{
    for (int n = 0; n < HitMarkerCount; ++n) {
        const double a = double(n) * 3.14159265358979 / 4.0;
        const double ux = std::sin(a), uy = -std::cos(a); // outwards, screen y down
        const int x0 = n * HitMarkerSize;
        for (int y = 0; y < HitMarkerSize; ++y)
            for (int x = 0; x < HitMarkerSize; ++x) {
                const double px = x + 0.5 - HitMarkerSize / 2.0, py = y + 0.5 - HitMarkerSize / 2.0;
                const double u = px * ux + py * uy, v = -px * uy + py * ux;
                // A wedge with its tip outwards: 30 pixels from base to tip, 44 across its base.
                const double half = (18.0 - u) * 22.0 / 30.0;
                if (u < -12.0 || u > 18.0 || std::fabs(v) > half)
                    continue;
                const float edge = float(std::min(1.0, std::min(half - std::fabs(v), u + 12.0)));
                atlas.Blend(x0 + x, HitMarkerAtlasY + y, Rgb(255, 255, 255, 230), std::max(0.0f, edge));
            }
    }
    for (int d = 0; d < HitRimDepth; ++d) {
        const int alpha = 220 * (HitRimDepth - d) / HitRimDepth;
        for (int l = 0; l < HitRimLong; ++l) {
            atlas.Blend(l, HitRimAtlasY + d, Rgb(255, 255, 255, alpha));                                // top
            atlas.Blend(HitRimLong + l, HitRimAtlasY + HitRimDepth - 1 - d, Rgb(255, 255, 255, alpha)); // bottom
            atlas.Blend(2 * HitRimLong + d, HitRimAtlasY + l, Rgb(255, 255, 255, alpha));               // left
            atlas.Blend(2 * HitRimLong + 2 * HitRimDepth - 1 - d, HitRimAtlasY + l,
                        Rgb(255, 255, 255, alpha)); // right
        }
    }
}

CCanvas InterfaceAtlas()
{
    CCanvas atlas(512, 1024);
    DrawScreenButtons(atlas);
    // The fire and move buttons (frames 3 to 6) and the jump button (78, 79 pressed): opaque
    // faces, so that a player sees where to tap.
    atlas.Disc(170, 40, 38, Rgb(200, 64, 48));
    atlas.Ring(170, 40, 34, 3, Rgb(255, 255, 255));
    atlas.Disc(150, 104, 19, Rgb(72, 176, 88));
    atlas.Ring(150, 104, 16, 2, Rgb(255, 255, 255));
    // The achievements' pop-up (PopupWidth x PopupHeight): a dark panel with a glowing band at
    // the top, which the heading and title are written under; while it opens and closes, a
    // strip and a half-height panel. Under them the lists' separator: a thin glowing line.
    atlas.RoundBox(0, 256, PopupWidth, PopupHeight, 16, PanelTop, PanelBottom, 3, Glow);
    atlas.RoundBox(12, 264, PopupWidth - 24, 28, 10, ButtonTop, ButtonBottom);
    atlas.RoundBox(0, 384, PopupWidth, 64, 16, PanelTop, PanelBottom, 3, Glow);
    atlas.RoundBox(0, 452, PopupWidth, 16, 8, ButtonTop, ButtonBottom);
    atlas.RoundBox(0, 472, 400, 4, 2, Glow, ButtonBottom);
    // The in-game menu's panel: one even colour, so that any piece of it tiles the panel; its
    // tab header and the chosen tab's header.
    atlas.RoundBox(MenuPanelAtlasX, 0, MenuPanelTileW, MenuPanelTileH, 0, PanelBottom, PanelBottom);
    atlas.RoundBox(MenuPanelAtlasX, MenuTabAtlasY, MenuTabW, MenuTabH, 10, PanelTop, PanelBottom, 2, PanelEdge);
    atlas.RoundBox(MenuPanelAtlasX, MenuTabAtlasY + MenuTabH + 2, MenuTabW, MenuTabH, 10, ButtonTop, ButtonBottom, 2,
                   Glow);
    DrawMenuPageControls(atlas);
    DrawHitIndicators(atlas);
    return atlas;
}

spritefile::Sprite InterfaceSprite()
{
    spritefile::Sprite hud = PictureSprite(128, 128, 1, 2);
    // Modules 1 to 10: nothing, the screens' button and its pressed face, the scroll knob, the
    // fire and jump faces, the pop-up, its half panel and strip, the separator.
    const int hudModules[][4] = {{0, 255, 1, 1},   {0, 132, 240, 56},          {0, 192, 240, 56},
                                 {240, 0, 16, 48}, {130, 0, 80, 80},           {130, 84, 40, 40},
                                 {0, 256, PopupWidth, PopupHeight}, {0, 384, PopupWidth, 64},
                                 {0, 452, PopupWidth, 16},          {0, 472, 400, 4},
                                 {MenuBackAtlasX, MenuControlsAtlasY, MenuBackW, MenuBackH},
                                 {MenuBackAtlasX + MenuBackW + 4, MenuControlsAtlasY, MenuBackW, MenuBackH},
                                 {MenuToggleAtlasX, MenuControlsAtlasY, MenuToggleSize, MenuToggleSize},
                                 {MenuToggleAtlasX + MenuToggleSize + 4, MenuControlsAtlasY, MenuToggleSize, MenuToggleSize},
                                 {0, MenuSliderAtlasY, MenuSliderW, MenuSliderH},
                                 {MenuArrowAtlasX, MenuControlsAtlasY, MenuArrowSize, MenuArrowSize},
                                 {MenuArrowAtlasX + MenuArrowSize + 4, MenuControlsAtlasY, MenuArrowSize, MenuArrowSize}};
    AddModules(hud.modules, hudModules);
    // The round control (frame 0 idle, frame 1 the knob of a held stick) is centred on the
    // control's place: a stick's touch circle is centred there too. So are the fire and move
    // buttons (3 to 6), whose frames are their touch boxes. The jump button's frames (78, 79, its
    // touch box too) stand just right of its place, and the special powers' button's (165 and
    // 166, its touch box, the fire face) PowerBoxOffsetX right of its top left: placed where the
    // layouts put them (jump at W - 96, H - 99 under FIRE's right edge; the special powers at
    // W - 116, H - 224 beside FIRE and the second fire button), centred boxes overlapped FIRE's
    // box, so that a touch on one's face went to the other.
    // Frames 100 and 101 are the screens' button (pressed), 107 the scroll panel (below), 58 the
    // separator (centred on its place), 167 to 169 a usable power's face inside the special
    // powers' button (the jump
    // face; 170 to 172, a power in its cool-down, draw nothing), 184 the pop-up and 181 to 183 its opening steps (the
    // strip, the half panel, the panel), placed across the middle of a 1024-pixel screen; the
    // frames between draw nothing.
    hud.fmodules[0].x = -64;
    hud.fmodules[0].y = -64;
    const int popupX = (1024 - PopupWidth) / 2;
    for (int frame = 1; frame <= std::max(PopupFrame, 107); ++frame) {
        spritefile::FrameModule fm;
        fm.target = 1;
        if (frame == 1) {
            fm.target = 0;
            fm.x = fm.y = -64;
        } else if (frame == 100 || frame == 101) {
            fm.target = uint16_t(frame == 100 ? 2 : 3);
            fm.x = int16_t(ButtonFaceOffsetX);
        } else if (frame == 88 || frame == 89) {
            fm.target = uint16_t(11 + frame - 88);  // the way back, pressed
        } else if (frame >= 92 && frame <= 95) {
            fm.target = uint16_t(frame <= 93 ? 13 : 14);  // on, off
        } else if (frame == 63 || frame == 64) {
            fm.target = 15;  // a slider's bar
        } else if (frame == 65 || frame == 66) {
            fm.target = 6;  // a slider's knob
            fm.x = fm.y = -20;
        } else if (frame >= 96 && frame <= 99) {
            fm.target = uint16_t(frame <= 97 ? 16 : 17);  // previous, next
        } else if (frame >= 3 && frame <= 6) {
            fm.target = 5;
            fm.x = fm.y = -40;
        } else if (frame == 78 || frame == 79) {
            fm.target = 6;
            fm.x = int16_t(JumpFaceOffsetX);
            fm.y = -20;
        } else if (frame == 165 || frame == 166) {
            fm.target = 5;  // the special powers' button: its touch box
            fm.x = int16_t(PowerBoxOffsetX);
        } else if (frame >= 167 && frame <= 169) {
            fm.target = 6;  // a special power's face inside it (its disabled frames draw nothing)
            fm.x = int16_t(PowerBoxOffsetX + 20);
            fm.y = 20;
        } else if (frame == 58) {
            fm.target = 10;
            fm.x = -200;
        } else if (frame == PopupFrame || frame == PopupFrame - 1) {
            fm.target = 7;
            fm.x = int16_t(popupX);
        } else if (frame == PopupFrame - 2) {
            fm.target = 8;
            fm.x = int16_t(popupX);
            fm.y = (PopupHeight - 64) / 2;
        } else if (frame == PopupFrame - 3) {
            fm.target = 9;
            fm.x = int16_t(popupX);
            fm.y = (PopupHeight - 16) / 2;
        }
        hud.fmodules.push_back(fm);
        spritefile::Frame f;
        f.first = uint16_t(frame);
        f.count = 1;
        hud.frames.push_back(f);
    }
    // Animations 2 to 4 (at rest, held, pressed) are the death screen's buttons: the
    // screens' button face and its pressed face; the others up to 11 draw nothing. 12 opens
    // the pop-up (strip, half panel, panel: two updates each), 13 holds it, 14 closes it.
    const std::vector<std::vector<int>> animFrames = {
        {2}, {2}, {100}, {101}, {101}, {2}, {2}, {2}, {2}, {2}, {2}, {2},
        {PopupFrame - 3, PopupFrame - 2, PopupFrame - 1}, {PopupFrame},
        {PopupFrame - 1, PopupFrame - 2, PopupFrame - 3}};
    for (const std::vector<int>& frames : animFrames) {
        spritefile::Anim a;
        a.count = uint8_t(frames.size());
        a.first = uint16_t(hud.aframes.size());
        for (int frame : frames) {
            spritefile::AnimFrame af;
            af.frame = uint16_t(frame);
            af.duration = uint8_t(frames.size() > 1 ? 2 : 1);
            hud.aframes.push_back(af);
        }
        hud.anims.push_back(a);
    }
    // The in-game menu's panel (104 to 106 share it) and tab headers (102, 103).
    const int panelModule = int(hud.modules.size());
    for (const int w : {MenuPanelTileW, MenuPanelW - 2 * MenuPanelTileW}) {
        spritefile::Module m;
        m.x = int16_t(MenuPanelAtlasX);
        m.width = int16_t(w);
        m.height = int16_t(MenuPanelTileH);
        hud.modules.push_back(m);
    }
    for (int i = 0; i < 2; ++i) {
        spritefile::Module m;
        m.x = int16_t(MenuPanelAtlasX);
        m.y = int16_t(MenuTabAtlasY + i * (MenuTabH + 2));
        m.width = int16_t(MenuTabW);
        m.height = int16_t(MenuTabH);
        hud.modules.push_back(m);
    }
    const uint16_t panelFirst = uint16_t(hud.fmodules.size());
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) {
            spritefile::FrameModule fm;
            fm.target = uint16_t(panelModule + (column == 2 ? 1 : 0));
            fm.x = int16_t(column * MenuPanelTileW);
            fm.y = int16_t(row * MenuPanelTileH);
            hud.fmodules.push_back(fm);
        }
    for (int frame = 104; frame <= 106; ++frame) {
        hud.frames[std::size_t(frame)].first = panelFirst;
        hud.frames[std::size_t(frame)].count = 6;
    }
    for (int i = 0; i < 2; ++i) {
        spritefile::FrameModule& fm = hud.fmodules[std::size_t(hud.frames[std::size_t(102 + i)].first)];
        fm.target = uint16_t(panelModule + 2 + i);
        fm.x = int16_t(MenuTabOffsetX);
        fm.y = int16_t(MenuTabOffsetY);
    }
    // Frame 107, the scroll panel (ScrollPanelW x ScrollPanelH from its top left): the
    // end-of-level figures scroll inside it (its box is the scroll bar's, its inside less 20
    // pixels above and below their clip), the upgrades screen and the minigame's help stand on
    // it. Tiled from the menu panel's even piece, the last row from a shorter cut of it, so
    // that no two tiles overlap.
    const int scrollRowH = ScrollPanelH - 2 * MenuPanelTileH;
    const int scrollModule = int(hud.modules.size());
    {
        spritefile::Module m;
        m.x = int16_t(MenuPanelAtlasX);
        m.width = int16_t(MenuPanelTileW);
        m.height = int16_t(scrollRowH);
        hud.modules.push_back(m);
    }
    const uint16_t scrollFirst = uint16_t(hud.fmodules.size());
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column * MenuPanelTileW < ScrollPanelW; ++column) {
            spritefile::FrameModule fm;
            fm.target = uint16_t(row < 2 ? panelModule : scrollModule);
            fm.x = int16_t(column * MenuPanelTileW);
            fm.y = int16_t(row * MenuPanelTileH);
            hud.fmodules.push_back(fm);
        }
    hud.frames[107].first = scrollFirst;
    hud.frames[107].count = uint16_t(hud.fmodules.size() - scrollFirst);
    // The level's hit indicators, drawn from the screen's centre (a 1024 x 600 screen): frame 8
    // the rim of a flash or of low health round the whole screen, frames 9 to 16 a wedge at the
    // side a hit came from (9 the front, at the top, then clockwise: 11 the right, 13 behind, at
    // the bottom, 15 the left).
    const int markerModule = int(hud.modules.size());
    for (int n = 0; n < HitMarkerCount; ++n) {
        spritefile::Module m;
        m.x = int16_t(n * HitMarkerSize);
        m.y = int16_t(HitMarkerAtlasY);
        m.width = m.height = int16_t(HitMarkerSize);
        hud.modules.push_back(m);
    }
    const int rimModule = int(hud.modules.size());
    const int rimPlaces[4][4] = {{0, HitRimAtlasY, HitRimLong, HitRimDepth},
                                 {HitRimLong, HitRimAtlasY, HitRimLong, HitRimDepth},
                                 {2 * HitRimLong, HitRimAtlasY, HitRimDepth, HitRimLong},
                                 {2 * HitRimLong + HitRimDepth, HitRimAtlasY, HitRimDepth, HitRimLong}};
    AddModules(hud.modules, rimPlaces);
    const uint16_t rimFirst = uint16_t(hud.fmodules.size());
    auto rimPiece = [&hud, rimModule](int piece, int x, int y) {
        spritefile::FrameModule fm;
        fm.target = uint16_t(rimModule + piece);
        fm.x = int16_t(x);
        fm.y = int16_t(y);
        hud.fmodules.push_back(fm);
    };
    for (int x = -512; x < 512; x += HitRimLong) {
        rimPiece(0, x, -300);
        rimPiece(1, x, 300 - HitRimDepth);
    }
    for (int y = -300; y < 300; y += HitRimLong) {
        rimPiece(2, -512, std::min(y, 300 - HitRimLong));
        rimPiece(3, 512 - HitRimDepth, std::min(y, 300 - HitRimLong));
    }
    hud.frames[8].first = rimFirst;
    hud.frames[8].count = uint8_t(hud.fmodules.size() - rimFirst);
    for (int n = 0; n < HitMarkerCount; ++n) {
        const double a = double(n) * 3.14159265358979 / 4.0;
        spritefile::FrameModule fm;
        fm.target = uint16_t(markerModule + n);
        fm.x = int16_t(std::lround(HitMarkerRadius * std::sin(a)) - HitMarkerSize / 2);
        fm.y = int16_t(std::lround(-HitMarkerRadius * std::cos(a)) - HitMarkerSize / 2);
        hud.frames[std::size_t(9 + n)].first = uint16_t(hud.fmodules.size());
        hud.frames[std::size_t(9 + n)].count = 1;
        hud.fmodules.push_back(fm);
    }
    return hud;
}

const std::vector<SScreenText>& ScreenTexts()
{
    static const std::vector<SScreenText> texts = {
        // The level-flow screens' two button captions: back to the menus (the end of level, the
        // dead screen, a match's end) and on (to the upgrades, the next match, a loadout's OK).
        {4, "STR_CAPTION_MAIN_MENU", "MAIN MENU"},
        {6, "STR_CAPTION_CONTINUE", "CONTINUE"},
        // The end-of-level screen: its title, the heading of its figures and their labels.
        {344, "STR_END_LEVEL_TITLE", "MISSION COMPLETE"},
        {345, "STR_END_LEVEL_FIGURES", "STATISTICS"},
        {348, "STR_END_LEVEL_KILLS", "Kills:"},
        {349, "STR_END_LEVEL_CRITICAL_KILLS", "Critical kills:"},
        {350, "STR_END_LEVEL_WEAPON", "Favourite weapon:"},
        {351, "STR_END_LEVEL_ACCURACY", "Accuracy:"},
        {352, "STR_END_LEVEL_TIME", "Time:"},
        {542, "STR_END_LEVEL_CAMPAIGN_DONE", "CAMPAIGN COMPLETE"},
        {737, "STR_END_LEVEL_UPGRADE_POINTS", "Upgrade points:"},
        // The in-game menu's tabs: the level's objectives and the options.
        {126, "STR_MENU_TAB_OBJECTIVES", "OBJECTIVES"},
        {25, "STR_MENU_TAB_OPTIONS", "OPTIONS"},
        // The objectives tab's headers: over the level's briefing and over its objectives.
        {127, "STR_MENU_BRIEFING", "BRIEFING"},
        {128, "STR_MENU_OBJECTIVES", "CURRENT OBJECTIVE"},
        // The in-game menu's resume button and its options page's buttons.
        {26, "STR_MENU_RESUME", "RESUME"},
        {27, "STR_MENU_RESTART_CHECKPOINT", "LAST CHECKPOINT"},
        {28, "STR_MENU_RESTART_LEVEL", "RESTART LEVEL"},
        {114, "STR_MENU_AUDIO", "AUDIO"},
        {115, "STR_MENU_CONTROLS", "CONTROLS"},
        {116, "STR_MENU_ADVANCED", "ADVANCED"},
        // The audio page: its tab's title, its sliders' labels and the music box's button.
        {95, "STR_MENU_AUDIO_TITLE", "AUDIO"},
        {96, "STR_MENU_MASTER_VOLUME", "Master volume"},
        {97, "STR_MENU_EFFECTS_VOLUME", "Effects volume"},
        {98, "STR_MENU_MUSIC_VOLUME", "Music volume"},
        {134, "STR_MENU_MUSIC_BOX", "MUSIC BOX"},
        // The controls page: its switches (each text pair: on, off), the look speed's label,
        // the control scheme's and the button layout's buttons, and the layout screen's own.
        {71, "STR_MENU_LEFT_HANDED_ON", "Left-handed: on"},
        {72, "STR_MENU_LEFT_HANDED_OFF", "Left-handed: off"},
        {73, "STR_MENU_INVERT_Y_ON", "Invert look: on"},
        {74, "STR_MENU_INVERT_Y_OFF", "Invert look: off"},
        {559, "STR_MENU_GYROSCOPE_ON", "Tilt to aim: on"},
        {560, "STR_MENU_GYROSCOPE_OFF", "Tilt to aim: off"},
        {75, "STR_MENU_SENSITIVITY", "Look speed"},
        {79, "STR_MENU_CONTROL_SCHEME", "CONTROL SCHEME"},
        {125, "STR_MENU_CUSTOMIZE", "MOVE BUTTONS"},
        {124, "STR_MENU_CUSTOMIZE_RESET", "RESET"},
        {68, "STR_MENU_CUSTOMIZE_DONE", "DONE"},
        // The advanced page: its switches (each text pair: on, off) and the aim assist's
        // third level (its first two are the match screen's off and on).
        {87, "STR_MENU_ORIENTATION_UPRIGHT", "Screen: upright"},
        {88, "STR_MENU_ORIENTATION_TURNED", "Screen: turned"},
        {89, "STR_MENU_AUTO_LEVEL_ON", "Auto levelling: on"},
        {90, "STR_MENU_AUTO_LEVEL_OFF", "Auto levelling: off"},
        {60, "STR_MENU_QUICK_TURN_ON", "Quick turn: on"},
        {61, "STR_MENU_QUICK_TURN_OFF", "Quick turn: off"},
        {62, "STR_MENU_COMPASS_ON", "Compass: on"},
        {63, "STR_MENU_COMPASS_OFF", "Compass: off"},
        {804, "STR_MATCH_AIM_ASSIST_FULL", "Aim assist: full"},
        // The on-foot interface's interact button, shown at an object the player can use.
        {64, "STR_INTERACT", "USE"},
        // The restart buttons' questions.
        {107, "STR_CONFIRM_CHECKPOINT", "Restart from the last checkpoint?"},
        {432, "STR_CONFIRM_RESTART_LEVEL", "Restart the level from its start?"},
        // The confirm box's answers and the dead screen's restart and its question.
        {121, "STR_CONFIRM_YES", "YES"},
        {122, "STR_CONFIRM_NO", "NO"},
        {406, "STR_DEAD_RESTART", "RESTART"},
        {105, "STR_CONFIRM_QUIT", "Quit to the main menu? The level's progress is lost."},
        // The upgrades screen: title, cost, buy, the reasons buy is off, the question, points.
        {429, "STR_UPGRADES_TITLE", "UPGRADES"},
        {797, "STR_UPGRADES_COST", "Cost:"},
        {798, "STR_UPGRADES_BUY", "BUY"},
        {799, "STR_UPGRADES_TOO_DEAR", "Not enough upgrade points"},
        {800, "STR_UPGRADES_CONFIRM", "Spend the points on this upgrade?"},
        {801, "STR_UPGRADES_OWNED", "Already owned"},
        {827, "STR_UPGRADES_POINTS", "Points:"},
        // A match's loading screen: the player, the game mode and the match's three rules
        // (each text pair: off, on), and the game modes' names.
        {138, "STR_MATCH_PLAYER", "Player:"},
        {313, "STR_MATCH_MODE", "Game mode:"},
        {802, "STR_MATCH_AIM_ASSIST_OFF", "Aim assist: off"},
        {803, "STR_MATCH_AIM_ASSIST_ON", "Aim assist: on"},
        {94, "STR_MATCH_WEAPONS_STAY_OFF", "Weapons stay: off"},
        {93, "STR_MATCH_WEAPONS_STAY_ON", "Weapons stay: on"},
        {92, "STR_MATCH_FRIENDLY_FIRE_OFF", "Friendly fire: off"},
        {91, "STR_MATCH_FRIENDLY_FIRE_ON", "Friendly fire: on"},
        {278, "STR_MODE_DEATHMATCH", "Deathmatch"},
        {279, "STR_MODE_TEAM_DEATHMATCH", "Team deathmatch"},
        {280, "STR_MODE_CAPTURE_THE_FLAG", "Capture the flag"},
        {281, "STR_MODE_FREEZE", "Freeze tag"},
        {282, "STR_MODE_INSTANT_KILL", "Instant kill"},
        // The room filter's map button before a map is chosen.
        {283, "STR_MP_ANY_MAP", "Any map"},
        // The title of a match's results.
        {543, "STR_MP_RESULTS_TITLE", "MATCH RESULTS"},
        // The scoreboard (the in-game menu's first tab in a match, and the results): the tab's
        // caption, the match clock's line and the column titles of the rank, the player, the
        // kills, the deaths and the points (the friend buttons' column, 436, stays untitled). The
        // table reads them by id; their names are its own, since the online screens' tables find
        // their column titles by name and the first entry of a name wins (the room's RANK).
        {820, "STR_MP_TAB_SCORES", "SCORES"},
        {302, "STR_MP_TIME_LEFT", "Time left:"},
        {303, "STR_MP_NO_TIME_LIMIT", "No time limit"},
        {439, "STR_MP_SCORES_COLUMN_RANK", "#"},
        {160, "STR_MP_SCORES_COLUMN_PLAYER", "PLAYER"},
        {433, "STR_MP_SCORES_COLUMN_KILLS", "KILLS"},
        {438, "STR_MP_SCORES_COLUMN_DEATHS", "DEATHS"},
        {161, "STR_MP_SCORES_COLUMN_POINTS", "POINTS"},
        // The lost connection's title and its message for each reason (0 to 6).
        {143, "STR_LOST_TITLE", "CONNECTION LOST"},
        {403, "STR_LOST_NETWORK", "The network or the online service cannot be reached."},
        {402, "STR_LOST_CONNECTION", "The connection was lost."},
        {401, "STR_LOST_POOR", "The connection to the host became too poor: the match was left."},
        {404, "STR_LOST_WIRELESS", "The wireless network is off: the match was left."},
        {405, "STR_LOST_PLAYER", "The other player has left."},
        {144, "STR_LOST_ELSEWHERE", "Your account has logged in on another device."},
        {867, "STR_LOST_HOST", "The host has left the match."},
        // Two upgrades' descriptions (found by name).
        {805, "STR_UPGRADE_HEALTH", "Tougher armour: the shield holds a quarter more before it breaks."},
        {806, "STR_UPGRADE_DAMAGE", "Heavier rounds: every weapon deals a fifth more damage."},
    };
    return texts;
}

const std::vector<SNamedText>& DeathCauseTexts()
{
    static const std::vector<SNamedText> texts = {
        {"STR_DEAD_CAUSE_UNKNOWN", "You were killed."},
        {"STR_DEAD_CAUSE_SOLDIER", "Killed by a soldier."},
        {"STR_DEAD_CAUSE_DRONE", "Killed by a drone."},
        {"STR_DEAD_CAUSE_TURRET", "Killed by a turret."},
        {"STR_DEAD_CAUSE_MECH", "Killed by a mech."},
        {"STR_DEAD_CAUSE_ALIEN", "Killed by an alien."},
        {"STR_DEAD_CAUSE_FIRE", "Burned by a fire trail."},
        {"STR_DEAD_CAUSE_HAZARD", "Killed by a hazard."},
        {"STR_DEAD_CAUSE_VEHICLE", "Run down by a vehicle."},
        {"STR_DEAD_CAUSE_EXPLOSION", "Killed by an explosion."},
        {"STR_DEAD_CAUSE_CRUSH", "Crushed."},
        {"STR_DEAD_CAUSE_FALL", "Killed by a fall."},
        {"STR_DEAD_CAUSE_PLAIN", "You died."},
        {"STR_DEAD_CAUSE_CANNON", "Killed by a cannon."},
    };
    return texts;
}

std::vector<golfile::STemplate> SampleObjectTemplates()
{
    std::vector<golfile::STemplate> templates;
    // The match's other players: the figure, its body and its pistol.
    for (golfile::STemplate& remote : MatchRemotePlayerTemplates())
        templates.push_back(std::move(remote));
    // A match's player takes its weapons from the match's own table: the pistol, carried and
    // drawn, so that a player in a match shoots.
    auto matchArms = std::static_pointer_cast<CComponentWeaponManager>(golfile::MakeRecord(57));
    matchArms->m_aimAssistLevels.resize(3);
    matchArms->m_slotCount = 1;
    matchArms->m_weapons = {{MissionPistol, true, true}};
    templates.push_back({2521, "match weapons", {}, {{57, true, matchArms}}});
    // The mission's, each proving level's, the powers' and the HUD's templates.
    for (auto made : {&MissionTemplates, &ProvingTemplates, &ProvingArmsTemplates, &ProvingEnemyTemplates,
                      &ProvingAlienTemplates, &ProvingModesTemplates, &SamplePowerObjectTemplates,
                      &SamplePowerTemplates, &ov::hudmodel::HudLibraryTemplates})
        for (golfile::STemplate& t : made())
            templates.push_back(std::move(t));
    return templates;
}

const levelfile::TTemplateRecordTypes& SampleTemplateRecordTypes()
{
    static const levelfile::TTemplateRecordTypes types = levelfile::TemplateRecordTypes(SampleObjectTemplates());
    return types;
}

bool WriteSampleData(const SOptions& options, std::string& error, std::vector<std::string>* written)
{
    error.clear();
    CWriter writer(options, error, written);
    return writer.Run();
}

const std::vector<std::string>& BootFiles()
{
    static const std::vector<std::string> files = {
        "strings.ova",    "sprites.ova",    "menus.ova",          "effects.ova",
        "levels.ova",     "sounds_hi.ovza", "DefaultEffects.bdae"};
    return files;
}

// The player's weapons' HUD sprites: frame 0 the weapon's icon (a side view on a dark plate,
// centred on its height at the frame's origin), which the end-of-level screen shows beside the
// favourite weapon's label; frames 4 to 18 the crosshair's pieces, five a look (the centre, then
// the four corners, each a small square centred on its place): 4 to 8 white (nothing aimed at),
// 9 to 13 red (a target under the aim), 14 to 18 grey (out of range); 1 to 3 draw nothing.
spritefile::Sprite WeaponHudSprite()
{
    spritefile::Sprite s;
    spritefile::Module m;
    m.width = int16_t(WeaponIconWidth);
    m.height = int16_t(WeaponIconHeight);
    s.modules.push_back(m);
    for (int look = 0; look < 3; ++look) {
        spritefile::Module piece;
        piece.x = int16_t(look * (CrosshairPiece + 2));
        piece.y = int16_t(WeaponIconHeight);
        piece.width = piece.height = int16_t(CrosshairPiece);
        s.modules.push_back(piece);
    }
    spritefile::FrameModule fm;
    fm.y = int16_t(-WeaponIconHeight / 2);
    s.fmodules.push_back(fm);
    for (int look = 0; look < 3; ++look) {
        spritefile::FrameModule piece;
        piece.target = uint16_t(1 + look);
        piece.x = piece.y = int16_t(-CrosshairPiece / 2);
        s.fmodules.push_back(piece);
    }
    for (int frame = 0; frame < 19; ++frame) {
        spritefile::Frame f;
        f.count = frame == 0 || frame >= 4 ? 1 : 0;
        f.first = uint16_t(frame >= 4 ? 1 + (frame - 4) / 5 : 0);
        s.frames.push_back(f);
    }
    return s;
}

void DrawCrosshairPieces(CCanvas& icon)
{
    const SColour looks[3] = {Rgb(255, 255, 255), Rgb(255, 40, 40), Rgb(150, 150, 150)};
    for (int look = 0; look < 3; ++look)
        icon.RoundBox(look * (CrosshairPiece + 2), WeaponIconHeight, CrosshairPiece, CrosshairPiece, 0, looks[look],
                      looks[look]);
}

CCanvas WeaponIcon(const std::string& weapon)
{
    const bool rifle = weapon == "rifle";
    const SColour body = rifle ? WeaponIconRifle : WeaponIconPistol;
    const SColour dark = Rgb(body.r / 2, body.g / 2, body.b / 2);
    CCanvas icon(WeaponIconWidth, WeaponHudTextureHeight);
    icon.Fill(Rgb(0, 0, 0, 0));
    DrawCrosshairPieces(icon);
    icon.RoundBox(0, 0, WeaponIconWidth, WeaponIconHeight, 8, Rgb(20, 28, 48, 220), Rgb(10, 14, 30, 220), 1, PanelEdge);
    // Body, grip (and the rifle's stock), then the barrel over them in the weapon's colour,
    // facing right: the barrel runs from x 30 to 82 (pistol) or 40 to 120 (rifle), y 12 to 20.
    icon.RoundBox(rifle ? 30 : 22, 14, rifle ? 52 : 40, 14, 4, body, dark);
    icon.RoundBox(rifle ? 46 : 26, 24, 12, 18, 4, dark, dark);
    if (rifle)
        icon.RoundBox(8, 16, 26, 18, 5, dark, body);
    const int barrelStart = rifle ? 40 : 30;
    const int barrelEnd = rifle ? 120 : 82;
    icon.RoundBox(barrelStart, 12, barrelEnd - barrelStart, 8, 3, body, body);
    return icon;
}

void AddWeaponIcons(ov::tools::OvaWriter& ova)
{
    const std::vector<uint8_t> sprite = spritefile::Write(WeaponHudSprite());
    for (const char* weapon : {"pistol", "rifle", "detonator"}) {
        const std::vector<uint8_t> texture = PvrBytes(WeaponIcon(weapon));
        ova.addPlain(WeaponHudSpriteName(weapon), std::string(sprite.begin(), sprite.end()));
        ova.addPlain(std::string("hud_") + weapon + ".pvr", std::string(texture.begin(), texture.end()));
    }
}

std::string WeaponHudSpriteName(const std::string& weapon)
{
    return "hud_" + weapon + ".bsprite";
}

// The upgrades screen's sprite: twelve icons (frames 0 to 11, each a badge of its own colour
// with its initials), the locked icon (12), the selection frame drawn over an icon (13) and the
// owned mark at an icon's top right (14), all placed from the icon's top left corner.
const std::vector<SUpgradeIcon>& UpgradeIcons()
{
    static const std::vector<SUpgradeIcon> icons = {
        {"HP", {200, 60, 60, 255}},   {"DMG", {220, 120, 40, 255}}, {"ACC", {70, 130, 210, 255}},
        {"RLD", {90, 180, 90, 255}},  {"AMM", {190, 170, 60, 255}}, {"SPD", {60, 170, 180, 255}},
        {"ARM", {140, 90, 190, 255}}, {"GRN", {110, 140, 60, 255}}, {"SHD", {70, 90, 200, 255}},
        {"REG", {200, 90, 150, 255}}, {"FOC", {160, 160, 170, 255}}, {"CRT", {210, 70, 110, 255}},
    };
    return icons;
}

void AddUpgradeIcons(ov::tools::OvaWriter& ova, const SArtFont& font)
{
    const int size = UpgradeIconSize;
    const int cell = size + 8;
    CCanvas atlas(512, 512);
    atlas.Fill(Rgb(0, 0, 0, 0));
    spritefile::Sprite s;
    auto place = [&](int index, int w, int h, int fx, int fy) {
        const int x = (index % 4) * cell, y = (index / 4) * cell;
        AddOneModuleFrame(s, x, y, w, h, fx, fy);
        return std::pair<int, int>(x, y);
    };
    const std::vector<SUpgradeIcon>& icons = UpgradeIcons();
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const std::pair<int, int> at = place(int(i), size, size, 0, 0);
        const SColour c = icons[i].colour;
        atlas.RoundBox(at.first, at.second, size, size, 16, c, Rgb(c.r / 2, c.g / 2, c.b / 2), 3, Rgb(255, 255, 255, 200));
        atlas.CentredText(font, icons[i].initials, at.first + size / 2, at.second + size / 2, White);
    }
    // Locked: a grey badge with a dark padlock.
    std::pair<int, int> at = place(12, size, size, 0, 0);
    atlas.RoundBox(at.first, at.second, size, size, 16, UpgradeLockedGrey, Rgb(60, 60, 64), 3, Rgb(150, 150, 150));
    atlas.Ring(float(at.first + size / 2), float(at.second + size / 2 - 10), 14.0f, 5.0f, Rgb(30, 30, 34));
    atlas.RoundBox(at.first + size / 2 - 22, at.second + size / 2 - 6, 44, 32, 5, Rgb(30, 30, 34), Rgb(30, 30, 34));
    // The selection: a bright outline a little larger than an icon, open in the middle.
    at = place(13, size + 8, size + 8, -4, -4);
    atlas.RoundBox(at.first, at.second, size + 8, size + 8, 18, Rgb(0, 0, 0, 0), Rgb(0, 0, 0, 0), 4, UpgradeSelection);
    // Owned: a green disc with a white ring at the icon's top right.
    at = place(14, 28, 28, size - 22, -6);
    atlas.Disc(float(at.first + 14), float(at.second + 14), 12.0f, Rgb(60, 190, 80));
    atlas.Ring(float(at.first + 14), float(at.second + 14), 12.0f, 2.0f, White);
    s.images = 1;
    const std::vector<uint8_t> sprite = spritefile::Write(s);
    const std::vector<uint8_t> texture = PvrBytes(atlas);
    ova.addPlain("upgrades.bsprite", std::string(sprite.begin(), sprite.end()));
    ova.addPlain("upgrades.pvr", std::string(texture.begin(), texture.end()));
}

void AddOneModuleFrame(spritefile::Sprite& s, int x, int y, int w, int h, int fx, int fy)
{
    spritefile::Module m;
    m.x = int16_t(x);
    m.y = int16_t(y);
    m.width = int16_t(w);
    m.height = int16_t(h);
    s.modules.push_back(m);
    spritefile::FrameModule fm;
    fm.target = uint16_t(s.modules.size() - 1);
    fm.x = int16_t(fx);
    fm.y = int16_t(fy);
    s.fmodules.push_back(fm);
    spritefile::Frame f;
    f.first = uint16_t(s.fmodules.size() - 1);
    f.count = 1;
    s.frames.push_back(f);
}

} // namespace sampledata
