/*
 * Runs a paged text box as a small state machine driven by Update. Init stores the page list and
 * loads the first page; after that each Update advances the animation, then the count of typed
 * characters, then the hold timer, and once that timer passes the page's hold time it loads the
 * next page or closes the box. Draw reads this state and changes none of it. The enabled flag
 * doubles as the open flag.
 */
#include "game/controls/CDialogTextBox.h"

#include "engine/video/SColor.h"
#include "game/app/Application.h"
#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"
#include "game/sound/AuvoSoundManager.h"

#include <algorithm>
#include <cstring>

namespace {

CFont* SmallFont()
{
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetFont("menu_font_sm.bsprite")
                                     : nullptr;
}

} // namespace

CDialogTextBox::CDialogTextBox(int x, int y, CSprite* sprite, int idleAnim, int openingAnim)
    : CButton(x, y, 1, -1), m_idleAnim(idleAnim), m_openingAnim(openingAnim)
{
    if (sprite) {
        // The area comes from the idle animation, the one that plays while the text is typed.
        CSprite::Rect16 r;
        sprite->GetAFrameRect(r, idleAnim, 0, x, y, 0, 0, 0);
        SetRect(r);
    }
    m_continueMark = LookUpText(70);
    SetEnabled(false);
    // Without a sprite there is nothing to animate: the box types at once.
    if (sprite) {
        m_instance.reset(new CSpriteInstance(x, y, sprite));
        StartAnim(openingAnim);
    }
}

CDialogTextBox::~CDialogTextBox() = default;

void CDialogTextBox::StartAnim(int anim)
{
    if (!m_instance)
        return;
    m_instance->m_anim = -1; // restart even when it plays that animation
    m_instance->SetAnim(anim);
}

bool CDialogTextBox::IsVoiceName(const char* name)
{
    // A name shorter than the prefix fails the comparison, so name[4] is read only when it exists;
    // the bare prefix is refused too.
    if (!name || std::strncmp(name, "STR_", 4) != 0 || !name[4])
        return false;
    return !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

std::string CDialogTextBox::PageText(int id, char* name, std::size_t nameSize)
{
    std::string text;
    if (Application::HasInstance()) {
        // The scope object keeps the level table selected for this block, so both lookups belong
        // inside it.
        const CStringTableScope table(CStringTableScope::LEVEL);
        const char* t = table.App()->GetString(id);
        text = t ? t : "";
        table.App()->GetStringNameFromId(id, name, nameSize);
    }
    return text;
}

std::string CDialogTextBox::WrapPageText(CFont* font, const std::string& text, int width)
{
    if (!font)
        return text;
    // Room for the text and a line break at every space it may turn into one.
    std::vector<char> wrapped(text.size() * 2 + 16, '\0');
    font->SplitText(text.c_str(), wrapped.data(), int(wrapped.size()), width, ' ');
    return wrapped.data();
}

void CDialogTextBox::ReInitAnim(int idleAnim, int openingAnim)
{
    if (!m_instance)
        return;
    StartAnim(openingAnim);
    m_idleAnim = idleAnim;
    m_openingAnim = openingAnim;
}

bool CDialogTextBox::Init(const std::vector<int>& pages, float typingSpeed, float holdTime,
                          int idleAnim, int openingAnim)
{
    // LoadPage indexes the page list directly, so an empty list has to leave before anything
    // changes.
    if (pages.empty())
        return true;
    if (m_instance) {
        StartAnim(openingAnim);
        m_idleAnim = idleAnim;
        m_openingAnim = openingAnim;
    }
    m_pages = pages;
    m_shown = 0.0f;
    m_holdTimer = 0.0f;
    m_page = 0;
    m_charsPerSecond = 2.0f * typingSpeed;
    m_requestedHold = holdTime;
    // LoadPage derives its times from the page, rate and requested hold, which must therefore be
    // set by now.
    LoadPage(true);
    SetEnabled(true);
    return true;
}

// Loads the text of m_page and works out how long it stays. Only Init passes first as true; then
// an id of -1 keeps the text already there, with a voice length and hold time of 0.
void CDialogTextBox::LoadPage(bool first)
{
    const int id = m_pages[std::size_t(m_page)];
    float voice = -1.0f;
    if (first && id == -1) {
        voice = 0.0f; // the previous text stays
    } else {
        char name[128] = {0};
        const std::string text = PageText(id, name, sizeof name);
        const int width = m_rect.LowerRightCorner.X - m_rect.UpperLeftCorner.X - 91;
        m_text = WrapPageText(SmallFont(), text, width);
        if (IsVoiceName(name) && AuvoSoundManager::Singleton)
            voice = AuvoSoundManager::Singleton->PlayVoiceByStringName(name);
    }
    // Times are in milliseconds: 100 characters at 20 per second type for 5000, so a voice line of
    // 8000 leaves a hold of 3000, and one of 3000 leaves 0.
    const float typing =
        m_charsPerSecond > 0.0f ? 1000.0f * float(m_text.size()) / m_charsPerSecond : 0.0f;
    // The page stays until its voice line ends, and at least until it is typed.
    m_holdTime = voice >= 0.0f ? std::max(voice - typing, 0.0f) : std::max(m_requestedHold, 0.0f);
    if (m_charsPerSecond <= 0.0f)
        m_shown = float(ShowAll);
}

void CDialogTextBox::Update()
{
    CButton::Update();
    if (!IsEnabled())
        return;
    bool typing = true;
    if (m_instance) {
        m_instance->Update();
        if (m_instance->IsAnimEnded() && m_instance->m_anim == m_openingAnim)
            StartAnim(m_idleAnim);
        // Typing waits for the opening animation to give way to the idle one.
        typing = m_instance->m_anim == m_idleAnim;
    }
    if (typing && m_shown < float(ShowAll))
        m_shown += float(GetFrameTime()) * 0.001f * m_charsPerSecond;
    // The count must exceed the text's length before the hold begins. A press now ends the page in
    // this same update, while a press during typing only completes the text, and the hold starts
    // with the next update.
    if (float(m_text.size()) < m_shown) {
        m_holdTimer += float(GetFrameTime());
        if (Pressed() && m_skippable)
            m_holdTimer = m_holdTime + 1.0f;
    } else if (Pressed() && m_skippable) {
        m_shown = float(ShowAll);
    }
    if (m_holdTimer <= m_holdTime)
        return;
    // Cleared before LoadPage, which sets the count to ShowAll when the typing rate is not
    // positive.
    m_shown = 0.0f;
    m_holdTimer = 0.0f;
    ++m_page;
    if (m_page < int(m_pages.size()))
        LoadPage(false);
    else
        SetEnabled(false);
}

void CDialogTextBox::Draw(int alpha)
{
    (void)alpha;
    if (!IsEnabled())
        return;
    if (m_instance) {
        m_instance->Paint();
    } else {
        CSprite::DrawRectangle(vantry::video::SColor(0, 0, 0, 134),
                               vantry::core::rect<int>(m_rect.UpperLeftCorner.X,
                                                       m_rect.UpperLeftCorner.Y,
                                                       m_rect.LowerRightCorner.X,
                                                       m_rect.LowerRightCorner.Y));
    }
    CFont* font = SmallFont();
    if (!font)
        return;
    const int end = int(std::min(m_shown + 5.0f, float(ShowAll)));
    // The mark shows for 5 frames out of every 10.
    const bool mark = GetFrameCount() % 10 <= 4 && !m_continueMark.empty();
    font->DrawString(m_text.c_str(), (m_rect.UpperLeftCorner.X + m_rect.LowerRightCorner.X) / 2 + 37,
                     (m_rect.UpperLeftCorner.Y + m_rect.LowerRightCorner.Y) / 2, 17, 255, 0, end,
                     mark ? m_continueMark.c_str() : nullptr);
}
