/*
 * Merges the animations of several model files into one track list and plays one file at a time
 * against it. Libraries are added first; compile then collects the tracks, prunes them and fills a
 * table of bindings with one row per library. An animator is initialised after compile, because
 * init sizes its targets, applicators and key hints by the track count. On each evaluation it
 * advances its timeline, fetches the key data for the resulting time and writes each bound,
 * enabled track's default and then its animated value. Switching libraries keeps the targets and
 * moves the start of the row.
 */
#include "engine/collada/CAnimationSet.h"

#include "engine/collada/CTimelineController.h"
#include "engine/core/os.h"
#include "engine/scene/ISceneNode.h"

#include <cstdio>
#include <cstring>

namespace vantry {
namespace collada {

// --- The set. ---

CAnimationSet::~CAnimationSet() = default;

// The library counts at once in getAnimationCount, but it has no bindings, and its start, end and
// length read as 0, until compile runs. Compile after the last library is added.
int CAnimationSet::addAnimationLibrary(const CColladaDatabase& database)
{
    m_libraries.push_back(database);
    return int(m_libraries.size()) - 1;
}

int CAnimationSet::addAnimationLibrary(const char* name)
{
    // A null name or a missing file manager leaves this database invalid, so both cases end in the
    // same error path as a file that does not load.
    CColladaDatabase db;
    if (name && CResFileManager::Inst) {
        CScopedFlag keep(CResFileManager::Inst->m_autoUnload, false);
        db = CColladaDatabase(name);
    }
    if (!db.isValid()) {
        vantry::os::Printer::logf(vantry::ELL_ERROR, "ERROR: CAnimationSet::addAnimationLibrary: Unable to add url: %s",
                                  name ? name : "");
        // With three libraries already present a failed load returns 2, the index of the third. A
        // caller that must notice the failure can compare getAnimationCount before and after.
        return int(m_libraries.size()) - 1;
    }
    return addAnimationLibrary(db);
}

// Decides whether two channels drive the same thing and may share a track: compatible types and
// the same target name, plus the same weight index for morphs or the same parameter name for
// materials. Compatible types alone are not enough, since one node or material can have several
// such channels.
bool CAnimationSet::matches(const SChannel& track, const SChannel& c) const
{
    if (!detail::areChannelTypesCompatible(track.type, c.type))
        return false;
    if (std::strcmp(ChannelTarget(&track), ChannelTarget(&c)) != 0)
        return false;
    // Only the low byte of sub takes part: 0x0103 and 0x0203 both give 3 and share a track.
    if (c.type == SChannel::MORPH_WEIGHT)
        return (track.sub & 0xFF) == (c.sub & 0xFF);
    if (c.type == SChannel::MATERIAL_PARAMETER)
        return std::strcmp(ChannelParameterName(&track), ChannelParameterName(&c)) == 0;
    return true;
}

// Only the animation's first channel identifies it. The first animation to bring a channel
// supplies the set's track; later equivalents from other libraries just get its index back. Null
// input, an animation without a channel and one without a track object all give -1 and leave the
// lists unchanged.
int CAnimationSet::addAnimation(const SAnimation* animation)
{
    const res::File* file = animation ? res::File::owning(animation) : nullptr;
    const SChannel* c = file ? file->at(animation->channels, 0) : nullptr;
    if (!c)
        return -1;
    for (size_t k = 0; k < m_channels.size(); ++k)
        if (matches(*m_channels[k], *c))
            return int(k);
    IAnimationTrackEx* track = CColladaDatabase::getAnimationTrackEx(animation);
    if (!track)
        return -1;
    m_channels.push_back(c);
    m_tracks.push_back(track);
    return int(m_channels.size()) - 1;
}

// m_channels and m_tracks are parallel, so both lose the same index. Later tracks move down by
// one, which is why bindings are built only after pruning.
void CAnimationSet::removeTrack(size_t k)
{
    m_channels.erase(m_channels.begin() + std::ptrdiff_t(k));
    m_tracks.erase(m_tracks.begin() + std::ptrdiff_t(k));
}

// Works in four steps whose order matters: collect the tracks, prune them, fix the track count and
// build the bindings, then copy each library's time range. The track lists are not cleared first;
// on a second call equivalent channels are matched to the tracks already there.
void CAnimationSet::compile()
{
    // Clears the marks of an earlier compile, so that the marks set below describe this one.
    if (m_template)
        m_template->setUnAdded();
    for (const CColladaDatabase& lib : m_libraries) {
        const SCollada* root = lib.getRoot();
        if (!root)
            continue;
        const res::File& f = lib.getFile();
        for (s32 i = 0, n = f.count(root->animations); i < n; ++i) {
            const SAnimation* a = f.at(root->animations, i);
            // With a template, only channels that hit one of its targets are taken, which leaves
            // out morph weights and material parameters. The call also marks the target as added,
            // and addChannels below relies on that mark.
            if (m_template && !m_template->isAnimationExist(lib.getFirstChannel(a)))
                continue;
            addAnimation(a);
        }
    }
    if (m_template)
        m_template->addChannels();

    // Pruning: a track that some library neither animates nor gives a default for.
    for (const CColladaDatabase& lib : m_libraries) {
        // k advances only when the track is kept; after a removal the next track already sits at
        // index k. One library that can supply neither animation nor default is enough to remove a
        // track under EMB_REMOVE.
        for (size_t k = 0; k < m_channels.size();) {
            const SChannel* c = m_channels[k];
            const void* def = nullptr;
            if (lib.getBlendableAnimation(c) || lib.getDefaultValue(c, &def) ||
                (m_template && m_template->getDefaultValue(c, &def)) ||
                m_mismatchBehavior != EMB_REMOVE) {
                ++k;
                continue;
            }
            removeTrack(k);
        }
    }

    m_animatedTrackCount = u32(m_channels.size());
    const size_t count = m_animatedTrackCount;
    // One row per library, one column per track. With 3 libraries and 40 tracks there are 120
    // bindings, and track 5 of library 2 is at 2 * 40 + 5 = 85. Animators use the same layout
    // through m_firstBinding.
    m_bindings.assign(m_libraries.size() * count, SBinding());
    for (size_t i = 0; i < m_libraries.size(); ++i) {
        const CColladaDatabase& lib = m_libraries[i];
        for (size_t k = 0; k < count; ++k) {
            SBinding& b = m_bindings[i * count + k];
            const SChannel* c = m_channels[k];
            const SAnimation* a = lib.getBlendableAnimation(c);
            // Asked for animated tracks too, because the default is what shows while key data is
            // not available. The template's default is consulted only for tracks the library does
            // not animate.
            const bool hasDefault = lib.getDefaultValue(c, &b.defaultValue);
            if (a) {
                b.kind = 2;
                b.animation = a;
            } else {
                b.kind = 1;
                if (!hasDefault && m_template)
                    m_template->getDefaultValue(c, &b.defaultValue);
            }
        }
    }
    m_starts.assign(m_libraries.size(), 0);
    m_ends.assign(m_libraries.size(), 0);
    m_lengths.assign(m_libraries.size(), 0);
    for (size_t i = 0; i < m_libraries.size(); ++i) {
        if (const SCollada* root = m_libraries[i].getRoot()) {
            m_starts[i] = root->wholeFile.start;
            m_ends[i] = root->wholeFile.end;
            // Subtracted in 64 bits because the difference of two s32 values can overflow: from
            // -2000000000 to 2000000000 is 4000000000.
            m_lengths[i] = s32(s64(m_ends[i]) - s64(m_starts[i]));
        }
    }
}

void CAnimationSet::addAnimationTemplate(const CColladaDatabase* database)
{
    m_template.reset(new CAnimationSetTransformationTemplate(database));
}

void CAnimationSet::addAnimationTemplate(scene::ISceneNode* node, const CColladaDatabase* database)
{
    m_template.reset(new CAnimationSetTransformationTemplate(node, database));
}

void CAnimationSet::remAnimationTemplate() { m_template.reset(); }

s32 CAnimationSet::getAnimationLength(int i) const
{
    return i >= 0 && size_t(i) < m_lengths.size() ? m_lengths[size_t(i)] : 0;
}

s32 CAnimationSet::getAnimationStart(int i) const
{
    return i >= 0 && size_t(i) < m_starts.size() ? m_starts[size_t(i)] : 0;
}

s32 CAnimationSet::getAnimationEnd(int i) const
{
    return i >= 0 && size_t(i) < m_ends.size() ? m_ends[size_t(i)] : 0;
}

// --- The set animator. ---

namespace {

// The track chosen for a library's animation when its file loaded. Libraries may store the
// keys of one merged track differently (16-bit in one file, float in another): each library's
// keys are read by the decoder chosen for them; the set's track serves when there is none.
IAnimationTrackEx* LibraryTrack(const CColladaDatabase& lib, const SAnimation* animation,
                                IAnimationTrackEx* fallback)
{
    // getRoot() is not null here: both callers first obtain key data, and getAnimationData returns
    // none without a root. An animation that is not in the library's list gives a negative index
    // and so the fallback.
    const int i = lib.indexOf(lib.getRoot()->animations, animation);
    const std::vector<IAnimationTrackEx*>& tracks = lib.getResFile()->Tracks;
    IAnimationTrackEx* t = i >= 0 && size_t(i) < tracks.size() ? tracks[size_t(i)] : nullptr;
    // A library whose track writes values of another size than the set's (two files giving one
    // parameter different widths) would write past the target: the set's track serves then.
    return t && (!fallback || t->getValueSize() == fallback->getValueSize()) ? t : fallback;
}

} // namespace

// The animator owns its applicator copies and holds a counted reference to the set; the targets
// belong to whoever bound them.
CSceneNodeAnimatorSet::CSceneNodeAnimatorSet(const intrusive_ptr<CAnimationSet>& set)
{
    init(set);
}

CSceneNodeAnimatorSet::~CSceneNodeAnimatorSet()
{
    for (CApplicatorInfo* info : m_applicators)
        delete info;
    m_block = nullptr;
}

// Applicators beyond the new track count are deleted before resize drops their pointers. Targets
// and applicators at lower indices survive, so a new set with other tracks needs its targets bound
// again.
void CSceneNodeAnimatorSet::init(const intrusive_ptr<CAnimationSet>& set)
{
    m_animationSet = set;
    const size_t n = set ? set->getAnimatedTrackCount() : 0;
    for (size_t i = n; i < m_applicators.size(); ++i)
        delete m_applicators[i];
    m_targets.resize(n, nullptr);
    m_applicators.resize(n, nullptr);
    m_keyHints.resize(n, 0);
    CTimelineController* ctrl = new CTimelineController();
    setTimelineCtrl(ctrl);
    ctrl->drop();
    setCurrentAnimation(0);
}

// Selects the row of bindings and gives the timeline the clips or range of the new library. With
// 40 tracks, library 2 starts at binding 80.
void CSceneNodeAnimatorSet::setCurrentAnimation(int index)
{
    if (!m_animationSet || index < 0 || index >= m_animationSet->getAnimationCount())
        return;
    m_length = m_animationSet->getAnimationLength(index);
    m_currentAnimation = index;
    m_firstBinding = m_animationSet->getAnimatedTrackCount() * u32(index);
    const CColladaDatabase& lib = m_animationSet->getDatabase(index);
    const SLibraryAnimationClips* clips = lib.getAnimationClipLibrary();
    CTimelineController* ctrl = dynamic_cast<CTimelineController*>(getTimelineCtrl());
    if (!getTimelineCtrl())
        return;
    if (ctrl) {
        if (clips && lib.getFile().count(clips->clips) > 0) {
            ctrl->setClipLibrary(clips, &lib.getFile());
        } else {
            // Clears the clips of the library played before; without this the controller would go
            // on using them for a file that has none.
            ctrl->setClipLibrary(nullptr, nullptr);
            ctrl->setRange(m_animationSet->getAnimationStart(index),
                           m_animationSet->getAnimationEnd(index), true);
        }
    } else {
        getTimelineCtrl()->setRange(m_animationSet->getAnimationStart(index),
                                    m_animationSet->getAnimationEnd(index), true);
    }
    const SCollada* root = lib.getRoot();
    const SAnimationEvents* events = root ? lib.getFile().get(root->events) : nullptr;
    IEventsManager* manager = events ? new CEventsManager(lib, events) : nullptr;
    // Set even when null, so the events of the previous library do not keep running.
    setEventsManager(manager);
    if (manager)
        manager->drop();
}

const char* CSceneNodeAnimatorSet::getAnimationVisualSceneID(int i) const
{
    const CColladaDatabase& lib = m_animationSet->getDatabase(i);
    const SVisualScene* scene = lib.getVisualScene(0);
    const char* id = scene ? lib.getFile().str(scene->id) : nullptr;
    return id ? id : "";
}

// Picks the current clip, or the whole file when the library has no clips, and clamps the time to
// it: for a clip from 1000 to 2000, 2500 becomes 2000. The result belongs to the block held in
// m_block, so use it before the next call, which may replace that block.
const CAnimationData* CSceneNodeAnimatorSet::getAnimationData(int timeMs)
{
    const CColladaDatabase& lib = m_animationSet->getDatabase(m_currentAnimation);
    const SCollada* root = lib.getRoot();
    CAnimationStreamingManager* streaming = CAnimationStreamingManager::Instance;
    if (!root || !streaming)
        return nullptr;
    const int c = getTimelineCtrl() ? getTimelineCtrl()->getCurrentClipIndex() : 0;
    const SLibraryAnimationClips* clips = lib.getAnimationClipLibrary();
    const SAnimationClip* clip = clips && lib.getFile().count(clips->clips) > 0
                                     ? lib.getAnimationClip(c)
                                     : &root->wholeFile;
    if (!clip)
        return nullptr;
    SAnimationBlockSearchKey key;
    key.database = lib;
    key.clip = clip;
    key.time = timeMs < clip->start ? clip->start : timeMs > clip->end ? clip->end : timeMs;
    streaming->getAnimationBlock(key, m_block);
    return m_block ? m_block->getData() : nullptr;
}

// The node is not needed: values go to the pointers bound with setTarget.
void CSceneNodeAnimatorSet::animateNode(scene::ISceneNode*, u32 timeMs)
{
    applyAnimationValues(timeMs);
}

void CSceneNodeAnimatorSet::computeAnimationValues(u32 timeMs) { evaluate(timeMs, false); }

void CSceneNodeAnimatorSet::applyAnimationValues(u32 timeMs) { evaluate(timeMs, true); }

// Shared by both entry points: apply sends values through each track's applicator, otherwise the
// raw values are copied into the targets.
void CSceneNodeAnimatorSet::evaluate(u32 timeMs, bool apply)
{
    const u32 count = m_animationSet ? m_animationSet->getAnimatedTrackCount() : 0;
    if (count == 0 && !m_eventsManager)
        return;
    // Must come before the controller's time is read below. It also runs for a set without tracks
    // when there is an events manager.
    updateTime(timeMs);
    s32 t = 0; // without a controller and a length there is nothing to wrap
    // The controller has already handled looping. Without one the time wraps at the library's
    // length: 2500 with a length of 1000 gives 500.
    if (const scene::ITimelineController* ctrl = getTimelineCtrl())
        t = ctrl->m_time;
    else if (m_length > 0)
        t = s32(timeMs % u32(m_length));
    // Arrays smaller than the track count mean the set was compiled again after init; indexing
    // them would run past the end.
    if (count == 0 || m_targets.size() < count)
        return;
    const bool interpolate = m_interpolationMode != EIM_STEP;
    const CColladaDatabase& lib = m_animationSet->getDatabase(m_currentAnimation);
    const bool shared = lib.getRoot() && lib.getRoot()->sharedKeyTimes != 0;
    const CAnimationData* data = getAnimationData(t);
    SAnimationAccessorCache cache;
    cache.enabled = shared ? 1 : 0;
    for (u32 i = 0; i < count; ++i) {
        void* target = m_targets[i];
        if (!target || !isTrackEnabled(int(i)))
            continue;
        const CAnimationSet::SBinding& b = m_animationSet->getBinding(int(m_firstBinding + i));
        IAnimationTrackEx* track = m_animationSet->getAnimationTrackEx(int(i));
        // Written first so that an animated track without key data still shows its default. When
        // there are keys, the value below replaces it.
        if (b.defaultValue) {
            if (apply)
                track->applyValue(const_cast<void*>(b.defaultValue), target, m_applicators[i]);
            else
                std::memcpy(target, b.defaultValue, track->getValueSize());
        }
        if (b.kind != 2 || !data)
            continue;
        IAnimationTrackEx* own = LibraryTrack(lib, b.animation, track);
        SAnimationAccessor acc(&lib.getFile(), b.animation, data, &cache);
        // When all tracks of a file share their key times, one search position serves them all,
        // and the cache above is enabled for the same reason.
        int& hint = shared ? m_keyHints[0] : m_keyHints[i];
        if (apply)
            own->applyValue(acc, t, target, m_applicators[i], hint, interpolate);
        else
            own->getValue(acc, t, target, hint, interpolate);
    }
}

const SChannel* CSceneNodeAnimatorSet::getAnimationTrack(int i)
{
    return m_animationSet->getAnimationTrack(i);
}

IAnimationTrackEx* CSceneNodeAnimatorSet::getAnimationTrackEx(int i)
{
    return m_animationSet->getAnimationTrackEx(i);
}

// Stores the target pointer as it is but clones the applicator, so the caller keeps ownership of
// info. The previous clone is deleted here. A null target unbinds the track, and evaluate then
// skips it.
void CSceneNodeAnimatorSet::setTarget(int i, void* target, const CApplicatorInfo* info)
{
    if (i < 0 || size_t(i) >= m_targets.size())
        return;
    m_targets[size_t(i)] = target;
    delete m_applicators[size_t(i)];
    m_applicators[size_t(i)] = info ? info->clone() : nullptr;
}

const char* CSceneNodeAnimatorSet::getBindURI(int i) { return m_animationSet->getTrackTarget(i); }

int CSceneNodeAnimatorSet::getTargetCount()
{
    return m_animationSet ? int(m_animationSet->getAnimatedTrackCount()) : 0;
}

int CSceneNodeAnimatorSet::getTargetSize(int i)
{
    return int(m_animationSet->getAnimationTrackEx(i)->getValueSize());
}

// Plain sum without padding: tracks of 12, 16 and 12 bytes give 40.
int CSceneNodeAnimatorSet::getTargetsSize()
{
    int n = 0;
    for (int i = 0; i < getTargetCount(); ++i)
        n += getTargetSize(i);
    return n;
}

// Reads one track at any time without moving the timeline or touching its target. out must hold
// getTargetSize(track) bytes; it stays unwritten when the track has neither a default nor key
// data.
void CSceneNodeAnimatorSet::getAnimationValue(int track, int timeMs, void* out)
{
    const CAnimationSet::SBinding& b = m_animationSet->getBinding(int(m_firstBinding) + track);
    IAnimationTrackEx* t = m_animationSet->getAnimationTrackEx(track);
    if (b.defaultValue)
        std::memcpy(out, b.defaultValue, t->getValueSize());
    if (b.kind != 2)
        return;
    const CAnimationData* data = getAnimationData(timeMs);
    if (!data)
        return;
    const CColladaDatabase& lib = m_animationSet->getDatabase(m_currentAnimation);
    const bool shared = lib.getRoot() && lib.getRoot()->sharedKeyTimes != 0;
    SAnimationAccessorCache cache; // not enabled
    SAnimationAccessor acc(&lib.getFile(), b.animation, data, &cache);
    int& hint = shared ? m_keyHints[0] : m_keyHints[size_t(track)];
    LibraryTrack(lib, b.animation, t)->getValue(acc, timeMs, out, hint,
                                                m_interpolationMode != EIM_STEP);
}

void* CSceneNodeAnimatorSet::getTargetAt(int i) const
{
    return i >= 0 && size_t(i) < m_targets.size() ? m_targets[size_t(i)] : nullptr;
}

} // namespace collada
} // namespace vantry
