#include "game/ai/CAIController.h"

#include "game/app/EvGeneric.h"
#include "game/app/GlobalEventManager.h"
#include "game/objects/CGameObject.h"

#include <cstdio>

CAIController* CAIController::Singleton = nullptr;

CAIController::CAIController(void* record) : m_record(record)
{
    Singleton = this;
}

CAIController::~CAIController()
{
    if (Singleton == this)
        Singleton = nullptr;
}

void CAIController::RegisterEnemy(CGameObject* enemy)
{
    if (enemy == nullptr)
        return;
    if (!m_enemies.emplace(enemy, enemy).second) {
        std::printf("Enemy %d Already registered with this controller !\n ", enemy->GetID());
        return;
    }
    std::printf("-------- AI: Enemy %d registered !\n ", enemy->GetID());
}

void CAIController::UnregisterEnemy(CGameObject* enemy)
{
    if (m_enemies.erase(enemy) == 0)
        return;
    if (m_enemies.empty() && GlobalEventManager::Singleton != nullptr)
        GlobalEventManager::Singleton->raiseSync(EvGeneric(EVENT_ALL_ENEMIES_DEAD));
    std::printf("-------- AI: Enemy %d UnRegistered !\n ", enemy->GetID());
}

void CAIController::RegisterTurret(CGameObject* turret)
{
    if (turret != nullptr && !m_turrets.emplace(turret, turret).second)
        std::printf("Turret %d Already registered with this controller !\n ", turret->GetID());
}

void CAIController::UnregisterTurret(CGameObject* turret)
{
    if (turret != nullptr && m_turrets.erase(turret) == 0)
        std::printf("Turret %d Was not registered with this controller !\n ", turret->GetID());
}

int CAIController::CountTeam(int team) const
{
    int n = 0;
    for (const auto& e : m_enemies)
        n += e.first->m_team == team ? 1 : 0;
    return n;
}

int CAIController::GetNoAliens() const
{
    return CountTeam(2);
}

int CAIController::GetNoOldAliens() const
{
    return CountTeam(3);
}
