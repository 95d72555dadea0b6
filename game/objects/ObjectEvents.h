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
