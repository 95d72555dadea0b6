/*
 * Runs a game object as a list of components: lifecycle calls, updates, saves and events enter
 * through the object and are passed on to them. The object owns its components, keeps pointers to
 * some types and sends OnEvent to a separate listener set of one per type. It also relays bus
 * events: m_attachedTypes lists what its own receivers want, and SetZone moves those subscriptions
 * and the object's membership between zones. Zone, enabled, active and visible states depend on
 * one another, so the order of steps in Init, Enable and SetZone matters. The player stays on the
 * global bus.
 */
#include "game/objects/CGameObject.h"

#include "engine/scene/ISceneNode.h"
#include "game/ai/CAIController.h"
#include "game/ai/CCoverPoint.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/ComponentRecords.h"
#include "game/objects/ObjectMaterialSets.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iterator>

// The default handler unpacks script events only. A component that overrides OnEvent, as
// CDamageEmitterComponent does, gets no OnScriptEvent call unless it makes one itself.
void IComponent::OnEvent(int type, const void* data)
{
    if (type == CGameObject::EVENT_SCRIPT && data != nullptr)
        OnScriptEvent(*static_cast<const IC_Event_Script_Event*>(data));
}

CGameObject::CGameObject(int instanceId, int templateId)
    : m_id(instanceId), m_templateId(templateId), m_materialSets(new SObjectMaterialSets())
{
    ResetObject();
}

CGameObject::~CGameObject()
{
    // Each component leaves the list, its typed reference and the listeners before it is
    // deleted, in the order they were added: a component's destructor that looks up another
    // (by type, through the list) finds it while it lives and never one already deleted.
    while (!m_components.empty()) {
        IComponent* c = m_components.front();
        m_components.erase(m_components.begin());
        RemoveComponent(c);
        delete c;
    }
    // The loop removed the listeners that were in the component list; this clears whatever else
    // was registered, which the object does not own.
    std::fill(std::begin(m_listeners), std::end(m_listeners), nullptr);
    m_listenerTypes.reset();
    m_listenerCount = 0;
    // A record is deleted only when the object was told that it owns it.
    if (m_ownsBaseRecord)
        delete m_baseRecord;
    m_baseRecord = nullptr;
    if (m_ownsMeshRecord)
        delete m_meshRecord;
    m_meshRecord = nullptr;
    m_covers.clear();
    ClearMaterialsFromNodes();
    if (m_sceneNode != nullptr) {
        CLevel* level = CLevel::GetLevel();
        if (m_meshPoolIndex >= 0 && level != nullptr)
            level->FreePooledMesh(m_meshPoolIndex, m_sceneNode);
        else
            m_sceneNode->remove();
        m_sceneNode->drop();
        m_sceneNode = nullptr;
    }
    // Leave the zones and the bus the object subscribed on: the bus skips a receiver whose
    // detachment is pending and drops an attachment of it still queued (made in this frame),
    // so nothing reaches the freed object. A zone it still waits to join or leave drops it at
    // once rather than at its next queue application.
    const std::vector<CZone*> queuedIn = m_queuedInZones;  // ForgetObject edits the list
    for (CZone* zone : queuedIn)
        zone->ForgetObject(this);
    // SetZone does not add the player to a zone's objects, so there is no membership to end.
    if (!m_isPlayer && m_zone != nullptr)
        m_zone->ForgetObject(this);
    if (EventManager* manager = SubscriptionManager()) {
        for (unsigned int type : m_attachedTypes)
            manager->withdraw(type, this);
    }
}

// --- Components -------------------------------------------------------------------------------

IComponent* CGameObject::AddComponent(IComponent* component)
{
    if (component == nullptr)
        return nullptr;
    m_components.push_back(component);
    // These ids get a direct pointer. With two components of one such type the pointer names the
    // later one, while GetComponent returns the earlier.
    switch (component->GetType()) {
    case 8: m_animation = component; break;
    case 11: m_actorsCollision = component; break;
    case 13: m_health = component; break;
    case 14: m_targetable = component; break;
    case 15: m_breakable = component; break;
    case 16: m_motion = component; break;
    case 18: m_awareness = component; break;
    case 56: m_interactive = component; break;
    // Not cleared again by RemoveComponent. The flag keeps the object on the global bus and out of
    // zone membership.
    case 32: m_isPlayer = true; break;
    default: break;
    }
    return component;
}

IComponent* CGameObject::AddComponent(std::unique_ptr<IComponent> component)
{
    return AddComponent(component.release());
}

// Only undoes the references: the component is neither erased from m_components nor deleted. The
// destructor erases it before this call and deletes it after.
void CGameObject::RemoveComponent(IComponent* component)
{
    if (component == nullptr)
        return;
    IComponent** slot = nullptr;
    switch (component->GetType()) {
    case 8: slot = &m_animation; break;
    case 11: slot = &m_actorsCollision; break;
    case 13: slot = &m_health; break;
    case 14: slot = &m_targetable; break;
    case 15: slot = &m_breakable; break;
    case 16: slot = &m_motion; break;
    case 18: slot = &m_awareness; break;
    case 56: slot = &m_interactive; break;
    default: break;
    }
    // A pointer that names another component of the same type is left alone.
    if (slot != nullptr && *slot == component)
        *slot = nullptr;
    RemoveListener(component);
}

bool CGameObject::GiveUp()
{
    auto* drone = dynamic_cast<CDroneAIComponent*>(GetComponent(CDroneAIComponent::TYPE));
    if (drone == nullptr)
        return false;
    drone->GiveUp();
    return true;
}

IComponent* CGameObject::GetComponent(int type) const
{
    for (IComponent* c : m_components) {
        if (c->GetType() == type)
            return c;
    }
    return nullptr;
}

void CGameObject::AddListener(IComponent* component)
{
    // Null, a full set, a type out of range and a type already present are dropped silently, so
    // the first listener of a type wins.
    if (component == nullptr || m_listenerCount >= MAX_LISTENERS)
        return;
    const int type = component->GetType();
    if (type < 0 || type >= static_cast<int>(m_listenerTypes.size()) || m_listenerTypes.test(static_cast<std::size_t>(type)))
        return;
    m_listeners[m_listenerCount++] = component;
    m_listenerTypes.set(static_cast<std::size_t>(type));
}

void CGameObject::RemoveListener(IComponent* component)
{
    if (component == nullptr)
        return;
    const int type = component->GetType();
    if (type < 0 || type >= static_cast<int>(m_listenerTypes.size()) || !m_listenerTypes.test(static_cast<std::size_t>(type)))
        return;
    for (int i = 0; i < m_listenerCount; ++i) {
        if (m_listeners[i] == component) {
            // The last listener fills the gap, which changes the order: removing A from A, B, C
            // leaves C, B.
            m_listeners[i] = m_listeners[m_listenerCount - 1];
            m_listeners[--m_listenerCount] = nullptr;
            m_listenerTypes.reset(static_cast<std::size_t>(type));
            return;
        }
    }
}

// The object reacts first and the listeners after it, so on activation they run after the
// components' OnObjActivate.
void CGameObject::OnEvent(int type, const void* data)
{
    switch (type) {
    case EVENT_ACTIVATE:
        if (m_visible)
            OnObjActivate();
        break;
    case EVENT_DEACTIVATE:
        OnObjDeactivate();
        break;
    case EVENT_ENABLED_CHANGED:
        // data points to the new enabled state; null counts as disabled. Enabling activates the
        // object only outside a zone or in a zone with an active count of at least 1.
        if (data != nullptr && *static_cast<const bool*>(data)) {
            if (m_zone == nullptr || m_zone->m_activeCount >= 1)
                OnObjActivate();
        } else {
            OnObjDeactivate();
        }
        break;
    default:
        break;
    }
    // The count is read again after each call: a listener may remove itself or another.
    for (int i = 0; i < m_listenerCount; ++i) {
        if (m_listeners[i] != nullptr && m_listeners[i]->IsEnabled())
            m_listeners[i]->OnEvent(type, data);
    }
}

// --- Bus relay --------------------------------------------------------------------------------

EventManager* CGameObject::SubscriptionManager() const
{
    // The result can be null when the global manager does not exist, so callers check it.
    if (m_zone != nullptr && !m_isPlayer)
        return m_zone;
    return GlobalEventManager::Singleton;
}

void CGameObject::OnReceiverAttached(unsigned int type, bool first)
{
    if (!first)
        return;
    // Kept even when there is no bus to attach to, so that SetZone can attach the type later; a
    // duplicate would attach it twice.
    if (std::find(m_attachedTypes.begin(), m_attachedTypes.end(), type) == m_attachedTypes.end())
        m_attachedTypes.push_back(type);
    if (EventManager* manager = SubscriptionManager())
        manager->attach(type, this);
}

void CGameObject::OnReceiverDetached(unsigned int type, bool last)
{
    if (!last)
        return;
    m_attachedTypes.erase(std::remove(m_attachedTypes.begin(), m_attachedTypes.end(), type),
                          m_attachedTypes.end());
    if (EventManager* manager = SubscriptionManager())
        manager->detach(type, this);
}

void CGameObject::onEvent(const IEvent* event, const EventManager* /*from*/)
{
    // The event is raised again on the object itself for its own receivers. A disabled object
    // drops it, so it is not made up for on enabling.
    if (m_enabled && event != nullptr)
        raiseAsync(*event);
}

void CGameObject::AttachAllEventsFromZone(CZone* zone)
{
    if (zone == nullptr || m_isPlayer)
        return;
    for (unsigned int type : m_attachedTypes)
        zone->attach(type, this);
}

void CGameObject::DetachAllEventsFromZone(CZone* zone)
{
    if (zone == nullptr || m_isPlayer)
        return;
    for (unsigned int type : m_attachedTypes)
        zone->detach(type, this);
}

void CGameObject::DetachEventsFromGlobalEventManager()
{
    if (m_isPlayer || GlobalEventManager::Singleton == nullptr)
        return;
    // The types stay in m_attachedTypes, which lets a zone attach them again.
    for (unsigned int type : m_attachedTypes)
        GlobalEventManager::Singleton->detach(type, this);
}

void CGameObject::DetachPlayerEventsFromGlobalEventManager()
{
    if (!m_isPlayer || GlobalEventManager::Singleton == nullptr)
        return;
    for (unsigned int type : m_attachedTypes)
        GlobalEventManager::Singleton->detach(type, this);
}

// --- Zones ------------------------------------------------------------------------------------

void CGameObject::SetZone(CZone* zone)
{
    if (zone == m_zone)
        return;
    // The hold moves with the object, the player included: a zone left behind loses one count and
    // the new one gains it.
    if (m_keepZoneActive) {
        if (m_zone != nullptr)
            m_zone->UnregisterActive();
        if (zone != nullptr)
            zone->RegisterActive();
    }
    if (m_isPlayer) {
        m_zone = zone;
        return;
    }
    // Membership and subscriptions in the old place end before m_zone changes; an object without a
    // zone had its subscriptions on the global manager.
    if (m_zone != nullptr) {
        m_zone->RemoveObject(this);
        DetachAllEventsFromZone(m_zone);
    } else {
        DetachEventsFromGlobalEventManager();
    }
    m_zone = zone;
    if (zone == nullptr)
        return;
    zone->AddObject(this);
    // The node of an object with a parent object is left where it hangs.
    if (m_sceneNode != nullptr && m_parentObject == nullptr && zone->m_sceneNode != nullptr)
        zone->m_sceneNode->addChild(m_sceneNode);
    AttachAllEventsFromZone(zone);
}

void CGameObject::ChangeZone(CZone* zone)
{
    if (zone == m_zone)
        return;
    CZone* const zones[2] = {m_zone, zone};
    // Sent before the change, so listeners see the old zone and the new one; the array lives only
    // during the call.
    OnEvent(EVENT_ZONE_CHANGED, zones);
    SetZone(zone);
    if (m_isPlayer) {
        if (auto* player = static_cast<PlayerComponent*>(GetComponent(PlayerComponent::TYPE)))
            player->SaveGame(nullptr);
    }
}

void CGameObject::KeepCrtZoneActive(bool keep)
{
    // Repeated calls change nothing, which keeps one hold per object in the zone's count. Without
    // a zone only the flag is set, and SetZone registers the hold later.
    if (keep == m_keepZoneActive)
        return;
    if (m_zone != nullptr) {
        if (keep)
            m_zone->RegisterActive();
        else
            m_zone->UnregisterActive();
    }
    m_keepZoneActive = keep;
}

// --- Lifecycle --------------------------------------------------------------------------------

void CGameObject::Init(CZone* zone)
{
    // Such an object is only switched off: it gets no zone, record or component Init here.
    if (m_neverEnable) {
        Enable(false);
        return;
    }
    // The first zone becomes the home that ResetObject returns to; pooled objects have none set
    // here.
    if (m_homeZone == nullptr && m_pool == nullptr)
        m_homeZone = zone;
    // An object initialised again (a pooled object taken anew, a spawner re-using it) lets go
    // of the zone it kept awake: its components start without holding it, and the zone's
    // count must not keep a hold that nobody will release.
    KeepCrtZoneActive(false);
    if (m_baseRecord != nullptr) {
        // Applying the stored record again puts id, transform and visibility back to the record's
        // values; Enable then follows its visible flag.
        InitComponentBase(m_baseRecord, m_ownsBaseRecord);
        Enable(m_visible);
    }
    SetZone(zone);
    for (std::size_t i = 0; i < m_components.size(); ++i)
        m_components[i]->Init();
    m_oldPosition = m_position;
    if (m_sceneNode != nullptr) {
        m_sceneNode->onAnimate(0);
        InitEnvironmentTexture();
    }
}

void CGameObject::InitComponentBase(CComponentBase* record, bool owned)
{
    if (record == nullptr)
        return;
    // The same record may be passed in again, as Init does, and must then not be freed.
    if (m_baseRecord != record && m_ownsBaseRecord)
        delete m_baseRecord;
    m_baseRecord = record;
    m_ownsBaseRecord = owned;
    m_id = record->m_id;
    m_scale = vantry::core::vector3df(record->m_scale[0], record->m_scale[1], record->m_scale[2]);
    m_visible = record->m_visible;
    SetPosition(vantry::core::vector3df(record->m_position[0], record->m_position[1], record->m_position[2]));
    SetRotation(vantry::core::vector3df(record->m_rotation[0], record->m_rotation[1], record->m_rotation[2]));
    SetScale(m_scale);
    SetVisible(m_visible);
    SwitchMaterials(0, false);
}

void CGameObject::ReInit(CZone* /*zone*/)
{
    for (std::size_t i = 0; i < m_components.size(); ++i)
        m_components[i]->ReInit();
    ResetOldPosition();
}

void CGameObject::Enable(bool enable)
{
    // m_neverEnable refuses enabling but still lets the object be switched off.
    if (enable == m_enabled || (enable && m_neverEnable))
        return;
    // Visibility comes first because OnEvent answers EVENT_ACTIVATE only for a visible object.
    SetVisible(enable);
    m_enabled = enable;
    // In an awake zone listeners get two events, this one and EVENT_ENABLED_CHANGED; m_active
    // keeps the object itself from activating or deactivating twice.
    if (m_zone != nullptr && m_zone->m_activeCount > 0)
        OnEvent(enable ? EVENT_ACTIVATE : EVENT_DEACTIVATE, nullptr);
    const bool state = m_enabled;
    OnEvent(EVENT_ENABLED_CHANGED, &state);
    EnableCovers(m_enabled);
}

void CGameObject::OnObjActivate()
{
    if (m_active)
        return;
    m_active = true;
    CLevel* level = CLevel::GetLevel();
    // An object with a pooled mesh fetches its node on activation and gives it back in
    // OnObjDeactivate, so an inactive one does not tie up a mesh.
    if (m_meshPoolIndex >= 0 && m_sceneNode == nullptr && level != nullptr) {
        vantry::scene::ISceneNode* node = level->GetPooledMesh(m_meshPoolIndex);
        if (node != nullptr) {
            const CComponentMesh* mesh = m_meshRecord;
            InitSceneNode(node, mesh != nullptr && mesh->m_scrollTexture, mesh != nullptr && mesh->m_fadeIn,
                          mesh != nullptr && mesh->m_fadeOut, mesh != nullptr && mesh->m_renderToTexture);
            // The object's own reference, dropped in OnObjDeactivate or the destructor.
            node->grab();
            vantry::scene::ISceneNode* parent = m_zone != nullptr ? m_zone->m_sceneNode : nullptr;
            if (parent == nullptr)
                parent = SceneRoot();
            if (parent != nullptr)
                parent->addChild(node);
            node->setVisible(m_visible);
        }
    }
    for (std::size_t i = 0; i < m_components.size(); ++i)
        m_components[i]->OnObjActivate();
}

void CGameObject::OnObjDeactivate()
{
    if (!m_active)
        return;
    m_active = false;
    // Components hear first, while the scene node is still there.
    for (std::size_t i = 0; i < m_components.size(); ++i)
        m_components[i]->OnObjDeactivate();
    if (m_meshPoolIndex >= 0) {
        // The materials come off before the node returns to the pool, where another object may
        // take it.
        ClearMaterialsFromNodes();
        if (m_sceneNode != nullptr) {
            if (CLevel* level = CLevel::GetLevel())
                level->FreePooledMesh(m_meshPoolIndex, m_sceneNode);
            m_sceneNode->drop();
            m_sceneNode = nullptr;
        }
    }
}

void CGameObject::ResetObject()
{
    m_axisX = vantry::core::vector3df(1.0f, 0.0f, 0.0f);
    m_axisY = vantry::core::vector3df(0.0f, 1.0f, 0.0f);
    m_axisZ = vantry::core::vector3df(0.0f, 0.0f, 1.0f);
    // Cleared without OnObjDeactivate, so the next activation reaches the components again.
    m_active = false;
    for (std::size_t i = 0; i < m_components.size(); ++i)
        m_components[i]->ResetComponent();
    SetVisible(m_visible);
    m_oldPosition = m_position;
    m_time = 0;
    if (m_sceneNode != nullptr && m_parentObject != nullptr) {
        if (vantry::scene::ISceneNode* root = SceneRoot())
            root->addChild(m_sceneNode);
    }
    // The hold on the zone ends with the reset, and the zone's count loses it: a pooled object
    // given back, or an object reset for a respawn, no longer keeps its zone awake.
    KeepCrtZoneActive(false);
    // Cleared before SetZone, which places the node below the zone's only when there is no parent
    // object.
    m_parentObject = nullptr;
    m_usedObject = nullptr;
    SetZone(m_homeZone);
    CLevel* level = CLevel::GetLevel();
    if (level != nullptr && level->GetAIController() != nullptr &&
        level->GetAIController()->IsEnemyRegistered(this))
        level->GetAIController()->UnregisterEnemy(this);
    for (IComponent* c : m_components) {
        if (std::find(m_paralyzedTypes.begin(), m_paralyzedTypes.end(), c->GetType()) != m_paralyzedTypes.end())
            c->Enable(true);
    }
}

void CGameObject::Update(int dt)
{
    if (!m_enabled)
        return;
    // An object with a parent takes its position and rotation from its node, before events and
    // components use them in this update.
    if (m_parentObject != nullptr && m_sceneNode != nullptr) {
        SetPositionInternal(m_sceneNode->getAbsolutePosition());
        SetRotationInternal(m_sceneNode->getAbsoluteTransformation().getRotationDegrees());
    }
    UpdateEvents(dt);
    m_time += dt;
    // The end is read again after every call: components may append components.
    CLevel* level = CLevel::GetLevel();
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        if (m_components[i]->IsEnabled()) {
            if (level != nullptr)
                level->NoteComponentUpdated(m_components[i]->GetType());
            m_components[i]->Update(dt);
        }
    }
    UpdateAnimatedMaterials();
}

void CGameObject::Draw()
{
    if (!m_enabled)
        return;
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        if (m_components[i]->IsEnabled())
            m_components[i]->RenderDebug();
    }
}

void CGameObject::ParalyzeComponents(bool release)
{
    if (!release) {
        // A repeated paralysis keeps the types the earlier one disabled, so that the release
        // enables them all again.
        if (GlobalEventManager::Singleton != nullptr)
            GlobalEventManager::Singleton->raiseSync(EvParalyze(m_id));
        for (IComponent* c : m_components) {
            // A component that was already disabled is not added to the list, so that the release
            // does not enable it.
            if (!c->IsEnabled() || !c->CanBeParalyzed())
                continue;
            c->Enable(false);
            if (std::find(m_paralyzedTypes.begin(), m_paralyzedTypes.end(), c->GetType()) == m_paralyzedTypes.end())
                m_paralyzedTypes.push_back(c->GetType());
        }
        return;
    }
    if (GlobalEventManager::Singleton != nullptr)
        GlobalEventManager::Singleton->raiseSync(EvUnParalyze(m_id));
    for (IComponent* c : m_components) {
        if (!c->IsEnabled() &&
            std::find(m_paralyzedTypes.begin(), m_paralyzedTypes.end(), c->GetType()) != m_paralyzedTypes.end())
            c->Enable(true);
    }
    m_paralyzedTypes.clear();
}

bool CGameObject::SaveSave(CMemoryStream* stream)
{
    if (stream == nullptr)
        return false;
    // The layout is an enabled flag, a position for SAVED_POSITION_ID alone, a count, then a type
    // and a block for each component. SaveLoad must read it in the same order.
    stream->WriteChar(m_enabled ? 1 : 0);
    if (m_id == SAVED_POSITION_ID)
        stream->Write(m_position);
    stream->WriteShort(static_cast<short>(m_components.size()));
    for (IComponent* c : m_components) {
        stream->WriteInt(c->GetType());
        stream->WriteBlockStart();
        c->SaveSave(stream);
        stream->WriteBlockEnd();
    }
    return !stream->HasError();
}

bool CGameObject::SaveLoad(CMemoryStream* stream)
{
    if (stream == nullptr)
        return false;
    const bool enabled = stream->ReadChar() != 0;
    if (m_id == SAVED_POSITION_ID) {
        vantry::core::vector3df position(0.0f, 0.0f, 0.0f);
        stream->Read(position);
        if (!stream->HasError()) {
            SetPosition(position);
            m_oldPosition = position;
        }
    }
    const int count = stream->ReadShort();
    // The index where the next entry is expected, which keeps components of one type apart. With
    // types 13, 8, 8, the entries match indexes 0, 1 and 2; a search from the end alone would give
    // index 2 to both entries of type 8.
    std::size_t next = 0;
    for (int i = 0; i < count && !stream->HasError(); ++i) {
        const int type = stream->ReadInt();
        IComponent* found = nullptr;
        std::size_t foundAt = 0;
        if (next < m_components.size() && m_components[next]->GetType() == type) {
            found = m_components[next];
            foundAt = next;
        } else {
            // Used when the lists differ. For components 9, 13, 8 and a first entry of type 13,
            // index 0 does not match, the search stops at 1 and next becomes 2.
            for (std::size_t j = m_components.size(); j-- > 0;) {
                if (m_components[j]->GetType() == type) {
                    found = m_components[j];
                    foundAt = j;
                    break;
                }
            }
        }
        if (found == nullptr) {
            stream->SkipBlock();
            continue;
        }
        // The length and the start are taken before the component reads, so that the stream can be
        // put at the block's end afterwards.
        const unsigned int length = stream->ReadBlockStart();
        const unsigned int start = stream->m_position;
        found->SaveLoad(stream);
        // The next entry starts after the block whatever the component read.
        stream->m_position = start;
        stream->ReadData(static_cast<int>(length));
        stream->ReadBlockEnd();
        next = foundAt + 1;
    }
    if (stream->HasError())
        return false;
    // Asked after the components have loaded, so it can reflect what they read. A dead object is
    // not enabled by a save, only disabled.
    if (!IsDead())
        Enable(enabled);
    else if (!enabled)
        Enable(false);
    return true;
}

void CGameObject::SetVisible(bool visible)
{
    // A batched object has no node of its own: its segments of the zone's batches show it.
    if (m_batched) {
        if (m_zone != nullptr)
            m_zone->SetBatchVisibility(m_batchSegments, visible);
    } else if (m_sceneNode != nullptr) {
        m_sceneNode->setVisible(visible);
    }
    // Remembered without a node too: OnObjActivate applies it to a mesh fetched later.
    m_visible = visible;
}

void CGameObject::Validate()
{
    m_inUse = true;
    SetVisible(true);
}

void CGameObject::Invalidate()
{
    m_inUse = false;
    // The order matters: ResetObject applies the old visibility and the home zone, if one is set,
    // and the next two calls undo both.
    ResetObject();
    SetZone(nullptr);
    SetVisible(false);
}

void CGameObject::ReqInvalidate()
{
    // Nothing happens without a pool or once m_inUse is cleared, so a component may ask on each
    // update.
    if (m_pool != nullptr && m_inUse)
        m_pool->FreeElement(this);
}

// A heading in degrees about the vertical axis (0 faces +y) in object space, turned by the
// object's whole rotation: a cover on an object lying on its side or upside down faces where
// its object's turned front does, not only by the object's turn about the vertical axis.
static float WorldHeading(const vantry::core::CMatrix4<float>& rotation, float heading)
{
    // A heading of 90 gives the direction (-1, 0, 0), and without a rotation the last line turns
    // it back to 90.
    const float a = heading * vantry::core::DEGTORAD;
    vantry::core::vector3df facing(-std::sin(a), std::cos(a), 0.0f);
    rotation.rotateVect(facing);
    // The result lies between -180 and 180, so a heading of 270 on an unrotated object comes back
    // as -90.
    return std::atan2(-facing.X, facing.Y) * vantry::core::RADTODEG;
}

void CGameObject::InitComponentCover(const CComponentBuiltinCover* record)
{
    m_covers.clear();
    if (record == nullptr)
        return;
    vantry::core::CMatrix4<float> rotation;
    rotation.setRotationDegrees(m_rotation);
    for (const CContainerCoverPoint& point : record->m_coverPoints) {
        // Scale, then rotation, then the object's position: with scale 2, no rotation and the
        // object at (10, 0, 0), the point (1, 0, 0) lands at (12, 0, 0). The covers are computed
        // from the transform of this moment.
        vantry::core::vector3df p(point.m_position[0] * m_scale.X, point.m_position[1] * m_scale.Y,
                                  point.m_position[2] * m_scale.Z);
        rotation.rotateVect(p);
        SCover cover;
        cover.position = p + m_position;
        cover.heading = WorldHeading(rotation, point.m_heading);
        cover.enabled = true;
        cover.low = point.m_flagA;
        cover.vault = point.m_flagB;
        m_covers.push_back(cover);
    }
}

void CGameObject::EnableCovers(bool enable)
{
    for (SCover& cover : m_covers)
        cover.enabled = enable;
    if (m_covers.empty())
        return;
    // The zone that initialised the object made cover points of its own from these covers, and
    // those are what the soldiers choose among: they follow the object's enabled state, so that
    // nobody takes cover behind an object that was switched off (and an object switched on
    // offers its cover again). Covers stay with the zone they were made in: the object's home
    // zone, or the zone it is in.
    for (CZone* zone : {m_zone, m_homeZone}) {
        if (zone == nullptr)
            continue;
        for (CCoverPoint* point : zone->GetCoverObjects()) {
            if (point->m_owner == this)
                point->m_enabled = enable;
        }
    }
}

// The typed references hold whatever component answered the type id; only the real classes
// have the queries.
static CHealthComponent* HealthOf(IComponent* c)
{
    // Null stays null through the cast, so callers need one check for both a missing component and
    // another class.
    return dynamic_cast<CHealthComponent*>(c);
}

static CTargetableComponent* TargetableOf(IComponent* c)
{
    return dynamic_cast<CTargetableComponent*>(c);
}

bool CGameObject::IsDead() const
{
    const CHealthComponent* health = HealthOf(m_health);
    // Without a real health component the object's own m_dead flag decides.
    return health != nullptr ? health->IsDead() : m_dead;
}

float CGameObject::GetMaxHealth() const
{
    const CHealthComponent* health = HealthOf(m_health);
    return health != nullptr ? health->GetMaxHealth() : 0.0f;
}

float CGameObject::GetHealth() const
{
    const CHealthComponent* health = HealthOf(m_health);
    return health != nullptr ? health->GetHealth() : 0.0f;
}

void CGameObject::SetHealth(float value)
{
    if (CHealthComponent* health = HealthOf(m_health))
        health->SetHealth(value);
}

void CGameObject::ReceiveDamage(const CDamage& damage, bool kill)
{
    if (CHealthComponent* health = HealthOf(m_health))
        health->ReceiveDamage(damage, kill);
}

float CGameObject::GetHeight() const
{
    // With an actors collision component the body height counts even when it is 0; otherwise 0
    // means unset and the targetable's height is used.
    if (m_actorsCollision != nullptr || m_bodyHeight != 0.0f)
        return m_bodyHeight;
    const CTargetableComponent* t = TargetableOf(m_targetable);
    return t != nullptr ? t->GetHeight() : 0.0f;
}

bool CGameObject::IsTargetable() const
{
    const CTargetableComponent* t = TargetableOf(m_targetable);
    return t != nullptr && t->IsTargetable();
}

bool CGameObject::IsTargetVisible() const
{
    const CTargetableComponent* t = TargetableOf(m_targetable);
    return t != nullptr && t->IsTargetVisible();
}

void CGameObject::SetTargetVisible(bool visible)
{
    if (CTargetableComponent* t = TargetableOf(m_targetable))
        t->SetTargetVisible(visible);
}

void CGameObject::ReceiveFlash(int ms)
{
    CLevel* level = CLevel::GetLevel();
    // Only an object with a player component starts the level's flash; for others the call does
    // nothing.
    if (level != nullptr && GetComponent(PlayerComponent::TYPE) != nullptr)
        level->StartFlash(ms);
}
