// A health pack placed in a single-player level (no match running): the level's player who
// touches it is healed up to its maximum and the pack goes; a player at full health, out of
// reach or dead leaves it; the other kinds of power-up wait for a match.
#include "game/level/CLevel.h"
#include "game/multiplayer/CMpPowerUpComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/weapons/CHealthComponent.h"

#include <gtest/gtest.h>

#include <memory>

using vantry::core::vector3df;

namespace {

struct SHealthPackLevel
{
    SHealthPackLevel(int kind, float health, const vector3df& at) : player(1, 15), pack(700, 312)
    {
        player.m_bodyRadius = 0.4f;
        player.SetPosition(at);
        playerHealth = new CHealthComponent(&player);
        player.AddComponent(playerHealth);
        playerHealth->SetMaxHealth(100.0f);
        playerHealth->SetHealth(health);
        level.SetPlayer(&player);
        record.m_kind = kind;
        record.m_value2 = 1;  // the pack's radius
        record.m_amount = 40;
        component = new CMpPowerUpComponent(&pack);
        component->SetTemplate(&record);
        pack.AddComponent(component);
        component->Load(nullptr);
        component->Init();
        pack.SetPosition(vector3df(10, 0, 0));
    }
    ~SHealthPackLevel() { level.SetPlayer(nullptr); }

    CLevel level;
    CGameObject player;
    CGameObject pack;
    CHealthComponent* playerHealth = nullptr;
    CComponentMPPowerUp record;
    CMpPowerUpComponent* component = nullptr;
};

} // namespace

TEST(HealthPackOutsideMatch, HealsTheLevelsPlayerWhoTouchesItUpToItsMaximum)
{
    struct SCase
    {
        const char* what;
        int kind;
        float health;
        vector3df at;
        float healthAfter;
        bool taken;
    };
    const SCase cases[] = {
        {"hurt, touching", CMpPowerUpComponent::KIND_HEALTH_PACK, 30.0f, {10.5f, 0, 0}, 70.0f, true},
        {"nearly whole: held to the maximum", CMpPowerUpComponent::KIND_HEALTH_PACK, 90.0f, {10, 1, 0}, 100.0f, true},
        {"whole: left for later", CMpPowerUpComponent::KIND_HEALTH_PACK, 100.0f, {10, 0, 0}, 100.0f, false},
        {"out of reach (radius 1 + 0.4)", CMpPowerUpComponent::KIND_HEALTH_PACK, 30.0f, {11.5f, 0, 0}, 30.0f, false},
        {"double damage needs a match", CMpPowerUpComponent::KIND_DOUBLE_DAMAGE, 30.0f, {10, 0, 0}, 30.0f, false},
        {"increased health needs a match", CMpPowerUpComponent::KIND_INCREASED_HEALTH, 30.0f, {10, 0, 0}, 30.0f, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SHealthPackLevel l(c.kind, c.health, c.at);
        l.pack.Update(50);
        EXPECT_EQ(c.healthAfter, l.player.GetHealth());
        EXPECT_EQ(!c.taken, l.pack.IsEnabled());
        // Taken once: hurt again, the player gets nothing more from it.
        if (c.taken) {
            l.playerHealth->SetHealth(10.0f);
            l.pack.Update(50);
            EXPECT_EQ(10.0f, l.player.GetHealth());
        }
    }
}

TEST(HealthPackOutsideMatch, ADeadPlayerIsNotHealed)
{
    SHealthPackLevel l(CMpPowerUpComponent::KIND_HEALTH_PACK, 30.0f, {10, 0, 0});
    l.player.SetDead(true);
    l.playerHealth->SetHealth(0.0f);
    l.pack.Update(50);
    EXPECT_TRUE(l.pack.IsEnabled());
    EXPECT_TRUE(l.player.IsDead());
}
