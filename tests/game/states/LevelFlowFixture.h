// The fixture of the level-flow states' tests: an application over the null driver working in
// a scratch folder, the global bus, a platform clock that moves a set step at every read, and
// level hooks that record the calls the states make and answer as the test scripts them.
#pragma once

#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/IFileSystem.h"
#include "game/app/Application.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/states/LevelHooks.h"
#include "game/states/vqGameState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace levelflowtest {

// A function-local static in an inline function gives every source file that includes this header
// the same counter. It starts at 1000000000 µs, which is 1000 s, and SetUp does not put it back,
// so time runs on from one test to the next and never jumps backwards.
inline vantry::u64& ClockUs()
{
    static vantry::u64 us = 1000000000ull;
    return us;
}

// A step of 0 freezes the clock. SetUp returns the step to 0, so a test or derived fixture that
// needs time to pass has to set it after that.
inline vantry::u64& ClockStepUs()
{
    static vantry::u64 step = 0;
    return step;
}

// The step is added before the value is returned, so even the first read has moved: with a step of
// 50000 a fresh counter reads 1000050000. Every read counts, so code that reads the clock twice in
// a frame sees two steps go by.
inline vantry::u64 SteppingClock()
{
    ClockUs() += ClockStepUs();
    return ClockUs();
}

// A state that only answers its kind (a menu or screen lying over the level).
class CCoverState : public vqGameState
{
public:
    explicit CCoverState(int kind) : m_kind(kind) {}
    bool isKindOf(int kind) const override { return kind == m_kind; }
    void Update() override {}
    void Render() override {}
    int m_kind;
};

// The overrides log to one shared list, answer from the public fields, or do both. Since the list
// keeps the order of the calls, a test can compare a whole frame's sequence, once it has cleared
// what the set-up left there.
struct SRecordingHooks : LevelHooks
{
    void InitLevel(CLevel&) override { calls.push_back("InitLevel"); }
    // The name is logged before the base version runs, so anything logged from inside the level's
    // update comes after it.
    void UpdateLevel(CLevel& level, int ms) override
    {
        calls.push_back("UpdateLevel");
        LevelHooks::UpdateLevel(level, ms);
    }
    void EnableControls(CLevel&, bool enable) override
    {
        calls.push_back(enable ? "EnableControls(true)" : "EnableControls(false)");
    }
    bool OpenInGameMenu(CLevel&) override
    {
        calls.push_back("OpenInGameMenu");
        return false;
    }
    int GetPoolsCount(CLevel&) override { return pools; }
    void InitPool(CLevel&, int index) override { calls.push_back("InitPool " + std::to_string(index)); }
    bool IsPlayerDead(const CLevel&) override { return dead; }
    bool IsDeathAnimationOver(const CLevel&) override { return animationOver; }
    void SendPlayerPad(CLevel&, const EvGamePad& event) override
    {
        calls.push_back("Pad " + std::to_string(event.m_key) + (event.m_pressed ? " pressed" : " released") +
                        (event.m_held ? " held" : ""));
    }
    bool InMatch() override { return match; }
    bool IsHost() override { return host; }
    // One name serves as log entry and as question: the step answers true only while the test has
    // put that exact name in answers, so unscripted steps answer false.
    bool MatchStep(const char* name) override
    {
        calls.push_back(name);
        return answers.count(name) != 0;
    }
    // Matches by prefix, not by the whole name: rfind with position 0 can only succeed at the
    // start. "InitPool" therefore finds "InitPool 0" and "InitPool 1" alike, in call order.
    std::vector<std::string> Named(const char* prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& call : calls)
            if (call.rfind(prefix, 0) == 0)
                out.push_back(call);
        return out;
    }

    std::vector<std::string> calls;
    std::set<std::string> answers;
    int pools = 0;
    bool dead = false;
    bool animationOver = false;
    bool match = false;
    bool host = false;
};

struct SLevelFlowFixture : ::testing::Test
{
    void SetUp() override
    {
        char templ[] = "/tmp/ovstates-XXXXXX";
        // mkdtemp writes the unique name over the X's in place, which is why the template is a
        // writable array and not a string literal.
        folder = mkdtemp(templ);
        ClockStepUs() = 0;
        vantry::os::Timer::setMicroSecondClock(&SteppingClock);
        app = Application::GetInstance();
        app->m_device = vantry::createDevice(vantry::video::EDT_NULL, vantry::core::dimension2d<int>(1024, 600), 16,
                                             false, false, false, nullptr);
        ASSERT_NE(nullptr, app->m_device);
        char cwd[1024];
        // The starting folder has to be read before the change below, because TearDown goes back
        // to it.
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        previous = cwd;
        ASSERT_TRUE(app->m_device->getFileSystem()->changeWorkingDirectoryTo(folder.c_str()));
        // The bus is created once and outlives the test; the Reset here and the one in TearDown
        // keep one test's bus state from reaching the next.
        if (!GlobalEventManager::Singleton)
            new GlobalEventManager();
        GlobalEventManager::Singleton->Reset();
        LevelHooks::Install(&hooks);
    }
    void TearDown() override
    {
        // States release while the application still stands.
        app->ClearStateStack();
        Application::SelfDestroy();
        if (GlobalEventManager::Singleton)
            GlobalEventManager::Singleton->Reset();
        // The hooks are a member of the fixture and die with it, so the installed pointer must be
        // withdrawn first.
        LevelHooks::Install(nullptr);
        vantry::os::Timer::setMicroSecondClock(nullptr);
        vantry::intrusive_ptr<vantry::io::IFileSystem> clear(new vantry::io::CFileSystem());
        // The process leaves the scratch folder before the next line removes it.
        EXPECT_EQ(0, chdir(previous.c_str()));
        EXPECT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str()));
    }
    void Write(const char* name, const void* data, std::size_t size)
    {
        FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    void Write(const char* name, const std::string& text) { Write(name, text.data(), text.size()); }
    // One frame of the program: the bus delivers, the top state updates and draws.
    void Frame() { app->Update(); }
    // Raises the release only; the state sees it when the bus delivers, normally in the next
    // Frame.
    void Release(int key) { GlobalEventManager::Singleton->raiseSync(EvGamePad(key, false, false)); }

    std::string folder;
    std::string previous;
    Application* app = nullptr;
    SRecordingHooks hooks;
};

} // namespace levelflowtest
