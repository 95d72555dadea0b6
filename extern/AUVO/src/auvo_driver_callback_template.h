// The software mixer. A callback driver (DriverCallbackInterface) keeps the driver sources, one
// per playing emitter; emitters upload 16-bit PCM into a small ring of buffer references on their
// source, and the output thread asks the driver for a block of stereo frames: every source adds
// its part into 32-bit accumulators, which are saturated to 16 bits. Sources resample by their
// pitch (Q14 steps, linear interpolation), ramp gain changes over 3 ms, fade out over 3 ms when
// their data runs out, and, when mono, apply distance, cone, doppler and equal-power panning.
// Fixed point everywhere: Q14, 16384 = 1.0; a product of two Q14 values is shifted right by 14.
// Locks: the driver lock, then a source's lock. The source list changes only under the driver
// lock; every source operation takes the source lock.
#pragma once

#include "extern/AUVO/src/auvo_decoder.h"
#include "extern/AUVO/src/auvo_mutex.h"
#include "extern/AUVO/src/auvo_types.h"

#include <cstdint>
#include <vector>

namespace auvo {

class DriverSourceInterface;

class DriverInterface
{
public:
    DriverInterface() = default;
    DriverInterface(const DriverInterface&) = delete;
    DriverInterface& operator=(const DriverInterface&) = delete;
    virtual ~DriverInterface() = default;

    virtual void Init(void* params) = 0;
    virtual void Shutdown() = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual void RampOut() {}
    virtual void RampIn() {}
    virtual void Update(float dt) { (void)dt; }
    virtual void Set3DParameter(int id, void* value) = 0;
    virtual void SetDSPParameter(int id, void* value) { (void)id, (void)value; }
    virtual void SetStaticBusRouting(char* routing) { (void)routing; }
    virtual void SetDynamicBusRouting(char* routing) { (void)routing; }
    virtual void SetSFXPresetActive(int preset, bool active, float time)
    {
        (void)preset, (void)active, (void)time;
    }
    virtual int SetOutputMode(AuvoOutputMode mode) { (void)mode; return 0; }
    virtual int GetOutputMode() { return 1; }
    virtual void PrintDebug() = 0;
    // trackParams: a TrackParams*; driverParams: an int* ring size, or null for 3.
    // Null when the driver cannot make a source.
    virtual DriverSourceInterface* CreateDriverSource(void* trackParams, void* driverParams,
                                                      int priority) = 0;
    virtual void DestroyDriverSource(DriverSourceInterface* source) = 0;
};

class DriverSourceInterface
{
public:
    DriverSourceInterface() = default;
    DriverSourceInterface(const DriverSourceInterface&) = delete;
    DriverSourceInterface& operator=(const DriverSourceInterface&) = delete;
    virtual ~DriverSourceInterface() = default;

    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Reset() = 0;
    // 0 ready, 1 playing, 2 paused, 3 stopped (also a playing source that ran dry), -1 unusable.
    virtual int GetState() = 0;
    virtual int GetByteOffset() = 0;
    virtual void SetByteOffset(int offset) = 0;
    virtual bool NeedData() = 0;
    // Queues a reference to size bytes of PCM; the caller keeps them alive until the slot is free.
    virtual void UploadData(void* data, int size) = 0;
    virtual void SetGain(float gain) = 0;
    virtual void SetPitch(float pitch) = 0;
    virtual float GetGain() = 0;
    virtual float GetPitch() = 0;
    virtual void Set3DParameter(int id, void* value) = 0;
    virtual void SetDSPParameter(int id, void* value) { (void)id, (void)value; }
    virtual void Update(float dt) { (void)dt; }
    virtual bool AllowBufferReference() { return false; }
    virtual void FreeDisposableData(int bytesWanted, int& freedBuffers, int& freedBytes)
    {
        (void)bytesWanted, (void)freedBuffers, (void)freedBytes;
    }
    virtual void PrintDebug() = 0;
    virtual int GetBufferCount() = 0;
    virtual void Init() = 0;
    virtual void Cleanup() = 0;
};

// One slot of a source's ring: a reference to the uploader's memory.
struct DriverBuffer
{
    const std::uint8_t* data = nullptr;
    std::int32_t size = 0;      // bytes
    std::int32_t capacity = 0;  // bytes
    std::int32_t fraction = 0;  // Q14 part of a frame already consumed
    std::int32_t position = 0;  // whole frames consumed
    bool free = true;
};

class DriverCallbackInterface : public DriverInterface
{
public:
    DriverCallbackInterface() = default;
    ~DriverCallbackInterface() override;

    // Resets the shared work and mixing buffers; the concrete driver calls it first in its Init.
    void Init(void* params) override;
    // Driver properties: 0 doppler factor, 1 speed of sound, 2 distance model (int),
    // 3 listener position, 4 listener velocity (3 floats), 5 orientation (front, up: 6 floats).
    void Set3DParameter(int id, void* value) override;
    // Doppler 1, speed of sound 343.3, distance model 4, listener at the origin looking down -z.
    void SetDefaultParameter();

    // Mixes frames stereo frames into out under the driver lock (when initialised).
    virtual void FillBuffer(short* out, int frames);

    bool IsInitialised();
    int GetSourceCount();

protected:
    // The driver fill; the caller holds the driver lock.
    void FillBufferLocked(short* out, int frames);
    // Frees the class-wide buffers (the last driver going away).
    static void FreeSharedBuffers();

    Mutex m_mutex;
    bool m_initialised = false;
    int m_nextSourceId = 1;
    std::vector<class DriverCallbackSourceInterface*> m_sources;
    float m_dopplerFactor = 0.0f;
    float m_speedOfSound = 0.0f;
    int m_distanceModel = 0;
    float m_listenerPosition[3] = {0, 0, 0};
    float m_listenerVelocity[3] = {0, 0, 0};
    float m_listenerFront[3] = {0, 0, 0};
    float m_listenerUp[3] = {0, 0, 0};

    // Class-wide buffers of the fill, written only inside a fill (under the driver lock).
    static std::int32_t s_workBufferSize;
    static std::uint8_t* s_workBuffer;
    static std::int32_t s_mixCapacity;
    static std::int32_t* s_mixBuffer;

    friend class DriverCallbackSourceInterface;
};

class DriverCallbackSourceInterface : public DriverSourceInterface
{
public:
    DriverCallbackSourceInterface(const TrackParams* trackParams, const int* driverParams,
                                  int sourceId);
    ~DriverCallbackSourceInterface() override;

    void Play() override;
    void Stop() override;
    void Pause() override;
    void Reset() override;
    int GetState() override;
    int GetByteOffset() override;
    void SetByteOffset(int offset) override;
    bool NeedData() override;
    void UploadData(void* data, int size) override;
    void SetGain(float gain) override;
    void SetPitch(float pitch) override;
    float GetGain() override;
    float GetPitch() override;
    // Source properties (not on source id 0): 0 relative (int), 1 max distance, 2 reference
    // distance, 3 rolloff, 4 cone inner, 5 cone outer, 6 cone outer gain (floats), 8 position,
    // 9 velocity, 10 direction (3 floats).
    void Set3DParameter(int id, void* value) override;
    void Update(float dt) override;
    bool AllowBufferReference() override { return true; }
    void FreeDisposableData(int bytesWanted, int& freedBuffers, int& freedBytes) override;
    int GetBufferCount() override;
    void Init() override;
    void Cleanup() override;
    void FreeAllBuffer();

    // Adds this source's frames into mix (frames x 2 accumulators). Runs inside the driver fill.
    virtual void FillBuffer(std::int32_t* mix, int frames);

    int GetSourceId() const { return m_sourceId; }

    // Class-wide parameters, rewritten at the start of every driver fill.
    static int s_distanceModel;
    static float s_dopplerFactor;
    static float s_alteredSpeedOfSound;
    static float s_listener[12];  // position, velocity, front, up
    // Set once by the concrete driver's Init.
    static std::int32_t s_callbackPeriod;  // Q14 seconds
    static std::int32_t s_driverSampleRate;

    // The 3D rules, exposed for tests; the caller holds the source lock.
    std::int32_t ComputeDistanceGain() const;
    std::int32_t ComputeConeGain() const;
    std::int32_t ComputeDopplerPitch() const;
    void ComputePan(std::int32_t& left, std::int32_t& right) const;

protected:
    int GetNbAvailableSamples(int n) const;

private:
    struct GainRamp;
    void ComputeTargets(std::int32_t& left, std::int32_t& right) const;
    void FillDirect(std::int32_t* mix, int n, std::int32_t targetL, std::int32_t targetR);
    void FillResampled(std::int32_t* mix, int n, std::int32_t targetL, std::int32_t targetR);
    int GetWorkData(std::uint8_t* dst, int bytes, std::int64_t need);
    void BeginRamp(GainRamp& r, int n, int avail, std::int32_t targetL, std::int32_t targetR);
    void EndRamp(const GainRamp& r, std::int32_t targetL, std::int32_t targetR);
    void FreeSlot(int index);
    // Adds played or fetched bytes to the byte offset (source lock held).
    void AdvanceByteOffset(int bytes);

protected:
    // Smoothed interval between Update calls (Q14 seconds); about 4.9 ms at first.
    std::int32_t m_updatePeriod = 81;
    Mutex m_lock;
    std::int32_t m_baseStep = 0;
    TrackParams m_track;
    std::int32_t m_rampLength = 0;
    bool m_started = false;
    std::int32_t m_gain = 0;
    std::int32_t m_currentLeft = 0;
    std::int32_t m_currentRight = 0;
    std::int32_t m_pitchTarget = 16384;
    std::int32_t m_pitchCurrent = 16384;
    std::int32_t m_pitchStep = 0;
    std::int32_t m_effectiveStep = 16384;
    std::int32_t m_bufferCount = 3;
    std::int32_t m_writeIndex = 0;
    std::int32_t m_readIndex = 0;
    std::int32_t m_state = 0;
    std::int32_t m_sourceId = 0;
    std::int32_t m_byteOffset = 0;
    std::int32_t m_bytesPerFrame = 0;
    std::vector<DriverBuffer> m_ring;
    float m_position[3] = {0, 0, 0};
    float m_velocity[3] = {0, 0, 0};
    float m_direction[3] = {0, 0, 0};
    std::int32_t m_relative = 0;
    float m_maxDistance = 0.0f;
    float m_referenceDistance = 1.0f;
    float m_rolloff = 1.0f;
    float m_coneInner = 360.0f;
    float m_coneOuter = 360.0f;
    float m_coneOuterGain = 0.0f;
    std::int32_t m_dopplerPitch = 16384;
};

} // namespace auvo
