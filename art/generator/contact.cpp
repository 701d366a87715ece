#include "contact.h"

#include <algorithm>
#include <set>

namespace xh::artgen {
namespace {

constexpr int kSheetWidth = 1200;
constexpr int kGap = 8;
constexpr int kMaxSample = 200;  // larger samples are shrunk by a whole factor
constexpr Rgba kSheet{96, 98, 104, 255};
constexpr Rgba kInk{236, 236, 230, 255};

struct Sample {
  const Raster* from;
  Rect source;
};

// Copies source, shrunk by `shrink` (every shrink-th pixel), onto the sheet at (x, y), over
// the sheet's own colour where the source is clear.
void blit(Raster& sheet, const Sample& p, int x, int y, int shrink) {
  for (int sy = 0; sy < p.source.h / shrink; ++sy)
    for (int sx = 0; sx < p.source.w / shrink; ++sx) {
      const Rgba s = p.from->at(p.source.x + sx * shrink, p.source.y + sy * shrink);
      const Rgba d = sheet.at(x + sx, y + sy);
      auto mix = [&](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * s.a + b * (255 - s.a)) / 255); };
      sheet.put(x + sx, y + sy, {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), 255});
    }
}

int shrinkFor(const Rect& r) {
  int f = 1;
  while (r.w / f > kMaxSample || r.h / f > kMaxSample) ++f;
  return f;
}

// The samples shown of one image: a background whole, a film's first, middle and last frame
// of every column and variant, a font's glyphs one by one.
std::vector<Sample> samplesOf(const Entry& e, const Raster& r) {
  std::vector<Sample> out;
  const int cw = e.cellWidth(), ch = e.cellHeight();
  if (e.kind == Kind::Background) {
    out.push_back({&r, {0, 0, e.width, e.height}});
  } else if (e.kind == Kind::Film) {
    const std::set<int> frames{0, e.frames / 2, e.frames - 1};
    for (int v = 0; v < e.variants; ++v)
      for (int c = 0; c < e.columns; ++c)
        for (int k : frames) out.push_back({&r, {c * cw, (v * e.frames + k) * ch, cw, ch}});
  } else {
    const int n = static_cast<int>(e.glyphs.size());
    for (int v = 0; v < e.variants; ++v)
      for (int c = 0; c < e.columns; ++c)
        for (int i = 0; i < n; ++i) out.push_back({&r, {c * cw, (v * n + i) * ch, cw, ch}});
  }
  return out;
}

}  // namespace

Raster contactSheet(const Manifest& m, const std::string& group, const std::vector<Raster>& rendered) {
  const BitmapFont& font = font5x8();
  const int labelHeight = font.height + 4;
  // First pass measures, second draws.
  auto layout = [&](Raster* sheet) {
    int x = kGap, y = kGap, rowHeight = 0;
    for (size_t i = 0; i < m.entries.size(); ++i) {
      const Entry& e = m.entries[i];
      if (e.group != group) continue;
      const auto samples = samplesOf(e, rendered[i]);
      int w = 0, h = 0, px = 0, py = 0, lineH = 0;
      std::vector<std::pair<int, int>> at;
      for (const Sample& p : samples) {
        const int f = shrinkFor(p.source), pw = p.source.w / f, ph = p.source.h / f;
        if (px > 0 && px + pw > kSheetWidth - 2 * kGap) px = 0, py += lineH + 2, lineH = 0;
        at.push_back({px, py});
        px += pw + 2;
        lineH = std::max(lineH, ph);
        w = std::max(w, px);
        h = std::max(h, py + lineH);
      }
      w = std::max(w, font.textWidth(e.name));
      if (x > kGap && x + w > kSheetWidth - kGap) x = kGap, y += rowHeight + kGap, rowHeight = 0;
      if (sheet) {
        sheet->text(x, y, e.name, font, kInk);
        for (size_t p = 0; p < samples.size(); ++p)
          blit(*sheet, samples[p], x + at[p].first, y + labelHeight + at[p].second, shrinkFor(samples[p].source));
      }
      x += w + kGap;
      rowHeight = std::max(rowHeight, h + labelHeight);
    }
    return y + rowHeight + kGap;
  };
  Raster sheet(kSheetWidth, layout(nullptr));
  sheet.fill({0, 0, sheet.width(), sheet.height()}, kSheet);
  layout(&sheet);
  return sheet;
}

}  // namespace xh::artgen
