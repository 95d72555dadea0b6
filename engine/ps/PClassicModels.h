// The classic model set over SParticle: generation (births per step with a carried fraction,
// capacity cap), size (growth and fade), colour (texture-transform and colour tracks), motion
// (direction cone and speed), spin and life. Every random number is one Randf of the system's
// PSRandom; a spread term s * (r - 0.5) draws only when s is not 0. Main thread only.
#pragma once

#include "engine/ps/IParticleContext.h"
#include "engine/ps/PSTracks.h"

#include <algorithm>
#include <cmath>

namespace vantry {
namespace ps {

// The most particles one system holds: past 16384 quads the 16-bit indices of the billboard
// index buffer wrap, so no capacity (nor "no limit") goes beyond it.
const u32 MaxParticleCapacity = 16384;

// spread * (r - 0.5), drawing r only when spread is not 0.
inline f32 centredSpread(PSRandom& random, f32 spread)
{
    return spread != 0 ? spread * (random.Randf() - 0.5f) : 0.0f;
}

// The capacity a MaxParticles value allows: 0 (no limit) and larger values give the ceiling.
inline u32 effectiveCapacity(u32 maxParticles)
{
    return maxParticles == 0 ? MaxParticleCapacity : std::min(maxParticles, MaxParticleCapacity);
}

// Births of a step from the carried fraction and the rate; not finite or negative gives none,
// and no step gives more than the ceiling. carried keeps the fraction left.
inline u32 birthsOf(f32 amount, f32& carried)
{
    if (!(amount > 0)) {
        carried = 0;
        return 0;
    }
    if (amount >= f32(MaxParticleCapacity)) {
        carried = 0;
        return MaxParticleCapacity;
    }
    const u32 births = u32(amount);
    carried = amount - f32(births);
    return births;
}

// Appends births default particles up to the cap; the index of the first new one (the size
// when none is born). A cap below the present count cuts the array.
template <class T>
std::size_t appendBirths(std::vector<T>& particles, u32 births, u32 maxParticles)
{
    const std::size_t present = particles.size();
    if (births == 0)
        return present;
    std::size_t wanted = present + births;
    wanted = std::min<std::size_t>(wanted, effectiveCapacity(maxParticles));
    if (wanted > present) {
        particles.resize(wanted, T());
        return present;
    }
    particles.resize(wanted);
    return particles.size();
}

// Turns v by three angles (degrees, each drawn just before its turn) about z, x and y.
inline core::vector3df turnByDrawnAngles(core::vector3df v, PSRandom& random, f32 variation)
{
    const f32 range = 180.0f * variation;
    const f32 toRad = 3.1415927f / 180.0f;
    f32 a = range * (random.Randf() - 0.5f) * toRad;
    v = core::vector3df(v.X * std::cos(a) - v.Y * std::sin(a), v.X * std::sin(a) + v.Y * std::cos(a), v.Z);
    a = range * (random.Randf() - 0.5f) * toRad;
    v = core::vector3df(v.X, v.Y * std::cos(a) - v.Z * std::sin(a), v.Y * std::sin(a) + v.Z * std::cos(a));
    a = range * (random.Randf() - 0.5f) * toRad;
    v = core::vector3df(v.X * std::cos(a) - v.Z * std::sin(a), v.Y, v.X * std::sin(a) + v.Z * std::cos(a));
    return v;
}

// (r1 - 0.5, r2 - 0.5, r3 - 0.5), normalised when not zero.
inline core::vector3df randomDirection(PSRandom& random)
{
    const f32 x = random.Randf() - 0.5f;
    const f32 y = random.Randf() - 0.5f;
    const f32 z = random.Randf() - 0.5f;
    return core::vector3df(x, y, z).normalize();
}

template <class T>
class PGenerationModel : public virtual IParticleContext<T>
{
public:
    typedef typename IParticleContext<T>::iterator iterator;
    PGenerationModel()
    {
        this->registerPParameter(BirthRate, "BirthRate");
        this->registerPParameter(MaxParticles, "MaxParticles");
    }
    void initGenerationModel() override
    {
        Carried = 0;
        std::vector<T>().swap(this->Particles);
        this->Particles.reserve(effectiveCapacity(MaxParticles));
    }
    iterator generateParticles() override
    {
        LastStep = this->CurrentTime - this->PreviousTime;
        const u32 births = birthsOf(Carried + LastStep * BirthRate, Carried);
        return this->begin() + std::ptrdiff_t(appendBirths(this->Particles, births, MaxParticles));
    }

    f32 BirthRate = 1.0f;
    u32 MaxParticles = 1;
    f32 LastStep = 0;
    f32 Carried = 0;
};

template <class T>
class PSizeModel : public virtual IParticleContext<T>
{
public:
    typedef typename IParticleContext<T>::iterator iterator;
    PSizeModel()
    {
        this->registerPParameter(TargetSize, "TargetSize");
        this->registerPParameter(SizeVariation, "SizeVariation");
        this->registerPParameter(SizeGrowthTime, "SizeGrowthTime");
        this->registerPParameter(SizeFadeTime, "SizeFadeTime");
    }
    void initPSizeModel() override {}
    void initPSize(iterator first, iterator last) override
    {
        PSRandom& random = this->getPRand();
        const f32 s = TargetSize * SizeVariation;
        for (iterator p = first; p != last; ++p) {
            p->BaseSize = TargetSize + centredSpread(random, s);
            p->Size = SizeGrowthTime > 0 ? 0.0f : p->BaseSize;
        }
    }
    void applyPSize(iterator first, iterator last) override
    {
        for (iterator p = first; p != last; ++p) {
            p->Size = p->BaseSize;
            if (SizeGrowthTime > 0 && p->Age < SizeGrowthTime)
                p->Size = p->BaseSize * p->Age / SizeGrowthTime;
            if (SizeFadeTime > 0 && p->Life - p->Age < SizeFadeTime)
                p->Size = p->BaseSize * (p->Life - p->Age) / SizeFadeTime;
        }
    }

    f32 TargetSize = 1.0f;
    f32 SizeVariation = 0;
    f32 SizeGrowthTime = 0;
    f32 SizeFadeTime = 0;
};

// The texture transform of the five track values (offset u, offset v, rotation, scale u, v).
// Texture-transform tracks keep the rotation in degrees (as they do for materials), so the
// same data turns a particle's texture as far as a material's.
template <class T>
void setTextureTransform(T& p, const f32 v[5])
{
    const f32 rho = v[2] * core::DEGTORAD;
    p.TexTransform[0] = v[3] * std::cos(rho);
    p.TexTransform[1] = -v[3] * std::sin(rho);
    p.TexTransform[2] = v[0];
    p.TexTransform[3] = v[4] * std::sin(rho);
    p.TexTransform[4] = v[4] * std::cos(rho);
    p.TexTransform[5] = v[1];
}

// The key number of a time at 30 keys per second.
inline s32 keyHintOf(f32 seconds)
{
    const f32 k = (seconds * 1000.0f) / 33.333332f;
    return k > 0 && k < 2147483647.0f ? s32(k) : 0;
}

template <class T>
class PColorModel : public virtual IParticleContext<T>
{
public:
    typedef typename IParticleContext<T>::iterator iterator;
    PColorModel()
    {
        this->registerPParameter(TextureTransformTrack, "TextureTransformTrack");
        this->registerPParameter(DiffuseColorTrack, "DiffuseColorTrack");
        this->registerPParameter(AnimKeyMappingType, "AnimKeyMappingType");
        this->registerPParameter(AnimOffset, "AnimOffset");
        this->registerPParameter(AnimOffsetVariation, "AnimOffsetVariation");
        this->registerPParameter(AnimLength, "AnimLength");
        this->registerPParameter(AnimLengthVariation, "AnimLengthVariation");
        this->registerPParameter(AnimScaleMultiplier, "AnimScaleMultiplier");
        this->registerPParameter(AnimScaleMultiplierVariation, "AnimScaleMultiplierVariation");
    }
    bool hasColorAnimationTrack() const override { return DiffuseColorTrack.isSet(); }
    void initPColorModel() override {}
    void initPColor(iterator first, iterator last) override
    {
        if (!hasTrack())
            return;
        PSRandom& random = this->getPRand();
        for (iterator p = first; p != last; ++p) {
            p->AnimOffset = AnimOffset + centredSpread(random, AnimOffset * AnimOffsetVariation);
            p->AnimLength = AnimLength + centredSpread(random, AnimLength * AnimLengthVariation);
        }
    }
    void applyPColor(iterator first, iterator last) override
    {
        if (!hasTrack())
            return;
        s32 textureHint = 0;
        for (iterator p = first; p != last; ++p) {
            const f32 t = AnimKeyMappingType == 1
                              ? p->AnimOffset + (p->Age * p->AnimLength / p->Life) * AnimScaleMultiplier
                              : p->AnimOffset + p->Age;
            const s32 ms = toMilliseconds(t);
            if (TextureTransformTrack.isSet()) {
                f32 v[5] = {0, 0, 0, 1, 1};
                readTrackTexture(TextureTransformTrack, this->AnimationDatabase, ms, textureHint, v);
                setTextureTransform(*p, v);
            }
            if (DiffuseColorTrack.isSet())
                readTrackColor(DiffuseColorTrack, this->AnimationDatabase, ms, keyHintOf(t), p->Color);
        }
    }
    bool hasTrack() const { return TextureTransformTrack.isSet() || DiffuseColorTrack.isSet(); }

    SParticleTrack TextureTransformTrack;
    SParticleTrack DiffuseColorTrack;
    s32 AnimKeyMappingType = 0;
    f32 AnimOffset = 0;
    f32 AnimOffsetVariation = 0;
    f32 AnimLength = 0;
    f32 AnimLengthVariation = 0;
    f32 AnimScaleMultiplier = 0;
    f32 AnimScaleMultiplierVariation = 0;
};

template <class T>
class PMotionModel : public virtual IParticleContext<T>
{
public:
    typedef typename IParticleContext<T>::iterator iterator;
    PMotionModel()
    {
        this->registerPParameter(Direction, "Direction");
        this->registerPParameter(DirectionVariation, "DirectionVariation");
        this->registerPParameter(Speed, "Speed");
        this->registerPParameter(SpeedVariation, "SpeedVariation");
    }
    void initPMotionModel() override {}
    void initPMotion(iterator first, iterator last) override
    {
        PSRandom& random = this->getPRand();
        const core::CMatrix4<f32>* world = this->getWorldMatrixPtr();
        const core::CMatrix4<f32> m = world ? *world : core::CMatrix4<f32>();
        const bool randomDir = Direction.X == 0 && Direction.Y == 0 && Direction.Z == 0;
        for (iterator p = first; p != last; ++p) {
            const f32 speedOffset = centredSpread(random, Speed * SpeedVariation);
            core::vector3df d;
            if (randomDir) {
                d = randomDirection(random);
            } else {
                d = Direction;
                if (DirectionVariation > 0)
                    d = turnByDrawnAngles(d, random, DirectionVariation);
                m.rotateVect(d);
                d.normalize();
            }
            p->Velocity = d * (Speed + speedOffset);
        }
    }
    void applyPMotion(iterator first, iterator last) override
    {
        const f32 dt = this->TimeStep;
        for (iterator p = first; p != last; ++p)
            p->Position += p->Velocity * dt;
    }

    core::vector3df Direction = core::vector3df(0, 0, 0);
    f32 DirectionVariation = 0;
    f32 Speed = 0;
    f32 SpeedVariation = 0;
};

template <class T>
class PSpinModel : public virtual IParticleContext<T>
{
public:
    typedef typename IParticleContext<T>::iterator iterator;
    PSpinModel()
    {
        this->registerPParameter(SpinTime, "SpinTime");
        this->registerPParameter(SpinVariation, "SpinVariation");
        this->registerPParameter(SpinPhase, "SpinPhase");
        this->registerPParameter(SpinPhaseVariation, "SpinPhaseVariation");
        this->registerPParameter(SpinAxis, "SpinAxis");
        this->registerPParameter(SpinAxisVariation, "SpinAxisVariation");
        this->registerPParameter(SpinAxisType, "SpinAxisType");
    }
    void initPSpinModel() override {}
    void initPSpin(iterator first, iterator last) override
    {
        PSRandom& random = this->getPRand();
        for (iterator p = first; p != last; ++p) {
            p->SpinPeriod = SpinTime + centredSpread(random, SpinTime * SpinVariation);
            p->SpinAngle = SpinPhase + centredSpread(random, SpinPhase * SpinPhaseVariation);
            if (SpinAxisType == 0) {
                p->SpinAxis = randomDirection(random);
                continue;
            }
            core::vector3df axis = SpinAxisType == 2 ? p->Velocity : SpinAxis;
            if (SpinAxisVariation > 0)
                axis = turnByDrawnAngles(axis, random, SpinAxisVariation);
            p->SpinAxis = axis.normalize();
        }
    }
    void applyPSpin(iterator first, iterator last) override
    {
        const f32 dt = this->TimeStep;
        for (iterator p = first; p != last; ++p)
            if (p->SpinPeriod != 0)
                p->SpinAngle += (6.2831855f / p->SpinPeriod) * dt;
    }

    f32 SpinTime = 0;
    f32 SpinVariation = 0;
    f32 SpinPhase = 0;
    f32 SpinPhaseVariation = 0;
    core::vector3df SpinAxis = core::vector3df(0, 0, 0);
    f32 SpinAxisVariation = 0;
    s32 SpinAxisType = 0;
};

template <class T>
class PLifeModel : public virtual IParticleContext<T>
{
public:
    typedef typename IParticleContext<T>::iterator iterator;
    PLifeModel()
    {
        this->registerPParameter(Life, "Life");
        this->registerPParameter(LifeVariation, "LifeVariation");
    }
    void initPLifeModel() override {}
    void initPLife(iterator first, iterator last) override
    {
        PSRandom& random = this->getPRand();
        for (iterator p = first; p != last; ++p) {
            p->Age = 0;
            p->Life = Life + centredSpread(random, LifeVariation);
        }
    }
    void applyPLife(iterator first, iterator last) override
    {
        const f32 dt = this->TimeStep;
        for (iterator p = first; p != last; ++p)
            p->Age += dt;
    }

    f32 Life = 0;
    f32 LifeVariation = 0;
};

} // namespace ps
} // namespace vantry
