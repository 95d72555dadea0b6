// CPlayerCarComponent (component type 39): the player's mode of driving a car. While enabled it
// turns the player's move input into the pedals, steering wheel and driver bits of one car's
// physics component: forward opens the throttle, backward brakes, sideways turns a steering
// wheel that springs back to the centre, and a car held on the brake at a standstill backs up.
//
// It is the player's input receiver while enabled (the move stick, the tilt and the arrow keys
// give its move values, as on foot); SetMoveInput sets the same values directly. Entering the
// car switches the game camera to the car model's camera and turns the jump control off;
// the player object rides at that camera. Main thread only.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/PlayerRecords.h"
#include "game/player/CPlayerControl.h"

class CGameCamera;
namespace vantry::scene {
class ICameraSceneNode;
}
class CCarPhysicsComponent;

class CPlayerCarComponent : public IComponent, public CPlayerControl
{
public:
    static constexpr int TYPE = 39;

    explicit CPlayerCarComponent(CGameObject* owner);
    ~CPlayerCarComponent() override;

    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, GetTemplate()); }
    void Init() override;
    void ResetComponent() override { m_steeringCarry = 0.0f; }
    void Update(int ms) override;
    void OnEvent(int, const void*) override {}
    int GetType() const override { return TYPE; }
    void Enable(bool on) override;

    // The car driven (its component of type 69) and its model's camera; null leaves the car
    // mode without a car.
    void SetCar(CGameObject* car);
    vantry::scene::ICameraSceneNode* GetCarCamera() const { return m_carCamera; }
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
    // The level's game camera (taken at Init when not set); may stay null.
    CGameCamera* m_camera = nullptr;
    vantry::scene::ICameraSceneNode* m_previousCamera = nullptr;
    static constexpr float CAR_CAMERA_NEAR = 5.0f;  // centimetres of the level

private:
    TComponentRecord<CComponentPlayerCarComponent> m_record;
    CGameObject* m_carObject = nullptr;
    CCarPhysicsComponent* m_car = nullptr;
    vantry::scene::ICameraSceneNode* m_carCamera = nullptr;
};
