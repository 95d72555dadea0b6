// vqGameState: one screen of the game (logo, loading, in-game, a menu, a dialog). A state is
// created when it is put on the state stack, updated and drawn while it is on top, paused while
// another lies over it, and released and deleted when it leaves. It answers its kind number
// through isKindOf, so other code tests the stack by kind rather than by class.
//
// Touch controls register with the state that is on top when they are enabled (m_controls, not
// owned); only the top state's controls receive touches. Main thread only.
#pragma once

#include "engine/core/SAllocator.h"

#include <list>

class TouchScreenBase;

class vqGameState
{
public:
    typedef vantry::core::stringc EngineString;

    vqGameState() = default;
    virtual ~vqGameState();
    vqGameState(const vqGameState&) = delete;
    vqGameState& operator=(const vqGameState&) = delete;

    virtual bool isKindOf(int kind) const;
    // 0 or more: success; negative: the creation failed and the stack is cleared.
    virtual int Create() { return 0; }
    virtual void Release() {}
    virtual void Update() = 0;
    virtual void Render() = 0;
    virtual void Pause() {}
    virtual void Resume() {}
    virtual void SwitchOrientation() {}
    virtual void OnEvent(const EngineString& event) { (void)event; }

    // n <= 0: the parent; n >= 1: the ancestor n + 1 links up; null once the chain ends.
    vqGameState* GetParent(int n) const;
    // ResetTouch on every registered control, first registered first.
    void ResetControls();

    std::list<TouchScreenBase*> m_controls;
    vqGameState* m_parent = nullptr;
};
