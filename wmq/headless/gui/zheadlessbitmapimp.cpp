#include "gui/zheadlessbitmapimp.h"

#include <utility>

#include "misc/zassert.h"
#include "xh/art/art.h"
#if XH_ART_HAVE_DATA
#include "xh/art/png_image.h"
#endif

namespace {
constexpr const char* kSource = "wmq/headless/gui/zheadlessbitmapimp";
}

ZHeadlessBitmapImp::ZHeadlessBitmapImp(const char* inName) : mName(inName ? inName : "") {
    if (mName.size() > 255) mName.resize(255);
#if XH_ART_HAVE_DATA
    xh::art::PngImage image;
    const auto png = xh::art::pngData(mName);
    if (!png.empty() && xh::art::decodePng(png, image)) {
        mPixels.width = image.width;
        mPixels.height = image.height;
        mPixels.rgba = std::move(image.rgba);
        return;
    }
#endif
    // Unknown name, broken data, or a build without the art's bytes.
    WMQ_ASSERT("mImage != 0", kSource, __LINE__);
}

ZHeadlessBitmapImp::ZHeadlessBitmapImp(const char* inName, int32_t inWidth, int32_t inHeight,
                                       std::vector<uint8_t> inRgba)
    : mName(inName ? inName : "") {
    if (mName.size() > 255) mName.resize(255);
    if (inWidth <= 0 || inHeight <= 0 || int64_t(inWidth) * inHeight > (int64_t(1) << 28) ||
        inRgba.size() != size_t(inWidth) * size_t(inHeight) * 4) {
        WMQ_ASSERT("mImage != 0", kSource, __LINE__);
        return;
    }
    mPixels.width = inWidth;
    mPixels.height = inHeight;
    mPixels.rgba = std::move(inRgba);
}
