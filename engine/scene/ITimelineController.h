// ITimeController and ITimelineController: the time source of an animator. The animator advances
// it once per evaluation with the scene's absolute time (ms) and reads back the local time and
// the played range; the model-file implementation is collada::CTimelineController. Counted:
// owned by its animator (one reference). Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"

namespace vantry {
namespace scene {

class ITimeController : public IReferenceCounted
{
public:
    virtual void update(int timeMs) { (void)timeMs; }

    // The current local time in milliseconds.
    s32 m_time = 0;
};

class ITimelineController : public ITimeController
{
public:
    // Called when playback reaches a range end (every wrap, or once when clamping).
    typedef void (*EndCallback)(ITimelineController* controller, void* data);

    virtual void jumpTo(int timeMs) { m_time = timeMs; }
    // Both return what their Part says: the range length, or the index (-1 for no such clip).
    virtual int setClip(int index) = 0;
    virtual int setClip(const char* name) = 0;
    // The index of the clip of that name (case ignored), or -1.
    virtual int getClipIndex(const char* name) const = 0;
    virtual int getClipCount() const = 0;
    virtual int getClipStart(int index) const = 0;
    virtual int getClipEnd(int index) const = 0;
    virtual int getClipLength(int index) const = 0;
    virtual int getCurrentClipStart() const = 0;
    virtual int getCurrentClipEnd() const = 0;
    virtual int getCurrentClipLength() const = 0;
    virtual int getCurrentClipIndex() const = 0;
    virtual const char* getClipName(int index) const = 0;
    virtual void setLoop(bool loop) = 0;
    virtual bool getLoop() const { return false; }
    virtual void setScale(float scale) { (void)scale; }
    virtual float getScale() const { return 1.f; }
    virtual void setRange(int start, int end, bool jump) = 0;

    EndCallback m_endCallback = nullptr;
    void* m_endCallbackData = nullptr;
};

} // namespace scene
} // namespace vantry
