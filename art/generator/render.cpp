#include "render.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "xh/art/frame_code.h"

namespace xh::artgen {
namespace {

constexpr Rgba kTransparent{0, 0, 0, 0};
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

// Outline colours of the looks side by side: normal, highlighted, disabled, further ones.
constexpr Rgba kColumnInk[] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {128, 128, 128, 255}, {64, 64, 64, 255}};
// Edge stripes of the variants stacked in one strip (the reverb's Hall, Room, Plate).
constexpr Rgba kVariantInk[] = {{200, 60, 60, 255}, {60, 170, 60, 255}, {60, 90, 210, 255}, {170, 170, 60, 255}};

Rgba columnInk(int c) { return kColumnInk[std::min(c, 3)]; }
// Position markers of the bars, readable on both the lit and the unlit part.
Rgba markerInk(int c) { return c == 0 ? kWhite : columnInk(c == 1 ? 0 : c); }
Rgba variantInk(int v) { return kVariantInk[v % 4]; }

Rgba shade(Rgba c, int delta) {
  auto ch = [delta](uint8_t v) { return static_cast<uint8_t>(std::clamp(int(v) + delta, 0, 255)); };
  return {ch(c.r), ch(c.g), ch(c.b), c.a};
}

Rgba codeColour(int k) {
  const auto c = xh::art::frameCode(k);
  return {c.r, c.g, c.b, 255};
}

// Black or white, whichever reads better on c.
Rgba contrast(Rgba c) { return (299 * c.r + 587 * c.g + 114 * c.b) / 1000 > 140 ? kBlack : kWhite; }

// A muted colour of the image's own, from a hash of its name.
Rgba baseColour(const std::string& name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return {static_cast<uint8_t>(40 + h % 64), static_cast<uint8_t>(40 + (h >> 8) % 64),
          static_cast<uint8_t>(40 + (h >> 16) % 64), 255};
}

std::string stem(const std::string& name) {
  return name.size() > 4 ? name.substr(0, name.size() - 4) : name;
}

// Lines of text stacked and centred in r, each as large as its share of the height allows.
// Lines that fit nowhere are left out; when `backing` is set every drawn line gets an opaque
// box behind it.
void textBlock(Raster& raster, const Rect& r, const std::vector<std::string>& lines, Rgba ink,
               const Rgba* backing = nullptr) {
  std::vector<std::string> shown;
  for (const auto& l : lines) {
    TextFit fit;
    if (!l.empty() && fitText(l, r.w - 2, r.h - 2, 1, fit)) shown.push_back(l);
  }
  while (!shown.empty()) {
    const int slot = (r.h - 2) / static_cast<int>(shown.size());
    bool all = true;
    for (const auto& l : shown) {
      TextFit fit;
      all = all && fitText(l, r.w - 2, slot, 1, fit);
    }
    if (all) break;
    shown.pop_back();
  }
  if (shown.empty()) return;
  const int slot = (r.h - 2) / static_cast<int>(shown.size());
  const int top = r.y + 1;
  for (size_t i = 0; i < shown.size(); ++i) {
    const Rect line{r.x + 1, top + static_cast<int>(i) * slot, r.w - 2, slot};
    TextFit fit;
    fitText(shown[i], line.w, line.h, 4, fit);
    if (backing) {
      const int tw = fit.font->textWidth(shown[i]) * fit.scale + 2 * fit.scale;
      const int th = fit.font->height * fit.scale + fit.scale;
      raster.fill({line.x + (line.w - tw) / 2, line.y + (line.h - th) / 2, tw, th}, *backing);
    }
    centredText(raster, line, shown[i], ink, 4);
  }
}

void drawBackground(Raster& raster, const Entry& e) {
  const int bandHeight = e.cellHeight();
  for (int v = 0; v < e.variants; ++v) {
    const Rect band{0, v * bandHeight, e.width, bandHeight};
    raster.setClip(band);
    const Rgba base = shade(baseColour(e.name), 25 * v);
    std::vector<std::string> lines{stem(e.name)};
    if (!e.variantNames.empty()) lines.push_back(e.variantNames[v]);
    lines.push_back(std::to_string(e.width) + "x" + std::to_string(e.height));

    if (e.alpha == Alpha::Frame) {
      // An overlay: transparent but for its frame and its name.
      raster.fill(band, kTransparent);
      raster.frame(band, shade(base, 120), std::min({2, band.w, band.h}));
      textBlock(raster, band, lines, kWhite, &base);
      continue;
    }
    raster.fill(band, base);
    for (int x = 0; x < band.w; x += 10) raster.fill({x, band.y, 1, band.h}, shade(base, x % 50 ? 25 : 55));
    for (int y = 0; y < band.h; y += 10)
      raster.fill({0, band.y + y, band.w, 1}, shade(base, y % 50 ? 25 : 55));
    if (band.w >= 3 && band.h >= 3) raster.frame(band, shade(base, 100));
    if (e.variants > 1 && band.w >= 6) raster.fill({1, band.y + 1, 2, band.h - 2}, variantInk(v));
    if (e.alpha == Alpha::Half)
      for (int y = band.y; y < band.y + band.h; ++y)
        for (int x = 0; x < band.w; ++x) {
          Rgba c = raster.at(x, y);
          c.a = 128;
          raster.put(x, y, c);
        }
    if (e.alpha == Alpha::Disc) raster.clearOutsideEllipse(band);
    textBlock(raster, band, lines, kWhite);
  }
  raster.resetClip();
}

std::string frameLabel(const Entry& e, int k) {
  return e.labels.empty() ? std::to_string(k) : e.labels[k];
}

void drawDial(Raster& raster, const Entry& e, const Rect& cell, int k, int column) {
  const Rgba code = codeColour(k);
  const Rgba ink = columnInk(column);
  if (e.alpha == Alpha::Disc) raster.fill(cell, kTransparent);
  else raster.fill(cell, {40, 40, 40, 255});
  raster.fillEllipse(cell, code);
  raster.ellipseOutline(cell, ink);

  // The pointer sweeps 300 degrees clockwise from lower left (frame 0) to lower right.
  const double turn = e.frames > 1 ? double(k) / (e.frames - 1) : 0.0;
  const double angle = (-150.0 + 300.0 * turn) * 3.14159265358979323846 / 180.0;
  const double cx = cell.x + cell.w / 2.0, cy = cell.y + cell.h / 2.0;
  const double rx = cell.w / 2.0, ry = cell.h / 2.0;
  const double s = std::sin(angle), c = -std::cos(angle);
  const int thickness = std::max(1, std::min(cell.w, cell.h) / 16);
  raster.line(static_cast<int>(std::floor(cx + 0.3 * rx * s)), static_cast<int>(std::floor(cy + 0.3 * ry * c)),
              static_cast<int>(std::floor(cx + 0.9 * rx * s)), static_cast<int>(std::floor(cy + 0.9 * ry * c)),
              ink, thickness);

  if (cell.w >= 24 && cell.h >= 24) {
    const Rect below{cell.x + cell.w / 4, cell.y + cell.h * 5 / 8, cell.w / 2, cell.h / 4};
    centredText(raster, below, std::to_string(k), contrast(code), 3);
  }
}

void drawBar(Raster& raster, const Entry& e, const Rect& cell, int k, int column) {
  const Rgba code = codeColour(k);
  const Rgba unlit = {static_cast<uint8_t>(code.r / 4), static_cast<uint8_t>(code.g / 4),
                      static_cast<uint8_t>(code.b / 4), 255};
  raster.fill(cell, unlit);
  const int span = e.look == Look::HBar ? cell.w : cell.h;
  const int pos = e.frames > 1 ? k * (span - 1) / (e.frames - 1) : 0;
  if (e.look == Look::HBar) {
    raster.fill({cell.x, cell.y, pos + 1, cell.h}, code);
    raster.fill({cell.x + pos, cell.y, 1, cell.h}, markerInk(column));
  } else {
    const int y = cell.y + cell.h - 1 - pos;
    raster.fill({cell.x, y, cell.w, pos + 1}, code);
    raster.fill({cell.x, y, cell.w, 1}, markerInk(column));
  }
}

void drawLabelled(Raster& raster, const Entry& e, const Rect& cell, int k, int column) {
  const Rgba code = codeColour(k);
  if (cell.w >= 64 && cell.h >= 64) {
    // A large frame (a graph's backdrop) stays mostly dark: a grid in a coded border, the
    // label on a coded plate in the middle.
    const Rgba dark{30, 30, 30, 255};
    raster.fill(cell, dark);
    for (int x = 0; x < cell.w; x += 10) raster.fill({cell.x + x, cell.y, 1, cell.h}, shade(dark, 30));
    for (int y = 0; y < cell.h; y += 10) raster.fill({cell.x, cell.y + y, cell.w, 1}, shade(dark, 30));
    raster.frame(cell, code, 3);
    const Rect plate{cell.x + cell.w / 4, cell.y + cell.h * 3 / 8, cell.w / 2, cell.h / 4};
    raster.fill(plate, code);
    centredText(raster, plate, frameLabel(e, k), contrast(code), 4);
    return;
  }
  raster.fill(cell, code);
  if (cell.w >= 4 && cell.h >= 4) raster.frame(cell, columnInk(column));
  const Rect inner{cell.x + 1, cell.y + 1, cell.w - 2, cell.h - 2};
  if (!centredText(raster, inner, frameLabel(e, k), contrast(code), 4) && !e.labels.empty())
    centredText(raster, inner, std::to_string(k), contrast(code), 4);
  if (e.alpha == Alpha::Disc) raster.clearOutsideEllipse(cell);
}

void drawFilm(Raster& raster, const Entry& e) {
  const int cw = e.cellWidth(), ch = e.cellHeight();
  for (int v = 0; v < e.variants; ++v)
    for (int k = 0; k < e.frames; ++k)
      for (int c = 0; c < e.columns; ++c) {
        const Rect cell{c * cw, (v * e.frames + k) * ch, cw, ch};
        raster.setClip(cell);
        switch (e.look) {
          case Look::Dial: drawDial(raster, e, cell, k, c); break;
          case Look::HBar:
          case Look::VBar: drawBar(raster, e, cell, k, c); break;
          case Look::Label: drawLabelled(raster, e, cell, k, c); break;
        }
        if (e.variants > 1 && cw >= 6 && ch >= 3) raster.fill({cell.x, cell.y, 1, ch}, variantInk(v));
        raster.put(cell.x + cw / 2, cell.y + ch / 2, codeColour(k));
      }
  raster.resetClip();
}

void drawFont(Raster& raster, const Entry& e) {
  const BitmapFont* font = glyphFontFor(e);
  if (!font) throw ManifestError(e.line, "glyph cells too small for the built-in fonts");
  raster.fill({0, 0, e.width, e.height}, kTransparent);
  for (int v = 0; v < e.variants; ++v)
    for (int i = 0; i < static_cast<int>(e.glyphs.size()); ++i)
      for (int c = 0; c < e.columns; ++c) {
        const Rect cell = glyphCell(e, i, c, v);
        raster.setClip(cell);
        raster.text(cell.x + (cell.w - font->width) / 2, cell.y + (cell.h - font->height) / 2,
                    std::string_view(&e.glyphs[i], 1), *font, glyphInk(c, v));
      }
  raster.resetClip();
}

}  // namespace

Rgba glyphInk(int column, int variant) {
  static constexpr Rgba kInk[3][3] = {
      {{235, 235, 235, 255}, {103, 254, 255, 255}, {120, 120, 120, 255}},
      {{255, 214, 150, 255}, {255, 170, 60, 255}, {130, 110, 80, 255}},
      {{190, 255, 190, 255}, {90, 255, 120, 255}, {90, 130, 90, 255}},
  };
  return kInk[variant % 3][std::min(column, 2)];
}

const BitmapFont* glyphFontFor(const Entry& e) {
  if (e.glyphWidth >= 6 && e.glyphHeight >= 8) return &font5x8();
  if (e.glyphWidth >= 3 && e.glyphHeight >= 5) return &font3x5();
  return nullptr;
}

Rect glyphCell(const Entry& e, int glyph, int column, int variant) {
  const int n = static_cast<int>(e.glyphs.size());
  return {column * e.glyphWidth, (variant * n + glyph) * e.glyphHeight, e.glyphWidth, e.glyphHeight};
}

Raster render(const Entry& e) {
  Raster raster(e.width, e.height);
  switch (e.kind) {
    case Kind::Background: drawBackground(raster, e); break;
    case Kind::Film: drawFilm(raster, e); break;
    case Kind::Font: drawFont(raster, e); break;
  }
  return raster;
}

}  // namespace xh::artgen
