// The health component: notices 9 to 13 in their order, the writable damage that hurt
// listeners may change, the cool-down, kill, and the checkpoint block.
#include "game/app/CMemoryStream.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the notices it hears; optionally rewrites the damage of notice 9 or clears the flag
// of notice 13.
class CHealthNoticeListener : public IComponent
{
public:
    // The listener is never added to the object as a component. The fixture registers it by hand
    // for hurt and dead notices, so it hears only what the health component sends to those two
    // lists.
    CHealthNoticeListener(int type, CGameObject* owner) : IComponent(type, owner) {}
    void OnEvent(int type, const void* data) override
    {
        // The type is recorded before the data is touched, so a notice counts even when its data
        // is null or is rewritten below.
        notices.push_back(type);
        // The data arrives const, but it is the damage the component goes on to use, so the cast
        // writes straight into the hit being handled.
        if (type == CHealthComponent::EVENT_HURT && rewriteReaction && data != nullptr)
            static_cast<CDamage*>(const_cast<void*>(data))->m_reactionIndex = CDamage::REACTION_NONE;
        // Notice 13 carries a bool. Setting it to false leaves the object dead but keeps it from
        // becoming a corpse.
        if (type == CHealthComponent::EVENT_DEATH_OVER && keepAlive && data != nullptr)
            *static_cast<bool*>(const_cast<void*>(data)) = false;
    }
    std::vector<int> notices;
    bool rewriteReaction = false;
    bool keepAlive = false;
};

// Member order matters: the listener is built from the object's address, so the object comes
// first. Destruction runs in reverse, so the record given to the component as its template goes
// last.
struct SHealthFixture
{
    explicit SHealthFixture(float maxHealth, int cooldown = 0)
    {
        // The record is filled before the component receives it and is initialised, because the
        // tests expect health to equal this maximum straight after construction.
        record.m_maxHealth = maxHealth;
        record.m_minHurtDuration = cooldown;
        health = new CHealthComponent(&object);
        health->SetTemplate(&record);
        object.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        health->AddHurtListener(&listener);
        health->AddDeadListener(&listener);
    }
    CDamage Hit(float amount) const
    {
        CDamage d;
        d.m_amount = amount;
        return d;
    }
    CComponentHealth record;
    CGameObject object{7};
    CHealthComponent* health = nullptr;
    CHealthNoticeListener listener{90, &object};
};

} // namespace

TEST(HealthComponent, NoticesNineToThirteenComeInOrder)
{
    SHealthFixture f(100.0f);
    EXPECT_EQ(100.0f, f.health->GetHealth());
    f.object.ReceiveDamage(f.Hit(30.0f), false);
    EXPECT_EQ(70.0f, f.health->GetHealth());
    // Without an animation component a hurt ends at once.
    EXPECT_EQ((std::vector<int>{9, 10}), f.listener.notices);
    f.listener.notices.clear();
    // 80 is more than the 70 left, so this hit kills. A killing hit sends 12 and 13 in place of 9
    // and 10.
    f.object.ReceiveDamage(f.Hit(80.0f), false);
    EXPECT_TRUE(f.health->IsDead());
    EXPECT_TRUE(f.health->IsCorpse());
    EXPECT_EQ((std::vector<int>{12, 13}), f.listener.notices);
    f.listener.notices.clear();
    f.object.ReceiveDamage(f.Hit(10.0f), false);  // the dead take nothing more
    EXPECT_TRUE(f.listener.notices.empty());
    // The total is 30 + 80 = 110: the killing hit counts in full, beyond the 70 health left, and
    // the 10 dealt to the dead adds nothing.
    EXPECT_EQ(110.0f, f.health->GetTotalDamage());
}

TEST(HealthComponent, HurtListenersRewriteTheDamageAndTheComponentReadsItBack)
{
    SHealthFixture f(100.0f);
    f.listener.rewriteReaction = true;
    f.object.ReceiveDamage(f.Hit(10.0f), false);
    // Reaction -2 written by the listener: no hurt reaction, so no notice 10 follows.
    EXPECT_EQ((std::vector<int>{9}), f.listener.notices);
    // Only the reaction is suppressed; the 10 points are still taken.
    EXPECT_EQ(90.0f, f.health->GetHealth());
}

TEST(HealthComponent, HitsDuringTheCooldownOnlySendEleven)
{
    SHealthFixture f(100.0f, 500);
    f.object.ReceiveDamage(f.Hit(1.0f), false);
    // The first hurt starts the timer at the record's minimum hurt duration.
    EXPECT_EQ(500, f.health->GetHurtTimer());
    f.listener.notices.clear();
    f.object.ReceiveDamage(f.Hit(1.0f), false);
    EXPECT_EQ((std::vector<int>{11}), f.listener.notices);
    // 600 outlasts the 500 on the timer, so the next hit is a full hurt again.
    f.health->Update(600);
    f.listener.notices.clear();
    f.object.ReceiveDamage(f.Hit(1.0f), false);
    EXPECT_EQ((std::vector<int>{9, 10}), f.listener.notices);
    // Three hits of 1 leave 97: the hit during the cool-down cost health too, though it sent no
    // hurt notice.
    EXPECT_EQ(97.0f, f.health->GetHealth());
}

TEST(HealthComponent, KillAndZeroDamageAndAListenerThatKeepsTheBody)
{
    struct SCase
    {
        const char* what;
        float amount;
        bool kill;
        bool keepAlive;
        bool dead;
        bool corpse;
        std::vector<int> notices;
    };
    const SCase cases[] = {
        {"zero damage still hurts", 0.0f, false, false, false, false, {9, 10}},
        {"kill takes everything", 1.0f, true, false, true, true, {12, 13}},
        {"a listener may keep the body", 1.0f, true, true, true, false, {12, 13}},
    };
    for (const SCase& c : cases) {
        // Each case needs a new fixture, since a dead component ignores further hits and the
        // notices would pile up.
        SHealthFixture f(50.0f);
        f.listener.keepAlive = c.keepAlive;
        f.object.ReceiveDamage(f.Hit(c.amount), c.kill);
        EXPECT_EQ(c.dead, f.health->IsDead()) << c.what;
        EXPECT_EQ(c.corpse, f.health->IsCorpse()) << c.what;
        EXPECT_EQ(c.notices, f.listener.notices) << c.what;
    }
}

TEST(HealthComponent, InvulnerableObjectsAndObjectsWithoutHealthIgnoreDamage)
{
    SHealthFixture f(40.0f);
    f.health->SetInvulnerable(true);
    f.object.ReceiveDamage(f.Hit(10.0f), false);
    EXPECT_EQ(40.0f, f.health->GetHealth());
    EXPECT_TRUE(f.listener.notices.empty());

    CGameObject bare(1);
    CDamage d;
    d.m_amount = 5.0f;
    // Even the kill flag has no effect without a health component.
    bare.ReceiveDamage(d, true);  // nothing to hand it to
    EXPECT_FALSE(bare.IsDead());
}

TEST(HealthComponent, CheckpointBlockRoundTripsAndAShortBlockLeavesTheDefaults)
{
    SHealthFixture dead(10.0f);
    // A factor other than the default 1.0 shows that the value really came from the block. The hit
    // of 20 would kill even at a maximum of 10 * 1.5 = 15.
    dead.health->SetMaxHelthFactor(1.5f);
    dead.object.ReceiveDamage(dead.Hit(20.0f), false);
    CMemoryStream out(64);
    dead.health->SaveSave(&out);
    EXPECT_EQ(5, out.m_size);  // a bool and a float

    SHealthFixture back(10.0f);
    CMemoryStream in(out.m_buffer, static_cast<unsigned int>(out.m_size), false);
    back.health->SaveLoad(&in);
    EXPECT_FALSE(in.HasError());
    EXPECT_TRUE(back.health->IsDead());
    EXPECT_TRUE(back.health->IsCorpse());
    EXPECT_EQ(1.5f, back.health->GetMaxHealthFactor());
    // Loading a dead state also disables the owning object.
    EXPECT_FALSE(back.object.IsEnabled());

    SHealthFixture shortBlock(10.0f);
    // Three of the five bytes cannot hold both values, and the load then applies neither: the
    // component stays alive and its factor stays 1.0.
    CMemoryStream cut(out.m_buffer, 3u, false);
    shortBlock.health->SaveLoad(&cut);
    EXPECT_FALSE(shortBlock.health->IsDead());
    EXPECT_EQ(1.0f, shortBlock.health->GetMaxHealthFactor());
}
