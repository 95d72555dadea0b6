// LobbyAddress: the checks on addresses that reach the client from outside (the web service's
// lobby address, "oconf.bar", the lobby's match-server address). A host is a dotted IPv4 address
// (four numbers 0-255) or a host name (labels of letters, digits and "-", 1 to 63 bytes each, not
// starting or ending with "-"), at most MaxHost bytes; a port is a decimal number 1-65535.
#pragma once

#include <string>

namespace LobbyAddress {

static constexpr size_t MaxHost = 127;

bool IsValidHost(const std::string& host);
bool IsDottedIPv4(const std::string& host);
// "socket://" host [":" port]: the host and the port (a missing port is OnlineKeys'
// DefaultLobbyPort). False, with host and port untouched, for anything else.
bool Parse(const std::string& address, std::string& host, int& port);

} // namespace LobbyAddress
