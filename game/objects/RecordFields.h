// Field lists of configuration records and the reader that follows them.
//
// Every record class (`CComponent...`, derived from IComponentBase) and every element class
// (`CContainer...`) lists its fields once, in stream order, in a member template
//
//     template <class V> void Fields(V& v) { v(m_id); v(m_position); ... }
//
// That list is the record's layout. CRecordReader walks it to read a record from a big-endian
// CMemoryStream; tests walk the same list to write records and to compare them. The C++ type of
// a field selects its encoding:
//
//     int32_t  int32      float    float32     int16_t  int16      bool  bool8 (non-zero: true)
//     uint8_t  uint8      std::string  string16   std::vector<X>  int32 count + elements
//     X[n]     n values   an element class: its own fields, in place
//
// Records are outside input (level files, and a library patch that can come from another
// player). Reads are bounded by the stream, whose error flag is sticky; a vector count is
// checked against the bytes left in the stream before it sizes anything, using the smallest
// encoded size of one element; a count that cannot fit fails the read without appending.
#pragma once

#include "game/app/CMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Base of the many element classes whose only field is a name (of a sound, node, animation or
// string id); each list keeps its own element class, as the records name them.
struct SRecordNameEntry
{
    std::string m_name;

    template <class V>
    void Fields(V& v)
    {
        v(m_name);
    }
};

// Smallest number of bytes one value of a field type takes in the stream: strings and vectors
// empty.
class CRecordMinBytes
{
public:
    std::size_t m_bytes = 0;

    void operator()(const int32_t&) { m_bytes += 4; }
    void operator()(const float&) { m_bytes += 4; }
    void operator()(const int16_t&) { m_bytes += 2; }
    void operator()(const bool&) { m_bytes += 1; }
    void operator()(const uint8_t&) { m_bytes += 1; }
    void operator()(const std::string&) { m_bytes += 2; }
    template <class T>
    void operator()(const std::vector<T>&)
    {
        m_bytes += 4;
    }
    template <class T, std::size_t N>
    void operator()(const T (&values)[N])
    {
        for (const T& value : values)
            (*this)(value);
    }
    template <class C>
    auto operator()(const C& element) -> decltype(const_cast<C&>(element).Fields(*this))
    {
        const_cast<C&>(element).Fields(*this);
    }
};

// The encoded size of an empty T (every count 0, every string empty).
template <class T>
std::size_t RecordMinBytes()
{
    static const std::size_t bytes = [] {
        const T value{};
        CRecordMinBytes counter;
        counter(value);
        return counter.m_bytes;
    }();
    return bytes;
}

// Reads fields from a stream in the order a field list visits them. Once the stream's error
// flag is set, or a count was refused, nothing more is appended to any vector.
class CRecordReader
{
public:
    explicit CRecordReader(CMemoryStream* stream) : m_stream(stream) {}
    // A reader that also marks, in `numeric` (one entry per byte of the stream's buffer), the
    // bytes of every number it reads: the bytes a library patch may change. String lengths and
    // bytes and vector counts stay unmarked.
    CRecordReader(CMemoryStream* stream, std::vector<unsigned char>* numeric)
        : m_stream(stream), m_numeric(numeric)
    {
    }

    // True when a read passed the end of the stream or a vector count exceeded the data left.
    bool Failed() const;

    void operator()(int32_t& value) { MarkNumeric(4); value = m_stream->ReadInt(); }
    void operator()(float& value) { MarkNumeric(4); value = m_stream->ReadFloat(); }
    void operator()(int16_t& value) { MarkNumeric(2); value = m_stream->ReadShort(); }
    void operator()(bool& value) { MarkNumeric(1); value = m_stream->ReadChar() != 0; }
    void operator()(uint8_t& value) { MarkNumeric(1); value = static_cast<uint8_t>(m_stream->ReadChar()); }
    void operator()(std::string& value) { m_stream->ReadString(value); }

    template <class T>
    void operator()(std::vector<T>& values)
    {
        std::vector<T>().swap(values); // emptied and its storage released
        const int32_t count = m_stream->ReadInt();
        if (count <= 0 || Failed() || !CountFits(count, RecordMinBytes<T>()))
            return;
        for (int32_t i = 0; i < count && !Failed(); ++i) {
            values.emplace_back();
            (*this)(values.back());
        }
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
    // False (and the read failed) when count elements of at least elementBytes each cannot
    // fit in what is left of the stream.
    bool CountFits(int32_t count, std::size_t elementBytes);
    void MarkNumeric(std::size_t bytes);

    CMemoryStream* m_stream;
    std::vector<unsigned char>* m_numeric = nullptr;
    bool m_countRefused = false;
};

// Reads every field of a record or element from the stream; false when the stream was too
// short or a count did not fit (the stream's error flag is then set). The fields read so far
// keep their values; every string and vector is left in a valid state.
template <class R>
bool ReadRecordFields(R& record, CMemoryStream* stream, std::vector<unsigned char>* numeric = nullptr)
{
    if (!stream)
        return false;
    CRecordReader reader(stream, numeric);
    reader(record);
    return !reader.Failed();
}
