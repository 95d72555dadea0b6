/*
 * Hands pages to a dialog box and keeps its animation matched to the speaker, and separately runs
 * a ring of timed texts. For the dialog, Init picks the first speaker's animations and opens the
 * box; each Update then follows the box's page and changes the animations when the speaker does.
 * For the ring, AddMessage writes at the tail, NextMessage moves the head and wraps that text
 * once, and Draw paints it until its duration has passed. Both take their language or strings from
 * the application and cope with its absence.
 */
#include "game/controls/ILevelMessage.h"

#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/controls/CDialogTextBox.h"
#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"

#include <cstdio>

bool ILevelMessage::bIsMessageActive = false;

namespace {

int LevelMessageLanguage()
{
    return Application::HasInstance() ? Application::GetInstance()->m_languageIndex : 0;
}

// The text of a level string id, looked up with the level table current and the main table
// made current again afterwards.
std::string LevelMessageText(int stringId)
{
    if (!Application::HasInstance())
        return std::string();
    const CStringTableScope table(CStringTableScope::LEVEL);
    const char* text = table.App()->GetString(stringId);
    // The text is copied into the returned string before the scope object is destroyed, so callers
    // never hold a pointer into the level table.
    return text ? text : "";
}

} // namespace

// Speaker 3 in language 6 takes row 1 and column 2, giving idle 37 and opening 36. Speaker -1,
// used for no speaker, falls to the last row.
void ILevelMessage::SpeakerAnims(int speaker, int language, int& idle, int& opening)
{
    // Rows: speakers 2 to 9, then any other; columns: idle and opening, then the taller boxes.
    static const int Anims[9][4] = {
        {16, 15, 35, 34}, {18, 17, 37, 36}, {20, 19, 39, 38}, {22, 21, 41, 40},
        {24, 23, 43, 42}, {26, 25, 45, 44}, {28, 27, 47, 46}, {11, 10, 33, 32},
        {9, 8, 31, 30}};
    const int row = speaker >= 2 && speaker <= 9 ? speaker - 2 : 8;
    const int column = language >= 5 && language <= 7 ? 2 : 0;
    idle = Anims[row][column];
    opening = Anims[row][column + 1];
}

ILevelMessage::ILevelMessage()
{
    int idle = 0;
    int opening = 0;
    SpeakerAnims(-1, LevelMessageLanguage(), idle, opening);
    const bool large = Is1024x768Res() || Is1024x600Res();
    CSprite* sprite = CSpriteManager::Singleton
                          ? CSpriteManager::Singleton->GetSprite("interface.bsprite")
                          : nullptr;
    m_box.reset(new CDialogTextBox(large ? 15 : 0, large ? 55 : 0, sprite, idle, opening));
    m_box->m_priority = ETP_HIGH;
    m_box->SetEnabled(false);
}

ILevelMessage::~ILevelMessage() = default;

bool ILevelMessage::Init(const std::vector<int>& pages, const std::vector<int>& speakers,
                         float holdTime)
{
    // Tested before anything is stored, so an empty list leaves a running dialog and its speakers
    // as they were.
    if (pages.empty())
        return false;
    m_speakers = speakers;
    int idle = 0;
    int opening = 0;
    SpeakerAnims(speakers.empty() ? -1 : speakers[0], LevelMessageLanguage(), idle, opening);
    // An unset hook counts as not being in a cinematic, which leaves the box skippable.
    m_box->m_skippable = !(m_isPlayerInCinematic && m_isPlayerInCinematic());
    bIsMessageActive = true;
    if (m_onOpened)
        m_onOpened();
    return m_box->Init(pages, 25.0f, holdTime, idle, opening);
}

void ILevelMessage::Update(int frameTime)
{
    (void)frameTime;
    bIsMessageActive = m_box->IsOpen();
    m_box->Update();
    const int page = m_box->GetPage();
    // A page with no speaker entry keeps the animation it already has. The negative test must come
    // before the cast, which would turn -1 into a huge index.
    if (page < 0 || std::size_t(page) >= m_speakers.size())
        return;
    int idle = 0;
    int opening = 0;
    SpeakerAnims(m_speakers[std::size_t(page)], LevelMessageLanguage(), idle, opening);
    if (idle != m_box->m_idleAnim || opening != m_box->m_openingAnim)
        m_box->ReInitAnim(idle, opening);
}

void ILevelMessage::Draw()
{
    m_box->Draw(255);
}

void ILevelMessage::Reset()
{
    m_box->Reset();
}

bool ILevelMessageQueue::AddMessage(int stringId, int duration, int wrapWidth,
                                    const char* fontName)
{
    CFont* font = nullptr;
    if (fontName && CSpriteManager::Singleton && CSpriteManager::Singleton->ExistsFont(fontName))
        font = CSpriteManager::Singleton->GetFont(fontName);
    else
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Message font not set");
    // The shown slot is not free while a message is shown; before the first one every slot is.
    const int capacity = m_head < 0 ? SLOTS : SLOTS - 1;
    // With slot 0 shown and nine waiting in slots 1 to 9, the next write would land on (9 + 1) %
    // 10 = 0, the slot Draw still reads.
    if (m_waiting >= capacity) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "MESSAGE QUEUE FULL!!!");
        return false;
    }
    const int next = (m_tail + 1) % SLOTS;
    m_entries[next] = SEntry{stringId, duration, wrapWidth, font};
    m_tail = next;
    ++m_waiting;
    return true;
}

void ILevelMessageQueue::NextMessage()
{
    if (m_waiting <= 0)
        return;
    // Head and tail both start at -1, so the first message is written to and read from slot 0, and
    // later ones come out in the order they were added.
    m_head = (m_head + 1) % SLOTS;
    --m_waiting;
    m_elapsed = 0;
    const SEntry& e = m_entries[m_head];
    const std::string text = LevelMessageText(e.stringId);
    if (e.font) {
        // Room for the text and a line break at every space it may turn into one.
        std::vector<char> wrapped(text.size() * 2 + 16, '\0');
        e.font->SplitText(text.c_str(), wrapped.data(), int(wrapped.size()), e.wrapWidth, ' ');
        m_text = wrapped.data();
    } else {
        m_text = text;
    }
}

void ILevelMessageQueue::Update(int frameTime)
{
    if (m_head < 0) {
        NextMessage();
        return;
    }
    // A 1000 ms message with 400 ms frames reaches 1200 on the third update and stops being drawn;
    // the fourth update brings the next one. With none waiting, the expired message stays the head
    // and NextMessage returns at once.
    if (m_elapsed < m_entries[m_head].duration)
        m_elapsed += frameTime;
    else
        NextMessage();
}

void ILevelMessageQueue::Draw()
{
    if (m_head < 0 || m_elapsed >= m_entries[m_head].duration)
        return;
    if (CFont* font = m_entries[m_head].font)
        font->DrawString(m_text.c_str(), g_ScreenW / 2, 200, 17, 255, 0, CFont::WHOLE_TEXT,
                         nullptr);
}

void ILevelMessageQueue::Reset()
{
    // Old entries and text may stay: a head of -1 keeps Draw away from them, and AddMessage fills
    // a slot before its turn comes.
    m_head = -1;
    m_tail = -1;
    m_elapsed = 0;
    m_waiting = 0;
}
