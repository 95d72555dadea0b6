// CustomEmitterHandle: the handle in which the sound manager keeps a tracked looping emitter.
// It is the engine's emitter handle and adds nothing.
#pragma once

#include "extern/AUVO/src/auvo_handle.h"

class CustomEmitterHandle : public auvo::EmitterHandle
{
public:
    CustomEmitterHandle() = default;
    explicit CustomEmitterHandle(const auvo::EmitterHandle& other) : auvo::EmitterHandle(other) {}
};
