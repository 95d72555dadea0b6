// The newer (VNPS) model set over VNPSParticle: varied birth rate and capacity, size, speed,
// spin and random motion that may follow curves over the particle's life, texture-atlas
// frames and flips, random colours, spin with start-angle modes, alignment to the on-screen
// motion and a pivot. Variations are plus-or-minus ranges drawn as v * (2r - 1). A scale is
// read as a curve when its switch is above 0 and a curve is set, else as its float factor.
// Main thread only.
#pragma once

#include "engine/ps/PClassicModels.h"

#include <algorithm>
#include <cmath>

namespace vantry {
namespace ps {

// v * (2r - 1), drawing r only when v is not 0.
inline f32 plusMinus(PSRandom& random, f32 v) { return v != 0 ? v * (2 * random.Randf() - 1) : 0.0f; }

// An integer of a float amount, held inside +-2^24 (NaN gives 0).
inline s32 truncatedAmount(f32 v)
{
    // The comparison is negated so that NaN, which fails every comparison, enters this branch and
    // gives 0; negative infinity gives -2^24. Casting such values straight to s32 would be
    // undefined.
    if (!(v > -16777216.0f))
        return v < 0 ? -16777216 : 0;
    // Up to 2^24 an f32 holds each integer exactly, and the sum of two such amounts, as
    // generateParticles forms, stays far inside s32.
    return v < 16777216.0f ? s32(v) : 16777216;
}

// The scale for a particle: the curve at its age when switched on and set, else the factor.
template <class T>
f32 scaleAt(const SCurveOrFactor& scale, s32 overLife, const T& p, const collada::CAnimationData* data)
{
    if (overLife <= 0 || !scale.Curve.isSet())
        return scale.Factor;
    // The track is stretched over the life: at age 0.5 of a life of 2 the fraction is 0.25, so a
    // curve 2000 ms long is read at 500 ms.
    const f32 fraction = p.Age / p.Life;
    const s32 length = trackLength(scale.Curve, data);
    // This 0 is the result when the curve cannot be read, for instance without an animation
    // database; the factor is no fallback then.
    f32 value = 0;
    readTrackFloat(scale.Curve, data, truncatedAmount(f32(length) * fraction),
                   keyHintOf(fraction), value);
    return value;
}

// Decides how many particles are born in a step. The context is a virtual base, so inside a
// PSComposition the models here share one particle array, random source, clock and parameter
// registry.
template <class T>
class VNPSGenerationModel : public virtual IParticleContext<T>
{
public:
    typedef typename IParticleContext<T>::iterator iterator;
    VNPSGenerationModel()
    {
        // The registry keeps the field's address, not its value, so the object must stay in place:
        // copied entries would still point into the original.
        this->registerPParameter(BirthRate, "BirthRate");
        this->registerPParameter(BirthRateVariation, "BirthRateVariation");
        // Signed, while MaxParticles is unsigned: setParameter needs an s32 here and a u32 there,
        // and refuses the other type.
        this->registerPParameter(MaxParticlesVariation, "MaxParticlesVariation");
        this->registerPParameter(MaxParticles, "MaxParticles");
    }
    // The varied capacity is stored back (a second init varies it again), held inside the
    // ceiling; a variation that would make a set capacity 0 or negative leaves 1. A capacity of
    // 0 means "no limit" and is not varied: adding the variation to it would give a random
    // small cap, or a negative count the array cannot hold, to an emitter meant to be unlimited.
    void initGenerationModel() override
    {
        Carried = 0;
        // Swapping with an empty vector releases the old storage, which clear() would keep.
        std::vector<T>().swap(this->Particles);
        const f32 r = this->getPRand().Randf();
        // Summed in 64 bits because a large u32 capacity plus a signed variation could wrap in 32.
        // A capacity of 100 with variation 20 and r = 0.75 gives 110; a capacity of 10 with
        // variation 40 and r = 0.25 gives -10, which becomes 1 below.
        const s64 varied = s64(MaxParticles) + truncatedAmount((2 * r - 1) * f32(MaxParticlesVariation));
        if (MaxParticles != 0)
            MaxParticles = u32(std::min<s64>(std::max<s64>(varied, 1), MaxParticleCapacity));
        this->Particles.reserve(effectiveCapacity(MaxParticles));
    }
    iterator generateParticles() override
    {
        LastStep = this->CurrentTime - this->PreviousTime;
        const f32 a = Carried + LastStep * BirthRate;
        const f32 v = (2 * this->getPRand().Randf() - 1) * LastStep * BirthRateVariation;
        // The steady and the random part are truncated separately and what is cut off goes into
        // Carried, so a slow rate still gives births over several steps. At rate 20, no variation
        // and steps of 0.125, the first step has a = 2.5, so 2 births and 0.5 carried; the second
        // has a = 3, so 3 births and nothing carried.
        const s32 births = truncatedAmount(a) + truncatedAmount(v);
        // An infinite or NaN sum kept here would spoil every later step, so the carry restarts at
        // 0.
        Carried = std::isfinite(a + v) ? a + v - f32(births) : 0.0f;
        // A remainder this large arises when truncatedAmount has capped the amount; it is dropped
        // instead of being paid out in later steps.
        if (!(std::fabs(Carried) < 16777216.0f))
            Carried = 0;
        // A strong negative variation can make the total negative; it has to become 0 before the
        // cast, as a negative number read as u32 is a huge count.
        const u32 count = births <= 0 ? 0 : std::min<u32>(u32(births), MaxParticleCapacity);
        return this->begin() + std::ptrdiff_t(appendBirths(this->Particles, count, MaxParticles));
    }

    // Births per unit of the system's clock. BirthRateVariation has the same unit and is drawn
    // anew in each generateParticles call.
    f32 BirthRate = 1.0f;
    f32 BirthRateVariation = 0;
    s32 MaxParticlesVariation = 0;
    u32 MaxParticles = 1;
    f32 LastStep = 0;
    f32 Carried = 0;
};

template <class T>
class VNPSSizeModel : public virtual IParticleContext<T>
{
public:
    typedef typename IParticleContext<T>::iterator iterator;
    VNPSSizeModel()
    {
        this->registerPParameter(TargetSize, "TargetSize");
        this->registerPParameter(SizeVariation, "SizeVariation");
        this->registerPParameter(SizeScaleOverLife, "SizeScaleOverLife");
        this->registerPParameter(SizeScale, "SizeScale");
    }
    void initPSizeModel() override {}
    void initPSize(iterator first, iterator last) override
    {
        PSRandom& random = this->getPRand();
        for (iterator p = first; p != last; ++p) {
            // Target 2 with variation 0.5 and a draw of 0.75 gives 2.25.
            p->BaseSize = TargetSize + SizeVariation * (2 * random.Randf() - 1);
            // At birth the factor applies even when the switch selects the curve; applyPSize makes
            // that choice.
            p->Size = p->BaseSize * SizeScale.Factor;
        }
    }
    void applyPSize(iterator first, iterator last) override
    {
        // Starts from BaseSize, not from the last Size, so scales do not multiply up over the
        // steps: base 2 at a constant scale of 0.5 stays 1.
        for (iterator p = first; p != last; ++p)
            p->Size = p->BaseSize * scaleAt(SizeScale, SizeScaleOverLife, *p, this->AnimationDatabase);
    }

    f32 TargetSize = 1.0f;
    f32 SizeVariation = 0;
    s32 SizeScaleOverLife = 0;
    // The factor defaults to 0, so particles have size 0 until the owner sets a factor or a curve
    // with its switch.
    SCurveOrFactor SizeScale;
};

template <class T>
class VNPSColorModel : public virtual IParticleContext<T>
{
public:
    typedef typename IParticleContext<T>::iterator iterator;
    VNPSColorModel()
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
        this->registerPParameter(TintStrength, "TintStrength");
        this->registerPParameter(TintColor, "TintColor");
        this->registerPParameter(Visibility, "Visibility");
        this->registerPParameter(RandomColor, "RandomColor");
        this->registerPParameter(TextureSubDiviseH, "TextureSubDiviseH");
        this->registerPParameter(TextureSubDiviseV, "TextureSubDiviseV");
        this->registerPParameter(TextureSubDiviseRandomPick, "TextureSubDiviseRandomPick");
        this->registerPParameter(FlipU, "FlipU");
        this->registerPParameter(FlipV, "FlipV");
    }
    // A texture-transform track alone does not count.
    bool hasColorAnimationTrack() const override { return DiffuseColorTrack.isSet(); }
    void initPColorModel() override {}
    void initPColor(iterator first, iterator last) override
    {
        PSRandom& random = this->getPRand();
        // A count below 1 means one frame across (or down): no frame number is taken modulo 0.
        const u32 h = u32(std::max<s32>(TextureSubDiviseH, 1));
        const u32 v = u32(std::max<s32>(TextureSubDiviseV, 1));
        const bool tracks = TextureTransformTrack.isSet() || DiffuseColorTrack.isSet();
        for (iterator p = first; p != last; ++p) {
            // With a single frame TexRect stays as it is, and neither a random value nor a counter
            // step is spent.
            if (h >= 2 || v >= 2)
                setFrame(*p, pickFrame(random, h * v), h, v);
            // Exchanging the two edges mirrors the frame. This has to follow setFrame, which
            // writes the edges unflipped.
            if (FlipU != 0)
                std::swap(p->TexRect[0], p->TexRect[2]);
            if (FlipV != 0)
                std::swap(p->TexRect[1], p->TexRect[3]);
            if (tracks) {
                // The variation is a fraction of the value: offset 2 with variation 0.25 asks for
                // a spread of 0.5, and offset 0 for none.
                p->AnimOffset = AnimOffset + centredSpread(random, AnimOffset * AnimOffsetVariation);
                p->AnimLength = AnimLength + centredSpread(random, AnimLength * AnimLengthVariation);
            }
        }
        // The colours are drawn in a second loop, so switching them on does not change the frames
        // and offsets drawn above for the same births.
        if (RandomColor == 0)
            return;
        for (iterator p = first; p != last; ++p) {
            // Separate initialisers fix the drawing order as red, green, blue. As constructor
            // arguments the three calls could run in any order.
            const f32 r = random.Randf(), g = random.Randf(), b = random.Randf();
            p->Color = video::SColor(u8(r * 255), u8(g * 255), u8(b * 255), 255);
        }
    }
    void applyPColor(iterator first, iterator last) override
    {
        if (!TextureTransformTrack.isSet() && !DiffuseColorTrack.isSet())
            return;
        const s32 textureLength = trackLength(TextureTransformTrack, this->AnimationDatabase);
        const s32 colorLength = trackLength(DiffuseColorTrack, this->AnimationDatabase);
        // Carried from particle to particle through readTrackTexture, while the colour lookup
        // takes its hint from each particle's own x.
        s32 textureHint = 0;
        for (iterator p = first; p != last; ++p) {
            // For age 1, life 4 and offset 0.5, type 1 gives 0.75, which is 1500 ms on a 2000 ms
            // track; the other types give 1.5, which is 3000 ms.
            const f32 x = AnimKeyMappingType == 1 ? p->Age / p->Life + p->AnimOffset
                                                  : p->AnimOffset + p->Age;
            if (TextureTransformTrack.isSet()) {
                // No offset, no rotation and scale 1 are what the particle gets when the track
                // cannot be read.
                f32 values[5] = {0, 0, 0, 1, 1};
                readTrackTexture(TextureTransformTrack, this->AnimationDatabase,
                                 truncatedAmount(x * f32(textureLength)), textureHint, values);
                setTextureTransform(*p, values);
            }
            // The present colour goes in as the preset, so a random colour from initPColor
            // survives an unreadable track and is replaced by a readable one.
            if (DiffuseColorTrack.isSet())
                readTrackColor(DiffuseColorTrack, this->AnimationDatabase,
                               truncatedAmount(x * f32(colorLength)), keyHintOf(x), p->Color);
        }
    }

    SParticleTrack TextureTransformTrack;
    SParticleTrack DiffuseColorTrack;
    s32 AnimKeyMappingType = 1;
    f32 AnimOffset = 0;
    f32 AnimOffsetVariation = 0;
    f32 AnimLength = 0;
    f32 AnimLengthVariation = 0;
    f32 AnimScaleMultiplier = 1.0f;
    f32 AnimScaleMultiplierVariation = 0;
    s32 TintStrength = 0;
    s32 TintColor = 0;
    s32 Visibility = 0;
    s32 RandomColor = 0;
    s32 TextureSubDiviseH = 1;
    s32 TextureSubDiviseV = 1;
    s32 TextureSubDiviseRandomPick = 0;
    s32 FlipU = 0;
    s32 FlipV = 0;
    // Not reset by initPColorModel, so the sequence runs on from one batch of births to the next.
    u32 FrameCounter = 0;

private:
    u32 pickFrame(PSRandom& random, u32 n)
    {
        // Frames are handed out in turn: with n = 4 successive births get 0, 1, 2, 3, 0.
        if (TextureSubDiviseRandomPick < 1)
            return FrameCounter++ % n;
        // A draw just below 1 can round to 1 as an f32. The product is then n, one past the last
        // frame, and the minimum brings it back.
        return std::min(u32(random.Randf() * f32(n)), n - 1);
    }
    static void setFrame(T& p, u32 frame, u32 h, u32 v)
    {
        // Frames count along a row first. With h = 4 and v = 2, frame 6 is column 2 of row 1, and
        // its rectangle runs from (0.5, 0.5) to (0.75, 1).
        const u32 c = frame % h, w = frame / h;
        p.TexRect[0] = f32(c) / f32(h);
        p.TexRect[1] = f32(w) / f32(v);
        p.TexRect[2] = f32(c + 1) / f32(h);
        p.TexRect[3] = f32(w + 1) / f32(v);
    }
};

template <class T>
class VNPSMotionModel : public virtual IParticleContext<T>
{
public:
    typedef typename IParticleContext<T>::iterator iterator;
    VNPSMotionModel()
    {
        this->registerPParameter(Direction, "Direction");
        this->registerPParameter(DirectionVariation, "DirectionVariation");
        this->registerPParameter(MotionRandom, "MotionRandom");
        this->registerPParameter(MotionRandomVariation, "MotionRandomVariation");
        this->registerPParameter(SpeedScaleOverLife, "SpeedScaleOverLife");
        this->registerPParameter(MotionRandomScaleOverLife, "MotionRandomScaleOverLife");
        this->registerPParameter(SpeedScale, "SpeedScale");
        this->registerPParameter(MotionRandomScale, "MotionRandomScale");
        this->registerPParameter(Speed, "Speed");
        this->registerPParameter(SpeedVariation, "SpeedVariation");
    }
    void initPMotionModel() override {}
    void initPMotion(iterator first, iterator last) override
    {
        PSRandom& random = this->getPRand();
        const core::CMatrix4<f32>* world = this->getWorldMatrixPtr();
        const core::CMatrix4<f32> m = world ? *world : core::CMatrix4<f32>();
        // Drawn once per call, so particles born together share one random-motion amplitude, while
        // the speed offset below is drawn for each.
        const f32 amplitudeOffset = MotionRandomVariation * (2 * random.Randf() - 1);
        const core::vector3df zero(0, 0, 0);
        // With neither a direction nor a variation there is nothing to normalize, so each particle
        // gets a drawn direction, which is not turned by the world matrix.
        const bool randomDir = Direction == zero && DirectionVariation == zero;
        for (iterator p = first; p != last; ++p) {
            const f32 speedOffset = plusMinus(random, SpeedVariation);
            core::vector3df d;
            if (randomDir) {
                d = randomDirection(random);
            } else {
                const f32 r1 = random.Randf(), r2 = random.Randf(), r3 = random.Randf();
                d = Direction + core::vector3df(DirectionVariation.X * (2 * r1 - 1),
                                                DirectionVariation.Y * (2 * r2 - 1),
                                                DirectionVariation.Z * (2 * r3 - 1));
                m.rotateVect(d);
                // Normalizing after the rotation keeps the length of Direction and any scale in
                // the matrix out of the speed, which comes from Speed and its offset alone.
                d.normalize();
                p->Direction = d;
            }
            p->Velocity = d * (Speed + speedOffset);
            p->MotionRandom = MotionRandom + amplitudeOffset;
        }
    }
    void applyPMotion(iterator first, iterator last) override
    {
        PSRandom& random = this->getPRand();
        const f32 dt = this->TimeStep;
        for (iterator p = first; p != last; ++p) {
            // The scale enters the displacement and leaves Velocity untouched, so it does not
            // build up over the steps.
            const f32 k = scaleAt(SpeedScale, SpeedScaleOverLife, *p, this->AnimationDatabase);
            p->Position += p->Velocity * (k * dt);
            const f32 m = scaleAt(MotionRandomScale, MotionRandomScaleOverLife, *p, this->AnimationDatabase);
            const f32 r1 = random.Randf(), r2 = random.Randf(), r3 = random.Randf();
            // Each axis moves by at most half the product: a step of 0.1, scale 2 and amplitude 10
            // give up to 1 either way. Velocity is not changed, so the jitter does not turn
            // motion-aligned particles.
            p->Position += core::vector3df(r1 - 0.5f, r2 - 0.5f, r3 - 0.5f) * (dt * m * p->MotionRandom);
        }
    }

    core::vector3df Direction = core::vector3df(0, 0, 0);
    core::vector3df DirectionVariation = core::vector3df(0, 0, 0);
    f32 MotionRandom = 0;
    f32 MotionRandomVariation = 0;
    s32 SpeedScaleOverLife = 0;
    s32 MotionRandomScaleOverLife = 0;
    SCurveOrFactor SpeedScale;
    SCurveOrFactor MotionRandomScale;
    f32 Speed = 0;
    f32 SpeedVariation = 0;
};

// Births read Velocity, Size and BaseSize, so initPMotion and initPSize have to run on the range
// before initPSpin.
template <class T>
class VNPSSpinModel : public virtual IParticleContext<T>
{
public:
    typedef typename IParticleContext<T>::iterator iterator;
    VNPSSpinModel()
    {
        this->registerPParameter(SpinTime, "SpinTime");
        this->registerPParameter(SpinVariation, "SpinVariation");
        this->registerPParameter(SpinPhase, "SpinPhase");
        this->registerPParameter(SpinPhaseVariation, "SpinPhaseVariation");
        this->registerPParameter(SpinAxis, "SpinAxis");
        this->registerPParameter(SpinAxisVariation, "SpinAxisVariation");
        this->registerPParameter(StartAngleType, "StartAngleType");
        this->registerPParameter(SpinKeepAlignedToMotion, "SpinKeepAlignedToMotion");
        this->registerPParameter(ViewRotMatrix, "ViewRotMatrix");
        this->registerPParameter(SpinPivotPoint, "SpinPivotPoint");
        this->registerPParameter(SpinScaleOverLife, "SpinScaleOverLife");
        this->registerPParameter(SpinScale, "SpinScale");
        this->registerPParameter(SpinAxisType, "SpinAxisType");
    }
    // The angle of the velocity on screen (through the view rotation): acos of its upward part,
    // negative when it points right.
    f32 screenAngle(const core::vector3df& velocity) const
    {
        core::vector3df v = velocity;
        ViewRotMatrix.rotateVect(v);
        core::vector3df xy(v.X, v.Y, 0);
        xy.normalize();
        // Rounding can leave the normalized component slightly outside -1 to 1, where acos gives
        // NaN; the clamp prevents that.
        const f32 a = std::acos(std::max(-1.0f, std::min(1.0f, xy.Y)));
        // In view space, motion straight up gives 0, to the right -pi/2, to the left pi/2 and
        // straight down pi.
        return xy.X > 0 ? -a : a;
    }
    void initPSpinModel() override {}
    void initPSpin(iterator first, iterator last) override
    {
        PSRandom& random = this->getPRand();
        const f32 degToRad = 3.1415927f / 180;
        for (iterator p = first; p != last; ++p) {
            // The rate is in degrees per time unit, as applyPSpin converts it, despite the
            // parameter's name.
            p->BaseSpinRate = SpinTime + plusMinus(random, SpinVariation);
            p->SpinRate = p->BaseSpinRate * SpinScale.Factor;
            p->Pivot = SpinPivotPoint * sizeRatio(*p);
            const f32 phase = (SpinPhase + plusMinus(random, SpinPhaseVariation)) * degToRad;
            const f32 s = screenAngle(p->Velocity);
            // The phase is kept as StartAngle, and applyPSpin adds the current screen angle to it
            // when alignment is on.
            if (StartAngleType == 2) {
                p->SpinAngle = s + phase;
                p->StartAngle = phase;
            } else {
                if (StartAngleType == 0)
                    p->SpinAngle = 2 * 3.1415927f * random.Randf();
                else if (StartAngleType == 1)
                    p->SpinAngle = phase;
                // Subtracting the screen angle lets the first aligned step restore the chosen
                // angle: angle 2 and s = 0.5 store 1.5, and 1.5 + 0.5 is 2 again.
                if (SpinKeepAlignedToMotion > 0)
                    p->StartAngle = p->SpinAngle - s;
            }
            p->SpinAxis = spinAxisOf(*p, random);
        }
    }
    void applyPSpin(iterator first, iterator last) override
    {
        const f32 dt = this->TimeStep;
        for (iterator p = first; p != last; ++p) {
            // Size may have changed since the last step, and the pivot has to shrink or grow with
            // it.
            p->Pivot = SpinPivotPoint * sizeRatio(*p);
            // An aligned particle takes its angle from the motion alone; its spin rate is neither
            // updated nor added.
            if (SpinKeepAlignedToMotion > 0) {
                p->SpinAngle = p->StartAngle + screenAngle(p->Velocity);
                continue;
            }
            p->SpinRate = p->BaseSpinRate * scaleAt(SpinScale, SpinScaleOverLife, *p, this->AnimationDatabase);
            // Degrees become radians here: a rate of 90 over a step of 0.1 adds about 0.157.
            if (p->SpinRate != 0)
                p->SpinAngle += p->SpinRate / 180 * 3.1415927f * dt;
        }
    }

    f32 SpinTime = 0;
    f32 SpinVariation = 0;
    f32 SpinPhase = 0;
    f32 SpinPhaseVariation = 0;
    core::vector3df SpinAxis = core::vector3df(0, 0, 0);
    core::vector3df SpinAxisVariation = core::vector3df(0, 0, 0);
    s32 StartAngleType = 0;
    s32 SpinKeepAlignedToMotion = 0;
    // Aligned angles are only as current as this matrix, so the owner has to set it again when the
    // view turns.
    core::CMatrix4<f32> ViewRotMatrix;
    core::vector3df SpinPivotPoint = core::vector3df(0, 0, 0);
    s32 SpinScaleOverLife = 0;
    SCurveOrFactor SpinScale;
    s32 SpinAxisType = 0;

private:
    // size / base size; 0 for a base size of 0 (no NaN pivot).
    static f32 sizeRatio(const T& p) { return p.BaseSize != 0 ? p.Size / p.BaseSize : 0.0f; }
    core::vector3df spinAxisOf(const T& p, PSRandom& random) const
    {
        core::vector3df axis;
        if (SpinAxisType == 0) {
            const f32 x = random.Randf() - 0.5f, y = random.Randf() - 0.5f, z = random.Randf() - 0.5f;
            axis = core::vector3df(x, y, z);
        } else if (SpinAxisType == 2) {
            // Taken once at birth; the axis does not follow later changes of the velocity.
            axis = p.Velocity;
        } else {
            const f32 x = 2 * random.Randf() - 1, y = 2 * random.Randf() - 1, z = 2 * random.Randf() - 1;
            // Each axis varies on its own: a variation of 0.2 with a draw of 0.75 adds 0.1 before
            // the sum is normalized.
            axis = SpinAxis + core::vector3df(SpinAxisVariation.X * x, SpinAxisVariation.Y * y,
                                              SpinAxisVariation.Z * z);
        }
        return axis.normalize();
    }
};

template <class T>
class VNPSLifeModel : public PLifeModel<T>
{
public:
    typedef typename IParticleContext<T>::iterator iterator;
    // Ages the range and removes its dead at once, survivors in order; the array then ends
    // after the last survivor (the particles after the range move down).
    void applyPLife(iterator first, iterator last) override
    {
        const f32 dt = this->TimeStep;
        // Ageing comes before the test, so a particle that reaches its life in this step is
        // removed in the same step: age 0.75 plus 0.5 with life 1 is dead at once.
        for (iterator p = first; p != last; ++p)
            p->Age += dt;
        const iterator kept = std::remove_if(first, last, [](const T& p) {
            // The negated comparison also removes particles whose age or life is NaN, and those
            // with a life of 0.
            return !(p.Age < p.Life) || p.Age < 0;
        });
        // remove_if only moves the survivors forward and leaves leftover values from kept to last,
        // so this erase has to follow. It invalidates iterators from kept onward.
        this->Particles.erase(kept, last);
    }
};

} // namespace ps
} // namespace vantry
