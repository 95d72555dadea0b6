// CLobbySkin: the observer of the online lobby server (rooms, players, launches). The menus
// read its error code to tell a lost lobby connection; the requests to the server come with
// the online work, so until then a lobby that exists reports what it was told, and no lobby
// (QorvexManager without one) reports nothing. Main thread only.
#pragma once

#include <cstdint>

class CLobbySkin
{
public:
    // Error codes the lobby reports: -1 none; 40, 41, 50 and -2 a broken connection; 16464 a
    // lobby that closed the session.
    static constexpr int32_t ERROR_NONE = -1;

    int32_t m_lobbyState = 0;
    int32_t m_subState = 0;
    int32_t m_errorCode = ERROR_NONE;
};
