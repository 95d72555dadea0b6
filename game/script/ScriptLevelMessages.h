// ILevelMessages: the level's message boxes and status line, as the message script functions
// hand them on. Names are string names of the current string table; the level looks them up
// and draws the boxes. The level's message display registers itself with SetLevelMessages
// while it exists (and clears it at its end); without one the functions check their arguments
// and show nothing. Main thread only.
#pragma once

#include <string>
#include <vector>

class ILevelMessages
{
public:
    virtual ~ILevelMessages() = default;
    // A message of several pages: one per (name, value) pair, then the closing pair.
    virtual void ShowMessage(const std::vector<std::string>& names, const std::vector<int>& values,
                             const std::string& lastName, int lastValue) = 0;
    // A box built from up to four string names with their values and a fifth text.
    virtual void ShowMessage2(const std::string (&names)[4], const int (&values)[4],
                              const std::string& text) = 0;
    // A message with its font, alignment and layout options: the name, four integers, a text,
    // a flag, two texts, then the display time (ms), the scale and the last flag.
    virtual void ShowMessageEx(const std::string& name, const int (&values)[4],
                               const std::string& text, bool flag, const std::string& text2,
                               const std::string& text3, int timeMs, float scale,
                               bool last) = 0;
    virtual void ShowStatusMessage(const std::string& name) = 0;
};

// The display the message functions use (null for none). The caller keeps ownership.
void SetLevelMessages(ILevelMessages* messages);
ILevelMessages* GetLevelMessages();
