/*
 * Decodes a PNG held in memory into 8-bit RGBA. The chunk walk gathers the header, palette and
 * compressed data; the data is then inflated, the row filters are undone, and the samples are
 * expanded to four bytes per pixel. Each stage relies on the checks of the one before, so the
 * order matters. Every refusal goes through fail, which leaves the picture empty.
 */
#include "xh/art/png_image.h"

#include <zlib.h>

#include <cstring>

#include "xh/art/png_filter.h"

namespace xh::art {
namespace {

// Larger images are refused rather than allocated (the biggest image is 4.6 Mpixel).
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

uint32_t get32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Clears the picture so that a refusal late in decoding leaves nothing half filled. The error
// pointer may be null.
bool fail(std::string* error, const char* why, PngImage& out) {
  out = {};
  if (error) *error = why;
  return false;
}

}  // namespace

bool decodePng(std::span<const uint8_t> png, PngImage& out, std::string* error) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  out = {};
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return fail(error, "not a PNG file", out);

  uint32_t width = 0, height = 0;
  int colourType = -1;
  std::vector<uint8_t> idat, palette, paletteAlpha;
  bool ended = false;
  for (size_t pos = 8; !ended;) {
    // A chunk has 12 bytes besides its data: length, type and CRC. pos never passes the end, so
    // the subtraction cannot wrap, and a file that stops before IEND is refused here.
    if (png.size() - pos < 12) return fail(error, "truncated chunk", out);
    const uint32_t length = get32(&png[pos]);
    if (length > png.size() - pos - 12) return fail(error, "truncated chunk", out);
    const uint8_t* type = &png[pos + 4];
    const uint8_t* data = &png[pos + 8];
    // The CRC covers the type and the data but not the length field, hence length + 4 bytes from
    // the type.
    const uLong crc = crc32(0L, type, length + 4);
    if (crc != get32(data + length)) return fail(error, "chunk CRC mismatch", out);
    const bool first = pos == 8;
    pos += 12 + size_t(length);

    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (!first || length != 13) return fail(error, "bad IHDR", out);
      width = get32(data);
      height = get32(data + 4);
      colourType = data[9];
      if (data[8] != 8) return fail(error, "only 8-bit samples are supported", out);
      if (data[10] != 0 || data[11] != 0) return fail(error, "unknown compression or filter method", out);
      if (data[12] != 0) return fail(error, "interlaced images are not supported", out);
      if (colourType != 0 && colourType != 2 && colourType != 3 && colourType != 4 && colourType != 6)
        return fail(error, "bad colour type", out);
      // Multiplied in 64 bits, because 65536 x 65536 would wrap to 0 in 32 bits and pass the
      // limit.
      if (width == 0 || height == 0 || uint64_t(width) * height > kMaxPixels)
        return fail(error, "image size out of range", out);
    } else if (first) {
      return fail(error, "IHDR is not the first chunk", out);
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      if (length % 3 != 0 || length > 768) return fail(error, "bad palette", out);
      palette.assign(data, data + length);
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      if (colourType == 3) paletteAlpha.assign(data, data + length);
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // The IDAT chunks together form one zlib stream, so they are joined before inflating.
      idat.insert(idat.end(), data, data + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      ended = true;
    } else if (!(type[0] & 0x20)) {
      // An upper case first letter (bit 0x20 clear) marks a chunk the decoder must understand;
      // unknown lower case ones are skipped.
      return fail(error, "unknown critical chunk", out);
    }
  }
  if (colourType == 3 && palette.empty()) return fail(error, "palette image without PLTE", out);

  // Indexed by colour type. The zeros at 1 and 5 are not reached, since the IHDR check refuses
  // those types.
  static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const size_t bpp = size_t(kChannels[colourType]);
  const size_t stride = width * bpp;
  // Deflate cannot expand more than 1032-fold: refuse sizes the data cannot hold before
  // allocating them.
  if ((stride + 1) * height > idat.size() * 1032) return fail(error, "corrupt image data", out);
  // Each row is preceded by its filter byte: 10 x 2 RGB pixels have a stride of 30 and need 31 * 2
  // = 62 bytes.
  std::vector<uint8_t> raw((stride + 1) * height);
  // Passed in as the capacity and returned as the bytes written, so a stream that is too short
  // shows up as a mismatch.
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawSize, idat.data(), static_cast<uLong>(idat.size())) != Z_OK ||
      rawSize != raw.size())
    return fail(error, "corrupt image data", out);

  std::vector<uint8_t> samples(stride * height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* in = &raw[y * (stride + 1) + 1];
    uint8_t* row = &samples[y * stride];
    const uint8_t* prev = y > 0 ? row - stride : nullptr;
    if (filter > 4) return fail(error, "bad row filter", out);
    for (size_t i = 0; i < stride; ++i) {
      // The neighbours to the left, above and above left are read from already restored bytes, so
      // rows must go top down and bytes left to right. Outside the image they count as 0.
      const int a = i >= bpp ? row[i - bpp] : 0, b = prev ? prev[i] : 0, c = prev && i >= bpp ? prev[i - bpp] : 0;
      // The sum wraps modulo 256, as PNG filtering requires: 200 + 100 is stored as 44.
      row[i] = static_cast<uint8_t>(in[i] + pngPredict(filter, a, b, c));
    }
  }

  out.width = static_cast<int32_t>(width);
  out.height = static_cast<int32_t>(height);
  out.rgba.resize(size_t(width) * height * 4);
  for (size_t p = 0; p < size_t(width) * height; ++p) {
    const uint8_t* s = &samples[p * bpp];
    uint8_t* d = &out.rgba[p * 4];
    switch (colourType) {
      case 0: d[0] = d[1] = d[2] = s[0]; d[3] = 255; break;
      case 2: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = 255; break;
      case 3:
        // Checks the entry's last byte: with two entries (6 bytes), index 1 ends at 5 and passes,
        // while index 2 ends at 8 and is refused.
        if (size_t(s[0]) * 3 + 2 >= palette.size()) return fail(error, "palette index out of range", out);
        d[0] = palette[s[0] * 3];
        d[1] = palette[s[0] * 3 + 1];
        d[2] = palette[s[0] * 3 + 2];
        // tRNS may list fewer entries than the palette; the rest are opaque.
        d[3] = s[0] < paletteAlpha.size() ? paletteAlpha[s[0]] : 255;
        break;
      case 4: d[0] = d[1] = d[2] = s[0]; d[3] = s[1]; break;
      default: std::memcpy(d, s, 4); break;
    }
  }
  return true;
}

}  // namespace xh::art
