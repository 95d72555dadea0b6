// Hand-written record bytes for the record tests: each value is encoded here big-endian,
// byte by byte, without the stream or the field lists, so a fixture states the layout
// independently of the code under test.
#pragma once

#include "game/app/CMemoryStream.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

struct SBytes
{
    std::vector<unsigned char> m_bytes;

    SBytes& raw(std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            m_bytes.push_back(static_cast<unsigned char>(b));
        return *this;
    }
    SBytes& i32(int32_t v)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        return raw({int(u >> 24), int((u >> 16) & 0xFF), int((u >> 8) & 0xFF), int(u & 0xFF)});
    }
    SBytes& f32(float v)
    {
        uint32_t u = 0;
        std::memcpy(&u, &v, 4);
        return i32(static_cast<int32_t>(u));
    }
    SBytes& i16(int v) { return raw({(v >> 8) & 0xFF, v & 0xFF}); }
    SBytes& b8(bool v) { return raw({v ? 1 : 0}); }
    SBytes& u8(int v) { return raw({v & 0xFF}); }
    SBytes& str(const std::string& s)
    {
        i16(static_cast<int>(s.size()));
        for (char c : s)
            m_bytes.push_back(static_cast<unsigned char>(c));
        return *this;
    }
    std::size_t size() const { return m_bytes.size(); }
};

// A read-only stream over a copy of the bytes (the copy outlives the stream).
struct SFixtureStream
{
    explicit SFixtureStream(const std::vector<unsigned char>& bytes)
        : m_bytes(bytes.empty() ? std::vector<unsigned char>(1, 0) : bytes),
          m_stream(m_bytes.data(), static_cast<unsigned int>(bytes.size()), false)
    {
    }
    std::vector<unsigned char> m_bytes;
    CMemoryStream m_stream;
};

#include "game/objects/ComponentTemplates.h"
#include "game/objects/IComponentBase.h"

#include <gtest/gtest.h>

// Reads the fixture through the dispatcher as a record of the type; checks that it read without
// error and consumed exactly the fixture's bytes. Written once rather than once per record class:
// the record tests read more than a hundred classes, and each copy of these checks is sizeable.
inline std::unique_ptr<IComponentBase> ReadFixtureRecord(int type, const SBytes& bytes)
{
    SFixtureStream f(bytes.m_bytes);
    std::unique_ptr<IComponentBase> base(GenerateComponentTemplate(type, &f.m_stream));
    EXPECT_FALSE(f.m_stream.HasError()) << "type " << type;
    EXPECT_EQ(bytes.size(), f.m_stream.m_position) << "type " << type;
    return base;
}

// ReadFixtureRecord's record as R; null when it did not read as R.
template <class R>
std::unique_ptr<R> ReadFixture(int type, const SBytes& bytes)
{
    std::unique_ptr<IComponentBase> base = ReadFixtureRecord(type, bytes);
    R* typed = dynamic_cast<R*>(base.get());
    if (typed)
        base.release();
    return std::unique_ptr<R>(typed);
}
