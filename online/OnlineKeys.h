// OnlineKeys: the built-in addresses and constants of the online client, in one place. The
// game's settings header (game/app/BuiltInKeys.h) includes this file so that every built-in key
// and address of the program can be read in one header. Nothing here is a secret.
#pragma once

namespace OnlineKeys {

// The host of the configuration service. The client talks only to our own servers, so it asks
// the configuration of the machine it runs on; "oconf.bar" may point the services elsewhere.
static const char* const ConfigHost = "localhost";
// The configuration service's address on that host.
static const char* const ConfigPath = "/ope/ServerConfig.php";

// The web service is plain HTTP on this port, and HTTP over TLS on the second for an "https"
// address.
static const int WebServicePort = 80;
static const int SecureWebServicePort = 443;

// The port of a lobby address that names none (a "host" without ":port").
static const int DefaultLobbyPort = 9000;

// The 64 symbols of the request text code, value 0 first. Every symbol passes unescaped in a
// URL query; the web service decodes with the same order.
static const char* const TextCodeAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The seed of the keystream that hid a remembered password in "profile.sav" before each install
// had a secret of its own: only read, so that such a profile keeps its password once.
static const unsigned ProfilePasswordSeed = 0x5BE0CD19u;

} // namespace OnlineKeys
