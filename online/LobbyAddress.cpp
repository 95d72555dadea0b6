/*
 * Takes an address apart and accepts it only when its pieces pass strict text checks. Parse strips
 * the scheme, splits the rest at the first colon, sends the port text through LobbyAddressIsNumber
 * and the name through IsValidHost, which tries IsDottedIPv4 before the host-name rules. No state
 * is kept between calls.
 */
#include "online/LobbyAddress.h"

#include "online/OnlineKeys.h"

#include <cctype>

namespace LobbyAddress {

namespace {
bool LobbyAddressIsNumber(const std::string& text, long maxValue, long& value)
{
    // Five digits are enough for 65535 and hold value to 99999 at most, so the sum below cannot
    // overflow a long.
    if (text.empty() || text.size() > 5)
        return false;
    value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + (c - '0');
    }
    return value <= maxValue;
}
} // namespace

bool IsDottedIPv4(const std::string& host)
{
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        const size_t dot = host.find('.', at);
        const bool last = part == 3;
        // Parts 0 to 2 must end at a dot and part 3 must not: "7.7.7" fails at part 2, "7.7.7.7.7"
        // at part 3.
        if (last != (dot == std::string::npos))
            return false;
        const std::string number = host.substr(at, last ? std::string::npos : dot - at);
        long value = 0;
        if (number.size() > 3 || !LobbyAddressIsNumber(number, 255, value))
            return false;
        at = dot + 1;
    }
    return true;
}

bool IsValidHost(const std::string& host)
{
    if (host.empty() || host.size() > MaxHost)
        return false;
    if (IsDottedIPv4(host))
        return true;
    size_t label = 0;
    // Runs one step past the last byte so that the end of the text closes the final label as a dot
    // would. The empty-label test stands first because host[i - 1] would be out of range at i = 0.
    for (size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            if (label == 0 || label > 63 || host[i - 1] == '-' || host[i - label] == '-')
                return false;
            label = 0;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(host[i]);
        if (!std::isalnum(c) && c != '-')
            return false;
        ++label;
    }
    // A name of digits and dots only that is not a dotted address is no host.
    return host.find_first_not_of("0123456789.") != std::string::npos;
}

bool Parse(const std::string& address, std::string& host, int& port)
{
    static const std::string scheme = "socket://";
    if (address.compare(0, scheme.size(), scheme) != 0)
        return false;
    const std::string rest = address.substr(scheme.size());
    const size_t colon = rest.find(':');
    const std::string name = rest.substr(0, colon);
    long value = OnlineKeys::DefaultLobbyPort;
    // A second colon stays in the port text and fails the digit check there.
    if (colon != std::string::npos && !LobbyAddressIsNumber(rest.substr(colon + 1), 65535, value))
        return false;
    if (value == 0 || !IsValidHost(name))
        return false;
    host = name;
    port = int(value);
    return true;
}

} // namespace LobbyAddress
