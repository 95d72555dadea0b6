// DriverQSA: the sound engine's output driver over the platform PCM service. It opens the
// preferred playback device for 48000 Hz interleaved stereo 16-bit audio, and its output thread
// "DriverQSA::Update" mixes one fragment per pass and writes it, recovering from underruns. It
// makes and destroys the mixer's sources for the engine's emitters and pauses and resumes the
// device when the engine is suspended and resumed. When the platform runs in stepped mode no
// output thread is started: tests call DoCallback themselves.
#pragma once

#include "extern/AUVO/src/auvo_driver_callback_template.h"
#include "extern/AUVO/src/auvo_thread.h"
#include "platform/PcmOutput.h"

namespace auvo {

class DriverQSASource : public DriverCallbackSourceInterface
{
public:
    using DriverCallbackSourceInterface::DriverCallbackSourceInterface;
    void PrintDebug() override {}
};

class DriverQSA : public DriverCallbackInterface
{
public:
    // Runs Init: the device is open and the output thread runs once constructed.
    DriverQSA();
    ~DriverQSA() override;

    void Init(void* params) override;
    void Shutdown() override;
    void Suspend() override;
    void Resume() override;
    void PrintDebug() override {}
    // Null unless initialised. The priority is not used.
    DriverSourceInterface* CreateDriverSource(void* trackParams, void* driverParams,
                                              int priority) override;
    void DestroyDriverSource(DriverSourceInterface* source) override;

    // One output pass: mix a fragment under the driver lock, then write it without the lock
    // (output thread, or the test in stepped mode).
    void DoCallback();
    static void UpdateThreaded(void* caller, void* param);
    // Writes the rest of a fragment after a short or failed write.
    void Recover(int written, int expected);

    int GetFragmentSize() const { return m_fragmentSize; }
    bool IsPaused();
    bool HasOutputThread() const { return m_thread != nullptr; }

private:
    void PrintDriverError(const char* operation, int line, int result);

    platform::snd_pcm_t* m_handle = nullptr;
    platform::snd_pcm_channel_status_t m_status;
    std::uint8_t* m_buffers = nullptr;       // two fragments
    std::uint8_t* m_outputBuffer = nullptr;  // the one written last (what Recover completes)
    std::int32_t m_fragmentSize = 0;
    std::int32_t m_card = -1;
    std::int32_t m_device = -1;
    bool m_paused = false;
    AuvoThread* m_thread = nullptr;
};

// Makes the engine's output driver (a DriverQSA in AuvoAlloc memory); null when no memory.
DriverInterface* CreateDriver();

} // namespace auvo
