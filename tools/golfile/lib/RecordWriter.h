// Writer of component configuration records: walks a record's field list (the same
// list the reader follows) and writes it to a CMemoryStream, and fills records with distinct
// values. Header-only, so the fuzz seed writer can use it too. Because reader and writer share
// the field list, a wrong field order cannot show up here: the hand-written byte fixtures of
// the record tests check the layouts themselves.
#pragma once

#include "game/app/CMemoryStream.h"
#include "game/objects/RecordFields.h"

#include <cstdint>
#include <string>
#include <vector>

class CRecordWriter
{
public:
    explicit CRecordWriter(CMemoryStream& stream) : m_stream(stream) {}

    void operator()(int32_t& value) { m_stream.WriteInt(value); }
    void operator()(float& value) { m_stream.WriteFloat(value); }
    void operator()(int16_t& value) { m_stream.WriteShort(value); }
    void operator()(bool& value) { m_stream.WriteChar(value ? 1 : 0); }
    void operator()(uint8_t& value) { m_stream.Write(static_cast<unsigned char>(value)); }
    void operator()(std::string& value) { m_stream.WriteString(value); }
    template <class T>
    void operator()(std::vector<T>& values)
    {
        m_stream.WriteInt(static_cast<int>(values.size()));
        for (T& value : values)
            (*this)(value);
    }
    template <class T, std::size_t N>
    void operator()(T (&values)[N])
    {
        for (T& value : values)
            (*this)(value);
    }
    template <class C>
    auto operator()(C& element) -> decltype(element.Fields(*this))
    {
        element.Fields(*this);
    }

private:
    CMemoryStream& m_stream;
};

// Gives every field a value of its own, so that a field read into the wrong place shows:
// numbers count up from the seed, strings are "s<n>", vectors get `elements` elements.
class CRecordFiller
{
public:
    explicit CRecordFiller(int seed, int elements = 2) : m_next(seed), m_elements(elements) {}

    void operator()(int32_t& value) { value = -1000 + 7 * Next(); }
    void operator()(float& value) { value = static_cast<float>(Next()) + 0.25f; }
    void operator()(int16_t& value) { value = static_cast<int16_t>(300 + Next()); }
    void operator()(bool& value) { value = (Next() % 2) == 1; }
    void operator()(uint8_t& value) { value = static_cast<uint8_t>(Next() * 3); }
    void operator()(std::string& value) { value = "s" + std::to_string(Next()); }
    template <class T>
    void operator()(std::vector<T>& values)
    {
        values.assign(static_cast<std::size_t>(m_elements), T{});
        for (T& value : values)
            (*this)(value);
    }
    template <class T, std::size_t N>
    void operator()(T (&values)[N])
    {
        for (T& value : values)
            (*this)(value);
    }
    template <class C>
    auto operator()(C& element) -> decltype(element.Fields(*this))
    {
        element.Fields(*this);
    }

private:
    int Next() { return m_next++; }

    int m_next;
    int m_elements;
};

// The bytes of a record as the stream encodes them.
template <class R>
std::vector<unsigned char> WriteRecordBytes(R& record)
{
    CMemoryStream stream(64);
    CRecordWriter writer(stream);
    writer(record);
    return std::vector<unsigned char>(stream.m_buffer, stream.m_buffer + stream.m_size);
}
