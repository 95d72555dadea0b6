// vqStateStack: the stack of game states, at most twelve, bottom at index 0. Only the top state
// is updated and drawn by the frame loop. The application derives from it, so every state
// reaches the stack through Application::GetInstance().
//
// The stack owns its states: a state leaves it released and deleted (except the old state of a
// ChangeState asked to keep it, which stays in m_changingState). A state that removes or
// replaces itself from its own Update is deleted inside that call and must touch nothing of
// itself afterwards.
//
// Bounds: a push or change that would pass twelve states is refused (the new state is deleted
// and false returned, the stack unchanged); pop and change on an empty stack do nothing.
// Main thread only.
#pragma once

class vqGameState;

class vqStateStack
{
public:
    static constexpr int MAX_STATES = 12;

    vqStateStack() = default;
    // Releases and deletes the states still on the stack.
    ~vqStateStack() { ClearStateStack(); }
    vqStateStack(const vqStateStack&) = delete;
    vqStateStack& operator=(const vqStateStack&) = delete;

    // Takes ownership of s. A null state, or a Create() below 0, clears the whole stack.
    // False when s could not be put on top (null, failed, or the stack is full).
    bool PushState(vqGameState* s);
    void PopState();
    bool ChangeState(vqGameState* s, bool deleteOld);
    // Removes states from the top until the top answers kind; nothing when none answers.
    void PopToState(int kind);
    bool IsStateActive(int kind) const;
    vqGameState* CurrentState() const;
    void ClearStateStack();
    void ResetTouch() {}
    int GetStateCount() const { return m_top + 1; }
    vqGameState* GetState(int index) const;
    // Whether a state stands on the stack. Only the address is compared: a state whose own
    // Update ran the states below it asks this to learn whether they deleted it, before it
    // touches anything of itself.
    bool HoldsState(const vqGameState* state) const;

    // Runs Update of the top state. A further update asked for meanwhile (RequestStateUpdate,
    // from a script running inside that Update) runs once after it returns, on the state then
    // on top: a state is never updated from inside its own Update, where an event it handles
    // may already have deleted it.
    void UpdateCurrentState();
    // One more Update of the top state: at once when no state update is running, else after
    // the running one returns.
    void RequestStateUpdate();

    vqGameState* m_states[MAX_STATES] = {};
    vqGameState* m_changingState = nullptr;
    int m_top = -1;
    bool m_updatingState = false;
    bool m_stateUpdateRequested = false;

private:
    void RunTopUpdate();
};
