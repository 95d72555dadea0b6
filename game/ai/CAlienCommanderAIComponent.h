// CAlienCommanderAIComponent (type 23): the brain of the alien commander, a fast alien that
// cloaks, grabs the player in melee, throws objects with a tentacle, sets fire trails, shoots a
// repelling blast, strafes, runs sideways and leaps between jump points. It drives 30 named
// states of its object's states set and answers the object events of its health, awareness,
// motion and states set. Level designers give it a scripted action list through named object
// events ("run", "jump", "cloack", "decloack", "disable"); when the list has run empty it
// raises EvActionListEmpty (48) with its instance id at the next decision point.
//
// The cloak runs its states and timers (targetable or not, ignored nodes hidden, the hurt
// flash off, a break by time or damage and the delay before the next cloak) and swaps the
// body's materials for the distortion effect's material sets (see SetUpCloakMaterials). The
// damage that breaks or starts a cloak is measured on the health component's total damage since
// the cloak last changed. Jump points are the zone's: a leap reserves the point it takes and
// gives back the one it leaves, so two jumpers never share one. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/app/IEvent.h"
#include "game/objects/BossRecords.h"
#include "game/objects/IComponent.h"
#include "game/sound/SoundId.h"

#include <cstdint>
#include <string>
#include <vector>

class CAwarenessComponent;
class CGameObject;
class CHealthComponent;
class CMotionComponent;
class CStatesSetComponent;
class CWayPointObject;
class CZone;
class IThrownObjectMotion;
namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

// The commander's scripted action list ran empty; scripts wait for it as "ActionListEmpty".
class EvActionListEmpty : public IEvent
{
public:
    static constexpr unsigned int TYPE = 48;
    explicit EvActionListEmpty(int32_t id = 0) : IEvent(TYPE), m_id(id) {}
    int GetSize() const override { return sizeof(*this); }
    int32_t m_id = 0;
};
EVENT_FITS_SLOT(EvActionListEmpty);

class CAlienCommanderAIComponent : public IComponent
{
public:
    static constexpr int TYPE = 23;
    static constexpr int TENTACLE_TEMPLATE = 20;
    static constexpr int REPEL_TEMPLATE = 23;
    static constexpr int HAND_EFFECT_TEMPLATE = 47;
    static constexpr int CARRIED_TEMPLATE = 4107;
    static constexpr int FIRE_TRAIL_INSTANCE_ID = 6666666;

    enum ECloak : int { CLOAK_VISIBLE = 0, CLOAK_ON = 1, CLOAK_FADING_OUT = 2, CLOAK_FADING_IN = 3 };
    enum EState : int {
        S_IDLE, S_SEARCH_PLAYER, S_STRAFE_LEFT, S_STRAFE_RIGHT, S_RUN, S_FOLLOW_PLAYER, S_START_MELEE, S_ATTACK_MELEE,
        S_ATTACK_MELEE_TO_IDLE, S_HOLD_MC, S_MELEE_BLOCKED, S_THROW_START, S_THROW_MOVE_OBJ, S_THROW_OBJ, S_THROW_END,
        S_START_FIRE_TRAIL, S_IDLE_FIRE_TRAIL, S_REPEL, S_HIT, S_HEAD_SHOT, S_HIGH_IMPACT, S_DEATH, S_SIMPLE_MELEE,
        S_START_JUMP, S_JUMP, S_END_JUMP, S_MOVE_BACK, S_DECLOACK, S_MELEE_HIT, S_MELEE_DEATH, S_COUNT
    };
    static const char* const StateNames[S_COUNT];

    // One scripted action: its key and integer arguments, copied from the script event (whose
    // storage lives only during the delivery).
    struct SAction
    {
        std::string key;
        std::vector<int> arguments;
    };

    explicit CAlienCommanderAIComponent(CGameObject* owner);
    ~CAlienCommanderAIComponent() override;
    int GetType() const override { return TYPE; }

    // The two behaviour flags (start cloaked, no evasion): copied from a record, or read from
    // the instance's stream as two bytes (false when they do not read).
    void LoadConfig(const CComponentAlienCommanderAI_Config* config);
    bool LoadConfig(CMemoryStream* stream);
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template) && RequestPools(); }
    void Init() override;
    void ReInit() override;
    void Update(int dt) override;
    void OnEvent(int event, const void* data) override;
    // The cloak's material sets are made once the owner has its scene node.
    void OnObjActivate() override;
    void OnScriptEvent(const IC_Event_Script_Event& event) override;
    // One byte: whether the commander is dead.
    void SaveSave(CMemoryStream* stream) override;
    void SaveLoad(CMemoryStream* stream) override;

    // --- Decisions (public for the level's scripts and the tests) ---
    bool DoEvent();
    void CheckNext();
    bool CheckNextAttack();
    bool CheckNextPause();
    void StartAttackMelee();
    void StartSimpleMelee();
    bool DoThrowAttack();
    bool DoFireAttack();
    bool DoRepelAttack();
    bool DoStrafe();
    bool DoInvisibleStrafe();
    bool DoLateralRun();
    bool DoInvisibleLateralRun();
    bool DoJump();

    // --- Cloak ---
    void ChangeToInvisible();
    void ChangeToVisible();
    // Put the cloak's material set, its fade's set or the body's own set (0) on every node;
    // a set that could not be built leaves the body as it is.
    void ChangeToInvisibleMaterials();
    void ChangeToInvisibleBlendMaterials();
    void ChangeToVisibleMaterials();
    void StartIdle();
    void StartSearchPlayer();
    // Adds the air-distortion (cloak) and blend material sets of the effect model to every
    // mesh node but the ignored ones, once the owner has its scene node. A model or material
    // that cannot be built leaves that set at -1: the cloak then keeps the body's materials.
    void SetUpCloakMaterials();
    // The owner's material sets to use for the cloak and its fade (tests, hand-built sets).
    void UseCloakMaterialSets(int cloakSet, int blendSet)
    {
        m_cloakSet = cloakSet;
        m_blendSet = blendSet;
    }
    int GetCloakMaterialSet() const { return m_cloakSet; }
    int GetBlendMaterialSet() const { return m_blendSet; }
    // The fade's material value with `timer` of `blendTime` ms left: the "BlendFactor" under
    // OpenGL ES 2.0 (0.3 down to -0.3 while cloaking, back up while uncloaking), else the colour
    // alpha (1 down to 0.3, back up). A blend time of 0 or less reads as the fade's end.
    static float CloakBlendValue(bool cloaking, int timer, int blendTime, bool gles2);
    float GetLastBlendValue() const { return m_lastBlendValue; }

    bool IsMeleeAction() const;
    bool IsThrowAttack() const;
    bool IsThrowAttackIgnoreEnd() const;
    bool IsJumpAction() const;
    bool IsJumpActionIgnoreEnd() const;

    // --- Read by tests ---
    bool IsStartCloaked() const { return m_startCloaked; }
    bool HasNoEvasion() const { return m_noEvasion; }
    int GetCloakState() const { return m_cloakState; }
    int GetCloakTimer() const { return m_cloakTimer; }
    int GetRecloakDelay() const { return m_recloakDelay; }
    int GetInvisibleTime() const { return m_invisibleTime; }
    int GetChainChance() const { return m_chainChance; }
    int GetStrafeSide() const { return m_strafeSide; }
    int GetStateIndex(int state) const { return state >= 0 && state < S_COUNT ? m_stateIdx[state] : -1; }
    // The index of the footstep sound played last (-1 before the first).
    int GetLastStepSound() const { return m_lastStepSound; }
    const std::vector<SAction>& GetActions() const { return m_actions; }
    bool IsActionListDone() const { return m_actionListDone; }
    CGameObject* GetCaughtPlayer() const { return m_caughtPlayer; }
    // The player it holds has blocked since the grab: the hold ends in its blocked move.
    bool HasPlayerFoughtBack() const { return m_playerFoughtBack; }
    CGameObject* GetHeldObject() const { return m_heldObject; }
    // The tentacle of the throw under way (null between throws).
    CGameObject* GetTentacle() const { return m_pTentacle; }
    CWayPointObject* GetJumpPoint() const { return m_jumpPoint; }
    float GetJumpDuration() const { return m_jumpDuration; }
    int GetFireTrailsSpawned() const { return m_fireTrailsSpawned; }
    CGameObject* GetFireTrail() const { return m_fireTrail; }
    CGameObject* GetHandEffect() const { return m_handEffect; }
    bool IsAlternate() const { return m_alternate; }
    const CComponentAlienCommanderAI& Rec() const;

protected:
    CAwarenessComponent* Awareness() const;
    CMotionComponent* Motion() const;
    CHealthComponent* Health() const;
    CGameObject* Target() const;
    CZone* Zone() const;
    int CurrentState() const;
    bool IsIn(int state) const;
    void Enter(int state);
    vantry::core::vector3df HandPosition() const;
    vantry::core::vector3df Facing() const;
    void StopMotion();
    void TakeTicket();
    void GiveUpTicket();
    void FreeMeleeSlot();
    void RemoveTentacle();
    void ReleaseCaughtPlayer();
    void InvalidateCarried();
    void TurnTo(const vantry::core::vector3df& point);
    bool RunTo(const vantry::core::vector3df& goal, CZone* zone, int motionFlags);
    float DamageSinceCloakChange() const;
    void MarkCloakChange();

    void UpdateIdle();
    // While the player is held: a block from the caught mode counts as fighting back.
    void UpdateAttackMelee();
    void UpdateCloak(int dt);
    void SwitchCloakMaterials(int set);
    void UpdateInvisibleBlendMaterials();
    void UpdateFollow(int dt);
    void StartFollowPlayer(bool again);
    void UpdateThrow(int dt);
    void StartAttackRangedThrowObj();
    void LaunchJump();
    void UpdateJump(int dt);
    void OnStateEnded();
    void OnAnimationKey(int key, int argument);
    void OnDied();
    void Repel();
    void SpawnFireTrail();
    // The commander's fixed distances (the blow's reach of 100, the push of 25, the leap's 100
    // units a metre) are centimetres: 0.01 of them for a commander under 160 units high, which
    // stands in a level in metres (as the boss's and the door's), else 1.
    float LevelUnit() const;
    void SimpleMeleeBlow();
    void Push();
    bool RequestPools();
    void RaiseActionListEmpty();

private:
    TComponentRecord<CComponentAlienCommanderAI> m_record;
    bool m_startCloaked = false;
    bool m_noEvasion = false;
    CGameObject* m_heldObject = nullptr;
    IThrownObjectMotion* m_heldMotion = nullptr;
    vantry::scene::ISceneNode* m_handNode = nullptr;
    int m_followTimer = 0;
    bool m_followAgain = false;
    int m_strafeSide = 0;
    CGameObject* m_pTentacle = nullptr;
    int m_cloakState = CLOAK_VISIBLE;
    int m_cloakTimer = 0;
    int m_cloakSet = -1;
    int m_blendSet = -1;
    float m_lastBlendValue = 0.0f;
    float m_damageAtCloakChange = 0.0f;
    CGameObject* m_caughtPlayer = nullptr;
    bool m_playerFoughtBack = false;
    bool m_blockPending = false;
    IComponent* m_caughtComponent = nullptr;
    float m_uncloakDamage = 0.0f;
    float m_cloakDamage = 0.0f;
    vantry::scene::ISceneNode* m_caughtCamera = nullptr;
    CGameObject* m_handEffect = nullptr;
    bool m_alternate = false;
    int m_chainChance = 0;
    CWayPointObject* m_jumpPoint = nullptr;
    int m_jumpTime = 0;
    vantry::core::vector3df m_jumpHorizontal{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_jumpVertical{0.0f, 0.0f, 0.0f};
    float m_jumpDuration = 0.0f;
    vantry::core::vector3df m_jumpStart{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_jumpEnd{0.0f, 0.0f, 0.0f};
    CGameObject* m_fireTrail = nullptr;
    CGameObject* m_carriedObject = nullptr;
    int m_fireTrailsSpawned = 0;
    std::vector<SAction> m_actions;
    bool m_actionListDone = false;
    int m_invisibleTime = 0;
    CStatesSetComponent* m_statesSet = nullptr;
    std::vector<SoundId> m_aggroSounds;
    int m_lastStepSound = -1;
    SoundId m_tentacleSound = nullptr;
    SoundId m_throwSound = nullptr;
    long long m_tentacleSoundHandle = -1;
    long long m_throwSoundHandle = -1;
    int m_recloakDelay = -1;
    int m_stateIdx[S_COUNT];
};
