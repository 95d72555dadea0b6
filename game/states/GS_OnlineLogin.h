// GS_OnlineLogin (kind 71): the login screen of the online service. It draws the user-name and
// password fields and the menu manager's on-screen keyboard over the login menu screen, keeps the
// remember-me switch (menu object 31132), opens the service's page for a new account or a lost
// password, and pushes the login panel.
//
// GS_OnlineLoginPanel: no screen of its own; pushed over the login screen while a login runs. One
// step per frame it logs in through the live client, connects the lobby, asks for the top
// ranking, settles the first-game reward and fetches the player's avatar, then replaces itself by
// the online menu. A failure shows an error screen and waits for "PopState".
//
// The typed texts belong to QorvexManager; they are never printed. The remember-me switch keeps
// the player's stored choice (off when the profile holds no password): a password reaches
// "profile.sav" only when the player chose to be remembered. Main thread only.
#pragma once

#include "game/states/GS_Menu.h"

#include <functional>

class GS_OnlineLogin : public GS_NewBaseMenu
{
public:
    static constexpr int REMEMBER_SWITCH = 31132;
    // Characters of a shown text (15 typed and the terminator).
    static constexpr int TEXT_BYTES = 16;

    GS_OnlineLogin();
    ~GS_OnlineLogin() override;
    bool isKindOf(int kind) const override;
    int Create() override;
    void Release() override;
    void Pause() override {}
    // ShowTextFields(true), but back from a login that failed (KeepTextsOnResume), whose panel
    // left the texts for the next try: a refused password emptied, the name kept.
    void Resume() override;
    void KeepTextsOnResume() { m_keepTexts = true; }
    void Update() override;
    void Render() override;

    // With true and the remember-me switch off: the typed texts are emptied and the profile saved
    // without them. Otherwise nothing.
    void ShowTextFields(bool show);
    // The remember-me switch, or the manager's flag when the screen has no switch.
    static bool IsRememberMeOn();

    // What the fields show: the user name, and the password as one "-" per character; a "_"
    // follows the field being edited while it holds at most 14 characters.
    static std::string UserFieldText(const char* user, bool editing);
    static std::string PasswordFieldText(const char* password, bool editing);

    // The page those two events opened last (for tests and logs).
    std::string m_lastWebAddress;

    // The keyboard types into these; they are copied to the manager every frame.
    char m_typedUser[TEXT_BYTES] = {};
    char m_typedPassword[TEXT_BYTES] = {};
    char m_shownUser[TEXT_BYTES] = {};
    char m_shownPassword[TEXT_BYTES] = {};

private:
    bool HandleEvent(const std::string& event);
    void TakeManagerTexts();
    // The texts both sides held after the last frame's exchange.
    std::string m_syncedUser;
    bool m_keepTexts = false;  // the next Resume is the failed login panel's
    std::string m_syncedPassword;
    void DrawKeyboard() const;
    bool m_keyboardLoaded = false;
};

class GS_OnlineLoginPanel : public GS_NewBaseMenu
{
public:
    // Error screens.
    static constexpr int SCREEN_CONFIG_101 = 33021;
    static constexpr int SCREEN_FAILED = 1093;
    static constexpr int SCREEN_BAD_PASSWORD = 33003;
    static constexpr int SCREEN_BAD_USER = 33001;
    static constexpr int SCREEN_ONLINE_MENU = 31105;
    static constexpr int STEP_ERROR = 10;
    static constexpr int NAME_BYTES = 46;

    GS_OnlineLoginPanel(const char* userName, const char* password);
    void Update() override;

    int GetStep() const { return m_step; }
    // The error screen shown (0 while none).
    int GetErrorScreen() const { return m_errorScreen; }

    // What replaces the panel on success: GS_OnlineMenu unless another is registered (tests).
    using MenuFactory = std::function<vqGameState*()>;
    static void RegisterOnlineMenu(MenuFactory factory);

private:
    void Step();
    void StepLogin();
    void StepLoginAnswer();
    void StepLobby();
    void StepRanking();
    void StepGameList();
    void StepAvatarEntry();
    void StepAvatarData();
    void Succeed();
    void RequestAvatar();
    static void ClearFirstGameReward();
    void ShowError(int screen);
    bool HandleEvents();

    char m_userName[NAME_BYTES] = {};
    char m_password[NAME_BYTES] = {};
    int m_step = 0;
    int m_errorScreen = 0;
    // The player's avatar entry had a key, so its download is awaited.
    bool m_avatarDownload = false;
};
