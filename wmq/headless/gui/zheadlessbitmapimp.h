// A bitmap in memory for the headless back end: the generated placeholder art by name (on
// builds that carry the PNG bytes), an image of PNG bytes, or pixels given by the caller.
//
// An image that cannot be had (unknown name, undecodable data, pixels that do not match the
// size) is reported once, when the bitmap is made; the bitmap then answers 0 x 0 and draws
// nothing. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gui/zbitmap.h"
#include "gui/zheadlesspixels.h"

class ZHeadlessBitmapImp : public ZBitmapImp {
public:
    // The art image of that file name (e.g. "klcs_knb.png").
    explicit ZHeadlessBitmapImp(const char* inName);
    // The image of PNG bytes (a module's resource, for example).
    ZHeadlessBitmapImp(const char* inName, std::span<const uint8_t> inPng);
    // Straight RGBA pixels, rows top first; rgba must hold width * height * 4 bytes.
    ZHeadlessBitmapImp(const char* inName, int32_t inWidth, int32_t inHeight, std::vector<uint8_t> inRgba);

    const char* GetName() override { return mName.c_str(); }
    int32_t GetWidth() override { return mPixels.width; }
    int32_t GetHeight() override { return mPixels.height; }

    ZRgba GetPixel(int32_t inX, int32_t inY) const { return mPixels.At(inX, inY); }
    const ZHeadlessPixels& GetPixels() const { return mPixels; }

private:
    // Takes the image of the bytes; false (nothing taken) when they are not one.
    bool Decode(std::span<const uint8_t> inPng);

    std::string mName;
    ZHeadlessPixels mPixels;
};
