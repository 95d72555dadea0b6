/*
 * Keeps one list of registered emitters per bank, in the order they joined, and admits, refuses or
 * swaps emitters against the bank's limits. The public operations hold m_lock for their whole run,
 * so checking a bank and changing it are one step. An emitter's m_inBank flag mirrors its
 * registration: AddEmitter sets it, and replacement or Update clears it. The lists hold plain
 * pointers that are dereferenced later, so an emitter must leave its bank before it is destroyed.
 */
#include "extern/AUVO/src/auvo_priority_bank.h"
#include "extern/AUVO/src/auvo_log.h"

#include "extern/AUVO/src/auvo_emitter.h"

#include <cstdio>

namespace auvo {

PriorityBankManager::PriorityBankManager(int count) : m_count(count > 0 ? count : 0)
{
    m_banks.resize(size_t(m_count));
}

bool PriorityBankManager::SetPriorityBank(int bank, int minimumPriority, int maximumEmitters,
                                          PriorityBankBehavior behaviour)
{
    MutexLock guard(m_lock);
    if (bank < 0) {
        LogWarning(2, "%s : Invalid priority bank id : %d\n", "SetPriorityBank", bank);
        return false;
    }
    if (bank >= m_count) {
        LogWarning(2, "%s : Priority bank %d not defined\n", "SetPriorityBank", bank);
        return false;
    }
    // Lowering the maximum evicts nobody: a bank with 5 elements and a new maximum of 3 just
    // counts as full, and replacing swaps one for one, so it shrinks only as emitters leave.
    PriorityBank& b = m_banks[size_t(bank)];
    b.minimumPriority = minimumPriority;
    b.maximumEmitters = maximumEmitters;
    b.behaviour = behaviour;
    // The upper bound keeps a practically unlimited bank, such as the default maximum of
    // 2147483647, from reserving memory for that many elements.
    if (maximumEmitters > 0 && maximumEmitters < 4096)
        b.elements.reserve(size_t(maximumEmitters));
    return true;
}

int PriorityBankManager::AddPriorityBank(int minimumPriority, int maximumEmitters,
                                         PriorityBankBehavior behaviour)
{
    MutexLock guard(m_lock);
    // m_count must equal the vector's size, or the returned index would not name the bank just
    // appended.
    if (int(m_banks.size()) != m_count)
        return -1;
    PriorityBank b;
    b.minimumPriority = minimumPriority;
    b.maximumEmitters = maximumEmitters;
    b.behaviour = behaviour;
    m_banks.push_back(b);
    return m_count++;
}

// Takes no lock itself, so callers must hold m_lock. The minimum priority applies even when the
// bank has room; the behaviour matters only once it is full.
bool PriorityBankManager::_CanAddEmitter(int bank, int priority) const
{
    if (bank < 0 || bank >= m_count)
        return false;
    const PriorityBank& b = m_banks[size_t(bank)];
    if (priority < b.minimumPriority)
        return false;
    if (int(b.elements.size()) < b.maximumEmitters)
        return true;
    switch (b.behaviour) {
    case AUVO_BANK_REPLACE_OLDEST:
        // A bank that can hold nothing has no oldest element to give way.
        return !b.elements.empty();
    case AUVO_BANK_REPLACE_LOWER:
        // These loops compare the priorities stored at joining. In a full bank holding 3 and 7, a
        // newcomer of 3 is refused here but accepted by the lower-or-equal case.
        for (const PriorityBankElement& e : b.elements)
            if (e.priority < priority)
                return true;
        return false;
    case AUVO_BANK_REPLACE_LOWER_OR_EQUAL:
        for (const PriorityBankElement& e : b.elements)
            if (e.priority <= priority)
                return true;
        return false;
    default: return false;
    }
}

// The answer holds only until the lock is released, so AddEmitter checks again.
bool PriorityBankManager::CanAddEmitter(int bank, int priority)
{
    MutexLock guard(m_lock);
    return _CanAddEmitter(bank, priority);
}

bool PriorityBankManager::AddEmitter(int bank, EmitterObj* emitter)
{
    MutexLock guard(m_lock);
    if (!emitter || bank < 0 || bank >= m_count)
        return false;
    // The flag does not say which bank, so an emitter registered in any bank is turned away here.
    if (emitter->m_inBank.load()) {
        LogWarning(3, "Failed to add emitter to bank %d, emitter already in a bank\n",
                   bank);
        return false;
    }
    const int priority = emitter->m_priority.load();
    if (!_CanAddEmitter(bank, priority))
        return false;
    PriorityBank& b = m_banks[size_t(bank)];
    PriorityBankElement newcomer;
    newcomer.emitter = emitter;
    newcomer.priority = priority;
    // A refusing bank gets this far only with room left, since the check above has already
    // rejected a full one.
    if (b.behaviour == AUVO_BANK_REFUSE || int(b.elements.size()) < b.maximumEmitters) {
        b.elements.push_back(newcomer);
        // Marked under the bank's lock, so two plays of one emitter never register it twice.
        emitter->m_inBank.store(1);
        return true;
    }
    int victim = -1;
    if (b.behaviour == AUVO_BANK_REPLACE_OLDEST) {
        // Joins append at the back, so index 0 is the oldest element.
        victim = b.elements.empty() ? -1 : 0;
    } else {
        // Finds the lowest priority below the newcomer's, the earliest on a tie: with 4, 2, 2 and
        // a newcomer of 3, index 1 is chosen. An equal priority serves only until a lower one
        // turns up.
        int running = priority;
        for (int i = 0; i < int(b.elements.size()); ++i) {
            const EmitterObj* e = b.elements[size_t(i)].emitter;
            const int p = e ? e->m_priority.load() : b.elements[size_t(i)].priority;
            if (p < running) {
                victim = i;
                running = p;
            } else if (b.behaviour == AUVO_BANK_REPLACE_LOWER_OR_EQUAL && victim < 0 &&
                       p == running) {
                victim = i;
            }
        }
    }
    // The search reads the emitters' current priorities while the check used the stored ones, so
    // it may find no victim even after the check passed.
    if (victim < 0)
        return false;
    EmitterObj* loser = b.elements[size_t(victim)].emitter;
    if (loser) {
        loser->m_inBank.store(0);
        loser->Stop(0.0f);
    }
    // Erasing before appending keeps the count unchanged and the remaining elements in joining
    // order.
    b.elements.erase(b.elements.begin() + victim);
    b.elements.push_back(newcomer);
    emitter->m_inBank.store(1);
    return true;
}

// False also when the emitter is no longer listed, for example after Update or a replacement
// dropped it.
bool PriorityBankManager::RemoveEmitter(int bank, EmitterObj* emitter)
{
    MutexLock guard(m_lock);
    if (!emitter || bank < 0 || bank >= m_count)
        return false;
    std::vector<PriorityBankElement>& v = m_banks[size_t(bank)].elements;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i].emitter == emitter) {
            v.erase(v.begin() + long(i));
            return true;
        }
    }
    return false;
}

void PriorityBankManager::Update()
{
    MutexLock guard(m_lock);
    for (PriorityBank& b : m_banks) {
        // The index advances only past kept elements, because erasing moves the next one into the
        // same place.
        for (size_t i = 0; i < b.elements.size();) {
            EmitterObj* e = b.elements[i].emitter;
            if (!e) {
                b.elements.erase(b.elements.begin() + long(i));
            } else if (!e->IsPlaying()) {
                e->m_inBank.store(0);
                b.elements.erase(b.elements.begin() + long(i));
            } else {
                ++i;
            }
        }
    }
}

void PriorityBankManager::GetDebugInfo(DebugChunk_bank* out)
{
    MutexLock guard(m_lock);
    if (!out)
        return;
    for (int i = 0; i < m_count; ++i) {
        const PriorityBank& b = m_banks[size_t(i)];
        out[i].index = i;
        out[i].behaviour = b.behaviour;
        out[i].minimumPriority = b.minimumPriority;
        out[i].count = int(b.elements.size());
        out[i].maximum = b.maximumEmitters;
    }
}

int PriorityBankManager::GetBankCount()
{
    MutexLock guard(m_lock);
    return m_count;
}

int PriorityBankManager::GetElementCount(int bank)
{
    MutexLock guard(m_lock);
    return (bank >= 0 && bank < m_count) ? int(m_banks[size_t(bank)].elements.size()) : 0;
}

} // namespace auvo
