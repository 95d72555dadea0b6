#include "game/states/GS_EndLevel.h"

#include "game/script/CGameTrophy.h"
#include "game/states/StateKinds.h"

GS_EndLevel::GS_EndLevel(const char* nextLevel) : m_nextLevel(nextLevel ? nextLevel : "")
{
}

bool GS_EndLevel::isKindOf(int kind) const
{
    return kind == GSK_END_LEVEL;
}

int GS_EndLevel::Create()
{
    if (CGameTrophy* trophy = CGameTrophy::Singleton) {
        trophy->CheckEndLevelTrophy();
        trophy->Save();
    }
    return 0;
}

bool GS_PlayerDead::isKindOf(int kind) const
{
    return kind == GSK_PLAYER_DEAD;
}
