// CGameObject: a placed or spawned thing of a level (prop, door, enemy, player, trigger,
// pick-up...). It keeps an ordered list of components (ascending type id for what the object
// manager adds) and drives them: updates, object events to its listeners, activation that
// follows its zone, paralysis and checkpoints. It is an event manager too: components attach to
// their object for bus events, and the object subscribes itself for those types on its zone's
// bus (the global one for player objects or objects in no zone) and relays what arrives while
// it is enabled. Transform, scene node and material sets are in CGameObject_Transform.cpp and
// CGameObject_Materials.cpp. Main thread only.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"
#include "engine/core/vector4d.h"
#include "engine/video/EShaderParameterTypes.h"
#include "engine/video/ITexture.h"
#include "engine/core/IReferenceCounted.h"
#include "game/app/EventManager.h"
#include "game/app/IEvent.h"
#include "game/app/IEventRecv.h"
#include "game/objects/IComponent.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantry {
namespace scene {
class ISceneNode;
class IMesh;
} // namespace scene
namespace video {
class CMaterial;
class ITexture;
} // namespace video
} // namespace vantry

class CComponentBase;
class CGameObject;
class CComponentMesh;
class CComponentBuiltinCover;
class CZone;
class CGmObjPool;
struct SCoverPoint;
struct SRecordNameEntry;
struct CDamage;

// One value of a named object event. On the device each was a 32-bit word that could also hold
// a text's address; here a tag says what it holds, so nothing pointer-sized is squeezed into 32
// bits. `text` points into the raiser's storage and is valid only during the delivery.
// Code that raises an event may also pass a float (`real`, kind Real) or an object (`object`,
// kind Object, valid during the delivery), which the device carried as the raw 32-bit word.
struct SScriptEventValue
{
    enum EKind : std::uint8_t { Integer, Text, Byte, Real, Object };
    EKind kind = Integer;
    std::int32_t number = 0;
    const char* text = nullptr;
    float real = 0.0f;
    CGameObject* object = nullptr;
};

// A script value as a length or a direction's part: a real as it is, an integer (a script's
// number) as whole thousandths.
inline float ScriptEventThousandths(const SScriptEventValue& value)
{
    return value.kind == SScriptEventValue::Real ? value.real : static_cast<float>(value.number) * 0.001f;
}

// The data of object event 16: a key ("activate", "targetable"...) and its values.
struct IC_Event_Script_Event
{
    std::string name;
    std::vector<SScriptEventValue> values;
};

// Bus events 45 and 46: the object with that id was paralysed or released.
class EvParalyze : public IEvent
{
public:
    explicit EvParalyze(int id) : IEvent(45), m_id(id) {}
    int GetSize() const override { return sizeof(*this); }
    int m_id = 0;
};
EVENT_FITS_SLOT(EvParalyze);

class EvUnParalyze : public IEvent
{
public:
    explicit EvUnParalyze(int id) : IEvent(46), m_id(id) {}
    int GetSize() const override { return sizeof(*this); }
    int m_id = 0;
};
EVENT_FITS_SLOT(EvUnParalyze);

class CGameObject : public EventManager, public IEventRecv
{
public:
    // Object events the object itself raises or acts on.
    enum : int {
        EVENT_DIED = 12,
        EVENT_SCRIPT = 16,
        EVENT_ZONE_CHANGED = 20,
        EVENT_ACTIVATE = 21,
        EVENT_DEACTIVATE = 22,
        EVENT_ENABLED_CHANGED = 24,
    };
    static constexpr int MAX_LISTENERS = 8;
    // The one object whose position a checkpoint keeps.
    static constexpr int SAVED_POSITION_ID = 37373737;

    // An object with instance id `instanceId` (-1 until its base record sets it) built from the
    // library template `templateId`. Ends with ResetObject.
    explicit CGameObject(int instanceId = -1, int templateId = -1);
    ~CGameObject() override;
    CGameObject(const CGameObject&) = delete;
    CGameObject& operator=(const CGameObject&) = delete;

    int GetID() const { return m_id; }
    // Gives the object another instance id (an armed car's crew takes the fixed ids scripts and
    // the gunner find them by). Its scene node takes the id too, as at InitSceneNode, so picks
    // through the node name the object by it. Searches by id walk the zones, so nothing else
    // needs to learn of it.
    void SetID(int id);
    int GetTemplateID() const { return m_templateId; }

    // --- Components ---
    // Appends the component (the object owns it) and sets the typed reference of its type.
    IComponent* AddComponent(IComponent* component);
    IComponent* AddComponent(std::unique_ptr<IComponent> component);
    // Clears the typed reference of the component's type; the list is not touched.
    void RemoveComponent(IComponent* component);
    // The first component in list order of that type, or null.
    IComponent* GetComponent(int type) const;
    const std::vector<IComponent*>& GetComponents() const { return m_components; }

    // At most 8 listeners, one per component type (types below 128).
    void AddListener(IComponent* component);
    void RemoveListener(IComponent* component);
    int GetListenerCount() const { return m_listenerCount; }
    IComponent* GetListener(int i) const { return i >= 0 && i < m_listenerCount ? m_listeners[i] : nullptr; }

    // The object's own reaction (20, 21, 22, 24), then every enabled listener in order.
    void OnEvent(int type, const void* data);

    // --- Bus relay ---
    void OnReceiverAttached(unsigned int type, bool first) override;
    void OnReceiverDetached(unsigned int type, bool last) override;
    void onEvent(const IEvent* event, const EventManager* from) override;
    void AttachAllEventsFromZone(CZone* zone);
    void DetachAllEventsFromZone(CZone* zone);
    void DetachEventsFromGlobalEventManager();
    void DetachPlayerEventsFromGlobalEventManager();

    // --- Zones ---
    void SetZone(CZone* zone);
    void ChangeZone(CZone* zone);
    CZone* GetZone() const { return m_zone; }
    // Holds (releases) the current zone awake: one count of the zone per holding object, which
    // follows the object from zone to zone and ends with its Init and its reset.
    void KeepCrtZoneActive(bool keep);

    // --- Lifecycle ---
    // Virtual: objects of their own class (spawn points) join their zone in their own way.
    virtual void Init(CZone* zone);
    // Keeps the record (deleted with the object when owned), takes id, scale and visibility.
    void InitComponentBase(CComponentBase* record, bool owned);
    virtual void ReInit(CZone* zone);
    void Enable(bool enable);
    // A flying drone breaks off its attack and drifts away (its drone AI's give-up state);
    // false for an object without a drone AI, which nothing changes.
    bool GiveUp();
    bool IsEnabled() const { return m_enabled; }
    bool IsActive() const { return m_active; }
    void OnObjActivate();
    void OnObjDeactivate();
    void ResetObject();
    void Update(int dt);
    void Draw();
    // false: paralyse (enabled components that can be paralysed are disabled); true: release.
    void ParalyzeComponents(bool release);
    bool SaveSave(CMemoryStream* stream);
    bool SaveLoad(CMemoryStream* stream);
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }
    void Validate();
    void Invalidate();
    void ReqInvalidate();
    void ResetOldPosition() { m_oldPosition = m_position; }
    bool IsPlayer() const { return m_isPlayer; }

    // Cover points of the object's cover record (type 117).
    void InitComponentCover(const CComponentBuiltinCover* record);
    void EnableCovers(bool enable);

    // --- Delegating accessors ---
    // Health: the health component's answers; without one 0 and false, except that IsDead
    // then reads the flag SetDead sets (objects that die without a health component).
    bool IsDead() const;
    void SetDead(bool dead) { m_dead = dead; }
    float GetMaxHealth() const;
    float GetHealth() const;
    void SetHealth(float health);
    // Hands the damage to the health component (an object without one ignores it); kill: the
    // health is -1 after the damage.
    void ReceiveDamage(const CDamage& damage, bool kill);
    // A flash of ms milliseconds: only the player (an object with a player component) sees
    // it, as the running level's screen flash.
    void ReceiveFlash(int ms);
    // The targetable component's flags; false (and nothing) without one.
    bool IsTargetable() const;
    bool IsTargetVisible() const;
    void SetTargetVisible(bool visible);
    bool HasActorsCollision() const { return m_actorsCollision != nullptr; }
    bool IsBreakable() const { return m_breakable != nullptr; }
    // Height and radius of the object's actors-collision body (0 while that component is not
    // built; m_bodyHeight and m_bodyRadius stand in for it). An object without such a body
    // (a turret, a gun emplacement) answers the height of its targetable component's hit
    // bodies instead, so that aiming at it and line-of-fire checks reach above its feet.
    float GetHeight() const;
    float GetRadius() const { return m_bodyRadius; }
    float m_bodyHeight = 0.0f;
    float m_bodyRadius = 0.0f;

    // --- Transform (CGameObject_Transform.cpp) ---
    // The position is taken by value: the old position is written from the spot the object
    // leaves before the new one is stored, so a caller may hand over m_oldPosition itself (a
    // step back) or any other of the object's own fields.
    void SetPositionInternal(vantry::core::vector3df p);
    void SetPosition(vantry::core::vector3df p);
    const vantry::core::vector3df& GetPosition() const { return m_position; }
    void SetRotation(const vantry::core::vector3df& degrees);
    void SetRotationInternal(const vantry::core::vector3df& degrees);
    const vantry::core::vector3df& GetRotation() const { return m_rotation; }
    void UpdateRotation();
    void RotatePitch(float a);
    void RotateRoll(float a);
    void RotateYaw(float a);
    void SetRotationQauternion(const vantry::core::quaternion& q);
    void SetDirectionsFromQauternion(const vantry::core::quaternion& q);
    void SetOrientation(const vantry::core::vector3df& direction, const vantry::core::vector3df& up);
    // Stands the object on a face: the shortest turn from its unturned pose that lays its up
    // axis (local z) along the face's normal, of any length (a zero normal changes nothing).
    void SetUpOntoNormal(const vantry::core::vector3df& normal);
    void GetQuaternionRotation(vantry::core::quaternion& q) const;
    void SetScale(const vantry::core::vector3df& s);
    vantry::core::aabbox3df GetBoundingBox() const;
    void SetSceneNode(vantry::scene::ISceneNode* node) { m_sceneNode = node; }
    vantry::scene::ISceneNode* GetSceneNode() const { return m_sceneNode; }
    void SetNode(vantry::scene::ISceneNode* node);

    // --- Scene node (CGameObject_Transform.cpp) ---
    void InitComponentMesh(CComponentMesh* record, bool owned);
    void InitSceneNode(vantry::scene::ISceneNode* node, bool scroll, bool fadeIn, bool fadeOut,
                       bool renderToTexture);
    // The nodes of those names below the object's node join the ignored nodes.
    void SetIgnoredNodes(const std::vector<std::string>& names);
    const std::vector<vantry::scene::ISceneNode*>& GetIgnoredNodes() const { return m_ignoredNodes; }
    void ShowIgnoredNodes(bool visible);

    // --- Material sets (CGameObject_Materials.cpp) ---
    void CollectNodesWithMaterial(const std::vector<std::string>& ignored);
    // Every material of set `set` whose renderer has the parameter (by name; by semantic for
    // the vector form) gets the value; a null name or texture, or a set out of range, does
    // nothing.
    void SetMaterialsParamf(int set, const char* name, float value);
    void SetMaterialsParam4f(int set, vantry::video::E_SHADER_PARAMETER_TYPE semantic, const vantry::core::vector4df& value);
    // Set 0 of an object whose sets were never collected (no effect material added) is its
    // model's own materials.
    void ChangeTextureOnMaterial(int set, const vantry::intrusive_ptr<vantry::video::ITexture>& texture, const char* name);
    // The level's render target into "ScreenTexture" (and twice its size into "size"): of every
    // material of a set (set >= 0), or of every mesh node below a node (a node with a bound
    // material is raised to rendering layer 10000). True when "ScreenTexture" was set.
    void BindParamsFromRTT(int set);
    void BindParamsFromRTT(vantry::scene::ISceneNode* node);
    // Collects again the materials the object fades or scrolls, over the node's mesh nodes, after
    // m_materialFlags: an object whose flags change after set-up (a lifted crate starts to
    // scroll) calls it so that the new flags take effect.
    void InitMaterials(vantry::scene::ISceneNode* node);
    static bool SetMaterialParamsFromRTT(const vantry::intrusive_ptr<vantry::video::CMaterial>& material);
    // Every material below the node whose renderer has `parameter` gets the texture of that
    // file (a relative name inside the data folder; others are refused with a message).
    void ChangeTextureSkin(vantry::scene::ISceneNode* node, const char* parameter, const char* textureFile);
    // The new set's index (set 0 is the object's own materials), or -1 for a null material.
    int AddMaterialToAllNodes(vantry::video::CMaterial* material, const std::vector<std::string>& ignored);
    // The same with the material `name` of the model file `file` (a relative name inside the
    // data folder), built for the level's driver; -1 for an empty name or file, a file outside
    // the data folder, or a material that cannot be built.
    int AddMaterialToAllNodes(const char* file, const char* name, const std::vector<std::string>& ignored);
    // Builds the named material of a model file for the level's driver, as the call above does
    // before it adds it: null (with a warning) for a file outside the data folder or a material
    // that cannot be built, null without one for an empty name or when no driver exists yet.
    static vantry::intrusive_ptr<vantry::video::CMaterial> BuildMaterial(const char* file, const char* name);
    void SwitchMaterials(int set, bool raiseLayer);
    void ClearMaterialsFromNodes();
    // The level's environment texture (its properties' rim texture) into every "EnvMap"
    // parameter of the mesh nodes at or below the node; the first value it replaces is kept in
    // m_replacedEnvMap. Does nothing without a loaded m_rimTexture.
    void InitRimmMaterials(vantry::scene::ISceneNode* node);
    // The last step of Init: loads the level's environment texture once into m_rimTexture (a
    // relative name inside the data folder; others are refused with a message) and, while
    // m_replacedEnvMap is empty, hands it to the node's materials.
    void InitEnvironmentTexture();
    int GetMaterialSet() const { return m_materialSet; }
    int GetMaterialSetCount() const { return m_materialSetCount; }

    // --- Fields, in the order the object model lists them ---
    CGameObject* m_parentObject = nullptr;
    // The mounted gun or vehicle this object mans, null when none: whoever aims at the object
    // sets that object's collision aside, since the user sits inside it. Not owned.
    CGameObject* m_usedObject = nullptr;
    CGmObjPool* m_pool = nullptr;
    bool m_inUse = false;
    bool m_active = false;
    int m_meshPoolIndex = -1;
    // Drawn by the zone's pre-baked batches (no scene node of its own).
    bool m_batched = false;
    const std::vector<int>* m_batchSegments = nullptr;  // the level's list; not owned
    int m_id = -1;
    vantry::core::vector3df m_position{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_rotation{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_scale{1.0f, 1.0f, 1.0f};
    int m_templateId = -1;
    bool m_visible = true;
    vantry::scene::ISceneNode* m_sceneNode = nullptr;
    int m_materialFlags = 0;
    vantry::core::vector3df m_axisX{1.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_axisY{0.0f, 1.0f, 0.0f};
    vantry::core::vector3df m_axisZ{0.0f, 0.0f, 1.0f};
    vantry::core::vector3df m_oldPosition{0.0f, 0.0f, 0.0f};
    CZone* m_zone = nullptr;
    CZone* m_homeZone = nullptr;
    // Zones in whose membership queues the object waits (kept by the zones themselves): the
    // destructor has each of them forget the object at once.
    std::vector<CZone*> m_queuedInZones;

    IComponent* m_animation = nullptr;        // 8
    IComponent* m_motion = nullptr;           // 16
    IComponent* m_targetable = nullptr;       // 14
    IComponent* m_breakable = nullptr;        // 15
    IComponent* m_health = nullptr;           // 13
    IComponent* m_actorsCollision = nullptr;  // 11
    IComponent* m_awareness = nullptr;        // 18
    IComponent* m_interactive = nullptr;      // 56

    CComponentBase* m_baseRecord = nullptr;
    bool m_ownsBaseRecord = false;
    int m_time = 0;
    bool m_enabled = true;
    bool m_neverEnable = false;
    bool m_keepZoneActive = false;
    bool m_isPlayer = false;
    std::vector<int> m_paralyzedTypes;
    CComponentMesh* m_meshRecord = nullptr;
    // A per-instance mesh record read from the level stream: the object owns it, because it
    // reads the record's flags again whenever it takes a node from a mesh pool.
    bool m_ownsMeshRecord = false;
    std::vector<vantry::scene::ISceneNode*> m_ignoredNodes;
    bool m_materialNodesCollected = false;
    int m_materialSetCount = 0;
    int m_materialSet = 0;
    // The environment texture the level's one replaced, and the level's one as loaded for
    // this object.
    vantry::intrusive_ptr<vantry::video::ITexture> m_replacedEnvMap;
    vantry::intrusive_ptr<vantry::video::ITexture> m_rimTexture;

    // 1 the player's team, 2 aliens, 3 old aliens.
    int m_team = 0;
    bool m_dead = false;

    // Cover points of the object, in object space resolved to world space at creation.
    struct SCover
    {
        vantry::core::vector3df position{0.0f, 0.0f, 0.0f};
        float heading = 0.0f;
        bool enabled = true;
        bool low = false;    // cover for a crouched body only
        bool vault = false;  // a body can vault over it
    };
    std::vector<SCover> m_covers;

    // The material sets of the object's mesh nodes (CGameObject_Materials.cpp).
    std::unique_ptr<struct SObjectMaterialSets> m_materialSets;

private:
    // The bus the object subscribes on: its zone's, or the global one (player objects and
    // objects in no zone).
    EventManager* SubscriptionManager() const;
    // The level's scene root, or null without a level or scene.
    static vantry::scene::ISceneNode* SceneRoot();
    // The last step of Update: texture scrolling and distance fading (CGameObject_Materials.cpp).
    void UpdateAnimatedMaterials();

    std::vector<IComponent*> m_components;
    // Listener components in registration order (removal moves the last into the gap), one
    // per component type; not owned.
    IComponent* m_listeners[MAX_LISTENERS] = {};
    std::bitset<128> m_listenerTypes;
    int m_listenerCount = 0;
    // Bus event types with at least one receiver on this object.
    std::vector<unsigned int> m_attachedTypes;
};
