/*
 * Fills mPixels once, in a constructor, either by decoding PNG bytes through Decode or by taking
 * over the caller's RGBA buffer after a size check; a path that fails ends in WMQ_ASSERT with
 * mPixels still in its default state.
 */
#include "gui/zheadlessbitmapimp.h"

#include <utility>

#include "misc/zassert.h"
#include "xh/art/art.h"
#include "xh/art/png_image.h"

namespace {
constexpr const char* kHeadlessBitmapSource = "wmq/headless/gui/zheadlessbitmapimp";
}

ZHeadlessBitmapImp::ZHeadlessBitmapImp(const char* inName) : mName(inName ? inName : "") {
    if (mName.size() > 255) mName.resize(255);
#if XH_ART_HAVE_DATA
    if (Decode(xh::art::pngData(mName))) return;
#endif
    // Unknown name, broken data, or a build without the art's bytes.
    WMQ_ASSERT("mImage != 0", kHeadlessBitmapSource, __LINE__);
}

ZHeadlessBitmapImp::ZHeadlessBitmapImp(const char* inName, std::span<const uint8_t> inPng)
    : mName(inName ? inName : "") {
    if (mName.size() > 255) mName.resize(255);
    if (!Decode(inPng)) WMQ_ASSERT("mImage != 0", kHeadlessBitmapSource, __LINE__);
}

bool ZHeadlessBitmapImp::Decode(std::span<const uint8_t> inPng) {
    xh::art::PngImage image;
    // Decoding goes into a local image first, so a failure leaves mPixels untouched.
    if (inPng.empty() || !xh::art::decodePng(inPng, image)) return false;
    mPixels.width = image.width;
    mPixels.height = image.height;
    mPixels.rgba = std::move(image.rgba);
    return true;
}

ZHeadlessBitmapImp::ZHeadlessBitmapImp(const char* inName, int32_t inWidth, int32_t inHeight,
                                       std::vector<uint8_t> inRgba)
    : mName(inName ? inName : "") {
    if (mName.size() > 255) mName.resize(255);
    // The pixel count is taken in 64 bits and capped at 2^28 before the byte count is compared; 2
    // x 3 pixels, for instance, need exactly 24 bytes.
    if (inWidth <= 0 || inHeight <= 0 || int64_t(inWidth) * inHeight > (int64_t(1) << 28) ||
        inRgba.size() != size_t(inWidth) * size_t(inHeight) * 4) {
        WMQ_ASSERT("mImage != 0", kHeadlessBitmapSource, __LINE__);
        return;
    }
    mPixels.width = inWidth;
    mPixels.height = inHeight;
    mPixels.rgba = std::move(inRgba);
}
