// Small helpers of the sound engine tests: files in the scratch folder, memory streams over
// test bytes, and a fixture that gives every test a fresh sound file system.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extern/AUVO/src/auvo_filesystem.h"
#include "extern/AUVO/src/auvo_new.h"
#include "extern/AUVO/src/auvo_stream_memorybuffer.h"
#include "tools/soundfile/lib/WaveWriter.h"

namespace auvotest {

inline void WriteFile(const std::string& name, const ov::test::Bytes& bytes)
{
    std::FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(nullptr, f) << name;
    if (!bytes.empty()) {
        ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
    }
    std::fclose(f);
}

inline ov::test::Bytes ReadFile(const std::string& name)
{
    ov::test::Bytes bytes;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return bytes;
    std::uint8_t chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

// A memory stream holding a copy of the bytes (destroyed with the holder).
struct MemoryStream
{
    explicit MemoryStream(const ov::test::Bytes& bytes)
        : stream(auvo::AuvoNew<auvo::StreamMemoryBuffer>(
              const_cast<std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), true,
              false))
    {
    }
    ~MemoryStream() { auvo::AuvoDelete(stream); }
    auvo::StreamMemoryBuffer* stream;
};

class SoundFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override { auvo::FileSystemInterface::DestroyInstance(); }
    void TearDown() override { auvo::FileSystemInterface::DestroyInstance(); }
};

} // namespace auvotest
