/*
 * Turns configuration text into a count and type bytes, keeps one wire-form string per index, and
 * joins the filled ones into a single block. Both constructors read the configuration before
 * sizing m_entries, so the index check against m_count in Store also bounds that vector. Values
 * and conditions share Store and differ in their second byte alone, so the later call for an index
 * wins.
 */
#include "online/CLobbyParameterAndQuery.h"

#include "online/OConfLines.h"
#include "online/QXApi.h"

#include <cstdlib>
#include <cstring>

CLobbyParameterAndQuery::CLobbyParameterAndQuery()
{
    std::string text;
    if (!OConfLines::Read(text))
        QX_DEBUG_OUT("[CLobbyParameterAndQuery] not found \n");
    else
        ReadConfig(text);
    m_entries.assign(size_t(m_count > 0 ? m_count : 0), std::string());
}

CLobbyParameterAndQuery::CLobbyParameterAndQuery(const std::string& configText)
{
    ReadConfig(configText);
    m_entries.assign(size_t(m_count > 0 ? m_count : 0), std::string());
}

void CLobbyParameterAndQuery::ReadConfig(const std::string& text)
{
    OConfLines::ForEach(text, [this](const std::string& key, const std::string& value) {
        if (key == "GAME_PARAM_COUNT") {
            const long count = std::strtol(value.c_str(), nullptr, 10);
            // A negative count means no parameters; more than 10 is cut to 10.
            m_count = count < 0 ? 0 : (count > MaxParameters ? MaxParameters : int32_t(count));
        } else if (key == "GAME_PARAM_TYPE") {
            size_t at = 0;
            for (int index = 0; index < m_count && at <= value.size(); ++index) {
                const size_t bar = value.find('|', at);
                const std::string field = value.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
                // Nine characters at most keep atoi within int. A longer field leaves its type
                // unchanged but still uses up its index, and a larger number is cut to a byte: 258
                // is stored as 2.
                if (field.size() <= 9)
                    m_types[index] = uint8_t(std::atoi(field.c_str()));
                if (bar == std::string::npos)
                    break;
                at = bar + 1;
            }
        }
    });
}

void CLobbyParameterAndQuery::Store(int index, unsigned char second, const char* text)
{
    if (index < 0 || index >= m_count || !text)
        return;
    size_t length = std::strlen(text);
    if (length > 0xFFFF)
        length = 0xFFFF;
    std::string& entry = m_entries[size_t(index)];
    entry.clear();
    entry.push_back(char(uint8_t(index)));
    entry.push_back(char(second));
    // High byte first: a length of 300 is stored as 1, then 44.
    entry.push_back(char(uint8_t(length >> 8)));
    entry.push_back(char(uint8_t(length)));
    entry.append(text, length);
}

void CLobbyParameterAndQuery::SetParameterValue(int index, const char* text)
{
    if (index >= 0 && index < m_count)
        Store(index, m_types[index], text);
}

void CLobbyParameterAndQuery::AddQueryCondition(int index, compareOptT op, const char* text)
{
    Store(index, op, text);
}

char* CLobbyParameterAndQuery::PackParameter(int& length)
{
    length = 0;
    size_t sum = 0;
    for (const std::string& entry : m_entries)
        sum += entry.size();
    // An entry with an empty text still has 4 bytes, so a sum of 0 means no index was set.
    if (m_count < 1 || sum == 0)
        return nullptr;
    // One byte in front for the count, one zero byte behind. Texts "ab" and "" give entries of 6
    // and 4 bytes: 12 bytes are allocated and length becomes 11.
    char* block = new char[sum + 2]();
    size_t at = 1;
    int present = 0;
    for (const std::string& entry : m_entries) {
        if (entry.empty())
            continue;
        std::memcpy(block + at, entry.data(), entry.size());
        at += entry.size();
        ++present;
    }
    block[0] = char(uint8_t(present));
    length = int(1 + sum);
    return block;
}
