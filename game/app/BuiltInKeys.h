// BuiltInKeys: the built-in keys and constants of the game that only obscure data: the seeds and
// generator constants of the data scrambler (DataScrambler.h). They hide assets and files from
// casual eyes and protect nothing; never rely on them for integrity or authenticity (data that
// must be trusted is checked by size, version and checksum where it is loaded). The archive
// writer of tools/ova and every reader and writer of scrambled data take them from here, so the
// values exist once.
//
// The engine keeps its own obscuring constants (the first-bytes mask and the file-name map key
// rule) in engine/io/ObscuringKeys.h, because the engine may not include game headers; they are
// included here so that this header shows every built-in key of the program; so are the online
// client's built-in addresses and constants (online/OnlineKeys.h).
#pragma once

#include "engine/core/vantryTypes.h"
#include "engine/io/ObscuringKeys.h"
#include "online/OnlineKeys.h"

namespace BuiltInKeys {

// The scrambler's 32-bit linear congruential generator: state = state * multiplier + increment
// (modulo 2^32). The multiplier is 1 modulo 4 and the increment odd, so the generator runs
// through all 2^32 states before it repeats.
static const vantry::u32 ScramblerMultiplier = 0x2C9277B5u;
static const vantry::u32 ScramblerIncrement = 0xAC564B05u;
static_assert(ScramblerMultiplier % 4 == 1, "full-period multiplier");
static_assert(ScramblerIncrement % 2 == 1, "full-period increment");

// The seed of every name and every scrambled entry of the game's ".ova" archives.
static const vantry::u32 GameArchiveSeed = 0x6A09E667u;

// The seed of the game-objects data patch ("data.dat" in the save folder): the multiplayer code
// scrambles the patch with it and the game-objects library loader unscrambles it.
static const vantry::u32 PatchDataSeed = 0x3C6EF372u;

// The online web application's start page and the game's identifier at that service; the
// start page's query adds the language code and this identifier.
static const char* const OnlineStartPage = "https://online.ovgame.example/start";
static const int OnlineGameId = 1405;

// The maker's redirect server (path "/redir/") and the values the main menu's promotion and
// social pages put in their queries.
static const char* const MakerRedirectHost = "https://redirect.ovgame.example";
static const char* const MakerRedirectFrom = "OVGA";
static const char* const MakerRedirectGame = "OVGA";
static const char* const MakerRedirectGameType = "ovg";

// The identifier every device of the game shares on the local network: a discovery probe is
// these four bytes (low byte first) and device details carry them (high byte first). A probe
// or an answer with another value is not ours and is ignored.
static const vantry::u32 LanGameIdentifier = 0x4F564C4Eu;

} // namespace BuiltInKeys
