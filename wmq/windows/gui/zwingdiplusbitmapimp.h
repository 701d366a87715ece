// A bitmap of the framework's Windows back end: a PNG image from the module's resources
// (type "PNG", by name), decoded by GDI+ from a stream over a copy of the resource data.
// A missing resource, an undecodable image or a name that is not valid UTF-8 is reported
// and leaves the implementation without image: 0 x 0, drawing nothing. UI thread only; GDI+
// must be running.
#pragma once

#include <cstdint>

#include "gui/zbitmap.h"
#include "zwingdiplus.h"

inline constexpr int32_t kZWinBitmapNameBytes = 255;

class ZWinGDIPlusBitmapImp : public ZBitmapImp {
public:
    ZWinGDIPlusBitmapImp(HINSTANCE inInstance, const char* inName);
    // An image made elsewhere (taken over); null gives the imp without image.
    ZWinGDIPlusBitmapImp(const char* inName, Gdiplus::Bitmap* inImage);
    ~ZWinGDIPlusBitmapImp() override;
    ZWinGDIPlusBitmapImp(const ZWinGDIPlusBitmapImp&) = delete;
    ZWinGDIPlusBitmapImp& operator=(const ZWinGDIPlusBitmapImp&) = delete;

    const char* GetName() override { return mName; }
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    // Null without image.
    Gdiplus::Image* GetImage() { return mImage; }

private:
    void StoreName(const char* inName);

    Gdiplus::Image* mImage = nullptr;
    IStream* mStream = nullptr;
    char mName[kZWinBitmapNameBytes + 1] = {};
};
