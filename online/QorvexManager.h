// QorvexManager: the glue between the game and the online-services client: polled once per
// frame while it exists, and asked for the current user's state (1: signed in) when the menus
// reload the multiplayer screens; it holds the lobby observer while a lobby session exists
// (the online screens check its error code). The client itself comes with the online work.
// Singleton made by the application. Main thread only.
#pragma once

#include <memory>

class CLobbySkin;

class QorvexManager
{
public:
    QorvexManager();
    ~QorvexManager();
    QorvexManager(const QorvexManager&) = delete;
    QorvexManager& operator=(const QorvexManager&) = delete;

    void Update() { ++m_updates; }
    int GetCurrentUserState() const { return m_currentUserState; }

    // The lobby observer, or null outside a lobby session.
    CLobbySkin* GetLobbySkin() const { return m_lobbySkin.get(); }
    void SetLobbySkin(std::unique_ptr<CLobbySkin> lobby);

    int m_currentUserState = 0;
    int m_updates = 0;
    std::unique_ptr<CLobbySkin> m_lobbySkin;

    static QorvexManager* Singleton;
};
