// CPlayerCaughtComponent (type 38): the player held by an enemy. The catcher switches the player
// from the on-foot mode to this one; the player can neither move nor jump and its only action is
// to block with the block weapon (id 1008), which the catcher asks for (StartBlock) and which the
// primary fire fires ("block_fire"). Health does not regenerate while caught; death returns the
// player to the on-foot mode. Main thread only.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/PlayerRecords.h"
#include "game/player/CPlayerControl.h"

#include <vector>

class CGameCamera;
class PlayerComponent;
struct CDamage;
namespace vantry {
namespace scene {
class ICameraSceneNode;
} // namespace scene
} // namespace vantry

class CPlayerCaughtComponent : public IComponent, public CPlayerControl
{
public:
    static constexpr int TYPE = 38;
    static constexpr int BLOCK_WEAPON_ID = 1008;
    static constexpr float CATCHER_CAMERA_NEAR = 5.0f;  // centimetres of the level

    explicit CPlayerCaughtComponent(CGameObject* owner);
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    void Enable(bool on) override;
    void Update(int frameMs) override;
    void OnEvent(int event, const void* data) override;

    void ReceiveDamage(const CDamage& damage);
    // Switches the on-foot weapon manager to the block weapon at once and sends it "block" with
    // the parameter; nothing when the weapon table has no block weapon.
    void StartBlock(int parameter);
    // Sends "block_end" when the block weapon is current.
    void EndBlock();

    // The node the player looks through while held: the catcher sets it before enabling this
    // mode (not owned). The game camera is the level's unless a caller handed one in.
    vantry::scene::ICameraSceneNode* m_catcherCamera = nullptr;
    CGameCamera* m_camera = nullptr;
    bool m_blocking = false;
    // The block events sent (names), for the HUD's debugging and tests.
    std::vector<std::string> m_sentEvents;

private:
    void SendBlockEvent(const char* name, const int* parameter);
    void FollowActiveCamera();
    vantry::scene::ICameraSceneNode* m_previousCamera = nullptr;
    TComponentRecord<CComponentPlayerCaughtComponent> m_record;
    PlayerComponent* m_player = nullptr;
};
