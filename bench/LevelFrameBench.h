// One frame of a sample level as the game runs it: the game started headless on the sample set
// (bench/SampleRunFolder.h), the splash tapped, the level started from the main menu by its file
// name as the menus start one; once the level runs (the in-game state on top, the player made),
// the benchmark's loop times the level's update alone (every object's update, the AI, the
// script threads, the collision; no drawing, so the rasteriser is left out) at the 50 ms
// in-game frame. The counter "share_of_50ms" is the share of that frame one update takes.
#pragma once

#include "bench/SampleRunFolder.h"
#include "game/app/Application.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/OVGame.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/menus/MenuManager.h"
#include "game/objects/CGameObject.h"
#include "game/states/GS_Menu.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "game/weapons/CHealthComponent.h"
#include "platform/EventPump.h"
#include "platform/ScriptRunner.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct SLevelFrameBench
{
    // The level file to start, as the menus start a level (the menu state replaced by the
    // loading state of the level's file).
    std::string levelFile;
    // Objects the level must hold once loaded: without them its library was not read and the
    // frame would time an empty level.
    std::vector<int> requiredObjects;
    // Run once on the running level before the timing (null: none), e.g. to put the player
    // where the level's enemies fight it; then `warmUpFrames` updates of 50 ms, untimed.
    std::function<void(CLevel&, CGameObject&)> before;
    int warmUpFrames = 0;
    // Each update followed by what the game's frame does besides it and the rasteriser: the
    // rooms the camera sees woken (the camera's view against the zones, as the drawing's set-up
    // does) and the global bus's delivery (the shots and hits of a fight). Without it, rooms
    // stay as they were and nothing queued is delivered.
    bool asTheFrameDoes = false;
    // Run after the timing (null: none): an empty answer, or why the frames timed were not the
    // ones meant (the benchmark then reports that instead of a figure).
    std::function<std::string(CLevel&, CGameObject&)> after;
};

// The health of a body that must live through the whole timing, so that the fight it is in goes
// on throughout.
constexpr float BenchUndyingHealth = 100000.0f;

inline void MakeUndying(CGameObject* body)
{
    if (auto* health = body != nullptr ? dynamic_cast<CHealthComponent*>(body->GetComponent(CHealthComponent::TYPE))
                                       : nullptr) {
        health->SetMaxHealth(BenchUndyingHealth);
        health->SetHealth(BenchUndyingHealth);
    }
}

// Empty when the undying player lost more than `least` health in the timing; else why the frames
// timed were not a fight.
inline std::string PlayerWasHurt(const CGameObject& player, float least)
{
    if (player.GetHealth() < BenchUndyingHealth - least)
        return std::string();
    return "the player was hardly hurt: the enemies did not fight";
}

inline bool LevelFrameTopIs(int kind)
{
    return Application::HasInstance() && Application::GetInstance()->CurrentState() &&
           Application::GetInstance()->CurrentState()->isKindOf(kind);
}

inline void TimeLevelFrame(benchmark::State& state, const SLevelFrameBench& bench)
{
    if (!SampleRunFolder()) {
        state.SkipWithError("no sample data set");
        return;
    }
    std::string error = "the level was not reached";
    bool timed = false;
    double seconds = 0.0;
    int splash = 0;
    int menu = 0;
    int loading = 0;
    SOVGameOptions options;
    options.Surface.AllowWindow = false;
    options.SleepMs = [](int) {}; // no frame pacing
    options.AfterFrame = [&](int frame) {
        if (frame > 4000)
            return platform::ScriptExit();
        platform::SScriptStep tap;
        tap.Kind = platform::SScriptStep::Tap;
        tap.Frame = platform::ScriptFrame() + 1;
        if (LevelFrameTopIs(GSK_SPLASH) && ++splash % 10 == 3) {
            tap.X = 512;
            tap.Y = 300;
            platform::AddScriptStep(tap);
        }
        if (LevelFrameTopIs(GSK_MENU) && ++menu == 10) {
            Application* app = Application::GetInstance();
            vqGameState* levelLoading = GS_Menu::MakeLoadingState(bench.levelFile, 1);
            if (levelLoading == nullptr)
                return platform::ScriptExit();
            app->ClearStateStack();
            app->PushState(levelLoading);
            if (CMenuManager::Singleton != nullptr)
                CMenuManager::Singleton->Unload();
        }
        // The loading screen, once the level is read, waits for a tap.
        if (LevelFrameTopIs(GSK_LOADING) && ++loading % 8 == 0) {
            tap.X = 512;
            tap.Y = 300;
            platform::AddScriptStep(tap);
        }
        CLevel* level = CLevel::GetLevel();
        if (!LevelFrameTopIs(GSK_INGAME) || level == nullptr || level->GetPlayer() == nullptr)
            return;
        platform::ScriptExit();
        for (int id : bench.requiredObjects)
            if (level->FindObjectInRooms(id) == nullptr) {
                error = "object " + std::to_string(id) + " is not in the level: its library was not read";
                return;
            }
        if (bench.before)
            bench.before(*level, *level->GetPlayer());
        const auto oneFrame = [&bench, level]() {
            level->Update(50);
            if (!bench.asTheFrameDoes)
                return;
            vantry::scene::CSceneManager* scene = level->GetSceneManager();
            vantry::scene::ICameraSceneNode* camera = scene != nullptr ? scene->getActiveCamera() : nullptr;
            if (camera != nullptr && CZonesManager::Singleton != nullptr) {
                camera->onRegisterSceneNode();
                if (const vantry::scene::SViewFrustum* frustum = camera->getViewFrustum())
                    CZonesManager::Singleton->UpdateVisibility(*frustum);
            }
            if (GlobalEventManager::Singleton != nullptr)
                GlobalEventManager::Singleton->UpdateEvents(50);
        };
        for (int i = 0; i < bench.warmUpFrames; ++i)
            oneFrame();
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
            oneFrame();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (bench.after) {
            error = bench.after(*level, *level->GetPlayer());
            if (!error.empty())
                return;
        }
        timed = true;
    };
    {
        OVGame game;
        game.start(options);
    }
    if (!timed) {
        state.SkipWithError(error.c_str());
        return;
    }
    state.counters["share_of_50ms"] = seconds / static_cast<double>(state.iterations()) / 50e-3;
}
