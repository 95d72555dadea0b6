// How a particle system's quads are turned before they are written: a spin affector's angle
// takes the place of either kind of directional rotation, and the directional rotation turns a
// quad by the shortest arc that carries the particle's movement onto the emitter's direction.
// Both are read from the vertices the node's render writes.
#include "engine/core/dimension2d.h"
#include "engine/core/vector3d.h"
#include "engine/scene/CSceneManager.h"
#include "game/app/CMemoryStream.h"
#include "game/render/CFpsParticleSystemSceneNode.h"
#include "game/render/FpsParticle.h"
#include "game/render/FpsParticleAffectors.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/game/render/RenderTestSupport.h"
#include "tools/effectsfile/lib/EffectsFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vantry;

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
        particle.previousPosition = p - m;
        particle.color = video::SColor(255, 255, 255, 255);
        return particle;
    }
    // The four corners of quad q as the render wrote them.
    std::vector<core::vector3df> corners(std::size_t q) const
    {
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
    return {p - H + V, p - H - V, p + H - V, p + H + V};
}

void ExpectCorners(const std::vector<core::vector3df>& expected, const std::vector<core::vector3df>& got,
                   const std::string& what)
{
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
        if (c.spinAffector)
            s.affectors = {effectsfile::SAffector::Spin(0, 0, 0, 100)};
        SBillboardRig rig(s);
        ASSERT_TRUE(rig.Read) << c.what;
        ASSERT_TRUE(rig.Node->getDirectionalRotation()) << c.what;
        ASSERT_EQ(c.projectDirection, rig.Node->getProjectDirection()) << c.what;
        SFpsParticle& particle = rig.add(p, core::vector3df(1, 0, 0));
        particle.spinAngle = c.spinAngle;
        particle.rotation = c.rotation;
        rig.Node->render(reinterpret_cast<void*>(1));
        ASSERT_EQ(1u, rig.Scene.Driver->Draws.size()) << c.what;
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
    const core::vector3df p(1, 2, 3), x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    struct SCase
    {
        const char* what;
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
