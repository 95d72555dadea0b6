// COSOperator: the operating-system operator of this platform. Only the version is real (the
// text the device read from the system's identification record); the clipboard, processor
// and memory queries have nothing behind them.
#pragma once

#include "engine/core/IOSOperator.h"

namespace vantry {

class COSOperator : public IOSOperator
{
public:
    explicit COSOperator(const char* osVersion);

    const core::stringw& getOperationSystemVersion() const override;
    // Does nothing.
    void copyToClipboard(const char* text) const override;
    // Always null.
    const char* getTextFromClipboard() const override;
    // Always false.
    bool getProcessorSpeedMHz(u32* mhz) const override;
    // Always false.
    bool getSystemMemory(u32* total, u32* available) const override;

private:
    core::stringw OperatingSystem;
};

} // namespace vantry
