// The sample set's multiplayer and online menu screens: the main menu's ways to them, the
// local game's screen, the skins, the loadout, the local host list and its waiting screens, the
// online login with its error screens, the online menu, the room and the rankings. Their
// records join "menus.lvc"; their faces and places are the second menu sprite
// ("2D_menu_elements.bsprite", drawn by code), the login's on-screen keyboard is
// "keyboard.bsprite" (frames 0 to 62), and their labels join the main string table. The screen
// and object ids are the ones the game's screens look up; the rest are ours.
#pragma once

#include "tools/menufile/lib/MenuFileWriter.h"
#include "tools/ova/lib/OvaWriter.h"
#include "tools/ova/lib/StringTableWriter.h"
#include "tools/sampledata/lib/SampleArt.h"

#include <map>
#include <string>
#include <vector>

namespace sampledata {

// Screens of ours (the ids the game's states do not name themselves).
const int SkinsScreenId = 1180;
const int RankingsScreenId = 31145;
// The menus' lost-connection screen (its message box is 31144).
const int ConnectionLostScreenId = 31141;
// Screens the game's states change to or rebuild.
const int LoginScreenId = 1081;
const int OnlineMenuScreenId = 31105;
const int RoomScreenId = 31163;
const int LoadoutScreenId = 2501;
const int HostListScreenId = 1105;
const int WaitingStartScreenId = 1149;
// The local game's screen (host a match, or join one through the host list), opened from the
// main menu's LOCAL GAME button (the after-match rebuild does not put it back: see
// MpMenuScreens::RebuildAfterMatch).
const int LocalGameScreenId = 1069;
// The main menu's LOCAL GAME and ONLINE buttons and the local game's HOST and JOIN buttons: ids
// and centres, where a player (and the tests) touch them.
const int MainLocalGameButtonId = 101;
const int MainOnlineButtonId = 102;
const int LocalHostButtonId = 10693;
const int LocalJoinButtonId = 10696;
struct SButtonCentre
{
    int x, y;
};
const SButtonCentre MainLocalGameButton = {512, 438};
const SButtonCentre MainOnlineButton = {512, 514};
const SButtonCentre LocalHostButton = {512, 278};
const SButtonCentre LocalJoinButton = {512, 408};
// The online menu's FIND A ROOM, MAKE A ROOM and RANKINGS; the room search (its table's
// first row, its FILTERS and JOIN) and the room filter (its mode and map buttons,
// each stepped by a touch, and SEARCH).
const int RoomSearchScreenId = 33005;
const int RoomFiltersScreenId = 33201;
const int OnlineFindRoomButtonId = 31112;
const int OnlineMakeRoomButtonId = 31113;
// The online menu's YOUR LOOK (the skins screen) and the skins screen's DONE.
const int OnlineLookButtonId = 31114;
const SButtonCentre OnlineLookButton = {842, 196};
const SButtonCentre SkinsDoneButton = {512, 558};
const int RoomSearchFiltersButtonId = 330053;
const int RoomFilterSearchButtonId = 332015;
const SButtonCentre OnlineFindRoomButton = {512, 320};
const SButtonCentre OnlineMakeRoomButton = {512, 384};
const SButtonCentre OnlineRankingsButton = {512, 448};
const SButtonCentre RoomSearchFirstRow = {240, 216};
const SButtonCentre RoomSearchFiltersButton = {391, 558};
const SButtonCentre RoomSearchJoinButton = {874, 558};
const SButtonCentre RoomFilterModeButton = {512, 228};
const SButtonCentre RoomFilterMapButton = {512, 308};
const SButtonCentre RoomFilterSearchButton = {874, 558};
// The host list's first row, and its JOIN button.
const SButtonCentre HostListFirstRow = {240, 216};
const SButtonCentre HostListJoinButton = {874, 558};
// The menus' 3D background (a camera alone), through which the skins screen draws its character.
const int MenuBackgroundId = 1190;

// The login fields' buttons (a tap opens the keyboard for that field) and the places the
// tests touch: the centres of the user-name and password fields, and of a key of each page.
const int LoginUserFieldId = 31130;
const int LoginPasswordFieldId = 31131;
struct SScreenPoint
{
    int x, y;
};
const SScreenPoint LoginUserField = {522, 140};
const SScreenPoint LoginPasswordField = {522, 215};

// The keyboard's key places in design pixels with the keyboard's band (KeyboardBand high) at
// the bottom of a 600-pixel screen: key k (5 to 62) as {x, y, width, height} from the screen's
// top-left corner. Keys 5 to 35 are the first page's, 36 to 62 the second's.
const int KeyboardBand = 272;
struct SKeyPlace
{
    int x, y, w, h;
};
SKeyPlace KeyboardKeyPlace(int key);

// The labels of the screens, appended to the string table (names "STR_MP_...").
void AddOnlineScreenTexts(std::vector<ov::tools::SStringTableEntry>& strings);

// "2D_menu_elements.bsprite" and its atlas, "keyboard.bsprite" and its atlas, into the sprite
// archive; `fonts` are the rasterised menu fonts by sprite name.
void AddOnlineScreenPictures(ov::tools::OvaWriter& sprites, const std::map<std::string, SArtFont>& fonts);

// The screens' records.
void AddOnlineScreens(menufile::MenuFile& menus);

} // namespace sampledata
