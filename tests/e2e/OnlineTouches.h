// Touches of the online screens as a person makes them, for the online road's end-to-end tests:
// each waits for the screen to take it (the top state and the menus' top screen stood still, the
// touch before handled), and the login is typed key by key on the screen's keyboard.
#pragma once

#include "game/menus/MenuManager.h"
#include "game/states/GS_OnlineLogin.h"
#include "platform/ScriptRunner.h"
#include "tests/e2e/MissionSupport.h"
#include "tools/sampledata/lib/SampleOnlineScreens.h"

#include <cstddef>
#include <string>
#include <vector>

namespace e2e {

// Touches of the sample menus' buttons, each once the top state and the menus' top screen have
// stood for a while (their buttons are live) and the touch before has been handled: the menus
// take touches again once a touched button's press has played and its action has run. On a
// loaded machine that takes many frames (a frame over 100 ms counts as 10 ms of the press), and
// what a screen shows before then (the filter's mode) is not yet what the touch made of it.
struct SMenuTouches
{
    std::string lastTop;
    int lastScreen = -1;
    int settled = 0;
    int lastTapFrame = -100;

    // Whether a touch may be made in this frame (called once a frame).
    bool Ready(const std::string& top, int frame)
    {
        const int screen = CMenuManager::Singleton ? CMenuManager::Singleton->GetTopScreenId() : 0;
        settled = top == lastTop && screen == lastScreen ? settled + 1 : 0;
        lastTop = top;
        lastScreen = screen;
        const bool handled = CMenuManager::Singleton && CMenuManager::Singleton->CanSendTouchEvents(false);
        return settled >= 10 && frame - lastTapFrame >= 10 && handled;
    }
    void Tap(const sampledata::SButtonCentre& at, int frame)
    {
        e2e::Finger(platform::SScriptStep::Tap, at.x, at.y);
        lastTapFrame = frame;
    }
};

// The way into the online menu by touch alone, as a person goes: the splash touched away,
// ONLINE on the main menu, the user-name field, the name typed key by key on the screen's
// keyboard (a page change for each run of digits), DONE, the password field likewise, LOG IN.
// Each touch waits for the menus to take touches (SMenuTouches) and, on the keyboard, for the
// keyboard to be up or down as the touch needs. Lower-case letters and digits only.
struct STouchLogin
{
    struct STouch
    {
        sampledata::SScreenPoint at;
        bool onKeyboard;  // a key: the keyboard is up; else a field or LOG IN: it is down
    };
    std::vector<STouch> touches;  // what is left to touch on the login screen
    int splashFrames = 0;
    std::string name, password;
    int retries = 0;  // logins tried again after the service could not be reached
    bool again = false;  // a login to try again once the login screen is back

    static STouch Key(int key)
    {
        const sampledata::SKeyPlace k = sampledata::KeyboardKeyPlace(key);
        return {{k.x + k.w / 2, k.y + k.h / 2}, true};
    }
    // The keys of a text, from the keyboard's first page back to it, then DONE.
    static void TypeKeys(const std::string& text, std::vector<STouch>& out)
    {
        static const std::string letters = "qwertyuiopasdfghjklzxcvbnm";
        static const std::string digits = "1234567890";
        bool second = false;
        for (char c : text) {
            const bool digit = digits.find(c) != std::string::npos;
            if (digit != second) {
                out.push_back(Key(second ? 62 : 5));
                second = digit;
            }
            out.push_back(Key(digit ? 36 + int(digits.find(c)) : 10 + int(letters.find(c))));
        }
        if (second)
            out.push_back(Key(62));
        out.push_back(Key(6));  // DONE
    }
    void Prepare(const std::string& name, const std::string& password)
    {
        this->name = name;
        this->password = password;
        touches.clear();
        touches.push_back({{sampledata::LoginUserField.x, sampledata::LoginUserField.y}, false});
        TypeKeys(name, touches);
        touches.push_back({{sampledata::LoginPasswordField.x, sampledata::LoginPasswordField.y}, false});
        TypeKeys(password, touches);
        touches.push_back({{874, 558}, false});  // LOG IN
    }
    // Touches the next place once the screen takes it.
    void Step(const std::string& top, int frame, bool ready, SMenuTouches& menuTouches)
    {
        // The splash takes any touch once it shows (its menus take none): one every 30 frames
        // until it has gone.
        if (top == "splash" && ++splashFrames % 30 == 0)
            e2e::Finger(platform::SScriptStep::Tap, 512, 300);
        if (top == "menu" && ready)
            menuTouches.Tap({512, 513}, frame);  // ONLINE
        // A login the service did not answer in time (a machine so loaded that a request
        // outlives its limit) shows the failure screen: its OK leads back to the login screen,
        // where a person types the name and password again. A refused name or password, or a
        // failure that stays, still ends the run: three tries at most.
        if (top == "login-panel" && ready && retries < 3 && CMenuManager::Singleton &&
            CMenuManager::Singleton->GetTopScreenId() == GS_OnlineLoginPanel::SCREEN_FAILED) {
            menuTouches.Tap({512, 558}, frame);  // OK
            ++retries;
            touches.clear();
            again = true;
            return;
        }
        if (again && top == "login" && ready && CMenuManager::Singleton) {
            // The fields were emptied unless the screen remembers them: then LOG IN alone.
            again = false;
            const char* typed = CMenuManager::Singleton->m_userNameText;
            if (typed != nullptr && *typed != 0)
                touches.push_back({{874, 558}, false});  // LOG IN
            else
                Prepare(name, password);
        }
        if (top != "login" || !ready || touches.empty() || !CMenuManager::Singleton)
            return;
        if (CMenuManager::Singleton->m_keyboardShown != touches.front().onKeyboard)
            return;
        menuTouches.Tap({touches.front().at.x, touches.front().at.y}, frame);
        touches.erase(touches.begin());
    }
};

// A run's record of top states with each login that failed and was tried again taken out (a
// "login", "login-panel" that the login screen followed again): on a loaded machine the service
// can outlive a request's limit, and STouchLogin then types the login again, as a person does.
inline std::vector<std::string> WithoutLoginRetries(const std::vector<std::string>& tops)
{
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < tops.size(); ++i) {
        if (tops[i] == "login" && i + 2 < tops.size() && tops[i + 1] == "login-panel" && tops[i + 2] == "login") {
            ++i;
            continue;
        }
        kept.push_back(tops[i]);
    }
    return kept;
}

} // namespace e2e
