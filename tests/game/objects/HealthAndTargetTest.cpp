// The object's health and targeting queries, the health component's death listeners, and the
// components that listen for the death.
#include "game/objects/CGameObject.h"
#include "game/objects/CSoundEmitterComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A component of a given type that counts the object events it gets.
class CCountingComponent : public IComponent
{
public:
    // The type passed here matters beyond identification, because the health component accepts one
    // dead listener per type.
    CCountingComponent(int type, CGameObject* owner) : IComponent(type, owner) {}
    // Only the event id is kept, in arrival order, so a test can check both how many events came
    // and which one.
    void OnEvent(int type, const void* /*data*/) override { events.push_back(type); }
    std::vector<int> events;
};

// The maximum has to be set before ResetComponent, because the reset fills the health up to the
// maximum of that moment. Nothing here deletes the component once it is added, and callers use the
// returned pointer only while the object is alive.
CHealthComponent* AddHealth(CGameObject& o, float maxHealth)
{
    auto* health = new CHealthComponent(&o);
    health->SetMaxHealth(maxHealth);
    health->ResetComponent();
    o.AddComponent(health);
    return health;
}

} // namespace

TEST(GameObjectHealth, WithoutComponentsTheQueriesAnswerZeroAndFalse)
{
    CGameObject o(1);
    // Both setters are given values that differ from the expected answers, so an object that
    // stored them itself would fail here.
    o.SetHealth(50.0f);
    o.SetTargetVisible(true);
    EXPECT_EQ(0.0f, o.GetHealth());
    EXPECT_EQ(0.0f, o.GetMaxHealth());
    EXPECT_FALSE(o.IsDead());
    EXPECT_FALSE(o.IsTargetable());
    EXPECT_FALSE(o.IsTargetVisible());

    // A component that only answers the type ids is not a health or targetable component.
    CGameObject generic(2);
    generic.AddComponent(new IComponent(13, &generic));
    generic.AddComponent(new IComponent(14, &generic));
    EXPECT_EQ(0.0f, generic.GetMaxHealth());
    EXPECT_FALSE(generic.IsTargetable());
}

// The input to SetHealth on an object with a maximum of 100, and what the queries must report
// afterwards.
struct SHealthCase
{
    const char* what;
    float set;
    float health;
    bool dead;
};
// Each bound is tested on it and past it: 100 stays, 150 becomes 100, 0 stays and -5 becomes 0.
// NaN needs its own row because each ordered comparison with it is false, so a clamp written with
// comparisons alone can let it through.
static const SHealthCase HealthCases[] = {
    {"within range", 40.0f, 40.0f, false},
    {"full", 100.0f, 100.0f, false},
    {"above the maximum is clamped", 150.0f, 100.0f, false},
    {"zero is death", 0.0f, 0.0f, true},
    {"below zero reads as zero", -5.0f, 0.0f, true},
    {"NaN reads as zero", std::nanf(""), 0.0f, true},
    {"a tiny positive value lives", 0.001f, 0.001f, false},
};

TEST(GameObjectHealth, SetHealthGoesToTheHealthComponent)
{
    for (const SHealthCase& c : HealthCases) {
        CGameObject o(1);
        CHealthComponent* health = AddHealth(o, 100.0f);
        // The listener is not added to the object, so an event can reach it only through the dead
        // listener list.
        CCountingComponent listener(78, &o);
        health->AddDeadListener(&listener);
        o.SetHealth(c.set);
        EXPECT_EQ(c.health, o.GetHealth()) << c.what;
        EXPECT_EQ(100.0f, o.GetMaxHealth()) << c.what;
        EXPECT_EQ(c.dead, o.IsDead()) << c.what;
        EXPECT_EQ(c.dead ? 1u : 0u, listener.events.size()) << c.what;
        // For a row that is still alive, such as 40, this is the first death; for a row such as -5
        // it is the second. Either way the total must be exactly one event.
        o.SetHealth(0.0f);  // dying again tells nobody twice
        EXPECT_EQ(1u, listener.events.size()) << c.what;
        // 12 is the event id that a dead listener receives.
        EXPECT_EQ(12, listener.events.front()) << c.what;
    }
}

TEST(GameObjectHealth, ResetRevivesAtTheMaximum)
{
    CGameObject o(1);
    CHealthComponent* health = AddHealth(o, 80.0f);
    o.SetHealth(0.0f);
    ASSERT_TRUE(o.IsDead());
    // The reset does two things that are checked apart: it ends the dead state and it refills the
    // health to 80.
    health->ResetComponent();
    EXPECT_FALSE(o.IsDead());
    EXPECT_EQ(80.0f, o.GetHealth());
    health->SetMaxHealth(30.0f);  // a lower maximum takes the health down with it
    EXPECT_EQ(30.0f, o.GetHealth());
}

TEST(HealthComponent, DeadListenersAreAtMostEightOnePerType)
{
    CGameObject o(1);
    CHealthComponent* health = AddHealth(o, 10.0f);
    std::vector<std::unique_ptr<CCountingComponent>> listeners;
    for (int type = 70; type < 80; ++type)  // ten types: the ninth and tenth are refused
        listeners.emplace_back(new CCountingComponent(type, &o));
    // It shares type 70 with listeners[0] but is another object, which tells a match by type from
    // a match by pointer.
    CCountingComponent sameType(70, &o);
    for (auto& l : listeners)
        health->AddDeadListener(l.get());
    health->AddDeadListener(&sameType);
    health->AddDeadListener(listeners[0].get());
    EXPECT_EQ(8, health->GetDeadListenerCount());

    // Removal goes by pointer: if it went by type, this call would drop listeners[0] and the count
    // would fall to 7.
    health->RemoveDeadListener(&sameType);  // not a member: nothing changes
    EXPECT_EQ(8, health->GetDeadListenerCount());
    health->RemoveDeadListener(listeners[1].get());
    EXPECT_EQ(7, health->GetDeadListenerCount());

    listeners[2]->Enable(false);  // a paralysed listener still hears of the death
    o.SetHealth(0.0f);
    for (int i = 0; i < 10; ++i) {
        // Types 70 to 77 were accepted and 71 was removed again, so seven listeners hear of the
        // death; 78 and 79 never got in.
        const bool told = i < 8 && i != 1;
        EXPECT_EQ(told ? 1u : 0u, listeners[i]->events.size()) << "listener of type " << 70 + i;
    }
    EXPECT_TRUE(sameType.events.empty());
}

struct STargetCase
{
    bool targetable;
    bool visible;
};
// All four combinations are listed to prove that neither flag changes the other.
static const STargetCase TargetCases[] = {{false, false}, {false, true}, {true, false}, {true, true}};

TEST(GameObjectTargeting, FlagsComeFromTheTargetableComponent)
{
    for (const STargetCase& c : TargetCases) {
        CGameObject o(1);
        auto* target = new CTargetableComponent(&o);
        o.AddComponent(target);
        target->SetTargetable(c.targetable);
        o.SetTargetVisible(c.visible);
        EXPECT_EQ(c.targetable, o.IsTargetable()) << c.targetable << c.visible;
        // SetTargetable also decides whether the component counts as enabled, while visibility
        // leaves that state alone.
        EXPECT_EQ(c.targetable, target->IsEnabled()) << c.targetable << c.visible;
        EXPECT_EQ(c.visible, o.IsTargetVisible()) << c.targetable << c.visible;
        EXPECT_EQ(c.visible, target->IsTargetVisible()) << c.targetable << c.visible;
    }
}

TEST(SoundEmitterDeath, ListensToTheHealthComponentWhenThereIsOne)
{
    struct SCase
    {
        bool withHealth;
        int listeners;
    };
    const SCase cases[] = {{true, 1}, {false, 0}};
    for (const SCase& c : cases) {
        CGameObject o(1);
        // The health component goes in before the emitter, so that it is already there for the
        // emitter to register with.
        CHealthComponent* health = c.withHealth ? AddHealth(o, 10.0f) : nullptr;
        auto* emitter = new CSoundEmitterComponent(&o);
        o.AddComponent(emitter);
        if (health != nullptr) {
            EXPECT_EQ(c.listeners, health->GetDeadListenerCount());
        }
        // The flag is raised by hand first, since otherwise a cleared flag could not be told from
        // one that was never set.
        emitter->m_canStart = true;
        // Without a health component this call changes nothing, so no death is sent and the flag
        // stays true.
        o.SetHealth(0.0f);
        // Only a death from the health component clears the permission to start.
        EXPECT_EQ(!c.withHealth, emitter->m_canStart) << c.withHealth;
    }
}
