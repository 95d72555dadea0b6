// EvObjectId: a bus event whose payload is the instance id of the object concerned. One class
// serves several type ids (the bus tells them apart by type): a target's death, a spawner's
// end, paralysis and its end, a throwable's destruction.
#pragma once

#include "game/app/IEvent.h"

class EvObjectId : public IEvent
{
public:
    enum : unsigned int {
        TARGET_DEAD = 43,     // EvTargetDead
        SPAWN_END = 44,       // EvSpawnEnd
        PARALYZE = 45,        // EvParalyze
        UNPARALYZE = 46,      // EvUnParalyze
        THROWABLE_DIED = 56,  // EvThrowableDied
    };

    EvObjectId(unsigned int type, int instanceId) : IEvent(type), m_instanceId(instanceId) {}
    int GetSize() const override { return sizeof(*this); }

    int m_instanceId = 0;
};
EVENT_FITS_SLOT(EvObjectId);

// EvMinigame (bus event 50): the hacking minigame ended, won or lost, for the object that
// started it.
class EvMinigame : public IEvent
{
public:
    static constexpr unsigned int TYPE = 50;

    EvMinigame(bool win, int objectId) : IEvent(TYPE), m_win(win), m_objectId(objectId) {}
    int GetSize() const override { return sizeof(*this); }

    bool m_win = false;
    int m_objectId = -1;
};
EVENT_FITS_SLOT(EvMinigame);
