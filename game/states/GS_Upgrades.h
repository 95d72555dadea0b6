// GS_Upgrades (kind 48): the screen between two levels of the campaign where the player spends
// upgrade points: a grid of upgrade icons (six in the first row, every further one in the
// second), the selected upgrade's description and cost, and buy, continue and main-menu
// buttons. A purchase goes through a confirm box, which calls BuyUpgrade on this screen. It
// leaves by clearing the stack, for the next level's loading or the menus.
//
// The upgrade table is read through IUpgradeTable, which the upgrades manager offers once it
// keeps a table; without one the table is empty: no icon, nothing selected, buy disabled.
// The buy button is recomputed whenever the selection changes; a locked upgrade is never
// bought, whichever way it was selected. Main thread only.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/states/GS_Confirm.h"
#include "game/states/vqGameState.h"

#include <vector>

class CButtonSpr;
class CFont;
class CSprite;

// The upgrades manager's table as the screen reads it. Indices outside the table answer
// false, 0 or an empty text.
class IUpgradeTable
{
public:
    virtual ~IUpgradeTable() = default;
    virtual int GetUpgradesCount() const = 0;
    virtual bool IsUpgradeLocked(int index) const = 0;
    virtual bool CanUpgrade(int index) const = 0;
    // False, nothing bought, for a locked entry or one that cannot be bought.
    virtual bool BuyUpgrade(int index) = 0;
    virtual int GetUpgradeFrameIndex(int index) const = 0;
    virtual int GetUpgradeType(int index) const = 0;
    virtual int GetUpgradeLevelOwned(int type) const = 0;
    virtual int GetUpgradeCost(int index) const = 0;
    // The string table name of the description.
    virtual const char* GetUpgradeDescription(int index) const = 0;
    // Forgets the points earned in the level just played and writes the upgrades.
    virtual void EndOfLevelSave() = 0;

    // The installed table (not owned); without one the game's upgrades manager, or null when
    // there is none.
    static IUpgradeTable* Get();
    static void Install(IUpgradeTable* table);
};

class GS_Upgrades : public vqGameState, public IEventRecv, public IUpgradePurchase
{
public:
    GS_Upgrades();
    ~GS_Upgrades() override;

    bool isKindOf(int kind) const override;
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void onEvent(const IEvent* event, const EventManager* manager) override;

    // The confirm box's yes: buys the selected upgrade unless it is locked, then disables buy.
    void BuyUpgrade() override;

    // The top left corner of icon `index` for icons w x h pixels (six in the first row, the
    // rest in the second).
    static void IconPosition(int index, int w, int h, int& x, int& y);
    // The string ids of the two leaving buttons' captions.
    static const int CAPTION_MAIN_MENU = 4;
    static const int CAPTION_CONTINUE = 6;

    int m_iconCount = 0;
    CSprite* m_upgradesSprite = nullptr;
    CFont* m_font = nullptr;
    CButtonSpr* m_continueButton = nullptr;
    CButtonSpr* m_mainMenuButton = nullptr;
    CButtonSpr* m_buyButton = nullptr;
    std::vector<CButtonSpr*> m_upgradeButtons;
    int m_selected = 0;
    int m_marginX = 0;
    int m_marginY = 0;
    int m_keyFocus = -1;

    // The touch flags of the handler, shared by every upgrades screen (tests reset them).
    static int s_flag;
    static bool s_touchPressed;

private:
    void Select(int index);
    void RefreshBuyButton();
    void PressButton(CButtonSpr* button, bool pressed);
    void DeleteWidgets();
    bool m_attached = false;
};
