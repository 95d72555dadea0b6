// CPlayerCarComponent (component type 39): the player's mode of driving a car. While enabled it
// turns the player's move input into the pedals, steering wheel and driver bits of one car's
// physics component: forward opens the throttle, backward brakes, sideways turns a steering
// wheel that springs back to the centre, and a car held on the brake at a standstill backs up.
//
// The player's control (the input receiver of the player modes) hands the move values in
// through SetMoveInput each frame; this mode keeps no other link to the player than its game
// object and the on-foot component it returns to. Camera switching belongs to the game camera
// and is not done here. Main thread only.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/PlayerRecords.h"

class CCarPhysicsComponent;

class CPlayerCarComponent : public IComponent
{
public:
    static constexpr int TYPE = 39;

    explicit CPlayerCarComponent(CGameObject* owner) : IComponent(TYPE, owner) {}
    ~CPlayerCarComponent() override;

    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, GetTemplate()); }
    void Init() override;
    void ResetComponent() override { m_steeringCarry = 0.0f; }
    void Update(int ms) override;
    void OnEvent(int, const void*) override {}
    int GetType() const override { return TYPE; }
    void Enable(bool on) override;

    // The car driven (its component of type 69); null leaves the car mode without a car.
    void SetCar(CGameObject* car);
    CGameObject* GetCarObject() const { return m_carObject; }
    CCarPhysicsComponent* GetCar() const { return m_car; }

    // The control's move values of this frame: y > 0 forward, y < 0 back, x > 0 right.
    void SetMoveInput(float moveX, float moveY)
    {
        m_moveX = moveX;
        m_moveY = moveY;
    }

    void UpdateCarControl(int ms);
    void UpdateSteering(int ms);
    // The new steering wheel position (radians, pi/2 centred), scaled to the speed's limit.
    float CalculateWheelAngle(int ms);
    void UpdateAccelValues(int) {}

    float m_steeringCarry = 0.0f;

private:
    TComponentRecord<CComponentPlayerCarComponent> m_record;
    CGameObject* m_carObject = nullptr;
    CCarPhysicsComponent* m_car = nullptr;
    float m_moveX = 0.0f;
    float m_moveY = 0.0f;
};
