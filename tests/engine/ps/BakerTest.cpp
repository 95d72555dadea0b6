// The render-data model: bounding box, sort by distance, and the baked vertices of billboards
// (corners, spin, pivot) and of mesh particles (orientation along the motion).
#include "engine/ps/PSManager.h"
#include "engine/ps/ParticleMeshes.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/EVertexAttributeValueType.h"
#include "tests/support/RecordingDriver.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

using namespace vantry;
using namespace vantry::ps;
using core::vector3df;

namespace {

// Single precision on purpose, like the spin angles it is halved for below.
const f32 Pi = 3.1415927f;

// Holds one test's bake set-up for the particle record type T and keeps it alive while the results
// are read. Members are destroyed in reverse order of declaration, so Driver, declared first, goes
// last: the material, template, index buffer and lent streams are let go while it still exists.
template <class T>
struct SBakeRig
{
    // maxParticles is used twice and has to agree: it sizes the index buffer and is the system's
    // own limit. The parameters are set before init(), and tests that change one afterwards call
    // init() again.
    explicit SBakeRig(bool billboard, u32 maxParticles = 16)
        : Driver(new test::CRecordingDriver())
    {
        Material = video::CMaterial::allocate(
            Driver->getMaterialRendererManager()->createPinkWireFrameMaterialRenderer("ps bake"),
            "bake", 0);
        Templ = billboard ? createBillboardTemplate(Driver.get())
                          : createParticleMeshBuffer(Driver.get(), MeshParticleAttributeMask, 3, 3);
        // The template's indices are repeated once per particle, so this buffer decides how many
        // copies can be drawn.
        Indices = fillCopyIndices(Driver.get(), nullptr, *Templ, maxParticles);
        System.reset(make(billboard));
        System->setParameter("RenderMesh", Templ);
        System->setParameter("RenderMaterial", Material);
        System->setParameter("OutIndexBuffer", Indices);
        System->setParameter("MaxParticles", maxParticles);
        System->init();
    }
    ~SBakeRig() { release(); }
    IParticleSystem<T>* make(bool billboard);

    // Bakes the particles as they stand; the baked positions.
    std::vector<vector3df> bake(const core::CMatrix4<f32>& view = core::CMatrix4<f32>())
    {
        // A buffer still lent from an earlier bake goes back first, so one rig can bake more than
        // once.
        release();
        // The view goes in before the render data is applied, because sort distances and facing
        // corners depend on it.
        System->setParameter("ViewMatrix", view);
        System->applyPRenderData(System->begin(), System->end());
        Streams = System->getRenderVertexStreams();
        // The request counts every particle in the system, even those the index buffer has no room
        // for: five quads ask for 20 vertices although indices exist for three.
        Vertices = System->size() * Templ->VertexStreams->getVertexCount();
        Driver->getProcessBuffer(video::EPBT_POOLED, 0, Vertices, Mask(), Streams, nullptr, true);
        // Render data is fetched once the streams have memory to bake into, and the positions are
        // read back after it.
        Data = System->getRenderData(0);
        std::vector<vector3df> out;
        const video::SVertexStream* s = Streams->getStream(video::EVA_POSITION);
        if (!s->Buffer) // nothing to bake: no process buffer was lent
            return out;
        const u8* base = static_cast<const u8*>(s->Buffer->getData());
        for (u32 i = 0; i < Streams->getVertexCount(); ++i) {
            f32 xyz[3];
            // Vertex i's position starts i strides past the stream's offset. Copying the 12 bytes
            // of three floats makes no demand on their alignment.
            std::memcpy(xyz, base + s->Offset + i * s->Stride, 12);
            out.push_back(vector3df(xyz[0], xyz[1], xyz[2]));
        }
        return out;
    }
    u32 Mask() const { return Templ->VertexStreams->getActiveAttributeMask(); }
    // Does nothing while no streams are held, which covers the first bake and the destructor of a
    // rig that was not baked. Clearing Streams afterwards keeps the same buffer from being
    // returned twice.
    void release()
    {
        if (Streams)
            Driver->releaseProcessBuffer(video::EPBT_POOLED, Streams, 0, Mask(), nullptr);
        Streams.reset();
    }
    void add(const T& p) { System->Particles.push_back(p); }

    std::unique_ptr<test::CRecordingDriver> Driver;
    intrusive_ptr<video::CMaterial> Material;
    intrusive_ptr<scene::CMeshBuffer> Templ;
    intrusive_ptr<video::IBuffer> Indices;
    std::unique_ptr<IParticleSystem<T>> System;
    intrusive_ptr<video::CVertexStreams> Streams;
    // Not owned by the rig, and null until bake() has run.
    PRenderData* Data = nullptr;
    u32 Vertices = 0;
};

// The rig's constructor calls make(), and C++ wants an explicit specialisation declared before the
// use that would instantiate it, so both stand ahead of the tests. The general make() has no body:
// a rig for a third record type would not link without its own specialisation.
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

// Compares with a tolerance because turned corners are not exact: the cosine of Pi / 2 in single
// precision is about -4e-8, not 0.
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
    // The pointer is taken once and read again after the bake, so the test relies on the system
    // updating this same box in place.
    const core::aabbox3df* box = rig.System->getParameter<core::aabbox3df>("BBox");
    ASSERT_NE(nullptr, box);
    EXPECT_GT(box->MinEdge.X, box->MaxEdge.X); // empty: minimum above maximum
    // Size 2 reaches 1 to each side: near spans x from 0 to 2 and far from 1 to 3, together 0 to
    // 3. The nearer one is added first, so the sort has to swap them.
    SParticle near, far;
    near.Position = vector3df(1, 0, 0);
    near.Size = 2;
    far.Position = vector3df(2, 0, 0);
    far.Size = 2;
    rig.add(near);
    rig.add(far);
    rig.bake();
    EXPECT_EQ(vector3df(2, 0, 0), rig.System->Particles[0].Position);
    // The view is at the origin and the value is the squared distance: 2 x 2 = 4.
    EXPECT_FLOAT_EQ(4.0f, rig.System->Particles[0].ViewDistance);
    EXPECT_EQ(vector3df(0, -1, -1), box->MinEdge);
    EXPECT_EQ(vector3df(3, 1, 1), box->MaxEdge);
    // Two quads, at 6 indices and 4 vertices apiece.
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
        // 37 and 101 share no factor, so the distances come out scattered: 37, 74, then 47 for i =
        // 4. They repeat after 101 steps, which also gives ties: particles 2 and 103 both lie at
        // 74.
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
            // i equals nans only while all earlier records were NaN too, so a NaN placed after a
            // number fails here.
            EXPECT_EQ(i, nans) << "NaN distances come first, at " << i;
            ++nans;
            continue;
        }
        EXPECT_LE(d, last) << "at " << i;
        last = d;
    }
    // i % 3 == 0 holds for 0, 3, up to 198, which is 67 of the 200.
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
    // 16384 quads have 65536 vertices, as many as 16-bit indices can address. The last row would
    // wrap in 32 bits: 0x40000001 x 4 vertices leaves 4.
    const SCase cases[] = {
        {16, 16}, {0, MaxParticleCapacity}, {16384, 16384}, {20000, 16384}, {0x40000001u, 16384},
    };
    for (const SCase& c : cases) {
        SBakeRig<SParticle> rig(true, 16);
        rig.System->setParameter("MaxParticles", c.maxParticles);
        rig.System->init();
        const u32 perParticle = rig.System->getRenderData(0)->BytesPerParticle;
        ASSERT_NE(0u, perParticle);
        // Multiplied in 64 bits so that the expected side cannot wrap itself. The check above
        // keeps a size of 0 from matching a product of 0.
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
    auto* model = dynamic_cast<PBillboardRenderData<SParticle>*>(rig.System.get());
    ASSERT_TRUE(model);

    // Two colour parameters that differ in type and offset, the diffuse one second: a lookup that
    // went by the value type would stop at 0 instead of 1.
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
    rig.System->init();
    EXPECT_EQ(1, model->DiffuseColorId);

    const u32 size = rig.System->getRenderBufferSizeNeeded();
    ASSERT_NE(0u, size);
    // This block passes to the model and is not freed here. The buffer created below refers to the
    // same block, so it must be emptied when the model frees it.
    void* memory = PS_NEW(size);
    rig.System->setParameter("RenderBuffer", memory); // owned: "AllocateBuffer" stays true
    intrusive_ptr<video::IBuffer> buffer = rig.Driver->createBuffer(
        video::EBT_VERTEX, video::EBU_CLIENT_ONLY, size, memory, false);
    intrusive_ptr<video::CVertexStreams> streams = rig.System->getRenderVertexStreams();
    ASSERT_TRUE(streams);
    streams->setupStreams(buffer, rig.Mask());
    // The model goes first while buffer and streams are still held, which is the order the test is
    // about.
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
        // Corner 0 of a quad of size 1, relative to its centre. The check scales it by the
        // particle's size 2 and adds the position.
        vector3df c0;
    };
    // A quarter turn takes (x, y) to (-y, x), so (-0.5, 0.5) becomes (-0.5, -0.5). Turned the
    // other way it goes to (y, -x), which is (0.5, 0.5).
    const SCase cases[] = {
        {"no spin", 0, 0, vector3df(-0.5f, 0.5f, 0)},
        {"quarter turn", Pi / 2, 0, vector3df(-0.5f, -0.5f, 0)},
        {"quarter turn, axis x > 0 turns back", Pi / 2, 1, vector3df(0.5f, 0.5f, 0)},
    };
    for (const SCase& c : cases) {
        SBakeRig<SParticle> rig(true);
        // With both axes locked to x and y the quad no longer follows the view, which leaves size,
        // spin and position to decide the corners.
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
        expectNear(vector3df(10, 0, 0) + c.c0 * 2, v[0], c.name);
    }
}

TEST(ParticleBake, FacingQuadUsesTheViewAndTexCoordsOfTheFrame)
{
    SBakeRig<VNPSParticle> rig(true);
    VNPSParticle p;
    p.Size = 1;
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
    // One base address serves both streams: texture coordinates and colours lie interleaved in the
    // same buffer, told apart by their offsets.
    const u8* base = static_cast<const u8*>(t->Buffer->getData());
    f32 uv[2];
    std::memcpy(uv, base + t->Offset + 1 * t->Stride, 8);
    EXPECT_EQ(0.25f, uv[0]); // corner 1: (left, bottom)
    EXPECT_EQ(0.5f, uv[1]);
    // Byte 3 of corner 2's colour is its fourth component, 40.
    EXPECT_EQ(40, base[c->Offset + 2 * c->Stride + 3]);
}

TEST(ParticleBake, VNPSPivotIsDisplacedByTheTurnedAxis)
{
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
        // A quarter turn takes the pivot (1, 0, 0) to (0, 1, 0). With size 0 the four corners
        // coincide, so checking one is enough.
        expectNear(spin == 0 ? vector3df(1, 0, 0) : vector3df(0, 1, 0), v[0], "pivot");
    }
}

TEST(ParticleBake, MeshParticlesTurnAlongTheirMotion)
{
    struct SCase
    {
        const char* name;
        vector3df velocity;
        vector3df want; // where the template's (0, 0, 1) lands, before the position
    };
    // The speeds 3, 2 and 5 differ while the wanted vectors keep length 1: the direction turns the
    // mesh, and the speed must not stretch it.
    const SCase cases[] = {
        {"moving along +x", vector3df(3, 0, 0), vector3df(1, 0, 0)},
        {"moving along -z: unturned", vector3df(0, 0, -2), vector3df(0, 0, 1)},
        {"at rest: unturned", vector3df(0, 0, 0), vector3df(0, 0, 1)},
        {"moving along +y", vector3df(0, 5, 0), vector3df(0, 1, 0)},
    };
    for (const SCase& c : cases) {
        SBakeRig<SParticle> rig(false);
        // The template: one vertex at (0, 0, 1), two at the origin.
        const video::SVertexStream* s = rig.Templ->VertexStreams->getStream(video::EVA_POSITION);
        const f32 z[3] = {0, 0, 1};
        std::memcpy(static_cast<u8*>(s->Buffer->getData()) + s->Offset, z, 12);
        core::CMatrix4<f32> world;
        rig.System->setWorldMatrixPtr(&world);
        SParticle p;
        p.Velocity = c.velocity;
        p.Position = vector3df(5, 5, 5);
        rig.add(p);
        const std::vector<vector3df> v = rig.bake();
        ASSERT_EQ(3u, v.size()) << c.name;
        expectNear(vector3df(5, 5, 5) + c.want, v[0], c.name);
        // A vertex at the origin lands exactly on the position, which shows that the position is
        // added after the turn and is not turned itself.
        expectNear(vector3df(5, 5, 5), v[1], c.name);
    }
}

TEST(ParticleBake, NeverBakesPastTheIndexBufferOrItsBuffers)
{
    SBakeRig<SParticle> rig(true, 3); // indices for three quads
    // Five quads would need 30 indices and 20 vertices; the buffer made for three allows 18 and
    // 12.
    for (int i = 0; i < 5; ++i)
        rig.add(SParticle());
    rig.bake();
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
    EXPECT_EQ(16384u, indexableCopies(*quad, 20000));
    intrusive_ptr<video::IBuffer> ib = fillCopyIndices(driver.get(), nullptr, *quad, 20000);
    ASSERT_TRUE(ib);
    // 6 indices of 2 bytes for each copy.
    EXPECT_EQ(16384u * 12u, ib->getSize());
    const u16* i = static_cast<const u16*>(ib->getData());
    // The last index of the last copy is 16383 x 4 + 3 = 65535, the largest 16-bit value; one more
    // copy would wrap around to vertex 0.
    EXPECT_EQ(65535, i[16383 * 6 + 5]);
    // The second copy starts at index 6 and is shifted by the quad's 4 vertices.
    EXPECT_EQ(4, i[6]);
}
