// Priority banks: admission, the four full-bank behaviours and the bank's update pass, over
// emitters that exist only as bookkeeping (no driver source, no data).
#include "extern/AUVO/src/auvo_emitter.h"
#include "extern/AUVO/src/auvo_new.h"
#include "extern/AUVO/src/auvo_priority_bank.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace auvo;

namespace {

// Drives a PriorityBankManager with emitters whose play state is set by hand, and checks which
// ones it admits, evicts and drops. The table test fills bank 1 from each row, offers one
// newcomer, then compares every earlier emitter's bank mark and target and the bank's count with
// the row. The other two tests cover bad indexes, marked emitters and the update pass.
struct SBankCase
{
    const char* what;
    PriorityBankBehavior behaviour;
    // Minimum is compared with an emitter's priority, maximum with the number of emitters held: 10
    // and 4 refuse priority 5 even in an empty bank.
    int minimum, maximum;
    std::vector<int> present;  // priorities already in the bank, oldest first
    int newcomer;
    bool accepted;
    int victim;  // index into present, -1 for none
};

// Owns its emitters until it is destroyed. Declare it before the manager, so that the manager goes
// first and holds no deleted emitter.
class Emitters
{
public:
    EmitterObj* Make(int priority)
    {
        // The first argument counts from 1, so it differs for each emitter of a pool.
        EmitterObj* e = AuvoNew<EmitterObj>((long long)(m_list.size() + 1), 0u, priority, 0,
                                            nullptr, nullptr);
        e->SetState(1);  // asked to play, so the bank keeps it
        m_list.push_back(e);
        return e;
    }
    ~Emitters()
    {
        for (EmitterObj* e : m_list)
            AuvoDelete(e);
    }

private:
    std::vector<EmitterObj*> m_list;
};

TEST(PriorityBank, AdmissionAndVictims)
{
    const SBankCase cases[] = {
        {"max 0, behaviour 1", AUVO_BANK_REPLACE_LOWER, -100, 0, {}, 5, false, -1},
        {"max 0, behaviour 2", AUVO_BANK_REPLACE_LOWER_OR_EQUAL, -100, 0, {}, 5, false, -1},
        {"max 0, behaviour 3", AUVO_BANK_REFUSE, -100, 0, {}, 5, false, -1},
        {"max 0, behaviour 0: no oldest to give way", AUVO_BANK_REPLACE_OLDEST, -100, 0, {}, 5,
         false, -1},
        {"below the minimum, empty bank", AUVO_BANK_REFUSE, 10, 4, {}, 5, false, -1},
        {"room left", AUVO_BANK_REFUSE, 0, 3, {1, 2}, 0, true, -1},
        {"full, refuse", AUVO_BANK_REFUSE, 0, 2, {1, 2}, 9, false, -1},
        {"full, oldest gives way", AUVO_BANK_REPLACE_OLDEST, 0, 3, {7, 1, 2}, 0, true, 0},
        {"behaviour 2: 5,3,3 + 5 replaces the first 3", AUVO_BANK_REPLACE_LOWER_OR_EQUAL, 0, 3,
         {5, 3, 3}, 5, true, 1},
        {"behaviour 2: 5,5 + 5 replaces the first 5", AUVO_BANK_REPLACE_LOWER_OR_EQUAL, 0, 2,
         {5, 5}, 5, true, 0},
        {"behaviour 1: 5,5 + 5 is refused", AUVO_BANK_REPLACE_LOWER, 0, 2, {5, 5}, 5, false, -1},
        {"behaviour 1: lowest below gives way", AUVO_BANK_REPLACE_LOWER, 0, 3, {4, 2, 3}, 5, true,
         1},
    };
    for (const SBankCase& c : cases) {
        Emitters pool;
        PriorityBankManager m(2);
        ASSERT_TRUE(m.SetPriorityBank(1, c.minimum, c.maximum, c.behaviour)) << c.what;
        std::vector<EmitterObj*> present;
        // Insertion order is what makes the first entry the oldest. A row's list must fit its own
        // limits, or the assertion below ends the test.
        for (int p : c.present) {
            EmitterObj* e = pool.Make(p);
            ASSERT_TRUE(m.AddEmitter(1, e)) << c.what;
            // Marked only after admission, since AddEmitter refuses an emitter whose mark is
            // already set.
            e->m_inBank = 1;
            present.push_back(e);
        }
        EmitterObj* newcomer = pool.Make(c.newcomer);
        EXPECT_EQ(c.accepted, m.AddEmitter(1, newcomer)) << c.what;
        for (size_t i = 0; i < present.size(); ++i) {
            // A victim of -1 equals no index, so all earlier emitters must then stay.
            const bool isVictim = int(i) == c.victim;
            // A victim leaves the bank and is asked to stop (its target becomes 3).
            EXPECT_EQ(isVictim ? 0 : 1, int(present[i]->m_inBank.load())) << c.what << " " << i;
            EXPECT_EQ(isVictim ? 3 : 1, present[i]->GetTarget()) << c.what << " " << i;
        }
        // Eviction swaps one for one: {7, 1, 2} plus 0 stays at 3, while {1, 2} plus 0 with room
        // grows to 3.
        const int expectedCount = int(c.present.size()) + (c.accepted && c.victim < 0 ? 1 : 0);
        EXPECT_EQ(expectedCount, m.GetElementCount(1)) << c.what;
    }
}

TEST(PriorityBank, InvalidBanksAndAlreadyRegisteredEmitters)
{
    Emitters pool;
    PriorityBankManager m(2);
    // With two banks the valid indexes are 0 and 1, so -1 and 2 lie just outside.
    EXPECT_FALSE(m.SetPriorityBank(-1, 0, 1, AUVO_BANK_REFUSE));
    EXPECT_FALSE(m.SetPriorityBank(2, 0, 1, AUVO_BANK_REFUSE));
    EmitterObj* e = pool.Make(1);
    EXPECT_FALSE(m.AddEmitter(5, e));
    EXPECT_FALSE(m.AddEmitter(0, nullptr));
    // Marked without being added, so bank 0 does not hold it and the removal below fails too.
    e->m_inBank = 1;
    EXPECT_FALSE(m.AddEmitter(0, e));  // already in a bank
    EXPECT_FALSE(m.RemoveEmitter(0, e));
    // Returns the new bank's index, 2 after banks 0 and 1.
    EXPECT_EQ(2, m.AddPriorityBank(0, 1, AUVO_BANK_REFUSE));
    EXPECT_EQ(3, m.GetBankCount());
}

TEST(PriorityBank, UpdateDropsEmittersThatNoLongerPlay)
{
    Emitters pool;
    PriorityBankManager m(1);
    EmitterObj* playing = pool.Make(1);
    EmitterObj* pausing = pool.Make(1);
    ASSERT_TRUE(m.AddEmitter(0, playing));
    ASSERT_TRUE(m.AddEmitter(0, pausing));
    playing->m_inBank = 1;
    pausing->m_inBank = 1;
    pausing->SetState(2);  // paused: neither state nor target is play
    m.Update();
    EXPECT_EQ(1, m.GetElementCount(0));
    EXPECT_EQ(0, int(pausing->m_inBank.load()));
    EXPECT_EQ(1, int(playing->m_inBank.load()));
    EXPECT_TRUE(m.RemoveEmitter(0, playing));
    EXPECT_EQ(0, m.GetElementCount(0));
}

} // namespace
