// GDI+ for one test, and pixel access to the back end's surfaces.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../../../common/misc/tests/assert_capture.h"
#include "gui/zwingdiplus.h"
#include "gui/zwingdipluscanvasimp.h"

namespace wmqtest {

class GdiplusTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartGdiplus(token)); }
    void TearDown() override { ShutdownGdiplus(token); }

    ULONG_PTR token = 0;
    AssertCapture asserts;
};

// Straight ARGB of a surface pixel.
inline uint32_t ArgbAt(ZWinGDIPlusCanvasImp* inSurface, int32_t x, int32_t y) {
    Gdiplus::Color c;
    inSurface->GetImage()->GetPixel(x, y, &c);
    return c.GetValue();
}

// A bitmap of straight ARGB pixels, rows top first.
inline Gdiplus::Bitmap* ArgbBitmap(int32_t w, int32_t h, const std::vector<uint32_t>& argb) {
    auto* bitmap = new Gdiplus::Bitmap(w, h, PixelFormat32bppARGB);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) bitmap->SetPixel(x, y, Gdiplus::Color(argb[size_t(y * w + x)]));
    return bitmap;
}

}  // namespace wmqtest
