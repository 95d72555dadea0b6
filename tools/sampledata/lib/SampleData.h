// The sample data set: everything the game opens from its data folder on the way from start-up
// to the main menu, written with the project's writers from the readable sources in data/
// (string tables, menu scripts, the sound table) and pictures and sounds made by code.
//
// The data folder's layout ("<run folder>/app/native/data/"):
//   strings.ova          MAIN_<code>.bin/.off for the nine languages (with the achievements'
//                        titles, texts and headings), MAIN_map.bin
//   sprites.ova          fonts (Latin, Japanese, Korean, Chinese), logo, splash, menu and
//                        interface sprites with their ".pvr" textures (the interface's with the
//                        achievements' pop-up), the loading bar, each level's loading picture
//                        ("LOADING_<name>") and each achievement's icon ("ACHIEV_<name>")
//   menus.ova            "menus.lvc": main menu, options screen, 2D screen
//   effects.ova          "effects.bin"
//   levels.ova           "gol.bin": level list, player skin, multiplayer tables; the levels
//                        of data/levels/*.txt as "<name>.lvc"
//   location_*.ova, weapons.ova, actors.ova, particlesystems.ova: the archives the start-up
//                        adds; the levels of data/levels/*.txt as "<name>.lvc" in the archive
//                        each names (levels.ova when it names none), a note in the others
//   DefaultEffects.bdae, ShadowVolume.bdae, shaders/   the engine's built-in effects
//   soundsInfo.dat, sounds_hi.ovza, sounds_lo.ovza       the sound table and the sounds
#pragma once

#include "tools/golfile/lib/GolWriter.h"
#include "tools/levelfile/lib/LevelSource.h"
#include "tools/sampledata/lib/SampleArt.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <string>
#include <vector>

namespace ov {
namespace tools {
class OvaWriter;
} // namespace tools
} // namespace ov

namespace sampledata {

struct SOptions
{
    // The folder of the readable sources (the repository's data/).
    std::string SourceDir;
    // The data folder to fill (made when missing).
    std::string OutDir;
    // Rasterise the Japanese, Korean and Chinese fonts (large tables); false leaves them out,
    // for tests that only need the Latin ones.
    bool AsianFonts = true;
};

// Writes the whole set. False with the reason when a source cannot be read, a font cannot be
// found or a file cannot be written. `written` receives the names of the files written.
bool WriteSampleData(const SOptions& options, std::string& error,
                     std::vector<std::string>* written = nullptr);

// The library's templates that levels place (all but its level lists and the game's tables),
// as "gol.bin" holds them, and the record types each lists, with which the sample set reads
// the level sources (so that every placement carries the settings its template's objects read
// from the level).
std::vector<golfile::STemplate> SampleObjectTemplates();
const levelfile::TTemplateRecordTypes& SampleTemplateRecordTypes();

// The levels' interface sprite ("interface.bsprite") and its atlas ("interface.pvr"): the round
// control (frame 0; frame 1 the knob of a held stick), the fire and move buttons (3 to 6) and
// the jump button (78, 79), each centred on its control's place; the screens' buttons (100, 101
// pressed) and the scroll panel (107: 720 x 442 from its top left); the lists' separator (58), the achievements' pop-up
// (184) and its opening steps (181 to 183) with animations 12 to 14; the in-game menu's tab
// headers (102, 103 chosen) and its panel (104 to 106); the hit indicators drawn from the
// screen's centre (8 a rim round the screen, 9 to 16 a wedge at the side a hit came from, the
// front at the top, clockwise); the other frames draw nothing.
spritefile::Sprite InterfaceSprite();
// How far right of its place the jump button's face (frames 78 and 79, 40 x 40, its touch box)
// starts, and of its top left the special powers' button's box (frames 165 and 166): clear of
// FIRE's box where the layouts put them.
const int JumpFaceOffsetX = 1;
const int PowerBoxOffsetX = 28;
// Appends a frame of one module to `s`: the module (x, y, w, h) of the atlas drawn at (fx, fy) of
// the frame. Appended in order, the n-th call's module, frame module and frame all have index n.
void AddOneModuleFrame(spritefile::Sprite& s, int x, int y, int w, int h, int fx, int fy);
CCanvas InterfaceAtlas();
// The dead player's overlay ("endgame.bsprite", frame 0 at the top left of a 1024 x 600 screen)
// and its atlas ("endgame.pvr"): a red rim, opaque-ish at the edges, clear inside.
spritefile::Sprite DeadOverlaySprite();
CCanvas DeadOverlayAtlas();

// The screens' labels the game reads by id (the level-flow screens' captions back to the menus
// and on, end of level, the in-game menu's tabs), put into reserved slots of the main string
// table.
struct SScreenText
{
    int id;
    const char* name;
    const char* text;
};
const std::vector<SScreenText>& ScreenTexts();

// Texts the game finds by name, after the main table's: the dead screen's line for each cause
// of the player's death.
struct SNamedText
{
    const char* name;
    const char* text;
};
const std::vector<SNamedText>& DeathCauseTexts();

// The files the boot opens, relative to the data folder (for the tests that damage them).
const std::vector<std::string>& BootFiles();

// The menu screens' ids and the places the tour and the tests touch.
const int MainScreenId = 10;
const int OptionsScreenId = 11;
const int OverlayScreenId = 40;
struct SPoint
{
    int x, y;
};
// Centres of the main menu's PLAY and OPTIONS buttons and of the options screen's BACK button.
const SPoint PlayButton = {512, 265};
const SPoint OptionsButton = {512, 355};
const SPoint BackButton = {512, 505};
// The proving grounds: the main menu's PROVING GROUNDS button opens their screen, which holds a
// button for each level marked "proving" (its title; up to ProvingScreenSlots, in file-name
// order, the n-th at ProvingSlotButton(n)) that starts it, and a BACK button at BackButton. Those
// levels head the campaign's level list, the n-th at index n, ahead of the story that PLAY
// starts (the Lua global CampaignFirstLevel of the main screen's script holds its index).
const int ProvingScreenId = 13;
const int ProvingMenuButtonId = 24;
const int ProvingSlotButtonFirstId = 25;
const int ProvingBackButtonId = 31;
const int ProvingScreenSlots = 6;
const SPoint ProvingMenuButton = {852, 265};
inline SPoint ProvingSlotButton(int n)
{
    return {347 + 330 * (n % 2), 200 + 90 * (n / 2)};
}
// The options screen's MUSIC VOLUME slider: its id, and the left end of its bar at the bar's
// middle height (the bar is MusicSliderBarWidth pixels long).
const int MusicVolumeSliderId = 23;
const SPoint MusicSliderBar = {332, 337};
const int MusicSliderBarWidth = 360;

// The player's weapons' HUD sprites ("hud_<weapon>.bsprite" over "hud_<weapon>.pvr", for the
// pistol and the rifle): frame 0 the weapon's icon, WeaponIconWidth x WeaponIconHeight, drawn
// from the frame's origin rightwards and centred on it vertically, its body in the weapon's
// colour; frames 4 to 18 the crosshair's pieces. The weapons' records name them.
const int WeaponIconWidth = 128;
const int WeaponIconHeight = 48;
// The crosshair's pieces (squares of this side) stand in a row under the icon, in a texture of
// this height.
const int CrosshairPiece = 6;
const int WeaponHudTextureHeight = 64;
const SColour WeaponIconPistol = {70, 130, 210, 255};
const SColour WeaponIconRifle = {110, 190, 80, 255};
std::string WeaponHudSpriteName(const std::string& weapon);
spritefile::Sprite WeaponHudSprite();
CCanvas WeaponIcon(const std::string& weapon);
// The crosshair's pieces of the weapon HUD sprite, under the icon of a HUD texture.
void DrawCrosshairPieces(CCanvas& icon);
void AddWeaponIcons(ov::tools::OvaWriter& ova);

// The upgrades screen's sprite ("upgrades.bsprite" over "upgrades.pvr"): the icons of the
// sample upgrades (frames 0 to 11, UpgradeIconSize square, their badge colour at the top), the
// locked icon (12, grey), the selection frame (13, 4 pixels around an icon) and the owned mark
// (14), each placed from an icon's top left corner.
const int UpgradeIconSize = 96;
const SColour UpgradeLockedGrey = {120, 120, 126, 255};
const SColour UpgradeSelection = {255, 230, 120, 255};
struct SUpgradeIcon
{
    const char* initials;
    SColour colour;
};
const std::vector<SUpgradeIcon>& UpgradeIcons();
void AddUpgradeIcons(ov::tools::OvaWriter& ova, const SArtFont& font);
// The hacking minigame's board, pieces, beams and ball ("minigame.bsprite" and its atlas).
void AddMinigameSprite(ov::tools::OvaWriter& ova);

} // namespace sampledata
