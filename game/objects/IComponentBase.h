// IComponentBase: the base of every component configuration record. Records are plain data
// read from the object streams of the game-objects library and the level files; the only
// behaviour they share is being destroyed through this base, which frees their strings and
// vectors.
#pragma once

class IComponentBase
{
public:
    virtual ~IComponentBase() = default;
};
