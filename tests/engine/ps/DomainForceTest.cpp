// Emitter domains and the forces: drawing and testing points, and the gravity, wind and
// deflector computations with the friction table.
#include "engine/ps/PForces.h"
#include "engine/ps/PSManager.h"

#include "platform/Rand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vantry;
using namespace vantry::ps;
using core::vector3df;

namespace {

// The three EXPECT checks don't abort, so a mismatch in X still lets Y and Z be reported, and the
// case name tells which table row failed.
void expectNearForce(const vector3df& want, const vector3df& got, f32 eps, const char* what)
{
    EXPECT_NEAR(want.X, got.X, eps) << what;
    EXPECT_NEAR(want.Y, got.Y, eps) << what;
    EXPECT_NEAR(want.Z, got.Z, eps) << what;
}

// Relies on a default-constructed matrix being the identity, so that setting the translation
// leaves the axes unrotated.
core::CMatrix4<f32> translation(f32 x, f32 y, f32 z)
{
    core::CMatrix4<f32> m;
    m.setTranslation(vector3df(x, y, z));
    return m;
}

} // namespace

// The meaning of size() depends on the kind of domain: volume for solids (1 * 2 * 3 = 6 for the
// box, pi * 1² * 2 for the cylinder), surface area for a sphere whose two radii are equal (4 pi *
// 2²), length for the line (3, 4, 0 gives 5), and 1 for the point and the blob.
TEST(PDomain, SizesAndKinds)
{
    struct SCase
    {
        const char* name;
        std::unique_ptr<PDomain> d;
        int type;
        f32 size;
    };
    const f32 pi = 3.1415927f;
    SCase cases[] = {
        {"box of edges 1, 2, 3", std::unique_ptr<PDomain>(new PDBox(1, 2, 3)), 0, 6},
        {"solid ball", std::unique_ptr<PDomain>(new PDSphere(vector3df(), 2, 0)), 1, 4 * pi / 3 * 8},
        {"thin sphere", std::unique_ptr<PDomain>(new PDSphere(vector3df(), 2, 2)), 1, 4 * pi * 4},
        {"upright cylinder", std::unique_ptr<PDomain>(new PDCylinder(2, 1)), 2, 2 * pi},
        {"point", std::unique_ptr<PDomain>(new PDPoint(vector3df(1, 2, 3))), 3, 1},
        {"line", std::unique_ptr<PDomain>(new PDLine(vector3df(), vector3df(3, 4, 0))), 4, 5},
        {"blob", std::unique_ptr<PDomain>(new PDBlob(vector3df(), 0)), 6, 1},
    };
    for (SCase& c : cases) {
        EXPECT_EQ(c.type, c.d->getType()) << c.name;
        EXPECT_NEAR(c.size, c.d->size(), 1e-4f) << c.name;
        // copy() hands back a raw pointer that the caller must delete, hence the unique_ptr.
        // Checking the type again shows that the copy keeps its concrete kind when made through
        // the base pointer.
        std::unique_ptr<PDomain> copy(c.d->copy());
        EXPECT_EQ(c.type, copy->getType()) << c.name;
    }
}

// Pins down the edges of within(): box corners and the outer sphere radius count as inside, and
// degenerate shapes have a defined answer instead of dividing by a zero length.
TEST(PDomain, WithinTable)
{
    // The corners come out as (-1, 0, 1) and (1, 1, 2), which are the two points the first rows
    // probe.
    const PDBox box(vector3df(1, 1, 1), vector3df(-1, 0, 2)); // corners sorted per coordinate
    // The smaller radius comes first here, while other tests pass the larger one first; both
    // orders must give the same shell.
    const PDSphere shell(vector3df(0, 0, 0), 1, 2);
    const PDCylinder cyl(vector3df(0, 0, 0), vector3df(0, 2, 0), 1, 0);
    // The apex is at the origin and the radius grows to 1 at y = 2. At y = 1 the limit is 0.5, so
    // x = 0.4 is in and x = 0.6 is out.
    const PDCone cone(vector3df(0, 0, 0), vector3df(0, 2, 0), 1, 0);
    // within() treats the line as a ray: x = 5 passes although the end point is at x = 1, and x =
    // -1 fails.
    const PDLine line(vector3df(0, 0, 0), vector3df(1, 0, 0));
    const PDLine empty(vector3df(1, 1, 1), vector3df(1, 1, 1));
    const PDPoint point(vector3df(1, 2, 3));
    // With no axis to project on, s becomes 0, which is in range, so the distance from the apex
    // decides: 0.5 is within radius 1, while (0.5, 3, 0) is about 3.04 away.
    const PDCylinder flat(vector3df(0, 0, 0), vector3df(0, 0, 0), 1, 0);
    struct SCase
    {
        const char* name;
        // A reference keeps the dynamic type without copying, so the domains above must outlive
        // the table.
        const PDomain& d;
        vector3df q;
        bool in;
    };
    const SCase cases[] = {
        {"box corner included", box, vector3df(-1, 0, 1), true},
        {"box far corner", box, vector3df(1, 1, 2), true},
        {"box outside", box, vector3df(1.01f, 0.5f, 1.5f), false},
        {"shell inside hole", shell, vector3df(0.5f, 0, 0), false},
        {"shell in", shell, vector3df(0, 1.5f, 0), true},
        {"shell outer bound", shell, vector3df(0, 0, 2), true},
        {"cylinder in", cyl, vector3df(0.5f, 1, 0), true},
        {"cylinder above", cyl, vector3df(0, 2.1f, 0), false},
        {"cylinder beside", cyl, vector3df(1.1f, 1, 0), false},
        {"cone narrow near apex", cone, vector3df(0.6f, 1, 0), false},
        {"cone in", cone, vector3df(0.4f, 1, 0), true},
        {"line beyond its end", line, vector3df(5, 0, 0), true},
        {"line behind its start", line, vector3df(-1, 0, 0), false},
        {"zero line has nothing", empty, vector3df(1, 1, 1), false},
        {"point exact", point, vector3df(1, 2, 3), true},
        {"point off", point, vector3df(1, 2, 3.0001f), false},
        {"zero-axis cylinder projects to s = 0", flat, vector3df(0.5f, 0, 0), true},
        {"zero-axis cylinder, far point", flat, vector3df(0.5f, 3, 0), false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.in, c.d.within(c.q)) << c.name;
}

TEST(PDomain, GeneratedPointsLieInTheirDomain)
{
    PSRandom r;
    const PDBox box(1, 2, 3);
    const PDSphere ball(vector3df(1, 0, 0), 2, 0);
    const PDSphere shell(vector3df(0, 0, 0), 1, 1);
    const PDCylinder cyl(2, 0.5f);
    const PDCone cone(vector3df(0, 0, 0), vector3df(0, 0, 3), 1, 0);
    // The thin shell is left out because rounding could put a drawn point just off radius 1, and
    // within() would then reject it. Its length is checked with a tolerance below.
    const PDomain* domains[] = {&box, &ball, &cyl, &cone};
    for (const PDomain* d : domains)
        for (int i = 0; i < 200; ++i) {
            const vector3df p = d->generate(r);
            EXPECT_TRUE(d->within(p)) << d->getType();
        }
    for (int i = 0; i < 50; ++i)
        EXPECT_NEAR(1.0f, shell.generate(r).getLength(), 1e-5f);
}

TEST(PDomain, ThinShellSphereDrawsOneNumberFewer)
{
    // Both generators start in the same default state, and the comparison at the end depends on
    // that.
    PSRandom a, b;
    // Equal radii leave no radius to choose, so that draw is skipped. Changing the number of draws
    // would shift each later value taken from the same generator.
    PDSphere(vector3df(), 1, 1).generate(a);
    PDSphere(vector3df(), 1, 0).generate(b);
    // The solid ball took one more draw than the shell did: stepping a once matches b.
    a.Randf();
    EXPECT_EQ(a.getState(), b.getState());
}

// For the box and the upright cylinder a repeated transform gives the same result, while a point
// is moved in place and drifts: (0, 0, 0) becomes (1, 2, 3), then (2, 4, 6). A caller must not
// apply a node's matrix to the same point twice.
TEST(PDomain, TransformingBoxAndUprightCylinderIsIdempotentPointsAddUp)
{
    const core::CMatrix4<f32> m = translation(1, 2, 3);
    PDBox box(2, 2, 2);
    box.transform(m);
    const PDBox once = box;
    box.transform(m);
    EXPECT_EQ(once.P0, box.P0);
    // Edges of 2 centred on the origin put the low corner at (-1, -1, -1); adding (1, 2, 3) gives
    // (0, 1, 2).
    EXPECT_EQ(vector3df(0, 1, 2), box.P0);
    PDCylinder cyl(2, 1);
    cyl.transform(m);
    const vector3df apex = cyl.Apex;
    cyl.transform(m);
    EXPECT_EQ(apex, cyl.Apex);
    PDPoint point(vector3df(0, 0, 0));
    point.transform(m);
    point.transform(m);
    EXPECT_EQ(vector3df(2, 4, 6), point.P);
}

TEST(PDomain, BlobStaysFiniteAndWithinUsesThe15BitSource)
{
    PSRandom r;
    // A spread of zero is the degenerate case, where a division by the spread could yield an
    // infinity or NaN.
    const PDBlob blob(vector3df(0, 0, 0), 0);
    EXPECT_TRUE(std::isfinite(blob.generate(r).X));
    // At the centre of a wide blob the density is about 0.4: with a 15-bit draw roughly 40 %
    // of the tests pass (a 31-bit draw scaled by 1/32767 would make almost all fail).
    platform::SRand(7);
    const PDBlob wide(vector3df(0, 0, 0), 1);
    int hits = 0;
    for (int i = 0; i < 1000; ++i)
        hits += wide.within(vector3df(0, 0, 0)) ? 1 : 0;
    // About 399 hits are expected with a standard deviation near 15, so these bounds lie some six
    // deviations away and still catch a wrongly scaled draw.
    EXPECT_GT(hits, 300);
    EXPECT_LT(hits, 500);
}

TEST(PForces, GravityTable)
{
    struct SCase
    {
        const char* name;
        vector3df origin;
        u32 type;
        f32 decay;
        vector3df position;
        vector3df dv; // velocity change over 0.1 s at strength 0.01 (k = 10)
    };
    // Without decay the change is k * dt = 10 * 0.1 = 1. Decay multiplies it by exp(-decay *
    // distance): 0.5 * 2 gives exp(-1) for the point source. The directional source measures
    // distance along its own direction, so z = 3 against an origin at z = 1 gives 2 and exp(-2).
    const SCase cases[] = {
        {"directional along the third row", vector3df(0, 0, 0), 0, 0, vector3df(5, 5, 5),
         vector3df(0, 0, 1)},
        {"point source pulls towards it", vector3df(0, 2, 0), 1, 0, vector3df(0, 0, 0),
         vector3df(0, 1, 0)},
        {"point at the particle: no push", vector3df(1, 1, 1), 1, 0, vector3df(1, 1, 1),
         vector3df(0, 0, 0)},
        {"point with decay", vector3df(0, 2, 0), 1, 0.5f, vector3df(0, 0, 0),
         vector3df(0, std::exp(-1.0f), 0)},
        {"directional with decay by plane distance", vector3df(0, 0, 1), 0, 1, vector3df(0, 0, 3),
         vector3df(0, 0, std::exp(-2.0f))},
    };
    for (const SCase& c : cases) {
        auto block = std::make_shared<SGravityBlock>();
        const core::CMatrix4<f32> m = translation(c.origin.X, c.origin.Y, c.origin.Z);
        // The block stores just the address, so the matrix must stay alive until apply() has run.
        block->Transform = &m;
        block->strength = 0.01f;
        block->decay = c.decay;
        block->type = c.type;
        SParticle p;
        p.Position = c.position;
        // The arguments form a half-open range, so &p + 1 makes it a single particle. It starts at
        // rest, which lets the final velocity be read as the change.
        PGravity(block).apply(&p, &p + 1, 0.1f);
        expectNearForce(c.dv, p.Velocity, 1e-5f, c.name);
        EXPECT_EQ(c.position, p.Position) << c.name;
    }
}

// Wind shifts the position directly and leaves the velocity alone, unlike gravity. With k = 10 and
// dt = 0.5 the shift is 10 * 0.5 * 0.5 = 2.5.
TEST(PForces, WindMovesPositionsAndTurbulenceOnlyAdds)
{
    auto block = std::make_shared<SWindBlock>();
    const core::CMatrix4<f32> m;
    block->Transform = &m;
    block->strength = 0.01f; // k = 10
    SParticle p;
    PWind(block).apply(&p, &p + 1, 0.5f);
    expectNearForce(vector3df(0, 0, 10 * 0.25f), p.Position, 1e-5f, "d (g dt) dt");
    EXPECT_EQ(vector3df(0, 0, 0), p.Velocity);
    // Zero strength removes the steady push, so what remains is the turbulence. The force built in
    // the loop reads the changed block.
    block->strength = 0;
    block->turbulence = 2;
    block->frequency = 1;
    platform::SRand(3);
    for (int i = 0; i < 20; ++i) {
        // A fresh particle per pass keeps shifts from adding up, which would break the upper bound
        // of 2.
        SParticle q;
        PWind(block).apply(&q, &q + 1, 1.0f);
        EXPECT_GE(q.Position.X, 0);
        EXPECT_LE(q.Position.X, 2.0f); // 15-bit draws scaled to [0, 1]
        EXPECT_GE(q.Position.Z, 0);
    }
}

TEST(PForces, FrictionCoefficientTable)
{
    struct SCase
    {
        f32 friction, a, b, time, want;
    };
    // The ratio a / b picks the branch. From 0.07 up the factor is 1 - f; at 0.01 it is (1 -
    // f)^time, so 0.5^0.5 is about 0.707. At 0.05 the two are blended with lambda of about 0.43,
    // and since time is 1 both ends are 0.5, so the blend is 0.5 too.
    const SCase cases[] = {
        {0, 1, 1, 1, 1},
        {1, 1, 1, 1, 0},
        {0.5f, 1, 10, 1, 0.5f},                  // bounce: a >= 0.07 b
        {0.5f, 0.1f, 10, 0.5f, std::sqrt(0.5f)}, // sliding: (1 - f)^time
        {0.5f, 0.5f, 10, 1, 0.5f},               // between: lambda = (0.05/0.035) - 1
    };
    for (const SCase& c : cases)
        EXPECT_NEAR(c.want, PDeflector::GetFrictionCoefficient(c.friction, c.a, c.b, c.time), 1e-5f)
            << c.friction << " " << c.a << " " << c.b;
}

TEST(PForces, DeflectorTable)
{
    struct SCase
    {
        const char* name;
        vector3df position, velocity;
        f32 friction;
        // Tells the test whether apply() has already placed the particle, or left it for the test
        // to move.
        bool hit;
        vector3df wantPosition, wantVelocity;
    };
    // The deflector: the plane z = 0 (third row +z), 10 x 10.
    const SCase cases[] = {
        {"falls through: mirrored, put in front", vector3df(1, 1, 0.5f), vector3df(2, 0, -1), 0,
         true, vector3df(1 + 2 * 0.5f, 1, 0.3f), vector3df(2, 0, 1)},
        {"from behind: also in front", vector3df(0, 0, -0.5f), vector3df(0, 0, 1), 0, true,
         vector3df(0, 0, 0.3f), vector3df(0, 0, -1)},
        {"ends exactly on the plane", vector3df(0, 0, 1), vector3df(0, 0, -1), 0, true,
         vector3df(0, 0, 0.3f), vector3df(0, 0, 1)},
        {"starts on the plane", vector3df(0, 0, 0), vector3df(0, 0, -1), 0, false,
         vector3df(0, 0, -1), vector3df(0, 0, -1)},
        {"parallel passes", vector3df(0, 0, 1), vector3df(1, 0, 0), 0, false,
         vector3df(1, 0, 1), vector3df(1, 0, 0)},
        {"outside the rectangle", vector3df(6, 0, 0.5f), vector3df(0, 0, -1), 0, false,
         vector3df(6, 0, -0.5f), vector3df(0, 0, -1)},
        {"friction 1 stops sliding", vector3df(0, 0, 0.5f), vector3df(3, 0, -1), 1, true,
         vector3df(1.5f, 0, 0.3f), vector3df(0, 0, 1)},
    };
    for (const SCase& c : cases) {
        auto block = std::make_shared<SDeflectorBlock>();
        const core::CMatrix4<f32> m;
        block->Transform = &m;
        // A bounce of 1 returns the full normal speed, so the expected z velocity is just the
        // negated one.
        block->bounce = 1;
        block->friction = c.friction;
        // The rectangle is centred on the transform, so a side of 10 reaches 5 each way and x = 6
        // misses.
        block->width = 10;
        block->length = 10;
        PDeflector d(block);
        SParticle p;
        p.Position = c.position;
        p.Velocity = c.velocity;
        PSRandom r;
        d.apply(&p, &p + 1, 1.0f, r);
        // The step is 1 second, so adding the velocity once is a full move. After a hit this would
        // move the particle a second time.
        if (!c.hit) // not deflected: the test moves it as the motion model would
            p.Position += p.Velocity;
        expectNearForce(c.wantPosition, p.Position, 1e-5f, c.name);
        expectNearForce(c.wantVelocity, p.Velocity, 1e-5f, c.name);
    }
}

TEST(PForces, ForcesApplyInPriorityOrderAndOutliveTheirNode)
{
    std::unique_ptr<IParticleSystem<SParticle>> s(PSManager::getInstance().createClassicSystem(true));
    auto deflector = std::make_shared<SDeflectorBlock>();
    auto gravity = std::make_shared<SGravityBlock>();
    // On the heap so that it can be deleted halfway through, as happens when a scene node goes
    // away before its particle system.
    core::CMatrix4<f32>* nodeTransform = new core::CMatrix4<f32>();
    deflector->Transform = nodeTransform;
    gravity->Transform = nodeTransform;
    // The deflector goes in first but has the higher priority number, so the order checked below
    // comes from sorting and not from insertion.
    s->addPForce(new PForceProxy<SParticle, PDeflector>(deflector, 1));
    EXPECT_EQ(2, s->addPForce(new PForceProxy<SParticle, PGravity>(gravity, 0)));
    s->initPForcesModel();
    PForcesModel<SParticle>* forces = dynamic_cast<PForcesModel<SParticle>*>(s.get());
    // ASSERT instead of EXPECT, because the lines below dereference the pointer.
    ASSERT_NE(nullptr, forces);
    EXPECT_EQ(0, forces->getForce(0)->Priority);
    EXPECT_EQ(1, forces->getForce(1)->Priority);
    // The node goes: its blocks keep the last transform, the forces go on safely.
    gravity->detach();
    deflector->detach();
    delete nodeTransform;
    s->setParameter("BirthRate", 10.0f);
    s->init();
    s->update(0.5f);
    s->update(1.0f);
    // Removal by the source's id.
    s->removePForcesOf(gravity.get());
    EXPECT_EQ(1u, forces->getForceCount());
    forces->removePForce(0); // position 0 is never removed
    EXPECT_EQ(1u, forces->getForceCount());
}
