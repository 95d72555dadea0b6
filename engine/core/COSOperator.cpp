/*
 * Widens the version text once, at construction, and later returns it by reference; the other
 * queries ignore their arguments.
 */
#include "engine/core/COSOperator.h"

#include "engine/core/stringConversion.h"

namespace vantry {

COSOperator::COSOperator(const char* osVersion) : OperatingSystem(core::stringc2stringw(osVersion))
{
}

const core::stringw& COSOperator::getOperationSystemVersion() const
{
    // This refers to the member itself, so it must not outlive the operator.
    return OperatingSystem;
}

void COSOperator::copyToClipboard(const char*) const {}

const char* COSOperator::getTextFromClipboard() const
{
    return nullptr;
}

bool COSOperator::getProcessorSpeedMHz(u32*) const
{
    return false;
}

bool COSOperator::getSystemMemory(u32*, u32*) const
{
    return false;
}

} // namespace vantry
