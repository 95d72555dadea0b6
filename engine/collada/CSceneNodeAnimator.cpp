/*
 * Samples the animation records of a model file at the timeline's local time and writes the
 * results to bound targets. The constructor sets up the timeline; addAnimationTrack and setTarget
 * fill m_bindings, whose order gives the index i used by the queries. Computing and applying both
 * go through evaluate, which updates the time, fetches the key data for it and runs the tracks. A
 * binding is passed over until it has a target.
 */
#include "engine/collada/CSceneNodeAnimator.h"

#include "engine/collada/CTimelineController.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/ISceneNode.h"

namespace vantry {
namespace collada {

CSceneNodeAnimator::CSceneNodeAnimator(const CColladaDatabase& db,
                                       const SLibraryAnimationClips* clips)
    : collada::IObject(db), m_database(db), m_clipLibrary(clips)
{
    const SCollada* root = m_database.getRoot();
    m_sharedKeys = root && root->sharedKeyTimes != 0;
    if (root) {
        m_start = root->wholeFile.start;
        m_end = root->wholeFile.end;
    }
    CTimelineController* ctrl =
        new CTimelineController(m_database.isValid() ? &m_database.getFile() : nullptr);
    // A library with clips takes precedence over the whole-file range; the controller ignores the
    // bounds given to setRange once it has a library.
    if (clips && m_database.isValid() && m_database.getFile().count(clips->clips) > 0)
        ctrl->setClipLibrary(clips, &m_database.getFile());
    else
        ctrl->setRange(m_start, m_end, true);
    // Subtracted in 64 bits so that extreme bounds from the file do not overflow on the way. This
    // stays the whole-file length even when the timeline plays clip 0.
    m_length = s32(s64(m_end) - s64(m_start));
    setTimelineCtrl(ctrl);
    // Gives up the creator's reference; the one held through setTimelineCtrl keeps the controller.
    ctrl->drop();
}

CSceneNodeAnimator::~CSceneNodeAnimator()
{
    removeAnimationTracks();
    m_block = nullptr;
}

void CSceneNodeAnimator::addAnimationTrack(const SAnimation* animation)
{
    SBinding b;
    b.animation = animation;
    // SBinding has no destructor, so the copies made here and when the vector grows free nothing.
    // The applicator clone goes away through the explicit deletes in this class.
    m_bindings.push_back(b);
}

// Removes the first binding of this animation. The bindings behind it move down by one, so target
// indexes held elsewhere change.
void CSceneNodeAnimator::removeAnimationTrack(const SAnimation* animation)
{
    for (auto it = m_bindings.begin(); it != m_bindings.end(); ++it) {
        if (it->animation != animation)
            continue;
        delete it->applicatorInfo;
        m_bindings.erase(it);
        return;
    }
}

void CSceneNodeAnimator::removeAnimationTracks()
{
    for (SBinding& b : m_bindings) {
        delete b.applicatorInfo;
        // Cleared so that a second call, such as the destructor's, does not delete it again.
        b.applicatorInfo = nullptr;
    }
}

void CSceneNodeAnimator::serializeAttributes(io::IAttributes* out,
                                             io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->addFloat("BlendOutWeight", m_blendOutWeight, false);
    out->addFloat("Start", f32(m_start) / 1000.f, true);
    out->addFloat("End", f32(m_end) / 1000.f, true);
    out->addFloat("Length", f32(m_length) / 1000.f, true);
    out->addEnum("Interpolation Type", s32(m_interpolationMode),
                 getStringsInternal(static_cast<E_INTERPOLATION_MODE*>(nullptr)), false);
    // Unbound: no node to name.
    out->addString("Binded to", m_root ? m_root->getUID() : "", true);
    out->addString("Source",
                   m_database.isValid() ? m_database.getResFile()->getName() : "", true);
}

void CSceneNodeAnimator::animateNode(scene::ISceneNode*, u32 timeMs)
{
    applyAnimationValues(timeMs);
}

void CSceneNodeAnimator::updateTime(u32 timeMs)
{
    // Without bindings the timeline stands still.
    if (!m_bindings.empty())
        ISceneNodeAnimator::updateTime(timeMs);
}

void CSceneNodeAnimator::computeAnimationValues(u32 timeMs) { evaluate(timeMs, false); }

void CSceneNodeAnimator::applyAnimationValues(u32 timeMs) { evaluate(timeMs, true); }

void CSceneNodeAnimator::evaluate(u32 timeMs, bool apply)
{
    if (m_bindings.empty())
        return;
    // Comes before the read of m_time below, so that the values belong to this timeMs and not to
    // the previous one.
    ISceneNodeAnimator::updateTime(timeMs);
    s32 t = m_start;
    if (const scene::ITimelineController* ctrl = getTimelineCtrl())
        t = ctrl->m_time;
    else if (m_length > 0) // without a length there is nothing to wrap: the range start
        t = s32(timeMs % u32(m_length) + u32(m_start));
    const bool interpolate = m_interpolationMode != EIM_STEP;
    const CAnimationData* data = getAnimationData(t);
    if (!data)
        return; // no key data for this time: nothing to write
    SAnimationAccessorCache cache;
    cache.enabled = m_sharedKeys ? 1 : 0;
    const res::File& file = m_database.getFile();
    for (size_t i = 0; i < m_bindings.size(); ++i) {
        SBinding& b = m_bindings[i];
        IAnimationTrackEx* track = b.target ? getAnimationTrackEx(int(i)) : nullptr;
        if (!track)
            continue;
        SAnimationAccessor acc(&file, b.animation, data, &cache);
        // With shared key times one key position fits all tracks, so they share binding 0's hint;
        // otherwise each binding keeps its own.
        int& hint = m_sharedKeys ? m_bindings[0].keyIndex : b.keyIndex;
        // The target means different things here: applying hands it to the track with the
        // applicator information, while computing uses it as a plain value buffer, such as a
        // blender's slot, with room for getTargetSize bytes.
        if (apply)
            track->applyValue(acc, t, b.target, b.applicatorInfo, hint, interpolate);
        else
            track->getValue(acc, t, b.target, hint, interpolate);
    }
}

const SAnimationClip* CSceneNodeAnimator::currentClip() const
{
    const SCollada* root = m_database.getRoot();
    if (!root)
        return nullptr;
    // The index counts only when the library has clips; otherwise the whole-file range serves as
    // the clip.
    const int c = getTimelineCtrl() ? getTimelineCtrl()->getCurrentClipIndex() : 0;
    if (m_clipLibrary && m_database.getFile().count(m_clipLibrary->clips) > 0)
        return m_database.getAnimationClip(c);
    return &root->wholeFile;
}

const CAnimationData* CSceneNodeAnimator::getAnimationData(int timeMs)
{
    const SAnimationClip* clip = currentClip();
    CAnimationStreamingManager* streaming = CAnimationStreamingManager::Instance;
    if (!clip || !streaming)
        return nullptr;
    s32 t = timeMs;
    // Times outside the clip use its nearest end: for a clip 1000..2000, time 2500 looks up the
    // data at 2000.
    if (t < clip->start)
        t = clip->start;
    if (t > clip->end)
        t = clip->end;
    SAnimationBlockSearchKey key;
    key.database = m_database;
    key.clip = clip;
    key.time = t;
    // m_block keeps the reference to the block whose data is returned. A later call may replace
    // it, so callers use the pointer at once and do not store it.
    streaming->getAnimationBlock(key, m_block);
    return m_block ? m_block->getData() : nullptr;
}

const SChannel* CSceneNodeAnimator::getAnimationTrack(int i)
{
    return m_database.getFirstChannel(m_bindings[size_t(i)].animation);
}

IAnimationTrackEx* CSceneNodeAnimator::getAnimationTrackEx(int i)
{
    if (!m_database.isValid())
        return nullptr;
    // Tracks runs parallel to the root's animation list: the record's position there picks the
    // track. A record outside the list, or a shorter Tracks, gives null.
    const int index =
        m_database.indexOf(m_database.getRoot()->animations, m_bindings[size_t(i)].animation);
    const std::vector<IAnimationTrackEx*>& tracks = m_database.getResFile()->Tracks;
    return index >= 0 && size_t(index) < tracks.size() ? tracks[size_t(index)] : nullptr;
}

void CSceneNodeAnimator::setTarget(int i, void* target, const CApplicatorInfo* info)
{
    SBinding& b = m_bindings[size_t(i)];
    b.target = target;
    delete b.applicatorInfo;
    // The binding owns a clone, so the caller keeps its info; null leaves the binding without one.
    b.applicatorInfo = info ? info->clone() : nullptr;
}

const char* CSceneNodeAnimator::getBindURI(int i)
{
    const SChannel* c = getAnimationTrack(i);
    const char* s = c ? m_database.getFile().str(c->target) : nullptr;
    return s ? s : "";
}

int CSceneNodeAnimator::getTargetSize(int i)
{
    const IAnimationTrackEx* t = getAnimationTrackEx(i);
    return t ? int(t->getValueSize()) : 0;
}

// Tracks that cannot be found add 0. Sizes 12, 16 and 12 give 40, the bytes a blender reserves per
// animator.
int CSceneNodeAnimator::getTargetsSize()
{
    int n = 0;
    for (int i = 0; i < getTargetCount(); ++i)
        n += getTargetSize(i);
    return n;
}

// Samples one track at any time without moving the timeline or needing a target; out stays as it
// was when there is no track or key data. It does go through getAnimationData, so m_block may
// change.
void CSceneNodeAnimator::getAnimationValue(int i, int timeMs, void* out)
{
    IAnimationTrackEx* track = getAnimationTrackEx(i);
    const CAnimationData* data = getAnimationData(timeMs);
    if (!track || !data)
        return;
    SBinding& b = m_bindings[size_t(i)];
    SAnimationAccessorCache cache; // not enabled
    SAnimationAccessor acc(&m_database.getFile(), b.animation, data, &cache);
    track->getValue(acc, timeMs, out, b.keyIndex, m_interpolationMode != EIM_STEP);
}

void* CSceneNodeAnimator::getTargetAt(int i) const { return m_bindings[size_t(i)].target; }

} // namespace collada
} // namespace vantry
