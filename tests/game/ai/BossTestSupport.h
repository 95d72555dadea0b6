// Level pools for the boss tests, written as a game-objects library: the tentacle (template
// 20, its component 54 growing 1000 units a second between joints "base" and "tip"), its
// segments (21) and root (22), a drone (700) and the teleport effect (2059). Segments get a
// model of their own (Segment): a root node with the joint "base" at the origin and "tip"
// 100 units along the segment axis (0, -1, 0).
#pragma once

#include "engine/scene/CEmptySceneNode.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/level/CZone.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/weapons/CHealthComponent.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tools/golfile/lib/GolWriter.h"

#include <string>

#include <memory>
#include <vector>

using Boss = CAlienBossAIComponent;

// Owns the library bytes, the manager made from them and the pool record. The pools receive the
// last two as plain pointers, so keep this object alive as long as the pools are in use.
struct SBossPools
{
    static constexpr int DRONE = 700;
    static constexpr int EFFECT = 2059;

    // The segment count sets both the size of the segment pool and how many segments get a model.
    // With models set to false the segments keep whatever node the library gave them.
    explicit SBossPools(ILevelPool& pools, int tentacleSpeed = 1000, int segments = 8, bool models = true)
    {
        auto tentacle = std::make_shared<CComponentTentacleAI>();
        // The two joint names must match the node names given in Segment(), since the record
        // refers to the joints by name.
        tentacle->m_growSpeed = tentacleSpeed;
        tentacle->m_segmentBaseNode = "base";
        tentacle->m_segmentTipNode = "tip";
        bytes = golfile::WriteLibrary({{20, "tentacle", {}, {{0, true, nullptr}, {54, true, tentacle}}},
                                       {21, "segment", {}, {{0, true, nullptr}}},
                                       {22, "root", {}, {{0, true, nullptr}}},
                                       {DRONE, "drone", {}, {{0, true, nullptr}}},
                                       {EFFECT, "effect", {}, {{0, true, nullptr}}}});
        // The manager is given the address and size of the byte vector, so the vector must be
        // filled first and not changed afterwards.
        manager = std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        // The third number of each row is how many objects the pool holds: two tentacles, the
        // chosen number of segments, two roots, two drones and one effect.
        record.m_pools = {{20, -1, 2, 0}, {21, -1, segments, 0}, {22, -1, 2, 0}, {DRONE, -1, 2, 0}, {EFFECT, -1, 1, 0}};
        pools.Create(&record, manager.get());
        // The elements are requested after the pools exist and before they are initialised;
        // objects can be taken only after that.
        for (int id : {20, 21, 22, DRONE, EFFECT})
            pools.RequestElementById(id);
        pools.InitPools(0, pools.GetPoolsCount());
        // Every segment gets its model: taken once, then handed back.
        std::vector<CGameObject*> taken;
        // All segments are taken before any is returned. Handing each back at once could yield the
        // same object again and leave others without a model. A pool that runs out early ends the
        // loop.
        for (int i = 0; models && i < segments; ++i) {
            CGameObject* s = pools.GetElementById(21);
            if (s == nullptr)
                break;
            s->SetSceneNode(Segment());
            taken.push_back(s);
        }
        for (CGameObject* s : taken)
            s->ReqInvalidate();
    }

    static vantry::scene::ISceneNode* Segment()
    {
        // Each child is dropped once the root holds it, so the root alone keeps it alive. The root
        // is returned with its first reference still held. With the tip 100 units out, a tentacle
        // growing 1000 units a second covers one segment in 0.1 seconds.
        auto* root = new vantry::scene::CEmptySceneNode(1);
        auto* base = new vantry::scene::CEmptySceneNode(2);
        base->setName("base");
        root->addChild(base);
        base->drop();
        auto* tip = new vantry::scene::CEmptySceneNode(3);
        tip->setName("tip");
        tip->setPosition(vantry::core::vector3df(0.0f, -100.0f, 0.0f));
        root->addChild(tip);
        tip->drop();
        return root;
    }

    // Members are destroyed in reverse order, so the bytes outlive the manager that was made from
    // them.
    std::vector<unsigned char> bytes;
    std::unique_ptr<CGameObjectManager> manager;
    CComponentLevelPool record;
};

// The boss with its protected steps reachable.
class CTestBoss : public CAlienBossAIComponent
{
public:
    using CAlienBossAIComponent::CAlienBossAIComponent;
    using CAlienBossAIComponent::UpdateAttack;
    using CAlienBossAIComponent::UpdateNextAttack;
    using CAlienBossAIComponent::UpdateWrist;
};

// Every named state of the boss; the attack states have type 9 (the pause does not run
// during them and the boss does not move).
inline std::vector<CContainerState> BossStates()
{
    std::vector<CContainerState> states;
    // States are added in the order of the boss's constants, so the entry at position i carries
    // the name of state i.
    for (int i = 0; i < Boss::S_COUNT; ++i) {
        CContainerState s;
        s.m_name = Boss::StateNames[i];
        s.m_loop = true;
        const std::string name = s.m_name;
        // Only the first six letters count, and case matters: any name that starts with "Attack"
        // gets type 9, and every other name gets 0.
        s.m_type = name.compare(0, 6, "Attack") == 0 ? 9 : 0;
        states.push_back(s);
    }
    return states;
}

// The boss object: states set, motion, awareness, health, boss; a player 1500 units away.
struct SBoss
{
    // Puts the object together but leaves the boss unloaded and no component initialised, so a
    // test can still change the record, or add a model, before it calls Init().
    SBoss()
    {
        player->m_bodyHeight = 180.0f;
        level.SetPlayer(player.get());
        object.SetPosition(vantry::core::vector3df(0, 0, 0));
        object.m_bodyHeight = 300.0f;
        statesRecord.m_states = BossStates();
        states = new CStatesSetComponent(&object);
        states->SetTemplate(&statesRecord);
        object.AddComponent(states);
        states->Load(nullptr);
        healthRecord.m_maxHealth = 1000.0f;
        health = new CHealthComponent(&object);
        health->SetTemplate(&healthRecord);
        object.AddComponent(health);
        health->Load(nullptr);
        motion = new CMotionComponent(&object);
        object.AddComponent(motion);
        motion->Load(nullptr);
        // The senses reach far past the player's 1500 units and all the way round, so neither
        // distance nor facing should hide the player.
        senses.m_sightDistance = senses.m_alertSightDistance = 100000.0f;
        senses.m_sightAngle = senses.m_alertSightAngle = 360.0f;
        senses.m_hearingDistance = 100000.0f;
        awareness = new CAwarenessComponent(&object);
        object.AddComponent(awareness);
        awareness->SetTemplate(&senses);
        awareness->Load(nullptr);
        boss = new CTestBoss(&object);
        object.AddComponent(boss);
        boss->SetTemplate(&record);
        // The component already holds the record's address, so these values may be filled in after
        // SetTemplate, as long as it is before Load. The player at 1500 stands exactly at the
        // preferred distance, inside the shooting distance of 3000 and outside the close range of
        // 300.
        record.m_shootDistance = 3000;
        record.m_preferredDistance = 1500;
        record.m_closeRange = 300;
        record.m_attackInterval = 1000;
        record.m_wristTurnSpeed = 180;
        record.m_repathInterval = 1000;
    }
    // Call once, after the record is complete. The boss is loaded here and initialised last, when
    // the components beside it are ready.
    void Init()
    {
        boss->Load(nullptr);
        states->Init();
        health->Init();
        motion->Init();
        awareness->Init();
        boss->Init();
    }
    // The boss sees its target and is free to attack.
    void Alert()
    {
        awareness->DetectTarget(player.get());
        awareness->Alert(true, false, player.get());
        boss->OnEvent(15, nullptr);  // the taunt is over
    }
    // Replaces the whole attack list, keeping the order given; an empty list leaves no attacks.
    // Only the kind is set, and the other fields keep their defaults.
    void Sequence(std::initializer_list<int> kinds)
    {
        record.m_attackSequence.clear();
        for (int k : kinds) {
            CContainerAttack a;
            a.m_kind = k;
            record.m_attackSequence.push_back(a);
        }
    }
    int Slot0() const { return states->GetCurrentStateIdxOnSlot(0); }
    // Turns one of the boss's state constants into the index used by the states component, so that
    // In() compares two numbers of the same sort.
    int Idx(int state) const { return boss->GetStateIndex(state); }
    bool In(int state) const { return Slot0() == Idx(state); }
    // Wrist nodes (and the other five) under a model root, so weapon changes turn wrists.
    void AddModel()
    {
        model = new vantry::scene::CEmptySceneNode(1);
        const char* names[7] = {"n0", "wrist0", "wrist1", "rocket", "n4", "muzzle", "anchor"};
        std::string* fields[7] = {&record.m_node1, &record.m_node2, &record.m_node3, &record.m_node4,
                                  &record.m_node5, &record.m_laserNode, &record.m_node7};
        // Name i goes to both node i and record field i, so the two arrays must stay in step. For
        // i = 1, node 11 is called "wrist0" and m_node2 holds that name.
        for (int i = 0; i < 7; ++i) {
            auto* n = new vantry::scene::CEmptySceneNode(10 + i);
            n->setName(names[i]);
            model->addChild(n);
            n->drop();
            *fields[i] = names[i];
        }
        object.SetSceneNode(model);
    }
    // The object lets go of the model first, then the fixture drops the reference it has held
    // since creation. Without AddModel() there is nothing to drop.
    ~SBoss()
    {
        object.SetSceneNode(nullptr);
        if (model != nullptr)
            model->drop();
    }

    // The order of these members matters. The object is declared after the world, the player and
    // the records, so it is destroyed before them and its components never outlive the data they
    // point to.
    SCollisionWorld world;
    CLevel& level = world.level;
    CAIController ai{nullptr};
    std::unique_ptr<CGameObject> player = MakeActor(1, 1500, 0, 0, 1);
    CComponentAlienBossAI record;
    CComponentStateSet statesRecord;
    CComponentAwareness senses;
    CComponentHealth healthRecord;
    CGameObject object{500, 38001};  // the boss's library object, which its health knows
    CStatesSetComponent* states = nullptr;
    CHealthComponent* health = nullptr;
    CMotionComponent* motion = nullptr;
    CAwarenessComponent* awareness = nullptr;
    CTestBoss* boss = nullptr;
    vantry::scene::CEmptySceneNode* model = nullptr;
};

// Makes a waypoint for the zone and adds it there. The pointer returned is for the test's further
// use, such as setting more fields.
inline CWayPointObject* AddWayPoint(CZone& zone, int id, const vantry::core::vector3df& p)
{
    auto* wp = new CWayPointObject(&zone);
    wp->m_id = id;
    wp->m_position[0] = p.X;
    wp->m_position[1] = p.Y;
    wp->m_position[2] = p.Z;
    zone.AddWayPoint(wp);
    return wp;
}

