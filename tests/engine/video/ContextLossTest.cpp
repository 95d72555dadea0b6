#include "engine/core/IDevice.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "tests/support/GLTestContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <vector>

using namespace vantry;

namespace {

class ContextLossGLTest : public testsupport::GLTest
{
};

} // namespace

// After a context loss the textures' GL names belong to the dead context; the new context
// hands out the same small numbers again. Unloading every texture then must not delete them.
TEST_F(ContextLossGLTest, UnloadingAfterALossLeavesTheNewContextsTexturesAlone)
{
    IDevice* device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16,
                                   false, false, false, nullptr);
    ASSERT_NE(nullptr, device);
    video::CTextureManager* manager = device->getVideoDriver()->getTextureManager();
    std::vector<intrusive_ptr<video::ITexture>> textures;
    for (int i = 0; i < 4; ++i) {
        textures.push_back(manager->addTexture(core::dimension2d<int>(4, 4),
                                               ("lost" + std::to_string(i)).c_str(),
                                               video::EPF_R8G8B8A8, false));
        ASSERT_TRUE(textures.back());
        textures.back()->bind(false);
    }
    ASSERT_TRUE(testsupport::GLTestContext::Recreate());
    EXPECT_TRUE(device->reinitDriver());
    // The new context's own textures, numbered from 1 like the lost ones.
    GLuint fresh[16] = {};
    glGenTextures(16, fresh);
    for (GLuint name : fresh)
        glBindTexture(GL_TEXTURE_2D, name);
    glBindTexture(GL_TEXTURE_2D, 0);

    EXPECT_EQ(int(manager->size()), manager->unloadAllTexture());
    for (GLuint name : fresh)
        EXPECT_EQ(GL_TRUE, glIsTexture(name)) << "texture " << name << " was deleted";
    glDeleteTextures(16, fresh);
    textures.clear();
    device->drop();
}
