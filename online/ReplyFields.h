// ReplyFields: a reply body split once at its separator, read field by field with each field cut
// to the size the client keeps. Fields past the end read as empty, so a short reply never reads
// outside itself; the number of fields present bounds every count a reply states. A reply is
// split into at most MaxFields fields (the rest is not read), so that a reply of a megabyte of
// separators costs its frame a bounded amount of work.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

class ReplyFields
{
public:
    // Far more records than any list of the service holds.
    static constexpr size_t MaxFields = 2048;

    ReplyFields(const std::string& text, char separator)
    {
        size_t at = 0;
        while (m_fields.size() < MaxFields) {
            const size_t end = text.find(separator, at);
            m_fields.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
    }

    size_t Count() const { return m_fields.size(); }
    std::string Text(size_t i, size_t limit = 255) const
    {
        if (i >= m_fields.size())
            return std::string();
        return m_fields[i].size() > limit ? m_fields[i].substr(0, limit) : m_fields[i];
    }
    // A decimal field (its first `limit` characters), clamped to the 32-bit range.
    int32_t Int(size_t i, size_t limit = 15) const
    {
        const long long v = std::strtoll(Text(i, limit).c_str(), nullptr, 10);
        return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
    }
    double Real(size_t i, size_t limit = 63) const { return std::strtod(Text(i, limit).c_str(), nullptr); }

private:
    std::vector<std::string> m_fields;
};
