#include "tools/sampledata/lib/SampleOnlineScreens.h"

#include "tools/sampledata/lib/SampleData.h"
#include "tools/sampledata/lib/SampleMeshes.h"

#include "engine/video/CMaterialRendererManager.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <algorithm>
#include <cstdlib>

namespace sampledata {

namespace {

// One description drives both the layout sprite (a frame of places per screen) and the
// records, so a widget's place and its record cannot drift apart. Every widget owns two frame
// modules of its screen's frame: its place, then a second one (a table's header, a switch's
// label).
enum EOsWidgetKind
{
    OS_BUTTON,  // an animated button: face, text, click script
    OS_TEXT,    // a text (31013)
    OS_TABLE,   // a table (4110)
    OS_SWEEP,   // a sweep (4111)
    OS_SWITCH,  // a switch (31007)
    OS_PREVIEW, // a texture preview (31014)
    OS_TEXT_BOX,// a text box (31009): a message wrapped in its rectangle
};

// Faces of the buttons; each has a cell frame (places of its corners and text) and an anim.
enum EOsFace
{
    OS_FACE_NORMAL,
    OS_FACE_WIDE,
    OS_FACE_ARROW_LEFT,
    OS_FACE_ARROW_RIGHT,
    OS_FACE_FIELD,
    OS_FACE_AVATAR,
    OS_FACE_COUNT
};

struct SOsColumn
{
    const char* title;
    int width;
};

struct SOsWidget
{
    EOsWidgetKind kind;
    int id;
    int x, y, w, h;
    const char* text;   // string name (button, text, sweep's or switch's label)
    std::string script; // the click script's body (buttons)
    EOsFace face;
    int align;          // texts: 0 left, 1 centred, 2 right
    int font;           // texts: menu font index
    std::vector<SOsColumn> columns;
    int category;       // sweeps: the unlock table
    // Buttons without a text: the texts a touch steps through (a multi-option button).
    std::vector<const char*> alternatives = {};
};

struct SOsScreen
{
    int id;
    std::vector<SOsWidget> widgets;
    // False for a screen whose record is written elsewhere (the main menu): only its widgets.
    bool ownRecord = true;
    // The body of the screen's entry handler, run each time the screen is pushed; "" for none.
    std::string onEnter = "";
};

// Frames of the second menu sprite.
const int OsCellFirst = 0;         // cell frames, one per face (0 to 5)
const int OsCellSwitch = 6;        // the switch: corners, on text, off text
const int OsCellSweep = 7;         // the sweep: its slot
const int OsSweepTexts = 8;        // the sweep's label and item text, relative to it
const int OsFaceFirst = 10;        // faces, one per face (10 to 15)
const int OsPanel = 16;            // the screens' panel
const int OsSwitchOn = 17;
const int OsSwitchOff = 18;
const int OsSweepSlot = 19;
const int OsRow = 20;              // tables: even row
const int OsRowSelected = 21;
const int OsSeparator = 22;
const int OsLockedSlot = 23;
const int OsLockedItem = 24;
const int OsItemFirst = 30;        // sweeps' items (30 to 53: four per slot)
const int OsItemsPerSlot = 4;
const int OsPlacesFirst = 60;      // one frame of places per screen
const int OsModeIconFirst = 234;   // game-mode icons (234 to 238)
const int OsEvolutionFirst = 263;  // evolution badges (263 to 266)
const int OsRankFirst = 270;       // rank badges (270 to 287), shown by anims 159 to 176
const int OsRankCount = 18;
const int OsSpinnerFirst = 290;    // the running mark's frames (290 to 293)
const int OsNoAvatar = 305;        // a row whose avatar could not be had
const int OsFrameCount = 306;
// Anims.
const int OsAnimFaceFirst = 0;     // one per face (0 to 5)
const int OsAnimPanel = 6;
const int OsAnimSwitchOn = 7;
const int OsAnimSwitchOff = 8;
const int OsAnimSweep = 9;
const int OsAnimRankFirst = 159;
const int OsAnimSpinner = 177;
const int OsAnimCount = 178;

const int OsRowHeight = 40;

// The faces' sizes.
struct SOsSize
{
    int w, h;
};
const SOsSize OsFaceSizes[OS_FACE_COUNT] = {{220, 56}, {300, 56}, {72, 72}, {72, 72}, {360, 44}, {64, 64}};
const SOsSize OsSwitchSize = {120, 40};
const SOsSize OsSweepSize = {200, 64};

// The atlas places of the pictures.
const int OsAtlasSize = 1024;
const int OsFaceAtlasY = 440;
const int OsFaceAtlasX[OS_FACE_COUNT] = {0, 230, 540, 620, 0, 700};
const int OsRowAtlasY = 780;

std::string OsOnClick(int id, const std::string& body)
{
    return "function Obj" + std::to_string(id) + "_OnClick()\n    " + body + "\nend\n";
}

SOsWidget OsButton(int id, int x, int y, const char* text, const std::string& body,
                   EOsFace face = OS_FACE_NORMAL)
{
    SOsWidget w{OS_BUTTON, id, x, y, OsFaceSizes[face].w, OsFaceSizes[face].h, text, OsOnClick(id, body),
                face, 1, 0, {}, 0};
    return w;
}

SOsWidget OsText(int id, int x, int y, int w, int h, const char* text, int align = 1, int font = 2)
{
    return SOsWidget{OS_TEXT, id, x, y, w, h, text, "", OS_FACE_NORMAL, align, font, {}, 0};
}

SOsWidget OsTitle(int id, const char* text)
{
    return OsText(id, 32, 100, 960, 44, text, 1, 0);
}

SOsWidget OsTable(int id, int x, int y, int rows, std::vector<SOsColumn> columns)
{
    int width = 0;
    for (const SOsColumn& c : columns)
        width += c.width;
    return SOsWidget{OS_TABLE, id, x, y, width, rows * OsRowHeight, "", "", OS_FACE_NORMAL, 0, 2, columns, 0};
}

// The buttons' row along the panel's lower edge: left, middle, right.
const int OsButtonRowY = 530;
const int OsLeft = 40;
const int OsMiddle = 402;
const int OsRight = 764;

const std::string OsBack = "Menu_SendStateEvent(\"PopState\")\n    Menu_GoToMenu(-1)";

// The message screens: a title, a message and an OK button.
SOsScreen OsMessage(int id, const char* title, const char* message, const std::string& ok)
{
    return {id,
            {OsTitle(id * 10 + 1, title), OsText(id * 10 + 2, 72, 240, 880, 60, message),
             OsButton(id * 10 + 3, OsMiddle, OsButtonRowY, "STR_MP_OK", ok)}};
}

const std::vector<SOsScreen>& OnlineScreens()
{
    static const std::vector<SOsScreen> screens = [] {
        std::vector<SOsScreen> s;
        // The skins: two arrows either side of the character the screen draws in 3D.
        s.push_back({SkinsScreenId,
                     {OsTitle(11801, "STR_MP_SKINS_TITLE"),
                      OsButton(11802, 200, 268, "", "Menu_SendStateEvent(\"LeftArrowPress\")", OS_FACE_ARROW_LEFT),
                      OsButton(11803, 752, 268, "", "Menu_SendStateEvent(\"RightArrowPress\")", OS_FACE_ARROW_RIGHT),
                      OsText(11804, 72, 470, 880, 30, "STR_MP_SKINS_HINT", 1, 4),
                      OsButton(11805, OsMiddle, OsButtonRowY, "STR_MP_DONE", OsBack)}});
        // The loadout: four weapon slots, a perk and an item, then on to the room.
        {
            SOsScreen loadout{LoadoutScreenId, {OsTitle(25011, "STR_MP_LOADOUT_TITLE")}};
            const int ids[6] = {2502, 2505, 2506, 2508, 2509, 2510};
            const char* labels[6] = {"STR_MP_SLOT_PRIMARY", "STR_MP_SLOT_SECONDARY", "STR_MP_SLOT_HEAVY",
                                     "STR_MP_SLOT_SIDEARM", "STR_MP_SLOT_PERK",      "STR_MP_SLOT_ITEM"};
            for (int k = 0; k < 6; ++k) {
                SOsWidget sweep{OS_SWEEP, ids[k], 92 + 330 * (k % 3), 200 + 150 * (k / 3), OsSweepSize.w,
                                OsSweepSize.h, labels[k], "", OS_FACE_NORMAL, 0, 2, {}, k};
                loadout.widgets.push_back(sweep);
            }
            loadout.widgets.push_back(OsButton(25012, OsLeft, OsButtonRowY, "STR_BACK", OsBack));
            loadout.widgets.push_back(
                OsButton(25013, OsRight, OsButtonRowY, "STR_MP_TO_ROOM", "Menu_SendStateEvent(\"ChangeState: Lobby\")"));
            s.push_back(loadout);
        }
        // The local host list, its waiting screen and the server-full message.
        // The host list's screen starts the state that runs it on entry, by the main menu's
        // event: the JOIN A MATCH button and the menus rebuilt after a local match only push it.
        s.push_back({HostListScreenId,
                     {OsTitle(11051, "STR_MP_HOSTS_TITLE"),
                      OsTable(31134, 72, 196, 6,
                              {{"STR_MP_COLUMN_HOST", 330}, {"STR_MP_COLUMN_MAP", 250}, {"STR_MP_COLUMN_PLAYERS", 160},
                               {"STR_MP_COLUMN_MODE", 140}}),
                      OsText(31140, 72, 450, 880, 30, "STR_MP_SEARCHING", 1, 4),
                      OsButton(31136, OsLeft, OsButtonRowY, "STR_BACK", OsBack),
                      OsButton(31137, OsMiddle, OsButtonRowY, "STR_MP_REFRESH", "Menu_SendStateEvent(\"Refresh\")"),
                      OsButton(31139, OsRight, OsButtonRowY, "STR_MP_JOIN",
                               "OnlineLoginRunning = false\n    Menu_SendStateEvent(\"Join\")")},
                     true,
                     "Menu_SendStateEvent(\"ChangeState: WifiClientWaitingRoom\")"});
        s.push_back(OsMessage(WaitingStartScreenId, "STR_MP_JOINED_TITLE", "STR_MP_WAITING_HOST", OsBack));
        s.push_back(OsMessage(1151, "STR_MP_JOINED_TITLE", "STR_MP_SERVER_FULL", OsBack));
        // The online login: the fields the login screen writes into, the remember-me switch.
        {
            // The title stands above the panel: the fields' texts are drawn where the login
            // screen puts them, near the panel's top.
            SOsScreen login{LoginScreenId,
                            {OsText(10811, 560, 24, 432, 48, "STR_MP_LOGIN_TITLE", 2, 0),
                             OsText(10812, 60, LoginUserField.y - 22, 262, 44, "STR_MP_USER_NAME", 2),
                             OsText(10813, 60, LoginPasswordField.y - 22, 262, 44, "STR_MP_PASSWORD", 2),
                             OsButton(LoginUserFieldId, LoginUserField.x - 180, LoginUserField.y - 22, "",
                                      "Menu_SetMPLoginUserName()", OS_FACE_FIELD),
                             OsButton(LoginPasswordFieldId, LoginPasswordField.x - 180, LoginPasswordField.y - 22, "",
                                      "Menu_SetMPLoginUserPassword()", OS_FACE_FIELD),
                             OsText(10814, 342, 318, 360, 30, "STR_MP_LOGIN_HINT", 1, 4),
                             OsButton(10815, OsLeft, OsButtonRowY, "STR_BACK", OsBack),
                             OsButton(10816, OsRight, OsButtonRowY, "STR_MP_LOG_IN",
                                      "OnlineLoginRunning = true\n    Menu_SendStateEvent(\"ChangeState: LoginPanel\")")}};
            SOsWidget remember{OS_SWITCH, 31132, 342, 262, OsSwitchSize.w, OsSwitchSize.h, "STR_MP_REMEMBER_ME",
                               "", OS_FACE_NORMAL, 0, 2, {}, 0};
            login.widgets.push_back(remember);
            s.push_back(login);
        }
        const std::string backToLogin = "Menu_SendStateEvent(\"PopState\")\n    Menu_ChangeMenu(" +
                                        std::to_string(LoginScreenId) + ")";
        // Screen 1093 ends both a failed login (it replaced the login screen) and a lost link while
        // waiting for a LAN host (it replaced the wait, over the host list): the LOG IN and JOIN
        // buttons leave a global the scripts share saying which.
        s.push_back(OsMessage(1093, "STR_MP_CONNECTION_TITLE", "STR_MP_CONNECTION_FAILED",
                              "Menu_SendStateEvent(\"PopState\")\n    if OnlineLoginRunning then Menu_ChangeMenu(" +
                                  std::to_string(LoginScreenId) + ") else Menu_GoToMenu(-1) end"));
        s.push_back(OsMessage(33001, "STR_MP_LOGIN_TITLE", "STR_MP_BAD_USER", backToLogin));
        s.push_back(OsMessage(33003, "STR_MP_LOGIN_TITLE", "STR_MP_BAD_PASSWORD", backToLogin));
        s.push_back(OsMessage(33021, "STR_MP_LOGIN_TITLE", "STR_MP_SERVICE_CLOSED", backToLogin));
        // The online menu: the player's avatar (or the default one) and the ways on.
        s.push_back({OnlineMenuScreenId,
                     {OsTitle(31101, "STR_MP_ONLINE_TITLE"),
                      SOsWidget{OS_PREVIEW, 31904, 104, 176, 48, 48, "", "", OS_FACE_NORMAL, 0, 0, {}, 0},
                      OsButton(31119, 96, 168, "", "", OS_FACE_AVATAR),
                      OsText(31102, 180, 176, 300, 48, "STR_MP_ONLINE_HELLO", 0, 2),
                      OsButton(OnlineLookButtonId, OnlineLookButton.x - 110, OnlineLookButton.y - 28, "STR_MP_YOUR_LOOK",
                               "Menu_GoToMenu(" + std::to_string(SkinsScreenId) +
                                   ")\n    Menu_SendStateEvent(\"SelectSkin\")"),
                      OsButton(31107, 362, 228, "STR_MP_QUICK_PLAY", "Menu_SendStateEvent(\"ChangeState: Quick\")",
                               OS_FACE_WIDE),
                      OsButton(OnlineFindRoomButtonId, OnlineFindRoomButton.x - 150, OnlineFindRoomButton.y - 28,
                               "STR_MP_FIND_ROOM",
                               "Menu_SetOnlineGame(true)\n    Menu_GoToMenu(" + std::to_string(RoomSearchScreenId) +
                                   ")\n    Menu_SendStateEvent(\"ChangeState: Join\")",
                               OS_FACE_WIDE),
                      OsButton(OnlineMakeRoomButtonId, OnlineMakeRoomButton.x - 150, OnlineMakeRoomButton.y - 28,
                               "STR_MP_MAKE_ROOM",
                               "Menu_SetOnlineGame(true)\n    Menu_SetMPLevel(0)\n    Menu_SetMPGameMode(0)\n"
                               "    Menu_SetMPTimeLimit(10)\n    Menu_SetMPFragLimit(10)\n    Menu_SetMPMaxPlayers(4)\n"
                               "    Menu_SetMPAimAssist(true)\n    Menu_SetMPFriendlyFire(false)\n"
                               "    Menu_SetMPWeaponsStay(false)\n    Menu_SetMPRageMode(false)\n"
                               "    Menu_SendStateEvent(\"ChangeState: Continue\")",
                               OS_FACE_WIDE),
                      OsButton(31108, OnlineRankingsButton.x - 150, OnlineRankingsButton.y - 28, "STR_MP_RANKINGS",
                               "Menu_GoToMenu(" + std::to_string(RankingsScreenId) +
                                   ")\n    Menu_SendStateEvent(\"ChangeState: Leaderboard\")",
                               OS_FACE_WIDE),
                      OsButton(31111, OsLeft, OsButtonRowY, "STR_MP_LOG_OUT", OsBack)}});
        // The room search: the open rooms (through the filter's conditions), refresh, the filter
        // screen, join the selected room.
        s.push_back({RoomSearchScreenId,
                     {OsTitle(330051, "STR_MP_ROOMS_TITLE"),
                      OsTable(33006, 72, 196, 6,
                              {{"STR_MP_COLUMN_ROOM", 330}, {"STR_MP_COLUMN_MAP", 250}, {"STR_MP_COLUMN_PLAYERS", 160},
                               {"STR_MP_COLUMN_MODE", 140}}),
                      OsText(33010, 72, 450, 880, 30, "STR_MP_SEARCHING_ROOMS", 1, 4),
                      OsButton(330052, OsLeft, OsButtonRowY, "STR_BACK", OsBack),
                      OsButton(RoomSearchFiltersButtonId, RoomSearchFiltersButton.x - 110, OsButtonRowY,
                               "STR_MP_FILTERS",
                               "Menu_GoToMenu(" + std::to_string(RoomFiltersScreenId) +
                                   ")\n    Menu_SendStateEvent(\"Filters\")"),
                      OsButton(33007, 522, OsButtonRowY, "STR_MP_REFRESH", "Menu_SendStateEvent(\"Refresh\")"),
                      OsButton(33009, OsRight, OsButtonRowY, "STR_MP_JOIN",
                               "Menu_SendStateEvent(\"ChangeState: Continue\")")}});
        // The room filter: the mode (any, or one of the five) and the map (any, or a match
        // level), each stepped by a touch; SEARCH lists the rooms that meet both.
        {
            SOsWidget mode = OsButton(31207, RoomFilterModeButton.x - 150, RoomFilterModeButton.y - 28, "",
                                      "", OS_FACE_WIDE);
            mode.alternatives = {"STR_MP_ANY_MODE",           "STR_MODE_DEATHMATCH", "STR_MODE_TEAM_DEATHMATCH",
                                 "STR_MODE_CAPTURE_THE_FLAG", "STR_MODE_FREEZE",     "STR_MODE_INSTANT_KILL"};
            SOsScreen filters{RoomFiltersScreenId,
                              {OsTitle(332011, "STR_MP_FILTERS_TITLE"),
                               OsText(332012, 72, RoomFilterModeButton.y - 22, 270, 44, "STR_MP_FILTER_MODE", 2),
                               mode,
                               OsText(332013, 72, RoomFilterMapButton.y - 22, 270, 44, "STR_MP_FILTER_MAP", 2),
                               OsButton(31209, RoomFilterMapButton.x - 150, RoomFilterMapButton.y - 28, "STR_MP_ANY_MAP",
                                        "Menu_SendStateEvent(\"ChangeLevel\")", OS_FACE_WIDE),
                               OsButton(332014, OsLeft, OsButtonRowY, "STR_BACK", OsBack),
                               OsButton(RoomFilterSearchButtonId, OsRight, OsButtonRowY, "STR_MP_SEARCH",
                                        "Menu_ApplyFilters()\n    " + OsBack)}};
            s.push_back(filters);
        }
        // The room: its mode and map, its players with their ranks, the marks of who made it.
        s.push_back({RoomScreenId,
                     {OsTitle(31161, "STR_MP_ROOM_TITLE"),
                      OsText(31169, 72, 150, 430, 36, "", 0, 2),
                      OsText(31171, 522, 150, 430, 36, "", 2, 2),
                      OsTable(31164, 72, 232, 5, {{"STR_MP_COLUMN_PLAYER", 560}, {"STR_MP_COLUMN_RANK", 320}}),
                      OsText(31172, 72, 446, 880, 28, "STR_MP_ROOM_MADE", 1, 4),
                      OsText(33020, 72, 446, 880, 28, "STR_MP_ROOM_JOINED", 1, 4),
                      OsText(33023, 72, 476, 880, 28, "STR_MP_ROOM_WAITING", 1, 4),
                      OsText(31173, 72, 506, 880, 20, "", 1, 4),
                      OsButton(31166, OsLeft, OsButtonRowY, "STR_MP_LEAVE", "Menu_SendStateEvent(\"PopState\")"),
                      OsButton(31165, OsRight, OsButtonRowY, "STR_MP_START",
                               "Menu_SendStateEvent(\"ButLobby: Start\")")}});
        s.push_back(OsMessage(33014, "STR_MP_ROOM_TITLE", "STR_MP_ROOM_REFUSED", OsBack));
        s.push_back(OsMessage(33016, "STR_MP_ROOM_TITLE", "STR_MP_ROOM_GONE", OsBack));
        // A lost connection in the menus: the screen writes the reason's message into the box;
        // the button ends the session and goes back to the main menu.
        s.push_back({ConnectionLostScreenId,
                     {OsTitle(31142, "STR_LOST_TITLE"),
                      SOsWidget{OS_TEXT_BOX, 31144, 112, 220, 800, 160, "", "", OS_FACE_NORMAL, 1, 2, {}, 0},
                      OsButton(31143, OsMiddle, OsButtonRowY, "STR_MP_OK",
                               "Menu_SendStateEvent(\"ReturnToMainMenu\")")}});
        // The rankings: eight columns, the avatar beside the name, the level with its badges.
        s.push_back({RankingsScreenId,
                     {OsTitle(31151, "STR_MP_RANKINGS_TITLE"),
                      OsTable(31146, 52, 190, 7,
                              {{"STR_MP_COLUMN_POSITION", 70},
                               {"STR_MP_COLUMN_PLAYER", 250},
                               {"STR_MP_COLUMN_LEVEL", 140},
                               {"STR_MP_COLUMN_KILLS", 90},
                               {"STR_MP_COLUMN_DEATHS", 90},
                               {"STR_MP_COLUMN_RATIO", 90},
                               {"STR_MP_COLUMN_MATCHES", 90},
                               {"STR_MP_COLUMN_XP", 100}}),
                      OsText(31149, 72, 480, 880, 28, "STR_MP_RANKINGS_HINT", 1, 4),
                      OsButton(31147, OsLeft, OsButtonRowY, "STR_BACK", OsBack),
                      OsButton(31148, OsMiddle, OsButtonRowY, "STR_MP_MY_RANK", "Menu_SendStateEvent(\"MyRank\")"),
                      OsButton(31150, OsRight, OsButtonRowY, "STR_MP_TOP", "Menu_SendStateEvent(\"TopPlayers\")")}});
        // The main menu's ways to the other players: the local game's screen, and the online
        // login (the login's own back button returns here). ONLINE clears the local-game mark
        // a local match left, which would send the menus rebuilt after an online match to the
        // host list.
        s.push_back({MainScreenId,
                     {OsButton(MainLocalGameButtonId, MainLocalGameButton.x - 150, MainLocalGameButton.y - 28,
                               "STR_MP_LOCAL_GAME", "Menu_GoToMenu(" + std::to_string(LocalGameScreenId) + ")",
                               OS_FACE_WIDE),
                      OsButton(MainOnlineButtonId, MainOnlineButton.x - 150, MainOnlineButton.y - 28, "STR_MP_ONLINE",
                               "OnlineLoginRunning = true\n    Menu_SetLocalGame(false)\n    Menu_GoToMenu(" +
                                   std::to_string(LoginScreenId) + ")\n    Menu_SendStateEvent(\"ChangeState: Login\")",
                               OS_FACE_WIDE)},
                     false});
        // The local game: host a match on this network (the main menu starts its server with
        // the match the text describes) or look for one to join (the host list). Both set the
        // local-game mark: the front end rebuilt after the match opens on the host list.
        s.push_back({LocalGameScreenId,
                     {OsTitle(10691, "STR_MP_LOCAL_TITLE"),
                      OsButton(LocalHostButtonId, LocalHostButton.x - 150, LocalHostButton.y - 28, "STR_MP_HOST",
                               "Menu_SetBtGame(false)\n    Menu_SetLocalGame(true)\n    Menu_SetServer(true)\n"
                               "    Menu_SetClient(false)\n    Menu_SetMPLevel(0)\n    Menu_SetMPGameMode(0)\n"
                               "    Menu_SetMPTimeLimit(10)\n    Menu_SetMPFragLimit(10)\n"
                               "    Menu_SetMPMaxPlayers(4)\n    Menu_SetMPAimAssist(true)\n"
                               "    Menu_SendStateEvent(\"StartMPLevelServer\")",
                               OS_FACE_WIDE),
                      OsText(10692, 72, 314, 880, 30, "STR_MP_LOCAL_HOST_HINT", 1, 4),
                      OsButton(LocalJoinButtonId, LocalJoinButton.x - 150, LocalJoinButton.y - 28, "STR_MP_JOIN_GAME",
                               "Menu_SetBtGame(false)\n    Menu_SetLocalGame(true)\n    Menu_SetServer(false)\n"
                               "    Menu_SetClient(true)\n    Menu_GoToMenu(" + std::to_string(HostListScreenId) + ")",
                               OS_FACE_WIDE),
                      OsText(10694, 72, 444, 880, 30, "STR_MP_LOCAL_JOIN_HINT", 1, 4),
                      OsButton(10695, OsLeft, OsButtonRowY, "STR_BACK", "Menu_GoToMenu(-1)")}});
        return s;
    }();
    return screens;
}

const std::vector<ov::tools::SStringTableEntry>& OnlineTexts()
{
    static const std::vector<ov::tools::SStringTableEntry> texts = {
        {"STR_MP_OK", "OK"},
        {"STR_MP_DONE", "DONE"},
        {"STR_MP_SKINS_TITLE", "CHOOSE YOUR LOOK"},
        {"STR_MP_SKINS_HINT", "The arrows step through the skins other players see you in"},
        {"STR_MP_LOADOUT_TITLE", "LOADOUT"},
        {"STR_MP_SLOT_PRIMARY", "Primary"},
        {"STR_MP_SLOT_SECONDARY", "Secondary"},
        {"STR_MP_SLOT_HEAVY", "Heavy"},
        {"STR_MP_SLOT_SIDEARM", "Sidearm"},
        {"STR_MP_SLOT_PERK", "Perk"},
        {"STR_MP_SLOT_ITEM", "Item"},
        {"STR_MP_ITEM_RIFLE", "Rifle"},
        {"STR_MP_ITEM_CARBINE", "Carbine"},
        {"STR_MP_ITEM_SHOTGUN", "Shotgun"},
        {"STR_MP_ITEM_LAUNCHER", "Launcher"},
        {"STR_MP_ITEM_PISTOL", "Pistol"},
        {"STR_MP_PERK_DAMAGE", "Damage +%d%%"},
        {"STR_MP_PERK_FIRE_RATE", "Fire rate +%d%%"},
        {"STR_MP_PERK_STEADY_AIM", "Spread -%d%%"},
        {"STR_MP_PERK_FAST_RELOAD", "Reload +%d%%"},
        {"STR_MP_ITEM_GRENADES", "Grenades x%d"},
        {"STR_MP_ITEM_HEALTH_PACKS", "Health packs x%d"},
        {"STR_MP_LOCKED", "Level %d"},
        {"STR_MP_TO_ROOM", "ROOM"},
        {"STR_MP_HOSTS_TITLE", "GAMES ON THIS NETWORK"},
        {"STR_MP_LOCAL_GAME", "LOCAL GAME"},
        {"STR_MP_FIND_ROOM", "FIND A ROOM"},
        {"STR_MP_YOUR_LOOK", "YOUR LOOK"},
        {"STR_MP_MAKE_ROOM", "MAKE A ROOM"},
        {"STR_MP_ROOMS_TITLE", "OPEN ROOMS"},
        {"STR_MP_COLUMN_ROOM", "ROOM OF"},
        {"STR_MP_SEARCHING_ROOMS", "Searching for rooms..."},
        {"STR_MP_FILTERS", "FILTERS"},
        {"STR_MP_FILTERS_TITLE", "FIND ROOMS WITH"},
        {"STR_MP_FILTER_MODE", "Mode"},
        {"STR_MP_FILTER_MAP", "Map"},
        {"STR_MP_ANY_MODE", "Any mode"},
        {"STR_MP_SEARCH", "SEARCH"},
        {"STR_MP_ONLINE", "ONLINE"},
        {"STR_MP_LOCAL_TITLE", "PLAY ON THIS NETWORK"},
        {"STR_MP_HOST", "HOST A MATCH"},
        {"STR_MP_LOCAL_HOST_HINT", "Deathmatch in the Yard, up to 4 players: 10 kills or 10 minutes"},
        {"STR_MP_JOIN_GAME", "JOIN A MATCH"},
        {"STR_MP_LOCAL_JOIN_HINT", "Lists the matches hosted on this network"},
        {"STR_MP_COLUMN_HOST", "HOST"},
        {"STR_MP_COLUMN_MAP", "MAP"},
        {"STR_MP_COLUMN_PLAYERS", "PLAYERS"},
        {"STR_MP_COLUMN_MODE", "MODE"},
        {"STR_MP_SEARCHING", "Searching for games..."},
        {"STR_MP_REFRESH", "REFRESH"},
        {"STR_MP_JOIN", "JOIN"},
        {"STR_MP_JOINED_TITLE", "JOINED"},
        {"STR_MP_WAITING_HOST", "Waiting for the host to start the match"},
        {"STR_MP_SERVER_FULL", "This game is full"},
        {"STR_MP_LOGIN_TITLE", "ONLINE LOGIN"},
        {"STR_MP_USER_NAME", "User name"},
        {"STR_MP_PASSWORD", "Password"},
        {"STR_MP_REMEMBER_ME", "Remember me"},
        {"STR_MP_ON", "ON"},
        {"STR_MP_OFF", "OFF"},
        {"STR_MP_LOGIN_HINT", "Tap a field to type"},
        {"STR_MP_LOG_IN", "LOG IN"},
        {"STR_MP_CONNECTION_TITLE", "CONNECTION"},
        {"STR_MP_CONNECTION_FAILED", "The connection failed or was lost"},
        {"STR_MP_BAD_USER", "No player has this name"},
        {"STR_MP_BAD_PASSWORD", "The password is wrong"},
        {"STR_MP_SERVICE_CLOSED", "The online service is closed for now"},
        {"STR_MP_ONLINE_TITLE", "ONLINE"},
        {"STR_MP_ONLINE_HELLO", "Choose how to play"},
        {"STR_MP_QUICK_PLAY", "QUICK PLAY"},
        {"STR_MP_RANKINGS", "RANKINGS"},
        {"STR_MP_LOG_OUT", "LOG OUT"},
        {"STR_MP_ROOM_TITLE", "ROOM"},
        {"STR_MP_COLUMN_PLAYER", "PLAYER"},
        {"STR_MP_COLUMN_RANK", "RANK"},
        {"STR_MP_ROOM_MADE", "You made this room: start when everyone is ready"},
        {"STR_MP_ROOM_JOINED", "You joined this room"},
        {"STR_MP_ROOM_WAITING", "Waiting for the players to be ready"},
        {"STR_MP_LEAVE", "LEAVE"},
        {"STR_MP_START", "START"},
        {"STR_MP_ROOM_REFUSED", "The room did not let you in"},
        {"STR_MP_ROOM_GONE", "The room is gone"},
        {"STR_MP_RANKINGS_TITLE", "RANKINGS"},
        {"STR_MP_COLUMN_POSITION", "#"},
        {"STR_MP_COLUMN_LEVEL", "LEVEL"},
        {"STR_MP_COLUMN_KILLS", "KILLS"},
        {"STR_MP_COLUMN_DEATHS", "DEATHS"},
        {"STR_MP_COLUMN_RATIO", "RATIO"},
        {"STR_MP_COLUMN_MATCHES", "WINS"},
        {"STR_MP_COLUMN_XP", "XP"},
        {"STR_MP_RANKINGS_HINT", "The players around you; TOP shows the best"},
        {"STR_MP_MY_RANK", "MY RANK"},
        {"STR_MP_TOP", "TOP"},
    };
    return texts;
}

// The sweeps' items: four per slot (texts for the weapon slots and the match's two items, the
// items' with the count a match gives, the perks' with the value of the perks record, in the
// order of the perk table: damage, fire rate, spread and reload).
const char* const OsItemTexts[6][OsItemsPerSlot] = {
    {"STR_MP_ITEM_RIFLE", "STR_MP_ITEM_CARBINE", "STR_MP_ITEM_SHOTGUN", "STR_MP_ITEM_LAUNCHER"},
    {"STR_MP_ITEM_PISTOL", "STR_MP_ITEM_CARBINE", "STR_MP_ITEM_SHOTGUN", "STR_MP_ITEM_RIFLE"},
    {"STR_MP_ITEM_LAUNCHER", "STR_MP_ITEM_SHOTGUN", "STR_MP_ITEM_RIFLE", "STR_MP_ITEM_CARBINE"},
    {"STR_MP_ITEM_PISTOL", "STR_MP_ITEM_RIFLE", "STR_MP_ITEM_CARBINE", "STR_MP_ITEM_SHOTGUN"},
    {"STR_MP_PERK_DAMAGE", "STR_MP_PERK_FIRE_RATE", "STR_MP_PERK_STEADY_AIM", "STR_MP_PERK_FAST_RELOAD"},
    {"STR_MP_ITEM_GRENADES", "STR_MP_ITEM_HEALTH_PACKS", "", ""}};
// How many choices each slot's sweep steps through: the items' sweep has the match's two items.
const int OsChoicesOfSlot[6] = {OsItemsPerSlot, OsItemsPerSlot, OsItemsPerSlot, OsItemsPerSlot, OsItemsPerSlot, 2};

// Colours.
const SColour OsPanelTop = Rgb(22, 40, 78, 235);
const SColour OsPanelBottom = Rgb(12, 20, 46, 235);
const SColour OsEdge = Rgb(110, 170, 255);
const SColour OsButtonTop = Rgb(255, 176, 64);
const SColour OsButtonBottom = Rgb(205, 100, 20);
const SColour OsButtonEdge = Rgb(255, 226, 170);
const SColour OsFieldTop = Rgb(8, 12, 28);
const SColour OsFieldBottom = Rgb(26, 36, 66);
const SColour OsWhite = Rgb(255, 255, 255);
const SColour OsGold = Rgb(255, 200, 60);

// The second menu sprite under construction: frames and anims at fixed numbers.
class COsSprite
{
public:
    COsSprite()
    {
        m_sprite.frames.resize(OsFrameCount);
        m_sprite.anims.resize(OsAnimCount);
        m_sprite.images = 1;
    }
    int Module(int x, int y, int w, int h)
    {
        spritefile::Module m;
        m.x = int16_t(x);
        m.y = int16_t(y);
        m.width = int16_t(w);
        m.height = int16_t(h);
        m_sprite.modules.push_back(m);
        return int(m_sprite.modules.size()) - 1;
    }
    // Places never painted: only their sizes count (one module per size).
    int Place(int w, int h)
    {
        for (size_t i = 0; i < m_places.size(); ++i)
            if (m_places[i].w == w && m_places[i].h == h)
                return m_placeModules[i];
        m_places.push_back({w, h});
        m_placeModules.push_back(Module(0, 0, w, h));
        return m_placeModules.back();
    }
    static spritefile::FrameModule At(int target, int x, int y, bool hyper = false)
    {
        spritefile::FrameModule f;
        f.target = uint16_t(target);
        f.flags = hyper ? 0x10 : 0;
        f.x = int16_t(x);
        f.y = int16_t(y);
        return f;
    }
    void Frame(int frame, const std::vector<spritefile::FrameModule>& modules)
    {
        spritefile::Frame& f = m_sprite.frames[size_t(frame)];
        f.first = uint16_t(m_sprite.fmodules.size());
        f.count = uint8_t(modules.size());
        m_sprite.fmodules.insert(m_sprite.fmodules.end(), modules.begin(), modules.end());
    }
    void Anim(int anim, const std::vector<int>& frames, int duration = 1)
    {
        spritefile::Anim& a = m_sprite.anims[size_t(anim)];
        a.first = uint16_t(m_sprite.aframes.size());
        a.count = uint8_t(frames.size());
        for (int frame : frames) {
            spritefile::AnimFrame f;
            f.frame = uint16_t(frame);
            f.duration = uint8_t(duration);
            m_sprite.aframes.push_back(f);
        }
    }
    const spritefile::Sprite& Sprite() const { return m_sprite; }

private:
    spritefile::Sprite m_sprite;
    std::vector<SOsSize> m_places;
    std::vector<int> m_placeModules;
};

// A small mark drawn in a 28 x 28 cell of the atlas.
void OsBadge(CCanvas& atlas, int x, int y, SColour c, int pips)
{
    atlas.RoundBox(x, y, 28, 28, 6, c, Rgb(c.r / 2, c.g / 2, c.b / 2), 1, OsWhite);
    for (int i = 0; i < pips && i < 4; ++i)
        atlas.Disc(float(x + 6 + 5 * i), float(y + 20), 2.0f, OsWhite);
}

void OsArrow(CCanvas& atlas, int x, int y, bool left)
{
    atlas.RoundBox(x, y, 72, 72, 18, OsButtonTop, OsButtonBottom, 2, OsButtonEdge);
    // A triangle, its tip 22 pixels in from one side and its base 22 from the other.
    for (int py = 18; py <= 54; ++py)
        for (int px = 22; px <= 50; ++px) {
            const int along = left ? px - 22 : 50 - px;
            if (2 * 28 * std::abs(py - 36) <= 2 * 18 * along)
                atlas.Blend(x + px, y + py, OsWhite);
        }
}

CCanvas OnlineScreensAtlas(const SArtFont& font)
{
    CCanvas atlas(OsAtlasSize, OsAtlasSize);
    atlas.Fill(Rgb(0, 0, 0, 0));
    atlas.RoundBox(0, 0, 960, 430, 22, OsPanelTop, OsPanelBottom, 2, OsEdge);
    for (int f = 0; f < OS_FACE_COUNT; ++f) {
        const int x = OsFaceAtlasX[f];
        const int y = f == OS_FACE_FIELD ? OsFaceAtlasY + 80 : OsFaceAtlasY;
        const SOsSize size = OsFaceSizes[f];
        if (f == OS_FACE_ARROW_LEFT || f == OS_FACE_ARROW_RIGHT) {
            OsArrow(atlas, x, y, f == OS_FACE_ARROW_LEFT);
        } else if (f == OS_FACE_FIELD) {
            // Dark: the login screen writes its fields' texts in white.
            atlas.RoundBox(x, y, size.w, size.h, 8, OsFieldTop, OsFieldBottom, 2, OsEdge);
        } else if (f == OS_FACE_AVATAR) {
            atlas.RoundBox(x, y, size.w, size.h, 10, Rgb(70, 90, 130), Rgb(40, 52, 84), 2, OsEdge);
            atlas.Disc(float(x + 32), float(y + 24), 11.0f, Rgb(200, 210, 230));
            atlas.Disc(float(x + 32), float(y + 58), 22.0f, Rgb(200, 210, 230));
        } else {
            atlas.RoundBox(x, y, size.w, size.h, 16, OsButtonTop, OsButtonBottom, 2, OsButtonEdge);
        }
    }
    // The switch: on (green, knob right) and off (grey, knob left).
    const int switchY = OsFaceAtlasY + 80;
    atlas.RoundBox(380, switchY, OsSwitchSize.w, OsSwitchSize.h, 20, Rgb(90, 200, 110), Rgb(40, 140, 60), 2, OsWhite);
    atlas.Disc(380 + 100.0f, switchY + 20.0f, 15.0f, OsWhite);
    atlas.RoundBox(520, switchY, OsSwitchSize.w, OsSwitchSize.h, 20, Rgb(120, 124, 136), Rgb(80, 84, 96), 2, OsWhite);
    atlas.Disc(520 + 20.0f, switchY + 20.0f, 15.0f, OsWhite);
    // The sweeps: the slot, a locked slot and item, the items (four tints, a shape each).
    const int sweepY = OsFaceAtlasY + 140;
    atlas.RoundBox(0, sweepY, OsSweepSize.w, OsSweepSize.h, 12, Rgb(40, 60, 100), Rgb(24, 34, 64), 2, OsEdge);
    atlas.RoundBox(210, sweepY, OsSweepSize.w, OsSweepSize.h, 12, Rgb(70, 70, 76), Rgb(44, 44, 50), 2, Rgb(130, 130, 140));
    atlas.RoundBox(420, sweepY, OsSweepSize.w, OsSweepSize.h, 12, Rgb(70, 70, 76), Rgb(44, 44, 50), 2, Rgb(130, 130, 140));
    atlas.CentredText(font, "LOCKED", 420 + 100, sweepY + 32, Rgb(180, 180, 190));
    const SColour tints[OsItemsPerSlot] = {Rgb(230, 150, 60), Rgb(90, 190, 230), Rgb(160, 220, 90), Rgb(220, 110, 200)};
    for (int i = 0; i < OsItemsPerSlot; ++i) {
        const float cx = float(630 + (i % 2) * 200 + 30), cy = float(sweepY + 32 + (i / 2) * 70);
        atlas.Disc(cx, cy, 18.0f, tints[i]);
        atlas.Ring(cx, cy, 18.0f, 2.0f, OsWhite);
    }
    // The tables: even row, selected row, column separator.
    atlas.RoundBox(0, OsRowAtlasY, 900, OsRowHeight - 4, 6, Rgb(40, 64, 110, 150), Rgb(30, 48, 90, 150));
    atlas.RoundBox(0, OsRowAtlasY + OsRowHeight, 900, OsRowHeight - 4, 6, OsButtonTop, OsButtonBottom, 1, OsButtonEdge);
    atlas.RoundBox(910, OsRowAtlasY, 2, OsRowHeight, 0, OsEdge, OsEdge);
    // Icons: game modes, evolution badges, ranks, the running mark, no avatar.
    const int iconY = OsRowAtlasY + 2 * OsRowHeight + 10;
    for (int i = 0; i < 5; ++i)
        OsBadge(atlas, 30 * i, iconY, Rgb(60 + 40 * i, 120, 220 - 30 * i), 0);
    for (int i = 0; i < 4; ++i)
        OsBadge(atlas, 160 + 30 * i, iconY, OsGold, i + 1);
    for (int i = 0; i < OsRankCount; ++i)
        OsBadge(atlas, 30 * i, iconY + 30, Rgb(90 + 8 * i, 200 - 6 * i, 120), 1 + i % 4);
    for (int i = 0; i < 4; ++i)
        atlas.Ring(560 + 30 * i + 14.0f, iconY + 30 + 14.0f, 10.0f, 2.0f + float(i), OsWhite);
    atlas.RoundBox(300, iconY, 28, 28, 6, Rgb(70, 90, 130), Rgb(40, 52, 84), 1, OsEdge);
    atlas.Disc(314.0f, iconY + 11.0f, 5.0f, Rgb(200, 210, 230));
    atlas.Disc(314.0f, iconY + 26.0f, 9.0f, Rgb(200, 210, 230));
    return atlas;
}

spritefile::Sprite OnlineScreensSprite()
{
    COsSprite s;
    using F = COsSprite;
    // Faces and their cells (both corners and the text rectangle are the face).
    for (int f = 0; f < OS_FACE_COUNT; ++f) {
        const int y = f == OS_FACE_FIELD ? OsFaceAtlasY + 80 : OsFaceAtlasY;
        const int m = s.Module(OsFaceAtlasX[f], y, OsFaceSizes[f].w, OsFaceSizes[f].h);
        s.Frame(OsCellFirst + f, {F::At(m, 0, 0), F::At(m, 0, 0), F::At(m, 0, 0)});
        s.Frame(OsFaceFirst + f, {F::At(m, 0, 0)});
        s.Anim(OsAnimFaceFirst + f, {OsFaceFirst + f});
    }
    const int panel = s.Module(0, 0, 960, 430);
    s.Frame(OsPanel, {F::At(panel, 32, 92)});
    s.Anim(OsAnimPanel, {OsPanel});
    const int switchY = OsFaceAtlasY + 80;
    const int on = s.Module(380, switchY, OsSwitchSize.w, OsSwitchSize.h);
    const int off = s.Module(520, switchY, OsSwitchSize.w, OsSwitchSize.h);
    const int textPlace = s.Place(1, 1);
    // The switch's corners, then where its ON and OFF texts are centred.
    s.Frame(OsCellSwitch, {F::At(on, 0, 0), F::At(on, 0, 0), F::At(textPlace, 44, 20), F::At(textPlace, 76, 20)});
    s.Frame(OsSwitchOn, {F::At(on, 0, 0)});
    s.Frame(OsSwitchOff, {F::At(off, 0, 0)});
    s.Anim(OsAnimSwitchOn, {OsSwitchOn});
    s.Anim(OsAnimSwitchOff, {OsSwitchOff});
    const int sweepY = OsFaceAtlasY + 140;
    const int slot = s.Module(0, sweepY, OsSweepSize.w, OsSweepSize.h);
    const int lockedSlot = s.Module(210, sweepY, OsSweepSize.w, OsSweepSize.h);
    const int lockedItem = s.Module(420, sweepY, OsSweepSize.w, OsSweepSize.h);
    s.Frame(OsCellSweep, {F::At(slot, 0, 0), F::At(slot, 0, 0), F::At(slot, 0, 0)});
    // The sweep's label above it, its item's text right of the item's picture.
    s.Frame(OsSweepTexts, {F::At(textPlace, 0, -30), F::At(textPlace, 64, 20)});
    s.Frame(OsSweepSlot, {F::At(slot, 0, 0)});
    s.Anim(OsAnimSweep, {OsSweepSlot});
    s.Frame(OsLockedSlot, {F::At(lockedSlot, 0, 0)});
    s.Frame(OsLockedItem, {F::At(lockedItem, 0, 0)});
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < OsItemsPerSlot; ++i) {
            const int item = s.Module(630 + (i % 2) * 200, sweepY + 14 + (i / 2) * 70, 36 + 24, 36);
            s.Frame(OsItemFirst + k * OsItemsPerSlot + i, {F::At(item, 0, 14)});
        }
    // Tables.
    const int row = s.Module(0, OsRowAtlasY, 900, OsRowHeight);
    const int selected = s.Module(0, OsRowAtlasY + OsRowHeight, 900, OsRowHeight);
    const int separator = s.Module(910, OsRowAtlasY, 2, OsRowHeight);
    s.Frame(OsRow, {F::At(row, 0, 0)});
    s.Frame(OsRowSelected, {F::At(selected, 0, 0)});
    s.Frame(OsSeparator, {F::At(separator, 0, 0)});
    // Icons, each a 28 x 28 picture drawn 6 pixels down into its row.
    const int iconY = OsRowAtlasY + 2 * OsRowHeight + 10;
    auto icon = [&](int frame, int x, int y) { s.Frame(frame, {F::At(s.Module(x, y, 28, 28), 2, 6)}); };
    for (int i = 0; i < 5; ++i)
        icon(OsModeIconFirst + i, 30 * i, iconY);
    for (int i = 0; i < 4; ++i)
        icon(OsEvolutionFirst + i, 160 + 30 * i, iconY);
    for (int i = 0; i < OsRankCount; ++i) {
        icon(OsRankFirst + i, 30 * i, iconY + 30);
        s.Anim(OsAnimRankFirst + i, {OsRankFirst + i});
    }
    for (int i = 0; i < 4; ++i)
        icon(OsSpinnerFirst + i, 560 + 30 * i, iconY + 30);
    s.Anim(OsAnimSpinner, {OsSpinnerFirst, OsSpinnerFirst + 1, OsSpinnerFirst + 2, OsSpinnerFirst + 3}, 3);
    icon(OsNoAvatar, 300, iconY);
    // The screens' places.
    const std::vector<SOsScreen>& screens = OnlineScreens();
    for (size_t i = 0; i < screens.size(); ++i) {
        std::vector<spritefile::FrameModule> places;
        for (const SOsWidget& w : screens[i].widgets) {
            switch (w.kind) {
            case OS_BUTTON:
                places.push_back(F::At(OsCellFirst + w.face, w.x, w.y, true));
                places.push_back(F::At(textPlace, w.x, w.y));
                break;
            case OS_SWEEP:
                places.push_back(F::At(OsCellSweep, w.x, w.y, true));
                places.push_back(F::At(textPlace, w.x, w.y));
                break;
            case OS_SWITCH:
                places.push_back(F::At(OsCellSwitch, w.x, w.y, true));
                places.push_back(F::At(textPlace, w.x - 230, w.y + 8)); // the label, left of it
                break;
            case OS_TABLE:
                places.push_back(F::At(s.Place(w.w, w.h), w.x, w.y));
                places.push_back(F::At(textPlace, w.x, w.y));  // the header's place: nothing painted
                break;
            case OS_TEXT_BOX:
                places.push_back(F::At(textPlace, w.x, w.y));
                places.push_back(F::At(textPlace, w.x + w.w, w.y + w.h));
                break;
            default:
                places.push_back(F::At(s.Place(w.w, w.h), w.x, w.y));
                places.push_back(F::At(textPlace, w.x, w.y));
                break;
            }
        }
        s.Frame(OsPlacesFirst + int(i), places);
    }
    return s.Sprite();
}

// The keyboard's keys: rows of 64 pixels in a 272-pixel band; the first page's letters
// (10 to 35) and its page, hide, space, shift and delete keys (5 to 9); the second page's
// characters (36 to 58) and its hide, space, delete and page keys (59 to 62).
const int OsKeyTop = 16;
const int OsKeyPitch = 64;
const int OsKeyHeight = 56;

SKeyPlace OsKey(int row, int x, int w)
{
    return {x, 600 - KeyboardBand + OsKeyTop + row * OsKeyPitch, w, OsKeyHeight};
}

std::string KeyLabel(int key)
{
    static const char plain[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
    static const char second[] = "1234567890-/:;()@\".,?!'";
    if (key >= 10 && key <= 35)
        return std::string(1, plain[key - 10]);
    if (key >= 36 && key <= 58)
        return std::string(1, second[key - 36]);
    switch (key) {
    case 5: return "123";
    case 62: return "ABC";
    case 6:
    case 59: return "DONE";
    case 7:
    case 60: return "SPACE";
    case 8: return "SHIFT";
    case 9:
    case 61: return "DEL";
    default: return "";
    }
}

spritefile::Sprite KeyboardSprite(const SArtFont& medium, CCanvas& atlas)
{
    // The atlas: the first page whole (0..271), the second page whole (272..543), the backing
    // band (544..815), and a highlight for each key width below it.
    atlas.Fill(Rgb(0, 0, 0, 0));
    for (int page = 0; page < 3; ++page)
        atlas.VerticalGradient(page * KeyboardBand, (page + 1) * KeyboardBand, Rgb(34, 38, 52), Rgb(18, 20, 30));
    for (int key = 5; key <= 62; ++key) {
        const SKeyPlace k = KeyboardKeyPlace(key);
        const int page = key <= 35 ? 0 : 1;
        const int y = k.y - (600 - KeyboardBand) + page * KeyboardBand;
        atlas.RoundBox(k.x, y, k.w, k.h, 8, Rgb(96, 104, 124), Rgb(64, 70, 88), 1, Rgb(150, 160, 190));
        atlas.CentredText(medium, KeyLabel(key), k.x + k.w / 2, y + k.h / 2, OsWhite);
    }
    spritefile::Sprite s;
    s.images = 1;
    auto module = [&](int x, int y, int w, int h) {
        spritefile::Module m;
        m.x = int16_t(x);
        m.y = int16_t(y);
        m.width = int16_t(w);
        m.height = int16_t(h);
        s.modules.push_back(m);
        return int(s.modules.size()) - 1;
    };
    const int pages[3] = {module(0, 0, 1024, KeyboardBand), module(0, KeyboardBand, 1024, KeyboardBand),
                          module(0, 2 * KeyboardBand, 1024, KeyboardBand)};
    std::vector<int> highlightWidths;
    std::vector<int> highlights;
    auto highlight = [&](int w) {
        for (size_t i = 0; i < highlightWidths.size(); ++i)
            if (highlightWidths[i] == w)
                return highlights[i];
        const int y = 3 * KeyboardBand + 8 + int(highlightWidths.size()) * (OsKeyHeight + 4);
        atlas.RoundBox(0, y, w, OsKeyHeight, 8, Rgb(255, 200, 110, 200), Rgb(230, 140, 40, 200), 2, OsWhite);
        highlightWidths.push_back(w);
        highlights.push_back(module(0, y, w, OsKeyHeight));
        return highlights.back();
    };
    s.frames.resize(63);
    auto frame = [&](int f, int target, int x, int y) {
        spritefile::FrameModule fm;
        fm.target = uint16_t(target);
        fm.x = int16_t(x);
        fm.y = int16_t(y);
        s.frames[size_t(f)].first = uint16_t(s.fmodules.size());
        s.frames[size_t(f)].count = 1;
        s.fmodules.push_back(fm);
    };
    // Frames 0 to 2: the pages and the backing, drawn up from the bottom-left corner; 3 and 4
    // (drawn last) stay empty: the pages' labels are part of their pictures.
    frame(0, pages[0], 0, -KeyboardBand);
    frame(1, pages[1], 0, -KeyboardBand);
    frame(2, pages[2], 0, -KeyboardBand);
    // Frames 5 to 62: key k lit, at its place (frame 8, the shift key, also shows shift held).
    for (int key = 5; key <= 62; ++key) {
        const SKeyPlace k = KeyboardKeyPlace(key);
        frame(key, highlight(k.w), k.x, k.y - 600);
    }
    return s;
}

// The skins screen's character ("MC_Menu_mesh.bdae"): a figure of boxes in flat colours, about
// 1000 units tall and centred on its origin, z up, its visor on the -y side (the screen turns it
// half round to face the camera). The skins' textures would replace material 0.
ov::modelfile::SModelDesc SkinPreviewModel()
{
    struct SPart
    {
        float x0, y0, z0, x1, y1, z1;
        std::uint8_t r, g, b;
    };
    static const SPart parts[] = {
        {-150, -90, -500, -40, 90, -30, 60, 70, 90},     // left leg
        {40, -90, -500, 150, 90, -30, 60, 70, 90},       // right leg
        {-190, -110, -40, 190, 110, 300, 70, 110, 160},  // body
        {-300, -80, -10, -200, 80, 280, 70, 110, 160},   // left arm
        {200, -80, -10, 300, 80, 280, 70, 110, 160},     // right arm
        {-110, -110, 320, 110, 110, 500, 220, 190, 150}, // head
        {-90, -125, 380, 90, -110, 450, 255, 170, 60},   // visor
    };
    // The top and the left of each box a little lighter: the boxes read as solids.
    CColouredMesh mesh;
    for (const SPart& p : parts)
        mesh.Block({p.x0, p.y0, p.z0}, {p.x1, p.y1, p.z1}, {p.r, p.g, p.b}, 30, 20);
    return mesh.Model("figure", "matFigure", "figure", {-300, -125, -500, 300, 110, 500});
}

// The menus' 3D background: a camera alone ("menu_camera.bdae") at the origin looking along -y,
// z up, through which the skins screen draws its character 350 units away. Flat screens never
// draw the background itself.
// A widget record of the menu file's kind `T` for this widget of the screen `parent`: its id,
// its parent, and its layout and animation read from the screens' sprite (the file's second).
template <class T>
T ScreenWidget(const SOsWidget& w, int parent)
{
    T t;
    t.id = w.id;
    t.parentId = parent;
    t.layoutSprite = 1;
    t.animationSprite = 1;
    return t;
}

ov::modelfile::SModelDesc MenuCameraModel()
{
    ov::modelfile::SModelDesc d;
    d.upAxis = 2;  // z up, as the menus' 3D objects stand
    // Along -y (the levels' cameras look along +y); a field of 100 degrees across: about 70
    // high, the character a third of it.
    d.nodes = {AddCameraNode(d, "menuEye", "menuCamera", 90.0f, 100.0f, 1.0f, 2000.0f)};
    // Turned half round about the axis between +y and +z: looking along -y with its own +y
    // (the way the camera follows as up) along +z.
    const float half = 0.70710678f;
    d.nodes[0].rotation[0] = 0.0f;
    d.nodes[0].rotation[1] = half;
    d.nodes[0].rotation[2] = half;
    d.nodes[0].rotation[3] = 0.0f;
    return d;
}

} // namespace

SKeyPlace KeyboardKeyPlace(int key)
{
    const int letter = 92, pitch = 100;
    if (key >= 10 && key <= 19)
        return OsKey(0, 12 + (key - 10) * pitch, letter);
    if (key >= 20 && key <= 28)
        return OsKey(1, 62 + (key - 20) * pitch, letter);
    if (key >= 29 && key <= 35)
        return OsKey(2, 162 + (key - 29) * pitch, letter);
    if (key >= 36 && key <= 45)
        return OsKey(0, 12 + (key - 36) * pitch, letter);
    if (key >= 46 && key <= 53)
        return OsKey(1, 112 + (key - 46) * pitch, letter);
    if (key >= 54 && key <= 58)
        return OsKey(2, 262 + (key - 54) * pitch, letter);
    switch (key) {
    case 8: return OsKey(2, 12, 142);          // shift
    case 9:
    case 61: return OsKey(2, 862, 150);        // delete
    case 5:
    case 62: return OsKey(3, 12, 142);         // the other page
    case 7:
    case 60: return OsKey(3, 162, 692);        // space
    case 6:
    case 59: return OsKey(3, 862, 150);        // hide
    default: return {0, 0, 0, 0};
    }
}

void AddOnlineScreenTexts(std::vector<ov::tools::SStringTableEntry>& strings)
{
    strings.insert(strings.end(), OnlineTexts().begin(), OnlineTexts().end());
}

void AddOnlineScreenPictures(ov::tools::OvaWriter& sprites, const std::map<std::string, SArtFont>& fonts)
{
    const auto medium = fonts.find("menu_font_medium");
    const auto small = fonts.find("menu_font_sm");
    if (medium == fonts.end() || small == fonts.end())
        return;
    auto add = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        sprites.addPlain(name, std::string(bytes.begin(), bytes.end()));
    };
    add("2D_menu_elements.bsprite", spritefile::Write(OnlineScreensSprite()));
    add("2D_menu_elements.pvr", PvrBytes(OnlineScreensAtlas(small->second)));
    CCanvas keys(1024, 1024);
    const spritefile::Sprite keyboard = KeyboardSprite(medium->second, keys);
    add("keyboard.bsprite", spritefile::Write(keyboard));
    add("keyboard.pvr", PvrBytes(keys));
    const std::vector<unsigned char> figure = ov::modelfile::WriteModelFile(SkinPreviewModel());
    sprites.addPlain("MC_Menu_mesh.bdae", std::string(figure.begin(), figure.end()));
    const std::vector<unsigned char> eye = ov::modelfile::WriteModelFile(MenuCameraModel());
    sprites.addPlain("menu_camera.bdae", std::string(eye.begin(), eye.end()));
}

void AddOnlineScreens(menufile::MenuFile& menus)
{    menufile::Background3d background;
    background.id = MenuBackgroundId;
    background.model = "menu_camera.bdae";
    menus.Add(background);

    const std::vector<SOsScreen>& screens = OnlineScreens();
    for (size_t i = 0; i < screens.size(); ++i) {
        const SOsScreen& screen = screens[i];
        const int places = OsPlacesFirst + int(i);
        menufile::Screen record;
        record.id = screen.id;
        record.layoutSprite = 1;
        record.animationSprite = 1;
        record.enterAnim = OsAnimPanel;
        record.idleAnim = OsAnimPanel;
        record.exitAnim = OsAnimPanel;
        if (!screen.onEnter.empty())
            record.script = "function Obj" + std::to_string(screen.id) + "_OnEnter()\n    " + screen.onEnter + "\nend\n";
        if (screen.ownRecord)
            menus.Add(record);
        for (size_t j = 0; j < screen.widgets.size(); ++j) {
            const SOsWidget& w = screen.widgets[j];
            const int place = int(2 * j);
            switch (w.kind) {
            case OS_BUTTON: {
                auto b = ScreenWidget<menufile::Button>(w, screen.id);
                b.layoutFrame = places;
                b.layoutFrameModule = place;
                b.text = w.text;
                b.alternatives.assign(w.alternatives.begin(), w.alternatives.end());
                b.script = w.script;
                b.clickSound = "sfx_menu_click.wav";
                b.fonts = {w.face == OS_FACE_WIDE ? 0 : 2};
                for (int32_t& a : b.animations)
                    a = OsAnimFaceFirst + w.face;
                menus.Add(b);
                break;
            }
            case OS_TEXT: {
                auto t = ScreenWidget<menufile::Text>(w, screen.id);
                t.fonts = {w.font};
                t.vertical = 1;
                t.horizontal = w.align;
                t.text = w.text;
                t.layoutFrame = places;
                t.frameModule = place;
                t.capacity = 64;
                menus.Add(t);
                break;
            }
            case OS_TABLE: {
                auto t = ScreenWidget<menufile::Table>(w, screen.id);
                t.fonts = {2, 4};
                for (const SOsColumn& c : w.columns)
                    t.columns.push_back({c.title, c.width, 0, 8});
                t.layoutFrame = places;
                t.layoutFrameModule = place;
                t.headerFrameModule = place + 1;
                t.separatorFrame = OsSeparator;
                t.evenRowFrame = OsRow;
                t.selectedRowFrame = OsRowSelected;
                t.animation = -1;
                menus.Add(t);
                break;
            }
            case OS_SWEEP: {
                auto sw = ScreenWidget<menufile::Sweep>(w, screen.id);
                sw.fonts = {4};
                sw.itemFrames.clear();
                sw.itemTexts.clear();
                for (int i2 = 0; i2 < OsChoicesOfSlot[w.category]; ++i2) {
                    sw.itemFrames.push_back(OsItemFirst + w.category * OsItemsPerSlot + i2);
                    sw.itemTexts.push_back(OsItemTexts[w.category][i2]);
                }
                sw.label = w.text;
                sw.textFrame = OsSweepTexts;
                sw.labelFrameModule = 0;
                sw.textFrameModule = 1;
                sw.lockedText = "STR_MP_LOCKED";
                sw.layoutFrame = places;
                sw.layoutFrameModule = place;
                sw.animation = OsAnimSweep;
                sw.lockedSlotFrame = OsLockedSlot;
                sw.lockedItemFrame = OsLockedItem;
                sw.category = w.category;
                sw.clipMargin = 4;
                sw.initialItem = 0;
                menus.Add(sw);
                break;
            }
            case OS_SWITCH: {
                auto sw = ScreenWidget<menufile::Switch>(w, screen.id);
                sw.fonts = {2, 4, 4};
                sw.label = w.text;
                sw.onText = "STR_MP_ON";
                sw.offText = "STR_MP_OFF";
                sw.layoutFrame = places;
                sw.layoutFrameModule = place;
                sw.labelFrameModule = place + 1;
                sw.onIdle = sw.onPressed = OsAnimSwitchOn;
                sw.offIdle = sw.offPressed = OsAnimSwitchOff;
                menus.Add(sw);
                break;
            }
            case OS_TEXT_BOX: {
                auto t = ScreenWidget<menufile::TextBox>(w, screen.id);
                t.fonts = {w.font};
                t.vertical = 1;
                t.horizontal = w.align;
                t.layoutFrame = places;
                t.topLeftModule = place;
                t.bottomRightModule = place + 1;
                t.scrollY = false;
                t.capacity = 512;
                menus.Add(t);
                break;
            }
            case OS_PREVIEW: {
                auto p = ScreenWidget<menufile::TexturePreview>(w, screen.id);
                p.layoutFrame = places;
                p.layoutFrameModule = place;
                p.visible = false;
                menus.Add(p);
                break;
            }
            }
        }
    }
}

} // namespace sampledata
