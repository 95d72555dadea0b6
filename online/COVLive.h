// CServerConfig and COVLive: the game's side of the online services. CServerConfig asks for the
// server configuration and tells the manager when it is complete. COVLive owns the login, user
// and friends clients, observes them, and turns their results into the few states the online
// screens poll: the live state, the state to return to, the sub-state (idle, waiting, done,
// error) and the last error. Main thread only.
#pragma once

#include "online/OVQorvexLogin.h"
#include "online/OVQorvexMessage.h"
#include "online/OVQorvexSereverConfig.h"
#include "online/OVQorvexUser.h"
#include "online/OVQorvexUserFriend.h"
#include "online/QorvexLeaderBoard.h"

#include <memory>
#include <string>
#include <vector>

// The live states the glue sets itself; the online screens give the others their meaning.
enum LiveState { LIVE_STATE_LOGIN = 1, LIVE_STATE_LOBBY = 2, LIVE_STATE_REST = 11 };

enum OnlineSubState { ONLINE_SUB_IDLE = 0, ONLINE_SUB_WAITING = 1, ONLINE_SUB_DONE = 2, ONLINE_SUB_ERROR = 3 };

class CServerConfig : public OVQorvexObserver
{
public:
    enum { STATE_NONE = 0, STATE_WAITING = 1, STATE_CONFIGURED = 2 };

    CServerConfig() = default;
    virtual ~CServerConfig() = default;

    void OnNetworkError() override { m_error = -2; m_state = STATE_NONE; }
    void OnRequestTimeout(int fid) override;
    void OnRequestSuccess(int fid, const char* body, int length) override;
    void OnRequestFailure(int fid, int error) override;

    // Asks for the configuration; true when it is already complete.
    bool Configure();
    void Update();
    int GetState() const { return m_state; }
    int GetError() const { return m_error; }

private:
    int m_state = STATE_NONE;
    std::unique_ptr<OVQorvexSereverConfig> m_component;
    int32_t m_error = 0;
};

// The names of a friend list packed for the lobby: each a 2-byte big-endian length and its bytes.
struct _FRIEND_LIST
{
    static constexpr int PackedNames = 20;

    int32_t count = 0;
    int32_t stored = 0;
    std::vector<std::string> names;
    std::vector<uint8_t> packed;

    void Reset(int newCount);
};

class COVLive : public OVQorvexObserver
{
public:
    // The rest value of the live state and of the return state.
    static constexpr int LIVE_REST = 11;

    COVLive();
    virtual ~COVLive() = default;

    void OnNetworkError() override;
    void OnRequestTimeout(int fid) override;
    void OnRequestSuccess(int fid, const char* body, int length) override;
    void OnRequestFailure(int fid, int error) override;

    virtual void Update();
    virtual void StartLobbyConnect();
    virtual void IsHandleEventLogin();
    virtual void IsHandleEventRegister();
    virtual void IsHandleEventGetLobbyServer();
    virtual void IsHandleEventGetFriendList();
    virtual void IsHandleEventSetUserState(int state);
    virtual void IsHandleEventBack(bool force);

    void SetOnlineState(int state, int returnState);
    void SetOnlineSubState(int s) { m_subState = s; }
    // Keep at most 15 characters.
    void SetUserName(const char* text);
    void SetPassword(const char* text);
    void SetRegisterMSG(const char* text1, const char* text2, bool flag);
    // The message for the last failure, or null.
    const char* ShowErrorMSG() const;

    int GetLiveState() const { return m_liveState; }
    int GetReturnState() const { return m_returnState; }
    int GetSubState() const { return m_subState; }
    int GetErrorID() const { return m_errorID; }
    int GetFunctionID() const { return m_functionID; }
    const std::string& GetUserID() const { return m_userID; }
    // The user name the last successful login was sent with ("" before one). The login screen
    // may empty its texts (and SetUserName's) once logged in; this stays the session's.
    const std::string& GetAccountName() const { return m_accountName; }
    // The game id and the user number of the last login: what the lobby skin is made with.
    uint32_t GetGameID() const { return m_gameID; }
    int32_t GetUserNumber() const { return m_userNumber; }
    const std::string& GetLobbyAddress() const { return m_lobbyAddress; }
    const _FRIEND_LIST& GetFriendList() const { return m_friendList; }
    OVQorvexLogin* GetLogin() const { return m_login.get(); }
    OVQorvexUser* GetUser() const { return m_user.get(); }
    OVQorvexUserFriend* GetFriends() const { return m_friends.get(); }

private:
    void TakeFriendList();

    std::unique_ptr<OVQorvexLogin> m_login;
    std::unique_ptr<OVQorvexUser> m_user;
    std::unique_ptr<OVQorvexUserFriend> m_friends;
    _FRIEND_LIST m_friendList;
    std::string m_userName;
    std::string m_password;
    std::string m_userID;
    std::string m_accountName;
    uint32_t m_gameID = 0;
    int32_t m_userNumber = 0;
    std::string m_lobbyAddress;
    bool m_hasRegisterText1 = false;
    bool m_hasRegisterText2 = false;
    std::string m_registerText1;
    std::string m_registerText2;
    bool m_registerFlag = false;
    int32_t m_liveState = LIVE_REST;
    int32_t m_returnState = LIVE_REST;
    int32_t m_subState = ONLINE_SUB_IDLE;
    int32_t m_errorID = 0;
    int32_t m_functionID = 0;
};

// The clients the online screens read directly: the leaderboard and the mail. Its observer
// operations do nothing. (Free functions of the observer's names that do nothing are not kept:
// nothing calls them.)
class COnline : public OVQorvexObserver
{
public:
    COnline(const char* uid, uint32_t gameId);
    virtual ~COnline() = default;

    void OnNetworkError() override {}
    void OnRequestTimeout(int) override {}
    void OnRequestSuccess(int, const char*, int) override {}
    void OnRequestFailure(int, int) override {}

    void Update();
    QorvexLeaderBoard* GetLeaderBoard() const { return m_leaderBoard.get(); }
    OVQorvexMessage* GetMessage() const { return m_message.get(); }

private:
    std::unique_ptr<QorvexLeaderBoard> m_leaderBoard;
    std::unique_ptr<OVQorvexMessage> m_message;
};
