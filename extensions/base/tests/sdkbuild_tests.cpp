// The extensions' build of the SDK base: no development reports, a factory that accepts a
// host context.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/source/fdebug.h"
#include "base/source/fstring.h"
#include "base/source/pluginfactory.h"

using namespace Kestrafin;

namespace {

std::vector<std::string>* gReports = nullptr;
void Record(const char8* text) {
    if (gReports) gReports->push_back(text);
}

class Reports : public ::testing::Test {
protected:
    void SetUp() override {
        gReports = &reports;
        gDebugPrintHook = &Record;
        gDebugNeverBreak = true;
    }
    void TearDown() override {
        gDebugPrintHook = nullptr;
        gDebugNeverBreak = false;
        gReports = nullptr;
    }
    std::vector<std::string> reports;
};

}  // namespace

TEST_F(Reports, LossyEightBitReadConvertsInPlaceSilently) {
    // U+20AC has a form in the system page (0x80); U+4E2D has none and becomes '?'.
    String s(u"A\u20AC\u4E2D");
    EXPECT_STREQ(s.text8(), "A\x80?");
    EXPECT_FALSE(s.isWideString());
    EXPECT_EQ(s.length(), 3);
    String t(u"\u00E9t\u00E9");
    EXPECT_TRUE(t.checkToMultiByte());
    EXPECT_STREQ(t.text8(), "\xE9t\xE9");
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(Reports, FailedChecksReportNothing) {
    // A text the system page cannot hold fails the conversion; the build's check stays quiet.
    char16 out[4] = {1, 1, 1, 1};
    EXPECT_EQ(String::multiByteToWideString(out, "", 4), 0);
    EXPECT_EQ(String::multiByteToWideString(out, "abc", 2), 0);
    KESTRAFIN_ASSERT(1 == 2);
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST(ExtensionFactory, HostContextIsTakenWithoutKeepingIt) {
    auto* factory = new CPluginFactory(PFactoryInfo("Teskar", "", "", PFactoryInfo::kUnicode));
    EXPECT_EQ(factory->setHostContext(nullptr), kResultOk);
    EXPECT_EQ(factory->countClasses(), 0);
    EXPECT_EQ(factory->release(), 0u);
}
