// The running level behind the player's seams: its game camera and its footstep lists.
#include "game/player/PlayerVehicleSeams.h"

#include "game/ai/CAIController.h"
#include "game/level/CLevel.h"

namespace {

// The level's footstep lists of its current terrain (the player has no terrain of its own).
class CPlayerLevelStepSounds : public IPlayerStepSounds
{
public:
    int GetStepsSoundsCount(bool running) const override
    {
        const CLevel* level = CLevel::GetLevel();
        return level != nullptr ? level->GetStepsSoundsCount(running, -1) : 0;
    }
    SoundId GetStepSound(bool running, int index) const override
    {
        const CLevel* level = CLevel::GetLevel();
        return level != nullptr ? level->GetStepSound(running, index, -1) : SoundId{};
    }
};

} // namespace

CGameCamera* PlayerLevelCamera()
{
    const CLevel* level = CLevel::GetLevel();
    return level != nullptr ? level->GetCamera() : nullptr;
}

const IPlayerStepSounds* PlayerLevelStepSounds()
{
    static const CPlayerLevelStepSounds sounds;
    return &sounds;
}

IAIControllerFlag* PlayerLevelAIFlag()
{
    return CAIController::Singleton;
}
