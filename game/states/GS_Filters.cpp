/*
 * Steps the level filter of the room search and keeps the level button's caption in line with it.
 * Update takes the event names waiting in m_events as one batch, reads the mode from the screen
 * through ModeOption, and lets NextLevel or GetCTFLevel choose the new m_level, which ShowLevel
 * turns into a string. The constructor works the other way and recovers the level from the string
 * the button already shows, so the two lookups between level and string id have to agree.
 */
#include "game/states/GS_Filters.h"

#include "game/app/Application.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/MenuButton.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuSweep.h"
#include "game/menus/MenuTexts.h"

// Must stay in ascending order: GetCTFLevel returns the first entry that is not below its
// argument.
const int GS_Filters::m_mpCTFLevels[5] = {1, 6, 7, 8, 9};

namespace {

int FiltersLevelCount()
{
    return CLevelsManager::Singleton ? CLevelsManager::Singleton->GetMPLevelsCount() : 0;
}

} // namespace

int GS_Filters::ModeOption()
{
    IMenuObject* mode = CMenuManager::Singleton ? CMenuManager::Singleton->FindObject(MODE_BUTTON) : nullptr;
    if (const CMenuAnimatedButton* button = dynamic_cast<CMenuAnimatedButton*>(mode))
        return button->m_alternativeIndex;
    if (const CMenuSweep* selector = dynamic_cast<CMenuSweep*>(mode))
        return selector->GetSelected();
    return 0;
}

int GS_Filters::ShownLevelStringId()
{
    IMenuObject* level = CMenuManager::Singleton ? CMenuManager::Singleton->FindObject(LEVEL_BUTTON) : nullptr;
    if (const CMenuAnimatedButton* button = dynamic_cast<CMenuAnimatedButton*>(level))
        return button->m_stringId;
    if (const CMenuText* text = dynamic_cast<CMenuText*>(level))
        return text->m_stringId;
    return -1;
}

GS_Filters::GS_Filters()
{
    if (CMenuManager* menus = CMenuManager::Singleton)
        m_levelButton = dynamic_cast<CMenuAnimatedButton*>(menus->FindObject(LEVEL_BUTTON));
    // Without a level object the shown id is -1, which the lookup rejects, so the filter starts at
    // any level.
    m_level = GetLevelIdxByStringId(ShownLevelStringId());
}

int GS_Filters::GetCTFLevel(int i) const
{
    if (i < 0)
        return -1;
    for (int level : m_mpCTFLevels)
        if (level >= i)
            return level;
    return -1;
}

int GS_Filters::GetLevelIdxByStringId(int id) const
{
    const CLevelsManager* levels = CLevelsManager::Singleton;
    if (id < 0 || !levels)
        return -1;
    for (int i = 0; i < levels->GetMPLevelsCount(); ++i)
        if (levels->GetMPLevelTitleStr(i) == id)
            return i;
    return -1;
}

int GS_Filters::LevelStringId(int level)
{
    const CLevelsManager* levels = CLevelsManager::Singleton;
    const int id = levels ? levels->GetMPLevelTitleStr(level) : -1;
    return id >= 0 ? id : ANY_LEVEL_STRING;
}

// In capture the flag, level 1 searches from 2 and gets 6, 9 searches from 10 and gets -1, and -1
// searches from 0 and gets 1. In another mode with 10 levels, 9 gives -1.
int GS_Filters::NextLevel(int level, int gameMode, int levels) const
{
    const int next = level + 1;
    if (gameMode == CTF_MODE)
        return GetCTFLevel(next);
    return next >= levels ? -1 : next;
}

void GS_Filters::ShowLevel()
{
    if (m_levelButton)
        m_levelButton->SetStringById(LevelStringId(m_level));
}

void GS_Filters::Update()
{
    GS_NewBaseMenu::Update();
    if (UpdateLobbyConnectionStatus())
        return;  // replaced by the lost-connection screen
    std::vector<std::string> events;
    // Names queued while this batch is handled wait for the next update.
    events.swap(m_events);
    for (const std::string& e : events) {
        if (e == "PopState") {
            if (Application::HasInstance())
                Application::GetInstance()->PopState();  // deletes this state
            return;
        }
        if (e == "UpdateLevelString") {
            if (ModeOption() == CTF_MODE) {
                // A level outside the mode moves up to the next allowed one, such as 3 to 6, while
                // -1 stays -1.
                m_level = GetCTFLevel(m_level);
                ShowLevel();
            }
            continue;
        }
        if (e == "ChangeLevel") {
            m_level = NextLevel(m_level, ModeOption(), FiltersLevelCount());
            ShowLevel();
            // The rest of the batch is dropped, so one update steps the level at most once.
            return;
        }
    }
}
