// A player object (radius 30, height 160, health 100) with its base and on-foot components in
// the walled sample room (x 0..1000, y 0..800, floor at z 0, walls 300 high), at 50 ms frames:
// the room the vehicle-mode tests ride, walk and man guns in.
#pragma once

#include "game/app/Application.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "tests/game/collision/CollisionTestSupport.h"

constexpr int kModeFrameMs = 50;

struct SModeRoom
{
    // `scale` sizes the room and the player's body (0.01: a level in metres, the body 1.6 high).
    explicit SModeRoom(bool ledge = false, float scale = 1.0f) : player(1, 15)
    {
        Application::GetInstance()->m_frameStep = kModeFrameMs;
        navfile::SCollisionRecord room = navfile::SampleRoom(ledge);
        for (navfile::SCollisionTriangle& t : room.triangles) {
            t.a *= scale;
            t.b *= scale;
            t.c *= scale;
        }
        world.Add(room);
        world.level.SetPlayer(&player);
        player.m_bodyRadius = 30.0f * scale;
        player.m_bodyHeight = 160.0f * scale;
        record.m_gravity = 9.8f;
        record.m_jumpHeight = 1.0f;
        record.m_maxSafeFall = 1000.0f;
        tuning.m_lookSensitivityY = 60;
        tuning.m_moveFactor = 10;
        tuning.m_strafeFactor = 10;
        health = new CHealthComponent(&player);
        player.AddComponent(health);
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        base = new CPlayerBaseComponent(&player);
        player.AddComponent(base);
        pc = new PlayerComponent(&player);
        player.AddComponent(pc);
        pc->SetRecord(&record);
        pc->SetTuning(&tuning);
        pc->Init();
    }
    ~SModeRoom()
    {
        world.level.SetPlayer(nullptr);
        Application::GetInstance()->m_frameStep = 0;
    }

    SCollisionWorld world;
    CGameObject player;
    CComponentPlayerComponent record;
    CComponentPlayerControl tuning;
    CHealthComponent* health = nullptr;
    CPlayerBaseComponent* base = nullptr;
    PlayerComponent* pc = nullptr;
};
