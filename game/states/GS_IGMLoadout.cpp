/*
 * Lets the player choose four weapons, a perk and an item during a match, while the state
 * underneath goes on running and drawing. Create builds one selector per choice, FillSelectors
 * gives them options and the stored selections, and DisableLocked marks what the rank does not
 * allow. Update copies the selected option into the page's own choice fields when it is unlocked,
 * and Commit writes those to MpManager only when OK is pressed, so going back changes nothing
 * there. Options are handled as positions in the unlock tables, while the manager stores
 * identifiers; LoadoutFind and LoadoutEntryId convert between the two.
 */
#include "game/states/GS_IGMLoadout.h"

#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/states/LevelHooks.h"

#include <cstddef>

namespace {

// Loading, lookup and unloading go by this one name, so they have to keep using the same constant.
const char* const LoadoutSpriteName = "IG_loadout.bsprite";

// One selector option: its picture in the loadout sprite and the string id of its caption.
struct SLoadoutOption
{
    int frame;
    int caption;
};

// An option's position here is also its index in the unlock table, for the lock test and for the
// identifier that is saved. Reordering a row without the table would show one weapon and save
// another.
const SLoadoutOption LoadoutPrimary[] = {{7, 770}, {8, 771}, {15, 773}, {11, 772}, {9, 778}, {12, 775}};
const SLoadoutOption LoadoutSecondary[] = {{16, 779}, {13, 774}, {10, 777}, {14, 776}};
const SLoadoutOption LoadoutPerks[] = {{25, 786}, {21, 783}, {30, 784}, {29, 844}, {31, 787},
                                       {27, 788}, {22, 789}, {24, 790}, {35, 791}, {23, 792},
                                       {33, 793}, {28, 794}, {34, 785}, {32, 796}, {26, 795}};
const SLoadoutOption LoadoutItems[] = {{18, 780}, {19, 781}, {17, 782}, {20, 360}};
// Runs parallel to LoadoutItems by index; FillSelectors reads four entries of both.
const int LoadoutItemValues[] = {3, 3, 3, -1};
static_assert(sizeof(LoadoutPrimary) / sizeof(LoadoutPrimary[0]) == 6, "six primary weapons");
static_assert(sizeof(LoadoutPerks) / sizeof(LoadoutPerks[0]) == 15, "fifteen perks");

// The identifier of entry n of unlock table `table` (0 to 3 weapons, 4 perks, 5 items), and
// the table's length.
int LoadoutTableSize(int table)
{
    // A missing manager or table counts as empty, and a table number outside 0 to 4 is taken as
    // the items.
    const MpManager* mp = MpManager::Singleton;
    if (!mp)
        return 0;
    if (table >= 0 && table < 4)
        return mp->GetWeaponUnlocks(table) ? int(mp->GetWeaponUnlocks(table)->m_entries.size()) : 0;
    if (table == 4)
        return mp->GetPerkUnlocks() ? int(mp->GetPerkUnlocks()->m_entries.size()) : 0;
    return mp->GetItemUnlocks() ? int(mp->GetItemUnlocks()->m_entries.size()) : 0;
}

int LoadoutEntryId(int table, int n)
{
    const MpManager* mp = MpManager::Singleton;
    // This range test also covers the pointers used below: without a manager or table the size is
    // 0, so every n is turned away with -1.
    if (n < 0 || n >= LoadoutTableSize(table))
        return -1;
    if (table >= 0 && table < 4)
        return mp->GetWeaponUnlocks(table)->m_entries[std::size_t(n)].m_id;
    if (table == 4)
        return mp->GetPerkUnlocks()->m_entries[std::size_t(n)].m_id;
    return mp->GetItemUnlocks()->m_entries[std::size_t(n)].m_id;
}

// Turns a stored identifier into a table position, or -1 when it is absent. The search runs from
// the end, so if an identifier occurs twice the higher position wins.
int LoadoutFind(int table, int id)
{
    for (int n = LoadoutTableSize(table) - 1; n >= 0; --n)
        if (LoadoutEntryId(table, n) == id)
            return n;
    return -1;
}

// Open at the player's rank and inside the table.
bool LoadoutUnlocked(int table, int n)
{
    // The range is tested first, so the manager is not asked about an option of -1 or one past the
    // table.
    return MpManager::Singleton && n >= 0 && n < LoadoutTableSize(table) &&
           MpManager::Singleton->IsSelectionUnlock(table, n);
}

void LoadoutSpacing(CButtonScroll* s, int a, int b, int c, int d, int e)
{
    // Margins and text placement of the selector; the third value (the content width) is the
    // selector's own, taken from its frame.
    (void)c;
    // The fourth value is the vertical text offset and the fifth the horizontal one: the weapons'
    // 89 and 1 place the text 89 along Y and 1 along X.
    s->m_leftMargin = a;
    s->m_rightMargin = b;
    s->m_textOffsetY = d;
    s->m_textOffsetX = e;
}

} // namespace

GS_IGMLoadout::GS_IGMLoadout()
{
    if (MpManager* mp = MpManager::Singleton) {
        const MpPlayer* local = mp->GetPlayer(mp->m_nPlayerIdx);
        // Experience earned in the running match counts at once: a total of 5000 and 300 from this
        // match are ranked as 5300. Without a local player only the total counts.
        m_rank = mp->GetLevel(mp->m_totalXp + (local ? local->m_xp : 0), mp->m_evolveCount);
        mp->m_rankLevel = m_rank;
    }
}

GS_IGMLoadout::~GS_IGMLoadout()
{
    if (!m_released)
        Release();
}

bool GS_IGMLoadout::isKindOf(int kind) const
{
    return kind == 53;
}

int GS_IGMLoadout::GetWeaponSelection(int slot)
{
    const MpManager* mp = MpManager::Singleton;
    if (!mp || slot < 0 || slot > 3)
        return -1;
    // The slot's own table is searched, since the stored value is an identifier and the selector
    // needs a position.
    return LoadoutFind(slot, mp->m_loadoutSelections[slot]);
}

int GS_IGMLoadout::GetPerkSelection()
{
    return MpManager::Singleton ? LoadoutFind(4, MpManager::Singleton->m_perkChoice) : -1;
}

int GS_IGMLoadout::GetItemSelection()
{
    return MpManager::Singleton ? LoadoutFind(5, MpManager::Singleton->m_equipment) : -1;
}

int GS_IGMLoadout::Create()
{
    const bool tall = Is1024x768Res();
    const bool wide = Is1024x600Res();
    // There are three fixed layouts: 1024x768, 1024x600 and one for the other sizes. The rows hold
    // slots 0 and 1, then slots 2 and 3, then perk and item, with the left column first.
    const int buttonY = tall ? 321 : wide ? 545 : 405;
    const int rows[3] = {tall || wide ? 58 : 51, tall ? 136 : wide ? 190 : 168, tall ? 213 : wide ? 325 : 284};
    const int left = tall ? 87 : wide ? 245 : 180;
    const int right = tall ? 263 : wide ? 538 : 444;
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (sprites && sprites->LoadSprite(LoadoutSpriteName, "IG_loadout.tga", false) >= 0)
        m_loadoutSprite = sprites->GetSprite(LoadoutSpriteName);
    m_okButton = new CButtonSpr(g_ScreenW - 291, buttonY, m_loadoutSprite, 38, 39, 6, 1, 17, 0, 0);
    m_backButton = new CButtonSpr(20, buttonY, m_loadoutSprite, 38, 39, 68, 1, 17, 0, 0);
    m_weaponSelectors[0] = new CButtonScroll(left, rows[0], m_loadoutSprite, 0, 1, 4);
    m_weaponSelectors[2] = new CButtonScroll(left, rows[1], m_loadoutSprite, 0, 1, 4);
    const MpManager* mp = MpManager::Singleton;
    const bool slot1 = mp && mp->IsSlotUnlock(1, m_rank);
    const bool slot3 = mp && mp->IsSlotUnlock(3, m_rank);
    // A locked second slot uses frame 37 for both of its button frames, and FillSelectors gives it
    // no options.
    m_weaponSelectors[1] = new CButtonScroll(right, rows[0], m_loadoutSprite, slot1 ? 0 : 37, slot1 ? 1 : 37, 4);
    m_weaponSelectors[3] = new CButtonScroll(right, rows[1], m_loadoutSprite, slot3 ? 0 : 37, slot3 ? 1 : 37, 4);
    m_perkSelector = new CButtonScroll(left, rows[2], m_loadoutSprite, 2, 3, 4);
    m_itemSelector = new CButtonScroll(right, rows[2], m_loadoutSprite, 4, 5, 4);
    FillSelectors();
    // Has to follow FillSelectors, because it goes through the options already added.
    DisableLocked();
    return 1;
}

void GS_IGMLoadout::FillSelectors()
{
    CFont* font = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetFont("menu_font_sm.bsprite") : nullptr;
    const MpManager* mp = MpManager::Singleton;
    const bool slot1 = mp && mp->IsSlotUnlock(1, m_rank);
    const bool slot3 = mp && mp->IsSlotUnlock(3, m_rank);
    for (int slot = 0; slot < 4; ++slot) {
        // The slot tests must match those in Create, otherwise a selector drawn as locked would
        // receive options.
        if ((slot == 1 && !slot1) || (slot == 3 && !slot3))
            continue;
        // Slots 0 and 1 share the primary list of six weapons, slots 2 and 3 the secondary list of
        // four.
        const SLoadoutOption* options = slot < 2 ? LoadoutPrimary : LoadoutSecondary;
        const int count = slot < 2 ? 6 : 4;
        for (int i = 0; i < count; ++i)
            m_weaponSelectors[slot]->AddFrame(m_loadoutSprite, options[i].frame, 36, i, options[i].caption, font, -1);
        LoadoutSpacing(m_weaponSelectors[slot], 15, 12, 120, 89, 1);
        m_weaponSelectors[slot]->SetCurrentSelection(GetWeaponSelection(slot));
    }
    // The value shown with a perk is looked up by its identifier, not by its position in the list.
    for (int i = 0; i < 15; ++i)
        m_perkSelector->AddFrame(m_loadoutSprite, LoadoutPerks[i].frame, 36, i, LoadoutPerks[i].caption, font,
                                 mp ? mp->GetPerkValue(LoadoutEntryId(4, i)) : 0);
    LoadoutSpacing(m_perkSelector, 15, 12, 120, 108, 33);
    m_perkSelector->SetCurrentSelection(GetPerkSelection());
    for (int i = 0; i < 4; ++i)
        m_itemSelector->AddFrame(m_loadoutSprite, LoadoutItems[i].frame, 36, i, LoadoutItems[i].caption, font,
                                 LoadoutItemValues[i]);
    LoadoutSpacing(m_itemSelector, 15, 13, 120, 108, 33);
    m_itemSelector->SetCurrentSelection(GetItemSelection());
}

void GS_IGMLoadout::DisableLocked()
{
    // Slots 1 and 3 show the locks of the tables of slots 0 and 2.
    for (int slot = 0; slot < 4; ++slot) {
        CButtonScroll* s = m_weaponSelectors[slot];
        const int table = slot < 2 ? 0 : 2;
        // An option is also disabled when the slot's own table has no such entry, because Commit
        // takes the identifier from that table. If slot 1's table held five entries, option 5
        // would be disabled even with table 0 allowing it.
        for (int i = 0; i < s->GetFramesCount(); ++i)
            s->SetOptionDisabled(i, !LoadoutUnlocked(table, i) || i >= LoadoutTableSize(slot));
    }
    for (int i = 0; i < m_perkSelector->GetFramesCount(); ++i)
        m_perkSelector->SetOptionDisabled(i, !LoadoutUnlocked(4, i));
    for (int i = 0; i < m_itemSelector->GetFramesCount(); ++i)
        m_itemSelector->SetOptionDisabled(i, !LoadoutUnlocked(5, i));
}

void GS_IGMLoadout::Update()
{
    Application* app = Application::GetInstance();
    if (vqGameState* parent = GetParent(0)) {
        parent->Update();
        // The parent's update can remove this page from the stack, so its presence is checked
        // before the buttons and selectors are used.
        bool stands = false;
        for (int i = 0; i < app->GetStateCount(); ++i)
            stands = stands || app->GetState(i) == this;
        if (!stands)
            return; // the match changed the stack: nothing of this page is touched
    }
    m_okButton->Update();
    m_backButton->Update();
    for (CButtonScroll* s : m_weaponSelectors)
        s->Update();
    m_perkSelector->Update();
    m_itemSelector->Update();
    for (int slot = 0; slot < 4; ++slot) {
        const int option = m_weaponSelectors[slot]->GetCurrentSelection();
        // A locked option leaves the previous choice standing. If option 2 was taken and the
        // player scrolls on to a locked 3, the choice stays 2 and OK saves 2.
        if (LoadoutUnlocked(slot, option))
            m_weaponChoice[slot] = option;
        else if ((slot == 1 || slot == 3) && option == -1)
            m_weaponChoice[slot] = -1;
    }
    const int perk = m_perkSelector->GetCurrentSelection();
    if (LoadoutUnlocked(4, perk))
        m_perkChoice = perk;
    const int item = m_itemSelector->GetCurrentSelection();
    if (LoadoutUnlocked(5, item))
        m_itemChoice = item;
    if (m_okButton->Pressed()) {
        // The choices are written before the pop, which destroys the fields they are read from.
        // The return then keeps the back button from being read on a deleted page.
        Commit();
        app->PopState(); // deletes this page: nothing after it
        return;
    }
    if (m_backButton->Pressed())
        app->PopState(); // deletes this page: nothing after it
}

// Converts the chosen positions back into identifiers. A negative choice leaves the manager's
// present value untouched, and without a manager nothing is written.
void GS_IGMLoadout::Commit()
{
    MpManager* mp = MpManager::Singleton;
    if (!mp)
        return;
    for (int slot = 0; slot < 4; ++slot)
        if (m_weaponChoice[slot] >= 0)
            mp->m_loadoutSelections[slot] = LoadoutEntryId(slot, m_weaponChoice[slot]);
    // Perk and item are tested against the locks once more here, while the weapons rely on the
    // test in Update.
    if (m_perkChoice >= 0 && LoadoutUnlocked(4, m_perkChoice))
        mp->m_perkChoice = LoadoutEntryId(4, m_perkChoice);
    if (m_itemChoice >= 0 && LoadoutUnlocked(5, m_itemChoice))
        mp->SetLoadoutItem(LoadoutEntryId(5, m_itemChoice));
}

void GS_IGMLoadout::Render()
{
    // The parent draws first and outside this page's 2D scene, so the selectors appear on top of
    // it. Without a video driver only the parent is drawn.
    if (vqGameState* parent = GetParent(0))
        parent->Render();
    vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    m_okButton->Draw(255);
    m_backButton->Draw(255);
    for (CButtonScroll* s : m_weaponSelectors)
        s->Draw(255);
    m_perkSelector->Draw(255);
    m_itemSelector->Draw(255);
    driver->endScene2D();
}

void GS_IGMLoadout::Release()
{
    if (m_released)
        return;
    // Set before the clean-up, so a later call, such as the destructor's, returns at once and
    // nothing is deleted twice.
    m_released = true;
    delete m_okButton;
    delete m_backButton;
    // Taken by reference so that the null lands in the array itself and not in a copy of the
    // pointer.
    for (CButtonScroll*& s : m_weaponSelectors) {
        delete s;
        s = nullptr;
    }
    delete m_perkSelector;
    delete m_itemSelector;
    m_okButton = m_backButton = nullptr;
    m_perkSelector = m_itemSelector = nullptr;
    // The sprite is unloaded after the buttons and selectors built with it are gone, and only if
    // Create obtained it.
    if (CSpriteManager::Singleton && m_loadoutSprite)
        CSpriteManager::Singleton->UnloadSprite(LoadoutSpriteName);
    m_loadoutSprite = nullptr;
}
