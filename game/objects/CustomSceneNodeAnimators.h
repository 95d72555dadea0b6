// The animation component's own animators over the engine's model-file animators: a set (one
// clip set), a blender (children blended by weight) and a mixer (a blender whose layers each
// drive part of the skeleton, with per-track layer weights). Each carries a filter: a list of
// the tracks it computes and applies while the filter is active, so that an upper-body clip
// drives only the upper-body nodes. With the filter off each behaves as its engine base.
// Main thread only.
#pragma once

#include "engine/collada/CAnimationSet.h"
#include "engine/collada/CSceneNodeAnimatorBlender.h"
#include "game/objects/AnimatedRecord.h"

#include <cstdint>
#include <vector>

// True when the names are equal, or the track name is the node name followed by "-node".
bool AreNodesNameEqual(const char* trackName, const char* nodeName);

// Blend weights as used: each divided by their sum; a sum of 0 (or none) gives the first 1.
void NormaliseBlendWeights(std::vector<float>& weights);

class CustomSceneNodeAnimatorFilter
{
public:
    virtual ~CustomSceneNodeAnimatorFilter() = default;

    // Lists, for each target of the animator in order and each node in list order, the
    // targets whose bind name matches the node's name (a target matching several nodes is
    // listed once per match). The list has no fixed bound. Returns the number listed.
    int CompileFilter(const std::vector<CContainerFilterNode>& nodes, vantry::collada::ISceneNodeAnimator* animator);

    bool m_filterActive = false;
    std::vector<int32_t> m_indices;
    int32_t m_indexCount = 0;

protected:
    // Whether a track may be evaluated now: every track unless a filtered evaluation runs,
    // then only the listed ones.
    bool FilterAdmits(int track) const;
    // Marks the span of a filtered evaluation (only while m_filterActive is set).
    class SFiltering
    {
    public:
        explicit SFiltering(CustomSceneNodeAnimatorFilter& f) : m_filter(f) { f.m_filtering = f.m_filterActive; }
        ~SFiltering() { m_filter.m_filtering = false; }
        SFiltering(const SFiltering&) = delete;
        SFiltering& operator=(const SFiltering&) = delete;

    private:
        CustomSceneNodeAnimatorFilter& m_filter;
    };

private:
    bool m_filtering = false;
    std::vector<bool> m_listed;  // per target: listed in m_indices
};

class CustomSceneNodeAnimatorSet : public vantry::collada::CSceneNodeAnimatorSet, public CustomSceneNodeAnimatorFilter
{
public:
    explicit CustomSceneNodeAnimatorSet(const vantry::intrusive_ptr<vantry::collada::CAnimationSet>& set)
        : vantry::collada::CSceneNodeAnimatorSet(set)
    {
    }
    void computeAnimationValues(vantry::u32 timeMs) override;
    void applyAnimationValues(vantry::u32 timeMs) override;
    bool isTrackEnabled(int track) override { return track != m_disabledTrack && FilterAdmits(track); }
    // -1 enables every track again.
    void DisableTrack(int track) { m_disabledTrack = track; }

private:
    int32_t m_disabledTrack = -1;
};

class CustomSceneNodeAnimatorBlender : public vantry::collada::CSceneNodeAnimatorBlender,
                                       public CustomSceneNodeAnimatorFilter
{
public:
    void computeAnimationValues(vantry::u32 timeMs) override;
    void applyAnimationValues(vantry::u32 timeMs) override;
    bool isTrackEnabled(int track) override { return FilterAdmits(track); }
};

class CustomSceneNodeAnimatorMixer : public vantry::collada::CSceneNodeAnimatorBlender,
                                     public CustomSceneNodeAnimatorFilter
{
public:
    // The engine blender's compile, then one weight per layer for every track: 1 for layer 0,
    // 0 for the others.
    void compile(std::vector<vantry::u8>* buffer) override;
    // Filtered like the blender while m_filterActive is set.
    void computeAnimationValues(vantry::u32 timeMs) override;
    // While m_mixActive is set, each track blends its layers by its own weights times the
    // layers' global weights; otherwise the engine blender's apply.
    void applyAnimationValues(vantry::u32 timeMs) override;
    bool isTrackEnabled(int track) override { return FilterAdmits(track); }
    // The layer's weight on each track of its animator: the first matching node's weight, 0
    // for tracks no node names. A layer outside the mixer's is ignored.
    void AddFilter(int layer, const std::vector<CContainerFilterNode>& nodes);

    std::vector<std::vector<float>> m_trackWeights;
    std::vector<std::vector<float>> m_mixWeights;
    bool m_mixActive = false;
};
