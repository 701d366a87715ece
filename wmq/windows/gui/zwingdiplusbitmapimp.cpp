/*
 * Turns a named PNG resource into a GDI+ bitmap, or adopts a bitmap made elsewhere. The resource
 * bytes are copied to global memory, wrapped in a stream and decoded from there; mImage is set
 * only after the last check, so each early return leaves a null image and a size of 0 x 0. The
 * object owns both image and stream.
 */
#include "zwingdiplusbitmapimp.h"

#include <cstring>

#include "controls/ztextcut.h"
#include "misc/zassert.h"

namespace {
constexpr const char* kWinBitmapSource = "wmq/windows/gui/zwingdiplusbitmapimp";
}

ZWinGDIPlusBitmapImp::ZWinGDIPlusBitmapImp(HINSTANCE inInstance, const char* inName) {
    StoreName(inName);
    std::wstring name;
    if (!inName || !ZWinWideFromUtf8(inName, name, true) || name.empty()) {
        WMQ_ASSERT("inName != 0L", kWinBitmapSource, __LINE__);
        return;
    }
    const std::span<const uint8_t> data = ZWinPngResource(inInstance, name);
    const void* pResData = data.data();
    const size_t size = data.size();
    if (data.empty()) {
        WMQ_ASSERT("pResData != 0", kWinBitmapSource, __LINE__);
        return;
    }
    // The stream owns a movable copy and frees it when released.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!copy) {
        WMQ_ASSERT("pResData != 0", kWinBitmapSource, __LINE__);
        return;
    }
    if (void* target = GlobalLock(copy)) {
        std::memcpy(target, pResData, size);
        GlobalUnlock(copy);
    }
    if (CreateStreamOnHGlobal(copy, TRUE, &mStream) != S_OK) {
        // The stream takes over the memory only on success, so here it must be freed by hand.
        GlobalFree(copy);
        mStream = nullptr;
        WMQ_ASSERT("pResData != 0", kWinBitmapSource, __LINE__);
        return;
    }
    auto* image = new Gdiplus::Bitmap(mStream);
    // GDI+ constructors report failure through the status, not through a null pointer. The stream
    // stays in mStream for the destructor.
    if (image->GetLastStatus() != Gdiplus::Ok || image->GetWidth() == 0) {
        delete image;
        WMQ_ASSERT("mImage != 0", kWinBitmapSource, __LINE__);
        return;
    }
    mImage = image;
}

// Ownership passes in either case: a bitmap with an error status is deleted here, so the caller
// must not touch it afterwards.
ZWinGDIPlusBitmapImp::ZWinGDIPlusBitmapImp(const char* inName, Gdiplus::Bitmap* inImage) {
    StoreName(inName);
    if (inImage && inImage->GetLastStatus() == Gdiplus::Ok)
        mImage = inImage;
    else
        delete inImage;
}

ZWinGDIPlusBitmapImp::~ZWinGDIPlusBitmapImp() {
    delete mImage;  // before the stream it may still read from
    if (mStream) mStream->Release();
}

void ZWinGDIPlusBitmapImp::StoreName(const char* inName) {
    ZCopyTextCut(mName, inName, kZWinBitmapNameBytes);
}

int32_t ZWinGDIPlusBitmapImp::GetWidth() {
    return mImage ? int32_t(mImage->GetWidth()) : 0;
}

int32_t ZWinGDIPlusBitmapImp::GetHeight() {
    return mImage ? int32_t(mImage->GetHeight()) : 0;
}
