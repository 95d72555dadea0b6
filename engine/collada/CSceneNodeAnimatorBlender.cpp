/*
 * Lays out one value buffer for several animators and mixes the slots of each target by weight.
 * compile points the animators at their slots; evaluate lets the weighted ones fill them,
 * normalises the weights and has animator 0's tracks combine each block into m_targets. Animator 0
 * defines the target list, so most queries by index are passed on to it. Adding an animator stops
 * evaluation until compile has run again.
 */
#include "engine/collada/CSceneNodeAnimatorBlender.h"


#include <cstring>

namespace vantry {
namespace collada {

CSceneNodeAnimatorBlender::~CSceneNodeAnimatorBlender()
{
    for (ISceneNodeAnimator* a : m_animators)
        a->drop();
    for (CApplicatorInfo* info : m_applicators)
        delete info;
}

void CSceneNodeAnimatorBlender::addAnimator(ISceneNodeAnimator* animator)
{
    if (!animator)
        return;
    animator->grab();
    m_animators.push_back(animator);
    m_needsCompile = true;
}

void CSceneNodeAnimatorBlender::compile(std::vector<u8>* buffer)
{
    if (m_animators.empty())
        return;
    ISceneNodeAnimator* first = m_animators[0];
    const size_t n = m_animators.size();
    const size_t targets = size_t(first->getTargetCount() > 0 ? first->getTargetCount() : 0);
    const size_t bytes = n * size_t(first->getTargetsSize() > 0 ? first->getTargetsSize() : 0);
    // The block pointers and the animators' targets set below point into this vector, so a
    // caller's buffer must outlive their use and not be resized after compile.
    std::vector<u8>& values = buffer ? *buffer : m_values;
    // A caller's buffer smaller than the layout would be written past its end: it grows.
    if (values.size() < bytes)
        values.resize(bytes);
    m_weights.assign(n, 0.f);
    m_valueBlocks.resize(targets);
    // A slot without a compatible track is not written later and keeps these zeros. Growing the
    // vector clears just the new bytes, so a recompile needs the full clear.
    if (!values.empty())
        std::memset(values.data(), 0, values.size());
    size_t offset = 0;
    for (size_t t = 0; t < targets; ++t) {
        const size_t s = size_t(first->getTargetSize(int(t)));
        // Each block holds n slots of s bytes, animator k at k * s. Two animators with target
        // sizes 12 and 16 need 56 bytes: the blocks start at 0 and 24, and animator 1 writes
        // target 1 at 24 + 16 = 40.
        u8* block = values.data() + offset;
        m_valueBlocks[t] = block;
        first->setTarget(int(t), block, nullptr);
        const SChannel* c = first->getAnimationTrack(int(t));
        // Without a channel there is nothing to match the others against, so animator 0 alone
        // feeds this target.
        for (size_t k = 1; k < n && c; ++k) {
            // Slots hold s bytes: a compatible track of another width (one material parameter
            // of two files, or two parameters of one material) would write past its slot and
            // the buffer, so it gets none.
            ISceneNodeAnimator* a = m_animators[k];
            const int j = a->findCompatible(*c);
            if (j >= 0 && size_t(a->getTargetSize(j)) == s)
                a->setCompatibleTarget(*c, block + k * s);
        }
        offset += n * s;
    }
    // Sized before forceBind, because setTarget ignores indexes beyond these arrays. Targets from
    // an earlier compile stay in place.
    m_targets.resize(targets, nullptr);
    m_applicators.resize(targets, nullptr);
    m_needsCompile = false;
    forceBind();
}

void CSceneNodeAnimatorBlender::animateNode(scene::ISceneNode*, u32 timeMs)
{
    applyAnimationValues(timeMs);
}

int CSceneNodeAnimatorBlender::getLength() const
{
    return m_animators.empty() ? 0 : m_animators[0]->getLength();
}

void CSceneNodeAnimatorBlender::normaliseWeights()
{
    f32 sum = 0.f;
    for (f32 w : m_weights)
        sum += w;
    if (sum != 0.f) {
        // Changes the owner's weights in place: 1 and 3 become 0.25 and 0.75.
        for (f32& w : m_weights)
            w /= sum;
    } else if (!m_weights.empty()) {
        // A zero sum cannot be divided by, so animator 0 gets the full weight.
        m_weights[0] = 1.f;
    }
}

void CSceneNodeAnimatorBlender::evaluate(u32 timeMs, bool apply)
{
    // Evaluating before compile would read weights and blocks of another animator count.
    if (m_needsCompile || m_animators.empty() || m_weights.size() != m_animators.size())
        return;
    for (size_t i = 0; i < m_animators.size(); ++i)
        if (m_weights[i] != 0.f)
            m_animators[i]->computeAnimationValues(timeMs);
    normaliseWeights();
    ISceneNodeAnimator* first = m_animators[0];
    const int n = int(m_animators.size());
    for (size_t t = 0; t < m_targets.size(); ++t) {
        if (!m_targets[t] || !isTrackEnabled(int(t)))
            continue;
        IAnimationTrackEx* track = first->getAnimationTrackEx(int(t));
        if (!track)
            continue;
        // Applying writes through the applicator; computing leaves the mixed value in the target,
        // which for an inner blender is a slot of the outer one's buffer.
        if (apply)
            track->applyBlendedValue(m_valueBlocks[t], m_weights.data(), n, m_targets[t],
                                     m_applicators[t]);
        else
            track->getBlendedValue(m_valueBlocks[t], m_weights.data(), n, m_targets[t]);
    }
}

void CSceneNodeAnimatorBlender::computeAnimationValues(u32 timeMs) { evaluate(timeMs, false); }

void CSceneNodeAnimatorBlender::applyAnimationValues(u32 timeMs) { evaluate(timeMs, true); }

const SChannel* CSceneNodeAnimatorBlender::getAnimationTrack(int i)
{
    return m_animators.empty() ? nullptr : m_animators[0]->getAnimationTrack(i);
}

IAnimationTrackEx* CSceneNodeAnimatorBlender::getAnimationTrackEx(int i)
{
    return m_animators.empty() ? nullptr : m_animators[0]->getAnimationTrackEx(i);
}

void CSceneNodeAnimatorBlender::setTarget(int i, void* target, const CApplicatorInfo* info)
{
    // m_targets is empty until the first compile, so a target set before that is dropped.
    if (i < 0 || size_t(i) >= m_targets.size())
        return;
    m_targets[size_t(i)] = target;
    delete m_applicators[size_t(i)];
    m_applicators[size_t(i)] = info ? info->clone() : nullptr;
}

const char* CSceneNodeAnimatorBlender::getBindURI(int i)
{
    return m_animators.empty() ? "" : m_animators[0]->getBindURI(i);
}

int CSceneNodeAnimatorBlender::getTargetCount()
{
    return m_animators.empty() ? 0 : m_animators[0]->getTargetCount();
}

int CSceneNodeAnimatorBlender::getTargetSize(int i)
{
    return m_animators.empty() ? 0 : m_animators[0]->getTargetSize(i);
}

int CSceneNodeAnimatorBlender::getTargetsSize()
{
    return m_animators.empty() ? 0 : m_animators[0]->getTargetsSize();
}

void* CSceneNodeAnimatorBlender::getTargetAt(int i) const
{
    // Answers with the blender's own target; animator 0's targets are slots of the value buffer.
    return i >= 0 && size_t(i) < m_targets.size() ? m_targets[size_t(i)] : nullptr;
}

} // namespace collada
} // namespace vantry
