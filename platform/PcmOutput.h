// The PCM playback service of the tablet, as the sound engine's output driver calls it: open the
// preferred device, query and set up the playback channel, write fragments, recover from
// underruns, pause, resume, drain and close. This Linux stand-in has one device with 4096-byte
// fragments of 48000 Hz stereo signed 16-bit audio, and two modes:
// - real time (the default, what the game runs on): the fragments play through ALSA, whose
//   blocking writes pace the output thread; when no ALSA device opens (or the device fails
//   later) they go to a null output that blocks for the duration of each write instead, and
//   the log says so once;
// - stepped: nothing blocks and the sound engine starts no threads of its own; tests and tools
//   run the update passes and the output driver's pass themselves. The null output is used
//   unless PcmSelectDevice names an ALSA device.
// The environment chooses, as DISPLAY does for the window: OV_PCM_DEVICE names the ALSA device
// (default "default"), and OV_PCM_RECORD names a WAV file that records everything played.
// Everything accepted by a write can be kept in memory (tests) or streamed to a WAV file, and a
// test can make the next writes come up short or fail, or block in a hook.
// Thread-safe: the output thread writes while a test thread reads the recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

struct snd_pcm_t;

// Channel numbers and values of the records below.
enum
{
    SND_PCM_CHANNEL_PLAYBACK = 0,
    SND_PCM_MODE_BLOCK = 1,
    SND_PCM_START_FULL = 1,
    SND_PCM_STOP_STOP = 1,
    SND_PCM_SFMT_S16_LE = 4,
    SND_PCM_STATUS_READY = 1,
    SND_PCM_STATUS_RUNNING = 3,
    SND_PCM_STATUS_UNDERRUN = 4,
    SND_PCM_STATUS_PAUSED = 10,
    SND_PCM_OPEN_PLAYBACK = 1,
};

struct snd_pcm_channel_info_t
{
    int channel = 0;
    int max_voices = 0;
    int min_fragment_size = 0;
    int max_fragment_size = 0;
    int min_rate = 0;
    int max_rate = 0;
};

struct snd_pcm_format_t
{
    int interleave = 0;
    int format = 0;
    int rate = 0;
    int voices = 0;
};

struct snd_pcm_channel_params_t
{
    int channel = 0;
    int mode = 0;
    int start_mode = 0;
    int stop_mode = 0;
    snd_pcm_format_t format;
    struct
    {
        int frag_size = 0;
        int frags_min = 0;
        int frags_max = 0;
    } buf;
    char sw_mixer_subchn_name[32] = {};
};

struct snd_pcm_channel_setup_t
{
    int channel = 0;
    snd_pcm_format_t format;
    struct
    {
        int frag_size = 0;
        int frags = 0;
    } buf;
};

struct snd_pcm_channel_status_t
{
    int channel = 0;
    int status = 0;
    int underrun = 0;
};

// The calls of the output driver. Results: 0 or a byte count on success, a negative errno value
// on failure.
int snd_pcm_open_preferred(snd_pcm_t** handle, int* card, int* device, int mode);
int snd_pcm_channel_info(snd_pcm_t* handle, snd_pcm_channel_info_t* info);
int snd_pcm_channel_params(snd_pcm_t* handle, snd_pcm_channel_params_t* params);
int snd_pcm_channel_prepare(snd_pcm_t* handle, int channel);
int snd_pcm_channel_setup(snd_pcm_t* handle, snd_pcm_channel_setup_t* setup);
ssize_t snd_pcm_write(snd_pcm_t* handle, const void* buffer, size_t size);
ssize_t snd_pcm_plugin_write(snd_pcm_t* handle, const void* buffer, size_t size);
int snd_pcm_channel_status(snd_pcm_t* handle, snd_pcm_channel_status_t* status);
int snd_pcm_playback_pause(snd_pcm_t* handle);
int snd_pcm_playback_resume(snd_pcm_t* handle);
int snd_pcm_plugin_playback_drain(snd_pcm_t* handle);
int snd_pcm_close(snd_pcm_t* handle);
const char* snd_strerror(int error);

// Control of the stand-in (tests and tools).
enum class PcmMode
{
    Stepped,
    RealTime,
};

constexpr int PcmFragmentBytes = 4096;
constexpr int PcmRate = 48000;

void PcmSetMode(PcmMode mode);
PcmMode PcmGetMode();
bool PcmIsStepped();

// The ALSA playback device that the next open uses, for example "default" or a test's
// "file:FILE=out.raw,FORMAT=raw" (ALSA's file plugin over its null plugin); "" is the null
// output; null returns to the choice of the environment (and of the mode).
void PcmSelectDevice(const char* name);

// The next `count` calls of snd_pcm_write accept only `bytes` bytes (a negative value: they fail
// with that error) and leave the channel in underrun.
void PcmInjectShortWrites(int count, int bytes);
// Makes snd_pcm_open_preferred fail (true) until called again with false.
void PcmSetOpenFails(bool fails);

// Runs before every snd_pcm_write, outside the stand-in's lock: a test can block the output
// thread's device write in it. An empty function removes the hook.
void PcmSetWriteHook(std::function<void()> hook);

// Starts recording every byte accepted by a write (both write calls). Without a path the
// samples are kept in memory (PcmGetRecording); with one they are streamed to that WAV file,
// whose header counts the samples after every write (a killed game leaves a whole file), and
// which is closed when recording stops or the device closes. A file recording stops
// with a message before the WAV format's 4 GB limit. False when the file cannot be created.
bool PcmStartRecording(const char* wavPath);
void PcmStopRecording();
bool PcmIsRecording();
// Lowers the 4 GB limit of a file recording to `bytes` of audio (tests).
void PcmSetRecordingLimit(std::uint64_t bytes);
// The interleaved samples kept in memory since recording started.
std::vector<std::int16_t> PcmGetRecording();
// The memory held by the in-memory recording.
std::size_t PcmRecordingMemoryBytes();
// Messages the stand-in wrote to the log (standard error, each line beginning "Warning: "; not
// written under OV_LOG=error) since the last reset, without that beginning.
std::vector<std::string> PcmGetMessages();

struct PcmCounters
{
    int opens = 0;
    int writes = 0;
    int pluginWrites = 0;
    int prepares = 0;
    int pauses = 0;
    int resumes = 0;
    int drains = 0;
    int closes = 0;
    int underruns = 0;  // recovered by the ALSA device
    int fallbacks = 0;  // opens or failures that left the null output playing
    std::uint64_t bytesWritten = 0;  // sample bytes the device accepted (audio time written)
    bool open = false;
    bool paused = false;
    bool alsa = false;  // the open device plays through ALSA
};
PcmCounters PcmGetCounters();
// Clears the counters, the injected failures, the hook, the device choice, the messages and the
// recording (not the mode).
void PcmResetStandIn();

// Writes interleaved stereo 16-bit samples at 48000 Hz as a WAV file; false when it cannot.
bool PcmWriteWavFile(const char* path, const std::vector<std::int16_t>& samples);

} // namespace platform
