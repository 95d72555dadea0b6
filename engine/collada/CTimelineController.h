// CTimelineController: turns the scene's absolute time into the local time of a model file's
// animation: the position inside a clip of the file's clip library or inside a range, at a speed,
// wrapping or clamping at the ends. Every model animator owns one. Local times are kept in
// single-precision seconds (the data's timings rely on that rounding: 5000 -> 5600 ms gives 599).
// Main thread only.
#pragma once

#include "engine/collada/SColladaRecords.h"
#include "engine/scene/ITimelineController.h"

namespace vantry {
namespace collada {

class CTimelineController : public scene::ITimelineController
{
public:
    // The file the clip library lies in (clip names are read through it); may be null when no
    // library is set.
    explicit CTimelineController(const res::File* file = nullptr) : m_fileOfClips(file) {}

    void update(int timeMs) override;
    void jumpTo(int timeMs) override;
    int setClip(int index) override;
    int setClip(const char* name) override;
    int getClipIndex(const char* name) const override;
    int getClipCount() const override;
    int getClipStart(int index) const override;
    int getClipEnd(int index) const override;
    int getClipLength(int index) const override { return getClipEnd(index) - getClipStart(index); }
    int getCurrentClipStart() const override { return getClipStart(m_clipIndex); }
    int getCurrentClipEnd() const override { return getClipEnd(m_clipIndex); }
    int getCurrentClipLength() const override { return getClipLength(m_clipIndex); }
    int getCurrentClipIndex() const override { return m_clipIndex; }
    const char* getClipName(int index) const override;
    void setLoop(bool loop) override { m_loop = loop; }
    bool getLoop() const override { return m_loop; }
    void setScale(float scale) override { m_scale = scale; }
    float getScale() const override { return m_scale; }
    void setRange(int start, int end, bool jump) override;

    // A null library or one without clips plays 0..1 ms; otherwise clip 0.
    void setClipLibrary(const SLibraryAnimationClips* library, const res::File* file);
    void init(int start, int end)
    {
        m_rangeStart = start;
        m_rangeEnd = end;
    }
    int getRangeStart() const { return m_rangeStart; }
    int getRangeEnd() const { return m_rangeEnd; }

    s32 m_rangeStart = 0;
    s32 m_rangeEnd = 0;
    bool m_loop = true;
    f32 m_rangeStartSeconds = 0.f;
    f32 m_rangeLengthSeconds = 0.f;
    f32 m_lastAbsoluteTime = 0.f;
    // Game code sets the position of an animation it steps itself through this member.
    f32 m_localTime = 0.f;
    f32 m_scale = 1.f;
    const SLibraryAnimationClips* m_clipLibrary = nullptr;
    s32 m_clipIndex = 0;
    bool m_ended = false;
    bool m_started = false;

private:
    const SAnimationClip* clip(int index) const;
    const res::File* m_fileOfClips = nullptr;
};

} // namespace collada
} // namespace vantry
