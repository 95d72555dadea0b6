// GS_IGMCustomizeInterface (kind 18): the page where the player drags the running level's
// touch controls to new places. It puts the level's interfaces into their customisation mode
// with their controls live, and offers reset (every control back to its default place, not
// saved) and done (the layout written to "interface.dat", back to the in-game menu). The
// level is drawn behind the two buttons without the menu; in single player only the current
// interface moves, in a match the in-game state two below goes on. Main thread only.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/states/vqGameState.h"

class CButtonSpr;
class CSprite;

class GS_IGMCustomizeInterface : public vqGameState, public IEventRecv
{
public:
    GS_IGMCustomizeInterface();
    ~GS_IGMCustomizeInterface() override;

    bool isKindOf(int kind) const override;
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void onEvent(const IEvent* event, const EventManager* manager) override;

    // The touch flag of the handler, shared by every customisation page (tests reset it).
    static bool s_touchPressed;

    CButtonSpr* m_resetButton = nullptr;
    CButtonSpr* m_doneButton = nullptr;
    CSprite* m_interfaceSprite = nullptr;

private:
    void Attach(bool on);
    bool m_attached = false;
    bool m_released = false;
};
