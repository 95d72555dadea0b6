// The NPC's teleport effect material: added to the body's nodes when the body is activated,
// from the material file and name of its record, and worn through the teleport's fades.
#include "engine/core/quaternion.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/SRenderPass.h"
#include "game/ai/CNPCComponent.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CWayPointObject.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/engine/video/MaterialTestShaders.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/NPCTestSupport.h"
#include "tools/objectsdemo/ObjectModels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using vantry::core::vector3df;

namespace {

class NPCTeleportMaterial : public ov::test::CModelFolderTest
{
protected:
    NPCTeleportMaterial() : CModelFolderTest("npcteleportmaterial") {}
};

} // namespace

// Activation adds the record's material ("crate.bdae"'s "matHurt" here) as a set of its own,
// once; the teleport then wears it and fades out through it before the jump. A soldier whose
// record names no material gets none and jumps at once.
TEST_F(NPCTeleportMaterial, ActivationAddsTheRecordsMaterialAndTheTeleportFadesThroughIt)
{
    using namespace vantry;
    std::string error;
    ASSERT_TRUE(objectsdemo::WriteObjectModels(error)) << error;
    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<scene::CSceneManager> scene(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr),
                                              false);
    CLevel level;
    level.SetSceneManager(scene.get());
    CZone zone(3);
    auto target = MakeActor(1, 0, 0, 0, 1);
    target->m_bodyHeight = 180.0f;
    target->m_zone = &zone;
    auto* point = new CWayPointObject(&zone);
    point->m_id = 4;
    point->m_position[0] = 600.0f;
    point->m_pointFlags[4] = true;
    point->m_enabled = true;
    zone.AddWayPoint(point);

    const intrusive_ptr<video::CMaterial> own = test::makePlainMaterial("body");
    for (const bool named : {true, false}) {
        npctest::SNPC s({npctest::NPCState("Idle")}, vector3df(1000, 0, 0));
        intrusive_ptr<scene::CMesh> mesh = adopt(new scene::CMesh());
        mesh->addMeshBuffer(test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}), own,
                            nullptr);
        s.object.InitSceneNode(new scene::CMeshSceneNode(mesh, -1, vector3df(1000, 0, 0), core::quaternion(),
                                                         vector3df(1, 1, 1)),
                               false, false, false, false);
        if (named) {
            s.record.m_teleportMaterialFile = "crate.bdae";
            s.record.m_teleportMaterialName = "matHurt";
        }
        s.record.m_teleportDelayMin = 5000;
        s.record.m_teleportDelayMax = 5001;
        s.Init();
        EXPECT_EQ(-1, s.npc->GetTeleportMaterial()) << named;
        s.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);  // its zone wakes
        if (!named) {
            EXPECT_EQ(-1, s.npc->GetTeleportMaterial());
        } else {
            ASSERT_EQ(1, s.npc->GetTeleportMaterial()) << "activation added no teleport material";
            s.object.OnEvent(CGameObject::EVENT_DEACTIVATE, nullptr);
            s.object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
            EXPECT_EQ(1, s.npc->GetTeleportMaterial());
            EXPECT_EQ(2, s.object.GetMaterialSetCount()) << "a second activation added a second set";
        }

        s.npc->SetCurrentTarget(target.get());
        s.npc->SetTimer(CNPCComponent::T_BEFORE_TELEPORT, -1);
        ASSERT_TRUE(s.npc->TryToTeleport()) << named;
        ASSERT_TRUE(s.npc->IsTeleporting()) << named;
        EXPECT_EQ(named ? 1 : 0, s.object.GetMaterialSet()) << named;
        if (named) {
            ASSERT_TRUE(mesh->getMaterial(0));
            EXPECT_STREQ("matHurt", mesh->getMaterial(0)->getName().c_str());
        }
        // The first update: a body that wears the effect is still fading out where it stood;
        // one without it has jumped.
        s.npc->UpdateTeleport(500);
        EXPECT_EQ(named, s.npc->IsTeleportFadingOut()) << named;
        EXPECT_FLOAT_EQ(named ? 1000.0f : 600.0f, s.object.GetPosition().X) << named;
        // The fade-in's end puts the body's own materials back on.
        for (int i = 0; i < 10 && s.npc->IsTeleporting(); ++i)
            s.npc->UpdateTeleport(500);
        ASSERT_FALSE(s.npc->IsTeleporting()) << named;
        EXPECT_EQ(0, s.object.GetMaterialSet()) << named;
        ASSERT_TRUE(mesh->getMaterial(0));
        EXPECT_STREQ("body", mesh->getMaterial(0)->getName().c_str()) << named;
    }
    level.SetSceneManager(nullptr);
}
