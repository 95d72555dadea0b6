// The distance table of level-of-detail switching: 20 squared world distances, entries 0-9 the
// lower bounds of levels 0-9 and 10-19 their upper bounds. Its owner (the level, the menu
// manager) holds it by shared pointer and so does every LOD node made while it is current, so a
// node that outlives its owner still reads a live table.
#pragma once

#include <cfloat>
#include <memory>

struct SLodTable
{
    static constexpr int Size = 20;
    // Level 0 from distance 0, every other bound "infinitely far": only level 0 is in range.
    SLodTable()
    {
        for (float& b : Bounds)
            b = FLT_MAX;
        Bounds[0] = 0.0f;
    }
    float Bounds[Size];
};

using LodTablePtr = std::shared_ptr<const SLodTable>;
