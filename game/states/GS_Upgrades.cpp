/*
 * Lists the upgrades as icon buttons and lets the player select and buy one, then go on to the
 * level or back to the main menu. The data comes through IUpgradeTable::Get, which gives an
 * installed table or else an adapter over CUpgradesManager. Touches reach the buttons directly,
 * while onEvent turns pad keys into a selection or into simulated touches; Update then reads what
 * was pressed. Select and RefreshBuyButton keep the buy button in step with m_selected. Release
 * unsubscribes, deletes the buttons and saves.
 */
#include "game/states/GS_Upgrades.h"

#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/TouchEvents.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/player/CUpgradesManager.h"
#include "game/states/GS_LoadMenu.h"
#include "game/states/GS_Loading.h"

#include <cstring>
#include <string>
#include <vector>

// Index of the icon whose touch was begun by onEvent, or -1. It is static, so it outlives a single
// screen, and is checked against the icon count before use.
int GS_Upgrades::s_flag = -1;
// True between a touch press and its release; pad events are ignored meanwhile.
bool GS_Upgrades::s_touchPressed = false;

namespace {

// The table set by Install, or null for the default one. It is not owned: nothing here deletes it.
IUpgradeTable* g_upgradeTable = nullptr;

const char* const UpgradesSpriteName = "upgrades.bsprite";

// The middle of the button, with halves cut off: edges at 20 and 121 give 70.
vantry::core::position2d<short> UpgradesCentre(const CButtonSpr& button)
{
    return vantry::core::position2d<short>(short((button.m_rect.UpperLeftCorner.X + button.m_rect.LowerRightCorner.X) / 2),
                                           short((button.m_rect.UpperLeftCorner.Y + button.m_rect.LowerRightCorner.Y) / 2));
}

// All four edges count as inside.
bool UpgradesInside(const CButtonSpr& button, int x, int y)
{
    return x >= button.m_rect.UpperLeftCorner.X && x <= button.m_rect.LowerRightCorner.X &&
           y >= button.m_rect.UpperLeftCorner.Y && y <= button.m_rect.LowerRightCorner.Y;
}

} // namespace

namespace {

// The game's upgrades manager as the screen's table: what the screen shows unless another table
// was installed.
class CUpgradesManagerTable : public IUpgradeTable
{
public:
    int GetUpgradesCount() const override { return Manager().GetUpgradesCount(); }
    bool IsUpgradeLocked(int index) const override { return Manager().IsUpgradeLocked(index); }
    bool CanUpgrade(int index) const override { return Manager().CanUpgrade(index); }
    // The lock is tested here too, so a locked upgrade never reaches the manager's purchase.
    bool BuyUpgrade(int index) override { return !IsUpgradeLocked(index) && Manager().BuyUpgrade(index); }
    int GetUpgradeFrameIndex(int index) const override { return Manager().GetUpgradeFrameIndex(index); }
    int GetUpgradeType(int index) const override { return Manager().GetUpgradeType(index); }
    int GetUpgradeLevelOwned(int type) const override
    {
        // The manager takes an unsigned char. Without the range test, type 256 would wrap to 0 and
        // report the level of another type; outside 0 to 255 the answer is 0.
        return type >= 0 && type <= 255 ? Manager().GetUpgradeLevelOwned(static_cast<unsigned char>(type)) : 0;
    }
    int GetUpgradeCost(int index) const override { return Manager().GetUpgradeCost(index); }
    const char* GetUpgradeDescription(int index) const override
    {
        // Kept in a member so that the returned pointer outlives the call. The next call
        // overwrites it, so callers must use or copy the text before asking for another.
        m_description = Manager().GetUpgradeDescription(index);
        return m_description.c_str();
    }
    void EndOfLevelSave() override
    {
        // Cleared before Save, so that the save is made from the cleared state.
        Manager().ClearLevelUpgradePoints();
        Manager().Save();
    }

private:
    // Dereferenced without a test: Get hands out this adapter only while the singleton exists.
    static CUpgradesManager& Manager() { return *CUpgradesManager::Singleton; }
    mutable std::string m_description;
};

} // namespace

// An installed table wins even without a manager. The result can be null and can change between
// calls, so the screen asks again in each method instead of keeping the pointer.
IUpgradeTable* IUpgradeTable::Get()
{
    static CUpgradesManagerTable managerTable;
    if (g_upgradeTable != nullptr)
        return g_upgradeTable;
    return CUpgradesManager::Singleton != nullptr ? &managerTable : nullptr;
}

// Passing null goes back to the manager's table. The caller must keep the table alive while it is
// installed.
void IUpgradeTable::Install(IUpgradeTable* table)
{
    g_upgradeTable = table;
}

// Offsets of a 720 by 480 layout on the real screen: at 1024 by 600 they are 152 and 120.
GS_Upgrades::GS_Upgrades() : m_marginX((g_ScreenW - 720) / 2), m_marginY(g_ScreenH - 480)
{
}

// Cleans up when Release was not called. After Release, m_attached is false and the widget
// pointers are null, so neither step is done twice.
GS_Upgrades::~GS_Upgrades()
{
    DeleteWidgets();
    if (m_attached && GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->withdraw(EvGamePad::TYPE, this);
        GlobalEventManager::Singleton->withdraw(EvTouchScreenPress::TYPE, this);
        GlobalEventManager::Singleton->ClearRemovals();
    }
}

bool GS_Upgrades::isKindOf(int kind) const
{
    return kind == 48;
}

// Six icons to a row, with gaps chosen so both side margins are equal. At width 1024 with 100-wide
// icons, x0 is 172 and the gap is (1024 - 344 - 600) / 5 = 16. Index 5 lands at 172 + 5 * 116 =
// 752 and ends at 852, which is 172 from the right edge.
void GS_Upgrades::IconPosition(int index, int w, int h, int& x, int& y)
{
    const int marginX = (g_ScreenW - 720) / 2;
    const float x0 = float(marginX + 20);
    const float gap = (float(g_ScreenW) - 2.0f * x0 - 6.0f * float(w)) / 5.0f;
    float fx = x0;
    float fy = 60.0f;
    for (int i = 0; i < index; ++i) {
        // Stepping past index 5 starts the second row, so index 6 is back at x0. This is the
        // single wrap, which makes the layout one for up to twelve icons.
        if (i == 5) {
            fy += float(h) + gap;
            fx = x0;
        } else {
            fx += float(w) + gap;
        }
    }
    // Cut to whole pixels only at the end, so rounding does not build up along a row.
    x = int(fx);
    y = int(fy);
}

int GS_Upgrades::Create()
{
    if (GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->attach(EvGamePad::TYPE, this);
        GlobalEventManager::Singleton->attach(EvTouchScreenPress::TYPE, this);
        m_attached = true;
    }
    CSpriteManager* sprites = CSpriteManager::Singleton;
    CSprite* interface = nullptr;
    if (sprites) {
        // m_upgradesSprite is set only when the load succeeded; Release relies on this to pair the
        // unload with the load.
        if (sprites->LoadSprite(UpgradesSpriteName, "upgrades.tga", false) >= 0)
            m_upgradesSprite = sprites->GetSprite(UpgradesSpriteName);
        m_font = sprites->GetFont("menu_font_medium.bsprite");
        interface = sprites->GetSprite("interface.bsprite");
    }
    // Text 4 is the level-flow screens' way back to the menus and 6 their way on (the end of
    // level, the dead screen, a match's end): each button here takes the one that says what it
    // does.
    m_continueButton = new CButtonSpr(-30, g_ScreenH - 54, interface, 100, 101, CAPTION_CONTINUE, 1, 17, 10, 0);
    m_mainMenuButton = new CButtonSpr(g_ScreenW - 378, g_ScreenH - 54, interface, 100, 101, CAPTION_MAIN_MENU, 1, 17, -10, 0);
    // m_marginY is the screen height minus 480, so the height cancels out: y is 380 on any screen,
    // for example 600 - 100 - 120.
    m_buyButton = new CButtonSpr(g_ScreenW / 2 - 150, g_ScreenH - 100 - m_marginY, interface, 102, 103, 798, 1, 17, 0, 0);
    IUpgradeTable* table = IUpgradeTable::Get();
    const int count = table ? table->GetUpgradesCount() : 0;
    int w = 0;
    int h = 0;
    // The frame of the first upgrade gives the size used to space all icons. With no upgrades or
    // no sprite the size stays 0.
    if (count > 0 && m_upgradesSprite) {
        CSprite::Rect16 r;
        m_upgradesSprite->GetFrameRect(r, table->GetUpgradeFrameIndex(0), 0, 0, 0, 0, 0, false);
        w = r.LowerRightCorner.X - r.UpperLeftCorner.X;
        h = r.LowerRightCorner.Y - r.UpperLeftCorner.Y;
    }
    for (int i = 0; i < count; ++i) {
        int x = 0;
        int y = 0;
        IconPosition(i, w, h, x, y);
        // Frame 12 stands for a locked upgrade. The choice is made once here; later purchases show
        // through the mark that Render paints on top.
        const int frame = table->IsUpgradeLocked(i) ? 12 : table->GetUpgradeFrameIndex(i);
        m_upgradeButtons.push_back(new CButtonSpr(x, y, m_upgradesSprite, frame, frame, -1, 4, 17, 0, 0));
    }
    m_iconCount = count;
    // An empty table selects nothing.
    m_selected = count > 0 ? 0 : -1;
    // Needs the buy button, the icons and m_selected, so it runs after all of them are set.
    RefreshBuyButton();
    return 1;
}

// The button is enabled only for a valid, unlocked selection that the table says can be upgraded.
// With no table or a selection of -1 it is disabled.
void GS_Upgrades::RefreshBuyButton()
{
    const IUpgradeTable* table = IUpgradeTable::Get();
    const bool buyable = table && m_selected >= 0 && m_selected < int(m_upgradeButtons.size()) &&
                         !table->IsUpgradeLocked(m_selected) && table->CanUpgrade(m_selected);
    m_buyButton->SetEnabled(buyable);
}

// The old icon gets sound kind 4 back before the new one gets 0, so selecting the same icon again
// ends with 0. An index outside the list is stored too, and simply leaves no icon marked and the
// buy button disabled.
void GS_Upgrades::Select(int index)
{
    if (m_selected >= 0 && m_selected < int(m_upgradeButtons.size()))
        m_upgradeButtons[std::size_t(m_selected)]->m_soundKind = 4;
    m_selected = index;
    if (index >= 0 && index < int(m_upgradeButtons.size()))
        m_upgradeButtons[std::size_t(index)]->m_soundKind = 0;
    RefreshBuyButton();
}

// The selection is checked again at the moment of purchase. The button is disabled whatever the
// table answers, and comes back through RefreshBuyButton, for example on the next selection.
void GS_Upgrades::BuyUpgrade()
{
    IUpgradeTable* table = IUpgradeTable::Get();
    if (table && m_selected >= 0 && m_selected < int(m_upgradeButtons.size()) && !table->IsUpgradeLocked(m_selected))
        table->BuyUpgrade(m_selected);
    m_buyButton->SetEnabled(false);
}

// Each button is updated before its Pressed is read. Continue is handled first, then main menu,
// and both return at once because this state no longer exists after the stack is cleared.
void GS_Upgrades::Update()
{
    Application* app = Application::GetInstance();
    m_continueButton->Update();
    m_mainMenuButton->Update();
    m_buyButton->Update();
    const IUpgradeTable* table = IUpgradeTable::Get();
    for (std::size_t i = 0; i < m_upgradeButtons.size(); ++i) {
        CButtonSpr* icon = m_upgradeButtons[i];
        icon->Update();
        // A press on a locked icon is ignored. Pad steps in onEvent can still select one, which is
        // why RefreshBuyButton and BuyUpgrade test the lock themselves.
        if (icon->Pressed() && table && !table->IsUpgradeLocked(int(i)))
            Select(int(i));
    }
    if (m_continueButton->Pressed()) {
        CLevelsManager* levels = CLevelsManager::Singleton;
        // The next state is built and given its level name before the stack is cleared; afterwards
        // only locals such as app and loading are used.
        GS_Loading* loading = new GS_Loading();
        if (levels != nullptr)
            loading->m_levelName = levels->GetLevelFileName(levels->GetCrtLevel());
        app->ClearStateStack(); // deletes this state: nothing after it
        app->PushState(loading);
        return;
    }
    if (m_mainMenuButton->Pressed()) {
        app->ClearStateStack(); // deletes this state: nothing after it
        app->PushState(new GS_LoadMenu(false, false));
        return;
    }
    if (m_buyButton->Pressed()) {
        // The press is cleared before the question is pushed, or it could still be there at a
        // later update and push a second one.
        m_buyButton->ResetTouch();
        app->PushState(new GS_Confirm(800, GS_Confirm::ACTION_BUY, false));
    }
}

// Plays a pad key as a touch on the button's centre: key down begins the touch and key up ends it,
// so Update sees the same Pressed as for a finger. A null or disabled button is left alone.
void GS_Upgrades::PressButton(CButtonSpr* button, bool pressed)
{
    if (!button || !button->IsEnabled())
        return;
    button->Update();
    if (pressed)
        button->touchBegan(UpgradesCentre(*button), 0);
    else
        button->touchEnded(UpgradesCentre(*button), 0);
}

void GS_Upgrades::onEvent(const IEvent* event, const EventManager* manager)
{
    (void)manager;
    // Refreshed before the indices m_keyFocus and s_flag are tested against it.
    m_iconCount = int(m_upgradeButtons.size());
    if (event->m_type == EvGamePad::TYPE) {
        if (s_touchPressed)
            return;
        const EvGamePad* pad = static_cast<const EvGamePad*>(event);
        // Presses of keys 0 to 3 move the focus: 0 and 2 back, 1 and 3 forward, stopping at the
        // ends. From -1, the first press just lands on icon 0; another press of key 3 gives 1, and
        // with 12 icons it stays at 11. Releasing these keys falls through to a null button and
        // does nothing.
        if (pad->m_pressed && m_iconCount > 0 && (pad->m_key <= 3 && pad->m_key >= 0)) {
            const bool back = pad->m_key == 0 || pad->m_key == 2;
            if (m_keyFocus < 0)
                m_keyFocus = 0;
            else if (back)
                m_keyFocus = m_keyFocus > 0 ? m_keyFocus - 1 : 0;
            else
                m_keyFocus = m_keyFocus < m_iconCount - 1 ? m_keyFocus + 1 : m_iconCount - 1;
            Select(m_keyFocus);
            return;
        }
        // Keys 6, 8 and 9 act as continue, buy and main menu; both the press and the release are
        // passed on.
        CButtonSpr* button = pad->m_key == 6 ? m_continueButton : pad->m_key == 8 ? m_buyButton
                                                                : pad->m_key == 9 ? m_mainMenuButton : nullptr;
        PressButton(button, pad->m_pressed);
        return;
    }
    if (event->m_type != EvTouchScreenPress::TYPE)
        return;
    const EvTouchScreenPress* touch = static_cast<const EvTouchScreenPress*>(event);
    if (touch->m_pressed) {
        s_touchPressed = true;
        // A finger that lands on the icon focused by the pad begins a touch there, and s_flag
        // remembers it for the release. A touch elsewhere resets that icon. Either way the pad
        // focus is dropped, so the next pad step starts again from icon 0.
        if (m_keyFocus >= 0 && m_keyFocus < m_iconCount) {
            CButtonSpr* icon = m_upgradeButtons[std::size_t(m_keyFocus)];
            if (UpgradesInside(*icon, touch->m_x, touch->m_y)) {
                icon->touchBegan(vantry::core::position2d<short>(touch->m_x, touch->m_y), 0);
                s_flag = m_keyFocus;
            } else {
                icon->ResetTouch();
            }
        }
        m_keyFocus = -1;
        return;
    }
    s_touchPressed = false;
    if (s_flag >= 0 && s_flag < m_iconCount) {
        CButtonSpr* icon = m_upgradeButtons[std::size_t(s_flag)];
        // The touch ends on the icon only if the finger is still over it, and at its centre rather
        // than at the finger. s_flag is cleared in both cases, so one press gives at most one
        // release here.
        if (UpgradesInside(*icon, touch->m_x, touch->m_y)) {
            icon->Update();
            icon->touchEnded(UpgradesCentre(*icon), 0);
        }
    }
    s_flag = -1;
}

// Painted back to front: black background, panel, buttons, icons with their marks, then the texts.
// Nothing is changed in the table, and a missing driver skips the whole frame.
void GS_Upgrades::Render()
{
    Application* app = Application::GetInstance();
    vantry::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver)
        return;
    const IUpgradeTable* table = IUpgradeTable::Get();
    CSprite* interface = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite("interface.bsprite") : nullptr;
    driver->beginScene2D();
    CSprite::DrawRectangle(vantry::video::SColor(0, 0, 0, 255), vantry::core::rect<int>(0, 0, g_ScreenW, g_ScreenH));
    // The panel sits at y 45 on a 1024 by 600 screen and at -6 on others.
    if (interface)
        interface->PaintFrame(107, m_marginX, g_ScreenW == 1024 && g_ScreenH == 600 ? 45 : -6, 0, 0, 0, 255);
    for (CButtonSpr* button : {m_continueButton, m_mainMenuButton, m_buyButton})
        if (button->IsEnabled())
            button->Draw(255);
    // Guards the uses of table and m_selected further down; both would be invalid on an empty list
    // or without a table.
    const bool selected = table && m_selected >= 0 && m_selected < int(m_upgradeButtons.size());
    if (m_font && selected && !m_buyButton->IsEnabled()) {
        const int owned = table->GetUpgradeLevelOwned(table->GetUpgradeType(m_selected));
        // Says why there is no buy button: text 801 when a level of this type is owned, otherwise
        // text 799 when it cannot be upgraded. Ownership is tested first, so an owned upgrade
        // never shows 799.
        const char* text = owned >= 1 ? app->GetString(801) : !table->CanUpgrade(m_selected) ? app->GetString(799) : nullptr;
        if (text)
            m_font->DrawString(text, g_ScreenW / 2, g_ScreenH - 80 - m_marginY, CFont::ANCHOR_HCENTER);
    }
    for (std::size_t i = 0; i < m_upgradeButtons.size(); ++i) {
        m_upgradeButtons[i]->Draw(255);
        // Frame 14 marks an icon whose upgrade type has at least level 1.
        if (m_upgradesSprite && table && table->GetUpgradeLevelOwned(table->GetUpgradeType(int(i))) >= 1)
            m_upgradesSprite->PaintFrame(14, m_upgradeButtons[i]->m_pos.X, m_upgradeButtons[i]->m_pos.Y, 0, 0, 0, 255);
    }
    // Frame 13 goes over the selected icon after all icons are drawn, so that no neighbour covers
    // it.
    if (selected) {
        const CButtonSpr* icon = m_upgradeButtons[std::size_t(m_selected)];
        if (m_upgradesSprite)
            m_upgradesSprite->PaintFrame(13, icon->m_pos.X, icon->m_pos.Y, 0, 0, 0, 255);
        if (m_font) {
            // The table gives the name of a text, not the text itself: the name is turned into an
            // id, and the id into the string in the current language.
            const char* description = app->GetString(app->GetStringIdFromName(table->GetUpgradeDescription(m_selected)));
            if (description) {
                // Leaves room for line breaks added by SplitText and for the final zero: a text of
                // 40 characters gets 82.
                std::vector<char> wrapped(std::strlen(description) * 2 + 2, '\0');
                m_font->SplitText(description, wrapped.data(), int(wrapped.size()), g_ScreenW - 150, ' ');
                m_font->DrawString(wrapped.data(), m_marginX + 20, g_ScreenH / 2 - m_marginY / 2 + 50, CFont::ANCHOR_VCENTER);
            }
            if (const char* cost = app->GetString(797)) {
                const std::string line = std::string(cost) + " " + std::to_string(table->GetUpgradeCost(m_selected));
                m_font->DrawString(line.c_str(), g_ScreenW - 20 - m_marginX, g_ScreenH / 2 - m_marginY / 2 + 90,
                                   CFont::ANCHOR_RIGHT | CFont::ANCHOR_VCENTER);
            }
        }
    }
    if (m_font) {
        if (const char* points = app->GetString(827)) {
            // The points come from the manager directly, not from the table, so an installed table
            // does not affect them; without a manager the line shows 0.
            const int total = CUpgradesManager::Singleton ? CUpgradesManager::Singleton->GetUpgradePoints() : 0;
            const std::string line = std::string(points) + " " + std::to_string(total);
            m_font->DrawString(line.c_str(), g_ScreenW - 20 - m_marginX, 24, CFont::ANCHOR_RIGHT);
        }
        if (const char* title = app->GetString(429)) {
            // The title in the font's second palette; the other lines in its first.
            m_font->SetPalette(1);
            m_font->DrawString(title, m_marginX + 20, 24, 0);
            m_font->SetPalette(0);
        }
    }
    driver->endScene2D();
}

// Deletes the buttons and resets the pointers and the list, so that Release and the destructor can
// both call it.
void GS_Upgrades::DeleteWidgets()
{
    delete m_continueButton;
    delete m_mainMenuButton;
    delete m_buyButton;
    m_continueButton = m_mainMenuButton = m_buyButton = nullptr;
    for (CButtonSpr* icon : m_upgradeButtons)
        delete icon;
    m_upgradeButtons.clear();
}

// Events are stopped first, because onEvent uses the buttons deleted next. The sprite is unloaded
// last, once the icons made with it are gone.
void GS_Upgrades::Release()
{
    if (m_attached && GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->withdraw(EvGamePad::TYPE, this);
        GlobalEventManager::Singleton->withdraw(EvTouchScreenPress::TYPE, this);
        GlobalEventManager::Singleton->ClearRemovals();
        m_attached = false;
    }
    DeleteWidgets();
    // Leaving the screen always tries to save: through the table when there is one, which may also
    // clear the level's points, otherwise straight through the manager.
    if (IUpgradeTable* table = IUpgradeTable::Get())
        table->EndOfLevelSave();
    else if (CUpgradesManager::Singleton)
        CUpgradesManager::Singleton->Save();
    if (CSpriteManager::Singleton && m_upgradesSprite)
        CSpriteManager::Singleton->UnloadSprite(UpgradesSpriteName);
    m_upgradesSprite = nullptr;
}
