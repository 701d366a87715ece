// Test bitmaps registered with the scripted host, so they exist on every build: film
// strips whose cells are filled with their frame's art code, and plain backgrounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/zheadlesseditorwrapper.h"
#include "xh/art/art.h"
#include "xh/art/frame_code.h"

namespace wmqtest {

inline void RegisterFilmStrip(ZHeadlessEditorWrapper& wrapper, const std::string& name, int32_t width,
                              int32_t cellHeight, int32_t frames) {
    std::vector<uint8_t> rgba;
    rgba.reserve(size_t(width) * cellHeight * frames * 4);
    for (int32_t frame = 0; frame < frames; ++frame) {
        const xh::art::Rgb c = xh::art::frameCode(frame);
        for (int32_t i = 0; i < width * cellHeight; ++i) rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
    }
    wrapper.RegisterBitmap(name, width, cellHeight * frames, std::move(rgba));
}

inline void RegisterBackground(ZHeadlessEditorWrapper& wrapper, const std::string& name, int32_t width,
                               int32_t height) {
    wrapper.RegisterBitmap(name, width, height, std::vector<uint8_t>(size_t(width) * height * 4, 128));
}

// Builds without the art's bytes: every image of the group as a stand-in of its size whose
// rows carry the code of their frame (one code for a background), and whose strip cells show
// the art's frame table at its probe points, so xh::art::frameShown reads them as the art.
// Builds with the bytes keep the real art.
inline void RegisterArtGroup(ZHeadlessEditorWrapper& wrapper, const std::string& group) {
#if !XH_ART_HAVE_DATA
    for (const xh::art::ImageInfo& image : xh::art::images()) {
        if (group != image.group) continue;
        const int32_t cell = image.cellHeight();
        std::vector<uint8_t> rgba;
        rgba.reserve(size_t(image.width) * image.height * 4);
        for (int32_t y = 0; y < image.height; ++y) {
            const xh::art::Rgb c = xh::art::frameCode(cell > 0 ? (y / cell) % image.frames : 0);
            for (int32_t x = 0; x < image.width; ++x) rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
        }
        for (int32_t v = 0; v < image.variants; ++v)
            for (int32_t column = 0; column < image.columns; ++column)
                for (int32_t k = 0; k < image.frames; ++k)
                    for (const xh::art::FrameProbe& p : xh::art::frameProbes(image, k, column, v)) {
                        uint8_t* px = &rgba[(size_t(image.cellY(k, v) + p.y) * size_t(image.width) +
                                             size_t(image.cellX(column) + p.x)) * 4];
                        px[0] = p.colour.r, px[1] = p.colour.g, px[2] = p.colour.b;
                    }
        wrapper.RegisterBitmap(image.name, image.width, image.height, std::move(rgba));
    }
#else
    (void)wrapper;
    (void)group;
#endif
}

}  // namespace wmqtest
