/*
 * Tests the particle code from its parts up to whole effects: the box emitter, the particle array,
 * the affectors, the scene node that runs them, the effects library that feeds the node its
 * records, and a separate batch node for flat quads. Records are built with the writer library,
 * read back through a memory stream and judged by the particles' fields or by what a recording
 * driver was asked to draw. The random generator, the particle freeze flag and the library's
 * singleton are shared by the whole process, so tests reset the first where they depend on it and
 * clear the second after use.
 */
#include "engine/core/dimension2d.h"
#include "engine/core/os.h"
#include "engine/core/vector3d.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRenderer.h"
#include "game/app/CMemoryStream.h"
#include "game/render/CEffectsManager.h"
#include "game/render/CFpsParticleSystemSceneNode.h"
#include "game/render/CQuadsBufferSceneNode.h"
#include "game/render/FpsParticle.h"
#include "game/render/FpsParticleAffectors.h"
#include "game/render/GameNodeTypes.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/game/render/RenderTestSupport.h"
#include "tools/effectsfile/lib/EffectsFileWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace vantry;

namespace {

core::aabbox3df box(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1)
{
    return core::aabbox3df(x0, y0, z0, x1, y1, z1);
}

// Speed and size variation, angles and rotation are all 0 and the life is fixed at 1000 ms, so
// only the place in the box and the colour are left to chance. The caller takes over the reference
// of the new emitter.
CFpsParticleBoxEmitter* emitter(u32 minPps, u32 maxPps, const core::aabbox3df& b = box(0, 0, 0, 1, 1, 1))
{
    return new CFpsParticleBoxEmitter(b, core::vector3df(0, 1, 0), 0, minPps, maxPps, 4, 2, 0,
                                      video::SColor(0, 0, 0, 255), video::SColor(255, 255, 255, 255),
                                      1000, 1000, 0, 0, 0, 0, 0);
}

// Emitter ---------------------------------------------------------------------------------

struct SAmountCase
{
    u32 pps;
    // Milliseconds of each call in turn, all on one emitter, so time that made no particle carries
    // over to the next step. The counts in made belong to the calls at the same index.
    std::vector<u32> steps;
    std::vector<u32> made;
};
const SAmountCase AmountCases[] = {
    {10, {250}, {3}},             // 2.5 intervals + 0.5, truncated
    {10, {50, 50, 50}, {0, 0, 2}}, // the accumulator grows until it passes 100 ms
    {10, {100}, {0}},             // exactly one interval is not enough
    {0, {1000, 5000}, {0, 0}},    // no rate: never
    {10, {100000}, {20}},         // at most twice the largest rate in one step
};

// At 10 per second one interval is 100 ms. A step of 250 gives 2.5 + 0.5 = 3; three steps of 50
// give nothing until 150 have gathered, and then 1.5 + 0.5 = 2.
TEST(ParticleEmitter, AmountsFollowTheAccumulatedTime)
{
    for (const SAmountCase& c : AmountCases) {
        SCOPED_TRACE(testing::Message() << c.pps << " per second");
        // The false makes the pointer take over the reference from new instead of adding one, so
        // the emitter is freed at the end of the row.
        intrusive_ptr<CFpsParticleBoxEmitter> e(emitter(c.pps, c.pps), false);
        CParticleArray particles;
        // Room for 100, so the 20 of the last row comes from the limit on the rate, 2 * 10, and
        // not from a full array.
        particles.setAllocated(100);
        u32 now = 1000;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            now += c.steps[i];
            EXPECT_EQ(c.made[i], e->emitt(now, c.steps[i], particles, video::EOO_0)) << "step " << i;
        }
    }
}

// At 100 per second an interval is 10 ms, so 500 ms give 50.5, cut to 50, which just fits the
// array. The box has no height or depth, so y and z must be exactly 2 and 7 while x spreads over
// the half-open range from -5 to 5.
TEST(ParticleEmitter, NewParticlesLieInTheBoxAndAFlatBoxGivesItsMinimum)
{
    os::Randomizer::reset();
    intrusive_ptr<CFpsParticleBoxEmitter> e(emitter(100, 100, box(-5, 2, 7, 5, 2, 7)), false);
    CParticleArray particles;
    particles.setAllocated(50);
    const u32 made = e->emitt(5000, 500, particles, video::EOO_0);
    ASSERT_EQ(50u, made) << "no more than the array holds";
    for (u32 i = 0; i < made; ++i) {
        const SFpsParticle& p = particles[i];
        EXPECT_TRUE(p.position.X >= -5 && p.position.X < 5) << p.position.X;
        EXPECT_EQ(2.0f, p.position.Y) << "flat on y";
        EXPECT_EQ(7.0f, p.position.Z) << "flat on z";
        // Birth is the time passed to emitt, and death is birth plus the life of 1000 ms.
        EXPECT_EQ(5000u, p.startTime);
        EXPECT_EQ(6000u, p.endTime);
        EXPECT_EQ(p.velocity, p.startVelocity);
        EXPECT_EQ(4.0f, p.size[0]);
    }
    // A rate of 100 per second and a life of 1000 ms keep about 100 particles alive at once, which
    // is the maximum the emitter reports.
    EXPECT_EQ(50u, e->getMaxParticles() / 2);
}

// What each setter changes in the particles the emitter makes next: one emitter of 10 per
// second, direction (0, 1, 0), size 4 x 2, life 1000 ms, changed by the row and then run for
// 250 ms from 5000.
struct SEmitterSetterCase
{
    const char* what;
    std::function<void(CFpsParticleBoxEmitter&)> set;
    u32 made;
    std::function<void(const SFpsParticle&)> check;
};

// Where a property has a minimum and a maximum, the row sets both to one value so the outcome is
// exact. Rows with a variation or an angle can only check a range. A rate of 10 over 250 ms makes
// 3 particles, so every row but the one for the rate expects 3.
TEST(ParticleEmitter, SettersChangeWhatItEmitsNext)
{
    // The cosine of the largest angle is the smallest part of a unit direction that may remain
    // along its old axis, about 0.866 for 30 degrees.
    const float Cos30 = std::cos(30.0f * core::DEGTORAD);
    const SEmitterSetterCase cases[] = {
        {"box", [](CFpsParticleBoxEmitter& e) { e.setBox(box(3, -2, 8, 3, -2, 8)); }, 3,
         [](const SFpsParticle& p) { EXPECT_EQ(core::vector3df(3, -2, 8), p.position); }},
        {"direction",
         [](CFpsParticleBoxEmitter& e) { e.setDirection(core::vector3df(0, 0, 2)); }, 3,
         [](const SFpsParticle& p) { EXPECT_EQ(core::vector3df(0, 0, 2), p.velocity); }},
        {"rate", [](CFpsParticleBoxEmitter& e) {
             // An interval of 50 ms gives 250 / 50 + 0.5 = 5.5, cut to 5.
             e.setMinParticlesPerSecond(20);
             e.setMaxParticlesPerSecond(20);
         }, 5, [](const SFpsParticle&) {}},
        {"start colour", [](CFpsParticleBoxEmitter& e) {
             e.setMinStartColor(video::SColor(40, 10, 20, 30));
             e.setMaxStartColor(video::SColor(40, 10, 20, 30));
         }, 3, [](const SFpsParticle& p) {
             EXPECT_EQ(video::SColor(40, 10, 20, 30), p.color);
             EXPECT_EQ(p.color, p.startColor);
         }},
        {"life", [](CFpsParticleBoxEmitter& e) {
             e.setMinLifeTime(300);
             e.setMaxLifeTime(300);
         }, 3, [](const SFpsParticle& p) { EXPECT_EQ(5300u, p.endTime); }},
        {"size", [](CFpsParticleBoxEmitter& e) {
             e.setParticleWidth(6);
             e.setParticleHeight(9);
         }, 3, [](const SFpsParticle& p) {
             EXPECT_EQ(6.0f, p.size[0]);
             EXPECT_EQ(9.0f, p.size[1]);
         }},
        {"size variation", [](CFpsParticleBoxEmitter& e) { e.setSizeVariation(50); }, 3,
         [](const SFpsParticle& p) {
             // Fifty percent goes both ways here: a width of 4 may become anything from 2 up to 6.
             // One random share serves both sides, so the 4 to 2 proportion of width and height is
             // kept exactly.
             EXPECT_TRUE(p.size[0] >= 2.0f && p.size[0] < 6.0f) << p.size[0];
             EXPECT_EQ(p.size[0], 2 * p.size[1]) << "both sides by the same share";
         }},
        {"initial rotation", [](CFpsParticleBoxEmitter& e) {
             e.setInitialRotMin(45);
             e.setInitialRotMax(45);
         }, 3, [](const SFpsParticle& p) { EXPECT_EQ(45.0f, p.rotation); }},
        {"speed variation", [](CFpsParticleBoxEmitter& e) { e.setSpeedVariation(50); }, 3,
         [](const SFpsParticle& p) {
             // Unlike the size, the speed only grows: a direction of length 1 gives from 1 up to
             // 1.5. The start velocity has to hold the varied value, not the bare direction.
             EXPECT_TRUE(p.velocity.Y >= 1.0f && p.velocity.Y < 1.5f) << p.velocity.Y;
             EXPECT_EQ(p.velocity, p.startVelocity);
         }},
        {"angle in xy", [](CFpsParticleBoxEmitter& e) { e.setMaxAngleDegreesXY(30); }, 3,
         [Cos30](const SFpsParticle& p) {
             // Turning within the xy plane cannot give the direction a z part, and a turn of up to
             // 30 degrees either way keeps y at 0.866 or more. The small allowance covers
             // rounding.
             EXPECT_EQ(0.0f, p.velocity.Z);
             EXPECT_GE(p.velocity.Y, Cos30 - 1e-5f);
         }},
        {"angle in yz", [](CFpsParticleBoxEmitter& e) { e.setMaxAngleDegreesYZ(30); }, 3,
         [Cos30](const SFpsParticle& p) {
             EXPECT_EQ(0.0f, p.velocity.X);
             EXPECT_GE(p.velocity.Y, Cos30 - 1e-5f);
         }},
        {"angle in xz", [](CFpsParticleBoxEmitter& e) {
             // The default direction along y would not be changed by a turn in the xz plane, so
             // this row first points the emitter along x.
             e.setDirection(core::vector3df(1, 0, 0));
             e.setMaxAngleDegreesXZ(30);
         }, 3, [Cos30](const SFpsParticle& p) {
             EXPECT_EQ(0.0f, p.velocity.Y);
             EXPECT_GE(p.velocity.X, Cos30 - 1e-5f);
         }},
    };
    for (const SEmitterSetterCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each row, so a row draws the same random numbers whatever rows stand before
        // it.
        os::Randomizer::reset();
        intrusive_ptr<CFpsParticleBoxEmitter> e(emitter(10, 10), false);
        c.set(*e);
        CParticleArray particles;
        particles.setAllocated(20);
        ASSERT_EQ(c.made, e->emitt(5000, 250, particles, video::EOO_0));
        for (u32 i = 0; i < particles.size(); ++i)
            c.check(particles[i]);
    }
}

// The array does not keep its order. Of the start times 10, 20 and 30, erasing index 0 leaves 30
// and 20, so a loop that erases while it walks has to look at the same index again.
TEST(ParticleArray, EraseMovesTheLastParticleIntoTheGap)
{
    CParticleArray a;
    a.setAllocated(3);
    for (u32 i = 0; i < 3; ++i)
        a.addNew().startTime = 10 * (i + 1);
    a.erase(0);
    ASSERT_EQ(2u, a.size());
    EXPECT_EQ(30u, a[0].startTime);
    EXPECT_EQ(20u, a[1].startTime);
    // Room for 3 with 2 in use: the erased place can be used again without a new allocation.
    EXPECT_EQ(1u, a.getAvailable());
}

// Affectors -----------------------------------------------------------------------------------

SFpsParticle particle(u32 start, u32 end)
{
    // The start colour is set along with the colour, so an affector that works from either one
    // finds the same values. Position, velocity and angles are left to the tests that need them.
    SFpsParticle p;
    p.startTime = start;
    p.endTime = end;
    p.color = p.startColor = video::SColor(200, 100, 50, 255);
    p.size[0] = p.size[1] = 10;
    return p;
}

struct SWindowCase
{
    const char* name;
    // Shares of the particle's life: for one living from 1000 to 2000, a start of 0.5 means the
    // time 1500.
    f32 start, end;
    u32 last, now;
    u8 red; // the particle's red after one step (from 200 toward 0)
};
// The particle lives from 1000 to 2000. Half through its whole life red goes from 200 to 100; a
// window of 0.1 to 0.2 ended at 1200, before the step from 1300 began, so it is not made up for; a
// window up to 0.5 ends at 1500 inside the step to 1600, so the full target is reached and not
// passed.
const SWindowCase FadeCases[] = {
    {"before the window", 0.5f, 1.0f, 1000, 1400, 200},
    {"half through", 0.0f, 1.0f, 1000, 1500, 100},
    {"a point window applies the target", 0.5f, 0.5f, 1000, 1500, 0},
    {"a window that ended before the step does nothing", 0.1f, 0.2f, 1300, 1400, 200},
    {"reversed window changes nothing", 0.8f, 0.2f, 1000, 1900, 200},
    {"past the end clamps to the target", 0.0f, 0.5f, 1000, 1600, 0},
};

TEST(ParticleAffectors, FadeOutWindows)
{
    for (const SWindowCase& c : FadeCases) {
        SCOPED_TRACE(c.name);
        intrusive_ptr<CFpsParticleFadeOutAffector> a(
            new CFpsParticleFadeOutAffector(video::SColor(0, 0, 0, 0), c.start, c.end), false);
        CParticleArray particles;
        particles.setAllocated(1);
        particles.addNew() = particle(1000, 2000);
        a->affect(c.last, c.now, particles, 1);
        EXPECT_EQ(c.red, particles[0].color.r);
    }
}

// The three affectors work on one particle in turn, each on fields the others leave alone:
// velocity, size and spin angle.
TEST(ParticleAffectors, GravitySizeAndSpinMoveTowardTheirTargets)
{
    CParticleArray particles;
    particles.setAllocated(1);
    particles.addNew() = particle(0, 1000);
    particles[0].velocity = core::vector3df(1, 0, 0);
    intrusive_ptr<CFpsParticleGravityAffector> g(
        new CFpsParticleGravityAffector(core::vector3df(0, -1, 0), 0, 1), false);
    // The step at time 0 puts gravity at the start of its window. A quarter of the life later the
    // velocity has gone a quarter of the way from (1, 0, 0) to (0, -1, 0), which is (0.75, -0.25,
    // 0): gravity is a velocity to reach, not an acceleration to add up.
    g->affect(0, 0, particles, 1);
    g->affect(0, 250, particles, 1);
    EXPECT_EQ(core::vector3df(0.75f, -0.25f, 0), particles[0].velocity);

    // Start and end are both half the life, so the size jumps from 10 to 30 by 20 in the step that
    // arrives at 500 instead of growing toward it.
    intrusive_ptr<CFpsParticleSizeAffector> s(new CFpsParticleSizeAffector(30, 20, 0, 0.5f, 0.5f), false);
    s->affect(0, 400, particles, 1);
    EXPECT_EQ(10.0f, particles[0].size[0]) << "not yet half the life";
    s->affect(400, 500, particles, 1);
    EXPECT_EQ(30.0f, particles[0].size[0]);
    EXPECT_EQ(20.0f, particles[0].size[1]);

    // The spin is given in degrees over the window, with both ends of its range at 360, but the
    // particle's angle is kept in radians, hence 2 * pi.
    intrusive_ptr<CFpsParticleSpinAffector> spin(new CFpsParticleSpinAffector(360, 360, 0, 1), false);
    spin->affect(0, 0, particles, 1);
    spin->affect(0, 1000, particles, 1);
    EXPECT_NEAR(6.2831853, particles[0].spinAngle, 1e-5) << "one whole turn over the window";
}

TEST(ParticleAffectors, AttractionPushesAwayAtItsSpeedAfterItsFirstStep)
{
    CParticleArray particles;
    particles.setAllocated(1);
    particles.addNew() = particle(0, 10000);
    particles[0].position = core::vector3df(10, 0, 0);
    // The first flag is false, which turns the pull toward the origin into a push away from it;
    // the other three let it act on x, y and z.
    intrusive_ptr<CFpsParticleAttractionAffector> a(
        new CFpsParticleAttractionAffector(core::vector3df(0, 0, 0), 4, false, true, true, true), false);
    a->affect(0, 1000, particles, 1);
    EXPECT_EQ(core::vector3df(10, 0, 0), particles[0].position) << "first call only notes the time";
    // Half a second at speed 4 moves the particle 2 units, from 10 to 12. Its own velocity plays
    // no part, as the affector changes the position directly.
    a->affect(1000, 1500, particles, 1);
    EXPECT_EQ(core::vector3df(12, 0, 0), particles[0].position);
}

// What each affector setter changes: every affector is built neutral (no speed, no target,
// the whole life as its window), changed by the row, and run over one particle living from
// 1000 to 2000 at (10, 10, 10), moving (1, 0, 0), from 1000 to the row's time.
struct SAffectorSetterCase
{
    const char* what;
    // Returns a new affector whose only reference passes to the loop, which wraps it so that it is
    // freed after the row.
    std::function<IFpsParticleAffector*()> make;
    u32 now;
    std::function<void(const SFpsParticle&)> check;
};

// Pulls toward the origin at speed 4 on all three axes until a row changes it. The particle at
// (10, 10, 10) would therefore move on each axis, which is what the rows with one axis switched
// off rely on.
CFpsParticleAttractionAffector* neutralAttraction()
{
    return new CFpsParticleAttractionAffector(core::vector3df(0, 0, 0), 4, true, true, true,
                                              true);
}

TEST(ParticleAffectors, SettersChangeWhatTheyDoToParticles)
{
    const SAffectorSetterCase cases[] = {
        {"fade target", [] {
             auto* a = new CFpsParticleFadeOutAffector(video::SColor(0, 0, 0, 0), 0, 1);
             // At 2000 the window over the whole life is complete, so the colour must equal the
             // new target exactly, alpha included.
             a->setTargetColor(video::SColor(255, 10, 20, 30));
             return a;
         }, 2000, [](const SFpsParticle& p) {
             EXPECT_EQ(video::SColor(255, 10, 20, 30), p.color);
         }},
        {"window start and end", [] {
             auto* a = new CFpsParticleFadeOutAffector(video::SColor(0, 0, 0, 0), 0, 1);
             // The window now runs from 1600 to 1900. With the one given to the constructor the
             // colour would already be halfway to black at 1500; with the new one it is untouched.
             a->setStartTimePercent(0.6f);
             a->setEndTimePercent(0.9f);
             return a;
         }, 1500, [](const SFpsParticle& p) {
             EXPECT_EQ(video::SColor(200, 100, 50, 255), p.color);
         }},
        {"gravity", [] {
             auto* a = new CFpsParticleGravityAffector(core::vector3df(0, 0, 0), 0, 1);
             // At the end of the window the velocity is the gravity itself, and nothing is left of
             // the starting (1, 0, 0).
             a->setGravity(core::vector3df(0, -2, 0));
             return a;
         }, 2000, [](const SFpsParticle& p) { EXPECT_EQ(core::vector3df(0, -2, 0), p.velocity); }},
        {"target size", [] {
             auto* a = new CFpsParticleSizeAffector(0, 0, 0, 0, 1);
             a->setTargetWidth(30);
             a->setTargetHeight(20);
             return a;
         }, 2000, [](const SFpsParticle& p) {
             EXPECT_EQ(30.0f, p.size[0]);
             EXPECT_EQ(20.0f, p.size[1]);
         }},
        {"spin", [] {
             auto* a = new CFpsParticleSpinAffector(0, 0, 0, 1);
             a->setMinSpin(360);
             a->setMaxSpin(360);
             return a;
         }, 2000, [](const SFpsParticle& p) { EXPECT_NEAR(6.2831853, p.spinAngle, 1e-5); }},
        {"attraction speed", [] {
             auto* a = neutralAttraction();
             a->setSpeed(0);
             return a;
         }, 2000, [](const SFpsParticle& p) {
             EXPECT_EQ(core::vector3df(10, 10, 10), p.position);
         }},
        {"attraction point", [] {
             auto* a = neutralAttraction();
             // The point lies 10 away along z alone, so one second at speed 4 moves z from 10 to
             // 14. The next row turns the pull into a push, and the same step ends at 6.
             a->setPoint(core::vector3df(10, 10, 20));
             return a;
         }, 2000, [](const SFpsParticle& p) {
             EXPECT_EQ(core::vector3df(10, 10, 14), p.position);
         }},
        {"repulsion", [] {
             auto* a = neutralAttraction();
             a->setPoint(core::vector3df(10, 10, 20));
             a->setAttract(false);
             return a;
         }, 2000, [](const SFpsParticle& p) { EXPECT_EQ(core::vector3df(10, 10, 6), p.position); }},
        {"x left alone", [] {
             auto* a = neutralAttraction();
             // The other two axes still have to move, which shows that the flag stops one axis and
             // not the whole affector.
             a->setAffectX(false);
             return a;
         }, 2000, [](const SFpsParticle& p) {
             EXPECT_EQ(10.0f, p.position.X);
             EXPECT_LT(p.position.Y, 10.0f);
             EXPECT_LT(p.position.Z, 10.0f);
         }},
        {"y left alone", [] {
             auto* a = neutralAttraction();
             a->setAffectY(false);
             return a;
         }, 2000, [](const SFpsParticle& p) {
             EXPECT_EQ(10.0f, p.position.Y);
             EXPECT_LT(p.position.X, 10.0f);
         }},
        {"z left alone", [] {
             auto* a = neutralAttraction();
             a->setAffectZ(false);
             return a;
         }, 2000, [](const SFpsParticle& p) {
             EXPECT_EQ(10.0f, p.position.Z);
             EXPECT_LT(p.position.X, 10.0f);
         }},
        {"disabled", [] {
             auto* a = neutralAttraction();
             a->setEnabled(false);
             return a;
         }, 2000, [](const SFpsParticle& p) {
             EXPECT_EQ(core::vector3df(10, 10, 10), p.position);
         }},
    };
    for (const SAffectorSetterCase& c : cases) {
        SCOPED_TRACE(c.what);
        intrusive_ptr<IFpsParticleAffector> a(c.make(), false);
        CParticleArray particles;
        particles.setAllocated(1);
        particles.addNew() = particle(1000, 2000);
        particles[0].position = core::vector3df(10, 10, 10);
        particles[0].velocity = core::vector3df(1, 0, 0);
        // The first call ends at the particle's birth and gives the affector a time to count from;
        // without it the attraction rows would not move at all. The second call is the step the
        // row checks.
        a->affect(0, 1000, particles, 1);
        a->affect(1000, c.now, particles, 1);
        c.check(particles[0]);
    }
}

// A quarter turn about z over the particle's life, about the pivot and with the speeds set after
// construction: the particle born at 1000 is drawn its turn at birth and has made all of it by
// the end of its life.
TEST(ParticleAffectors, RotationTurnsAboutTheSetPivotAtTheSetSpeed)
{
    // Built with no speed and the pivot at the origin, so the turn seen below can only come from
    // the three setters.
    intrusive_ptr<CFpsParticleRotationAffector> a(
        new CFpsParticleRotationAffector(nullptr, core::vector3df(), core::vector3df(),
                                         core::vector3df(), 0, 1),
        false);
    a->setMinSpeed(core::vector3df(0, 0, 90));
    a->setMaxSpeed(core::vector3df(0, 0, 90));
    a->setPivotPoint(core::vector3df(10, 0, 10));
    CParticleArray particles;
    particles.setAllocated(1);
    particles.addNew() = particle(1000, 2000);
    particles[0].position = core::vector3df(10, 10, 10);
    // The particle is 10 above the pivot in y. A quarter turn about z takes that offset from (0,
    // 10, 0) to (-10, 0, 0), which puts the particle at (0, 0, 10); z lies along the axis and
    // stays exact.
    a->affect(0, 500, particles, 1); // the first call only starts the clock
    a->affect(500, 1000, particles, 1);
    a->affect(1000, 2000, particles, 1);
    EXPECT_NEAR(0.0f, particles[0].position.X, 1e-3f);
    EXPECT_NEAR(0.0f, particles[0].position.Y, 1e-3f);
    EXPECT_EQ(10.0f, particles[0].position.Z);
}

// Each record is read by the class its kind number selects and written again, and the bytes must
// be the same. The values within a record differ from each other, so two fields read in the wrong
// order would show up.
TEST(ParticleAffectors, RecordsRoundTripForEveryKind)
{
    const float p3[3] = {1, 2, 3}, q3[3] = {4, 5, 6}, r3[3] = {7, 8, 9};
    const effectsfile::SAffector records[] = {
        effectsfile::SAffector::Attraction(p3, 2.5f, false, true, false, true),
        effectsfile::SAffector::FadeOut(0x80112233u, 25, 75),
        effectsfile::SAffector::Gravity(p3, 10, 90),
        effectsfile::SAffector::Rotation(p3, q3, r3, 5, 95),
        effectsfile::SAffector::Size(3.5f, 4.5f, 12, 0, 100),
        effectsfile::SAffector::Spin(-90, 180, 30, 60),
    };
    // Sizes without the kind number, which stands before the record in the file. A rotation has
    // three vectors of 12 bytes and a window of 8, so 44; a spin has two speeds and a window, four
    // values of 4 bytes, so 16.
    const size_t sizes[] = {20, 12, 20, 44, 20, 16};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(records[i].kind);
        EXPECT_EQ(sizes[i], records[i].record.size());
        intrusive_ptr<IFpsParticleAffector> a(CreateFpsParticleAffector(records[i].kind, nullptr), false);
        ASSERT_TRUE(a);
        EXPECT_EQ(records[i].kind, a->getType());
        CMemoryStream in(records[i].record.data(), unsigned(records[i].record.size()), false);
        a->Deserialize(in);
        EXPECT_FALSE(in.HasError());
        EXPECT_EQ(in.m_size, s32(in.m_position)) << "the whole record is read";
        CMemoryStream out(64);
        // Zeroed so that the size afterwards counts only what Serialize writes; the 64 is just
        // room, enough for the longest record of 44.
        out.m_size = 0;
        a->Serialize(out);
        EXPECT_EQ(records[i].record,
                  std::vector<std::uint8_t>(out.m_buffer, out.m_buffer + out.m_size));
    }
    EXPECT_EQ(nullptr, CreateFpsParticleAffector(7, nullptr));
    EXPECT_EQ(nullptr, CreateFpsParticleAffector(0, nullptr));
}

// Node -----------------------------------------------------------------------------------------

struct ParticleNode : ::testing::Test
{
    // The camera has to be the active one before a node renders, as the quads are built on the
    // axes of its view matrix.
    ParticleNode()
    {
        os::Randomizer::reset();
        Camera = new test::CTestCamera(nullptr);
        Scene.Manager->getRootSceneNode()->addChild(Camera);
        Camera->drop();
        Scene.Manager->setActiveCamera(Camera);
    }
    // Builds a node the way a loaded effect does: into the scene, Init for the default emitter and
    // buffers, then the record over them. The node is returned even when the record is refused,
    // with the outcome in Read, so a test can look at what a broken record leaves behind.
    CFpsParticleSystemSceneNode* make(const effectsfile::SSystem& record)
    {
        CFpsParticleSystemSceneNode* node = new CFpsParticleSystemSceneNode(
            true, -1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0), core::vector3df(1, 1, 1));
        Scene.Manager->getRootSceneNode()->addChild(node);
        // The root node keeps the system alive from here on, so the tests use the returned pointer
        // without releasing it.
        node->drop();
        node->Init();
        effectsfile::Bytes bytes;
        record.write(bytes);
        CMemoryStream s(bytes.data(), unsigned(bytes.size()), false);
        Read = node->Deserialize(s);
        return node;
    }
    test::SGameScene Scene;
    test::CTestCamera* Camera = nullptr;
    bool Read = false;
};

// One particle-system record typed from its layout: name "ab", flags 1/2/0, life 1000..1000, no
// restart, delay 0, layer 7, UV (0, 0, 0.5, 1), the box emitter, one spin affector, texture "",
// material "x", model path "".
const std::vector<std::uint8_t> HandTypedSystem = {
    0, 0, 0, 2, 'a', 'b', 1, 2, 0,
    0, 0, 0x03, 0xE8, 0, 0, 0x03, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0, 0, 0, 0, 0, 0, 0, 7,
    0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0, 0x3F, 0x80, 0, 0, // UV
    0, 0, 0, 0, // emitter kind 0
    // box emitter: centre (0, 0, 0), size (2, 2, 2), direction (0, 1, 0)
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x40, 0, 0, 0, 0x40, 0, 0, 0, 0x40, 0, 0, 0,
    0, 0, 0, 0, 0x3F, 0x80, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 20,   // speed variation 0, 20..20 per second
    0x40, 0x80, 0, 0, 0x40, 0x80, 0, 0,     // 4 x 4
    0, 0, 0, 0,                             // size variation
    0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0,     // opaque red, both colours
    0, 0, 0x01, 0xF4, 0, 0, 0x01, 0xF4,     // life 500
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 1,                             // one affector
    0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 90, 0, 0, 0, 0, 0, 0, 0, 100, // spin 0..90 over the life
    0, 0, 0, 0, 0, 0, 0, 1, 'x', 0, 0, 0, 0,
};

// The bytes typed by hand keep the writer honest: if the writer and the reader shared one mistake,
// a round trip would still pass, but the comparison with these bytes would not.
TEST_F(ParticleNode, HandTypedRecordMatchesTheWriterAndReads)
{
    effectsfile::SSystem s;
    s.name = "ab";
    s.particlesGlobal = 1;
    // Written as 2 on purpose: the reader takes exactly 1 as true, so the flag must come out false
    // although the byte is not zero.
    s.directionalRotation = 2;
    s.projectDirection = 0;
    s.sysMinLifeTime = s.sysMaxLifeTime = 1000;
    s.renderingLayer = 7;
    s.uv[2] = 0.5f;
    s.emitter.centre[0] = s.emitter.centre[1] = s.emitter.centre[2] = 0;
    s.emitter.size[0] = s.emitter.size[1] = s.emitter.size[2] = 2;
    s.emitter.direction[1] = 1;
    s.emitter.minParticlesPerSecond = s.emitter.maxParticlesPerSecond = 20;
    s.emitter.width = s.emitter.height = 4;
    s.emitter.minStartColour = s.emitter.maxStartColour = 0xFFFF0000u;
    s.emitter.minLifeTime = s.emitter.maxLifeTime = 500;
    s.affectors = {effectsfile::SAffector::Spin(0, 90, 0, 100)};
    s.material = "x";
    effectsfile::Bytes written;
    s.write(written);
    EXPECT_EQ(HandTypedSystem, written);

    CFpsParticleSystemSceneNode* node = make(s);
    EXPECT_TRUE(Read);
    EXPECT_STREQ("ab", node->getName());
    EXPECT_TRUE(node->getParticlesAreGlobal());
    EXPECT_FALSE(node->getDirectionalRotation()) << "only 1 sets a flag";
    EXPECT_EQ(7, node->getRenderingLayer());
    EXPECT_EQ(0.5f, node->GetUVMapping().LowerRightCorner.X);
    ASSERT_EQ(1u, node->getAffectors().size());
    EXPECT_EQ(IFpsParticleAffector::SPIN, node->getAffectors().front()->getType());
    EXPECT_EQ(40u, node->getParticles().capacity()) << "the default emitter's capacity stays";
}

// The default emitter made by Init is replaced only when the record names a known kind, so the
// node can still be restarted and animated after a failed read.
TEST_F(ParticleNode, UnknownKindsStopTheRecordAndLeaveAUsableNode)
{
    effectsfile::SSystem s;
    s.emitterKind = 3;
    CFpsParticleSystemSceneNode* node = make(s);
    EXPECT_FALSE(Read);
    ASSERT_NE(nullptr, node->getEmitter()) << "the default box emitter stands";
    node->Restart(true);

    effectsfile::SSystem t;
    const float g[3] = {0, -1, 0};
    // An affector in the file is its kind followed directly by its fields, with no length. After
    // the unknown kind 9 the reader cannot tell where the next one starts, so the spin behind it
    // is lost while the gravity before it stays.
    t.affectors = {effectsfile::SAffector::Gravity(g, 0, 100), {9, {1, 2, 3, 4}},
                   effectsfile::SAffector::Spin(0, 1, 0, 100)};
    node = make(t);
    EXPECT_FALSE(Read);
    EXPECT_EQ(1u, node->getAffectors().size()) << "the affectors read before the unknown one";
    // Twenty steps over two seconds show that a half-read node runs with the one affector it has.
    for (u32 now = 1; now < 2000; now += 100)
        node->onAnimate(now);
}

// The start delay, the life of the system and the life of its particles are separate spans. After
// the delay the system emits for its own life, and it counts as ended only when its last particle
// has died as well.
TEST_F(ParticleNode, LifeRestartAndDelay)
{
    effectsfile::SSystem s;
    s.emitter.minParticlesPerSecond = s.emitter.maxParticlesPerSecond = 10;
    s.emitter.minLifeTime = s.emitter.maxLifeTime = 200;
    s.sysMinLifeTime = s.sysMaxLifeTime = 1000;
    s.startDelay = 300;
    CFpsParticleSystemSceneNode* node = make(s);
    ASSERT_TRUE(Read);
    // The clock starts at 1000 and not at 0, so the node has to count from its first frame. The
    // three frames up to 1300 lie in the delay of 300; the five up to 1800 emit.
    u32 now = 1000;
    node->onAnimate(now);
    for (int i = 0; i < 3; ++i)
        node->onAnimate(now += 100);
    EXPECT_EQ(0u, node->getNumberOfParticles()) << "still delaying";
    for (int i = 0; i < 5; ++i)
        node->onAnimate(now += 100);
    EXPECT_GT(node->getNumberOfParticles(), 0u);
    // These frames run to 3300. The delay, the life of 1000 and the last particle's 200 ms are
    // over by about 2500, well before that.
    for (int i = 0; i < 15; ++i)
        node->onAnimate(now += 100);
    EXPECT_TRUE(node->IsEnded()) << "life over, no restart, particles dead";

    // Frozen systems keep their particles' remaining life.
    node->Restart(true);
    // The restart applies the delay again, so it takes these seven frames, 700 ms, to get past the
    // 300 and have particles to freeze.
    node->onAnimate(now += 100);
    for (int i = 0; i < 6; ++i)
        node->onAnimate(now += 100);
    const u32 alive = node->getNumberOfParticles();
    ASSERT_GT(alive, 0u);
    // Twenty frozen frames are 2000 ms, ten times the life of a particle. If only the emission
    // stopped, all of them would die; the count stays because their times are moved along with the
    // clock.
    CFpsParticleSystemSceneNode::m_bInterrupt = true;
    for (int i = 0; i < 20; ++i)
        node->onAnimate(now += 100);
    // The flag is static and stops every particle system, so leaving it on would freeze the nodes
    // of later tests too.
    CFpsParticleSystemSceneNode::m_bInterrupt = false;
    EXPECT_EQ(alive, node->getNumberOfParticles());
}

// The buffers grow in chunks of 64 quads, so the 65th particle brings room for 128. Indices and
// texture coordinates are written for all slots at that time, not just for those in use.
TEST_F(ParticleNode, BuffersGrowByChunksKeepingWhatWasWritten)
{
    effectsfile::SSystem s;
    CFpsParticleSystemSceneNode* node = make(s);
    EXPECT_EQ(64u, node->getBufferCapacity());
    CParticleArray& particles = node->getParticles();
    // The particle array has its own capacity, apart from that of the buffers, and needs room for
    // the 65 added below.
    particles.setAllocated(200);
    for (int i = 0; i < 65; ++i)
        particles.addNew().size[0] = 1;
    node->reallocateBuffers(false, false);
    EXPECT_EQ(128u, node->getBufferCapacity());
    const u16* idx = static_cast<const u16*>(node->getIndexBuffer()->getData());
    // Two triangles for each quad, (0, 2, 1) and (0, 3, 2), with 4 added for each further quad.
    // Quad 127, the last slot, starts at vertex 4 * 127 = 508.
    const std::vector<u16> first = {0, 2, 1, 0, 3, 2};
    EXPECT_EQ(first, std::vector<u16>(idx, idx + 6));
    const std::vector<u16> last = {508, 510, 509, 508, 511, 510};
    EXPECT_EQ(last, std::vector<u16>(idx + 6 * 127, idx + 6 * 128));
    // Taken after the growth, as the new chunk may bring a new buffer. A vertex has 24 bytes with
    // the texture coordinates at 16 and 20, so quad 100, whose first vertex is 400, has its u at
    // float (9600 + 16) / 4 = 2404. Only 65 particles exist, so this slot was filled ahead of use.
    const f32* v = static_cast<const f32*>(node->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer->getData());
    // Quad 100's first corner: (left, bottom) of the UV rectangle.
    EXPECT_EQ(0.0f, v[(400 * 24 + 16) / 4]);
    EXPECT_EQ(1.0f, v[(400 * 24 + 20) / 4]);

    // The rectangle is given as left, top, right, bottom. Setting it rewrites the same buffer, so
    // the pointer taken above still shows the new left edge.
    node->SetUVMapping(core::rect<f32>(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(0.25f, v[(400 * 24 + 16) / 4] + 0.0f) << "every slot rewritten";
}

TEST_F(ParticleNode, RotationTurnsTheQuadAboutTheViewAxis)
{
    effectsfile::SSystem s;
    // No turn along the movement, so the particle's own rotation is the only thing that can turn
    // the quad.
    s.directionalRotation = 0;
    CFpsParticleSystemSceneNode* node = make(s);
    CParticleArray& particles = node->getParticles();
    SFpsParticle& p = particles.addNew();
    p.size[0] = 4;
    p.size[1] = 2;
    // In degrees, while the spin angle of a particle is in radians.
    p.rotation = 90;
    p.color = video::SColor(1, 2, 3, 4);
    node->render(reinterpret_cast<void*>(1));
    ASSERT_EQ(1u, Scene.Driver->Draws.size());
    const test::CRecordingDriver::SDraw& d = Scene.Driver->Draws[0];
    ASSERT_EQ(4u, d.Positions.size());
    // Unturned, corner 0 is -H + V = (-2, -1, 0); turned by 90 degrees about the view axis
    // (0, 0, 1) with v cos - (a x v) sin it becomes (-1, 2, 0).
    EXPECT_NEAR(-1.0f, d.Positions[0].X, 1e-5f);
    EXPECT_NEAR(2.0f, d.Positions[0].Y, 1e-5f);
    EXPECT_EQ(6u, d.Primitives.IndexCount);
    EXPECT_EQ(video::SColor(1, 2, 3, 4), d.Colours[0]);
}

// Below full transparency each drawn frame moves a particle's colour toward the fade-out
// target by the missing part (here half the way), and the particle keeps the moved colour.
TEST_F(ParticleNode, TransparencyMovesTheColourTowardTheFadeTargetEachFrame)
{
    effectsfile::SSystem s;
    CFpsParticleSystemSceneNode* node = make(s);
    // The fade affector only supplies the target colour here: no frame is animated, so it never
    // changes the particle itself.
    intrusive_ptr<CFpsParticleFadeOutAffector> fade(
        new CFpsParticleFadeOutAffector(video::SColor(0, 0, 0, 0), 0, 1), false);
    node->addAffector(fade.get());
    SFpsParticle& p = node->getParticles().addNew();
    p.size[0] = p.size[1] = 1;
    p.color = video::SColor(200, 100, 40, 8);
    // Halfway to a target of all zeros halves each channel: 200, 100, 40, 8 becomes 100, 50, 20, 4
    // in the first frame and 50, 25, 10, 2 in the second. The result therefore depends on the
    // number of frames drawn and not on the time that passed.
    node->setTransparency(0.5f);
    node->setBillboardType(1); // the geometry is the same for every type
    node->render(reinterpret_cast<void*>(1));
    node->render(reinterpret_cast<void*>(1));
    ASSERT_EQ(2u, Scene.Driver->Draws.size());
    EXPECT_EQ(4u, Scene.Driver->Draws[1].Positions.size());
    EXPECT_EQ(video::SColor(100, 50, 20, 4), Scene.Driver->Draws[0].Colours[0]);
    EXPECT_EQ(video::SColor(50, 25, 10, 2), Scene.Driver->Draws[1].Colours[0]);
    EXPECT_EQ(video::SColor(50, 25, 10, 2), node->getParticles()[0].color);
}

TEST_F(ParticleNode, ProjectionToTheScreen)
{
    effectsfile::SSystem s;
    CFpsParticleSystemSceneNode* node = make(s);
    // Half sizes of a 1024 by 600 screen, set by hand since nothing has been rendered yet to fill
    // them in.
    node->m_halfViewportWidth = 512;
    node->m_halfViewportHeight = 300;
    core::CMatrix4<f32> m; // identity: w = 1
    node->m_viewProjection = m;
    core::vector2d<f32> out(-7, -7);
    // x goes to 512 + 0.5 * 512 = 768. The y axis points down on the screen, so -0.5 gives 300 +
    // 0.5 * 300 = 450.
    ASSERT_TRUE(node->project3DTo2D(core::vector3df(0.5f, -0.5f, 0), out));
    EXPECT_EQ(768.0f, out.X);
    EXPECT_EQ(450.0f, out.Y);
    // The other entries that feed w are 0 in the identity, so w is 0 for any point. The function
    // then has to return before the division and leave the output as it was, which the -7 shows.
    m[15] = 0.0f; // w = 0: behind the camera
    node->m_viewProjection = m;
    out = core::vector2d<f32>(-7, -7);
    EXPECT_FALSE(node->project3DTo2D(core::vector3df(1, 1, 1), out));
    EXPECT_EQ(-7.0f, out.X);
}

} // namespace

namespace {

// An effect's record is the list of its systems one after another, and each is read from where the
// one before it ended. A system that fails leaves the stream at an unknown place, so the effect
// ends there.
TEST_F(ParticleNode, EffectRecordsBuildTheirSystemsAndStopAtABrokenOne)
{
    CEffectsManager library;
    effectsfile::SEffect broken{"broken", {effectsfile::SSystem(), effectsfile::SSystem(),
                                           effectsfile::SSystem()}};
    // Only kind 0, the box, is read as an emitter, so the second of the three systems fails in its
    // middle.
    broken.systems[1].emitterKind = 1;
    std::vector<effectsfile::SEffect> effects = effectsfile::SampleEffects();
    effects.push_back(broken);
    const effectsfile::Bytes file = effectsfile::WriteEffectsFile(effects);
    ASSERT_EQ(0, library.Deserialize(file.data(), file.size()));

    std::vector<CFpsParticleSystemSceneNode*> nodes;
    CMemoryStream* sparks = library.GetEffectStream("sparks");
    ASSERT_NE(nullptr, sparks);
    // The nodes are attached to the given parent and also listed in the order of the record, which
    // lets the names be checked by index.
    EXPECT_EQ(2, CEffectsManager::CreateEffectSystems(*sparks, Scene.Manager->getRootSceneNode(), &nodes));
    EXPECT_STREQ("sparks_burst", nodes[0]->getName());
    EXPECT_STREQ("sparks_glow", nodes[1]->getName());
    EXPECT_FALSE(nodes[1]->getParticlesAreGlobal());

    nodes.clear();
    // The library hands out one shared stream and moves it at each lookup, so the sparks had to be
    // built before this call.
    CMemoryStream* bad = library.GetEffectStream("broken");
    // The failed system is counted and its node stays in the scene: one good system and the broken
    // one make 2.
    EXPECT_EQ(2, CEffectsManager::CreateEffectSystems(*bad, Scene.Manager->getRootSceneNode(), &nodes))
        << "the third system is not read after the second failed";

    // About 90 frames of 33 ms through the scene manager, with the half-read system still among
    // the nodes, to show that it neither stops the others nor keeps them from being drawn.
    for (u32 now = 1; now < 3000; now += 33) {
        Scene.Manager->update(33, false);
        Scene.Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    }
    EXPECT_FALSE(Scene.Driver->Draws.empty());
}

} // namespace

namespace {

// The same affector may be added twice, and each entry in the list holds a reference of its own.
// Removing takes out one entry and gives back one reference, so the counts go 3, 2, 1.
TEST_F(ParticleNode, RemovingAnAffectorReleasesItsFirstEntryOnly)
{
    CFpsParticleSystemSceneNode* node = make(effectsfile::SampleEffects()[1].systems[0]);
    ASSERT_TRUE(Read);
    // The sample record may bring affectors of its own, so the list is emptied to make the sizes
    // below exact.
    node->removeAllAffectors();
    intrusive_ptr<CFpsParticleGravityAffector> g(
        new CFpsParticleGravityAffector(core::vector3df(0, -1, 0), 0, 1), false);
    node->addAffector(g.get());
    node->addAffector(g.get());
    // One reference is held by this test and one by each of the two entries.
    EXPECT_EQ(3, g->getReferenceCount());
    node->removeAffector(g.get());
    EXPECT_EQ(1u, node->getAffectors().size());
    EXPECT_EQ(2, g->getReferenceCount());
    intrusive_ptr<CFpsParticleGravityAffector> stranger(
        new CFpsParticleGravityAffector(core::vector3df(0, -1, 0), 0, 1), false);
    // Its count must stay at 1 below: releasing an affector that was never in the list would free
    // it while this test still holds it.
    node->removeAffector(stranger.get());
    EXPECT_EQ(1u, node->getAffectors().size()) << "an affector the node lacks is ignored";
    EXPECT_EQ(1, stranger->getReferenceCount());
    node->removeAffector(g.get());
    EXPECT_TRUE(node->getAffectors().empty());
    EXPECT_EQ(1, g->getReferenceCount());
}

// A copy starts afresh: it takes over the settings and gets an emitter and affectors, but no
// living particles, and its array is sized by what that emitter can keep alive at most.
TEST_F(ParticleNode, CloneCopiesTimesAffectorsAndEmitterButNotParticles)
{
    effectsfile::SSystem s = effectsfile::SampleEffects()[1].systems[0];
    // Moved off its usual 0 so that the check at the end can tell a copied rectangle from a
    // default one.
    s.uv[0] = 0.5f;
    CFpsParticleSystemSceneNode* node = make(s);
    ASSERT_TRUE(Read);
    // Ten frames of running, so that the source is in the middle of its life when it is copied.
    for (u32 now = 1; now < 500; now += 50)
        node->onAnimate(now);
    scene::ISceneNode* copied = node->clone();
    ASSERT_NE(nullptr, copied);
    CFpsParticleSystemSceneNode* copy = dynamic_cast<CFpsParticleSystemSceneNode*>(copied);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(Scene.Manager->getRootSceneNode(), copy->getParent());
    EXPECT_EQ(node->getSysMinLifeTime(), copy->getSysMinLifeTime());
    EXPECT_EQ(node->getRestartTimeMax(), copy->getRestartTimeMax());
    EXPECT_EQ(node->getRestartTimeMin(), copy->getRestartTimeMin());
    EXPECT_EQ(node->getSysMaxLifeTime(), copy->getSysMaxLifeTime());
    EXPECT_EQ(node->getProjectDirection(), copy->getProjectDirection());
    EXPECT_EQ(node->GetMaterialBDAEPath(), copy->GetMaterialBDAEPath());
    EXPECT_EQ(node->getStartDelay(), copy->getStartDelay());
    ASSERT_EQ(node->getAffectors().size(), copy->getAffectors().size());
    // Both lists are walked in step, which the size check above makes possible; the order has to
    // match as well, since affectors work on the particles one after another.
    auto a = node->getAffectors().begin();
    for (const IFpsParticleAffector* c : copy->getAffectors())
        EXPECT_EQ((*a++)->getType(), c->getType());
    ASSERT_NE(nullptr, copy->getEmitter());
    EXPECT_EQ(node->getEmitter()->getMaxParticles(), copy->getParticles().capacity());
    EXPECT_EQ(0u, copy->getNumberOfParticles());
    EXPECT_EQ(0.0f, copy->GetUVMapping().UpperLeftCorner.X) << "the UV rectangle is not copied";
    // clone returns a reference to the caller on top of the one the parent holds, so it is given
    // back here.
    copied->drop();
}

namespace mf = ov::modelfile;

// A record naming a material of a model file: the first node builds the material's renderer from
// the file's effect of that name, the next one shares it, and a name the file lacks keeps the
// node's default material.
struct ParticleModelMaterial : ov::test::CModelFolderTest
{
    ParticleModelMaterial() : CModelFolderTest("particle_materials") {}
};

TEST_F(ParticleModelMaterial, TheMaterialIsBuiltFromTheModelFilesEffect)
{
    mf::SEffectDesc effect;
    effect.id = "sparkFx";
    // One technique with a single pass in the first profile is enough for a renderer to be built
    // from the effect.
    effect.profiles[0].techniques.push_back({"only", {mf::SPassDesc()}});
    mf::SModelDesc model;
    model.effectBodies.push_back(effect);
    ASSERT_TRUE(mf::WriteBytes("sparks.bdae", mf::WriteModelFile(model)));
    test::SGameScene scene;
    // Builds a fresh node for each call and returns the renderer its material ended up with, so
    // two calls can be compared by pointer. The file name is the same each time; only the material
    // name changes.
    const auto rendererOf = [&](const char* material) {
        CFpsParticleSystemSceneNode* node = new CFpsParticleSystemSceneNode(
            true, -1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0), core::vector3df(1, 1, 1));
        scene.Manager->getRootSceneNode()->addChild(node);
        node->drop();
        node->Init();
        effectsfile::SSystem record;
        record.material = material;
        record.modelPath = "sparks.bdae";
        effectsfile::Bytes bytes;
        record.write(bytes);
        CMemoryStream stream(bytes.data(), unsigned(bytes.size()), false);
        // Expected to be true for the unknown name as well: a material that cannot be found is no
        // reason to refuse the record.
        EXPECT_TRUE(node->Deserialize(stream)) << material;
        EXPECT_EQ("sparks.bdae", node->GetMaterialBDAEPath()) << material;
        const intrusive_ptr<video::CMaterial> m = node->getMaterial(0);
        return m ? m->getMaterialRenderer() : nullptr;
    };
    const intrusive_ptr<video::CMaterialRenderer> first = rendererOf("sparkFx");
    ASSERT_TRUE(first);
    EXPECT_STREQ("sparkFx", first->getName());
    // Equal pointers mean that the second node found the renderer already built under that name
    // and did not build it again from the file.
    EXPECT_EQ(first, rendererOf("sparkFx")) << "a second node shares the renderer";
    const intrusive_ptr<video::CMaterialRenderer> missing = rendererOf("noSuchFx");
    // The default renderer is recognised by name: asking the driver's manager for the blended,
    // textured, unlit type gives the one a node has before its record is read.
    ASSERT_TRUE(missing);
    EXPECT_STREQ(scene.Driver->getMaterialRendererManager()
                     ->get(scene.Driver->getMaterialRendererManager()->createMaterialRenderer(
                         video::EMT_UNLIT_TEXTURED_BLEND))
                     ->getName(),
                 missing->getName())
        << "the default material stays";
}

} // namespace

using effectsfile::Bytes;
using effectsfile::SEffect;

namespace {

// The number of systems doubles as a mark: effects of the same name can be told apart by the count
// that follows the name in their record.
SEffect effect(const char* name, int systems = 1)
{
    SEffect e{name, {}};
    for (int i = 0; i < systems; ++i)
        e.systems.emplace_back();
    return e;
}

// 0 means the library was replaced and -1 that the bytes were refused. Callers pass temporary
// bytes, which are gone once the call returns, so the library has to keep its own copy for later
// lookups.
int load(CEffectsManager& library, const Bytes& bytes)
{
    return library.Deserialize(bytes.data(), bytes.size());
}

// One effect, "fx", whose record holds no system, typed byte by byte from the layout: the
// little-endian directory, then the big-endian block.
const Bytes HandTyped = {
    6, 0, 0, 0,             // version 6
    1, 0, 0, 0,             // one effect
    2, 0, 0, 0, 'f', 'x',   // name length 2, "fx"
    0, 0, 0, 0,             // record at offset 0
    8, 0, 0, 0,             // data block of 8 bytes
    0, 2, 'f', 'x',         // record: 16-bit name length 2, "fx"
    0, 0, 0, 0,             // no particle system
};

// The file mixes two byte orders: the directory is little-endian, the records are big-endian like
// the rest of the stream data. Bytes typed by hand show a swap that a writer and a reader with the
// same mistake would hide.
TEST(EffectsLibrary, HandTypedFileMatchesTheWriter)
{
    EXPECT_EQ(HandTyped, effectsfile::WriteEffectsFile({effect("fx", 0)}));
    CEffectsManager library;
    ASSERT_EQ(0, load(library, HandTyped));
    CMemoryStream* s = library.GetEffectStream("fx");
    ASSERT_NE(nullptr, s);
    std::string name;
    // The stream stands at the start of the record, whose first field repeats the effect's name;
    // the count of systems follows it.
    s->ReadString(name);
    EXPECT_EQ("fx", name);
    EXPECT_EQ(0, s->ReadInt());
    EXPECT_FALSE(s->HasError());
}

// Of two effects with one name the first in the file wins, and the later one is still counted, so
// the count is 3 although only two names can be found.
TEST(EffectsLibrary, LooksUpByExactNameTheFirstOfDuplicates)
{
    CEffectsManager library;
    ASSERT_EQ(0, load(library, effectsfile::WriteEffectsFile(
                                   {effect("smoke"), effect("fire", 2), effect("smoke", 3)})));
    EXPECT_EQ(3u, library.GetCount());
    EXPECT_EQ(nullptr, library.GetEffectStream("Smoke")) << "names are case-sensitive";
    EXPECT_EQ(nullptr, library.GetEffectStream("none"));
    CMemoryStream* smoke = library.GetEffectStream("smoke");
    ASSERT_NE(nullptr, smoke);
    // The first record begins at offset 0 of the data block, while the second smoke lies behind
    // fire and would give a position above 0.
    EXPECT_EQ(0u, smoke->m_position) << "the first smoke";
    CMemoryStream* fire = library.GetEffectStream("fire");
    // The pointer is the same for every lookup, so smoke now stands at fire too. A caller has to
    // read its effect before it looks up the next one.
    EXPECT_EQ(smoke, fire) << "one shared stream, moved to the latest lookup";
    std::string name;
    fire->ReadString(name);
    EXPECT_EQ("fire", name);
    EXPECT_EQ(2, fire->ReadInt());
}

// A file with no effects is valid and gives 0, not the -1 of a bad file, and a lookup in the empty
// library gives null.
TEST(EffectsLibrary, AnEmptyFileLoadsAnEmptyLibrary)
{
    CEffectsManager library;
    ASSERT_EQ(0, load(library, effectsfile::WriteEffectsFile({})));
    EXPECT_EQ(0u, library.GetCount());
    EXPECT_EQ(nullptr, library.GetEffectStream(""));
}

struct SBadCase
{
    const char* name;
    Bytes bytes;
};

Bytes withVersion(std::uint32_t version)
{
    return effectsfile::WriteEffectsFile({effect("other")}, version);
}

// Keeps the first bytes only. The directory of this file takes 25, so 14 ends within the name and
// 30 leaves 5 bytes of the data block.
Bytes truncated(size_t keep)
{
    Bytes b = effectsfile::WriteEffectsFile({effect("other")});
    b.resize(keep);
    return b;
}

// Overwrites one 32-bit directory field in its little-endian order; 100000, which is 0x000186A0,
// is written as A0 86 01 00. The rest of the file stays valid, so the changed field is the only
// reason to refuse it.
Bytes patched(size_t at, std::uint32_t value)
{
    Bytes b = effectsfile::WriteEffectsFile({effect("other")});
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(value >> (8 * i));
    return b;
}

// A file has to be checked in full before the old library is let go, so that a refused one changes
// nothing. The huge values also test the bounds checks themselves: added to a position in 32 bits,
// a length of 0xFFFFFFF0 would wrap around and look small.
TEST(EffectsLibrary, BadFilesKeepThePreviousLibrary)
{
    // Directory of "other": version 0-3, count 4-7, length 8-11, name 12-16, offset 17-20,
    // data size 21-24.
    const SBadCase cases[] = {
        {"version 5", withVersion(5)},
        {"version 7", withVersion(7)},
        {"empty", {}},
        {"cut in the directory", truncated(14)},
        {"cut in the data block", truncated(30)},
        {"huge count", patched(4, 0x7FFFFFFF)},
        {"name longer than the file", patched(8, 0xFFFFFFF0)},
        {"offset past the block", patched(17, 100000)},
        {"data size past the file", patched(21, 0xFFFFFFFF)},
    };
    // One library serves all rows, so each row also shows that the failures before it left the
    // kept effect in place.
    CEffectsManager library;
    ASSERT_EQ(0, load(library, effectsfile::WriteEffectsFile({effect("kept")})));
    for (const SBadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(-1, load(library, c.bytes));
        EXPECT_EQ(1u, library.GetCount());
        EXPECT_NE(nullptr, library.GetEffectStream("kept"));
        EXPECT_EQ(nullptr, library.GetEffectStream("other"));
    }
}

TEST(EffectsLibrary, ReloadingReplacesEverything)
{
    CEffectsManager library;
    // Constructing the library is what registers it as the singleton.
    EXPECT_EQ(&library, CEffectsManager::Singleton);
    ASSERT_EQ(0, load(library, effectsfile::WriteEffectsFile({effect("a"), effect("b")})));
    ASSERT_EQ(0, load(library, effectsfile::WriteEffectsFile({effect("c")})));
    // Effects of the first file that the second lacks must be gone: a load replaces the library
    // and does not add to it.
    EXPECT_EQ(nullptr, library.GetEffectStream("a"));
    EXPECT_NE(nullptr, library.GetEffectStream("c"));
    // The cast picks the overload with a single argument; a null one fails like any other bad
    // input instead of being followed.
    EXPECT_EQ(-1, library.Deserialize(static_cast<const char*>(nullptr)));
}

} // namespace

namespace {

struct SCorner
{
    f32 x, y, z, u, v;
};

struct QuadBatch : ::testing::Test
{
    test::SGameScene Scene;

    // The last argument decides whether the node gets a material of its own; without one, initNode
    // has nothing to bind a texture to.
    CQuadsBufferSceneNode* make(u32 quads)
    {
        return new CQuadsBufferSceneNode(Scene.Manager->getRootSceneNode(), quads, true);
    }
    // Reads positions and texture coordinates straight from the vertex buffer. A vertex has 24
    // bytes: five floats and then four colour bytes at offset 20, which are left out here because
    // they are no float.
    static std::vector<SCorner> corners(const CQuadsBufferSceneNode& node, u32 count)
    {
        const video::SVertexStream* p = node.getVertexStreams()->getStream(video::EVA_POSITION);
        const u8* base = static_cast<const u8*>(p->Buffer->getData());
        std::vector<SCorner> out;
        for (u32 v = 0; v < count; ++v) {
            const f32* f = reinterpret_cast<const f32*>(base + 24 * v);
            out.push_back({f[0], f[1], f[2], f[3], f[4]});
        }
        return out;
    }
};

// For two quads that is 2 * 4 = 8 vertices and 2 * 6 = 12 indices. Indices and colours do not
// depend on where a quad lies, so they can be written once for the whole capacity.
TEST_F(QuadBatch, IndexPatternCoversTheCapacityAndVerticesStartOpaqueWhite)
{
    CQuadsBufferSceneNode* node = make(2);
    EXPECT_EQ(8u, node->getVertexCapacity());
    EXPECT_EQ(12u, node->getIndexCapacity());
    const u16* idx = static_cast<const u16*>(node->getIndexBuffer()->getData());
    // The triangles are (0, 1, 2) and (0, 2, 3), and the second quad repeats them with 4 added.
    const std::vector<u16> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(expected, std::vector<u16>(idx, idx + 12));
    const u8* bytes = static_cast<const u8*>(
        node->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer->getData());
    for (u32 v = 0; v < 8; ++v)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(255, bytes[24 * v + 20 + c]) << "vertex " << v;
    EXPECT_EQ(gamenode::QUADS_BUFFER, u32(node->getType()));
    EXPECT_EQ(scene::EAC_FRUSTUM_BOX, node->getAutomaticCulling());
    // There is a single material, and an index past it gives that same one.
    EXPECT_EQ(node->getMaterial(5), node->getMaterial(0));
    EXPECT_EQ(1u, node->getMaterialCount());
}

// The rectangle's x runs along the world's x, but its y runs toward negative z. At (5, 0, -7) a
// rectangle of 10 by 20 covers x from 5 to 15 and z from -7 down to -27. The corners start at the
// far end of y, so the first has the texture's bottom edge, v = 1.
TEST_F(QuadBatch, AddQuadLaysTheRectangleInTheXZPlane)
{
    CQuadsBufferSceneNode* node = make(2);
    node->addQuad(core::rect<float>(0, 0, 10, 20), core::rect<float>(0, 0, 1, 1),
                  core::vector3df(5, 0, -7));
    ASSERT_EQ(4u, node->getNumVertices());
    const SCorner expected[4] = {{5, 0, -27, 0, 1}, {15, 0, -27, 1, 1}, {15, 0, -7, 1, 0},
                                 {5, 0, -7, 0, 0}};
    const std::vector<SCorner> got = corners(*node, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].x, got[i].x) << i;
        EXPECT_EQ(expected[i].y, got[i].y) << i;
        EXPECT_EQ(expected[i].z, got[i].z) << i;
        EXPECT_EQ(expected[i].u, got[i].u) << i;
        EXPECT_EQ(expected[i].v, got[i].v) << i;
    }
    EXPECT_EQ(core::aabbox3df(5, 0, -27, 15, 0, -7), node->getBoundingBox());

    // Clearing empties the box; the next quad alone makes it again.
    node->removeAllQuads();
    EXPECT_EQ(0u, node->getNumVertices());
    EXPECT_EQ(core::aabbox3df(0, 0, 0, 0, 0, 0), node->getBoundingBox());
    // Placed far from the origin: if the zeroed box were merged with the new quad instead of being
    // replaced by it, the smallest corner would still be (0, 0, 0).
    node->addQuad(core::rect<float>(0, 0, 1, 1), core::rect<float>(0, 0, 1, 1),
                  core::vector3df(100, 3, 100));
    EXPECT_EQ(core::aabbox3df(100, 3, 99, 101, 3, 100), node->getBoundingBox());
}

// The buffer never grows. Five quads are offered to room for two, and the three that do not fit
// are dropped without an error.
TEST_F(QuadBatch, QuadsPastTheCapacityAreIgnored)
{
    CQuadsBufferSceneNode* node = make(2);
    for (int i = 0; i < 5; ++i)
        node->addQuad(core::rect<float>(0, 0, 1, 1), core::rect<float>(0, 0, 1, 1),
                      core::vector3df(f32(i), 0, 0));
    EXPECT_EQ(8u, node->getNumVertices());
    // The two quads kept reach x = 2, so 2 - 1 = 1. Had the dropped ones still widened the box, it
    // would reach 5.
    EXPECT_EQ(1.0f, node->getBoundingBox().MaxEdge.X + 0.0f - 1.0f);
}

// The draw covers the quads added and not the capacity: 3 of 4 quads give 3 * 6 = 18 indices and 3
// * 4 = 12 vertices, so the unused slot is left out.
TEST_F(QuadBatch, DrawsAllQuadsInOneIndexedDraw)
{
    CQuadsBufferSceneNode* node = make(4);
    node->render(nullptr);
    EXPECT_TRUE(Scene.Driver->Draws.empty()) << "nothing added: nothing drawn";
    for (int i = 0; i < 3; ++i)
        node->addQuad(core::rect<float>(0, 0, 2, 2), core::rect<float>(0, 0, 1, 1),
                      core::vector3df(f32(10 * i), 0, 0));
    node->render(nullptr);
    ASSERT_EQ(1u, Scene.Driver->Draws.size());
    const test::CRecordingDriver::SDraw& d = Scene.Driver->Draws[0];
    EXPECT_EQ(18u, d.Primitives.IndexCount);
    EXPECT_EQ(12u, d.Primitives.VertexEnd);
    EXPECT_EQ(video::EPT_TRIANGLES, d.Primitives.PrimitiveType);
    EXPECT_EQ(node->getMaterial(0).get(), d.Material);
}

// A null texture still counts as initialised, and emptying the batch does not undo it, so a batch
// can be refilled without another initNode.
TEST_F(QuadBatch, InitNodeBindsTheTextureAndStaysInitialised)
{
    CQuadsBufferSceneNode* node = make(2);
    EXPECT_FALSE(node->isInit());
    node->initNode(nullptr);
    EXPECT_TRUE(node->isInit());
    node->removeAllQuads();
    EXPECT_TRUE(node->isInit());

    CQuadsBufferSceneNode* bare = new CQuadsBufferSceneNode(Scene.Manager->getRootSceneNode(), 1, false);
    EXPECT_FALSE(bare->getMaterial(0));
    EXPECT_FALSE(bare->initNode(nullptr)) << "no material to bind to";
}

// The node is drawn through the scene manager here and not by a direct call to render, so it has
// to register itself for a pass first.
TEST_F(QuadBatch, RegistersInTheAutomaticPassWithItsLayer)
{
    CQuadsBufferSceneNode* node = make(1);
    node->addQuad(core::rect<float>(0, 0, 1, 1), core::rect<float>(0, 0, 1, 1),
                  core::vector3df(0, 0, 0));
    // The quads node asks for culling by its box, and this fixture sets up no camera to cull
    // against, so culling is switched off.
    Scene.Manager->setCullingEnabled(false);
    Scene.Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    EXPECT_EQ(1u, Scene.Driver->Draws.size());
}

} // namespace

// How a particle system's quads are turned before they are written: a spin affector's angle
// takes the place of either kind of directional rotation, and the directional rotation turns a
// quad by the shortest arc that carries the particle's movement onto the emitter's direction.
// Both are read from the vertices the node's render writes.
namespace {

const f32 Pi = 3.14159265f;
const f32 Half = 0.70710678f; // the sine and cosine of 45 degrees

// A node built from a particle-system record under a camera whose view matrix gives the
// right, up and view axes the quads are built on.
struct SBillboardRig
{
    SBillboardRig(const effectsfile::SSystem& record, const core::vector3df& up = core::vector3df(0, 1, 0))
    {
        // A screen, for the turn along the movement projected onto it.
        Scene.Driver->onResize(core::dimension2d<int>(800, 600));
        // The camera's view matrix is written directly in the lines below, so a test can choose
        // the axes without working out a matching position and target.
        Camera = new test::CTestCamera(nullptr);
        Scene.Manager->getRootSceneNode()->addChild(Camera);
        Camera->drop();
        Scene.Manager->setActiveCamera(Camera);
        // Right axis x, up axis as given (entries 1, 5, 9), view axis z.
        Camera->View[1] = up.X;
        Camera->View[5] = up.Y;
        Camera->View[9] = up.Z;
        Node = new CFpsParticleSystemSceneNode(true, -1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                                               core::vector3df(1, 1, 1));
        Scene.Manager->getRootSceneNode()->addChild(Node);
        Node->drop();
        Node->Init();
        effectsfile::Bytes bytes;
        record.write(bytes);
        CMemoryStream s(bytes.data(), unsigned(bytes.size()), false);
        Read = Node->Deserialize(s);
    }
    // A particle 4 wide and 2 high at p, moved by m since the last step: unturned, its half
    // axes are H = (2, 0, 0) and V = -up.
    SFpsParticle& add(const core::vector3df& p, const core::vector3df& m)
    {
        SFpsParticle& particle = Node->getParticles().addNew();
        particle.size[0] = 4;
        particle.size[1] = 2;
        particle.position = p;
        // The movement is not stored but is the difference of the two positions, so p - m here
        // makes the node find exactly m.
        particle.previousPosition = p - m;
        particle.color = video::SColor(255, 255, 255, 255);
        return particle;
    }
    // The four corners of quad q as the render wrote them.
    std::vector<core::vector3df> corners(std::size_t q) const
    {
        // The latest draw holds all quads of the node one after another, four positions each, so
        // quad q starts at 4 * q. There has to have been a draw before the call.
        const test::CRecordingDriver::SDraw& d = Scene.Driver->Draws.back();
        return std::vector<core::vector3df>(d.Positions.begin() + std::ptrdiff_t(4 * q),
                                            d.Positions.begin() + std::ptrdiff_t(4 * q + 4));
    }

    test::SGameScene Scene;
    test::CTestCamera* Camera = nullptr;
    CFpsParticleSystemSceneNode* Node = nullptr;
    bool Read = false;
};

// The corners a quad at p with half axes H and V is written with.
std::vector<core::vector3df> Quad(const core::vector3df& p, const core::vector3df& H, const core::vector3df& V)
{
    // Same order as in the node's vertex buffer, starting at -H + V. For p = (1, 2, 3), H = (2, 0,
    // 0) and V = (0, -1, 0) that is (-1, 1, 3), (-1, 3, 3), (3, 3, 3), (3, 1, 3).
    return {p - H + V, p - H - V, p + H - V, p + H + V};
}

void ExpectCorners(const std::vector<core::vector3df>& expected, const std::vector<core::vector3df>& got,
                   const std::string& what)
{
    // A wrong count ends this helper before any index is used, but not the test that called it;
    // the text in what tells which row failed.
    ASSERT_EQ(expected.size(), got.size()) << what;
    for (std::size_t c = 0; c < expected.size(); ++c) {
        EXPECT_NEAR(expected[c].X, got[c].X, 1e-4f) << what << ", corner " << c;
        EXPECT_NEAR(expected[c].Y, got[c].Y, 1e-4f) << what << ", corner " << c;
        EXPECT_NEAR(expected[c].Z, got[c].Z, 1e-4f) << what << ", corner " << c;
    }
}

// With a spin affector in the node, every particle is turned by its own spin angle about the
// view axis (after its rotation) and never along its movement, whichever kind of directional
// rotation the node has, even a particle whose spin is still 0. The particle here moves along x
// while the emitter points along y: the movement turn would be a quarter turn one way, the
// screen-projected one a quarter turn the other way.
TEST(ParticleBillboard, ASpinAffectorTakesThePlaceOfTheDirectionalRotation)
{
    const core::vector3df H(2, 0, 0), V(0, -1, 0), p(1, 2, 3);
    struct SCase
    {
        const char* what;
        bool spinAffector;
        bool projectDirection;
        f32 spinAngle;
        f32 rotation;
        core::vector3df h, v; // the turned half axes
    };
    const SCase cases[] = {
        // v cos - (a x v) sin about a = z: a half turn flips both axes.
        {"movement turn, spin half a turn", true, false, Pi, 0, -H, -V},
        {"projected turn, spin half a turn", true, true, Pi, 0, -H, -V},
        {"movement turn, spin still 0", true, false, 0, 0, H, V},
        {"projected turn, spin still 0", true, true, 0, 0, H, V},
        // Rotation 90 degrees then a spin of a quarter turn: half a turn in all.
        {"rotation then spin", true, false, Pi / 2, 90, -H, -V},
        // Without the affector the particle's spin angle is not used and the movement turns
        // the quad: x carried onto y, a quarter turn (x, y) -> (-y, x).
        {"movement turn without a spin affector", false, false, Pi, 0, core::vector3df(0, 2, 0),
         core::vector3df(1, 0, 0)},
        // The screen movement (right, not up) gives atan2(dx, dy) = a quarter turn, in the
        // sense of the turn formula: (x, y) -> (y, -x).
        {"projected turn without a spin affector", false, true, Pi, 0, core::vector3df(0, -2, 0),
         core::vector3df(-1, 0, 0)},
    };
    for (const SCase& c : cases) {
        effectsfile::SSystem s;
        s.emitter.direction[0] = 0;
        s.emitter.direction[1] = 1;
        s.emitter.direction[2] = 0;
        s.directionalRotation = 1;
        s.projectDirection = c.projectDirection ? 1 : 0;
        // The spin affector has speed 0, so its presence alone decides which kind of turn is used;
        // the angle itself comes from the particle, set below.
        if (c.spinAffector)
            s.affectors = {effectsfile::SAffector::Spin(0, 0, 0, 100)};
        SBillboardRig rig(s);
        ASSERT_TRUE(rig.Read) << c.what;
        ASSERT_TRUE(rig.Node->getDirectionalRotation()) << c.what;
        ASSERT_EQ(c.projectDirection, rig.Node->getProjectDirection()) << c.what;
        SFpsParticle& particle = rig.add(p, core::vector3df(1, 0, 0));
        // Set directly and in radians, while the rotation is in degrees. No frame is animated
        // between this and the render, so no affector changes the angle again.
        particle.spinAngle = c.spinAngle;
        particle.rotation = c.rotation;
        rig.Node->render(reinterpret_cast<void*>(1));
        ASSERT_EQ(1u, rig.Scene.Driver->Draws.size()) << c.what;
        // Filled in by the render from the size of the screen. At 0 the projected movement would
        // vanish, and the row would pass or fail for the wrong reason.
        if (c.projectDirection) {
            ASSERT_GT(rig.Node->m_halfViewportWidth, 0) << c.what << ": the movement shows on the screen";
        }
        ExpectCorners(Quad(p, c.h, c.v), rig.corners(0), c.what);
    }
}

// The movement turn is the rotation of shortest arc that carries the particle's movement m
// onto the emitter's direction d (both normalised): its sign sends m to d, not to -d; opposite
// vectors give a half turn about d x (1, 0, 0), or d x (0, 1, 0) when that is zero; no
// movement or no direction leaves the quad unturned. A camera whose up axis is z puts V on the
// half turns' axes, where a wrong axis would flip it.
TEST(ParticleBillboard, TheMovementTurnCarriesTheMovementOntoTheEmitterDirection)
{
    // With the first camera H is along x and V along -y. For the 45 degree row the movement (1, 1,
    // 0) has to turn by 45 degrees to reach y, so H goes from (2, 0, 0) to (1.414, 1.414, 0) and V
    // from (0, -1, 0) to (0.707, -0.707, 0).
    const core::vector3df p(1, 2, 3), x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    struct SCase
    {
        const char* what;
        // The emitter's direction, the particle's movement and the camera's up axis. Rows with
        // lengths other than 1, such as y * 7 with x * 0.5, expect the same turn as unit vectors.
        core::vector3df d, m, up;
        core::vector3df h, v; // the turned half axes
    };
    const SCase cases[] = {
        {"already along", y, y * 3, y, x * 2, -y},
        {"a quarter turn from x onto y", y, x, y, y * 2, x},
        {"a quarter turn from -x onto y", y, -x, y, -y * 2, -x},
        {"from x onto a long direction", y * 7, x * 0.5f, y, y * 2, x},
        {"45 degrees", y, x + y, y, core::vector3df(2 * Half, 2 * Half, 0), core::vector3df(Half, -Half, 0)},
        {"out of the view plane, from x onto z", z, x, y, z * 2, -y},
        {"from y onto z, V follows", z, y, y, x * 2, -z},
        {"a half turn about d x (1, 0, 0)", y, -y, z, -x * 2, -z},
        {"a half turn about d x (0, 1, 0) when d is x", x, -x, z, -x * 2, -z},
        {"no movement", y, core::vector3df(0, 0, 0), y, x * 2, -y},
        {"no emitter direction", core::vector3df(0, 0, 0), x, y, x * 2, -y},
    };
    for (const SCase& c : cases) {
        effectsfile::SSystem s;
        s.emitter.direction[0] = c.d.X;
        s.emitter.direction[1] = c.d.Y;
        s.emitter.direction[2] = c.d.Z;
        // This flag set and the projection off selects the turn in space; the record has no
        // affectors, so no spin takes its place.
        s.directionalRotation = 1;
        s.projectDirection = 0;
        SBillboardRig rig(s, c.up);
        ASSERT_TRUE(rig.Read) << c.what;
        rig.add(p, c.m);
        rig.Node->render(reinterpret_cast<void*>(1));
        ASSERT_EQ(1u, rig.Scene.Driver->Draws.size()) << c.what;
        ExpectCorners(Quad(p, c.h, c.v), rig.corners(0), c.what);
    }
}

} // namespace
