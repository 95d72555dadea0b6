// The two particle records of the framework and the animation handles its models read: the
// classic SParticle and the newer VNPSParticle, a track handle into a model file, and the
// "curve or factor" slot of the newer models (a float factor or a track, tagged, never the
// bits of one read as the other). Plain values; the models give the fields their meaning.
#pragma once

#include "engine/core/vector3d.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace res {
class File;
}
namespace collada {
struct SAnimation;
class IAnimationTrackEx;
class CAnimationData;
} // namespace collada

namespace ps {

// Engine allocation for particle vertex memory (zero-filled, default memory hint) and its
// release; the render-data model frees a buffer it owns with PS_FREE.
void* PS_NEW(unsigned int bytes);
void PS_FREE(void* memory);

struct SParticle
{
    core::vector3df Position = core::vector3df(0, 0, 0);
    core::vector3df Velocity = core::vector3df(0, 0, 0);
    video::SColor Color = video::SColor(255, 255, 255, 255);
    f32 TexTransform[6] = {1, 0, 0, 0, 1, 0};
    f32 AnimOffset = 0;
    f32 AnimLength = 0;
    f32 Age = 0;
    f32 Life = 0;
    f32 Size = 0;
    f32 BaseSize = 0;
    f32 SpinPeriod = 0;
    f32 SpinAngle = 0;
    core::vector3df SpinAxis = core::vector3df(0, 0, 0);
    f32 ViewDistance = 0;
};

struct VNPSParticle
{
    core::vector3df Position = core::vector3df(0, 0, 0);
    core::vector3df Velocity = core::vector3df(0, 0, 0);
    core::vector3df Direction = core::vector3df(0, 0, 0);
    video::SColor Color = video::SColor(255, 255, 255, 255);
    f32 TexTransform[6] = {1, 0, 0, 0, 1, 0};
    f32 TexRect[4] = {0, 0, 1, 1};
    f32 AnimOffset = 0;
    f32 AnimLength = 0;
    f32 Age = 0;
    f32 Life = 0;
    f32 Size = 0;
    f32 BaseSize = 0;
    f32 SpinRate = 0;
    f32 SpinAngle = 0;
    core::vector3df SpinAxis = core::vector3df(0, 0, 0);
    f32 StartAngle = 0;
    f32 BaseSpinRate = 0;
    core::vector3df Pivot = core::vector3df(0, 0, 0);
    f32 MotionRandom = 0;
    f32 ViewDistance = 0;
};

// An animation of a model file that a model reads: the file it lies in, its record and the
// track kind that evaluates it. All null for none. Valid while a database of the file lives
// (the particle node holds one).
struct SParticleTrack
{
    const res::File* File = nullptr;
    const collada::SAnimation* Animation = nullptr;
    const collada::IAnimationTrackEx* Track = nullptr;

    bool isSet() const { return Track != nullptr && Animation != nullptr; }
};

// A scale of the newer models: a float factor, or a curve over the particle's life. The
// switch parameter beside it says which one the models read.
struct SCurveOrFactor
{
    f32 Factor = 0;
    SParticleTrack Curve;
};

} // namespace ps
} // namespace vantry
