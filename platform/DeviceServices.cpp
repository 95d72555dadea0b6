/*
 * Answers the game's questions about the device: locale, network, addresses, name and log output.
 * One shared state holds values fixed through the setters, and these win over what the system
 * reports; without them the environment or the interface list is asked anew on each call. The same
 * state remembers the last web address passed to NavInvoke. The log functions depend on the
 * environment alone.
 */
#include "platform/DeviceServices.h"

#include <arpa/inet.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

struct SServicesState
{
    std::string Locale;
    // -1 asks the system; 0 and 1 are fixed answers.
    int Network = -1;
    // Kept apart from the list, so that a fixed but empty list differs from none fixed.
    bool AddressesFixed = false;
    std::vector<std::string> Addresses;
    std::string LastUrl;
};

SServicesState& State()
{
    static SServicesState state;
    return state;
}

std::string EnvironmentLocale()
{
    // The order is the POSIX precedence for messages. "C" and "POSIX" name no language, so the
    // search goes on to the next variable.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value && std::strcmp(value, "C") != 0 && std::strcmp(value, "POSIX") != 0)
            return value;
    }
    return "en_US";
}

bool StartsWithNoCase(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// Splits at the first separator: "pt_BR.UTF-8" has cut 2 and end 5, giving "pt" and "BR". With
// "de.UTF-8" the cut is a dot, so the region stays empty.
void LocaleGet(std::string& language, std::string& region)
{
    const std::string locale = State().Locale.empty() ? EnvironmentLocale() : State().Locale;
    const std::size_t cut = locale.find_first_of("_-.@");
    language = locale.substr(0, cut);
    region.clear();
    if (cut != std::string::npos && (locale[cut] == '_' || locale[cut] == '-')) {
        const std::size_t end = locale.find_first_of(".@", cut + 1);
        region = locale.substr(cut + 1, end == std::string::npos ? std::string::npos
                                                                  : end - cut - 1);
    }
    // Without a language both parts are replaced, even when a region was found, so the pair stays
    // consistent.
    if (language.empty()) {
        language = "en";
        region = "US";
    }
}

void SetLocale(const char* locale)
{
    State().Locale = locale ? locale : "";
}

// The result tells whether the question could be answered, and available holds the answer. It
// means that a running interface other than loopback has an IPv4 address, not that a server can be
// reached.
bool NetStatusGetAvailability(bool& available)
{
    if (State().Network >= 0) {
        available = State().Network != 0;
        return true;
    }
    available = false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    // An interface may come without an address, so ifa_addr is tested before it is read.
    for (const ifaddrs* a = list; a; a = a->ifa_next)
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET && (a->ifa_flags & IFF_UP) &&
            !(a->ifa_flags & IFF_LOOPBACK))
            available = true;
    freeifaddrs(list);
    return true;
}

void SetNetworkAvailability(int available)
{
    State().Network = available < 0 ? -1 : (available ? 1 : 0);
}

// The list is copied; null drops it and returns to the system's addresses.
void SetIPv4Addresses(const std::vector<std::string>* addresses)
{
    State().AddressesFixed = addresses != nullptr;
    State().Addresses = addresses ? *addresses : std::vector<std::string>();
}

std::vector<std::string> ListIPv4Addresses()
{
    if (State().AddressesFixed)
        return State().Addresses;
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        char host[NI_MAXHOST] = {};
        // NI_NUMERICHOST gives the dotted form and avoids a name lookup. Loopback addresses are
        // listed too, unlike in NetStatusGetAvailability.
        if (getnameinfo(a->ifa_addr, sizeof(sockaddr_in), host, sizeof(host), nullptr, 0,
                        NI_NUMERICHOST) == 0)
            out.push_back(host);
    }
    freeifaddrs(list);
    return out;
}

// Accepts only http and https, in upper or lower case. The address is stored and printed at info
// level; a refused one leaves the stored one unchanged.
bool NavInvoke(const char* url)
{
    if (!url || !(StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")))
        return false;
    State().LastUrl = url;
    PrintInfo("browser: %s\n", url);
    return true;
}

const std::string& LastInvokedUrl()
{
    return State().LastUrl;
}

std::string CutAtWholeCharacter(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    // The cut falls at the last whole UTF-8 character within the limit: when the first byte
    // left out continues a character (10xxxxxx), the character's lead byte, at most three bytes
    // back, goes with it.
    std::size_t cut = limit;
    // For the bytes 61 C3 A9 and a limit of 2, back moves from A9 to C3 and the cut becomes 1,
    // leaving "a". Reading text[limit] is valid because the text is longer than the limit.
    std::size_t back = limit;
    while (back > 0 && limit - back < 3 && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80)
        --back;
    // If no lead byte turns up, the text is not cut at a character and the limit itself stands.
    if ((static_cast<unsigned char>(text[back]) & 0xC0) == 0xC0)
        cut = back;
    return text.substr(0, cut);
}

std::string DeviceName(std::size_t limit)
{
    std::string name;
    const char* chosen = std::getenv("OV_PLAYER_NAME");
    if (chosen != nullptr && *chosen) {
        name = chosen;
    } else {
        char host[256] = {};
        // One byte less than the buffer keeps the final zero. Only the part before the first dot
        // is used; on failure the name stays empty.
        if (gethostname(host, sizeof(host) - 1) == 0) {
            name = host;
            name = name.substr(0, name.find('.'));
        }
    }
    return CutAtWholeCharacter(name, limit);
}

// 1 is info, 2 the default, also for an unknown value, and 3 error. PrintInfo prints only at 1;
// PrintError does not ask.
int LogLevelSetting()
{
    const char* value = std::getenv("OV_LOG");
    if (!value)
        return 2;
    if (strcasecmp(value, "info") == 0)
        return 1;
    if (strcasecmp(value, "error") == 0)
        return 3;
    return 2;
}

void PrintInfo(const char* format, ...)
{
    if (LogLevelSetting() != 1)
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

void PrintError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    // The measuring pass uses up its argument list, so it works on a copy and args stays fresh for
    // the real one.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(length > 0 ? std::size_t(length) : 0u, '\0');
    if (length > 0)
        std::vsnprintf(&text[0], text.size() + 1, format, args);
    va_end(args);
    static const char Prefix[] = "Error: ";
    std::string out;
    std::size_t start = 0;
    // Runs at least once, so an empty text still prints a prefixed line. "a\nb\n" gives two lines,
    // as the final newline starts no third.
    do {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        // A text that already says it is an error keeps one prefix.
        if (text.compare(start, sizeof(Prefix) - 1, Prefix) != 0)
            out += Prefix;
        out.append(text, start, stop - start);
        out += '\n';
        start = end == std::string::npos ? text.size() : end + 1;
    } while (start < text.size());
    // One write for the whole text, flushed at once so that it is not left in the buffer if the
    // program dies.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

} // namespace platform
