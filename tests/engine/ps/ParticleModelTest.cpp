/*
 * Checks the particle engine from its baked vertices down to its random source, covering sorting,
 * index buffers, emitter domains, forces, both model sets, the parameter registry and the update
 * loop. SBakeRig joins a system to a template, an index buffer and a recording driver, bakes
 * hand-made particles and reads the positions back. Many tests skip update: they fill Particles
 * directly and call one model step over begin() to end(), so they must set fields such as TimeStep
 * themselves. Where the number of random draws matters, generator states are compared. Blob and
 * wind tests seed the separate platform generator instead.
 */
#include "engine/core/InitSteps.h"
#include "engine/ps/PForces.h"
#include "engine/ps/PSManager.h"
#include "engine/ps/ParticleMeshes.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/EVertexAttributeValueType.h"
#include "platform/Rand.h"
#include "tests/support/RecordingDriver.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The render-data model: bounding box, sort by distance, and the baked vertices of billboards
// (corners, spin, pivot) and of mesh particles (orientation along the motion).
using namespace vantry;
using namespace vantry::ps;
using core::vector3df;

namespace {

const f32 Pi = 3.1415927f;

// Holds what one system needs to bake, for either particle type. Use it by adding particles with
// add and then calling bake; the buffer lent by a bake stays with Streams until the next bake or
// the destructor.
template <class T>
struct SBakeRig
{
    // The mesh, material, indices and capacity are set before init because init reads them: the
    // diffuse-colour lookup, for one, uses the render material. maxParticles sizes both the index
    // buffer and the system's capacity.
    explicit SBakeRig(bool billboard, u32 maxParticles = 16)
        : Driver(new test::CRecordingDriver())
    {
        Material = video::CMaterial::allocate(
            Driver->getMaterialRendererManager()->createPinkWireFrameMaterialRenderer("ps bake"),
            "bake", 0);
        // The billboard template has four vertices; the mesh template is made with three, which a
        // test fills in before baking.
        Templ = billboard ? createBillboardTemplate(Driver.get())
                          : createParticleMeshBuffer(Driver.get(), MeshParticleAttributeMask, 3, 3);
        Indices = fillCopyIndices(Driver.get(), nullptr, *Templ, maxParticles);
        System.reset(make(billboard));
        System->setParameter("RenderMesh", Templ);
        System->setParameter("RenderMaterial", Material);
        System->setParameter("OutIndexBuffer", Indices);
        System->setParameter("MaxParticles", maxParticles);
        System->init();
    }
    ~SBakeRig() { release(); }
    // Declared without a general body: each particle type has its own factory in the manager, so
    // each supported type gets a specialisation below.
    IParticleSystem<T>* make(bool billboard);

    // Bakes the particles as they stand; the baked positions.
    std::vector<vector3df> bake(const core::CMatrix4<f32>& view = core::CMatrix4<f32>())
    {
        // Gives back the buffer of the previous bake first, so that bake can be called again on
        // the same rig without leaving one lent.
        release();
        System->setParameter("ViewMatrix", view);
        // This step sorts the particles and updates the bounding box, so it has to run before
        // vertices are requested; otherwise they would follow the old order.
        System->applyPRenderData(System->begin(), System->end());
        Streams = System->getRenderVertexStreams();
        // Every particle is a full copy of the template, so two billboards need 2 * 4 = 8
        // vertices.
        Vertices = System->size() * Templ->VertexStreams->getVertexCount();
        Driver->getProcessBuffer(video::EPBT_POOLED, 0, Vertices, Mask(), Streams, nullptr, true);
        Data = System->getRenderData(0);
        std::vector<vector3df> out;
        const video::SVertexStream* s = Streams->getStream(video::EVA_POSITION);
        if (!s->Buffer) // nothing to bake: no process buffer was lent
            return out;
        const u8* base = static_cast<const u8*>(s->Buffer->getData());
        for (u32 i = 0; i < Streams->getVertexCount(); ++i) {
            f32 xyz[3];
            // Attributes may be interleaved, so vertex i starts at Offset + i * Stride. Copying
            // the 12 bytes of three floats avoids any assumption about the alignment of that
            // address.
            std::memcpy(xyz, base + s->Offset + i * s->Stride, 12);
            out.push_back(vector3df(xyz[0], xyz[1], xyz[2]));
        }
        return out;
    }
    u32 Mask() const { return Templ->VertexStreams->getActiveAttributeMask(); }
    // Streams is null before the first bake and again after each release, so a repeated call does
    // nothing. The mask and stream object match those used when the buffer was lent.
    void release()
    {
        if (Streams)
            Driver->releaseProcessBuffer(video::EPBT_POOLED, Streams, 0, Mask(), nullptr);
        Streams.reset();
    }
    // Goes straight into the array, past births and their capacity check, so a rig can hold more
    // particles than its index buffer covers.
    void add(const T& p) { System->Particles.push_back(p); }

    // Declared first so that it is destroyed last: members go in reverse order, and the system,
    // streams and buffers below were all made with this driver.
    std::unique_ptr<test::CRecordingDriver> Driver;
    intrusive_ptr<video::CMaterial> Material;
    intrusive_ptr<scene::CMeshBuffer> Templ;
    intrusive_ptr<video::IBuffer> Indices;
    std::unique_ptr<IParticleSystem<T>> System;
    intrusive_ptr<video::CVertexStreams> Streams;
    // Borrowed from the system and null until the first bake; the rig does not free it.
    PRenderData* Data = nullptr;
    u32 Vertices = 0;
};

// The specialisations tie the rig's particle type to the matching factory. The caller's unique_ptr
// takes the returned system.
template <>
IParticleSystem<SParticle>* SBakeRig<SParticle>::make(bool billboard)
{
    return PSManager::getInstance().createClassicSystem(billboard);
}
template <>
IParticleSystem<VNPSParticle>* SBakeRig<VNPSParticle>::make(bool billboard)
{
    return PSManager::getInstance().createVNPSSystem(billboard);
}

// Compares each coordinate with a small tolerance, since turning by a float Pi / 2 leaves a cosine
// slightly off zero.
void expectNear(const vector3df& want, const vector3df& got, const std::string& what)
{
    EXPECT_NEAR(want.X, got.X, 1e-5f) << what;
    EXPECT_NEAR(want.Y, got.Y, 1e-5f) << what;
    EXPECT_NEAR(want.Z, got.Z, 1e-5f) << what;
}

} // namespace

TEST(ParticleBake, BoundingBoxAndSortFarthestFirst)
{
    SBakeRig<SParticle> rig(true);
    rig.System->applyPRenderData(rig.System->begin(), rig.System->end());
    // getParameter returns the address of the live value, so this same pointer shows the new box
    // after the later bake without another lookup.
    const core::aabbox3df* box = rig.System->getParameter<core::aabbox3df>("BBox");
    ASSERT_NE(nullptr, box);
    EXPECT_GT(box->MinEdge.X, box->MaxEdge.X); // empty: minimum above maximum
    SParticle near, far;
    near.Position = vector3df(1, 0, 0);
    near.Size = 2;
    far.Position = vector3df(2, 0, 0);
    far.Size = 2;
    rig.add(near);
    rig.add(far);
    rig.bake();
    // The array itself is reordered: the particle added second now stands first, because blended
    // billboards are drawn from back to front.
    EXPECT_EQ(vector3df(2, 0, 0), rig.System->Particles[0].Position);
    // ViewDistance is the squared distance: 2 * 2 = 4 from the viewpoint at the origin.
    EXPECT_FLOAT_EQ(4.0f, rig.System->Particles[0].ViewDistance);
    // Each particle extends half its size around its position. With size 2, the one at x = 1
    // covers 0 to 2 and the one at x = 2 covers 1 to 3, so together they span 0 to 3 in x and -1
    // to 1 in y and z.
    EXPECT_EQ(vector3df(0, -1, -1), box->MinEdge);
    EXPECT_EQ(vector3df(3, 1, 1), box->MaxEdge);
    EXPECT_EQ(12u, rig.Data->Primitives.IndexCount);
    EXPECT_EQ(8u, rig.Data->Primitives.VertexEnd);
}

TEST(ParticleBake, SortKeepsOrderWhenSomeDistancesAreNotANumber)
{
    // Positions that became NaN (from a NaN speed or force in the data) must not break the
    // ordering of the others: the sort needs a consistent comparison.
    SBakeRig<SParticle> rig(true, 256);
    for (u32 i = 0; i < 200; ++i) {
        SParticle p;
        // Multiplying by 37 modulo 101 scatters the distances and also repeats some: indices 2 and
        // 103 both give 74, so equal keys are sorted too.
        const f32 x = f32((i * 37u) % 101u);
        p.Position = i % 3 == 0 ? vector3df(std::nanf(""), 0, 0) : vector3df(x, 0, 0);
        p.Size = 1;
        rig.add(p);
    }
    rig.System->applyPRenderData(rig.System->begin(), rig.System->end());
    const std::vector<SParticle>& a = rig.System->Particles;
    ASSERT_EQ(200u, a.size());
    f32 last = FLT_MAX;
    u32 nans = 0;
    for (u32 i = 0; i < a.size(); ++i) {
        const f32 d = a[i].ViewDistance;
        if (std::isnan(d)) {
            // While only NaNs have been seen, the index equals their count. A NaN after a real
            // distance breaks that equality.
            EXPECT_EQ(i, nans) << "NaN distances come first, at " << i;
            ++nans;
            continue;
        }
        // The order is farthest first, and equal neighbours are allowed.
        EXPECT_LE(d, last) << "at " << i;
        last = d;
    }
    // Indices 0, 3, 6 up to 198 were given NaN, which is 67 of the 200; the count shows that
    // sorting neither lost nor duplicated one.
    EXPECT_EQ(67u, nans);
}

TEST(ParticleBake, BufferSizeNeededCoversTheCapacityWithoutWrapping)
{
    // MaxParticles comes from the emitter record: "no limit" and values past the ceiling hold
    // the ceiling's particles, and the size must not wrap around 32 bits.
    struct SCase
    {
        u32 maxParticles;
        u32 particles;
    };
    // The last value is chosen to wrap: 0x40000001 particles times four vertices is 4 in 32-bit
    // arithmetic, which would ask for a tiny buffer. Limiting the count to 16384 first keeps the
    // product in range.
    const SCase cases[] = {
        {16, 16}, {0, MaxParticleCapacity}, {16384, 16384}, {20000, 16384}, {0x40000001u, 16384},
    };
    for (const SCase& c : cases) {
        SBakeRig<SParticle> rig(true, 16);
        rig.System->setParameter("MaxParticles", c.maxParticles);
        // The rig was already initialised for 16 particles, so init runs again to take in the new
        // capacity.
        rig.System->init();
        const u32 perParticle = rig.System->getRenderData(0)->BytesPerParticle;
        // With zero bytes per particle the comparison below would hold for any count.
        ASSERT_NE(0u, perParticle);
        // The product is formed in 64 bits so that the expected value cannot wrap in the same way
        // as a faulty result.
        EXPECT_EQ(u64(perParticle) * c.particles, u64(rig.System->getRenderBufferSizeNeeded()))
            << c.maxParticles;
    }
}

// The diffuse-colour parameter of the material's renderer is looked up at initialisation (for
// the shader-parameters baker), and a render buffer the model owns leaves the destination
// vertex buffer empty when the model goes: the streams may outlive the model.
TEST(ParticleBake, FindsTheDiffuseColourAndLeavesNoBufferOnFreedMemory)
{
    SBakeRig<SParticle> rig(true);
    // DiffuseColorId belongs to the billboard model rather than to the system interface, so the
    // cast is needed to read it.
    auto* model = dynamic_cast<PBillboardRenderData<SParticle>*>(rig.System.get());
    ASSERT_TRUE(model);

    // The two definitions share value type and array size and differ in Type, so the lookup can
    // only succeed by matching ESPT_DIFFUSE_COLOR. It stands second so that a default index of 0
    // would be noticed.
    video::SShaderParameterDef defs[2];
    defs[0].Type = video::ESPT_CONSTANT;
    defs[1].Type = video::ESPT_DIFFUSE_COLOR;
    for (u32 i = 0; i < 2; ++i) {
        defs[i].ValueType = video::ESPVT_COLOR;
        defs[i].ArraySize = 1;
        defs[i].Offset = 4 * i;
    }
    const video::SShaderParameterDef* pointers[] = {&defs[0], &defs[1]};
    video::detail::material_renderer_manager::STechniqueList none;
    intrusive_ptr<video::CMaterialRenderer> renderer =
        video::CMaterialRenderer::allocate(nullptr, 9, "tinted", none, 2, pointers, 8, 0, nullptr);
    ASSERT_TRUE(renderer);
    rig.System->setParameter("RenderMaterial", video::CMaterial::allocate(renderer, "tinted", 0));
    // The material was replaced after the rig's own init, and the parameter is looked up again
    // only by another init.
    rig.System->init();
    EXPECT_EQ(1, model->DiffuseColorId);

    const u32 size = rig.System->getRenderBufferSizeNeeded();
    ASSERT_NE(0u, size);
    void* memory = PS_NEW(size);
    rig.System->setParameter("RenderBuffer", memory); // owned: "AllocateBuffer" stays true
    // The buffer is made over the very memory handed to the model, so the two now share one block.
    intrusive_ptr<video::IBuffer> buffer = rig.Driver->createBuffer(
        video::EBT_VERTEX, video::EBU_CLIENT_ONLY, size, memory, false);
    intrusive_ptr<video::CVertexStreams> streams = rig.System->getRenderVertexStreams();
    ASSERT_TRUE(streams);
    streams->setupStreams(buffer, rig.Mask());
    // Destroying the model ends the life of that block, while buffer and streams are still held
    // here. The buffer must therefore come out with no data and size 0, not with the old address.
    rig.System.reset();
    EXPECT_EQ(nullptr, buffer->getData());
    EXPECT_EQ(0u, buffer->getSize());
}

TEST(ParticleBake, BillboardCornersTurnWithSpin)
{
    struct SCase
    {
        const char* name;
        f32 spin;
        f32 axisX;
        vector3df c0;
    };
    // Corner 0 starts at the upper left, (-0.5, 0.5). A counter-clockwise quarter turn maps (x, y)
    // to (-y, x), giving (-0.5, -0.5); a spin axis with positive x reverses it to (y, -x), giving
    // (0.5, 0.5).
    const SCase cases[] = {
        {"no spin", 0, 0, vector3df(-0.5f, 0.5f, 0)},
        {"quarter turn", Pi / 2, 0, vector3df(-0.5f, -0.5f, 0)},
        {"quarter turn, axis x > 0 turns back", Pi / 2, 1, vector3df(0.5f, 0.5f, 0)},
    };
    for (const SCase& c : cases) {
        SBakeRig<SParticle> rig(true);
        // Locking both axes fixes the quad to the world's x and y, so the expected corners do not
        // depend on the view matrix.
        rig.System->lockAxis(0, vector3df(1, 0, 0));
        rig.System->lockAxis(1, vector3df(0, 1, 0));
        SParticle p;
        p.Size = 2;
        p.SpinAngle = c.spin;
        p.SpinAxis = vector3df(c.axisX, 0, 0);
        p.Position = vector3df(10, 0, 0);
        rig.add(p);
        const std::vector<vector3df> v = rig.bake();
        ASSERT_EQ(4u, v.size()) << c.name;
        // The corner offset is scaled by the size of 2 before the position is added: without spin
        // it lands at (9, 1, 0).
        expectNear(vector3df(10, 0, 0) + c.c0 * 2, v[0], c.name);
    }
}

TEST(ParticleBake, FacingQuadUsesTheViewAndTexCoordsOfTheFrame)
{
    SBakeRig<VNPSParticle> rig(true);
    VNPSParticle p;
    p.Size = 1;
    // The frame rectangle is left, top, right, bottom; four edges that are not all alike show
    // which one each corner takes.
    p.TexRect[0] = 0.25f;
    p.TexRect[1] = 0;
    p.TexRect[2] = 0.5f;
    p.TexRect[3] = 0.5f;
    p.Color = video::SColor(10, 20, 30, 40);
    rig.add(p);
    // Identity view: forward (0, 0, -1), up (0, 1, 0): A = 0.5 (up x F) = (-0.5, 0, 0).
    const std::vector<vector3df> v = rig.bake();
    ASSERT_EQ(4u, v.size());
    expectNear(vector3df(0.5f, 0.5f, 0), v[0], "c0 = b - a");
    expectNear(vector3df(0.5f, -0.5f, 0), v[1], "c1 = -a - b");
    expectNear(vector3df(-0.5f, 0.5f, 0), v[3], "c3 = a + b");
    const video::SVertexStream* t = rig.Streams->getStream(video::EVA_TEXCOORD0);
    const video::SVertexStream* c = rig.Streams->getStream(video::EVA_COLOR0);
    // Texture coordinates and colours lie in the same interleaved buffer, so the colour below is
    // read from this base with its own offset and stride.
    const u8* base = static_cast<const u8*>(t->Buffer->getData());
    f32 uv[2];
    std::memcpy(uv, base + t->Offset + 1 * t->Stride, 8);
    EXPECT_EQ(0.25f, uv[0]); // corner 1: (left, bottom)
    EXPECT_EQ(0.5f, uv[1]);
    // Reads the fourth colour byte of vertex 2, which must hold the last argument of the colour,
    // 40.
    EXPECT_EQ(40, base[c->Offset + 2 * c->Stride + 3]);
}

TEST(ParticleBake, VNPSPivotIsDisplacedByTheTurnedAxis)
{
    // The pivot (1, 0, 0) stays put without spin and moves to (0, 1, 0) after a quarter turn, so
    // the pivot turns together with the quad.
    for (const f32 spin : {0.0f, Pi / 2}) {
        SBakeRig<VNPSParticle> rig(true);
        rig.System->lockAxis(0, vector3df(1, 0, 0));
        rig.System->lockAxis(1, vector3df(0, 1, 0));
        VNPSParticle p;
        p.Size = 0; // corners collapse onto the pivot offset
        p.Pivot = vector3df(1, 0, 0);
        p.SpinAngle = spin;
        rig.add(p);
        const std::vector<vector3df> v = rig.bake();
        ASSERT_EQ(4u, v.size());
        expectNear(spin == 0 ? vector3df(1, 0, 0) : vector3df(0, 1, 0), v[0], "pivot");
    }
}

TEST(ParticleBake, MeshParticlesTurnAlongTheirMotion)
{
    struct SCase
    {
        const char* name;
        vector3df velocity;
        f32 spin;
        vector3df spinAxis;
        vector3df want; // where the template's (0, 0, 1) lands, before the position
    };
    const vector3df none(0, 0, 0);
    // The template's z axis is turned onto the velocity. A velocity along -z or of zero length
    // gives no unique axis to turn about, and both are expected to leave the mesh as it is. In the
    // spin cases a right-hand quarter turn about +y takes z to x.
    const SCase cases[] = {
        {"moving along +x", vector3df(3, 0, 0), 0, none, vector3df(1, 0, 0)},
        {"moving along -z: unturned", vector3df(0, 0, -2), 0, none, vector3df(0, 0, 1)},
        {"at rest: unturned", vector3df(0, 0, 0), 0, none, vector3df(0, 0, 1)},
        {"moving along +y", vector3df(0, 5, 0), 0, none, vector3df(0, 1, 0)},
        // Spin: right-hand turn about the axis, negated when its first component is positive.
        {"spin a quarter about +y", none, Pi / 2, vector3df(0, 1, 0), vector3df(1, 0, 0)},
        {"spin a quarter about +x (turned about -x)", none, Pi / 2, vector3df(1, 0, 0),
         vector3df(0, 1, 0)},
        // A zero spin axis (a particle at rest spinning about its velocity) turns nothing; the
        // mesh keeps its size instead of shrinking by cos(angle).
        {"spin about a zero axis: unturned", none, Pi / 2, none, vector3df(0, 0, 1)},
        {"spin a half turn about a zero axis: unturned", none, Pi, none, vector3df(0, 0, 1)},
    };
    for (const SCase& c : cases) {
        SBakeRig<SParticle> rig(false);
        // The template: one vertex at (0, 0, 1), two at the origin.
        const video::SVertexStream* s = rig.Templ->VertexStreams->getStream(video::EVA_POSITION);
        const f32 z[3] = {0, 0, 1};
        // Writes at the stream's offset without a stride, so only the first template vertex is
        // changed.
        std::memcpy(static_cast<u8*>(s->Buffer->getData()) + s->Offset, z, 12);
        // An identity world matrix, so a baked vertex is simply the turned template vertex plus
        // the particle's position.
        core::CMatrix4<f32> world;
        rig.System->setWorldMatrixPtr(&world);
        SParticle p;
        p.Velocity = c.velocity;
        p.SpinAngle = c.spin;
        p.SpinAxis = c.spinAxis;
        p.Position = vector3df(5, 5, 5);
        rig.add(p);
        const std::vector<vector3df> v = rig.bake();
        ASSERT_EQ(3u, v.size()) << c.name;
        expectNear(vector3df(5, 5, 5) + c.want, v[0], c.name);
        // A vertex at the template's origin lands exactly on the position, which shows that
        // turning happens about the particle and before the move.
        expectNear(vector3df(5, 5, 5), v[1], c.name);
    }
}

TEST(ParticleBake, NeverBakesPastTheIndexBufferOrItsBuffers)
{
    SBakeRig<SParticle> rig(true, 3); // indices for three quads
    for (int i = 0; i < 5; ++i)
        rig.add(SParticle());
    rig.bake();
    // Five particles were added, but the indices cover three: 3 * 6 = 18 indices and 3 * 4 = 12
    // vertices are drawn.
    EXPECT_EQ(18u, rig.Data->Primitives.IndexCount);
    EXPECT_EQ(12u, rig.Data->Primitives.VertexEnd);
    // No particles: nothing drawn.
    SBakeRig<SParticle> empty(true);
    empty.bake();
    EXPECT_EQ(0u, empty.Data->Primitives.IndexCount);
}

TEST(ParticleMeshes, CopyIndicesStopAt16Bits)
{
    std::unique_ptr<test::CRecordingDriver> driver(new test::CRecordingDriver());
    intrusive_ptr<scene::CMeshBuffer> quad = createBillboardTemplate(driver.get());
    // A 16-bit index reaches 65536 vertices, and 65536 / 4 vertices per quad is 16384 copies,
    // however many are asked for.
    EXPECT_EQ(16384u, indexableCopies(*quad, 20000));
    intrusive_ptr<video::IBuffer> ib = fillCopyIndices(driver.get(), nullptr, *quad, 20000);
    ASSERT_TRUE(ib);
    // Each quad takes six indices of two bytes, hence 12 bytes per copy.
    EXPECT_EQ(16384u * 12u, ib->getSize());
    const u16* i = static_cast<const u16*>(ib->getData());
    // The last index of the last copy is 16383 * 4 + 3 = 65535, the highest 16-bit value. One more
    // copy would wrap round to vertex 0.
    EXPECT_EQ(65535, i[16383 * 6 + 5]);
    EXPECT_EQ(4, i[6]);
}

// Emitter domains and the forces: drawing and testing points, and the gravity, wind and
// deflector computations with the friction table.
namespace {

void expectNearForce(const vector3df& want, const vector3df& got, f32 eps, const char* what)
{
    EXPECT_NEAR(want.X, got.X, eps) << what;
    EXPECT_NEAR(want.Y, got.Y, eps) << what;
    EXPECT_NEAR(want.Z, got.Z, eps) << what;
}

// Only the translation changes; the rotation part stays the identity, so the third row, along
// which gravity and wind act, remains +z.
core::CMatrix4<f32> translation(f32 x, f32 y, f32 z)
{
    core::CMatrix4<f32> m;
    m.setTranslation(vector3df(x, y, z));
    return m;
}

} // namespace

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
    // size means volume, area or length according to the kind. The box gives 1 * 2 * 3 = 6, the
    // ball 4/3 pi 2^3, and the sphere with equal radii its surface 4 pi 2^2. The line from the
    // origin to (3, 4, 0) has length 5, and point and blob count as 1.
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
        // copy returns a new object that the caller must delete, and the copy has to keep its
        // concrete kind behind the base pointer.
        std::unique_ptr<PDomain> copy(c.d->copy());
        EXPECT_EQ(c.type, copy->getType()) << c.name;
    }
}

TEST(PDomain, WithinTable)
{
    const PDBox box(vector3df(1, 1, 1), vector3df(-1, 0, 2)); // corners sorted per coordinate
    // The radii are given smaller first here and larger first elsewhere, so the sphere has to
    // accept them in either order.
    const PDSphere shell(vector3df(0, 0, 0), 1, 2);
    const PDCylinder cyl(vector3df(0, 0, 0), vector3df(0, 2, 0), 1, 0);
    // The apex is at the origin and the radius grows to 1 at y = 2. Halfway up it is 0.5, which is
    // why 0.6 is outside and 0.4 inside.
    const PDCone cone(vector3df(0, 0, 0), vector3df(0, 2, 0), 1, 0);
    const PDLine line(vector3df(0, 0, 0), vector3df(1, 0, 0));
    const PDLine empty(vector3df(1, 1, 1), vector3df(1, 1, 1));
    const PDPoint point(vector3df(1, 2, 3));
    const PDCylinder flat(vector3df(0, 0, 0), vector3df(0, 0, 0), 1, 0);
    // The cases refer to the domains above instead of copying them, so those objects must outlive
    // the table.
    struct SCase
    {
        const char* name;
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
    // The thin shell is left out because rounding can put a generated point a hair off radius 1,
    // where within would reject it. Its distance is checked with a tolerance further down.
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
    // Both generators start in the same state, so any difference afterwards comes from the number
    // of draws alone.
    PSRandom a, b;
    PDSphere(vector3df(), 1, 1).generate(a);
    PDSphere(vector3df(), 1, 0).generate(b);
    // The solid ball took one more draw than the shell did: stepping a once matches b.
    a.Randf();
    EXPECT_EQ(a.getState(), b.getState());
}

TEST(PDomain, TransformingBoxAndUprightCylinderIsIdempotentPointsAddUp)
{
    const core::CMatrix4<f32> m = translation(1, 2, 3);
    PDBox box(2, 2, 2);
    box.transform(m);
    const PDBox once = box;
    // Box and cylinder compute their placed shape from the original one, so a second call gives
    // the same corners. The point moves its current position each time: (1, 2, 3) twice is (2, 4,
    // 6).
    box.transform(m);
    EXPECT_EQ(once.P0, box.P0);
    // A box of edge 2 is centred on the origin, so its lower corner (-1, -1, -1) moves to (0, 1,
    // 2).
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
    const PDBlob blob(vector3df(0, 0, 0), 0);
    // A spread of 0 would divide by zero in a plain Gaussian formula; the generated value must be
    // finite all the same.
    EXPECT_TRUE(std::isfinite(blob.generate(r).X));
    // At the centre of a wide blob the density is about 0.4: with a 15-bit draw roughly 40 %
    // of the tests pass (a 31-bit draw scaled by 1/32767 would make almost all fail).
    platform::SRand(7);
    const PDBlob wide(vector3df(0, 0, 0), 1);
    int hits = 0;
    for (int i = 0; i < 1000; ++i)
        hits += wide.within(vector3df(0, 0, 0)) ? 1 : 0;
    // The peak density 1 / sqrt(2 pi) is about 0.399, so about 399 hits in 1000 are expected. The
    // bounds lie some six standard deviations away on either side.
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
    // A strength of 0.01 becomes 10, and over 0.1 s the velocity changes by 1. Decay multiplies
    // this by exp(-decay * distance): the point source 2 away with decay 0.5 gives exp(-1), and
    // the plane at z = 1 seen from z = 3 with decay 1 gives exp(-2).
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
        block->Transform = &m;
        block->strength = 0.01f;
        block->decay = c.decay;
        block->type = c.type;
        SParticle p;
        p.Position = c.position;
        // A force works on a half-open pointer range, so a single particle is passed as &p to &p +
        // 1.
        PGravity(block).apply(&p, &p + 1, 0.1f);
        expectNearForce(c.dv, p.Velocity, 1e-5f, c.name);
        // Gravity changes the velocity alone; moving the particle is left to the motion step.
        EXPECT_EQ(c.position, p.Position) << c.name;
    }
}

TEST(PForces, WindMovesPositionsAndTurbulenceOnlyAdds)
{
    auto block = std::make_shared<SWindBlock>();
    const core::CMatrix4<f32> m;
    block->Transform = &m;
    block->strength = 0.01f; // k = 10
    SParticle p;
    PWind(block).apply(&p, &p + 1, 0.5f);
    // The displacement is 10 * 0.5 * 0.5 = 2.5 along +z. Wind shifts the position directly, so the
    // velocity stays zero.
    expectNearForce(vector3df(0, 0, 10 * 0.25f), p.Position, 1e-5f, "d (g dt) dt");
    EXPECT_EQ(vector3df(0, 0, 0), p.Velocity);
    // With the steady part switched off, all displacement comes from turbulence. Its draws are not
    // centred on zero, so coordinates only grow, by up to 2 here.
    block->strength = 0;
    block->turbulence = 2;
    block->frequency = 1;
    platform::SRand(3);
    for (int i = 0; i < 20; ++i) {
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
    // The ratio a / b picks the branch: 1 and 0.05 to 0.07 lie above or below the bounce
    // threshold, and 0.01 is sliding, where 0.5 to the power 0.5 is about 0.707. In the last row a
    // time of 1 makes both ends of the blend 0.5, so lambda drops out.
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
        // A bounce of 1 keeps the full speed along the normal, so in the table only friction takes
        // speed away.
        block->bounce = 1;
        block->friction = c.friction;
        block->width = 10;
        block->length = 10;
        PDeflector d(block);
        SParticle p;
        p.Position = c.position;
        p.Velocity = c.velocity;
        PSRandom r;
        d.apply(&p, &p + 1, 1.0f, r);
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
    // Allocated by hand so that it can be destroyed in the middle of the test, as the transform of
    // a removed node would be.
    core::CMatrix4<f32>* nodeTransform = new core::CMatrix4<f32>();
    deflector->Transform = nodeTransform;
    gravity->Transform = nodeTransform;
    // The force with the higher priority number is added first, so the order checked below cannot
    // come from insertion.
    s->addPForce(new PForceProxy<SParticle, PDeflector>(deflector, 1));
    EXPECT_EQ(2, s->addPForce(new PForceProxy<SParticle, PGravity>(gravity, 0)));
    s->initPForcesModel();
    PForcesModel<SParticle>* forces = dynamic_cast<PForcesModel<SParticle>*>(s.get());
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

// The classic and VNPS model sets: births with carried fractions, capacities, size curves,
// atlas frames, flips, spin alignment, and the guards against bad capacities and counts.
namespace {

// Ownership passes from the manager's raw pointer to the unique_ptr, and each call yields a fresh
// system whose generator starts from its initial state.
std::unique_ptr<IParticleSystem<SParticle>> classic()
{
    return std::unique_ptr<IParticleSystem<SParticle>>(PSManager::getInstance().createClassicSystem(true));
}
std::unique_ptr<IParticleSystem<VNPSParticle>> vnps()
{
    return std::unique_ptr<IParticleSystem<VNPSParticle>>(PSManager::getInstance().createVNPSSystem(true));
}

} // namespace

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
        // The argument is the clock time, so it has to grow; passing 0.03 each time would give
        // steps of zero after the first.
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
    // The expected size is the smallest of births, capacity and ceiling. The huge rates matter
    // because a float beyond the range of u32 has no defined conversion, so they must be bounded
    // while still floating-point.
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
    // With a life of 1.5, fading starts once less than 1.0 of it is left. Age 0.6 therefore yields
    // 1.5 - 0.6 = 0.9, and age 0.5, exactly at the border, still yields its growth value of 0.5.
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
    // Matches the third state in the random sequence test below, which pins the draw count at
    // three.
    EXPECT_EQ(1523151587, a->getPRand().getState());
    auto b = classic();
    b->setParameter("Direction", vector3df(0, 2, 0));
    b->setParameter("Speed", 3.0f);
    b->Particles.resize(1);
    b->initPMotion(b->begin(), b->end());
    EXPECT_EQ(PSRandom::InitialState, b->getPRand().getState());
    // Only the heading of Direction counts; its length of 2 does not multiply the speed.
    EXPECT_EQ(vector3df(0, 3, 0), b->Particles[0].Velocity);
    // SpinTime 0 leaves the angle as it started.
    b->setParameter("SpinPhase", 0.5f);
    b->setParameter("SpinAxisType", s32(1));
    b->initPSpin(b->begin(), b->end());
    // update has not run, so the time step is set by hand. With a step of 1, any turning would
    // show in the angle.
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
    // The frame is the particle index modulo 4 * 2 = 8, counted along a row first. Frame 7 is
    // column 3 of row 1, whose left edge is 3 * 0.25 = 0.75 and top edge 0.5.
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
    // The pick is random, so both rows are accepted: with two rows the top edge can only be 0 or
    // 0.5.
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
    // Setting both times alike makes the step zero, so the draw seen below cannot be linked to a
    // birth.
    s->CurrentTime = 0;
    s->PreviousTime = 0;
    s->generateParticles(); // no birth, still one draw
    PSRandom r;
    r.setState(afterInit);
    r.Randf();
    EXPECT_EQ(r.getState(), s->getPRand().getState());
    s->update(1.0f);
    // Without at least one living particle the size check in the loop would pass without testing
    // anything.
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
    // Bounds are used because the variation is random. For the third row the ceiling is both
    // bounds, since 100000 exceeds what 16-bit indices can address.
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
        const u32 varied = *s->getParameter<u32>("MaxParticles");
        EXPECT_GE(varied, c.low) << c.maxParticles;
        EXPECT_LE(varied, c.high) << c.maxParticles;
    }
    // Life is not set and defaults to 0, while the rate would bear five particles. Newborns are
    // aged in the same update, so they are gone before it returns.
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
    const f32 phase = 30 * 3.1415927f / 180;
    EXPECT_FLOAT_EQ(phase, s->Particles[0].StartAngle); // screen angle 0 straight up
    // Moving right on screen adds a quarter turn to the phase: 0.524 + 1.571 is about 2.094.
    EXPECT_FLOAT_EQ(phase + 3.1415927f / 2, s->Particles[1].StartAngle);
    s->TimeStep = 0.1f;
    s->applyPSpin(s->begin(), s->end());
    EXPECT_FLOAT_EQ(s->Particles[0].StartAngle, s->Particles[0].SpinAngle);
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
    s->Particles = {p, none};
    s->applyPSpin(s->begin(), s->end());
    // Size over BaseSize is 0.5 here. For the second particle that ratio would be 0 / 0, and the
    // NaN would spread into every baked corner.
    EXPECT_EQ(vector3df(0.5f, 1, 0), s->Particles[0].Pivot);
    EXPECT_EQ(vector3df(0, 0, 0), s->Particles[1].Pivot);
}

TEST(EmitterModel, SphereEmissionStaysWithinTheRadiusAroundTheNode)
{
    auto s = classic();
    core::CMatrix4<f32> world;
    world.setTranslation(vector3df(10, 0, 0));
    s->setWorldMatrixPtr(&world);
    s->setParameter("EmitterType", s32(1));
    s->setParameter("RadiusLength", 3.0f);
    s->setParameter("BirthRate", 100.0f);
    s->setParameter("MaxParticles", u32(200));
    s->setParameter("Life", 10.0f);
    s->init();
    s->update(1.0f);
    // 100 births in one second stay under the capacity of 200, and a life of 10 keeps them all, so
    // the count is exact.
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

// The particle framework: the random source, the parameter registry, the order in which a
// system runs its models, and the removal of dead particles.
TEST(PSRandom, ParkMillerSequenceFromItsInitialState)
{
    PSRandom r;
    // 48271 * s mod (2^31 - 1), worked out by hand from 123456789.
    EXPECT_FLOAT_EQ(0.05380315f, r.Randf());
    EXPECT_EQ(115541394, r.getState());
    EXPECT_FLOAT_EQ(0.13206085f, r.Randf());
    EXPECT_FLOAT_EQ(0.70927273f, r.Randf());
    EXPECT_EQ(1523151587, r.getState());
}

TEST(PSParameters, HashCombinesTheCharacters)
{
    EXPECT_EQ(0u, hashString(""));
    // A pinned value, so a change in how characters are combined shows up even if different names
    // still hash differently.
    EXPECT_EQ(0x7d66d025u, hashString("BirthRate"));
    EXPECT_NE(hashString("Width"), hashString("Height"));
}

TEST(PSParameters, RegistryKeepsTypesAndFirstAddress)
{
    PParameterRegistry reg;
    f32 a = 1, b = 2;
    s32 i = 0x11223344;
    reg.registerPParameter(a, "A");
    reg.registerPParameter(b, "A"); // the first address stays
    reg.registerPParameter(i, "I");
    // The registry keeps addresses, not copies, so setting by name writes straight into the
    // variable.
    EXPECT_TRUE(reg.setParameter("A", 5.0f));
    EXPECT_EQ(5.0f, a);
    EXPECT_EQ(2.0f, b);
    // A value of another type, or an unknown name, changes nothing.
    EXPECT_FALSE(reg.setParameter("A", s32(7)));
    EXPECT_FALSE(reg.setParameter("I", 7.0f));
    EXPECT_FALSE(reg.setParameter("Nope", 7.0f));
    EXPECT_EQ(5.0f, a);
    EXPECT_EQ(0x11223344, i);
    // A byte goes into the low byte only.
    EXPECT_TRUE(reg.setParameterLowByte("I", 0xAB));
    // Only 0x44 is replaced and the upper three bytes stay. A float parameter refuses such a
    // write.
    EXPECT_EQ(0x112233AB, i);
    EXPECT_FALSE(reg.setParameterLowByte("A", 1));
    // The lookup that adds an empty entry leaves one, typed None.
    const u32 before = reg.size();
    EXPECT_EQ(nullptr, reg.lookupOrAdd("Missing").Address);
    // lookupOrAdd changes the registry even on a miss, unlike find, so the size grows by one.
    EXPECT_EQ(before + 1, reg.size());
    EXPECT_EQ(EPType::None, reg.find("Missing").Type);
}

// A system whose models only log their calls.
class CSpySystem : public IParticleSystem<SParticle>
{
public:
    // Shared by all overrides in order of call, which makes the whole sequence comparable with one
    // list.
    std::vector<std::string> Log;
    // How many particles the next update bears; tests change it between updates.
    u32 Births = 0;

    void note(const char* what, iterator first, iterator last)
    {
        // Records the length of the range with the name, as in "initPLife:1", so that steps for
        // newborns can be told from steps for all.
        Log.push_back(std::string(what) + ":" + std::to_string(last - first));
    }
    PRenderData* getRenderData(int) override { return nullptr; }
    intrusive_ptr<video::CVertexStreams> getRenderVertexStreams() override { return {}; }
    u32 getRenderBufferSizeNeeded() const override { return 0; }
    void setRenderBuffer(void*, u32) override {}
    bool hasColorAnimationTrack() const override { return false; }
    // Clearing the particles here is what empties the system when it restarts.
    void initGenerationModel() override { Log.push_back("initGeneration"); Particles.clear(); }
    iterator generateParticles() override
    {
        // Kept as an index because resize can move the array and invalidate iterators. The
        // iterator returned marks the first newborn, so the init steps run from there to the end.
        const std::size_t n = Particles.size();
        Particles.resize(n + Births);
        for (std::size_t i = n; i < Particles.size(); ++i)
            Particles[i].Life = 10;
        return begin() + std::ptrdiff_t(n);
    }
    void initPSizeModel() override { Log.push_back("initSize"); }
    void initPSize(iterator f, iterator l) override { note("initPSize", f, l); }
    void applyPSize(iterator f, iterator l) override { note("applyPSize", f, l); }
    void initPColorModel() override { Log.push_back("initColor"); }
    void initPColor(iterator f, iterator l) override { note("initPColor", f, l); }
    void applyPColor(iterator f, iterator l) override { note("applyPColor", f, l); }
    void initPEmitterModel() override { Log.push_back("initEmitter"); }
    void initPPosition(iterator f, iterator l) override { note("initPPosition", f, l); }
    void initPMotionModel() override { Log.push_back("initMotion"); }
    void initPMotion(iterator f, iterator l) override { note("initPMotion", f, l); }
    void applyPMotion(iterator f, iterator l) override { note("applyPMotion", f, l); }
    int addPForce(PForce<SParticle>*) override { return 0; }
    void removePForce(PForce<SParticle>*) override {}
    void removePForce(int) override {}
    void removePForcesOf(const void*) override {}
    void initPForcesModel() override { Log.push_back("initForces"); }
    void initPForces(iterator f, iterator l) override { note("initPForces", f, l); }
    void applyPForces(iterator f, iterator l) override { note("applyPForces", f, l); }
    void initPSpinModel() override { Log.push_back("initSpin"); }
    void initPSpin(iterator f, iterator l) override { note("initPSpin", f, l); }
    void applyPSpin(iterator f, iterator l) override { note("applyPSpin", f, l); }
    void initPLifeModel() override { Log.push_back("initLife"); }
    void initPLife(iterator f, iterator l) override { note("initPLife", f, l); }
    // Ageing is real here, unlike the other steps, because the system decides who is dead by
    // comparing Age with Life.
    void applyPLife(iterator f, iterator l) override
    {
        note("applyPLife", f, l);
        for (iterator p = f; p != l; ++p)
            p->Age += TimeStep;
    }
    void initPRenderDataModel() override { Log.push_back("initRenderData"); }
    void initPRenderData(iterator f, iterator l) override { note("initPRenderData", f, l); }
    void applyPRenderData(iterator f, iterator l) override { note("applyPRenderData", f, l); }
};

TEST(PSSystem, InitAndUpdateRunTheModelsInContractOrder)
{
    CSpySystem s;
    s.init();
    EXPECT_EQ((std::vector<std::string>{"initGeneration", "initSize", "initColor", "initEmitter",
                                        "initMotion", "initForces", "initSpin", "initLife",
                                        "initRenderData"}),
              s.Log);
    s.Births = 2;
    s.update(0.5f);
    // Drops the calls of the first update, which left two particles, so the list below belongs to
    // the second alone.
    s.Log.clear();
    s.Births = 1;
    s.update(1.0f);
    // The init steps see the one newborn, and the apply steps see 2 + 1 = 3. Newborns are thus
    // aged, forced and moved in the update that bears them, and the forces come before the motion
    // that uses them.
    EXPECT_EQ((std::vector<std::string>{"initPLife:1", "initPColor:1", "initPSize:1",
                                        "initPPosition:1", "initPForces:1", "initPMotion:1",
                                        "initPSpin:1", "initPRenderData:1", "applyPLife:3",
                                        "applyPColor:3", "applyPSize:3", "applyPForces:3",
                                        "applyPMotion:3", "applyPSpin:3", "applyPRenderData:3"}),
              s.Log);
    EXPECT_FLOAT_EQ(0.5f, s.getTimeStep());
    // The same time again: a step of 0.
    s.update(1.0f);
    EXPECT_EQ(0.0f, s.getTimeStep());
}

TEST(PSSystem, ClockGoingBackRestartsTheSystemAndTheRandomSequence)
{
    CSpySystem s;
    s.init();
    s.Births = 3;
    s.update(2.0f);
    // The spy draws no numbers itself, so one draw is taken here; otherwise the final check would
    // hold even without a reset.
    s.getPRand().Randf();
    s.Births = 0;
    s.Log.clear();
    s.update(1.0f);
    EXPECT_EQ("initGeneration", s.Log.front());
    EXPECT_EQ(0u, s.size());
    // After the restart the step is measured from time 0 and is 1.0, not the backward difference
    // of -1.0.
    EXPECT_FLOAT_EQ(1.0f, s.getTimeStep());
    EXPECT_EQ(PSRandom::InitialState, s.getPRand().getState());
}

TEST(PSSystem, DeadParticlesAreSwappedOutFromTheBack)
{
    struct SCase
    {
        const char* name;
        std::vector<f32> ages;   // life is 1 for all
        std::vector<f32> kept;   // ages left, in array order
    };
    // Dying means an age at or past life, or below zero. In the mixed case 0.3 fills slot 0, the
    // dead 5.0 now at the back is dropped, 0.1 stays, and 0.2 fills slot 2, giving 0.3, 0.1, 0.2.
    // This costs no shifting but gives up the order.
    const SCase cases[] = {
        {"none dies: order kept", {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}},
        {"front dies: last fills", {1.0f, 0.2f, 0.3f}, {0.3f, 0.2f}},
        {"dead tail", {0.1f, 2.0f, 1.0f}, {0.1f}},
        {"negative age dies", {-0.1f, 0.5f}, {0.5f}},
        {"all dead", {1.0f, 3.0f}, {}},
        {"mixed", {5.0f, 0.1f, 5.0f, 0.2f, 5.0f, 0.3f}, {0.3f, 0.1f, 0.2f}},
    };
    for (const SCase& c : cases) {
        CSpySystem s;
        for (f32 age : c.ages) {
            SParticle p;
            p.Age = age;
            p.Life = 1.0f;
            s.Particles.push_back(p);
        }
        // removeDead returns how many particles are left, not how many were removed.
        EXPECT_EQ(c.kept.size(), s.removeDead()) << c.name;
        std::vector<f32> ages;
        for (const SParticle& p : s.Particles)
            ages.push_back(p.Age);
        EXPECT_EQ(c.kept, ages) << c.name;
    }
}

TEST(PSSystem, LockAxisStoresHalfTheUnitDirection)
{
    std::unique_ptr<IParticleSystem<SParticle>> s(PSManager::getInstance().createClassicSystem(true));
    // A zero direction still locks the axis but has no unit vector; the stored axis is expected to
    // be zero and not NaN.
    s->lockAxis(0, core::vector3df(0, 0, 0));
    EXPECT_TRUE(s->AxisLock[0]);
    EXPECT_EQ(core::vector3df(0, 0, 0), s->Axis[0]);
    s->lockAxis(1, core::vector3df(0, 4, 0));
    // The length 4 is normalised away and the result halved, so adding and subtracting the two
    // axes gives corners of a quad with edge 1.
    EXPECT_EQ(core::vector3df(0, 0.5f, 0), s->Axis[1]);
    s->lockAxis(2, core::vector3df(1, 0, 0)); // ignored
}

TEST(PSSystem, TwoSystemsAlikeMakeTheSameParticles)
{
    PSManager& m = PSManager::getInstance();
    std::unique_ptr<IParticleSystem<SParticle>> a(m.createClassicSystem(true));
    std::unique_ptr<IParticleSystem<SParticle>> b(m.createClassicSystem(true));
    // The first system runs to its end before the second starts, so a generator shared between
    // them would give the second different numbers.
    for (IParticleSystem<SParticle>* s : {a.get(), b.get()}) {
        s->setParameter("BirthRate", 20.0f);
        s->setParameter("MaxParticles", u32(50));
        s->setParameter("Life", 2.0f);
        s->setParameter("Speed", 3.0f);
        s->init();
        // Ten steps reach 1.0 s and bear about 20 particles, below the capacity of 50 and younger
        // than their life of 2, so none is lost.
        for (int i = 1; i <= 10; ++i)
            s->update(0.1f * f32(i));
    }
    ASSERT_EQ(a->size(), b->size());
    ASSERT_GT(a->size(), 10u);
    for (u32 i = 0; i < a->size(); ++i)
        EXPECT_EQ(a->Particles[i].Position, b->Particles[i].Position);
}

// Starts the engine's init steps (shared-string heap, process buffers, name tables) once for the
// particle tests, as a device would; their materials and process buffers need them.
namespace {

// googletest calls SetUp once before the first test and TearDown once after the last, so engine
// objects must not be built earlier, for instance in static initialisers.
class CParticleEngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { vantry::init(); }
    void TearDown() override { vantry::exit(); }
};

// The variable exists so that registration happens during static initialisation, before the tests
// run. googletest takes ownership of the object, so it must not be deleted here.
const ::testing::Environment* const ParticleEnvironment =
    ::testing::AddGlobalTestEnvironment(new CParticleEngineEnvironment);

} // namespace
