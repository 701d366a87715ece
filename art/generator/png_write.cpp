/*
 * Turns a raster into the bytes of a PNG file held in memory. Each row is tried under all five
 * filters and the cheapest result joins one long buffer, with the filter's number in front. That
 * buffer is compressed as a whole and wrapped, after the signature, in checksummed chunks. Failure
 * of the compression is reported by an exception.
 */
#include "png_write.h"

#include <zlib.h>

#include <stdexcept>

#include "xh/art/png_filter.h"

namespace xh::artgen {
namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// The checksum covers the type and the data but not the length, so `start` is taken after the
// length is written.
void chunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  put32(out, static_cast<uint32_t>(crc));
}

// Filters one row with filter type `type` (0 none, 1 sub, 2 up, 3 average, 4 paeth).
void filterRow(int type, const uint8_t* row, const uint8_t* prev, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) {
    // Neighbours are four bytes back because a pixel has four channels; those beyond the left or
    // top edge count as 0. Prediction uses the raw rows, never filtered ones.
    const int a = i >= 4 ? row[i - 4] : 0, b = prev ? prev[i] : 0, c = (prev && i >= 4) ? prev[i - 4] : 0;
    out[i] = static_cast<uint8_t>(row[i] - xh::art::pngPredict(type, a, b, c));
  }
}

}  // namespace

std::vector<uint8_t> encodePng(const Raster& raster) {
  const size_t stride = static_cast<size_t>(raster.width()) * 4;
  const uint8_t* pixels = raster.pixels().data();
  std::vector<uint8_t> filtered;
  filtered.reserve((stride + 1) * raster.height());
  std::vector<uint8_t> trial(stride), best(stride);
  for (int y = 0; y < raster.height(); ++y) {
    const uint8_t* row = pixels + y * stride;
    const uint8_t* prev = y > 0 ? row - stride : nullptr;
    uint64_t bestSum = UINT64_MAX;
    int bestType = 0;
    for (int type = 0; type <= 4; ++type) {
      filterRow(type, row, prev, stride, trial.data());
      uint64_t sum = 0;
      // Bytes count by their distance from zero modulo 256: 255 stands for -1 and adds 1, while
      // 128 adds 128.
      for (uint8_t v : trial) sum += v < 128 ? v : 256 - v;
      // Strictly less, so the lowest filter number wins a tie.
      if (sum < bestSum) {
        bestSum = sum;
        bestType = type;
        // The swap leaves an old row in `trial`, which the next filterRow overwrites in full; both
        // buffers stay `stride` long.
        best.swap(trial);
      }
    }
    filtered.push_back(static_cast<uint8_t>(bestType));
    filtered.insert(filtered.end(), best.begin(), best.end());
  }

  uLongf packedSize = compressBound(static_cast<uLong>(filtered.size()));
  std::vector<uint8_t> packed(packedSize);
  // `packedSize` goes in as the capacity and comes back as the length used, hence the resize
  // below.
  if (compress2(packed.data(), &packedSize, filtered.data(), static_cast<uLong>(filtered.size()), 9) != Z_OK)
    throw std::runtime_error("zlib compression failed");
  packed.resize(packedSize);

  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  put32(header, static_cast<uint32_t>(raster.width()));
  put32(header, static_cast<uint32_t>(raster.height()));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filter, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", {});
  return png;
}

}  // namespace xh::artgen
