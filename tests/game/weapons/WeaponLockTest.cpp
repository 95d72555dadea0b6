// Lock-on over time on a weapon whose states set holds an idle state: the lock builds while the
// target is aimed at, completes after the lock time, survives 5000 ms without the crosshair on
// it while the target stays in the cone, and is renewed by aiming at it again.
#include "engine/core/IDevice.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "tools/golfile/lib/GolWriter.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/StateSetRecord.h"
#include "game/objects/WeaponRecords.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;

namespace {

// Drives a weapon's lock-on by hand, with no game loop: UpdateTarget tells the weapon what is
// under the crosshair, Update passes milliseconds, and the tests read the locked object, the lock
// timer and the grace left. One fixture sets a gun and a lockable dummy 1000 units along Y; the
// other builds a level on a null video device so that the marker's nodes can be inspected. A moved
// dummy gets its own Update before the weapon is asked again. The weapon is never handed the
// level, yet its lock state has to show up there.
struct SLockRange
{
    explicit SLockRange(int lockTime)
    {
        CContainerState idle;
        idle.m_name = "idle";
        idle.m_type = CWeaponComponent::ST_IDLE;
        idle.m_loop = true;
        states.m_states = {idle};
        weaponRecord.m_name = "launcher";
        weaponRecord.m_clipSize = 3;
        weaponRecord.m_maxAmmo = 30;
        weaponRecord.m_pelletCount = 1;
        weaponRecord.m_lockTime = lockTime;
        weaponRecord.m_lockAngle = 30;
        weaponRecord.m_fireModes.resize(1);
        weaponRecord.m_fireModes[0].m_projectileId = -1;
        // The states set is attached, loaded and initialised before the weapon component joins the
        // same object, so the idle state is already in place when the weapon initialises.
        auto* s = new CStatesSetComponent(&gun);
        s->SetTemplate(&states);
        gun.AddComponent(s);
        s->Load(nullptr);
        s->Init();
        weapon = new CWeaponComponent(&gun);
        weapon->SetTemplate(&weaponRecord);
        gun.AddComponent(weapon);
        weapon->Load(nullptr);
        weapon->Init();

        targetRecord.m_targetable = true;
        targetRecord.m_lockable = true;
        CContainerCapsule body;
        body.m_radius = 20.0f;
        body.m_damageFactor = 1.0f;
        targetRecord.m_bodies = {body};
        dummy.SetPosition(vector3df(0, 1000, 0));
        target = new CTargetableComponent(&dummy);
        target->SetTemplate(&targetRecord);
        dummy.AddComponent(target);
        target->Load(nullptr);
        target->Init();
        target->OnObjActivate();
        // A zero-time update settles the target at its position before any test aims at it.
        target->Update(0);
    }
    // Builds what a crosshair hit would report: the dummy and its first body. Index 0 is valid
    // because the record lists exactly one body. The const_cast is needed because dummy is const
    // inside this const method.
    TTarget Aimed() const
    {
        TTarget t;
        t.m_target = const_cast<CGameObject*>(&dummy);
        t.m_body = target->GetBodies()[0];
        return t;
    }
    // The three records are declared before the objects whose components are given their
    // addresses. Members are destroyed in reverse order, so the records outlive both objects.
    CComponentStateSet states;
    CComponentWeapon weaponRecord;
    CComponentTargetable targetRecord;
    CGameObject gun{1008};
    CGameObject dummy{7};
    CWeaponComponent* weapon = nullptr;
    CTargetableComponent* target = nullptr;
};

} // namespace

TEST(WeaponLock, BuildsCompletesHoldsFiveSecondsAndIsRenewed)
{
    SLockRange r(300);
    TTarget aimed = r.Aimed();
    TTarget none;
    r.weapon->UpdateTarget(aimed);
    EXPECT_EQ(&r.dummy, r.weapon->GetLockedObject());
    // 0 means a lock has begun but no time has passed; -1, checked at the end, means there is
    // none.
    EXPECT_EQ(0, r.weapon->GetLockTimer());
    for (int i = 0; i < 4; ++i)
        r.weapon->Update(100);
    // The timer runs on past the lock time of 300: four steps of 100 give 400.
    EXPECT_EQ(400, r.weapon->GetLockTimer());
    EXPECT_EQ(5000, r.weapon->GetLockGrace());
    // The crosshair leaves the target, which stays straight ahead: the lock holds 5000 ms.
    r.weapon->UpdateTarget(none);
    // Four steps use 4000 of the 5000 ms, so the lock must still stand after the last one, with
    // 1000 ms to spare.
    for (int i = 0; i < 4; ++i) {
        r.weapon->Update(1000);
        r.weapon->UpdateTarget(none);
        EXPECT_EQ(&r.dummy, r.weapon->GetLockedObject()) << i;
    }
    // Aiming at it again renews the grace.
    r.weapon->UpdateTarget(aimed);
    // The grace reads the full 5000 after this step, so time spent aiming does not count against
    // it.
    r.weapon->Update(100);
    EXPECT_EQ(5000, r.weapon->GetLockGrace());
    r.weapon->UpdateTarget(none);
    // Five steps of 1000 use up the renewed grace exactly, so a lock with nothing left is dropped,
    // not kept for one more step.
    for (int i = 0; i < 5; ++i)
        r.weapon->Update(1000);
    r.weapon->UpdateTarget(none);
    EXPECT_EQ(nullptr, r.weapon->GetLockedObject());
    EXPECT_EQ(-1, r.weapon->GetLockTimer());
}

TEST(WeaponLock, ATargetLeavingTheConeLosesTheLockAndLockTimeZeroNeverLocks)
{
    SLockRange r(300);
    TTarget aimed = r.Aimed();
    TTarget none;
    r.weapon->UpdateTarget(aimed);
    for (int i = 0; i < 4; ++i)
        r.weapon->Update(100);
    // Seen from the gun, this is about 84 degrees off the Y axis, against a half cone of 15.
    r.dummy.SetPosition(vector3df(1000, 100, 0));  // far outside half of the 30-degree cone
    r.target->Update(0);
    // No weapon Update has run since the move, so the loss comes from the cone alone and not from
    // the grace running out.
    r.weapon->UpdateTarget(none);
    EXPECT_EQ(nullptr, r.weapon->GetLockedObject());

    // With a lock time of 0, aiming straight at a lockable target leaves the timer at -1: no lock
    // even begins.
    SLockRange zero(0);
    TTarget again = zero.Aimed();
    zero.weapon->UpdateTarget(again);
    EXPECT_EQ(nullptr, zero.weapon->GetLockedObject());
    EXPECT_EQ(-1, zero.weapon->GetLockTimer());
}

namespace {

// A level whose lock-on marker (library object 4508) has the reticle "target" and the locked
// look "target_locked" in its scene.
struct SMarkerLevel
{
    SMarkerLevel()
    {
        // The builder is replaced before the level exists, so the marker's scene comes from here
        // and not from a file on disk. Both named nodes start hidden, so one found visible later
        // was switched on by the code under test. Other file names get a bare root.
        previous = SetObjectSceneBuilder([](const char* file) {
            auto* root = new vantry::scene::CEmptySceneNode(-1);
            if (std::string(file) == "marker.bdae") {
                for (const char* name : {"target", "target_locked"}) {
                    auto* node = new vantry::scene::CEmptySceneNode(-1);
                    node->setName(name);
                    node->setVisible(false);
                    root->addChild(node);
                    // The parent holds its own reference after addChild, so the creation reference
                    // is released here.
                    node->drop();
                }
            }
            return root;
        });
        device = vantry::createDevice(vantry::video::EDT_NULL, vantry::core::dimension2d<int>(1024, 600), 16, false,
                                      false, false, nullptr);
        auto mesh = std::make_shared<CComponentMesh>();
        mesh->m_fileName = "marker.bdae";
        // The library is written in memory with the marker as its one object, under the id the
        // level uses for its targeting effect.
        const std::vector<unsigned char> bytes =
            golfile::WriteLibrary({{CLevel::TARGETING_EFFECT_TEMPLATE, "marker", {}, {{1, true, mesh}}}});
        level = std::make_unique<CLevel>();
        level->SetSceneManager(device->getSceneManager());
        level->SetObjectManager(
            std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        // Init comes last, once the scene manager and the object library that the marker needs are
        // both set.
        level->Init();
    }
    ~SMarkerLevel()
    {
        // The level goes first because it uses the device's scene manager; the previous builder is
        // put back last so that later tests do not get this one.
        level.reset();
        if (device != nullptr)
            device->drop();
        SetObjectSceneBuilder(previous);
    }
    // Searches only below the marker's own scene node. A missing node also counts as not shown, so
    // a false result alone does not prove that the node exists.
    bool Shown(const char* name) const
    {
        const vantry::scene::ISceneNode* node =
            device->getSceneManager()->getSceneNodeFromName(name, level->GetTargetingEffect()->GetSceneNode());
        return node != nullptr && node->isVisible();
    }
    ObjectSceneBuilder previous;
    vantry::IDevice* device = nullptr;
    std::unique_ptr<CLevel> level;
};

} // namespace

TEST(WeaponLock, TheLevelsMarkerFollowsTheLockFromItsStartToItsCompletionAndItsLoss)
{
    SLockRange r(300);
    SMarkerLevel m;
    // Fatal on failure, since the checks below dereference the effect.
    ASSERT_NE(nullptr, m.level->GetTargetingEffect());
    TTarget aimed = r.Aimed();
    TTarget none;
    r.weapon->UpdateTarget(aimed);
    EXPECT_EQ(r.target->GetBodies()[0], m.level->m_targetBody);
    EXPECT_TRUE(m.level->GetTargetingEffect()->IsEnabled());
    EXPECT_TRUE(m.Shown("target"));
    EXPECT_FALSE(m.Shown("target_locked"));
    // 200 of 300 ms: the reticle stage. The next 200 bring the total to 400 and swap the two
    // nodes.
    r.weapon->Update(200);
    EXPECT_FALSE(m.Shown("target_locked")) << "locked before the lock time";
    r.weapon->Update(200);
    EXPECT_TRUE(m.Shown("target_locked"));
    EXPECT_FALSE(m.Shown("target"));
    EXPECT_TRUE(m.level->m_lockSoundPlayed);
    // The target leaves the cone: the lock and the marker go.
    r.dummy.SetPosition(vector3df(1000, 100, 0));
    r.target->Update(0);
    r.weapon->UpdateTarget(none);
    EXPECT_EQ(nullptr, r.weapon->GetLockedObject());
    EXPECT_EQ(nullptr, m.level->m_targetBody);
    EXPECT_FALSE(m.level->GetTargetingEffect()->IsEnabled());
    // The sound flag falls with the lock, so it describes the current lock and not an earlier one.
    EXPECT_FALSE(m.level->m_lockSoundPlayed);
}
