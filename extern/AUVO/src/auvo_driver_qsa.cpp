/*
 * Feeds a playback device from the mixer. Construction runs Init, which opens and sets up the
 * channel, writes a first fragment and starts the output thread; from then on each pass of
 * DoCallback mixes one fragment and hands it to the device, and a short write goes on to Recover.
 * The driver lock guards the source list, the pause flag and the choice of fragment, while
 * m_initialised gates both the passes and the making of sources. Shutdown takes things down in
 * order: thread, device, memory.
 */
#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "extern/AUVO/src/auvo_log.h"
#include "platform/DeviceServices.h"

#include "extern/AUVO/src/auvo_new.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace auvo {

using namespace platform;

DriverInterface* CreateDriver()
{
    return AuvoNew<DriverQSA>();
}

DriverQSA::DriverQSA()
{
    // A virtual call made in a constructor reaches this class's own Init, so a class derived from
    // DriverQSA would not have its override run here.
    Init(nullptr);
}

DriverQSA::~DriverQSA()
{
    Shutdown();
}

void DriverQSA::PrintDriverError(const char* operation, int line, int result)
{
    LogWarning(1, "%s:%d : Error in driver : %d : %s\n", operation, line, result,
               snd_strerror(result));
}

void DriverQSA::Init(void* params)
{
    m_mutex.Lock();
    DriverCallbackInterface::Init(params);
    int rc = snd_pcm_open_preferred(&m_handle, &m_card, &m_device, SND_PCM_OPEN_PLAYBACK);
    if (rc < 0) {
        PrintDriverError("Init", 60, rc);
        m_handle = nullptr;
    }

    snd_pcm_channel_info_t info;
    info.channel = SND_PCM_CHANNEL_PLAYBACK;
    // Without a handle each later step takes -19 as its result: it is logged as a failed call, the
    // PCM service is not called with a null handle, and the driver stays uninitialised.
    rc = m_handle ? snd_pcm_channel_info(m_handle, &info) : -19;
    if (rc < 0)
        PrintDriverError("Init", 66, rc);

    snd_pcm_channel_params_t params2;
    params2.channel = SND_PCM_CHANNEL_PLAYBACK;
    params2.mode = SND_PCM_MODE_BLOCK;
    // The channel starts once its queue is full and stops on an underrun. A stopped channel takes
    // no more audio until it is prepared again, which is Recover's job.
    params2.start_mode = SND_PCM_START_FULL;
    params2.stop_mode = SND_PCM_STOP_STOP;
    params2.format.interleave = 1;
    params2.format.format = SND_PCM_SFMT_S16_LE;
    params2.format.rate = 48000;
    params2.format.voices = info.max_voices;
    params2.buf.frag_size = info.min_fragment_size;
    params2.buf.frags_min = 1;
    params2.buf.frags_max = 2;
    std::strncpy(params2.sw_mixer_subchn_name, "Wave playback channel",
                 sizeof(params2.sw_mixer_subchn_name) - 1);
    rc = m_handle ? snd_pcm_channel_params(m_handle, &params2) : -19;
    if (rc < 0)
        PrintDriverError("Init", 84, rc);
    rc = m_handle ? snd_pcm_channel_prepare(m_handle, SND_PCM_CHANNEL_PLAYBACK) : -19;
    if (rc < 0)
        PrintDriverError("Init", 87, rc);

    snd_pcm_channel_setup_t setup;
    // The device may grant another fragment size than the one asked for, so the size used from
    // here on is read back from the setup.
    setup.channel = SND_PCM_CHANNEL_PLAYBACK;
    const int setupResult = m_handle ? snd_pcm_channel_setup(m_handle, &setup) : -19;
    if (setupResult < 0)
        PrintDriverError("Init", 93, setupResult);
    else
        m_fragmentSize = setup.buf.frag_size;

    // Without a negotiated fragment there is nothing to mix into.
    if (setupResult >= 0 && m_fragmentSize > 0) {
        // Two fragments: a pass mixes into one while the device may still read the other.
        m_buffers = static_cast<std::uint8_t*>(AuvoAlloc(2 * unsigned(m_fragmentSize)));
        m_outputBuffer = m_buffers;
        // A stereo 16-bit frame takes 4 bytes. A fragment of 4096 bytes holds 1024 frames, and
        // 1024 * 16384 / 48000 gives a callback period of 349, about 21 ms in Q14.
        const int frames = m_fragmentSize / 4;
        DriverCallbackSourceInterface::s_callbackPeriod =
            std::int32_t((std::int64_t(frames) * 16384) / 48000);
        DriverCallbackSourceInterface::s_driverSampleRate = 48000;
        if (m_outputBuffer) {
            FillBufferLocked(reinterpret_cast<short*>(m_outputBuffer), frames);
            snd_pcm_write(m_handle, m_outputBuffer, size_t(m_fragmentSize));
        }
    }
    m_mutex.Unlock();
    SetDefaultParameter();
    m_mutex.Lock();
    // Set last: until m_initialised is true, DoCallback returns at once and CreateDriverSource
    // gives null.
    if (setupResult >= 0 && m_outputBuffer) {
        m_paused = false;
        m_initialised = true;
    }
    m_mutex.Unlock();
    // A driver that could not set up its device gets no thread: it would write through a
    // handle that is not open. In stepped mode the caller drives the passes.
    if (m_initialised && !platform::PcmIsStepped()) {
        m_thread = AuvoNew<AuvoThread>(&DriverQSA::UpdateThreaded, this, nullptr,
                                       "DriverQSA::Update");
        if (!m_thread)
            LogError("DriverQSA init: could not start AuvoThread");
    }
}

void DriverQSA::Shutdown()
{
    platform::PrintInfo("****entering DriverQSA Shutdown\n");
    // The thread goes before the lock is taken: a pass needs the same lock, and it uses the handle
    // and the fragments that are released below.
    if (m_thread) {
        m_thread->Stop();
        AuvoDelete(m_thread);
        m_thread = nullptr;
    }
    MutexLock guard(m_mutex);
    if (m_handle) {
        m_initialised = false;
        int rc = snd_pcm_plugin_playback_drain(m_handle);
        if (rc < 0)
            PrintDriverError("Shutdown", 140, rc);
        rc = snd_pcm_close(m_handle);
        if (rc < 0)
            PrintDriverError("Shutdown", 143, rc);
        m_handle = nullptr;
    }
    AuvoFree(m_buffers);
    m_buffers = nullptr;
    m_outputBuffer = nullptr;
}

void DriverQSA::Suspend()
{
    platform::PrintInfo("****entering DriverQSA Suspend\n");
    MutexLock guard(m_mutex);
    if (m_initialised) {
        const int rc = snd_pcm_playback_pause(m_handle);
        if (rc < 0)
            PrintDriverError("Suspend", 157, rc);
    }
    // Set even when no device is open. Passes then do nothing, and a pass whose write comes back
    // short because of the pause skips Recover.
    m_paused = true;
}

void DriverQSA::Resume()
{
    platform::PrintInfo("****entering DriverQSA Resume\n");
    MutexLock guard(m_mutex);
    if (m_initialised) {
        const int rc = snd_pcm_playback_resume(m_handle);
        if (rc < 0)
            PrintDriverError("Resume", 169, rc);
    }
    m_paused = false;
}

bool DriverQSA::IsPaused()
{
    MutexLock guard(m_mutex);
    return m_paused;
}

DriverSourceInterface* DriverQSA::CreateDriverSource(void* trackParams, void* driverParams, int)
{
    MutexLock guard(m_mutex);
    if (!m_initialised)
        return nullptr;
    DriverQSASource* source =
        AuvoNew<DriverQSASource>(static_cast<const TrackParams*>(trackParams),
                                 static_cast<const int*>(driverParams), m_nextSourceId);
    if (!source)
        return nullptr;
    source->Init();
    m_sources.push_back(source);
    // An id is used up only when a source was made; a failed allocation leaves the next id as it
    // was.
    ++m_nextSourceId;
    return source;
}

void DriverQSA::DestroyDriverSource(DriverSourceInterface* source)
{
    if (!source)
        return;
    // The source leaves the list under the driver lock before it is deleted, so a fill, which runs
    // under that lock, cannot meet a deleted source.
    MutexLock guard(m_mutex);
    auto it = std::find(m_sources.begin(), m_sources.end(), source);
    if (it != m_sources.end())
        m_sources.erase(it);
    AuvoDelete(source);
}

void DriverQSA::DoCallback()
{
    // The mix runs under the driver lock, into the fragment the device is not reading; the
    // write runs after the lock is released, so a device write that blocks (a whole fragment
    // of real time, or longer) never holds up the threads that create, play or kill sounds.
    std::uint8_t* fragment = nullptr;
    {
        MutexLock guard(m_mutex);
        // Passes do nothing unless the device is open and set up.
        if (!m_initialised || !m_outputBuffer || m_paused)
            return;
        // Init wrote the first half, so the first pass mixes into the second, and later passes
        // alternate.
        fragment = m_outputBuffer == m_buffers ? m_buffers + m_fragmentSize : m_buffers;
        FillBufferLocked(reinterpret_cast<short*>(fragment), m_fragmentSize / 4);
        m_outputBuffer = fragment;
    }
    const ssize_t n = snd_pcm_write(m_handle, fragment, size_t(m_fragmentSize));
    // The comparison is signed, so an error, which is negative, counts as a short write too.
    if (n < m_fragmentSize && !IsPaused())
        Recover(int(n), m_fragmentSize);
}

void DriverQSA::UpdateThreaded(void* caller, void*)
{
    static_cast<DriverQSA*>(caller)->DoCallback();
}

void DriverQSA::Recover(int written, int expected)
{
    platform::PrintInfo("entering DriverQSA Recover\n");
    m_status = snd_pcm_channel_status_t();
    m_status.channel = SND_PCM_CHANNEL_PLAYBACK;
    if (snd_pcm_channel_status(m_handle, &m_status) < 0)
        std::fprintf(stderr, "Warning: underrun: playback channel status error\n");
    if (m_status.status == SND_PCM_STATUS_READY || m_status.status == SND_PCM_STATUS_UNDERRUN) {
        if (snd_pcm_channel_prepare(m_handle, SND_PCM_CHANNEL_PLAYBACK) < 0)
            std::fprintf(stderr, "Warning: underrun: playback channel prepare error\n");
    }
    // With 1000 of 4096 bytes written, the remaining 3096 go out from offset 1000. After an error
    // nothing counts as written and the whole fragment is sent again.
    const int k = written > 0 ? written : 0;
    snd_pcm_plugin_write(m_handle, m_outputBuffer + k, size_t(expected - k));
}

} // namespace auvo
