// ILevelTutorial: the base of the tutorial steps a level script runs one at a time. It owns the
// paged dialog: the typed text of each page (25 characters per second) with its voice line, the
// page delay once a page is typed, the box kept on screen after the last page when asked, and
// the cursor text blinking behind the typed text. A step ends with Finish, which the level hears
// as EvTutorialStepEnded (type 51, queued), at most once per step object (the level makes a
// new object for every start of a step). Page texts are wrapped into
// strings of their own size. Main thread only.
#pragma once

#include "game/app/IEvent.h"

#include <memory>
#include <string>

class CSpriteInstance;
class ILevelTutorialHost;

class EvTutorialStepEnded : public IEvent
{
public:
    static const unsigned int TYPE = 51;
    EvTutorialStepEnded() : IEvent(TYPE) {}
    int GetSize() const override { return sizeof(*this); }
};
EVENT_FITS_SLOT(EvTutorialStepEnded);

class ILevelTutorial
{
public:
    explicit ILevelTutorial(ILevelTutorialHost* level);
    virtual ~ILevelTutorial();
    ILevelTutorial(const ILevelTutorial&) = delete;
    ILevelTutorial& operator=(const ILevelTutorial&) = delete;

    virtual void Init() {}
    virtual void Update(float ms) { (void)ms; }
    virtual void Draw() {}
    // A count of 0 does nothing.
    virtual void InitDialog(const int* pages, int count, bool barsOn, int pageDelayMs, bool keepBox);
    virtual void UpdateDialog(float ms);
    virtual void DrawDialog();
    // Lays the current page out again, without its voice. Pages move on with their timer only
    // and no control steps back, so nothing calls it.
    virtual void OnDialogPrevPressed();
    virtual void OnDialogNextPressed();
    virtual void OnDialogOKPressed() {}
    // Stops the voice.
    virtual void Skip();
    void Reset();

    bool IsDialogActive() const { return m_dialogActive; }
    bool IsBoxKept() const { return m_boxKept; }
    int GetCurrentPage() const { return m_currentPage; }
    float GetCharactersShown() const { return m_charactersShown; }
    const std::string& GetText() const { return m_text; }
    int GetBoxAnim() const;
    int GetControlSchemeIndex() const { return m_schemeIndex; }
    // How many times this step raised its end event.
    int GetEndEventsRaised() const { return m_endEvents; }

protected:
    // The common end: StopTutorial, the voice stopped when voiceStop, and the end event (only
    // the first time after Init).
    void Finish(bool voiceStop);
    // Wraps the current page's text; plays its voice when withVoice.
    void LayOutPage(bool withVoice);
    // The on-foot interface's EnableControls(true), when there is one.
    void EnableOnFootControls();

    ILevelTutorialHost* m_level = nullptr;
    bool m_dialogActive = false;
    const int* m_pages = nullptr;
    int m_pageCount = 0;
    int m_currentPage = 0;
    int m_pageTimer = 0;
    float m_charactersShown = 0.0f;
    std::string m_cursorText;
    int m_pageDelay = 0;
    bool m_barsOn = false;
    bool m_keepBox = false;
    bool m_boxKept = false;
    std::unique_ptr<CSpriteInstance> m_box;
    int m_schemeIndex = 0;
    std::string m_text;
    bool m_finished = false;
    int m_endEvents = 0;
};
