// QorvexManager: the glue between the game and the online-services client: polled once per
// frame while it exists, and asked for the current user's state (1: signed in) when the menus
// reload the multiplayer screens. The client itself comes with the online work. Singleton made
// by the application. Main thread only.
#pragma once

class QorvexManager
{
public:
    QorvexManager();
    ~QorvexManager();
    QorvexManager(const QorvexManager&) = delete;
    QorvexManager& operator=(const QorvexManager&) = delete;

    void Update() { ++m_updates; }
    int GetCurrentUserState() const { return m_currentUserState; }

    int m_currentUserState = 0;
    int m_updates = 0;

    static QorvexManager* Singleton;
};
