/*
 * Implements a small PCM playback interface on one static device whose audio goes to ALSA or to a
 * null output that only keeps time. Opening picks the output; each write is checked, recorded and
 * counted under one mutex, then handed to Deliver, which blocks without that mutex so that pause,
 * resume and close can get in from other threads. If ALSA cannot be opened or fails later,
 * playback carries on through the null output. Recording, into memory or a WAV file, takes the
 * accepted audio before delivery. The Pcm functions steer and inspect this same state.
 */
#include "platform/PcmOutput.h"

#include "platform/DeviceServices.h"
#include "platform/PcmAlsa.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <time.h>

namespace platform {

struct snd_pcm_t
{
    // Once this is UNDERRUN, writes return -EIO until snd_pcm_channel_prepare sets it back to
    // READY.
    int status = SND_PCM_STATUS_READY;
    // The monotonic time at which the null output lets the next write through; it means something
    // only while paced is true.
    timespec nextWriteDue = {};
    bool paced = false;
    // The ALSA device the fragments go to; null: the null output (paced in real-time mode).
    std::shared_ptr<alsa::Device> alsa;
};

namespace {

// A WAV file written as the audio arrives: the header's sizes follow each append, and the file
// is flushed then, so a game that is killed (never finishing it) still leaves a whole WAV file
// of everything recorded up to the last write.
class WavStream
{
public:
    bool IsOpen() const { return m_file != nullptr; }

    // Finishes a file still open from before, then truncates the one at path. It can return false
    // with the file open, when the header could not be written; Finish then closes it.
    bool Open(const std::string& path)
    {
        Finish();
        m_file = std::fopen(path.c_str(), "wb");
        if (!m_file)
            return false;
        m_path = path;
        m_bytes = 0;
        WriteHeader(0);
        return std::ferror(m_file) == 0;
    }

    // Appends what fits below `limit` data bytes (whole frames); false once the limit is hit.
    bool Append(const void* data, std::uint64_t bytes, std::uint64_t limit)
    {
        if (!m_file)
            return false;
        // The comparison guards the unsigned subtraction when the limit was lowered below what is
        // already written. Rounding keeps frames whole: with 10 bytes of room and 12 to write, 8
        // are written and the result is false.
        std::uint64_t room = limit > m_bytes ? limit - m_bytes : 0;
        room -= room % 4;
        const std::uint64_t n = bytes < room ? bytes : room;
        if (n > 0) {
            // Counts what fwrite really took, so the header never claims more. A short write does
            // not change the result here; Finish reports it through the stream's error flag.
            m_bytes += std::fwrite(data, 1, size_t(n), m_file);
            UpdateSizes();
        }
        return n == bytes;
    }

    // Completes the header and closes the file; false when writing failed.
    bool Finish()
    {
        if (!m_file)
            return true;
        bool ok = std::ferror(m_file) == 0;
        // Each step stands before "&& ok" so that it runs even after an earlier failure: the file
        // is closed in any case. Calling Finish without an open file is harmless and returns true.
        ok = std::fseek(m_file, 0, SEEK_SET) == 0 && ok;
        WriteHeader(std::uint32_t(m_bytes));
        ok = std::ferror(m_file) == 0 && ok;
        ok = std::fclose(m_file) == 0 && ok;
        m_file = nullptr;
        return ok;
    }

    const std::string& Path() const { return m_path; }

private:
    // The samples first, then the two sizes that count them, then everything to the system:
    // at any moment the header counts no more than the file holds.
    void UpdateSizes()
    {
        const std::uint32_t bytes = std::uint32_t(m_bytes);
        if (std::fflush(m_file) != 0 || std::fseek(m_file, 4, SEEK_SET) != 0)
            return;
        // The RIFF size at offset 4 leaves out the first 8 of the header's 44 bytes, hence 36 plus
        // the data. The data size itself is at offset 40.
        Put32(36 + bytes);
        if (std::fseek(m_file, 40, SEEK_SET) == 0)
            Put32(bytes);
        // Returns to the end, where the next Append expects to write.
        std::fseek(m_file, 0, SEEK_END);
        std::fflush(m_file);
    }
    void Put16(unsigned v)
    {
        // Bytes are split by hand because WAV is little-endian whatever the machine is.
        const unsigned char b[2] = {(unsigned char)(v & 0xFF), (unsigned char)((v >> 8) & 0xFF)};
        std::fwrite(b, 1, 2, m_file);
    }
    void Put32(std::uint32_t v)
    {
        Put16(v & 0xFFFF);
        Put16(v >> 16);
    }
    // Writes 44 bytes at the current position, so the file must be at its start. Open calls it
    // with 0, Finish with the final size.
    void WriteHeader(std::uint32_t dataBytes)
    {
        std::fwrite("RIFF", 1, 4, m_file);
        Put32(36 + dataBytes);
        std::fwrite("WAVEfmt ", 1, 8, m_file);
        Put32(16);
        Put16(1);            // PCM
        Put16(2);            // channels
        Put32(PcmRate);
        Put32(PcmRate * 4);  // bytes per second
        Put16(4);            // block align
        Put16(16);           // bits
        std::fwrite("data", 1, 4, m_file);
        Put32(dataBytes);
    }

    std::FILE* m_file = nullptr;
    std::string m_path;
    std::uint64_t m_bytes = 0;
};

// The largest data chunk whose RIFF size (36 + data) still fits in 32 bits, in whole frames.
constexpr std::uint64_t WavDataLimit = (0xFFFFFFFFull - 36) / 4 * 4;

enum class Choice
{
    Environment,  // real time: OV_PCM_DEVICE or "default"; stepped: the null output
    Named,        // the name given to PcmSelectDevice ("" is the null output)
};

// Everything the functions here share, including the only device. The lock guards all other
// members; it is not recursive, so the helpers that take a StandIn expect it to be held already.
struct StandIn
{
    std::mutex lock;
    PcmMode mode = PcmMode::RealTime;
    int shortWrites = 0;
    int shortWriteBytes = 0;
    bool openFails = false;
    bool recording = false;
    // Lets OV_PCM_RECORD start a recording once only. A later open would otherwise truncate the
    // file recorded before.
    bool environmentRecordingTried = false;
    std::vector<std::int16_t> recorded;
    WavStream wav;
    std::uint64_t recordLimit = WavDataLimit;
    Choice choice = Choice::Environment;
    std::string deviceName;
    bool fallbackSaid = false;
    // Keeps each message, also those the log setting holds back from standard error.
    std::vector<std::string> messages;
    std::function<void()> writeHook;
    PcmCounters counters;
    snd_pcm_t device;
};

StandIn& State()
{
    static StandIn s;
    return s;
}

// What the stand-in says is a warning of the run: written to standard error in the form of the
// game's log ("Warning: " first, a whole line), unless the log setting asks for errors only.
void Say(StandIn& s, const std::string& text)
{
    if (LogLevelSetting() <= 2)
        std::fprintf(stderr, "Warning: %s\n", text.c_str());
    s.messages.push_back(text);
}

// Audio goes to the WAV file if one is open, otherwise into memory as 16-bit samples. The
// recording limit applies to the file alone.
void Record(StandIn& s, const void* buffer, size_t bytes)
{
    if (!s.recording || !buffer)
        return;
    if (!s.wav.IsOpen()) {
        const std::int16_t* p = static_cast<const std::int16_t*>(buffer);
        s.recorded.insert(s.recorded.end(), p, p + bytes / 2);
        return;
    }
    if (!s.wav.Append(buffer, bytes, s.recordLimit)) {
        Say(s, "PCM: recording to \"" + s.wav.Path() +
                   "\" stopped: a WAV file holds at most 4 GB of audio");
        s.wav.Finish();
        s.recording = false;
    }
}

// Ends a previous recording and drops its samples in memory. A null or empty path records into
// memory.
bool StartRecording(StandIn& s, const char* wavPath)
{
    s.wav.Finish();
    s.recorded.clear();
    s.recording = true;
    if (wavPath && *wavPath && !s.wav.Open(wavPath)) {
        Say(s, std::string("PCM: cannot record to \"") + wavPath + "\": " + std::strerror(errno));
        // Closes the file in case it was opened but its header could not be written.
        s.wav.Finish();
        s.recording = false;
        return false;
    }
    return true;
}

void StopRecording(StandIn& s)
{
    s.recording = false;
    if (s.wav.IsOpen() && !s.wav.Finish())
        Say(s, "PCM: the recording \"" + s.wav.Path() + "\" could not be completed");
}

// Carries whole seconds over, since tv_nsec must stay below one second: 900000000 + 200000000
// gives one second more and 100000000 ns. Expects ns not to be negative.
void AddNanoseconds(timespec& t, long long ns)
{
    long long total = (long long)t.tv_nsec + ns;
    t.tv_sec += time_t(total / 1000000000LL);
    t.tv_nsec = long(total % 1000000000LL);
}

// Blocks until the device would have room for `bytes` more: the previous write's audio has
// played. Called without the stand-in's lock: the pacing state is read and advanced under it
// (prepare and resume reset it from other threads), the sleep happens outside it.
void Pace(snd_pcm_t* h, size_t bytes)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec due;
    {
        std::lock_guard<std::mutex> g(State().lock);
        // The first write after open, prepare or resume is due at once; only the ones after it
        // wait.
        if (!h->paced) {
            h->nextWriteDue = now;
            h->paced = true;
        }
        due = h->nextWriteDue;
        // A frame is 4 bytes (two 16-bit channels), so this is how long the audio of this write
        // plays.
        const long long ns = (long long)(bytes / 4) * 1000000000LL / PcmRate;
        // After a long stall restart from now instead of rushing to catch up.
        if (now.tv_sec > due.tv_sec + 1)
            h->nextWriteDue = now;
        // Moves the time for the next write, while this one sleeps until the copy in due. An
        // absolute time keeps delays between writes from adding up, and one already past returns
        // immediately.
        AddNanoseconds(h->nextWriteDue, ns);
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
}

// Compares the pointer without following it, so any value may be passed. A handle is refused again
// after close. The lock must be held.
bool ValidHandle(snd_pcm_t* h)
{
    return h == &State().device && State().counters.open;
}

// The ALSA device to open, or "" for the null output.
std::string DeviceToOpen(const StandIn& s)
{
    // A chosen name wins over the mode, so stepped mode can play through ALSA too.
    if (s.choice == Choice::Named)
        return s.deviceName;
    if (s.mode == PcmMode::Stepped)
        return "";
    const char* env = std::getenv("OV_PCM_DEVICE");
    return env ? env : "default";
}

// Counts each fallback but reports only the first until PcmResetStandIn, so repeated opens do not
// repeat the message.
void FallBack(StandIn& s, const std::string& why)
{
    ++s.counters.fallbacks;
    if (s.fallbackSaid)
        return;
    s.fallbackSaid = true;
    Say(s, "PCM: " + why + "; sound goes to the null output");
}

// The common part of both writes: `accepted` bytes go to the device (or are paced by the null
// output in real time). Called without the stand-in's lock.
void Deliver(snd_pcm_t* handle, const void* buffer, size_t accepted, bool realTime)
{
    StandIn& s = State();
    std::shared_ptr<alsa::Device> device;
    {
        std::lock_guard<std::mutex> g(s.lock);
        // This copy keeps the ALSA device alive during the unlocked write, even if snd_pcm_close
        // drops its own reference meanwhile.
        device = handle->alsa;
    }
    if (!device) {
        if (realTime)
            Pace(handle, accepted);
        return;
    }
    int underruns = 0;
    std::string error;
    const long n = alsa::Write(device.get(), buffer, accepted, underruns, error);
    // The device is compared again because the handle may have been closed and reopened during the
    // write; a newer device must not be dropped for the old one's error. After a real failure the
    // next write finds no device and uses the null output.
    std::lock_guard<std::mutex> g(s.lock);
    s.counters.underruns += underruns;
    // A write that a pause broke off is not a failure of the device.
    if (n < 0 && !s.counters.paused && handle->alsa == device) {
        handle->alsa.reset();
        s.counters.alsa = false;
        FallBack(s, "the playback device \"" + s.deviceName + "\" failed (" + error + ")");
    }
}

} // namespace

// Only one open at a time is allowed; a second gets -ENODEV. Failing to open ALSA is not an error
// for the caller, who gets a working handle on the null output. card and device may be null.
int snd_pcm_open_preferred(snd_pcm_t** handle, int* card, int* device, int mode)
{
    StandIn& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!handle || mode != SND_PCM_OPEN_PLAYBACK || s.openFails || s.counters.open)
        return -ENODEV;
    // Starts from a fresh handle, so neither status nor pacing carries over from the previous use.
    s.device = snd_pcm_t();
    s.counters.open = true;
    s.counters.paused = false;
    s.counters.alsa = false;
    ++s.counters.opens;
    if (s.mode == PcmMode::RealTime && !s.recording && !s.environmentRecordingTried) {
        s.environmentRecordingTried = true;
        const char* path = std::getenv("OV_PCM_RECORD");
        if (path && *path)
            StartRecording(s, path);
    }
    const std::string name = DeviceToOpen(s);
    // Keeps the name taken from the environment, so that Deliver can name the device if it fails
    // later.
    s.deviceName = s.choice == Choice::Named ? s.deviceName : name;
    if (!name.empty()) {
        std::string error;
        alsa::Device* d = alsa::Open(name.c_str(), PcmRate, 2, PcmFragmentBytes, error);
        if (d) {
            // With alsa::Close as deleter the last owner closes the device, which may be a writer
            // still inside Deliver.
            s.device.alsa = std::shared_ptr<alsa::Device>(d, &alsa::Close);
            s.counters.alsa = true;
        } else {
            FallBack(s, "no playback through \"" + name + "\" (" + error + ")");
        }
    }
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

// Only checks the request; nothing is stored, as the format is fixed.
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
    // Makes the next write to the null output start a new time line instead of waiting for audio
    // written earlier.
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
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> g(s.lock);
        // The hook is copied and then called without the lock, so it may itself call functions of
        // this interface. The handle is checked only afterwards, because the hook may have closed
        // or paused it.
        hook = s.writeHook;
    }
    if (hook)
        hook();
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (!ValidHandle(handle) || !buffer)
            return -EINVAL;
        // Counted before the checks below, so writes refused with -EIO are included.
        ++s.counters.writes;
        if (s.counters.paused || handle->status == SND_PCM_STATUS_UNDERRUN)
            return -EIO;
        // An injected short write takes only part of the data and leaves the device in underrun.
        // With 100 bytes set and 4096 offered, 100 are recorded and returned, and the next write
        // gets -EIO until prepare. A negative setting is returned as the error itself, with
        // nothing recorded.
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
        s.counters.bytesWritten += accepted;
        realTime = s.mode == PcmMode::RealTime;
    }
    // May block for as long as the output needs, hence after the lock is released. An ALSA failure
    // does not change the result: the bytes still count as accepted.
    Deliver(handle, buffer, accepted, realTime);
    return ssize_t(accepted);
}

// Like snd_pcm_write, but without the write hook and the injected short writes, so it takes either
// the whole size or nothing.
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
        s.counters.bytesWritten += size;
        realTime = s.mode == PcmMode::RealTime;
    }
    Deliver(handle, buffer, size, realTime);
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
    std::shared_ptr<alsa::Device> device;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (!ValidHandle(handle))
            return -EINVAL;
        // Must be set before the device is dropped below: the drop breaks off a waiting write, and
        // Deliver looks at this flag to tell that from a failure.
        s.counters.paused = true;
        ++s.counters.pauses;
        device = handle->alsa;
    }
    return device ? alsa::Pause(device.get(), true) : 0;
}

int snd_pcm_playback_resume(snd_pcm_t* handle)
{
    StandIn& s = State();
    std::shared_ptr<alsa::Device> device;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (!ValidHandle(handle))
            return -EINVAL;
        s.counters.paused = false;
        // Time spent paused must not count as played, so the null output starts timing afresh.
        handle->paced = false;
        ++s.counters.resumes;
        device = handle->alsa;
    }
    return device ? alsa::Pause(device.get(), false) : 0;
}

int snd_pcm_plugin_playback_drain(snd_pcm_t* handle)
{
    StandIn& s = State();
    std::shared_ptr<alsa::Device> device;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (!ValidHandle(handle))
            return -EINVAL;
        ++s.counters.drains;
        device = handle->alsa;
    }
    // Waits outside the lock, as draining lasts until the buffered audio has played. The null
    // output has nothing to drain.
    return device ? alsa::Drain(device.get()) : 0;
}

int snd_pcm_close(snd_pcm_t* handle)
{
    StandIn& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!ValidHandle(handle))
        return -EINVAL;
    s.counters.open = false;
    s.counters.alsa = false;
    ++s.counters.closes;
    // Gives up only this reference; if a write is under way, the device closes when that write
    // lets go of its copy. A recording in memory goes on across close and reopen.
    handle->alsa.reset();
    // A recording into a file ends with the device.
    if (s.recording && s.wav.IsOpen())
        StopRecording(s);
    return 0;
}

// Accepts an error number with either sign, as the functions here return negative ones.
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

// Takes effect at the next open; a device already open keeps its output. Null returns the choice
// to the environment.
void PcmSelectDevice(const char* name)
{
    StandIn& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.choice = name ? Choice::Named : Choice::Environment;
    s.deviceName = name ? name : "";
}

// Affects the next count calls of snd_pcm_write that pass its checks; a count of 0 turns it off.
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

// A write that has already copied the old hook may still run it once after this returns.
void PcmSetWriteHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> g(State().lock);
    State().writeHook = std::move(hook);
}

bool PcmStartRecording(const char* wavPath)
{
    std::lock_guard<std::mutex> g(State().lock);
    return StartRecording(State(), wavPath);
}

void PcmStopRecording()
{
    std::lock_guard<std::mutex> g(State().lock);
    StopRecording(State());
}

bool PcmIsRecording()
{
    std::lock_guard<std::mutex> g(State().lock);
    return State().recording;
}

// Values above what a WAV header can express are cut down to that. A limit below the present size
// stops the recording at the next write that carries data.
void PcmSetRecordingLimit(std::uint64_t bytes)
{
    std::lock_guard<std::mutex> g(State().lock);
    State().recordLimit = bytes < WavDataLimit ? bytes : WavDataLimit;
}

// Returns a copy of the samples in memory; it is empty while recording into a file.
std::vector<std::int16_t> PcmGetRecording()
{
    std::lock_guard<std::mutex> g(State().lock);
    return State().recorded;
}

std::size_t PcmRecordingMemoryBytes()
{
    std::lock_guard<std::mutex> g(State().lock);
    // Uses the capacity, not the size, because clearing the vector keeps its memory allocated.
    return State().recorded.capacity() * sizeof(std::int16_t);
}

std::vector<std::string> PcmGetMessages()
{
    std::lock_guard<std::mutex> g(State().lock);
    return State().messages;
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
    const PcmCounters before = s.counters;
    s.counters = PcmCounters();
    // The device stays open across a reset, and ValidHandle relies on this flag; clearing it would
    // make the caller's handle invalid.
    s.counters.open = before.open;
    s.counters.alsa = before.alsa;
    s.shortWrites = 0;
    s.shortWriteBytes = 0;
    s.openFails = false;
    // Comes before the messages are cleared, so a complaint about an unfinished file goes with
    // them.
    StopRecording(s);
    // Assigning an empty vector releases the memory, which clear() would keep.
    s.recorded = std::vector<std::int16_t>();
    s.recordLimit = WavDataLimit;
    s.choice = Choice::Environment;
    s.deviceName.clear();
    s.fallbackSaid = false;
    s.environmentRecordingTried = false;
    s.messages.clear();
    s.writeHook = nullptr;
}

bool PcmWriteWavFile(const char* path, const std::vector<std::int16_t>& samples)
{
    // A stream of its own, so a recording in progress is not disturbed and no lock is needed.
    WavStream wav;
    if (!path || !wav.Open(path))
        return false;
    wav.Append(samples.data(), samples.size() * 2, WavDataLimit);
    return wav.Finish();
}

} // namespace platform
