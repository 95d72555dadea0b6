// GS_Confirm (kind 14): the yes/no box over a screen that confirms a consequential choice and
// carries it out: restart the level (action 0), restart from the checkpoint (1), quit to the
// menus (2), or buy the upgrade selected on the screen below (3). Button 0 is no, button 1 yes;
// the back keys (9 and 12) answer no, or yes when the box was made with backMeansYes.
//
// Yes to actions 0 to 2 replaces the flow and deletes this box inside its own Update; no pops
// it. In a match the in-game state below the in-game menu keeps updating while the box is open.
// Main thread only.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/states/ButtonKeyNav.h"
#include "game/states/vqGameState.h"

class CMenuButtons;

// What the upgrades screen offers the box for action 3.
class IUpgradePurchase
{
public:
    virtual ~IUpgradePurchase() = default;
    virtual void BuyUpgrade() = 0;
};

class GS_Confirm : public vqGameState, public IEventRecv
{
public:
    enum E_ACTION
    {
        ACTION_RESTART = 0,
        ACTION_CHECKPOINT = 1,
        ACTION_QUIT = 2,
        ACTION_BUY = 3
    };
    static constexpr int BUTTON_NO = 0;
    static constexpr int BUTTON_YES = 1;

    GS_Confirm(int textId, int action, bool backMeansYes);
    ~GS_Confirm() override;

    bool isKindOf(int kind) const override;
    int Create() override;
    void Update() override;
    void Render() override;
    void Release() override;
    void onEvent(const IEvent* event, const EventManager* manager) override;

    CMenuButtons* m_buttons = nullptr;
    int m_textId = -1;
    int m_action = 0;
    int m_selected = -2;
    bool m_backMeansYes = false;

    // The navigation's touch flags, shared by every confirm box.
    static SButtonNavTouch s_touch;

private:
    // Carries out yes; may delete this box (nothing may follow).
    void Confirmed();
    bool m_attached = false;
};
