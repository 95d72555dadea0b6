// How the game's rendering is wired in: a device made while the game's engine factory is
// installed gets the game scene manager, with the game's scene-node factory registered next to
// the default one and creating what it creates; the application creates the effects library
// at start, deletes it at the end, and freezes particle systems outside the game state.
#include "engine/core/CVantryFactory.h"
#include "engine/core/IDevice.h"
#include "engine/core/InitSteps.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "game/app/Application.h"
#include "game/app/CCustomSceneNodeFactory.h"
#include "game/app/CCustomVantryFactory.h"
#include "game/render/CEffectsManager.h"
#include "game/render/CFpsParticleSystemSceneNode.h"
#include "game/render/CVeskSceneManager.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace vantry;

namespace {

TEST(GameWiring, DeviceGetsTheGameSceneManagerWithTheGameNodeFactory)
{
    vantry::init();
    CVantryFactory* previous = CVantryFactory::s_instance;
    CCustomVantryFactory::Install();
    IDevice* device = createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 16, false,
                                   false, false, nullptr);
    CVantryFactory::s_instance = previous;
    ASSERT_NE(device, nullptr);
    auto* manager = dynamic_cast<CVeskSceneManager*>(device->getSceneManager());
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->getRegisteredSceneNodeFactoryCount(), 2u);
    auto* factory = dynamic_cast<scene::CCustomSceneNodeFactory*>(manager->getSceneNodeFactory(1));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->getReferenceCount(), 1) << "the manager's list is its only owner";
    // The same nodes as the default factory, by type and by name.
    scene::ISceneNode* byType = factory->addSceneNode(scene::ESNT_EMPTY, manager->getRootSceneNode());
    ASSERT_NE(byType, nullptr);
    EXPECT_EQ(byType->getType(), scene::ESNT_EMPTY);
    EXPECT_EQ(byType->getParent(), manager->getRootSceneNode());
    EXPECT_EQ(factory->getCreatableSceneNodeTypeCount(),
              manager->getSceneNodeFactory(0)->getCreatableSceneNodeTypeCount());
    device->drop();
}

class CKind : public vqGameState
{
public:
    explicit CKind(int kind) : m_kind(kind) {}
    bool isKindOf(int kind) const override { return kind == m_kind; }
    void Update() override {}
    void Render() override {}
    int m_kind;
};

TEST(GameWiring, ApplicationOwnsTheEffectsLibraryAndFreezesParticlesOutsideTheGame)
{
    Application* app = Application::GetInstance();
    // Without a device the start stops early (no texts), after the library exists.
    app->Init(nullptr);
    EXPECT_NE(CEffectsManager::Singleton, nullptr);

    app->PushState(new CKind(GSK_INGAME_MENU));
    CFpsParticleSystemSceneNode::m_bInterrupt = false;
    app->Update();
    EXPECT_TRUE(CFpsParticleSystemSceneNode::m_bInterrupt);
    app->ChangeState(new CKind(GSK_INGAME), true);
    app->Update();
    app->Update();
    EXPECT_FALSE(CFpsParticleSystemSceneNode::m_bInterrupt);

    app->Quit();
    EXPECT_EQ(CEffectsManager::Singleton, nullptr);
    Application::SelfDestroy();
    CFpsParticleSystemSceneNode::m_bInterrupt = false;
}

} // namespace
