// The reference the level benchmarks measure their loads against: the same bytes read as
// integers through the game's stream, and nothing else.
#pragma once

#include "game/app/CMemoryStream.h"
#include "tools/levelfile/lib/LevelWriter.h"

#include <benchmark/benchmark.h>

inline void ReadLevelBytesAlone(const levelfile::Bytes& file)
{
    CMemoryStream stream(file.data(), static_cast<unsigned int>(file.size()), false);
    int sum = 0;
    while (!stream.HasError())
        sum += stream.ReadInt();
    benchmark::DoNotOptimize(sum);
}
