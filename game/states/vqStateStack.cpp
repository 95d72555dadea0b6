/*
 * Keeps the game states in a fixed array whose top index is m_top, -1 when empty, and runs their
 * life cycle calls as they come and go. A state is placed in the array before its Create runs, so
 * a failed Create is cleaned up by clearing the whole stack. Updates pass through RunTopUpdate,
 * whose m_updatingState flag turns a nested update into a request for later.
 */
#include "game/states/vqStateStack.h"

#include "engine/core/os.h"
#include "game/states/vqGameState.h"

#include <cstdio>

bool vqStateStack::PushState(vqGameState* s)
{
    // The old top's touches are reset first, even if the push is then refused.
    vqGameState* top = CurrentState();
    if (top)
        top->ResetControls();
    if (!s) {
        ClearStateStack();
        return false;
    }
    // With twelve states m_top is 11, and 11 + 1 reaches the limit.
    if (m_top + 1 >= MAX_STATES) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "PushState: the state stack is full (%d states), state refused",
                                  MAX_STATES);
        delete s;
        return false;
    }
    if (top)
        top->Pause();
    // The parent is linked before Create, so Create can already call GetParent.
    s->m_parent = top;
    m_states[++m_top] = s;
    // A state whose Create failed still gets Release from the clearing, so Release must cope with
    // a half-made state.
    if (s->Create() < 0) {
        ClearStateStack();
        return false;
    }
    return true;
}

void vqStateStack::PopState()
{
    vqGameState* top = CurrentState();
    if (!top)
        return;
    // Release runs while the state is still on top, the destructor once the state below is
    // current.
    top->Release();
    --m_top;
    delete top;
    vqGameState* below = CurrentState();
    if (!below)
        return;
    below->Resume();
    below->ResetControls();
}

bool vqStateStack::ChangeState(vqGameState* s, bool deleteOld)
{
    if (m_top < 0) {
        // Nothing to replace: the new state goes on the empty stack as a push would.
        if (!s)
            return false;
        m_states[++m_top] = s;
    } else {
        // The old state leaves before the new one is created; the states below get neither Resume
        // nor Pause.
        m_changingState = m_states[m_top];
        m_changingState->Release();
        --m_top;
        if (deleteOld && m_changingState) {
            delete m_changingState;
            m_changingState = nullptr;
        }
        if (!s) {
            ClearStateStack();
            return false;
        }
        m_states[++m_top] = s;
    }
    const int result = s->Create();
    if (result < 0) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, " state create failed with %d ", result);
        ClearStateStack();
        return false;
    }
    return true;
}

void vqStateStack::PopToState(int kind)
{
    // Checked first, since the loop would otherwise empty the stack when no state answers the
    // kind.
    if (!IsStateActive(kind))
        return;
    // With kinds 60, 2, 3 from the bottom, a call for 60 removes two states. The state uncovered
    // gets no Resume here.
    while (m_top >= 0 && !m_states[m_top]->isKindOf(kind)) {
        vqGameState* top = m_states[m_top];
        top->Release();
        delete top;
        --m_top;
    }
}

bool vqStateStack::IsStateActive(int kind) const
{
    for (int i = 0; i <= m_top; ++i)
        if (m_states[i]->isKindOf(kind))
            return true;
    return false;
}

vqGameState* vqStateStack::CurrentState() const
{
    return m_top >= 0 ? m_states[m_top] : nullptr;
}

vqGameState* vqStateStack::GetState(int index) const
{
    return index >= 0 && index <= m_top ? m_states[index] : nullptr;
}

bool vqStateStack::HoldsState(const vqGameState* state) const
{
    for (int i = 0; i <= m_top; ++i)
        if (m_states[i] == state)
            return true;
    return false;
}

void vqStateStack::ClearStateStack()
{
    while (m_top >= 0) {
        vqGameState* top = m_states[m_top];
        top->Release();
        delete top;
        m_states[m_top] = nullptr;
        --m_top;
    }
}

void vqStateStack::RunTopUpdate()
{
    vqGameState* top = CurrentState();
    if (!top)
        return;
    m_updatingState = true;
    top->Update();
    // Update may have deleted its own state, so only the stack's members are touched after it.
    m_updatingState = false;
}

void vqStateStack::UpdateCurrentState()
{
    if (m_updatingState) {
        m_stateUpdateRequested = true;
        return;
    }
    RunTopUpdate();
    if (m_stateUpdateRequested) {
        // Once per frame: a request made by the repeated update waits for the next frame.
        m_stateUpdateRequested = false;
        RunTopUpdate();
    }
}

// When the update runs at once, a request made inside it stays pending until the next
// UpdateCurrentState.
void vqStateStack::RequestStateUpdate()
{
    if (m_updatingState)
        m_stateUpdateRequested = true;
    else
        RunTopUpdate();
}
