// ILevelMessage and ILevelMessageQueue: the two channels through which a running level shows
// text. The message box types multi-page dialog with voice lines, its box animation showing who
// speaks; the queue shows short timed texts one after another in the middle of the screen. The
// level builds one of each, updates them every frame with the frame time and draws them in its
// 2D layer. Main thread only.
//
// The queue is a ring of ten slots. It counts what it holds, so an eleventh message waiting
// behind ten others is dropped (with a log line) rather than written over the first slot while
// nothing is shown yet. Wrapped texts live in strings sized to the text, never in a fixed
// buffer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDialogTextBox;
class CFont;

class ILevelMessage
{
public:
    ILevelMessage();
    virtual ~ILevelMessage();
    ILevelMessage(const ILevelMessage&) = delete;
    ILevelMessage& operator=(const ILevelMessage&) = delete;

    virtual void Update(int frameTime);
    virtual void Draw();
    // Starts a dialog of pages (string ids of the level table), speakers[i] speaking page i.
    // False for an empty page list (nothing changes); else the box's result.
    virtual bool Init(const std::vector<int>& pages, const std::vector<int>& speakers,
                      float holdTime);
    // Closes the box.
    virtual void Reset();

    // The (idle, opening) animations of "interface.bsprite" for a speaker in a language
    // (5, 6 and 7 use the taller boxes).
    static void SpeakerAnims(int speaker, int language, int& idle, int& opening);

    CDialogTextBox* GetBox() const { return m_box.get(); }

    // The level's hooks: whether the player is in a cinematic (taps then do not hurry the
    // text), and what to do when a message opens (the on-foot interface lifts its interact
    // button). Either may be empty.
    std::function<bool()> m_isPlayerInCinematic;
    std::function<void()> m_onOpened;

    // True while the message box is open, as of the last Update or Init.
    static bool bIsMessageActive;

private:
    std::unique_ptr<CDialogTextBox> m_box;
    std::vector<int> m_speakers;
};

class ILevelMessageQueue
{
public:
    static const int SLOTS = 10;

    ILevelMessageQueue() = default;
    virtual ~ILevelMessageQueue() = default;

    virtual void Update(int frameTime);
    virtual void Draw();
    // Queues a text of the level string table for duration ms, wrapped at wrapWidth pixels with
    // the named font. A font that is not loaded queues the message without one (it takes its
    // turn and shows nothing). Returns false when the ring is full and the message was dropped.
    virtual bool AddMessage(int stringId, int duration, int wrapWidth, const char* fontName);
    virtual void Reset();
    // Shows the next queued message, if a newer one than the head exists.
    virtual void NextMessage();

    struct SEntry
    {
        int stringId = 0;
        int duration = 0;
        int wrapWidth = 0;
        CFont* font = nullptr;
    };
    SEntry m_entries[SLOTS];
    int m_tail = -1;
    int m_head = -1;
    int m_elapsed = 0;
    // Messages added and not yet made the head: at most SLOTS - 1 while one is shown, SLOTS
    // while none has been shown yet.
    int m_waiting = 0;
    std::string m_text;

    int GetHead() const { return m_head; }
    const std::string& GetText() const { return m_text; }
};
