// The batching picture on Mesa: 224 mesh nodes of four unlit opaque materials drawn as plain
// nodes, as the batch node compiling makes of them and as the batch node loaded from the batch
// file written of it. The three frames are identical pixel for pixel and show each colour
// where it was placed; the batched frames take one draw per material.
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/COpenGLES2Driver.h"
#include "tests/support/GLTestContext.h"
#include "tools/batchfile/BatchPictureScene.h"
#include "tools/gldemo/DemoScene.h"
#include "engine/collada/CColladaResFileManager.h"

#include <string>

using testsupport::GLTestContext;
using namespace vantry;

namespace {

class GLBatchingPicture : public testsupport::GLTest
{
};

// Builds one unlit program whose colour is baked into the fragment source instead of being passed
// as a uniform. The bytes are printed as floats and divided by 255 in the shader, so {200, 100, 0}
// becomes vec4(200.0, 100.0, 0.0, 255.0) / 255.0. The result is false when createShader returns
// null.
bool makeColourShader(video::COpenGLES2Driver* driver, const char* name, const u8* rgb)
{
    video::CGLSLShaderManager* m = driver->getGLSLShaderManager();
    const std::string vertex = "attribute vec4 position;\n"
                               "uniform mat4 WorldViewProjectionMatrix;\n"
                               "void main() { gl_Position = WorldViewProjectionMatrix * position; }\n";
    // Three-digit colours give 98 characters plus the terminator, so the text fits. A longer
    // shader needs a larger buffer, because snprintf would cut it off without failing the test.
    char fragment[160];
    std::snprintf(fragment, sizeof fragment,
                  "precision mediump float;\nvoid main() { gl_FragColor = vec4(%d.0, %d.0, %d.0, "
                  "255.0) / 255.0; }\n",
                  rgb[0], rgb[1], rgb[2]);
    const std::string v = std::string(name) + "/v", f = std::string(name) + "/f";
    return m->createShader(name, m->createShaderCodeFromText(v.c_str(), vertex.c_str(), video::EGSCT_VERTEX, nullptr),
                           m->createShaderCodeFromText(f.c_str(), fragment, video::EGSCT_FRAGMENT, nullptr)) != nullptr;
}

TEST_F(GLBatchingPicture, UnbatchedCompiledAndLoadedFramesAreIdentical)
{
    ASSERT_TRUE(GLTestContext::Recreate());
    intrusive_ptr<video::COpenGLES2Driver> driver(new video::COpenGLES2Driver(nullptr), false);
    ASSERT_TRUE(driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
    intrusive_ptr<collada::CResFileManager> cache(new collada::CResFileManager(nullptr, nullptr), false);
    {
        // The scene lives in an inner block so that it is destroyed before the cache and the
        // driver. The callback borrows the driver by reference and must not outlive it.
        batchpicture::SBatchPictureScene scene(driver.get(), [&](const char* name, const u8* rgb) {
            return makeColourShader(driver.get(), name, rgb);
        });
        ASSERT_TRUE(scene.Ready);
        scene.showNodes();
        scene.frame();
        // Read before the next frame is drawn, since the comparison below needs the count
        // belonging to the plain nodes.
        const u32 plainDraws = driver->getDrawCallCount();
        intrusive_ptr<video::CImage> plain = driver->createScreenShot();
        ::testing::internal::CaptureStdout();
        scene.showCompiled();
        ::testing::internal::GetCapturedStdout();
        scene.frame();
        const u32 compiledDraws = driver->getDrawCallCount();
        intrusive_ptr<video::CImage> compiled = driver->createScreenShot();
        ASSERT_EQ(4u, scene.Compiled->getBatchMesh()->getMeshBufferCount());
        scene.showLoaded();
        ASSERT_EQ(4u, scene.Loaded->getBatchMesh()->getMeshBufferCount());
        scene.frame();
        intrusive_ptr<video::CImage> loaded = driver->createScreenShot();
        ASSERT_TRUE(plain && compiled && loaded);
        // Checked again after the loaded node was shown and drawn: switching the display must
        // leave the compiled mesh as it was.
        EXPECT_EQ(4u, scene.Compiled->getBatchMesh()->getMeshBufferCount());
        // One segment per source node survives the merge into four buffers, 224 in total.
        EXPECT_EQ(224u, scene.Compiled->getBatchMesh()->getSegmentCount());
        EXPECT_GT(plainDraws, compiledDraws);

        // Pitch times the 600 rows covers the whole image, including any padding at the row ends.
        const size_t bytes = size_t(plain->getPitch()) * 600;
        EXPECT_EQ(0, std::memcmp(plain->getData(), compiled->getData(), bytes)) << "compiled frame differs";
        EXPECT_EQ(0, std::memcmp(plain->getData(), loaded->getData(), bytes)) << "loaded frame differs";
        for (const batchpicture::SProbe& p : batchpicture::probes()) {
            // Pixels are three bytes wide: the probe at x = 10, y = 2 starts at 2 * pitch + 30.
            // Probing the loaded frame is enough, as the comparisons above tie the plain frame to
            // it and to the compiled one.
            const u8* px = loaded->getData() + p.y * loaded->getPitch() + 3 * p.x;
            EXPECT_EQ(p.r, px[0]) << p.what << " " << p.x << "," << p.y;
            EXPECT_EQ(p.g, px[1]) << p.what << " " << p.x << "," << p.y;
            EXPECT_EQ(p.b, px[2]) << p.what << " " << p.x << "," << p.y;
        }
        EXPECT_TRUE(gldemo::writePNG(loaded, "batching.png"));
    }
}

} // namespace
