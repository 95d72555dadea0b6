#include "game/states/vqGameState.h"

#include "game/controls/TouchScreenBase.h"

vqGameState::~vqGameState()
{
    // The controls still listed here must not keep pointing at this state.
    TouchScreenBase::ForgetState(this);
    m_parent = nullptr;
}

bool vqGameState::isKindOf(int kind) const
{
    (void)kind;
    return false;
}

vqGameState* vqGameState::GetParent(int n) const
{
    vqGameState* state = m_parent;
    for (int i = 0; i < n && state; ++i)
        state = state->m_parent;
    return state;
}

void vqGameState::ResetControls()
{
    for (TouchScreenBase* control : m_controls)
        control->ResetTouch();
}
