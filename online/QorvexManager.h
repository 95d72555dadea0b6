// QorvexManager: the game's one way into the online services. Made by the application at start
// (after it installed its IOnlineGame), polled once per frame. It asks for the server
// configuration; once that is complete it makes the live object (login, user, friends) and loads
// the saved profile. The online screens hand it the lobby observer, which it then owns.
//
// "profile.sav" (64 bytes in the save folder): the user name in bytes 0-31, zero-padded; bytes
// 32-63 hold the password only when the player chose to be remembered, hidden with a keystream,
// and are zero otherwise. The keystream is keyed by the install's own random secret (16 bytes,
// made with the first remembered password), kept in the key folder outside the save folder
// (OnlineGame::KeyFolder), so the profile, or a copy of the whole save folder, tells nothing of
// the password. A secret kept beside the profile by installs before moves to the key folder at
// the next save; a profile written before any secret existed is read with the built-in seed of
// that time and written with the secret at the next save. The files are the owner's only (mode
// 0600, the key folder 0700) and written whole or not at all; the password is never printed.
// Main thread only.
#pragma once

#include <memory>
#include <string>

class CLobbySkin;
class COnline;
class COVLive;
class CServerConfig;

class QorvexManager
{
public:
    static constexpr size_t ProfileBytes = 64;
    static constexpr size_t ProfileField = 32;

    QorvexManager();
    ~QorvexManager();
    QorvexManager(const QorvexManager&) = delete;
    QorvexManager& operator=(const QorvexManager&) = delete;

    void Update();
    // Makes the live object and loads the profile; the profile's result.
    int Init();
    bool IsAvailable();
    int LoadProfile();
    int SaveProfile();
    // The user name "profile.sav" holds, read without changing the manager's texts (a login
    // that holds keeps its own); empty without a profile or with a damaged one.
    std::string ReadProfileUserName() const;

    // 1 while the user is logged in to the service, else 0.
    int GetCurrentUserState() const;

    void SetUserName(const char* name);
    // The password is kept in memory for logging in; it reaches "profile.sav" only with
    // remember-me set.
    void SetPassword(const char* password);
    void SetRememberMe(bool remember) { m_rememberMe = remember; }
    bool GetRememberMe() const { return m_rememberMe; }
    const std::string& GetUserName() const { return m_userName; }
    // The name the player goes by online: the account logged in while a login holds, else the
    // user name above (the login screen's text, or the stored profile's).
    std::string GetPlayerName() const;
    const std::string& GetPassword() const { return m_password; }

    COVLive* GetLive() const { return m_live.get(); }
    CServerConfig* GetServerConfig() const { return m_serverConfig.get(); }
    // The leaderboard and mail object, or null until a screen hands one over.
    COnline* GetOnline() const { return m_online.get(); }
    void SetOnline(std::unique_ptr<COnline> online);

    // The friend the player last invited from the friends list: the row's index (-1 before any
    // invitation), the friend's name and user number, each zero-terminated within its 64 bytes.
    struct SInvitedFriend
    {
        static constexpr size_t Bytes = 64;
        int index = -1;
        char name[Bytes] = {};
        char userNumber[Bytes] = {};
    };
    SInvitedFriend& GetInvitedFriend() { return m_invitedFriend; }
    const SInvitedFriend& GetInvitedFriend() const { return m_invitedFriend; }

    // The lobby observer, or null outside a lobby session.
    CLobbySkin* GetLobbySkin() const { return m_lobbySkin.get(); }
    void SetLobbySkin(std::unique_ptr<CLobbySkin> lobby);

    static QorvexManager* Singleton;

private:
    std::unique_ptr<CServerConfig> m_serverConfig;
    std::unique_ptr<COVLive> m_live;
    std::unique_ptr<COnline> m_online;
    std::unique_ptr<CLobbySkin> m_lobbySkin;
    bool m_available = false;
    bool m_rememberMe = false;
    std::string m_userName;
    std::string m_password;
    SInvitedFriend m_invitedFriend;
};
