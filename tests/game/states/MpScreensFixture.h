// Shared set-up of the multiplayer screens' tests: the application's state stack, a levels
// catalogue with two multiplayer levels, a multiplayer manager with a captured transport whose
// slot 0 is the host (slot 1 another device), a recording loading state, message builders, and a
// scratch save folder (the end of an online match saves the achievements).
#pragma once

#include "tests/game/multiplayer/CommsTestSupport.h"

#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/level/CLevelsManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_Menu.h"
#include "game/states/StateKinds.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mpscreens {

class CKindState : public vqGameState
{
public:
    explicit CKindState(int kind) : m_kind(kind) {}
    bool isKindOf(int kind) const override { return kind == m_kind; }
    void Update() override {}
    void Render() override {}
    int m_kind;
};

// A message's bytes as they come out of the transport's queue (type byte first).
template <class M>
std::vector<std::uint8_t> Bytes(const M& m)
{
    std::vector<std::uint8_t> d = MpEncodeAlone(m);
    return std::vector<std::uint8_t>(d.begin() + GenericDataPacket::HEADER_SIZE, d.end());
}

// A start-loading message naming player `id` on level `level`; slot 0 is the host, slot 2 the
// addressee with skin 7.
inline MpStartLoading StartLoading(int id, int level)
{
    MpStartLoading m;
    m.addressee = std::uint8_t(id);
    m.level = std::uint8_t(level);
    m.timeLimit = 10;
    m.scoreLimit = 20;
    m.gameType = 1;
    m.playerLimit = 4;
    m.slots[0].used = 1;
    m.slots[0].device = 0;
    m.slots[0].playerId = 0;
    std::strcpy(m.slots[0].name, "host");
    m.slots[2].used = 1;
    m.slots[2].device = 255;
    m.slots[2].playerId = std::uint8_t(id);
    m.slots[2].skin = 7;
    std::strcpy(m.slots[2].name, "me");
    return m;
}

class MpScreensFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/mpscreens_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        scratchSaveFolder = templ;
        previousSavePath = strSavePath;
        strSavePath = scratchSaveFolder + "/";
        app = Application::GetInstance();
        app->m_targetFrameTime = 33;
        app->m_frameStep = 33;  // frames on time unless a test says otherwise
        new CLevelsManager();
        for (const char* file : {"mp_one.lvc", "mp_two.lvc"}) {
            CLevelsManager::SLevelInfo level;
            level.fileName = file;
            CLevelsManager::Singleton->m_mpLevels.push_back(level);
        }
        GS_Menu::RegisterLoadingState([this](const std::string& file, int) {
            loadedFile = file;
            return new CKindState(GSK_LOADING);
        });
        GS_NewBaseMenu::RegisterConnectionLostState([this](int reason) {
            lostReason = reason;
            return new CKindState(KIND_LOST);
        });
        mp = new MpManager();  // the application's quit deletes it
    }
    void TearDown() override
    {
        Application::SelfDestroy();
        GS_Menu::ClearRegistry();
        delete CLevelsManager::Singleton;
        strSavePath = previousSavePath;
        std::error_code ignored;
        std::filesystem::remove_all(scratchSaveFolder, ignored);
    }
    // A transport of this client: slot 0 the host, slot 1 another device, connected.
    lantest::CCapturingComms* MakeComms(int connectionType)
    {
        std::unique_ptr<lantest::CCapturingComms> c(new lantest::CCapturingComms(mp));
        lantest::CCapturingComms* comms = c.get();
        comms->AddConnected("host", 7891);
        comms->AddConnected("other", 7892);
        comms->SetState(Comms::STATE_CONNECTING);
        comms->SetConnectionType(connectionType);
        mp->AdoptComms(std::move(c));
        return comms;
    }
    void Queue(const std::vector<std::uint8_t>& m, int device, std::size_t length = 0)
    {
        Comms* comms = mp->GetComms();
        ASSERT_NE(nullptr, comms);
        comms->QueuePut(m.data(), std::uint32_t(length ? length : m.size()), device);
    }
    void Frame()
    {
        if (vqGameState* top = app->CurrentState())
            top->Update();
    }
    bool TopIs(int kind) const { return app->CurrentState() && app->CurrentState()->isKindOf(kind); }

    static constexpr int KIND_LOST = 1003;
    Application* app = nullptr;
    MpManager* mp = nullptr;
    std::string scratchSaveFolder;
    std::string previousSavePath;
    std::string loadedFile;
    int lostReason = -1;
};

} // namespace mpscreens
