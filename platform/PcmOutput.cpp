#include "platform/PcmOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <time.h>

namespace platform {

struct snd_pcm_t
{
    int status = SND_PCM_STATUS_READY;
    timespec nextWriteDue = {};
    bool paced = false;
};

namespace {

struct StandIn
{
    std::mutex lock;
    PcmMode mode = PcmMode::Stepped;
    int shortWrites = 0;
    int shortWriteBytes = 0;
    bool openFails = false;
    bool recording = false;
    std::string wavPath;
    std::vector<std::int16_t> recorded;
    PcmCounters counters;
    snd_pcm_t device;
};

StandIn& State()
{
    static StandIn s;
    return s;
}

void Record(StandIn& s, const void* buffer, size_t bytes)
{
    if (!s.recording || !buffer)
        return;
    const std::int16_t* p = static_cast<const std::int16_t*>(buffer);
    s.recorded.insert(s.recorded.end(), p, p + bytes / 2);
}

void AddNanoseconds(timespec& t, long long ns)
{
    long long total = (long long)t.tv_nsec + ns;
    t.tv_sec += time_t(total / 1000000000LL);
    t.tv_nsec = long(total % 1000000000LL);
}

// Blocks until the device would have room for `bytes` more: the previous write's audio has
// played. Called without the stand-in's lock.
void Pace(snd_pcm_t* h, size_t bytes)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!h->paced) {
        h->nextWriteDue = now;
        h->paced = true;
    }
    timespec due = h->nextWriteDue;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    const long long ns = (long long)(bytes / 4) * 1000000000LL / PcmRate;
    // After a long stall restart from now instead of rushing to catch up.
    if (now.tv_sec > due.tv_sec + 1)
        h->nextWriteDue = now;
    AddNanoseconds(h->nextWriteDue, ns);
}

bool ValidHandle(snd_pcm_t* h)
{
    return h == &State().device && State().counters.open;
}

} // namespace

int snd_pcm_open_preferred(snd_pcm_t** handle, int* card, int* device, int mode)
{
    StandIn& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!handle || mode != SND_PCM_OPEN_PLAYBACK || s.openFails || s.counters.open)
        return -ENODEV;
    s.device = snd_pcm_t();
    s.counters.open = true;
    s.counters.paused = false;
    ++s.counters.opens;
    *handle = &s.device;
    if (card)
        *card = 0;
    if (device)
        *device = 0;
    return 0;
}

int snd_pcm_channel_info(snd_pcm_t* handle, snd_pcm_channel_info_t* info)
{
    std::lock_guard<std::mutex> g(State().lock);
    if (!ValidHandle(handle) || !info || info->channel != SND_PCM_CHANNEL_PLAYBACK)
        return -EINVAL;
    info->max_voices = 2;
    info->min_fragment_size = PcmFragmentBytes;
    info->max_fragment_size = PcmFragmentBytes;
    info->min_rate = PcmRate;
    info->max_rate = PcmRate;
    return 0;
}

int snd_pcm_channel_params(snd_pcm_t* handle, snd_pcm_channel_params_t* params)
{
    std::lock_guard<std::mutex> g(State().lock);
    if (!ValidHandle(handle) || !params || params->channel != SND_PCM_CHANNEL_PLAYBACK)
        return -EINVAL;
    // The one format this device plays.
    if (params->format.format != SND_PCM_SFMT_S16_LE || params->format.rate != PcmRate ||
        params->format.voices != 2 || params->format.interleave == 0)
        return -EINVAL;
    return 0;
}

int snd_pcm_channel_prepare(snd_pcm_t* handle, int channel)
{
    StandIn& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!ValidHandle(handle) || channel != SND_PCM_CHANNEL_PLAYBACK)
        return -EINVAL;
    handle->status = SND_PCM_STATUS_READY;
    handle->paced = false;
    ++s.counters.prepares;
    return 0;
}

int snd_pcm_channel_setup(snd_pcm_t* handle, snd_pcm_channel_setup_t* setup)
{
    std::lock_guard<std::mutex> g(State().lock);
    if (!ValidHandle(handle) || !setup || setup->channel != SND_PCM_CHANNEL_PLAYBACK)
        return -EINVAL;
    setup->format.interleave = 1;
    setup->format.format = SND_PCM_SFMT_S16_LE;
    setup->format.rate = PcmRate;
    setup->format.voices = 2;
    setup->buf.frag_size = PcmFragmentBytes;
    setup->buf.frags = 2;
    return 0;
}

ssize_t snd_pcm_write(snd_pcm_t* handle, const void* buffer, size_t size)
{
    StandIn& s = State();
    size_t accepted = size;
    bool realTime = false;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (!ValidHandle(handle) || !buffer)
            return -EINVAL;
        ++s.counters.writes;
        if (s.counters.paused || handle->status == SND_PCM_STATUS_UNDERRUN)
            return -EIO;
        if (s.shortWrites > 0) {
            --s.shortWrites;
            handle->status = SND_PCM_STATUS_UNDERRUN;
            if (s.shortWriteBytes < 0)
                return s.shortWriteBytes;
            accepted = size_t(s.shortWriteBytes) < size ? size_t(s.shortWriteBytes) : size;
        } else {
            handle->status = SND_PCM_STATUS_RUNNING;
        }
        Record(s, buffer, accepted);
        realTime = s.mode == PcmMode::RealTime;
    }
    if (realTime)
        Pace(handle, accepted);
    return ssize_t(accepted);
}

ssize_t snd_pcm_plugin_write(snd_pcm_t* handle, const void* buffer, size_t size)
{
    StandIn& s = State();
    bool realTime = false;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (!ValidHandle(handle) || !buffer)
            return -EINVAL;
        ++s.counters.pluginWrites;
        if (handle->status == SND_PCM_STATUS_UNDERRUN)
            return -EIO;
        handle->status = SND_PCM_STATUS_RUNNING;
        Record(s, buffer, size);
        realTime = s.mode == PcmMode::RealTime;
    }
    if (realTime)
        Pace(handle, size);
    return ssize_t(size);
}

int snd_pcm_channel_status(snd_pcm_t* handle, snd_pcm_channel_status_t* status)
{
    std::lock_guard<std::mutex> g(State().lock);
    if (!ValidHandle(handle) || !status || status->channel != SND_PCM_CHANNEL_PLAYBACK)
        return -EINVAL;
    status->status = handle->status;
    status->underrun = handle->status == SND_PCM_STATUS_UNDERRUN ? 1 : 0;
    return 0;
}

int snd_pcm_playback_pause(snd_pcm_t* handle)
{
    StandIn& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!ValidHandle(handle))
        return -EINVAL;
    s.counters.paused = true;
    ++s.counters.pauses;
    return 0;
}

int snd_pcm_playback_resume(snd_pcm_t* handle)
{
    StandIn& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!ValidHandle(handle))
        return -EINVAL;
    s.counters.paused = false;
    handle->paced = false;
    ++s.counters.resumes;
    return 0;
}

int snd_pcm_plugin_playback_drain(snd_pcm_t* handle)
{
    StandIn& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!ValidHandle(handle))
        return -EINVAL;
    ++s.counters.drains;
    return 0;
}

int snd_pcm_close(snd_pcm_t* handle)
{
    StandIn& s = State();
    std::string path;
    std::vector<std::int16_t> samples;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (!ValidHandle(handle))
            return -EINVAL;
        s.counters.open = false;
        ++s.counters.closes;
        if (s.recording && !s.wavPath.empty()) {
            path = s.wavPath;
            samples = s.recorded;
        }
    }
    if (!path.empty())
        PcmWriteWavFile(path.c_str(), samples);
    return 0;
}

const char* snd_strerror(int error)
{
    return std::strerror(error < 0 ? -error : error);
}

void PcmSetMode(PcmMode mode)
{
    std::lock_guard<std::mutex> g(State().lock);
    State().mode = mode;
}

PcmMode PcmGetMode()
{
    std::lock_guard<std::mutex> g(State().lock);
    return State().mode;
}

bool PcmIsStepped()
{
    return PcmGetMode() == PcmMode::Stepped;
}

void PcmInjectShortWrites(int count, int bytes)
{
    std::lock_guard<std::mutex> g(State().lock);
    State().shortWrites = count;
    State().shortWriteBytes = bytes;
}

void PcmSetOpenFails(bool fails)
{
    std::lock_guard<std::mutex> g(State().lock);
    State().openFails = fails;
}

void PcmStartRecording(const char* wavPath)
{
    std::lock_guard<std::mutex> g(State().lock);
    State().recording = true;
    State().wavPath = wavPath ? wavPath : "";
    State().recorded.clear();
}

void PcmStopRecording()
{
    StandIn& s = State();
    std::string path;
    std::vector<std::int16_t> samples;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (!s.recording)
            return;
        s.recording = false;
        path = s.wavPath;
        samples = s.recorded;
    }
    if (!path.empty())
        PcmWriteWavFile(path.c_str(), samples);
}

std::vector<std::int16_t> PcmGetRecording()
{
    std::lock_guard<std::mutex> g(State().lock);
    return State().recorded;
}

PcmCounters PcmGetCounters()
{
    std::lock_guard<std::mutex> g(State().lock);
    return State().counters;
}

void PcmResetStandIn()
{
    StandIn& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    const bool open = s.counters.open;
    s.counters = PcmCounters();
    s.counters.open = open;
    s.shortWrites = 0;
    s.shortWriteBytes = 0;
    s.openFails = false;
    s.recording = false;
    s.wavPath.clear();
    s.recorded.clear();
}

namespace {
void Put16(std::FILE* f, unsigned v)
{
    const unsigned char b[2] = {(unsigned char)(v & 0xFF), (unsigned char)((v >> 8) & 0xFF)};
    std::fwrite(b, 1, 2, f);
}
void Put32(std::FILE* f, std::uint32_t v)
{
    Put16(f, v & 0xFFFF);
    Put16(f, v >> 16);
}
} // namespace

bool PcmWriteWavFile(const char* path, const std::vector<std::int16_t>& samples)
{
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const std::uint32_t dataBytes = std::uint32_t(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    Put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    Put32(f, 16);
    Put16(f, 1);                  // PCM
    Put16(f, 2);                  // channels
    Put32(f, PcmRate);
    Put32(f, PcmRate * 4);        // bytes per second
    Put16(f, 4);                  // block align
    Put16(f, 16);                 // bits
    std::fwrite("data", 1, 4, f);
    Put32(f, dataBytes);
    for (std::int16_t s : samples)
        Put16(f, std::uint16_t(s));
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

} // namespace platform
