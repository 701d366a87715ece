// PNG files decoded into memory bitmaps. Most inputs get their chunk checksums mended first,
// so that the decoder's work past the checksum test is reached too.
#include <cstdlib>

#include <zlib.h>

#include "png_write.h"
#include "raster.h"
#include "xh/art/png_image.h"
#include "xh_fuzz.h"

namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Rewrites the CRC of every whole chunk after the signature.
void MendChecksums(FuzzBytes& png) {
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = Be32(&png[at]);
        if (length > png.size() - at - 12) break;
        const auto crc = uint32_t(crc32(0L, &png[at + 4], uInt(length + 4)));
        for (int i = 0; i < 4; ++i) png[at + 8 + length + i] = uint8_t(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    for (auto [w, h] : {std::pair{1, 1}, {7, 3}, {16, 16}}) {
        xh::artgen::Raster raster(w, h);
        raster.fill({0, 0, w, h}, {200, 40, 20, 255});
        raster.line(0, 0, w - 1, h - 1, {0, 0, 255, 128});
        FuzzBytes seed{1};
        const auto png = xh::artgen::encodePng(raster);
        seed.insert(seed.end(), png.begin(), png.end());
        seeds.push_back(seed);
    }
    return seeds;
}

// Byte 0: bit 0 set mends the checksums; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const bool mend = in.Byte() & 1;
    FuzzBytes png = in.Rest();
    if (mend) MendChecksums(png);
    xh::art::PngImage image;
    std::string error;
    if (xh::art::decodePng(png, image, &error)) {
        if (image.width <= 0 || image.height <= 0 ||
            image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
            std::abort();
        image.at(image.width - 1, image.height - 1);
    } else if (error.empty() || image.width != 0 || !image.rgba.empty()) {
        std::abort();  // a refusal says why and leaves nothing behind
    }
    return 0;
}
