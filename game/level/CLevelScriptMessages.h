// CLevelScriptMessages: the level's side of the message script functions. It hands each call
// on to the level's own message operations, argument for argument in the order the functions
// pass them. The level makes one when it is created, registers it with SetLevelMessages and
// clears the registration when it goes. Main thread only.
#pragma once

#include "game/script/ScriptLevelMessages.h"

class CLevel;

class CLevelScriptMessages : public ILevelMessages
{
public:
    explicit CLevelScriptMessages(CLevel& level) : m_level(level) {}

    // Pages of (name, key) pairs; the closing pair is the speaker's name and the box's
    // parameter.
    void ShowMessage(const std::vector<std::string>& names, const std::vector<int>& values,
                     const std::string& lastName, int lastValue) override;
    // Names 0-2 are the queued texts and name 3 the speaker; values 0-2 are the texts' times
    // (ms) and value 3 the width they are split to; the text is the font's name.
    void ShowMessage2(const std::string (&names)[4], const int (&values)[4], const std::string& text) override;
    // The timed text: values are the duration (ms), x, y (480 x 320 layout) and the width;
    // text is the font, flag the typewriter reveal, text2 and text3 the vertical and
    // horizontal alignment words; then the fade-out point, the fade speed and whether the
    // name is looked up in the level's string table.
    void ShowMessageEx(const std::string& name, const int (&values)[4], const std::string& text, bool flag,
                       const std::string& text2, const std::string& text3, int timeMs, float scale,
                       bool last) override;
    void ShowStatusMessage(const std::string& name) override;

private:
    CLevel& m_level;
};
