// IOSOperator: questions about the operating system, for the engine (the device creates one and
// hands it to the GUI environment).
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SAllocator.h"

namespace vantry {

class IOSOperator : public IReferenceCounted
{
public:
    // The operating system's version text; owned by the operator.
    virtual const core::stringw& getOperationSystemVersion() const = 0;
    virtual void copyToClipboard(const char* text) const = 0;
    // The clipboard's text, or null; owned by the operator.
    virtual const char* getTextFromClipboard() const = 0;
    // False when the speed is unknown (the output is then left alone).
    virtual bool getProcessorSpeedMHz(u32* mhz) const = 0;
    // Sizes in KB; false when unknown (the outputs are then left alone).
    virtual bool getSystemMemory(u32* total, u32* available) const = 0;
};

} // namespace vantry
