// Animation sets: many animations of one character, exported as separate model files (the
// set's libraries), played against one common track list. compile merges the channels of all
// libraries (channels that drive one target in compatible ways become one track) and makes,
// per library and track, a binding: animated (kind 2), or not animated with an optional
// default value (kind 1). A set animator plays one library at a time; switching only changes
// which row of bindings is read, so targets, track objects and the scene binding are shared.
// Counted (starts at 1); main thread only.
#pragma once

#include "engine/collada/CAnimationSetTemplate.h"
#include "engine/collada/CColladaAnimationStreamingManager.h"
#include "engine/collada/IColladaSceneNodeAnimator.h"

#include <memory>
#include <vector>

namespace vantry {
namespace collada {

class CAnimationSet : public IReferenceCounted
{
public:
    enum E_MISMATCH_BEHAVIOR
    {
        EMB_REMOVE = 0, // a track some library neither animates nor gives a default is removed
        EMB_KEEP = 1,   // any other value keeps it
    };

    struct SBinding
    {
        u32 kind = 0; // 1: not animated by the library; 2: animated
        const void* defaultValue = nullptr;
        const SAnimation* animation = nullptr;
    };

    CAnimationSet() = default;
    ~CAnimationSet() override;

    // The track index of the animation's channel (an equivalent track is reused), -1 when the
    // animation has no track object.
    virtual int addAnimation(const SAnimation* animation);
    virtual int remAnimation(const SAnimation*) { return 0; }
    virtual const SChannel* getChannel(u32 i) const { return m_channels[i]; }
    virtual void setMismatchBehavior(E_MISMATCH_BEHAVIOR value) { m_mismatchBehavior = value; }
    virtual const SChannel* getAnimationTrack(int i) const { return getChannel(u32(i)); }
    virtual IAnimationTrackEx* getAnimationTrackEx(int i) { return m_tracks[size_t(i)]; }
    // Loads the file through the model-file cache; the new library's index, or the last
    // index (-1 when none) when the file cannot be loaded.
    virtual int addAnimationLibrary(const char* name);
    virtual int addAnimationLibrary(const CColladaDatabase& database);
    virtual void remAnimationLibrary(CColladaDatabase&) {}
    virtual void remAnimationLibrary(int) {}
    virtual void compile();

    // The set owns the template; a second one replaces (and deletes) the first, and the set's
    // destruction deletes the last (so nothing calls remAnimationTemplate). The game gives its
    // sets no template.
    void addAnimationTemplate(const CColladaDatabase* database);
    void addAnimationTemplate(scene::ISceneNode* node, const CColladaDatabase* database = nullptr);
    void remAnimationTemplate();
    IAnimationSetTemplate* getAnimationTemplate() const { return m_template.get(); }

    int getAnimationCount() const { return int(m_libraries.size()); }
    u32 getAnimatedTrackCount() const { return m_animatedTrackCount; }
    // 0 for an index outside the libraries.
    s32 getAnimationLength(int i) const;
    s32 getAnimationStart(int i) const;
    s32 getAnimationEnd(int i) const;
    const CColladaDatabase& getDatabase(int i) const { return m_libraries[size_t(i)]; }
    const SBinding& getBinding(int i) const { return m_bindings[size_t(i)]; }
    // The file of track i's channel (its strings are read through it).
    const char* getTrackTarget(int i) const { return ChannelTarget(m_channels[size_t(i)]); }

    E_MISMATCH_BEHAVIOR m_mismatchBehavior = EMB_REMOVE;

private:
    bool matches(const SChannel& track, const SChannel& c) const;
    void removeTrack(size_t k);

    std::vector<const SChannel*> m_channels;
    std::vector<IAnimationTrackEx*> m_tracks;
    std::vector<CColladaDatabase> m_libraries;
    std::vector<SBinding> m_bindings;
    u32 m_animatedTrackCount = 0;
    std::vector<s32> m_starts, m_ends, m_lengths;
    std::unique_ptr<IAnimationSetTemplate> m_template;
};

class CSceneNodeAnimatorSet : public ISceneNodeAnimator
{
public:
    explicit CSceneNodeAnimatorSet(const intrusive_ptr<CAnimationSet>& set);
    ~CSceneNodeAnimatorSet() override;

    // Takes the set, sizes the per-track arrays, installs a new timeline controller and plays
    // library 0.
    void init(const intrusive_ptr<CAnimationSet>& set);
    // Switches the library played (an index outside the libraries is ignored).
    virtual void setCurrentAnimation(int index);
    virtual void getIdentityValue(int, void*) {}

    void animateNode(scene::ISceneNode* node, u32 timeMs) override;
    void computeAnimationValues(u32 timeMs) override;
    void applyAnimationValues(u32 timeMs) override;
    const SChannel* getAnimationTrack(int i) override;
    IAnimationTrackEx* getAnimationTrackEx(int i) override;
    using ISceneNodeAnimator::setTarget;
    void setTarget(int i, void* target, const CApplicatorInfo* info) override;
    const char* getBindURI(int i) override;
    int getTargetCount() override;
    int getTargetSize(int i) override;
    int getTargetsSize() override;
    void getAnimationValue(int track, int timeMs, void* out) override;
    void* getTargetAt(int i) const override;

    int getCurrentAnimation() const { return m_currentAnimation; }
    int getAnimationCount() const { return m_animationSet->getAnimationCount(); }
    s32 getAnimationLength(int i) const { return m_animationSet->getAnimationLength(i); }
    s32 getAnimationStart(int i) const { return m_animationSet->getAnimationStart(i); }
    s32 getAnimationEnd(int i) const { return m_animationSet->getAnimationEnd(i); }
    const char* getAnimationVisualSceneID(int i) const;
    // The key data of the current library at a time (clamped to its clip), null when none.
    const CAnimationData* getAnimationData(int timeMs);
    CAnimationSet* getAnimationSet() const { return m_animationSet.get(); }

protected:
    void evaluate(u32 timeMs, bool apply);

    intrusive_ptr<CAnimationSet> m_animationSet;
    std::vector<void*> m_targets;
    std::vector<CApplicatorInfo*> m_applicators;
    std::vector<s32> m_keyHints;
    u32 m_firstBinding = 0;
    s32 m_currentAnimation = 0;
    intrusive_ptr<CAnimationBlock> m_block;
};

} // namespace collada
} // namespace vantry
