/*
 * Unpacks the script side's strings and arrays into the C strings and single arguments that the
 * level's message methods take.
 */
#include "game/level/CLevelScriptMessages.h"

#include "game/level/CLevel.h"

void CLevelScriptMessages::ShowMessage(const std::vector<std::string>& names, const std::vector<int>& values,
                                       const std::string& lastName, int lastValue)
{
    m_level.ShowMessage(names, values, lastName.c_str(), lastValue);
}

// References to arrays of exactly four elements let the compiler reject other sizes, so indices 0
// to 3 exist.
void CLevelScriptMessages::ShowMessage2(const std::string (&names)[4], const int (&values)[4],
                                        const std::string& text)
{
    m_level.ShowMessage2(names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str(), values[0],
                         values[1], values[2], values[3], text.c_str());
}

void CLevelScriptMessages::ShowMessageEx(const std::string& name, const int (&values)[4],
                                         const std::string& text, bool flag, const std::string& text2,
                                         const std::string& text3, int timeMs, float scale, bool last)
{
    // The c_str() pointers borrow the caller's strings and hold only while those live unchanged.
    m_level.ShowMessageEx(name.c_str(), values[0], values[1], values[2], values[3], text.c_str(), flag, text2.c_str(),
                          text3.c_str(), timeMs, scale, last);
}

void CLevelScriptMessages::ShowStatusMessage(const std::string& name)
{
    m_level.ShowStatusMessage(name.c_str());
}
