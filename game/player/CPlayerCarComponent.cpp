#include "game/player/CPlayerCarComponent.h"

#include "game/objects/CGameObject.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/PlayerComponent.h"

#include "engine/scene/ICameraSceneNode.h"
#include "game/app/GameUtils.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CLevelInterfaceCommon.h"
#include "game/level/CCustomCameraSceneNode.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/PlayerVehicleSeams.h"
#include "game/weapons/CWeaponManager.h"

#include <algorithm>
#include <cmath>

using vantry::core::vector3df;

namespace {

constexpr float PlayerCarHalfPi = 1.5707964f;
constexpr float PlayerCarStepLimit = 1.9198622f;  // 110 degrees

} // namespace

CPlayerCarComponent::CPlayerCarComponent(CGameObject* owner)
    : IComponent(TYPE, owner), CPlayerControl(owner != nullptr ? &owner->m_rotation.Z : nullptr,
                                              owner != nullptr ? &owner->m_rotation.X : nullptr)
{
}

CPlayerCarComponent::~CPlayerCarComponent()
{
    if (CCarPhysicsComponent::s_playerCarObject == m_carObject && m_carObject != nullptr)
        CCarPhysicsComponent::s_playerCarObject = nullptr;
}

void CPlayerCarComponent::Init()
{
    if (m_camera == nullptr)
        m_camera = PlayerLevelCamera();
    Enable(false);
}

void CPlayerCarComponent::Enable(bool on)
{
    ResetControls();
    CLevel* level = CLevel::GetLevel();
    auto* current = level != nullptr ? dynamic_cast<CLevelInterfaceCommon*>(level->m_currentInterface) : nullptr;
    CBaseControlScheme* scheme = current != nullptr ? current->GetControlScheme() : nullptr;
    // The level keeps no "look allowed" flag for the car to clear and set again: nothing in the
    // game would read it (the driver looks through the car's own camera).
    if (on) {
        // No jumping from the driver's seat; the driving controls stay live.
        if (scheme != nullptr)
            scheme->EnableJumpControl(false);
        if (level != nullptr)
            level->EnableControls(true);
        if (IComponent* onFoot = GetOwner() != nullptr ? GetOwner()->GetComponent(PlayerComponent::TYPE) : nullptr)
            if (CWeaponManager* weapons = static_cast<PlayerComponent*>(onFoot)->GetWeaponManager())
                weapons->FireButtonRelease(0);
        if (m_camera != nullptr && m_carCamera != nullptr && m_camera->GetCamera() != m_carCamera) {
            m_previousCamera = m_camera->GetCamera();
            m_camera->SetVantryCamera(m_carCamera);
            // The camera's up follows the car's roll and pitch.
            if (auto* custom = dynamic_cast<CCustomCameraSceneNode*>(m_carCamera))
                custom->m_bFixedUpVector = false;
            // Five centimetres of the level, whatever its unit.
            m_carCamera->setNearValue(CAR_CAMERA_NEAR * m_camera->UnitsPerCentimetre());
        }
        if (m_carObject != nullptr)
            CCarPhysicsComponent::s_playerCarObject = m_carObject;
        // The driver sits in the car: a checkpoint saved now names it, and loading that
        // checkpoint puts the player back at the wheel.
        if (GetOwner() != nullptr && m_carObject != nullptr)
            GetOwner()->m_parentObject = m_carObject;
    } else if (IsEnabled()) {
        // Only a mode that was driving hands the controls back (Init's disable leaves them).
        if (scheme != nullptr) {
            scheme->EnableJumpControl(true);
            level->EnableControls(true);
        }
        if (m_camera != nullptr && m_previousCamera != nullptr) {
            m_camera->SetVantryCamera(m_previousCamera);
            m_previousCamera = nullptr;
        }
        // A car left behind stands: the driver's feet leave the pedals and its brake holds it
        // (it would otherwise drive on, driverless, on the last pedals and wheel it was given).
        if (m_car != nullptr) {
            m_car->SetCurrentThrottle(0.0f);
            m_car->SetCurrentBrake(100.0f);
            m_car->SetSteeringAngle(0.0f);
            m_car->m_inputBits = CCarPhysicsComponent::INPUT_BRAKE;
        }
        // A car left behind is nobody's player car (the pointer must not outlive the car).
        if (CCarPhysicsComponent::s_playerCarObject == m_carObject)
            CCarPhysicsComponent::s_playerCarObject = nullptr;
        if (GetOwner() != nullptr && m_carObject != nullptr && GetOwner()->m_parentObject == m_carObject)
            GetOwner()->m_parentObject = nullptr;
    }
    if (on)
        TakeHeldMoveStick();
    EnablePlayerControl(on);
    IComponent::Enable(on);
}

void CPlayerCarComponent::SetCar(CGameObject* car)
{
    m_carObject = car;
    m_car = car != nullptr ? dynamic_cast<CCarPhysicsComponent*>(car->GetComponent(CCarPhysicsComponent::TYPE))
                           : nullptr;
    m_carCamera = car != nullptr && car->GetSceneNode() != nullptr
                      ? dynamic_cast<vantry::scene::ICameraSceneNode*>(
                            GetColladaCameraFromVisualScene(car->GetSceneNode(), nullptr))
                      : nullptr;
    if (IsEnabled()) {
        CCarPhysicsComponent::s_playerCarObject = car;
        if (GetOwner() != nullptr)
            GetOwner()->m_parentObject = car;
    }
}

void CPlayerCarComponent::Update(int ms)
{
    CGameObject* owner = GetOwner();
    if (owner == nullptr)
        return;
    if (auto* base = dynamic_cast<CPlayerBaseComponent*>(owner->GetComponent(CPlayerBaseComponent::TYPE)))
        base->UpdateBase(ms);
    if (owner->IsDead()) {
        // The on-foot mode handles death.
        Enable(false);
        if (IComponent* onFoot = owner->GetComponent(PlayerComponent::TYPE))
            onFoot->Enable(true);
        return;
    }
    CPlayerControl::UpdateFromInput(ms);
    if (m_car == nullptr)
        return;
    UpdateCarControl(ms);
    // The player rides inside the car: its eye at the car's camera while that is the active
    // one, else (a car model without a camera) at the car, which the game camera then follows.
    if (m_camera != nullptr && m_carCamera != nullptr && m_camera->GetCamera() == m_carCamera)
        owner->SetPosition(m_carCamera->getAbsolutePosition() - vector3df(0.0f, 0.0f, owner->GetHeight()));
    else if (m_carObject != nullptr)
        owner->SetPosition(m_carObject->GetPosition());
}

void CPlayerCarComponent::UpdateCarControl(int ms)
{
    CCarPhysicsComponent& car = *m_car;
    const float t = static_cast<float>(ms);
    car.SetCurrentThrottle(m_moveY > 0.0f ? car.m_throttle + 0.15f * t : car.m_throttle - 0.3f * t);
    car.SetCurrentBrake(m_moveY < 0.0f ? car.m_brake + 0.45f * t : car.m_brake - 0.45f * t);
    UpdateSteering(ms);
    int bits = 0;
    if (m_moveY > 0.0f)
        bits |= CCarPhysicsComponent::INPUT_ACCEL;
    if (m_moveY < 0.0f)
        bits |= CCarPhysicsComponent::INPUT_BRAKE;
    if (m_moveX < 0.0f)
        bits |= CCarPhysicsComponent::INPUT_LEFT;
    if (m_moveX > 0.0f)
        bits |= CCarPhysicsComponent::INPUT_RIGHT;
    // Held on the brake at a standstill: the backward pedal drives backwards.
    if (car.m_stuck && (bits & CCarPhysicsComponent::INPUT_BRAKE) && car.GetCarControlType() == 0) {
        const bool accel = (bits & CCarPhysicsComponent::INPUT_ACCEL) != 0;
        bits &= ~(CCarPhysicsComponent::INPUT_ACCEL | CCarPhysicsComponent::INPUT_BRAKE);
        bits |= CCarPhysicsComponent::INPUT_REVERSE | CCarPhysicsComponent::INPUT_ACCEL;
        if (accel)
            bits |= CCarPhysicsComponent::INPUT_BRAKE;
        car.ReverseThrottleAndBreak();
    }
    car.m_inputBits = bits;
}

void CPlayerCarComponent::UpdateSteering(int ms)
{
    CCarPhysicsComponent& car = *m_car;
    if (car.GetCarControlType() != 0)
        return;
    const float a = CalculateWheelAngle(ms) - PlayerCarHalfPi;
    const float m = car.m_maxSteeringAngle;
    const float ratio = m != 0.0f ? std::fabs(a) / m : 0.0f;
    const float w = car.m_steeringWheel;
    car.SetSteeringAngle(w < PlayerCarHalfPi ? -ratio : (w == PlayerCarHalfPi ? 0.0f : ratio));
}

float CPlayerCarComponent::CalculateWheelAngle(int ms)
{
    CCarPhysicsComponent& car = *m_car;
    const float m = car.m_maxSteeringAngle;
    float& W = car.m_steeringWheel;
    int u = (3 * ms) / 16;
    if (m_moveX > 0.0f)
        u = -u;
    else if (!(m_moveX < 0.0f))
        u = 0;
    // A change of direction starts from the centre.
    if ((m_moveX > 0.0f && W < PlayerCarHalfPi) || (m_moveX < 0.0f && W > PlayerCarHalfPi))
        W = PlayerCarHalfPi;
    if (u == 0) {
        W = (W * 32.0f + 50.265484f) * 0.015625f;
        if (std::fabs(W - PlayerCarHalfPi) < 0.07853982f)
            W = PlayerCarHalfPi;
    } else {
        const float sign = u < 0 ? -1.0f : 1.0f;
        float delta = sign * m * static_cast<float>(std::abs(u)) / 110.0f;
        const float over = delta - m_steeringCarry;
        if (std::fabs(over) > PlayerCarStepLimit) {
            m_steeringCarry += over < 0.0f ? -PlayerCarStepLimit : PlayerCarStepLimit;
            delta = delta < 0.0f ? -PlayerCarStepLimit : PlayerCarStepLimit;
        } else {
            m_steeringCarry = 0.0f;
        }
        W = std::min(std::max(W - delta, PlayerCarHalfPi - m), PlayerCarHalfPi + m);
    }
    return m != 0.0f ? car.GetMaxSteeringAngle() * (W - PlayerCarHalfPi) / m + PlayerCarHalfPi : PlayerCarHalfPi;
}
