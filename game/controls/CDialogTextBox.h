// CDialogTextBox: a box that types a sequence of level texts page by page while each page's
// voice line plays (the level's message box is one). The box opens with its opening animation,
// types while its idle animation plays, keeps each typed page until its voice line has ended,
// and closes (disables itself) after the last page; a blinking continue mark follows the text.
// When skippable, a tap first completes the page being typed, then ends it.
//
// A page whose voice line cannot be played stays for the hold time given to Init once typed,
// so it is always typed whole. Texts are wrapped into a buffer of their own size, and a voice
// file is looked up only for a string name that begins with "STR_" and holds no path
// separator or "..". Main thread only.
#pragma once

#include "game/controls/CButton.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CSprite;
class CSpriteInstance;

class CFont;

class CDialogTextBox : public CButton
{
public:
    CDialogTextBox(int x, int y, CSprite* sprite, int idleAnim, int openingAnim);
    ~CDialogTextBox() override;

    void Update() override;
    void Draw(int alpha) override;
    // Closes the box.
    void Reset() override { SetEnabled(false); }

    // Starts a dialog of pages (string ids of the level table) typed at 2 x typingSpeed
    // characters per second; an empty list leaves the box as it was. Returns true.
    virtual bool Init(const std::vector<int>& pages, float typingSpeed, float holdTime,
                      int idleAnim, int openingAnim);
    void ReInitAnim(int idleAnim, int openingAnim);
    bool IsOpen() const { return IsEnabled(); }
    const std::string& GetText() const { return m_text; }
    int GetPage() const { return m_page; }
    float GetHoldTime() const { return m_holdTime; }
    float GetShown() const { return m_shown; }

    // A voice file may be named after this string name.
    static bool IsVoiceName(const char* name);
    // The text of string id, looked up in the level's strings when there are any, with its
    // string name in name (nameSize bytes, empty when unknown); "" without an application.
    // Afterwards the current strings are the main ones (or stay as they were without them).
    // The tutorial's dialog reads its pages this way too.
    static std::string PageText(int id, char* name, std::size_t nameSize);
    // text wrapped at spaces to lines of width pixels in font; as it stands without a font.
    static std::string WrapPageText(CFont* font, const std::string& text, int width);

    std::vector<int> m_pages;
    int m_page = 0;
    float m_holdTimer = 0.0f;
    float m_shown = 0.0f;
    std::string m_continueMark;
    float m_holdTime = 0.0f;
    std::string m_text;
    bool m_skippable = false;
    std::unique_ptr<CSpriteInstance> m_instance;
    int m_idleAnim = 0;
    int m_openingAnim = 0;
    float m_charsPerSecond = 0.0f;
    // The hold time given to Init: a page without a playable voice line stays this long.
    float m_requestedHold = 0.0f;

    static const int ShowAll = 65536;

private:
    void LoadPage(bool first);
    void StartAnim(int anim);
};
