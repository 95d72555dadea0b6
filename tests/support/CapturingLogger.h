// A logger for tests: installs itself as the engine's logger for its lifetime and keeps every
// message (text, hint, level) so tests can check what was reported.
#pragma once

#include "engine/core/os.h"

#include <cstdio>
#include <string>
#include <vector>

namespace vantry {
namespace test {

struct SLoggedMessage
{
    std::string Text;
    std::string Hint;
    ELOG_LEVEL Level = ELL_INFORMATION;
};

class CCapturingLogger : public ILogger
{
public:
    CCapturingLogger() : m_previous(os::Printer::Logger) { os::Printer::Logger = this; }
    ~CCapturingLogger() override { os::Printer::Logger = m_previous; }

    ELOG_LEVEL getLogLevel() const override { return m_level; }
    void setLogLevel(ELOG_LEVEL level) override { m_level = level; }
    void log(const char* text, ELOG_LEVEL level) override { add(text, "", level); }
    void log(const char* text, const char* hint, ELOG_LEVEL level) override
    {
        add(text, hint, level);
    }
    void log(const wchar_t*, const wchar_t*, ELOG_LEVEL level) override { add("(wide)", "", level); }
    void log(const wchar_t*, ELOG_LEVEL level) override { add("(wide)", "", level); }
    void vlogf(ELOG_LEVEL level, const char* format, va_list args) override
    {
        char buffer[1024];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        add(buffer, "", level);
    }

    const std::vector<SLoggedMessage>& messages() const { return m_messages; }
    // Every message's text, each ended by a line feed: what a run's output shows of them
    // (without the level's prefix).
    std::string text() const
    {
        std::string all;
        for (const SLoggedMessage& m : m_messages)
            all += m.Text + (m.Hint.empty() ? "" : ": " + m.Hint) + "\n";
        return all;
    }
    void clear() { m_messages.clear(); }
    // The only message's text, "" when there is none, "(several)" when more than one.
    std::string only() const
    {
        if (m_messages.empty())
            return "";
        return m_messages.size() == 1 ? m_messages[0].Text : "(several)";
    }

private:
    void add(const char* text, const char* hint, ELOG_LEVEL level)
    {
        if (level >= m_level)
            m_messages.push_back({text ? text : "", hint ? hint : "", level});
    }

    ILogger* m_previous = nullptr;
    ELOG_LEVEL m_level = ELL_INFORMATION;
    std::vector<SLoggedMessage> m_messages;
};

} // namespace test
} // namespace vantry
