/*
 * Resolves what each animation track writes to and keeps those bindings in step with the scene.
 * onBind stores the root node and runs forceBind, which asks findTarget for each track's object
 * and hands the result to the derived class through setTarget. The unbinding calls clear stored
 * pointers by id, by address or wholesale. findCompatible matches an outside channel to a track by
 * bind id and then by type or morph index, and both compatible-target calls rest on it. updateTime
 * advances the timeline and passes the old and new times to the events manager.
 */
#include "engine/collada/IColladaSceneNodeAnimator.h"

#include "engine/collada/CColladaMorphingMesh.h"
#include "engine/ps/collada/CVantryNewParticleSystemSceneNode.h"

#include "engine/collada/CColladaLightSceneNode.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/CTimelineController.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"

#include <cstring>

namespace vantry {
namespace collada {

namespace detail {

namespace {

// Types of one family drive each other's targets (a position component drives a position).
const u32 CompatibleGroups[][5] = {
    {1, 2, 3, 4, 0},      {5, 6, 7, 8, 9},      {10, 11, 12, 13, 0}, {21, 22, 23, 24, 25},
    {71, 72, 73, 74, 75}, {76, 77, 78, 79, 80}, {81, 82, 83, 84, 85}, {87, 88, 89, 90, 91},
};

} // namespace

// Every type accepts itself, and members of a group accept each other in both directions, so the
// matrix is symmetric. For the group 1 to 4, rows 1 to 4 each get bits 1 to 4 of byte 0, which is
// 0x1E. For 10 to 13 the bits fall in byte 1 as 0x3C.
const u8 (*constructCompatibilityTable())[12]
{
    static u8 table[SChannel::COUNT][12];
    // The static initialiser fills the table on the first call, and later calls go straight to the
    // return.
    static const bool built = [] {
        std::memset(table, 0, sizeof(table));
        for (u32 t = 0; t < SChannel::COUNT; ++t)
            table[t][t / 8] |= u8(1u << (t % 8));
        // Zeros pad the shorter groups to five entries. Without the test for them, row 0 would
        // accept types 1 to 4 and those rows would accept type 0.
        for (const auto& g : CompatibleGroups)
            for (u32 a : g)
                for (u32 b : g)
                    if (a && b)
                        table[a][b / 8] |= u8(1u << (b % 8));
        return true;
    }();
    (void)built;
    return table;
}

const u8 (*IColladaSceneNodeAnimatorChannelType::CompatibilityTable)[12] =
    constructCompatibilityTable();

bool areChannelTypesCompatible(u32 trackType, u32 channelType)
{
    // Both values index the table, so a type at or past COUNT would read beyond its rows or bits.
    if (trackType >= SChannel::COUNT || channelType >= SChannel::COUNT)
        return false;
    // Going through the function rather than CompatibilityTable works even while static objects
    // are still being initialised, when that pointer may not be set yet.
    const u8(*table)[12] = constructCompatibilityTable();
    // Track type 1 with channel type 3 reads byte 0 of row 1: 0x1E shifted right by 3 is 3, whose
    // low bit is 1, so they match.
    return (table[trackType][channelType / 8] >> (channelType % 8)) & 1;
}

} // namespace detail

// The result is never null, so findCompatible can give it to strcmp without a check.
const char* ChannelTarget(const SChannel* channel)
{
    const res::File* file = channel ? res::File::owning(channel) : nullptr;
    const char* s = file ? file->str(channel->target) : nullptr;
    return s ? s : "";
}

const char* ChannelParameterName(const SChannel* channel)
{
    const res::File* file = channel ? res::File::owning(channel) : nullptr;
    // A null channel leaves file null, so the type is not read. Below MATERIAL_PARAMETER, sub is
    // not taken as a string reference; for a morph weight its low byte is a target index.
    if (!file || channel->type < SChannel::MATERIAL_PARAMETER)
        return "";
    const char* s = file->str(String{channel->sub});
    return s ? s : "";
}

const char* const* ISceneNodeAnimator::getStringsInternal(E_INTERPOLATION_MODE*)
{
    // The order follows E_INTERPOLATION_MODE, so a mode's value is the index of its name.
    static const char* const names[] = {"Default", "Step", "Linear", nullptr};
    return names;
}

ISceneNodeAnimator::~ISceneNodeAnimator()
{
    if (m_eventsManager)
        m_eventsManager->drop();
    m_eventsManager = nullptr;
}

void ISceneNodeAnimator::setEventsManager(IEventsManager* manager)
{
    // The new manager is grabbed before the old one is dropped, so setting the same manager again
    // cannot release its last reference in between.
    if (manager)
        manager->grab();
    if (m_eventsManager)
        m_eventsManager->drop();
    m_eventsManager = manager;
    // A null manager or one of another kind fails the cast and gets no callback. The callback
    // stays stored here, so manager and callback may be set in either order.
    if (CEventsManager* m = dynamic_cast<CEventsManager*>(manager)) {
        m->m_callback = m_eventsCallback;
        m->m_userData = m_eventsUserData;
    }
}

void ISceneNodeAnimator::setEventsCallback(EventsCallback callback, void* userData)
{
    m_eventsCallback = callback;
    m_eventsUserData = userData;
    if (CEventsManager* m = dynamic_cast<CEventsManager*>(m_eventsManager)) {
        m->m_callback = callback;
        m->m_userData = userData;
    }
}

void ISceneNodeAnimator::updateTime(u32 timeMs)
{
    scene::ITimelineController* ctrl = getTimelineCtrl();
    if (!ctrl)
        return;
    // Read before update, because the events manager needs the time on both sides of the step.
    const s32 prev = ctrl->m_time;
    ctrl->update(int(timeMs));
    if (!m_eventsManager)
        return;
    // The range of the clip or range being played.
    s32 start = ctrl->getCurrentClipStart();
    s32 end = ctrl->getCurrentClipEnd();
    if (const CTimelineController* t = dynamic_cast<const CTimelineController*>(ctrl)) {
        start = t->getRangeStart();
        end = t->getRangeEnd();
    }
    m_eventsManager->onUpdate(prev, ctrl->m_time, start, end);
}

void ISceneNodeAnimator::onBind(scene::ISceneNode* node)
{
    if (node == m_root)
        return;
    // Set before the walk, since findTarget looks everything up from m_root, and kept even when
    // there are no tracks yet.
    m_root = node;
    if (getTargetCount() <= 0)
        return;
    forceBind();
}

void ISceneNodeAnimator::onUnbind(scene::ISceneNode* node)
{
    if (!node)
        return;
    forceUnbind(node->getUID());
    // A node that is being destroyed answers its id no more (its own class is gone), so the
    // targets that are this node are cleared by address as well: none may outlive it.
    const int n = getTargetCount();
    for (int i = 0; i < n; ++i) {
        const SChannel* c = getAnimationTrack(i);
        const u32 type = c ? c->type : 0;
        // Wider than isNodeType: types 6 to 8 and 15 are compared here too.
        const bool nodeTarget = (type >= 1 && type <= 13) || type == 15 || type == 20;
        if (nodeTarget && getTargetAt(i) == node)
            setTarget(i, nullptr, nullptr);
    }
    // Forgetting the root also lets a later onBind of the same node run the walk again, as onBind
    // returns early for an unchanged root.
    if (node == m_root)
        m_root = nullptr;
}

namespace {

// The particle-system parameter a channel type from 28 to 70 animates.
const char* ParticleParameterName(u32 type)
{
    static const char* const Names[43] = {
        "BirthRate", "TargetSize", "SizeVariation", "Speed", "SpeedVariation", "Direction",
        "DirectionVariation", "SpinTime", "SpinVariation", "SpinPhase", "SpinPhaseVariation",
        "SpinAxis", "SpinAxisVariation", "AnimOffset", "AnimOffsetVariation", "AnimLength",
        "AnimLengthVariation", "AnimScaleMultiplier", "AnimScaleMultiplierVariation",
        "BirthRate", "BirthRateVariation", "Life", "LifeVariation", "TargetSize",
        "SizeVariation", "SizeScale", "Speed", "SpeedVariation", "SpeedScale", "Direction",
        "DirectionVariation", "RadiusLength", "Width", "Height", "SpinPhase",
        "SpinPhaseVariation", "SpinTime", "SpinVariation", "SpinScale", "SpinPivotPoint",
        "MotionRandom", "MotionRandomVariation", "MotionRandomScale"};
    // Type 28 is entry 0 and type 70 is entry 42. Names recur: types 28 and 47 both give
    // BirthRate, so the position in the list matters, not the name alone.
    return type >= 28 && type <= 70 ? Names[type - 28] : "";
}

bool isNodeType(u32 t) { return (t >= 1 && t <= 5) || (t >= 9 && t <= 13) || t == 20; }

} // namespace

// Needs a non-null m_root, which forceBind checks. Returning true with a null target makes
// forceBind clear the track's old binding; returning false leaves that binding alone.
bool ISceneNodeAnimator::findTarget(int i, void*& target, CApplicatorInfo*& info,
                                    CMaterialApplicatorInfo& tmp)
{
    target = nullptr;
    info = nullptr;
    const SChannel* c = getAnimationTrack(i);
    if (!c)
        return true;
    const u32 type = c->type;
    if (isNodeType(type)) {
        scene::ISceneNode* node = m_root->getSceneNodeFromUID(getBindURI(i));
        if (node) {
            target = node;
            // Registers the animator with the node; forceUnbindAll undoes this through
            // removeBindedAnimator.
            node->addBindedAnimator(this);
        }
        return true;
    }
    if (type == SChannel::ROOT) {
        target = m_root;
        return true;
    }
    // Lights, materials and the parameters of materials are found in the root's registries; a
    // root of another kind (or a scene without that id) gives no target.
    CRootSceneNode* root = dynamic_cast<CRootSceneNode*>(m_root);
    if (!root)
        return true;
    const char* id = getBindURI(i);
    if (type == SChannel::LIGHT_COLOR) {
        if (CLightSceneNode* light = root->getLight(id))
            target = light->getLight().get();
        return true;
    }
    if (type == SChannel::MATERIAL || (type >= SChannel::MATERIAL_PARAMETER && type < SChannel::COUNT)) {
        // The root keeps its materials alive: the binding holds a plain pointer.
        const intrusive_ptr<video::CMaterial> material = root->getMaterial(id, nullptr);
        if (!material)
            return true;
        target = material.get();
        // A whole material needs no extra information. A parameter also carries its name and id,
        // with 0xFFFF as the id when the material has no renderer. info points at the caller's
        // tmp, so tmp must last until setTarget has cloned it.
        if (type != SChannel::MATERIAL) {
            tmp.parameterName = ChannelParameterName(c);
            const video::CMaterialRenderer* renderer = material->getMaterialRenderer().get();
            tmp.parameterId = renderer ? renderer->getParameterID(tmp.parameterName, 0) : 0xFFFFu;
            info = &tmp;
        }
        return true;
    }
    if (type >= SChannel::PARTICLE_FIRST && type <= SChannel::PARTICLE_LAST) {
        IParticleSystemSceneNode* particles =
            dynamic_cast<IParticleSystemSceneNode*>(root->getParticleSystem(id));
        if (!particles)
            return true;
        // Scales a newer system animates over life keep their binding as it is.
        static const u32 Guarded[4] = {53, 56, 66, 70};
        if (const CVantryNewParticleSystemSceneNode* newer =
                dynamic_cast<const CVantryNewParticleSystemSceneNode*>(particles))
            for (u32 k = 0; k < 4; ++k)
                if (type == Guarded[k] && newer->isOverLife(k))
                    return false;
        // These types write three floats. Types 34 and 58 both name DirectionVariation, but 34
        // expects one float and 58 a vector, so the type check below lets only the one that fits
        // the parameter bind.
        const bool vector = type == 33 || type == 39 || type == 57 || type == 58 || type == 67;
        const ps::SPParameter p = particles->getParticleSystemParameter(ParticleParameterName(type));
        // A track writes one float or three: only a parameter of that type is a target.
        if (p.Address && p.Type == (vector ? ps::EPType::Vec3 : ps::EPType::F32))
            target = p.Address;
        return true;
    }
    if (type == SChannel::MORPH_WEIGHT) {
        // The weight of target k (the channel's first sub byte) of the root's morphing mesh.
        if (CMorphingMesh* morph = dynamic_cast<CMorphingMesh*>(root->getMorphingMesh(id)))
            target = morph->getWeight(c->sub & 0xFF);
        return true;
    }
    // Any type not handled above ends with a null target.
    return true;
}

void ISceneNodeAnimator::forceBind()
{
    if (!m_root)
        return;
    const int n = getTargetCount();
    // The locals are fresh for each track, so one track's material information cannot reach the
    // next.
    for (int i = 0; i < n; ++i) {
        void* target = nullptr;
        CApplicatorInfo* info = nullptr;
        CMaterialApplicatorInfo tmp;
        if (findTarget(i, target, info, tmp))
            setTarget(i, target, info);
    }
}

// Only targets are cleared: the root and the registrations with nodes stay as they are.
void ISceneNodeAnimator::forceUnbind(const char* id)
{
    if (!id)
        return;
    const int n = getTargetCount();
    for (int i = 0; i < n; ++i) {
        const char* uri = getBindURI(i);
        if (uri && std::strcmp(uri, id) == 0)
            setTarget(i, nullptr, nullptr);
    }
}

void ISceneNodeAnimator::forceUnbindAll()
{
    // Held: removing the last registration must not destroy the animator inside its own walk.
    grab();
    // A copy, so the walk keeps its root even if m_root is cleared while nodes let go of the
    // animator.
    scene::ISceneNode* root = m_root;
    const int n = getTargetCount();
    for (int i = 0; i < n; ++i) {
        if (root)
            if (scene::ISceneNode* node = root->getSceneNodeFromUID(getBindURI(i)))
                node->removeBindedAnimator(this);
        setTarget(i, nullptr, nullptr);
    }
    m_root = nullptr;
    // Comes last because it may destroy the animator; no member may be touched after it.
    drop();
}

void ISceneNodeAnimator::setTarget(const char* id, void* target)
{
    if (!id)
        return;
    const int n = getTargetCount();
    for (int i = 0; i < n; ++i) {
        const char* uri = getBindURI(i);
        if (uri && std::strcmp(uri, id) == 0) {
            setTarget(i, target, nullptr);
            return;
        }
    }
}

int ISceneNodeAnimator::findCompatible(const SChannel& channel)
{
    const char* id = ChannelTarget(&channel);
    const int n = getTargetCount();
    for (int i = 0; i < n; ++i) {
        const SChannel* c = getAnimationTrack(i);
        const char* uri = getBindURI(i);
        if (!c || !uri || std::strcmp(uri, id) != 0)
            continue;
        // Morph tracks are told apart by target index instead of the type table. Sub values 0x0102
        // and 0x0302 both mean index 2 and match.
        if (channel.type == SChannel::MORPH_WEIGHT) {
            if ((c->sub & 0xFF) == (channel.sub & 0xFF))
                return i;
            continue;
        }
        if (detail::areChannelTypesCompatible(c->type, channel.type))
            return i;
    }
    return -1;
}

bool ISceneNodeAnimator::hasCompatibleTarget(const SChannel& channel)
{
    return findCompatible(channel) >= 0;
}

bool ISceneNodeAnimator::setCompatibleTarget(const SChannel& channel, void* target)
{
    const int i = findCompatible(channel);
    if (i < 0)
        return false;
    // No applicator information is passed, so the track gets the bare pointer.
    setTarget(i, target, nullptr);
    return true;
}

} // namespace collada
} // namespace vantry
