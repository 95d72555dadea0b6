/*
 * Checks how a root node shows one of ten detail levels for each named part below it. Children are
 * sorted into level sets by their names when they are added, initLods fills the gaps, and each
 * onAnimate compares the squared distance to the active camera with the bounds of a shared table
 * and switches the nodes' visibility. The fixture holds the scene, camera, root and table; the
 * last two tests reach such a root through a loaded level and through the game's Collada factory.
 * The platform flag is global state, so the fixture sets it before each test and clears it
 * afterwards.
 */
#include "engine/collada/CColladaDatabase.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/Platform.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "game/render/CColladaLODSceneNode.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/levelfile/lib/LevelWriter.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/game/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantry;

namespace {

struct LodNodes : ::testing::Test
{
    LodNodes() : Table(std::make_shared<SLodTable>())
    {
        // With this flag off, initLods throws the finest level away, which would shift the level
        // numbers the other tests expect.
        Platform::s_isOpenGLES2 = true;
        Camera = new test::CTestCamera(nullptr);
        Scene.Manager->getRootSceneNode()->addChild(Camera);
        // The parent holds its own reference after addChild, so dropping the creator's one leaves
        // the scene as owner; Camera and Root stay usable as plain pointers while Scene lives.
        Camera->drop();
        Scene.Manager->setActiveCamera(Camera);
        Root = new CColladaRootLODSceneNode(Database, Table);
        Scene.Manager->getRootSceneNode()->addChild(Root);
        Root->drop();
    }
    ~LodNodes() override { Platform::s_isOpenGLES2 = false; }
    scene::ISceneNode* child(const char* name)
    {
        scene::CEmptySceneNode* n = new scene::CEmptySceneNode(-1);
        n->setName(name);
        Root->addChild(n);
        n->drop();
        return n;
    }
    // Bands from a margin of 1: band 0 at 10, band 1 at 20.
    void bands()
    {
        // Slot i holds the squared distance where level i begins and slot 10 + i the one where it
        // ends. The change at 10 with margin 1 gives 9 * 9 = 81 for the start of level 1 and 11 *
        // 11 = 121 for the end of level 0; the change at 20 gives 19 * 19 = 361 and 21 * 21 = 441.
        Table->Bounds[1] = 81;
        Table->Bounds[2] = 361;
        Table->Bounds[10] = 121;
        Table->Bounds[11] = 441;
    }
    // Root stands at the origin, so a camera at x = sqrt(s) is s away when squared. The result is
    // the level of the first set, so a child with a level name has to exist before the call.
    int animateAt(f32 squaredDistance)
    {
        Camera->setPosition(core::vector3df(std::sqrt(squaredDistance), 0, 0));
        Camera->updateAbsolutePosition(false);
        Root->onAnimate(++Now);
        return Root->getLods().sets()[0].current;
    }
    test::SGameScene Scene;
    collada::CColladaDatabase Database;
    std::shared_ptr<SLodTable> Table;
    test::CTestCamera* Camera = nullptr;
    CColladaRootLODSceneNode* Root = nullptr;
    u32 Now = 0;
};

// The text before the first level mark names the part, and a name without a valid mark opens no
// set, which leaves three. The LODD node stands in for each level that has no node of its own, and
// a level added later, as LOD2 is here, takes its slot back.
TEST_F(LodNodes, NamesMarkLevelsOfTheirPart)
{
    scene::ISceneNode* lod0 = child("rock_LOD0");
    scene::ISceneNode* def = child("rock_LODD");
    scene::ISceneNode* lod2 = child("rock_LOD2");
    scene::ISceneNode* both = child("tree_LOD1_LOD2");
    child("plain");
    scene::ISceneNode* empty = child("LOD1");
    child("rock_LODx");
    EXPECT_TRUE(Root->isLODEnabled());
    const std::vector<CLodSets::LodSet>& sets = Root->getLods().sets();
    ASSERT_EQ(3u, sets.size());
    EXPECT_EQ("rock_", sets[0].name);
    EXPECT_EQ(lod0, sets[0].levels[0]);
    EXPECT_EQ(def, sets[0].levels[1]);
    EXPECT_EQ(lod2, sets[0].levels[2]);
    for (int i = 3; i < 10; ++i)
        EXPECT_EQ(def, sets[0].levels[i]) << i;
    EXPECT_EQ(both, sets[1].levels[1]);
    EXPECT_EQ(both, sets[1].levels[2]);
    EXPECT_EQ("", sets[2].name);
    EXPECT_EQ(empty, sets[2].levels[1]);

    // Level -1 stands for the default node: the slots that showed it become empty, while levels 0
    // and 2 keep their own nodes. The reference taken above sees the change at once.
    Root->rmLod("rock_", -1);
    EXPECT_EQ(nullptr, sets[0].defaultNode);
    EXPECT_EQ(lod0, sets[0].levels[0]);
    EXPECT_EQ(lod2, sets[0].levels[2]);
    EXPECT_EQ(nullptr, sets[0].levels[1]);
    EXPECT_EQ(nullptr, sets[0].levels[9]);
}

struct SFillCase
{
    std::vector<int> present;
    std::vector<int> expected; // per level: the present level whose node it shows, -1 none
};

// A gap takes the nearest finer level, levels before the first present one take that one, and
// levels after the last stay empty. With 1 and 3 present, level 0 and level 2 both show 1, and 4
// to 9 show nothing.
TEST_F(LodNodes, InitLodsFillsMissingLevels)
{
    const SFillCase cases[] = {
        {{1, 3}, {1, 1, 1, 3, -1, -1, -1, -1, -1, -1}},
        {{2, 9}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 9}},
        {{0}, {0, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const SFillCase& c : cases) {
        Root->removeAll();
        std::vector<scene::ISceneNode*> nodes(10, nullptr);
        for (int level : c.present)
            nodes[size_t(level)] = child(("p_LOD" + std::to_string(level)).c_str());
        Root->initLods();
        const CLodSets::LodSet& set = Root->getLods().sets()[0];
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(c.expected[size_t(i)] < 0 ? nullptr : nodes[size_t(c.expected[size_t(i)])],
                      set.levels[i])
                << "level " << i;
    }
}

// Level 0 is removed from the children too, and the gap it leaves is filled from level 1.
TEST_F(LodNodes, WithoutProgrammableShadersTheFinestLevelGoes)
{
    Platform::s_isOpenGLES2 = false;
    child("m_LOD0");
    scene::ISceneNode* one = child("m_LOD1");
    Root->initLods();
    EXPECT_EQ(one, Root->getLods().sets()[0].levels[0]);
    EXPECT_EQ(1u, Root->getChildren().size());
}

struct SSwitchCase
{
    int from;   // -1: first choice
    f32 s;
    int level;
};

// The bands of neighbouring levels overlap, and inside the overlap the current level stays. At
// 100, between 81 and 121, level 0 stays 0 and level 1 stays 1, while a first choice takes the
// coarser 1. At 130 level 0 has ended, and at 80 level 1 has not begun.
TEST_F(LodNodes, SwitchingUsesTheBandsAsHysteresis)
{
    bands();
    const SSwitchCase cases[] = {
        {-1, 100, 1}, {0, 130, 1}, {0, 100, 0}, {1, 100, 1}, {1, 80, 0}, {0, 500, 2},
        {-1, 5, 0},   {-1, 1e9f, 2}, {2, 0, 0},
    };
    scene::ISceneNode* nodes[3] = {child("r_LOD0"), child("r_LOD1"), child("r_LOD2")};
    Root->initLods();
    for (const SSwitchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " at " << c.s);
        // Off and on again resets the current level to -1, so no row inherits the level of the row
        // before. A row with a starting level first goes to a distance that lies in that level's
        // band alone: 50, 200 or 1000.
        Root->EnableLODs(false);
        Root->EnableLODs(true);
        if (c.from >= 0) {
            const f32 at[3] = {50, 200, 1000};
            ASSERT_EQ(c.from, animateAt(at[c.from]));
        }
        EXPECT_EQ(c.level, animateAt(c.s));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(i == c.level, nodes[i]->isVisible()) << "node " << i;
        EXPECT_EQ(nodes[c.level], Root->GetCurrentLODNode());
    }
}

TEST_F(LodNodes, DefaultTableKeepsLevelZeroAndBadTablesStayInRange)
{
    child("a_LOD0");
    child("a_LOD1");
    Root->initLods();
    EXPECT_EQ(0, animateAt(1e30f));
    EXPECT_EQ(0, animateAt(1e30f));
    // A table whose level-0 lower bound is above the distance, and a NaN distance.
    Table->Bounds[0] = 1e9f;
    EXPECT_EQ(0, animateAt(4));
    // With all ten ends below any squared distance each level counts as passed, so the search has
    // to stop at the last one. The NaN distance below then leaves level 9 as it is.
    Table->Bounds[10] = -1;
    for (int i = 11; i < 20; ++i)
        Table->Bounds[i] = -1;
    EXPECT_EQ(9, animateAt(4)) << "never past level 9";
    Camera->setPosition(core::vector3df(std::nanf(""), 0, 0));
    Camera->updateAbsolutePosition(false);
    Root->onAnimate(++Now);
    EXPECT_EQ(9, Root->getLods().sets()[0].current);
}

// Switching off forgets the current level but leaves the last shown node visible; HideLODs is what
// hides it.
TEST_F(LodNodes, EnableAndHide)
{
    scene::ISceneNode* a = child("e_LOD0");
    Root->initLods();
    animateAt(1);
    Root->EnableLODs(false);
    EXPECT_EQ(-1, Root->getLods().sets()[0].current);
    EXPECT_TRUE(a->isVisible()) << "visibility untouched";
    Root->HideLODs();
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(nullptr, Root->GetCurrentLODNode());

    CColladaRootLODSceneNode* bare = new CColladaRootLODSceneNode(Database, nullptr);
    Scene.Manager->getRootSceneNode()->addChild(bare);
    bare->drop();
    EXPECT_EQ(nullptr, bare->GetCurrentLODNode()) << "no sets";
    bare->onAnimate(1);
}

TEST_F(LodNodes, TheTableOutlivesItsOwner)
{
    std::shared_ptr<SLodTable> owned = std::make_shared<SLodTable>();
    CColladaRootLODSceneNode* node = new CColladaRootLODSceneNode(Database, owned);
    // The node's share is now the only one, so the table has to live on through it.
    owned.reset();
    Scene.Manager->getRootSceneNode()->addChild(node);
    node->drop();
    scene::CEmptySceneNode* n = new scene::CEmptySceneNode(-1);
    n->setName("x_LOD0");
    node->addChild(n);
    n->drop();
    node->onAnimate(1); // reads the table the node shares
    EXPECT_EQ(0, node->getLods().sets()[0].current);
}

} // namespace

#include "game/app/CCustomColladaFactory.h"
#include "game/level/CLevel.h"

namespace {

TEST_F(LodNodes, APlacedObjectsModelFillsItsMissingLevels)
{
    // The level places object 7 of template 600, whose model has levels 0 and 2 only: seen
    // from the distance of level 1 it shows its level 0 instead of nothing.
    bands();
    scene::ISceneNode* levels[2] = {};
    CColladaRootLODSceneNode* built = nullptr;
    // The builder is global, so the previous one is kept and put back at the end. The lambda
    // refers to locals of this test and must not stay installed after it.
    const ObjectSceneBuilder previous = SetObjectSceneBuilder([&](const char*) -> scene::ISceneNode* {
        built = new CColladaRootLODSceneNode(Database, Table);
        const char* names[2] = {"tree_LOD0", "tree_LOD2"};
        for (int i = 0; i < 2; ++i) {
            scene::CEmptySceneNode* n = new scene::CEmptySceneNode(-1);
            n->setName(names[i]);
            built->addChild(n);
            n->drop();
            levels[i] = n;
        }
        return built;
    });
    auto mesh = std::make_shared<CComponentMesh>();
    mesh->m_fileName = "tree.bdae";
    const std::vector<unsigned char> library =
        golfile::WriteLibrary({{600, "tree", {}, {{0, false, nullptr}, {1, true, mesh}}}});
    CComponentBase base;
    base.m_id = 7;
    base.m_scale[0] = base.m_scale[1] = base.m_scale[2] = 1.0f;
    levelfile::SLevel file;
    file.Add(levelfile::Object(600, {{0, &base}}));
    const levelfile::Bytes bytes = levelfile::WriteLevel(file);
    {
        CLevel level;
        level.SetObjectManager(
            std::make_unique<CGameObjectManager>(library.data(), static_cast<unsigned int>(library.size()), nullptr));
        ASSERT_LE(0, level.LoadRawLvlFromMemory(bytes.data(), static_cast<unsigned int>(bytes.size()), "tree.lvc"));
        while (level.LoadStep()) {
        }
        ASSERT_FALSE(level.LoadFailed());
        ASSERT_NE(nullptr, built);
        Scene.Manager->getRootSceneNode()->addChild(built);  // the level here has no scene of its own
        // Squared distance 200 lies past the end of level 0 (121) and inside level 1 (81 to 441).
        Camera->setPosition(core::vector3df(std::sqrt(200.0f), 0, 0));
        Camera->updateAbsolutePosition(false);
        built->onAnimate(++Now);
        EXPECT_EQ(1, built->getLods().sets()[0].current);
        EXPECT_TRUE(levels[0]->isVisible()) << "level 1 is level 0's node";
        EXPECT_FALSE(levels[1]->isVisible());
    }
    SetObjectSceneBuilder(previous);
}

TEST_F(LodNodes, TheGameFactoryGivesRootsTheLevelsTable)
{
    std::unique_ptr<CLevel> level(new CLevel());
    level->m_lodRadius = 1;
    level->SetLodsDist(0, 10);
    collada::CRootSceneNode* root = CCustomColladaFactory::GetInstance()->createScene(Database);
    CColladaRootLODSceneNode* lod = dynamic_cast<CColladaRootLODSceneNode*>(root);
    ASSERT_NE(nullptr, lod);
    level.reset();
    // The destroyed level is no longer the source for new roots, yet the root made earlier still
    // shares its table. At distance 10 the square 100 is past 81, so the first choice is level 1.
    EXPECT_EQ(nullptr, CCustomColladaFactory::GetCurrentLodTable());
    scene::CEmptySceneNode* n = new scene::CEmptySceneNode(-1);
    n->setName("k_LOD1");
    lod->addChild(n);
    n->drop();
    scene::CEmptySceneNode* m = new scene::CEmptySceneNode(-1);
    m->setName("k_LOD0");
    lod->addChild(m);
    m->drop();
    Scene.Manager->getRootSceneNode()->addChild(lod);
    lod->drop();
    Camera->setPosition(core::vector3df(10, 0, 0));
    Camera->updateAbsolutePosition(false);
    lod->onAnimate(1);
    EXPECT_EQ(1, lod->getLods().sets()[0].current) << "the level's bands, after the level went";
}

} // namespace
