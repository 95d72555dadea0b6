// MpMenuScreens: what the multiplayer menu screens share. The host's start-loading message as
// a waiting client takes it (only from the device it joined, whole, naming a player 0 to 9 and
// a level of the list), the start of the match's level, the online patch check, and the
// registration of the multiplayer screens with the main menu. Main thread only.
#pragma once

#include <cstdint>
#include <string>

class vqGameState;

namespace MpMenuScreens {

// The file of multiplayer level `level`, or "" when it is not in the levels list.
std::string MPLevelFile(int level);

// The start-loading message from transport slot `device`: applied to the multiplayer manager
// (game details, slots, this player's id; the current skin := the skin of the slot whose
// player id is this player's) and the transport put in its in-game state. False, with nothing
// changed, for another sender than slot 0, a truncated or malformed message, a player id of
// 10 or more, or a level that is not in the list. False after the reset of the game details
// when this device's transport is a host, which the manager's reader refuses (the waiting
// screens that call this run on a client's transport).
bool ApplyStartLoading(const std::uint8_t* data, std::uint32_t length, int device);

// Unloads the menus, clears the state stack and pushes the loading state of the manager's
// level. False (nothing changed) when no loading state can be made for it.
bool LoadMatchLevel();

// The embedded checksum of a 1024-byte patch: its first four bytes (read as the game-objects
// loader reads them) equal the CRC-32 of the whole patch with those four bytes zeroed.
bool PatchChecksumMatches(const std::uint8_t* patch, std::uint32_t length);

// Replaces the top state (deleting it) by the menus' lost-connection screen for the reason;
// false when there is no such screen or no application (nothing changed).
bool ReplaceByConnectionLost(int reason);

// "ReturnToMainMenu" of the online connect and wait screens, and their "PopState" (the room's
// LEAVE): leaves the room, ends the
// communication, rebuilds the online menu's screens and pops down to the online menu.
void ReturnToOnlineMenu();

// During a match, once per frame after the manager's connectivity check: a loss the manager
// reported (reason 2, 3 or 6), or in an online match a lobby error that ends the session
// (reason 5), raises the in-game lost-connection screen over the match when no such screen
// stands already. The manager pushes that screen itself when it reports the loss
// (MP_PushConnectionLost), so this raises one only when the manager's push made none. True
// when one was raised now.
bool RaiseConnectionLostScreen();

// At the end of a match: the results screen over the in-game state, once. True when pushed.
bool ShowMatchResults();

// After a match, once the menus are loaded again: rebuilds the front end from the manager's
// return flags (Bluetooth game, local game, online room, online game, back to the login; the
// first set one acts). No branch puts the local game's screen (1069) under its screens: the
// rebuild follows the script query Menu_hasLocalMP, which answers false (a constant, no build
// setting), although the main menu does offer that screen (LOCAL GAME). So BACK from the host
// list or the Bluetooth screen leads to the main menu, not to the local game's screen the
// player came through.
void RebuildAfterMatch();

// Registers the multiplayer screens with the main menu (login, skins, loadout, host list,
// Bluetooth, the lost-connection screen), the room's connect screen and the rankings'
// progression tables. Called once at start-up (Application's set-up).
void RegisterWithMenus();

} // namespace MpMenuScreens
