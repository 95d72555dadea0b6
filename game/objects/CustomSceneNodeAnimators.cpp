/*
 * Restricts the engine's animator evaluation to chosen tracks and blends layers with a weight per
 * track. CompileFilter turns a node list into the set of admitted tracks; the compute and apply
 * overrides hold an SFiltering guard while the engine base runs, and FilterAdmits, reached through
 * isTrackEnabled, consults the set only during that span. The mixer adds a table of weights by
 * track and layer: compile sizes and resets it, AddFilter fills one layer's column,
 * applyAnimationValues multiplies it by the layers' global weights. AddFilter therefore has to
 * follow compile, and a later compile discards what it wrote.
 */
#include "game/objects/CustomSceneNodeAnimators.h"

#include <cstring>

// The two lengths pick the only comparison that can succeed. Track "Spine-node" (10 characters)
// matches node "Spine" (5); "Spine1-node" (11) does not. The relation is one way: a node named
// "Spine-node" does not match a track "Spine".
bool AreNodesNameEqual(const char* trackName, const char* nodeName)
{
    if (trackName == nullptr || nodeName == nullptr)
        return false;
    const std::size_t track = std::strlen(trackName);
    const std::size_t node = std::strlen(nodeName);
    if (track == node)
        return std::strcmp(trackName, nodeName) == 0;
    // The length test comes first, so trackName + node is known to lie inside the string.
    return track == node + 5 && std::strncmp(trackName, nodeName, node) == 0 &&
           std::strcmp(trackName + node, "-node") == 0;
}

void NormaliseBlendWeights(std::vector<float>& weights)
{
    float sum = 0.0f;
    for (float w : weights)
        sum += w;
    // A sum of 0 cannot be divided by, so {0, 0, 0} becomes {1, 0, 0}; {1, 3} takes the other path
    // and becomes {0.25, 0.75}. An empty vector also sums to 0, hence the check before element 0
    // is written.
    if (sum == 0.0f) {
        if (!weights.empty())
            weights[0] = 1.0f;
        return;
    }
    for (float& w : weights)
        w /= sum;
}

// --- Filter -------------------------------------------------------------------------------------

int CustomSceneNodeAnimatorFilter::CompileFilter(const std::vector<CContainerFilterNode>& nodes,
                                                 vantry::collada::ISceneNodeAnimator* animator)
{
    m_indices.clear();
    m_listed.clear();
    const int targets = animator != nullptr ? animator->getTargetCount() : 0;
    // A negative target count is taken as 0 before the cast, which would otherwise turn it into a
    // huge size.
    m_listed.assign(static_cast<std::size_t>(targets > 0 ? targets : 0), false);
    for (int t = 0; t < targets; ++t) {
        const char* bind = animator->getBindURI(t);
        // There is no break after a match: if two nodes match target 4, m_indices gets 4 twice and
        // m_indexCount counts both, while m_listed[4] is simply true.
        for (const CContainerFilterNode& node : nodes) {
            if (AreNodesNameEqual(bind, node.m_nodeName.c_str())) {
                m_indices.push_back(t);
                m_listed[static_cast<std::size_t>(t)] = true;
            }
        }
    }
    m_indexCount = static_cast<int32_t>(m_indices.size());
    return m_indexCount;
}

// During a filtered evaluation an index outside m_listed is refused, so an active filter that was
// never compiled admits no track.
bool CustomSceneNodeAnimatorFilter::FilterAdmits(int track) const
{
    if (!m_filtering)
        return true;
    return track >= 0 && static_cast<std::size_t>(track) < m_listed.size() && m_listed[static_cast<std::size_t>(track)];
}

// --- Set and blender: the engine's evaluation, restricted to the listed tracks ------------------

void CustomSceneNodeAnimatorSet::computeAnimationValues(vantry::u32 timeMs)
{
    // The guard lives until the return, also when the base throws. The base is called by its
    // qualified name because a virtual call would come back to this override.
    SFiltering filtering(*this);
    vantry::collada::CSceneNodeAnimatorSet::computeAnimationValues(timeMs);
}

void CustomSceneNodeAnimatorSet::applyAnimationValues(vantry::u32 timeMs)
{
    SFiltering filtering(*this);
    vantry::collada::CSceneNodeAnimatorSet::applyAnimationValues(timeMs);
}

void CustomSceneNodeAnimatorBlender::computeAnimationValues(vantry::u32 timeMs)
{
    SFiltering filtering(*this);
    vantry::collada::CSceneNodeAnimatorBlender::computeAnimationValues(timeMs);
}

void CustomSceneNodeAnimatorBlender::applyAnimationValues(vantry::u32 timeMs)
{
    SFiltering filtering(*this);
    vantry::collada::CSceneNodeAnimatorBlender::applyAnimationValues(timeMs);
}

// --- Mixer --------------------------------------------------------------------------------------

void CustomSceneNodeAnimatorMixer::compile(std::vector<vantry::u8>* buffer)
{
    vantry::collada::CSceneNodeAnimatorBlender::compile(buffer);
    const std::size_t targets = m_targets.size();
    const std::size_t layers = m_animators.size();
    // With three layers each row starts as {1, 0, 0}, so until AddFilter changes it a mixed track
    // follows layer 0 alone.
    std::vector<float> first(layers, 0.0f);
    if (!first.empty())
        first[0] = 1.0f;
    m_trackWeights.assign(targets, first);
    m_mixWeights.assign(targets, std::vector<float>(layers, 0.0f));
}

void CustomSceneNodeAnimatorMixer::computeAnimationValues(vantry::u32 timeMs)
{
    SFiltering filtering(*this);
    vantry::collada::CSceneNodeAnimatorBlender::computeAnimationValues(timeMs);
}

void CustomSceneNodeAnimatorMixer::applyAnimationValues(vantry::u32 timeMs)
{
    if (!m_mixActive) {
        vantry::collada::CSceneNodeAnimatorBlender::applyAnimationValues(timeMs);
        return;
    }
    const std::size_t layers = m_animators.size();
    // The loops below index one weight per layer and one row per target, and use m_animators[0];
    // if the sizes disagree or a compile is pending, nothing is applied.
    if (m_needsCompile || layers == 0 || m_weights.size() != layers || m_trackWeights.size() != m_targets.size())
        return;
    for (std::size_t i = 0; i < layers; ++i) {
        if (m_weights[i] != 0.0f)
            m_animators[i]->computeAnimationValues(timeMs);
    }
    normaliseWeights();
    vantry::collada::ISceneNodeAnimator* first = m_animators[0];
    for (std::size_t t = 0; t < m_targets.size(); ++t) {
        if (!isTrackEnabled(static_cast<int>(t)))
            continue;
        // Example: track weights {1, 0.5} and layer weights {0.5, 0.5} give {0.5, 0.25}, which
        // normalises to about {0.67, 0.33}. A track's weights are thus relative shares, not
        // absolute amounts.
        std::vector<float>& mix = m_mixWeights[t];
        for (std::size_t i = 0; i < layers; ++i)
            mix[i] = m_trackWeights[t][i] * m_weights[i];
        NormaliseBlendWeights(mix);
        if (m_targets[t] == nullptr)
            continue;
        // Layer 0 supplies the track object for the blend, which receives the value block and
        // weights of all layers at index t.
        vantry::collada::IAnimationTrackEx* track = first->getAnimationTrackEx(static_cast<int>(t));
        if (track != nullptr)
            track->applyBlendedValue(m_valueBlocks[t], mix.data(), static_cast<int>(layers), m_targets[t],
                                     m_applicators[t]);
    }
}

void CustomSceneNodeAnimatorMixer::AddFilter(int layer, const std::vector<CContainerFilterNode>& nodes)
{
    if (layer < 0 || static_cast<std::size_t>(layer) >= m_animators.size())
        return;
    vantry::collada::ISceneNodeAnimator* child = m_animators[static_cast<std::size_t>(layer)];
    const int targets = child->getTargetCount();
    // Only this layer's column is rewritten. Filtering layer 1 leaves layer 0 at its weight of 1,
    // so the two share the matched tracks unless layer 0 gets a filter as well.
    for (int t = 0; t < targets && static_cast<std::size_t>(t) < m_trackWeights.size(); ++t) {
        float& weight = m_trackWeights[static_cast<std::size_t>(t)][static_cast<std::size_t>(layer)];
        weight = 0.0f;
        const char* bind = child->getBindURI(t);
        for (const CContainerFilterNode& node : nodes) {
            if (AreNodesNameEqual(bind, node.m_nodeName.c_str())) {
                // The first matching node decides, so the order of the list matters when names
                // repeat.
                weight = node.m_weight;
                break;
            }
        }
    }
}
