/*
 * Checks that the operator object returns the version text it was built with, widened character by
 * character, and that its clipboard, processor and memory queries yield nothing.
 */
#include "engine/core/COSOperator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OSOperator, KeepsTheVersionAndAnswersNothingElse)
{
    const std::string hundred(100, 'v');
    for (const char* version : {"1", "10.3", hundred.c_str()}) {
        vantry::intrusive_ptr<vantry::COSOperator> op(new vantry::COSOperator(version), false);
        const std::wstring expected(version, version + std::char_traits<char>::length(version));
        EXPECT_EQ(expected, op->getOperationSystemVersion().c_str()) << version;
    }

    vantry::COSOperator* op = new vantry::COSOperator("10.2.1.3175");
    op->copyToClipboard("abc");
    EXPECT_EQ(nullptr, op->getTextFromClipboard());
    // The three start values differ, so a query that returns false but still writes one of its
    // outputs fails the comparisons below.
    vantry::u32 speed = 77;
    vantry::u32 total = 5;
    vantry::u32 available = 6;
    EXPECT_FALSE(op->getProcessorSpeedMHz(&speed));
    EXPECT_FALSE(op->getSystemMemory(&total, &available));
    EXPECT_EQ(77u, speed);
    EXPECT_EQ(5u, total);
    EXPECT_EQ(6u, available);
    EXPECT_TRUE(op->drop());
}

} // namespace
