// CSceneNodeAnimatorBlender: plays several model-file animators at once on one set of targets
// and mixes their results by weights. The first animator's tracks define the targets; the
// others contribute through their compatible tracks. Each weighted animator computes into the
// blender's value buffer (one block per target, one slot per animator), then the first
// animator's track of each target combines the block by the weights and writes (compute) or
// applies (apply) the result. Blenders nest: an inner blender's targets are slots of the outer
// one's buffer. Call order: addAnimator..., compile, set m_weights, evaluate. Counted; main
// thread only.
#pragma once

#include "engine/collada/IColladaSceneNodeAnimator.h"

#include <vector>

namespace vantry {
namespace collada {

class CSceneNodeAnimatorBlender : public ISceneNodeAnimator
{
public:
    CSceneNodeAnimatorBlender() = default;
    ~CSceneNodeAnimatorBlender() override;

    // Holds one reference; compile must follow before the next evaluation.
    void addAnimator(ISceneNodeAnimator* animator);
    // Sizes the value buffer (the given array, grown to fit when it is smaller, or the
    // blender's own when null), zeroes it, sets every weight to 0 and binds the animators
    // into it. Needs at least one animator (without one it does nothing).
    virtual void compile(std::vector<u8>* buffer);

    void animateNode(scene::ISceneNode* node, u32 timeMs) override;
    int getLength() const override;
    void computeAnimationValues(u32 timeMs) override;
    void applyAnimationValues(u32 timeMs) override;

    const SChannel* getAnimationTrack(int i) override;
    IAnimationTrackEx* getAnimationTrackEx(int i) override;
    using ISceneNodeAnimator::setTarget;
    // An index at or past the compiled target count is ignored.
    void setTarget(int i, void* target, const CApplicatorInfo* info) override;
    const char* getBindURI(int i) override;
    int getTargetCount() override;
    int getTargetSize(int i) override;
    int getTargetsSize() override;
    // Leaves out unchanged.
    void getAnimationValue(int, int, void*) override {}
    void* getTargetAt(int i) const override;

    bool needsCompile() const { return m_needsCompile; }
    u32 getAnimatorCount() const { return u32(m_animators.size()); }
    ISceneNodeAnimator* getAnimator(u32 i) const { return m_animators[i]; }
    u8* getValueBlock(u32 target) const { return m_valueBlocks[target]; }

    // One per animator after compile; the owner writes them, evaluation normalises them.
    std::vector<f32> m_weights;

protected:
    void normaliseWeights();
    void evaluate(u32 timeMs, bool apply);

    bool m_needsCompile = false;
    std::vector<ISceneNodeAnimator*> m_animators;
    std::vector<u8> m_values;
    std::vector<u8*> m_valueBlocks;
    std::vector<void*> m_targets;
    std::vector<CApplicatorInfo*> m_applicators;
};

} // namespace collada
} // namespace vantry
