// The classic and VNPS model sets: births with carried fractions, capacities, size curves,
// atlas frames, flips, spin alignment, and the guards against bad capacities and counts.
#include "engine/ps/PSManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vantry;
using namespace vantry::ps;
using core::vector3df;

namespace {

// The manager hands back a raw pointer and the unique_ptr takes over deleting it, so each call
// gives a separate system with its own particles and random state. The argument true asks for the
// billboard form.
std::unique_ptr<IParticleSystem<SParticle>> classic()
{
    return std::unique_ptr<IParticleSystem<SParticle>>(PSManager::getInstance().createClassicSystem(true));
}
std::unique_ptr<IParticleSystem<VNPSParticle>> vnps()
{
    return std::unique_ptr<IParticleSystem<VNPSParticle>>(PSManager::getInstance().createVNPSSystem(true));
}

} // namespace

// Ten births a second over steps of 0.03 s is 0.3 births per update. The running sum goes 0.3,
// 0.6, 0.9, 1.2, so the fourth update bears one and carries 0.2; then 0.5, 0.8, 1.1 bears the next
// on the seventh.
TEST(ClassicModels, BirthFractionsCarryOver)
{
    auto s = classic();
    s->setParameter("BirthRate", 10.0f);
    s->setParameter("MaxParticles", u32(0));
    s->setParameter("Life", 100.0f);
    s->init();
    std::vector<u32> births;
    u32 before = 0;
    for (int i = 1; i <= 7; ++i) {
        // update takes the absolute time and works out the step itself. Life is far longer than
        // the 0.21 s covered, so no death can hide a birth in the size difference.
        s->update(0.03f * f32(i));
        births.push_back(s->size() - before);
        before = s->size();
    }
    EXPECT_EQ((std::vector<u32>{0, 0, 0, 1, 0, 0, 1}), births);
}

TEST(ClassicModels, CapacityCapsAndNoLimitStaysBounded)
{
    struct SCase
    {
        u32 maxParticles;
        f32 birthRate;
        u32 want;
    };
    const SCase cases[] = {
        {5, 100, 5},
        {0, 100, 100},
        {0, 1e30f, MaxParticleCapacity},    // "no limit" still ends at the ceiling
        {4000000000u, 1e9f, MaxParticleCapacity},
        {10, std::nanf(""), 0},             // a NaN rate bears nothing
        {10, -5, 0},
    };
    for (const SCase& c : cases) {
        auto s = classic();
        s->setParameter("MaxParticles", c.maxParticles);
        s->setParameter("BirthRate", c.birthRate);
        s->setParameter("Life", 100.0f);
        s->init();
        // A single step of one second makes the births asked for equal to the rate, so the size
        // shows directly whether rate or capacity won.
        s->update(1.0f);
        EXPECT_EQ(c.want, s->size()) << c.maxParticles << " " << c.birthRate;
    }
}

TEST(ClassicModels, SizeGrowsThenFades)
{
    struct SCase
    {
        f32 age, want;
    };
    // Growth gives Age / 1 and fading gives (Life - Age) / 1, and fading replaces growth once less
    // than the fade time remains. With a life of 1.5, age 0.5 has exactly 1.0 left and still grows
    // to 0.5, while age 0.6 has 0.9 left and takes 0.9, neither the minimum nor the product of the
    // two.
    const SCase cases[] = {{0.25f, 0.25f}, {0.6f, 0.9f}, {1.0f, 0.5f}, {0.5f, 0.5f}};
    for (const SCase& c : cases) {
        auto s = classic();
        s->setParameter("SizeGrowthTime", 1.0f);
        s->setParameter("SizeFadeTime", 1.0f);
        SParticle p;
        p.BaseSize = 1;
        p.Life = 1.5f;
        p.Age = c.age;
        s->Particles.push_back(p);
        s->applyPSize(s->begin(), s->end());
        EXPECT_FLOAT_EQ(c.want, s->Particles[0].Size) << c.age;
    }
}

TEST(ClassicModels, DirectionDrawsAndSpin)
{
    // A zero direction draws three numbers per particle even without variation; a fixed
    // direction with variation 0 draws none.
    auto a = classic();
    a->Particles.resize(1);
    a->initPMotion(a->begin(), a->end());
    // This is the generator state three draws after InitialState, so one draw more or fewer fails
    // here.
    EXPECT_EQ(1523151587, a->getPRand().getState());
    auto b = classic();
    b->setParameter("Direction", vector3df(0, 2, 0));
    b->setParameter("Speed", 3.0f);
    b->Particles.resize(1);
    b->initPMotion(b->begin(), b->end());
    EXPECT_EQ(PSRandom::InitialState, b->getPRand().getState());
    // The direction is normalised before the speed is applied: (0, 2, 0) at speed 3 gives 3 along
    // y, not 6.
    EXPECT_EQ(vector3df(0, 3, 0), b->Particles[0].Velocity);
    // SpinTime 0 leaves the angle as it started.
    b->setParameter("SpinPhase", 0.5f);
    b->setParameter("SpinAxisType", s32(1));
    b->initPSpin(b->begin(), b->end());
    b->TimeStep = 1;
    b->applyPSpin(b->begin(), b->end());
    EXPECT_EQ(0.5f, b->Particles[0].SpinAngle);
}

TEST(VNPSModels, AtlasFramesInTurnAndFlips)
{
    struct SFrame
    {
        int index;
        f32 rect[4];
    };
    auto s = vnps();
    s->setParameter("TextureSubDiviseH", s32(4));
    s->setParameter("TextureSubDiviseV", s32(2));
    s->Particles.resize(9);
    s->initPColor(s->begin(), s->end());
    // Four columns by two rows make frames 0.25 wide and 0.5 high, stored as left, top, right,
    // bottom. Particle 3 is column 3 of row 0, particle 4 wraps to column 0 of row 1, and particle
    // 8 is 8 mod 8 = 0.
    const SFrame frames[] = {
        {0, {0, 0, 0.25f, 0.5f}},
        {3, {0.75f, 0, 1, 0.5f}},
        {4, {0, 0.5f, 0.25f, 1}},
        {7, {0.75f, 0.5f, 1, 1}},
        {8, {0, 0, 0.25f, 0.5f}}, // the ninth starts again
    };
    for (const SFrame& f : frames)
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(f.rect[k], s->Particles[std::size_t(f.index)].TexRect[k]) << f.index << " " << k;

    auto flip = vnps();
    flip->setParameter("FlipU", s32(1));
    flip->Particles.resize(1);
    flip->initPColor(flip->begin(), flip->end());
    // Flipping U swaps left and right and leaves top and bottom alone, so the whole texture
    // becomes 1, 0, 0, 1.
    const f32* r = flip->Particles[0].TexRect;
    EXPECT_EQ(1.0f, r[0]);
    EXPECT_EQ(0.0f, r[1]);
    EXPECT_EQ(0.0f, r[2]);
    EXPECT_EQ(1.0f, r[3]);

    // A sub-division count of 0 is taken as 1: no remainder by zero.
    auto zero = vnps();
    zero->setParameter("TextureSubDiviseH", s32(0));
    zero->setParameter("TextureSubDiviseV", s32(2));
    zero->setParameter("TextureSubDiviseRandomPick", s32(1));
    zero->Particles.resize(3);
    zero->initPColor(zero->begin(), zero->end());
    for (const VNPSParticle& p : zero->Particles)
        EXPECT_TRUE(p.TexRect[1] == 0.0f || p.TexRect[1] == 0.5f);
}

TEST(VNPSModels, BirthsDrawEveryUpdateAndScalesDefaultToZero)
{
    auto s = vnps();
    s->setParameter("MaxParticles", u32(100));
    s->setParameter("Life", 10.0f);
    s->setParameter("BirthRate", 10.0f);
    s->init(); // one draw for the capacity
    const s32 afterInit = s->getPRand().getState();
    // Equal times give a step of zero, which isolates the draw that generateParticles takes even
    // when nothing is born. A second generator, set to the same state and stepped once, must then
    // agree.
    s->CurrentTime = 0;
    s->PreviousTime = 0;
    s->generateParticles(); // no birth, still one draw
    PSRandom r;
    r.setState(afterInit);
    r.Randf();
    EXPECT_EQ(r.getState(), s->getPRand().getState());
    s->update(1.0f);
    ASSERT_GT(s->size(), 0u);
    for (const VNPSParticle& p : s->Particles)
        EXPECT_EQ(0.0f, p.Size); // SizeScale factor 0
}

TEST(VNPSModels, VariedCapacityIsClampedAndZeroLifeDiesAtOnce)
{
    struct SCase
    {
        u32 maxParticles;
        s32 variation;
        u32 low, high;
    };
    // The varied capacity is random, so the table holds bounds: 10 with a variation of 1000 could
    // reach 1010 above and would fall below zero without the lower clamp.
    const SCase cases[] = {
        {10, 0, 10, 10},
        {10, 1000, 1, 1010},           // below 1 becomes 1
        {100000, 0, MaxParticleCapacity, MaxParticleCapacity},
        {0, 50, 0, 0},                 // no limit stays no limit
    };
    for (const SCase& c : cases) {
        auto s = vnps();
        s->setParameter("MaxParticles", c.maxParticles);
        s->setParameter("MaxParticlesVariation", c.variation);
        s->init();
        // init writes the varied capacity back into the parameter, so reading the parameter gives
        // the value in force.
        const u32 varied = *s->getParameter<u32>("MaxParticles");
        EXPECT_GE(varied, c.low) << c.maxParticles;
        EXPECT_LE(varied, c.high) << c.maxParticles;
    }
    auto s = vnps();
    s->setParameter("BirthRate", 5.0f);
    s->setParameter("MaxParticles", u32(10));
    s->init();
    s->update(1.0f);
    EXPECT_EQ(0u, s->size()); // life 0: removed by the first ageing
}

TEST(VNPSModels, SpinKeptAlignedToTheMotionOnScreen)
{
    auto s = vnps();
    s->setParameter("SpinKeepAlignedToMotion", s32(1));
    s->setParameter("StartAngleType", s32(1));
    s->setParameter("SpinPhase", 30.0f);
    VNPSParticle up;
    up.Velocity = vector3df(0, 5, 0);
    up.BaseSize = up.Size = 1;
    VNPSParticle right = up;
    right.Velocity = vector3df(5, 0, 0);
    s->Particles = {up, right};
    s->initPSpin(s->begin(), s->end());
    // SpinPhase is in degrees for this model set, so 30 becomes about 0.5236 radians.
    const f32 phase = 30 * 3.1415927f / 180;
    EXPECT_FLOAT_EQ(phase, s->Particles[0].StartAngle); // screen angle 0 straight up
    EXPECT_FLOAT_EQ(phase + 3.1415927f / 2, s->Particles[1].StartAngle);
    s->TimeStep = 0.1f;
    s->applyPSpin(s->begin(), s->end());
    EXPECT_FLOAT_EQ(s->Particles[0].StartAngle, s->Particles[0].SpinAngle);
    // The particle moving right keeps a StartAngle of phase plus a quarter turn, yet its applied
    // angle comes out as the phase alone.
    EXPECT_FLOAT_EQ(phase, s->Particles[1].SpinAngle);
}

TEST(VNPSModels, PivotFollowsTheSizeWithoutNaN)
{
    auto s = vnps();
    s->setParameter("SpinPivotPoint", vector3df(1, 2, 0));
    VNPSParticle p;
    p.BaseSize = 2;
    p.Size = 1;
    VNPSParticle none; // base size 0
    // The pivot scales by Size / BaseSize: 1 / 2 halves (1, 2, 0). The second particle would
    // divide by a base size of 0, and is expected to get a zero pivot.
    s->Particles = {p, none};
    s->applyPSpin(s->begin(), s->end());
    EXPECT_EQ(vector3df(0.5f, 1, 0), s->Particles[0].Pivot);
    EXPECT_EQ(vector3df(0, 0, 0), s->Particles[1].Pivot);
}

TEST(EmitterModel, SphereEmissionStaysWithinTheRadiusAroundTheNode)
{
    auto s = classic();
    core::CMatrix4<f32> world;
    world.setTranslation(vector3df(10, 0, 0));
    // The system is given the address of the matrix, so world has to stay alive while the system
    // updates.
    s->setWorldMatrixPtr(&world);
    s->setParameter("EmitterType", s32(1));
    s->setParameter("RadiusLength", 3.0f);
    s->setParameter("BirthRate", 100.0f);
    s->setParameter("MaxParticles", u32(200));
    s->setParameter("Life", 10.0f);
    s->init();
    s->update(1.0f);
    ASSERT_EQ(100u, s->size());
    for (const SParticle& p : s->Particles)
        EXPECT_LE((p.Position - vector3df(10, 0, 0)).getLength(), 3.0001f);
    // Unknown emitter types and NaN sizes leave positions finite.
    auto t = classic();
    t->setParameter("EmitterType", s32(9));
    t->setParameter("Width", std::nanf(""));
    t->setParameter("BirthRate", 10.0f);
    t->setParameter("Life", 10.0f);
    t->init();
    t->update(1.0f);
    for (const SParticle& p : t->Particles)
        EXPECT_EQ(vector3df(0, 0, 0), p.Position);
}
