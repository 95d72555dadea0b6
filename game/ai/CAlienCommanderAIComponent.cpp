/*
 * Runs an enemy that cloaks, strikes in melee, throws objects, jumps and obeys scripted actions.
 * Init looks up the animation states and registers the component as a listener, so it must run
 * before state changes can take effect. From then on OnEvent reacts to hurts, alerts, ended
 * motions and ended states, while Update does the per-frame work of the current state and of the
 * cloak. Where a decision is due, DoEvent offers the oldest queued script action first, and the
 * commander chooses for itself only when that declines. Attack tickets and the melee slot are
 * shared with other enemies through CAIController, so the paths that break off an attack hand them
 * back.
 */
#include "game/ai/CAlienCommanderAIComponent.h"

#include "engine/core/os.h"
#include "engine/scene/ISceneNode.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CTentacleAIComponent.h"
#include "game/ai/IThrownObjectMotion.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/Platform.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/ObjectRecords.h"
#include "game/player/CPlayerCaughtComponent.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "platform/Rand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

// The order must match the S_ constants: Init looks up entry i and stores the result as the index
// of state i, so a name moved here would make Enter play the wrong state.
const char* const CAlienCommanderAIComponent::StateNames[S_COUNT] = {
    "Idle", "SearchPlayer", "StrafeLeft", "StrafeRight", "Run", "FollowPlayer", "StartMelee", "AttackMelee",
    "AttackMeleeToIdle", "HoldMC", "MeleeBlocked", "ThrowStart", "ThrowMoveObj", "ThrowObj", "ThrowEnd",
    "StartFireTrail", "IdleFireTrail", "Repel", "Hit", "HeadShot", "HighImpact", "Death", "SimpleMelee", "StartJump",
    "Jump", "EndJump", "MoveBack", "Decloack", "MeleeHit", "MeleeDeath"};

namespace {

// Rec returns a reference to this when no record is set, so callers read default fields instead of
// testing for null.
const CComponentAlienCommanderAI kCommanderEmptyRecord;
// The type of the player's component that ReleaseCaughtPlayer switches on again.
constexpr int kCommanderPlayerType = 32;
const char* const kCommanderCloakModel = "alien_commander_inv_effect.bdae";

} // namespace

CAlienCommanderAIComponent::CAlienCommanderAIComponent(CGameObject* owner) : IComponent(owner)
{
    // An index of -1 means the state is not available: IsIn answers false for it and Enter does
    // nothing, so both can be called before Init has filled the table.
    std::fill(std::begin(m_stateIdx), std::end(m_stateIdx), -1);
    if (m_owner != nullptr) {
        m_owner->AddListener(this);
        m_owner->m_team = 2;
    }
}

CAlienCommanderAIComponent::~CAlienCommanderAIComponent()
{
    // The body keeps its own materials after the commander is gone.
    if (m_owner != nullptr && m_owner->GetMaterialSet() != 0 &&
        (m_owner->GetMaterialSet() == m_cloakSet || m_owner->GetMaterialSet() == m_blendSet))
        m_owner->SwitchMaterials(0, false);
}

const CComponentAlienCommanderAI& CAlienCommanderAIComponent::Rec() const
{
    return m_record ? *m_record.Get() : kCommanderEmptyRecord;
}

void CAlienCommanderAIComponent::LoadConfig(const CComponentAlienCommanderAI_Config* config)
{
    // Without a config the commander starts visible and may still dodge away when hurt.
    m_startCloaked = config != nullptr && config->m_startInvisible;
    m_noEvasion = config != nullptr && config->m_noPauseMoves;
}

bool CAlienCommanderAIComponent::LoadConfig(CMemoryStream* stream)
{
    if (stream == nullptr)
        return false;
    // Both bytes are read before the error test, so a stream that ends early leaves the two flags
    // as they were.
    const char cloaked = stream->ReadChar();
    const char noEvasion = stream->ReadChar();
    if (stream->HasError())
        return false;
    m_startCloaked = cloaked != 0;
    m_noEvasion = noEvasion != 0;
    return true;
}

bool CAlienCommanderAIComponent::RequestPools()
{
    if (CLevel* level = CLevel::GetLevel()) {
        // A fire object template of -1 stands for none and is not requested; the four fixed
        // templates are requested whatever the record holds.
        if (Rec().m_fireObjectTemplate != -1)
            level->RequestElementById(Rec().m_fireObjectTemplate);
        for (int id : {TENTACLE_TEMPLATE, HAND_EFFECT_TEMPLATE, CARRIED_TEMPLATE, REPEL_TEMPLATE})
            level->RequestElementById(id);
    }
    return true;
}

// --- Neighbours ---

CAwarenessComponent* CAlienCommanderAIComponent::Awareness() const
{
    return m_owner != nullptr ? static_cast<CAwarenessComponent*>(m_owner->GetComponent(CAwarenessComponent::TYPE)) : nullptr;
}

CMotionComponent* CAlienCommanderAIComponent::Motion() const
{
    return m_owner != nullptr ? static_cast<CMotionComponent*>(m_owner->GetComponent(CMotionComponent::TYPE)) : nullptr;
}

CHealthComponent* CAlienCommanderAIComponent::Health() const
{
    return m_owner != nullptr ? static_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE)) : nullptr;
}

CGameObject* CAlienCommanderAIComponent::Target() const
{
    // Init makes the level's player the tracked target, but it can be null, without an awareness
    // component for one, so callers test it.
    const CAwarenessComponent* a = Awareness();
    return a != nullptr ? a->GetTrackedTarget() : nullptr;
}

CZone* CAlienCommanderAIComponent::Zone() const
{
    return m_owner != nullptr ? m_owner->GetZone() : nullptr;
}

int CAlienCommanderAIComponent::CurrentState() const
{
    return m_statesSet != nullptr ? m_statesSet->GetCurrentStateIdxOnSlot(0) : -1;
}

bool CAlienCommanderAIComponent::IsIn(int state) const
{
    const int idx = GetStateIndex(state);
    // The test for a negative index is needed because CurrentState also gives -1 without a states
    // set; comparing alone would then report a state the set lacks as the current one.
    return idx >= 0 && CurrentState() == idx;
}

void CAlienCommanderAIComponent::Enter(int state)
{
    const int idx = GetStateIndex(state);
    // A state that could not be found is skipped without notice, and the commander stays in the
    // state it was in. Callers that depend on the change have to ask IsIn.
    if (m_statesSet != nullptr && idx >= 0)
        m_statesSet->SetStateOnSlot(0, idx, 2, false);
}

vector3df CAlienCommanderAIComponent::HandPosition() const
{
    // Without the hand node named in the record, the owner's own position stands in, so effects
    // and thrown objects still have a place to start from.
    if (m_handNode != nullptr)
        return m_handNode->getAbsolutePosition();
    return m_owner != nullptr ? m_owner->GetPosition() : vector3df(0.0f, 0.0f, 0.0f);
}

vector3df CAlienCommanderAIComponent::Facing() const
{
    return m_owner != nullptr ? m_owner->m_axisY : vector3df(0.0f, 1.0f, 0.0f);
}

void CAlienCommanderAIComponent::StopMotion()
{
    if (CMotionComponent* motion = Motion())
        motion->StopMotion();
}

void CAlienCommanderAIComponent::TakeTicket()
{
    CAIController* ai = CAIController::Singleton;
    if (ai == nullptr || m_owner == nullptr)
        return;
    // A ticket already held is given back before a new one is taken, so the commander is not
    // entered on top of its earlier entry.
    if (ai->IsEnemyActive(m_owner))
        ai->UnsetEnemyActive(m_owner);
    ai->SetEnemyActive(m_owner);
}

void CAlienCommanderAIComponent::GiveUpTicket()
{
    CAIController* ai = CAIController::Singleton;
    if (ai != nullptr && m_owner != nullptr && ai->IsEnemyActive(m_owner))
        ai->UnsetEnemyActive(m_owner);
}

void CAlienCommanderAIComponent::FreeMeleeSlot()
{
    CAIController* ai = CAIController::Singleton;
    // Asks for this commander in particular, so calling it at any time cannot take the slot from
    // another enemy that is in melee.
    if (ai != nullptr && m_owner != nullptr && ai->IsMeleeEnemy(m_owner))
        ai->UnsetMeleeEnemy(m_owner);
}

void CAlienCommanderAIComponent::RemoveTentacle()
{
    // The tentacle's loop goes with it, whatever removes it: a death or a hurt mid-throw, or a
    // new tentacle that replaces it, would otherwise leave the loop playing for good.
    if (m_tentacleSoundHandle != -1 && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->StopByHandleId(m_tentacleSound, m_tentacleSoundHandle, 200);
    // Forgotten even when there was no sound manager to stop it, so a later call cannot stop a
    // handle that is no longer this tentacle's.
    m_tentacleSoundHandle = -1;
    if (m_pTentacle == nullptr)
        return;
    // The parts have to go first, since they are reached through the tentacle's component and the
    // pointer to the tentacle is dropped just below.
    if (auto* arm = dynamic_cast<CTentacleAIComponent*>(m_pTentacle->GetComponent(CTentacleAIComponent::TYPE)))
        arm->RemoveParts();
    m_pTentacle->ReqInvalidate();
    m_pTentacle = nullptr;
}

void CAlienCommanderAIComponent::ReleaseCaughtPlayer()
{
    // Ends the caught mode before the player's own control comes back, so the two are not enabled
    // together. Both pointers are then cleared, which makes a second call do nothing.
    if (m_caughtComponent != nullptr)
        m_caughtComponent->Enable(false);
    if (m_caughtPlayer != nullptr)
        if (IComponent* control = m_caughtPlayer->GetComponent(kCommanderPlayerType))
            control->Enable(true);
    m_caughtPlayer = nullptr;
    m_caughtComponent = nullptr;
}

void CAlienCommanderAIComponent::InvalidateCarried()
{
    if (m_carriedObject != nullptr)
        m_carriedObject->ReqInvalidate();
    m_carriedObject = nullptr;
}

void CAlienCommanderAIComponent::TurnTo(const vector3df& point)
{
    if (CMotionComponent* motion = Motion())
        motion->LookAt(point);
}

bool CAlienCommanderAIComponent::RunTo(const vector3df& goal, CZone* zone, int motionFlags)
{
    CMotionComponent* motion = Motion();
    // The check comes before the start because a goal that cannot be reached must leave the
    // current motion alone. The state is not changed here: callers enter their own running state
    // once this returns true.
    if (motion == nullptr || !motion->CheckMoveOnNavMesh(goal, zone))
        return false;
    motion->StartMoveOnNavMesh();
    motion->AssertMotionEnabled(motionFlags);
    return true;
}

// --- Lifecycle ---

void CAlienCommanderAIComponent::Init()
{
    m_actions.clear();
    m_pTentacle = nullptr;
    m_invisibleTime = 0;
    m_actionListDone = false;
    if (m_owner == nullptr)
        return;
    m_statesSet = static_cast<CStatesSetComponent*>(m_owner->GetComponent(CStatesSetComponent::TYPE));
    if (m_statesSet != nullptr) {
        m_statesSet->AddTrackListener(this);
        m_statesSet->AddStateEndListener(this);
    }
    // Has to come before StartIdle below, because Enter can only find Idle through these indices.
    for (int i = 0; i < S_COUNT; ++i)
        m_stateIdx[i] = m_statesSet != nullptr ? m_statesSet->GetStateIdx(StateNames[i], nullptr) : -1;
    if (m_handEffect != nullptr)
        m_handEffect->ReqInvalidate();
    m_handEffect = nullptr;
    m_caughtPlayer = nullptr;
    m_caughtComponent = nullptr;
    StartIdle();
    if (CAwarenessComponent* awareness = Awareness()) {
        CLevel* level = CLevel::GetLevel();
        // The level's player is tracked from the start, before being noticed; UpdateIdle decides
        // by sight and hearing when the commander reacts.
        awareness->SetTrackedTarget(level != nullptr ? level->GetPlayer() : nullptr);
        awareness->AddListener(this);
    }
    m_carriedObject = nullptr;
    m_heldObject = nullptr;
    m_heldMotion = nullptr;
    m_fireTrail = nullptr;
    if (CHealthComponent* health = Health()) {
        health->AddHurtListener(this);
        health->AddDeadListener(this);
    }
    if (CMotionComponent* motion = Motion())
        motion->AddMotionListener(this);
    m_cloakState = CLOAK_VISIBLE;
    m_cloakTimer = 0;
    ChangeToVisibleMaterials();
    m_owner->SetTargetVisible(true);
    m_jumpPoint = nullptr;
    FreeMeleeSlot();
    m_caughtCamera = m_owner->GetSceneNode() != nullptr ? GetColladaCameraFromVisualScene(m_owner->GetSceneNode(), nullptr)
                                                        : nullptr;
    ReInit();
    // Comes after ReInit, which shows the ignored nodes again and would undo the hiding done here.
    // The cloak is on at once, without a fade, and the damage mark is set so that earlier damage
    // does not count towards ending it. If the cloak materials are not built yet, the switch does
    // nothing and OnObjActivate makes it later.
    if (m_startCloaked) {
        m_cloakState = CLOAK_ON;
        MarkCloakChange();
        m_owner->SetTargetVisible(false);
        m_owner->ShowIgnoredNodes(false);
        ChangeToInvisibleMaterials();
    }
    m_aggroSounds.clear();
    if (AuvoSoundManager* sounds = AuvoSoundManager::Singleton)
        for (const auto& name : Rec().m_aggroSounds)
            if (SoundId id = sounds->GetSoundIdFromName(name.m_name.c_str()))
                m_aggroSounds.push_back(id);
}

void CAlienCommanderAIComponent::ReInit()
{
    // No wait before the first cloak; the delay is set when UpdateCloak ends one.
    m_recloakDelay = -1;
    m_handNode = m_owner != nullptr && m_owner->GetSceneNode() != nullptr
                     ? GetColladaNodeFromVisualScene(Rec().m_throwNode.c_str(), m_owner->GetSceneNode())
                     : nullptr;
    const CHealthComponent* health = Health();
    const float maxHealth = health != nullptr ? health->GetMaxHealth() : 0.0f;
    // Percentages of maximum health become amounts of damage: with 500 health and 20 percent, 100
    // points. The first amount breaks a running cloak, the second makes a visible commander dodge
    // away in OnStateEnded. Without a health component both are 0.
    m_uncloakDamage = maxHealth * static_cast<float>(Rec().m_revealDamagePercent) * 0.01f;
    m_cloakDamage = maxHealth * static_cast<float>(Rec().m_healthThresholdA) * 0.01f;
    m_fireTrailsSpawned = 0;
    m_lastStepSound = -1;
    m_chainChance = Rec().m_attackChance;
    if (m_owner != nullptr)
        m_owner->ShowIgnoredNodes(true);
    if (AuvoSoundManager* sounds = AuvoSoundManager::Singleton) {
        if (!Rec().m_grabSound.empty())
            m_tentacleSound = sounds->GetSoundIdFromName(Rec().m_grabSound.c_str());
        if (!Rec().m_throwSound.empty())
            m_throwSound = sounds->GetSoundIdFromName(Rec().m_throwSound.c_str());
    }
}

void CAlienCommanderAIComponent::SaveSave(CMemoryStream* stream)
{
    // A single byte, 1 for dead and 0 otherwise; SaveLoad must read just that much.
    if (stream != nullptr)
        stream->WriteChar(m_owner != nullptr && m_owner->IsDead() ? 1 : 0);
}

void CAlienCommanderAIComponent::SaveLoad(CMemoryStream* stream)
{
    if (stream == nullptr || m_owner == nullptr)
        return;
    // A living commander needs nothing restored and keeps what Init gave it. A dead one is hidden
    // first, so that the death state entered next is not seen playing again.
    const char dead = stream->ReadChar();
    if (stream->HasError() || dead == 0)
        return;
    m_owner->SetVisible(false);
    Enter(S_DEATH);
}

// --- State groups ---

bool CAlienCommanderAIComponent::IsMeleeAction() const
{
    // SimpleMelee is not part of the group, so a hurt, a script action or a cloak may cut in on
    // it, whereas the states of the hold are left to run their course.
    return IsIn(S_START_MELEE) || IsIn(S_ATTACK_MELEE) || IsIn(S_ATTACK_MELEE_TO_IDLE) || IsIn(S_HOLD_MC) ||
           IsIn(S_MELEE_BLOCKED) || IsIn(S_MELEE_HIT);
}

bool CAlienCommanderAIComponent::IsThrowAttackIgnoreEnd() const
{
    // ThrowEnd is kept out because nothing is held any longer: DoEvent may then start a script
    // action. A hurt still asks IsThrowAttack, which includes it, and so does not interrupt.
    return IsIn(S_THROW_START) || IsIn(S_THROW_MOVE_OBJ) || IsIn(S_THROW_OBJ);
}

bool CAlienCommanderAIComponent::IsThrowAttack() const
{
    return IsThrowAttackIgnoreEnd() || IsIn(S_THROW_END);
}

bool CAlienCommanderAIComponent::IsJumpActionIgnoreEnd() const
{
    // EndJump is kept out for the same use in DoEvent: once landing, the commander may take its
    // next script action.
    return IsIn(S_START_JUMP) || IsIn(S_JUMP);
}

bool CAlienCommanderAIComponent::IsJumpAction() const
{
    return IsJumpActionIgnoreEnd() || IsIn(S_END_JUMP);
}

// --- Frame ---

void CAlienCommanderAIComponent::Update(int dt)
{
    if (m_owner == nullptr || !m_owner->IsEnabled())
        return;
    // Read once for the frame. A dead commander still passes through UpdateCloak, so that the fade
    // OnDied started can finish, and only the state work after it is skipped.
    const bool dead = m_owner->IsDead();
    if (dead)
        RemoveTentacle();
    // A trail ends by handing its head back to the pool, not by dying: gone back, it is
    // forgotten as well, or the commander would wait for it before any attack for ever.
    if (m_fireTrail != nullptr && (m_fireTrail->IsDead() || (m_fireTrail->m_pool != nullptr && !m_fireTrail->m_inUse)))
        m_fireTrail = nullptr;
    if (m_blockPending) {
        // Cleared before the state is entered, so one block leads to one MeleeBlocked, started
        // partway into its animation.
        m_blockPending = false;
        Enter(S_MELEE_BLOCKED);
        if (auto* animation = static_cast<CAnimationComponent*>(m_owner->GetComponent(8)))
            animation->SetCurrentAnimationTime(620, 0);
    }
    UpdateCloak(dt);
    if (dead)
        return;
    if (IsIn(S_IDLE)) {
        UpdateIdle();
    } else if (IsIn(S_FOLLOW_PLAYER)) {
        UpdateFollow(dt);
    } else if (IsIn(S_ATTACK_MELEE)) {
        UpdateAttackMelee();
    } else if (IsIn(S_THROW_MOVE_OBJ)) {
        UpdateThrow(dt);
    } else if (IsIn(S_JUMP)) {
        UpdateJump(dt);
    } else if (IsIn(S_STRAFE_LEFT) || IsIn(S_STRAFE_RIGHT) || IsIn(S_RUN) || IsIn(S_SEARCH_PLAYER)) {
        CAIController* ai = CAIController::Singleton;
        // A blow needs a free ticket and nobody else in melee: with two tickets and two active
        // enemies the commander keeps moving and asks again next frame.
        if (ai != nullptr && (ai->GetActiveCount() >= ai->GetTicketCount() || ai->IsMeleeEnemy())) {
            vantry::os::Printer::logf("AC did not get ticket for melee");
        } else if (const CAwarenessComponent* awareness = Awareness()) {
            if (awareness->IsClose())
                StartSimpleMelee();
        }
    }
}

void CAlienCommanderAIComponent::UpdateIdle()
{
    CAwarenessComponent* awareness = Awareness();
    CGameObject* target = Target();
    if (awareness == nullptr || target == nullptr)
        return;
    // Detection has to run first, as it refreshes what IsSeen and IsHeard report. Idle is not left
    // here but in the alert case of OnEvent.
    awareness->DetectTarget(target);
    if (awareness->IsSeen() || awareness->IsHeard())
        awareness->Alert(true, true, target);
}

// --- Cloak ---

float CAlienCommanderAIComponent::DamageSinceCloakChange() const
{
    const CHealthComponent* health = Health();
    // Health keeps a running total, so the damage since the last change is a difference: a total
    // of 120 with the mark at 80 gives 40.
    return health != nullptr ? health->GetTotalDamage() - m_damageAtCloakChange : 0.0f;
}

void CAlienCommanderAIComponent::MarkCloakChange()
{
    const CHealthComponent* health = Health();
    m_damageAtCloakChange = health != nullptr ? health->GetTotalDamage() : 0.0f;
}

void CAlienCommanderAIComponent::ChangeToInvisible()
{
    // Refused while the delay after the last cloak runs, during the hold, and when already cloaked
    // or on the way there. The caller gets no answer, so it must look at m_cloakState if it
    // matters.
    if (m_recloakDelay > 0 || IsMeleeAction() || m_cloakState == CLOAK_ON || m_cloakState == CLOAK_FADING_OUT ||
        m_owner == nullptr)
        return;
    MarkCloakChange();
    m_owner->SetTargetVisible(false);
    m_owner->ShowIgnoredNodes(false);
    const int blend = Rec().m_invisibleFadeTime;
    // Turning round mid-fade must not make the body jump. With a fade of 1000 and 300 left to
    // visible, the timer becomes 700, and CloakBlendValue gives 0.79 both before and after on the
    // path without GLES2.
    if (m_cloakState == CLOAK_FADING_IN) {
        m_cloakTimer = blend - m_cloakTimer;
    } else {
        // Switched off only when starting from fully visible: in an interrupted fade-in it is
        // still off, since UpdateCloak switches it on again when that fade ends.
        if (CHealthComponent* health = Health())
            health->EnableHurtMaterial(false);
        m_cloakTimer = blend;
    }
    m_cloakState = CLOAK_FADING_OUT;
    ChangeToInvisibleBlendMaterials();
}

void CAlienCommanderAIComponent::ChangeToVisible()
{
    if (m_cloakState == CLOAK_VISIBLE || m_cloakState == CLOAK_FADING_IN || m_owner == nullptr)
        return;
    // The mark also starts the count for the dodge, so damage that broke the cloak does not at
    // once send the commander running again.
    MarkCloakChange();
    m_owner->SetTargetVisible(true);
    const int blend = Rec().m_invisibleFadeTime;
    // Mirrors the turn in ChangeToInvisible: a fade-out with 400 of 1000 left turns into a fade-in
    // with 600 left.
    m_cloakTimer = m_cloakState == CLOAK_FADING_OUT ? blend - m_cloakTimer : blend;
    m_cloakState = CLOAK_FADING_IN;
    ChangeToInvisibleBlendMaterials();
}

void CAlienCommanderAIComponent::StartIdle()
{
    Enter(S_IDLE);
}

void CAlienCommanderAIComponent::StartSearchPlayer()
{
    Enter(S_SEARCH_PLAYER);
}

void CAlienCommanderAIComponent::UpdateAttackMelee()
{
    // The caught mode offers its block as the player's answer to the hold: each press is taken
    // once. Left set, a press would come back after the commander forgets it as AttackMelee
    // begins again, and one block would answer every later blow of the hold.
    if (auto* caught = dynamic_cast<CPlayerCaughtComponent*>(m_caughtComponent)) {
        // Joined with the earlier value, so a press from a previous frame stays known until
        // OnStateEnded clears it for the next AttackMelee. With nobody caught the cast gives null
        // and nothing happens.
        m_playerFoughtBack = m_playerFoughtBack || caught->m_blocking;
        caught->m_blocking = false;
    }
}

void CAlienCommanderAIComponent::UpdateCloak(int dt)
{
    if (m_cloakState == CLOAK_FADING_OUT || m_cloakState == CLOAK_FADING_IN) {
        m_cloakTimer -= dt;
        // A fade ends in the frame the timer drops below 1, and only then does the body change
        // from the blend set to its final one.
        if (m_cloakTimer >= 1) {
            UpdateInvisibleBlendMaterials();
        } else if (m_cloakState == CLOAK_FADING_IN) {
            m_cloakState = CLOAK_VISIBLE;
            m_owner->ShowIgnoredNodes(true);
            if (CHealthComponent* health = Health())
                health->EnableHurtMaterial(true);
            ChangeToVisibleMaterials();
        } else {
            m_cloakState = CLOAK_ON;
            m_owner->ShowIgnoredNodes(false);
            ChangeToInvisibleMaterials();
        }
    }
    if (m_recloakDelay > 0)
        m_recloakDelay -= dt;
    if (m_cloakState == CLOAK_ON) {
        // Held below 2^30: a longest cloak from data may never end it.
        if (m_invisibleTime < (1 << 30))
            m_invisibleTime += dt;
        // Time or damage ends the cloak, and both must be exceeded, not just met: with a limit of
        // 5000 and frames of 100 it ends at 5100.
        if (m_invisibleTime > Rec().m_invisibleTime || DamageSinceCloakChange() > m_uncloakDamage) {
            ChangeToVisible();
            m_invisibleTime = 0;
            // The same record value is both the longest cloak and the wait before the next, so a
            // long cloak is paid for with an equally long pause.
            m_recloakDelay = Rec().m_invisibleTime;
        }
    } else {
        // Only time fully cloaked counts; the fades on either side add nothing to it.
        m_invisibleTime = 0;
    }
}

void CAlienCommanderAIComponent::SwitchCloakMaterials(int set)
{
    // A set that could not be built leaves the body as it is.
    if (m_owner != nullptr && set >= 0 && set < m_owner->GetMaterialSetCount())
        m_owner->SwitchMaterials(set, set != 0 && Platform::s_isOpenGLES2);
}

void CAlienCommanderAIComponent::ChangeToInvisibleMaterials()
{
    SwitchCloakMaterials(m_cloakSet);
}

void CAlienCommanderAIComponent::ChangeToInvisibleBlendMaterials()
{
    SwitchCloakMaterials(m_blendSet);
}

void CAlienCommanderAIComponent::ChangeToVisibleMaterials()
{
    SwitchCloakMaterials(0);
}

float CAlienCommanderAIComponent::CloakBlendValue(bool cloaking, int timer, int blendTime, bool gles2)
{
    // The timer runs down, so f goes from 1 to 0 in both directions. Under GLES2 cloaking runs
    // from 0.3 to -0.3 and uncloaking back again; otherwise cloaking runs from 1.0 to 0.3 and
    // uncloaking from 0.3 to 1.0. A fade time of 0 gives f = 0, the end of the fade, and avoids
    // the division.
    const float f = blendTime > 0 ? static_cast<float>(timer) / static_cast<float>(blendTime) : 0.0f;
    if (gles2)
        return cloaking ? 0.6f * f - 0.3f : 0.6f * (1.0f - f) - 0.3f;
    return cloaking ? 0.3f + 0.7f * f : 1.0f - 0.7f * f;
}

void CAlienCommanderAIComponent::UpdateInvisibleBlendMaterials()
{
    const bool gles2 = Platform::s_isOpenGLES2;
    m_lastBlendValue = CloakBlendValue(m_cloakState == CLOAK_FADING_OUT, m_cloakTimer, Rec().m_invisibleFadeTime, gles2);
    if (m_owner == nullptr || m_blendSet < 0)
        return;
    // GLES2 reads the value as a parameter of the effect; without it the value becomes the alpha
    // of the diffuse colour.
    if (gles2)
        m_owner->SetMaterialsParamf(m_blendSet, "BlendFactor", m_lastBlendValue);
    else
        m_owner->SetMaterialsParam4f(m_blendSet, vantry::video::ESPT_DIFFUSE_COLOR,
                                     vantry::core::vector4df(1.0f, 1.0f, 1.0f, m_lastBlendValue));
}

void CAlienCommanderAIComponent::SetUpCloakMaterials()
{
    // Runs on every activation but adds the sets only once. If the cloak set could not be added,
    // its index stays negative and the next activation tries again.
    if (m_owner == nullptr || m_owner->GetSceneNode() == nullptr || m_cloakSet >= 0)
        return;
    // The nodes that ShowIgnoredNodes hides during a cloak need no cloak material, so they are
    // passed by name to be left out.
    std::vector<std::string> ignored;
    for (const vantry::scene::ISceneNode* node : m_owner->GetIgnoredNodes())
        if (node != nullptr && node->getName() != nullptr)
            ignored.emplace_back(node->getName());
    m_cloakSet = m_owner->AddMaterialToAllNodes(kCommanderCloakModel, "AirDistorsionFx", ignored);
    m_blendSet = m_owner->AddMaterialToAllNodes(kCommanderCloakModel, "AirDistorsionBlendFx", ignored);
    // An alpha of 0.3 is where the fade-out ends, so the change from the blend set to this one
    // shows no step.
    if (m_cloakSet >= 0 && !Platform::s_isOpenGLES2)
        m_owner->SetMaterialsParam4f(m_cloakSet, vantry::video::ESPT_DIFFUSE_COLOR,
                                     vantry::core::vector4df(1.0f, 1.0f, 1.0f, 0.3f));
    // Both read the refraction texture of the level's render target.
    if (m_cloakSet >= 0)
        m_owner->BindParamsFromRTT(m_cloakSet);
    if (m_blendSet >= 0)
        m_owner->BindParamsFromRTT(m_blendSet);
}

void CAlienCommanderAIComponent::OnObjActivate()
{
    SetUpCloakMaterials();
    // A commander that starts cloaked may have been through Init before the sets existed, so the
    // switch that was skipped there is made here.
    if (m_cloakState == CLOAK_ON)
        ChangeToInvisibleMaterials();
}

// --- Events ---

void CAlienCommanderAIComponent::OnEvent(int event, const void* data)
{
    if (m_owner == nullptr)
        return;
    // Once dead, only the death itself and the end of a death state matter. The switch below has
    // no case for EVENT_DEAD, so the owner must already count as dead when that event arrives.
    if (m_owner->IsDead()) {
        if (event == CHealthComponent::EVENT_DEAD)
            OnDied();
        else if (event == 15 && (IsIn(S_DEATH) || IsIn(S_MELEE_DEATH)))
            if (CHealthComponent* health = Health())
                health->SetDeathState();
        return;
    }
    switch (event) {
    case CMotionComponent::EVENT_MOTION_ENDED:
        // A finished run is a decision point: a script action goes first, and without one the
        // commander stands idle until it is alerted again.
        if (!DoEvent())
            Enter(S_IDLE);
        break;
    case 7:
        if (data != nullptr) {
            const auto* key = static_cast<const CStatesSetComponent::SGameEvent*>(data);
            OnAnimationKey(key->code, key->value);
        }
        break;
    case CHealthComponent::EVENT_HURT:
        if (CAwarenessComponent* awareness = Awareness())
            awareness->Alert(true, false, Target());
        // Whatever was carried and the melee slot are lost on any such hurt, but the reaction
        // depends on the state. The hold answers with MeleeHit; the start of a melee, a throw or a
        // jump plays on; anything else is broken off with Hit.
        InvalidateCarried();
        FreeMeleeSlot();
        if (IsIn(S_ATTACK_MELEE_TO_IDLE) || IsIn(S_HOLD_MC) || IsIn(S_MELEE_BLOCKED)) {
            Enter(S_MELEE_HIT);
        } else if (!IsMeleeAction() && !IsThrowAttack() && !IsJumpAction()) {
            GiveUpTicket();
            RemoveTentacle();
            StopMotion();
            Enter(S_HIT);
        }
        break;
    case CHealthComponent::EVENT_HURT_COOLDOWN:
        if (CAwarenessComponent* awareness = Awareness())
            awareness->Alert(true, false, Target());
        // Unlike a full hurt, this one leaves other states, the ticket and the carried object
        // alone.
        if (IsIn(S_ATTACK_MELEE_TO_IDLE) || IsIn(S_HOLD_MC) || IsIn(S_MELEE_BLOCKED))
            Enter(S_MELEE_HIT);
        break;
    case 15: OnStateEnded(); break;
    case CGameObject::EVENT_SCRIPT:
        if (data != nullptr)
            OnScriptEvent(*static_cast<const IC_Event_Script_Event*>(data));
        break;
    case CAwarenessComponent::EVENT_ALERT:
        // Alerts in other states are ignored, so repeated ones, such as those sent on each hurt,
        // do not restart the decision.
        if (IsIn(S_IDLE)) {
            GiveUpTicket();
            if (!DoEvent())
                CheckNext();
        }
        break;
    case CGameObject::EVENT_ACTIVATE:
        if (m_owner->IsVisible() && CAIController::Singleton != nullptr) {
            // A zone tells every object it lists when it wakes, also a commander that is awake
            // already (one that walked into the room unseen and was never put to sleep): the
            // controller keeps it registered once, and its aggro line, said when it woke, is
            // not said again. A commander put to sleep left the controller and says it anew.
            const bool awake = CAIController::Singleton->IsEnemyRegistered(m_owner);
            CAIController::Singleton->RegisterEnemy(m_owner);
            // An empty list plays nothing; aggro lines are for the player only.
            if (!awake && Target() != nullptr && Target()->IsPlayer())
                CAIController::Singleton->PlayAggroSound(m_aggroSounds, m_owner->GetPosition());
        }
        break;
    case CGameObject::EVENT_DEACTIVATE:
        if (CAIController::Singleton != nullptr)
            CAIController::Singleton->UnregisterEnemy(m_owner);
        break;
    case CGameObject::EVENT_ENABLED_CHANGED:
        if (data != nullptr && !*static_cast<const bool*>(data)) {
            // A disabled commander no longer updates, so anything it kept would stay blocked for
            // the other enemies.
            GiveUpTicket();
            FreeMeleeSlot();
            if (m_fireTrail != nullptr) {
                CDamage end;
                // The trail is ended through its own damage handling, with an amount of 0 and the
                // interrupt flag set, rather than by dropping the pointer alone.
                end.m_amount = 0.0f;
                end.m_interrupts = 1;
                m_fireTrail->ReceiveDamage(end, true);
                m_fireTrail = nullptr;
            }
        }
        break;
    default: break;
    }
}

void CAlienCommanderAIComponent::OnDied()
{
    InvalidateCarried();
    FreeMeleeSlot();
    ChangeToVisible();
    // Tested before a death state is entered, since that would change the answer. A death in the
    // hold must also free the player, whose control would otherwise stay off.
    if (!IsMeleeAction()) {
        Enter(S_DEATH);
    } else {
        ReleaseCaughtPlayer();
        Enter(S_MELEE_DEATH);
    }
    GiveUpTicket();
    FreeMeleeSlot();
    RemoveTentacle();
    // An object chosen for a throw that has not started to rise goes back to the throwables: it
    // left the controller's list when chosen. One already rising falls with its dead thrower.
    if (m_heldObject != nullptr && m_heldMotion != nullptr &&
        m_heldMotion->GetThrowPhase() == IThrownObjectMotion::PHASE_IDLE && CAIController::Singleton != nullptr)
        CAIController::Singleton->AddThrowableObject(m_heldObject);
    m_heldObject = nullptr;
    m_heldMotion = nullptr;
    if (CAIController::Singleton != nullptr)
        CAIController::Singleton->UnregisterEnemy(m_owner);
    m_owner->ShowIgnoredNodes(false);
}

void CAlienCommanderAIComponent::OnScriptEvent(const IC_Event_Script_Event& event)
{
    // Only queued here; DoEvent runs it at a later decision point. Text values are dropped, so
    // arguments are counted without them: a text followed by 12 leaves 12 as the first argument.
    SAction action;
    action.key = event.name;
    for (const SScriptEventValue& v : event.values)
        if (v.kind != SScriptEventValue::Text)
            action.arguments.push_back(v.number);
    m_actions.push_back(std::move(action));
}

void CAlienCommanderAIComponent::RaiseActionListEmpty()
{
    if (GlobalEventManager::Singleton != nullptr && m_owner != nullptr)
        GlobalEventManager::Singleton->raiseSync(EvActionListEmpty(m_owner->GetID()));
}

bool CAlienCommanderAIComponent::DoEvent()
{
    // Returns true when an action was taken, and the caller must then choose nothing itself. False
    // means no action was started: the commander is in the middle of an attack or jump, the list
    // is empty, or the goal of a run cannot be reached.
    if (IsMeleeAction() || IsThrowAttackIgnoreEnd() || IsJumpActionIgnoreEnd())
        return false;
    if (m_actions.empty()) {
        // Reported at the first decision after the last action was taken, so the event tells that
        // this action has ended and not merely begun.
        if (m_actionListDone) {
            m_actionListDone = false;
            RaiseActionListEmpty();
        }
        return false;
    }
    // A copy, because a call below may lead to another action being queued, which could leave a
    // reference into the list dangling.
    const SAction action = m_actions.front();
    const int argument = action.arguments.empty() ? 0 : action.arguments.front();
    CZonesManager* zones = CZonesManager::Singleton;
    if (action.key == "run") {
        // A missing argument or unknown waypoint drops the action, so a wrong id cannot hold up
        // the ones behind it.
        CWayPointObject* wp = !action.arguments.empty() && zones != nullptr ? zones->FindWayPoint(argument) : nullptr;
        if (wp != nullptr) {
            const vector3df goal(wp->m_position[0], wp->m_position[1], wp->m_position[2]);
            if (!RunTo(goal, wp->m_zone, 4)) {
                StopMotion();
                return false;  // kept for a later decision point
            }
            Enter(S_RUN);
        }
    } else if (action.key == "decloack") {
        ChangeToVisible();
        Enter(S_DECLOACK);
    } else if (action.key == "cloack") {
        // Cloaking plays the Decloack state too. The state is entered even when ChangeToInvisible
        // refuses, so the list goes on at its end either way.
        ChangeToInvisible();
        Enter(S_DECLOACK);
    } else if (action.key == "disable") {
        m_owner->Enable(false);
        GiveUpTicket();
        // Raised at once instead of at the next decision, since Update does nothing while the
        // owner is disabled.
        RaiseActionListEmpty();
    } else if (action.key == "jump") {
        CWayPointObject* wp = !action.arguments.empty() && zones != nullptr ? zones->FindWayPoint(argument) : nullptr;
        if (wp != nullptr) {
            // The earlier jump point is given back to the zone before the pointer is overwritten.
            // The leap itself waits until StartJump ends and OnStateEnded calls LaunchJump.
            if (CZone* zone = Zone())
                zone->ResetJumpPoint(m_jumpPoint);
            Enter(S_START_JUMP);
            m_jumpPoint = wp;
        }
    }
    m_actions.erase(m_actions.begin());
    if (m_actions.empty())
        m_actionListDone = true;
    return true;
}

void CAlienCommanderAIComponent::OnStateEnded()
{
    if (DoEvent())
        return;
    // Read before anything below enters a new state; the comparisons rely on the slot still
    // reporting the state that just ended.
    const int ended = CurrentState();
    auto was = [this, ended](int state) { return GetStateIndex(state) >= 0 && ended == GetStateIndex(state); };
    // Has to precede the choices below, as several of them start a new motion that this would
    // stop.
    StopMotion();
    FreeMeleeSlot();
    const bool melee = IsMeleeAction();
    // A visible commander that took enough damage since it last appeared breaks off and dodges:
    // with a limit of 100 and the mark at 80, a total of 181 does it and 180 does not.
    if (!melee && !IsThrowAttackIgnoreEnd() && !IsJumpActionIgnoreEnd() && !m_noEvasion &&
        m_cloakState == CLOAK_VISIBLE && DamageSinceCloakChange() > m_cloakDamage) {
        GiveUpTicket();
        DoInvisibleLateralRun();
        return;
    }
    if (was(S_HIT)) {
        // Shares where the target was with the controller when a hurt ends, before the commander
        // picks its own next move.
        if (CAIController::Singleton != nullptr && Target() != nullptr)
            CAIController::Singleton->RegisterLastPositionOfTarget(Target()->GetPosition(), m_owner, nullptr);
        CheckNext();
    } else if (was(S_REPEL) || was(S_START_FIRE_TRAIL) || was(S_THROW_END)) {
        GiveUpTicket();
        if (const CAwarenessComponent* awareness = Awareness())
            TurnTo(awareness->GetLastPerceivedPosition());
        // Attacks in a row grow less likely: a chance of 60 falls to 30 and then 15 as each roll
        // succeeds. The first failed roll brings a pause and restores the record's chance.
        if (random(100) < m_chainChance) {
            m_chainChance /= 2;
            CheckNext();
        } else {
            m_chainChance = Rec().m_attackChance;
            CheckNextPause();
        }
    } else if (was(S_SEARCH_PLAYER)) {
        CheckNext();
    } else if (was(S_SIMPLE_MELEE)) {
        vector3df back(0.0f, 0.0f, 0.0f);
        if (m_statesSet != nullptr)
            m_statesSet->GetStateAnimationMotionVector(GetStateIndex(S_MOVE_BACK), back, nullptr);
        // The distance back is the length of the MoveBack animation's own motion, so the run
        // covers the ground the animation shows. If that spot cannot be reached, the commander
        // decides anew from where it stands.
        const vector3df goal = m_owner->GetPosition() - Facing() * back.getLength();
        if (RunTo(goal, Zone(), 8))
            Enter(S_MOVE_BACK);
        else
            CheckNext();
    } else if (was(S_START_JUMP)) {
        LaunchJump();
    }
    // A new blow is about to begin, so a block made against the previous one must not count for
    // it.
    if (m_statesSet != nullptr && m_statesSet->GetNextStateOnSlot(0) == StateNames[S_ATTACK_MELEE]) {
        m_playerFoughtBack = false;
        m_blockPending = false;
    }
}
