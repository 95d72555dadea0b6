// DeviceServices: the small platform services the game asks about its device: the locale, the
// network's availability, the local IPv4 addresses, the device's name and the web browser. Main
// thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The device's language and region ("de" and "DE" for "de_DE"). From SetLocale when set,
// else from the process's locale environment (LC_ALL, LC_MESSAGES, LANG), else "en" / "US".
void LocaleGet(std::string& language, std::string& region);
// Overrides the device locale ("pt_BR"); null or "" returns to the environment's.
void SetLocale(const char* locale);

// True when a network interface other than the loopback is up with an IPv4 address, unless a
// test fixed the answer with SetNetworkAvailability (0 or 1; -1 returns to the real answer).
bool NetStatusGetAvailability(bool& available);
void SetNetworkAvailability(int available);

// The numeric IPv4 address of every interface, in the order the system lists them, unless a
// test fixed the list with SetIPv4Addresses (null returns to the system's list). Network tests
// fix it to loopback addresses so that the multiplayer discovery never probes a real network.
std::vector<std::string> ListIPv4Addresses();
void SetIPv4Addresses(const std::vector<std::string>* addresses);

// The name the device's player goes by where nothing else names it (the local network's
// matches): the setting OV_PLAYER_NAME when it is set and not empty, else the machine's host
// name cut at its first "."; "" when neither can be had. At most `limit` bytes of it, cut
// at the last whole UTF-8 character that fits.
std::string DeviceName(std::size_t limit);

// The longest start of `text` within `limit` bytes that ends with a whole UTF-8 character.
std::string CutAtWholeCharacter(const std::string& text, std::size_t limit);

// Hands a web address to the browser. Only "http://" and "https://" addresses are accepted
// (false for anything else, null included); no browser is started on this platform: the
// address is kept for LastInvokedUrl and printed as a note (PrintInfo).
bool NavInvoke(const char* url);
const std::string& LastInvokedUrl();

// How much the program prints, from OV_LOG (read as DISPLAY is): "info" 1 (everything),
// "warning" 2 (the default: warnings and errors), "error" 3; an unknown value gives the default.
int LogLevelSetting();
// Prints a line of information (start-up steps, file names, internals) on standard output only
// when the setting above is "info"; warnings and errors are printed as they are.
void PrintInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints an error of the platform layer in the form of the game's log, at every setting: each
// line of the text on standard output beginning "Error: " and ended by a line feed (one is
// added where the text has none), the whole text in one write.
void PrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace platform
