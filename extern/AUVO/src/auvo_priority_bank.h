// Priority banks limit how many emitters play at once and decide which one gives way when a
// new one wants to start. Every emitter belongs to one bank (its data source's bank id); it
// joins when played and leaves when it stops, is stopped or dies. The manager's lock serialises
// every operation; AddEmitter may take a victim emitter's lock inside it, never the reverse.
#pragma once

#include "extern/AUVO/src/auvo_mutex.h"
#include "extern/AUVO/src/auvo_types.h"

#include <cstdint>
#include <vector>

namespace auvo {

class EmitterObj;

struct PriorityBankElement
{
    EmitterObj* emitter = nullptr;
    std::int32_t priority = 0;
};

struct PriorityBank
{
    std::int32_t minimumPriority = -2147483647;
    std::int32_t maximumEmitters = 2147483647;
    PriorityBankBehavior behaviour = AUVO_BANK_REFUSE;
    std::vector<PriorityBankElement> elements;
};

struct DebugChunk_bank
{
    std::int32_t index = 0;
    std::int32_t behaviour = 0;
    std::int32_t minimumPriority = 0;
    std::int32_t count = 0;
    std::int32_t maximum = 0;
};

class PriorityBankManager
{
public:
    explicit PriorityBankManager(int count);

    // False with a message for a bank that does not exist. Elements already registered stay.
    bool SetPriorityBank(int bank, int minimumPriority, int maximumEmitters,
                         PriorityBankBehavior behaviour);
    // The new bank's index.
    int AddPriorityBank(int minimumPriority, int maximumEmitters, PriorityBankBehavior behaviour);
    bool CanAddEmitter(int bank, int priority);
    // True when the emitter was registered (its in-bank flag is then set); a victim leaves
    // with its flag cleared and is asked to stop with no fade.
    bool AddEmitter(int bank, EmitterObj* emitter);
    bool RemoveEmitter(int bank, EmitterObj* emitter);
    // Drops the elements whose emitter no longer plays (once per emitter pass).
    void Update();
    // out holds one entry per bank.
    void GetDebugInfo(DebugChunk_bank* out);

    int GetBankCount();
    int GetElementCount(int bank);

private:
    bool _CanAddEmitter(int bank, int priority) const;

    std::int32_t m_count = 0;
    std::vector<PriorityBank> m_banks;
    Mutex m_lock;
};

} // namespace auvo
