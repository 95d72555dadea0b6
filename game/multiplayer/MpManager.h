// MpManager: the multiplayer manager. This holds what the application's frame and menu
// reload use: the transport (polled each frame while active) and the five return marks that
// tell which multiplayer screen to reopen after the menus reload. The match logic, its tables
// and the transport's sockets come with the multiplayer work. Singleton made by the
// application. Main thread only.
#pragma once

class Comms
{
public:
    // Polls the transport once; counts the polls.
    void update() { ++m_updates; }
    int m_updates = 0;
};

class MpManager
{
public:
    MpManager();
    ~MpManager();
    MpManager(const MpManager&) = delete;
    MpManager& operator=(const MpManager&) = delete;

    // The match the menus set up: level, mode and limits.
    struct SGameDetails
    {
        int level = 0;
        int gameMode = 0;
        int timeLimit = 0;
        int fragLimit = 0;
        int maxPlayers = 0;
        bool aimAssist = false;
        bool weaponsStay = false;
        bool friendlyFire = false;
    };
    void MP_ResetGameDetails() { m_gameDetails = SGameDetails(); }
    void MP_UpdateGameDetails() {}
    // Hosting needs the transport's sockets, which come with the multiplayer work: until then
    // these say so and return false.
    bool MP_StartServer(bool local);
    bool MP_StartServerBT();

    Comms* GetComms() { return &m_comms; }
    bool IsTransportActive() const { return m_transportActive; }

    SGameDetails m_gameDetails;
    bool m_transportActive = false;
    bool m_returnMarks[5] = {false, false, false, false, false};

    static MpManager* Singleton;

private:
    Comms m_comms;
};
