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

    Comms* GetComms() { return &m_comms; }
    bool IsTransportActive() const { return m_transportActive; }

    bool m_transportActive = false;
    bool m_returnMarks[5] = {false, false, false, false, false};

    static MpManager* Singleton;

private:
    Comms m_comms;
};
