// Skinning on the OpenGL ES driver: the written "Skinning" effect's techniques are served by the
// bone-texture, matrix and dual-quaternion techniques and by the processor as their shaders
// say, and the walking character's leg drawn with each of them at 999 ms gives the picture the
// processor gives: outside a one-pixel band around the silhouette no channel differs by more
// than 2 levels, and that band is under 1% of the pixels.
#include "engine/collada/CColladaHardwareSkinTechniques.h"
#include "engine/collada/CColladaSkinnedMesh.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/core/IDevice.h"
#include "engine/io/CFileSystem.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "tests/engine/collada/CharacterFixture.h"
#include "tests/engine/collada/LegFixture.h"
#include "tests/support/GLTestContext.h"
#include "tools/modelfile/lib/DefaultEffects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace vantry;
using namespace vantry::collada;
using namespace ov::test;
using testsupport::GLTestContext;

namespace {

// Renders the character's leg twice per case, once skinned by the processor and once by a GPU
// technique, and compares the pictures pixel by pixel. The fixture writes the effect and two
// models into a scratch directory, then opens the device and builds one skeleton that the draws
// share. The draw helper makes a new mesh for a chosen technique, poses the skeleton, renders one
// frame and returns its pixels with the skinning path the mesh took. Its animator stays between
// draws of the same database, so a reference and the picture checked against it come from one
// pose. SetUp must have changed directory before the test opens its models by relative name.
class SkinningGL : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        testsupport::GLTest::SetUp();
        char here[4096];
        ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
        start = here;
        ASSERT_EQ(0, std::system("rm -rf skingl && mkdir -p skingl"));
        std::string error;
        ASSERT_TRUE(mf::WriteBuiltInEffects("skingl", error)) << error;
        ASSERT_EQ(0, chdir("skingl"));
        ASSERT_TRUE(mf::WriteBytes("leg.bdae", mf::WriteModelFile(LegCharacter())));
        // Each vertex on its nearest joint alone: dual quaternions blend rigid bindings as
        // matrices do (mixed weights they blend otherwise, by design).
        mf::SModelDesc rigid = LegCharacter();
        // The list is taken as four weights to a vertex: entries 0, 4 and 8 become 1, while 1, 2,
        // 3 and 5 become 0. A vertex thus follows the joint of its first weight with full
        // strength.
        for (size_t v = 0; v < rigid.skins[0].weights.size(); ++v)
            rigid.skins[0].weights[v] = v % 4 == 0 ? 1.f : 0.f;
        ASSERT_TRUE(mf::WriteBytes("rigid.bdae", mf::WriteModelFile(rigid)));
        device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16, false,
                              false, false, nullptr);
        ASSERT_NE(nullptr, device);
        driver = device->getVideoDriver();
        CJoint* joints[3] = {};
        root = MakeSkeleton(joints);
    }
    void TearDown() override
    {
        factory.Leg.reset();
        // SetUp may have stopped early and the test may not have reached a draw, hence the null
        // checks. The animator leaves the root and unbinds before the root itself is dropped.
        if (animator) {
            root->removeAnimator(animator);
            animator->forceUnbindAll();
            animator->drop();
        }
        if (root) {
            root->removeAll();
            root->drop();
        }
        // The renderer was created with the device's driver, so its reference goes before the
        // device does.
        renderer.reset();
        if (device)
            device->drop();
        // Going back to the starting directory lets a later SetUp find and delete skingl by its
        // relative name instead of nesting a second one inside it.
        ASSERT_EQ(0, chdir(start.c_str()));
        io::CFileSystem::WorkingDirectory[0] = 0;
        testsupport::GLTest::TearDown();
    }

    // The leg skinned with technique t of the effect at 999 ms, drawn over black; the picture.
    std::vector<u8> draw(const CColladaDatabase& db, u8 t, int& used)
    {
        intrusive_ptr<IMesh> made = factory.createSkin(db, driver, db.getController("legSkin"), nullptr);
        intrusive_ptr<CSkinnedMesh> mesh(static_cast<CSkinnedMesh*>(made.get()));
        EXPECT_TRUE(mesh);
        // EXPECT_TRUE does not leave the function, and ASSERT macros cannot be used in one that
        // returns a value. The empty picture makes the caller's own assertions stop the test.
        if (!mesh)
            return {};
        intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(renderer, "leg", 0);
        // The technique is chosen before the mesh receives the material and is initialised, so
        // whatever the mesh derives from the material there belongs to t.
        material->setTechnique(t);
        mesh->setMaterial(0, material, nullptr);
        mesh->attach(static_cast<scene::ISceneNode*>(root));
        mesh->init(driver, true);
        // The animator's tracks come from one database, so a draw from another one discards it and
        // builds a new one below. Over the three cases this happens once, when the quaternion case
        // moves from db to rigid.
        if (animator && animatorDb != &db) {
            root->removeAnimator(animator);
            animator->forceUnbindAll();
            animator->drop();
            animator = nullptr;
        }
        if (!animator) {
            animatorDb = &db;
            animator = new CSceneNodeAnimator(db, db.getAnimationClipLibrary());
            // Tracks are added until getAnimation returns null, which ends the loop.
            for (int i = 0; const SAnimation* a = db.getAnimation(i); ++i)
                animator->addAnimationTrack(a);
            root->addAnimator(animator);
            animator->animateNode(root, 0);
            animator->animateNode(root, 999);
            // Absolute transforms are refreshed after the animator has run, so that they reflect
            // the pose at 999 ms and not the one at 0.
            root->updateAbsolutePosition(true);
        }
        mesh->onAnimate(999);

        EXPECT_TRUE(device->run());
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(video::SColor(0, 0, 0, 255));
        driver->clearBuffers(3);
        // Looking along +z at the leg: x around the hip's 0.3 and y around the knee.
        core::matrix4 projection;
        // Clip x is 4x - 1.2, so x = 0.3 lands in the centre and 0.05 to 0.55 fills the width.
        // Clip y is 0.8y - 0.8, which centres y = 1 and shows -0.25 to 2.25.
        projection[0] = 4.f;
        projection[12] = -1.2f;
        projection[5] = 0.8f;
        projection[13] = -0.8f;
        projection[10] = 0.3f;
        // Writing elements by index leaves the matrix's identity flag to the caller; a flag still
        // set could get the matrix treated as identity.
        projection.setIdentityFlag(false);
        driver->setTransform(video::ETS_VIEW, core::matrix4());
        driver->setTransform(video::ETS_PROJECTION, projection);
        mesh->setTransform(driver, core::matrix4());
        const u32 r = mesh->onPrepareBufferForRendering(EPBS_RENDER, driver, 0);
        // Fetched after the prepare call, so the draw uses the streams as that call left them.
        const intrusive_ptr<scene::CMeshBuffer> proxy = mesh->getMeshBuffer(0);
        driver->setMaterial(material, material->getTechnique(), nullptr);
        driver->draw(proxy->VertexStreams, proxy->Primitives, proxy->getBindingSlot(), proxy);
        // Bit 4 of the prepare result asks for a matching release, which waits until the draw has
        // used the buffer.
        if (r & 4)
            mesh->releaseProcessBuffer(driver, 0);
        EXPECT_TRUE(driver->endScene(true));
        used = -1;
        // Reports which path the mesh really took by matching its buffer's technique against those
        // the mesh lists; -1 remains if none matches.
        for (int k = 0; k < CSkinnedMesh::ET_COUNT; ++k)
            if (mesh->getSkinBuffer(0).Technique == mesh->getTechnique(CSkinnedMesh::E_TECHNIQUE(k)))
                used = k;
        return GLTestContext::ReadRGBA(0, 0, GLTestContext::Width, GLTestContext::Height);
    }

    std::string start;
    IDevice* device = nullptr;
    video::IVideoDriver* driver = nullptr;
    intrusive_ptr<video::CMaterialRenderer> renderer;
    CLegFactory factory;
    CJoint* root = nullptr;
    CSceneNodeAnimator* animator = nullptr;
    // Tells whose tracks the animator holds; compared by address.
    const CColladaDatabase* animatorDb = nullptr;
};

// A pixel counts as leg if red, green or blue is nonzero, which relies on the black clear colour.
// Alpha is ignored.
bool skinLit(const std::vector<u8>& image, int x, int y)
{
    const u8* p = &image[4 * (size_t(y) * GLTestContext::Width + x)];
    return p[0] | p[1] | p[2];
}

} // namespace

TEST_F(SkinningGL, EveryTechniqueDrawsTheLegAsTheProcessorDoes)
{
    CColladaDatabase effects("SkinningEffects.bdae");
    ASSERT_TRUE(effects.isValid());
    renderer = effects.getFactory()->createMaterialRenderer(
        effects, driver, effects.getEffect("Skinning"), "Skinning", nullptr, nullptr);
    ASSERT_TRUE(renderer);
    ASSERT_EQ(4, renderer->getTechniqueCount());
    CColladaDatabase db("leg.bdae", &factory);
    ASSERT_TRUE(db.isValid());

    CColladaDatabase rigid("rigid.bdae", &factory);
    ASSERT_TRUE(rigid.isValid());

    struct SCase
    {
        const char* technique;
        CSkinnedMesh::E_TECHNIQUE expected;
        const CColladaDatabase* file;
    };
    // The quaternion case uses the rigid file for its reference too, so both pictures share the
    // same weights.
    const SCase cases[] = {{"texture", CSkinnedMesh::ET_BONE_TEXTURE, &db},
                           {"matrices", CSkinnedMesh::ET_MATRIX_PALETTE, &db},
                           {"quaternions", CSkinnedMesh::ET_QUATERNION_PALETTE, &rigid}};
    const u8 software = renderer->getTechniqueID("software");
    for (const SCase& c : cases) {
        int used = -1;
        const std::vector<u8> reference = draw(*c.file, software, used);
        ASSERT_FALSE(reference.empty());
        // Without this check a reference drawn on the GPU could agree with the GPU picture and
        // prove nothing.
        EXPECT_EQ(CSkinnedMesh::ET_SOFTWARE, used);
        int covered = 0;
        for (int y = 0; y < GLTestContext::Height; ++y)
            for (int x = 0; x < GLTestContext::Width; ++x)
                covered += skinLit(reference, x, y);
        // The leg covers a good part of the picture (not a speck, not everything).
        EXPECT_GT(covered, 10000) << c.technique;
        EXPECT_LT(covered, GLTestContext::Width * GLTestContext::Height / 2) << c.technique;

        const u8 t = renderer->getTechniqueID(c.technique);
        ASSERT_NE(255, t) << c.technique;
        const std::vector<u8> image = draw(*c.file, t, used);
        // Equal sizes keep the comparison below, which indexes both pictures with the same offset,
        // within bounds.
        ASSERT_EQ(reference.size(), image.size()) << c.technique;
        EXPECT_EQ(c.expected, used) << c.technique;
        int band = 0, far = 0;
        // The outermost rows and columns are skipped because the edge test reads all four
        // neighbours.
        for (int y = 1; y + 1 < GLTestContext::Height; ++y) {
            for (int x = 1; x + 1 < GLTestContext::Width; ++x) {
                const size_t i = 4 * (size_t(y) * GLTestContext::Width + x);
                int worst = 0;
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(int(image[i + k]) - int(reference[i + k])));
                // A largest channel difference of 2 passes; 3 puts the pixel in one of the two
                // counts.
                if (worst <= 2)
                    continue;
                // Pixels next to the reference's silhouette form the band.
                const bool edge = skinLit(reference, x, y) != skinLit(reference, x - 1, y) ||
                                  skinLit(reference, x, y) != skinLit(reference, x + 1, y) ||
                                  skinLit(reference, x, y) != skinLit(reference, x, y - 1) ||
                                  skinLit(reference, x, y) != skinLit(reference, x, y + 1);
                (edge ? band : far) += 1;
            }
        }
        EXPECT_EQ(0, far) << c.technique;
        EXPECT_LT(band, GLTestContext::Width * GLTestContext::Height / 100) << c.technique;
    }
}
