// The engine's self-contained particle node with its emitters and affectors: emission
// batches, the record cap, ageing and the box, affector tables, the attribute round trip,
// clone and the node factory's "particleSystem".
#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/ps/classic/CParticleSystemSceneNode.h"
#include "engine/scene/CAnimatedMeshSceneNode.h"
#include "engine/scene/CDefaultSceneNodeFactory.h"
#include "engine/scene/CEmptySceneNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace vantry;
using namespace vantry::scene;
using core::vector3df;

namespace {

const video::SColor Black(0, 0, 0, 255);
const video::SColor White(255, 255, 255, 255);

// Gives back the node's creation reference when the test ends, also when an ASSERT leaves it
// early. The node is reference counted, so it is dropped and not deleted.
struct SNodeHolder
{
    SNodeHolder() : Node(new CParticleSystemSceneNode(false, -1, vector3df(), vector3df(), vector3df(1, 1, 1))) {}
    ~SNodeHolder() { Node->drop(); }
    CParticleSystemSceneNode* operator->() const { return Node; }
    CParticleSystemSceneNode* Node;
};

// An emitter that hands out a fixed number of records with a given life.
class CFixedEmitter : public CParticlePointEmitter
{
public:
    // Shortest and longest life are the same value, so a record's end time is exact. The rate of 1
    // has no effect, because emitt() below does not look at it.
    CFixedEmitter(u32 count, u32 life)
        : CParticlePointEmitter(vector3df(0, 0, 0), 1, 1, Black, White, life, life, 0), Count(count)
    {
    }
    // The elapsed time is ignored: each call hands out Count records, so the number of records
    // tells how many updates really ran.
    s32 emitt(u32 now, u32, SParticle*& out) override
    {
        // The batch is a member because the caller reads it through out after the return. The next
        // call overwrites it.
        Batch.assign(Count, SParticle());
        for (SParticle& p : Batch) {
            p.startTime = now;
            p.endTime = now + getMinLifeTime();
            // 0.001 units per millisecond along x, so an update of 10 ms moves a record by 0.01.
            p.vector = p.startVector = vector3df(0.001f, 0, 0);
        }
        out = Batch.data();
        return s32(Batch.size());
    }
    u32 Count;
    std::vector<SParticle> Batch;
};

} // namespace

TEST(ClassicEmitters, BatchSizesFollowTheRate)
{
    struct SCase
    {
        const char* name;
        u32 lo, hi;
        u32 elapsed;
        s32 want;
    };
    // The wanted counts come from elapsed time divided by the interval, rounded to nearest. At 5
    // per second the interval is 200 ms, so 1100 ms gives 5.5 and then 6. The interval has to be
    // exceeded, not just reached, and 100000 ms would give 500 but stops at 2 x 5 = 10.
    const SCase cases[] = {
        {"1000 ms at 5 per second", 5, 5, 1000, 5},
        {"1100 ms: 5.5 rounds up to 6", 5, 5, 1100, 6},
        {"500 ms at 3 per second: 1.5 in single precision gives 2", 3, 3, 500, 2},
        {"1500 ms at 3 per second: 4.5 gives 5", 3, 3, 1500, 5},
        {"exactly one interval: nothing yet", 5, 5, 200, 0},
        {"never more than twice the maximum", 5, 5, 100000, 10},
        {"maximum below the minimum counts as the minimum", 5, 2, 1000, 5},
        {"rate 0 never emits", 0, 0, 100000, 0},
    };
    for (const SCase& c : cases) {
        // Restarting the random sequence makes each row repeatable and independent of the rows
        // before it.
        os::Randomizer::reset();
        CParticleBoxEmitter e(core::aabbox3df(0, 0, 0, 1, 1, 1), vector3df(0, 1, 0), c.lo, c.hi,
                              Black, White, 1000, 1000, 0);
        SParticle* out = nullptr;
        EXPECT_EQ(c.want, e.emitt(5000, c.elapsed, out)) << c.name;
        for (s32 i = 0; i < c.want; ++i) {
            // Emitted at 5000 with a life of 1000.
            EXPECT_EQ(6000u, out[i].endTime) << c.name; // equal lives draw nothing
            // An angle of 0 degrees leaves the direction as it was given.
            EXPECT_EQ(vector3df(0, 1, 0), out[i].vector) << c.name;
            EXPECT_TRUE(e.getBox().isPointInside(out[i].pos)) << c.name;
        }
    }
}

TEST(ClassicEmitters, ZeroExtentsAndPointEmitterStayFinite)
{
    os::Randomizer::reset();
    // Radius 0 here, thickness 0 for the ring, and both radius and length 0 for the cylinder:
    // ranges with no width, where a random draw that takes a remainder or divides by the extent
    // would go wrong.
    CParticleSphereEmitter sphere(vector3df(1, 1, 1), 0, vector3df(0, 1, 0), 10, 10, Black, White,
                                  100, 200, 30);
    CParticleRingEmitter ring(vector3df(0, 0, 0), 2, 0, vector3df(0, 1, 0), 10, 10, Black, White,
                              100, 200, 0);
    CParticleCylinderEmitter cyl(vector3df(0, 0, 0), 0, vector3df(0, 1, 0), 0, false,
                                 vector3df(0, 1, 0), 10, 10, Black, White, 100, 200, 0);
    IParticleEmitter* emitters[] = {&sphere, &ring, &cyl};
    for (IParticleEmitter* e : emitters) {
        SParticle* out = nullptr;
        const s32 n = e->emitt(1000, 1000, out);
        ASSERT_GT(n, 0);
        for (s32 i = 0; i < n; ++i) {
            EXPECT_TRUE(std::isfinite(out[i].pos.X) && std::isfinite(out[i].pos.Z));
            // Lives are drawn from 100 up to but not including 200, so records emitted at 1000 end
            // from 1100 to 1199.
            EXPECT_GE(out[i].endTime, 1100u);
            EXPECT_LT(out[i].endTime, 1200u);
        }
    }
    // With radius 0 the record starts exactly on the centre.
    EXPECT_EQ(vector3df(1, 1, 1), sphere.Records[0].pos);
    CParticlePointEmitter point(vector3df(0, 1, 0), 10, 10, Black, White, 100, 100, 0);
    SParticle* out = nullptr;
    // 5000 ms at 10 per second is 50 intervals, yet a point emitter hands out a single record per
    // call.
    EXPECT_EQ(1, point.emitt(1000, 5000, out));
    EXPECT_EQ(vector3df(0, 0, 0), out->pos);
}

// Where the shape emitters' setters put new records: each row changes an emitter built at the
// origin with no extent, then emits for one second at ten per second.
struct SShapeSetterCase
{
    const char* what;
    // The returned emitter carries the reference it was created with, and the caller has to
    // release it.
    std::function<IParticleEmitter*()> make;
    std::function<void(const vector3df&)> check;
};

// Leaves the height out, because ring and cylinder outlines are round about the y axis here and
// height is checked separately.
f32 distanceInXZ(const vector3df& p, const vector3df& c)
{
    return std::sqrt((p.X - c.X) * (p.X - c.X) + (p.Z - c.Z) * (p.Z - c.Z));
}

TEST(ClassicEmitters, ShapeSettersMoveWhereRecordsStart)
{
    const vector3df origin(0, 0, 0), up(0, 1, 0);
    const f32 diagonal = 2 * std::sqrt(2.0f); // (2, 0, 2) turned about the centre in XZ
    // The make functions capture origin and up by reference, which holds because the table is used
    // inside this same scope. Positions that involve a random draw are checked by a property, such
    // as a distance, instead of a fixed value.
    const SShapeSetterCase cases[] = {
        {"sphere centre", [&] {
             auto* e = new CParticleSphereEmitter(origin, 0, up, 10, 10, Black, White, 100, 100, 0);
             e->setCenter(vector3df(5, 6, 7));
             return e;
         }, [](const vector3df& p) { EXPECT_EQ(vector3df(5, 6, 7), p); }},
        {"sphere radius", [&] {
             auto* e = new CParticleSphereEmitter(origin, 0, up, 10, 10, Black, White, 100, 100, 0);
             e->setRadius(2);
             return e;
         }, [](const vector3df& p) {
             // The bound is the length of (2, 2, 2), the corner of a cube that reaches the radius
             // along each axis, about 3.46; it is not the radius itself. The small addition
             // absorbs rounding.
             EXPECT_LE(p.getLength(), 2 * std::sqrt(3.0f) + 1e-4f);
         }},
        {"ring centre, radius and thickness", [&] {
             // Built with a thickness of 4 so that setting it to 0 matters: a leftover thickness
             // would scatter the records off the one distance checked below.
             auto* e =
                 new CParticleRingEmitter(origin, 0, 4, up, 10, 10, Black, White, 100, 100, 0);
             e->setCenter(vector3df(1, 3, 1));
             e->setRadius(2);
             e->setRingThickness(0);
             return e;
         }, [diagonal](const vector3df& p) {
             // The height is compared exactly, because a ring spreads its records in x and z and
             // leaves y at the centre's value.
             EXPECT_EQ(3.0f, p.Y);
             EXPECT_NEAR(diagonal, distanceInXZ(p, vector3df(1, 3, 1)), 1e-4f);
         }},
        {"cylinder outline", [&] {
             // The length stays 0, so y does not move, and the outline puts the records at one
             // distance from the centre, about 2.83 for radius 2.
             auto* e = new CParticleCylinderEmitter(origin, 0, up, 0, false, up, 10, 10, Black,
                                                    White, 100, 100, 0);
             e->setCenter(vector3df(1, 0, 1));
             e->setRadius(2);
             e->setOutlineOnly(true);
             return e;
         }, [diagonal](const vector3df& p) {
             EXPECT_EQ(0.0f, p.Y);
             EXPECT_NEAR(diagonal, distanceInXZ(p, vector3df(1, 0, 1)), 1e-4f);
         }},
        {"cylinder normal and length", [&] {
             // Radius 0 leaves the position along the normal as the one freedom. With the normal
             // turned to z, x and y must stay exactly 0.
             auto* e = new CParticleCylinderEmitter(origin, 0, up, 0, false, up, 10, 10, Black,
                                                    White, 100, 100, 0);
             e->setNormal(vector3df(0, 0, 1));
             e->setLength(5);
             return e;
         }, [](const vector3df& p) {
             EXPECT_EQ(0.0f, p.X);
             EXPECT_EQ(0.0f, p.Y);
             EXPECT_TRUE(p.Z >= 0.0f && p.Z < 5.0f) << p.Z;
         }},
    };
    for (const SShapeSetterCase& c : cases) {
        SCOPED_TRACE(c.what);
        os::Randomizer::reset();
        // The false takes over the creation reference instead of adding one, so the emitter is
        // freed at the end of the row.
        intrusive_ptr<IParticleEmitter> e(c.make(), false);
        SParticle* out = nullptr;
        const s32 n = e->emitt(1000, 1000, out);
        // Without a record the loop below would check nothing and the row would pass.
        ASSERT_GT(n, 0);
        for (s32 i = 0; i < n; ++i)
            c.check(out[i].pos);
    }
}

TEST(ClassicNode, FirstUpdateStartsTheClockThenRecordsAgeAndDie)
{
    SNodeHolder node;
    CFixedEmitter* e = new CFixedEmitter(3, 100);
    // The node takes its own reference, so after the drop the emitter lives as long as the node
    // uses it. That is why e->Count can still be changed further down.
    node->setEmitter(e);
    e->drop();
    // The first call has no earlier time to measure from: it notes 1000 and emits nothing.
    node->doParticleSystem(1000);
    EXPECT_EQ(0u, node->getNumberOfParticles());
    // Records emitted in an update are also moved in it. These are born at 1010 and end at 1110.
    node->doParticleSystem(1010);
    ASSERT_EQ(3u, node->getNumberOfParticles());
    EXPECT_FLOAT_EQ(0.01f, node->getParticles()[0].pos.X); // moved by velocity x 10 ms
    // From here on no new records arrive, so the counts show the ageing of the first three.
    e->Count = 0;
    node->doParticleSystem(1110); // end time equals now: still alive
    EXPECT_EQ(3u, node->getNumberOfParticles());
    // One past the end time 1110 is the first moment at which the records are removed.
    node->doParticleSystem(1111);
    EXPECT_EQ(0u, node->getNumberOfParticles());
    const core::aabbox3df box = node->getBoundingBox();
    node->doParticleSystem(1200); // empty: the box stays
    EXPECT_EQ(box, node->getBoundingBox());
}

TEST(ClassicNode, RecordCapAndInvisibleNodes)
{
    SNodeHolder node;
    // Long lives keep the records from expiring between the updates, so that the cap alone limits
    // the count. 16240 is 10 short of it.
    CFixedEmitter* e = new CFixedEmitter(16240, 100000);
    node->setEmitter(e);
    e->drop();
    node->doParticleSystem(1);
    node->doParticleSystem(2);
    EXPECT_EQ(16240u, node->getNumberOfParticles());
    // 30 more would make 16270; the node keeps the 10 that fit and leaves the other 20 of the
    // batch out.
    e->Count = 30;
    node->doParticleSystem(3);
    EXPECT_EQ(16250u, node->getNumberOfParticles());
    node->setVisible(false);
    node->doParticleSystem(4);
    EXPECT_EQ(16250u, node->getNumberOfParticles());
}

// The scene's frame drives the node: onAnimate runs on the engine's virtual clock (not on the
// time it is given) and not at all while that clock is stopped. A node at (10, 0, 0) turned a
// quarter about y places new global records through its transformation and turns their start
// velocity; local records stay in its space; moving the node moves no record already made.
TEST(ClassicNode, FramesRunOnTheVirtualClockAndPlaceRecordsThroughTheNode)
{
    const f32 quarter = core::PI / 2;
    struct SCase
    {
        bool global;
        vector3df born; // where the second batch starts, after the node moved by (0, 5, 0)
    } cases[] = {{true, vector3df(10, 5, 0)}, {false, vector3df(0, 0, 0)}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.global ? "global" : "local");
        // Created without a holder, so the drop at the end of the loop body releases it.
        CParticleSystemSceneNode* node = new CParticleSystemSceneNode(
            false, -1, vector3df(10, 0, 0), vector3df(0, quarter, 0), vector3df(1, 1, 1));
        node->setParticlesAreGlobal(c.global);
        CFixedEmitter* e = new CFixedEmitter(1, 1000);
        node->setEmitter(e);
        e->drop();

        // The times given to onAnimate (1, 2, 3 and 4) are far from the virtual clock, so a node
        // that used them would be caught by the start time checked below.
        os::Timer::setTime(5000);
        node->onAnimate(1); // starts the clock at 5000, not at 1
        os::Timer::setTime(5010);
        node->onAnimate(2);
        ASSERT_EQ(1u, node->getNumberOfParticles());
        // Copied, not referenced: later updates add records and may move the storage they lie in.
        const SParticle first = node->getParticles()[0];
        EXPECT_EQ(5010u, first.startTime);
        const vector3df start = c.global ? vector3df(10, 0, 0) : vector3df(0, 0, 0);
        // The position advances by vector, which stays as emitted, so the record moves along x
        // although the node is turned. The turn shows in startVector instead.
        EXPECT_NEAR(start.X + 0.01f, first.pos.X, 1e-5f); // the emitted velocity, 10 ms
        EXPECT_NEAR(0.0f, first.startVector.X, 1e-6f);      // turned a quarter about y
        // The size is compared without its sign, so the test does not depend on which way a
        // positive angle turns.
        EXPECT_NEAR(0.001f, std::fabs(first.startVector.Z), 1e-6f);
        if (c.global) {
            // The box is kept in the node's space: the record lies 0.01 in front of it.
            const core::aabbox3df box = node->getBoundingBox();
            // The extent of 5 is the margin around the records. The 0.01 travelled along world x
            // lies along z in the turned node's space, so z grows to 5.01 and x does not.
            EXPECT_NEAR(5.0f, box.MaxEdge.X - box.MinEdge.X, 1e-4f);
            EXPECT_NEAR(5.01f, box.MaxEdge.Z - box.MinEdge.Z, 1e-4f);
        }

        os::Timer::stopTimer();
        // The emitter hands out a record at each update, so an update run here would also add one,
        // and the count of 2 checked later would be 3.
        node->onAnimate(3);
        os::Timer::startTimer();
        EXPECT_EQ(first.pos, node->getParticles()[0].pos) << "a stopped clock runs no update";

        // The move happens between two updates, so the first record has to keep its height while
        // the next one starts from the new place.
        node->setPosition(vector3df(10, 5, 0));
        os::Timer::setTime(5020);
        node->onAnimate(4);
        ASSERT_EQ(2u, node->getNumberOfParticles());
        EXPECT_NEAR(first.pos.Y, node->getParticles()[0].pos.Y, 1e-5f) << "made before the move";
        // New records are appended, so index 1 is the one born at 5020. It has already moved 0.01
        // in the update that made it.
        EXPECT_NEAR(c.born.X + 0.01f, node->getParticles()[1].pos.X, 1e-5f);
        EXPECT_NEAR(c.born.Y, node->getParticles()[1].pos.Y, 1e-5f);
        node->drop();
    }
}

TEST(ClassicAffectors, Table)
{
    // Lives from 1000 to 3000, so now = 2750 means an age of 1750 with 250 ms left. Start values
    // and current values are equal, and a row that expects no change compares against these.
    SParticle base;
    base.startTime = 1000;
    base.endTime = 3000;
    base.startColor = base.color = video::SColor(100, 100, 100, 100);
    base.startVector = base.vector = vector3df(0, 0, 1);
    struct SCase
    {
        const char* name;
        // The unique_ptr just carries the pointer through the table. Affectors are reference
        // counted, so it is released and dropped at the end instead of being left to delete.
        std::unique_ptr<IParticleAffector> a;
        u32 now;
        std::function<bool(const SParticle&)> check;
    };
    // Filled one by one because a braced list for the vector would have to copy its rows, and a
    // unique_ptr cannot be copied.
    std::vector<SCase> cases;
    // 250 of 1000 ms are left, so a quarter of the start colour remains: red 100 x 0.25 + 200 x
    // 0.75 = 175, green 100 x 0.25 + 0 = 25.
    cases.push_back({"fade-out 250 ms left", std::unique_ptr<IParticleAffector>(new CParticleFadeOutAffector(video::SColor(200, 0, 100, 0), 1000)),
                     2750, [](const SParticle& p) { return p.color.r == 175 && p.color.g == 25 && p.color.a == 25; }});
    // 1500 ms are left, more than the fade time of 1000, so the colour must stay as it was.
    cases.push_back({"fade-out far from the end", std::unique_ptr<IParticleAffector>(new CParticleFadeOutAffector(video::SColor(200, 0, 100, 0), 1000)),
                     1500, [](const SParticle& p) { return p.color.r == 100; }});
    // Gravity is strongest at birth and gives way to the start velocity: at age 0 the vector is
    // gravity alone, at age 500 of 1000 it is half of both.
    cases.push_back({"gravity at age 0", std::unique_ptr<IParticleAffector>(new CParticleGravityAffector(vector3df(0, -1, 0), 1000)),
                     1000, [](const SParticle& p) { return p.vector == vector3df(0, -1, 0); }});
    cases.push_back({"gravity at age 500", std::unique_ptr<IParticleAffector>(new CParticleGravityAffector(vector3df(0, -1, 0), 1000)),
                     1500, [](const SParticle& p) { return p.vector == vector3df(0, -0.5f, 0.5f); }});
    // With a time of 0 there is no span to blend over; the start velocity must remain and nothing
    // may be divided by 0.
    cases.push_back({"gravity force lost at once", std::unique_ptr<IParticleAffector>(new CParticleGravityAffector(vector3df(0, -1, 0), 0)),
                     1000, [](const SParticle& p) { return p.vector == vector3df(0, 0, 1); }});
    // Grows in a straight line from 0: age 250 of 1000 gives a quarter of the target 10.
    cases.push_back({"size grows", std::unique_ptr<IParticleAffector>(new CParticleSizeAffector(10, 0, 1000, 0)),
                     1250, [](const SParticle& p) { return p.size.Width == 2.5f; }});
    cases.push_back({"size grown", std::unique_ptr<IParticleAffector>(new CParticleSizeAffector(10, 0, 1000, 0)),
                     2500, [](const SParticle& p) { return p.size.Width == 10; }});
    // The spin angle is kept in radians in startSize.Width, so that field is not a size for a
    // spinning particle. 250 of 1000 ms is a quarter turn.
    cases.push_back({"spin quarter", std::unique_ptr<IParticleAffector>(new CParticleSpinAffector(1000, 0)),
                     1250, [](const SParticle& p) { return std::fabs(p.startSize.Width - 3.1415927f / 2) < 1e-5f; }});
    // After a whole period the angle starts again at 0 instead of reaching two Pi.
    cases.push_back({"spin full turn", std::unique_ptr<IParticleAffector>(new CParticleSpinAffector(1000, 0)),
                     2000, [](const SParticle& p) { return p.startSize.Width == 0; }});
    // Variation is drawn in hundredths of a percent, and 0.005 is less than one of them, so there
    // is nothing to draw. The drawn value is kept in size.Height, which stays 0. With no growing
    // time the width is the full 10 at once.
    cases.push_back({"tiny variation draws nothing", std::unique_ptr<IParticleAffector>(new CParticleSizeAffector(10, 0.005f, 0, 0)),
                     1000, [](const SParticle& p) { return p.size.Width == 10 && p.size.Height == 0; }});
    // Built by a function called on the spot, since the affector has to be changed by a setter
    // before it goes into the row. The settings are those of the gravity row at age 0, so the
    // enabled flag makes the difference.
    cases.push_back({"disabled", [] { auto* a = new CParticleGravityAffector(vector3df(0, -1, 0), 1000); a->setEnabled(false); return std::unique_ptr<IParticleAffector>(a); }(),
                     1000, [](const SParticle& p) { return p.vector == vector3df(0, 0, 1); }});
    // The setters give an affector built without values the values of the rows above.
    cases.push_back({"fade-out by its setters", [] { auto* a = new CParticleFadeOutAffector(video::SColor(0, 0, 0, 0), 0); a->setTargetColor(video::SColor(200, 0, 100, 0)); a->setFadeOutTime(1000); return std::unique_ptr<IParticleAffector>(a); }(),
                     2750, [](const SParticle& p) { return p.color.r == 175 && p.color.g == 25 && p.color.a == 25; }});
    cases.push_back({"gravity by its setters", [] { auto* a = new CParticleGravityAffector(vector3df(0, 0, 0), 0); a->setGravity(vector3df(0, -1, 0)); a->setTimeForceLost(1000); return std::unique_ptr<IParticleAffector>(a); }(),
                     1500, [](const SParticle& p) { return p.vector == vector3df(0, -0.5f, 0.5f); }});
    cases.push_back({"size by its setters", [] { auto* a = new CParticleSizeAffector(0, 0, 0, 0); a->setTargetSize(10); a->setGrowForTime(1000); return std::unique_ptr<IParticleAffector>(a); }(),
                     1250, [](const SParticle& p) { return p.size.Width == 2.5f; }});
    cases.push_back({"spin by its setter", [] { auto* a = new CParticleSpinAffector(0, 0); a->setSpinTime(1000); return std::unique_ptr<IParticleAffector>(a); }(),
                     1250, [](const SParticle& p) { return std::fabs(p.startSize.Width - 3.1415927f / 2) < 1e-5f; }});
    // Fading counts back from the end of life: 250 of 1000 ms left gives a quarter of 10.
    cases.push_back({"size fades by its setter", [] { auto* a = new CParticleSizeAffector(10, 0, 0, 0); a->setFadeForTime(1000); return std::unique_ptr<IParticleAffector>(a); }(),
                     2750, [](const SParticle& p) { return p.size.Width == 2.5f; }});
    // A particle born now draws its variation below the set percentage and shrinks by it.
    cases.push_back({"size variation by its setter", [] { auto* a = new CParticleSizeAffector(10, 0, 0, 0); a->setVariation(50); return std::unique_ptr<IParticleAffector>(a); }(),
                     1000, [](const SParticle& p) { return p.size.Height >= 0 && p.size.Height < 50 && p.size.Width == 10 + 10 * p.size.Height / -100.0f; }});
    for (SCase& c : cases) {
        // Each row works on a fresh copy, so no affector sees what another one changed.
        SParticle p = base;
        c.a->affect(c.now, &p, 1);
        EXPECT_TRUE(c.check(p)) << c.name;
        // Taken out of the unique_ptr first, which would otherwise delete an object that drop()
        // has already let go.
        c.a.release()->drop();
    }
}

// The drawn variation and the varied spin period are worked out in single precision, as the
// percentages are held: a percentage that is not exact in binary must not lose a unit.
TEST(ClassicAffectors, VariationsInSinglePrecision)
{
    // 0.29 % draws from 29 hundredths (not 28), one draw per record born in this update.
    const u32 count = 12;
    // The expected draws are made first and the sequence is then restarted, so the affector gets
    // the same numbers. A draw too many or too few for any record would shift the rest.
    os::Randomizer::reset();
    std::vector<f32> want;
    for (u32 i = 0; i < count; ++i)
        want.push_back(f32(os::Randomizer::rand() % 29) / 100.0f);
    os::Randomizer::reset();
    // 0.29f lies just below 0.29: times 100 it is 28.9999992 in double precision, which cuts to
    // 28, while single precision rounds it to 29.
    CParticleSizeAffector size(10, 0.29f, 0, 0);
    std::vector<SParticle> born(count);
    for (SParticle& p : born) {
        // The start time equals the time passed to affect(), which marks the records as born in
        // this update and makes them draw.
        p.startTime = 1000;
        p.endTime = 5000;
    }
    size.affect(1000, born.data(), count);
    for (u32 i = 0; i < count; ++i)
        EXPECT_EQ(want[i], born[i].size.Height) << "record " << i;

    // A spin of 1000 ms varied by 0.3 % turns once in 997 ms: at age 996 the angle is just
    // short of a full turn (a period of 996 would give 0).
    CParticleSpinAffector spin(1000, 0);
    SParticle p;
    p.startTime = 1000;
    p.endTime = 5000;
    // 0.3f lies just above 0.3, so in double precision the period would come to 996.9999999 and be
    // cut to 996. In single precision 1000 less 0.3 % is exactly 997.
    p.startSize.Height = 0.3f; // the variation drawn at its birth
    spin.affect(1996, &p, 1);
    EXPECT_FLOAT_EQ(2 * 3.1415927f * 996.0f / 997.0f, p.startSize.Width);
}

// Each affector's getters give back what its setters stored, field by field.
TEST(ClassicAffectors, GettersGiveTheSetValues)
{
    CParticleFadeOutAffector fade(video::SColor(0, 0, 0, 0), 0);
    fade.setFadeOutTime(250);
    EXPECT_EQ(250.0f, fade.getFadeOutTime());
    CParticleGravityAffector gravity(vector3df(), 0);
    gravity.setTimeForceLost(300);
    EXPECT_EQ(300.0f, gravity.getTimeForceLost());
    CParticleSizeAffector size(0, 0, 0, 0);
    // Three different values, so a setter or getter that reached for a neighbouring field would
    // show.
    size.setVariation(5);
    size.setGrowForTime(6);
    size.setFadeForTime(7);
    EXPECT_EQ(5.0f, size.getVariation());
    EXPECT_EQ(6.0f, size.getGrowForTime());
    EXPECT_EQ(7.0f, size.getFadeForTime());
    CParticleSpinAffector spin(0, 0);
    spin.setSpinTime(400);
    spin.setVariation(8);
    EXPECT_EQ(400.0f, spin.getSpinTime());
    EXPECT_EQ(8.0f, spin.getVariation());
}

TEST(ClassicAffectors, AttractionAndRotationSkipTheirFirstCall)
{
    CParticleAttractionAffector attract(vector3df(10, 0, 0), 1000, true, true, true, true);
    CParticleRotationAffector rotate(vector3df(0, 0, 90), vector3df(0, 0, 0));
    SParticle p;
    p.pos = vector3df(1, 0, 0);
    // Both affectors work from the time since their previous call. At the first one there is none,
    // so they note 100 and leave the particle alone.
    attract.affect(100, &p, 1);
    rotate.affect(100, &p, 1);
    EXPECT_EQ(vector3df(1, 0, 0), p.pos);
    attract.affect(101, &p, 1); // 1 ms at 1000 per second: one unit towards the point
    EXPECT_FLOAT_EQ(2.0f, p.pos.X);
    rotate.setEnabled(false);
    rotate.affect(1100, &p, 1); // disabled, but keeps its clock
    rotate.setEnabled(true);
    // The particle stands at (2, 0, 0) and a quarter turn takes it to (0, 2, 0). Had the disabled
    // call not moved the clock on to 1100, two seconds would count and it would land at (-2, 0,
    // 0).
    rotate.affect(2100, &p, 1); // one second at 90 degrees per second
    EXPECT_NEAR(0.0f, p.pos.X, 1e-5f);
    EXPECT_NEAR(2.0f, p.pos.Y, 1e-5f);
}

TEST(ClassicNode, AttributeRoundTrip)
{
    SNodeHolder source;
    // The box is off-centre and has a different size along each axis (2, 4 and 6), so a lost
    // position or swapped axes show in the box read back.
    IParticleBoxEmitter* box = source->createBoxEmitter(core::aabbox3df(1, 1, 1, 3, 5, 7),
                                                        vector3df(0, 2, 0), 20, 40, Black, White,
                                                        500, 1500, 15);
    source->setEmitter(box);
    box->drop();
    IParticleAffector* made[] = {
        source->createFadeOutParticleAffector(video::SColor(1, 2, 3, 4), 700),
        source->createGravityAffector(vector3df(0, -2, 0), 300),
        source->createSizeAffector(4, 10, 200, 100),
        source->createSpinAffector(900, 5),
        source->createAttractionAffector(vector3df(), 1, true, true, true, true),
    };
    // The node holds its own reference to each affector, so the creation reference can be dropped
    // at once.
    for (IParticleAffector* a : made) {
        source->addAffector(a);
        a->drop();
    }
    source->setParticlesAreGlobal(false);
    source->setParticleSize(core::dimension2d<f32>(2, 3));

    intrusive_ptr<io::CAttributes> attrs = adopt(new io::CAttributes());
    source->serializeAttributes(attrs.get(), nullptr);
    SNodeHolder target;
    target->deserializeAttributes(attrs.get(), nullptr);

    EXPECT_FALSE(target->getParticlesAreGlobal());
    EXPECT_EQ(3.0f, target->getParticleSize().Height);
    // The cast also checks the kind of emitter: any other type read back gives null.
    auto* read = dynamic_cast<IParticleBoxEmitter*>(target->getEmitter());
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(core::aabbox3df(-1, -2, -3, 1, 2, 3), read->getBox()); // same size, centred
    EXPECT_EQ(40u, read->getMaxParticlesPerSecond());
    EXPECT_EQ(500u, read->getMinLifeTime());
    EXPECT_EQ(1500u, read->getMaxLifeTime());
    EXPECT_EQ(15, read->getMaxAngleDegrees());
    const std::list<IParticleAffector*>& affectors = target->getAffectors();
    ASSERT_EQ(4u, affectors.size()); // attraction writes nothing and is not read back
    auto it = affectors.begin();
    // The casts are unchecked and rely on the affectors coming back in the order they were added,
    // so a change to the order of the array above has to be followed here.
    EXPECT_EQ(700.0f, static_cast<CParticleFadeOutAffector*>(*it++)->FadeOutTime);
    EXPECT_EQ(vector3df(0, -2, 0), static_cast<CParticleGravityAffector*>(*it++)->Gravity);
    EXPECT_EQ(200.0f, static_cast<CParticleSizeAffector*>(*it++)->GrowForTime);
    EXPECT_EQ(900u, static_cast<CParticleSpinAffector*>(*it++)->SpinTime);
}

TEST(ClassicNode, AttributeEdgeCases)
{
    // No emitter: written as 7, read back as none, and the affector scan finds nothing at 1.
    SNodeHolder bare;
    bare->addAffector(bare->createGravityAffector(vector3df(0, -1, 0), 10));
    // The affector was created inside the call, so its pointer is fetched from the node to drop
    // the creation reference. The node's own keeps it alive.
    bare->getAffectors().front()->drop();
    intrusive_ptr<io::CAttributes> attrs = adopt(new io::CAttributes());
    bare->serializeAttributes(attrs.get(), nullptr);
    // The attribute is present but its value matches no name, so the lookup below gives -1 for the
    // value and not because the entry is absent.
    EXPECT_NE(-1, attrs->findAttribute("Emitter"));
    EXPECT_EQ(-1, attrs->getEnum("Emitter", ParticleEmitterTypeNames)); // 7: past the names
    SNodeHolder target;
    target->deserializeAttributes(attrs.get(), nullptr);
    EXPECT_EQ(nullptr, target->getEmitter());
    EXPECT_TRUE(target->getAffectors().empty());

    // Life times read in the wrong order keep both values: the range 1000..5000 the file meant,
    // not 5000 twice (which taking the larger first and then the smaller of the result gives).
    intrusive_ptr<io::CAttributes> lives = adopt(new io::CAttributes());
    lives->addEnum("Emitter", "Point", ParticleEmitterTypeNames, false);
    lives->addInt("MinLifeTime", 5000, false);
    lives->addInt("MaxLifeTime", 1000, false);
    // Both rates lie above the limit for rates read from attributes and come back as 200.
    lives->addInt("MaxParticlesPerSecond", 500, false);
    lives->addInt("MinParticlesPerSecond", 300, false);
    lives->addInt("MaxAngleDegrees", 0, false);
    target->deserializeAttributes(lives.get(), nullptr);
    ASSERT_NE(nullptr, target->getEmitter());
    EXPECT_EQ(1000u, target->getEmitter()->getMinLifeTime());
    EXPECT_EQ(5000u, target->getEmitter()->getMaxLifeTime());
    EXPECT_EQ(200u, target->getEmitter()->getMinParticlesPerSecond());
    EXPECT_EQ(200u, target->getEmitter()->getMaxParticlesPerSecond());
    // The set names no direction, so the small upward default is used.
    EXPECT_EQ(vector3df(0, 0.01f, 0), target->getEmitter()->getDirection());
    // The records it emits live between the two times (at 200 per second, one per 10 ms call).
    bool shorter = false;
    for (u32 i = 1; i <= 50; ++i) {
        SParticle* out = nullptr;
        const u32 now = 10000 + 10 * i;
        // At 200 per second the interval is 5 ms, so 10 ms is past it at each call, and the point
        // emitter then gives one record.
        ASSERT_EQ(1, target->getEmitter()->emitt(now, 10, out));
        const u32 life = out->endTime - out->startTime;
        EXPECT_GE(life, 1000u);
        EXPECT_LT(life, 5000u);
        // Fifty lives drawn from 1000 to 4999 should include one below 4000; if not one did, the
        // draw would not be using the lower bound.
        shorter = shorter || life < 4000;
    }
    EXPECT_TRUE(shorter);
}

TEST(ClassicNode, NonFiniteDirectionAndBoxFromAttributesAreReplaced)
{
    // An infinite direction or box extent from the data would make every position infinite
    // or NaN: both are refused like a zero or negative value.
    const f32 inf = INFINITY, nan = std::nanf("");
    struct SCase
    {
        const char* name;
        vector3df direction;
        vector3df box;
        vector3df wantDirection;
        core::aabbox3df wantBox;
    };
    // A bad box component is replaced by 1 on its own, while its finite neighbours stay: (inf, 2,
    // -inf) becomes (1, 2, 1), and a 0 is replaced the same way. A direction is replaced as a
    // whole: (NaN, 1, 0) loses its 1 as well.
    const SCase cases[] = {
        {"finite", vector3df(0, 2, 0), vector3df(1, 2, 3), vector3df(0, 2, 0),
         core::aabbox3df(-1, -2, -3, 1, 2, 3)},
        {"infinite", vector3df(inf, 0, 0), vector3df(inf, 2, -inf), vector3df(0, 0.01f, 0),
         core::aabbox3df(-1, -2, -1, 1, 2, 1)},
        {"NaN", vector3df(nan, 1, 0), vector3df(nan, 3, 0), vector3df(0, 0.01f, 0),
         core::aabbox3df(-1, -3, -1, 1, 3, 1)},
    };
    for (const SCase& c : cases) {
        intrusive_ptr<io::CAttributes> in = adopt(new io::CAttributes());
        in->addEnum("Emitter", "Box", ParticleEmitterTypeNames, false);
        in->addVector3d("Box", c.box, false);
        in->addVector3d("Direction", c.direction, false);
        in->addInt("MinParticlesPerSecond", 100, false);
        in->addInt("MaxParticlesPerSecond", 100, false);
        in->addInt("MinLifeTime", 1000, false);
        in->addInt("MaxLifeTime", 1000, false);
        in->addInt("MaxAngleDegrees", 0, false);
        SNodeHolder node;
        node->deserializeAttributes(in.get(), nullptr);
        auto* box = dynamic_cast<IParticleBoxEmitter*>(node->getEmitter());
        ASSERT_NE(nullptr, box) << c.name;
        EXPECT_EQ(c.wantDirection, box->getDirection()) << c.name;
        EXPECT_EQ(c.wantBox, box->getBox()) << c.name;
        // Nodes that are not visible run no update, so the position check would have no records to
        // look at.
        node->setVisible(true); // the set names no visibility
        // The first call starts the clock. The second is 100 ms later, well past the 10 ms
        // interval of 100 per second.
        node->doParticleSystem(1000);
        node->doParticleSystem(1100);
        // Guards the loop below, which would pass on an empty list.
        ASSERT_FALSE(node->getParticles().empty()) << c.name;
        for (const SParticle& p : node->getParticles())
            EXPECT_TRUE(std::isfinite(p.pos.X) && std::isfinite(p.pos.Y) && std::isfinite(p.pos.Z))
                << c.name;
    }
}

TEST(ClassicNode, CloneSharesAffectorsAndCopesWithoutEmitter)
{
    SNodeHolder node;
    IParticleAffector* g = node->createGravityAffector(vector3df(0, -1, 0), 100);
    node->addAffector(g);
    // g stays usable after this, because the node holds a reference; it is switched off through
    // this pointer further down.
    g->drop();
    ISceneNode* bare = node->clone(); // no emitter: none in the clone
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(nullptr, static_cast<CParticleSystemSceneNode*>(bare)->getEmitter());
    // The clone was given no parent, so the test has to release it.
    bare->drop();
    IParticleEmitter* ring = node->createRingEmitter(vector3df(1, 2, 3), 4, 1, vector3df(0, 1, 0),
                                                     3, 6, Black, White, 100, 200, 5);
    node->setEmitter(ring);
    ring->drop();
    CParticleSystemSceneNode* copy = static_cast<CParticleSystemSceneNode*>(node->clone());
    auto* r = dynamic_cast<IParticleRingEmitter*>(copy->getEmitter());
    ASSERT_NE(nullptr, r);
    // The emitter must be a separate object with equal settings, unlike the affectors, which both
    // nodes share.
    EXPECT_NE(ring, r);
    EXPECT_EQ(4.0f, r->getRadius());
    EXPECT_EQ(6u, r->getMaxParticlesPerSecond());
    // Switched off through the original and read through the clone: the change shows because both
    // lists point to the same affector.
    g->setEnabled(false);
    EXPECT_FALSE(copy->getAffectors().front()->getEnabled());
    copy->drop();
}

TEST(ClassicNode, CloneOfAnAnimatedMeshEmitterReleasesItsNodeCopy)
{
    // The clone's emitter gets a copy of the emitter's scene node; that copy's reference is
    // the emitter's, and it goes when the cloned node (and with it the emitter) goes.
    SNodeHolder node;
    // The mesh pointer is empty, which is enough here: no update runs, so the emitter is not asked
    // for vertices.
    CAnimatedMeshSceneNode* meshNode = new CAnimatedMeshSceneNode(
        intrusive_ptr<IAnimatedMesh>(), -1, vector3df(), core::quaternion(0, 0, 0, 1), vector3df(1, 1, 1));
    IParticleEmitter* e = node->createAnimatedMeshSceneNodeEmitter(
        meshNode, false, vector3df(0, 1, 0), 100, -1, false, 5, 10, Black, White, 100, 200, 0);
    // The mesh settings set after construction travel into the clone.
    auto* settings = static_cast<IParticleAnimatedMeshSceneNodeEmitter*>(e);
    // The opposite of, or different from, the values passed at creation (false, 100, false), so a
    // clone that repeated the creation values would fail.
    settings->setUseNormalDirection(true);
    settings->setNormalDirectionModifier(25);
    settings->setEveryMeshVertex(true);
    node->setEmitter(e);
    e->drop();
    CParticleSystemSceneNode* copy = static_cast<CParticleSystemSceneNode*>(node->clone());
    auto* made = dynamic_cast<IParticleAnimatedMeshSceneNodeEmitter*>(copy->getEmitter());
    ASSERT_NE(nullptr, made);
    EXPECT_TRUE(made->isUsingNormalDirection());
    EXPECT_EQ(25.0f, made->getNormalDirectionModifier());
    EXPECT_TRUE(made->getEveryMeshVertex());
    IAnimatedMeshSceneNode* copied = made->getAnimatedMeshSceneNode();
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(meshNode, copied);
    // The test needs a reference of its own to read the count after the clone is gone; without it
    // the node copy would already be freed at that point.
    copied->grab();
    // One reference is the emitter's and one the test's.
    EXPECT_EQ(2, copied->getReferenceCount());
    copy->drop();
    EXPECT_EQ(1, copied->getReferenceCount()); // only the test's own reference is left
    copied->drop();
    // Removing the emitter frees it, since the creation reference was dropped above, and it must
    // let go of the mesh node as it goes.
    node->setEmitter(nullptr);
    EXPECT_EQ(1, meshNode->getReferenceCount()); // the original stays the caller's
    meshNode->drop();
}

TEST(ClassicNode, NodeFactoryMakesParticleSystems)
{
    CDefaultSceneNodeFactory factory(nullptr, nullptr, nullptr);
    CEmptySceneNode* parent = new CEmptySceneNode(-1);
    // The new node belongs to its parent, so the test does not drop it.
    ISceneNode* node = factory.addSceneNode("particleSystem", parent);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(ESNT_PARTICLE_SYSTEM, node->getType());
    EXPECT_EQ(parent, node->getParent());
    // Releasing the parent releases the particle node with it, so neither pointer may be used
    // after this.
    parent->drop();
}
