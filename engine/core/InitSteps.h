// Engine-wide initialisation steps. Modules with process-wide state (the shared-string heap,
// the shader-parameter name table, the process-buffer heap) register one step each before the
// first device exists; the first device runs them forward (with true) and the last device to go
// runs them backward (with false). Registration happens at start-up, from InitSteps_obj.cpp
// (linked whole) for the engine core's own steps. Main thread only.
#pragma once

#include "engine/core/vantryTypes.h"

#include <vector>

namespace vantry {

typedef void (*InitStep)(bool initialising);
typedef std::vector<InitStep> InitStepList;

// The registered steps in registration order, created empty on first use.
InitStepList& getInitializationSteps();

// Appends the step (twice registered, it runs twice) and returns the number of steps. The step
// does not run now, even when the engine is already initialised.
int registerInitStep(InitStep step);

// Counts an initialisation; the first (from a count of 0) runs every step with true and
// returns true. Later calls only count and return false.
bool init();

// Counts one down; the one that reaches 0 runs every step backward with false and returns
// true. An exit without its init drives the count below 0, runs nothing and returns false.
bool exit();

// Active initialisations.
extern s32 InitializationCount;

} // namespace vantry
