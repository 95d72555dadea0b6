// CUpgradeObjectComponent (type 91): a collectible that gives upgrade points when the player
// comes near, once per difficulty. The levels place it as instances of library object 4511;
// the upgrades manager finds them, keeps their flags per level and hands them back when it
// restores a checkpoint or the upgrades save. Main thread only.
//
// Flags: bit d set = still collectable on difficulty d (0, 1, 2); 7 = on all three.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/ProgressionRecords.h"
#include "game/sound/SoundId.h"

class CUpgradeObjectComponent : public IComponent
{
public:
    static constexpr int TYPE = 91;
    static constexpr unsigned char ALL_DIFFICULTIES = 7;

    explicit CUpgradeObjectComponent(CGameObject* owner) : IComponent(owner) {}
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    void ReInit() override;
    void Update(int dt) override;
    void OnEvent(int, const void*) override {}
    void SaveSave(CMemoryStream* stream) override;
    void SaveLoad(CMemoryStream* stream) override;

    // Shows the object when the current difficulty's bit is set; otherwise hides it and asks
    // for its return to its pool (also for a difficulty outside 0 to 2).
    void Reset();
    void ResetFlags(unsigned char flags);
    unsigned char GetFlags() const { return m_flags; }
    // Points times the difficulty's points factor, truncated; -1 = the current difficulty.
    int GetUpgradePoints(int difficulty) const;

    // Bit of a difficulty, 0 for a value outside 0 to 2.
    static unsigned char DifficultyBit(int difficulty);

private:
    TComponentRecord<CComponentUpgradeObject> m_record;
    unsigned char m_flags = ALL_DIFFICULTIES;
    SoundId m_sound = nullptr;
};
