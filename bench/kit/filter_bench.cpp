// Box blur throughput in pixels per second (shown with a M suffix: megapixels per second).
// The blur is a running window sum per direction, so small and large radii should cost the
// same per pixel.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "qpngui/lib/cbitmapfilter.h"
#include "qpngui/lib/platform/headless/headlessplatform.h"

namespace {

constexpr uint32_t kWidth = 512;
constexpr uint32_t kHeight = 512;

std::vector<uint8_t> noise() {
  std::vector<uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
  uint32_t seed = 12345;
  for (uint8_t& byte : pixels) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(seed >> 24);
  }
  return pixels;
}

// Pixels per second, printed with a M suffix (megapixels per second).
benchmark::Counter pixelRate() {
  return benchmark::Counter(static_cast<double>(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate,
                            benchmark::Counter::OneK::kIs1000);
}

// The blur pass alone; the argument is the filter's "Radius" (box radius = radius / 2).
void BM_BoxBlurPass(benchmark::State& state) {
  const auto radius = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t> source = noise();
  std::vector<uint8_t> destination(source.size());
  for (auto _ : state) {
    QPNGUI::BitmapFilter::boxBlur(source.data(), kWidth * 4, destination.data(), kWidth * 4, kWidth, kHeight,
                                  radius / 2);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = pixelRate();
}
BENCHMARK(BM_BoxBlurPass)->Arg(2)->Arg(40);

// The whole filter run on a headless bitmap: pixel locks (with premultiplication) included.
void BM_BoxBlurFilter(benchmark::State& state) {
  QPNGUI::HeadlessPlatform platform;
  auto input = QPNGUI::makeOwned<QPNGUI::CBitmap>(double(kWidth), double(kHeight));
  for (auto _ : state) {
    auto filter = QPNGUI::BitmapFilter::Factory::getInstance().createFilter("Box Blur");
    filter->setProperty("InputBitmap", QPNGUI::BitmapFilter::Property(static_cast<QPNGUI::IReference*>(input.get())));
    filter->setProperty("Radius", QPNGUI::BitmapFilter::Property(static_cast<int32_t>(state.range(0))));
    benchmark::DoNotOptimize(filter->run(false));
  }
  state.counters["pixels"] = pixelRate();
}
BENCHMARK(BM_BoxBlurFilter)->Arg(2)->Arg(40);

}  // namespace
