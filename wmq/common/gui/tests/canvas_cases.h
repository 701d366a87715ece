// The canvas rules as one table of cases checked pixel by pixel, for every back end: a back
// end's test supplies a CanvasBackend and instantiates the table (see
// canvas_headless_tests.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gui/zbitmap.h"
#include "gui/zcanvas.h"

namespace wmqtest {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgba& c);

class CanvasBackend {
public:
    virtual ~CanvasBackend() = default;
    // A fully transparent surface the size of a window.
    virtual std::unique_ptr<ZCanvasImp> NewSurface(int32_t width, int32_t height) = 0;
    // A pixel of a surface made by NewSurface or CreateOffscreenImp, straight alpha.
    virtual Rgba ReadPixel(ZCanvasImp* surface, int32_t x, int32_t y) = 0;
    // Sets every pixel of such a surface.
    virtual void Paint(ZCanvasImp* surface, Rgba color) = 0;
    // A bitmap of straight RGBA pixels, rows top first; the caller owns it.
    virtual ZBitmapImp* NewBitmap(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) = 0;
    // How far a blended channel may be from the exact rounded value.
    virtual int BlendTolerance() const { return 0; }
};

struct CanvasCase {
    const char* name;
    std::function<void(CanvasBackend&)> run;
};

// All cases; each is self-contained.
const std::vector<CanvasCase>& CanvasCases();

}  // namespace wmqtest
