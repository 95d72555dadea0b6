/*
 * Lets the player use an object, either through events or by tapping a button node inside its
 * model. ReInit reads the record into an interaction capsule, script functions and button nodes.
 * ProcessScreenTouch then finds the node under the finger, and ProcessPickedTouch follows the
 * press and calls Activate on a matching release. Activate finishes an ordinary object at once,
 * but for a minigame it only starts the game, whose result arrives later through onEvent. m_usable
 * and m_minigameOpen limit repeated use and are saved together with the object's state.
 */
#include "game/objects/CInteractiveComponent.h"

#include "engine/collada/ColladaNodeTypes.h"
#include "engine/core/os.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneCollisionManager.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/ObjectEvents.h"
#include "game/script/CGameTrophy.h"
#include "game/script/CLuaScriptManager.h"
#include "game/sound/AuvoSoundManager.h"

#include <cstdio>

using vantry::core::vector3df;
using vantry::scene::ISceneNode;

// One hook for all components. While it is null, or when it answers false, Activate logs that the
// minigame cannot start.
CInteractiveComponent::StartMinigame CInteractiveComponent::s_startMinigame = nullptr;

CInteractiveComponent::CInteractiveComponent(CGameObject* owner) : IComponent(owner), IEventRecv()
{
    owner->AddListener(this);
}

// Undoes the attach made in Init, so the event manager keeps no pointer to a destroyed component.
CInteractiveComponent::~CInteractiveComponent()
{
    m_owner->withdraw(EvMinigame::TYPE, this);
}

void CInteractiveComponent::Init()
{
    ReInit();
    m_owner->attach(EvMinigame::TYPE, this);
    m_statesSet = static_cast<CStatesSetComponent*>(m_owner->GetComponent(CStatesSetComponent::TYPE));
    // Stays -1 without a states component, and SetInteractState then does nothing.
    m_interactState = m_statesSet != nullptr ? m_statesSet->GetStateIdx("Interact", nullptr) : -1;
}

int CInteractiveComponent::FuncRef(const char* handler, int id) const
{
    // For id 12 and handler "OnEnter" the name is "Obj12_OnEnter". A longer name would be cut to
    // 63 characters.
    char name[64];
    std::snprintf(name, sizeof(name), "Obj%d_%s", id, handler);
    return CLuaScriptManager::Singleton->GetFuncRef(name);
}

void CInteractiveComponent::ReInit()
{
    if (!m_record)
        return;
    const CComponentInteractive& r = *m_record.Get();
    // The interaction volume: a capsule along the model's y axis through its widened box.
    ISceneNode* node = m_owner->GetSceneNode();
    if (node != nullptr) {
        vantry::core::aabbox3df box = node->getBoundingBox();
        // Widening both sides by the same margin leaves the centre where it was. A box from -20 to
        // 20 in x with a margin of 10 becomes -30 to 30, which gives a radius of 30; the depth in
        // z plays no part.
        box.MinEdge -= vector3df(r.m_margin[0], r.m_margin[1], r.m_margin[2]);
        box.MaxEdge += vector3df(r.m_margin[0], r.m_margin[1], r.m_margin[2]);
        const vector3df centre = box.getCenter();
        // Brings the node's matrix up to date before the capsule's ends are transformed with it.
        node->updateAbsolutePosition(false);
        m_interactCapsule.a = vector3df(centre.X, box.MinEdge.Y, centre.Z);
        m_interactCapsule.b = vector3df(centre.X, box.MaxEdge.Y, centre.Z);
        m_interactCapsule.radius = (box.MaxEdge.X - box.MinEdge.X) * 0.5f;
        node->getAbsoluteTransformation().transformVect(m_interactCapsule.a);
        node->getAbsoluteTransformation().transformVect(m_interactCapsule.b);
    }
    Enable(r.m_componentEnabled);
    if (CLuaScriptManager::Singleton != nullptr) {
        // The script is loaded before the lookups below, since it may define the functions they
        // ask for.
        if (!r.m_script.empty())
            CLuaScriptManager::Singleton->LoadFromBuffer(r.m_script.data(), static_cast<int>(r.m_script.size()),
                                                          "interactive", true);
        const int id = m_owner->GetID();
        m_funcOnEnter = FuncRef("OnEnter", id);
        m_funcOnExit = FuncRef("OnExit", id);
        m_funcOnMinigameWin = FuncRef("OnMinigameWin", id);
        m_funcOnMinigameLose = FuncRef("OnMinigameLose", id);
    }
    if (!r.m_buttonNodeName.empty() && node != nullptr) {
        m_buttonNode = node->getSceneNodeFromName(r.m_buttonNodeName.c_str());
        // A state the record leaves unnamed has no node.
        m_pressedNode = GetRecordNode(node, r.m_pressedNodeName);
        m_usedNode = GetRecordNode(node, r.m_usedNodeName);
        // The buttons stay hidden until ShowInteractInterface brings one up.
        for (ISceneNode* n : {m_buttonNode, m_pressedNode, m_usedNode}) {
            if (n != nullptr)
                n->setVisible(false);
        }
    }
    m_usable = true;
    m_minigameOpen = true;
}

// Sets references to -1 and nodes to null, the values the other methods test before using them.
void CInteractiveComponent::ResetComponent()
{
    m_funcOnEnter = -1;
    m_funcOnExit = -1;
    m_touchId = -1;
    m_interactState = -1;
    m_buttonNode = m_pressedNode = m_usedNode = nullptr;
}

void CInteractiveComponent::OnEvent(int type, const void* /*data*/)
{
    if (type == 25)
        Activate();
    else if (type == 26)
        Deactivate();
}

void CInteractiveComponent::SetInteractState()
{
    if (m_statesSet != nullptr && m_interactState >= 0)
        m_statesSet->SetStateOnSlot(0, m_interactState, 2, false);
}

// Counts only objects of the power-up template. withTotal changes the log line and not the count.
void CInteractiveComponent::CountPowerUp(bool withTotal)
{
    if (m_owner->GetTemplateID() != POWER_UP_TEMPLATE || CGameTrophy::Singleton == nullptr)
        return;
    CGameTrophy& trophy = *CGameTrophy::Singleton;
    trophy.OnPowerUpTaken(m_owner->GetTemplateID());
    if (withTotal)
        vantry::os::Printer::logf("ConsumePowerUp:  m_nPowerUpTaken = %d, m_nPowerUpTotal = %d", trophy.m_nPowerUpTaken,
                                  trophy.m_nPowerUpTotal);
    else
        vantry::os::Printer::logf("ConsumePowerUp:  m_nPowerUpTaken = %d", trophy.m_nPowerUpTaken);
}

void CInteractiveComponent::Activate()
{
    if (!m_record)
        return;
    const CComponentInteractive& r = *m_record.Get();
    // A dead player stops everything here, including the sound and the script. The change of state
    // and the power-up count are left to onEvent, because they depend on winning.
    if (r.m_minigame) {
        CLevel* level = CLevel::GetLevel();
        if (level != nullptr && level->GetPlayer() != nullptr && level->GetPlayer()->IsDead())
            return;
        if (AuvoSoundManager::Singleton != nullptr)
            AuvoSoundManager::Singleton->PauseAllSFX();
        if (s_startMinigame == nullptr || !s_startMinigame(m_owner->GetID(), r.m_minigameMap.c_str()))
            vantry::os::Printer::logf(vantry::ELL_WARNING, "Object %d: the minigame cannot start", m_owner->GetID());
    }
    if (!r.m_sound.empty() && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->Play(r.m_sound.c_str(), false, 0, 0, false);
    if (!r.m_minigame) {
        SetInteractState();
        CountPowerUp(false);
    }
    if (m_funcOnEnter >= 0 && m_usable && CLuaScriptManager::Singleton != nullptr)
        CLuaScriptManager::Singleton->StartFunction(m_funcOnEnter, 0, nullptr, -1);
    // Cleared only after the script was started, so a single-use object runs its OnEnter function
    // exactly once. For a minigame, m_minigameOpen does this job instead.
    if (!r.m_reusable && !r.m_minigame)
        m_usable = false;
}

// Does not ask for m_usable, so the exit function also runs for an object that is already used up.
void CInteractiveComponent::Deactivate()
{
    if (m_funcOnExit >= 0 && CLuaScriptManager::Singleton != nullptr)
        CLuaScriptManager::Singleton->StartFunction(m_funcOnExit, 0, nullptr, -1);
}

void CInteractiveComponent::ShowInteractInterface(bool show)
{
    if (!m_record)
        return;
    // Hiding is always allowed. Showing needs an OnEnter function on a usable object, or else a
    // minigame that has a win function and is not yet won.
    if (show && (m_funcOnEnter < 0 || !m_usable)) {
        const bool minigameLeft = m_record->m_minigame && m_funcOnMinigameWin >= 0 && m_minigameOpen;
        if (!minigameLeft)
            return;
    }
    // A model without its own button node uses the level's common button.
    if (m_buttonNode == nullptr) {
        if (CLevel* level = CLevel::GetLevel())
            level->ShowInteractButton(show);
        return;
    }
    // Once the used node is visible, the button neither returns nor changes.
    if (m_usedNode != nullptr && m_usedNode->isVisible())
        return;
    m_buttonNode->setVisible(show);
    if (!show && m_pressedNode != nullptr)
        m_pressedNode->setVisible(false);
    m_touchId = -1;
}

// Climbs from the hit node towards the root. The target is compared before the type is tested,
// because the target may itself be a model node. A null hit gives false.
bool CInteractiveComponent::PickedBelow(ISceneNode* hit, ISceneNode* target)
{
    for (ISceneNode* n = hit; n != nullptr; n = n->getParent()) {
        if (n == target)
            return true;
        if (n->getType() == vantry::collada::ESNT_DAE_NODE)
            return false;  // the first model node above the hit is another one
    }
    return false;
}

void CInteractiveComponent::ProcessScreenTouch(int x, int y, bool pressed, int touchId)
{
    if (m_buttonNode == nullptr || (m_usedNode != nullptr && m_usedNode->isVisible()))
        return;
    CLevel* level = CLevel::GetLevel();
    vantry::scene::CSceneManager* scene = level != nullptr ? level->GetSceneManager() : nullptr;
    if (scene == nullptr || scene->getSceneCollisionManager() == nullptr)
        return;
    const float scale = GetDeviceScaleFactor();
    const vantry::core::position2d<vantry::s32> pixel(static_cast<vantry::s32>(x * scale),
                                                      static_cast<vantry::s32>(y * scale));
    vantry::core::line3df ray = scene->getSceneCollisionManager()->getRayFromScreenCoordinates(pixel, nullptr);
    // Moves the start 10 units along the ray, so boxes that end before that point are not picked.
    ray.start += ray.getVector().normalize() * 10.0f;
    // Each phase looks below the node visible at that time: the button while pressing, its pressed
    // form on release.
    ISceneNode* root = pressed ? m_buttonNode : m_pressedNode;
    ISceneNode* hit = root != nullptr ? scene->getSceneCollisionManager()->getSceneNodeFromRayBB(ray, 0, true, root) : nullptr;
    // A null hit is passed on as well, because a release beside the button still has to end the
    // touch.
    ProcessPickedTouch(hit, pressed, touchId);
}

void CInteractiveComponent::ProcessPickedTouch(ISceneNode* hit, bool pressed, int touchId)
{
    if (m_buttonNode == nullptr || (m_usedNode != nullptr && m_usedNode->isVisible()))
        return;
    if (pressed) {
        // An id of -1 means that no finger holds the button. While one does, other fingers cannot
        // press it.
        if (m_touchId != -1 || !PickedBelow(hit, m_buttonNode))
            return;
        m_buttonNode->setVisible(false);
        if (m_pressedNode != nullptr)
            m_pressedNode->setVisible(true);
        m_touchId = touchId;
        return;
    }
    // Ignores the release of any finger other than the one that pressed.
    if (touchId != m_touchId || m_touchId == -1)
        return;
    m_touchId = -1;
    if (m_pressedNode != nullptr)
        m_pressedNode->setVisible(false);
    // Letting go on the pressed node activates the object; sliding off first only brings the
    // button back.
    if (m_pressedNode != nullptr && PickedBelow(hit, m_pressedNode)) {
        if (m_record && (m_record->m_reusable || m_record->m_minigame))
            m_buttonNode->setVisible(true);
        else if (m_usedNode != nullptr)
            m_usedNode->setVisible(true);
        Activate();
    } else {
        m_buttonNode->setVisible(true);
    }
}

void CInteractiveComponent::onEvent(const IEvent* event, const EventManager* /*from*/)
{
    if (event == nullptr || event->m_type != EvMinigame::TYPE)
        return;
    const auto* result = static_cast<const EvMinigame*>(event);
    // The result names its object, and a component reacts only to its own.
    if (result->m_objectId != m_owner->GetID())
        return;
    CLuaScriptManager* scripts = CLuaScriptManager::Singleton;
    // A loss leaves m_minigameOpen set, so the game can be tried again.
    if (!result->m_win) {
        if (m_funcOnMinigameLose >= 0 && scripts != nullptr)
            scripts->StartFunction(m_funcOnMinigameLose, 0, nullptr, -1);
        return;
    }
    SetInteractState();
    CountPowerUp(true);
    if (m_funcOnMinigameWin >= 0 && m_minigameOpen) {
        if (scripts != nullptr)
            scripts->StartFunction(m_funcOnMinigameWin, 0, nullptr, -1);
        // Closes the minigame, so a later win does not start the function again and
        // ShowInteractInterface no longer offers it on this ground.
        m_minigameOpen = false;
        if (m_buttonNode != nullptr)
            m_buttonNode->setVisible(false);
        if (m_usedNode != nullptr)
            m_usedNode->setVisible(true);
    }
}

void CInteractiveComponent::SaveSave(CMemoryStream* stream)
{
    // Writes -1 without a states component, so the layout stays the same: one int and two chars,
    // in the order SaveLoad reads them.
    stream->WriteInt(m_statesSet != nullptr ? m_statesSet->GetCurrentStateIdxOnSlot(0) : -1);
    stream->WriteChar(m_usable ? 1 : 0);
    stream->WriteChar(m_minigameOpen ? 1 : 0);
}

void CInteractiveComponent::SaveLoad(CMemoryStream* stream)
{
    const int state = stream->ReadInt();
    m_usable = stream->ReadChar() != 0;
    m_minigameOpen = stream->ReadChar() != 0;
    // The stream is checked after all three reads, so a state index from a broken save is not
    // applied.
    if (m_statesSet != nullptr && !stream->HasError())
        m_statesSet->SetStateOnSlot(0, state, 2, false);
}
