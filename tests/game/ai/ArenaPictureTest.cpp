// The written arena seen from above on the OpenGL ES driver after five seconds of fighting:
// the floor and its mesh grid, the crates (brown, where the mesh has its holes) with their
// cover points, each enemy's sight cone and the path it walked, the mounted gun, soldiers
// (red), grunts (orange), grenades in the air (green) and the player (white) in the middle.
// Probes at the player, a soldier, a crate, a cover point and the open floor check what was
// drawn where.
// OV_AI_PICTURES=<folder> keeps the picture (docs/images/enemies.png).
#include "engine/video/C2DDriver.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/ai/CAIController.h"
#include "game/ai/CCoverPoint.h"
#include "game/ai/CGruntAIComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tools/arenafile/lib/ArenaLoader.h"
#include "tools/gldemo/DemoScene.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace vantry;

constexpr float PictureScale = 0.14f;  // the 4000-unit room fills 560 of the 600 rows

core::position2d<int> PictureAt(const core::vector3df& p)
{
    return core::position2d<int>(512 + static_cast<int>(std::lround(p.X * PictureScale)),
                                 300 - static_cast<int>(std::lround(p.Y * PictureScale)));
}

// A line as a run of 2 x 2 squares: the untextured rectangle needs no material of its own.
void PictureLine(video::IVideoDriver* driver, const core::vector3df& a, const core::vector3df& b, video::SColor c)
{
    const core::position2d<int> p = PictureAt(a), q = PictureAt(b);
    const int steps = std::max(std::abs(q.X - p.X), std::abs(q.Y - p.Y));
    for (int i = 0; i <= steps; ++i) {
        const int x = p.X + (steps > 0 ? (q.X - p.X) * i / steps : 0);
        const int y = p.Y + (steps > 0 ? (q.Y - p.Y) * i / steps : 0);
        video::C2DDriver::draw2DRectangle(driver, c, core::rect<int>(x, y, x + 2, y + 2), nullptr);
    }
}

void PictureSquare(video::IVideoDriver* driver, const core::vector3df& at, int half, video::SColor c)
{
    const core::position2d<int> p = PictureAt(at);
    video::C2DDriver::draw2DRectangle(driver, c, core::rect<int>(p.X - half, p.Y - half, p.X + half, p.Y + half), nullptr);
}

bool PictureNear(const video::SColor& c, int r, int g, int b)
{
    return std::abs(c.getRed() - r) < 24 && std::abs(c.getGreen() - g) < 24 && std::abs(c.getBlue() - b) < 24;
}

class GLArenaPicture : public testsupport::GLDeviceTest
{
};

} // namespace

TEST_F(GLArenaPicture, EnemiesPathsCoverAndSightConesFromAbove)
{
    ASSERT_NE(nullptr, Driver);
    g_nRandomSeed = 9;
    platform::SRand(9);
    CNPCComponent::ResetGlobalRollTimers();
    const arenafile::SArenaOptions options;
    const arenafile::SArena arena = arenafile::WriteArena(options);
    GlobalEventManager bus;
    auto player = MakeActor(1, 0, 0, 0, 1);
    player->m_bodyHeight = 180.0f;
    player->m_bodyRadius = 40.0f;
    arenafile::SLoadedArena loaded = arenafile::LoadArena(arena, player.get());
    ASSERT_NE(nullptr, loaded.level);
    std::vector<std::vector<core::vector3df>> paths(loaded.enemies.size());
    std::vector<core::vector3df> grenades;
    for (int f = 0; f < 100; ++f) {
        // Under fire: the player wounds each enemy in turn, lightly, every 200 ms.
        if (f % 4 == 0) {
            CGameObject* hit = loaded.enemies[static_cast<size_t>(f / 4) % loaded.enemies.size()];
            CDamage shot;
            shot.m_amount = 2.0f;
            shot.m_type = DAMAGE_SHOT;
            shot.m_attacker = player.get();
            if (!hit->IsDead())
                hit->ReceiveDamage(shot, false);
        }
        loaded.level->GetAIController()->Update(50);
        loaded.level->GetZonesManager()->Update(50);
        loaded.level->UpdatePools(50);
        arenafile::PlayBodyKeys(loaded, 50);
        bus.UpdateEvents(50);
        CNPCComponent::UpdateRollTimers(50);
        // Where the grenades in the air are, every frame.
        if (CGmObjPool* pool = loaded.level->GetPoolForTemplateID(arenafile::GRENADE_TEMPLATE))
            for (unsigned i = 0; i < pool->Used(); ++i)
                if (auto* g = dynamic_cast<CGrenadeComponent*>(pool->Slot(i)->GetComponent(CGrenadeComponent::TYPE)))
                    if (g->GetState() == CGrenadeComponent::STATE_CARRIED && g->GetFuseTimer() > 0)
                        grenades.push_back(pool->Slot(i)->GetPosition());
        for (size_t i = 0; i < loaded.enemies.size(); ++i)
            paths[i].push_back(loaded.enemies[i]->GetPosition());
    }

    Driver->beginScene();
    Driver->setClearColor(video::SColor(0, 0, 0, 255));
    Driver->clearBuffers(3);
    Driver->beginScene2D();
    const float half = 0.5f * options.size;
    video::C2DDriver::draw2DRectangle(Driver, video::SColor(60, 60, 60, 255),
                                      core::rect<int>(PictureAt(core::vector3df(-half, half, 0)),
                                                      PictureAt(core::vector3df(half, -half, 0))),
                                      nullptr);
    const float step = options.size / static_cast<float>(options.cells);
    for (int k = 0; k <= options.cells; ++k) {
        const float v = -half + step * static_cast<float>(k);
        PictureLine(Driver, core::vector3df(v, -half, 0), core::vector3df(v, half, 0), video::SColor(40, 90, 40, 255));
        PictureLine(Driver, core::vector3df(-half, v, 0), core::vector3df(half, v, 0), video::SColor(40, 90, 40, 255));
    }
    const float crateHalf = 0.5f * arena.crateSide;
    for (const core::vector3df& c : arena.crates)
        video::C2DDriver::draw2DRectangle(Driver, video::SColor(150, 90, 40, 255),
                                          core::rect<int>(PictureAt(c + core::vector3df(-crateHalf, crateHalf, 0)),
                                                          PictureAt(c + core::vector3df(crateHalf, -crateHalf, 0))),
                                          nullptr);
    // Sight cones: 140 degrees wide, drawn to a quarter of the sight range.
    for (CGameObject* o : loaded.enemies) {
        const core::vector3df at = o->GetPosition(), facing = o->m_axisY;
        const float reach = 0.25f * options.size;
        core::vector3df last = at;
        for (int k = -7; k <= 7; ++k) {
            const float a = static_cast<float>(k) * 10.0f * 0.017453292f;
            const core::vector3df d(facing.X * std::cos(a) - facing.Y * std::sin(a),
                                    facing.Y * std::cos(a) + facing.X * std::sin(a), 0.0f);
            const core::vector3df edge = at + d * reach;
            if (k == -7 || k == 7)
                PictureLine(Driver, at, edge, video::SColor(130, 50, 50, 255));
            if (k > -7)
                PictureLine(Driver, last, edge, video::SColor(130, 50, 50, 255));
            last = edge;
        }
    }
    for (const std::vector<core::vector3df>& path : paths)
        for (size_t k = 1; k < path.size(); ++k)
            PictureLine(Driver, path[k - 1], path[k], video::SColor(0, 200, 220, 255));
    for (const CCoverPoint* cover : loaded.zone->GetCoverObjects())
        PictureSquare(Driver, cover->m_position, 4, video::SColor(255, 230, 0, 255));
    for (const CZone::TMachineGun& gun : loaded.zone->GetMachineGuns())
        PictureSquare(Driver, gun.object->GetPosition(), 7, video::SColor(40, 80, 255, 255));
    for (CGameObject* o : loaded.enemies) {
        const bool grunt = o->GetComponent(CGruntAIComponent::TYPE) != nullptr;
        PictureSquare(Driver, o->GetPosition(), 7, grunt ? video::SColor(255, 140, 0, 255) : video::SColor(230, 30, 30, 255));
    }
    for (const core::vector3df& g : grenades)
        PictureSquare(Driver, g, 4, video::SColor(60, 230, 60, 255));
    PictureSquare(Driver, player->GetPosition(), 8, video::SColor(255, 255, 255, 255));
    Driver->endScene2D();
    intrusive_ptr<video::CImage> picture = Driver->createScreenShot();
    Driver->endScene(true);
    ASSERT_TRUE(picture);
    if (const char* folder = std::getenv("OV_AI_PICTURES"))
        gldemo::writePNG(picture, (std::string(folder) + "/enemies.png").c_str());

    auto pixel = [&](const core::vector3df& p) {
        const core::position2d<int> at = PictureAt(p);
        return picture->getPixel(static_cast<u32>(at.X), static_cast<u32>(at.Y));
    };
    EXPECT_TRUE(PictureNear(pixel(player->GetPosition()), 255, 255, 255));
    CGameObject* soldier = nullptr;
    for (CGameObject* o : loaded.enemies)
        if (soldier == nullptr && o->GetComponent(CNPCComponent::TYPE) != nullptr)
            soldier = o;
    ASSERT_NE(nullptr, soldier);
    EXPECT_TRUE(PictureNear(pixel(soldier->GetPosition()), 230, 30, 30));
    ASSERT_FALSE(loaded.zone->GetCoverObjects().empty());
    const video::SColor cover = pixel(loaded.zone->GetCoverObjects().back()->m_position);
    EXPECT_TRUE(PictureNear(cover, 255, 230, 0) || PictureNear(cover, 230, 30, 30) || PictureNear(cover, 255, 140, 0));
    // The middle of a crate, a hole in the mesh where nobody walks (a cone may cross it).
    const video::SColor crate = pixel(arena.crates.front() + core::vector3df(0.25f * crateHalf, 0.25f * crateHalf, 0));
    EXPECT_TRUE(PictureNear(crate, 150, 90, 40) || PictureNear(crate, 130, 50, 50));
    EXPECT_FALSE(grenades.empty()) << "no grenade flew";
    // A corner cell of the floor, away from every enemy, cone and line.
    EXPECT_TRUE(PictureNear(pixel(core::vector3df(-half + 0.3f * step, -half + 0.7f * step, 0)), 60, 60, 60));
}
