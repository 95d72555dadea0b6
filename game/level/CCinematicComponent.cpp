/*
 * Plays a cinematic from its loaded record: a clock in record time drives script events, model
 * animations, the camera and the moved objects. Load prepares the script functions, Init finds the
 * objects and stores their starting transforms, and ReInit sets the start state. Enable with drive
 * set starts or ends the timeline, and Update advances it until EndCinematic gives camera and
 * controls back. A negative time marks a stopped timeline. Objects are posed from their stored
 * start rather than from the previous frame, so offsets do not add up. Named events of the owner's
 * animation trigger effects and sounds separately from that clock.
 */
#include "game/level/CCinematicComponent.h"

#include "engine/core/CMatrix4.h"
#include "engine/core/os.h"
#include "engine/core/vantryMath.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/app/GameUtils.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CGameObject.h"
#include "game/script/CLuaScriptManager.h"
#include "game/sound/AuvoSoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The order is the index used by OnEvent: 0 for window_particle, 1 for explosion and mech_enter, 2
// for the spark's stop, 3 for the door and crate explosions.
const char* const CinematicSoundNames[] = {
    "sfx_bike_breakthrough.wav", "sfx_bike_against_wall.wav", "sfx_cin_telekinesis_beam.wav",
    "sfx_grenade_explode.wav"};

// Accepts null, so callers can pass an entry whose object was not found.
CAnimationComponent* CinematicAnimationOf(const CGameObject* object)
{
    return object != nullptr ? dynamic_cast<CAnimationComponent*>(object->GetComponent(CAnimationComponent::TYPE)) : nullptr;
}

// Goes through a rotation matrix, so the matrix class decides the order in which the three angles
// are applied.
vantry::core::quaternion CinematicEulerToQuaternion(const float degrees[3])
{
    vantry::core::CMatrix4<float> m;
    m.setRotationDegrees(vantry::core::vector3df(degrees[0], degrees[1], degrees[2]));
    return vantry::core::quaternion(m);
}

// The time and value of a key of any track kind.
int CinematicKeyTime(const CContainerTrackPosEvent& k) { return k.m_time; }
int CinematicKeyTime(const CContainerTrackRotEvent& k) { return k.m_time; }
int CinematicKeyTime(const CContainerTrackAnimatedScaleEvent& k) { return k.m_time; }
int CinematicKeyTime(const CContainerTrackCinematicCameraEvent& k) { return k.m_time; }

} // namespace

CCinematicComponent::~CCinematicComponent() = default;

// Finds the keys around time t in one pass, so the keys need not be sorted. prev is the latest key
// at or before t, next the earliest at or after it; among keys of equal time the first in the list
// wins. Keys with negative times are not taken as prev. With keys at 1000 and 2000, t = 1500 gives
// both, and t = 1000 gives the first key twice. Before the first key prev stays null, and the
// callers blend from a neutral value at time 0.
template <class Key>
bool CCinematicComponent::FindKeys(const std::vector<Key>& keys, int t, const Key*& prev, const Key*& next)
{
    prev = nullptr;
    next = nullptr;
    for (const Key& k : keys) {
        const int time = CinematicKeyTime(k);
        if (time >= 0 && time <= t && (prev == nullptr || time > CinematicKeyTime(*prev)))
            prev = &k;
        if (time <= KEY_TIME_MAX && time >= t && (next == nullptr || time < CinematicKeyTime(*next)))
            next = &k;
    }
    // Past the last key both pointers name that key, which makes the blend hold its value.
    if (next == nullptr)
        next = prev;
    return next != nullptr;
}

// Linear blend between a at time ta and b at time tb. From 0 at 1000 to 10 at 2000, t = 1250 gives
// f = 0.25 and so 2.5.
vantry::core::vector3df CCinematicComponent::Blend(const vantry::core::vector3df& a, int ta,
                                                   const vantry::core::vector3df& b, int tb, int t)
{
    // Equal times mean an exact hit or a held last key; returning here also avoids dividing by
    // zero.
    if (ta == tb)
        return a;
    const int clamped = t < ta ? ta : (t > tb ? tb : t);
    const float f = float(clamped - ta) / float(tb - ta);
    return a + (b - a) * f;
}

// --- Loading and set-up ---

bool CCinematicComponent::Load(CMemoryStream* stream)
{
    if (!m_record.Load(stream, m_template))
        return false;
    // Loading again replaces the events instead of adding to them.
    m_scriptEvents.clear();
    const CComponentCinematic* r = Record();
    if (r == nullptr)
        return true;
    const int owner = m_owner != nullptr ? m_owner->GetID() : -1;
    char name[96];
    for (std::size_t i = 0; i < r->m_scriptTracks.size(); ++i) {
        const auto& events = r->m_scriptTracks[i].m_events;
        for (std::size_t j = 0; j < events.size(); ++j) {
            // The name must match the function that the event's script defines. Owner 12, track 0,
            // event 3 gives "Obj12_0_3_OnScriptEvent".
            std::snprintf(name, sizeof name, "Obj%d_%d_%d_OnScriptEvent", owner, int(i), int(j));
            BuildScriptEvent(events[j].m_script, name, events[j].m_time, -1);
        }
    }
    for (std::size_t k = 0; k < r->m_objects.size(); ++k) {
        const CContainerTracksAnimatedObject& object = r->m_objects[k];
        for (std::size_t i = 0; i < object.m_scriptTracks.size(); ++i) {
            const auto& events = object.m_scriptTracks[i].m_events;
            for (std::size_t j = 0; j < events.size(); ++j) {
                // Scripts of an animated object carry the object's index in the record as an
                // additional number, and its id becomes the event's actor; the cinematic's own
                // tracks pass -1. Even with four numbers of full int length the name fits the
                // buffer.
                std::snprintf(name, sizeof name, "Obj%d_%d_%d_%d_OnScriptEvent", owner, int(k), int(i), int(j));
                BuildScriptEvent(events[j].m_script, name, events[j].m_time, object.m_objectId);
            }
        }
    }
    return true;
}

// Loads one event's script and then looks up its function by name; the lookup has to follow the
// load, which defines the function. An empty script, a failed load or a missing script manager
// still leaves an entry in the list, and no function is looked up for it.
void CCinematicComponent::BuildScriptEvent(const std::string& source, const char* name, int time, int actor)
{
    TScriptEvent event;
    event.m_nTime = time;
    event.m_nActorId = actor;
    CLuaScriptManager* lua = CLuaScriptManager::Singleton;
    if (lua != nullptr && !source.empty() &&
        lua->LoadFromBuffer(source.data(), int(source.size()), "trigger", true) == 0)
        event.m_nFuncRef = lua->GetFuncRef(name);
    m_scriptEvents.push_back(event);
}

// Connects the loaded record to the level. The objects and their starting transforms are taken
// once, while the listener and the sound ids are renewed on each call. ReInit comes last because
// it switches the objects found here on or off.
void CCinematicComponent::Init()
{
    const CComponentCinematic* r = Record();
    // A repeated Init must not capture the transforms again: the objects may have been moved by
    // then, and the poses would start from the wrong place.
    if (!m_objectsBuilt && r != nullptr) {
        m_objectsBuilt = true;
        for (const CContainerTracksAnimatedObject& entry : r->m_objects) {
            auto object = std::make_unique<TCinematicObject>();
            object->m_pObject = CZonesManager::Singleton != nullptr ? CZonesManager::Singleton->FindObject(entry.m_objectId) : nullptr;
            if (object->m_pObject == nullptr) {
                // Kept as an empty entry so that entries stay in track order; skipped later.
                vantry::os::Printer::logf(vantry::ELL_WARNING,
                                          "Cinematic %d: object %d is not in the level; its tracks are skipped",
                                          m_owner != nullptr ? m_owner->GetID() : -1, entry.m_objectId);
            } else {
                object->m_vStartPos = object->m_pObject->GetPosition();
                object->m_vStartScale = object->m_pObject->m_scale;
                object->m_pObject->GetQuaternionRotation(object->m_qStartRot);
            }
            // The entry is added even without an object, because ApplyAnimations and ApplyObjects
            // pair m_objects[k] with the record's object k.
            m_objects.push_back(std::move(object));
        }
        // Just the first object is searched for a camera in its scene. When one is found,
        // ApplyCamera leaves the record's camera track alone.
        if (!m_objects.empty() && m_objects[0]->m_pObject != nullptr && m_objects[0]->m_pObject->GetSceneNode() != nullptr)
            m_pObjectCamera = static_cast<vantry::scene::ICameraSceneNode*>(
                GetColladaCameraFromVisualScene(m_objects[0]->m_pObject->GetSceneNode(), nullptr));
    }
    if (CAnimationComponent* animation = CinematicAnimationOf(m_owner)) {
        // From here the owner's model reports its named animation events to OnEvent.
        animation->AddAnimationEventListener(this);
        animation->RemoveAnimationFinishedListener(this);
    }
    if (AuvoSoundManager* sound = AuvoSoundManager::Singleton) {
        for (int i = 0; i < 4; ++i)
            m_soundIds[i] = sound->GetSoundIdFromName(CinematicSoundNames[i]);
    }
    m_soundIds[4] = nullptr;
    ReInit();
}

// Brings the cinematic back to its initial state: running from its start when the record asks for
// it, otherwise switched off with everything it controls.
void CCinematicComponent::ReInit()
{
    const CComponentCinematic* r = Record();
    const bool autoStart = r != nullptr && r->m_autoStart;
    // An auto-started scene plays without cinematic mode: starting it with the record's
    // flag first would take the camera and the controls with nothing to give them back.
    m_bNoCinematicMode = r == nullptr || r->m_noCamera || autoStart;
    // Without auto-start both arguments are false, which switches things off but does not run
    // EndCinematic, so no camera or control is handed back that was not taken.
    Enable(autoStart, autoStart);
    if (autoStart) {
        EndCinematicLoop();
        m_bNoCinematicMode = true;
    }
    m_bBikeSpark = false;
    m_bHit = false;
}

int CCinematicComponent::GetCinematicLength() const { return Record() != nullptr ? Record()->m_length : 0; }
bool CCinematicComponent::IsCinematicLooping() const { return Record() != nullptr && Record()->m_loop; }
float CCinematicComponent::GetCinematicSpeed() const { return Record() != nullptr ? Record()->m_speed : 0.0f; }

// Makes the script events ready to fire again; called at each wrap of a loop, at the end and after
// an auto-start. The clock is left to the caller.
void CCinematicComponent::EndCinematicLoop()
{
    for (TScriptEvent& e : m_scriptEvents)
        e.m_bFired = false;
}

// --- Start and end ---

void CCinematicComponent::EnableObjects(bool enable)
{
    // The animation component is switched separately from its object; entries without an object
    // are passed over.
    for (const std::unique_ptr<TCinematicObject>& o : m_objects) {
        if (o->m_pObject == nullptr)
            continue;
        o->m_pObject->Enable(enable);
        if (CAnimationComponent* animation = CinematicAnimationOf(o->m_pObject))
            animation->Enable(enable);
    }
}

// Switches the component, its owner and the animated objects. With drive false it stops there,
// leaving the clock's value, the camera and the level's cinematic mode untouched. With drive true
// it also starts the timeline or, when disabling, ends it.
void CCinematicComponent::Enable(bool enable, bool drive)
{
    m_bRunTimeline = drive;
    IComponent::Enable(enable);
    if (m_owner != nullptr) {
        m_owner->Enable(enable);
        if (CAnimationComponent* animation = CinematicAnimationOf(m_owner))
            animation->Enable(enable);
    }
    EnableObjects(enable);
    if (!drive)
        return;
    // Ending works on its own path, so that a stop from outside hands back the same things as a
    // timeline that runs out.
    if (!enable) {
        EndCinematic();
        return;
    }
    // A skip request from an earlier run must not keep this run from handing back the camera.
    m_bSkipEndCinematic = false;
    CLevel* level = CLevel::GetLevel();
    const CComponentCinematic* r = Record();
    // Camera tracks use the game's cinematic camera, which ApplyCamera then moves. Without such
    // tracks a camera found in the owner's own scene is made the active one.
    if (!m_bNoCinematicMode && level != nullptr) {
        CGameCamera* camera = level->GetCamera();
        if (r != nullptr && !r->m_cameraTracks.empty()) {
            if (camera != nullptr)
                camera->SwitchToCinematicCamera();
        } else if (m_owner != nullptr && m_owner->GetSceneNode() != nullptr) {
            auto* node = static_cast<vantry::scene::ICameraSceneNode*>(GetColladaCameraFromVisualScene(m_owner->GetSceneNode(), nullptr));
            if (node != nullptr) {
                if (camera != nullptr)
                    camera->InitCamera(node);
                if (level->GetSceneManager() != nullptr)
                    level->GetSceneManager()->setActiveCamera(node);
            }
        }
    }
    // A backward timeline starts at its end; one without length starts at 0 (a negative
    // start would read as "ended" and never give cinematic mode back).
    m_nTime = r != nullptr && r->m_speed < 0.0f ? std::max(r->m_length, 0) : 0;
    // The same flag guards the hand-back in EndCinematic, so start and end of the level's
    // cinematic mode stay paired.
    if (!m_bNoCinematicMode && level != nullptr)
        level->StartCinematic(vantry::core::vector3df(0.0f, 0.0f, 0.0f), r != nullptr && r->m_cinematicButtons);
}

// Stops the timeline and returns what Enable took. It can be reached from Update at the end of the
// record or through Enable(false, true). The owner itself is not switched off here, while the
// animated objects are.
void CCinematicComponent::EndCinematic()
{
    // A negative time makes Update leave before its timeline part.
    m_nTime = -1;
    // The base version is called by name: this class's Enable with drive set would come back here.
    IComponent::Enable(false);
    CLevel* level = CLevel::GetLevel();
    // The component's own request to keep the camera is overruled when the level's cinematic was
    // skipped, so that a skip does return the player's view.
    const bool levelSkipped = level != nullptr && level->m_cinematicSkipped;
    const bool handBack = !m_bSkipEndCinematic || levelSkipped;
    if (handBack && !m_bNoCinematicMode && level != nullptr && level->GetCamera() != nullptr) {
        CGameCamera* camera = level->GetCamera();
        camera->SwitchToPlayerCamera();
        // The camera's target is found in its room's list; the player is in no room's list and
        // keeps its room itself. With no room at all the zones manager looks for one by the
        // camera's position on its next pass, but every room is shut by then and its floor with
        // it: a player left there falls through it and out of every room.
        CZone* zone = nullptr;
        if (CGameObject* target = camera->GetTarget()) {
            zone = level->FindObjectsRoom(target->GetID());
            if (zone == nullptr)
                zone = target->GetZone();
        }
        level->GetZonesManager()->TeleportInZone(zone);
        camera->ActivateFromCurrentCamera();
    }
    // The objects are switched off where the last pose left them; their starting transforms are
    // not restored here.
    EnableObjects(false);
    EndCinematicLoop();
    if (!m_bNoCinematicMode) {
        if (handBack && level != nullptr)
            level->EndCinematic();
        // Setting the flag makes a second call harmless for the level: neither the camera nor the
        // cinematic mode is handed back twice. ReInit sets it anew from the record.
        m_bNoCinematicMode = true;
    }
    if (m_bBikeSpark && level != nullptr) {
        if (CGameObject* spark = level->FindObject(2001))
            spark->Enable(false);
    }
    // The hit effect is asked to invalidate itself, whereas the spark above is just disabled.
    if (m_bHit && level != nullptr) {
        if (CGameObject* hit = level->FindObject(2003))
            hit->ReqInvalidate();
    }
}

// --- The timeline ---

vantry::scene::ISceneNode* CCinematicComponent::OwnerNode(const char* name) const
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr || level->GetSceneManager() == nullptr || m_owner == nullptr || m_owner->GetSceneNode() == nullptr)
        return nullptr;
    // The search starts at the owner's scene node, so a node of the same name in another model is
    // not picked.
    return level->GetSceneManager()->getSceneNodeFromName(name, m_owner->GetSceneNode());
}

// Moves an object to the place of a named node of the owner's model. The result tells whether the
// object is still there to follow, not whether the node was found: with the node missing the
// object keeps its position and the result is true.
bool CCinematicComponent::FollowNode(const char* node, int objectId) const
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* object = level != nullptr ? level->FindObject(objectId) : nullptr;
    // A pooled object that is no longer in use may be handed out for something else, so it must
    // not be moved any more.
    if (object == nullptr || (object->m_pool != nullptr && !object->m_inUse))
        return false;
    if (vantry::scene::ISceneNode* found = OwnerNode(node))
        object->SetPosition(found->getAbsolutePosition());
    return true;
}

// Advances the clock by dt times the record's speed, cut to a whole number: 33 at speed 0.5 adds
// 16. Script events come first, then the end or wrap, then the poses at the resulting time. At
// speed 0 the clock stands still and the same poses are applied again.
void CCinematicComponent::Update(int dt)
{
    // Effects that ride on the model while its animation runs: the bike's spark and the hit.
    if (m_bBikeSpark)
        FollowNode("bike_spark", 2001);
    // The flag drops as soon as the effect's object is gone or back in its pool; the spark's
    // result above is ignored, as its stop event clears that flag.
    if (m_bHit && !FollowNode("HIT", 2003))
        m_bHit = false;
    const CComponentCinematic* r = Record();
    // The effects above keep following the model even when the timeline is stopped.
    if (r == nullptr || !m_bRunTimeline || m_nTime < 0)
        return;
    // The speed comes from the record: the step and the sum are held inside the int range.
    m_nTime = vantry::core::saturatingS32(double(m_nTime) + double(vantry::core::truncateToS32(double(float(dt) * r->m_speed))));
    // Events fire before the wrap, while the clock still shows the time past the end. With length
    // 1000 and a step from 980 to 1010, an event at 990 fires now; after wrapping to 10 it would
    // be missed.
    FireScriptEvents();
    // A looping timeline wraps by its length; one without length cannot wrap and ends.
    const bool loops = r->m_loop && r->m_length > 0;
    if (r->m_speed > 0.0f) {
        if (m_nTime >= r->m_length) {
            if (!loops) {
                EndCinematic();
                return;
            }
            // The marks are cleared before the next pass, otherwise the events would fire just in
            // the first round.
            EndCinematicLoop();
            m_nTime %= r->m_length;
        }
    } else if (m_nTime < 0) {
        if (!loops) {
            EndCinematic();
            return;
        }
        EndCinematicLoop();
        // Going backward, -1 becomes the last unit of the length: with length 1000, -1 gives 999,
        // -1000 gives 0 and -1001 gives 999 again.
        m_nTime = r->m_length - 1 - ((-m_nTime - 1) % r->m_length);
    }
    // The poses are applied with the wrapped time, which now lies inside the timeline.
    ApplyAnimations(m_nTime);
    ApplyCamera(m_nTime);
    ApplyObjects(m_nTime);
}

// Runs the events whose time lies before the clock, in list order and once per round. The
// comparison is strict: an event at 500 waits until the clock shows at least 501. Since the test
// is not tied to the last step, a long frame that passes several events fires them together.
void CCinematicComponent::FireScriptEvents()
{
    CLuaScriptManager* lua = CLuaScriptManager::Singleton;
    for (TScriptEvent& e : m_scriptEvents) {
        if (e.m_bFired || e.m_nTime >= m_nTime)
            continue;
        // Marked before the function runs, and also when there is nothing to run, so the event is
        // not tried again in this round.
        e.m_bFired = true;
        if (lua == nullptr || e.m_nFuncRef < 0)
            continue;
        // The script reads the actor from this global, so it has to be set before each start; the
        // previous event may have left another object's id there.
        lua->SetGlobal("CurrentActor", e.m_nActorId);
        lua->StartFunction(e.m_nFuncRef, 0, nullptr, -1);
    }
}

// Chooses one animation entry per object for time t and sets the model to the matching moment of
// that clip. The moment is computed from the timeline rather than advanced frame by frame, so it
// also fits after a wrap.
void CCinematicComponent::ApplyAnimations(int t)
{
    const CComponentCinematic* r = Record();
    // Both sizes are checked because the object list is empty until Init has built it.
    for (std::size_t k = 0; k < m_objects.size() && k < r->m_objects.size(); ++k) {
        CAnimationComponent* animation = CinematicAnimationOf(m_objects[k]->m_pObject);
        if (animation == nullptr)
            continue;
        const CContainerTrackAnimatedEvent* chosen = nullptr;
        int best = 0;
        for (const CContainerTrackAnimatedEvent& e : r->m_objects[k].m_animations) {
            if (e.m_start > t)
                continue;
            // A running entry scores its start, a finished one its end, and the highest score
            // wins, the later entry on a tie. With entries 0 to 1000 and 1500 to 2000, t = 1200
            // keeps the first with score 1000, and t = 1600 takes the second with 1500.
            const int score = t < e.m_end ? e.m_start : e.m_end;
            if (chosen == nullptr || score >= best) {
                chosen = &e;
                best = score;
            }
        }
        if (chosen == nullptr || chosen->m_animation.empty())
            continue;
        // The clip has to be set before its length is asked for, because the length is that of the
        // current animation.
        animation->PlayAnimation(chosen->m_animation.c_str());
        const int length = animation->GetCurrentAnimationLength(0);
        // A clip without length cannot be used as the divisor below.
        if (length <= 0)
            continue;
        // Time since the entry's start; after its end it stays at the entry's full duration, so
        // the model holds that pose until another entry takes over.
        int local = 0;
        if (t >= chosen->m_start && t <= chosen->m_end)
            local = t - chosen->m_start;
        else if (t > chosen->m_end)
            local = chosen->m_end - chosen->m_start;
        // With start 1000, offset 200, speed 2 and t = 1500 this is (500 + 200) * 2 = 1400; a clip
        // of length 600 then shows time 200. The size of the speed is used here, while its sign
        // goes to the component below.
        const long long scaled = static_cast<long long>(float(local + chosen->m_offset) * std::fabs(chosen->m_speed));
        int time = int(scaled % length);
        // A negative offset can leave a negative remainder: -100 in a clip of length 600 becomes
        // 500.
        if (time < 0)
            time += length;
        animation->SetCurrentAnimationTime(time);
        animation->SetCurrentAnimationSpeed(chosen->m_speed);
        // The step is 0 because the time was set directly and must not advance further.
        animation->Update(0);
    }
}

// Moves the cinematic camera along the first camera track; further tracks are not read. Position
// and target are blended separately but between the same two keys.
void CCinematicComponent::ApplyCamera(int t)
{
    const CComponentCinematic* r = Record();
    CLevel* level = CLevel::GetLevel();
    // Without cinematic mode the camera still belongs to the player, and a camera found in the
    // first object's scene takes precedence over the track.
    if (m_bNoCinematicMode || m_pObjectCamera != nullptr || r->m_cameraTracks.empty() || level == nullptr ||
        level->GetCamera() == nullptr || m_owner == nullptr)
        return;
    using Key = CContainerTrackCinematicCameraEvent;
    const Key* prev = nullptr;
    const Key* next = nullptr;
    if (!FindKeys<Key>(r->m_cameraTracks[0].m_keys, t, prev, next))
        return;
    const vantry::core::vector3df zero(0.0f, 0.0f, 0.0f);
    // Before the first key the blend starts at offset zero and time 0, that is, at the owner's
    // position.
    const int ta = prev != nullptr ? prev->m_time : 0;
    const vantry::core::vector3df pa = prev != nullptr ? vantry::core::vector3df(prev->m_position[0], prev->m_position[1], prev->m_position[2]) : zero;
    const vantry::core::vector3df ga = prev != nullptr ? vantry::core::vector3df(prev->m_target[0], prev->m_target[1], prev->m_target[2]) : zero;
    const vantry::core::vector3df pb(next->m_position[0], next->m_position[1], next->m_position[2]);
    const vantry::core::vector3df gb(next->m_target[0], next->m_target[1], next->m_target[2]);
    // Keys are offsets from the owner's current position, so the camera path moves along with the
    // owner.
    const vantry::core::vector3df& base = m_owner->GetPosition();
    CGameCamera* camera = level->GetCamera();
    camera->SetPosition(base + Blend(pa, ta, pb, next->m_time, t));
    if (camera->GetCamera() != nullptr)
        camera->GetCamera()->setTarget(base + Blend(ga, ta, gb, next->m_time, t));
}

// Combines the tracks of each object with the transform stored by Init. Position tracks are
// averaged, rotations are chained and scales are multiplied. A kind of track with no usable key
// leaves that part of the object untouched.
void CCinematicComponent::ApplyObjects(int t)
{
    const CComponentCinematic* r = Record();
    const vantry::core::vector3df zero(0.0f, 0.0f, 0.0f);
    const vantry::core::vector3df one(1.0f, 1.0f, 1.0f);
    for (std::size_t k = 0; k < m_objects.size() && k < r->m_objects.size(); ++k) {
        TCinematicObject& o = *m_objects[k];
        if (o.m_pObject == nullptr)
            continue;
        const CContainerTracksAnimatedObject& entry = r->m_objects[k];

        vantry::core::vector3df sum = zero;
        bool moved = false;
        for (const CContainerTracksAnimatedPos& track : entry.m_positionTracks) {
            const CContainerTrackPosEvent* a = nullptr;
            const CContainerTrackPosEvent* b = nullptr;
            if (!FindKeys<CContainerTrackPosEvent>(track.m_keys, t, a, b))
                continue;
            const vantry::core::vector3df va = a != nullptr ? vantry::core::vector3df(a->m_offset[0], a->m_offset[1], a->m_offset[2]) : zero;
            sum += Blend(va, a != nullptr ? a->m_time : 0, vantry::core::vector3df(b->m_offset[0], b->m_offset[1], b->m_offset[2]), b->m_time, t);
            moved = true;
        }
        // The sum is divided by the number of position tracks: offsets (10, 0, 0) and (0, 0, 4)
        // move the object by (5, 0, 2) from its start, not by their full sum.
        if (moved)
            o.m_pObject->SetPosition(o.m_vStartPos + sum / float(entry.m_positionTracks.size()));

        vantry::core::quaternion rotation;
        bool turned = false;
        for (const CContainerTracksAnimatedRot& track : entry.m_rotationTracks) {
            const CContainerTrackRotEvent* a = nullptr;
            const CContainerTrackRotEvent* b = nullptr;
            if (!FindKeys<CContainerTrackRotEvent>(track.m_keys, t, a, b))
                continue;
            const float neutral[3] = {0.0f, 0.0f, 0.0f};
            // A missing earlier key means no rotation at time 0, so the object turns from its
            // starting pose into the first key.
            const vantry::core::quaternion qa = CinematicEulerToQuaternion(a != nullptr ? a->m_rotation : neutral);
            const vantry::core::quaternion qb = CinematicEulerToQuaternion(b->m_rotation);
            const int ta = a != nullptr ? a->m_time : 0;
            vantry::core::quaternion q = qa;
            // With equal times q keeps the value of the earlier key, and the division by the time
            // difference is avoided.
            if (ta != b->m_time) {
                const int clamped = t < ta ? ta : (t > b->m_time ? b->m_time : t);
                q.slerp(qa, qb, float(clamped - ta) / float(b->m_time - ta));
            }
            // The order of the factors matters: a later track is multiplied on the left of the
            // earlier ones, and the stored start rotation goes on the far right.
            rotation = q * rotation;
            turned = true;
        }
        if (turned)
            o.m_pObject->SetRotationQauternion(rotation * o.m_qStartRot);

        // Scale starts from one, the neutral value of a product; zero would shrink the object to
        // nothing.
        vantry::core::vector3df product = one;
        bool scaled = false;
        for (const CContainerTracksAnimatedScale& track : entry.m_scaleTracks) {
            const CContainerTrackAnimatedScaleEvent* a = nullptr;
            const CContainerTrackAnimatedScaleEvent* b = nullptr;
            if (!FindKeys<CContainerTrackAnimatedScaleEvent>(track.m_keys, t, a, b))
                continue;
            // Before the first key the scale grows from one at time 0: a first key of 3 at time
            // 1000 gives 2 at time 500.
            const vantry::core::vector3df va = a != nullptr ? vantry::core::vector3df(a->m_scale[0], a->m_scale[1], a->m_scale[2]) : one;
            product *= Blend(va, a != nullptr ? a->m_time : 0, vantry::core::vector3df(b->m_scale[0], b->m_scale[1], b->m_scale[2]), b->m_time, t);
            scaled = true;
        }
        // Multiplied per axis with the stored scale, so an object that was already scaled keeps
        // its proportions under a key of one.
        if (scaled)
            o.m_pObject->SetScale(o.m_vStartScale * product);
    }
}

// --- Named animation events of the owner's model ---

void CCinematicComponent::OnEvent(int type, const void* data)
{
    // Other event types, and events of a hidden owner, are ignored; for type 6 the data points to
    // a pointer to the event's name.
    if (type != 6 || data == nullptr || m_owner == nullptr || !m_owner->IsVisible())
        return;
    const char* name = *static_cast<const char* const*>(data);
    CLevel* level = CLevel::GetLevel();
    if (name == nullptr || level == nullptr)
        return;
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    auto play = [&](int i) {
        if (sound != nullptr)
            sound->Play(m_soundIds[i], false, 0, 0, false);
    };
    // Shows the object's effect and restarts it, so an effect that already ran plays again. An
    // object that is missing or has no effect component is passed over.
    auto startEffect = [&](int id) {
        CGameObject* object = level->FindObject(id);
        CEffectComponent* effect = object != nullptr ? dynamic_cast<CEffectComponent*>(object->GetComponent(CEffectComponent::TYPE)) : nullptr;
        if (effect != nullptr) {
            effect->SetVisible(true);
            effect->Restart();
        }
        return object;
    };
    auto show = [&](int id, bool visible) {
        if (CGameObject* object = level->FindObject(id))
            object->SetVisible(visible);
    };
    if (std::strcmp(name, "window_particle") == 0) {
        if (CGameObject* glass = level->FindObject(2002)) {
            glass->SetVisible(true);
            // If the model has no such node, the glass keeps its own position and still breaks.
            if (vantry::scene::ISceneNode* node = OwnerNode("window_break"))
                glass->SetPosition(node->getAbsolutePosition());
            startEffect(2002);
        }
        if (vantry::scene::ISceneNode* bike = OwnerNode("bike")) {
            // Both objects are hung under the bike's node with zero offset and no rotation, so
            // they follow it from then on. One of the pair is shown at a time: 9010 first, 9011
            // after the spark stops, and 9010 again on bike_effect_hide.
            for (const int id : {9010, 9011}) {
                CGameObject* object = level->FindObject(id);
                if (object == nullptr || object->GetSceneNode() == nullptr)
                    continue;
                bike->addChild(object->GetSceneNode());
                object->GetSceneNode()->setPosition(vantry::core::vector3df(0.0f, 0.0f, 0.0f));
                object->GetSceneNode()->setRotation(vantry::core::quaternion(0.0f, 0.0f, 0.0f, 1.0f));
                object->SetVisible(id == 9010);
            }
        }
        play(0);
    } else if (std::strcmp(name, "bike_invisible") == 0 || std::strcmp(name, "bike_visible") == 0) {
        const bool visible = std::strcmp(name, "bike_visible") == 0;
        if (vantry::scene::ISceneNode* cockpit = OwnerNode("cockpit")) {
            cockpit->setVisible(visible);
            if (visible) {
                cockpit->setPosition(cockpit->getPosition());
                cockpit->updateAbsolutePosition(true);
            }
        }
        if (visible)
            show(9003, false);
    } else if (std::strcmp(name, "camera_shake") == 0) {
        PlayCameraShake();
    } else if (std::strcmp(name, "trail") == 0) {
        PooledEffectUnder("ship_trail", "Dummy_trail");
    } else if (std::strcmp(name, "mainexplosion") == 0) {
        PooledEffectUnder("big_explosion_ship", "dum_mainexp");
    } else if (std::strcmp(name, "dust") == 0) {
        PooledEffectUnder("bridge_dust", "dum_dust");
    } else if (std::strcmp(name, "explosion") == 0 || std::strcmp(name, "mech_enter") == 0) {
        play(1);
    } else if (std::strcmp(name, "start_hurt_effect") == 0) {
        level->StartPostEffect(1);
    } else if (std::strcmp(name, "start_hurt_effect2") == 0) {
        level->StartPostEffect(0);
    } else if (std::strcmp(name, "door_explosion") == 0) {
        startEffect(1075);
        play(3);
    } else if (std::strcmp(name, "crate_explosion") == 0) {
        PlayCameraShake();
        for (int id : {1073, 1068, 1069, 1070, 1078, 1079, 1080})
            startEffect(id);
        play(3);
    } else if (std::strcmp(name, "bike_spark_start") == 0) {
        // The flag is set just when the object exists; from then on Update moves the spark to its
        // node each frame.
        if (CGameObject* spark = level->FindObject(2001)) {
            m_bBikeSpark = true;
            spark->SetVisible(true);
            startEffect(2001);
        }
    } else if (std::strcmp(name, "bike_spark_stop") == 0) {
        m_bBikeSpark = false;
        if (CGameObject* spark = level->FindObject(2001))
            spark->Enable(false);
        if (CGameObject* o = level->FindObject(9010))
            o->SetVisible(false);
        if (CGameObject* o = level->FindObject(9011))
            o->SetVisible(true);
        play(2);
    } else if (std::strcmp(name, "bike_effect_hide") == 0) {
        if (CGameObject* o = level->FindObject(9010))
            o->SetVisible(true);
        if (CGameObject* o = level->FindObject(9011))
            o->SetVisible(false);
        // Ends the sound that the spark's stop event started.
        if (sound != nullptr)
            sound->Stop(m_soundIds[2], 0);
    } else if (std::strcmp(name, "HIT") == 0) {
        // Set even without the object; the next Update then clears it, because FollowNode finds
        // nothing to move.
        m_bHit = true;
        if (CGameObject* hit = level->FindObject(2003)) {
            hit->SetVisible(true);
            startEffect(2003);
        }
    }
}

void CCinematicComponent::PlayCameraShake() const
{
    CLevel* level = CLevel::GetLevel();
    if (CGameCamera* camera = level != nullptr ? level->GetCamera() : nullptr)
        camera->PlayCameraAnimation(8, false);
}

// Takes an element from the level, gives it the named effect and hangs it under a node of the
// owner's model, where it moves with that node.
void CCinematicComponent::PooledEffectUnder(const char* effectName, const char* nodeName) const
{
    CLevel* level = CLevel::GetLevel();
    vantry::scene::ISceneNode* node = OwnerNode(nodeName);
    // Checked before an element is requested, so none is taken when there is no node to attach it
    // to.
    if (level == nullptr || node == nullptr)
        return;
    CGameObject* element = level->GetElementById(50);
    if (element == nullptr)
        return;
    if (auto* effect = dynamic_cast<CEffectComponent*>(element->GetComponent(CEffectComponent::TYPE))) {
        // The name is set before Init, and the initialized mark is cleared in between, so an
        // element set up earlier is prepared for the new effect.
        effect->SetEffectName(effectName);
        effect->ClearInitializedMark();
        effect->Init();
    }
    if (element->GetSceneNode() != nullptr) {
        node->addChild(element->GetSceneNode());
        // A zero offset puts the effect at the node's origin, whatever position the element had
        // before.
        element->GetSceneNode()->setPosition(vantry::core::vector3df(0.0f, 0.0f, 0.0f));
    }
}
