/*
 * Checks which calls a state stack makes on its states, and in what order, when they are pushed,
 * popped, replaced, refused or cleared away. The states write their calls into one log kept by the
 * fixture. A test clears the log once its set-up is done and then compares the whole list, so an
 * extra call fails it just as a missing one does. States are made with new and handed over: the
 * stack deletes them when it pops, replaces or refuses them.
 */
#include "game/states/vqGameState.h"
#include "game/states/vqStateStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A state that records every call made on it into a shared log.
class CLoggedState : public vqGameState
{
public:
    CLoggedState(std::vector<std::string>& log, const char* name, int kind, int createResult = 1)
        : m_log(log), m_name(name), m_kind(kind), m_createResult(createResult)
    {
    }
    ~CLoggedState() override { m_log.push_back(m_name + ".delete"); }
    bool isKindOf(int kind) const override { return kind == m_kind; }
    int Create() override
    {
        // Logged before the result is returned, so a Create that fails still leaves its line.
        m_log.push_back(m_name + ".Create");
        return m_createResult;
    }
    void Release() override { m_log.push_back(m_name + ".Release"); }
    void Update() override {}
    void Render() override {}
    void Pause() override { m_log.push_back(m_name + ".Pause"); }
    void Resume() override { m_log.push_back(m_name + ".Resume"); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    int m_kind;
    int m_createResult;
};

struct SStackFixture : ::testing::Test
{
    CLoggedState* Make(const char* name, int kind, int createResult = 1)
    {
        return new CLoggedState(log, name, kind, createResult);
    }
    // Declared before the stack and so destroyed after it: a state deleted along with the stack
    // can still write its line.
    std::vector<std::string> log;
    vqStateStack stack;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(SStackFixture, PushPausesTheTopAndLinksTheParent)
{
    CLoggedState* a = Make("A", 1);
    EXPECT_TRUE(stack.PushState(a));
    EXPECT_EQ(nullptr, a->m_parent);
    CLoggedState* b = Make("B", 2);
    EXPECT_TRUE(stack.PushState(b));
    EXPECT_EQ(a, b->m_parent);
    EXPECT_EQ(b, stack.CurrentState());
    EXPECT_EQ((Log{"A.Create", "A.Pause", "B.Create"}), log);
    // GetParent(0) is the direct parent, the same as m_parent; one step further from B runs past
    // the bottom and gives null.
    EXPECT_EQ(a, b->GetParent(0));
    EXPECT_EQ(nullptr, b->GetParent(1));
}

TEST_F(SStackFixture, PopResumesTheStateBelowAndPoppingTheLastLeavesItEmpty)
{
    stack.PushState(Make("A", 1));
    stack.PushState(Make("B", 2));
    log.clear();
    stack.PopState();
    EXPECT_EQ((Log{"B.Release", "B.delete", "A.Resume"}), log);
    log.clear();
    stack.PopState();
    EXPECT_EQ((Log{"A.Release", "A.delete"}), log);
    EXPECT_EQ(nullptr, stack.CurrentState());
    log.clear();
    stack.PopState(); // an empty stack: nothing
    EXPECT_TRUE(log.empty());
}

TEST_F(SStackFixture, ChangeReplacesTheTopWithoutTouchingTheStateBelow)
{
    stack.PushState(Make("A", 1));
    stack.PushState(Make("B", 2));
    log.clear();
    CLoggedState* c = Make("C", 3);
    EXPECT_TRUE(stack.ChangeState(c, true));
    EXPECT_EQ((Log{"B.Release", "B.delete", "C.Create"}), log);
    // A lies below, yet a replacing state gets no parent link; only a push sets it.
    EXPECT_EQ(nullptr, c->m_parent);
    EXPECT_EQ(2, stack.GetStateCount());
}

TEST_F(SStackFixture, PopToStateStopsAtTheKindWithoutResumingIt)
{
    stack.PushState(Make("Game", 2));
    stack.PushState(Make("Menu", 3));
    stack.PushState(Make("Confirm", 14));
    log.clear();
    stack.PopToState(2);
    // The states go from the top down, and no Resume appears, neither for Menu on the way nor for
    // Game at the end.
    EXPECT_EQ((Log{"Confirm.Release", "Confirm.delete", "Menu.Release", "Menu.delete"}), log);
    EXPECT_TRUE(stack.CurrentState()->isKindOf(2));
    log.clear();
    stack.PopToState(99); // not on the stack: nothing
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(stack.IsStateActive(2));
    EXPECT_FALSE(stack.IsStateActive(3));
}

TEST_F(SStackFixture, AFailedCreateClearsTheWholeStack)
{
    struct SCase
    {
        bool change;
        const char* what;
    };
    for (const SCase& c : {SCase{false, "push"}, SCase{true, "change"}}) {
        // Both rounds share one stack; the failure in the first has emptied it, so the second
        // starts from nothing again.
        stack.PushState(Make("A", 1));
        stack.PushState(Make("B", 2));
        log.clear();
        CLoggedState* bad = Make("Bad", 3, -1);
        const bool ok = c.change ? stack.ChangeState(bad, true) : stack.PushState(bad);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(nullptr, stack.CurrentState()) << c.what;
        // m_top is the index of the top state, so -1 means empty.
        EXPECT_EQ(-1, stack.m_top) << c.what;
    }
    // A null state clears as well.
    stack.PushState(Make("A", 1));
    EXPECT_FALSE(stack.PushState(nullptr));
    EXPECT_EQ(nullptr, stack.CurrentState());
}

TEST_F(SStackFixture, AThirteenthStateIsRefusedAndTheStackStaysWhole)
{
    // The kinds count up from 100, so the kind of the top state tells which push it came from.
    for (int i = 0; i < vqStateStack::MAX_STATES; ++i)
        ASSERT_TRUE(stack.PushState(Make("S", 100 + i)));
    log.clear();
    EXPECT_FALSE(stack.PushState(Make("Extra", 7)));
    EXPECT_EQ((Log{"Extra.delete"}), log); // not created, not pushed, the top not paused
    EXPECT_EQ(vqStateStack::MAX_STATES, stack.GetStateCount());
    EXPECT_TRUE(stack.CurrentState()->isKindOf(100 + vqStateStack::MAX_STATES - 1));
    // A change at the bound replaces the top and keeps the count.
    EXPECT_TRUE(stack.ChangeState(Make("Top", 9), true));
    EXPECT_EQ(vqStateStack::MAX_STATES, stack.GetStateCount());
    stack.ClearStateStack();
    EXPECT_EQ(0, stack.GetStateCount());
}
