// The canvas case table over the headless back end.
#include <gtest/gtest.h>

#include "../../misc/tests/assert_capture.h"
#include "canvas_cases.h"
#include "gui/zheadlessbitmapimp.h"
#include "gui/zheadlesscanvasimp.h"

namespace {

using wmqtest::Rgba;

class HeadlessBackend : public wmqtest::CanvasBackend {
public:
    std::unique_ptr<ZCanvasImp> NewSurface(int32_t width, int32_t height) override {
        return std::make_unique<ZHeadlessCanvasImp>(width, height);
    }
    Rgba ReadPixel(ZCanvasImp* surface, int32_t x, int32_t y) override {
        // The reference form of dynamic_cast throws std::bad_cast for a surface of another back
        // end, so a mix-up stops the test instead of reading wrong memory.
        const ZRgba c = dynamic_cast<ZHeadlessCanvasImp&>(*surface).GetPixel(x, y);
        return {c.r, c.g, c.b, c.a};
    }
    void Paint(ZCanvasImp* surface, Rgba color) override {
        dynamic_cast<ZHeadlessCanvasImp&>(*surface).Fill({color.r, color.g, color.b, color.a});
    }
    ZBitmapImp* NewBitmap(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) override {
        return new ZHeadlessBitmapImp("test", width, height, rgba);
    }
};

class CanvasTable : public ::testing::TestWithParam<wmqtest::CanvasCase> {};

TEST_P(CanvasTable, Headless) {
    wmqtest::AssertCapture asserts;
    HeadlessBackend backend;
    GetParam().run(backend);
    // A case whose pixels all match still fails if a report was collected. The message is
    // evaluated only on failure, when reports is not empty, so front() has an element.
    EXPECT_TRUE(asserts.reports.empty()) << asserts.reports.front().expression;
}

// The case name becomes the suffix of the test name, so a failure names its case rather than an
// index.
INSTANTIATE_TEST_SUITE_P(Cases, CanvasTable, ::testing::ValuesIn(wmqtest::CanvasCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
