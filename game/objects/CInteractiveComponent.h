// CInteractiveComponent (type 56): makes an object usable by the player (a switch, a terminal,
// a pick-up). While the player stands in its interaction volume the object shows its interact
// button: a button modelled in its own scene (button, pressed and used child nodes) or the
// interface's generic one. Using it runs the object's Lua handlers, plays a sound, switches its
// states-set to "Interact", and can start the hacking minigame, whose result (bus event 50)
// comes back here. Main thread only.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/collision/Capsule.h"
#include "game/objects/IComponent.h"
#include "game/objects/WorldRecords.h"

class CStatesSetComponent;

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CInteractiveComponent : public IComponent, public IEventRecv
{
public:
    static constexpr int TYPE = 56;
    // The library template of the power-ups counted by the achievements.
    static constexpr int POWER_UP_TEMPLATE = 4108;

    // Starts the hacking minigame for an object with its board file; installed by the game
    // states (null until then: the use is logged and goes on without a minigame).
    using StartMinigame = bool (*)(int objectId, const char* map);
    static StartMinigame s_startMinigame;

    explicit CInteractiveComponent(CGameObject* owner);
    ~CInteractiveComponent() override;
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    void ReInit() override;
    void ResetComponent() override;
    void Update(int) override {}
    // 25: the player uses the object (Activate); 26: stops using it (Deactivate).
    void OnEvent(int type, const void* data) override;
    void SaveSave(CMemoryStream* stream) override;
    void SaveLoad(CMemoryStream* stream) override;
    // The minigame's result for this object.
    void onEvent(const IEvent* event, const EventManager* from) override;

    void Activate();
    void Deactivate();
    void ShowInteractInterface(bool show);
    // A touch on the modelled button, in screen pixels before the device scale.
    void ProcessScreenTouch(int x, int y, bool pressed, int touchId);
    // The same once the touch is picked: `hit` is the node below the button (or the pressed
    // node) that the touch's ray met, null for none.
    void ProcessPickedTouch(vantry::scene::ISceneNode* hit, bool pressed, int touchId);

    const Capsule& GetInteractCapsule() const { return m_interactCapsule; }
    bool IsUsable() const { return m_usable; }
    bool IsMinigameOpen() const { return m_minigameOpen; }
    vantry::scene::ISceneNode* GetButtonNode() const { return m_buttonNode; }
    vantry::scene::ISceneNode* GetPressedNode() const { return m_pressedNode; }
    vantry::scene::ISceneNode* GetUsedNode() const { return m_usedNode; }
    int GetTouchId() const { return m_touchId; }

private:
    int FuncRef(const char* handler, int id) const;
    void SetInteractState();
    void CountPowerUp(bool withTotal);
    // Whether the walk up from `hit` reaches `target` before another model node.
    static bool PickedBelow(vantry::scene::ISceneNode* hit, vantry::scene::ISceneNode* target);

    TComponentRecord<CComponentInteractive> m_record;
    CStatesSetComponent* m_statesSet = nullptr;
    Capsule m_interactCapsule;
    int m_funcOnEnter = -1;
    int m_funcOnExit = -1;
    int m_funcOnMinigameWin = -1;
    int m_funcOnMinigameLose = -1;
    bool m_usable = false;
    bool m_minigameOpen = false;
    vantry::scene::ISceneNode* m_buttonNode = nullptr;
    vantry::scene::ISceneNode* m_pressedNode = nullptr;
    vantry::scene::ISceneNode* m_usedNode = nullptr;
    int m_touchId = -1;
    int m_interactState = -1;
};
