// The ALSA side of the PCM stand-in: one playback device opened by name for interleaved signed
// 16-bit little-endian audio, written with blocking writes (the device paces the writer).
// Kept apart from PcmOutput.h, whose service names are ALSA's own names in another namespace.
#pragma once

#include <cstddef>
#include <string>

namespace platform {
namespace alsa {

struct Device;

// Opens `name` for playback at `rate` Hz, `channels` channels, periods of `periodBytes` and a
// buffer of two periods, started once the buffer is full. Null with `error` set when the device
// cannot be opened or refuses the format.
Device* Open(const char* name, int rate, int channels, int periodBytes, std::string& error);
// Writes whole frames, blocking until the device took them. An underrun is recovered
// (snd_pcm_recover) and counted in `underruns`, and the rest written. Returns the bytes written,
// or a negative errno value when the device failed beyond recovery (`error` says why).
long Write(Device* device, const void* data, std::size_t bytes, int& underruns,
           std::string& error);
// Pausing (true) drops what the device holds; the next write after resuming (false) prepares
// the device again and playback restarts from there.
int Pause(Device* device, bool pause);
int Drain(Device* device);
void Close(Device* device);

} // namespace alsa
} // namespace platform
