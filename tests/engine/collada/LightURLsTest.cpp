// Light parameters of materials and renderers named by URL, resolved at the end of scene
// construction on written files: a light of the model's own scene is found in the root without
// asking the factory; any other URL goes to the factory, whose default looks the name (after
// the first '#', or the whole URL) up among the nodes of the device's scene and accepts only
// a light node; an unresolved URL is logged and leaves the parameter as it was.
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaLightSceneNode.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/ColladaExternalLights.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/InitSteps.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CNullDriver.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/engine/video/MaterialTestShaders.h"
#include "tests/support/CapturingLogger.h"
#include "tools/modelfile/lib/SampleScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vantry;
using namespace vantry::collada;
namespace mf = ov::modelfile;

namespace {

// A factory that records the light lookups it is asked for and answers as the default.
class CRecordingFactory : public CColladaFactory
{
public:
    struct SCall
    {
        bool renderer;
        u16 parameter;
        u32 index;
        std::string url;
    };
    scene::ISceneNode* getExternalLightSceneNode(const intrusive_ptr<const video::CMaterial>& m,
                                                 u16 parameter, u32 index,
                                                 const char* url) override
    {
        Calls.push_back({false, parameter, index, url});
        return CColladaFactory::getExternalLightSceneNode(m, parameter, index, url);
    }
    scene::ISceneNode*
    getExternalLightSceneNode(const intrusive_ptr<const video::CMaterialRenderer>& r,
                              u16 parameter, u32 index, const char* url) override
    {
        Calls.push_back({true, parameter, index, url});
        return CColladaFactory::getExternalLightSceneNode(r, parameter, index, url);
    }
    std::vector<SCall> Calls;
};

class LightURLs : public ov::test::CModelFolderTest
{
protected:
    LightURLs() : CModelFolderTest("light_urls") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        driver.reset(new video::CNullDriver(static_cast<IDevice*>(nullptr)), false);
        manager.reset(new scene::CSceneManager(driver.get(), fs, nullptr, nullptr, nullptr), false);
        setExternalLightScene(manager.get());
        ASSERT_TRUE(mf::WriteBytes("lit.bdae", mf::WriteModelFile(mf::LitScene())));
        ASSERT_TRUE(mf::WriteBytes("street.bdae", mf::WriteModelFile(mf::StreetScene())));
        mf::SModelDesc probe;
        mf::SEffectDesc e;
        e.id = "fxProbe";
        e.profiles[0].techniques.push_back({"solid", {mf::SPassDesc()}});
        probe.effectBodies.push_back(e);
        ASSERT_TRUE(mf::WriteBytes("probe.bdae", mf::WriteModelFile(probe)));
    }

    // The null driver names each pass shader of an effect by a running counter and reuses a
    // shader registered under that name: the shader of the next effect pass is made here, with
    // the light uniform "key" that the lit effect binds its parameter to.
    void prepareLitShader()
    {
        CColladaDatabase probe("probe.bdae");
        intrusive_ptr<video::CMaterialRenderer> r =
            probe.constructEffect(driver.get(), "fxProbe", nullptr);
        ASSERT_TRUE(r && r->getPassShader(0, 0));
        const int next = std::atoi(r->getPassShader(0, 0)->getName().c_str()) + 1;
        test::addShader(driver.get(), std::to_string(next).c_str(),
                        {{"key", video::ESPT_LIGHT, video::ESPVT_LIGHT, 2, 0}});
    }
    void TearDown() override
    {
        setExternalLightScene(nullptr);
        manager.reset();
        driver->clearImplementationDependentData();
        driver.reset();
        CModelFolderTest::TearDown();
    }

    // The street model, built and added to the device's scene.
    video::CLight* addStreet()
    {
        CColladaDatabase db("street.bdae");
        CRootSceneNode* street = db.constructScene(driver.get());
        if (!street || street->getLights().empty())
            return nullptr;
        manager->getRootSceneNode()->addChild(street);
        street->drop();
        return street->getLights()[0]->getLight().get();
    }

    static video::CLight* lightOf(const video::CMaterial& m, const char* parameter, u32 element)
    {
        const u16 id = m.getMaterialRenderer()->getParameterID(parameter, 0);
        intrusive_ptr<video::CLight> light;
        m.getParameter(id, element, light);
        return light.get();
    }

    test::CCapturingLogger log;
    intrusive_ptr<video::CNullDriver> driver;
    intrusive_ptr<scene::CSceneManager> manager;
};

u32 countLogged(const test::CCapturingLogger& log, const char* text)
{
    u32 n = 0;
    for (const test::SLoggedMessage& m : log.messages())
        n += m.Text == text ? 1 : 0;
    return n;
}

} // namespace

TEST_F(LightURLs, OwnLightsFirstThenTheDevicesSceneThroughTheFactory)
{
    video::CLight* street = addStreet();
    ASSERT_NE(nullptr, street);
    prepareLitShader();
    CRecordingFactory factory;
    CColladaDatabase db("lit.bdae", &factory);
    ASSERT_TRUE(db.isValid());
    CRootSceneNode* root = db.constructScene(driver.get());
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(1u, root->getLights().size());
    video::CLight* sun = root->getLights()[0]->getLight().get();
    ASSERT_NE(sun, street);

    struct SExpect
    {
        const char* material;
        u32 element;
        video::CLight* light;
    };
    const SExpect expected[] = {
        {"matOwn", 0, sun},         {"matOwn", 1, street},      {"matWhole", 0, street},
        {"matWhole", 1, sun},       {"matMissing", 0, nullptr}, {"matMissing", 1, nullptr},
        {"matCased", 0, nullptr},   {"matCased", 1, street},
    };
    for (const SExpect& e : expected) {
        intrusive_ptr<video::CMaterial> m = root->getMaterial(e.material, nullptr);
        ASSERT_TRUE(m) << e.material;
        EXPECT_EQ(e.light, lightOf(*m, "key", e.element)) << e.material << " " << e.element;
    }
    // The renderer's defaults name the street light and the model's own.
    intrusive_ptr<video::CMaterial> any = root->getMaterial("matOwn", nullptr);
    const video::CMaterialRenderer& renderer = *any->getMaterialRenderer();
    const u16 key = renderer.getParameterID("key", 0);
    ASSERT_NE(nullptr, renderer.getParameterDef(key));
    EXPECT_EQ(video::ESPT_LIGHT, renderer.getParameterDef(key)->Type);
    intrusive_ptr<video::CLight> defaults[2];
    renderer.getParameter(key, 0, defaults[0]);
    renderer.getParameter(key, 1, defaults[1]);
    EXPECT_EQ(street, defaults[0].get());
    EXPECT_EQ(sun, defaults[1].get());

    // "#sun" was found in the scene itself: the factory was asked only for the other URLs,
    // with the whole URL, the parameter and the element.
    std::vector<std::string> asked;
    for (const CRecordingFactory::SCall& c : factory.Calls)
        asked.push_back(std::string(c.renderer ? "renderer " : "material ") +
                        std::to_string(c.parameter == key) +
                        " " + std::to_string(c.index) + " " + c.url);
    std::vector<std::string> wanted = {
        "material 1 1 #street", "material 1 0 street",      "material 1 0 #watch",
        "material 1 1 #nowhere", "material 1 0 #SUN",      "material 1 1 lamp#street",
        "renderer 1 0 #street"};
    std::sort(asked.begin(), asked.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(wanted, asked);
    // Three URLs stay unresolved, each reported once.
    EXPECT_EQ(3u, countLogged(log, "failed to resolve light parameter"));
    root->drop();
}

TEST_F(LightURLs, WithoutTheDevicesSceneOnlyOwnLightsResolve)
{
    addStreet();
    prepareLitShader();
    setExternalLightScene(nullptr);
    CColladaDatabase db("lit.bdae");
    CRootSceneNode* root = db.constructScene(driver.get());
    ASSERT_NE(nullptr, root);
    video::CLight* sun = root->getLights()[0]->getLight().get();
    intrusive_ptr<video::CMaterial> own = root->getMaterial("matOwn", nullptr);
    ASSERT_TRUE(own);
    EXPECT_EQ(sun, lightOf(*own, "key", 0));
    EXPECT_EQ(nullptr, lightOf(*own, "key", 1));
    // Every URL that names no light of the model: seven, the renderer's "#street" among them.
    EXPECT_EQ(7u, countLogged(log, "failed to resolve light parameter"));
    root->drop();
}

// The default lookup by itself: the name after the first '#' or the whole URL, compared
// without regard to case as every UID search of the scene is; only light nodes answer.
TEST_F(LightURLs, DefaultLookupTable)
{
    video::CLight* street = addStreet();
    ASSERT_NE(nullptr, street);
    CColladaFactory factory;
    const intrusive_ptr<const video::CMaterial> none;
    struct SCase
    {
        const char* url;
        bool found;
    };
    const SCase cases[] = {
        {"#street", true}, {"street", true}, {"file.bdae#street", true}, {"#watch", false},
        {"#post", false},  {"#", false},     {"", false},                {"#STREET", true},
    };
    for (const SCase& c : cases) {
        scene::ISceneNode* node = factory.getExternalLightSceneNode(none, 0, 0, c.url);
        EXPECT_EQ(c.found, node != nullptr) << c.url;
        if (node) {
            EXPECT_EQ(street, static_cast<scene::CLightSceneNode*>(node)->getLight().get());
        }
    }
    EXPECT_EQ(nullptr, factory.getExternalLightSceneNode(none, 0, 0, nullptr));
}
