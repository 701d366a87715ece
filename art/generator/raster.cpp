/*
 * Draws shapes and text into a block of RGBA bytes that starts out fully transparent. Every
 * drawing call ends in put, which holds the clip test, and the clip is itself kept inside the
 * raster, so shapes may hang over the edges. Text is built from filled squares and also logged as
 * a string with its ink rectangle. Fitting is a separate search over fonts, scales and blank
 * widths, whose result centredText hands to text.
 */
#include "raster.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace xh::artgen {

Raster::Raster(int width, int height)
    : width_(width), height_(height), clip_{0, 0, width, height},
      pixels_(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("raster size must be positive");
}

// x and y must lie inside the raster; the clip plays no part in reading.
Rgba Raster::at(int x, int y) const {
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// Cuts the clip to the raster, which put relies on for its bounds. On a raster 16 wide, x -5 with
// width 20 becomes x 0 with width 15. A clip wholly outside gets a zero width or height, and
// nothing is drawn.
void Raster::setClip(const Rect& clip) {
  const int x0 = std::max(clip.x, 0), y0 = std::max(clip.y, 0);
  const int x1 = std::min(clip.x + clip.w, width_), y1 = std::min(clip.y + clip.h, height_);
  clip_ = {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

void Raster::resetClip() { clip_ = {0, 0, width_, height_}; }

void Raster::put(int x, int y, Rgba c) {
  if (!clip_.contains(x, y)) return;
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

// Intersects with the clip first, so the loops visit only pixels that will be written.
void Raster::fill(const Rect& r, Rgba c) {
  const int x0 = std::max(r.x, clip_.x), y0 = std::max(r.y, clip_.y);
  const int x1 = std::min(r.x + r.w, clip_.x + clip_.w), y1 = std::min(r.y + r.h, clip_.y + clip_.h);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) put(x, y, c);
}

// The four bars lie within r and overlap at the corners, which does no harm as pixels are
// overwritten, not blended.
void Raster::frame(const Rect& r, Rgba c, int thickness) {
  fill({r.x, r.y, r.w, thickness}, c);
  fill({r.x, r.y + r.h - thickness, r.w, thickness}, c);
  fill({r.x, r.y, thickness, r.h}, c);
  fill({r.x + r.w - thickness, r.y, thickness, r.h}, c);
}

// Bresenham's algorithm in integers, with dy kept negative so that one error term serves all
// directions.
void Raster::line(int x0, int y0, int x1, int y1, Rgba c, int thickness) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // Offset of the square brush: 0 for thickness 1 and 2, -1 for 3 and 4, so even thicknesses reach
  // one pixel further right and down.
  const int lo = -(thickness - 1) / 2;
  int err = dx + dy;
  for (;;) {
    fill({x0 + lo, y0 + lo, thickness, thickness}, c);
    // Tested after drawing, so both end points are drawn and a line of no length still leaves one
    // dot.
    if (x0 == x1 && y0 == y1) break;
    // Taken before either step, so both tests see the same error and a diagonal move can change x
    // and y together.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// Coordinates are doubled to keep pixel centres whole. In a 4 x 4 rectangle at the origin, pixel
// (0, 0) has dx = dy = -3 and 144 + 144 exceeds 256, so it is outside; (1, 0) gives 16 + 144 and
// is inside.
bool insideEllipse(const Rect& r, int x, int y) {
  const int64_t w = r.w, h = r.h;
  const int64_t dx = 2 * int64_t(x) + 1 - 2 * int64_t(r.x) - w;
  const int64_t dy = 2 * int64_t(y) + 1 - 2 * int64_t(r.y) - h;
  return dx * dx * h * h + dy * dy * w * w <= w * w * h * h;
}

void Raster::fillEllipse(const Rect& r, Rgba c) {
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      if (insideEllipse(r, x, y)) put(x, y, c);
}

// Touches only the corners within r; pixels beyond r keep their colour.
void Raster::clearOutsideEllipse(const Rect& r) {
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      if (!insideEllipse(r, x, y)) put(x, y, {0, 0, 0, 0});
}

void Raster::ellipseOutline(const Rect& r, Rgba c) {
  // A pixel of the disc with a 4-neighbour outside it.
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      if (insideEllipse(r, x, y) &&
          (!insideEllipse(r, x - 1, y) || !insideEllipse(r, x + 1, y) ||
           !insideEllipse(r, x, y - 1) || !insideEllipse(r, x, y + 1)))
        put(x, y, c);
}

void Raster::text(int x, int y, std::string_view s, const BitmapFont& font, Rgba c, int scale, int space) {
  // Gains one element per call, as `ink_` does at the end, so the same index in both means the
  // same text.
  texts_.emplace_back(s);
  int left = x, top = y, right = x, bottom = y;
  bool inked = false;
  for (char ch : s) {
    const uint8_t* rows = font.rows(ch);
    for (int gy = 0; gy < font.height; ++gy)
      for (int gx = 0; gx < font.width; ++gx)
        if (rows[gy] & (1u << (font.width - 1 - gx))) {
          // The ink grows by the whole dot even where the clip hides it, so it tells where the
          // text was meant to go.
          const Rect dot{x + gx * scale, y + gy * scale, scale, scale};
          fill(dot, c);
          if (!inked) left = dot.x, top = dot.y, right = dot.x + scale, bottom = dot.y + scale;
          left = std::min(left, dot.x), top = std::min(top, dot.y);
          right = std::max(right, dot.x + scale), bottom = std::max(bottom, dot.y + scale);
          inked = true;
        }
    // With a font 5 wide, a glyph advances 6 font pixels and a blank with `space` 3 only 3, both
    // times the scale.
    x += (ch == ' ' && space > 0 ? space : font.width + 1) * scale;
  }
  ink_.push_back(inked ? Rect{left, top, right - left, bottom - top} : Rect{x, y, 0, 0});
}

namespace {

// Without descenders in the text the 5 x 8 font needs only seven rows.
int textRows(const BitmapFont& font, std::string_view s) {
  // The font is recognised by its address, so callers must pass the object font5x8() returns, not
  // a copy.
  if (&font == &font5x8() && s.find_first_of("gjpqy,") == std::string_view::npos) return 7;
  return font.height;
}

}  // namespace

int TextFit::width(std::string_view s) const {
  // What the blanks give up against the full advance: 6 - 3 = 3 font pixels each for a font 5
  // wide.
  const int narrowed = space > 0 ? static_cast<int>(std::count(s.begin(), s.end(), ' ')) * (font->width + 1 - space) : 0;
  return (font->textWidth(s) - narrowed) * scale;
}

// The font outranks the scale: an earlier font at scale 1 is taken before a later one at a larger
// scale. `fit` is written only on success.
bool fitText(std::string_view s, int w, int h, int maxScale, TextFit& fit, bool narrowSpaces) {
  for (const BitmapFont* font : {&font5x8(), &font4x7(), &font3x5()}) {
    // The condensed font only where it has every character (it has no lower case of its own).
    if (font == &font4x7() && !std::all_of(s.begin(), s.end(), [&](char c) { return font->has(c); })) continue;
    const int rows = textRows(*font, s);
    const bool blanks = narrowSpaces && s.find(' ') != std::string_view::npos;
    // Within a scale full blanks are tried first, but narrowed blanks at a larger scale still beat
    // full ones at a smaller scale.
    for (int scale = maxScale; scale >= 1; --scale)
      for (int space : {0, (font->width + 1) / 2}) {
        if (space > 0 && !blanks) continue;
        const TextFit candidate{font, scale, space};
        if (candidate.width(s) <= w && rows * scale <= h) {
          fit = candidate;
          return true;
        }
      }
  }
  return false;
}

bool centredText(Raster& raster, const Rect& r, std::string_view s, Rgba c, int maxScale, bool narrowSpaces) {
  TextFit fit;
  if (s.empty() || !fitText(s, r.w, r.h, maxScale, fit, narrowSpaces)) return false;
  // Uses the same row count as the fit, so text without descenders is centred by its seven rows:
  // in a height of 11 it starts 2 down, not 1.
  const int tw = fit.width(s), th = textRows(*fit.font, s) * fit.scale;
  raster.text(r.x + (r.w - tw) / 2, r.y + (r.h - th) / 2, s, *fit.font, c, fit.scale, fit.space);
  return true;
}

}  // namespace xh::artgen
