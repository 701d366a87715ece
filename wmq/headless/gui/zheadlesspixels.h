// Straight (not premultiplied) RGBA pixels of the headless back end, with the one blend
// that every drawing operation uses.
#pragma once

#include <cstdint>
#include <vector>

struct ZRgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const ZRgba&) const = default;
};

struct ZHeadlessPixels {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;  // rows top first, 4 bytes per pixel

    bool Contains(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Transparent black outside the image.
    ZRgba At(int64_t x, int64_t y) const {
        if (!Contains(x, y)) return {};
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    void Set(int64_t x, int64_t y, ZRgba c) {
        uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }
};

// Source over, in straight alpha with 0..255 channels, each result rounded to nearest:
//     out.a = (255 sa + da (255 - sa)) / 255
//     out.c = (255 sc sa + dc da (255 - sa)) / (255 out.a)
// so over an opaque destination out.c = (sc sa + dc (255 - sa)) / 255.
constexpr ZRgba ZBlendOver(ZRgba inDst, ZRgba inSrc) {
    if (inSrc.a == 255) return inSrc;
    if (inSrc.a == 0) return inDst;
    const uint32_t sa = inSrc.a, da = inDst.a, rest = 255 - sa;
    const uint32_t a255 = 255 * sa + da * rest;  // out.a scaled by 255
    auto channel = [&](uint32_t s, uint32_t d) {
        return static_cast<uint8_t>((255 * s * sa + d * da * rest + a255 / 2) / a255);
    };
    return {channel(inSrc.r, inDst.r), channel(inSrc.g, inDst.g), channel(inSrc.b, inDst.b),
            static_cast<uint8_t>((a255 + 127) / 255)};
}
