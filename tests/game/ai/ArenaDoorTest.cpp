// The written arena with a side room behind a door in its east wall: seen from the room's
// centre, the side room is hidden while the door is shut (locked as long as enemies live), shows
// once the last enemy has fallen and the player walks up to the door, and hides again when the
// player walks away and the door has closed.
#include "game/ai/CAIController.h"
#include "game/ai/CDoorAIComponent.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/weapons/CDamage.h"
#include "tests/game/ai/AITestSupport.h"
#include "tools/arenafile/lib/ArenaLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using vantry::core::vector3df;
using vantry::scene::SViewFrustum;

namespace {

// A camera at `cam` looking along +x (z up), 60 degrees to each side, 45 up and down.
SViewFrustum ArenaEastView(const vector3df& cam, float farD)
{
    const vector3df dir(1.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
    const vector3df right = dir.crossProduct(up);
    const float ch = std::cos(60.0f * 0.017453292f), sh = std::sin(60.0f * 0.017453292f);
    const float cv = std::cos(45.0f * 0.017453292f), sv = std::sin(45.0f * 0.017453292f);
    SViewFrustum f;
    f.CameraPosition = cam;
    auto through = [&](const vector3df& n) { return vantry::core::plane3df(n, -n.dotProduct(cam)); };
    f.Planes[SViewFrustum::VF_FAR_PLANE] = vantry::core::plane3df(dir, -dir.dotProduct(cam) - farD);
    f.Planes[SViewFrustum::VF_NEAR_PLANE] = vantry::core::plane3df(-dir, dir.dotProduct(cam) + 0.1f);
    f.Planes[SViewFrustum::VF_LEFT_PLANE] = through(right * -ch - dir * sh);
    f.Planes[SViewFrustum::VF_RIGHT_PLANE] = through(right * ch - dir * sh);
    f.Planes[SViewFrustum::VF_BOTTOM_PLANE] = through(up * -cv - dir * sv);
    f.Planes[SViewFrustum::VF_TOP_PLANE] = through(up * cv - dir * sv);
    return f;
}

} // namespace

TEST(ArenaDoor, TheSideRoomShowsOnlyWhileItsDoorIsOpen)
{
    arenafile::SArenaOptions options;
    options.door = true;
    const arenafile::SArena arena = arenafile::WriteArena(options);
    GlobalEventManager bus;
    auto player = MakeActor(1, 0, 0, 0, 1);
    arenafile::SLoadedArena loaded = arenafile::LoadArena(arena, player.get());
    ASSERT_NE(nullptr, loaded.level);
    ASSERT_NE(nullptr, loaded.door);
    CLevel& level = *loaded.level;
    CZonesManager& zones = *level.GetZonesManager();
    CZone* side = level.GetRoomFromID(arenafile::SIDE_ZONE);
    ASSERT_NE(nullptr, side);
    auto* door = dynamic_cast<CDoorAIComponent*>(loaded.door->GetComponent(CDoorAIComponent::TYPE));
    ASSERT_NE(nullptr, door);
    CZonePortal* portal = zones.FindPortal(arenafile::DOOR_PORTAL_ID);
    ASSERT_EQ(portal, door->GetPortal());

    std::string trace;
    // One frame of 50 ms; the camera at the player's eyes looks east through the doorway.
    auto step = [&](const char* what) {
        level.GetZonesManager()->Update(50);
        arenafile::PlayBodyKeys(loaded, 50);
        bus.UpdateEvents(50);
        zones.UpdateVisibility(ArenaEastView(player->GetPosition() + vector3df(0.0f, 0.0f, 160.0f), 3000.0f));
        return std::string(what) + (side->m_visible ? " side shown" : " side hidden") +
               (portal->m_enabled ? ", portal open" : ", portal shut");
    };
    // Enemies live: the door stays shut even with the player at it.
    EXPECT_EQ("start side hidden, portal shut", step("start"));
    player->SetPosition(vector3df(0.5f * 4000.0f - 200.0f, 0.0f, 0.0f));
    for (int f = 0; f < 5; ++f)
        trace = step("locked");
    EXPECT_EQ("locked side hidden, portal shut", trace);
    EXPECT_TRUE(door->IsLockedSignVisible());

    // The last enemy falls: the player at the door opens it, and the side room shows.
    for (CGameObject* e : loaded.enemies) {
        CDamage blast;
        blast.m_amount = 10000.0f;
        if (!e->IsDead())
            e->ReceiveDamage(blast, false);
    }
    EXPECT_EQ(0, level.GetAIController()->GetEnemyCount());
    trace = step("cleared");
    trace = step("cleared");
    EXPECT_EQ("cleared side shown, portal open", trace);
    for (int f = 0; f < 12; ++f)
        trace = step("open");
    EXPECT_EQ("open side shown, portal open", trace);

    // The player walks back to the centre: the door closes behind him and hides the room.
    player->SetPosition(vector3df(0.0f, 0.0f, 0.0f));
    for (int f = 0; f < 15; ++f)
        trace = step("closed");
    EXPECT_EQ("closed side hidden, portal shut", trace);
}
