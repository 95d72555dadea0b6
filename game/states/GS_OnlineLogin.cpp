/*
 * Takes the player from typed texts to the online menu with two states. GS_OnlineLogin owns the
 * name and password buffers that the on-screen keyboard edits, and keeps them in step with the
 * manager's copies each frame. It then pushes GS_OnlineLoginPanel, which works through numbered
 * steps, one per frame: login, lobby, ranking, game list and avatar. A step sends its request and
 * moves on, and the following step polls for the answer. Success replaces the panel with the
 * online menu; a failure shows an error screen until "PopState" drops the session and returns to
 * the login screen.
 */
#include "game/states/GS_OnlineLogin.h"

#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/menus/Font.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuSlider.h"
#include "game/menus/OnlineAvatar.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_OnlineMenu.h"
#include "game/states/StateKinds.h"
#include "online/CLobbySkin.h"
#include "online/COVLive.h"
#include "online/OVQorvexUser.h"
#include "online/QorvexManager.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>


namespace {

const char* const LoginKeyboardSprite = "keyboard.bsprite";
// Key k of the menu manager's rectangles is frame k + 5 of the sprite. The key under the touch is
// kept as a frame number, so the first key is 5 there and not 0.
const int LoginKeyboardFirstKeyFrame = 5;

GS_OnlineLoginPanel::MenuFactory& LoginOnlineMenuFactory()
{
    static GS_OnlineLoginPanel::MenuFactory factory;
    return factory;
}

// Copies at most size - 1 characters and terminates; the rest of the buffer is zeroed.
void LoginCopyText(char* out, size_t size, const char* text)
{
    // The buffer is cleared before the text is read, so text must not point into out, and size
    // must be at least 1.
    std::memset(out, 0, size);
    if (text)
        std::memcpy(out, text, strnlen(text, size - 1));
}

// Leaves the lobby session: the online client and the lobby observer are deleted.
void LoginDropOnlineSession()
{
    if (!QorvexManager::Singleton)
        return;
    QorvexManager::Singleton->SetOnline(nullptr);
    QorvexManager::Singleton->SetLobbySkin(nullptr);
}

// The state on top is deleted by this, so a state that calls it for itself must not touch its
// members afterwards.
void LoginPopState()
{
    if (Application::HasInstance())
        Application::GetInstance()->PopState();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Login screen

GS_OnlineLogin::GS_OnlineLogin() = default;

GS_OnlineLogin::~GS_OnlineLogin()
{
    std::memset(m_typedPassword, 0, sizeof(m_typedPassword));
    std::memset(m_shownPassword, 0, sizeof(m_shownPassword));
    // The menu manager edits the typed buffers in place and must let go of them before they
    // vanish. The comparison leaves it alone when it already points at another screen's buffers.
    if (CMenuManager::Singleton && CMenuManager::Singleton->m_userNameText == m_typedUser)
        CMenuManager::Singleton->SetKeyboardTexts(nullptr, nullptr);
}

bool GS_OnlineLogin::isKindOf(int kind) const
{
    return kind == GSK_ONLINE_LOGIN;
}

int GS_OnlineLogin::Create()
{
    if (CSpriteManager* sprites = CSpriteManager::Singleton) {
        const std::vector<const char*> images = {"keyboard.tga", "menu_font_big.tga"};
        // The result is kept so that Release unloads the sprite only if this screen did load it.
        m_keyboardLoaded = sprites->LoadSprite(LoginKeyboardSprite, images, false) >= 0;
        if (!m_keyboardLoaded)
            vantry::os::Printer::logf(vantry::ELL_WARNING, "Can not load font keyboard.bsprite");
    }
    CMenuManager* menus = CMenuManager::Singleton;
    const CSprite* keyboard =
        CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(LoginKeyboardSprite) : nullptr;
    // The key rectangles are the keyboard's frames 5 to 62 drawn from the bottom-left corner;
    // without the sprite the keyboard has no keys to touch.
    if (menus && keyboard &&
        keyboard->GetFrameCount() >= LoginKeyboardFirstKeyFrame + CMenuManager::KEYBOARD_KEYS) {
        // The rectangles are stored as left, top, right, bottom and are worked out once, from the
        // screen height at this moment.
        for (int k = 0; k < CMenuManager::KEYBOARD_KEYS; ++k) {
            CSprite::Rect16 r;
            keyboard->GetFrameRect(r, k + LoginKeyboardFirstKeyFrame, 0, g_ScreenH, 0, 0, 0, true);
            menus->m_keyRects[k][0] = r.UpperLeftCorner.X;
            menus->m_keyRects[k][1] = r.UpperLeftCorner.Y;
            menus->m_keyRects[k][2] = r.LowerRightCorner.X;
            menus->m_keyRects[k][3] = r.LowerRightCorner.Y;
        }
    }
    QorvexManager* manager = QorvexManager::Singleton;
    if (manager) {
        manager->LoadProfile();
        // The profile remembers the choice: a stored password means the player asked for it.
        if (CMenuSwitch* remember = menus ? dynamic_cast<CMenuSwitch*>(menus->FindObject(REMEMBER_SWITCH)) : nullptr)
            remember->SetOnOffState(manager->GetRememberMe());
        LoginCopyText(m_typedUser, TEXT_BYTES, manager->GetUserName().c_str());
        LoginCopyText(m_typedPassword, TEXT_BYTES, manager->GetPassword().c_str());
        // The synced texts start as what the fields hold; TakeManagerTexts compares against them
        // to tell which side changed.
        m_syncedUser = m_typedUser;
        m_syncedPassword = m_typedPassword;
    }
    // This hands out pointers into this object, which Release and the destructor take back.
    if (menus)
        menus->SetKeyboardTexts(m_typedUser, m_typedPassword);
    TakeManagerTexts();
    return 1;
}

void GS_OnlineLogin::Release()
{
    if (CMenuManager::Singleton && CMenuManager::Singleton->m_userNameText == m_typedUser)
        CMenuManager::Singleton->SetKeyboardTexts(nullptr, nullptr);
    if (m_keyboardLoaded && CSpriteManager::Singleton)
        CSpriteManager::Singleton->UnloadSprite(LoginKeyboardSprite);
    m_keyboardLoaded = false;
}

// The switch on the screen comes first, as the player may have changed it since the profile was
// loaded. The manager's value serves when no switch is found. The panel asks here too, once the
// login has been accepted.
bool GS_OnlineLogin::IsRememberMeOn()
{
    CMenuManager* menus = CMenuManager::Singleton;
    if (const CMenuSwitch* remember =
            menus ? dynamic_cast<const CMenuSwitch*>(menus->FindObject(REMEMBER_SWITCH)) : nullptr)
        return remember->m_on;
    return QorvexManager::Singleton && QorvexManager::Singleton->GetRememberMe();
}

void GS_OnlineLogin::Resume()
{
    // The flag works once: the panel sets it after a failed login so that this return keeps the
    // texts, and the next return clears them as usual.
    if (m_keepTexts) {
        m_keepTexts = false;
        return;
    }
    ShowTextFields(true);
}

void GS_OnlineLogin::ShowTextFields(bool show)
{
    // Despite its name this draws or hides nothing. Showing the fields empties them unless the
    // player is to be remembered; hiding them changes nothing.
    if (!show || IsRememberMeOn())
        return;
    std::memset(m_typedUser, 0, sizeof(m_typedUser));
    std::memset(m_typedPassword, 0, sizeof(m_typedPassword));
    std::memset(m_shownUser, 0, sizeof(m_shownUser));
    std::memset(m_shownPassword, 0, sizeof(m_shownPassword));
    // The typed, synced and manager texts are all emptied together, so the next sync finds no
    // difference and brings nothing back.
    m_syncedUser.clear();
    m_syncedPassword.clear();
    if (QorvexManager* manager = QorvexManager::Singleton) {
        manager->SetUserName("");
        manager->SetPassword("");
        manager->SetRememberMe(false);
        manager->SaveProfile();
    }
}

// The keyboard edits the typed buffers; the manager keeps the texts the login uses. Whichever
// side changed since the last frame wins: typing reaches the manager, and a text the manager
// cleared (a refused login) empties the field.
namespace {

// Synced is the text both sides agreed on last. With synced and manager at "ann" and typed at
// "anna", the manager is set to "anna". If the manager then clears its text, it differs from
// synced and the field is emptied. When both sides changed, the manager's text wins, because it is
// tested first.
void LoginSyncText(char* typed, std::string& synced, const std::string& managerText,
                   void (QorvexManager::*set)(const char*))
{
    QorvexManager* manager = QorvexManager::Singleton;
    if (!manager)
        return;
    if (managerText != synced)
        LoginCopyText(typed, GS_OnlineLogin::TEXT_BYTES, managerText.c_str());
    else if (synced != typed)
        (manager->*set)(typed);
    synced = typed;
}

} // namespace

void GS_OnlineLogin::TakeManagerTexts()
{
    QorvexManager* manager = QorvexManager::Singleton;
    if (manager) {
        LoginSyncText(m_typedUser, m_syncedUser, manager->GetUserName(), &QorvexManager::SetUserName);
        LoginSyncText(m_typedPassword, m_syncedPassword, manager->GetPassword(), &QorvexManager::SetPassword);
    }
    // The shown copies are what Render draws and what the panel receives, so they are refreshed
    // after both texts have been synced.
    LoginCopyText(m_shownUser, TEXT_BYTES, m_typedUser);
    LoginCopyText(m_shownPassword, TEXT_BYTES, m_typedPassword);
}

void GS_OnlineLogin::Update()
{
    TakeManagerTexts();
    GS_NewBaseMenu::Update();
    // A handled event may replace this screen: the walk works on its own copy.
    std::vector<std::string> events;
    events.swap(m_events);
    for (const std::string& e : events)
        if (HandleEvent(e))
            return;
}

// Returns true when the walk over this frame's events must stop, because the screen was left,
// covered or handed over to the browser. Those branches also clear m_events, dropping what was
// queued after Update took its copy.
bool GS_OnlineLogin::HandleEvent(const std::string& e)
{
    if (e == "PopState") {
        m_events.clear();
        LoginDropOnlineSession();
        LoginPopState();
        return true;
    }
    if (e == "ChangeState: LoginPanel") {
        m_events.clear();
        // Synced once more, since the base update has run after the sync at the start of the
        // frame; the panel must get the latest texts.
        TakeManagerTexts();
        vqGameState* panel = new GS_OnlineLoginPanel(m_shownUser, m_shownPassword);
        // The pushed panel belongs to the application; without one it has no owner and is deleted
        // here.
        if (Application::HasInstance())
            Application::GetInstance()->PushState(panel);
        else
            delete panel;
        return true;
    }
    // Both events lead to the same web address.
    if (e == "OVLive: CreateAccount" || e == "OVLive: ForgetPassword") {
        m_events.clear();
        // The front end reopens the login screen when it is next rebuilt.
        if (MpManager::Singleton)
            MpManager::Singleton->m_returnMarks[MpManager::RETURN_LOGIN] = true;
        m_lastWebAddress = GS_Menu::WebAddress("StartOVLive");
        openBrowser(m_lastWebAddress.c_str());
        return true;
    }
    if (e == "HideTextFields")
        ShowTextFields(false);
    else if (e == "ShowTextFields")
        ShowTextFields(true);
    return false;
}

std::string GS_OnlineLogin::UserFieldText(const char* user, bool editing)
{
    std::string text(user ? user : "", user ? strnlen(user, TEXT_BYTES - 1) : 0);
    // The cursor shows up to 14 characters, so text and cursor together take at most 15 places: 14
    // characters end in "_", 15 have no cursor.
    if (editing && text.size() <= 14)
        text += '_';
    return text;
}

std::string GS_OnlineLogin::PasswordFieldText(const char* password, bool editing)
{
    // Built from the length alone, so no typed character gets into the drawn text: "abc" while
    // editing becomes "---_".
    std::string text(password ? strnlen(password, TEXT_BYTES - 1) : 0, '-');
    if (editing && text.size() <= 14)
        text += '_';
    return text;
}

void GS_OnlineLogin::Render()
{
    GS_NewBaseMenu::Render();
    vantry::video::IVideoDriver* driver = g_device ? g_device->getVideoDriver() : nullptr;
    if (!driver)
        return;
    // Begun after the driver test, so no return lies between this and endScene2D. The base menu is
    // already drawn, and the keyboard comes last so that it covers the fields.
    driver->beginScene2D();
    const CMenuManager* menus = CMenuManager::Singleton;
    CFont* font = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetFont("menu_font_sm.bsprite") : nullptr;
    if (font) {
        const bool editUser = menus && menus->m_keyboardShown && menus->m_editingUserName;
        const bool editPassword = menus && menus->m_keyboardShown && menus->m_editingPassword;
        const std::string user = UserFieldText(m_shownUser, editUser);
        const std::string password = PasswordFieldText(m_shownPassword, editPassword);
        const int half = g_ScreenW / 2;
        // Positions are fixed per screen size: 800 x 480 gives x = 410 and 1024 x 600 gives x =
        // 522, while any other size starts 10 left of the middle.
        int x = half - 10, userY = 128, passwordY = 190;
        if (g_ScreenW == 800 && g_ScreenH == 480) {
            x = half + 10, userY = 138, passwordY = 194;
        } else if (g_ScreenW == 1024 && g_ScreenH == 600) {
            x = half + 10, userY = 140, passwordY = 215;
        }
        font->DrawString(user.c_str(), x, userY, 0x11, 255, 0, CFont::WHOLE_TEXT, nullptr);
        font->DrawString(password.c_str(), x, passwordY, 0x11, 255, 0, CFont::WHOLE_TEXT, nullptr);
    }
    DrawKeyboard();
    driver->endScene2D();
}

void GS_OnlineLogin::DrawKeyboard() const
{
    const CMenuManager* menus = CMenuManager::Singleton;
    const CSprite* keyboard =
        CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(LoginKeyboardSprite) : nullptr;
    if (!menus || !keyboard || !menus->m_keyboardShown)
        return;
    const int y = g_ScreenH;
    // The frames are painted over each other from the bottom-left corner: background first, then
    // the page, the shift key, the touched key, and the page-dependent frame 3 or 4 on top.
    keyboard->PaintFrame(2, 0, y, 0, 0, 0, -1);
    if (menus->m_keyboardSecondPage) {
        keyboard->PaintFrame(1, 0, y, 0, 0, 0, -1);
    } else {
        keyboard->PaintFrame(0, 0, y, 0, 0, 0, -1);
        // Frame 8 lies in the key range, as key index 3; painting it keeps shift highlighted while
        // it is on. The second page does not show it.
        if (menus->m_keyboardShift)
            keyboard->PaintFrame(8, 0, y, 0, 0, 0, -1);
    }
    const int key = menus->m_keyUnderTouch;
    // A value outside the key frames means no key is touched, and nothing is highlighted.
    if (key >= LoginKeyboardFirstKeyFrame && key < LoginKeyboardFirstKeyFrame + CMenuManager::KEYBOARD_KEYS)
        keyboard->PaintFrame(key, 0, y, 0, 0, 0, -1);
    keyboard->PaintFrame(menus->m_keyboardSecondPage ? 4 : 3, 0, y, 0, 0, 0, -1);
}

// ---------------------------------------------------------------------------------------------
// Login panel

GS_OnlineLoginPanel::GS_OnlineLoginPanel(const char* userName, const char* password)
{
    // The panel works on its own copies, so the login screen's buffers may change while the login
    // runs.
    LoginCopyText(m_userName, NAME_BYTES, userName);
    LoginCopyText(m_password, NAME_BYTES, password);
}

void GS_OnlineLoginPanel::RegisterOnlineMenu(MenuFactory factory)
{
    LoginOnlineMenuFactory() = std::move(factory);
}

void GS_OnlineLoginPanel::Update()
{
    GS_NewBaseMenu::Update();
    // The step is remembered before Step runs, because after step 8 this object is gone and m_step
    // can no longer be read.
    const int before = m_step;
    Step();
    // Step 8 replaced this state: nothing of it is touched any more.
    if (before == 8)
        return;
    HandleEvents();
}

void GS_OnlineLoginPanel::Step()
{
    // The manager and its clients are checked once here: a session that went away while a step
    // waited ends on the error screen.
    const QorvexManager* manager = QorvexManager::Singleton;
    // The step functions from 2 to 7 use the manager and the live client without testing them, and
    // rely on this check.
    if (m_step >= 2 && m_step <= 7 && (!manager || !manager->GetLive())) {
        ShowError(SCREEN_FAILED);
        return;
    }
    // The manager needs no second test here: steps 4 to 7 lie within the range above, which has
    // already returned if it was missing.
    if (m_step >= 4 && m_step <= 7 && (!manager->GetOnline() || !manager->GetOnline()->GetLeaderBoard())) {
        ShowError(SCREEN_FAILED);
        return;
    }
    // The usual path is 0, 2, 3, 4, 5, 6, 7, 8, and step 5 is left out when the achievement is
    // already earned. No step is numbered 1.
    switch (m_step) {
    case 0: StepLogin(); break;
    case 2: StepLoginAnswer(); break;
    case 3: StepLobby(); break;
    case 4: StepRanking(); break;
    case 5: StepGameList(); break;
    case 6: StepAvatarEntry(); break;
    case 7: StepAvatarData(); break;
    case 8: Succeed(); break;
    default: break;  // an error screen waits for "PopState"
    }
}

void GS_OnlineLoginPanel::ShowError(int screen)
{
    m_errorScreen = screen;
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->ChangeMenuScreen(screen);
    // No case in Step matches this value, so the login stands still while HandleEvents goes on
    // waiting for "PopState".
    m_step = STEP_ERROR;
}

void GS_OnlineLoginPanel::StepLogin()
{
    QorvexManager* manager = QorvexManager::Singleton;
    if (!manager) {
        ShowError(SCREEN_FAILED);
        return;
    }
    manager->SetUserName(m_userName);
    manager->SetPassword(m_password);
    COVLive* live = manager->GetLive();
    if (!manager->IsAvailable() || !live) {
        // Without a usable manager or live client no request is sent; configuration error 101 has
        // a screen of its own.
        const CServerConfig* config = manager->GetServerConfig();
        ShowError(config && config->GetError() == 101 ? SCREEN_CONFIG_101 : SCREEN_FAILED);
        return;
    }
    live->SetUserName(m_userName);
    live->SetPassword(m_password);
    // The state names the request before it is sent, and StepLoginAnswer reads it to know which
    // answer has arrived.
    live->SetOnlineState(LIVE_STATE_LOGIN, COVLive::LIVE_REST);
    live->IsHandleEventLogin();
    m_step = 2;
}

void GS_OnlineLoginPanel::StepLoginAnswer()
{
    QorvexManager& manager = *QorvexManager::Singleton;
    COVLive& live = *manager.GetLive();
    const int error = live.GetErrorID();
    // -1 means that no result is there yet, so the panel looks again next frame.
    if (error == -1)
        return;
    if (error == 49) {
        // Just the password is cleared and the name stays. Back on the login screen,
        // TakeManagerTexts sees the manager's empty text and empties the password field.
        manager.SetPassword("");
        ShowError(SCREEN_BAD_PASSWORD);
        return;
    }
    if (error == 67) {
        // With error 67 neither text is of use for another try, so both fields end up empty.
        manager.SetUserName("");
        manager.SetPassword("");
        ShowError(SCREEN_BAD_USER);
        return;
    }
    // A failed request that left no error number (a refused answer, a lost lobby address) fails
    // the same way instead of waiting for ever.
    if (error != 0 || live.GetSubState() == ONLINE_SUB_ERROR) {
        ShowError(SCREEN_FAILED);
        return;
    }
    if (live.GetSubState() != ONLINE_SUB_DONE)
        return;
    // This step is passed through twice: the accepted login starts the lobby connection while
    // m_step stays 2, and the finished lobby state then builds the clients and moves on to step 3.
    if (live.GetLiveState() == LIVE_STATE_LOGIN) {
        // Remembering waits until the login was accepted, so a refused name or password is not
        // saved from here.
        if (GS_OnlineLogin::IsRememberMeOn()) {
            manager.SetRememberMe(true);
            manager.SaveProfile();
        }
        live.StartLobbyConnect();
    } else if (live.GetLiveState() == LIVE_STATE_LOBBY) {
        manager.SetOnline(std::unique_ptr<COnline>(new COnline(live.GetUserID().c_str(), live.GetGameID())));
        // The former lobby client goes before the new one is built, so the two never exist side by
        // side.
        manager.SetLobbySkin(nullptr);
        CLobbySkin* lobby = new CLobbySkin(live.GetFriendList(), live.GetLobbyAddress().c_str(),
                                           live.GetUserID().c_str(), int(live.GetGameID()), live.GetUserNumber());
        // The manager owns the lobby from here on; the plain pointer stays usable for the two
        // calls below.
        manager.SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
        lobby->SetOnlineState(LOBBY_CONNECT, LOBBY_NONE);
        lobby->IsHandleEventConnect();
        m_step = 3;
    }
}

void GS_OnlineLoginPanel::StepLobby()
{
    QorvexManager& manager = *QorvexManager::Singleton;
    const CLobbySkin* lobby = manager.GetLobbySkin();
    if (!lobby || lobby->GetSubState() == ONLINE_SUB_ERROR) {
        ShowError(SCREEN_FAILED);
        return;
    }
    if (lobby->GetSubState() != ONLINE_SUB_DONE)
        return;
    // The lobby session the online screens and matches watch: the manager tells its end once.
    if (MpManager::Singleton)
        MpManager::Singleton->SetLobbyConnected(true);
    // The ranking is asked for here and its answer is read by StepRanking. The live client's state
    // plays no part in it.
    manager.GetOnline()->GetLeaderBoard()->SendGetRankingTop(1, 0);
    m_step = 4;
}

void GS_OnlineLoginPanel::StepRanking()
{
    QorvexManager& manager = *QorvexManager::Singleton;
    QorvexLeaderBoard& board = *manager.GetOnline()->GetLeaderBoard();
    const int state = board.getLeaderboardState();
    // The leaderboard tells no one of a lost connection or a time-out: a request that ended
    // with the ranking still asked for has failed too, rather than leaving the panel waiting.
    const bool unanswered = state == QorvexLeaderBoard::STATE_TOP_ASKED && !board.IsBusy();
    if (state == QorvexLeaderBoard::STATE_FAILED || unanswered) {
        ShowError(SCREEN_FAILED);
        return;
    }
    if (state != QorvexLeaderBoard::STATE_TOP)
        return;
    // The achievement is already there, so the game list is not needed and the panel goes from
    // step 4 straight to step 6.
    if (board.getCurrentPlayerLeaderboardAchievementVesk1Done()) {
        ClearFirstGameReward();
        RequestAvatar();
        return;
    }
    COVLive& live = *manager.GetLive();
    live.GetUser()->sendGetUserGameList(nullptr, 0, 0, false);
    // State 3 marks the game list as asked for; StepGameList waits until it has become 4 or 5.
    live.SetOnlineState(3, COVLive::LIVE_REST);
    m_step = 5;
}

void GS_OnlineLoginPanel::StepGameList()
{
    QorvexManager& manager = *QorvexManager::Singleton;
    QorvexLeaderBoard& board = *manager.GetOnline()->GetLeaderBoard();
    const int state = manager.GetLive()->GetLiveState();
    // State 4 sends the achievement and leaves the first-game reward flag alone, while state 5
    // clears it. Any other state changes nothing, and the step is repeated next frame.
    if (state == 4) {
        board.GiveAchievement();
        RequestAvatar();
    } else if (state == 5) {
        ClearFirstGameReward();
        // A player without a ranking position gets an entry of zeros; an existing position is not
        // overwritten.
        if (board.getCurrentPlayerLeaderboardPosition() == QorvexLeaderBoard::Unset)
            board.UploadScore(0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, false, false, false);
        RequestAvatar();
    }
}

void GS_OnlineLoginPanel::ClearFirstGameReward()
{
    // The reward is earned already, or the service says the game was never played here.
    if (MpManager::Singleton)
        MpManager::Singleton->m_firstGameReward = false;
}

void GS_OnlineLoginPanel::RequestAvatar()
{
    COVLive& live = *QorvexManager::Singleton->GetLive();
    live.GetUser()->sendGetUserAvatar(live.GetLogin()->GetName().c_str(), false);
    // The avatar uses the live states in order: 7 asked, 8 entry received, 9 download asked, 10
    // data received.
    live.SetOnlineState(7, COVLive::LIVE_REST);
    m_step = 6;
}

void GS_OnlineLoginPanel::StepAvatarEntry()
{
    COVLive& live = *QorvexManager::Singleton->GetLive();
    if (live.GetLiveState() != 8)
        return;
    // A player without an avatar has no key: nothing is downloaded, and the online menu shows
    // the default picture.
    const std::string key = OnlineAvatar::EntryKey(*live.GetUser());
    // Kept for StepAvatarData: without a download state 10 would never come, and waiting for it
    // would hold the panel in step 7.
    m_avatarDownload = !key.empty();
    if (m_avatarDownload) {
        live.GetUser()->sendDownloadUserAvatar(key.c_str());
        live.SetOnlineState(9, COVLive::LIVE_REST);
    }
    m_step = 7;
}

void GS_OnlineLoginPanel::StepAvatarData()
{
    QorvexManager& manager = *QorvexManager::Singleton;
    QorvexLeaderBoard& board = *manager.GetOnline()->GetLeaderBoard();
    // Two things can hold this step: a download still under way, and a bonus that the leaderboard
    // has sent but not finished. Without an avatar, only the bonus counts.
    if ((m_avatarDownload && manager.GetLive()->GetLiveState() != 10) ||
        board.getLeaderboardState() == QorvexLeaderBoard::STATE_BONUS_SENT)
        return;
    const std::string& data = manager.GetLive()->GetUser()->getUserAvatarData();
    // Missing data or a picture that cannot be made leaves the leaderboard's avatar as it is, and
    // the login still succeeds.
    if (m_avatarDownload && !data.empty())
        if (AvatarHandle avatar = OnlineAvatar::MakeAvatar(data.c_str(), "myavatar"))
            board.setCurrentPlayerLeaderboardAvatar(avatar);
    m_step = 8;
}

void GS_OnlineLoginPanel::Succeed()
{
    // Pops (deletes) this state: nothing of it is touched below.
    vqGameState* menu = LoginOnlineMenuFactory() ? LoginOnlineMenuFactory()() : new GS_OnlineMenu();
    // The panel is popped before the menu is pushed, so the online menu lies directly on the state
    // that was under the panel.
    LoginPopState();
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->ChangeMenuScreen(SCREEN_ONLINE_MENU);
    // If there is no application to take the menu, it is deleted here; deleting null does nothing.
    if (menu && Application::HasInstance())
        Application::GetInstance()->PushState(menu);
    else
        delete menu;
}

bool GS_OnlineLoginPanel::HandleEvents()
{
    std::vector<std::string> events;
    // Taken into a local because the pop below deletes this state and its queue with it.
    events.swap(m_events);
    for (const std::string& e : events) {
        // The panel answers to nothing but "PopState"; other events are discarded.
        if (e != "PopState")
            continue;
        QorvexManager* manager = QorvexManager::Singleton;
        // The live client is told to go back while the online and lobby clients still exist; they
        // are dropped right after.
        if (manager && manager->IsAvailable() && manager->GetLive())
            manager->GetLive()->IsHandleEventBack(true);
        LoginDropOnlineSession();
        // Back to the login screen after the login failed: it keeps the texts as this panel
        // left them for the next try.
        if (GS_OnlineLogin* login = dynamic_cast<GS_OnlineLogin*>(GetParent(0)))
            login->KeepTextsOnResume();
        // The pop comes last, since GetParent and the call on the login screen need this state
        // alive and still on top of it.
        LoginPopState();  // deletes this state
        return true;
    }
    return false;
}
