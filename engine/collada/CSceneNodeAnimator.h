// CSceneNodeAnimator: plays the animations of one model file on an instantiated scene. One
// binding per animation record (in record order), a timeline on the file's clip 0 (or its
// whole-file range), key data from the streaming manager per evaluation. A blender can hold it
// and have it compute values into the blender's buffers instead of applying them. Keeps the
// model file loaded (a database copy). Counted (starts at 1); main thread only.
#pragma once

#include "engine/collada/CColladaAnimationStreamingManager.h"
#include "engine/collada/IColladaObject.h"
#include "engine/collada/IColladaSceneNodeAnimator.h"

#include <vector>

namespace vantry {
namespace collada {

class CSceneNodeAnimator : public ISceneNodeAnimator, public collada::IObject
{
public:
    struct SBinding
    {
        const SAnimation* animation = nullptr;
        void* target = nullptr;
        CApplicatorInfo* applicatorInfo = nullptr; // owned clone
        s32 keyIndex = 0;
    };

    // clips: the file's clip library (may be empty or null).
    CSceneNodeAnimator(const CColladaDatabase& db, const SLibraryAnimationClips* clips);
    ~CSceneNodeAnimator() override;

    virtual void addAnimationTrack(const SAnimation* animation);
    virtual void removeAnimationTrack(const SAnimation* animation);
    // Deletes every binding's applicator information; the bindings stay.
    virtual void removeAnimationTracks();

    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void animateNode(scene::ISceneNode* node, u32 timeMs) override;
    void updateTime(u32 timeMs) override;
    void computeAnimationValues(u32 timeMs) override;
    void applyAnimationValues(u32 timeMs) override;

    const SChannel* getAnimationTrack(int i) override;
    IAnimationTrackEx* getAnimationTrackEx(int i) override;
    using ISceneNodeAnimator::setTarget;
    void setTarget(int i, void* target, const CApplicatorInfo* info) override;
    const char* getBindURI(int i) override;
    int getTargetCount() override { return int(m_bindings.size()); }
    int getTargetSize(int i) override;
    int getTargetsSize() override;
    void getAnimationValue(int i, int timeMs, void* out) override;
    void* getTargetAt(int i) const override;

    // The key data of the current clip at a time (clamped to the clip), null when none.
    const CAnimationData* getAnimationData(int timeMs);

    const CColladaDatabase& getDatabase() const { return m_database; }
    const SBinding& getBinding(int i) const { return m_bindings[size_t(i)]; }
    s32 getStart() const { return m_start; }
    s32 getEnd() const { return m_end; }

    f32 m_blendOutWeight = 1.f;

private:
    void evaluate(u32 timeMs, bool apply);
    const SAnimationClip* currentClip() const;

    CColladaDatabase m_database;
    bool m_sharedKeys = false;
    s32 m_start = 0;
    s32 m_end = 0;
    const SLibraryAnimationClips* m_clipLibrary = nullptr;
    std::vector<SBinding> m_bindings;
    intrusive_ptr<CAnimationBlock> m_block;
};

} // namespace collada
} // namespace vantry
