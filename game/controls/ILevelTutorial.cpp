/*
 * Plays a tutorial step's dialog as a small state machine driven by UpdateDialog. InitDialog
 * stores the page list, lays out the first page and starts the box's opening animation; once that
 * ends, characters are typed, the page delay runs, and the next page is laid out or the dialog
 * closes. DrawDialog only reads this state, and also paints a finished dialog whose box is kept.
 * Finish is separate from the dialog's end and closes the step as a whole.
 */
#include "game/controls/ILevelTutorial.h"

#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/CDialogTextBox.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/ILevelTutorialHost.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/sound/AuvoSoundManager.h"

#include <vector>

namespace {

int TutorialLanguage()
{
    return Application::HasInstance() ? Application::GetInstance()->m_languageIndex : 0;
}

bool TutorialTallBoxes()
{
    const int l = TutorialLanguage();
    return l >= 5 && l <= 7;
}

CFont* TutorialFont()
{
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetFont("menu_font_sm.bsprite")
                                     : nullptr;
}

} // namespace

ILevelTutorial::ILevelTutorial(ILevelTutorialHost* level)
    : m_level(level),
      m_schemeIndex(CGameSettings::Singleton ? CGameSettings::Singleton->m_controlScheme : 0)
{
    if (Application::HasInstance()) {
        const CStringTableScope table(CStringTableScope::MAIN);
        const char* cursor = table.App()->GetString(70);
        m_cursorText = cursor ? cursor : "";
    }
    int x = 0, y = 0;
    const bool wide480 = g_ScreenH == 480 && (g_ScreenW == 854 || g_ScreenW == 800);
    if (wide480 && m_scaleFactor == 2.0f)
        x = -15, y = -80;
    else if (Is1024x768Res() || Is1024x600Res())
        x = 15, y = 55;
    CSprite* sprite = CSpriteManager::Singleton
                          ? CSpriteManager::Singleton->GetSprite("interface.bsprite")
                          : nullptr;
    m_box.reset(new CSpriteInstance(x, y, sprite));
}

ILevelTutorial::~ILevelTutorial() = default;

int ILevelTutorial::GetBoxAnim() const
{
    return m_box->m_anim;
}

// Clearing both flags is what makes DrawDialog stop, including for a box kept after its last page.
void ILevelTutorial::Reset()
{
    m_dialogActive = false;
    m_boxKept = false;
}

void ILevelTutorial::EnableOnFootControls()
{
    if (CLevelInterfaceNormal* foot = m_level ? m_level->GetOnFootInterface() : nullptr)
        foot->EnableControls(true);
}

void ILevelTutorial::InitDialog(const int* pages, int count, bool barsOn, int pageDelayMs,
                                bool keepBox)
{
    if (count <= 0 || !pages)
        return;
    // Only the pointer is kept, so the caller's array must outlive the dialog; LayOutPage reads it
    // again at every page.
    m_pages = pages;
    m_pageCount = count;
    m_keepBox = keepBox;
    m_barsOn = barsOn;
    m_pageDelay = pageDelayMs;
    m_currentPage = 0;
    m_pageTimer = 0;
    m_charactersShown = 0.0f;
    if (barsOn && m_level) {
        // The controls are switched off only with bars, but the end of UpdateDialog switches them
        // on in either case.
        if (CLevelInterfaceNormal* foot = m_level->GetOnFootInterface())
            foot->EnableControls(false);
        m_level->SetCinematicBars(true, 1500);
    }
    LayOutPage(true);
    m_dialogActive = true;
    // 8 and 30 are the opening animations, and UpdateDialog moves to the idle one by adding 1, so
    // each pair must stay adjacent in the sprite.
    m_box->SetAnim(TutorialTallBoxes() ? 30 : 8);
}

void ILevelTutorial::LayOutPage(bool withVoice)
{
    if (m_currentPage < 0 || m_currentPage >= m_pageCount)
        return;
    const int id = m_pages[m_currentPage];
    char name[128] = {0};
    const std::string text = CDialogTextBox::PageText(id, name, sizeof name);
    m_text = CDialogTextBox::WrapPageText(TutorialFont(), text, 300);
    if (withVoice && CDialogTextBox::IsVoiceName(name) && AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->PlayVoiceByStringName(name);
}

// Expects m_currentPage to be advanced already. Zeroing the count here makes the new page type
// from its start even when the box is kept.
void ILevelTutorial::OnDialogNextPressed()
{
    LayOutPage(true);
    m_charactersShown = 0.0f;
}

void ILevelTutorial::OnDialogPrevPressed()
{
    LayOutPage(false);
}

void ILevelTutorial::UpdateDialog(float ms)
{
    if (!m_dialogActive)
        return;
    m_box->UpdateAnim();
    const int opening = TutorialTallBoxes() ? 30 : 8;
    if (m_box->m_anim == opening) {
        // Without the box sprite there is no opening to wait for.
        if (m_box->m_sprite && !m_box->IsAnimEnded())
            return;
        m_box->SetAnim(opening + 1);
        return;
    }
    if (m_charactersShown < float(CDialogTextBox::ShowAll))
        m_charactersShown += ms * 0.001f * 25.0f;
    // The delay starts once the count exceeds the text length. With 100 ms updates (2.5 characters
    // each), a 21-character page passes its length on the ninth typing update; a 300 ms delay then
    // reads 100, 200, 300, and the page turns at 400 on the twelfth.
    if (float(m_text.size()) < m_charactersShown)
        m_pageTimer += int(ms);
    if (m_pageTimer <= m_pageDelay)
        return;
    m_pageTimer = 0;
    // A kept box needs its count left alone, or the last page's text would vanish from the box
    // that stays on screen.
    if (!m_keepBox)
        m_charactersShown = 0.0f;
    ++m_currentPage;
    if (m_currentPage < m_pageCount) {
        OnDialogNextPressed();
        return;
    }
    // Runs while the dialog still counts as active. An override must not start another dialog
    // here, because the lines below would switch it off again.
    OnDialogOKPressed();
    EnableOnFootControls();
    if (m_barsOn && m_level)
        m_level->SetCinematicBars(false, 0);
    m_dialogActive = false;
    if (m_keepBox)
        m_boxKept = true;
}

void ILevelTutorial::DrawDialog()
{
    if (!m_dialogActive && !m_boxKept)
        return;
    m_box->PaintAnim();
    int y = 0;
    if (m_box->m_sprite) {
        CSprite::Rect16 r;
        const int frame = m_box->GetCurrentFrame();
        m_box->m_sprite->GetFrameRect(r, frame, m_box->m_x, m_box->m_y, 0, 0, 0, false);
        // The text is anchored at the vertical middle of the box's current frame, so it follows
        // the box position set in the constructor.
        y = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2;
    }
    CFont* font = TutorialFont();
    if (!font)
        return;
    // On a 1024-wide screen this gives 1024 / 1.85 - 60, cut to 493.
    const int x = int(double(g_ScreenW) / 1.85 - 60.0);
    const int counter = Application::HasInstance() ? Application::GetInstance()->m_frameCounter : 0;
    // The cursor shows for five frames out of every ten, so its blink rate follows the frame rate.
    const bool cursor = counter % 10 <= 4;
    const int shown = int(m_charactersShown);
    const int16_t spacing = font->m_lineSpacing;
    // The font comes from the sprite manager and is not this object's own, so the wider spacing is
    // undone right after drawing.
    font->m_lineSpacing = int16_t(spacing + 1);
    font->DrawString(m_text.c_str(), x, y, 17, 255, 0, shown,
                     cursor ? m_cursorText.c_str() : nullptr);
    font->m_lineSpacing = spacing;
}

void ILevelTutorial::Skip()
{
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->FreeAllVoiceItems();
}

void ILevelTutorial::Finish(bool voiceStop)
{
    if (m_level)
        m_level->StopTutorial();
    // The qualified call runs the base version even when a step overrides Skip.
    if (voiceStop)
        ILevelTutorial::Skip();
    if (m_finished)
        return;
    // Set before the event is raised, so a Finish reached again from inside that call returns
    // above and raises no second event.
    m_finished = true;
    ++m_endEvents;
    if (GlobalEventManager::Singleton)
        GlobalEventManager::Singleton->raiseSync(EvTutorialStepEnded());
}
