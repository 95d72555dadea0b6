// Reading the model file's animation tracks for particles: a colour, a float curve or the five
// values of a texture transform at a time in milliseconds, through an accessor with the key
// cache switched off. Nothing is written when the track or the key data is missing or does
// not fit (the caller's preset value stays). Main thread only.
#pragma once

#include "engine/ps/PSParticles.h"

namespace vantry {
namespace ps {

// The track's length in milliseconds (its first channel), 0 without key data.
s32 trackLength(const SParticleTrack& track, const collada::CAnimationData* data);
// Interpolated colour: 3 or 4 bytes (3 bytes give alpha 255) or 3 or 4 floats from 0 to 1 (3
// floats keep the preset alpha); other value kinds write nothing and give false.
bool readTrackColor(const SParticleTrack& track, const collada::CAnimationData* data, s32 timeMs,
                    s32 keyHint, video::SColor& out);
// Interpolated first float of the value.
bool readTrackFloat(const SParticleTrack& track, const collada::CAnimationData* data, s32 timeMs,
                    s32 keyHint, f32& out);
// Offset u, offset v, rotation (degrees, as texture-transform tracks store it), scale u, scale
// v, without interpolation; the key hint carries.
bool readTrackTexture(const SParticleTrack& track, const collada::CAnimationData* data,
                      s32 timeMs, s32& keyHint, f32 out[5]);

// Milliseconds of a time in seconds, truncated and held inside 32 bits (NaN gives 0).
s32 toMilliseconds(f32 seconds);

} // namespace ps
} // namespace vantry
