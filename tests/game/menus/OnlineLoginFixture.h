// The online screens' tests against our web and lobby test servers on 127.0.0.1: a fresh
// application with the test's own online manager, a login screen on top, and the login run
// through its panel to the online menu (a stand-in of kind 50 unless the real menu is asked for).
#pragma once

#include "game/app/Application.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_OnlineLogin.h"
#include "game/states/GS_OnlineMenu.h"
#include "online/OVQorvexMPLobby.h"
#include "online/QorvexManager.h"
#include "tests/online/OnlineTestSupport.h"
#include "tools/onlineserver/lib/LobbyTestServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace onlinelogintest {

using namespace onlinetestsupport;

const int KIND_ONLINE_MENU = 50;

class COnlineMenuStandIn : public vqGameState
{
public:
    bool isKindOf(int kind) const override { return kind == KIND_ONLINE_MENU; }
    void Update() override {}
    void Render() override {}
};

class OnlineLogin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lobbyPort = lobby.Start();
        OVQorvexMPLobby::SetPingEnabledForTests(false);
        service.server.AddUser("neo", "s3cret", 12);
        service.server.SetLobbyAddress("lobby.test:" + std::to_string(lobbyPort));
        std::ofstream(service.env.Folder() / "oconf.bar", std::ios::binary)
            << "OGI: 4711\nGAME_PARAM_COUNT: 3\nGAME_PARAM_TYPE: 1|2|0\nServiceHosts: svc.test lobby.test\n";
        app = Application::GetInstance();
        // The application made its own manager over its own folders: the test's replaces it.
        OnlineGame::Install(&service.env);
        delete QorvexManager::Singleton;
        GS_OnlineLoginPanel::RegisterOnlineMenu([] { return new COnlineMenuStandIn(); });
        // The application of the tests starts without a multiplayer manager; its quit deletes it.
        if (!MpManager::Singleton)
            new MpManager();
        MpManager::Singleton->m_firstGameReward = true;
        MpManager::Singleton->m_returnMarks[MpManager::RETURN_LOGIN] = false;
    }
    void TearDown() override
    {
        GS_OnlineLoginPanel::RegisterOnlineMenu(nullptr);
        Application::SelfDestroy();
        OVQorvexMPLobby::SetPingEnabledForTests(true);
    }
    // A manager that has fetched the configuration, and the login screen over nothing.
    void StartManager(bool waitForLive = true)
    {
        OVQorvexSereverConfig::ResetForTests();
        new QorvexManager();
        if (waitForLive) {
            ASSERT_TRUE(Pump([] { QorvexManager::Singleton->Update(); },
                             [] { return QorvexManager::Singleton->GetLive() != nullptr; }));
        }
        login = new GS_OnlineLogin();
        ASSERT_TRUE(app->PushState(login));
    }
    void Type(const char* user, const char* password)
    {
        std::strncpy(login->m_typedUser, user, 15);
        std::strncpy(login->m_typedPassword, password, 15);
    }
    void Send(const char* event) { app->CurrentState()->OnEvent(vqGameState::EngineString(event)); }
    GS_OnlineLoginPanel* Panel() const { return dynamic_cast<GS_OnlineLoginPanel*>(app->CurrentState()); }
    // Frames of the top state and the online manager until done or the frames run out.
    bool Frames(const std::function<bool()>& done, int maxFrames = 5000)
    {
        return Pump(
            [&] {
                app->CurrentState()->Update();
                if (QorvexManager::Singleton)
                    QorvexManager::Singleton->Update();
            },
            done, maxFrames);
    }
    bool OnlineMenuOnTop() const { return app->CurrentState() && app->CurrentState()->isKindOf(KIND_ONLINE_MENU); }
    // Starts the login with the typed texts and runs it until the online menu or an error screen.
    bool RunLogin()
    {
        Send("ChangeState: LoginPanel");
        app->CurrentState()->Update();
        if (!Panel())
            return false;
        return Frames([&] { return OnlineMenuOnTop() || (Panel() && Panel()->GetStep() == 10); });
    }
    // The same, ending when the real online menu is on top.
    bool RunLoginToMenu()
    {
        Send("ChangeState: LoginPanel");
        app->CurrentState()->Update();
        if (!Panel())
            return false;
        return Frames([&] {
            return dynamic_cast<GS_OnlineMenu*>(app->CurrentState()) || (Panel() && Panel()->GetStep() == 10);
        });
    }
    std::vector<uint8_t> Profile() const
    {
        std::ifstream in(service.env.Folder() / "profile.sav", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    ConfiguredService service;
    onlinetest::LobbyTestServer lobby;
    int lobbyPort = 0;
    Application* app = nullptr;
    GS_OnlineLogin* login = nullptr;
};

} // namespace onlinelogintest
