// The remote player as a client draws it: its picture and its skin's materials.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SRenderPass.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/app/Platform.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelsManager.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/weapons/CombatMatch.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/engine/video/MaterialTestShaders.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tests/support/ScreenProjection.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/objectsdemo/ObjectModels.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace vantry;
using vantry::core::vector3df;

// The host's player as a client draws it, on the OpenGL ES driver: its object comes from a
// game-objects library of our writer (a model, the remote-player record with one weapon), the
// remote-player component builds the weapon from the library and hangs it on the model's hand,
// the weapon's flash shows when the player fires, and the flag it carries hangs on its back.
// Pixel probes find the body, the weapon, the flash and the flag's cloth where the model's
// nodes put them; a second drawing gives the same pixels. OV_REMOTE_PLAYER_PICTURE=<file.png>
// keeps the picture (docs/images/lan-remote-player.png).
namespace {

using namespace vantry;
namespace mf = ov::modelfile;
using objectsdemo::SRGB;

// The probes tell surfaces apart by colour alone, so these must stay further apart than the probe
// tolerance of 60. The closest pair is the gun and the sky: 0 + 20 + 70 = 90.
const SRGB RemoteBodyColour{60, 90, 200};
const SRGB RemoteGunColour{40, 40, 40};
const SRGB RemoteFlashColour{255, 220, 60};
const SRGB RemoteClothColour{220, 30, 30};
const SRGB RemoteFloorColour{110, 120, 100};
const video::SColor RemoteSky(40, 60, 110, 255);

// Where the model's nodes are (z up, the player facing +y).
const core::vector3df RemoteHand(22.0f, 10.0f, 110.0f);
// With the hand at (22, 10, 110) this puts the flash at (22, 62, 110) in the world. The gun's box
// ends at y 48 from the hand, so the flash is centred 4 units beyond the barrel.
const core::vector3df RemoteMuzzle(0.0f, 52.0f, 0.0f);  // from the hand
// The body's back face is at y -12, so a flag hung here stands 4 units behind it.
const core::vector3df RemoteBack(0.0f, -16.0f, 150.0f); // "Bip01"

// The id, the name and the scope id are all the same text, so a lookup by any of them finds the
// node. It has no geometry and serves only as a place to attach things.
mf::SNodeDesc RemoteEmptyNode(const char* name, const core::vector3df& at)
{
    mf::SNodeDesc n;
    n.id = n.name = n.scopeId = name;
    n.position[0] = at.X;
    n.position[1] = at.Y;
    n.position[2] = at.Z;
    return n;
}

// The material name must match the single material that RemoteModel puts in each file.
mf::SNodeDesc RemoteBoxNode(const char* name, const char* geometry, const core::vector3df& at)
{
    mf::SNodeDesc n = objectsdemo::MeshNode(name, geometry, "matRemote");
    n.position[0] = at.X;
    n.position[1] = at.Y;
    n.position[2] = at.Z;
    return n;
}

mf::SModelDesc RemoteModel(std::vector<mf::SGeometryDesc> geometries, std::vector<mf::SNodeDesc> nodes)
{
    mf::SModelDesc d;
    d.geometries = std::move(geometries);
    d.materials = {objectsdemo::BuiltInMaterial("matRemote", 0)};
    d.nodes = std::move(nodes);
    return d;
}

// Each file is written before the results are combined, so one failed write does not skip the
// others. Box takes half sizes: the body with 80 centred at z 80 reaches from the floor at 0 up to
// 160, and the floor box with 1 centred at -1 has its top at 0. The probe points in Run are worked
// out from these sizes, so change both together.
bool RemoteWriteModels()
{
    using objectsdemo::Box;
    const bool player = mf::WriteBytes(
        "mp_player.bdae",
        mf::WriteModelFile(RemoteModel({Box("remoteBody", 18, 12, 80, RemoteBodyColour)},
                                       {RemoteBoxNode("body", "remoteBody", core::vector3df(0, 0, 80)),
                                        RemoteEmptyNode("hand", RemoteHand), RemoteEmptyNode("Bip01", RemoteBack)})));
    const bool gun = mf::WriteBytes(
        "mp_gun.bdae", mf::WriteModelFile(RemoteModel({Box("remoteGun", 4, 24, 5, RemoteGunColour)},
                                                      {RemoteBoxNode("gun", "remoteGun", core::vector3df(0, 24, 0)),
                                                       RemoteEmptyNode("muzzle", RemoteMuzzle)})));
    const bool flash = mf::WriteBytes(
        "mp_flash.bdae", mf::WriteModelFile(RemoteModel({Box("remoteFlash", 9, 9, 9, RemoteFlashColour)},
                                                        {RemoteBoxNode("flash", "remoteFlash", core::vector3df())})));
    const bool flag = mf::WriteBytes(
        "mp_flag.bdae",
        mf::WriteModelFile(RemoteModel({Box("remotePole", 1.5f, 1.5f, 40, SRGB{230, 230, 230}),
                                        Box("remoteCloth", 22, 1.5f, 14, RemoteClothColour)},
                                       {RemoteBoxNode("pole", "remotePole", core::vector3df(0, 0, 20)),
                                        RemoteBoxNode("cloth", "remoteCloth", core::vector3df(-23, 0, 44))})));
    const bool floor = mf::WriteBytes(
        "mp_floor.bdae", mf::WriteModelFile(RemoteModel({Box("remoteFloor", 3000, 3000, 1, RemoteFloorColour)},
                                                        {RemoteBoxNode("floor", "remoteFloor", core::vector3df(0, 0, -1))})));
    return player && gun && flash && flag && floor;
}

// The library: weapon 2001 shown by remote weapon 3001 (its flash 4001 at "muzzle"), the remote
// player 1002 holding it at "hand", the flag 5001, the floor 5002.
std::vector<unsigned char> RemoteLibrary()
{
    // The downcast is unchecked and relies on record type 1 being the mesh record; the same 1 tags
    // each mesh entry in the library below.
    auto mesh = [](const char* file) {
        auto m = std::static_pointer_cast<CComponentMesh>(golfile::MakeRecord(1));
        m->m_fileName = file;
        return m;
    };
    // The ids form a chain that must stay consistent: the player's entry ties weapon type 2001 to
    // shown weapon 3001, which names flash object 4001. The node names "hand" and "muzzle" must
    // likewise exist in the player's and the gun's model files.
    auto weapon = std::make_shared<CComponentWeapon>();
    weapon->m_clipSize = 30;
    weapon->m_fireModes.resize(1);
    weapon->m_fireModes[0].m_initialAmmo = 60;
    auto shown = std::make_shared<CComponentRemoteWeapon>();
    shown->m_muzzleObjectId = 4001;
    shown->m_muzzleNode = "muzzle";
    shown->m_muzzleTime = 60;
    auto remote = std::make_shared<CComponentRemotePlayer>();
    remote->m_weapons.resize(1);
    remote->m_weapons[0].m_weaponType = 2001;
    remote->m_weapons[0].m_remoteWeaponId = 3001;
    remote->m_weapons[0].m_attachNode = "hand";
    remote->m_weapons[0].m_available = true;
    return golfile::WriteLibrary({
        {2001, "gun", {}, {{58, true, weapon}}},
        {3001, "shown gun", {}, {{1, true, mesh("mp_gun.bdae")}, {33, true, shown}}},
        {4001, "flash", {}, {{1, true, mesh("mp_flash.bdae")}}},
        {1002, "remote player", {}, {{1, true, mesh("mp_player.bdae")}, {34, true, remote}}},
        {5001, "flag", {}, {{1, true, mesh("mp_flag.bdae")}}},
        {5002, "floor", {}, {{1, true, mesh("mp_floor.bdae")}}},
    });
}

// An empty text means every probe matched. The picture stays null when the objects could not be
// made, so callers check it before reading pixels.
struct SRemoteRun
{
    intrusive_ptr<video::CImage> picture;
    std::string failed;
};

// Run builds the whole scene from nothing, draws one frame and tears it down again, so two calls
// can be compared byte for byte. It replaces two process-wide hooks, the scene builder and the
// combat object manager, and puts both back on each way out.
class GLRemotePlayerPicture : public testsupport::GLDeviceTest
{
protected:
    SRemoteRun Run()
    {
        SRemoteRun run;
        EXPECT_TRUE(RemoteWriteModels());
        // The trailing false makes the pointer take over the reference that new created instead of
        // adding a second one.
        intrusive_ptr<scene::CSceneManager> manager(
            new scene::CSceneManager(Driver, intrusive_ptr<io::IFileSystem>(Device->getFileSystem()), nullptr, nullptr,
                                     nullptr),
            false);
        video::IVideoDriver* driver = Driver;
        // The builder holds this fixture's raw driver pointer, so it must not stay installed after
        // the run; the previous one is kept for that.
        const ObjectSceneBuilder previous = SetObjectSceneBuilder([driver](const char* file) -> scene::ISceneNode* {
            return collada::CColladaDatabase::constructScene(driver, file, CCustomColladaFactory::GetInstance());
        });
        // The bytes are a named local declared before the manager, so they outlive it.
        const std::vector<unsigned char> bytes = RemoteLibrary();
        CGameObjectManager library(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        // The library is local to this call, so the global pointer has to be cleared before the
        // function returns.
        SetCombatObjectManager(&library);
        {
            // The inner scope makes the three objects die before the library they came from, and
            // on the normal path before the two hooks are reset.
            std::unique_ptr<CGameObject> floor(library.CreateObjectFromLibrary(5002, nullptr));
            std::unique_ptr<CGameObject> player(library.CreateObjectFromLibrary(1002, nullptr));
            std::unique_ptr<CGameObject> flag(library.CreateObjectFromLibrary(5001, nullptr));
            auto* remote = player != nullptr
                               ? dynamic_cast<RemotePlayerComponent*>(player->GetComponent(RemotePlayerComponent::TYPE))
                               : nullptr;
            // ASSERT_NE cannot be used in a function that returns a value, so the failure is
            // recorded here and the branch below leaves by hand.
            EXPECT_NE(nullptr, remote);
            if (remote == nullptr || floor == nullptr || flag == nullptr || player->GetSceneNode() == nullptr ||
                floor->GetSceneNode() == nullptr || flag->GetSceneNode() == nullptr) {
                SetCombatObjectManager(nullptr);
                SetObjectSceneBuilder(previous);
                run.failed = "the objects were not made";
                return run;
            }
            manager->getRootSceneNode()->addChild(floor->GetSceneNode());
            manager->getRootSceneNode()->addChild(player->GetSceneNode());
            manager->getRootSceneNode()->addChild(flag->GetSceneNode());
            // As a client shows the host's player: active, holding its weapon, firing, and
            // carrying the flag it took.
            remote->OnObjActivate();
            // This takes the weapon type, 2001, not the id 3001 of the object that shows it. It
            // comes before Fire because the flash belongs to the weapon in hand.
            remote->SetCurrentWeapon(2001);
            // Nothing updates the component between this call and the drawing, so the flash has no
            // time to run out.
            remote->Fire(0, 1);
            remote->AddFlag(flag.get());

            // The camera ahead of the player, to its right and a little above, looking at its chest.
            const core::vector3df eye(110.0f, 170.0f, 150.0f);
            // The root node's reference keeps the camera alive after the drop below. The plain
            // pointer is still used by the probes, so they must finish before removeAll.
            auto* camera = new scene::CCameraSceneNode(-1, eye, core::vector3df(0, 0, 100), false);
            camera->setUpVector(core::vector3df(0, 0, 1));
            // The ratio must match the 1024 by 600 picture, whose limits the probes check, or the
            // projected points would miss their surfaces.
            camera->setAspectRatio(1024.0f / 600.0f);
            manager->getRootSceneNode()->addChild(camera);
            camera->drop();
            manager->setActiveCamera(camera);
            // The fixed time 0 gives both runs the same pose, which the byte comparison in the
            // test depends on.
            manager->getRootSceneNode()->onAnimate(0);
            Driver->beginScene();
            Driver->setClearColor(RemoteSky);
            Driver->clearBuffers(3);
            manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
            // The picture is taken before endScene, while the finished frame is still the current
            // one.
            run.picture = Driver->createScreenShot();
            Driver->endScene(true);

            // Each point lies on a face turned towards the camera. The weapon's is (22, 10, 110) +
            // (0, 24, 5) = (22, 34, 115), the middle of the gun's top. The cloth's is (0, -16,
            // 150) + (-23, 1.5, 44) = (-23, -14.5, 194), above the body's top at 160, so the
            // player does not hide it.
            const struct
            {
                const char* what;
                core::vector3df at;
                SRGB colour;
            } probes[] = {
                {"the body's front", core::vector3df(0, 12, 60), RemoteBodyColour},
                {"the weapon in the hand", RemoteHand + core::vector3df(0, 24, 5), RemoteGunColour},
                {"the muzzle flash", RemoteHand + RemoteMuzzle + core::vector3df(0, 0, 9), RemoteFlashColour},
                {"the carried flag's cloth", RemoteBack + core::vector3df(-23, 1.5f, 44), RemoteClothColour},
                {"the floor beside the player", core::vector3df(-60, 40, 0), RemoteFloorColour},
            };
            for (const auto& p : probes) {
                int x = 0, y = 0;
                std::string found = "not on screen";
                // The order of the tests matters: a missing picture stops the chain first, and the
                // range checks read x and y only after the projection has set them. They also keep
                // the pixel read below inside the image.
                bool ok = run.picture && testsupport::ProjectToPicture(camera, p.at, x, y) && x >= 0 && x < 1024 &&
                          y >= 0 && y < 600;
                if (ok) {
                    // Rows are a pitch apart, which may be more than the width times 3, and each
                    // pixel takes three bytes in red, green, blue order.
                    const u8* px = run.picture->getData() + std::size_t(y) * run.picture->getPitch() + 3 * std::size_t(x);
                    // The three channel differences are added up, which leaves room for shading. A
                    // gun pixel of 60 60 60 against 40 40 40 gives 60 and passes, while the sky
                    // seen in its place gives 90 and fails.
                    ok = std::abs(int(px[0]) - p.colour.r) + std::abs(int(px[1]) - p.colour.g) +
                             std::abs(int(px[2]) - p.colour.b) <= 60;
                    found = std::to_string(px[0]) + " " + std::to_string(px[1]) + " " + std::to_string(px[2]) +
                            " at " + std::to_string(x) + ", " + std::to_string(y);
                }
                // Failures are collected instead of stopping at the first, so one message lists
                // each probe that missed with the colour found and where.
                if (!ok)
                    run.failed += std::string(run.failed.empty() ? "" : "; ") + p.what + " (" + found + ")";
            }
            // The flag comes off while both objects still exist, and the nodes leave the scene
            // before the objects that supplied them are destroyed.
            remote->DropFlag();
            manager->getRootSceneNode()->removeAll();
        }
        SetCombatObjectManager(nullptr);
        SetObjectSceneBuilder(previous);
        return run;
    }
};

} // namespace

TEST_F(GLRemotePlayerPicture, GLTheHostsPlayerWithItsWeaponItsFlashAndTheFlagItCarries)
{
    const SRemoteRun first = Run();
    // The missing picture has to stop the test, because the pixel data is read through it further
    // down.
    ASSERT_TRUE(first.picture) << first.failed;
    EXPECT_EQ("", first.failed);
    if (const char* file = std::getenv("OV_REMOTE_PLAYER_PICTURE"))
        gldemo::writePNG(first.picture, file);
    // The second run makes the models, library and objects again, so equal pixels show that
    // building the scene is repeatable as well as drawing it. Its own probe text is not checked,
    // since equality with the first picture covers it.
    const SRemoteRun second = Run();
    ASSERT_TRUE(second.picture);
    // The pitch times 600 rows is the whole image, including any padding at the row ends.
    const std::size_t bytes = std::size_t(first.picture->getPitch()) * 600;
    EXPECT_EQ(0, std::memcmp(first.picture->getData(), second.picture->getData(), bytes));
}

// A remote player's skin on a model of the null driver: the skin's texture reaches the model's
// own materials (its diffuse map, the dark one on the OpenGL ES 2 path) also before any effect
// material was laid over them, a skin outside the data folder or the list changes nothing, and
// a texture given to a set of added materials reaches that set only.
namespace {

// The result is null when no texture was set under that name, which the tests use to show that a
// map was left alone.
intrusive_ptr<video::ITexture> SkinMap(const intrusive_ptr<video::CMaterial>& m, const char* name)
{
    intrusive_ptr<video::ITexture> t;
    m->getParameter(m->getMaterialRenderer()->getParameterID(name, 0), 0u, t);
    return t;
}

// A level on the null driver with two skin textures, the levels manager's skin list
// (blue, red, one outside the data folder) and a remote player whose model has two mesh nodes.
struct SRemoteSkin
{
    SRemoteSkin()
    {
        level.SetSceneManager(scene.get());
        video::CTextureManager& textures = *driver->getTextureManager();
        // The textures are registered under the same names as the first two list entries, so a
        // skin can be found by name without any file. Their order makes skins[0] blue and skins[1]
        // red, matching the list indices.
        for (const char* name : {"skins/blue.tga", "skins/red.tga"})
            skins.push_back(textures.addTexture(core::dimension2d<int>(8, 8), name, video::EPF_R8G8B8A8, true));
        CComponentSkin_Config list;
        for (const char* name : {"skins/blue.tga", "skins/red.tga", "../outside.tga"}) {
            CContainerSkins entry;
            entry.m_textureName = name;
            list.m_skins.push_back(entry);
        }
        levels.LoadSkin(nullptr, nullptr, &list);
        // The component finds the skin list through this singleton, so it points at the local
        // manager for the life of the fixture.
        previousLevels = CLevelsManager::Singleton;
        CLevelsManager::Singleton = &levels;
        // The tests switch this flag to choose the map that receives the skin; it is saved so that
        // other tests see their own value again.
        savedGles2 = Platform::s_isOpenGLES2;

        // Both materials share this renderer and have the two maps as separate parameters, so a
        // test can tell which one was written.
        renderer = test::makeSamplerRenderer("skin", {"DiffuseMap", "DiffuseDarkMap"});
        body = video::CMaterial::allocate(renderer, "body", 0);
        head = video::CMaterial::allocate(renderer, "head", 0);
        auto* root = new scene::CEmptySceneNode(-1);
        MeshNode(root, body);
        MeshNode(root, head);
        object.InitSceneNode(root, false, false, false, false);
        remote = new RemotePlayerComponent(&object);
        // The fixture keeps only a plain pointer to the component for the tests' use and never
        // deletes it itself.
        object.AddComponent(remote);
    }
    // This body runs before the members are destroyed, so the singleton stops pointing at the
    // local manager while that still exists.
    ~SRemoteSkin()
    {
        Platform::s_isOpenGLES2 = savedGles2;
        CLevelsManager::Singleton = previousLevels;
    }
    // Each node gets a mesh of its own with one triangle, enough to carry a material. After the
    // drop the parent's reference alone keeps the node.
    void MeshNode(scene::ISceneNode* parent, const intrusive_ptr<video::CMaterial>& material)
    {
        intrusive_ptr<scene::CMesh> mesh = adopt(new scene::CMesh());
        mesh->addMeshBuffer(test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
                            material, nullptr);
        auto* node = new scene::CMeshSceneNode(mesh, -1, vector3df(0, 0, 0), core::quaternion(), vector3df(1, 1, 1));
        parent->addChild(node);
        node->drop();
    }

    // Members are built in the order written and destroyed in reverse, so the driver is there
    // before the scene manager made from it and outlives the scene, the materials and the object.
    // Keep it first.
    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<scene::CSceneManager> scene{new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr),
                                              false};
    CLevel level;
    CLevelsManager levels;
    CLevelsManager* previousLevels = nullptr;
    bool savedGles2 = false;
    std::vector<intrusive_ptr<video::ITexture>> skins;
    intrusive_ptr<video::CMaterialRenderer> renderer;
    intrusive_ptr<video::CMaterial> body, head;
    CGameObject object{7};
    RemotePlayerComponent* remote = nullptr;
};

} // namespace

// Index 1 is red and index 0 is blue. With the flag off, red goes to the diffuse map of both
// nodes; with it on, blue goes to the dark map and the diffuse map keeps red. The two colours left
// in place then show whether a bad index changed anything.
TEST(RemoteSkin, TheSkinReachesTheModelsOwnMaterials)
{
    SRemoteSkin s;
    Platform::s_isOpenGLES2 = false;
    s.remote->SetSkin(1);
    EXPECT_EQ(1, s.remote->GetSkin());
    for (const auto& m : {s.body, s.head}) {
        EXPECT_EQ(s.skins[1], SkinMap(m, "DiffuseMap"));
        EXPECT_FALSE(SkinMap(m, "DiffuseDarkMap"));
    }
    // The OpenGL ES 2 path lights its models through the dark map.
    Platform::s_isOpenGLES2 = true;
    s.remote->SetSkin(0);
    EXPECT_EQ(s.skins[0], SkinMap(s.body, "DiffuseDarkMap"));
    EXPECT_EQ(s.skins[1], SkinMap(s.body, "DiffuseMap"));

    // A peer's skin outside the list, or a list entry outside the data folder, changes no
    // texture.
    for (int bad : {-1, 3, 256, 2})
        s.remote->SetSkin(bad);
    // The list has three entries, so -1, 3 and 256 lie outside it, and 2 is the "../outside.tga"
    // entry. After all four calls the dark map is still blue and the diffuse map still red.
    EXPECT_EQ(s.skins[0], SkinMap(s.head, "DiffuseDarkMap"));
    EXPECT_EQ(s.skins[1], SkinMap(s.head, "DiffuseMap"));
}

TEST(RemoteSkin, ATextureGivenToAnAddedSetReachesThatSetOnly)
{
    SRemoteSkin s;
    intrusive_ptr<video::CMaterial> hurt = video::CMaterial::allocate(s.renderer, "hurt", 0);
    // The returned 1 is the index of the new set; index 0 is the model's own materials. The later
    // calls choose their target by these numbers, so a different result stops the test here.
    ASSERT_EQ(1, s.object.AddMaterialToAllNodes(hurt.get(), {}));
    s.object.ChangeTextureOnMaterial(1, s.skins[1], "DiffuseMap");
    EXPECT_EQ(s.skins[1], SkinMap(hurt, "DiffuseMap"));
    EXPECT_FALSE(SkinMap(s.body, "DiffuseMap"));
    // The opposite direction: blue given to set 0 reaches the body and leaves the added material
    // red.
    s.object.ChangeTextureOnMaterial(0, s.skins[0], "DiffuseMap");
    EXPECT_EQ(s.skins[0], SkinMap(s.body, "DiffuseMap"));
    EXPECT_EQ(s.skins[1], SkinMap(hurt, "DiffuseMap"));
    s.object.ChangeTextureOnMaterial(5, s.skins[0], "DiffuseMap");  // no such set
    // A null texture does not clear the map: red is still there after this call and after the one
    // with the unknown set 5.
    s.object.ChangeTextureOnMaterial(1, nullptr, "DiffuseMap");
    EXPECT_EQ(s.skins[1], SkinMap(hurt, "DiffuseMap"));
}
