/*
 * Checks that a failed framework check reaches the installed hook with its expression, file and
 * line, that the code then runs on, and that the report text has a fixed bound.
 */
#include <gtest/gtest.h>

#include "assert_capture.h"
#include "misc/zassert.h"

using wmqtest::AssertCapture;

namespace {

bool Guarded(const int* value) {
    WMQ_CHECK(value != 0L, "wmq/common/misc/test");
    return value != nullptr;  // execution continues after a report
}

TEST(WmqAssert, FailedCheckReachesTheHookAndExecutionContinues) {
    AssertCapture capture;
    int x = 1;
    EXPECT_TRUE(Guarded(&x));
    EXPECT_TRUE(AssertCapture::reports.empty());
    // The 9 is the distance up to the check; adding or removing a line in between breaks the
    // comparison.
    const int line = __LINE__ - 9;  // the WMQ_CHECK line in Guarded
    EXPECT_FALSE(Guarded(nullptr));
    ASSERT_EQ(AssertCapture::reports.size(), 1u);
    EXPECT_EQ(AssertCapture::reports[0].expression, "value != 0L");
    EXPECT_EQ(AssertCapture::reports[0].file, "wmq/common/misc/test");
    EXPECT_EQ(AssertCapture::reports[0].line, line);
    EXPECT_EQ(WMQ_ASSERT("a", "b", 1), 0);
}

TEST(WmqAssert, ReportTextIsFormattedAndBounded) {
    EXPECT_EQ(wmq::FormatAssertText("mEffectWrapper != 0L", "wmq/common/dsp/zeffect", 42),
              u"WMQ_ASSERT( mEffectWrapper != 0L )\n\nFile: wmq/common/dsp/zeffect\nLine: 42");
    const std::string huge(3000, 'e');
    // The 3000-character expression alone exceeds the bound, so the text is cut at 1023 UTF-16
    // units.
    EXPECT_EQ(wmq::FormatAssertText(huge.c_str(), "f", 1).size(), 1023u);
}

}  // namespace
