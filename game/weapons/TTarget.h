// TTarget: the answer of a ray or frustum test against an object's hit bodies, shared by hit
// reception (which target a shot touched and where) and aiming (the target under the aim ray).
#pragma once

#include "engine/core/vector3d.h"
#include "game/app/AppGlobals.h"

#include <cfloat>

class CGameObject;
class CCollisionBody;

struct TTarget
{
    CGameObject* m_target = nullptr;
    // Squared distance from the shot's start (ray test) or the camera (frustum test) to m_point.
    float m_distance = FLT_MAX;
    // Ray test: the point of the shot's segment closest to the body hit; frustum: its centre.
    vantry::core::vector3df m_point{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_relativePoint{0.0f, 0.0f, 0.0f};  // m_point - target position
    vantry::core::vector3df m_bodyCentre{0.0f, 0.0f, 0.0f};
    // Ray test: the point on the hit body's core nearest the shot; frustum: the body centre.
    vantry::core::vector3df m_shotPoint{0.0f, 0.0f, 0.0f};
    float m_damageFactor = 1.0f;
    // Index of the body hit in its component's list; -1 until a ray test hits one (the aim
    // assist copies it even when nothing was hit).
    int m_bodyIndex = -1;
    float m_lockValue = -1.0f;
    // Half the screen's width and height (the tablet's 1024 x 600 before the screen is known).
    int m_screenX = (g_ScreenW > 0 ? g_ScreenW : 1024) / 2;
    int m_screenY = (g_ScreenH > 0 ? g_ScreenH : 600) / 2;
    CCollisionBody* m_body = nullptr;
};
