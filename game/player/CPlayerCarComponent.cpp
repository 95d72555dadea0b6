#include "game/player/CPlayerCarComponent.h"

#include "game/objects/CGameObject.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/PlayerComponent.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PlayerCarHalfPi = 1.5707964f;
constexpr float PlayerCarStepLimit = 1.9198622f;  // 110 degrees

} // namespace

CPlayerCarComponent::~CPlayerCarComponent()
{
    if (CCarPhysicsComponent::s_playerCarObject == m_carObject && m_carObject != nullptr)
        CCarPhysicsComponent::s_playerCarObject = nullptr;
}

void CPlayerCarComponent::Init()
{
    Enable(false);
}

void CPlayerCarComponent::Enable(bool on)
{
    m_moveX = m_moveY = 0.0f;
    IComponent::Enable(on);
    if (on && m_carObject != nullptr)
        CCarPhysicsComponent::s_playerCarObject = m_carObject;
}

void CPlayerCarComponent::SetCar(CGameObject* car)
{
    m_carObject = car;
    m_car = car != nullptr ? dynamic_cast<CCarPhysicsComponent*>(car->GetComponent(CCarPhysicsComponent::TYPE))
                           : nullptr;
    if (IsEnabled())
        CCarPhysicsComponent::s_playerCarObject = car;
}

void CPlayerCarComponent::Update(int ms)
{
    CGameObject* owner = GetOwner();
    if (owner != nullptr && owner->IsDead()) {
        // The on-foot mode handles death.
        Enable(false);
        if (IComponent* onFoot = owner->GetComponent(PlayerComponent::TYPE))
            onFoot->Enable(true);
        return;
    }
    if (m_car == nullptr)
        return;
    UpdateCarControl(ms);
    // The player rides inside the car.
    if (owner != nullptr && m_carObject != nullptr)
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
