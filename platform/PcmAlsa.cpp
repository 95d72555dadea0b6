/*
 * Opens an ALSA playback device, feeds it with blocking writes and closes it again. Open creates
 * the Device and lets Setup negotiate the format, the period and the start threshold; if either
 * step fails, what was opened is released and the caller gets the reason as text. Write loops
 * until all frames are taken, recovering the stream where ALSA can. Pause may come from another
 * thread while Write blocks: it leaves the atomic dropped flag behind, which tells the next Write
 * to prepare the device first.
 */
#include "platform/PcmAlsa.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace alsa {

struct Device
{
    // Owned by this struct from a successful snd_pcm_open until Close.
    snd_pcm_t* pcm = nullptr;
    // Bytes of one sample for all channels, 4 for stereo. ALSA counts in frames, the callers in
    // bytes, and this converts between them.
    int frameBytes = 4;
    std::atomic<bool> dropped{false};
};

namespace {

std::string Describe(const char* step, int rc)
{
    return std::string(step) + ": " + snd_strerror(rc);
}

// Needs d.pcm open and d.frameBytes set, since the period is converted to frames with it. Returns
// 0 or ALSA's negative code with error filled in; the comma in the return statements sets the text
// and yields rc.
int Setup(Device& d, int rate, int channels, int periodBytes, std::string& error)
{
    snd_pcm_hw_params_t* hw = nullptr;
    // Allocated on the stack, so the early returns have nothing to free.
    snd_pcm_hw_params_alloca(&hw);
    int rc = snd_pcm_hw_params_any(d.pcm, hw);
    if (rc < 0)
        return error = Describe("no configuration", rc), rc;
    if ((rc = snd_pcm_hw_params_set_access(d.pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return error = Describe("interleaved access refused", rc), rc;
    if ((rc = snd_pcm_hw_params_set_format(d.pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0)
        return error = Describe("signed 16-bit format refused", rc), rc;
    if ((rc = snd_pcm_hw_params_set_channels(d.pcm, hw, unsigned(channels))) < 0)
        return error = Describe("channel count refused", rc), rc;
    // Direction 0 asks for exactly this rate: a device that cannot do it is refused rather than
    // played at a nearby speed.
    unsigned exactRate = unsigned(rate);
    if ((rc = snd_pcm_hw_params_set_rate(d.pcm, hw, exactRate, 0)) < 0)
        return error = Describe("sample rate refused", rc), rc;
    // The call replaces period with the size the device granted, and the buffer is derived from
    // that. For example 4096 bytes of stereo are 1024 frames, giving a buffer of 2048 if granted
    // as asked.
    snd_pcm_uframes_t period = snd_pcm_uframes_t(periodBytes / d.frameBytes);
    int dir = 0;
    if ((rc = snd_pcm_hw_params_set_period_size_near(d.pcm, hw, &period, &dir)) < 0)
        return error = Describe("period size refused", rc), rc;
    snd_pcm_uframes_t buffer = period * 2;
    if ((rc = snd_pcm_hw_params_set_buffer_size_near(d.pcm, hw, &buffer)) < 0)
        return error = Describe("buffer size refused", rc), rc;
    if ((rc = snd_pcm_hw_params(d.pcm, hw)) < 0)
        return error = Describe("configuration refused", rc), rc;

    // Comes after the hardware parameters are installed, because the threshold has to be the
    // buffer size actually granted.
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    if ((rc = snd_pcm_sw_params_current(d.pcm, sw)) < 0 ||
        (rc = snd_pcm_sw_params_set_start_threshold(d.pcm, sw, buffer)) < 0 ||
        (rc = snd_pcm_sw_params(d.pcm, sw)) < 0)
        return error = Describe("start threshold refused", rc), rc;
    if ((rc = snd_pcm_prepare(d.pcm)) < 0)
        return error = Describe("prepare failed", rc), rc;
    return 0;
}

// ALSA's own diagnostics (its configuration walk on a machine without a card prints a dozen
// lines) are internals: the caller reports why a device did not open, once.
void QuietAlsaDiagnostics(const char*, int, const char*, int, const char*, ...) {}

} // namespace

Device* Open(const char* name, int rate, int channels, int periodBytes, std::string& error)
{
    // A static initialiser runs once, so the handler is installed before the first device is
    // opened and not again. It applies to the whole process.
    static const bool quiet = (snd_lib_error_set_handler(&QuietAlsaDiagnostics), true);
    (void)quiet;
    Device* d = new Device();
    d->frameBytes = 2 * channels;
    int rc = snd_pcm_open(&d->pcm, name, SND_PCM_STREAM_PLAYBACK, 0);
    if (rc < 0) {
        error = Describe("cannot open", rc);
        delete d;
        return nullptr;
    }
    if (Setup(*d, rate, channels, periodBytes, error) < 0) {
        snd_pcm_close(d->pcm);
        delete d;
        return nullptr;
    }
    return d;
}

long Write(Device* d, const void* data, std::size_t bytes, int& underruns, std::string& error)
{
    const char* p = static_cast<const char*>(data);
    // A trailing part of a frame is left out: 10 bytes of stereo are 2 frames, and 8 is returned.
    snd_pcm_uframes_t left = snd_pcm_uframes_t(bytes / std::size_t(d->frameBytes));
    long written = 0;
    // exchange reads and clears the flag in one step, so a Pause arriving just afterwards is kept
    // for the next write.
    if (d->dropped.exchange(false))
        snd_pcm_prepare(d->pcm);
    while (left > 0) {
        const snd_pcm_sframes_t n = snd_pcm_writei(d->pcm, p, left);
        if (n >= 0) {
            p += n * d->frameBytes;
            written += long(n) * d->frameBytes;
            left -= snd_pcm_uframes_t(n);
            continue;
        }
        if (n == -EAGAIN)
            continue;
        if (n == -EPIPE)
            ++underruns;
        // The last argument keeps ALSA from printing. After a successful recovery the loop goes on
        // with the frames still left, so none is written twice.
        const int rc = snd_pcm_recover(d->pcm, int(n), 1);
        if (rc < 0) {
            error = Describe("write failed", int(n));
            return n;
        }
    }
    return written;
}

int Pause(Device* d, bool pause)
{
    // Dropping works on every device and also ends a write that waits for room.
    if (!pause)
        return 0;
    // Set before the drop, so that a write starting right after it already knows to prepare the
    // device.
    d->dropped = true;
    return snd_pcm_drop(d->pcm);
}

int Drain(Device* d)
{
    // PREPARED counts too: a sound too short to fill the buffer has not reached the start
    // threshold and is still waiting there. In other states there is nothing to wait for.
    const snd_pcm_state_t state = snd_pcm_state(d->pcm);
    if (state == SND_PCM_STATE_RUNNING || state == SND_PCM_STATE_PREPARED)
        return snd_pcm_drain(d->pcm);
    return 0;
}

void Close(Device* d)
{
    if (!d)
        return;
    snd_pcm_close(d->pcm);
    delete d;
}

} // namespace alsa
} // namespace platform
