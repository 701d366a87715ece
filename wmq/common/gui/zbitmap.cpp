#include "gui/zbitmap.h"

#include "misc/zassert.h"

namespace {
constexpr const char* kBitmapSource = "wmq/common/gui/zbitmap";
}

ZBitmap::ZBitmap(ZBitmapImp* inBitmapImp) : mBitmapImp(inBitmapImp) {
    WMQ_CHECK(inBitmapImp != 0L, kBitmapSource);
}

ZBitmap::~ZBitmap() {
    delete mBitmapImp;
}

void ZBitmap::SetTransparentColor(const ZColor& inColor) {
    mTransparentColor = inColor;
    mTransparent = true;
}

// A missing implementation was reported by the constructor; the getters answer quietly so
// that a paint loop does not report it again on every frame.
const char* ZBitmap::GetName() {
    return mBitmapImp ? mBitmapImp->GetName() : "";
}

int32_t ZBitmap::GetWidth() {
    return mBitmapImp ? mBitmapImp->GetWidth() : 0;
}

int32_t ZBitmap::GetHeight() {
    return mBitmapImp ? mBitmapImp->GetHeight() : 0;
}
